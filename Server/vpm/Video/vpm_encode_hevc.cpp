// The HEVC encode device: checks, engine resources, the QP tables, the
// slice blocks and the picture address block of a picture, and its
// submissions.
#include "Server/vpm/Video/vpm_encode_hevc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_h264_reflists.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsageReference = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolCached = 4;
constexpr uint32_t kDeviceTag = 0x30595644;  // "DVY0"
constexpr uint32_t kSourceResource = 15;     // the reference resource of the source picture

// Buffer types of the main allocation.
enum : uint32_t {
    kMainSignature = 0,
    kMainVectors = 9,
    kMainRows = 11,
    kMainColumns = 12,
    kMainCtbInfo = 13,
    kMainWork = 16,
    kMainHeader = 18,
    kMainStatus = 20,
    kMainSmall = 27,
    kMainLayoutEnd = 32,
};

// Bytes of the picture record (R[n]).
enum : uint32_t {
    kWidth = 0,  // u16, minus 1
    kHeight = 2,
    kPictureType = 4,
    kNoConversion = 5,
    kReconstructed = 6,
    kSource = 7,
    kL0 = 8,
    kL1 = 24,
    kL0Count = 40,
    kL1Count = 41,
    kDepthLuma = 42,
    kDepthChroma = 43,
    kCodingBlocks = 44,
    kTransformBlocks = 45,
    kQp = 46,
    kQp2 = 47,
    kFlags48 = 48,
    kFlags49 = 49,
    kFlags50 = 50,
    kFlags51 = 51,
    kFlags52 = 52,
    kOffset53 = 53,
    kOffset54 = 54,
    kEngine59 = 59,
    kOrderCount = 60,
    kEngine64 = 64,
    kEngine65 = 65,
    kEngine67 = 67,
    kEngine69 = 69,
    kEngine70 = 70,
    kEngine71 = 71,
    kSliceCount = 72,
    kEngine80 = 80,
    kEngine81 = 81,
    kEngine83 = 83,
    kQpTableMode = 96,
    kQpTablesFromLtbl = 98,
    kRate100 = 100,
    kRate102 = 102,
    kRate104 = 104,
    kRate108 = 108,
    kRate110 = 110,
    kRate112 = 112,
    kRate114 = 114,
    kRate116 = 116,
    kRate118 = 118,
    kRate120 = 120,
    kEngine115 = 115,
};

constexpr uint32_t kSliceI = 2;

uint16_t get16(const uint8_t* r, uint32_t at) { return uint16_t(r[at] | r[at + 1] << 8); }
uint32_t get32(const uint8_t* r, uint32_t at) { return uint32_t(get16(r, at)) | uint32_t(get16(r, at + 2)) << 16; }
void put16(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* r, uint32_t at, uint32_t v) {
    put16(r, at, v);
    put16(r, at + 2, v >> 16);
}
uint32_t bit(uint8_t byte, uint32_t b) { return (byte >> b) & 1; }
int32_t signed7(uint32_t v) { return (v & 0x40) ? int32_t(v & 0x7F) - 128 : int32_t(v & 0x7F); }
uint32_t ceilDiv(uint32_t v, uint32_t d) { return (v + d - 1) / d; }

uint32_t minCbLog2(const uint8_t* r) { return (r[kCodingBlocks] & 3u) + 3; }
uint32_t ctbLog2Of(const uint8_t* r) { return minCbLog2(r) + ((r[kCodingBlocks] >> 2) & 3u); }
uint32_t widthOf(const uint8_t* r) { return get16(r, kWidth) + 1u; }
uint32_t heightOf(const uint8_t* r) { return get16(r, kHeight) + 1u; }

// Slice entry fields.
uint32_t entryType(uint32_t c) { return c & 15; }
uint32_t entryFlag4(uint32_t c) { return (c >> 4) & 1; }
uint32_t entryQpDelta(uint32_t c) { return (c >> 5) & 0x7F; }
uint32_t entryA(uint32_t c) { return (c >> 13) & 31; }
uint32_t entryC(uint32_t c) { return (c >> 18) & 31; }
uint32_t entryF(uint32_t c) { return (c >> 23) & 1; }
uint32_t entryG(uint32_t c) { return (c >> 24) & 1; }

uint32_t outOfRange(const char* name, uint32_t value, uint32_t low, uint32_t high) {
    vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n", name,
                      int32_t(value), int32_t(low), int32_t(high));
    return 1;
}

}  // namespace

const uint8_t kVpmHevcEncTableA[HEVCE_TABLE_A_BYTES] = {
    1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,
    5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,
    1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,
    5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};

void vpmHevcEncBuiltInTableB(uint16_t out[104]) {
    for (uint32_t i = 0; i < 52; ++i) {
        out[i] = 196;
        out[52 + i] = 1024;
    }
}

uint32_t vpmHevcEncSliceQp(uint8_t pictureQp, uint32_t control) {
    // The sum is taken on 8 bits: a negative one is large and gives 51 too.
    const uint8_t sum = uint8_t(pictureQp + signed7(entryQpDelta(control)));
    return std::min<uint32_t>(sum, 51);
}

