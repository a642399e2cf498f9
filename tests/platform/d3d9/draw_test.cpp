// Draw calls: the layouts FVF codes turn into, the checks against the bound
// buffers, what a UP draw leaves bound, and a draw in a slot that held another.
#include <vector>

#include "device_fixture.h"
#include "platform/d3d9/resources.h"

namespace d3d9_test {
namespace {

// These are the fields compared for one expected element; stream and method are left out.
struct ElementRef {
    WORD offset;
    BYTE type, usage, usage_index;
};

// The layout functions take just an FVF code, so this test needs no device.
TEST(FvfLayout, MatchesTheElementsDirect3DDerives) {
    struct Case {
        DWORD fvf;
        UINT stride;
        // An empty list means that the stride alone is checked, as in the row with four coordinate
        // sets.
        std::vector<ElementRef> elements;
    };
    // The strides add up from the parts: 16 + 4 + 8 = 28, then 16 + 4 + 4 * 8 = 52, and 12 + 12 +
    // 8 = 32. With XYZB5 and LASTBETA_UBYTE4 the fifth weight becomes four index bytes: 12 + 16 +
    // 4 + 12 + 8 = 52. One weight gives 12 + 4 = 16. In the last row set 0 has one float and set 1
    // has three, so set 1 starts at 24 and the vertex ends at 36.
    const Case cases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         28,
         {{0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
          {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX4, 52, {}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
         32,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         52,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {28, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
          {32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {44, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {D3DFVF_XYZB1,
         16,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDWEIGHT, 0}}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1) |
             D3DFVF_TEXCOORDSIZE1(0),
         12 + 4 + 4 + 4 + 12,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
          {20, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0},
          {24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d9::fvf_stride(c.fvf), c.stride) << std::hex << c.fvf;
        if (c.elements.empty()) continue;
        std::vector<D3DVERTEXELEMENT9> got = d3d9::fvf_elements(c.fvf);
        // The extra element is the end marker, recognised below by stream 0xFF. This has to be an
        // ASSERT, because the loop indexes got by the expected count.
        ASSERT_EQ(got.size(), c.elements.size() + 1) << std::hex << c.fvf;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(got[i].Offset, c.elements[i].offset) << std::hex << c.fvf << " element " << i;
            EXPECT_EQ(got[i].Type, c.elements[i].type) << std::hex << c.fvf << " element " << i;
            EXPECT_EQ(got[i].Usage, c.elements[i].usage) << std::hex << c.fvf << " element " << i;
            EXPECT_EQ(got[i].UsageIndex, c.elements[i].usage_index)
                << std::hex << c.fvf << " element " << i;
        }
        EXPECT_EQ(got.back().Stream, 0xFF);
    }
    // Reserved bits, unknown position types and too many coordinate sets are invalid.
    for (DWORD bad : {DWORD(0x1 | D3DFVF_XYZ), DWORD(0x4004), DWORD(D3DFVF_XYZ | 0x900)})
        EXPECT_EQ(d3d9::fvf_stride(bad), 0u) << std::hex << bad;
}

// Each test starts from a state in which draws succeed: layout, stream, indices and an open scene.
// A test then changes one thing, so a refusal points to that change.
class DrawTest : public DeviceTest {
protected:
    // The base SetUp comes first because it creates the device that the buffers need.
    void SetUp() override {
        DeviceTest::SetUp();
        // Ten XYZ vertices (120 bytes) and six 16-bit indices.
        ASSERT_EQ(device->CreateVertexBuffer(120, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
                  D3D_OK);
        // The first triangle uses vertices 0 to 2. The second reaches 9, the last of the ten, so
        // moving the base or the range by one is enough to make a draw invalid.
        set_indices({0, 1, 2, 2, 1, 9});
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vb, 0, 12), D3D_OK);
        ASSERT_EQ(device->SetIndices(ib), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    // The test's own references go before the base TearDown, which destroys the device and then
    // expects no live objects. The device may still have the buffers bound at this point; those
    // bindings end with it.
    void TearDown() override {
        device->EndScene();
        vb->Release();
        ib->Release();
        DeviceTest::TearDown();
    }
    // Size 0 locks the whole buffer. It has room for six indices, so values must not hold more;
    // fewer leave the rest as they were.
    void set_indices(std::vector<uint16_t> values) {
        void* data = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::copy(values.begin(), values.end(), static_cast<uint16_t*>(data));
        ib->Unlock();
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
};

TEST_F(DrawTest, DrawsInsideTheBuffersReachThePipeline) {
    // The counters checked at the end start from this mark, so the fixture's setup does not count.
    device_testing::mark(device);
    // Vertex 9 ends at byte 9 * 12 + 12 = 120, exactly the end of the buffer.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 7, 1), D3D_OK);   // vertices 7..9
    // A strip of n triangles reads n + 2 vertices, here 8 + 2 = 10.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 8), D3D_OK);  // 0..9
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 10, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1),
              D3D_OK);                                                   // indices 0..2
    // Zero primitives is a success without a draw, which is why five calls give four draws below.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);  // nothing to draw
    EXPECT_EQ(device_testing::draws_since_mark(device), 4u);
    EXPECT_EQ(device_testing::primitives_since_mark(device), 1u + 8u + 2u + 1u);
    EXPECT_EQ(device_testing::calls_since_mark(device), 5u);
}

TEST_F(DrawTest, DrawsPastTheBuffersAreRefused) {
    // draw is a plain function pointer, so the lambdas can't capture and get the device as an
    // argument.
    struct Case {
        const char* what;
        HRESULT (*draw)(IDirect3DDevice9*);
    };
    // The direct draws each miss by one: a list from vertex 8 needs 8 + 3 = 11 vertices, and a
    // strip of nine triangles needs 9 + 2 = 11, while the buffer has ten.
    const Case cases[] = {
        {"vertex past the end",
         [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 8, 1); }},
        {"strip past the end",
         [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 9); }},
        {"unknown primitive",
         [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPRIMITIVETYPE(7), 0, 1); }},
        {"index past the index buffer",
         [](IDirect3DDevice9* d) {
             // Two triangles from index 1 need 1 + 6 = 7 indices, and the buffer holds six.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 10, 1, 2);
         }},
        {"base vertex pushes an index past the vertices",
         [](IDirect3DDevice9* d) {
             // The base is added to each index: 9 + 1 = 10 is one past the last vertex.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 10, 0, 2);
         }},
        {"negative base vertex",
         [](IDirect3DDevice9* d) {
             // Index 0 with base -1 would read before the start of the buffer.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 10, 0, 2);
         }},
        {"index outside the declared range",
         [](IDirect3DDevice9* d) {
             // A minimum of 0 and a count of 9 declare vertices 0 to 8. Vertex 9 exists, so it is
             // the declaration that refuses the draw.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 9, 0, 2);
         }},
        {"index below the declared minimum",
         [](IDirect3DDevice9* d) {
             // The declared range is now 1 to 9, which holds index 9 but not the index 0 of the
             // first triangle.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 1, 9, 0, 2);
         }},
        {"no vertices declared",
         [](IDirect3DDevice9* d) {
             // A count of 0 declares an empty range, so no index can lie inside it.
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1);
         }},
        {"UP with a null pointer",
         [](IDirect3DDevice9* d) {
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 12);
         }},
        {"UP with stride 0",
         [](IDirect3DDevice9* d) {
             const float v[9] = {};
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 0);
         }},
        {"UP with a stride shorter than the vertex",
         [](IDirect3DDevice9* d) {
             const float v[9] = {};
             // The bound layout is XYZ, 12 bytes, so a stride of 8 would make the vertices
             // overlap.
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8);
         }},
        {"indexed UP with an index out of range",
         [](IDirect3DDevice9* d) {
             const float v[9] = {};
             // Three vertices from 0 are declared, so 2 is the highest index allowed.
             const uint16_t i[3] = {0, 1, 3};
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, i, D3DFMT_INDEX16, v,
                                              12);
         }},
        {"indexed UP with a bad index format",
         [](IDirect3DDevice9* d) {
             const float v[9] = {};
             // These indices are in range, which leaves the format as the reason for the refusal.
             const uint16_t i[3] = {0, 1, 2};
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, i, D3DFMT_D16, v, 12);
         }},
    };
    device_testing::mark(device);
    for (const Case& c : cases) EXPECT_EQ(c.draw(device), D3DERR_INVALIDCALL) << c.what;
    // Refused draws don't reach the counter. The mark stays in force for the rest of the test.
    EXPECT_EQ(device_testing::draws_since_mark(device), 0u);

    // An offset or a stride that carries the last vertex past the end.
    ASSERT_EQ(device->SetStreamSource(0, vb, 4, 12), D3D_OK);
    // The offset moves the end of vertex 9 to 4 + 9 * 12 + 12 = 124, past the 120 bytes. The same
    // draw succeeds with offset 0.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 7, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 16), D3D_OK);
    // Vertex 7 would end at 7 * 16 + 12 = 124, again four bytes too far.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 5, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1),
              D3D_OK);  // ends at byte 16*6+12 = 108
    EXPECT_EQ(device->SetStreamSource(0, vb, 0, 600), D3DERR_INVALIDCALL);  // above MaxStreamStride
    // The device has 16 streams, numbered 0 to 15.
    EXPECT_EQ(device->SetStreamSource(16, vb, 0, 12), D3DERR_INVALIDCALL);

    // Nothing bound where the layout reads, or no layout at all.
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 12), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // The stream is bound again so that the next refusal comes from the missing index buffer and
    // not from the missing vertices.
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 12), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 10, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // The one draw counted is the successful draw from vertex 4 with stride 16.
    EXPECT_EQ(device_testing::draws_since_mark(device), 1u);
}

