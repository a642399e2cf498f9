// The mip level a draw samples: MAXMIPLEVEL is the most detailed level POINT and
// LINEAR mipmapping may use; with MIPFILTER NONE only level 0 is sampled.
#include "picture_fixture.h"

namespace d3d9_test {
namespace {

using MipLevels = PictureTest;

TEST_F(MipLevels, MaxMipLevelBoundsMipmappingOnly) {
    const D3DCOLOR level[3] = {0xFF100000, 0xFF200000, 0xFF300000};  // 16x16, 8x8, 4x4
    IDirect3DTexture9* t = texture(16, {level[0], level[1], level[2]});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    struct Case {
        float quad;  // pixels across the 16 texels: 16 is level of detail 0, 8 is 1
        DWORD mip, max_level;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {16, D3DTEXF_NONE, 0, level[0]},  {16, D3DTEXF_NONE, 2, level[0]},
        {16, D3DTEXF_NONE, 7, level[0]},  {8, D3DTEXF_NONE, 2, level[0]},
        {16, D3DTEXF_POINT, 2, level[2]}, {16, D3DTEXF_POINT, 7, level[2]},
        {8, D3DTEXF_POINT, 1, level[2]},  {16, D3DTEXF_LINEAR, 1, level[1]},
        {8, D3DTEXF_POINT, 0, level[1]},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip), D3D_OK);
        ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.max_level), D3D_OK);
        clear(0);
        quad(0, 0, c.quad, c.quad, 0xFFFFFFFF);
        EXPECT_EQ(pixel(2, 2), c.expected)
            << "quad " << c.quad << ", MIPFILTER " << c.mip << ", MAXMIPLEVEL " << c.max_level;
    }
}

}  // namespace
}  // namespace d3d9_test
