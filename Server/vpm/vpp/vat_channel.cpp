// Script channel set-up and release: the codec device a script type names
// (made directly by class), its render targets in the format and count the
// type and size call for, the inverse-transform and bitstream surfaces, and
// the one CPU block that holds every buffer of a frame's data.
#include "Server/vpm/vpp/vat_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_clear_chains.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/rm_resource_layout.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/hw_format_table.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kChannelTag = coreTag("DVY ");
constexpr uint32_t kBlockTag = coreTag("DVY9");
constexpr uint32_t kOpenState = 303;
constexpr uint32_t kVideoMemory = 2, kCpuMemory = 4;
constexpr uint64_t kUsageBit78 = 1ull << 14;
constexpr uint32_t kMaxTargets = RM_MAX_ALLOCATION_INDEX + 1;

// A GUID written the usual way, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr uint32_t hexDigit(char c) {
    return c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10) : 0;
}
constexpr uint32_t hexAt(const char* s, int at, int digits) {
    uint32_t v = 0;
    for (int k = 0; k < digits; ++k) v = v << 4 | hexDigit(s[at + k]);
    return v;
}
constexpr VPM_GUID guid(const char* s) {
    VPM_GUID g{hexAt(s, 0, 8), uint16_t(hexAt(s, 9, 4)), uint16_t(hexAt(s, 14, 4)), {}};
    const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int k = 0; k < 8; ++k) g.data4[k] = uint8_t(hexAt(s, at[k], 2));
    return g;
}

// A device of a script type: its device type and mode identifier for mode
// 3 (bitstream), mode 2 (inverse transform) and any other mode (null:
// none).
struct CodecRow {
    uint32_t deviceType[3];
    const char* mode[3];
    uint32_t firstMode = 3;  // the mode that picks column 0
};

constexpr const char* kH264Encoder = "1B81BE20-A0C7-11D3-B984-00C04F2E73C5";
constexpr const char* kHevcEncoder = "A95777E5-2D85-4A1A-BF9C-1EC1A1765C02";

