// The fixed-function state of a texture unit that glTexEnv and glTexGen
// set: the environment (mode, colour, combiner functions, sources,
// operands, scales, point-sprite coordinate replacement, LOD bias) and the
// generation of S, T, R and Q. Every setter works on the active unit, draws
// the held-back vertices first and marks the unit's dirty bits on every
// accepted call; errors are recorded while argument checking is on.
#pragma once

#include <cstdint>

struct GLContext;

// The defaults of every unit (GL_MODULATE, the standard combiner sources
// and operands, scales of 1, eye-linear generation with S and T planes).
void initTextureEnvDefaults(GLContext* context);

// The body of every glTexEnv form: values[0] (values[0..3] for
// GL_TEXTURE_ENV_COLOR), enumerants as the float's integer.
void texEnvCommon(GLContext* context, uint32_t target, uint32_t pname, const float* values);
void implTexEnvf(GLContext* context, uint32_t target, uint32_t pname, float value);
void implTexEnvi(GLContext* context, uint32_t target, uint32_t pname, int32_t value);
void implTexEnvfv(GLContext* context, uint32_t target, uint32_t pname, const float* values);
void implTexEnviv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values);
void implTexEnvx(GLContext* context, uint32_t target, uint32_t pname, int32_t value);
void implTexEnvxv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values);

// How many values the parameter name of glTexEnv takes under any target
// (GL_TEXTURE_ENV, GL_TEXTURE_FILTER_CONTROL, GL_POINT_SPRITE: their names
// differ), from the same fields the setters check against; -1 for a name
// none of them has.
int32_t texEnvValueCount(uint32_t pname);

// The active unit's value as floats into out (up to four); answers how many
// were written, 0 (GL_INVALID_ENUM while checking) for a pair not served.
uint32_t getTexEnv(GLContext* context, uint32_t target, uint32_t pname, float* out);
void implGetTexEnvfv(GLContext* context, uint32_t target, uint32_t pname, float* out);
void implGetTexEnvxv(GLContext* context, uint32_t target, uint32_t pname, int32_t* out);

// Coordinate generation of the active unit; coord GL_S .. GL_Q.
void implTexGenfv(GLContext* context, uint32_t coord, uint32_t pname, const float* values);
void implTexGendv(GLContext* context, uint32_t coord, uint32_t pname, const double* values);
void implTexGeniv(GLContext* context, uint32_t coord, uint32_t pname, const int32_t* values);
void implTexGenxv(GLContext* context, uint32_t coord, uint32_t pname, const int32_t* values);
void implTexGenf(GLContext* context, uint32_t coord, uint32_t pname, float value);
void implTexGend(GLContext* context, uint32_t coord, uint32_t pname, double value);
void implTexGeni(GLContext* context, uint32_t coord, uint32_t pname, int32_t value);
void implTexGenx(GLContext* context, uint32_t coord, uint32_t pname, int32_t value);
void implGetTexGenfv(GLContext* context, uint32_t coord, uint32_t pname, float* out);
void implGetTexGendv(GLContext* context, uint32_t coord, uint32_t pname, double* out);
void implGetTexGeniv(GLContext* context, uint32_t coord, uint32_t pname, int32_t* out);
void implGetTexGenxv(GLContext* context, uint32_t coord, uint32_t pname, int32_t* out);
