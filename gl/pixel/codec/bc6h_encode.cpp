// The BC6H block encoder. The 32 two-subset shapes are ranked by what their
// subsets leave off a line through their texels; the best few get rough
// (unquantised) endpoints and are ranked again by the error those give.
// Every mode then starts from the rough endpoints of its shapes (quantised,
// texels mapped to the palette; one-subset starts refitted), the starts are
// ranked by their error, and the best few of one and of two subsets are
// refined: endpoints fitted again to the start's indices, then each
// endpoint channel optimised by a binary search of single steps. The best block is refined once more from
// its own endpoints. A block is written each time a candidate beats the
// best error so far, and the search stops at a zero error. Errors are taken
// on asinh of each value (see `judgedByMagnitude`), and endpoints stay
// within the span of their subset's texels.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gl/pixel/codec/bc6h_codec.h"

namespace {

struct Bc6hEndpointPair {
    int32_t a[3];
    int32_t b[3];
};

struct TexelList {
    int count = 0;
    uint8_t texel[16];
};

struct Bc6hEncoderState {
    float bestError;
    // The best block's mode, shape and endpoints (not as differences).
    uint8_t bestMode, bestShape;
    Bc6hEndpointPair bestPairs[2];
    uint8_t signedFormat;
    uint8_t mode;
    uint8_t shape;
    uint8_t subsetOfTexel[16];  // under the mode's subset count and the shape
    // The texels of each subset and the patterns they span in each channel
    // (low, then high), under the same.
    TexelList subsetList[2];
    int32_t span[2][3][2];
    int layout;  // the subset count and shape these were taken for (-1: none)
    const float* input;
    // By subset count, then shape: the rough stage depends on the mode only
    // through its subset count and index width (the same for every mode of
    // a subset count), so it runs once for each.
    Bc6hEndpointPair roughEndpoints[2][32][2];
    int32_t texels[16][3];
    float patterns[16 * 4];  // texels as floats, laid out as the input
    // What each texel is judged against: the measure of its half pattern
    // (negatives of an unsigned format, infinities and NaN already
    // replaced).
    float target[16][3];
};

using Palette = int32_t[16][3];

// The breadth of the search: two-subset shapes whose rough endpoints are
// fitted (the best by their line residuals), those of them every
// two-subset mode starts from, and the starts refined of one and of two
// subsets (a one-subset refinement, sixteen levels over sixteen texels,
// costs about five two-subset ones).
constexpr int kLineShapes = 5;
constexpr int kStartShapes = 4;
constexpr int kRefined[2] = {1, 4};

const Bc6hMode& modeOf(const Bc6hEncoderState& s) { return kBc6hModes[s.mode]; }
int indexBitsOf(const Bc6hEncoderState& s) { return modeOf(s).indexBits; }
int paletteSize(const Bc6hEncoderState& s) { return 1 << indexBitsOf(s); }
const int32_t* weightsOf(const Bc6hEncoderState& s) { return modeOf(s).twoSubsets ? kBptcWeights3 : kBptcWeights4; }
int endpointBits(const Bc6hEncoderState& s, int channel) { return int(bc6hWidthOf(modeOf(s).widths[0], channel)); }
int subsetOf(const Bc6hEncoderState& s, int texel) { return s.subsetOfTexel[texel]; }

// The patterns a subset's texels span in one channel.
void subsetSpan(const Bc6hEncoderState& s, const TexelList& list, int channel, int32_t* low, int32_t* high) {
    int32_t least = INT32_MAX, most = INT32_MIN;
    for (int n = 0; n < list.count; ++n) {
        const int32_t p = s.texels[list.texel[n]][channel];
        least = std::min(least, p);
        most = std::max(most, p);
    }
    *low = least;
    *high = most;
}

// The texels of subset 1 of each two-subset shape, a bit each.
const uint16_t* subsetOneMasks() {
    static const std::array<uint16_t, 32> masks = [] {
        std::array<uint16_t, 32> m{};
        for (int shape = 0; shape < 32; ++shape)
            for (int i = 0; i < 16; ++i)
                if (bptcSubsetOf(1, uint64_t(shape), uint64_t(i)) == 1) m[size_t(shape)] |= uint16_t(1u << i);
        return m;
    }();
    return masks.data();
}

// Each texel's subset and each subset's texels, by subset count and
// shape (the one-subset layout is number 0).
struct ShapeLayout {
    uint8_t subsetOfTexel[16];
    TexelList list[2];
};

const ShapeLayout* shapeLayouts() {
    static const std::array<ShapeLayout, 64> layouts = [] {
        std::array<ShapeLayout, 64> all;
        for (int layout = 0; layout < 64; ++layout) {
            ShapeLayout& l = all[size_t(layout)];
            for (TexelList& list : l.list) {
                list.count = 0;
                memset(list.texel, 0, sizeof list.texel);
            }
            const uint16_t ones = layout >= 32 ? subsetOneMasks()[layout - 32] : 0;
            for (int i = 0; i < 16; ++i) {
                l.subsetOfTexel[i] = uint8_t((ones >> i) & 1);
                TexelList& list = l.list[l.subsetOfTexel[i]];
                list.texel[list.count++] = uint8_t(i);
            }
        }
        return all;
    }();
    return layouts.data();
}

// The shape under the current mode, with its subsets' texels and spans.
void setShape(Bc6hEncoderState& s, int shape) {
    const int layout = modeOf(s).twoSubsets * 32 + shape;
    s.shape = uint8_t(shape);
    if (layout == s.layout) return;
    s.layout = layout;
    const ShapeLayout& taken = shapeLayouts()[layout];
    memcpy(s.subsetOfTexel, taken.subsetOfTexel, sizeof s.subsetOfTexel);
    for (int subset = 0; subset < 2; ++subset) {
        const TexelList& list = s.subsetList[subset] = taken.list[subset];
        for (int c = 0; c < 3; ++c) subsetSpan(s, list, c, &s.span[subset][c][0], &s.span[subset][c][1]);
    }
}

const TexelList& subsetTexels(const Bc6hEncoderState& s, int subset) { return s.subsetList[subset]; }

// Texels are matched and judged on asinh(value / 0.25) of each channel:
// near zero that is the value itself (scaled), farther out its logarithm,
// so an error counts relative to the texel's magnitude and a miss across
// zero costs what its size says. Distances between half patterns would not
// do: they make a tenth far from a thousandth, and a negative three nearer
// -65504 than zero. The measure is tabled by pattern magnitude.
const float* judgedByMagnitude() {
    static const std::vector<float> table = [] {
        std::vector<float> t(31744);
        for (size_t m = 0; m < t.size(); ++m) t[m] = std::asinh(halfToFloat(uint16_t(m)) * 4.0f);
        return t;
    }();
    return table.data();
}

// The measure negated where the pattern is negative: its sign bit turned
// (what negation does, zero to minus zero included) without a branch on
// signs that come in no order.
inline float withSignOf(float magnitude, int32_t pattern) {
    uint32_t bits;
    memcpy(&bits, &magnitude, sizeof bits);
    bits ^= uint32_t(pattern) & 0x80000000u;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Patterns past the largest finite half (the NaN patterns an unsigned
// format passes through) count as the largest.
inline float judged(const float* table, int32_t pattern) {
    const int32_t magnitude = std::min(pattern < 0 ? -pattern : pattern, 31743);
    return withSignOf(table[magnitude], pattern);
}

float texelError(const Bc6hEncoderState& s, int texel, const float judgedValue[3]) {
    float e = 0;
    for (int c = 0; c < 3; ++c) {
        const float d = judgedValue[c] - s.target[texel][c];
        e += d * d;
    }
    return e;
}

using PaletteValues = float[16][3];

void valuesOf(const Palette palette, int entries, PaletteValues values) {
    const float* table = judgedByMagnitude();
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) values[i][c] = judged(table, palette[i][c]);
}

// Endpoints of a set of float texels: the box, its better diagonal, then a
// few rounds of least squares against a four-step palette.
void fitEndpointsRGB(const float* input, const TexelList& list, float low[3], float high[3]) {
    // The box starts empty: texels all above 1 or all below 0 set both
    // its sides.
    float x[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, y[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int n = 0; n < list.count; ++n) {
        const float* t = input + 4 * list.texel[n];
        for (int c = 0; c < 3; ++c) {
            if (t[c] < x[c]) x[c] = t[c];
            if (t[c] > y[c]) y[c] = t[c];
        }
    }
    auto finish = [&] {
        memcpy(low, x, sizeof x);
        memcpy(high, y, sizeof y);
    };
    float len2 = 0;
    for (int c = 0; c < 3; ++c) len2 += (y[c] - x[c]) * (y[c] - x[c]);
    if (!(len2 >= FLT_MIN)) return finish();

    float m[3], d[3];
    for (int c = 0; c < 3; ++c) {
        m[c] = (x[c] + y[c]) * 0.5f;
        d[c] = (y[c] - x[c]) / len2;
    }
    // The four diagonals (green and blue signs ++, +-, -+, --) in one pass:
    // a sign of one only negates, so each projection is the one its own
    // pass would take, and each sum adds them in the same order.
    float sums[4] = {};
    for (int n = 0; n < list.count; ++n) {
        const float* t = input + 4 * list.texel[n];
        const float r = (t[0] - m[0]) * d[0], g = (t[1] - m[1]) * d[1], b = (t[2] - m[2]) * d[2];
        const float proj[4] = {r + g + b, r + g - b, r - g + b, r - g - b};
        for (int p = 0; p < 4; ++p) sums[p] += proj[p] * proj[p];
    }
    int bestPattern = 0;
    float bestSum = 0;
    for (int p = 0; p < 4; ++p)
        if (p == 0 || sums[p] > bestSum) {
            bestSum = sums[p];
            bestPattern = p;
        }
    auto swapChannel = [&](int c) {
        const float keep = x[c];
        x[c] = y[c];
        y[c] = keep;
    };
    if (bestPattern == 1 || bestPattern == 3) swapChannel(2);
    if (bestPattern == 2 || bestPattern == 3) swapChannel(1);
    if (len2 < 0.000244140625f) return finish();

    static const float kWx[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
    static const float kWy[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (int round = 0; round < 3; ++round) {
        float palette[4][3], dir[3];
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) palette[i][c] = x[c] * kWx[i] + y[c] * kWy[i];
        float dir2 = 0;
        for (int c = 0; c < 3; ++c) {
            dir[c] = y[c] - x[c];
            dir2 += dir[c] * dir[c];
        }
        if (!(dir2 >= 0.000244140625f)) break;
        for (int c = 0; c < 3; ++c) dir[c] *= 3.0f / dir2;
        float dX[3] = {}, dY[3] = {}, d2X = 0, d2Y = 0;
        for (int n = 0; n < list.count; ++n) {
            const float* t = input + 4 * list.texel[n];
            const float u = (t[0] - x[0]) * dir[0] + (t[1] - x[1]) * dir[1] + (t[2] - x[2]) * dir[2];
            int k = 0;
            if (u >= 3.0f)
                k = 3;
            else if (u + 0.5f > 0.0f)  // NaN and negative values take the first step
                k = int(u + 0.5f);
            for (int c = 0; c < 3; ++c) {
                const float e = palette[k][c] - t[c];
                dX[c] += e * kWx[k] / 8;
                dY[c] += e * kWy[k] / 8;
            }
            d2X += kWx[k] * kWx[k] / 8;
            d2Y += kWy[k] * kWy[k] / 8;
        }
        for (int c = 0; c < 3; ++c) {
            if (d2X > 0) x[c] -= dX[c] / d2X;
            if (d2Y > 0) y[c] -= dY[c] / d2Y;
        }
        bool small = true;
        for (int c = 0; c < 3; ++c)
            small = small && dX[c] * dX[c] < 1.52587890625e-05f && dY[c] * dY[c] < 1.52587890625e-05f;
        if (small) break;
    }
    finish();
}

void bc6hEndpointFromFloat(const Bc6hEncoderState& s, const float value[3], int32_t out[3]) {
    const Texel4f texel{value[0], value[1], value[2], 1.0f};
    bc6hLoadTexel(out, &texel, s.signedFormat);
    const int32_t lowest = s.signedFormat ? -31743 : 0;
    for (int c = 0; c < 3; ++c) out[c] = out[c] < lowest ? lowest : out[c] > 31743 ? 31743 : out[c];
}

void bc6hRoughPalette(const Bc6hEncoderState& s, const Bc6hEndpointPair& pair, Palette palette) {
    const int32_t* w = weightsOf(s);
    for (int i = 0; i < paletteSize(s); ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = (pair.a[c] * (64 - w[i]) + pair.b[c] * w[i] + 32) >> 6;
}

float bc6hRoughSubsetError(const Bc6hEncoderState& s, const Bc6hEndpointPair& pair, const TexelList& list) {
    Palette palette;
    bc6hRoughPalette(s, pair, palette);
    PaletteValues values;
    valuesOf(palette, paletteSize(s), values);
    // Each texel's least distance over the entries, texels side by side;
    // summed in the list's order.
    float target[3][16] = {}, best[16];
    for (int n = 0; n < list.count; ++n)
        for (int c = 0; c < 3; ++c) target[c][n] = s.target[list.texel[n]][c];
    for (int n = 0; n < 16; ++n) best[n] = FLT_MAX;
    for (int i = 0; i < paletteSize(s); ++i)
        for (int n = 0; n < 16; ++n) {
            const float d0 = values[i][0] - target[0][n], d1 = values[i][1] - target[1][n],
                        d2 = values[i][2] - target[2][n];
            const float e = d0 * d0 + d1 * d1 + d2 * d2;
            best[n] = i == 0 || e < best[n] ? e : best[n];
        }
    float error = 0;
    for (int n = 0; n < list.count; ++n) error += best[n];
    return error;
}

float bc6hRoughShapeError(Bc6hEncoderState& s, int shape) {
    setShape(s, shape);
    float error = 0;
    for (int subset = 0; subset <= modeOf(s).twoSubsets; ++subset) {
        const TexelList& list = subsetTexels(s, subset);
        Bc6hEndpointPair pair = {};
        if (list.count == 1 || list.count == 2) {
            memcpy(pair.a, s.texels[list.texel[0]], sizeof pair.a);
            memcpy(pair.b, s.texels[list.texel[list.count - 1]], sizeof pair.b);
        } else if (list.count > 2) {
            // Two fits, on the float values and on their half-float
            // patterns (where the block interpolates and is judged); the
            // nearer pair is kept. A fit on the values alone puts an
            // endpoint past the brightest texel of a wide range, one on the
            // patterns alone misses ranges that cross zero.
            float low[3], high[3];
            fitEndpointsRGB(s.input, list, low, high);
            bc6hEndpointFromFloat(s, low, pair.a);
            bc6hEndpointFromFloat(s, high, pair.b);
            fitEndpointsRGB(s.patterns, list, low, high);
            const float lowest = s.signedFormat ? -31743.0f : 0.0f;
            Bc6hEndpointPair other = {};
            for (int c = 0; c < 3; ++c) {
                other.a[c] = int32_t(std::lround(std::fmin(31743.0f, std::fmax(lowest, low[c]))));
                other.b[c] = int32_t(std::lround(std::fmin(31743.0f, std::fmax(lowest, high[c]))));
            }
            const float otherError = bc6hRoughSubsetError(s, other, list);
            const float pairError = bc6hRoughSubsetError(s, pair, list);
            float kept = pairError;
            if (otherError < pairError) {
                pair = other;
                kept = otherError;
            }
            // A least-squares end may lie past the texels: bring it back.
            bool moved = false;
            for (int c = 0; c < 3; ++c) {
                const int32_t low = s.span[subset][c][0], high = s.span[subset][c][1];
                const int32_t a = std::min(std::max(pair.a[c], low), high);
                const int32_t b = std::min(std::max(pair.b[c], low), high);
                moved = moved || a != pair.a[c] || b != pair.b[c];
                pair.a[c] = a;
                pair.b[c] = b;
            }
            error += moved ? bc6hRoughSubsetError(s, pair, list) : kept;
        }
        s.roughEndpoints[modeOf(s).twoSubsets][shape][subset] = pair;
    }
    return error;
}

int32_t bc6hQuantize(int32_t v, int bits, uint8_t signedFormat) {
    if (!signedFormat) {
        if (bits >= 15) return v;
        return int32_t((int64_t(v) << bits) / 31744);
    }
    if (bits >= 16) return v;
    if (v < 0) return int32_t(-((-int64_t(v) << (bits - 1)) / 31744));
    return int32_t((int64_t(v) << (bits - 1)) / 31744);
}

// How far an endpoint's pattern lies outside its subset's span (0 inside
// it; INT32_MAX for a value the field cannot hold: a signed format's
// endpoints are two's complement of the field's width).
int32_t spanDistance(const Bc6hEncoderState& s, int bits, int32_t value, int32_t low, int32_t high) {
    const int32_t lowest = s.signedFormat ? -(1 << (bits - 1)) : 0;
    const int32_t limit = s.signedFormat ? 1 << (bits - 1) : 1 << bits;
    if (value < lowest || value >= limit) return INT32_MAX;
    const int32_t pattern = bc6hFinishUnquantize(bc6hUnquantize(value, uint8_t(bits), s.signedFormat), s.signedFormat);
    return pattern < low ? low - pattern : pattern > high ? pattern - high : 0;
}

void bc6hQuantizeEndpoints(const Bc6hEncoderState& s, const Bc6hEndpointPair rough[2], Bc6hEndpointPair q[2]) {
    for (int subset = 0; subset < 2; ++subset) {
        const TexelList& list = subsetTexels(s, subset);
        for (int c = 0; c < 3; ++c) {
            const int bits = endpointBits(s, c);
            const int32_t low = list.count ? s.span[subset][c][0] : 0, high = list.count ? s.span[subset][c][1] : 0;
            for (int32_t* v : {&q[subset].a[c], &q[subset].b[c]}) {
                const int32_t from = v == &q[subset].a[c] ? rough[subset].a[c] : rough[subset].b[c];
                *v = bc6hQuantize(from, bits, s.signedFormat);
                // A step's value is the middle of its range, which may lie
                // past the texels: take the neighbouring step nearest them
                // (inside them where the span holds one).
                if (!list.count) continue;
                int32_t best = *v, bestDistance = spanDistance(s, bits, *v, low, high);
                if (bestDistance == 0) continue;  // no neighbour is nearer
                for (const int32_t next : {*v - 1, *v + 1}) {
                    const int32_t d = spanDistance(s, bits, next, low, high);
                    if (d < bestDistance) {
                        best = next;
                        bestDistance = d;
                    }
                }
                *v = best;
            }
        }
    }
}

// The measures of one channel of a subset's palette between endpoint
// fields a and b: the unquantised fields interpolated, finished into half
// patterns and judged.
void channelValues(const Bc6hEncoderState& s, int channel, int32_t a, int32_t b, float values[16]) {
    const float* table = judgedByMagnitude();
    const int32_t* w = weightsOf(s);
    const int entries = paletteSize(s);
    const uint8_t bits = uint8_t(endpointBits(s, channel));
    // Unquantised fields are at most 16 bits: the weighted sums fit 32.
    const int32_t ua = bc6hUnquantize(a, bits, s.signedFormat);
    const int32_t ub = bc6hUnquantize(b, bits, s.signedFormat);
    if (!s.signedFormat) {
        for (int i = 0; i < entries; ++i) values[i] = table[(((ua * (64 - w[i]) + ub * w[i] + 32) >> 6) * 31) >> 6];
        return;
    }
    for (int i = 0; i < entries; ++i) {
        const int32_t v = (ua * (64 - w[i]) + ub * w[i] + 32) >> 6;
        values[i] = withSignOf(table[((v < 0 ? -v : v) * 31) >> 5], v);
    }
}

// Each texel to its nearest entry of its subset's palette, the first of
// equals; the distances are summed per subset in texel order. A subset's
// texels sit side by side (padded to whole vectors) against its entries,
// so the compiler runs them in vectors.
void bc6hMapTexels(const Bc6hEncoderState& s, const Bc6hEndpointPair set[2], int indices[16], float errors[2]) {
    const int subsets = modeOf(s).twoSubsets + 1;
    const int entries = paletteSize(s);
    float best[16];
    for (int subset = 0; subset < subsets; ++subset) {
        float column[3][16];
        for (int c = 0; c < 3; ++c) channelValues(s, c, set[subset].a[c], set[subset].b[c], column[c]);
        errors[subset] = 0;
        const TexelList& list = subsetTexels(s, subset);
        const int rows = (list.count + 3) & ~3;
        float target[3][16] = {}, least[16];
        int32_t index[16];
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 3; ++c) target[c][k] = s.target[list.texel[k]][c];
        for (int k = 0; k < rows; ++k) {
            least[k] = FLT_MAX;
            index[k] = 0;
        }
        for (int i = 0; i < entries; ++i) {
            const float v0 = column[0][i], v1 = column[1][i], v2 = column[2][i];
            for (int k = 0; k < rows; ++k) {
                const float d0 = v0 - target[0][k], d1 = v1 - target[1][k], d2 = v2 - target[2][k];
                const float e = d0 * d0 + d1 * d1 + d2 * d2;
                const bool nearer = i == 0 || e < least[k];
                least[k] = nearer ? e : least[k];
                index[k] = nearer ? i : index[k];
            }
        }
        for (int k = 0; k < list.count; ++k) {
            best[list.texel[k]] = least[k];
            indices[list.texel[k]] = index[k];
        }
    }
    for (int n = 0; n < 16; ++n) errors[s.subsetOfTexel[n]] += best[n];
}

// The anchor texel's index must have its top bit clear: the block stores
// it one bit shorter.
void bc6hFixAnchorIndices(const Bc6hEncoderState& s, Bc6hEndpointPair set[2], int indices[16]) {
    const int bits = indexBitsOf(s);
    for (int subset = 0; subset <= modeOf(s).twoSubsets; ++subset) {
        int anchor = 0;
        for (int i = 0; i < 16; ++i)
            if (subsetOf(s, i) == subset && bptcIsAnchorIndex(modeOf(s).twoSubsets, s.shape, i)) {
                anchor = i;
                break;
            }
        if (indices[anchor] < (1 << (bits - 1))) continue;
        Bc6hEndpointPair& pair = set[subset];
        for (int c = 0; c < 3; ++c) {
            const int32_t keep = pair.a[c];
            pair.a[c] = pair.b[c];
            pair.b[c] = keep;
        }
        for (int i = 0; i < 16; ++i)
            if (subsetOf(s, i) == subset) indices[i] = (1 << bits) - 1 - indices[i];
    }
}

void bc6hToDifferences(Bc6hEndpointPair set[2]) {
    for (int c = 0; c < 3; ++c) {
        set[0].b[c] -= set[0].a[c];
        set[1].a[c] -= set[0].a[c];
        set[1].b[c] -= set[0].a[c];
    }
}

int bitLength(uint32_t x) { return x ? 32 - __builtin_clz(x) : 0; }

int bc6hBitsNeeded(int32_t x, bool isSigned) {
    if (x == 0) return 0;
    if (x > 0) return bitLength(uint32_t(x)) + (isSigned ? 1 : 0);
    return bitLength(~uint32_t(x)) + 1;
}

bool bc6hEndpointsFit(const Bc6hEncoderState& s, const Bc6hEndpointPair set[2]) {
    const Bc6hMode& mode = modeOf(s);
    const bool differencesSigned = s.signedFormat || mode.transformed;
    for (int c = 0; c < 3; ++c) {
        if (bc6hBitsNeeded(set[0].a[c], s.signedFormat) > int(bc6hWidthOf(mode.widths[0], c))) return false;
        if (bc6hBitsNeeded(set[0].b[c], differencesSigned) > int(bc6hWidthOf(mode.widths[1], c))) return false;
        if (!mode.twoSubsets) continue;
        if (bc6hBitsNeeded(set[1].a[c], differencesSigned) > int(bc6hWidthOf(mode.widths[2], c))) return false;
        if (bc6hBitsNeeded(set[1].b[c], differencesSigned) > int(bc6hWidthOf(mode.widths[3], c))) return false;
    }
    return true;
}

// A subset's error while one channel of its endpoints moves: the other
// two channels' squared distances are taken once, and each trial adds the
// moving channel's in the order texelError adds them (channel 0, 1, then
// 2), so every error, and so every choice of the search, comes out to the
// bit as a whole recomputation would. The nearest entry of each texel is
// the least distance over all entries (distances are never negative nor
// NaN). Texels sit side by side
// (padded to whole vectors) so the compiler can run them in vectors.
class MovingChannelError {
public:
    MovingChannelError(const Bc6hEncoderState& s, const TexelList& list, const Bc6hEndpointPair& pair, int channel)
        : s_(s), count_(list.count), rows_((list.count + 3) & ~3), channel_(channel), entries_(paletteSize(s)) {
        const int first = channel == 0 ? 1 : 0, second = channel == 2 ? 1 : 2;
        float firstValues[16], secondValues[16];
        channelValues(s, first, pair.a[first], pair.b[first], firstValues);
        channelValues(s, second, pair.a[second], pair.b[second], secondValues);
        for (int n = 0; n < rows_; ++n) {
            const int texel = n < count_ ? list.texel[n] : 0;
            const float* target = s.target[texel];
            target_[n] = target[channel];
            for (int i = 0; i < entries_; ++i) {
                const float d1 = firstValues[i] - target[first], d2 = secondValues[i] - target[second];
                if (channel == 2) {
                    fixedA_[i][n] = d1 * d1 + d2 * d2;
                    fixedB_[i][n] = 0;
                } else {
                    fixedA_[i][n] = d1 * d1;
                    fixedB_[i][n] = d2 * d2;
                }
            }
        }
        // A field's pattern rises with the field, so the fields whose
        // patterns lie within the texels' span run from one bound to
        // another: found by bisection once, not by unquantising each trial.
        const int bits = endpointBits(s, channel);
        const int64_t lowest = s.signedFormat ? -(int64_t(1) << (bits - 1)) : 0;
        const int64_t limit = s.signedFormat ? int64_t(1) << (bits - 1) : int64_t(1) << bits;
        int32_t low = INT32_MAX, high = INT32_MIN;
        if (list.count) subsetSpan(s, list, channel, &low, &high);
        auto pattern = [&](int64_t v) {
            return bc6hFinishUnquantize(bc6hUnquantize(int32_t(v), uint8_t(bits), s.signedFormat), s.signedFormat);
        };
        int64_t from = lowest, to = limit;  // the first field at or above low
        while (from < to) {
            const int64_t mid = from + (to - from) / 2;
            if (pattern(mid) >= low)
                to = mid;
            else
                from = mid + 1;
        }
        firstInSpan_ = from;
        from = lowest - 1, to = limit - 1;  // the last field at or below high
        while (from < to) {
            const int64_t mid = to - (to - from) / 2;
            if (pattern(mid) <= high)
                from = mid;
            else
                to = mid - 1;
        }
        lastInSpan_ = from;
    }

    // Whether a field of the moving channel (one the field can hold) keeps
    // its endpoint within the span of the subset's texels. Endpoints stay
    // there: the palette runs between them, so no texel can come back
    // brighter than the brightest of its subset or darker than the darkest
    // (a search judged on the error alone trades an overshoot on one texel
    // for a little on the others).
    bool inSpan(int64_t field) const { return field >= firstInSpan_ && field <= lastInSpan_; }

    // The subset's error with the moving channel at these endpoint fields.
    float operator()(int32_t a, int32_t b) const {
        float values[16];
        channelValues(s_, channel_, a, b, values);
        float best[kRow];
        if (channel_ == 2)
            leastDistances<2>(values, best);
        else if (channel_ == 1)
            leastDistances<1>(values, best);
        else
            leastDistances<0>(values, best);
        float error = 0;
        for (int n = 0; n < count_; ++n) error += best[n];
        return error;
    }

private:
    static constexpr int kRow = 16;

    template <int kChannel>
    void leastDistances(const float values[16], float best[kRow]) const {
        for (int n = 0; n < rows_; ++n) best[n] = distance<kChannel>(values[0], 0, n);
        for (int i = 1; i < entries_; ++i)
            for (int n = 0; n < rows_; ++n) {
                const float d = distance<kChannel>(values[i], i, n);
                best[n] = d < best[n] ? d : best[n];
            }
    }

    template <int kChannel>
    float distance(float value, int i, int n) const {
        const float moving = value - target_[n];
        const float square = moving * moving;
        if (kChannel == 2) return fixedA_[i][n] + square;
        if (kChannel == 1) return fixedA_[i][n] + square + fixedB_[i][n];
        return square + fixedA_[i][n] + fixedB_[i][n];
    }

    const Bc6hEncoderState& s_;
    const int count_;
    const int rows_;  // count_ rounded up to whole vectors
    const int channel_;
    const int entries_;
    int64_t firstInSpan_, lastInSpan_;
    float target_[kRow];
    float fixedA_[16][kRow];
    float fixedB_[16][kRow];
};

int32_t* endpointChannel(Bc6hEndpointPair& pair, int endpoint, int channel) {
    return endpoint == 0 ? &pair.a[channel] : &pair.b[channel];
}

// Steps of halving size on one channel of one endpoint, each kept when it
// lowers the subset's error.
float bc6hPerturbChannel(const Bc6hEncoderState& s, const MovingChannelError& errorWith, int channel, int endpoint,
                         Bc6hEndpointPair* pair, float err) {
    const int bits = endpointBits(s, channel);
    const int64_t lowest = s.signedFormat ? -(int64_t(1) << (bits - 1)) : 0;
    const int64_t limit = s.signedFormat ? int64_t(1) << (bits - 1) : int64_t(1) << bits;
    const int32_t other = *endpointChannel(*pair, endpoint ^ 1, channel);
    int32_t current = *endpointChannel(*pair, endpoint, channel);
    for (int64_t step = (limit - lowest) >> 1; step >= 1; step >>= 1) {
        int64_t taken = 0;
        for (const int64_t signedStep : {-step, step}) {
            const int64_t next = current + signedStep;
            if (next < lowest || next >= limit) continue;
            if (!errorWith.inSpan(next)) continue;
            const float e = endpoint == 0 ? errorWith(int32_t(next), other) : errorWith(other, int32_t(next));
            if (e < err) {
                err = e;
                taken = signedStep;
            }
        }
        current = int32_t(current + taken);
    }
    *endpointChannel(*pair, endpoint, channel) = current;
    return err;
}

Bc6hEndpointPair bc6hOptimizeSubset(const Bc6hEncoderState& s, const TexelList& list, const Bc6hEndpointPair& start,
                                    float err) {
    Bc6hEndpointPair work = start;
    for (int c = 0; c < 3; ++c) {
        // Only channel c moves below: the other channels' distances hold.
        const MovingChannelError errorWith(s, list, work, c);
        Bc6hEndpointPair tryA = work, tryB = work;
        const float eA = bc6hPerturbChannel(s, errorWith, c, 0, &tryA, err);
        const float eB = bc6hPerturbChannel(s, errorWith, c, 1, &tryB, err);
        int next;
        if (eA < eB) {
            if (eA >= err) continue;
            work.a[c] = tryA.a[c];
            err = eA;
            next = 1;
        } else {
            if (eB >= err) continue;
            work.b[c] = tryB.b[c];
            err = eB;
            next = 0;
        }
        for (;;) {
            Bc6hEndpointPair trial = work;
            const float e = bc6hPerturbChannel(s, errorWith, c, next, &trial, err);
            if (!(e < err)) break;
            *endpointChannel(work, next, c) = *endpointChannel(trial, next, c);
            err = e;
            next ^= 1;
        }
    }
    return work;
}

void bc6hOptimizeEndpoints(const Bc6hEncoderState& s, const Bc6hEndpointPair q[2], const float errors[2],
                           Bc6hEndpointPair p[2]) {
    p[0] = q[0];
    p[1] = q[1];
    for (int subset = 0; subset <= modeOf(s).twoSubsets; ++subset)
        p[subset] = bc6hOptimizeSubset(s, subsetTexels(s, subset), q[subset], errors[subset]);
}

void bitWriteOne(uint8_t* block, int* position, uint32_t bit) {
    const int at = *position;
    block[at >> 3] = uint8_t((block[at >> 3] & ~(1u << (at & 7))) | (bit & 1) << (at & 7));
    *position = at + 1;
}

void bitWriteField(uint8_t* block, int* position, uint32_t value, int bits) {
    for (int b = 0; b < bits; ++b) bitWriteOne(block, position, value >> b);
}

void bc6hEmitBlock(const Bc6hEncoderState& s, const Bc6hEndpointPair set[2], const int indices[16], uint8_t* block) {
    const Bc6hMode& mode = modeOf(s);
    const Bc6hHeaderBit* layout = kBc6hHeaderLayout[s.mode];
    const int32_t* endpoints[4] = {set[0].a, set[0].b, set[1].a, set[1].b};
    int position = 0;
    const int headerBits = mode.twoSubsets ? 82 : 65;
    for (int h = 0; h < headerBits; ++h) {
        const uint32_t field = layout[h].field, bit = layout[h].bit & 0xFF;
        uint32_t value = 0;
        if (field == kBc6hFieldMode)
            value = mode.value >> bit;
        else if (field == kBc6hFieldPartition)
            value = uint32_t(s.shape) >> bit;
        else if (field >= kBc6hFieldRed && field <= kBc6hFieldBlue + 3)
            value = uint32_t(endpoints[(field - kBc6hFieldRed) % 4][(field - kBc6hFieldRed) / 4]) >> bit;
        bitWriteOne(block, &position, value);
    }
    for (int i = 0; i < 16; ++i) {
        const int bits = mode.indexBits - (bptcIsAnchorIndex(mode.twoSubsets, s.shape, i) ? 1 : 0);
        bitWriteField(block, &position, uint32_t(indices[i]), bits);
    }
}

// A candidate is judged by what the decoder makes of its block: written
// into a block of its own, decoded, and kept only when its texels are
// nearer the source than the best block's (an endpoint the block cannot
// hold as the search assumed would otherwise win on an error it does not
// have).
bool emitIfNearer(Bc6hEncoderState& s, const Bc6hEndpointPair set[2], const int indices[16], uint8_t* block) {
    uint8_t candidate[16] = {};
    bc6hEmitBlock(s, set, indices, candidate);
    Texel4f decoded[16] = {};
    bc6hDecodeBlock(s.signedFormat, candidate, decoded);
    float error = 0;
    for (int i = 0; i < 16; ++i) {
        int32_t pattern[3];
        bc6hLoadTexel(pattern, &decoded[i], s.signedFormat);
        const float* table = judgedByMagnitude();
        const float value[3] = {judged(table, pattern[0]), judged(table, pattern[1]), judged(table, pattern[2])};
        error += texelError(s, i, value);
    }
    if (!(error < s.bestError)) return false;
    s.bestError = error;
    memcpy(block, candidate, 16);
    return true;
}

// A candidate's start: the rough endpoints of its shape quantised to its
// mode, the texels mapped, the anchors fixed. False when the mode cannot
// hold the endpoints.
struct Bc6hStart {
    Bc6hEndpointPair q[2];
    int indices[16];
    float errors[2];
    float error;
};

// Whether the endpoints fit the mode, as they are (untransformed) or as
// differences from either end of subset 0 (the anchor fix may swap them; a
// swap in subset 1 leaves the widths the differences need as they were).
bool bc6hMayFit(const Bc6hEncoderState& s, const Bc6hEndpointPair q[2]) {
    if (!modeOf(s).transformed) return bc6hEndpointsFit(s, q);
    Bc6hEndpointPair d[2] = {q[0], q[1]};
    bc6hToDifferences(d);
    if (bc6hEndpointsFit(s, d)) return true;
    Bc6hEndpointPair swapped[2] = {{{q[0].b[0], q[0].b[1], q[0].b[2]}, {q[0].a[0], q[0].a[1], q[0].a[2]}}, q[1]};
    bc6hToDifferences(swapped);
    return bc6hEndpointsFit(s, swapped);
}

// A start's texels mapped to the palette of its quantised endpoints (the
// mode enters only through its endpoint width), anchors fixed.
void bc6hMapStart(const Bc6hEncoderState& s, Bc6hStart* start) {
    start->errors[0] = start->errors[1] = 0;
    bc6hMapTexels(s, start->q, start->indices, start->errors);
    bc6hFixAnchorIndices(s, start->q, start->indices);
    start->error = 0.0f + start->errors[0];
    if (modeOf(s).twoSubsets) start->error += start->errors[1];
}

bool bc6hStartFits(const Bc6hEncoderState& s, const Bc6hStart& start) {
    if (!modeOf(s).transformed) return bc6hEndpointsFit(s, start.q);
    Bc6hEndpointPair d[2] = {start.q[0], start.q[1]};
    bc6hToDifferences(d);
    return bc6hEndpointsFit(s, d);
}

// Modes that read their endpoints at the same width decode the same
// endpoints to the same texels: they differ only in the differences they
// can hold.
int endpointWidthOf(int mode) { return int(bc6hWidthOf(kBc6hModes[mode].widths[0], 0)); }
bool sameEndpoints(int m, int n) {
    return kBc6hModes[m].twoSubsets == kBc6hModes[n].twoSubsets &&
           kBc6hModes[m].transformed == kBc6hModes[n].transformed && endpointWidthOf(m) == endpointWidthOf(n);
}

// A start whose endpoints are fitted again to its indices: in each subset
// and channel the least-squares line through the texels' patterns at their
// palette weights (the palette is linear in the patterns), brought back
// within the subset's span. False when a subset's texels all share one
// index (no line) or the mode cannot hold the endpoints.
bool bc6hRefitStart(const Bc6hEncoderState& s, const Bc6hStart& from, Bc6hStart* out) {
    Bc6hEndpointPair rough[2] = {};
    const int32_t* w = weightsOf(s);
    for (int subset = 0; subset <= modeOf(s).twoSubsets; ++subset) {
        const TexelList& list = subsetTexels(s, subset);
        double s00 = 0, s01 = 0, s11 = 0, r0[3] = {}, r1[3] = {};
        for (int n = 0; n < list.count; ++n) {
            const int texel = list.texel[n];
            const double t = w[from.indices[texel]] / 64.0, u = 1 - t;
            s00 += u * u;
            s01 += u * t;
            s11 += t * t;
            for (int c = 0; c < 3; ++c) {
                r0[c] += u * s.texels[texel][c];
                r1[c] += t * s.texels[texel][c];
            }
        }
        const double det = s00 * s11 - s01 * s01;
        if (!(det > 1e-9)) return false;
        for (int c = 0; c < 3; ++c) {
            const int32_t low = s.span[subset][c][0], high = s.span[subset][c][1];
            const double a = (r0[c] * s11 - r1[c] * s01) / det, b = (r1[c] * s00 - r0[c] * s01) / det;
            rough[subset].a[c] = int32_t(std::lround(std::fmin(high, std::fmax(low, a))));
            rough[subset].b[c] = int32_t(std::lround(std::fmin(high, std::fmax(low, b))));
        }
    }
    bc6hQuantizeEndpoints(s, rough, out->q);
    if (!bc6hMayFit(s, out->q)) return false;
    out->errors[0] = out->errors[1] = 0;
    bc6hMapTexels(s, out->q, out->indices, out->errors);
    bc6hFixAnchorIndices(s, out->q, out->indices);
    out->error = 0.0f + out->errors[0];
    if (modeOf(s).twoSubsets) out->error += out->errors[1];
    if (!modeOf(s).transformed) return bc6hEndpointsFit(s, out->q);
    Bc6hEndpointPair d[2] = {out->q[0], out->q[1]};
    bc6hToDifferences(d);
    return bc6hEndpointsFit(s, d);
}

void keepBest(Bc6hEncoderState& s, const Bc6hEndpointPair set[2]) {
    s.bestMode = s.mode;
    s.bestShape = s.shape;
    s.bestPairs[0] = set[0];
    s.bestPairs[1] = set[1];
}

// The endpoints written under the first mode of the current one's kind
// that holds them (the current mode first); false when none does.
bool emitHeld(Bc6hEncoderState& s, const Bc6hEndpointPair plain[2], const int indices[16], float error,
              uint8_t* block) {
    const uint8_t own = s.mode;
    for (int k = -1; k < kBc6hModeCount; ++k) {
        const int m = k < 0 ? own : k;
        if (k == own || !sameEndpoints(own, m)) continue;
        s.mode = uint8_t(m);
        Bc6hEndpointPair d[2] = {plain[0], plain[1]};
        if (modeOf(s).transformed) bc6hToDifferences(d);
        if (bc6hEndpointsFit(s, d)) {
            if (error < s.bestError && emitIfNearer(s, d, indices, block)) keepBest(s, plain);
            s.mode = own;
            return true;
        }
    }
    s.mode = own;
    return false;
}

void bc6hRefineShape(Bc6hEncoderState& s, const Bc6hStart& given, uint8_t* block) {
    const bool transformed = modeOf(s).transformed;
    Bc6hStart refit;
    const bool better = bc6hRefitStart(s, given, &refit) && refit.error < given.error;
    const Bc6hStart& start = better ? refit : given;
    Bc6hEndpointPair q[2] = {start.q[0], start.q[1]}, p[2];
    int optIndices[16];
    float optErrors[2] = {};
    bc6hOptimizeEndpoints(s, q, start.errors, p);
    bc6hMapTexels(s, p, optIndices, optErrors);
    bc6hFixAnchorIndices(s, p, optIndices);
    float optErr = 0.0f + optErrors[0];
    if (modeOf(s).twoSubsets) optErr += optErrors[1];
    if (optErr < start.error && emitHeld(s, p, optIndices, optErr, block)) return;
    if (start.error < s.bestError) {
        if (transformed) bc6hToDifferences(q);
        if (emitIfNearer(s, q, start.indices, block)) keepBest(s, start.q);
    }
}

// What a subset's texels leave off the best line through them in the
// judged measure: the spread not along its principal axis. Cheap (the
// moments of the texels), it ranks shapes before any endpoint is fitted.
float lineResidual(const double sum[3], const double square[6], int count) {
    if (count < 3) return 0;
    const double n = count;
    const double m[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    // Covariance: xx, xy, xz, yy, yz, zz.
    const double c[6] = {square[0] - n * m[0] * m[0], square[1] - n * m[0] * m[1], square[2] - n * m[0] * m[2],
                         square[3] - n * m[1] * m[1], square[4] - n * m[1] * m[2], square[5] - n * m[2] * m[2]};
    const double trace = c[0] + c[3] + c[5];
    if (!(trace > 0)) return 0;
    double v[3] = {1, 1, 1};
    // Start from the widest channel's column so a single dominant axis is
    // found at once.
    const int widest = c[0] >= c[3] && c[0] >= c[5] ? 0 : c[3] >= c[5] ? 1 : 2;
    const double column[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
    for (int k = 0; k < 3; ++k) v[k] = column[widest][k];
    double lambda = 0;
    for (int round = 0; round < 3; ++round) {
        const double w[3] = {c[0] * v[0] + c[1] * v[1] + c[2] * v[2], c[1] * v[0] + c[3] * v[1] + c[4] * v[2],
                             c[2] * v[0] + c[4] * v[1] + c[5] * v[2]};
        const double len2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        if (!(len2 > 0)) break;
        const double inv = 1 / std::sqrt(len2);
        for (int k = 0; k < 3; ++k) v[k] = w[k] * inv;
    }
    const double w[3] = {c[0] * v[0] + c[1] * v[1] + c[2] * v[2], c[1] * v[0] + c[3] * v[1] + c[4] * v[2],
                         c[2] * v[0] + c[4] * v[1] + c[5] * v[2]};
    lambda = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
    const double rest = trace - lambda;
    return rest > 0 ? float(rest) : 0.0f;
}

// The 32 shapes ranked by the line residuals of their two subsets, best
// first (ties by shape number); each shape's residual kept, the whole
// block's (its one subset's) returned.
float rankShapesByLines(const Bc6hEncoderState& s, uint8_t order[32], float residual[32]) {
    double value[16][9];
    for (int i = 0; i < 16; ++i) {
        const float* t = s.target[i];
        const double x = t[0], y = t[1], z = t[2];
        const double row[9] = {x, y, z, x * x, x * y, x * z, y * y, y * z, z * z};
        memcpy(value[i], row, sizeof row);
    }
    double total[9] = {};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 9; ++k) total[k] += value[i][k];
    float estimate[32];
    const uint16_t* masks = subsetOneMasks();
    for (int shape = 0; shape < 32; ++shape) {
        double one[9] = {};
        int count = 0;
        for (int i = 0; i < 16; ++i)
            if ((masks[shape] >> i) & 1) {
                ++count;
                for (int k = 0; k < 9; ++k) one[k] += value[i][k];
            }
        double zero[9];
        for (int k = 0; k < 9; ++k) zero[k] = total[k] - one[k];
        estimate[shape] = lineResidual(zero, zero + 3, 16 - count) + lineResidual(one, one + 3, count);
        residual[shape] = estimate[shape];
        order[shape] = uint8_t(shape);
    }
    std::stable_sort(order, order + 32, [&](uint8_t a, uint8_t b) { return estimate[a] < estimate[b]; });
    return lineResidual(total, total + 3, 16);
}

struct Bc6hCandidate {
    Bc6hStart start;
    uint8_t mode;
    uint8_t shape;
    uint8_t order;  // ties keep the order the starts were taken in
};

}  // namespace

void bc6h_encode_block(uint8_t signedFormat, const float* texels, uint8_t* block) {
    Bc6hEncoderState s{};
    s.bestError = FLT_MAX;
    s.signedFormat = signedFormat ? 1 : 0;
    s.mode = 0;
    s.shape = 0;
    s.input = texels;
    s.layout = -1;
    for (int i = 0; i < 16; ++i) {
        const Texel4f t{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2], texels[4 * i + 3]};
        bc6hLoadTexel(s.texels[i], &t, s.signedFormat);
        for (int c = 0; c < 3; ++c) {
            s.target[i][c] = judged(judgedByMagnitude(), s.texels[i][c]);
            s.patterns[4 * i + c] = float(s.texels[i][c]);
        }
        s.patterns[4 * i + 3] = 0;
    }
    // Two-subset shapes: the line residuals pick a few, whose rough
    // endpoints are fitted and ranked again by the error they give.
    uint8_t lineOrder[32];
    float shapeResidual[32];
    const float wholeResidual = rankShapesByLines(s, lineOrder, shapeResidual);
    s.mode = 0;  // a two-subset mode
    float roughError[kLineShapes];
    uint8_t shapes[kLineShapes];
    for (int i = 0; i < kLineShapes; ++i) {
        shapes[i] = lineOrder[i];
        roughError[i] = bc6hRoughShapeError(s, shapes[i]);
    }
    for (int i = 0; i < kLineShapes; ++i)
        for (int j = i + 1; j < kLineShapes; ++j)
            if (roughError[j] < roughError[i] || (roughError[j] == roughError[i] && shapes[j] < shapes[i])) {
                std::swap(roughError[i], roughError[j]);
                std::swap(shapes[i], shapes[j]);
            }
    s.mode = uint8_t(kBc6hModeCount - 1);  // a one-subset mode
    bc6hRoughShapeError(s, 0);

    // Every mode on the best shapes from quantised rough endpoints, ranked
    // by the error of that start.
    Bc6hCandidate candidates[kBc6hModeCount * (kStartShapes + 1)];
    int count = 0;
    // Shape by shape (each shape's texel lists and spans taken once).
    // Modes of one endpoint width share a shape's mapped start.
    for (int i = 0; i <= kStartShapes; ++i) {
        Bc6hStart mapped[17];
        bool haveMapped[17] = {};
        for (int m = 0; m < kBc6hModeCount; ++m) {
            if (bool(kBc6hModes[m].twoSubsets) != (i < kStartShapes)) continue;
            s.mode = uint8_t(m);
            setShape(s, i < kStartShapes ? shapes[i] : 0);
            Bc6hCandidate& c = candidates[count];
            const int width = endpointWidthOf(m);
            if (haveMapped[width]) {
                c.start = mapped[width];
            } else {
                bc6hQuantizeEndpoints(s, s.roughEndpoints[modeOf(s).twoSubsets][s.shape], c.start.q);
                if (!bc6hMayFit(s, c.start.q)) continue;
                bc6hMapStart(s, &c.start);
                mapped[width] = c.start;
                haveMapped[width] = true;
            }
            if (!bc6hStartFits(s, c.start)) continue;
            // A one-subset start is refined at most once: it is ranked
            // refitted (rough endpoints of sixteen texels on a four-step
            // fit are far from what sixteen levels want).
            if (!modeOf(s).twoSubsets) {
                Bc6hStart refit;
                if (bc6hRefitStart(s, c.start, &refit) && refit.error < c.start.error) c.start = refit;
            }
            c.mode = s.mode;
            c.shape = s.shape;
            c.order = uint8_t(count++);
        }
    }
    std::sort(candidates, candidates + count, [](const Bc6hCandidate& a, const Bc6hCandidate& b) {
        return a.start.error < b.start.error || (a.start.error == b.start.error && a.order < b.order);
    });

    // The best few starts of each subset count are refined, two subsets
    // first, then the best block once more from its own endpoints. A start
    // whose texels lie off the best line (of each subset) by more than the
    // best block's error is passed over: the palette runs along such a line
    // in the judged measure, nearly, and its levels only add to that. So is
    // a start of the same shape and endpoint width as one refined already
    // (it would be refined to the same endpoints).
    int refinedCount = 0;
    uint8_t refinedMode[kRefined[0] + kRefined[1]], refinedShape[kRefined[0] + kRefined[1]];
    for (int kind = 1; kind >= 0; --kind) {
        int taken = 0;
        for (int i = 0; i < count && taken < kRefined[kind] && s.bestError > 0; ++i) {
            const Bc6hCandidate& c = candidates[i];
            if (kBc6hModes[c.mode].twoSubsets != kind) continue;
            if ((kind ? shapeResidual[c.shape] : wholeResidual) > s.bestError) continue;
            bool seen = false;
            for (int j = 0; j < refinedCount; ++j)
                seen = seen || (refinedShape[j] == c.shape && sameEndpoints(refinedMode[j], c.mode));
            if (seen) continue;
            refinedMode[refinedCount] = c.mode;
            refinedShape[refinedCount++] = c.shape;
            ++taken;
            s.mode = c.mode;
            setShape(s, c.shape);
            bc6hRefineShape(s, c.start, block);
        }
    }
    if (!(s.bestError > 0 && s.bestError < FLT_MAX)) return;
    s.mode = s.bestMode;
    setShape(s, s.bestShape);
    Bc6hStart start;
    memcpy(start.q, s.bestPairs, sizeof start.q);
    start.errors[0] = start.errors[1] = 0;
    bc6hMapTexels(s, start.q, start.indices, start.errors);
    bc6hFixAnchorIndices(s, start.q, start.indices);
    start.error = 0.0f + start.errors[0];
    if (modeOf(s).twoSubsets) start.error += start.errors[1];
    bc6hRefineShape(s, start, block);
}