// VC-1 chooses by modes 1 and 2 (then any other) where the others choose by
// 3 and 2.
bool codecOf(uint32_t type, CodecRow* out) {
    auto same = [](uint32_t t, const char* g) { return CodecRow{{t, t, t}, {g, g, g}}; };
    switch (type) {
    case 1:
        *out = {{3, 2, 1},
                {"EE27417F-5E28-4E65-BEEA-1D26B508ADC9", "BF22AD00-03EA-4690-8077-473346209B7E",
                 "E6A9F44B-61B0-4563-9EA4-63D2A3C6FE66"}};
        return true;
    case 2:
        *out = {{6, 7, 8},
                {"1B81BEA1-A0C7-11D3-B984-00C04F2E73C5", "1B81BEA2-A0C7-11D3-B984-00C04F2E73C5",
                 "1B81BEA3-A0C7-11D3-B984-00C04F2E73C5"},
                1};
        return true;
    case 4:
    case 28:
    case 29: *out = same(13, "1B81BE68-A0C7-11D3-B984-00C04F2E73C5"); return true;
    case 6:
        *out = {{22, 22, 22},
                {"1B81BE05-11D3-A0C7-C000-84B9C5732E4F", "1B81BE04-11D3-A0C7-C000-84B9C5732E4F", nullptr}};
        return true;
    case 8:
        *out = {{20, 20, 20},
                {"78D4488A-B2D3-4D24-B749-496E40F36676", "78D44889-B2D3-4D24-B749-496E40F36676",
                 "78D44888-B2D3-4D24-B749-496E40F36676"}};
        return true;
    case 10: *out = same(23, kH264Encoder); return true;
    case 11:
        *out = {{29, 29, 29},
                {"78D4488D-B2D3-4D24-B749-496E40F36676", "78D4488C-B2D3-4D24-B749-496E40F36676",
                 "78D4488B-B2D3-4D24-B749-496E40F36676"}};
        return true;
    case 12: *out = same(25, "3942BD27-2326-406F-90A3-D3381FF85244"); return true;
    case 13: *out = same(24, "97DFF787-E204-4B36-93CC-4F3D936DFD10"); return true;
    case 14: *out = same(30, "97DFF787-E204-4B36-93CC-4F3D936DFD11"); return true;
    case 17: *out = same(33, "D135C02E-B5E9-43DB-85A3-98F32E40F3D6"); return true;
    case 18: *out = same(34, "1ADFB9D1-4AA5-47C8-9119-AB0609F1FC75"); return true;
    case 19: *out = same(35, "49212EEC-224F-4F4A-BD61-3F738F0303B7"); return true;
    case 20: *out = same(36, "45E9769F-472D-6E20-BC09-9EBF46F5610B"); return true;
    case 21: *out = same(37, "F38D1D24-460D-46EC-A8C7-9DACEAA3C1B8"); return true;
    case 22: *out = same(38, "50AF6DFF-C08B-4FE2-9D41-636F2CEB8373"); return true;
    case 23: *out = same(39, "2BD64792-157C-4294-ADD4-7A19092FAD23"); return true;
    case 24:
    case 30:
    case 31: *out = same(40, "5B11D51B-2F4C-4452-BCC3-09F2A1160CC0"); return true;
    case 25:
        *out = {{48, 48, 48},
                {"FEFE75D7-DA3F-4240-B064-2BA8A5BA5C9E", "41099AB2-975D-4D10-BECC-00C3BA1EB8C8",
                 "14118BB3-8567-4ECD-8B2C-98D6A2B90EA6"}};
        return true;
    case 26: *out = same(42, kHevcEncoder); return true;
    case 27:
        *out = {{45, 45, 45},
                {"88563861-1D3B-4268-B658-F48724469E94", "71D57B83-1548-4EEF-814C-F66733C27ACF",
                 "62B4D99A-8335-4354-8EE6-9C3119919559"}};
        return true;
    default: return false;
    }
}

bool isH264Type(uint32_t t) { return t == 4 || t == 28 || t == 29; }
bool isTranscode(uint32_t t) { return t >= 28 && t <= 31; }
bool in(uint32_t t, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), t) != set.end(); }

// Types whose frames carry inverse-transform and bitstream surfaces.
bool needsWorkBuffers(uint32_t t) { return !in(t, {1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 17, 18, 19, 20, 23, 24, 25, 27}); }

uint32_t memoryKindOf(const CIL2Server_v7q* server) {
    return server->video.VideoSurfType == 1 ? kCpuMemory : kVideoMemory;
}

uint32_t align16(uint32_t v) { return (v + 15) & ~15u; }
uint32_t align64(uint32_t v) { return (v + 63) & ~63u; }

// Makes the decode or encode device of a type: 0, 0x80000003 for a type or
// mode without one, 0x80000008 for a class this driver does not have, or
// the device's Create status (the device is gone then).
uint32_t createDevice(VATChannel* ch, CIL2DecodeDevice** out, const VATVideoParams* p, uint32_t deviceType,
                      const VPM_GUID* mode, uint32_t count) {
    *out = nullptr;
    CIL2DecodeDevice* d = NewCIL2DecodeDevice(deviceType);
    if (!d) return VPP_ERR_FAILED;
    d->deviceType = deviceType;
    if (p->useCoreIndex) {
        d->videoCoreIndex = p->channelIndex;
        d->coreSetByScript = 1;
    }
    VPM_CREATEDECODE_ARG record{mode, p->width, p->height, nullptr, uint16_t(count), nullptr};
    const uint32_t status = d->Create(ch->server, &record);
    if (int32_t(status) < 0) {
        d->Destroy();
        delete d;
        return status;
    }
    *out = d;
    return 0;
}

void destroyDevice(void*& entry) {
    auto* d = static_cast<CIL2DecodeDevice*>(entry);
    if (d) {
        d->Destroy();
        delete d;
    }
    entry = nullptr;
}

