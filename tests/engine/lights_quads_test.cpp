// The light table, the nearest-light searches, colour packing, the quad batch
// bookkeeping and the target sizes: what the engine keeps without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"

namespace {

Vector3 V(float x, float y, float z) {
    Vector3 v;
    v.Set(x, y, z);
    return v;
}

TEST_F(EngineTest, PointAndDirectionalLightsFillTheirRecords) {
    engine->SetPointLight(5, V(1, 2, 3), 0.25f, 0.5f, 0.75f, 0.01f, 40.0f);
    // A reference, so the checks further down see what EnableLight and DisableLight do to the same
    // slot.
    const LightRecord& point = engine->lights[5];
    EXPECT_EQ(engine->lightDefined[5], 1);
    EXPECT_EQ(point.directional, 0);
    EXPECT_FLOAT_EQ(point.position.y, 2.0f);
    EXPECT_FLOAT_EQ(point.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(point.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(point.savedDiffuse[2], 0.75f);
    EXPECT_FLOAT_EQ(point.specular[0], 1.0f);
    EXPECT_FLOAT_EQ(point.attenuation, 0.01f);
    EXPECT_FLOAT_EQ(point.range, 40.0f);
    EXPECT_EQ(point.enabled, 0);  // defining does not enable

    // The direction is normalised and kept in position: (0, 0, 10) has length 10 and becomes (0,
    // 0, 1).
    engine->SetDirectionalLight(6, V(0, 0, 10), 1, 1, 1);
    const LightRecord& directional = engine->lights[6];
    EXPECT_EQ(directional.directional, 1);
    EXPECT_FLOAT_EQ(directional.position.z, 1.0f);
    EXPECT_FLOAT_EQ(directional.attenuation, 0.0f);

    engine->EnableLight(5);
    EXPECT_EQ(point.enabled, 1);
    // Spoil the live colour so that the restore done by DisableLight can be seen.
    engine->lights[5].diffuse[0] = 9.0f;
    engine->DisableLight(5);
    EXPECT_EQ(point.enabled, 0);
    EXPECT_FLOAT_EQ(point.diffuse[0], 0.25f);  // the defined colour comes back
}

TEST_F(EngineTest, LightSlotsOutsideTheTableDoNothing) {
    // The lowest integer is included because negating it, or subtracting from it, before the range
    // check would overflow.
    for (std::int32_t slot : {-1, 1024, 5000, std::numeric_limits<std::int32_t>::min()}) {
        engine->SetPointLight(slot, V(0, 0, 0), 1, 1, 1, 0, 1);
        engine->SetDirectionalLight(slot, V(0, 1, 0), 1, 1, 1);
        engine->EnableLight(slot);
        engine->DisableLight(slot);
    }
    for (int slot = 0; slot < kLightSlotCount; ++slot) ASSERT_EQ(engine->lightDefined[slot], 0);
}

TEST_F(EngineTest, NearestLightSearchesTheFirst64EnabledSlots) {
    const Vector3 origin = V(0, 0, 0);
    EXPECT_EQ(EngineContext::NearestLight(engine.get(), origin), -1);

    // At distance 0.1 this light would win if its slot were searched.
    engine->SetPointLight(70, V(0.1f, 0, 0), 1, 1, 1, 0, 10);  // past slot 63
    engine->EnableLight(70);
    engine->SetPointLight(2, V(0, 1, 0), 1, 1, 1, 0, 10);  // defined, never enabled
    EXPECT_EQ(EngineContext::NearestLight(engine.get(), origin), -1);

    engine->SetPointLight(9, V(0, 0, 3), 1, 1, 1, 0, 10);
    engine->SetPointLight(4, V(3, 0, 0), 1, 1, 1, 0, 10);  // the same distance
    engine->SetPointLight(30, V(0, 5, 0), 1, 1, 1, 0, 10);
    // Slots 9 and 4 are both 3 away and 30 is 5 away. Enabling 9 first shows that the tie depends
    // on the slot number and not on the order of the calls.
    for (int slot : {9, 4, 30}) engine->EnableLight(slot);
    EXPECT_EQ(EngineContext::NearestLight(engine.get(), origin), 4);  // the lower slot wins a tie
    EXPECT_EQ(EngineContext::NearestLightExcept(engine.get(), 4, origin), 9);
    EXPECT_EQ(EngineContext::NearestLight(engine.get(), V(0, 5, 0)), 30);

    engine->lights[4].enabled = 2;  // only exactly 1 counts
    EXPECT_EQ(EngineContext::NearestLight(engine.get(), origin), 9);
    EXPECT_EQ(EngineContext::NearestLight(nullptr, origin), -1);
}

// A channel is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127, 0.999 gives
// 254.7 and so 254. Out-of-range values and NaN need their own handling, since converting a float
// to an integer type that cannot hold it is undefined.
TEST(PackColorTest, ScalesTruncatesAndSaturates) {
    struct Case {
        float channel;
        std::uint8_t packed;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 127},
        {1.0f, 255},
        {0.2f, 51},
        {1.5f, 255},
        {100.0f, 255},
        {-0.5f, 0},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {0.999f, 254},
    };
    for (const Case& c : cases) EXPECT_EQ(PackChannel(c.channel), c.packed) << c.channel;
    EXPECT_EQ(PackColor(1, 1, 1, 1), 0xFFFFFFFFu);
    // Alpha is the top byte, then red, green and blue: 0x7F, 0xFF, 0x7F, 0x00.
    EXPECT_EQ(PackColor(1, 0.5f, 0, 0.5f), 0x7FFF7F00u);
    EXPECT_EQ(PackColor(0, 0, 1, 0), 0x000000FFu);
}

TEST_F(EngineTest, BatchFlushesWhenFullAndOnDemand) {
    engine->SetState(ST_QUAD_BATCH, 1);
    // quadBatchCount counts triangles, two for a quad, so 256 quads make 512 and fill the batch
    // without flushing it.
    for (int quad = 0; quad < 256; ++quad) engine->DrawQuad(quad, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(engine->quadBatchCount, 512);
    // Third vertex of triangle 511, the bottom left corner of quad 255: x is 255 and y is 0 plus
    // the height 1.
    const ScreenVertex& last = engine->quadBatch->vertices[3 * 511 + 2];
    EXPECT_FLOAT_EQ(last.x, 255.0f);
    EXPECT_FLOAT_EQ(last.y, 1.0f);
    EXPECT_FLOAT_EQ(last.z, 0.01f);
    EXPECT_FLOAT_EQ(last.rhw, engine->nearPlane + 0.1f);
    EXPECT_EQ(last.color, 0xFFFFFFFFu);

    engine->DrawQuadAlpha(7, 8, 2, 3, 0.25f, 0.5f, 0.75f, 1.0f, 1, 1, 1, 0.5f);
    EXPECT_EQ(engine->quadBatchCount, 2);  // the full batch went first
    const ScreenVertex* quad = engine->quadBatch->vertices;
    // Position (7, 8) and size (2, 3) give a right edge of 9 and a bottom edge of 11. The texture
    // arguments are edges, not sizes. Both triangles share the diagonal from top left to bottom
    // right.
    const float expected[6][4] = {{7, 8, 0.25f, 0.5f}, {9, 8, 0.75f, 0.5f},  {9, 11, 0.75f, 1.0f},
                                  {7, 8, 0.25f, 0.5f}, {9, 11, 0.75f, 1.0f}, {7, 11, 0.25f, 1.0f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(quad[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(quad[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(quad[i].v, expected[i][3]);
        EXPECT_EQ(quad[i].color, 0x7FFFFFFFu);
    }
    engine->SetState(ST_CULL, CU_FLUSH);
    EXPECT_EQ(engine->quadBatchCount, 0);
}

TEST_F(EngineTest, TargetSizesFollowTheCurrentTarget) {
    engine->width = 1024;
    engine->height = 768;
    for (int n = 0; n < kSecondarySurfaceCount; ++n) engine->secondarySize[n] = 100 + n;
    struct Case {
        std::int32_t target;
        std::int32_t width, height;
    };
    // 14 and 0x26 both stand for surface 0, and the ids from 0x26 to 0x2F select surfaces 0 to 9,
    // so 0x2F reads size 100 + 9. A surface is square, with one number for both sides. The other
    // ids here answer the engine's own width and height.
    const Case cases[] = {
        {13, 1024, 768},  {14, 100, 100},       {0x26, 100, 100},  {0x27, 101, 101},
        {0x2F, 109, 109}, {0x30, 1024, 768},    {0x25, 1024, 768}, {0, 1024, 768},
        {-5, 1024, 768},  {1000000, 1024, 768},
    };
    for (const Case& c : cases) {
        engine->renderTarget = c.target;
        EXPECT_EQ(engine->TargetWidth(), c.width) << c.target;
        EXPECT_EQ(engine->TargetHeight(), c.height) << c.target;
    }
}

}  // namespace
