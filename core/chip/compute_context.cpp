// Compute context: creation of the compute image and the switch between the
// 3D and compute register sets.
#include "core/chip/compute_context.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_hwctx.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

// Allocation of the two images.
constexpr uint8_t kAllocFlags = 0x82;
constexpr uint32_t kAllocPool = 4;
static_assert(STM_CS_IMAGE_COMPUTE >= STM_HWCTX_IMAGE_BYTES &&
              STM_CS_IMAGE_COMPUTE + STM_HWCTX_IMAGE_BYTES <= STM_CS_CONTEXT_BYTES);

constexpr uint32_t kSavePatches = 8;
constexpr uint32_t kRestorePatches = 16;
constexpr uint32_t kSwitchPatches = 25;

constexpr uint32_t kRebindPatchKind = HWM_DRIVERID_ITEM;
constexpr uint32_t kBridgeHeader = cmdRegWriteMasked(hwreg::Csp_Misc_Control);
static_assert(kBridgeHeader == 0x4000E602);
constexpr uint32_t kBridgeMask = 0x3C;
constexpr uint32_t kBridgeWord = 3;
// The bridge time-stamp block takes seven dwords; the last three are filler.
constexpr uint32_t kBridgeDwords = 7;

enum class Kind { GL, CL, Other };

Kind kindOf(const CIL2Server_v7q* s) {
    if (s->apiKind != CIL2_API_3D) return Kind::Other;
    if (s->subKind == CIL2_SUBKIND_GL) return Kind::GL;
    if (s->subKind == CIL2_SUBKIND_OPENCL) return Kind::CL;
    return Kind::Other;
}

// A compute image register patched at creation: `clear` bits go, `set` bits
// come; every other bit keeps what the 3D state saved.
struct Patch {
    uint32_t offset;
    uint32_t clear;
    uint32_t set;
};

uint32_t windowWord(const CIL2_REG_PARTITION& w) { return (w.start & 0xFF) | (w.count & 0xFF) << 8; }

// Row 5 windows of kinds with no compute layout of their own: an empty
// window above every stage's registers.
constexpr CIL2_REG_PARTITION kEmptyWindow = {192, 0};

// The compute registers, by image offset (block/register in the comments).
uint32_t buildPatches(const CIL2Server_v7q* s, std::array<Patch, 20>& out) {
    const Kind kind = kindOf(s);
    const uint32_t base0 = (s->partitionBase[0] / 8) & 0x1F;
    const uint32_t base1 = (s->partitionBase[1] / 8) & 0x1F;
    const CIL2_REG_PARTITION* row0 = s->partition[CIL2_PART_COMPUTE];
    const CIL2_REG_PARTITION* row5 = s->partition[CIL2_PART_PIXEL];
    uint32_t n = 0;
    auto add = [&](uint32_t offset, uint32_t clear, uint32_t set) { out[n++] = {offset, clear | set, set}; };

    add(1024, 0x000FFF40, 0xB8 | base0 << 9);                // 3/0
    add(1028, 0x7FF, 0x200 | base1);                         // 3/1
    add(1032, 0x20, 0x51 | (kind == Kind::GL ? 0x800 : 0));  // 3/2
    add(1056, 0x1E, 1);                                      // 3/8
    add(1060, 0xBF, 0x40);                                   // 3/9
    add(1352, 0xBFFF, 0x4000);                               // 3/82
    add(1416, 0x1FFFF, 0x20000);                             // 3/98
    add(1432, 0xFF, 0x100);                                  // 3/102
    add(10788, 0x1F, base1);                                 // 8/1
    add(14944, 0xFF, 0);                                     // 10/0

    // 10/17 bits 9-11: 0 for the kinds that bring no compute layout.
    const uint32_t layout = kind == Kind::GL ? 4 : kind == Kind::CL ? 5 : 0;
    const bool ownRow5 = layout != 0;
    const CIL2_REG_PARTITION row5A = ownRow5 ? row5[0] : kEmptyWindow;
    const CIL2_REG_PARTITION row5B = ownRow5 ? row5[1] : kEmptyWindow;
    add(14948, 0xFF, row5A.start & 0xFF);                                           // 10/1
    if (kind != Kind::Other) add(15008, 0x380, (kind == Kind::GL ? 3u : 5u) << 7);  // 10/16
    add(15012, 0xE00, layout << 9);                                                 // 10/17
    add(15016, 0xFFFF, windowWord(row0[0]));                                        // 10/18
    add(15020, 0xFFFF, windowWord(row0[1]));                                        // 10/19
    if (kind == Kind::GL) add(15840, 0x380, 3u << 7);                               // 10/224
    const bool row5Windows = kind == Kind::GL || (kind == Kind::CL && s->options.OclPresetOn[0]) || !ownRow5;
    if (row5Windows) {
        add(15844, 0xFFFF, windowWord(row5A));  // 10/225
        add(15848, 0xFFFF, windowWord(row5B));  // 10/226
    }
    return n;
}

