// The H.264 encode device: checks, engine resources, the slice blocks and
// the picture address block of a picture, and its submissions.
#include "Server/vpm/Video/vpm_encode_h264.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsageReference = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolCached = 4;
constexpr uint32_t kDeviceTag = 0x30595644;  // "DVY0"
constexpr uint32_t kFirstProgramBytes = 7096, kSecondProgramBytes = 7524;

// Buffer types of the main allocation.
enum : uint32_t {
    kMainSignature = 0,
    kMainVectors = 9,
    kMainWork = 16,
    kMainStatus = 20,
    kMainLayoutEnd = 32,
};

// Bytes of the picture record (R[n]).
enum : uint32_t {
    kSourceWidth = 0,
    kSourceHeight = 1,
    kWidth = 2,
    kHeight = 3,
    kPictureType = 4,
    kNoConversion = 5,
    kReconstructed = 6,
    kModes = 7,
    kL0 = 8,
    kL1 = 24,
    kL0Count = 40,
    kL1Count = 41,
    kFlags42 = 42,
    kFlags43 = 43,
    kStructure = 44,
    kSliceCount = 45,
    kQp = 46,
    kEngine48 = 48,
    kEngine49 = 49,
    kEngine50 = 50,
    kSource51 = 51,
    kPicture53 = 53,
    kCoding54 = 54,
    kEngine56 = 56,
    kChroma58 = 58,
    kOrderCount = 60,
    kEngine64 = 64,
    kRate67 = 67,
    kQpTableMode = 68,
    kQpTableFromLtbl = 70,
    kRate72 = 72,
    kRate74 = 74,
    kRate76 = 76,
    kRate78 = 78,
    kRate80 = 80,
    kRate82 = 82,
    kRate84 = 84,
    kEngine86 = 86,
    kRate88 = 88,
    kRate90 = 90,
};

constexpr uint8_t kPictureI = 2;

