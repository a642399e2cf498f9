// The container's calls on its own effect: release, and the lost-device pair.
// Kept in one place, so that the container code needs only the effect interface's name.
#pragma once

#include "platform/d3dx9/d3dx9_api.h"

// Releases the effect; a null effect does nothing.
void ReleaseContainerEffect(ID3DXEffect* effect);
// OnLostDevice.
void ContainerEffectLost(ID3DXEffect* effect);
// OnResetDevice, then the first technique the device can run is selected.
void ContainerEffectReset(ID3DXEffect* effect);
