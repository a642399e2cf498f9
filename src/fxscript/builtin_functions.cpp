// The built-in functions of the expression language. The dispatch hands each
// call here with the function's index in its test order; until the functions
// are built, a call reports that it is not available.
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

char* EffectScriptCompiler::CompileBuiltin(std::int32_t builtin, const char* call,
                                           const char* /*destination*/, LineList& /*lines*/) {
  errors.Report("Error: the built-in function of \"%.60s\" (%d) is not available", call,
                builtin);
  return FormatScratchString("%s", "");
}
