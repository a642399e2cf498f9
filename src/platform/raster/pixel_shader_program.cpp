/*
 * Turns a parsed pixel shader into a flat list of steps that name single float slots, so that
 * swizzles, operand modifiers, co-issue and phase changes are settled once and not per pixel. A
 * Translator appends the steps, then runs its passes over the same list: it drops dead results,
 * lists the inputs, removes needless clamps, looks for an early alpha read and shares texture
 * reads. The passes depend on that order, as later ones use the narrowed masks, the input lists or
 * the final step order. Kernels are picked last, from the finished steps. A second entry point
 * fills in the values that change per draw.
 */
#include "platform/raster/pixel_shader_program.h"

#include "platform/raster/pixel_shader_kernels.h"
#include "platform/raster/pixel_shader_shapes.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace raster {
namespace {

using shader::Opcode;
using shader::RegisterType;
using shader::SourceModifier;

// Stage states holding the bump-mapping matrix that bem reads.
constexpr uint32_t kBumpEnvMat00 = 7, kBumpEnvMat01 = 8, kBumpEnvMat10 = 9, kBumpEnvMat11 = 10;

using Live = std::bitset<ps_slot::kCount>;

// The first slot of an operand's register; registers a validated program cannot
// name read the zero slots.
uint8_t register_slot(const shader::SourceOperand& s) {
    switch (s.type) {
        // Callers add a component 0 .. 3 to the slot returned here, so the kZero fallback has to
        // be the first of four slots that read 0.
        case RegisterType::Temp:
            return s.index < kPixelShaderTemps ? uint8_t(ps_slot::kTemp + 4 * s.index)
                                               : ps_slot::kZero;
        case RegisterType::Const:
            return s.index < kPixelShaderConstants ? uint8_t(ps_slot::kConst + 4 * s.index)
                                                   : ps_slot::kZero;
        case RegisterType::Input:
            return s.index < 2 ? uint8_t(ps_slot::kColour + 4 * s.index) : ps_slot::kZero;
        case RegisterType::Texture:
            return s.index < kPixelShaderCoords ? uint8_t(ps_slot::kCoord + 4 * s.index)
                                                : ps_slot::kZero;
        default:
            return ps_slot::kZero;
    }
}

// Returns false and leaves `kind` unset for an opcode that is not arithmetic; instruction() then
// handles it in its own switch, as a texture instruction, a phase or a nop.
bool arithmetic_kind(Opcode opcode, PsStepKind& kind) {
    switch (opcode) {
        case Opcode::Mov:
            kind = PsStepKind::Mov;
            return true;
        case Opcode::Add:
            kind = PsStepKind::Add;
            return true;
        case Opcode::Sub:
            kind = PsStepKind::Sub;
            return true;
        case Opcode::Mul:
            kind = PsStepKind::Mul;
            return true;
        case Opcode::Mad:
            kind = PsStepKind::Mad;
            return true;
        case Opcode::Lrp:
            kind = PsStepKind::Lrp;
            return true;
        case Opcode::Cmp:
            kind = PsStepKind::Cmp;
            return true;
        case Opcode::Cnd:
            kind = PsStepKind::Cnd;
            return true;
        case Opcode::Dp3:
            kind = PsStepKind::Dp3;
            return true;
        case Opcode::Dp4:
            kind = PsStepKind::Dp4;
            return true;
        case Opcode::Bem:
            kind = PsStepKind::Bem;
            return true;
        default:
            return false;
    }
}

// The number of operands a kind takes. instruction() fills missing ones up to this count with zero
// slots, and slots_read() uses it for per-channel kinds only, so the default of 2 has no effect on
// texture steps.
uint32_t arity_of(PsStepKind kind) {
    switch (kind) {
        case PsStepKind::Mov:
        case PsStepKind::Modify:
        case PsStepKind::Texcrd:
            return 1;
        case PsStepKind::Mad:
        case PsStepKind::Lrp:
        case PsStepKind::Cmp:
        case PsStepKind::Cnd:
            return 3;
        default:
            return 2;
    }
}

// True where channel c of the result depends on channel c of the operands alone, apart from the
// divisor of Texcrd. The comparison relies on the order of PsStepKind: a kind placed before Modify
// counts as per-channel, and if it mixes channels prune() would drop slots it still needs.
bool per_channel(PsStepKind kind) {
    return kind <= PsStepKind::Modify || kind == PsStepKind::Texcrd;
}

// The slots a step reads, for the channels its mask writes.
Live slots_read(const PsStep& st) {
    Live live;
    const uint32_t arity = arity_of(st.kind);
    const uint8_t* sources[3] = {st.a, st.b, st.c};
    if (per_channel(st.kind)) {
        for (int c = 0; c < 4; ++c) {
            // A channel that is not written keeps none of its sources alive. prune() narrows the
            // mask before it calls this, so dead channels release their inputs here.
            if (!(st.mask & (1u << c))) continue;
            for (uint32_t k = 0; k < arity; ++k) live.set(sources[k][c]);
        }
        // The division touches x and y only, so a Texcrd left with just z does not need its
        // divisor.
        if (st.kind == PsStepKind::Texcrd && (st.mask & 3) && st.div != ps_slot::kNone)
            live.set(st.div);
        return live;
    }
    switch (st.kind) {
        case PsStepKind::Dp3:
        case PsStepKind::Dp4:
            // A dot product needs its full operands even when a single channel of the result is
            // written.
            for (int c = 0; c < (st.kind == PsStepKind::Dp4 ? 4 : 3); ++c)
                live.set(st.a[c]), live.set(st.b[c]);
            break;
        case PsStepKind::Bem:
            // Each of the x and y results adds a matrix row times both components of b to its own
            // component of a. Writing x alone therefore reads a.x, b.x and b.y.
            for (int c = 0; c < 2; ++c) {
                if (st.mask & (1u << c)) live.set(st.a[c]);
                if (st.mask & 3) live.set(st.b[c]);
            }
            break;
        case PsStepKind::Texld:
        case PsStepKind::Texdepth:
            live.set(st.a[0]), live.set(st.a[1]);
            if (st.div != ps_slot::kNone) live.set(st.div);
            break;
        case PsStepKind::Texkill:
            // Texkill has an empty mask but still tests three components, so its reads cannot be
            // derived from the mask.
            for (int c = 0; c < 3; ++c) live.set(st.a[c]);
            if (st.div != ps_slot::kNone) live.set(st.div);
            break;
        default:
            break;
    }
    return live;
}

// Empty for Texkill and Texdepth, whose masks are 0: they act on the pixel and not on a slot.
Live slots_written(const PsStep& st) {
    Live written;
    for (int c = 0; c < 4; ++c)
        if (st.mask & (1u << c)) written.set(st.dst[c]);
    return written;
}

// Works in place on `code` and keeps no state of its own between calls. instruction() appends
// steps; prune(), inputs(), bound_results(), early_alpha() and share_reads() then run once each,
// in that order.
struct Translator {
    PixelShaderCode& code;