void freeBlock(void*& block) {
    osFreeMem(block);
    block = nullptr;
}

RM_RESOURCE_V7Q* makeSurface(CIL2Server_v7q* server, uint32_t format, uint32_t w, uint32_t h, uint32_t count,
                             uint32_t memoryKind, uint64_t flags, uint64_t usage, bool forceUncompressed) {
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = format;
    arg.flags = flags;
    arg.usage = usage;
    arg.subResourceCount = count;
    arg.width = w;
    arg.height = h;
    arg.memoryKind = memoryKind;
    arg.out = &out;
    arg.forceUncompressed = forceUncompressed ? 1 : 0;
    return vpmi9_CreateTempResource_v7q(server, &arg) == 0 ? out : nullptr;
}

bool compressed(const RM_RESOURCE_V7Q* r) { return r && vppCompressFormat(r) && !vppForceUncompress(r); }

// Allocation bytes per 128-byte unit of compression data: the chip's page
// unit, by which the chip layer also counts the compression data it resets.
uint32_t compressionDataDivisor(CIL2Server_v7q* server) { return rmiGetUnitSize_v7q(server); }

// The compression data of new render targets reset before the first
// frame, on the decode device's video core (the status is not used).
void clearNewTargets(VATChannel* ch, RM_RESOURCE_V7Q* r) {
    CIL2Server_v7q* server = ch->server;
    if (!r || !server->options.VideoCompression || !server->options.VcpAutoClear) return;
    const auto* decoder = static_cast<const CIL2DecodeDevice*>(ch->record->entry[VAT_CH_DECODER]);
    const uint32_t core = decoder ? decoder->videoCoreIndex : 0;
    if (server->options.cmodel.BOOL_ENABLE_VCP_AUTOCLEAR_PATCH)
        VATClearTargetsGfx(server, r, nullptr, core, 0, compressionDataDivisor(server));
    else
        VATClearTargetsVideo(server, r, core, compressionDataDivisor(server));
}

uint32_t failInit(VATChannel* ch, VATVideoParams* p, const char* message) {
    if (message) vpmi9_DebugPrintf("%s", message);
    VAT_VideoRelease(ch, p);
    return VPP_ERR_FAILED;
}

// The render targets of the channel (first set: entry 2, else 15).
uint32_t createTargets(VATChannel* ch, VATVideoParams* p, uint32_t count, bool firstSet) {
    CIL2Server_v7q* server = ch->server;
    const uint32_t t = p->videoType;
    uint32_t w = align16(p->width), h = align16(p->height);
    uint32_t format = HSF_NV12;
    uint64_t flags = RM_FLAG_TILED | RM_FLAG_VIDEO;
    if (in(t, {3, 4, 24, 25}) && p->bitDepth > 8) format = HSF_P010;
    if (in(t, {10, 13, 21, 22, 26}) && w < 3840 && h < 3840) w = h = std::max(w, h);
    if (t == 14 || t == 18) {
        format = HSF_AYUV_VIDEO;
        w = align64(w);
        h = align64(h);
        if (t == 14) server->options.VideoCompression = 0;
    }
    if (t == 17) format = HSF_YUYV;
    if (t == 23) {
        format = HSF_YUYV;
        flags &= ~uint64_t(RM_FLAG_TILED);
        w = std::max(w, 128u);
        h = std::max(h, 128u);
        server->options.VideoCompression = 0;
    }
    const uint32_t kind = memoryKindOf(server);
    const uint64_t usage = RM_USAGE_VIDEO | (kind == kVideoMemory ? uint64_t(RM_USAGE_NO_CPU_VISIBLE) : 0);
    RM_RESOURCE_V7Q* r = makeSurface(server, format, w, h, count, kind, flags, usage, false);
    if (!r) return failInit(ch, p, "VAT_VideoINIT: Create render target fail!\n");
    ch->record->entry[firstSet ? VAT_CH_TARGETS : VAT_CH_SECOND_TARGETS] = r;
    if (firstSet && !compressed(r)) server->options.VideoCompression = 0;
    clearNewTargets(ch, r);
    return 0;
}

