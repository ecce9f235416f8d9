// Multisample answers of the chip: sample counts by format class and the
// fixed sample patterns.
#include "gl/hw/hw_format_queries.h"

#include <algorithm>

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/gl_es_enums.h"

namespace {

// The chip's sample patterns, sample 0 first: the pair of sample i of an
// n-sample pattern is entry (n - 1) + i.
constexpr float kSamplePositions[31][2] = {
    // 1 sample
    {0.5f, 0.5f},
    // 2 samples
    {0.25f, 0.25f},
    {0.75f, 0.75f},
    // 4 samples
    {0.375f, 0.125f},
    {0.875f, 0.375f},
    {0.125f, 0.625f},
    {0.625f, 0.875f},
    // 8 samples
    {0.9375f, 0.0625f},
    {0.3125f, 0.1875f},
    {0.5625f, 0.3125f},
    {0.0625f, 0.4375f},
    {0.8125f, 0.5625f},
    {0.4375f, 0.6875f},
    {0.1875f, 0.8125f},
    {0.6875f, 0.9375f},
    // 16 samples
    {0.0625f, 0.0f},
    {0.5f, 0.0625f},
    {0.25f, 0.125f},
    {0.6875f, 0.1875f},
    {0.9375f, 0.25f},
    {0.4375f, 0.3125f},
    {0.1875f, 0.375f},
    {0.75f, 0.4375f},
    {0.0f, 0.5f},
    {0.5625f, 0.5625f},
    {0.3125f, 0.625f},
    {0.8125f, 0.6875f},
    {0.125f, 0.75f},
    {0.625f, 0.8125f},
    {0.375f, 0.875f},
    {0.875f, 0.9375f},
};

// Formats of 96 bits and more take at most 4 samples, of 48 to 95 at most
// 8, smaller ones 16, and none more than the context offers; the counts of
// a class halve down to 1.
struct SizeClass {
    int32_t largest;  // log2 of the largest count
    int64_t counts;   // how many counts there are
};

bool integerType(uint32_t type) { return type == GL_UNSIGNED_INT || type == GL_INT; }

bool isIntegerFormat(const FormatDesc& d) {
    return integerType(d.red.type) || integerType(d.green.type) || integerType(d.blue.type) ||
           integerType(d.alpha.type) || integerType(d.luminance.type) || integerType(d.intensity.type) ||
           integerType(d.depth.type) || (!d.depth.bits && integerType(d.stencil.type));
}

// The context's limit for a format of this kind: GL_MAX_SAMPLES and the
// colour, depth or integer limit. No format answers more, so the limits
// stay the largest counts any format takes.
uint32_t contextSampleLimit(const GLContext* context, const FormatDesc& d) {
    const GLLimits& l = context->limits;
    const uint32_t kind = isIntegerFormat(d)               ? l.maxIntegerSamples
                          : d.depth.bits || d.stencil.bits ? l.maxDepthTextureSamples
                                                           : l.maxColorTextureSamples;
    return std::min(l.maxSamples, kind);
}

SizeClass sizeClassOf(const GLContext* context, const FormatDesc& d) {
    int32_t largest = d.bitsPerPixel >= 96 ? 2 : d.bitsPerPixel >= 48 ? 3 : 4;
    const uint32_t limit = contextSampleLimit(context, d);
    while (largest > 0 && (1u << largest) > limit) --largest;
    return {largest, largest + 1};
}

bool multisampleTarget(uint32_t target) {
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ||
           target == GL_RENDERBUFFER;
}

bool isDesktop(const GLContext* context) { return context->api == kApiCore || context->api == kApiCompat; }

bool renderable(const FormatDesc& d) { return (d.caps & kFormatCapRender) != 0; }

bool floatTyped(uint32_t elementType) {
    switch (elementType) {
    case GL_FLOAT:
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return true;
    default: return false;
    }
}

bool sharedExponentColour(const GLContext* context, uint32_t formatIndex) {
    return formatIndex == kFormatRgb9E5 && extIsEnabled(context, "GL_EXT_texture_shared_exponent");
}

// Luminance and intensity formats are colour-renderable in compatibility
// contexts, as the alpha ones are.
bool legacyColour(const GLContext* context, const FormatDesc& d) {
    return (d.luminance.bits || d.intensity.bits) && !context->coreProfile && !context->forwardCompatible;
}

// The desktop test of GL_SAMPLES.
bool desktopSampleable(const GLContext* context, uint32_t formatIndex, const FormatDesc& d) {
    if (d.red.bits || d.alpha.bits || legacyColour(context, d)) {
        if (renderable(d) || sharedExponentColour(context, formatIndex)) return true;
    }
    return (d.depth.bits || d.stencil.bits) && renderable(d);
}

// GL ES's colour rule; false sends the format on to the depth and stencil
// tests.
bool esColourSampleable(uint32_t formatIndex, const FormatDesc& d) {
    constexpr uint32_t kSnorm = GL_SIGNED_NORMALIZED;
    if (d.red.type == kSnorm || d.alpha.type == kSnorm || d.luminance.type == kSnorm || d.intensity.type == kSnorm ||
        d.depth.type == kSnorm)
        return false;
    if (d.stencil.type == kSnorm && !d.depth.bits) return false;
    if (formatIndex == kFormatR11fG11fB10f) return renderable(d);
    if ((isIntegerFormat(d) || floatTyped(d.elementType)) && d.red.bits && d.green.bits && d.blue.bits && !d.alpha.bits)
        return false;
    if (formatIndex == kFormatSrgb8 || formatIndex == kFormatA8 || formatIndex == kFormatA16) return false;
    return renderable(d);
}

// Whether GL_NUM_SAMPLE_COUNTS counts the format.
bool countsSamples(const GLContext* context, uint32_t formatIndex, const FormatDesc& d) {
    if (d.red.bits || d.alpha.bits || (isDesktop(context) && legacyColour(context, d))) {
        const bool colour = isDesktop(context) ? renderable(d) || sharedExponentColour(context, formatIndex)
                                               : esColourSampleable(formatIndex, d);
        if (colour) return true;
    }
    if (d.depth.bits) return renderable(d);
    return d.stencil.bits && renderable(d);
}

// The pnames of the internal-format query the GL side answers.
bool answeredAbove(uint32_t pname) {
    return (pname >= 0x826F && pname <= 0x82A0) || (pname >= 0x82A2 && pname <= 0x82AA) ||
           (pname >= 0x82AC && pname <= 0x82AF) || (pname >= 0x82B1 && pname <= 0x82B6) ||
           pname == GL_TEXTURE_COMPRESSED || pname == GL_CLEAR_TEXTURE || pname == GL_IMAGE_FORMAT_COMPATIBILITY_TYPE;
}

// Writes the answers through put(i, value); integerLimit is the GL ES 3.1
// sample limit of integer formats, or -1 where that rule does not apply.
template <class Put>
void sampleAnswers(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname, int32_t count,
                   int64_t integerLimit, Put put) {
    const FormatDesc& d = formatDesc(formatIndex);
    if (pname == GL_SAMPLES) {
        if (isDesktop(context) && !(multisampleTarget(target) && desktopSampleable(context, formatIndex, d))) return;
        const bool integerRule = integerLimit >= 0 && isIntegerFormat(d);
        const int32_t largest = sizeClassOf(context, d).largest;
        // One value per count of the class, largest first: a caller's
        // array larger than the answer keeps the cells past it.
        const int32_t answers = largest + 1;
        for (int32_t i = 0; i < count && i < answers; ++i) put(i, integerRule ? integerLimit : 1 << (largest - i));
        return;
    }
    if (pname == GL_NUM_SAMPLE_COUNTS) {
        if (count < 1) return;
        put(0,
            multisampleTarget(target) && countsSamples(context, formatIndex, d) ? sizeClassOf(context, d).counts : 0);
        return;
    }
    if (answeredAbove(pname)) return;
    glRecordErrorIn(context, kGLInvalidEnum);
}

bool es31(const GLContext* context) { return context->api == kApiGles2 && context->major == 3 && context->minor == 1; }

}  // namespace

