/*
 * Decides which D3DFORMATs the device can store and in which role each may be used. to_raster is
 * the one mapping to the pipeline's formats, and the texture test is built on it; the
 * render-target, depth and display tests list their formats themselves. A new format therefore has
 * to be added to each role it should serve.
 */
#include "platform/d3d9/formats.h"

namespace d3d9 {

raster::Format to_raster(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return raster::Format::A8R8G8B8;
        case D3DFMT_X8R8G8B8:
            return raster::Format::X8R8G8B8;
        case D3DFMT_R5G6B5:
            return raster::Format::R5G6B5;
        case D3DFMT_X1R5G5B5:
            return raster::Format::X1R5G5B5;
        case D3DFMT_A1R5G5B5:
            return raster::Format::A1R5G5B5;
        case D3DFMT_A4R4G4B4:
            return raster::Format::A4R4G4B4;
        case D3DFMT_D32:
            return raster::Format::D32;
        case D3DFMT_D24S8:
            return raster::Format::D24S8;
        case D3DFMT_D24X8:
            return raster::Format::D24X8;
        case D3DFMT_D16:
            return raster::Format::D16;
        default:
            return raster::Format::Unknown;
    }
}

// Depth formats also map to a raster format, so being known is not enough: D3DFMT_D16 passes the
// first test and is refused by the colour test.
bool is_texture_format(D3DFORMAT format) {
    raster::Format f = to_raster(format);
    return f != raster::Format::Unknown && raster::is_colour_format(f);
}

bool is_render_target_format(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5;
}

bool is_depth_format(const Profile& profile, D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D24S8:
            return !profile.no_stencil_format;
        case D3DFMT_D24X8:
        case D3DFMT_D16:
        case D3DFMT_D32:
            return true;
        default:
            return false;
    }
}

bool is_display_format(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// An X8R8G8B8 display also takes an A8R8G8B8 back buffer, as the two differ only in whether the
// top byte is alpha; the 16-bit displays need an exact match.
bool matches_display(D3DFORMAT display, D3DFORMAT back_buffer) {
    switch (display) {
        case D3DFMT_X8R8G8B8:
            return back_buffer == D3DFMT_X8R8G8B8 || back_buffer == D3DFMT_A8R8G8B8;
        case D3DFMT_R5G6B5:
            return back_buffer == D3DFMT_R5G6B5;
        case D3DFMT_X1R5G5B5:
            return back_buffer == D3DFMT_X1R5G5B5;
        default:
            return false;
    }
}

}  // namespace d3d9
