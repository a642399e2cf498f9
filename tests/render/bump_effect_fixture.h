// The built-in effect fixture with what the bump effect tests share: quads in
// the code 7 and code 9 layouts, the effects drawn directly technique by
// technique, the three bump effects made on demand, and vertex shaders run
// with the constants of the pass that set them.
#pragma once

#include <string>
#include <vector>

#include "render/builtin_effect_fixture.h"
#include "render/vertex_layouts.h"

class BumpEffectTest : public BuiltinEffectTest {
protected:
    static constexpr std::uint32_t kCode7Flags = CF_TEX3;
    static constexpr std::uint32_t kCode9Flags = CF_TEX3 | CF_NORMAL | CF_TEX4;

    // A full-height quad over clip x0..x1 at depth 0.5: every vertex with the
    // colour and normal, sets 0 to 2 running u0..u1 from left to right (v 0 at
    // the top), and set 3 (handedness, 1).
    struct BumpQuad {
        std::uint32_t argb = 0xFFFFFFFF;
        Vector3 normal{0, 0, -1};
        float u0 = 0.0f, u1 = 1.0f;
        float handedness = 1.0f;
    };
    VertexBufferContainer& MakeBumpQuad(std::uint32_t flags, const BumpQuad& look, float x0 = -1.0f,
                                        float x1 = 1.0f) {
        VertexBufferContainer& c = MakeQuads(flags, {{x0, x1, look.argb}});
        c.LockVertices();
        for (std::uint32_t v = 0; v < c.vertexCount; ++v) {
            const float u = v == 1 || v == 2 ? look.u1 : look.u0;
            const float t = v >= 2 ? 0.0f : 1.0f;
            c.SetNormal(v, look.normal);
            c.SetTexCoord0(v, u, t);
            c.SetTexCoord1(v, u, t);
            c.SetTexCoord2(v, u, t);
            c.SetTexCoord3(v, look.handedness, 1.0f);
        }
        c.UnlockVertices();
        return c;
    }

    // Makes the slot's effect, or fails the test.
    ID3DXEffect* MakeEffect(BuiltinEffect slot) {
        EXPECT_TRUE(CreateBuiltinEffectIfMissing(*engine, slot)) << slot;
        return Effect(slot);
    }

    static void SetIdentityTransforms(ID3DXEffect* effect) {
        D3DXMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        effect->SetMatrix("matWorld", &identity);
        effect->SetMatrix("matViewProj", &identity);
    }

    // The container drawn with the effect's technique as the renderer draws a
    // range, every pass or only `onlyPass`.
    void DrawTechnique(VertexBufferContainer& c, ID3DXEffect* effect, const char* technique,
                       int onlyPass = -1) {
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK) << technique;
        device->SetStreamSource(0, c.vertexBuffer, 0, c.stride);
        device->SetFVF(GetVertexFvf(c.formatCode));
        device->SetIndices(c.indexBuffer);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK) << technique;
        for (UINT pass = 0; pass < passes; ++pass) {
            if (onlyPass >= 0 && pass != UINT(onlyPass)) continue;
            effect->Pass(pass);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, c.vertexCount, 0,
                                         c.indexCount / 3);
        }
        effect->End();
    }

    // The vertex shader of a pass run on one vertex with the constants the
    // pass bound: inputs v0 position, v1 normal, v6 set 3.
    device_testing::VertexShaderOutputs RunPassVertexShader(ID3DXEffect* effect,
                                                            const char* technique, UINT pass,
                                                            Vector3 position, Vector3 normal,
                                                            float handedness = 1.0f) {
        device_testing::VertexShaderOutputs out{};
        EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);
        UINT passes = 0;
        EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
        effect->Pass(pass);
        IDirect3DVertexShader9* shader = nullptr;
        device->GetVertexShader(&shader);
        EXPECT_NE(shader, nullptr) << technique << " pass " << pass;
        device_testing::VertexConstants constants{};
        device->GetVertexShaderConstantF(0, constants[0].data(), UINT(constants.size()));
        device_testing::VertexShaderInputs input{};
        const float values[3][4] = {{position.x, position.y, position.z, 1.0f},
                                    {normal.x, normal.y, normal.z, 1.0f},
                                    {handedness, 1.0f, 0.0f, 1.0f}};
        std::copy(values[0], values[0] + 4, input.v[0]);
        std::copy(values[1], values[1] + 4, input.v[1]);
        std::copy(values[2], values[2] + 4, input.v[6]);
        if (shader != nullptr) {
            const auto outputs = device_testing::run_vertex_shader(shader, {input}, constants);
            shader->Release();
            if (outputs.size() == 1) out = outputs[0];
        }
        effect->End();
        return out;
    }

    // One call of the renderer with its closing reset undone first: the draws
    // it made and whether the reset ran again.
    struct RenderOutcome {
        std::uint64_t draws;
        bool reset;
    };
    RenderOutcome RenderCounted(VertexBufferContainer& c) {
        DisturbStages();
        device_testing::mark(device);
        Render(c);
        return {device_testing::draws_since_mark(device), StagesReset()};
    }

    static void SetVector(ID3DXEffect* effect, const char* name, D3DXVECTOR4 value) {
        effect->SetVector(name, &value);
    }
};
