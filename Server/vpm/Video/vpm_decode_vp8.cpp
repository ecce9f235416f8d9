// The VP8 decode device: checks, the default probability block, engine
// resources, the picture block and the submission of a frame.
#include "Server/vpm/Video/vpm_decode_vp8.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kNone = 255;

// Buffer types of the main allocation.
enum : uint32_t {
    kMainSignature = 0,
    kMainProbabilities = 5,
    kMainMotion = 9,
    kMainRows = 11,
    kMainMacroblocks = 15,
    kMainSegments = 19,
    kMainSmall = 30,
    kMainLayoutEnd = 32,
};

// The engine's words before the mode tables: the default segment-tree
// probabilities, then six words of its own that are no table of the format.
constexpr uint8_t kSegmentTree[3] = {255, 255, 255};
constexpr uint8_t kEngineWords[6] = {2, 4, 0, 255, 254, 253};
// The coefficient and key-frame sub-block tables are rows padded to 16.
constexpr uint32_t kPaddedRow = 16;
constexpr uint32_t kCoefficientRows = 4 * 8 * 3;
constexpr uint32_t kSubblockRows = 10 * 10;

// Appends tables to the block.
struct BlockWriter {
    uint8_t* out;
    uint32_t at;
    template <typename T, std::size_t N>
    void put(const T (&table)[N]) {
        for (std::size_t k = 0; k < N; ++k) out[at++] = uint8_t(table[k]);
    }
    // Rows of `width` values, each followed by zeros up to kPaddedRow.
    template <std::size_t N>
    void padded(const uint8_t (&table)[N], uint32_t width) {
        for (std::size_t k = 0; k < N; k += width) {
            memcpy(out + at, table + k, width);
            at += kPaddedRow;
        }
    }
};

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }
uint32_t headerBytes(const VP8PicParams& p) { return (p.frameWord & 1) ? 3 : 10; }
uint32_t macroblocksOf(const VP8PicParams& p) { return (p.wPicWidthInMBminus1 + 1u) * (p.wPicHeightInMBminus1 + 1u); }

VP8PicParams params(const uint8_t* data) {
    VP8PicParams p{};
    if (data) memcpy(&p, data, sizeof p);
    return p;
}

// A sub-resource's allocation, none for 255 or a missing resource.
MM_ALLOCATION_V7Q* frameOf(RM_RESOURCE_V7Q* resource, uint8_t index) {
    return index == kNone || resource == nullptr ? nullptr : vpmSubResourceAllocation(resource, index);
}

}  // namespace

const uint8_t kVpmVp8VldTable[VP8_VLD_TABLE_BYTES] = {
    0x04, 0x0b, 0x12, 0x19, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x3e, 0x3e, 0x3e,
    0x3e, 0x3e, 0x04, 0x12, 0x20, 0x2a, 0x3e, 0x3e, 0x3e, 0x3e, 0x3e, 0x3e, 0x3e, 0x04, 0x26, 0x48, 0x5e, 0x5e, 0x5e,
    0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x5e, 0x07, 0x0a, 0x1e, 0x1e, 0x1e, 0x1c, 0x1c, 0x1c, 0x1c,
    0x1c, 0x16, 0x04, 0x1e, 0x1e, 0x1e, 0x1e, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x04, 0x07,
    0x0a, 0x0f, 0x0f, 0x0f, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};

void vpmVp8DefaultProbabilities(uint8_t* out) {
    memset(out, 0, VP8_PROBABILITY_BYTES);
    BlockWriter w{out, 4};  // four zero bytes first
    w.put(kSegmentTree);
    w.put(kEngineWords);
    w.put(kVpxVp8MbsplitProbs);
    w.put(kVpxVp8YmodeProbs);
    w.put(kVpxVp8UvModeProbs);
    w.put(kVpxVp8BmodeProbs);
    w.put(kVpxVp8KfYmodeProbs);
    w.put(kVpxVp8KfUvModeProbs);
    ++w.at;  // the key-frame UV modes take four bytes
    // The mode-context table with its first row in front once more.
    const uint8_t* firstRow = kVpxVp8ModeContexts;
    memcpy(out + w.at, firstRow, 4);
    w.at += 4;
    w.put(kVpxVp8ModeContexts);
    w.put(kVpxVp8SubMvRefProbs);
    w.put(kVpxVp8MvDefaultProbs);
    w.put(kVpxVp8MvUpdateProbs);
    // The coefficient band of each position, times 3.
    for (uint8_t band : kVpxVp8CoeffBands) out[w.at++] = uint8_t(3 * band);
    w.padded(kVp8DefaultCoefficientProbs, 11);
    w.padded(kVpxVp8CoeffUpdateProbs, 11);
    w.padded(kVpxVp8KfBmodeProbs, 9);
}

