vs_3_0
dcl_position v0
dcl_position o0
setp_gt p0.x, v0.x, c0.x
if p0.x
mov o0, v0
else
add o0, v0, c1
endif
