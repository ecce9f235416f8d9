// Encoder input conversion and upload.
#include "Server/vpm/Video/vpm_encode_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kTileBytes = 65536;
constexpr uint32_t kPoolCached = 4;

uint32_t pitchOf(uint32_t width) { return (2 * width + 255) / 256 * 256; }
uint32_t bitOf(uint32_t v, uint32_t k) { return (v >> k) & 1; }
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Rows of packed 32-bit pixels on a 256-byte pitch.
void copyRows32(uint32_t width, uint32_t rows, const uint8_t* source, uint8_t* destination, uint32_t firstRow,
                uint32_t rowStep) {
    const uint32_t bytes = width * 4, pitch = (bytes + 255) / 256 * 256;
    for (uint32_t r = 0; r < rows; ++r)
        memcpy(destination + size_t(firstRow + r * rowStep) * pitch, source + size_t(r) * bytes, bytes);
}

// The bytes of the tiled layout of an H.264 picture of w16 x h16.
uint32_t tiledBytes(uint32_t w16, uint32_t h16) {
    return (ceilDiv(h16 + 16 * ceilDiv(h16, 32), 256) * ceilDiv(w16, 256) * kTileBytes) & 0x1fff0000;
}

}  // namespace

uint32_t vpmi9_TiledLumaOffset(uint32_t x, uint32_t y, uint32_t tilesPerRow) {
    uint32_t in = 0;
    for (uint32_t k = 0; k < 8; ++k) in |= bitOf(x, k) << (2 * k) | bitOf(y, k) << (2 * k + 1);
    return ((y / 256) * tilesPerRow + x / 256) * kTileBytes + in;
}

uint32_t vpmi9_TiledChromaOffset(uint32_t c, uint32_t Y, uint32_t plane, uint32_t tilesPerRow) {
    // From bit 0: c0 Y0 c1 Y1 c2 Y2 plane c3 Y3 Y4 c4 Y5 c5 Y6 c6 Y7.
    const uint32_t in = bitOf(c, 0) | bitOf(Y, 0) << 1 | bitOf(c, 1) << 2 | bitOf(Y, 1) << 3 | bitOf(c, 2) << 4 |
                        bitOf(Y, 2) << 5 | (plane & 1) << 6 | bitOf(c, 3) << 7 | bitOf(Y, 3) << 8 | bitOf(Y, 4) << 9 |
                        bitOf(c, 4) << 10 | bitOf(Y, 5) << 11 | bitOf(c, 5) << 12 | bitOf(Y, 6) << 13 |
                        bitOf(c, 6) << 14 | bitOf(Y, 7) << 15;
    return ((Y / 256) * tilesPerRow + c / 128) * kTileBytes + in;
}

uint32_t vpmi9_Swizzle4KB(uint32_t offset) {
    const uint32_t bit9 = bitOf(offset, 12), bit12 = bitOf(offset, 8) ^ bitOf(offset, 9);
    return (offset & ~((1u << 9) | (1u << 12))) | bit9 << 9 | bit12 << 12;
}

void vpmi9_TileYuv420(uint32_t w, uint32_t h, const uint8_t* src, uint8_t* dst, uint32_t swizzle) {
    const uint32_t tiles = (w + 255) / 256;
    auto store = [&](uint32_t offset, uint8_t value) { dst[swizzle ? vpmi9_Swizzle4KB(offset) : offset] = value; };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) store(vpmi9_TiledLumaOffset(x, y, tiles), src[size_t(y) * w + x]);
    const size_t luma = size_t(w) * h, chroma = luma / 4;
    const uint32_t chromaTop = (h + 15) & ~15u;
    for (uint32_t r = 0; r < h / 2; ++r)
        for (uint32_t c = 0; c < w / 2; ++c) {
            const size_t at = size_t(r) * (w / 2) + c;
            store(vpmi9_TiledChromaOffset(c, chromaTop + r, 0, tiles), src[luma + at]);
            store(vpmi9_TiledChromaOffset(c, chromaTop + r, 1, tiles), src[luma + chroma + at]);
        }
}

void vpmi9_Yuv420ToPacked422(uint32_t w, uint32_t h, const uint8_t* src, uint8_t* dst) {
    const size_t p = pitchOf(w), luma = size_t(w) * h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) dst[y * p + 2 * x] = src[size_t(y) * w + x];
    for (uint32_t r = 0; r < h / 2; ++r)
        for (uint32_t c = 0; c < w / 2; ++c) {
            const size_t at = size_t(r) * (w / 2) + c;
            for (uint32_t row : {2 * r, 2 * r + 1}) {
                dst[row * p + 4 * c + 1] = src[luma + at];
                dst[row * p + 4 * c + 3] = src[luma * 5 / 4 + at];
            }
        }
}

void vpmi9_Yuv422ToPacked422(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst) {
    if (height <= 0 || width <= 0) return;
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    const size_t p = pitchOf(w), luma = size_t(w) * h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) dst[y * p + 2 * x] = src[size_t(y) * w + x];
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w / 2; ++c) {
            const size_t at = size_t(r) * (w / 2) + c;
            dst[r * p + 4 * c + 1] = src[luma + at];
            dst[r * p + 4 * c + 3] = src[luma * 3 / 2 + at];
        }
}

