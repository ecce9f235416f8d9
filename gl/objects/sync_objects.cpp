// Sync objects. Waits run on any thread of any context sharing the table:
// a waiter registers itself under the table lock in the same step that
// finds the object, so a glDeleteSync elsewhere only marks it and the last
// waiter frees it on its way out. The object's own lock guards its status,
// waiter count and delete bit.
#include "gl/objects/sync_object.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <pthread.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/context/pending_vertices.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

// Guards every sync name table (lookups, stores, deletions) against the
// other threads that share it; never held across a wait.
pthread_mutex_t g_syncTableLock = PTHREAD_MUTEX_INITIALIZER;

struct TableLock {
    TableLock() { pthread_mutex_lock(&g_syncTableLock); }
    ~TableLock() { pthread_mutex_unlock(&g_syncTableLock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

void lockObject(GLContext* context, SyncObject* sync) {
    if (sync->lockMade && context->services.mutexLock) context->services.mutexLock(&sync->lock);
}

void unlockObject(GLContext* context, SyncObject* sync) {
    if (sync->lockMade && context->services.mutexUnlock) context->services.mutexUnlock(&sync->lock);
}

uint32_t nameOf(uint64_t handle) { return uint32_t(handle); }

// The object of a handle; table lock held.
SyncObject* lookUp(GLContext* context, uint64_t handle) {
    NameTable* table = context->names.syncs;
    void* found = nullptr;
    // A handle glFenceSync never returned (bits above the name's 32) names
    // nothing, rather than the object of its low half.
    if (!table || !nameOf(handle) || handle > UINT32_MAX || !nameTableLookup(context, table, nameOf(handle), &found))
        return nullptr;
    return static_cast<SyncObject*>(found);
}

// Takes the object out of its table and frees it; table lock held.
void removeFromTable(GLContext* context, SyncObject* sync) {
    NameTable* table = context->names.syncs;
    const uint32_t name = sync->head.name;
    if (table && nameTableObject(context, table, name) == sync) nameTableStore(context, table, name, nullptr);
    deleteSyncObject(context, sync);
}

// A registered waiter for the handle, or null; table lock taken inside.
SyncObject* beginWait(GLContext* context, uint64_t handle) {
    TableLock held;
    SyncObject* sync = lookUp(context, handle);
    if (!sync) return nullptr;
    lockObject(context, sync);
    const bool live = !(sync->state & kSyncDeleteRequested);
    if (live) ++sync->waiters;
    unlockObject(context, sync);
    return live ? sync : nullptr;
}

// The waiter leaves; the last one frees an object deleted meanwhile.
void endWait(GLContext* context, SyncObject* sync, uint32_t result) {
    TableLock held;
    syncUpdateStatus(context, sync, result);
    syncRemoveWaiter(context, sync);
    if (syncIsDeletable(context, sync)) removeFromTable(context, sync);
}

bool signalled(GLContext* context, SyncObject* sync) {
    lockObject(context, sync);
    const bool done = sync->status == GL_SIGNALED;
    unlockObject(context, sync);
    return done;
}

}  // namespace

void syncAddWaiter(GLContext* context, SyncObject* sync) {
    lockObject(context, sync);
    ++sync->waiters;
    unlockObject(context, sync);
}

void syncRemoveWaiter(GLContext* context, SyncObject* sync) {
    lockObject(context, sync);
    --sync->waiters;
    unlockObject(context, sync);
}

bool syncIsDeletable(GLContext* context, SyncObject* sync) {
    lockObject(context, sync);
    const bool deletable = (sync->state & kSyncDeleteRequested) && sync->waiters == 0;
    unlockObject(context, sync);
    return deletable;
}

void syncMarkDeleted(GLContext* context, SyncObject* sync) {
    lockObject(context, sync);
    sync->state |= kSyncDeleteRequested;
    unlockObject(context, sync);
}

void syncUpdateStatus(GLContext* context, SyncObject* sync, uint32_t waitResult) {
    if (waitResult != GL_ALREADY_SIGNALED && waitResult != GL_CONDITION_SATISFIED) return;
    lockObject(context, sync);
    sync->status = GL_SIGNALED;
    unlockObject(context, sync);
}

uint32_t reserveSyncNames(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.syncs;
    if (!table || n <= 0) return 0;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return 0;
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
    for (int32_t i = 0; names && i < n; ++i) names[i] = first + uint32_t(i);
    return first;
}

uint32_t implFenceSync(GLContext* context, uint32_t condition, uint32_t flags) {
    // The fence follows every command before it, a held-back batch too.
    flushPendingVertices(context);
    TableLock held;
    NameTable* table = context->names.syncs;
    const uint32_t name = reserveSyncNames(context, 1, nullptr);
    auto* sync = name ? static_cast<SyncObject*>(calloc(1, sizeof(SyncObject))) : nullptr;
    if (!sync) {
        if (name) nameTableDeleteRange(context, table, name, 1);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    sync->head.name = name;
    sync->type = kGlSyncFence;
    sync->condition = condition;
    sync->status = GL_UNSIGNALED;
    sync->flags = flags;
    if (!nameTableStore(context, table, name, sync) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        nameTableDeleteRange(context, table, name, 1);
        free(sync);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    // A fence the chip could not make leaves no object behind: the record
    // goes and its name is free again.
    if (!context->hooks.FenceSync || !context->hooks.FenceSync(context, sync)) {
        removeFromTable(context, sync);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    if (context->services.countedMutexInit) {
        context->services.countedMutexInit(&sync->lock);
        sync->lockMade = 1;
    }
    return name;
}

uint32_t implClientWaitSync(GLContext* context, uint64_t handle, uint32_t flags, uint64_t timeout, SyncObject*) {
    if (flags & ~uint32_t(GL_SYNC_FLUSH_COMMANDS_BIT)) {
        glRecordErrorIn(context, kGLInvalidValue);
        return GL_WAIT_FAILED;
    }
    flushPendingVertices(context);
    SyncObject* sync = beginWait(context, handle);
    if (!sync) {
        glRecordErrorIn(context, kGLInvalidValue);
        return GL_WAIT_FAILED;
    }
    uint32_t result = GL_ALREADY_SIGNALED;
    if (!signalled(context, sync)) {
        // The chip's wait answers "satisfied" for any fence it finds complete.
        // A fence that was already complete when the call came must answer
        // GL_ALREADY_SIGNALED (applications poll with a zero timeout and test
        // for it), so look first without waiting and wait only if that fails.
        const auto wait = context->hooks.ClientWaitSync;
        result = wait ? wait(context, sync, flags, 0, 0) : GL_WAIT_FAILED;
        if (result == GL_CONDITION_SATISFIED)
            result = GL_ALREADY_SIGNALED;
        else if (result == GL_TIMEOUT_EXPIRED && timeout != 0)
            result = wait(context, sync, flags, timeout, 0);
    }
    endWait(context, sync, result);
    return result;
}

void implWaitSync(GLContext* context, uint64_t handle, uint32_t flags, uint64_t timeout, SyncObject*) {
    if (flags != 0 || timeout != GL_TIMEOUT_IGNORED) return glRecordErrorIn(context, kGLInvalidValue);
    flushPendingVertices(context);
    SyncObject* sync = beginWait(context, handle);
    if (!sync) return glRecordErrorIn(context, kGLInvalidValue);
    uint32_t result = GL_ALREADY_SIGNALED;
    if (!signalled(context, sync) && context->hooks.ClientWaitSync)
        result = context->hooks.ClientWaitSync(context, sync, 0, GL_TIMEOUT_IGNORED, 1);
    endWait(context, sync, result);
}

void implDeleteSync(GLContext* context, uint64_t handle, SyncObject*) {
    bool flush = false;
    {
        TableLock held;
        SyncObject* sync = lookUp(context, handle);
        if (!sync) return;
        syncMarkDeleted(context, sync);
        if (syncIsDeletable(context, sync)) {
            removeFromTable(context, sync);
            flush = true;
        }
    }
    if (flush && context->hooks.Flush) context->hooks.Flush(context);
}

int isLiveSync(GLContext* context, uint64_t handle) {
    TableLock held;
    SyncObject* sync = lookUp(context, handle);
    if (!sync) return 0;
    lockObject(context, sync);
    const bool live = !(sync->state & kSyncDeleteRequested);
    unlockObject(context, sync);
    return live ? 1 : 0;
}

uint32_t syncPollStatus(GLContext* context, uint64_t handle) {
    SyncObject* sync = beginWait(context, handle);
    if (!sync) return GL_UNSIGNALED;
    uint32_t result = GL_ALREADY_SIGNALED;
    if (!signalled(context, sync))
        result = context->hooks.ClientWaitSync ? context->hooks.ClientWaitSync(context, sync, 0, 0, 0) : GL_WAIT_FAILED;
    const uint32_t status =
        result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED ? GL_SIGNALED : GL_UNSIGNALED;
    endWait(context, sync, result);
    return status;
}

bool syncProperty(GLContext* context, uint64_t handle, uint32_t pname, uint32_t* value) {
    if (pname == GL_SYNC_STATUS) {
        if (!isLiveSync(context, handle)) return false;
        *value = syncPollStatus(context, handle);
        return true;
    }
    SyncObject* sync = beginWait(context, handle);
    if (!sync) return false;
    lockObject(context, sync);
    bool known = true;
    switch (pname) {
    case GL_OBJECT_TYPE: *value = sync->type; break;
    case GL_SYNC_CONDITION: *value = sync->condition; break;
    case GL_SYNC_FLAGS: *value = sync->flags; break;
    default: known = false; break;
    }
    unlockObject(context, sync);
    endWait(context, sync, GL_WAIT_FAILED);
    return known;
}

bool deleteSyncObject(GLContext* context, void* object) {
    auto* sync = static_cast<SyncObject*>(object);
    if (context->names.syncs) nameTableDeleteRange(context, context->names.syncs, sync->head.name, 1);
    if (sync->hwSync && context->hooks.DeleteSync) context->hooks.DeleteSync(context, sync);
    if (sync->lockMade && context->services.countedMutexRelease) context->services.countedMutexRelease(&sync->lock);
    namedObjectFree(&sync->head);
    return true;
}
