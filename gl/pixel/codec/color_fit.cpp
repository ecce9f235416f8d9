// The colour endpoint search of the S3TC encoders. Colours are weighted per
// channel, centred and projected on their principal axis (found by
// repeated squaring of the covariance), clustered into three or four levels
// along it by iterated least squares (bounded to the representable box when
// the free fit leaves it), then each endpoint's 5:6:5 rounding is chosen
// per channel. Uniform blocks take a table of exact single-colour pairs.
#include <cmath>

#include "gl/pixel/codec/endpoint_fit.h"

namespace {

constexpr int kChannelBits[3] = {5, 6, 5};

constexpr int expand(int code, int bits) { return code << (8 - bits) | code >> (2 * bits - 8); }

// For each channel width (5 and 6 bits), palette position (0: the first
// endpoint; 1: the midpoint; 2: the point at two thirds) and 8-bit value:
// the code pair that gives the value exactly with the closest endpoints.
struct SingleColorEntry {
    uint8_t used, first, second;
};
struct SingleColorTable {
    SingleColorEntry entry[2][3][256];
};

constexpr SingleColorTable buildSingleColorTable() {
    SingleColorTable t{};
    for (int w = 0; w < 2; ++w) {
        const int bits = w == 0 ? 5 : 6;
        const int top = (1 << bits) - 1;
        int distance[3][256] = {};
        for (int first = top; first >= 0; --first)
            for (int second = top; second >= 0; --second) {
                const int x1 = expand(first, bits), x2 = expand(second, bits);
                const int values[3] = {x1, (x1 + x2) / 2, (x1 + 2 * x2 + 1) / 3};
                const int d = x2 > x1 ? x2 - x1 : x1 - x2;
                for (int p = 0; p < 3; ++p) {
                    SingleColorEntry& e = t.entry[w][p][values[p]];
                    if (e.used && d >= distance[p][values[p]]) continue;
                    e = SingleColorEntry{1, uint8_t(first), uint8_t(second)};
                    distance[p][values[p]] = d;
                }
            }
    }
    return t;
}

// Constant from the start: no first-use build shared between threads.
constexpr SingleColorTable kSingleColor = buildSingleColorTable();

const SingleColorEntry& singleEntry(int channel, int position, int value) {
    return kSingleColor.entry[kChannelBits[channel] == 6 ? 1 : 0][position][value];
}

struct Vec3 {
    double v[3];
    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
};

Vec3 operator+(Vec3 a, Vec3 b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
Vec3 operator*(Vec3 a, double s) { return {{a[0] * s, a[1] * s, a[2] * s}}; }
double dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Fit {
    const ColorFitJob* job;
    int n;
    double w[3];
    Vec3 x[16];  // weighted colours
    Vec3 y[16];  // centred
    Vec3 mean;
    double syy;  // sum of |y|^2
};

// Single-colour search on the first colour: per palette position, the
// nearest exactly representable value on either side of the target in each
// channel, scored over all colours.
void colorFitSingle(const Fit& f, int32_t* allowedColours, int32_t endpoints[6], int32_t* indices) {
    int target[3];
    double exact[3];
    for (int c = 0; c < 3; ++c) {
        exact[c] = f.w[c] != 0 ? f.x[0][c] / f.w[c] * 255 : double(f.job->colours[0][c]) * 255;
        const double r = std::floor(exact[c] + 0.5);
        target[c] = !(r > 0) ? 0 : r > 255 ? 255 : int(r);
    }
    const int positions = *allowedColours - 1;
    int bestPosition = 0;
    double bestTotal = 0;
    int chosen[3][3] = {};
    for (int p = 0; p < positions; ++p) {
        double total = 0;
        for (int c = 0; c < 3; ++c) {
            const int u = target[c];
            auto find = [&](int direction) {
                if (singleEntry(c, p, u).used && (direction > 0 ? !(exact[c] > u) : !(exact[c] < u))) return u;
                int v = u + direction;
                v = v < 0 ? 0 : v > 255 ? 255 : v;
                for (; v >= 0 && v <= 255; v += direction)
                    if (singleEntry(c, p, v).used) return v;
                return u;
            };
            const int candidates[2] = {find(-1), find(+1)};
            double scores[2];
            for (int s = 0; s < 2; ++s) {
                scores[s] = 0;
                for (int i = 0; i < f.n; ++i) {
                    const double d = candidates[s] * f.w[c] - f.x[i][c] * 255;
                    scores[s] += d * d;
                }
            }
            int pick = scores[0] < scores[1] ? 0 : scores[1] < scores[0] ? 1 : (u % 2 == 0 ? 0 : 1);
            chosen[p][c] = candidates[pick];
            total += scores[pick];
        }
        if (p == 0 || total < bestTotal) {
            bestTotal = total;
            bestPosition = p;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const SingleColorEntry& e = singleEntry(c, bestPosition, chosen[bestPosition][c]);
        endpoints[c] = e.first;
        endpoints[3 + c] = e.second;
    }
    for (int i = 0; i < f.n; ++i) indices[i] = bestPosition + 1;
    if (bestPosition != 0) *allowedColours = bestPosition + 2;
}

int slotOfLevel(int level, int M) { return level == 0 ? 0 : level == M ? 1 : level + 1; }

struct ChannelChoice {
    int lower, lowerExp, upper, upperExp;
};

ChannelChoice quantizeChoices(double endpoint, double w, int bits) {
    const int d = 1 << (8 - bits), mask = 256 - d;
    ChannelChoice ch{};
    if (w == 0) {
        ch.lower = 0;
        ch.lowerExp = 0;
    } else {
        const double x = endpoint / w * 255;
        const double u = std::floor(x);
        if (!(u >= 0)) {
            ch.lower = 0;
        } else if (u >= 256) {
            ch.lower = mask;
        } else {
            ch.lower = int(u) & mask;
            if (x < ch.lower + (ch.lower >> bits) && ch.lower - d >= 0) ch.lower -= d;
        }
        ch.lowerExp = ch.lower + (ch.lower >> bits);
    }
    if (ch.lower + d >= 256) {
        ch.upper = ch.lower;
        ch.upperExp = ch.lowerExp;
    } else {
        ch.upper = ch.lower + d;
        ch.upperExp = ch.upper + (ch.upper >> bits);
    }
    return ch;
}

void slotPalette(int count, int e0, int e1, int palette[4]) {
    palette[0] = e0;
    palette[1] = e1;
    if (count == 4) {
        palette[2] = (2 * e0 + e1 + 1) / 3;
        palette[3] = (e0 + 2 * e1 + 1) / 3;
    } else {
        palette[2] = (e0 + e1) / 2;
        palette[3] = 0;
    }
}

// The 5:6:5 codes of one endpoint pair (rounded down or up per channel and
// endpoint, as the seeded slots fit best) and the nearest slot of each
// colour; returns the weighted squared error.
double colorRefineQuantize(const Fit& f, int count, const Vec3 endpoints[2], int32_t codes[6], int32_t* indices) {
    const int M = count - 1;
    double h[4] = {}, sums[3][4] = {};
    for (int i = 0; i < f.n; ++i) {
        const int s = slotOfLevel(indices[i], M);
        h[s] += 1;
        for (int c = 0; c < 3; ++c) sums[c][s] += f.x[i][c];
    }
    int palettes[3][4];
    for (int c = 0; c < 3; ++c) {
        const int bits = kChannelBits[c];
        const ChannelChoice a = quantizeChoices(endpoints[0][c], f.w[c], bits);
        const ChannelChoice b = quantizeChoices(endpoints[1][c], f.w[c], bits);
        const int combos[4][2] = {
            {a.lowerExp, b.lowerExp}, {a.lowerExp, b.upperExp}, {a.upperExp, b.lowerExp}, {a.upperExp, b.upperExp}};
        int best = 0;
        double bestScore = 0;
        for (int k = 0; k < 4; ++k) {
            int palette[4];
            slotPalette(count, combos[k][0], combos[k][1], palette);
            double score = 0;
            for (int s = 0; s < 4; ++s) {
                const double P = palette[s] * f.w[c] / 255;
                score += (h[s] * P - 2 * sums[c][s]) * P;
            }
            if (k == 0 || score < bestScore) {
                best = k;
                bestScore = score;
            }
        }
        codes[c] = combos[best][0] >> (8 - bits);
        codes[3 + c] = combos[best][1] >> (8 - bits);
        slotPalette(count, combos[best][0], combos[best][1], palettes[c]);
    }
    double error = 0;
    const double bound = 2 * (f.w[0] * f.w[0] + f.w[1] * f.w[1] + f.w[2] * f.w[2]);
    for (int i = 0; i < f.n; ++i) {
        int slot = 0;
        double nearest = bound;
        for (int s = 0; s < count; ++s) {
            double d = 0;
            for (int c = 0; c < 3; ++c) {
                const double diff = palettes[c][s] * f.w[c] / 255 - f.x[i][c];
                d += diff * diff;
            }
            if (d < nearest) {
                nearest = d;
                slot = s;
            }
        }
        indices[i] = slot;
        error += nearest;
    }
    return error;
}

// The state of one clustering loop.
struct Cluster {
    int M;
    Vec3 axis;
    Vec3 e0, e1;
    double pmin, pmax;
    double p[16];
    int q[16];
};

struct LineFit {
    Vec3 e0, e1, axis;
    double error;
};

// Free least squares of a line through the levels.
LineFit freeFit(const Fit& f, const int* q, int M) {
    const double N = f.n;
    double Q = 0, sumQ2 = 0;
    Vec3 A{{0, 0, 0}};
    for (int i = 0; i < f.n; ++i) {
        Q += q[i];
        sumQ2 += double(q[i]) * q[i];
        A = A + f.y[i] * q[i];
    }
    A = A * N;
    const double V = (N * sumQ2 - Q * Q) * N;
    LineFit line{};
    line.axis = A;
    if (V > 0) {
        line.e0 = A * (-Q / V);
        line.e1 = A * ((N * M - Q) / V);
        line.error = f.syy - dot(A, A) / V;
    } else {
        line.error = f.syy;
    }
    return line;
}

// Least squares bounded per channel to the representable box.
LineFit boundedFit(const Fit& f, const int* q, int M) {
    LineFit line = freeFit(f, q, M);
    const double n = f.n;
    double sumQ = 0, X = 0, A = 0, B = 0;
    for (int i = 0; i < f.n; ++i) {
        sumQ += q[i];
        X += double(q[i]) * (q[i] - M);
        A += double(q[i]) * q[i];
        B += double(M - q[i]) * (M - q[i]);
    }
    const double mq = sumQ / n;
    double V = 0;
    for (int i = 0; i < f.n; ++i) V += (q[i] - mq) * (q[i] - mq);
    line.error = 0;
    for (int c = 0; c < 3; ++c) {
        const double lb = -f.mean[c], ub = f.w[c] - f.mean[c];
        auto clamp = [&](double v) { return v < lb ? lb : v > ub ? ub : v; };
        double S = 0;
        for (int i = 0; i < f.n; ++i) S += q[i] * f.y[i][c];
        double lo = 0, hi = 0;
        if (V > 0 && A > 0 && B > 0) {
            const double loU = -mq * S / V, hiU = (M - mq) * S / V;
            const double lo1 = clamp(loU);
            hi = clamp(hiU + (X / A) * (lo1 - loU));
            lo = clamp(loU + (X / B) * (hi - hiU));
        }
        line.e0[c] = lo;
        line.e1[c] = hi;
        for (int i = 0; i < f.n; ++i) {
            const double r = f.y[i][c] - (lo + (hi - lo) * q[i] / M);
            line.error += r * r;
        }
    }
    return line;
}

void project(const Fit& f, Cluster& k) {
    for (int i = 0; i < f.n; ++i) k.p[i] = dot(f.y[i], k.axis);
}

// Clusters the colours along the axis into levels 0..M until they settle,
// the pass budget runs out or one level is left (M becomes 0).
void clusterLoop(const Fit& f, Cluster& k, bool bounded) {
    auto fit = [&](const int* q) { return bounded ? boundedFit(f, q, k.M) : freeFit(f, q, k.M); };
    int previous[16];
    for (int i = 0; i < f.n; ++i) previous[i] = 0;
    previous[0] = -1;
    int counter = 20;
    for (;;) {
        bool unchanged = true;
        int members[4] = {};
        for (int i = 0; i < f.n; ++i) {
            int level = 0;
            for (int t = 0; t < k.M; ++t)
                if (k.pmin + (k.pmax - k.pmin) / k.M * (t + 0.5) <= k.p[i]) ++level;
            unchanged = unchanged && level == previous[i];
            previous[i] = k.q[i] = level;
            ++members[level];
        }
        int used = 0;
        for (int l = 0; l <= k.M; ++l) used += members[l] ? 1 : 0;
        if (used == 1) {
            k.M = 0;
            return;
        }
        if (--counter == -2) return;
        bool converged = false, updated = false;
        LineFit line{};
        if (unchanged) {
            const double current = fit(k.q).error;
            int moved[16];
            for (int direction = 0; direction < 2 && !updated; ++direction) {
                const int first = direction == 0 ? 0 : 1, last = direction == 0 ? k.M - 1 : k.M;
                for (int l = first; l <= last && !updated; ++l) {
                    if (members[l] == 0 || (used <= 2 && members[l] < 2)) continue;
                    int pick = -1;
                    for (int i = 0; i < f.n; ++i) {
                        if (k.q[i] != l) continue;
                        if (pick < 0 || (direction == 0 ? k.p[i] > k.p[pick] : k.p[i] < k.p[pick])) pick = i;
                    }
                    for (int i = 0; i < f.n; ++i) moved[i] = k.q[i];
                    moved[pick] = direction == 0 ? l + 1 : l - 1;
                    const LineFit candidate = fit(moved);
                    if (candidate.error <= current) {
                        line = candidate;
                        updated = true;
                    }
                }
            }
            converged = !updated;
        } else {
            line = fit(k.q);
            updated = true;
        }
        if (updated) {
            k.e0 = line.e0;
            k.e1 = line.e1;
            k.axis = line.axis;
            k.pmin = dot(k.e0, k.axis);
            k.pmax = dot(k.e1, k.axis);
            project(f, k);
            if (counter != 0) continue;
        }
        // Adjustments: a fit that leaves its outer levels unused is narrowed
        // to the levels in use.
        const int a = members[0] ? 0 : members[1] ? 1 : members[2] ? 2 : 3;
        int b = k.M;
        while (b > 0 && !members[b]) --b;
        if (used == 2 && !(members[0] && members[k.M])) {
            const Vec3 e0 = k.e0, e1 = k.e1;
            const double p0 = k.pmin, p1 = k.pmax;
            k.e0 = e0 + (e1 - e0) * (double(a) / k.M);
            k.e1 = e0 + (e1 - e0) * (double(b) / k.M);
            k.pmin = p0 + (p1 - p0) * (double(a) / k.M);
            k.pmax = p0 + (p1 - p0) * (double(b) / k.M);
            continue;
        }
        if (used == 3 && k.M == 3 && !members[0]) {
            k.M = 2;
            k.e0 = k.e0 * (2.0 / 3.0) + k.e1 * (1.0 / 3.0);
            k.pmin = k.pmin * (2.0 / 3.0) + k.pmax * (1.0 / 3.0);
            continue;
        }
        if (used == 3 && k.M == 3 && !members[3]) {
            k.M = 2;
            k.e1 = k.e0 * (1.0 / 3.0) + k.e1 * (2.0 / 3.0);
            k.pmax = k.pmin * (1.0 / 3.0) + k.pmax * (2.0 / 3.0);
            continue;
        }
        if (converged) return;
    }
}

bool insideBox(const Fit& f, const Vec3& e) {
    for (int c = 0; c < 3; ++c)
        if (e[c] < -f.mean[c] || e[c] > f.w[c] - f.mean[c]) return false;
    return true;
}

void startCluster(const Fit& f, Cluster& k, int M) {
    k.M = M;
    project(f, k);
    k.pmin = k.pmax = k.p[0];
    for (int i = 1; i < f.n; ++i) {
        if (k.p[i] < k.pmin) k.pmin = k.p[i];
        if (k.p[i] > k.pmax) k.pmax = k.p[i];
    }
    const double len2 = dot(k.axis, k.axis);
    k.e0 = k.axis * (len2 > 0 ? k.pmin / len2 : 0);
    k.e1 = k.axis * (len2 > 0 ? k.pmax / len2 : 0);
}

void finishSingle(ColorFitJob* job, const Fit& f) {
    int32_t endpoints[6];
    colorFitSingle(f, &job->allowedColours, endpoints, job->indices);
    for (int c = 0; c < 3; ++c) {
        job->endpoint0[c] = endpoints[c];
        job->endpoint1[c] = endpoints[3 + c];
    }
    job->usedColours = job->allowedColours;
}

}  // namespace

void colorFitBlock(ColorFitJob* job) {
    Fit f{};
    f.job = job;
    f.n = job->count < 0 ? 0 : job->count > 16 ? 16 : job->count;
    if (f.n == 0) return;
    if (job->allowedColours != 3) job->allowedColours = 4;
    const int L = job->allowedColours;
    for (int c = 0; c < 3; ++c) f.w[c] = job->weights[c] > 0 ? job->weights[c] : 0;
    Vec3 sums{{0, 0, 0}};
    bool uniform = true;
    for (int i = 0; i < f.n; ++i) {
        for (int c = 0; c < 3; ++c) {
            f.x[i][c] = double(job->colours[i][c]) * f.w[c];
            uniform = uniform && std::fabs(job->colours[i][c] - job->colours[0][c]) < 0x1p-11f;
        }
        sums = sums + f.x[i];
    }
    if (uniform) return finishSingle(job, f);
    f.mean = sums * (1.0 / f.n);
    for (int i = 0; i < f.n; ++i) {
        f.y[i] = f.x[i] - f.mean;
        f.syy += dot(f.y[i], f.y[i]);
    }

    // Principal axis by repeated squaring of the scaled covariance.
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (int i = 0; i < f.n; ++i) {
        const Vec3& y = f.y[i];
        xx += y[0] * y[0];
        xy += y[0] * y[1];
        xz += y[0] * y[2];
        yy += y[1] * y[1];
        yz += y[1] * y[2];
        zz += y[2] * y[2];
    }
    // Colours that differ only in channels of weight zero are one colour.
    if (!(xx + yy + zz > 0)) return finishSingle(job, f);
    for (int round = 0; round < 3; ++round) {
        const double s = 3.5 / (xx + yy + zz);
        xx *= s, xy *= s, xz *= s, yy *= s, yz *= s, zz *= s;
        for (int k = 0; k < 4; ++k) {
            const double nxx = xx * xx + xy * xy + xz * xz, nxy = xx * xy + xy * yy + xz * yz,
                         nxz = xx * xz + xy * yz + xz * zz, nyy = xy * xy + yy * yy + yz * yz,
                         nyz = xy * xz + yy * yz + yz * zz, nzz = xz * xz + yz * yz + zz * zz;
            xx = nxx, xy = nxy, xz = nxz, yy = nyy, yz = nyz, zz = nzz;
        }
    }
    Cluster k{};
    if (xx > yy)
        k.axis = xx > zz ? Vec3{{xx, xy, xz}} * (1 / std::sqrt(xx)) : Vec3{{xz, yz, zz}} * (1 / std::sqrt(zz));
    else
        k.axis = yy > zz ? Vec3{{xy, yy, yz}} * (1 / std::sqrt(yy)) : Vec3{{xz, yz, zz}} * (1 / std::sqrt(zz));

    startCluster(f, k, L - 1);
    clusterLoop(f, k, false);
    if (k.M > 0 && (!insideBox(f, k.e0) || !insideBox(f, k.e1))) {
        startCluster(f, k, L - 1);
        clusterLoop(f, k, true);
    }
    if (k.M == 0) return finishSingle(job, f);

    const Vec3 e0 = k.e0 + f.mean, e1 = k.e1 + f.mean;
    int32_t bestCodes[6], bestIndices[16];
    int32_t codes[6], indices[16];
    for (int i = 0; i < f.n; ++i) bestIndices[i] = k.q[i];
    const Vec3 base[2] = {e0, e1};
    double bestError = colorRefineQuantize(f, k.M + 1, base, bestCodes, bestIndices);
    int bestCount = k.M + 1;
    if (L == 4 && k.M == 2) {
        const Vec3 wider[2][2] = {{e0 * 1.5 - e1 * 0.5, e1}, {e0, e1 * 1.5 - e0 * 0.5}};
        static const int kSeeds[2][3] = {{1, 2, 3}, {0, 1, 2}};
        for (int w = 0; w < 2; ++w) {
            for (int i = 0; i < f.n; ++i) indices[i] = kSeeds[w][k.q[i]];
            const double error = colorRefineQuantize(f, 4, wider[w], codes, indices);
            if (error < bestError) {
                bestError = error;
                bestCount = 4;
                for (int c = 0; c < 6; ++c) bestCodes[c] = codes[c];
                for (int i = 0; i < f.n; ++i) bestIndices[i] = indices[i];
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        job->endpoint0[c] = bestCodes[c];
        job->endpoint1[c] = bestCodes[3 + c];
    }
    for (int i = 0; i < f.n; ++i) job->indices[i] = bestIndices[i];
    job->usedColours = bestCount;
}
