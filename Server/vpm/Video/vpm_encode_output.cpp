// Results of the encode devices: the coded output of a frame handed to the
// caller, and the engine's hardware signatures with their golden compare.
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"

const char* const kVpmSignatureNames[VPM_SIGNATURE_ENTRIES] = {
    "DEC_SIG",   "ENC_SIG",   "CMG0_SIG",   "CMG1_SIG",    "TBICH0_SIG", "TBICH1_SIG",
    "SADIN_SIG", "MCFIN_SIG", "SRCIMG_SIG", "DMAREAD_SIG", "AESIN_SIG",  "DMAWRITE_SIG",
};

uint32_t CIL2DecodeDevice::GetEncodeOutput(void* argument) {
    auto* arg = static_cast<VPM_ENCODE_OUTPUT_ARG*>(argument);
    if (arg == nullptr) return 1;
    arg->length = 0;
    if (EncodeOutputTaken == 0 && frameCount > 5)
        vpmi9_DebugPrintf(
            "GetEncodeOutput: The framenum is already greater than the array threshold but the stream is not "
            "taken!");
    MM_ALLOCATION_V7Q* coded = arg->coded ? vpmSubResourceAllocation(arg->coded, 0) : nullptr;
    MM_ALLOCATION_V7Q* status = &frameSlots[EncodeOutputTaken % VPM_FRAME_SLOTS].bitstreamSize;
    void* codedCpu = nullptr;
    void* statusCpu = nullptr;
    if (coded) memMan.GetBuffer(coded, &codedCpu, 1, 0, 0);
    if (status->hAllocation) memMan.GetBuffer(status, &statusCpu, 1, 0, 0);
    uint32_t result = 1;
    if (codedCpu && statusCpu) {
        uint32_t length = 0;
        memcpy(&length, statusCpu, sizeof length);
        // The engine's word cannot take more than the coded buffer holds
        // behind its header, nor more than the caller's room.
        const uint32_t header = vpmEncodeOutputHeader(deviceType);
        const uint64_t held = coded->desc.size > header ? coded->desc.size - header : 0;
        if (length > held) length = uint32_t(held);
        if (length > arg->capacity) length = arg->capacity;
        if (length && arg->destination)
            memcpy(arg->destination, static_cast<const uint8_t*>(codedCpu) + header, length);
        arg->length = length;
        ++EncodeOutputTaken;
        result = 0;
    }
    if (codedCpu) memMan.ReleaseBuffer(coded);
    if (statusCpu) memMan.ReleaseBuffer(status);
    return result;
}

uint32_t CIL2DecodeDevice::ReadSignature(uint32_t surfaceIndex, uint8_t out[VPM_SIGNATURE_BYTES]) {
    const CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
    if (!video.CompareSignature && !video.DumpSignature) return 0;
    MM_ALLOCATION_V7Q* a = &signatureAllocations[surfaceIndex % VPM_SIGNATURE_SURFACES];
    void* cpu = nullptr;
    if (a->hAllocation) memMan.GetBuffer(a, &cpu, 0, 0, 0);
    if (!cpu) return 0;
    auto* entries = static_cast<uint8_t*>(cpu);
    for (uint32_t i = 0; i < VPM_SIGNATURE_ENTRIES; ++i)
        if (!((video.VideoSigsQueried >> i) & 1)) memset(entries + 8 * i, 0, 8);
    memcpy(out, entries, VPM_SIGNATURE_BYTES);
    memMan.ReleaseBuffer(a);
    return 0;
}

uint32_t vpmi9_CompareMidSignature(const uint8_t* record, const uint8_t* golden, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end && i < VPM_SIGNATURE_BYTES; ++i) {
        if (record[i] == golden[i]) continue;
        printf("MidSignature %s compare fail!\n", kVpmSignatureNames[i / 8]);
        return 0x80000008;
    }
    return 0;
}

uint32_t vpmi9_TiledNv12Offset(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t plane) {
    if (plane != 0) {
        const uint32_t u = x, v = y;
        x = (u >> 3) * 16 + (u & 7) + (plane == 2 ? 8 : 0);
        y = v + ((height + 15) & ~15u);
    }
    const uint32_t tilesPerRow = (width + 127) / 128;
    const uint32_t tile = tilesPerRow * (y >> 7) + (x >> 7);
    auto b = [](uint32_t v, uint32_t k) { return (v >> k) & 1; };
    uint32_t in = 0;
    if (plane == 0) {
        // x0 y0 x1 y1 ... x6 y6 from bit 0 up.
        for (uint32_t k = 0; k < 7; ++k) in |= b(x, k) << (2 * k) | b(y, k) << (2 * k + 1);
    } else {
        // x0 y0 x1 y1 x2 y2 x3 x4 y3 y4 x5 y5 x6 y6.
        const uint32_t order[14][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3},
                                       {0, 4}, {1, 3}, {1, 4}, {0, 5}, {1, 5}, {0, 6}, {1, 6}};
        for (uint32_t i = 0; i < 14; ++i) in |= b(order[i][0] ? y : x, order[i][1]) << i;
    }
    return tile * 16384 + in;
}

uint32_t CIL2DecodeDevice::CheckSignature(uint32_t frame) {
    constexpr uint32_t kQuerySlots = 32, kQuerySlotBytes = 128, kQueryType = 0;
    void* cpu = nullptr;
    if (workAllocation.hAllocation) memMan.GetBuffer(&workAllocation, &cpu, 1, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    const uint64_t at = uint64_t(memMan.GetAllocationOffset(kQueryType, 0)) + (frame % kQuerySlots) * kQuerySlotBytes;
    if (at + VPM_SIGNATURE_BYTES > workAllocation.desc.size) {
        memMan.ReleaseBuffer(&workAllocation);
        return 0x80000008;
    }
    const uint8_t* record = static_cast<const uint8_t*>(cpu) + at;
    bool zero = true;
    for (uint32_t i = 0; i < VPM_SIGNATURE_BYTES && zero; ++i) zero = record[i] == 0;
    if (zero) printf("Current frame query signature's value are all zero!\n");
    const uint32_t mode = testPath.MidSignatureMode;
    if (!(mode & 3)) {
        memMan.ReleaseBuffer(&workAllocation);
        return 0;
    }
    // The folder and the file name are joined with '/': a backslash would
    // name a file beside the folder instead of one inside it.
    char path[1024];
    snprintf(path, sizeof path, "%s/MIDSIG_%06u.bin", testPath.GoldenFolder, frame);
    FILE* f = fopen(path, (mode & 1) ? "wb" : "rb");
    if (f == nullptr) {
        printf("Open signature golden file %s fail!\n", path);
        memMan.ReleaseBuffer(&workAllocation);
        return 0x80000008;
    }
    if (mode & 1) {
        fwrite(record, 1, VPM_SIGNATURE_BYTES, f);
    } else {
        // A short golden file compares as if zero-filled.
        uint8_t golden[VPM_SIGNATURE_BYTES] = {};
        if (fread(golden, 1, sizeof golden, f) != sizeof golden) clearerr(f);
        vpmi9_CompareMidSignature(record, golden, 0, VPM_SIGNATURE_BYTES);
    }
    fclose(f);
    memMan.ReleaseBuffer(&workAllocation);
    return 0;
}
