// Hardware-context save and restore packets.
//
// Both packets have a fixed length whatever they hold, so that callers can
// reserve their space up front: unused words stay zero.
#include "core/chip/stm_hwctx.h"

#include <algorithm>

#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_small_state.h"
#include "core/server/server_v7q.h"

namespace {

// Register store (type 3): copies `count` registers of `block` to memory;
// two address words follow (the second carries the first register).
constexpr uint32_t cmdRegStore(uint32_t block, uint32_t count) {
    return 3u << 28 | (block & 0x1F) << 23 | (count & 0x1FFF) << 7 | 2;
}
// Register load (type 4, mode 2): loads registers of `block` from memory
// starting at `firstReg`; two address words follow (the second carries the
// count).
constexpr uint32_t cmdRegLoad(uint32_t block, uint32_t firstReg) {
    return 4u << 28 | (block & 0x1F) << 23 | (firstReg & 0x1FFF) << 10 | 2u << 7 | 2;
}
// Second address word: a register number or count over address bits 39-32.
constexpr uint32_t regAddressHigh(uint32_t reg, uint32_t high) { return (reg & 0x1FFF) << 19 | (high & 0xFF); }

static_assert(cmdRegStore(0, 42) == 0x30001502 && cmdRegStore(1, 72) == 0x30802402 &&
              cmdRegStore(24, 40) == 0x3C001402);
static_assert(cmdRegLoad(0, 45) == 0x4000B502 && cmdRegLoad(1, 40) == 0x4080A102 && cmdRegLoad(24, 0) == 0x4C000102);
static_assert(regAddressHigh(45, 0) == 0x01680000 && regAddressHigh(26, 0) == 0x00D00000);

// Restore block positions (after the fence pair and the kick-off word).
constexpr uint32_t kRestoreBlockDwords = 36;
constexpr uint32_t kSaveGpcWord = 12;
constexpr uint32_t kRestoreGpcWord = 21;
constexpr uint32_t kSaveCopyWord = 3;
constexpr uint32_t kRestoreCopyWord = 12;

// Where the image sits and the words that name it.
struct Image {
    CIL2Server_v7q* server;
    const MM_ALLOCATION_V7Q* allocation;
    uint32_t offset;
    uint32_t high;  // address bits 39-32 of the image start

    Image(CIL2Server_v7q* s, const MM_ALLOCATION_V7Q* a, uint32_t o)
        : server(s), allocation(a), offset(o), high(uint32_t((a->desc.gpuAddress + o) >> 32) & 0xFF) {}

