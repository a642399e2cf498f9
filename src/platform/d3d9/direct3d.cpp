/*
 * Answers an application's questions about the display adapter and creates devices, following the
 * Profile each Direct3D object is constructed with. Direct3DCreate9 builds that object from
 * next_profile; the IDirect3D9 methods at the end cast themselves back to Direct3D and forward,
 * leaving the checks to it. Adapter 0 is the only one accepted. The query methods then test the
 * device kind before any formats, so the error returned reflects the first test that failed.
 */
#include "platform/d3d9/direct3d.h"

#include "platform/d3d9/caps.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/object.h"
#include "platform/d3d9/window_link.h"

namespace d3d9 {

namespace {
// The downcast is unchecked. It holds because Direct3DCreate9 hands out Direct3D objects behind
// the interface.
Direct3D* impl(IDirect3D9* d3d) {
    return static_cast<Direct3D*>(d3d);
}
}  // namespace

// One profile for the whole process, built at first use. The reference is writable, so changes
// made through it before Direct3DCreate9 is called are what the new object is constructed with.
Profile& next_profile() {
    static Profile profile;
    return profile;
}

// Distinguishes known kinds that are not offered, which are unavailable, from numbers that are no
// device kind at all, which are invalid.
HRESULT check_device_kind(D3DDEVTYPE type) {
    if (type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF) return D3D_OK;
    if (type == D3DDEVTYPE_SW || type == D3DDEVTYPE_NULLREF) return D3DERR_NOTAVAILABLE;
    return D3DERR_INVALIDDEVICE;
}

// Each object is counted while it lives. The destructor's matching call must use the same kind, or
// the count would drift.
Direct3D::Direct3D(const Profile& profile) : profile_(profile) {
    count_created(LiveKind::NoPool);
}
Direct3D::~Direct3D() {
    count_destroyed(LiveKind::NoPool);
}

HRESULT Direct3D::adapter_display_mode(UINT adapter, D3DDISPLAYMODE* mode) const {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    display_size(&mode->Width, &mode->Height);
    // A refresh rate of 0 is Direct3D's way of saying the adapter's default rate.
    mode->RefreshRate = 0;
    mode->Format = profile_.display_format;
    return D3D_OK;
}

HRESULT Direct3D::check_device_type(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                    D3DFORMAT back_buffer, BOOL windowed) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    if (!is_display_format(display)) return D3DERR_NOTAVAILABLE;
    // A windowed device draws on the desktop, so it takes the desktop's format.
    if (windowed && display != profile_.display_format) return D3DERR_NOTAVAILABLE;
    // For a windowed device an unknown back buffer format means the current desktop format, so
    // there is nothing to match. A full-screen request goes on to the comparison below.
    if (windowed && back_buffer == D3DFMT_UNKNOWN) return D3D_OK;
    return matches_display(display, back_buffer) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The tests run from general to specific: adapter, device kind, display format, profile, queries,
// and then the resource. D3DOK_NOAUTOGEN is a success code, so a caller that tests only for
// failure sees the format as usable, and create_texture does accept that usage with a single
// level.
HRESULT Direct3D::check_device_format(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                      DWORD usage, D3DRESOURCETYPE resource,
                                      D3DFORMAT format) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    if (!is_display_format(adapter_format)) return D3DERR_NOTAVAILABLE;
    // Placed before the resource switch, so a refused format is unavailable for every resource
    // kind.
    if (profile_.refuses(format)) return D3DERR_NOTAVAILABLE;

    const DWORD answered_queries =
        D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_WRAPANDMIP | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
    const DWORD all_queries = D3DUSAGE_QUERY_LEGACYBUMPMAP | D3DUSAGE_QUERY_SRGBREAD |
                              D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_SRGBWRITE |
                              D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING |
                              D3DUSAGE_QUERY_VERTEXTEXTURE | D3DUSAGE_QUERY_WRAPANDMIP;
    // One unanswered query bit is enough to refuse. Asking for filtering together with sRGB
    // reading leaves the sRGB bit after masking, so the call fails; filtering alone leaves 0 and
    // continues.
    if (usage & all_queries & ~answered_queries) return D3DERR_NOTAVAILABLE;

