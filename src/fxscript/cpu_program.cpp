/*
 * Builds the CPU vertex program: operand texts are parsed, resolved to register addresses and
 * stored as records ready for their evaluators. Append drives this by calling ParseOperand for
 * each operand, which leaves its result in three globals, and then Register or MatrixSlot to turn
 * that result into a pointer. Whether a constant has been loaded decides if its number means a
 * vector or a matrix, so SetConstant has to run before the records that use the constant are
 * appended. AllocBuffers forgets which constants were loaded and therefore belongs before both.
 */
#include "fxscript/cpu_program.h"

#include <cstdlib>
#include <cstring>

#include "fxscript/script_text.h"

// The three globals hold the result of the latest ParseOperand call. The next call overwrites
// them, so a caller must copy what it needs first.
std::int32_t g_cpuOperandKind = 0;
std::int32_t g_cpuOperandIndex = 0;
std::uint32_t g_cpuOperandMask = 15;

namespace {

// Sizes in bytes, matched by position to workBuffers.
constexpr std::size_t kWorkBufferSizes[kCpuWorkBuffers] = {240000, 320000, 320000, 160000, 160000};

// The kind of "v0" to "v9".
constexpr std::int32_t kInputKinds[10] = {CPU_KIND_V0, CPU_KIND_V1, CPU_KIND_V2, CPU_KIND_V3,
                                          CPU_KIND_V4, CPU_KIND_V5, CPU_KIND_V6, CPU_KIND_V7,
                                          CPU_KIND_V8, CPU_KIND_V9};

struct OutputName {
    const char* name;
    std::int32_t kind;
};
// Names are compared whole and with case, so "oPos" matches and "opos" does not.
constexpr OutputName kOutputNames[] = {
    {"oPos", CPU_KIND_OPOS}, {"oD0", CPU_KIND_OD0}, {"oD1", CPU_KIND_OD1},
    {"oT0", CPU_KIND_OT0},   {"oT1", CPU_KIND_OT1}, {"oT2", CPU_KIND_OT2},
};

// The slot of each named kind (3 to 20) in namedRegisters.
constexpr std::int32_t kNamedSlots[21] = {-1, -1, -1, 0,  1,  2,  3, 4, 5,  6, 10,
                                          11, 12, 13, 14, 15, 16, 7, 8, 17, 9};

// The decimal number of at most six digits that the text is, or -1.
std::int32_t DecimalNumber(const char* text) {
    // Six digits at most keep atoi within range. The empty text is refused here, so "r" without a
    // number gives -1 and not register 0.
    std::size_t length = std::strlen(text);
    if (length == 0 || length > 6 || !IsAllDigits(text)) return -1;
    return std::atoi(text);
}

bool IsDestinationKind(std::int32_t kind) {
    return kind == CPU_KIND_TEMPORARY || kind == CPU_KIND_OPOS ||
           (kind >= CPU_KIND_OD0 && kind <= CPU_KIND_OT2) || kind == CPU_KIND_A0;
}

}  // namespace

const char* CpuAppendMessage(CpuAppendResult result) {
    switch (result) {
        case CPU_APPENDED:
            return "appended";
        case CPU_PROGRAM_FULL:
            // The number is part of the text and does not follow a change to kCpuInstructions.
            return "the program already holds 128 records";
        case CPU_UNKNOWN_OPCODE:
            return "no such operation";
        case CPU_BAD_DESTINATION:
            return "the destination is no temporary, output or a0.x";
        case CPU_BAD_SOURCE:
            return "an operand names no register the program has";
        case CPU_BAD_MATRIX:
            return "the matrix operand is wrong for the operation";
        case CPU_BAD_OPERAND_COUNT:
            return "the operation takes another number of operands";
    }
    // Reached only for a value outside the cases above.
    return "refused";
}

CpuProgram::CpuProgram()
    : instructions{},
      instructionCount(0),
      namedRegisters{},
      constants{},
      temporaries{},
      constantDefined{},
      workBuffers{} {}

std::int32_t CpuProgram::AllocBuffers() {
    for (std::int32_t i = 0; i < kCpuWorkBuffers; ++i) {
        // Freeing first lets the call be repeated without leaking. On the first call the pointers
        // are null from the constructor, and free accepts null.
        std::free(workBuffers[i]);
        workBuffers[i] = static_cast<std::uint8_t*>(std::malloc(kWorkBufferSizes[i]));
    }
    // Only the flags are cleared. The old values stay in constants but cannot be reached through
    // Register until SetConstant loads them again.
    std::memset(constantDefined, 0, sizeof constantDefined);
    return 0;
}

