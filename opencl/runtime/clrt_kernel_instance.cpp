// Kernels on a device: their device state, the instance key that picks the
// compiled variant of a kernel for the current arguments, the cache of those
// variants (each new key rebuilds the program through the front end), the
// GPU memory of an instance's code and constant blocks, and the arrays a
// dispatch binds into.
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/utl_instance_cache.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kCacheBuckets = 64;
constexpr uint32_t kCacheInitialEntries = 8;
constexpr uint32_t kKernelTypeEnqueues = 1;
constexpr uint32_t kKernelTypeSecondLayout = 2;
constexpr uint8_t kCodeAllocFlags = 0x80;
constexpr uint32_t kCodePool = 2;
constexpr uint32_t kCodeUsage = 40;
constexpr uint32_t kIcbUsage = 36;
constexpr uint32_t kSuggestedForWideThreads = 1024;
constexpr uint8_t kAttrSuggested = 0x4;
// Instruction-cache invalidation, 3D pipe and compute pipe.
constexpr uint32_t kInvalidateCode3D = 0x91800000u;
constexpr uint32_t kInvalidateCodeCompute = 0x97008000u;
// Applications with a key bit of their own.
constexpr uint32_t kAppLuxmark = 91;
constexpr uint32_t kAppCompubench = 92;
constexpr uint32_t kAppBruteforce = 98;
constexpr uint32_t kAppPcmark = 99;

enum : uint32_t {
    kKeyPpmode = 1u << 1,
    kKeyConstantPromotion = 1u << 2,
    kKeyBufferSampling = 1u << 3,
    kKeyCrfShift = 5,
    kKeyCrfMask = 0xFFu << kKeyCrfShift,
    kKeyInitForHwMatch = 1u << 13,
    kKeyFlatPattern = 1u << 14,
    kKey1DGid = 1u << 15,
    kKey1DGidTiled = 1u << 16,
    kKeySvmOffsetWord = 1u << 17,
    kKeySvmAddress = 1u << 18,
    kKeyLuxmark = 1u << 19,
    kKeyDisableL2 = 1u << 20,
};

uint32_t keyOf(const ClKernelDeviceState* s) {
    return uint32_t(s->key[0]) | uint32_t(s->key[1]) << 8 | uint32_t(s->key[2]) << 16 | uint32_t(s->key[3]) << 24;
}
void storeKey(ClKernelDeviceState* s, uint32_t key) {
    for (int i = 0; i < 4; ++i) s->key[i] = uint8_t(key >> (8 * i));
}

bool isConstantPointer(const ClKernelArg& a) {
    return a.isPointer && a.basicType != CLRT_TYPE_PIPE && (a.qualifier & CLRT_QUAL_CONSTANT);
}
bool isBufferPointer(const ClKernelArg& a) {
    return a.isPointer && a.basicType != CLRT_TYPE_PIPE && (a.qualifier & (CLRT_QUAL_GLOBAL | CLRT_QUAL_CONSTANT));
}
// The memory object an argument's value names, or null.
ClMemObject* argumentObjectOf(const ClKernelArg& a) {
    if (a.svmValue || !a.valueSize || !a.value) return nullptr;
    auto* handle = *static_cast<ClObjectHandle**>(a.value);
    return handle ? static_cast<ClMemObject*>(handle->impl) : nullptr;
}

void markArgs(ClKernel* kernel, bool (*which)(const ClKernelArg&)) {
    for (uint32_t i = 0; i < kernel->args->count && i < 32; ++i)
        if (which(kernel->args->args[i])) kernel->changedArgs |= 1u << i;
}

// A constant-address-space buffer may be promoted into the constant words
// when all of them fit into 256 words and the last is of a plain type.
bool promotionPossible(ClKernel* kernel, ClKernelDeviceState* state) {
    if (kernel->changedArgs == 0) return (state->previousKey & kKeyConstantPromotion) != 0;
    uint64_t sum = 0;
    bool any = false, lastPlain = true;
    for (uint32_t i = 0; i < kernel->args->count; ++i) {
        const ClKernelArg& a = kernel->args->args[i];
        if (!isConstantPointer(a) || !a.valueSize) continue;
        const ClMemObject* mem = argumentObjectOf(a);
        if (mem) sum += mem->size / 4;
        any = true;
        lastPlain = a.basicType == 5 || a.basicType == 6 || a.basicType == 8;
    }
    const bool answer = !any || (sum <= 256 && lastPlain);
    if (answer != ((state->flagsA & CLRT_FLAGS_A_PROMOTION) != 0)) markArgs(kernel, isConstantPointer);
    return answer;
}