uint32_t createEncodeTargets(VATChannel* ch, VATVideoParams* p, uint32_t count) {
    uint32_t w = align16(p->width), h = align16(p->height);
    if (w < 3840 && h < 3840) w = h = std::max(w, h);
    const bool large = p->width >= 3840 || p->height >= 3840 || p->height >= 2048;
    if (large) count = 6;
    if (count == 0) return 0;
    const uint32_t kind = memoryKindOf(ch->server);
    const uint64_t usage = RM_USAGE_VIDEO | (kind == kVideoMemory ? uint64_t(RM_USAGE_NO_CPU_VISIBLE) : 0);
    RM_RESOURCE_V7Q* r =
        makeSurface(ch->server, HSF_NV12, w, h, count, kind, RM_FLAG_TILED | RM_FLAG_VIDEO, usage, false);
    if (!r) return failInit(ch, p, "VAT_VideoINIT: Create render target fail!\n");
    ch->record->entry[VAT_CH_ENCODE_TARGETS] = r;
    clearNewTargets(ch, r);
    return 0;
}

uint32_t createWorkBuffers(VATChannel* ch, VATVideoParams* p) {
    const uint64_t w = p->width, h = p->height;
    const uint64_t s = std::max(((w + 255) >> 8) * ((h + 31) >> 5), ((w + 31) >> 5) * ((h + 255) >> 8)) * 32768;
    if (s / 1024 > UINT32_MAX) return failInit(ch, p, "VAT_VideoINIT: Create IDCT fail!\n");
    const uint32_t kind = ch->server->video.VideoSurfType == 2 ? kVideoMemory : kCpuMemory;
    const uint64_t flags = RM_FLAG_KEEP_LINEAR | RM_FLAG_VIDEO;
    const uint64_t usage = kUsageBit78;
    RM_RESOURCE_V7Q* idct =
        makeSurface(ch->server, HSF_R8_UNORM, 1024, uint32_t(s / 1024), 1, kind, flags, usage, true);
    if (!idct) return failInit(ch, p, "VAT_VideoINIT: Create IDCT fail!\n");
    ch->record->entry[VAT_CH_IDCT] = idct;
    if (!needsWorkBuffers(p->videoType)) return 0;
    const uint32_t rows = uint32_t(std::max<uint64_t>(s / 2048, 512));
    uint32_t status = 0;
    for (uint32_t k = 0; k < 5; ++k) {
        RM_RESOURCE_V7Q* bits = makeSurface(ch->server, HSF_R8_UNORM, 1024, rows, 1, kind, flags, usage, true);
        ch->record->entry[VAT_CH_BITSTREAM + k] = bits;
        status = bits ? 0 : VPP_ERR_FAILED;
        if (!bits) vpmi9_DebugPrintf("VAT_VideoINIT: Create Bit stream fail!\n");
    }
    return status;
}

uint32_t read32(const uint8_t* set, uint32_t offset) {
    uint32_t v;
    memcpy(&v, set + offset, 4);
    return v;
}
void write32(uint8_t* set, uint32_t offset, uint32_t v) { memcpy(set + offset, &v, 4); }

}  // namespace

