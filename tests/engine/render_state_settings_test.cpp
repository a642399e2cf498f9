// The render-state call's recorded settings and engine members, which need no
// device: without one every category still records what it records. Last, on
// a device, the bump technique choice that every ST_BUMP call ends with.
#include <gtest/gtest.h>

#include <string>

#include "engine_device_fixture.h"
#include "engine_fixture.h"
#include "platform/d3dx9/d3dx9_api.h"

namespace {

// One SetState call and what the named setting holds afterwards. An expected 12345 is the marker
// written by the test, so such a row demands that the call leaves the key alone.
struct RecordCase {
    std::int32_t category;
    std::int32_t value;
    const char* key;
    std::int32_t expected;
};

// Each table row runs as a test of its own with a newly built fixture object.
class SetStateRecords : public EngineTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SetStateRecords, RecordsTheKey) {
    const RecordCase& c = GetParam();
    // Start from a value no case records, so that each write is seen.
    *engine->settings.GetRef(c.key) = 12345;
    engine->SetState(c.category, c.value);
    EXPECT_EQ(engine->settings.Get(c.key), c.expected);
}

// Rows repeat a call where more than one key is of interest. For ST_BUMP, 0x3C00 writes both "c"
// and "a", 0x4C00 writes "c" and leaves "a", and 0x3C00 | 0x3B counts as the low code 0x3B, so "c"
// is untouched. ST_KEY_B keeps 7 and 15, and turns 0 and 16 into 1.
constexpr RecordCase kRecordCases[] = {
    {ST_DEPTH, 0x107, "Q", 0x107},  // recorded for every value
    {ST_DEPTH, 1, "Q", 1},
    {ST_CULL, CU_CW, "P", 0},
    {ST_CULL, CU_CCW, "P", 1},
    {ST_CULL, CU_NONE, "P", 12345},
    {ST_BLEND, BL_OFF, "N", 0},
    {ST_BLEND, BL_ALPHA, "N", 0},
    {ST_BLEND, BL_ADD, "N", 1},
    {ST_BLEND, BL_MODULATE, "N", 12345},
    {ST_BLEND, BL_INV_ALPHA, "N", 2},
    {ST_TEXTURE_OPTIONS, TO_FILTER_CLAMP_ON, "Y", 1},
    {ST_TEXTURE_OPTIONS, TO_FILTER_CLAMP_OFF, "Y", 0},
    {ST_TEXTURE_OPTIONS, TO_KEY_Z_ON, "Z", 1},
    {ST_TEXTURE_OPTIONS, TO_KEY_Z_OFF, "Z", 0},
    {ST_TEXTURE_OPTIONS, TO_MIPMAPS_ON, "X", 1},
    {ST_TEXTURE_OPTIONS, TO_MIPMAPS_OFF, "X", 0},
    {ST_TEXTURE_OPTIONS, TO_KEY_W_OFF, "W", 0},
    {ST_TEXTURE_OPTIONS, TO_KEY_W_ON, "W", 1},
    {ST_SECONDARY, SS_KEEP_ASPECT, "M", 1},
    {ST_SECONDARY, SS_SQUARE_ASPECT, "M", 0},
    {ST_TARGET, 0x14, "J", 0x14},
    {ST_TARGET, 0x77, "J", 0x77},  // recorded for every value
    {ST_ENV_LIGHTS, 0x33, "K", 1},
    {ST_ENV_LIGHTS, 0x32, "K", 0},
    {ST_KEY_E, 0x34, "E", 1},
    {ST_KEY_E, 0x35, "E", 0},
    {ST_LAYERS, 0x34, "d", 1},
    {ST_LAYERS, 0x35, "d", 0},
    {ST_LAYERS, 0x36, "d", 2},
    {ST_SECOND_TEXTURE, 0x37, "e", 1},
    {ST_SECOND_TEXTURE, 5, "e", 0},
    {ST_HW_VERTEX, 1, "R", 1},
    {ST_HW_VERTEX, 0, "R", 0},
    {ST_HW_VERTEX, 2, "R", 12345},
    {ST_BUMP, 0x3B, "b", 1},
    {ST_BUMP, 0x3E, "b", 0},
    {ST_BUMP, 0x3C, "a", 1},
    {ST_BUMP, 0x46, "a", 2},
    {ST_BUMP, 0x3D, "a", 0},
    {ST_BUMP, 0x3C00, "c", 0},
    {ST_BUMP, 0x3C00, "a", 0},
    {ST_BUMP, 0x1C00, "c", 0},
    {ST_BUMP, 0xC00, "c", 2},
    {ST_BUMP, 0xC00, "a", 0},
    {ST_BUMP, 0x400, "c", 3},
    {ST_BUMP, 0x4C00, "c", 3},  // through the bit test alone
    {ST_BUMP, 0x4C00, "a", 12345},
    {ST_BUMP, 0x3C00 | 0x3B, "c", 12345},  // a low code ignores the high part
    {ST_SHADOW, 0x3F, "F", 1},
    {ST_SHADOW, 0x40, "F", 2},
    {ST_SHADOW, 0x49, "F", 0},
    {ST_SHADOW, 0x4F, "H", 1},
    {ST_SHADOW, 0x50, "H", 0},
    {ST_PRESENT_INTERVAL, 0x44, "L", 1},
    {ST_PRESENT_INTERVAL, 0x45, "L", 0},
    {ST_PRESENT_INTERVAL, 0x49, "L", 2},
    {ST_PRESENT_INTERVAL, 0x4A, "L", 3},
    {ST_KEY_V, 0x47, "V", 1},
    {ST_KEY_V, 0x48, "V", 0},
    {ST_STENCIL_REPLACE_AT_END, 1, "Stencil : Replace at End", 1},
    {ST_STENCIL_REPLACE_AT_END, 0, "Stencil : Replace at End", 0},
    {ST_KEY_I, 0x4D, "I", 1},
    {ST_KEY_I, 0x4E, "I", 0},
    {ST_KEY_B, 7, "B", 7},
    {ST_KEY_B, 15, "B", 15},
    {ST_KEY_B, 0, "B", 1},
    {ST_KEY_B, 16, "B", 1},
    {ST_MIPMAPS, SV_ON, "PC", 1},
    {ST_MIPMAPS, SV_OFF, "PC", 0},
};

