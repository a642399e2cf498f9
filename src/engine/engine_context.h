// The engine object. Exactly one exists, g_engine; every engine service (the
// device and its frames, render states, transforms, lights, screen quads,
// textures, containers, object rendering) is a member function of it and
// keeps its state here. Members are public: the engine's subsystems share
// them directly.
#pragma once

#include <cstdint>

#include "engine/builtin_effect.h"
#include "engine/engine_list.h"
#include "engine/light_record.h"
#include "engine/math_matrix.h"
#include "engine/math_vector.h"
#include "engine/settings_table.h"
#include "image/texture_manager.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "platform/win32/win32_api.h"
#include "render/batch_key_record.h"
#include "render/vertex_buffer_container.h"

// The 2D triangle batch of the screen quads; allocated only on request.
struct QuadBatch;
class Mesh;

inline constexpr int kSecondarySurfaceCount = 10;
inline constexpr int kDynamicContainerCount = 4;
inline constexpr int kHeldTextureCount = 6;
inline constexpr std::int32_t kNoTextureBound = -555;
inline constexpr std::int32_t kNoAdapter = -1;

class EngineContext {
public:
    EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Writes the default settings, in their fixed order.
    void SetDefaultSettings();

    // Device set-up and frames. Without a device every call skips its device
    // calls; members and settings are still recorded.
    void SetWindow(HWND window) { hwnd = window; }
    void SetInstance(HINSTANCE instance) { hInstance = instance; }
    // First call: Direct3D, the device and the default resources; later calls
    // reset the device to the new size. 1 on success, 0 on failure.
    std::int32_t Init(std::int32_t newWidth, std::int32_t newHeight, std::int32_t colorMode);
    void CreateDefaultResources();
    void ClearFrame();
    // True when the device is usable and a scene has begun.
    bool BeginFrame();
    void EndFrame();
    void PresentFrame();

    // The one render-state call: a category (1 to 36) and a value code.
    void SetState(std::int32_t category, std::int32_t value);

    // The bump technique choice, run after every ST_BUMP change: the technique
    // of each bump effect that exists from "a", "b", "c", "J" and the device's
    // capabilities; activeBumpEffect names the effect of the code 7 ranges and
    // parallaxEffect the parallax effect once it has been through the search.
    // Effects not made yet are left for the renderer's first bump draw.
    void ChooseBumpTechniques();
    // The technique the bump rule gives FX_BUMP_VS_LIGHTS and FX_BUMP_PS now.
    const char* BumpTechniqueName();

    // Transforms and lights.
    void SetupProjection();
    void SetWorldMatrix(Matrix4 matrix);
    void SetViewMatrix(Matrix4 matrix);
    void SetPointLight(std::int32_t slot, Vector3 position, float r, float g, float b,
                       float attenuation, float range);
    void SetDirectionalLight(std::int32_t slot, Vector3 direction, float r, float g, float b);
    void EnableLight(std::int32_t slot);
    void DisableLight(std::int32_t slot);
    // The enabled light among slots 0 to 63 nearest to the point, or -1.
    static std::int32_t NearestLight(EngineContext* engine, Vector3 point);
    static std::int32_t NearestLightExcept(EngineContext* engine, std::int32_t skip, Vector3 point);