uint32_t VATSurfaceCount(const CIL2Server_v7q* server, const VATVideoParams* p) {
    const uint32_t w = p->width, h = p->height, t = p->videoType;
    const uint64_t area = uint64_t(w) * h;
    uint32_t base = w <= 352 && h <= 288 ? 51 : w <= 720 && h <= 576 ? 33 : w <= 2048 && h <= 1088 ? 25 : 16;
    uint32_t n = base;
    if (t == 14)
        n = 2;
    else if (in(t, {17, 18, 19, 22, 23}))
        n = 1;
    else if (t == 27)
        n = 12;
    else if (in(t, {10, 13, 15, 16, 21, 26}))
        n = w >= 3840 || h >= 2048 ? 6 : h < 1080 && w < 1920 ? base : 16;
    else if (t >= 28 && t <= 31)
        n = w >= 2048 || h >= 2048 ? 6 : h < 1080 && w < 1920 ? base : 16;
    else if (in(t, {3, 4, 5}))
        n = area ? uint32_t(std::clamp<uint64_t>((47185920 + area / 2) / area, 10, 33)) : 33;
    else if (in(t, {1, 2, 6, 8}))
        n = area <= 8294400 ? base : 10;
    else if (t == 24)
        n = area <= 26738688 ? base : 6;
    else if (t == 25)
        n = area <= 30558500 ? 18 : 8;
    if (p->bitDepth > 8) {
        const bool shrink = server && server->options.cmodel.BOOL_ENABLE_SHRINK_RT;
        if (w >= 7680 && h >= 7680)
            n = shrink ? 2 : 6;
        else if (w >= 7680 || h >= 4320)
            n = shrink ? 4 : 6;
        else if (w >= 3840 || h >= 2160)
            n = 6;
    }
    return n;
}

