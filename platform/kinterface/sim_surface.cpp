#include "platform/kinterface/sim_surface.h"

#include "platform/kinterface/sim_bits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/chip/hw_format_list.h"

namespace simgpu {

namespace {

// Bits per pixel of each surface format (what the format word's low nine
// bits name); 0 where a format has no layout of its own.
constexpr std::array<uint16_t, 418> kFormatBits = {
#define SIM_FORMAT_BITS(value, name, mapped, f2d, sa, ds, cf, mask, flags, bw, bh, bd, cls, bits, uav, mode) bits,
#define SIM_FORMAT_GAP(value, bits) bits,
    HSF_FORMAT_LIST(SIM_FORMAT_BITS, SIM_FORMAT_GAP)
#undef SIM_FORMAT_BITS
#undef SIM_FORMAT_GAP
};

// The three-channel 32-bit formats: 128 bits a pixel in a surface, three
// packed words an element of a buffer.
constexpr std::array<bool, 418> kPacked96 = {
#define SIM_FORMAT_96(value, name, mapped, f2d, sa, ds, cf, mask, flags, bw, bh, bd, cls, bits, uav, mode) \
    (mask) == 0x07 && (bits) == 128,
#define SIM_FORMAT_GAP(value, bits) false,
    HSF_FORMAT_LIST(SIM_FORMAT_96, SIM_FORMAT_GAP)
#undef SIM_FORMAT_96
#undef SIM_FORMAT_GAP
};

// The video formats (surface-format mode 12): their compression codes mean
// what their planes hold, not one pattern for every pixel.
constexpr std::array<bool, 418> kVideoFormat = {
#define SIM_FORMAT_VIDEO(value, name, mapped, f2d, sa, ds, cf, mask, flags, bw, bh, bd, cls, bits, uav, mode) \
    (mode) == 12,
#define SIM_FORMAT_GAP(value, bits) false,
    HSF_FORMAT_LIST(SIM_FORMAT_VIDEO, SIM_FORMAT_GAP)
#undef SIM_FORMAT_VIDEO
#undef SIM_FORMAT_GAP
};

// Tile shapes by class index (the size class, bytes per pixel 1, 2, 4, 8,
// 16, plus the log2 of the samples a pixel holds): every tile is 64 KiB.
// One-sample surfaces take the first five.
constexpr std::array<uint32_t, 7> kTileWidth = {256, 256, 128, 128, 64, 64, 32};
constexpr std::array<uint32_t, 7> kTileHeight = {256, 128, 128, 64, 64, 32, 32};
// Their log2s, so that a pixel's tile comes from shifts, not divisions.
constexpr std::array<uint32_t, 7> kTileWidthLog2 = {8, 8, 7, 7, 6, 6, 5};
constexpr std::array<uint32_t, 7> kTileHeightLog2 = {8, 7, 7, 6, 6, 5, 5};
static_assert([] {
    for (size_t i = 0; i < kTileWidth.size(); ++i)
        if (kTileWidth[i] != 1u << kTileWidthLog2[i] || kTileHeight[i] != 1u << kTileHeightLog2[i]) return false;
    return true;
}());
constexpr uint32_t kSizeClasses = 5;
constexpr uint32_t kUnitExponent = 8;  // 256-byte units

uint32_t log2Floor(uint64_t v) { return v <= 1 ? 0 : 63 - uint32_t(__builtin_clzll(v)); }
uint32_t log2Ceil(uint64_t v) { return v <= 1 ? 0 : 64 - uint32_t(__builtin_clzll(v - 1)); }
// Tile shape row of a pixel size: 8 bits and less 0, then one per doubling.
uint32_t tileClass(uint32_t bits) { return bits <= 8 ? 0 : log2Ceil(bits) - 3; }

// The eight low bits of v spread to the even bits of 16.
uint64_t spread(uint32_t v) {
    uint64_t z = v & 0xFFu;
    z = (z | z << 4) & 0x0F0Fu;
    z = (z | z << 2) & 0x3333u;
    return (z | z << 1) & 0x5555u;
}

// x in the even bits, y in the odd bits, eight bits of each.
uint64_t interleave(uint32_t x, uint32_t y) { return spread(x) | spread(y) << 1; }

// Pixels run in Morton order through 256-byte units inside 64 KiB tiles;
// within a unit each 2x2 quad comes first with its samples, pixel by pixel
// for each sample in turn. A surface smaller than a tile in either
// direction (its extents are then powers of two) is a run of square blocks
// of units stacked along its longer side instead of tiles. Inlined: every
// sample a draw tests or writes comes here.
inline __attribute__((always_inline)) bool tiledOffset(const SimSurface& s, uint32_t x, uint32_t y, uint32_t sample,
                                                       uint64_t* offset) {
    const uint32_t e = tileClass(s.bits);  // log2 of the bytes a pixel takes
    const uint32_t m = s.msaa;
    const uint32_t cls = e + m;
    if (cls >= kTileWidth.size()) return false;
    uint64_t z = interleave(x & 0xFF, y & 0xFF);
    uint64_t a;
    if (s.width < kTileWidth[cls] || s.height < kTileHeight[cls]) {
        const int32_t r = int32_t(kUnitExponent) - int32_t(e + m);
        const uint32_t blockW = r + 1 > 0 ? uint32_t(r + 1) >> 1 : 0;
        const uint32_t blockH = r > 0 ? uint32_t(r) >> 1 : 0;
        const uint32_t w = log2Floor(s.width), h = log2Floor(s.height);
        const uint32_t t = std::min(std::min(std::max(w, blockW), std::max(h, blockH)), 7u);
        const uint64_t along = s.height >= s.width ? y : x;
        z = (along >> t) << (2 * t) | (z & ((uint64_t(1) << (2 * t)) - 1));
        a = z << (e + m);
    } else {
        const uint64_t tilesPerRow = uint64_t(s.width) >> kTileWidthLog2[cls];
        const uint64_t tile = uint64_t(x >> kTileWidthLog2[cls]) + uint64_t(y >> kTileHeightLog2[cls]) * tilesPerRow;
        a = tile << 16 | ((z << (e + m)) & 0xFFFF);
    }
    if (e == 2 && m == 0) {
        const uint64_t b3 = (z >> 3) & 1u, b4 = (z >> 4) & 1u;
        z = (z & ~uint64_t(0x18)) | b3 << 4 | b4 << 3;
    }
    const uint64_t samples = (uint64_t(sample) & ((uint64_t(1) << m) - 1)) << 2;
    const uint64_t low = ((z & 3) | samples | ((z >> 2) & 0x7F) << (m + 2)) << e;
    *offset = (a & ~uint64_t(0xFF)) + (low & 0xFF);
    return true;
}

uint64_t nextPow2(uint64_t v) { return uint64_t(1) << log2Ceil(v); }
uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

}  // namespace

float simSmallFloatToFloat(uint32_t v, uint32_t bits) {
    const uint32_t mbits = bits - 5, exponent = v >> mbits, mantissa = v & ((1u << mbits) - 1);
    if (exponent == 0) return std::ldexp(float(mantissa), -14 - int(mbits));
    if (exponent == 31) return mantissa ? std::nanf("") : INFINITY;
    return std::ldexp(1.0f + float(mantissa) / float(1u << mbits), int(exponent) - 15);
}

uint32_t simFormatBits(uint32_t formatWord) {
    const uint32_t f = formatWord & 0x1FF;
    return f < kFormatBits.size() ? kFormatBits[f] : 0;
}

uint32_t simBufferElementBits(uint32_t formatWord) {
    const uint32_t f = formatWord & 0x1FF;
    return f < kPacked96.size() && kPacked96[f] ? 96 : simFormatBits(formatWord);
}

bool simVideoFormat(uint32_t formatWord) {
    const uint32_t f = formatWord & 0x1FF;
    return f < kVideoFormat.size() && kVideoFormat[f];
}

bool simTiledSizeKnown(uint32_t bits) { return tileClass(bits) < kSizeClasses; }

void simSurfaceLevel0(SimSurface* s, bool chain) {
    const uint32_t cls = tileClass(s->bits) + s->msaa;
    if (cls >= kTileWidth.size()) return;
    const uint32_t tw = kTileWidth[cls], th = kTileHeight[cls];
    const uint64_t unitW = uint64_t(1) << ((kUnitExponent + 1 - cls) >> 1);
    const uint64_t unitH = uint64_t(1) << ((kUnitExponent - cls) >> 1);
    uint64_t w = nextPow2(s->width), h = nextPow2(s->height);
    if (w >= tw && h >= th && !chain) {
        w = roundUp(s->width, tw);
        h = roundUp(s->height, th);
    } else {
        w = std::max(w, unitW);
        h = std::max(h, unitH);
        if (w >= tw && h >= th) w = roundUp(w, tw), h = roundUp(h, th);
    }
    s->width = uint32_t(w);
    s->height = uint32_t(h);
}

uint64_t simBorderRound(uint64_t size) {
    const uint32_t x = size >= 2 ? uint32_t(std::min<uint64_t>(size - 2, 0xFFFFFFFFu)) : 0;
    const uint32_t n = x ? 31 - uint32_t(__builtin_clz(x)) : 0;
    const uint32_t k = (x & (x - 1)) == 0 ? n : n + 1;
    // The bit below the top one; for a top bit 0 the word's last.
    const uint32_t below = n == 0 ? 31 : n - 1;
    const bool upper = ((x >> below) & 1u) != 0;
    const bool restClear = (x & ((1u << below) - 1)) == 0;
    const uint32_t power = k + ((upper || restClear) ? 1 : 0);
    return power >= 32 ? 0x80000000u : uint64_t(1) << power;
}

SimLevelPlace simTextureLevel(uint32_t width, uint32_t height, uint32_t bits, bool tiled, uint32_t levels,
                              uint32_t level, uint32_t borderX, uint32_t borderY) {
    SimLevelPlace place;
    const uint64_t bytes = bits / 8;
    const uint32_t cls = tileClass(bits);
    const bool tileShape = tiled && cls < kSizeClasses;
    const bool chain = levels > 1;
    uint64_t w0 = nextPow2(borderX && chain ? simBorderRound(width) : width);
    uint64_t h0 = nextPow2(borderY && chain ? simBorderRound(height) : height);
    if (tileShape && w0 >= kTileWidth[cls] && h0 >= kTileHeight[cls] && !chain) {
        w0 = roundUp(width, kTileWidth[cls]);
        h0 = roundUp(height, kTileHeight[cls]);
    }
    auto levelSize = [](uint32_t size, uint32_t border, uint32_t i) {
        const uint64_t inside = size > border ? size - border : 0;
        return border + std::max<uint64_t>(inside >> i, 1);
    };
    for (uint32_t i = 0; i <= level && i < 16; ++i) {
        const uint64_t w = levelSize(width, borderX, i), h = levelSize(height, borderY, i);
        uint64_t pitch, rows;
        if (tileShape) {
            const uint64_t unitW = uint64_t(1) << ((kUnitExponent + 1 - cls) >> 1);
            const uint64_t unitH = uint64_t(1) << ((kUnitExponent - cls) >> 1);
            pitch = std::max(unitW, std::max(w, w0 >> i));
            rows = std::max(unitH, std::max(h, h0 >> i));
        } else if (chain) {
            // A linear chain of several levels: each level's rows are the
            // power of two above level 0's extent, halved per level (never
            // less than the level's own), padded to 256 bytes.
            const uint64_t across = std::max(w, w0 >> i);
            pitch = bytes ? roundUp(across * bytes, 256) / bytes : across;
            rows = std::max(h, h0 >> i);
        } else {
            pitch = bytes ? roundUp(w * bytes, 256) / bytes : w;
            rows = h;
        }
        if (i == level) {
            place.pitch = uint32_t(pitch);
            place.rows = uint32_t(rows);
            break;
        }
        place.offset += roundUp(pitch * rows * bytes, 256);
    }
    return place;
}

uint32_t simSlicesOfLevel(uint32_t layers, bool volume, bool tiled, uint32_t levels, uint32_t level) {
    layers = std::max(layers, 1u);
    if (!volume) return layers;
    const uint32_t depth = level < 32 ? std::max(layers >> level, 1u) : 1;
    if (!tiled || depth < 2 || levels < 2) return depth;
    return uint32_t(std::max<uint64_t>(nextPow2(layers) >> level, 1));
}

uint64_t simChainLevelOffset(uint32_t width, uint32_t height, uint32_t bits, bool tiled, uint32_t levels,
                             uint32_t level, uint32_t layers, bool volume) {
    uint64_t offset = 0;
    for (uint32_t j = 0; j < level && j < 16; ++j) {
        const SimLevelPlace place = simTextureLevel(width, height, bits, tiled, levels, j);
        offset += roundUp(uint64_t(place.pitch) * place.rows * (bits / 8), 256) *
                  simSlicesOfLevel(layers, volume, tiled, levels, j);
    }
    return offset;
}

uint8_t* simSurfacePixel(const SimSurface& s, int64_t x, int64_t y) { return simSurfaceSample(s, x, y, 0); }

uint8_t* simSurfaceSample(const SimSurface& s, int64_t x, int64_t y, uint32_t sample) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height || sample >> s.msaa) return nullptr;
    const uint32_t bytes = s.bits / 8;
    uint64_t offset = 0;
    if (s.tiled) {
        if (!tiledOffset(s, uint32_t(x), uint32_t(y), sample, &offset)) return nullptr;
    } else {
        // A linear row holds each pixel's samples side by side.
        offset = ((uint64_t(y) * s.width << s.msaa) + (uint64_t(x) << s.msaa) + sample) * bytes;
    }
    return offset <= s.size && bytes <= s.size - offset ? s.bytes + offset : nullptr;
}

