// Results of the encode devices: the coded output of a frame handed to the
// caller, and the engine's hardware signatures with their golden compare.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_list.h"
#include "core/chip/rm_resource.h"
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
        // behind its header.
        const uint32_t header = vpmEncodeOutputHeader(deviceType);
        const uint64_t held = coded->desc.size > header ? coded->desc.size - header : 0;
        if (length > held) length = uint32_t(held);
        if (length > arg->capacity || (length && arg->destination == nullptr)) {
            // A frame the caller has no room for is not cut short: nothing
            // is copied and the frame stays the next one to be taken, so a
            // call with room enough still gets it.
            vpmi9_DebugPrintf("GetEncodeOutput: a frame of %u bytes, the destination holds %u", length,
                              arg->destination ? arg->capacity : 0u);
        } else {
            if (length) memcpy(arg->destination, static_cast<const uint8_t*>(codedCpu) + header, length);
            arg->length = length;
            ++EncodeOutputTaken;
            result = 0;
        }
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
        fprintf(stderr, "MidSignature %s compare fail!\n", kVpmSignatureNames[i / 8]);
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
    if (zero) fprintf(stderr, "Current frame query signature's value are all zero!\n");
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
        fprintf(stderr, "Open signature golden file %s fail!\n", path);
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

namespace {

struct Picture {
    uint32_t width, height;
    bool argb, yuyv;
    uint32_t reconstructed;
};

Picture encodedPicture(uint32_t type, const uint8_t* p) {
    if (type == 23) return {(p[0] + 1u) * 16, (p[1] + 1u) * 16, (p[51] & 0x80) != 0, (p[54] & 0x40) != 0, p[6]};
    const uint32_t w = uint32_t(p[0] | p[1] << 8) + 1, h = uint32_t(p[2] | p[3] << 8) + 1;
    return {w, h, (p[51] & 0x80) != 0, (p[49] & 1) != 0, p[6]};
}

std::vector<uint8_t> download(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a) {
    std::vector<uint8_t> out(a ? size_t(a->desc.size) : 0);
    if (!out.empty() && vpmi9_DownloadFromAllocation(device, a, out.data(), 0, uint32_t(out.size())) != 0) out.clear();
    return out;
}

// A temporary surface of the size for the statistics (linear rows).
RM_RESOURCE_V7Q* temporary(CIL2Server_v7q* server, uint32_t format, uint32_t w, uint32_t h, uint32_t* status) {
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG request{};
    request.format = format;
    request.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
    request.subResourceCount = 1;
    request.width = w;
    request.height = h;
    request.out = &out;
    *status = vpmi9_CreateTempResource_v7q(server, &request);
    if (*status == 0 && (!out || !out->AllocationCount)) *status = 0x80000008;
    if (*status == 0) return out;
    vpmi9_DestroyTempResource_v7q(server, out);
    return nullptr;
}

// A 32-bit source as the VPP converts it into linear NV12: the source's
// w x h pixels copied into a temporary 32-bit surface, blitted into a
// temporary NV12 one, and that picture's bytes. Empty, with the status, when
// a temporary cannot be had.
std::vector<uint8_t> convertedArgb(CIL2DecodeDevice* d, MM_ALLOCATION_V7Q* source, uint32_t w, uint32_t h,
                                   uint32_t* status) {
    CIL2Server_v7q* server = d->server;
    RM_RESOURCE_V7Q* argb = temporary(server, HSF_R8G8B8A8_UNORM, w, h, status);
    if (!argb) {
        vpmi9_DebugPrintf("CalcEncPSRN: Create temp ARGB resource fail!\n");
        return {};
    }
    // The copy holds no more than either side.
    uint64_t bytes = uint64_t(w) * h * 4;
    bytes = std::min<uint64_t>({bytes, source ? source->desc.size : 0, argb->pAllocation[0].desc.size});
    if (source) Videomemcpy(d, &argb->pAllocation[0], source, uint32_t(bytes));
    std::vector<uint8_t> out;
    if (RM_RESOURCE_V7Q* nv12 = temporary(server, HSF_NV12, w, h, status)) {
        VPP_BLT_REQUEST blt{};
        blt.srcResource = argb;
        blt.dstResource = nv12;
        blt.srcRect[2] = blt.dstRect[2] = int32_t(w);
        blt.srcRect[3] = blt.dstRect[3] = int32_t(h);
        vpm9_Blt_v7q(server, &blt);
        out = download(d, &nv12->pAllocation[0]);
        vpmi9_DestroyTempResource_v7q(server, nv12);
    } else {
        vpmi9_DebugPrintf("CalcEncPSRN: Create temp NV12L resource fail!\n");
    }
    vpmi9_DestroyTempResource_v7q(server, argb);
    return out;
}

// An exact reconstruction has no finite PSNR.
double psnrOf(double error, double samples) {
    return error > 0 ? 10.0 * std::log10(65025.0 / (error / samples)) : HUGE_VAL;
}

}  // namespace