bool VATBufferSizes(const VATVideoParams* p, uint64_t rtBytes, uint8_t* set) {
    const uint64_t w = p->width, h = p->height, t = p->videoType;
    const uint64_t aw = align16(p->width), ah = align16(p->height);
    const uint64_t mb = ((w + 15) >> 4) * ((h + 15) >> 4);
    const bool mode2 = p->mode == 2;
    uint64_t size[VAT_BUFFER_SET_BYTES] = {};  // by address offset
    for (uint32_t at : {112u, 120u, 248u, 260u}) size[at] = read32(set, vatBufferSizeOffset(at));
    for (uint32_t at = 140; at <= 224; at += 12) size[at] = read32(set, vatBufferSizeOffset(at));

    size[0] = t == 22 ? 0 : t == 20 ? 2 * rtBytes : rtBytes;
    size[12] = t == 8                    ? 508
               : t == 12                 ? 1048576
               : in(t, {17, 18, 19, 23}) ? 72
               : t == 20                 ? 64
               : t == 22                 ? 44
               : t == 24                 ? 232
               : t == 25                 ? 238
               : t == 26                 ? 124
               : t == 27                 ? 26
               : in(t, {30, 31})         ? 232
                                         : 1040;
    if (t == 6)
        size[24] = 64 * mb;
    else if (t == 8)
        size[24] = 232 * mb;
    else if (in(t, {10, 26, 28, 29, 30, 31}))
        size[24] = 160 * mb + 256;
    else if (in(t, {13, 15, 16, 21}))
        size[24] = 1024 * mb;
    else if (in(t, {17, 18, 19, 22, 23}))
        size[24] = 0;
    else if (t == 12)
        size[24] = 1048576;
    else if (in(t, {1, 2, 3, 4, 5, 9, 11, 14, 20, 24, 25, 27}))
        size[24] = mode2 ? 32 * mb : 0;
    else
        size[24] = 32 * mb;
    if (t == 12) {
        size[36] = 1048576;
    } else if ((in(t, {1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 17, 18, 19, 20, 23, 24, 25, 27}) && !mode2) ||
               (t >= 28 && t <= 31)) {
        size[36] = 0;
    } else {
        const uint64_t a = ((aw + 255) >> 8) * ((align16(uint32_t(h >> 1) + 15) + ah + 255) >> 8) * 65536 + 24;
        const uint64_t b = ((h + 31) >> 5) * ((w + 255) >> 8) * 32768;
        size[36] = std::max(a, b);
    }
    size[48] = in(t, {10, 11, 13, 15, 16, 21, 26, 27, 28, 29, 30, 31}) ? aw * ah * 3 / 2
               : in(t, {14, 17, 18, 19, 23})                           ? w * h * 3
               : in(t, {22, 24})                                       ? 0
                                                                       : 48 * mb;
    size[60] = t == 5                        ? 16777216
               : in(t, {4, 28, 29})          ? 224
               : t == 8                      ? 312000
               : in(t, {17, 18, 19, 22, 23}) ? 256
               : in(t, {24, 26, 30, 31})     ? 1000
               : t == 27                     ? 36
               : t == 25                     ? 93
                                             : 516;
    if (t == 5 || t == 12)
        size[72] = 1048576;
    else if (in(t, {17, 18, 19, 22, 23}))
        size[72] = 2192;
    else if (in(t, {24, 30, 31}))
        size[72] = 6000;
    else if ((t == 1 || t == 2) && p->mode == 3)
        size[72] = 13200;
    else
        size[72] = t == 10   ? 5600
                   : t == 20 ? 13200
                   : t == 21 ? 0
                   : t == 26 ? 3072
                   : t == 27 ? 4096
                             : ((h + 15) >> 4) * 2592;
    if (t == 5 || t == 12) {
        size[84] = 1048576;
    } else if (t == 22) {
        size[84] = 0;
    } else if (t == 24) {
        const uint64_t b = 2 * w * w;
        size[84] = b < 1048575 ? 1048576 : b > 1048575 ? 16777216 : b;
    } else {
        size[84] = std::max<uint64_t>(2 * w * h, 524288);
    }
    size[96] = 0;
    if (t >= 1 && t <= 5 && p->idctExtras) {
        const uint64_t b = ((h + 15) * ((w + 15) >> 4)) & ~uint64_t(15);
        if (t == 1) {
            size[200] = size[212] = b + 64;
            size[224] = 1536 * mb + 64;
        } else if (t == 2) {
            size[152] = 13578240;
        } else {
            size[140] = 307200;
            size[152] = b;
            size[164] = 128 * mb;
            size[176] = 64 * mb;
            size[188] = 2368 * mb;
        }
    }
    size[236] = in(t, {10, 13, 15, 16, 21, 22, 26, 28, 29, 30, 31}) ? 2 * w * h : 0;
    if (t == 28 || t == 30) size[248] = 124, size[260] = 1000;
    if (t == 29 || t == 31) size[248] = 92;
    size[272] = 0;
    size[284] = t == 10 || t == 26 ? 312 : 0;
    size[296] = t == 29 || t == 31 ? 5600 : t == 28 || t == 30 ? 3072 : 0;
    size[308] = 8;
    size[320] = 48;
    size[332] = 1440;
    size[344] = size[356] = 0;
    size[368] = 512;
    size[380] = 16;
    set[136] = 0;
    static constexpr uint32_t kAll[] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  112, 120, 140, 152, 164, 176, 188,
                                        200, 212, 224, 236, 248, 260, 272, 284, 296, 308, 320, 332, 344, 356, 368, 380};
    for (uint32_t at : kAll) {
        if (size[at] > UINT32_MAX) return false;
        write32(set, vatBufferSizeOffset(at), uint32_t(size[at]));
    }
    return true;
}

