// Copy kernels of the CPU path.
//
// A pixel's byte offset is a sum of three independent parts: one from x, one
// from y and one from the sample. The tiled rule interleaves the bits of x
// and y, exchanges bits inside a unit and adds a tile number made of an x
// part and a y part; all of these keep the x bits and the y bits apart. So
// the kernel asks the layout for the x parts of a strip of columns once, for
// the y part once per row, and copies with two table loads and an add per
// pixel instead of running the full rule for every pixel of a texture upload.
#include <array>
#include <cstring>

#include "core/chip/blt_cpu.h"
#include "core/chip/rm_resource_layout.h"

namespace {

// Columns whose x parts are looked up together; sized to stay on the stack.
constexpr uint32_t kStrip = 1024;
// Rows copied together.
constexpr uint32_t kRowChunk = 256;
constexpr uint32_t kBand = 8;

uint32_t addr(const BltCpuSide& s, uint32_t x, uint32_t y, uint32_t sample) {
    return rmiCalcAddrOffset_v7q(s.server, s.resource, s.sub, s.sub->pSliceInfo, s.bitCount, x, y, sample);
}

void forceAlpha(uint8_t* pixel, uint32_t bits) {
    switch (bits) {
    case 32: pixel[3] = 0xFF; break;
    case 64: pixel[6] = pixel[7] = 0xFF; break;
    // 96-bit pixels sit in 128-bit places: the fourth dword beside them, as
    // for 128-bit pixels the upper half of their second 64 bits.
    case 96:
    case 128: std::memset(pixel + 12, 0xFF, 4); break;
    default: break;
    }
}

template <uint32_t Bytes>
void copyStrip(uint8_t* dstRow, const uint8_t* srcRow, const uint32_t* xd, const uint32_t* xs, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) std::memcpy(dstRow + xd[i], srcRow + xs[i], Bytes);
}

void copyStripAny(uint8_t* dstRow, const uint8_t* srcRow, const uint32_t* xd, const uint32_t* xs, uint32_t n,
                  uint32_t bytes) {
    switch (bytes) {
    case 1: return copyStrip<1>(dstRow, srcRow, xd, xs, n);
    case 2: return copyStrip<2>(dstRow, srcRow, xd, xs, n);
    case 4: return copyStrip<4>(dstRow, srcRow, xd, xs, n);
    case 8: return copyStrip<8>(dstRow, srcRow, xd, xs, n);
    case 16: return copyStrip<16>(dstRow, srcRow, xd, xs, n);
    default:
        for (uint32_t i = 0; i < n; ++i) std::memmove(dstRow + xd[i], srcRow + xs[i], bytes);
    }
}

uint32_t rowOf(uint32_t y, uint32_t r, bool flip) { return flip ? y - 1 - r : y + r; }

// Whether every even column of the strip and the one after it lie side by
// side on both sides: then pixels move in pairs, as one wider unit.
bool pairsAdjacent(const uint32_t* xs, const uint32_t* xd, uint32_t n, uint32_t bytes) {
    if (n < 2) return false;
    for (uint32_t i = 0; i + 1 < n; i += 2)
        if (xs[i + 1] != xs[i] + bytes || xd[i + 1] != xd[i] + bytes) return false;
    return true;
}

// Moves pairs of units over a band of rows: entry 2i of the tables is the
// first column of pair i.
template <uint32_t Bytes, uint32_t Band>
void copyPairBandFixed(uint8_t* const* dstRow, const uint8_t* const* srcRow, const uint32_t* xd, const uint32_t* xs,
                       uint32_t pairs) {
    uint8_t* d[Band];
    const uint8_t* s[Band];
    for (uint32_t k = 0; k < Band; ++k) d[k] = dstRow[k], s[k] = srcRow[k];
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t od = xd[2 * i], os = xs[2 * i];
        for (uint32_t k = 0; k < Band; ++k) std::memcpy(d[k] + od, s[k] + os, 2 * Bytes);
    }
}

template <uint32_t Bytes>
void copyPairBandT(uint8_t* const* dstRow, const uint8_t* const* srcRow, uint32_t band, const uint32_t* xd,
                   const uint32_t* xs, uint32_t pairs) {
    uint32_t k = 0;
    for (; k + 4 <= band; k += 4) copyPairBandFixed<Bytes, 4>(dstRow + k, srcRow + k, xd, xs, pairs);
    for (; k < band; ++k) copyPairBandFixed<Bytes, 1>(dstRow + k, srcRow + k, xd, xs, pairs);
}

void copyPairBand(uint8_t* const* dstRow, const uint8_t* const* srcRow, uint32_t band, const uint32_t* xd,
                  const uint32_t* xs, uint32_t pairs, uint32_t bytes) {
    switch (bytes) {
    case 1: return copyPairBandT<1>(dstRow, srcRow, band, xd, xs, pairs);
    case 2: return copyPairBandT<2>(dstRow, srcRow, band, xd, xs, pairs);
    case 4: return copyPairBandT<4>(dstRow, srcRow, band, xd, xs, pairs);
    default: return copyPairBandT<8>(dstRow, srcRow, band, xd, xs, pairs);
    }
}

}  // namespace

