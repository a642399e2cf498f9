// Direct3D 9's validation rules for vs.1.1 and ps.1.4, applied to a decoded program
// (from text or from tokens alike): instructions of the version, register kinds and
// ranges, read-only and write-only registers, read-port limits, modifiers, swizzles and
// masks, declared inputs, reads of components never written, the ps.1.4 phase rules and
// co-issue rules, and the instruction-slot limits.
#pragma once

#include <string>

#include "platform/shader/shader_diagnostic.h"
#include "platform/shader/shader_format.h"
#include "platform/shader/shader_program.h"

namespace shader {

struct ValidationLimits {
    int vertexShaderConstants = 96;  // D3DCAPS9::MaxVertexShaderConst
};

// True when the program is valid; otherwise every error found goes to diagnostics.
bool ValidateShader(const ShaderProgram& program, Diagnostics& diagnostics,
                    const ValidationLimits& limits = {});

// A register as the assembly text writes it: "r3", "c[a0.x + 4]", "oPos", "t1".
std::string RegisterText(ShaderKind kind, RegisterType type, int index, bool relative = false);

}  // namespace shader
