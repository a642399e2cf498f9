// The vs.1.1 step kernels built for the baseline x86-64 instruction set.
#define KERNEL_NS baseline
#include "platform/raster/vertex_shader_kernels.inc"

raster::vs_steps::RunFn raster::vs_steps::run_baseline() {
    return &baseline::run;
}

raster::vs_steps::RunDrawFn raster::vs_steps::run_draw_baseline() {
    return &baseline::run_draw;
}

raster::vs_steps::PrepareFn raster::vs_steps::prepare_baseline() {
    return &baseline::prepare;
}
