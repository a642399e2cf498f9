// Pictures through the device: an A8R8G8B8 render-target texture (so alpha shows in the
// read-back), culling and lighting off, screen quads, textures of one colour per mip
// level, and the target read back.
#pragma once

#include <cstring>
#include <vector>

#include "device_fixture.h"

namespace d3d9_test {

// A pre-transformed vertex with both colours and one coordinate set.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Its helpers are public, for tables of cases that draw through them.
class PictureTest : public DeviceTest {
public:
    using DeviceTest::device;

    void SetUp() override { open(64, 48); }

    void TearDown() override {
        close();
        DeviceTest::TearDown();
    }

    // A device with a width x height back buffer and a render target of that size bound.
    void open(UINT width, UINT height) {
        close();
        create(device_testing::Profile{}, D3DFMT_D24S8, width, height);
        ASSERT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &target_texture, nullptr),
                  D3D_OK);
        ASSERT_EQ(target_texture->GetSurfaceLevel(0, &target), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    void close() {
        if (device) device->EndScene();
        for (IDirect3DTexture9* t : textures) t->Release();
        textures.clear();
        if (target) target->Release();
        if (target_texture) target_texture->Release();
        target = nullptr;
        target_texture = nullptr;
    }

    void clear(D3DCOLOR colour) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                colour, 1.0f, 0),
                  D3D_OK);
    }

    // Two triangles over (x0, y0) .. (x1, y1), coordinates 0 to 1 across.
    void quad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, float z = 0.5f,
              D3DCOLOR specular = 0) {
        const ScreenVertex v[4] = {{x0, y0, z, 1, diffuse, specular, 0, 0},
                                   {x1, y0, z, 1, diffuse, specular, 1, 0},
                                   {x0, y1, z, 1, diffuse, specular, 0, 1},
                                   {x1, y1, z, 1, diffuse, specular, 1, 1}};
        draw(v, 4);
    }

    // The whole target.
    void full_quad(D3DCOLOR diffuse) { quad(0, 0, float(width()), float(height()), diffuse); }

    void draw(const ScreenVertex* v, UINT count, D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP) {
        ASSERT_EQ(device->SetFVF(kScreenFvf), D3D_OK);
        const UINT primitives = type == D3DPT_TRIANGLELIST ? count / 3 : count - 2;
        ASSERT_EQ(device->DrawPrimitiveUP(type, primitives, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // A managed texture of size x size whose level n is all colours[n]; the fixture
    // releases it.
    IDirect3DTexture9* texture(UINT size, const std::vector<D3DCOLOR>& colours) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, UINT(colours.size()), 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        if (!t) return nullptr;
        textures.push_back(t);
        for (UINT level = 0; level < colours.size(); ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
            const UINT n = size >> level ? size >> level : 1;
            for (UINT y = 0; y < n; ++y) {
                auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) +
                                                        size_t(y) * locked.Pitch);
                for (UINT x = 0; x < n; ++x) row[x] = colours[level];
            }
            t->UnlockRect(level);
        }
        return t;
    }

    // A managed texture one texel high holding `texels` from left to right; the fixture
    // releases it.
    IDirect3DTexture9* strip(const std::vector<D3DCOLOR>& texels) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(UINT(texels.size()), 1, 1, 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        if (!t) return nullptr;
        textures.push_back(t);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, texels.data(), texels.size() * sizeof(D3DCOLOR));
        t->UnlockRect(0);
        return t;
    }

    device_testing::Rgba8Image image() { return device_testing::read_rgba8(target); }
    D3DCOLOR pixel(UINT x, UINT y) { return image().argb(x, y); }

    UINT width() const { return params.BackBufferWidth; }
    UINT height() const { return params.BackBufferHeight; }

    IDirect3DTexture9* target_texture = nullptr;
    IDirect3DSurface9* target = nullptr;
    std::vector<IDirect3DTexture9*> textures;
};

// How many pixels of an image hold `argb`.
inline size_t count_of(const device_testing::Rgba8Image& image, D3DCOLOR argb) {
    size_t n = 0;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x) n += image.argb(x, y) == argb;
    return n;
}

}  // namespace d3d9_test
