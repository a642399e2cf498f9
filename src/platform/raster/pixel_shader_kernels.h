// The numbering of the kernels that run compiled ps.1.4 steps, shared by the
// translation (which picks each step's kernel once, when the shader is created)
// and the kernels (built once per SIMD form). A kernel is specialised for one step
// shape: its operation, its write mask and how its result is finished, so that it
// runs with no decoding. Kernel 0 runs any step the way the interpreter does.
#pragma once

#include <cstdint>

#include "platform/raster/pixel_shader_program.h"

namespace raster::ps_kernels {

// The shapes with kernels of their own.
constexpr uint8_t kMasks[] = {0xF, 0x7, 0x3, 0x1, 0x8};
constexpr uint8_t kFinishes[] = {0, ps_flag::kSaturate, ps_flag::kClamp};
constexpr PsStepKind kChannelKinds[] = {
    PsStepKind::Mov, PsStepKind::Add, PsStepKind::Sub, PsStepKind::Mul,    PsStepKind::Mad,
    PsStepKind::Lrp, PsStepKind::Cmp, PsStepKind::Cnd, PsStepKind::Modify, PsStepKind::Texcrd};
constexpr uint32_t kMaskCount = sizeof kMasks;
constexpr uint32_t kFinishCount = sizeof kFinishes;
constexpr uint32_t kChannelKindCount = sizeof kChannelKinds / sizeof kChannelKinds[0];

constexpr uint16_t kGeneric = 0;
constexpr uint16_t kChannels = 1;  // per kind, per mask, per finish
constexpr uint16_t kDots = kChannels + kChannelKindCount * kMaskCount * kFinishCount;  // dp3, dp4
constexpr uint16_t kTexlds = kDots + 2 * kFinishCount;  // per mask (or any), divided or not
// Undivided texlds that keep or share a plan (PsPlan): per mask (or any), keeping or sharing.
constexpr uint16_t kTexldPlans = kTexlds + 2 * (kMaskCount + 1);
constexpr uint16_t kCount = kTexldPlans + 2 * (kMaskCount + 1);

// Decodes a per-channel kernel's number into its shape.
constexpr PsStepKind channel_kind(uint32_t i) {
    return kChannelKinds[i / (kMaskCount * kFinishCount)];
}
constexpr uint8_t channel_mask(uint32_t i) {
    return kMasks[(i / kFinishCount) % kMaskCount];
}
constexpr uint8_t channel_finish(uint32_t i) {
    return kFinishes[i % kFinishCount];
}
// And a texld kernel's: its mask (0: any) and whether it divides (or, for the plan
// kernels, whether it shares).
constexpr uint8_t texld_mask(uint32_t i) {
    return i / 2 < kMaskCount ? kMasks[i / 2] : 0;
}

template <class T, uint32_t N>
constexpr int index_of(const T (&table)[N], T value) {
    for (uint32_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return -1;
}

// The kernel that runs `st`.
constexpr uint16_t kernel_of(const PsStep& st) {
    const int finish = index_of(kFinishes, st.flags);
    if (st.kind == PsStepKind::Texld) {
        const int mask = index_of(kMasks, st.mask);
        const uint32_t m = mask < 0 ? kMaskCount : uint32_t(mask);
        if (st.plan != PsPlan::None)
            return uint16_t(kTexldPlans + 2 * m + (st.plan == PsPlan::Shares));
        return uint16_t(kTexlds + 2 * m + (st.div != ps_slot::kNone));
    }
    if (st.kind == PsStepKind::Dp3 || st.kind == PsStepKind::Dp4)
        return finish < 0 ? kGeneric : uint16_t(kDots + 2 * finish + (st.kind == PsStepKind::Dp4));
    const int kind = index_of(kChannelKinds, st.kind), mask = index_of(kMasks, st.mask);
    if (kind < 0 || mask < 0 || finish < 0) return kGeneric;
    return uint16_t(kChannels + (kind * kMaskCount + mask) * kFinishCount + finish);
}

}  // namespace raster::ps_kernels
