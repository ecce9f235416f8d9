// The flush: closes every engine buffer that holds commands (client trailer,
// fence, closing commands, end marker, length in the header), submits it,
// resets it, runs the frees that waited for the submission, and carries the
// patch entries of an unfinished reservation into the fresh buffer.
//
// Frees of allocations that unsubmitted commands still name are deferred to
// here; an allocation a carried-over entry names stays until the next flush.
#include <array>

#include "core/services/cm_engine.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_perf.h"

extern "C" {
uint32_t bFlushOnRelease = 0;
uint32_t g_cmHoldFenceCounters = 0;
}

namespace {

constexpr uint32_t kMaxCachedSlot = 3;

// The result of a flush: a failed submission or close outranks everything,
// else the first failed free is reported.
class FlushStatus {
public:
    void submission(CORE_STATUS s) {
        if (coreFailed(s)) submitFailed_ = true;
    }
    void free(CORE_STATUS s) {
        if (coreFailed(s) && !coreFailed(free_)) free_ = s;
    }
    CORE_STATUS result() const { return submitFailed_ ? CORE_ERR_FAILED : free_; }

private:
    bool submitFailed_ = false;
    CORE_STATUS free_ = CORE_OK;
};

bool holdsCommands(const __ServiceRec* service, const __SvcEngineRec& e) {
    return e.spaceLeftInDW != cm::emptySpace(service, e) && e.spaceLeftInDW != e.sizeInDW;
}

// Dwords that may still be written before the end marker.
inline uint32_t roomBeforeMarker(const __SvcEngineRec& e) {
    const uint32_t used = cm::dwordsWritten(e);
    return used < e.sizeInDW ? e.sizeInDW - 1 - used : 0;
}

inline void advance(__SvcEngineRec& e, uint32_t dwords) {
    e.writePos += dwords;
    e.spaceLeftInDW = e.spaceLeftInDW > dwords ? e.spaceLeftInDW - dwords : 0;
}

// What an engine looked like before its closing work, to put it back when
// the buffer cannot be closed: the buffer stays as its writers left it and a
// later flush can close it again within the reserve.
struct EngineMark {
    uint32_t* writePos;
    uint32_t spaceLeft;
    uint64_t fenceCounter;
    uint32_t kernelCount, patchCount, allocCount, syncCount;
};

EngineMark mark(const __ServiceRec* service, const __SvcEngineRec& e, uint32_t i) {
    return {e.writePos,       e.spaceLeftInDW,  service->fenceCounter[i], e.kernelListCount,
            e.patchListCount, e.allocListCount, e.syncListCount};
}

void rollBack(__ServiceRec* service, __SvcEngineRec& e, uint32_t i, const EngineMark& m, CM_SAVED_PATCH* saved,
              uint32_t n) {
    cm::truncateLists(service, e, m.kernelCount, m.patchCount, m.allocCount, m.syncCount);
    e.writePos = m.writePos;
    e.spaceLeftInDW = m.spaceLeft;
    service->fenceCounter[i] = m.fenceCounter;
    cm::restorePatches(service, e, saved, n);
}

// Stops when the closing work ran past the buffer's end.
bool closeBuffer(__ServiceRec* service, __SvcEngineRec& e, uint32_t i) {
    if (service->reserveHook) {
        uint32_t* pos = e.writePos;
        service->reserveHook(service->clientContext, &pos);
        if (pos < e.writePos || pos > e.cmdBuffer + e.sizeInDW - 1) return false;
        advance(e, uint32_t(pos - e.writePos));
    }
    if (service->fenceRecord[i]) {
        if (!g_cmHoldFenceCounters) ++service->fenceCounter[i];
        // The fence's own address patches count from the buffer start even
        // while the temporary space is in use.
        uint32_t* const patchBase = e.patchBase;
        e.patchBase = e.cmdBuffer;
        uint32_t* pos = e.writePos;
        mmSendFence(service, service->fenceCounter[i], &pos, i + SVC_MAX_ENGINES * service->listSlot, e.contentWord[0]);
        e.patchBase = patchBase;
        if (pos < e.writePos || pos > e.cmdBuffer + e.sizeInDW - 1) return false;
        advance(e, uint32_t(pos - e.writePos));
    }
    if (service->bufferHook) {
        const uint32_t room = roomBeforeMarker(e);
        __SvcCmdBufferHookRec rec{1, room, uint64_t(uintptr_t(e.writePos))};
        if (!service->bufferHook(service, &rec) || rec.dwords > room) return false;
        advance(e, uint32_t(rec.dwords));
    }
    return true;
}

// The buffer's header (the client's opening commands) carries the content
// bits and the command length in its fourth dword; a buffer without a hook
// has no header to fill.
inline uint32_t* headerWord(const __ServiceRec* service, __SvcEngineRec& e) {
    return service->bufferHook && cm::dwordsWritten(e) > CM_HEADER_LENGTH_DWORD ? &e.cmdBuffer[CM_HEADER_LENGTH_DWORD]
                                                                                : nullptr;
}

void writeContentBits(const __ServiceRec* service, __SvcEngineRec& e) {
    uint32_t* word = headerWord(service, e);
    if (!word || !service->contentFlag) return;
    *word = (*word & ~(CM_HEADER_CONTENT_0 | CM_HEADER_CONTENT_1)) |
            ((e.contentWord[0] & 1) ? CM_HEADER_CONTENT_0 : 0) | ((e.contentWord[1] & 1) ? CM_HEADER_CONTENT_1 : 0);
}

void writeLength(const __ServiceRec* service, __SvcEngineRec& e) {
    uint32_t* word = headerWord(service, e);
    if (!word) return;
    const uint32_t length = cm::dwordsWritten(e) * 4;
    *word = (*word & ~CM_HEADER_LENGTH_MASK) | ((length << CM_HEADER_LENGTH_SHIFT) & CM_HEADER_LENGTH_MASK);
}

// The submitted buffer no longer names its allocations: forget their usage
// and cached positions, and tell the pools which fence frees them.
void releaseListedAllocations(__ServiceRec* service, __SvcEngineRec& e, uint32_t i) {
    const uint32_t k = service->listSlot;
    const uint32_t engineId = i + SVC_MAX_ENGINES * k;
    for (uint32_t j = 1; j < e.allocListCount; ++j) {
        const __SvcAllocListEntry& entry = e.allocList[j];
        __SvcAllocation* a = entry.allocation;
        if (!a) continue;
        a->usage = 0;
        if (k <= kMaxCachedSlot) {
            a->allocListPositions[k] = -1;
            if (entry.kernelPositions) entry.kernelPositions[k] = -1;
        }
        if (a->fromPool) mmSaveFenceID(service, a, service->fenceCounter[i], engineId, entry.id);
    }
}

inline void initList(CIL2_LINKLIST_NODE& head) {
    if (!head.next || !head.prev) head.next = head.prev = &head;
}

void freeSingles(__ServiceRec* service, __SvcEngineRec& e, FlushStatus& status) {
    if (mmDeferredListEmpty(&e.singleFreeList)) return;
    initList(e.singleFreeList);
    while (e.singleFreeList.next != &e.singleFreeList) {
        CIL2_LINKLIST_NODE* node = e.singleFreeList.next;
        utlLinkListDelete(node);
        MM_DEFERRED_FREE* request = mmDeferredFreeOf(node);
        const CORE_STATUS s = mmFreeDeferred(service, &request->request);
        if (coreFailed(s)) OS_PRINT(1, "mmFree : destroy allocation failed!\n");
        status.free(s);
        osFreeMem(request);
    }
}

bool namedBySaved(const __SvcAllocation* a, const CM_SAVED_PATCH* saved, uint32_t n) {
    for (uint32_t j = 0; j < n; ++j)
        if (saved[j].allocation && saved[j].allocation->id == a->id) return true;
    return false;
}

void freeBatches(__ServiceRec* service, __SvcEngineRec& e, const CM_SAVED_PATCH* saved, uint32_t n,
                 FlushStatus& status) {
    if (mmDeferredListEmpty(&e.batchFreeList)) return;
    initList(e.batchFreeList);
    std::array<__SvcAllocation*, CM_FREE_BATCH> batch;
    uint32_t count = 0;
    auto freeBatch = [&] {
        MMARG_FREE arg{nullptr, count, batch.data()};
        const CORE_STATUS s = mmFreeDeferred(service, &arg);
        if (coreFailed(s)) OS_PRINT(1, "mmFree : destroy allocation failed!\n");
        status.free(s);
        count = 0;
    };
    // Unlink first, free afterwards: a free that is deferred again must not
    // come back into this walk.
    CIL2_LINKLIST_NODE* const head = &e.batchFreeList;
    CIL2_LINKLIST_NODE* node = head->next;
    CIL2_LINKLIST_NODE* const end = head->prev;
    for (bool last = false; !last && node != head;) {
        last = node == end;
        CIL2_LINKLIST_NODE* next = node->next;
        __SvcAllocation* a = mmAllocationOf(node);
        if (!namedBySaved(a, saved, n)) {
            utlLinkListDelete(node);
            batch[count++] = a;
            if (count == CM_FREE_BATCH) freeBatch();
        }
        node = next;
    }
    if (count > 0) freeBatch();
}

}  // namespace

