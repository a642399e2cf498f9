// The Direct3D object: versions, capabilities, format queries under profiles,
// and device creation with its HAL-to-REF fallback.
#include "device_fixture.h"

namespace d3d9_test {
namespace {

using device_testing::Profile;

// Unlike DeviceTest, this fixture makes no device and keeps no pointer: a test owns what it opens
// and must release it before TearDown counts what is left.
class Direct3DTest : public ::testing::Test {
protected:
    // The profile is in force just while Direct3DCreate9 runs. The object keeps it after the
    // reset, so objects of different profiles can live side by side, as the format test needs, and
    // a later open() starts from the default.
    IDirect3D9* open(const Profile& profile) {
        device_testing::set_profile(profile);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device_testing::reset_profile();
        return d3d;
    }
    void TearDown() override { EXPECT_EQ(device_testing::live_objects_total(), 0u); }
};

TEST_F(Direct3DTest, AcceptsTheTwoSdkVersionsOnly) {
    for (UINT version : {31u, 32u}) {
        IDirect3D9* d3d = Direct3DCreate9(version);
        ASSERT_NE(d3d, nullptr) << version;
        EXPECT_EQ(d3d->GetAdapterCount(), 1u);
        // Zero shows that creation handed out exactly one reference.
        EXPECT_EQ(d3d->Release(), 0u);
    }
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    EXPECT_EQ(Direct3DCreate9(33), nullptr);
}

TEST_F(Direct3DTest, DefaultCapsDescribeTheSoftwareDevice) {
    IDirect3D9* d3d = open(Profile{});
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    // The macros pack the version into the low word under a shader marker: vertex shader 1.1 is
    // 0xFFFE0101 and pixel shader 1.4 is 0xFFFF0104.
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(caps.PixelShader1xMaxValue, 8.0f);
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxTextureHeight, 2048u);
    EXPECT_EQ(caps.MaxStreams, 16u);
    EXPECT_GT(caps.MaxVertexIndex, 0xFFFFu);  // 32-bit indices
    // The caps words are bit masks, so each check looks at one bit and leaves the device free to
    // report others.
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_LERP);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS);
    // A set bit would restrict textures to power-of-two sizes, so here it has to be clear.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);

    D3DCAPS9 ref;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &ref), D3D_OK);
    EXPECT_EQ(ref.TextureOpCaps, caps.TextureOpCaps);
    // With one adapter, 0 is the sole valid index. The structure is not read again after this, so
    // it doesn't matter what a refused call does to it.
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
    d3d->Release();
}

TEST_F(Direct3DTest, ProfilesChangeTheCapsTheyName) {
    Profile p;
    p.vertex_shader_2_0 = true;
    p.no_pixel_shaders = true;
    p.max_texture_size = 256;
    p.one_texture_stage = true;
    // This field is a mask of operations to take away. MODULATE is checked below to show that bits
    // outside the mask stay.
    p.removed_texture_ops = D3DTEXOPCAPS_DOTPRODUCT3;
    p.no_two_sided_stencil = true;
    IDirect3D9* d3d = open(p);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    // Having no pixel shaders is reported as a plain 0, not as D3DPS_VERSION(0, 0), which would be
    // 0xFFFF0000.
    EXPECT_EQ(caps.PixelShaderVersion, 0u);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    // The single one_texture_stage switch lowers both the texture count and the blend stage count
    // from 8 to 1.
    EXPECT_EQ(caps.MaxSimultaneousTextures, 1u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 1u);
    EXPECT_FALSE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE);
    EXPECT_FALSE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    // The increment operation shares a word with the two-sided bit and must survive its removal.
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_INCR);
    d3d->Release();
}

// Each row is asked of two objects: by_default is the answer of the unrestricted one,
// under_profile that of the limited one.
struct FormatCase {
    const char* what;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT by_default, under_profile;
};

TEST_F(Direct3DTest, FormatQueriesFollowTheProfile) {
    Profile p;
    p.no_stencil_format = true;
    p.no_render_target_textures = true;
    // The refusal concerns the format being asked about. X8R8G8B8 is also the adapter format of
    // each query below, and there it stays valid, or the rows that expect D3D_OK would fail.
    p.refused_formats = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    // The limited object refuses for different reasons: R5G6B5 and the X8R8G8B8 surface through
    // the refused list, the A8R8G8B8 target because it is a texture, and D24S8 because of its
    // stencil. D3DOK_NOAUTOGEN is a success code, so the results are compared exactly; SUCCEEDED
    // could not tell it from D3D_OK.
    const FormatCase cases[] = {
        {"texture A8R8G8B8", 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK, D3D_OK},
        {"refused texture", 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK, D3DERR_NOTAVAILABLE},
        {"texture A4R4G4B4", 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK, D3D_OK},
        {"unsupported DXT1", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE,
         D3DERR_NOTAVAILABLE},
        {"render-target texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK,
         D3DERR_NOTAVAILABLE},
        {"refused render target", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK,
         D3DERR_NOTAVAILABLE},
        {"16-bit render target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4,
         D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"D24S8", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK,
         D3DERR_NOTAVAILABLE},
        {"D24X8", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK, D3D_OK},
        {"D16 texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE,
         D3DERR_NOTAVAILABLE},
        {"autogen", D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DOK_NOAUTOGEN,
         D3DOK_NOAUTOGEN},
    };
    IDirect3D9* full = open(Profile{});
    IDirect3D9* limited = open(p);
    for (const FormatCase& c : cases) {
        EXPECT_EQ(
            full->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
            c.by_default)
            << c.what;
        EXPECT_EQ(limited->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type,
                                             c.format),
                  c.under_profile)
            << c.what;
    }
    // Of these four formats just D24S8 has a stencil, so it alone fails under the profile. The
    // refused X8R8G8B8 does not stand in the way as the render target format here.
    for (D3DFORMAT depth : {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
        EXPECT_EQ(full->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                               depth),
                  D3D_OK);
        EXPECT_EQ(limited->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                  D3DFMT_X8R8G8B8, depth),
                  depth == D3DFMT_D24S8 ? D3DERR_NOTAVAILABLE : D3D_OK);
    }
    // A colour format in the depth position is refused even without restrictions.
    EXPECT_EQ(full->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                           D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    full->Release();
    limited->Release();
}