void BuildHevcEncSliceBlock(const HevcEncSliceInputs& in, uint32_t* d) {
    const uint8_t* r = in.picture;
    const uint32_t c = in.entry->control;
    const uint32_t s = in.entry->first, e = in.entry->last;
    const uint32_t W = widthOf(r), H = heightOf(r);
    const uint32_t f = ctbLog2Of(r), minCb = minCbLog2(r);
    const uint32_t minTb = (r[kTransformBlocks] & 3u) + 2, maxTb = minTb + ((r[kTransformBlocks] >> 2) & 3u);
    const uint32_t g = ceilDiv(W, 1u << f), h = ceilDiv(H, 1u << f);
    const uint32_t type = entryType(c);
    const bool intra = type == kSliceI;
    const uint32_t qps = vpmHevcEncSliceQp(r[kQp], c);
    const uint32_t F = entryF(c), G = entryG(c);
    const bool extended = bit(r[kEngine69], 3) != 0;
    const uint32_t flagX = intra ? (bit(r[kFlags48], 3) ? 1 : bit(r[kFlags49], 5)) : bit(r[kFlags48], 3);
    const uint32_t flag4 = bit(r[kFlags48], 4) ? entryFlag4(c) : 0;
    const bool bits13 = bit(r[kFlags52], 1) && bit(r[kFlags52], 3);

    d[0] = (in.compressedTarget ? 0 : 0x80000000u) | (in.memSwizzle ? 0x04000000u : 0);
    d[1] = s << 13;
    d[2] = (in.index + 1) << 10;
    uint32_t* cursor = d + 3;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, in.semaphoreQueue, in.fenceCounter + 1, 12);
    d[6] = h * std::max<uint32_t>(g + 1, 4);
    d[7] = get32(r, kOrderCount);
    d[8] = uint32_t(get16(r, kWidth) >> 3) | uint32_t(get16(r, kHeight) / 8) << 10 | uint32_t(r[kDepthLuma]) << 20 |
           uint32_t(r[kDepthChroma]) << 23 | (bit(r[kEngine64], 1) ? 0x24000000u : 0x04000000u) |
           bit(r[kFlags48], 2) << 28 | bit(r[kFlags50], 1) << 30;
    d[9] = minCb | f << 3 | minTb << 6 | (maxTb & 7) << 9 | ((r[kTransformBlocks] >> 6) & 3u) << 12 |
           ((r[kTransformBlocks] >> 4) & 3u) << 15 | minCb << 18 | f << 21 | ((r[kDepthLuma] + 8u) & 15) << 24 |
           ((r[kDepthChroma] + 8u) & 15) << 28;
    d[10] = bit(r[kFlags50], 6) | bit(r[kFlags50], 7) << 3 | (bit(r[kFlags50], 7) ? bit(r[kFlags52], 2) : 1u) << 4 |
            1u << 5 | (r[kEngine65] & 7u) << 8 | uint32_t(in.reconIndex & 0x7F) << 12 | bit(r[kFlags48], 6) << 19 |
            uint32_t(in.sourceIndex & 0x7F) << 21 | flagX << 28 | bit(r[kFlags50], 4) << 30 | bit(r[kFlags50], 5) << 31;
    d[11] = (bit(r[kFlags48], 0) ? 3u : 0) | (r[kEngine59] & 0x3Fu) << 2 | bit(r[kFlags50], 2) << 9 |
            bit(r[kFlags48], 4) << 10 | bit(r[kEngine115], 7) << 12 | (vpmi9_CeilLog2(g * h) & 31) << 13 |
            (in.counter & 1) << 18 | 1u << 22 | uint32_t(in.counter > 1) << 26 | uint32_t(in.counter != 0) << 27 |
            bit(r[kEngine69], 3) << 31;
    d[12] = (type & 3) | F << 2 | G << 3 | qps << 6 | flag4 << 12 | (bits13 ? 0 : 1u << 13) | 0x14000 |
            bit(r[kFlags52], 0) << 17 | (r[kL0Count] ? ((r[kL0Count] - 1u) & 15) << 18 : 0) |
            (r[kL1Count] ? ((r[kL1Count] - 1u) & 15) << 22 : 0) | bit(r[kEngine64], 1) << 26;
    uint32_t bit26 = 0;
    if (bit(r[kFlags52], 0)) bit26 = F ? 1 : (bits13 && G == 0 ? 0 : 1);
    d[13] = entryQpDelta(c) | (extended ? entryA(c) << 7 | entryC(c) << 12 : 0) | (r[kOffset54] & 15u) << 18 |
            (r[kOffset53] & 15u) << 22 | bit26 << 26 | (bit(r[kFlags49], 7) ? 0 : 1u << 27) |
            // The picture set's cu_qp_delta_enabled_flag, which the slice
            // data's syntax depends on.
            bit(r[kEngine69], 0) << 28;
    d[14] = s;
    d[15] = in.index;
    d[16] = 0;
    d[17] = g | h << 11;
    d[19] = 0x01D90002 | uint32_t(in.memSwizzle) << 26 | uint32_t(in.video48KBSram) << 25 |
            (in.compressedTarget ? 0 : 0x80000000u);
    const uint32_t qpDifference = (uint32_t(r[kQp2]) - r[kQp]) & 31;
    d[20] = ((6 - f) & 3) << 1 | bit(r[kFlags50], 3) << 3 | ((~r[kPictureType]) & 3u) << 4 | bit(r[kFlags50], 0) << 6 |
            qpDifference << 7 | qpDifference << 12 | bit(r[kFlags50], 2) << 18 | (bit(r[kFlags52], 3) ? 0 : 1u << 19) |
            bit(r[kFlags50], 5) << 23 | 0x7F000000;
    d[21] = get32(r, kSliceCount) == in.index + 1 ? 1 : 0;
    d[22] = (get16(r, kWidth) & 0x1FFFu) | ((uint32_t(get16(r, kHeight)) << 16) & 0x0FFFFFFF);
    d[23] = d[24] = d[25] = d[26] = 0;
    d[27] = G | 2u | F << 2 | (bit(r[kFlags52], 3) ? 0 : 8u) | ((7 - f) & 7) << 4 | uint32_t(intra) << 6 |
            (r[kOffset53] & 15u) << 7 | (r[kOffset54] & 15u) << 11 |
            (extended ? entryC(c) << 15 | entryA(c) << 20 : 0) | (r[kQp] & 0x7Fu) << 25;
    d[28] = 0;
    d[29] = r[kEngine81] | uint32_t(r[kEngine80]) << 8 | uint32_t(r[kEngine67] & 1) << 31;
    d[30] = 0;
    d[31] = s << 15 | type;
    d[32] = e | qps << 17 | flagX << 23 | flag4 << 24 | bit(r[kEngine67], 2) << 25 | uint32_t(in.sourceFlagged) << 26;
    d[33] = ceilDiv(W, 8) | ceilDiv(H, 8) << 16;
    d[34] = d[35] = 0;
    d[36] = (0x0C010000 + r[kL0Count]) | uint32_t(r[kL1Count]) << 8 | (bit(r[kEngine65], 6) ^ 1) << 17 |
            bit(r[kFlags49], 0) << 18 | (bit(r[kEngine65], 5) ^ 1) << 20 | ((r[kFlags49] >> 1) & 3u) << 21 |
            bit(r[kEngine64], 7) << 30 | bit(r[kFlags51], 7) << 31;
    d[37] = (in.l0Index[0] & 15u) | (in.l0Index[1] & 15u) << 4 | (in.l1Index[0] & 15u) << 8 | (r[kL1 + 1] & 15u) << 12;
    d[38] = 0x00280208;
    d[39] = bit(r[kFlags50], 7) | (bit(r[kFlags52], 3) ? 0 : 4u) | bit(r[kFlags50], 2) << 3 |
            ((r[kTransformBlocks] >> 4) & 3u) << 5 | ((r[kTransformBlocks] >> 6) & 3u) << 8 |
            (get16(r, kRate110) & 0x7Fu) << 11 | (r[kDepthLuma] & 3u) << 18 | (r[kDepthChroma] & 3u) << 20 | 1u << 26 |
            1u << 30 | bit(r[kEngine67], 1) << 31;
    d[40] = 2 | bit(r[kEngine64], 6) << 27 | bit(r[kFlags49], 4) << 29;
    d[41] = in.outputBytes >> 8;
    d[43] = (intra ? 0 : r[kEngine71] & 7u) | (r[kEngine70] & 0x3Fu) << 3;
    d[44] = 0x00004C46;
    d[46] = (bit(r[kQpTablesFromLtbl], 1) ? 0 : (r[kEngine83] & 15u) * 100) | ((r[kEngine83] >> 4) * 100u) << 16;
    d[47] = (s / g) | (s % g) << 8 | (e % g) << 17 | (e / g) << 25;
    for (uint32_t i = 0; i < 16; ++i) {
        d[48 + i] = i < r[kL0Count] && in.l0Index[i] < HEVCE_SURFACES ? in.pocBySurface[in.l0Index[i]] : 0;
        d[64 + i] = i < r[kL1Count] && in.l1Index[i] < HEVCE_SURFACES ? in.pocBySurface[in.l1Index[i]] : 0;
        d[80 + i] = 0;
    }
    memcpy(d + 96, in.positions, 32);
    memcpy(d + 104, kVpmHevcEncTableA, 52);
    d[118] = (uint32_t(get16(r, kRate100)) - 256) | uint32_t(get16(r, kRate102)) << 16;
    d[119] = get32(r, kRate104);
    d[120] = get32(r, kRate108);
    const uint32_t scale = get16(r, kWidth) > 766 ? 0x30000 : qps >= 17 ? 0x40000 : 0;
    d[121] = scale * get16(r, kRate112) >> 8;
    const uint32_t w114 = get16(r, kRate114);
    d[122] = in.iSliceRows | (w114 & 31) << 16 | ((w114 >> 5) & 15) << 21;
    d[124] = ((w114 >> 5) & 15) | ((w114 >> 1) & 15) << 4 | (w114 & 1) << 8;
    d[125] = g * h * get16(r, kRate116);
    d[126] = ceilDiv(H, 16) * ceilDiv(W, 16) * get16(r, kRate118);
    d[127] = in.index << 6;
    d[128] = 0x00D00000;
    d[129] = 0;
    d[130] = intra ? 0 : get16(r, kRate120);
    if (in.rateControl) d[131] = get16(r, kRate112);
}

