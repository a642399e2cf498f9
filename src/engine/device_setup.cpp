// Device set-up: the Direct3D object, the device with its capability
// switches, the default resources and the off-screen surfaces; the reset of a
// later Init and the lost-device recovery.
#include "engine/device_calls.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "engine/engine_log.h"

#include "platform/d3d9/d3d9_api.h"

namespace dc = device_calls;

namespace {

constexpr UINT kSdkVersion = 31;
constexpr int kDynamicContainerSize = 20000;

void Log(const char* text) {
    // The messages mark steps as they start, so the last one written shows how far Init or
    // RecoverDevice got.
    if (g_logEnabled != 0) WriteLog(text);
}

void LogResetFailure(HRESULT result) {
    Log("ERROR");
    if (result == D3DERR_DRIVERINTERNALERROR) Log("drvier error");
    if (result == D3DERR_INVALIDCALL) Log("invalid call");
    if (result == D3DERR_OUTOFVIDEOMEMORY) Log("memory");
    if (result == D3DERR_DEVICELOST) Log("lost");
}

// Suspend and Resume run whatever pool the buffers are in, while Release and Restore run only for
// default-pool buffers, since Direct3D refuses Reset while default-pool resources are alive. A
// hook that was not installed is skipped.
void SuspendContainers(IDirect3DDevice9* device) {
    if (EngineHooks().suspendContainerEffects != nullptr)
        EngineHooks().suspendContainerEffects(device);
}
void ReleaseContainers(IDirect3DDevice9* device) {
    if (g_defaultPoolBuffers != 0 && EngineHooks().releaseAllContainers != nullptr)
        EngineHooks().releaseAllContainers(device);
}
void RestoreContainers(IDirect3DDevice9* device) {
    if (g_defaultPoolBuffers != 0 && EngineHooks().restoreAllContainers != nullptr)
        EngineHooks().restoreAllContainers(device);
}
void ResumeContainers(IDirect3DDevice9* device) {
    if (EngineHooks().resumeContainerEffects != nullptr)
        EngineHooks().resumeContainerEffects(device);
}
// Every built-in effect whose slot is set, whether or not the rest of its
// family was made: a half-made pair holds device state as a whole one does.
void EffectsLost(EngineContext& engine) {
    for (ID3DXEffect* effect : engine.builtinEffects)
        if (effect != nullptr) effect->OnLostDevice();
}
// Counterpart of EffectsLost, for use only after Reset has succeeded: D3DX effects may then take
// up device resources again.
void EffectsReset(EngineContext& engine) {
    for (ID3DXEffect* effect : engine.builtinEffects)
        if (effect != nullptr) effect->OnResetDevice();
}

}  // namespace

