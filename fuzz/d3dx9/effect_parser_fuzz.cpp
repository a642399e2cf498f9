// Effect text of any kind through the effect parser (and the shader assembler for its
// shader blocks) and the state resolution: each must end in a result or in errors,
// never worse.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/d3dx9/effect_parser.h"
#include "platform/d3dx9/effect_states.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<effect::EffectError> errors;
    const auto parsed = effect::ParseEffectText(
        std::string_view(reinterpret_cast<const char*>(data), size), errors);
    if (!parsed && errors.empty()) __builtin_trap();
    if (!parsed) return 0;
    if (!errors.empty()) __builtin_trap();
    const auto resolved = effect::ResolveEffectStates(*parsed, errors);
    if (!resolved && errors.empty()) __builtin_trap();
    return 0;
}
