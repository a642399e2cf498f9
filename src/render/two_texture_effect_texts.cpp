// The two-texture effects: the textures of stages 0 and 1, each read with its
// own coordinate set, combined as the engine's stage operations ask (MODULATE
// or ADD on each stage). T0 combines them in one pass over two stages; T1, for
// single-texture devices, draws the first and then multiplies the frame by the
// second (DESTCOLOR, ZERO) or adds it (ONE, ONE). Stage 1 adds signed in
// MOD_ADD's T0 but plainly in its T1, and ADD_MOD's T1 modulates its first
// texture where its T0 adds.
#include "render/builtin_effect_texts.h"

const std::string_view kBlendModModText = R"(TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;

        Texture[1] = <tex2>;
        TexCoordIndex[1] = <coord1>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
    }

    pass P1
    {
        Texture[0] = <tex2>;
        TexCoordIndex[0] = <coord1>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = Zero;
    }
}
)";

const std::string_view kBlendModAddText = R"(TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;

        Texture[1] = <tex2>;
        TexCoordIndex[1] = <coord1>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = AddSigned;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
    }

    pass P1
    {
        Texture[0] = <tex2>;
        TexCoordIndex[0] = <coord1>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}
)";

const std::string_view kBlendAddModText = R"(TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Add;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Add;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;

        Texture[1] = <tex2>;
        TexCoordIndex[1] = <coord1>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
    }

    pass P1
    {
        Texture[0] = <tex2>;
        TexCoordIndex[0] = <coord1>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = Zero;
    }
}
)";

const std::string_view kBlendAddAddText = R"(TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Add;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Add;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;

        Texture[1] = <tex2>;
        TexCoordIndex[1] = <coord1>;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        ColorOp[1] = Add;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Add;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Add;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
    }

    pass P1
    {
        Texture[0] = <tex2>;
        TexCoordIndex[0] = <coord1>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;

        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
    }
}
)";
