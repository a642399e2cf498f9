// The renderer's paths through the bump effects, whose texts the renderer does
// not hold yet. They draw nothing and end normally, so the closing reset of the
// call still runs.
#include "render/render_call.h"

bool DrawBumpRanges(RenderCall&) {
    return true;
}
bool DrawParallaxRanges(RenderCall&) {
    return true;
}
