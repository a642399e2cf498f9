/*
 * Turns a draw's vertices into clip-space positions, colours and texture coordinates.
 * prepare_vertex_setup() decodes the draw state once into a VertexSetup, and process_vertices()
 * then reads that setup, without changing it, for a range of vertices. Control takes one of three
 * paths: a vertex shader run over batches, pre-transformed positions turned back into clip space,
 * or the fixed-function steps of tweening, transform and lighting. Vertex data reaches all three
 * through find(), which locates an element in the layout, and read(), which checks bounds and
 * expands it to four floats. Vectors are rows that stand to the left of the matrix.
 */
#include "platform/raster/vertex_processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/raster/shader_translation.h"

namespace raster {
namespace {

// With row vectors, v * (a * b) applies a first, so a chain is written in the order it acts:
// world, then view, then projection.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

// Inverse-transpose of the upper 3x3 (the normal transform), identity if singular.
Matrix normal_matrix(const Matrix& m) {
    const float(&a)[4][4] = m.m;
    // The cofactors carry their signs already: c01, for example, has its two products swapped
    // instead of being negated later. For a matrix that scales x by 2, c00 is 1, c11 and c22 are 2
    // and det is 2, so the result scales x by 0.5 and leaves y and z alone, which keeps normals
    // perpendicular to the stretched surface.
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float c10 = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    float c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    float c12 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    float c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    float c21 = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    float c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    Matrix r = kIdentity;
    // The finite test also catches a determinant that overflowed or came from NaN entries, which a
    // comparison with zero would let through to the division.
    if (det == 0.0f || !std::isfinite(det)) return r;
    float inv = 1.0f / det;
    // The inverse is the transposed cofactor matrix over det; its transpose is the cofactors.
    r.m[0][0] = c00 * inv;
    r.m[0][1] = c01 * inv;
    r.m[0][2] = c02 * inv;
    r.m[1][0] = c10 * inv;
    r.m[1][1] = c11 * inv;
    r.m[1][2] = c12 * inv;
    r.m[2][0] = c20 * inv;
    r.m[2][1] = c21 * inv;
    r.m[2][2] = c22 * inv;
    return r;
}

// Each output component reads all four inputs, so out must not overlap v: an early write would
// corrupt the later sums.
void transform4(const float v[4], const Matrix& m, float out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
}

// Row vector times the 3x3 part (the normal transform uses the inverse-transpose
// as a right-hand matrix: n' = n * (M^-1)^T).
void transform3(const float v[3], const Matrix& m, float out[3]) {
    // Row 3, the translation, is left out, so directions and normals turn and scale but do not
    // move. As in transform4(), out must not overlap v.
    for (int j = 0; j < 3; ++j) out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j];
}

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector stays zero instead of becoming NaN, and a NaN length fails the test too, so
// callers may pass a missing normal as 0, 0, 0.
void normalize3(float v[3]) {
    float l = std::sqrt(dot3(v, v));
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// Widens a 16-bit float by moving its exponent bias from 15 to 127, hence the 112, and its 10-bit
// mantissa to the top of a 23-bit one. For 0x3C00, e is 15 and m is 0, so the bits become 127 <<
// 23, which is 1.0.
float half_to_float(uint16_t h) {
    uint32_t s = uint32_t(h >> 15) << 31, e = (h >> 10) & 31, m = h & 1023;
    uint32_t bits;
    // Exponent 0 marks zero and the subnormals, which have no implied leading 1, so the mantissa
    // is scaled directly: 0x0001 gives 2^-24. Negating f also preserves a negative zero.
    if (e == 0) {
        float f = std::ldexp(float(m), -24);
        return s ? -f : f;
    }
    // Infinity and NaN need the full 8-bit exponent; adding 112 to 31 would give 143, an ordinary
    // finite number.
    if (e == 31)
        bits = s | 0x7F800000u | (m << 13);
    else
        bits = s | ((e + 112) << 23) | (m << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The first element with a matching usage and index wins. A result with stream >= 0 is below
// kMaxStreams, which is what lets read() index the stream arrays without a check of its own.
ElementRef find(const DrawState& st, uint8_t usage, uint8_t index) {
    for (uint32_t i = 0; i < st.element_count && i < kMaxVertexElements; ++i) {
        const VertexElement& e = st.elements[i];
        if (e.stream >= kMaxStreams || e.type >= decltype_::Unused) continue;
        if (e.usage == usage && e.usage_index == index)
            return ElementRef{int32_t(e.stream), e.offset, e.type};
    }
    return ElementRef{};
}

inline __attribute__((always_inline)) bool read(const VertexData& d, const ElementRef& e,
                                                uint32_t vertex, float out[4]) {
    // A missing element leaves out untouched, so callers fill it with their default first and can
    // use the return value to tell absent from present.
    if (e.stream < 0) return false;
    // The vertex number is widened before the multiplication, so with a 64-bit size_t a large
    // index times the stride cannot wrap and slip past the bounds test below.
    size_t at = size_t(vertex) * d.stride[e.stream] + e.offset;
    if (!d.data[e.stream] || at + element_size(e.type) > d.size[e.stream]) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return true;  // present but beyond the copied data: reads as zero
    }
    const uint8_t* p = d.data[e.stream] + at;
    // The common types inline, as fetch_element() gives them; the others through it.
    switch (e.type) {
        case decltype_::Float1:
            std::memcpy(out, p, 4);
            out[1] = out[2] = 0.0f;
            out[3] = 1.0f;
            return true;
        case decltype_::Float2:
            std::memcpy(out, p, 8);
            out[2] = 0.0f;
            out[3] = 1.0f;
            return true;
        case decltype_::Float3:
            std::memcpy(out, p, 12);
            out[3] = 1.0f;
            return true;
        case decltype_::Float4:
            std::memcpy(out, p, 16);
            return true;
        case decltype_::D3dColor:
            // The colour lies in memory as blue, green, red, alpha, so bytes 0 and 2 trade places.
            // Bytes 0, 128, 255, 64 become red 1.0, green about 0.5, blue 0 and alpha about 0.25.
            out[0] = float(p[2]) / 255.0f;
            out[1] = float(p[1]) / 255.0f;
            out[2] = float(p[0]) / 255.0f;
            out[3] = float(p[3]) / 255.0f;
            return true;
        default:
            fetch_element(e.type, p, out);
            return true;
    }
}

}  // namespace

// The table is indexed by the type's numeric value, so its order must follow the type constants.
// read() adds this size to the element's start to see whether the whole element lies inside the
// copied data.
uint32_t element_size(uint8_t type) {
    static const uint8_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
    return type <= decltype_::Unused ? sizes[type] : 0;
}

// No bounds check happens here: p must point to at least element_size(type) readable bytes. The
// values are copied out with memcpy because an element may start at an address that is not aligned
// for its type.
void fetch_element(uint8_t type, const uint8_t* p, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    auto f32 = [&](int i) {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    };
    auto s16 = [&](int i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    };
    auto u16 = [&](int i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    };
    uint32_t packed;
    std::memcpy(&packed, p, 4);  // every element type is at least 4 bytes
    switch (type) {
        // The float cases run from widest to narrowest and fall through, so each adds its own last
        // component and the narrower cases supply the rest. Float2 sets y, then x, and keeps z at
        // 0 and w at 1.
        case decltype_::Float4:
            out[3] = f32(3);
            [[fallthrough]];
        case decltype_::Float3:
            out[2] = f32(2);
            [[fallthrough]];
        case decltype_::Float2:
            out[1] = f32(1);
            [[fallthrough]];
        case decltype_::Float1:
            out[0] = f32(0);
            break;
        case decltype_::D3dColor:
            out[0] = float(p[2]) / 255.0f;
            out[1] = float(p[1]) / 255.0f;
            out[2] = float(p[0]) / 255.0f;
            out[3] = float(p[3]) / 255.0f;
            break;
        case decltype_::UByte4:
            for (int i = 0; i < 4; ++i) out[i] = float(p[i]);
            break;
        case decltype_::UByte4N:
            for (int i = 0; i < 4; ++i) out[i] = float(p[i]) / 255.0f;
            break;
        // The four-component case fills z and w, then shares x and y with the two-component one;
        // the normalised and half-float pairs below work the same way.
        case decltype_::Short4:
            out[2] = s16(2);
            out[3] = s16(3);
            [[fallthrough]];
        case decltype_::Short2:
            out[0] = s16(0);
            out[1] = s16(1);
            break;
        case decltype_::Short4N:
            out[2] = float(s16(2)) / 32767.0f;
            out[3] = float(s16(3)) / 32767.0f;
            [[fallthrough]];
        case decltype_::Short2N:
            out[0] = float(s16(0)) / 32767.0f;
            out[1] = float(s16(1)) / 32767.0f;
            break;
        case decltype_::UShort4N:
            out[2] = float(u16(2)) / 65535.0f;
            out[3] = float(u16(3)) / 65535.0f;
            [[fallthrough]];
        case decltype_::UShort2N:
            out[0] = float(u16(0)) / 65535.0f;
            out[1] = float(u16(1)) / 65535.0f;
            break;
        case decltype_::UDec3:
            for (int i = 0; i < 3; ++i) out[i] = float((packed >> (10 * i)) & 1023);
            break;
        case decltype_::Dec3N:
            for (int i = 0; i < 3; ++i) {
                int32_t v = int32_t((packed >> (10 * i)) & 1023);
                // Bit 9 is the sign of the 10-bit field, so values from 512 up are moved down by
                // 1024. A field of 1023 becomes -1 and gives about -0.002, while 511 gives exactly
                // 1.0.
                if (v & 512) v -= 1024;
                out[i] = float(v) / 511.0f;
            }
            break;
        case decltype_::Float16x4:
            out[2] = half_to_float(u16(2));
            out[3] = half_to_float(u16(3));
            [[fallthrough]];
        case decltype_::Float16x2:
            out[0] = half_to_float(u16(0));
            out[1] = half_to_float(u16(1));
            break;
        default:
            break;
    }
}

// The order of steps matters: the shader block may clear pretransformed, and lighting, the texture
// transforms and the viewport mapping all read that flag afterwards. stages_read and shader_path
// are not set here, so they keep the value they had before the call.
void prepare_vertex_setup(const DrawState& st, VertexSetup& v) {
    const auto& r = st.render_states;
    v.positiont = find(st, declusage::PositionT, 0);
    v.position = find(st, declusage::Position, 0);
    v.pretransformed = v.positiont.stream >= 0;
    v.position1 = find(st, declusage::Position, 1);
    v.normal = find(st, declusage::Normal, 0);
    v.normal1 = find(st, declusage::Normal, 1);
    v.diffuse = find(st, declusage::Color, 0);
    v.specular = find(st, declusage::Color, 1);
    for (uint32_t s = 0; s < kStageCount; ++s)
        v.texcoord[s] = find(st, declusage::TexCoord, uint8_t(s));
    // Without a second position there is nothing to blend towards, so the draw falls back to plain
    // fixed-function processing.
    v.tweening = r[rs::VertexBlend] == kVertexBlendTweening && v.position1.stream >= 0;
    v.tween = bits_float(r[rs::TweenFactor]);
    v.shader = st.vertex_shader && st.vertex_shader->kind == shader::ShaderKind::Vertex
                   ? &st.vertex_shader->vertex
                   : nullptr;
    // A shader writes clip-space positions itself, so a pre-transformed position in the layout
    // must not switch off the viewport mapping.
    if (v.shader) {
        v.pretransformed = false;
        for (uint32_t i = 0; i < kVertexShaderInputs; ++i) {
            const VertexShaderInput& in = v.shader->inputs[i];
            // An undeclared register gets an empty reference; should the shader read it anyway, it
            // sees the default 0, 0, 0, 1.
            v.shader_inputs[i] = in.declared ? find(st, in.usage, in.usage_index) : ElementRef{};
        }
        // The shader's own definitions go in after the draw's constants, so they win where both
        // name the same register.
        v.shader_constants = st.vs_constants;
        apply_definitions(*v.shader, v.shader_constants);
    }

    v.world_view = multiply(st.world[0], st.view);
    v.world_view_projection = multiply(v.world_view, st.projection);
    v.normal_matrix = normal_matrix(v.world_view);
    v.lighting = r[rs::Lighting] != 0 && !v.pretransformed;
    v.normalize = r[rs::NormalizeNormals] != 0;
    v.specular_enable = r[rs::SpecularEnable] != 0;
    v.local_viewer = r[rs::LocalViewer] != 0;
    v.color_vertex = r[rs::ColorVertex] != 0;
    v.diffuse_source = r[rs::DiffuseMaterialSource];
    v.specular_source = r[rs::SpecularMaterialSource];
    v.ambient_source = r[rs::AmbientMaterialSource];
    v.emissive_source = r[rs::EmissiveMaterialSource];
    uint32_t amb = r[rs::Ambient];
    // The ambient state is a packed colour with red in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7. 0x00FF8000 gives 1.0, about 0.5 and 0; the top byte is ignored.
    v.global_ambient[0] = float((amb >> 16) & 255) / 255.0f;
    v.global_ambient[1] = float((amb >> 8) & 255) / 255.0f;
    v.global_ambient[2] = float(amb & 255) / 255.0f;
    v.material = st.material;
    // Enabled lights are packed at the front of v.lights, so light_vertex() walks light_count
    // entries with no enabled test. If lights 0 and 3 are on, they land in slots 0 and 1.
    v.light_count = 0;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        if (!st.light_enabled[i]) continue;
        const Light& l = st.lights[i];
        CameraLight& c = v.lights[v.light_count++];
        c.type = l.type;
        const ColorValue* cols[3] = {&l.diffuse, &l.specular, &l.ambient};
        float* outs[3] = {c.diffuse, c.specular, c.ambient};
        for (int k = 0; k < 3; ++k) {
            outs[k][0] = cols[k]->r;
            outs[k][1] = cols[k]->g;
            outs[k][2] = cols[k]->b;
        }
        // The position takes w = 1 so that the view's translation applies to it, while the
        // direction below goes through transform3(), which has none. Lighting then works entirely
        // in camera space, with the camera at the origin.
        float p[4] = {l.position.x, l.position.y, l.position.z, 1.0f}, pc[4];
        transform4(p, st.view, pc);
        std::memcpy(c.position, pc, sizeof c.position);
        float d[3] = {l.direction.x, l.direction.y, l.direction.z};
        transform3(d, st.view, c.direction);
        normalize3(c.direction);
        for (float& x : c.direction) x = -x;  // towards the light
        c.range = l.range;
        c.att0 = l.attenuation0;
        c.att1 = l.attenuation1;
        c.att2 = l.attenuation2;
        // The cone angles are full widths, so half of each is measured from the axis. A phi of 90
        // degrees gives cos 45, about 0.707. Storing cosines lets the spot test compare dot
        // products without an arccosine, and a larger cosine means a smaller angle.
        c.theta_cos = std::cos(l.theta * 0.5f);
        c.phi_cos = std::cos(l.phi * 0.5f);
        c.falloff = l.falloff;
    }
    for (uint32_t s = 0; s < kStageCount; ++s) {
        // The low 16 bits choose the coordinate set and the flag bits above them are dropped. An
        // index past the last set becomes 0, which keeps the texcoord lookup in process_vertices()
        // within its array.
        v.stage_set[s] = st.stage_states[s][tss::TexCoordIndex] & 0xFFFF;
        if (v.stage_set[s] >= kStageCount) v.stage_set[s] = 0;
        uint32_t flags = st.stage_states[s][tss::TextureTransformFlags];
        v.stage_transform[s] = !v.pretransformed && (flags & kTtffCountMask) != 0;
        v.texture_transform[s] = st.texture_transform[s];
    }
    const Viewport& vp = st.viewport;
    // Pre-transformed positions are already in screen units, and process_vertices() multiplies
    // them by w, so dividing by w restores them and the mapping must change nothing.
    if (v.pretransformed) {
        v.scale[0] = v.scale[1] = v.scale[2] = 1.0f;
        v.offset[0] = v.offset[1] = v.offset[2] = 0.0f;
    } else {
        // Maps -1 to 1 onto the viewport, with y negated because screen rows grow downwards. For
        // 800 by 600 at the origin, x uses scale 400 and offset 400, and y uses scale -300 and
        // offset 300, so clip y = w lands on row 0.
        v.scale[0] = float(vp.width) * 0.5f;
        v.offset[0] = float(vp.x) + float(vp.width) * 0.5f;
        v.scale[1] = -float(vp.height) * 0.5f;
        v.offset[1] = float(vp.y) + float(vp.height) * 0.5f;
        v.scale[2] = vp.max_z - vp.min_z;
        v.offset[2] = vp.min_z;
    }
}

namespace {

// Picks a material term from a vertex colour or from the material. A vertex colour is used when
// the state allows it, the source names it and the layout has it; otherwise the material's value
// stands in.
void material_colour(const VertexSetup& v, uint32_t source, const ColorValue& material,
                     bool has_diffuse, const float* diffuse, bool has_specular,
                     const float* specular, float out[4]) {
    if (v.color_vertex && source == light::SourceColor1 && has_diffuse) {
        std::memcpy(out, diffuse, 16);
    } else if (v.color_vertex && source == light::SourceColor2 && has_specular) {
        std::memcpy(out, specular, 16);
    } else {
        out[0] = material.r;
        out[1] = material.g;
        out[2] = material.b;
        out[3] = material.a;
    }
}

float clamp01(float x) {
    // Both comparisons are false for NaN in a way that yields 0, so a bad lighting sum cannot
    // reach the rasterizer.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Lights one vertex in camera space. The diffuse and specular arrays are both input and output:
// they arrive as the vertex colours, are copied into the material terms first, and are overwritten
// at the end with the lit results. The array n may be normalised in place.
void light_vertex(const VertexSetup& v, const float pc[3], float n[3], bool has_normal,
                  bool has_diffuse, float diffuse[4], bool has_specular, float specular[4]) {
    float cd[4], cs[4], ca[4], ce[4];
    material_colour(v, v.diffuse_source, v.material.diffuse, has_diffuse, diffuse, has_specular,
                    specular, cd);
    material_colour(v, v.specular_source, v.material.specular, has_diffuse, diffuse, has_specular,
                    specular, cs);
    material_colour(v, v.ambient_source, v.material.ambient, has_diffuse, diffuse, has_specular,
                    specular, ca);
    material_colour(v, v.emissive_source, v.material.emissive, has_diffuse, diffuse, has_specular,
                    specular, ce);
    if (v.normalize) normalize3(n);
    float amb[3] = {v.global_ambient[0], v.global_ambient[1], v.global_ambient[2]};
    float dif[3] = {0, 0, 0}, spe[3] = {0, 0, 0};
    for (uint32_t i = 0; i < v.light_count; ++i) {
        const CameraLight& l = v.lights[i];
        float ldir[3];
        float atten = 1.0f, spot = 1.0f;
        if (l.type == light::Directional) {
            std::memcpy(ldir, l.direction, sizeof ldir);
        } else {
            float d[3] = {l.position[0] - pc[0], l.position[1] - pc[1], l.position[2] - pc[2]};
            float dist = std::sqrt(dot3(d, d));
            // Beyond its range a light adds nothing, not even its ambient part.
            if (dist > l.range) continue;
            ldir[0] = d[0];
            ldir[1] = d[1];
            ldir[2] = d[2];
            normalize3(ldir);
            float denom = l.att0 + l.att1 * dist + l.att2 * dist * dist;
            // Attenuation factors that are all zero would divide by zero, so such a light keeps
            // full strength.
            atten = denom > 0.0f ? 1.0f / denom : 1.0f;
            if (l.type == light::Spot) {
                float rho = dot3(l.direction,
                                 ldir);  // l.direction points from the light's target back to it
                // Outside the outer cone the light is dark, inside the inner one it is full, and
                // between them it ramps. With phi_cos 0.5, theta_cos 0.9 and rho 0.7, f is 0.5.
                // Equal cosines never reach the division, since rho would have to be both above
                // and not above the same value.
                if (rho <= l.phi_cos)
                    spot = 0.0f;
                else if (rho <= l.theta_cos) {
                    float f = (rho - l.phi_cos) / (l.theta_cos - l.phi_cos);
                    spot = l.falloff == 1.0f ? f : std::pow(f, l.falloff);
                }
            }
        }
        float k = atten * spot;
        // Ambient is added before the facing test, so surfaces turned away from the light still
        // receive it.
        for (int c = 0; c < 3; ++c) amb[c] += l.ambient[c] * k;
        float ndotl = has_normal ? dot3(n, ldir) : 0.0f;
        // A surface facing away, or a vertex without a normal, gets neither diffuse nor specular
        // from this light.
        if (ndotl <= 0.0f) continue;
        for (int c = 0; c < 3; ++c) dif[c] += l.diffuse[c] * ndotl * k;
        if (v.specular_enable) {
            float h[3];
            if (v.local_viewer) {
                // The camera sits at the origin, so the vector to the viewer is the negated
                // position.
                float e[3] = {-pc[0], -pc[1], -pc[2]};
                normalize3(e);
                h[0] = e[0] + ldir[0];
                h[1] = e[1] + ldir[1];
                h[2] = e[2] + ldir[2];
            } else {
                h[0] = ldir[0];
                h[1] = ldir[1];
                // A distant viewer lies along -z for every vertex, so the direction to it is 0, 0,
                // -1 and only z changes.
                h[2] = ldir[2] - 1.0f;
            }
            normalize3(h);
            float ndoth = dot3(n, h);
            if (ndoth > 0.0f) {
                float f = v.material.power == 0.0f ? 1.0f : std::pow(ndoth, v.material.power);
                for (int c = 0; c < 3; ++c) spe[c] += l.specular[c] * f * k;
            }
        }
    }
    float out_d[4], out_s[4];
    for (int c = 0; c < 3; ++c) {
        out_d[c] = clamp01(ca[c] * amb[c] + cd[c] * dif[c] + ce[c]);
        out_s[c] = clamp01(cs[c] * spe[c]);
    }
    // Alpha comes straight from the diffuse and specular material terms; lights do not affect it.
    out_d[3] = clamp01(cd[3]);
    out_s[3] = clamp01(cs[3]);
    std::memcpy(diffuse, out_d, 16);
    std::memcpy(specular, out_s, 16);
}

}  // namespace

namespace {

constexpr uint32_t kBatch = 8;

// Positions of up to eight vertices, as structure of arrays, to clip space in one
// pass the compiler turns into vector code (the same operations, in the same order,
// as one vertex at a time).
void transform_batch(const float (&x)[kBatch], const float (&y)[kBatch], const float (&z)[kBatch],
                     const Matrix& m, uint32_t count, ClipVertex* out) {
    // All eight lanes are computed even for a short batch, which keeps the loop length constant,
    // and count limits what is written to out.
    float r[4][kBatch];
    for (int j = 0; j < 4; ++j)
        for (uint32_t l = 0; l < kBatch; ++l)
            r[j][l] = x[l] * m.m[0][j] + y[l] * m.m[1][j] + z[l] * m.m[2][j] + 1.0f * m.m[3][j];
    for (uint32_t l = 0; l < count; ++l)
        for (int j = 0; j < 4; ++j) out[l].pos[j] = r[j][l];
}

}  // namespace

namespace {

// Fetches each batch's inputs through the bound elements, runs the shader, and
// hands oPos, the colours (clamped to 0 to 1) and oT0 ... oT7 to the rasterizer:
// stage n reads oTn.
void process_shaded_vertices(const VertexSetup& v, const VertexData& data, uint32_t begin,
                             uint32_t end, ClipVertex* out) {
    VertexShaderInputs in[kVertexShaderLanes];
    VertexShaderOutputs res[kVertexShaderLanes];
    // Only the inputs the shader reads are fetched; it never looks at the others.
    uint32_t used[kVertexShaderInputs], used_count = 0;
    // Gathering the register numbers once spares the per-vertex loop a test of all the mask bits.
    for (uint32_t i = 0; i < kVertexShaderInputs; ++i)
        if (v.shader->inputs_read & (1u << i)) used[used_count++] = i;
    for (uint32_t first = begin; first < end; first += kVertexShaderLanes) {
        const uint32_t n = std::min(kVertexShaderLanes, end - first);
        for (uint32_t l = 0; l < n; ++l)
            for (uint32_t u = 0; u < used_count; ++u) {
                const uint32_t i = used[u];
                float* x = in[l].v[i];
                // The default must be written again for each vertex, because read() leaves x alone
                // when the element is missing and the batch array still holds the previous values.
                x[0] = x[1] = x[2] = 0.0f;
                x[3] = 1.0f;
                read(data, v.shader_inputs[i], first + l, x);
            }
        run_vertex_shader(*v.shader, v.shader_constants, in, n, res, v.shader_path);
        for (uint32_t l = 0; l < n; ++l) {
            ClipVertex& o = out[first + l - begin];
            const VertexShaderOutputs& r = res[l];
            std::memcpy(o.pos, r.position, sizeof o.pos);
            for (int c = 0; c < 4; ++c) {
                // Written so that a NaN colour reads as 0.
                o.attr[kAttrDiffuse + c] =
                    r.colour[0][c] > 0.0f ? std::min(r.colour[0][c], 1.0f) : 0.0f;
                o.attr[kAttrSpecular + c] =
                    r.colour[1][c] > 0.0f ? std::min(r.colour[1][c], 1.0f) : 0.0f;
            }
            for (uint32_t s = 0; s < kStageCount; ++s)
                std::memcpy(o.attr + kAttrTexCoord0 + kTexCoordWidth * s, r.texcoord[s],
                            sizeof r.texcoord[s]);
        }
    }
}

}  // namespace

// Vertex begin goes to out[0], so out needs room for end - begin entries. Ranges are independent
// of each other, as nothing but out is written.
void process_vertices(const VertexSetup& v, const VertexData& data, uint32_t begin, uint32_t end,
                      ClipVertex* out) {
    if (v.shader) {
        process_shaded_vertices(v, data, begin, end, out);
        return;
    }
    // The lanes start at zero because transform_batch() reads all of them, including those that a
    // short first batch never fills.
    float bx[kBatch] = {}, by[kBatch] = {}, bz[kBatch] = {};
    uint32_t batch_start = begin;
    for (uint32_t i = begin; i < end; ++i) {
        ClipVertex& o = out[i - begin];
        float p[4] = {0, 0, 0, 1};
        // A layout without colours gives opaque white diffuse and zero specular, unless lighting
        // replaces them.
        float diffuse[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 0};
        bool has_diffuse = read(data, v.diffuse, i, diffuse);
        bool has_specular = read(data, v.specular, i, specular);
        if (v.pretransformed) {
            read(data, v.positiont, i, p);
            float rhw = p[3];
            // The fourth component is 1/w, so multiplying by w undoes the projection divide. With
            // x = 100 and rhw = 0.5, w is 2 and clip x is 200, which divides back to 100.
            float w =
                (rhw > 0.0f && std::isfinite(rhw)) ? 1.0f / rhw : -1.0f;  // w <= 0 is clipped away
            o.pos[0] = p[0] * w;
            o.pos[1] = p[1] * w;
            o.pos[2] = p[2] * w;
            o.pos[3] = w;
        } else {
            read(data, v.position, i, p);
            // Whatever w a four-component position carries is replaced, since the transform
            // assumes 1.
            p[3] = 1.0f;
            float n[4] = {0, 0, 0, 0};
            bool has_normal = read(data, v.normal, i, n);
            // Blending comes before both the batch store and lighting, so the two see the same
            // tweened position. A factor of 0.25 takes three quarters of the first position and
            // one quarter of the second.
            if (v.tweening) {
                float p1[4] = {0, 0, 0, 1}, n1[4] = {0, 0, 0, 0};
                read(data, v.position1, i, p1);
                float t = v.tween;
                for (int c = 0; c < 3; ++c) p[c] = (1.0f - t) * p[c] + t * p1[c];
                if (read(data, v.normal1, i, n1))
                    for (int c = 0; c < 3; ++c) n[c] = (1.0f - t) * n[c] + t * n1[c];
            }
            uint32_t lane = i - batch_start;
            bx[lane] = p[0];
            by[lane] = p[1];
            bz[lane] = p[2];
            // A batch is flushed when it is full or the range ends. For vertices 10 to 20, 10 to
            // 17 go to out[0] onwards with count 8, then 18 to 20 go to out[8] onwards with count
            // 3. Until its flush, a vertex's pos is not yet written.
            if (lane + 1 == kBatch || i + 1 == end) {
                transform_batch(bx, by, bz, v.world_view_projection, lane + 1,
                                out + (batch_start - begin));
                batch_start = i + 1;
            }
            if (v.lighting) {
                float pc[4];
                transform4(p, v.world_view, pc);
                float nc[3] = {0, 0, 0};
                if (has_normal) transform3(n, v.normal_matrix, nc);
                light_vertex(v, pc, nc, has_normal, has_diffuse, diffuse, has_specular, specular);
            }
        }
        std::memcpy(o.attr + kAttrDiffuse, diffuse, 16);
        std::memcpy(o.attr + kAttrSpecular, specular, 16);
        // Stages no pixel reads are left unwritten.
        for (uint32_t left = v.stages_read & ((1u << kStageCount) - 1); left; left &= left - 1) {
            const uint32_t s = uint32_t(__builtin_ctz(left));
            float t[4] = {0, 0, 0, 1};
            const ElementRef& e = v.texcoord[v.stage_set[s]];
            read(data, e, i, t);
            if (v.stage_transform[s]) {
                // The coordinate is extended so that the element after the last one given is 1.
                uint32_t n = e.stream >= 0 && e.type <= decltype_::Float4 ? e.type + 1u : 2u;
                float in[4] = {0, 0, 0, 0};
                // The input is a separate array because transform4() writes t while still reading
                // its source. A Float2 coordinate u, v becomes u, v, 1, 0, so the matrix's third
                // row acts as the translation.
                for (uint32_t c = 0; c < n; ++c) in[c] = t[c];
                if (n < 4) in[n] = 1.0f;
                transform4(in, v.texture_transform[s], t);
            }
            std::memcpy(o.attr + kAttrTexCoord0 + kTexCoordWidth * s, t, sizeof t);
        }
    }
}

}  // namespace raster