    void emit(const PsStep& st) { code.steps.push_back(st); }

    // An arithmetic operand: the slot each channel reads after the swizzle; a source
    // modifier is applied by a step of its own into the operand's scratch slots.
    void operand(const shader::SourceOperand& s, uint32_t k, uint8_t out[4]) {
        const uint8_t base = register_slot(s);
        for (int c = 0; c < 4; ++c) out[c] = uint8_t(base + shader::SwizzleComponent(s.swizzle, c));
        // Dz and Dw are carried out only by coordinates(), through the step's divisor, and add no
        // Modify step here.
        if (s.modifier == SourceModifier::None || s.modifier == SourceModifier::Dz ||
            s.modifier == SourceModifier::Dw)
            return;
        PsStep st;
        st.kind = PsStepKind::Modify;
        st.modifier = s.modifier;
        // Written in full for simplicity of the step; prune() later cuts the mask to the channels
        // the arithmetic step reads.
        st.mask = 0xF;
        for (int c = 0; c < 4; ++c) {
            // The order matters: the Modify step first takes the swizzled slots from `out`, which
            // is then redirected to scratch. Operand k = 1, for example, ends up in kScratch + 4
            // .. kScratch + 7, so up to three modified operands of one instruction do not
            // overwrite each other.
            st.a[c] = out[c];
            st.dst[c] = out[c] = uint8_t(ps_slot::kScratch + 4 * k + c);
        }
        emit(st);
    }

    // A texture instruction's operand: the selector (.xyz or .xyw) gives x, y and the
    // third component, the fourth is the register's own; _dz / _dw divide x and y by
    // the register's z / w and make the third 1.
    void coordinates(const shader::SourceOperand& s, PsStep& st) {
        const uint8_t base = register_slot(s);
        for (int c = 0; c < 3; ++c)
            st.a[c] = uint8_t(base + shader::SwizzleComponent(s.swizzle, c));
        st.a[3] = uint8_t(base + 3);
        if (s.modifier == SourceModifier::Dz || s.modifier == SourceModifier::Dw) {
            // The divisor comes from the unswizzled register: with _dz on coordinate set 1 it is
            // kCoord + 4 + 2, whatever the selector says.
            st.div = uint8_t(base + (s.modifier == SourceModifier::Dz ? 2 : 3));
            st.a[2] = ps_slot::kOne;
        }
    }

