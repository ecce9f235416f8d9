// The HEVC slice coder of the simulated encoder (sim_video_hevc_encode.h),
// written from Rec. ITU-T H.265: the arithmetic coder and its tables, the
// context init values of the syntax elements the coder writes, the slice
// segment header, the coding quadtree, DC intra prediction, the transform,
// quantisation and residual coding, and skipped coding units.
#include "platform/kinterface/sim_video_hevc_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace simgpu {

namespace {

// rangeTabLps by pStateIdx and (range >> 6) & 3.
constexpr uint8_t kRangeLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2},
};
// transIdxLps; after an MPS the state advances by one up to 62.
constexpr uint8_t kNextLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                  13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                  24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                  33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// Context init values, by initType (0 the I slice, 1 the P slice; the coder
// writes no B slice).
constexpr uint8_t kSplitCu[2][3] = {{139, 141, 157}, {107, 139, 126}};
constexpr uint8_t kSkip[3] = {197, 185, 201};  // P slice
constexpr uint8_t kPartMode = 184;
constexpr uint8_t kPrevIntraLuma = 184;
constexpr uint8_t kIntraChroma = 63;
constexpr uint8_t kSplitTransform[3] = {153, 138, 138};
constexpr uint8_t kCbfLuma[2] = {111, 141};
constexpr uint8_t kCbfChroma[4] = {94, 138, 182, 154};
constexpr uint8_t kCuQpDelta = 154;
constexpr uint8_t kLastPrefix[18] = {110, 110, 124, 125, 140, 153, 125, 127, 140,
                                     109, 111, 143, 127, 111, 79,  108, 123, 63};
constexpr uint8_t kCodedSubBlock[4] = {91, 171, 134, 141};
constexpr uint8_t kSigCoeff[42] = {111, 111, 125, 110, 110, 94,  124, 108, 124, 107, 125, 141, 179, 153,
                                   125, 107, 125, 141, 179, 153, 125, 107, 125, 141, 179, 153, 125, 140,
                                   139, 182, 182, 152, 136, 152, 136, 153, 136, 139, 111, 136, 139, 111};
constexpr uint8_t kGreater1[24] = {140, 92,  137, 138, 140, 152, 138, 139, 153, 74,  149, 92,
                                   139, 107, 122, 152, 140, 179, 166, 182, 140, 227, 122, 197};
constexpr uint8_t kGreater2[6] = {138, 153, 136, 167, 152, 152};

// The magnitudes of the 32-point transform's entries: entry (k, n) for k
// > 0 approximates 64 sqrt(2) cos(pi k (2n + 1) / 64), and the standard's
// matrix holds these integers for the angles m pi / 64, m = 0..32.
constexpr uint8_t kCosine[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                                 61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

int32_t transformEntry(uint32_t k, uint32_t n) {
    if (k == 0) return 64;
    const uint32_t m = k * (2 * n + 1) % 128;
    if (m <= 32) return kCosine[m];
    if (m < 64) return -int32_t(kCosine[64 - m]);
    if (m <= 96) return -int32_t(kCosine[m - 64]);
    return kCosine[128 - m];
}

struct Matrix32 {
    int32_t m[32][32];
    Matrix32() {
        for (uint32_t k = 0; k < 32; ++k)
            for (uint32_t n = 0; n < 32; ++n) m[k][n] = transformEntry(k, n);
    }
};
const Matrix32 kMatrix;

// The N-point matrix takes every (32 / N)th row of the 32-point one.
int32_t entryOf(uint32_t log2, uint32_t k, uint32_t n) { return kMatrix.m[k << (5 - log2)][n]; }

constexpr int32_t kLevelScale[6] = {40, 45, 51, 57, 64, 72};
// The slice QP of every slice: the finest quantiser step (0.625).
constexpr int32_t kSliceQp = 0;
// Rounds of quantising a block's residual with what the decode left out.
constexpr uint32_t kRefinements = 4;

// Up-right diagonal scan of a square of `size`: (x, y) by scan position.
std::vector<std::pair<uint8_t, uint8_t>> diagonalScan(uint32_t size) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (uint32_t line = 0; out.size() < size * size; ++line)
        for (uint32_t x = 0, y = line; int32_t(y) >= 0; ++x, --y)
            if (x < size && y < size) out.emplace_back(uint8_t(x), uint8_t(y));
    return out;
}
const std::vector<std::pair<uint8_t, uint8_t>> kScan[4] = {diagonalScan(1), diagonalScan(2), diagonalScan(4),
                                                           diagonalScan(8)};

