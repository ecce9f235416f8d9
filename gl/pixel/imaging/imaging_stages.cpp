// The imaging stages on RGBA float rows: colour-table lookups, the
// post-convolution and post-colour-matrix scale and bias, the colour
// matrix, and the histogram and minmax members. Scale, bias and matrix
// terms are fused multiply-adds in a fixed order so results repeat exactly.
#include "gl/pixel/imaging/imaging_stages.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/format_desc.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"

namespace {

// f32 to i32 by truncation; NaN gives 0, values beyond the range saturate.
int32_t truncateSaturating(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The index of a component into a table of m + 1 entries.
int32_t tableIndex(float c, int32_t m) {
    const int32_t i = truncateSaturating(std::fma(c, float(m), 0.5f));
    return i < 0 ? 0 : i > m ? m : i;
}

const ColorTable* tableOf(const GLContext* context, uint32_t which) { return &context->imaging.colorTables[which]; }

void lookupStage(GLContext* context, PixelImage* image, const void* input, void* output, uint32_t which) {
    colorTableLookupRow(tableOf(context, which), image->pixelsPerCall, static_cast<const float*>(input),
                        static_cast<float*>(output));
}

void scaleBias(const PixelImage* image, const float* scale, const float* bias, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i)
        for (int c = 0; c < 4; ++c) out[4 * i + c] = std::fma(scale[c], in[4 * i + c], bias[c]);
}

const float* colorMatrixOf(const GLContext* context) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks) return kIdentity;
    const MatrixStack& colour = stacks->stacks[kMatrixColor];
    return colour.entries ? colour.entries[colour.top].matrix : kIdentity;
}

// One pixel through the matrix, column-major: component c sums
// R m[c], G m[4 + c], B m[8 + c], A m[12 + c] in the nesting GL's imaging
// arithmetic fixes.
void matrixPixel(const float* m, const float* p, float* out) {
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = std::fma(p[3], m[12 + c], std::fma(p[2], m[8 + c], std::fma(p[0], m[c], p[1] * m[4 + c])));
    memcpy(out, r, sizeof r);
}

// Recorded components by base format: n and the RGBA positions.
struct Recorded {
    int32_t n;
    int32_t component[4];
};
constexpr Recorded kAlpha{1, {3}};
constexpr Recorded kLuminance{1, {0}};
constexpr Recorded kLuminanceAlpha{2, {0, 3}};
constexpr Recorded kRgb{3, {0, 1, 2}};
constexpr Recorded kRgba{4, {0, 1, 2, 3}};

template <const Recorded& R, bool Sink>
void stageHistogram(GLContext* context, PixelImage* image, const void* input, void* output) {
    HistogramState& h = context->imaging.histogram;
    const auto* in = static_cast<const float*>(input);
    // Counts that do not match the width (a failed allocation) count
    // nothing.
    const int32_t w = h.width;
    if (h.counts && w >= 1 && uint64_t(w) * uint64_t(R.n) * 4u <= h.countsBytes) {
        const float m = float(uint32_t(w - 1));
        for (int32_t i = 0; i < image->pixelsPerCall; ++i)
            for (int32_t j = 0; j < R.n; ++j) {
                int32_t bin = truncateSaturating(std::fma(in[4 * i + R.component[j]], m, 0.5f));
                bin = bin < 0 ? 0 : bin > w - 1 ? w - 1 : bin;
                h.counts[size_t(bin) * size_t(R.n) + size_t(j)] += 1u;
            }
    }
    if (!Sink && image->pixelsPerCall > 0) memcpy(output, input, size_t(image->pixelsPerCall) * 16u);
}

template <const Recorded& R, bool Sink>
void stageMinmax(GLContext* context, PixelImage* image, const void* input, void* output) {
    float* v = context->imaging.minmax.values;
    const auto* in = static_cast<const float*>(input);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i)
        for (int32_t j = 0; j < R.n; ++j) {
            const float x = in[4 * i + R.component[j]];
            if (x < v[j]) v[j] = x;
            if (x > v[R.n + j]) v[R.n + j] = x;
        }
    if (!Sink && image->pixelsPerCall > 0) memcpy(output, input, size_t(image->pixelsPerCall) * 16u);
}

template <template <const Recorded&, bool> class Stage>
PixelStage memberOf(uint32_t base, bool sink, bool integerBases) {
    switch (base) {
    case GL_ALPHA_INTEGER:
        if (!integerBases) return nullptr;
        [[fallthrough]];
    case GL_ALPHA: return sink ? Stage<kAlpha, true>::run : Stage<kAlpha, false>::run;
    case GL_LUMINANCE_INTEGER_EXT:
        if (!integerBases) return nullptr;
        [[fallthrough]];
    case GL_LUMINANCE: return sink ? Stage<kLuminance, true>::run : Stage<kLuminance, false>::run;
    case GL_LUMINANCE_ALPHA_INTEGER_EXT:
        if (!integerBases) return nullptr;
        [[fallthrough]];
    case GL_LUMINANCE_ALPHA: return sink ? Stage<kLuminanceAlpha, true>::run : Stage<kLuminanceAlpha, false>::run;
    case GL_RGB_INTEGER:
        if (!integerBases) return nullptr;
        [[fallthrough]];
    case GL_RGB: return sink ? Stage<kRgb, true>::run : Stage<kRgb, false>::run;
    case GL_RGBA_INTEGER:
        if (!integerBases) return nullptr;
        [[fallthrough]];
    case GL_RGBA: return sink ? Stage<kRgba, true>::run : Stage<kRgba, false>::run;
    default: return nullptr;
    }
}

