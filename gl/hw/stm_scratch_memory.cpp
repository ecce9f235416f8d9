// Shader scratch memory (see stm_scratch_memory.h).
#include "gl/hw/stm_scratch_memory.h"

#include <algorithm>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm_escape.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/stm_records.h"
#include "core/gl/dbg_state.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/escape_channel.h"
#include "core/services/mm.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/stm_shader.h"

namespace {

// Size codes: below 2^13 bytes a thread every thread gets 2^13 bytes (code
// 0); up to 2^20 the code counts the doublings past 2^13; past that the
// chip's largest step, 65 x 2^22 bytes a slice.
constexpr uint32_t kSmallestLog = 13;
constexpr uint32_t kLargestLog = 20;
constexpr uint32_t kLargestCode = 8;
constexpr uint64_t kLargestSliceBytes = 65ull << 22;
static_assert(kLargestSliceBytes == 272629760);
constexpr uint32_t kSmallSliceShift = 21;
constexpr uint32_t kSliceShift = 8;  // bytes a slice = 2^(h + 8) for code h - 13
// Totals the chip takes before the halving shift spreads them thinner: on
// hardware 1 GB - 1; under the C-model, below 0x9000000 after one halving
// (and at most 0x8FFFFFF after a second).
constexpr uint64_t kHardwareLimit = 0x3FFFFFFF;
constexpr uint64_t kCModelFirstLimit = 0x9000000;
constexpr uint64_t kCModelSecondLimit = 0x8FFFFFF;

constexpr uint32_t kScratchUsage = 35;
constexpr uint8_t kScratchAllocFlags = MM_V7Q_A_CPU_VISIBLE;
constexpr uint8_t kScratchDebugAllocFlag = 0x80;

// Unset slots of the server take the last slot of each window.
constexpr uint32_t kUnsetSlot = 0xFF;
constexpr uint8_t kDefaultSlot[2] = {63, 15};

// Descriptor constants.
constexpr uint32_t kDescTotalBits = 0x7FFF;
constexpr uint32_t kDescOne = 1u << 15;
constexpr uint32_t kDescKept = 0xC0000000;
constexpr uint32_t kDescWord5 = 0x37 | 0x7A << 8;
constexpr uint32_t kDescFlagByte = 4;  // the instance's flag byte whose bits 2-3 go into word 5
constexpr uint32_t kDescFlagShift = 20;
constexpr uint32_t kDescFlagMask = 0xC;

// The binding words: slot kind 4 in the type nibble, typed bit clear,
// enable bit set.
constexpr uint32_t kScratchSlotType = 4;
constexpr uint32_t kScratchSlotKind = kHwStorageSlotKind;

// Shader-debug escapes.
constexpr uint32_t kEscapeBuffer = 3;
constexpr uint32_t kEscapeValue = 4;
constexpr uint32_t kFenceWaitType = 2;

struct SlotRegs {
    HwRegister slot, type, typed, enable, sizeCfg, descriptor;
};
constexpr SlotRegs kRegs[2] = {
    {hwreg::Eu_Scratch_Slot, hwreg::Eu_Uav_Type, hwreg::Eu_Uav_Typed, hwreg::Eu_Uav_Enable, hwreg::Eu_Scratch_Cfg,
     hwreg::Uav_Descriptor},
    {hwreg::Ps_Scratch_Slot, hwreg::Ps_Uav_Type, hwreg::Ps_Uav_Typed, hwreg::Ps_Uav_Enable, hwreg::Ps_Scratch_Cfg,
     hwreg::Ps_Uav_Descriptor},
};
static_assert(cmdRegWrite(hwreg::Eu_Scratch_Slot) == 0x4180DC01 && cmdRegWrite(hwreg::Ps_Scratch_Slot) == 0x44801401);
static_assert(hwreg::Eu_Uav_Type.offset == 62 && hwreg::Eu_Uav_Typed.offset == 78 && hwreg::Eu_Uav_Enable.offset == 58);
static_assert(hwreg::Ps_Uav_Type.offset == 11 && hwreg::Ps_Uav_Typed.offset == 19 && hwreg::Ps_Uav_Enable.offset == 9);
static_assert(cmdRegWrite(hwreg::Uav_Descriptor.at(48), 8) == 0x44066008 &&
              cmdRegWrite(hwreg::Ps_Uav_Descriptor.at(112), 8) == 0x498E6008);

bool cmodel() { return pfnCModelFlushEngine != nullptr; }

bool shaderDebug(const CIL2Server_v7q* server) {
    const DBG_STATE_V7Q* dbg = dbgStateOf(server);
    return dbg && dbg->shaderDebugPm;
}

// A "QVGD" escape of the shader-debug option; its answer is not read.
void debugEscape(CIL2Server_v7q* server, uint32_t function, uint64_t index, void* data, uint32_t size) {
    _QV_ESCAPE_V7Q e{};
    e.magic = QV_ESCAPE_MAGIC;
    e.subCode = function;
    e.reserved = index;
    e.input = data;
    e.inputSize = size;
    ServerEscape(server, &e);
}
void debugValue(CIL2Server_v7q* server, uint64_t index, uint32_t value) {
    if (shaderDebug(server)) debugEscape(server, kEscapeValue, index, &value, sizeof value);
}

uint32_t ceilLog2(uint32_t s) { return s <= 1 ? 0 : 32 - uint32_t(__builtin_clz(s - 1)); }

void putMasked(uint32_t*& p, const HwRegister& r, uint32_t value, uint32_t mask) {
    *p++ = cmdRegWriteMasked(r);
    *p++ = value;
    *p++ = mask;
}

// U of the descriptor: the threads the halving count leaves each slice,
// times 256.
uint32_t threadUnit(const ScratchState* scratch) {
    const uint32_t h = scratch->halvingCount;
    const uint32_t perSlice = h <= 3 ? uint8_t(1u << (3 - h)) : 0;
    return perSlice * 256 * scratch->sliceCount;
}

// The descriptor's write, its first word entered as the allocation's
// address.
void putDescriptor(CIL2Server_v7q* server, ScratchState* scratch, uint32_t which,
                   const uint32_t (&descriptor)[kScratchDescriptorWords], uint32_t*& p) {
    const uint32_t slot = scratch->slot[which];
    *p++ = cmdRegWrite(kRegs[which].descriptor.at(server->partitionBase[which] + slot), kScratchDescriptorWords);
    uint32_t* first = p;
    for (uint32_t w : descriptor) *p++ = w;
    if (server->pService) {
        CMARG_ADDALLOCATION arg{scratch->allocation[which].hAllocation,
                                CM_ALLOCATION_WRITE,
                                SlotBase[kScratchSlotKind] + slot,
                                kScratchSlotKind,
                                0,
                                first};
        cmAddAllocation(server->pService, &arg);
    }
}

// Binding words, the descriptor with its allocation entry, and its write.
void writeDescriptor(CIL2Server_v7q* server, ScratchState* scratch, uint32_t which,
                     const STM_SHADER_INSTANCE_V7Q* instance, uint32_t*& p) {
    const uint32_t slot = scratch->slot[which];
    stmBuildScratchSlotWords_v7q(p, slot, which);
    p += kScratchSlotWords;
    if (which == kScratchB) debugValue(server, 4, slot);
    uint32_t descriptor[kScratchDescriptorWords];
    stmGetScratchParams_v7q(server, descriptor, scratch, instance);
    putDescriptor(server, scratch, which, descriptor, p);
}

// Takes the server's slot of A or B: true when it really moved.
bool takeSlot(CIL2Server_v7q* server, ScratchState* scratch, uint32_t which) {
    uint32_t& serverSlot = server->scratchSlot[which];
    if (serverSlot == scratch->slot[which]) return false;
    if (serverSlot == kUnsetSlot) {
        serverSlot = kDefaultSlot[which];
        scratch->slot[which] = kDefaultSlot[which];
        return false;
    }
    scratch->slot[which] = uint8_t(serverSlot);
    return true;
}

// Described only while the allocation behind the total exists: a failed
// allocation leaves the total raised but nothing to point the chip at.
bool describable(const ScratchState* scratch, uint32_t which) {
    return scratch->total[which] != 0 && scratch->allocation[which].hAllocation != nullptr;
}

// Present only while an allocation stands behind it: after a failed
// allocation the descriptor slot still names the freed one.
uint32_t sizeWord(const ScratchState* scratch, uint32_t which) {
    return (scratch->sizeCode[which] & 0xF) << 1 | (describable(scratch, which) ? 1 : 0);
}

}  // namespace

