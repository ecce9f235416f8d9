// Component expansion and clamp stages: a span in the source base format's
// component order becomes four elements R, G, B, A, missing colour
// components 0 and a missing alpha 1.0 (or the integer 1 on the integer
// path); a texture read-back then gives luminance and intensity back as
// red; the clamps limit float spans, letting NaN and -0.0 through.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

constexpr uint32_t kBaseIntensityInteger = 0xBFFFF;
constexpr uint32_t kOneFloat = 0x3F800000;
constexpr int kZero = -1;
constexpr int kOne = 4;

// N input elements per pixel; output k from input element Rk (kZero, kOne
// the constants).
template <int N, uint32_t One, int R, int G, int B, int A>
void expand(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<uint32_t*>(output);
    auto pick = [](const uint32_t* px, int from) { return from == kOne ? One : from == kZero ? 0u : px[from]; };
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += N, out += 4) {
        out[0] = pick(in, R);
        out[1] = pick(in, G);
        out[2] = pick(in, B);
        out[3] = pick(in, A);
    }
}

struct ExpandRow {
    uint32_t base;
    PixelStage floatStage, integerStage;
};

#define BOTH(n, r, g, b, a) expand<n, kOneFloat, r, g, b, a>, expand<n, 1, r, g, b, a>

const ExpandRow kExpansions[] = {
    {GL_RED, BOTH(1, 0, kZero, kZero, kOne)},
    {GL_GREEN, BOTH(1, kZero, 0, kZero, kOne)},
    {GL_BLUE, BOTH(1, kZero, kZero, 0, kOne)},
    {GL_ALPHA, BOTH(1, kZero, kZero, kZero, 0)},
    {GL_RG, BOTH(2, 0, 1, kZero, kOne)},
    {GL_RGB, BOTH(3, 0, 1, 2, kOne)},
    {GL_BGR, BOTH(3, 2, 1, 0, kOne)},
    {GL_BGRA, BOTH(4, 2, 1, 0, 3)},
    {kBaseBgrx, BOTH(4, 2, 1, 0, 3)},
    {GL_ABGR_EXT, BOTH(4, 3, 2, 1, 0)},
    {GL_LUMINANCE, BOTH(1, 0, 0, 0, kOne)},
    {GL_LUMINANCE_ALPHA, BOTH(2, 0, 0, 0, 1)},
    {GL_INTENSITY, BOTH(1, 0, 0, 0, 0)},
    {GL_RED_INTEGER, BOTH(1, 0, kZero, kZero, kOne)},
    {GL_GREEN_INTEGER, BOTH(1, kZero, 0, kZero, kOne)},
    {GL_BLUE_INTEGER, BOTH(1, kZero, kZero, 0, kOne)},
    {GL_ALPHA_INTEGER, BOTH(1, kZero, kZero, kZero, 0)},
    {GL_RG_INTEGER, BOTH(2, 0, 1, kZero, kOne)},
    {GL_RGB_INTEGER, BOTH(3, 0, 1, 2, kOne)},
    {GL_BGR_INTEGER, BOTH(3, 2, 1, 0, kOne)},
    {GL_BGRA_INTEGER, BOTH(4, 2, 1, 0, 3)},
    {kBaseBgrxReversed, BOTH(4, 2, 1, 0, 3)},
    {GL_LUMINANCE_INTEGER_EXT, BOTH(1, 0, 0, 0, kOne)},
    {GL_LUMINANCE_ALPHA_INTEGER_EXT, BOTH(2, 0, 0, 0, 1)},
    {kBaseIntensityInteger, BOTH(1, 0, 0, 0, 0)},
};

#undef BOTH

template <typename Limit>
void clamp(int64_t n, const void* input, void* output, Limit limit) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int64_t i = 0; i < n; ++i) out[i] = limit(in[i]);
}

float clamp01(float v) { return v > 1.0f ? 1.0f : v < 0.0f ? 0.0f : v; }
float clampSigned(float v) { return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v; }

}  // namespace

PixelStage chooseExpandToRgba(uint32_t srcBase, bool integer) {
    for (const ExpandRow& row : kExpansions)
        if (row.base == srcBase) return integer ? row.integerStage : row.floatStage;
    return nullptr;
}

PixelStage chooseReadBackRemap(uint32_t base, bool integer) {
    switch (base) {
    case GL_LUMINANCE:
    case GL_INTENSITY:
        return integer ? expand<4, 1, 0, kZero, kZero, kOne> : expand<4, kOneFloat, 0, kZero, kZero, kOne>;
    case GL_LUMINANCE_ALPHA:
        return integer ? expand<4, 1, 0, kZero, kZero, 3> : expand<4, kOneFloat, 0, kZero, kZero, 3>;
    case kBaseIntensityInteger:
    case GL_LUMINANCE_INTEGER_EXT: return expand<4, 1, 0, kZero, kZero, kOne>;
    case GL_LUMINANCE_ALPHA_INTEGER_EXT: return expand<4, 1, 0, kZero, kZero, 3>;
    default: return nullptr;
    }
}

void clampSrc01(GLContext*, PixelImage* image, const void* input, void* output) {
    clamp(spanElements(image->pixelsPerCall, image->srcElements), input, output, clamp01);
}

void clampDst01(GLContext*, PixelImage* image, const void* input, void* output) {
    clamp(spanElements(image->pixelsPerCall, image->dstElements), input, output, clamp01);
}

void clampDstSigned(GLContext*, PixelImage* image, const void* input, void* output) {
    clamp(spanElements(image->pixelsPerCall, image->dstElements), input, output, clampSigned);
}
