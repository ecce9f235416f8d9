// Read-back of a script channel's decoded pictures: a CPU view of a render
// target (directly, or through a staging copy when the target is not
// CPU-visible), the signature checks the script asks for, the check of the
// picture's luma sum against the sum the engine wrote, and the coded output
// of an encoder with its size and status records.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "Server/vpm/Video/vpm_decode_hevc.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/kinterface.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kStagingKind = 4;
constexpr uint8_t kSkipMark = 1u << 5;
constexpr int64_t kLargestDifference = 5;

// Bit k of v to bit 2k (and bit k of w to 2k + 1) for k below `bits`.
uint64_t interleave(uint32_t x, uint32_t y, uint32_t xBits, uint32_t yBits) {
    uint64_t m = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        if (k < xBits) m |= uint64_t((x >> k) & 1) << (2 * k);
        if (k < yBits) m |= uint64_t((y >> k) & 1) << (2 * k + 1);
    }
    return m;
}

uint64_t tilesPerRow(uint32_t width) { return (uint64_t(width) + 255) / 256; }

// The Y-sum buffer a decode device keeps for a surface, or null.
MM_ALLOCATION_V7Q* ysumOf(CIL2DecodeDevice* d, uint32_t index, uint32_t* lumaBits, uint32_t* chromaBits) {
    switch (d->deviceType) {
    case 13:
    case 14:
    case 17: {
        auto* h264 = static_cast<CIL2DecodeDevice_H264*>(d);
        *lumaBits = h264->bitDepthY;
        *chromaBits = h264->bitDepthC;
        return index < H264_POC_RECORDS ? &h264->ysum[index] : nullptr;
    }
    case 40:
    case 41: {
        auto* hevc = static_cast<CIL2DecodeDevice_HEVC*>(d);
        *lumaBits = hevc->bitDepthY;
        *chromaBits = hevc->bitDepthC;
        return index < VPM_SIGNATURE_SURFACES ? &hevc->ysum[index] : nullptr;
    }
    default: return nullptr;
    }
}

// The CPU may map an allocation placed CPU-visible, or one of a surface
// that is neither compressed nor kept from the CPU.
bool cpuVisible(const RM_RESOURCE_V7Q* r, const MM_ALLOCATION_V7Q* a) {
    if (a->desc.flagBytes[0] & MM_DESC_CPU_VISIBLE) return true;
    return !(r->Usage & RM_USAGE_NO_CPU_VISIBLE) && r->HwCompressFormat == 0;
}

// The luma sum of the picture against the engine's: a line when they
// differ by more than 5 on average.
void checkLumaSum(VATChannel* ch, CIL2DecodeDevice* d, const VATReadBack* rq, const uint8_t* picture, uint64_t bytes) {
    uint32_t L = 8, C = 8;
    MM_ALLOCATION_V7Q* ysum = ysumOf(d, rq->surface & 0xff, &L, &C);
    if (!ysum || !ysum->hAllocation) return;
    void* cpu = nullptr;
    uint64_t engine = 0;
    if (ch->memMan->GetBuffer(ysum, &cpu, 1, 0, 0) != 0 || !cpu) return;
    memcpy(&engine, cpu, sizeof engine);
    ch->memMan->ReleaseBuffer(ysum);
    const uint64_t sum =
        VATLumaSum(picture, bytes, rq->width, rq->height, rq->structure != 3, rq->structure == 2, L, C);
    const uint32_t n = rq->width * rq->height;
    const int64_t d64 = n ? int64_t(sum / n) - int64_t(engine / n) : 0;
    if (d64 > kLargestDifference || d64 < -kLargestDifference) vpmi9_DebugPrintf("Y SUM difference too big");
}

