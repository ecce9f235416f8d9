// The H.263 encoder of the register-script test path (device type 37): the
// encode parameters of a frame, the H.263 code tables, the source picture
// and a 704-byte job descriptor, submitted as one command of kind 133.
#include <array>
#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTag = coreTag("DVY9");
constexpr uint32_t kPoolScript = 4;
constexpr uint32_t kPoolWork = 2;
constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kPictureUsage = 72;
constexpr uint32_t kProgramBytes = 40960;
// Work-buffer areas: the engine's state, the motion search area and the
// row buffer.
constexpr uint32_t kAreaState = 0, kAreaSearch = 9, kAreaRows = 16, kAreaTotal = 32;
constexpr uint32_t kNoReference = 255;

// Encode parameters (picture-parameter bytes).
enum : uint32_t {
    kOutputWidth = 0,  // 16-pixel units - 1, for the output allocations
    kOutputHeight = 1,
    kWidth = 2,  // 16-pixel units - 1
    kHeight = 3,
    kPictureType = 4,
    kReconstructed = 6,  // render-target index
    kValue7 = 7,
    kReference = 8,  // render-target index, 255 none
    kFlags10 = 10,
    kFlags11 = 11,
    kRotation = 49,
    kWord27 = 50,
    kFlags51 = 51,
    kSwapA = 52,  // 16-bit words swapped for a rotated source
    kSwapB = 54,
    kParameterBytes = 56,
};

uint32_t bit(uint32_t v, uint32_t k) { return (v >> k) & 1; }

// One code of an H.263 variable-length code table: its value and length.
struct Vlc {
    uint8_t code, bits;
};

