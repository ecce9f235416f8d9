// Kernels that enqueue kernels from the device. A parent's dispatch binds
// three queue buffers: the enqueue buffer the GPU writes child launches
// into, the profiling buffer their time stamps go to, and the offset buffer
// that tells the GPU where each kernel's own records go. Once the parent
// has run, every recorded child launch is replayed here, in the order the
// records chain, as an ordinary dispatch on the same queue.
//
// Everything in the enqueue buffer was written by a kernel, so every
// record is checked against the block it lies in, the program's kernels
// and the child's constant words before anything of it is used.
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kQueueBufferFormat = HSF_R32_UINT;
constexpr uint32_t kBufferTypeBit = 4;
constexpr uint32_t kUavTypeBuffer = 1;
// The enqueue buffer: block 0 holds the parent's records, block k + 1 those
// of the kernel whose enqueue order is k.
constexpr uint32_t kBlocks = 256;
constexpr uint32_t kBlockBytes = 0x40000;
constexpr uint32_t kBlockMask = 0xFFF;
// Record words before the image-argument list: size, child, local memory,
// profiling slot, global size, local size, global offset.
constexpr uint32_t kRecordHeadWords = 13;
// The constant word a child's argument data starts at.
constexpr uint32_t kChildArgumentWord = 13;
constexpr uint32_t kKernelTypeEnqueues = 1;
// Queue information words.
constexpr uint32_t kQueueFrequencyWord = 1;
constexpr uint32_t kQueueOrderWord = 2;
constexpr uint32_t kQueueSizeWord = 7;  // + buffer
// The UAV slot word of each buffer: enqueue, profiling, offset.
constexpr uint32_t kQueueSlotWord[CLRT_QUEUE_BUFFERS] = {3, 5, 4};
// The GPU clock as a child's frequency word gives it, in MHz.
constexpr uint32_t kGpuClockMHz = 350;
constexpr uint32_t kVmiGpuClockMHz = 1;
// Sync units the replay's fence-and-wait pairs use.
constexpr uint32_t kReplaySyncUnit = 2;
constexpr uint32_t kTimestampSyncUnit = 13;
// Time-stamp write: header, address (patched), the clock register.
constexpr uint32_t kTimestampHeader = 0x30000102;
constexpr uint32_t kTimestampRegister = 0x1480000;
constexpr uint32_t kPatchConstAddress = 55;
constexpr uint32_t kProfilingSlotBytes = 16;

cl_int makeQueueBuffer(CIL2Server_v7q* server, uint64_t bytes, ClDeviceMem** out) {
    return clrtCreateRuntimeBuffer(server, (bytes + 3) / 4 * 4, out);
}

cl_int bindQueueBuffer(CIL2Server_v7q* server, ClKernelDeviceState* s, uint32_t slot, ClDeviceMem* m, bool l2) {
    if (slot >= s->uavSlotCount) return CL_OUT_OF_RESOURCES;
    RM_VIEW_V7Q* view =
        clrtCreateUnorderedAccessView(server, m->resource, kQueueBufferFormat, kBufferTypeBit, 0, m->size, 0, l2);
    if (!view) return CL_OUT_OF_RESOURCES;
    // The GPU appends to these buffers from every thread at once: its
    // caching bits are set for that.
    uint32_t& hd5 = view->Descriptor[7];
    hd5 = (hd5 & ~0xFFu) | (hd5 & 0x21u) | 0x96u;
    ClUavSlot& u = s->uavSlots[slot];
    std::free(u.descriptor);
    u = ClUavSlot{};
    u.descriptor = view;
    u.slot = slot;
    u.uavType = kUavTypeBuffer;
    u.uavFormat = kQueueBufferFormat;
    u.stride = 4;
    u.uDataMode = 1;
    u.resource = m->resource;
    s->uavDirtyBits[slot / 32] |= uint64_t(1) << (slot % 32);
    s->dirty |= CLRT_DIRTY_UAVS;
    rmSetEUCacheTouched_v7q(server, m->resource, 0);
    return CL_SUCCESS;
}

