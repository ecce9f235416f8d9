// The VC-1 motion-compensation and IDCT path (device types 6 and 7): the
// per-slot copies of the macroblock control and loop-filter data, the
// register list with the references and the intensity compensation of the
// picture, the trailer, and the submission.
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_decode_vc1.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kIcRegister = 0xC74;

// Buffer types of the work allocation.
enum : uint32_t {
    kWorkHead = 0,
    kWorkRows = 12,
    kWorkLine0 = 22,
    kWorkLine1 = 23,
    kWorkLine2 = 24,
    kWorkLine3 = 25,
    kWorkSmall = 30,
    kWorkLayoutEnd = 32,
};

// What the path derives from the picture parameters.
struct IdctPicture {
    bool pixelSize;
    uint32_t w, h, widthMb, rows;
    uint32_t s;     // 0 progressive frame, 1 interlaced frame, 2 field, 3 other
    uint32_t kind;  // 0 intra, 1 P, 2 B
    bool bottom;
};

IdctPicture pictureOf(const DXVA_PictureParameters& p) {
    IdctPicture x{};
    x.pixelSize = (p.bBidirectionalAveragingMode & 8) != 0;
    x.w = x.pixelSize ? (p.wPicWidthInMBminus1 + 1u) & 0xFFFF : ((p.wPicWidthInMBminus1 + 1u) & 0xFFF) * 16;
    x.h = x.pixelSize ? (p.wPicHeightInMBminus1 + 1u) & 0xFFFF : ((p.wPicHeightInMBminus1 + 1u) & 0xFFF) * 16;
    x.widthMb = (x.w + 15) >> 4;
    const bool field = p.bPicStructure == 1 || p.bPicStructure == 2;
    x.rows = field ? (x.h + 15) >> 5 : (x.h + 15) >> 4;
    x.s = p.bPicStructure == 3 ? (p.bPicExtrapolation == 2 ? 1 : 0) : field ? 2 : 3;
    x.kind = p.bPicIntra ? 0 : p.bPicBackwardPrediction ? 2 : 1;
    x.bottom = p.bPicStructure == 2;
    return x;
}

// Intensity-compensation value sources of the register writes.
enum : uint32_t {
    kConst = 0x40,  // the uncompensated word with the selector
    kCur1 = 1,
    kTopFwd,
    kBottomFwd,
    kTopBwd,
    kBottomBwd,
    kTopCur,
    kBottomCur,
};
constexpr int8_t kAny = -1;

// One case of the register-0xC74 writes: picture kind (1 P, 2 B), whether
// the current picture and the references are fields, the parity the case
// looks at (the bottom-first flag of the picture the row names) and, for
// field pictures, whether the picture is the bottom field.
struct IcCase {
    uint8_t kind;
    uint8_t curField, fwdField;
    int8_t bwdField, parity, bottom;
    uint8_t count;
    uint32_t values[5];  // selector | source
};

