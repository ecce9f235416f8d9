ps_1_4
texld r0, t0
texcrd r1.xyz, t1
mul r0, r0, r1
