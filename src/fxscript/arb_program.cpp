// The ARB vertex program of a pass: its attribute, output and address
// declarations, and the assembly of the whole "!!ARBvp1.0" text.
#include "fxscript/effect_compiler.h"

namespace {

struct AttributeRow {
    ScriptVertexFormat bit;
    const char* line;
};

constexpr AttributeRow kAttributeRows[] = {
    {SVF_XYZ, "ATTRIB iPos = vertex.attrib[0]"},
    {SVF_BLEND, "ATTRIB iWeights = vertex.attrib[1]"},
    {SVF_BLEND, "ATTRIB iWIndices = vertex.attrib[6]"},
    {SVF_NORMAL, "ATTRIB iNorm = vertex.attrib[2]"},
    {SVF_DIFFUSE, "ATTRIB iDiffuse = vertex.attrib[3]"},
    {SVF_SPECULAR, "ATTRIB iSpecular = vertex.attrib[4]"},
    {SVF_TEX0, "ATTRIB iTexture0 = vertex.attrib[8]"},
    {SVF_TEX1, "ATTRIB iTexture1 = vertex.attrib[9]"},
    {SVF_TEX2, "ATTRIB iTexture2 = vertex.attrib[10]"},
};

// A morphing format reads two positions and two normals, whatever else is set.
constexpr const char* kMorphAttributes[] = {
    "ATTRIB iPos = vertex.attrib[0]",      "ATTRIB iPos2 = vertex.attrib[1]",
    "ATTRIB iNorm = vertex.attrib[2]",     "ATTRIB iNorm2 = vertex.attrib[3]",
    "ATTRIB iTexture0 = vertex.attrib[8]",
};

constexpr std::uint32_t kPositionSection = 0x4;
constexpr std::uint32_t kDiffuseSection = 0x10;
constexpr std::uint32_t kSpecularSection = 0x20;
constexpr std::uint32_t kFirstMappingSection = 0x40;
constexpr std::int32_t kMappingSections = 5;

bool HasPassLists(std::int32_t pass) {
    return pass >= 0 && pass < kTargetPassLists;
}

}  // namespace

void EffectScriptCompiler::WriteArbDeclarations(std::int32_t pass, std::uint32_t flags,
                                                std::uint32_t sectionMask) {
    if (!HasPassLists(pass)) return;
    LineList& lines = arbVertexLines[pass];
    if ((flags & SVF_MORPH) != 0) {
        for (const char* line : kMorphAttributes) EmitLine(lines, line);
    } else {
        for (const AttributeRow& row : kAttributeRows) {
            if ((flags & row.bit) != 0) EmitLine(lines, row.line);
        }
    }
    EmitLine(lines, "");
    if ((sectionMask & kPositionSection) != 0) EmitLine(lines, "OUTPUT oPos = result.position");
    if ((sectionMask & kDiffuseSection) != 0) {
        EmitLine(lines, (sectionMask & kSpecularSection) != 0
                            ? "OUTPUT oDiffuse = result.color.primary"
                            : "OUTPUT oDiffuse = result.color");
    }
    if ((sectionMask & kSpecularSection) != 0) {
        EmitLine(lines, "OUTPUT oSpecular = result.color.secondary");
    }
    for (std::int32_t i = 0; i < kMappingSections; ++i) {
        if ((sectionMask & (kFirstMappingSection << i)) != 0) {
            EmitFormattedLine(lines, "OUTPUT oTexture%d = result.texcoord[%d]", i, i);
        }
    }
    EmitLine(lines, "");
    EmitLine(lines, "ADDRESS A0");
    EmitLine(lines, "");
}

// The program of one pass into outputLines: the header, the parameters, the
// pass's temporaries, its declarations and instructions (each closed by ";"
// here), and "END". A pass without lists of its own assembles empty ones.
void EffectScriptCompiler::WriteArbHeader(std::int32_t pass) {
    if (targetMode == TARGET_D3D) return;
    outputLines.Clear();
    EmitLine(outputLines, "!!ARBvp1.0");
    for (auto* node = arbParamLines.head; node != nullptr; node = node->next) {
        outputLines.PushBack(node->value);
    }
    if (HasPassLists(pass)) {
        for (auto* node = arbTempLines[pass].head; node != nullptr; node = node->next) {
            outputLines.PushBack(node->value);
        }
        for (auto* node = arbVertexLines[pass].head; node != nullptr; node = node->next) {
            const char* line = node->value.text;
            if (line[0] == '\0') {
                EmitLine(outputLines, "");
            } else {
                EmitFormattedLine(outputLines, "%s;", line);
            }
        }
    }
    EmitLine(outputLines, "END");
}
