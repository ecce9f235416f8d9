// Draw- and read-buffer selection. The window-system buffers are named by
// sets of the four colour buffers a visual may have (front and back, left
// and right); a selection is narrowed to the buffers the visual has before
// it is stored, so the hardware layer never meets a buffer that does not
// exist.
#include "gl/state/draw_read_buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"

namespace {

// The four window-system colour buffers as bits.
enum : uint32_t {
    kFrontLeft = 1u << 0,
    kFrontRight = 1u << 1,
    kBackLeft = 1u << 2,
    kBackRight = 1u << 3,
};

struct WindowBufferSet {
    uint32_t buffer;
    uint32_t covers;
};

// Each window-system colour-buffer enum and the buffers it names; the single
// buffers come first so that a narrowed set finds its most specific name.
constexpr WindowBufferSet kWindowBufferSets[] = {
    {GL_FRONT_LEFT, kFrontLeft},
    {GL_FRONT_RIGHT, kFrontRight},
    {GL_BACK_LEFT, kBackLeft},
    {GL_BACK_RIGHT, kBackRight},
    {GL_FRONT, kFrontLeft | kFrontRight},
    {GL_BACK, kBackLeft | kBackRight},
    {GL_LEFT, kFrontLeft | kBackLeft},
    {GL_RIGHT, kFrontRight | kBackRight},
    {GL_FRONT_AND_BACK, kFrontLeft | kFrontRight | kBackLeft | kBackRight},
};

uint32_t coveredBuffers(uint32_t buffer) {
    for (const WindowBufferSet& s : kWindowBufferSets)
        if (s.buffer == buffer) return s.covers;
    return 0;
}

uint32_t bufferNaming(uint32_t covers) {
    for (const WindowBufferSet& s : kWindowBufferSets)
        if (s.covers == covers) return s.buffer;
    return GL_NONE;
}

uint32_t visualBuffers(const GLContext* context) {
    const VisualConfig& v = context->visual;
    uint32_t have = kFrontLeft;
    if (v.stereo) have |= kFrontRight;
    if (v.doubleBuffered) have |= kBackLeft;
    if (v.stereo && v.doubleBuffered) have |= kBackRight;
    return have;
}

bool isAux(uint32_t buffer) { return buffer >= GL_AUX0 && buffer <= GL_AUX3; }
// The names of single window-system colour buffers (GL_FRONT_LEFT ..
// GL_BACK_RIGHT, the auxiliary buffers); GL_FRONT, GL_BACK, GL_LEFT, GL_RIGHT
// and GL_FRONT_AND_BACK name several and are no buffer of a list.
bool isWindowEnum(uint32_t buffer) {
    return (buffer >= GL_FRONT_LEFT && buffer <= GL_BACK_RIGHT) || (buffer >= GL_AUX0 && buffer <= GL_AUX3);
}
bool isColorAttachment(uint32_t buffer, uint32_t count) {
    return buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + count;
}
bool isUser(const FramebufferObject* framebuffer) { return framebuffer->head.name != 0; }

void tellDrawChange(GLContext* context, FramebufferObject* framebuffer) {
    ++framebuffer->changeCount;
    if (context->drawFramebuffer != framebuffer) return;
    stateMarkGroup(context, DIRTY_FRAMEBUFFER);
    if (context->hooks.DrawBufferChanged) context->hooks.DrawBufferChanged(context, framebuffer);
}

// The window-system list: the state array the hardware layer reads (one
// entry per draw buffer of the limits) and the record's copy of its first
// colour points.
void storeWindowList(GLContext* context, FramebufferObject* framebuffer, uint32_t count, const uint32_t* buffers) {
    GLStateBlock& s = context->state;
    const uint32_t slots = context->limits.maxDrawBuffers;
    if (s.colorBuffer.drawBuffers)
        for (uint32_t i = 0; i < slots; ++i) s.colorBuffer.drawBuffers[i] = i < count ? buffers[i] : GL_NONE;
    for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i)
        framebuffer->drawBuffers[i] = i < count ? buffers[i] : GL_NONE;
    framebuffer->drawBufferCount = count;
    s.multipleRenderTargets = count > 1;
    bool front = false;
    for (uint32_t i = 0; i < count; ++i) front = front || (coveredBuffers(buffers[i]) & (kFrontLeft | kFrontRight));
    if (front)
        context->status |= kCtxStatusFrontBufferRendering;
    else
        context->status &= ~uint32_t(kCtxStatusFrontBufferRendering);
    tellDrawChange(context, framebuffer);
}

