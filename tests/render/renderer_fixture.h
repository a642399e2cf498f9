// The object renderer on a real engine and software device: a 64 x 48 back
// buffer with a stencil buffer, identity transforms (positions are clip
// coordinates), counter-clockwise culling (the quads wind clockwise), no
// lighting or depth test, and a scene begun.
// Containers are attached to the engine; the engine's textures, built-in
// effects, morph declarations and every container are let go before the
// device, which must then hold nothing more.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_device_fixture.h"
#include "image/image_hooks.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/container_list.h"
#include "render/render_hooks.h"
#include "render/vertex_buffer_container.h"

class RendererTest : public EngineDeviceTest {
protected:
    // The engine reaches its textures and containers as in the program.
    void SetUp() override {
        RegisterImageHooks();
        RegisterRenderHooks();
    }

    void StartRenderer(const device_testing::Profile& profile = {}, int width = 64,
                       int height = 48) {
        ASSERT_EQ(Start(profile, true, SS_COUNT_1 + 1, width, height), 1);
        ASSERT_TRUE(engine->BeginFrame());
        device = engine->device;
        ApplyTestStates();
    }

    // Device states are not kept across a reset: after one, set them again.
    void ApplyTestStates() {
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            device->SetTransform(t, &identity);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                      1.0f, 0);
    }

    void TearDown() override {
        for (auto& container : containers) container->Destroy();
        containers.clear();
        for (VertexBufferContainer& c : engine->dynamicContainers) c.Destroy();
        EXPECT_EQ(g_containerList.count, 0);
        engine->ReleaseTextures();
        // Each set slot once: the bump effect pointers are aliases of slots.
        for (ID3DXEffect*& effect : engine->builtinEffects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        engine->activeBumpEffect = engine->parallaxEffect = nullptr;
        for (IDirect3DVertexDeclaration9*& declaration : engine->morphDeclarations) {
            if (declaration) declaration->Release();
            declaration = nullptr;
        }
        for (IDirect3DBaseTexture9* texture : extraTextures) texture->Release();
        EngineDeviceTest::TearDown();
    }

    VertexBufferContainer& NewContainer(std::uint32_t flags) {
        containers.push_back(std::make_unique<VertexBufferContainer>());
        VertexBufferContainer& container = *containers.back();
        container.flags = flags;
        container.AttachEngine(engine.get());
        return container;
    }

    // A container of quads: quad q covers x0..x1 (clip space, full height
    // unless given) in the colour, with texture coordinates 0..1.
    struct Quad {
        float x0, x1;
        std::uint32_t argb = 0xFFFFFFFF;
        float y0 = -1.0f, y1 = 1.0f;
    };
    VertexBufferContainer& MakeQuads(std::uint32_t flags, const std::vector<Quad>& quads) {
        VertexBufferContainer& c = NewContainer(flags);
        c.Create(std::uint32_t(quads.size() * 4), std::uint32_t(quads.size() * 6));
        c.LockVertices();
        c.LockIndices();
        for (std::uint32_t q = 0; q < quads.size(); ++q) {
            const Quad& quad = quads[q];
            const float corners[4][2] = {
                {quad.x0, quad.y0}, {quad.x1, quad.y0}, {quad.x1, quad.y1}, {quad.x0, quad.y1}};
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint32_t v = q * 4 + k;
                c.SetPosition(v, {corners[k][0], corners[k][1], 0.5f});
                c.SetNormal(v, {0, 0, -1});
                c.SetColorRgba(v, ((quad.argb >> 16) & 255) / 255.0f,
                               ((quad.argb >> 8) & 255) / 255.0f, (quad.argb & 255) / 255.0f,
                               (quad.argb >> 24) / 255.0f);
                c.SetTexCoord0(v, k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
            }
            // Clockwise on screen: the winding that counter-clockwise culling keeps.
            c.SetTriangle(q * 2, q * 4, q * 4 + 2, q * 4 + 1);
            c.SetTriangle(q * 2 + 1, q * 4, q * 4 + 3, q * 4 + 2);
        }
        c.UnlockVertices();
        c.UnlockIndices();
        return c;
    }

    // Draw ranges of one quad each, in list order.
    static void AddRange(VertexBufferContainer& c, std::uint32_t quad, std::int16_t layer,
                         std::int16_t firstTexture, std::int16_t secondTexture = 0) {
        DrawRange range;
        range.firstIndex = quad * 6;
        range.endIndex = quad * 6 + 6;
        range.lowVertex = quad * 4;
        range.endVertex = std::int32_t(quad * 4 + 4);
        range.layer = layer;
        range.firstTextureId = firstTexture;
        range.secondTextureId = secondTexture;
        c.drawRanges.PushBack(range);
        c.faceGrouped = 1;
    }

    // A 4 x 4 texture of one colour in the slot of the engine's first manager.
    void MakeSolidTexture(std::int32_t slot, std::uint32_t argb) {
        std::uint8_t pixels[4 * 4 * 4];
        for (int i = 0; i < 16; ++i) {
            pixels[i * 4 + 0] = std::uint8_t(argb >> 16);
            pixels[i * 4 + 1] = std::uint8_t(argb >> 8);
            pixels[i * 4 + 2] = std::uint8_t(argb);
            pixels[i * 4 + 3] = std::uint8_t(argb >> 24);
        }
        engine->MakeTexture(slot, 4, 4, pixels, 4, 4, TEXFLAG_ALPHA);
    }
    IDirect3DBaseTexture9* SlotTexture(std::int32_t slot) const {
        return engine->textureManager->GetSlotTexture(slot)->GetDeviceTexture();
    }

    // An effect made from the text; the container owns it from then on.
    ID3DXEffect* GiveEffect(VertexBufferContainer& c, const std::string& text) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT made = D3DXCreateEffect(device, text.data(), UINT(text.size()), nullptr,
                                              nullptr, 0, nullptr, &effect, &errors);
        EXPECT_EQ(made, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer())
                                           : "");
        if (errors) errors->Release();
        c.effect = effect;
        c.flags |= CF_OWN_EFFECT;
        return effect;
    }

    void Render(VertexBufferContainer& c) {
        engine->currentContainer = &c;
        engine->RenderContainer();
    }
    device_testing::Rgba8Image Frame() { return device_testing::read_rgba8(engine->backBuffer); }
    // The pixel at the centre of a clip-space x, half way down.
    static UINT PixelX(float clipX) { return UINT((clipX + 1.0f) * 0.5f * 64.0f); }

    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
        DWORD value = 0;
        device->GetTextureStageState(stage, type, &value);
        return value;
    }
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) {
        DWORD value = 0;
        device->GetSamplerState(sampler, type, &value);
        return value;
    }
    // The texture bound on a stage, without keeping a reference.
    IDirect3DBaseTexture9* StageTexture(DWORD stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        if (texture) texture->Release();
        return texture;
    }
    static ULONG References(IUnknown* object) {
        object->AddRef();
        return object->Release();
    }

    // The closing reset has run: stage 1 off, coordinate sets 0 and 1.
    bool StagesReset() {
        return StageState(1, D3DTSS_COLOROP) == D3DTOP_DISABLE &&
               StageState(0, D3DTSS_TEXCOORDINDEX) == 0 && StageState(1, D3DTSS_TEXCOORDINDEX) == 1;
    }
    // Undoes the closing reset, so the next call shows whether it ran.
    void DisturbStages() {
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    }

    IDirect3DDevice9* device = nullptr;
    std::vector<std::unique_ptr<VertexBufferContainer>> containers;
    std::vector<IDirect3DBaseTexture9*> extraTextures;  // released at the end
};
