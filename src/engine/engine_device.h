// The device side of the engine: the globals its set-up fills, the render-state
// call's categories and value codes, the screen-quad vertex layouts and the
// hooks through which the engine reaches the container, texture and effect
// libraries built on top of it.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

class EngineContext;
struct TextureManager;
struct VertexBufferContainer;

// ---------------------------------------------------------------------------
// Globals of the first device set-up
// ---------------------------------------------------------------------------
extern EngineContext* g_activeEngine;     // the engine of the first Init call
extern IDirect3DDevice9* g_activeDevice;  // the first device created
extern std::uint8_t g_capMultiTexture;    // more than one texture blended at once
extern std::uint8_t g_capDot3;            // DOTPRODUCT3 texture operation
extern std::uint8_t g_capPs14;            // pixel shaders 1.4 or later
// Mixed vertex processing was chosen: containers keep their buffers in the
// default pool and are released and rebuilt around every reset.
extern std::uint8_t g_defaultPoolBuffers;

// Stores the device unless one is stored already.
void SetActiveDevice(IDirect3DDevice9* device);

// ---------------------------------------------------------------------------
// Hooks into the libraries above the engine
// ---------------------------------------------------------------------------
// The image and render libraries fill them through RegisterImageHooks and
// RegisterRenderHooks, which the program's start-up calls before the first
// Init; a hook left null behaves as an empty system: no containers, no
// textures, no effects.
struct EngineSystemHooks {
    void (*suspendContainerEffects)(IDirect3DDevice9* device) = nullptr;
    void (*releaseAllContainers)(IDirect3DDevice9* device) = nullptr;
    void (*restoreAllContainers)(IDirect3DDevice9* device) = nullptr;
    void (*resumeContainerEffects)(IDirect3DDevice9* device) = nullptr;
    // VertexBufferContainer::Create for an engine's embedded dynamic containers.
    void (*createContainer)(VertexBufferContainer& container, int vertexCount,
                            int indexCount) = nullptr;
    void (*destroyAllTextures)(TextureManager& manager) = nullptr;
};

EngineSystemHooks& EngineHooks();

// ---------------------------------------------------------------------------
// Render-state categories and value codes
// ---------------------------------------------------------------------------
enum StateCategory : std::int32_t {
    ST_DEPTH = 1,
    ST_RESERVED_2 = 2,
    ST_RESERVED_3 = 3,
    ST_CULL = 4,
    ST_STAGE0 = 5,
    ST_BLEND = 6,
    ST_TEXTURE_OPTIONS = 7,
    ST_SECONDARY = 8,
    ST_TARGET = 9,
    ST_LIGHTING = 10,
    ST_DEPTH_BIAS = 11,
    ST_STENCIL = 12,
    ST_DITHER = 13,
    ST_STAGE1 = 14,
    ST_SPECULAR = 15,
    ST_ENV_LIGHTS = 16,
    ST_KEY_E = 17,
    ST_LAYERS = 18,
    ST_SECOND_TEXTURE = 19,
    ST_TEXTURE_OFFSET_C = 20,
    ST_ALPHA_TEST = 21,
    ST_HW_VERTEX = 22,
    ST_BUMP = 23,
    ST_SHADOW = 24,
    ST_TEXTURE_OFFSET_D = 25,
    ST_TEXTURE_OFFSET_E = 26,
    ST_QUAD_BATCH = 27,
    ST_PRESENT_INTERVAL = 28,
    ST_KEY_V = 29,
    ST_STENCIL_REPLACE_AT_END = 30,
    ST_CLIPPING = 31,
    ST_AA_LINES = 32,
    ST_KEY_I = 33,
    ST_FILTER = 34,
    ST_KEY_B = 35,
    ST_MIPMAPS = 36,
};

// Value codes shared by several categories.
enum SharedValue : std::int32_t {
    SV_LESS = 0x100,
    SV_GREATER = 0x101,
    SV_ALWAYS = 0x102,
    SV_LESSEQUAL = 0x103,
    SV_GREATEREQUAL = 0x104,
    SV_EQUAL = 0x105,
    SV_NOTEQUAL = 0x106,
    SV_NEVER = 0x107,
    SV_ON = 0x108,
    SV_OFF = 0x109,
    SV_LESSEQUAL_ALT = 0x10A,
};

enum CullValue : std::int32_t { CU_NONE = 0, CU_FLUSH = 1, CU_CW = 4, CU_CCW = 5 };

