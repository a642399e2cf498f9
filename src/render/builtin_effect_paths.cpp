// The renderer's path through the shadow-volume effects, whose texts the
// renderer does not hold yet. It draws nothing and ends normally, so the
// closing reset of the call still runs.
#include "render/render_call.h"

bool DrawShadowVolume(RenderCall&) {
    return true;
}
