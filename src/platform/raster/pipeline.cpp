#include "platform/raster/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/raster/binning.h"
#include "platform/raster/clear.h"
#include "platform/raster/render_types.h"
#include "platform/raster/shader_translation.h"
#include "platform/raster/state_decoding.h"
#include "platform/raster/thread_pool.h"
#include "platform/raster/triangle_setup.h"
#include "platform/raster/vertex_processing.h"

namespace raster {
namespace {

constexpr uint32_t kVertexChunk = 512;
constexpr uint32_t kPrimitiveChunk = 1024;  // times at most 8 triangles after clipping: < 8192
// Tiles are kTileSize pixels square, or, when a flush's targets would give fewer
// than kFewTiles of them, or fewer than kTilesPerThread for each thread, halved until
// they give that many or reach kMinTileSize: enough tiles to share among the threads,
// so that a small target's flush (a blur into a 128 x 128 surface) does not wait on
// the last of a few long tiles. Smaller tiles cost more in all, as each repeats its
// draws' per-tile set-up, so the uneven tiles are left to splitting below. Sizes stay
// multiples of the 4 x 2 block, and no pixel's result depends on the tile it falls in.
constexpr int32_t kMinTileSize = 16;
constexpr uint32_t kFewTiles = 16;
constexpr uint32_t kTilesPerThread = 2;
// Past two threads a tile with more than 1 / (threads * kSplitShare) of a flush's
// work, and more than kSplitOverMean times the mean of the tiles with work, is
// rendered in parts: quarters, or, when a quarter would still hold more,
// sixteenths (while parts stay at least kMinTileSize wide). Tiles of even work are
// left whole, as parts would only add their own per-tile set-up.
constexpr uint64_t kSplitShare = 8;
constexpr uint64_t kSplitOverMean = 2;
constexpr uint32_t kMaxSplitLevel = 2;
// A tile job is the tile's index shifted past kPartBits, then the split level
// (0 for the whole tile, 1 for quarters, 2 for sixteenths) and the part's index
// in row order among the tile's parts.
constexpr uint32_t kLevelBits = 2, kIndexBits = 4, kPartBits = kLevelBits + kIndexBits;
constexpr uint32_t kPartMask = (1u << kPartBits) - 1, kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxDrawsPerFlush = 65535;  // a triangle names its draw in 16 bits

// Bytes a draw reads: in its own copy, or in a shared block its state holds.
struct HeldBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool shared = false;
};

// A draw as recorded: its state and the vertices and indices it reads, copied or held.
struct DrawCommand {
    DrawState state;
    std::array<std::vector<uint8_t>, kMaxStreams> vertex_copies;
    std::array<HeldBytes, kMaxStreams> vertex_bytes;  // from the draw's first vertex on
    uint32_t vertex_count = 0;
    bool indexed = false;
    std::vector<uint8_t> index_copy;
    HeldBytes index_bytes;  // the indices the draw reads, as given
    uint32_t index_size = 2;
    int64_t index_bias = 0;  // index + bias = local vertex number

    void release() {
        for (TextureBinding& t : state.textures) {
            for (SurfacePtr& level : t.levels)
                if (level) level.reset();
            t.level_count = 0;
        }
        for (auto& s : state.shared_streams) s.reset();
        state.shared_indices.reset();
        state.render_target.reset();
        state.depth_stencil.reset();
        state.vertex_shader.reset();
        state.pixel_shader.reset();
    }
};

// Whether `size` bytes from `data` lie inside the block.
bool lies_in(const SharedBytes* block, const uint8_t* data, size_t size) {
    if (!block || !data) return false;
    const uint8_t* begin = block->data();
    return data >= begin && size <= block->size() && size_t(data - begin) <= block->size() - size;
}

// Processed vertices of one draw; grows, never shrinks, and leaves new storage
// uninitialised (every vertex is written before it is read).
struct VertexBuffer {
    std::unique_ptr<ClipVertex[]> data;
    std::unique_ptr<uint8_t[]> outcodes;     // which clip planes each vertex lies outside of
    std::unique_ptr<ScreenVertex[]> screen;  // screen positions of those inside every plane
    size_t capacity = 0;
    size_t kept_bytes() const {
        return capacity * (sizeof(ClipVertex) + sizeof(uint8_t) + sizeof(ScreenVertex));
    }
    void reserve(size_t n) {
        if (n <= capacity) return;
        capacity = std::max(n, capacity * 2);
        data.reset(new ClipVertex[capacity]());  // zeroed: set-up reads past the attributes
        outcodes.reset(new uint8_t[capacity]);
        screen.reset(new ScreenVertex[capacity]);
    }
};

struct Command {
    bool is_clear;
    uint32_t index;
};

// What a recorded draw holds until the flush: its copies of vertices and indices
// or the blocks it shares (`data_bytes`), its processed vertices and, at most, one
// set-up triangle with planes for every attribute per primitive. Only the
// commands count, never how the work is split.
size_t held_bytes(const DrawCommand& cmd, size_t data_bytes, uint32_t primitives) {
    size_t bytes = data_bytes;
    bytes += size_t(cmd.vertex_count) * (sizeof(ClipVertex) + 1 + sizeof(ScreenVertex));
    bytes += size_t(primitives) *
             (sizeof(Triangle) + 3 * kVertexAttributes * sizeof(float) + sizeof(uint32_t));
    return bytes;
}

uint64_t next_period() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

unsigned resolve_threads(unsigned n) {
    if (n == 0) n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// Keeps only the leading levels that are real colour surfaces, each the previous halved.
void sanitize_texture(TextureBinding& t) {
    uint32_t n = 0;
    for (; n < t.level_count && n < kMaxMipLevels; ++n) {
        const Surface* s = t.levels[n].get();
        if (!s || !is_colour_format(s->format())) break;
        if (n > 0 && s->format() != t.levels[0]->format()) break;
    }
    t.level_count = n;
}

}  // namespace

struct Pipeline::Impl {
    unsigned threads = 1;
    SimdForm forced = SimdForm::Automatic;
    bool fused_quads = true;
    bool fused_shaders = true;
    bool compiled_pixel_shaders = true;
    bool whole_shader_programs = true;
    bool small_walk = true;
    bool texture_products = true;
    bool reference_sampling = false;
    bool fast_clears = true;
    bool wide_setup = true;
    std::unique_ptr<ThreadPool> pool;