// An allocation mapped for reading while in scope; empty (no bytes) when
// it has none or cannot be mapped.
class Mapped {
public:
    Mapped(VPM9_MemMan_v7q* mm, MM_ALLOCATION_V7Q* a) {
        void* cpu = nullptr;
        if (a && a->hAllocation && mm->GetBuffer(a, &cpu, 1, 0, 0) == 0 && cpu) {
            mm_ = mm;
            a_ = a;
            bytes_ = static_cast<const uint8_t*>(cpu);
            size_ = a->desc.size;
        }
    }
    ~Mapped() {
        if (bytes_) mm_->ReleaseBuffer(a_);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    // The bytes [at, at + n) when the allocation holds them, else null.
    const uint8_t* at(uint64_t at, uint64_t n) const {
        return bytes_ && at <= size_ && n <= size_ - at ? bytes_ + at : nullptr;
    }
    uint32_t word(uint64_t at) const {
        uint32_t v = 0;
        if (const uint8_t* p = this->at(at, 4)) memcpy(&v, p, 4);
        return v;
    }

private:
    VPM9_MemMan_v7q* mm_ = nullptr;
    MM_ALLOCATION_V7Q* a_ = nullptr;
    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
};

// A slice report as the register-script path reads it.
struct SliceTable {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0, headerBytes = 0;
    uint32_t start(uint32_t i) const {
        uint32_t v;
        memcpy(&v, bytes + 4 + 12 * i, 4);
        return v;
    }
    const uint8_t* header(uint32_t i) const { return bytes + 8 + 12 * i; }
};

// Slice report n of the device: the H.263 encoder keeps its own with its
// job. A report whose header length is past the 8 bytes an entry has holds
// no slices; the count is bounded by the entries the report has.
SliceTable sliceTableOf(const CIL2DecodeDevice* d, uint32_t n) {
    SliceTable t;
    if (d->deviceType == 37)
        t.bytes = d->scriptJob ? d->scriptJob->pictureRecords[n % VPM_SCRIPT_SLOTS] : nullptr;
    else
        t.bytes = d->sliceReport[n % VPM_FRAME_SLOTS];
    if (!t.bytes) return t;
    uint16_t head[2];
    memcpy(head, t.bytes, sizeof head);
    constexpr uint32_t kEntries = (VPM_SLICE_REPORT_BYTES - 4) / 12;
    static_assert(VPM_H263_PICTURE_RECORD_BYTES == VPM_SLICE_REPORT_BYTES, "one report layout");
    if (head[1] > 8) return t;
    t.count = std::min<uint32_t>(head[0], kEntries);
    t.headerBytes = head[1];
    return t;
}

// Appends n bytes to the copy (its word 0 the length so far): false, with
// nothing written, when they do not fit or are missing.
bool append(uint8_t* copy, uint32_t room, uint32_t* length, const uint8_t* bytes, uint64_t n) {
    if (!bytes && n) return false;
    if (n > room - 4 - uint64_t(*length)) return false;
    if (n) memcpy(copy + 4 + *length, bytes, size_t(n));
    *length += uint32_t(n);
    return true;
}

void putLength(uint8_t* copy, uint32_t length) { memcpy(copy, &length, 4); }

// The slices of report n, each behind its header bytes: data at start x
// unit + base of data; with inlineSize each slice starts with a 32-byte
// block whose first word is its size, else the size is word 0 of the
// slice's 64-byte record in sizes.
void copySlices(const SliceTable& t, const Mapped& data, const Mapped* sizes, uint32_t unit, uint32_t base,
                uint8_t* copy, uint32_t room) {
    uint32_t length = 0;
    putLength(copy, 0);
    for (uint32_t i = 0; i < t.count; ++i) {
        const uint64_t at = uint64_t(uint32_t(t.start(i) * unit)) + base;
        uint64_t size = 0, from = at;
        if (sizes) {
            size = sizes->word(uint64_t(64) * i);
        } else {
            size = data.word(at);
            from = at + 32;
        }
        if (!append(copy, room, &length, t.header(i), t.headerBytes) ||
            !append(copy, room, &length, data.at(from, size), size))
            return;
        putLength(copy, length);
    }
}

}  // namespace

