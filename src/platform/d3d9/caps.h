// The capabilities a device of a profile reports. HAL and REF are the same
// rasterizer and report the same capabilities.
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/profile.h"

namespace d3d9 {

D3DCAPS9 device_caps(const Profile& profile, D3DDEVTYPE type);

}  // namespace d3d9
