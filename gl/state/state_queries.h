// The non-indexed state queries: one switch behind glGetBooleanv,
// glGetIntegerv, glGetInteger64v, glGetFloatv, glGetDoublev and glGetFixedv
// of every API set. A pname's values are collected in their native kind and
// converted into the kind asked for (query_convert.h).
#pragma once

#include <cstdint>

#include "gl/context/query_convert.h"

struct GLContext;

// Inside glBegin/glEnd: GL_INVALID_OPERATION whatever the checks. A pname
// the switch does not know: GL_INVALID_ENUM while checks are on, nothing
// otherwise. Nothing is written on an error, nor for a pair of pname and
// kind the conversion does not make (a fixed-point request of an integer
// state, say).
void implGetStateValue(GLContext* context, uint32_t pname, void* destination, QueryValueType type);
void implGetBooleanv(GLContext* context, uint32_t pname, uint8_t* destination);
void implGetIntegerv(GLContext* context, uint32_t pname, int32_t* destination);
void implGetInteger64v(GLContext* context, uint32_t pname, int64_t* destination);
void implGetFloatv(GLContext* context, uint32_t pname, float* destination);
void implGetDoublev(GLContext* context, uint32_t pname, double* destination);
// Draws the vertices held back first.
void implGetFixedv(GLContext* context, uint32_t pname, int32_t* destination);

// Each component below 0 gives 0, above 1 gives 1; NaN stays.
void clampColor01(float* destination, const float* source);
