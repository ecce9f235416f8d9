vs_1_1
dcl_position v0
mov r0, c0
add r1, r0, c1
sub r2.xy, r1, c2
mul r3, r1, r2
mad r4.x, r3, r0, r1
min r5.x, r4.x, r3.y
max r5.y, r4.x, r3.y
rcp r6.x, r5.x
rsq r6.y, -r5.y
frc r7.xy, r6
dst r8, r6, r7
mov a0.x, r7.x
add r9, c[a0.x + 4], r8
mov oPos, r9
mov oD0, r3
