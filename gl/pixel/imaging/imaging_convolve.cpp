// Convolution of pixel rows by the imaging filters. A kernel adds one input
// row's contribution through some filter rows into the ring of accumulator
// rows the convolution runners hold; the three stages feed it row by row
// and hand on each output row once every row that touches it was added.
// One kernel per (general or separable layout, border mode, filter base
// format) keeps the per-pixel loops free of tests.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/imaging/imaging_stages.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"

namespace {

enum Border { kReduce, kIgnoreBorder, kConstantBorder, kReplicateBorder };
enum Base { kAlpha, kLuminance, kIntensity, kLuminanceAlpha, kRgb, kRgba };

constexpr int32_t elementFloats(Base b) { return b == kRgba ? 4 : b == kRgb ? 3 : b == kLuminanceAlpha ? 2 : 1; }

// For component c of the RGBA result: the element float that weighs it,
// or -1 when the component passes through.
constexpr int32_t weightOf(Base b, int c) {
    switch (b) {
    case kRgba: return c;
    case kRgb: return c < 3 ? c : -1;
    case kLuminanceAlpha: return c < 3 ? 0 : 1;
    case kLuminance: return c < 3 ? 0 : -1;
    case kIntensity: return 0;
    case kAlpha: return c == 3 ? 0 : -1;
    }
    return -1;
}

int32_t wrap(int64_t value, int32_t modulus) {
    const int64_t r = value % modulus;
    return int32_t(r < 0 ? r + modulus : r);
}

template <bool Separable, Border B, Base F>
void convolveRow(const PixelImage* image, int32_t v, int32_t a, int32_t n, int32_t count, int32_t imageHeight,
                 const float* input, int32_t base, float* ring, int64_t ringStride) {
    const auto* filter = static_cast<const ConvolutionFilter*>(image->convFilter);
    const int32_t fw = filter->width, fh = filter->height;
    const int32_t hw = fw / 2, hh = fh / 2;
    const int32_t W = image->width, H = imageHeight;
    constexpr int32_t e = elementFloats(F);
    const float* values = filter->values;
    const bool virtualRow = v < 0 || v >= H;
    if (B == kIgnoreBorder && virtualRow) return;
    for (int32_t k = a; k <= n; ++k) {
        float* D = ring + int64_t(wrap(int64_t(base) + k, fh)) * ringStride;
        const float* rowWeights = Separable ? values : values + int64_t(k) * fw * e;
        const float* column = Separable ? values + (int64_t(fw) + k) * e : nullptr;
        bool verticalInside = true;
        if (B == kIgnoreBorder) {
            const int32_t o = v + hh - k;
            verticalInside = o - hh >= 0 && o - hh + fh - 1 <= H - 1;
            if (!verticalInside) {
                if (k == hh) memcpy(D, input, size_t(count) * 16u);
                continue;
            }
        }
        for (int32_t x = 0; x < count; ++x) {
            float* d = D + 4 * int64_t(x);
            const float* own = input + 4 * int64_t(x);
            if (B == kIgnoreBorder && !(x - hw >= 0 && x - hw + fw - 1 <= W - 1)) {
                if (k == hh) memcpy(d, own, 16);
                continue;
            }
            float sum[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < fw; ++t) {
                const int32_t y = B == kReduce ? x + t : x - hw + t;
                const float* p;
                if (B == kConstantBorder && (y < 0 || y >= W || virtualRow))
                    p = filter->borderColor;
                else if (B == kReplicateBorder)
                    p = input + 4 * int64_t(y < 0 ? 0 : y >= W ? W - 1 : y);
                else
                    p = input + 4 * int64_t(y);
                const float* w = rowWeights + int64_t(t) * e;
                for (int c = 0; c < 4; ++c)
                    if (weightOf(F, c) >= 0) sum[c] = std::fma(p[c], w[weightOf(F, c)], sum[c]);
            }
            for (int c = 0; c < 4; ++c) {
                if (weightOf(F, c) < 0)
                    d[c] = own[c];
                else if (Separable)
                    d[c] = std::fma(column[weightOf(F, c)], sum[c], d[c]);
                else
                    d[c] = d[c] + sum[c];
            }
        }
    }
}

template <bool Separable, Border B>
PixelConvolveKernel kernelOfBase(Base base) {
    switch (base) {
    case kAlpha: return convolveRow<Separable, B, kAlpha>;
    case kLuminance: return convolveRow<Separable, B, kLuminance>;
    case kIntensity: return convolveRow<Separable, B, kIntensity>;
    case kLuminanceAlpha: return convolveRow<Separable, B, kLuminanceAlpha>;
    case kRgb: return convolveRow<Separable, B, kRgb>;
    case kRgba: return convolveRow<Separable, B, kRgba>;
    }
    return nullptr;
}

template <bool Separable>
PixelConvolveKernel kernelOf(uint32_t border, Base base) {
    switch (border) {
    case GL_REDUCE: return kernelOfBase<Separable, kReduce>(base);
    case GL_IGNORE_BORDER_HP: return kernelOfBase<Separable, kIgnoreBorder>(base);
    case GL_CONSTANT_BORDER: return kernelOfBase<Separable, kConstantBorder>(base);
    case GL_REPLICATE_BORDER: return kernelOfBase<Separable, kReplicateBorder>(base);
    default: return nullptr;
    }
}

const ConvolutionFilter* filterOf(const PixelImage* image) {
    return static_cast<const ConvolutionFilter*>(image->convFilter);
}

float* ringRow(PixelImage* image, int32_t row) {
    return static_cast<float*>(image->convBuffers) + int64_t(row) * kConvolveRingRowFloats;
}

// The width the stages after a narrowing convolution see, until the runner
// restores it for the next row.
void narrow(PixelImage* image, int32_t width) {
    image->width = width;
    image->pixelsPerCall = width;
}

}  // namespace