void CpuProgram::FreeBuffers() {
    for (std::uint8_t*& buffer : workBuffers) {
        std::free(buffer);
        // The null pointer makes a second FreeBuffers, or a later AllocBuffers, harmless.
        buffer = nullptr;
    }
    instructionCount = 0;
}

// An index out of range is ignored. Loading a constant also stops its number from naming a matrix
// in later Append calls, while records appended earlier keep the pointer they resolved.
void CpuProgram::SetConstant(std::int32_t i, float x, float y, float z, float w) {
    if (i < 0 || i >= kCpuConstants) return;
    constants[i][0] = x;
    constants[i][1] = y;
    constants[i][2] = z;
    constants[i][3] = w;
    constantDefined[i] = 1;
}

float* CpuProgram::Register(std::int32_t kind, std::int32_t index) {
    if (kind == CPU_KIND_TEMPORARY) {
        return index >= 0 && index < kCpuTemporaries ? temporaries[index] : nullptr;
    }
    if (kind == CPU_KIND_CONSTANT) {
        // A constant that was never loaded gives null just like a bad index. Append relies on this
        // to try the matrix of the same number.
        if (index < 0 || index >= kCpuConstants || constantDefined[index] == 0) return nullptr;
        return constants[index];
    }
    if (kind >= CPU_KIND_V0 && kind <= CPU_KIND_V4) return namedRegisters[kNamedSlots[kind]];
    return nullptr;
}

// Matrices share the number range of the constants, so one number can stand for either.
Matrix4* CpuProgram::MatrixSlot(std::int32_t /*kind*/, std::int32_t index) {
    return index >= 0 && index < kCpuConstants ? &matrices[index] : nullptr;
}

// Splits an operand into sign, register name, index and component mask. "-r3.xz" leaves the
// negated temporary kind, index 3 and mask 1 + 4 = 5. A name that is not recognized leaves
// CPU_KIND_NONE. Index limits are not checked here but in Register and MatrixSlot.
void CpuProgram::ParseOperand(const char* text) {
    g_cpuOperandKind = CPU_KIND_NONE;
    g_cpuOperandIndex = 0;
    std::int32_t sign = 1;
    if (text[0] == '-') {
        sign = -1;
        ++text;
    }
    // The selection follows the index, so it is looked for after the "]".
    const char* close = std::strchr(text, ']');
    // In "c[4+a0.x].y" the search starts at the bracket, so the dot of "a0.x" is skipped and the
    // mask is 2. Without the final ".y" it would be 15.
    const char* dot = std::strchr(close != nullptr ? close : text, '.');
    g_cpuOperandMask = 15;
    if (dot != nullptr) {
        g_cpuOperandMask = 0;
        for (const char* c = dot + 1; *c != '\0'; ++c) {
            if (*c == 'x' || *c == 'X') g_cpuOperandMask |= 1;
            if (*c == 'y' || *c == 'Y') g_cpuOperandMask |= 2;
            if (*c == 'z' || *c == 'Z') g_cpuOperandMask |= 4;
            if (*c == 'w' || *c == 'W') g_cpuOperandMask |= 8;
        }
    }
    char name[kScratchStringLength];
    std::size_t length = std::strcspn(text, close != nullptr ? "[." : ".");
    // A name too long for the buffer returns with the kind still CPU_KIND_NONE.
    if (length >= sizeof name) return;
    std::memcpy(name, text, length);
    name[length] = '\0';
    std::int32_t kind = CPU_KIND_NONE;
    bool indexed = close != nullptr && std::strchr(text, '[') != nullptr;
    switch (name[0]) {
        case 'r':
            g_cpuOperandIndex = DecimalNumber(name + 1);
            if (g_cpuOperandIndex >= 0) kind = CPU_KIND_TEMPORARY;
            break;
        case 'c':
            // With brackets the name is just "c" and the number stands inside them, so 0 is a
            // placeholder until ParseRelative reads the real base.
            g_cpuOperandIndex = indexed ? 0 : DecimalNumber(name + 1);
            if (g_cpuOperandIndex >= 0) kind = CPU_KIND_CONSTANT;
            break;
        case 'o':
            for (const OutputName& output : kOutputNames) {
                if (std::strcmp(name, output.name) == 0) kind = output.kind;
            }
            break;
        case 'v': {
            std::int32_t n = DecimalNumber(name + 1);
            if (n >= 0 && n <= 9) kind = kInputKinds[n];
            break;
        }
        case 'a':
            kind = CPU_KIND_A0;
            break;
        default:
            break;
    }
    g_cpuOperandKind = kind * sign;
}