void vpmi9_SplitFieldRows(uint32_t w, uint32_t h, uint8_t* buffer, uint32_t top) {
    const size_t p = pitchOf(w);
    auto* spread = static_cast<uint8_t*>(calloc(2 * h, p ? p : 1));
    if (spread == nullptr) return;
    for (uint32_t r = 0; r < h; ++r) memcpy(spread + (2 * r + (top ? 0 : 1)) * p, buffer + r * p, p);
    memcpy(buffer, spread, 2 * p * h);
    free(spread);
}

void vpmi9_UploadThroughTempAllocation(VatUploadRecord* rec, uint32_t length, const uint8_t* source,
                                       const void* copyContext, RM_RESOURCE_V7Q* target) {
    rec->uploadedThroughTemp = 1;
    MM_ALLOCATION_V7Q* destination = vpmSubResourceAllocation(target, 0);
    if (destination == nullptr) return;
    const uint32_t size = uint32_t(destination->desc.size);
    MM_ALLOCATION_V7Q& temp = rec->temporary;
    if (temp.hAllocation && temp.desc.size < size) {
        rec->memMan->DestroyAllocation(&temp);
        temp = {};
    }
    if (!temp.hAllocation && rec->memMan->CreateAllocation(&temp, size, kPoolCached, 0, 1, 0) != CORE_OK) return;
    void* cpu = nullptr;
    rec->memMan->GetBuffer(&temp, &cpu, 0, 0, 0);
    if (cpu == nullptr) return;
    memset(cpu, 0, size);
    // The caller's length is bounded by what the allocation holds.
    memcpy(cpu, source, length < size ? length : size);
    rec->memMan->ReleaseBuffer(&temp);
    VPPVideoCopy(rec->server, rec->memMan, copyContext, &temp, destination);
    rec->memMan->DestroyAllocation(&temp);
    temp = {};
}

namespace {

constexpr uint32_t kLargestSide = 1u << 20;

uint64_t roundUp256(uint64_t v) { return (v + 255) / 256 * 256; }

void rows32(VpmConversion* c, uint32_t w, uint32_t rows, uint32_t firstRow, uint32_t step) {
    *c = {VpmConversion::Rows32, w, rows, firstRow, step, 0, 0, 0, 0, 0};
    c->sourceBytes = uint64_t(4) * w * rows;
    c->destinationBytes = rows ? (firstRow + uint64_t(rows - 1) * step + 1) * roundUp256(uint64_t(4) * w) : 0;
}

void packed(VpmConversion* c, VpmConversion::Kind kind, uint32_t w, uint32_t h) {
    *c = {kind, w, h, 0, 0, 0, 0, 0, 0, 0};
    const uint64_t luma = uint64_t(w) * h;
    // The two chroma planes follow the luma, each a quarter (4:2:0) or a
    // half (4:2:2) of it.
    c->sourceBytes = kind == VpmConversion::Packed420 ? luma * 5 / 4 + uint64_t(h / 2) * (w / 2)
                                                      : luma * 3 / 2 + uint64_t(h) * (w / 2);
    c->destinationBytes = roundUp256(2 * uint64_t(w)) * h;
}

void fieldRows(VpmConversion* c, uint32_t topField) {
    c->fields = 1;
    c->topField = uint8_t(topField);
    c->destinationBytes = 2 * roundUp256(2 * uint64_t(c->width)) * c->height;
}

void tiled(VpmConversion* c, uint32_t w, uint32_t h, uint32_t uploadBytes) {
    *c = {VpmConversion::Tiled420, w, h, 0, 0, 0, 0, uploadBytes, 0, 0};
    const uint64_t luma = uint64_t(w) * h, tiles = (uint64_t(w) + 255) / 256;
    c->sourceBytes = luma + luma / 4 + uint64_t(h / 2) * (w / 2);
    // The chroma rows start on the 16-row boundary after the luma; a 4 KB
    // swizzle stays inside its tile.
    const uint64_t lumaBytes = (uint64_t(h) + 255) / 256 * tiles * kTileBytes;
    const uint64_t lastChromaRow = ((uint64_t(h) + 15) & ~uint64_t(15)) + h / 2;
    const uint64_t chromaBytes = h / 2 ? ((lastChromaRow - 1) / 256 + 1) * tiles * kTileBytes : 0;
    c->destinationBytes = std::max({lumaBytes, chromaBytes, uint64_t(uploadBytes)});
}

}  // namespace

