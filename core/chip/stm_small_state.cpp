// Small 3D state writers.
#include "core/chip/stm_small_state.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

void put(uint32_t** pos, std::initializer_list<uint32_t> words) {
    uint32_t* p = *pos;
    for (uint32_t w : words) *p++ = w;
    *pos = p;
}

const STM_PS_SHADER_INFO_V7Q* infoOf(const STM_PSHADER_V7Q* ps) { return ps ? ps->pShaderInfo : nullptr; }

// Rasteriser quad mode (block 7 register 0, bit 21).
constexpr uint32_t kQuad2x2Bit = 0x200000;
// FFC configuration waits: the FFC must be idle in every unit that feeds it
// before its partition changes.
constexpr std::array<uint32_t, 4> kFfcConfigSyncs = {0x1160008, 0x117000B, 0x1180002, 0x1190006};
constexpr uint32_t kFfcConfigDwords = 3;
constexpr uint32_t kFfcSyncDwords = 4 * 5;  // each pair may carry a TBR kick-off

// Interpolation modes of the pixel inputs: 3 bits each, ten to a word.
constexpr uint32_t kIntpModesPerWord = 10;
constexpr uint32_t kIntpWords = STM_PS_MAX_INPUTS / kIntpModesPerWord;
constexpr uint32_t kPointCoordDecl = 20;  // input semantic of a point coordinate
// The description byte whose bit 7 says the shader writes UAVs through the FFC.
constexpr uint32_t kFfcUavPropByte = 4;
constexpr uint32_t kForcedIntpBit = 0x80;

// Kinds for which the pixel shader's flag can keep the second coverage bit
// (register 6/0x4A bit 27) off.
bool a2cFollowsShader(uint32_t apiKind) {
    return apiKind == CIL2_API_D3D_STYLE || apiKind == 0xC0000 || apiKind == CIL2_API_VIDEO_ALT;
}

bool isPointCoordInput(const STM_PS_SHADER_INFO_V7Q& info, uint32_t input) {
    const ScmComponentTable& t = info.inputDecl;
    if (!t.entries) return false;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.entries[i].semantic == kPointCoordDecl && t.entries[i].slot == input) return true;
    return false;
}

}  // namespace

extern "C" {

void stmUpdateQuad2X2Mode(CIL2Server_v7q* server, const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps,
                          uint32_t** pos) {
    if (!server || !ps || !pos || !*pos) return;
    const STM_PS_SHADER_INFO_V7Q* info = infoOf(ps);
    const bool writes =
        om && info && (om->flagByte[0] & om->colorWriteRtMask & om->flagByte[3] & info->outputFlag) != 0;
    const uint32_t value = stmLinkedDrawWord(om) == 0 && writes ? 0 : kQuad2x2Bit;
    put(pos, {cmdRegWriteMasked(hwreg::Iu_Ctrl), value, kQuad2x2Bit});
}

void stmUpdateOmA2CState(CIL2Server_v7q* server, const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps,
                         uint32_t** pos) {
    if (!server || !pos || !*pos) return;
    const uint32_t a = ps && om ? (om->alphaToCoverage >> 1) & 1 : 0;
    uint32_t x = a;
    if (a2cFollowsShader(server->apiKind)) {
        const STM_PS_SHADER_INFO_V7Q* info = infoOf(ps);
        x = a & ~((info ? info->flagByte : 0u) >> 4) & 1;
    }
    put(pos, {cmdRegWriteMasked(hwreg::Ps_Out_Cfg), a << 2, 4, cmdRegWriteMasked(hwreg::Zs_Req_Ctrl), a << 22 | x << 27,
              0x8400000});
}

void stmSetFfcConfig_v7q(CIL2Server_v7q* server, uint32_t index, uint32_t** pos, uint32_t flush) {
    if (!server) return;
    uint32_t dwords = kFfcConfigDwords;
    if (flush)
        dwords +=
            rmInsertTBRBeginCmd_v7q(server, nullptr) + rmInsertTBREndCmd_v7q(server, nullptr) + 16 + kFfcSyncDwords;
    HwmCmdSpace space(server, pos, dwords);
    if (!space.ok()) return;
    if (flush) {
        hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_ALL, space.pos(), 0);
        for (uint32_t code : kFfcConfigSyncs) hwmSendInternalFenceWaitPair_v7q(server, code, space.pos());
    }
    put(space.pos(), {cmdRegWriteMasked(hwreg::Ff_Glb_Ctrl), index == 0 ? 0x40u : 0u, 0x1C0});
    space.commit(true);
}

