// Whole ps.1.4 programs that the pixel kernels run as one function each, specialised
// on every step and every input slot: the register file's slots are constants there,
// so the compiler keeps them in vector registers, and no step is dispatched. A
// translated program whose steps and inputs are one of these, field for field, runs
// that function (PixelShaderCode::shape); any other runs its steps' kernels. Each
// function runs the same kernels on the same values, so the bits are the same.
#pragma once

#include <array>
#include <cstdint>

#include "platform/raster/pixel_shader_program.h"

namespace raster {
struct SamplerDesc;
}

namespace raster::ps_shapes {

constexpr uint32_t kMaxSteps = 12;
constexpr uint32_t kMaxInputs = 12;
constexpr uint8_t kNoShape = PixelShaderCode::kNoShape;

// A program as the translation leaves it (pixel_shader_program.h).
struct Shape {
    uint8_t step_count = 0;
    std::array<PsStep, kMaxSteps> steps{};
    uint8_t zero_count = 0, colour_count = 0, coord_count = 0, constant_count = 0;
    std::array<uint8_t, kMaxInputs> zero_slots{};
    std::array<PsInput, kMaxInputs> colours{}, coords{}, constants{};
    bool uses_one = false;
    uint8_t early_coords = 0;
    uint8_t early_split = 0;