void VATCopyCodedSlices(VATChannel* ch, CIL2DecodeDevice* d, uint32_t n, uint8_t* copy, uint32_t room) {
    if (!copy || room < 4) return;
    putLength(copy, 0);
    auto* bits = ch->record ? static_cast<RM_RESOURCE_V7Q*>(ch->record->entry[VAT_CH_BITSTREAM + n % 5]) : nullptr;
    if (!bits) return;
    const Mapped data(ch->memMan, vppSubAllocation(bits, 0));
    const Mapped sizes(&d->memMan, &d->frameSlots[n % VPM_FRAME_SLOTS].bitstreamSize);
    const bool h264 = d->deviceType == 23;
    copySlices(sliceTableOf(d, n), data, &sizes, h264 ? 512 : 8192, h264 ? 64 : 32, copy, room);
}

void VATCopyCodedSlicesInline(CIL2DecodeDevice* d, uint32_t n, uint8_t* copy, uint32_t room) {
    if (!copy || room < 4) return;
    putLength(copy, 0);
    if (!d->scriptJob) return;
    const Mapped data(&d->memMan, &d->scriptJob->output[n % VPM_SCRIPT_SLOTS]);
    copySlices(sliceTableOf(d, n), data, nullptr, 8192, 32, copy, room);
}

void VATWriteIvfFrame(CIL2DecodeDevice* d, uint32_t n, uint8_t* copy, uint32_t room) {
    if (!copy || room < 4) return;
    putLength(copy, 0);
    if (!d->scriptJob) return;
    const Mapped out(&d->memMan, &d->scriptJob->output[n % VPM_SCRIPT_SLOTS]);
    // The frame's type, version and size as the encoder recorded them.
    const uint8_t* info = d->scriptJob->pictureRecords[n % VPM_SCRIPT_SLOTS];
    const bool key = info[0] == 0;
    constexpr uint32_t kRest = 1u << 20;
    const uint32_t first = out.word(0), rest = out.word(16);
    uint32_t length = 0;
    if (d->frameCount == 1) {
        uint8_t file[32] = {'D', 'K', 'I', 'F'};
        if (!append(copy, room, &length, file, sizeof file)) return;
    }
    // The frame header: its size and a timestamp of 0; the RFC 6386 frame
    // tag (key frame 0, version, shown, first-partition size), and for a
    // key frame the start code and the size.
    const uint32_t frameBytes = uint32_t(uint64_t(first) + rest + (key ? 10 : 3));
    uint8_t head[22] = {};
    memcpy(head, &frameBytes, 4);
    const uint32_t tag = (key ? 0u : 1u) | (info[1] & 7u) << 1 | 1u << 4 | first << 5;
    head[12] = uint8_t(tag);
    head[13] = uint8_t(tag >> 8);
    head[14] = uint8_t(tag >> 16);
    const uint8_t start[7] = {0x9D, 0x01, 0x2A, info[2], info[3], info[4], info[5]};
    memcpy(head + 15, start, sizeof start);
    if (append(copy, room, &length, head, key ? 22 : 15) && append(copy, room, &length, out.at(32, first), first))
        append(copy, room, &length, out.at(32 + kRest, rest), rest);
    putLength(copy, length);
}

void VATCodedSize(CIL2DecodeDevice* d, uint32_t n, uint32_t out[2]) {
    const SliceTable t = sliceTableOf(d, n);
    const Mapped sizes(&d->memMan, &d->frameSlots[n % VPM_FRAME_SLOTS].bitstreamSize);
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < t.count; ++i) bytes += t.headerBytes + sizes.word(uint64_t(64) * i);
    out[0] = bytes * 8;
    out[1] = sizes.word(4);
}

uint64_t VATTiledOffset8(uint32_t x, uint32_t y, uint32_t width) {
    return ((uint64_t(y >> 8) * tilesPerRow(width)) + (x >> 8)) * 65536 + interleave(x, y, 8, 8);
}

