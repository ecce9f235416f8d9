// Line kernels of the CPU copy: one kernel per pixel size, each moving a
// block whose rows are single lines of the linear side and whose columns
// fill whole lines of the tiled side. The same kernels run on x86-64 and on
// 64-bit Arm through the vector operations of blt_cpu_vector.h.
#include "core/chip/blt_cpu_lines.h"

#include <algorithm>
#include <cstddef>

#include "core/chip/blt_cpu_vector.h"

namespace {

constexpr uint32_t kLine = 64;

// The pixels of one 64-byte line of the tiled side: a block of `width`
// columns and `height` rows in Morton order, with the byte offset of each of
// its columns and rows inside the line. These are what the kernels move; a
// strip's tables must show them (linesFit).
struct LineShape {
    uint32_t width, height;
    uint32_t column[8], row[8];
    // Columns and rows of the group of blocks moved before the next: the
    // group covers 2 KB running straight on the tiled side (in the layout
    // of whole tiles), so that both
    // sides move through the memory in long runs.
    uint32_t groupColumns, groupRows;
    // How many groups ahead a linear source is fetched into the cache (0:
    // left to the hardware). Measured per size: the copy into the tiled
    // layout gained a sixth at 32 bits, and lost a fifth at 8 and 16 bits,
    // whose groups read one line from each of twice as many rows.
    uint32_t linearAhead;
};

constexpr LineShape kShapes[] = {
    // 8-bit: x and y bits alternate from the first byte on.
    {8, 8, {0, 1, 4, 5, 16, 17, 20, 21}, {0, 2, 8, 10, 32, 34, 40, 42}, 64, 32, 0},
    // 16-bit: 2x2 quads of 8 bytes, then 8 columns of 4 rows.
    {8, 4, {0, 2, 8, 10, 32, 34, 40, 42}, {0, 4, 16, 20}, 32, 32, 0},
    // 32-bit: 2x2 quads whose row pairs sit side by side, 8 columns of 2 rows.
    {8, 2, {0, 4, 16, 20, 32, 36, 48, 52}, {0, 8}, 32, 16, 2},
    // 64-bit: 2x2 quads, two of them side by side.
    {4, 2, {0, 8, 32, 40}, {0, 16}, 16, 16, 1},
    // 128-bit: one 2x2 quad.
    {2, 2, {0, 16}, {0, 32}, 16, 8, 2},
};

int shapeIndex(uint32_t bytes) {
    switch (bytes) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return -1;
    }
}

}  // namespace

uint32_t bltCpuLineBlockColumns(uint32_t bytes) { return BLT_CPU_VECTOR && shapeIndex(bytes) >= 0 ? kLine / bytes : 0; }
uint32_t bltCpuLineBlockRows(uint32_t bytes) {
    const int i = shapeIndex(bytes);
    return BLT_CPU_VECTOR && i >= 0 ? kShapes[i].height : 0;
}