uint32_t CIL2DecodeDevice::CalcEncPSRN() {
    if ((deviceType != 23 && deviceType != 42) || !encodePsnr || !pictureParameters) return 1;
    const Picture pic = encodedPicture(deviceType, pictureParameters);
    MM_ALLOCATION_V7Q* sourceAllocation = nullptr;
    if (const uint32_t status =
            GetEncodeSourceAllocation(&sourceAllocation, pic.width / 16, pic.height / 16, 0, pic.yuyv ? 1 : 0))
        return status;
    uint32_t converted = 0;
    // A 32-bit source is compared as the VPP converts it: planar after the luma.
    const std::vector<uint8_t> source = pic.argb
                                            ? convertedArgb(this, sourceAllocation, pic.width, pic.height, &converted)
                                            : download(this, sourceAllocation);
    if (converted) return converted;
    const std::vector<uint8_t> recon = download(this, vpmSubResourceAllocation(renderTarget, pic.reconstructed));
    if (source.empty() || recon.empty()) return 1;
    const uint32_t w = pic.width, h = pic.height;
    if (frameCount == 0 || !psnrMaps[0]) {
        for (uint32_t*& m : psnrMaps) free(m);
        psnrMaps[0] = static_cast<uint32_t*>(calloc(size_t(w) * h, sizeof(uint32_t)));
        psnrMaps[1] = static_cast<uint32_t*>(calloc(size_t(w) * h / 4 + 1, sizeof(uint32_t)));
        psnrMaps[2] = static_cast<uint32_t*>(calloc(size_t(w) * h / 4 + 1, sizeof(uint32_t)));
        if (!psnrMaps[0] || !psnrMaps[1] || !psnrMaps[2]) return 1;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                psnrMaps[0][y * w + x] = vpmi9_TiledNv12Offset(x, y, w, h, 0);
                if ((x | y) & 1) continue;
                psnrMaps[1][(y * w) / 4 + x / 2] = vpmi9_TiledNv12Offset(x / 2, y / 2, w, h, 1);
                psnrMaps[2][(y * w) / 4 + x / 2] = vpmi9_TiledNv12Offset(x / 2, y / 2, w, h, 2);
            }
    }
    // Samples outside either copy count as 0.
    auto at = [](const std::vector<uint8_t>& v, size_t i) { return i < v.size() ? int32_t(v[i]) : 0; };
    const uint32_t yuyvPitch = ((2 * w + 255) >> 8) * 256;
    double error[3] = {};
    const uint32_t rows = std::min(height, h), columns = std::min(width, w);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t luma = psnrMaps[0][y * w + x];
            const size_t s = pic.argb ? size_t(y) * w + x : pic.yuyv ? size_t(y) * yuyvPitch + 2 * x : luma;
            const int32_t d = at(source, s) - at(recon, luma);
            error[0] += double(d) * d;
            if ((x | y) & 1) continue;
            for (uint32_t plane = 1; plane < 3; ++plane) {
                const uint32_t r = psnrMaps[plane][(y * w) / 4 + x / 2];
                const size_t planar = size_t(w) * h * (plane == 1 ? 4 : 5) / 4 + (size_t(y) * w) / 4 + x / 2;
                const size_t c = pic.argb   ? planar
                                 : pic.yuyv ? size_t(y) * yuyvPitch + 2 * x + (plane == 1 ? 1 : 3)
                                            : r;
                const int32_t e = at(source, c) - at(recon, r);
                error[plane] += double(e) * e;
            }
        }
    const double samples = double(width) * height;
    const double value[3] = {psnrOf(error[0], samples), psnrOf(error[1], samples / 4), psnrOf(error[2], samples / 4)};
    if (value[0] < 30) fprintf(stderr, "YPSNR is less than 30 for frame %d\n", int32_t(frameCount));
    for (uint32_t i = 0; i < 3; ++i) psnrSum[i] += value[i];
    MM_ALLOCATION_V7Q* sizes = &frameSlots[frameSlot % VPM_FRAME_SLOTS].bitstreamSize;
    uint32_t coded = 0;
    if (sizes->hAllocation && vpmi9_DownloadFromAllocation(this, sizes, &coded, 0, sizeof coded) == 0)
        codedBytesTotal += coded;
    return 0;
}

void CIL2DecodeDevice::WritePsnrSummary() {
    const char* path = vpmi9_DumpPath("PSNR\\PSNR.txt");
    FILE* existing = fopen(path, "r");
    FILE* f = nullptr;
    if (existing) {
        fclose(existing);
        f = fopen(path, "a+");
    } else if ((f = fopen(path, "w")) != nullptr) {
        fprintf(f, "PSNR for Encoder Summary\n");
        fprintf(f, "FrameNum\tWidth\tHeight\tCodecInfo\tYPSNR\tUPSNR\tVPSNR\tRealBitRate@30FPS(kbps)\n");
    }
    if (f == nullptr) {
        fprintf(stderr, "open output file error!\n");
    } else {
        const double frames = frameCount ? double(frameCount) : 1.0;
        fprintf(f, "%d\t%d\t%d\t%s\t", int32_t(frameCount), int32_t(width), int32_t(height),
                deviceType == 23 ? "H264AVC" : "HEVC");
        for (double sum : psnrSum) fprintf(f, "%2.2f\t", sum / frames);
        fprintf(f, "%4.2f\n", double(codedBytesTotal) / frames * 30 * 8 / 1024);
        fclose(f);
    }
    for (uint32_t*& m : psnrMaps) {
        free(m);
        m = nullptr;
    }
}
