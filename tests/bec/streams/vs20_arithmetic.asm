vs_2_0
def c10, 1.0, 0.5, -2.0, 4.0
dcl_position v0
mova a0.x, c0.x
add r0, c[a0.x + 2], c10
abs r1, r0
lrp r2, r1, c1, -c10
mov r3, -c10
mov oPos, r2
