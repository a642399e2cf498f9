/*
 * Turns a draw's raw render, sampler and stage states into the records that the pixel kernels
 * read, replacing many out-of-range values with defaults and combining dependent states up front,
 * so that the per-pixel code need not. Output and sampler decoding each work from the draw state
 * alone, while the comparison of sample plans works on samplers already decoded. The program cache
 * reduces the stage states to a key and compiles a pixel program only when that key is new.
 */
#include "platform/raster/state_decoding.h"

#include <algorithm>
#include <cmath>

namespace raster {
namespace {

// The range test relies on the comparison codes being contiguous from Never to Always; anything
// outside passes every pixel.
uint32_t valid_cmp(uint32_t f) {
    return f >= cmp::Never && f <= cmp::Always ? f : cmp::Always;
}
uint32_t valid_stencil_op(uint32_t op) {
    return op >= stencilop::Keep && op <= stencilop::Decr ? op : stencilop::Keep;
}

// Magnification and minification must read something, so None becomes Point here; a mip filter of
// None means no mipmapping and is caught before this is called. Any other value, including those
// beyond Linear, reads as Linear.
uint32_t filter_of(uint32_t f) {
    return f == texfilter::None || f == texfilter::Point ? texfilter::Point : texfilter::Linear;
}

}  // namespace

// Channels 0 to 3 are red, green, blue and alpha, while the packed word has alpha on top: for
// 0x80FF0000, channel 0 gives 1.0 and channel 3 gives 128/255, about 0.502.
float colour_channel(uint32_t argb, int ch) {
    static constexpr int kShift[4] = {16, 8, 0, 24};
    return float((argb >> kShift[ch]) & 255) / 255.0f;
}

OutputState decode_output(const DrawState& s) {
    const auto& r = s.render_states;
    OutputState om;
    om.alpha_test = r[rs::AlphaTestEnable] != 0;
    om.alpha_func = valid_cmp(r[rs::AlphaFunc]);
    om.alpha_ref = r[rs::AlphaRef] & 0xFF;
    const Surface* ds = s.depth_stencil.get();
    // Without a depth surface both the depth test and stencil stay off, whatever the states say,
    // so no kernel follows a null surface for them.
    om.depth_test = ds && r[rs::ZEnable] != 0;
    om.depth_func = valid_cmp(r[rs::ZFunc]);
    // Depth is written only while the test is on; ZWriteEnable alone has no effect.
    om.depth_write = om.depth_test && r[rs::ZWriteEnable] != 0;
    om.stencil = ds && has_stencil(ds->format()) && r[rs::StencilEnable] != 0;
    om.face[0] =
        StencilFace{valid_cmp(r[rs::StencilFunc]), valid_stencil_op(r[rs::StencilFail]),
                    valid_stencil_op(r[rs::StencilZFail]), valid_stencil_op(r[rs::StencilPass])};
    // With two-sided mode off both faces hold the same operations, so a face can be picked by
    // winding without looking at the mode.
    om.face[1] = r[rs::TwoSidedStencilMode] ? StencilFace{valid_cmp(r[rs::CcwStencilFunc]),
                                                          valid_stencil_op(r[rs::CcwStencilFail]),
                                                          valid_stencil_op(r[rs::CcwStencilZFail]),
                                                          valid_stencil_op(r[rs::CcwStencilPass])}
                                            : om.face[0];
    om.stencil_ref = r[rs::StencilRef] & 0xFF;
    om.stencil_mask = r[rs::StencilMask] & 0xFF;
    om.stencil_write_mask = r[rs::StencilWriteMask] & 0xFF;
    om.blend = r[rs::AlphaBlendEnable] != 0;
    auto factors = [](uint32_t src, uint32_t dst, uint32_t& out_src, uint32_t& out_dst) {
        // The two Both codes set the pair from the source factor alone, and the destination state
        // given with them is ignored.
        if (src == blend::BothSrcAlpha) {
            src = blend::SrcAlpha;
            dst = blend::InvSrcAlpha;
        } else if (src == blend::BothInvSrcAlpha) {
            src = blend::InvSrcAlpha;
            dst = blend::SrcAlpha;
        }
        out_src = src;
        out_dst = dst;
    };
    factors(r[rs::SrcBlend], r[rs::DestBlend], om.src, om.dst);
    om.op = r[rs::BlendOp];
    if (r[rs::SeparateAlphaBlendEnable]) {
        factors(r[rs::SrcBlendAlpha], r[rs::DestBlendAlpha], om.src_a, om.dst_a);
        om.op_a = r[rs::BlendOpAlpha];
    } else {
        // Alpha copies the resolved colour factors, not the raw states, so a Both code is already
        // expanded here.
        om.src_a = om.src;
        om.dst_a = om.dst;
        om.op_a = om.op;
    }
    for (int c = 0; c < 4; ++c) om.blend_factor[c] = colour_channel(r[rs::BlendFactor], c);
    om.write_mask = r[rs::ColorWriteEnable] & 0xF;
    // The alpha test rejects a pixel only once its colour is known. Depth and stencil must then
    // wait for shading, or a rejected pixel would already have updated them.
    om.early_depth = !om.alpha_test;
    return om;
}

SamplerDesc decode_sampler(const DrawState& s, uint32_t stage) {
    SamplerDesc d;
    const TextureBinding& t = s.textures[stage];
    const auto& ss = s.sampler_states[stage];
    d.level_count = t.level_count;
    for (uint32_t l = 0; l < t.level_count; ++l) {
        const Surface& lv = *t.levels[l];
        float w = float(lv.width()), h = float(lv.height());
        // The last five fields (fixed-point sizes, column and row masks, row shift) serve
        // only wrapped reads of levels whose pitches are powers of two (wrapped_trilinear
        // samplers, and the kernels' wrapped_bilinear); for any other pitch the row shift
        // and mask mean nothing and no read takes them.
        const uint32_t row_shift = lv.pitch() ? uint32_t(__builtin_ctz(lv.pitch())) : 0;
        // For a 256 by 128 level of 4-byte texels with a pitch of 1024, the row shift is 10, the
        // last column's offset 255 * 4 = 1020 and the last row's 127 << 10 = 130048. The data
        // pointer is borrowed, so the surface must outlive the descriptor.
        d.levels[l] = TextureLevel{lv.data(),
                                   lv.pitch(),
                                   lv.width(),
                                   lv.height(),
                                   w,
                                   h,
                                   1.0f / w,
                                   1.0f / h,
                                   0.5f / w,
                                   0.5f / h,
                                   w * 256.0f,
                                   h * 256.0f,
                                   int32_t((lv.width() - 1) * 4),
                                   int32_t((lv.height() - 1) << row_shift),
                                   row_shift};
    }
    d.format = t.level_count ? t.levels[0]->format() : Format::Unknown;
    auto mode = [](uint32_t m) {
        return m >= texaddress::Wrap && m <= texaddress::MirrorOnce ? m : texaddress::Wrap;
    };
    d.address_u = mode(ss[ss::AddressU]);
    d.address_v = mode(ss[ss::AddressV]);
    d.border_argb = ss[ss::BorderColor];
    d.mag = filter_of(ss[ss::MagFilter]);
    d.min = filter_of(ss[ss::MinFilter]);
    d.mip = ss[ss::MipFilter] == texfilter::None ? texfilter::None : filter_of(ss[ss::MipFilter]);
    // The state holds the bits of a float. NaN would pass through the clamp, so non-finite values
    // become 0 first.
    float bias = bits_float(ss[ss::MipMapLodBias]);
    d.lod_bias = std::isfinite(bias) ? std::clamp(bias, -64.0f, 64.0f) : 0.0f;
    // MAXMIPLEVEL bounds the mip levels; without mipmapping only level 0 is sampled.
    uint32_t base = d.mip == texfilter::None ? 0 : ss[ss::MaxMipLevel];
    // Zero levels are handled apart because the unsigned subtraction would wrap. With 5 levels the
    // last is 4, and a MAXMIPLEVEL of 7 gives a base level of 4.
    d.last_level = t.level_count == 0 ? 0 : t.level_count - 1;
    d.base_level = std::min(base, d.last_level);
    auto power_of_two = [](uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
    d.wrapped_trilinear = (d.format == Format::A8R8G8B8 || d.format == Format::X8R8G8B8) &&
                          d.mag == texfilter::Linear && d.min == texfilter::Linear &&
                          d.mip == texfilter::Linear && d.level_count > 1 &&
                          d.address_u == texaddress::Wrap && d.address_v == texaddress::Wrap;
    // One level that breaks the layout clears the flag for the whole chain. A pitch of 4 * width
    // with a power-of-two width is itself a power of two, which the row shift and masks depend on.
    for (uint32_t l = 0; l < d.level_count; ++l)
        d.wrapped_trilinear &= power_of_two(d.levels[l].width) &&
                               power_of_two(d.levels[l].height) &&
                               d.levels[l].pitch == 4 * d.levels[l].width;
    // If the two filters differ, the level of detail is still needed to choose between them, even
    // with one level.
    d.single_level = d.mag == d.min && (d.mip == texfilter::None || d.level_count == 1);
    d.packed_pair = !d.single_level && packed_texels(d);
    return d;
}

// Two samplers match when the same coordinates lead to the same levels, texel offsets and weights.
// Data pointers and the choice between the two 32-bit formats may differ, because they affect only
// what is fetched. Border colours need no comparison, as border addressing was ruled out above.
bool same_sample_plan(const SamplerDesc& a, const SamplerDesc& b) {
    if (!packed_texels(a) || !packed_texels(b) || a.reference_sampling || b.reference_sampling)
        return false;
    if (a.level_count != b.level_count || a.level_count == 0 || a.base_level != b.base_level ||
        a.mag != b.mag || a.min != b.min || a.mip != b.mip || a.address_u != b.address_u ||
        a.address_v != b.address_v || !(a.lod_bias == b.lod_bias))
        return false;
    for (uint32_t l = 0; l < a.level_count; ++l) {
        const TextureLevel &x = a.levels[l], &y = b.levels[l];
        // Pitch counts as well as size, because row offsets in bytes follow from it.
        if (x.width != y.width || x.height != y.height || x.pitch != y.pitch) return false;
    }
    return true;
}

// The translated code names the candidate stages once for every draw, but samplers change between
// draws, so each candidate is checked against the plan stage's sampler here. Bit n of the result
// stands for stage n.
uint8_t shared_read_stages(const PixelShaderCode& code, const SamplerDesc* samplers) {
    uint8_t shared = 0;
    for (uint32_t st = 0; st < kStageCount; ++st)
        if ((code.plan_sharers & (1u << st)) &&
            same_sample_plan(samplers[code.plan_stage], samplers[st]))
            shared |= uint8_t(1u << st);
    return shared;
}

// Texture coordinates fill the end of the vertex attributes in equal runs, one per stage, so
// dividing the offset by the run length gives the stage: an attribute kPerStage past
// kAttrTexCoord0 belongs to stage 1.
uint32_t stages_read_by(const PixelProgram& program) {
    constexpr uint32_t kPerStage = (kVertexAttributes - kAttrTexCoord0) / kStageCount;
    uint32_t stages = 0;
    for (uint32_t k = 0; k < program.attr_count; ++k)
        if (program.attr_source[k] >= kAttrTexCoord0)
            stages |= 1u << ((program.attr_source[k] - kAttrTexCoord0) / kPerStage);
    return stages;
}

// The key holds nine states per stage, then a mask of the stages with a texture (stages 0 and 2
// give 5), then the specular flag. Any further state that compilation comes to depend on must join
// it, or draws that differ there would share a program.
PixelProgramCache::Key PixelProgramCache::key_of(const DrawState& s) {
    Key k{};
    size_t i = 0;
    static constexpr uint32_t kStates[9] = {tss::ColorOp,   tss::ColorArg1, tss::ColorArg2,
                                            tss::ColorArg0, tss::AlphaOp,   tss::AlphaArg1,
                                            tss::AlphaArg2, tss::AlphaArg0, tss::ResultArg};
    uint32_t textures = 0;
    for (uint32_t st = 0; st < kStageCount; ++st) {
        for (uint32_t v : kStates) k[i++] = s.stage_states[st][v];
        if (s.textures[st].level_count) textures |= 1u << st;
    }
    k[i++] = textures;
    // Reduced to 0 or 1, so that different non-zero values do not compile the same program twice.
    k[i++] = s.render_states[rs::SpecularEnable] != 0;
    return k;
}

// Each word is mixed in before the multiply, so order matters; overflow wraps harmlessly in
// unsigned arithmetic, and colliding keys are still told apart by comparison.
size_t PixelProgramCache::KeyHash::operator()(const Key& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : k) h = (h ^ v) * 1099511628211ull;
    return size_t(h);
}

// The map owns each program through a pointer, so the address returned stays good when later
// insertions rehash the table, for as long as the entry remains.
const PixelProgram* PixelProgramCache::program_for(const DrawState& s) {
    Key key = key_of(s);
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.get();
    auto p = std::make_unique<PixelProgram>();
    compile_pixel_program(s, *p);
    return programs_.emplace(key, std::move(p)).first->second.get();
}

}  // namespace raster