// MCBPC of intra pictures (Table 7): macroblock type 3, then 4; entry c =
// Cb coded + 2 x Cr coded.
constexpr Vlc kMcbpcIntra[8] = {{1, 1}, {2, 3}, {1, 3}, {3, 3}, {1, 4}, {2, 6}, {1, 6}, {3, 6}};
// MCBPC of inter pictures (Table 8): macroblock types 3, 0, 4, 1.
constexpr Vlc kMcbpcInter[16] = {
    {3, 5}, {3, 8}, {4, 8}, {3, 7},  // intra
    {1, 1}, {2, 4}, {3, 4}, {5, 6},  // inter
    {4, 6}, {3, 9}, {4, 9}, {2, 9},  // intra + quantiser
    {3, 3}, {6, 7}, {7, 7}, {5, 9},  // inter + quantiser
};
// CBPY of intra macroblocks (Table 9), by the table's index: block 1 in the
// highest of the four bits.
constexpr Vlc kCbpy[16] = {{3, 4}, {5, 5}, {4, 5}, {9, 4},  {3, 5}, {7, 4}, {2, 6}, {11, 4},
                           {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
// MVD (Table 14): magnitudes 0, 0.5, ... 16, without the sign bit.
constexpr Vlc kMvd[33] = {{1, 1},   {1, 2},  {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},   {3, 7},   {11, 9},
                          {10, 9},  {9, 9},  {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10}, {12, 10}, {11, 10},
                          {10, 10}, {9, 10}, {8, 10},  {7, 10},  {6, 10},  {5, 10},  {4, 10},  {7, 11},  {6, 11},
                          {5, 11},  {4, 11}, {3, 11},  {2, 11},  {3, 12},  {2, 12}};
// TCOEF (Table 16): run, level, code and length, both without the sign bit.
struct Tcoef {
    uint8_t run, level, code, bits;
};
constexpr Tcoef kTcoefNotLast[58] = {
    {0, 1, 0x2, 2},    {0, 2, 0xf, 4},    {0, 3, 0x15, 6},   {0, 4, 0x17, 7},   {0, 5, 0x1f, 8},  {0, 6, 0x25, 9},
    {0, 7, 0x24, 9},   {0, 8, 0x21, 10},  {0, 9, 0x20, 10},  {0, 10, 0x7, 11},  {0, 11, 0x6, 11}, {0, 12, 0x20, 11},
    {1, 1, 0x6, 3},    {1, 2, 0x14, 6},   {1, 3, 0x1e, 8},   {1, 4, 0xf, 10},   {1, 5, 0x21, 11}, {1, 6, 0x50, 12},
    {2, 1, 0xe, 4},    {2, 2, 0x1d, 8},   {2, 3, 0xe, 10},   {2, 4, 0x51, 12},  {3, 1, 0xd, 5},   {3, 2, 0x23, 9},
    {3, 3, 0xd, 10},   {4, 1, 0xc, 5},    {4, 2, 0x22, 9},   {4, 3, 0x52, 12},  {5, 1, 0xb, 5},   {5, 2, 0xc, 10},
    {5, 3, 0x53, 12},  {6, 1, 0x13, 6},   {6, 2, 0xb, 10},   {6, 3, 0x54, 12},  {7, 1, 0x12, 6},  {7, 2, 0xa, 10},
    {8, 1, 0x11, 6},   {8, 2, 0x9, 10},   {9, 1, 0x10, 6},   {9, 2, 0x8, 10},   {10, 1, 0x16, 7}, {10, 2, 0x55, 12},
    {11, 1, 0x15, 7},  {12, 1, 0x14, 7},  {13, 1, 0x1c, 8},  {14, 1, 0x1b, 8},  {15, 1, 0x21, 9}, {16, 1, 0x20, 9},
    {17, 1, 0x1f, 9},  {18, 1, 0x1e, 9},  {19, 1, 0x1d, 9},  {20, 1, 0x1c, 9},  {21, 1, 0x1b, 9}, {22, 1, 0x1a, 9},
    {23, 1, 0x22, 11}, {24, 1, 0x23, 11}, {25, 1, 0x56, 12}, {26, 1, 0x57, 12},
};
constexpr Tcoef kTcoefLast[44] = {
    {0, 1, 0x7, 4},    {0, 2, 0x19, 9},   {0, 3, 0x5, 11},   {1, 1, 0xf, 6},    {1, 2, 0x4, 11},   {2, 1, 0xe, 6},
    {3, 1, 0xd, 6},    {4, 1, 0xc, 6},    {5, 1, 0x13, 7},   {6, 1, 0x12, 7},   {7, 1, 0x11, 7},   {8, 1, 0x10, 7},
    {9, 1, 0x1a, 8},   {10, 1, 0x19, 8},  {11, 1, 0x18, 8},  {12, 1, 0x17, 8},  {13, 1, 0x16, 8},  {14, 1, 0x15, 8},
    {15, 1, 0x14, 8},  {16, 1, 0x13, 8},  {17, 1, 0x18, 9},  {18, 1, 0x17, 9},  {19, 1, 0x16, 9},  {20, 1, 0x15, 9},
    {21, 1, 0x14, 9},  {22, 1, 0x13, 9},  {23, 1, 0x12, 9},  {24, 1, 0x11, 9},  {25, 1, 0x7, 10},  {26, 1, 0x6, 10},
    {27, 1, 0x5, 10},  {28, 1, 0x4, 10},  {29, 1, 0x24, 11}, {30, 1, 0x25, 11}, {31, 1, 0x26, 11}, {32, 1, 0x27, 11},
    {33, 1, 0x58, 12}, {34, 1, 0x59, 12}, {35, 1, 0x5a, 12}, {36, 1, 0x5b, 12}, {37, 1, 0x5c, 12}, {38, 1, 0x5d, 12},
    {39, 1, 0x5e, 12}, {40, 1, 0x5f, 12},
};

// Where each table starts in the engine's image.
enum : uint32_t {
    kAtMcbpcIntra = 0,
    kAtMcbpcInter = 16,
    kAtCbpy = 48,
    kAtMvd = 80,
    kAtTcoefNotLast = 148,
    kAtTcoefLast = 1076,
    kTablesEnd = 1516,
};

// The engine indexes CBPY with block 1 in bit 0.
constexpr uint32_t reversed4(uint32_t v) { return (v & 1) << 3 | (v & 2) << 1 | (v & 4) >> 1 | (v & 8) >> 3; }

constexpr std::array<uint8_t, VPM_H263_CODE_TABLE_BYTES> codeTables() {
    std::array<uint8_t, VPM_H263_CODE_TABLE_BYTES> t{};
    auto put = [&t](uint32_t at, uint32_t entry, uint32_t code, uint32_t bits) {
        t[at + 2 * entry] = uint8_t(code);
        t[at + 2 * entry + 1] = uint8_t(bits);
    };
    for (uint32_t i = 0; i < 8; ++i) put(kAtMcbpcIntra, i, kMcbpcIntra[i].code, kMcbpcIntra[i].bits);
    for (uint32_t i = 0; i < 16; ++i) put(kAtMcbpcInter, i, kMcbpcInter[i].code, kMcbpcInter[i].bits);
    for (uint32_t i = 0; i < 16; ++i) put(kAtCbpy, reversed4(i), kCbpy[i].code, kCbpy[i].bits);
    for (uint32_t i = 0; i < 33; ++i) put(kAtMvd, i, kMvd[i].code, kMvd[i].bits);
    // Not the last coefficient: the length counts the sign bit.
    for (const Tcoef& c : kTcoefNotLast) put(kAtTcoefNotLast, (c.run + 1u) * 16 + c.level, c.code, c.bits + 1u);
    for (const Tcoef& c : kTcoefLast) put(kAtTcoefLast, (c.run + 1u) * 5 + c.level, c.code, c.bits);
    return t;
}
static_assert(kAtTcoefNotLast + 2 * (27 * 16 + 12) < kAtTcoefLast, "TCOEF entries of the last run and level");
static_assert(kAtTcoefLast + 2 * (41 * 5 + 3) < kTablesEnd, "TCOEF entries of the last run");
static_assert((kTablesEnd - 2 + 257) / 256 * 256 == VPM_H263_CODE_TABLE_BYTES, "the six tables and their room");

// Words 32-63 of the descriptor.
constexpr std::array<uint8_t, 128> descriptorTail() {
    std::array<uint8_t, 128> t{};
    uint32_t n = 0;
    t[n++] = 4;
    for (uint32_t i = 0; i < 15; ++i) t[n++] = 29;
    t[n++] = 4;
    for (uint32_t i = 0; i < 15; ++i) t[n++] = 27;
    while (n < 128) t[n++] = 204;
    return t;
}

void swapBytes(uint8_t* p, uint32_t a, uint32_t b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t t = p[a + i];
        p[a + i] = p[b + i];
        p[b + i] = t;
    }
}

uint32_t outputBytes(const uint8_t* p) { return (p[kOutputWidth] + 1u) * 16 * (p[kOutputHeight] + 1u) * 16 * 2; }

}  // namespace