// The range check of an indexed draw answers for the indices the buffer holds now,
// for each (start, count) read, each draw asked twice: a draw of an unchanged
// buffer may take a range worked out before.
TEST_F(DrawTest, IndexRangesFollowTheDrawAndTheBuffersLatestIndices) {
    // Steps run in order and share one index buffer: a rewrite stays in force for the steps after
    // it, so moving a row changes what the later rows read.
    struct Step {
        const char* what;
        std::vector<uint16_t> rewrite;  // empty: the indices as they are
        INT base;
        // min and count declare the vertices min to min + count - 1, before the base is added.
        // start and primitives select the indices that are read, three to a triangle.
        UINT min, count, start, primitives;
        HRESULT expected;
    };
    // At first the second triangle reads 2, 1, 9, so 9 must lie in the declared range; with base 7
    // the first reads vertices 7 to 9, just inside the buffer. The rewrite makes the first
    // triangle 3, 4, 5 while the draw still declares 0 to 2. A range of 0 to 2 remembered from
    // before the rewrite would let it pass. The last row does the same to the second triangle,
    // whose remembered range was also 0 to 2.
    const Step steps[] = {
        {"first triangle, 0..2", {}, 0, 0, 3, 0, 1, D3D_OK},
        {"second triangle reads 9", {}, 0, 0, 3, 3, 1, D3DERR_INVALIDCALL},
        {"second triangle, 1..9", {}, 0, 1, 9, 3, 1, D3D_OK},
        {"both triangles, 9 past the count", {}, 0, 0, 9, 0, 2, D3DERR_INVALIDCALL},
        {"both triangles, 0..9", {}, 0, 0, 10, 0, 2, D3D_OK},
        {"first triangle from vertex 7", {}, 7, 0, 3, 0, 1, D3D_OK},
        {"rewritten: first triangle now 3..5",
         {3, 4, 5, 2, 1, 0},
         0,
         0,
         3,
         0,
         1,
         D3DERR_INVALIDCALL},
        {"rewritten: first triangle, 3..5", {}, 0, 3, 3, 0, 1, D3D_OK},
        {"rewritten: second triangle now 0..2", {}, 0, 0, 3, 3, 1, D3D_OK},
        {"rewritten again: 9 is back", {3, 4, 5, 2, 1, 9}, 0, 0, 3, 3, 1, D3DERR_INVALIDCALL},
    };
    for (const Step& step : steps) {
        if (!step.rewrite.empty()) set_indices(step.rewrite);
        // The second ask must give the same answer as the first, whether the range is worked out
        // again or remembered.
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, step.base, step.min,
                                                   step.count, step.start, step.primitives),
                      step.expected)
                << step.what << ", ask " << ask;
    }
}

