/*
 * Runs scripts through the first phase of EffectScriptCompiler and checks what it leaves behind.
 * ReadScript splits a script into a ScriptOutline, whose sections are indexed by kind, technique
 * slot and pass, while declarations, render states and the first error message stay in the
 * compiler object. One test follows the Feather script through that phase in full. Two tables of
 * small scripts go through RunCases, which gives each script its own compiler and outline. The
 * last test calls Parse and tells errors that refuse a script from a render-state error alone.
 * Reset comes before reading on every compiler object here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture_script.h"
#include "fxscript/effect_compiler.h"

namespace {

std::string Section(const ScriptOutline& outline, SectionKind kind, int slot = 0, int pass = 0) {
    const char* text = outline.sections[kind][slot][pass];
    return text == nullptr ? "<none>" : text;
}

// Pins the input of the next test. The expected texts, registers and states there hold for exactly
// this script, so a change of the fixture shows up here first and not as a puzzling difference
// further on.
TEST(FeatherScriptTest, FixtureIsByteForByteTheScript) {
    const std::string script = FeatherScript();
    // ASSERT, not EXPECT: with fewer than 8 characters, size() - 8 below would wrap round to a
    // huge position and substr would throw.
    ASSERT_EQ(script.size(), 1235u);
    // Line ends must be plain newlines. A copy of the fixture converted to CR LF would fail here.
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.substr(script.size() - 8), "\n[END]\n\n");
    // The blank after the header, the indentation and the blanks round "=" are part of the test.
    // The next test expects this statement as "r1=coord(Tex1)", so they have to be there to be
    // removed.
    EXPECT_NE(script.find("\n   [SHADER] \n\t\tr1 = coord(Tex1);\n"), std::string::npos);
    EXPECT_NE(script.find("\n\t\n[TECHNIQUE]\tShaders\n"), std::string::npos);
    EXPECT_NE(script.find("\t\tZBufferWrite\t\t\tFalse\n\t\tTextureCoordinate[0]\tTexCoo0\n"),
              std::string::npos);
}

// Checks the outline first, then the declared names, the section texts and last the pass states.
// Besides the expected entries it checks the unused ones, so that data stored in a wrong slot or
// pass is noticed too.
TEST(FeatherScriptTest, FirstPhaseSortsEverySection) {
    const std::string script = FeatherScript();
    EffectScriptCompiler context;
    context.Reset();
    ScriptOutline outline;
    // Stops the test on failure, since the later checks read an outline that would then be
    // incomplete. The message of the compiler is printed with the failure.
    ASSERT_TRUE(context.ReadScript(script.c_str(), 0x13802, outline)) << context.errorText;
    EXPECT_FALSE(context.errors.Failed());
    EXPECT_EQ(context.targetMode, TARGET_D3D);

    EXPECT_EQ(outline.techniqueCount, 1);
    EXPECT_EQ(outline.requirements[0], TR_SHADERS);
    EXPECT_EQ(outline.passCounts[0], 1);
    EXPECT_EQ(outline.vertexFormat, SVF_XYZ | SVF_BLEND | SVF_NORMAL | SVF_TEX0);
    // Repeats the format as a number. The line before would still pass if the value of an SVF_
    // name changed; this one would not.
    EXPECT_EQ(outline.vertexFormat, 0x804Cu);
    EXPECT_TRUE(outline.renderStatesOk);

    // One declared constant: register_ is both the index that FindConstant should report and the
    // index into constantTypes and constantValues. A matrix takes four registers and a vector one,
    // so the three matrices start at 0, 4 and 8 and the vectors follow from 12.
    struct Constant {
        const char* name;
        // The underscore is needed because "register" is a keyword of C++.
        std::int32_t register_;
        std::int32_t type;
        const char* value;  // null: set by the effect's user
    } const constants[] = {
        {"WORLD", 0, CT_MATRIX, nullptr},
        {"WORLD2", 4, CT_MATRIX, nullptr},
        {"VIEWPROJ", 8, CT_MATRIX, nullptr},
        {"fade", 12, CT_VECTOR, nullptr},
        {"zero", 13, CT_VECTOR, "0.0000f,0.0000f,0.0000f,0.0000f"},
        {"one", 14, CT_VECTOR, "1.0000f,1.0000f,1.0000f,1.0000f"},
        {"half", 15, CT_VECTOR, "0.5000f,0.2500f,0.0000f,0.0000f"},
    };
    for (const Constant& c : constants) {
        // FindConstant leaves its result in foundIndex, so it has to run before the checks that
        // read that field. ASSERT keeps a failed search from being judged by the index of an
        // earlier one.
        ASSERT_NE(context.FindConstant(c.name), nullptr) << c.name;
        EXPECT_EQ(context.foundIndex, c.register_) << c.name;
        EXPECT_EQ(context.constantTypes[c.register_], c.type) << c.name;
        // A constant declared without a value keeps a null pointer, which is different from one
        // declared with zeros: "zero" has a text, "fade" has none.
        if (c.value == nullptr) {
            EXPECT_EQ(context.constantValues[c.register_], nullptr) << c.name;
        } else {
            ASSERT_NE(context.constantValues[c.register_], nullptr) << c.name;
            EXPECT_STREQ(context.constantValues[c.register_], c.value) << c.name;
        }
    }
    // Three matrices of four registers and four vectors make 3 * 4 + 4 = 16, so the next
    // declaration would start at 16.
    EXPECT_EQ(context.nextFreeRegister, 16);
    // The name of a matrix stands at its first register. Registers 1 to 3 belong to WORLD, and the
    // entry of register 1 stays null.
    EXPECT_EQ(context.constantNames[1], nullptr);

    ASSERT_EQ(context.textureCount, 3);
    EXPECT_STREQ(context.textureNames[0], "tex");
    EXPECT_STREQ(context.textureNames[1], "bump");
    EXPECT_STREQ(context.textureNames[2], "env");
    ASSERT_EQ(context.pixelConstantCount, 1);
    EXPECT_STREQ(context.pixelConstantNames[0], "psone");
    // Pixel constants are written without the "f" suffix that the vertex constants above carry
    // under the same target.
    EXPECT_STREQ(context.pixelConstantValues[0], "0.2000,0.2000,0.1000,1.0000");
    EXPECT_EQ(context.macros.count, 0);

    // Stored statements have lost their blanks and end in a newline where the script has a
    // semicolon. The second phase reads a section in this form, one statement a line.
    EXPECT_EQ(Section(outline, SECTION_POSITION),
              "tPos=iWeights.x*iPos*4WORLD+iWeights.y*iPos*4WORLD2\n"
              "tNorm=iWeights.x*iNorm*4WORLD+iWeights.y*iNorm*4WORLD2\n"
              "oPos=tPos*4VIEWPROJ\n");
    EXPECT_EQ(Section(outline, SECTION_DIFFUSE), "oDiffuse=one\n");
    EXPECT_EQ(Section(outline, SECTION_SPECULAR), "<none>");
    EXPECT_EQ(Section(outline, SECTION_MAPPING0),
              "oTexture0.x=iTexture0.x\noTexture0.y=iTexture0.y\n");
    EXPECT_EQ(Section(outline, SECTION_MAPPING1),
              "oTexture1.x=half.x+fade.x*tNorm.x\noTexture1.y=half.x+fade.x*tNorm.z\n");
    for (SectionKind kind : {SECTION_MAPPING2, SECTION_MAPPING3, SECTION_MAPPING4}) {
        EXPECT_EQ(Section(outline, kind), "<none>");
    }
    EXPECT_EQ(Section(outline, SECTION_SHADER),
              "r1=coord(Tex1)\nr2=sample(2,Tex0)\nr1.a=psone.a\nr2=r2*psone\nr2=r2+r1\nphase\n"
              "Out=sample(0,Tex0)\nr1=sample(1,r2.rgb)\nOut=Out*r1\n");
    // The script has one technique with one pass, so every entry outside slot 0, pass 0 must still
    // be null, whatever its kind.
    for (int kind = 0; kind < kSectionKinds; ++kind) {
        for (int slot = 0; slot < kTechniqueSlots; ++slot) {
            for (int pass = 0; pass < kPassesPerTechnique; ++pass) {
                if (slot != 0 || pass != 0) {
                    EXPECT_EQ(outline.sections[kind][slot][pass], nullptr);
                }
            }
        }
    }

    const PassStateRecord& states = context.passStates[0];
    // Compares pointers, not texts: a stage refers to the very entry in textureNames. Those names
    // therefore have to stay in place as long as the pass states are used. Stage and texture
    // numbers need not agree, as stage 1 uses texture 2 and stage 2 uses texture 1.
    EXPECT_EQ(states.stageTextures[0], context.textureNames[0]);
    EXPECT_EQ(states.stageTextures[1], context.textureNames[2]);
    EXPECT_EQ(states.stageTextures[2], context.textureNames[1]);
    for (int stage = 3; stage < kTextureStages; ++stage)
        EXPECT_EQ(states.stageTextures[stage], nullptr);
    // An index into the state words of a pass and the code expected there.
    struct Word {
        int word;
        std::int32_t code;
    } const words[] = {{24, 527}, {28, 566}, {29, 566}, {30, 566}, {32, 566}, {33, 566},
                       {34, 566}, {36, 566}, {37, 566}, {38, 566}, {48, 508}, {49, 519},
                       {50, 520}, {51, 508}, {52, 509}, {54, 547}, {60, 516}};
    // Counting the set words completes the list: 17 are set and 17 are listed, so a stray write to
    // another word raises the count and fails, though no row names that word.
    int set = 0;
    for (int word = 0; word < kStateWords; ++word) {
        if (states.words[word] != kStateUndefined) ++set;
    }
    EXPECT_EQ(set, 17);
    for (const Word& w : words) EXPECT_EQ(states.words[w.word], w.code) << "word " << w.word;
    // Word 48 stands for the whole record here. Pass 0 sets it to 508, so a state written to the
    // wrong record would show in it.
    for (int record = 1; record < 16; ++record) {
        EXPECT_EQ(context.passStates[record].words[48], kStateUndefined);
    }

    // Parse runs the same phase and releases the outline.
    EffectScriptCompiler again;
    // A new object, so that the names and states read above have no part in the result of Parse.
    again.Reset();
    EXPECT_TRUE(again.Parse(script.c_str(), 0x13802)) << again.errorText;
}

// One small script, its flags, and what the first phase makes of it.
struct ScriptCase {
    const char* name;
    const char* script;
    // The flags also pick the target, and with it the form in which constant values are stored.
    ScriptCompileFlags flags;
    const char* error;  // null: no error; else the start of errorText
    // Runs after the verdict is checked, for failing scripts as well. An empty function, written
    // {} in the tables, is skipped.
    std::function<void(EffectScriptCompiler&, const ScriptOutline&)> check;
};

// Reads each script with a new compiler and outline, so that names, registers and messages of one
// row cannot reach the next and rows can be added or moved freely. A row passes when the returned
// flag, the start of the message and its own check all agree.
void RunCases(const ScriptCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const ScriptCase& c = cases[i];
        // Adds the name of the row to each failure message. Without it a failure in the shared
        // code below would not tell which script caused it.
        SCOPED_TRACE(c.name);
        EffectScriptCompiler context;
        context.Reset();
        ScriptOutline outline;
        bool ok = context.ReadScript(c.script, c.flags, outline);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << context.errorText;
        } else {
            EXPECT_FALSE(ok);
            // Compares as many characters as the row gives, so a row can leave out the end of a
            // long message. When a script has several faults, the row names the first one, because
            // errorText keeps that.
            EXPECT_EQ(std::string(context.errorText).substr(0, std::string(c.error).size()),
                      c.error)
                << context.errorText;
        }
        // Also called after an error, which lets a row state what the compiler kept of a faulty
        // script.
        if (c.check) c.check(context, outline);
    }
}

// Scripts that are read without an error, some of them with surprising results. They fix what the
// reader tolerates, such as unknown words and a lost semicolon, so that a stricter reader would
// fail here.
TEST(SectionParserTest, SmallScripts) {
    const ScriptCase cases[] = {
        {"lower-case headers",
         "[techNique] shaders Dot3 [pass1] [position] a = b;\n[render_state] blend true", SCF_D3D,
         nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline& outline) {
             EXPECT_EQ(outline.techniqueCount, 1);
             EXPECT_EQ(outline.requirements[0], TR_SHADERS | TR_DOT3);
             // The count is the highest pass number plus one, not the number of headers: [pass1]
             // alone gives 2, though pass 0 was never opened.
             EXPECT_EQ(outline.passCounts[0], 2);
             EXPECT_EQ(Section(outline, SECTION_POSITION, 0, 1), "a=b\n");
             // Blend gives word 48 the code 508, as in the Feather script, so the words of a state
             // are matched without regard to case.
             EXPECT_EQ(context.passStates[1].words[48], 508);
         }},
        {"no technique header", "[POSITION] oPos=iPos;", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // Without a [TECHNIQUE] header the count stays 0, yet the section goes to slot 0 and
             // pass 0. Code that walks the outline by techniqueCount alone would miss it.
             EXPECT_EQ(outline.techniqueCount, 0);
             EXPECT_EQ(outline.passCounts[0], 1);
             EXPECT_EQ(Section(outline, SECTION_POSITION), "oPos=iPos\n");
         }},
        {"second technique keeps the pass",
         "[TECHNIQUE] [PASS0] [POSITION] a=b; [PASS1] [DIFFUSE] c=d; [TECHNIQUE] MULTITEXTURE "
         "[POSITION] e=f;",
         SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             EXPECT_EQ(outline.techniqueCount, 2);
             EXPECT_EQ(outline.requirements[1], TR_MULTITEXTURE);
             EXPECT_EQ(outline.passCounts[0], 2);
             // [TECHNIQUE] moves to the next slot but leaves the current pass at 1. The second
             // technique therefore has two passes without naming one, and "e=f" lands in its pass
             // 1 while pass 0 stays empty.
             EXPECT_EQ(outline.passCounts[1], 2);
             EXPECT_EQ(Section(outline, SECTION_DIFFUSE, 0, 1), "c=d\n");
             EXPECT_EQ(Section(outline, SECTION_POSITION, 1, 1), "e=f\n");
             EXPECT_EQ(Section(outline, SECTION_POSITION, 1, 0), "<none>");
         }},
        {"last word pass1 does not count", "[TECHNIQUE] [POSITION] a=b; [PASS1]", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // A pass header with nothing after it leaves the count alone: pass 1 would make it 2,
             // but it is still 1.
             EXPECT_EQ(outline.passCounts[0], 1);
         }},
        {"missing semicolon swallows the header",
         "[POSITION] oPos=tPos*4VIEWPROJ [DIFFUSE] oDiffuse=one;", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // A statement runs up to the next semicolon, so the header in between loses its
             // blanks and becomes part of the text. The reader reports nothing, and the diffuse
             // section is never opened.
             EXPECT_EQ(Section(outline, SECTION_POSITION),
                       "oPos=tPos*4VIEWPROJ[DIFFUSE]oDiffuse=one\n");
             EXPECT_EQ(Section(outline, SECTION_DIFFUSE), "<none>");
         }},
        {"repeated section replaces", "[POSITION] a=b; [POSITION] c=d;", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // The later section takes the place of the earlier one; the statements are not
             // joined.
             EXPECT_EQ(Section(outline, SECTION_POSITION), "c=d\n");
         }},
        {"unknown header ends a section", "[POSITION] a=b;\n[END] c=d;", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // A header the reader does not know still closes the open section. The "c=d" behind
             // it belongs to none and is dropped without an error.
             EXPECT_EQ(Section(outline, SECTION_POSITION), "a=b\n");
         }},
        {"blanks after the last statement", "[SHADER] r0=t0;\n\n", SCF_D3D, nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // The blank lines behind the last semicolon count as one more, empty statement, which
             // leaves the second newline. Code that reads sections has to accept an empty line.
             EXPECT_EQ(Section(outline, SECTION_SHADER), "r0=t0\n\n");
         }},
        {"vertex format replaced", "[VERTEXFORMAT] XYZ [VERTEXFORMAT] normal tex1 bogus", SCF_D3D,
         nullptr,
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // The second header starts from nothing, so XYZ is gone, and the unknown word "bogus"
             // is passed over silently.
             EXPECT_EQ(outline.vertexFormat, SVF_NORMAL | SVF_TEX1);
         }},
        {"arrays are their elements", "[DEFINES] MATRIX M[3]; VECTOR v[2]; DWORD d;", SCF_D3D,
         nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // For this target an array becomes single constants with the index joined to the
             // name. M0 to M2 take four registers each, from 0, 4 and 8; v0 and v1 take 12 and 13;
             // d takes 14. The name "M" itself cannot be found afterwards.
             const char* names[] = {"M0", "M1", "M2", "v0", "v1", "d"};
             const std::int32_t registers[] = {0, 4, 8, 12, 13, 14};
             for (int i = 0; i < 6; ++i) {
                 ASSERT_NE(context.FindConstant(names[i]), nullptr) << names[i];
                 EXPECT_EQ(context.foundIndex, registers[i]) << names[i];
             }
             EXPECT_EQ(context.FindConstant("M"), nullptr);
             EXPECT_EQ(context.nextFreeRegister, 15);
             EXPECT_EQ(context.constantTypes[14], CT_DWORD);
         }},
        {"arrays of the ARB target", "[DEFINES] MATRIX M[3]; VECTOR v[2];", SCF_ARB, nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.targetMode, TARGET_ARB);
             EXPECT_STREQ(context.constantNames[0], "M");
             // Here an array stays one entry, with its count above the low 16 bits of the type:
             // CT_MATRIX + 3 * 65536 is three matrices. It still takes all its registers, so v
             // starts at 3 * 4 = 12 and the next free one is 14.
             EXPECT_EQ(context.constantTypes[0], CT_MATRIX + 3 * 65536);
             EXPECT_STREQ(context.constantNames[12], "v");
             EXPECT_EQ(context.constantTypes[12], CT_VECTOR + 2 * 65536);
             EXPECT_EQ(context.nextFreeRegister, 14);
         }},
        {"CONST and PSCONST with SCF_D3D",
         "[DEFINES] CONST zero; CONST half = 0.5, 0.25; PSCONST p=1,0.5;", SCF_D3D, nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_STREQ(context.constantValues[0], "0.0000f,0.0000f,0.0000f,0.0000f");
             // Components left out are filled with zeros, so two numbers still give four.
             EXPECT_STREQ(context.constantValues[1], "0.5000f,0.2500f,0.0000f,0.0000f");
             EXPECT_STREQ(context.pixelConstantValues[0], "1.0000,0.5000,0.0000,0.0000");
             EXPECT_EQ(context.constantNumbers[1][0], 0.0f);  // numbers only without SCF_D3D
         }},
        {"CONST and PSCONST without SCF_D3D",
         "[DEFINES] VECTOR a; CONST c=1,2,3,4; PSCONST q; PSCONST p=0.5;", SCF_CPU, nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.targetMode, TARGET_CPU);
             // Without SCF_D3D the text gets braces and no "f" suffix, and the values are kept as
             // numbers too. The constant c is in register 1 because the vector before it took 0.
             EXPECT_STREQ(context.constantValues[1], "{ 1.0000,2.0000,3.0000,4.0000 }");
             EXPECT_EQ(context.constantNumbers[1][3], 4.0f);
             EXPECT_EQ(context.constantNumbers[0][0], 0.0f);
             EXPECT_STREQ(context.pixelConstantValues[1], "{ 0.5000,0.0000,0.0000,0.0000 }");
             // Pixel constants have an index of their own: q is 0 and p is 1, whatever registers
             // the vertex constants use.
             EXPECT_EQ(context.pixelConstantNumbers[1][0], 0.5f);
         }},
        {"unknown declaration words are skipped", "[DEFINES] FLOAT x; MATRIX M;", SCF_D3D, nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_STREQ(context.constantNames[0], "M");
             // "FLOAT x;" takes no register, so M begins at 0 and ends before 4.
             EXPECT_EQ(context.nextFreeRegister, 4);
         }},
        {"last target bit wins", "", SCF_D3D | SCF_ARB | SCF_CPU, nullptr,
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.targetMode, TARGET_CPU);
         }},
    };
    RunCases(cases, std::size(cases));
}

// Faulty scripts and what is left after each fault. In many rows the reader goes on after the
// error, and the checks make sure that the refused item took no register, entry or value.
TEST(SectionParserTest, MalformedScriptsAreErrors) {
    // The rows keep only the pointers from c_str(), so these strings are locals of the test and
    // outlive RunCases. The lengths 600 and 1100 lie above the limits of 511 and 1023.
    const std::string longDeclaration = "[DEFINES] VECTOR " + std::string(600, 'a') + "; VECTOR b;";
    const std::string longStatement = "[POSITION] a=" + std::string(1100, 'b') + "; c=d;";
    const std::string longWord = std::string(1100, 'w') + " [POSITION] a=b;";
    std::string textures = "[DEFINES]";
    // Seventeen declarations, one more than the 16 allowed; the loop below does the same for the
    // limit of 8 pixel constants.
    for (int i = 0; i < 17; ++i) textures += " TEXTURE t" + std::to_string(i) + ";";
    std::string pixelConstants = "[DEFINES]";
    for (int i = 0; i < 9; ++i) pixelConstants += " PSCONST p" + std::to_string(i) + "=1;";

    const ScriptCase cases[] = {
        {"fifth technique",
         "[TECHNIQUE] [TECHNIQUE] [TECHNIQUE] [TECHNIQUE] [RENDER_STATE] Cull Ccw "
         "[TECHNIQUE] [POSITION] a=b; [RENDER_STATE] Blend True",
         SCF_D3D, "Error: more than 4 techniques",
         [](EffectScriptCompiler& context, const ScriptOutline& outline) {
             // The fifth header must not fall back on the fourth slot. Its section and its "Blend
             // True" are dropped, while "Cull Ccw" from the fourth technique stays. Record 12 is
             // technique 3, pass 0, with four passes a technique: 3 * 4 + 0.
             EXPECT_EQ(outline.techniqueCount, 4);
             EXPECT_EQ(Section(outline, SECTION_POSITION, 3, 0), "<none>");
             EXPECT_EQ(context.passStates[12].words[60], 516);
             EXPECT_EQ(context.passStates[12].words[48], kStateUndefined);
         }},
        {"constant registers", "[DEFINES] MATRIX M[30]; MATRIX N[3]; VECTOR v;", SCF_D3D,
         "Error: array 'N' does not fit",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // M takes 30 * 4 = 120 registers and v takes register 120 after the refused array,
             // which gives 121.
             EXPECT_EQ(context.nextFreeRegister, 121);  // M0 to M29 and v; nothing of N
             EXPECT_EQ(context.FindConstant("N0"), nullptr);
         }},
        {"seventeen textures", textures.c_str(), SCF_D3D, "Error: more than 16 textures",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.textureCount, 16);
         }},
        {"nine pixel constants", pixelConstants.c_str(), SCF_D3D,
         "Error: more than 8 pixel constants",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.pixelConstantCount, 8);
         }},
        {"texture name with effect syntax", "[DEFINES] TEXTURE a<b>; TEXTURE ok;", SCF_D3D,
         "Error: 'a<b>' is not a name",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // The refused name takes no entry, so "ok" becomes texture 0.
             EXPECT_EQ(context.textureCount, 1);
             EXPECT_STREQ(context.textureNames[0], "ok");
         }},
        {"constant name with braces", "[DEFINES] MATRIX x{y}; VECTOR a=b;", SCF_D3D,
         "Error: 'x{y}' is not a name",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_EQ(context.nextFreeRegister, 0);
         }},
        {"name of the compiler",
         "[DEFINES] VECTOR Out;",
         SCF_D3D,
         "Error: 'Out' is a name of the compiler",
         {}},
        {"trigonometric constant",
         "[DEFINES] CONST trigo_cst=1;",
         SCF_D3D,
         "Error: 'trigo_cst' is a name",
         {}},
        {"input name",
         "[DEFINES] TEXTURE iPos;",
         SCF_D3D,
         "Error: 'iPos' is a name of the compiler",
         {}},
        {"register name",
         "[DEFINES] PSCONST r3=1;",
         SCF_D3D,
         "Error: 'r3' is a name of the compiler",
         {}},
        {"array elements that are registers", "[DEFINES] MATRIX r[2];", SCF_D3D,
         "Error: 'r0' is a name",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // The elements would be called r0 and r1. Their names are checked before the array
             // takes a register, so none is lost.
             EXPECT_EQ(context.nextFreeRegister, 0);
         }},
        {"select register", "[DEFINES] CONST ifelse=1;", SCF_D3D, "Error: 'ifelse' is a name", {}},
        {"array of no elements",
         "[DEFINES] MATRIX M[0];",
         SCF_D3D,
         "Error: array 'M' needs a count",
         {}},
        {"array of 101 elements",
         "[DEFINES] VECTOR v[101];",
         SCF_D3D,
         "Error: array 'v' needs a count",
         {}},
        {"array count not a number",
         "[DEFINES] MATRIX M[x];",
         SCF_D3D,
         "Error: array 'M' needs a count",
         {}},
        {"array bracket unclosed",
         "[DEFINES] MATRIX M[3;",
         SCF_D3D,
         "Error: array 'M' needs a count",
         {}},
        {"text after the array count",
         "[DEFINES] MATRIX M[3]x;",
         SCF_D3D,
         "Error: array 'M' needs a count",
         {}},
        {"declaration word as the last word", "[DEFINES] VECTOR a; MATRIX", SCF_D3D,
         "Error: MATRIX at the end of the script declares nothing",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // Only the vector a took a register; the MATRIX without a name took none.
             EXPECT_EQ(context.nextFreeRegister, 1);
         }},
        {"value of a refused constant stores nothing",
         "[DEFINES] CONST a=1; CONST Out=2; PSCONST p=3; PSCONST Tex0=4;", SCF_CPU,
         "Error: 'Out' is a name",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             // The value of a refused constant must not land in the entry declared before it: a
             // stays 1 and not 2, p stays 3 and not 4. The row uses SCF_CPU because the numbers
             // are not stored with SCF_D3D.
             EXPECT_EQ(context.constantNumbers[0][0], 1.0f);
             EXPECT_EQ(context.pixelConstantNumbers[0][0], 3.0f);
             EXPECT_EQ(context.nextFreeRegister, 1);
             EXPECT_EQ(context.pixelConstantCount, 1);
         }},
        {"value that is no finite number",
         "[DEFINES] CONST big=1e999;",
         SCF_D3D,
         "Error: a value of 'big'",
         {}},
        {"declaration longer than 511", longDeclaration.c_str(), SCF_D3D,
         "Error: a VECTOR declaration of more than 511",
         [](EffectScriptCompiler& context, const ScriptOutline&) {
             EXPECT_STREQ(context.constantNames[0], "b");  // the rest is still read
         }},
        {"statement longer than 1023", longStatement.c_str(), SCF_D3D,
         "Error: a statement of more than 1023",
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             // The long statement is dropped whole, not cut to fit, and the section goes on with
             // the next one.
             EXPECT_EQ(Section(outline, SECTION_POSITION), "c=d\n");
         }},
        {"top-level word longer than 1023", longWord.c_str(), SCF_D3D,
         "Error: a word of more than 1023",
         [](EffectScriptCompiler&, const ScriptOutline& outline) {
             EXPECT_EQ(Section(outline, SECTION_POSITION), "a=b\n");
         }},
        {"failing render states keep the first message",
         "[DEFINES] TEXTURE t; [PASS0] [RENDER_STATE] Blend Maybe Cull Ccw [PASS1] [RENDER_STATE] "
         "Cull Never2 "
         "[PASS2] [RENDER_STATE] Texture[0] t",
         SCF_D3D, "Error: RS:'MAYBE'",
         [](EffectScriptCompiler& context, const ScriptOutline& outline) {
             EXPECT_STREQ(context.errorText, "Error: RS:'MAYBE'");
             // ReadScript returned false, yet the script does not count as refused: a bad render
             // state is a weaker fault than a bad declaration or statement.
             EXPECT_FALSE(context.ScriptRefused());
             EXPECT_FALSE(outline.renderStatesOk);
             // None of the three passes keeps a cull mode or a texture, though "Cull Ccw" and
             // "Texture[0] t" are well formed. They come after the first bad state, and nothing
             // after it is applied.
             for (int pass = 0; pass < 3; ++pass) {
                 EXPECT_EQ(context.passStates[pass].words[60], kStateUndefined);
                 EXPECT_EQ(context.passStates[pass].stageTextures[0], nullptr);
             }
         }},
    };
    RunCases(cases, std::size(cases));
}

// Parse returns false for each of these scripts, so its result alone does not tell how bad the
// fault is. ScriptRefused does: it is false for the render-state error.
TEST(SectionParserTest, ParseReportsEveryErrorAndRefusesTheScript) {
    struct Case {
        const char* script;
        bool refused;  // false: a render-state error alone
    } const cases[] = {
        {"[DEFINES] TEXTURE a>b;", true},
        {"[POSITION] if(a>b{x=y;}", true},
        {"[MACROS]\n}\n", true},
        {"[RENDER_STATE] Blend Maybe", false},
    };
    for (const Case& c : cases) {
        EffectScriptCompiler context;
        context.Reset();
        EXPECT_FALSE(context.Parse(c.script, SCF_D3D | SCF_DCL)) << c.script;
        EXPECT_EQ(context.ScriptRefused(), c.refused) << c.script;
        // rfind with position 0 can match at the start only, so this checks that the message
        // begins with "Error:".
        EXPECT_EQ(std::string(context.errorText).rfind("Error:", 0), 0u) << c.script;
    }
}

}  // namespace
