// The environment-map effects. A sphere map is looked up by the world normal
// turned toward the light point (one light) or by the reflected view ray (two
// lights), and added to the object's texture:
//   one light:  environment x diffuse + texture, diffuse = dot(-N, vecLight);
//   two lights: texture x diffuse + environment, diffuse the sum of both lights
//               each held at least at ambient, at most 1.
// T0 does it in one pass over two stages; T1, for single-texture devices, in
// two passes added together.
#include "render/builtin_effect_texts.h"

const std::string_view kEnvOneLightText = R"(TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR posCamera;

technique T0
{
    pass P00
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;

        Texture[0] = <texEnvMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        Texture[1] = <texMap>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = Add;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v1
            dcl_texcoord0 v2
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            m4x4 r0, v0, c0             ; P, the position in world space
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v1, c0         ; N, the normal in world space
            mov r1.w, c12.y
            m3x3 r2.xyz, r1, c8         ; S, N turned toward the light point
            mad oT0.xy, r2, c13.x, c13.x
            dp3 oD0, -r1, c16
            mov oT1.xy, v2
        };
    }
}

technique T1
{
    pass P10
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;

        Texture[0] = <texEnvMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v1
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            m4x4 r0, v0, c0             ; P
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v1, c0         ; N
            mov r1.w, c12.y
            m3x3 r2.xyz, r1, c8         ; S
            mad oT0.xy, r2, c13.x, c13.x
            dp3 oD0, -r1, c16
        };
    }

    pass P11
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;

        Texture[0] = <texMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Disable;

        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_texcoord0 v2
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            m4x4 r0, v0, c0             ; P
            m4x4 oPos, r0, c4
            mov oT0.xy, v2
        };
    }
}
)";

const std::string_view kEnvTwoLightsText = R"(TEXTURE texMap;
TEXTURE texEnvMap;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matLight;
VECTOR vecLight;
VECTOR vecLight2;
VECTOR posCamera;
VECTOR ambient;

technique T0
{
    pass P0
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;
        VertexShaderConstant1[17] = <ambient>;
        VertexShaderConstant1[19] = <vecLight2>;

        Texture[0] = <texMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        Texture[1] = <texEnvMap>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = Add;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v1
            dcl_texcoord0 v2
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            def c18, 48.1, 1.0, -1.0, 0.0
            m4x4 r0, v0, c0             ; P, the position in world space
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v1, c0         ; N, the normal in world space
            mov r1.w, c12.y
            sub r2.xyz, r0, c14         ; E, the view ray
            dp3 r2.w, r2, r2
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            add r3.xyz, r1, r1          ; R, the ray reflected by the normal
            sub r3.xyz, r2, r3
            dp3 r3.w, r3, r3
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            m3x3 r4.xyz, -r3, c8        ; S, -R turned toward the light point
            max r4.xy, r4, c18.z        ; held to -1 ...
            min r4.xy, r4, c18.y        ; ... and 1
            mad oT1.xy, r4, c13.x, c13.x
            dp3 r5, -r1, c16            ; each light, at least ambient
            max r5, r5, c17
            dp3 r6, -r1, c19
            max r6, r6, c17
            add r5, r5, r6
            min oD0, r5, c15
            mov oT0.xy, v2
        };
    }
}

technique T1
{
    pass P0
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;
        VertexShaderConstant1[17] = <ambient>;
        VertexShaderConstant1[18] = <vecLight2>;

        Texture[0] = <texMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = Disable;

        AlphaBlendEnable = False;
        SrcBlend = One;
        DestBlend = One;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v1
            dcl_texcoord0 v2
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            m4x4 r0, v0, c0             ; P
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v1, c0         ; N
            mov r1.w, c12.y
            dp3 r5, -r1, c16            ; each light, at least ambient
            max r5, r5, c17
            dp3 r6, -r1, c18
            max r6, r6, c17
            add r5, r5, r6
            min oD0, r5, c15
            mov oT0.xy, v2
        };
    }

    pass P1
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[16] = <vecLight>;

        Texture[0] = <texEnvMap>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;

        VertexShader =
        decl
        {
        }
        asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v1
            def c12, 1.0, 0.0, 0.0, 0.0
            def c13, 0.5, 0.75, 0.0, 0.5
            def c15, 1.0, 1.0, 1.0, 1.0
            m4x4 r0, v0, c0             ; P
            m4x4 oPos, r0, c4
            m3x3 r1.xyz, v1, c0         ; N
            mov r1.w, c12.y
            sub r2.xyz, r0, c14         ; E
            dp3 r2.w, r2, r2
            rsq r2.w, r2.w
            mul r2.xyz, r2, r2.w
            add r3.xyz, r1, r1          ; R
            sub r3.xyz, r2, r3
            dp3 r3.w, r3, r3
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            m3x3 r4.xyz, -r3, c8        ; S
            mad oT0.xy, r4, c13.x, c13.x
        };
    }
}
)";
