// Payloads of the state commands in display lists: the arguments packed one
// after the other, each in its own width (4-byte values, 8-byte doubles,
// one byte for a GLboolean), read back in place in the same order. An entry
// of the flattened block may start on any 4-byte boundary, so fields are
// copied, never dereferenced in place.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_node.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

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

// A field at a fixed offset of a payload.
template <typename T>
T at(const uint8_t* payload, uint32_t offset) {
    T v;
    memcpy(&v, payload + offset, sizeof v);
    return v;
}

// The largest payload a node may announce: sizes past it are refused before
// anything is allocated, so a size never wraps.
constexpr uint64_t kMostPayloadBytes = 0x7FFFFFFF;

// One run of a payload: the bytes at data, or zeros where data is null.
struct PayloadPart {
    const void* data;
    int64_t bytes;
};
// A payload of the parts one after the other, padded with zeros to whole
// 4-byte words so that every entry after it stays 4-byte aligned. A
// negative part, or a payload past 31 bits, records GL_INVALID_VALUE in
// the command's place; nothing is copied then.
bool recordParts(GLContext* context, DlistOpcode opcode, std::initializer_list<PayloadPart> parts);
// The fixed fields of a payload, each in its own width.
template <typename... T>
std::array<uint8_t, (sizeof(T) + ... + 0)> pack(T... fields) {
    std::array<uint8_t, (sizeof(T) + ... + 0)> out{};
    size_t at = 0;
    ((memcpy(out.data() + at, &fields, sizeof fields), at += sizeof fields), ...);
    return out;
}
inline uint32_t wholeWords(uint32_t bytes) { return (bytes + 3u) & ~3u; }

// n values of T stored in a payload, handed to an entry as an array: in
// place when the payload is aligned for T (an 8-byte value may sit on a
// 4-byte boundary), else through a copy.
template <typename T>
class StoredArray {
public:
    StoredArray(const uint8_t* stored, size_t n) {
        if (reinterpret_cast<uintptr_t>(stored) % alignof(T) == 0) {
            values_ = reinterpret_cast<const T*>(stored);
            return;
        }
        copy_.resize(n);
        if (n) memcpy(copy_.data(), stored, n * sizeof(T));
        values_ = copy_.data();
    }
    const T* data() const { return values_; }

private:
    const T* values_ = nullptr;
    std::vector<T> copy_;
};
template <typename T>
StoredArray<T> aligned(const uint8_t* stored, size_t n) {
    return StoredArray<T>(stored, n);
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
// A handler that reads its fields at fixed offsets (dlfields::at) and
// steps by size; checks says whether it refuses to run between glBegin and
// glEnd.
#define REPLAY_AT(handler, checks, size, cmd, ...)                                \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {          \
        if ((checks) && dlfields::refusedInsideBeginEnd(context)) return nullptr; \
        DLIST_EXECUTE(cmd, __VA_ARGS__);                                          \
        return payload + (size);                                                  \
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
