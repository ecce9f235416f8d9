// Payloads of the state commands in display lists: the arguments packed one
// after the other, each in its own width (4-byte values, 8-byte doubles,
// one byte for a GLboolean), read back in place in the same order. An entry
// of the flattened block may start on any 4-byte boundary, so fields are
// copied, never dereferenced in place.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <tuple>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"

namespace dlfields {

inline bool executing(const GLContext* context) { return context->listMode == GL_COMPILE_AND_EXECUTE; }

// The handlers of state commands do not replay between glBegin and glEnd:
// GL_INVALID_OPERATION, and the rest of the list is not executed.
inline bool refusedInsideBeginEnd(GLContext* context) {
    if (context->beginEnd != kBeginEndInside) return false;
    glRecordErrorIn(context, kGLInvalidOperation);
    return true;
}

template <typename... T>
bool recordFields(GLContext* context, DlistOpcode opcode, T... fields) {
    constexpr uint32_t size = (uint32_t(sizeof(T)) + ... + 0u);
    static_assert(size % 4 == 0, "a payload is a whole number of 4-byte words");
    uint8_t payload[size > 0 ? size : 1];
    uint32_t at = 0;
    ((memcpy(payload + at, &fields, sizeof fields), at += uint32_t(sizeof fields)), ...);
    return dlistRecord(context, opcode, payload, size);
}

template <typename T>
T take(const uint8_t*& p) {
    T v;
    memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Reads the fields in order (a braced list is evaluated left to right) and
// hands them to the command's live entry; the address past the payload,
// or null after the Begin/End error when the handler checks it.
template <typename Signature, bool ChecksBeginEnd, typename... T>
const uint8_t* replayFields(GLContext* context, int slot, const uint8_t* payload) {
    if (ChecksBeginEnd && refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const std::tuple<T...> args{take<T>(p)...};
    std::apply(dlistExecEntry<Signature>(context, slot), args);
    return payload + (uint32_t(sizeof(T)) + ... + 0u);
}

}  // namespace dlfields

// Executes the command through its live entry in GL_COMPILE_AND_EXECUTE
// mode. A command that draws (glRect) moves the active copy through glBegin
// and glEnd; the compile copy is made active again after it.
#define EXEC_FIRST(command, ...)             \
    if (dlfields::executing(context)) {      \
        DLIST_EXECUTE(command, __VA_ARGS__); \
        dlistKeepCompileCopy(context);       \
    }

// A command whose payload is its arguments, each in its own width, in order.
#define SAVE_FIELDS(cmd, opcode, PARAMS, ...)                        \
    void cmd##_save_body(GLContext* context, DLIST_UNPAREN PARAMS) { \
        EXEC_FIRST(cmd, __VA_ARGS__);                                \
        dlfields::recordFields(context, opcode, __VA_ARGS__);        \
    }
// Its handler: the fields read back in order and handed to the entry.
#define REPLAY_FIELDS(handler, cmd, checks, ...)                                                       \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                               \
        return dlfields::replayFields<glsig::cmd, checks, __VA_ARGS__>(context, glslot::cmd, payload); \
    }
#define DLIST_UNPAREN(...) __VA_ARGS__
// A command without arguments: an empty payload, and a handler that refuses
// to run between glBegin and glEnd.
#define SAVE_NO_ARGS(cmd, opcode, handler)                               \
    void cmd##_save_body(GLContext* context) {                           \
        EXEC_FIRST(cmd);                                                 \
        dlistRecord(context, opcode, nullptr, 0);                        \
    }                                                                    \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) { \
        if (dlfields::refusedInsideBeginEnd(context)) return nullptr;    \
        DLIST_EXECUTE(cmd);                                              \
        return payload;                                                  \
    }