void stmCountNibbles(uint32_t mask, uint32_t* groups, uint32_t* bits) {
    uint32_t g = 0, b = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t nibble = (mask >> (4 * i)) & 0xF;
        if (!nibble) continue;
        ++g;
        b = uint32_t(__builtin_popcount(nibble));
    }
    *groups = g;
    *bits = b;
}

uint32_t stmScratchRequest(uint32_t bytes) {
    // Counted in 64 bits: a need near 4 GB would wrap to nothing on the
    // way to slots, and one past the field would wrap when masked.
    const uint64_t slots = (uint64_t(bytes) + kScratchPixelUnit - 1) / kScratchPixelUnit;
    return uint32_t(std::min<uint64_t>(slots, kScratchRequestMask));
}

void stmSetScratchRequest(ScratchState* scratch, uint32_t stage, uint32_t bytes) {
    if (stage > kScratchStageSlots) return;
    const uint32_t request = stmScratchRequest(bytes);
    if (scratch->requests[stage] == request) return;
    scratch->requests[stage] = request;
    scratch->requestFlags |= uint8_t(1u << stage);
}

void stmAllocScratchMemory_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t bytes, uint32_t which) {
    const uint8_t before = scratch->halvingCount;
    scratch->halvingCount = 0;
    uint32_t groups = 0, top = 0;
    stmCountNibbles(server->sliceMask, &groups, &top);
    const uint32_t slices = groups ? 4 * (groups - 1) + top : 0;
    scratch->sliceCount = uint8_t(slices);

    uint32_t code = 0;
    uint64_t total = 0;
    if (bytes) {
        const uint32_t h = ceilLog2(bytes);
        if (h < kSmallestLog) {
            total = uint64_t(slices) << kSmallSliceShift;
        } else if (h <= kLargestLog) {
            code = h - kSmallestLog;
            total = uint64_t(slices) << (h + kSliceShift);
        } else {
            code = kLargestCode;
            total = slices * kLargestSliceBytes;
        }
    }
    if (!cmodel()) {
        if (total > kHardwareLimit) {
            total >>= 1;
            ++scratch->halvingCount;
        }
    } else if (total >= kCModelFirstLimit) {
        total >>= 1;
        ++scratch->halvingCount;
        if (total > kCModelSecondLimit) {
            total >>= 1;
            ++scratch->halvingCount;
        }
    }
    // Totals are 32-bit words of the chip: what one halving leaves past
    // them (many slices at the largest step) is no size it can be told.
    if (total > UINT32_MAX) total = 0;
    if (scratch->halvingCount != before)
        scratch->requestFlags |= kScratchHalvingChanged;
    else
        scratch->requestFlags &= uint8_t(~kScratchHalvingChanged);
    scratch->sizeCode[which] = uint8_t(code);
    scratch->total[which] = uint32_t(total);

    if (!total || total <= scratch->allocated[which]) return;
    MM_ALLOCATION_V7Q& a = scratch->allocation[which];
    if (a.hAllocation) mmFree_v7q(server, &a);
    a = MM_ALLOCATION_V7Q{};
    // The old allocation is gone: until the new one stands there is none,
    // and the next request of this size must try again rather than find it
    // already made.
    scratch->allocated[which] = 0;
    MMARG_ALLOC_V7Q arg{};
    arg.size = uint32_t(total);
    arg.flagsA = kScratchAllocFlags | (cmodel() || shaderDebug(server) ? kScratchDebugAllocFlag : 0);
    arg.usage = kScratchUsage;
    arg.allocation = &a;
    arg.range = MM_RANGE_NONE;
    if (mmAlloc_v7q(server, &arg) != CORE_OK || !a.hAllocation) {
        a = MM_ALLOCATION_V7Q{};
        return;
    }
    scratch->allocated[which] = uint32_t(total);
    if (shaderDebug(server)) {
        // Mapped for the debugger for as long as the allocation lives.
        MMARG_LOCK lock{a.hAllocation, 0, 0, MM_LOCK_L_SYNC, 0};
        if (mmLock_v7q(server, &lock) == CORE_OK) {
            struct {
                uint64_t cpuAddress;
                uint64_t size;
            } payload{lock.cpuAddress, total};
            debugEscape(server, kEscapeBuffer, which, &payload, sizeof payload);
        }
    }
}

