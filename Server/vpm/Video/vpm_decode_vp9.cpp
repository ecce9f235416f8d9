// The VP9 decode device: engine resources with the probability area, the
// parameter block of a frame, the carried frame state and the submission.
#include "Server/vpm/Video/vpm_decode_vp9.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/Video/vpm_vpx_tables.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kMissing = 127;  // a reference entry of 254 or 255

// Buffer types of the work allocation.
enum : uint32_t {
    kWorkHead = 0,
    kWorkProbabilities = 5,
    kWorkMotion = 9,  // one motion-vector buffer per render-target allocation
    kWorkMotionPrevious = 10,
    kWorkSuperblocks = 11,
    kWorkRows = 12,
    kWorkSmall = 30,
    kWorkLayoutEnd = 32,
};

uint32_t bitsOf(uint32_t v, uint32_t from, uint32_t count) { return (v >> from) & ((1u << count) - 1); }
uint16_t u16At(const uint8_t* p, uint32_t at) { return uint16_t(p[at] | p[at + 1] << 8); }
uint32_t u32At(const uint8_t* p, uint32_t at) {
    uint32_t v;
    memcpy(&v, p + at, sizeof v);
    return v;
}

// What the block derives from the picture record.
struct Vp9Frame {
    uint32_t wm1, hm1, w, h;
    uint32_t inter, intra;
    uint32_t ref[4], sign[4];  // 1-3
    uint32_t idx;
    uint32_t plainInter;
    uint32_t contextIndex;
    uint32_t lossless;
};

Vp9Frame frameOf(const uint8_t* p) {
    Vp9Frame f{};
    f.wm1 = u16At(p, 4);
    f.hm1 = u16At(p, 6);
    f.w = f.wm1 + 1;
    f.h = f.hm1 + 1;
    f.inter = p[0] & 1u;
    f.intra = !f.inter || (p[0] & 0x20) ? 1 : 0;
    for (uint32_t k = 1; k <= 3; ++k) {
        f.ref[k] = p[k] >> 1;
        f.sign[k] = p[k] & 1u;
    }
    f.idx = bitsOf(u16At(p, 8), 5, 4);
    f.plainInter = (p[0] & 0x21) == 1 ? 1 : 0;
    f.contextIndex = bitsOf(p[8], 3, 2);
    const uint32_t deltas = u16At(p, 20);
    f.lossless = p[19] == 0 && bitsOf(deltas, 0, 15) == 0 ? 1 : 0;
    return f;
}

// The reference mode: odd values use the default context.
uint32_t referenceMode(const uint8_t* p, const Vp9Frame& f) {
    const bool differs2 = f.sign[2] != f.sign[1], differs3 = f.sign[3] != f.sign[1];
    if (!f.plainInter || (p[9] & 0x80)) return differs2 || differs3 ? 3 : 1;
    return differs2 || differs3 ? 2 : 0;
}

// A scale word of a reference of recorded size rw x rh against the frame:
// 14-bit fixed point per axis, the frame size taken in 16 bits.
uint32_t scaleWord(uint32_t rw, uint32_t rh, uint32_t w, uint32_t h) {
    const uint32_t w16 = w & 0xFFFF, h16 = h & 0xFFFF;
    const uint32_t x = w16 ? rw * 16384 / w16 : 0;
    const uint32_t y = h16 ? rh * 16384 / h16 : 0;
    return x | y << 16;
}

// A view of one buffer of the picture as CPU bytes; null when it has none.
const uint8_t* bufferBytes(const DecodeBufferSlot& slot) {
    return slot.cpu ? static_cast<const uint8_t*>(slot.cpu) + slot.offset : nullptr;
}

}  // namespace

void vpmVp9RemapTable(uint8_t* out) {
    // Every thirteenth probability (7, 20, ... 254) comes first, then the
    // others in order.
    uint32_t n = 0;
    for (uint32_t v = 7; v <= 254; v += 13) out[n++] = uint8_t(v - 1);
    for (uint32_t v = 1; v <= 253 && n < VP9_REMAP_BYTES; ++v)
        if ((v + 6) % 13 != 0) out[n++] = uint8_t(v - 1);
}

