// BMP dumps: the 54-byte headers, the per-format pixel conversions and the
// dump folders.
#include "gl/hw/hw_image_dumps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/apm_appid.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_texture_units.h"

namespace {

constexpr char kResourceDumpRoot[] = "/var/OGLDump/";
constexpr uint32_t kPathRoom = 255;
constexpr uint32_t kDumpedTextureEntries = 80;

// The BMP file and information headers, little-endian and unpadded.
#pragma pack(push, 1)
struct BmpHeaders {
    uint16_t type;
    uint32_t fileSize;
    uint16_t reserved1, reserved2;
    uint32_t pixelOffset;
    uint32_t headerSize;
    int32_t width, height;
    uint16_t planes, bitsPerPixel;
    uint32_t compression, imageSize;
    int32_t xResolution, yResolution;
    uint32_t coloursUsed, importantColours;
};
#pragma pack(pop)
static_assert(sizeof(BmpHeaders) == 54);
static_assert(offsetof(BmpHeaders, fileSize) == 2);
static_assert(offsetof(BmpHeaders, pixelOffset) == 10);
static_assert(offsetof(BmpHeaders, width) == 18);
static_assert(offsetof(BmpHeaders, bitsPerPixel) == 28);
static_assert(offsetof(BmpHeaders, imageSize) == 34);

BmpHeaders headersFor(uint32_t width, uint32_t height) {
    BmpHeaders h{};
    h.type = 19778;  // "BM"
    const uint32_t imageBytes = (width & 0x7FFFFFF) * 4 * height;
    h.fileSize = imageBytes + sizeof(BmpHeaders);
    h.pixelOffset = sizeof(BmpHeaders);
    h.headerSize = 40;
    h.width = int32_t(width);
    h.height = int32_t(height);
    h.planes = 1;
    h.bitsPerPixel = 32;
    h.imageSize = width * 4 * height;
    return h;
}

uint8_t unitByte(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return 255;
    return uint8_t(std::lround(x * 255.0f));
}

// The mapped level: its rows and, for the planar format, the bytes past the
// luma plane; reads beyond what was mapped give 0.
struct MappedLevel {
    const uint8_t* base;
    uint64_t bytes;
    uint32_t pitch;
    uint32_t width, height;
    uint8_t at(uint64_t offset) const { return offset < bytes ? base[offset] : 0; }
};

void convertPixel(Hw_Surf_Format format, const MappedLevel& m, uint32_t row, uint32_t column, uint8_t* out) {
    const uint64_t rowStart = uint64_t(m.pitch) * row;
    auto byteAt = [&](uint32_t bytesPerPixel, uint32_t k) {
        return m.at(rowStart + uint64_t(column) * bytesPerPixel + k);
    };
    auto word = [&](uint32_t bytesPerPixel) {
        uint32_t w = 0;
        for (uint32_t k = 0; k < bytesPerPixel; ++k) w |= uint32_t(byteAt(bytesPerPixel, k)) << (8 * k);
        return w;
    };
    switch (format) {
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM:
        out[0] = byteAt(4, 2), out[1] = byteAt(4, 1), out[2] = byteAt(4, 0), out[3] = byteAt(4, 3);
        return;
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM:
        for (uint32_t k = 0; k < 4; ++k) out[k] = byteAt(4, k);
        return;
    case HSF_R8G8B8A8_SNORM: {
        uint8_t c[4];
        for (uint32_t k = 0; k < 4; ++k) c[k] = uint8_t(byteAt(4, k) - 128);
        out[0] = c[2], out[1] = c[1], out[2] = c[0], out[3] = c[3];
        return;
    }
    case HSF_B5G6R5_UNORM: {
        const uint32_t w = word(2);
        out[0] = uint8_t((w & 0x1F) << 3);
        out[1] = uint8_t(((w >> 5) & 0x3F) << 2);
        out[2] = uint8_t(((w >> 11) & 0x1F) << 3);
        out[3] = 255;
        return;
    }
    case HSF_R9G9B9E5_SHAREDEXP: {
        const uint32_t w = word(4);
        const float scale = std::ldexp(1.0f, int32_t(w >> 27) - 24);
        // Mantissas above 1 would not fit a byte; they saturate.
        for (uint32_t c = 0; c < 3; ++c) {
            const float v = float((w >> (9 * c)) & 0x1FF) * scale * 255.0f;
            out[2 - c] = uint8_t(std::min(v, 255.0f));
        }
        out[3] = 255;
        return;
    }
    case HSF_YUYV: {
        const uint64_t pair = rowStart + 4ull * (column / 2);
        dumpYuvToBgra(m.at(rowStart + 2ull * column), m.at(pair + 1), m.at(pair + 3), out);
        return;
    }
    case HSF_YV12: {
        const uint64_t luma = uint64_t(m.height) * m.pitch;
        const uint64_t u = luma + column / 2 + uint64_t(m.pitch) * (row / 2);
        dumpYuvToBgra(m.at(rowStart + column), m.at(u), m.at(u + luma / 2), out);
        return;
    }
    default: memset(out, 0, 4); return;
    }
}

// Creates the folder unless it is usable already; false when it cannot be
// made so. The shared root is writable by every user but, like /tmp, keeps
// each user's entries to that user (sticky); a process's own folder is
// writable by its owner only, so no other user can plant or swap its files.
bool ensureFolder(const char* path, mode_t mode) {
    if (access(path, R_OK | W_OK) == 0) return true;
    return mkdir(path, mode) == 0 && chmod(path, mode) == 0;
}

std::atomic<uint32_t> g_resourceDumpCounter{0};

// A dump path in its 255-byte room; false when it does not fit (a cut
// path would name another file).
template <class... Args>
bool formatPath(char (&out)[kPathRoom], const char* format, Args... args) {
    const int n = snprintf(out, sizeof out, format, args...);
    return n >= 0 && n < int(sizeof out);
}

}  // namespace

