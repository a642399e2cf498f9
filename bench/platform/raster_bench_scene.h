// What the pipeline benchmarks share: the thread count of a benchmark argument
// (0 = every hardware thread), a mip chain of noise texels, and binding it to a
// stage with linear filtering.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/surface.h"

namespace raster_bench {

inline unsigned threads_of(int64_t arg) {
  return arg == 0 ? std::thread::hardware_concurrency() : unsigned(arg);
}

inline std::vector<raster::SurfacePtr> mip_chain(uint32_t size, uint32_t seed) {
  std::vector<raster::SurfacePtr> levels;
  for (uint32_t s = size; s >= 1; s /= 2) {
    raster::SurfacePtr level = raster::Surface::create(raster::Format::A8R8G8B8, s, s);
    for (uint32_t y = 0; y < s; ++y)
      for (uint32_t x = 0; x < s; ++x) {
        seed = seed * 2654435761u + 12345u;
        level->set_argb(x, y, seed | 0x40000000u);
      }
    levels.push_back(level);
  }
  return levels;
}

inline void bind(raster::DrawState& s, uint32_t stage, const std::vector<raster::SurfacePtr>& levels,
                 bool trilinear) {
  using namespace raster;
  auto& t = s.textures[stage];
  t.level_count = uint32_t(levels.size());
  for (uint32_t i = 0; i < t.level_count; ++i) t.levels[i] = levels[i];
  auto& ss = s.sampler_states[stage];
  ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Linear;
  ss[ss::MipFilter] = trilinear ? texfilter::Linear : texfilter::None;
}

}  // namespace raster_bench
