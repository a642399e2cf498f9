/*
 * Turns parsed state assignments into records of device calls by looking names up in constant
 * tables. ResolveEffectStates walks techniques, passes and assignments and hands each assignment
 * to ResolveState, which lower-cases the name and tries shaders, textures and shader constants
 * before the general state table. A table row gives the target, the device state and the form in
 * which DwordValue reads the value, while ConstantValue deals in whole shader registers. A failed
 * step fills a reason string, which becomes an error with the assignment's line.
 */
#include "platform/d3dx9/effect_states.h"

#include <bit>
#include <cctype>
#include <span>
#include <string_view>

#include "platform/d3dx9/effect_lexer.h"

namespace effect {
namespace {

// One accepted word and the number it stands for. The name must be written in lower case, because
// Lookup compares it exactly with text that Lower has already folded; an entry with a capital
// letter would never match.
struct NamedValue {
    std::string_view name;
    DWORD value;
};

constexpr NamedValue kBool[] = {{"false", 0}, {"true", 1}};
constexpr NamedValue kZBuffer[] = {
    {"false", D3DZB_FALSE}, {"true", D3DZB_TRUE}, {"usew", D3DZB_USEW}};
constexpr NamedValue kFill[] = {
    {"point", D3DFILL_POINT}, {"wireframe", D3DFILL_WIREFRAME}, {"solid", D3DFILL_SOLID}};
constexpr NamedValue kShade[] = {
    {"flat", D3DSHADE_FLAT}, {"gouraud", D3DSHADE_GOURAUD}, {"phong", D3DSHADE_PHONG}};
constexpr NamedValue kCull[] = {{"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
constexpr NamedValue kBlend[] = {{"zero", D3DBLEND_ZERO},
                                 {"one", D3DBLEND_ONE},
                                 {"srccolor", D3DBLEND_SRCCOLOR},
                                 {"invsrccolor", D3DBLEND_INVSRCCOLOR},
                                 {"srcalpha", D3DBLEND_SRCALPHA},
                                 {"invsrcalpha", D3DBLEND_INVSRCALPHA},
                                 {"destalpha", D3DBLEND_DESTALPHA},
                                 {"invdestalpha", D3DBLEND_INVDESTALPHA},
                                 {"destcolor", D3DBLEND_DESTCOLOR},
                                 {"invdestcolor", D3DBLEND_INVDESTCOLOR},
                                 {"srcalphasat", D3DBLEND_SRCALPHASAT},
                                 {"bothsrcalpha", D3DBLEND_BOTHSRCALPHA},
                                 {"bothinvsrcalpha", D3DBLEND_BOTHINVSRCALPHA},
                                 {"blendfactor", D3DBLEND_BLENDFACTOR},
                                 {"invblendfactor", D3DBLEND_INVBLENDFACTOR}};
constexpr NamedValue kBlendOp[] = {{"add", D3DBLENDOP_ADD},
                                   {"subtract", D3DBLENDOP_SUBTRACT},
                                   {"revsubtract", D3DBLENDOP_REVSUBTRACT},
                                   {"min", D3DBLENDOP_MIN},
                                   {"max", D3DBLENDOP_MAX}};
constexpr NamedValue kCompare[] = {{"never", D3DCMP_NEVER},
                                   {"less", D3DCMP_LESS},
                                   {"equal", D3DCMP_EQUAL},
                                   {"lessequal", D3DCMP_LESSEQUAL},
                                   {"greater", D3DCMP_GREATER},
                                   {"notequal", D3DCMP_NOTEQUAL},
                                   {"greaterequal", D3DCMP_GREATEREQUAL},
                                   {"always", D3DCMP_ALWAYS}};
constexpr NamedValue kStencilOp[] = {
    {"keep", D3DSTENCILOP_KEEP},       {"zero", D3DSTENCILOP_ZERO},
    {"replace", D3DSTENCILOP_REPLACE}, {"incrsat", D3DSTENCILOP_INCRSAT},
    {"decrsat", D3DSTENCILOP_DECRSAT}, {"invert", D3DSTENCILOP_INVERT},
    {"incr", D3DSTENCILOP_INCR},       {"decr", D3DSTENCILOP_DECR}};
constexpr NamedValue kFog[] = {
    {"none", D3DFOG_NONE}, {"exp", D3DFOG_EXP}, {"exp2", D3DFOG_EXP2}, {"linear", D3DFOG_LINEAR}};
constexpr NamedValue kMaterialSource[] = {
    {"material", D3DMCS_MATERIAL}, {"color1", D3DMCS_COLOR1}, {"color2", D3DMCS_COLOR2}};
constexpr NamedValue kVertexBlend[] = {
    {"disable", D3DVBF_DISABLE},   {"1weights", D3DVBF_1WEIGHTS}, {"2weights", D3DVBF_2WEIGHTS},
    {"3weights", D3DVBF_3WEIGHTS}, {"tweening", D3DVBF_TWEENING}, {"0weights", D3DVBF_0WEIGHTS}};
// These are single bits, so a Flags state can combine them: "U | V" gives 1 | 2 = 3.
constexpr NamedValue kWrap[] = {{"u", D3DWRAP_U}, {"v", D3DWRAP_V}, {"w", D3DWRAP_W}};
constexpr NamedValue kColorWrite[] = {{"red", D3DCOLORWRITEENABLE_RED},
                                      {"green", D3DCOLORWRITEENABLE_GREEN},
                                      {"blue", D3DCOLORWRITEENABLE_BLUE},
                                      {"alpha", D3DCOLORWRITEENABLE_ALPHA}};
// PassFitsCaps takes value minus one as the bit to test in the device's TextureOpCaps, so these
// must stay the Direct3D numbers.
constexpr NamedValue kTextureOp[] = {
    {"disable", D3DTOP_DISABLE},
    {"selectarg1", D3DTOP_SELECTARG1},
    {"selectarg2", D3DTOP_SELECTARG2},
    {"modulate", D3DTOP_MODULATE},
    {"modulate2x", D3DTOP_MODULATE2X},
    {"modulate4x", D3DTOP_MODULATE4X},
    {"add", D3DTOP_ADD},
    {"addsigned", D3DTOP_ADDSIGNED},
    {"addsigned2x", D3DTOP_ADDSIGNED2X},
    {"subtract", D3DTOP_SUBTRACT},
    {"addsmooth", D3DTOP_ADDSMOOTH},
    {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA},
    {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA},
    {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA},
    {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM},
    {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA},
    {"premodulate", D3DTOP_PREMODULATE},
    {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR},
    {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA},
    {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
    {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
    {"bumpenvmap", D3DTOP_BUMPENVMAP},
    {"bumpenvmapluminance", D3DTOP_BUMPENVMAPLUMINANCE},
    {"dotproduct3", D3DTOP_DOTPRODUCT3},
    {"multiplyadd", D3DTOP_MULTIPLYADD},
    {"lerp", D3DTOP_LERP}};
// The first seven entries select a source and the last two are modifier bits to join to one, so
// "Texture | Complement" gives 0x2 | 0x10 = 0x12.
constexpr NamedValue kTextureArg[] = {{"diffuse", D3DTA_DIFFUSE},
                                      {"current", D3DTA_CURRENT},
                                      {"texture", D3DTA_TEXTURE},
                                      {"tfactor", D3DTA_TFACTOR},
                                      {"specular", D3DTA_SPECULAR},
                                      {"temp", D3DTA_TEMP},
                                      {"constant", D3DTA_CONSTANT},
                                      {"complement", D3DTA_COMPLEMENT},
                                      {"alphareplicate", D3DTA_ALPHAREPLICATE}};
// The generation modes sit in the high 16 bits and leave the low bits for a coordinate set number,
// so "CameraSpaceNormal | 1" gives 0x10000 | 1 = 0x10001. PassThru is 0, so a plain set number
// means the same as that number joined with PassThru.
constexpr NamedValue kTexCoordIndex[] = {
    {"passthru", D3DTSS_TCI_PASSTHRU},
    {"cameraspacenormal", D3DTSS_TCI_CAMERASPACENORMAL},
    {"cameraspaceposition", D3DTSS_TCI_CAMERASPACEPOSITION},
    {"cameraspacereflectionvector", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR},
    {"spheremap", D3DTSS_TCI_SPHEREMAP}};
// The counts are the plain numbers 1 to 4, not separate bits; only Projected is a flag to add, so
// "Count3 | Projected" gives 3 | 256 = 259. Two joined counts would merge into another one, as 1 |
// 2 = 3.
constexpr NamedValue kTransformFlags[] = {
    {"disable", D3DTTFF_DISABLE}, {"count1", D3DTTFF_COUNT1}, {"count2", D3DTTFF_COUNT2},
    {"count3", D3DTTFF_COUNT3},   {"count4", D3DTTFF_COUNT4}, {"projected", D3DTTFF_PROJECTED}};
constexpr NamedValue kAddress[] = {{"wrap", D3DTADDRESS_WRAP},
                                   {"mirror", D3DTADDRESS_MIRROR},
                                   {"clamp", D3DTADDRESS_CLAMP},
                                   {"border", D3DTADDRESS_BORDER},
                                   {"mirroronce", D3DTADDRESS_MIRRORONCE},
                                   {"mirror_once", D3DTADDRESS_MIRRORONCE}};
constexpr NamedValue kFilter[] = {{"none", D3DTEXF_NONE},
                                  {"point", D3DTEXF_POINT},
                                  {"linear", D3DTEXF_LINEAR},
                                  {"anisotropic", D3DTEXF_ANISOTROPIC},
                                  {"pyramidalquad", D3DTEXF_PYRAMIDALQUAD},
                                  {"gaussianquad", D3DTEXF_GAUSSIANQUAD}};

// How a state reads its value.
enum class ValueForm {
    // A number is not checked against the list, so one outside it is passed on unchanged.
    Enum,   // a name of its list (or a number)
    Flags,  // names of its list and numbers joined with '|'
    Dword,  // a number
    Float,  // a number stored as float bits
    ZBias,  // the older integer depth bias 0 to 16, stored into DEPTHBIAS
};

struct StateInfo {
    std::string_view name;  // lower case
    StateTarget target;
    DWORD state;
    ValueForm form;
    // Consulted only for values written as names, and empty for the purely numeric forms. A Flags
    // row with an empty list, such as clipplaneenable, takes numbers only, alone or joined: "1 |
    // 4" gives 5.
    std::span<const NamedValue> names;
};

using enum StateTarget;
using enum ValueForm;

constexpr std::span<const NamedValue> kNone{};

// FindState returns the first match from the top, so a name needs just one row, while two names
// may share a device state: depthbias and zbias both set DEPTHBIAS but read their values
// differently, and texcoordindex and textcoordindex have the same effect. Names that ResolveState
// handles before the lookup, such as texture and vertexshader, would do nothing as rows here.
const StateInfo kStates[] = {
    {"zenable", Render, D3DRS_ZENABLE, Enum, kZBuffer},
    {"fillmode", Render, D3DRS_FILLMODE, Enum, kFill},
    {"shademode", Render, D3DRS_SHADEMODE, Enum, kShade},
    {"zwriteenable", Render, D3DRS_ZWRITEENABLE, Enum, kBool},
    {"alphatestenable", Render, D3DRS_ALPHATESTENABLE, Enum, kBool},
    {"lastpixel", Render, D3DRS_LASTPIXEL, Enum, kBool},
    {"srcblend", Render, D3DRS_SRCBLEND, Enum, kBlend},
    {"destblend", Render, D3DRS_DESTBLEND, Enum, kBlend},
    {"cullmode", Render, D3DRS_CULLMODE, Enum, kCull},
    {"zfunc", Render, D3DRS_ZFUNC, Enum, kCompare},
    {"alpharef", Render, D3DRS_ALPHAREF, Dword, kNone},
    {"alphafunc", Render, D3DRS_ALPHAFUNC, Enum, kCompare},
    {"ditherenable", Render, D3DRS_DITHERENABLE, Enum, kBool},
    {"alphablendenable", Render, D3DRS_ALPHABLENDENABLE, Enum, kBool},
    {"fogenable", Render, D3DRS_FOGENABLE, Enum, kBool},
    {"specularenable", Render, D3DRS_SPECULARENABLE, Enum, kBool},
    {"fogcolor", Render, D3DRS_FOGCOLOR, Dword, kNone},
    {"fogtablemode", Render, D3DRS_FOGTABLEMODE, Enum, kFog},
    {"fogstart", Render, D3DRS_FOGSTART, Float, kNone},
    {"fogend", Render, D3DRS_FOGEND, Float, kNone},
    {"fogdensity", Render, D3DRS_FOGDENSITY, Float, kNone},
    {"rangefogenable", Render, D3DRS_RANGEFOGENABLE, Enum, kBool},
    {"stencilenable", Render, D3DRS_STENCILENABLE, Enum, kBool},
    {"stencilfail", Render, D3DRS_STENCILFAIL, Enum, kStencilOp},
    {"stencilzfail", Render, D3DRS_STENCILZFAIL, Enum, kStencilOp},
    {"stencilpass", Render, D3DRS_STENCILPASS, Enum, kStencilOp},
    {"stencilfunc", Render, D3DRS_STENCILFUNC, Enum, kCompare},
    {"stencilref", Render, D3DRS_STENCILREF, Dword, kNone},
    {"stencilmask", Render, D3DRS_STENCILMASK, Dword, kNone},
    {"stencilwritemask", Render, D3DRS_STENCILWRITEMASK, Dword, kNone},
    {"texturefactor", Render, D3DRS_TEXTUREFACTOR, Dword, kNone},
    {"wrap0", Render, D3DRS_WRAP0, Flags, kWrap},
    {"wrap1", Render, D3DRS_WRAP1, Flags, kWrap},
    {"wrap2", Render, D3DRS_WRAP2, Flags, kWrap},
    {"wrap3", Render, D3DRS_WRAP3, Flags, kWrap},
    {"wrap4", Render, D3DRS_WRAP4, Flags, kWrap},
    {"wrap5", Render, D3DRS_WRAP5, Flags, kWrap},
    {"wrap6", Render, D3DRS_WRAP6, Flags, kWrap},
    {"wrap7", Render, D3DRS_WRAP7, Flags, kWrap},
    {"clipping", Render, D3DRS_CLIPPING, Enum, kBool},
    {"lighting", Render, D3DRS_LIGHTING, Enum, kBool},
    {"ambient", Render, D3DRS_AMBIENT, Dword, kNone},
    {"fogvertexmode", Render, D3DRS_FOGVERTEXMODE, Enum, kFog},
    {"colorvertex", Render, D3DRS_COLORVERTEX, Enum, kBool},
    {"localviewer", Render, D3DRS_LOCALVIEWER, Enum, kBool},
    {"normalizenormals", Render, D3DRS_NORMALIZENORMALS, Enum, kBool},
    {"diffusematerialsource", Render, D3DRS_DIFFUSEMATERIALSOURCE, Enum, kMaterialSource},
    {"specularmaterialsource", Render, D3DRS_SPECULARMATERIALSOURCE, Enum, kMaterialSource},
    {"ambientmaterialsource", Render, D3DRS_AMBIENTMATERIALSOURCE, Enum, kMaterialSource},
    {"emissivematerialsource", Render, D3DRS_EMISSIVEMATERIALSOURCE, Enum, kMaterialSource},
    {"vertexblend", Render, D3DRS_VERTEXBLEND, Enum, kVertexBlend},
    {"clipplaneenable", Render, D3DRS_CLIPPLANEENABLE, Flags, kNone},
    {"pointsize", Render, D3DRS_POINTSIZE, Float, kNone},
    {"pointsize_min", Render, D3DRS_POINTSIZE_MIN, Float, kNone},
    {"pointspriteenable", Render, D3DRS_POINTSPRITEENABLE, Enum, kBool},
    {"pointscaleenable", Render, D3DRS_POINTSCALEENABLE, Enum, kBool},
    {"pointscale_a", Render, D3DRS_POINTSCALE_A, Float, kNone},
    {"pointscale_b", Render, D3DRS_POINTSCALE_B, Float, kNone},
    {"pointscale_c", Render, D3DRS_POINTSCALE_C, Float, kNone},
    {"multisampleantialias", Render, D3DRS_MULTISAMPLEANTIALIAS, Enum, kBool},
    {"multisamplemask", Render, D3DRS_MULTISAMPLEMASK, Dword, kNone},
    {"pointsize_max", Render, D3DRS_POINTSIZE_MAX, Float, kNone},
    {"indexedvertexblendenable", Render, D3DRS_INDEXEDVERTEXBLENDENABLE, Enum, kBool},
    {"colorwriteenable", Render, D3DRS_COLORWRITEENABLE, Flags, kColorWrite},
    {"tweenfactor", Render, D3DRS_TWEENFACTOR, Float, kNone},
    {"blendop", Render, D3DRS_BLENDOP, Enum, kBlendOp},
    {"scissortestenable", Render, D3DRS_SCISSORTESTENABLE, Enum, kBool},
    {"slopescaledepthbias", Render, D3DRS_SLOPESCALEDEPTHBIAS, Float, kNone},
    {"antialiasedlineenable", Render, D3DRS_ANTIALIASEDLINEENABLE, Enum, kBool},
    {"twosidedstencilmode", Render, D3DRS_TWOSIDEDSTENCILMODE, Enum, kBool},
    {"ccw_stencilfail", Render, D3DRS_CCW_STENCILFAIL, Enum, kStencilOp},
    {"ccw_stencilzfail", Render, D3DRS_CCW_STENCILZFAIL, Enum, kStencilOp},
    {"ccw_stencilpass", Render, D3DRS_CCW_STENCILPASS, Enum, kStencilOp},
    {"ccw_stencilfunc", Render, D3DRS_CCW_STENCILFUNC, Enum, kCompare},
    {"blendfactor", Render, D3DRS_BLENDFACTOR, Dword, kNone},
    {"depthbias", Render, D3DRS_DEPTHBIAS, Float, kNone},
    {"zbias", Render, D3DRS_DEPTHBIAS, ZBias, kNone},
    {"separatealphablendenable", Render, D3DRS_SEPARATEALPHABLENDENABLE, Enum, kBool},
    {"srcblendalpha", Render, D3DRS_SRCBLENDALPHA, Enum, kBlend},
    {"destblendalpha", Render, D3DRS_DESTBLENDALPHA, Enum, kBlend},
    {"blendopalpha", Render, D3DRS_BLENDOPALPHA, Enum, kBlendOp},
    // Texture stage states, with the stage as the index.
    {"colorop", Stage, D3DTSS_COLOROP, Enum, kTextureOp},
    {"colorarg0", Stage, D3DTSS_COLORARG0, Flags, kTextureArg},
    {"colorarg1", Stage, D3DTSS_COLORARG1, Flags, kTextureArg},
    {"colorarg2", Stage, D3DTSS_COLORARG2, Flags, kTextureArg},
    {"alphaop", Stage, D3DTSS_ALPHAOP, Enum, kTextureOp},
    {"alphaarg0", Stage, D3DTSS_ALPHAARG0, Flags, kTextureArg},
    {"alphaarg1", Stage, D3DTSS_ALPHAARG1, Flags, kTextureArg},
    {"alphaarg2", Stage, D3DTSS_ALPHAARG2, Flags, kTextureArg},
    {"resultarg", Stage, D3DTSS_RESULTARG, Flags, kTextureArg},
    {"bumpenvmat00", Stage, D3DTSS_BUMPENVMAT00, Float, kNone},
    {"bumpenvmat01", Stage, D3DTSS_BUMPENVMAT01, Float, kNone},
    {"bumpenvmat10", Stage, D3DTSS_BUMPENVMAT10, Float, kNone},
    {"bumpenvmat11", Stage, D3DTSS_BUMPENVMAT11, Float, kNone},
    {"bumpenvlscale", Stage, D3DTSS_BUMPENVLSCALE, Float, kNone},
    {"bumpenvloffset", Stage, D3DTSS_BUMPENVLOFFSET, Float, kNone},
    {"texcoordindex", Stage, D3DTSS_TEXCOORDINDEX, Flags, kTexCoordIndex},
    {"textcoordindex", Stage, D3DTSS_TEXCOORDINDEX, Flags, kTexCoordIndex},
    {"texturetransformflags", Stage, D3DTSS_TEXTURETRANSFORMFLAGS, Flags, kTransformFlags},
    {"constant", Stage, D3DTSS_CONSTANT, Dword, kNone},
    // Sampler states, with the sampler as the index.
    {"addressu", Sampler, D3DSAMP_ADDRESSU, Enum, kAddress},
    {"addressv", Sampler, D3DSAMP_ADDRESSV, Enum, kAddress},
    {"addressw", Sampler, D3DSAMP_ADDRESSW, Enum, kAddress},
    {"bordercolor", Sampler, D3DSAMP_BORDERCOLOR, Dword, kNone},
    {"magfilter", Sampler, D3DSAMP_MAGFILTER, Enum, kFilter},
    {"minfilter", Sampler, D3DSAMP_MINFILTER, Enum, kFilter},
    {"mipfilter", Sampler, D3DSAMP_MIPFILTER, Enum, kFilter},
    {"mipmaplodbias", Sampler, D3DSAMP_MIPMAPLODBIAS, Float, kNone},
    {"maxmiplevel", Sampler, D3DSAMP_MAXMIPLEVEL, Dword, kNone},
    {"maxanisotropy", Sampler, D3DSAMP_MAXANISOTROPY, Dword, kNone},
    {"srgbtexture", Sampler, D3DSAMP_SRGBTEXTURE, Enum, kBool},
};

// The cast to unsigned char is required because std::tolower is undefined for most negative
// values, which a plain char can hold for bytes above 127. Digits and underscores pass through, so
// "Mirror_Once" becomes "mirror_once".
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Expects a lower-case name. The result points to a row of the static table, so it stays valid and
// has no owner to free it; null means the name is unknown.
const StateInfo* FindState(const std::string& name) {
    for (const StateInfo& info : kStates) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// Returns an optional because 0 is a real value, as for "false" or "diffuse", and must stay
// distinct from a word that is not listed.
std::optional<DWORD> Lookup(std::span<const NamedValue> names, const std::string& name) {
    for (const NamedValue& named : names) {
        if (named.name == name) return named.value;
    }
    return std::nullopt;
}

// The fixed and parameter values of a state that reads a DWORD.
bool DwordValue(const StateInfo& info, const StateAssignment& assignment, const EffectText& text,
                ResolvedState& resolved, std::string& reason) {
    const StateValue& value = assignment.value;
    switch (value.kind) {
        case StateValue::Kind::Reference: {
            const EffectParameter* parameter = text.FindParameter(value.text);
            // Float and ZBias states also take a vector parameter, whereas the other forms take
            // only a DWORD one. An undeclared parameter gives a null pointer here and fails with
            // the same message as a wrong type.
            const bool floatState = info.form == Float || info.form == ZBias;
            const bool fits =
                parameter != nullptr && (parameter->type == ParameterType::Dword ||
                                         (floatState && parameter->type == ParameterType::Vector));
            if (!fits) {
                reason = "parameter '" + value.text + "' has the wrong type for " + assignment.name;
                return false;
            }
            // Only the pointer is stored and resolved.value stays 0. The range test for Zbias
            // literals below therefore does not cover a parameter's contents.
            resolved.parameter = parameter;
            resolved.zbiasParameter = info.form == ZBias;
            return true;
        }
        case StateValue::Kind::Number:
            // Float states carry the bit pattern, not the number: 0.5 is stored as 0x3F000000, and
            // the integer literal 1 becomes 1.0f, stored as 0x3F800000.
            if (info.form == Float) {
                resolved.value = std::bit_cast<DWORD>(static_cast<float>(value.number));
            } else if (info.form == ZBias) {
                // The integer flag records how the number was written, so 16 passes but 16.0 is
                // refused, although both compare equal to 16.
                if (!value.integer || value.number < 0 || value.number > 16) {
                    reason = "Zbias takes an integer from 0 to 16";
                    return false;
                }
                resolved.value = ZbiasDepthBias(static_cast<float>(value.number));
            } else if (!value.integer) {
                reason = assignment.name + " takes an integer, not " + std::to_string(value.number);
                return false;
            } else {
                // The integer bits are used rather than the double, so a negative literal keeps
                // its pattern: -1 gives 0xFFFFFFFF, a mask of all ones.
                resolved.value = value.integerValue;
            }
            return true;
        case StateValue::Kind::Name: {
            if (info.form != Enum && info.form != Flags) break;
            // Enum values are plain numbers rather than bits, so joining them would pick an
            // unrelated one: SrcColor | SrcAlpha would be 3 | 5 = 7, which is DestAlpha.
            if (info.form == Enum && value.terms.size() > 1) {
                reason = assignment.name + " takes one value, not flags joined with '|'";
                return false;
            }
            DWORD combined = 0;
            for (const std::string& term : value.terms) {
                std::optional<DWORD> part = Lookup(info.names, Lower(term));
                // Flags terms may be numbers as well as names. The list is tried first, and the
                // number reader gets the term as written, not lower-cased.
                if (!part && info.form == Flags) part = EffectInteger(term);
                if (!part) {
                    reason = "unknown value '" + term + "' for " + assignment.name;
                    return false;
                }
                // For "Red | Green | Blue" this builds 1, then 3, then 7. A repeated term changes
                // nothing.
                combined |= *part;
            }
            resolved.value = combined;
            return true;
        }
        default:
            break;
    }
    reason = "unexpected value for " + assignment.name;
    return false;
}

// "VertexShaderConstant4" -> 4, "VertexShaderConstant" and "...F" -> 0 (count from the value).
std::optional<DWORD> ConstantSuffix(const std::string& name, std::string_view prefix) {
    // The prefix must be in lower case, like the name. An empty result means the name is no
    // constant state, while 0 is a match that leaves the count to the value.
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.empty() || rest == "f") return 0;
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4')
        return static_cast<DWORD>(rest[0] - '0');
    // A suffix such as "5" or "4f" is no match, so ResolveState goes on to the state table and
    // reports an unknown state.
    return std::nullopt;
}

// Stores a literal as registers of four floats, or records a parameter to be read later. A count
// of 0 means it is derived from the value; any other count comes from the name's suffix and is
// kept. The limit is the number of registers that the shader type offers.
bool ConstantValue(const StateAssignment& assignment, const EffectText& text, DWORD count,
                   DWORD limit, ResolvedState& resolved, std::string& reason) {
    const StateValue& value = assignment.value;
    if (value.kind == StateValue::Kind::Reference) {
        const EffectParameter* parameter = text.FindParameter(value.text);
        if (parameter == nullptr || parameter->type == ParameterType::Texture) {
            reason = "parameter '" + value.text + "' has the wrong type for " + assignment.name;
            return false;
        }
        resolved.parameter = parameter;
        // Without a count in the name, a matrix takes four registers and a vector or DWORD takes
        // one.
        if (count == 0) count = parameter->type == ParameterType::Matrix ? 4 : 1;
    } else if (value.kind == StateValue::Kind::Vector || value.kind == StateValue::Kind::Number) {
        // A lone number is treated as a vector of one element, so 0.5 for a single register ends
        // up as 0.5, 0, 0, 0 after the padding below.
        std::vector<float> values = value.kind == StateValue::Kind::Vector
                                        ? value.vector
                                        : std::vector<float>{static_cast<float>(value.number)};
        // Rounds up to whole registers: 5 values need (5 + 3) / 4 = 2, and 4 values need 7 / 4 =
        // 1.
        const DWORD needed = static_cast<DWORD>((values.size() + 3) / 4);
        if (count == 0) count = needed;
        // Only a count from the suffix can be too small, since a derived one equals the need. With
        // suffix 1, 5 values need 2 registers and are refused.
        if (needed > count) {
            reason = assignment.name + " takes at most " + std::to_string(count * 4) + " values";
            return false;
        }
        // A short literal is filled up to the count, so suffix 2 with 5 values stores 8 floats,
        // the last three 0. This keeps four floats for each register counted.
        values.resize(count * 4, 0.0f);
        resolved.constants = std::move(values);
    } else {
        reason = "unexpected value for " + assignment.name;
        return false;
    }
    // This waits until the count is final, because the end of the block matters as well as its
    // start: with 96 registers, index 92 and count 4 pass at 96, but index 93 fails at 97.
    if (resolved.index + count > limit) {
        reason = "register index " + std::to_string(resolved.index) + " of " + assignment.name +
                 " out of range";
        return false;
    }
    resolved.registerCount = count;
    return true;
}

}  // namespace

DWORD ZbiasDepthBias(float n) {
    // Not-a-number fails the first comparison and so takes the 0.0f branch. With the test turned
    // round to n <= 0, it would end up as 16.
    const float held = n > 0.0f ? (n < 16.0f ? n : 16.0f) : 0.0f;
    // For n = 8 this gives -8 / 65536 = -0.0001220703125, stored as 0xB9000000. For n = 0 the
    // result is negative zero, whose bits are 0x80000000 and not 0.
    return std::bit_cast<DWORD>(static_cast<float>(-held / 65536.0));
}

// The special names are tried before the table, and each of their branches returns. On failure the
// partly filled result is dropped and the reason is set; on success the reason is left untouched.
std::optional<ResolvedState> ResolveState(const StateAssignment& assignment, const EffectText& text,
                                          std::string& reason) {
    const std::string name = Lower(assignment.name);
    ResolvedState resolved;
    resolved.line = assignment.line;
    // A missing index means stage, sampler or register 0. Branches that refuse an index must test
    // assignment.index itself, because after this line an explicit 0 looks the same as none.
    resolved.index = assignment.index.value_or(0);
    const StateValue& value = assignment.value;

    if (name == "vertexshader" || name == "pixelshader") {
        const bool vertex = name == "vertexshader";
        resolved.target = vertex ? VertexShader : PixelShader;
        if (assignment.index) {
            reason = assignment.name + " takes no index";
            return std::nullopt;
        }
        if (value.kind == StateValue::Kind::VertexShader ||
            value.kind == StateValue::Kind::PixelShader) {
            // This points at the assignment's own token vector without copying it, so the
            // assignment must outlive the result.
            resolved.shaderTokens = &value.shaderTokens;
            return resolved;
        }
        // The text field holds only the first term, so the count of terms is needed to refuse
        // "NULL | 1". Returning with shaderTokens still null is what marks a null shader.
        if (value.kind == StateValue::Kind::Name && value.terms.size() == 1 &&
            Lower(value.text) == "null") {
            return resolved;
        }
        reason = assignment.name + " takes a shader block or NULL";
        return std::nullopt;
    }
    if (name == "texture") {
        resolved.target = Texture;
        if (resolved.index >= kEffectStages) {
            reason = "texture stage " + std::to_string(resolved.index) + " out of range (0 to 7)";
            return std::nullopt;
        }
        if (value.kind == StateValue::Kind::Name && value.terms.size() == 1 &&
            Lower(value.text) == "null") {
            return resolved;
        }
        // Only a reference is looked up, so a null pointer covers both an undeclared parameter and
        // a value of another kind; the kind then picks the message.
        const EffectParameter* parameter =
            value.kind == StateValue::Kind::Reference ? text.FindParameter(value.text) : nullptr;
        if (parameter == nullptr || parameter->type != ParameterType::Texture) {
            reason = value.kind == StateValue::Kind::Reference
                         ? "parameter '" + value.text + "' is not a TEXTURE"
                         : "Texture takes a TEXTURE parameter such as <tex>";
            return std::nullopt;
        }
        resolved.parameter = parameter;
        return resolved;
    }
    // The condition tests whether the optional is filled, not its number, so a count of 0 still
    // enters the branch.
    if (const std::optional<DWORD> count = ConstantSuffix(name, "vertexshaderconstant")) {
        resolved.target = VertexShaderConstant;
        if (!ConstantValue(assignment, text, *count, kVertexShaderConstantRegisters, resolved,
                           reason))
            return std::nullopt;
        return resolved;
    }
    if (const std::optional<DWORD> count = ConstantSuffix(name, "pixelshaderconstant")) {
        resolved.target = PixelShaderConstant;
        if (!ConstantValue(assignment, text, *count, kPixelShaderConstantRegisters, resolved,
                           reason))
            return std::nullopt;
        return resolved;
    }

    const StateInfo* info = FindState(name);
    if (info == nullptr) {
        reason = "unknown state '" + assignment.name + "'";
        return std::nullopt;
    }
    resolved.target = info->target;
    resolved.state = info->state;
    if (info->target == Render && assignment.index) {
        reason = assignment.name + " takes no index";
        return std::nullopt;
    }
    // A negative index has become a large unsigned number by now, so this one comparison refuses
    // it too. Stages and samplers share the same limit.
    if (info->target != Render && resolved.index >= kEffectStages) {
        reason = "stage " + std::to_string(resolved.index) + " of " + assignment.name +
                 " out of range (0 to 7)";
        return std::nullopt;
    }
    if (!DwordValue(*info, assignment, text, resolved, reason)) return std::nullopt;
    return resolved;
}

// Carries on after a bad assignment, so one call reports the errors of the whole text, yet it
// returns techniques only if every assignment resolved.
std::optional<std::vector<ResolvedTechnique>> ResolveEffectStates(
    const EffectText& text, std::vector<EffectError>& errors) {
    std::vector<ResolvedTechnique> techniques;
    // The list may already hold entries from the caller, so success is judged by its growth and
    // not by its being empty.
    const size_t before = errors.size();
    for (const EffectTechnique& technique : text.techniques) {
        // Entries are added before their contents are read, so techniques and passes keep their
        // positions from the text, even a pass with no states. The reference stays valid because
        // the vector does not grow again until the next round.
        ResolvedTechnique& resolvedTechnique = techniques.emplace_back();
        for (const EffectPass& pass : technique.passes) {
            ResolvedPass& resolvedPass = resolvedTechnique.passes.emplace_back();
            for (const StateAssignment& assignment : pass.states) {
                std::string reason;
                if (std::optional<ResolvedState> state = ResolveState(assignment, text, reason)) {
                    resolvedPass.states.push_back(std::move(*state));
                } else {
                    errors.push_back({assignment.line, reason});
                }
            }
        }
    }
    if (errors.size() != before) return std::nullopt;
    return techniques;
}

}  // namespace effect
