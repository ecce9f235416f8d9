// A queue's fence and its submissions: the 8 bytes of GPU memory the GPU
// stores the queue's completion count into, the packet that has it do so,
// flush, finish and the waits on the fence.
#include <time.h>

#include <cstdlib>

#include "core/chip/hwm.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kFenceBytes = 8;
constexpr uint32_t kFenceUsage = 0x37;
constexpr uint8_t kFenceFlags = 0x86;
constexpr uint32_t kFenceHeader = 0x80000064u;
constexpr uint32_t kFenceSelectorShift = 3;
constexpr uint32_t kFencePacketDwords = CLRT_FENCE_PACKET_DWORDS;
// The internal sync unit a queue barrier waits on.
constexpr uint32_t kBarrierSyncUnit = 2;
constexpr uint32_t kBridgeTimeStampId = 0x31;
// Reads of the fence before the wait starts to sleep between them.
constexpr uint32_t kSpinReads = 64;
// The value an internal fence record's fence takes once its commands are done.
constexpr uint64_t kInternalFenceEnd = 2;

bool mapsEveryRead(const CIL2Server_v7q* server) { return server->options.DefaultPoolSettings == 1; }

volatile uint64_t* mapFence(CIL2Server_v7q* server, ClrtFence* fence) {
    MMARG_LOCK lock{};
    lock.allocation = fence->allocation.hAllocation;
    if (mmLock_v7q(server, &lock) != CORE_OK || !lock.cpuAddress) return nullptr;
    return reinterpret_cast<volatile uint64_t*>(uintptr_t(lock.cpuAddress));
}

void unmapFence(CIL2Server_v7q* server, ClrtFence* fence) {
    __SvcAllocation* a = fence->allocation.hAllocation;
    MMARG_UNLOCK unlock{1, &a};
    mmUnlock_v7q(server, &unlock);
}

}  // namespace

