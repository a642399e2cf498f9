// What the small scene tests share: a perspective view from a point toward another, 16 x 16
// textures painted by a function of the texel, and the frame written as a PNG
// for a person to look at.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "asset_generator/png_writer.h"
#include "engine/engine_context.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "platform/testing/device_testing.h"

// The view from `eye` toward `at`, with y up.
inline D3DMATRIX LookFrom(Vector3 eye, Vector3 at) {
    Vector3 z;
    z.Set(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    z.Normalize();
    Vector3 x;
    x.Set(z.z, 0.0f, -z.x);  // up (0, 1, 0) crossed with z
    x.Normalize();
    Vector3 y;
    y.Set(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    auto dot = [&eye](Vector3 a) { return a.x * eye.x + a.y * eye.y + a.z * eye.z; };
    D3DMATRIX view{};
    view._11 = x.x, view._12 = y.x, view._13 = z.x;
    view._21 = x.y, view._22 = y.y, view._23 = z.y;
    view._31 = x.z, view._32 = y.z, view._33 = z.z;
    view._41 = -dot(x), view._42 = -dot(y), view._43 = -dot(z);
    view._44 = 1.0f;
    return view;
}

// A perspective view from `eye` toward `at` with the depth test on and no
// culling.
inline void ViewInPerspective(IDirect3DDevice9* device, Vector3 eye, Vector3 at, float fov,
                              float aspect) {
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const D3DMATRIX view = LookFrom(eye, at);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, 0.5f, 20.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// 16 x 16 RGBA bytes from paint(x, y), an A8R8G8B8 colour.
template <typename Paint>
std::vector<std::uint8_t> PaintPixels(Paint paint) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const D3DCOLOR c = paint(x, y);
            std::uint8_t* p = &pixels[std::size_t(y * 16 + x) * 4];
            p[0] = std::uint8_t(c >> 16), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c);
            p[3] = std::uint8_t(c >> 24);
        }
    return pixels;
}

// A painted texture in the slot of the engine's first manager.
template <typename Paint>
void PaintTexture(EngineContext& engine, std::int32_t slot, Paint paint) {
    const std::vector<std::uint8_t> pixels = PaintPixels(paint);
    engine.MakeTexture(slot, 16, 16, pixels.data(), 16, 16, TEXFLAG_ALPHA);
}

inline void WritePicture(const device_testing::Rgba8Image& frame, const std::string& path) {
    assets::Image image(frame.width, frame.height, 3);
    for (UINT y = 0; y < frame.height; ++y)
        for (UINT x = 0; x < frame.width; ++x) {
            const D3DCOLOR c = frame.argb(x, y);
            std::uint8_t* out = image.At(x, y);
            out[0] = std::uint8_t(c >> 16), out[1] = std::uint8_t(c >> 8);
            out[2] = std::uint8_t(c);
        }
    const assets::ByteBuffer file = assets::EncodePng(image);
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
}
