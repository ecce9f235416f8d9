// The JPEG decode device: picture checks, the quantisation-table repair,
// the Huffman area, the picture descriptor and the submission.
#include "Server/vpm/Video/vpm_decode_jpeg.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kAddressUsage = 67;
constexpr uint32_t kControlBase = 0x01D90002;

// Buffer types of SurfInternalWriteBuf.
enum : uint32_t {
    kWriteHead = 0,
    kWriteType6 = 6,
    kWriteType7 = 7,
    kWriteType8 = 8,
    kWriteType30 = 30,
    kWriteLayoutEnd = 32,
};

// Printed once a process: the front end named more quantisation tables
// than it filled.
std::atomic<bool> repairMessagePending{true};

uint32_t bit(bool on, uint32_t position) { return on ? 1u << position : 0u; }

}  // namespace

void vpmi9_JpegResetRepairMessage() { repairMessagePending.store(true); }

void vpmi9_JpegMcuSize(uint32_t format, uint32_t* width, uint32_t* height) {
    switch (format) {
    case 1: *width = 16, *height = 8; break;
    case 2: *width = 32, *height = 8; break;
    case 4: *width = 8, *height = 8; break;
    case 5: *width = 8, *height = 16; break;
    case 6: *width = 8, *height = 8; break;
    default: *width = 16, *height = 16; break;
    }
}

bool vpmi9_JpegBuildHuffmanArea(const JpegPicParams& p, const uint8_t* tables, uint32_t tableBytes, uint8_t* area,
                                uint32_t* areaBytes, uint32_t starts[4]) {
    *areaBytes = 0;
    for (uint32_t k = 0; k < 4; ++k) starts[k] = 0;
    const uint32_t dc = p.bNumofDCHuffmanTable, ac = p.bNumofACHuffmanTable;
    const uint32_t count = dc + ac < 4 ? dc + ac : 4;
    if (uint64_t(count) * JPEG_HUFFMAN_RECORD_BYTES > tableBytes || (count != 0 && tables == nullptr)) return false;
    // A tree of an odd number of entries leaves the last half of its final
    // dword unwritten: the engine must see a zero there, not what the
    // caller's memory held before.
    memset(area, 0, JPEG_HUFFMAN_AREA_BYTES);
    auto* entries = reinterpret_cast<uint16_t*>(area);
    const uint32_t roomEntries = JPEG_HUFFMAN_AREA_BYTES / 2;
    uint32_t usedDwords = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const bool isDc = i < dc;
        const uint32_t slot = isDc ? i : 2 + (i - dc);
        if (slot >= 4) return false;  // a third table of a kind
        JpegHuffmanRecord record;
        memcpy(&record, tables + size_t(i) * JPEG_HUFFMAN_RECORD_BYTES, sizeof record);
        uint32_t sizeDwords = 0;
        if (!vpmi9_JpegBuildHuffmanTree(record.bits, record.values, isDc ? JPEG_DC_SYMBOLS : JPEG_AC_SYMBOLS,
                                        usedDwords, entries + 2 * usedDwords, roomEntries - 2 * usedDwords,
                                        &sizeDwords))
            return false;
        starts[slot] = usedDwords;
        usedDwords += sizeDwords;
    }
    const uint32_t bytes = (usedDwords * 4 + 31) / 32 * 32;
    if (bytes > JPEG_HUFFMAN_AREA_BYTES) return false;
    *areaBytes = bytes;
    return true;
}

VpmParameterReject vpmi9_JpegCheckPictureParameters(const JpegPicParams& p) {
    const VpmParameterReject format = vpmi9_JpegCheckFormat(p);
    return format.rejected ? format : vpmi9_JpegCheckTables(p);
}

