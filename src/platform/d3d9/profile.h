// A device profile: what the adapter reports and accepts. The default profile is
// the full software device; tests choose another before Direct3DCreate9 (through
// the test interface) to exercise the engine's fallbacks. Fields combine freely.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_types.h"

namespace d3d9 {

struct Profile {
    bool vertex_shader_2_0 = false;  // VertexShaderVersion 2.0 instead of 1.1
    bool no_pixel_shaders = false;   // PixelShaderVersion 0
    bool no_render_target_textures = false;
    bool no_stencil_format = false;   // D24S8 unavailable
    bool hal_creation_fails = false;  // CreateDevice with D3DDEVTYPE_HAL fails
    DWORD max_texture_size = 0;       // 0: the default 2048
    D3DFORMAT display_format = D3DFMT_X8R8G8B8;
    bool one_texture_stage = false;  // MaxSimultaneousTextures and MaxTextureBlendStages 1
    DWORD removed_texture_ops = 0;   // D3DTEXOPCAPS_* bits taken out of TextureOpCaps
    bool no_two_sided_stencil = false;
    std::vector<D3DFORMAT> refused_formats;  // CreateTexture and CheckDeviceFormat refuse these

    bool refuses(D3DFORMAT format) const {
        for (D3DFORMAT f : refused_formats)
            if (f == format) return true;
        return false;
    }
};

// The profile the next Direct3DCreate9 takes; each Direct3D object keeps a copy.
Profile& next_profile();

// One-shot faults the test interface arms.
struct Faults {
    bool fail_next_texture_lock = false;     // the next LockRect of a texture level fails
    bool fail_next_buffer_creation = false;  // the next vertex or index buffer creation fails
    // Counts D3DXCreateEffect calls down: the call that takes it from 1 to 0 fails as
    // when memory runs out. 0 arms nothing.
    unsigned effect_creation_countdown = 0;
};
Faults& faults();

}  // namespace d3d9
