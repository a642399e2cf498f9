// The vertex buffer container's data: one drawable mesh part's vertex and
// index buffers in one of the engine's vertex layouts, its draw ranges, its
// optional effect and the per-object values the renderer reads. Constructed
// empty; creation, filling and destruction are the container's operations.
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "engine/math_matrix.h"
#include "engine/math_vector.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/d3dx9_api.h"

class EngineContext;
class EffectScriptCompiler;

// The container's vertex layout. Adding VF_SKINNED to a base layout gives its
// skinned twin, whose position is followed by four blend weights and four
// bone-index bytes.
enum VertexFormatCode : std::uint32_t {
    VF_PLAIN = 0,
    VF_TEX = 1,
    VF_COLOR = 2,
    VF_COLOR_TEX = 3,
    VF_TEX2 = 4,
    VF_NORMAL_TEX = 5,
    VF_TEX2_SWAPPED = 6,
    VF_TEX3 = 7,
    VF_NORMAL_COLOR_TEX2 = 8,
    VF_NORMAL_COLOR_TEX4 = 9,
    VF_SKINNED = 32,
};

// The container's flag word: what its vertices hold and how it is drawn. The
// mesh-to-container builder takes the same word as its creation flags.
enum ContainerFlags : std::uint32_t {
    CF_FLAG_01 = 0x1,
    CF_DIFFUSE = 0x2,
    CF_TEX0 = 0x4,
    CF_NORMAL = 0x8,
    CF_COLOR_RGBA = 0x20,
    CF_TEX1 = 0x40,
    CF_FLAG_80 = 0x80,
    CF_SECOND_POSITION = 0x100,
    CF_TEX_SWAPPED = 0x200,
    CF_TEX3 = 0x400,
    CF_ENV_MAP = 0x800,
    CF_SHADOW_VOLUME = 0x1000,
    CF_KEEP_REMAP = 0x2000,
    CF_OWN_EFFECT = 0x4000,
    CF_SKINNED = 0x8000,
    CF_SECOND_TEXTURE_KEY = 0x10000,
    CF_TRANSPARENT = 0x20000,
    CF_TEX4 = 0x40000,
    CF_MORPH = 0x80000,
    CF_STATIC = 0x200000,
    CF_SINGLE = 0x800000,
};

// One run of a built container's index buffer whose triangles share texture
// ids, layer and face group.
struct DrawRange {
    std::uint32_t firstIndex = 0;
    std::uint32_t endIndex = 0;
    std::uint32_t lowVertex = 0;
    std::int32_t endVertex = -1;  // filled in by the builder
    std::int16_t firstTextureId = 0;
    std::int16_t secondTextureId = 0;
    std::int16_t swapTextureId = 0;
    std::int16_t thirdTextureId = 0;
    std::int16_t layer = 0;  // 0 opaque, 1 alpha-blended, 2 additive
    std::int16_t faceGroup = 0;
};

inline constexpr int kContainerTextureRoles = 8;
inline constexpr int kContainerHeldTextures = 6;

struct VertexBufferContainer {
    std::uint32_t flags = 0;  // ContainerFlags
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    VertexBufferContainer* companion = nullptr;  // drawn with this one as a shadow volume's mesh
    std::uint32_t stride = 0;
    std::uint8_t faceGrouped = 0;  // 1: drawn range by range
    std::uint32_t formatCode = 0;  // VertexFormatCode
    EngineList<DrawRange> drawRanges;
    Vector3 lightPosition;
    Vector3 lightDirection;
    std::int32_t shadowLightIndex = -1;
    float shadowLength = 0.0f;
    std::uint32_t* newToOld = nullptr;         // container vertex -> mesh vertex; owned
    EffectScriptCompiler* compiler = nullptr;  // owned
    EngineContext* engine = nullptr;
    const char* textureParamNames[kContainerTextureRoles] = {};  // not owned
    std::int32_t bumpLightIndex[3] = {0, 0, 0};
    float tweenFactor = 0.0f;
    std::uint32_t dynamic = 0;
    ID3DXEffect* effect = nullptr;  // owned
    std::uint32_t heldTextureCount = 0;
    IDirect3DBaseTexture9* heldTextures[kContainerHeldTextures] = {};
    std::uint8_t* lockedVertices = nullptr;
    void* lockedIndices = nullptr;
    std::uint8_t* systemVertices = nullptr;  // default-pool copy; owned
    void* systemIndices = nullptr;           // default-pool copy, indexSize bytes each; owned
    IDirect3DVertexBuffer9** morphTargets = nullptr;  // owned
    std::int32_t morphCount = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;  // owned
    IDirect3DIndexBuffer9* indexBuffer = nullptr;    // owned
    IDirect3DDevice9* device = nullptr;
    // Bytes per index in the index buffer and its system copy: 2 for a
    // default-pool container whose vertices all fit 16 bits, else 4.
    std::uint32_t indexSize = 4;
    // The message of a compile that failed; a later CompileEffect repeats it.
    const char* compileFailure = nullptr;

