// What the command manager's units share about an engine block: lookup,
// buffer opening and the list operations that work on a given engine rather
// than the current one (a flush closes engines other than the current one).
#pragma once

#include <cstdint>

#include "core/services/cm.h"
#include "core/services/svc_service.h"

namespace cm {

// The engine block of a created engine that still has its buffers, or null.
inline __SvcEngineRec* engine(__ServiceRec* service, uint32_t index) {
    if (!service || index >= SVC_MAX_MASKED_ENGINES || !(service->engineMask & (1u << index))) return nullptr;
    __SvcEngineRec* e = &service->engine[index];
    return e->cmdBuffer ? e : nullptr;
}

inline __SvcEngineRec* current(__ServiceRec* service) {
    return service ? engine(service, service->currentEngine) : nullptr;
}

inline uint32_t dwordsWritten(const __SvcEngineRec& e) { return uint32_t(e.writePos - e.cmdBuffer); }

// Dwords the client keeps free in every buffer for its trailer, bounded so
// that a buffer always has room for the core's own closing work.
uint32_t clientReserve(const __ServiceRec* service, const __SvcEngineRec& e);

// The space a freshly reset buffer offers.
inline uint32_t emptySpace(const __ServiceRec* service, const __SvcEngineRec& e) {
    return e.sizeInDW - CM_CORE_RESERVE_DWORDS - clientReserve(service, e);
}

// Lets the client's hook write the buffer's opening commands. False when the
// hook fails or claims more than the buffer has; the buffer stays unopened.
bool openBuffer(__ServiceRec* service, __SvcEngineRec& e);

// Picks the current engine from the selection (the first created engine of
// the mask; the others are noted in its block). Null when none is created.
__SvcEngineRec* selectCurrent(__ServiceRec* service);

CORE_STATUS addAllocation(__ServiceRec* service, __SvcEngineRec& e, const CMARG_ADDALLOCATION& arg);
CORE_STATUS freeSlot(__ServiceRec* service, __SvcEngineRec& e, const CMARG_ADDALLOCATION& arg);

// Drops the list entries past the given counts and forgets the cached
// positions that pointed at them.
void truncateLists(__ServiceRec* service, __SvcEngineRec& e, uint32_t kernelCount, uint32_t patchCount,
                   uint32_t allocCount, uint32_t syncCount);

// Re-adds saved entries at their offsets from the write position and frees
// the array; the re-added entries are pending (past the committed counts).
void restorePatches(__ServiceRec* service, __SvcEngineRec& e, CM_SAVED_PATCH* saved, uint32_t n);

// Makes an engine the current one for the scope: the client's hooks that a
// flush calls for an engine register their patches on it.
class CurrentEngineScope {
public:
    CurrentEngineScope(__ServiceRec* service, uint32_t index) : service_(service), old_(service->currentEngine) {
        service->currentEngine = index;
    }
    ~CurrentEngineScope() { service_->currentEngine = old_; }
    CurrentEngineScope(const CurrentEngineScope&) = delete;
    CurrentEngineScope& operator=(const CurrentEngineScope&) = delete;

private:
    __ServiceRec* service_;
    uint32_t old_;
};

}  // namespace cm