extern "C" {

int clrtCreateFence(ClDeviceQueue* queue) { return clrtCreateFenceRecord(queue->server, &queue->fence); }

void clrtDestroyFence(ClDeviceQueue* queue) { clrtDestroyFenceRecord(queue->server, &queue->fence); }

int clrtCreateFenceRecord(CIL2Server_v7q* server, ClrtFence* fence) {
    MMARG_ALLOC_V7Q arg{};
    arg.size = kFenceBytes;
    arg.flagsA = kFenceFlags;
    arg.usage = kFenceUsage;
    arg.allocation = &fence->allocation;
    arg.range = MM_RANGE_NONE;
    if (mmAlloc_v7q(server, &arg) != CORE_OK) {
        fence->allocation = MM_ALLOCATION_V7Q{};
        return 0;
    }
    volatile uint64_t* cpu = mapFence(server, fence);
    if (!cpu) {
        mmFree_v7q(server, &fence->allocation);
        return 0;
    }
    *cpu = 0;
    if (mapsEveryRead(server))
        unmapFence(server, fence);
    else
        fence->cpu = cpu;
    return 1;
}

void clrtDestroyFenceRecord(CIL2Server_v7q* server, ClrtFence* fence) {
    if (!fence->allocation.hAllocation) return;
    if (fence->cpu) unmapFence(server, fence);
    fence->cpu = nullptr;
    mmFree_v7q(server, &fence->allocation);
}

uint64_t clrtReadFence(CIL2Server_v7q* server, ClrtFence* fence) {
    if (fence->cpu) return *fence->cpu;
    volatile uint64_t* cpu = mapFence(server, fence);
    if (!cpu) return 0;
    const uint64_t value = *cpu;
    unmapFence(server, fence);
    return value;
}

int clrtFenceReached(CIL2Server_v7q* server, ClrtFence* fence, uint64_t target) {
    return g_clrtSettings.fenceOverride || clrtReadFence(server, fence) >= target ? 1 : 0;
}

int clrtWriteFenceValue(CIL2Server_v7q* server, ClrtFence* fence, uint64_t value, uint32_t selector, uint32_t** pos) {
    __ServiceRec* service = server->pService;
    uint32_t* own = nullptr;
    uint32_t** cursor = pos;
    if (!cursor) {
        CMARG_GETSPACE get{kFencePacketDwords, 1, 1, &own, 0};
        if (cmGetSpace(service, &get) != CORE_OK || !own) return 0;
        cursor = &own;
    }
    uint32_t* start = *cursor;
    uint32_t* w = start;
    *w++ = kFenceHeader | ((selector & 3) << kFenceSelectorShift);
    // The kernel writes the fence's real address over this dword.
    CMARG_ADDALLOCATION add{};
    add.allocation = fence->allocation.hAllocation;
    add.flags = CM_ALLOCATION_WRITE;
    add.slot = SlotBase[kFenceUsage];
    add.kind = kFenceUsage;
    add.offset = 0;
    add.location = w;
    cmAddAllocation(service, &add);
    const uint64_t address = fence->allocation.desc.gpuAddress;
    *w++ = uint32_t(address);
    *w++ = uint32_t(address >> 32) & 0xFF;
    *w++ = uint32_t(value);
    *w++ = uint32_t(value >> 32);
    *cursor = w;
    if (!pos) {
        const CMARG_RELEASESPACE release{0, int64_t(w - start)};
        if (cmReleaseSpace(service, &release) != CORE_OK) return 0;
    }
    return 1;
}

int clrtFlushAndWait(ClDeviceQueue* queue) {
    const CORE_STATUS status = cmFlush(queue->service, 0);
    if (pfnCModelFlushEngine) hwmWaitChipIdle_v7q(queue->server, 0);
    // A submission the kernel refused never writes its fence: the queue is
    // failed, so that its waits end instead of spinning for ever.
    if (status != CORE_OK) {
        queue->health = CLRT_QUEUE_FAILED;
        return 0;
    }
    return 1;
}

int clrtQueueBarrier(ClDeviceQueue* queue) {
    hwmFlushPipe_v7q(queue->server, nullptr);
    hwmSendInternalFenceWaitPair_v7q(queue->server, kBarrierSyncUnit, nullptr);
    return 1;
}

void clrtSpinUntilFenceReached(CIL2Server_v7q* server, ClrtFence* fence, uint64_t target) {
    // No time-out: a GPU that never gets there blocks the caller.
    for (uint32_t reads = 0; !clrtFenceReached(server, fence, target); ++reads) {
        if (reads >= kSpinReads) {
            const timespec pause{0, 50 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
}

int clrtQueueEmitFence(ClDeviceQueue* queue) {
    ++queue->fenceCount;
    if (clrtWriteFenceValue(queue->server, &queue->fence, queue->fenceCount, 0, nullptr)) return 1;
    // No room for the packet: nothing will ever write this value, so the
    // count keeps what the GPU was last told and the queue is failed, as a
    // refused submission fails it, so that its waits end.
    --queue->fenceCount;
    queue->health = CLRT_QUEUE_FAILED;
    return 0;
}

void clrtQueueWaitFence(ClDeviceQueue* queue) {
    clrtQueueCheckWaitedQueues(queue);
    if (queue->health != 0) {
        clrtQueueBarrier(queue);
        clrtReclaimStagingBuffers(queue, 0);
        return;
    }
    if (!clrtFenceReached(queue->server, &queue->fence, queue->fenceCount)) {
        if (!clrtFlushAndWait(queue)) {
            clrtQueueBarrier(queue);
            return;
        }
        clrtSpinUntilFenceReached(queue->server, &queue->fence, queue->fenceCount);
    }
    // The transfers the wait saw done leave their staging; the commands
    // other commands' events held ran.
    clrtReclaimStagingBuffers(queue, 0);
    clrtReleaseCrossWaits(queue);
}

ClDeviceEvent* clrtCreateInternalFence(ClDeviceQueue* queue) {
    auto* record = static_cast<ClDeviceEvent*>(std::calloc(1, sizeof(ClDeviceEvent)));
    if (!record) return nullptr;
    record->queue = queue;
    record->endTarget = kInternalFenceEnd;
    if (!clrtCreateFenceRecord(queue->server, &record->endFence)) {
        std::free(record);
        return nullptr;
    }
    return record;
}

int clrtSignalInternalFence(ClDeviceEvent* record) {
    if (!record) return 0;
    return clrtWriteFenceValue(record->queue->server, &record->endFence, record->endTarget, 0, nullptr);
}

void clrtWaitInternalFence(ClDeviceEvent* record) {
    if (!record) return;
    ClDeviceQueue* queue = record->queue;
    CIL2Server_v7q* server = queue->server;
    if (clrtFenceReached(server, &record->endFence, record->endTarget)) return;
    // A queue whose submission the kernel refused never writes the fence,
    // nor one waiting for a command a failed queue holds up.
    if (clrtQueueCheckWaitedQueues(queue) || queue->health != 0 || !clrtFlushAndWait(queue)) return;
    clrtSpinUntilFenceReached(server, &record->endFence, record->endTarget);
}

void clrtDestroyInternalFence(ClDeviceEvent* record) {
    if (!record) return;
    clrtDestroyFenceRecord(record->queue->server, &record->endFence);
    std::free(record);
}

// Flush and finish on the queue's own server.
static void beginSubmission(ClDeviceQueue* queue) {
    CIL2Server_v7q* server = queue->server;
    if (server->options.BridgeTimeStampFlag & 1) {
        hwmBeginTimeStamp_v7q(server, kBridgeTimeStampId, nullptr);
        hwmEndTimeStamp_v7q(server, nullptr);
    }
    if ((server->options.BridgeTimeStampFlag & 1) || server->options.BridgeTimeStamp) hwmDumpTimeStampList_v7q(server);
    ++server->dispatchFrame;
    server->dispatchFrameNext = 0;
}

cl_int clrtFlush(ClCommandQueue* queue) {
    ClDeviceQueue* deviceQueue = queue ? queue->deviceQueue : nullptr;
    if (!deviceQueue) return CL_SUCCESS;
    beginSubmission(deviceQueue);
    clrtFlushAndWait(deviceQueue);
    return CL_SUCCESS;
}

cl_int clrtFinish(ClCommandQueue* queue) {
    ClDeviceQueue* deviceQueue = queue ? queue->deviceQueue : nullptr;
    if (!deviceQueue) return CL_SUCCESS;
    beginSubmission(deviceQueue);
    clrtQueueEmitFence(deviceQueue);
    clrtQueueWaitFence(deviceQueue);
    return deviceQueue->faulted ? CL_OUT_OF_RESOURCES : CL_SUCCESS;
}

}  // extern "C"