uint64_t simSurfaceSampleStep(const SimSurface& s) { return s.tiled ? uint64_t(4) << tileClass(s.bits) : s.bits / 8; }

namespace {

// Where sample 0 of each column (along row 0) and of each row (down column
// 0) lies: each bit of a pixel's offset comes from x or from y (below).
// False where some column or row has no place (its entry then left as is).
bool surfaceAxes(const SimSurface& s, std::vector<uint64_t>& columns, std::vector<uint64_t>& rows) {
    const uint32_t bytes = s.bits / 8;
    columns.resize(s.width);
    rows.resize(s.height);
    if (!s.tiled) {
        for (uint32_t x = 0; x < s.width; ++x) columns[x] = (uint64_t(x) << s.msaa) * bytes;
        for (uint32_t y = 0; y < s.height; ++y) rows[y] = (uint64_t(y) * s.width << s.msaa) * bytes;
        return true;
    }
    bool placed = true;
    for (uint32_t x = 0; x < s.width; ++x) placed &= tiledOffset(s, x, 0, 0, &columns[x]);
    for (uint32_t y = 0; y < s.height; ++y) placed &= tiledOffset(s, 0, y, 0, &rows[y]);
    return placed;
}

}  // namespace

bool simSurfaceAxes(const SimSurface& s, std::vector<uint64_t>& columns, std::vector<uint64_t>& rows) {
    if (s.msaa || !(s.bits / 8)) return false;
    return surfaceAxes(s, columns, rows);
}