INSTANTIATE_TEST_SUITE_P(Categories, SetStateRecords, ::testing::ValuesIn(kRecordCases));

TEST_F(EngineTest, CategoriesOutsideTheRangeChangeNothing) {
    // The count catches a setting added under some other key, which reading known keys would miss.
    const std::int32_t before = static_cast<std::int32_t>(engine->settings.count);
    for (std::int32_t category : {0, 37, -1}) {
        // These values mean something in real categories, such as 0x26 for a target and 0x47 for
        // "V", so a category let through by mistake would leave a trace.
        for (std::int32_t value : {0, 1, 0x26, 0x47}) engine->SetState(category, value);
    }
    EXPECT_EQ(static_cast<std::int32_t>(engine->settings.count), before);
    EXPECT_EQ(engine->settings.Get("J"), 20);
    EXPECT_EQ(engine->quadBatch, nullptr);
    EXPECT_EQ(engine->secondaryEnabled, 0);
}

TEST_F(EngineTest, SecondaryCategorySetsCountAndSwitch) {
    engine->SetState(ST_SECONDARY, SS_ONE);
    EXPECT_EQ(engine->secondaryEnabled, 1);
    EXPECT_EQ(engine->secondaryCount, 1);
    // The count values follow one another, so SS_COUNT_1 + 9 asks for 10.
    engine->SetState(ST_SECONDARY, SS_COUNT_1 + 9);
    EXPECT_EQ(engine->secondaryCount, 10);
    engine->SetState(ST_SECONDARY, SS_OFF);
    EXPECT_EQ(engine->secondaryEnabled, 0);
    // Switching off clears the switch and keeps the count.
    EXPECT_EQ(engine->secondaryCount, 10);
    engine->SetState(ST_SECONDARY, 0x30);  // past the ten counts
    EXPECT_EQ(engine->secondaryEnabled, 0);
}