    // Four consecutive slots per temporary: register 2, channel 3 is kTemp + 11.
    static uint8_t temp_slot(uint32_t reg, int c) { return uint8_t(ps_slot::kTemp + 4 * reg + c); }

    // One instruction; `held` sends its result to the hold slots (the first of a
    // co-issued pair, written after the second has read its sources).
    void instruction(const shader::ShaderInstruction& in, bool held) {
        // An index out of range falls back to register 0, which keeps the slot, stage and shift
        // computed from it within bounds.
        const uint32_t dst = in.destination.index < kPixelShaderTemps ? in.destination.index : 0;
        PsStep st;
        for (int c = 0; c < 4; ++c)
            st.dst[c] = held ? uint8_t(ps_slot::kHold + c) : temp_slot(dst, c);
        st.mask = in.destination.writeMask & 0xF;
        PsStepKind kind;
        if (arithmetic_kind(in.opcode, kind)) {
            st.kind = kind;
            const uint32_t arity = arity_of(kind);
            // Saturated results are inside -8 .. 8 already.
            st.flags = in.destination.saturate ? ps_flag::kSaturate : ps_flag::kClamp;
            // A shift of 1 scales by 2, a shift of -1 by 0.5. Flags that include kScale match no
            // entry of kFinishes, so kernel_of() gives such a step the generic kernel.
            if (in.destination.shift != 0) {
                st.flags |= ps_flag::kScale;
                st.scale = std::ldexp(1.0f, in.destination.shift);
            }
            // The destination register's number also names the stage whose bump matrix is applied.
            if (kind == PsStepKind::Bem) st.stage = uint8_t(dst);
            uint8_t* slots[3] = {st.a, st.b, st.c};
            // operand() may emit a Modify step, so this has to run before the arithmetic step
            // itself is emitted below; the scratch slots would otherwise be read before they are
            // filled.
            for (uint32_t k = 0; k < arity && k < in.sourceCount; ++k)
                operand(in.sources[k], k, slots[k]);
            for (uint32_t k = in.sourceCount; k < arity; ++k)
                for (int c = 0; c < 4; ++c) slots[k][c] = uint8_t(ps_slot::kZero + c);
            emit(st);
            return;
        }
        const shader::SourceOperand none{RegisterType::Temp, kPixelShaderTemps};  // reads zero
        const shader::SourceOperand& src = in.sourceCount > 0 ? in.sources[0] : none;
        switch (in.opcode) {
            case Opcode::Texcrd:
                // Unlike Texld, this keeps the instruction's own write mask. Coordinates have no
                // known bounds, so bound_results() leaves the clamp in place.
                st.kind = PsStepKind::Texcrd;
                st.flags = ps_flag::kClamp;
                coordinates(src, st);
                emit(st);
                break;
            case Opcode::Texld:
                st.kind = PsStepKind::Texld;
                // A texture read fills the whole register, and prune() narrows the mask
                // afterwards. The destination's number doubles as the stage to sample.
                st.mask = 0xF;
                st.stage = uint8_t(dst);
                coordinates(src, st);
                // True when the coordinates come straight from a coordinate set, neither divided
                // nor computed by earlier steps. inputs() then records in `attr` where that set's
                // attributes begin.
                st.interpolated = src.type == RegisterType::Texture &&
                                  src.index < kPixelShaderCoords && st.div == ps_slot::kNone;
                // Set at translation: prune() does not clear the bit if it later drops the read.
                code.program.samples_mask |= 1u << dst;
                emit(st);
                break;
            case Opcode::Texkill:
                st.kind = PsStepKind::Texkill;
                // Nothing is written, so prune() keeps this step for its effect and not for a live
                // result.
                st.mask = 0;
                coordinates(src, st);
                code.kills = true;
                emit(st);
                break;
            case Opcode::Texdepth:
                st.kind = PsStepKind::Texdepth;
                st.mask = 0;
                // The depth comes from the red and green channels of the register the instruction
                // names, so they are recorded as sources.
                st.a[0] = temp_slot(dst, 0);
                st.a[1] = temp_slot(dst, 1);
                code.writes_depth = true;
                emit(st);
                break;
            case Opcode::Phase:  // temporaries keep r, g, b only
                // One Mov of zero into each temporary's alpha. prune() removes those whose alpha
                // is overwritten or never read afterwards, so most shaders pay little for a phase.
                for (uint32_t r = 0; r < kPixelShaderTemps; ++r) {
                    PsStep z;
                    z.kind = PsStepKind::Mov;
                    z.mask = 8;
                    z.a[3] = ps_slot::kZero;
                    z.dst[3] = temp_slot(r, 3);
                    emit(z);
                }
                break;
            default:
                break;  // nop
        }
    }