    // Screen quads in pixels of the current target.
    void DrawQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                  float vBottom, float r, float g, float b);
    void DrawQuadAlpha(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                       float vBottom, float r, float g, float b, float a);
    void FlushQuadBatch();
    void DrawBlurQuad(float x, float y, float w, float h, float offset, float r, float g, float b,
                      float a);
    std::int32_t TargetWidth() const;
    std::int32_t TargetHeight() const;

    // The current target is an off-screen surface that was never made: draws
    // and clears there do nothing.
    bool TargetIsMissingSurface() const;

    // Textures, made in the slots of textureManager under the texture settings
    // and bound to stages 0 and 1 with the sampler states each asks for. An id
    // from 0 up names a slot; -1 - n names off-screen surface n (n = 0 to 9).
    // Any other id names no texture: it binds none and is recorded as an empty
    // slot is. Defined in the image library.
    //
    // Builds the normal map of width x height height bytes and makes it the
    // slot's texture; a zero size makes nothing.
    void MakeNormalMap(std::int32_t slot, const std::uint8_t* heights, std::int32_t width,
                       std::int32_t height, float scale);
    // Makes the slot's texture from RGBA pixels: "X" adds a mip chain, "Y"
    // clamped addressing, and "D" (when above 0) caps width and height, the
    // source being resampled down to them.
    void MakeTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                     const std::uint8_t* pixels, std::int32_t srcWidth, std::int32_t srcHeight,
                     std::uint32_t flags);
    // Frees every slot's texture object.
    void ReleaseTextures();
    // Whether the id names an occupied slot: false for every negative id.
    bool HasTexture(std::int32_t id) const;
    // Binds the id on stage 0, drawing the pending screen quads first when the
    // id changes, and records it in boundTexture0.
    void BindTexture(std::int32_t id);
    // Binds the id on stage 1 and records it in boundTexture1; never flushes.
    void BindTextureStage1(std::int32_t id);

    // Mesh-to-container builder (defined by the render library): a container from
    // the mesh with the given creation flags, attached to this engine; null when
    // the mesh has no faces. The caller destroys and deletes it.
    VertexBufferContainer* BuildMeshBuffers(Mesh* mesh, std::uint32_t flags);

    // The object renderer (defined by the render library): draws currentContainer
    // by its vertex format and flags into the back buffer, or into an off-screen
    // surface while those are enabled. Called between BeginFrame and EndFrame;
    // null draws nothing.
    void RenderContainer();

    SettingsTable settings;
    std::int32_t renderTarget =
        0;  // 13 back buffer, 0x26 + n off-screen surface n, 14 also surface 0
    std::int32_t textureIdOffsetC = 1;
    std::uint8_t stencilEnabled =
        0;  // before the device: stencil wanted; after: the depth buffer has it
    std::int32_t secondaryCount = 0;
    std::uint8_t lightDefined[kLightSlotCount] = {};
    EngineList<BatchKeyRecord> batchKeyList;  // looked up by the mesh-to-container builder
    std::uint8_t specularEnabled = 1;
    std::int32_t textureIdOffsetD = 0;
    std::int32_t textureIdOffsetE = 0;
    std::int32_t textureIdOffsetA = 0;
    std::int32_t textureIdOffsetB = 0;
    std::int32_t secondarySize[kSecondarySurfaceCount] = {};
    std::uint8_t secondarySizesSet = 0;
    TextureManager* textureManager = nullptr;  // every texture id from 0 up
    TextureManager* textureManagerRefs[3] = {};
    TextureManager* secondTextureManager = nullptr;
    TextureManager* secondTextureManagerRefs[3] = {};
    IDirect3DPixelShader9* blurPixelShader = nullptr;
    IDirect3DVertexDeclaration9* morphDeclarations[2] = {};
    std::int32_t quadBatchCount = 0;  // triangles pending in quadBatch
    QuadBatch* quadBatch = nullptr;
    // The bump technique choice's effects: aliases of builtinEffects slots.
    // activeBumpEffect is null while the code 7 choice is due; parallaxEffect
    // stays null until the parallax search has run.
    ID3DXEffect* activeBumpEffect = nullptr;
    ID3DXEffect* parallaxEffect = nullptr;
    ID3DXEffect* builtinEffects[kBuiltinEffectCount] = {};  // by BuiltinEffect; made on first use
    std::uint8_t envEffectsCreated = 0;
    std::int32_t adapter = kNoAdapter;
    D3DFORMAT desktopFormat{};
    D3DFORMAT secondaryFormat{};
    D3DFORMAT secondaryDepthFormat{};
    IDirect3DTexture9* blackTexture = nullptr;
    IDirect3DTexture9* whiteTexture = nullptr;
    IDirect3DBaseTexture9* heldTextures[kHeldTextureCount] = {};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* secondaryTexture[kSecondarySurfaceCount] = {};
    IDirect3DSurface9* secondarySurface[kSecondarySurfaceCount] = {};
    IDirect3DSurface9* secondaryDepth[kSecondarySurfaceCount] = {};
    D3DVIEWPORT9 secondaryViewport[kSecondarySurfaceCount] = {};
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    D3DCAPS9 caps{};
    D3DPRESENT_PARAMETERS presentParams{};
    D3DVIEWPORT9 viewport{};
    D3DVIEWPORT9 savedViewport{};
    std::int32_t stage0Op = 4;  // D3DTOP_MODULATE
    std::int32_t stage1Op = 4;
    HWND hwnd{};
    HINSTANCE hInstance{};
    std::int32_t width = 1024;
    std::int32_t height = 768;
    float aspectScale = 1.0f;
    float focalLength = 768.0f;  // in pixels; sets the field of view
    float nearPlane = 0.1f;
    float farPlane = 3000.0f;
    std::uint8_t secondaryEnabled = 0;
    std::int32_t secondaryBaseSize = 256;
    LightRecord lights[kLightSlotCount];
    VertexBufferContainer* currentContainer = nullptr;  // what the object renderer draws next
    VertexBufferContainer dynamicContainers[kDynamicContainerCount];
    std::int32_t boundTexture0 = kNoTextureBound;
    std::int32_t boundTexture1 = kNoTextureBound;
    Matrix4 baseMatrix;  // every world matrix is multiplied by it
    Vector3 ambient;
    // A Reset failed in a later Init: the next BeginFrame recovers whatever
    // the cooperative-level test answers.
    std::uint8_t resetPending = 0;
    // The blur's pixel shader could not be made; the four-quad path is used
    // for the life of the engine.
    std::uint8_t blurShaderFailed = 0;

private:
    void ReapplyLights();
    void SendLight(std::int32_t slot);
    // The lost-device recovery; false when Reset failed.
    bool RecoverDevice();
    void ReleaseSecondarySurfaces();
    void CreateSecondarySurfaces(bool chooseFormats);
    void ClearSecondarySurfaces();
    void SetSamplerDefaults();
    void AddBatchedQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                        float vBottom, std::uint32_t color);
    void SelectTarget(std::int32_t value);
    void SetStencilState(std::int32_t value);
    void SetTargetPassMode(std::int32_t value);
    void SetQuadBatch(std::int32_t value);
};

// The one engine object. It is built by static initialisation, before the
// program's entry runs, and lives until the process ends: no destructor runs
// on it, and at exit DestroyEngineGlobal frees only its two texture managers.
extern EngineContext& g_engine;

// The static set-up of g_engine: ConstructEngineGlobal, then
// RegisterEngineTeardown. Runs once; later calls do nothing.
void InitEngineGlobal();
void ConstructEngineGlobal();
void RegisterEngineTeardown();

// Runs at process exit: FreeTextureManagers on g_engine.
void DestroyEngineGlobal();

// Frees an engine's two texture managers with their slot tables and texture
// objects, without releasing any device texture: at exit the device is gone
// or going. The manager pointers are nulled, so a second call does nothing.
void FreeTextureManagers(EngineContext& engine);
