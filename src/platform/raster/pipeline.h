// The rendering pipeline behind the device. Clears and draws are recorded in
// submission order and rendered at flush(): draws are set up and binned into
// screen tiles, then worker threads render whole tiles, each tile's commands in
// order, so a frame is bit-identical whatever the number of threads.
//
// Recording keeps Direct3D's order of effects: a draw copies the vertices and
// indices it reads, or holds the shared blocks they lie in, and holds the
// surfaces it uses, so the caller may overwrite or release them at once (the
// owner of a shared block gives its buffer new storage before writing a block
// that a draw holds). Before the caller writes a surface (a lock) it calls
// wait_for(); a draw itself flushes first when it samples a surface that pending
// commands render into.
//
// The recorded draws' copies of their vertices and indices (or the shared blocks
// they hold, each counted once a flush), their processed vertices and their
// set-up triangles are held until the flush. A draw renders what is recorded
// once that store passes the memory budget (kDefaultMemoryBudget, 64 MB, unless
// set otherwise), so a frame's memory stays bounded whatever the models' sizes.
// The store is reckoned from the commands alone, so the flush points, and with
// them the frames, do not depend on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/raster/draw_state.h"
#include "platform/raster/surface.h"

namespace raster {

struct ClearCommand {
    SurfacePtr render_target;  // cleared when `colour` is set
    SurfacePtr depth_stencil;  // cleared when `depth` or `stencil` is set
    bool colour = false, depth = false, stencil = false;
    uint32_t argb = 0;  // D3DCOLOR
    float z = 1.0f;
    uint32_t stencil_value = 0;
    Rect rect;  // already cut to the viewport (and scissor) by the caller
};

// Which form of the inner loops runs; both give the same pixels bit for bit.
enum class SimdForm { Automatic, Avx2, Baseline };

class Pipeline {
public:
    static constexpr size_t kDefaultMemoryBudget = size_t(64) << 20;

    // threads = 0 uses every hardware thread.
    explicit Pipeline(unsigned threads = 0);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void set_thread_count(unsigned threads);  // 0 = every hardware thread
    unsigned thread_count() const;

    // Automatic picks AVX2 when the processor has it; Avx2 falls back to the
    // baseline on a processor without it.
    void force_simd(SimdForm form);
    SimdForm simd_form() const;  // the form in use (Avx2 or Baseline)
    static bool avx2_available();

    // Screen-aligned quads of one texture take a fused loop (on by default); tests turn
    // it off to compare it with the general path, which gives the same pixels.
    void set_fused_quads(bool on);
    // Screen-aligned rectangles of a ps.1.4 shader take a fused loop too (on by default);
    // tests turn it off to compare it with the general path, which gives the same pixels.
    void set_fused_shaders(bool on);
    // ps.1.4 shaders run their compiled steps (on by default); tests turn it off to
    // compare them with the interpreter, which gives the same pixels.
    void set_compiled_pixel_shaders(bool on);
    // Compiled ps.1.4 programs of a known shape run as one function each (on by
    // default); tests turn it off to compare them with their steps run one by one.
    void set_whole_shader_programs(bool on);
    // Triangles at most 16 pixels wide in a tile walk their blocks in 32-bit steps (on by
    // default); tests turn it off to compare with the general walk, which finds the
    // same pixels.
    void set_small_triangle_walk(bool on);
    // Fixed-function programs that modulate one texture by the diffuse colour run as one
    // expression, with a shorter read of wrapped power-of-two textures (on by default);
    // tests turn it off to compare with the program's steps, which give the same pixels.
    void set_texture_products(bool on);
    // Tiles hold their clears back until a draw touches the cleared pixels, and never
    // write those a draw overwrites (on by default); tests turn it off to compare.
    void set_fast_clears(bool on);
    // Perspective trilinear reads take the sampler's reference form, which gives the
    // same pixels (off by default); tests turn it on to compare.
    void set_reference_sampling(bool on);
    // Triangles that need no clipping are set up eight at once (on by default); tests
    // turn it off to compare with the one-at-a-time set-up, which gives the same bits.
    void set_wide_setup(bool on);

    void clear(const ClearCommand& command);
    // Records a draw of a copy of `state`.
    void draw(const DrawState& state);
    // Records a draw filled in place, with no copy: begin_draw() hands out the
    // state of the next draw slot, and record_draw() records what the caller put
    // there. The state holds no references (textures, targets, shared blocks and
    // shaders are empty), but its other members hold what an earlier draw left, so
    // the caller sets every one of them. The state stays the caller's to fill until
    // record_draw(), through any flush in between; a draw the pipeline refuses
    // leaves nothing held.
    DrawState& begin_draw();
    void record_draw();

    // Renders everything recorded; returns when the surfaces hold the result.
    void flush();
    // Renders everything recorded, as flush() does, but a depth-stencil clear that no
    // draw touched may stay out of its surface's memory ("resting"), to be written when
    // something looks: wait_for() or copy_rows() of that surface, a draw that samples it,
    // or flush(). A frame's clear rests until the next frame's clear replaces it, so
    // most of it is never written. For a present, which reads only the colour target;
    // the pipeline's own flushes (the memory budget, a draw sampling a target) leave
    // clears resting too.
    void flush_leaving_clears();

    // Writes the colour surface `source` as 32-bit rows `pitch` bytes apart from
    // `out` (Surface::read_argb_rows), in bands of rows on the worker threads, once
    // the recorded commands that use it are done.
    void copy_rows(const Surface& source, uint8_t* out, size_t pitch);

    // Whether a recorded command reads or writes `surface`; wait_for() renders them if
    // so, and writes a clear resting in `surface`, so that its memory holds the result.
    bool uses(const Surface* surface) const;
    void wait_for(const Surface* surface);

    size_t pending_commands() const;

    // The store the recorded draws may take before a draw flushes (at least one
    // draw is always recorded), and the bytes they take now.
    void set_memory_budget(size_t bytes);
    size_t memory_budget() const;
    size_t pending_bytes() const;
    // The storage kept from flush to flush for reuse, which stays within the budget.
    size_t kept_bytes() const;
    // How many flushes have rendered something since the pipeline was made, and how
    // many tile regions the fused loop has shaded in them (the tests check it runs).
    uint64_t renders() const;
    uint64_t fused_regions() const;
    uint64_t fused_shader_regions() const;  // ... and the pixel shaders' fused loop
    // How many draws have had a shader's texture read take an earlier read's levels,
    // weights and texel positions (the tests check that they do).
    uint64_t shared_plan_draws() const;
    // How many vertex streams and index lists recorded draws have held in a shared
    // block instead of copying (the tests check that they do).
    uint64_t shared_reads() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace raster
