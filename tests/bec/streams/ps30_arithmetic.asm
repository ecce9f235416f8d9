ps_3_0
def c0, 0.5, 2.0, 1.0, 0.0
dcl_color0 v0
dcl_texcoord0 v1
mul r0, v0, c0
mad r1, v1, c0.y, r0
rcp r2.x, r1.w
mul r1.xyz, r1, r2.x
min r1, r1, c0.z
mov oC0, r1
