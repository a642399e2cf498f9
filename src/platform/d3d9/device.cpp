// The device's life: creation, loss and Reset, the frame, and Present.
#include "platform/d3d9/device.h"

#include <algorithm>

#include "platform/d3d9/caps.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/window_link.h"

namespace d3d9 {

namespace {

// Checks presentation parameters and fills in what zeros leave to the device.
HRESULT complete_parameters(const Profile& profile, HWND focus, D3DPRESENT_PARAMETERS& p) {
    // The edits go into the caller's copy p. Both callers write that copy back to the application
    // only after everything has succeeded, so a refused call leaves the application's structure as
    // it was.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX) return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // The range test relies on the swap effects being consecutive values from DISCARD to COPY.
    // Zero lies below DISCARD, so a structure whose SwapEffect was never set is refused here.
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    // Tested after the count was filled in, so COPY with a count of 0 has already become 1 and
    // passes.
    if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) return D3DERR_INVALIDCALL;

    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus;
    if (p.Windowed) {
        if (!window || p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
        // Only the missing side is taken from the window: a request of 800x0 in a 1024x600 client
        // area becomes 800x600. If either client side is zero the call fails, even when that side
        // was given by the application.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            UINT w = 0, h = 0;
            if (!window_client_size(window, &w, &h) || w == 0 || h == 0) return D3DERR_INVALIDCALL;
            if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
            if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
        }
        // The unknown format must be replaced before the match below, which then compares the
        // display format with the chosen one.
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = profile.display_format;
        if (!matches_display(profile.display_format, p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    } else {
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        // A full-screen mode need not use the profile's display format, so the back buffer may
        // match one of three fixed display formats instead.
        if (!matches_display(D3DFMT_X8R8G8B8, p.BackBufferFormat) &&
            !matches_display(D3DFMT_R5G6B5, p.BackBufferFormat) &&
            !matches_display(D3DFMT_X1R5G5B5, p.BackBufferFormat))
            return D3DERR_INVALIDCALL;
    }
    // Placed after the zeros are filled in, so sizes taken from the window are bounded as well.
    if (p.BackBufferWidth > raster::Surface::kMaxSize ||
        p.BackBufferHeight > raster::Surface::kMaxSize)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !is_depth_format(profile, p.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    // The default interval is zero, so a structure with this field left clear passes. Intervals of
    // two or more refreshes are refused.
    switch (p.PresentationInterval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE:
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            break;
        default:
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Clearing the lowest set bit shows whether more than one processing kind was asked for. Software
// 0x20 with hardware 0x40 gives 0x60 & 0x5F = 0x40, which is nonzero and refused; hardware alone
// gives 0x40 & 0x3F = 0 and passes. Other behavior flags, apart from the pure device flag, are not
// examined.
HRESULT check_behavior(DWORD behavior) {
    const DWORD processing =
        behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                    D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing; a pure device needs hardware processing.
    if (processing == 0 || (processing & (processing - 1)) != 0) return D3DERR_INVALIDCALL;
    // Plain equality is enough because exactly one processing bit is left at this point.
    if ((behavior & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace

// Leaves a device without surfaces or default states. create must still run create_swap_chain and
// then reset_state before handing it out. d3d must not be null, as its profile is read for the
// capabilities.
Device::Device(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : IDirect3DDevice9(),
      d3d_(d3d),
      type_(type),
      focus_(focus),
      behavior_(behavior),
      caps_(device_caps(d3d->profile(), type)),
      // The reference device runs the same pipeline on one thread.
      pipeline_(std::make_unique<raster::Pipeline>(type == D3DDEVTYPE_REF ? 1 : 0)) {
    // Keeps the Direct3D object alive as long as the device, because profile() reads through it.
    // The drop in the destructor is the counterpart.
    hold(d3d_);
    count_created(LiveKind::NoPool);
    note_device_created();
}

// Recorded work is finished first, while the surfaces and the pipeline still exist. The Direct3D
// object is let go last, since that may free it.
Device::~Device() {
    pipeline_->flush();
    note_device_released();
    count_destroyed(LiveKind::NoPool);
    drop(d3d_);
}

HRESULT Device::create(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD behavior,
                       D3DPRESENT_PARAMETERS* params, Device** out) {
    if (HRESULT hr = check_behavior(behavior); FAILED(hr)) return hr;
    // Works on a copy so that *params and *out change only when creation has succeeded.
    D3DPRESENT_PARAMETERS p = *params;
    if (HRESULT hr = complete_parameters(d3d->profile(), focus, p); FAILED(hr)) return hr;
    Device* device = new Device(d3d, type, focus, behavior);
    // On failure, Release gives up the creation reference. That runs last_reference_released,
    // which copes with a swap chain that was built only in part.
    if (HRESULT hr = device->create_swap_chain(p); FAILED(hr)) {
        device->Release();
        return hr;
    }
    // Must follow create_swap_chain: it binds the surfaces made there and reads the sizes stored
    // in params_.
    device->reset_state();
    *params = p;
    *out = device;
    return D3D_OK;
}

const Profile& Device::profile() const {
    return d3d_->profile();
}

// Compares pointers without looking into the object, and ignores a resource that is not in the
// list.
void Device::remove_default_resource(IUnknown* resource) {
    auto it = std::find(default_resources_.begin(), default_resources_.end(), resource);
    if (it != default_resources_.end()) default_resources_.erase(it);
}

// Builds the back buffer and, if asked for, a depth surface of the same size. The caller passes
// completed parameters and, on Reset, must already have flushed the pipeline and dropped the old
// bindings.
HRESULT Device::create_swap_chain(const D3DPRESENT_PARAMETERS& p) {
    auto colour = raster::Surface::create(to_raster(p.BackBufferFormat), p.BackBufferWidth,
                                          p.BackBufferHeight);
    if (!colour) return D3DERR_OUTOFVIDEOMEMORY;
    const bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    back_buffer_.reset(new Surface(
        this, std::move(colour),
        Surface::Desc{p.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable}, true));
    // Cleared even when no depth surface is wanted, so that reset_state then binds none.
    auto_depth_.reset();
    if (p.EnableAutoDepthStencil) {
        auto depth = raster::Surface::create(to_raster(p.AutoDepthStencilFormat), p.BackBufferWidth,
                                             p.BackBufferHeight);
        if (!depth) return D3DERR_OUTOFVIDEOMEMORY;
        auto_depth_.reset(new Surface(
            this, std::move(depth),
            Surface::Desc{p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false},
            true));
    }
    // Stored last, so after a failure params_ still describes the previous successful swap chain.
    params_ = p;
    return D3D_OK;
}

// The defaults go in first because release_bindings uses the same call to unbind; binding the
// surfaces earlier would lose them again. The viewport and scissor then cover the whole back
// buffer, for example 0,0 to 640,480.
void Device::reset_state() {
    set_default_states(state_, params_.EnableAutoDepthStencil != FALSE);
    state_.render_target.reset(back_buffer_.get());
    state_.depth_stencil.reset(auto_depth_.get());
    state_.viewport =
        D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    state_.scissor = RECT{0, 0, LONG(params_.BackBufferWidth), LONG(params_.BackBufferHeight)};
}

// Leaves no render target bound, so reset_state has to run before the device may draw again.
void Device::release_bindings() {
    set_default_states(state_, false);
    fvf_declarations_.clear();
}

void Device::last_reference_released() {
    // The application is done with the device: drop everything it keeps bound so
    // that objects held only by the device (and their holds on it) go away.
    pipeline_->flush();
    // Comes after the flush because recorded commands refer to the storage of the surfaces being
    // dropped.
    release_bindings();
    back_buffer_.reset();
    auto_depth_.reset();
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------
void Device::lose() {
    // Work recorded before the loss is still rendered; clears issued afterwards are accepted but
    // not recorded.
    pipeline_->flush();
    cooperation_ = Cooperation::Lost;
}

HRESULT Device::test_cooperative_level() const {
    switch (cooperation_) {
        case Cooperation::Usable:
            return D3D_OK;
        case Cooperation::Lost:
            return D3DERR_DEVICELOST;
        case Cooperation::NotReset:
            return D3DERR_DEVICENOTRESET;
    }
    // Reached only if cooperation_ holds something other than its three named values.
    return D3DERR_DRIVERINTERNALERROR;
}

// Runs in two phases: checks that leave the bindings and surfaces alone, then teardown and
// rebuild. A failure in the second phase leaves the device without a usable swap chain, and only a
// later successful Reset restores it.
HRESULT Device::reset(D3DPRESENT_PARAMETERS* params) {
    // A null pointer or a lost device is refused without changing the cooperation state, so a
    // usable device stays usable after a null call.
    if (!params) return D3DERR_INVALIDCALL;
    if (cooperation_ == Cooperation::Lost) return D3DERR_DEVICELOST;
    // From here on, a failed Reset leaves the device waiting for a successful one.
    if (FAILED(next_reset_failure_)) {
        // The armed failure is used up here, so the following Reset takes the normal path.
        HRESULT hr = next_reset_failure_;
        next_reset_failure_ = D3D_OK;
        cooperation_ = Cooperation::NotReset;
        return hr;
    }
    D3DPRESENT_PARAMETERS p = *params;
    if (HRESULT hr = complete_parameters(profile(), focus_, p); FAILED(hr)) {
        cooperation_ = Cooperation::NotReset;
        return hr;
    }
    // Only the application's own references count. A resource it has released but left bound does
    // not block Reset, as release_bindings lets it go below. The check precedes the teardown, so a
    // refusal here keeps the bindings intact.
    for (IUnknown* resource : default_resources_) {
        if (ObjectAccess::public_refs(resource) > 0) {
            cooperation_ = Cooperation::NotReset;
            return D3DERR_INVALIDCALL;
        }
    }
    pipeline_->flush();
    // A scene left open is closed, so the next BeginScene succeeds.
    in_scene_ = false;
    // Unbinding frees default-pool objects that only the device still held.
    release_bindings();
    // The old surfaces are let go before the new ones are allocated, so that both sets need not
    // fit in memory together.
    back_buffer_.reset();
    auto_depth_.reset();
    if (HRESULT hr = create_swap_chain(p); FAILED(hr)) {
        cooperation_ = Cooperation::NotReset;
        return hr;
    }
    reset_state();
    cooperation_ = Cooperation::Usable;
    *params = p;
    return D3D_OK;
}

HRESULT Device::get_direct3d(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT Device::get_display_mode(UINT swap_chain, D3DDISPLAYMODE* mode) {
    if (swap_chain != 0) return D3DERR_INVALIDCALL;
    return d3d_->adapter_display_mode(0, mode);
}

HRESULT Device::get_creation_parameters(D3DDEVICE_CREATION_PARAMETERS* params) const {
    if (!params) return D3DERR_INVALIDCALL;
    *params = D3DDEVICE_CREATION_PARAMETERS{0, type_, focus_, behavior_};
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------
HRESULT Device::begin_scene() {
    // Scenes do not nest. The flag only pairs BeginScene with EndScene; clear and present do not
    // consult it.
    if (in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = true;
    return D3D_OK;
}

HRESULT Device::end_scene() {
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    return D3D_OK;
}

// Records at most one pipeline command per rectangle, each cut to the viewport and, when enabled,
// the scissor. Arguments are checked before the device's state, so a bad call fails on a lost
// device too.
HRESULT Device::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (flags == 0 || (flags & ~known)) return D3DERR_INVALIDCALL;
    Surface* depth = state_.depth_stencil.get();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) return D3DERR_INVALIDCALL;
    // depth cannot be null here, because the test above has already refused a stencil clear
    // without a surface.
    if ((flags & D3DCLEAR_STENCIL) && !raster::has_stencil(depth->storage()->format()))
        return D3DERR_INVALIDCALL;
    // A lost or not yet reset device reports success and clears nothing. Returning here also keeps
    // the code below from touching a render target that a failed Reset has unbound.
    if (!drawing_allowed()) return D3D_OK;

    const D3DVIEWPORT9& v = state_.viewport;
    raster::Rect area =
        raster::viewport_rect(raster::Viewport{v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ});
    if (state_.render[D3DRS_SCISSORTESTENABLE]) {
        // A 640x480 viewport at the origin with a scissor of 100,50 to 200,700 leaves 100,50 to
        // 200,480.
        const RECT& s = state_.scissor;
        area = raster::intersect(area, raster::Rect{s.left, s.top, s.right, s.bottom});
    }
    // One command serves all rectangles; only its rect changes between submissions.
    raster::ClearCommand command;
    command.render_target = state_.render_target->storage();
    if (depth) command.depth_stencil = depth->storage();
    command.colour = flags & D3DCLEAR_TARGET;
    command.depth = flags & D3DCLEAR_ZBUFFER;
    command.stencil = flags & D3DCLEAR_STENCIL;
    command.argb = color;
    // Out-of-range values are adjusted, not refused: a z of 1.5 becomes 1.0, and a stencil of
    // 0x1FF keeps its low eight bits, 0xFF.
    command.z = std::clamp(z, 0.0f, 1.0f);
    command.stencil_value = stencil & 0xFF;

    // Without a rectangle list, count is ignored and the whole area is cleared. With a list and a
    // count of 0, nothing is.
    if (!rects) {
        command.rect = area;
        if (!area.empty()) pipeline_->clear(command);
        return D3D_OK;
    }
    for (DWORD i = 0; i < count; ++i) {
        const D3DRECT& r = rects[i];
        if (r.x1 > r.x2 || r.y1 > r.y2) continue;  // an inverted rectangle clears nothing
        command.rect = raster::intersect(area, raster::Rect{r.x1, r.y1, r.x2, r.y2});
        if (!command.rect.empty()) pipeline_->clear(command);
    }
    return D3D_OK;
}

HRESULT Device::present(const RECT* source, const RECT* dest, HWND override_window,
                        const RGNDATA* dirty) {
    // Both unusable states give the same result here; test_cooperative_level tells them apart.
    if (cooperation_ != Cooperation::Usable) return D3DERR_DEVICELOST;
    // The whole back buffer goes to the whole client area; parts are not presented.
    if (source || dest || dirty) return D3DERR_INVALIDCALL;
    // The present reads the back buffer alone: a depth clear may stay resting.
    pipeline_->flush_leaving_clears();
    // The override applies to this call alone. Otherwise the window from the last successful
    // creation or Reset is used, then the focus window.
    HWND window = override_window         ? override_window
                  : params_.hDeviceWindow ? params_.hDeviceWindow
                                          : focus_;
    // The back buffer goes straight into the window's frame, 16-bit formats widened,
    // in bands of rows on the pipeline's threads.
    struct Frame {
        raster::Pipeline& pipeline;
        const raster::Surface& buffer;
    } frame{*pipeline_, *back_buffer_->storage()};
    // The lambda captures nothing, so it can be passed as a plain function; the pipeline and
    // buffer reach it through the context pointer.
    auto write = [](void* context, void* rows, UINT pitch_bytes) {
        const Frame& f = *static_cast<const Frame*>(context);
        f.pipeline.copy_rows(f.buffer, static_cast<uint8_t*>(rows), pitch_bytes);
    };
    // frame lives on this function's stack, so the context pointer must not be used after present
    // returns.
    hand_off_frame(window, frame.buffer.width(), frame.buffer.height(), write, &frame);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets
// ---------------------------------------------------------------------------
HRESULT Device::get_back_buffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE,
                                IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The swap chain keeps one buffer, whatever BackBufferCount asked for.
    if (swap_chain != 0 || index != 0) return D3DERR_INVALIDCALL;
    back_buffer_->AddRef();
    *surface = back_buffer_.get();
    return D3D_OK;
}

HRESULT Device::set_render_target(DWORD index, IDirect3DSurface9* target) {
    // A null target is refused, so the application cannot unbind the render target that clear
    // dereferences.
    if (index != 0 || !target) return D3DERR_INVALIDCALL;
    auto* surface = static_cast<Surface*>(target);
    if (surface->owner() != this || !(surface->desc().usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    state_.render_target.reset(surface);
    const raster::Surface& s = *surface->storage();
    // Binding a target discards the earlier viewport and scissor: a 256x256 target sets both to
    // 0,0 to 256,256. An application that wants a smaller viewport must set it after the target.
    state_.viewport = D3DVIEWPORT9{0, 0, s.width(), s.height(), 0.0f, 1.0f};
    state_.scissor = RECT{0, 0, LONG(s.width()), LONG(s.height())};
    return D3D_OK;
}

HRESULT Device::get_render_target(DWORD index, IDirect3DSurface9** target) {
    if (!target) return D3DERR_INVALIDCALL;
    *target = nullptr;
    if (index != 0) return D3DERR_INVALIDCALL;
    state_.render_target->AddRef();
    *target = state_.render_target.get();
    return D3D_OK;
}

// Null is allowed and unbinds the depth surface; clears that ask for depth or stencil then fail.
HRESULT Device::set_depth_stencil_surface(IDirect3DSurface9* depth) {
    auto* surface = static_cast<Surface*>(depth);
    if (surface && (surface->owner() != this || !(surface->desc().usage & D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    state_.depth_stencil.reset(surface);
    return D3D_OK;
}

HRESULT Device::get_depth_stencil_surface(IDirect3DSurface9** depth) {
    if (!depth) return D3DERR_INVALIDCALL;
    *depth = state_.depth_stencil.get();
    // The output has already been set to null when nothing is bound.
    if (!*depth) return D3DERR_NOTFOUND;
    (*depth)->AddRef();
    return D3D_OK;
}

HRESULT Device::set_viewport(const D3DVIEWPORT9* viewport) {
    // A rectangle reaching past the render target is kept as given: clears and draws
    // are cut to the target.
    if (!viewport) return D3DERR_INVALIDCALL;
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::get_viewport(D3DVIEWPORT9* viewport) const {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT Device::set_scissor_rect(const RECT* rect) {
    // An empty rectangle, with left equal to right, is accepted, and it is not compared with the
    // target's size. Only inverted edges are refused.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    state_.scissor = *rect;
    return D3D_OK;
}

HRESULT Device::get_scissor_rect(RECT* rect) const {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

}  // namespace d3d9
