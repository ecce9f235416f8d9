// Debug output and object labels.
#include "gl/context/debug_output.h"

#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/name_table.h"
#include "gl/context/named_object.h"

namespace {

// The compatibility profile's identifier of display lists.
constexpr uint32_t kGlDisplayList = 0x82E7;

// The EXT_debug_label object types glLabelObjectEXT takes.
constexpr uint32_t kBufferObjectExt = 0x9151;
constexpr uint32_t kShaderObjectExt = 0x8B48;
constexpr uint32_t kProgramObjectExt = 0x8B40;
constexpr uint32_t kQueryObjectExt = 0x9153;
constexpr uint32_t kVertexArrayObjectExt = 0x9154;

constexpr uint32_t kSources[kDebugSources] = {
    GL_DEBUG_SOURCE_API,         GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_SOURCE_SHADER_COMPILER,
    GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SOURCE_APPLICATION,   GL_DEBUG_SOURCE_OTHER};
constexpr uint32_t kTypes[kDebugTypes] = {
    GL_DEBUG_TYPE_ERROR,       GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
    GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_TYPE_PERFORMANCE,         GL_DEBUG_TYPE_OTHER,
    GL_DEBUG_TYPE_MARKER,      GL_DEBUG_TYPE_PUSH_GROUP,          GL_DEBUG_TYPE_POP_GROUP};
constexpr uint32_t kSeverities[kDebugSeverities] = {GL_DEBUG_SEVERITY_NOTIFICATION, GL_DEBUG_SEVERITY_HIGH,
                                                    GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_LOW};

template <size_t N>
int indexIn(const uint32_t (&values)[N], uint32_t value) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value) return int(i);
    return value == GL_DONT_CARE ? int(N) : -1;
}

// An id control's enabled bits: one per severity, by severity index.
constexpr uint32_t kAllSeverities = (1u << kDebugSeverities) - 1;

int controlIndex(int source, int type, int severity) {
    return source * kDebugTypes * kDebugSeverities + type * kDebugSeverities + severity;
}

// A heap copy of the first length characters, terminated; null without
// memory.
char* copyText(const char* text, int32_t length) {
    auto* copy = static_cast<char*>(calloc(size_t(length) + 1, 1));
    if (copy && length > 0 && text) memcpy(copy, text, size_t(length));
    return copy;
}

void freeIdControls(DebugIdControl* node) {
    while (node) {
        DebugIdControl* next = node->next;
        free(node);
        node = next;
    }
}