    // The low address word of image byte `at`, registered for patching.
    void address(uint32_t* word, uint32_t at) const {
        uint32_t* p = word;
        hwmPutAddress(server, &p, allocation, uint64_t(offset) + at, HWM_DRIVERID_3D_PIPE_REG_CONTEXT, true);
    }
    void marker(uint32_t* w, uint32_t header) const {
        w[0] = header;
        address(w + 1, 0);
        w[2] = high;
    }
};

// GPCs whose copy the image holds, lowest first.
template <class Fn>
void forEachGpc(CIL2Server_v7q* server, Fn&& fn) {
    uint32_t mask = 0;
    stmGetGpcUsedMask(server, &mask);
    for (uint32_t g = 0; g < STM_HWCTX_MAX_GPCS; ++g)
        if (mask & (1u << g)) fn(g, kStmHwCtxGpcCopy.offset + STM_HWCTX_GPC_STRIDE * g);
}

// The two packets differ only in their length, their marker, where their
// register copies sit, and the header and second address word of a copy.
struct PacketForm {
    uint32_t dwords;
    uint32_t marker;
    uint32_t copyWord;  // the block 0 and block 1 copies
    uint32_t gpcWord;   // the copy of the first GPC
    uint32_t (*header)(const STM_HWCTX_COPY&);
    uint32_t (*high)(const STM_HWCTX_COPY&);  // what the second address word carries
};
constexpr PacketForm kSaveForm = {
    STM_HWCTX_SAVE_DWORDS,
    STM_HWCTX_SAVE_MARKER,
    kSaveCopyWord,
    kSaveGpcWord,
    [](const STM_HWCTX_COPY& c) { return cmdRegStore(c.block, c.saveCount); },
    [](const STM_HWCTX_COPY& c) { return c.firstReg; },
};
constexpr PacketForm kRestoreForm = {
    kRestoreBlockDwords,
    STM_HWCTX_RESTORE_MARKER,
    kRestoreCopyWord,
    kRestoreGpcWord,
    [](const STM_HWCTX_COPY& c) { return cmdRegLoad(c.block, c.restoreFirstReg); },
    [](const STM_HWCTX_COPY& c) { return c.restoreCount; },
};

// Writes the words of one packet at w: the marker, then (unless only the
// header is asked for) one copy per block and per GPC present.
void writePacket(const PacketForm& form, CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                 uint32_t* w, uint32_t headerOnly) {
    std::fill(w, w + form.dwords, 0u);
    const Image image(server, allocation, offset);
    image.marker(w, form.marker);
    if (headerOnly) return;
    const auto putCopy = [&](uint32_t* p, const STM_HWCTX_COPY& c, uint32_t copyOffset) {
        p[0] = form.header(c);
        image.address(p + 1, copyOffset);
        p[2] = regAddressHigh(form.high(c), image.high);
    };
    uint32_t at = form.copyWord;
    for (const STM_HWCTX_COPY& c : kStmHwCtxCopies) {
        putCopy(w + at, c, c.offset);
        at += 3;
    }
    forEachGpc(server, [&](uint32_t g, uint32_t copyOffset) {
        putCopy(w + form.gpcWord + 3 * g, kStmHwCtxGpcCopy, copyOffset);
    });
}

static_assert(kSaveGpcWord + 3 * STM_HWCTX_MAX_GPCS <= STM_HWCTX_SAVE_DWORDS);
static_assert(kRestoreGpcWord + 3 * STM_HWCTX_MAX_GPCS <= kRestoreBlockDwords);

}  // namespace

extern "C" {

void stmSaveHwContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos,
                          uint32_t headerOnly) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, STM_HWCTX_SAVE_DWORDS, 1, STM_HWCTX_PATCHES);
    if (!space.ok()) return;
    writePacket(kSaveForm, server, allocation, offset, space.at(), headerOnly);
    space.at() += STM_HWCTX_SAVE_DWORDS;
}

void stmRestoreHwContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                             uint32_t** pos, uint32_t headerOnly) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, STM_HWCTX_RESTORE_MAX_DWORDS, 1, STM_HWCTX_PATCHES);
    if (!space.ok()) return;
    hwmSendInternalFenceWaitPair_v7q(server, STM_HWCTX_RESTORE_SYNC, space.pos());
    if (headerOnly && rmTbrActive(server->renderPath)) {
        rmInsertTBRForceKickoffCmd_v7q(server, space.pos());
        server->tbrKickoffRequest = 0;
    }
    writePacket(kRestoreForm, server, allocation, offset, space.at(), headerOnly);
    space.at() += kRestoreBlockDwords;
}

void stmDumpHardwareContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                uint32_t** pos) {
    if (!server || !server->options.DumpChipImagePerDraw || !allocation || !allocation->hAllocation) return;
    HwmCmdSpace space(server, pos, 2 + STM_HWCTX_SAVE_DWORDS, 1, STM_HWCTX_PATCHES);
    if (!space.ok()) return;
    space.put(server->hwCommandHeader[HWM_HDR_F6A]);
    space.put(server->hwCommandHeader[HWM_HDR_I6A]);
    stmSaveHwContext_v7q(server, allocation, offset, space.pos(), 0);
}

}  // extern "C"