CORE_STATUS patchComputeImage(CIL2Server_v7q* server) {
    MM_ALLOCATION_V7Q& a = server->computeContext;
    MMARG_LOCK lock{};
    lock.allocation = a.hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    const CORE_STATUS status = mmLock_v7q(server, &lock);
    if (coreFailed(status)) return status;
    if (!lock.cpuAddress) {
        __SvcAllocation* handle = a.hAllocation;
        MMARG_UNLOCK unlock{1, &handle};
        mmUnlock_v7q(server, &unlock);
        return CORE_ERR_FAILED;
    }
    stmiPatchCsContextImage(server, reinterpret_cast<uint8_t*>(uintptr_t(lock.cpuAddress)) + STM_CS_IMAGE_COMPUTE);
    __SvcAllocation* handle = a.hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock_v7q(server, &unlock);
    return CORE_OK;
}

// The buffer binding the entered context must see again.
void reissueBinding(CIL2Server_v7q* server, uint32_t** pos) {
    const STM_CS_BUFFER_BINDING_V7Q& b = server->cs.rebind;
    if (!b.enable || !b.allocation || !b.allocation->hAllocation) return;
    if (b.pendingWait) hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_QUERY_RESULT, pos);
    *(*pos)++ = b.command;
    hwmPutAddress(server, pos, b.allocation, b.offset, kRebindPatchKind, true);
    *(*pos)++ = uint32_t((b.allocation->desc.gpuAddress + b.offset) >> 32) & 0xFF;
}

void bridgeTimeStamp(CIL2Server_v7q* server, uint32_t** pos) {
    if (!(server->options.BridgeTimeStampFlag & 1)) return;
    uint32_t* p = *pos;
    std::fill(p, p + kBridgeDwords, 0u);
    p[0] = kBridgeHeader;
    p[1] = (server->options.ILACounterMode & 0xF) << 2;
    p[2] = kBridgeMask;
    p[3] = kBridgeWord;
    *pos = p + kBridgeDwords;
}

}  // namespace

void stmiPatchCsContextImage(const CIL2Server_v7q* server, uint8_t* image) {
    if (!server || !image) return;
    std::array<Patch, 20> patches{};
    const uint32_t count = buildPatches(server, patches);
    for (uint32_t i = 0; i < count; ++i) {
        const Patch& p = patches[i];
        uint32_t word;
        std::memcpy(&word, image + p.offset, sizeof word);
        word = (word & ~p.clear) | p.set;
        std::memcpy(image + p.offset, &word, sizeof word);
    }
}

void stmiSaveContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, STM_CS_SAVE_DWORDS, 1, kSavePatches);
    if (!space.ok()) return;
    stmSaveHwContext_v7q(server, allocation, offset, space.pos(), 0);
}

void stmiRestoreContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, STM_CS_RESTORE_DWORDS, 1, kRestorePatches);
    if (!space.ok()) return;
    // Outside a tile pass the register caches may hold the leaving context's
    // values: flush and drop them before the load.
    if (!rmTbrActive(server->renderPath)) {
        space.put(server->hwCommandHeader[HWM_HDR_F6A]);
        space.put(server->hwCommandHeader[HWM_HDR_I6A]);
    }
    stmRestoreHwContext_v7q(server, allocation, offset, space.pos(), 0);
}

