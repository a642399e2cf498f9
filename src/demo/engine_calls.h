// The container-effect and object-renderer calls that the demo makes, gathered
// here so that the demo's code reads the same whichever library provides them.
#pragma once

#include "engine/math_matrix.h"

struct VertexBufferContainer;
class EngineContext;

namespace demo_calls {

// Compiles the script into the container's effect: null, or the message.
const char* CompileEffect(VertexBufferContainer* container, const char* script);
void ClearTextureParamNames(VertexBufferContainer* container);
void SetTextureParamName(VertexBufferContainer* container, const char* name, int role);
void SetEffectViewProjection(VertexBufferContainer* container, const char* name);
void SetEffectMatrix(VertexBufferContainer* container, const char* name, const Matrix4& matrix);
void SetEffectScalar(VertexBufferContainer* container, const char* name, float value);
// Draws the engine's current container.
void RenderContainer(EngineContext& engine);

}  // namespace demo_calls