CIL2DecodeDevice* NewCIL2DecodeDevice_HEVC_Encode(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_HEVC_Encode(storedType);
}

CIL2DecodeDevice_HEVC_Encode::CIL2DecodeDevice_HEVC_Encode(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_HEVC_Encode::~CIL2DecodeDevice_HEVC_Encode() {
    free(picParamsCopy_);
    free(staging_);
    if (configRecord) osFreeMem(configRecord);
}

uint32_t CIL2DecodeDevice_HEVC_Encode::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    iSliceRows = 0;
    void* config = nullptr;
    bool failed = osAllocMem(HEVCE_CONFIG_BYTES, kDeviceTag, &config) != 0 || config == nullptr;
    if (failed) {
        vpmi9_DebugPrintf("Allocate encoding configure param fails");
    } else {
        configRecord = static_cast<uint8_t*>(config);
        memset(configRecord, 0, HEVCE_CONFIG_BYTES);
        staging_ = static_cast<uint32_t*>(calloc(1, HEVCE_COMMAND_BYTES));
        failed = staging_ == nullptr || int32_t(CIL2DecodeDevice::Create(serverIn, record)) < 0;
    }
    if (failed) {
        vpmi9_DebugPrintf("CIL2DecodeDevice::Create: FAILED!!!\r\n");
        Destroy();
        return 0x80000002;
    }
    return 0;
}

