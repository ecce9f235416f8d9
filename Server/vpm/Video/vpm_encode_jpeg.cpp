// The JPEG encode device: the code-word table of the Huffman tables, engine
// resources, the descriptor of a picture and its submission.
#include "Server/vpm/Video/vpm_encode_jpeg.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolCached = 4;
constexpr uint32_t kMainSignature = 0, kMainLayoutEnd = 32;
constexpr uint32_t kTableBytes = 274;

uint32_t get32(const uint8_t* r, uint32_t at) {
    uint32_t v;
    memcpy(&v, r + at, 4);
    return v;
}
void put32(uint8_t* r, uint32_t at, uint32_t v) { memcpy(r + at, &v, 4); }
uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// The code-word table the devices of the process share: built and copied
// to a device's allocation under its lock, never cleared.
std::mutex gCodeTableLock;
uint32_t gCodeTable[JPEGE_CODE_WORDS];

// The word of a symbol of table kind (0 DC, 1 AC) in its block, or -1 for
// a symbol the engine's table has no word for.
int32_t wordOfSymbol(uint32_t kind, uint8_t symbol) {
    if (kind == 0) return symbol <= 11 ? int32_t(symbol) : -1;
    if (symbol == 0x00) return 14;
    if (symbol == 0xF0) return 15;
    const uint32_t size = symbol & 15, run = symbol >> 4;
    return size >= 1 && size <= 10 ? int32_t(16 * size + run) : -1;
}

// One table (bits, symbols) into block of table.
void buildTable(const uint8_t bits[16], const uint8_t* values, uint32_t kind, uint32_t block, uint32_t* table) {
    uint8_t sizes[256];
    uint32_t n = 0;
    for (uint32_t length = 1; length <= 16; ++length)
        for (uint32_t i = 0; i < bits[length - 1] && n < 256; ++i) sizes[n++] = uint8_t(length);
    if (n == 0) return;
    uint32_t code = 0, si = sizes[0], k = 0;
    for (;;) {
        while (k < n && sizes[k] == si) {
            const int32_t word = wordOfSymbol(kind, values[k]);
            if (word >= 0) table[JPEGE_CODE_BLOCK_WORDS * block + uint32_t(word)] = si << 16 | (code & 0xFFFF);
            ++code;
            ++k;
        }
        if (k == n) break;
        code <<= 1;
        ++si;
    }
}

}  // namespace

void vpmJpegEncOrient(uint8_t* r) {
    const uint8_t orientation = r[JPEGE_ORIENTATION];
    if (orientation != 1 && orientation != 3) return;
    const uint32_t w = get32(r, JPEGE_WIDTH), h = get32(r, JPEGE_HEIGHT);
    put32(r, JPEGE_WIDTH, h);
    put32(r, JPEGE_HEIGHT, w);
    const uint32_t columns = get32(r, JPEGE_MCU_COLUMNS), rows = get32(r, JPEGE_MCU_ROWS);
    if (r[JPEGE_MCU_FORMAT] == 1) {
        put32(r, JPEGE_MCU_ROWS, 2 * columns + 1);
        put32(r, JPEGE_MCU_COLUMNS, ((rows + 2) >> 1) - 1);
    } else {
        put32(r, JPEGE_MCU_COLUMNS, rows);
        put32(r, JPEGE_MCU_ROWS, columns);
    }
}

void vpmJpegEncBuildHuffmanCodes(const uint8_t* record, uint32_t* table) {
    for (uint32_t t = 0; t < JPEGE_HUFFMAN_TABLES; ++t) {
        const uint8_t* entry = record + t * kTableBytes;
        // Order: DC 0, DC 1, AC 0, AC 1; table t of either kind writes block t.
        buildTable(entry + 1, entry + 17, t / 2, t % 2, table);
    }
}

void vpmJpegEncBuiltInCodes(uint32_t* table) {
    memset(table, 0, JPEGE_CODE_TABLE_BYTES);
    for (uint32_t t = 0; t < 2; ++t) {
        buildTable(kJpegDefaultDcBits[t], kJpegDefaultDcValues[t], 0, t, table);
        buildTable(kJpegDefaultAcBits[t], kJpegDefaultAcValues[t], 1, t, table);
    }
}

