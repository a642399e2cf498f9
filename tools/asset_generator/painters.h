// The painters of the demo's four images.
#pragma once

#include "png_writer.h"

namespace assets {

// 256 x 256 RGB: a single bright feather on black, alpha taken from luminance.
Image PaintFeatherColour();

// 256 x 256 grey: the feather's height map, flat 128 around it and at the border.
Image PaintFeatherHeight();

// 256 x 256 RGB: a soft white highlight on a constant cool base that tiles.
Image PaintHighlight();

// 512 x 512 RGB: a dark gradient with a faint glow behind the fan.
Image PaintBackdrop();

}  // namespace assets
