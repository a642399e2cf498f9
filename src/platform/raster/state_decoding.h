// A draw's Direct3D states decoded into what the set-up and the tile kernels
// read: the output merger's state, each sampler, the stages a program reads, and
// the fixed-function pixel programs, compiled once per distinct set of stage
// states and kept from flush to flush.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/raster/draw_state.h"
#include "platform/raster/pixel_program.h"
#include "platform/raster/render_types.h"

namespace raster {

// Channel ch (0 red, 1 green, 2 blue, 3 alpha) of an A8R8G8B8 colour, in 0 to 1.
float colour_channel(uint32_t argb, int ch);

// Alpha test, depth, stencil and blending. A comparison or stencil operation
// outside its range reads as ALWAYS or KEEP.
OutputState decode_output(const DrawState& s);

// The texture bound to the stage with its sampler states.
SamplerDesc decode_sampler(const DrawState& s, uint32_t stage);

// Whether two decoded samplers read packed texels at the same positions with the same
// weights for any coordinates: the same level count, sizes and pitches, base level,
// filters, address modes and bias, neither of them the tests' reference sampler.
bool same_sample_plan(const SamplerDesc& a, const SamplerDesc& b);

// The stages of the shader's sharing reads (PsPlan::Shares) whose samplers agree with
// the kept read's in this draw, `samplers` indexed by stage: PixelShaderValues'
// shared_stages.
uint8_t shared_read_stages(const PixelShaderCode& code, const SamplerDesc* samplers);

// The stages whose texture coordinates a program interpolates.
uint32_t stages_read_by(const PixelProgram& program);

// The fixed-function pixel programs, one per distinct set of the states they
// depend on.
class PixelProgramCache {
public:
    // The program for the draw's stage states, textures and SPECULARENABLE,
    // compiled at its first use.
    const PixelProgram* program_for(const DrawState& s);

private:
    using Key = std::array<uint32_t, kStageCount * 9 + 2>;
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    static Key key_of(const DrawState& s);

    std::unordered_map<Key, std::unique_ptr<PixelProgram>, KeyHash> programs_;
};

}  // namespace raster
