// Flag words to layouts, and the buffers each pool mode creates for them.
#include "render/container_fixture.h"

namespace {

// Checks which vertex layout a flag word leads to and what buffers the container then creates in
// each pool mode. Each table row goes through MakeContainer, and the outcome is read both from the
// container's fields and from the descriptions Direct3D gives of the buffers. Further tests cover
// the switch to 32-bit indices, the stride of each code below 64, and direct buffer creation
// without a container.
struct FlagRow {
    const char* name;
    std::uint32_t flags;
    std::uint32_t code;
    std::uint32_t stride;
    DWORD fvf;
    bool dynamic;
};

// Strides are the sum of the vertex fields: for FVF 0x142 that is position 12, diffuse 4 and one
// texture coordinate pair 8, so 24. Skinning adds 32 to the code and 20 to the stride, as the last
// two rows show: 9 becomes 41 and 60 becomes 80.
const FlagRow kFlagRows[] = {
    {"feather", 0x21808D, 37, 52, 0x111E, false},
    {"dynamic0", 0x3, 2, 16, 0x42, true},
    {"dynamic1", 0xA1, 0, 24, 0x142, true},
    {"dynamic2", 0x87, 3, 24, 0x142, true},
    {"dynamic3", 0x687, 7, 40, 0x342, true},
    {"tex1", CF_TEX1 | CF_STATIC, 4, 32, 0x242, false},
    {"swapped_over_tex1", CF_TEX_SWAPPED | CF_TEX1, 6, 32, 0x242, true},
    {"tex3_tex4_without_normal", CF_TEX3 | CF_TEX4, 7, 40, 0x342, true},
    {"tex3_tex4_normal", CF_TEX3 | CF_TEX4 | CF_NORMAL, 9, 60, 0x452, true},
    {"tex3_tex4_normal_skinned", CF_TEX3 | CF_TEX4 | CF_NORMAL | CF_SKINNED, 41, 80, 0x145E, true},
};

class ContainerFormatTest : public ContainerPoolTest {};

TEST_P(ContainerFormatTest, FlagWordsGiveLayoutAndBuffers) {
    for (const FlagRow& row : kFlagRows) {
        SCOPED_TRACE(row.name);
        VertexBufferContainer& c = MakeContainer(row.flags, 10, 12);
        EXPECT_EQ(c.formatCode, row.code);
        EXPECT_EQ(c.stride, row.stride);
        EXPECT_EQ(c.dynamic, row.dynamic ? 1u : 0u);
        ASSERT_NE(c.vertexBuffer, nullptr);
        ASSERT_NE(c.indexBuffer, nullptr);
        D3DVERTEXBUFFER_DESC vertexDesc{};
        ASSERT_EQ(c.vertexBuffer->GetDesc(&vertexDesc), D3D_OK);
        EXPECT_EQ(vertexDesc.FVF, row.fvf);
        EXPECT_EQ(vertexDesc.Size, row.stride * 10);
        D3DINDEXBUFFER_DESC indexDesc{};
        ASSERT_EQ(c.indexBuffer->GetDesc(&indexDesc), D3D_OK);
        if (DefaultPool()) {
            EXPECT_EQ(vertexDesc.Pool, D3DPOOL_DEFAULT);
            // The dynamic usage shows up in the default pool only. Direct3D 9 does not accept it
            // for managed buffers, so the other branch expects plain write-only even for dynamic
            // rows.
            EXPECT_EQ(vertexDesc.Usage, D3DUSAGE_WRITEONLY | (row.dynamic ? D3DUSAGE_DYNAMIC : 0u));
            EXPECT_EQ(indexDesc.Pool, D3DPOOL_DEFAULT);
            EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX16);
            // 12 indices of 2 bytes; the managed mode has 4 bytes each, so 48.
            EXPECT_EQ(indexDesc.Size, 24u);
            // Default-pool contents do not survive a reset, so this mode keeps a copy in system
            // memory to refill from.
            EXPECT_NE(c.systemVertices, nullptr);
            EXPECT_NE(c.systemIndices, nullptr);
        } else {
            EXPECT_EQ(vertexDesc.Pool, D3DPOOL_MANAGED);
            EXPECT_EQ(vertexDesc.Usage, D3DUSAGE_WRITEONLY);
            EXPECT_EQ(indexDesc.Pool, D3DPOOL_MANAGED);
            EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX32);
            EXPECT_EQ(indexDesc.Size, 48u);
            EXPECT_EQ(c.systemVertices, nullptr);
            EXPECT_EQ(c.systemIndices, nullptr);
        }
        EXPECT_NE(g_containerList.Find(&c), nullptr);
    }
}