    // Drops the channels (and steps) whose results nothing reads, going backwards from
    // the colour in r0; returns the slots read before any step writes them.
    Live prune() {
        Live live;
        // Only r0 is the shader's result; other temporaries become live only through steps that
        // lead to it.
        for (int c = 0; c < 4; ++c) live.set(temp_slot(0, c));
        std::vector<PsStep> kept;
        for (size_t i = code.steps.size(); i-- > 0;) {
            PsStep st = code.steps[i];
            uint8_t written = 0;
            for (int c = 0; c < 4; ++c)
                if ((st.mask & (1u << c)) && live.test(st.dst[c])) written |= uint8_t(1u << c);
            // A kill or a depth write matters even with no live result, and its sources must stay
            // alive as well.
            const bool effect = st.kind == PsStepKind::Texkill || st.kind == PsStepKind::Texdepth;
            if (!written && !effect) continue;
            // The narrowed mask also helps the choice of kernel: a texture read of which only
            // alpha is used gets mask 0x8, one of the shapes in kMasks.
            st.mask = written;
            // Clear the written slots before adding the read ones. For an add of r1 to r0 into r0,
            // the old r0 must be live above the step; in the opposite order it would be cleared
            // and the step that computed it dropped.
            for (int c = 0; c < 4; ++c)
                if (written & (1u << c)) live.reset(st.dst[c]);
            live |= slots_read(st);
            kept.push_back(st);
        }
        // The steps were collected from last to first, so they are put back in reverse.
        code.steps.assign(kept.rbegin(), kept.rend());
        return live;
    }

