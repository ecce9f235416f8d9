// The routines that write the video engine's command words into a
// submission (the kickoff decides which and in what order).
#include "Server/vpm/Video/vpm_command_words.h"

#include <atomic>
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr int32_t kEmitFailed = -1;
// Sub-buffer of the work allocation that register 253 names.
constexpr uint32_t kWorkSubBuffer = 30;
constexpr uint32_t kRangeCheckOffset = 10240;
constexpr uint32_t kEncodeRegisterBytes = 104;

// The group counter of the engine starts, shared by every device of the
// process (kinds 3, 4 and 6 carry it from one submission to the next).
// Displays submit on threads of their own: the start that closes a group
// moves the counter on with one atomic increment.
std::atomic<uint32_t> engineGroupCounter{0};

bool present(const MM_ALLOCATION_V7Q* a) { return a && a->hAllocation; }

uint32_t patchEngine(const VCPCommandRecord* r) { return r->videoCoreIndex == 1 ? 8 : 7; }

// The units a per-unit routine writes, in order.
struct Units {
    bool unit0, unit1;
};
Units unitsOf(bool fenceWords, bool encode) { return {!encode, fenceWords || encode}; }
// The end and signal syncs: a wait with fence words stays on unit 0.
Units syncUnits(uint32_t waitFlag, bool fenceWords, bool encode) {
    Units units = unitsOf(fenceWords, encode);
    if ((waitFlag & 1) && fenceWords) units.unit1 = false;
    return units;
}

void dump(const VCPCommandRecord* r, const uint32_t* header, uint32_t count) {
    if (r->bciDump) vpmi9_BciDumpWrite(r->bciDump, *header, header + 1, count);
}

void emitAddress(VPM9_MemMan_v7q* memMan, const VCPCommandRecord* r, uint32_t** cursor, MM_ALLOCATION_V7Q* a,
                 uint32_t usage, uint32_t write, uint32_t offset) {
    vpmi9_EmitAllocationAddress(memMan, cursor, a, usage, write, offset, 0, patchEngine(r));
}

// A register block whose first two values are an allocation's address.
void emitAddressRegister(VPM9_MemMan_v7q* memMan, VCPCommandRecord* r, uint32_t** cursor, uint32_t unit, uint32_t reg,
                         MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t usage, const uint32_t* more,
                         uint32_t moreCount, bool lowBitsOne) {
    uint32_t* header = *cursor;
    *(*cursor)++ = vcpRegisterWrite(unit, reg, 2 + moreCount);
    emitAddress(memMan, r, cursor, a, usage, 1, offset);
    if (lowBitsOne) header[1] = (header[1] & ~0x3fu) | 1;
    for (uint32_t i = 0; i < moreCount; ++i) *(*cursor)++ = more[i];
    dump(r, header, 2 + moreCount);
}

void emitValue(VCPCommandRecord* r, uint32_t** cursor, uint32_t unit, uint32_t reg, uint32_t value) {
    vpmi9_EmitRegisterBlock(r, cursor, unit, reg, 1, &value);
}

bool errorDetectKind(uint32_t kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 10; }

// One 0xD word as the end and signal syncs build it.
uint32_t endSyncWord(const VCPCommandRecord* r, uint32_t unit, uint32_t wait, bool end) {
    return vcpSyncWord(unit, r->vcpKind) | ((wait & 1) ? uint32_t(VCP_SYNC_WAIT_BITS) : 0u) |
           (end ? uint32_t(VCP_SYNC_END) : 0u);
}

bool endMarkerWanted(const VCPCommandRecord* r, uint32_t endFlag) {
    return endFlag && !(r->vcpKind == VCP_KIND_H264_SECOND_PATH && !r->lastGroupFlag);
}

}  // namespace

uint32_t vpmi9_EngineGroupCounter(void) { return engineGroupCounter.load(); }
void vpmi9_SetEngineGroupCounter(uint32_t value) { engineGroupCounter.store(value); }

