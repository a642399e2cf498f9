/*
 * Defines the device globals, initially null or zero, when engine/engine_device.h is absent.
 */
#include "render/engine_device_link.h"

#if !RENDER_HAS_ENGINE_DEVICE
EngineContext* g_activeEngine = nullptr;
IDirect3DDevice9* g_activeDevice = nullptr;
std::uint8_t g_defaultPoolBuffers = 0;
#endif
