// The per-call context every export builds from the client record, the
// library's default allocation callbacks, and the process-wide allocator pair
// that serves the block heap.
#pragma once

#include <cstdint>

#include "core/services/scm_records.h"

struct BhHeap;

struct ScmContext {
    uint32_t chipCode;
    uint32_t clientKind;
    BhHeap* heap;  // the block heap of the compile, null until the IR memory creates it
    uint32_t configWords[SCM_CONFIG_WORDS];
    ScmAllocateFn allocate;
    ScmReleaseFn release;
    ScmGrowFn grow;
    uint64_t optionWord;
    uint32_t clientParamA;
    uint32_t clientParamB;
    uint8_t optionBitsA;
    uint8_t optionBitsB;  // bits 0, 1, 2 and 4 taken
    uint8_t optionBitsC;  // bits 0-2 taken
    uint32_t optionValues[SCM_OPTION_VALUES];
    uint32_t unused;
    uint32_t clientParamC;
    // The packed input layout and register choice; no client option sets it
    // yet.
    uint32_t packedLayout;
};

void scmInitContext(const ScmClientInfo* client, ScmContext* ctx);
void scmInstallDefaultCallbacks(ScmContext* ctx);
// Keeps the first pair it is given for the life of the process.
void scmSetProcessAllocator(ScmAllocateFn allocate, ScmReleaseFn release);
ScmAllocateFn scmProcessAllocate();
ScmReleaseFn scmProcessRelease();

uint32_t scmDefaultAllocate(uint64_t size, uint32_t tag, void** out);
uint32_t scmDefaultFree(void* p);
uint32_t scmDefaultGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize);

// The context of a release or description request puts the client's own
// callbacks back whatever its kind.
void scmUseClientCallbacks(const ScmClientInfo* client, ScmContext* ctx);
