#include "render/container_effect_calls.h"

// SEAM: the effect interface (ID3DXEffect) is only forward-declared by the
// effect framework so far. Until its methods are declared these calls cannot
// reach the effect; no container can own an effect before then either, since
// D3DXCreateEffect is what makes one.
void ReleaseContainerEffect(ID3DXEffect* /*effect*/) {}
void ContainerEffectLost(ID3DXEffect* /*effect*/) {}
void ContainerEffectReset(ID3DXEffect* /*effect*/) {}
