// Containers across device loss and reset in both pool modes, refused and
// repeated creation, and destruction.
#include "engine/engine_context.h"
#include "fxscript/effect_compiler.h"
#include "render/container_fixture.h"

namespace {

// Writes positions and triangles that tell the vertices apart.
void Fill(VertexBufferContainer& c) {
    c.LockVertices();
    // Only positions and the first texture coordinates are written. Other fields keep what they
    // had, which is enough because the tests compare bytes read before with bytes read after.
    for (std::uint32_t i = 0; i < c.vertexCount; ++i) {
        c.SetPosition(i, {float(i), float(i) * 2, -float(i)});
        c.SetTexCoord0(i, 0.5f, float(i));
    }
    c.UnlockVertices();
    c.LockIndices();
    // Triangle t uses vertices t to t + 2, so the counts must fit together: 18 indices make 6
    // triangles, the last one 5, 6, 7, which needs 8 vertices.
    for (std::uint32_t t = 0; t < c.indexCount / 3; ++t) c.SetTriangle(t, t, t + 1, t + 2);
    c.UnlockIndices();
}

// Runs each test in both pool modes and adds the reset sequence. LoseAndReset notes how many
// default-pool objects the containers still held at the moment of the reset, for the test to check
// afterwards.
class ContainerLifecycleTest : public ContainerPoolTest {
protected:
    // The engine's recovery order around a reset, after a loss.
    void LoseAndReset() {
        device_testing::lose_device(device);
        device_testing::end_device_loss(device);
        // Effects are suspended before the buffers go and resumed after the buffers are back, so
        // the two steps enclose the whole reset.
        SuspendContainerEffects(device);
        // Managed buffers are carried over a reset by Direct3D itself, so the release and restore
        // walks belong to the default-pool mode.
        if (g_defaultPoolBuffers) ReleaseAllContainers(device);
        // Has to be read between release and Reset: the restore creates the objects again, and
        // Reset fails while default-pool resources are still alive.
        defaultObjectsAtReset = ContainerDefaultObjects();
        ASSERT_EQ(device->Reset(&params), D3D_OK);
        if (g_defaultPoolBuffers) RestoreAllContainers(device);
        ResumeContainerEffects(device);
    }

    std::size_t defaultObjectsAtReset = 0;
};

TEST_P(ContainerLifecycleTest, SurvivesLossAndResetWithSameContents) {
    VertexBufferContainer& dynamicOne = MakeContainer(CF_DIFFUSE | CF_TEX0, 8, 18);
    VertexBufferContainer& staticOne = MakeContainer(0x21808D, 6, 12);
    // Made without Create, because CreateWithMorphTargets does the creating and takes the number
    // of targets as well.
    VertexBufferContainer& morphing = NewContainer(CF_TEX0 | CF_MORPH);
    morphing.CreateWithMorphTargets(4, 6, 2);
    // More than 65536 vertices, so a container with 32-bit indices goes through the reset in the
    // default-pool mode too.
    VertexBufferContainer& wide = MakeContainer(CF_STATIC, 70000, 3);
    for (VertexBufferContainer* c : {&dynamicOne, &staticOne, &morphing, &wide}) Fill(*c);
    // Both lists follow the order of the container loop; n below indexes them in that same order.
    std::vector<std::vector<std::uint8_t>> vertices, indices;
    for (VertexBufferContainer* c : {&dynamicOne, &staticOne, &morphing, &wide}) {
        vertices.push_back(ReadVertices(*c));
        indices.push_back(ReadIndices(*c));
    }
    // Four containers with a vertex and an index buffer each make 8, and the two morph targets
    // bring it to 10.
    EXPECT_EQ(ContainerDefaultObjects(), DefaultPool() ? 10u : 0u);  // buffers and morph targets

    LoseAndReset();
    EXPECT_EQ(defaultObjectsAtReset, 0u) << "no default-pool object may be held across Reset";

    int n = 0;
    for (VertexBufferContainer* c : {&dynamicOne, &staticOne, &morphing, &wide}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadVertices(*c), vertices[n]);
        EXPECT_EQ(ReadIndices(*c), indices[n]);
        ++n;
    }
    // A dynamic container's next lock presents the vertices written before the loss.
    dynamicOne.LockVertices();
    ASSERT_NE(dynamicOne.lockedVertices, nullptr);
    EXPECT_EQ(std::memcmp(dynamicOne.lockedVertices, vertices[0].data(), vertices[0].size()), 0);
    dynamicOne.UnlockVertices();
    // Only the existence of the morph targets is checked after the reset, not their contents.
    ASSERT_EQ(morphing.morphCount, 2);
    EXPECT_NE(morphing.morphTargets[0], nullptr);
    EXPECT_NE(morphing.morphTargets[1], nullptr);
    // A second round works the same.
    LoseAndReset();
    EXPECT_EQ(defaultObjectsAtReset, 0u);
    EXPECT_EQ(ReadVertices(staticOne), vertices[1]);
}