void CIL2DecodeDevice_HEVC_Encode::releaseEncodeAllocations() {
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        releaseAllocation(&surCmd[s]);
        releaseAllocation(&surQMatrix[s]);
        releaseAllocation(&qpTableAllocation[s]);
    }
    for (MM_ALLOCATION_V7Q& a : tables.parameters) releaseAllocation(&a);
    releaseAllocation(&tables.program);
    releaseAllocation(&tables.modelData);
    releaseAllocation(&tables.tables);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_HEVC_Encode::Destroy() {
    flushDiagnostics();
    if (configRecord) {
        osFreeMem(configRecord);
        configRecord = nullptr;
    }
    if (server) releaseEncodeAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_HEVC_Encode::CheckBufferSet(uint32_t mask) {
    const uint32_t needed = vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_IDCT);
    return (mask & needed) == needed;
}

uint32_t CIL2DecodeDevice_HEVC_Encode::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, HEVCE_PICTURE_BYTES)) return 1;
    const auto* r = static_cast<const uint8_t*>(data);
    // B pictures are not encoded; every L0 entry must name a picture.
    if (r[kL1Count] != 0) return 1;
    // The record holds 16 L0 entries: a larger count would read the
    // entries of the next fields as pictures.
    if (r[kL0Count] > 16) return outOfRange("pPicParam->num_ref_idx_l0_active", r[kL0Count], 0, 16);
    for (uint32_t i = 0; i < r[kL0Count]; ++i)
        if (r[kL0 + i] == 0xFF) return 1;
    // The slice blocks lie behind the picture block in the slot's command
    // allocation, which holds HEVCE_MAX_SLICES of them.
    const uint32_t slices = get32(r, kSliceCount);
    if (slices < 1 || slices > HEVCE_MAX_SLICES) return outOfRange("pPicParam->NumSlices", slices, 1, HEVCE_MAX_SLICES);
    // The engine's coding tree blocks are 16 to 64 samples.
    const uint32_t f = ctbLog2Of(r);
    if (f < 4 || f > 6) return outOfRange("CtbLog2SizeY", f, 4, 6);
    return 0;
}

uint8_t CIL2DecodeDevice_HEVC_Encode::surfaceIndexOf(RM_RESOURCE_V7Q* resource, uint32_t subResource) const {
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, subResource);
    return info == nullptr || info->surfaceIndex < 0 ? 0x7F : uint8_t(info->surfaceIndex & 0x7F);
}

const void* CIL2DecodeDevice_HEVC_Encode::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, HEVCE_PICTURE_BYTES);
    if (copy == nullptr) return data;
    copy[kNoConversion] = 0xFF;
    copy[kReconstructed] = surfaceIndexOf(renderTarget, copy[kReconstructed]);
    copy[kSource] =
        uint8_t((copy[kSource] & 1) | surfaceIndexOf(referenceSurfaces[kSourceResource], copy[kSource] >> 1) << 1);
    const uint32_t l0 = std::min<uint32_t>(copy[kL0Count], 16);
    for (uint32_t i = 0; i < l0; ++i) copy[kL0 + i] = surfaceIndexOf(referenceSurfaces[i], copy[kL0 + i]);
    for (uint32_t i = 0; i < copy[kL1Count] && i < 16 && l0 + i < VPM_REFERENCES; ++i)
        copy[kL1 + i] = surfaceIndexOf(referenceSurfaces[l0 + i], copy[kL1 + i]);
    return picParamsCopy_;
}

uint32_t CIL2DecodeDevice_HEVC_Encode::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) {
    return width >= 3840 || height >= 2160 ? 120000000 : 60000000;
}

const char* CIL2DecodeDevice_HEVC_Encode::GetModeName() { return "VPM9_HEVC_ENCODE \r\n"; }

uint32_t CIL2DecodeDevice_HEVC_Encode::DecodeVLD() { return EncodeFrame(); }

void CIL2DecodeDevice_HEVC_Encode::RunVectorCut(bool rateControlOn) {
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 1);
    if (stream == nullptr) return;
    // One running file position across all of it.
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    for (uint32_t type : {uint32_t(kMainVectors), uint32_t(kMainHeader)})
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                     &position, write, memMan.GetBufferSize(type));
    vpmi9_VectorCutTransfer(this, pocBySurface, sizeof pocBySurface, stream, &position, write);
    if (rateControlOn) {
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kMainStatus, 0), stream,
                                     &position, write, memMan.GetBufferSize(kMainStatus));
        vpmi9_VectorCutTransfer(this, &rateControl, sizeof rateControl, stream, &position, write);
    }
    fclose(stream);
}

