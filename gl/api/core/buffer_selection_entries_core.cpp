// Core-profile entries of the draw- and read-buffer selectors. The draw-buffer
// checks are the selection's own (gl/state/draw_read_buffers.h); the entries
// make the read-buffer rule, which depends on the kind of framebuffer and,
// for the window-system one, on the buffers the visual has.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/state/draw_read_buffers.h"

namespace {

// What the read-buffer rule makes of a source: an error, or nothing to do.
constexpr uint32_t kReadBufferPasses = 0;
constexpr uint32_t kReadBufferIgnored = 1;

bool isWindowBufferEnum(GLenum src) { return src >= GL_FRONT_LEFT && src <= GL_AUX3; }
bool isColorAttachmentEnum(GLenum src) { return src >= GL_COLOR_ATTACHMENT0 && src <= GL_COLOR_ATTACHMENT31; }

bool readSourceKnown(GLenum src) { return src == GL_NONE || isWindowBufferEnum(src) || isColorAttachmentEnum(src); }

uint32_t userReadSource(GLenum src) {
    if (isWindowBufferEnum(src)) return kGLInvalidOperation;
    if (isColorAttachmentEnum(src) && src >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return kGLInvalidOperation;
    return kReadBufferPasses;
}

uint32_t windowReadSource(const GLContext* context, GLenum src) {
    const bool stereo = context->visual.stereo != 0;
    const bool doubled = context->visual.doubleBuffered != 0;
    bool present = false;
    switch (src) {
    case GL_NONE:
    case GL_FRONT_LEFT:
    case GL_FRONT:
    case GL_LEFT: present = true; break;
    case GL_FRONT_RIGHT:
    case GL_RIGHT: present = stereo; break;
    case GL_BACK_LEFT:
    case GL_FRONT_AND_BACK: present = doubled; break;
    case GL_BACK_RIGHT: present = stereo && doubled; break;
    // Applications that ask for the back buffer of a single-buffered
    // drawable read the front one as before.
    case GL_BACK: return doubled ? kReadBufferPasses : kReadBufferIgnored;
    default: break;
    }
    return present ? kReadBufferPasses : kGLInvalidOperation;
}

// The rule after the enum test: kReadBufferPasses, kReadBufferIgnored or the
// error.
uint32_t readSourceRule(const GLContext* context, const FramebufferObject* framebuffer, GLenum src) {
    return isWindowFramebuffer(framebuffer) ? windowReadSource(context, src) : userReadSource(src);
}

// GL_BACK without a back buffer is passed over whatever the gate: the
// selection behind it has no buffer to store.
bool ignoredUnchecked(const GLContext* context, const FramebufferObject* framebuffer, GLenum src) {
    return isWindowFramebuffer(framebuffer) && windowReadSource(context, src) == kReadBufferIgnored;
}

}  // namespace

void glDrawBuffer_core_body(GLContext* context, GLenum buf) { implDrawBuffer(context, buf); }

void glDrawBuffers_core_body(GLContext* context, GLsizei n, const GLenum* bufs) { implDrawBuffers(context, n, bufs); }

void glReadBuffer_core_body(GLContext* context, GLenum src) {
    auto* framebuffer = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (entryChecks(context)) {
        if (!readSourceKnown(src)) return refuse(context, kGLInvalidEnum);
        const uint32_t rule = readSourceRule(context, framebuffer, src);
        if (rule == kReadBufferIgnored) return;
        if (rule != kReadBufferPasses) return refuse(context, rule);
    } else if (ignoredUnchecked(context, framebuffer, src)) {
        return;
    }
    implReadBuffer(context, src);
}

void glNamedFramebufferReadBuffer_core_body(GLContext* context, GLuint framebuffer, GLenum src) {
    const bool checked = entryChecks(context);
    if (checked && !readSourceKnown(src)) return refuse(context, kGLInvalidEnum);
    FramebufferObject* record = framebuffer ? namedFramebufferOf(context, framebuffer) : windowFramebufferOf(context);
    if (!record) {
        if (checked && framebuffer) refuse(context, kGLInvalidOperation);
        return;
    }
    if (checked) {
        const uint32_t rule = readSourceRule(context, record, src);
        if (rule == kReadBufferIgnored) return;
        if (rule != kReadBufferPasses) return refuse(context, rule);
    } else if (ignoredUnchecked(context, record, src)) {
        return;
    }
    implNamedFramebufferReadBuffer(context, record, src);
}

void glNamedFramebufferDrawBuffer_core_body(GLContext* context, GLuint framebuffer, GLenum buf) {
    if (framebuffer == 0) return implNamedFramebufferDrawBuffer(context, windowFramebufferOf(context), buf);
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (!record) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    implNamedFramebufferDrawBuffers(context, record, 1, &buf);
}

void glNamedFramebufferDrawBuffers_core_body(GLContext* context, GLuint framebuffer, GLsizei n, const GLenum* bufs) {
    FramebufferObject* record = framebuffer ? namedFramebufferOf(context, framebuffer) : windowFramebufferOf(context);
    if (!record) {
        if (entryChecks(context) && framebuffer) refuse(context, kGLInvalidOperation);
        return;
    }
    implNamedFramebufferDrawBuffers(context, record, n, bufs);
}
