// The AVS2 decode device: engine resources laid out for the first picture's
// LCU size, the side buffers, the descriptor of a picture, the picture
// records, the submission.
#include "Server/vpm/Video/vpm_decode_avs2.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint8_t kEndOfList = 127;
constexpr uint32_t kDescriptorBase = 32;

// Buffer types of the work allocation.
enum : uint32_t {
    kWorkHead = 0,
    kWorkMotion = 9,
    kWorkType10 = 10,
    kWorkType11 = 11,
    kWorkType12 = 12,
    kWorkType13 = 13,
    kWorkSmall = 30,
    kWorkLayoutEnd = 32,
};

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }
uint16_t u16At(const uint8_t* p, uint32_t at) { return uint16_t(p[at] | p[at + 1] << 8); }
uint32_t u32At(const uint8_t* p, uint32_t at) {
    uint32_t value;
    memcpy(&value, p + at, sizeof value);
    return value;
}
uint32_t maxOf(uint32_t a, uint32_t b) { return a > b ? a : b; }
bool isIntra(const uint8_t* p) { return p[8] & 1; }
bool isP(const uint8_t* p) { return !isIntra(p) && (p[8] & 0x60) == 0x20; }
bool isB(const uint8_t* p) { return !isIntra(p) && (p[8] & 0x60) == 0x40; }
bool progressive(const uint8_t* p) { return (p[9] & 2) != 0; }
uint32_t currentIndex(const uint8_t* p) { return p[197] & 0x7Fu; }

// The used entries of the picture's reference list.
uint32_t referenceCount(const uint8_t* p) {
    uint32_t n = 0;
    while (n < AVS2_REFERENCES && (p[198 + n] & 0x7F) != kEndOfList) ++n;
    return n;
}

}  // namespace

Avs2Geometry vpmi9_Avs2Geometry(const uint8_t* p) {
    Avs2Geometry g{};
    g.log2Size = p[6] & 7u;
    g.size = 1u << g.log2Size;
    const uint32_t width = u16At(p, 0), height = u16At(p, 2);
    g.columns = (width + g.size - 1) / g.size;
    const uint32_t rows = (height + g.size - 1) / g.size;
    g.rows = progressive(p) ? rows : (rows + 1) / 2;
    return g;
}

void vpmi9_PackAvs2AlfCoefficients(const uint8_t* p, uint8_t* out) {
    memset(out, 0, AVS2_SIDE_BYTES);
    const uint32_t filters = p[18] & 15u;
    auto filter = [&](const uint8_t* taps, uint8_t* to) {
        int32_t sum = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            to[k] = taps[k];
            sum += int8_t(taps[k]);
        }
        to[8] = uint8_t(64 - sum);
    };
    for (uint32_t f = 0; f < filters; ++f) filter(p + 35 + 9 * f, out + 9 * f);
    filter(p + 179, out + 144);
    filter(p + 188, out + 153);
    for (uint32_t r = 0; r < 16; ++r) out[162 + r / 2] |= uint8_t((p[19 + r] & 15u) << (4 * (r & 1)));
}

CIL2DecodeDevice* NewCIL2DecodeDevice_AVS2(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_AVS2(storedType);
}

CIL2DecodeDevice_AVS2::CIL2DecodeDevice_AVS2(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_AVS2::~CIL2DecodeDevice_AVS2() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_AVS2::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) SurAlfCoeff[k] = SurWqMatrix[k] = {};
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_AVS2::releaseAvs2Allocations() {
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        releaseAllocation(&surCmd[k]);
        releaseAllocation(&SurAlfCoeff[k]);
        releaseAllocation(&SurWqMatrix[k]);
        for (MM_ALLOCATION_V7Q& a : statistics[k]) releaseAllocation(&a);
    }
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_AVS2::Destroy() {
    flushDiagnostics();
    if (server) releaseAvs2Allocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

// Whatever the parameters hold is used, but the device must be able to
// address the picture: the record long enough to read, an LCU size of 16,
// 32 or 64 samples that the work allocation was laid out for, and a
// current picture the render target holds.
uint32_t CIL2DecodeDevice_AVS2::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, AVS2_PICTURE_BYTES)) return 1;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t log2Size = p[6] & 7u;
    if (log2Size < 4 || log2Size > 6) return reportReject(vpmRangeReject("(pPicParam->lcu_size & 7)", log2Size, 4, 6));
    if (resourcesReady && (1u << log2Size) != lcuSize)
        return reportReject(vpmRangeReject("LcuSize", 1u << log2Size, int32_t(lcuSize), int32_t(lcuSize)));
    const int32_t last = int32_t(renderTarget ? renderTarget->SubResourceCount : 0) - 1;
    if (int32_t(currentIndex(p)) > last) return reportReject(vpmBelowReject("CurrPicIdx", currentIndex(p), last));
    return 0;
}

