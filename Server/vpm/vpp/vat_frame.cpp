// One frame of a script channel: the buffers the client wrote into the
// buffer set handed to the decode device as one picture (render target
// chosen from the picture parameters), and on a transcode channel the
// decoded picture handed on to the encode device.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_input.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kTargetCode = 0x40000000;
constexpr uint32_t kBitstreamCode = 0x58000000;
constexpr uint32_t kRing = 6;
constexpr uint32_t kMaxDescriptors = 8;

bool in(uint32_t t, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), t) != set.end(); }

// The buffer set as the client filled it.
struct BufferSet {
    uint8_t* bytes;
    uint64_t address(uint32_t at) const {
        uint64_t v;
        memcpy(&v, bytes + at, 8);
        return v;
    }
    // The size of the buffer whose address is at `at` (the residual data at
    // 36 keeps its size at 44).
    uint32_t size(uint32_t at) const {
        uint32_t v;
        memcpy(&v, bytes + vatBufferSizeOffset(at), 4);
        return v;
    }
    void* cpu(uint32_t at) const { return reinterpret_cast<void*>(uintptr_t(address(at))); }
};

bool bitstreamGroup(uint32_t t) { return in(t, {3, 8, 13, 17, 20, 22, 29, 30, 33, 34, 35, 36, 39, 40, 41, 45, 48}); }

// Byte k of the picture parameters (0 past their size).
uint32_t ppByte(const BufferSet& b, uint32_t k) {
    return k < b.size(12) && b.address(12) ? static_cast<const uint8_t*>(b.cpu(12))[k] : 0;
}
uint32_t ppWord(const BufferSet& b, uint32_t k) { return ppByte(b, k) | ppByte(b, k + 1) << 8; }

uint32_t pictureIndex(const BufferSet& b, uint32_t type) {
    switch (type) {
    case 13:
    case 17: return ppByte(b, 4) & 127;
    case 23:
    case 24:
    case 37:
    case 42: return ppByte(b, 6);
    case 29: return ppByte(b, 12);
    case 30: return 1;
    case 33:
    case 34:
    case 35:
    case 38:
    case 39: return 0;
    case 40:
    case 41: return ppByte(b, 6) & 127;
    case 45: return (ppWord(b, 8) >> 5) & 15;
    case 48: return ppByte(b, 197) & 127;
    default: return ppWord(b, 0);
    }
}

uint32_t setTarget(CIL2DecodeDevice* d, RM_RESOURCE_V7Q* r, uint32_t code) {
    VPM_SET_TARGET_ARG arg{d, reinterpret_cast<VPM_RESOURCE_V7Q*>(r), code};
    return d->SetRenderTarget(&arg);
}

struct Descriptors {
    DecodeBufferDesc d[kMaxDescriptors] = {};
    uint32_t count = 0;
    void cpu(const BufferSet& b, uint32_t type, uint32_t at) {
        if (count < kMaxDescriptors) d[count++] = {b.cpu(at), type, 1, 0, b.size(at)};
    }
    void surface(RM_RESOURCE_V7Q* r, uint32_t type, uint32_t sub, uint32_t size) {
        if (count < kMaxDescriptors) d[count++] = {r, type, 0, sub, size};
    }
};

// The encoders' source pictures: converted into the layout the engine
// reads, when the client's data and the residual surface hold what the
// conversion reads and writes.
uint32_t convertSource(VATChannel* ch, CIL2DecodeDevice* d, MM_ALLOCATION_V7Q* a, const BufferSet& b, uint8_t* cpu) {
    CIL2Server_v7q* server = ch->server;
    const uint32_t length = b.size(36);
    const auto* p = static_cast<const uint8_t*>(b.cpu(12));
    VpmConversion c;
    if (!p ||
        !vpmi9_PlanConversion(d->deviceType, p, b.size(12), length, server->options.EncInputCompression != 0, &c) ||
        c.sourceBytes > length || (c.sourceBytes && !b.address(36)) || c.destinationBytes > a->desc.size) {
        vpmi9_DebugPrintf(
            "VAT_RunFrame: the source picture does not fit its buffers (%llu of %u bytes read, %llu of "
            "%llu written)\n",
            static_cast<unsigned long long>(c.sourceBytes), length, static_cast<unsigned long long>(c.destinationBytes),
            static_cast<unsigned long long>(a->desc.size));
        return VPP_ERR_FAILED;
    }
    VatUploadRecord record{ch->memMan, server, {}, 0};
    vpmi9_ConvertAndUploadSurface(&record, d->deviceType, static_cast<const uint8_t*>(b.cpu(36)), cpu, p,
                                  server->video.Enable4KBMemSwizzle == 1, length, nullptr,
                                  static_cast<RM_RESOURCE_V7Q*>(ch->record->entry[VAT_CH_SECOND_TARGETS]));
    if (record.temporary.hAllocation) ch->memMan->DestroyAllocation(&record.temporary);
    return 0;
}

