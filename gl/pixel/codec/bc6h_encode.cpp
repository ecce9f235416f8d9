// The BC6H block encoder. Every mode is tried in the order of the mode
// records; a two-subset mode ranks its 32 shapes by a cheap error over
// unquantised endpoints and refines the 8 best (quantise, map, optimise
// each endpoint channel by a binary search of single steps), writing the
// block each time a candidate beats the best error so far. The search stops
// at a zero error. Errors are taken on asinh of each value (see
// `judgedByMagnitude`), and endpoints stay within the span of their
// subset's texels.
#include <algorithm>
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

struct Bc6hEncoderState {
    float bestError;
    uint8_t signedFormat;
    uint8_t mode;
    uint8_t shape;
    uint8_t subsetOfTexel[16];  // under the mode's subset count and the shape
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

struct TexelList {
    int count = 0;
    uint8_t texel[16];
};

const Bc6hMode& modeOf(const Bc6hEncoderState& s) { return kBc6hModes[s.mode]; }
int indexBitsOf(const Bc6hEncoderState& s) { return modeOf(s).indexBits; }
int paletteSize(const Bc6hEncoderState& s) { return 1 << indexBitsOf(s); }
const int32_t* weightsOf(const Bc6hEncoderState& s) { return modeOf(s).twoSubsets ? kBptcWeights3 : kBptcWeights4; }
int endpointBits(const Bc6hEncoderState& s, int channel) { return int(bc6hWidthOf(modeOf(s).widths[0], channel)); }
int subsetOf(const Bc6hEncoderState& s, int texel) { return s.subsetOfTexel[texel]; }

// The shape under the current mode.
void setShape(Bc6hEncoderState& s, int shape) {
    s.shape = uint8_t(shape);
    for (int i = 0; i < 16; ++i) s.subsetOfTexel[i] = bptcSubsetOf(modeOf(s).twoSubsets, s.shape, i);
}

TexelList subsetTexels(const Bc6hEncoderState& s, int subset) {
    TexelList list;
    for (int i = 0; i < 16; ++i)
        if (subsetOf(s, i) == subset) list.texel[list.count++] = uint8_t(i);
    return list;
}

// The patterns a subset's texels span in one channel.
void subsetSpan(const Bc6hEncoderState& s, const TexelList& list, int channel, int32_t* low, int32_t* high) {
    *low = INT32_MAX;
    *high = INT32_MIN;
    for (int n = 0; n < list.count; ++n) {
        const int32_t p = s.texels[list.texel[n]][channel];
        if (p < *low) *low = p;
        if (p > *high) *high = p;
    }
}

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

// Patterns past the largest finite half (the NaN patterns an unsigned
// format passes through) count as the largest.
inline float judged(const float* table, int32_t pattern) {
    const int32_t magnitude = std::min(pattern < 0 ? -pattern : pattern, 31743);
    return pattern < 0 ? -table[magnitude] : table[magnitude];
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

// The nearest palette entry. Every entry is looked at: the measure bends
// each channel differently, so the error along the palette need not fall
// and then rise.
int nearestEntry(const Bc6hEncoderState& s, const PaletteValues palette, int entries, int texel, float* distance) {
    int best = 0;
    float bestDistance = texelError(s, texel, palette[0]);
    for (int i = 1; i < entries && bestDistance > 0; ++i) {
        const float d = texelError(s, texel, palette[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    *distance = bestDistance;
    return best;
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
    static const float kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};  // green, blue
    int bestPattern = 0;
    float bestSum = 0;
    for (int p = 0; p < 4; ++p) {
        float sum = 0;
        for (int n = 0; n < list.count; ++n) {
            const float* t = input + 4 * list.texel[n];
            const float proj =
                (t[0] - m[0]) * d[0] + (t[1] - m[1]) * d[1] * kSigns[p][0] + (t[2] - m[2]) * d[2] * kSigns[p][1];
            sum += proj * proj;
        }
        if (p == 0 || sum > bestSum) {
            bestSum = sum;
            bestPattern = p;
        }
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
    for (int round = 0; round < 8; ++round) {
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
    float error = 0, d;
    for (int n = 0; n < list.count; ++n) {
        nearestEntry(s, values, paletteSize(s), list.texel[n], &d);
        error += d;
    }
    return error;
}

float bc6hRoughShapeError(Bc6hEncoderState& s, int shape) {
    setShape(s, shape);
    float error = 0;
    for (int subset = 0; subset <= modeOf(s).twoSubsets; ++subset) {
        const TexelList list = subsetTexels(s, subset);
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
                int32_t low, high;
                subsetSpan(s, list, c, &low, &high);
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
        const TexelList list = subsetTexels(s, subset);
        for (int c = 0; c < 3; ++c) {
            const int bits = endpointBits(s, c);
            int32_t low = 0, high = 0;
            if (list.count) subsetSpan(s, list, c, &low, &high);
            for (int32_t* v : {&q[subset].a[c], &q[subset].b[c]}) {
                const int32_t from = v == &q[subset].a[c] ? rough[subset].a[c] : rough[subset].b[c];
                *v = bc6hQuantize(from, bits, s.signedFormat);
                // A step's value is the middle of its range, which may lie
                // past the texels: take the neighbouring step nearest them
                // (inside them where the span holds one).
                if (!list.count) continue;
                int32_t best = *v, bestDistance = spanDistance(s, bits, *v, low, high);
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

void bc6hQuantizedPalette(const Bc6hEncoderState& s, const Bc6hEndpointPair& pair, Palette palette) {
    const int32_t* w = weightsOf(s);
    for (int c = 0; c < 3; ++c) {
        const uint8_t bits = uint8_t(endpointBits(s, c));
        const int64_t ua = bc6hUnquantize(pair.a[c], bits, s.signedFormat);
        const int64_t ub = bc6hUnquantize(pair.b[c], bits, s.signedFormat);
        for (int i = 0; i < paletteSize(s); ++i)
            palette[i][c] = bc6hFinishUnquantize(int32_t((ua * (64 - w[i]) + ub * w[i] + 32) >> 6), s.signedFormat);
    }
}

void bc6hMapTexels(const Bc6hEncoderState& s, const Bc6hEndpointPair set[2], int indices[16], float errors[2]) {
    PaletteValues palettes[2];
    const int subsets = modeOf(s).twoSubsets + 1;
    for (int subset = 0; subset < subsets; ++subset) {
        Palette palette;
        bc6hQuantizedPalette(s, set[subset], palette);
        valuesOf(palette, paletteSize(s), palettes[subset]);
        errors[subset] = 0;
    }
    for (int i = 0; i < 16; ++i) {
        const int subset = subsetOf(s, i);
        float d;
        indices[i] = nearestEntry(s, palettes[subset], paletteSize(s), i, &d);
        errors[subset] += d;
    }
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

int bitLength(uint32_t x) {
    int n = 0;
    for (; x; x >>= 1) ++n;
    return n;
}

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

void transformBack(const Bc6hEncoderState& s, Bc6hEndpointPair set[2]) {
    Bc6hEndpoints e;
    for (int c = 0; c < 3; ++c) {
        e[0][c] = set[0].a[c];
        e[1][c] = set[0].b[c];
        e[2][c] = set[1].a[c];
        e[3][c] = set[1].b[c];
    }
    bc6hTransformEndpoints(e, modeOf(s).widths[0], s.signedFormat);
    for (int c = 0; c < 3; ++c) {
        set[0].b[c] = e[1][c];
        set[1].a[c] = e[2][c];
        set[1].b[c] = e[3][c];
    }
}

// A subset's error while one channel of its endpoints moves: the other
// two channels' squared distances are taken once, and each trial adds the
// moving channel's in the order texelError adds them (channel 0, 1, then
// 2), so every error, and so every choice of the search, comes out to the
// bit as a whole recomputation would. The nearest entry of each texel is
// the least distance over all entries: distances are never negative nor
// NaN, so this is the value nearestEntry stops at. Texels sit side by side
// (padded to whole vectors) so the compiler can run them in vectors.
// The measures of one channel of a subset's palette between endpoint
// fields a and b, as bc6hQuantizedPalette and valuesOf give them.
void channelValues(const Bc6hEncoderState& s, int channel, int32_t a, int32_t b, float values[16]) {
    const float* table = judgedByMagnitude();
    const int32_t* w = weightsOf(s);
    const uint8_t bits = uint8_t(endpointBits(s, channel));
    const int64_t ua = bc6hUnquantize(a, bits, s.signedFormat);
    const int64_t ub = bc6hUnquantize(b, bits, s.signedFormat);
    for (int i = 0; i < paletteSize(s); ++i)
        values[i] =
            judged(table, bc6hFinishUnquantize(int32_t((ua * (64 - w[i]) + ub * w[i] + 32) >> 6), s.signedFormat));
}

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
void emitIfNearer(Bc6hEncoderState& s, const Bc6hEndpointPair set[2], const int indices[16], uint8_t* block) {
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
    if (!(error < s.bestError)) return;
    s.bestError = error;
    memcpy(block, candidate, 16);
}

void bc6hRefineShape(Bc6hEncoderState& s, uint8_t* block) {
    const bool transformed = modeOf(s).transformed;
    Bc6hEndpointPair q[2], p[2];
    bc6hQuantizeEndpoints(s, s.roughEndpoints[modeOf(s).twoSubsets][s.shape], q);
    int indices[16], optIndices[16];
    float errors[2] = {}, optErrors[2] = {};
    bc6hMapTexels(s, q, indices, errors);
    bc6hFixAnchorIndices(s, q, indices);
    if (transformed) {
        bc6hToDifferences(q);
        if (!bc6hEndpointsFit(s, q)) return;
        transformBack(s, q);
    } else if (!bc6hEndpointsFit(s, q)) {
        return;
    }
    bc6hOptimizeEndpoints(s, q, errors, p);
    bc6hMapTexels(s, p, optIndices, optErrors);
    bc6hFixAnchorIndices(s, p, optIndices);
    float orgErr = 0.0f + errors[0], optErr = 0.0f + optErrors[0];
    if (modeOf(s).twoSubsets) {
        orgErr += errors[1];
        optErr += optErrors[1];
    }
    if (transformed) bc6hToDifferences(p);
    if (bc6hEndpointsFit(s, p) && optErr < orgErr) {
        if (optErr < s.bestError) emitIfNearer(s, p, optIndices, block);
        return;
    }
    if (orgErr < s.bestError) {
        if (transformed) bc6hToDifferences(q);
        emitIfNearer(s, q, indices, block);
    }
}

}  // namespace

void bc6h_encode_block(uint8_t signedFormat, const float* texels, uint8_t* block) {
    Bc6hEncoderState s{};
    s.bestError = FLT_MAX;
    s.signedFormat = signedFormat ? 1 : 0;
    s.mode = 0;
    s.shape = 0;
    s.input = texels;
    for (int i = 0; i < 16; ++i) {
        const Texel4f t{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2], texels[4 * i + 3]};
        bc6hLoadTexel(s.texels[i], &t, s.signedFormat);
        for (int c = 0; c < 3; ++c) {
            s.target[i][c] = judged(judgedByMagnitude(), s.texels[i][c]);
            s.patterns[4 * i + c] = float(s.texels[i][c]);
        }
        s.patterns[4 * i + 3] = 0;
    }
    // The shapes to refine, best first, by subset count once ranked.
    uint8_t order[2][32];
    bool ranked[2] = {false, false};
    for (int m = 0; m < kBc6hModeCount && s.bestError > 0; ++m) {
        s.mode = uint8_t(m);
        const int kind = kBc6hModes[m].twoSubsets;
        const int count = kind ? 32 : 1;
        const int keep = kind ? 8 : 1;
        if (!ranked[kind]) {
            ranked[kind] = true;
            float roughError[32];
            for (int shape = 0; shape < count; ++shape) {
                roughError[shape] = bc6hRoughShapeError(s, shape);
                order[kind][shape] = uint8_t(shape);
            }
            for (int i = 0; i < keep; ++i)
                for (int j = i + 1; j < count; ++j)
                    if (roughError[i] > roughError[j]) {
                        std::swap(roughError[i], roughError[j]);
                        std::swap(order[kind][i], order[kind][j]);
                    }
        }
        for (int i = 0; i < keep && s.bestError > 0; ++i) {
            setShape(s, order[kind][i]);
            bc6hRefineShape(s, block);
        }
    }
}
