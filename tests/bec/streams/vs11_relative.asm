vs_1_1
dcl_position v0
dcl_blendweight v1
mov r0, v1
mov a0.x, r0.x
add r1, v0, c[a0.x + 4]
mov oPos, r1