// Reset puts sampler states back to Direct3D's defaults, so both Init and RecoverDevice call this
// afterwards. Mip filter NONE keeps sampling to a single level.
void EngineContext::SetSamplerDefaults() {
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        dc::SetSamplerState(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dc::SetSamplerState(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dc::SetSamplerState(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
}

// Every slot is released and cleared, whatever secondaryEnabled and
// secondaryCount say: a surface left alive makes Direct3D refuse Reset.
void EngineContext::ReleaseSecondarySurfaces() {
    for (int n = 0; n < kSecondarySurfaceCount; ++n) {
        dc::ReleaseAndClear(secondarySurface[n]);
        dc::ReleaseAndClear(secondaryTexture[n]);
        dc::ReleaseAndClear(secondaryDepth[n]);
    }
}

// Wipes the surfaces one by one by making each the current target and reusing ClearFrame, then
// returns to the back buffer. The count is capped at kSecondarySurfaceCount so that a larger
// secondaryCount cannot run past the arrays.
void EngineContext::ClearSecondarySurfaces() {
    if (secondaryEnabled == 0) return;
    const int count =
        secondaryCount < kSecondarySurfaceCount ? secondaryCount : kSecondarySurfaceCount;
    for (int n = 0; n < count; ++n) {
        SetState(ST_TARGET, TG_SURFACE_0 + n);
        SetState(ST_DEPTH, 1);
        ClearFrame();
    }
    SetState(ST_TARGET, TG_BACK_BUFFER);
}

namespace {

bool DepthFormatMatches(IDirect3D9* d3d, UINT adapter, D3DFORMAT adapterFormat,
                        D3DFORMAT targetFormat, D3DFORMAT depthFormat) {
    return SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, adapterFormat,
                                                 targetFormat, depthFormat));
}

// A 16 x 16 texture in the first 16-bit format that can be made, every byte
// of its 16 rows of 32 bytes set to `fill`; null when no format can be made.
IDirect3DTexture9* MakeFlatTexture(IDirect3DDevice9* device, unsigned char fill) {
    // All three formats use 2 bytes a texel, so 16 texels fill the 32 bytes written per row. Fill
    // 0xFF gives white and 0x00 black in each of them, which is why the first accepted format will
    // do.
    const D3DFORMAT formats[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    IDirect3DTexture9* texture = nullptr;
    for (D3DFORMAT format : formats) {
        if (SUCCEEDED(
                device->CreateTexture(16, 16, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr)) &&
            texture != nullptr)
            break;
        texture = nullptr;
    }
    if (texture == nullptr) return nullptr;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)) && locked.pBits != nullptr) {
        const INT pitch = locked.Pitch & ~1;
        auto* row = static_cast<unsigned char*>(locked.pBits);
        for (int y = 0; y < 16; ++y, row += pitch)
            for (int x = 0; x < 32; ++x) row[x] = fill;
        texture->UnlockRect(0);
    }
    return texture;
}

}  // namespace

void EngineContext::CreateDefaultResources() {
    // Sizes are derived once, with the first surface half as wide as the rest: a base of 512 gives
    // 256, then 512 for the others.
    if (secondarySizesSet == 0) {
        secondarySize[0] = secondaryBaseSize / 2;
        for (int n = 1; n < kSecondarySurfaceCount; ++n) secondarySize[n] = secondaryBaseSize;
        secondarySizesSet = 1;
    }
    // Init stores the device's largest texture width under D before calling this; a limit of 256
    // would bring a side of 512 down to 256.
    const std::int32_t maxSide = settings.Get("D");
    for (std::int32_t& side : secondarySize)
        if (side > maxSide) side = maxSide;

    struct ContainerSetUp {
        int index;
        std::uint32_t flags;
    };
    constexpr ContainerSetUp kContainers[] = {{1, 0xA1}, {2, 0x87}, {0, 0x3}, {3, 0x687}};
    // The flags are written before the hook receives the container, and the hook runs even when
    // there is no device, because the device test comes later.
    for (const ContainerSetUp& setUp : kContainers) {
        dynamicContainers[setUp.index].flags = setUp.flags;
        if (EngineHooks().createContainer != nullptr)
            EngineHooks().createContainer(dynamicContainers[setUp.index], kDynamicContainerSize,
                                          kDynamicContainerSize);
    }
    if (device == nullptr) return;
    // Managed textures survive Reset, so neither reset path remakes them, and the null tests keep
    // a repeated call from replacing a texture still held.
    if (blackTexture == nullptr) blackTexture = MakeFlatTexture(device, 0x00);
    if (whiteTexture == nullptr) whiteTexture = MakeFlatTexture(device, 0xFF);
}