uint8_t clip8(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// A transform block's coefficients and what they make.
struct Block {
    uint32_t log2 = 0;
    std::vector<int32_t> level;  // TransCoeffLevel, row (vertical frequency) by row
    bool coded() const {
        return std::any_of(level.begin(), level.end(), [](int32_t v) { return v != 0; });
    }
};

// Forward transform and rounding quantisation of a residual, with the
// sign of each hiding group made to match its level parity.
Block quantise(const std::vector<int32_t>& residual, uint32_t log2, bool signHiding) {
    const uint32_t n = 1u << log2;
    const double norm = 64.0 * std::sqrt(double(n));
    const double step = kLevelScale[kSliceQp % 6] * double(1 << (kSliceQp / 6)) / 64.0;
    std::vector<double> rows(size_t(n) * n), exact(size_t(n) * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t u = 0; u < n; ++u) {
            double s = 0;
            for (uint32_t x = 0; x < n; ++x) s += entryOf(log2, u, x) * double(residual[y * n + x]);
            rows[y * n + u] = s / norm;
        }
    Block b;
    b.log2 = log2;
    b.level.assign(size_t(n) * n, 0);
    for (uint32_t v = 0; v < n; ++v)
        for (uint32_t u = 0; u < n; ++u) {
            double s = 0;
            for (uint32_t y = 0; y < n; ++y) s += entryOf(log2, v, y) * rows[y * n + u];
            exact[v * n + u] = s / norm / step;
            b.level[v * n + u] = int32_t(std::clamp(std::lround(exact[v * n + u]), -32768l, 32767l));
        }
    if (!signHiding) return b;
    // A group whose first and last coefficients lie more than three scan
    // steps apart hides the sign of its first one in the parity of its
    // levels' sum: where the parity does not match, the first one's level
    // moves by one, toward its exact value unless that would clear it.
    for (const auto& [xs, ys] : kScan[log2 - 2]) {
        int32_t first = -1, last = -1, sum = 0;
        for (int32_t p = 0; p < 16; ++p) {
            const auto& [xp, yp] = kScan[2][size_t(p)];
            const int32_t l = b.level[(ys * 4u + yp) * n + xs * 4u + xp];
            if (l == 0) continue;
            if (first < 0) first = p;
            last = p;
            sum += std::abs(l);
        }
        if (first < 0 || last - first <= 3) continue;
        const auto& [xp, yp] = kScan[2][size_t(first)];
        const size_t at = (ys * 4u + yp) * n + xs * 4u + xp;
        int32_t& l = b.level[at];
        if ((sum & 1) == (l < 0 ? 1 : 0)) continue;
        const int32_t a = std::abs(l);
        const int32_t moved = a > 1 && std::fabs(exact[at]) < a ? a - 1 : a + 1;
        l = l < 0 ? -moved : moved;
    }
    return b;
}

// The decoder's scaling and inverse transform of a block: the residual.
std::vector<int32_t> reconstructResidual(const Block& b) {
    const uint32_t log2 = b.log2, n = 1u << log2;
    const uint32_t shift = log2 + 3;  // BitDepth + log2 - 5
    std::vector<int32_t> d(size_t(n) * n), g(size_t(n) * n), out(size_t(n) * n);
    for (size_t i = 0; i < d.size(); ++i) {
        const int64_t v = int64_t(b.level[i]) * 16 * kLevelScale[kSliceQp % 6] * (int64_t(1) << (kSliceQp / 6)) +
                          (int64_t(1) << (shift - 1));
        d[i] = int32_t(std::clamp<int64_t>(v >> shift, -32768, 32767));
    }
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t y = 0; y < n; ++y) {
            int64_t e = 0;
            for (uint32_t v = 0; v < n; ++v) e += int64_t(entryOf(log2, v, y)) * d[v * n + u];
            g[y * n + u] = int32_t(std::clamp<int64_t>((e + 64) >> 7, -32768, 32767));
        }
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            int64_t r = 0;
            for (uint32_t u = 0; u < n; ++u) r += int64_t(entryOf(log2, u, x)) * g[y * n + u];
            out[y * n + x] = int32_t((r + 2048) >> 12);
        }
    return out;
}

}  // namespace

CabacWriter::Context CabacWriter::initial(uint8_t initValue, int32_t sliceQp) {
    const int32_t m = (initValue >> 4) * 5 - 45, n = ((initValue & 15) << 3) - 16;
    const int32_t pre = std::clamp(((m * std::clamp(sliceQp, 0, 51)) >> 4) + n, 1, 126);
    Context c;
    c.mps = pre <= 63 ? 0 : 1;
    c.state = uint8_t(c.mps ? pre - 64 : 63 - pre);
    return c;
}

void CabacWriter::put(uint32_t b) {
    if (first_)
        first_ = false;
    else
        out_->bit(b);
    for (; outstanding_; --outstanding_) out_->bit(1 - b);
}

void CabacWriter::renormalise() {
    while (range_ < 256) {
        if (low_ < 256) {
            put(0);
        } else if (low_ >= 512) {
            low_ -= 512;
            put(1);
        } else {
            low_ -= 256;
            ++outstanding_;
        }
        range_ <<= 1;
        low_ <<= 1;
    }
}