void dumpYuvToBgra(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgra) {
    constexpr float kByte = 0.003921569f;
    const float fy = y * kByte, fu = u * kByte, fv = v * kByte;
    const float r = fy + 1.402f * fv - 0.703749f;
    const float g = fy - 0.34414f * fu - 0.71414f * fv + 0.5312151f;
    const float b = fy + 1.772f * fu - 0.8894745f;
    bgra[0] = unitByte(b);
    bgra[1] = unitByte(g);
    bgra[2] = unitByte(r);
    bgra[3] = 255;
}

void dumpWriteBmp(GLContext* context, const char* path, RM_RESOURCE_V7Q* resource, uint32_t level) {
    HwContext* hw = hwctxOf(context);
    if (!resource || !hw || !path || !resource->pSubResourceInfo || level >= resource->MipLevels) return;
    FILE* file = fopen(path, "w+");
    if (!file) return;
    const RM_SUBRESOURCEINFO_V7Q& sub = resource->pSubResourceInfo[level];
    const uint32_t width = std::max<uint32_t>(resource->Width >> level, 1);
    const uint32_t height = std::max<uint32_t>(resource->Height >> level, 1);
    const BmpHeaders headers = headersFor(width, height);
    fwrite(&headers, sizeof headers, 1, file);

    hwFlushAndWaitIdle(&hw->part);
    uint64_t address = 0;
    uint32_t rowPitch = 0, slicePitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = resource;
    lock.SubResource = level;
    lock.AccessFlags = resource->Format == HSF_YV12 ? 0 : RM_LOCK_READ_ONLY;
    lock.pAddress = &address;
    lock.pRowPitch = &rowPitch;
    lock.pSlicePitch = &slicePitch;
    if (rmLock_v7q(&hw->part.server, &lock) == CORE_OK && address) {
        if (!rowPitch) rowPitch = sub.RowPitch;
        const uint64_t mapped = slicePitch ? slicePitch : uint64_t(rowPitch) * std::max(sub.AlignedHeight, height);
        const MappedLevel m{reinterpret_cast<const uint8_t*>(uintptr_t(address)), mapped, rowPitch, width, height};
        uint8_t* line = static_cast<uint8_t*>(malloc(size_t(width) * 4));
        for (uint32_t r = height; line && r-- > 0;) {
            for (uint32_t c = 0; c < width; ++c) convertPixel(resource->Format, m, r, c, line + 4ull * c);
            fwrite(line, 4, width, file);
        }
        free(line);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = resource;
        unlock.SubResource = level;
        unlock.AccessFlags = lock.AccessFlags;
        rmUnlock_v7q(&hw->part.server, &unlock);
    }
    fclose(file);
}

void dumpRenderTargetBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter) {
    const HwFramebuffer* set = hw ? hw->drawFramebuffer : nullptr;
    if (!set) return;
    char process[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(process);
    const uint32_t slots = std::min<uint32_t>(context->limits.maxDrawBuffers, kHwColorTargets);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const RM_VIEW_V7Q* view = set->targets[slot];
        if (!view) continue;
        char path[kPathRoom];
        if (!formatPath(path, "%s/%s_rt_%u_%06u.bmp", directory, process, slot, counter)) continue;
        dumpWriteBmp(context, path, view->pResource, 0);
    }
}

void dumpTextureBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter) {
    if (!hw) return;
    char process[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(process);
    for (uint32_t entry = 0; entry < kDumpedTextureEntries; ++entry) {
        const RM_VIEW_V7Q* view = hw->textureUnits.views[entry];
        if (!view) continue;
        char path[kPathRoom];
        if (!formatPath(path, "%s/%s_tex_%u_%06u.bmp", directory, process, entry, counter)) continue;
        dumpWriteBmp(context, path, view->pResource, 0);
    }
}

void dumpResourceBmp(GLContext* context, RM_RESOURCE_V7Q* resource, uint32_t level) {
    char process[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(process);
    if (!ensureFolder(kResourceDumpRoot, 01777)) return;
    char folder[kPathRoom];
    if (!formatPath(folder, "%s%s", kResourceDumpRoot, process) || !ensureFolder(folder, 0755)) return;
    char path[kPathRoom];
    if (!formatPath(path, "%s%s/%s_Res%06u.bmp", kResourceDumpRoot, process, process,
                    g_resourceDumpCounter.fetch_add(1)))
        return;
    dumpWriteBmp(context, path, resource, level);
}