uint32_t bitsPerElement(uint32_t format) { return format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0; }

uint64_t ceilDiv(uint64_t a, uint64_t b) { return b ? (a + b - 1) / b : 0; }

// A buffer read through an image must fit the image the kernel sees it as.
bool derivedImageInRange(const ClKernel* kernel, const ClKernelDeviceState* state, const ClKernelArgBinding& b,
                         const ClMemObject* mem) {
    const uint64_t bpp = bitsPerElement(b.imageFormatOrFirstElement);
    const uint64_t bytes = mem->size;
    const uint64_t width = b.uavFormat != CLRT_NONE ? clrtFindConstWordValue(kernel, state, b.uavFormat) : b.uavType;
    uint64_t height, depth;
    if (b.bufferTransImage == 1) {
        height = ceilDiv(bytes, width * bpp / 8);
        depth = 1;
    } else {
        height = b.uavStride != CLRT_NONE ? clrtFindConstWordValue(kernel, state, b.uavStride) : b.uDataMode;
        depth = ceilDiv(bytes, height * (bpp * width / 8));
    }
    return width > 0 && width <= 4096 && height > 0 && height <= 4096 && depth > 0 && depth <= 2048;
}

bool samplingArgument(const ClKernelArg& a, const ClKernelArgBinding& b) {
    return isBufferPointer(a) && a.valueSize && b.tSlotIndex != CLRT_NONE && b.uResourceType == 4 &&
           b.bufferTransImage != 0 && b.bufferTransImage != CLRT_NONE;
}

bool bufferSamplingPossible(ClKernel* kernel, ClKernelDeviceState* state) {
    if (kernel->changedArgs == 0) return (state->previousKey & kKeyBufferSampling) != 0;
    bool answer = true;
    for (uint32_t i = 0; answer && state->argBindings && i < kernel->args->count; ++i) {
        const ClKernelArg& a = kernel->args->args[i];
        const ClKernelArgBinding& b = state->argBindings[i];
        const ClMemObject* mem = isBufferPointer(a) ? argumentObjectOf(a) : nullptr;
        if (!mem) continue;
        const uint32_t f = b.bufferArg ? b.bufferArg->tSharpHWFormat : 0;
        if (f != 0 && f != CLRT_NONE && mem->size > uint64_t((bitsPerElement(f) / 8) % 32) << 27) answer = false;
        if (samplingArgument(a, b) && (mem->origin != 0 || !derivedImageInRange(kernel, state, b, mem))) answer = false;
    }
    if (answer != ((state->flagsB & CLRT_FLAGS_B_BUFFER_SAMPLING) != 0)) {
        for (uint32_t i = 0; state->argBindings && i < kernel->args->count && i < 32; ++i)
            if (samplingArgument(kernel->args->args[i], state->argBindings[i])) kernel->changedArgs |= 1u << i;
    }
    return answer;
}

uint32_t crfNumber(uint32_t appId, const ClKernelAttributes* info, uint32_t threadMode, uint32_t threads) {
    if (info && info->privateMemSize) {
        const uint32_t groups = (threads + 3) / 4;
        return groups ? (((threadMode ? 128u : 256u) / groups) & 0x1F8) / 4 : 0;
    }
    return appId == kAppPcmark ? 32 : 16;
}

// A key that cannot be read from the cache any more frees what it owns.
void freeInstance(ClKernelDeviceState* state, ClKernelInstance* instance, bool ownsInfo) {
    CIL2Server_v7q* server = state->queue ? state->queue->server : nullptr;
    ClKernelBodyBinding* body = instance->bodyBinding;
    if (instance->icbMemory && body) {
        for (uint32_t i = 0; i < body->icbNum; ++i)
            if (instance->icbMemory[i].hAllocation && server) mmFree_v7q(server, &instance->icbMemory[i]);
    }
    std::free(instance->icbMemory);
    if (instance->codeMemory) {
        if (instance->codeMemory->hAllocation && server) mmFree_v7q(server, instance->codeMemory);
        std::free(instance->codeMemory);
    }
    if (body && body->printfInfo && body->printfInfo->buffer && server)
        clrtDestroyDeviceMem(server, body->printfInfo->buffer);
    clrtFreeBinding(instance);
    if (ownsInfo && instance->info) {
        cliKernelBindingFree(instance->info);
        std::free(instance->info);
    }
    *instance = ClKernelInstance{};
}

