// Dispatch commands: a prepared kernel state turned into command words. The
// launch geometry goes into the constant words first; then, in one
// reservation of the queue's command buffer, the dirty constant words with
// their address patches, samplers, textures, UAVs, the private memory, the
// code address, the thread-group registers and the dispatch packet, closed
// by an internal fence the next dispatch waits for. Kernels run on the 3D
// pipe (block 3) while the server's force-to-3D flag is set, else on the
// compute pipe (block 14); each register is named here for both.
#include <cstdio>
#include <cstring>

#include "core/chip/compute_context.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kBlock3D = 3;
constexpr uint32_t kBlockCompute = 14;
constexpr uint32_t kBlockSampler = 10;
constexpr uint32_t kBlockUav = 8;
constexpr uint32_t kConstRegister = 256;
constexpr uint32_t kDispatchHeader = 0xB720000Du;
constexpr uint32_t kDispatchHighPriority = 0x10;
constexpr uint32_t kDispatchFenceId = 0x31B10002u;
constexpr uint32_t kInvalidateCode3D = 0x91800000u;
constexpr uint32_t kInvalidateCodeCompute = 0x97008000u;
constexpr uint32_t kTextures3D = 0x95000000u;
constexpr uint32_t kTexturesCompute[2] = {0x9500C000u, 0x95008000u};
constexpr uint32_t kStateBlockChanged = 0x91801000u;
constexpr uint32_t kStateWordHeader = 0x83000001u;
constexpr uint32_t kScratchSlot = 15;
constexpr uint32_t kUavTypeScratch = 4;

// Patch kinds of the allocation list, which also pick the slot ids.
enum : uint32_t {
    kPatchBorderColour = 11,
    kPatchScratch = 35,
    kPatchCode = 40,
    kPatchTexture = 41,
    kPatchUav = 44,
    kPatchConstAddress = 55,
    kPatchSvmConstAddress = 65,
};

// A register of each pipe: 3D, compute.
struct PipeRegister {
    uint32_t threeD;
    uint32_t compute;
};
constexpr PipeRegister kRegCodeAddress{0x56, 0x14};
constexpr PipeRegister kRegCodeSize{0x58, 0x16};
constexpr PipeRegister kRegUavType{0x3E, 9};
constexpr PipeRegister kRegUavEnable{0x4E, 0x11};
constexpr PipeRegister kRegUavWritten{0x3A, 7};
constexpr PipeRegister kRegUavDescriptor{408, 24};
constexpr PipeRegister kRegScratchSlot{0x37, 5};
constexpr PipeRegister kRegScratchType{0x3F, 0xA};
constexpr PipeRegister kRegScratchDescriptor{528, 144};
constexpr PipeRegister kRegLocalMemory{0x1E, 3};
constexpr PipeRegister kRegGroup{0x1D, 2};
constexpr PipeRegister kRegPrivate{0x36, 4};
constexpr PipeRegister kRegPrivateSize{0x38, 6};
constexpr uint32_t kGroupMask3D = 0x3FF03F;
constexpr uint32_t kGroupMaskCompute = 0x3FF83F;
// Private memory a thread has per scratch size code.
constexpr uint32_t kScratchKiB[] = {8, 16, 32, 64, 128, 256, 512, 1024, 1040};

// The compute stage's texture and sampler windows on the 3D pipe (block 10):
// the first slot in the low byte, the slot count in the next.
constexpr uint32_t kTextureWindow3D = 0x12, kSamplerWindow3D = 0x13;
uint32_t windowWord(uint32_t base, uint32_t count) { return (base & 0xFF) | (count & 0xFF) << 8; }

uint32_t regHeader(uint32_t block, uint32_t reg, uint32_t count) {
    return 0x40000000u | (block & 0x1F) << 23 | (reg & 0x1FFF) << 10 | (count & 0x7F);
}

struct Writer {
    CIL2Server_v7q* server;
    __ServiceRec* service;
    uint32_t* w;
    bool threeD;
    uint32_t pipe() const { return threeD ? kBlock3D : kBlockCompute; }
    uint32_t reg(PipeRegister r) const { return threeD ? r.threeD : r.compute; }