// clang-format off
constexpr IcCase kIcCases[] = {
    {1, 0, 0, kAny, kAny, kAny, 4, {0x2000 | kCur1, 0x1800 | kCur1, 0x6040, 0x5840}},
    {1, 0, 1, kAny, 1, kAny, 4, {0x2000 | kCur1, 0x1800 | kCur1, 0x6040, 0x5800 | kTopFwd}},
    {1, 0, 1, kAny, 0, kAny, 4, {0x2000 | kCur1, 0x1800 | kCur1, 0x6000 | kBottomFwd, 0x5840}},
    {1, 1, 0, kAny, 1, 0, 3, {0x2000 | kTopCur, 0x1800 | kTopCur, 0x6000 | kBottomCur}},
    {1, 1, 0, kAny, 1, 1, 3, {0x2000 | kBottomCur, 0x1800 | kBottomCur, 0x5840}},
    {1, 1, 0, kAny, 0, 1, 3, {0x2000 | kBottomCur, 0x1800 | kBottomCur, 0x5800 | kTopCur}},
    {1, 1, 0, kAny, 0, 0, 3, {0x2000 | kTopCur, 0x1800 | kTopCur, 0x6040}},
    {1, 1, 1, kAny, 0, 1, 3, {0x2000 | kBottomCur, 0x1800 | kBottomCur, 0x5800 | kTopCur}},
    {1, 1, 1, kAny, 0, 0, 3, {0x2000 | kTopCur, 0x1800 | kTopCur, 0x6000 | kBottomFwd}},
    {1, 1, 1, kAny, 1, 1, 3, {0x2000 | kBottomCur, 0x1800 | kBottomCur, 0x5800 | kTopFwd}},
    {1, 1, 1, kAny, 1, 0, 3, {0x2000 | kTopCur, 0x1800 | kTopCur, 0x6000 | kBottomCur}},
    {2, 0, 0, 0, kAny, kAny, 5, {0x3040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA040}},
    {2, 0, 0, 1, 1, kAny, 5, {0x2000 | kTopBwd, 0x3800 | kTopBwd, 0x6000 | kBottomBwd, 0x5800 | kBottomBwd, 0x9840}},
    {2, 0, 0, 1, 0, kAny, 5, {0x3000 | kBottomBwd, 0x1800 | kBottomBwd, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA040}},
    {2, 0, 1, 1, 1, kAny, 5, {0x2000 | kTopBwd, 0x3800 | kTopBwd, 0x6000 | kBottomBwd, 0x5800 | kBottomBwd, 0x9800 | kTopFwd}},
    {2, 0, 1, 1, 0, kAny, 5, {0x3000 | kBottomBwd, 0x1800 | kBottomBwd, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA000 | kBottomFwd}},
    {2, 0, 1, 0, 1, kAny, 5, {0x2040, 0x3840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0x9800 | kTopFwd}},
    {2, 0, 1, 0, 0, kAny, 5, {0x3040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA000 | kBottomFwd}},
    {2, 1, 1, 0, 0, 0, 5, {0x2040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA000 | kBottomFwd}},
    {2, 1, 1, 0, 0, 1, 3, {0x2040, 0x1840, 0x5800 | kTopBwd}},
    {2, 1, 1, 0, 1, 1, 5, {0x2040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0x9800 | kTopFwd}},
    {2, 1, 1, 0, 1, 0, 3, {0x2040, 0x1840, 0x6000 | kTopBwd}},
    {2, 1, 1, 1, 0, 1, 3, {0x2000 | kBottomBwd, 0x1800 | kBottomBwd, 0x5800 | kTopBwd}},
    {2, 1, 1, 1, 0, 0, 5, {0x2000 | kBottomBwd, 0x1800 | kBottomBwd, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA000 | kBottomFwd}},
    {2, 1, 1, 1, 1, 1, 5, {0x2000 | kTopBwd, 0x1800 | kTopBwd, 0x6000 | kBottomBwd, 0x5800 | kBottomBwd, 0x9800 | kTopFwd}},
    {2, 1, 1, 1, 1, 0, 3, {0x2000 | kTopBwd, 0x1800 | kTopBwd, 0x6000 | kBottomBwd}},
    {2, 1, 0, 1, 0, 1, 3, {0x2000 | kBottomBwd, 0x1800 | kBottomBwd, 0x5800 | kTopBwd}},
    {2, 1, 0, 1, 0, 0, 5, {0x2000 | kBottomBwd, 0x1800 | kBottomBwd, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA040}},
    {2, 1, 0, 1, 1, 1, 5, {0x2000 | kTopBwd, 0x1800 | kTopBwd, 0x6000 | kBottomBwd, 0x5800 | kBottomBwd, 0x9840}},
    {2, 1, 0, 1, 1, 0, 3, {0x2000 | kTopBwd, 0x1800 | kTopBwd, 0x6000 | kBottomBwd}},
    {2, 1, 0, 0, 1, 0, 3, {0x2040, 0x1840, 0x6000 | kTopBwd}},
    {2, 1, 0, 0, 1, 1, 5, {0x2040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0x9840}},
    {2, 1, 0, 0, 0, 1, 3, {0x2040, 0x1840, 0x5800 | kTopBwd}},
    {2, 1, 0, 0, 0, 0, 5, {0x2040, 0x1840, 0x6000 | kTopBwd, 0x5800 | kTopBwd, 0xA040}},
};
// clang-format on

