// Sync handles are names of the sync table (shared by the share group);
// the objects themselves carry their own lock, which only gl/objects/
// takes. A null handle names nothing: glDeleteSync(0) is no error, every
// other command refuses it.
#include "gl/api/core/sync_entries_core.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/objects/sync_object.h"

namespace {

uint64_t handleOf(GLsync sync) { return uint64_t(reinterpret_cast<uintptr_t>(sync)); }

bool syncPname(GLenum pname) {
    return pname == GL_OBJECT_TYPE || pname == GL_SYNC_CONDITION || pname == GL_SYNC_STATUS || pname == GL_SYNC_FLAGS;
}

}  // namespace

GLsync glFenceSync_core_body(GLContext* context, GLenum condition, GLbitfield flags) {
    if (entryChecks(context)) {
        if (condition != GL_SYNC_GPU_COMMANDS_COMPLETE) return refuseWith<GLsync>(context, kGLInvalidEnum);
        if (flags != 0) return refuseWith<GLsync>(context, kGLInvalidValue);
    }
    return reinterpret_cast<GLsync>(uintptr_t(implFenceSync(context, condition, flags)));
}

GLboolean glIsSync_core_body(GLContext* context, GLsync sync) {
    return sync && isLiveSync(context, handleOf(sync)) ? GL_TRUE : GL_FALSE;
}

void glDeleteSync_core_body(GLContext* context, GLsync sync) {
    if (!sync) return;
    if (entryChecks(context) && !isLiveSync(context, handleOf(sync))) return refuse(context, kGLInvalidValue);
    implDeleteSync(context, handleOf(sync), nullptr);
}

GLenum glClientWaitSync_core_body(GLContext* context, GLsync sync, GLbitfield flags, GLuint64 timeout) {
    if (entryChecks(context) &&
        ((flags & ~GLbitfield(GL_SYNC_FLUSH_COMMANDS_BIT)) || !sync || !isLiveSync(context, handleOf(sync)))) {
        refuse(context, kGLInvalidValue);
        return GL_WAIT_FAILED;
    }
    // The implementation finds the object again while it registers as a
    // waiter: another thread may delete it in between.
    return implClientWaitSync(context, handleOf(sync), flags, timeout, nullptr);
}

void glWaitSync_core_body(GLContext* context, GLsync sync, GLbitfield flags, GLuint64 timeout) {
    if (entryChecks(context) &&
        (flags != 0 || timeout != GL_TIMEOUT_IGNORED || !sync || !isLiveSync(context, handleOf(sync))))
        return refuse(context, kGLInvalidValue);
    implWaitSync(context, handleOf(sync), flags, timeout, nullptr);
}

// One value at most; bufSize below 1 writes neither the value nor the
// length. The status of a fence not yet seen signalled is polled first.
void glGetSynciv_core_body(GLContext* context, GLsync sync, GLenum pname, GLsizei bufSize, GLsizei* length,
                           GLint* values) {
    if (entryChecks(context)) {
        if (!sync || !isLiveSync(context, handleOf(sync))) return refuse(context, kGLInvalidValue);
        if (!syncPname(pname)) return refuse(context, kGLInvalidEnum);
    }
    if (bufSize < 1 || !syncPname(pname)) return;
    uint32_t value = 0;
    if (!syncProperty(context, handleOf(sync), pname, &value)) return;
    if (length) *length = 1;
    if (values) *values = GLint(value);
}
