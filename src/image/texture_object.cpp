// Texture creation: the device side. The pixel work is texture_pixels.
#include <memory>
#include <new>

#include "image/texture_object.h"
#include "image/texture_pixels.h"

namespace {

// One format to try: `result` goes into formatResult if it is used, and `hasAlpha` says whether it
// may serve a request with alpha.
struct FormatChoice {
    D3DFORMAT format;
    std::int32_t result;
    bool hasAlpha;
};

// Each path's formats in the order tried; with the alpha flag the search
// starts at the first format that has alpha.
struct CreationPath {
    const FormatChoice* formats;
    int formatCount;
    // Stored in formatResult before any attempt, so it stands when the arguments are refused or
    // the device accepts no format.
    std::int32_t noneResult;
    bool sixteenBits;
};

constexpr FormatChoice kFormats32[] = {
    {D3DFMT_X8R8G8B8, kFormatX8R8G8B8, false},
    {D3DFMT_A8R8G8B8, kFormatA8R8G8B8, true},
};
// With alpha 0 all three are tried in this order, A4R4G4B4 being the last resort; with alpha
// non-zero the first two are skipped and only A4R4G4B4 is tried.
constexpr FormatChoice kFormats16[] = {
    {D3DFMT_R5G6B5, kFormatR5G6B5, false},
    {D3DFMT_X1R5G5B5, kFormatX1R5G5B5, false},
    {D3DFMT_A4R4G4B4, kFormatA4R4G4B4, true},
};
// The count is written by hand and bounds the search loop, so it must follow any change to the
// array's length.
constexpr CreationPath kPath32{kFormats32, 2, kFormatNone32, false};
constexpr CreationPath kPath16{kFormats16, 3, kFormatNone16, true};

using Buffer = std::unique_ptr<std::uint8_t[]>;

// Writes width x height RGBA texels into a level of the texture in its format.
// False when the level cannot be locked: nothing is written then.
bool WriteLevel(IDirect3DTexture9* texture, std::uint32_t level, D3DFORMAT format,
                const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    auto* row = static_cast<std::uint8_t*>(locked.pBits);
    // The source is tightly packed, so `rgba` simply runs on from row to row, while the
    // destination moves by Pitch, which can be larger than the texels of a row.
    for (std::uint32_t y = 0; y < height; ++y, row += locked.Pitch) {
        if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) {
            auto* texel = reinterpret_cast<std::uint32_t*>(row);
            for (std::uint32_t x = 0; x < width; ++x, rgba += 4) texel[x] = PackArgb32(rgba);
        } else {
            auto* texel = reinterpret_cast<std::uint16_t*>(row);
            for (std::uint32_t x = 0; x < width; ++x, rgba += 4) {
                // Any format not named here or in the 32-bit test above is packed as A4R4G4B4, so
                // a new format in the tables needs its own branch.
                texel[x] = format == D3DFMT_R5G6B5     ? PackR5G6B5(rgba)
                           : format == D3DFMT_X1R5G5B5 ? PackX1R5G5B5(rgba)
                                                       : PackA4R4G4B4(rgba);
            }
        }
    }
    texture->UnlockRect(level);
    return true;
}

// Level 0 from the resampled texels, then each further level halved from the
// one before.
bool WriteChain(IDirect3DTexture9* texture, std::uint32_t levels, D3DFORMAT format,
                const std::uint8_t* texels, std::uint32_t width, std::uint32_t height,
                bool mipChain) {
    if (!WriteLevel(texture, 0, format, texels, width, height)) return false;
    if (!mipChain) return true;
    Buffer image(HalveImage(texels, width, height, 4));
    // On entry to each pass `image` already holds this level's texels, while width and height are
    // still those of the level before. From 8 x 8 with 4 levels, the passes write 4 x 4, 2 x 2 and
    // 1 x 1. A null image matters only if another level is left to write.
    for (std::uint32_t level = 1; level < levels; ++level) {
        width /= 2;
        height /= 2;
        if (image == nullptr || !WriteLevel(texture, level, format, image.get(), width, height))
            return false;
        // The new image is made before reset frees the old one, so the source stays valid while it
        // is being halved.
        image.reset(HalveImage(image.get(), width, height, 4));
    }
    return true;
}