// The built-in QP table (one row; both rows hold it).
constexpr uint8_t kQpRow[52] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};
// QPc of H.264 for qPI 30..51 (below 30 QPc is qPI).
constexpr uint8_t kChromaQpFrom30[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                         36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

uint16_t get16(const uint8_t* r, uint32_t at) { return uint16_t(r[at] | r[at + 1] << 8); }
uint32_t get32(const uint8_t* r, uint32_t at) { return uint32_t(get16(r, at)) | uint32_t(get16(r, at + 2)) << 16; }
void put16(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
uint32_t bit(uint8_t byte, uint32_t b) { return (byte >> b) & 1; }
int32_t signed7(uint32_t v) { return (v & 0x40) ? int32_t(v & 0x7F) - 128 : int32_t(v & 0x7F); }
uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

bool fieldPicture(const uint8_t* r) { return (r[kStructure] & 3) == 1; }
uint32_t widthMbs(const uint8_t* r) { return r[kWidth] + 1u; }
uint32_t rowsMbs(const uint8_t* r) { return fieldPicture(r) ? (r[kHeight] + 2u) >> 1 : r[kHeight] + 1u; }
// The order-count addend: 1 for the bottom field of a field picture.
uint32_t bottomField(const uint8_t* r) { return fieldPicture(r) && !bit(r[kStructure], 2) ? 1 : 0; }

}  // namespace

uint32_t vpmH264EncSliceQp(uint8_t pictureQp, uint32_t word8) {
    // The sum is taken on 8 bits: a negative one is large and gives 51 too.
    const uint8_t sum = uint8_t(pictureQp + signed7(word8 >> 5));
    return std::min<uint32_t>(sum, 51);
}

uint32_t vpmH264EncChromaQp(uint8_t pictureQp, uint32_t word8, uint8_t chromaByte) {
    const int32_t offset = (chromaByte & 0x10) ? int32_t(chromaByte & 0x1F) - 32 : int32_t(chromaByte & 0x1F);
    const uint32_t qpi = std::min<uint32_t>(uint8_t(pictureQp + signed7(word8 >> 5) + offset), 51);
    return qpi < 30 ? qpi : kChromaQpFrom30[qpi - 30];
}

void BuildH264EncSliceBlock(const H264EncSliceInputs& in, uint32_t* d) {
    const uint8_t* r = in.picture;
    const H264EncSliceEntry& e = *in.entry;
    const uint32_t W = widthMbs(r), g = rowsMbs(r), C = W * g;
    const uint32_t type = e.word8 & 15;
    const uint32_t qps = vpmH264EncSliceQp(r[kQp], e.word8);
    const uint32_t qpc = vpmH264EncChromaQp(r[kQp], e.word8, r[kChroma58]);
    const uint32_t order = get32(r, kOrderCount) + bottomField(r);
    const bool second = bit(r[kCoding54], 3) != 0;
    const bool intraBoost = bit(r[kModes], 6) && r[kPictureType] == kPictureI;

    d[0] = 0x00280208;
    d[1] = 0x01D90002 | uint32_t(in.memSwizzle) << 26 | uint32_t(in.video48KBSram) << 25 |
           uint32_t(in.mbPerfDump) << 4 | (in.compressedTarget ? 0 : 0x80000000);
    d[2] = r[kEngine64] | uint32_t(r[kEngine64 + 1]) << 8 | uint32_t(r[kEngine64 + 2]) << 16 |
           uint32_t(in.sourceFlagged) << 24;
    if (second) {
        d[3] = qps | e.first << 16;
        d[4] = (W & 0xFF) << 16 | (W >> 8) << 29 | (type == 2 ? 0x40000003 : 0x40000000 | (e.word8 & 0x3000) >> 12);
    } else {
        d[4] = e.first | 0x10000000 | W << 16;
    }
    d[5] = e.first * 512 + 32;
    d[6] = (W & 0xFF) << 15 | 0x20;
    d[7] = 0xAC | uint32_t(in.reconIndex) << 8 | uint32_t(in.l1Index[0] & 0x7F) << 24 | (W >> 8) << 31;
    d[8] = type | qps << 7 | (intraBoost ? 1u : r[kEngine48]) << 13 | ((r[kEngine49] >> 1) & 15u) << 15 |
           ((r[kEngine50] >> 1) & 15u) << 19;
    uint32_t t = bit(r[kPicture53], 7) ? 16 : 9;
    if (bit(r[kChroma58], 5)) t *= 3;
    d[9] = e.last | t << 16;
    d[10] = (in.index + 1) << 10;
    uint32_t* cursor = d + 11;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, in.semaphoreQueue, in.fenceCounter + 1, 12);
    d[13] = order;
    d[14] = r[kPictureType] == kPictureI ? 0x73000010 : 0x73000020 + 16u * r[kPictureType];
    d[15] = 0;
    d[16] = r[kL0Count] | uint32_t(r[kL1Count]) << 8 | bit(r[kCoding54], 3) << 16 | ((r[kCoding54] >> 5) & 7u) << 17 |
            bit(r[kCoding54], 1) << 20 | (r[kModes] & 3u) << 21 | (r[kStructure] & 7u) << 23 | 0x0C000000 |
            bit(r[kCoding54], 4) << 28 | (bit(r[kFlags42], 7) ^ 1) << 29 | bit(r[kFlags43], 3) << 30 |
            bit(r[kSource51], 7) << 31;
    d[17] =
        (in.l0Index[0] & 15u) | (in.l0Index[1] & 15u) << 4 | (in.l1Index[0] & 15u) << 8 | (in.l1Index[1] & 15u) << 12;
    d[18] = (16 * W - 1) | (16 * g - 1) << 12;
    d[19] = d[20] = 0;
    d[21] = type | (bit(r[kFlags43], 1) ^ 1) << 2 | (bit(r[kCoding54], 0) ? 0 : 0x18) | bit(r[kPicture53], 6) << 5 |
            bit(r[kPicture53], 5) << 6 | bit(r[kPicture53], 4) << 7 | in.index << 8 | e.first << 16;
    d[22] = C;
    d[23] = 2 * W | (2 * g) << 16;
    d[24] = qpc << 23 | qps << 17 | uint32_t(fieldPicture(r)) << 1;
    d[25] = qpc;
    d[26] = vpmH264Lambda(qps, r[kWidth] > 78, get16(r, kRate84), bit(r[kFlags43], 1) != 0);
    d[27] = get16(r, kEngine56);
    d[28] = order & 0xFFF;
    d[29] = (r[kPicture53] & 0x7Fu) | 4 | ((r[kModes] >> 3) & 7u) << 8 | bit(uint8_t(e.word8), 4) << 11 |
            uint32_t(intraBoost) << 12 | bit(r[kRate67], 4) << 13 | uint32_t(r[kEngine86]) << 14 |
            ((r[kRate67] >> 1) & 7u) << 22 | (bit(r[kStructure], 3) ^ 1) << 25 | ((r[kStructure] >> 4) & 3u) << 26;
    d[30] = (uint32_t(r[kL0Count]) - 1) | (uint32_t(r[kL1Count]) - 1) << 8;
    d[31] = 0;
    for (uint32_t i = 0; i < r[kL0Count] && i < 16; ++i)
        d[32 + i] = in.l0Index[i] < H264E_POC_SURFACES ? in.pocBySurface[in.l0Index[i]] : 0;
    for (uint32_t i = 0; i < r[kL1Count] && i < 16; ++i)
        d[48 + i] = in.l1Index[i] < H264E_POC_SURFACES ? in.pocBySurface[in.l1Index[i]] : 0;
    for (uint32_t k = in.distinctReferences; k < 16; ++k) d[64 + k] = 0;
    memcpy(d + 80, in.positions, 32);
    d[88] = in.rangeCheckBit2 ? 256 : in.outputBytes >> 8;
    d[89] = (uint32_t(get16(r, kRate72)) - 256) | uint32_t(get16(r, kRate74)) << 16;
    d[90] = get32(r, kRate76);
    d[91] = get16(r, kRate80) | ((uint32_t(in.qpRow[qps]) * get16(r, kRate82)) >> 8) << 16;
    d[92] = get16(r, kRate84) | uint32_t(get16(r, kRate88)) << 16;
    d[93] = (e.first % W) | (e.first / W) << 16;
    d[94] = in.iSliceRows | uint32_t((r[kStructure] & 3) != 0) << 16 | ((r[kStructure] >> 6) & 3u) << 17 |
            uint32_t(signed7(e.byte20)) << 19;
    d[95] = uint32_t(uint8_t(r[kEngine86] << 4 | r[kEngine86] >> 4)) | bit(r[kRate67], 4) << 8;
    d[98] = ((e.word8 >> 5) & 0x7F) | ((e.word8 >> 14) & 0xFF) << 7;
    d[99] = e.word12;
    d[100] = e.word16;
    d[101] = get16(r, kRate90);
    d[102] = in.index << 6;
}