    // Stores the engine and the engine's device; Create then uses them.
    void AttachEngine(EngineContext* owner);
    void Create(std::uint32_t newVertexCount, std::uint32_t newIndexCount);
    // Derives the layout from flags and creates the buffers (and, in the
    // default-pool mode, the system copies). Refuses a count of 0 and sizes that
    // overflow 32 bits: the container then stays empty and unregistered.
    void CreateWithMorphTargets(std::uint32_t newVertexCount, std::uint32_t newIndexCount,
                                std::int32_t newMorphCount);

    // Whole-buffer locks. A buffer that does not exist or a lock that fails
    // leaves the pointer null; unlocking without a lock does nothing.
    void LockVertices();
    void UnlockVertices();
    void LockIndices();
    void UnlockIndices();

    // Per-vertex setters. Each writes the locked buffer and the system copy, and
    // only while the buffer is locked, for an index in range and a layout that
    // has the field; otherwise nothing is written.
    void SetPosition(std::uint32_t i, const Vector3& p);
    void SetNormal(std::uint32_t i, const Vector3& n);
    void SetColor(std::uint32_t i, float r, float g, float b);
    void SetColorRgba(std::uint32_t i, float r, float g, float b, float a);
    void SetTexCoord0(std::uint32_t i, float u, float v);
    void SetTexCoord1(std::uint32_t i, float u, float v);
    void SetTexCoord2(std::uint32_t i, float u, float v);
    void SetTexCoord3(std::uint32_t i, float u, float v);
    void SetBlendWeight(std::uint32_t i, std::uint32_t k, float w);
    void SetBlendIndex(std::uint32_t i, std::uint32_t k, std::uint8_t b);
    void SetTriangle(std::uint32_t t, std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // The container's own effect. CompileEffect runs the effect-script compiler
    // on the script and makes the effect from its text, with technique "T0";
    // null on success, else "ERROR Create Effect" or "ERROR effect=NULL". A
    // container compiles once: later calls repeat the first call's outcome.
    const char* CompileEffect(const char* script);
    // Parameter setters, by parameter name; without an effect they do nothing.
    void SetEffectMatrix(const char* name, Matrix4 matrix);
    // The parameter := the device's current view times projection.
    void SetEffectViewProjection(const char* name);
    // The parameter := (v, v, v, 0).
    void SetEffectScalar(const char* name, float v);
    // Texture roles 0 to 7: the effect parameter under which the renderer binds
    // each of a draw range's textures. The name is kept, not copied; a role
    // outside 0 to 7 is ignored.
    void ClearTextureParamNames();
    void SetTextureParamName(const char* name, std::int32_t role);
    // Give the texture of an id to the parameter through stage 0, holding one
    // reference until ReleaseHeldTextures: BindEffectTexture takes ids of the
    // engine's first texture manager (0 to 2047) and off-screen surfaces (-1 to
    // -10), BindEffectTextureClamped slots of its second manager, with clamped
    // addressing. An id that names nothing gives the parameter whatever stage 0
    // holds.
    void BindEffectTexture(const char* name, std::int32_t id);
    void BindEffectTextureClamped(const char* name, std::int32_t id);
    // Releases the references the binders took, after a draw.
    void ReleaseHeldTextures();

    // Releases everything the container owns, its companion's resources too,
    // and leaves it unregistered; the object's memory stays the owner's.
    void Destroy();

private:
    void ReleaseBuffersAndCopies();
    // Gives the parameter the texture now on stage 0 and holds a reference to it,
    // then puts back the engine's stage-0 binding.
    void GrabStage0Texture(const char* name);
    void WriteVertexBytes(std::uint32_t i, int offset, const void* bytes, std::uint32_t size);
};

// Bytes per vertex of a layout code (0 to 9 and 32 to 41); 0 for any other.
std::uint32_t GetVertexStride(std::uint32_t code);
// The FVF of a layout code (0 to 9 and 32 to 41); 0 for any other.
std::uint32_t GetVertexFvf(std::uint32_t code);

// Creates one write-only vertex buffer of a base layout (0 to 9), its skinned
// twin when skinned is non-zero: DEFAULT pool (DYNAMIC when dynamic is set) or
// MANAGED. False when the creation fails or the base code is out of range.
bool CreateVertexBufferForFormat(std::uint32_t vertexCount, IDirect3DDevice9* device,
                                 IDirect3DVertexBuffer9** out, std::uint32_t skinned,
                                 std::uint32_t baseCode, std::uint32_t defaultPool,
                                 std::uint32_t dynamic);