uint32_t CIL2DecodeDevice_HEVC_Encode::SetupHevcEncodeResources(bool rateControlOn) {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool, uint32_t cpu, uint32_t cached,
                         const char* name) -> uint32_t {
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, cpu, cached, 0)) return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        if (uint32_t st = create(&frameSlots[s].bitstreamSize, HEVCE_STATUS_BYTES, kPoolLocal, 1, 1, "SurStatus"))
            return st;
        if (uint32_t st = create(&surCmd[s], HEVCE_COMMAND_BYTES, kPoolCached, 1, 1, "SurCmd")) return st;
        if (uint32_t st = create(&surQMatrix[s], HEVCE_QMATRIX_BYTES, kPoolCached, 0, 1, "SurQMatrix")) return st;
        if (uint32_t st = create(&qpTableAllocation[s], HEVCE_QP_TABLE_ALLOCATION, kPoolCached, 0, 1, "SurQpTable"))
            return st;
    }
    if (uint32_t s = create(&contextAllocation, HEVCE_PROGRAM_ROOM, kPoolCached, 1, 0, "SurIns")) return s;
    // The encoder program is the engine's own image: its room is reserved
    // and cleared.
    vpmi9_ClearAllocation(this, &contextAllocation, HEVCE_PROGRAM_BYTES);
    const uint32_t ctb = 1u << ctbLog2;
    const uint32_t w64 = ceilDiv(width, ctb) << (ctbLog2 - 4);
    const uint32_t G = w64 + ctb / 16;
    const uint32_t h16 = ceilDiv(height, ctb) << (ctbLog2 - 4);
    const uint32_t hCtb = ceilDiv(height, ctb);
    const uint32_t S = GetMaxRefFrames();
    if (server->options.VideoSigMode & 2) memMan.SetBufferLayout(kMainSignature, 4096, 32, 1);
    memMan.SetBufferLayout(kMainHeader, 256, 32, 1);
    memMan.SetBufferLayout(kMainVectors, S * G * h16 * 16, 256, 1);
    memMan.SetBufferLayout(kMainWork, (h16 + G) * 32, 256, 1);
    memMan.SetBufferLayout(kMainRows, ((w64 + 3) >> 2) * 128 * (hCtb - 1), 128, 1);
    memMan.SetBufferLayout(kMainColumns, w64 * 4, 32, 1);
    memMan.SetBufferLayout(kMainCtbInfo, w64 * 96, 32, 1);
    memMan.SetBufferLayout(kMainSmall, 32, 32, 1);
    if (rateControlOn) memMan.SetBufferLayout(kMainStatus, 1440, 32, 1);
    memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kMainLayoutEnd, 0);
    const CORE_STATUS status =
        memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, ScriptDriven && rateControlOn ? 1 : 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    if (rateControlOn) EncoderTablesSetup(this, &tables, pictureParameters, false);
    resourceWidthCtbs_ = ceilDiv(width, ctb);
    resourceHeightCtbs_ = hCtb;
    resourceCtbLog2_ = ctbLog2;
    resourceRateControl_ = rateControlOn;
    resourcesReady = 1;
    return 0;
}

void CIL2DecodeDevice_HEVC_Encode::WriteSliceReport(const uint8_t* r, uint32_t n) {
    uint8_t* report = sliceReport[frameSlot % VPM_FRAME_SLOTS];
    memset(report, 0, VPM_SLICE_REPORT_BYTES);
    // The report holds 1,024 slices; its count names no more.
    const uint32_t held = std::min<uint32_t>(n, (VPM_SLICE_REPORT_BYTES - 4) / 12);
    const uint16_t head[2] = {uint16_t(held), 6};
    memcpy(report, head, sizeof head);
    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    const auto* entries = slicesGiven_ ? static_cast<const uint8_t*>(slct.cpu) + slct.offset : nullptr;
    const DecodeBufferSlot& mctl = bufferSlots[VPM_BUFFER_MCTL - VPM_BUFFER_FIRST];
    const uint8_t* headers = (receivedBufferMask & vpmBufferBit(VPM_BUFFER_MCTL)) && mctl.cpu
                                 ? static_cast<const uint8_t*>(mctl.cpu) + mctl.offset
                                 : nullptr;
    const uint32_t headerBytes = headers ? mctl.size : 0;
    // Without header bytes: a start code and the NAL unit header of the
    // slice (an IDR picture when both picture-type bits are set).
    const uint8_t start[6] = {0, 0, 0, 1, uint8_t((r[kFlags48] & 3) == 3 ? 38 : 2), 1};
    for (uint32_t j = 0; j < held; ++j) {
        uint8_t* e = report + 4 + 12 * j;
        // The entries were checked to lie in the buffer.
        if (entries) memcpy(e, entries + size_t(j) * HEVCE_SLICE_ENTRY_BYTES, 4);
        if (headers) {
            // The slices' header bytes end the MCTL data, six a slice; a
            // group before the start of the data is left cleared.
            const uint64_t back = 6 * uint64_t(n - j);
            if (back <= headerBytes) memcpy(e + 4, headers + headerBytes - back, 6);
        } else {
            memcpy(e + 4, start, sizeof start);
        }
    }
}

