// The renderer's fixture with what the built-in effect tests share: lit and
// two-texture quads with chosen normals, colours and coordinates, textures of
// known texels, the effects' parameter values read back, and colour checks
// within a tolerance.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/builtin_effects.h"
#include "render/renderer_fixture.h"

class BuiltinEffectTest : public RendererTest {
protected:
    // A full-height quad over clip x0..x1 with one normal, colour and
    // coordinate pair for every vertex; for the two-texture layouts set 0 is
    // (u0, v) and set 1 (u1, v).
    struct QuadLook {
        Vector3 normal{0, 0, -1};
        std::uint32_t argb = 0xFFFFFFFF;
        float u0 = 0.25f, u1 = 0.75f;
    };
    VertexBufferContainer& MakeFlatQuad(std::uint32_t flags, const QuadLook& look, float x0 = -1.0f,
                                        float x1 = 1.0f) {
        VertexBufferContainer& c = MakeQuads(flags, {{x0, x1, look.argb}});
        c.LockVertices();
        for (std::uint32_t v = 0; v < c.vertexCount; ++v) {
            c.SetNormal(v, look.normal);
            c.SetTexCoord0(v, look.u0, 0.5f);
            c.SetTexCoord1(v, look.u1, 0.5f);
        }
        c.UnlockVertices();
        return c;
    }

    // A texture of two texels side by side, in the slot of the first manager.
    void MakeTwoTexelTexture(std::int32_t slot, std::uint32_t left, std::uint32_t right) {
        std::uint8_t pixels[2 * 4];
        for (int i = 0; i < 2; ++i) {
            const std::uint32_t argb = i == 0 ? left : right;
            pixels[i * 4 + 0] = std::uint8_t(argb >> 16);
            pixels[i * 4 + 1] = std::uint8_t(argb >> 8);
            pixels[i * 4 + 2] = std::uint8_t(argb);
            pixels[i * 4 + 3] = std::uint8_t(argb >> 24);
        }
        engine->MakeTexture(slot, 2, 1, pixels, 2, 1, TEXFLAG_ALPHA);
    }

    ID3DXEffect* Effect(BuiltinEffect slot) const { return engine->builtinEffects[slot]; }

    static D3DXVECTOR4 Vector(ID3DXEffect* effect, const char* name) {
        D3DXVECTOR4 value{-9, -9, -9, -9};
        effect->GetVector(name, &value);
        return value;
    }
    static INT Int(ID3DXEffect* effect, const char* name) {
        INT value = -9;
        effect->GetInt(name, &value);
        return value;
    }
    // The texture parameter's value, without keeping a reference.
    static IDirect3DBaseTexture9* Texture(ID3DXEffect* effect, const char* name) {
        IDirect3DBaseTexture9* texture = nullptr;
        effect->GetTexture(name, &texture);
        if (texture) texture->Release();
        return texture;
    }
    static bool IsTechnique(ID3DXEffect* effect, const char* name) {
        return effect->GetCurrentTechnique() == effect->GetTechniqueByName(name);
    }

    void ExpectVector(ID3DXEffect* effect, const char* name, D3DXVECTOR4 expected) {
        const D3DXVECTOR4 value = Vector(effect, name);
        const float got[4] = {value.x, value.y, value.z, value.w};
        const float want[4] = {expected.x, expected.y, expected.z, expected.w};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << name << "[" << i << "]";
    }

    // The red, green and blue bytes each within `tolerance` of the expected ones.
    static ::testing::AssertionResult RgbNear(D3DCOLOR got, D3DCOLOR want, int tolerance = 2) {
        for (int shift : {16, 8, 0}) {
            const int a = int((got >> shift) & 255), b = int((want >> shift) & 255);
            if (std::abs(a - b) > tolerance)
                return ::testing::AssertionFailure()
                       << std::hex << "0x" << got << " is not within " << std::dec << tolerance
                       << " of 0x" << std::hex << want;
        }
        return ::testing::AssertionSuccess();
    }

    // One vertex through the vertex shader of the technique's pass, with the
    // constants that pass binds; no output when the pass cannot be run.
    std::vector<device_testing::VertexShaderOutputs> RunPassShader(
        ID3DXEffect* effect, const char* technique, UINT pass,
        const device_testing::VertexShaderInputs& input) {
        UINT passes = 0;
        if (effect->SetTechnique(technique) != D3D_OK || effect->Begin(&passes, 0) != D3D_OK)
            return {};
        std::vector<device_testing::VertexShaderOutputs> outputs;
        IDirect3DVertexShader9* shader = nullptr;
        if (effect->Pass(pass) == D3D_OK) device->GetVertexShader(&shader);
        if (shader != nullptr) {
            device_testing::VertexConstants constants{};
            device->GetVertexShaderConstantF(0, constants[0].data(), UINT(constants.size()));
            outputs = device_testing::run_vertex_shader(shader, {input}, constants);
            shader->Release();
        }
        effect->End();
        return outputs;
    }

    void DefinePointLight(std::int32_t slot, Vector3 position) {
        engine->SetPointLight(slot, position, 1.0f, 1.0f, 1.0f, 0.0f, 100.0f);
        engine->EnableLight(slot);
    }

    void SetK(std::int32_t k) { *engine->settings.GetRef("K") = k; }

    void SetView(const D3DMATRIX& view) { device->SetTransform(D3DTS_VIEW, &view); }
    static D3DMATRIX Translation(float x, float y, float z) {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        m._41 = x;
        m._42 = y;
        m._43 = z;
        return m;
    }
};

// A colour channel computed in 0..1, as an 8-bit target stores it.
inline std::uint32_t Channel(float value) {
    return std::uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
inline D3DCOLOR Rgb(float r, float g, float b) {
    return 0xFF000000u | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
}
