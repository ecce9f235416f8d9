// The VP8 encoder of the register-script test path (device type 24): the
// encode parameters of a frame, the source picture converted into the
// engine's input layout, the default VP8 tables on the first key frame, and
// a 672-byte job descriptor with the quantisers, submitted as one job of
// kind 129.
#include <array>
#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_encode_input.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTag = coreTag("DVY9");
constexpr uint32_t kPoolScript = 4;
constexpr uint32_t kPoolWork = 2;
constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kProgramBytes = 20480;
// Work-buffer areas: the engine's state, the VP8 tables, the row buffer
// and the token area.
constexpr uint32_t kAreaState = 0, kAreaTables = 5, kAreaRows = 16, kAreaTokens = 11, kAreaTotal = 32;
constexpr uint32_t kNoPicture = 255;

// Encode parameters (picture-parameter bytes).
enum : uint32_t {
    kWidth = 2,  // 16-pixel units - 1
    kHeight = 3,
    kFrameType = 4,      // 0: key frame
    kReconstructed = 6,  // render-target index
    kRotation = 7,
    kQuantY = 8,
    kQuantY2Dc = 9,
    kQuantUv = 10,
    kReferenceA = 13,  // render-target indices, 255 none
    kReferenceB = 14,
    kReferenceC = 15,
    kControl16 = 16,
    kControl17 = 17,
    kControl18 = 18,  // bit 3: planar 4:2:2 source
    kControl19 = 19,  // bit 3: packed 32-bit source
    kWordA = 52,
    kWordB = 54,
    kParameterBytes = 56,
};

uint32_t bit(uint32_t v, uint32_t k) { return (v >> k) & 1; }
uint32_t u16At(const uint8_t* p, uint32_t at) { return p[at] | uint32_t(p[at + 1]) << 8; }
uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

void swapBytes(uint8_t* p, uint32_t a, uint32_t b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t t = p[a + i];
        p[a + i] = p[b + i];
        p[b + i] = t;
    }
}

// Words 32-63 of the descriptor.
constexpr std::array<uint8_t, 128> descriptorTail() {
    std::array<uint8_t, 128> t{};
    uint32_t n = 0;
    for (uint8_t v : {4, 8, 11, 14}) t[n++] = v;
    for (uint32_t i = 0; i < 12; ++i) t[n++] = 18;
    for (uint8_t v : {4, 4, 4, 7}) t[n++] = v;
    for (uint32_t i = 0; i < 12; ++i) t[n++] = 13;
    while (n < 128) t[n++] = 204;
    return t;
}

MM_ALLOCATION_V7Q* picture(CIL2DecodeDevice* d, uint32_t index) {
    return index == kNoPicture ? nullptr : vpmSubResourceAllocation(d->renderTarget, index);
}

// The source picture in the engine's layout: rows of packed 32-bit pixels
// on 256-byte pitches, packed 4:2:2, or the tiled 4:2:0 layout. The bytes
// each reads and writes are checked against both sides first.
enum class Layout { Packed32, Packed422, Tiled420 };
struct Conversion {
    Layout layout;
    uint64_t reads, writes;
};
Conversion conversionOf(const uint8_t* p, uint32_t w, uint32_t h) {
    if (bit(p[kControl19], 3)) return {Layout::Packed32, uint64_t(4) * w * h, uint64_t(roundUp(4 * w, 256)) * h};
    if (bit(p[kControl18], 3)) return {Layout::Packed422, uint64_t(2) * w * h, uint64_t(roundUp(2 * w, 256)) * h};
    // Tiles of 256 x 256 bytes; the chroma rows start on the 16-row
    // boundary after the luma.
    const uint32_t lastRow = roundUp(h, 16) + h / 2 - 1;
    return {Layout::Tiled420, uint64_t(w) * h * 3 / 2, uint64_t(lastRow / 256 + 1) * ((w + 255) / 256) * 65536};
}

}  // namespace

uint32_t vpmi9_Vp8ScriptResources(CIL2DecodeDevice* d) {
    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return 0x80000002;
    VPM9_MemMan_v7q& mm = d->memMan;
    uint32_t status = 0;
    auto failed = [&status](uint32_t s) {
        status = s;
        return int32_t(s) < 0;
    };
    if (failed(vpmi9_ScriptEncoderResources(d, job, VPM_VP8_OUTPUT_BYTES, kProgramBytes, kPoolScript))) return status;
    if (failed(vpmi9_ScriptCreateAllocation(d, &job->macroblockData, VPM_SCRIPT_MACROBLOCK_BYTES, kPoolScript)))
        return status;
    if (failed(vpmi9_ScriptCreateAllocation(d, &job->sourcePicture, VPM_SCRIPT_MACROBLOCK_BYTES, kPoolScript)))
        return status;
    if (!d->workAllocation.hAllocation) {
        mm.SetBufferLayout(kAreaState, 4096, 32, 1);
        mm.SetBufferLayout(kAreaTables, kVp8EngineTableRoom, 32, 1);
        mm.SetBufferLayout(kAreaRows, 15360, 32, 1);
        mm.SetBufferLayout(kAreaTokens, 261120, 128, 1);
        const uint32_t total = mm.SetBufferLayout(kAreaTotal, 32, 32, 1);
        if (failed(vpmi9_ScriptCreateAllocation(d, &d->workAllocation, total, kPoolWork))) return status;
        vpmi9_ClearAllocationRange(d, &d->workAllocation, mm.GetAllocationOffset(kAreaState, 0), 4096);
    }
    return status;
}

