// The queries outside the state query switches: user clip planes, the
// polygon stipple read back and the pointers of glGetPointerv.
#pragma once

#include <cstdint>

struct GLContext;

// The pointer pname names (an array's pointer or offset in the current
// vertex array, the debug callback and its parameter, the feedback and
// selection buffers); any other pname writes nothing.
void implGetPointerv(GLContext* context, uint32_t pname, void** params);
// The plane as stored (eye coordinates), widened to doubles. The entries
// check the plane; a plane past the stored ones writes nothing.
void implGetClipPlane(GLContext* context, uint32_t plane, double* equation);
// GL_INVALID_ENUM, whatever the checks, for a plane past the context's
// clip planes; nothing written then.
void implGetClipPlanef(GLContext* context, uint32_t plane, float* equation);
void implGetClipPlanex(GLContext* context, uint32_t plane, int32_t* equation);
// The current matrix (modelview, projection, the active unit's texture
// matrix, or the colour matrix) as 16.16 mantissas with exponents -16;
// answers 0 (no element reported invalid). Without a matrix for the mode
// nothing is written.
uint32_t implQueryMatrixx(GLContext* context, int32_t* mantissa, int32_t* exponent);
// The 32 x 32 stipple packed as a colour-index bitmap into client memory,
// or at an offset into the bound pixel-pack buffer. A pack buffer that is
// mapped (not persistently) or too small for the packed image from the
// offset: GL_INVALID_OPERATION, nothing written.
void implGetPolygonStipple(GLContext* context, uint8_t* pattern);
// The same, copying at most bufSize bytes of the packed image.
void implGetnPolygonStipple(GLContext* context, int32_t bufSize, uint8_t* pattern);
