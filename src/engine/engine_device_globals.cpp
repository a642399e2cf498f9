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
    // Constant-initialised, so a library may register its hooks from any
    // static initialiser, whatever the order of files.
    static constinit EngineSystemHooks hooks;
    return hooks;
}
