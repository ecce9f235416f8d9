ps_2_0
def c4, 0.25, 0.5, 1.0, 2.0
mov r0, c0
mul_sat r1, r0, c4
lrp r2, r1, c1, c2
rcp r3.x, r2.x
rsq r3.y, r2.y
mad r4, r3.xxyy, c4, r1
mov oC0, r4