uint32_t CIL2DecodeDevice_HEVC_Encode::takeSliceEntries(const uint8_t* r, uint32_t n, uint32_t ctbs, uint32_t rows64,
                                                        uint32_t columns64) {
    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    slicesGiven_ = (receivedBufferMask & vpmBufferBit(VPM_BUFFER_SLCT)) && slct.cpu && slct.size;
    // Entries must lie inside the buffer, and the slices inside the picture:
    // the running count is the engine's CTB address.
    if (slicesGiven_ && slct.size / HEVCE_SLICE_ENTRY_BYTES < n) {
        vpmi9_DebugPrintf("EncodeFrame: %d slices in %d bytes of slice entries\n", int32_t(n), int32_t(slct.size));
        return 1;
    }
    const auto* entries = slicesGiven_ ? static_cast<const uint8_t*>(slct.cpu) + slct.offset : nullptr;
    uint32_t running = 0;
    for (uint32_t j = 0; j < n; ++j) {
        HevcEncSliceEntry& e = slices[j];
        if (entries) {
            memcpy(&e, entries + size_t(j) * HEVCE_SLICE_ENTRY_BYTES, sizeof e);
            if (e.last < e.first || e.last - e.first >= ctbs - running) {
                vpmi9_DebugPrintf("EncodeFrame: slice %d runs past the picture\n", int32_t(j));
                return 1;
            }
            const uint32_t count = e.last - e.first + 1;
            e.first = running;
            e.last = running + count;
        } else {
            const uint32_t rows = ((j + 1) * rows64) / n - (j * rows64) / n;
            e.first = running;
            e.last = running + rows * columns64;
            const uint32_t fg = bit(r[kFlags50], 2);
            e.control = (r[kPictureType] & 15u) | fg << 23 | fg << 24;
        }
        running = e.last;
    }
    return 0;
}

void CIL2DecodeDevice_HEVC_Encode::findDistinctReferences(const uint8_t* r) {
    uint8_t seen[16];
    memset(positions, 0, sizeof positions);
    memset(refSlotAllocation, 0, sizeof refSlotAllocation);
    uint32_t p = 0;
    auto place = [&](uint8_t index, MM_ALLOCATION_V7Q* allocation) -> uint8_t {
        for (uint32_t m = 0; m < p; ++m)
            if (seen[m] == index) return uint8_t(m);
        if (p == 16) return 0;
        seen[p] = index;
        refSlotAllocation[p] = allocation;
        return uint8_t(p++);
    };
    const uint32_t l0 = std::min<uint32_t>(r[kL0Count], 16), l1 = std::min<uint32_t>(r[kL1Count], 16);
    for (uint32_t i = 0; i < l0; ++i)
        positions[i] = place(l0Index[i], vpmSubResourceAllocation(referenceSurfaces[i], r[kL0 + i]));
    for (uint32_t j = 0; j < l1 && l0 + j < VPM_REFERENCES; ++j)
        positions[16 + j] = place(l1Index[j], vpmSubResourceAllocation(referenceSurfaces[l0 + j], r[kL1 + j]));
    distinctReferences_ = p;
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_HEVC_Encode::outputBitstream() const {
    return outputTarget ? vpmSubResourceAllocation(outputTarget, 0) : nullptr;
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_HEVC_Encode::statusBuffer() {
    return &frameSlots[frameSlot % VPM_FRAME_SLOTS].bitstreamSize;
}

void CIL2DecodeDevice_HEVC_Encode::writePictureAddressBlock(uint32_t* b, MM_ALLOCATION_V7Q* source,
                                                            MM_ALLOCATION_V7Q* reconstructed, bool rateControlOn) {
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    MM_ALLOCATION_V7Q* main = &surfInternalWriteBuf;
    auto offset = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    auto pair = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA,
                    MM_ALLOCATION_V7Q* second, uint32_t usageB, uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(b, 0, cmd, dword, a, usageA, writeA, offsetA, 0, second, usageB, writeB, offsetB);
    };
    if (rateControlOn) {
        pair(0, main, kUsage, 1, offset(kMainColumns), main, kUsage, 1, offset(kMainStatus));
        pair(4, &tables.tables, kUsage, 0, 0, nullptr, 0, 0, 0);
    } else {
        pair(0, main, kUsage, 1, offset(kMainColumns), nullptr, 0, 0, 0);
    }
    pair(6, main, kUsage, 1, offset(kMainWork), main, kUsage, 1, offset(kMainVectors));
    pair(10, &surQMatrix[slot], kUsage, 0, 0, reconstructed, kUsageReference, 1, 0);
    pair(14, main, kUsage, 1, offset(kMainCtbInfo), nullptr, 0, 0, 0);
    pair(16, source, kUsage, 0, 0, nullptr, 0, 0, 0);
    pair(20, main, kUsage, 1, offset(kMainHeader), main, kUsage, 1, offset(kMainSmall));
    pair(24, &qpTableAllocation[slot], kUsage, 0, 0, cmd, kUsage, 0, 0);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t dword = 28 + 2 * k;
        if (k < distinctReferences_ && refSlotAllocation[k])
            pair(dword, refSlotAllocation[k], kUsageReference, 0, k / 5, nullptr, 0, 0, 0);
        else
            b[dword] = k / 5;
    }
    pair(60, outputBitstream(), kUsage, 1, 0, main, kUsage, 1, offset(kMainRows));
    pair(64, statusBuffer(), kUsage, 1, 0, nullptr, 0, 0, 0);
}