CIL2DecodeDevice* NewCIL2DecodeDevice_JPEG_Encode(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_JPEG_Encode(storedType);
}

CIL2DecodeDevice_JPEG_Encode::CIL2DecodeDevice_JPEG_Encode(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_JPEG_Encode::~CIL2DecodeDevice_JPEG_Encode() { free(picParamsCopy_); }

void CIL2DecodeDevice_JPEG_Encode::releaseEncodeAllocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&huffmanCodeAllocation);
    releaseAllocation(&scratchAllocation);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_JPEG_Encode::Destroy() {
    if (server) releaseEncodeAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_JPEG_Encode::CheckBufferSet(uint32_t mask) {
    const uint32_t needed =
        vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_IDCT) | vpmBufferBit(VPM_BUFFER_IVQM);
    return (mask & needed) == needed;
}

uint32_t CIL2DecodeDevice_JPEG_Encode::CheckPictureParameters(const void* data) {
    // A record shorter than the device reads is refused before it is read.
    if (pictureParametersShort(data, JPEGE_PICTURE_BYTES)) return 1;
    // The descriptor holds four quantisation tables behind its words (the
    // engine's field counts four); more would run past the slot's command
    // allocation.
    const uint8_t tables = static_cast<const uint8_t*>(data)[JPEGE_QUANT_TABLES];
    if (tables > JPEGE_MAX_QUANT_TABLES) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "pPicParam->bNumofDequantTable", int32_t(tables), 0, int32_t(JPEGE_MAX_QUANT_TABLES));
        return 1;
    }
    return 0;
}

const void* CIL2DecodeDevice_JPEG_Encode::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, JPEGE_PICTURE_BYTES);
    if (copy == nullptr) return data;
    copy[JPEGE_NO_CONVERSION] = 0xFF;
    return copy;
}

uint32_t CIL2DecodeDevice_JPEG_Encode::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) {
    if (width > 8191 || height > 4095) return 180000000;
    return width >= 3840 || height >= 2160 ? 120000000 : 60000000;
}

const char* CIL2DecodeDevice_JPEG_Encode::GetModeName() { return "VPM9_ENCODE_JPEG \r\n"; }

uint32_t CIL2DecodeDevice_JPEG_Encode::DecodeVLD() { return EncodeFrame(); }

