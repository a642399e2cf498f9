vs.1.1
dcl_position v0
dcl_blendweight v1
dcl_normal v3
dcl_texcoord0 v7
// blend two matrices
m4x4 r3,v0,c0
mul r0,v1.x,r3
m4x4 r4,v0,c4
mad r0,v1.y,r4,r0
m4x4 oPos,r0,c8
mov oD0,c13 ; white
mov oT0.xy,v7
/* environment */ m3x3 r1.xyz,v3,c0
mad oT1.xy,r1.xz,c12.x,c12.y
