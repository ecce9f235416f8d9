// Copy kernels of the CPU path.
//
// A pixel's byte offset is a sum of three independent parts: one from x, one
// from y and one from the sample. The tiled rule interleaves the bits of x
// and y, exchanges bits inside a unit and adds a tile number made of an x
// part and a y part; every bit of x (and of y) moves on its own, to its own
// place or into the tile number. So the part of a coordinate is the sum of
// the parts of its set bits: the kernel asks the layout once per bit, builds
// offset tables for a strip of columns and a chunk of rows from those, and
// copies with two table loads and an add per pixel instead of running the
// full rule for every pixel of a texture upload. The ends of every table are
// checked against the rule itself; a layout that does not decompose this way
// is addressed pixel by pixel through the rule. Between a linear and a
// single-sampled tiled side, the whole tiled lines of a rectangle go through
// the line kernels (blt_cpu_lines.cpp), its edges pixel by pixel.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/chip/blt_cpu.h"
#include "core/services/cpum_maths.h"
#include "core/chip/blt_cpu_lines.h"
#include "core/chip/rm_resource_layout.h"

namespace {

// Columns whose x parts are looked up together: a row of a 2048-pixel
// texture, so that the linear side runs straight for as long as it can;
// the two tables still fit the stack.
constexpr uint32_t kStrip = 2048;
// Rows copied together.
constexpr uint32_t kRowChunk = 128;
constexpr uint32_t kBand = 8;
// Copies this large stream their destination past the caches.
constexpr uint64_t kStreamBytes = 4u << 20;

uint32_t addr(const BltCpuSide& s, uint32_t x, uint32_t y, uint32_t sample) {
    return rmiCalcAddrOffset_v7q(s.server, s.resource, s.sub, s.sub->pSliceInfo, s.bitCount, x, y, sample);
}

// The parts of each bit of x and of y of one side.
struct Basis {
    const BltCpuSide* side;
    uint32_t origin;
    std::array<uint32_t, 32> x, y;
    bool exact = true;  // the layout decomposes; else every entry asks the rule

    explicit Basis(const BltCpuSide& s) : side(&s), origin(addr(s, 0, 0, 0)) {
        for (uint32_t b = 0; b < 32; ++b) {
            x[b] = addr(s, 1u << b, 0, 0) - origin;
            y[b] = addr(s, 0, 1u << b, 0) - origin;
        }
    }
    static uint32_t sum(const std::array<uint32_t, 32>& part, uint32_t v) {
        uint32_t r = 0;
        for (; v; v &= v - 1) r += part[uint32_t(__builtin_ctz(v))];
        return r;
    }
    uint32_t column(uint32_t v) const { return exact ? sum(x, v) : addr(*side, v, 0, 0) - origin; }
    // out[i] = add + the part of column v0 + i. Going from v to v + 1 clears
    // the trailing ones of v and sets the bit above them, so each entry
    // costs one step from the one before.
    void columns(uint32_t v0, uint32_t n, uint32_t add, uint32_t* out) const {
        if (!exact) {
            for (uint32_t i = 0; i < n; ++i) out[i] = add + column(v0 + i);
            return;
        }
        std::array<uint32_t, 33> below{};  // below[t]: the parts of bits 0 .. t - 1
        for (uint32_t b = 0; b < 32; ++b) below[b + 1] = below[b] + x[b];
        uint32_t r = add + sum(x, v0);
        for (uint32_t i = 0;; ++i) {
            out[i] = r;
            if (i + 1 == n) break;
            const uint32_t t = uint32_t(__builtin_ctz(~(v0 + i)));
            r += x[t] - below[t];
        }
    }
    uint32_t row(uint32_t v) const { return exact ? sum(y, v) : addr(*side, 0, v, 0) - origin; }
    // Checks a table's ends against the rule.
    void check(uint32_t first, uint32_t last, bool columns) {
        if (!exact) return;
        for (uint32_t v : {first, last}) {
            const uint32_t want = (columns ? addr(*side, v, 0, 0) : addr(*side, 0, v, 0)) - origin;
            if ((columns ? sum(x, v) : sum(y, v)) != want) exact = false;
        }
    }
};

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
#pragma GCC unroll 8
        for (uint32_t k = 0; k < Band; ++k) std::memcpy(d[k] + od, s[k] + os, 2 * Bytes);
    }
}

