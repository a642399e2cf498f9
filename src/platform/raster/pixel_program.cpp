#include "platform/raster/pixel_program.h"

#include <algorithm>

namespace raster {
namespace {

uint32_t argument_count(uint32_t op) {
    switch (op) {
        case top::SelectArg1:
        case top::SelectArg2:
            return 1;
        case top::MultiplyAdd:
        case top::Lerp:
            return 3;
        default:
            return 2;
    }
}

// The arguments an operation reads, as stage-state indices, in the order arg1, arg2, arg0.
void argument_states(uint32_t op, bool alpha, uint32_t out[3], uint32_t& count) {
    uint32_t a1 = alpha ? tss::AlphaArg1 : tss::ColorArg1;
    uint32_t a2 = alpha ? tss::AlphaArg2 : tss::ColorArg2;
    uint32_t a0 = alpha ? tss::AlphaArg0 : tss::ColorArg0;
    count = 0;
    if (op == top::SelectArg2) {
        out[count++] = a2;
        return;
    }
    out[count++] = a1;
    if (argument_count(op) >= 2) out[count++] = a2;
    if (argument_count(op) == 3) out[count++] = a0;
}

bool is_valid_op(uint32_t op) {
    return op >= top::SelectArg1 && op <= top::Lerp;
}

bool op_reads_texture_alpha(uint32_t op) {
    return op == top::BlendTextureAlpha || op == top::BlendTextureAlphaPm;
}

struct Builder {
    PixelProgram& p;
    uint8_t attribute(uint32_t vertex_attr, uint32_t width) {
        for (uint32_t k = 0; k < p.attr_count; ++k)
            if (p.attr_source[k] == vertex_attr) return uint8_t(k);
        uint32_t k = p.attr_count;
        for (uint32_t i = 0; i < width; ++i)
            p.attr_source[p.attr_count++] = uint8_t(vertex_attr + i);
        return uint8_t(k);
    }
    Step& add(StepKind kind) {
        Step& s = p.steps[p.step_count++];
        s = Step{};
        s.kind = kind;
        return s;
    }
};

// Operations the packed form has: selections, products, sums and blends by an alpha.
bool packed_op(uint32_t op) {
    switch (op) {
        case top::SelectArg1:
        case top::SelectArg2:
        case top::Modulate:
        case top::Modulate2x:
        case top::Modulate4x:
        case top::Add:
        case top::Subtract:
        case top::BlendDiffuseAlpha:
        case top::BlendTextureAlpha:
        case top::BlendFactorAlpha:
        case top::BlendCurrentAlpha:
            return true;
        default:
            return false;
    }
}

// The byte lanes of channels ch0 .. ch1-1 (red, green, blue, alpha).
uint32_t channel_mask(const Step& st) {
    static constexpr uint32_t kChannel[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    uint32_t m = 0;
    for (int ch = st.ch0; ch < st.ch1 && ch < 4; ++ch) m |= kChannel[ch];
    return m;
}

// What the analysis of the output alpha knows of a register's alpha: that it lies in
// 0 .. 1, and whether it is (exact) or is at most (not exact) the alpha of the texel
// that Sample step `texel` reads.
struct AlphaFact {
    bool unit = false;
    int texel = -1;
    bool exact = false;
};

// An argument's alpha: AlphaReplicate leaves an alpha as it is; a complement of a
// value in 0 .. 1 stays in 0 .. 1 but no longer bounds anything.
AlphaFact argument_alpha(const AlphaFact& f, uint8_t mod) {
    return (mod & ta::Complement) ? AlphaFact{f.unit, -1, false} : f;
}

// Finds the texel whose alpha decides the output's, going forward over the steps,
// and moves its Sample step first: it reads only its coordinates and writes only its
// own register, which no other step writes, so the results stay the same.
void find_early_alpha(PixelProgram& p) {
    AlphaFact reg[RegCount];
    reg[RegTFactor].unit = reg[RegZero].unit = true;  // colours, in 0 .. 1
    for (uint32_t s = 0; s < kStageCount; ++s) reg[RegConstant0 + s].unit = true;
    for (uint32_t i = 0; i < p.step_count; ++i) {
        const Step& st = p.steps[i];
        switch (st.kind) {
            case StepKind::Sample:
                reg[st.dst] = AlphaFact{true, int(i), true};
                break;
            case StepKind::Interpolate:
                reg[st.dst] = AlphaFact{true, -1, false};
                break;
            case StepKind::ClearTemp:
                reg[RegTemp] = AlphaFact{true, -1, false};
                break;
            case StepKind::CopyAlpha:
                reg[st.dst] = reg[st.src[0]];
                break;
            case StepKind::Combine: {
                if (st.ch1 != 4) break;  // the colour channels alone
                const AlphaFact a1 = argument_alpha(reg[st.src[0]], st.mod[0]);
                const AlphaFact a2 = argument_alpha(reg[st.src[1]], st.mod[1]);
                AlphaFact r{true, -1, false};  // every other operation saturates
                if (st.op == top::SelectArg1 || st.op == top::SelectArg2) {
                    r = st.op == top::SelectArg1 ? a1 : a2;
                } else if (st.op == top::Modulate) {
                    // A product with a factor in 0 .. 1 is at most the other factor.
                    r.unit = a1.unit && a2.unit;
                    if (a1.texel >= 0 && a2.unit)
                        r.texel = a1.texel;
                    else if (a2.texel >= 0 && a1.unit)
                        r.texel = a2.texel;
                }
                reg[st.dst] = r;
                break;
            }
            case StepKind::AddSpecular:
                break;  // colour only
        }
    }
    const AlphaFact& out = reg[p.output];
    if (out.texel < 0) return;
    std::rotate(p.steps.begin(), p.steps.begin() + out.texel, p.steps.begin() + out.texel + 1);
    p.early.split = 1;
    p.early.source = p.steps[0].dst;
    p.early.exact = out.exact;
}

}  // namespace

void compile_pixel_program(const DrawState& state, PixelProgram& out) {
    out = PixelProgram{};
    Builder b{out};

    // Find the stages that run: the cascade ends at the first disabled stage, or at
    // the first one whose colour operation reads a texture that is not there. On a
    // stage without a texture, an alpha operation's TEXTURE reads DIFFUSE instead (the
    // documented behaviour of ALPHAARG1's default), so alpha arguments never end the
    // cascade, and neither does an argument that no operation of the stage reads.
    uint32_t active = 0;
    bool reads_diffuse = false, reads_specular = false, reads_temp = false;
    for (uint32_t s = 0; s < kStageCount; ++s) {
        const auto& t = state.stage_states[s];
        uint32_t cop = t[tss::ColorOp];
        if (!is_valid_op(cop)) break;
        uint32_t aop = t[tss::AlphaOp];
        bool reads_texture[2] = {false, false};  // by the colour and by the alpha operation
        for (int alpha = 0; alpha < 2; ++alpha) {
            uint32_t op = alpha ? aop : cop;
            if (alpha && cop == top::DotProduct3) continue;
            if (!is_valid_op(op)) {
                reads_diffuse |=
                    s == 0;  // a disabled alpha passes CURRENT through, the diffuse at stage 0
                continue;
            }
            uint32_t args[3], n;
            argument_states(op, alpha, args, n);
            reads_texture[alpha] |= op_reads_texture_alpha(op);
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t sel = t[args[i]] & ta::SelectMask;
                reads_texture[alpha] |= sel == ta::Texture;
                reads_diffuse |= sel == ta::Diffuse || (sel == ta::Current && s == 0);
                reads_specular |= sel == ta::Specular;
                reads_temp |= sel == ta::Temp;
            }
            reads_diffuse |=
                op == top::BlendDiffuseAlpha || (op == top::BlendCurrentAlpha && s == 0);
        }
        const bool bound = state.textures[s].level_count != 0;
        if (reads_texture[0] && !bound) break;
        if (reads_texture[1] && !bound) reads_diffuse = true;
        if (bound && (reads_texture[0] || reads_texture[1])) out.samples_mask |= 1u << s;
        ++active;
    }
    bool specular_add = state.render_states[rs::SpecularEnable] != 0;
    if (active == 0) reads_diffuse = true;
    reads_specular |= specular_add;