uint32_t CIL2DecodeDevice_JPEG_Encode::SetupJpegEncodeResources(bool largeProgram) {
    if (resourcesReady) return 0;
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool, const char* name) -> uint32_t {
        if (a->hAllocation) return 0;  // made by an earlier attempt
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, 1, pool == kPoolCached ? 1 : 0, 0))
            return uint32_t(s);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    for (MM_ALLOCATION_V7Q& a : surCmd)
        if (uint32_t s = create(&a, JPEGE_COMMAND_BYTES, kPoolCached, "SurCmd")) return s;
    // The encoder program is the engine's own image: its room is reserved
    // and cleared.
    const uint32_t program = largeProgram ? JPEGE_LARGE_PROGRAM_BYTES : JPEGE_SMALL_PROGRAM_BYTES;
    if (uint32_t s = create(&contextAllocation, roundUp(program, 256), kPoolCached, "SurIns")) return s;
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, program)) return s;
    if (!surfInternalWriteBuf.hAllocation) {
        if (server->options.VideoSigMode & 2) memMan.SetBufferLayout(kMainSignature, 4096, 32, 1);
        memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
        if (uint32_t s = create(&surfInternalWriteBuf, memMan.GetAllocationOffset(kMainLayoutEnd, 0), kPoolLocal,
                                "SurfInternalWriteBuf"))
            return s;
    }
    if (!huffmanCodeAllocation.hAllocation) {
        if (uint32_t s = create(&huffmanCodeAllocation, JPEGE_CODE_ALLOCATION_BYTES, kPoolCached, "SurHuffman"))
            return s;
        uint32_t builtIn[JPEGE_CODE_WORDS];
        vpmJpegEncBuiltInCodes(builtIn);
        if (uint32_t s = vpmi9_UploadToAllocation(this, &huffmanCodeAllocation, builtIn, sizeof builtIn)) return s;
    }
    if (uint32_t s = create(&scratchAllocation, JPEGE_SCRATCH_BYTES, kPoolCached, "SurScratch")) return s;
    resourcesReady = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_JPEG_Encode::EncodeFrame() {
    auto* r = const_cast<uint8_t*>(pictureParameters);
    VCPCommandRecord* record = commandRecord;
    if (r == nullptr || record == nullptr) return CORE_ERR_FAILED;
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;

    // 1. Orientation.
    vpmJpegEncOrient(r);
    // 2. Resources. A picture whose set-up failed goes no further: the steps
    // below use what the set-up makes.
    if (SetupJpegEncodeResources(r[JPEGE_LARGE_PROGRAM] & 1) != 0 || !resourcesReady) return CORE_ERR_FAILED;
    // The quantisation tables must be there whole; checked before anything
    // is written or queued, so that a refused picture leaves no address
    // writes behind for the next submission.
    const uint32_t quantBytes = 64u * r[JPEGE_QUANT_TABLES];
    const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    if (quantBytes > ivqm.size || (quantBytes && ivqm.cpu == nullptr)) return 1;
    // 3. Huffman tables: a record holds four whole tables.
    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    if ((receivedBufferMask & vpmBufferBit(VPM_BUFFER_SLCT)) && slct.cpu) {
        if (slct.size < JPEGE_HUFFMAN_RECORD_BYTES) {
            vpmi9_DebugPrintf("EncodeFrame: %d bytes of Huffman tables, %d needed\n", int32_t(slct.size),
                              int32_t(JPEGE_HUFFMAN_RECORD_BYTES));
            return 1;
        }
        std::lock_guard<std::mutex> lock(gCodeTableLock);
        vpmJpegEncBuildHuffmanCodes(static_cast<const uint8_t*>(slct.cpu) + slct.offset, gCodeTable);
        if (uint32_t s = vpmi9_UploadToAllocation(this, &huffmanCodeAllocation, gCodeTable, JPEGE_CODE_TABLE_BYTES))
            return s;
    }
    // 4-5.
    memset(record, 0, sizeof *record);
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 1);
    if (stream) fclose(stream);
    // 6. The slice reports of the register-script path: one slice of no
    // header bytes in every slot.
    if (scriptPictureInfo) {
        memset(sliceReport[frameSlot % VPM_FRAME_SLOTS], 0, VPM_SLICE_REPORT_BYTES);
        const uint16_t oneSlice[2] = {1, 0};
        for (uint8_t* report : sliceReport) memcpy(report, oneSlice, sizeof oneSlice);
    }
    // 7. Source.
    MM_ALLOCATION_V7Q* source = nullptr;
    const uint32_t bgra = r[JPEGE_SOURCE_BGRA] & 1;
    if (uint32_t s = GetEncodeSourceAllocation(&source, (get32(r, JPEGE_WIDTH) + 16) >> 4,
                                               (get32(r, JPEGE_HEIGHT) + 16) >> 4, bgra, bgra ^ 1))
        return s;
    MM_ALLOCATION_V7Q* output = outputTarget ? vpmSubResourceAllocation(outputTarget, 0) : nullptr;
    if (output == nullptr) {
        vpmi9_DebugPrintf("EncodeFrame: no output bitstream\n");
        return 0x80000008;
    }
    // 8.
    uint32_t fence = fenceBase;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    // 9-11. The descriptor.
    uint32_t d[JPEGE_COMMAND_BYTES / 4] = {};
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    auto pair = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, MM_ALLOCATION_V7Q* b,
                    uint32_t usageB, uint32_t writeB) {
        memMan.WriteAddressPair(d, 0, cmd, dword, a, usageA, writeA, 0, 0, b, usageB, writeB, 0);
    };
    const uint32_t columns = get32(r, JPEGE_MCU_COLUMNS) + 1, rows = get32(r, JPEGE_MCU_ROWS) + 1;
    d[0] = (columns & 0xFF) << 16;
    pair(0, nullptr, 0, 0, output, kUsage, 1);
    d[3] = 2;
    pair(2, source, kUsagePicture, 0, nullptr, 0, 0);
    d[4] = columns * rows;
    d[5] = columns | rows << 16;
    d[6] =
        bgra << 31 | (r[JPEGE_FLAGS39] == 0 ? 1u << 28 : 0) | uint32_t(r[JPEGE_ORIENTATION]) << 21 | (bgra ^ 1) << 18;
    d[7] = ((columns - 1) & 0xFFFF) | (rows - 1) << 16;
    d[8] = (r[JPEGE_PROGRESSIVE] & 1u) | (r[JPEGE_COMPONENTS] & 3u) << 4 | uint32_t(r[JPEGE_SCANS]) << 8 |
           uint32_t(r[JPEGE_SCAN_INDEX]) << 16;
    d[9] = 0x00022000 | (r[JPEGE_MCU_FORMAT] & 7u) | ((r[JPEGE_BLOCKS_PER_MCU] - 1u) & 7) << 4 |
           ((r[JPEGE_QUANT_TABLES] - 1u) & 3) << 8;
    d[10] = 0;
    for (uint32_t k = 0; k < 6; ++k) d[10] |= (r[JPEGE_BLOCK_COMPONENT + k] & 3u) << (2 * k);
    d[11] = 0x74000000 | (r[JPEGE_FLAGS39] ? 8u : 0) | (r[JPEGE_MCU_FORMAT] & 7u) |
            (r[JPEGE_COMPONENT_PARAM + 2] & 3u) << 18 | (r[JPEGE_COMPONENT_PARAM + 1] & 3u) << 20 |
            (r[JPEGE_COMPONENT_PARAM] & 3u) << 22;
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    d[12] = 0x01D90002 | uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26 | (compressed ? 0 : 0x80000000u);
    d[14] = uint32_t(huffmanCodeAllocation.desc.gpuAddress);
    d[15] = JPEGE_CODE_TABLE_BYTES << 16;
    pair(14, &huffmanCodeAllocation, kUsage, 0, nullptr, 0, 0);
    d[16] = (get32(r, JPEGE_WIDTH) & 0x7FFF) | (get32(r, JPEGE_HEIGHT) & 0x7FFF) << 16;
    d[17] = (columns >> 8) & 0xFF;
    d[19] = (r[JPEGE_FLAGS41] & 1u) << 2;
    d[20] = uint32_t(output->desc.size >> 8);
    pair(20, nullptr, 0, 0, &scratchAllocation, kUsage, 1);
    d[22] = uint32_t(output->desc.size) - 4;
    if (quantBytes)
        memcpy(reinterpret_cast<uint8_t*>(d) + JPEGE_QUANT_OFFSET, static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset,
               quantBytes);
    uint32_t* cursor = d + 129;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    memMan.WriteAddressPair(d, 0, cmd, 128, &timeStampAllocation, kUsage, 1, 32 * queueIds[3], 0, nullptr, 0, 0, 0);
    if (uint32_t s = vpmi9_UploadToAllocation(this, cmd, d, sizeof d)) return s;
    // 12. The record.
    MM_ALLOCATION_V7Q* target = renderTarget ? vpmSubResourceAllocation(renderTarget, 0) : nullptr;
    record->commandOffset[0] = 0;
    record->commandSize[0] = 0;
    record->commandParameterOffset[0] = 0;
    record->commandTimeout[0] = EstimateDecodeTime(0, 0, 0);
    record->commandCount = 1;
    record->bitstreamAllocation = output;
    record->parameterAllocation = cmd;
    record->renderTargetAllocation = target;
    record->pictureStructureKind = 0;
    record->memSwizzle = server->video.Enable4KBMemSwizzle;
    record->syncAllocation = source;
    record->syncAccess = 1;
    record->targetSurfaceBytes = target ? uint32_t(target->desc.size) : 0;
    record->vcpKind = VCP_KIND_JPEG_ENCODE;
    record->frameInfo = frameSlots[slot].frameInfo;
    FillCommandRecord(record, 0);
    // 13-14.
    ++fenceBase;
    const uint32_t zero = 0;
    if (uint32_t s = vpmi9_UploadToAllocation(this, output, &zero, sizeof zero)) return s;
    // A picture the engine never received is a failed picture: the caller
    // would otherwise hand out a coded buffer nobody wrote.
    return vpmi9_VCPKickoff(server, &memMan, record);
}
