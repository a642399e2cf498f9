// main() runs the program's WinMain, or says plainly that there is no display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs the probe with `environment` (variable settings for env) and `arguments`.
ProbeRun RunProbe(const std::string& environment, const std::string& arguments) {
    const std::string command =
        "env " + environment + " '" WEXA_MAIN_PROBE "' " + arguments + " 2>&1";
    ProbeRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(MainEntry, CallsWinMainWithTheCommandLineAndReturnsItsResult) {
    const ProbeRun run = RunProbe("SDL_VIDEODRIVER=offscreen", "first second");
    EXPECT_EQ(run.status, 42);
    EXPECT_EQ(run.output, "first second\n");
}

TEST(MainEntry, WithoutADisplaySaysSoAndFails) {
    // No window system at all (SDL would fall back to its invisible offscreen
    // driver), and a video driver that does not exist.
    for (const char* environment :
         {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "SDL_VIDEODRIVER=no-such-driver"}) {
        SCOPED_TRACE(environment);
        const ProbeRun run = RunProbe(environment, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    }
}

}  // namespace