template <uint32_t Bytes>
void copyPairBandT(uint8_t* const* dstRow, const uint8_t* const* srcRow, uint32_t band, const uint32_t* xd,
                   const uint32_t* xs, uint32_t pairs) {
    uint32_t k = 0;
    for (; k + 8 <= band; k += 8) copyPairBandFixed<Bytes, 8>(dstRow + k, srcRow + k, xd, xs, pairs);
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

// One copy: both sides with their offset parts, the unit, and whether the
// destination streams past the caches.
struct Copy {
    const BltCpuSide& src;
    const BltCpuSide& dst;
    const Basis& bs;
    const Basis& bd;
    const uint8_t* srcBase;  // with the slice offset
    uint8_t* dstBase;
    const BltCpuUnit& unit;
    uint32_t samples;
    bool stream;
    bool lines;  // the line kernels may move this copy's blocks
};

// The rows and columns `r0`.. and `x0`.. of a rectangle, `height` by `width`.
BltCpuRect partOf(const BltCpuRect& r, uint32_t x0, uint32_t width, uint32_t r0, uint32_t height) {
    BltCpuRect p = r;
    p.srcX += x0;
    p.dstX += x0;
    p.srcY = r.srcFlip ? r.srcY - r0 : r.srcY + r0;
    p.dstY = r.dstFlip ? r.dstY - r0 : r.dstY + r0;
    p.width = width;
    p.height = height;
    return p;
}

// Moves a band of rows of one strip unit by unit: pairs when they are
// adjacent on both sides, an odd last column on its own. Rows go in bands so
// that the units of a tile are filled while they are in the cache.
void copyUnitStrip(const Copy& c, const uint32_t* xs, const uint32_t* xd, const uint32_t* ys, const uint32_t* yd,
                   uint32_t n, uint32_t rows) {
    const BltCpuUnit& unit = c.unit;
    const bool pairSized = !unit.forceAlphaBits && unit.bytes <= 8 && (unit.bytes & (unit.bytes - 1)) == 0;
    const bool pairs = pairSized && pairsAdjacent(xs, xd, n & ~1u, unit.bytes);
    for (uint32_t s = 0; s < c.samples; ++s) {
        const uint8_t* srcBase = c.srcBase + (s ? addr(c.src, 0, 0, s) - c.bs.origin : 0);
        uint8_t* dstBase = c.dstBase + (s ? addr(c.dst, 0, 0, s) - c.bd.origin : 0);
        for (uint32_t b0 = 0; b0 < rows; b0 += kBand) {
            const uint32_t band = rows - b0 < kBand ? rows - b0 : kBand;
            std::array<const uint8_t*, kBand> srcRow;
            std::array<uint8_t*, kBand> dstRow;
            for (uint32_t k = 0; k < band; ++k) {
                srcRow[k] = srcBase + ys[b0 + k];
                dstRow[k] = dstBase + yd[b0 + k];
            }
            if (pairs) {
                copyPairBand(dstRow.data(), srcRow.data(), band, xd, xs, n / 2, unit.bytes);
                if (n & 1)
                    for (uint32_t k = 0; k < band; ++k)
                        copyStripAny(dstRow[k], srcRow[k], xd + n - 1, xs + n - 1, 1, unit.bytes);
                continue;
            }
            for (uint32_t k = 0; k < band; ++k) {
                copyStripAny(dstRow[k], srcRow[k], xd, xs, n, unit.bytes);
                if (unit.forceAlphaBits)
                    for (uint32_t i = 0; i < n; ++i) forceAlpha(dstRow[k] + xd[i] - unit.dstByte, unit.forceAlphaBits);
            }
        }
    }
}

// A rectangle strip by strip over chunks of rows, through offset tables;
// whole lines of a tiled side move through the line kernels where the
// tables show their pattern.
void copyPart(const Copy& c, const BltCpuRect& rect) {
    if (rect.width == 0 || rect.height == 0) return;
    std::array<uint32_t, kStrip> xs, xd;
    std::array<uint32_t, kRowChunk> ys, yd;
    // Strip by strip, so that each strip's column tables are built once.
    for (uint32_t x0 = 0; x0 < rect.width; x0 += kStrip) {
        const uint32_t n = rect.width - x0 < kStrip ? rect.width - x0 : kStrip;
        c.bs.columns(rect.srcX + x0, n, c.bs.origin + c.unit.srcByte, xs.data());
        c.bd.columns(rect.dstX + x0, n, c.bd.origin + c.unit.dstByte, xd.data());
        for (uint32_t r0 = 0; r0 < rect.height; r0 += kRowChunk) {
            const uint32_t rows = rect.height - r0 < kRowChunk ? rect.height - r0 : kRowChunk;
            for (uint32_t k = 0; k < rows; ++k) {
                ys[k] = c.bs.row(rowOf(rect.srcY, r0 + k, rect.srcFlip));
                yd[k] = c.bd.row(rowOf(rect.dstY, r0 + k, rect.dstFlip));
            }
            if (c.lines &&
                bltCpuCopyLines(BltCpuLineStrip{c.srcBase, c.dstBase, xs.data(), xd.data(), ys.data(), yd.data(), n,
                                                rows, c.unit.bytes, rmIsTiled(c.dst.resource), c.stream}))
                continue;
            copyUnitStrip(c, xs.data(), xd.data(), ys.data(), yd.data(), n, rows);
        }
    }
}

// Of `size` columns (or rows) from `at` on: the head before the first
// multiple of `step`, and the whole steps after it.
void splitAt(uint32_t at, uint32_t size, uint32_t step, uint32_t* head, uint32_t* body) {
    *head = std::min(size, (step - at % step) % step);
    *body = (size - *head) / step * step;
}

}  // namespace