    // Drops the -8 .. 8 clamp from results that cannot leave the range: a forward pass
    // over each slot's bounds, where samples and colours lie in 0 .. 1, constants in
    // -1 .. 1 and coordinates are unbounded. Clamping a finite value inside the range
    // changes nothing, so the results are the same bits.
    void bound_results() {
        struct Range {
            bool bounded;
            float lo, hi;
        };
        // The helpers below return Range{} for the same thing: value initialisation sets `bounded`
        // to false.
        constexpr Range kUnbounded{false, 0, 0};
        Range range[ps_slot::kCount];
        for (uint32_t k = 0; k < ps_slot::kCount; ++k)
            range[k] = Range{true, 0.0f, 0.0f};  // temporaries start at 0
        // These loops rely on the slot order colours, coordinates, constants, one, each group
        // starting where the last ends.
        for (uint32_t k = ps_slot::kColour; k < ps_slot::kCoord; ++k)
            range[k] = Range{true, 0.0f, 1.0f};
        for (uint32_t k = ps_slot::kCoord; k < ps_slot::kConst; ++k) range[k] = kUnbounded;
        // The bounds hold for application constants too, because prepare_pixel_shader() passes
        // every constant through clamp_constant().
        for (uint32_t k = ps_slot::kConst; k < ps_slot::kOne; ++k)
            range[k] = Range{true, -1.0f, 1.0f};
        range[ps_slot::kOne] = Range{true, 1.0f, 1.0f};
        auto add = [](Range a, Range b) {
            return a.bounded && b.bounded ? Range{true, a.lo + b.lo, a.hi + b.hi} : Range{};
        };
        auto negate = [](Range a) { return Range{a.bounded, -a.hi, -a.lo}; };
        auto mul = [](Range a, Range b) {
            if (!a.bounded || !b.bounded) return Range{};
            // The extremes of a product lie at the corners. For -1 .. 1 times 0 .. 2 the corners
            // are 0, -2, 0 and 2, which gives -2 .. 2.
            const float p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
            Range r{true, p[0], p[0]};
            for (float v : p) r.lo = v < r.lo ? v : r.lo, r.hi = v > r.hi ? v : r.hi;
            return r;
        };
        // For a step that picks one of two values: the smallest range that holds both.
        auto either = [](Range a, Range b) {
            return a.bounded && b.bounded
                       ? Range{true, a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi}
                       : Range{};
        };
        // Going through mul() keeps lo below hi for a negative factor as well: 0 .. 1 scaled by -2
        // becomes -2 .. 0.
        auto scaled = [&](Range a, float k) { return mul(a, Range{true, k, k}); };
        auto modified = [&](Range a, SourceModifier m) {
            const Range half{true, 0.5f, 0.5f}, one{true, 1.0f, 1.0f};
            switch (m) {
                case SourceModifier::Negate:
                    return negate(a);
                case SourceModifier::Bias:
                    return add(a, negate(half));
                case SourceModifier::BiasNegate:
                    return add(half, negate(a));
                case SourceModifier::Sign:
                    // Maps 0 .. 1 to -0.5 .. 0.5 and then to -1 .. 1.
                    return scaled(add(a, negate(half)), 2.0f);
                case SourceModifier::SignNegate:
                    return scaled(add(half, negate(a)), 2.0f);
                case SourceModifier::Complement:
                    return add(one, negate(a));
                case SourceModifier::X2:
                    return scaled(a, 2.0f);
                case SourceModifier::X2Negate:
                    return scaled(a, -2.0f);
                default:
                    return a;
            }
        };
        // With a limit of 8 this is 7.5: the sum of two colours scaled by 4 has the bound 0 .. 8
        // and keeps its clamp, scaled by 2 it has 0 .. 4 and loses it.
        constexpr float kSafe =
            kPixelShaderMaxValue - 0.5f;  // a margin for the rounding of the bounds
        for (PsStep& st : code.steps) {
            // Results are gathered here and stored only after the whole step is evaluated, since a
            // step may write a register that its other channels still read, as a dot product of r0
            // into r0 does.
            Range res[4] = {};
            for (int c = 0; c < 4; ++c) {
                const Range x = range[st.a[c]], y = range[st.b[c]], z = range[st.c[c]];
                switch (st.kind) {
                    case PsStepKind::Mov:
                        res[c] = x;
                        break;
                    case PsStepKind::Add:
                        res[c] = add(x, y);
                        break;
                    case PsStepKind::Sub:
                        res[c] = add(x, negate(y));
                        break;
                    case PsStepKind::Mul:
                        res[c] = mul(x, y);
                        break;
                    case PsStepKind::Mad:
                        res[c] = add(mul(x, y), z);
                        break;
                    case PsStepKind::Lrp:
                        // The two uses of x are treated as independent, so the bound can be wider
                        // than the true result but not narrower: with x, y and z in 0 .. 1 it
                        // gives 0 .. 2.
                        res[c] = add(mul(x, y), mul(add(Range{true, 1.0f, 1.0f}, negate(x)), z));
                        break;
                    case PsStepKind::Cmp:
                    case PsStepKind::Cnd:
                        res[c] = either(y, z);
                        break;
                    case PsStepKind::Modify:
                        res[c] = modified(x, st.modifier);
                        break;
                    case PsStepKind::Dp3:
                    case PsStepKind::Dp4: {
                        // The same sum for each channel: a Dp3 of two operands in -1 .. 1 is
                        // bounded by -3 .. 3.
                        Range d = mul(range[st.a[0]], range[st.b[0]]);
                        for (int k = 1; k < (st.kind == PsStepKind::Dp4 ? 4 : 3); ++k)
                            d = add(d, mul(range[st.a[k]], range[st.b[k]]));
                        res[c] = d;
                        break;
                    }
                    case PsStepKind::Texld:
                        res[c] = Range{true, 0.0f, 1.0f};
                        break;
                    default:
                        res[c] = kUnbounded;
                        break;  // texcrd, bem (any bump matrix)
                }
                // Scaling comes before saturation, and saturation replaces whatever bound there
                // was, even an unbounded one.
                if (st.flags & ps_flag::kScale) res[c] = scaled(res[c], st.scale);
                if (st.flags & ps_flag::kSaturate) res[c] = Range{true, 0.0f, 1.0f};
            }
            // The clamp flag covers the whole step, so one written channel that may leave the
            // range keeps the clamp for the others too. Channels outside the mask are ignored.
            bool inside = true;
            for (int c = 0; c < 4; ++c)
                if (st.mask & (1u << c))
                    inside &= res[c].bounded && res[c].lo >= -kSafe && res[c].hi <= kSafe;
            if (inside) st.flags &= uint8_t(~ps_flag::kClamp);
            for (int c = 0; c < 4; ++c) {
                if (!(st.mask & (1u << c))) continue;
                Range& r = range[st.dst[c]];
                r = res[c];
                // A clamp that stays makes the result bounded again, so later steps can still be
                // proved to need none.
                if (st.flags & ps_flag::kClamp)
                    r = Range{true, -kPixelShaderMaxValue, kPixelShaderMaxValue};
            }
        }
    }

