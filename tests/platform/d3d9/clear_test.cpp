// Clear: exactly the viewport's pixels (and the rectangles and scissor given)
// of the buffers its flags name, in submission order, and refusals that change
// nothing.
#include <algorithm>

#include "device_fixture.h"

namespace d3d9_test {
namespace {

using ClearTest = DeviceTest;

// Counts the pixels of `image` equal to `argb` inside and outside a rectangle.
struct Split {
    // Both tallies start at zero, so a colour found nowhere gives two zeros, and their sum is the
    // number of matching pixels in the whole image.
    size_t inside = 0, outside = 0;
};
// The rectangle is half-open: right and bottom lie just outside it, so {10, 5, 30, 20} covers 20
// by 15 pixels. Parts of it beyond the image add nothing, because the loops run over the image's
// own pixels.
Split count(const device_testing::Rgba8Image& image, D3DCOLOR argb, RECT r) {
    Split s;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x) {
            // The casts keep the comparison signed; against an unsigned x, a negative edge would
            // turn into a huge number.
            const bool in =
                LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
            // A match needs all four channels to agree, alpha included. The conditional yields the
            // counter itself, so the increment lands in the Split.
            if (image.argb(x, y) == argb) ++(in ? s.inside : s.outside);
        }
    return s;
}

TEST_F(ClearTest, ChangesExactlyTheViewportOfTheNamedBuffers) {
    // A viewport holds x, y, width and height, while the RECT below holds edges: 10 + 20 = 30 and
    // 5 + 15 = 20.
    const D3DVIEWPORT9 viewport{10, 5, 20, 15, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // The stencil value 7 goes in without D3DCLEAR_STENCIL, so a clear that ignored its flags
    // would leave sevens in the stencil read below.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF20C040, 0.25f, 7),
              D3D_OK);
    const Split colour =
        count(device_testing::read_rgba8(back_buffer()), 0xFF20C040, RECT{10, 5, 30, 20});
    EXPECT_EQ(colour.inside, 20u * 15u);
    EXPECT_EQ(colour.outside, 0u);

    // The getter adds a reference, which the Release at the end of the test gives back; TearDown
    // expects no object to outlive the device.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    const std::vector<float> z = device_testing::read_depth(depth);
    const std::vector<uint8_t> stencil = device_testing::read_stencil(depth);
    ASSERT_EQ(z.size(), 64u * 48u);
    // Values come row by row, 64 to a row, so pixel (x, y) is at y * 64 + x. Index 330 is the
    // viewport's first pixel, 329 its left neighbour and 1290 the first row below the viewport.
    EXPECT_NEAR(z[5 * 64 + 10], 0.25f, 1e-6f);
    EXPECT_EQ(z[5 * 64 + 9], 0.0f);
    EXPECT_EQ(z[20 * 64 + 10], 0.0f);
    // Nothing cleared the depth before, so the 3072 - 300 = 2772 values outside the viewport still
    // hold their initial 0.0.
    EXPECT_EQ(std::count(z.begin(), z.end(), 0.0f), ptrdiff_t(64 * 48 - 20 * 15));
    EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0),
              ptrdiff_t(64 * 48));  // stencil not named

    // An 8-bit stencil keeps the low bits of the value: 0x1FF & 0xFF = 0xFF. The viewport still
    // applies, and the depth argument 1.0 must have no effect, so the depth stays at 0.25.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0x1FF), D3D_OK);
    const std::vector<uint8_t> after = device_testing::read_stencil(depth);
    EXPECT_EQ(after[5 * 64 + 10], 0xFF);  // masked to the stencil bits
    EXPECT_EQ(std::count(after.begin(), after.end(), 0xFF), ptrdiff_t(20 * 15));
    EXPECT_NEAR(device_testing::read_depth(depth)[5 * 64 + 10], 0.25f, 1e-6f);
    depth->Release();
}