// Builds each surface as a texture, its level 0 surface and a depth buffer of the same size. Init
// passes true to pick formats; RecoverDevice passes false and reuses the stored ones. A failure at
// any step turns secondaryEnabled off and releases whatever was made, so callers never see a
// partial set, and later calls return at once while it stays off.
void EngineContext::CreateSecondarySurfaces(bool chooseFormats) {
    if (secondaryEnabled == 0 || d3d == nullptr || device == nullptr) return;
    const UINT chosen = static_cast<UINT>(adapter < 0 ? 0 : adapter);
    if (chooseFormats) {
        const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
        bool found = false;
        for (D3DFORMAT format : formats) {
            if (SUCCEEDED(
                    d3d->CheckDeviceFormat(chosen, D3DDEVTYPE_HAL, presentParams.BackBufferFormat,
                                           D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format))) {
                secondaryFormat = format;
                found = true;
                break;
            }
        }
        if (!found) {
            secondaryEnabled = 0;
            return;
        }
    }
    const int count =
        secondaryCount < kSecondarySurfaceCount ? secondaryCount : kSecondarySurfaceCount;
    bool failed = false;
    for (int n = 0; n < count && !failed; ++n) {
        const UINT side = static_cast<UINT>(secondarySize[n] > 0 ? secondarySize[n] : 0);
        if (FAILED(device->CreateTexture(side, side, 1, D3DUSAGE_RENDERTARGET, secondaryFormat,
                                         D3DPOOL_DEFAULT, &secondaryTexture[n], nullptr)) ||
            secondaryTexture[n] == nullptr) {
            secondaryTexture[n] = nullptr;
            failed = true;
            break;
        }
        if (FAILED(secondaryTexture[n]->GetSurfaceLevel(0, &secondarySurface[n])) ||
            secondarySurface[n] == nullptr) {
            secondarySurface[n] = nullptr;
            failed = true;
            break;
        }
        if (chooseFormats) {
            const D3DFORMAT depthFormats[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
            bool found = false;
            for (D3DFORMAT format : depthFormats) {
                // The depth format is matched against the colour format just chosen, in order of
                // preference with the stencil format first; D24S8 refused and D32 accepted gives
                // D32.
                if (DepthFormatMatches(d3d, chosen, desktopFormat, secondaryFormat, format)) {
                    secondaryDepthFormat = format;
                    found = true;
                    break;
                }
            }
            if (!found) {
                failed = true;
                break;
            }
        }
        if (FAILED(device->CreateDepthStencilSurface(side, side, secondaryDepthFormat,
                                                     D3DMULTISAMPLE_NONE, 0, TRUE,
                                                     &secondaryDepth[n], nullptr)) ||
            secondaryDepth[n] == nullptr) {
            secondaryDepth[n] = nullptr;
            failed = true;
            break;
        }
        secondaryViewport[n] = D3DVIEWPORT9{0, 0, side, side, 0.0f, 1.0f};
    }
    if (failed) {
        secondaryEnabled = 0;
        ReleaseSecondarySurfaces();
    }
}

// Returns 1 on success and 0 on failure. Without a device it runs the whole creation; with one it
// resets that device to the new size. The presentation parameters are rebuilt in both cases and
// kept, because RecoverDevice passes the same structure to Reset.
std::int32_t EngineContext::Init(std::int32_t newWidth, std::int32_t newHeight,
                                 std::int32_t colorMode) {
    if (g_activeEngine == nullptr) g_activeEngine = this;
    width = newWidth;
    height = newHeight;
    Log("settings");

    const bool firstCall = device == nullptr;
    if (firstCall) {
        if (d3d == nullptr) d3d = Direct3DCreate9(kSdkVersion);
        if (d3d == nullptr) return 0;
    }

    Log("check");
    if (firstCall) {
        const UINT adapters = d3d->GetAdapterCount();
        adapter = 0;
        // A single adapter is taken as number 0 without a test. With more, the first that accepts
        // the colour mode wins: mode 1 wants a 16-bit format, any other value wants X8R8G8B8. If
        // none accepts, adapter 0 stays.
        if (adapters >= 2) {
            for (UINT candidate = 0; candidate < adapters; ++candidate) {
                auto accepts = [&](D3DFORMAT format) {
                    return SUCCEEDED(
                        d3d->CheckDeviceType(candidate, D3DDEVTYPE_HAL, format, format, FALSE));
                };
                const bool ok = colorMode == 1 ? accepts(D3DFMT_R5G6B5) || accepts(D3DFMT_X1R5G5B5)
                                               : accepts(D3DFMT_X8R8G8B8);
                if (ok) {
                    adapter = static_cast<std::int32_t>(candidate);
                    break;
                }
            }
        }
    }
    const UINT chosen = static_cast<UINT>(adapter);

    Log("display mode");
    presentParams = D3DPRESENT_PARAMETERS{};
    presentParams.Windowed = TRUE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.EnableAutoDepthStencil = TRUE;
    D3DDISPLAYMODE mode{};
    if (FAILED(d3d->GetAdapterDisplayMode(0, &mode))) return 0;
    presentParams.BackBufferFormat = mode.Format;
    desktopFormat = mode.Format;

    Log("stencil buffer");
    // stencilEnabled is both the request and the answer: the wish is saved, the flag cleared, and
    // set again only if D24S8 is accepted. Without the wish the search starts at D32, so no
    // stencil bits are claimed.
    const bool stencilWanted = stencilEnabled != 0;
    stencilEnabled = 0;
    const D3DFORMAT depthFormats[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
    presentParams.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    for (D3DFORMAT format : depthFormats) {
        if (format == D3DFMT_D24S8 && !stencilWanted) continue;
        if (DepthFormatMatches(d3d, 0, desktopFormat, desktopFormat, format)) {
            presentParams.AutoDepthStencilFormat = format;
            if (format == D3DFMT_D24S8) stencilEnabled = 1;
            break;
        }
    }
    // Without an accepted format the back buffer has no depth buffer; asking
    // for an automatic one in format UNKNOWN would fail the whole creation.
    if (presentParams.AutoDepthStencilFormat == D3DFMT_UNKNOWN)
        presentParams.EnableAutoDepthStencil = FALSE;

    presentParams.BackBufferWidth = static_cast<UINT>(newWidth);
    presentParams.BackBufferHeight = static_cast<UINT>(newHeight);
    presentParams.BackBufferCount = 1;
    presentParams.hDeviceWindow = hwnd;
    presentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    Log("init");

    if (firstCall) {
        if (textureManager != nullptr && EngineHooks().destroyAllTextures != nullptr)
            EngineHooks().destroyAllTextures(*textureManager);
        Log("reset");
        d3d->GetDeviceCaps(chosen, D3DDEVTYPE_HAL, &caps);
        *settings.GetRef("D") = static_cast<std::int32_t>(caps.MaxTextureWidth);
        // These switches drive BumpTechniqueName. Shader versions compare as packed numbers, major
        // above minor, so a 2.0 device also passes the 1.4 test.
        g_capMultiTexture = caps.MaxSimultaneousTextures > 1 ? 1 : 0;
        g_capDot3 = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0 ? 1 : 0;
        g_capPs14 = caps.PixelShaderVersion >= D3DPS_VERSION(1, 4) ? 1 : 0;
        if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
            *settings.GetRef("Pixel Shaders 2.0") = 1;
        if ((caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0) *settings.GetRef("A") = 1;

        DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
        g_defaultPoolBuffers = 0;
        // Default-pool buffers are used only on request through setting R, and the choice is
        // withdrawn when the vertex shader version is too low. g_defaultPoolBuffers later decides
        // whether containers are released and restored around Reset.
        if (settings.Get("R") != 0) {
            g_defaultPoolBuffers = 1;
            *settings.GetRef("T") = 1;
            const float major = static_cast<float>((caps.VertexShaderVersion >> 8) & 0xFF);
            if (major >= 1.1f) {
                behaviour = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
            } else {
                *settings.GetRef("T") = 0;
                g_defaultPoolBuffers = 0;
            }
        }
        *settings.GetRef("S") = (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0 ? 1 : 0;

        Log("create");
        // A failed hardware device is followed by one try with the reference rasterizer. If that
        // fails too, device stays null, so a later Init runs the first-call path again with the
        // d3d object already held.
        if (FAILED(d3d->CreateDevice(chosen, D3DDEVTYPE_HAL, hwnd, behaviour, &presentParams,
                                     &device)))
            device = nullptr;
        if (device == nullptr) {
            Log("PLANTAGE");
            if (FAILED(d3d->CreateDevice(chosen, D3DDEVTYPE_REF, hwnd,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams,
                                         &device)))
                device = nullptr;
            if (device == nullptr) return 0;
        }
        SetActiveDevice(device);
        Log("vb");
        Log("vb shadow");
        CreateDefaultResources();
        for (std::uint8_t& defined : lightDefined) defined = 0;
        Log("ok");
    } else {
        // A lost device is left alone here. presentParams already holds the new size, so
        // BeginFrame's recovery resets to it once the device allows it.
        if (device->TestCooperativeLevel() != D3D_OK) return 0;
        SuspendContainers(device);
        ReleaseContainers(device);
        // Direct3D refuses Reset while the program holds references to back-buffer surfaces or
        // default-pool resources, so these releases must all come before it.
        dc::ReleaseAndClear(backBuffer);
        dc::ReleaseAndClear(savedTarget);
        dc::ReleaseAndClear(savedDepth);
        ReleaseSecondarySurfaces();
        EffectsLost(*this);
        const HRESULT reset = device->Reset(&presentParams);
        if (FAILED(reset)) {
            // Nothing more is made on a device that was not reset; the next
            // BeginFrame runs the whole recovery.
            LogResetFailure(reset);
            resetPending = 1;
            renderTarget = TG_BACK_BUFFER;
            return 0;
        }
        // Buffers are restored before container effects resume, an order RecoverDevice keeps too.
        // Lights are set again because Reset discards them.
        RestoreContainers(device);
        ResumeContainers(device);
        EffectsReset(*this);
        ReapplyLights();
    }

    Log("get viewport");
    device->GetViewport(&viewport);
    Log("secondary surface");
    CreateSecondarySurfaces(true);
    dc::ReleaseAndClear(backBuffer);
    // GetBackBuffer adds a reference, which has to be released before the next Reset. Lighting is
    // switched off explicitly because creation and Reset both leave it on.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    SetSamplerDefaults();
    renderTarget = TG_BACK_BUFFER;
    Log("success");
    return 1;
}

// Called by BeginFrame when the device can be reset or an earlier reset failed. It gives up what
// blocks Reset, resets with the stored parameters, then rebuilds. On failure resetPending is set,
// so the next BeginFrame tries again; surface releases repeated then do nothing, as their pointers
// are already null.
bool EngineContext::RecoverDevice() {
    Log("on lost device");
    EffectsLost(*this);
    SuspendContainers(device);
    Log("container release");
    ReleaseContainers(device);
    Log("surface back release");
    dc::ReleaseAndClear(backBuffer);
    // A frame lost while an off-screen surface was current still holds the
    // back buffer's surfaces.
    dc::ReleaseAndClear(savedTarget);
    dc::ReleaseAndClear(savedDepth);
    renderTarget = TG_BACK_BUFFER;
    Log("secondary release");
    ReleaseSecondarySurfaces();

    Log("reset");
    const HRESULT reset = device->Reset(&presentParams);
    if (FAILED(reset)) {
        LogResetFailure(reset);
        resetPending = 1;
        return false;
    }
    resetPending = 0;
    Log("on reset");
    EffectsReset(*this);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->GetViewport(&viewport);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    SetSamplerDefaults();
    Log("container restore");
    RestoreContainers(device);
    Log("container on reset");
    ResumeContainers(device);
    Log("secondary");
    // Formats chosen by Init are reused. New render targets have undefined contents, so they are
    // cleared before a frame can sample them.
    CreateSecondarySurfaces(false);
    ClearSecondarySurfaces();
    ReapplyLights();
    return true;
}