    void write(uint32_t block, uint32_t reg, uint32_t value) {
        *w++ = regHeader(block, reg, 1);
        *w++ = value;
    }
    void masked(uint32_t block, uint32_t reg, uint32_t value, uint32_t mask) {
        *w++ = regHeader(block, reg, 2) | 0x200;
        *w++ = value;
        *w++ = mask;
    }
    void run(uint32_t block, uint32_t reg, const uint32_t* values, uint32_t count) {
        *w++ = regHeader(block, reg, count);
        std::memcpy(w, values, 4ull * count);
        w += count;
    }
    // The kernel writes the allocation's address (plus offset) at location.
    void allocation(MM_ALLOCATION_V7Q* a, uint32_t kind, uint32_t slotOffset, uint64_t offset, uint32_t* location,
                    bool written) {
        CMARG_ADDALLOCATION add{};
        add.allocation = a->hAllocation;
        add.flags = written ? CM_ALLOCATION_WRITE : 0;
        add.slot = SlotBase[kind] + slotOffset;
        add.kind = kind;
        add.offset = offset;
        add.location = location;
        cmAddAllocation(service, &add);
    }
};

uint64_t gpuAddress(const MM_ALLOCATION_V7Q* a) { return a->desc.gpuAddress; }

bool bitSet(const uint32_t* words, uint32_t bit) { return (words[bit / 32] >> (bit % 32)) & 1; }

// Dwords the dispatch itself may take, without and with the time stamps
// the server's debugging settings ask for around it.
constexpr uint32_t kDispatchDwords = 33;
constexpr uint32_t kStampedDispatchDwords = 95 + 62;
// Each time stamp lists its capture item and patches its stores.
constexpr uint32_t kStampAllocations = 2 * 2;
constexpr uint32_t kStampPatches = 2 * 6;
// The kind of draw a dispatch's time stamps are recorded as.
constexpr uint32_t kDispatchStampKind = 49;

// The counter dump's kind of draw for a dispatch.
constexpr uint32_t kDumpStampKind = 7;
// Room for the additional stamps the server's extra-time-stamp word asks for.
constexpr uint32_t kExtraStampDwords = 2 * 53;

// The server records a time stamp around each dispatch, unless a capture
// of its own is still waiting for its end.
bool stamped(const CIL2Server_v7q* server) {
    return server->options.BridgeTimeStamp != 0 && !server->counters.captureValid;
}
bool counterDump(const CIL2Server_v7q* server) { return server->dispatchDump.counterDump != 0; }

// A capture on a tile-based render path opens the tile pass again first.
uint32_t stampedDwords(CIL2Server_v7q* server) {
    const uint32_t tbr = rmTbrActive(server->renderPath) ? rmInsertTBRBeginCmd_v7q(server, nullptr) : 0;
    return kStampedDispatchDwords + 2 * tbr + (server->dispatchDump.extraTimeStamp ? kExtraStampDwords : 0);
}

// One line per dispatch naming its kernel; the file starts afresh, with its
// header, at draw 0.
void appendKernelLine(const CIL2Server_v7q* server, const char* kernelName) {
    const CIL2_DISPATCH_DUMP_V7Q& dump = server->dispatchDump;
    char application[sizeof dump.applicationName + 1];
    if (dump.applicationName[0])
        std::snprintf(application, sizeof application, "%.*s", int(sizeof dump.applicationName), dump.applicationName);
    else
        std::snprintf(application, sizeof application, "%p", static_cast<const void*>(server));
    char path[HWM_DUMP_PATH_BYTES];
    const int n = std::snprintf(path, sizeof path, "%.*sDUMP/%s_ILAMode%d_BRIDGE%04d_CLKERNELNAME.CSV",
                                int(sizeof dump.directory), dump.directory, application,
                                int(server->options.ILACounterMode), int(dump.bridgeNumber));
    // A path the buffer cannot hold is not cut into another file's name.
    if (n < 0 || size_t(n) >= sizeof path) return;
    if (dump.drawNumber == 0) {
        static constexpr char kHeader[] = "FrameNum,DrawNum,CLKernelName\r\n";
        osDumpDataFile(path, kHeader, sizeof kHeader - 1, 0);
    }
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%d,%d,%s\r\n", int(dump.frameNumber), int(dump.drawNumber),
                                     kernelName ? kernelName : "");
    if (length > 0) osDumpDataFile(path, line, uint32_t(size_t(length) < sizeof line ? length : sizeof line - 1), 1);
}

uint32_t reservation(const ClDeviceQueue* queue, const ClKernelDeviceState* state, bool threeD, bool extFence) {
    const ClKernelBodyBinding* body = state->bodyBinding;
    const uint32_t pending = uint32_t(queue->regWriteCursor - queue->regWrites) / 4;
    const uint32_t dispatch =
        stamped(queue->server) || counterDump(queue->server) ? stampedDwords(queue->server) : kDispatchDwords;
    return 13 * state->memIndexCount + 6 + (extFence ? 8 : 5) + 5 * uint32_t((body->totalCBCnt + 3) / 4) +
           5 * body->samplerInfoNum + 2 + (46 * state->uavSlotCount + 2) + 17 + dispatch + 9 +
           30 * state->textureSlotCount + 4 + (threeD ? 111 : 24) + pending;
}