uint32_t vpmi9_Vp8ScriptDescriptor(CIL2DecodeDevice* d, uint32_t* w, const uint8_t* p, uint32_t macroblocks) {
    VPM_SCRIPT_JOB* job = d->scriptJob;
    VPM9_MemMan_v7q& mm = d->memMan;
    MM_ALLOCATION_V7Q* output = &job->output[d->frameSlot % VPM_SCRIPT_SLOTS];
    auto pairAt = [&](uint32_t i, MM_ALLOCATION_V7Q* a, uint32_t offsetA, MM_ALLOCATION_V7Q* b, uint32_t offsetB) {
        mm.WriteAddressPair(w, 0, &job->descriptor, i, a, kUsage, 1, offsetA, 0, b, kUsage, 1, offsetB);
    };
    const uint32_t tables = mm.GetAllocationOffset(kAreaTables, 0);
    const bool compressed = d->renderTarget && (d->renderTarget->HwCompressFormat & 0x10);
    w[0] = 0x00280208u | (compressed ? 0 : 0x80000000u) | (d->server->video.Enable4KBMemSwizzle ? 0x04000000u : 0);
    pairAt(0, nullptr, 0, &job->macroblockData, 0);
    pairAt(2, &d->workAllocation, tables, &d->workAllocation, mm.GetAllocationOffset(kAreaTokens, 0));
    pairAt(4, output, 0, &d->timeStampAllocation, 32);
    w[6] = (d->fenceBase + 1) | d->queueIds[1] << 8;
    pairAt(6, nullptr, 0, &d->workAllocation, mm.GetAllocationOffset(kAreaRows, 0));
    pairAt(8, picture(d, p[kReconstructed]), 0, &job->sourcePicture, 0);

    MM_ALLOCATION_V7Q* a = picture(d, p[kReferenceA]);
    MM_ALLOCATION_V7Q* b = picture(d, p[kReferenceB]);
    MM_ALLOCATION_V7Q* c = picture(d, p[kReferenceC]);
    uint32_t references = 0;
    if (a || b) {
        pairAt(10, a, 0, b, 0);
        references = (a ? 1 : 0) + (b ? 1 : 0);
    }
    if (c) {
        pairAt(12, c, 0, nullptr, 0);
        ++references;
    }
    w[13] = u16At(p, kWidth);
    w[14] = macroblocks | uint32_t(p[kQuantY]) << 16 | (p[kRotation] & 3u) << 24;
    VPM_VP8_QUANT quant{};
    vpmi9_Vp8QuantTable(d, &quant, p[kQuantY], p[kQuantY2Dc], p[kQuantUv]);
    memcpy(w + 15, &quant, sizeof quant);
    const uint32_t mode = p[kControl16] & 3u;
    w[24] = bit(p[kControl16], 6) << 6 | (mode <= 1 ? 8u : 0u);
    const uint32_t v = (u16At(p, kControl16) >> 7) & 0x3F;
    w[25] = v | v << 6 | v << 12 | v << 18 | uint32_t(p[kControl17] >> 5) << 24;
    w[26] = (mode == 3 ? 0x75040000u : mode == 0 ? 0x75020000u : 0x75000000u) | (p[kFrameType] ? 0x20u : 0x10u);
    w[27] = (16 * (p[kHeight] + 1u) - 1) << 12 | (16 * (p[kWidth] + 1u) - 1);
    const uint32_t c18 = p[kControl18], c19 = p[kControl19];
    w[28] =
        uint32_t(p[kFrameType] == 0) << 1 | bit(c19, 0) << 7 | bit(c19, 5) << 8 | bit(c19, 4) << 9 | bit(c19, 6) << 10;
    w[29] = references | 0x0c000000u | bit(c18, 2) << 17 | bit(c18, 3) << 18 | bit(c18, 4) << 19 | bit(c18, 1) << 20 |
            mode << 21 | bit(c19, 1) << 29 | bit(c19, 2) << 30 | bit(c19, 3) << 31;
    w[30] = bit(c18, 7) | bit(c18, 6) << 1;
    const uint32_t qi = vpmi9_Vp8QuantIndex(p[kQuantY]);
    w[31] = qi < 128 ? qi : 128;
    constexpr std::array<uint8_t, 128> tail = descriptorTail();
    memcpy(w + 32, tail.data(), tail.size());
    w[64] = output->desc.size / 256;
    return 0;
}