#if BLT_CPU_VECTOR
namespace {

using bltvec::V;

// The four registers of one line.
struct Line {
    V v[4];
    explicit Line(const uint8_t* l)
        : v{bltvec::load(l), bltvec::load(l + 16), bltvec::load(l + 32), bltvec::load(l + 48)} {}
};

// A block: `rows` holds the first byte of each linear row piece (one line
// each), `lines` the first byte of each tiled line, left to right.
template <bool Stream>
struct Kernel1 {  // 64 columns x 8 rows, 8 lines
    static constexpr uint32_t bytes = 1, shape = 0;
    static void toTiled(const uint8_t* const* r, uint8_t* const* lines) {
        for (uint32_t j = 0; j < 4; ++j) {
            V v[8];
            for (uint32_t k = 0; k < 8; ++k) v[k] = bltvec::load(r[k] + 16 * j);
            // Row pairs interleaved 2 bytes at a time, then pairs of row
            // pairs 8 bytes at a time: the columns 0-7 and 8-15 of the 8 rows.
            store8Rows(lines[2 * j], bltvec::zipLo16(v[0], v[1]), bltvec::zipLo16(v[2], v[3]),
                       bltvec::zipLo16(v[4], v[5]), bltvec::zipLo16(v[6], v[7]));
            store8Rows(lines[2 * j + 1], bltvec::zipHi16(v[0], v[1]), bltvec::zipHi16(v[2], v[3]),
                       bltvec::zipHi16(v[4], v[5]), bltvec::zipHi16(v[6], v[7]));
        }
    }
    static void store8Rows(uint8_t* l, V u01, V u23, V u45, V u67) {
        bltvec::storePair<Stream>(l, bltvec::zipLo64(u01, u23), bltvec::zipHi64(u01, u23));
        bltvec::storePair<Stream>(l + 32, bltvec::zipLo64(u45, u67), bltvec::zipHi64(u45, u67));
    }
    static void toLinear(const uint8_t* const* lines, uint8_t* const* r) {
        for (uint32_t j = 0; j < 4; j += 2) {
            V out[2][8];
            for (uint32_t s = 0; s < 2; ++s) {
                V u[2][4];  // per line of the pair: the row pairs 01, 23, 45, 67
                for (uint32_t h = 0; h < 2; ++h) {
                    const Line t(lines[2 * (j + s) + h]);
                    u[h][0] = bltvec::zipLo64(t.v[0], t.v[1]);
                    u[h][1] = bltvec::zipHi64(t.v[0], t.v[1]);
                    u[h][2] = bltvec::zipLo64(t.v[2], t.v[3]);
                    u[h][3] = bltvec::zipHi64(t.v[2], t.v[3]);
                }
                for (uint32_t p = 0; p < 4; ++p) {
                    out[s][2 * p] = bltvec::unzipLo16(u[0][p], u[1][p]);
                    out[s][2 * p + 1] = bltvec::unzipHi16(u[0][p], u[1][p]);
                }
            }
            for (uint32_t k = 0; k < 8; ++k) bltvec::storePair<Stream>(r[k] + 16 * j, out[0][k], out[1][k]);
        }
    }
};

template <bool Stream>
struct Kernel2 {  // 32 columns x 4 rows, 4 lines
    static constexpr uint32_t bytes = 2, shape = 1;
    static void toTiled(const uint8_t* const* r, uint8_t* const* lines) {
        for (uint32_t j = 0; j < 4; ++j) {
            const V a = bltvec::load(r[0] + 16 * j), b = bltvec::load(r[1] + 16 * j);
            const V c = bltvec::load(r[2] + 16 * j), d = bltvec::load(r[3] + 16 * j);
            bltvec::storePair<Stream>(lines[j], bltvec::zipLo32(a, b), bltvec::zipLo32(c, d));
            bltvec::storePair<Stream>(lines[j] + 32, bltvec::zipHi32(a, b), bltvec::zipHi32(c, d));
        }
    }
    static void toLinear(const uint8_t* const* lines, uint8_t* const* r) {
        for (uint32_t j = 0; j < 4; j += 2) {
            V out[2][4];
            for (uint32_t s = 0; s < 2; ++s) {
                const Line t(lines[j + s]);
                out[s][0] = bltvec::unzipLo32(t.v[0], t.v[2]);
                out[s][1] = bltvec::unzipHi32(t.v[0], t.v[2]);
                out[s][2] = bltvec::unzipLo32(t.v[1], t.v[3]);
                out[s][3] = bltvec::unzipHi32(t.v[1], t.v[3]);
            }
            for (uint32_t k = 0; k < 4; ++k) bltvec::storePair<Stream>(r[k] + 16 * j, out[0][k], out[1][k]);
        }
    }
};

template <bool Stream>
struct Kernel4 {  // 16 columns x 2 rows, 2 lines
    static constexpr uint32_t bytes = 4, shape = 2;
    static void toTiled(const uint8_t* const* r, uint8_t* const* lines) {
        for (uint32_t j = 0; j < 4; ++j) {
            const V a = bltvec::load(r[0] + 16 * j), b = bltvec::load(r[1] + 16 * j);
            bltvec::storePair<Stream>(lines[j / 2] + 32 * (j % 2), bltvec::zipLo64(a, b), bltvec::zipHi64(a, b));
        }
    }
    static void toLinear(const uint8_t* const* lines, uint8_t* const* r) {
        for (uint32_t j = 0; j < 4; j += 2) {
            const Line t(lines[j / 2]);
            bltvec::storePair<Stream>(r[0] + 16 * j, bltvec::zipLo64(t.v[0], t.v[1]), bltvec::zipLo64(t.v[2], t.v[3]));
            bltvec::storePair<Stream>(r[1] + 16 * j, bltvec::zipHi64(t.v[0], t.v[1]), bltvec::zipHi64(t.v[2], t.v[3]));
        }
    }
};

template <bool Stream>
struct Kernel8 {  // 8 columns x 2 rows, 2 lines
    static constexpr uint32_t bytes = 8, shape = 3;
    static void toTiled(const uint8_t* const* r, uint8_t* const* lines) {
        for (uint32_t j = 0; j < 4; j += 2) {
            const V a0 = bltvec::load(r[0] + 16 * j), a1 = bltvec::load(r[0] + 16 * j + 16);
            const V b0 = bltvec::load(r[1] + 16 * j), b1 = bltvec::load(r[1] + 16 * j + 16);
            bltvec::storePair<Stream>(lines[j / 2], a0, b0);
            bltvec::storePair<Stream>(lines[j / 2] + 32, a1, b1);
        }
    }
    static void toLinear(const uint8_t* const* lines, uint8_t* const* r) {
        for (uint32_t j = 0; j < 4; j += 2) {
            const Line t(lines[j / 2]);
            bltvec::storePair<Stream>(r[0] + 16 * j, t.v[0], t.v[2]);
            bltvec::storePair<Stream>(r[1] + 16 * j, t.v[1], t.v[3]);
        }
    }
};

template <bool Stream>
struct Kernel16 {  // 4 columns x 2 rows, 2 lines
    static constexpr uint32_t bytes = 16, shape = 4;
    static void toTiled(const uint8_t* const* r, uint8_t* const* lines) {
        for (uint32_t j = 0; j < 4; j += 2)
            for (uint32_t k = 0; k < 2; ++k)
                bltvec::storePair<Stream>(lines[j / 2] + 32 * k, bltvec::load(r[k] + 16 * j),
                                          bltvec::load(r[k] + 16 * j + 16));
    }
    static void toLinear(const uint8_t* const* lines, uint8_t* const* r) {
        for (uint32_t j = 0; j < 4; j += 2)
            for (uint32_t k = 0; k < 2; ++k)
                bltvec::storePair<Stream>(r[k] + 16 * j, bltvec::load(lines[j / 2] + 32 * k),
                                          bltvec::load(lines[j / 2] + 32 * k + 16));
    }
};

// Whether the strip is whole blocks and its tables show the shape: the
// linear side's columns run straight, the tiled side's columns and rows
// repeat the line's offsets from each line's first column and row.
bool linesFit(const BltCpuLineStrip& s, const LineShape& shape) {
    const uint32_t blockColumns = kLine / s.bytes;
    if (s.columns == 0 || s.rows == 0 || s.columns % blockColumns || s.rows % shape.height) return false;
    const uint32_t* xl = s.toTiled ? s.xs : s.xd;
    const uint32_t* xt = s.toTiled ? s.xd : s.xs;
    const uint32_t* yt = s.toTiled ? s.yd : s.ys;
    for (uint32_t i = 0; i < s.columns; i += shape.width)
        for (uint32_t j = 0; j < shape.width; ++j)
            if (xl[i + j] != xl[0] + (i + j) * s.bytes || xt[i + j] != xt[i] + shape.column[j]) return false;
    for (uint32_t k = 0; k < s.rows; k += shape.height)
        for (uint32_t j = 0; j < shape.height; ++j)
            if (yt[k + j] != yt[k] + shape.row[j]) return false;
    return true;
}

// Whether every piece the destination receives starts on 16 bytes.
bool destinationAligned(const BltCpuLineStrip& s, const LineShape& shape) {
    uintptr_t bits = reinterpret_cast<uintptr_t>(s.dstBase);
    if (s.toTiled) {
        for (uint32_t i = 0; i < s.columns; i += shape.width) bits |= s.xd[i];
        for (uint32_t k = 0; k < s.rows; k += shape.height) bits |= s.yd[k];
    } else {
        bits |= s.xd[0];
        for (uint32_t k = 0; k < s.rows; ++k) bits |= s.yd[k];
    }
    return (bits & 15) == 0;
}

// How far ahead of the group being copied a tiled source is fetched into
// the cache, in groups: its runs are too short for the hardware to foresee
// the next one. A linear source is read a few lines from each of many rows
// at once, which the hardware follows for some sizes (LineShape).
constexpr uint32_t kTiledAhead = 3;

// A strip's two sides as the kernels see them.
struct Sides {
    uint8_t* linear;
    uint8_t* tiled;
    const uint32_t *xt, *yl, *yt;
    size_t xl0;

