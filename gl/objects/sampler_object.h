// Sampler objects: per-context records whose sampler block, bound to a
// unit, overrides the bound texture's own for draws and completeness.
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/context_modules.h"

struct BufferUserNode;
struct GLContext;

struct SamplerObject {
    NamedObject head;           // name, flags bit 0 delete requested, label
    uint32_t refCount;          // units of the context that hold it
    BufferUserNode* unitUsers;  // units it was bound to; item = unit index; stays after a rebind
    SamplerState sampler;
};

constexpr uint32_t kSamplerDeleteRequested = 0x1;

// Records and the name table.
void initSamplerTemplate(GLContext* context);
void initSamplerObject(GLContext* context, SamplerObject* sampler, uint32_t name);
// The name table's free callback; answers true.
bool deleteSamplerObject(GLContext* context, void* sampler);

// Names and binding.
void implGenSamplers(GLContext* context, int32_t n, uint32_t* names);
void implCreateSamplers(GLContext* context, int32_t n, uint32_t* names);
void implDeleteSamplers(GLContext* context, int32_t n, const uint32_t* names);
bool implIsSampler(GLContext* context, uint32_t name);
void implBindSampler(GLContext* context, uint32_t unit, uint32_t name);
void bindSamplers(GLContext* context, uint32_t unit, uint32_t name);
// The object of a name, made on first use (name 0 included, once per
// context); null without a table or memory.
SamplerObject* samplerObjectOf(GLContext* context, uint32_t name);

// Parameters: each entry stores into the object, then marks every unit
// that holds it.
void implSamplerParameteri(GLContext* context, uint32_t name, uint32_t pname, int32_t value);
void implSamplerParameterf(GLContext* context, uint32_t name, uint32_t pname, float value);
void implSamplerParameteriv(GLContext* context, uint32_t name, uint32_t pname, const int32_t* values);
void implSamplerParameterfv(GLContext* context, uint32_t name, uint32_t pname, const float* values);
void implSamplerParameterIiv(GLContext* context, uint32_t name, uint32_t pname, const int32_t* values);
void implSamplerParameterIuiv(GLContext* context, uint32_t name, uint32_t pname, const uint32_t* values);
void samplerParameterCommon(GLContext* context, uint32_t unit, uint32_t pname);

// Queries: floats (type says how border colour bits are read), then the
// integer conversions of the integer entries. Answers the count written.
uint32_t getSamplerParameter(GLContext* context, uint32_t name, uint32_t pname, float* out, uint32_t type);
void storeSamplerParameterAsInt(GLContext* context, uint32_t pname, int32_t* out, const float* values);
void storeSamplerParameterAsIntI(GLContext* context, uint32_t pname, int32_t* out, const float* values);
void storeSamplerParameterAsUintI(GLContext* context, uint32_t pname, uint32_t* out, const float* values);
