// The evaluators: the 1D and 2D Bezier maps evaluated on the CPU, each
// point issued as ordinary immediate-mode commands (colour, texture
// coordinate, normal, vertex; glBegin/glEnd around meshes) through the
// context's active dispatch copy, so the rest of the driver sees only
// immediate-mode vertices. Evaluation never changes the current colour,
// normal or texture coordinate.
#pragma once

#include <cstdint>

struct GLContext;
struct EvaluatorMapShape;

// Order and domain of a map target; false (with the error while arguments
// are checked) when the call is refused. The store is resized to the new
// control-point count.
bool map1Impl(GLContext* context, uint32_t target, int32_t order, float u1, float u2);
bool map2Impl(GLContext* context, uint32_t target, int32_t uorder, int32_t vorder, float u1, float u2, float v1,
              float v2);
// The control points, `stride` values from one point to the next.
void map1f(GLContext* context, uint32_t target, int32_t stride, int32_t order, const float* points);
void map1d(GLContext* context, uint32_t target, int32_t stride, int32_t order, const double* points);
void map2f(GLContext* context, uint32_t target, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
           const float* points);
void map2d(GLContext* context, uint32_t target, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
           const double* points);
void mapGrid1f(GLContext* context, int32_t n, float u1, float u2);
void mapGrid2f(GLContext* context, int32_t un, float u1, float u2, int32_t vn, float v1, float v2);
void evalCoord1Impl(GLContext* context, float u);
void evalCoord2Impl(GLContext* context, float u, float v);
void evalPoint1(GLContext* context, int32_t i);
void evalPoint2(GLContext* context, int32_t i, int32_t j);
void evalMesh1(GLContext* context, uint32_t mode, int32_t i1, int32_t i2);
void evalMesh2(GLContext* context, uint32_t mode, int32_t i1, int32_t i2, int32_t j1, int32_t j2);
// Values of a 2D map of the given shape at (u, v), with the partial
// derivatives when du and dv are given; false for a degenerate domain or an
// order the weights cannot hold.
bool evalMap2At(const EvaluatorMapShape& map, float u, float v, float* out, float* du, float* dv);
// Components of a map target; -1 for another value.
int32_t evalMapTargetComponents(uint32_t target);
