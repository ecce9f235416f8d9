// The shape and control points of each evaluator map, read from the
// context's evaluator state and the points the context holds.
#include "gl/fixedfunc/evaluator_maps.h"

#include <GL/gl.h>

#include "gl/context/gl_context.h"

namespace {

// Per map kind (colour, index, normal, texture coordinates 1-4, vertex 3
// and 4): the component count and the default control point.
struct MapKind {
    uint32_t components;
    float defaultPoint[4];
};
constexpr MapKind kMapKinds[9] = {
    {4, {1, 1, 1, 1}},                                                     // colour
    {1, {1}},                                                              // colour index
    {3, {0, 0, 1}},                                                        // normal
    {1, {0}},                                                              // texture coordinates 1-4
    {2, {0, 0}},       {3, {0, 0, 0}}, {4, {0, 0, 0, 1}}, {3, {0, 0, 0}},  // vertex 3 and 4
    {4, {0, 0, 0, 1}},
};

}  // namespace

bool evalMapShape(const GLContext* context, uint32_t target, EvaluatorMapShape* shape) {
    const bool oneD = target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4;
    const bool twoD = target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4;
    if (!oneD && !twoD) return false;
    const uint32_t k = target - (oneD ? GL_MAP1_COLOR_4 : GL_MAP2_COLOR_4);
    const EvalState& e = context->state.eval;
    const EvaluatorMaps* maps = context->modules.evaluators;
    const float* points = maps ? (oneD ? maps->map1Points[k] : maps->map2Points[k]) : nullptr;
    shape->dimensions = oneD ? 1 : 2;
    shape->components = kMapKinds[k].components;
    if (oneD) {
        shape->order[0] = e.map1Order[k];
        shape->order[1] = 1;
        shape->domain[0] = e.map1Domain[k][0];
        shape->domain[1] = e.map1Domain[k][1];
        shape->domain[2] = shape->domain[3] = 0;
    } else {
        shape->order[0] = e.map2Order[k][0];
        shape->order[1] = e.map2Order[k][1];
        for (int i = 0; i < 4; ++i) shape->domain[i] = e.map2Domain[k][i];
    }
    // Without points of its own a map has one control point, the default.
    if (!points) {
        shape->order[0] = shape->order[1] = 1;
        points = kMapKinds[k].defaultPoint;
    }
    shape->points = points;
    return true;
}
