// Renderbuffer storage: the ES format checks, the storage of the bound or
// named renderbuffer with the hardware hook, and glGetInternalformativ.
// Bound framebuffers that attach a renderbuffer whose storage changed lose
// their completeness verdict; others keep it until something else changes
// them, as their attachment records still describe the old storage.
#include "gl/objects/renderbuffer_storage.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/pending_vertices.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_level.h"

namespace {

bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

bool isIntegerFormat(FormatIndex format) {
    if (format > kFormatEmpty) return false;
    const FormatDesc& d = formatDesc(format);
    const FormatChannel* channels[] = {&d.red,       &d.green,     &d.blue,  &d.alpha,
                                       &d.luminance, &d.intensity, &d.depth, d.depth.bits ? nullptr : &d.stencil};
    for (const FormatChannel* c : channels)
        if (c && (c->type == GL_INT || c->type == GL_UNSIGNED_INT)) return true;
    return false;
}

// A format with red or alpha bits renders as colour or else as depth and
// stencil; any other only as depth and stencil.
bool renderableForStorage(const GLContext* context, FormatIndex format) {
    if (format > kFormatEmpty) return false;
    const FormatDesc& d = formatDesc(format);
    if ((d.red.bits || d.alpha.bits) && isFormatRenderable(context, format, true)) return true;
    return isFormatRenderable(context, format, false);
}

bool workaroundHalfFloat(const GLContext* context, FormatIndex format) {
    return (context->workaroundCode == 7 || context->workaroundCode == 8) && format == kFormatRgb16f;
}

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

RenderbufferObject* boundRenderbuffer(GLContext* context) {
    FramebufferState* state = context->modules.framebuffers;
    return state ? state->boundRenderbuffer : nullptr;
}

// Every point of a bound framebuffer object that holds the renderbuffer
// drops the verdict.
void invalidateBoundUsers(GLContext* context, const RenderbufferObject* rb) {
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    FramebufferObject* bound[] = {draw, read != draw ? read : nullptr};
    for (FramebufferObject* fb : bound) {
        if (!fb || fb->head.name == 0) continue;
        for (const FramebufferAttachment& a : fb->attachments)
            if (a.type == GL_RENDERBUFFER && a.object == rb) invalidateFramebufferObject(fb);
    }
}

bool sameStorage(const RenderbufferObject* rb, int32_t samples, int32_t multisample, uint32_t internalFormat,
                 int32_t width, int32_t height) {
    return rb->width == width && rb->height == height && rb->internalFormat == internalFormat &&
           rb->samples == samples && rb->multisample == multisample;
}

void defineStorage(GLContext* context, RenderbufferObject* rb, int32_t samples, int32_t multisample,
                   uint32_t internalFormat, FormatIndex format, FormatIndex storageFormat, int32_t width,
                   int32_t height) {
    rb->width = width;
    rb->height = height;
    rb->internalFormat = internalFormat;
    rb->samples = samples;
    rb->multisample = multisample;
    rb->requestedFormat = format;
    rb->formatIndex = storageFormat;
    // The new size and format stay recorded when the chip cannot make them.
    if (context->hooks.RenderbufferStorage && !context->hooks.RenderbufferStorage(context, rb))
        return glRecordErrorIn(context, kGLOutOfMemory);
    invalidateBoundUsers(context, rb);
}

bool acceptedTarget(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_BUFFER:
    case GL_RENDERBUFFER:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

bool acceptedPname(uint32_t pname) {
    struct Range {
        uint32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {GL_SAMPLES, GL_SAMPLES},
        // With GL_SRGB_DECODE_ARB and GL_TEXTURE_SHADOW, which the
        // query's pnames hold too.
        {GL_INTERNALFORMAT_SUPPORTED, GL_IMAGE_PIXEL_TYPE},
        {GL_SIMULTANEOUS_TEXTURE_AND_DEPTH_TEST, GL_SIMULTANEOUS_TEXTURE_AND_STENCIL_WRITE},
        {GL_TEXTURE_COMPRESSED_BLOCK_WIDTH, GL_VIEW_COMPATIBILITY_CLASS},
        {GL_TEXTURE_COMPRESSED, GL_TEXTURE_COMPRESSED},
        {GL_IMAGE_FORMAT_COMPATIBILITY_TYPE, GL_IMAGE_FORMAT_COMPATIBILITY_TYPE},
        {GL_CLEAR_TEXTURE, GL_CLEAR_TEXTURE},
        {GL_NUM_SAMPLE_COUNTS, GL_NUM_SAMPLE_COUNTS},
    };
    for (const Range& r : kRanges)
        if (pname >= r.first && pname <= r.last) return true;
    return false;
}

}  // namespace

int32_t maxRenderbufferSize(const GLContext* context) { return int32_t(context->limits.maxTextureSize); }

bool validateRenderbufferFormat(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                FormatIndex format, bool formatKnown, int32_t width, int32_t height) {
    if (target != GL_RENDERBUFFER) return fail(context, kGLInvalidEnum);
    // The version test is on the two numbers separately.
    if (context->major >= 3 && context->minor >= 1) {
        int64_t limit = 0;
        if (context->hooks.GetInternalformat)
            context->hooks.GetInternalformat(context, GL_RENDERBUFFER, format, GL_SAMPLES, 1, &limit);
        if (samples > limit) return fail(context, kGLInvalidOperation);
    } else if (isIntegerFormat(format) && samples > 0) {
        return fail(context, kGLInvalidOperation);
    }
    const int32_t maxSize = maxRenderbufferSize(context);
    if (width > maxSize || height > maxSize || width < 0 || height < 0 || samples < 0)
        return fail(context, kGLInvalidValue);
    const bool renderable = formatKnown && renderableForStorage(context, format);
    if (!renderable && !workaroundHalfFloat(context, format)) return fail(context, kGLInvalidEnum);
    if (renderable && isEs(context) && format == kFormatDepth32 && !extIsEnabled(context, "GL_OES_depth32"))
        return fail(context, kGLInvalidEnum);
    if (!renderbufferSamplesSupported(context, GL_RENDERBUFFER, internalFormat, samples))
        return fail(context, kGLInvalidOperation);
    if (RenderbufferObject* rb = boundRenderbuffer(context)) rb->fromEglImage = 0;
    return true;
}

void renderbufferStorage(GLContext* context, uint32_t, int32_t samples, int32_t multisample, uint32_t internalFormat,
                         FormatIndex format, FormatIndex storageFormat, int32_t width, int32_t height) {
    RenderbufferObject* rb = boundRenderbuffer(context);
    if (!rb) return;
    rb->fromEglImage = 0;
    if (sameStorage(rb, samples, multisample, internalFormat, width, height)) return;
    defineStorage(context, rb, samples, multisample, internalFormat, format, storageFormat, width, height);
}

bool renderbufferStorageFromImage(GLContext* context, void* description, uint32_t internalFormat, FormatIndex format,
                                  FormatIndex storageFormat, int32_t width, int32_t height) {
    RenderbufferObject* rb = boundRenderbuffer(context);
    if (!rb || rb->head.name == 0) return false;
    free(rb->eglImageDescription);
    rb->eglImageDescription = description;
    flushPendingVertices(context);
    // Another image of the same size is new storage all the same.
    rb->fromEglImage = 1;
    defineStorage(context, rb, 0, 0, internalFormat, format, storageFormat, width, height);
    return true;
}

void implNamedRenderbufferStorage(GLContext* context, uint32_t name, int32_t samples, int32_t multisample,
                                  uint32_t internalFormat, int32_t width, int32_t height) {
    RenderbufferObject* rb = implIsRenderbuffer(context, name);
    const bool checks = glChecksArguments(context);
    if (checks) {
        const int32_t maxSize = maxRenderbufferSize(context);
        if (!rb) return glRecordErrorIn(context, kGLInvalidOperation);
        if (height < 0 || samples < 0 || width < 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (samples > int32_t(context->limits.maxSamples)) return glRecordErrorIn(context, kGLInvalidOperation);
        if (width > maxSize || height > maxSize) return glRecordErrorIn(context, kGLInvalidValue);
    }
    // Without checks a name without a renderbuffer has nothing to size.
    if (!rb) return;
    uint8_t sized = 0;
    const FormatIndex format = formatIndexFromFormatType(internalFormat, GL_FLOAT, &sized);
    if (checks) {
        if (!renderableForStorage(context, format)) return glRecordErrorIn(context, kGLInvalidEnum);
        if (!renderbufferSamplesSupported(context, GL_RENDERBUFFER, internalFormat, samples))
            return glRecordErrorIn(context, kGLInvalidOperation);
    }
    if (width == 0 || height == 0) return;
    if (sameStorage(rb, samples, multisample, internalFormat, width, height)) return;
    defineStorage(context, rb, samples, multisample, internalFormat, format, textureStorageFormat(context, format),
                  width, height);
}

bool renderbufferSamplesSupported(GLContext* context, uint32_t target, uint32_t internalFormat, int32_t samples) {
    int64_t limit = 0;
    getInternalformat(context, target, internalFormat, GL_SAMPLES, 1, &limit);
    return samples <= int32_t(limit);
}

void getInternalformat(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t pname, int32_t count,
                       int64_t* results) {
    if (glChecksArguments(context)) {
        if (pname == GL_AUTO_GENERATE_MIPMAP && context->forwardCompatible)
            return glRecordErrorIn(context, kGLInvalidOperation);
        if (!acceptedTarget(target)) return glRecordErrorIn(context, kGLInvalidEnum);
        if (count < 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (!acceptedPname(pname)) return glRecordErrorIn(context, kGLInvalidEnum);
        // The sRGB decode answer only with the decode's extension.
        if (pname == GL_SRGB_DECODE_ARB && !extIsEnabled(context, "GL_EXT_texture_sRGB_decode"))
            return glRecordErrorIn(context, kGLInvalidEnum);
    }
    if (count <= 0 || !results) return;
    uint8_t sized = 0;
    const FormatIndex format = formatIndexFromFormatType(internalFormat, 0, &sized);
    if (isEs(context) && !renderableForStorage(context, format) && !workaroundHalfFloat(context, format))
        return glRecordErrorIn(context, kGLInvalidEnum);
    if (context->hooks.GetInternalformat)
        context->hooks.GetInternalformat(context, target, format, pname, count, results);
}

void markInternalformatResults(int32_t count, int64_t* results) {
    for (int32_t i = 0; results && i < count; ++i) results[i] = kInternalformatUnanswered;
}

void copyInternalformatResults(GLContext*, int32_t count, int32_t* destination, int64_t* results) {
    for (int32_t i = 0; destination && results && i < count && results[i] != kInternalformatUnanswered; ++i)
        destination[i] = int32_t(results[i]);
    free(results);
}
