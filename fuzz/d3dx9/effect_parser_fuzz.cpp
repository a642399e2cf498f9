// Effect text of any kind through the effect parser (and the shader assembler for its
// shader blocks): it must end in a parsed effect or errors with lines, never worse.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/d3dx9/effect_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<effect::EffectError> errors;
    const auto parsed = effect::ParseEffectText(std::string_view(reinterpret_cast<const char*>(data), size), errors);
    if (!parsed && errors.empty()) __builtin_trap();
    if (parsed && !errors.empty()) __builtin_trap();
    return 0;
}
