// Shadow volumes in a small perspective scene: a grey floor at y = 0 seen
// from above and in front, boxes floating over it, their volume containers
// and a point light in slot 0. The shadow each box casts on the floor is
// worked out on the processor, pixel by pixel, from the light and the box.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/builtin_effect_fixture.h"
#include "render/scene_fixture.h"

// A box floating over the floor: its centre and half sizes.
struct Box {
    Vector3 center, half;
};

class ShadowSceneTest : public BuiltinEffectTest {
protected:
    static constexpr UINT kWidth = 128, kHeight = 96;
    static constexpr std::uint32_t kVolume = CF_NORMAL | CF_TEX0 | CF_SHADOW_VOLUME;
    static constexpr float kFloorHalf = 6.0f;

    // The engine's near and far planes, and the projection made from them.
    void StartScene(const device_testing::Profile& profile = {}, bool stencil = true) {
        ASSERT_EQ(Start(profile, stencil, SS_COUNT_1 + 1, kWidth, kHeight), 1);
        ASSERT_TRUE(engine->BeginFrame());
        device = engine->device;
        engine->nearPlane = 1.0f;
        engine->farPlane = 40.0f;
        SetSceneStates();
    }

    void SetSceneStates() {
        ApplyTestStates();
        static_cast<D3DMATRIX&>(view) = LookFrom({0, 7, -7}, {0, 0, 0.5f});
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(kWidth) / float(kHeight),
                                   engine->nearPlane, engine->farPlane);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }

    void SetWorld(Vector3 at) {
        const D3DMATRIX world = Translation(at.x, at.y, at.z);
        device->SetTransform(D3DTS_WORLD, &world);
    }

    // A closed box around the origin with its faces' own vertices and
    // normals, wound clockwise seen from outside, and a zero-area quad along
    // every edge joining the two faces' vertices, so that the mesh stays
    // closed however its vertices are pushed. Weight 1 in set 0's x. A
    // morphing box gets the same vertices in its morph target. The box may
    // sit off the container's origin.
    VertexBufferContainer& MakeBox(std::uint32_t flags, Vector3 half, Vector3 offset = {}) {
        VertexBufferContainer& c = NewContainer(flags);
        const std::vector<std::uint32_t> triangles = BoxTriangles(half);
        c.CreateWithMorphTargets(24, std::uint32_t(triangles.size()), 1);
        c.LockVertices();
        c.LockIndices();
        for (std::uint32_t v = 0; v < 24; ++v) {
            c.SetPosition(v, Offset(BoxCorner(half, v), offset));
            c.SetNormal(v, FaceNormal(v / 4));
            c.SetTexCoord0(v, 1.0f, 0.0f);
        }
        for (std::uint32_t t = 0; t * 3 < triangles.size(); ++t)
            c.SetTriangle(t, triangles[t * 3], triangles[t * 3 + 1], triangles[t * 3 + 2]);
        c.UnlockVertices();
        c.UnlockIndices();
        if (c.morphCount > 0 && c.morphTargets[0] != nullptr) WriteMorphTarget(c, half, offset);
        return c;
    }

    VertexBufferContainer& MakeVolume(Vector3 half, float length, std::uint32_t extraFlags = 0,
                                      Vector3 offset = {}) {
        VertexBufferContainer& c = MakeBox(kVolume | extraFlags, half, offset);
        c.shadowLightIndex = 0;
        c.shadowLength = length;
        c.tweenFactor = 0.5f;
        return c;
    }

    // The floor at y = 0, a grey square of side 2 x half.
    VertexBufferContainer& MakeFloor(float half) {
        VertexBufferContainer& c = NewContainer(CF_DIFFUSE);
        c.Create(4, 6);
        c.LockVertices();
        c.LockIndices();
        const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
        for (std::uint32_t v = 0; v < 4; ++v) {
            c.SetPosition(v, {corners[v][0], 0.0f, corners[v][1]});
            c.SetColor(v, 200 / 255.0f, 200 / 255.0f, 200 / 255.0f);
        }
        c.SetTriangle(0, 0, 1, 2);
        c.SetTriangle(1, 0, 2, 3);
        c.UnlockVertices();
        c.UnlockIndices();
        return c;
    }

    void DrawAt(VertexBufferContainer& c, Vector3 at) {
        SetWorld(at);
        Render(c);
    }

    // The floor, then each box as an occluder, all with depth.
    void DrawReceivers(const std::vector<Box>& boxes) {
        DrawAt(MakeFloor(kFloorHalf), {});
        for (const Box& box : boxes) DrawAt(MakeBox(CF_NORMAL | CF_TEX0, box.half), box.center);
    }

    void DefineLight(Vector3 at) {
        light = at;
        DefinePointLight(0, at);
    }

    std::vector<std::uint8_t> Stencil() { return device_testing::read_stencil(CurrentDepth()); }
    std::vector<float> Depth() { return device_testing::read_depth(CurrentDepth()); }

    // What the processor sees at one pixel's centre: nothing, a box, or the
    // floor, lit or in the shadow of a box.
    enum class Seen { Nothing, Box, Floor };
    struct Sight {
        Seen seen = Seen::Nothing;
        int shadowOf = -1;  // the box whose shadow the floor point lies in
        bool operator==(const Sight&) const = default;
    };

    Sight SeenAt(int x, int y, const std::vector<Box>& boxes) const {
        if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight)) return {};
        const auto [eye, toward] = PixelRay(x, y);
        for (const Box& box : boxes)
            if (SegmentHitsBox(eye, Along(eye, toward, 1000.0f), box)) return {Seen::Box};
        if (toward.y >= 0.0f) return {};
        const Vector3 floor = Along(eye, toward, -eye.y / toward.y);
        if (std::abs(floor.x) > kFloorHalf || std::abs(floor.z) > kFloorHalf) return {};
        for (std::size_t b = 0; b < boxes.size(); ++b)
            if (SegmentHitsBox(floor, light, boxes[b])) return {Seen::Floor, int(b)};
        return {Seen::Floor};
    }

    // A floor pixel whose neighbours are seen the same way: away from the
    // shadows' edges (one pixel of slack) and from the boxes themselves.
    struct FloorPixel {
        UINT index;
        int shadowOf;
    };
    std::vector<FloorPixel> SureFloorPixels(const std::vector<Box>& boxes) const {
        std::vector<FloorPixel> pixels;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                const Sight sight = SeenAt(x, y, boxes);
                if (sight.seen != Seen::Floor) continue;
                bool sure = true;
                for (int dy = -1; dy <= 1 && sure; ++dy)
                    for (int dx = -1; dx <= 1 && sure; ++dx)
                        sure = SeenAt(x + dx, y + dy, boxes) == sight;
                if (sure) pixels.push_back({UINT(y) * kWidth + UINT(x), sight.shadowOf});
            }
        return pixels;
    }

    // Whether each pixel is floor with a stencil value that is not zero.
    std::vector<bool> FloorShadowMask(const std::vector<std::uint8_t>& stencil,
                                      const std::vector<Box>& boxes) const {
        std::vector<bool> mask(stencil.size(), false);
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                const UINT i = UINT(y) * kWidth + UINT(x);
                mask[i] = SeenAt(x, y, boxes).seen == Seen::Floor && stencil[i] != 0;
            }
        return mask;
    }

    D3DXMATRIX view{}, projection{};
    Vector3 light;