namespace {

template <typename T, std::size_t N>
uint8_t* put(uint8_t* out, const T (&table)[N]) {
    for (std::size_t k = 0; k < N; ++k) *out++ = uint8_t(table[k]);
    return out;
}

// Row `row` of a per-component table of `width` values.
template <std::size_t N>
uint8_t* putRow(uint8_t* out, const uint8_t (&table)[N], uint32_t row, uint32_t width) {
    memcpy(out, table + row * width, width);
    return out + width;
}

constexpr uint32_t kQuantEntries = 256;  // one row (8-bit) of each lookup

}  // namespace

void vpmVp9DefaultContext(uint8_t* out) {
    uint8_t* at = out;
    at = put(at, kVpxVp9CoefProbs4x4);
    at = put(at, kVpxVp9CoefProbs8x8);
    at = put(at, kVpxVp9CoefProbs16x16);
    at = put(at, kVpxVp9CoefProbs32x32);
    at = put(at, kVpxVp9TxProbs32x32);
    at = put(at, kVpxVp9TxProbs16x16);
    at = put(at, kVpxVp9TxProbs8x8);
    at = put(at, kVpxVp9SkipProbs);
    at = put(at, kVpxVp9YModeProbs);
    at = put(at, kVpxVp9UvModeProbs);
    at = put(at, kVpxVp9PartitionProbs);
    at = put(at, kVpxVp9InterpFilterProbs);
    at = put(at, kVpxVp9InterModeProbs);
    at = put(at, kVpxVp9IsInterProbs);
    at = put(at, kVpxVp9CompModeProbs);
    at = put(at, kVpxVp9SingleRefProbs);
    at = put(at, kVpxVp9CompRefProbs);
    at = put(at, kVpxVp9MvJointProbs);
    for (uint32_t c = 0; c < 2; ++c) {
        at = putRow(at, kVpxVp9MvSignProbs, c, 1);
        at = putRow(at, kVpxVp9MvClassProbs, c, 10);
        at = putRow(at, kVpxVp9MvClass0BitProbs, c, 1);
        at = putRow(at, kVpxVp9MvBitsProbs, c, 10);
        at = putRow(at, kVpxVp9MvClass0FrProbs, c, 6);
        at = putRow(at, kVpxVp9MvFrProbs, c, 3);
        at = putRow(at, kVpxVp9MvClass0HpProbs, c, 1);
        at = putRow(at, kVpxVp9MvHpProbs, c, 1);
    }
}

static_assert(4 * sizeof kVpxVp9CoefProbs4x4 + sizeof kVpxVp9TxProbs32x32 + sizeof kVpxVp9TxProbs16x16 +
                      sizeof kVpxVp9TxProbs8x8 + sizeof kVpxVp9SkipProbs + sizeof kVpxVp9YModeProbs +
                      sizeof kVpxVp9UvModeProbs + sizeof kVpxVp9PartitionProbs + sizeof kVpxVp9InterpFilterProbs +
                      sizeof kVpxVp9InterModeProbs + sizeof kVpxVp9IsInterProbs + sizeof kVpxVp9CompModeProbs +
                      sizeof kVpxVp9SingleRefProbs + sizeof kVpxVp9CompRefProbs + sizeof kVpxVp9MvJointProbs +
                      sizeof kVpxVp9MvSignProbs + sizeof kVpxVp9MvClassProbs + sizeof kVpxVp9MvClass0BitProbs +
                      sizeof kVpxVp9MvBitsProbs + sizeof kVpxVp9MvClass0FrProbs + sizeof kVpxVp9MvFrProbs +
                      sizeof kVpxVp9MvClass0HpProbs + sizeof kVpxVp9MvHpProbs ==
                  VP9_PROBABILITY_TABLES_BYTES,
              "the default tables fill a context's 2,039 bytes");
