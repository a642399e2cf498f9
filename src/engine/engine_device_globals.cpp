#include "engine/engine_device.h"

EngineContext* g_activeEngine = nullptr;
IDirect3DDevice9* g_activeDevice = nullptr;
std::uint8_t g_capMultiTexture = 0;
std::uint8_t g_capDot3 = 0;
std::uint8_t g_capPs14 = 0;
std::uint8_t g_defaultPoolBuffers = 0;

void SetActiveDevice(IDirect3DDevice9* device) {
    if (g_activeDevice == nullptr) g_activeDevice = device;
}

EngineSystemHooks& EngineHooks() {
    // Constant-initialised: every hook is null until a library registers it.
    static constinit EngineSystemHooks hooks;
    return hooks;
}
