// The current-value set: the immediate-mode commands outside glBegin/glEnd
// in a compatibility context. Each sets the current value of one attribute
// after dealing with what the immediate mode still holds: display-list
// vertex blocks left pending are drawn first; a batch kept open after glEnd
// is drawn first when the vertex pipeline reads the attribute, unless the
// value equals the current one of an attribute outside the batch's layout.
// A colour or normal the pipeline reads never draws the batch: it waits as
// a pending value (a normal also specialises glVertex3fv of the vertex
// cache's copies). A vertex outside glBegin/glEnd does nothing.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/immediate/vcache_entry_forms.h"

struct GLContext;

// The schemes: value four floats (three for the secondary colour and the
// normal, one for the fog coordinate).
void currentNothing(GLContext* context, const float* value);
void currentColor(GLContext* context, const float* value);
void currentNormal(GLContext* context, const float* value);
void currentSecondaryColor(GLContext* context, const float* value);
void currentFogCoord(GLContext* context, const float* value);
// Texture coordinates of a unit (0-7) by the compare scheme.
void compareCurrentAttrib(GLContext* context, uint32_t unit, const float* value);
void currentTexCoord0(GLContext* context, const float* value);
void currentMultiTexCoord(GLContext* context, GLenum target, const float* value);
void setGenericAttribCurrent(GLContext* context, GLuint index, const float* value);

namespace vccurrent {

using vcforms::Conv;
template <void (*Scheme)(GLContext*, const float*), Conv C>
struct Family {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::Forms<Family, T>;
    static void take(const float* value, const void*) {
        if (GLContext* context = glapiCurrentContext()) Scheme(context, value);
    }
};
template <void (*Scheme)(GLContext*, GLuint, const float*), Conv C>
struct IndexedFamily {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::IndexedForms<IndexedFamily, T>;
    static void take(GLuint index, const float* value, const void*) {
        if (GLContext* context = glapiCurrentContext()) Scheme(context, index, value);
    }
};

using PositionCurrent = Family<currentNothing, Conv::ByValue>;
using ColorCurrent = Family<currentColor, Conv::Normalise>;
using NormalCurrent = Family<currentNormal, Conv::Normalise>;
using SecondaryColorCurrent = Family<currentSecondaryColor, Conv::Normalise>;
using FogCoordCurrent = Family<currentFogCoord, Conv::ByValue>;
using TexCoordCurrent = Family<currentTexCoord0, Conv::ByValue>;
using MultiTexCoordCurrent = IndexedFamily<currentMultiTexCoord, Conv::ByValue>;
using GenericCurrent = IndexedFamily<setGenericAttribCurrent, Conv::ByValue>;
using GenericNormCurrent = IndexedFamily<setGenericAttribCurrent, Conv::Normalise>;

}  // namespace vccurrent

#define VC_CURRENT_ENTRY(command, family, type, shape) (&vccurrent::family##Current::Shapes<type>::shape)

// The current-value entry of an immediate-mode slot (glBegin and glEnd
// apart); null for the slots the set leaves alone.
DispatchEntry vcacheCurrentEntry(int slot);
