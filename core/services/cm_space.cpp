// Reservations of command space: the current engine, opening a fresh buffer,
// the temporary command space, releases, split points and the reset that
// empties a buffer after its submission.
//
// Every buffer keeps CM_CORE_RESERVE_DWORDS plus the client's trailer free, so
// that closing a buffer never runs out of room; a reservation that does not
// fit flushes first, and one that cannot fit even an empty buffer is refused.
#include "core/services/cm_engine.h"
#include "core/services/os.h"
#include "core/services/svc_device.h"

namespace cm {

uint32_t clientReserve(const __ServiceRec* service, const __SvcEngineRec& e) {
    const uint32_t r = service->reserveHook ? service->reserveHook(nullptr, nullptr) : 0;
    const uint32_t most = e.sizeInDW > CM_CORE_RESERVE_DWORDS ? e.sizeInDW - CM_CORE_RESERVE_DWORDS : 0;
    return r < most ? r : most;
}

bool openBuffer(__ServiceRec* service, __SvcEngineRec& e) {
    // An engine its client never reset still offers the whole buffer; the
    // closing work needs its reserve whatever the client did.
    if (e.writePos == e.cmdBuffer) e.spaceLeftInDW = emptySpace(service, e);
    if (service->bufferHook) {
        __SvcCmdBufferHookRec rec{0, e.spaceLeftInDW, uint64_t(uintptr_t(e.writePos))};
        if (!service->bufferHook(service, &rec) || rec.dwords > e.spaceLeftInDW) {
            OS_PRINT(1, "CM open buffer failed !\n");
            return false;
        }
        e.writePos += rec.dwords;
        e.spaceLeftInDW -= uint32_t(rec.dwords);
    }
    e.opened = 1;
    e.tracking.needFullAddress3D = e.tracking.needFullAddressCs = 1;
    return true;
}

__SvcEngineRec* selectCurrent(__ServiceRec* service) {
    uint32_t mask = service->selectedMask & service->engineMask;
    if (!mask) return nullptr;
    const uint32_t first = uint32_t(__builtin_ctz(mask));
    __SvcEngineRec* e = engine(service, first);
    if (!e) return nullptr;
    service->currentEngine = first;
    uint32_t others = 0;
    for (mask &= mask - 1; mask; mask &= mask - 1) e->otherEngines[others++] = uint32_t(__builtin_ctz(mask));
    e->otherEngineCount = others;
    return e;
}

}  // namespace cm

namespace {

CORE_STATUS refuse(CMARG_GETSPACE* arg, const char* why) {
    OS_PRINT(1, "cmGetSpace: %s\n", why);
    if (arg->writePos) *arg->writePos = nullptr;
    return CORE_ERR_FAILED;
}

// Whether a reservation on engine i must wait for a flush.
inline bool needsFlush(const __ServiceRec* s, const __SvcEngineRec& e, uint32_t bit, const CMARG_GETSPACE& arg) {
    return (s->selectedMask != s->lastSelectedMask && (s->lastSelectedMask & bit)) ||
           int64_t(e.spaceLeftInDW) < arg.dwords || e.kernelListFree < arg.kernelEntries ||
           e.patchListFree < arg.patchEntries;
}

inline void commitCounts(__SvcEngineRec& e) {
    e.committedKernelCount = e.kernelListCount;
    e.committedPatchCount = e.patchListCount;
}

// The common reservation: the service's one engine, selected as before,
// open and with room. The general path would flush nothing and select it
// again; null when anything else holds.
inline __SvcEngineRec* unchangedSingleEngine(__ServiceRec* s, const CMARG_GETSPACE& arg) {
    const uint32_t i = s->currentEngine;
    if (i >= SVC_MAX_MASKED_ENGINES || s->engineMask != (1u << i) || !(s->selectedMask & s->engineMask) ||
        s->selectedMask != s->lastSelectedMask)
        return nullptr;
    __SvcEngineRec* e = &s->engine[i];
    if (!e->cmdBuffer || !e->opened || int64_t(e->spaceLeftInDW) < arg.dwords ||
        e->kernelListFree < arg.kernelEntries || e->patchListFree < arg.patchEntries)
        return nullptr;
    e->otherEngineCount = 0;
    return e;
}

// Hands out the space of the selected engine.
inline CORE_STATUS reserve(__ServiceRec* service, __SvcEngineRec* e, CMARG_GETSPACE* arg) {
    if (service->contentFlag) {
        e->contentWord[0] |= (arg->flags & CM_SPACE_CONTENT_0) ? 1u : 0u;
        e->contentWord[1] |= (arg->flags & CM_SPACE_CONTENT_1) ? 1u : 0u;
    }
    e->patchBase = e->cmdBuffer;
    commitCounts(*e);
    e->requestedInDW = uint32_t(arg->dwords);
    if (arg->writePos) *arg->writePos = e->writePos;
    e->dwordsInBuffer = cm::dwordsWritten(*e);
    service->insideReservation = 1;
    return CORE_OK;
}

}  // namespace