static_assert(sizeof kVpxVp9CoefProbs8x8 == sizeof kVpxVp9CoefProbs4x4 &&
                  sizeof kVpxVp9CoefProbs16x16 == sizeof kVpxVp9CoefProbs4x4 &&
                  sizeof kVpxVp9CoefProbs32x32 == sizeof kVpxVp9CoefProbs4x4,
              "432 coefficient probabilities per transform size");

void vpmVp9QuantTables(uint8_t* out) {
    static_assert(2 * 2 * kQuantEntries == VP9_QUANT_BYTES, "two lookups of 256 u16");
    for (uint32_t q = 0; q < kQuantEntries; ++q) {
        out[2 * q] = uint8_t(kVpxVp9DcQlookup[q]);
        out[2 * q + 1] = uint8_t(kVpxVp9DcQlookup[q] >> 8);
        out[512 + 2 * q] = uint8_t(kVpxVp9AcQlookup[q]);
        out[512 + 2 * q + 1] = uint8_t(kVpxVp9AcQlookup[q] >> 8);
    }
}

Vp9MotionSizes vpmVp9MotionSizes(uint32_t widthMinus1, uint32_t heightMinus1) {
    Vp9MotionSizes s{};
    s.columns = (widthMinus1 + 64) >> 6;
    s.rows = (heightMinus1 + 64) >> 6;
    s.m1 = ((((s.columns + 31) >> 5) * s.rows * 32 + 63) & ~63u) + s.rows * s.columns * 672;
    s.m2 = s.rows * s.columns * 384;
    return s;
}

CIL2DecodeDevice* NewCIL2DecodeDevice_VP9(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_VP9(storedType);
}

CIL2DecodeDevice_VP9::CIL2DecodeDevice_VP9(uint32_t type) : CIL2DecodeDevice(type) {}

void CIL2DecodeDevice_VP9::releaseVp9Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    for (MM_ALLOCATION_V7Q& a : surVp9QuantTable) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
    laidOutM1 = laidOutM2 = 0;
}

uint32_t CIL2DecodeDevice_VP9::Destroy() {
    if (server) releaseVp9Allocations();
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_VP9::CheckBufferSet(uint32_t mask) {
    const uint32_t needed = vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_IVQM) |
                            vpmBufferBit(VPM_BUFFER_SLCT) | vpmBufferBit(VPM_BUFFER_BITS);
    return (mask & needed) == needed ? 1 : 0;
}

// The engine checks the frame itself; only a record too short to read is
// refused here.
uint32_t CIL2DecodeDevice_VP9::CheckPictureParameters(const void* data) {
    return pictureParametersShort(data, VP9_PICTURE_BYTES) ? 1 : 0;
}

const char* CIL2DecodeDevice_VP9::GetModeName() { return deviceType == 45 ? "DECODE_VP9_VLD \r\n" : nullptr; }