private:
    static Vector3 FaceNormal(std::uint32_t face) {
        Vector3 n;
        const float s = face % 2 == 0 ? -1.0f : 1.0f;
        n.Set(face / 2 == 0 ? s : 0.0f, face / 2 == 1 ? s : 0.0f, face / 2 == 2 ? s : 0.0f);
        return n;
    }

    static float Component(Vector3 v, std::uint32_t axis) {
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    }

    // Face f's corners (-,-), (+,-), (+,+), (-,+) along its two other axes,
    // taken backwards where that winds the face clockwise from outside.
    static Vector3 BoxCorner(Vector3 half, std::uint32_t v) {
        const std::uint32_t face = v / 4, axis = face / 2;
        const std::uint32_t u = (axis + 1) % 3, w = (axis + 2) % 3;
        // (u x w) points along +axis; a face on the + side keeps the order
        // that, seen from outside, runs clockwise in a left-handed frame.
        const bool plusSide = face % 2 == 1;
        std::uint32_t k = v % 4;
        if (!plusSide) k = (4 - k) % 4;
        const float su = k == 1 || k == 2 ? 1.0f : -1.0f;
        const float sw = k >= 2 ? 1.0f : -1.0f;
        float p[3];
        p[axis] = (plusSide ? 1.0f : -1.0f) * Component(half, axis);
        p[u] = su * Component(half, u);
        p[w] = sw * Component(half, w);
        return {p[0], p[1], p[2]};
    }

    static Vector3 Offset(Vector3 v, Vector3 by) { return {v.x + by.x, v.y + by.y, v.z + by.z}; }

    static bool SamePoint(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    static std::vector<std::uint32_t> BoxTriangles(Vector3 half) {
        std::vector<std::uint32_t> t;
        for (std::uint32_t f = 0; f < 6; ++f) {
            const std::uint32_t c = f * 4;
            t.insert(t.end(), {c, c + 1, c + 2, c, c + 2, c + 3});
        }
        // The edge a0 -> a1 of one face runs b1 -> b0 in its neighbour; the
        // quad a1, a0, b0, b1 runs both backwards and closes the seam.
        for (std::uint32_t f = 0; f < 6; ++f)
            for (std::uint32_t g = f + 1; g < 6; ++g)
                for (std::uint32_t i = 0; i < 4; ++i)
                    for (std::uint32_t j = 0; j < 4; ++j) {
                        const std::uint32_t a0 = f * 4 + i, a1 = f * 4 + (i + 1) % 4;
                        const std::uint32_t b1 = g * 4 + j, b0 = g * 4 + (j + 1) % 4;
                        if (SamePoint(BoxCorner(half, a0), BoxCorner(half, b0)) &&
                            SamePoint(BoxCorner(half, a1), BoxCorner(half, b1)))
                            t.insert(t.end(), {a1, a0, b0, a1, b0, b1});
                    }
        return t;
    }

    // The morph target holds 32-byte lit vertices, as stream 0 does.
    static void WriteMorphTarget(const VertexBufferContainer& c, Vector3 half, Vector3 offset) {
        struct LitVertex {
            Vector3 position, normal;
            float u, v;
        };
        void* bytes = nullptr;
        ASSERT_EQ(c.morphTargets[0]->Lock(0, 0, &bytes, 0), D3D_OK);
        LitVertex* vertices = static_cast<LitVertex*>(bytes);
        for (std::uint32_t v = 0; v < c.vertexCount; ++v)
            vertices[v] = {Offset(BoxCorner(half, v), offset), FaceNormal(v / 4), 1.0f, 0.0f};
        c.morphTargets[0]->Unlock();
    }

    static Vector3 Along(Vector3 from, Vector3 direction, float t) {
        return {from.x + direction.x * t, from.y + direction.y * t, from.z + direction.z * t};
    }

    // From the camera through the pixel's centre, in world space.
    std::pair<Vector3, Vector3> PixelRay(int x, int y) const {
        D3DXMATRIX viewProjection, inverse;
        D3DXMatrixMultiply(&viewProjection, &view, &projection);
        D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
        const float nx = 2.0f * float(x) / float(kWidth) - 1.0f;
        const float ny = 1.0f - 2.0f * float(y) / float(kHeight);
        auto unproject = [&inverse, nx, ny](float z) {
            const float in[4] = {nx, ny, z, 1.0f};
            float out[4] = {};
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) out[c] += in[r] * inverse.m[r][c];
            return Vector3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
        };
        const Vector3 nearPoint = unproject(0.0f), farPoint = unproject(1.0f);
        Vector3 direction;
        direction.Set(farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z);
        direction.Normalize();
        return {nearPoint, direction};
    }

    // Slab test of the segment from a to b against the box.
    static bool SegmentHitsBox(Vector3 a, Vector3 b, const Box& box) {
        float enter = 0.0f, leave = 1.0f;
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            const float from = Component(a, axis), span = Component(b, axis) - from;
            const float low = Component(box.center, axis) - Component(box.half, axis);
            const float high = Component(box.center, axis) + Component(box.half, axis);
            if (span == 0.0f) {
                if (from < low || from > high) return false;
                continue;
            }
            float t0 = (low - from) / span, t1 = (high - from) / span;
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave) return false;
        }
        return true;
    }
};