const void* CIL2DecodeDevice_AVS2::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, AVS2_PICTURE_BYTES);
    if (copy == nullptr) return data;
    copy[197] = mapSurfaceEntry(renderTarget, copy[197]);
    for (uint32_t i = 0; i < AVS2_REFERENCES && (copy[198 + i] & 0x7F) != kEndOfList; ++i)
        copy[198 + i] = mapSurfaceEntry(referenceSurfaces[i < VPM_REFERENCES ? i : 0], copy[198 + i]);
    return copy;
}

uint32_t CIL2DecodeDevice_AVS2::SetupAvs2Resources(const uint8_t* p) {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool) -> uint32_t {
        if (a->hAllocation) return 0;
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, 0, 1, 0)) return uint32_t(s);
        return 0;
    };
    const uint32_t log2Size = p[6] & 7u, S = 1u << log2Size, s16 = S / 16;
    lcuSize = S;
    const uint32_t wl = (width + S - 1) / S, hl = (height + S - 1) / S;
    uint32_t s = 0;
    const uint32_t surfaces = renderTarget && renderTarget->SubResourceCount ? renderTarget->SubResourceCount : 1;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        surCmdBlocks[k] = AVS2_COMMAND_BLOCKS;
        if ((s = create(&surCmd[k], AVS2_COMMAND_BYTES, kPoolNonLocal))) return s;
        if ((s = create(&SurWqMatrix[k], AVS2_SIDE_BYTES, kPoolNonLocal))) return s;
        if ((s = create(&SurAlfCoeff[k], surfaces * AVS2_SIDE_BYTES, kPoolNonLocal))) return s;
        if (server->video.MbPerfDump) {
            const uint32_t sizes[3] = {32 * wl * hl, 32 * wl * hl, 64 * wl * hl};
            for (uint32_t j = 0; j < 3; ++j)
                if ((s = create(&statistics[k][j], roundUp(sizes[j], 256), kPoolNonLocal))) return s;
        }
    }
    // The microcode is the engine's own image: its room is kept cleared.
    if ((s = create(&contextAllocation, roundUp(AVS2_PROGRAM_BYTES, 256), kPoolNonLocal))) return s;
    if ((s = vpmi9_ClearAllocation(this, &contextAllocation, AVS2_PROGRAM_BYTES))) return s;
    if (!surfInternalWriteBuf.hAllocation) {
        const uint32_t m = hl * s16, a = s16 * maxOf(wl, 3), ten = p[4] >= 32 ? 2 : 1, r = GetMaxRefFrames();
        const uint32_t l = m * (a + s16) * r * 16 * (S == 16 ? 2 : 1);
        memMan.SetBufferLayout(kWorkHead, 4096, 32, 1);
        memMan.SetBufferLayout(kWorkMotion, l, 256, 1);
        memMan.SetBufferLayout(kWorkType10, (m + s16 + a) * 32, 256, 1);
        memMan.SetBufferLayout(kWorkType11, ten * ((a + 3) / 4) * 128 * maxOf(hl > 0 ? hl - 1 : 0, 1), 256, 1);
        memMan.SetBufferLayout(kWorkType12, roundUp(4 * a, 32), 512, 1);
        memMan.SetBufferLayout(kWorkType13, ten * 32 * (maxOf(wl, 8) + s16 * 8 * maxOf(wl, 8)), 256, 1);
        memMan.SetBufferLayout(kWorkSmall, 16, 32, 1);
        memMan.SetBufferLayout(kWorkLayoutEnd, 32, 32, 1);
        if ((s = create(&surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkLayoutEnd, 0), kPoolLocal))) return s;
    }
    resourcesReady = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_AVS2::EnsureAvs2Resources() {
    return resourcesReady || pictureParameters == nullptr ? 0 : SetupAvs2Resources(pictureParameters);
}

