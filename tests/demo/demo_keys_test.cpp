// The demo's keys and time on the real engine: which pass ends the loop and
// whether that pass is drawn, the fan's opening and closing, the orbit camera's
// keys and its own turn, and time while frames are skipped.
#include <cmath>

#include "app/input_state.h"
#include "demo_run.h"
#include "platform/win32/win32_api.h"

using win32_testing::at_loop_pass;

namespace {

constexpr float kTwoPi = 6.2831853f;
// Long runs keep the fan beyond the far plane, so that their frames draw little.
constexpr float kFarAway = 100.0f;

// The yaw of a run without keys after `ticks` passes: 0.8 pi, turned 0.1 a tick.
float YawWithoutKeys(int ticks) {
    float yaw = 2.5132742f;
    for (int i = 0; i < ticks; ++i) yaw = std::fmod(yaw + 0.1f, kTwoPi);
    return yaw;
}

// a - b brought into -pi to pi.
float AngleDifference(float a, float b) {
    float d = std::fmod(a - b, kTwoPi);
    if (d > kTwoPi / 2) d -= kTwoPi;
    if (d < -kTwoPi / 2) d += kTwoPi;
    return d;
}

// The eye's distance from the origin, from the view matrix's translation.
float EyeDistance(const Matrix4& view) {
    return std::sqrt(view.At(3, 0) * view.At(3, 0) + view.At(3, 1) * view.At(3, 1) +
                     view.At(3, 2) * view.At(3, 2));
}

enum class Ending { Escape, F12, Close };

// The pass that sees the key or the close is pass 4.
struct EndingCase {
    const char* name;
    Ending ending;
    std::uint64_t quitPass;  // the pass after which quit is set
    std::uint64_t drawn;     // frames presented from pass 4 to the end
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoEndingTest : public ::testing::TestWithParam<EndingCase> {};

}  // namespace

// Escape is seen at the keys step, so its frame is still drawn and presented.
// F12's key-down and the window's closing post the quit message, and the loop
// ends at the pump step that takes it, drawing nothing in that pass.
TEST_P(DemoEndingTest, EndsTheLoopInThePassThatSeesIt) {
    const EndingCase& c = GetParam();
    DemoRun run;
    ASSERT_TRUE(run.Start());
    switch (c.ending) {
        case Ending::Escape:
            win32_testing::script_key_down(at_loop_pass(4), VK_ESCAPE);
            break;
        case Ending::F12:
            win32_testing::script_key_down(at_loop_pass(4), VK_F12);
            break;
        case Ending::Close:
            win32_testing::script_close(at_loop_pass(4));
            break;
    }
    run.RunThrough(3);
    ASSERT_EQ(run.state.quit, 0);
    const std::uint64_t framesBefore = win32_testing::frame_count();
    run.RunThrough(10);
    EXPECT_EQ(run.state.quit, 1);
    EXPECT_EQ(run.NextPass(), c.quitPass + 1);
    EXPECT_EQ(win32_testing::frame_count() - framesBefore, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoEndingTest,
                         ::testing::Values(EndingCase{"Escape", Ending::Escape, 4, 1},
                                           EndingCase{"F12", Ending::F12, 5, 1},
                                           EndingCase{"Close", Ending::Close, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A key held from pass 2 for `frames` passes, and what it does to the camera
// besides the automatic turn.
struct HeldKeyCase {
    const char* name;
    int key;
    int frames;
    float yaw;
    float pitch;
    float distance;
};

void PrintTo(const HeldKeyCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoHeldKeyTest : public ::testing::TestWithParam<HeldKeyCase> {};

}  // namespace

TEST_P(DemoHeldKeyTest, MovesTheCameraByAStepAFrame) {
    const HeldKeyCase& c = GetParam();
    DemoRun run;
    ASSERT_TRUE(run.Start());
    const std::uint64_t first = 2;
    const std::uint64_t last = first + std::uint64_t(c.frames) - 1;
    win32_testing::script_key_down(at_loop_pass(first), c.key);
    win32_testing::script_key_up(at_loop_pass(last + 1), c.key);
    run.state.cameraDistance = kFarAway;
    const float pitch = run.state.cameraPitch;
    const float distance = run.state.cameraDistance;
    run.RunThrough(last + 1);
    const int ticks = int(last + 1);
    EXPECT_NEAR(AngleDifference(run.state.cameraYaw, YawWithoutKeys(ticks)), c.yaw, 2e-3f);
    EXPECT_NEAR(run.state.cameraPitch - pitch, c.pitch, 1e-4f);
    EXPECT_NEAR(run.state.cameraDistance - distance, c.distance, 1e-4f);
    EXPECT_GE(run.state.cameraYaw, 0.0f);
    EXPECT_LT(run.state.cameraYaw, kTwoPi);
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoHeldKeyTest,
                         ::testing::Values(HeldKeyCase{"Left", VK_LEFT, 100, -1.0f, 0.0f, 0.0f},
                                           HeldKeyCase{"Right", VK_RIGHT, 100, 1.0f, 0.0f, 0.0f},
                                           HeldKeyCase{"Up", VK_UP, 10, 0.0f, -0.1f, 0.0f},
                                           HeldKeyCase{"Down", VK_DOWN, 10, 0.0f, 0.1f, 0.0f},
                                           HeldKeyCase{"PageUp", VK_PRIOR, 10, 0.0f, 0.0f, -1.0f},
                                           HeldKeyCase{"PageDown", VK_NEXT, 10, 0.0f, 0.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first press closes the fan by 0.01 a tick, reaching 0.2 after 80 ticks;
// the next opens it up to 2.0 (the record is set near that end to keep the run
// short). The spread stays at either end.
TEST(DemoSpaceTest, FirstPressClosesTheFanAndTheNextOpensIt) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    win32_testing::script_key_down(at_loop_pass(2), VK_SPACE);
    win32_testing::script_key_down(at_loop_pass(86), VK_SPACE);  // a repeat: no key-up between
    run.state.cameraDistance = kFarAway;
    run.RunThrough(1);
    EXPECT_FLOAT_EQ(run.state.spread, 1.0f);  // nothing moves it before a press
    run.RunThrough(80);
    EXPECT_NEAR(run.state.spread, 0.21f, 1e-4f);
    run.RunThrough(81);
    EXPECT_NEAR(run.state.spread, 0.2f, 1e-4f);
    run.RunThrough(85);
    EXPECT_FLOAT_EQ(run.state.spread, 0.2f);
    run.RunThrough(95);
    EXPECT_NEAR(run.state.spread, 0.3f, 1e-4f);  // ten ticks of opening
    run.state.spread = 1.95f;
    run.RunThrough(100);
    EXPECT_NEAR(run.state.spread, 2.0f, 1e-4f);
    run.RunThrough(104);
    EXPECT_FLOAT_EQ(run.state.spread, 2.0f);
    EXPECT_EQ(g_keys[VK_SPACE], 0);  // each press is taken once
}

// Page Down first seen in pass 3 moves the eye from pass 4 on.
TEST(DemoCameraTest, AKeyChangesTheEyeFromTheNextFrame) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    win32_testing::script_key_down(at_loop_pass(3), VK_NEXT);
    win32_testing::script_key_up(at_loop_pass(4), VK_NEXT);
    run.RunThrough(3);
    EXPECT_NEAR(EyeDistance(run.state.viewMatrix), 10.0f, 1e-4f);
    run.RunThrough(4);
    EXPECT_NEAR(EyeDistance(run.state.viewMatrix), 10.1f, 1e-4f);
}

// With the device lost nothing is drawn or presented, yet every pass still
// turns the camera and the feathers by its tick.
TEST(DemoTimeTest, SkippedFramesStillAdvanceTime) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    run.RunThrough(2);
    device_testing::lose_device(g_engine.device);
    const std::uint64_t framesBefore = win32_testing::frame_count();
    const float angleX = run.state.featherAngles.x;
    run.RunThrough(7);
    EXPECT_EQ(win32_testing::frame_count(), framesBefore);
    EXPECT_NEAR(AngleDifference(run.state.cameraYaw, YawWithoutKeys(7)), 0.0f, 1e-4f);
    EXPECT_NEAR(run.state.featherAngles.x - angleX, 0.05f, 1e-5f);
}
