// The Direct3D object: one adapter, its display mode, format and capability
// queries, and device creation. It keeps the profile chosen when it was created.
#pragma once

#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/profile.h"

namespace d3d9 {

class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(const Profile& profile);
    ~Direct3D() override;

    const Profile& profile() const { return profile_; }

    UINT adapter_count() const { return 1; }
    HRESULT adapter_display_mode(UINT adapter, D3DDISPLAYMODE* mode) const;
    HRESULT check_device_type(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                              D3DFORMAT back_buffer, BOOL windowed) const;
    HRESULT check_device_format(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) const;
    HRESULT check_multisample(UINT adapter, D3DDEVTYPE type, D3DMULTISAMPLE_TYPE multisample,
                              DWORD* quality_levels) const;
    HRESULT check_depth_stencil_match(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                      D3DFORMAT target_format, D3DFORMAT depth_format) const;
    HRESULT device_caps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const;
    HRESULT create_device(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                          D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);

private:
    Profile profile_;
};

// D3D_OK for HAL and REF; an error for other device types.
HRESULT check_device_kind(D3DDEVTYPE type);

}  // namespace d3d9
