TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;
DWORD transparent;

technique T0
{
  pass P0
  {
    Texture[0] = <tex1>;
    TexCoordIndex[0] = <coord0>;
    ColorOp[0] = Modulate;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Diffuse;
    Texture[1] = <tex2>;
    TexCoordIndex[1] = <coord1>;
    ColorOp[1] = AddSigned;
    AlphaBlendEnable = <transparent>;
  }
}
technique T1
{
  pass P0 { Texture[0] = <tex1>; }
  pass P1 { Texture[0] = <tex2>; SrcBlend = DestColor; DestBlend = Zero; VertexShaderConstant1[16] = (0.0f,0.0f,0.0f,0.0f); }
}
