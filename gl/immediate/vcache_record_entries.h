// The vertex cache's recording set: between glBegin and glEnd each entry
// stores its value into the vertex being assembled, as the plain entry of
// its command does, and appends the command to the context's stream
// (vcache_stream.h) so that a batch sent again can be compared with it.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"
#include "gl/dispatch/current_context.h"
#include "gl/immediate/vcache_entry_forms.h"

struct GLContext;

// The recorders: value (four floats; three for the normal and secondary
// colour, one for the fog coordinate), data = the address the entry names.
void vcacheRecordVertex(GLContext* context, const float* value, const void* data);
void vcacheRecordColor(GLContext* context, const float* value, const void* data);
void vcacheRecordNormal(GLContext* context, const float* value, const void* data);
void vcacheRecordSecondaryColor(GLContext* context, const float* value, const void* data);
void vcacheRecordFogCoord(GLContext* context, const float* value, const void* data);
void vcacheRecordAttrib(GLContext* context, uint32_t unit, const float* value, const void* data);
void vcacheRecordGenericAttrib(GLContext* context, GLuint index, const float* value, const void* data);
// Any attribute but the position by its attribute code (a generic
// attribute's code is never the position here).
void vcacheRecordAttribCode(GLContext* context, uint32_t code, const float* value, const void* data);
// glMultiTexCoord: the target's unit, GL_INVALID_ENUM (checks on) past 7.
void vcacheRecordMultiTexCoord(GLContext* context, GLenum target, const float* value, const void* data);

namespace vcrecord {

using vcforms::Conv;
template <void (*Recorder)(GLContext*, const float*, const void*), Conv C>
struct Family {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::Forms<Family, T>;
    static void take(const float* value, const void* data) {
        if (GLContext* context = glapiCurrentContext()) Recorder(context, value, data);
    }
};
template <void (*Recorder)(GLContext*, GLuint, const float*, const void*), Conv C>
struct IndexedFamily {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::IndexedForms<IndexedFamily, T>;
    static void take(GLuint index, const float* value, const void* data) {
        if (GLContext* context = glapiCurrentContext()) Recorder(context, index, value, data);
    }
};

inline void texCoord0(GLContext* c, const float* v, const void* d) { vcacheRecordAttrib(c, 0, v, d); }

using PositionRecord = Family<vcacheRecordVertex, Conv::ByValue>;
using ColorRecord = Family<vcacheRecordColor, Conv::Normalise>;
using NormalRecord = Family<vcacheRecordNormal, Conv::Normalise>;
using SecondaryColorRecord = Family<vcacheRecordSecondaryColor, Conv::Normalise>;
using FogCoordRecord = Family<vcacheRecordFogCoord, Conv::ByValue>;
using TexCoordRecord = Family<texCoord0, Conv::ByValue>;
using MultiTexCoordRecord = IndexedFamily<vcacheRecordMultiTexCoord, Conv::ByValue>;
using GenericRecord = IndexedFamily<vcacheRecordGenericAttrib, Conv::ByValue>;
using GenericNormRecord = IndexedFamily<vcacheRecordGenericAttrib, Conv::Normalise>;

}  // namespace vcrecord

// The recording entry of an immediate-mode slot: the attribute entries
// above, vcacheBegin and vcacheEnd, the compatibility edge-flag entries.
DispatchEntry vcacheRecordingEntry(int slot);

// The general recording entries the specialised glVertex3fv and normal
// entries return to.
#define VC_RECORD_ENTRY(command, family, type, shape) (&vcrecord::family##Record::Shapes<type>::shape)
inline constexpr glsig::glVertex3fv* glVertex3fv_vcRecord = VC_RECORD_ENTRY(glVertex3fv, Position, GLfloat, v3);
