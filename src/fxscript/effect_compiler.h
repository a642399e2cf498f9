// The compiler context: the whole state of one compile of an effect script.
//
// A container makes one context per script, calls Reset, has Parse fill it and
// BuildText join its lines, and calls Clear before deleting it. The context
// holds the declared constants and the registers they occupy, the maps from the
// script's input and output names to shader registers, the temporary-register
// counters, the cache of resolved names, every pass's render states, the macros
// and the lists of generated lines.
//
// Every fault found in the script goes to one error channel (errors): the first
// message lands in errorText, and Parse returns false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fxscript/builtin_functions.h"
#include "fxscript/compiler_lists.h"
#include "fxscript/render_states.h"
#include "fxscript/script_errors.h"
#include "fxscript/script_outline.h"
#include "fxscript/script_types.h"

struct CpuProgram;  // the CPU target's program, built by its back end

constexpr std::int32_t kTargetPassLists = 8;

class EffectScriptCompiler {
public:
    EffectScriptCompiler();
    EffectScriptCompiler(const EffectScriptCompiler&) = delete;
    EffectScriptCompiler& operator=(const EffectScriptCompiler&) = delete;
    ~EffectScriptCompiler();

    // Empties everything a compile fills, so a context can compile again.
    void Reset();
    // Frees everything the context owns.
    void Clear();

    // Compiles a script into outputLines: the first phase reads it, the second
    // writes the effect text. False when the script had any error; errorText
    // holds the first message.
    bool Parse(const char* script, ScriptCompileFlags flags);
    // The first phase of Parse: reads the script section by section into the
    // context and into the outline. False on any error.
    bool ReadScript(const char* script, ScriptCompileFlags flags, ScriptOutline& outline);
    // The second phase of Parse: declarations, the chosen technique and its
    // passes, written from the outline into outputLines.
    void WriteEffect(ScriptOutline& outline, ScriptCompileFlags flags);
    // True when a fault other than a render-state one was found: no effect may be
    // made from this compile.
    bool ScriptRefused() const { return errors.scriptFailed != 0; }

    // The fixed lines of the effect text around the compiled statements.
    void OpenPass(std::int32_t pass);
    void WriteVertexShader(std::int32_t pass, std::uint32_t flags, std::uint32_t sectionMask);
    void CloseVertexShader();
    void WritePixelShader(std::int32_t pass, std::uint32_t flags, std::uint32_t sectionMask);
    void ClosePixelShader();
    void ClosePass();
    // The attribute, output and address lines of a pass's ARB program.
    void WriteArbDeclarations(std::int32_t pass, std::uint32_t flags, std::uint32_t sectionMask);
    // Replaces outputLines with the ARB program of the pass; nothing for the
    // Direct3D target. The CPU target's lists stay empty, so its text is the
    // header and "END" alone.
    void WriteArbHeader(std::int32_t pass);
    // The whole text, indented two blanks per brace level, as one malloc block
    // the caller frees with free. Null when the compile was refused or the
    // memory cannot be had.
    char* BuildText(std::int32_t pass);

    // Vertex constants. The Declare operations take ownership of the name (also
    // when they refuse it, for a full table) and return whether it was declared.
    bool DeclareConstant(char* name, ConstantType type);
    bool DeclareConstantArray(char* name, ConstantType type, std::int32_t count);
    // Stores the owned value text at the constant's register; -1, with the text
    // freed and nothing stored, when no constant has the name.
    std::int32_t SetConstantValue(const char* name, char* value);
    bool DeclarePixelConstant(char* name);
    std::int32_t SetPixelConstantValue(const char* name, char* value);
    // Lookups; the highest matching register or slot wins. A hit sets foundIndex
    // and foundSize, a miss leaves them.
    const char* FindConstant(const char* name);
    const char* FindPixelConstant(const char* name);
    std::int32_t TakeFoundRange() const { return foundIndex; }
    std::int32_t TakeFoundSlot() const { return foundIndex; }
    bool DeclareTexture(char* name);

    // Name maps of the target.
    void AddInputName(const char* scriptName, const char* targetName);
    void AddOutputName(const char* scriptName, const char* targetName);
    const NameMapEntry* FindInputName(const char* name) const;
    const NameMapEntry* FindOutputName(const char* name) const;
    void RegisterShaderNames(ScriptCompileFlags flags);
    // Whether the operand's name, without sign and selection, is an output name.
    bool IsOutputOperand(const char* operand) const;
    // Whether a name belongs to the compiler: its constants, the select register,
    // the pixel result, the name maps of every target, or a temporary register.
    static bool IsReservedName(const char* name);