TEST_F(Direct3DTest, DisplayModeAndDeviceTypeFollowTheDisplayFormat) {
    Profile p;
    p.display_format = D3DFMT_R5G6B5;
    IDirect3D9* d3d = open(p);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // The last argument is the windowed flag. Fullscreen may use X8R8G8B8 on a 16-bit desktop, but
    // a window has to share the desktop's format, so the same pair fails with TRUE. The last query
    // pairs a 16-bit display with a 32-bit back buffer, which fails in fullscreen too.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, FALSE),
              D3DERR_NOTAVAILABLE);
    d3d->Release();
}

TEST_F(Direct3DTest, HalFailureFallsBackToTheReferenceDevice) {
    Profile p;
    // The fallback is the caller's work: the HAL call just fails, and the test then asks for the
    // REF device itself.
    p.hal_creation_fails = true;
    IDirect3D9* d3d = open(p);
    D3DPRESENT_PARAMETERS params = windowed_params(32, 32, test_window());
    // The made-up non-null pointer is never followed. It proves that a failed CreateDevice stores
    // null, which an initial null could not show.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(uintptr_t(1));
    const DWORD flags = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    EXPECT_TRUE(
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, test_window(), flags, &params, &device)));
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, test_window(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    EXPECT_EQ(device_testing::device_type(device), D3DDEVTYPE_REF);
    // The flags are those of the second call alone; nothing of the mixed processing request or
    // D3DCREATE_FPU_PRESERVE carries over.
    EXPECT_EQ(device_testing::behavior_flags(device), DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    D3DDEVICE_CREATION_PARAMETERS created;
    ASSERT_EQ(device->GetCreationParameters(&created), D3D_OK);
    EXPECT_EQ(created.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(created.hFocusWindow, test_window());
    // The device goes first, then the Direct3D object, and both counts must reach zero.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Direct3DTest, CreateDeviceChecksItsArguments) {
    IDirect3D9* d3d = open(Profile{});
    // edit is a plain function pointer, so the lambdas in the table can't capture anything.
    struct Case {
        const char* what;
        DWORD flags;
        void (*edit)(D3DPRESENT_PARAMETERS&);
    };
    // Each row spoils one thing in otherwise valid arguments, so the refusal has one cause.
    // Exactly one kind of vertex processing must be named, a pure device needs the hardware kind,
    // and four back buffers are one above Direct3D 9's limit of three. The row without a depth
    // format leaves EnableAutoDepthStencil on, which is what makes the missing format an error.
    const Case cases[] = {
        {"no vertex processing", 0, [](D3DPRESENT_PARAMETERS&) {}},
        {"two kinds of vertex processing",
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS&) {}},
        {"pure software device", D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
         [](D3DPRESENT_PARAMETERS&) {}},
        {"four back buffers", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }},
        {"no depth format", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_UNKNOWN; }},
        {"16-bit back buffer on a 32-bit desktop", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; }},
        {"no window", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }},
        {"multisampling", D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; }},
    };
    for (const Case& c : cases) {
        // The parameters are built anew for each row, or one row's edit would spoil the next.
        D3DPRESENT_PARAMETERS params = windowed_params(32, 32, test_window());
        c.edit(params);
        IDirect3DDevice9* device = nullptr;
        // The focus window follows the edited parameter, so the "no window" row passes null in
        // both places. A valid focus window could otherwise stand in for the missing device
        // window.
        HWND focus = params.hDeviceWindow;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, focus, c.flags, &params, &device),
                  D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    // Zeros are filled in and written back.
    D3DPRESENT_PARAMETERS params = windowed_params(32, 16, test_window());
    // The structure is read and written: the count 0 comes back as 1 and the unknown format as
    // X8R8G8B8. Code that uses the same structure again passes the completed values.
    params.BackBufferCount = 0;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, test_window(),
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    EXPECT_EQ(params.BackBufferCount, 1u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Width and height differ, so a swap of the two would be noticed.
    D3DSURFACE_DESC desc;
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
    // GetBackBuffer added a reference, which is given back before the device goes.
    back->Release();
    device->Release();
    d3d->Release();
}

TEST_F(Direct3DTest, ADeviceKeepsItsDirect3DObjectAlive) {
    IDirect3D9* d3d = open(Profile{});
    D3DPRESENT_PARAMETERS params = windowed_params(16, 16, test_window());
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, test_window(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    // The returned 0 counts callers' references. The device holds the object apart from that
    // count, so the object lives on and GetDirect3D returns the same pointer.
    EXPECT_EQ(d3d->Release(), 0u);
    IDirect3D9* again = nullptr;
    ASSERT_EQ(device->GetDirect3D(&again), D3D_OK);
    EXPECT_EQ(again, d3d);
    EXPECT_EQ(again->GetAdapterCount(), 1u);
    // The reference from GetDirect3D was the one outside reference, so the count falls back to 0
    // while the device still works.
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
}  // namespace d3d9_test