template <const Recorded& R, bool Sink>
struct HistogramMember {
    static void run(GLContext* c, PixelImage* i, const void* in, void* out) { stageHistogram<R, Sink>(c, i, in, out); }
};
template <const Recorded& R, bool Sink>
struct MinmaxMember {
    static void run(GLContext* c, PixelImage* i, const void* in, void* out) { stageMinmax<R, Sink>(c, i, in, out); }
};

}  // namespace

void pixelStageNop(GLContext*, PixelImage*, const void*, void*) {}

void colorTableLookupRow(const ColorTable* table, int32_t count, const float* input, float* output) {
    if (count <= 0) return;
    const float* t = table ? table->values : nullptr;
    const uint32_t base = table && table->formatIndex < kFormatEmpty ? formatDesc(table->formatIndex).baseFormat : 0;
    // A table without storage (a failed allocation) passes pixels through.
    const bool usable = t && table->width >= 1;
    const int32_t m = usable ? table->width - 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        const float* p = input + 4 * i;
        float r[4] = {p[0], p[1], p[2], p[3]};
        if (usable) {
            switch (base) {
            case GL_RGBA:
                for (int c = 0; c < 4; ++c) r[c] = t[4 * tableIndex(p[c], m) + c];
                break;
            case GL_RGB:
                for (int c = 0; c < 3; ++c) r[c] = t[3 * tableIndex(p[c], m) + c];
                break;
            case GL_LUMINANCE_ALPHA:
                for (int c = 0; c < 3; ++c) r[c] = t[2 * tableIndex(p[c], m)];
                r[3] = t[2 * tableIndex(p[3], m) + 1];
                break;
            case GL_LUMINANCE:
                for (int c = 0; c < 3; ++c) r[c] = t[tableIndex(p[c], m)];
                break;
            case GL_INTENSITY:
                for (int c = 0; c < 4; ++c) r[c] = t[tableIndex(p[c], m)];
                break;
            case GL_ALPHA: r[3] = t[tableIndex(p[3], m)]; break;
            default: break;
            }
        }
        memcpy(output + 4 * i, r, sizeof r);
    }
}

void stageColorTable(GLContext* context, PixelImage* image, const void* input, void* output) {
    lookupStage(context, image, input, output, 0);
}

void stagePostConvolutionColorTable(GLContext* context, PixelImage* image, const void* input, void* output) {
    lookupStage(context, image, input, output, 1);
}

void stagePostColorMatrixColorTable(GLContext* context, PixelImage* image, const void* input, void* output) {
    lookupStage(context, image, input, output, 2);
}

void stagePostConvolutionScaleBias(GLContext* context, PixelImage* image, const void* input, void* output) {
    const PixelModeState& p = context->state.pixelMode;
    scaleBias(image, p.postConvolutionScale, p.postConvolutionBias, input, output);
}

void stagePostColorMatrixScaleBias(GLContext* context, PixelImage* image, const void* input, void* output) {
    const PixelModeState& p = context->state.pixelMode;
    scaleBias(image, p.postColorMatrixScale, p.postColorMatrixBias, input, output);
}

void stageColorMatrix(GLContext* context, PixelImage* image, const void* input, void* output) {
    const float* m = colorMatrixOf(context);
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) matrixPixel(m, in + 4 * i, out + 4 * i);
}

void stageColorMatrixScaleBias(GLContext* context, PixelImage* image, const void* input, void* output) {
    const float* m = colorMatrixOf(context);
    const PixelModeState& p = context->state.pixelMode;
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) {
        float product[4];
        matrixPixel(m, in + 4 * i, product);
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = std::fma(p.postColorMatrixScale[c], product[c], p.postColorMatrixBias[c]);
    }
}

PixelStage chooseHistogramStage(uint32_t baseFormat, bool sink) {
    return memberOf<HistogramMember>(baseFormat, sink, true);
}

PixelStage chooseMinmaxStage(uint32_t baseFormat, bool sink) { return memberOf<MinmaxMember>(baseFormat, sink, false); }

void stageTableScaleBiasRgba(GLContext*, PixelImage* image, const void* input, void* output) {
    scaleBias(image, image->tableScaleBias, image->tableScaleBias + 8, input, output);
}
