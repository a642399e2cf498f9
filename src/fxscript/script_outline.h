// What the first phase of EffectScriptCompiler::Parse hands the second: the
// techniques with their requirements and pass counts, the vertex format, and the
// statement texts of every section by kind, technique slot and pass.
#pragma once

#include <cstdint>

#include "fxscript/script_types.h"

// Statement section kinds, in the order the vertex sections compile.
enum SectionKind : std::int32_t {
    SECTION_POSITION = 0,
    SECTION_DIFFUSE,
    SECTION_SPECULAR,
    SECTION_MAPPING0,
    SECTION_MAPPING1,
    SECTION_MAPPING2,
    SECTION_MAPPING3,
    SECTION_MAPPING4,
    SECTION_SHADER,
    kSectionKinds,
};
constexpr std::int32_t kVertexSectionKinds = SECTION_SHADER;

// The record owns its section texts: Release frees each text once, also where
// the second phase lets later passes share one text, and the destructor calls it.
struct ScriptOutline {
    ScriptOutline() = default;
    ScriptOutline(const ScriptOutline&) = delete;
    ScriptOutline& operator=(const ScriptOutline&) = delete;
    ~ScriptOutline() { Release(); }

    // Replaces a section text, freeing the one it replaces.
    void SetSection(std::int32_t kind, std::int32_t slot, std::int32_t pass, char* text);
    void Release();

    std::int32_t techniqueCount = 0;
    TechniqueRequirement requirements[kTechniqueSlots] = {};
    std::int32_t passCounts[kTechniqueSlots] = {};
    ScriptVertexFormat vertexFormat = 0;
    bool renderStatesOk = true;
    // Heap texts, one statement per line; null where the script has none.
    char* sections[kSectionKinds][kTechniqueSlots][kPassesPerTechnique] = {};
};
