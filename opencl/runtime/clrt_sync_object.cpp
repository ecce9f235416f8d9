// Kernel sync objects of command events: the kernel's record of a command's
// completion, which the host (and other GPU contexts) can wait for without
// reading the event's fences. The GPU signals one through the fence-signal
// packet when the kernel gives the object a GPU address; otherwise a
// command's end object rides on the sync list of the submission that ends
// the command (the kernel sets it when the GPU runs that submission), and
// other objects are signalled from the CPU once the queue's commands are
// submitted.
#include <cstdlib>

#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/svc_sync.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint64_t kSyncObjectType = 3;
constexpr uint32_t kSignalHeader = 0x8000006Cu;
constexpr uint32_t kSignalDwords = 5;
constexpr uint64_t kNoTimeout = 0x0FFFFFFFFFFFFFFFull;

}  // namespace

extern "C" int clrtWriteFenceSignal(ClDeviceQueue* queue, uint64_t address, uint64_t value) {
    hwmFlushPipe_v7q(queue->server, nullptr);
    uint32_t* w = nullptr;
    CMARG_GETSPACE get{kSignalDwords, 0, 0, &w, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !w) return 0;
    const uint32_t* start = w;
    *w++ = kSignalHeader;
    *w++ = uint32_t(address);
    *w++ = uint32_t(address >> 32);
    *w++ = uint32_t(value);
    *w++ = uint32_t(value >> 32);
    const CMARG_RELEASESPACE release{0, int64_t(w - start)};
    return cmReleaseSpace(queue->service, &release) == CORE_OK ? 1 : 0;
}

namespace {

int writeSignalPacket(ClDeviceQueue* queue, const ClrtSyncRecord* record) {
    return clrtWriteFenceSignal(queue, record->gpuAddress, record->value);
}

}  // namespace

extern "C" {

cl_int clrtCreateSyncObject(ClDeviceQueue* queue, ClrtSyncRecord** out) {
    *out = nullptr;
    auto* record = static_cast<ClrtSyncRecord*>(std::calloc(1, sizeof(ClrtSyncRecord)));
    if (!record) return CL_INVALID_OPERATION;
    __SvcCreateSyncObjectInfoRec rec{kSyncObjectType, 0, 0};
    if (!svcCreateSyncObject2(queue->service, &rec)) {
        std::free(record);
        return CL_INVALID_OPERATION;
    }
    // The kernel's 64-bit answer is the object's GPU address (0: none).
    record->handle = rec.handle;
    record->gpuAddress = rec.value;
    *out = record;
    return CL_SUCCESS;
}

cl_int clrtDestroySyncObject(ClDeviceQueue* queue, ClrtSyncRecord* record) {
    if (!record) return CL_SUCCESS;
    const __SvcDestroySyncObjectInfoRec rec{record->handle};
    const int destroyed = svcDestroySyncObject2(queue->service, &rec);
    std::free(record);
    return destroyed ? CL_SUCCESS : CL_INVALID_OPERATION;
}

cl_int clrtSignalSyncObject(ClDeviceQueue* queue, ClrtSyncRecord* record) {
    if (!record) return CL_INVALID_OPERATION;
    record->value = ++record->counter;
    if (record->gpuAddress) return writeSignalPacket(queue, record) ? CL_SUCCESS : CL_INVALID_OPERATION;
    // The commands go first, so that the signal comes after them.
    clrtFlushAndWait(queue);
    const __SvcSignalSyncObjectInfoRec rec{1, record->handle};
    return svcSignalSyncObject2(queue->service, &rec) == 0 ? CL_SUCCESS : CL_INVALID_OPERATION;
}

cl_int clrtListSyncSignal(ClDeviceQueue* queue, ClrtSyncRecord* record, uint32_t* location) {
    if (!record) return CL_INVALID_OPERATION;
    // A value nothing will ever set is not counted.
    if (cmAddSyncObject2(queue->service, record->handle, location, uint64_t(record->counter) + 1) != CORE_OK)
        return CL_INVALID_OPERATION;
    record->value = ++record->counter;
    return CL_SUCCESS;
}

cl_int clrtWaitSyncObject(ClDeviceQueue* queue, const ClrtSyncRecord* record) {
    if (!record) return CL_INVALID_OPERATION;
    cmFlush(queue->service, 0);
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = 1;
    wait.handles[0] = record->handle;
    wait.values[0] = record->value;
    wait.timeout = kNoTimeout;
    svcWaitSyncObject2(queue->service, &wait);
    const int32_t status = int32_t(wait.status);
    return status == -1 || status == -2 ? CL_INVALID_OPERATION : CL_SUCCESS;
}

}  // extern "C"