void CabacWriter::decision(Context& c, uint32_t bin) {
    const uint32_t lps = kRangeLps[c.state][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != c.mps) {
        low_ += range_;
        range_ = lps;
        if (c.state == 0) c.mps = uint8_t(1 - c.mps);
        c.state = kNextLps[c.state];
    } else if (c.state < 62) {
        ++c.state;
    }
    renormalise();
}

void CabacWriter::bypass(uint32_t bin) {
    low_ <<= 1;
    if (bin) low_ += range_;
    if (low_ >= 1024) {
        put(1);
        low_ -= 1024;
    } else if (low_ < 512) {
        put(0);
    } else {
        low_ -= 512;
        ++outstanding_;
    }
}

void CabacWriter::bypassBits(uint32_t value, uint32_t count) {
    while (count--) bypass((value >> count) & 1);
}

void CabacWriter::terminate(uint32_t bin) {
    range_ -= 2;
    if (!bin) {
        renormalise();
        return;
    }
    low_ += range_;
    range_ = 2;
    renormalise();
    put((low_ >> 9) & 1);
    out_->bits(((low_ >> 7) & 3) | 1, 2);
}

struct HevcPictureCoder::Contexts {
    using C = CabacWriter::Context;
    C splitCu[3], skip[3], partMode, prevIntraLuma, intraChroma, splitTransform[3], cbfLuma[2], cbfChroma[4];
    C cuQpDelta, lastX[18], lastY[18], codedSubBlock[4], sig[42], greater1[24], greater2[6];

    Contexts(bool intra, int32_t qp) {
        auto fill = [qp](C* c, const uint8_t* values, size_t n) {
            for (size_t i = 0; i < n; ++i) c[i] = CabacWriter::initial(values[i], qp);
        };
        fill(splitCu, kSplitCu[intra ? 0 : 1], 3);
        fill(skip, kSkip, 3);
        fill(&partMode, &kPartMode, 1);
        fill(&prevIntraLuma, &kPrevIntraLuma, 1);
        fill(&intraChroma, &kIntraChroma, 1);
        fill(splitTransform, kSplitTransform, 3);
        fill(cbfLuma, kCbfLuma, 2);
        fill(cbfChroma, kCbfChroma, 4);
        fill(&cuQpDelta, &kCuQpDelta, 1);
        fill(lastX, kLastPrefix, 18);
        fill(lastY, kLastPrefix, 18);
        fill(codedSubBlock, kCodedSubBlock, 4);
        fill(sig, kSigCoeff, 42);
        fill(greater1, kGreater1, 24);
        fill(greater2, kGreater2, 6);
    }
};

struct HevcPictureCoder::Slice {
    const HevcSliceJob& job;
    CabacWriter cabac;
    Contexts ctx;
    bool qpDeltaCoded = false;
    Slice(const HevcSliceJob& j, BitWriter* w) : job(j), cabac(w), ctx(j.intra, kSliceQp) {}
};

namespace {

// One transform block's residual_coding syntax.
void codeResidual(CabacWriter& cabac, const Block& b, uint32_t cIdx, CabacWriter::Context* lastX,
                  CabacWriter::Context* lastY, CabacWriter::Context* codedSubBlock, CabacWriter::Context* sig,
                  CabacWriter::Context* greater1, CabacWriter::Context* greater2, bool signHiding);

}  // namespace

HevcPictureCoder::HevcPictureCoder(const HevcCodingSyntax& syntax, const HevcPlanes& source)
    : syn_(syntax), src_(source) {
    recon_.resize(syntax.width, syntax.height);
    const uint32_t ctb = 1u << syntax.ctbLog2;
    widthCtbs_ = (syntax.width + ctb - 1) / ctb;
    heightCtbs_ = (syntax.height + ctb - 1) / ctb;
    const size_t blocks = size_t(syntax.width / 4) * (syntax.height / 4);
    coded_.assign(blocks, 0);
    depth_.assign(blocks, 0);
    skip_.assign(blocks, 0);
}

bool HevcPictureCoder::supported(const HevcCodingSyntax& s, std::string* why) {
    auto no = [why](const std::string& text) {
        *why = text;
        return false;
    };
    if (s.minCbLog2 < 3 || s.ctbLog2 < s.minCbLog2 || s.ctbLog2 > 6)
        return no("coding blocks of " + std::to_string(1u << s.minCbLog2) + " to " + std::to_string(1u << s.ctbLog2) +
                  " samples");
    if (s.minTbLog2 < 2 || s.minTbLog2 >= s.minCbLog2 || s.maxTbLog2 < s.minTbLog2 ||
        s.maxTbLog2 > std::min<uint32_t>(s.ctbLog2, 5))
        return no("transform blocks of " + std::to_string(1u << s.minTbLog2) + " to " +
                  std::to_string(1u << s.maxTbLog2) + " samples");
    // 4x4 luma blocks would carry their chroma in the fourth one.
    if (s.maxTbLog2 < 3) return no("transform blocks of at most 4 samples");
    if (s.width == 0 || s.height == 0 || s.width % (1u << s.minCbLog2) || s.height % (1u << s.minCbLog2))
        return no("a picture of " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                  " samples, not whole coding blocks of " + std::to_string(1u << s.minCbLog2));
    if (s.log2MaxPocLsb < 4 || s.log2MaxPocLsb > 16) return no("order-count bits out of range");
    return true;
}