int32_t vpmi9_EmitRegisterBlock(VCPCommandRecord* r, uint32_t** cursor, uint32_t unit, uint32_t first, uint32_t count,
                                uint32_t const* values) {
    uint32_t* header = *cursor;
    *header = vcpRegisterWrite(unit, first, count);
    memcpy(header + 1, values, count * sizeof(uint32_t));
    *cursor += 1 + count;
    dump(r, header, count);
    return 0;
}

void vpmi9_RegisterModeWord(CIL2Server_v7q* server, const VCPCommandRecord* r, uint32_t* out) {
    const CIL2_VIDEO_SETTINGS_V7Q& v = server->video;
    *out = (v.VideoErrorMask & 0xffffff) | 0x20000000 | (errorDetectKind(r->vcpKind) ? (v.ErrorDetect & 1) << 24 : 0);
}

void vpmi9_RegisterRangeWord(const VCPCommandRecord* r, uint32_t* out) { *out = (r->rangeCheckMode2 & 1) << 7; }

void vpmi9_RegisterControlWord(CIL2Server_v7q* server, const VCPCommandRecord* r, uint32_t* out) {
    *out = 0x0BC4 | (r->memSwizzle & 1) << 4 | (server->options.Vp9PartitionProbSelect & 1) << 14;
}

void vpmi9_RegisterKindWord(const VCPCommandRecord* r, uint32_t* out) { *out = r->vcpKind & 0xff; }

void vpmi9_RegisterPerfWord(uint32_t* out) { *out = 1; }

void vpmi9_RegisterWord92(const VCPCommandRecord* r, uint32_t* out) { *out = r->register92Value; }

int32_t vpmi9_EmitFrameRegisters(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r,
                                 uint32_t** cursor, bool fenceWords, bool encode) {
    const CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
    const uint32_t kind = r->vcpKind;
    const bool decode = vcpIsDecode(kind);
    const Units units = unitsOf(fenceWords, encode);
    MM_ALLOCATION_V7Q* work = present(r->workAllocation) ? r->workAllocation : nullptr;

    if (video.VideoCmdFlag && fenceWords && work) {
        const uint32_t sixteen = 16;
        emitAddressRegister(memMan, r, cursor, 1, 253, work, memMan->GetAllocationOffset(kWorkSubBuffer, 0),
                            VCP_USAGE_COUNTERS, &sixteen, 1, false);
    }

    uint32_t words[4];
    vpmi9_RegisterModeWord(server, r, &words[0]);
    vpmi9_RegisterRangeWord(r, &words[1]);
    vpmi9_RegisterControlWord(server, r, &words[2]);
    vpmi9_RegisterKindWord(r, &words[3]);
    if (!encode) vpmi9_EmitRegisterBlock(r, cursor, 0, 0, 4, words);
    vpmi9_EmitRegisterBlock(r, cursor, 1, 0, 4, words);

    const uint32_t rangeCheck = server->options.VideoMEMRANGECHECK;
    if ((rangeCheck & 2) && work) {
        const bool skipHead = (rangeCheck & 4) != 0;
        const uint32_t bytes = skipHead ? kRangeCheckOffset : work->desc.size;
        for (uint32_t unit = 0; unit < 2; ++unit)
            if (unit ? units.unit1 : units.unit0)
                emitAddressRegister(memMan, r, cursor, unit, 4, work, skipHead ? kRangeCheckOffset : 0,
                                    VCP_USAGE_COUNTERS, &bytes, 1, false);
    }

    if (decode && r->decodeRegisterBlock) vpmi9_EmitRegisterBlock(r, cursor, 0, 8, 25, r->decodeRegisterBlock);

    if (video.MbPerfDump) {
        const bool perfKind = kind == 3 || kind == 4 || kind == 10 || kind == 13;
        if (perfKind && present(r->auxAllocation0))
            emitAddressRegister(memMan, r, cursor, 0, 50, r->auxAllocation0, 1, VCP_USAGE_COUNTERS, nullptr, 0, true);
        if ((perfKind || kind == VCP_KIND_H264_ENCODE) && work) {
            uint32_t one = 0;
            vpmi9_RegisterPerfWord(&one);
            emitValue(r, cursor, 1, 52, one);
        }
        if (kind == VCP_KIND_H264_ENCODE) {
            const struct {
                uint32_t reg;
                MM_ALLOCATION_V7Q* a;
            } rows[] = {{53, r->auxAllocation0}, {55, r->auxAllocation1}, {57, r->auxAllocation2}};
            for (const auto& row : rows)
                if (present(row.a))
                    emitAddressRegister(memMan, r, cursor, 1, row.reg, row.a, 1, VCP_USAGE_COUNTERS, nullptr, 0, true);
        }
    }

    if (kind == VCP_KIND_HEVC) emitValue(r, cursor, 0, 60, video.HevcPerfCountMode);
    if (decode) emitValue(r, cursor, 1, 79, kind == VCP_KIND_VC1 ? 0 : 0x40000000);

    if (vcpIsEncode(kind) && r->encodeRegisterBlock) {
        // The engine takes the block's second half first.
        uint32_t values[kEncodeRegisterBytes / 4];
        memcpy(values, r->encodeRegisterBlock + 52, 52);
        memcpy(values + 13, r->encodeRegisterBlock, 52);
        vpmi9_EmitRegisterBlock(r, cursor, fenceWords || encode ? 1 : 0, 66, 26, values);
    }

    if (decode && fenceWords) {
        uint32_t value = 0;
        vpmi9_RegisterWord92(r, &value);
        emitValue(r, cursor, 0, 92, value);
    }
    return 0;
}