// Writes the client's residual data into the residual surface (zeroed
// first, never past it), converted for the encoders: 0, the mapping's
// status, or 0x80000008 when the data does not fit.
uint32_t fillResidual(VATChannel* ch, CIL2DecodeDevice* d, RM_RESOURCE_V7Q* r, const BufferSet& b) {
    MM_ALLOCATION_V7Q* a = r ? vppSubAllocation(r, 0) : nullptr;
    if (!a) return VPP_ERR_FAILED;
    void* cpu = nullptr;
    uint32_t status = ch->memMan->GetBuffer(a, &cpu, 0, 0, 0);
    if (status != 0 || !cpu) return status ? status : VPP_ERR_FAILED;
    memset(cpu, 0, size_t(a->desc.size));
    if (in(d->deviceType, {23, 37, 38, 42})) {
        status = convertSource(ch, d, a, b, static_cast<uint8_t*>(cpu));
    } else {
        const uint64_t bytes = std::min<uint64_t>(b.size(36), a->desc.size);
        if (b.address(36) && bytes) memcpy(cpu, b.cpu(36), size_t(bytes));
    }
    ch->memMan->ReleaseBuffer(a);
    return status;
}

// The decode device's buffer set by its type: false for a type without one.
bool decodeSet(VATChannel* ch, CIL2DecodeDevice* d, const BufferSet& b, Descriptors* out, uint32_t* status) {
    VATChannelRecord* r = ch->record;
    const uint32_t t = d->deviceType;
    out->cpu(b, 150, 12);
    if (bitstreamGroup(t)) {
        out->cpu(b, 154, 60);
        out->cpu(b, 155, 72);
        out->cpu(b, 156, 84);
        return true;
    }
    if (t == 25) {
        out->cpu(b, 151, 24);
        out->surface(static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_IDCT]), 152, 0, b.size(36));
        out->cpu(b, 155, 72);
        out->cpu(b, 156, 84);
        return true;
    }
    if (!in(t, {1, 2, 21, 24, 28, 6, 7, 19, 37, 38, 23, 42})) return false;
    auto* second = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_SECOND_TARGETS]);
    auto* residual = second ? second : static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_IDCT]);
    if ((*status = fillResidual(ch, d, residual, b)) != 0) return true;
    out->cpu(b, 151, 24);
    out->surface(residual, 152, 0, second ? b.size(0) : b.size(36));
    if (t == 6 || t == 7) out->cpu(b, 153, 48);
    if (t == 19) out->cpu(b, 154, 60);
    if (t == 37) out->cpu(b, 155, 72);
    if (t == 38) {
        out->cpu(b, 154, 60);
        if (b.size(72)) out->cpu(b, 155, 72);
    }
    if (t == 23 || t == 42) {
        out->cpu(b, 157, 96);
        out->cpu(b, 155, 72);
        if (t == 42) out->cpu(b, 154, 60);
        out->cpu(b, 153, 284);
        out->cpu(b, t == 42 ? 158 : 154, 320);
    }
    return true;
}

void giveStatusBuffers(CIL2DecodeDevice* d, const BufferSet& b) {
    d->scriptFrame.encoderInput = b.cpu(236);
    if (d->deviceType == 23 || d->deviceType == 42) {
        d->scriptFrame.status8 = b.cpu(308);
        d->scriptFrame.status1440 = b.cpu(332);
    }
}

uint32_t decodeStep(VATChannel* ch, CIL2DecodeDevice* d, const VATFrameCmd& f, const BufferSet& b,
                    uint32_t* runStatus) {
    VATChannelRecord* r = ch->record;
    const uint32_t t = d->deviceType;
    if (d->scriptPictureInfo && in(t, {23, 24, 37, 38, 42})) giveStatusBuffers(d, b);
    const uint32_t p = pictureIndex(b, t);
    ch->decodedRing[ch->decodedWrite % kRing] = p;
    if (t == 13 || t == 17) {
        ch->h264Ring[ch->decodedWrite % kRing] = p;
        ch->structureRing[ch->decodedWrite % kRing] = !(ppByte(b, 6) & 1) ? 3 : (ppByte(b, 4) & 0x80) ? 2 : 1;
    }
    if (!f.repeat) ++ch->decodedWrite;
    auto* targets = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_TARGETS]);
    if (t != 25) {
        // A picture index the render targets do not have is refused.
        if (!targets || p >= targets->SubResourceCount || setTarget(d, targets, p | kTargetCode) != 0)
            return VPP_ERR_FAILED;
        if (t == 36 && ppByte(b, 43)) {
            const uint32_t q = ppWord(b, 2);
            if (q >= targets->SubResourceCount || setTarget(d, targets, q | kTargetCode) != 0) return VPP_ERR_FAILED;
        }
        if (in(t, {23, 24, 37, 38, 42})) {
            auto* bits = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_BITSTREAM + ch->bitstreamIndex]);
            if (!bits || setTarget(d, bits, kBitstreamCode) != 0) return VPP_ERR_FAILED;
            ch->bitstreamIndex = (ch->bitstreamIndex + 1) % 5;
        }
    }
    d->scriptFrame.name = reinterpret_cast<const char*>(uintptr_t(f.name));
    d->scriptFrame.frameFlags = f.frameFlags;
    d->scriptFrame.frameInfo[1] = f.frameInfo1;
    d->scriptFrame.frameInfo[2] = f.frameInfo2;
    Descriptors set;
    uint32_t status = 0;
    if (!decodeSet(ch, d, b, &set, &status)) return VPP_ERR_FAILED;
    if (status) return status;
    const bool group = bitstreamGroup(t);
    if (group && f.name) {
        const auto* name = reinterpret_cast<const char*>(uintptr_t(f.name));
        const size_t n = strnlen(name, sizeof ch->server->scriptName - 1);
        memcpy(ch->server->scriptName, name, n);
        ch->server->scriptName[n] = 0;
    }
    DecodeExecuteArgs args{d, set.count, set.d};
    const uint32_t executed = d->DecodeExecute(&args);
    if (group)
        *runStatus = executed;
    else if (executed != 0)
        return VPP_ERR_FAILED;
    return 0;
}