bool HevcPictureCoder::available(const Slice& s, int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || uint32_t(x) >= syn_.width || uint32_t(y) >= syn_.height) return false;
    if (!coded_[size_t(y / 4) * (syn_.width / 4) + size_t(x / 4)]) return false;
    const uint32_t ctb = (uint32_t(y) >> syn_.ctbLog2) * widthCtbs_ + (uint32_t(x) >> syn_.ctbLog2);
    return ctb >= s.job.firstCtb;
}

void HevcPictureCoder::mark(uint32_t x0, uint32_t y0, uint32_t size, uint8_t depth, bool skip) {
    for (uint32_t y = y0; y < std::min(y0 + size, syn_.height); y += 4)
        for (uint32_t x = x0; x < std::min(x0 + size, syn_.width); x += 4) {
            const size_t i = size_t(y / 4) * (syn_.width / 4) + x / 4;
            depth_[i] = depth;
            skip_[i] = skip;
        }
}

void HevcPictureCoder::writeHeader(const HevcSliceJob& job, BitWriter& w) const {
    const uint32_t ctbs = widthCtbs_ * heightCtbs_;
    w.bit(job.firstCtb == 0);  // first_slice_segment_in_pic_flag
    if (job.intra) w.bit(0);   // no_output_of_prior_pics_flag: an IDR picture
    w.ue(0);                   // slice_pic_parameter_set_id
    if (job.firstCtb != 0) {
        uint32_t bits = 0;
        while ((1u << bits) < ctbs) ++bits;
        w.bits(job.firstCtb, bits);  // slice_segment_address
    }
    w.ue(job.intra ? 2 : 1);  // slice_type
    if (!job.intra) {
        w.bits(job.order & ((1u << syn_.log2MaxPocLsb) - 1), syn_.log2MaxPocLsb);
        w.bit(1);                        // short_term_ref_pic_set_sps_flag: the set's one picture
        if (syn_.temporalMvp) w.bit(0);  // slice_temporal_mvp_enabled_flag
    }
    if (syn_.sao) {
        w.bit(0);  // slice_sao_luma_flag
        w.bit(0);  // slice_sao_chroma_flag
    }
    if (!job.intra) {
        w.bit(0);  // num_ref_idx_active_override_flag
        w.ue(4);   // five_minus_max_num_merge_cand: one candidate, no merge_idx
    }
    w.se(kSliceQp - syn_.initQp);  // slice_qp_delta
    // The deblocking filter is on (the picture set neither disables it nor
    // lets a slice override it); at QP 0 its thresholds leave every edge.
    if (syn_.loopFilterAcrossSlices) w.bit(job.loopFilterAcrossSlices);
    // byte_alignment()
    w.bit(1);
    while (!w.aligned()) w.bit(0);
}

bool HevcPictureCoder::codeSlice(const HevcSliceJob& job, std::vector<uint8_t>* payload, std::string* why) {
    if (!supported(syn_, why)) return false;
    if (job.firstCtb >= job.endCtb || job.endCtb > widthCtbs_ * heightCtbs_) {
        *why = "coding tree blocks " + std::to_string(job.firstCtb) + " to " + std::to_string(job.endCtb) +
               " of a picture of " + std::to_string(widthCtbs_ * heightCtbs_);
        return false;
    }
    BitWriter w;
    writeHeader(job, w);
    Slice s(job, &w);
    for (uint32_t ctb = job.firstCtb; ctb < job.endCtb; ++ctb) {
        codeQuadtree(s, ctb % widthCtbs_ << syn_.ctbLog2, ctb / widthCtbs_ << syn_.ctbLog2, syn_.ctbLog2, 0);
        s.cabac.terminate(ctb + 1 == job.endCtb);  // end_of_slice_segment_flag
    }
    while (!w.aligned()) w.bit(0);
    *payload = w.take();
    return true;
}

