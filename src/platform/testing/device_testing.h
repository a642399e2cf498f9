// The device half of the test interface: device profiles, device loss and
// injected failures, the creation's device type and behaviour flags, read-back
// of surfaces, counts of live objects, calls and primitives. Tests and tools use
// it; the engine never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/profile.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/vertex_shader.h"

namespace device_testing {

// What the adapter reports and accepts (see platform/d3d9/profile.h). A profile
// applies to the Direct3D objects created after it is set.
using Profile = d3d9::Profile;
void set_profile(const Profile& profile);
void reset_profile();  // back to the full default device

// Loss: while lost, TestCooperativeLevel answers D3DERR_DEVICELOST; ending the
// loss makes it answer D3DERR_DEVICENOTRESET until a Reset succeeds.
void lose_device(IDirect3DDevice9* device);
void end_device_loss(IDirect3DDevice9* device);
// The next Reset fails with `result` and leaves the device not reset.
void fail_next_reset(IDirect3DDevice9* device, HRESULT result = D3DERR_INVALIDCALL);
// The next LockRect of a texture level fails with D3DERR_INVALIDCALL.
void fail_next_texture_lock();
// The next CreateVertexBuffer or CreateIndexBuffer fails as when memory runs out.
void fail_next_buffer_creation();
// The nth D3DXCreateEffect from now (1: the next) fails with E_OUTOFMEMORY: it creates
// nothing, leaves the effect pointer null and puts a message in the error buffer when
// one is asked for. 0 disarms it.
void fail_effect_creation(unsigned nth = 1);

// The device's renderer: its thread count (counting the caller; 0 = every
// hardware thread). Frames are the same whatever the count; only speed changes.
void set_render_threads(IDirect3DDevice9* device, unsigned threads);
// The form of the renderer's inner loops (AVX2 where the processor has it, or the
// baseline); both give the same frames.
void set_simd_form(IDirect3DDevice9* device, raster::SimdForm form);
// ps.1.4 shaders through their compiled steps (the default) or the interpreter.
void set_compiled_pixel_shaders(IDirect3DDevice9* device, bool on);

// How the device was created.
D3DDEVTYPE device_type(IDirect3DDevice9* device);
DWORD behavior_flags(IDirect3DDevice9* device);

// Read-back, after the pending clears and draws are rendered. Colour surfaces
// as RGBA8 (bytes R, G, B, A; alpha 255 for formats without alpha), row after
// row; depth-stencil surfaces as depth values (0..1) and stencil bytes. Empty
// for a surface of the wrong kind.
struct Rgba8Image {
    UINT width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // The pixel at (x, y) as a D3DCOLOR (0xAARRGGBB).
    D3DCOLOR argb(UINT x, UINT y) const;
};
Rgba8Image read_rgba8(IDirect3DSurface9* surface);
std::vector<float> read_depth(IDirect3DSurface9* surface);
std::vector<uint8_t> read_stencil(IDirect3DSurface9* surface);

// Live objects in a pool (textures and their levels count once, as the texture;
// standalone surfaces, buffers), and live objects outside pools (Direct3D
// objects, devices, vertex declarations).
size_t live_objects(D3DPOOL pool);
size_t live_objects_without_pool();
size_t live_objects_total();

// Runs a created vertex shader on input vertices (the values of v0 ... v15 for each
// vertex) with the given constants (its def values apply over them) and returns
// each vertex's output registers. Empty for a null shader.
using VertexShaderInputs = raster::VertexShaderInputs;
using VertexShaderOutputs = raster::VertexShaderOutputs;
using VertexConstants = raster::VertexConstants;
std::vector<VertexShaderOutputs> run_vertex_shader(IDirect3DVertexShader9* shader,
                                                   const std::vector<VertexShaderInputs>& inputs,
                                                   const VertexConstants& constants);

// Device calls, draw calls and primitives drawn since the last mark.
void mark(IDirect3DDevice9* device);
uint64_t calls_since_mark(IDirect3DDevice9* device);
uint64_t draws_since_mark(IDirect3DDevice9* device);
uint64_t primitives_since_mark(IDirect3DDevice9* device);
// Vertex streams and index lists that the device's draws have held in their
// buffers' storage instead of copying them, since the device was made.
uint64_t shared_reads(IDirect3DDevice9* device);

}  // namespace device_testing