void makeCurrent(ClKernelDeviceState* state, uint32_t index, ClKernelInstance* instance) {
    // A different variant has other code: its address goes out again.
    if (state->instance != index) state->dirty |= CLRT_DIRTY_CODE;
    state->instance = index;
    state->info = instance->info;
    state->argBindings = instance->argBindings;
    state->bodyBinding = instance->bodyBinding;
    state->codeMemory = instance->codeMemory;
    state->icbMemory = instance->icbMemory;
}

// The instance list and the cache forget every variant but the base one,
// together: the list never names an entry the cache let go of. What the new
// cache needs is made before anything is let go, so that a shortage of
// memory leaves the cache and the list as they were (the base instance's
// binding is the state's). Launches the queue holds still read the
// variants' code and constants, so they run to their end before that memory
// goes.
cl_int dropVariants(ClDeviceQueue* queue, ClKernelDeviceState* state) {
    UTL_INSTANCE_CACHE* cache =
        utlCreateInstanceCache(sizeof(ClKernelInstance), 4, kCacheBuckets, kCacheInitialEntries, UTL_INSTANCE_NO_EVICT);
    auto* node = static_cast<ClInstanceNode*>(std::calloc(1, sizeof(ClInstanceNode)));
    uint32_t index = 0;
    const uint32_t key = state->baseKey;
    if (!cache || !node || utlLookupInstance(cache, &key, &index) != UTL_INSTANCE_NEW) {
        if (cache) utlDestroyInstanceCache(cache);
        std::free(node);
        return CL_OUT_OF_HOST_MEMORY;
    }
    if (queue && clrtQueueEmitFence(queue)) clrtQueueWaitFence(queue);
    ClKernelInstance base{};
    bool haveBase = false;
    for (ClInstanceNode* n = state->instanceList; n;) {
        ClInstanceNode* next = n->next;
        auto* instance = static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, n->index));
        if (instance->key == state->baseKey && !haveBase) {
            base = *instance;
            haveBase = true;
        } else {
            freeInstance(state, instance, true);
        }
        std::free(n);
        n = next;
    }
    utlDestroyInstanceCache(state->instanceCache);
    state->instanceCache = cache;
    state->instance = CLRT_NONE;
    state->instanceList = nullptr;
    state->instanceCount = 0;
    if (!haveBase) {
        utlDeleteInstance(cache, index, 0);
        std::free(node);
        return CL_SUCCESS;
    }
    *static_cast<ClKernelInstance*>(utlGetInstance(cache, index)) = base;
    node->index = index;
    state->instanceList = node;
    state->instanceCount = 1;
    // The state keeps reading the base instance's records, now at its new
    // place.
    makeCurrent(state, index, static_cast<ClKernelInstance*>(utlGetInstance(cache, index)));
    return CL_SUCCESS;
}

// After a variant could not be made, the state goes back to the instance it
// had before, else to the base one, so that the next launch still has a
// binding to work from.
void restoreCurrent(ClKernelDeviceState* state, uint32_t previous) {
    uint32_t index = previous;
    const uint32_t key = state->baseKey;
    if (index == CLRT_NONE && !utlIsInstanceExisted(state->instanceCache, &key, &index)) index = CLRT_NONE;
    auto* instance =
        index == CLRT_NONE ? nullptr : static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, index));
    if (instance && instance->bodyBinding) {
        makeCurrent(state, index, instance);
        return;
    }
    state->argBindings = nullptr;
    state->bodyBinding = nullptr;
    state->info = nullptr;
    state->instance = CLRT_NONE;
}

// The binary an instance of key reads its kernel from: a rebuild's, or the
// program's own when the program needs no rebuild.
const uint8_t* instanceBinary(ClProgram* program, uint32_t deviceIndex) {
    ClProgramDeviceEntry& entry = program->entries[deviceIndex];
    auto* deviceProgram = static_cast<ClDeviceProgram*>(entry.deviceProgram);
    if (deviceProgram && deviceProgram->binary) return deviceProgram->binary;
    return entry.binary;
}