CIL2DecodeDevice* NewCIL2DecodeDevice_H264_Encode(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_H264_Encode(storedType);
}

CIL2DecodeDevice_H264_Encode::CIL2DecodeDevice_H264_Encode(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_H264_Encode::~CIL2DecodeDevice_H264_Encode() {
    free(picParamsCopy_);
    free(staging_);
    if (configRecord) osFreeMem(configRecord);
}

uint32_t CIL2DecodeDevice_H264_Encode::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    iSliceRows = 0;
    void* config = nullptr;
    bool failed = osAllocMem(H264E_CONFIG_BYTES, kDeviceTag, &config) != 0 || config == nullptr;
    if (failed) {
        vpmi9_DebugPrintf("Allocate encoding configure param fails");
    } else {
        configRecord = static_cast<uint8_t*>(config);
        memset(configRecord, 0, H264E_CONFIG_BYTES);
        staging_ = static_cast<uint32_t*>(calloc(H264E_MAX_SLICES + 1, H264E_BLOCK_BYTES));
        failed = staging_ == nullptr || int32_t(CIL2DecodeDevice::Create(serverIn, record)) < 0;
    }
    if (failed) {
        vpmi9_DebugPrintf("CIL2DecodeDevice::Create: FAILED!!!\r\n");
        Destroy();
        return 0x80000002;
    }
    return 0;
}

void CIL2DecodeDevice_H264_Encode::releaseEncodeAllocations() {
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        releaseAllocation(&surCmd[s]);
        for (MM_ALLOCATION_V7Q& a : mbStatistics[s]) releaseAllocation(&a);
    }
    for (MM_ALLOCATION_V7Q& a : tables.parameters) releaseAllocation(&a);
    releaseAllocation(&tables.program);
    releaseAllocation(&tables.modelData);
    releaseAllocation(&tables.tables);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_H264_Encode::Destroy() {
    flushDiagnostics();
    if (configRecord) {
        osFreeMem(configRecord);
        configRecord = nullptr;
    }
    if (server) releaseEncodeAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_H264_Encode::CheckBufferSet(uint32_t mask) {
    const uint32_t needed = vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_IDCT);
    return (mask & needed) == needed;
}

uint32_t CIL2DecodeDevice_H264_Encode::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, H264E_PICTURE_BYTES)) return 1;
    const auto* r = static_cast<const uint8_t*>(data);
    if (r[kSliceCount] < 1 || r[kSliceCount] > H264E_MAX_SLICES) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "pPicParam->bSliceNumber", r[kSliceCount], 1, int32_t(H264E_MAX_SLICES));
        return 1;
    }
    // Each list entry names the reference resource at its position: the two
    // lists together cannot name more than the device holds.
    if (uint32_t(r[kL0Count]) + r[kL1Count] > VPM_REFERENCES) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "pPicParam->bNumRefIdxL0 + bNumRefIdxL1", r[kL0Count] + r[kL1Count], 0,
                          int32_t(VPM_REFERENCES));
        return 1;
    }
    return 0;
}