TEST_F(DrawTest, ADeclarationReadingASecondStreamNeedsIt) {
    // Both elements start at offset 0 because each has its own stream; the usage index tells the
    // two positions apart.
    const D3DVERTEXELEMENT9 tween[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
                                       D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(tween, &decl), D3D_OK);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    // Starting from 1 proves that GetFVF writes the 0, the answer while a declaration made by hand
    // is bound.
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // One buffer may feed both streams; what matters is that stream 1 has something bound.
    ASSERT_EQ(device->SetStreamSource(1, vb, 0, 12), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    decl->Release();

    // The offsets differ, but two elements may not share both usage and usage index.
    const D3DVERTEXELEMENT9 duplicate[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           D3DDECL_END()};
    // Type 18 is one above D3DDECLTYPE_UNUSED, the last value of the enumeration.
    const D3DVERTEXELEMENT9 bad_type[] = {{0, 0, 18, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(device->CreateVertexDeclaration(duplicate, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexDeclaration(bad_type, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexDeclaration(nullptr, &decl), D3DERR_INVALIDCALL);
    // No end marker follows these 80 elements, and Direct3D 9 allows 64. The reader has to stop at
    // its limit, or it would run past the end of the vector.
    std::vector<D3DVERTEXELEMENT9> endless(
        80, D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0});
    // Each element gets its own pair, for example 17 becomes usage 1 with index 1, so the
    // duplicate rule can't be what refuses the declaration.
    for (size_t i = 0; i < endless.size(); ++i)
        endless[i].UsageIndex = BYTE(i % 16), endless[i].Usage = BYTE(i / 16);
    EXPECT_EQ(device->CreateVertexDeclaration(endless.data(), &decl), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, UpDrawsUnbindStreamZeroAndTheIndices) {
    const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    // The values start as something other than the expected result, so a getter that wrote nothing
    // would fail the test.
    IDirect3DVertexBuffer9* stream = vb;
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->GetIndices(&indices), D3D_OK);
    // A draw without indices leaves the index buffer bound. GetIndices adds a reference, which is
    // released right after.
    EXPECT_EQ(indices, ib);
    indices->Release();

    const uint32_t index_data[3] = {2, 1, 0};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, index_data,
                                             D3DFMT_INDEX32, triangle, 12),
              D3D_OK);
    // The variable still holds the old pointer here, so null shows that the indexed draw removed
    // the binding and that the getter wrote it.
    ASSERT_EQ(device->GetIndices(&indices), D3D_OK);
    EXPECT_EQ(indices, nullptr);
}

// Each draw fills a slot of the pipeline that an earlier draw filled before the
// last flush. A draw from user memory with no light and no texture, after a lit,
// textured draw from a vertex buffer at vertex 3, shows what it showed before it.
TEST_F(DeviceTest, ADrawShowsNothingOfTheDrawBeforeItInItsSlot) {
    // Six floats and a colour make 28 bytes, in the order kLitFvf describes.
    struct LitVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR diffuse;
    };
    // The lit part comes first and the coordinates follow at byte 28, which matches kLitFvf with
    // one coordinate set and gives a stride of 36.
    struct TexturedVertex {
        LitVertex lit;
        float u, v;
    };
    constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
    // With the default transforms these are clip space corners, so the triangle fills the lower
    // left half of the target, where pixel (5, 40) lies. The normals point towards the viewer,
    // against the light set up later.
    const LitVertex triangle[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFF0000},
                                   {1, -1, 0.5f, 0, 0, -1, 0xFFFF0000},
                                   {-1, 1, 0.5f, 0, 0, -1, 0xFFFF0000}};
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    // Lighting is on by default. With no light enabled the result is ambient times material, 0x40
    // * 1 per channel, and the red of the vertices does not show.
    ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0xFF404040), D3D_OK);
    D3DMATERIAL9 material{};
    material.Ambient = {1, 1, 1, 1};
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The lambda sets its own layout and clears colour and depth, but it leaves lights and
    // textures alone; the caller must have those off.
    auto unlit_triangle = [&] {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
        EXPECT_EQ(device->SetFVF(kLitFvf), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(LitVertex)),
                  D3D_OK);
        return device_testing::read_rgba8(back_buffer());
    };
    const device_testing::Rgba8Image first = unlit_triangle();
    EXPECT_EQ(first.argb(5, 40), 0xFF404040u);  // ambient light alone

    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = D3DVECTOR{0, 0, 1};
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<D3DCOLOR*>(locked.pBits) = 0xFF0000FF;
    texture->UnlockRect(0);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(TexturedVertex), 0, kLitFvf | D3DFVF_TEX1,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    // The triangle is stored twice, so vertices 3 to 5 repeat 0 to 2 and a draw from vertex 3 has
    // the same shape.
    for (int i = 0; i < 6; ++i)
        static_cast<TexturedVertex*>(data)[i] = TexturedVertex{triangle[i % 3], 0.5f, 0.5f};
    buffer->Unlock();
    ASSERT_EQ(device->SetFVF(kLitFvf | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(TexturedVertex)), D3D_OK);
    // No clear comes first: the depth equals what the first triangle left, and the default
    // less-or-equal test lets it pass. The start at 3 gives the slot an offset that the next draw
    // must not inherit.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    // This guards the test itself: if the light and texture had changed nothing, the comparison at
    // the end would prove nothing.
    EXPECT_NE(device_testing::read_rgba8(back_buffer()).argb(5, 40), 0xFF404040u);

    // The light and the texture are undone by hand. The layout and stream 0 are not, because the
    // lambda sets the first and its UP draw replaces the second.
    ASSERT_EQ(device->LightEnable(0, FALSE), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    texture->Release();
    buffer->Release();
    // The whole image is compared, so a leftover in a single pixel fails the test.
    EXPECT_EQ(unlit_triangle().pixels, first.pixels);
    device->EndScene();
}

TEST_F(DrawTest, DrawingOutsideASceneIsRefused) {
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The same draw is valid inside a scene, so the closed scene is the sole cause of the refusal.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // The scene is opened again because TearDown ends one.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
}

}  // namespace
}  // namespace d3d9_test