uint32_t CIL2DecodeDevice_AVS2::PackAlf(const uint8_t* p, uint32_t slot) {
    if (!SurAlfCoeff[slot].hAllocation) return 0;
    uint8_t staged[AVS2_SIDE_BYTES];
    vpmi9_PackAvs2AlfCoefficients(p, staged);
    return vpmi9_UploadToAllocationAt(this, &SurAlfCoeff[slot], AVS2_SIDE_BYTES * currentIndex(p), staged,
                                      sizeof staged);
}

// The weighting matrices as the picture's IVQM data gives them (up to 256
// bytes; none: zero).
uint32_t CIL2DecodeDevice_AVS2::WriteAvs2WqMatrix(uint32_t slot) {
    if (!SurWqMatrix[slot].hAllocation) return 0;
    uint8_t matrix[AVS2_SIDE_BYTES] = {};
    const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    if (ivqm.cpu && (receivedBufferMask & vpmBufferBit(VPM_BUFFER_IVQM)))
        memcpy(matrix, static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset,
               ivqm.size < sizeof matrix ? ivqm.size : sizeof matrix);
    return vpmi9_UploadToAllocation(this, &SurWqMatrix[slot], matrix, sizeof matrix);
}

uint32_t CIL2DecodeDevice_AVS2::UpdateAvs2PictureRecord(const uint8_t* p) {
    if ((p[8] & 7u) != 3) {
        const uint32_t index = currentIndex(p);
        if (index >= AVS2_RECORDS) return 1;
        Avs2PictureRecord& r = avs2PictureRecords[index];
        r = {};
        r.frame = progressive(p) ? 1 : 0;
        r.intra = isIntra(p) ? 1 : 0;
        r.reference = isB(p) ? 0 : 1;
        r.typeBits = uint8_t((p[8] >> 3) & 15u);
        r.order = u32At(p, 12);
        r.toolFlags[0] = p[6];
        r.toolFlags[1] = p[7];
        r.counter = frameCount;
        r.current = p[197];
        r.referenceCount = uint8_t(referenceCount(p));
        memcpy(r.list, p + 198, AVS2_REFERENCES);
        for (uint32_t i = 0; i < AVS2_REFERENCES; ++i) r.distance[i] = u32At(p, 206 + 4 * i);
    }
    avs2LastFlag = p[11];
    if ((p[8] & 3u) == 3) avs2LastOrder = u32At(p, 12);
    return 0;
}