    // Finds the texld whose alpha decides the output's (see EarlyAlpha), going forward
    // over the steps: a slot's fact says whether its value lies in 0 .. 1 and whether it
    // is (exact) or is at most (not exact) the alpha step `texel` reads. Copies keep a
    // fact; a product with a factor in 0 .. 1 keeps the bound; saturating and clamping
    // change nothing in 0 .. 1. The texld then moves first where no step before it
    // touches what it writes or writes what it reads, so the results stay the same.
    void early_alpha() {
        // The defaults claim nothing, so a result that no case below describes cannot lead to an
        // early test.
        struct Fact {
            bool unit = false;
            int texel = -1;
            bool exact = false;
        };
        Fact fact[ps_slot::kCount];
        for (uint32_t k = ps_slot::kTemp; k < ps_slot::kCoord; ++k)
            fact[k].unit = true;  // temporaries start at 0; colours are saturated
        for (uint32_t r = 0; r < kPixelShaderConstants; ++r)
            for (int c = 0; c < 4; ++c) {
                const float v = code.definitions[r][c];  // the application's: any in -1 .. 1
                // Only a constant defined in the shader is known here; one from the application
                // may be negative, and a negative factor would break the bound. A NaN fails both
                // comparisons.
                fact[ps_slot::kConst + 4 * r + c].unit = code.defined[r] && v >= 0.0f && v <= 1.0f;
            }
        fact[ps_slot::kOne].unit = true;
        for (size_t i = 0; i < code.steps.size(); ++i) {
            const PsStep& st = code.steps[i];
            const bool scaled = st.flags & ps_flag::kScale;
            Fact res[4];
            for (int c = 0; c < 4; ++c) {
                if (!(st.mask & (1u << c))) continue;
                // Facts are looked up per slot, so a Mov that replicates a texel's alpha into
                // other channels carries the fact to each of them.
                const Fact x = fact[st.a[c]], y = fact[st.b[c]], z = fact[st.c[c]];
                Fact& r = res[c];
                switch (st.kind) {
                    case PsStepKind::Texld:
                        // Only channel 3 names the texel. The colour channels are in 0 .. 1 but
                        // say nothing about alpha.
                        r = Fact{true, c == 3 ? int(i) : -1, c == 3};
                        break;
                    case PsStepKind::Mov:
                        // A scaled copy loses the fact: twice an alpha of 0.4 is 0.8, above the
                        // texel's.
                        if (!scaled) r = x;
                        break;
                    case PsStepKind::Mul:
                        if (scaled) break;
                        // `exact` stays false for a product. A texel alpha of 0.6 times a colour
                        // alpha of 0.5 gives 0.3, so the texel is an upper limit and no longer the
                        // value itself.
                        r.unit = x.unit && y.unit;
                        if (x.texel >= 0 && y.unit)
                            r.texel = x.texel;
                        else if (y.texel >= 0 && x.unit)
                            r.texel = y.texel;
                        break;
                    case PsStepKind::Cmp:
                    case PsStepKind::Cnd:
                        // Either value may be picked, so both must be in 0 .. 1; which texel it
                        // came from is not known.
                        r.unit = !scaled && y.unit && z.unit;
                        break;
                    case PsStepKind::Modify:
                        // One minus x stays in 0 .. 1 but grows as the texel's alpha falls, so it
                        // cannot keep the bound.
                        r.unit = st.modifier == SourceModifier::Complement && x.unit;
                        break;
                    default:
                        break;
                }
                if (st.flags & ps_flag::kSaturate) r.unit = true;
            }
            for (int c = 0; c < 4; ++c)
                if (st.mask & (1u << c)) fact[st.dst[c]] = res[c];
        }
        // Channel 3 of r0 after the last step is the shader's alpha. `texel` is an index into the
        // steps, valid as long as their order is unchanged.
        const Fact& out = fact[temp_slot(0, 3)];
        if (out.texel < 0) return;
        const auto read = code.steps.begin() + out.texel;
        const Live reads = slots_read(*read), writes = slots_written(*read);
        bool movable = true;
        for (auto it = code.steps.begin(); it != read; ++it)
            movable &= ((slots_read(*it) | slots_written(*it)) & writes).none() &&
                       (slots_written(*it) & reads).none();
        EarlyAlpha& early = code.program.early;
        // Taken before the rotation, after which `read` refers to another step.
        early.source = read->dst[3];
        early.exact = out.exact;
        // Without a move, the steps up to and including the read run before the early test: a read
        // at index 4 gives a split of 5.
        early.split = uint8_t(out.texel + 1);
        if (movable) {
            // Brings the read to the front and shifts the steps before it back by one, their order
            // unchanged.
            std::rotate(code.steps.begin(), read, read + 1);
            early.split = 1;
            defer_inputs(slots_read(code.steps.front()));
        }
    }

