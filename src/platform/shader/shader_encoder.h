// Writes a decoded instruction list as the standard Direct3D 9 token stream of its
// 1.x version: the version token, each instruction token (length bits zero, bit 30 on
// a co-issued ps.1.4 instruction) with its operand tokens, and the end token. No
// comment tokens are written.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/shader/shader_program.h"

namespace shader {

std::vector<uint32_t> EncodeShader(const ShaderProgram& program);

// The single parameter tokens, for tests and tools.
uint32_t EncodeDestination(const DestinationOperand& destination);
uint32_t EncodeSource(const SourceOperand& source);

}  // namespace shader
