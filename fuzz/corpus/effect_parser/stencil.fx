MATRIX matWorld;
VECTOR vecLight;
technique T0
{
  pass P0
  {
    TwoSidedStencilMode = True;
    CullMode = None;
    StencilFunc = Always;
    StencilZFail = Keep;
    StencilPass = Incr;
    CCW_StencilPass = Decr;
    ClipPlaneEnable = 0;
    ZWriteEnable = False;
    Zbias = 1;
    VertexShaderConstant4[0] = <matWorld>;
    VertexShaderConstant1[16] = <vecLight>;
    VertexShader = decl { stream 0; float v0[3]; float v3[3]; } asm
    {
      vs.1.1
      dcl_position v0
      dcl_normal v3
      m4x4 r0, v0, c0
      dp3 r1.x, v3, c16
      slt r1.y, r1.x, c17.x
      mad oPos, r1.y, c18, r0
    };
  }
}