// Every block starts empty, so that a kernel that enqueues nothing leaves
// nothing to replay, whatever an earlier parent left.
cl_int clearEnqueueBlocks(CIL2Server_v7q* server, ClDeviceMem* m) {
    ClrtLockRequest lock{m, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(server, &lock)) return CL_OUT_OF_HOST_MEMORY;
    uint8_t* base = lock.cpu + m->offset;
    for (uint64_t at = 0; at + 4 <= m->size; at += kBlockBytes) std::memset(base + at, 0, 4);
    clrtUnlockResource(server, &lock);
    return CL_SUCCESS;
}

uint32_t wordAt(const uint8_t* base, uint64_t at) {
    uint32_t w;
    std::memcpy(&w, base + at, 4);
    return w;
}

// One child launch as the parent recorded it.
struct ChildRecord {
    uint32_t child;
    uint32_t localBytes;
    uint32_t profilingSlot;
    uint64_t global[3], local[3], offset[3];
    const uint32_t* arguments;
    uint32_t argumentWords;
    // The parent's argument that holds each image the child reads or
    // writes, in the order of the child's image arguments.
    const uint32_t* images;
    uint32_t imageCount;
};

// A parent passes on images it was given: the GPU names them by the
// parent's argument. Each record binds them afresh, since two records of one
// child may pass different images.
cl_int bindChildImages(ClCommandQueue* queue, ClKernel* parent, ClKernel* child, ClKernelDeviceState* s,
                       const ChildRecord& r) {
    const ClKernelBodyBinding* body = s->bodyBinding;
    for (uint32_t i = 0; i < r.imageCount; ++i) {
        const uint32_t from = r.images[i];
        if (from >= parent->args->count) return CL_OUT_OF_RESOURCES;
        if (const cl_int status =
                clrtBindChildImage(queue, child, s, body->imageInfos[i].argIndex, &parent->args->args[from]))
            return status;
    }
    // No image has a second storage: the image-shadow copies stay off.
    s->flagsA &= uint8_t(~CLRT_FLAGS_A_SECOND_STORAGE);
    return CL_SUCCESS;
}

