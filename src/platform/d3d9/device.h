// The device: its life (creation, loss, Reset), the frame, targets, states,
// resources and draw calls. Clears and draws are recorded into the pipeline in
// submission order; the pipeline renders them at Present, read-back, Reset, and
// before a surface that pending work uses is locked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/object.h"
#include "platform/d3d9/profile.h"
#include "platform/d3d9/resources.h"
#include "platform/raster/pipeline.h"

namespace d3d9 {

// Carries a Direct3D 9 device from the application's calls to the raster pipeline. Setters store
// into one shared DeviceState, and clears read that state when they are recorded, so later changes
// do not affect them. The device is built in a fixed order: constructor, create_swap_chain,
// reset_state; Reset repeats the last two after flushing and unbinding. The cooperation state
// decides whether clears and presents take effect, and a loss is left only through a successful
// Reset.
class Direct3D;

// lose() leads to Lost, end_loss() from there to NotReset, and a successful Reset back to Usable.
// A Reset that fails once past its null and Lost checks also ends in NotReset.
enum class Cooperation { Usable, Lost, NotReset };

// Instances come from create, since the constructor is private, and they end through the reference
// count. The lower-case methods have names distinct from the interface's, so they do not hide the
// public entry points.
class Device final : public IDirect3DDevice9 {
public:
    // Validates the parameters (writing back the values chosen for zeros) and
    // creates the device, or returns an error.
    static HRESULT create(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD behavior,
                          D3DPRESENT_PARAMETERS* params, Device** device);
    ~Device() override;

    // Counted by the public entry points; read by the test interface.
    void note_call() { ++calls_; }

    // The reference points into the Direct3D object, which the device holds for its whole life.
    const Profile& profile() const;
    // Worked out once in the constructor; Reset does not change it.
    const D3DCAPS9& caps() const { return caps_; }
    // Reset flushes this pipeline but keeps the same object.
    raster::Pipeline& pipeline() { return *pipeline_; }

    // Default-pool resources register so that Reset can tell whether any is held.
    void add_default_resource(IUnknown* resource) { default_resources_.push_back(resource); }
    // Has to be called before a registered resource is freed, because Reset reads the public count
    // of each pointer in the list.
    void remove_default_resource(IUnknown* resource);

    // Life.
    HRESULT test_cooperative_level() const;
    // Fails while the application still holds a default-pool resource. On success the states
    // return to their defaults, so the application has to set its own again.
    HRESULT reset(D3DPRESENT_PARAMETERS* params);
    HRESULT get_direct3d(IDirect3D9** d3d);
    HRESULT get_display_mode(UINT swap_chain, D3DDISPLAYMODE* mode);
    HRESULT get_creation_parameters(D3DDEVICE_CREATION_PARAMETERS* params) const;

    // Frame.
    HRESULT begin_scene();
    HRESULT end_scene();
    // Null rects clears the whole viewport, cut by the scissor if that test is enabled.
    HRESULT clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil);
    // Only whole-buffer presents are accepted: source, dest and dirty must be null.
    HRESULT present(const RECT* source, const RECT* dest, HWND override_window,
                    const RGNDATA* dirty);

