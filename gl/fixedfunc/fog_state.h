// The fog state's setter: the body behind glFog{f,i}{,v}, whose entries turn
// scalar and integer arguments into the float vector it takes.
#pragma once

#include <cstdint>

struct GLContext;

// Checks (under the argument gate) and stores one fog parameter from
// params[0] (params[0..3] for GL_FOG_COLOR), marking the parameter and the
// fog group. A negative density is GL_INVALID_VALUE, a mode or coordinate
// source that is none GL_INVALID_ENUM, both only while checks are on; an
// unknown pname changes nothing (GL_INVALID_ENUM while checks are on).
void fogfv(GLContext* context, uint32_t pname, const float* params);