    if (reads_diffuse) {
        Step& s = b.add(StepKind::Interpolate);
        s.attr = b.attribute(kAttrDiffuse, 4);
        s.dst = RegDiffuse;
    }
    if (reads_specular) {
        Step& s = b.add(StepKind::Interpolate);
        s.attr = b.attribute(kAttrSpecular, 4);
        s.dst = RegSpecular;
    }
    if (reads_temp) b.add(StepKind::ClearTemp);
    for (uint32_t s = 0; s < active; ++s) {
        if (!(out.samples_mask & (1u << s))) continue;
        Step& step = b.add(StepKind::Sample);
        step.stage = uint8_t(s);
        step.attr = b.attribute(kAttrTexCoord0 + kTexCoordWidth * s, 2);
        step.dst = uint8_t(RegTexture0 + s);
    }

    uint8_t current = RegDiffuse;
    uint8_t output = RegDiffuse;
    // TEXTURE on a running stage that samples nothing is an alpha read without a texture.
    auto texture_of = [&](uint32_t stage) -> uint8_t {
        return out.samples_mask & (1u << stage) ? uint8_t(RegTexture0 + stage)
                                                : uint8_t(RegDiffuse);
    };
    auto reg_of = [&](uint32_t sel, uint32_t stage) -> uint8_t {
        switch (sel & ta::SelectMask) {
            case ta::Diffuse:
                return RegDiffuse;
            case ta::Current:
                return current;
            case ta::Texture:
                return texture_of(stage);
            case ta::TFactor:
                return RegTFactor;
            case ta::Specular:
                return RegSpecular;
            case ta::Temp:
                return RegTemp;
            case ta::Constant:
                return uint8_t(RegConstant0 + stage);
            default:
                return RegZero;
        }
    };
    for (uint32_t s = 0; s < active; ++s) {
        const auto& t = state.stage_states[s];
        uint8_t dst = (t[tss::ResultArg] & ta::SelectMask) == ta::Temp ? RegTemp : RegCurrent;
        uint32_t cop = t[tss::ColorOp], aop = t[tss::AlphaOp];
        for (int alpha = 0; alpha < 2; ++alpha) {
            uint32_t op = alpha ? aop : cop;
            if (alpha && cop == top::DotProduct3) break;  // DOTPRODUCT3 wrote all four channels
            if (alpha && (!is_valid_op(op) ||
                          (op >= top::ModulateAlphaAddColor && op <= top::BumpEnvMapLuminance))) {
                if (op == top::Disable || !is_valid_op(op)) {
                    Step& c = b.add(StepKind::CopyAlpha);  // alpha passes through
                    c.dst = dst;
                    c.src[0] = current;
                    continue;
                }
                op = top::SelectArg1;
            }
            if (op == top::PreModulate || op == top::BumpEnvMap || op == top::BumpEnvMapLuminance)
                op = top::SelectArg1;
            Step& c = b.add(StepKind::Combine);
            c.op = uint8_t(op);
            c.dst = dst;
            c.ch0 = alpha ? 3 : 0;
            c.ch1 = alpha ? 4 : (op == top::DotProduct3 ? 4 : 3);
            uint32_t args[3], n;
            argument_states(op, alpha, args, n);
            // Operands land in src[0] = arg1, src[1] = arg2, src[2] = arg0.
            uint32_t slot_of[3] = {0, 1, 2};
            if (op == top::SelectArg2) slot_of[0] = 1;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t v = t[args[i]];
                c.src[slot_of[i]] = reg_of(v, s);
                c.mod[slot_of[i]] = uint8_t(v & (ta::Complement | ta::AlphaReplicate));
            }
            switch (op) {
                case top::BlendDiffuseAlpha:
                    c.alpha_src = RegDiffuse;
                    break;
                case top::BlendTextureAlpha:
                case top::BlendTextureAlphaPm:
                    c.alpha_src = texture_of(s);
                    break;
                case top::BlendFactorAlpha:
                    c.alpha_src = RegTFactor;
                    break;
                case top::BlendCurrentAlpha:
                    c.alpha_src = current;
                    break;
                default:
                    break;
            }
        }
        output = dst;
        if (dst == RegCurrent) current = RegCurrent;
    }
    out.output = output;
    if (specular_add) {
        Step& s = b.add(StepKind::AddSpecular);
        s.dst = output;
    }
    find_early_alpha(out);
    out.pairs_quads = out.samples_mask != 0;
    compile_packed(out, out.packed);
}

