// CPU access to one subresource of a resource.
//
// rmLock_v7q hands the CPU an address, rmUnlock_v7q ends the access. A
// linear resource the CPU can reach is mapped in place through the memory
// manager; a tiled or compressed one (or one whose rows must be packed) is
// served through a linear shadow that is filled from the master before the
// lock and copied back after the unlock. Multisampled surfaces are resolved
// into their single-sample pixel plane, and the pixel plane is what the CPU
// sees. A resource that commands not yet submitted still name is flushed out
// of the command buffer first, unless the caller asked not to.
//
// Locks nest per allocation (LockCount); the shadow path counts per
// subresource (ShadowLockCount).
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;

// AccessFlags of a lock or unlock.
enum : uint8_t {
    RM_LOCK_READ_ONLY = 0x01,
    RM_LOCK_WRITE = 0x02,
    RM_LOCK_KEEP_PERSISTENT = 0x04,  // a persistent mapping is used as it stands
    RM_LOCK_NO_FLUSH = 0x08,         // no flush of the command buffer; an existing shadow mapping is reused
    RM_LOCK_ADDRESS_OFFSET = 0x10,   // address = base + box left (a byte offset)
    RM_LOCK_ADDRESS_BOX = 0x20,      // address of box (left, top)
    RM_LOCK_ADDRESS_BOX_3D = 0x40,   // address of box (left, top, front)
};

// ModeFlags of a lock.
enum : uint8_t {
    RM_LOCK_MODE_NO_WAIT = 0x02,              // busy: 0x8876021C rather than wait
    RM_LOCK_MODE_SHADOW = 0x04,               // go through the linear shadow (the lock sets it too)
    RM_LOCK_MODE_DIRECT = 0x10,               // the resource may be accessed directly (its bCpuVisible)
    RM_LOCK_MODE_PACKED_ROWS = 0x20,          // rows must follow each other without padding
    RM_LOCK_MODE_NO_PIXEL_PLANE = 0x40,       // a multisampled resource is locked as it is
    RM_LOCK_MODE_SECOND_SHADOW_TILED = 0x80,  // tiled: use the second shadow
};
// ModeFlags of an unlock.
enum : uint8_t {
    RM_UNLOCK_MODE_UNMAP_PERSISTENT = 0x08,  // unmap even a persistent mapping
    RM_UNLOCK_MODE_DIRECT = 0x10,
    RM_UNLOCK_MODE_SECOND_SHADOW = 0x20,
    RM_UNLOCK_MODE_NO_PIXEL_PLANE = 0x40,
    RM_UNLOCK_MODE_SECOND_SHADOW_TILED = 0x80,
};
// ExtraFlags of a lock or unlock.
enum : uint8_t {
    RM_LOCK_EXTRA_SECOND_SHADOW = 0x01,
};

// Lock state bits of an allocation (MM_ALLOCATION_V7Q::stateBits).
enum : uint8_t {
    RM_ALLOC_STATE_CPU_VISIBLE = 0x01,     // placed in a CPU-visible segment
    RM_ALLOC_STATE_CPU_VISIBLE_RT = 0x02,  // a CPU-visible render-target placement
    RM_ALLOC_STATE_MAPPED = 0x04,
    RM_ALLOC_STATE_READ_ONLY = 0x08,  // mapped for reading only
};

struct RMARG_LOCK_V7Q {
    RM_RESOURCE_V7Q* pResource;  // in; the pixel plane when the lock was redirected to it
    uint32_t SubResource;
    uint8_t AccessFlags;    // RM_LOCK_*
    uint8_t ModeFlags;      // RM_LOCK_MODE_*
    uint8_t ExtraFlags;     // RM_LOCK_EXTRA_*
    const CIL2_BOX* pBox;   // with an address flag: left, top, right, bottom, front, back
    uint64_t* pAddress;     // out: CPU address
    uint32_t* pRowPitch;    // out, optional: of the subresource actually mapped
    uint32_t* pSlicePitch;  // out, optional
};

struct RMARG_UNLOCK_V7Q {
    RM_RESOURCE_V7Q* pResource;
    uint32_t SubResource;
    uint8_t AccessFlags;
    uint8_t ModeFlags;   // RM_UNLOCK_MODE_*
    uint8_t ExtraFlags;  // RM_LOCK_EXTRA_*
};

extern "C" {

// 0 with *pAddress set; CORE_ERR_STILL_BUSY when the allocation is busy and
// the caller asked not to wait; CORE_ERR_FAILED for a request that names no
// part of the resource; else the failure of the shadow, the resolve or the
// mapping.
CORE_STATUS rmLock_v7q(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg);
// 0, the failure of the unmapping, or the status of the copy back from a
// shadow. A subresource that is not locked is left alone (0).
CORE_STATUS rmUnlock_v7q(CIL2Server_v7q* server, RMARG_UNLOCK_V7Q* arg);
// The shadow path of rmLock_v7q: fills (or reuses) the linear shadow of the
// subresource and maps it.
CORE_STATUS rmiLockUsingTempResource_v7q(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg);

}  // extern "C"