uint32_t CIL2DecodeDevice_HEVC_Encode::EncodeFrame() {
    auto* r = const_cast<uint8_t*>(pictureParameters);
    VCPCommandRecord* record = commandRecord;
    if (r == nullptr || record == nullptr || staging_ == nullptr) return CORE_ERR_FAILED;
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    const bool rateControlOn = bit(r[kFlags49], 6) != 0;

    // 1. Surfaces.
    const uint32_t l0 = std::min<uint32_t>(r[kL0Count], 16), l1 = std::min<uint32_t>(r[kL1Count], 16);
    reconIndex = surfaceIndexOf(renderTarget, r[kReconstructed]);
    sourceIndex = surfaceIndexOf(referenceSurfaces[kSourceResource], r[kSource] >> 1);
    for (uint32_t i = 0; i < 16; ++i) {
        l0Index[i] = i < l0 ? surfaceIndexOf(referenceSurfaces[i], r[kL0 + i]) : 255;
        l1Index[i] = i < l1 && l0 + i < VPM_REFERENCES ? surfaceIndexOf(referenceSurfaces[l0 + i], r[kL1 + i]) : 255;
    }
    // 2. The picture's other buffers. With rate control on the device reads
    // the request from the RC buffer: a picture without a whole one is
    // refused before anything is written.
    const DecodeBufferSlot& rc = bufferSlots[VPM_BUFFER_RC - VPM_BUFFER_FIRST];
    VPM_ENCODE_RC_RECORD request{};
    if (rateControlOn) {
        if (!(receivedBufferMask & vpmBufferBit(VPM_BUFFER_RC)) || !rc.cpu || rc.size < sizeof request) {
            vpmi9_DebugPrintf("EncodeFrame: rate control without its record\n");
            return 1;
        }
        memcpy(&request, static_cast<const uint8_t*>(rc.cpu) + rc.offset, sizeof request);
    }
    memset(record, 0, sizeof *record);

    // 3. QP tables.
    if (get16(r, kQpTableMode) == 0) {
        put16(r, kRate100, 1536);
        put16(r, kRate102, 256);
        put32(r, kRate104, 256 | 256u << 16);
        put32(r, kRate108, 512 | 20u << 16);
        put16(r, kRate112, 256);
        r[kQpTablesFromLtbl] &= uint8_t(~3u);
    }
    if (get16(r, kQpTableMode) <= 5) put16(r, kRate120, 0);
    const DecodeBufferSlot& ltbl = bufferSlots[VPM_BUFFER_LTBL - VPM_BUFFER_FIRST];
    const uint32_t tableBytes = (bit(r[kQpTablesFromLtbl], 0) ? HEVCE_TABLE_A_BYTES : 0) +
                                (bit(r[kQpTablesFromLtbl], 1) ? HEVCE_TABLE_B_BYTES : 0);
    const bool ltblHeld = (receivedBufferMask & vpmBufferBit(VPM_BUFFER_LTBL)) && ltbl.cpu && ltbl.size >= tableBytes;
    // Tables the record says come from the LTBL buffer must be there whole.
    if (tableBytes && !ltblHeld) {
        vpmi9_DebugPrintf("EncodeFrame: QP tables of %d bytes are not in the LTBL buffer\n", int32_t(tableBytes));
        return 1;
    }
    const uint8_t* ltblData = tableBytes ? static_cast<const uint8_t*>(ltbl.cpu) + ltbl.offset : nullptr;
    uint16_t tableB[104];
    if (bit(r[kQpTablesFromLtbl], 0))
        memcpy(tableA, ltblData, HEVCE_TABLE_A_BYTES);
    else
        memcpy(tableA, kVpmHevcEncTableA, HEVCE_TABLE_A_BYTES);
    if (bit(r[kQpTablesFromLtbl], 1))
        memcpy(tableB, ltblData + (bit(r[kQpTablesFromLtbl], 0) ? HEVCE_TABLE_A_BYTES : 0), HEVCE_TABLE_B_BYTES);
    else
        vpmHevcEncBuiltInTableB(tableB);
    for (uint32_t i = 0; i < 52; ++i) qpTable[i] = uint32_t(tableB[52 + i]) << 16 | tableB[i];

    // 4. Size.
    if (bit(r[kFlags49], 1)) {
        const uint16_t w = get16(r, kWidth);
        put16(r, kWidth, get16(r, kHeight));
        put16(r, kHeight, w);
    }
    width = widthOf(r);
    height = heightOf(r);
    ctbLog2 = ctbLog2Of(r);
    bitDepthLuma = r[kDepthLuma] + 8u;
    bitDepthChroma = r[kDepthChroma] + 8u;
    const uint32_t f = ctbLog2;
    const uint32_t g = ceilDiv(width, 1u << f), h = ceilDiv(height, 1u << f);
    const uint32_t columns64 = ceilDiv(width, 64), rows64 = ceilDiv(height, 64);

    // 5. Resources, made for the first picture: a later picture must fit
    // them.
    if (!resourcesReady) SetupHevcEncodeResources(rateControlOn);
    if (!resourcesReady) return CORE_ERR_FAILED;
    if (f != resourceCtbLog2_ || g > resourceWidthCtbs_ || h > resourceHeightCtbs_ ||
        (rateControlOn && !resourceRateControl_)) {
        vpmi9_DebugPrintf("EncodeFrame: picture %dx%d is larger than the encoder's buffers\n", int32_t(width),
                          int32_t(height));
        return 1;
    }
    MM_ALLOCATION_V7Q* output = outputBitstream();
    if (output == nullptr) {
        vpmi9_DebugPrintf("EncodeFrame: no output bitstream\n");
        return 0x80000008;
    }
    const uint32_t n = get32(r, kSliceCount);
    if (takeSliceEntries(r, n, g * h, rows64, columns64) != 0) return 1;

    // 6-9.
    vpmi9_DumpMbPerfVectorInfo(this, frameCount, rows64 * columns64, VCP_KIND_HEVC_ENCODE);
    ctbCountRing[frameCount % VPM_FRAME_SLOTS] = rows64 * columns64;
    if (uint32_t st = vpmi9_UploadToAllocation(this, &qpTableAllocation[slot], qpTable, sizeof qpTable)) return st;
    RunVectorCut(rateControlOn);
    if (reconIndex < HEVCE_SURFACES) pocBySurface[reconIndex] = get32(r, kOrderCount);
    // 10.
    if (scriptPictureInfo) WriteSliceReport(r, n);

    // 11-13. Source, refusals, scaling lists.
    MM_ALLOCATION_V7Q* source = nullptr;
    if (uint32_t s = GetEncodeSourceAllocation(&source, ceilDiv(width, 16), ceilDiv(height, 16), bit(r[kFlags51], 7),
                                               bit(r[kFlags49], 0)))
        return s;
    const DecodeBufferSlot& mtvt = bufferSlots[VPM_BUFFER_MTVT - VPM_BUFFER_FIRST];
    if (((receivedBufferMask & vpmBufferBit(VPM_BUFFER_MTVT)) && mtvt.size) || bit(r[kFlags49], 3)) return 0x80000008;
    if (bit(r[kFlags50], 0)) {
        const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
        // Lists shorter than the engine reads count as missing.
        if (!(receivedBufferMask & vpmBufferBit(VPM_BUFFER_IVQM)) || !ivqm.cpu || ivqm.size < HEVCE_QMATRIX_COPY) {
            vpmi9_DebugPrintf("Scaling list is not available\n");
            return 1;
        }
        if (uint32_t st = vpmi9_UploadToAllocation(
                this, &surQMatrix[slot], static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset, HEVCE_QMATRIX_COPY))
            return st;
    }
    // 14. Distinct references.
    findDistinctReferences(r);

    // 15-16. The blocks.
    MM_ALLOCATION_V7Q* reconstructed = vpmSubResourceAllocation(renderTarget, r[kReconstructed]);
    memset(staging_, 0, HEVCE_COMMAND_BYTES);
    if (rateControlOn) writePictureAddressBlock(staging_, source, reconstructed, true);
    for (uint32_t j = 0; j < n; ++j) {
        HevcEncSliceInputs in{};
        in.picture = r;
        in.entry = &slices[j];
        in.index = j;
        in.counter = frameCount;
        in.reconIndex = reconIndex;
        in.sourceIndex = sourceIndex;
        in.l0Index = l0Index;
        in.l1Index = l1Index;
        in.pocBySurface = pocBySurface;
        in.positions = positions;
        in.fenceCounter = fenceBase;
        in.semaphoreQueue = queueIds[1];
        in.iSliceRows = iSliceRows;
        in.outputBytes = uint32_t(output->desc.size);
        in.memSwizzle = server->video.Enable4KBMemSwizzle != 0;
        in.video48KBSram = (server->options.Video48KBSram & 1) != 0;
        in.compressedTarget = renderTarget && (renderTarget->HwCompressFormat & 0x10);
        in.rateControl = rateControlOn;
        BuildHevcEncSliceBlock(in, staging_ + size_t(j + 1) * (HEVCE_BLOCK_BYTES / 4));
        record->commandOffset[j] = 0;
        record->commandSize[j] = uint32_t(output->desc.size);
        record->commandParameterOffset[j] = HEVCE_BLOCK_BYTES * (j + 1);
        record->commandTimeout[j] = EstimateDecodeTime(0, 0, 0);
        ++record->commandCount;
    }
    // 17. Rate control.
    if (rateControlOn) {
        const VpmRateControlRequest q = vpmRateControlRequestOf(request, true);
        RateControlUpdate(this, &tables, &surfInternalWriteBuf, &rateControl, width, height, bit(r[kFlags48], 0) != 0,
                          r[kPictureType] ^ uint32_t(r[kPictureType] < 2), q);
        RateControlKickoff(this, &tables, &surfInternalWriteBuf, 1);
    }
    // 18-19. The record.
    record->bitstreamAllocation = output;
    record->parameterAllocation = &surCmd[slot];
    record->pictureStructureKind = 0;
    record->encodeRegisterBlock = tableA;
    record->renderTargetAllocation = reconstructed;
    record->memSwizzle = server->video.Enable4KBMemSwizzle;
    record->syncAllocation = ScriptDriven ? reconstructed : source;
    record->syncAccess = ScriptDriven ? 2 : 1;
    record->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(16 * ceilDiv(width, 16), 16 * ceilDiv(height, 16));
    record->vcpKind = VCP_KIND_HEVC_ENCODE;
    record->frameInfo = frameSlots[slot].frameInfo;
    record->encodeTwoUnit = 0;
    SetCompressionInfo(record, 0, reconstructed);
    if (server->video.VideoTimeStampFlag) record->timeStampIndex = frameCount * 2;
    // 20. The picture address block and the status word.
    writePictureAddressBlock(staging_, source, reconstructed, rateControlOn);
    if (uint32_t st = vpmi9_UploadToAllocation(this, &surCmd[slot], staging_, HEVCE_COMMAND_BYTES)) return st;
    const uint32_t zero = 0;
    if (uint32_t st = vpmi9_UploadToAllocation(this, statusBuffer(), &zero, sizeof zero)) return st;
    // 21. Submission.
    FillCommandRecord(record, reconIndex);
    const uint32_t status = vpmi9_VCPKickoff(server, &memMan, record);
    ++fenceBase;
    // A picture the engine never received is a failed picture.
    if (status != 0) return status;
    if (rateControlOn) RateControlKickoff(this, &tables, &surfInternalWriteBuf, 0);
    // 22. The rows of the first I slice, for the next picture.
    if (slicesGiven_ && n != 0) {
        for (uint32_t j = 0; j < n; ++j)
            if (entryType(slices[j].control) == kSliceI) {
                iSliceRows = uint16_t(uint8_t(slices[j].last / g) << 8);  // the exclusive end
                break;
            }
    }
    return 0;
}
