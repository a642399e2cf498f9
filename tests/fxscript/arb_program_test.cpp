// The ARB vertex program: the feather's whole program against its golden text,
// the declarations, temporaries and instructions of small scripts, and the
// assembly itself. Every program a test produces passes a structural check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fxscript/effect_compiler.h"

namespace {

using Expected = std::vector<std::string>;

constexpr ScriptCompileFlags kArbFlags = SCF_ARB | SCF_MULTITEXTURE | SCF_DOT3 | SCF_PS14;

// BuildText returns a C string that the caller releases with free, so it is copied before the
// release. A null result becomes the text "(null)", because building a std::string from a null
// pointer is undefined; that single line then fails the length check in ExpectWellFormed.
std::string TextOf(EffectScriptCompiler& context, std::int32_t pass = 0) {
    char* text = context.BuildText(pass);
    if (text == nullptr) return "(null)";
    std::string result(text);
    std::free(text);
    return result;
}

// Keeps empty lines inside the text, but the final line break adds no empty entry. The result
// therefore cannot show whether the text ended in a line break, and ExpectWellFormed looks at the
// last character separately.
Expected SplitLines(const std::string& text) {
    Expected lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The name an operand stands for: no sign, no index, no selection.
std::string BaseName(std::string operand) {
    // "-r1.y" becomes "r1" and "v[A0.x]" becomes "v", since the cut is at the first bracket or
    // dot. With neither present, find_first_of gives npos and substr keeps the whole name.
    if (!operand.empty() && operand[0] == '-') operand.erase(0, 1);
    return operand.substr(0, operand.find_first_of("[."));
}

// A program begins with its header and ends with END; every instruction ends
// with ";", writes a TEMP, an OUTPUT or A0.x, and reads only names that the
// PARAM, TEMP, ATTRIB and OUTPUT lines declare.
void ExpectWellFormed(const std::string& text) {
    Expected lines = SplitLines(text);
    // The ASSERT leaves only this function, and it keeps front() and back() below from being
    // called on an empty list. The calling test goes on.
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_EQ(lines.front(), "!!ARBvp1.0");
    EXPECT_EQ(lines.back(), "END");
    EXPECT_EQ(text.back(), '\n');
    // Two sets, because a PARAM or ATTRIB may be read but not written, while a TEMP or OUTPUT
    // counts for both.
    std::set<std::string> declared, written;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string keyword, name;
        words >> keyword >> name;
        // "TEMP r0;" carries its semicolon on the name, while "ATTRIB iPos = ..." does not.
        // BaseName then reduces an array such as "v[3]" to "v".
        if (!name.empty() && name.back() == ';') name.pop_back();
        name = BaseName(name);
        if (keyword == "PARAM" || keyword == "ATTRIB") declared.insert(name);
        if (keyword == "TEMP" || keyword == "OUTPUT") {
            declared.insert(name);
            written.insert(name);
        }
    }
    // Starts after the header and stops before END, which were checked above and have no
    // semicolon.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        std::string keyword = line.substr(0, line.find(' '));
        EXPECT_EQ(line.back(), ';') << line;
        if (keyword == "PARAM" || keyword == "TEMP" || keyword == "ATTRIB" || keyword == "OUTPUT" ||
            keyword == "ADDRESS") {
            continue;
        }
        // Drops the keyword, one space and the closing semicolon: "MOV oPos,v[2];" has 14
        // characters, so 14 - 3 - 2 = 9 remain, "oPos,v[2]".
        std::string operands = line.substr(keyword.size() + 1, line.size() - keyword.size() - 2);
        std::vector<std::string> parts;
        std::istringstream split(operands);
        for (std::string part; std::getline(split, part, ',');) parts.push_back(part);
        ASSERT_FALSE(parts.empty()) << line;
        // The address register is declared by an ADDRESS line, which is not collected in either
        // set, so it needs its own branch. ARL is the one instruction allowed to load it.
        if (parts[0] == "A0.x") {
            EXPECT_EQ(keyword, "ARL") << line;
        } else {
            EXPECT_TRUE(written.count(BaseName(parts[0]))) << "writes an undeclared name: " << line;
        }
        // The operands after the first are the sources. An index inside brackets is cut off with
        // the bracket, so for "v[A0.x]" only the array name is looked up.
        for (std::size_t p = 1; p < parts.size(); ++p) {
            EXPECT_TRUE(declared.count(BaseName(parts[p]))) << "reads an undeclared name: " << line;
        }
    }
}

// The outcome of one compilation, copied into strings so that it outlives the compiler context
// that made it.
struct Program {
    bool ok;
    std::string text;
    std::string error;
};