VpmParameterReject vpmi9_JpegCheckFormat(const JpegPicParams& p) {
    auto range = vpmRangeReject;
    auto below = vpmBelowReject;
    if (p.bProgressiveFlag != 0) return below("pPicParam->bProgressiveFlag", p.bProgressiveFlag, 0);
    if (p.bBaselineFlag != 1) return range("pPicParam->bBaselineFlag", p.bBaselineFlag, 1, 1);
    if (p.bNumofScans != 1) return range("pPicParam->bNumofScans", p.bNumofScans, 1, 1);
    if (p.bNumofComponents != 1 && p.bNumofComponents != 3)
        return range("pPicParam->bNumofComponents", p.bNumofComponents, 1, 1);
    const uint8_t blocks = p.bNumofBlocksPerMCU;
    if (blocks != 1 && blocks != 3 && blocks != 4 && blocks != 6)
        return range("pPicParam->bNumofBlocksPerMCU", blocks, 1, 1);
    if (p.bScanIndex != 0) return below("pPicParam->bScanIndex", p.bScanIndex, 0);
    if (p.bMCUFormat == 3 || p.bMCUFormat > 6) return below("pPicParam->bMCUFormat", p.bMCUFormat, 0);
    return {};
}

VpmParameterReject vpmi9_JpegCheckTables(const JpegPicParams& p) {
    auto range = vpmRangeReject;
    auto below = vpmBelowReject;
    if (p.bNumofDequantTable < 1 || p.bNumofDequantTable > 2)
        return range("pPicParam->bNumofDequantTable", p.bNumofDequantTable, 1, 2);
    if (p.bNumofDCHuffmanTable < 1 || p.bNumofDCHuffmanTable > 2)
        return range("pPicParam->bNumofDCHuffmanTable", p.bNumofDCHuffmanTable, 1, 2);
    if (p.bNumofACHuffmanTable < 1 || p.bNumofACHuffmanTable > 2)
        return range("pPicParam->bNumofACHuffmanTable", p.bNumofACHuffmanTable, 1, 2);
    if (p.bSs != 0) return below("pPicParam->bSs", p.bSs, 0);
    if (p.bSe != 63) return range("pPicParam->bSe", p.bSe, 63, 63);
    if (p.bAh != 0) return below("pPicParam->bAh", p.bAh, 0);
    if (p.bAl != 0) return below("pPicParam->bAl", p.bAl, 0);
    static constexpr const char* kNames[3][3] = {
        {"pPicParam->bComponentParam[0].quant_tbl_no", "pPicParam->bComponentParam[0].dc_tbl_no",
         "pPicParam->bComponentParam[0].ac_tbl_no"},
        {"pPicParam->bComponentParam[1].quant_tbl_no", "pPicParam->bComponentParam[1].dc_tbl_no",
         "pPicParam->bComponentParam[1].ac_tbl_no"},
        {"pPicParam->bComponentParam[2].quant_tbl_no", "pPicParam->bComponentParam[2].dc_tbl_no",
         "pPicParam->bComponentParam[2].ac_tbl_no"},
    };
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t f = 0; f < 3; ++f) {
            const uint32_t v = (p.bComponentParam[i] >> (2 * f)) & 3;
            if (v > 1) return range(kNames[i][f], v, 0, 1);
        }
    if (p.dwStartXofFirstMCUinScan != 0)
        return below("pPicParam->dwStartXofFirstMCUinScan", p.dwStartXofFirstMCUinScan, 0);
    if (p.dwStartYofFirstMCUinScan != 0)
        return below("pPicParam->dwStartYofFirstMCUinScan", p.dwStartYofFirstMCUinScan, 0);
    if (p.bOutputFormat > 2) return below("pPicParam->bOutputFormat", p.bOutputFormat, 2);
    return {};
}

uint32_t vpmi9_JpegCountQuantTables(const uint8_t* tables, uint32_t n) {
    uint32_t count = 0;
    for (uint32_t t = 0; t < n; ++t) {
        const uint8_t* table = tables + size_t(t) * JPEG_QUANT_TABLE_BYTES;
        for (uint32_t k = 0; k < JPEG_QUANT_TABLE_BYTES; ++k)
            if (table[k] != 0) {
                ++count;
                break;
            }
    }
    return count;
}

