// Core-profile entries of renderbuffer storage and the renderbuffer queries.
// The storage entries map the internal format through their own table and
// ask the device which format it stores before any check; a zero width or
// height passes the checks and keeps the storage the renderbuffer had.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/core/renderbuffer_format_table.h"
#include "gl/context/gl_device.h"
#include "gl/objects/renderbuffer_storage.h"

namespace {

// Luminance, intensity and alpha-only renderbuffers keep the format asked
// for, as textures of those formats do: the chip renders them through their
// destination formats (the device's row of 12- and 16-bit alpha is the
// 16-bit depth format, which made such a colour buffer a depth one). The
// chip renders no 4-bit luminance-alpha: those keep 8-bit rows, the sizes
// the queries answer staying the format's.
constexpr FormatIndex kLuminance4Alpha4 = 94, kLuminance8Alpha8 = 95;

FormatIndex deviceFormatOf(const GLContext* context, FormatIndex requested) {
    const GLDevice* device = context->services.device;
    if (!device || !device->callbacks.mapFormatIndex) return requested;
    if (requested == kLuminance4Alpha4) return kLuminance8Alpha8;
    if (requested < kFormatNone) {
        const FormatDesc& d = formatDesc(requested);
        if (d.luminance.bits || d.intensity.bits) return requested;
        const bool alphaOnly =
            d.alpha.bits && !d.red.bits && !d.green.bits && !d.blue.bits && !d.depth.bits && !d.stencil.bits;
        if (alphaOnly) return requested;
    }
    return device->callbacks.mapFormatIndex(requested);
}

// Both storage commands; glRenderbufferStorage has no sample count of its
// own and stores 0. A multisample storage of 0 samples is checked as one
// sample but stored as 0, like the single-sample storage it is: its sample
// query reads 0 and it completes a framebuffer with single-sample images.
void renderbufferStorageEntry(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                              GLsizei height, bool multisample) {
    const FormatIndex requested = renderbufferRequestedFormat(internalformat);
    const FormatIndex stored = deviceFormatOf(context, requested);
    const GLsizei effective = multisample ? (samples == 0 ? 1 : samples) : 0;
    const bool checked = entryChecks(context);
    if (checked) {
        if (target != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
        if (width < 0 || height < 0 || effective < 0) return refuse(context, kGLInvalidValue);
    }
    if (multisample) {
        int64_t supported = 1;
        getInternalformat(context, GL_RENDERBUFFER, internalformat, GL_SAMPLES, 1, &supported);
        if (checked && effective > supported) return refuse(context, kGLInvalidValue);
    }
    if (checked) {
        const GLLimits& l = context->limits;
        if (width > GLsizei(l.maxRenderbufferWidth) || height > GLsizei(l.maxRenderbufferHeight))
            return refuse(context, kGLInvalidValue);
        if (!renderbufferFormatAccepted(context, requested)) return refuse(context, kGLInvalidEnum);
        if (!renderbufferSamplesSupported(context, target, internalformat, effective))
            return refuse(context, kGLInvalidOperation);
    }
    if (width == 0 || height == 0) return;
    const GLsizei storedSamples = multisample ? samples : 0;
    renderbufferStorage(context, target, storedSamples, storedSamples > 0, internalformat, requested, stored, width,
                        height);
}

// One renderbuffer parameter; false for an unknown pname. The channel sizes
// are those of the format asked for (none before storage is given).
bool renderbufferParameter(const RenderbufferObject* renderbuffer, GLenum pname, GLint* value) {
    const bool described = renderbuffer->requestedFormat <= kFormatEmpty;
    const FormatDesc& d = formatDesc(described ? renderbuffer->requestedFormat : kFormatNone);
    auto bits = [described](const FormatChannel& c) { return described ? GLint(c.bits & 0xFF) : 0; };
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH: *value = renderbuffer->width; return true;
    case GL_RENDERBUFFER_HEIGHT: *value = renderbuffer->height; return true;
    case GL_RENDERBUFFER_INTERNAL_FORMAT: *value = GLint(renderbuffer->internalFormat); return true;
    case GL_RENDERBUFFER_SAMPLES: *value = renderbuffer->samples; return true;
    case GL_RENDERBUFFER_RED_SIZE: *value = bits(d.red); return true;
    case GL_RENDERBUFFER_GREEN_SIZE: *value = bits(d.green); return true;
    case GL_RENDERBUFFER_BLUE_SIZE: *value = bits(d.blue); return true;
    case GL_RENDERBUFFER_ALPHA_SIZE: *value = bits(d.alpha); return true;
    case GL_RENDERBUFFER_DEPTH_SIZE: *value = bits(d.depth); return true;
    case GL_RENDERBUFFER_STENCIL_SIZE: *value = bits(d.stencil); return true;
    default: return false;
    }
}

void answerRenderbufferParameter(GLContext* context, const RenderbufferObject* renderbuffer, GLenum pname,
                                 GLint* params) {
    GLint value = 0;
    if (!renderbufferParameter(renderbuffer, pname, &value)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (params) *params = value;
}

}  // namespace

void glRenderbufferStorage_core_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                     GLsizei height) {
    renderbufferStorageEntry(context, target, 0, internalformat, width, height, false);
}

void glRenderbufferStorageMultisample_core_body(GLContext* context, GLenum target, GLsizei samples,
                                                GLenum internalformat, GLsizei width, GLsizei height) {
    renderbufferStorageEntry(context, target, samples, internalformat, width, height, true);
}

void glNamedRenderbufferStorage_core_body(GLContext* context, GLuint renderbuffer, GLenum internalformat, GLsizei width,
                                          GLsizei height) {
    implNamedRenderbufferStorage(context, renderbuffer, 0, 0, internalformat, width, height);
}

void glNamedRenderbufferStorageMultisample_core_body(GLContext* context, GLuint renderbuffer, GLsizei samples,
                                                     GLenum internalformat, GLsizei width, GLsizei height) {
    implNamedRenderbufferStorage(context, renderbuffer, samples, samples > 0, internalformat, width, height);
}

void glGetRenderbufferParameteriv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    FramebufferState* module = context->modules.framebuffers;
    const RenderbufferObject* bound = module ? module->boundRenderbuffer : nullptr;
    if (entryChecks(context)) {
        if (target != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
        if (!bound || bound->head.name == 0) return refuse(context, kGLInvalidOperation);
    }
    if (!bound) return;
    answerRenderbufferParameter(context, bound, pname, params);
}

void glGetNamedRenderbufferParameteriv_core_body(GLContext* context, GLuint renderbuffer, GLenum pname, GLint* params) {
    const RenderbufferObject* object = namedRenderbufferOf(context, renderbuffer);
    if (!object) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    answerRenderbufferParameter(context, object, pname, params);
}
