// The capture tool as a program: scripted keys end its run, the chosen frames
// come out as PNG files the engine's own reader takes, and bad options are
// refused with a usage message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/png_reader.h"

namespace {

int RunCapture(const std::string& arguments) {
    const int status =
        std::system((std::string(WEXA_CAPTURE_PATH) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(CaptureToolTest, WritesTheChosenFramesUntilEscape) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("wexa_capture_test_" + std::to_string(getpid()));
    ASSERT_EQ(RunCapture("--frames 6 --every 2 --key 3:escape:down --out " + out.string()), 0);
    // Escape seen in pass 3 ends the run after it: passes 4 and 6 never come.
    EXPECT_TRUE(std::filesystem::exists(out / "frame_0002.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "frame_0004.png"));
    DecodedImage image{};
    ASSERT_TRUE(LoadPng((out / "frame_0002.png").c_str(), &image, ALPHA_OPAQUE));
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    std::free(image.pixels);
    std::filesystem::remove_all(out);
}

TEST(CaptureToolTest, RefusesBadOptions) {
    for (const char* arguments : {"--frames 0", "--frames many", "--key 2:tab:down",
                                  "--key 2:escape", "--colour red", "--out"})
        EXPECT_EQ(RunCapture(arguments), 2) << arguments;
}
