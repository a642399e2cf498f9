#include "platform/raster/pipeline.h"

#include <thread>
#include <vector>

#include "platform/raster/clear.h"

namespace raster {

struct Pipeline::Impl {
  unsigned threads = 1;
  SimdForm forced = SimdForm::Automatic;
  std::vector<ClearCommand> clears;
  std::vector<DrawState> draws;
};

namespace {
unsigned resolve_threads(unsigned n) {
  if (n == 0) n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}
}  // namespace

Pipeline::Pipeline(unsigned threads) : impl_(std::make_unique<Impl>()) { impl_->threads = resolve_threads(threads); }
Pipeline::~Pipeline() { flush(); }

void Pipeline::set_thread_count(unsigned threads) {
  flush();
  impl_->threads = resolve_threads(threads);
}
unsigned Pipeline::thread_count() const { return impl_->threads; }

bool Pipeline::avx2_available() { return __builtin_cpu_supports("avx2"); }
void Pipeline::force_simd(SimdForm form) { impl_->forced = form; }
SimdForm Pipeline::simd_form() const {
  if (impl_->forced == SimdForm::Baseline || !avx2_available()) return SimdForm::Baseline;
  return SimdForm::Avx2;
}

void Pipeline::clear(const ClearCommand& command) { impl_->clears.push_back(command); }
void Pipeline::draw(const DrawState&) {}

void Pipeline::flush() {
  for (const ClearCommand& c : impl_->clears) {
    if (c.colour && c.render_target) clear_colour(*c.render_target, c.rect, c.argb);
    if ((c.depth || c.stencil) && c.depth_stencil)
      clear_depth_stencil(*c.depth_stencil, c.rect, c.depth, c.z, c.stencil, c.stencil_value);
  }
  impl_->clears.clear();
}

bool Pipeline::uses(const Surface* surface) const {
  for (const ClearCommand& c : impl_->clears)
    if (c.render_target.get() == surface || c.depth_stencil.get() == surface) return true;
  return false;
}
void Pipeline::wait_for(const Surface* surface) {
  if (uses(surface)) flush();
}
size_t Pipeline::pending_commands() const { return impl_->clears.size(); }

}  // namespace raster
