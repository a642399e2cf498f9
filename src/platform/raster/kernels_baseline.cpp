// The pixel kernels built for the baseline x86-64 instruction set.
#define KERNEL_NS baseline
#include "platform/raster/kernels.inc"

raster::RenderTileFn raster::render_tile_baseline() {
    return &baseline::render_tile;
}