uint32_t CIL2DecodeDevice_VP9::createWorkBuffer(const uint8_t* segmentation) {
    const uint32_t wd = width, hd = height;
    const uint32_t count = renderTarget && renderTarget->SubResourceCount ? renderTarget->SubResourceCount : 1;
    // The motion-vector buffers are addressed with each frame's own sizes:
    // they are laid out for the largest frame the device takes.
    const Vp9MotionSizes largest = vpmVp9MotionSizes(wd ? wd - 1 : 0, hd ? hd - 1 : 0);
    laidOutM1 = motion.m1 > largest.m1 ? motion.m1 : largest.m1;
    laidOutM2 = motion.m2 > largest.m2 ? motion.m2 : largest.m2;
    const uint32_t superblocks = (((hd + 64) >> 3) * ((wd + 64) >> 3) / 2 + 255) & ~255u;
    memMan.SetBufferLayout(kWorkHead, 4096, 32, 1);
    memMan.SetBufferLayout(kWorkProbabilities, 256 + VP9_CONTEXTS * VP9_CONTEXT_BYTES + superblocks, 32, 1);
    memMan.SetBufferLayout(kWorkMotion, laidOutM1 * count, 32, 1);
    memMan.SetBufferLayout(kWorkMotionPrevious, laidOutM2, 32, 1);
    memMan.SetBufferLayout(kWorkSuperblocks, ((hd + 64) >> 6) * ((wd + 64) >> 6) * 2048, 512, 1);
    memMan.SetBufferLayout(kWorkRows, (hd + 64) & ~31u, 512, 1);
    memMan.SetBufferLayout(kWorkSmall, 16, 32, 1);
    memMan.SetBufferLayout(kWorkLayoutEnd, 32, 32, 1);
    if (const CORE_STATUS s = memMan.CreateAllocation(
            &surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkLayoutEnd, 0), kPoolLocal, 0, 1, 0))
        return uint32_t(s);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    if (uint32_t s = vpmi9_ClearAllocationRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkHead, 0),
                                                memMan.GetBufferSize(kWorkHead)))
        return s;
    // The probability area: the remapping table, then the default context
    // (the format's default tables; the segment probabilities follow them).
    uint8_t area[256 + VP9_CONTEXTS * VP9_CONTEXT_BYTES] = {};
    vpmVp9RemapTable(area);
    uint8_t* defaults = area + 256 + VP9_DEFAULT_CONTEXT * VP9_CONTEXT_BYTES;
    vpmVp9DefaultContext(defaults);
    if (segmentation[0] & 1) {
        memcpy(defaults + 9, segmentation + 9, 3);
        memcpy(defaults + VP9_PROBABILITY_TABLES_BYTES, segmentation + 1, 7);
    }
    return vpmi9_UploadToAllocationAt(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkProbabilities, 0),
                                      area, sizeof area);
}

uint32_t CIL2DecodeDevice_VP9::CreateVp9Buffers(const uint8_t* segmentation, uint32_t /*kind*/) {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t used, const char* name) -> uint32_t {
        if (a->hAllocation) return 0;
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, kPoolNonLocal, 0, 1, 0)) return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        // The engine program and its listing are the engine's own images:
        // their room is kept cleared.
        return used ? vpmi9_ClearAllocation(this, a, used) : 0;
    };
    uint8_t quant[VP9_QUANT_BYTES];
    vpmVp9QuantTables(quant);
    uint32_t status = 0;
    if ((status = create(&contextAllocation, VP9_PROGRAM_ROOM, VP9_PROGRAM_BYTES, "SurIns"))) return status;
    if ((status = create(&secondaryAllocation, VP9_LISTING_ROOM, VP9_LISTING_BYTES, "SurInsListing"))) return status;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        if ((status = create(&frameSlots[k].bits, VP9_BITS_BYTES, 0, "SurBit"))) return status;
        if ((status = create(&surCmd[k], VP9_COMMAND_BYTES, 0, "SurCmd"))) return status;
        if (!surVp9QuantTable[k].hAllocation) {
            if ((status = create(&surVp9QuantTable[k], VP9_QUANT_BYTES, 0, "SurVp9QuantTable"))) return status;
            if ((status = vpmi9_UploadToAllocation(this, &surVp9QuantTable[k], quant, sizeof quant))) return status;
        }
    }
    // The fence table: the device's table allocation, made by Create.
    if ((status = create(&tableAllocation, VP9_FENCE_TABLE_BYTES, VP9_FENCE_TABLE_BYTES, "SurFence"))) return status;
    if (!surfInternalWriteBuf.hAllocation) status = createWorkBuffer(segmentation);
    return status;
}

