// The single-channel endpoint search: values clustered into levels along
// [0, 1] by thresholds, two endpoints fitted to the levels by least squares
// bounded to [0, 1], single boundary moves tried once the levels settle.
// Five candidate forms (eight levels; six levels; six levels leaving exact
// 0, exact 1 or both to the fixed levels) compete on squared error.
#include <cmath>

#include "gl/pixel/codec/endpoint_fit.h"

namespace {

constexpr int kMaxPasses = 65;

struct LevelFit {
    double lo, hi, error;
};

double clampTo(double v, double lower, double upper) { return v < lower ? lower : v > upper ? upper : v; }

// Least squares of lo, hi for the levels q (0..M) of the centred values,
// lo and hi kept inside [lb, ub].
LevelFit boundedFit(int n, const double* c, const int* q, int M, double lb, double ub) {
    double sumQ = 0, sumQC = 0, X = 0, A = 0, B = 0;
    for (int i = 0; i < n; ++i) {
        sumQ += q[i];
        sumQC += q[i] * c[i];
        X += double(q[i]) * (q[i] - M);
        A += double(q[i]) * q[i];
        B += double(M - q[i]) * (M - q[i]);
    }
    const double mq = sumQ / n;
    double V = 0;
    for (int i = 0; i < n; ++i) V += (q[i] - mq) * (q[i] - mq);
    LevelFit fit{0, 0, 0};
    if (V > 0 && A > 0 && B > 0) {
        const double loU = -mq * sumQC / V, hiU = (M - mq) * sumQC / V;
        const double lo1 = clampTo(loU, lb, ub);
        fit.hi = clampTo(hiU + (X / A) * (lo1 - loU), lb, ub);
        fit.lo = clampTo(loU + (X / B) * (fit.hi - hiU), lb, ub);
    }
    for (int i = 0; i < n; ++i) {
        const double r = c[i] - (fit.lo + (fit.hi - fit.lo) * q[i] / M);
        fit.error += r * r;
    }
    return fit;
}

int32_t toEndpoint(double v) {
    const double e = std::floor(v * 255 + 0.5);
    return !(e > 0) ? 0 : e > 255 ? 255 : int32_t(e);
}

// The palette a decoder derives from two endpoints: both, then the levels
// between them from the endpoint0 side.
void levelPalette(int32_t e0, int32_t e1, int L, int32_t palette[8]) {
    const int M = L - 1;
    palette[0] = e0;
    palette[1] = e1;
    for (int i = 0; i < L - 2; ++i) palette[2 + i] = ((i + 1) * e1 + (M - 1 - i) * e0 + (M - 1) / 2) / M;
}

// One move at a level boundary: the first that lowers the error, or false.
bool tryMoves(int n, const double* c, const int* q, int M, int used, const int* members, double lb, double ub,
              double current, LevelFit* taken) {
    int moved[16];
    for (int direction = 0; direction < 2; ++direction) {
        const int first = direction == 0 ? 0 : 1, last = direction == 0 ? M - 1 : M;
        for (int l = first; l <= last; ++l) {
            if (members[l] == 0 || (used == 2 && members[l] < 2)) continue;
            int pick = -1;
            for (int i = 0; i < n; ++i) {
                if (q[i] != l) continue;
                if (pick < 0 || (direction == 0 ? c[i] > c[pick] : c[i] < c[pick])) pick = i;
            }
            for (int i = 0; i < n; ++i) moved[i] = q[i];
            moved[pick] = direction == 0 ? l + 1 : l - 1;
            const LevelFit fit = boundedFit(n, c, moved, M, lb, ub);
            if (fit.error < current) {
                *taken = fit;
                return true;
            }
        }
    }
    return false;
}

struct Candidate {
    int levels;
    bool skipZero, skipOne;
};

constexpr Candidate kCandidates[5] = {
    {8, false, false}, {6, false, false}, {6, true, false}, {6, false, true}, {6, true, true},
};

void channelFitSearch(ChannelFitJob* job) {
    const int n = job->count < 0 ? 0 : job->count > 16 ? 16 : job->count;
    bool anyZero = false, anyOne = false;
    for (int i = 0; i < n; ++i) {
        anyZero = anyZero || job->values[i] == 0.0f;
        anyOne = anyOne || job->values[i] == 1.0f;
    }
    const bool tried[5] = {true, true, anyZero, anyOne, anyZero || anyOne};
    int winner = -1;
    double bestScore = 0;
    int32_t bestEndpoints[2] = {0, 0}, bestIndices[16] = {};
    for (int k = 0; k < 5; ++k) {
        if (!tried[k]) continue;
        const Candidate& cand = kCandidates[k];
        double list[16];
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const float v = job->values[i];
            if ((cand.skipZero && v == 0.0f) || (cand.skipOne && v == 1.0f)) continue;
            list[count++] = v;
        }
        int32_t endpoints[2] = {0, 0}, indices[16] = {};
        const double score = count ? channelFitLevels(cand.levels, count, list, endpoints, indices) : 0.0;
        if (winner < 0 || score < bestScore) {
            winner = k;
            bestScore = score;
            bestEndpoints[0] = endpoints[0];
            bestEndpoints[1] = endpoints[1];
            for (int i = 0; i < count; ++i) bestIndices[i] = indices[i];
        }
    }
    const Candidate& won = kCandidates[winner];
    job->levels = won.levels;
    job->endpoint0 = bestEndpoints[0];
    job->endpoint1 = bestEndpoints[1];
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const float v = job->values[i];
        if (won.skipZero && v == 0.0f)
            job->indices[i] = 6;
        else if (won.skipOne && v == 1.0f)
            job->indices[i] = 7;
        else
            job->indices[i] = bestIndices[next++];
    }
}

}  // namespace