    // Targets.
    HRESULT get_back_buffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type,
                            IDirect3DSurface9** surface);
    // Also resets the viewport and scissor to the new target's full size.
    HRESULT set_render_target(DWORD index, IDirect3DSurface9* surface);
    HRESULT get_render_target(DWORD index, IDirect3DSurface9** surface);
    HRESULT set_depth_stencil_surface(IDirect3DSurface9* surface);
    HRESULT get_depth_stencil_surface(IDirect3DSurface9** surface);
    HRESULT set_viewport(const D3DVIEWPORT9* viewport);
    HRESULT get_viewport(D3DVIEWPORT9* viewport) const;
    HRESULT set_scissor_rect(const RECT* rect);
    HRESULT get_scissor_rect(RECT* rect) const;

    // Resources.
    HRESULT create_texture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT create_depth_stencil_surface(UINT width, UINT height, D3DFORMAT format,
                                         D3DMULTISAMPLE_TYPE multisample,
                                         IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT create_vertex_buffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                 IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT create_index_buffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT create_vertex_declaration(const D3DVERTEXELEMENT9* elements,
                                      IDirect3DVertexDeclaration9** decl);

    // States.
    HRESULT set_render_state(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT get_render_state(D3DRENDERSTATETYPE state, DWORD* value) const;
    HRESULT set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT get_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;
    HRESULT set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT get_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const;
    HRESULT set_texture(DWORD stage, IDirect3DBaseTexture9* texture);
    HRESULT get_texture(DWORD stage, IDirect3DBaseTexture9** texture);
    HRESULT set_transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT get_transform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const;
    HRESULT set_material(const D3DMATERIAL9* material);
    HRESULT get_material(D3DMATERIAL9* material) const;
    HRESULT set_light(DWORD index, const D3DLIGHT9* light);
    HRESULT get_light(DWORD index, D3DLIGHT9* light) const;
    HRESULT light_enable(DWORD index, BOOL enable);
    HRESULT get_light_enable(DWORD index, BOOL* enable) const;

    // Vertex input.
    HRESULT set_fvf(DWORD fvf);
    HRESULT get_fvf(DWORD* fvf) const;
    HRESULT set_vertex_declaration(IDirect3DVertexDeclaration9* decl);
    HRESULT get_vertex_declaration(IDirect3DVertexDeclaration9** decl);
    HRESULT set_stream_source(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                              UINT stride);
    HRESULT get_stream_source(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                              UINT* stride);
    HRESULT set_indices(IDirect3DIndexBuffer9* buffer);
    HRESULT get_indices(IDirect3DIndexBuffer9** buffer);

    // Shaders.
    HRESULT create_vertex_shader(const DWORD* tokens, IDirect3DVertexShader9** shader);
    HRESULT set_vertex_shader(IDirect3DVertexShader9* shader);
    HRESULT get_vertex_shader(IDirect3DVertexShader9** shader);
    HRESULT set_vertex_shader_constants(UINT start, const float* data, UINT count);
    HRESULT get_vertex_shader_constants(UINT start, float* data, UINT count) const;
    HRESULT create_pixel_shader(const DWORD* tokens, IDirect3DPixelShader9** shader);
    HRESULT set_pixel_shader(IDirect3DPixelShader9* shader);
    HRESULT get_pixel_shader(IDirect3DPixelShader9** shader);
    HRESULT set_pixel_shader_constants(UINT start, const float* data, UINT count);
    HRESULT get_pixel_shader_constants(UINT start, float* data, UINT count) const;

    // Drawing.
    HRESULT draw_primitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count);
    HRESULT draw_indexed_primitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index,
                                   UINT num_vertices, UINT start_index, UINT primitive_count);
    HRESULT draw_primitive_up(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                              UINT stride);
    HRESULT draw_indexed_primitive_up(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                      UINT primitive_count, const void* indices,
                                      D3DFORMAT index_format, const void* data, UINT stride);

    // Test interface.
    void lose();
    // Acts only on a lost device, so calling it on a usable one does not force a Reset.
    void end_loss() {
        if (cooperation_ == Cooperation::Lost) cooperation_ = Cooperation::NotReset;
    }
    // Only a failing code arms this. A Reset refused for null parameters or a lost device does not
    // use it up.
    void fail_next_reset(HRESULT result) { next_reset_failure_ = result; }
    uint64_t calls() const { return calls_; }
    uint64_t primitives() const { return primitives_; }
    uint64_t draws() const { return draws_; }

protected:
    // Breaks the cycle between the device and the objects bound to it, which may themselves hold
    // the device. Without it, neither side's count of holds would run out.
    void last_reference_released() override;

private:
    Device(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD behavior);
    // Replaces both surfaces and, only on success, stores the parameters in params_.
    HRESULT create_swap_chain(const D3DPRESENT_PARAMETERS& params);
    // Requires a finished create_swap_chain, whose surfaces and sizes it uses.
    void reset_state();
    void release_bindings();
    // False in both Lost and NotReset, so the end of a loss alone does not bring drawing back.
    bool drawing_allowed() const { return cooperation_ == Cooperation::Usable; }
    bool layout_ready() const;
    raster::DrawState& begin_draw();
    HRESULT submit_draw(UINT primitive_count);
    void fill_draw_state(raster::DrawState& draw) const;
    VertexDeclaration* fvf_declaration(DWORD fvf);

    // A plain pointer kept valid by the hold taken in the constructor and dropped in the
    // destructor.
    Direct3D* d3d_;
    D3DDEVTYPE type_;
    // Stands in when the presentation parameters name no window, both for filling in a missing
    // size and for presenting.
    HWND focus_;
    DWORD behavior_;
    D3DCAPS9 caps_;
    // Declared before the surfaces and state, so it is destroyed after them. The destructor
    // therefore flushes it while what the recorded work uses still exists.
    std::unique_ptr<raster::Pipeline> pipeline_;

    Cooperation cooperation_ = Cooperation::Usable;
    // D3D_OK means that no failure is armed.
    HRESULT next_reset_failure_ = D3D_OK;
    bool in_scene_ = false;

    // The completed parameters of the last swap chain that was built, with zeros already replaced
    // by chosen values.
    D3DPRESENT_PARAMETERS params_{};
    // Kept here as well as in state_, so the back buffer survives while the application renders to
    // another target. Empty after a Reset that failed during or after the teardown, unless its
    // allocation had already succeeded.
    Held<Surface> back_buffer_;
    // Empty when no automatic depth surface was requested.
    Held<Surface> auto_depth_;

    DeviceState state_;
    // Declarations held by FVF code; release_bindings empties the map on Reset and when the last
    // public reference goes.
    std::map<DWORD, Held<VertexDeclaration>> fvf_declarations_;
    // Pointers without ownership: the list does not keep a resource alive, so each entry must be
    // removed before its object is freed.
    std::vector<IUnknown*> default_resources_;

    uint64_t calls_ = 0, primitives_ = 0, draws_ = 0;
};

}  // namespace d3d9