bool CIL2DecodeDevice_VP9::refuseFrame(const uint8_t* p, uint32_t bitsBytes, uint32_t sliceBytes,
                                       uint32_t segmentationBytes) {
    auto below = [](const char* name, uint32_t value, uint32_t bound) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n", name,
                          int32_t(value), int32_t(bound));
        return true;
    };
    if (segmentationBytes < VP9_SEGMENTATION_BYTES)
        return below("SegmentationSize", segmentationBytes, VP9_SEGMENTATION_BYTES);
    if (sliceBytes < VP9_TILE_BYTES) return below("TileSize", sliceBytes, VP9_TILE_BYTES);
    if (bitsBytes > VP9_BITS_BYTES) return below("BitstreamSize", bitsBytes, VP9_BITS_BYTES);
    const Vp9Frame f = frameOf(p);
    // The work allocation is laid out for the device's size.
    if (f.w > width) return below("FrameWidth", f.w, width);
    if (f.h > height) return below("FrameHeight", f.h, height);
    const uint32_t targets = renderTarget ? renderTarget->SubResourceCount : 0;
    const uint32_t entries = targets < VP9_SIZE_ENTRIES ? targets : VP9_SIZE_ENTRIES;
    if (f.idx >= entries || vpmSubResourceAllocation(renderTarget, f.idx) == nullptr)
        return below("CurrentFrameIndex", f.idx, entries);
    // An inter frame reads each reference's recorded size and picture.
    if (f.inter)
        for (uint32_t k = 1; k <= 3; ++k)
            if (f.ref[k] >= entries) return below("ReferenceFrameIndex", f.ref[k], entries);
    return false;
}