void stmGetScratchParams_v7q(CIL2Server_v7q*, uint32_t out[kScratchDescriptorWords], const ScratchState* scratch,
                             const STM_SHADER_INSTANCE_V7Q* instance) {
    const uint32_t which = instance && instance->stageType == kStmShaderPixel ? kScratchB : kScratchA;
    const uint32_t total = scratch->total[which];
    const uint32_t unit = threadUnit(scratch);
    const uint32_t flags = instance ? instance->desc.propBytes[kDescFlagByte] : 0;
    out[0] = uint32_t(scratch->allocation[which].desc.gpuAddress);
    out[1] = ((total & kDescTotalBits) | kDescOne) & ~kDescKept;
    out[2] = unit ? total / unit : 0;
    out[3] = 0;
    out[4] = unit;
    out[5] = kDescWord5 | (flags & kDescFlagMask) << kDescFlagShift;
    out[6] = out[7] = 0;
}

void stmBuildScratchSlotWords_v7q(uint32_t out[kScratchSlotWords], uint32_t slot, uint32_t which) {
    const SlotRegs& r = kRegs[which & 1];
    uint32_t* p = out;
    *p++ = cmdRegWrite(r.slot);
    *p++ = slot;
    const uint32_t nibble = 4 * (slot % 8), bit = 1u << (slot % 32);
    putMasked(p, r.type.next(slot / 8), kScratchSlotType << nibble, 0xFu << nibble);
    putMasked(p, r.typed.next(slot / 32), 0, bit);
    putMasked(p, r.enable.next(slot / 32), bit, bit);
}