namespace {

// Marks a packed program whose steps are a colour, a texture read and their product
// (PackedProgram::texture_times_colour): an Interpolate and a Sample in either order,
// then a full Modulate of the two without modifiers, or a Modulate of the colour
// channels and a copy of the texel's alpha over it. A product's operands commute, so
// either order of them is taken too.
void find_texture_times_colour(PackedProgram& out) {
    if (out.count < 3 || out.count > 4) return;
    const PackedStep* st = out.steps.data();
    const uint8_t colour_step = st[0].kind == StepKind::Interpolate ? 0 : 1;
    const PackedStep &colour = st[colour_step], &read = st[1 - colour_step], &m = st[2];
    const uint8_t product = m.dst;
    if (colour.kind != StepKind::Interpolate || read.kind != StepKind::Sample ||
        m.kind != StepKind::Combine || m.op != top::Modulate || (m.mod[0] | m.mod[1]) != 0 ||
        colour.dst == read.dst || product == read.dst || product != out.output)
        return;
    if (!((m.src[0] == colour.dst && m.src[1] == read.dst) ||
          (m.src[0] == read.dst && m.src[1] == colour.dst)))
        return;
    if (out.count == 3) {
        if (m.mask != 0xFFFFFFFFu) return;
        out.texel_alpha = false;
    } else {
        const PackedStep& a = st[3];
        if ((m.mask != 0xFFFFFFFFu && m.mask != 0x00FFFFFFu) || a.kind != StepKind::CopyAlpha ||
            a.mask != 0xFF000000u || a.src[0] != read.dst || a.dst != product || a.old != product)
            return;
        out.texel_alpha = true;
    }
    out.colour_step = colour_step;
    out.texture_times_colour = true;
}

}  // namespace

