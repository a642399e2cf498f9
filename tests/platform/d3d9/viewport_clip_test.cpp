// Viewports past the render target, which clears and draws are cut to, and the
// clipping of pre-transformed triangles to depths 0 to 1.
#include <algorithm>

#include "picture_fixture.h"

namespace d3d9_test {
namespace {

using ViewportClip = PictureTest;

// Sets viewports that reach beyond the target, then clears and draws through them and counts
// pixels by colour. The device must hand back the rectangle exactly as given and cut it only when
// pixels are written, so coordinates still scale by the full viewport. The last test turns to
// depth, sampling quads whose depth leaves the range 0 to 1. Two distinct colours separate what a
// draw reached from what only a clear touched.
constexpr D3DCOLOR kDrawn = 0xFF20C040, kCleared = 0xFF000080;

TEST_F(ViewportClip, SetViewportKeepsRectanglesPastTheTarget) {
    // Includes a rectangle wholly outside the target and ones whose position plus size passes
    // 2^32; none may be refused or adjusted.
    const D3DVIEWPORT9 cases[] = {
        {0, 0, 64, 48, 0.0f, 1.0f},        {8, 0, 64, 48, 0.0f, 1.0f},
        {0, 0, 10000, 10000, 0.0f, 1.0f},  {100, 100, 20, 20, 0.0f, 1.0f},
        {1, 2, 0xFFFFFFFF, 3, 0.0f, 1.0f}, {0xFFFFFFFF, 0xFFFFFFFF, 10, 10, 0.25f, 0.5f},
    };
    for (const D3DVIEWPORT9& v : cases) {
        EXPECT_EQ(device->SetViewport(&v), D3D_OK) << v.X << " " << v.Width;
        D3DVIEWPORT9 got{};
        ASSERT_EQ(device->GetViewport(&got), D3D_OK);
        // Exact float comparison is right here, as the depths are only stored and returned.
        EXPECT_TRUE(got.X == v.X && got.Y == v.Y && got.Width == v.Width &&
                    got.Height == v.Height && got.MinZ == v.MinZ && got.MaxZ == v.MaxZ)
            << v.X << " " << v.Width;
    }
    EXPECT_EQ(device->SetViewport(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetViewport(nullptr), D3DERR_INVALIDCALL);
}

// A 10000 x 10000 viewport on a 640 x 480 target: clears and draws reach every pixel of
// the target and nothing past it (the sanitizer build checks the second half).
TEST_F(ViewportClip, AHugeViewportIsCutToTheTarget) {
    open(640, 480);
    const D3DVIEWPORT9 huge{0, 0, 10000, 10000, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&huge), D3D_OK);
    clear(kCleared);
    EXPECT_EQ(count_of(image(), kCleared), 640u * 480u);
    IDirect3DSurface9* depth = nullptr;
    // The returned surface carries a reference, given back below once both planes have been read.
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // A count of 0 with no rectangles clears the whole viewport, so depth and stencil take the
    // same cut to the target as colour.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 9), D3D_OK);
    const std::vector<float> z = device_testing::read_depth(depth);
    const std::vector<uint8_t> stencil = device_testing::read_stencil(depth);
    depth->Release();
    // A small tolerance is used because 0.25 has no exact value in a normalised integer depth
    // format.
    EXPECT_EQ(std::count_if(z.begin(), z.end(), [](float d) { return d > 0.2499f && d < 0.2501f; }),
              640 * 480);
    EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 9), 640 * 480);

    // A pre-transformed quad over the whole viewport covers the target.
    clear(kCleared);
    quad(0, 0, 10000, 10000, kDrawn);
    EXPECT_EQ(count_of(image(), kDrawn), 640u * 480u);

    // Clip space -1 .. -0.9 across and 1 .. 0.9 down is viewport pixels 0 .. 500.
    clear(kCleared);
    const float corner[4][3] = {
        {-1.0f, 1.0f, 0.5f}, {-0.9f, 1.0f, 0.5f}, {-1.0f, 0.9f, 0.5f}, {-0.9f, 0.9f, 0.5f}};
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
    // The vertices hold positions only, so colour and alpha both come from the texture factor;
    // alpha must be set too for pixels to equal kDrawn exactly.
    ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, kDrawn), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corner, sizeof corner[0]), D3D_OK);
    const device_testing::Rgba8Image picture = image();
    // Both sides of the quad are 0.1 / 2 x 10000 = 500 pixels, and the target's height cuts the
    // rows to 480.
    EXPECT_EQ(count_of(picture, kDrawn), 500u * 480u);
    // The edge falls between columns 499 and 500. Scaling by the cut width instead would put it at
    // 0.1 / 2 x 640 = 32.
    EXPECT_EQ(picture.argb(499, 479), kDrawn);
    EXPECT_EQ(picture.argb(500, 0), kCleared);
}

