/*
 * Draws small scenes into an in-memory target and checks pixels to test how vertices are fetched,
 * blended between streams, indexed and lit. A test builds a Scene with the SIMD form taken from
 * its parameter, clears it to 0, fills in a draw state, runs the draw and then reads pixels back
 * or counts them. The fetch tests work on a copy of the scene's state and hand it to the pipeline
 * themselves, while the lighting tests change the scene's own state, which persists from one draw
 * to the next within a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;

// The parameter goes into each Scene these tests build, so both SIMD forms must meet the same
// expectations.
class VertexFetch : public ::testing::TestWithParam<SimdForm> {};

// Writes vertices in an FVF's layout: position (clip space with identity
// transforms, or pixels for XYZRHW), normal (0, 0, -1), colour, coordinates.
struct VertexWriter {
    DrawState& state;
    uint32_t stride;
    std::vector<uint8_t> bytes;

    void add(float x, float y, uint32_t colour, float u, float v) {
        // An offset is kept rather than a pointer because the resize may move the buffer.
        size_t base = bytes.size();
        bytes.resize(base + stride);
        for (uint32_t i = 0; i < state.element_count; ++i) {
            const VertexElement& e = state.elements[i];
            uint8_t* p = bytes.data() + base + e.offset;
            // Components a case leaves alone are written as zero.
            float f[4] = {0, 0, 0, 0};
            switch (e.usage) {
                case declusage::PositionT:
                    f[0] = x, f[1] = y, f[2] = 0.5f, f[3] = 1.0f;
                    break;
                case declusage::Position:
                    f[0] = x, f[1] = y, f[2] = 0.5f;
                    break;
                case declusage::Normal:
                    f[2] = -1.0f;
                    break;
                case declusage::TexCoord:
                    f[0] = u, f[1] = v;
                    break;
                case declusage::Color:
                    std::memcpy(p, &colour, 4);
                    // Moves on to the next element, as the colour is four packed bytes and must
                    // not be overwritten by the float copy below.
                    continue;
                default:
                    break;
            }
            std::memcpy(p, f, element_size_of(e.type));
        }
    }
    static uint32_t element_size_of(uint8_t type) {
        return type == decltype_::Float1 ? 4 : 4 * (type + 1u);
    }
};

// Draws one triangle per FVF and checks a pixel inside it and one outside. Reading any element at
// a wrong offset would change the position, the colour or the texel.
TEST_P(VertexFetch, EveryFormatLandsColourAndCoordinates) {
    struct Case {
        uint32_t fvf, stride;
    };
    // Each stride is the sum of the parts the FVF names. For 0x142 that is 12 bytes of position, 4
    // of colour and 8 for one coordinate pair, 24 in all; 0x452 adds a 12-byte normal and has four
    // pairs, giving 12 + 12 + 4 + 32 = 60.
    const Case cases[] = {{0x142, 24},  {0x042, 16},  {0x242, 32},  {0x112, 32},  {0x342, 40},
                          {0x452, 60},  {0x114E, 44}, {0x104E, 36}, {0x124E, 52}, {0x111E, 52},
                          {0x134E, 60}, {0x145E, 80}, {0x144, 28},  {0x444, 52}};
    // A 2x2 texture; coordinates (0.75, 0.25) pick its top-right texel.
    SurfacePtr tex = make_texture(2, 2, {0xFF102030, 0xFF80C0FF, 0xFF000000, 0xFF000000});
    for (const Case& c : cases) {
        Scene s(16, 16, Format::A8R8G8B8, GetParam());
        s.clear(0);
        DrawState st = s.state;
        uint32_t stride = testing::elements_for_fvf(c.fvf, st);
        // A wrong stride ends the whole test here, since vertices written with it would make the
        // pixel checks meaningless. The pixel checks below let the remaining formats run.
        ASSERT_EQ(stride, c.stride) << std::hex << c.fvf;
        // The mask picks out the position field, whose value 4 is XYZRHW. Both 0x144 and 0x444
        // take this branch and give their corners in pixels.
        bool pretransformed = (c.fvf & 0x400E) == 0x004;
        bool textured = (c.fvf & 0xF00) != 0, coloured = (c.fvf & 0x40) != 0;
        if (textured)
            testing::bind(st, 0, {tex});  // the untextured formats draw with no texture set
        VertexWriter w{st, stride, {}};
        // A triangle over the left half of the target: pixels x < 8.
        if (pretransformed) {
            // The three vertices share one coordinate pair, so the whole triangle samples a single
            // texel.
            w.add(0, 0, 0xFF808080, 0.75f, 0.25f);
            w.add(8, 0, 0xFF808080, 0.75f, 0.25f);
            w.add(0, 16, 0xFF808080, 0.75f, 0.25f);
        } else {
            // The same corners in clip space: on a 16-pixel target x = -1 is column 0 and x = 0 is
            // column 8.
            w.add(-1, 1, 0xFF808080, 0.75f, 0.25f);
            w.add(0, 1, 0xFF808080, 0.75f, 0.25f);
            w.add(-1, -1, 0xFF808080, 0.75f, 0.25f);
        }
        // The stream points into the writer's buffer, so it is set after the last add, which could
        // still reallocate it.
        st.streams[0] = VertexStream{w.bytes.data(), w.bytes.size(), stride};
        st.primitive_type = prim::TriangleList;
        st.primitive_count = 1;
        s.pipeline.draw(st);
        // A format without a colour draws as opaque white. With both texture and colour the two
        // are multiplied: 0x80C0FF times 0x80 / 255 gives 0x406080.
        uint32_t diffuse = coloured ? 0xFF808080 : 0xFFFFFFFF;
        uint32_t want = textured ? (coloured ? 0xFF406080 : 0xFF80C0FF) : diffuse;
        EXPECT_TRUE(near_colour(s.pixel(2, 4), want)) << std::hex << c.fvf << " " << s.pixel(2, 4);
        EXPECT_EQ(s.pixel(12, 4), 0u) << std::hex << c.fvf;
    }
}

// The position is interpolated between the two streams by the tween factor, so the quad must slide
// right as t grows while keeping its width.
TEST_P(VertexFetch, TweeningBetweenTwoStreams) {
    for (float t : {0.0f, 0.5f, 1.0f}) {
        Scene s(16, 4, Format::A8R8G8B8, GetParam());
        s.clear(0);
        DrawState st = s.state;
        st.elements[0] = testing::element(0, decltype_::Float3, declusage::Position, 0, 0);
        st.elements[1] = testing::element(12, decltype_::D3dColor, declusage::Color, 0, 0);
        // The second position has usage index 1 and comes from stream 1, which has its own 12-byte
        // stride; stream 0 also carries the colour and uses 16.
        st.elements[2] = testing::element(0, decltype_::Float3, declusage::Position, 1, 1);
        st.element_count = 3;
        st.render_states[rs::VertexBlend] = kVertexBlendTweening;
        // Render states hold 32-bit integers, so the float's bit pattern is stored. A plain
        // conversion would turn 0.5 into 0.
        st.render_states[rs::TweenFactor] = float_bits(t);
        struct P0 {
            float x, y, z;
            uint32_t c;
        };
        // A quad 4 pixels wide at x 0..4 in stream 0 and x 12..16 in stream 1.
        std::vector<P0> a = {
            {-1, 1, .5f, ~0u}, {-.5f, 1, .5f, ~0u}, {-1, -1, .5f, ~0u}, {-.5f, -1, .5f, ~0u}};
        std::vector<float> b = {.5f, 1, .5f, 1, 1, .5f, .5f, -1, .5f, 1, -1, .5f};
        st.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(a.data()),
                                     a.size() * sizeof(P0), sizeof(P0)};
        st.streams[1] = VertexStream{reinterpret_cast<const uint8_t*>(b.data()), b.size() * 4, 12};
        st.primitive_type = prim::TriangleStrip;
        st.primitive_count = 2;
        s.pipeline.draw(st);
        // The left edge runs from column 0 to column 12, so t = 0.5 puts it at 6 and columns 6 to
        // 9 must be lit.
        uint32_t left = uint32_t(t * 12.0f);  // the quad's first column
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(s.pixel(x, 1) != 0, x >= left && x < left + 4) << "t " << t << " x " << x;
    }
}

// The base vertex of 2 moves indices 0..3 onto vertices 2..5, the green quad. If it were ignored,
// the red and blue vertices in front would be used and the count of green pixels would fall short.
TEST_P(VertexFetch, IndexedDrawsWithBaseVertexAndBothIndexSizes) {
    for (uint32_t size : {2u, 4u}) {
        Scene s(8, 8, Format::A8R8G8B8, GetParam());
        s.clear(0);
        DrawState st = s.state;
        uint32_t stride = testing::elements_for_fvf(0x144, st);
        std::vector<testing::TLVertex> v = {
            {0, 0, 0, 1, 0xFFFF0000, 0, 0}, {99, 99, 0, 1, 0xFF0000FF, 0, 0},
            {0, 0, 0, 1, 0xFF00FF00, 0, 0}, {8, 0, 0, 1, 0xFF00FF00, 0, 0},
            {0, 8, 0, 1, 0xFF00FF00, 0, 0}, {8, 8, 0, 1, 0xFF00FF00, 0, 0}};
        std::vector<uint16_t> i16 = {0, 1, 2, 1, 3, 2};
        std::vector<uint32_t> i32(i16.begin(), i16.end());
        st.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(v.data()),
                                     v.size() * sizeof(v[0]), stride};
        st.indices =
            size == 2 ? static_cast<const void*>(i16.data()) : static_cast<const void*>(i32.data());
        st.index_size = size;
        // A size in bytes, not a number of indices: 12 for 16-bit indices and 24 for 32-bit ones.
        st.index_data_size = i16.size() * size;
        st.base_vertex_index = 2;
        // The range is given in index values, before the base vertex is added: 0..3 here.
        st.min_index = 0;
        st.num_vertices = 4;
        st.primitive_count = 2;
        s.pipeline.draw(st);
        EXPECT_EQ(s.count(0xFF00FF00), 64u) << size;
    }
}

// A triangle with an unusable index must vanish without taking the valid one before it along. The
// first three indices form the same triangle in the list, strip and fan cases, so one table of
// pixel counts serves them all.
TEST_P(VertexFetch, IndicesOutsideTheDrawOrTheIndexDataLeaveTheirTrianglesOut) {
    // Two triangles of a quad, as a list, a strip or a fan, the second's indices spoilt
    // in one way per case.
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> indices;
        size_t readable;  // indices the data holds
        int32_t base_vertex;
        int triangles_drawn;  // 2: the whole quad, 1: the first triangle, 0: nothing
    };
    const uint32_t list = prim::TriangleList, strip = prim::TriangleStrip, fan = prim::TriangleFan;
    const Case cases[] = {
        {"all valid", list, {0, 1, 2, 1, 3, 2}, 6, 0, 2},
        {"above the vertex range", list, {0, 1, 2, 1, 4, 2}, 6, 0, 1},
        {"index data cut short", list, {0, 1, 2, 1, 3, 2}, 5, 0, 1},
        {"no index data", list, {0, 1, 2, 1, 3, 2}, 0, 0, 0},
        {"below the range through the base vertex", list, {1, 2, 3, 0, 4, 3}, 6, -1, 1},
        {"strip, all valid", strip, {0, 1, 2, 3}, 4, 0, 2},
        {"strip cut short", strip, {0, 1, 2, 3}, 3, 0, 1},
        {"strip of two indices", strip, {0, 1, 2, 3}, 2, 0, 0},
        {"fan, all valid", fan, {2, 0, 1, 3}, 4, 0, 2},
        {"fan cut short", fan, {2, 0, 1, 3}, 3, 0, 1},
        {"fan of one index", fan, {2, 0, 1, 3}, 1, 0, 0},
    };
    // The first triangle, (0, 0) (8, 0) (0, 8), covers the pixels with x + y < 8.
    const uint32_t expected[3] = {0, 36, 64};
    for (const Case& c : cases) {
        for (uint32_t size : {2u, 4u}) {
            Scene s(8, 8, Format::A8R8G8B8, GetParam());
            s.clear(0);
            DrawState st = s.state;
            uint32_t stride = testing::elements_for_fvf(0x144, st);
            const uint32_t g = 0xFF00FF00;
            std::vector<testing::TLVertex> v = {{0, 0, 0, 1, g, 0, 0},
                                                {8, 0, 0, 1, g, 0, 0},
                                                {0, 8, 0, 1, g, 0, 0},
                                                {8, 8, 0, 1, g, 0, 0}};
            std::vector<uint16_t> i16(c.indices.begin(), c.indices.end());
            st.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(v.data()),
                                         v.size() * sizeof(v[0]), stride};
            st.indices = size == 2 ? static_cast<const void*>(i16.data())
                                   : static_cast<const void*>(c.indices.data());
            st.index_size = size;
            // Only the declared size shrinks; the vector keeps all its indices. A draw that read
            // past the declared size would therefore find valid values and show up as too many
            // pixels.
            st.index_data_size = c.readable * size;
            st.base_vertex_index = c.base_vertex;
            // Makes the index range map onto vertices 0..3. With a base of -1 the range is 1..4,
            // so index 0 falls below it and would otherwise mean vertex -1.
            st.min_index = uint32_t(-c.base_vertex);
            st.num_vertices = 4;
            st.primitive_type = c.type;
            st.primitive_count = 2;
            s.pipeline.draw(st);
            EXPECT_EQ(s.count(g), expected[c.triangles_drawn])
                << c.name << ", " << size << "-byte indices";
        }
    }
}

class Lighting : public ::testing::TestWithParam<SimdForm> {
protected:
    // A triangle around the screen centre with normal (0, 0, -1), lit per vertex.
    uint32_t centre(Scene& s, float r = 0.8f) {
        s.state.render_states[rs::Lighting] = 1;
        struct V {
            float x, y, z, nx, ny, nz;
        };
        std::vector<V> v;
        for (int k = 0; k < 3; ++k) {
            // Corners at 90, 210 and 330 degrees lie equally far from the z axis. A light on that
            // axis thus gives them the same colour, and interpolation leaves it unchanged at the
            // centre.
            float a = 3.14159265f * (0.5f + 2.0f * float(k) / 3.0f);
            v.push_back({r * std::cos(a), r * std::sin(a), 0, 0, 0, -1});
        }
        // The format has a position and a normal but no colour, so the material supplies the
        // colours.
        s.draw(0x012, v);
        return s.pixel(8, 8);
    }
};

TEST_P(Lighting, DirectionalLightWithAmbientAndSpecular) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.state.material =
        Material{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 10};
    Light l{};
    l.type = light::Directional;
    l.diffuse = {0.5f, 0.25f, 1.0f, 1};
    l.direction = {0, -0.6f, 0.8f};  // towards the light (0, .6, -.8): N.L = .8
    s.state.lights[0] = l;
    s.state.light_enabled[0] = true;
    s.state.render_states[rs::Ambient] = 0x00404040;  // .251 * material ambient .5 = .125
    uint32_t got = centre(s);
    // rgb = .125 + .8 * (.5, .25, 1) = (.525, .325, .925); alpha from the material diffuse.
    EXPECT_TRUE(near_colour(got, 0xFF8653EC)) << std::hex << got;

    // Specular with LOCALVIEWER FALSE: light straight on, H = (0, 0, -1), full specular.
    s.state.lights[0].direction = {0, 0, 1};
    // Diffuse and ambient are zeroed so that the specular term alone makes up rgb. N.H is 1, and 1
    // to the power 10 stays 1, so the light's specular colour arrives unscaled: 0.25 * 255 rounds
    // to 0x40.
    s.state.lights[0].diffuse = {0, 0, 0, 0};
    s.state.lights[0].specular = {0.25f, 0.5f, 0.75f, 0};
    s.state.render_states[rs::Ambient] = 0;
    s.state.render_states[rs::LocalViewer] = 0;
    s.state.render_states[rs::SpecularEnable] = 1;
    got = centre(s);
    EXPECT_TRUE(near_colour(got, 0xFF4080BF)) << std::hex << got;
}

// Reuses one scene for three draws, each changing the state the previous one left.
TEST_P(Lighting, PointLightWithAttenuationAndRange) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.state.material = Material{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    Light l{};
    l.type = light::Point;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, -2};
    l.range = 10;
    l.attenuation1 = 1;  // 1 / d
    s.state.lights[0] = l;
    s.state.light_enabled[0] = true;
    // Every vertex at d = sqrt(.64 + 4): N.L = 2 / d, times 1 / d: 2 / 4.64 = .431.
    uint32_t got = centre(s);
    // 0.431 * 255 is about 110, or 0x6E.
    EXPECT_TRUE(near_colour(got, 0xFF6E6E6E)) << std::hex << got;
    // The vertices are about 2.15 away, just beyond this range. Alpha stays 0xFF because it comes
    // from the material's diffuse alpha.
    s.state.lights[0].range = 2.0f;  // out of range: black
    EXPECT_EQ(centre(s), 0xFF000000u);
    // COLORVERTEX with the vertex lacking a diffuse colour falls back to the material.
    s.state.material.emissive = {0, 0.5f, 0, 0};
    // The light is still out of range, so the emissive green of 0.5 is the sole contribution.
    EXPECT_TRUE(near_colour(centre(s), 0xFF008000));
}

// Runs each test of the suite once per SIMD form.
INSTANTIATE_TEST_SUITE_P(BothSimdForms, VertexFetch,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));
INSTANTIATE_TEST_SUITE_P(BothSimdForms, Lighting,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
