// Runs a whole compile on arbitrary text, as a container does: Reset, Parse and
// BuildText, for the Direct3D target and for the ARB and CPU programs. Every input
// must end in a text or a refusal, never a crash, an out-of-bounds access or a leak,
// and a text must end in a line feed. The first byte picks the flag word, the rest
// is the script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fxscript/effect_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const ScriptCompileFlags kFlags[] = {
        0x13802,  // a device with all three capabilities
        0x11802,  // no ps.1.4
        0x3802,   // stream declarations instead of dcl_ lines
        0x10002,  // no capability at all
        0x3801,   // the ARB program
        0x17800,  // the CPU program
    };
    ScriptCompileFlags flags = kFlags[data[0] % 6];
    std::string script(reinterpret_cast<const char*>(data + 1), size - 1);

    EffectScriptCompiler compiler;
    compiler.Reset();
    compiler.Parse(script.c_str(), flags);
    char* text = compiler.BuildText(0);
    if (text != nullptr) {
        std::size_t length = std::strlen(text);
        if (length > 0 && text[length - 1] != '\n') std::abort();
        std::free(text);
    } else if (!compiler.ScriptRefused()) {
        std::abort();  // only a refused compile gives no text
    }
    compiler.Clear();
    return 0;
}