void bltCpuCopyUnits(const BltCpuSide& src, uint64_t srcSliceOffset, const BltCpuSide& dst, uint64_t dstSliceOffset,
                     const BltCpuRect& rect, const BltCpuUnit& unit) {
    if (rect.width == 0 || rect.height == 0 || unit.bytes == 0) return;
    Basis bs(src), bd(dst);
    const uint32_t rowsFirst = rowOf(rect.srcY, 0, rect.srcFlip),
                   rowsLast = rowOf(rect.srcY, rect.height - 1, rect.srcFlip);
    bs.check(rect.srcX, rect.srcX + rect.width - 1, true);
    bs.check(std::min(rowsFirst, rowsLast), std::max(rowsFirst, rowsLast), false);
    const uint32_t rowdFirst = rowOf(rect.dstY, 0, rect.dstFlip),
                   rowdLast = rowOf(rect.dstY, rect.height - 1, rect.dstFlip);
    bd.check(rect.dstX, rect.dstX + rect.width - 1, true);
    bd.check(std::min(rowdFirst, rowdLast), std::max(rowdFirst, rowdLast), false);
    const uint32_t samples = rect.samples ? rect.samples : 1;
    const bool srcTiled = rmIsTiled(src.resource), dstTiled = rmIsTiled(dst.resource);
    const uint32_t lineColumns = bltCpuLineBlockColumns(unit.bytes), lineRows = bltCpuLineBlockRows(unit.bytes);
    // Past a few megabytes the destination outgrows the caches anyway.
    const Copy c{src,
                 dst,
                 bs,
                 bd,
                 src.base + srcSliceOffset,
                 dst.base + dstSliceOffset,
                 unit,
                 samples,
                 uint64_t(rect.width) * rect.height * unit.bytes >= kStreamBytes,
                 samples == 1 && srcTiled != dstTiled && !unit.forceAlphaBits && unit.srcByte == 0 &&
                     unit.dstByte == 0 && lineColumns != 0};
    const bool tiledFlip = dstTiled ? rect.dstFlip : rect.srcFlip;
    if (!c.lines || tiledFlip) {
        copyPart(c, rect);
        return;
    }
    // Columns and rows before the first whole line of the tiled side and
    // after the last go unit by unit; the blocks between them line by line.
    uint32_t cut[2][4];
    const uint32_t tiledX = dstTiled ? rect.dstX : rect.srcX, tiledY = dstTiled ? rect.dstY : rect.srcY;
    splitAt(tiledX, rect.width, lineColumns, &cut[0][1], &cut[0][2]);
    splitAt(tiledY, rect.height, lineRows, &cut[1][1], &cut[1][2]);
    for (uint32_t i = 0; i < 2; ++i) {
        cut[i][0] = 0;
        cut[i][2] += cut[i][1];
        cut[i][3] = i ? rect.height : rect.width;
    }
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t x = 0; x < 3; ++x)
            copyPart(c, partOf(rect, cut[0][x], cut[0][x + 1] - cut[0][x], cut[1][r], cut[1][r + 1] - cut[1][r]));
}

void bltCpuCopyRows(const BltCpuSide& src, const BltCpuSide& dst, const BltCpuRect& rect, uint64_t srcSliceOffset,
                    uint64_t dstSliceOffset) {
    const uint64_t rowBytes = (uint64_t(rect.width) * src.bitCount + 7) / 8;
    const uint64_t srcColumn = (uint64_t(rect.srcX) * src.bitCount + 7) / 8;
    const uint64_t dstColumn = (uint64_t(rect.dstX) * dst.bitCount + 7) / 8;
    for (uint32_t r = 0; r < rect.height; ++r) {
        const uint64_t sy = rowOf(rect.srcY, r, rect.srcFlip);
        const uint64_t dy = rowOf(rect.dstY, r, rect.dstFlip);
        cpumCopyBytes(dst.base + dstSliceOffset + dy * dst.sub->RowPitch + dstColumn,
                      src.base + srcSliceOffset + sy * src.sub->RowPitch + srcColumn, rowBytes);
    }
}