void compile_packed(const PixelProgram& p, PackedProgram& out) {
    out = PackedProgram{};
    if (p.shader) return;  // a pixel shader runs in float
    uint8_t name[RegCount];
    for (uint32_t r = 0; r < RegCount; ++r) name[r] = uint8_t(r);
    for (uint32_t i = 0; i < p.step_count; ++i) {
        const Step& st = p.steps[i];
        PackedStep ps;
        ps.kind = st.kind;
        ps.step = uint8_t(i);
        ps.op = st.op;
        ps.dst = st.dst;
        ps.old = name[st.dst];
        ps.src[0] = name[st.src[0]];
        ps.src[1] = name[st.src[1]];
        ps.mod[0] = st.mod[0];
        ps.mod[1] = st.mod[1];
        ps.alpha_src = name[st.alpha_src];
        ps.attr = st.attr;
        switch (st.kind) {
            case StepKind::Combine: {
                if (!packed_op(st.op)) {
                    out = PackedProgram{};
                    return;
                }
                ps.mask = channel_mask(st);
                const Step* next = i + 1 < p.step_count ? &p.steps[i + 1] : nullptr;
                if (next && next->kind == StepKind::Combine && next->op == st.op &&
                    next->dst == st.dst && st.ch0 == 0 && st.ch1 == 3 && next->ch0 == 3 &&
                    next->ch1 == 4 && next->src[0] == st.src[0] && next->src[1] == st.src[1] &&
                    next->mod[0] == st.mod[0] && next->mod[1] == st.mod[1] &&
                    next->alpha_src == st.alpha_src) {
                    // The alpha operation reads only alpha channels, which the colour one leaves
                    // alone.
                    ps.mask = 0xFFFFFFFFu;
                    ++i;
                }
                bool select = (st.op == top::SelectArg1 || st.op == top::SelectArg2);
                int k = st.op == top::SelectArg2 ? 1 : 0;
                if (select && ps.mask == 0xFFFFFFFFu && ps.mod[k] == 0) {
                    name[st.dst] = ps.src[k];
                    continue;
                }
                if (select && ps.mod[k] == 0) {
                    // A plain select of some channels copies their byte lanes.
                    ps.kind = StepKind::CopyAlpha;
                    ps.src[0] = ps.src[k];
                }
                break;
            }
            case StepKind::CopyAlpha:
                ps.mask = 0xFF000000u;
                break;
            case StepKind::AddSpecular:
                ps.src[0] = name[st.dst];
                break;
            case StepKind::ClearTemp:
                ps.dst = RegTemp;
                break;
            default:
                break;
        }
        name[ps.dst] = ps.dst;
        out.steps[out.count++] = ps;
        if (p.early.split == i + 1) out.early_split = uint8_t(out.count);
    }
    out.output = name[p.output];
    out.runs = true;
    find_texture_times_colour(out);
}

}  // namespace raster
