// The parallax bump-mapping effect of the code 9 ranges, held as four texts
// that are joined before it is made: the declarations and T0; T1; T2; T3 to T7.
// T0 to T2 move the coordinates along the view by the height in "displace"
// before lighting as the lit bump effect does; T0 adds a specular term and T0
// and T1 a horizon pass that shadows the texels the light cannot reach. T3 to
// T7 are FX_BUMP_VS_LIGHTS's T0 to T4 on the code 9 layout.
#include <string>

#include "render/builtin_effect_texts.h"
#include "render/bump_effect_pieces.h"

// One piece of effect text a line, kept as written.
// clang-format off

const std::string_view kBumpParallaxTexts[4] = {
    BUMP_LIGHT_PARAMETERS
    BUMP_TEXTURE_PARAMETERS
    "TEXTURE displace;\n"
    "TEXTURE horizon;\n"
    "DWORD transparent;\n"
    "VECTOR Eye;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "\n"
    BUMP_TECHNIQUE(T0)
    BUMP_PARALLAX_FIRST_PASS(None, BUMP_PARALLAX_PIXEL_SHADER(BUMP_SPECULAR_CONSTANT,
                                                              BUMP_SPECULAR_COORDINATE,
                                                              BUMP_SPECULAR_TERM))
    BUMP_HORIZON_PASS
    BUMP_TECHNIQUE_END,

    BUMP_TECHNIQUE(T1)
    BUMP_PARALLAX_FIRST_PASS(Linear, BUMP_PARALLAX_PIXEL_SHADER("", "", ""))
    BUMP_HORIZON_PASS
    BUMP_TECHNIQUE_END,

    BUMP_TECHNIQUE(T2)
    BUMP_PARALLAX_FIRST_PASS(Linear, BUMP_PARALLAX_PIXEL_SHADER("", "", ""))
    BUMP_TECHNIQUE_END,

    BUMP_LIGHTS_TECHNIQUES(T3, T4, T5, T6, T7, BUMP_PARALLAX_INPUTS),
};

// clang-format on

std::string_view BumpParallaxText() {
    // Joined once; like every built-in text it is kept for the process.
    static const std::string joined = [] {
        std::string text;
        for (std::string_view part : kBumpParallaxTexts) text += part;
        return text;
    }();
    return joined;
}
