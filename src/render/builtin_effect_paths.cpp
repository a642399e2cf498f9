// The renderer's paths through the shadow-volume and bump effects, whose texts
// the renderer does not hold yet. They draw nothing and end normally, so the
// closing reset of the call still runs.
#include "render/render_call.h"

bool DrawShadowVolume(RenderCall&) {
    return true;
}
bool DrawBumpRanges(RenderCall&) {
    return true;
}
bool DrawParallaxRanges(RenderCall&) {
    return true;
}