namespace {

// The order the buffers take in the block.
constexpr uint32_t kBlockOrder[] = {12,  24,  36,  48,  60,  72,  84,  96,  248, 260, 272, 296, 0,   236, 368,
                                    140, 152, 164, 176, 188, 200, 212, 224, 112, 120, 284, 308, 320, 332, 380};

// One zero-filled block for every buffer, each at its place; the block is
// twice what they take, less the picture buffer. false when it cannot be
// had (or would not fit 32 bits).
bool createBufferSet(VATChannel* ch, uint8_t* set) {
    uint64_t sum = 0;
    for (uint32_t at : kBlockOrder) sum += read32(set, vatBufferSizeOffset(at));
    const uint64_t bytes = 2 * sum - read32(set, 8);
    if (bytes == 0 || bytes > UINT32_MAX) return false;
    void* block = nullptr;
    if (osAllocMem(uint32_t(bytes), kBlockTag, &block) != OS_OK || !block) return false;
    memset(block, 0, size_t(bytes));
    ch->record->entry[VAT_CH_BLOCK] = block;
    uint64_t offset = 0;
    for (uint32_t at : kBlockOrder) {
        const uint64_t address = uint64_t(uintptr_t(block)) + offset;
        memcpy(set + at, &address, 8);
        offset += read32(set, vatBufferSizeOffset(at));
    }
    return true;
}

// The engine's first pass over the render targets, when the signature mode
// asks for it: a copy of them into a scratch allocation.
void fakeVpp(VATChannel* ch, const CIL2DecodeDevice* decoder, MM_ALLOCATION_V7Q* targets) {
    CIL2Server_v7q* server = ch->server;
    if (!(server->options.VideoSigMode & 8) || !targets || vpmIsEncoderType(decoder->deviceType) ||
        server->options.cmodel.BOOL_ENABLE_VCP_AUTOCLEAR_PATCH || targets->desc.size > UINT32_MAX)
        return;
    MM_ALLOCATION_V7Q& scratch = ch->fakeVpp;
    if (coreFailed(ch->memMan->CreateAllocation(&scratch, uint32_t(targets->desc.size), kVideoMemory, 0, 0, 0))) return;
    void* cpu = nullptr;
    if (ch->memMan->GetBuffer(&scratch, &cpu, 0, 0, 0) == 0 && cpu) {
        memset(cpu, 0, size_t(scratch.desc.size));
        ch->memMan->ReleaseBuffer(&scratch);
    }
    vpmi9_DebugPrintf("\n===========================FAKE VPP START===========================");
    VPPVideoCopy(server, ch->memMan, nullptr, targets, &scratch);
    vpmi9_DebugPrintf("\n===========================FAKE VPP END=============================");
    ch->memMan->DestroyAllocation(&scratch);
}

}  // namespace