const std::array<uint8_t, VPM_H263_CODE_TABLE_BYTES> kH263ScriptCodeTables = codeTables();

uint32_t vpmi9_H263ScriptResources(CIL2DecodeDevice* d, const uint8_t* p) {
    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return 0x80000002;
    VPM9_MemMan_v7q& mm = d->memMan;
    uint32_t status = 0;
    auto failed = [&status](uint32_t s) {
        status = s;
        return int32_t(s) < 0;
    };
    if (failed(vpmi9_ScriptEncoderResources(d, job, outputBytes(p), kProgramBytes, kPoolWork))) return status;
    if (!job->codeTables.hAllocation) {
        if (failed(vpmi9_ScriptCreateAllocation(d, &job->codeTables, VPM_H263_CODE_TABLE_BYTES, kPoolScript)))
            return status;
        vpmi9_UploadToAllocation(d, &job->codeTables, kH263ScriptCodeTables.data(), VPM_H263_CODE_TABLE_BYTES);
    }
    if (failed(vpmi9_ScriptCreateAllocation(d, &job->macroblockData, VPM_SCRIPT_MACROBLOCK_BYTES, kPoolScript)))
        return status;
    if (!d->workAllocation.hAllocation) {
        mm.SetBufferLayout(kAreaState, 4096, 32, 1);
        mm.SetBufferLayout(kAreaSearch, 0xD84000, 32, 1);
        mm.SetBufferLayout(kAreaRows, 46080, 32, 1);
        const uint32_t total = mm.SetBufferLayout(kAreaTotal, 32, 32, 1);
        if (failed(vpmi9_ScriptCreateAllocation(d, &d->workAllocation, total, kPoolWork))) return status;
        vpmi9_ClearAllocationRange(d, &d->workAllocation, mm.GetAllocationOffset(kAreaState, 0), 4096);
    }
    return status;
}