// Shared by both paths: records the request, finds a format the device accepts, then resamples,
// dithers if asked and writes the levels. Callers learn the outcome from formatResult and texture,
// as nothing is returned.
void Create(TextureObject& object, const CreationPath& path, std::int32_t width,
            std::int32_t height, const std::uint8_t* pixels, std::int32_t srcWidth,
            std::int32_t srcHeight, std::uint32_t alpha, std::uint32_t clamp, std::uint32_t mip,
            std::uint32_t dither) {
    // Comes first because CreateTexture below overwrites the texture pointer, which would lose a
    // texture still held.
    object.Release();
    object.clamp = clamp;
    object.mipChain = mip;
    object.maxSide = std::uint32_t(width > height ? width : height);
    object.width = std::uint32_t(width);
    object.height = std::uint32_t(height);
    object.formatResult = path.noneResult;
    // The signed values are checked here, before the casts to unsigned below would turn a negative
    // side into a huge one.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 || pixels == nullptr ||
        object.device == nullptr)
        return;
    const auto w = std::uint32_t(width), h = std::uint32_t(height);
    const std::uint32_t levels = MipLevelCount(w, h, mip);

    // The texture first: the device bounds its size, and so the buffer's.
    const FormatChoice* chosen = nullptr;
    for (int i = 0; i < path.formatCount && chosen == nullptr; ++i) {
        const FormatChoice& choice = path.formats[i];
        if (alpha != 0 && !choice.hasAlpha) continue;
        if (SUCCEEDED(object.device->CreateTexture(w, h, levels, 0, choice.format, D3DPOOL_MANAGED,
                                                   &object.texture, nullptr)))
            chosen = &choice;
    }
    if (chosen == nullptr) {
        object.texture = nullptr;
        return;
    }

    // Widening to size_t first keeps the product out of 32-bit arithmetic: 32768 x 32768 x 4 is
    // 2^32, which would wrap to 0. With nothrow a failed allocation gives null, so the texture
    // already created is released below rather than leaked by an exception.
    Buffer texels(new (std::nothrow) std::uint8_t[std::size_t(w) * h * 4]);
    bool written = texels != nullptr;
    if (written) {
        ResampleNearest(pixels, std::uint32_t(srcWidth), std::uint32_t(srcHeight), texels.get(), w,
                        h);
        if (path.sixteenBits && dither == 1)
            DitherForSixteenBits(texels.get(), std::uint32_t(srcWidth), std::uint32_t(srcHeight), w,
                                 h);
        written = WriteChain(object.texture, levels, chosen->format, texels.get(), w, h, mip == 1);
    }
    // A texture whose contents could not be written is never kept.
    if (!written) {
        object.Release();
        return;
    }
    // Set last, so a format's result is reported only once every requested level has been written.
    object.formatResult = chosen->result;
}

}  // namespace

// The dither argument is ignored and 0 passed on, as this path stores 8 bits per channel.
void TextureObject::Create32(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                             std::int32_t srcWidth, std::int32_t srcHeight, std::uint32_t alpha,
                             std::uint32_t clampFlag, std::uint32_t mip, std::uint32_t /*dither*/) {
    Create(*this, kPath32, width, height, pixels, srcWidth, srcHeight, alpha, clampFlag, mip, 0);
}

void TextureObject::Create16(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                             std::int32_t srcWidth, std::int32_t srcHeight, std::uint32_t alpha,
                             std::uint32_t clampFlag, std::uint32_t mip, std::uint32_t dither) {
    Create(*this, kPath16, width, height, pixels, srcWidth, srcHeight, alpha, clampFlag, mip,
           dither);
}
