// The capture tool as a program: scripted keys end its run, the chosen frames
// come out as PNG files the engine's own reader takes, each named as it is
// written, and bad options and output folders are refused before set-up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/png_reader.h"

namespace {

struct CaptureRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

CaptureRun RunCapture(const std::string& arguments) {
    CaptureRun run;
    FILE* pipe = popen((std::string(WEXA_CAPTURE_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::filesystem::path ScratchPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("wexa_capture_test_") + name + "_" + std::to_string(getpid()));
}

}  // namespace

TEST(CaptureToolTest, WritesTheChosenFramesUntilEscape) {
    const std::filesystem::path out = ScratchPath("frames");
    const CaptureRun run =
        RunCapture("--frames 6 --every 2 --key 3:escape:down --out " + out.string());
    ASSERT_EQ(run.status, 0) << run.output;
    // Escape seen in pass 3 ends the run after it: passes 4 and 6 never come.
    EXPECT_TRUE(std::filesystem::exists(out / "frame_0002.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "frame_0004.png"));
    EXPECT_NE(run.output.find("wrote " + (out / "frame_0002.png").string() + "\n"),
              std::string::npos)
        << run.output;
    DecodedImage image{};
    ASSERT_TRUE(LoadPng((out / "frame_0002.png").c_str(), &image, ALPHA_OPAQUE));
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    std::free(image.pixels);
    std::filesystem::remove_all(out);
}

TEST(CaptureToolTest, HelpPrintsTheUsage) {
    for (const char* flag : {"--help", "-h"}) {
        const CaptureRun run = RunCapture(flag);
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(run.output.rfind("usage: wexa_capture", 0), 0u) << run.output;
    }
}

// Each refusal comes before the demo is set up: a run that reached set-up and
// rendering would say how many frames it wrote.
TEST(CaptureToolTest, RefusesBadOptionsBeforeSetUp) {
    const std::filesystem::path file = ScratchPath("file");
    std::ofstream(file) << "not a folder";
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--frames 0", 2, "bad value for --frames"},
        {"--frames many", 2, "bad value for --frames"},
        {"--key 2:tab:down", 2, "bad value for --key"},
        {"--key 2:escape", 2, "bad value for --key"},
        {"--colour red", 2, "unknown option --colour"},
        {"--out", 2, "missing value after --out"},
        {"--save 3 --frames 2", 2, "--save 3 names a frame after the last one"},
        {"--frames 2", 2, "no frame would be written"},
        {"--frames 2 --every 1 --out " + file.string(), 1, file.string() + ": it is not a folder"},
        {"--frames 2 --every 1 --out " + (file / "sub").string(), 1, (file / "sub").string()},
    };
    for (const Case& c : cases) {
        const CaptureRun run = RunCapture(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos)
            << c.arguments << ": " << run.output;
        EXPECT_EQ(run.output.find("written to"), std::string::npos) << c.arguments;
        if (c.status == 2) {
            EXPECT_NE(run.output.find("usage: wexa_capture"), std::string::npos) << c.arguments;
        }
    }
    std::filesystem::remove(file);
}