    switch (resource) {
        case D3DRTYPE_SURFACE:
        case D3DRTYPE_TEXTURE:
            // Surfaces and textures go on to the usage tests below. Every other kind is settled
            // inside the switch.
            break;
        case D3DRTYPE_VERTEXBUFFER:
            return format == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_INDEXBUFFER:
            return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 ? D3D_OK
                                                                        : D3DERR_NOTAVAILABLE;
        // Volumes, cube maps and other kinds of resource are not offered.
        default:
            return D3DERR_NOTAVAILABLE;
    }

    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        // Depth formats exist as surfaces only.
        if (resource != D3DRTYPE_SURFACE || (usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_NOTAVAILABLE;
        // The profile decides which depth formats exist, as it does for
        // create_depth_stencil_surface.
        return is_depth_format(profile_, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (usage & D3DUSAGE_RENDERTARGET) {
        // The profile switch affects textures only; a plain surface may still be a render target.
        // The two colour formats accepted next are the ones create_texture allows.
        if (resource == D3DRTYPE_TEXTURE && profile_.no_render_target_textures)
            return D3DERR_NOTAVAILABLE;
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    } else if (!is_texture_format(format)) {
        // Without render-target usage, plain surfaces are held to the same format list as
        // textures.
        return D3DERR_NOTAVAILABLE;
    }
    // Mip levels are never generated automatically.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

HRESULT Direct3D::check_multisample(UINT adapter, D3DDEVTYPE type, D3DMULTISAMPLE_TYPE multisample,
                                    DWORD* quality_levels) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    if (multisample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // The level count is optional and is written only on success, so a caller must not read it
    // after a refusal.
    if (quality_levels) *quality_levels = 1;
    return D3D_OK;
}

HRESULT Direct3D::check_depth_stencil_match(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                            D3DFORMAT target_format, D3DFORMAT depth_format) const {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    // The target is tested against the render-target formats and the depth format against the
    // profile. No rule ties the two together, so any accepted target goes with any accepted depth
    // format.
    if (!is_display_format(adapter_format) || !is_render_target_format(target_format))
        return D3DERR_NOTAVAILABLE;
    return is_depth_format(profile_, depth_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::device_caps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    // The result is written only after this check. The call that fills it is qualified with the
    // namespace because this method has the same name and would hide the free function.
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    *caps = d3d9::device_caps(profile_, type);
    return D3D_OK;
}

HRESULT Direct3D::create_device(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                                D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_device_kind(type); FAILED(hr)) return hr;
    // Only hardware creation can be made to fail this way; a request for the reference device
    // still goes through.
    if (type == D3DDEVTYPE_HAL && profile_.hal_creation_fails) return D3DERR_NOTAVAILABLE;
    // A local pointer receives the device, so the caller's pointer stays null unless creation
    // succeeds.
    Device* created = nullptr;
    HRESULT hr = Device::create(this, type, focus, behavior, params, &created);
    if (FAILED(hr)) return hr;
    *device = created;
    return D3D_OK;
}

}  // namespace d3d9

using d3d9::impl;

// Any SDK version other than these two gives null, which callers must test before using the
// result. Each successful call makes a separate object.
IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
    if (SDKVersion != 31 && SDKVersion != 32) return nullptr;
    return new d3d9::Direct3D(d3d9::next_profile());
}

UINT IDirect3D9::GetAdapterCount() {
    return impl(this)->adapter_count();
}
HRESULT IDirect3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
    return impl(this)->adapter_display_mode(Adapter, pMode);
}
HRESULT IDirect3D9::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                    D3DFORMAT BackBufferFormat, BOOL bWindowed) {
    return impl(this)->check_device_type(Adapter, DevType, AdapterFormat, BackBufferFormat,
                                         bWindowed);
}
HRESULT IDirect3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                      DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
    return impl(this)->check_device_format(Adapter, DeviceType, AdapterFormat, Usage, RType,
                                           CheckFormat);
}
// The surface format and the windowed flag are unnamed because they play no part: the answer
// depends only on adapter, device kind and sample type.
HRESULT IDirect3D9::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, BOOL,
                                               D3DMULTISAMPLE_TYPE MultiSampleType,
                                               DWORD* pQualityLevels) {
    return impl(this)->check_multisample(Adapter, DeviceType, MultiSampleType, pQualityLevels);
}
HRESULT IDirect3D9::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                           D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                           D3DFORMAT DepthStencilFormat) {
    return impl(this)->check_depth_stencil_match(Adapter, DeviceType, AdapterFormat,
                                                 RenderTargetFormat, DepthStencilFormat);
}
HRESULT IDirect3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
    return impl(this)->device_caps(Adapter, DeviceType, pCaps);
}
// Adds no checks of its own. create_device clears the returned pointer first, so a failure after
// that leaves it null.
HRESULT IDirect3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                 DWORD BehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pPresentationParameters,
                                 IDirect3DDevice9** ppReturnedDeviceInterface) {
    return impl(this)->create_device(Adapter, DeviceType, hFocusWindow, BehaviorFlags,
                                     pPresentationParameters, ppReturnedDeviceInterface);
}
