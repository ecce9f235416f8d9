// The frame every compatibility-profile entry function follows. On top of
// the core frame (gl/api/core/entry_frame.h: checks only while the context
// asks for them, the first error kept), a compatibility entry
//
//  1. refuses a call between glBegin and glEnd with GL_INVALID_OPERATION
//     (zero for a command with a result), whatever the checks, unless the
//     command works there too (attribute values, barriers, sync and debug
//     output);
//  2. after its checks pass, draws the vertices a display list or the
//     vertex cache still holds back, so that they see the state in force
//     before the change; a refused call leaves them pending. Queries and
//     name generation leave them pending too: they change nothing a draw
//     reads.
//
// Where the core entry's checks and implementation are the compatibility
// command's as well, `COMPAT_FRAMED_ENTRY` makes the compatibility entry from
// the core entry's body; an entry that differs is written out.
#pragma once

#include "gl/api/core/entry_frame.h"

void compatFlushPendingVertices(GLContext* context);

// An integer colour component as a float: 2^31 - 1 is 1.0, and it stops at
// -1.0 below.
inline float compatColorFromInt(int32_t c) {
    const double scaled = double(float(c)) / 2147483647.0;
    return scaled <= -1.0 ? -1.0f : float(scaled);
}

// Refused inside glBegin/glEnd whatever the checks; the pending vertices
// drawn first when Flush is set; then the core entry's body.
template <auto Body, bool Flush>
struct CompatFramed_;
template <typename Result, typename... Args, Result (*Body)(GLContext*, Args...), bool Flush>
struct CompatFramed_<Body, Flush> {
    static Result call(GLContext* context, Args... args) {
        if (insideBeginEnd(context)) return Result();
        if (Flush) compatFlushPendingVertices(context);
        return Body(context, args...);
    }
};

#define COMPAT_FRAMED_ENTRY(command, entry, core, flush) \
    inline constexpr glsig::command* entry = glEntry<&CompatFramed_<core##_body, flush>::call>

// The commands that work between glBegin and glEnd as well (samplers, image
// copies, the 1D named-texture copy): no refusal there; outside a
// primitive the held-back vertices are drawn first when Flush is set (inside
// one there are none to draw).
template <auto Body, bool Flush>
struct CompatAnywhere_;
template <typename Result, typename... Args, Result (*Body)(GLContext*, Args...), bool Flush>
struct CompatAnywhere_<Body, Flush> {
    static Result call(GLContext* context, Args... args) {
        if (Flush) compatFlushPendingVertices(context);
        return Body(context, args...);
    }
};

#define COMPAT_ANYWHERE_ENTRY(command, entry, core, flush) \
    inline constexpr glsig::command* entry = glEntry<&CompatAnywhere_<core##_body, flush>::call>
