// The per-vertex setters on every layout: each writes its bytes at its place in
// the locked buffer and the system copy, and nothing where the layout has no
// such field, no lock is held or the index is out of range.
#include <cmath>
#include <functional>

#include "render/container_fixture.h"

namespace {

// Runs the vertex setters against known bytes on the various layouts. A vertex buffer and its
// system copy are first filled with this byte, one setter is applied to the middle vertex, and the
// complete contents are compared with an expected image, so a write to a wrong place shows as well
// as a missing one. FlagsOfCode and MakeWithCode turn a layout code into a container, Apply turns
// a setter's name into a call, and Expected builds the image. The locks have to be held for a
// write to count, which the later tests check from the other side.
constexpr std::uint8_t kFill = 0xCD;
constexpr std::uint32_t kVertices = 3;
// The middle one of three, so that a write straying into either neighbour is seen.
constexpr std::uint32_t kTarget = 1;

// Flag words that derive each layout; 8 and its twin come from no flag word and
// are set on a container created in the wider layout 9.
std::uint32_t FlagsOfCode(std::uint32_t code) {
    std::uint32_t flags = 0;
    // The low four bits choose the base layout and bit 32 adds skinning: 41 is layout 9 with
    // CF_SKINNED. A base code without a case leaves the flags at 0, like code 0.
    switch (code & 15) {
        case 0:
            flags = 0;
            break;
        case 2:
            flags = CF_DIFFUSE;
            break;
        case 3:
            flags = CF_DIFFUSE | CF_TEX0;
            break;
        case 4:
            flags = CF_TEX1;
            break;
        case 5:
            flags = CF_NORMAL;
            break;
        case 6:
            flags = CF_TEX_SWAPPED;
            break;
        case 7:
            flags = CF_TEX3;
            break;
        case 8:
        case 9:
            flags = CF_TEX3 | CF_TEX4 | CF_NORMAL;
            break;
    }
    return flags | ((code & 32) ? std::uint32_t(CF_SKINNED) : 0u);
}

// One expected write: a layout, a setter, and the bytes that should appear. The offset counts from
// the start of the vertex, not of the buffer.
struct SetterRow {
    std::uint32_t code;
    const char* setter;
    int offset;  // -1: writes nothing
    std::vector<std::uint8_t> bytes;
};

template <typename T>
std::vector<std::uint8_t> Bytes(std::initializer_list<T> values) {
    // The bytes are copied as they lie in memory, the same form in which the buffers are read
    // back.
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

const std::vector<std::uint8_t> kPosition = Bytes<float>({1, 2, 3});
const std::vector<std::uint8_t> kNormal = Bytes<float>({4, 5, 6});
// Alpha FF, then 0.5, 0.25 and 1.0 times 255 with the fraction dropped: 127 is 7F, 63 is 3F, 255
// is FF.
const std::vector<std::uint8_t> kColor = Bytes<std::uint32_t>({0xFF7F3FFF});
const std::vector<std::uint8_t> kUv = Bytes<float>({7, 8});
const std::vector<std::uint8_t> kWeight = Bytes<float>({0.25f});
const std::vector<std::uint8_t> kBone = {9};

// The names here must match those in the tables; a name that matches none calls no setter. The
// values match the constants above, and weight4 and bone4 are one past the four that a skinned
// vertex has.
void Apply(VertexBufferContainer& c, const std::string& setter, std::uint32_t i) {
    if (setter == "position") c.SetPosition(i, {1, 2, 3});
    if (setter == "normal") c.SetNormal(i, {4, 5, 6});
    if (setter == "color") c.SetColor(i, 0.5f, 0.25f, 1.0f);
    if (setter == "tex0") c.SetTexCoord0(i, 7, 8);
    if (setter == "tex1") c.SetTexCoord1(i, 7, 8);
    if (setter == "tex2") c.SetTexCoord2(i, 7, 8);
    if (setter == "tex3") c.SetTexCoord3(i, 7, 8);
    if (setter == "weight0") c.SetBlendWeight(i, 0, 0.25f);
    if (setter == "weight3") c.SetBlendWeight(i, 3, 0.25f);
    if (setter == "weight4") c.SetBlendWeight(i, 4, 0.25f);
    if (setter == "bone0") c.SetBlendIndex(i, 0, 9);
    if (setter == "bone3") c.SetBlendIndex(i, 3, 9);
    if (setter == "bone4") c.SetBlendIndex(i, 4, 9);
}

// In skinned layouts four weights follow the position at 12 and four bone bytes at 28, so weight3
// is at 12 + 3 * 4 = 24, bone3 at 31, and the next field starts at 32. Later fields of the
// unskinned twin move by 20: tex1 is at 36 in code 8 and at 56 in code 40.
const SetterRow kSetterRows[] = {
    {37, "position", 0, kPosition},
    {37, "weight0", 12, kWeight},
    {37, "weight3", 24, kWeight},
    {37, "bone0", 28, kBone},
    {37, "bone3", 31, kBone},
    {37, "normal", 32, kNormal},
    {37, "tex0", 44, kUv},
    {37, "color", -1, {}},
    {37, "tex1", -1, {}},
    {37, "weight4", -1, {}},
    {37, "bone4", -1, {}},
    {5, "normal", 12, kNormal},
    {5, "tex0", 24, kUv},
    {5, "color", -1, {}},
    {5, "tex1", -1, {}},
    {5, "weight0", -1, {}},
    {5, "bone0", -1, {}},
    {0, "color", 12, kColor},
    {0, "tex0", 16, kUv},
    {0, "tex1", -1, {}},
    {0, "normal", -1, {}},
    {2, "color", 12, kColor},
    {2, "tex0", -1, {}},
    {34, "color", 32, kColor},
    {34, "tex0", -1, {}},
    {3, "tex0", 16, kUv},
    {4, "tex1", 24, kUv},
    {4, "tex2", -1, {}},
    {6, "tex1", 24, kUv},
    {7, "tex2", 32, kUv},
    {7, "tex3", -1, {}},
    {8, "normal", 12, kNormal},
    {8, "color", 24, kColor},
    {8, "tex0", 28, kUv},
    {8, "tex1", 36, kUv},
    {8, "tex2", -1, {}},
    {40, "tex1", 56, kUv},
    {9, "tex2", 44, kUv},
    {9, "tex3", 52, kUv},
    {41, "tex3", 72, kUv},
    {41, "bone3", 31, kBone},
};

class ContainerSetterTest : public ContainerPoolTest {
protected:
    // Layout 8 is put on after creation, over buffers sized for layout 9. This works because it is
    // the smaller one: 3 vertices need 132 bytes of the 180 there, or 192 of 240 when skinned.
    VertexBufferContainer& MakeWithCode(std::uint32_t code) {
        VertexBufferContainer& c = MakeContainer(FlagsOfCode(code), kVertices, 3);
        if ((code & 15) == 8) {
            c.formatCode = code;
            c.stride = GetVertexStride(code);
        }
        return c;
    }
    // Locks and fills every byte, in the buffer and the system copy.
    void LockFilled(VertexBufferContainer& c) {
        c.LockVertices();
        ASSERT_NE(c.lockedVertices, nullptr);
        std::memset(c.lockedVertices, kFill, std::size_t(c.stride) * kVertices);
        // The fill goes straight to memory, past the setters, so the system copy has to be filled
        // separately. Only the default-pool mode has one.
        if (c.systemVertices)
            std::memset(c.systemVertices, kFill, std::size_t(c.stride) * kVertices);
    }
    static std::vector<std::uint8_t> Expected(const VertexBufferContainer& c, int offset,
                                              const std::vector<std::uint8_t>& bytes) {
        // Starts as pure fill, and with offset -1 stays so. For code 37 and tex0 the bytes go to 1
        // * 52 + 44 = 96.
        std::vector<std::uint8_t> expected(std::size_t(c.stride) * kVertices, kFill);
        if (offset >= 0)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + kTarget * c.stride + offset);
        return expected;
    }
    void ExpectVertices(VertexBufferContainer& c, const std::vector<std::uint8_t>& expected) {
        // Checks the copy as well as the buffer, because a setter that wrote only one of them
        // would bring old data back after a reset.
        if (c.systemVertices) {
            EXPECT_EQ(
                std::vector<std::uint8_t>(c.systemVertices, c.systemVertices + expected.size()),
                expected);
        }
        EXPECT_EQ(ReadVertices(c), expected);
    }
};

TEST_P(ContainerSetterTest, EachSetterWritesItsFieldOnly) {
    for (const SetterRow& row : kSetterRows) {
        SCOPED_TRACE(std::to_string(row.code) + " " + row.setter);
        VertexBufferContainer& c = MakeWithCode(row.code);
        LockFilled(c);
        Apply(c, row.setter, kTarget);
        c.UnlockVertices();
        ExpectVertices(c, Expected(c, row.offset, row.bytes));
    }
}

// Without a lock, or beyond the last vertex, no setter writes anything, so the
// buffer and its system copy never differ.
TEST_P(ContainerSetterTest, NothingWithoutLockOrOutOfRange) {
    const char* setters[] = {"position", "normal", "color",   "tex0", "tex1",
                             "tex2",     "tex3",   "weight0", "bone0"};
    // Layout 41 has all the fields named above, so a setter that writes nothing here was stopped
    // by the lock or the index, not by the layout.
    VertexBufferContainer& c = MakeWithCode(41);
    LockFilled(c);
    c.UnlockVertices();
    for (const char* setter : setters) {
        SCOPED_TRACE(setter);
        Apply(c, setter, kTarget);  // not locked
        c.LockVertices();
        Apply(c, setter, kVertices);  // one past the end
        // Times the stride of 80 this index wraps in 32 bits to 0xFFFFFFB0, so the check has to be
        // on the index itself and not on a computed offset.
        Apply(c, setter, 0xFFFFFFFFu);
        c.UnlockVertices();
        ExpectVertices(c, Expected(c, -1, {}));
    }
    EXPECT_EQ(c.lockedVertices, nullptr);
    c.UnlockVertices();         // nothing to unlock
    c.SetTriangle(0, 1, 2, 0);  // indices not locked
    c.LockIndices();
    ASSERT_NE(c.lockedIndices, nullptr);
    std::memset(c.lockedIndices, 0, 3 * c.indexSize);
    if (c.systemIndices) std::memset(c.systemIndices, 0, 3 * c.indexSize);
    // Triangle 1 would take indices 3 to 5, and the buffer holds only 0 to 2.
    c.SetTriangle(1, 1, 2, 0);  // only one triangle
    c.UnlockIndices();
    EXPECT_EQ(ReadIndices(c), std::vector<std::uint8_t>(3 * c.indexSize, 0));
}

TEST_P(ContainerSetterTest, ColourChannelsTruncateAndSaturate) {
    struct Row {
        float r, g, b, a;
        bool rgba;
        std::uint32_t argb;
    };
    // NaN compares false with everything, so it can slip through a clamp made of plain
    // comparisons; the last row expects 0 for it.
    const float nan = std::nanf("");
    // Channels are limited to 0 to 1, scaled by 255 and cut, not rounded: 1.5 gives FF, -0.1 gives
    // 00, and 0.5 gives 127.5, so 7F. Without the rgba mark the row's fourth value is unused and
    // alpha is FF.
    const Row rows[] = {
        {0.5f, 0.25f, 1.0f, 0, false, 0xFF7F3FFF},
        {1, 1, 1, 0, false, 0xFFFFFFFF},
        {0, 0, 0, 0, false, 0xFF000000},
        {1.5f, -0.1f, 0.5f, 0, false, 0xFFFF007F},
        {0.5f, 0.5f, 0.5f, 0.5f, true, 0x7F7F7F7F},
        {2, 2, 2, -3, true, 0x00FFFFFF},
        {nan, 1, 1, nan, true, 0x0000FFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argb);
        VertexBufferContainer& c = MakeWithCode(2);
        LockFilled(c);
        if (row.rgba) {
            c.SetColorRgba(kTarget, row.r, row.g, row.b, row.a);
        } else {
            c.SetColor(kTarget, row.r, row.g, row.b);
        }
        c.UnlockVertices();
        // In layout 2 the colour follows the 12 bytes of position. One 32-bit value is compared,
        // with alpha in its highest byte.
        ExpectVertices(c, Expected(c, 12, Bytes<std::uint32_t>({row.argb})));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPools, ContainerSetterTest,
                         ::testing::Values(PoolMode::Managed, PoolMode::Default), PoolModeName);

}  // namespace
