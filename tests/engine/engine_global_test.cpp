/*
 * Checks g_engine from its set-up before the tests to its teardown at process exit. The first
 * tests read it as a finished object and call its set-up again to see that nothing is rebuilt. The
 * death test puts a fake texture in a manager, arms the probe and exits; the probe's destructor
 * then turns the state of the managers into the exit code.
 */
#include "engine/engine_context.h"
#include "render/container_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Constant-initialised, so built before g_engine and destroyed after the exit
// teardown that g_engine's set-up registers: when armed, it reports whether
// that teardown ran.
struct TeardownProbe {
    constexpr TeardownProbe() = default;
    ~TeardownProbe() {
        // _exit ends the process at once and replaces the 7 given to std::exit: 0 if both managers
        // are gone, 3 if not.
        if (armed)
            _exit(g_engine.textureManager == nullptr && g_engine.secondTextureManager == nullptr
                      ? 0
                      : 3);
    }
    bool armed = false;
};
constinit TeardownProbe probe;

TEST(EngineGlobal, IsConstructedBeforeTheProgramRuns) {
    EXPECT_EQ(g_engine.settings.count, 32);
    EXPECT_EQ(g_engine.settings.Get("J"), 20);
    EXPECT_EQ(g_engine.boundTexture0, -555);
    ASSERT_NE(g_engine.textureManager, nullptr);
    EXPECT_EQ(g_engine.textureManager->engine, &g_engine);
    EXPECT_EQ(g_upVector.y, -1.0f);
    EXPECT_EQ(g_containerList.count, 0);
    EXPECT_EQ(g_containerList.cachedIndex, -1);
}

TEST(EngineGlobal, SetUpRunsOnce) {
    // The 5 written to "J" is a marker, as a second construction would put back 20. The test
    // restores 20 at its end because other tests share g_engine.
    TextureManager* manager = g_engine.textureManager;
    *g_engine.settings.GetRef("J") = 5;
    InitEngineGlobal();
    ConstructEngineGlobal();
    EXPECT_EQ(g_engine.textureManager, manager);
    EXPECT_EQ(g_engine.settings.Get("J"), 5);
    EXPECT_EQ(g_engine.settings.count, 32);
    *g_engine.settings.GetRef("J") = 20;
}

TEST(EngineGlobalDeathTest, ExitFreesTheManagersWithoutReleasingTextures) {
    // The statement runs in a child process, so the armed probe and the fake texture never reach
    // the parent.
    EXPECT_EXIT(
        {
            static unsigned char notATexture[64];
            TextureObject& object = g_engine.textureManager->textures.Emplace()->value;
            object.texture = reinterpret_cast<IDirect3DTexture9*>(notATexture);
            probe.armed = true;
            std::exit(7);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