void SimSurfaceOffsets::take(const SimSurface& s) {
    if (holds(s)) return;
    taken_ = true;
    layout_ = SimSurface{};
    layout_.width = s.width;
    layout_.height = s.height;
    layout_.bits = s.bits;
    layout_.msaa = s.msaa;
    layout_.tiled = s.tiled;
    bytes_ = s.bits / 8;
    addressed_ = s.msaa <= 4;
    if (!s.tiled) {
        surfaceAxes(s, columns_, rows_);
        sampleStep_ = bytes_;
        return;
    }
    uint64_t origin = 0, next = 0;
    addressed_ = addressed_ && tiledOffset(s, 0, 0, 0, &origin) && origin == 0;
    if (!addressed_) return;
    surfaceAxes(s, columns_, rows_);
    tiledOffset(s, 0, 0, 1, &next);
    sampleStep_ = s.msaa ? next : 0;
    if (s.msaa && next != simSurfaceSampleStep(s)) addressed_ = false;
}

// Every bit of a pixel's offset comes from one bit of x or one of y (the
// tile's number adds its row and column parts), so the offset of (x, y) is
// that of (x, 0) plus that of (0, y): a rectangle is its columns' offsets
// along row 0 and its rows' offsets along column 0.
bool simSurfaceSpans(const SimSurface& s, int64_t x0, int64_t y0, uint32_t width, uint32_t height, SimSpans* out) {
    out->rows.clear();
    out->runs.clear();
    out->bytes = s.bits / 8;
    out->width = width;
    if (!width || !height) return true;
    if (x0 < 0 || y0 < 0 || x0 + width > s.width || y0 + height > s.height || !out->bytes) return false;
    const uint32_t bytes = out->bytes;
    if (!s.tiled) {
        // Rows of the pitch: one run a row.
        const uint64_t pitch = uint64_t(s.width) * bytes;
        out->runs.push_back({0, width, uint64_t(x0) * bytes});
        out->rows.resize(height);
        for (uint32_t r = 0; r < height; ++r) out->rows[r] = (uint64_t(y0) + r) * pitch;
        const uint64_t last = out->rows.back() + (uint64_t(x0) + width - 1) * bytes;
        return last <= s.size && bytes <= s.size - last;
    }
    auto offset = [&](uint32_t x, uint32_t y) {
        uint64_t o = 0;
        tiledOffset(s, x, y, 0, &o);
        return o;
    };
    uint64_t mostColumn = 0, mostRow = 0;
    for (uint32_t c = 0; c < width; ++c) {
        const uint64_t o = offset(uint32_t(x0) + c, 0);
        mostColumn = std::max(mostColumn, o);
        SimSpans::Run* last = out->runs.empty() ? nullptr : &out->runs.back();
        if (last && last->offset + uint64_t(last->count) * bytes == o)
            ++last->count;
        else
            out->runs.push_back({c, 1, o});
    }
    out->rows.resize(height);
    for (uint32_t r = 0; r < height; ++r) {
        out->rows[r] = offset(0, uint32_t(y0) + r);
        mostRow = std::max(mostRow, out->rows[r]);
    }
    const uint64_t last = mostColumn + mostRow;
    return last <= s.size && bytes <= s.size - last;
}

