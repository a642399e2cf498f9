// The container's side of its own effect: the flag word it compiles its
// script with. The compile, the parameter setters and the texture binders are
// members of VertexBufferContainer.
#pragma once

#include <cstdint>

#include "fxscript/script_types.h"

// D3D target text with "dcl_" declarations, plus one bit for each capability
// the device has: several textures at once, the dot-product texture
// operation, pixel shaders 1.4. The compiler writes the first technique of the
// script whose requirements these bits meet.
ScriptCompileFlags ContainerCompileFlags(bool multiTexture, bool dot3, bool ps14);

// The messages of a failed compile.
inline constexpr char kEffectCreateFailed[] = "ERROR Create Effect";
inline constexpr char kEffectMissing[] = "ERROR effect=NULL";