uint32_t vpmi9_H263ScriptDescriptor(CIL2DecodeDevice* d, uint32_t* w, const uint8_t* p, uint32_t a,
                                    uint32_t macroblocks, MM_ALLOCATION_V7Q* source) {
    VPM_SCRIPT_JOB* job = d->scriptJob;
    VPM9_MemMan_v7q& mm = d->memMan;
    const uint32_t W = p[kWidth] + 1u, H = p[kHeight] + 1u;
    MM_ALLOCATION_V7Q* output = &job->output[d->frameSlot % VPM_SCRIPT_SLOTS];
    MM_ALLOCATION_V7Q* reconstructed = vpmSubResourceAllocation(d->renderTarget, p[kReconstructed]);
    // An address pair: the first address to words i, i + 1, the second to
    // i + 2, i + 3; the engine writes them again before the job.
    auto first = [&](uint32_t i, MM_ALLOCATION_V7Q* x, uint32_t offset, uint32_t usage, uint32_t write) {
        mm.WriteAddressPair(w, 0, &job->descriptor, i, x, usage, write, offset, 0, nullptr, 0, 0, 0);
    };
    auto second = [&](uint32_t i, MM_ALLOCATION_V7Q* x, uint32_t offset, uint32_t usage) {
        mm.WriteAddressPair(w, 0, &job->descriptor, i, nullptr, 0, 0, 0, 0, x, usage, 1, offset);
    };
    const bool compressed = d->renderTarget && (d->renderTarget->HwCompressFormat & 0x10);
    w[0] = (compressed ? 0 : 0x80000000u) | (d->server->video.Enable4KBMemSwizzle ? 0x04000000u : 0);
    second(0, &job->macroblockData, a * 160, kUsage);
    w[2] = output->desc.size / 256;
    w[3] = a | W << 16;
    w[4] = 0;
    second(4, output, 0, kUsage);
    w[6] = W << 15;
    w[7] = uint32_t(p[kReconstructed]) << 8 | 0x20 | (p[kPictureType] & 3u) << 3;
    w[8] = (p[kPictureType] & 3u) | uint32_t(p[kValue7]) << 7;
    w[9] = macroblocks;
    w[11] = (d->fenceBase + 1) | d->queueIds[1] << 8;
    first(10, &d->timeStampAllocation, 32 * d->queueIds[3], kUsage, 1);
    first(12, &d->workAllocation, mm.GetAllocationOffset(kAreaSearch, 0), kUsage, 1);
    w[14] = p[kPictureType] == 0 ? 0x7B000010u : 0x7B000020u;
    second(14, reconstructed, 0, kPictureUsage);
    const uint32_t f10 = p[kFlags10];
    w[16] = 0x0C000001u | bit(f10, 3) << 18 | (p[kRotation] & 3u) << 21 | (p[kFlags11] & 3u) << 23 | bit(f10, 0) << 30 |
            bit(p[kFlags51], 7) << 31;
    w[17] = (p[kReference] & 0xFu) | bit(f10, 1) << 8 | bit(f10, 4) << 10;
    w[18] = (16 * H - 1) << 12 | (16 * W - 1);
    second(18, &d->workAllocation, mm.GetAllocationOffset(kAreaRows, 0), kUsage);
    w[21] = a << 16 | uint32_t(p[kPictureType] == 0) << 1;
    first(20, source, 0, kPictureUsage, 0);
    w[22] = W * H;
    w[23] = H << 16 | W;
    w[24] = uint32_t(p[kValue7]) << 23 | uint32_t(p[kValue7]) << 17;
    w[25] = p[kValue7];
    w[27] = p[kWord27];
    first(26, &job->codeTables, 0, kUsage, 0);
    w[28] = 0x01F40000;
    w[30] = 0;
    w[31] = 0xFFFFFFFF;
    constexpr std::array<uint8_t, 128> tail = descriptorTail();
    memcpy(w + 32, tail.data(), tail.size());
    return 0;
}

