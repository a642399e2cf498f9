/*
 * Tests two text stages of the script compiler: turning if/else blocks into select statements, and
 * reading macro definitions, whose bodies go through the same lowering. The conditional tests call
 * LowerConditionals directly through a helper, while the macro tests read a whole script and copy
 * the resulting list out of the context. The tables of malformed input check the start of the
 * message and usually what is still produced from the rest of the text, since reading goes on
 * after a fault.
 */
#include "fxscript/conditionals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

namespace {

// Holds copies, so the lowered buffer and the local error text can go away before a test compares
// them.
struct Lowered {
    std::string text;
    std::string error;  // empty: no error
};

// The error channel writes into a buffer of the caller's, so errors.text is set before the call.
// The returned text belongs to the caller and is freed once copied. The expectation before the
// return catches a failure that left no message, which would otherwise look like success.
Lowered Lower(const std::string& statements) {
    char errorText[kErrorTextSize] = "";
    ScriptErrorChannel errors;
    errors.text = errorText;
    char* lowered = LowerConditionals(statements.c_str(), errors);
    Lowered result{lowered, errors.Failed() ? errorText : ""};
    FreeText(lowered);
    EXPECT_EQ(errors.Failed(), !result.error.empty());
    return result;
}

// The two selectors are complementary: ifelse.x is 1 where a is at least b, ifelse.y is 1 where a
// is below b, and the other is 0. With a=3 and b=2 they are 1 and 0, so
// (then)*ifelse.x+(else)*ifelse.y gives the then-value. Equal operands give 1 and 0 as well, which
// is why ">" and ">=" lower to the same text.
constexpr const char* kSelect = "ifelse.x=sge(a,b)\nifelse.y=slt(a,b)\n";

TEST(ConditionalsTest, LoweringGivesSelectStatements) {
    // Each ";" ends a line, so an empty statement leaves an empty line. A variable that only one
    // block assigns gets itself as its other value and so keeps it: in the worked example r1 has
    // no else-value and becomes (d)*ifelse.x+(r1)*ifelse.y. For "<" and "<=" the operands change
    // places instead of the blocks.
    struct Case {
        const char* name;
        const char* text;
        std::string lowered;
    } const cases[] = {
        {"worked example", "if(a.x>b.x){r0=c;r1=d;}else{r0=e;}r2=f;",
         "ifelse.x=sge(a.x,b.x)\nifelse.y=slt(a.x,b.x)\nr0=(c)*ifelse.x+(e)*ifelse.y\n"
         "r1=(d)*ifelse.x+(r1)*ifelse.y\nr2=f\n"},
        {"plain statements one per line", "a=b;;c=d;", "a=b\n\nc=d\n"},
        {"no else-block", "if(a>b){x=1;}", std::string(kSelect) + "x=(1)*ifelse.x+(x)*ifelse.y\n"},
        {"empty then-block", "if(a>b){}else{y=5;}",
         std::string(kSelect) + "y=(y)*ifelse.x+(5)*ifelse.y\n"},
        {"less than swaps the operands", "if(a<b){x=1;}else{x=2;}",
         "ifelse.x=sge(b,a)\nifelse.y=slt(b,a)\nx=(1)*ifelse.x+(2)*ifelse.y\n"},
        {"greater or equal is greater", "if(a>=b){x=c;}",
         std::string(kSelect) + "x=(c)*ifelse.x+(x)*ifelse.y\n"},
        {"less or equal is less", "if(b<=a){x=c;}",
         std::string(kSelect) + "x=(c)*ifelse.x+(x)*ifelse.y\n"},
        {"last assignment in a block wins", "if(a>b){x=c;x=d;}",
         std::string(kSelect) + "x=(d)*ifelse.x+(x)*ifelse.y\n"},
        {"condition with parentheses", "if((a+b)>c){x=d;}",
         "ifelse.x=sge((a+b),c)\nifelse.y=slt((a+b),c)\nx=(d)*ifelse.x+(x)*ifelse.y\n"},
        {"two conditionals", "if(a>b){x=c;}if(a<b){y=d;}",
         std::string(kSelect) +
             "x=(c)*ifelse.x+(x)*ifelse.y\nifelse.x=sge(b,a)\nifelse.y=slt(b,a)\n"
             "y=(d)*ifelse.x+(y)*ifelse.y\n"},
        {"if( inside a statement is no conditional", "x=modif(a);", "x=modif(a)\n"},
        {"a name beginning with else is no else-block", "if(a>b){x=c;}elseVal=1;",
         std::string(kSelect) + "x=(c)*ifelse.x+(x)*ifelse.y\nelseVal=1\n"},
        {"else after empty statements", "if(a>b){x=c;};;else{x=d;}",
         std::string(kSelect) + "x=(c)*ifelse.x+(d)*ifelse.y\n"},
        {"empty statements without else stay", "if(a>b){x=c;};y=d;",
         std::string(kSelect) + "x=(c)*ifelse.x+(x)*ifelse.y\n\ny=d\n"},
        {"statement right after the brace", "if(a>b){x=c;}y=d;",
         std::string(kSelect) + "x=(c)*ifelse.x+(x)*ifelse.y\ny=d\n"},
        {"swizzles and selections are not variables", "if(a>b){p.x=q.x;s=t.p;}",
         std::string(kSelect) +
             "p.x=(q.x)*ifelse.x+(p.x)*ifelse.y\ns=(t.p)*ifelse.x+(s)*ifelse.y\n"},
        // A right-hand side that reads an assigned variable is selected in order.
        {"self-dependent assignments", "if(x>y){a=a+1;a=a*2;}",
         "ifelse.x=sge(x,y)\nifelse.y=slt(x,y)\na=(a+1)*ifelse.x+(a)*ifelse.y\na=(a*2)*ifelse.x+(a)"
         "*ifelse.y\n"},
        {"swap across the blocks", "if(a>b){p=q;q=p;}else{q=r;}",
         std::string(kSelect) + "p=(q)*ifelse.x+(p)*ifelse.y\nq=(p)*ifelse.x+(q)*ifelse.y\n"
                                "q=(q)*ifelse.x+(r)*ifelse.y\n"},
        {"matrix product names the matrix", "if(a>b){M=c;d=v*4M;}",
         std::string(kSelect) + "M=(c)*ifelse.x+(M)*ifelse.y\nd=(v*4M)*ifelse.x+(d)*ifelse.y\n"},
    };
    // Normally each variable gets one select with its last value. When a right-hand side reads an
    // assigned variable, each assignment gets its own select, in order. For "a=a+1;a=a*2" with a=3
    // and a true condition this gives 4 and then 8; keeping just the last assignment would give 6.
    for (const Case& c : cases) {
        Lowered result = Lower(c.text);
        EXPECT_EQ(result.text, c.lowered) << c.name;
        EXPECT_EQ(result.error, "") << c.name;
    }
}

TEST(ConditionalsTest, MalformedConditionalsAreErrors) {
    // The condition is 2 + 520 = 522 characters long, over the limit of 511.
    const std::string longCondition = "if(a>" + std::string(520, 'b') + "){x=c;}y=d;";
    // The three assignments are 1002, 1002 and 102 characters, each under the limit for one
    // assignment; with their semicolons they make 2109, so it is the block's limit of 2047 that is
    // exceeded.
    const std::string longBlock = "if(a>b){x=" + std::string(1000, 'c') +
                                  ";y=" + std::string(1000, 'c') + ";z=" + std::string(100, 'c') +
                                  ";}y=d;";
    // The reverse case: the second assignment has 1102 characters, over 1023, while the block as a
    // whole stays well under 2047.
    const std::string longAssignment = "if(a>b){x=1;y=" + std::string(1100, 'c') + ";}";
    // The lowered text shows where reading resumes. After "if(a>b)x=c;" it goes on behind the
    // first semicolon, so a brace left over from a broken block comes out as plain text. A
    // condition that is no valid comparison, but has well-formed blocks, takes the whole
    // conditional with it: only "z=w" remains.
    struct Case {
        std::string text;
        const char* error;
        const char* lowered;  // what the rest of the section still gives (null: not checked)
    } const cases[] = {
        {"if(a>b{x=c;}y=d;", "Error: a conditional's condition does not close", "}y=d\n"},
        {"if(a>b)x=c;y=d;", "Error: a conditional without '{'", "y=d\n"},
        {"if(a>b){x=c;", "Error: a conditional's block does not close", ""},
        {"if(a>b){x=c;}else{y=d;", "Error: a conditional's block does not close", "else{y=d\n"},
        {"if(a>b){if(c>d){x=1;}y=2;}", "Error: a conditional inside a conditional's block",
         "}y=2\n}\n"},
        {"if(a>b){x=c;phase;}", "Error: 'phase' inside a conditional's block is no assignment",
         "phase\n}\n"},
        {"if(a>b){foo(a);}", "Error: 'foo(a)' inside a conditional's block", "}\n"},
        {"if(a==b){x=c;}z=w;", "Error: condition 'a==b' compares nothing", "z=w\n"},
        {"if(a!=b){x=c;}", "Error: condition 'a!=b' compares nothing", ""},
        {"if(a){x=c;}", "Error: condition 'a' compares nothing", ""},
        {"if(a>b>c){x=d;}", "Error: condition 'a>b>c' is not one comparison", ""},
        {"if(>b){x=d;}", "Error: condition '>b' is not one comparison", ""},
        {"if(a>b){ifelse.x=c;}", "Error: a conditional's block assigns the select register", "}\n"},
        {longCondition, "Error: a condition of more than 511", "}y=d\n"},
        {longBlock, "Error: a conditional's block of more than 2047", nullptr},
        {longAssignment, "Error: an assignment of more than 1023 characters in a block", nullptr},
    };
    for (const Case& c : cases) {
        Lowered result = Lower(c.text);
        // Only the start of the message is compared, so a case need not spell out the rest of it.
        EXPECT_EQ(result.error.substr(0, std::string(c.error).size()), c.error)
            << c.text << ": " << result.error;
        if (c.lowered != nullptr) {
            EXPECT_EQ(result.text, c.lowered) << c.text;
        }
    }
}

TEST(ConditionalsTest, RecordBranchAssignmentKeepsFirstOrderAndLastValue) {
    BranchList list;
    // The flag tells which block the assignment is in: true for the then-block, false for the
    // else-block.
    RecordBranchAssignment("a=1", list, true);
    RecordBranchAssignment("b=2", list, false);
    RecordBranchAssignment("a=3", list, true);
    // A statement without "=" assigns nothing and adds no entry.
    RecordBranchAssignment("phase", list, true);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.head->value.name, "a");
    EXPECT_STREQ(list.head->value.thenText, "3");
    // Null marks a block that does not assign the variable; "a" was recorded for the then-block
    // alone.
    EXPECT_EQ(list.head->value.elseText, nullptr);
    EXPECT_STREQ(list.tail->value.name, "b");
    EXPECT_STREQ(list.tail->value.elseText, "2");
}