cl_int buildVariant(ClKernel* kernel, uint32_t deviceIndex, uint32_t key, ClKernelInstance* instance) {
    ClProgram* program = kernel->program;
    auto* deviceProgram = static_cast<ClDeviceProgram*>(program->entries[deviceIndex].deviceProgram);
    if (deviceProgram) {
        std::free(deviceProgram->binary);
        deviceProgram->binary = nullptr;
        deviceProgram->binarySize = 0;
    }
    if (!clrtBuildProgram(program, deviceIndex, key)) return CL_OUT_OF_RESOURCES;
    auto* info = static_cast<ClKernelAttributes*>(std::calloc(1, sizeof(ClKernelAttributes)));
    auto* args = static_cast<ClKernelArgs*>(std::calloc(1, sizeof(ClKernelArgs)));
    if (!info || !args) {
        std::free(info);
        std::free(args);
        return CL_OUT_OF_HOST_MEMORY;
    }
    instance->info = info;
    cl_int status = cliKernelLoadFromBinary(kernel->args->name, program->entries[deviceIndex].device,
                                            instanceBinary(program, deviceIndex), args, info);
    // A kernel the device starts itself has no description to compare (its
    // binding alone counts its arguments).
    if (!status && kernel->args->args && args->count != kernel->args->count) status = CL_OUT_OF_RESOURCES;
    cliKernelArgInfoFree(args);
    std::free(args);
    return status;
}

uint32_t invalidateCodeWord(const CIL2Server_v7q* server) {
    return server->forceTo3D ? kInvalidateCode3D : kInvalidateCodeCompute;
}

// GPU memory of size bytes holding data (when given).
cl_int uploadBlock(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* record, uint64_t size, uint32_t usage,
                   const uint8_t* data) {
    MMARG_ALLOC_V7Q arg{};
    arg.size = uint32_t(size ? size : 4);
    arg.flagsA = kCodeAllocFlags;
    arg.pool = kCodePool;
    arg.usage = usage;
    arg.allocation = record;
    arg.range = MM_RANGE_NONE;
    if (size > UINT32_MAX || mmAlloc_v7q(server, &arg) != CORE_OK) {
        *record = MM_ALLOCATION_V7Q{};
        return CL_OUT_OF_RESOURCES;
    }
    if (!data) return CL_SUCCESS;
    MMARG_LOCK lock{};
    lock.allocation = record->hAllocation;
    if (mmLock_v7q(server, &lock) != CORE_OK || !lock.cpuAddress) return CL_OUT_OF_RESOURCES;
    std::memcpy(reinterpret_cast<void*>(uintptr_t(lock.cpuAddress)), data, size);
    __SvcAllocation* a = record->hAllocation;
    MMARG_UNLOCK unlock{1, &a};
    mmUnlock_v7q(server, &unlock);
    return CL_SUCCESS;
}

cl_int uploadCode(ClDeviceQueue* queue, ClKernelInstance* instance) {
    CIL2Server_v7q* server = queue->server;
    instance->codeMemory = static_cast<MM_ALLOCATION_V7Q*>(std::calloc(1, sizeof(MM_ALLOCATION_V7Q)));
    if (!instance->codeMemory) return CL_OUT_OF_HOST_MEMORY;
    const ClKernelBodyBinding* body = instance->bodyBinding;
    if (const cl_int status = uploadBlock(server, instance->codeMemory, body->binarySize, kCodeUsage, body->code))
        return status;
    // New code: the instruction cache may hold the old code at the address.
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{1, 0, 0, &pos, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !pos) return CL_OUT_OF_RESOURCES;
    *pos++ = invalidateCodeWord(server);
    const CMARG_RELEASESPACE release{0, 1};
    cmReleaseSpace(queue->service, &release);
    return CL_SUCCESS;
}

cl_int uploadConstantBlocks(ClDeviceQueue* queue, ClKernelInstance* instance) {
    const ClKernelBodyBinding* body = instance->bodyBinding;
    instance->icbMemory = static_cast<MM_ALLOCATION_V7Q*>(std::calloc(body->icbNum, sizeof(MM_ALLOCATION_V7Q)));
    if (!instance->icbMemory) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t i = 0; i < body->icbNum; ++i) {
        const ClIcbInfo& c = body->icbInfos[i];
        if (!c.bPutIntoMemory) continue;
        const uint8_t* data = c.offset != CLRT_NONE ? body->icbData + c.offset : nullptr;
        if (const cl_int status = uploadBlock(queue->server, &instance->icbMemory[i], c.icbSize, kIcbUsage, data))
            return status;
    }
    return CL_SUCCESS;
}