uint64_t VATTiledOffset16(uint32_t x, uint32_t y, uint32_t width) {
    return ((uint64_t(y >> 7) * tilesPerRow(width)) + (x >> 8)) * 65536 + 2 * interleave(x, y, 8, 7);
}

uint64_t VATLumaSum(const uint8_t* data, uint64_t bytes, uint32_t width, uint32_t height, bool field, bool bottom,
                    uint32_t L, uint32_t C) {
    const uint32_t bits = std::max(L, C);
    if (!data || bits < 8) return 0;
    uint64_t sum = 0;
    for (uint32_t y = bottom ? 1 : 0; y < height; y += field ? 2 : 1) {
        for (uint32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                const uint64_t o = VATTiledOffset8(x, y, width);
                if (o < bytes) sum += data[o];
            } else {
                const uint64_t o = VATTiledOffset16(x, y, width);
                if (o + 1 < bytes) sum += (uint32_t(data[o]) + 256u * data[o + 1]) >> (16 - std::min(L, 16u));
            }
        }
    }
    return sum;
}

namespace {

// The CPU view of the picture (none for the JPEG encoder) and its luma-sum
// check: 0, or 0x80000002 when the staging copy cannot be made.
uint32_t readPicture(VATChannel* ch, CIL2DecodeDevice* d, RM_RESOURCE_V7Q* set, VATReadBack* rq) {
    if (d->deviceType == 38) return 0;
    MM_ALLOCATION_V7Q* a = vppSubAllocation(set, rq->surface);
    if (!a) return 0;
    MM_ALLOCATION_V7Q* view = a;
    CIL2Server_v7q* server = ch->server;
    if (!cpuVisible(set, a)) {
        MM_ALLOCATION_V7Q& staging = ch->readBackStaging;
        if (staging.hAllocation && staging.desc.size < a->desc.size) ch->memMan->DestroyAllocation(&staging);
        if (!staging.hAllocation &&
            (a->desc.size > UINT32_MAX ||
             coreFailed(ch->memMan->CreateAllocation(&staging, uint32_t(a->desc.size), kStagingKind, 0, 0, 0))))
            return VPP_ERR_OUT_OF_MEMORY;
        VPPVideoCopy(server, ch->memMan, nullptr, a, &staging);
        view = &staging;
    }
    void* cpu = nullptr;
    if (ch->memMan->GetBuffer(view, &cpu, 1, 0, 0) != 0 || !cpu) return 0;
    ch->mapped = view;
    rq->picture = uint64_t(uintptr_t(cpu));
    if (set->pSubResourceInfo) set->pSubResourceInfo[rq->surface].VideoMarks &= uint8_t(~kSkipMark);
    if (server->video.YsumOutput &&
        (d->deviceType == 13 || d->deviceType == 17 || d->deviceType == 40 || d->deviceType == 41))
        checkLumaSum(ch, d, rq, static_cast<const uint8_t*>(cpu), view->desc.size);
    return 0;
}

// A channel buffer of bytes, made on first use: false when it cannot be.
bool channelBuffer(void** buffer, uint64_t bytes) {
    if (*buffer) return true;
    if (bytes == 0 || bytes > UINT32_MAX || osAllocMem(uint32_t(bytes), coreTag("DVY9"), buffer) != OS_OK || !*buffer)
        return false;
    memset(*buffer, 0, size_t(bytes));
    return true;
}

// The encoder's coded output of the frame read back, with the coded-size
// and status records of the H.264 and HEVC encoders: 0, or 0x80000002 when
// a buffer cannot be made.
uint32_t readCoded(VATChannel* ch, CIL2DecodeDevice* d, VATReadBack* rq) {
    const uint32_t t = d->deviceType;
    if (t != 23 && t != 24 && t != 37 && t != 38 && t != 42) return 0;
    if (!ch->copyBuffer) {
        const uint64_t bytes = 2 * uint64_t(d->width) * d->height;
        if (!channelBuffer(&ch->copyBuffer, bytes)) return VPP_ERR_OUT_OF_MEMORY;
        ch->copyBytes = uint32_t(bytes);
    }
    auto* copy = static_cast<uint8_t*>(ch->copyBuffer);
    // The frame that ran last: the device's slot has moved past it.
    const uint32_t last = (d->frameSlot + 4) % 5;
    uint32_t n = last;
    if (t == 24) {
        VATWriteIvfFrame(d, last, copy, ch->copyBytes);
    } else if (t == 37) {
        VATCopyCodedSlicesInline(d, last, copy, ch->copyBytes);
    } else {
        n = ch->readBackCounter % 5;
        ch->readBackCounter = (ch->readBackCounter + 1) % 5;
        VATCopyCodedSlices(ch, d, n, copy, ch->copyBytes);
    }
    rq->coded = uint64_t(uintptr_t(copy));
    if (t != 23 && t != 42) return 0;
    if (!channelBuffer(&ch->status8, 8) || !channelBuffer(&ch->status1440, 1440)) return VPP_ERR_OUT_OF_MEMORY;
    uint32_t size[2];
    VATCodedSize(d, n, size);
    memcpy(ch->status8, size, sizeof size);
    d->ReadStatusBuffer(ch->status1440);
    rq->statusSmall = uint64_t(uintptr_t(ch->status8));
    rq->statusLarge = uint64_t(uintptr_t(ch->status1440));
    return 0;
}

}  // namespace