bool matches(int8_t want, bool have) { return want == kAny || (want != 0) == have; }

}  // namespace

uint32_t vpmi9_Vc1IcWord(uint32_t scale, uint32_t shift) {
    int32_t iScale, iShift;
    if (scale != 0) {
        iScale = int32_t(scale + 32) & 0xFF;
        iShift = shift <= 31 ? 64 * int32_t(shift) : 64 * (int32_t(shift) - 64);
    } else {
        iScale = 0xC0;
        iShift = shift <= 31 ? 16320 - 128 * int32_t(shift) : 24512 - 128 * int32_t(shift);
    }
    return (uint32_t(iShift) & 0xFFFF) << 16 | uint32_t(iScale);
}

uint32_t CIL2DecodeDevice_VC1::CreateVc1IdctMcBuffers() {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, const char* name) -> uint32_t {
        if (a->hAllocation) return 0;
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, kPoolNonLocal, 0, 1, 0)) return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    uint32_t s = 0;
    if ((s = create(&tableAllocation, VC1_FENCE_TABLE_BYTES, "SurFence"))) return s;
    if ((s = vpmi9_ClearAllocation(this, &tableAllocation, VC1_FENCE_TABLE_BYTES))) return s;
    // The engine program is the engine's own image: its room is kept cleared.
    if ((s = create(&contextAllocation, VC1_IDCT_PROGRAM_ROOM, "SurIns"))) return s;
    if ((s = vpmi9_ClearAllocation(this, &contextAllocation, VC1_IDCT_PROGRAM_BYTES))) return s;
    if ((s = create(&statusAllocation, 16, "SurStatus"))) return s;
    if ((s = create(&idctWork[0], VC1_IDCT_WORK_BYTES, "SurWork1"))) return s;
    if ((s = create(&idctWork[1], VC1_IDCT_WORK_BYTES, "SurWork2"))) return s;
    const uint32_t mbd = ((height + 15) & ~15u) * ((width + 15) & ~15u) / 256;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        surCmdUnits[k] = VC1_COMMAND_UNITS;
        if ((s = create(&surCmd[k], VC1_IDCT_BLOCK_BYTES, "SurCmd"))) return s;
        if ((s = create(&mctlCopy[k], mbd ? mbd * 32 : 32, "SurMctlCopy"))) return s;
        if ((s = create(&ltblCopy[k], mbd * 6 + 6, "SurLtblCopy"))) return s;
    }
    if (!surfInternalWriteBuf.hAllocation) {
        const uint32_t line = ((((width + 15) & ~15u) / 4) + 255) & ~255u;
        memMan.SetBufferLayout(kWorkHead, 4096, 32, 1);
        for (uint32_t type : {kWorkLine0, kWorkLine1, kWorkLine2, kWorkLine3})
            memMan.SetBufferLayout(type, line, 256, 1);
        memMan.SetBufferLayout(kWorkRows, VC1_IDCT_WORK_BYTES, 256, 1);
        memMan.SetBufferLayout(kWorkSmall, 16, 32, 1);
        memMan.SetBufferLayout(kWorkLayoutEnd, 32, 32, 1);
        // The last region is cleared too: the allocation holds it.
        const uint32_t total = memMan.GetAllocationOffset(kWorkLayoutEnd, 0) + memMan.GetBufferSize(kWorkLayoutEnd);
        if ((s = create(&surfInternalWriteBuf, total, "SurfInternalWriteBuf"))) return s;
        for (uint32_t type : {kWorkLine0, kWorkLine1, kWorkLine2, kWorkLine3, kWorkRows, kWorkLayoutEnd})
            if ((s = vpmi9_ClearAllocationRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0),
                                                memMan.GetBufferSize(type))))
                return s;
    }
    idctMcBuffersCreated = 1;
    return 0;
}

