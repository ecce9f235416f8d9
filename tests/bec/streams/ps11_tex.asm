ps_1_1
tex t0
texcoord t1
mul r0, t0, t1