uint32_t VAT_VideoINIT(VATChannel* ch, VATVideoParams* p, uint8_t* set) {
    if (!ch || !ch->server || !p || !set) return VPP_ERR_INVALID;
    CIL2Server_v7q* server = ch->server;
    if (ch->fakeVpp.hAllocation) ch->memMan->DestroyAllocation(&ch->fakeVpp);
    ch->fakeVpp = MM_ALLOCATION_V7Q{};
    if (server->video.Enable4KBMemSwizzle == 1) p->swizzle = 1;
    if (server->options.VideoCompression == 0) server->options.EncInputCompression = 0;
    ch->bitstreamIndex = ch->decodedWrite = ch->decodedRead = ch->readBackCounter = 0;
    memset(ch->decodedRing, 0, sizeof ch->decodedRing);
    memset(ch->h264Ring, 0, sizeof ch->h264Ring);
    memset(ch->structureRing, 0, sizeof ch->structureRing);
    server->video.CompareSignature = p->compareSignature;
    server->video.DumpSignature = p->dumpSignature;

    const uint32_t t = p->videoType;
    // One resource holds the render targets, one allocation each, and the
    // chip layer tells at most 16 allocations of a resource apart.
    const uint32_t count = std::min(VATSurfaceCount(server, p), kMaxTargets);
    CodecRow row{};
    if (!codecOf(t, &row) || (isH264Type(t) && p->mode != 3)) return VPP_ERR_INVALID;
    const uint32_t column = p->mode == row.firstMode ? 0 : p->mode == 2 ? 1 : 2;
    const VPM_GUID mode = row.mode[column] ? guid(row.mode[column]) : VPM_GUID{};
    CIL2DecodeDevice* decoder = nullptr;
    CIL2DecodeDevice* encoder = nullptr;
    if (uint32_t s = createDevice(ch, &decoder, p, row.deviceType[column], row.mode[column] ? &mode : nullptr, count))
        return s;
    if (isTranscode(t)) {
        const bool h264 = t == 28 || t == 29;
        const VPM_GUID encodeMode = guid(h264 ? kH264Encoder : kHevcEncoder);
        if (uint32_t s = createDevice(ch, &encoder, p, h264 ? 23 : 42, &encodeMode, count)) {
            void* d = decoder;
            destroyDevice(d);
            return s;
        }
    }
    void* block = nullptr;
    if (osAllocMem(sizeof(VATChannelRecord), kChannelTag, &block) != OS_OK || !block) {
        void* d = decoder;
        void* e = encoder;
        destroyDevice(d);
        destroyDevice(e);
        return VPP_ERR_FAILED;
    }
    ch->record = static_cast<VATChannelRecord*>(memset(block, 0, sizeof(VATChannelRecord)));
    ch->record->entry[VAT_CH_DECODER] = decoder;
    ch->record->entry[VAT_CH_ENCODER] = encoder;
    p->state = kOpenState;
    p->channel = uint64_t(uintptr_t(ch->record));

    // The folder is read as a string of at most its 512 bytes.
    char folder[sizeof p->vectorFolder + 1] = {};
    memcpy(folder, p->vectorFolder, sizeof p->vectorFolder);
    for (CIL2DecodeDevice* d : {decoder, encoder}) {
        if (!d) continue;
        ReadVideoVectorCutIni(&d->testPath, folder);
        ReadTimeModeDelayIni(&d->testPath, folder);
    }

    if (uint32_t s = createTargets(ch, p, count, true)) return s;
    if (isTranscode(t))
        if (uint32_t s = createEncodeTargets(ch, p, count)) return s;
    if (needsWorkBuffers(t) || p->mode == 2)
        if (uint32_t s = createWorkBuffers(ch, p)) {
            if (!ch->record) return s;
        }
    if (server->options.EncInputCompression && (t == 10 || t == 26))
        if (uint32_t s = createTargets(ch, p, 1, false)) return s;

    const auto* targets = static_cast<const RM_RESOURCE_V7Q*>(ch->record->entry[VAT_CH_TARGETS]);
    MM_ALLOCATION_V7Q* first = vppSubAllocation(targets, 0);
    if (!VATBufferSizes(p, first ? first->desc.size : 0, set) || !createBufferSet(ch, set))
        return failInit(ch, p, nullptr);
    for (CIL2DecodeDevice* d : {decoder, encoder}) {
        if (!d) continue;
        d->scriptPictureInfo = p->outputFlag;
        d->ScriptDriven = 1;
    }
    fakeVpp(ch, decoder, first);
    return 0;
}

uint32_t VAT_VideoRelease(VATChannel* ch, VATVideoParams* p) {
    if (!ch) return 0;
    // A read-back view the client did not release goes first.
    if (ch->mapped && ch->mapped->hAllocation && ch->memMan) ch->memMan->ReleaseBuffer(ch->mapped);
    ch->mapped = nullptr;
    if (ch->memMan) {
        if (ch->fakeVpp.hAllocation) ch->memMan->DestroyAllocation(&ch->fakeVpp);
        if (ch->readBackStaging.hAllocation) ch->memMan->DestroyAllocation(&ch->readBackStaging);
    }
    freeBlock(ch->copyBuffer);
    ch->copyBytes = 0;
    freeBlock(ch->status8);
    freeBlock(ch->status1440);
    freeBlock(ch->buffer16);
    VATChannelRecord* r = ch->record;
    if (r && r->entry[VAT_CH_DECODER]) {
        destroyDevice(r->entry[VAT_CH_DECODER]);
        destroyDevice(r->entry[VAT_CH_ENCODER]);
        freeBlock(r->entry[VAT_CH_BLOCK]);
        for (uint32_t k = VAT_CH_TARGETS; k <= VAT_CH_SECOND_TARGETS; ++k) {
            vpmi9_DestroyTempResource_v7q(ch->server, static_cast<RM_RESOURCE_V7Q*>(r->entry[k]));
            r->entry[k] = nullptr;
        }
        void* record = r;
        freeBlock(record);
        ch->record = nullptr;
        if (p) p->channel = 0;
    }
    return 0;
}