void CIL2DecodeDevice_VP9::BuildVp9ParameterBlock(uint32_t* W, const uint8_t* p, const uint8_t* tiles,
                                                  const uint8_t* seg, uint32_t /*bitsBytes*/, uint32_t /*kind*/,
                                                  uint32_t contextBytes) {
    const Vp9Frame f = frameOf(p);
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    MM_ALLOCATION_V7Q* siwb = &surfInternalWriteBuf;
    auto off = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA,
                    MM_ALLOCATION_V7Q* b, uint32_t usageB, uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(W, 0, cmd, k, a, usageA, writeA, offsetA, 0, b, usageB, writeB, offsetB);
    };
    auto picture = [this](uint32_t index) { return vpmSubResourceAllocation(renderTarget, index); };
    const uint32_t segEnabled = seg[0] & 1u;
    const bool sizeChanged = f.wm1 != prevWidthMinus1 || f.hm1 != prevHeightMinus1;
    const uint32_t refreshAll = (p[9] & 0x80) ? 1 : 0;

    // 1-2: bitstream, flags.
    pair(0, &frameSlots[slot].bits, kUsage, 0, 0, nullptr, 0, 0, 0);
    W[4] = u32At(seg, 32);
    W[2] = ((f.wm1 >> 3) & 0x3FF) | ((f.hm1 >> 3) & 0x3FF) << 10 | f.inter << 20 | f.intra << 21 | (p[8] & 1u) << 22 |
           (bitsOf(p[9], 4, 3) == 4 ? 1u : 0u) << 23 | bitsOf(p[9], 4, 2) << 24 | bitsOf(p[8], 1, 2) << 26 |
           f.lossless << 28 | bitsOf(seg[0], 0, 2) << 29 | bitsOf(seg[0], 3, 1) << 31;
    // 3: the context word.
    const uint32_t m = (f.sign[1] | f.sign[1] << 1 | f.sign[2] << 2 | f.sign[3] << 3) * 32;
    uint32_t E = 9, F = m + 1536;
    if (f.sign[2] != f.sign[1]) {
        if (f.sign[3] != f.sign[1]) {
            E = 14;
            F = m + 512;
        } else {
            E = 13;
            F = m + 1024;
        }
    }
    W[3] = (F & 0x7FF) | E << 11 | (p[22] & 7u) << 15 | (p[23] & 3u) << 18 | prevInter << 20 |
           bitsOf(p[9], 7, 1) << 21 | bitsOf(p[8], 3, 2) << 22 | ((contextBytes + 31) >> 5) << 24;
    prevInter = f.inter;
    // 4: the probability context the engine reads, the reference mode.
    const uint32_t r = sizeChanged || f.intra || refreshAll ? 1 : 0;
    pair(4, nullptr, 0, 0, 0, siwb, kUsage, 1, off(kWorkProbabilities) + r);
    W[6] = contextBytes;
    const uint32_t mode = referenceMode(p, f);
    W[7] = mode;
    // 5: motion vectors of the previous frame.
    pair(8, siwb, kUsage, 1, off(kWorkMotionPrevious), siwb, kUsage, 1, off(kWorkMotion) + motion.m1 * prevIdx);
    // 6: the mode word.
    uint32_t u = 0;
    if (prevUsePrevious) {
        if (sizeChanged || refreshAll)
            u = 0;
        else if (!prevNotPlainInter || prevSegmentation)
            u = 128;
    }
    const uint32_t t = p[22] == 1 && p[23] == 1 ? 2 : 0;
    W[11] =
        (3073 - f.plainInter + 4 * (p[8] & 1u) + 24 * f.sign[1] + 32 * f.sign[2] + 512 * segEnabled + 65536 * f.idx) |
        t | (f.plainInter ? 256u : segEnabled << 8) | f.sign[3] << 6 | u | prevIdx << 24;
    // 7: this frame's motion vectors; the state the next frame reads.
    pair(10, siwb, kUsage, 1, off(kWorkMotion) + motion.m1 * f.idx, nullptr, 0, 0, 0);
    prevIdx = f.idx;
    prevNotPlainInter = f.plainInter ? 0 : 1;
    prevSegmentation = segEnabled;
    prevWidthMinus1 = f.wm1;
    prevHeightMinus1 = f.hm1;
    prevUsePrevious = u16At(p, 20) >> 15;
    // 8-10: row buffers, the picture and the quantiser lookups.
    pair(12, siwb, kUsage, 1, off(kWorkRows), siwb, kUsage, 1, off(kWorkSuperblocks));
    pair(14, picture(f.idx), kUsage, 1, 0, &surVp9QuantTable[slot], kUsage, 0, 0);
    W[16] = 0x3D000000u | bitsOf(p[9], 4, 3) << 18 | (f.inter ? 32u : 16u);
    W[17] = u32At(p, 4);
    // 11-13: references, their scale words.
    auto offsetOf = [&](uint32_t ref) { return refWidth[ref] == f.w && refHeight[ref] == f.h ? 0u : 8u; };
    if (f.inter) {
        pair(18, picture(f.ref[1]), kUsagePicture, 0, offsetOf(f.ref[1]), picture(f.ref[2]), kUsagePicture, 0,
             offsetOf(f.ref[2]));
        for (uint32_t k = 1; k <= 3; ++k)
            if (f.ref[k] != kMissing) W[20 + k] = scaleWord(refWidth[f.ref[k]], refHeight[f.ref[k]], f.w, f.h);
        pair(20, picture(f.ref[3]), kUsagePicture, 0, offsetOf(f.ref[3]), nullptr, 0, 0, 0);
    } else {
        W[18] = W[19] = W[20] = 0;
        W[21] = W[22] = W[23] = 0;
    }
    // 14: the size this allocation now holds.
    refWidth[f.idx] = uint16_t(f.w);
    refHeight[f.idx] = uint16_t(f.h);
    // 15: loop filter.
    const uint32_t L = p[10] & 0x3Fu, sharpness = bitsOf(p[9], 1, 3);
    const bool absolute = (seg[0] & 0x10) != 0;
    if (segEnabled) {
        uint32_t lf[8];
        for (uint32_t k = 0; k < 8; ++k) {
            if (seg[23] & (1u << k)) {
                const int32_t v = int32_t(absolute ? 0 : L) + int8_t(seg[24 + k]);
                lf[k] = uint32_t(v < 0 ? 0 : v > 63 ? 63 : v);
            } else {
                lf[k] = L;
            }
        }
        W[24] = lf[0] | lf[1] << 6 | lf[2] << 12 | lf[3] << 18 | sharpness << 24;
        W[25] = lf[4] | lf[5] << 6 | lf[6] << 12 | lf[7] << 18 | 0x08000000u;
    } else {
        W[24] = L * 266305 | sharpness << 24;
        W[25] = L * 266305 + 0x08000000u;
    }
    // 16: loop-filter adjustments.
    if (p[10] & 0x80) {
        if (p[10] & 0x40) {
            memcpy(refDeltas, p + 11, 4);
            memcpy(modeDeltas, p + 15, 2);
        }
        W[26] = (uint8_t(refDeltas[0]) & 0x7Fu) | (uint8_t(refDeltas[1]) & 0x7Fu) << 7 |
                (uint8_t(refDeltas[2]) & 0x7Fu) << 14 | (uint8_t(refDeltas[3]) & 0x7Fu) << 21 | 0x10000000u;
        W[27] = (uint8_t(modeDeltas[0]) & 0x7Fu) | (uint8_t(modeDeltas[1]) & 0x7Fu) << 7 | L << 14;
    } else {
        W[26] = 0;
        W[27] = L << 14;
    }
    // 17: quantiser.
    const uint32_t Q = p[19], deltas = u16At(p, 20);
    uint32_t q[8];
    for (uint32_t k = 0; k < 8; ++k) {
        q[k] = Q;
        if (segEnabled && (seg[13] & (1u << k))) {
            const int32_t base = absolute ? 0 : int32_t(Q), magnitude = seg[14 + k];
            const int32_t v = (seg[22] & (1u << k)) ? base - magnitude : base + magnitude;
            q[k] = uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    W[28] =
        q[0] | bitsOf(deltas, 0, 5) << 8 | bitsOf(deltas, 5, 5) << 13 | bitsOf(deltas, 10, 5) << 18 | f.lossless << 23;
    W[29] = segEnabled ? q[1] | q[2] << 8 | q[3] << 16 | q[4] << 24 : 0;
    W[30] = segEnabled ? q[5] | q[6] << 8 | q[7] << 16 : 0;
    // 18-19: the end signal, the references' sizes.
    uint32_t* cursor = W + 31;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    if (f.inter) {
        for (uint32_t k = 1; k <= 3; ++k)
            if (f.ref[k] != kMissing)
                W[31 + k] = ((refWidth[f.ref[k]] - 1u) & 0xFFFF) | ((refHeight[f.ref[k]] - 1u) & 0xFFFF) << 16;
    } else {
        W[32] = W[33] = W[34] = 0;
    }
    // 20-21: engine word, tiles.
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    W[35] = 0x01D90002u | uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26 |
            (server->options.Video48KBSram & 1u) << 25 | (compressed ? 0 : 0x80000000u);
    W[36] = u16At(p, 24);
    for (uint32_t k = 0; k < 4; ++k) W[37 + k] = u32At(tiles, 4 * k);
    W[41] = uint32_t(u16At(tiles, 2)) << 21 | uint32_t(u16At(tiles, 0)) << 10;
    W[42] = uint32_t(u16At(tiles, 6)) << 11 | u16At(tiles, 4);
    if (p[22] == 0 && p[23] == 0) {
        W[43] = 512;
        W[44] = 0;
    } else {
        W[43] = uint32_t(u16At(tiles, 18)) << 21 | uint32_t(u16At(tiles, 16)) << 10;
        W[44] = uint32_t(u16At(tiles, 22)) << 11 | u16At(tiles, 20);
    }
    // 22: the segment probabilities of the context the frame uses.
    const uint32_t context = (mode & 1) ? VP9_DEFAULT_CONTEXT : f.contextIndex;
    void* cpu = nullptr;
    memMan.GetBuffer(siwb, &cpu, 0, 0, 1);
    if (cpu != nullptr) {
        uint8_t* c = static_cast<uint8_t*>(cpu) + off(kWorkProbabilities) + 256 + context * VP9_CONTEXT_BYTES;
        if (segEnabled) {
            memcpy(c + VP9_PROBABILITY_TABLES_BYTES, seg + 1, 7);
            memcpy(c + 9, seg + 9, 3);
        } else {
            memset(c + VP9_PROBABILITY_TABLES_BYTES, 0, 7);
            memset(c + 9, 0, 3);
        }
        memMan.ReleaseBuffer(siwb);
    }
}

uint32_t CIL2DecodeDevice_VP9::DecodeVLD() {
    VCPCommandRecord* record = commandRecord;
    const uint8_t* p = pictureParameters;
    if (record == nullptr || p == nullptr) return CORE_ERR_FAILED;
    const DecodeBufferSlot& segSlot = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& tileSlot = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    const uint8_t* seg = bufferBytes(segSlot);
    const uint8_t* tiles = bufferBytes(tileSlot);
    if (refuseFrame(p, bits.size, tiles ? tileSlot.size : 0, seg ? segSlot.size : 0)) return 1;
    const Vp9Frame f = frameOf(p);

    // 1-2.
    motion = vpmVp9MotionSizes(f.wm1, f.hm1);
    memset(record, 0, sizeof *record);
    // A failed creation fails the frame (nothing missing is used); the next
    // frame tries again.
    if (uint32_t s = CreateVp9Buffers(seg, 3)) return s;
    // 3: the vector-cut test path.
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(this, stream, &position, write);
        for (uint32_t type : {kWorkMotion, kWorkMotionPrevious, kWorkProbabilities})
            vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                         &position, write, memMan.GetBufferSize(type));
        fclose(stream);
    }
    // 4: the bitstream into the slot's copy.
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    MM_ALLOCATION_V7Q* surBit = &frameSlots[slot].bits;
    if (bits.resource) {
        MM_ALLOCATION_V7Q* source = bits.resource->AllocationCount ? &bits.resource->pAllocation[0] : nullptr;
        if (source == nullptr || uint64_t(bits.offset) + bits.size > source->desc.size) return 1;
        void* from = nullptr;
        memMan.GetBuffer(source, &from, 1, 0, 0);
        if (from == nullptr) return 0x80000008;
        const uint32_t s =
            vpmi9_UploadToAllocation(this, surBit, static_cast<const uint8_t*>(from) + bits.offset, bits.size);
        memMan.ReleaseBuffer(source);
        if (s) return s;
    } else if (const uint8_t* from = bufferBytes(bits)) {
        if (uint32_t s = vpmi9_UploadToAllocation(this, surBit, from, bits.size)) return s;
    } else {
        return 1;
    }
    // 5: the parameter block.
    static_assert(VP9_BLOCK_DWORDS * 4 <= 512, "the block ends before the filler");
    uint32_t block[VP9_COMMAND_BYTES / 4] = {};
    const uint32_t fenceBefore = fenceBase;
    BuildVp9ParameterBlock(block, p, tiles, seg, bits.size, 3, VP9_CONTEXT_BYTES);
    memset(reinterpret_cast<uint8_t*>(block) + 512, 0xCC, 128);
    if (uint32_t s = vpmi9_UploadToAllocation(this, &surCmd[slot], block, sizeof block)) return s;
    // 6.
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    uint32_t fence = fenceBefore;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    // 7: one command for the frame.
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, f.idx);
    record->commandOffset[0] = 0;
    record->commandSize[0] = bits.size;
    record->commandParameterOffset[0] = 0;
    record->commandTimeout[0] = 0;
    record->commandCount = 1;
    record->bitstreamAllocation = surBit;
    record->parameterAllocation = &surCmd[slot];
    record->renderTargetAllocation = target;
    record->syncAllocation = target;
    record->syncAccess = 2;
    record->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(f.w, f.h);
    record->codecWord2 = 0;
    record->vcpKind = VCP_KIND_VP9;
    record->frameInfo = frameSlots[slot].frameInfo;
    record->sharedWorkBuffer = workBuffer;
    record->sharedWorkBufferBytes = workBytes;
    SetCompressionInfo(record, 0, target);
    FillCommandRecord(record, f.idx);
    // 8. A failed submission is not a decoded frame.
    if (!server->video.VideoCmdFlag) return vpmi9_PreSubmitHook(server, &memMan, record);
    const uint32_t status = vpmi9_VCPKickoff(server, &memMan, record);
    ++fenceBase;
    return status;
}
