// The renderer's paths through the built-in effects. Until the effect library
// joins the engine these draw nothing; each ends normally, so the closing
// reset of the call still runs.
#include "render/render_call.h"

bool DrawShadowVolume(RenderCall&) {
    return true;
}
bool DrawTwoTextureContainer(RenderCall&) {
    return true;
}
bool DrawEnvironmentMappedContainer(RenderCall&) {
    return true;
}
bool DrawTwoTextureRange(RenderCall&, const DrawRange&) {
    return true;
}
bool DrawEnvironmentMappedRange(RenderCall&, const DrawRange&) {
    return true;
}
bool DrawBumpRanges(RenderCall&) {
    return true;
}
bool DrawParallaxRanges(RenderCall&) {
    return true;
}