    // Temporaries.
    std::int32_t FirstFreeTemp() const { return firstFreeTemp; }
    std::int32_t AllocTemp();
    void ClearSymbolCache();

    // Appends a line; a line of more than 511 characters is an error and is not
    // appended.
    void EmitLine(LineList& lines, const char* line);
    void EmitFormattedLine(LineList& lines, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Appends the state lines of a technique slot's pass to outputLines.
    void WritePassStates(std::int32_t slot, std::int32_t pass);
    // Reads a gathered "[MACROS]" section into macros.
    void ReadMacros(const char* text);

    // Operands, statements and expressions (the D3D target fully; the ARB and
    // CPU targets reach their seams). Results are scratch strings, valid until
    // the scratch pool is reset before the next statement.
    //
    // The register text of one operand: a sign, a name, an index and a selection.
    char* ResolveOperand(const char* operand);
    // Before a shader's first section compiles: notes the registers its
    // statements write directly and whether they name "ifelse", so that no
    // variable or temporary of the shader is handed those registers.
    void PrepareShaderRegisters(const char* shaderText);
    // Compiles the statements of one section (blanks removed, one per line).
    void CompileBlock(const char* text, LineList& lines);
    // Gives a statement's left-hand side its register; the first pass of a block.
    void DeclareTarget(const char* statement, LineList& lines);
    // Compiles one statement; final is 1 for the last one of an ARB fragment
    // block, which writes the fragment result.
    void CompileAssignment(const char* statement, LineList& lines, std::int32_t final);
    // Expands a macro call with its argument text; the value ends in destination
    // (when it is not null), which is returned.
    char* ExpandMacroCall(const MacroDefinition& definition, const char* arguments,
                          const char* destination, LineList& lines);
    // Compiles an expression towards destination; returns the register that
    // holds the value.
    char* CompileExpression(const char* expression, const char* destination, LineList& lines);
    // Built-in functions, by their index in the dispatch order.
    char* CompileBuiltin(std::int32_t builtin, const char* call, const char* destination,
                         LineList& lines);
    // The helpers of the built-in families that the table of built-ins names
    // (builtin_families.cpp, trig_functions.cpp).
    char* CompileSampleCall(const BuiltinCall& call);
    char* CompileCoordCall(const BuiltinCall& call);
    char* CompileProductCall(const BuiltinCall& call);
    char* CompileLerpCall(const BuiltinCall& call);
    char* CompileReciprocalSqrtCall(const BuiltinCall& call);
    char* CompileLengthCall(const BuiltinCall& call);
    char* CompileReciprocalCall(const BuiltinCall& call);
    char* CompileUnaryCall(const BuiltinCall& call);
    char* CompileTangentCall(const BuiltinCall& call);
    char* CompileFloorCall(const BuiltinCall& call);
    char* CompileTrigonometricCall(const BuiltinCall& call);
    char* CompileInterpolationCall(const BuiltinCall& call);
    char* CompileExtremumCall(const BuiltinCall& call);
    char* CompilePlaneCall(const BuiltinCall& call);
    char* CompileComparisonCall(const BuiltinCall& call);

    // Reports a fault of the script and gives the empty text, for a generator
    // that has no register to return.
    char* Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Members, in the order the rest of the compiler knows them.
    TargetMode targetMode;
    std::int32_t foundIndex;
    std::int32_t foundSize;
    std::int32_t firstFreeTemp;
    std::int32_t nextTemp;
    LineList outputLines;
    LineList arbVertexLines[kTargetPassLists];
    LineList arbFragmentLines[kTargetPassLists];
    LineList arbParamLines;
    LineList arbFragmentParamLines;
    LineList arbTempLines[kTargetPassLists];
    std::int32_t tempHighWater;
    CpuProgram* cpuPrograms[kTargetPassLists];
    CpuProgram* currentCpuProgram;
    std::uint8_t inMacroExpansion;
    char* pixelConstantNames[kPixelConstantSlots];
    char* pixelConstantValues[kPixelConstantSlots];
    char* constantValues[kConstantRegisters];
    float pixelConstantNumbers[kPixelConstantSlots][4];
    float constantNumbers[kConstantRegisters][4];
    char* constantNames[kConstantRegisters];
    std::int32_t constantTypes[kConstantRegisters];
    std::int32_t nextFreeRegister;
    char* textureNames[kTextureSlots];
    std::int32_t textureCount;
    NameMapEntry inputMap[kNameMapSize];
    std::int32_t inputCount;
    NameMapEntry outputMap[kNameMapSize];
    std::int32_t outputCount;
    SymbolCacheList symbolCache;
    SymbolCacheList macroLocalNames;
    PassStateRecord passStates[kTechniqueSlots * kPassesPerTechnique];
    LineList* currentLines;
    std::int32_t chosenTechnique;
    char errorText[kErrorTextSize];
    MacroList macros;
    std::uint32_t phaseEmitted;
    std::uint8_t pixelShaderMode;
    std::int32_t pixelConstantCount;
    std::int32_t macroSavedTemp;
    std::uint8_t destinationShared;
    ScriptErrorChannel errors;
    // Bit n set: rn is written directly by the current shader (or is the select
    // register), so no variable or temporary is handed it.
    std::uint32_t reservedTemps;
    std::int32_t expressionDepth;
    std::int32_t macroDepth;

private:
    void FreeOwnedTexts();
    void ReleaseCpuPrograms();
    void ResetCounters();
    bool RegistersFree(const char* name, std::int32_t registers);
    std::int32_t TakeVariableRegister(bool pixelResult);
    void CacheSymbol(SymbolCacheList& list, SymbolKind kind, const char* registerText,
                     const char* name);
    // Every instruction the compiler writes goes through EmitOp, which gives it
    // the form of the target (instruction_emit.cpp).
    void EmitOp(std::int32_t row, const char* dest, const char* a, const char* b = nullptr,
                const char* c = nullptr);
    void EmitOp(const InstructionForm& form, const char* dest, const char* a,
                const char* b = nullptr, const char* c = nullptr);
    // The CPU target's record of an instruction, and the record a built-in
    // writes for its whole call.
    void EmitRecord(const InstructionForm& form, const char* dest, const char* a, const char* b,
                    const char* c);
    void EmitCallRecord(const BuiltinCall& call, const char* dest, const char* a,
                        const char* b = nullptr);
    char* RecordSource(const char* source);
    // Operand resolution's steps (operand_resolver.cpp): an array element's
    // index, and the register text of a constant by how it was indexed.
    struct ArrayReference {
        bool relative = false;    // a computed index, in the address register
        bool arbElement = false;  // a constant index under the ARB target
        std::int32_t element = 0;
    };
    bool ResolveArrayIndex(const char* working, char* name, std::size_t nameSize,
                           const char*& selection, ArrayReference& reference);
    char* FormatConstantOperand(const char* registerText, const char* name,
                                const ArrayReference& reference, const char* selection);
    char* EvaluateOperand(const char* text, LineList& lines);
    char* CompileSum(const char* left, const char* right, std::int32_t sign,
                     const char* destination, LineList& lines);
    char* CompileProduct(const char* op, const char* left, const char* right,
                         const char* destination, LineList& lines);
    char* CompileCall(const char* text, const char* destination, LineList& lines);
    // Built-in helpers (builtin_functions.cpp, builtin_families.cpp).
    char* NewTemporary();
    char* OperandArgument(const BuiltinCall& call, const char* text);
    void EvaluateArguments(const BuiltinCall& call, char** values);
    void EvaluatePair(const BuiltinCall& call, char*& a, char*& b, char*& w);
    bool EmitMatrixProduct(bool four, const char* dest, const char* vector, const char* matrix);
    char* EvaluateIntoTemporary(const char* text, LineList& lines, char** temporary);
    char* EvaluateIntoDestination(const char* text, const char* destination, LineList& lines);
    char* CompilerConstant(const char* name);
    char* SeparateReadPort(const char* other, const char* operand);
    // Second-phase steps (output_driver.cpp).
    void DeclareCompilerConstants(const ScriptOutline& outline, ScriptCompileFlags flags);
    void WriteDeclarations();
    bool StartCpuProgram(std::int32_t pass);
    void WritePass(const ScriptOutline& outline, std::int32_t slot, std::int32_t pass,
                   ScriptCompileFlags flags);
};
