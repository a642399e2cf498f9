// The global list of every container whose buffers exist, walked by device
// loss and reset. Constant-initialised: it is a valid empty list before any
// dynamic initialiser of any file runs, so the engine object and containers
// made during start-up can rely on it.
#pragma once

#include "engine/engine_list.h"

struct VertexBufferContainer;

inline constinit EngineList<VertexBufferContainer*> g_containerList;

// Empties the list header; the state static initialisation gives it.
inline void InitContainerList() {
    g_containerList.Init();
}
