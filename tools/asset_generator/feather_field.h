// The feather as a field over texture space, shared by the colour image and the
// height map so that the barb ridges of the one follow the barbs of the other.
//
// Texture space: u runs left to right, v top to bottom; the root lies at the
// bottom (v near 1) and the tip at the top. The image is stretched onto a mesh
// three times longer than wide, so the feather is laid out in mesh units: across,
// x = (u - 0.5) / 3, and along, s = 1 - v. A barb that leaves the quill at 45
// degrees on the mesh therefore runs at about 18 degrees in the image.
#pragma once

#include "shading.h"

namespace assets {

struct FeatherSample {
    Rgb colour{0, 0, 0};  // linear 0..1, black outside the feather
    double height = 0.0;  // 0 flat, up to 1 on the quill's crest
};

// The feather at texture coordinates (u, v).
FeatherSample SampleFeather(double u, double v);

}  // namespace assets
