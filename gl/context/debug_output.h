// Debug output and object labels: the bodies of glDebugMessageCallback,
// glDebugMessageControl, glDebugMessageInsert, glGetDebugMessageLog,
// glPushDebugGroup, glPopDebugGroup and of the object-label commands, with
// the validators the entry functions check their arguments with.
//
// A message reaches the application's callback, or without one the
// context's log, when the context is a debug context, GL_DEBUG_OUTPUT is
// enabled and the current debug group's controls let it through.
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"

struct GLContext;

using DebugCallback = void (*)(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, int32_t length,
                               const char* message, const void* userParam);

struct DebugLogEntry {
    uint32_t source, type, id, severity;
    int32_t length;
    char* text;     // length + 1 bytes
    int32_t depth;  // group depth when logged
    DebugLogEntry* next;
    DebugLogEntry* prev;
};

struct DebugIdControl {
    uint32_t source, type, id;
    uint32_t enabled;  // a bit per severity index
    DebugIdControl* next;
};

// Enable bytes by (source, type, severity) index, the severity varying
// fastest.
constexpr int kDebugSources = 6, kDebugTypes = 9, kDebugSeverities = 4;
constexpr int kDebugControlBytes = kDebugSources * kDebugTypes * kDebugSeverities;

struct DebugGroup {
    uint32_t source, type, id, severity;
    int32_t length;
    char* text;
    uint8_t control[kDebugControlBytes];
    DebugIdControl* idControls;
    DebugGroup* parent;
    DebugGroup* child;
};

// The label of a display list: lists have no object record of their own
// (a generated name holds none until a list is compiled under it), so the
// context keeps their labels by name.
struct DebugListLabel {
    uint32_t name;
    ObjectLabel label;
    DebugListLabel* next;
};

struct DebugState {
    DebugCallback callback;
    const void* userParam;
    DebugLogEntry* first;
    DebugLogEntry* last;
    int32_t count;
    DebugGroup bottom;
    DebugGroup* current;
    int32_t depth;
    DebugListLabel* listLabels;
};

// Index of a value in the control table, GL_DONT_CARE the one past the
// last; -1 for anything else.
int debugSourceIndex(uint32_t source);
int debugTypeIndex(uint32_t type);
int debugSeverityIndex(uint32_t severity);

// Validators.
bool debugIsValidSource(uint32_t source);
bool debugIsValidType(uint32_t type);
bool debugIsValidSeverity(uint32_t severity);
bool debugMessageLengthValid(const GLContext* context, int32_t length, const char* text);
bool debugLabelLengthValid(const GLContext* context, int32_t length, const char* text);
bool debugIsLabelIdentifier(uint32_t identifier);
// The same in a context: a compatibility context labels display lists too
// (GL_DISPLAY_LIST).
bool debugIsLabelIdentifierIn(const GLContext* context, uint32_t identifier);
ObjectLabel* debugLookupLabeledObject(GLContext* context, uint32_t identifier, uint32_t name);
// Deleted display lists take their labels with them.
void debugForgetListLabels(GLContext* context, uint32_t first, int32_t range);
bool debugContextFlag(const GLContext* context);
bool debugOutputEnabled(const GLContext* context);
uint32_t debugMaxLoggedMessages(const GLContext* context);

// Bodies.
void implDebugMessageCallback(GLContext* context, DebugCallback callback, const void* userParam);
void implDebugMessageControl(GLContext* context, uint32_t source, uint32_t type, uint32_t severity, int32_t count,
                             const uint32_t* ids, bool enabled);
void implDebugMessageInsert(GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                            int32_t length, const char* text);
uint32_t implGetDebugMessageLog(GLContext* context, uint32_t count, int32_t bufSize, uint32_t* sources, uint32_t* types,
                                uint32_t* ids, uint32_t* severities, int32_t* lengths, char* messageLog);
void implPushDebugGroup(GLContext* context, uint32_t source, uint32_t id, int32_t length, const char* message);
void implPopDebugGroup(GLContext* context);
void implObjectLabel(GLContext* context, uint32_t identifier, uint32_t name, int32_t length, const char* label);
void implGetObjectLabel(GLContext* context, uint32_t identifier, uint32_t name, int32_t bufSize, int32_t* length,
                        char* label, ObjectLabel* record);
void implObjectPtrLabel(GLContext* context, const void* sync, int32_t length, const char* label,
                        ObjectLabel* syncLabel);
void implGetObjectPtrLabel(GLContext* context, const void* sync, int32_t bufSize, int32_t* length, char* label,
                           ObjectLabel* syncLabel);
void implLabelObject(GLContext* context, uint32_t type, uint32_t name, int32_t length, const char* label);

// Messages of the driver itself and of the bodies above.
void debugInsertMessage(GLContext* context, uint32_t source, uint32_t type, uint32_t severity, uint32_t id,
                        int32_t length, const char* text);
bool debugMessageEnabled(const GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity);
// The message of a GL error just recorded (source GL_DEBUG_SOURCE_API, type
// GL_DEBUG_TYPE_ERROR, the error code as id, high severity), while
// GL_DEBUG_OUTPUT is on. An error raised by a callback while it reports
// another reaches only the error flag.
void debugReportError(GLContext* context, uint32_t code);

// Context life.
void debugOutputInitGroups(GLContext* context);
void debugOutputFree(GLContext* context);
