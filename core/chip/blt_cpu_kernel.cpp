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
// is addressed pixel by pixel through the rule.
#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/chip/blt_cpu.h"
#include "core/chip/rm_resource_layout.h"

namespace {

// Columns whose x parts are looked up together; sized to stay on the stack.
constexpr uint32_t kStrip = 256;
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

// 32-bit pixels of a single-sampled tiled surface sit in 2x2 quads: a pair
// of row y, then the same pair of row y + 1, then the next pairs. Between
// such a surface and rows that run straight, four columns of two rows are
// one 32-byte block on the tiled side, made of two 16-byte row pieces.
enum class Quads { None, DstTiled, SrcTiled };

bool runsStraight(const uint32_t* x, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i)
        if (x[i] != x[0] + 4 * i) return false;
    return true;
}
bool quadColumns(const uint32_t* x, uint32_t n) {
    for (uint32_t i = 0; i < n; i += 4)
        if (x[i + 1] != x[i] + 4 || x[i + 2] != x[i] + 16 || x[i + 3] != x[i] + 20) return false;
    return true;
}
bool quadRows(const uint32_t* y, uint32_t rows) {
    for (uint32_t k = 0; k < rows; k += 2)
        if (y[k + 1] != y[k] + 8) return false;
    return true;
}

Quads quadLayout(const uint32_t* xs, const uint32_t* xd, const uint32_t* ys, const uint32_t* yd, uint32_t n,
                 uint32_t rows) {
    if (n % 4 || rows % 2) return Quads::None;
    if (runsStraight(xs, n) && quadColumns(xd, n) && quadRows(yd, rows)) return Quads::DstTiled;
    if (runsStraight(xd, n) && quadColumns(xs, n) && quadRows(ys, rows)) return Quads::SrcTiled;
    return Quads::None;
}

// Interleaves or splits the 8-byte halves of two 16-byte row pieces in
// registers; composing them in memory would stall every load on the stores
// just made.
typedef uint64_t V2 __attribute__((vector_size(16)));
inline V2 lowHalves(V2 a, V2 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 0, 2);
#else
    return __builtin_shuffle(a, b, V2{0, 2});
#endif
}
inline V2 highHalves(V2 a, V2 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 1, 3);
#else
    return __builtin_shuffle(a, b, V2{1, 3});
#endif
}

// Stores that bypass the cache: a large copy's destination is not read
// again soon, and streaming it spares the reads of every line it replaces.
template <bool Stream>
inline void store16(uint8_t* d, V2 v) {
#if defined(__SSE2__)
    if constexpr (Stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), reinterpret_cast<__m128i>(v));
        return;
    }
#endif
    std::memcpy(d, &v, 16);
}

// One 32-byte block: two rows of four pixels.
template <bool Stream>
inline void copyQuadBlock(Quads q, const uint8_t* s0, const uint8_t* s1, uint8_t* d0, uint8_t* d1) {
    V2 a, b;
    if (q == Quads::DstTiled) {
        std::memcpy(&a, s0, 16);
        std::memcpy(&b, s1, 16);
        store16<Stream>(d0, lowHalves(a, b));
        store16<Stream>(d0 + 16, highHalves(a, b));
    } else {
        std::memcpy(&a, s0, 16);
        std::memcpy(&b, s0 + 16, 16);
        store16<Stream>(d0, lowHalves(a, b));
        store16<Stream>(d1, highHalves(a, b));
    }
}

// Row pair by row pair: two rows of four columns fill 32 bytes of the tiled
// side, two such blocks side by side a whole cache line, so both sides move
// in whole lines and the linear side runs straight.
template <bool Stream>
void copyQuadRows(Quads q, const uint8_t* srcBase, uint8_t* dstBase, const uint32_t* xs, const uint32_t* xd,
                  const uint32_t* ys, const uint32_t* yd, uint32_t n, uint32_t rows) {
    for (uint32_t k = 0; k < rows; k += 2) {
        const uint8_t* s0 = srcBase + ys[k];
        const uint8_t* s1 = srcBase + ys[k + 1];
        uint8_t* d0 = dstBase + yd[k];
        uint8_t* d1 = dstBase + yd[k + 1];
        for (uint32_t i = 0; i < n; i += 4) copyQuadBlock<Stream>(q, s0 + xs[i], s1 + xs[i], d0 + xd[i], d1 + xd[i]);
    }
}