uint8_t CIL2DecodeDevice_H264_Encode::surfaceIndexOf(RM_RESOURCE_V7Q* resource, uint32_t subResource) const {
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, subResource);
    return info == nullptr || info->surfaceIndex < 0 ? 0x7F : uint8_t(info->surfaceIndex & 0x7F);
}

const void* CIL2DecodeDevice_H264_Encode::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, H264E_PICTURE_BYTES);
    if (copy == nullptr) return data;
    copy[kNoConversion] = 0xFF;
    copy[kReconstructed] = surfaceIndexOf(renderTarget, copy[kReconstructed]);
    const uint32_t l0 = std::min<uint32_t>(copy[kL0Count], 16);
    for (uint32_t i = 0; i < l0; ++i) copy[kL0 + i] = surfaceIndexOf(referenceSurfaces[i], copy[kL0 + i]);
    for (uint32_t i = 0; i < copy[kL1Count] && l0 + i < VPM_REFERENCES; ++i)
        copy[kL1 + i] = surfaceIndexOf(referenceSurfaces[l0 + i], copy[kL1 + i]);
    return picParamsCopy_;
}

uint32_t CIL2DecodeDevice_H264_Encode::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) {
    return width >= 3840 || height >= 2160 ? 120000000 : 60000000;
}

const char* CIL2DecodeDevice_H264_Encode::GetModeName() { return "VPM9_ENCODE_H264 \r\n"; }

uint32_t CIL2DecodeDevice_H264_Encode::DecodeVLD() { return EncodeFrame(); }

uint32_t CIL2DecodeDevice_H264_Encode::EnsureH264EncodeResources() {
    if (resourcesReady) return 0;
    const uint8_t* r = pictureParameters;
    return SetupH264EncodeResources(r != nullptr && bit(r[kRate67], 0));
}

uint32_t CIL2DecodeDevice_H264_Encode::SetupH264EncodeResources(bool rateControlOn) {
    const uint32_t m = ((width + 15) / 16) * ((height + 15) / 16);
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool, uint32_t cpu, uint32_t cached,
                         const char* name) -> uint32_t {
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, cpu, cached, 0)) return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    if (server->video.MbPerfDump) {
        const uint32_t b = roundUp(32 * m, 256), b64 = roundUp(64 * m, 256);
        const uint32_t sizes[5] = {b, b, b64, b, b};
        for (auto& slot : mbStatistics)
            for (uint32_t k = 0; k < 5; ++k)
                if (uint32_t s = create(&slot[k], sizes[k], kPoolCached, 0, 0, "SurMbStatistics")) return s;
    }
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        if (uint32_t st = create(&frameSlots[s].bitstreamSize, H264E_STATUS_BYTES, kPoolLocal, 1, 1, "SurStatus"))
            return st;
        if (uint32_t st = create(&surCmd[s], H264E_COMMAND_BYTES, kPoolCached, 1, 1, "SurCmd")) return st;
    }
    if (uint32_t s = create(&contextAllocation, H264E_PROGRAM_BYTES, kPoolCached, 1, 0, "SurIns")) return s;
    if (server->options.VideoSigMode & 2) memMan.SetBufferLayout(kMainSignature, 4096, 32, 1);
    memMan.SetBufferLayout(kMainVectors, 96 * m * GetMaxRefFrames() + 32768, 32, 1);
    memMan.SetBufferLayout(kMainWork, 98304, 4096, 1);
    if (rateControlOn) memMan.SetBufferLayout(kMainStatus, 1440, 32, 1);
    memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kMainLayoutEnd, 0);
    const CORE_STATUS status =
        memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, ScriptDriven && rateControlOn ? 1 : 0, 0);
    if (status == CORE_OK)
        vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    if (rateControlOn) EncoderTablesSetup(this, &tables, pictureParameters, true);
    // The two encoder programs are the engine's own images: their room is
    // reserved and cleared.
    vpmi9_ClearAllocation(this, &contextAllocation, H264E_SECOND_PROGRAM + kSecondProgramBytes);
    static_assert(kFirstProgramBytes <= H264E_SECOND_PROGRAM, "program layout");
    if (status != CORE_OK) return uint32_t(status);
    resourcesReady = 1;
    return 0;
}

void CIL2DecodeDevice_H264_Encode::mapSurfaces(const uint8_t* r) {
    reconIndex = surfaceIndexOf(renderTarget, r[kReconstructed]);
    const uint32_t l0 = r[kL0Count], l1 = r[kL1Count];
    for (uint32_t i = 0; i < 16; ++i) {
        l0Index[i] = i < l0 ? surfaceIndexOf(referenceSurfaces[i], r[kL0 + i]) : 255;
        l1Index[i] = i < l1 ? surfaceIndexOf(referenceSurfaces[l0 + i], r[kL1 + i]) : 255;
    }
}

