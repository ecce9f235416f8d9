// Client record to context, and the default callbacks on the C heap.
#include "bec/scm_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "bec/scm_status.h"

namespace {

// Set once, by the first caller, and never changed: the block heap has no
// context at hand and uses this pair. Several threads may race to be first;
// each pointer is claimed by one compare-and-swap so no caller sees a torn pair
// half of which is later overwritten.
std::atomic<ScmAllocateFn> gProcessAllocate{nullptr};
std::atomic<ScmReleaseFn> gProcessRelease{nullptr};

constexpr uint8_t kOptionBitsBTaken = 0x17;
constexpr uint8_t kOptionBitsCTaken = 0x07;

// The grow callback's failure status.
constexpr uint32_t kGrowFailed = 7;

void releaseDefault(void* p) { scmDefaultFree(p); }

}  // namespace

void scmInstallDefaultCallbacks(ScmContext* ctx) {
    ctx->allocate = scmDefaultAllocate;
    ctx->release = releaseDefault;
    ctx->grow = scmDefaultGrow;
}

void scmSetProcessAllocator(ScmAllocateFn allocate, ScmReleaseFn release) {
    ScmAllocateFn noAllocate = nullptr;
    gProcessAllocate.compare_exchange_strong(noAllocate, allocate);
    ScmReleaseFn noRelease = nullptr;
    gProcessRelease.compare_exchange_strong(noRelease, release);
}

ScmAllocateFn scmProcessAllocate() { return gProcessAllocate.load(); }
ScmReleaseFn scmProcessRelease() { return gProcessRelease.load(); }

void scmInitContext(const ScmClientInfo* client, ScmContext* ctx) {
    ctx->chipCode = client->chipCode;
    ctx->clientKind = client->clientKind;
    std::memcpy(ctx->configWords, client->configWords, sizeof ctx->configWords);
    ctx->allocate = client->allocate;
    ctx->release = client->release;
    ctx->grow = client->grow;
    if (ctx->clientKind != SCM_CLIENT_NO_FRONT_END && ctx->clientKind != SCM_CLIENT_GL) scmInstallDefaultCallbacks(ctx);
    scmSetProcessAllocator(ctx->allocate, ctx->release);
    ctx->optionWord = client->optionWord;
    ctx->clientParamA = client->clientParamA;
    ctx->clientParamB = client->clientParamB;
    ctx->optionBitsA = client->optionBitsA;
    ctx->optionBitsB = uint8_t(ctx->optionBitsB | (client->optionBitsB & kOptionBitsBTaken));
    ctx->optionBitsC = uint8_t(ctx->optionBitsC | (client->optionBitsC & kOptionBitsCTaken));
    for (uint32_t i = 0; i < SCM_OPTION_VALUES; ++i) ctx->optionValues[i] = client->optionValues[i];
    ctx->clientParamC = client->clientParamC;
    ctx->packedLayout = 0;
}

void scmUseClientCallbacks(const ScmClientInfo* client, ScmContext* ctx) {
    ctx->allocate = client->allocate;
    ctx->release = client->release;
    ctx->grow = client->grow;
}

uint32_t scmDefaultAllocate(uint64_t size, uint32_t, void** out) {
    if (size == 0) return 1;
    void* p = std::calloc(size, 1);
    *out = p;
    return p ? 0 : 3;
}

uint32_t scmDefaultFree(void* p) {
    if (p) std::free(p);
    return 0;
}

uint32_t scmDefaultGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    // Sizes in 64 bits: a 32-bit product would wrap and hand back a buffer
    // shorter than the count it reports.
    void** buffer = static_cast<void**>(record);
    const uint64_t newCount = *count + increment;
    if (newCount < *count || (elementSize && newCount > UINT64_MAX / elementSize)) return kGrowFailed;
    const uint64_t newBytes = newCount * elementSize;
    const uint64_t oldBytes = *count * elementSize;
    if (newBytes > SIZE_MAX) return kGrowFailed;
    if (!*buffer) {
        void* p = nullptr;
        if (scmDefaultAllocate(newBytes, SCM_TAG_HEAP, &p) != 0) return kGrowFailed;
        *buffer = p;
    } else {
        void* p = std::calloc(size_t(newBytes), 1);
        if (!p) return kGrowFailed;
        std::memcpy(p, *buffer, size_t(oldBytes < newBytes ? oldBytes : newBytes));
        std::free(*buffer);
        *buffer = p;
    }
    *count = newCount;
    return 0;
}