struct Macro {
    std::string name;
    std::string params;
    std::string body;
    bool operator==(const Macro&) const = default;
};

// Lets gtest print a macro readably when a comparison of lists fails. It has to stand in the
// namespace of Macro to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Macro& macro) {
    return out << macro.name << "(" << macro.params << "){" << macro.body << "}";
}

struct MacroRun {
    std::vector<Macro> macros;
    std::string error;
};

// Reads a script in a context of its own and returns copies, since the context ends with this
// function. The macros are collected even when reading fails, which lets the error tests see which
// definitions outlived the fault.
MacroRun ReadMacroScript(const std::string& script) {
    EffectScriptCompiler context;
    context.Reset();
    ScriptOutline outline;
    bool ok = context.ReadScript(script.c_str(), SCF_D3D, outline);
    MacroRun run;
    for (MacroList::Node* node = context.macros.head; node != nullptr; node = node->next) {
        run.macros.push_back({node->value.name, node->value.params, node->value.body});
    }
    if (!ok) run.error = context.errorText;
    return run;
}

TEST(MacrosTest, DefinitionsAreRead) {
    // Bodies are compared in their stored form: blanks and tabs are gone, and both a ";" and a
    // line break of the script leave a line break. "t;" at the end of a line therefore becomes "t"
    // followed by two breaks. Conditionals are already lowered in the stored body.
    struct Case {
        const char* name;
        const char* script;
        std::vector<Macro> macros;
    } const cases[] = {
        {"two one-line definitions",
         "[MACROS]\nmac1(a){r0=a;}\nmac2(b){r1=b;}\n",
         {{"mac1", "a", "r0=a\n"}, {"mac2", "b", "r1=b\n"}}},
        {"header and braces on lines of their own",
         "[MACROS]\nlen2(v, w)\n{\n\tt = v*w;\n\tt;\n}\n",
         {{"len2", "v,w", "\nt=v*w\n\nt\n\n"}}},
        {"conditional in a body, else on its own line",
         "[MACROS]\nm(a,b){\nif(a>b){x=a;}\nelse{x=b;}\nx;\n}\n",
         {{"m", "a,b",
           "\nifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(a)*ifelse.x+(b)*ifelse.y\n\nx\n\n"}}},
        {"same name twice, both kept in order",
         "[MACROS]\nf(a){a;}\nf(b){b;}\n",
         {{"f", "a", "a\n"}, {"f", "b", "b\n"}}},
        {"a later section appends",
         "[MACROS]\nf(a){a;}\n[POSITION] x=y;\n[MACROS]\ng(){r0=c;}\n",
         {{"f", "a", "a\n"}, {"g", "", "r0=c\n"}}},
        {"text after the last definition is ignored",
         "[MACROS]\nf(a){a;}\ntrailing\n",
         {{"f", "a", "a\n"}}},
    };
    for (const Case& c : cases) {
        MacroRun run = ReadMacroScript(c.script);
        EXPECT_EQ(run.error, "") << c.name;
        EXPECT_EQ(run.macros, c.macros) << c.name;
    }
}