uint32_t VAT_ReadBack(VATChannel* ch, VATReadBack* rq) {
    if (!ch || !rq) return VPP_ERR_INVALID;
    rq->picture = rq->coded = rq->statusSmall = rq->statusLarge = 0;
    VATChannelRecord* r = ch->record;
    if (!r) return 0;
    const bool transcode = r->entry[VAT_CH_ENCODER] != nullptr;
    const bool decodeSet = !transcode || rq->useDecodeSet;
    auto* set = static_cast<RM_RESOURCE_V7Q*>(r->entry[decodeSet ? VAT_CH_TARGETS : VAT_CH_ENCODE_TARGETS]);
    auto* d = static_cast<CIL2DecodeDevice*>(r->entry[decodeSet ? VAT_CH_DECODER : VAT_CH_ENCODER]);
    // A surface the set does not have is none.
    if (!set || !d || rq->surface >= set->SubResourceCount) return 0;
    if (d->testPath.VectorCutMode == 2 && d->frameCount >= d->testPath.VectorCutFrame) return 0;

    CIL2Server_v7q* server = ch->server;
    if (server->video.CompareSignature || server->video.DumpSignature) {
        if (!ch->buffer16) {
            if (osAllocMem(16, coreTag("DVY9"), &ch->buffer16) != OS_OK || !ch->buffer16) return VPP_ERR_OUT_OF_MEMORY;
            memset(ch->buffer16, 0, 16);
        }
        uint8_t signature[VPM_SIGNATURE_BYTES];
        d->ReadSignature(rq->surface, signature);
        if (server->video.CompareSignature) return 0;
    }
    if (server->options.cmodel.DWORD_VIDEO_MID_SIG_MODE & 3) d->CheckSignature(rq->sigFrame);
    if (const uint32_t status = readPicture(ch, d, set, rq)) return status;
    if (!d->scriptPictureInfo || rq->useDecodeSet) return 0;
    return readCoded(ch, d, rq);
}

void VAT_ReadBackDone(VATChannel* ch, const VATReadBack* /*request*/) {
    if (!ch || !ch->server || ch->server->video.CompareSignature) return;
    if (ch->mapped && ch->mapped->hAllocation) ch->memMan->ReleaseBuffer(ch->mapped);
    ch->mapped = nullptr;
}