static_assert(4 + sizeof kSegmentTree + sizeof kEngineWords + sizeof kVpxVp8MbsplitProbs + sizeof kVpxVp8YmodeProbs +
                      sizeof kVpxVp8UvModeProbs + sizeof kVpxVp8BmodeProbs + sizeof kVpxVp8KfYmodeProbs + 4 + 4 +
                      sizeof kVpxVp8ModeContexts + sizeof kVpxVp8SubMvRefProbs + sizeof kVpxVp8MvDefaultProbs +
                      sizeof kVpxVp8MvUpdateProbs + sizeof kVpxVp8CoeffBands +
                      (2 * kCoefficientRows + kSubblockRows) * kPaddedRow ==
                  VP8_PROBABILITY_BYTES,
              "the probability block's tables fill it");
static_assert(sizeof kVp8DefaultCoefficientProbs == kCoefficientRows * 11 &&
                  sizeof kVpxVp8CoeffUpdateProbs == kCoefficientRows * 11 &&
                  sizeof kVpxVp8KfBmodeProbs == kSubblockRows * 9,
              "the padded tables' rows");

CIL2DecodeDevice* NewCIL2DecodeDevice_VP8(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_VP8(storedType);
}

CIL2DecodeDevice_VP8::CIL2DecodeDevice_VP8(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_VP8::~CIL2DecodeDevice_VP8() { free(picParamsCopy_); }

void CIL2DecodeDevice_VP8::releaseVp8Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_VP8::Destroy() {
    if (server) releaseVp8Allocations();
    buffersCreated = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_VP8::CheckBufferSet(uint32_t mask) {
    const uint32_t needed = vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_BITS);
    return (mask & needed) == needed ? 1 : 0;
}

uint32_t CIL2DecodeDevice_VP8::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, VP8_PICTURE_BYTES)) return 1;
    const VP8PicParams p = params(static_cast<const uint8_t*>(data));
    const VpmPictureLimits limits = pictureLimits();
    const uint32_t w = p.wPicWidthInMBminus1 + 1u, h = p.wPicHeightInMBminus1 + 1u;
    if (!limits.scriptDriven) {
        const uint32_t dw = (limits.deviceWidth + 15) >> 4, dh = (limits.deviceHeight + 15) >> 4;
        const uint32_t tw = (limits.targetWidth + 15) >> 4, th = (limits.targetHeight + 15) >> 4;
        if (w != dw) return reportReject(vpmRangeReject("PicWidthInMB", w, int32_t(dw), int32_t(dw)));
        if (h != dh) return reportReject(vpmRangeReject("PicHeightInMB", h, int32_t(dh), int32_t(dh)));
        if (w != tw) return reportReject(vpmRangeReject("PicWidthInMB", w, int32_t(tw), int32_t(tw)));
        if (h != th) return reportReject(vpmRangeReject("PicHeightInMB", h, int32_t(th), int32_t(th)));
    }
    if (p.wPicWidthInMBminus1 > 119)
        return reportReject(vpmBelowReject("pPicParam->wPicWidthInMBminus1", p.wPicWidthInMBminus1, 119));
    if (p.wPicHeightInMBminus1 > 134)
        return reportReject(vpmBelowReject("pPicParam->wPicHeightInMBminus1", p.wPicHeightInMBminus1, 134));
    // Each index names a sub-resource of its resource (255 included).
    struct IndexCheck {
        const char* name;
        uint8_t index;
        RM_RESOURCE_V7Q* resource;
    };
    const IndexCheck checks[] = {
        {"pPicParam->curPicIdx", p.curPicIdx, renderTarget},
        {"pPicParam->lastFrameIdx", p.lastFrameIdx, referenceSurfaces[0]},
        {"pPicParam->goldenFrameIdx", p.goldenFrameIdx, referenceSurfaces[2]},
        {"pPicParam->altRefFrameIdx", p.altRefFrameIdx, referenceSurfaces[3]},
    };
    for (const IndexCheck& c : checks) {
        const int32_t last = int32_t(c.resource ? c.resource->SubResourceCount : 0) - 1;
        if (int32_t(c.index) > last) return reportReject(vpmBelowReject(c.name, c.index, last));
    }
    return 0;
}

