ps_3_0
dcl_texcoord0 v0
defi i0, 3, 0, 1, 0
defb b0, true
def c8, 0, 1, 0.5, 2
mov r0, c8.x
rep i0
add r0, r0, v0
endrep
loop aL, i0
if_gt r0.x, c8.w
break
endif
add r0.x, r0.x, c8.z
endloop
if b0
mul r0.xy, r0, vPos
else
mov r0.y, c8.y
endif
mov oC0, r0