uint32_t vpmH264EncReadSlices(const uint8_t* slct, uint32_t bytes, uint32_t count, uint32_t C, uint8_t type,
                              H264EncSliceEntry* out) {
    uint32_t at = 0;
    for (uint32_t j = 0; j < count; ++j) {
        H264EncSliceEntry& e = out[j];
        e = {};
        if (slct == nullptr) {
            e.first = 0;
            e.last = C - 1;
            e.word8 = type;
            continue;
        }
        // An entry that runs past the buffer is refused.
        if (bytes - at < H264E_SHORT_ENTRY_BYTES) return 1;
        const uint32_t size = (get16(slct + at, 10) & 0x3C0) ? H264E_SLICE_ENTRY_BYTES : H264E_SHORT_ENTRY_BYTES;
        if (bytes - at < size) return 1;
        memcpy(&e, slct + at, size);
        at += size;
        if (e.last < e.first) return 1;
    }
    return 0;
}

uint32_t CIL2DecodeDevice_H264_Encode::takeSliceEntries(uint8_t* r) {
    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    slicesGiven_ = (receivedBufferMask & vpmBufferBit(VPM_BUFFER_SLCT)) && slct.cpu && slct.size;
    memcpy(slicesCopy, slices, sizeof slices);
    const uint8_t* data = slicesGiven_ ? static_cast<const uint8_t*>(slct.cpu) + slct.offset : nullptr;
    return vpmH264EncReadSlices(data, slicesGiven_ ? slct.size : 0, r[kSliceCount], widthMbs(r) * rowsMbs(r),
                                r[kPictureType], slices);
}

void CIL2DecodeDevice_H264_Encode::RunVectorCut(bool rateControlOn) {
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 1);
    if (stream == nullptr) return;
    // One running file position across the pictures, the motion vectors,
    // the order counts and, with rate control, the engine's status and the
    // rate-control state.
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kMainVectors, 0), stream,
                                 &position, write, memMan.GetBufferSize(kMainVectors));
    vpmi9_VectorCutTransfer(this, pocBySurface, sizeof pocBySurface, stream, &position, write);
    if (rateControlOn) {
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kMainStatus, 0), stream,
                                     &position, write, memMan.GetBufferSize(kMainStatus));
        vpmi9_VectorCutTransfer(this, &rateControl, sizeof rateControl, stream, &position, write);
    }
    fclose(stream);
}

void CIL2DecodeDevice_H264_Encode::WriteSliceReport(const uint8_t* r) {
    uint8_t* report = sliceReport[frameSlot % VPM_FRAME_SLOTS];
    memset(report, 0, VPM_SLICE_REPORT_BYTES);
    const uint32_t n = r[kSliceCount];
    const uint16_t head[2] = {uint16_t(n), 5};
    memcpy(report, head, sizeof head);
    const DecodeBufferSlot& mctl = bufferSlots[VPM_BUFFER_MCTL - VPM_BUFFER_FIRST];
    const uint8_t* headers = (receivedBufferMask & vpmBufferBit(VPM_BUFFER_MCTL)) && mctl.cpu
                                 ? static_cast<const uint8_t*>(mctl.cpu) + mctl.offset
                                 : nullptr;
    const uint32_t headerBytes = headers ? mctl.size : 0;
    // Without slice entries: a start code and the NAL header of the picture.
    const uint8_t nal = bit(r[kPicture53], 0) ? 0x65 : r[kPictureType] == 1 && !bit(r[kCoding54], 2) ? 0x01 : 0x41;
    for (uint32_t j = 0; j < n && 4 + 12 * (j + 1) <= VPM_SLICE_REPORT_BYTES; ++j) {
        uint8_t* e = report + 4 + 12 * j;
        if (slicesGiven_) {
            memcpy(e, &slices[j].first, 4);
            // The slices' header bytes end the MCTL data, five a slice; a
            // group before the start of the data is left cleared.
            const uint32_t back = 5 * (n - j);
            if (back <= headerBytes) memcpy(e + 4, headers + headerBytes - back, 5);
        } else {
            const uint8_t start[5] = {0, 0, 0, 1, nal};
            memcpy(e + 4, start, sizeof start);
        }
    }
}

