// Eight-wide triangle set-up built for the baseline x86-64 instruction set.
#define KERNEL_NS baseline
#include "platform/raster/triangle_setup_wide.inc"

raster::setup_wide::SetupFn raster::setup_wide::setup_baseline() {
    return &baseline::setup;
}