void markAllDirty(ClKernelDeviceState* state) {
    clrtMarkConstWords(state, 0, uint32_t(state->bodyBinding->totalCBCnt));
    for (uint32_t s = 0; s < state->samplerSlotCount; ++s)
        state->dirtyBits[CLRT_DIRTY_SAMPLER_WORD + s / 32] |= 1u << (s % 32);
    for (uint32_t t = 0; t < state->textureSlotCount; ++t)
        state->dirtyBits[CLRT_DIRTY_TEXTURE_WORD + t / 32] |= 1u << (t % 32);
    for (uint32_t u = 0; u < state->uavSlotCount; ++u) state->uavDirtyBits[u / 32] |= uint64_t(1) << (u % 32);
}

void emitConstants(Writer& out, ClKernel* kernel, ClKernelDeviceState* state) {
    const ClKernelBodyBinding* body = state->bodyBinding;
    const uint32_t total = uint32_t(body->totalCBCnt);
    for (uint32_t w = 0; w < (total + 31) / 32; ++w) {
        const uint32_t bits = state->dirtyBits[w];
        uint32_t a = 0;
        while (a < 32) {
            if (!((bits >> a) & 1)) {
                ++a;
                continue;
            }
            uint32_t b = a;
            while (b < 32 && ((bits >> b) & 1)) ++b;
            out.run(out.pipe(), kConstRegister + 32 * w + a, state->constWords + 32 * w + a, b - a);
            a = b;
        }
    }
    if (out.threeD) {
        out.masked(kBlock3D, 0x62, ((total + 3) / 4) << 9, 0x3FE00);
        out.write(kBlock3D, 0x66, (total + 7) / 8 * 2);
    } else {
        out.write(kBlockCompute, 0x17, ((total + 3) / 4) & 0x1FF);
    }
    // Address patches in constant-word order.
    ClConstAddressPatch* p = state->addressPatches;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (uint32_t i = 1; i < state->memIndexCount; ++i) {
            if (p[i - 1].constWord > p[i].constWord) {
                const ClConstAddressPatch t = p[i - 1];
                p[i - 1] = p[i];
                p[i] = t;
                swapped = true;
            }
        }
    }
    const bool svm = (kernel->args->usesSvm & 1) != 0;
    for (uint32_t i = 0; i < state->memIndexCount; ++i) {
        ClConstAddressPatch& patch = p[i];
        if (!patch.address || patch.constWord == CLRT_NONE) continue;
        rmFlushEUCache_v7q(out.server, &out.w);
        rmInvalidateEUCache_v7q(out.server, &out.w);
        *out.w++ = regHeader(out.pipe(), kConstRegister + patch.constWord, 2);
        const uint32_t kind = svm ? kPatchSvmConstAddress : kPatchConstAddress;
        out.allocation(patch.address, kind, 0, patch.offset, out.w, true);
        if (svm) {
            *out.w++ = state->constWords[patch.constWord];
            *out.w++ = state->constWords[patch.constWord + 1];
        } else {
            const uint64_t address = gpuAddress(patch.address) + patch.offset;
            *out.w++ = uint32_t(address);
            *out.w++ = uint32_t(gpuAddress(patch.address) >> 32);
        }
    }
}

void emitSamplers(Writer& out, ClKernelDeviceState* state) {
    uint32_t lowest = CLRT_NONE, highest = 0;
    for (uint32_t s = 0; s < state->samplerSlotCount; ++s) {
        if (!bitSet(state->dirtyBits + CLRT_DIRTY_SAMPLER_WORD, s)) continue;
        ClSamplerSlot& slot = state->samplerSlots[s];
        const uint32_t base = out.threeD ? state->queue->samplerBase : 0;
        const uint32_t reg = (s + base) * 6 + kConstRegister;
        *out.w++ = regHeader(kBlockSampler, reg, 4);
        uint64_t second = slot.state[1];
        if (slot.needsBorder && slot.border && slot.border->hAllocation) {
            out.allocation(slot.border, kPatchBorderColour, s, 0, out.w + 2, false);
            second = (second & ~uint64_t(0xFFFFFFFF)) | uint32_t(gpuAddress(slot.border));
        }
        std::memcpy(out.w, &slot.state[0], 8);
        std::memcpy(out.w + 2, &second, 8);
        out.w += 4;
        if (lowest == CLRT_NONE) lowest = s;
        highest = s;
    }
    if (!out.threeD && lowest != CLRT_NONE)
        out.write(kBlockSampler, 0xEA, ((highest - lowest + 1) & 0xFF) << 8 | (lowest & 0xFF));
    // The 3D pipe reads the compute stage's samplers through its sampler
    // window: the slots from the base on, as many as the partition holds.
    if (out.threeD)
        out.write(kBlockSampler, kSamplerWindow3D,
                  windowWord(state->queue->samplerBase, out.server->partition[CIL2_PART_COMPUTE][1].count));
}

