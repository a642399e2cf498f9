// Frames of the real demo, judged by relations between runs rather than by
// stored pictures: the background alone, device loss and recovery, the
// devices that lack pixel shaders or render-target textures, and determinism.
#include "demo_run.h"

namespace {}  // namespace

// Beyond the far plane the fan leaves no trace, glow included.
TEST(DemoFrameTest, AFanBeyondTheFarPlaneLeavesTheBackground) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    const Frame background = BackgroundAlone(run);
    ASSERT_EQ(background.width, 1024u);
    ASSERT_EQ(background.height, 768u);
    run.state.cameraDistance = 100.0f;
    run.Pass();
    EXPECT_EQ(DifferingPixels(run.LastFrame(), background), 0u);
}

// The feathers take their own effect's path: a run makes no built-in effect.
TEST(DemoFrameTest, ARunMakesNoBuiltinEffect) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    run.RunThrough(30);
    ASSERT_EQ(run.state.quit, 0);
    for (ID3DXEffect* effect : g_engine.builtinEffects) EXPECT_EQ(effect, nullptr);
}

// Without ps.1.4 the feather effect has no technique: no feathers, no glow.
TEST(DemoDegradationTest, WithoutPixelShadersTheFrameIsTheBackground) {
    const auto compiles = InFreshProcess([]() -> std::vector<std::uint32_t> {
        DemoRun full;
        if (!full.Start()) return {};
        return {full.state.container->effect != nullptr ? 1u : 0u};
    });
    ASSERT_TRUE(compiles.has_value());
    ASSERT_EQ(compiles->size(), 1u) << "the demo did not set up on a full device";
    ASSERT_NE((*compiles)[0], 0u) << "the feather effect does not compile on a full device";
    device_testing::Profile profile;
    profile.no_pixel_shaders = true;
    DemoRun run;
    ASSERT_TRUE(run.Start(profile));
    const Frame background = BackgroundAlone(run);
    run.RunThrough(5);
    EXPECT_EQ(DifferingPixels(run.LastFrame(), background), 0u);
}

// Without render-target textures there are no off-screen surfaces: the frame
// is what a full device draws when its surface passes are left out.
TEST(DemoDegradationTest, WithoutRenderTargetsTheFrameIsTheBackgroundAndTheScaledFan) {
    device_testing::Profile profile;
    profile.no_render_target_textures = true;
    const auto runs = InFreshProcesses({FreshRunFrame(5, profile,
                                                      [](DemoRun&, std::uint64_t) {
                                                          if (g_engine.secondaryEnabled != 0)
                                                              std::abort();  // no surfaces
                                                      }),
                                        FreshRunFrame(5, {}, [](DemoRun&, std::uint64_t pass) {
                                            if (pass == 5) g_engine.secondaryEnabled = 0;
                                        })});
    ASSERT_TRUE(runs[0] && runs[1]);
    EXPECT_EQ(DifferingPixels(WordsFrame(*runs[0]), WordsFrame(*runs[1])), 0u);
}

namespace {

enum class PoolMode { Managed, Default };

void PrintTo(PoolMode mode, std::ostream* out) {
    *out << (mode == PoolMode::Default ? "DefaultPool" : "ManagedPool");
}

class DemoDeviceLossTest : public ::testing::TestWithParam<PoolMode> {};

constexpr std::uint64_t kLossPass = 4;      // lost before this pass
constexpr std::uint64_t kRecoveryPass = 7;  // can be reset from this pass on
constexpr std::uint64_t kComparedPass = 12;

}  // namespace

// Frames count by loop pass, so skipped frames count too: after the recovery
// the run shows what a run without the loss shows, and holds as many device
// objects as before the loss.
TEST_P(DemoDeviceLossTest, FramesAfterTheRecoveryMatchARunWithoutTheLoss) {
    device_testing::Profile profile;
    profile.vertex_shader_2_0 = GetParam() == PoolMode::Default;  // default-pool containers
    auto runs =
        InFreshProcesses({FreshRunFrame(kComparedPass, profile), [&]() -> Words {
                              DemoRun run;
                              if (!run.Start(profile)) return {};
                              run.RunThrough(kLossPass - 1);
                              const auto before =
                                  std::uint32_t(device_testing::live_objects_total());
                              device_testing::lose_device(g_engine.device);
                              run.RunThrough(kRecoveryPass - 1);
                              device_testing::end_device_loss(g_engine.device);
                              run.RunThrough(kComparedPass);
                              std::vector<std::uint32_t> words = {
                                  before, std::uint32_t(device_testing::live_objects_total())};
                              const std::vector<std::uint32_t> frame = FrameWords(run.LastFrame());
                              words.insert(words.end(), frame.begin(), frame.end());
                              return words;
                          }});
    ASSERT_TRUE(runs[0] && runs[1]);
    const Frame plain = WordsFrame(*runs[0]);
    const std::optional<Words>& lossRun = runs[1];
    ASSERT_GT(lossRun->size(), 2u);
    EXPECT_EQ((*lossRun)[1], (*lossRun)[0]);
    const Frame recovered = WordsFrame({lossRun->begin() + 2, lossRun->end()});
    EXPECT_EQ(recovered.width, 1024u);
    EXPECT_EQ(DifferingPixels(recovered, plain), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pools, DemoDeviceLossTest,
                         ::testing::Values(PoolMode::Managed, PoolMode::Default),
                         [](const auto& info) {
                             return std::string(info.param == PoolMode::Default ? "DefaultPool"
                                                                                : "ManagedPool");
                         });

// Frame 100 is the same, bit for bit, in every run and with any number of
// rendering threads.
TEST(DemoDeterminismTest, FrameHundredIsTheSameAcrossRunsAndThreadCounts) {
    auto withThreads = [](unsigned threads) {
        return FreshRunFrame(100, {}, [threads](DemoRun&, std::uint64_t pass) {
            if (pass == 1) demo_harness::SetRenderThreads(threads);
        });
    };
    const auto runs =
        InFreshProcesses({withThreads(0), withThreads(0), withThreads(1), withThreads(3)});
    for (const auto& run : runs) ASSERT_TRUE(run.has_value());
    const Frame first = WordsFrame(*runs[0]);
    EXPECT_EQ(first.width, 1024u);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(DifferingPixels(first, WordsFrame(*runs[i])), 0u) << "run " << i;
}

// The feather effect's pixel shader and the glow's blur shader give the same frame
// through their compiled steps as through the interpreter, in both SIMD forms.
TEST(DemoDeterminismTest, CompiledPixelShadersGiveTheInterpretersFrame) {
    auto run = [](bool compiled, raster::SimdForm form) {
        return FreshRunFrame(100, {}, [compiled, form](DemoRun&, std::uint64_t pass) {
            if (pass != 1) return;
            device_testing::set_compiled_pixel_shaders(g_engine.device, compiled);
            device_testing::set_simd_form(g_engine.device, form);
        });
    };
    const auto runs = InFreshProcesses(
        {run(false, raster::SimdForm::Avx2), run(true, raster::SimdForm::Avx2),
         run(false, raster::SimdForm::Baseline), run(true, raster::SimdForm::Baseline)});
    for (const auto& frame : runs) ASSERT_TRUE(frame.has_value());
    const Frame reference = WordsFrame(*runs[0]);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(DifferingPixels(reference, WordsFrame(*runs[i])), 0u) << "run " << i;
}