// Compiles a script that must compile, and checks the program's structure.
Program CompileArb(const std::string& script, ScriptCompileFlags flags = kArbFlags) {
    EffectScriptCompiler context;
    context.Reset();
    Program out;
    out.ok = context.Parse(script.c_str(), flags);
    // The text is assembled even when Parse fails, so a test can still look at it; the structural
    // check waits for success, because a refused script has no promised shape.
    out.text = TextOf(context);
    out.error = context.errorText;
    // An EXPECT, not an ASSERT: this function returns a value, and gtest's fatal assertions work
    // only in functions returning void.
    EXPECT_TRUE(out.ok) << out.error;
    if (out.ok) ExpectWellFormed(out.text);
    return out;
}

// The lines of a program that begin with the word.
Expected LinesStarting(const std::string& text, const std::string& word) {
    Expected out;
    for (const std::string& line : SplitLines(text)) {
        // The space is part of the comparison, so the word must match as a whole and not as the
        // start of a longer one. A line shorter than the word simply compares unequal. Matches
        // keep their order, which lets the tests check the order of declarations too.
        if (line.compare(0, word.size() + 1, word + " ") == 0) out.push_back(line);
    }
    return out;
}

// The instructions: the lines after "ADDRESS A0;" and its empty line, to END.
Expected Instructions(const std::string& text) {
    Expected lines = SplitLines(text);
    Expected out;
    bool inCode = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (inCode && !lines[i].empty()) out.push_back(lines[i]);
        if (lines[i] == "ADDRESS A0;") inCode = true;
    }
    return out;
}

TEST(ArbProgramTest, FeatherProgramMatchesItsGoldenText) {
    Program program = CompileArb(FeatherScript());
    std::string expected = ReadFixture("feather_program_arb.txt");
    // Stops on an empty golden text, so the comparison below always has something to hold the
    // program to.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(program.text, expected);
}

