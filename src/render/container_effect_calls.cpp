#include "render/container_effect_calls.h"

void ReleaseContainerEffect(ID3DXEffect* effect) {
    if (effect) effect->Release();
}

void ContainerEffectLost(ID3DXEffect* effect) {
    if (effect) effect->OnLostDevice();
}

// After a reset the container runs the first technique the device can run, which
// need not be the one it was compiled with.
void ContainerEffectReset(ID3DXEffect* effect) {
    if (!effect) return;
    effect->OnResetDevice();
    D3DXHANDLE technique = nullptr;
    if (SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique)) && technique)
        effect->SetTechnique(technique);
}
