vs_1_1
#define BASE 4
dcl_position v0
dcl_blendindices v2
mov a0.x, v2.x
m4x4 oPos, v0, c[a0.x + BASE]
expp r0.y, v0.x
logp r1, v0.w
lit r2, v0
dst r3, r2, r1
frc r4.xy, v0
rcp r5, r4.x
rsq oFog, r5.y
mov oPts, c1.w
sge r6, r5, -c2
slt r7, r5, c2
min r8, r6, r7
max oD1, r8, c0
