// Debug dumps the decode devices write while they run: a surface converted
// on the CPU into a 32-bit BMP picture, and the raw bytes of one allocation.
// The devices build the paths (under the dump root) and decide when to dump.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "core/chip/hw_format_table.h"
#include "core/server/server_v7q.h"
#include "core/services/mm.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;
constexpr uint32_t kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
static_assert(kBmpHeaderBytes == 54, "the pixel rows start at byte 54");

// What the temporary copy of a surface the CPU cannot see asks for.
constexpr uint32_t kCopyMemManFlags = 6;
constexpr uint32_t kCopyMemManFourth = 10;
constexpr uint32_t kCopyPool = 4;

void put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
}

// The BMP file header and info header of a w x h picture, 32 bits a pixel,
// rows stored bottom-up.
void bmpHeader(uint8_t (&h)[kBmpHeaderBytes], uint32_t w, uint32_t height, uint32_t fileSize) {
    memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, fileSize);
    put32(h + 10, kBmpHeaderBytes);
    put32(h + 14, kBmpInfoHeaderBytes);
    put32(h + 18, w);
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, 32);
}

// A mapped allocation read sample by sample. Every read is bounded by the
// allocation's size: a layout that claims more rows or a wider pitch than
// the allocation holds reads black rather than past the mapping.
struct Mapped {
    const uint8_t* base = nullptr;
    uint64_t size = 0;
    uint8_t byte(uint64_t at) const { return at < size ? base[at] : 0; }
    uint32_t word16(uint64_t at) const { return byte(at) | uint32_t(byte(at + 1)) << 8; }
    uint32_t word32(uint64_t at) const { return word16(at) | word16(at + 2) << 16; }
};

// The surface as the readers see it.
struct Layout {
    uint32_t w, h, pitch, format;
    bool tiled, variant;
    // Byte of element (x, y) of elementBytes = 2^f bytes; H as VPPTiledOffset
    // takes it.
    uint64_t at(uint32_t x, uint32_t y, uint32_t f, uint32_t H) const {
        if (!tiled) return uint64_t(y) * pitch + (uint64_t(x) << f);
        return VPPTiledOffset(x, y, 0, w, H, f, format == HSF_NV12 || format == HSF_P010);
    }
    uint32_t h16() const { return (h + 15) / 16 * 16; }
};

uint32_t clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : uint32_t(v); }
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// Full-range BT.601, single precision.
uint32_t fullRange(uint32_t y, uint32_t u, uint32_t v) {
    const float Y = float(y), U = float(u) - 128.0f, V = float(v) - 128.0f;
    return rgb(clamp255(Y + 1.402f * V), clamp255(Y - 0.34414f * U - 0.71414f * V), clamp255(Y + 1.772f * U));
}

// Limited-range BT.601, double precision.
uint32_t limitedRange(uint32_t y, uint32_t u, uint32_t v) {
    const double Y = 1.164 * (double(y) - 16.0), U = double(u) - 128.0, V = double(v) - 128.0;
    return rgb(clamp255(Y + 1.596 * V), clamp255(Y - 0.813 * V - 0.391 * U), clamp255(Y + 2.018 * U));
}

using Reader = void (*)(const Mapped&, const Layout&, uint32_t* pixels);

// Chroma element of pixel x in the tiled 4:2:0 layout: the U of each pair
// of 16-element groups sits 8 elements before its V.
uint32_t tiledChromaElement(uint32_t x) { return (x & ~15u) + ((x >> 1) & 7u); }

void readTiledNv12(const Mapped& m, const Layout& s, uint32_t* out) {
    // The V-first variant has no tiled layout the reader knows: black.
    if (s.variant) return;
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint32_t Y = m.byte(s.at(x, y, 0, s.h16()));
            const uint32_t c = tiledChromaElement(x), row = s.h16() + y / 2;
            const uint32_t U = m.byte(s.at(c, row, 0, s.h)), V = m.byte(s.at(c + 8, row, 0, s.h));
            out[size_t(y) * s.w + x] = limitedRange(Y, U, V);
        }
}

void readLinearNv12(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint64_t pair = s.at(x & ~1u, s.h + y / 2, 0, 0);
            uint32_t U = m.byte(pair), V = m.byte(pair + 1);
            if (s.variant) std::swap(U, V);
            out[size_t(y) * s.w + x] = fullRange(m.byte(s.at(x, y, 0, 0)), U, V);
        }
}