void CIL2DecodeDevice_VC1::EmitVc1IntensityCompensation(uint32_t* all, uint32_t position, uint32_t* count) {
    DXVA_PictureParameters p;
    memcpy(&p, pictureParameters, sizeof p);
    const IdctPicture x = pictureOf(p);
    const uint8_t* bytes = pictureParameters;
    Vc1IcHalf& first = currentIc[0];
    Vc1IcHalf& second = currentIc[1];
    if (x.s == 0 || x.s == 1) {
        first.scale = bytes[38];
        first.shift = bytes[40];
        first.on = !(p.wBitstreamPCEelements == 0 && p.wBitstreamFcodes == 1);
    } else if (x.s == 2) {
        first.scale = bytes[39];
        first.shift = bytes[41];
        first.on = !(bytes[41] == 0 && bytes[39] == 1);
        second.scale = bytes[38];
        second.shift = bytes[40];
        second.on = !(bytes[40] == 0 && bytes[38] == 1);
    }
    // Surfaces past the table share entry 0.
    auto entry = [](uint32_t index) { return index < VC1_IC_SURFACE_ENTRIES ? index : 0u; };
    Vc1IcHalf* own = surfaceIc[entry(p.wDecodedPictureIndex)];
    Vc1IcHalf& mine = own[x.bottom ? 1 : 0];
    Vc1IcHalf& other = own[x.bottom ? 0 : 1];
    if (x.s == 2) mine = {};
    memset(mine.extra, 0, sizeof mine.extra);
    auto store = [](Vc1IcHalf& half, Vc1IcHalf& set) {
        if (set.on) {
            half.on = 1;
            half.scale = set.scale;
            half.shift = set.shift;
        } else {
            half.on = 0;
            half.scale = set.scale = 32;
            half.shift = set.shift = 0;
        }
    };
    store(mine, first);
    store(other, second);

    if (x.kind == 0) return;
    auto field = [this](uint16_t index) {
        return index != kNone && index < VC1_SURFACE_ENTRIES && surfaceStructure[index] == 2;
    };
    auto bottomFirst = [this](uint16_t index) {
        return index != kNone && index < VC1_SURFACE_ENTRIES && surfaceBottomFirst[index] != 0;
    };
    const bool curField = x.s == 2, fwdField = field(p.wForwardRefPictureIndex),
               bwdField = field(p.wBackwardRefPictureIndex);
    bool parity = false;
    if (curField)
        parity = bottomFirst(p.wDecodedPictureIndex);
    else if (x.kind == 2 && bwdField)
        parity = bottomFirst(p.wBackwardRefPictureIndex);
    else
        parity = bottomFirst(p.wForwardRefPictureIndex);
    const Vc1IcHalf* cur = surfaceIc[entry(p.wDecodedPictureIndex)];
    const Vc1IcHalf* fwd = surfaceIc[entry(p.wForwardRefPictureIndex == kNone ? 0 : p.wForwardRefPictureIndex)];
    const Vc1IcHalf* bwd = surfaceIc[entry(p.wBackwardRefPictureIndex == kNone ? 0 : p.wBackwardRefPictureIndex)];
    auto word = [&](uint32_t value) -> uint32_t {
        const uint32_t selector = value & 0xF800, source = value & 0x7F;
        auto half = [](const Vc1IcHalf& h) { return vpmi9_Vc1IcWord(h.scale, h.shift); };
        switch (source) {
        case kCur1: return vpmi9_Vc1IcWord(first.scale, first.shift) | selector;
        case kTopFwd: return half(fwd[0]) | selector;
        case kBottomFwd: return half(fwd[1]) | selector;
        case kTopBwd: return half(bwd[0]) | selector;
        case kBottomBwd: return half(bwd[1]) | selector;
        case kTopCur: return half(cur[0]) | selector;
        case kBottomCur: return half(cur[1]) | selector;
        default: return value;
        }
    };
    for (const IcCase& c : kIcCases) {
        if (c.kind != x.kind || (c.curField != 0) != curField || (c.fwdField != 0) != fwdField) continue;
        if (x.kind == 2 && !matches(c.bwdField, bwdField)) continue;
        if (!matches(c.parity, parity) || (curField && !matches(c.bottom, x.bottom))) continue;
        for (uint32_t i = 0; i < c.count; ++i) {
            all[position + *count] = kIcRegister;
            all[position + *count + 1] = word(c.values[i]);
            *count += 2;
        }
        return;
    }
}