    // Recorded commands, reused from flush to flush.
    std::vector<Command> order;
    std::vector<ClearCommand> clears;
    std::vector<std::unique_ptr<DrawCommand>> draws;
    size_t draw_count = 0;
    bool filling = false;      // draws[draw_count] is handed out, not yet recorded
    size_t pending_bytes = 0;  // what the recorded draws will hold until the flush
    // This recording period, unique among pipelines: a shared block counts once in it.
    uint64_t period = next_period();
    uint64_t shared_reads = 0;
    size_t budget = kDefaultMemoryBudget;
    uint64_t renders = 0;
    std::atomic<uint64_t> fused_regions{0};
    std::atomic<uint64_t> shared_plan_draws{0};
    std::atomic<uint64_t> fused_shader_regions{0};

    // Flush-time work, reused.
    PixelProgramCache programs;
    std::vector<DrawContext> contexts;
    std::vector<VertexSetup> vertex_setups;
    std::vector<SetupParams> setup_params;
    std::vector<VertexBuffer> vertices;
    std::vector<std::pair<uint32_t, uint32_t>> draw_chunks;  // first chunk, chunk count per draw
    std::vector<TriangleChunk> chunks;
    // Vertex jobs (draw, first and end vertex) and set-up jobs (draw, first and end
    // primitive). A draw of one set-up job and at most one vertex job has its
    // vertices shaded by its set-up job, in the same run.
    std::vector<std::array<uint32_t, 3>> vertex_jobs;
    struct SetupJob {
        uint32_t draw, first, end;
        bool shades_vertices;
    };
    std::vector<SetupJob> setup_jobs;
    std::vector<ClearWork> clear_work;
    std::vector<TileSpan> clear_spans;  // the tiles each clear touches
    // Each set-up chunk's triangles sorted into its tiles, each tile's entry count,
    // and per thread the room a tile gathers its entries into. Kept from flush to
    // flush, so steady frames allocate nothing.
    std::vector<ChunkBins> chunk_bins;
    size_t chunk_count = 0;
    std::vector<uint32_t> tile_counts;
    std::vector<uint64_t> tile_work;  // the work of each tile's entries (kEntryWork)
    std::vector<RecordBuffer<uint32_t>> tile_entries;
    size_t room_size = 0;  // what each of tile_entries holds

    // The targets of the recorded commands, each once: a draw checks every level it
    // samples against them, and a frame records few targets but many commands.
    std::vector<const Surface*> targets;
    void note_targets(const Surface* colour, const Surface* depth) {
        for (const Surface* s : {colour, depth})
            if (s && !writes(s)) targets.push_back(s);
    }
    bool writes(const Surface* s) const {
        return std::find(targets.begin(), targets.end(), s) != targets.end();
    }

    // The depth-stencil clear left resting in one surface from flush to flush (see
    // RestingClear): the surface, held as long as any block rests in it, the clear's
    // value and its table. The clear a flush may leave resting is chosen
    // from its commands alone (choose_resting), never from how they are cut into tiles.
    struct Resting {
        SurfacePtr surface;
        uint32_t texel = 0, keep = 0;
        int32_t blocks_x = 0, blocks_y = 0;
        std::vector<uint8_t> blocks;
    } resting;
    bool leave_resting = true;  // whether this flush's tiles store what still rests
    void choose_resting();
    // Writes the resting blocks into the surface, unless only the pipeline still holds
    // it, and forgets them.
    void settle();
    void settle_if(const Surface* s) {
        if (s && s == resting.surface.get()) settle();
    }
    // Renders and lets go of the recorded commands; clears may stay resting when
    // `leave_resting` is set, and are written by the tiles (but those of tiles with no
    // work) otherwise.
    void render_recorded(bool leave_resting = true);

    // The largest extent of the flush's targets, and the tiles that cover it.
    uint32_t extent_w = 0, extent_h = 0;
    int32_t tile_size = kTileSize;
    uint32_t tiles_x = 0, tiles_y = 0;
    void choose_tiles();
    TileGrid grid() const { return TileGrid{tile_size, tiles_x, tiles_y}; }
    // The order in which threads take the tiles that have work, and its sort keys.
    std::vector<uint32_t> tile_order;
    std::vector<uint64_t> tile_keys;
    void order_tiles();
    // Past two threads the order puts the tiles with the most work first and splits
    // the heaviest; binning reckons the work only then.
    bool weighs_tiles() const { return pool->size() > 2; }

    // render() runs the phases in order, each one pool run (planning and counting
    // are serial); every phase reads what the ones before wrote.
    void render();
    void decode_draws();
    void decode_draw(uint32_t draw);
    void plan_tiles();
    void plan_setup();
    void shade_vertices();
    void shade(uint32_t draw, uint32_t first, uint32_t end);
    void set_up_primitives();
    void count_bins();
    void render_tiles();
    uint32_t gather_entries(uint32_t tile, const Rect& part, uint32_t* out) const;
    Rect job_rect(uint32_t tile, uint32_t part) const;
    void trim_kept_storage();
    size_t slot_bytes(size_t draw) const;  // what a draw slot keeps for reuse
    size_t kept_bytes() const;