void emitTextures(Writer& out, ClKernelDeviceState* state) {
    if (out.threeD) {
        *out.w++ = kTextures3D;
    } else {
        *out.w++ = kTexturesCompute[0];
        *out.w++ = kTexturesCompute[1];
    }
    uint32_t lowest = CLRT_NONE, highest = 0;
    for (uint32_t t = 0; t < state->textureSlotCount; ++t) {
        ClTextureSlot& slot = state->textureSlots[t];
        if (!bitSet(state->dirtyBits + CLRT_DIRTY_TEXTURE_WORD, t) || !slot.descriptor) continue;
        if (slot.resource) rmResourceCacheUsageSwitch(out.server, slot.resource, 16, 1, 1, &out.w, 1, 0);
        rmFlushEUCache_v7q(out.server, &out.w);
        const uint32_t base = out.threeD ? state->queue->textureBase : 0;
        *out.w++ = regHeader(kBlockSampler, (t + base) * 6 + kConstRegister, 6);
        if (slot.address) out.allocation(slot.address, kPatchTexture, t, slot.offset, out.w, false);
        std::memcpy(out.w, slot.descriptor->Descriptor + 2, 24);
        out.w += 6;
        if (lowest == CLRT_NONE) lowest = t;
        highest = t;
    }
    if (!out.threeD && lowest != CLRT_NONE)
        out.write(kBlockSampler, 0xE9, ((highest - lowest + 1) & 0xFF) << 8 | (lowest & 0xFF));
    if (out.threeD)
        out.write(kBlockSampler, kTextureWindow3D,
                  windowWord(state->queue->textureBase, out.server->partition[CIL2_PART_COMPUTE][0].count));
}

void emitUavTable(Writer& out, ClKernelDeviceState* state) {
    uint32_t typeWords[16], enable[4] = {}, written[4] = {};
    for (uint32_t& t : typeWords) t = 0xFFFFFFFFu;
    for (uint32_t u = 0; u < state->uavSlotCount; ++u) {
        if (!((state->uavDirtyBits[u / 32] >> (u % 32)) & 1)) continue;
        ClUavSlot& slot = state->uavSlots[u];
        if (!slot.descriptor) {
            enable[u / 32] |= 1u << (u % 32);
            out.write(out.pipe(), out.reg(kRegUavEnable) + u / 32, enable[u / 32]);
            continue;
        }
        uint32_t hd[8];
        std::memcpy(hd, slot.descriptor->Descriptor + 2, sizeof hd);
        if (slot.uavFormat == CLRT_NONE) {
            const uint32_t x = slot.stride;
            const uint32_t width = slot.resource ? slot.resource->Width : 0;
            hd[2] = x;
            hd[3] = x ? hd[3] / x : 0;
            hd[4] = x ? width / x : 0;
            hd[5] = (hd[5] & ~0x20u) | (slot.uDataMode == 0 ? 0x20u : 0u);
        }
        if (slot.uavType == 0) {
            if (((hd[5] >> 1) & 0xF) != 9) enable[u / 32] |= 1u << (u % 32);
        } else {
            enable[u / 32] |= (slot.uDataMode & 1) << (u % 32);
        }
        hd[5] |= 1;
        rmFlushEUCache_v7q(out.server, &out.w);
        rmInvalidateEUCache_v7q(out.server, &out.w);
        const uint32_t typeCode = slot.descriptor->Descriptor[10] & 0xF;
        uint32_t& type = typeWords[u / 8];
        type = (type & ~(0xFu << (4 * (u % 8)))) | typeCode << (4 * (u % 8));
        out.write(out.pipe(), out.reg(kRegUavType) + u / 8, type);
        out.write(out.pipe(), out.reg(kRegUavEnable) + u / 32, enable[u / 32]);
        written[u / 32] |= 1u << (u % 32);
        out.write(out.pipe(), out.reg(kRegUavWritten) + u / 32, written[u / 32]);
        *out.w++ = regHeader(kBlockUav, 8 * u + out.reg(kRegUavDescriptor), 8);
        if (slot.resource)
            out.allocation(&slot.resource->pAllocation[0], kPatchUav, u, uint64_t(uint32_t(slot.offset)), out.w, true);
        std::memcpy(out.w, hd, sizeof hd);
        out.w += 8;
    }
    for (uint64_t& word : state->uavDirtyBits) word = 0;
    if (out.threeD)
        out.masked(kBlock3D, 0x52, state->uavSlotCount << 8, 0xFF00);
    else
        out.write(kBlockCompute, 0x13, 0x30);
    const ClKernelBodyBinding* body = state->bodyBinding;
    for (uint32_t u = 0; u < state->uavSlotCount; ++u) {
        const ClUavSlot& slot = state->uavSlots[u];
        if (!bitSet(body->uavSlotMap, u) || !slot.descriptor || !slot.resource) continue;
        const uint32_t hd5 = slot.descriptor->Descriptor[7];
        rmResourceCacheUsageSwitch(out.server, slot.resource, 32, (hd5 >> 22) & 1, (hd5 >> 23) & 1, &out.w, 1, 0);
    }
}

