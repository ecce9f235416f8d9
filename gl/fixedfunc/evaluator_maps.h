// The evaluator maps as the queries read them: for each of the nine 1D and
// nine 2D map targets its component count, orders, domain and control
// points. A map no glMap call has defined has order 1, the domain [0, 1]
// and the GL's default control point.
#pragma once

#include <cstdint>

struct GLContext;

// The control points the context holds per map (null: the default point).
struct EvaluatorMaps {
    float* map1Points[9];
    float* map2Points[9];
};

struct EvaluatorMapShape {
    uint32_t dimensions;  // 1 or 2
    uint32_t components;
    uint32_t order[2];    // u order, v order (1 for a 1D map)
    float domain[4];      // u1, u2, v1, v2 (the v pair 0 for a 1D map)
    const float* points;  // components x u order x v order values
};

// False for a target that is no map target.
bool evalMapShape(const GLContext* context, uint32_t target, EvaluatorMapShape* shape);
