// The BC7 encoder. Four of the eight modes are tried on every block and the
// one whose decoded texels are nearest the source wins: mode 6 (one subset,
// RGBA endpoints of 7 bits with a P-bit each, 4-bit indices), mode 5 (RGB
// and alpha with index sets of their own), and for two-subset shapes mode 1
// (RGB, 6 bits and a shared P-bit, 3-bit indices) on opaque blocks and
// mode 7 (RGBA, 5 bits and a P-bit each, 2-bit indices) on the others. The
// two-subset modes fully fit the four of the 64 shapes whose subsets lie
// nearest a line each. Each fit starts from the subset's principal axis,
// then alternates index choice and least-squares endpoints on the
// quantised grid for a few rounds, keeping the best.
#include <cmath>
#include <cstring>
#include <utility>

#include "core/services/texture_block_decode.h"
#include "gl/pixel/codec/bc7_codec.h"

namespace {

constexpr int kTexels = 16;

struct Texels {
    int v[kTexels][4];
};

// Bits written from bit 0 of byte 0 upwards.
struct BitWriter {
    uint8_t* block;
    uint32_t at = 0;
    void put(uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++at)
            if ((value >> i) & 1) block[at >> 3] |= uint8_t(1u << (at & 7));
    }
};

const int32_t* weightsOf(int bits) { return bits == 2 ? kBptcWeights2 : bits == 3 ? kBptcWeights3 : kBptcWeights4; }

int interpolate(int e0, int e1, int w) { return ((64 - w) * e0 + w * e1 + 32) >> 6; }

// A channel of `bits` bits (P-bit included) widened to 8 as the decoder
// widens it.
int expand(int v, int bits) {
    if (bits >= 8) return v;
    v <<= 8 - bits;
    return v | v >> bits;
}

// How one subset's endpoints are stored.
struct Layout {
    int channels;   // 3 (alpha decodes as 255) or 4; 1 for mode 5's alpha
    int first;      // first channel (3 for mode 5's alpha)
    int bits;       // stored bits per channel, P-bit excluded
    int pbits;      // 0 none, 1 one shared by both endpoints, 2 one per endpoint
    int indexBits;  // 2, 3 or 4
};

// A fitted subset: quantised endpoints (stored values), P-bits, indices
// and the squared error of its decoded texels.
struct Fit {
    int q[2][4];
    int p[2];
    uint8_t index[kTexels];
    long long error;
};

int endpointValue(const Layout& l, const Fit& f, int e, int c) {
    const int total = l.bits + (l.pbits ? 1 : 0);
    const int v = l.pbits ? (f.q[e][c] << 1) | f.p[e] : f.q[e][c];
    return expand(v, total);
}

// The nearest stored value to an 8-bit target under P-bit p.
int quantise(const Layout& l, double target, int p) {
    const int top = (1 << l.bits) - 1;
    int best = 0;
    double bestError = 1e30;
    const int total = l.bits + (l.pbits ? 1 : 0);
    const int guess = int(std::lround(target / 255.0 * top));
    for (int q = guess - 2; q <= guess + 2; ++q) {
        if (q < 0 || q > top) continue;
        const int v = expand(l.pbits ? (q << 1) | p : q, total);
        const double d = (v - target) * (v - target);
        if (d < bestError) bestError = d, best = q;
    }
    return best;
}

// Indices for the fit's endpoints; returns the error.
long long chooseIndices(const Layout& l, const Texels& t, const uint8_t* members, int count, Fit* f) {
    const int levels = 1 << l.indexBits;
    const int32_t* w = weightsOf(l.indexBits);
    int palette[16][4];
    for (int k = 0; k < levels; ++k)
        for (int c = 0; c < l.channels; ++c)
            palette[k][c] = interpolate(endpointValue(l, *f, 0, c), endpointValue(l, *f, 1, c), w[k]);
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        const int* texel = t.v[members[i]];
        long long best = -1;
        int chosen = 0;
        for (int k = 0; k < levels; ++k) {
            long long e = 0;
            for (int c = 0; c < l.channels; ++c) {
                const int d = texel[l.first + c] - palette[k][c];
                e += d * d;
            }
            if (best < 0 || e < best) best = e, chosen = k;
        }
        f->index[i] = uint8_t(chosen);
        total += best;
    }
    return total;
}