cl_int instanceMemory(ClDeviceQueue* queue, ClKernelDeviceState* state, ClKernelInstance* instance, bool again) {
    if (!queue) queue = state->queue;
    if (again || !instance->codeMemory) {
        if (again && instance->codeMemory) {
            if (instance->codeMemory->hAllocation) mmFree_v7q(queue->server, instance->codeMemory);
            std::free(instance->codeMemory);
            instance->codeMemory = nullptr;
        }
        if (const cl_int status = uploadCode(queue, instance)) return status;
    }
    if (instance->bodyBinding->icbInMemoryCount && (again || !instance->icbMemory)) {
        if (again && instance->icbMemory) {
            for (uint32_t i = 0; i < instance->bodyBinding->icbNum; ++i)
                if (instance->icbMemory[i].hAllocation) mmFree_v7q(queue->server, &instance->icbMemory[i]);
            std::free(instance->icbMemory);
            instance->icbMemory = nullptr;
        }
        if (const cl_int status = uploadConstantBlocks(queue, instance)) return status;
    }
    state->icbMemory = instance->icbMemory;
    state->codeMemory = instance->codeMemory;
    return CL_SUCCESS;
}

template <typename T>
bool growArray(T** array, uint32_t* capacity, uint32_t wanted) {
    if (*array && *capacity >= wanted) return true;
    const uint32_t n = wanted ? wanted : 1;
    auto* grown = static_cast<T*>(std::realloc(*array, sizeof(T) * n));
    if (!grown) return false;
    const uint32_t old = *array ? *capacity : 0;
    std::memset(static_cast<void*>(grown + old), 0, sizeof(T) * (n - old));
    *array = grown;
    *capacity = n;
    return true;
}

// Whether an SVM argument points inside its allocation rather than at its
// start.
bool svmArgumentAtOffset(const ClKernel* kernel, ClDevice* device) {
    if (!device) return false;
    const ClKernelArgs* args = kernel->args;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClKernelArg& a = args->args[i];
        if (!a.svmValue) continue;
        const ClMemObject* allocation = cliSvmFindAllocation(device, a.value);
        if (allocation && allocation->origin != 0) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t clrtKernelEntryForQueue(const ClKernel* kernel, const ClDevice* device) {
    const ClProgram* program = kernel->program;
    for (uint32_t i = 0; i < program->deviceCount; ++i)
        if (clrtSameAdapter(program->entries[i].device, device)) return int32_t(i);
    return -1;
}

ClKernelDeviceState* clrtKernelState(ClKernel* kernel, uint32_t entryIndex) {
    if (entryIndex >= kernel->program->deviceCount) return nullptr;
    return static_cast<ClKernelDeviceState*>(kernel->attributes[entryIndex].deviceState);
}

ClKernelInstance* clrtCurrentInstance(ClKernelDeviceState* state) {
    if (state->instance == CLRT_NONE || !state->instanceCache) return nullptr;
    return static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, state->instance));
}

uint32_t clrtFindConstWordValue(const ClKernel* kernel, const ClKernelDeviceState* state, uint32_t word) {
    for (uint32_t i = 0; state->argBindings && i < kernel->args->count; ++i) {
        const ClKernelArg& a = kernel->args->args[i];
        const ClKernelArgBinding& b = state->argBindings[i];
        if (a.isPointer || (a.basicType >= CLRT_TYPE_FIRST_IMAGE && a.basicType <= CLRT_TYPE_LAST_IMAGE) ||
            (a.basicType >= 64 && a.basicType <= 66) || b.CBNo == CLRT_NONE || !a.value)
            continue;
        const uint64_t words = (a.valueSize + 3) / 4;
        if (word >= b.CBNo && word < b.CBNo + words) {
            uint32_t v = 0;
            const uint64_t at = uint64_t(word - b.CBNo) * 4;
            std::memcpy(&v, static_cast<const uint8_t*>(a.value) + at, a.valueSize - at < 4 ? a.valueSize - at : 4);
            return v;
        }
    }
    return 0;
}

