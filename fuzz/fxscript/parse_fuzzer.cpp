// Runs the effect-script compiler on arbitrary text: every input must end in a
// result or an error, never a crash, an out-of-bounds access or a leak. The
// first byte picks the flag word, the rest is the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fxscript/effect_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const ScriptCompileFlags kFlags[] = {
        0x13802,  // what a container passes on a device with every capability
        SCF_D3D,
        SCF_ARB,
        SCF_CPU,
    };
    ScriptCompileFlags flags = kFlags[data[0] % 4];
    std::string script(reinterpret_cast<const char*>(data + 1), size - 1);

    EffectScriptCompiler compiler;
    // Twice on one context: the second compile must start from nothing.
    for (int round = 0; round < 2; ++round) {
        compiler.Reset();
        ScriptOutline outline;
        compiler.ReadScript(script.c_str(), flags, outline);
        for (std::int32_t slot = 0; slot < kTechniqueSlots; ++slot) {
            for (std::int32_t pass = 0; pass < kPassesPerTechnique; ++pass) {
                compiler.WritePassStates(slot, pass);
            }
        }
    }
    compiler.Reset();
    compiler.Parse(script.c_str(), flags);
    compiler.Clear();
    return 0;
}