extern "C" {

CORE_STATUS cmFlush(__ServiceRec* service, uint32_t) {
    if (!service) return CORE_ERR_FAILED;
    const __SvcDeviceInfoRec* dev = service->device;
    const bool profiling = dev && svcIsProfilingActive();
    if (profiling) svcSendCmFlushEnterPerfEvent(dev->fd);
    FlushStatus status;

    for (uint32_t mask = service->engineMask; mask; mask &= mask - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(mask));
        __SvcEngineRec* e = cm::engine(service, i);
        if (!e || !holdsCommands(service, *e)) continue;

        // Entries of an unfinished reservation go into the fresh buffer.
        CM_SAVED_PATCH* saved = nullptr;
        uint32_t n = 0;
        if (!service->hwPatching && e->patchListCount > e->committedPatchCount) {
            n = e->patchListCount - e->committedPatchCount;
            const CORE_STATUS s = cmSavePatchList(service, i, &saved, n);
            if (coreFailed(s)) {
                // Nothing was changed: the engine waits for a later flush.
                status.free(s);
                continue;
            }
        }

        {
            cm::CurrentEngineScope scope(service, i);
            const EngineMark before = mark(service, *e, i);
            if (!closeBuffer(service, *e, i)) {
                OS_PRINT(1, "CM close buffer failed !\n");
                rollBack(service, *e, i, before, saved, n);
                return CORE_ERR_FAILED;
            }
            writeContentBits(service, *e);
            releaseListedAllocations(service, *e, i);

            *e->writePos = QV_COMMAND_END_MARKER;
            const bool openCL = dev && dev->clientKind == CM_CLIENT_OPENCL;
            if (openCL && service->openCLHook[0]) service->openCLHook[0](service);
            writeLength(service, *e);
            if (service->preSubmitHook) service->preSubmitHook(service);

            const CORE_STATUS s = __svcRender(service, i);
            if (coreFailed(s)) OS_PRINT(1, "CM Render failed ! RetStatus = 0x%x\n", s);
            status.submission(s);

            cmReset(service, i);
            if (openCL) {
                if (service->openCLHook[1]) service->openCLHook[1](service);
                if (service->openCLHook[2]) service->openCLHook[2](service);
            }
        }

        freeSingles(service, *e, status);
        freeBatches(service, *e, saved, n, status);

        e->dwordsInBuffer = cm::dwordsWritten(*e);
        if (n > 0 || e->tempSpaceInUse) {
            if (service->hwPatching)
                cmRestoreAllocationListHwPatch(service, i, saved, n);
            else
                cmRestorePatchList(service, i, saved, n);
        } else {
            osFreeMem(saved);
        }
    }

    if (profiling) svcSendCmFlushExitPerfEvent(dev->fd);
    __svcCheckProfilingActive(service);
    return status.result();
}

}  // extern "C"
