// What the scene tests share: a view matrix looking from one point at
// another, and writing a frame as a PNG for a person to look at.
#pragma once

#include <cstdio>
#include <string>

#include "asset_generator/png_writer.h"
#include "engine/math_vector.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/testing/device_testing.h"

// A left-handed view from eye toward at, world y up.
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