bool aligned16(const uint8_t* base, const uint32_t* x, uint32_t n, uint32_t step, const uint32_t* y, uint32_t rows) {
    uint32_t bits = uint32_t(reinterpret_cast<uintptr_t>(base));
    for (uint32_t i = 0; i < n; i += step) bits |= x[i];
    for (uint32_t k = 0; k < rows; ++k) bits |= y[k];
    return (bits & 15) == 0;
}

void copyQuads(Quads q, const uint8_t* srcBase, uint8_t* dstBase, const uint32_t* xs, const uint32_t* xd,
               const uint32_t* ys, const uint32_t* yd, uint32_t n, uint32_t rows, bool stream) {
#if defined(__SSE2__)
    if (stream && aligned16(dstBase, xd, n, 4, yd, rows)) {
        copyQuadRows<true>(q, srcBase, dstBase, xs, xd, ys, yd, n, rows);
        _mm_sfence();
        return;
    }
#else
    (void)stream;
#endif
    copyQuadRows<false>(q, srcBase, dstBase, xs, xd, ys, yd, n, rows);
}

}  // namespace

void bltCpuCopyUnits(const BltCpuSide& src, uint64_t srcSliceOffset, const BltCpuSide& dst, uint64_t dstSliceOffset,
                     const BltCpuRect& rect, const BltCpuUnit& unit) {
    if (rect.width == 0 || rect.height == 0 || unit.bytes == 0) return;
    Basis bs(src), bd(dst);
    const uint32_t rowsFirst = rowOf(rect.srcY, 0, rect.srcFlip), rowsLast = rowOf(rect.srcY, rect.height - 1, rect.srcFlip);
    bs.check(rect.srcX, rect.srcX + rect.width - 1, true);
    bs.check(std::min(rowsFirst, rowsLast), std::max(rowsFirst, rowsLast), false);
    const uint32_t rowdFirst = rowOf(rect.dstY, 0, rect.dstFlip), rowdLast = rowOf(rect.dstY, rect.height - 1, rect.dstFlip);
    bd.check(rect.dstX, rect.dstX + rect.width - 1, true);
    bd.check(std::min(rowdFirst, rowdLast), std::max(rowdFirst, rowdLast), false);
    const uint32_t samples = rect.samples ? rect.samples : 1;
    // Past a few megabytes the destination outgrows the caches anyway.
    const bool stream = uint64_t(rect.width) * rect.height * unit.bytes >= kStreamBytes;
    const bool pairSized = !unit.forceAlphaBits && unit.bytes <= 8 && (unit.bytes & (unit.bytes - 1)) == 0;
    std::array<uint32_t, kStrip> xs, xd;
    std::array<uint32_t, kRowChunk> ys, yd;
    for (uint32_t r0 = 0; r0 < rect.height; r0 += kRowChunk) {
        const uint32_t rows = rect.height - r0 < kRowChunk ? rect.height - r0 : kRowChunk;
        for (uint32_t k = 0; k < rows; ++k) {
            ys[k] = bs.row(rowOf(rect.srcY, r0 + k, rect.srcFlip));
            yd[k] = bd.row(rowOf(rect.dstY, r0 + k, rect.dstFlip));
        }
        for (uint32_t x0 = 0; x0 < rect.width; x0 += kStrip) {
            const uint32_t n = rect.width - x0 < kStrip ? rect.width - x0 : kStrip;
            bs.columns(rect.srcX + x0, n, bs.origin + unit.srcByte, xs.data());
            bd.columns(rect.dstX + x0, n, bd.origin + unit.dstByte, xd.data());
            // Pairs when they are adjacent on both sides; an odd last column
            // moves on its own. Rows go in bands so that the units of a tile
            // are filled while they are in the cache.
            const bool pairs = pairSized && pairsAdjacent(xs.data(), xd.data(), n & ~1u, unit.bytes);
            if (samples == 1 && unit.bytes == 4 && !unit.forceAlphaBits) {
                const Quads q = quadLayout(xs.data(), xd.data(), ys.data(), yd.data(), n, rows);
                if (q != Quads::None) {
                    copyQuads(q, src.base + srcSliceOffset, dst.base + dstSliceOffset, xs.data(), xd.data(),
                              ys.data(), yd.data(), n, rows, stream);
                    continue;
                }
            }
            for (uint32_t s = 0; s < samples; ++s) {
                const uint8_t* srcBase = src.base + srcSliceOffset + (s ? addr(src, 0, 0, s) - bs.origin : 0);
                uint8_t* dstBase = dst.base + dstSliceOffset + (s ? addr(dst, 0, 0, s) - bd.origin : 0);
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