cl_int replayChild(ClCommandQueue* queue, ClKernel* parent, ClKernel* child, ClKernelDeviceState* s,
                   const ChildRecord& r, uint32_t g) {
    ClDeviceQueue* dq = queue->deviceQueue;
    if (r.localBytes > queue->device->localMemSize) return CL_OUT_OF_RESOURCES;
    for (int d = 0; d < 3; ++d)
        if (r.global[d] == 0) return CL_OUT_OF_RESOURCES;
    child->args->localArgTotal = r.localBytes;
    if (r.local[0] && r.local[1] && r.local[2]) child->localSizeGiven = 1;
    ClKernelInstance* instance = clrtLookupKernelInstance(queue, dq, child, s, 3, r.local, r.global, g, 0);
    if (!instance) return CL_OUT_OF_RESOURCES;
    if (const cl_int status = clrtCreateInstanceMemory(dq, child, s, instance)) return status;
    s->flagsB &= uint8_t(~CLRT_FLAGS_B_NEW_INSTANCE);
    if (const cl_int status = clrtAllocDispatchArrays(dq, child, s)) return status;
    clrtResetDispatchSlots(s);
    if (const cl_int status = clrtCheckKernelChange(dq, child, s)) return status;
    if (const cl_int status = clrtWriteNDRangeConstants(&child->localSizeGiven, s, 3, r.offset, r.global, r.local))
        return status;
    if (const cl_int status = clrtWriteEnqueueArguments(s, r.arguments, r.argumentWords)) return status;
    if (const cl_int status = bindChildImages(queue, parent, child, s, r)) return status;
    if (s->flagsB & CLRT_FLAGS_B_GLOBALS) {
        if (const cl_int status = clrtSetupGlobalVariables(queue, child, s)) return status;
    }
    if (const cl_int status = clrtSetupQueueBuffers(dq, child, s)) return status;
    if (const cl_int status = clrtPrepareChildExtras(queue, child, s, r.global)) return status;
    ClDeviceMem* profiling = dq->queueBuffers[CLRT_PROFILING_BUFFER];
    const bool stamped = r.profilingSlot != CLRT_NONE;
    if (stamped &&
        (!profiling || uint64_t(r.profilingSlot) * kProfilingSlotBytes + kProfilingSlotBytes > profiling->size))
        return CL_OUT_OF_RESOURCES;
    if (stamped) {
        if (const cl_int status = clrtWriteEnqueueTimestamp(dq, profiling, r.profilingSlot * kProfilingSlotBytes))
            return status;
    }
    if (const cl_int status = clrtEmitKernelState(dq, child, s)) return status;
    if (stamped) {
        if (const cl_int status = clrtWriteEnqueueTimestamp(dq, profiling, r.profilingSlot * kProfilingSlotBytes + 8))
            return status;
    }
    hwmSendInternalFenceWaitPair_v7q(dq->server, kReplaySyncUnit, nullptr);
    clrtQueueEmitFence(dq);
    clrtQueueWaitFence(dq);
    // What the child printed, once it has run.
    if (s->flagsB & CLRT_FLAGS_B_PRINTF) {
        if (const cl_int status = clrtPrintPrintfBuffer(dq, s->bodyBinding)) return status;
    }
    child->changedArgs = 0;
    clrtClearDirtyBits(s);
    return CL_SUCCESS;
}

// Reads the record at `at` of a block, checked against the block, the
// program's kernels and the child's binding. Null child: the record is bad.
ClKernel* readRecord(const uint8_t* block, uint32_t at, const ClProgramDeviceEntry& entry, uint32_t kernelCount,
                     uint32_t g, ChildRecord* r, ClKernelDeviceState** state) {
    const uint32_t size = wordAt(block, at);
    // The record and the word after it lie in the block.
    if (size % 4 || size < 4 * kRecordHeadWords || uint64_t(at) + size + 4 > kBlockBytes) return nullptr;
    const uint32_t child = wordAt(block, at + 4);
    if (child >= kernelCount || !entry.deviceKernels || !entry.deviceKernels[child]) return nullptr;
    auto* kernel = static_cast<ClKernel*>(entry.deviceKernels[child]);
    ClKernelDeviceState* s = clrtKernelState(kernel, g);
    if (!s || !s->bodyBinding) return nullptr;
    const uint32_t images = s->bodyBinding->imageCount;
    if (size / 4 < kRecordHeadWords + uint64_t(images)) return nullptr;
    r->child = child;
    r->localBytes = wordAt(block, at + 8);
    r->profilingSlot = wordAt(block, at + 12);
    for (int d = 0; d < 3; ++d) {
        r->global[d] = wordAt(block, at + 16 + 4 * d);
        r->local[d] = wordAt(block, at + 28 + 4 * d);
        r->offset[d] = wordAt(block, at + 40 + 4 * d);
    }
    r->images = reinterpret_cast<const uint32_t*>(block + at + 4 * kRecordHeadWords);
    r->imageCount = images;
    r->arguments = r->images + images;
    r->argumentWords = size / 4 - kRecordHeadWords - images;
    *state = s;
    return kernel;
}

}  // namespace

