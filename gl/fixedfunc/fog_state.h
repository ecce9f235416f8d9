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
// The GL ES 1.x fixed-point forms: values are s15.16 (times 2^-16), but
// for GL_FOG_MODE, whose value is the enumerant itself. glFogx takes the
// scalar parameters only, glFogxv the colour too; the fog index and the
// coordinate source are no fixed-point parameters: GL_INVALID_ENUM whatever
// the checks, nothing stored.
void fogx(GLContext* context, uint32_t pname, int32_t param);
void fogxv(GLContext* context, uint32_t pname, const int32_t* params);
