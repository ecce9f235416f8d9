vs_2_0
dcl_position v0
dcl_normal v1
def c10, -0.0000015500992, -0.000021701389, 0.0026041667, 0.00026041668
def c11, -0.020833334, -0.125, 1, 0.5
mov r0, v0
pow r1.x, r0.x, c0.y
exp r1.y, r0.z
log r1.z, r0.w
mov r1.w, c11.z
expp r2, r0.x
logp r3, r0.y
lit r4, v1
nrm r5.xyz, v1
mov r5.w, c11.w
sincos r6.xy, r0.x, c10, c11
mov r6.zw, c11.zw
slt r7, r0, c1
sge r8, r0, c1
add r1, r1, r2
add r1, r1, r3
add r4, r4, r5
add r4, r4, r6
add r7, r7, r8
mov oPos, r0
mov oD0, r1
mov oT0, r4
mov oT1, r7