TEST(MacrosTest, MalformedDefinitionsAreErrors) {
    // Builds a header with 17 parameters, a to q, one more than allowed. The valid macro after it
    // shows that the refusal costs only the definition at fault.
    std::string manyParams = "[MACROS]\nm(";
    for (int i = 0; i < 17; ++i) {
        if (i > 0) manyParams += ',';
        manyParams += static_cast<char>('a' + i);
    }
    manyParams += "){a;}\nok(a){a;}\n";
    // Broken over lines so that no single line passes 1023 characters; only the sum of about 2100
    // is over the body's limit.
    const std::string longBody = "[MACROS]\nm(a){x=" + std::string(1000, 'b') +
                                 ";\ny=" + std::string(1000, 'c') +
                                 ";\nz=" + std::string(100, 'd') + ";}\n";
    // Split in the same way: each line has some 600 characters, but the header joined from both
    // has about 1200.
    const std::string longHeader =
        "[MACROS]\nm(" + std::string(600, 'a') + "\n," + std::string(600, 'b') + "){a;}\n";
    // The macros are those still read despite the error. A stray "}" does not harm the definition
    // after it, and a bad header loses its own macro but not the next one. The if/else refused
    // here has its blocks on the header's line; DefinitionsAreRead accepts the same conditional on
    // lines of its own.
    struct Case {
        std::string script;
        const char* error;
        std::vector<Macro> macros;
    } const cases[] = {
        {"[MACROS]\n}\nm(a){a;}\n",
         "Error: a '}' outside any macro definition",
         {{"m", "a", "a\n"}}},
        {"[MACROS]\nm(a){a;\n", "Error: the last macro definition does not close", {}},
        {"[MACROS]\nm{a;}\nn(b){b;}\n",
         "Error: macro header 'm' is not name(parameters)",
         {{"n", "b", "b\n"}}},
        {"[MACROS]\nm(a{a;}\n", "Error: macro header 'm(a' is not name(parameters)", {}},
        {"[MACROS]\nm(a)x{a;}\n", "Error: macro header 'm(a)x' is not name(parameters)", {}},
        {"[MACROS]\n1m(a){a;}\n", "Error: macro name '1m' is not a name", {}},
        {manyParams, "Error: macro 'm' has more than 16 parameters", {{"ok", "a", "a\n"}}},
        {"[MACROS]\nm(a){if(a>b){x=a;}else{x=b;}x;}\n",
         "Error: a block inside the body of macro 'm'",
         {}},
        {longBody, "Error: the body of macro 'm' has more than 2047", {}},
        {longHeader, "Error: a macro header of more than 1023", {}},
    };
    for (const Case& c : cases) {
        MacroRun run = ReadMacroScript(c.script);
        EXPECT_EQ(run.error.substr(0, std::string(c.error).size()), c.error)
            << c.script << ": " << run.error;
        EXPECT_EQ(run.macros, c.macros) << c.script;
    }
}

}  // namespace