    constexpr void step(const PsStep& st) { steps[step_count++] = st; }
    constexpr void coord(uint8_t slot, uint8_t attr) { coords[coord_count++] = {slot, attr}; }
    constexpr void constant(uint8_t slot, uint8_t reg, uint8_t channel) {
        constants[constant_count++] = {slot, uint8_t(4 * reg + channel)};
    }
};

// The first slot of a register.
constexpr uint8_t r(uint32_t reg) {
    return uint8_t(ps_slot::kTemp + 4 * reg);
}
constexpr uint8_t t(uint32_t set) {
    return uint8_t(ps_slot::kCoord + 4 * set);
}
constexpr uint8_t c(uint32_t reg) {
    return uint8_t(ps_slot::kConst + 4 * reg);
}

// Steps as the translation writes them: operands read the four channels of the
// register at their slot in order, operands the step has not read slot 0.
constexpr void operand(uint8_t (&out)[4], uint8_t first) {
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(first + k);
}
constexpr PsStep texld(uint8_t dst, uint8_t mask, uint8_t coords, bool interpolated, uint8_t attr,
                       PsPlan plan = PsPlan::None) {
    PsStep st;
    st.kind = PsStepKind::Texld;
    st.mask = mask;
    st.stage = uint8_t((dst - ps_slot::kTemp) / 4);
    st.interpolated = interpolated;
    st.attr = attr;
    st.plan = plan;
    operand(st.dst, dst);
    operand(st.a, coords);
    return st;
}
constexpr PsStep texcrd(uint8_t dst, uint8_t mask, uint8_t coords) {
    PsStep st;
    st.kind = PsStepKind::Texcrd;
    st.mask = mask;
    st.flags = ps_flag::kClamp;
    operand(st.dst, dst);
    operand(st.a, coords);
    return st;
}
constexpr PsStep arithmetic(PsStepKind kind, uint8_t dst, uint8_t mask, uint8_t flags, uint8_t a,
                            uint8_t b) {
    PsStep st;
    st.kind = kind;
    st.mask = mask;
    st.flags = flags;
    operand(st.dst, dst);
    operand(st.a, a);
    operand(st.b, b);
    return st;
}

constexpr PsStep arithmetic(PsStepKind kind, uint8_t dst, uint8_t mask, uint8_t flags, uint8_t a,
                            uint8_t b, uint8_t c) {
    PsStep st = arithmetic(kind, dst, mask, flags, a, b);
    operand(st.c, c);
    return st;
}
// mov of one channel (`from`) into the channels in `mask`.
constexpr PsStep mov_channel(uint8_t dst, uint8_t mask, uint8_t flags, uint8_t from) {
    PsStep st = arithmetic(PsStepKind::Mov, dst, mask, flags, from, 0);
    for (int k = 0; k < 4; ++k) st.a[k] = from, st.b[k] = 0;
    return st;
}

// The feather's: a dependent read through coordinates offset by a scaled texel, its
// alpha from the first read, which runs first for the early alpha test and keeps its
// plan for the second read of the same coordinates.
//   texcrd r1.rgb, t1 / texld r2, t0 / mov r1.a, c0.a / mul r2, r2, c0 / add r2, r2, r1
//   phase / texld r0, t0 / texld r1, r2 / mul r0, r0, r1
constexpr Shape feather() {
    Shape p;
    p.step(texld(r(0), 0xF, t(0), true, 0, PsPlan::Keeps));
    p.step(texcrd(r(1), 0x3, t(1)));
    p.step(texld(r(2), 0x3, t(0), true, 0, PsPlan::Shares));
    p.step(arithmetic(PsStepKind::Mul, r(2), 0x3, 0, r(2), c(0)));
    p.step(arithmetic(PsStepKind::Add, r(2), 0x3, ps_flag::kClamp, r(2), r(1)));
    p.step(texld(r(1), 0xF, r(2), false, 0));
    p.step(arithmetic(PsStepKind::Mul, r(0), 0xF, 0, r(0), r(1)));
    p.coord(t(0), 0), p.coord(t(0) + 1, 1), p.coord(t(1), 2), p.coord(t(1) + 1, 3);
    p.constant(c(0), 0, 0), p.constant(c(0) + 1, 0, 1);
    p.early_coords = 2;
    p.early_split = 1;
    return p;
}

// The glow's blur: four taps weighted by the colour, the alpha a constant.
//   texld r0, t0 / texld r1, t1 / texld r2, t2 / texld r3, t3 / mul r0.rgb, r0, v0
//   mad r0.rgb, r1, v0, r0 / mad r0.rgb, r2, v0, r0 / mad r0.rgb, r3, v0, r0 / mov r0.a, c0.r
constexpr Shape blur() {
    Shape p;
    constexpr uint8_t v0 = ps_slot::kColour;
    for (uint32_t k = 0; k < 4; ++k) p.step(texld(r(k), 0x7, t(k), true, uint8_t(3 + 2 * k)));
    p.step(arithmetic(PsStepKind::Mul, r(0), 0x7, 0, r(0), v0));
    for (uint32_t k = 1; k < 4; ++k)
        p.step(arithmetic(PsStepKind::Mad, r(0), 0x7, 0, r(k), v0, r(0)));
    p.step(mov_channel(r(0), 0x8, 0, c(0)));
    for (uint8_t k = 0; k < 3; ++k) p.colours[p.colour_count++] = {uint8_t(v0 + k), k};
    for (uint32_t k = 0; k < 4; ++k)
        p.coord(t(k), uint8_t(3 + 2 * k)), p.coord(uint8_t(t(k) + 1), uint8_t(4 + 2 * k));
    p.constant(c(0), 0, 0);
    return p;
}

// Where a shape ends in `mul r0, rA, rB` of two texld results, each read into all four
// channels of its register and read by no other step, the colour is the product of the
// two reads' 8-bit texels rounded, a * b / 255 to the nearest: saturating and packing
// the product of the texels' float forms gives those bits for every pair of bytes. The
// steps of the two reads; `found` is false for any other shape.
struct TexelProduct {
    bool found = false;
    uint8_t first = 0, second = 0;
};

// Whether step `st` reads slot `slot`: the operands its kind reads, every channel of them.
constexpr bool reads_slot(const PsStep& st, uint32_t slot) {
    auto in = [&](const uint8_t(&operand)[4], uint32_t channels) {
        for (uint32_t k = 0; k < channels; ++k)
            if (operand[k] == slot) return true;
        return false;
    };
    switch (st.kind) {
        case PsStepKind::Mov:
        case PsStepKind::Modify:
            return in(st.a, 4);
        case PsStepKind::Texcrd:
        case PsStepKind::Texld:
        case PsStepKind::Texkill:
        case PsStepKind::Texdepth:
            return in(st.a, 4) || st.div == slot;
        case PsStepKind::Add:
        case PsStepKind::Sub:
        case PsStepKind::Mul:
        case PsStepKind::Dp3:
        case PsStepKind::Dp4:
        case PsStepKind::Bem:
            return in(st.a, 4) || in(st.b, 4);
        default:
            return in(st.a, 4) || in(st.b, 4) || in(st.c, 4);
    }
}

constexpr bool writes_slot(const PsStep& st, uint32_t slot) {
    if (st.kind == PsStepKind::Texkill || st.kind == PsStepKind::Texdepth) return false;
    for (uint32_t k = 0; k < 4; ++k)
        if ((st.mask & (1u << k)) && st.dst[k] == slot) return true;
    return false;
}

constexpr TexelProduct texel_product(const Shape& p) {
    TexelProduct none;
    if (p.step_count < 3) return none;
    const uint32_t last = p.step_count - 1u;
    const PsStep& mul = p.steps[last];
    auto register_at = [](const uint8_t(&operand)[4], uint8_t first) {
        for (uint32_t k = 0; k < 4; ++k)
            if (operand[k] != first + k) return false;
        return first % 4 == 0 && first < ps_slot::kTemp + 4 * kPixelShaderTemps;
    };
    if (mul.kind != PsStepKind::Mul || mul.mask != 0xF || mul.flags != 0 ||
        !register_at(mul.dst, r(0)) || !register_at(mul.a, mul.a[0]) ||
        !register_at(mul.b, mul.b[0]) || mul.a[0] == mul.b[0])
        return none;
    // The read that last writes `reg` before the product, where nothing but the product
    // reads or writes it after.
    auto read_of = [&](uint8_t reg, uint8_t& step) {
        for (uint32_t i = last; i-- > 0;) {
            const PsStep& st = p.steps[i];
            bool touched = false;
            for (uint32_t k = 0; k < 4; ++k) touched |= writes_slot(st, reg + k);
            if (!touched) continue;
            if (st.kind != PsStepKind::Texld || st.mask != 0xF || !register_at(st.dst, reg))
                return false;
            for (uint32_t j = i + 1; j < last; ++j)
                for (uint32_t k = 0; k < 4; ++k)
                    if (reads_slot(p.steps[j], reg + k)) return false;
            step = uint8_t(i);
            return true;
        }
        return false;
    };
    TexelProduct t;
    if (!read_of(mul.a[0], t.first) || !read_of(mul.b[0], t.second)) return none;
    t.found = true;
    return t;
}

inline constexpr Shape kShapes[] = {feather(), blur()};
static_assert(texel_product(kShapes[0]).found && !texel_product(kShapes[1]).found);
constexpr uint32_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

// The shape `code` has, or kNoShape.
uint8_t shape_of(const PixelShaderCode& code);

// Whether shape `p` has a wrapped form (see reads_wrapped): a read that keeps its plan,
// and every read undivided.
constexpr bool has_wrapped_form(const Shape& p) {
    bool keeps = false;
    for (uint32_t i = 0; i < p.step_count; ++i) {
        const PsStep& st = p.steps[i];
        if (st.kind != PsStepKind::Texld) continue;
        if (st.div != ps_slot::kNone) return false;
        keeps |= st.plan == PsPlan::Keeps;
    }
    return keeps;
}

// Whether a draw runs shape `shape` in its wrapped form: the shape has one, every texld of
// it reads a sampler that is SamplerDesc::wrapped_trilinear (not the reference's), and
// every read that keeps or shares a plan does so in the draw (`shared_stages`, PixelShaderValues').
// The form's reads then skip the checks of the samplers' facts that the plain reads make at every
// block. `samplers` is indexed by stage.
bool reads_wrapped(uint8_t shape, const SamplerDesc* samplers, uint8_t shared_stages);

}  // namespace raster::ps_shapes