TEST_F(ClearTest, RectanglesAndScissorCutTheArea) {
    // The first rectangle covers 4 * 4 = 16 pixels. The third is cut at the 64 by 48 edge to 4 * 8
    // = 32. The inverted one adds none and doesn't fail the call, so the total is 48.
    const D3DRECT rects[] = {
        {0, 0, 4, 4}, {8, 8, 2, 2} /* inverted: skipped */, {60, 40, 100, 100}};
    ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    device_testing::Rgba8Image image = device_testing::read_rgba8(back_buffer());
    EXPECT_EQ(count(image, 0xFFFFFFFF, RECT{0, 0, 4, 4}).inside, 16u);
    EXPECT_EQ(count(image, 0xFFFFFFFF, RECT{60, 40, 64, 48}).inside, 32u);
    EXPECT_EQ(count(image, 0xFFFFFFFF, RECT{0, 0, 64, 48}).inside, 48u);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // The edges give 4 * 2 = 8 pixels. Setting the rectangle alone cuts nothing; the scissor test
    // has to be enabled as well.
    const RECT scissor{2, 3, 6, 5};
    ASSERT_EQ(device->SetScissorRect(&scissor), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const Split s = count(device_testing::read_rgba8(back_buffer()), 0xFF0000FF, scissor);
    EXPECT_EQ(s.inside, 8u);
    EXPECT_EQ(s.outside, 0u);
}

TEST_F(ClearTest, ClearsLandInSubmissionOrder) {
    // D3DRECT holds two corners, not a size, so (16, 16) is the first pixel past it and must stay
    // red.
    const D3DRECT middle{8, 8, 16, 16};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // If the two colour clears swapped places, the full red one would cover the green.
    ASSERT_EQ(device->Clear(1, &middle, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // This clear names the depth alone, so its colour 0 must not reach the target.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    device_testing::Rgba8Image image = device_testing::read_rgba8(back_buffer());
    EXPECT_EQ(image.argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.argb(8, 8), 0xFF00FF00u);
    EXPECT_EQ(image.argb(16, 16), 0xFFFF0000u);
}

TEST_F(ClearTest, RefusedClearsChangeNothing) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0xFFFFFFFF, 1.0f, 0), D3DERR_INVALIDCALL);
    // The flags for target, depth and stencil are 1, 2 and 4. One unknown bit refuses the whole
    // call, although the target flag beside it is valid.
    EXPECT_EQ(device->Clear(0, nullptr, 0x10 | D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0),
              D3DERR_INVALIDCALL);

    // create() destroys the old device, so the known colour has to be put down again. D24X8 has
    // depth but no stencil.
    create(device_testing::Profile{}, D3DFMT_D24X8);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 0.5f, 0), D3D_OK);
    // The missing stencil refuses the call as a whole: the target it also names must keep
    // 0xFF112233.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFFFFFFFF, 1.0f, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(0, 0), 0xFF112233u);

    // With D3DFMT_UNKNOWN, windowed_params turns the automatic depth buffer off, so the device
    // starts without one.
    create(device_testing::Profile{}, D3DFMT_UNKNOWN);
    // Starting at 1 shows that the call wrote the value, since D3DZB_FALSE is 0.
    DWORD z = 1;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, DWORD(D3DZB_FALSE));
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0),
              D3DERR_INVALIDCALL);
    // No clear has succeeded on this device, so the pixel is the opaque black of a new back
    // buffer.
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(0, 0), 0xFF000000u);
}

TEST_F(ClearTest, ARenderTargetTextureLevelIsClearedThroughSetRenderTarget) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                &depth, nullptr),
              D3D_OK);
    // This viewport is set before the target on purpose. If it survived SetRenderTarget, the clear
    // would fill 8 * 8 = 64 pixels instead of 256.
    const D3DVIEWPORT9 quarter{0, 0, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&quarter), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u);  // setting a target resets the viewport to it
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                            0x80402010, 1.0f, 3),
              D3D_OK);
    EXPECT_EQ(count(device_testing::read_rgba8(level), 0x80402010, RECT{0, 0, 16, 16}).inside,
              256u);
    // Index 255 is 15 * 16 + 15, the last pixel, which a clear cut to the old quarter would miss.
    EXPECT_EQ(device_testing::read_stencil(depth)[255], 3);
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(0, 0), 0xFF000000u);

    // Target 0 can't be empty, slot 1 is not accepted on this device, and colour and depth
    // surfaces can't take each other's place.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, level), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetDepthStencilSurface(level), D3DERR_INVALIDCALL);
    // 8 + 9 = 17 reaches one pixel past the 16-pixel target and is still accepted.
    const D3DVIEWPORT9 past_the_target{8, 0, 9, 16, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&past_the_target), D3D_OK);  // clears and draws are cut to it

    // Bound target and depth keep the texture and surface alive until unbound.
    level->Release();
    texture->Release();
    depth->Release();
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_DEFAULT), 4u);
    ASSERT_EQ(device->SetRenderTarget(0, back_buffer()), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    // The drop from 4 to 2 is the texture and the depth surface going away once their last holder,
    // the device, lets go.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_DEFAULT), 2u);
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

// Clears and draws reach the pipeline in the order they were called.
TEST_F(ClearTest, ClearsAndDrawsKeepTheirOrder) {
    // The field order must match the FVF code below: four floats and a colour make 20 bytes,
    // passed as the stride.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // Positions with rhw are already in pixels. The fan draws 0, 1, 2 and 0, 2, 3, and its depth
    // 0.5 passes against the cleared 1.0.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFF00FF00},
                            {32, 0, 0.5f, 1, 0xFF00FF00},
                            {32, 32, 0.5f, 1, 0xFF00FF00},
                            {0, 32, 0.5f, 1, 0xFF00FF00}};
    const D3DRECT inner{4, 4, 8, 8};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->Clear(1, &inner, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const device_testing::Rgba8Image image = device_testing::read_rgba8(back_buffer());
    EXPECT_EQ(image.argb(40, 40), 0xFFFF0000u);  // outside the quad: the first clear
    EXPECT_EQ(image.argb(20, 20), 0xFF00FF00u);  // the draw over the first clear
    EXPECT_EQ(image.argb(5, 5), 0xFF0000FFu);    // the second clear over the draw
}

}  // namespace
}  // namespace d3d9_test
