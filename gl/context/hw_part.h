// The hardware part: the core-facing half of the GL device's own hardware
// state and of every hardware context. It holds the core server the chip
// layer works on, the GPU context bound to it, and the save memory the
// kernel keeps the hardware context in.
#pragma once

#include <cstdint>

#include "core/server/server_v7q.h"
#include "core/chip/mm_chip.h"
#include "core/services/svc_service.h"

struct GLContext;
struct GLDevice;

// Allocation kinds that select the allocation record of a part.
enum : uint32_t {
    kHwAllocKindDefault = 0,
    kHwAllocKindSecond = 12545,  // selects the second record (and a fresh core context)
    kHwAllocKindFirstA = 12546,
    kHwAllocKindFirstB = 12547,
};

// Hardware-context save memory of a part.
struct HwAllocationRecord {
    int32_t id;  // -1 when none
    MM_ALLOCATION_V7Q allocation;
    uint32_t kind;
    __ServiceRec* registeredOn;  // the GPU context the kernel was told of it on
};

// What the driver knows of the chip behind a part.
struct HwChipCaps {
    const CIL2_HWM_INFO_V7Q* chipInfo;
    uint64_t featureWord;
    // After a draw the chip needs the colour writes of marked targets
    // switched off and on again around a dummy strip.
    uint8_t postDrawColorWriteWorkaround;
};

// Per-engine tables the hardware layer writes.
struct HwEngineTable {
    void* entries;
    uint32_t count;
};

// Notifier state word: two command words wait for the next close.
constexpr int32_t kHwNotifyTwoWordsPending = 3;
constexpr int32_t kHwNotifyNone = -1;

struct HwPart {
    __ServiceRec* service;  // the bound GPU context's service record
    void* uploadBuffers;    // a context's streaming upload buffers (copied at make-current)
    CIL2Server_v7q server;  // created in place by osAlloc
    uint32_t allocationSelector;
    HwAllocationRecord* currentAllocation;
    HwAllocationRecord allocations[2];
    HwChipCaps* chipCaps;
    uint32_t pageSwizzle;
    HwEngineTable engineTables[SVC_MAX_MASKED_ENGINES];
    uint32_t remainingDwords;  // command space left when the last buffer opened
    uint32_t notifyCode;       // low 16 bits go into the two close words
    int32_t notifyState;       // kHwNotify*
    uint8_t notifyFlag;        // 1 once the first command buffer was opened
    uint8_t serverUp;          // InitServer_v7q succeeded
    GLDevice* device;
    uint32_t clearedWord;
};