PixelConvolveKernel chooseConvolveKernel(const ConvolutionFilter* filter) {
    if (!filter || filter->formatIndex >= kFormatEmpty || !filter->values || filter->width < 1 || filter->height < 1)
        return nullptr;
    // The ring holds 16 rows: a taller filter would write past it.
    if (filter->height > kConvolveRingRows) return nullptr;
    Base base;
    switch (formatDesc(filter->formatIndex).baseFormat) {
    case GL_ALPHA: base = kAlpha; break;
    case GL_LUMINANCE: base = kLuminance; break;
    case GL_INTENSITY: base = kIntensity; break;
    case GL_LUMINANCE_ALPHA: base = kLuminanceAlpha; break;
    case GL_RGB: base = kRgb; break;
    case GL_RGBA: base = kRgba; break;
    default: return nullptr;
    }
    return filter->target == GL_SEPARABLE_2D ? kernelOf<true>(filter->borderMode, base)
                                             : kernelOf<false>(filter->borderMode, base);
}

void stageConvolve1D(GLContext*, PixelImage* image, const void* input, void* output) {
    const ConvolutionFilter* filter = filterOf(image);
    const bool reduce = filter->borderMode == GL_REDUCE;
    const int32_t width = image->width + (reduce ? 1 - filter->width : 0);
    // A row narrower than the filter leaves nothing.
    if (width <= 0) return narrow(image, 0);
    if (width > kPixelSpanPixels) return narrow(image, 0);
    memset(output, 0, size_t(width) * 16u);
    // A one-entry ring: the kernel sums straight into the output row.
    image->convKernel(image, image->convRow, 0, 0, width, 1, static_cast<const float*>(input), 0,
                      static_cast<float*>(output), kConvolveRingRowFloats);
    if (reduce) narrow(image, width);
}

void stageConvolve2DReduce(GLContext*, PixelImage* image, const void* input, void* output) {
    const ConvolutionFilter* filter = filterOf(image);
    const int32_t fh = filter->height;
    const int32_t width = image->width + 1 - filter->width;
    if (width <= 0) return narrow(image, 0);
    const int32_t r = image->convRow;
    const int32_t s = wrap(int64_t(r) * (fh - 1), fh);
    const auto* in = static_cast<const float*>(input);
    float* ring = ringRow(image, 0);
    if (r < fh) {
        memset(ringRow(image, s), 0, size_t(width) * 16u);
        image->convKernel(image, r, 0, r, width, image->height, in, s, ring, kConvolveRingRowFloats);
        if (r < fh - 1) return;
    } else {
        image->convKernel(image, r, 0, fh - 1, width, image->height, in, s, ring, kConvolveRingRowFloats);
    }
    float* done = ringRow(image, wrap(int64_t(s) + fh - 1, fh));
    memcpy(output, done, size_t(width) * 16u);
    memset(done, 0, size_t(width) * 16u);
    narrow(image, width);
}

void stageConvolve2DBorder(GLContext*, PixelImage* image, const void* input, void* output) {
    const ConvolutionFilter* filter = filterOf(image);
    const int32_t fh = filter->height, hh = fh / 2;
    const int32_t W = image->width, H = image->height;
    const int32_t d = image->convDelayRows;
    const int32_t r = image->convRow;
    const int32_t s = wrap(int64_t(r) * (fh - 1), fh);
    const auto* in = static_cast<const float*>(input);
    float* ring = ringRow(image, 0);
    const PixelConvolveKernel kernel = image->convKernel;
    if (r == 0) {
        for (int32_t i = 0; i < fh; ++i) memset(ringRow(image, i), 0, size_t(W) * 16u);
        // Row 0 and the virtual rows above it.
        for (int32_t j = 0; j <= hh; ++j) kernel(image, j - hh, 0, j, W, H, in, hh - j, ring, kConvolveRingRowFloats);
    } else if (r < H) {
        kernel(image, r, 0, r < d ? r + hh : fh - 1, W, H, in, s, ring, kConvolveRingRowFloats);
    }
    if (r == H - 1) {
        // The virtual rows below the image.
        for (int32_t j = 0; j < hh; ++j)
            kernel(image, H + j, fh - hh + j, fh - 1, W, H, in, wrap(int64_t(s) + int64_t(j + 1) * (fh - 1), fh), ring,
                   kConvolveRingRowFloats);
    }
    if (r < d) return;
    float* done = ringRow(image, wrap(int64_t(s) + fh - 1, fh));
    memcpy(output, done, size_t(W) * 16u);
    memset(done, 0, size_t(W) * 16u);
}
