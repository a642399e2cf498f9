/*
 * Lets tests reach the classes behind the Direct3D 9 interfaces: calls that take a device, surface
 * or shader cast the pointer down to its d3d9 class and work on that object. Surface reads share
 * one helper that waits for pending commands before the format is checked and values are copied
 * out. Counts since a mark subtract a per-device snapshot from running totals, so mark comes
 * first. The profile and the creation and lock failures belong to no device.
 */
#include "platform/testing/device_testing.h"

#include <map>

#include "platform/d3d9/device.h"
#include "platform/d3d9/object.h"
#include "platform/d3d9/shaders.h"

namespace device_testing {

namespace {

// The cast has no run-time check, so the pointer must come from this d3d9 implementation.
d3d9::Device* impl(IDirect3DDevice9* device) {
    return static_cast<d3d9::Device*>(device);
}

// The surface's storage with every pending command that touches it rendered.
const raster::Surface* rendered(IDirect3DSurface9* surface) {
    if (!surface) return nullptr;
    auto* s = static_cast<d3d9::Surface*>(surface);
    // The pipeline may still hold draws or clears for this storage, and reading before they finish
    // could return older contents.
    s->owner()->pipeline().wait_for(s->storage().get());
    return s->storage().get();
}

struct Counts {
    uint64_t calls = 0, draws = 0, primitives = 0;
};
// Keyed by address, and entries stay once made, so a new device needs its own mark before its
// counts are read.
std::map<IDirect3DDevice9*, Counts>& marks() {
    static std::map<IDirect3DDevice9*, Counts> m;
    return m;
}

}  // namespace

void set_profile(const Profile& profile) {
    d3d9::next_profile() = profile;
}
void reset_profile() {
    d3d9::next_profile() = Profile{};
}

void lose_device(IDirect3DDevice9* device) {
    impl(device)->lose();
}
void end_device_loss(IDirect3DDevice9* device) {
    impl(device)->end_loss();
}
void fail_next_reset(IDirect3DDevice9* device, HRESULT result) {
    impl(device)->fail_next_reset(result);
}
void set_render_threads(IDirect3DDevice9* device, unsigned threads) {
    // The three renderer setters ignore a null device; the loss calls above need a real one.
    if (device) impl(device)->pipeline().set_thread_count(threads);
}
void set_simd_form(IDirect3DDevice9* device, raster::SimdForm form) {
    if (device) impl(device)->pipeline().force_simd(form);
}
void set_compiled_pixel_shaders(IDirect3DDevice9* device, bool on) {
    if (device) impl(device)->pipeline().set_compiled_pixel_shaders(on);
}
void fail_next_texture_lock() {
    d3d9::faults().fail_next_texture_lock = true;
}
void fail_next_buffer_creation() {
    d3d9::faults().fail_next_buffer_creation = true;
}
void fail_effect_creation(unsigned nth) {
    // Overwrites a countdown still running, so two calls do not arm two failures.
    d3d9::faults().effect_creation_countdown = nth;
}

D3DDEVTYPE device_type(IDirect3DDevice9* device) {
    D3DDEVICE_CREATION_PARAMETERS p;
    impl(device)->get_creation_parameters(&p);
    return p.DeviceType;
}

DWORD behavior_flags(IDirect3DDevice9* device) {
    D3DDEVICE_CREATION_PARAMETERS p;
    impl(device)->get_creation_parameters(&p);
    return p.BehaviorFlags;
}

D3DCOLOR Rgba8Image::argb(UINT x, UINT y) const {
    if (x >= width || y >= height) return 0;
    // Widening to size_t first keeps the product from wrapping at 32 bits. With width 4, pixel (1,
    // 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    // The macro takes alpha first, so stored bytes 10 20 30 FF become 0xFF102030.
    return D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
}

Rgba8Image read_rgba8(IDirect3DSurface9* surface) {
    Rgba8Image image;
    const raster::Surface* s = rendered(surface);
    // The 0 by 0 image returned here makes argb answer 0 for every position.
    if (!s || !raster::is_colour_format(s->format())) return image;
    image.width = s->width();
    image.height = s->height();
    image.pixels.resize(size_t(image.width) * image.height * 4);
    s->read_rgba8(image.pixels.data(), size_t(image.width) * 4);
    return image;
}

std::vector<float> read_depth(IDirect3DSurface9* surface) {
    std::vector<float> depth;
    const raster::Surface* s = rendered(surface);
    if (!s || !raster::is_depth_format(s->format())) return depth;
    depth.reserve(size_t(s->width()) * s->height());
    // Row by row, so the value for (x, y) lands at index y * width + x.
    for (UINT y = 0; y < s->height(); ++y)
        for (UINT x = 0; x < s->width(); ++x) depth.push_back(s->depth_at(x, y));
    return depth;
}

std::vector<uint8_t> read_stencil(IDirect3DSurface9* surface) {
    std::vector<uint8_t> stencil;
    const raster::Surface* s = rendered(surface);
    if (!s || !raster::has_stencil(s->format())) return stencil;
    stencil.reserve(size_t(s->width()) * s->height());
    for (UINT y = 0; y < s->height(); ++y)
        for (UINT x = 0; x < s->width(); ++x) stencil.push_back(s->stencil_at(x, y));
    return stencil;
}

size_t live_objects(D3DPOOL pool) {
    d3d9::LiveKind kind = d3d9::live_kind_of_pool(pool);
    // A pool that maps to NoPool answers 0, because that count belongs to objects outside pools.
    return kind == d3d9::LiveKind::NoPool ? 0 : d3d9::live_count(kind);
}

size_t live_objects_without_pool() {
    return d3d9::live_count(d3d9::LiveKind::NoPool);
}

size_t live_objects_total() {
    size_t total = 0;
    for (uint32_t k = 0; k < uint32_t(d3d9::LiveKind::Count); ++k)
        total += d3d9::live_count(d3d9::LiveKind(k));
    return total;
}

void mark(IDirect3DDevice9* device) {
    d3d9::Device* d = impl(device);
    marks()[device] = Counts{d->calls(), d->draws(), d->primitives()};
}

uint64_t calls_since_mark(IDirect3DDevice9* device) {
    // Without an earlier mark, the lookup inserts zeros and the result is the device's whole
    // total.
    return impl(device)->calls() - marks()[device].calls;
}
uint64_t draws_since_mark(IDirect3DDevice9* device) {
    return impl(device)->draws() - marks()[device].draws;
}
uint64_t primitives_since_mark(IDirect3DDevice9* device) {
    return impl(device)->primitives() - marks()[device].primitives;
}
uint64_t shared_reads(IDirect3DDevice9* device) {
    return impl(device)->pipeline().shared_reads();
}

}  // namespace device_testing

namespace device_testing {

std::vector<VertexShaderOutputs> run_vertex_shader(IDirect3DVertexShader9* shader,
                                                   const std::vector<VertexShaderInputs>& inputs,
                                                   const VertexConstants& constants) {
    if (!shader) return {};
    const auto* vertex_shader = static_cast<const d3d9::VertexShader*>(shader);
    const std::shared_ptr<const raster::ShaderProgram>& program = vertex_shader->code().translated;
    // A shader with no translated program gives an empty result, just as a null one does.
    if (!program) return {};
    return raster::run_vertex_shader(*program, inputs, constants);
}

}  // namespace device_testing
