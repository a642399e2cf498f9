// Where each field of a vertex lies in the container's layouts. A skinned twin
// (code + 32) puts four blend weights and four bone-index bytes right after the
// position, so every later field moves up by kSkinBytes.
#pragma once

#include <cstdint>

inline constexpr int kNoField = -1;
inline constexpr std::uint32_t kSkinnedCodeBit = 32;
inline constexpr int kSkinBytes = 20;  // four f32 weights, four u8 bone indices
inline constexpr int kBlendWeightOffset = 12;
inline constexpr int kBlendIndexOffset = 28;

struct VertexLayout {
    bool valid = false;
    bool skinned = false;
    std::uint32_t fvf = 0;
    std::uint32_t stride = 0;
    int color = kNoField;
    int normal = kNoField;
    int texCoord[4] = {kNoField, kNoField, kNoField, kNoField};
};

// The layout of a code 0 to 9 or 32 to 41; an invalid layout for any other.
VertexLayout LayoutOfCode(std::uint32_t code);