// The release walker runs in the default-pool mode only.
TEST_F(ContainerDeviceTest, ReleaseUnlocksAndSkipsWhatIsGone) {
    StartDevice(PoolMode::Default);
    VertexBufferContainer& c = MakeContainer(CF_TEX0, 4, 6);
    Fill(c);
    const std::vector<std::uint8_t> before = ReadVertices(c);
    // Both locks are left open on purpose: the release has to close them itself and clear the
    // pointers before the buffers go.
    c.LockVertices();
    c.LockIndices();
    ReleaseAllContainers(device);
    EXPECT_EQ(c.lockedVertices, nullptr);
    EXPECT_EQ(c.lockedIndices, nullptr);
    EXPECT_EQ(c.vertexBuffer, nullptr);
    EXPECT_EQ(c.indexBuffer, nullptr);
    ReleaseAllContainers(device);  // already released
    c.LockVertices();              // no buffer: no lock
    EXPECT_EQ(c.lockedVertices, nullptr);
    c.SetPosition(0, {9, 9, 9});  // writes nothing, the copy included
    EXPECT_EQ(ContainerDefaultObjects(), 0u);
    // Succeeds only because the containers no longer hold anything in the default pool.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    RestoreAllContainers(device);
    // The contents come back from the system copy. Had the write of 9, 9, 9 above reached that
    // copy, vertex 0 would now differ.
    EXPECT_EQ(ReadVertices(c), before);
}

// Counts of 0 and sizes beyond 32 bits are refused: the container stays empty
// and unregistered, and locking and setting it does nothing.
TEST_P(ContainerLifecycleTest, RefusedCountsLeaveContainerEmpty) {
    struct Row {
        std::uint32_t vertices, indices;
    };
    // The large counts overflow a 32-bit byte size: 0x10000000 vertices of at least 16 bytes, or
    // 0x40000000 indices of 4 bytes, reach 2^32. The index count is refused in both modes, even
    // though a container of 3 vertices has 2-byte indices in the default pool.
    for (const Row& row : {Row{0, 3}, Row{3, 0}, Row{0x10000000, 3}, Row{3, 0x40000000}}) {
        SCOPED_TRACE(std::to_string(row.vertices) + " " + std::to_string(row.indices));
        VertexBufferContainer& c = MakeContainer(CF_TEX0, row.vertices, row.indices);
        EXPECT_EQ(c.vertexCount, 0u);
        EXPECT_EQ(c.indexCount, 0u);
        EXPECT_EQ(c.vertexBuffer, nullptr);
        EXPECT_EQ(c.indexBuffer, nullptr);
        EXPECT_EQ(c.systemVertices, nullptr);
        EXPECT_EQ(c.systemIndices, nullptr);
        EXPECT_EQ(g_containerList.Find(&c), nullptr);
        c.LockVertices();
        c.LockIndices();
        EXPECT_EQ(c.lockedVertices, nullptr);
        EXPECT_EQ(c.lockedIndices, nullptr);
        c.SetPosition(0, {1, 2, 3});
        c.SetTriangle(0, 0, 1, 2);
        // Unlocking without a lock must also pass quietly, since the lock calls above gave no
        // pointer.
        c.UnlockVertices();
        c.UnlockIndices();
    }
    EXPECT_EQ(ContainerDefaultObjects(), 0u);
}

TEST_P(ContainerLifecycleTest, RecreationReleasesFirstAndMorphCountIsSane) {
    struct Row {
        std::uint32_t flags;
        std::int32_t requested;
        std::int32_t kept;
    };
    // Morph targets need both the flag and a positive count: 3 without CF_MORPH keeps 0, and so
    // does -5 with it.
    for (const Row& row : {Row{CF_MORPH, 2, 2}, Row{0, 3, 0}, Row{CF_MORPH, -5, 0}}) {
        SCOPED_TRACE(row.requested);
        VertexBufferContainer& c = NewContainer(row.flags | CF_TEX0);
        c.CreateWithMorphTargets(4, 6, row.requested);
        c.CreateWithMorphTargets(5, 9, row.requested);  // again, over the first buffers
        EXPECT_EQ(c.morphCount, row.kept);
        EXPECT_EQ(c.morphTargets != nullptr, row.kept > 0);
        EXPECT_EQ(c.vertexCount, 5u);
        if (DefaultPool()) {
            // One vertex buffer, one index buffer and the targets kept. In the first row that is
            // 4; if the second creation had left the first set alive, it would be 8.
            EXPECT_EQ(ContainerDefaultObjects(), std::size_t(2 + row.kept));
        }
        LoseAndReset();
        EXPECT_EQ(defaultObjectsAtReset, 0u);
        // Destroyed within the loop so that the next row counts from zero; the object itself stays
        // in the fixture's list until TearDown.
        c.Destroy();
    }
    EXPECT_EQ(g_containerList.count, 0);
}