TEST_F(EngineTest, StageCategoriesKeepTheirMembers) {
    // Marker numbers that show whether a call unbinds a texture.
    engine->boundTexture0 = 3;
    engine->boundTexture1 = 4;
    engine->SetState(ST_STAGE0, SO_ADD);
    engine->SetState(ST_STAGE1, SO_ADD);
    // 7 and, below, 4 are the Direct3D operation codes D3DTOP_ADD and D3DTOP_MODULATE.
    EXPECT_EQ(engine->stage0Op, 7);
    EXPECT_EQ(engine->stage1Op, 7);
    engine->SetState(ST_STAGE0, SO_MODULATE);
    EXPECT_EQ(engine->stage0Op, 4);
    EXPECT_EQ(engine->boundTexture0, 3);
    engine->SetState(ST_STAGE0, SO_UNBIND);
    // Unbinding through stage 0 clears both stages.
    EXPECT_EQ(engine->boundTexture0, kNoTextureBound);
    EXPECT_EQ(engine->boundTexture1, kNoTextureBound);

    engine->SetState(ST_SPECULAR, 0);
    EXPECT_EQ(engine->specularEnabled, 0);
    engine->SetState(ST_SPECULAR, 0x36);  // the specular-only material turns it back on
    EXPECT_EQ(engine->specularEnabled, 1);

    engine->SetState(ST_TEXTURE_OFFSET_C, -9);
    // Offsets are kept as given, negative ones as well as ones that do not fit in 16 bits.
    engine->SetState(ST_TEXTURE_OFFSET_D, 70000);
    engine->SetState(ST_TEXTURE_OFFSET_E, 5);
    EXPECT_EQ(engine->textureIdOffsetC, -9);
    EXPECT_EQ(engine->textureIdOffsetD, 70000);
    EXPECT_EQ(engine->textureIdOffsetE, 5);
}

TEST_F(EngineTest, QuadBatchIsAllocatedOnceAndFreed) {
    engine->SetState(ST_QUAD_BATCH, 1);
    ASSERT_NE(engine->quadBatch, nullptr);
    QuadBatch* first = engine->quadBatch;
    // Turning the batch on twice must not replace it, or the first allocation and the quads in it
    // would be lost.
    engine->SetState(ST_QUAD_BATCH, 1);
    EXPECT_EQ(engine->quadBatch, first);
    engine->SetState(ST_QUAD_BATCH, 2);  // no effect
    EXPECT_EQ(engine->quadBatch, first);
    engine->SetState(ST_KEY_V, 0x47);  // records "V", leaves the batch
    EXPECT_EQ(engine->quadBatch, first);
    // ST_KEY_V treats 0 and 1 as ST_QUAD_BATCH does: 0 frees the batch and 1 below makes a new
    // one.
    engine->SetState(ST_KEY_V, 0);  // acts as the batch category
    EXPECT_EQ(engine->quadBatch, nullptr);
    engine->SetState(ST_KEY_V, 1);
    EXPECT_NE(engine->quadBatch, nullptr);
}

TEST_F(EngineTest, TargetIdsMoveRenderTargetAndSaveNothingWithoutDevice) {
    engine->renderTarget = TG_BACK_BUFFER;
    // The alternative id selects target 14. No device has made a surface for it, so it counts as
    // missing.
    engine->SetState(ST_TARGET, TG_SURFACE_0_ALT);
    EXPECT_EQ(engine->renderTarget, 14);
    EXPECT_TRUE(engine->TargetIsMissingSurface());
    engine->SetState(ST_TARGET, TG_SURFACE_0 + 3);
    EXPECT_EQ(engine->renderTarget, 0x29);
    engine->SetState(ST_TARGET, TG_NORMAL);  // a pass mode selects no target
    EXPECT_EQ(engine->renderTarget, 0x29);
    engine->SetState(ST_TARGET, TG_BACK_BUFFER);
    EXPECT_EQ(engine->renderTarget, TG_BACK_BUFFER);
    EXPECT_FALSE(engine->TargetIsMissingSurface());
    // Saving needs a device to read the current target and depth surface from, so both pointers
    // stay null.
    EXPECT_EQ(engine->savedTarget, nullptr);
    EXPECT_EQ(engine->savedDepth, nullptr);
    EXPECT_EQ(engine->settings.Get("J"), TG_BACK_BUFFER);
}

TEST_F(EngineTest, ShadowPassModesRecordUOnlyWithStencil) {
    *engine->settings.GetRef("U") = 7;
    // With stencilEnabled 0 the mode is still recorded under "J", but "U" keeps its marker 7. With
    // 1, the z-fail mode gives 1 and the z-pass mode 0.
    engine->stencilEnabled = 0;
    engine->SetState(ST_TARGET, TG_SHADOW_ZFAIL);
    EXPECT_EQ(engine->settings.Get("U"), 7);
    EXPECT_EQ(engine->settings.Get("J"), TG_SHADOW_ZFAIL);
    engine->stencilEnabled = 1;
    engine->SetState(ST_TARGET, TG_SHADOW_ZFAIL);
    EXPECT_EQ(engine->settings.Get("U"), 1);
    engine->SetState(ST_TARGET, TG_SHADOW_ZPASS);
    EXPECT_EQ(engine->settings.Get("U"), 0);
}

