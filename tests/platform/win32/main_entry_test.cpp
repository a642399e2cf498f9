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

ProbeRun RunProbe(const std::string& videoDriver, const std::string& arguments) {
  const std::string command = "SDL_VIDEODRIVER=" + videoDriver + " '" WEXA_MAIN_PROBE "' " +
                              arguments + " 2>&1";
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
  const ProbeRun run = RunProbe("offscreen", "first second");
  EXPECT_EQ(run.status, 42);
  EXPECT_EQ(run.output, "first second\n");
}

TEST(MainEntry, WithoutADisplaySaysSoAndFails) {
  const ProbeRun run = RunProbe("no-such-video-driver", "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
}

}  // namespace