uint32_t vpmi9_JpegEstimateDecodeTime(uint32_t bytes, uint32_t macroblocks) {
    if (macroblocks == 0) return VPM_DEFAULT_DECODE_TIME;
    const float perBlock = float(bytes) / float(macroblocks);
    const float t = std::fma(perBlock, 14.0f, 118.514f) * float(macroblocks);
    return uint32_t(std::fma(t, 3.0f, 10000000.0f));
}

CIL2DecodeDevice* NewCIL2DecodeDevice_JPEG(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_JPEG(storedType);
}

CIL2DecodeDevice_JPEG::CIL2DecodeDevice_JPEG(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_JPEG::~CIL2DecodeDevice_JPEG() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_JPEG::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_JPEG::releaseJpegAllocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_JPEG::Destroy() {
    releaseJpegAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_JPEG::EstimateDecodeTime(uint32_t, uint32_t bytes, uint32_t macroblocks) {
    return vpmi9_JpegEstimateDecodeTime(bytes, macroblocks);
}

const char* CIL2DecodeDevice_JPEG::GetModeName() {
    switch (deviceType) {
    case 33: return "VPM9_DECODE_JPEG \r\n";
    case 34: return "VPM9_DECODE_JPEG444 \r\n";
    case 35: return "VPM9_DECODE_JPEG420 \r\n";
    default: return nullptr;
    }
}

const void* CIL2DecodeDevice_JPEG::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, uint32_t(sizeof(JpegPicParams)));
    return copy == nullptr ? data : copy;
}

uint32_t CIL2DecodeDevice_JPEG::CheckPictureParameters(const void* data) {
    // Only this picture's tables are read: a picture without them has none.
    const DecodeBufferSlot& ivqm = pictureBuffer(VPM_BUFFER_IVQM);
    auto refuse = reportReject;
    if (pictureParametersShort(data, uint32_t(sizeof(JpegPicParams)))) return 1;
    auto* record = static_cast<JpegPicParams*>(const_cast<void*>(data));
    JpegPicParams p;
    memcpy(&p, record, sizeof p);
    if (const VpmParameterReject r = vpmi9_JpegCheckFormat(p); r.rejected) return refuse(r);
    // The repair reads the tables the record names: a shorter matrix buffer
    // fails the picture.
    const uint32_t n = p.bNumofDequantTable;
    if (ivqm.cpu == nullptr || ivqm.size < n * JPEG_QUANT_TABLE_BYTES)
        return refuse(vpmRangeReject("IVQMSize", ivqm.size, int32_t(n * JPEG_QUANT_TABLE_BYTES), 256));
    const uint32_t filled = vpmi9_JpegCountQuantTables(static_cast<const uint8_t*>(ivqm.cpu), n);
    if (filled < n) {
        if (repairMessagePending.exchange(false))
            vpmi9_DebugPrintf("FFmpeg patch. Number of dequant table is %d, which is unreasonalbe, change to %d.\n",
                              int32_t(n), int32_t(filled));
        record->bNumofDequantTable = uint8_t(filled);
        p.bNumofDequantTable = uint8_t(filled);
    }
    const VpmParameterReject r = vpmi9_JpegCheckTables(p);
    return r.rejected ? refuse(r) : 0;
}

