// Sync objects: what the hardware layer reads of a GL sync (its object
// type) and the slot of its hardware record.
#pragma once

#include <cstdint>

#include "gl/objects/named_object.h"

constexpr uint32_t kGlSyncFence = 0x9116;  // GL_SYNC_FENCE

struct SyncObject {
    NamedObject head;
    uint32_t type;  // GL_SYNC_FENCE for glFenceSync's objects
    void* hwSync;   // the hardware layer's record (FenceSync .. DeleteSync)
};
