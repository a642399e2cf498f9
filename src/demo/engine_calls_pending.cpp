// Stand-ins for the container-effect and renderer calls until their libraries
// provide them: the container has no effect and the renderer draws nothing, so
// the demo shows its background and glow passes only.
#include "demo/engine_calls.h"

#include "render/vertex_buffer_container.h"

namespace demo_calls {

const char* CompileEffect(VertexBufferContainer*, const char*) { return "ERROR Create Effect"; }

void ClearTextureParamNames(VertexBufferContainer* container) {
    for (const char*& name : container->textureParamNames) name = nullptr;
}

void SetTextureParamName(VertexBufferContainer* container, const char* name, int role) {
    container->textureParamNames[role] = name;
}

void SetEffectViewProjection(VertexBufferContainer*, const char*) {}
void SetEffectMatrix(VertexBufferContainer*, const char*, const Matrix4&) {}
void SetEffectScalar(VertexBufferContainer*, const char*, float) {}
void RenderContainer(EngineContext&) {}

}  // namespace demo_calls
