// Reference counting: creation gives one reference, every Get adds one, Release
// frees at zero, and objects bound to the device outlive the caller's release.
#include "device_fixture.h"

namespace d3d9_test {
namespace {

using References = DeviceTest;

// Follows one texture's public count through each call that could change it, then drops it to zero
// while stage 0 still holds the texture. Such a binding keeps the object alive without showing in
// the count, so the texture is freed only by the final SetTexture with null.
TEST_F(References, GetsAddAReferenceAndLevelsShareTheTexturesCount) {
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full mip chain: 8, 4, 2 and 1 texels, the 4 that GetLevelCount
    // returns further down.
    ASSERT_EQ(
        device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    // The four levels are not counted as objects of their own.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 1u);

    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 3u);  // creation, GetSurfaceLevel, this AddRef
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(level->Release(), 1u);  // the level's count is the texture's

    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 2u);  // binding adds nothing public
    texture->Release();
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // GetTexture raised the count from 1 to 2, so this release goes back to the creation
    // reference.
    EXPECT_EQ(bound->Release(), 1u);

    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    // The device is back at its creation reference, which also shows that the live texture adds
    // nothing to the device's public count.
    EXPECT_EQ(owner->Release(), 1u);

    EXPECT_EQ(texture->Release(), 0u);
    // Still bound: alive and usable through the device.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 1u);
    // A Get works on an object whose public count is 0: it rises to 1, and the release below
    // returns it to 0 without freeing it, because the stage still holds it.
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound->GetLevelCount(), 4u);
    bound->Release();
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
}

TEST_F(References, BoundBuffersDeclarationsAndTargetsStayUsable) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // The sizes fit the draw below: 96 bytes at a stride of 12 are 8 vertices, and 12 bytes of
    // 16-bit indices are 6, enough for 2 triangles.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb,
                                         nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 12), D3D_OK);
    ASSERT_EQ(device->SetIndices(ib), D3D_OK);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);

    // The device draws from them after the caller let go.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The count read below starts from this mark, so it covers this one draw.
    device_testing::mark(device);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
    EXPECT_EQ(device_testing::primitives_since_mark(device), 2u);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    IDirect3DVertexBuffer9* got = nullptr;
    // Both start with values other than the expected 0 and 12, so the checks fail if
    // GetStreamSource leaves them unwritten.
    UINT offset = 1, stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &got, &offset, &stride), D3D_OK);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 12u);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(got->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ));
    EXPECT_EQ(got->Release(), 0u);
    // Unbinding frees them; the fixture's leak check covers the rest.
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    // The declaration is still bound too, but it belongs to no pool and so is not in this count.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 1u);  // the index buffer
}

// The back buffer and the depth surface start with a public count of 0, since the device owns
// them. A Get takes it to 1 and the matching Release to 0, after which the pointer still names a
// live surface.
TEST_F(References, TheImplicitSurfacesBelongToTheDevice) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->Release(), 0u);
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &again), D3D_OK);
    // Until another target is set, render target 0 is the back buffer itself.
    EXPECT_EQ(again, back);
    EXPECT_EQ(again->Release(), 0u);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(depth->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DEPTHSTENCIL));
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(back->Release(), 0u);  // over-release is refused, not a crash

    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    // A pointer that is not null beforehand shows that the failing Get clears its output.
    depth = back;
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
}

TEST_F(References, ResourcesKeepTheirDeviceAlive) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &vb, nullptr), D3D_OK);
    // The caller's last reference goes, but the buffer still holds the device, so it is not
    // destroyed yet.
    EXPECT_EQ(device->Release(), 0u);
    // The reference is given up, so the fixture must not keep the pointer and release it a second
    // time.
    device = nullptr;
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
    ASSERT_NE(owner, nullptr);
    D3DCAPS9 caps;
    EXPECT_EQ(owner->GetDeviceCaps(&caps), D3D_OK);
    // GetDevice had raised the count from 0 to 1. After this release the buffer alone keeps the
    // device, and releasing the buffer next lets both go.
    EXPECT_EQ(owner->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_SYSTEMMEM), 0u);
}

}  // namespace
}  // namespace d3d9_test