bool vpmi9_PlanConversion(uint32_t type, const uint8_t* p, uint32_t parameterBytes, uint32_t length, bool compressInput,
                          VpmConversion* c) {
    *c = {};
    auto copy = [&](VpmConversion::Kind kind) {
        *c = {kind, 0, 0, 0, 0, 0, 0, 0, length, length};
        return true;
    };
    const uint32_t w16 = parameterBytes > 3 ? (p[2] + 1u) * 16 : 0, h16 = parameterBytes > 3 ? (p[3] + 1u) * 16 : 0;
    switch (type) {
    case 23: {
        if (parameterBytes < 55) return false;
        if (p[5] == 255) return copy(VpmConversion::Copy);
        if (p[7] & 0x80) {
            const uint32_t n = tiledBytes(w16, h16);
            *c = {VpmConversion::SkipHeader, w16, h16, 0, 0, 0, 0, 0, uint64_t(n) + 24, n};
            return true;
        }
        const bool argb = (p[51] & 0x80) != 0, yuv422 = (p[54] & 0x40) != 0;
        if ((p[44] & 3) == 1) {
            const uint32_t hf = ceilDiv(p[3] + 1u, 2) * 16;
            const uint32_t topField = (p[44] >> 2) & 1;
            if (argb) {
                rows32(c, w16, hf, topField ? 0 : 1, 2);
                return true;
            }
            packed(c, yuv422 ? VpmConversion::Packed422 : VpmConversion::Packed420, w16, hf);
            fieldRows(c, topField);
            return true;
        }
        if (argb)
            rows32(c, w16, h16, 0, 1);
        else if (yuv422)
            packed(c, VpmConversion::Packed422, w16, h16);
        else
            tiled(c, w16, h16, compressInput ? tiledBytes(w16, h16) : 0);
        return true;
    }
    case 37:
        if (parameterBytes < 52) return false;
        if (p[51] & 0x80)
            rows32(c, w16, h16, 0, 1);
        else if (p[10] & 0x08)
            packed(c, VpmConversion::Packed422, w16, h16);
        else
            tiled(c, w16, h16, 0);
        return true;
    case 38: {
        if (parameterBytes < 44) return false;
        if (p[43] == 255) return copy(VpmConversion::Copy);
        uint32_t widthWord = 0, heightWord = 0;
        memcpy(&widthWord, p + 8, 4);
        memcpy(&heightWord, p + 12, 4);
        const uint64_t rows = (uint64_t(heightWord) + 1) * (p[22] == 1 ? 8 : 16);
        const uint64_t width = (uint64_t(widthWord) + 1) * 16;
        if (rows > kLargestSide || width > kLargestSide) return false;
        if (p[40] & 1)
            rows32(c, uint32_t(width), uint32_t(rows), 0, 1);
        else
            packed(c, VpmConversion::Packed422, uint32_t(width), uint32_t(rows));
        return true;
    }
    case 42: {
        if (parameterBytes < 52) return false;
        if (p[5] == 255) return copy(VpmConversion::Copy);
        const uint32_t width = uint32_t(p[0] | p[1] << 8), height = uint32_t(p[2] | p[3] << 8);
        const uint32_t wa = (width + 7) / 8 * 8, ha = (height + 7) & ~7u;
        if (p[51] & 0x80) {
            rows32(c, wa, ha, 0, 1);
        } else if (p[49] & 1) {
            packed(c, VpmConversion::Packed422, wa, ha);
        } else {
            const uint32_t n = compressInput ? ceilDiv(16 * ceilDiv(ha, 16) + 16 * ceilDiv(ha / 2, 16), 256) *
                                                   ceilDiv((wa + 15) & ~15u, 256) * kTileBytes
                                             : 0;
            tiled(c, wa, ha, n);
        }
        return true;
    }
    default: return true;
    }
}

void vpmi9_ConvertAndUploadSurface(VatUploadRecord* rec, uint32_t type, const uint8_t* src, uint8_t* dst,
                                   const uint8_t* p, uint32_t swizzle, uint32_t length, const void* copyContext,
                                   RM_RESOURCE_V7Q* target) {
    rec->uploadedThroughTemp = 0;
    const bool compressInput = rec->server && rec->server->options.EncInputCompression;
    VpmConversion c;
    if (!vpmi9_PlanConversion(type, p, UINT32_MAX, length, compressInput, &c)) return;
    switch (c.kind) {
    case VpmConversion::None: return;
    case VpmConversion::Copy: memcpy(dst, src, length); return;
    case VpmConversion::SkipHeader: memcpy(dst, src + 24, size_t(c.destinationBytes)); return;
    case VpmConversion::Rows32: copyRows32(c.width, c.height, src, dst, c.firstRow, c.rowStep); return;
    case VpmConversion::Packed422:
    case VpmConversion::Packed420:
        if (c.kind == VpmConversion::Packed422)
            vpmi9_Yuv422ToPacked422(int32_t(c.width), int32_t(c.height), src, dst);
        else
            vpmi9_Yuv420ToPacked422(c.width, c.height, src, dst);
        if (c.fields) vpmi9_SplitFieldRows(c.width, c.height, dst, c.topField);
        return;
    case VpmConversion::Tiled420:
        vpmi9_TileYuv420(c.width, c.height, src, dst, swizzle);
        if (c.uploadBytes) vpmi9_UploadThroughTempAllocation(rec, c.uploadBytes, dst, copyContext, target);
        return;
    }
}