uint32_t encodeStep(VATChannel* ch, CIL2DecodeDevice* e, const VATFrameCmd& f, const BufferSet& b) {
    VATChannelRecord* r = ch->record;
    const uint32_t p = ch->decodedRing[ch->decodedRead % kRing];
    if (!f.repeat) ++ch->decodedRead;
    giveStatusBuffers(e, b);
    auto* inputs = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_ENCODE_TARGETS]);
    auto* targets = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_TARGETS]);
    const uint32_t input = b.size(248) > 6 && b.address(248) ? static_cast<const uint8_t*>(b.cpu(248))[6] : 0;
    if (!inputs || input >= inputs->SubResourceCount || setTarget(e, inputs, input | kTargetCode) != 0)
        return VPP_ERR_FAILED;
    auto* bits = static_cast<RM_RESOURCE_V7Q*>(r->entry[VAT_CH_BITSTREAM + ch->bitstreamIndex]);
    if (!bits || setTarget(e, bits, kBitstreamCode) != 0) return VPP_ERR_FAILED;
    if (!f.repeat) ch->bitstreamIndex = (ch->bitstreamIndex + 1) % 5;
    if (!targets || p >= targets->SubResourceCount) return VPP_ERR_FAILED;
    const MM_ALLOCATION_V7Q* picture = vppSubAllocation(targets, p);
    const uint32_t pictureBytes = picture ? uint32_t(std::min<uint64_t>(picture->desc.size, UINT32_MAX)) : 0;
    Descriptors set;
    set.cpu(b, 150, 248);
    set.cpu(b, 151, 24);
    set.surface(targets, 152, p, pictureBytes);
    if (e->deviceType == 42 || e->deviceType == 23) {
        set.cpu(b, 157, 272);
        set.cpu(b, 155, 296);
        if (e->deviceType == 42) {
            set.cpu(b, 154, 260);
            set.cpu(b, 158, 320);
        } else {
            set.cpu(b, 154, 320);
        }
    } else {
        set.cpu(b, 155, 272);
    }
    DecodeExecuteArgs args{e, set.count, set.d};
    return e->DecodeExecute(&args) == 0 ? 0 : VPP_ERR_FAILED;
}

}  // namespace

uint32_t VAT_RunFrame(VATChannel* ch, const VATFrameCmd* f) {
    if (!ch || !f || !f->bufferSet) return VPP_ERR_INVALID;
    BufferSet b{reinterpret_cast<uint8_t*>(uintptr_t(f->bufferSet))};
    b.bytes[136] = 0;
    CIL2Server_v7q* server = ch->server;
    const uint32_t compression = server->options.VideoCompression;
    VATChannelRecord* r = ch->record;
    auto* d = r ? static_cast<CIL2DecodeDevice*>(r->entry[VAT_CH_DECODER]) : nullptr;
    if (!d) return VPP_ERR_FAILED;
    auto* e = static_cast<CIL2DecodeDevice*>(r->entry[VAT_CH_ENCODER]);
    if (f->frameFlags & (1u << 4 | 1u << 6)) server->video.YsumOutput = 0;
    d->scriptFrame.repeat = f->repeat;
    d->scriptFrame.frameInfo[0] = f->frameInfo0;
    d->scriptFrame.hasEncoder = e != nullptr;
    if (e) {
        e->scriptFrame.repeat = f->repeat;
        e->scriptFrame.hasEncoder = 1;
    }
    uint32_t status = 0;
    if (b.size(12)) {
        const uint32_t s = decodeStep(ch, d, *f, b, &status);
        server->options.VideoCompression = compression;
        if (s) return s;
    }
    uint32_t frameStatus = d->scriptFrame.frameStatus;
    if (e) {
        if (b.size(248)) {
            if (encodeStep(ch, e, *f, b) != 0) return VPP_ERR_FAILED;
        } else {
            e->scriptFrame.frameStatus = 0;
        }
        frameStatus = e->scriptFrame.frameStatus;
    }
    if (f->statusOut) memcpy(reinterpret_cast<void*>(uintptr_t(f->statusOut)), &frameStatus, sizeof frameStatus);
    return status;
}