double channelFitLevels(int L, int n, const double* values, int32_t endpoints[2], int32_t* indices) {
    if (n <= 0) return 0.0;
    const int M = L - 1;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += values[i];
    const double mean = sum / n;
    double c[16];
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        c[i] = values[i] - mean;
        if (i == 0 || c[i] < lo) lo = c[i];
        if (i == 0 || c[i] > hi) hi = c[i];
    }
    const double lb = -mean, ub = 1 - mean;
    int q[16] = {};
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        bool unchanged = true;
        int members[8] = {};
        for (int i = 0; i < n; ++i) {
            int level = 0;
            for (int k = 0; k < M; ++k)
                if (lo + (hi - lo) / M * (k + 0.5) <= c[i]) ++level;
            unchanged = unchanged && level == q[i];
            q[i] = level;
            ++members[level];
        }
        int used = 0;
        for (int l = 0; l <= M; ++l) used += members[l] ? 1 : 0;
        if (used == 1 || pass == kMaxPasses) break;
        const LevelFit fit = boundedFit(n, c, q, M, lb, ub);
        if (!unchanged) {
            lo = fit.lo;
            hi = fit.hi;
            continue;
        }
        LevelFit moved;
        if (!tryMoves(n, c, q, M, used, members, lb, ub, fit.error, &moved)) break;
        lo = moved.lo;
        hi = moved.hi;
    }
    endpoints[0] = toEndpoint(mean + lo);
    endpoints[1] = toEndpoint(mean + hi);
    int32_t palette[8];
    levelPalette(endpoints[0], endpoints[1], L, palette);
    double error = 0;
    for (int i = 0; i < n; ++i) {
        const double target = 255 * values[i];
        int best = 0;
        double bestDiff = std::fabs(palette[0] - target);
        for (int k = 1; k < L; ++k) {
            const double d = std::fabs(palette[k] - target);
            if (d < bestDiff) {
                best = k;
                bestDiff = d;
            }
        }
        indices[i] = best;
        error += bestDiff * bestDiff;
    }
    return error;
}

void channelFitUnsigned(ChannelFitJob* job) { channelFitSearch(job); }

int32_t channelFitSignedEndpoint(int32_t e) {
    const float unit = float(e) / 255.0f;
    const float t = std::fmaf((unit - 0.5f) * 2.0f, 255.0f, -1.0f);
    return int32_t(std::trunc(t * 0.5f));
}

void channelFitSigned(ChannelFitJob* job) {
    const int n = job->count < 0 ? 0 : job->count > 16 ? 16 : job->count;
    for (int i = 0; i < n; ++i) job->values[i] = std::fmaf(job->values[i], 0.5f, 0.5f);
    channelFitSearch(job);
    job->endpoint0 = channelFitSignedEndpoint(job->endpoint0);
    job->endpoint1 = channelFitSignedEndpoint(job->endpoint1);
}