uint32_t clrtComputeInstanceKey(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state,
                                const uint64_t local[3], const uint64_t global[3], int creating) {
    const CIL2Server_v7q* server = deviceQueue->server;
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const uint32_t app = deviceQueue->core ? deviceQueue->core->appId : 0;
    uint32_t key = 0;
    if (o.OCL_ENABLE_PPMODE_KICKOFF) key |= kKeyPpmode;
    if (clrtIsVmiMode() && o.OCL_FORCE_INIT_FOR_HW_MATCH) key |= kKeyInitForHwMatch;
    if (app == kAppLuxmark) key |= kKeyLuxmark;
    if (o.OCLForceDisableL2 && app != kAppBruteforce) key |= kKeyDisableL2;
    if (creating) {
        if (o.OCL_ENABLE_CONSTANT_MEMROY_OPT) key |= kKeyConstantPromotion;
        if (o.OCL_ENABLE_BUFFER_SAMPLE_OPT) key |= kKeyBufferSampling;
        key |= crfNumber(app, nullptr, 0, 0) << kKeyCrfShift;
        if (app == kAppPcmark || app == kAppCompubench) key |= kKeyFlatPattern;
    } else {
        const ClKernelBodyBinding* body = state->bodyBinding;
        const uint32_t T = uint32_t(body->threadMode);
        const ClrtThreadShape shape{T, uint32_t(state->basePatternMode), body->euAsm, uint32_t(body->binarySize)};
        uint32_t pattern;
        const bool oneDGid = body->b1DGIDUsed && state->basePatternMode == 1;
        if (!kernel->localSizeGiven && !body->bUseBarrier && global[0] % (T ? 64 : 32) == 0) {
            if (body->euAsm == 0 && state->basePatternMode != 0) {
                pattern = 1;
                if (oneDGid && (global[1] != 1 || global[2] != 1)) key |= kKey1DGid;
            } else {
                pattern = uint32_t(state->basePatternMode);
            }
        } else {
            pattern = clrtChooseThreadPattern(&shape, local);
        }
        const uint32_t threads = clrtThreadsPerGroup(local, pattern, T);
        if (oneDGid && pattern == 2) key |= kKey1DGid | kKey1DGidTiled;
        if (oneDGid && pattern == 1 && (global[1] != 1 || global[2] != 1)) key |= kKey1DGid;
        if (pattern == 0) key |= kKeyFlatPattern;
        key |= (crfNumber(app, state->info, T, threads) << kKeyCrfShift) & kKeyCrfMask;
        if (o.OCL_ENABLE_CONSTANT_MEMROY_OPT && promotionPossible(kernel, state)) key |= kKeyConstantPromotion;
        if (o.OCL_ENABLE_BUFFER_SAMPLE_OPT && bufferSamplingPossible(kernel, state)) key |= kKeyBufferSampling;
        if (kernel->args->usesSvm & 1) key |= kKeySvmOffsetWord;
        if (kernel->changedArgs == 0) {
            key |= state->previousKey & kKeySvmAddress;
        } else {
            if (svmArgumentAtOffset(kernel, deviceQueue->core ? deviceQueue->core->device : nullptr))
                key |= kKeySvmAddress;
            // The variant reads every SVM address another way: each
            // argument is bound again.
            if ((key ^ state->previousKey) & kKeySvmAddress) kernel->changedArgs = 0xFFFFFFFFu;
        }
    }
    return key;
}