uint32_t CIL2DecodeDevice_H264_Encode::findDistinctReferences(const uint8_t* r) {
    uint8_t seen[16];
    memset(positions, 0, sizeof positions);
    memset(seen, 0xFF, sizeof seen);
    memset(refSlotAllocation, 0, sizeof refSlotAllocation);
    const uint32_t l0 = r[kL0Count], l1 = r[kL1Count];
    for (uint32_t i = 0; i < l0; ++i) {
        positions[i] = uint8_t(i);
        seen[i] = l0Index[i];
        refSlotAllocation[i] = vpmSubResourceAllocation(referenceSurfaces[i], r[kL0 + i]);
    }
    uint32_t p = l0;
    for (uint32_t l = 0; l < l1; ++l) {
        uint32_t m = 0;
        while (m < 16 && seen[m] != l1Index[l]) ++m;
        if (m < 16) {
            positions[16 + l] = uint8_t(m);
            continue;
        }
        seen[p] = l1Index[l];
        refSlotAllocation[p] = vpmSubResourceAllocation(referenceSurfaces[l0 + l], r[kL1 + l]);
        positions[16 + l] = uint8_t(p);
        ++p;
    }
    distinctReferences = p;
    return 0;
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_H264_Encode::outputBitstream() const {
    return outputTarget ? vpmSubResourceAllocation(outputTarget, 0) : nullptr;
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_H264_Encode::statusBuffer() {
    return &frameSlots[frameSlot % VPM_FRAME_SLOTS].bitstreamSize;
}

void CIL2DecodeDevice_H264_Encode::writePictureAddressBlock(uint32_t* b, MM_ALLOCATION_V7Q* source,
                                                            uint32_t sourceOffset, MM_ALLOCATION_V7Q* reconstructed,
                                                            bool rateControlOn) {
    MM_ALLOCATION_V7Q* cmd = &surCmd[frameSlot % VPM_FRAME_SLOTS];
    MM_ALLOCATION_V7Q* main = &surfInternalWriteBuf;
    const bool perf = server->video.MbPerfDump != 0;
    auto pair = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA,
                    MM_ALLOCATION_V7Q* second, uint32_t usageB, uint32_t writeB) {
        memMan.WriteAddressPair(b, 0, cmd, dword, a, usageA, writeA, offsetA, 0, second, usageB, writeB, 0);
    };
    if (rateControlOn) pair(0, main, kUsage, 1, memMan.GetAllocationOffset(kMainStatus, 0), &tables.tables, kUsage, 0);
    pair(4, main, kUsage, 1, memMan.GetAllocationOffset(kMainVectors, 0), outputBitstream(), kUsage, 1);
    pair(8, &timeStampAllocation, kUsage, 1, 32 * queueIds[3], cmd, kUsage, 0);
    pair(12, main, kUsage, 1, memMan.GetAllocationOffset(kMainWork, 0), reconstructed, kUsageReference, 1);
    pair(16, source, kUsage, 0, sourceOffset, perf ? &mbStatistics[frameSlot % VPM_FRAME_SLOTS][0] : nullptr, kUsage,
         1);
    if (perf) pair(20, &mbStatistics[frameSlot % VPM_FRAME_SLOTS][2], kUsage, 1, 0, nullptr, 0, 0);
    for (uint32_t k = 0; k < 16; k += 2) {
        MM_ALLOCATION_V7Q* a = k < distinctReferences ? refSlotAllocation[k] : nullptr;
        MM_ALLOCATION_V7Q* c = k + 1 < distinctReferences ? refSlotAllocation[k + 1] : nullptr;
        const uint32_t dword = 22 + 2 * k;
        if (a)
            memMan.WriteAddressPair(b, 0, cmd, dword, a, kUsageReference, 0, k / 5, 0, nullptr, 0, 0, 0);
        else
            b[dword] = k / 5;
        if (c)
            memMan.WriteAddressPair(b, 0, cmd, dword + 2, c, kUsageReference, 0, (k + 1) / 5, 0, nullptr, 0, 0, 0);
        else
            b[dword + 2] = (k + 1) / 5;
    }
    pair(54, main, kUsage, 1, memMan.GetAllocationOffset(kMainWork, 0) + 0x8000, statusBuffer(), kUsage, 1);
}

uint32_t CIL2DecodeDevice_H264_Encode::EncodeFrame() {
    auto* r = const_cast<uint8_t*>(pictureParameters);
    VCPCommandRecord* record = commandRecord;
    if (r == nullptr || record == nullptr || staging_ == nullptr) return CORE_ERR_FAILED;
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    const bool rateControlOn = bit(r[kRate67], 0) != 0;

    mapSurfaces(r);
    if (!ScriptDriven && r[kPictureType] == kPictureI) r[kModes] |= 0x10;
    // The QP table.
    if (get16(r, kQpTableMode) == 0) {
        put16(r, kQpTableFromLtbl, 0);
        for (uint32_t at : {kRate72, kRate74, kRate76, kRate78, kRate84}) put16(r, at, 256);
        put16(r, kRate80, 512);
        put16(r, kRate82, 0);
    }
    if (get16(r, kQpTableMode) <= 4) {
        put16(r, kRate88, 512);
        put16(r, kRate90, 256);
    }
    const DecodeBufferSlot& ltbl = bufferSlots[VPM_BUFFER_LTBL - VPM_BUFFER_FIRST];
    const bool fromLtbl = get16(r, kQpTableMode) != 0 && get16(r, kQpTableFromLtbl) != 0 &&
                          (receivedBufferMask & vpmBufferBit(VPM_BUFFER_LTBL)) && ltbl.cpu &&
                          ltbl.size >= H264E_QP_TABLE_BYTES;
    if (fromLtbl) {
        memcpy(qpTable_, static_cast<const uint8_t*>(ltbl.cpu) + ltbl.offset, H264E_QP_TABLE_BYTES);
    } else {
        memcpy(qpTable_, kQpRow, sizeof kQpRow);
        memcpy(qpTable_ + sizeof kQpRow, kQpRow, sizeof kQpRow);
    }
    if (bit(r[kModes], 0)) {
        std::swap(r[kSourceWidth], r[kSourceHeight]);
        std::swap(r[kWidth], r[kHeight]);
    }
    const uint32_t addend = bottomField(r);
    if (addend) r[kPicture53] &= uint8_t(~1u);
    const uint32_t W = widthMbs(r), g = rowsMbs(r), C = W * g;
    if (takeSliceEntries(r) != 0) return 1;

    const DecodeBufferSlot& mtvt = bufferSlots[VPM_BUFFER_MTVT - VPM_BUFFER_FIRST];
    if (((receivedBufferMask & vpmBufferBit(VPM_BUFFER_MTVT)) && mtvt.size) || bit(r[kModes], 2)) {
        vpmi9_DebugPrintf("Co-processor input is not support for encoding\n");
        return 0x80000008;
    }
    MM_ALLOCATION_V7Q* output = outputBitstream();
    if (output == nullptr) {
        vpmi9_DebugPrintf("EncodeFrame: no output bitstream\n");
        return 0x80000008;
    }
    if (!resourcesReady) SetupH264EncodeResources(rateControlOn);
    if (!resourcesReady) return CORE_ERR_FAILED;
    // With rate control on the engine reads the request from the IVQM
    // buffer: a picture without a whole one is refused.
    const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    VPM_ENCODE_RC_RECORD request{};
    if (rateControlOn) {
        if (!(receivedBufferMask & vpmBufferBit(VPM_BUFFER_IVQM)) || !ivqm.cpu || ivqm.size < sizeof request) return 1;
        memcpy(&request, static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset, sizeof request);
    }
    vpmi9_DumpMbPerfVectorInfo(this, frameCount, C, VCP_KIND_H264_ENCODE);
    mbCountRing[frameCount % VPM_FRAME_SLOTS] = C;
    mbPerfRings = &mbStatistics[0][0];
    mbPerfRingStride = 5;
    mbPerfRowCount[frameSlot % VPM_FRAME_SLOTS] = C;
    memset(record, 0, sizeof *record);
    RunVectorCut(rateControlOn);
    if (scriptPictureInfo) WriteSliceReport(r);

    MM_ALLOCATION_V7Q* source = nullptr;
    if (uint32_t s = GetEncodeSourceAllocation(&source, r[kSourceWidth] + 1u, r[kSourceHeight] + 1u,
                                               bit(r[kSource51], 7), bit(r[kCoding54], 6)))
        return s;
    if (reconIndex < H264E_POC_SURFACES) pocBySurface[reconIndex] = get32(r, kOrderCount) + addend;
    if (fieldPicture(r) && !bit(r[kSource51], 7)) r[kCoding54] |= 0x40;
    findDistinctReferences(r);

    MM_ALLOCATION_V7Q* reconstructed = vpmSubResourceAllocation(renderTarget, r[kReconstructed]);
    const uint32_t sourceOffset = !fieldPicture(r) || bit(r[kStructure], 2)
                                      ? 0
                                      : (bit(r[kSource51], 7) ? r[kWidth] / 4 + 1u : r[kWidth] / 8 + 1u) * 256;
    const uint32_t n = r[kSliceCount];
    memset(staging_, 0, size_t(n + 1) * H264E_BLOCK_BYTES);
    if (rateControlOn) writePictureAddressBlock(staging_, source, sourceOffset, reconstructed, true);

    const uint32_t A = (g + n - 1) / n * W;
    const bool given = slicesGiven_;
    const uint8_t* qpRow = qpTable_ + (r[kPictureType] == kPictureI ? 0 : 52);
    uint32_t s = 0;
    for (uint32_t j = 0; j < n; ++j) {
        H264EncSliceEntry& e = slices[j];
        uint32_t count = A;
        if (given) {
            count = e.last - e.first + 1;
        } else {
            e.word8 = (e.word8 & ~15u) | r[kPictureType];
            // Slices of whole rows: the last takes the rows that are left,
            // never macroblocks past the picture's.
            count = std::min(A, C > s ? C - s : 0u);
        }
        e.first = s;
        s += count;
        e.last = s;
        H264EncSliceInputs in{};
        in.picture = r;
        in.entry = &e;
        in.index = j;
        in.qpRow = qpRow;
        in.reconIndex = reconIndex;
        in.l0Index = l0Index;
        in.l1Index = l1Index;
        in.pocBySurface = pocBySurface;
        in.distinctReferences = distinctReferences;
        in.positions = positions;
        in.fenceCounter = fenceBase;
        in.semaphoreQueue = queueIds[1];
        in.iSliceRows = iSliceRows;
        in.outputBytes = uint32_t(output->desc.size);
        in.memSwizzle = server->video.Enable4KBMemSwizzle != 0;
        in.video48KBSram = (server->options.Video48KBSram & 1) != 0;
        in.mbPerfDump = (server->video.MbPerfDump & 1) != 0;
        in.compressedTarget = renderTarget && (renderTarget->HwCompressFormat & 0x10);
        in.rangeCheckBit2 = (server->options.VideoMEMRANGECHECK & 4) != 0;
        BuildH264EncSliceBlock(in, staging_ + size_t(j + 1) * (H264E_BLOCK_BYTES / 4));
        record->commandOffset[j] = 0;
        record->commandSize[j] = uint32_t(output->desc.size);
        record->commandParameterOffset[j] = H264E_BLOCK_BYTES * (j + 1);
        record->commandTimeout[j] = EstimateDecodeTime(0, 0, C);
        ++record->commandCount;
    }
    if (rateControlOn) {
        const VpmRateControlRequest q = vpmRateControlRequestOf(request, true);
        RateControlUpdate(this, &tables, &surfInternalWriteBuf, &rateControl, 16 * (r[kSourceWidth] + 1u),
                          16 * (r[kSourceHeight] + 1u), bit(r[kPicture53], 0) != 0, r[kPictureType], q);
    }
    if (given) {
        for (uint32_t j = 0; j < n; ++j)
            if ((slices[j].word8 & 15) == 2) {
                iSliceRows = uint16_t((((slices[j].last + 1) / W) & 0x3FF) << 6);
                break;
            }
    }

    record->bitstreamAllocation = output;
    record->parameterAllocation = &surCmd[slot];
    record->renderTargetAllocation = reconstructed;
    if (server->video.MbPerfDump) {
        record->auxAllocation0 = &mbStatistics[slot][1];
        record->auxAllocation1 = &mbStatistics[slot][3];
        record->auxAllocation2 = &mbStatistics[slot][4];
    }
    record->pictureStructureKind = 0;
    record->contextOffset = bit(r[kCoding54], 3) ? H264E_SECOND_PROGRAM : 0;
    record->encodeRegisterBlock = qpTable_;
    record->memSwizzle = server->video.Enable4KBMemSwizzle;
    record->frameInfo = frameSlots[slot].frameInfo;
    record->syncAllocation = ScriptDriven ? reconstructed : source;
    record->syncAccess = ScriptDriven ? 2 : 1;
    record->vcpKind = VCP_KIND_H264_ENCODE;
    record->targetSurfaceBytes = reconstructed ? uint32_t(reconstructed->desc.size) : 0;
    if (rateControlOn) RateControlKickoff(this, &tables, &surfInternalWriteBuf, 1);
    SetCompressionInfo(record, 0, reconstructed);
    if (server->video.VideoTimeStampFlag) record->timeStampIndex = frameCount * 2;
    writePictureAddressBlock(staging_, source, sourceOffset, reconstructed, rateControlOn);
    if (uint32_t st = vpmi9_UploadToAllocation(this, &surCmd[slot], staging_, (n + 1) * H264E_BLOCK_BYTES)) return st;
    const uint32_t zero = 0;
    if (uint32_t st = vpmi9_UploadToAllocation(this, statusBuffer(), &zero, sizeof zero)) return st;
    FillCommandRecord(record, reconIndex);
    const uint32_t status = vpmi9_VCPKickoff(server, &memMan, record);
    ++fenceBase;
    // A picture the engine never received is a failed picture: the caller
    // would otherwise hand out a coded buffer nobody wrote.
    if (status != 0) return status;
    if (rateControlOn) RateControlKickoff(this, &tables, &surfInternalWriteBuf, 0);
    return 0;
}