    // Moves the coordinates the first step reads to the front of the inputs, where that
    // step reads nothing else, so that blocks the early test kills load no more.
    void defer_inputs(const Live& reads) {
        Live coords;
        for (const PsInput& in : code.coords) coords.set(in.slot);
        // A first step that also needs a constant or a temporary would require other inputs to be
        // loaded, so the order is left alone. This uses code.coords, so inputs() must have run.
        if ((reads & ~coords).any()) return;
        std::stable_partition(code.coords.begin(), code.coords.end(),
                              [&](const PsInput& in) { return reads.test(in.slot); });
        // Each slot is listed once in code.coords, so this count is the length of the front part:
        // 2 for a plain read, 3 with a divisor.
        code.early_coords = uint8_t(reads.count());
    }

    // Finds the first texld whose coordinates a later texld reads again, undivided both,
    // with nothing written to them between: the first keeps its plan and the later ones
    // share it, where the draw's samplers agree (see PsPlan). Runs on the steps' final
    // order, after the early read has moved.
    void share_reads() {
        std::vector<PsStep>& steps = code.steps;
        for (size_t i = 0; i < steps.size(); ++i) {
            PsStep& kept = steps[i];
            if (kept.kind != PsStepKind::Texld || kept.div != ps_slot::kNone) continue;
            uint8_t sharers = 0;
            for (size_t j = i + 1; j < steps.size(); ++j) {
                PsStep& st = steps[j];
                // Matching slots are enough, since no register is renamed. A divided read is
                // passed over because its sampled position also depends on the divisor.
                if (st.kind == PsStepKind::Texld && st.div == ps_slot::kNone &&
                    st.a[0] == kept.a[0] && st.a[1] == kept.a[1]) {
                    st.plan = PsPlan::Shares;
                    sharers |= uint8_t(1u << st.stage);
                }
                // Checked after the match because a texld reads its coordinates before it writes:
                // one that overwrites them can still share, but those after it cannot.
                const Live written = slots_written(st);
                if (written.test(kept.a[0]) || written.test(kept.a[1])) break;
            }
            if (!sharers) continue;
            kept.plan = PsPlan::Keeps;
            code.plan_stage = kept.stage;
            code.plan_sharers = sharers;
            // `plan_stage` and `plan_sharers` describe one plan, so the search ends at the first
            // read that has a sharer.
            return;
        }
    }

    // Returns the program's number for a vertex attribute, adding it at the end on first use.
    // Asking again for the same attribute gives the same number, so slots and steps may request it
    // in turn.
    uint8_t attribute(uint32_t vertex_attr) {
        PixelProgram& p = code.program;
        for (uint32_t k = 0; k < p.attr_count; ++k)
            if (p.attr_source[k] == vertex_attr) return uint8_t(k);
        p.attr_source[p.attr_count] = uint8_t(vertex_attr);
        return uint8_t(p.attr_count++);
    }