int32_t vpmi9_EmitIndirectCall(VCPCommandRecord* r, CIL2Server_v7q*, uint32_t** cursor) {
    if (!r->sharedWorkBuffer) return kEmitFailed;
    uint32_t* header = *cursor;
    header[0] = VCP_INDIRECT_CALL_HEADER;
    header[1] = uint32_t(r->sharedWorkBuffer);
    header[2] = uint32_t(r->sharedWorkBuffer >> 32);
    header[3] = r->sharedWorkBufferBytes >> 2;
    *cursor += 4;
    dump(r, header, 3);
    return 0;
}

int32_t vpmi9_EmitSliceFetch(CIL2Server_v7q* server, uint32_t** cursor, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r,
                             uint32_t i) {
    if (!present(r->bitstreamAllocation) || i >= VCP_MAX_COMMANDS) return kEmitFailed;
    uint32_t* header = *cursor;
    *(*cursor)++ = vcpSliceFetch(server->video.VideoCmdFlag != 0, r->pictureStructureKind);
    emitAddress(memMan, r, cursor, r->bitstreamAllocation, VCP_USAGE_BITSTREAM, 0, r->commandOffset[i]);
    *(*cursor)++ = r->commandSize[i];
    dump(r, header, 3);
    return 0;
}

VcpEngineGroup vpmi9_EngineStartGroup(const VCPCommandRecord* r, uint32_t i, uint32_t unit) {
    const uint32_t n = r->commandCount;
    const uint32_t kind = r->vcpKind;
    if (kind == VCP_KIND_H264_SECOND_PATH) {
        const bool last = r->lastGroupFlag && i + 1 == n;
        // Read and moved on in one step: two displays closing a group at the
        // same time must each count.
        const uint32_t G = last && unit == 1 ? engineGroupCounter.fetch_add(1) : engineGroupCounter.load();
        return {G, last};
    }
    if (kind == VCP_KIND_H264 || kind == VCP_KIND_H264_MARKED) {
        const uint32_t G = engineGroupCounter.load();
        const uint32_t group = G + (i * (4 - G)) / n;
        const bool last = group < G + ((i + 1) * (4 - G)) / n;
        if (last && i + 1 == n && unit == 1) engineGroupCounter.store(0);
        return {group, last};
    }
    const uint32_t group = (4 * i) / n;
    return {group, group < (4 * i + 4) / n || i + 1 == n};
}