// The first register n of a relatively addressed operand "c[n+a0.x]": false
// when the text has no such number or it lies outside the constants.
bool CpuProgram::ParseRelative(const char* text, std::int32_t& base) {
    char* inside = BracketContents(text);
    if (inside == nullptr) return false;
    char* plus = std::strchr(inside, '+');
    if (plus == nullptr) return false;
    *plus = '\0';
    // For "12+a0.x" the text now ends before the plus and gives 12. The base is written even on
    // failure, as -1 when the text is no number, so it counts only when the result is true.
    base = DecimalNumber(inside);
    return base >= 0 && base < kCpuConstants;
}

// The record is built in a local and copied into the program only after every check has passed, so
// a refusal leaves the stored records and their count unchanged. Destination and source1 must be
// real strings; source2 is null exactly for operations without a second operand.
CpuAppendResult CpuProgram::Append(std::int32_t opcode, const char* destination,
                                   const char* source1, const char* source2) {
    if (instructionCount >= kCpuInstructions) return CPU_PROGRAM_FULL;
    if (opcode < 0 || opcode >= kCpuOpcodeCount) return CPU_UNKNOWN_OPCODE;
    const CpuOpRow& row = CpuOpTable[opcode];
    if ((row.second == CPU_NO_SECOND) != (source2 == nullptr)) return CPU_BAD_OPERAND_COUNT;
    CpuInstruction record{};
    record.opcode = opcode;

    ParseOperand(destination);
    if (!IsDestinationKind(g_cpuOperandKind)) return CPU_BAD_DESTINATION;
    record.destination = Register(g_cpuOperandKind, g_cpuOperandIndex);
    if (record.destination == nullptr) return CPU_BAD_DESTINATION;
    record.writeMask = g_cpuOperandMask;

    ParseOperand(source1);
    record.source1Mask = g_cpuOperandMask;
    if (std::strchr(source1, '[') != nullptr) {
        std::int32_t kind = g_cpuOperandKind;
        if (kind != CPU_KIND_CONSTANT || !ParseRelative(source1, record.relativeBase)) {
            return CPU_BAD_SOURCE;
        }
        // The pointer is fixed to the base register n, and addressing records which operand is
        // relative: 1 for the first, 2 for the second, 0 for neither.
        record.source1 = Register(kind, record.relativeBase);
        record.addressing = 1;
    } else {
        record.source1 = Register(g_cpuOperandKind, g_cpuOperandIndex);
    }
    if (record.source1 == nullptr) return CPU_BAD_SOURCE;

    if (source2 != nullptr) {
        ParseOperand(source2);
        record.source2Mask = g_cpuOperandMask;
        std::int32_t kind = g_cpuOperandKind;
        std::int32_t index = g_cpuOperandIndex;
        if (std::strchr(source2, '[') != nullptr) {
            if (record.addressing != 0) return CPU_BAD_SOURCE;  // one relative operand only
            if (kind != CPU_KIND_CONSTANT || !ParseRelative(source2, index)) return CPU_BAD_SOURCE;
            record.relativeBase = index;
            record.addressing = 2;
        }
        record.source2 = Register(kind, index);
        // A constant that was never loaded is the matrix of that register.
        if (record.source2 == nullptr && kind == CPU_KIND_CONSTANT) {
            record.source2Matrix = MatrixSlot(kind, index);
        }
        // A matrix operation also ends here when its constant was loaded as a vector, since no
        // matrix slot was taken.
        if (row.second == CPU_SECOND_MATRIX && record.source2Matrix == nullptr) {
            return CPU_BAD_MATRIX;
        }
        if (row.second == CPU_SECOND_REGISTER && record.source2 == nullptr) {
            // Tells two mistakes apart: a constant number that was never loaded resolved to a
            // matrix, while anything else names no usable register.
            return record.source2Matrix != nullptr ? CPU_BAD_MATRIX : CPU_BAD_SOURCE;
        }
    }
    // A destination written as "r1" or "r1.xyzw" has mask 15 and gets the full evaluator; "r1.x"
    // gets the partial one.
    record.evaluator = record.writeMask == 15 ? row.full : row.partial;
    instructions[instructionCount++] = record;
    return CPU_APPENDED;
}
