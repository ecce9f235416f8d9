ps_2_0
dcl t0
dcl t1
dcl_2d s0
dcl_cube s1
texldp r1, t0, s0
texldb r2, t1, s0
texld r3, t1, s1
add r0, r1, r2
add r0, r0, r3
mov oC0, r0