int32_t vpmi9_EmitEngineStart(CIL2Server_v7q*, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r, uint32_t** cursor,
                              uint32_t i, bool fenceWords, bool encode) {
    if (!present(r->parameterAllocation) || !present(r->contextAllocation) || i >= VCP_MAX_COMMANDS ||
        i >= r->commandCount)
        return kEmitFailed;
    const Units units = unitsOf(fenceWords, encode);
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (!(unit ? units.unit1 : units.unit0)) continue;
        const VcpEngineGroup g = vpmi9_EngineStartGroup(r, i, unit);
        uint32_t* header = *cursor;
        *(*cursor)++ = vcpEngineStart(unit, r->sequenceIndex, r->dumpIndex) | (g.group & 3) << 8 |
                       (g.last ? VCP_ENGINE_START_LAST : 0);
        emitAddress(memMan, r, cursor, r->parameterAllocation, VCP_USAGE_STATUS, r->vcpKind == VCP_KIND_VC1,
                    r->commandParameterOffset[i]);
        if (unit == 0) {
            *(*cursor)++ = 0;
            *(*cursor)++ = 0;
        }
        emitAddress(memMan, r, cursor, r->contextAllocation, VCP_USAGE_CONTEXT, 0, r->contextOffset);
        dump(r, header, unit ? 4 : 6);
    }
    return 0;
}

int32_t vpmi9_EmitTimeoutSync(VCPCommandRecord* r, uint32_t** cursor, uint32_t timeoutFlag, uint32_t value,
                              bool fenceWords, bool encode) {
    const Units units = unitsOf(fenceWords, encode);
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (!(unit ? units.unit1 : units.unit0)) continue;
        const uint32_t base = vcpSyncWord(unit, r->vcpKind);
        uint32_t* header = *cursor;
        if (timeoutFlag) {
            *(*cursor)++ = base | VCP_SYNC_TIMEOUT | 1u << VCP_SYNC_LENGTH_SHIFT;
            *(*cursor)++ = value;
            dump(r, header, 1);
        } else {
            *(*cursor)++ = base;
            dump(r, header, 0);
        }
        header = *cursor;
        *(*cursor)++ = base;
        dump(r, header, 0);
    }
    return 0;
}

int32_t vpmi9_EmitEndSync(VCPCommandRecord* r, uint32_t** cursor, uint32_t waitFlag, uint32_t endFlag, bool fenceWords,
                          bool encode) {
    const Units units = syncUnits(waitFlag, fenceWords, encode);
    const bool end = endMarkerWanted(r, endFlag);
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (!(unit ? units.unit1 : units.unit0)) continue;
        uint32_t* header = *cursor;
        *(*cursor)++ = endSyncWord(r, unit, waitFlag, end) | (end ? 1u << VCP_SYNC_LENGTH_SHIFT : 0);
        if (end) *(*cursor)++ = VCP_END_MARKER;
        dump(r, header, end ? 1 : 0);
    }
    return 0;
}

int32_t vpmi9_EmitSignalSync(VCPCommandRecord* r, uint32_t** cursor, uint32_t waitFlag, uint32_t endFlag,
                             bool fenceWords, bool encode) {
    const Units units = syncUnits(waitFlag, fenceWords, encode);
    const bool end = endMarkerWanted(r, endFlag);
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (!(unit ? units.unit1 : units.unit0)) continue;
        uint32_t* header = *cursor;
        *(*cursor)++ = endSyncWord(r, unit, waitFlag, end);
        dump(r, header, 0);
        vpmi9_EmitSemaphoreSignal(nullptr, cursor, r->queueIds[unit], r->fenceBase, unit);
    }
    return 0;
}