void HevcPictureCoder::codeQuadtree(Slice& s, uint32_t x0, uint32_t y0, uint32_t log2, uint32_t depth) {
    const uint32_t size = 1u << log2;
    const bool inside = x0 + size <= syn_.width && y0 + size <= syn_.height;
    const bool split = !inside && log2 > syn_.minCbLog2;
    if (inside && log2 > syn_.minCbLog2) {
        auto deeper = [&](int32_t x, int32_t y) {
            return available(s, x, y) && depth_[size_t(y / 4) * (syn_.width / 4) + size_t(x / 4)] > depth;
        };
        const uint32_t inc = deeper(int32_t(x0) - 1, int32_t(y0)) + deeper(int32_t(x0), int32_t(y0) - 1);
        s.cabac.decision(s.ctx.splitCu[inc], 0);
    }
    // The quantisation groups are the coding tree blocks.
    if (syn_.cuQpDelta && log2 == syn_.ctbLog2) s.qpDeltaCoded = false;
    if (split) {
        const uint32_t half = size / 2;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t x = x0 + (k & 1) * half, y = y0 + (k >> 1) * half;
            if (x < syn_.width && y < syn_.height) codeQuadtree(s, x, y, log2 - 1, depth + 1);
        }
        return;
    }
    if (!s.job.intra) {
        auto skipped = [&](int32_t x, int32_t y) {
            return available(s, x, y) && skip_[size_t(y / 4) * (syn_.width / 4) + size_t(x / 4)];
        };
        const uint32_t inc = skipped(int32_t(x0) - 1, int32_t(y0)) + skipped(int32_t(x0), int32_t(y0) - 1);
        s.cabac.decision(s.ctx.skip[inc], 1);  // cu_skip_flag; merge candidate 0
        mark(x0, y0, size, uint8_t(depth), true);
        for (uint32_t y = y0; y < y0 + size; y += 4)
            for (uint32_t x = x0; x < x0 + size; x += 4) coded_[size_t(y / 4) * (syn_.width / 4) + x / 4] = 1;
        return;
    }
    mark(x0, y0, size, uint8_t(depth), false);
    codeIntraUnit(s, x0, y0, log2);
}

namespace {

// The DC prediction of an n x n block at (x0, y0) of a plane from the
// reference samples the standard builds (unavailable ones substituted).
// `isAvailable` takes the plane's sample position.
template <typename Available>
std::vector<int32_t> predictDc(const std::vector<uint8_t>& plane, uint32_t stride, uint32_t x0, uint32_t y0,
                               uint32_t log2, bool luma, Available isAvailable) {
    const uint32_t n = 1u << log2;
    // From the bottom of the left column up, the corner, then the top row.
    std::vector<int32_t> ref(4 * n + 1);
    std::vector<bool> have(4 * n + 1);
    bool any = false;
    for (uint32_t i = 0; i < 4 * n + 1; ++i) {
        const int32_t x = i <= 2 * n ? int32_t(x0) - 1 : int32_t(x0 + i - 2 * n - 1);
        const int32_t y = i <= 2 * n ? int32_t(y0 + 2 * n - 1 - i) : int32_t(y0) - 1;
        have[i] = isAvailable(x, y);
        if (have[i]) ref[i] = plane[size_t(y) * stride + size_t(x)];
        any = any || have[i];
    }
    if (!any) {
        std::fill(ref.begin(), ref.end(), 128);
    } else {
        if (!have[0]) ref[0] = ref[size_t(std::find(have.begin(), have.end(), true) - have.begin())];
        for (uint32_t i = 1; i < 4 * n + 1; ++i)
            if (!have[i]) ref[i] = ref[i - 1];
    }
    auto left = [&](uint32_t y) { return ref[2 * n - 1 - y]; };
    auto top = [&](uint32_t x) { return ref[2 * n + 1 + x]; };
    int32_t sum = int32_t(n);
    for (uint32_t k = 0; k < n; ++k) sum += left(k) + top(k);
    const int32_t dc = sum >> (log2 + 1);
    std::vector<int32_t> pred(size_t(n) * n, dc);
    if (luma && n < 32) {
        pred[0] = (left(0) + 2 * dc + top(0) + 2) >> 2;
        for (uint32_t x = 1; x < n; ++x) pred[x] = (top(x) + 3 * dc + 2) >> 2;
        for (uint32_t y = 1; y < n; ++y) pred[y * n] = (left(y) + 3 * dc + 2) >> 2;
    }
    return pred;
}

}  // namespace