uint32_t CIL2DecodeDevice_VC1::BuildVc1McRegisterList(uint32_t* all, uint32_t position, uint32_t* trailer) {
    DXVA_PictureParameters p;
    memcpy(&p, pictureParameters, sizeof p);
    const IdctPicture x = pictureOf(p);
    MM_ALLOCATION_V7Q* cmd = &surCmd[frameSlot % VPM_FRAME_SLOTS];
    uint32_t n = 0;
    auto entry = [&](uint32_t reg, uint32_t value) {
        all[position + n] = reg;
        all[position + n + 1] = value;
        n += 2;
    };
    // An address entry: the pair at the entry's dword puts the address two
    // dwords after the register number.
    auto addressEntry = [&](uint32_t reg, MM_ALLOCATION_V7Q* a, uint32_t usage, uint32_t write) {
        const uint32_t at = position + n;
        entry(reg, 0);
        if (a) memMan.WriteAddressPair(all, 0, cmd, at, nullptr, 0, 0, 0, 0, a, usage, write, 0);
    };
    auto inTable = [](uint16_t index) { return index != kNone && index < VC1_SURFACE_ENTRIES; };
    auto progressive = [&](uint16_t index) { return inTable(index) && surfaceStructure[index] == 0; };
    auto picture = [this](uint16_t index) {
        return index == kNone ? nullptr : vpmSubResourceAllocation(renderTarget, index);
    };
    const uint32_t byte22 = p.bMVprecisionAndChromaRelation;
    const uint32_t bottomFirst = (p.bSecondField == 0) == x.bottom ? 1 : 0;
    uint32_t control = (byte22 & 1u) << 3 | (x.kind + 1) << 4 | (p.bRcontrol & 1u) << 7 | bottomFirst << 12 |
                       (progressive(p.wForwardRefPictureIndex) ? 0 : 1u) << 13 |
                       (progressive(p.wBackwardRefPictureIndex) ? 0 : 1u) << 14 |
                       (p.bPic4MVallowed != 0 || !(byte22 & 8) ? 1u : 0u) << 17 | (p.bReservedBits & 0x1Fu) << 19 |
                       1u << 25 | (x.pixelSize ? 1u : 0u) << 26;
    if (deviceType == 7 && x.kind == 0 && !x.pixelSize && !(p.bPicDeblocked & 0x40)) control |= 1u << 6;
    if (!x.pixelSize) {
        auto bit5 = [&](uint16_t index) { return inTable(index) ? uint32_t(surfaceDeblockedBit5[index]) : 0u; };
        control |= bit5(p.wDecodedPictureIndex) << 8 | bit5(p.wForwardRefPictureIndex) << 9 |
                   bit5(p.wBackwardRefPictureIndex) << 10;
    }
    static const uint32_t kStructureBits[4] = {6, 7, 0, 0};
    const uint32_t structure = x.s == 2 ? (x.bottom ? 5 : 3) : kStructureBits[x.s];
    control |= structure << 27;
    if (inTable(p.wDecodedPictureIndex)) surfaceBottomFirst[p.wDecodedPictureIndex] = uint8_t(bottomFirst);
    entry(0xC00, control | 0x800);
    entry(0xC0C, 0x2001u | ((p.bPicDeblocked & 2) ? 8u : 0u) | (deviceType == 7 ? 2u : 0u) |
                     (p.bPicOverflowBlocks >= 192 ? 4u : 0u));
    entry(0xCA0, (((x.h - 1) << 12) & 0xFFFFFF) | ((x.w - 1) & 0xFFF));
    if (p.wForwardRefPictureIndex == kNone)
        entry(0xC44, 0);
    else
        addressEntry(0xC44, picture(p.wForwardRefPictureIndex), kUsagePicture, 0);
    const bool secondField = p.bSecondField && x.s == 2;
    if (secondField && x.kind == 1)
        addressEntry(0xC48, picture(p.wDecodedPictureIndex), kUsagePicture, 1);
    else if (p.wBackwardRefPictureIndex != kNone)
        addressEntry(0xC48, picture(p.wBackwardRefPictureIndex), kUsagePicture, 0);
    else
        entry(0xC48, 0);
    if (secondField && x.kind == 2) addressEntry(0xC4C, picture(p.wDecodedPictureIndex), kUsagePicture, 1);
    if (p.wDecodedPictureIndex == kNone)
        entry(0xCD4, 0);
    else
        addressEntry(0xCD4, picture(p.wDecodedPictureIndex), kUsagePicture, 1);
    addressEntry(0xD14, &idctWork[0], kUsage, 1);
    addressEntry(0xC70, &idctWork[1], kUsage, 1);
    EmitVc1IntensityCompensation(all, position, &n);
    *trailer = 1;
    return n;
}

