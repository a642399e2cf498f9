// The engine's four dynamic containers, made by the engine's set-up through the
// container library, and kept by the engine's own recovery in both pool modes.
#include <cstring>

#include "engine/engine_device_fixture.h"
#include "render/container_list.h"
#include "render/render_hooks.h"

namespace {

// The engine's dynamic containers are destroyed before the device is checked.
class EngineWithContainersTest : public EngineDeviceTest {
protected:
    void SetUp() override { RegisterRenderHooks(); }
    void TearDown() override {
        for (VertexBufferContainer& c : engine->dynamicContainers) c.Destroy();
        EXPECT_EQ(g_containerList.count, 0);
        EngineDeviceTest::TearDown();
    }
};

class EngineContainersTest : public EngineWithContainersTest,
                             public ::testing::WithParamInterface<bool> {
protected:
    bool DefaultPool() const { return GetParam(); }
};

TEST_P(EngineContainersTest, DynamicContainersSurviveRecovery) {
    device_testing::Profile profile;
    profile.vertex_shader_2_0 = DefaultPool();
    ASSERT_EQ(Start(profile), 1);
    ASSERT_EQ(g_defaultPoolBuffers, DefaultPool() ? 1 : 0);
    const std::uint32_t codes[kDynamicContainerCount] = {2, 0, 3, 7};
    for (int n = 0; n < kDynamicContainerCount; ++n) {
        SCOPED_TRACE(n);
        const VertexBufferContainer& c = engine->dynamicContainers[n];
        EXPECT_EQ(c.formatCode, codes[n]);
        EXPECT_EQ(c.dynamic, 1u);
        EXPECT_EQ(c.vertexCount, 20000u);
        EXPECT_EQ(c.indexCount, 20000u);
        EXPECT_EQ(c.engine, engine.get());
        EXPECT_EQ(c.device, engine->device);
        EXPECT_NE(c.vertexBuffer, nullptr);
        EXPECT_NE(c.indexBuffer, nullptr);
    }
    EXPECT_EQ(g_containerList.count, kDynamicContainerCount);

    VertexBufferContainer& quads = engine->dynamicContainers[3];
    quads.LockVertices();
    quads.SetPosition(19999, {1, 2, 3});
    quads.SetTexCoord2(19999, 4, 5);
    quads.UnlockVertices();
    quads.LockIndices();
    quads.SetTriangle(6665, 19999, 1, 2);
    quads.UnlockIndices();
    const std::size_t alive = device_testing::live_objects_total();

    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    EXPECT_FALSE(engine->BeginFrame());  // the recovery frame
    ASSERT_TRUE(engine->BeginFrame());
    engine->EndFrame();
    EXPECT_EQ(device_testing::live_objects_total(), alive);

    quads.LockVertices();
    ASSERT_NE(quads.lockedVertices, nullptr);
    float written[2] = {};
    std::memcpy(written, quads.lockedVertices + 19999 * quads.stride + 32, sizeof written);
    EXPECT_EQ(written[0], 4.0f);
    EXPECT_EQ(written[1], 5.0f);
    quads.UnlockVertices();
    void* indices = nullptr;
    ASSERT_EQ(quads.indexBuffer->Lock(0, 0, &indices, 0), D3D_OK);
    const std::uint8_t* at = static_cast<std::uint8_t*>(indices) + 6665 * 3 * quads.indexSize;
    std::uint32_t first = 0;
    std::memcpy(&first, at, quads.indexSize);
    EXPECT_EQ(first, 19999u);
    quads.indexBuffer->Unlock();
}

// A buffer that cannot be made again after a reset stays missing; the recovery
// goes on with the rest, and the frames after it run.
// (Default-pool mode only: managed buffers survive a reset.)
TEST_F(EngineWithContainersTest, ARefusedRecreationSkipsOnlyThatBuffer) {
    device_testing::Profile profile;
    profile.vertex_shader_2_0 = true;
    ASSERT_EQ(Start(profile), 1);
    const std::size_t alive = device_testing::live_objects_total();

    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    device_testing::fail_next_buffer_creation();
    EXPECT_FALSE(engine->BeginFrame());
    ASSERT_TRUE(engine->BeginFrame());
    engine->EndFrame();

    // The first buffer the restore asks for is the one refused: exactly one
    // buffer of one container is missing, and that container keeps its other one.
    int missing = 0;
    for (const VertexBufferContainer& c : engine->dynamicContainers) {
        if (c.vertexBuffer != nullptr && c.indexBuffer != nullptr) continue;
        ++missing;
        EXPECT_TRUE(c.vertexBuffer != nullptr || c.indexBuffer != nullptr);
        EXPECT_EQ(c.lockedVertices, nullptr);
        EXPECT_EQ(c.lockedIndices, nullptr);
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(device_testing::live_objects_total(), alive - 1);
}

INSTANTIATE_TEST_SUITE_P(BothPools, EngineContainersTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "DefaultPool" : "ManagedPool";
                         });

}  // namespace