extern "C" {

CORE_STATUS stmInitCsContextState_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return CORE_ERR_FAILED;
    // A second creation would leak the images the first one made.
    if (server->computeContext.hAllocation) return CORE_OK;
    server->cs.current = STM_CONTEXT_3D;
    server->cs.previous = STM_CONTEXT_3D;

    MMARG_ALLOC_V7Q arg{};
    arg.size = STM_CS_CONTEXT_BYTES;
    arg.flagsA = kAllocFlags;
    arg.pool = kAllocPool;
    arg.usage = HWM_DRIVERID_3D_PIPE_REG_CONTEXT;
    arg.allocation = &server->computeContext;
    arg.range = MM_RANGE_NONE;
    const CORE_STATUS status = mmAlloc_v7q(server, &arg);
    if (coreFailed(status)) {
        server->computeContext = MM_ALLOCATION_V7Q{};
        return status;
    }

    {
        HwmCmdSpace space(server, pos, STM_CS_CREATE_DWORDS, 1, kSavePatches);
        if (!space.ok()) {
            // Without the saved 3D state the compute image would hold nothing.
            mmFree_v7q(server, &server->computeContext);
            server->computeContext = MM_ALLOCATION_V7Q{};
            return space.status();
        }
        stmiSaveContext(server, &server->computeContext, STM_CS_IMAGE_COMPUTE, space.pos());
        hwmSendInternalWait_v7q(server, &server->stmSyncWait, space.pos());
    }
    // The image must hold the saved state before the CPU patches it.
    hwmWaitChipIdle_v7q(server, 0);

    const CORE_STATUS patched = patchComputeImage(server);
    if (coreFailed(patched)) {
        // An unpatched image would load the 3D registers as the compute set.
        mmFree_v7q(server, &server->computeContext);
        server->computeContext = MM_ALLOCATION_V7Q{};
        return patched;
    }
    return CORE_OK;
}

CORE_STATUS stmInitCsContextState_vulkan_v7q(CIL2Server_v7q* /*server*/, uint32_t** /*pos*/) { return CORE_OK; }

uint32_t stmCsSwitchToContext_v7q(CIL2Server_v7q* server, uint32_t** pos, uint32_t context) {
    if (!server || !server->computeContext.hAllocation) return 0;
    if (context > STM_CONTEXT_COMPUTE || context == server->cs.current) return 0;
    HwmCmdSpace space(server, pos, STM_CS_SWITCH_DWORDS, 1, kSwitchPatches);
    if (!space.ok()) return 0;
    uint32_t* const start = space.at();

    STM_CS_CONTEXT_V7Q& cs = server->cs;
    if (context == STM_CONTEXT_COMPUTE) {
        server->computeContextCurrent = 1;
        cs.fsStateBackup = server->fsState;
        server->fsState.reg2 = STM_FS_STATE_SPOILED;
    } else {
        server->computeContextCurrent = 0;
        server->fsState = cs.fsStateBackup;
    }

    hwmFlushPipe_v7q(server, space.pos());
    const MM_ALLOCATION_V7Q* images = &server->computeContext;
    const bool toCompute = context == STM_CONTEXT_COMPUTE;
    stmiSaveContext(server, images, toCompute ? STM_CS_IMAGE_3D : STM_CS_IMAGE_COMPUTE, space.pos());
    stmiRestoreContext(server, images, toCompute ? STM_CS_IMAGE_COMPUTE : STM_CS_IMAGE_3D, space.pos());
    reissueBinding(server, space.pos());
    bridgeTimeStamp(server, space.pos());

    const uint32_t written = uint32_t(space.at() - start);
    const bool own = space.own();
    space.commit();
    cs.previous = cs.current;
    cs.current = context;
    return own ? 0 : written;
}

}  // extern "C"