void emitPrivateMemory(Writer& out, ClDeviceQueue* queue, uint32_t uavSlotCount) {
    HWM_SYNC_FENCE_V7Q wait{};
    wait.value = queue->savedFenceValue;
    wait.code = kDispatchFenceId;
    hwmSendInternalWait_v7q(out.server, &wait, &out.w);
    if (!queue->privateMemSize || !queue->scratch.hAllocation) return;
    const uint32_t p = out.pipe();
    if (out.threeD && uavSlotCount < kScratchSlot) out.masked(kBlock3D, 0x52, 0x1000, 0xFF00);
    out.write(p, out.reg(kRegScratchSlot), kScratchSlot);
    out.masked(p, out.reg(kRegScratchType), kUavTypeScratch << 28, 0xF0000000u);
    out.masked(p, out.reg(kRegUavEnable), 0, 0x8000);
    out.masked(p, out.reg(kRegUavWritten), 0x8000, 0x8000);
    if (queue->scratchFactor != 8) out.masked(p, 0, queue->scratchFactor == 4 ? 2 : 4, 6);
    *out.w++ = regHeader(kBlockUav, out.reg(kRegScratchDescriptor), 8);
    out.allocation(&queue->scratch, kPatchScratch, kScratchSlot, 0, out.w, true);
    const uint64_t address = gpuAddress(&queue->scratch);
    *out.w++ = uint32_t(address);
    *out.w++ = uint32_t(address >> 32) & 0xFF;
    *out.w++ = uint32_t(queue->privateMemSize);
    *out.w++ = queue->scratchSlotSize;
    *out.w++ = queue->scratchSlotCount;
    *out.w++ = queue->scratchSizeCode;
    *out.w++ = 0;
    *out.w++ = 0;
}

void emitCode(Writer& out, ClKernelDeviceState* state) {
    MM_ALLOCATION_V7Q* code = state->codeMemory;
    *out.w++ = regHeader(out.pipe(), out.reg(kRegCodeAddress), 2);
    out.allocation(code, kPatchCode, 0, 0, out.w, false);
    const uint64_t address = gpuAddress(code);
    *out.w++ = uint32_t(address);
    *out.w++ = uint32_t(address >> 32) & 0xFF;
    out.write(out.pipe(), out.reg(kRegCodeSize), uint32_t(state->bodyBinding->binarySize / 16));
    *out.w++ = out.threeD ? kInvalidateCode3D : kInvalidateCodeCompute;
}

// Halves an even dimension of the local size until the group fits the
// register budget; a size with only odd dimensions left becomes 1 x 1 x 1.
void shrinkLocalSize(uint64_t local[3], uint32_t pattern, uint32_t width, uint32_t limit) {
    bool shrinkable[3] = {true, true, true};
    auto threads = [&]() -> uint64_t {
        if (pattern == 0) return (local[0] * local[1] * local[2] + width - 1) / width;
        if (pattern == 1) return (local[0] + width - 1) / width * local[1] * local[2];
        return (local[0] + 7) / 8 * local[2] * ((local[1] + width / 8 - 1) / (width / 8));
    };
    uint64_t n = threads();
    while (n > limit) {
        bool halved = false;
        for (int d = 0; d < 3 && !halved; ++d) {
            if (!shrinkable[d]) continue;
            if (local[d] % 2) {
                shrinkable[d] = false;
                continue;
            }
            local[d] /= 2;
            halved = true;
        }
        if (!halved) {
            local[0] = local[1] = local[2] = 1;
            break;
        }
        n = threads();
    }
}