void HevcPictureCoder::codeIntraUnit(Slice& s, uint32_t x0, uint32_t y0, uint32_t log2) {
    CabacWriter& cabac = s.cabac;
    Contexts& ctx = s.ctx;
    if (log2 == syn_.minCbLog2) cabac.decision(ctx.partMode, 1);  // PART_2Nx2N
    // Every neighbour is DC or counts as DC, so the candidate list is
    // planar, DC, vertical: DC is candidate 1.
    cabac.decision(ctx.prevIntraLuma, 1);
    cabac.bypass(1);  // mpm_idx 1
    cabac.bypass(0);
    cabac.decision(ctx.intraChroma, 0);  // the luma mode

    // The transform blocks: the coding unit split only as far as the
    // largest transform block requires, each predicted from the
    // reconstruction of those before it.
    const uint32_t tb = std::min(log2, syn_.maxTbLog2), n = 1u << tb;
    struct Unit {
        uint32_t x, y;
        Block block[3];
    };
    std::vector<Unit> units;
    const uint32_t count = 1u << (log2 - tb);
    for (uint32_t z = 0; z < count * count; ++z) {
        // z-order position within the coding unit
        uint32_t ux = 0, uy = 0;
        for (uint32_t b = 0; b < 6; ++b) {
            ux |= ((z >> (2 * b)) & 1) << b;
            uy |= ((z >> (2 * b + 1)) & 1) << b;
        }
        Unit u{x0 + ux * n, y0 + uy * n, {}};
        for (uint32_t c = 0; c < 3; ++c) {
            const bool luma = c == 0;
            const uint32_t cl = luma ? tb : tb - 1, cn = 1u << cl;
            const uint32_t px = luma ? u.x : u.x / 2, py = luma ? u.y : u.y / 2;
            const uint32_t stride = luma ? syn_.width : syn_.width / 2;
            std::vector<uint8_t>& plane = c == 0 ? recon_.y : c == 1 ? recon_.cb : recon_.cr;
            const std::vector<uint8_t>& source = c == 0 ? src_.y : c == 1 ? src_.cb : src_.cr;
            const std::vector<int32_t> pred = predictDc(plane, stride, px, py, cl, luma, [&](int32_t x, int32_t y) {
                return luma ? available(s, x, y) : available(s, 2 * x, 2 * y);
            });
            std::vector<int32_t> residual(size_t(cn) * cn);
            for (uint32_t y = 0; y < cn; ++y)
                for (uint32_t x = 0; x < cn; ++x)
                    residual[y * cn + x] = int32_t(source[size_t(py + y) * stride + px + x]) - pred[y * cn + x];
            // The rounding of each coefficient leaves some samples a level
            // or two off; quantising the residual plus what the decode
            // missed brings most of them back, and the closest of a few
            // rounds is kept.
            std::vector<int32_t> target = residual, made;
            int64_t best = -1;
            for (uint32_t round = 0; round < kRefinements && best != 0; ++round) {
                Block tried = quantise(target, cl, syn_.signHiding);
                std::vector<int32_t> got =
                    tried.coded() ? reconstructResidual(tried) : std::vector<int32_t>(residual.size(), 0);
                int64_t error = 0;
                for (size_t i = 0; i < got.size(); ++i) {
                    const int32_t d = clip8(pred[i] + got[i]) - (pred[i] + residual[i]);
                    error += int64_t(d) * d;
                    target[i] += residual[i] - got[i];
                }
                if (best < 0 || error < best) {
                    best = error;
                    u.block[c] = std::move(tried);
                    made = std::move(got);
                }
            }
            for (uint32_t y = 0; y < cn; ++y)
                for (uint32_t x = 0; x < cn; ++x)
                    plane[size_t(py + y) * stride + px + x] = clip8(pred[y * cn + x] + made[y * cn + x]);
        }
        for (uint32_t y = u.y; y < u.y + n; y += 4)
            for (uint32_t x = u.x; x < u.x + n; x += 4) coded_[size_t(y / 4) * (syn_.width / 4) + x / 4] = 1;
        units.push_back(std::move(u));
    }

    // The transform tree's syntax over those blocks.
    size_t next = 0;
    auto chromaCoded = [&](size_t from, size_t blocks, uint32_t c) {
        for (size_t i = from; i < from + blocks; ++i)
            if (units[i].block[c].coded()) return true;
        return false;
    };
    auto tree = [&](auto& self, uint32_t size2, uint32_t depth, bool parentCb, bool parentCr) -> void {
        const size_t blocks = size_t(1) << (2 * (size2 - tb));
        const bool split = size2 > tb;
        if (size2 <= syn_.maxTbLog2 && size2 > syn_.minTbLog2 && depth < syn_.maxTrafoDepthIntra)
            cabac.decision(ctx.splitTransform[5 - size2], split);
        const bool cb = parentCb && chromaCoded(next, blocks, 1), cr = parentCr && chromaCoded(next, blocks, 2);
        if (parentCb) cabac.decision(ctx.cbfChroma[depth], cb);
        if (parentCr) cabac.decision(ctx.cbfChroma[depth], cr);
        if (split) {
            for (uint32_t k = 0; k < 4; ++k) self(self, size2 - 1, depth + 1, cb, cr);
            return;
        }
        const Unit& u = units[next++];
        const bool y = u.block[0].coded();
        cabac.decision(ctx.cbfLuma[depth == 0 ? 1 : 0], y);
        if (!(y || cb || cr)) return;
        if (syn_.cuQpDelta && !s.qpDeltaCoded) {
            cabac.decision(ctx.cuQpDelta, 0);  // cu_qp_delta_abs 0
            s.qpDeltaCoded = true;
        }
        if (y)
            codeResidual(cabac, u.block[0], 0, ctx.lastX, ctx.lastY, ctx.codedSubBlock, ctx.sig, ctx.greater1,
                         ctx.greater2, syn_.signHiding);
        if (cb)
            codeResidual(cabac, u.block[1], 1, ctx.lastX, ctx.lastY, ctx.codedSubBlock, ctx.sig, ctx.greater1,
                         ctx.greater2, syn_.signHiding);
        if (cr)
            codeResidual(cabac, u.block[2], 2, ctx.lastX, ctx.lastY, ctx.codedSubBlock, ctx.sig, ctx.greater1,
                         ctx.greater2, syn_.signHiding);
    };
    tree(tree, log2, 0, true, true);
}

