// Texture parameters and level queries: the setters that keep a texture and
// the parameter copy of every unit holding it equal and mark what the next
// draw re-sends, the effective level range, the parameter queries with their
// integer conversions and the per-level queries.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// The one-value names of the classic texture parameters (the border colour
// and the swizzles aside): what display lists and the parameter table share.
bool isScalarTexParameter(uint32_t pname);

// How many values a parameter name of glTexParameter* takes, from the table
// the setters check against; -1 for a name it does not hold.
int32_t texParameterValueCount(uint32_t pname);

// The entry-side check of the glTexParameter* entries (isVector: a v form).
bool validateTexParameter(GLContext* context, uint32_t target, uint32_t pname, bool isVector);
// Sets one parameter of the texture the unit holds for index; values are
// doubles, which hold every 32-bit integer exactly (a border colour is its
// four stored words: a float's bits, or the I forms' integers).
void texParameterCommon(GLContext* context, uint32_t unit, uint32_t target, TextureTargetIndex index, uint32_t pname,
                        const double* values);
// The direct-state-access store: checks (with argument checking on) and
// writes the texture alone.
void textureParameterCommon(GLContext* context, TextureObject* texture, uint32_t pname, const double* values);

// Classic entries: the active unit's texture for the target, then every
// unit holding it.
void implTexParameterf(GLContext* context, uint32_t target, uint32_t pname, float value);
void implTexParameteri(GLContext* context, uint32_t target, uint32_t pname, int32_t value);
void implTexParameterfv(GLContext* context, uint32_t target, uint32_t pname, const float* values);
void implTexParameteriv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values);
void implTexParameterIiv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values);
void implTexParameterIuiv(GLContext* context, uint32_t target, uint32_t pname, const uint32_t* values);
// GL ES 1 fixed point.
void implTexParameterx(GLContext* context, uint32_t target, uint32_t pname, int32_t value);
void implTexParameterxv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values);

// Direct-state-access entries: every unit that holds the texture, with the
// target of its index.
void implTextureParameterf(GLContext* context, uint32_t pname, float value, TextureTargetIndex index,
                           TextureObject* texture);
void implTextureParameteri(GLContext* context, uint32_t pname, int32_t value, TextureTargetIndex index,
                           TextureObject* texture);
void implTextureParameterfv(GLContext* context, uint32_t pname, const float* values, TextureTargetIndex index,
                            TextureObject* texture);
void implTextureParameteriv(GLContext* context, uint32_t pname, const int32_t* values, TextureTargetIndex index,
                            TextureObject* texture);
void implTextureParameterIiv(GLContext* context, uint32_t pname, const int32_t* values, TextureTargetIndex index,
                             TextureObject* texture);
void implTextureParameterIuiv(GLContext* context, uint32_t pname, const uint32_t* values, TextureTargetIndex index,
                              TextureObject* texture);

// Queries. getTexParameter writes doubles (type GL_FLOAT, GL_INT or
// GL_UNSIGNED_INT says how a border colour's bits are read) and answers how
// many it wrote; the store functions convert them for the integer entries.
uint32_t getTexParameter(GLContext* context, TextureObject* texture, uint32_t pname, double* out, uint32_t type);
void storeTexParameterAsInt(GLContext* context, uint32_t pname, int32_t* out, const double* values);
void storeTexParameterAsIntI(GLContext* context, uint32_t pname, int32_t* out, const double* values);
void storeTexParameterAsUintI(GLContext* context, uint32_t pname, uint32_t* out, const double* values);
void implGetTexParameterxv(GLContext* context, uint32_t target, uint32_t pname, int32_t* out);
void getTexLevelParameter(GLContext* context, TextureObject* texture, int32_t level, uint32_t face, uint32_t pname,
                          int32_t* out);
// The texture and face a level query of target reads (the active unit's
// texture, or the proxy object); null for a target without levels to ask
// about (GL_TEXTURE_CUBE_MAP itself among them). Records nothing.
TextureObject* levelParameterTexture(GLContext* context, uint32_t target, uint32_t* face);
void implGetTexLevelParameteriv(GLContext* context, uint32_t target, int32_t level, uint32_t pname, int32_t* out);

// The float-to-integer conversions the texture and sampler queries share:
// a border colour component scaled to the signed integer range (rounded
// half away from zero, past the end clamped), any other value rounded.
int32_t borderColorComponentToInt(double value);
int32_t roundParameterToInt(double value);
// Integers stored as priorities and integer border colours are: the full
// range maps onto [-1, 1].
float normalisedIntToFloat(int32_t value);
// Toward zero, clamped to the range; NaN gives 0. The unsigned form keeps
// the two's-complement bits of negative values.
int32_t truncateToInt(double value);
uint32_t truncateToUint(double value);