void emitDispatch(Writer& out, ClDeviceQueue* queue, ClKernel* kernel, ClKernelDeviceState* state) {
    ClKernelBodyBinding* body = state->bodyBinding;
    const uint32_t T = uint32_t(body->threadMode);
    const uint32_t limit = clrtThreadLimit(body->totalCRFSize, body->threadMode);
    const ClrtThreadShape shape{T, uint32_t(body->patternMode), body->euAsm, uint32_t(body->binarySize)};
    uint64_t local[3] = {state->lastLocalSize[0], state->lastLocalSize[1], state->lastLocalSize[2]};
    const uint32_t pattern = clrtChooseThreadPattern(&shape, local);
    if (pattern != queue->lastPattern) {
        hwmDrain3DPipe(out.server, &out.w);
        queue->lastPattern = pattern;
    }
    uint32_t threads = clrtThreadsPerGroup(local, pattern, T);
    if (threads > limit && !body->bUseBarrier && !body->euAsm && body->totalCRFSize > 12) {
        shrinkLocalSize(local, pattern, clrtThreadWidth(T), limit);
        threads = clrtThreadsPerGroup(local, pattern, T);
        uint32_t words[8];
        words[0] = state->constWords[0];
        for (int d = 0; d < 3; ++d) {
            words[1 + d] = uint32_t(local[d] ? state->lastGlobalSize[d] / local[d] : 0);
            words[4 + d] = uint32_t(local[d]);
        }
        words[7] = state->constWords[7];
        out.run(out.pipe(), kConstRegister, words, 8);
    }
    const ClKernelAttributes* info = state->info;
    const uint64_t localBytes = kernel->args->localArgTotal + (info ? info->localMemSize : 0);
    const uint64_t localUnits = (localBytes + 63) / 64 < 1024 ? (localBytes + 63) / 64 : 1024;
    const uint32_t L = uint32_t(info ? info->smEnable & 1 : 0) | uint32_t(localUnits) << 1;
    const uint32_t G = (uint32_t((body->totalCRFSize + 3) / 4) & 0x3F) | (out.threeD ? 0 : (body->bDenorm & 1) << 11) |
                       (T & 1) << 12 | (pattern & 7) << 13 | (threads & 0x3F) << 16;
    const uint32_t e = queue->scratchSizeCode;
    const uint32_t P = uint32_t(info ? info->pmEnable & 1 : 0) | (e & 0xF) << 1;
    const uint64_t perThread = e <= 8 ? uint64_t(1024) * kScratchKiB[e] : 0;
    const uint64_t byPrivate = ((queue->privateMemSize + 3) / 4 + 3) / 4;
    const uint64_t byThread = ((T ? perThread / 64 : perThread / 32) + 3) / 4;
    const uint32_t K = uint32_t(byPrivate < byThread ? byPrivate : byThread) & 0x3FFF;
    const uint32_t D = (body->bDenorm & 1) << 5;
    int32_t* last = queue->lastThreadGroup;
    const int32_t values[5] = {int32_t(L), int32_t(G), int32_t(P), int32_t(K), int32_t(D)};
    const uint32_t count = out.threeD ? 5 : 4;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) changed = changed || values[i] != last[i];
    if (changed) {
        const uint32_t p = out.pipe();
        out.write(p, out.reg(kRegLocalMemory), L);
        if (values[1] != last[1]) out.masked(p, out.reg(kRegGroup), G, out.threeD ? kGroupMask3D : kGroupMaskCompute);
        if (values[2] != last[2]) out.write(p, out.reg(kRegPrivate), P);
        if (values[3] != last[3]) out.write(p, out.reg(kRegPrivateSize), K);
        if (out.threeD && values[4] != last[4]) out.masked(kBlock3D, 8, D, 0x20);
        for (uint32_t i = 0; i < count; ++i) last[i] = values[i];
    }
    if (stamped(out.server)) {
        hwmBeginTimeStamp_v7q(out.server, kDispatchStampKind, &out.w);
        hwmEndTimeStamp_v7q(out.server, &out.w);
    }
    const bool dumping = counterDump(out.server);
    if (dumping) {
        hwmBeginTimeStamp_v7q(out.server, kDumpStampKind, &out.w);
        if (out.server->dispatchDump.csv) appendKernelLine(out.server, kernel->args->name);
    }
    // Register writes the queue collected since its creation go with every
    // dispatch.
    const uint32_t pending = uint32_t(queue->regWriteCursor - queue->regWrites) / 4;
    std::memcpy(out.w, queue->regWrites, 4ull * pending);
    out.w += pending;
    *out.w++ = kDispatchHeader | ((queue->highPriorityRing & 1) ? kDispatchHighPriority : 0);
    for (int d = 0; d < 3; ++d) *out.w++ = uint32_t(state->lastGlobalSize[d]);
    for (int d = 0; d < 3; ++d) *out.w++ = uint32_t(local[d]);
    for (int d = 0; d < 3; ++d) *out.w++ = uint32_t(state->lastGlobalOffset[d]);
    *out.w++ = 0;
    *out.w++ = uint32_t(body->binarySize / 16);
    *out.w++ = 0;
    *out.w++ = 0;
    if (dumping) hwmEndTimeStamp_v7q(out.server, &out.w);
}

}  // namespace

