// Surfaces of the simulated GPU as its engines address them: rows of pixels,
// linear or in the chip's tiles. The 2D engine, the render targets, the
// depth and stencil surfaces and the textures of a draw share this layout.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace simgpu {

struct SimSurface {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint32_t bits = 0;               // bits per pixel
    uint32_t width = 0, height = 0;  // pitch and rows in pixels
    bool tiled = false;
    uint32_t format = 0;  // the surface format (the format word's low nine bits)
    uint32_t msaa = 0;    // log2 of the samples each pixel holds (0-4)
};

// Bits per pixel of a surface format (the low nine bits of the word), 0 when
// it has no layout of its own.
// IEEE half precision to single and back (rounding to nearest even, NaN
// kept quiet, values past the half range to infinity). Inline: a half
// texture's or target's every channel of every sample comes through here.
inline float simHalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        // A step of 2^-24 (a power of two: the product is exact, and a
        // normal float).
        const float v = float(mantissa) * 5.9604644775390625e-8f;
        std::memcpy(&bits, &v, 4);
        bits |= sign;
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline uint16_t simFloatToHalf(float f) {
    // Rounded to nearest, ties to even, on the float's bits: the mantissa's
    // 13 dropped bits decide, and a carry out of the kept ten moves into the
    // exponent as the format's order of values gives.
    uint32_t b;
    std::memcpy(&b, &f, 4);
    const uint32_t magnitude = b & 0x7FFFFFFFu;
    const uint16_t sign = uint16_t((b >> 16) & 0x8000);
    if (magnitude > 0x7F800000u) return uint16_t(sign | 0x7E00);
    if (magnitude >= 0x477FF000u) return uint16_t(sign | 0x7C00);  // 65520 and up round past the largest half
    if (magnitude < 0x38800000u) {
        // Below 2^-14 the half keeps a fixed step of 2^-24: the product is
        // exact, and the conversion rounds it in the current mode.
        float a;
        std::memcpy(&a, &magnitude, 4);
        return uint16_t(sign | uint16_t(std::lrint(a * 16777216.0f)));
    }
    const uint32_t kept = (magnitude - 0x38000000u) >> 13, dropped = magnitude & 0x1FFFu;
    const uint32_t up = dropped > 0x1000u || (dropped == 0x1000u && (kept & 1));
    return uint16_t(sign | (kept + up));
}
// Unsigned small floats of the packed float formats (11 and 10 bits): five
// exponent bits and `bits` - 5 mantissa bits, no sign.
float simSmallFloatToFloat(uint32_t v, uint32_t bits);

uint32_t simFormatBits(uint32_t formatWord);
// Bits of one element of a typed buffer of the format: its pixel's, but 96
// for the three-channel 32-bit formats, whose elements are packed.
uint32_t simBufferElementBits(uint32_t formatWord);
// Whether the format is one of the video formats (NV12, P010, packed 4:2:2).
bool simVideoFormat(uint32_t formatWord);

// Whether pixels of this size have a tile shape.
bool simTiledSizeKnown(uint32_t bits);

// Pitch and rows of level 0 of a tiled surface given as itself (its width and
// height): a single level (chain false) that fills a tile both ways is whole
// tiles; otherwise the extents are powers of two, at least one unit, and
// whole tiles or the small layout.
void simSurfaceLevel0(SimSurface* s, bool chain);

// Level `level` of a texture whose level 0 is width x height pixels of
// `bits` bits, as the chip lays a resource out: its pitch and rows in
// pixels (tiled levels padded as their tiles or small blocks ask, linear
// rows to 256 bytes; the linear levels of a chain of several as wide and as
// high as the power of two above level 0's extent, halved per level) and
// its byte offset, the levels one after the other
// from level 0 (`levels` of them: a single tiled level that fills whole
// tiles is padded to tiles only). A resource whose levels keep a one-texel
// border (`borderX`, `borderY`: 2 on the axes that have one, sizes
// including it) halves only the inside of each level, and a chain of
// several levels takes its powers of two from the border rounding of
// level 0's sizes.
struct SimLevelPlace {
    uint32_t pitch = 0, rows = 0;
    uint64_t offset = 0;
};
SimLevelPlace simTextureLevel(uint32_t width, uint32_t height, uint32_t bits, bool tiled, uint32_t levels,
                              uint32_t level, uint32_t borderX = 0, uint32_t borderY = 0);
