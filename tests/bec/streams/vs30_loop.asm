vs_3_0
dcl_position v0
dcl_position o0
defi i0, 4, 0, 1, 0
mov r0, v0
loop aL, i0
add r0, r0, c0[aL]
endloop
mov o0, r0
