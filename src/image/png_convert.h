// The PNG reader's last step: unfiltered rows turned into the engine's pixels,
// one row at a time while the row is still in the cache. Grey and RGBA rows are
// copied; palette indices are looked up; RGB pixels get the alpha of the mode.
#pragma once

#include <cstdint>

// The palette as R, G, B, A bytes per entry (alpha 255), from its 768 bytes.
void PaletteToRgba(const uint8_t* palette, uint8_t* rgba);

// Writes the pixels of one row of `width` pixels; `paletteRgba` is read for
// palette images only.
using ConvertRow = void (*)(const uint8_t* row, uint8_t* pixels, uint32_t width,
                            const uint8_t* paletteRgba);

// The conversion for colour type 0, 2, 3 or 6 and an alpha mode (modes above 7
// give alpha 255).
ConvertRow RowConversion(uint8_t colourType, uint8_t alphaMode);
