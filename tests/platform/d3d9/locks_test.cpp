// Locks of texture levels, surfaces and buffers: what is written is what is
// read back, and locks of the wrong kind fail.
#include <cstring>

#include "device_fixture.h"

namespace d3d9_test {
namespace {

using Locks = DeviceTest;

TEST_F(Locks, TextureLevelsHoldWhatIsWritten) {
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain: each side is halved, rounding down but not below
    // 1, until the level is 1x1.
    ASSERT_EQ(device->CreateTexture(5, 3, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);  // 5x3, 2x1, 1x1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Five 16-bit texels take 10 bytes, but a row may be padded beyond that. This is why the loop
    // steps from row to row by Pitch bytes and not by the width.
    EXPECT_GE(locked.Pitch, 10);
    for (int y = 0; y < 3; ++y) {
        auto* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 5; ++x)
            row[x] = uint16_t(y == 1 && x == 3 ? 0xF800 : 0x001F);  // red at (3, 1), else blue
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // A sub-rectangle lock points at its corner.
    const RECT corner{3, 1, 5, 3};
    // Right and bottom are exclusive, so the rectangle covers columns 3 to 4 and rows 1 to 2. Its
    // first texel is the red one at (3, 1).
    ASSERT_EQ(texture->LockRect(0, &locked, &corner, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(locked.pBits), 0xF800);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    IDirect3DSurface9* level = nullptr;
    // The level is handed out with its own reference, released separately from the texture's.
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    device_testing::Rgba8Image image = device_testing::read_rgba8(level);
    ASSERT_EQ(image.width, 5u);
    // Full 5-bit red, 31, widens to 255. R5G6B5 stores no alpha, so the texel reads back as
    // opaque.
    EXPECT_EQ(image.argb(3, 1), 0xFFFF0000u);
    EXPECT_EQ(image.argb(0, 0), 0xFF0000FFu);
    level->Release();
    texture->Release();
}

// The refusals come first, while nothing is locked; the UnlockRect that follows them fails, which
// shows that a refused lock leaves the level unlocked. Locks are tracked per level, so level 1 can
// be locked while level 0 is.
TEST_F(Locks, BadTextureLocksFail) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // level out of range
    // The right edge, 5, is past the width of 4; the rows are in range, so the columns alone cause
    // the refusal.
    const RECT outside{2, 2, 5, 3};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    const RECT inverted{3, 0, 1, 2};
    EXPECT_EQ(texture->LockRect(0, &locked, &inverted, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // double lock
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);  // another level is free
    texture->UnlockRect(1);
    texture->UnlockRect(0);

    // The arguments of the next call are valid, so its failure comes from the injected fault.
    device_testing::fail_next_texture_lock();
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);  // the fault fires once
    texture->UnlockRect(0);
    texture->Release();

    // Render-target and static default-pool textures cannot be locked; dynamic ones can.
    struct Case {
        DWORD usage;
        HRESULT lock;
    };
    // Creation must succeed in all three cases, so that a failure below belongs to the lock and
    // not to the texture. The usage value is printed to tell which case failed.
    for (Case c : {Case{D3DUSAGE_RENDERTARGET, D3DERR_INVALIDCALL}, Case{0, D3DERR_INVALIDCALL},
                   Case{D3DUSAGE_DYNAMIC, D3D_OK}}) {
        ASSERT_EQ(device->CreateTexture(4, 4, 1, c.usage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &texture, nullptr),
                  D3D_OK);
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), c.lock) << c.usage;
        if (c.lock == D3D_OK) texture->UnlockRect(0);
        texture->Release();
    }
}

// Covers two sources of refusal: arguments that are wrong on the fixture's usual device, and
// arguments that a device with a restricted profile does not support.
TEST_F(Locks, TextureCreationChecksItsArguments) {
    IDirect3DTexture9* texture = nullptr;
    struct Case {
        const char* what;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    // Each row has one reason to fail and is otherwise plain. For example, a 4x4 texture has three
    // levels, 4x4, 2x2 and 1x1, so asking for four is too many.
    const Case cases[] = {
        {"zero width", 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"above the limit", 4096, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"too many levels", 4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"managed render target", 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"16-bit render target", 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT},
        {"managed dynamic", 4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"depth texture", 4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT},
        {"unknown format", 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool,
                                        &texture, nullptr),
                  D3DERR_INVALIDCALL)
            << c.what;
        // The pointer starts as null and must still be null after each refusal, so there is
        // nothing to release in the loop.
        EXPECT_EQ(texture, nullptr) << c.what;
    }

    // The profile has to be filled in before create applies it. The refusals that follow are
    // specific to one format and one usage: a plain A8R8G8B8 texture can still be created on the
    // same device.
    device_testing::Profile p;
    p.refused_formats = {D3DFMT_X8R8G8B8};
    p.no_render_target_textures = true;
    create(p);
    EXPECT_EQ(
        device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    texture->Release();
}

// Fills the buffer with one value, overwrites a range with another and checks the bytes on both
// sides of each edge, then tries ranges that do not fit.
TEST_F(Locks, BuffersLockRangesAndRefuseBadOnes) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);  // the whole buffer
    std::memset(data, 0x11, 64);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Covers bytes 16 to 23. Bytes 15 and 24, checked below, must therefore keep the 0x11 of the
    // first fill.
    ASSERT_EQ(vb->Lock(16, 8, &data, 0), D3D_OK);
    std::memset(data, 0x22, 8);
    EXPECT_EQ(vb->Lock(0, 4, &data, 0), D3DERR_INVALIDCALL);  // double lock
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(bytes[15], 0x11);
    EXPECT_EQ(bytes[16], 0x22);
    EXPECT_EQ(bytes[23], 0x22);
    EXPECT_EQ(bytes[24], 0x11);
    vb->Unlock();
    // From offset 60 to the end of the 64-byte buffer is four bytes.
    ASSERT_EQ(vb->Lock(60, 0, &data, 0), D3D_OK);  // size 0: to the end
    vb->Unlock();
    // 60 + 8 is 68, past the end at 64.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    // An offset equal to the size is refused even with size 0, since no bytes remain to lock.
    EXPECT_EQ(vb->Lock(64, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0xFFFFFFFF, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // An index buffer must have a length above zero and one of the two index formats.
    EXPECT_EQ(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    // A D3DFVF_XYZ vertex takes 12 bytes, so an 8-byte buffer cannot hold even one. The 64-byte
    // buffer above was made with FVF 0, which sets no vertex size.
    EXPECT_EQ(device->CreateVertexBuffer(8, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_INVALIDCALL);
    // Eight bytes hold two 32-bit indices.
    ASSERT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr),
              D3D_OK);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(ib->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Size, 8u);
    ib->Release();
}

// Compares three surfaces: the fixture's back buffer, which locks, its depth buffer, which does
// not, and the back buffer of a second device created without presentation flags.
TEST_F(Locks, OnlyALockableBackBufferLocks) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back_buffer()->LockRect(&locked, nullptr, 0), D3D_OK);
    // Index 2 in the first row is pixel (2, 0), the one read back below.
    static_cast<uint32_t*>(locked.pBits)[2] = 0xFF123456;
    ASSERT_EQ(back_buffer()->UnlockRect(), D3D_OK);
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(2, 0), 0xFF123456u);

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();

    // Clearing the flags drops D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, without which Direct3D 9
    // refuses to lock a back buffer. The flag is fixed when a device is created, so the check
    // needs a device of its own.
    params.Flags = 0;
    IDirect3DDevice9* plain = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, test_window(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &plain),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(plain->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The test made this device itself, so it releases both the surface and the device here.
    back->Release();
    plain->Release();
}

}  // namespace
}  // namespace d3d9_test
