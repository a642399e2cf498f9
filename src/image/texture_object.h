// One image texture of a texture manager's slot: a managed-pool Direct3D 9
// texture with its size and the flags that decide how it is bound. Objects
// live as values of the manager's list; the spine frees them too, so the
// destructor and Release stay inline here.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

// Creation flags; only the low 8 bits of a flag word count.
inline constexpr std::uint32_t TEXFLAG_ALPHA = 1;     // a format with an alpha channel
inline constexpr std::uint32_t TEXFLAG_DITHER = 2;    // ordered dither (16-bit path only)
inline constexpr std::uint32_t TEXFLAG_CLAMP = 4;     // bound with clamped addressing
inline constexpr std::uint32_t TEXFLAG_MIPMAPS = 16;  // a mip chain

// Format results: which format the creation used, or that none could be made.
inline constexpr std::int32_t kFormatX8R8G8B8 = -1;
inline constexpr std::int32_t kFormatA8R8G8B8 = -2;
inline constexpr std::int32_t kFormatNone32 = -3;
inline constexpr std::int32_t kFormatR5G6B5 = 0;
inline constexpr std::int32_t kFormatX1R5G5B5 = 1;
inline constexpr std::int32_t kFormatA4R4G4B4 = 2;
inline constexpr std::int32_t kFormatNone16 = 3;

struct TextureObject {
    TextureObject() = default;
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;
    ~TextureObject() { Release(); }

    // Create and fill the texture from RGBA pixels of srcWidth x srcHeight,
    // resampled to width x height, in a 32-bit or a 16-bit format. The format
    // result tells the outcome: a size of 0, no device, no format the device
    // accepts or a level that cannot be locked leave no texture and the
    // path's "none" result. The 32-bit path ignores dither.
    void Create32(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                  std::int32_t srcWidth, std::int32_t srcHeight, std::uint32_t alpha,
                  std::uint32_t clampFlag, std::uint32_t mip, std::uint32_t dither);
    void Create16(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                  std::int32_t srcWidth, std::int32_t srcHeight, std::uint32_t alpha,
                  std::uint32_t clampFlag, std::uint32_t mip, std::uint32_t dither);

    // Releases the Direct3D texture, if any; a second call does nothing.
    void Release() {
        if (texture != nullptr) texture->Release();
        texture = nullptr;
    }
    void SetDevice(IDirect3DDevice9* newDevice) { device = newDevice; }
    IDirect3DTexture9* GetDeviceTexture() const { return texture; }

    std::int32_t slotId = 0;
    std::uint32_t clamp = 0;        // 1: clamped addressing, 0: wrapped
    std::int32_t formatResult = 0;  // which texture format the creation used
    std::uint32_t maxSide = 0;      // the larger of width and height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipChain = 0;  // 1 when a mip chain was asked for
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;  // null until created, after failure and after release
};