    explicit Sides(const BltCpuLineStrip& s)
        // The kernels read through `rows` or `lines` as the direction says.
        : linear(s.toTiled ? const_cast<uint8_t*>(s.srcBase) : s.dstBase),
          tiled(s.toTiled ? s.dstBase : const_cast<uint8_t*>(s.srcBase)),
          xt(s.toTiled ? s.xd : s.xs),
          yl(s.toTiled ? s.ys : s.yd),
          yt(s.toTiled ? s.yd : s.ys),
          xl0(s.toTiled ? s.xs[0] : s.xd[0]) {}
    uint8_t* row(uint32_t k, uint32_t column, uint32_t bytes) const {
        return linear + yl[k] + xl0 + size_t(column) * bytes;
    }
};

// The rows k0..k1 - 1 and columns i0..i1 - 1 of a group.
struct Group {
    uint32_t k0, k1, i0, i1;
};

// The groups of a strip, band by band of group rows, left to right along
// each band.
struct Groups {
    uint32_t columns, rows, groupColumns, groupRows, perBand, count;
    Groups(const BltCpuLineStrip& s, const LineShape& shape)
        : columns(s.columns),
          rows(s.rows),
          groupColumns(shape.groupColumns),
          groupRows(shape.groupRows),
          perBand((s.columns + shape.groupColumns - 1) / shape.groupColumns),
          count(perBand * ((s.rows + shape.groupRows - 1) / shape.groupRows)) {}
    Group operator[](uint32_t g) const {
        const uint32_t k0 = g / perBand * groupRows, i0 = g % perBand * groupColumns;
        return Group{k0, std::min(rows, k0 + groupRows), i0, std::min(columns, i0 + groupColumns)};
    }
};

// Fetches the source of a group.
template <uint32_t Bytes, uint32_t Shape>
void prefetchGroup(bool toTiled, const Sides& d, const Group& g) {
    constexpr LineShape shape = kShapes[Shape];
    if (toTiled) {
        constexpr uint32_t groupBytes = shape.groupColumns * Bytes;
        const uint32_t bytes = (g.i1 - g.i0) * Bytes;
        for (uint32_t k = g.k0; k < g.k1; ++k) {
            const uint8_t* row = d.row(k, g.i0, Bytes);
            if (bytes == groupBytes)
                for (uint32_t b = 0; b < groupBytes; b += kLine) bltvec::prefetch(row + b);
            else
                for (uint32_t b = 0; b < bytes; b += kLine) bltvec::prefetch(row + b);
        }
        return;
    }
    for (uint32_t k = g.k0; k < g.k1; k += shape.height) {
        const uint8_t* lines = d.tiled + d.yt[k];
        for (uint32_t i = g.i0; i < g.i1; i += shape.width) bltvec::prefetch(lines + d.xt[i]);
    }
}

// Group by group, block by block inside a group: the linear rows of a band
// run straight, the tiled side takes or gives whole lines. The source of the
// group a few ahead is fetched meanwhile, into the next band at a band's end.
template <template <bool> class K, bool Stream, bool ToTiled>
void copyBlocks(const BltCpuLineStrip& s) {
    using Kernel = K<Stream>;
    constexpr LineShape shape = kShapes[Kernel::shape];
    constexpr uint32_t across = kLine / Kernel::bytes / shape.width;
    const Sides d(s);
    const Groups groups(s, shape);
    constexpr uint32_t ahead = ToTiled ? shape.linearAhead : kTiledAhead;
    for (uint32_t n = 0; n < groups.count; ++n) {
        if (ahead && n + ahead < groups.count)
            prefetchGroup<Kernel::bytes, Kernel::shape>(ToTiled, d, groups[n + ahead]);
        const Group g = groups[n];
        // The group's column offsets on the tiled side, read out of the table
        // once: the kernels' byte stores might alias the tables as far as the
        // compiler knows, so it would read them again at every block.
        uint32_t lineX[shape.groupColumns / shape.width];
        const uint32_t lines = (g.i1 - g.i0) / shape.width;
        for (uint32_t j = 0; j < lines; ++j) lineX[j] = d.xt[g.i0 + j * shape.width];
        for (uint32_t k = g.k0; k < g.k1; k += shape.height) {
            uint8_t* rows[shape.height];
            for (uint32_t h = 0; h < shape.height; ++h) rows[h] = d.row(k + h, g.i0, Kernel::bytes);
            uint8_t* const tiledRows = d.tiled + d.yt[k];
            for (uint32_t j = 0; j < lines; j += across) {
                uint8_t* block[across];
                for (uint32_t a = 0; a < across; ++a) block[a] = tiledRows + lineX[j + a];
                if constexpr (ToTiled)
                    Kernel::toTiled(rows, block);
                else
                    Kernel::toLinear(block, rows);
                for (uint32_t h = 0; h < shape.height; ++h) rows[h] += kLine;
            }
        }
    }
}

template <template <bool> class K, bool Stream>
void copyEither(const BltCpuLineStrip& s) {
    if (s.toTiled)
        copyBlocks<K, Stream, true>(s);
    else
        copyBlocks<K, Stream, false>(s);
}

template <template <bool> class K>
void copyWith(const BltCpuLineStrip& s) {
    if (s.stream && destinationAligned(s, kShapes[K<true>::shape])) {
        copyEither<K, true>(s);
        bltvec::streamFence();
        return;
    }
    copyEither<K, false>(s);
}

}  // namespace

bool bltCpuCopyLines(const BltCpuLineStrip& s) {
    const int i = shapeIndex(s.bytes);
    if (i < 0 || !linesFit(s, kShapes[i])) return false;
    switch (s.bytes) {
    case 1: copyWith<Kernel1>(s); break;
    case 2: copyWith<Kernel2>(s); break;
    case 4: copyWith<Kernel4>(s); break;
    case 8: copyWith<Kernel8>(s); break;
    default: copyWith<Kernel16>(s); break;
    }
    return true;
}

#else
bool bltCpuCopyLines(const BltCpuLineStrip&) { return false; }

#endif
