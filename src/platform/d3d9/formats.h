// Which formats the device stores and for what, and their sizes.
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/profile.h"
#include "platform/raster/format.h"

namespace d3d9 {

// The pipeline's format for a D3DFORMAT it stores, or raster::Format::Unknown.
raster::Format to_raster(D3DFORMAT format);

// Texture formats: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4.
bool is_texture_format(D3DFORMAT format);
// Render-target formats (textures and surfaces): A8R8G8B8 and X8R8G8B8, and the
// 16-bit back-buffer formats of a 16-bit display.
bool is_render_target_format(D3DFORMAT format);
// Depth formats the profile offers: D24S8 (unless refused), D24X8, D16, D32.
bool is_depth_format(const Profile& profile, D3DFORMAT format);
bool is_display_format(D3DFORMAT format);
// Back-buffer formats that go with a display format.
bool matches_display(D3DFORMAT display, D3DFORMAT back_buffer);

}  // namespace d3d9
