#include "platform/raster/triangle_setup.h"

#include <cmath>
#include <cstring>

namespace raster {
namespace {

constexpr uint32_t kMaxPlanes = 7;
constexpr uint32_t kMaxPolygon = 3 + kMaxPlanes;
constexpr float kMinW = 1e-20f;

// A vertex during clipping: clip-space position and the program's attributes.
struct PolyVertex {
  float pos[4];
  float a[kVertexAttributes];
};

// Clip planes: a point is inside when dot(n, pos) + d >= 0.
struct Plane {
  float n[4], d;
};

struct Planes {
  Plane p[kMaxPlanes];
  uint32_t count = 0;
};

Planes make_planes(const VertexSetup& v) {
  Planes c;
  auto add = [&](float x, float y, float z, float w, float d) { c.p[c.count++] = Plane{{x, y, z, w}, d}; };
  add(0, 0, 0, 1, -kMinW);  // in front of the eye
  if (!v.pretransformed) {
    add(0, 0, 1, 0, 0);   // near: z >= 0
    add(0, 0, -1, 1, 0);  // far: z <= w
  }
  // Guard band: screen x = x / w * scale + offset within +-kGuardBand, and the same for y.
  for (int axis = 0; axis < 2; ++axis) {
    float s = v.scale[axis], o = v.offset[axis];
    float lo[4] = {0, 0, 0, o + kGuardBand}, hi[4] = {0, 0, 0, kGuardBand - o};
    lo[axis] = s;
    hi[axis] = -s;
    add(lo[0], lo[1], lo[2], lo[3], 0);
    add(hi[0], hi[1], hi[2], hi[3], 0);
  }
  return c;
}

float distance(const Plane& p, const float pos[4]) {
  return p.n[0] * pos[0] + p.n[1] * pos[1] + p.n[2] * pos[2] + p.n[3] * pos[3] + p.d;
}

// The point where the edge from an inside to an outside vertex crosses the plane.
// Always computed from the inside vertex, so two triangles sharing the edge get
// the same point.
void intersect(const PolyVertex& in, float din, const PolyVertex& out, float dout, uint32_t attrs, PolyVertex& r) {
  float t = din / (din - dout);
  for (int c = 0; c < 4; ++c) r.pos[c] = in.pos[c] + t * (out.pos[c] - in.pos[c]);
  for (uint32_t k = 0; k < attrs; ++k) r.a[k] = in.a[k] + t * (out.a[k] - in.a[k]);
}

uint32_t clip_polygon(const Planes& planes, uint32_t mask, PolyVertex* poly, uint32_t n, PolyVertex* scratch,
                      uint32_t attrs) {
  PolyVertex* src = poly;
  PolyVertex* dst = scratch;
  for (uint32_t i = 0; i < planes.count && n >= 3; ++i) {
    if (!(mask & (1u << i))) continue;
    const Plane& pl = planes.p[i];
    float d[kMaxPolygon + 1];
    for (uint32_t k = 0; k < n; ++k) d[k] = distance(pl, src[k].pos);
    uint32_t m = 0;
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t j = (k + 1) % n;
      bool in_k = d[k] >= 0.0f, in_j = d[j] >= 0.0f;
      if (in_k) dst[m++] = src[k];
      if (in_k != in_j && m < kMaxPolygon) {
        if (in_k)
          intersect(src[k], d[k], src[j], d[j], attrs, dst[m++]);
        else
          intersect(src[j], d[j], src[k], d[k], attrs, dst[m++]);
      }
    }
    n = m;
    PolyVertex* t = src;
    src = dst;
    dst = t;
  }
  if (src != poly)
    for (uint32_t k = 0; k < n; ++k) poly[k] = src[k];
  return n;
}

struct ScreenVertex {
  int64_t x, y;  // fixed point
  float fx, fy, z, rhw;
  const float* a;
};

void plane_of(float q0, float q1, float q2, float dx1, float dy1, float dx2, float dy2, float inv_det, float* out) {
  out[0] = q0;
  out[1] = ((q1 - q0) * dy2 - (q2 - q0) * dy1) * inv_det;
  out[2] = ((q2 - q0) * dx1 - (q1 - q0) * dx2) * inv_det;
}

void setup_triangle(const SetupParams& p, const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                    TriangleChunk& out) {
  int64_t area = (v1->x - v0->x) * (v2->y - v0->y) - (v2->x - v0->x) * (v1->y - v0->y);
  if (area == 0) return;
  bool ccw = area < 0;  // y grows downwards: a positive area is clockwise on screen
  if ((p.cull_mode == cull::Ccw && ccw) || (p.cull_mode == cull::Cw && !ccw)) return;
  if (ccw) {
    const ScreenVertex* t = v1;
    v1 = v2;
    v2 = t;
    area = -area;
  }
  const ScreenVertex* v[3] = {v0, v1, v2};
  Triangle& t = out.triangles.emplace_back();
  int64_t minx = v0->x, maxx = v0->x, miny = v0->y, maxy = v0->y;
  for (int e = 0; e < 3; ++e) {
    const ScreenVertex* a = v[e];
    const ScreenVertex* b = v[(e + 1) % 3];
    int64_t ea = a->y - b->y, eb = b->x - a->x;
    int64_t c = -(ea * a->x + eb * a->y);
    bool top_left = (b->y - a->y) < 0 || ((b->y - a->y) == 0 && (b->x - a->x) > 0);
    if (!top_left) c -= 1;
    // Evaluated at pixel (i, j), whose centre is (i, j) * kSubpixelScale in fixed point.
    t.ea[e] = ea * kSubpixelScale;
    t.eb[e] = eb * kSubpixelScale;
    t.ec[e] = c;
    minx = b->x < minx ? b->x : minx;
    maxx = b->x > maxx ? b->x : maxx;
    miny = b->y < miny ? b->y : miny;
    maxy = b->y > maxy ? b->y : maxy;
  }
  int64_t x0 = (minx + kSubpixelScale - 1) >> kSubpixelBits, x1 = (maxx >> kSubpixelBits) + 1;
  int64_t y0 = (miny + kSubpixelScale - 1) >> kSubpixelBits, y1 = (maxy >> kSubpixelBits) + 1;
  t.x0 = int32_t(x0 > p.clip_rect.x0 ? x0 : p.clip_rect.x0);
  t.y0 = int32_t(y0 > p.clip_rect.y0 ? y0 : p.clip_rect.y0);
  t.x1 = int32_t(x1 < p.clip_rect.x1 ? x1 : p.clip_rect.x1);
  t.y1 = int32_t(y1 < p.clip_rect.y1 ? y1 : p.clip_rect.y1);
  if (t.x0 >= t.x1 || t.y0 >= t.y1) {
    out.triangles.pop_back();
    return;
  }

  float dx1 = v1->fx - v0->fx, dy1 = v1->fy - v0->fy, dx2 = v2->fx - v0->fx, dy2 = v2->fy - v0->fy;
  float inv_det = 1.0f / (dx1 * dy2 - dx2 * dy1);
  t.ref_x = v0->fx;
  t.ref_y = v0->fy;
  float zp[3];
  plane_of(v0->z, v1->z, v2->z, dx1, dy1, dx2, dy2, inv_det, zp);
  float slope = std::fabs(zp[1]) > std::fabs(zp[2]) ? std::fabs(zp[1]) : std::fabs(zp[2]);
  t.z0 = zp[0] + p.depth_bias + p.slope_scale_bias * slope;
  t.zdx = zp[1];
  t.zdy = zp[2];
  t.perspective = !(v0->rhw == v1->rhw && v1->rhw == v2->rhw);
  float wp[3] = {1.0f, 0.0f, 0.0f};
  if (t.perspective) plane_of(v0->rhw, v1->rhw, v2->rhw, dx1, dy1, dx2, dy2, inv_det, wp);
  t.w0 = wp[0];
  t.wdx = wp[1];
  t.wdy = wp[2];
  t.ccw = ccw;
  t.draw = p.draw;
  uint32_t attrs = p.program->attr_count;
  t.attr_offset = uint32_t(out.planes.size());
  float planes[3 * kVertexAttributes];
  for (uint32_t k = 0; k < attrs; ++k) {
    float a0 = v0->a[k], a1 = v1->a[k], a2 = v2->a[k];
    float* pl = planes + 3 * k;
    if (a0 == a1 && a1 == a2) {
      t.const_mask |= 1u << k;
      pl[0] = a0;
      pl[1] = pl[2] = 0.0f;
    } else if (t.perspective) {
      plane_of(a0 * v0->rhw, a1 * v1->rhw, a2 * v2->rhw, dx1, dy1, dx2, dy2, inv_det, pl);
    } else {
      plane_of(a0, a1, a2, dx1, dy1, dx2, dy2, inv_det, pl);
    }
  }
  out.planes.insert(out.planes.end(), planes, planes + 3 * attrs);
  out.x0 = t.x0 < out.x0 ? t.x0 : out.x0;
  out.y0 = t.y0 < out.y0 ? t.y0 : out.y0;
  out.x1 = t.x1 > out.x1 ? t.x1 : out.x1;
  out.y1 = t.y1 > out.y1 ? t.y1 : out.y1;
}

bool finite4(const float* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

}  // namespace

void clip_outcodes(const VertexSetup& setup, const ClipVertex* vertices, uint32_t begin, uint32_t end,
                   uint8_t* out) {
  Planes planes = make_planes(setup);
  for (uint32_t v = begin; v < end; ++v) {
    const float* pos = vertices[v].pos;
    uint32_t code = finite4(pos) ? 0 : kNotFinite;
    for (uint32_t i = 0; i < planes.count; ++i)
      if (!(distance(planes.p[i], pos) >= 0.0f)) code |= 1u << i;
    out[v] = uint8_t(code);
  }
}

uint32_t vertices_for(uint32_t type, uint32_t count) {
  if (count == 0) return 0;
  switch (type) {
    case prim::TriangleList: return 3 * count;
    case prim::TriangleStrip:
    case prim::TriangleFan: return count + 2;
    default: return 0;
  }
}

void setup_primitives(const SetupParams& p, uint32_t first, uint32_t end, TriangleChunk& out) {
  out.triangles.clear();
  out.planes.clear();
  out.x0 = out.y0 = INT32_MAX;
  out.x1 = out.y1 = INT32_MIN;
  const VertexSetup& vs = *p.vertex_setup;
  const PixelProgram& prog = *p.program;
  uint32_t attrs = prog.attr_count;
  Planes planes = make_planes(vs);
  static_assert(kMaxPlanes < 8);
  // Room for one triangle a primitive in one step; the chunk keeps it for later
  // flushes, so steady frames do not allocate. Clipping may still add a few.
  const size_t primitives = end > first ? end - first : 0;
  if (out.triangles.capacity() < primitives) out.triangles.reserve(primitives);
  if (out.planes.capacity() < primitives * 3 * attrs) out.planes.reserve(primitives * 3 * attrs);

  // Program attributes that are texture coordinates under WRAPn, and that are colours.
  float wrap_attr[kVertexAttributes] = {};
  uint32_t colour_mask = 0;
  for (uint32_t k = 0; k < attrs; ++k) {
    uint32_t src = prog.attr_source[k];
    if (src < kAttrTexCoord0) {
      colour_mask |= 1u << k;
      continue;
    }
    uint32_t stage = (src - kAttrTexCoord0) / kTexCoordWidth, comp = (src - kAttrTexCoord0) % kTexCoordWidth;
    wrap_attr[k] = (p.wrap[stage] & (1u << comp)) ? 1.0f : 0.0f;
  }

  PolyVertex poly[kMaxPolygon], scratch[kMaxPolygon];
  ScreenVertex screen[kMaxPolygon];
  for (uint32_t prim_index = first; prim_index < end; ++prim_index) {
    uint32_t n[3], provoking;
    switch (p.primitive_type) {
      case prim::TriangleList: n[0] = 3 * prim_index, n[1] = n[0] + 1, n[2] = n[0] + 2, provoking = n[0]; break;
      case prim::TriangleStrip:
        n[0] = prim_index + (prim_index & 1), n[1] = prim_index + 1 - (prim_index & 1), n[2] = prim_index + 2;
        provoking = prim_index;
        break;
      default: n[0] = 0, n[1] = prim_index + 1, n[2] = prim_index + 2, provoking = prim_index + 1; break;
    }
    bool valid = true;
    for (uint32_t& i : n) {
      if (p.indices) i = p.indices[i];
      valid &= i < p.vertex_count;
    }
    if (p.indices) provoking = p.indices[provoking];
    if (!valid || provoking >= p.vertex_count) continue;

    uint32_t c0 = p.outcodes[n[0]], c1 = p.outcodes[n[1]], c2 = p.outcodes[n[2]];
    uint32_t outside_all = c0 & c1 & c2, outside_any = (c0 | c1 | c2) & ~kNotFinite;
    if (((c0 | c1 | c2) & kNotFinite) || outside_all) continue;
    for (int k = 0; k < 3; ++k) {
      const ClipVertex& cv = p.vertices[n[k]];
      PolyVertex& pv = poly[k];
      std::memcpy(pv.pos, cv.pos, sizeof pv.pos);
      for (uint32_t a = 0; a < attrs; ++a) pv.a[a] = cv.attr[prog.attr_source[a]];
    }
    if (p.flat) {
      const ClipVertex& pv = p.vertices[provoking];
      for (uint32_t a = 0; a < attrs; ++a)
        if (colour_mask & (1u << a)) poly[0].a[a] = poly[1].a[a] = poly[2].a[a] = pv.attr[prog.attr_source[a]];
    }
    for (uint32_t a = 0; a < attrs; ++a) {
      if (wrap_attr[a] == 0.0f) continue;
      // Texture wrapping: each coordinate takes the short way round the 0..1 seam.
      for (int k = 1; k < 3; ++k) {
        float d = poly[k].a[a] - poly[0].a[a];
        if (!std::isfinite(d)) continue;
        poly[k].a[a] -= std::round(d);
      }
    }
    uint32_t count = 3;
    if (outside_any) count = clip_polygon(planes, outside_any, poly, 3, scratch, attrs);
    if (count < 3) continue;
    for (uint32_t k = 0; k < count; ++k) {
      const PolyVertex& pv = poly[k];
      float rhw = 1.0f / pv.pos[3];
      ScreenVertex& s = screen[k];
      float sx = pv.pos[0] * rhw * vs.scale[0] + vs.offset[0];
      float sy = pv.pos[1] * rhw * vs.scale[1] + vs.offset[1];
      s.x = int64_t(std::nearbyint(sx * float(kSubpixelScale)));
      s.y = int64_t(std::nearbyint(sy * float(kSubpixelScale)));
      s.fx = float(s.x) / float(kSubpixelScale);
      s.fy = float(s.y) / float(kSubpixelScale);
      s.z = pv.pos[2] * rhw * vs.scale[2] + vs.offset[2];
      s.rhw = rhw;
      s.a = pv.a;
    }
    for (uint32_t k = 1; k + 1 < count; ++k) {
      // Fan triangles from vertex 0, with screen vertices carrying attribute pointers.
      ScreenVertex a = screen[0], b = screen[k], c = screen[k + 1];
      setup_triangle(p, &a, &b, &c, out);
    }
  }
}

}  // namespace raster