// The border rounding of a bordered size: x = size - 2, the power of two
// above x, doubled when x sits in the upper half of its octave or is a
// power of two.
uint64_t simBorderRound(uint64_t size);

// The slices level `level` of a resource holds: an array's `layers` at
// every level; a volume's (volume true, depth `layers`) halve by level, a
// chain of tiled levels keeping the power of two above the depth.
uint32_t simSlicesOfLevel(uint32_t layers, bool volume, bool tiled, uint32_t levels, uint32_t level);

// The byte offset of level `level` in a resource whose levels follow one
// another, each holding its slices (simSlicesOfLevel) before the next.
uint64_t simChainLevelOffset(uint32_t width, uint32_t height, uint32_t bits, bool tiled, uint32_t levels,
                             uint32_t level, uint32_t layers, bool volume);

// Where pixel (x, y) is, or null outside the surface or its allocation: its
// sample 0 in a multisample surface.
uint8_t* simSurfacePixel(const SimSurface& s, int64_t x, int64_t y);
// Where sample `sample` of pixel (x, y) is: the chip keeps a tiled pixel's
// samples with its quad inside the 256-byte unit (the quad's four pixels
// for sample 0, then for sample 1, ...), a linear row each pixel's samples
// side by side. Null outside the surface, its samples or its allocation.
uint8_t* simSurfaceSample(const SimSurface& s, int64_t x, int64_t y, uint32_t sample);
// The bytes from one sample of a pixel to the next: a pixel's samples lie
// this far apart from its sample 0 on.
uint64_t simSurfaceSampleStep(const SimSurface& s);

// simSurfaceSample from tables: every bit of a sample's offset comes from
// one bit of x, of y or of the sample, so its offset is that of column x plus
// that of row y plus the sample's step. A rasterizer takes each surface it
// draws into here once a draw: the tables are worked out again only for a
// layout (pitch, rows, pixel size, samples, tiling) other than the last.
class SimSurfaceOffsets {
public:
    void take(const SimSurface& s);
    uint8_t* sample(const SimSurface& s, int64_t x, int64_t y, uint32_t sample) const {
        if (!addressed_ || x < 0 || y < 0 || x >= s.width || y >= s.height || sample >> s.msaa) return nullptr;
        const uint64_t offset = columns_[size_t(x)] + rows_[size_t(y)] + sample * sampleStep_;
        return offset <= s.size && bytes_ <= s.size - offset ? s.bytes + offset : nullptr;
    }

    // Sample 0 of the four pixels of columns x, x + 1 and rows y0, y1 (the
    // quad's lanes in order: (x, y0), (x + 1, y0), (x, y1), (x + 1, y1)),
    // as sample() gives them; false where some pixel has no address (out
    // left as is), which sample() then says pixel by pixel. With `samples`
    // above 1, each pixel's samples 1 to samples - 1 must have addresses
    // too: sample k lies sampleStep() * k bytes past sample 0.
    inline __attribute__((always_inline)) bool quad(const SimSurface& s, int64_t x, int64_t y0, int64_t y1,
                                                    uint8_t* out[4], uint32_t samples = 1) const {
        if (!addressed_ || x < 0 || y0 < 0 || y1 < 0 || x + 1 >= s.width || y0 >= s.height || y1 >= s.height ||
            (samples - 1) >> s.msaa)
            return false;
        const uint64_t span = (samples - 1) * sampleStep_ + bytes_;
        if (span > s.size) return false;
        const uint64_t c0 = columns_[size_t(x)], c1 = columns_[size_t(x) + 1];
        const uint64_t r0 = rows_[size_t(y0)], r1 = rows_[size_t(y1)];
        // Four values, not an array: the array's scalar stores read back
        // as one vector stalled every quad's tests and writes on the
        // store's forwarding.
        const uint64_t o0 = c0 + r0, o1 = c1 + r0, o2 = c0 + r1, o3 = c1 + r1;
        const uint64_t last = s.size - span;
        if ((o0 > last) | (o1 > last) | (o2 > last) | (o3 > last)) return false;
        out[0] = s.bytes + o0;
        out[1] = s.bytes + o1;
        out[2] = s.bytes + o2;
        out[3] = s.bytes + o3;
        return true;
    }