bool windowListUnchanged(const GLContext* context, uint32_t requested) {
    const GLStateBlock& s = context->state;
    if (s.defaultBuffers.drawBuffer != requested || !s.colorBuffer.drawBuffers) return false;
    for (uint32_t i = 1; i < context->limits.maxDrawBuffers; ++i)
        if (s.colorBuffer.drawBuffers[i] != GL_NONE) return false;
    return true;
}

// One buffer of a glDrawBuffers list: 0 when it may stand in the list, else
// the error.
bool desktop(const GLContext* context) { return context->api == kApiCore || context->api == kApiCompat; }

// GL ES's own order: a framebuffer object's entry i is GL_COLOR_ATTACHMENTi
// or GL_NONE, and the window takes one entry, GL_BACK or GL_NONE.
uint32_t esListEntryError(const FramebufferObject* framebuffer, uint32_t i, int32_t n, uint32_t buffer) {
    if (buffer == GL_NONE) return 0;
    if (isUser(framebuffer)) return buffer == GL_COLOR_ATTACHMENT0 + i ? 0u : uint32_t(kGLInvalidOperation);
    return n == 1 && buffer == GL_BACK ? 0u : uint32_t(kGLInvalidOperation);
}

uint32_t listEntryError(const GLContext* context, const FramebufferObject* framebuffer, uint32_t buffer, bool single) {
    if (buffer == GL_NONE) return 0;
    if (isUser(framebuffer)) {
        if (isColorAttachment(buffer, kFramebufferColorAttachments)) return 0;
        // GL ES names GL_BACK alone for a framebuffer object's list too.
        if (isColorAttachment(buffer, 32) || isWindowEnum(buffer) || (!desktop(context) && buffer == GL_BACK))
            return kGLInvalidOperation;
        return kGLInvalidEnum;
    }
    if (isColorAttachment(buffer, 32)) return kGLInvalidOperation;
    if (isAux(buffer))
        return int32_t(buffer - GL_AUX0) < context->visual.auxBuffers ? 0u : uint32_t(kGLInvalidOperation);
    const uint32_t covers = coveredBuffers(buffer);
    if (!covers) return kGLInvalidEnum;
    // Only GL_BACK of the names of several buffers may stand alone in a list.
    if (buffer == GL_BACK) return single ? 0u : uint32_t(kGLInvalidOperation);
    if (covers & (covers - 1)) return kGLInvalidEnum;
    return (covers & visualBuffers(context)) ? 0u : uint32_t(kGLInvalidOperation);
}