TEST_F(ViewportClip, ClearsOfViewportsPastTheTargetStopAtItsEdges) {
    struct Case {
        D3DVIEWPORT9 viewport;
        RECT cleared;  // within the 64 x 48 target
    };
    // In the third row 10 + 0xFFFFFFFA wraps to 4 in 32 bits, a right edge left of the start, yet
    // the clear must run to 64. In the last row X would turn negative if read as signed.
    const Case cases[] = {
        {{40, 30, 1000, 1000, 0.0f, 1.0f}, {40, 30, 64, 48}},
        {{100, 0, 20, 20, 0.0f, 1.0f}, {0, 0, 0, 0}},
        {{10, 5, 0xFFFFFFFA, 0xFFFFFFFC, 0.0f, 1.0f}, {10, 5, 64, 48}},  // sums past 2^32
        {{0x80000000, 0, 16, 16, 0.0f, 1.0f}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const D3DVIEWPORT9 whole{0, 0, 64, 48, 0.0f, 1.0f};
        // Back to the full viewport first, since the previous case's would confine clear(0) and
        // leave old pixels behind.
        ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
        clear(0);
        ASSERT_EQ(device->SetViewport(&c.viewport), D3D_OK);
        clear(kCleared);
        quad(0, 0, 64, 48, kDrawn);  // over what the clear reached, cut to the viewport too
        const device_testing::Rgba8Image picture = image();
        const RECT& r = c.cleared;
        const size_t inside = size_t(r.right - r.left) * size_t(r.bottom - r.top);
        EXPECT_EQ(count_of(picture, kDrawn), inside) << c.viewport.X;
        // Together the two counts make up the whole target, so no pixel can be left in kCleared:
        // the draw covered just what the clear did.
        EXPECT_EQ(count_of(picture, 0), 64u * 48u - inside) << c.viewport.X;
        // An empty area has no corner pixel to look at.
        if (inside) {
            EXPECT_EQ(picture.argb(UINT(r.left), UINT(r.top)), kDrawn) << c.viewport.X;
        }
    }
}

TEST_F(ViewportClip, PreTransformedTrianglesAreClippedToDepthsZeroToOne) {
    // With the depth test off, a missing pixel can only be the work of clipping.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    struct Case {
        float z_left, z_right;  // depth at x = 0 and x = 64, linear across
        bool drawn[4];          // at x = 8, 24, 40, 56
    };
    // Depths of exactly 0 and 1 are kept. From -0.5 to 1.5 the four samples have depths -0.25,
    // 0.25, 0.75 and 1.25, so only the middle two are drawn.
    const Case cases[] = {
        {0.5f, 0.5f, {true, true, true, true}},       {0.0f, 0.0f, {true, true, true, true}},
        {1.0f, 1.0f, {true, true, true, true}},       {1.5f, 1.5f, {false, false, false, false}},
        {-0.5f, -0.5f, {false, false, false, false}}, {-0.5f, 1.5f, {false, true, true, false}},
        {1.5f, 0.5f, {false, false, true, true}},
    };
    for (const Case& c : cases) {
        clear(kCleared);
        const ScreenVertex v[4] = {{0, 0, c.z_left, 1, kDrawn, 0, 0, 0},
                                   {64, 0, c.z_right, 1, kDrawn, 0, 1, 0},
                                   {0, 48, c.z_left, 1, kDrawn, 0, 0, 1},
                                   {64, 48, c.z_right, 1, kDrawn, 0, 1, 1}};
        draw(v, 4);
        const device_testing::Rgba8Image picture = image();
        for (int k = 0; k < 4; ++k) {
            // The samples sit 8 pixels or more from the clip edges, which fall at x = 16 and 48,
            // or 32 in the last case, so rounding at an edge cannot change the result.
            EXPECT_EQ(picture.argb(UINT(8 + 16 * k), 24), c.drawn[k] ? kDrawn : kCleared)
                << "z " << c.z_left << " to " << c.z_right << ", x " << 8 + 16 * k;
        }
    }
}

}  // namespace
}  // namespace d3d9_test