namespace {

// A run's bytes: a tiled row's runs are mostly two pixels long, which the
// library's copy takes a call each for; the common short lengths move
// inline.
inline __attribute__((always_inline)) void copyRun(uint8_t* to, const uint8_t* from, uint64_t n) {
    switch (n) {
    case 1: *to = *from; return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    case 16: std::memcpy(to, from, 16); return;
    case 32: std::memcpy(to, from, 32); return;
    default: std::memcpy(to, from, n); return;
    }
}

}  // namespace

void simFillSpans(uint8_t* base, const SimSpans& spans, const uint8_t* pixel) {
    uint32_t longest = 0;
    for (const SimSpans::Run& run : spans.runs) longest = std::max(longest, run.count);
    std::vector<uint8_t> pattern(uint64_t(longest) * spans.bytes);
    for (uint32_t k = 0; k < longest; ++k) std::memcpy(&pattern[uint64_t(k) * spans.bytes], pixel, spans.bytes);
    for (const uint64_t row : spans.rows)
        for (const SimSpans::Run& run : spans.runs)
            copyRun(base + row + run.offset, pattern.data(), uint64_t(run.count) * spans.bytes);
}

void simReadSpans(const uint8_t* base, const SimSpans& spans, uint8_t* packed) {
    const uint64_t rowBytes = uint64_t(spans.width) * spans.bytes;
    for (size_t r = 0; r < spans.rows.size(); ++r)
        for (const SimSpans::Run& run : spans.runs)
            copyRun(packed + r * rowBytes + uint64_t(run.column) * spans.bytes, base + spans.rows[r] + run.offset,
                    uint64_t(run.count) * spans.bytes);
}