// Real effects of eight one-pass techniques, which the full device can all
// run, in the three bump slots; released before the device is.
class BumpChoiceTest : public EngineDeviceTest {
protected:
    // Builds one source text with techniques T0 to T7 and compiles it once for each slot, so the
    // slots hold separate effects whose current techniques can differ. Needs a started device.
    void MakeBumpEffects() {
        std::string text;
        for (int t = 0; t < 8; ++t)
            text +=
                "technique T" + std::to_string(t) + " { pass P0 { AlphaBlendEnable = False; } }\n";
        for (BuiltinEffect slot : kSlots)
            ASSERT_EQ(D3DXCreateEffect(engine->device, text.data(), UINT(text.size()), nullptr,
                                       nullptr, 0, nullptr, &engine->builtinEffects[slot], nullptr),
                      D3D_OK);
    }
    void TearDown() override {
        for (BuiltinEffect slot : kSlots) {
            // A slot is null when the test stopped before the effects were made. Clearing it after
            // Release keeps the engine from using the released pointer.
            if (engine->builtinEffects[slot]) engine->builtinEffects[slot]->Release();
            engine->builtinEffects[slot] = nullptr;
        }
        EngineDeviceTest::TearDown();
    }
    bool IsTechnique(BuiltinEffect slot, const char* name) {
        ID3DXEffect* effect = engine->builtinEffects[slot];
        // Technique handles belong to one effect, so both sides are asked of the same one.
        return effect->GetCurrentTechnique() == effect->GetTechniqueByName(name);
    }

    static constexpr BuiltinEffect kSlots[] = {FX_BUMP_PS, FX_BUMP_VS_LIGHTS, FX_BUMP_PARALLAX};
};

// Every ST_BUMP call ends with the choice, the values that change no setting
// too: each call starts from "T6" on all three effects and no cached choice.
TEST_F(BumpChoiceTest, BumpCallsEndWithTheTechniqueChoice) {
    // Start has to come first, since the effects are created on engine->device.
    ASSERT_EQ(Start(), 1);
    MakeBumpEffects();
    // active is the slot that activeBumpEffect must point to. bump is checked on FX_BUMP_PS and
    // FX_BUMP_VS_LIGHTS, whichever of them is active.
    struct Row {
        std::int32_t value;
        BuiltinEffect active;
        const char* bump;  // both code 7 effects
        const char* parallax;
    };
    // The order matters, because settings carry over from row to row. "c" 3 from the third row
    // still holds when the fourth sets "a" to 2, the fifth changes nothing and repeats that
    // result, and the last flips "b" alone, so the active effect changes while the techniques
    // stay.
    const Row rows[] = {
        {0x3B, FX_BUMP_VS_LIGHTS, "T0", "T0"},    // "b" 1; "a" and "c" 0
        {0x3C00, FX_BUMP_VS_LIGHTS, "T0", "T0"},  // "c" and "a" 0 again
        {0x4C00, FX_BUMP_VS_LIGHTS, "T0", "T3"},  // "c" 3 by the bit: after "T2"
        {0x46, FX_BUMP_VS_LIGHTS, "T2", "T5"},    // "a" 2: after "T4"
        {0x5, FX_BUMP_VS_LIGHTS, "T2", "T5"},     // no setting changes
        {0x3C00 | 0x3E, FX_BUMP_PS, "T2", "T5"},  // "b" 0, the high part ignored
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // No row expects T6, so a technique seen afterwards was set by this call.
        for (BuiltinEffect slot : kSlots) engine->builtinEffects[slot]->SetTechnique("T6");
        // Cleared so that the pointers checked below also come from this call.
        engine->activeBumpEffect = engine->parallaxEffect = nullptr;
        engine->SetState(ST_BUMP, row.value);
        EXPECT_EQ(engine->activeBumpEffect, engine->builtinEffects[row.active]);
        EXPECT_EQ(engine->parallaxEffect, engine->builtinEffects[FX_BUMP_PARALLAX]);
        EXPECT_TRUE(IsTechnique(FX_BUMP_PS, row.bump));
        EXPECT_TRUE(IsTechnique(FX_BUMP_VS_LIGHTS, row.bump));
        EXPECT_TRUE(IsTechnique(FX_BUMP_PARALLAX, row.parallax));
    }
}

}  // namespace