// Packed 4:2:2: the byte positions of Y0, U, Y1, V in a pair.
template <uint32_t Y0, uint32_t U, uint32_t Y1, uint32_t V>
void readPacked422(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; x += 2) {
            // Tiled: two-byte elements, the pair's second half in the next.
            const uint64_t first = s.at(x, y, 1, s.h), second = s.at(x + 1, y, 1, s.h);
            auto pick = [&](uint32_t i) { return m.byte(i < 2 ? first + i : second + i - 2); };
            const uint32_t u = pick(U), v = pick(V);
            out[size_t(y) * s.w + x] = fullRange(pick(Y0), u, v);
            if (x + 1 < s.w) out[size_t(y) * s.w + x + 1] = fullRange(pick(Y1), u, v);
        }
}

// 8-bit RGB: the byte positions of R, G and B in the four-byte element.
template <uint32_t R, uint32_t G, uint32_t B>
void readRgb8(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint64_t e = s.at(x, y, 2, s.h);
            out[size_t(y) * s.w + x] = rgb(m.byte(e + R), m.byte(e + G), m.byte(e + B));
        }
}

// 10-bit RGB: the low bit of the red and of the blue channel.
template <uint32_t RedLo, uint32_t BlueLo>
void readRgb10(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint32_t e = m.word32(s.at(x, y, 2, s.h));
            out[size_t(y) * s.w + x] =
                (e >> 30) << 24 | rgb((e >> (RedLo + 2)) & 0xFF, (e >> 12) & 0xFF, (e >> (BlueLo + 2)) & 0xFF);
        }
}

void readAyuv(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint64_t e = s.at(x, y, 2, s.h);
            out[size_t(y) * s.w + x] =
                uint32_t(m.byte(e + 3)) << 24 | fullRange(m.byte(e + 2), m.byte(e + 1), m.byte(e));
        }
}

void readUyva(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint32_t e = m.word32(s.at(x, y, 2, s.h));
            out[size_t(y) * s.w + x] = fullRange((e >> 12) & 0xFF, (e >> 2) & 0xFF, (e >> 22) & 0xFF);
        }
}

// 16-bit samples, each taken as its high byte.
void readP010(const Mapped& m, const Layout& s, uint32_t* out) {
    for (uint32_t y = 0; y < s.h; ++y)
        for (uint32_t x = 0; x < s.w; ++x) {
            uint64_t luma, u, v;
            if (s.tiled) {
                const uint32_t c = tiledChromaElement(x), row = s.h16() + y / 2;
                luma = s.at(x, y, 1, s.h16());
                u = s.at(c, row, 1, s.h16());
                v = s.at(c + 8, row, 1, s.h16());
            } else {
                luma = s.at(x, y, 1, 0);
                u = uint64_t(s.h + y / 2) * s.pitch + 4 * (x / 2);
                v = u + 2;
            }
            out[size_t(y) * s.w + x] = fullRange(m.byte(luma + 1), m.byte(u + 1), m.byte(v + 1));
        }
}

Reader readerFor(uint32_t format, bool tiled, bool videoCompressed) {
    if (videoCompressed) return readTiledNv12;
    switch (format) {
    case HSF_NV12: return tiled ? readTiledNv12 : readLinearNv12;
    case HSF_YUYV:
    case HSF_G8R8_G8B8_UNORM: return readPacked422<0, 1, 2, 3>;
    case HSF_UYVY:
    case HSF_R8G8_B8G8_UNORM: return readPacked422<1, 0, 3, 2>;
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM: return readRgb8<0, 1, 2>;
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM: return readRgb8<2, 1, 0>;
    case HSF_R10G10B10A2_UNORM: return readRgb10<0, 20>;
    case HSF_B10G10R10A2_UNORM: return readRgb10<20, 0>;
    case HSF_AYUV_VIDEO: return readAyuv;
    case HSF_UYVA1010102_VIDEO: return readUyva;
    case HSF_P010: return readP010;
    default: return nullptr;
    }
}

void unmap(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* a) {
    __SvcAllocation* handle = a->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock(server->pService, &unlock);
}

// Maps an allocation for reading: 0 and the mapping, or the core's status.
CORE_STATUS mapForReading(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* a, Mapped* out) {
    if (!a->hAllocation) return CORE_ERR_FAILED;
    MMARG_LOCK lock{};
    lock.allocation = a->hAllocation;
    const CORE_STATUS status = mmLock(server->pService, &lock);
    if (coreFailed(status)) return status;
    if (!lock.cpuAddress) {
        unmap(server, a);
        return CORE_ERR_FAILED;
    }
    out->base = reinterpret_cast<const uint8_t*>(uintptr_t(lock.cpuAddress));
    out->size = a->desc.size;
    return 0;
}