// Quantises float endpoints under every P-bit choice and keeps the best.
void quantiseFit(const Layout& l, const Texels& t, const uint8_t* members, int count, const double ends[2][4],
                 Fit* best) {
    const int choices = l.pbits == 2 ? 4 : l.pbits == 1 ? 2 : 1;
    for (int choice = 0; choice < choices; ++choice) {
        Fit f{};
        f.p[0] = l.pbits == 2 ? choice & 1 : choice;
        f.p[1] = l.pbits == 2 ? choice >> 1 : choice;
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < l.channels; ++c) f.q[e][c] = quantise(l, ends[e][c], f.p[e]);
        f.error = chooseIndices(l, t, members, count, &f);
        if (best->error < 0 || f.error < best->error) *best = f;
    }
}

// The subset's endpoints: the extent of its texels along their principal
// axis, then least-squares rounds.
Fit fitSubset(const Layout& l, const Texels& t, const uint8_t* members, int count) {
    double mean[4] = {};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < l.channels; ++c) mean[c] += t.v[members[i]][l.first + c];
    for (int c = 0; c < l.channels; ++c) mean[c] /= count;
    double cov[4][4] = {};
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < l.channels; ++a)
            for (int b = 0; b < l.channels; ++b)
                cov[a][b] += (t.v[members[i]][l.first + a] - mean[a]) * (t.v[members[i]][l.first + b] - mean[b]);
    double axis[4] = {1, 1, 1, 1};
    for (int round = 0; round < 8; ++round) {
        double next[4] = {};
        for (int a = 0; a < l.channels; ++a)
            for (int b = 0; b < l.channels; ++b) next[a] += cov[a][b] * axis[b];
        double n = 0;
        for (int a = 0; a < l.channels; ++a) n += next[a] * next[a];
        if (n < 1e-12) break;
        n = std::sqrt(n);
        for (int a = 0; a < l.channels; ++a) axis[a] = next[a] / n;
    }
    double low = 0, high = 0;
    for (int i = 0; i < count; ++i) {
        double s = 0;
        for (int c = 0; c < l.channels; ++c) s += (t.v[members[i]][l.first + c] - mean[c]) * axis[c];
        low = i == 0 || s < low ? s : low;
        high = i == 0 || s > high ? s : high;
    }
    double ends[2][4];
    for (int c = 0; c < l.channels; ++c) {
        ends[0][c] = std::fmin(255.0, std::fmax(0.0, mean[c] + low * axis[c]));
        ends[1][c] = std::fmin(255.0, std::fmax(0.0, mean[c] + high * axis[c]));
    }
    Fit best{};
    best.error = -1;
    quantiseFit(l, t, members, count, ends, &best);
    const int32_t* w = weightsOf(l.indexBits);
    for (int round = 0; round < 3 && best.error > 0; ++round) {
        // Least squares for the endpoints given the indices: texel =
        // (1 - s) e0 + s e1 with s the index's weight.
        double aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
        for (int i = 0; i < count; ++i) {
            const double s = w[best.index[i]] / 64.0, r = 1 - s;
            aa += r * r, ab += r * s, bb += s * s;
            for (int c = 0; c < l.channels; ++c) {
                ax[c] += r * t.v[members[i]][l.first + c];
                bx[c] += s * t.v[members[i]][l.first + c];
            }
        }
        const double det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-9) break;
        for (int c = 0; c < l.channels; ++c) {
            ends[0][c] = std::fmin(255.0, std::fmax(0.0, (bb * ax[c] - ab * bx[c]) / det));
            ends[1][c] = std::fmin(255.0, std::fmax(0.0, (aa * bx[c] - ab * ax[c]) / det));
        }
        const long long before = best.error;
        quantiseFit(l, t, members, count, ends, &best);
        if (best.error >= before) break;
    }
    return best;
}

// The anchor texel's index must have its top bit clear: otherwise the
// endpoints swap and every index of the subset mirrors.
void orderForAnchor(const Layout& l, Fit* f, int anchorMember) {
    const int top = (1 << l.indexBits) - 1;
    if (f->index[anchorMember] <= top >> 1) return;
    for (int c = 0; c < 4; ++c) std::swap(f->q[0][c], f->q[1][c]);
    std::swap(f->p[0], f->p[1]);
    for (uint8_t& i : f->index) i = uint8_t(top - i);
}

