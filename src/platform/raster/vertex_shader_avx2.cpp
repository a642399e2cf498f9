// The vs.1.1 step kernels built for processors with AVX2.
#define KERNEL_NS avx2
#include "platform/raster/vertex_shader_kernels.inc"

raster::vs_steps::RunFn raster::vs_steps::run_avx2() {
    return &avx2::run;
}

raster::vs_steps::RunDrawFn raster::vs_steps::run_draw_avx2() {
    return &avx2::run_draw;
}

raster::vs_steps::PrepareFn raster::vs_steps::prepare_avx2() {
    return &avx2::prepare;
}
