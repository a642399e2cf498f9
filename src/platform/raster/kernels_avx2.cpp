// The pixel kernels built for processors with AVX2.
#define KERNEL_NS avx2
#include "platform/raster/kernels.inc"

raster::RenderTileFn raster::render_tile_avx2() {
    return &avx2::render_tile;
}