    uint64_t sampleStep() const { return sampleStep_; }
    // Whether the tables place the pixels of this layout (false: none, and
    // sample() answers null for every pixel).
    bool addressed() const { return addressed_; }
    // Whether the tables are those of the surface's layout.
    bool holds(const SimSurface& s) const {
        return taken_ && s.width == layout_.width && s.height == layout_.height && s.bits == layout_.bits &&
               s.msaa == layout_.msaa && s.tiled == layout_.tiled;
    }

private:
    std::vector<uint64_t> columns_, rows_;
    uint64_t sampleStep_ = 0;
    uint32_t bytes_ = 0;
    bool addressed_ = false;  // false: no pixel of the layout has an address
    bool taken_ = false;
    SimSurface layout_;  // the last layout taken (its bytes and size not kept)
};

// Where each column (along row 0) and each row (down column 0) of a surface
// without samples lies from its first byte: pixel (x, y) lies columns[x] +
// rows[y] bytes in, as simSurfacePixel places it, within its allocation or
// not. False for a layout it does not place.
bool simSurfaceAxes(const SimSurface& s, std::vector<uint64_t>& columns, std::vector<uint64_t>& rows);

// Where the pixels of a rectangle lie, as runs of bytes: pixel (x0 + c,
// y0 + r) of the rectangle is at rows[r] + the offset of the run holding
// column c plus (c - its first column) pixels. A linear surface's row is one
// run; a tiled one's runs are as long as the tile order keeps neighbours
// side by side.
struct SimSpans {
    struct Run {
        uint32_t column;  // the rectangle's first column in the run
        uint32_t count;   // its pixels
        uint64_t offset;  // the first one's offset from its row's
    };
    std::vector<uint64_t> rows;
    std::vector<Run> runs;
    uint32_t bytes = 0;  // of a pixel
    uint32_t width = 0;  // of the rectangle, in pixels
};

// The spans of a rectangle of a surface; false when any of its pixels lies
// outside the surface or its allocation (an empty rectangle has none).
bool simSurfaceSpans(const SimSurface& s, int64_t x0, int64_t y0, uint32_t width, uint32_t height, SimSpans* out);

// Every pixel of the spans (from the surface's first byte) takes `pixel`.
void simFillSpans(uint8_t* base, const SimSpans& spans, const uint8_t* pixel);

// The pixels of the spans to and from rows packed tight (width x bytes a
// row, the rectangle's rows in order).
void simReadSpans(const uint8_t* base, const SimSpans& spans, uint8_t* packed);
void simWriteSpans(uint8_t* base, const SimSpans& spans, const uint8_t* packed);

// The pixels of `from` (at srcBase) into those of `to` (at dstBase), pixel
// (c, r) of one rectangle into (c, r) of the other: rectangles of one size
// and pixel size whose bytes do not overlap (surfaceCopy's temporary is for
// those that may).
void simCopySpans(uint8_t* dstBase, const SimSpans& to, const uint8_t* srcBase, const SimSpans& from);

// The first byte the spans reach and the one past their last, from the
// surface's first byte (0 and 0 for no pixels).
void simSpansExtent(const SimSpans& spans, uint64_t* first, uint64_t* end);

// A texel of a colour format as a shader reads it: four components as bits,
// floats, or 32-bit integers for integer formats; the components the format
// lacks read 0, alpha 1. False for a format without a colour layout.
bool simReadTexel(uint32_t format, const uint8_t* p, uint32_t out[4]);

// Stores the components of `mask` (bit per r, g, b, a) of a shader's value
// (bits as simReadTexel gives them) into a texel, converted and clamped to
// what the format holds. False for a format without a colour layout.
bool simWriteTexel(uint32_t format, const uint32_t in[4], uint32_t mask, uint8_t* p);

// Whether the format's texels are the very bits a shader reads and stores:
// 32-bit integer or float channels, red first and no channel skipped, so
// that simReadTexel and simWriteTexel come to copying words. Gives their
// count (1 to 4) and the bits alpha reads as when the format has none
// (integer 1 or float 1.0); 0 for any other format.
uint32_t simPlainTexelWords(uint32_t format, uint32_t* alphaOne);

}  // namespace simgpu