// A surface the CPU cannot see is copied by the VPP into memory it can.
struct CpuCopy {
    CIL2Server_v7q* server;
    VPM9_MemMan_v7q memMan{};
    MM_ALLOCATION_V7Q allocation{};
    bool memManUp = false;

    explicit CpuCopy(CIL2Server_v7q* s) : server(s) {}
    ~CpuCopy() {
        if (allocation.hAllocation) memMan.DestroyAllocation(&allocation);
        if (memManUp) memMan.Destroy();
    }
    // The copy's record stands in for the source's; false when it cannot be
    // had (the dump then reads black).
    bool make(RM_RESOURCE_V7Q* r, MM_ALLOCATION_V7Q* source) {
        if (memMan.Init(server, kCopyMemManFlags, r->Width, r->Height, kCopyMemManFourth) != 0) return false;
        memManUp = true;
        if (coreFailed(memMan.CreateAllocation(&allocation, source->desc.size, kCopyPool, 0, 0, 0))) return false;
        void* cpu = nullptr;
        memMan.GetBuffer(&allocation, &cpu, 0, 0, 0);
        if (cpu) memset(cpu, 0, allocation.desc.size);
        memMan.ReleaseBuffer(&allocation);
        VPPVideoCopy(server, &memMan, nullptr, source, &allocation);
        return true;
    }
};

}  // namespace

uint32_t vpmi9_DumpResourceLinearToFile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t index,
                                        const char* path) {
    // A resource without the allocation asked for has nothing to read.
    if (!server || !resource || !resource->pAllocation || index >= resource->AllocationCount || !path) return 1;
    const uint32_t w = resource->Width, h = resource->Height;
    const uint64_t pixelBytes = uint64_t(w) * h * 4;
    // The file's size field is 32 bits: a larger picture cannot be written.
    if (pixelBytes + kBmpHeaderBytes > UINT32_MAX) return 1;
    MM_ALLOCATION_V7Q allocation = resource->pAllocation[index];

    OsFileRecord* file = osOpenFile(path, OS_FILE_DUMP, 0);
    if (!file) return 1;
    void* block = nullptr;
    if (pixelBytes && (osAllocMem(uint32_t(pixelBytes), VPP_RECORD_TAG, &block) != OS_OK || !block)) {
        osCloseFile(file);
        return 1;
    }
    auto* pixels = static_cast<uint32_t*>(block);
    if (pixels) memset(pixels, 0, pixelBytes);

    CpuCopy copy(server);
    if (!rmIsCpuVisible(resource) && copy.make(resource, &allocation)) allocation = copy.allocation;

    const bool videoCompressed = vppCompressFormat(resource) != 0 && !vppForceUncompress(resource);
    const Reader reader = readerFor(resource->Format, vppTiled(resource), videoCompressed);
    if (reader && pixels) {
        const uint32_t pitch = vppPitch(resource, index) ? vppPitch(resource, index) : vppPitch(resource, 0);
        const Layout layout{w,
                            h,
                            pitch,
                            uint32_t(resource->Format),
                            vppTiled(resource) || videoCompressed,
                            (resource->Flags & VPP_NV12_VU_ORDER) != 0};
        Mapped m;
        if (mapForReading(server, &allocation, &m) == 0) {
            reader(m, layout, pixels);
            unmap(server, &allocation);
        }
    }
    if (reader) {
        uint8_t header[kBmpHeaderBytes];
        bmpHeader(header, w, h, uint32_t(pixelBytes + kBmpHeaderBytes));
        osWriteFile(file, 0, kBmpHeaderBytes, header);
        for (uint32_t i = 0; i < h && w; ++i)
            osWriteFile(file, kBmpHeaderBytes + 4 * w * i, 4 * w, pixels + size_t(h - 1 - i) * w);
    }
    osCloseFile(file);
    osFreeMem(block);
    return 0;
}

uint32_t vpmi9_DumpAllocationToFile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t index, const char* path,
                                    uint32_t length) {
    if (!server || !resource || !resource->pAllocation || index >= resource->AllocationCount || !path) return 1;
    const MM_ALLOCATION_V7Q* a = &resource->pAllocation[index];
    OsFileRecord* file = osOpenFile(path, OS_FILE_DUMP, 0);
    if (!file) return 1;
    Mapped m;
    const CORE_STATUS status = mapForReading(server, a, &m);
    if (coreFailed(status)) {
        osCloseFile(file);
        return status;
    }
    // Never more than the allocation holds.
    const uint32_t bytes = length == 0 ? uint32_t(m.size) : uint32_t(std::min<uint64_t>(length, m.size));
    if (bytes) osWriteFile(file, 0, bytes, m.base);
    osCloseFile(file);
    unmap(server, a);
    return 0;
}
