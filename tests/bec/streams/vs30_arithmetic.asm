vs_3_0
def c5, 0.5, 2.0, 1.0, 0.0
dcl_position v0
dcl_normal v1
dcl_position o0
dcl_texcoord0 o1
dp4 o0.x, v0, c0
dp4 o0.y, v0, c1
dp4 o0.z, v0, c2
dp4 o0.w, v0, c3
nrm r0.xyz, v1
max r0.w, r0.z, c5.w
mad o1, r0, c5.x, c5.x