void CIL2DecodeDevice_AVS2::BuildAvs2Descriptor(uint32_t* all, const uint8_t* p, const uint8_t* slices, uint32_t n,
                                                MM_ALLOCATION_V7Q* bitstream, uint32_t slot) {
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    MM_ALLOCATION_V7Q* main = &surfInternalWriteBuf;
    auto off = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* a, uint32_t writeA, uint32_t offsetA, MM_ALLOCATION_V7Q* b,
                    uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(all, kDescriptorBase, cmd, k, a, kUsage, writeA, offsetA, 0, b, kUsage, writeB,
                                offsetB);
    };
    const Avs2Geometry g = vpmi9_Avs2Geometry(p);
    const uint32_t index = currentIndex(p);
    const bool perf = server->video.MbPerfDump != 0;
    // Each pair's second address lies under the next pair's first.
    pair(0, bitstream, 0, 0, main, 1, off(kWorkMotion));
    pair(2, main, 1, off(kWorkType10), main, 1, off(kWorkType11));
    pair(4, main, 1, off(kWorkType12), main, 1, off(kWorkType13));
    pair(6, &SurAlfCoeff[slot], 1, AVS2_SIDE_BYTES * index + ((p[18] - 1u) & 15u),
         vpmSubResourceAllocation(renderTarget, index), 1, 0);
    pair(8, &SurWqMatrix[slot], 0, 0, nullptr, 0, 0);
    pair(10, nullptr, 0, 0, perf ? &statistics[slot][0] : nullptr, 1, 0);
    pair(12, perf ? &statistics[slot][2] : nullptr, 1, 0, nullptr, 0, 0);
    if (!perf) all[44] = all[45] = 0;
    const uint32_t format = (p[4] >> 5) & 7u;
    const uint32_t c = format == 2 ? 2 : 0;  // codes above 2: left as code 0
    all[42] = c | c << 2;
    const uint32_t width = u16At(p, 0), height = u16At(p, 2);
    all[48] = g.rows + maxOf(g.columns, 3) * g.rows;
    all[49] = u32At(p, 12);
    const uint32_t ivqmFlags = [&] {
        const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
        if (!ivqm.cpu || ivqm.size < 2 || !(receivedBufferMask & vpmBufferBit(VPM_BUFFER_IVQM))) return 0u;
        const auto* m = static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset;
        return uint32_t(m[0] & 1) | uint32_t(m[1] & 1) << 1;
    }();
    all[50] = (isIntra(p) ? 0x10u
               : isP(p)   ? 0x20u
                          : 0x30u) |
              (6 - g.log2Size) * 2 | uint32_t(p[7]) << 8 | uint32_t(p[16]) << 16 | ivqmFlags << 24 |
              uint32_t(p[9] & 0x24) | 0x0C000000u |
              (progressive(p)  ? 0x30000000u
               : (p[8] & 0x80) ? 0x20000000u
                               : 0x10000000u);
    all[51] = ((height - 1) & 0xFFF) << 16 | ((width - 1) & 0x1FFF);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += u32At(slices + AVS2_SLICE_BYTES * i, 8);
    all[52] = uint32_t(sum * 256);
    const uint32_t refs = isIntra(p) ? 0 : referenceCount(p);
    uint32_t word53 = refs & 31u;
    for (uint32_t i = 0; i < refs && i < 16; ++i) {
        const uint32_t r = p[198 + i] & 0x7Fu;
        if (r < AVS2_RECORDS && avs2PictureRecords[r].frame) word53 |= 1u << (16 + i);
    }
    all[53] = word53;
    all[54] = g.rows * g.columns;
    uint32_t* cursor = all + 55;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    all[56] = 0x01D90002u | (server->options.Video48KBSram & 1u) << 25 | (server->video.MbPerfDump & 1u) << 4 |
              uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26 | (compressed ? 0 : 0x80000000u);
    all[57] = (g.rows & 0x1FF) << 11 | (g.columns & 0x3FF);
    if (!isIntra(p)) {
        // Five references of list 0, then three of list 1.
        for (uint32_t i = 0; i < 8 && i < refs; ++i) {
            MM_ALLOCATION_V7Q* a = vpmSubResourceAllocation(referenceSurfaces[i], p[198 + i] & 0x7Fu);
            if (a == nullptr) continue;
            uint32_t words[2];
            vpmAddressWords(a, 0, kUsagePicture, words);
            memMan.QueueAddressWrite(cmd, (64 + i) * 4, a, kUsagePicture, 0, 0);
            all[64 + i] = words[0] | (i >= 5 ? 1u : 0u);
        }
        for (uint32_t i = 0; i < 8; ++i) all[72 + i] = u32At(p, 206 + 4 * i);
    }
    if (isB(p)) {
        all[80] = u32At(p, 210);
        for (uint32_t i = 0; i < refs && i < 8; ++i) {
            const uint32_t r = p[198 + i] & 0x7Fu;
            all[81 + i] = r < AVS2_RECORDS ? avs2PictureRecords[r].order : 0;
        }
    }
    all[89] = 0x03020100u;
    all[90] = 0x07060504u;
    if (isB(p)) all[91] = all[92] = 0x01010101u;
    all[93] = 0;
    const uint32_t lcus = g.columns * g.rows;
    mbPerfRings = &statistics[0][0];
    mbPerfRingStride = 3;
    mbPerfRowCount[frameSlot % VPM_FRAME_SLOTS] = lcus;
    const uint32_t firstRef = refs ? (p[198] & 0x7Fu) << 8 : 0x7F00u;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = slices + AVS2_SLICE_BYTES * i;
        uint32_t* d = all + AVS2_DESCRIPTOR_SLICES + AVS2_SLICE_DWORDS * i;
        const uint32_t column = u16At(s, 0), row = u16At(s, 2);
        const uint32_t start = row * g.columns + column;
        // The next slice's start, read from the next entry; the last slice
        // ends with the picture.
        uint32_t end = lcus;
        if (i + 1 < n) end = u16At(s, 18) * g.columns + u16At(s, 16);
        const uint32_t last = end ? end - 1 : 0;
        d[0] = u16At(s, 6) - 3u;
        d[1] = (last / (g.columns ? g.columns : 1)) << 16 | (last % (g.columns ? g.columns : 1));
        d[2] = column | row << 9 | g.columns << 17;
        d[4] = u16At(s, 4) | uint32_t(p[6] >> 3) << 16;
        d[5] = ((width + 7) / 8 - 1) | ((height + 7) / 8 - 1) << 10 | refs << 23 | g.log2Size << 28 |
               uint32_t(p[8] >> 7) << 31;
        d[6] = start;
        d[7] = end;
        d[8] = (p[7] & 1u) | index << 1 | firstRef;
        d[9] = s[5];
    }
}

