// The vertex cache's replay-compare set: while a kept batch is replayed,
// each attribute command is compared with the recorded command under the
// process-wide replay cursor. A match moves the cursor on and does nothing
// else; a mismatch hands the batch back to recording (or, for a colour,
// normal or attribute the vertex pipeline does not take per vertex, only
// changes the current or pending value) and re-issues the command.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/immediate/vcache_entry_forms.h"

struct GLContext;

// The compares of each family: value four floats (three for the normal and
// secondary colour, one for the fog coordinate); pointer = the address the
// call's values come from (the entry's copy, or the caller's array).
void vcacheReplayVertex(const float* value, const void* pointer);
void vcacheReplayColor(const float* value, const void* pointer);
void vcacheReplayNormal(const float* value, const void* pointer);
void vcacheReplaySecondaryColor(const float* value, const void* pointer);
void vcacheReplayFogCoord(const float* value, const void* pointer);
void vcacheCompareAttrib(uint32_t unit, const float* value, const void* pointer);
void vcacheReplayMultiTexCoord(GLenum target, const float* value, const void* pointer);
void vcacheReplayGenericAttrib(GLuint index, const float* value, const void* pointer);

namespace vcreplay {

using vcforms::Conv;
template <void (*Compare)(const float*, const void*), Conv C>
struct Family {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::Forms<Family, T>;
    static void take(const float* value, const void* pointer) { Compare(value, pointer); }
};
template <void (*Compare)(GLuint, const float*, const void*), Conv C>
struct IndexedFamily {
    static constexpr Conv kConv = C;
    template <typename T>
    using Shapes = vcforms::IndexedForms<IndexedFamily, T>;
    static void take(GLuint index, const float* value, const void* pointer) { Compare(index, value, pointer); }
};

inline void texCoord0(const float* v, const void* p) { vcacheCompareAttrib(0, v, p); }

using PositionReplay = Family<vcacheReplayVertex, Conv::ByValue>;
using ColorReplay = Family<vcacheReplayColor, Conv::Normalise>;
using NormalReplay = Family<vcacheReplayNormal, Conv::Normalise>;
using SecondaryColorReplay = Family<vcacheReplaySecondaryColor, Conv::Normalise>;
using FogCoordReplay = Family<vcacheReplayFogCoord, Conv::ByValue>;
using TexCoordReplay = Family<texCoord0, Conv::ByValue>;
using MultiTexCoordReplay = IndexedFamily<vcacheReplayMultiTexCoord, Conv::ByValue>;
using GenericReplay = IndexedFamily<vcacheReplayGenericAttrib, Conv::ByValue>;
using GenericNormReplay = IndexedFamily<vcacheReplayGenericAttrib, Conv::Normalise>;

}  // namespace vcreplay

#define VC_REPLAY_ENTRY(command, family, type, shape) (&vcreplay::family##Replay::Shapes<type>::shape)
inline constexpr glsig::glVertex3fv* glVertex3fv_vcReplay = VC_REPLAY_ENTRY(glVertex3fv, Position, GLfloat, v3);

// The replay entry of an immediate-mode slot: the attribute entries,
// vcacheBeginCompare and vcacheEndCompare, the two edge-flag entries.
DispatchEntry vcacheReplayingEntry(int slot);
