// Span component stages: the write side's base expansion, the selection of
// its components in its order, integers to floats, the same-format copy and
// the scale and bias of an imaging table being loaded. Selections and
// expansions copy 32-bit patterns, so one member serves float and integer
// spans wherever no constant is written.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

constexpr uint32_t kBaseIntensityInteger = 0xBFFFF;
constexpr uint32_t kOneFloat = 0x3F800000;

// Output element sources: 0-3 an input element, 4 the constant one.
constexpr int kOne = 4;

template <uint32_t One, int R, int G, int B, int A>
void baseExpand(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<uint32_t*>(output);
    auto pick = [](const uint32_t* px, int from) { return from == kOne ? One : from < 0 ? 0u : px[from]; };
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4, out += 4) {
        out[0] = pick(in, R);
        out[1] = pick(in, G);
        out[2] = pick(in, B);
        out[3] = pick(in, A);
    }
}

// Output element k is input element Picks[k]; N elements per pixel, the
// input has `InPerPixel`; kOne writes 1.0.
template <int InPerPixel, int... Picks>
void select(GLContext*, PixelImage* image, const void* input, void* output) {
    constexpr int picks[] = {Picks...};
    constexpr int n = sizeof...(Picks);
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<uint32_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += InPerPixel, out += n)
        for (int k = 0; k < n; ++k) out[k] = picks[k] == kOne ? kOneFloat : in[picks[k]];
}

struct SelectRow {
    uint32_t base;
    PixelStage stage;
    int32_t elements;
};

const SelectRow kSelections[] = {
    {GL_RED, select<4, 0>, 1},
    {GL_INTENSITY, select<4, 0>, 1},
    {GL_RED_INTEGER, select<4, 0>, 1},
    {kBaseIntensityInteger, select<4, 0>, 1},
    {GL_GREEN, select<4, 1>, 1},
    {GL_GREEN_INTEGER, select<4, 1>, 1},
    {GL_BLUE, select<4, 2>, 1},
    {GL_BLUE_INTEGER, select<4, 2>, 1},
    {GL_ALPHA, select<4, 3>, 1},
    {GL_ALPHA_INTEGER, select<4, 3>, 1},
    {GL_LUMINANCE, select<4, 0>, 1},
    {GL_LUMINANCE_INTEGER_EXT, select<4, 0>, 1},
    {GL_LUMINANCE_ALPHA, select<4, 0, 3>, 2},
    {GL_LUMINANCE_ALPHA_INTEGER_EXT, select<4, 0, 3>, 2},
    {GL_RG, select<4, 0, 1>, 2},
    {GL_RG_INTEGER, select<4, 0, 1>, 2},
    {GL_RGB, select<4, 0, 1, 2>, 3},
    {GL_RGB_INTEGER, select<4, 0, 1, 2>, 3},
    {GL_BGR, select<4, 2, 1, 0>, 3},
    {GL_BGR_INTEGER, select<4, 2, 1, 0>, 3},
    {GL_BGRA, select<4, 2, 1, 0, 3>, 4},
    {GL_BGRA_INTEGER, select<4, 2, 1, 0, 3>, 4},
    {kBaseBgrxReversed, select<4, 2, 1, 0, 3>, 4},
    {kBaseBgrx, select<4, 2, 1, 0, kOne>, 4},
};

}  // namespace

PixelStage chooseBaseExpand(uint32_t dstBase, bool integer) {
    switch (dstBase) {
    case GL_ALPHA: return integer ? baseExpand<1, -1, -1, -1, 3> : baseExpand<kOneFloat, -1, -1, -1, 3>;
    case GL_RGB: return integer ? baseExpand<1, 0, 1, 2, kOne> : baseExpand<kOneFloat, 0, 1, 2, kOne>;
    case GL_LUMINANCE: return integer ? baseExpand<1, 0, 0, 0, kOne> : baseExpand<kOneFloat, 0, 0, 0, kOne>;
    case GL_LUMINANCE_ALPHA: return baseExpand<kOneFloat, 0, 0, 0, 3>;
    case GL_INTENSITY: return baseExpand<kOneFloat, 0, 0, 0, 0>;
    default: return nullptr;
    }
}

PixelStage chooseSelectComponents(uint32_t dstBase, bool fromDepthStencil, bool readSum, int32_t* elements) {
    if (dstBase == GL_DEPTH_COMPONENT) {
        if (!fromDepthStencil) return nullptr;
        if (elements) *elements = 1;
        return select<2, 0>;
    }
    if (readSum && dstBase == GL_LUMINANCE) {
        if (elements) *elements = 1;
        return stageLuminanceSum;
    }
    if (readSum && dstBase == GL_LUMINANCE_ALPHA) {
        if (elements) *elements = 2;
        return stageLuminanceAlphaSum;
    }
    for (const SelectRow& row : kSelections)
        if (row.base == dstBase) {
            if (elements) *elements = row.elements;
            return row.stage;
        }
    return nullptr;
}

void stageLuminanceSum(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4) *out++ = in[0] + in[1] + in[2];
}

void stageLuminanceAlphaSum(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 4) {
        *out++ = in[0] + in[1] + in[2];
        *out++ = in[3];
    }
}

void stageIntToFloat(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<float*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, image->dstElements);
    for (int64_t i = 0; i < n; ++i) out[i] = float(in[i]);
}

void stageSignedIntToFloat(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const int32_t*>(input);
    auto* out = static_cast<float*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, image->dstElements);
    for (int64_t i = 0; i < n; ++i) out[i] = float(in[i]);
}

void stageCopySameFormat(GLContext*, PixelImage* image, const void* input, void* output) {
    const int64_t bytes = spanElements(image->pixelsPerCall, image->srcElements) * image->srcElementSize;
    if (bytes > 0) memcpy(output, input, size_t(bytes));
}

void stageTableScaleBias(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    const float* s = image->tableScaleBias;
    const float* b = image->tableScaleBias + 8;
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 2, out += 4) {
        out[0] = std::fma(s[0], in[0], b[0]);
        out[1] = std::fma(s[1], in[0], b[1]);
        out[2] = std::fma(s[2], in[0], b[2]);
        out[3] = std::fma(s[3], in[1], b[3]);
    }
}