void stmUpdateIuIntpMode_v7q(CIL2Server_v7q* server, const STM_PSHADER_V7Q* ps, const STM_OM_STATE_V7Q* om,
                             uint32_t** pos) {
    if (!server || !ps || !pos || !*pos) return;
    const STM_PS_SHADER_INFO_V7Q* info = infoOf(ps);
    std::array<uint32_t, kIntpWords> packed{};
    bool forced = false;
    if (info) {
        const uint8_t omFlags = om ? om->flags : 0;
        const bool linked = stmLinkedDrawWord(om) != 0;
        const bool flat = (omFlags & 0x8) != 0;
        const bool pointInputs = om && (om->alphaToCoverage & 0x80) && (omFlags & 0x1);
        // A shader cannot declare more inputs than the interpolation words hold.
        const uint32_t inputs = std::min(info->inputCount, STM_PS_MAX_INPUTS);
        for (uint32_t i = 0; i < inputs; ++i) {
            uint32_t t = info->interpMode[i];
            if (!linked && (t == 1 || t == 2))
                t = flat ? 1 : 0;
            else if (flat && t == 0)
                t = 1;
            else if (t == 3 && !(info->flagByte & 0x10) && server->apiKind != CIL2_API_3D)
                t = 4;
            if (pointInputs && isPointCoordInput(*info, i)) {
                t = 1;
                forced = true;
            }
            packed[i / kIntpModesPerWord] |= (t & 7) << (3 * (i % kIntpModesPerWord));
        }
    }
    const uint32_t f = forced ? kForcedIntpBit : 0;
    put(pos, {cmdRegWriteMasked(hwreg::Resolution_Ctrl), f, f, cmdRegWrite(hwreg::Iu_Intp_Mode, kIntpWords)});
    for (uint32_t w : packed) *(*pos)++ = w;
}

void stmUpdatePmUavSlot_v7q(CIL2Server_v7q*, uint32_t**) {}

uint32_t* stmProgramAllocation_v7q(CIL2Server_v7q* server, const CIL2_AllocationState* states, uint32_t* header,
                                   uint32_t block, uint32_t reg, uint32_t driverId, uint32_t firstIndex, uint32_t count,
                                   uint32_t access) {
    if (!server || !states || !states->table || !header || driverId >= MM_SLOT_KINDS) return header;
    const uint64_t first = uint64_t(SlotBase[driverId]) + firstIndex;
    // Entries past the tracking table are not there to program.
    const uint32_t entries =
        first >= states->tableSize ? 0 : uint32_t(std::min<uint64_t>(count, states->tableSize - first));
    int64_t last = -1;
    for (uint32_t i = 0; i < entries; ++i) {
        const __SvcTrackedAllocation& e = states->table[first + i];
        __SvcAllocation* const allocation = cmTrackedAllocation(e);
        uint32_t* word = header + 1 + i;
        *word = 0;
        if (!allocation) continue;
        last = i;
        const uint64_t reserved = mmGetReservedPhyAddr(allocation);
        if (reserved) {
            // Memory at a fixed address is never patched: the word must carry it.
            *word = program_allocation_v7q_helper(0, driverId, reserved + e.offset);
            continue;
        }
        // The kernel writes the address at submission.
        if (server->pService) {
            CMARG_ADDALLOCATION arg{allocation, uint8_t(access), uint32_t(first + i), driverId, e.offset, word};
            cmAddAllocation(server->pService, &arg);
        }
    }
    if (last < 0) return header;
    const uint32_t used = uint32_t(last) + (stmIsTwoWordAddress(driverId) ? 2 : 1);
    // The high word of a two-word address follows the last entry.
    if (used > uint32_t(last) + 1) header[used] = 0;
    *header = cmdRegWrite(hwRegisterAt(block, reg), used);
    return header + 1 + used;
}

void stmUpdateFfcUavEnable(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance) {
    if (!server || !instance) return;
    STM_DIRTY_STATE_V7Q& d = server->stmDirty;
    const uint8_t bit = uint8_t((instance->desc.propBytes[kFfcUavPropByte] >> 7) & 1) << 3;
    if ((d.secondDirty & 0x8) != bit) d.stateDirty |= 0x4;
    d.secondDirty = uint8_t((d.secondDirty & ~0x8) | bit);
}

uint32_t stmUpdateFfcConfig_v7q(CIL2Server_v7q* server, const STM_OM_STATE_V7Q*, uint32_t**) {
    return server ? server->zlx.lastInstance : 0;
}

void stmDirtyShareDirtyMask(CIL2Server_v7q* server) {
    if (!server) return;
    server->stmDirty.sharedDirty = 0xFFFFFFFF;
    server->stmDirty.secondDirty = 0xF3;
}

void TBRSetStatus(CIL2Server_v7q* server, uint32_t status) {
    if (!server || status > RM_TBR_STATUS_ENDED) return;
    rmTbrStatus(server) = status;
}

uint32_t stmDumpBufferEscape_v7q(CIL2Server_v7q*, const void* data, uint32_t length, const char* name) {
    constexpr uint32_t kNameBytes = 30;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(kNameBytes) + length]());
    if (!buffer) return 1;
    if (name) {
        // The name field always ends in a terminator.
        size_t n = 0;
        while (n + 1 < kNameBytes && name[n]) ++n;
        std::copy(name, name + n, buffer.get());
    }
    if (data && length) std::copy_n(static_cast<const uint8_t*>(data), length, buffer.get() + kNameBytes);
    return 0;
}

}  // extern "C"
