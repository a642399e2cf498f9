// Eight-wide triangle set-up built for processors with AVX2.
#define KERNEL_NS avx2
#include "platform/raster/triangle_setup_wide.inc"

raster::setup_wide::SetupFn raster::setup_wide::setup_avx2() {
    return &avx2::setup;
}
