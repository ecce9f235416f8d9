vs_2_0
dcl_position v0
dcl_normal v1
m4x4 oPos, v0, c0
crs r0.xyz, v1, c4
mov oD0.xyz, r0
mov oD0.w, c5.w