ClKernelInstance* clrtLookupKernelInstance(ClCommandQueue*, ClDeviceQueue* deviceQueue, ClKernel* kernel,
                                           ClKernelDeviceState* state, uint32_t, const uint64_t local[3],
                                           const uint64_t global[3], uint32_t deviceIndex, int creating) {
    if (!deviceQueue) deviceQueue = state->queue;
    const uint32_t key = clrtComputeInstanceKey(deviceQueue, kernel, state, local, global, creating);
    storeKey(state, key);
    if (key & kKeyConstantPromotion)
        state->flagsA |= CLRT_FLAGS_A_PROMOTION;
    else
        state->flagsA &= uint8_t(~CLRT_FLAGS_A_PROMOTION);
    if (key & kKeyBufferSampling)
        state->flagsB |= CLRT_FLAGS_B_BUFFER_SAMPLING;
    else
        state->flagsB &= uint8_t(~CLRT_FLAGS_B_BUFFER_SAMPLING);
    uint32_t index = 0;
    uint32_t found = utlLookupInstance(state->instanceCache, &key, &index);
    if (found == UTL_INSTANCE_FULL) {
        if (dropVariants(deviceQueue, state) != CL_SUCCESS) return nullptr;
        found = utlLookupInstance(state->instanceCache, &key, &index);
    }
    const uint32_t previous = state->instance;
    if (found == UTL_INSTANCE_FOUND) {
        state->previousKey = key;
        auto* instance = static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, index));
        makeCurrent(state, index, instance);
        return instance;
    }
    if (found != UTL_INSTANCE_NEW) return nullptr;
    state->previousKey = key;
    ClKernelInstance fresh{};
    fresh.key = key;
    cl_int status = CL_SUCCESS;
    if (creating) {
        fresh.info = &kernel->attributes[deviceIndex];
        state->baseKey = key;
    } else {
        status = buildVariant(kernel, deviceIndex, keyOf(state), &fresh);
    }
    if (!status) {
        // Parsing makes the new binding the state's; a failure leaves the
        // state without one until the next instance.
        status = kernel->args->kernelKind == kKernelTypeSecondLayout
                     ? clrtParseBindingInfoType2(kernel, deviceIndex, state, &fresh, creating)
                     : clrtParseBindingInfo(kernel, deviceIndex, state, &fresh, creating);
    }
    auto* node = status ? nullptr : static_cast<ClInstanceNode*>(std::calloc(1, sizeof(ClInstanceNode)));
    if (!node) {
        // The entry the cache inserted is taken out again, so that the key
        // is built anew by the next launch instead of found half-made.
        freeInstance(state, &fresh, !creating);
        utlDeleteInstance(state->instanceCache, index, 0);
        restoreCurrent(state, previous);
        return nullptr;
    }
    fresh.info->deviceState = state;
    auto* instance = static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, index));
    *instance = fresh;
    node->index = index;
    node->next = state->instanceList;
    state->instanceList = node;
    ++state->instanceCount;
    if (!creating) state->flagsB |= CLRT_FLAGS_B_NEW_INSTANCE;
    makeCurrent(state, index, instance);
    return instance;
}

cl_int clrtCreateInstanceMemory(ClDeviceQueue* queue, ClKernel*, ClKernelDeviceState* state,
                                ClKernelInstance* instance) {
    return instanceMemory(queue, state, instance, false);
}

cl_int clrtRecreateInstanceMemory(ClDeviceQueue* queue, ClKernel*, ClKernelDeviceState* state,
                                  ClKernelInstance* instance) {
    return instanceMemory(queue, state, instance, true);
}

cl_int clrtAllocDispatchArrays(ClDeviceQueue*, ClKernel*, ClKernelDeviceState* state) {
    const ClKernelBodyBinding* body = state->bodyBinding;
    const uint32_t words = uint32_t((body->totalCBCnt + 3) / 4 * 4);
    if (!growArray(&state->constWords, &state->constWordCapacity, words)) return CL_OUT_OF_HOST_MEMORY;
    if (!growArray(&state->addressPatches, &state->addressPatchCapacity, state->memIndexCount))
        return CL_OUT_OF_HOST_MEMORY;
    // Sampler slots are indexed by slot number, which may pass the count of
    // sampler records.
    const uint32_t samplers =
        body->samplerInfoNum > state->samplerSlotCount ? body->samplerInfoNum : state->samplerSlotCount;
    if (!growArray(&state->samplerSlots, &state->samplerSlotCapacity, samplers)) return CL_OUT_OF_HOST_MEMORY;
    // Slots keep what they hold when a new instance needs more of them.
    if (!growArray(&state->textureSlots, &state->textureSlotCapacity, state->textureSlotCount))
        return CL_OUT_OF_HOST_MEMORY;
    if (!growArray(&state->uavSlots, &state->uavSlotCapacity, state->uavSlotCount)) return CL_OUT_OF_HOST_MEMORY;
    return CL_SUCCESS;
}

