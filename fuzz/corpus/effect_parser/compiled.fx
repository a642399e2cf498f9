TEXTURE tex;
TEXTURE env;
MATRIX WORLD;
VECTOR fade;
DWORD coord0;

TECHNIQUE T0
{
  
  PASS P0
  {
    Texture[0] = <tex>;
    AlphaBlendEnable = True;
    SrcBlend = SrcAlpha;
    TexCoordIndex[1] = <coord0>;
    AlphaRef = 0x40;
    Zbias = -2;
    
    VertexShaderConstant4[0] = <WORLD>;
    VertexShaderConstant1[12] = <fade>;
    VertexShaderConstant1[13] = { 0.0000f,1.0000f,-0.5f,2 };
    VertexShaderConstant1[14] = (0.0f,0.0f,0.0f,0.0f);
    
    VertexShader =
    decl
    {
    }
    asm
    {
      vs.1.1
      dcl_position v0
      dcl_texcoord0 v7
      m4x4 oPos,v0,c0
      mov oT0.xy,v7 ; a comment with a } brace
    };
    
    PixelShader =
    asm
    {
      ps.1.4
      def  c0, 0.2000,0.2000,0.1000,1.0000
      texld r1,t0
      phase
      texld r0,t0
      mul r0,r0,c0
    };
    
  }
}