const void* CIL2DecodeDevice_VP8::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, VP8_PICTURE_BYTES);
    if (copy == nullptr) return data;
    auto index = [](RM_RESOURCE_V7Q* resource, uint8_t i) -> uint8_t {
        const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, i);
        return info == nullptr || info->surfaceIndex < 0 ? i : uint8_t(info->surfaceIndex);
    };
    copy[12] = index(renderTarget, copy[12]);
    copy[13] = index(referenceSurfaces[0], copy[13]);
    copy[14] = index(referenceSurfaces[2], copy[14]);
    copy[15] = index(referenceSurfaces[3], copy[15]);
    return copy;
}

uint32_t CIL2DecodeDevice_VP8::EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) {
    if (macroblocks == 0) return CIL2DecodeDevice::EstimateDecodeTime(codingType, bytes, macroblocks);
    const float perBlock = std::fmaf(float(bytes) / float(macroblocks), 101.11f, 831.39f);
    return uint32_t(std::fmaf(perBlock * float(macroblocks), 3.0f, 10000000.0f));
}

const char* CIL2DecodeDevice_VP8::GetModeName() { return "DECODE_VP8_VLD \r\n"; }

uint32_t CIL2DecodeDevice_VP8::writeProbabilities() {
    void* cpu = nullptr;
    memMan.GetBuffer(&surfInternalWriteBuf, &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    const uint32_t at = memMan.GetAllocationOffset(kMainProbabilities, 0);
    auto* region = static_cast<uint8_t*>(cpu) + at;
    vpmVp8DefaultProbabilities(region);
    // The second copy: the block with the byte before it (the region never
    // starts the allocation, the signature area lies before it).
    const uint32_t before = at ? 1 : 0;
    memmove(region + VP8_SECOND_COPY - before, region - before, VP8_PROBABILITY_BYTES + 64 + before);
    memMan.ReleaseBuffer(&surfInternalWriteBuf);
    return 0;
}

uint32_t CIL2DecodeDevice_VP8::CreateVp8Buffers(bool keyFrame) {
    if (buffersCreated) return keyFrame && !scriptFrame ? writeProbabilities() : 0;
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, const char* name) -> uint32_t {
        if (a->hAllocation) return 0;
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, kPoolNonLocal, 1, 1, 0)) return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    if (uint32_t s = create(&contextAllocation, VP8_PROGRAM_ROOM, "SurIns")) return s;
    // The engine program is the engine's own image: its room is reserved
    // and cleared.
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, VP8_PROGRAM_BYTES)) return s;
    for (MM_ALLOCATION_V7Q& a : surCmd)
        if (uint32_t s = create(&a, VP8_COMMAND_BYTES, "SurCmd")) return s;
    if (!surfInternalWriteBuf.hAllocation) {
        const uint32_t columns = (width + 15) / 16, rows = (height + 15) / 16, mbs = columns * rows;
        memMan.SetBufferLayout(kMainSignature, 4096, 32, 1);
        memMan.SetBufferLayout(kMainMacroblocks, roundUp(mbs * 64, 256), 32, 1);
        memMan.SetBufferLayout(kMainProbabilities, VP8_PROBABILITY_REGION, 32, 1);
        memMan.SetBufferLayout(kMainMotion, (4 * mbs + 323) & ~255u, 32, 1);
        memMan.SetBufferLayout(kMainRows, (width + 63) / 64 * 128 * (rows ? rows - 1 : 0), 512, 1);
        memMan.SetBufferLayout(kMainSegments, 8388608, 512, 1);
        memMan.SetBufferLayout(kMainSmall, 16, 32, 1);
        memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
        if (uint32_t s =
                create(&surfInternalWriteBuf, memMan.GetAllocationOffset(kMainLayoutEnd, 0), "SurfInternalWriteBuf"))
            return s;
    }
    if (keyFrame && !scriptFrame)
        if (uint32_t s = writeProbabilities()) return s;
    buffersCreated = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_VP8::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    if (r == nullptr || pictureParameters == nullptr) return CORE_ERR_FAILED;
    const VP8PicParams p = params(pictureParameters);
    const uint32_t header = headerBytes(p);
    // The frame must lie in the bitstream and hold its header: the engine
    // fetches frame-size bytes and starts behind the header.
    const DecodeBufferSlot& bitsSlot = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    if (p.frameSize < header || p.frameSize > bitsSlot.size) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "pPicParam->frameSize", int32_t(p.frameSize), int32_t(header), int32_t(bitsSlot.size));
        return 1;
    }
    memset(r, 0, sizeof *r);
    // A failed creation fails the frame; the next one tries again.
    if (uint32_t s = CreateVp8Buffers((p.frameWord & 1) == 0)) return s;
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) fclose(stream);

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnStatus, true)) return s;

    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    MM_ALLOCATION_V7Q* main = &surfInternalWriteBuf;
    MM_ALLOCATION_V7Q* target = frameOf(renderTarget, p.curPicIdx);
    MM_ALLOCATION_V7Q* last = frameOf(referenceSurfaces[0], p.lastFrameIdx);
    MM_ALLOCATION_V7Q* golden = frameOf(referenceSurfaces[2], p.goldenFrameIdx);
    MM_ALLOCATION_V7Q* alternate = frameOf(referenceSurfaces[3], p.altRefFrameIdx);
    MM_ALLOCATION_V7Q* first = last ? last : golden ? golden : alternate;
    auto offset = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    uint32_t d[VP8_COMMAND_BYTES / 4] = {};
    d[0] = p.frameWord;
    d[1] = p.frameSize - header;
    d[2] = p.wPicWidthInMBminus1;
    d[3] = p.wPicHeightInMBminus1;
    memMan.WriteAddressPair(d, 0, cmd, 4, bitstream, kUsage, 0, header, 0, main, kUsage, 1, offset(kMainProbabilities));
    memMan.WriteAddressPair(d, 0, cmd, 6, main, kUsage, 1, offset(kMainMacroblocks), 0, main, kUsage, 1,
                            offset(kMainMotion));
    memMan.WriteAddressPair(d, 0, cmd, 8, target, kUsagePicture, 1, 0, 0, first, kUsagePicture, 0, 0);
    memMan.WriteAddressPair(d, 0, cmd, 10, golden ? golden : first, kUsagePicture, 0, 0, 0,
                            alternate ? alternate : first, kUsagePicture, 0, 0);
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    d[13] = 0x01D90002 | uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26 |
            (server->options.Video48KBSram & 1u) << 25 | (compressed ? 0 : 0x80000000u);
    memMan.WriteAddressPair(d, 0, cmd, 12, main, kUsage, 1, offset(kMainRows), 0, nullptr, 0, 0, 0);
    d[14] = macroblocksOf(p);
    d[15] = VP8_SECOND_COPY;
    d[16] = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(d);
    memcpy(bytes + 128, kVpmVp8VldTable, VP8_VLD_TABLE_BYTES);
    memcpy(bytes + 256, kVp8DcQuant, sizeof kVp8DcQuant);
    for (uint32_t i = 0; i < 128; ++i) bytes[384 + i] = uint8_t(kVp8AcQuant[i]);
    uint32_t* cursor = d + 129;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    memMan.WriteAddressPair(d, 0, cmd, 128, &timeStampAllocation, kUsage, 1, 32 * queueIds[3], 0, nullptr, 0, 0, 0);
    if (uint32_t s = vpmi9_UploadToAllocation(this, cmd, d, sizeof d)) return s;

    r->commandOffset[0] = 0;
    r->commandSize[0] = p.frameSize;
    r->commandParameterOffset[0] = 0;
    // The picture kind from the frame word (2 key, 1 inter): the base's
    // kind reads a field of the DXVA-layout records past this 16-byte one.
    const uint32_t kind = (p.frameWord & 1) ? 1 : 2;
    r->commandTimeout[0] = EstimateDecodeTime(kind, p.frameSize, macroblocksOf(p));
    r->commandCount = 1;
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->parameterAllocation = cmd;
    r->bitstreamAllocation = bitstream;
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->targetSurfaceBytes =
        vpmi9_SurfaceBytesNV12((p.wPicWidthInMBminus1 + 1u) * 16, (p.wPicHeightInMBminus1 + 1u) * 16);
    r->codecWord2 = 0;
    r->vcpKind = VCP_KIND_VP8;
    r->frameInfo = frameSlots[slot].frameInfo;
    SetCompressionInfo(r, 0, target);
    FillCommandRecord(r, p.curPicIdx);
    uint32_t status = 0;
    if (server->video.VideoCmdFlag) {
        status = vpmi9_VCPKickoff(server, &memMan, r);
        ++fenceBase;
    } else {
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    }
    // A failed submission is not a decoded frame.
    return status;
}