extern "C" {

CORE_STATUS cmGetSpace(__ServiceRec* service, CMARG_GETSPACE* arg) {
    if (!service || !arg) return CORE_ERR_FAILED;
    if (arg->dwords < 0) return refuse(arg, "negative size");
    if (__SvcEngineRec* e = unchangedSingleEngine(service, *arg)) return reserve(service, e, arg);

    for (uint32_t mask = service->engineMask; mask; mask &= mask - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(mask));
        const __SvcEngineRec* e = cm::engine(service, i);
        // A flush closes every engine, so one is enough.
        if (e && needsFlush(service, *e, 1u << i, *arg)) {
            cmFlush(service, i);
            break;
        }
    }

    __SvcEngineRec* e = cm::selectCurrent(service);
    service->lastSelectedMask = service->selectedMask;
    if (!e) {
        service->insideReservation = 1;
        return refuse(arg, "no created engine selected");
    }
    if (!e->opened && !cm::openBuffer(service, *e)) return refuse(arg, "the buffer could not be opened");
    // What is still missing after the flush is more than a buffer holds.
    if (int64_t(e->spaceLeftInDW) < arg->dwords || e->kernelListFree < arg->kernelEntries ||
        e->patchListFree < arg->patchEntries)
        return refuse(arg, "more than a command buffer holds");
    return reserve(service, e, arg);
}

CORE_STATUS cmReleaseSpace(__ServiceRec* service, const CMARG_RELEASESPACE* arg) {
    __SvcEngineRec* e = cm::current(service);
    if (!e || !arg) return CORE_ERR_FAILED;
    if (arg->dwords < 0 || arg->dwords > int64_t(e->spaceLeftInDW)) {
        OS_PRINT(1, "cmReleaseSpace: %lld dwords do not fit the %u left\n", (long long)arg->dwords, e->spaceLeftInDW);
        return CORE_ERR_FAILED;
    }
    const uint32_t n = uint32_t(arg->dwords);
    e->spaceLeftInDW -= n;
    commitCounts(*e);
    e->patchBase = e->cmdBuffer;
    e->writePos += n;
    e->dwordsInBuffer += n;
    service->insideReservation = 0;
    if (bFlushOnRelease || (g_DontUseTmpCmdBuffer != 0 && e->spaceLeftInDW < g_dwExtraCmdBufferSizeInDW))
        return cmFlush(service, arg->engine);
    return CORE_OK;
}

CORE_STATUS cmGetTempSpace(__ServiceRec* service, CMARG_GETSPACE* arg) {
    if (!service || !arg) return CORE_ERR_FAILED;
    __SvcEngineRec* e = cm::selectCurrent(service);
    if (!e) return refuse(arg, "no created engine selected");
    if (!e->opened && !cm::openBuffer(service, *e)) return refuse(arg, "the buffer could not be opened");
    service->lastSelectedMask = service->selectedMask;
    if (!e->tempSpace) return refuse(arg, "no temporary command space");
    // The lists take the entries of what the temporary space will hold
    // before it is copied into the buffer: without room for them the buffer
    // is flushed now, while none of them is recorded yet.
    if (e->kernelListFree < arg->kernelEntries || e->patchListFree < arg->patchEntries) {
        cmFlush(service, service->currentEngine);
        if (!e->opened && !cm::openBuffer(service, *e)) return refuse(arg, "the buffer could not be opened");
    }
    if (arg->writePos) *arg->writePos = static_cast<uint32_t*>(e->tempSpace);
    const uint32_t written = cm::dwordsWritten(*e);
    e->patchBase = reinterpret_cast<uint32_t*>(uintptr_t(e->tempSpace) - uintptr_t(written) * 4);
    commitCounts(*e);
    e->tempSpaceInUse = 1;
    e->dwordsInBuffer = written;
    return CORE_OK;
}

CORE_STATUS cmReleaseTempSpace(__ServiceRec* service, const CMARG_RELEASESPACE*) {
    __SvcEngineRec* e = cm::current(service);
    if (!e) return CORE_ERR_FAILED;
    e->tempSpaceInUse = 0;
    e->patchBase = e->cmdBuffer;
    commitCounts(*e);
    return CORE_OK;
}

void cmAddSplitPoint(__ServiceRec* service, uint32_t) {
    if (__SvcEngineRec* e = cm::current(service)) e->splitPoint = cm::dwordsWritten(*e) * 4;
}

void cmReset(__ServiceRec* service, uint32_t engine) {
    __SvcEngineRec* e = cm::engine(service, engine);
    if (!e) return;
    e->writePos = e->cmdBuffer;
    e->spaceLeftInDW = cm::emptySpace(service, *e);
    e->requestedInDW = 0;
    e->patchListCount = 0;
    e->patchListFree = e->patchListCapacity - 1;
    e->kernelListCount = 1;
    e->kernelListFree = e->kernelListCapacity - 2;
    e->splitPoint = 0;
    e->syncListCount = 0;
    e->syncListFree = e->syncListCapacity;
    e->allocListCount = 1;
    e->opened = 0;
    e->tracking.needFullAddress3D = e->tracking.needFullAddressCs = 1;
    e->openCLOnly = 0;
    e->contentWord[0] = 0;  // the second content word keeps its bits
    e->endWord = 0;
    // Nothing of the old buffer may count as committed or pending.
    e->patchBase = e->cmdBuffer;
    e->committedKernelCount = e->kernelListCount;
    e->committedPatchCount = e->patchListCount;
    e->dwordsInBuffer = 0;
}

}  // extern "C"