uint32_t CIL2DecodeDevice_VC1::DecodeIDCTMC() {
    VCPCommandRecord* r = commandRecord;
    if (r == nullptr || pictureParameters == nullptr) return CORE_ERR_FAILED;
    memset(r, 0, sizeof *r);
    // A failed creation fails the picture (nothing missing is used); the
    // next picture tries again.
    if (!idctMcBuffersCreated)
        if (uint32_t s = CreateVc1IdctMcBuffers()) return s;
    DXVA_PictureParameters p;
    memcpy(&p, pictureParameters, sizeof p);
    const IdctPicture x = pictureOf(p);
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    const DecodeBufferSlot& mctl = bufferSlots[VPM_BUFFER_MCTL - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& ltbl = bufferSlots[VPM_BUFFER_LTBL - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& idct = bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    // Only this picture's data: a slot left from an earlier picture names
    // data the front end has released.
    const uint32_t mctlBytes = mctl.cpu && (receivedBufferMask & vpmBufferBit(VPM_BUFFER_MCTL)) ? mctl.size : 0;
    const uint32_t ltblBytes = ltbl.cpu && (receivedBufferMask & vpmBufferBit(VPM_BUFFER_LTBL)) ? ltbl.size : 0;
    // The copies hold the device's macroblocks: larger data is refused
    // before anything is recorded.
    const uint32_t mbd = ((height + 15) & ~15u) * ((width + 15) & ~15u) / 256;
    if (mctlBytes > mbd * 32 || ltblBytes > mbd * 6 + 6) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                          mctlBytes > mbd * 32 ? "MacroblockControlSize" : "LoopFilterSize",
                          int32_t(mctlBytes > mbd * 32 ? mctlBytes : ltblBytes),
                          int32_t(mctlBytes > mbd * 32 ? mbd * 32 : mbd * 6 + 6));
        return 1;
    }
    const bool own = p.wDecodedPictureIndex < VC1_SURFACE_ENTRIES;
    if (own) {
        surfaceStructure[p.wDecodedPictureIndex] = x.s;
        surfaceDeblockedBit5[p.wDecodedPictureIndex] = (p.bPicDeblocked >> 5) & 1u;
    }
    if (VPM_SURFACE_INFO* surface = vpmSurfaceInfoOf(renderTarget, p.wDecodedPictureIndex))
        surface->vc1RangeMap = x.pixelSize ? p.bPicOBMC : 0;
    uint32_t lf = 0, lfData = 0;
    if (x.kind == 1 || x.pixelSize) {
        if (p.bPicDeblocked & 2) {
            lf = 1;
            lfData = ltblBytes != 0 ? 1 : 0;
        }
    } else {
        lfData = (p.bPicDeblocked >> 1) & 1u;
    }
    if (mctlBytes)
        if (uint32_t s = vpmi9_UploadToAllocation(this, &mctlCopy[slot],
                                                  static_cast<const uint8_t*>(mctl.cpu) + mctl.offset, mctlBytes))
            return s;
    if (ltblBytes)
        if (uint32_t s = vpmi9_UploadToAllocation(this, &ltblCopy[slot],
                                                  static_cast<const uint8_t*>(ltbl.cpu) + ltbl.offset, ltblBytes))
            return s;
    MarkVectorCutPicture(p.wDecodedPictureIndex, p.bPicStructure == 3 ? 1 : 0);
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(this, stream, &position, write);
        if (renderTarget)
            for (uint32_t i = 0; i < renderTarget->SubResourceCount; ++i)
                if (VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(renderTarget, i))
                    vpmi9_VectorCutTransfer(this, &info->vectorCutWord, sizeof info->vectorCutWord, stream, &position,
                                            write);
        fclose(stream);
    }

    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    void* cpu = nullptr;
    memMan.GetBuffer(cmd, &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* W = static_cast<uint32_t*>(cpu);
    memset(W, 0, VC1_IDCT_BLOCK_BYTES);
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* a, uint32_t writeA, uint32_t offsetA, MM_ALLOCATION_V7Q* b,
                    uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(W, 0, cmd, k, a, kUsage, writeA, offsetA, 0, b, kUsage, writeB, offsetB);
    };
    W[0] = 0xFFFFFFFF;
    pair(0, nullptr, 0, 0, &statusAllocation, 1, 0);
    uint32_t trailer = 0;
    const uint32_t n = BuildVc1McRegisterList(W, 2, &trailer);
    uint32_t kind = x.kind;
    uint32_t a = 2 + n;
    if (idct.size == 0 && mctlBytes == 0) {
        for (uint32_t reg = 0xC10; reg <= 0xC2C; reg += 4) {
            W[a++] = reg;
            W[a++] = 0;
        }
        kind = 4;
    }
    W[a] = W[a + 1] = 0xFFFFFFFF;
    W[a + 2] = n + 1;
    const uint32_t b = (n & 1) ? a + 3 : a + 4;
    auto off = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    MM_ALLOCATION_V7Q* residual =
        idct.resource && idct.resource->AllocationCount ? &idct.resource->pAllocation[0] : nullptr;
    pair(b, &mctlCopy[slot], 0, 0, &ltblCopy[slot], 1, 0);
    W[b + 3] = ltblBytes;
    pair(b + 2, residual, 0, 0, nullptr, 0, 0);
    pair(b + 4, &surfInternalWriteBuf, 1, off(kWorkLine0), &surfInternalWriteBuf, 1, off(kWorkLine1));
    pair(b + 6, &surfInternalWriteBuf, 1, off(kWorkLine2), &surfInternalWriteBuf, 1, off(kWorkLine3));
    W[b + 8] = x.widthMb;
    W[b + 9] = x.rows;
    W[b + 10] = kind;
    W[b + 11] = x.s;
    W[b + 12] = lfData;
    W[b + 13] = lf;
    W[b + 14] = (p.bPicDeblocked >> 6) & 1u;
    W[b + 15] = p.bSecondField ? 1 : 0;
    W[b + 16] = x.bottom ? 1 : 0;
    W[b + 17] = x.pixelSize ? 3 : 0;
    uint32_t* cursor = W + b + 18;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    pair(b + 18, nullptr, 0, 0, &tableAllocation, 1, 32 * queueIds[3]);
    W[b + 20] = 1;
    W[b + 21] = deviceType == 6 ? 1 : 0;
    W[b + 22] = fenceBase + 1;
    memMan.ReleaseBuffer(cmd);

    MM_ALLOCATION_V7Q* target =
        p.wDecodedPictureIndex == kNone ? nullptr : vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = nullptr;
    r->parameterAllocation = cmd;
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->commandOffset[0] = r->commandSize[0] = r->commandParameterOffset[0] = 0;
    r->commandTimeout[0] = EstimateDecodeTime(GetPictureCodingType(pictureParameters), 0, 0);
    r->commandCount = 1;
    r->pictureStructureKind = 0;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(x.w, x.h);
    r->vcpKind = VCP_KIND_VC1;
    const bool field = p.bPicStructure != 3;
    r->codecWord2 =
        (lastTarget == uint8_t(p.wDecodedPictureIndex) && lastWasField && field) || testPath.VectorCutMode == 2 ? 1 : 0;
    r->frameInfo = frameSlots[slot].frameInfo;
    FillCommandRecord(r, p.wDecodedPictureIndex);
    if (!server->video.VideoCmdFlag) return vpmi9_PreSubmitHook(server, &memMan, r);
    // A failed submission is not a decoded picture.
    const uint32_t status = vpmi9_VCPKickoff(server, &memMan, r);
    ++fenceBase;
    lastTarget = uint8_t(p.wDecodedPictureIndex);
    lastWasField = field ? 1 : 0;
    return status;
}
