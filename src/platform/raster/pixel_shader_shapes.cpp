/*
 * Matches a translated shader against the fixed table of whole-program shapes, and decides for one
 * draw whether the matched shape's wrapped form may run. The index the first search returns is
 * what the second check takes, along with the draw's samplers and shared stages.
 */
#include "platform/raster/pixel_shader_shapes.h"

#include <algorithm>

#include "platform/raster/render_types.h"

namespace raster::ps_shapes {
namespace {

// Leaves out `kernel`, which the shape builders never set. Operands are compared in all four
// channels, even those outside `mask`, so a builder must fill unused ones exactly as the
// translation does.
bool same_step(const PsStep& x, const PsStep& y) {
    return x.kind == y.kind && x.mask == y.mask && x.flags == y.flags && x.modifier == y.modifier &&
           x.stage == y.stage && x.div == y.div && x.interpolated == y.interpolated &&
           x.attr == y.attr && x.plan == y.plan && x.scale == y.scale &&
           std::equal(x.dst, x.dst + 4, y.dst) && std::equal(x.a, x.a + 4, y.a) &&
           std::equal(x.b, x.b + 4, y.b) && std::equal(x.c, x.c + 4, y.c);
}

bool same_input(const PsInput& x, const PsInput& y) {
    return x.slot == y.slot && x.attr == y.attr;
}

template <class T, class Same>
bool same_list(const std::vector<T>& list, const T* shape, uint8_t count, Same same) {
    // The size test comes first, so the comparison never runs past the shape's array.
    return list.size() == count && std::equal(list.begin(), list.end(), shape, same);
}

// Constants match by slot and channel, not by value, so shaders differing only in their def values
// share a shape.
bool matches(const PixelShaderCode& code, const Shape& p) {
    return same_list(code.steps, p.steps.data(), p.step_count, same_step) &&
           same_list(code.zero_slots, p.zero_slots.data(), p.zero_count, std::equal_to<>()) &&
           same_list(code.colours, p.colours.data(), p.colour_count, same_input) &&
           same_list(code.coords, p.coords.data(), p.coord_count, same_input) &&
           same_list(code.constants, p.constants.data(), p.constant_count, same_input) &&
           code.uses_one == p.uses_one && code.early_coords == p.early_coords &&
           code.program.early.split == p.early_split;
}

}  // namespace

uint8_t shape_of(const PixelShaderCode& code) {
    for (uint32_t i = 0; i < kShapeCount; ++i)
        if (matches(code, kShapes[i])) return uint8_t(i);
    return kNoShape;
}

bool reads_wrapped(uint8_t shape, const SamplerDesc* samplers, uint8_t shared_stages) {
    // The range test also turns away kNoShape (0xFF) before it can index the table.
    if (shape >= kShapeCount || !has_wrapped_form(kShapes[shape])) return false;
    const Shape& p = kShapes[shape];
    for (uint32_t i = 0; i < p.step_count; ++i) {
        const PsStep& st = p.steps[i];
        if (st.kind != PsStepKind::Texld) continue;
        const SamplerDesc& sd = samplers[st.stage];
        if (!sd.wrapped_trilinear || sd.reference_sampling) return false;
        if (st.plan == PsPlan::Keeps && !shared_stages) return false;
        // In the feather, stage 2 shares stage 0's plan, so `shared_stages` must have bit 2 set: 4
        // passes, 0 already fails at the keeping read.
        if (st.plan == PsPlan::Shares && !(shared_stages & (1u << st.stage))) return false;
    }
    return true;
}

}  // namespace raster::ps_shapes