    // The block inputs: the slots the steps read before writing them, and the
    // attributes they come from. A coordinate set's u and v are adjacent attributes
    // (the level of detail of an affine triangle reads both planes).
    void inputs(const Live& live) {
        for (uint8_t slot = 0; slot < ps_slot::kCount; ++slot) {
            if (!live.test(slot)) continue;
            if (slot >= ps_slot::kColour && slot < ps_slot::kCoord) {
                // Slot kColour + 6, for instance, has v = 1 and c = 2, the blue of the specular
                // colour, vertex attribute 4 + 2 = 6.
                const uint32_t v = (slot - ps_slot::kColour) / 4, c = (slot - ps_slot::kColour) % 4;
                code.colours.push_back(
                    {slot, attribute((v == 0 ? kAttrDiffuse : kAttrSpecular) + c)});
            } else if (slot >= ps_slot::kCoord && slot < ps_slot::kConst) {
                const uint32_t t = (slot - ps_slot::kCoord) / 4, c = (slot - ps_slot::kCoord) % 4;
                const uint32_t first = kAttrTexCoord0 + kTexCoordWidth * t;
                // Both are requested, u first, even when only one is read; this is what makes them
                // adjacent. For set 2 they are vertex attributes 16 and 17.
                if (c < 2) attribute(first), attribute(first + 1);
                code.coords.push_back({slot, attribute(first + c)});
            } else if (slot >= ps_slot::kConst && slot < ps_slot::kOne) {
                // The second value is the offset within the constants, four per register: constant
                // 3, channel 1 is 13.
                code.constants.push_back({slot, uint8_t(slot - ps_slot::kConst)});
            } else if (slot == ps_slot::kOne) {
                code.uses_one = true;
            } else {
                code.zero_slots.push_back(slot);  // temporaries start at 0
            }
        }
        // Dividing the slot's offset by 4 gives the coordinate set, so the step records the
        // attribute of that set's u.
        for (PsStep& st : code.steps)
            if (st.kind == PsStepKind::Texld && st.interpolated)
                st.attr =
                    attribute(kAttrTexCoord0 + kTexCoordWidth * ((st.a[0] - ps_slot::kCoord) / 4));
    }
};

// Maps NaN, the one value not equal to itself, to 0 and infinities to -1 or 1. bound_results()
// counts on constants staying in -1 .. 1 when it removes clamps.
float clamp_constant(float v) {
    if (!(v == v)) return 0.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

// Builds `out` from scratch. At the end out.program.shader points at `out` itself, so the object
// has to stay at its address while the program is in use; a copy would still point at the
// original.
void translate_pixel_shader(const shader::ShaderProgram& program, PixelShaderCode& out) {
    out = PixelShaderCode{};
    Translator t{out};
    // Pointers into program.instructions, valid because the list is not changed here. Leaving out
    // definitions and nops puts the two halves of a co-issued pair next to each other.
    std::vector<const shader::ShaderInstruction*> body;
    for (const shader::ShaderInstruction& in : program.instructions) {
        if (in.opcode == Opcode::Def) {
            uint32_t c = in.destination.index;
            if (c < kPixelShaderConstants) {
                // A later definition of the same constant replaces the earlier one.
                out.defined[c] = true;
                out.definitions[c] = in.values;
            }
        } else if (in.opcode != Opcode::Nop) {
            body.push_back(&in);
        }
    }
    for (size_t i = 0; i < body.size(); ++i) {
        // The flag sits on the second instruction of a pair, so the first has to look one ahead.
        const bool pair = i + 1 < body.size() && body[i + 1]->coissue && body[i]->hasDestination;
        t.instruction(*body[i], pair);
        if (!pair) continue;
        // Advances past the second half, so from here on body[i - 1] is the first one.
        t.instruction(*body[++i], false);
        // The first result, held while the second read its sources, lands now.
        PsStep copy;
        copy.kind = PsStepKind::Mov;
        // The copy moves just the channels the first instruction wrote, so the second one's
        // results in the same register survive: a colour operation and an alpha operation can both
        // target r0.
        copy.mask = body[i - 1]->destination.writeMask & 0xF;
        const uint32_t dst =
            body[i - 1]->destination.index < kPixelShaderTemps ? body[i - 1]->destination.index : 0;
        for (int c = 0; c < 4; ++c) {
            copy.a[c] = uint8_t(ps_slot::kHold + c);
            copy.dst[c] = Translator::temp_slot(dst, c);
        }
        t.emit(copy);
    }
    // Pruning goes first so that inputs nothing needs are neither listed nor given attributes.
    t.inputs(t.prune());
    t.bound_results();
    // Needs the coordinate list from inputs(), which it may reorder.
    t.early_alpha();
    t.share_reads();
    // The kernel depends on the mask, flags, divisor and plan, which the passes above change, so
    // it is picked after them.
    for (PsStep& st : out.steps) st.kernel = ps_kernels::kernel_of(st);
    out.shape = ps_shapes::shape_of(out);
    out.program.output = RegCurrent;
    out.program.pairs_quads = out.program.samples_mask != 0;
    out.program.shader = &out;
}

// Fills the values that may differ between draws using the same translated shader. A constant
// defined in the shader takes precedence over the application's value for that register.
void prepare_pixel_shader(const PixelShaderCode& code, const DrawState& state,
                          PixelShaderValues& out) {
    out.interpreted = false;
    out.stepwise = false;
    out.shared_stages = 0;  // set once the draw's samplers are decoded
    for (uint32_t c = 0; c < kPixelShaderConstants; ++c)
        for (int k = 0; k < 4; ++k)
            out.constants[c][k] =
                clamp_constant(code.defined[c] ? code.definitions[c][k] : state.ps_constants[c][k]);
    static constexpr uint32_t kBump[4] = {kBumpEnvMat00, kBumpEnvMat01, kBumpEnvMat10,
                                          kBumpEnvMat11};
    for (uint32_t s = 0; s < kStageCount; ++s)
        for (int k = 0; k < 4; ++k) {
            // The state holds the float's bit pattern. A value that is infinite or NaN becomes 0,
            // so it cannot spread through the bump arithmetic.
            float m = bits_float(state.stage_states[s][kBump[k]]);
            out.bump_matrix[s][k] = std::isfinite(m) ? m : 0.0f;
        }
}

}  // namespace raster