extern "C" {

cl_int clrtSetupQueueBuffers(ClDeviceQueue* queue, ClKernel* kernel, ClKernelDeviceState* state) {
    const uint32_t* q = state->bodyBinding ? state->bodyBinding->queueInfo : nullptr;
    // A kernel without queue information has no slots to bind.
    if (!q) return CL_SUCCESS;
    CIL2Server_v7q* server = queue->server;
    const bool parent = kernel->args->kernelKind == kKernelTypeEnqueues;
    for (uint32_t i = 0; i < CLRT_QUEUE_BUFFERS; ++i) {
        const uint32_t slot = q[kQueueSlotWord[i]];
        if (slot == CLRT_NONE) continue;
        ClDeviceMem*& buffer = queue->queueBuffers[i];
        // The queue's buffers serve every parent dispatched on it: each
        // parent's children are replayed before its launch returns.
        if (parent && !buffer) {
            if (const cl_int status = makeQueueBuffer(server, q[kQueueSizeWord + i], &buffer)) return status;
        }
        // A child replayed on a queue whose parent had no such buffer.
        if (!buffer) return CL_OUT_OF_RESOURCES;
        if (parent && i == CLRT_ENQUEUE_BUFFER) {
            if (const cl_int status = clearEnqueueBlocks(server, buffer)) return status;
        }
        if (const cl_int status = bindQueueBuffer(server, state, slot, buffer, i == CLRT_OFFSET_BUFFER)) return status;
    }
    return CL_SUCCESS;
}

cl_int clrtWriteOffsetBuffer(ClDeviceQueue* queue, ClKernel* kernel, uint32_t g) {
    ClDeviceMem* m = queue->queueBuffers[CLRT_OFFSET_BUFFER];
    if (!m) return CL_SUCCESS;
    const ClProgram* program = kernel->program;
    const ClProgramDeviceEntry& entry = program->entries[g];
    ClrtLockRequest lock{m, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(queue->server, &lock)) return CL_OUT_OF_HOST_MEMORY;
    auto* words = reinterpret_cast<uint32_t*>(lock.cpu + m->offset);
    const uint64_t count = m->size / 4;
    words[0] = 0;
    for (uint64_t i = 1; i <= program->kernelCount && i < count; ++i) {
        auto* k = entry.deviceKernels ? static_cast<ClKernel*>(entry.deviceKernels[i - 1]) : nullptr;
        const ClKernelDeviceState* s = k ? clrtKernelState(k, g) : nullptr;
        if (!s) {
            words[i] = 0xFFFFFFFF;
            continue;
        }
        const uint32_t* q = s->bodyBinding ? s->bodyBinding->queueInfo : nullptr;
        words[i] = q ? q[kQueueOrderWord] << 20 : 0;
    }
    clrtUnlockResource(queue->server, &lock);
    return CL_SUCCESS;
}

cl_int clrtWriteEnqueueArguments(ClKernelDeviceState* state, const uint32_t* words, uint32_t count) {
    const uint64_t end = uint64_t(kChildArgumentWord) + count;
    if (end > state->bodyBinding->totalCBCnt || end > state->constWordCapacity) return CL_OUT_OF_RESOURCES;
    if (count) {
        std::memcpy(state->constWords + kChildArgumentWord, words, 4ull * count);
        clrtMarkConstWords(state, kChildArgumentWord, count);
    }
    const uint32_t* q = state->bodyBinding->queueInfo;
    const uint32_t frequency = q ? q[kQueueFrequencyWord] : CLRT_NONE;
    if (frequency != CLRT_NONE) {
        if (uint64_t(frequency) >= state->bodyBinding->totalCBCnt || frequency >= state->constWordCapacity)
            return CL_OUT_OF_RESOURCES;
        state->constWords[frequency] = clrtIsVmiMode() ? kVmiGpuClockMHz : kGpuClockMHz;
        clrtMarkConstWords(state, frequency, 1);
    }
    return CL_SUCCESS;
}

cl_int clrtWriteEnqueueTimestamp(ClDeviceQueue* queue, ClDeviceMem* profiling, uint64_t offset) {
    hwmSendInternalFenceWaitPair_v7q(queue->server, kReplaySyncUnit, nullptr);
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{3, 1, 1, &pos, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !pos) return CL_OUT_OF_RESOURCES;
    MM_ALLOCATION_V7Q* a = &profiling->resource->pAllocation[0];
    uint32_t* w = pos;
    *w++ = kTimestampHeader;
    CMARG_ADDALLOCATION add{};
    add.allocation = a->hAllocation;
    add.flags = CM_ALLOCATION_WRITE;
    add.slot = SlotBase[kPatchConstAddress];
    add.kind = kPatchConstAddress;
    add.offset = profiling->offset + offset;
    add.location = w;
    cmAddAllocation(queue->service, &add);
    *w++ = uint32_t(a->desc.gpuAddress + profiling->offset + offset);
    *w++ = kTimestampRegister;
    const CMARG_RELEASESPACE release{0, int64_t(w - pos)};
    cmReleaseSpace(queue->service, &release);
    hwmSendInternalFenceWaitPair_v7q(queue->server, kTimestampSyncUnit, nullptr);
    return CL_SUCCESS;
}

cl_int clrtProcessDeviceEnqueue(ClCommandQueue* queue, ClKernel* parent, uint32_t g) {
    ClDeviceQueue* dq = queue->deviceQueue;
    ClDeviceMem* buffer = dq->queueBuffers[CLRT_ENQUEUE_BUFFER];
    if (!buffer) return CL_SUCCESS;
    ClrtLockRequest lock{buffer, CLRT_LOCK_READ, nullptr};
    if (!clrtLockResource(dq->server, &lock)) return CL_OUT_OF_HOST_MEMORY;
    dq->reloadKernel = 1;
    const uint8_t* base = lock.cpu + buffer->offset;
    const uint64_t blocks = buffer->size / kBlockBytes < kBlocks ? buffer->size / kBlockBytes : kBlocks;
    const ClProgram* program = parent->program;
    const ClProgramDeviceEntry& entry = program->entries[g];
    // A chain that comes back to a block it has replayed would replay it
    // for ever: each block is replayed once.
    bool visited[kBlocks] = {true};
    uint32_t block = 0, at = 0;
    cl_int status = CL_SUCCESS;
    while (blocks) {
        const uint8_t* b = base + uint64_t(block) * kBlockBytes;
        if (wordAt(b, at) == 0) break;
        ChildRecord r{};
        ClKernelDeviceState* s = nullptr;
        ClKernel* child = readRecord(b, at, entry, program->kernelCount, g, &r, &s);
        if (!child) {
            status = CL_OUT_OF_RESOURCES;
            break;
        }
        // The replay may be long: the record is copied first.
        const uint32_t next = at + wordAt(b, at);
        const uint32_t words = r.imageCount + r.argumentWords;
        uint32_t* copy = static_cast<uint32_t*>(std::malloc(4ull * (words ? words : 1)));
        if (!copy) {
            status = CL_OUT_OF_HOST_MEMORY;
            break;
        }
        std::memcpy(copy, r.images, 4ull * words);
        r.images = copy;
        r.arguments = copy + r.imageCount;
        status = replayChild(queue, parent, child, s, r, g);
        std::free(copy);
        if (status != CL_SUCCESS) break;
        if (wordAt(b, next) != 0) {
            at = next;
            continue;
        }
        // The child's own records, if it made any.
        const uint32_t* q = s->bodyBinding->queueInfo;
        if (!q) break;
        const uint32_t nextBlock = (q[kQueueOrderWord] + 1) & kBlockMask;
        if (nextBlock >= blocks) {
            status = CL_OUT_OF_RESOURCES;
            break;
        }
        if (visited[nextBlock]) break;
        visited[nextBlock] = true;
        block = nextBlock;
        at = 0;
    }
    clrtUnlockResource(dq->server, &lock);
    dq->reloadKernel = 0;
    // The queue's kernel state (its private memory among it) is the last
    // child's now: the next dispatch reloads its own, even when it is the
    // parent again.
    dq->lastKernel = nullptr;
    return status;
}

}  // extern "C"