int32_t vpmi9_EmitFlushRequests(VCPCommandRecord* r, uint32_t** cursor, bool unit1) {
    const uint32_t word = VCP_FLUSH_WORD | (unit1 ? 1u : 0u) << 24;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < VCP_COMPRESSION_ENTRIES; ++i) {
        if (r->flushRequest[i]) {
            *(*cursor)++ = word;
            previous = word;
            if (r->bciDump) vpmi9_BciDumpWrite(r->bciDump, word, nullptr, 0);
        } else if (r->flushRequestDump[i] && r->bciDump) {
            vpmi9_BciDumpWrite(r->bciDump, previous, nullptr, 0);
        }
    }
    return 0;
}

int32_t vpmi9_EmitChannelSignature(VCPCommandRecord* r, VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* a,
                                   uint32_t byteOffset, uint32_t usage, uint32_t** cursor, uint32_t channel,
                                   uint32_t words, uint32_t unit) {
    if (!present(a)) return kEmitFailed;
    uint32_t* header = *cursor;
    *(*cursor)++ = vcpChannelStore(unit, channel, words);
    emitAddress(memMan, r, cursor, a, usage, 1, byteOffset);
    dump(r, header, 2);
    return 0;
}

int32_t vpmi9_EmitChannelSignatures(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r,
                                    uint32_t** cursor, bool fenceWords, bool encode) {
    const uint32_t chip = server->pHWMInfo ? server->pHWMInfo->chipId : 0;
    if (r->vcpKind == VCP_KIND_H264_SECOND_PATH || r->syncMode == VCP_SYNC_NO_ALLOCATION || chip != VCP_SIGNATURE_CHIP)
        return 0;
    const uint32_t count = !encode && fenceWords ? 12 : encode ? 10 : 0;
    int32_t status = 0;
    for (uint32_t c = 0; c < count; ++c) {
        if (!(server->video.VideoSigsQueried >> c & 1)) continue;
        const int32_t s = vpmi9_EmitChannelSignature(r, memMan, r->signatureAllocation, 8 * c, VCP_USAGE_SIGNATURE,
                                                     cursor, kVcpChannels[c].id, 2, c < 10 ? 1 : 0);
        if (s < 0) status = s;
    }
    return status;
}

void vpmi9_EmitSemaphoreSignal(void*, uint32_t** cursor, uint32_t slot, uint32_t value, uint32_t unit) {
    *(*cursor)++ = vcpSemaphoreSignal(unit, slot);
    *(*cursor)++ = value & 0xffff;
}

void vpmi9_EmitSemaphoreWait(CIL2Server_v7q* server, uint32_t** cursor, uint32_t slot, uint32_t value, uint32_t flag) {
    *(*cursor)++ = vcpSemaphoreWait(slot, value, server->video.VideoCmdFlag && flag);
}

int32_t vpmi9_EmitFenceWrite(CIL2Server_v7q*, VPM9_MemMan_v7q* memMan, uint32_t** cursor, uint32_t slot, uint64_t value,
                             MM_ALLOCATION_V7Q* a, uint32_t unit) {
    if (!present(a)) return kEmitFailed;
    *(*cursor)++ = vcpMemoryWrite(unit);
    const uint32_t engine = slot == 2 || slot == 3 || slot == 5 ? 8 : 7;
    vpmi9_EmitAllocationAddress(memMan, cursor, a, VCP_USAGE_FENCE, 1, VCP_FENCE_ENTRY_BYTES * slot, 0, engine);
    *(*cursor)++ = uint32_t(value);
    *(*cursor)++ = uint32_t(value >> 32);
    return 0;
}

uint32_t vpmi9_PreSubmitHook(CIL2Server_v7q*, VPM9_MemMan_v7q*, VCPCommandRecord*) { return 0; }
