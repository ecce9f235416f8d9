// The encoders' constant tables in video memory, their rate-control state
// and parameter block, and the rate-control submission.
#include "Server/vpm/Video/vpm_encode_rate_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/options_registry.h"

namespace {

constexpr uint32_t kPoolCached = 4;
constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kStatusType = 20;  // the status buffer inside the main allocation

// Table offsets in the 1,280-byte table buffer.
enum : uint32_t {
    kTableA = 0,
    kTableB = 224,
    kTableC = 448,
    kChromaQp = 576,
    kLambda = 608,
    kStateBlock = 1024,
    kClearedBytes = 1152,
    kStateBlockBytes = 72,
};

// QP step sizes of QP 0..5; each six QPs double it.
constexpr double kQstep[6] = {0.625, 0.6875, 0.8125, 0.875, 1, 1.125};
// The chroma QP of H.264 for qPi 30..51.
constexpr uint8_t kChromaQpFrom30[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                         36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
// Lambda base values of QP 12..51 (QP below 12 uses the first).
constexpr uint16_t kLambdaBase[40] = {30,  32,  35,  37,  41,  45,  48,  50,  57,  60,  65,  72,  77,  81,
                                      91,  96,  104, 113, 122, 130, 145, 153, 168, 182, 196, 209, 231, 245,
                                      265, 289, 309, 329, 361, 380, 413, 444, 473, 503, 548, 590};
// The first words of the engine program image; the rest of the image is the
// engine's own and stays cleared here.
constexpr uint32_t kProgramHead[4] = {0xC0000002, 0x3010000C, 0x3033800C, 0x30108004};

uint16_t roundHalfUp(double v) { return uint16_t(std::floor(v + 0.5)); }

void put16(uint8_t* out, uint32_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* out, uint32_t at, uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

uint32_t shiftOf(uint32_t bitRate, uint32_t frameRate, uint32_t intraPeriod) {
    if (frameRate == 0) return 0;
    const uint64_t perFrame = bitRate / frameRate;
    uint32_t s = 0;
    if (perFrame > 0x800000) {
        while ((perFrame >> (s + 23)) != 0) ++s;
        const uint64_t period = uint64_t(bitRate) * intraPeriod / frameRate;
        while ((period >> (s + 30)) != 0) ++s;
    }
    return s;
}

uint32_t intraScaleOf(uint32_t intraPeriod) { return intraPeriod ? uint32_t((1ull << 30) / intraPeriod) : 0; }

}  // namespace

VpmRateControlRequest vpmRateControlRequestOf(const VPM_ENCODE_RC_RECORD& r, bool on) {
    VpmRateControlRequest q{};
    q.bitRate = r.bitRate;
    q.bufferSize = r.bufferSize;
    q.frameRate = r.frameRate;
    q.initialQp = r.initialQp;
    q.parameter13 = r.minQp;
    q.parameter14 = r.maxQp;
    q.intraPeriod = r.intraPeriod;
    q.on = on ? 1 : 0;
    return q;
}

uint32_t vpmRateControlInitialQp(uint32_t bitRate, uint32_t frameRate, uint32_t width, uint32_t height) {
    const uint64_t n = uint64_t(width) * height;
    const double x = n == 0 || frameRate == 0 ? 0.0 : double(bitRate) / double(n) / double(frameRate) * 1000.0;
    struct Limits {
        uint64_t pixels;
        double first, second, third;
    };
    static constexpr Limits kRows[] = {
        {25344, 100, 500, 1000}, {101376, 100, 300, 600}, {414720, 60, 200, 400}, {UINT64_MAX, 40, 120, 250}};
    for (const Limits& row : kRows) {
        if (n > row.pixels) continue;
        return x <= row.first ? 35 : x <= row.second ? 25 : x <= row.third ? 20 : 10;
    }
    return 10;
}

uint32_t vpmH264Lambda(uint32_t qp, bool wide, uint16_t scale, bool shift18) {
    const float f = wide ? 0.75f : float(qp + 50) * 3.0f / 200.0f;
    const uint32_t base = kLambdaBase[qp > 12 ? (qp - 12 < 40 ? qp - 12 : 39) : 0];
    const float product = float(base) * (f * 6.0f) * float(scale);
    const uint32_t value = product > 0 ? uint32_t(product) : 0;
    return (value >> 8) << (shift18 ? 18 : 16);
}

void vpmBuildEncoderTables(uint8_t out[VPM_ENCODER_TABLE_BYTES], const uint8_t* p, bool h264) {
    memset(out, 0, kClearedBytes);
    for (uint32_t qp = 0; qp < 52; ++qp) {
        const double q = std::floor(16.0 * kQstep[qp % 6] * double(1u << (qp / 6)) + 0.5);
        put16(out, kTableA + 4 * qp, roundHalfUp(65536.0 / q));
        put16(out, kTableA + 4 * qp + 2, uint32_t(q));
        put16(out, kTableB + 4 * qp, roundHalfUp(65536.0 / q));
        put16(out, kTableB + 4 * qp + 2, roundHalfUp(1048576.0 / (q * q)));
    }
    for (uint32_t i = 0; i < 16; ++i) {
        const double d = 16 + i;
        put16(out, kTableC + 8 * i, roundHalfUp(65536.0 / d));
        put16(out, kTableC + 8 * i + 4, roundHalfUp(1048576.0 / (d * d)));
        put16(out, kTableC + 8 * i + 6, roundHalfUp(16777216.0 / (d * d * d)));
    }
    if (!h264) return;
    memcpy(out + kChromaQp, kChromaQpFrom30, sizeof kChromaQpFrom30);
    uint16_t scale = 0;
    memcpy(&scale, p + 84, 2);
    for (uint32_t qp = 0; qp < 52; ++qp)
        put32(out, kLambda + 4 * qp, vpmH264Lambda(qp, p[2] > 78, scale, (p[43] & 2) != 0));
}

uint32_t EncoderTablesSetup(CIL2DecodeDevice* device, VpmEncoderTables* t, const uint8_t* p, bool h264) {
    VPM9_MemMan_v7q& mm = device->memMan;
    for (MM_ALLOCATION_V7Q& a : t->parameters) {
        if (const CORE_STATUS s = mm.CreateAllocation(&a, VPM_ENCODER_PARAMETER_BYTES, kPoolCached, 1, 1, 0))
            return uint32_t(s);
        vpmi9_LogAllocation(device->server, &a, "SurRcParameters", __FILE__, __LINE__);
    }
    const uint32_t programBytes = roundUp(VPM_ENCODER_PROGRAM_BYTES, 256);
    if (const CORE_STATUS s = mm.CreateAllocation(&t->program, programBytes, kPoolCached, 1, 1, 0)) return uint32_t(s);
    if (uint32_t s = vpmi9_ClearAllocation(device, &t->program, programBytes)) return s;
    if (uint32_t s = vpmi9_UploadToAllocation(device, &t->program, kProgramHead, sizeof kProgramHead)) return s;
    if (pfnGetCModelInfo != nullptr) {
        const uint32_t modelBytes = roundUp(VPM_ENCODER_MODEL_BYTES, 256);
        if (const CORE_STATUS s = mm.CreateAllocation(&t->modelData, modelBytes, kPoolCached, 1, 1, 0))
            return uint32_t(s);
        if (uint32_t s = vpmi9_ClearAllocation(device, &t->modelData, modelBytes)) return s;
    }
    const CORE_STATUS status = mm.CreateAllocation(&t->tables, VPM_ENCODER_TABLE_BYTES, kPoolCached, 1, 1, 0);
    if (status) return uint32_t(status);
    vpmi9_LogAllocation(device->server, &t->tables, "SurRcTables", __FILE__, __LINE__);
    uint8_t image[VPM_ENCODER_TABLE_BYTES] = {};
    vpmBuildEncoderTables(image, p, h264);
    return vpmi9_UploadToAllocation(device, &t->tables, image, kClearedBytes);
}

void RateControlInit(VpmRateControlState* st, const VpmRateControlRequest& q, uint32_t width, uint32_t height) {
    const uint8_t keepQp[3] = {st->qp[0], st->qp[1], st->qp[2]};
    *st = {};
    memcpy(st->qp, keepQp, sizeof keepQp);
    st->rcShift = shiftOf(q.bitRate, q.frameRate, q.intraPeriod);
    st->rcFrameBits = q.bufferSize >> st->rcShift;
    const uint32_t initialQp =
        q.initialQp ? q.initialQp : vpmRateControlInitialQp(q.bitRate, q.frameRate, width, height);
    st->qp[0] = uint8_t(initialQp);
    st->qp[1] = q.parameter14;
    st->qp[2] = q.parameter13;
    // A scale of 2^32 (pictures of 256 to 511 pixels) does not fit the word:
    // it saturates instead of wrapping to 0.
    const uint64_t units = (uint64_t(width) * height) >> 8;
    st->rcPixelScale = units ? uint32_t(std::min<uint64_t>((1ull << 32) / units, UINT32_MAX)) : 0;
    st->rcInitialQp = initialQp;
    st->rcBuffer8 = st->rcFrameBits >> 3;
    const uint32_t fixed[6] = {256, 256, 256, 0, 0, 256};
    memcpy(st->fixed, fixed, sizeof fixed);
    st->rcBitsPerFrame = q.frameRate ? (q.bitRate >> st->rcShift) / q.frameRate : 0;
    st->rcPreviousBits = st->rcBitsPerFrame;
}

void RateControlStart(VpmRateControlState* st, const VpmRateControlRequest& q, uint32_t width, uint32_t height) {
    if (q.on) RateControlInit(st, q, width, height);
    st->rcCounter = 0;
    st->rcRemaining = q.intraPeriod;
    st->rcEnabled = q.on;
}

uint32_t RateControlUpdate(CIL2DecodeDevice* device, VpmEncoderTables* t, MM_ALLOCATION_V7Q* status,
                           VpmRateControlState* st, uint32_t width, uint32_t height, bool newSequence,
                           uint32_t frameKind, const VpmRateControlRequest& q) {
    const uint32_t perFrame = q.frameRate ? q.bitRate / q.frameRate : 0;
    if (newSequence) {
        if (q.on) RateControlInit(st, q, width, height);
        st->rcCounter = 0;
        st->rcRemaining = q.intraPeriod;
        st->rcEnabled = q.on;
        st->rcFrameBits = q.bufferSize >> st->rcShift;
        st->rcFirstFrame = 1;
        st->rcFrameKind = frameKind;
        st->rcFrameIndex = 0;
        st->rcIntraScale = intraScaleOf(q.intraPeriod);
        const uint32_t e = perFrame >> st->rcShift;
        st->rcBitsPerFrame = e;
        st->rcIntraBits =
            q.frameRate ? uint32_t((uint64_t(q.intraPeriod) * q.bitRate / q.frameRate) >> st->rcShift) : 0;
        st->rcPreviousBits = e;
    } else {
        st->rcFrameBits = q.bufferSize >> st->rcShift;
        st->rcFirstFrame = 0;
        st->rcFrameKind = frameKind;
        st->rcFrameIndex = st->rcCounter;
        st->rcIntraScale = intraScaleOf(q.intraPeriod);
        const uint32_t e = perFrame >> st->rcShift;
        const int64_t change = int64_t(e) - int64_t(st->rcPreviousBits);
        st->rcIntraBits =
            q.frameRate ? uint32_t((change * int64_t(st->rcRemaining) / int64_t(q.frameRate)) >> st->rcShift) : 0;
        st->rcPreviousBits = e;
    }
    if (st->rcRemaining > 1) {
        st->rcCounter += 1;
        st->rcRemaining -= 1;
    }
    if (device->frameCount == 0) {
        if (uint32_t s = vpmi9_UploadToAllocationAt(device, &t->tables, kStateBlock, st, kStateBlockBytes)) return s;
    }
    return RateControlWriteParameters(device, t, status, *st);
}

namespace {

uint32_t modeWord(const VpmRateControlState& st) {
    const uint32_t index = st.rcFrameIndex;
    if (st.rcEnabled == 0 && index == 1) return 2;
    if (index != 0 && !(index == 2 && st.rcEnabled == 1)) return st.rcIntraBits ? 2 : 0;
    return index;
}

}  // namespace

uint32_t RateControlWriteParameters(CIL2DecodeDevice* device, VpmEncoderTables* t, MM_ALLOCATION_V7Q* status,
                                    const VpmRateControlState& st) {
    MM_ALLOCATION_V7Q* buffer = &t->parameters[device->frameSlot % VPM_FRAME_SLOTS];
    const uint32_t statusOffset = device->memMan.GetAllocationOffset(kStatusType, 0);
    uint32_t w[VPM_ENCODER_PARAMETER_BYTES / 4] = {};
    VPM9_MemMan_v7q& mm = device->memMan;
    mm.WriteAddressPair(w, 0, buffer, 0, status, kUsage, 1, statusOffset, 0, nullptr, 0, 0, 0);
    w[2] = 1;
    w[3] = 0;
    w[4] = st.rcBitsPerFrame;
    w[5] = st.rcFrameBits;
    w[6] = uint32_t(st.qp[0]) | uint32_t(st.qp[2]) << 8 | uint32_t(st.qp[1]) << 16;
    w[7] = st.rcIntraScale;
    w[8] = st.rcEnabled | modeWord(st);
    w[9] = st.rcIntraBits;
    w[10] = st.rcFirstFrame;
    w[11] = st.rcFrameKind;
    w[12] = st.rcFrameIndex;
    w[13] = device->frameCount == 0 ? 2 : 0;
    mm.WriteAddressPair(w, 0, buffer, 14, &t->tables, kUsage, 0, 0, 0, nullptr, 0, 0, 0);
    mm.WriteAddressPair(w, 0, buffer, 16, status, kUsage, 1, statusOffset, 0, nullptr, 0, 0, 0);
    w[18] = w[19] = 0;
    w[20] = st.rcPixelScale;
    w[21] = st.rcShift;
    w[22] = st.rcBitsPerFrame;
    w[23] = st.rcFrameKind;
    mm.WriteAddressPair(w, 0, buffer, 30, &t->tables, kUsage, 0, 0, 0, nullptr, 0, 0, 0);
    return vpmi9_UploadToAllocation(device, buffer, w, sizeof w);
}

uint32_t RateControlKickoff(CIL2DecodeDevice* device, VpmEncoderTables* t, MM_ALLOCATION_V7Q* status, uint32_t flag) {
    VCPCommandRecord r;
    memset(&r, 0, sizeof r);
    r.commandCount = 1;
    r.commandOffset[0] = 0;
    r.commandSize[0] = 0;
    r.commandTimeout[0] = device->EstimateDecodeTime(0, 0, 0);
    r.commandParameterOffset[0] = flag == 0 ? 64 : 0;
    r.contextAllocation = &t->program;
    r.secondaryAllocation = t->modelData.hAllocation ? &t->modelData : nullptr;
    r.parameterAllocation = &t->parameters[device->frameSlot % VPM_FRAME_SLOTS];
    r.timeStampAllocation = device->outputTarget ? vpmSubResourceAllocation(device->outputTarget, 0) : nullptr;
    r.signatureAllocation = status;
    r.workAllocation = status;
    r.renderTargetAllocation = nullptr;
    r.rangeTableAllocation = &t->tables;
    r.rangeCheckMode2 = (device->server->options.VideoMEMRANGECHECK >> 1) & 1;
    r.vcpKind = VCP_KIND_RATE_CONTROL;
    r.codecWord2 = 1;
    r.fenceBase = device->fenceBase;
    memcpy(r.queueIds, device->queueIds, sizeof r.queueIds);
    r.videoCoreIndex = device->videoCoreIndex;
    r.sequenceIndex = device->sequenceIndex;
    r.frameInfo = device->frameSlots[device->frameSlot % VPM_FRAME_SLOTS].frameInfo;
    r.pictureStructureKind = 1;
    r.endSyncWords[0] = r.endSyncWords[1] = r.endSyncWords[2] = 1;
    r.codecWord1[0] = r.codecWord1[1] = 1;
    r.syncMode = VCP_SYNC_NO_ALLOCATION;
    CIL2Server_v7q* server = device->server;
    if (server->video.VideoCmdFlag)
        vpmi9_VCPKickoff(server, &device->memMan, &r);
    else
        vpmi9_PreSubmitHook(server, &device->memMan, &r);
    return 0;
}