uint32_t CIL2DecodeDevice_JPEG::SetupJpegResources() {
    for (MM_ALLOCATION_V7Q& a : surCmd) {
        const CORE_STATUS status = memMan.CreateAllocation(&a, JPEG_COMMAND_BYTES, kPoolNonLocal, 1, 1, 0);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, &a, "SurCmd", __FILE__, __LINE__);
    }
    // The four engine programs are the engine's own images: their room is
    // kept cleared.
    CORE_STATUS status = memMan.CreateAllocation(&contextAllocation, JPEG_PROGRAM_BYTES, kPoolNonLocal, 1, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &contextAllocation, "SurIns", __FILE__, __LINE__);
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, JPEG_PROGRAM_BYTES)) return s;
    memMan.SetBufferLayout(kWriteHead, 4096, 32, 1);
    memMan.SetBufferLayout(kWriteType6, 0, 32, 1);
    memMan.SetBufferLayout(kWriteType7, 0, 32, 1);
    memMan.SetBufferLayout(kWriteType8, 0, 32, 1);
    memMan.SetBufferLayout(kWriteType30, 16, 32, 1);
    memMan.SetBufferLayout(kWriteLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kWriteLayoutEnd, 0);
    status = memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    resourcesReady = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_JPEG::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);
    JpegPicParams p;
    memcpy(&p, pictureParameters, sizeof p);
    const DecodeBufferSlot& ivqm = pictureBuffer(VPM_BUFFER_IVQM);
    const DecodeBufferSlot& huft = pictureBuffer(VPM_BUFFER_SLCT);
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    uint32_t mcuWidth = 16, mcuHeight = 16;
    vpmi9_JpegMcuSize(p.bMCUFormat, &mcuWidth, &mcuHeight);

    // The trees first: a table the engine cannot take fails the picture
    // before anything is allocated or written.
    uint8_t area[JPEG_HUFFMAN_AREA_BYTES];
    uint32_t areaBytes = 0;
    if (!vpmi9_JpegBuildHuffmanArea(p, static_cast<const uint8_t*>(huft.cpu), huft.cpu ? huft.size : 0, area,
                                    &areaBytes, huffmanStarts)) {
        vpmi9_DebugPrintf("JPEG: the Huffman tables cannot be converted\n");
        return 1;
    }
    // A failed set-up fails the picture; the next one tries again.
    if (!resourcesReady)
        if (uint32_t s = SetupJpegResources()) return s;
    // Buffer types 6-8 are empty for baseline pictures: a vector-cut file
    // has nothing of them to exchange.
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream != nullptr) fclose(stream);

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnFailure, true)) return s;
    // The engine reads five bytes past the scan: they are zero.
    if (uint32_t s = vpmi9_ClearAllocationRange(this, bitstream, bits.size, JPEG_BITS_TAIL)) return s;

    const uint32_t slot = frameSlot;
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* bytes = static_cast<uint8_t*>(cpu);
    auto* d = static_cast<uint32_t*>(cpu);
    const uint32_t quantBytes = p.bNumofDequantTable * JPEG_QUANT_TABLE_BYTES;
    if (ivqm.cpu != nullptr && ivqm.size >= quantBytes) memcpy(bytes + JPEG_QUANT_OFFSET, ivqm.cpu, quantBytes);
    memcpy(bytes + JPEG_HUFFMAN_AREA_OFFSET, area, areaBytes);

    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, 0);
    const bool uncompressed = renderTarget && renderTarget->HwCompressFormat == 0;
    auto address = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t written, uint32_t offset) {
        if (a)
            memMan.WriteAddressPair(d, 0, &surCmd[slot], dword, a, kAddressUsage, written, offset, 0, nullptr, 0, 0, 0);
    };
    auto selectors = [&p](uint32_t shift) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 3; ++i) v |= ((p.bComponentParam[i] >> shift) & 3u) << (2 * i);
        return v;
    };
    d[0] = (p.mcuColumnsMinus1 & 0xFFFF) | p.mcuRowsMinus1 << 16;
    d[1] = (p.bProgressiveFlag & 1u) | (p.bNumofComponents & 3u) << 4 | uint32_t(p.bNumofScans) << 8 |
           uint32_t(p.bScanIndex) << 16;
    d[2] = (p.bMCUFormat & 7u) | ((p.bNumofBlocksPerMCU - 1u) & 7u) << 4 | ((p.bNumofDequantTable - 1u) & 3u) << 8;
    d[3] = p.restartColumns;
    d[4] = p.restartRows;
    d[5] = p.bSs | uint32_t(p.bSe) << 8 | uint32_t(p.bAh) << 16 | uint32_t(p.bAl) << 24;
    d[6] = selectors(2);
    d[7] = selectors(4);
    d[8] = (p.dwStartXofFirstMCUinScan & 0x1FF) | (p.dwStartYofFirstMCUinScan & 0x1FF) << 9;
    d[9] = 0;
    for (uint32_t k = 0; k < 6; ++k) d[9] |= (p.blockComponent[k] & 3u) << (2 * k);
    address(10, bitstream, 0, 0);
    d[12] = bits.size + JPEG_BITS_TAIL;
    d[13] = kControlBase | bit(server->video.Enable4KBMemSwizzle != 0, 26) | bit(!uncompressed, 31);
    address(14, &surCmd[slot], 0, JPEG_HUFFMAN_AREA_OFFSET);
    for (uint32_t k = 0; k < 4; ++k) d[16 + k] = huffmanStarts[k] * 4;
    d[20] = 0x34000000u | (p.bMCUFormat & 7u) | (p.bOutputFormat & 1u) << 3 | (p.bOutputFormat & 2u) << 10 |
            (p.bComponentParam[2] & 3u) << 18 | (p.bComponentParam[1] & 3u) << 20 | (p.bComponentParam[0] & 3u) << 22;
    d[21] = 0x00002003;
    d[22] = (p.picWidthMinus1 & 0x7FFF) | (p.picHeightMinus1 & 0x7FFF) << 16;
    d[23] = areaBytes;
    d[24] = (p.hSamplingFactor0 & 7u) | (p.vSamplingFactor0 & 7u) << 4 | uint32_t(p.samplingCode) << 8;
    address(26, &surfInternalWriteBuf, 1, memMan.GetAllocationOffset(kWriteType6, 0));
    address(28, &surfInternalWriteBuf, 1, memMan.GetAllocationOffset(kWriteType7, 0));
    address(30, &surfInternalWriteBuf, 1, memMan.GetAllocationOffset(kWriteType8, 0));
    d[32] = p.restartInterval;
    d[33] = memMan.GetBufferSize(kWriteType6) - 4;
    address(34, target, 1, 0);
    uint32_t* cursor = d + 40;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    memMan.ReleaseBuffer(&surCmd[slot]);

    const uint32_t wt = (p.mcuColumnsMinus1 + 1) * mcuWidth, ht = (p.mcuRowsMinus1 + 1) * mcuHeight;
    const uint32_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->commandOffset[0] = 0;
    r->commandSize[0] = bits.size + JPEG_COMMAND_EXTRA;
    r->commandParameterOffset[0] = 0;
    r->commandTimeout[0] = EstimateDecodeTime(GetPictureCodingType(pictureParameters), r->commandSize[0], macroblocks);
    r->commandCount = 1;
    r->bitstreamAllocation = bitstream;
    r->parameterAllocation = &surCmd[slot];
    r->contextOffset = 0;
    r->renderTargetAllocation = target;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->frameInfo = frameSlots[frameSlot].frameInfo;
    r->vcpKind = VCP_KIND_JPEG;
    switch (p.bOutputFormat) {
    case 1: r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(wt, ht); break;
    case 2: r->targetSurfaceBytes = vpmi9_SurfaceBytesW256(wt, ht); break;
    default: r->targetSurfaceBytes = p.bMCUFormat > 2 ? vpmi9_SurfaceBytesW128(wt, ht) : vpmi9_SurfaceBytesW256(wt, ht);
    }
    // The record's group word takes 13 here, then the device's own word
    // from FillCommandRecord replaces it: JPEG records carry the device's.
    if (!(groupFlags & 0x10)) r->groupFlags = (r->groupFlags & ~0xFu) | JPEG_GROUP_FLAGS;
    SetCompressionInfo(r, 0, target);
    FillCommandRecord(r, 0);
    uint32_t status = 0;
    if (server->video.VideoCmdFlag)
        status = vpmi9_VCPKickoff(server, &memMan, r);
    else
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    ++fenceBase;
    // A failed submission is not a decoded picture.
    return status;
}
