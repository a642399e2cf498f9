// The engine's texture operations: textures and normal maps made in the slots
// of the engine's texture manager under its texture settings, the slots
// released and tested, and texture ids bound to stages 0 and 1 with the
// sampler states each texture asks for. An id from 0 up names a slot; -1 - n
// names off-screen surface n (n = 0 to 9). Any other id names no texture: it
// binds none and is recorded as an empty slot is.
#pragma once

#include <cstdint>

class EngineContext;

// Builds the normal map of width x height height bytes and makes it the slot's
// texture; a zero size makes nothing.
void MakeEngineNormalMap(EngineContext& engine, std::int32_t slot, const std::uint8_t* heights, std::int32_t width,
                         std::int32_t height, float scale);
// Makes the slot's texture from RGBA pixels: "X" adds a mip chain, "Y" clamped
// addressing, and "D" (when above 0) caps width and height, the source being
// resampled down to them.
void MakeEngineTexture(EngineContext& engine, std::int32_t slot, std::int32_t width, std::int32_t height,
                       const std::uint8_t* pixels, std::int32_t srcWidth, std::int32_t srcHeight,
                       std::uint32_t flags);
// Frees every slot's texture object.
void ReleaseEngineTextures(EngineContext& engine);
// Whether the id names an occupied slot: false for every negative id.
bool EngineHasTexture(const EngineContext& engine, std::int32_t id);
// Binds the id on stage 0, drawing the pending screen quads first when the id
// changes, and records it in boundTexture0.
void BindEngineTexture(EngineContext& engine, std::int32_t id);
// Binds the id on stage 1 and records it in boundTexture1; never flushes.
void BindEngineTextureStage1(EngineContext& engine, std::int32_t id);