uint32_t vpmi9_Vp8ScriptEncode(CIL2DecodeDevice* d) {
    const DecodeBufferSlot& pfmt = d->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& residual = d->bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    // The parameters come from the script: fewer bytes than the encoder
    // reads, or pictures the render target does not hold, are refused.
    if (!(d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_PFMT)) || !pfmt.cpu || pfmt.size < kParameterBytes) {
        vpmi9_DebugPrintf("Vp8ScriptEncode: no encode parameters\n");
        return 0x80000003;
    }
    uint8_t p[kParameterBytes];
    memcpy(p, static_cast<const uint8_t*>(pfmt.cpu) + pfmt.offset, sizeof p);
    // The source is read as it comes; the descriptor describes it rotated.
    const uint32_t W = p[kWidth] + 1u, H = p[kHeight] + 1u;
    const uint32_t macroblocks = W * H;
    if (p[kRotation] & 1) {
        swapBytes(p, 0, 1, 1);
        swapBytes(p, kWidth, kHeight, 1);
        swapBytes(p, kWordA, kWordB, 2);
    }
    MM_ALLOCATION_V7Q* reconstructed = picture(d, p[kReconstructed]);
    bool missing = !reconstructed;
    for (uint32_t k : {kReferenceA, kReferenceB, kReferenceC})
        if (p[k] != kNoPicture && !picture(d, p[k])) missing = true;
    if (missing) {
        vpmi9_DebugPrintf("Vp8ScriptEncode: a picture of the frame is not a render target\n");
        return 0x80000003;
    }
    const Conversion conversion = conversionOf(p, 16 * W, 16 * H);
    const RM_RESOURCE_V7Q* sourceResource = residual.resource;
    const uint64_t sourceBytes = sourceResource && sourceResource->AllocationCount
                                     ? sourceResource->pAllocation[0].desc.size
                                     : (residual.cpu ? residual.size : 0);
    if (!(d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_IDCT)) || sourceBytes < conversion.reads) {
        vpmi9_DebugPrintf("Vp8ScriptEncode: the source picture holds fewer bytes than %ux%u\n", 16 * W, 16 * H);
        return 0x80000003;
    }
    if (conversion.writes > VPM_SCRIPT_MACROBLOCK_BYTES) {
        vpmi9_DebugPrintf("Vp8ScriptEncode: a %ux%u source does not fit the engine's input\n", 16 * W, 16 * H);
        return 0x80000008;
    }

    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return 0x80000002;
    const uint32_t slot = d->frameSlot % VPM_SCRIPT_SLOTS;
    if (d->scriptPictureInfo) {
        memset(job->pictureRecords, 0, sizeof job->pictureRecords);
        uint8_t* record = job->pictureRecords[slot];
        record[0] = p[kFrameType];
        record[1] = p[kControl16] & 3u;
        memcpy(record + 2, p + kWordA, 2);
        memcpy(record + 4, p + kWordB, 2);
    }
    if (const uint32_t s = vpmi9_Vp8ScriptResources(d); int32_t(s) < 0) return s;
    memcpy(job->registerBlock, kScriptRegisterTemplate.data(), sizeof job->registerBlock);
    VCPCommandRecord* r = d->commandRecord;
    memset(r, 0, sizeof *r);
    VPM9_MemMan_v7q& mm = d->memMan;

    uint32_t write = 0;
    FILE* stream = nullptr;
    d->OpenVectorCut(&write, &stream, 1);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(d, stream, &position, write);
        vpmi9_VectorCutTransferRange(d, &d->workAllocation, mm.GetAllocationOffset(kAreaTokens, 0), stream, &position,
                                     write, mm.GetBufferSize(kAreaTokens));
        vpmi9_VectorCutTransferRange(d, &d->workAllocation, mm.GetAllocationOffset(kAreaTables, 0), stream, &position,
                                     write, mm.GetBufferSize(kAreaTables));
        fclose(stream);
    }
    vpmi9_ScriptUploadMacroblocks(d);

    void* to = nullptr;
    mm.GetBuffer(&job->sourcePicture, &to, 0, 0, 0);
    void* mapped = nullptr;
    const uint8_t* from = nullptr;
    if (sourceResource && sourceResource->AllocationCount) {
        mm.GetBuffer(&sourceResource->pAllocation[0], &mapped, 1, 0, 0);
        from = static_cast<const uint8_t*>(mapped);
    } else {
        from = static_cast<const uint8_t*>(residual.cpu) + residual.offset;
    }
    if (to && from) {
        auto* out = static_cast<uint8_t*>(to);
        const uint32_t w = 16 * W, h = 16 * H;
        switch (conversion.layout) {
        case Layout::Packed32:
            for (uint32_t row = 0; row < h; ++row)
                memcpy(out + size_t(row) * roundUp(4 * w, 256), from + size_t(row) * 4 * w, 4 * w);
            break;
        case Layout::Packed422: vpmi9_Yuv422ToPacked422(int32_t(w), int32_t(h), from, out); break;
        case Layout::Tiled420: vpmi9_TileYuv420(w, h, from, out, d->server->video.Enable4KBMemSwizzle == 1); break;
        }
    }
    if (mapped) mm.ReleaseBuffer(&sourceResource->pAllocation[0]);
    if (to) mm.ReleaseBuffer(&job->sourcePicture);

    if (p[kFrameType] == 0 && d->frameCount == 0) {
        uint8_t tables[kVp8EngineTableBytes];
        vpmVp8WriteEngineTables(tables);
        vpmi9_UploadToAllocationAt(d, &d->workAllocation, mm.GetAllocationOffset(kAreaTables, 0), tables,
                                   sizeof tables);
    }

    void* memory = nullptr;
    if (osAllocMem(VPM_VP8_DESCRIPTOR_BYTES, kTag, &memory) != 0 || !memory) return 0x80000002;
    auto* descriptor = static_cast<uint32_t*>(memory);
    memset(descriptor, 0, VPM_VP8_DESCRIPTOR_BYTES);
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(d->server, d->queueIds[2], &fence) == 0) d->fenceBase = fence;
    vpmi9_Vp8ScriptDescriptor(d, descriptor, p, macroblocks);
    MM_ALLOCATION_V7Q* output = &job->output[slot];
    const uint32_t c = r->commandCount++;
    r->commandOffset[c] = 0;
    r->commandParameterOffset[c] = 0;
    r->commandSize[c] = output->desc.size;
    vpmi9_UploadToAllocation(d, &job->descriptor, descriptor, VPM_VP8_DESCRIPTOR_UPLOAD);
    osFreeMem(memory);
    // The engine's listing is not carried: its room stays as made.

    VPM_FRAME_SLOT& frame = d->frameSlots[d->frameSlot % VPM_FRAME_SLOTS];
    if (vpmi9_RangeCheckEnabled(d->server)) {
        const uint32_t s = vpmi9_ScriptCreateAllocation(d, &job->rangeTable, VPM_SCRIPT_RANGE_TABLE_BYTES, kPoolScript);
        if (s) return s;
        vpmi9_AddAllocationRange(&mm, &job->descriptor, 1);
        vpmi9_AddAllocationRange(&mm, output, 17);
        vpmi9_AddAllocationRange(&mm, &job->program, 2);
        vpmi9_AddAllocationRange(&mm, &job->sourcePicture, 0x2000000);
        vpmi9_AddSubBufferRange(&mm, 0x2000000, &d->workAllocation, kAreaRows, 32);
        vpmi9_AddSubBufferRange(&mm, 33, &d->workAllocation, kAreaTables, 32);
        vpmi9_AddSubBufferRange(&mm, 0x10000000, &d->workAllocation, kAreaTokens, 128);
        vpmi9_AddAllocationRange(&mm, &frame.perfFrontEnd, 0x8000);
        vpmi9_AddAllocationRange(&mm, &frame.perfBackEnd, 0x80000000);
        vpmi9_WriteRangeTable(&mm, &job->rangeTable);
    }

    r->bitstreamAllocation = output;
    r->parameterAllocation = &job->descriptor;
    r->renderTargetAllocation = reconstructed;
    // The kickoff orders the job after earlier users of the picture it writes.
    r->syncAllocation = reconstructed;
    r->syncAccess = 2;
    r->pictureStructureKind = 0;
    r->memSwizzle = d->server->video.Enable4KBMemSwizzle;
    r->encodeRegisterBlock = job->registerBlock;
    r->codecWord1[0] = 1;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(16 * (p[kWidth] + 1u), 16 * (p[kHeight] + 1u));
    r->vcpKind = VCP_KIND_SCRIPT_ENCODE;
    r->frameInfo = frame.frameInfo;
    d->FillCommandRecord(r, p[kReconstructed]);
    // A plain device has no context of its own: the engine starts the job's
    // program.
    r->contextAllocation = &job->program;
    // A failed submission is not an encoded frame.
    return vpmi9_ScriptSubmit(d, r);
}