enum StageValue : std::int32_t {
    SO_UNBIND = 0,
    SO_DEFAULT_ARGS = 1,
    SO_MODULATE = 6,
    SO_ADD = 0x51,
    SO_WRAP_UV = 0x52,
    SO_NO_WRAP = 0x53,
};

enum BlendValue : std::int32_t {
    BL_OFF = 0,
    BL_ALPHA = 1,
    BL_ADD = 0x12,
    BL_MODULATE = 0x31,
    BL_INV_ALPHA = 0x3A,
};

enum TextureOptionValue : std::int32_t {
    TO_FILTER_CLAMP_ON = 8,
    TO_FILTER_CLAMP_OFF = 9,
    TO_KEY_Z_ON = 0xB,
    TO_KEY_Z_OFF = 0xC,
    TO_MIPMAPS_ON = 0xF,
    TO_MIPMAPS_OFF = 0x10,
    TO_KEY_W_OFF = 0x42,
    TO_KEY_W_ON = 0x43,
};

enum SecondaryValue : std::int32_t {
    SS_OFF = 0,
    SS_ONE = 1,
    SS_KEEP_ASPECT = 0x24,
    SS_SQUARE_ASPECT = 0x25,
    SS_COUNT_1 = 0x26,  // to 0x2F: 1 to 10 surfaces
};

enum TargetValue : std::int32_t {
    TG_BACK_BUFFER = 13,
    TG_SURFACE_0_ALT = 14,
    TG_SURFACE_0 = 0x26,  // to 0x2F: surface n
    TG_SHADOW_ZPASS = 0x13,
    TG_NORMAL = 0x14,
    TG_STENCIL_TESTED = 0x15,
    TG_SHADOW_ZFAIL = 0x22,
    TG_DEPTH_ONLY = 0x23,
    TG_STENCIL_TESTED_ZWRITE = 0x39,
};

enum StencilValue : std::int32_t {
    SF_INCR = 0x16,
    SF_DECR = 0x17,
    SF_REPLACE_REF1 = 0x18,
    SF_EQUAL_REF0 = 0x19,
    SF_EQUAL_REF1 = 0x1A,
    SF_NOTEQUAL_REF1 = 0x1C,
    SF_NOTEQUAL_REF0 = 0x1D,
    SF_LESSEQUAL_REF1 = 0x1E,
    SF_GREATEREQUAL_REF1 = 0x1F,
    SF_INCRSAT = 0x20,
    SF_DECRSAT = 0x21,
    SF_REPLACE_REF0 = 0x41,
    SF_NOTEQUAL_ZERO_INCR = 0x4A,
    SF_NOTEQUAL_REPLACE_REF0 = 0x4B,
    SF_EQUAL_REPLACE_REF0 = 0x4C,
    SF_REPLACE_BASE = 1000,
    SF_EQUAL_BASE = 2000,
};

// The id of off-screen surface n as a render target, or -1 when the id names
// none (14 is a second name for surface 0).
inline int SurfaceIndexOfTarget(std::int32_t target) {
    if (target == TG_SURFACE_0_ALT) return 0;
    if (target >= TG_SURFACE_0 && target < TG_SURFACE_0 + 10) return target - TG_SURFACE_0;
    return -1;
}

// ---------------------------------------------------------------------------
// Screen quads
// ---------------------------------------------------------------------------
// Pre-transformed, coloured, one texture-coordinate set: FVF 0x144, 28 bytes.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;  // A8R8G8B8
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
inline constexpr DWORD kScreenVertexFvf = 0x144;

// The blur's vertex: four texture-coordinate sets, FVF 0x444, 52 bytes.
struct BlurVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float uv[4][2];
};
static_assert(sizeof(BlurVertex) == 52);
inline constexpr DWORD kBlurVertexFvf = 0x444;

inline constexpr int kQuadBatchTriangles = 512;

// Room for 512 triangles; quadBatchCount counts the ones pending.
struct QuadBatch {
    ScreenVertex vertices[kQuadBatchTriangles * 3];
};
static_assert(sizeof(QuadBatch) == 0xA800);

// Packs colour channels nominally in 0 to 1 into A8R8G8B8. Each channel is
// scaled by 255 and truncated; values outside 0 to 1 saturate, and a channel
// that is not a number packs as 0.
std::uint8_t PackChannel(float channel);
std::uint32_t PackColor(float r, float g, float b, float a);
