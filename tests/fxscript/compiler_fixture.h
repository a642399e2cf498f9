// A compiler context holding the feather script's declarations, with the
// compiler's five constants declared after the script's own, as the output
// driver declares them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_script.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

inline void LoadFeather(EffectScriptCompiler& context, ScriptOutline& outline) {
    context.Reset();
    std::string script = FeatherScript();
    ASSERT_TRUE(context.ReadScript(script.c_str(), 0x13802, outline)) << context.errorText;
    for (const char* name : {"trigo_mod", "trigo_cst", "trigo_cst2", "trigo_cst3", "trigo_cst4"}) {
        ASSERT_TRUE(context.DeclareConstant(CopyText(name), CT_VECTOR));
    }
    ASSERT_EQ(context.nextFreeRegister, 21);
    context.RegisterShaderNames(SCF_D3D);
    context.ClearSymbolCache();
}

inline std::vector<std::string> Lines(LineList& lines) {
    std::vector<std::string> out;
    for (auto* node = lines.head; node != nullptr; node = node->next)
        out.push_back(node->value.text);
    return out;
}

// The statements of a block, separated by ";", in the form the section reader
// hands them on: one per line.
inline std::string Block(const std::string& statements) {
    std::string text;
    for (char c : statements) text += c == ';' ? '\n' : c;
    return text + "\n";
}