// The spread of a subset's texels off their best line (the sum of the
// variances across the principal axis), as a cheap rank of shapes.
double offLine(const Texels& t, const uint8_t* members, int count, int channels) {
    double mean[4] = {}, cov[4][4] = {};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) mean[c] += t.v[members[i]][c];
    for (int c = 0; c < channels; ++c) mean[c] /= count;
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < channels; ++a)
            for (int b = 0; b < channels; ++b)
                cov[a][b] += (t.v[members[i]][a] - mean[a]) * (t.v[members[i]][b] - mean[b]);
    double axis[4] = {1, 1, 1, 1}, along = 0;
    for (int round = 0; round < 6; ++round) {
        double next[4] = {}, n = 0;
        for (int a = 0; a < channels; ++a)
            for (int b = 0; b < channels; ++b) next[a] += cov[a][b] * axis[b];
        for (int a = 0; a < channels; ++a) n += next[a] * next[a];
        if (n < 1e-12) break;
        along = std::sqrt(n);
        for (int a = 0; a < channels; ++a) axis[a] = next[a] / along;
    }
    double trace = 0;
    for (int c = 0; c < channels; ++c) trace += cov[c][c];
    return trace - along;
}

struct Candidate {
    uint8_t block[16];
    long long error;
};

long long decodedError(const uint8_t* block, const Texels& t) {
    uint8_t texels[64];
    bc7DecodeBlock(block, texels);
    long long e = 0;
    for (int i = 0; i < kTexels; ++i)
        for (int c = 0; c < 4; ++c) {
            const int d = texels[4 * i + c] - t.v[i][c];
            e += d * d;
        }
    return e;
}

void keep(Candidate* best, const uint8_t* block, const Texels& t) {
    const long long e = decodedError(block, t);
    if (best->error < 0 || e < best->error) {
        memcpy(best->block, block, 16);
        best->error = e;
    }
}

void writeIndices(BitWriter& out, const uint8_t* indices, int bits, const bool* anchor) {
    for (int i = 0; i < kTexels; ++i) out.put(indices[i], anchor[i] ? bits - 1 : bits);
}

// Mode 6: one subset, RGBA.
void tryMode6(const Texels& t, Candidate* best) {
    const Layout l{4, 0, 7, 2, 4};
    uint8_t all[kTexels];
    for (int i = 0; i < kTexels; ++i) all[i] = uint8_t(i);
    Fit f = fitSubset(l, t, all, kTexels);
    orderForAnchor(l, &f, 0);
    uint8_t block[16] = {};
    BitWriter out{block};
    out.put(1u << 6, 7);
    for (int c = 0; c < 4; ++c)
        for (int e = 0; e < 2; ++e) out.put(uint32_t(f.q[e][c]), 7);
    out.put(uint32_t(f.p[0]), 1);
    out.put(uint32_t(f.p[1]), 1);
    bool anchor[kTexels] = {true};
    writeIndices(out, f.index, 4, anchor);
    keep(best, block, t);
}

// Mode 5: RGB and alpha fitted apart, no rotation.
void tryMode5(const Texels& t, Candidate* best) {
    const Layout colour{3, 0, 7, 0, 2}, alpha{1, 3, 8, 0, 2};
    uint8_t all[kTexels];
    for (int i = 0; i < kTexels; ++i) all[i] = uint8_t(i);
    Fit c = fitSubset(colour, t, all, kTexels), a = fitSubset(alpha, t, all, kTexels);
    orderForAnchor(colour, &c, 0);
    orderForAnchor(alpha, &a, 0);
    uint8_t block[16] = {};
    BitWriter out{block};
    out.put(1u << 5, 6);
    out.put(0, 2);
    for (int ch = 0; ch < 3; ++ch)
        for (int e = 0; e < 2; ++e) out.put(uint32_t(c.q[e][ch]), 7);
    for (int e = 0; e < 2; ++e) out.put(uint32_t(a.q[e][0]), 8);
    bool anchor[kTexels] = {true};
    writeIndices(out, c.index, 2, anchor);
    writeIndices(out, a.index, 2, anchor);
    keep(best, block, t);
}