bool listIsValid(GLContext* context, const FramebufferObject* framebuffer, int32_t n, const uint32_t* buffers) {
    if (n < 0 || uint32_t(n) > context->limits.maxDrawBuffers) {
        glRecordErrorIn(context, kGLInvalidValue);
        return false;
    }
    if (n > 0 && !buffers) {
        glRecordErrorIn(context, kGLInvalidValue);
        return false;
    }
    if (!desktop(context) && !isUser(framebuffer) && n != 1) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (const uint32_t error = listEntryError(context, framebuffer, buffers[i], n == 1)) {
            glRecordErrorIn(context, error);
            return false;
        }
        if (!desktop(context)) {
            if (const uint32_t error = esListEntryError(framebuffer, uint32_t(i), n, buffers[i])) {
                glRecordErrorIn(context, error);
                return false;
            }
        }
        for (int32_t j = 0; j < i; ++j) {
            if (buffers[i] != GL_NONE && buffers[j] == buffers[i]) {
                glRecordErrorIn(context, kGLInvalidOperation);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void implNamedFramebufferDrawBuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t buffer) {
    if (!framebuffer || windowListUnchanged(context, buffer)) return;
    const bool checks = glChecksArguments(context);
    uint32_t stored = buffer;
    if (isAux(buffer)) {
        if (context->forwardCompatible || (checks && int32_t(buffer - GL_AUX0) >= context->visual.auxBuffers))
            return glRecordErrorIn(context, kGLInvalidOperation);
    } else if (buffer != GL_NONE) {
        const uint32_t covers = coveredBuffers(buffer);
        if (!covers) {
            if (checks) glRecordErrorIn(context, kGLInvalidEnum);
            return;
        }
        const uint32_t present = covers & visualBuffers(context);
        // GL_BACK without a back buffer is accepted and changes nothing.
        if (!present && buffer == GL_BACK) return;
        if (!present) {
            if (checks) glRecordErrorIn(context, kGLInvalidOperation);
            return;
        }
        stored = bufferNaming(present);
    }
    context->state.defaultBuffers.drawBuffer = buffer;
    storeWindowList(context, framebuffer, 1, &stored);
}

void implNamedFramebufferDrawBuffers(GLContext* context, FramebufferObject* framebuffer, int32_t n,
                                     const uint32_t* buffers) {
    if (!framebuffer) return;
    if (glChecksArguments(context)) {
        if (!listIsValid(context, framebuffer, n, buffers)) return;
    } else if (n < 0 || (n > 0 && !buffers)) {
        return;
    }
    if (!isUser(framebuffer)) {
        if (n == 1) return implNamedFramebufferDrawBuffer(context, framebuffer, buffers[0]);
        const uint32_t count = std::min(uint32_t(n), std::min(context->limits.maxDrawBuffers, 32u));
        uint32_t list[32] = {};
        for (uint32_t i = 0; i < count; ++i) list[i] = buffers[i];
        flushPendingVertices(context);
        context->state.defaultBuffers.drawBuffer = count ? list[0] : GL_NONE;
        return storeWindowList(context, framebuffer, count, list);
    }
    // Unchecked, entries past the record's colour points are dropped.
    const uint32_t count = std::min(uint32_t(n), kFramebufferColorAttachments);
    bool same = framebuffer->drawBufferCount == count;
    for (uint32_t i = 0; same && i < count; ++i) same = framebuffer->drawBuffers[i] == buffers[i];
    if (same) return;
    flushPendingVertices(context);
    for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i)
        framebuffer->drawBuffers[i] = i < count ? buffers[i] : GL_NONE;
    framebuffer->drawBufferCount = count;
    tellDrawChange(context, framebuffer);
}

void implNamedFramebufferReadBuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t source) {
    if (!framebuffer) return;
    uint32_t stored = source;
    if (!isUser(framebuffer) && desktop(context)) {
        switch (source) {
        case GL_FRONT:
        case GL_LEFT:
        case GL_FRONT_AND_BACK: stored = GL_FRONT_LEFT; break;
        case GL_BACK: stored = GL_BACK_LEFT; break;
        case GL_RIGHT: stored = GL_FRONT_RIGHT; break;
        default: break;
        }
    }
    framebuffer->readBuffer = stored;
    ++framebuffer->changeCount;
    if (!isUser(framebuffer)) {
        // The window-system record is this context's own: its read buffer
        // stays in the context's state also while a user framebuffer is
        // bound for reading, ready for the next bind of name 0.
        context->state.pixelMode.readBuffer = stored;
        context->state.defaultBuffers.readBuffer = source;
    }
    if (context->readFramebuffer == framebuffer && context->hooks.ReadBufferChanged)
        context->hooks.ReadBufferChanged(context, framebuffer);
}

void implDrawBuffer(GLContext* context, uint32_t buffer) {
    auto* framebuffer = static_cast<FramebufferObject*>(context->drawFramebuffer);
    if (!framebuffer) return;
    if (isUser(framebuffer)) return implNamedFramebufferDrawBuffers(context, framebuffer, 1, &buffer);
    flushPendingVertices(context);
    implNamedFramebufferDrawBuffer(context, framebuffer, buffer);
}

void implDrawBuffers(GLContext* context, int32_t n, const uint32_t* buffers) {
    implNamedFramebufferDrawBuffers(context, static_cast<FramebufferObject*>(context->drawFramebuffer), n, buffers);
}

void implReadBuffer(GLContext* context, uint32_t source) {
    implNamedFramebufferReadBuffer(context, static_cast<FramebufferObject*>(context->readFramebuffer), source);
}

void implWindowBuffersFollowVisual(GLContext* context) {
    const uint32_t buffer = context->visual.doubleBuffered ? GL_BACK : GL_FRONT;
    GLStateBlock& s = context->state;
    if (s.colorBuffer.drawBuffers) {
        s.colorBuffer.drawBuffers[0] = buffer;
        for (uint32_t i = 1; i < context->limits.maxDrawBuffers; ++i) s.colorBuffer.drawBuffers[i] = GL_NONE;
    }
    s.multipleRenderTargets = false;
    s.defaultBuffers.drawBuffer = s.defaultBuffers.readBuffer = buffer;
    s.pixelMode.readBuffer = buffer;
    if (buffer == GL_FRONT)
        context->status |= kCtxStatusFrontBufferRendering;
    else
        context->status &= ~uint32_t(kCtxStatusFrontBufferRendering);
    FramebufferState* module = context->modules.framebuffers;
    if (!module) return;
    FramebufferObject& window = module->windowFramebuffer;
    window.drawBuffers[0] = window.readBuffer = buffer;
    for (uint32_t i = 1; i < kFramebufferColorAttachments; ++i) window.drawBuffers[i] = GL_NONE;
    window.drawBufferCount = 1;
    ++window.changeCount;
    stateMarkGroup(context, DIRTY_FRAMEBUFFER);
}