uint32_t CIL2DecodeDevice_AVS2::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    const uint8_t* p = pictureParameters;
    if (r == nullptr || p == nullptr) return CORE_ERR_FAILED;
    memset(r, 0, sizeof *r);
    // A failed set-up fails the picture (nothing missing is used); the next
    // picture runs it again.
    if (!resourcesReady)
        if (uint32_t s = SetupAvs2Resources(p)) return s;
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    if (!server->video.VideoCmdFlag)
        if (uint32_t s = PackAlf(p, slot)) return s;
    if (uint32_t s = WriteAvs2WqMatrix(slot)) return s;
    if (p[7] < avs2LastFlag)
        for (Avs2PictureRecord& record : avs2PictureRecords)
            for (uint32_t i = 0; i < record.referenceCount && i < AVS2_REFERENCES; ++i) record.distance[i] -= 256;
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(this, stream, &position, write);
        for (uint32_t type : {kWorkMotion, kWorkType10})
            vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                         &position, write, memMan.GetBufferSize(type));
        fclose(stream);
    }
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    MM_ALLOCATION_V7Q* bitstream = nullptr;
    const uint32_t bitsStatus = GetBitAlloc(&bitstream);
    if (int32_t(bitsStatus) < 0) return bitsStatus;
    if (bitstream == nullptr) return 0x80000008;

    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    uint32_t n = 0;
    const uint8_t* slices = pictureSliceEntries(AVS2_SLICE_BYTES, &n);
    // A picture has no more slices than LCUs.
    const Avs2Geometry g = vpmi9_Avs2Geometry(p);
    if (n > g.columns * g.rows) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                          "SliceNum", int32_t(n), int32_t(g.columns * g.rows));
        return 1;
    }
    if (const uint32_t s = growCommandAllocation(&surCmd[slot], &surCmdBlocks[slot], n, 64, 96)) return s;
    const uint32_t commandBytes = surCmd[slot].desc.size;
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    memset(cpu, 0, commandBytes);
    BuildAvs2Descriptor(static_cast<uint32_t*>(cpu), p, slices, n, bitstream, slot);
    memMan.ReleaseBuffer(&surCmd[slot]);

    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, currentIndex(p));
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->parameterAllocation = &surCmd[slot];
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->pictureStructureKind = 2;
    r->auxAllocation0 = server->video.MbPerfDump ? &statistics[slot][1] : nullptr;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(roundUp(u16At(p, 0), 16), roundUp(u16At(p, 2), 16));
    r->vcpKind = VCP_KIND_AVS2;
    r->frameInfo = frameSlots[slot].frameInfo;
    r->commandOffset[0] = 0;
    r->commandSize[0] = bits.size;
    r->commandParameterOffset[0] = 0;
    r->commandTimeout[0] = EstimateDecodeTime(GetPictureCodingType(p), bits.size, 0);
    r->commandCount = 1;
    FillCommandRecord(r, currentIndex(p));
    uint32_t status = 0;
    if (server->video.VideoCmdFlag) {
        status = PackAlf(p, slot);
        if (!status) status = vpmi9_VCPKickoff(server, &memMan, r);
        lastIndex = currentIndex(p);
        lastWasFrame = progressive(p) ? 1 : 0;
    } else {
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    }
    ++fenceBase;
    UpdateAvs2PictureRecord(p);
    // A failed submission is not a decoded picture.
    return status ? status : bitsStatus;
}