// Modes 1 and 7: two subsets on the shape given.
void tryTwoSubsets(const Texels& t, int partition, bool opaque, Candidate* best) {
    const Layout l = opaque ? Layout{3, 0, 6, 1, 3} : Layout{4, 0, 5, 2, 2};
    uint8_t members[2][kTexels];
    int count[2] = {};
    int position[kTexels];
    for (int i = 0; i < kTexels; ++i) {
        const int s = bptcSubsetOf(1, uint64_t(partition), uint64_t(i));
        position[i] = count[s];
        members[s][count[s]++] = uint8_t(i);
    }
    if (count[0] == 0 || count[1] == 0) return;
    Fit f[2];
    for (int s = 0; s < 2; ++s) {
        f[s] = fitSubset(l, t, members[s], count[s]);
        int anchor = 0;
        for (int i = 0; i < kTexels; ++i)
            if (bptcSubsetOf(1, uint64_t(partition), uint64_t(i)) == s &&
                (s == 0 ? i == 0 : bptcIsAnchorIndex(1, uint64_t(partition), uint64_t(i))))
                anchor = position[i];
        orderForAnchor(l, &f[s], anchor);
    }
    uint8_t block[16] = {};
    BitWriter out{block};
    if (opaque)
        out.put(1u << 1, 2);
    else
        out.put(1u << 7, 8);
    out.put(uint32_t(partition), 6);
    for (int c = 0; c < l.channels; ++c)
        for (int s = 0; s < 2; ++s)
            for (int e = 0; e < 2; ++e) out.put(uint32_t(f[s].q[e][c]), uint32_t(l.bits));
    if (opaque) {
        out.put(uint32_t(f[0].p[0]), 1);
        out.put(uint32_t(f[1].p[0]), 1);
    } else {
        for (int s = 0; s < 2; ++s)
            for (int e = 0; e < 2; ++e) out.put(uint32_t(f[s].p[e]), 1);
    }
    for (int i = 0; i < kTexels; ++i) {
        const int s = bptcSubsetOf(1, uint64_t(partition), uint64_t(i));
        const bool anchor = i == 0 || (s == 1 && bptcIsAnchorIndex(1, uint64_t(partition), uint64_t(i)));
        out.put(f[s].index[position[i]], uint32_t(anchor ? l.indexBits - 1 : l.indexBits));
    }
    keep(best, block, t);
}

}  // namespace

void bc7EncodeBlock(int, int, const uint8_t* source, uint8_t* block) {
    Texels t{};
    bool opaque = true;
    for (int i = 0; i < kTexels; ++i) {
        for (int c = 0; c < 4; ++c) t.v[i][c] = source[4 * i + c];
        opaque = opaque && source[4 * i + 3] == 255;
    }
    Candidate best{};
    best.error = -1;
    tryMode6(t, &best);
    if (best.error > 0) tryMode5(t, &best);
    if (best.error > 0) {
        // The four shapes whose subsets lie nearest their lines.
        constexpr int kShapes = 4;
        int shapes[kShapes];
        double ranks[kShapes];
        int kept = 0;
        const int channels = opaque ? 3 : 4;
        for (int p = 0; p < 64; ++p) {
            uint8_t members[2][kTexels];
            int count[2] = {};
            for (int i = 0; i < kTexels; ++i) {
                const int s = bptcSubsetOf(1, uint64_t(p), uint64_t(i));
                members[s][count[s]++] = uint8_t(i);
            }
            const double rank = offLine(t, members[0], count[0], channels) + offLine(t, members[1], count[1], channels);
            // Kept in rising rank: the new shape goes in at its place and
            // the worst falls off the end.
            if (kept == kShapes && rank >= ranks[kShapes - 1]) continue;
            int at = kept < kShapes ? kept++ : kShapes - 1;
            for (; at > 0 && ranks[at - 1] > rank; --at) shapes[at] = shapes[at - 1], ranks[at] = ranks[at - 1];
            shapes[at] = p, ranks[at] = rank;
        }
        for (int k = 0; k < kept && best.error > 0; ++k) tryTwoSubsets(t, shapes[k], opaque, &best);
    }
    memcpy(block, best.block, 16);
}