// ATTRIB lines follow the vertex format, even for inputs that no statement reads, while OUTPUT
// lines follow what the sections assign. Both come out in a fixed order, not in script order: the
// last case writes oTexture4 first and oTexture2 last, yet expects diffuse, specular, texture 2,
// texture 4.
TEST(ArbProgramTest, AttributesAndOutputs) {
    struct Case {
        const char* name;
        const char* format;
        const char* sections;
        Expected attributes;
        Expected outputs;
    } const cases[] = {
        {"a morphing format whatever else is set",
         "MORPH XYZ DIFFUSE TEX1",
         "[POSITION] oPos=iPos;",
         {"ATTRIB iPos = vertex.attrib[0];", "ATTRIB iPos2 = vertex.attrib[1];",
          "ATTRIB iNorm = vertex.attrib[2];", "ATTRIB iNorm2 = vertex.attrib[3];",
          "ATTRIB iTexture0 = vertex.attrib[8];"},
         {"OUTPUT oPos = result.position;"}},
        {"every other attribute, in order",
         "TEX2 TEX1 TEX0 SPECULAR DIFFUSE XYZ",
         "[POSITION] oPos=iPos; [SPECULAR] oSpecular=iSpecular;",
         {"ATTRIB iPos = vertex.attrib[0];", "ATTRIB iDiffuse = vertex.attrib[3];",
          "ATTRIB iSpecular = vertex.attrib[4];", "ATTRIB iTexture0 = vertex.attrib[8];",
          "ATTRIB iTexture1 = vertex.attrib[9];", "ATTRIB iTexture2 = vertex.attrib[10];"},
         {"OUTPUT oPos = result.position;", "OUTPUT oSpecular = result.color.secondary;"}},
        {"the specular colour alone",
         "XYZ SPECULAR",
         "[SPECULAR] oSpecular=iSpecular;",
         {"ATTRIB iPos = vertex.attrib[0];", "ATTRIB iSpecular = vertex.attrib[4];"},
         {"OUTPUT oSpecular = result.color.secondary;"}},
        {"both colours and two mappings",
         "XYZ DIFFUSE SPECULAR",
         "[MAPPING4] oTexture4=iPos; [SPECULAR] oSpecular=iSpecular; [DIFFUSE] "
         "oDiffuse=iDiffuse; [MAPPING2] oTexture2=iPos;",
         {"ATTRIB iPos = vertex.attrib[0];", "ATTRIB iDiffuse = vertex.attrib[3];",
          "ATTRIB iSpecular = vertex.attrib[4];"},
         {"OUTPUT oDiffuse = result.color.primary;", "OUTPUT oSpecular = result.color.secondary;",
          "OUTPUT oTexture2 = result.texcoord[2];", "OUTPUT oTexture4 = result.texcoord[4];"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program = CompileArb(std::string("[VERTEXFORMAT] ") + c.format +
                                     "\n[TECHNIQUE]\n[PASS0] " + c.sections + "\n");
        EXPECT_EQ(LinesStarting(program.text, "ATTRIB"), c.attributes);
        EXPECT_EQ(LinesStarting(program.text, "OUTPUT"), c.outputs);
    }
}

// Only some parameters use up program.env registers: a takes 0, v[3] takes 1 to 3, M[2] takes two
// matrices of four rows, 4 to 11, and b gets 12. The constant k is written as a literal, d has no
// value, and the single matrices m and n count separately through state.matrix.program.
TEST(ArbProgramTest, ParametersInRegisterOrder) {
    // The script does not declare these; they follow its own parameters at the end of the list.
    const Expected trig = {
        "PARAM trigo_mod = { 3.1416,0.1592,6.2832,4.7124 };",
        "PARAM trigo_cst = { 0.0000,1.5708,1.0000,3.1416 };",
        "PARAM trigo_cst2 = { 0.1667,0.0083,0.0002,0.5000 };",
        "PARAM trigo_cst3 = { 0.3333,0.1333,0.0540,0.1000 };",
        "PARAM trigo_cst4 = { -0.3333,0.2000,-0.1429,0.2500 };",
    };
    Expected expected = {
        "PARAM a = program.env[0];",
        "PARAM k = { 1.0000,2.0000,3.0000,4.0000 };",
        "PARAM v[3] = { program.env[1..3] };",
        "PARAM m[4] = { state.matrix.program[0] };",
        "PARAM M[8] = { program.env[4..11] };",
        "PARAM d;",
        "PARAM n[4] = { state.matrix.program[1] };",
        "PARAM b = program.env[12];",
    };
    expected.insert(expected.end(), trig.begin(), trig.end());
    const char* script =
        "[VERTEXFORMAT] XYZ\n[DEFINES] VECTOR a; CONST k=1,2,3,4; VECTOR v[3]; MATRIX m; MATRIX "
        "M[2];\n"
        "DWORD d; MATRIX n; VECTOR b;\n[TECHNIQUE]\n[PASS0] [POSITION] oPos=iPos;\n";
    // The Direct3D bit beside the ARB one changes no value text.
    for (ScriptCompileFlags flags : {kArbFlags, kArbFlags | SCF_D3D}) {
        SCOPED_TRACE(flags);
        Program program = CompileArb(script, flags);
        EXPECT_EQ(LinesStarting(program.text, "PARAM"), expected);
    }
}

// The declarations run without gaps from r0 to the highest register in use. The variables a and b
// with one scratch register make three, while the select register r11 brings twelve lines by
// itself.
TEST(ArbProgramTest, TemporariesOfAPass) {
    struct Case {
        const char* name;
        const char* statements;
        std::size_t temporaries;
    } const cases[] = {
        {"variables and a scratch temporary", "a=iPos+iNorm; b=a*a+iPos; oPos=b;", 3},
        {"nothing but an output", "oPos=iPos;", 0},
        {"a conditional's select register is r11",
         "if(iPos.x>iNorm.x){oPos=iPos;}else{oPos=iNorm;}", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program = CompileArb(std::string("[VERTEXFORMAT] XYZ NORMAL\n[TECHNIQUE]\n"
                                                 "[PASS0] [POSITION] ") +
                                     c.statements + "\n");
        Expected temps;
        // Builds the names r0, r1 and so on, so a gap or a different order fails as well as a
        // wrong count.
        for (std::size_t t = 0; t < c.temporaries; ++t) {
            temps.push_back("TEMP r" + std::to_string(t) + ";");
        }
        EXPECT_EQ(LinesStarting(program.text, "TEMP"), temps);
    }
}

// Undeclared names such as x, y and i become temporaries, numbered from r0, and intermediate
// results take the next free one. A matrix is four rows, so M[1] starts at row 1 * 4 = 4.
TEST(ArbProgramTest, InstructionsOfStatements) {
    struct Case {
        const char* name;
        const char* statements;
        // For floor, EXP puts the fractional part of its source in y, and subtracting that leaves
        // the whole part: 2.75 - 0.75 = 2. DP3 writes its sum to all four components, which is why
        // RSQ can read w in normalise. The 3 x 3 product fills only x, y and z, so w is set from
        // trigo_cst.x, which is 0.0000.
        Expected lines;
    } const cases[] = {
        {"an element by a constant index", "oPos=v[2];", {"MOV oPos,v[2];"}},
        {"an element by a computed index",
         "i=iPos.x; oPos=v[i.x];",
         {"MOV r0,iPos.x;", "ARL A0.x,r0.x;", "MOV oPos,v[A0.x];"}},
        {"a matrix of an array",
         "oPos=iPos*4M[1];",
         {"DP4 oPos.x,iPos,M[4];", "DP4 oPos.y,iPos,M[5];", "DP4 oPos.z,iPos,M[6];",
          "DP4 oPos.w,iPos,M[7];"}},
        {"a 3 x 3 product sets w to 0",
         "x=iPos*3m;",
         {"DP3 r0.x,iPos,m[0];", "DP3 r0.y,iPos,m[1];", "DP3 r0.z,iPos,m[2];",
          "MOV r0.w,trigo_cst.x;"}},
        {"mul", "x=mul(a,b);", {"MUL r0,a,b;"}},
        {"dot", "x=dot(a,b);", {"DP3 r0,a,b;"}},
        {"mul_x2 scales into a temporary", "x=mul_x2(a,b);", {"ADD r1,a,a;", "MUL r0,r1,b;"}},
        {"mul_x4 scales into a temporary",
         "x=mul_x4(a,b);",
         {"ADD r1,a,a;", "ADD r1,r1,r1;", "MUL r0,r1,b;"}},
        {"mul_x2 of a compiled argument",
         "x=mul_x2(a+b,iPos);",
         {"ADD r1,a,b;", "ADD r2,r1,r1;", "MUL r0,r2,iPos;"}},
        {"rsq returns its temporary", "x=rsq(a);", {"RSQ r1,a.w;", "MOV r0,r1;"}},
        {"normalise", "x=normalise(a);", {"DP3 r1,a,a;", "RSQ r1,r1.w;", "MUL r0,a,r1;"}},
        {"exp2 and log2", "x=exp2(a.x); y=log2(a.y);", {"EX2 r0,a.x;", "LG2 r1,a.y;"}},
        {"abs", "x=abs(a);", {"MAX r0,a,-a;"}},
        {"lit", "x=lit(a);", {"LIT r0,a;"}},
        {"floor of one component into a whole register",
         "x=floor(a.x);",
         {"EXP r1.y,a.x;", "ADD r0.x,-r1.y,a.x;", "MOV r0.yzw,r0.x;"}},
        {"sge and max", "x=sge(a,b); y=max(a,b);", {"SGE r0,a,b;", "MAX r1,a,b;"}},
        {"cross product", "x=a^b;", {"MUL r1,a.yzxw,b.zxyw;", "MAD r0,-a.zxyw,b.yzxw,r1;"}},
        {"interpolation",
         "oPos=interpolation(iPos,iNorm,a.x,a.y,m);",
         {"MUL r0,iPos,a.x;", "MAD r0,iNorm,a.y,r0;", "DP4 oPos.x,r0,m[0];", "DP4 oPos.y,r0,m[1];",
          "DP4 oPos.z,r0,m[2];", "DP4 oPos.w,r0,m[3];"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program =
            CompileArb(std::string("[VERTEXFORMAT] XYZ NORMAL\n[DEFINES] VECTOR a; VECTOR b; "
                                   "VECTOR v[3]; MATRIX m; MATRIX M[2];\n[TECHNIQUE]\n"
                                   "[PASS0] [POSITION] ") +
                       c.statements + "\n");
        // The whole list is compared, so an extra MOV or another register number fails too.
        EXPECT_EQ(Instructions(program.text), c.lines);
    }
}

TEST(ArbProgramTest, AssemblyReplacesTheOutputAndLeavesDirect3DAlone) {
    EffectScriptCompiler context;
    context.Reset();
    ASSERT_TRUE(context.Parse(FeatherScript().c_str(), kArbFlags)) << context.errorText;
    std::string first = TextOf(context);
    // Assembling again must replace the earlier output; if it appended, the second text would be
    // longer than the first.
    EXPECT_EQ(TextOf(context), first) << "a second assembly gives the same text";
    ExpectWellFormed(first);
    // A pass with no lists of its own assembles empty ones; the parameters stay.
    for (std::int32_t pass : {1, 8, -1, 1000}) {
        // Includes a negative and a far too large pass number, which must give the same kind of
        // empty program as an unused pass.
        SCOPED_TRACE(pass);
        std::string other = TextOf(context, pass);
        EXPECT_EQ(other.find("TEMP"), std::string::npos);
        EXPECT_EQ(other.find("ATTRIB"), std::string::npos);
        EXPECT_NE(other.find("PARAM fade = program.env[0];"), std::string::npos);
        ExpectWellFormed(other);
    }

    EffectScriptCompiler d3d;
    d3d.Reset();
    ASSERT_TRUE(d3d.Parse(FeatherScript().c_str(), 0x13802)) << d3d.errorText;
    // Holds a copy of the lines, so the comparison after WriteArbHeader is against the state
    // before the call.
    Expected before = Lines(d3d.outputLines);
    d3d.WriteArbHeader(0);
    EXPECT_EQ(Lines(d3d.outputLines), before);
}

}  // namespace
