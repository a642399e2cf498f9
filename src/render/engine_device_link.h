// The device globals that containers read: the active engine and device, and
// the pool mode. They belong to the engine's device library; until a build has
// that library, the container library defines them itself (engine_device_link.cpp).
#pragma once

#if __has_include("engine/engine_device.h")
#include "engine/engine_device.h"
#define RENDER_HAS_ENGINE_DEVICE 1
#else
#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

class EngineContext;
extern EngineContext* g_activeEngine;
extern IDirect3DDevice9* g_activeDevice;
extern std::uint8_t g_defaultPoolBuffers;
#define RENDER_HAS_ENGINE_DEVICE 0
#endif