void clrtFreeDispatchArrays(ClKernel*, ClKernelDeviceState* state) {
    std::free(state->constWords);
    std::free(state->addressPatches);
    std::free(state->samplerSlots);
    for (uint32_t i = 0; state->textureSlots && i < state->textureSlotCapacity; ++i)
        std::free(state->textureSlots[i].descriptor);
    std::free(state->textureSlots);
    for (uint32_t i = 0; state->uavSlots && i < state->uavSlotCapacity; ++i) std::free(state->uavSlots[i].descriptor);
    std::free(state->uavSlots);
    std::free(state->fencedImages);
    state->constWords = nullptr;
    state->addressPatches = nullptr;
    state->samplerSlots = nullptr;
    state->textureSlots = nullptr;
    state->uavSlots = nullptr;
    state->fencedImages = nullptr;
    state->fencedImageCount = 0;
    state->constWordCapacity = state->addressPatchCapacity = state->samplerSlotCapacity = 0;
    state->textureSlotCapacity = state->uavSlotCapacity = 0;
    state->codeMemory = nullptr;
    state->icbMemory = nullptr;
}

void clrtDestroyKernelInstances(ClKernel*, ClKernelDeviceState* state) {
    for (ClInstanceNode* n = state->instanceList; n;) {
        ClInstanceNode* next = n->next;
        auto* instance = static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, n->index));
        // The base instance reads the kernel's own description of the device.
        freeInstance(state, instance, instance->key != state->baseKey);
        std::free(n);
        n = next;
    }
    state->instanceList = nullptr;
    state->instanceCount = 0;
    if (state->instanceCache) utlDestroyInstanceCache(state->instanceCache);
    state->instanceCache = nullptr;
    state->instance = CLRT_NONE;
    state->info = nullptr;
    state->argBindings = nullptr;
    state->bodyBinding = nullptr;
}

cl_int clrtCreateKernel(ClContext* context, uint32_t deviceIndex, ClKernel* kernel) {
    ClProgram* program = kernel->program;
    const uint32_t position = program->entries[deviceIndex].deviceIndex;
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
    auto* state = static_cast<ClKernelDeviceState*>(std::calloc(1, sizeof(ClKernelDeviceState)));
    if (!state) return CL_OUT_OF_HOST_MEMORY;
    state->queue = record ? record->internalQueue : nullptr;
    state->instance = CLRT_NONE;
    if (kernel->args->kernelKind == kKernelTypeEnqueues) state->flagsB |= CLRT_FLAGS_B_DEVICE_ENQUEUE;
    for (uint32_t i = 0; i < kernel->args->count; ++i)
        if (isConstantPointer(kernel->args->args[i])) state->flagsA |= CLRT_FLAGS_A_CONSTANT_ARGS;
    // A full cache refuses a new key; the lookup then forgets every variant
    // but the base one, list and memory together.
    state->instanceCache =
        utlCreateInstanceCache(sizeof(ClKernelInstance), 4, kCacheBuckets, kCacheInitialEntries, UTL_INSTANCE_NO_EVICT);
    if (!state->queue || !state->instanceCache) {
        const cl_int status = state->queue ? CL_OUT_OF_HOST_MEMORY : CL_OUT_OF_RESOURCES;
        if (state->instanceCache) utlDestroyInstanceCache(state->instanceCache);
        std::free(state);
        return status;
    }
    const uint64_t none[3] = {1, 1, 1};
    ClKernelInstance* base =
        clrtLookupKernelInstance(nullptr, state->queue, kernel, state, 1, none, none, deviceIndex, 1);
    if (!base) {
        clrtDestroyKernelInstances(kernel, state);
        std::free(state);
        return CL_OUT_OF_RESOURCES;
    }
    ClKernelAttributes& info = kernel->attributes[deviceIndex];
    if (base->bodyBinding->threadMode != 0 && !(info.attrFlags & kAttrSuggested))
        info.maxWorkGroupSize[0] = kSuggestedForWideThreads;
    info.deviceState = state;
    return clrtCreateInstanceMemory(nullptr, kernel, state, base);
}

cl_int clrtDestroyKernel(ClContext*, uint32_t deviceIndex, ClKernel* kernel) {
    if (!kernel->attributes || deviceIndex >= kernel->program->deviceCount) return CL_SUCCESS;
    auto* state = static_cast<ClKernelDeviceState*>(kernel->attributes[deviceIndex].deviceState);
    if (!state) return CL_SUCCESS;
    clrtDestroyKernelInstances(kernel, state);
    clrtFreeDispatchArrays(kernel, state);
    std::free(state);
    kernel->attributes[deviceIndex].deviceState = nullptr;
    return CL_SUCCESS;
}

}  // extern "C"