// A container of more vertices than 16 bits can name keeps 32-bit indices in
// both modes; smaller ones keep the mode's own index size.
TEST_P(ContainerFormatTest, IndexWidthFollowsVertexCount) {
    struct Row {
        std::uint32_t vertices;
        std::uint32_t defaultPoolSize;
    };
    // With 65536 vertices the highest index is 65535 and still fits 16 bits; one vertex more needs
    // index 65536.
    for (const Row& row : {Row{65536, 2}, Row{65537, 4}, Row{70000, 4}}) {
        SCOPED_TRACE(row.vertices);
        VertexBufferContainer& c = MakeContainer(CF_STATIC, row.vertices, 3);
        EXPECT_EQ(c.indexSize, DefaultPool() ? row.defaultPoolSize : 4u);
        c.LockIndices();
        // 70000 does not fit 16 bits, so the 2-byte case stores 70000 - 65536 = 4464, while 4-byte
        // indices keep it whole.
        c.SetTriangle(0, 70000, 65535, 1);
        c.UnlockIndices();
        const std::vector<std::uint8_t> bytes = ReadIndices(c);
        ASSERT_EQ(bytes.size(), 3u * c.indexSize);
        // Starts at 0 because a 2-byte copy fills only the low half.
        std::uint32_t first = 0;
        std::memcpy(&first, bytes.data(), c.indexSize);
        EXPECT_EQ(first, c.indexSize == 2 ? 4464u : 70000u);
        if (c.systemIndices != nullptr) {
            EXPECT_EQ(std::memcmp(c.systemIndices, bytes.data(), bytes.size()), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPools, ContainerFormatTest,
                         ::testing::Values(PoolMode::Managed, PoolMode::Default), PoolModeName);

// Only codes 0 to 9 and 32 to 41 have a stride; the rest give 0. The upper range is the lower one
// plus 20 bytes for four float weights and four one-byte bone indices: code 37 is base[5] + 20 =
// 52.
TEST(VertexStride, EveryCodeAndNoOther) {
    const std::uint32_t base[10] = {24, 24, 16, 24, 32, 32, 32, 40, 44, 60};
    for (std::uint32_t code = 0; code < 64; ++code) {
        SCOPED_TRACE(code);
        std::uint32_t expected = 0;
        if (code < 10) expected = base[code];
        if (code >= 32 && code < 42) expected = base[code - 32] + 20;
        EXPECT_EQ(GetVertexStride(code), expected);
    }
}

TEST_F(ContainerDeviceTest, BufferForFormatRefusesUnknownCodesAndNoDevice) {
    StartDevice(PoolMode::Managed);
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Code 10 is the first one past the last base layout. The next call has a valid code but no
    // device.
    EXPECT_FALSE(CreateVertexBufferForFormat(4, device, &buffer, 0, 10, 0, 0));
    EXPECT_FALSE(CreateVertexBufferForFormat(4, nullptr, &buffer, 0, 1, 0, 0));
    EXPECT_EQ(buffer, nullptr);
    // Code 8 with the skinned argument set gives 44 + 20 = 64 bytes a vertex, so 4 vertices take
    // 256.
    ASSERT_TRUE(CreateVertexBufferForFormat(4, device, &buffer, 1, 8, 1, 1));
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.FVF, 0x125Eu);
    EXPECT_EQ(desc.Size, 4u * 64);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // No container owns this buffer, and left alive it would keep the device's release count in
    // TearDown above 0.
    buffer->Release();
}

}  // namespace