// The current group's controls copied into a new group; false without
// memory (the group then has no id controls).
bool debugGroupInheritControl(DebugGroup* group, const DebugGroup* parent) {
    memcpy(group->control, parent->control, sizeof group->control);
    DebugIdControl** tail = &group->idControls;
    for (const DebugIdControl* node = parent->idControls; node; node = node->next) {
        auto* copy = static_cast<DebugIdControl*>(calloc(1, sizeof(DebugIdControl)));
        if (!copy) return false;
        *copy = *node;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return true;
}

void freeGroup(DebugGroup* group) {
    free(group->text);
    freeIdControls(group->idControls);
    free(group);
}

// Unlinks one entry, keeping the first and last pointers and the count in
// step, and frees it.
void unlinkEntry(DebugState& debug, DebugLogEntry* entry) {
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        debug.first = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    else
        debug.last = entry->prev;
    --debug.count;
    free(entry->text);
    free(entry);
}

void debugLogMessage(GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity, int32_t length,
                     const char* text) {
    DebugState& debug = context->debug;
    if (!debugMessageEnabled(context, source, type, id, severity)) return;
    if (uint32_t(debug.count) >= debugMaxLoggedMessages(context)) return;  // a full log drops new messages
    auto* entry = static_cast<DebugLogEntry*>(calloc(1, sizeof(DebugLogEntry)));
    if (!entry) return;
    entry->text = copyText(text, length);
    if (!entry->text) {
        free(entry);
        return;
    }
    *entry = DebugLogEntry{source, type, id, severity, length, entry->text, debug.depth, nullptr, debug.last};
    if (debug.last)
        debug.last->next = entry;
    else
        debug.first = entry;
    debug.last = entry;
    ++debug.count;
}

void debugEmitMessage(GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                      int32_t length, const char* text) {
    DebugState& debug = context->debug;
    if (debug.callback) {
        if (debugMessageEnabled(context, source, type, id, severity))
            debug.callback(source, type, id, severity, length, text, debug.userParam);
        return;
    }
    debugLogMessage(context, source, type, id, severity, length, text);
}

NameTable* labelTable(GLContext* context, uint32_t identifier) {
    ContextNameTables& names = context->names;
    switch (identifier) {
    case GL_BUFFER: return names.buffers;
    case GL_SHADER:
    case GL_PROGRAM: return names.shaderPrograms;
    case GL_QUERY: return names.queries;
    case GL_PROGRAM_PIPELINE: return names.pipelines;
    case GL_SAMPLER: return names.samplers;
    case GL_TEXTURE: return names.textures;
    case GL_VERTEX_ARRAY: return names.vertexArrays;
    case GL_TRANSFORM_FEEDBACK: return names.transformFeedbacks;
    case GL_FRAMEBUFFER: return names.framebuffers;
    case GL_RENDERBUFFER: return names.renderbuffers;
    default: return nullptr;
    }
}

// Stores (or, without a label, clears) a label record's text. A negative
// length means a NUL-terminated label: the GL ES set's glLabelObject reaches
// here with the application's length unchecked.
void storeLabel(ObjectLabel* record, int32_t length, const char* label) {
    if (!label) {
        free(record->text);
        record->text = nullptr;
        record->size = 0;
        return;
    }
    if (length < 0) length = int32_t(strlen(label));
    const uint32_t size = uint32_t(length) + 1;
    if (record->text && record->size == size) {
        memset(record->text, 0, size);
    } else {
        free(record->text);
        record->text = static_cast<char*>(calloc(size, 1));
        record->size = record->text ? size : 0;
        if (!record->text) return;
    }
    memcpy(record->text, label, size_t(length));
}

void readLabel(const ObjectLabel* record, int32_t bufSize, int32_t* length, char* label) {
    const int32_t stored = record ? int32_t(record->size) : 0;
    const int32_t n = bufSize < stored ? bufSize : stored;
    if (length) {
        if (bufSize <= 0)
            *length = stored > 0 ? stored - 1 : 0;
        else
            *length = n > 0 ? n - 1 : 0;
    }
    if (!label || bufSize <= 0) return;
    if (!record || !record->text || n <= 0) {
        label[0] = '\0';
        return;
    }
    memcpy(label, record->text, size_t(n - 1));
    label[n - 1] = '\0';
}

bool listNameUsed(GLContext* context, uint32_t name) {
    return context->names.displayLists && nameTableNameUsed(context, context->names.displayLists, name);
}

void objectLabelImpl(GLContext* context, uint32_t identifier, uint32_t name, int32_t length, const char* label) {
    if (!debugIsLabelIdentifierIn(context, identifier)) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (identifier == kGlDisplayList) {
        ObjectLabel* record = debugLookupLabeledObject(context, identifier, name);
        if (!record) return glRecordErrorIn(context, listNameUsed(context, name) ? kGLOutOfMemory : kGLInvalidValue);
        storeLabel(record, length, label);
        return;
    }
    // Vertex-array objects carry labels only where the context offers them
    // (GL ES 3.0 and later have them in core; GL ES 2.0 by extension).
    if (identifier == GL_VERTEX_ARRAY && !extIsEnabled(context, "GL_ARB_vertex_array_object") &&
        !extIsEnabled(context, "GL_OES_vertex_array_object") && !(context->api == kApiGles2 && context->major >= 3))
        return;
    NameTable* table = labelTable(context, identifier);
    void* object = nullptr;
    if (!table || !nameTableLookup(context, table, name, &object)) {
        glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    storeLabel(&static_cast<NamedObject*>(object)->label, length, label);
}

}  // namespace

int debugSourceIndex(uint32_t source) { return indexIn(kSources, source); }
int debugTypeIndex(uint32_t type) { return indexIn(kTypes, type); }
int debugSeverityIndex(uint32_t severity) { return indexIn(kSeverities, severity); }

bool debugIsValidSource(uint32_t source) { return debugSourceIndex(source) >= 0; }
bool debugIsValidType(uint32_t type) { return debugTypeIndex(type) >= 0; }
bool debugIsValidSeverity(uint32_t severity) { return debugSeverityIndex(severity) >= 0; }

namespace {
bool lengthBelow(int32_t length, const char* text, uint32_t maximum) {
    if (length >= 0) return uint32_t(length) < maximum;
    return text && strlen(text) < maximum;
}
}  // namespace

bool debugMessageLengthValid(const GLContext* context, int32_t length, const char* text) {
    return lengthBelow(length, text, context->limits.maxDebugMessageLength);
}

bool debugLabelLengthValid(const GLContext* context, int32_t length, const char* text) {
    // No label text removes the label, whatever length comes with it.
    if (!text) return length < 0 || uint32_t(length) < context->limits.maxLabelLength;
    return lengthBelow(length, text, context->limits.maxLabelLength);
}

bool debugIsLabelIdentifier(uint32_t identifier) {
    switch (identifier) {
    case GL_BUFFER:
    case GL_SHADER:
    case GL_PROGRAM:
    case GL_QUERY:
    case GL_PROGRAM_PIPELINE:
    case GL_SAMPLER:
    case GL_TEXTURE:
    case GL_VERTEX_ARRAY:
    case GL_TRANSFORM_FEEDBACK:
    case GL_FRAMEBUFFER:
    case GL_RENDERBUFFER: return true;
    default: return false;
    }
}

bool debugIsLabelIdentifierIn(const GLContext* context, uint32_t identifier) {
    return debugIsLabelIdentifier(identifier) || (identifier == kGlDisplayList && context->api == kApiCompat);
}

ObjectLabel* debugLookupLabeledObject(GLContext* context, uint32_t identifier, uint32_t name) {
    if (identifier == kGlDisplayList) {
        if (context->api != kApiCompat || !listNameUsed(context, name)) return nullptr;
        DebugState& debug = context->debug;
        for (DebugListLabel* l = debug.listLabels; l; l = l->next)
            if (l->name == name) return &l->label;
        auto* made = static_cast<DebugListLabel*>(calloc(1, sizeof(DebugListLabel)));
        if (!made) return nullptr;
        made->name = name;
        made->next = debug.listLabels;
        debug.listLabels = made;
        return &made->label;
    }
    NameTable* table = labelTable(context, identifier);
    if (!table) return nullptr;
    auto* object = static_cast<NamedObject*>(nameTableObject(context, table, name));
    return object ? &object->label : nullptr;
}

bool debugContextFlag(const GLContext* context) { return (context->contextFlags & kCtxFlagDebug) != 0; }

bool debugOutputEnabled(const GLContext* context) { return context->state.enables.debugOutput != 0; }

uint32_t debugMaxLoggedMessages(const GLContext* context) { return context->limits.maxDebugLoggedMessages; }

bool debugMessageEnabled(const GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity) {
    const DebugGroup* group = context->debug.current;
    const int s = debugSourceIndex(source), t = debugTypeIndex(type), v = debugSeverityIndex(severity);
    if (s < 0 || s >= kDebugSources || t < 0 || t >= kDebugTypes || v < 0 || v >= kDebugSeverities) return false;
    // The setting made last for the message decides: an id's own, which a
    // later control of its source and type overwrites, or else its class's.
    for (const DebugIdControl* node = group->idControls; node; node = node->next)
        if (node->id == id && node->source == source && node->type == type) return (node->enabled >> v) & 1u;
    return group->control[controlIndex(s, t, v)] != 0;
}

// GL_DEBUG_OUTPUT decides: it starts on in a debug context and off in any
// other, where an application that turns it on gets the messages too (as
// tools that enable it in an ordinary context expect).
void debugInsertMessage(GLContext* context, uint32_t source, uint32_t type, uint32_t severity, uint32_t id,
                        int32_t length, const char* text) {
    if (!debugOutputEnabled(context)) return;
    debugEmitMessage(context, source, type, id, severity, length, text);
}

void debugReportError(GLContext* context, uint32_t code) {
    if (!debugOutputEnabled(context)) return;
    static thread_local bool reporting = false;
    if (reporting) return;
    const char* text = nullptr;
    switch (code) {
    case kGLInvalidEnum: text = "GL_INVALID_ENUM: an enum argument is out of range"; break;
    case kGLInvalidValue: text = "GL_INVALID_VALUE: a numeric argument is out of range"; break;
    case kGLInvalidOperation: text = "GL_INVALID_OPERATION: the operation is not allowed in the current state"; break;
    case kGLStackOverflow: text = "GL_STACK_OVERFLOW: the stack is full"; break;
    case kGLStackUnderflow: text = "GL_STACK_UNDERFLOW: the stack is empty"; break;
    case kGLOutOfMemory: text = "GL_OUT_OF_MEMORY: there is not enough memory left to execute the command"; break;
    case kGLInvalidFramebufferOperation:
        text = "GL_INVALID_FRAMEBUFFER_OPERATION: the framebuffer object is not complete";
        break;
    default: return;
    }
    reporting = true;
    debugEmitMessage(context, GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, code, GL_DEBUG_SEVERITY_HIGH,
                     int32_t(strlen(text)), text);
    reporting = false;
}

void implDebugMessageCallback(GLContext* context, DebugCallback callback, const void* userParam) {
    context->debug.callback = callback;
    context->debug.userParam = userParam;
}

void implDebugMessageControl(GLContext* context, uint32_t source, uint32_t type, uint32_t severity, int32_t count,
                             const uint32_t* ids, bool enabled) {
    DebugGroup* group = context->debug.current;
    if (count > 0 && ids) {
        // Ids already in the list take the new value; the rest are appended.
        auto* pending = static_cast<uint64_t*>(malloc(size_t(count) * sizeof(uint64_t)));
        if (!pending) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        constexpr uint64_t kDone = ~0ull;
        for (int32_t i = 0; i < count; ++i) pending[i] = ids[i];
        DebugIdControl** tail = &group->idControls;
        for (DebugIdControl* node = group->idControls; node; node = node->next) {
            for (int32_t i = 0; i < count; ++i) {
                if (pending[i] != kDone && pending[i] == node->id && node->source == source && node->type == type) {
                    node->enabled = enabled ? kAllSeverities : 0;
                    pending[i] = kDone;
                }
            }
            tail = &node->next;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (pending[i] == kDone) continue;
            auto* node = static_cast<DebugIdControl*>(calloc(1, sizeof(DebugIdControl)));
            if (!node) {
                glRecordErrorIn(context, kGLOutOfMemory);
                break;
            }
            *node = DebugIdControl{source, type, uint32_t(pending[i]), enabled ? kAllSeverities : 0, nullptr};
            *tail = node;
            tail = &node->next;
        }
        free(pending);
        return;
    }
    int s = debugSourceIndex(source), t = debugTypeIndex(type), v = debugSeverityIndex(severity);
    if (s == kDebugSources && t == kDebugTypes) v = kDebugSeverities;
    if (s < 0 || t < 0 || v < 0) return;
    const int s0 = s == kDebugSources ? 0 : s, s1 = s == kDebugSources ? kDebugSources : s + 1;
    const int t0 = t == kDebugTypes ? 0 : t, t1 = t == kDebugTypes ? kDebugTypes : t + 1;
    const int v0 = v == kDebugSeverities ? 0 : v, v1 = v == kDebugSeverities ? kDebugSeverities : v + 1;
    for (int i = s0; i < s1; ++i)
        for (int j = t0; j < t1; ++j)
            for (int k = v0; k < v1; ++k) group->control[controlIndex(i, j, k)] = enabled ? 1 : 0;
    // Ids of the sources and types named take the new setting too, for the
    // severities named.
    uint32_t bits = 0;
    for (int k = v0; k < v1; ++k) bits |= 1u << k;
    for (DebugIdControl* node = group->idControls; node; node = node->next) {
        const int i = debugSourceIndex(node->source), j = debugTypeIndex(node->type);
        if (i < s0 || i >= s1 || j < t0 || j >= t1) continue;
        node->enabled = enabled ? node->enabled | bits : node->enabled & ~bits;
    }
}

void implDebugMessageInsert(GLContext* context, uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                            int32_t length, const char* text) {
    if (length < 0) length = text ? int32_t(strlen(text)) : 0;
    debugInsertMessage(context, source, type, severity, id, length, text);
}

uint32_t implGetDebugMessageLog(GLContext* context, uint32_t count, int32_t bufSize, uint32_t* sources, uint32_t* types,
                                uint32_t* ids, uint32_t* severities, int32_t* lengths, char* messageLog) {
    DebugState& debug = context->debug;
    const uint32_t n = count < uint32_t(debug.count) ? count : uint32_t(debug.count);
    if (n == 0) return 0;
    // Each array may be null, and so may the text buffer: what is given is
    // filled. With a text buffer, the first message whose text and
    // terminator do not fit stops the read and stays logged.
    uint32_t taken = 0;
    int32_t remaining = bufSize;
    for (uint32_t i = 0; i < n && debug.first; ++i) {
        DebugLogEntry* entry = debug.first;
        if (messageLog) {
            if (entry->length + 1 > remaining) break;  // stays logged
            memcpy(messageLog, entry->text, size_t(entry->length) + 1);
            messageLog += entry->length + 1;
            remaining -= entry->length + 1;
        }
        if (sources) sources[taken] = entry->source;
        if (types) types[taken] = entry->type;
        if (ids) ids[taken] = entry->id;
        if (severities) severities[taken] = entry->severity;
        if (lengths) lengths[taken] = entry->length + 1;
        ++taken;
        unlinkEntry(debug, entry);
    }
    return taken;
}

void implPushDebugGroup(GLContext* context, uint32_t source, uint32_t id, int32_t length, const char* message) {
    DebugState& debug = context->debug;
    if (uint32_t(debug.depth) + 1 >= context->limits.maxDebugGroupStackDepth) return;
    if (length < 0) length = message ? int32_t(strlen(message)) : 0;
    auto* group = static_cast<DebugGroup*>(calloc(1, sizeof(DebugGroup)));
    char* text = group ? copyText(message, length) : nullptr;
    if (!group || !text || !debugGroupInheritControl(group, debug.current)) {
        if (group) freeIdControls(group->idControls);
        free(text);
        free(group);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    group->source = source;
    group->type = GL_DEBUG_TYPE_PUSH_GROUP;
    group->id = id;
    group->severity = GL_DEBUG_SEVERITY_NOTIFICATION;
    group->length = length;
    group->text = text;
    group->parent = debug.current;
    debug.current->child = group;
    debug.current = group;
    ++debug.depth;
    debugInsertMessage(context, source, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, id, length, text);
}

void implPopDebugGroup(GLContext* context) {
    DebugState& debug = context->debug;
    // The bottom group never leaves, and neither do the messages logged in
    // it: whatever the argument checks, a pop there only reports.
    if (debug.depth == 0) {
        glRecordErrorIn(context, kGLStackUnderflow);
        return;
    }
    // The messages logged inside the group stay in the log until the
    // application reads them: a tool that pops before it reads the log
    // (as debuggers and piglit do) must still find them.
    DebugGroup* group = debug.current;
    if (group->parent) {
        DebugGroup* parent = group->parent;
        debug.current = parent;
        debugInsertMessage(context, group->source, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, group->id,
                           group->length, group->text);
        parent->child = nullptr;
        freeGroup(group);
    }
    --debug.depth;
}

void implObjectLabel(GLContext* context, uint32_t identifier, uint32_t name, int32_t length, const char* label) {
    if (length < 0) length = label ? int32_t(strlen(label)) : 0;
    objectLabelImpl(context, identifier, name, length, label);
}

void implGetObjectLabel(GLContext*, uint32_t, uint32_t, int32_t bufSize, int32_t* length, char* label,
                        ObjectLabel* record) {
    readLabel(record, bufSize, length, label);
}

void implObjectPtrLabel(GLContext*, const void*, int32_t length, const char* label, ObjectLabel* syncLabel) {
    if (length < 0) length = label ? int32_t(strlen(label)) : 0;
    storeLabel(syncLabel, length, label);
}

void implGetObjectPtrLabel(GLContext*, const void*, int32_t bufSize, int32_t* length, char* label,
                           ObjectLabel* syncLabel) {
    readLabel(syncLabel, bufSize, length, label);
}

void implLabelObject(GLContext* context, uint32_t type, uint32_t name, int32_t length, const char* label) {
    if (length == 0) length = label ? int32_t(strlen(label)) : 0;
    uint32_t identifier = 0;
    switch (type) {
    case GL_TEXTURE:
    case GL_FRAMEBUFFER:
    case GL_RENDERBUFFER: identifier = type; break;
    case kProgramObjectExt: identifier = GL_PROGRAM; break;
    case kShaderObjectExt: identifier = GL_SHADER; break;
    case kBufferObjectExt: identifier = GL_BUFFER; break;
    case kQueryObjectExt: identifier = GL_QUERY; break;
    case kVertexArrayObjectExt: identifier = GL_VERTEX_ARRAY; break;
    default: glRecordErrorIn(context, kGLInvalidEnum); return;
    }
    objectLabelImpl(context, identifier, name, length, label);
}

void debugOutputInitGroups(GLContext* context) {
    DebugState& debug = context->debug;
    debug = DebugState{};
    debug.current = &debug.bottom;
    memset(debug.bottom.control, 1, sizeof debug.bottom.control);
}

void debugForgetListLabels(GLContext* context, uint32_t first, int32_t range) {
    if (range <= 0) return;
    const uint64_t end = uint64_t(first) + uint32_t(range);
    for (DebugListLabel** at = &context->debug.listLabels; *at;) {
        DebugListLabel* l = *at;
        if (l->name < first || l->name >= end) {
            at = &l->next;
            continue;
        }
        *at = l->next;
        free(l->label.text);
        free(l);
    }
}

void debugOutputFree(GLContext* context) {
    DebugState& debug = context->debug;
    while (DebugListLabel* l = debug.listLabels) {
        debug.listLabels = l->next;
        free(l->label.text);
        free(l);
    }
    while (debug.first) unlinkEntry(debug, debug.first);
    DebugGroup* group = debug.bottom.child;
    while (group) {
        DebugGroup* child = group->child;
        freeGroup(group);
        group = child;
    }
    freeIdControls(debug.bottom.idControls);
    debug.bottom.idControls = nullptr;
    debug.bottom.child = nullptr;
    debug.current = &debug.bottom;
    debug.depth = 0;
}
