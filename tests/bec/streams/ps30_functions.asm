ps_3_0
dcl_texcoord0 v0
def c0, 0.5, 2, 0, 1
sincos r0.xy, v0.x
mov r0.zw, c0.w
pow r1.x, v0.y, c0.y
exp r1.y, v0.z
log r1.z, v0.w
mov r1.w, c0.w
nrm r2.xyz, v0
mov r2.w, c0.z
cmp r3, v0, r0, r2
add r1, r1, r3
mad oC0, r1, c0.x, r0
