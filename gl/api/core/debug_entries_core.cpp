// Entries of the debug-output and object-label commands: enums, lengths and
// object existence are checked while the context asks for checks, then the
// debug-output bodies do the work.
#include "gl/api/debug_entries.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/context/debug_output.h"
#include "gl/context/name_table.h"
#include "gl/context/named_object.h"

namespace {

bool applicationSource(GLenum source) {
    return source == GL_DEBUG_SOURCE_THIRD_PARTY || source == GL_DEBUG_SOURCE_APPLICATION;
}

// The sync object a pointer names: its low 32 bits are the name.
NamedObject* syncObject(GLContext* context, const void* sync) {
    NameTable* table = context->names.syncs;
    if (!table) return nullptr;
    return static_cast<NamedObject*>(nameTableObject(context, table, uint32_t(reinterpret_cast<uintptr_t>(sync))));
}

// A sync that exists and is not waiting for its deletion.
bool liveSync(GLContext* context, const void* sync) {
    const NamedObject* object = syncObject(context, sync);
    return object && !(object->flags & 1);
}

}  // namespace

void glDebugMessageControl_core_body(GLContext* context, GLenum source, GLenum type, GLenum severity, GLsizei count,
                                     const GLuint* ids, GLboolean enabled) {
    if (entryChecks(context)) {
        if (!debugIsValidSource(source) || !debugIsValidType(type) || !debugIsValidSeverity(severity))
            return refuse(context, kGLInvalidEnum);
        if (count < 0) return refuse(context, kGLInvalidValue);
        // An id list names messages of one source and type, of any severity.
        if (count > 0 && (source == GL_DONT_CARE || type == GL_DONT_CARE || severity != GL_DONT_CARE))
            return refuse(context, kGLInvalidOperation);
    }
    implDebugMessageControl(context, source, type, severity, count, ids, enabled != 0);
}

void glDebugMessageInsert_core_body(GLContext* context, GLenum source, GLenum type, GLuint id, GLenum severity,
                                    GLsizei length, const GLchar* buf) {
    if (entryChecks(context)) {
        if (!debugIsValidType(type) || !applicationSource(source) || !debugIsValidSeverity(severity))
            return refuse(context, kGLInvalidEnum);
        if (!debugMessageLengthValid(context, length, buf)) return refuse(context, kGLInvalidValue);
    }
    implDebugMessageInsert(context, source, type, id, severity, length, buf);
}

void glDebugMessageCallback_core_body(GLContext* context, GLDEBUGPROC callback, const void* userParam) {
    implDebugMessageCallback(context, callback, userParam);
}

GLuint glGetDebugMessageLog_core_body(GLContext* context, GLuint count, GLsizei bufSize, GLenum* sources, GLenum* types,
                                      GLuint* ids, GLenum* severities, GLsizei* lengths, GLchar* messageLog) {
    if (entryChecks(context) && bufSize < 0 && messageLog) return refuseWith<GLuint>(context, kGLInvalidValue);
    return implGetDebugMessageLog(context, count, bufSize, sources, types, ids, severities, lengths, messageLog);
}

void glPushDebugGroup_core_body(GLContext* context, GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    if (entryChecks(context)) {
        if (!applicationSource(source)) return refuse(context, kGLInvalidEnum);
        if (!debugMessageLengthValid(context, length, message)) return refuse(context, kGLInvalidValue);
        if (uint32_t(context->debug.depth) + 1 >= context->limits.maxDebugGroupStackDepth)
            return refuse(context, kGLStackOverflow);
    }
    implPushDebugGroup(context, source, id, length, message);
}

void glObjectLabel_core_body(GLContext* context, GLenum identifier, GLuint name, GLsizei length, const GLchar* label) {
    if (entryChecks(context)) {
        if (!debugIsLabelIdentifierIn(context, identifier)) return refuse(context, kGLInvalidEnum);
        if (!debugLookupLabeledObject(context, identifier, name)) return refuse(context, kGLInvalidValue);
        if (!debugLabelLengthValid(context, length, label)) return refuse(context, kGLInvalidValue);
    }
    implObjectLabel(context, identifier, name, length, label);
}

void glGetObjectLabel_core_body(GLContext* context, GLenum identifier, GLuint name, GLsizei bufSize, GLsizei* length,
                                GLchar* label) {
    ObjectLabel* record = debugLookupLabeledObject(context, identifier, name);
    if (entryChecks(context)) {
        if (!debugIsLabelIdentifierIn(context, identifier)) return refuse(context, kGLInvalidEnum);
        if (!record || bufSize < 0) return refuse(context, kGLInvalidValue);
    }
    implGetObjectLabel(context, identifier, name, bufSize, length, label, record);
}

void glObjectPtrLabel_core_body(GLContext* context, const void* ptr, GLsizei length, const GLchar* label) {
    const bool checked = entryChecks(context);
    if (checked && !liveSync(context, ptr)) return refuse(context, kGLInvalidValue);
    NamedObject* sync = syncObject(context, ptr);
    // Without an object there is no label to write, checks or not.
    if (!sync) return checked ? refuse(context, kGLInvalidValue) : void();
    if (checked && !debugLabelLengthValid(context, length, label)) return refuse(context, kGLInvalidValue);
    implObjectPtrLabel(context, ptr, length, label, &sync->label);
}

void glGetObjectPtrLabel_core_body(GLContext* context, const void* ptr, GLsizei bufSize, GLsizei* length,
                                   GLchar* label) {
    const bool checked = entryChecks(context);
    if (checked && (!liveSync(context, ptr) || bufSize < 0)) return refuse(context, kGLInvalidValue);
    NamedObject* sync = syncObject(context, ptr);
    if (!sync) return checked ? refuse(context, kGLInvalidValue) : void();
    implGetObjectPtrLabel(context, ptr, bufSize, length, label, &sync->label);
}