uint32_t stmEmitScratchMemoryState_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t** cmd,
                                       const STM_SHADER_INSTANCE_V7Q* const* instances) {
    uint32_t*& p = *cmd;
    const STM_SHADER_INSTANCE_V7Q* pixel = instances ? instances[kScratchStageSlots] : nullptr;
    const uint32_t lanes = pixel && stmSimd64(pixel) ? 64 : 32;
    const bool movedA = takeSlot(server, scratch, kScratchA);
    const bool movedB = takeSlot(server, scratch, kScratchB);
    const uint8_t flags = scratch->requestFlags;
    if (!flags && !movedA && !movedB) return 0;

    uint32_t needA = 0, needB = 0;
    if (flags) {
        const uint32_t* r = scratch->requests;
        auto field = [&](uint32_t i, uint32_t shift, uint32_t* value, uint32_t* mask) {
            if (!(flags & (1u << i))) return;
            *value |= (r[i] & kScratchRequestMask) << shift;
            *mask |= kScratchRequestMask << shift;
        };
        uint32_t v03 = 0, m03 = 0, v12 = 0, m12 = 0, vp = 0, mp = 0;
        field(0, 0, &v03, &m03);
        field(3, 14, &v03, &m03);
        field(1, 0, &v12, &m12);
        field(2, 14, &v12, &m12);
        field(4, 0, &vp, &mp);
        putMasked(p, hwreg::Eu_Scratch_Size_Vs_Gs, v03, m03);
        putMasked(p, hwreg::Eu_Scratch_Size_Hs_Ds, v12, m12);
        putMasked(p, hwreg::Ps_Const_Size, vp, mp);
        uint32_t largest = 0;
        for (uint32_t i = 0; i < kScratchStageSlots; ++i) largest = std::max(largest, r[i] & kScratchRequestMask);
        needA = kScratchStageUnit * largest;
        needB = kScratchPixelUnit * lanes * (r[kScratchStageSlots] & kScratchRequestMask);
    }

    const bool pendingA = (flags & kScratchStageRequests) != 0;
    if (pendingA || movedA) {
        debugValue(server, 2, scratch->slot[kScratchA]);
        if (pendingA) stmAllocScratchMemory_v7q(server, scratch, needA, kScratchA);
        if (describable(scratch, kScratchA)) {
            const STM_SHADER_INSTANCE_V7Q* highest = nullptr;
            for (uint32_t i = 0; instances && i < kScratchStageSlots; ++i)
                if (flags & (1u << i)) highest = instances[i];
            writeDescriptor(server, scratch, kScratchA, highest, p);
        }
    }
    const bool pendingB = (flags & kScratchPixelRequest) != 0;
    if (pendingB) stmAllocScratchMemory_v7q(server, scratch, needB, kScratchB);
    if ((pendingB || movedB) && describable(scratch, kScratchB)) writeDescriptor(server, scratch, kScratchB, pixel, p);

    if (scratch->requestFlags & kScratchHalvingChanged) {
        const uint32_t h = scratch->halvingCount & 3;
        if ((server->scratchHalving & 3) != h) hwmSendInternalFenceWaitPair_v7q(server, kFenceWaitType, &p);
        putMasked(p, hwreg::Eu_Full_Glb, h << 1, hwreg::Eu_Full_Glb_Thd_Slot_Size.placedMask());
        server->scratchHalving = uint8_t(h);
    }
    const uint32_t wordA = sizeWord(scratch, kScratchA), wordB = sizeWord(scratch, kScratchB);
    putMasked(p, hwreg::Eu_Scratch_Cfg, wordA, 0x1F);
    putMasked(p, hwreg::Ps_Scratch_Cfg, wordB, 0x1F);
    scratch->halvingCount = 0;
    // A need whose allocation failed stays pending: the next write tries
    // again instead of leaving the stages without their memory for good.
    uint8_t retry = 0;
    const auto failed = [scratch](uint32_t which) {
        return scratch->total[which] != 0 && !scratch->allocation[which].hAllocation;
    };
    if (pendingA && failed(kScratchA)) retry |= flags & kScratchStageRequests;
    if (pendingB && failed(kScratchB)) retry |= kScratchPixelRequest;
    scratch->requestFlags = retry;
    debugValue(server, 0, lanes == 64 ? 1 : 0);
    debugValue(server, 1, wordA);
    debugValue(server, 3, wordB);
    return 0;
}

void stmEmitScratchAddresses_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t** cmd,
                                 const STM_SHADER_INSTANCE_V7Q* instanceA, const STM_SHADER_INSTANCE_V7Q* pixel) {
    uint32_t*& p = *cmd;
    for (uint32_t which : {kScratchA, kScratchB}) {
        if (!describable(scratch, which)) continue;
        uint32_t descriptor[kScratchDescriptorWords];
        stmGetScratchParams_v7q(server, descriptor, scratch, which == kScratchA ? instanceA : pixel);
        putDescriptor(server, scratch, which, descriptor, p);
    }
}

void stmFreeScratchMemory_v7q(CIL2Server_v7q* server, ScratchState* scratch) {
    if (!scratch) return;
    for (MM_ALLOCATION_V7Q& a : scratch->allocation) {
        if (a.hAllocation) mmFree_v7q(server, &a);
        a = MM_ALLOCATION_V7Q{};
    }
    scratch->allocated[0] = scratch->allocated[1] = 0;
    scratch->total[0] = scratch->total[1] = 0;
}