void simCopySpans(uint8_t* dstBase, const SimSpans& to, const uint8_t* srcBase, const SimSpans& from) {
    const uint64_t bytes = from.bytes;
    // A side whose rows are one run each (a linear surface's): the other
    // side's runs each take their columns of it.
    const auto whole = [](const SimSpans& s) { return s.runs.size() == 1 && s.runs[0].column == 0; };
    if (whole(from) || whole(to)) {
        const bool linearFrom = whole(from);
        const SimSpans& runs = linearFrom ? to : from;
        for (size_t r = 0; r < from.rows.size(); ++r) {
            uint8_t* const d = dstBase + to.rows[r];
            const uint8_t* const f = srcBase + from.rows[r];
            if (linearFrom) {
                const uint8_t* const row = f + from.runs[0].offset;
                for (const SimSpans::Run& run : runs.runs)
                    copyRun(d + run.offset, row + uint64_t(run.column) * bytes, uint64_t(run.count) * bytes);
            } else {
                uint8_t* const row = d + to.runs[0].offset;
                for (const SimSpans::Run& run : runs.runs)
                    copyRun(row + uint64_t(run.column) * bytes, f + run.offset, uint64_t(run.count) * bytes);
            }
        }
        return;
    }
    for (size_t r = 0; r < from.rows.size(); ++r) {
        // Both rows' runs cover the columns in order: each copy takes what
        // is left of the shorter of the two runs at the column reached.
        size_t i = 0, o = 0;
        uint32_t column = 0;
        while (i < from.runs.size() && o < to.runs.size()) {
            const SimSpans::Run &in = from.runs[i], &out = to.runs[o];
            const uint32_t inLeft = in.column + in.count - column, outLeft = out.column + out.count - column;
            const uint32_t n = std::min(inLeft, outLeft);
            copyRun(dstBase + to.rows[r] + out.offset + uint64_t(column - out.column) * bytes,
                    srcBase + from.rows[r] + in.offset + uint64_t(column - in.column) * bytes, n * bytes);
            column += n;
            i += n == inLeft;
            o += n == outLeft;
        }
    }
}

void simSpansExtent(const SimSpans& spans, uint64_t* first, uint64_t* end) {
    *first = *end = 0;
    if (spans.rows.empty() || spans.runs.empty()) return;
    const auto [lowRow, highRow] = std::minmax_element(spans.rows.begin(), spans.rows.end());
    uint64_t lowRun = UINT64_MAX, highRun = 0;
    for (const SimSpans::Run& run : spans.runs) {
        lowRun = std::min(lowRun, run.offset);
        highRun = std::max(highRun, run.offset + uint64_t(run.count) * spans.bytes);
    }
    *first = *lowRow + lowRun;
    *end = *highRow + highRun;
}

void simWriteSpans(uint8_t* base, const SimSpans& spans, const uint8_t* packed) {
    const uint64_t rowBytes = uint64_t(spans.width) * spans.bytes;
    for (size_t r = 0; r < spans.rows.size(); ++r)
        for (const SimSpans::Run& run : spans.runs)
            copyRun(base + spans.rows[r] + run.offset, packed + r * rowBytes + uint64_t(run.column) * spans.bytes,
                    uint64_t(run.count) * spans.bytes);
}

}  // namespace simgpu
