// What every renderer path that draws through a built-in effect shares: making
// the slot's effect when it is missing, choosing the technique the device can
// run, and holding the textures of stages 0 and 1 for one draw.
#pragma once

#include "engine/builtin_effect.h"

class EngineContext;
class ID3DXEffect;

// Makes the slot's effect from its text when the slot is empty. True when the
// slot then holds an effect; a failed creation leaves it empty, so that the
// next draw tries again.
bool CreateBuiltinEffectIfMissing(EngineContext& engine, BuiltinEffect slot);

// Selects the first technique the device can run; false when there is none.
bool ChooseTechniqueByValidity(ID3DXEffect* effect);

// The textures bound on stages 0 and 1, one reference each, into held entries
// 0 and 1 of the engine (null for a stage without one); released after the draw.
void HoldStageTextures(EngineContext& engine);
void ReleaseStageTextures(EngineContext& engine);