    void cover(const Surface* s) {
        if (!s) return;
        extent_w = std::max(extent_w, s->width());
        extent_h = std::max(extent_h, s->height());
    }
};

Pipeline::Pipeline(unsigned threads) : impl_(std::make_unique<Impl>()) {
    impl_->threads = resolve_threads(threads);
    impl_->pool = std::make_unique<ThreadPool>(impl_->threads);
}

Pipeline::~Pipeline() {
    flush();
}

void Pipeline::set_thread_count(unsigned threads) {
    impl_->render_recorded();
    unsigned n = resolve_threads(threads);
    if (n == impl_->threads) return;
    impl_->threads = n;
    impl_->pool = std::make_unique<ThreadPool>(n);
}

unsigned Pipeline::thread_count() const {
    return impl_->threads;
}

bool Pipeline::avx2_available() {
    return __builtin_cpu_supports("avx2");
}
void Pipeline::force_simd(SimdForm form) {
    impl_->forced = form;
}
void Pipeline::set_fused_quads(bool on) {
    impl_->fused_quads = on;
}
void Pipeline::set_fused_shaders(bool on) {
    impl_->fused_shaders = on;
}
void Pipeline::set_reference_sampling(bool on) {
    impl_->reference_sampling = on;
}
void Pipeline::set_compiled_pixel_shaders(bool on) {
    impl_->compiled_pixel_shaders = on;
}
void Pipeline::set_whole_shader_programs(bool on) {
    impl_->whole_shader_programs = on;
}
void Pipeline::set_small_triangle_walk(bool on) {
    impl_->small_walk = on;
}
void Pipeline::set_texture_products(bool on) {
    impl_->texture_products = on;
}
void Pipeline::set_fast_clears(bool on) {
    impl_->fast_clears = on;
}
void Pipeline::set_wide_setup(bool on) {
    impl_->wide_setup = on;
}
SimdForm Pipeline::simd_form() const {
    if (impl_->forced == SimdForm::Baseline || !avx2_available()) return SimdForm::Baseline;
    return SimdForm::Avx2;
}

void Pipeline::clear(const ClearCommand& command) {
    bool colour = command.colour && command.render_target;
    bool depth = (command.depth || command.stencil) && command.depth_stencil;
    if ((!colour && !depth) || command.rect.empty()) return;
    impl_->order.push_back(Command{true, uint32_t(impl_->clears.size())});
    impl_->clears.push_back(command);
    impl_->note_targets(command.render_target.get(), command.depth_stencil.get());
}

void Pipeline::draw(const DrawState& state) {
    begin_draw() = state;
    record_draw();
}

DrawState& Pipeline::begin_draw() {
    Impl& m = *impl_;
    if (m.draw_count == m.draws.size()) m.draws.push_back(std::make_unique<DrawCommand>());
    m.filling = true;
    return m.draws[m.draw_count]->state;
}

void Pipeline::record_draw() {
    Impl& m = *impl_;
    if (!m.filling) return;
    // The slot's address holds while a flush below moves it to the front.
    DrawCommand& cmd = *m.draws[m.draw_count];
    DrawState& st = cmd.state;
    const Surface* rt = st.render_target.get();
    const uint32_t vertex_total = vertices_for(st.primitive_type, st.primitive_count);
    if (!rt || !is_colour_format(rt->format()) || st.viewport.width == 0 ||
        st.viewport.height == 0 || vertex_total == 0) {
        m.filling = false;
        cmd.release();
        return;
    }
    if (m.draw_count >= kMaxDrawsPerFlush) m.render_recorded();

    // A draw that samples a surface that pending commands render into waits for them;
    // one that samples its own target reads a copy taken now. A sampled surface that
    // holds a resting clear is settled.
    bool self_sampling = false;
    for (const TextureBinding& t : st.textures)
        for (uint32_t l = 0; l < t.level_count && l < kMaxMipLevels; ++l) {
            const Surface* s = t.levels[l].get();
            if (!s) continue;
            if (s == rt || s == st.depth_stencil.get())
                self_sampling = true;
            else if (m.writes(s))
                m.render_recorded();
            m.settle_if(s);
        }
    if (self_sampling && m.writes(rt))
        m.render_recorded();  // the copy below must show everything recorded before
    m.filling = false;

    for (TextureBinding& t : st.textures) sanitize_texture(t);
    if (self_sampling) {
        for (TextureBinding& t : st.textures)
            for (uint32_t l = 0; l < t.level_count; ++l) {
                if (t.levels[l].get() != rt) continue;
                SurfacePtr copy = Surface::create(rt->format(), rt->width(), rt->height());
                if (copy) copy->copy_from(*rt), m.pending_bytes += copy->size_bytes();
                t.levels[l] = copy;
            }
        for (TextureBinding& t : st.textures) sanitize_texture(t);
    }

    // The vertices this draw reads, and its indices as local vertex numbers. Bytes
    // in a shared block are held (the block counts once a flush); others are copied.
    size_t data_bytes = 0;
    auto keep = [&](const SharedBytesPtr& block, const uint8_t* src, size_t n,
                    std::vector<uint8_t>& copy) -> HeldBytes {
        if (lies_in(block.get(), src, n)) {
            if (block->counted_in != m.period) {
                block->counted_in = m.period;
                data_bytes += block->size();
            }
            ++m.shared_reads;
            return HeldBytes{src, n, true};
        }
        copy.assign(src, src + n);
        data_bytes += n;
        return HeldBytes{copy.data(), n, false};
    };
    int64_t first = 0;
    uint32_t count = 0;
    cmd.indexed = st.indices != nullptr;
    cmd.index_bytes = HeldBytes{};
    if (cmd.indexed) {
        first = int64_t(st.base_vertex_index) + st.min_index;
        count = st.num_vertices;
        // Set-up reads the raw indices through the bias on the workers.
        uint32_t size = st.index_size == 4 ? 4 : 2;
        size_t start = size_t(st.start_index) * size;
        size_t available = st.index_data_size > start ? (st.index_data_size - start) / size : 0;
        size_t n = std::min<size_t>(available, vertex_total);
        const uint8_t* src = static_cast<const uint8_t*>(st.indices) + start;
        if (n) cmd.index_bytes = keep(st.shared_indices, src, n * size, cmd.index_copy);
        cmd.index_size = size;
        cmd.index_bias = int64_t(st.base_vertex_index) - first;
    }
    if (!cmd.index_bytes.shared) st.shared_indices.reset();
    if (!cmd.indexed) {
        first = st.start_vertex;
        count = vertex_total;
    }
    if (first < 0) first = 0, count = 0;
    cmd.vertex_count = count;
    cmd.vertex_bytes = {};
    for (uint32_t e = 0; e < st.element_count && e < kMaxVertexElements; ++e) {
        const VertexElement& el = st.elements[e];
        if (el.stream >= kMaxStreams || count == 0) continue;
        const VertexStream& vs = st.streams[el.stream];
        HeldBytes& bytes = cmd.vertex_bytes[el.stream];
        if (bytes.data || !vs.data) continue;
        uint32_t extent = 0;
        for (uint32_t k = 0; k < st.element_count && k < kMaxVertexElements; ++k)
            if (st.elements[k].stream == el.stream)
                extent = std::max(
                    extent, uint32_t(st.elements[k].offset) + element_size(st.elements[k].type));
        size_t begin = size_t(first) * vs.stride;
        size_t want = size_t(count - 1) * vs.stride + extent;
        if (begin >= vs.size) continue;
        size_t n = std::min(want, vs.size - begin);
        bytes =
            keep(st.shared_streams[el.stream], vs.data + begin, n, cmd.vertex_copies[el.stream]);
    }
    // Only the blocks the draw reads stay held, so a buffer it does not read can be
    // written without taking new storage.
    for (uint32_t s = 0; s < kMaxStreams; ++s) {
        st.streams[s].data = nullptr;
        if (!cmd.vertex_bytes[s].shared) st.shared_streams[s].reset();
    }
    st.indices = nullptr;
    st.index_data_size = 0;

    m.order.push_back(Command{false, uint32_t(m.draw_count)});
    m.note_targets(rt, st.depth_stencil.get());
    ++m.draw_count;
    m.pending_bytes += held_bytes(cmd, data_bytes, st.primitive_count);
    if (m.pending_bytes >= m.budget) m.render_recorded();
}

void Pipeline::Impl::render() {
    const uint32_t ndraws = uint32_t(draw_count);
    // Per-draw records only grow, so a steady frame allocates and clears nothing.
    if (contexts.size() < ndraws) contexts.resize(ndraws);
    if (vertex_setups.size() < ndraws) vertex_setups.resize(ndraws);
    if (setup_params.size() < ndraws) setup_params.resize(ndraws);
    if (vertices.size() < ndraws) vertices.resize(ndraws);
    if (draw_chunks.size() < ndraws) draw_chunks.resize(ndraws);
    extent_w = extent_h = 0;

    decode_draws();
    plan_tiles();
    plan_setup();
    shade_vertices();
    set_up_primitives();
    count_bins();
    render_tiles();
}

// Decodes each draw's state once. The fixed-function programs come from a cache
// the draws share, so they are found in turn; the rest of each draw's decoding
// writes its own records, on the worker threads.
void Pipeline::Impl::decode_draws() {
    for (uint32_t d = 0; d < draw_count; ++d) {
        const DrawState& s = draws[d]->state;
        contexts[d].program =
            s.pixel_shader ? &s.pixel_shader->pixel.program : programs.program_for(s);
    }
    pool->run(draw_count, [&](size_t d, unsigned) { decode_draw(uint32_t(d)); });
}

void Pipeline::Impl::decode_draw(uint32_t d) {
    const DrawCommand& cmd = *draws[d];
    const DrawState& s = cmd.state;
    DrawContext& c = contexts[d];
    c.target = s.render_target.get();
    c.depth = s.depth_stencil.get();
    c.om = decode_output(s);
    if (c.program->shader) {
        prepare_pixel_shader(*c.program->shader, s, c.ps);
        c.ps.interpreted = !compiled_pixel_shaders;
        c.ps.stepwise = !whole_shader_programs;
    }
    // A shader that discards pixels (texkill) or gives their depth (texdepth) runs
    // before depth and stencil.
    if (c.program->shader && (c.program->shader->kills || c.program->shader->writes_depth))
        c.om.early_depth = false;
    for (uint32_t st = 0; st < kStageCount; ++st) {
        if (c.program->samples_mask & (1u << st)) c.samplers[st] = decode_sampler(s, st);
        c.samplers[st].reference_sampling = reference_sampling;
        for (int ch = 0; ch < 4; ++ch)
            c.constants[st][ch] = colour_channel(s.stage_states[st][tss::Constant], ch);
    }
    if (c.program->shader && !c.ps.interpreted && c.program->shader->plan_sharers) {
        c.ps.shared_stages = shared_read_stages(*c.program->shader, c.samplers);
        if (c.ps.shared_stages) shared_plan_draws.fetch_add(1, std::memory_order_relaxed);
    }
    for (int ch = 0; ch < 4; ++ch)
        c.tfactor[ch] = colour_channel(s.render_states[rs::TextureFactor], ch);
    prepare_vertex_setup(s, vertex_setups[d]);
    vertex_setups[d].stages_read = stages_read_by(*c.program);
    vertex_setups[d].shader_path = forced == SimdForm::Baseline ? VertexShaderPath::CompiledBaseline
                                                                : VertexShaderPath::Compiled;
    vertices[d].reserve(cmd.vertex_count);
}

// Vertex processing of the draws that their set-up jobs do not shade, in chunks
// of vertices.
void Pipeline::Impl::shade_vertices() {
    pool->run(vertex_jobs.size(), [&](size_t j, unsigned) {
        const auto& job = vertex_jobs[j];
        shade(job[0], job[1], job[2]);
    });
}

void Pipeline::Impl::shade(uint32_t draw, uint32_t first, uint32_t end) {
    const DrawCommand& cmd = *draws[draw];
    VertexData data;
    for (uint32_t s = 0; s < kMaxStreams; ++s) {
        data.data[s] = cmd.vertex_bytes[s].data;
        data.size[s] = cmd.vertex_bytes[s].size;
        data.stride[s] = cmd.state.streams[s].stride;
    }
    VertexBuffer& out = vertices[draw];
    shade_and_prepare_vertices(vertex_setups[draw], *contexts[draw].program, data, first, end,
                               out.data.get(), out.outcodes.get(), out.screen.get());
}

// Each draw's set-up parameters, and the vertex and set-up jobs. A draw with
// nothing to set up needs no vertices.
void Pipeline::Impl::plan_setup() {
    vertex_jobs.clear();
    setup_jobs.clear();
    for (uint32_t d = 0; d < draw_count; ++d) {
        const DrawCommand& cmd = *draws[d];
        const DrawState& s = cmd.state;
        const auto& r = s.render_states;
        SetupParams& p = setup_params[d];
        p.vertex_setup = &vertex_setups[d];
        p.vertices = vertices[d].data.get();
        p.outcodes = vertices[d].outcodes.get();
        p.screen = vertices[d].screen.get();
        p.vertex_count = cmd.vertex_count;
        p.indices = IndexSource{};
        if (cmd.indexed) {
            // No readable index leaves every primitive out (bytes stays non-null).
            static const uint8_t kNone = 0;
            p.indices.bytes = cmd.index_bytes.data ? cmd.index_bytes.data : &kNone;
            p.indices.size = cmd.index_size;
            p.indices.count = uint32_t(cmd.index_bytes.size / cmd.index_size);
            p.indices.bias = cmd.index_bias;
        }
        p.primitive_type = s.primitive_type;
        p.program = contexts[d].program;
        Rect clip = intersect(viewport_rect(s.viewport), s.render_target->bounds());
        if (s.depth_stencil && (contexts[d].om.depth_test || contexts[d].om.stencil))
            clip = intersect(clip, s.depth_stencil->bounds());
        if (r[rs::ScissorTestEnable]) clip = intersect(clip, s.scissor);
        p.clip_rect = clip;
        p.cull_mode = r[rs::CullMode];
        p.flat = r[rs::ShadeMode] == kShadeFlat;
        p.depth_bias = bits_float(r[rs::DepthBias]);
        p.slope_scale_bias = bits_float(r[rs::SlopeScaleDepthBias]);
        if (!std::isfinite(p.depth_bias)) p.depth_bias = 0.0f;
        if (!std::isfinite(p.slope_scale_bias)) p.slope_scale_bias = 0.0f;
        for (uint32_t st = 0; st < kStageCount; ++st)
            p.wrap[st] = s.vertex_shader ? 0 : r[rs::Wrap0 + vertex_setups[d].stage_set[st]] & 3;
        p.draw = uint16_t(d);
        p.path = !wide_setup                    ? SetupPath::Scalar
                 : forced == SimdForm::Baseline ? SetupPath::WideBaseline
                                                : SetupPath::Wide;
        uint32_t prims = clip.empty() ? 0 : s.primitive_count;
        const uint32_t n = (prims + kPrimitiveChunk - 1) / kPrimitiveChunk;
        draw_chunks[d] = {uint32_t(setup_jobs.size()), n};
        const bool fused = n == 1 && cmd.vertex_count <= kVertexChunk;
        for (uint32_t q = 0; q < prims; q += kPrimitiveChunk)
            setup_jobs.push_back({d, q, std::min(prims, q + kPrimitiveChunk), fused});
        if (n == 0 || fused) continue;
        for (uint32_t v = 0; v < cmd.vertex_count; v += kVertexChunk)
            vertex_jobs.push_back({d, v, std::min(cmd.vertex_count, v + kVertexChunk)});
    }
    chunk_count = setup_jobs.size();
    if (chunks.size() < chunk_count) chunks.resize(chunk_count);
    if (chunk_bins.size() < chunk_count) chunk_bins.resize(chunk_count);
}

// Primitive assembly, clipping, set-up and binning, in chunks of primitives.
void Pipeline::Impl::set_up_primitives() {
    const TileGrid tiles = grid();
    const bool weigh = weighs_tiles();
    pool->run(chunk_count, [&](size_t j, unsigned) {
        const SetupJob& job = setup_jobs[j];
        if (job.shades_vertices) shade(job.draw, 0, draws[job.draw]->vertex_count);
        setup_primitives(setup_params[job.draw], job.first, job.end, chunks[j]);
        chunks[j].draw = job.draw;
        chunk_bins[j].build(chunks[j], uint32_t(j), tiles, weigh);
    });
}

// The clears as tiles see them, and the tiles for the flush's targets; the
// set-up jobs bin into these tiles.
void Pipeline::Impl::plan_tiles() {
    clear_work.clear();
    for (const Command& c : order) {
        if (!c.is_clear) continue;
        const ClearCommand& cl = clears[c.index];
        cover(cl.render_target.get());
        cover(cl.depth_stencil.get());
        clear_work.push_back(ClearWork{cl.colour ? cl.render_target.get() : nullptr,
                                       (cl.depth || cl.stencil) ? cl.depth_stencil.get() : nullptr,
                                       cl.colour, cl.depth, cl.stencil, cl.argb, cl.z,
                                       cl.stencil_value, cl.rect});
    }
    for (uint32_t d = 0; d < draw_count; ++d) cover(draws[d]->state.render_target.get());
    choose_tiles();
    const TileGrid tiles = grid();
    clear_spans.clear();
    for (const ClearWork& cw : clear_work) {
        const Rect& r = cw.rect;
        clear_spans.push_back(r.x1 > r.x0 ? tiles_touched(tiles, r.x0, r.y0, r.x1, r.y1)
                                          : TileSpan{});
    }
}

// Each tile's entry count, for the room to gather into, and its work, for the
// hand-out order.
void Pipeline::Impl::count_bins() {
    tile_counts.assign(size_t(tiles_x) * tiles_y, 0);
    tile_work.assign(size_t(tiles_x) * tiles_y, 0);
    for (const TileSpan& s : clear_spans)
        for (int32_t ty = s.y0; ty <= s.y1; ++ty)
            for (int32_t tx = s.x0; tx <= s.x1; ++tx) {
                ++tile_counts[size_t(ty) * tiles_x + tx];
                tile_work[size_t(ty) * tiles_x + tx] += kEntryWork;
            }
    for (size_t k = 0; k < chunk_count; ++k)
        chunk_bins[k].add_counts(tile_counts.data(), tile_work.data(), tiles_x);
    uint32_t most = 0;
    for (uint32_t n : tile_counts) most = std::max(most, n);
    // Every thread gets room for twice the busiest tile so far (64 KB at least): a
    // busier frame rarely needs more, and a thread new to the pool never does.
    if (room_size < most) room_size = std::max<size_t>(size_t(most) * 2, 16384);
    if (tile_entries.size() < pool->size()) tile_entries.resize(pool->size());
    for (RecordBuffer<uint32_t>& room : tile_entries) room.reserve(room_size);
}

// A tile's entries in command order: the clears that touch it, and for each draw
// the entries its chunks binned there. A part of the tile leaves out the triangles
// whose bounds miss it, as a grid of smaller tiles would. Returns how many were
// written.
uint32_t Pipeline::Impl::gather_entries(uint32_t tile, const Rect& part, uint32_t* out) const {
    const int32_t tx = int32_t(tile % tiles_x), ty = int32_t(tile / tiles_x);
    const bool whole = part.x1 - part.x0 == tile_size && part.y1 - part.y0 == tile_size;
    uint32_t n = 0, clear_index = 0;
    for (const Command& c : order) {
        if (c.is_clear) {
            if (clear_spans[clear_index].contains(tx, ty)) out[n++] = kEntryClear | clear_index;
            ++clear_index;
            continue;
        }
        auto [begin, chunk_n] = draw_chunks[c.index];
        for (uint32_t k = begin; k < begin + chunk_n; ++k) {
            const ChunkBins& bins = chunk_bins[k];
            if (!bins.box().contains(tx, ty)) continue;
            uint32_t count = 0;
            const uint32_t* entries = bins.entries(tx, ty, count);
            if (whole) {
                std::memcpy(out + n, entries, count * sizeof(uint32_t));
                n += count;
                continue;
            }
            const Triangle* triangles = chunks[k].triangles.data();
            for (uint32_t e = 0; e < count; ++e) {
                const Triangle& t = triangles[entries[e] & kLocalMask];
                out[n] = entries[e];
                n += t.x0 < part.x1 && t.x1 > part.x0 && t.y0 < part.y1 && t.y1 > part.y0;
            }
        }
    }
    return n;
}

// The pixels of a tile job: the whole tile, or one part of it in row order.
Rect Pipeline::Impl::job_rect(uint32_t tile, uint32_t part) const {
    const int32_t x = int32_t(tile % tiles_x) * tile_size, y = int32_t(tile / tiles_x) * tile_size;
    const uint32_t level = part >> kIndexBits, index = part & kIndexMask;
    const int32_t size = tile_size >> level, across = 1 << level;
    const int32_t px = x + int32_t(index) % across * size, py = y + int32_t(index) / across * size;
    return Rect{px, py, px + size, py + size};
}

// The tile size for the flush's extent and the thread count.
void Pipeline::Impl::choose_tiles() {
    tile_size = kTileSize;
    auto count = [&](int32_t size) {
        tiles_x = (extent_w + size - 1) / size;
        tiles_y = (extent_h + size - 1) / size;
    };
    const uint32_t few = std::max(kFewTiles, pool->size() * kTilesPerThread);
    count(tile_size);
    while (tile_size > kMinTileSize && tiles_x * tiles_y < few) count(tile_size /= 2);
}

// The tiles with work, in the order threads take them. One thread walks them row
// by row, where each tile's rows continue the previous tile's in memory. More
// threads walk them column by column: threads taking consecutive tiles then work
// on tiles above one another, whose rows lie apart, rather than side by side. Past
// two threads the tiles with the most work go first, so that no long tile starts
// last; ties keep the walk's order.
//
// Past two threads a tile that holds a large share of the flush's work (the centre
// of a fan, where every triangle meets) would outlast the other threads' whole
// share of it, so it is handed out in quarters or sixteenths, each reckoned to
// take an equal part of the tile's work. Pixels do not depend on how a target is
// cut into tiles, so the frame is the same either way.
void Pipeline::Impl::order_tiles() {
    const unsigned threads = pool->size();
    const bool by_column = threads > 1, busiest_first = weighs_tiles();
    auto tile_at = [&](uint32_t step) {
        return by_column ? (step % tiles_y) * tiles_x + step / tiles_y : step;
    };
    uint64_t total = 0, busy = 0;
    for (size_t t = 0; t < tile_work.size(); ++t)
        total += tile_work[t], busy += tile_counts[t] != 0;
    const uint64_t share = std::max(total / (uint64_t(threads) * kSplitShare),
                                    busy ? kSplitOverMean * total / busy : 0);
    uint32_t deepest = 0;  // the deepest split whose parts stay kMinTileSize wide
    while (busiest_first && deepest < kMaxSplitLevel &&
           (tile_size >> (deepest + 1)) >= kMinTileSize)
        ++deepest;
    // Fewer than threads * kSplitShare tiles hold more than a share, each in at most
    // sixteen parts: room for that many from the start keeps a steady frame whose
    // splits vary from allocating.
    const size_t most_jobs = size_t(tiles_x) * tiles_y + size_t(threads) * kSplitShare * 15;
    tile_keys.reserve(most_jobs);
    tile_order.reserve(most_jobs);
    tile_keys.clear();
    for (uint32_t step = 0; step < tiles_x * tiles_y; ++step) {
        const uint32_t tile = tile_at(step);
        if (tile_counts[tile] == 0) continue;
        uint64_t work = tile_work[tile];
        uint32_t level = 0;
        while (level < deepest && work > share) ++level, work /= 4;
        const uint64_t weight = busiest_first ? ~std::min<uint64_t>(work, UINT32_MAX) : 0;
        for (uint32_t index = 0; index < 1u << (2 * level); ++index)
            tile_keys.push_back(weight << 32 | uint64_t(step) << kPartBits | level << kIndexBits |
                                index);
    }
    if (busiest_first) std::sort(tile_keys.begin(), tile_keys.end());
    tile_order.resize(tile_keys.size());
    for (size_t i = 0; i < tile_keys.size(); ++i) {
        const uint32_t key = uint32_t(tile_keys[i]);
        tile_order[i] = tile_at(key >> kPartBits) << kPartBits | (key & kPartMask);
    }
}

// Each tile (or part of one) renders its bin, in command order.
void Pipeline::Impl::render_tiles() {
    RenderTileFn kernel = (forced == SimdForm::Baseline || !avx2_available())
                              ? render_tile_baseline()
                              : render_tile_avx2();
    FrameData frame{contexts.data(), chunks.data(),  clear_work.data(), fused_quads,
                    fast_clears,     &fused_regions, fused_shaders,     &fused_shader_regions};
    frame.small_walk = small_walk;
    frame.products = texture_products;
    RestingClear rest;
    if (resting.surface) {
        rest = RestingClear{resting.surface.get(), resting.texel,    resting.keep,
                            resting.blocks.data(), resting.blocks_x, resting.blocks_y,
                            leave_resting};
        frame.resting = &rest;
    }
    order_tiles();
    pool->run(tile_order.size(), [&](size_t i, unsigned thread) {
        const uint32_t tile = tile_order[i] >> kPartBits, part = tile_order[i] & kPartMask;
        RecordBuffer<uint32_t>& room = tile_entries[thread];
        room.resize(tile_counts[tile]);
        const Rect rect = job_rect(tile, part);
        const uint32_t count = gather_entries(tile, rect, room.data());
        kernel(frame, room.data(), count, rect);
    });
}

void Pipeline::flush() {
    impl_->render_recorded(false);
    impl_->settle();
}

void Pipeline::flush_leaving_clears() {
    impl_->render_recorded();
}

void Pipeline::Impl::render_recorded(bool leave) {
    Impl& m = *this;
    if (m.order.empty()) return;
    m.leave_resting = leave;
    m.choose_resting();
    m.render();
    ++m.renders;
    for (size_t d = 0; d < m.draw_count; ++d) m.draws[d]->release();
    m.trim_kept_storage();
    // A slot being filled becomes the first of the next recording.
    if (m.filling) std::swap(m.draws[0], m.draws[m.draw_count]);
    m.draw_count = 0;
    m.pending_bytes = 0;
    m.period = next_period();
    m.order.clear();
    m.clears.clear();
    m.targets.clear();
    // With the commands let go, a surface only the pipeline holds is seen by no one.
    if (m.resting.surface && m.resting.surface.use_count() == 1) m.settle();
}

// The flush's last clear of the largest depth-stencil surface it clears (the later of
// two of one size) may rest after it: a frame's depth buffer, cleared along with the
// smaller ones of its passes. What rests now stays resting when it is of the same
// surface and value, and is settled first otherwise, so that every block of the table
// holds the one value. A flush without such a clear keeps what rests.
void Pipeline::Impl::choose_resting() {
    if (!fast_clears) return settle();
    const ClearCommand* chosen = nullptr;
    uint32_t texel = 0, keep = 0;
    for (const Command& c : order) {
        if (!c.is_clear) continue;
        const ClearCommand& cl = clears[c.index];
        uint32_t t, k;
        if (!(cl.depth || cl.stencil) || !cl.depth_stencil ||
            !depth_stencil_texel(cl.depth_stencil->format(), cl.depth, cl.z, cl.stencil,
                                 cl.stencil_value, t, k))
            continue;
        const Surface& s = *cl.depth_stencil;
        if (chosen && uint64_t(s.width()) * s.height() < uint64_t(chosen->depth_stencil->width()) *
                                                             chosen->depth_stencil->height())
            continue;
        chosen = &cl, texel = t, keep = k;
    }
    if (!chosen) return;
    if (resting.surface == chosen->depth_stencil && resting.texel == texel && resting.keep == keep)
        return;
    settle();
    const Surface& s = *chosen->depth_stencil;
    resting.surface = chosen->depth_stencil;
    resting.texel = texel;
    resting.keep = keep;
    resting.blocks_x = int32_t(s.width() / 4);
    resting.blocks_y = int32_t(s.height() / 2);
    resting.blocks.assign(
        size_t(RestingClear::row_bytes(resting.blocks_x)) * size_t(resting.blocks_y), 0);
}

void Pipeline::Impl::settle() {
    if (!resting.surface) return;
    if (resting.surface.use_count() == 1) {
        std::fill(resting.blocks.begin(), resting.blocks.end(), uint8_t(0));
    } else {
        const RestingClear rest{resting.surface.get(), resting.texel,    resting.keep,
                                resting.blocks.data(), resting.blocks_x, resting.blocks_y};
        // Bands of 8 block rows, 16 pixel rows as copy_rows takes them.
        constexpr int32_t kBandRows = 8;
        const int32_t bands = (resting.blocks_y + kBandRows - 1) / kBandRows;
        pool->run(size_t(bands), [&](size_t band, unsigned) {
            const int32_t first = int32_t(band) * kBandRows;
            write_resting_rows(rest, first, std::min(first + kBandRows, resting.blocks_y));
        });
    }
    resting.surface.reset();
}

// Each draw slot keeps its storage for the next flush, so steady frames allocate
// nothing. A big draw that lands in a different slot each flush would leave a
// budget's worth in every slot, so slots past the budget's worth of kept storage
// give theirs back.
size_t Pipeline::Impl::slot_bytes(size_t d) const {
    const DrawCommand& cmd = *draws[d];
    size_t bytes = cmd.index_copy.capacity();
    for (const auto& v : cmd.vertex_copies) bytes += v.capacity();
    if (d < vertices.size()) bytes += vertices[d].kept_bytes();
    return bytes;
}

size_t Pipeline::Impl::kept_bytes() const {
    size_t kept = 0;
    for (size_t d = 0; d < draws.size(); ++d) kept += slot_bytes(d);
    for (const ChunkBins& bins : chunk_bins) kept += bins.kept_bytes();
    for (const auto& room : tile_entries) kept += room.capacity() * sizeof(uint32_t);
    return kept;
}

void Pipeline::Impl::trim_kept_storage() {
    size_t kept = 0;
    auto keeps = [&](size_t bytes) {
        if (kept + bytes > budget) return false;
        kept += bytes;
        return true;
    };
    for (size_t d = 0; d < draws.size(); ++d) {
        if (keeps(slot_bytes(d))) continue;
        DrawCommand& cmd = *draws[d];
        std::vector<uint8_t>().swap(cmd.index_copy);
        for (auto& v : cmd.vertex_copies) std::vector<uint8_t>().swap(v);
        if (d < vertices.size()) vertices[d] = VertexBuffer{};
    }
    // The bins come after the draw slots, on the same terms.
    for (ChunkBins& bins : chunk_bins)
        if (!keeps(bins.kept_bytes())) bins.release();
    for (auto& room : tile_entries) {
        if (keeps(room.capacity() * sizeof(uint32_t))) continue;
        room = RecordBuffer<uint32_t>{};
        room_size = 0;  // the next flush reserves every room again
    }
}

void Pipeline::copy_rows(const Surface& source, uint8_t* out, size_t pitch) {
    wait_for(&source);
    // Bands of 64 KB for a 1024-pixel-wide frame: enough of them to share among
    // the threads, and each long enough to stream.
    constexpr uint32_t kBandRows = 16;
    const uint32_t bands = (source.height() + kBandRows - 1) / kBandRows;
    impl_->pool->run(bands, [&](size_t band, unsigned) {
        const uint32_t y0 = uint32_t(band) * kBandRows;
        source.read_argb_rows(y0, y0 + kBandRows, out + size_t(y0) * pitch, pitch);
    });
}

bool Pipeline::uses(const Surface* surface) const {
    const Impl& m = *impl_;
    if (m.writes(surface)) return true;
    for (size_t d = 0; d < m.draw_count; ++d)
        for (const TextureBinding& t : m.draws[d]->state.textures)
            for (uint32_t l = 0; l < t.level_count; ++l)
                if (t.levels[l].get() == surface) return true;
    return false;
}

void Pipeline::wait_for(const Surface* surface) {
    if (uses(surface)) flush_leaving_clears();
    impl_->settle_if(surface);
}

size_t Pipeline::pending_commands() const {
    return impl_->order.size();
}

void Pipeline::set_memory_budget(size_t bytes) {
    impl_->budget = bytes;
    if (impl_->pending_bytes >= bytes) impl_->render_recorded();
}
size_t Pipeline::memory_budget() const {
    return impl_->budget;
}
size_t Pipeline::pending_bytes() const {
    return impl_->pending_bytes;
}
size_t Pipeline::kept_bytes() const {
    return impl_->kept_bytes();
}
uint64_t Pipeline::renders() const {
    return impl_->renders;
}
uint64_t Pipeline::shared_reads() const {
    return impl_->shared_reads;
}
uint64_t Pipeline::fused_regions() const {
    return impl_->fused_regions.load(std::memory_order_relaxed);
}
uint64_t Pipeline::fused_shader_regions() const {
    return impl_->fused_shader_regions.load(std::memory_order_relaxed);
}
uint64_t Pipeline::shared_plan_draws() const {
    return impl_->shared_plan_draws.load(std::memory_order_relaxed);
}

}  // namespace raster