uint32_t vpmi9_H263ScriptEncode(CIL2DecodeDevice* d) {
    const DecodeBufferSlot& pfmt = d->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& slct = d->bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    // The parameters come from the script: fewer bytes than the encoder
    // reads, or pictures the render target does not hold, are refused.
    if (!(d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_PFMT)) || !pfmt.cpu || pfmt.size < kParameterBytes) {
        vpmi9_DebugPrintf("H263ScriptEncode: no encode parameters\n");
        return 0x80000003;
    }
    uint8_t p[kParameterBytes];
    memcpy(p, static_cast<const uint8_t*>(pfmt.cpu) + pfmt.offset, sizeof p);
    if ((p[kRotation] & ~2u) == 1) {
        swapBytes(p, kOutputWidth, kOutputHeight, 1);
        swapBytes(p, kWidth, kHeight, 1);
        swapBytes(p, kSwapA, kSwapB, 2);
    }
    if (((d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_SLCT)) && slct.size) || bit(p[kFlags10], 2)) {
        vpmi9_DebugPrintf("Co-processor input is not support for encoding\n");
        return 0x80000008;
    }
    MM_ALLOCATION_V7Q* reconstructed = vpmSubResourceAllocation(d->renderTarget, p[kReconstructed]);
    MM_ALLOCATION_V7Q* reference =
        p[kReference] == kNoReference ? nullptr : vpmSubResourceAllocation(d->renderTarget, p[kReference]);
    if (!reconstructed || (p[kReference] != kNoReference && !reference)) {
        vpmi9_DebugPrintf("H263ScriptEncode: picture %u or %u is not a render target\n", p[kReconstructed],
                          p[kReference]);
        return 0x80000003;
    }
    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return 0x80000002;
    memcpy(job->registerBlock, kScriptRegisterTemplate.data(), sizeof job->registerBlock);
    // A failed creation leaves the encode with the allocations that exist.
    vpmi9_H263ScriptResources(d, p);
    VCPCommandRecord* r = d->commandRecord;
    memset(r, 0, sizeof *r);

    uint32_t write = 0;
    FILE* stream = nullptr;
    d->OpenVectorCut(&write, &stream, 1);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(d, stream, &position, write);
        fclose(stream);
    }
    vpmi9_ScriptUploadMacroblocks(d);
    const uint32_t slot = d->frameSlot % VPM_SCRIPT_SLOTS;
    if (d->scriptPictureInfo) {
        memset(job->pictureRecords, 0, sizeof job->pictureRecords);
        const uint16_t start[2] = {1, 0};
        memcpy(job->pictureRecords[slot], start, sizeof start);
    }
    const uint32_t W = p[kWidth] + 1u, H = p[kHeight] + 1u;
    MM_ALLOCATION_V7Q* source = nullptr;
    if (const uint32_t s = d->GetEncodeSourceAllocation(&source, W, H, bit(p[kFlags51], 7), bit(p[kFlags10], 3)))
        return s;

    // The engine's listing is not carried: its room stays as made.
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(d->server, d->queueIds[2], &fence) == 0) d->fenceBase = fence;

    void* memory = nullptr;
    if (osAllocMem(VPM_H263_DESCRIPTOR_BYTES, kTag, &memory) != 0 || !memory) return 0x80000002;
    auto* descriptor = static_cast<uint32_t*>(memory);
    memset(descriptor, 0, VPM_H263_DESCRIPTOR_BYTES);
    vpmi9_H263ScriptDescriptor(d, descriptor, p, 0, W * (H % 256), source);
    if (reference)
        d->memMan.WriteAddressPair(descriptor, 0, &job->descriptor, 64, reference, kPictureUsage, 0, 0, 0, nullptr, 0,
                                   0, 0);
    MM_ALLOCATION_V7Q* output = &job->output[slot];
    const uint32_t c = r->commandCount++;
    r->commandOffset[c] = 0;
    r->commandParameterOffset[c] = 0;
    r->commandSize[c] = output->desc.size;
    vpmi9_UploadToAllocation(d, &job->descriptor, descriptor, VPM_H263_DESCRIPTOR_BYTES);
    osFreeMem(memory);

    VPM_FRAME_SLOT& frame = d->frameSlots[d->frameSlot % VPM_FRAME_SLOTS];
    if (vpmi9_RangeCheckEnabled(d->server)) {
        const uint32_t s = vpmi9_ScriptCreateAllocation(d, &job->rangeTable, VPM_SCRIPT_RANGE_TABLE_BYTES, kPoolScript);
        if (s) return s;
        vpmi9_AddAllocationRange(&d->memMan, output, 17);
        vpmi9_AddAllocationRange(&d->memMan, &job->program, 2);
        vpmi9_AddAllocationRange(&d->memMan, &job->descriptor, 1);
        vpmi9_AddAllocationRange(&d->memMan, &job->codeTables, 16);
        vpmi9_AddAllocationRange(&d->memMan, source, 0x2000000);
        vpmi9_AddAllocationRange(&d->memMan, &frame.perfFrontEnd, 0x8000);
        vpmi9_AddAllocationRange(&d->memMan, &frame.perfBackEnd, 0x80000000);
        vpmi9_WriteRangeTable(&d->memMan, &job->rangeTable);
    }

    r->bitstreamAllocation = output;
    r->parameterAllocation = &job->descriptor;
    r->pictureStructureKind = 0;
    r->renderTargetAllocation = reconstructed;
    // The kickoff orders the job after earlier users of the picture it writes.
    r->syncAllocation = reconstructed;
    r->syncAccess = 2;
    r->encodeRegisterBlock = job->registerBlock;
    r->memSwizzle = d->server->video.Enable4KBMemSwizzle;
    reconstructed->scriptFenceWord = d->fenceBase;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(16 * W, 16 * H);
    r->vcpKind = VCP_KIND_SCRIPT_ENCODE_2;
    r->frameInfo = frame.frameInfo;
    d->SetCompressionInfo(r, 0, reconstructed);
    d->FillCommandRecord(r, p[kReconstructed]);
    // A plain device has no context of its own: the engine starts the job's
    // program.
    r->contextAllocation = &job->program;
    // A failed submission is not an encoded frame.
    return vpmi9_ScriptSubmit(d, r);
}
