ps_1_1
def c0, 0.5, 0.25, 1.0, 0.0
mul r0, v0, c0
add r1, r0, v1
mad r0, r1, c1, v0
