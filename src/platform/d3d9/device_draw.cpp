// Draw calls: their arguments are checked against the bound layout, streams and
// indices, so that no draw the pipeline receives reads past a buffer; then the
// device's state is copied into the pipeline's next draw slot and recorded.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/device.h"

namespace d3d9 {

namespace {

bool known_primitive(D3DPRIMITIVETYPE type) {
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

// Vertices (or indices) that `count` primitives of `type` use; 0 for an unknown type.
uint64_t vertices_for(D3DPRIMITIVETYPE type, uint64_t count) {
    switch (type) {
        case D3DPT_POINTLIST:
            return count;
        case D3DPT_LINELIST:
            return count * 2;
        case D3DPT_LINESTRIP:
            return count + 1;
        case D3DPT_TRIANGLELIST:
            return count * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return count + 2;
        default:
            return 0;
    }
}

template <class To, class From>
To copy_as(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace

// Whether vertices `first` to `last` of every stream the layout reads lie inside
// the bound buffers. Stream 0 is skipped for draws from user memory.
static bool streams_hold(const DeviceState& state, int64_t first, int64_t last,
                         bool skip_stream_zero) {
    if (first < 0) return false;
    const VertexDeclaration& decl = *state.declaration;
    for (UINT s = skip_stream_zero ? 1 : 0; s < kStreams; ++s) {
        const UINT extent = decl.stream_extent(s);
        if (extent == 0) continue;
        const StreamBinding& binding = state.streams[s];
        if (!binding.buffer) return false;
        const uint64_t end = uint64_t(binding.offset) + uint64_t(last) * binding.stride + extent;
        if (end > binding.buffer->storage().length()) return false;
    }
    return true;
}

// Sets every member of the pipeline's draw slot from the device's state; those of
// the draw call itself are left describing a draw of no indices from vertex 0, for
// the call to set. The slot comes with no references held, so what is not bound
// stays empty.
void Device::fill_draw_state(raster::DrawState& draw) const {
    draw.render_states = state_.render;
    for (DWORD i = 0; i < kStageCount; ++i) {
        std::copy(state_.stage[i].begin(), state_.stage[i].end(), draw.stage_states[i].begin());
        std::copy(state_.sampler[i].begin(), state_.sampler[i].end(),
                  draw.sampler_states[i].begin());
        if (const Texture* t = state_.textures[i].get()) t->bind(draw.textures[i]);
    }
    for (DWORD i = 0; i < raster::kMaxWorldMatrices; ++i)
        draw.world[i] = copy_as<raster::Matrix>(state_.world[i]);
    draw.view = copy_as<raster::Matrix>(state_.view);
    draw.projection = copy_as<raster::Matrix>(state_.projection);
    for (DWORD i = 0; i < kStageCount; ++i)
        draw.texture_transform[i] = copy_as<raster::Matrix>(state_.texture_transform[i]);

    // The first enabled lights, in index order, up to MaxActiveLights.
    uint32_t active = 0;
    for (const auto& [index, slot] : state_.lights) {
        if (!slot.enabled) continue;
        draw.lights[active] = copy_as<raster::Light>(slot.light);
        draw.light_enabled[active] = true;
        if (++active == raster::kMaxLights) break;
    }
    for (; active < raster::kMaxLights; ++active) {
        draw.lights[active] = raster::Light{};
        draw.light_enabled[active] = false;
    }
    draw.material = copy_as<raster::Material>(state_.material);
    draw.viewport = copy_as<raster::Viewport>(state_.viewport);
    draw.scissor = raster::Rect{state_.scissor.left, state_.scissor.top, state_.scissor.right,
                                state_.scissor.bottom};
    // Shaders reach the pipeline as their translated programs; a draw without one
    // runs the fixed-function pipeline.
    raster::bind_shaders(draw,
                         state_.vertex_shader ? state_.vertex_shader->code().translated : nullptr,
                         state_.pixel_shader ? state_.pixel_shader->code().translated : nullptr);
    std::copy_n(state_.vs_constants.begin(), raster::kVertexShaderConstants,
                draw.vs_constants.begin());
    std::copy_n(state_.ps_constants.begin(), raster::kPixelShaderConstants,
                draw.ps_constants.begin());
    draw.render_target = state_.render_target->storage();
    if (state_.depth_stencil) draw.depth_stencil = state_.depth_stencil->storage();

    const auto& elements = state_.declaration->elements();
    draw.element_count = uint32_t(std::min<size_t>(elements.size(), raster::kMaxVertexElements));
    for (uint32_t i = 0; i < draw.element_count; ++i)
        draw.elements[i] = copy_as<raster::VertexElement>(elements[i]);
    std::fill(draw.elements.begin() + draw.element_count, draw.elements.end(),
              raster::VertexElement{});
    for (UINT s = 0; s < kStreams; ++s) {
        draw.streams[s] = raster::VertexStream{};
        const StreamBinding& binding = state_.streams[s];
        if (!binding.buffer) continue;
        const BufferStorage& storage = binding.buffer->storage();
        if (binding.offset >= storage.length()) continue;
        draw.streams[s] = raster::VertexStream{storage.data() + binding.offset,
                                               storage.length() - binding.offset, binding.stride};
        // The draw holds the buffer's block rather than copying the vertices it reads.
        draw.shared_streams[s] = storage.shared();
    }

    draw.indices = nullptr;
    draw.index_data_size = 0;
    draw.index_size = 2;
    draw.start_index = 0;
    draw.start_vertex = 0;
    draw.base_vertex_index = 0;
    draw.min_index = 0;
    draw.num_vertices = 0;
}

bool Device::layout_ready() const {
    // A vertex shader cannot take vertices that are already transformed.
    return state_.declaration && !(state_.vertex_shader && state_.declaration->pretransformed());
}

// The pipeline's next draw slot, filled from the device's state; submit_draw()
// records it once the call has set its own members. Nothing may reach the
// pipeline in between.
raster::DrawState& Device::begin_draw() {
    raster::DrawState& draw = pipeline_->begin_draw();
    fill_draw_state(draw);
    return draw;
}

HRESULT Device::submit_draw(UINT primitive_count) {
    pipeline_->record_draw();
    ++draws_;
    primitives_ += primitive_count;
    return D3D_OK;
}

HRESULT Device::draw_primitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    if (!known_primitive(type) || primitive_count > caps_.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    if (primitive_count == 0 || !drawing_allowed()) return D3D_OK;
    const uint64_t vertices = vertices_for(type, primitive_count);
    if (!in_scene_ || !layout_ready()) return D3DERR_INVALIDCALL;
    if (!streams_hold(state_, start_vertex, int64_t(start_vertex) + int64_t(vertices) - 1, false))
        return D3DERR_INVALIDCALL;
    raster::DrawState& draw = begin_draw();
    draw.primitive_type = type;
    draw.primitive_count = primitive_count;
    draw.start_vertex = start_vertex;
    return submit_draw(primitive_count);
}

HRESULT Device::draw_indexed_primitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index,
                                       UINT num_vertices, UINT start_index, UINT primitive_count) {
    if (!known_primitive(type) || primitive_count > caps_.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    if (primitive_count == 0 || !drawing_allowed()) return D3D_OK;
    const uint64_t count = vertices_for(type, primitive_count);
    if (!in_scene_ || !layout_ready() || !state_.indices || num_vertices == 0)
        return D3DERR_INVALIDCALL;
    IndexBuffer& indices = *state_.indices;
    const UINT size = indices.index_size();
    if ((uint64_t(start_index) + count) * size > indices.storage().length())
        return D3DERR_INVALIDCALL;
    uint32_t lowest, highest;
    indices.index_range(start_index, count, &lowest, &highest);
    if (lowest < min_index || uint64_t(highest) >= uint64_t(min_index) + num_vertices)
        return D3DERR_INVALIDCALL;
    // The whole declared range must lie in the streams: the pipeline may fetch all of it.
    const int64_t first = int64_t(base_vertex) + min_index;
    if (!streams_hold(state_, first, first + num_vertices - 1, false)) return D3DERR_INVALIDCALL;

    raster::DrawState& draw = begin_draw();
    draw.indices = indices.storage().data();
    draw.shared_indices = indices.storage().shared();
    draw.index_data_size = indices.storage().length();
    draw.index_size = size;
    draw.start_index = start_index;
    draw.primitive_type = type;
    draw.primitive_count = primitive_count;
    draw.base_vertex_index = base_vertex;
    draw.min_index = min_index;
    draw.num_vertices = num_vertices;
    return submit_draw(primitive_count);
}

HRESULT Device::draw_primitive_up(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                                  UINT stride) {
    if (!known_primitive(type) || primitive_count > caps_.MaxPrimitiveCount || !data || stride == 0)
        return D3DERR_INVALIDCALL;
    if (primitive_count == 0 || !drawing_allowed()) return D3D_OK;
    const uint64_t vertices = vertices_for(type, primitive_count);
    if (!in_scene_ || !layout_ready()) return D3DERR_INVALIDCALL;
    // The caller's memory holds `vertices` whole vertices of `stride` bytes.
    if (state_.declaration->stream_extent(0) > stride) return D3DERR_INVALIDCALL;
    if (!streams_hold(state_, 0, int64_t(vertices) - 1, true)) return D3DERR_INVALIDCALL;
    raster::DrawState& draw = begin_draw();
    draw.streams[0] =
        raster::VertexStream{static_cast<const uint8_t*>(data), size_t(vertices) * stride, stride};
    draw.primitive_type = type;
    draw.primitive_count = primitive_count;
    HRESULT hr = submit_draw(primitive_count);
    state_.streams[0] = StreamBinding{};
    return hr;
}

HRESULT Device::draw_indexed_primitive_up(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                          UINT primitive_count, const void* index_data,
                                          D3DFORMAT index_format, const void* data, UINT stride) {
    if (!known_primitive(type) || primitive_count > caps_.MaxPrimitiveCount || !data ||
        !index_data || stride == 0 ||
        (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (primitive_count == 0 || !drawing_allowed()) return D3D_OK;
    const uint64_t count = vertices_for(type, primitive_count);
    if (!in_scene_ || !layout_ready() || num_vertices == 0) return D3DERR_INVALIDCALL;
    if (state_.declaration->stream_extent(0) > stride) return D3DERR_INVALIDCALL;
    const UINT size = index_format == D3DFMT_INDEX32 ? 4 : 2;
    uint32_t lowest, highest;
    scan_index_range(static_cast<const uint8_t*>(index_data), size, count, &lowest, &highest);
    if (lowest < min_index || uint64_t(highest) >= uint64_t(min_index) + num_vertices)
        return D3DERR_INVALIDCALL;
    if (!streams_hold(state_, min_index, int64_t(min_index) + num_vertices - 1, true))
        return D3DERR_INVALIDCALL;

    raster::DrawState& draw = begin_draw();
    draw.streams[0] = raster::VertexStream{static_cast<const uint8_t*>(data),
                                           (size_t(min_index) + num_vertices) * stride, stride};
    draw.indices = index_data;
    draw.index_data_size = size_t(count) * size;
    draw.index_size = size;
    draw.start_index = 0;
    draw.primitive_type = type;
    draw.primitive_count = primitive_count;
    draw.min_index = min_index;
    draw.num_vertices = num_vertices;
    HRESULT hr = submit_draw(primitive_count);
    state_.streams[0] = StreamBinding{};
    state_.indices.reset();
    return hr;
}

}  // namespace d3d9