void bltCpuCopyUnits(const BltCpuSide& src, uint64_t srcSliceOffset, const BltCpuSide& dst, uint64_t dstSliceOffset,
                     const BltCpuRect& rect, const BltCpuUnit& unit) {
    if (rect.width == 0 || rect.height == 0 || unit.bytes == 0) return;
    const uint32_t originS = addr(src, 0, 0, 0);
    const uint32_t originD = addr(dst, 0, 0, 0);
    const uint32_t samples = rect.samples ? rect.samples : 1;
    const bool pairSized = !unit.forceAlphaBits && unit.bytes <= 8 && (unit.bytes & (unit.bytes - 1)) == 0;
    std::array<uint32_t, kStrip> xs, xd;
    std::array<uint32_t, kRowChunk> ys, yd;
    for (uint32_t r0 = 0; r0 < rect.height; r0 += kRowChunk) {
        const uint32_t rows = rect.height - r0 < kRowChunk ? rect.height - r0 : kRowChunk;
        for (uint32_t k = 0; k < rows; ++k) {
            ys[k] = addr(src, 0, rowOf(rect.srcY, r0 + k, rect.srcFlip), 0) - originS;
            yd[k] = addr(dst, 0, rowOf(rect.dstY, r0 + k, rect.dstFlip), 0) - originD;
        }
        for (uint32_t x0 = 0; x0 < rect.width; x0 += kStrip) {
            const uint32_t n = rect.width - x0 < kStrip ? rect.width - x0 : kStrip;
            for (uint32_t i = 0; i < n; ++i) {
                xs[i] = addr(src, rect.srcX + x0 + i, 0, 0) + unit.srcByte;
                xd[i] = addr(dst, rect.dstX + x0 + i, 0, 0) + unit.dstByte;
            }
            // Pairs when they are adjacent on both sides; an odd last column
            // moves on its own. Rows go in bands so that the units of a tile
            // are filled while they are in the cache.
            const bool pairs = pairSized && pairsAdjacent(xs.data(), xd.data(), n & ~1u, unit.bytes);
            for (uint32_t s = 0; s < samples; ++s) {
                const uint8_t* srcBase = src.base + srcSliceOffset + (s ? addr(src, 0, 0, s) - originS : 0);
                uint8_t* dstBase = dst.base + dstSliceOffset + (s ? addr(dst, 0, 0, s) - originD : 0);
                for (uint32_t b0 = 0; b0 < rows; b0 += kBand) {
                    const uint32_t band = rows - b0 < kBand ? rows - b0 : kBand;
                    std::array<const uint8_t*, kBand> srcRow;
                    std::array<uint8_t*, kBand> dstRow;
                    for (uint32_t k = 0; k < band; ++k) {
                        srcRow[k] = srcBase + ys[b0 + k];
                        dstRow[k] = dstBase + yd[b0 + k];
                    }
                    if (pairs) {
                        copyPairBand(dstRow.data(), srcRow.data(), band, xd.data(), xs.data(), n / 2, unit.bytes);
                        if (n & 1)
                            for (uint32_t k = 0; k < band; ++k)
                                copyStripAny(dstRow[k], srcRow[k], xd.data() + n - 1, xs.data() + n - 1, 1,
                                             unit.bytes);
                        continue;
                    }
                    for (uint32_t k = 0; k < band; ++k) {
                        copyStripAny(dstRow[k], srcRow[k], xd.data(), xs.data(), n, unit.bytes);
                        if (unit.forceAlphaBits)
                            for (uint32_t i = 0; i < n; ++i)
                                forceAlpha(dstRow[k] + xd[i] - unit.dstByte, unit.forceAlphaBits);
                    }
                }
            }
        }
    }
}

void bltCpuCopyRows(const BltCpuSide& src, const BltCpuSide& dst, const BltCpuRect& rect, uint64_t srcSliceOffset,
                    uint64_t dstSliceOffset) {
    const uint64_t rowBytes = (uint64_t(rect.width) * src.bitCount + 7) / 8;
    const uint64_t srcColumn = (uint64_t(rect.srcX) * src.bitCount + 7) / 8;
    const uint64_t dstColumn = (uint64_t(rect.dstX) * dst.bitCount + 7) / 8;
    for (uint32_t r = 0; r < rect.height; ++r) {
        const uint64_t sy = rowOf(rect.srcY, r, rect.srcFlip);
        const uint64_t dy = rowOf(rect.dstY, r, rect.dstFlip);
        std::memmove(dst.base + dstSliceOffset + dy * dst.sub->RowPitch + dstColumn,
                     src.base + srcSliceOffset + sy * src.sub->RowPitch + srcColumn, rowBytes);
    }
}
