// Vector forms of built-ins made from their scalar forms, lane by lane (the
// 4-, 8- and 16-lane forms through their halves), for the front end's own
// built-in sources (half_builtins.cl, device_builtins.cl).
#ifndef BUILTIN_LANES_H
#define BUILTIN_LANES_H

#define OVL __attribute__((overloadable))

// ---- vector forms from the scalar ones -------------------------------------
// R: result type stem, F: function, A/B/C: argument type stems.
#define VEC1(R, F, A)                                                \
    R##2 OVL F(A##2 x) { return (R##2)(F(x.s0), F(x.s1)); }          \
    R##3 OVL F(A##3 x) { return (R##3)(F(x.s0), F(x.s1), F(x.s2)); } \
    R##4 OVL F(A##4 x) { return (R##4)(F(x.lo), F(x.hi)); }          \
    R##8 OVL F(A##8 x) { return (R##8)(F(x.lo), F(x.hi)); }          \
    R##16 OVL F(A##16 x) { return (R##16)(F(x.lo), F(x.hi)); }
#define VEC2(R, F, A, B)                                                                       \
    R##2 OVL F(A##2 x, B##2 y) { return (R##2)(F(x.s0, y.s0), F(x.s1, y.s1)); }                \
    R##3 OVL F(A##3 x, B##3 y) { return (R##3)(F(x.s0, y.s0), F(x.s1, y.s1), F(x.s2, y.s2)); } \
    R##4 OVL F(A##4 x, B##4 y) { return (R##4)(F(x.lo, y.lo), F(x.hi, y.hi)); }                \
    R##8 OVL F(A##8 x, B##8 y) { return (R##8)(F(x.lo, y.lo), F(x.hi, y.hi)); }                \
    R##16 OVL F(A##16 x, B##16 y) { return (R##16)(F(x.lo, y.lo), F(x.hi, y.hi)); }
// The second argument a scalar for every lane.
#define VEC2S(R, F, A, B)                                                          \
    R##2 OVL F(A##2 x, B y) { return (R##2)(F(x.s0, y), F(x.s1, y)); }             \
    R##3 OVL F(A##3 x, B y) { return (R##3)(F(x.s0, y), F(x.s1, y), F(x.s2, y)); } \
    R##4 OVL F(A##4 x, B y) { return (R##4)(F(x.lo, y), F(x.hi, y)); }             \
    R##8 OVL F(A##8 x, B y) { return (R##8)(F(x.lo, y), F(x.hi, y)); }             \
    R##16 OVL F(A##16 x, B y) { return (R##16)(F(x.lo, y), F(x.hi, y)); }
// The first argument a scalar for every lane.
#define VEC2F(R, F, A, B)                                                          \
    R##2 OVL F(A x, B##2 y) { return (R##2)(F(x, y.s0), F(x, y.s1)); }             \
    R##3 OVL F(A x, B##3 y) { return (R##3)(F(x, y.s0), F(x, y.s1), F(x, y.s2)); } \
    R##4 OVL F(A x, B##4 y) { return (R##4)(F(x, y.lo), F(x, y.hi)); }             \
    R##8 OVL F(A x, B##8 y) { return (R##8)(F(x, y.lo), F(x, y.hi)); }             \
    R##16 OVL F(A x, B##16 y) { return (R##16)(F(x, y.lo), F(x, y.hi)); }
#define VEC3(R, F, A)                                                                               \
    R##2 OVL F(A##2 x, A##2 y, A##2 z) { return (R##2)(F(x.s0, y.s0, z.s0), F(x.s1, y.s1, z.s1)); } \
    R##3 OVL F(A##3 x, A##3 y, A##3 z) {                                                            \
        return (R##3)(F(x.s0, y.s0, z.s0), F(x.s1, y.s1, z.s1), F(x.s2, y.s2, z.s2));               \
    }                                                                                               \
    R##4 OVL F(A##4 x, A##4 y, A##4 z) { return (R##4)(F(x.lo, y.lo, z.lo), F(x.hi, y.hi, z.hi)); } \
    R##8 OVL F(A##8 x, A##8 y, A##8 z) { return (R##8)(F(x.lo, y.lo, z.lo), F(x.hi, y.hi, z.hi)); } \
    R##16 OVL F(A##16 x, A##16 y, A##16 z) { return (R##16)(F(x.lo, y.lo, z.lo), F(x.hi, y.hi, z.hi)); }
// The last two arguments scalars for every lane (clamp).
#define VEC3SS(R, F, A)                                                                          \
    R##2 OVL F(A##2 x, A y, A z) { return (R##2)(F(x.s0, y, z), F(x.s1, y, z)); }                \
    R##3 OVL F(A##3 x, A y, A z) { return (R##3)(F(x.s0, y, z), F(x.s1, y, z), F(x.s2, y, z)); } \
    R##4 OVL F(A##4 x, A y, A z) { return (R##4)(F(x.lo, y, z), F(x.hi, y, z)); }                \
    R##8 OVL F(A##8 x, A y, A z) { return (R##8)(F(x.lo, y, z), F(x.hi, y, z)); }                \
    R##16 OVL F(A##16 x, A y, A z) { return (R##16)(F(x.lo, y, z), F(x.hi, y, z)); }
// The last argument a scalar for every lane (mix).
#define VEC3VS(R, F, A)                                                                                      \
    R##2 OVL F(A##2 x, A##2 y, A z) { return (R##2)(F(x.s0, y.s0, z), F(x.s1, y.s1, z)); }                   \
    R##3 OVL F(A##3 x, A##3 y, A z) { return (R##3)(F(x.s0, y.s0, z), F(x.s1, y.s1, z), F(x.s2, y.s2, z)); } \
    R##4 OVL F(A##4 x, A##4 y, A z) { return (R##4)(F(x.lo, y.lo, z), F(x.hi, y.hi, z)); }                   \
    R##8 OVL F(A##8 x, A##8 y, A z) { return (R##8)(F(x.lo, y.lo, z), F(x.hi, y.hi, z)); }                   \
    R##16 OVL F(A##16 x, A##16 y, A z) { return (R##16)(F(x.lo, y.lo, z), F(x.hi, y.hi, z)); }
// The first two arguments scalars for every lane (smoothstep).
#define VEC3SSV(R, F, A)                                                                         \
    R##2 OVL F(A x, A y, A##2 z) { return (R##2)(F(x, y, z.s0), F(x, y, z.s1)); }                \
    R##3 OVL F(A x, A y, A##3 z) { return (R##3)(F(x, y, z.s0), F(x, y, z.s1), F(x, y, z.s2)); } \
    R##4 OVL F(A x, A y, A##4 z) { return (R##4)(F(x, y, z.lo), F(x, y, z.hi)); }                \
    R##8 OVL F(A x, A y, A##8 z) { return (R##8)(F(x, y, z.lo), F(x, y, z.hi)); }                \
    R##16 OVL F(A x, A y, A##16 z) { return (R##16)(F(x, y, z.lo), F(x, y, z.hi)); }

#endif