TEST_P(ContainerLifecycleTest, DestroyReleasesEverythingItHolds) {
    VertexBufferContainer& c = MakeContainer(CF_TEX0 | CF_KEEP_REMAP, 4, 6);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    // With the creating reference this makes three: one for each of the two slots below and one
    // for the test. The final Release returns 0 only if Destroy gave back exactly two.
    texture->AddRef();
    texture->AddRef();
    c.heldTextures[0] = texture;
    // Slot 5 lies beyond the held count of 2, so a release that stopped at the count would miss
    // it.
    c.heldTextures[5] = texture;
    c.heldTextureCount = 2;
    // This object and the array below are handed over to the container; the test does not delete
    // them.
    c.compiler = new EffectScriptCompiler;  // a context whose effect never compiled
    c.newToOld = new std::uint32_t[4]();
    c.drawRanges.PushBack(DrawRange{});
    c.Destroy();
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(c.compiler, nullptr);
    EXPECT_EQ(c.heldTextures[0], nullptr);
    EXPECT_EQ(c.drawRanges.count, 0);
    EXPECT_EQ(c.drawRanges.cachedIndex, -1);
    EXPECT_EQ(c.vertexBuffer, nullptr);
    EXPECT_EQ(g_containerList.Find(&c), nullptr);
    c.Destroy();  // twice is harmless
}

TEST_P(ContainerLifecycleTest, CompanionsThatPointAtEachOtherStop) {
    // Destroying one container also destroys its companion, and here that leads back to the first.
    // The links have to be cut on the way or the calls would never end. TearDown later destroys
    // both a second time.
    VertexBufferContainer& a = MakeContainer(CF_TEX0, 4, 6);
    VertexBufferContainer& b = MakeContainer(CF_SHADOW_VOLUME, 4, 6);
    a.companion = &b;
    b.companion = &a;
    a.Destroy();
    EXPECT_EQ(a.companion, nullptr);
    EXPECT_EQ(b.companion, nullptr);
    EXPECT_EQ(b.vertexBuffer, nullptr);                   // the companion's resources went too
    EXPECT_EQ(b.flags, std::uint32_t(CF_SHADOW_VOLUME));  // its memory did not
    EXPECT_EQ(g_containerList.count, 0);
}

TEST_P(ContainerLifecycleTest, TakesTheAttachedEngineOrNone) {
    // This is a local object, gone by the time TearDown runs, so the container that points at it
    // is destroyed within the test.
    EngineContext engine;
    engine.device = device;
    VertexBufferContainer& attached = NewContainer(CF_TEX0);
    // Clears what NewContainer set, so that the device can only come from the attached engine.
    attached.device = nullptr;
    attached.AttachEngine(&engine);
    attached.Create(4, 6);
    EXPECT_EQ(attached.engine, &engine);
    EXPECT_EQ(attached.device, device);
    EXPECT_NE(attached.vertexBuffer, nullptr);

    // Before any engine or device exists a container gets neither, and the
    // walkers of a device pass it by.
    ASSERT_EQ(g_activeEngine, nullptr);
    ASSERT_EQ(g_activeDevice, nullptr);
    VertexBufferContainer& early = NewContainer(CF_TEX0);
    early.device = nullptr;
    early.Create(4, 6);
    EXPECT_EQ(early.engine, nullptr);
    EXPECT_EQ(early.device, nullptr);
    // Without a device no buffer is made, yet the object stays usable and the reset below leaves
    // it as it is.
    EXPECT_EQ(early.vertexBuffer, nullptr);
    LoseAndReset();
    EXPECT_EQ(early.vertexBuffer, nullptr);
    attached.Destroy();  // before the engine object goes
    FreeTextureManagers(engine);
}

INSTANTIATE_TEST_SUITE_P(BothPools, ContainerLifecycleTest,
                         ::testing::Values(PoolMode::Managed, PoolMode::Default), PoolModeName);

}  // namespace