extern "C" {

uint32_t clrtThreadLimit(uint64_t totalCRFSize, uint64_t threadMode) {
    uint64_t u = 2 * ((totalCRFSize + 7) / 8);
    if (threadMode) u *= 2;
    if (u == 0) return 32;
    const uint64_t limit = 4 * (64 / u);
    return uint32_t(limit < 32 ? limit : 32);
}

void clrtMarkConstWords(ClKernelDeviceState* state, uint32_t first, uint32_t count) {
    for (uint32_t i = 0; i < count && first + i < CLRT_MAX_CONST_WORDS; ++i) {
        const uint32_t w = first + i;
        state->dirtyBits[w / 32] |= 1u << (w % 32);
    }
    if (count) state->dirty |= CLRT_DIRTY_CONSTANTS;
}

void clrtResetDispatchSlots(ClKernelDeviceState* state) {
    for (uint32_t i = 0; state->addressPatches && i < state->memIndexCount; ++i) state->addressPatches[i].resolved = 0;
}

cl_int clrtCheckKernelChange(ClDeviceQueue* queue, ClKernel* kernel, ClKernelDeviceState* state) {
    if (kernel->args->kernelKind != 2 &&
        (queue->lastKernel != kernel->handle || queue->lastKernelGeneration != kernel->handle->generation)) {
        queue->lastKernel = kernel->handle;
        queue->lastKernelGeneration = kernel->handle->generation;
        queue->reloadKernel = 1;
    }
    if (!queue->reloadKernel) return CL_SUCCESS;
    markAllDirty(state);
    state->dirty |= CLRT_DIRTY_SAMPLERS | CLRT_DIRTY_TEXTURES | CLRT_DIRTY_UAVS | CLRT_DIRTY_PRIVATE | CLRT_DIRTY_CODE;
    queue->privateMemSize = state->info ? state->info->privateMemSize : 0;
    return clrtAllocScratch(queue, uint32_t(queue->privateMemSize), uint32_t(state->bodyBinding->threadMode));
}

cl_int clrtWriteNDRangeConstants(const uint32_t* localSizeGiven, ClKernelDeviceState* state, uint32_t workDim,
                                 const uint64_t offset[3], const uint64_t global[3], const uint64_t localGiven[3]) {
    const ClKernelBodyBinding* body = state->bodyBinding;
    const ClrtThreadShape shape{uint32_t(body->threadMode), uint32_t(body->patternMode), body->euAsm,
                                uint32_t(body->binarySize)};
    uint64_t local[3] = {localGiven[0], localGiven[1], localGiven[2]};
    local[0] = clrtDispatchLocalSizeX(&shape, *localSizeGiven != 0, body->bUseBarrier != 0, global[0], local[0]);
    uint32_t* words = state->constWords;
    const uint32_t total = uint32_t(body->totalCBCnt);
    // Geometry words past the binding's constant words are not the kernel's.
    auto put = [&](uint32_t word, uint32_t value) {
        if (word >= total) return;
        words[word] = value;
        clrtMarkConstWords(state, word, 1);
    };
    if (state->lastWorkDim != workDim) {
        state->lastWorkDim = workDim;
        put(0, workDim);
    }
    bool sizes = false;
    for (int d = 0; d < 3; ++d) {
        if (state->lastGlobalOffset[d] != offset[d]) {
            state->lastGlobalOffset[d] = offset[d];
            put(7 + d, uint32_t(offset[d]));
        }
        if (state->lastGlobalSize[d] != global[d]) {
            state->lastGlobalSize[d] = global[d];
            put(10 + d, uint32_t(global[d]));
            sizes = true;
        }
        if (state->lastLocalSize[d] != local[d]) {
            state->lastLocalSize[d] = local[d];
            put(4 + d, uint32_t(local[d]));
            sizes = true;
        }
    }
    if (!sizes) return CL_SUCCESS;
    for (int d = 0; d < 3; ++d) {
        const uint64_t groups = local[d] ? (global[d] + local[d] - 1) / local[d] : 0;
        if (state->lastGroupCount[d] != groups) {
            state->lastGroupCount[d] = groups;
            put(1 + d, uint32_t(groups));
        }
    }
    return CL_SUCCESS;
}

cl_int clrtEmitKernelState(ClDeviceQueue* queue, ClKernel* kernel, ClKernelDeviceState* state) {
    CIL2Server_v7q* server = queue->server;
    const bool threeD = server->forceTo3D != 0;
    const bool extFence = server->pHWMInfo && (server->pHWMInfo->gpcMask & HWM_GPC_MASK_DUMMY_FENCE);
    const ClKernelBodyBinding* body = state->bodyBinding;
    const uint32_t dwords = reservation(queue, state, threeD, extFence);
    const uint32_t captures = (stamped(server) ? 1 : 0) + (counterDump(server) ? 1 : 0);
    const uint32_t allocations = state->uavSlotCount + 4 + state->memIndexCount + state->textureSlotCount +
                                 4 * body->samplerInfoNum + captures * kStampAllocations;
    const uint32_t patches = state->memIndexCount + 48 + 6 * body->samplerInfoNum + captures * kStampPatches;
    uint32_t* start = nullptr;
    CMARG_GETSPACE get{dwords, allocations, patches, &start, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !start) return CL_OUT_OF_RESOURCES;
    Writer out{server, queue->service, start, threeD};

    if (cmNeedUpdateFullAddress(queue->service, 0, 0)) {
        if (!threeD) {
            uint32_t block1[CLRT_COMPUTE_STATE1_DWORDS], block2[CLRT_COMPUTE_STATE2_DWORDS];
            clrtWriteComputeState(block1, block2, 0);
            std::memcpy(out.w, block1, sizeof block1);
            out.w += CLRT_COMPUTE_STATE1_DWORDS;
            for (uint32_t i = 0; i < 16; ++i) {
                *out.w++ = kStateWordHeader + 128 * i;
                *out.w++ = queue->savedState[i] & 0xFFFF;
            }
            queue->savedFenceValue = queue->savedState[15];
        }
        markAllDirty(state);
        state->dirty |= CLRT_DIRTY_CONSTANTS | CLRT_DIRTY_SAMPLERS | CLRT_DIRTY_TEXTURES | CLRT_DIRTY_UAVS |
                        CLRT_DIRTY_PRIVATE | CLRT_DIRTY_CODE;
    }
    if (threeD) {
        if (server->computeContextCurrent == STM_CONTEXT_COMPUTE) {
            cmSetOpenCLOnlyFlags(queue->service);
        } else {
            cmClearOpenCLOnlyFlags(queue->service);
            stmCsSwitchToContext_v7q(server, &out.w, STM_CONTEXT_COMPUTE);
            if (std::memcmp(server->pipelineConfigShadow, server->pipelineConfigDrained,
                            sizeof server->pipelineConfigShadow) != 0) {
                *out.w++ = kStateBlockChanged;
                std::memcpy(server->pipelineConfigDrained, server->pipelineConfigShadow,
                            sizeof server->pipelineConfigDrained);
            }
        }
        out.masked(kBlock3D, 8, 1, 0x1F);
        if (body->bUseFullSrf) out.masked(kBlock3D, 0, 2, 6);
    } else {
        out.masked(kBlockCompute, 2, 0x40, 0x7C0);
        out.write(kBlockCompute, 0x17, 0x100);
    }
    if (extFence) out.masked(kBlockSampler, 0x10, 2, 3);

    if (state->dirty & CLRT_DIRTY_CONSTANTS) emitConstants(out, kernel, state);
    if (state->dirty & CLRT_DIRTY_SAMPLERS) emitSamplers(out, state);
    if (state->dirty & CLRT_DIRTY_TEXTURES) emitTextures(out, state);
    if (state->dirty & CLRT_DIRTY_UAVS) emitUavTable(out, state);
    if (state->dirty & CLRT_DIRTY_PRIVATE) emitPrivateMemory(out, queue, state->uavSlotCount);
    if (state->dirty & CLRT_DIRTY_CODE) emitCode(out, state);
    emitDispatch(out, queue, kernel, state);

    HWM_SYNC_FENCE_V7Q fence{};
    fence.code = kDispatchFenceId;
    hwmSendInternalFence_v7q(server, &fence, &out.w);
    queue->savedFenceValue = fence.value;
    const CMARG_RELEASESPACE release{0, int64_t(out.w - start)};
    cmReleaseSpace(queue->service, &release);
    return CL_SUCCESS;
}

void clrtClearDirtyBits(ClKernelDeviceState* state) {
    state->dirty &= 0xC0;
    for (uint32_t& w : state->dirtyBits) w = 0;
    for (uint64_t& w : state->uavDirtyBits) w = 0;
}

}  // extern "C"
