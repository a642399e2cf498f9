// The global list of every container whose buffers exist, walked by device
// loss and reset. Constant-initialised: it is a valid empty list before any
// dynamic initialiser of any file runs, so the engine object and containers
// made during start-up can rely on it.
#pragma once

#include "engine/engine_list.h"
#include "platform/d3d9/d3d9_types.h"

struct VertexBufferContainer;

inline constinit EngineList<VertexBufferContainer*> g_containerList;

// Empties the list header; the state static initialisation gives it.
inline void InitContainerList() {
    g_containerList.Init();
}

// The lost-device walkers. Each walks g_containerList with the list's own
// cursor and touches only the containers whose device is the given one. Around
// a reset they run in this order: SuspendContainerEffects, ReleaseAllContainers
// (default-pool mode), the reset, RestoreAllContainers (default-pool mode),
// ResumeContainerEffects.
void SuspendContainerEffects(IDirect3DDevice9* device);
void ReleaseAllContainers(IDirect3DDevice9* device);
void RestoreAllContainers(IDirect3DDevice9* device);
void ResumeContainerEffects(IDirect3DDevice9* device);