void hwQueryInternalFormat(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname, int32_t count,
                           int64_t* results) {
    if (!context || !results) return;
    const int64_t integerLimit = es31(context) ? int64_t(context->limits.maxIntegerSamples) : -1;
    sampleAnswers(context, target, formatIndex, pname, count, integerLimit,
                  [results](int32_t i, int64_t value) { results[i] = value; });
}

void hwGetFormatSampleCounts(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname, int32_t count,
                             int32_t* results) {
    if (!context || !results) return;
    sampleAnswers(context, target, formatIndex, pname, count, -1,
                  [results](int32_t i, int64_t value) { results[i] = int32_t(value); });
}

void hwGetSamplePosition(GLContext*, uint32_t index, float* position, int32_t samples) {
    // Only the five patterns exist; a count between them, or an index
    // past the pattern, would read another pattern's pairs or past the
    // table.
    if (!position || (samples != 1 && samples != 2 && samples != 4 && samples != 8 && samples != 16) ||
        index >= uint32_t(samples))
        return;
    const float* pair = kSamplePositions[uint32_t(samples - 1) + index];
    position[0] = pair[0];
    position[1] = pair[1];
}

void hwFillFormatQueryHooks(DriverHookTable* table) {
    table->GetInternalformat = hwQueryInternalFormat;
    table->GetSampleCounts = hwGetFormatSampleCounts;
    table->GetSamplePosition = hwGetSamplePosition;
}
