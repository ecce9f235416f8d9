// Sync objects: the record of a GL fence (its handle is the name), the
// waits on it and its deletion, which waits on other threads defer to the
// last waiter. The hardware layer keeps its fence in hwSync.
#pragma once

#include <cstdint>

#include "gl/context/dri_services.h"
#include "gl/context/named_object.h"

struct GLContext;

constexpr uint32_t kGlSyncFence = 0x9116;  // GL_SYNC_FENCE
constexpr uint32_t kSyncDeleteRequested = 0x1;

struct SyncObject {
    NamedObject head;
    uint32_t type;  // GL_SYNC_FENCE for glFenceSync's objects
    uint32_t condition;
    uint32_t status;  // GL_UNSIGNALED until a wait or poll saw the fence complete
    uint32_t flags;   // as given to glFenceSync
    uint32_t state;   // kSyncDeleteRequested
    int32_t waiters;  // threads inside a wait on the object
    CountedMutex lock;
    uint8_t lockMade;
    void* hwSync;  // the hardware layer's record (FenceSync .. DeleteSync)
};

// n consecutive unused names (0 when none could be had).
uint32_t reserveSyncNames(GLContext* context, int32_t n, uint32_t* names);
// glFenceSync: the new object's name, 0 (GL_OUT_OF_MEMORY) on failure.
uint32_t implFenceSync(GLContext* context, uint32_t condition, uint32_t flags);
// glClientWaitSync. The handle is resolved again while the wait is
// registered, so a deletion on another thread cannot free the object under
// the waiter; object is what the entry function found and is only a hint.
uint32_t implClientWaitSync(GLContext* context, uint64_t handle, uint32_t flags, uint64_t timeout, SyncObject* object);
void implWaitSync(GLContext* context, uint64_t handle, uint32_t flags, uint64_t timeout, SyncObject* object);
void implDeleteSync(GLContext* context, uint64_t handle, SyncObject* object);
// 1 when the handle names an object not asked to be deleted.
int isLiveSync(GLContext* context, uint64_t handle);
// glGetSynciv's GL_SYNC_STATUS: polls a fence not yet seen signalled.
uint32_t syncPollStatus(GLContext* context, uint64_t handle);
// glGetSynciv's value of pname (GL_SYNC_STATUS polled as above); false for
// a handle without a live object or an unknown pname.
bool syncProperty(GLContext* context, uint64_t handle, uint32_t pname, uint32_t* value);

// Steps taken under the object's lock.
void syncAddWaiter(GLContext* context, SyncObject* sync);
void syncRemoveWaiter(GLContext* context, SyncObject* sync);
bool syncIsDeletable(GLContext* context, SyncObject* sync);
void syncMarkDeleted(GLContext* context, SyncObject* sync);
void syncUpdateStatus(GLContext* context, SyncObject* sync, uint32_t waitResult);
