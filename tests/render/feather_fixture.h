// The feather container as the demo builds it (flags 0x21808D, skinned,
// normals, one texture-coordinate set), made of quads, each its own draw range
// with texture ids 0 and 1, and the demo's texture roles: "tex" (role 1),
// "bump" (role 2) and "env" (role 6, the texture on stage 0). Its textures are
// white, so that it draws white whether or not the pixel shader runs.
#pragma once

#include <fstream>
#include <sstream>
#include <utility>

#include "render/renderer_fixture.h"

inline constexpr std::uint32_t kFeatherFlags = 0x21808D;

// The demo's feather script, kept with the compiler's tests.
inline std::string FeatherScript() {
    std::ifstream in("tests/fxscript/fixtures/feather_script.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Matrix4 Translation(float x) {
    Matrix4 m;
    m.Translate(x, 0, 0);
    return m;
}

class FeatherTest : public RendererTest {
protected:
    void MakeFeatherTextures() {
        MakeSolidTexture(0, 0xFFFFFFFF);
        MakeSolidTexture(1, 0xFF8080FF);  // a flat normal map
        MakeSolidTexture(2, 0xFFFFFFFF);
        engine->BindTexture(2);
    }

    // Quads with their two blend weights.
    VertexBufferContainer& MakeFeather(const std::vector<Quad>& quads,
                                       const std::vector<std::pair<float, float>>& weights) {
        VertexBufferContainer& c = MakeQuads(kFeatherFlags, quads);
        EXPECT_EQ(c.formatCode, 37u);
        c.LockVertices();
        for (std::uint32_t v = 0; v < c.vertexCount; ++v) {
            c.SetBlendWeight(v, 0, weights[v / 4].first);
            c.SetBlendWeight(v, 1, weights[v / 4].second);
            c.SetBlendIndex(v, 1, 4);
        }
        c.UnlockVertices();
        for (std::uint32_t q = 0; q < quads.size(); ++q) AddRange(c, q, 0, 0, 1);
        c.ClearTextureParamNames();
        c.SetTextureParamName("tex", 1);
        c.SetTextureParamName("bump", 2);
        c.SetTextureParamName("env", 6);
        return c;
    }

    void SetIdentityMatrices(VertexBufferContainer& c) {
        c.SetEffectViewProjection("VIEWPROJ");  // the fixture's transforms are identities
        c.SetEffectMatrix("WORLD", Matrix4());
        c.SetEffectMatrix("WORLD2", Matrix4());
        c.SetEffectScalar("fade", 0.5f);
    }

    static IDirect3DBaseTexture9* EffectTexture(VertexBufferContainer& c, const char* name) {
        IDirect3DBaseTexture9* texture = nullptr;
        c.effect->GetTexture(name, &texture);
        if (texture) texture->Release();
        return texture;
    }
};