namespace {

// last_sig_coeff prefix and suffix of one coordinate.
void lastPrefix(CabacWriter& cabac, CabacWriter::Context* ctx, uint32_t position, uint32_t log2, bool luma) {
    static constexpr uint8_t kGroup[32] = {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7,
                                           8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    const uint32_t offset = luma ? 3 * (log2 - 2) + ((log2 - 1) >> 2) : 15;
    const uint32_t shift = luma ? (log2 + 1) >> 2 : log2 - 2;
    const uint32_t prefix = kGroup[position], cMax = (log2 << 1) - 1;
    for (uint32_t i = 0; i < prefix; ++i) cabac.decision(ctx[offset + (i >> shift)], 1);
    if (prefix < cMax) cabac.decision(ctx[offset + (prefix >> shift)], 0);
}

void lastSuffix(CabacWriter& cabac, uint32_t position) {
    static constexpr uint8_t kGroup[32] = {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7,
                                           8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    static constexpr uint8_t kGroupStart[10] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24};
    const uint32_t prefix = kGroup[position];
    if (prefix > 3) cabac.bypassBits(position - kGroupStart[prefix], (prefix >> 1) - 1);
}

// coeff_abs_level_remaining: a Rice code of up to four prefix ones, then
// an Exp-Golomb code of order rice + 1.
void levelRemaining(CabacWriter& cabac, uint32_t value, uint32_t rice) {
    if (value < (4u << rice)) {
        const uint32_t q = value >> rice;
        for (uint32_t i = 0; i < q; ++i) cabac.bypass(1);
        cabac.bypass(0);
        cabac.bypassBits(value & ((1u << rice) - 1), rice);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) cabac.bypass(1);
    uint32_t v = value - (4u << rice), k = rice + 1;
    while (v >= (1u << k)) {
        cabac.bypass(1);
        v -= 1u << k;
        ++k;
    }
    cabac.bypass(0);
    cabac.bypassBits(v, k);
}

void codeResidual(CabacWriter& cabac, const Block& b, uint32_t cIdx, CabacWriter::Context* lastX,
                  CabacWriter::Context* lastY, CabacWriter::Context* codedSubBlock, CabacWriter::Context* sig,
                  CabacWriter::Context* greater1, CabacWriter::Context* greater2, bool signHiding) {
    const uint32_t log2 = b.log2, n = 1u << log2, groups = n / 4;
    const bool luma = cIdx == 0;
    const auto& groupScan = kScan[log2 - 2];
    const auto& scan = kScan[2];
    auto levelAt = [&](uint32_t g, uint32_t p) {
        const auto& [xs, ys] = groupScan[g];
        const auto& [xp, yp] = scan[p];
        return b.level[(ys * 4u + yp) * n + xs * 4u + xp];
    };
    // The last coefficient in scan order.
    int32_t lastGroup = -1, lastPos = -1;
    for (int32_t g = int32_t(groupScan.size()) - 1; g >= 0 && lastGroup < 0; --g)
        for (int32_t p = 15; p >= 0; --p)
            if (levelAt(uint32_t(g), uint32_t(p)) != 0) {
                lastGroup = g;
                lastPos = p;
                break;
            }
    const uint32_t lastXc = groupScan[size_t(lastGroup)].first * 4u + scan[size_t(lastPos)].first;
    const uint32_t lastYc = groupScan[size_t(lastGroup)].second * 4u + scan[size_t(lastPos)].second;
    lastPrefix(cabac, lastX, lastXc, log2, luma);
    lastPrefix(cabac, lastY, lastYc, log2, luma);
    lastSuffix(cabac, lastXc);
    lastSuffix(cabac, lastYc);

    std::vector<uint8_t> groupCoded(size_t(groups) * groups, 0);
    uint32_t greater1State = 1;  // HM's c1: 0 once a level above 1 was coded
    for (int32_t g = lastGroup; g >= 0; --g) {
        const auto& [xs, ys] = groupScan[size_t(g)];
        bool any = false;
        for (uint32_t p = 0; p < 16; ++p) any = any || levelAt(uint32_t(g), p) != 0;
        bool inferDc = false;
        if (g < lastGroup && g > 0) {
            const uint32_t right = xs + 1u < groups ? groupCoded[ys * groups + xs + 1u] : 0;
            const uint32_t below = ys + 1u < groups ? groupCoded[(ys + 1u) * groups + xs] : 0;
            cabac.decision(codedSubBlock[std::min(right + below, 1u) + (luma ? 0 : 2)], any);
            inferDc = true;
        }
        groupCoded[ys * groups + xs] = g == lastGroup || g == 0 || any;
        if (!groupCoded[ys * groups + xs]) continue;
        // sig_coeff_flag
        const uint32_t prevCsbf = (xs + 1u < groups ? groupCoded[ys * groups + xs + 1u] : 0) |
                                  (ys + 1u < groups ? groupCoded[(ys + 1u) * groups + xs] : 0) << 1;
        std::array<int32_t, 16> levels{};
        for (uint32_t p = 0; p < 16; ++p) levels[p] = levelAt(uint32_t(g), p);
        for (int32_t p = g == lastGroup ? lastPos - 1 : 15; p >= 0; --p) {
            if (p == 0 && inferDc) break;  // inferred 1
            const auto& [xp, yp] = scan[size_t(p)];
            const uint32_t xc = xs * 4u + xp, yc = ys * 4u + yp;
            uint32_t sigCtx;
            if (log2 == 2) {
                static constexpr uint8_t kMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};
                sigCtx = kMap[(yc << 2) + xc];
            } else if (xc + yc == 0) {
                sigCtx = 0;
            } else {
                switch (prevCsbf) {
                case 0: sigCtx = xp + yp == 0 ? 2 : xp + yp < 3 ? 1 : 0; break;
                case 1: sigCtx = yp == 0 ? 2 : yp == 1 ? 1 : 0; break;
                case 2: sigCtx = xp == 0 ? 2 : xp == 1 ? 1 : 0; break;
                default: sigCtx = 2; break;
                }
                if (luma) {
                    if (xs + ys > 0) sigCtx += 3;
                    sigCtx += log2 == 3 ? 9 : 21;  // the diagonal scan
                } else {
                    sigCtx += log2 == 3 ? 9 : 12;
                }
            }
            const uint32_t flag = levels[size_t(p)] != 0;
            cabac.decision(sig[luma ? sigCtx : 27 + sigCtx], flag);
            if (flag) inferDc = false;
        }
        // The levels.
        int32_t first = 16, last = -1;
        for (int32_t p = 15; p >= 0; --p)
            if (levels[size_t(p)] != 0) {
                if (last < 0) last = p;
                first = p;
            }
        uint32_t ctxSet = g > 0 && luma ? 2 : 0;
        if (greater1State == 0) ++ctxSet;
        greater1State = 1;
        int32_t greater1Count = 0, firstGreater1 = -1;
        std::array<uint8_t, 16> over1{};
        for (int32_t p = 15; p >= 0; --p) {
            if (levels[size_t(p)] == 0 || greater1Count == 8) continue;
            ++greater1Count;
            const uint32_t flag = std::abs(levels[size_t(p)]) > 1;
            cabac.decision(greater1[ctxSet * 4 + greater1State + (luma ? 0 : 16)], flag);
            over1[size_t(p)] = 1;
            if (flag) {
                greater1State = 0;
                if (firstGreater1 < 0) firstGreater1 = p;
            } else if (greater1State > 0 && greater1State < 3) {
                ++greater1State;
            }
        }
        if (firstGreater1 >= 0)
            cabac.decision(greater2[ctxSet + (luma ? 0 : 4)], std::abs(levels[size_t(firstGreater1)]) > 2);
        const bool hidden = signHiding && last - first > 3;
        for (int32_t p = 15; p >= 0; --p)
            if (levels[size_t(p)] != 0 && !(hidden && p == first)) cabac.bypass(levels[size_t(p)] < 0);
        uint32_t rice = 0, seen = 0;
        for (int32_t p = 15; p >= 0; --p) {
            const int32_t l = levels[size_t(p)];
            if (l == 0) continue;
            const uint32_t a = uint32_t(std::abs(l));
            uint32_t base = 1;
            if (over1[size_t(p)]) base += a > 1 ? 1 : 0;
            if (p == firstGreater1) base += a > 2 ? 1 : 0;
            const uint32_t threshold = seen < 8 ? (p == firstGreater1 ? 3 : 2) : 1;
            if (base == threshold) {
                levelRemaining(cabac, a - base, rice);
                if (a > 3 * (1u << rice)) rice = std::min(rice + 1, 4u);
            }
            ++seen;
        }
    }
}

}  // namespace

}  // namespace simgpu
