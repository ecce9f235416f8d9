// The blit between two framebuffers: the mask, filter, completeness,
// format-class and multisample rules checked against both framebuffers,
// the drawables and the bound framebuffers brought up to date, then the
// copy handed to the hardware layer's blit.
#include "gl/objects/framebuffer_blit.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/context/gl_clear.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/room_hooks.h"

namespace {

// FormatIndex values the depth and stencil rules compare.
constexpr FormatIndex kFormatDepth16 = 78, kFormatDepth24 = 80, kFormatDepth32f = 82;
constexpr FormatIndex kFormatStencil8 = 83;
constexpr FormatIndex kFormatS8D24 = 91, kFormatD24S8 = 92, kFormatD32fS8 = 93;

bool isWindow(const FramebufferObject* fb) { return !fb || fb->head.name == 0; }

bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

void refuse(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

bool complete(GLContext* context, FramebufferObject* fb, const DrawableRecord* drawable) {
    if (!isWindow(fb)) return checkFramebufferCompleteness(context, fb);
    return drawable && !gRoomHooks.isDummyDrawable(drawable);
}

// A framebuffer object is multisampled when its images are (GL_SAMPLE_BUFFERS
// 1), whatever their sample count: a multisample image of one sample counts.
bool multisampled(const GLContext* context, const FramebufferObject* fb) {
    if (isWindow(fb)) return context->visual.sampleBuffers != 0 && context->visual.samples != 0;
    return fb->sampleBuffers != 0;
}

int32_t sampleCount(const GLContext* context, const FramebufferObject* fb) {
    return isWindow(fb) ? context->visual.samples : fb->samples;
}

FormatIndex attachmentFormat(const FramebufferAttachment& a) {
    if (!a.type || !a.object) return kFormatNone;
    if (a.type == GL_RENDERBUFFER) return static_cast<const RenderbufferObject*>(a.object)->formatIndex;
    const TextureImage* image = textureViewImage(static_cast<const TextureObject*>(a.object), a.face, a.level);
    return image ? image->formatIndex : kFormatNone;
}

// The integer class of a colour buffer: integer, unsigned, signed.
struct IntegerClass {
    bool integer = false, unsignedInteger = false, signedInteger = false;
    bool operator!=(const IntegerClass& o) const {
        return integer != o.integer || unsignedInteger != o.unsignedInteger || signedInteger != o.signedInteger;
    }
};

IntegerClass classOf(const FramebufferAttachment& a) {
    return IntegerClass{a.integer != 0, a.unsignedInteger != 0, a.signedInteger != 0};
}

// The colour attachment the read buffer selects; null for the window and
// for a read buffer below GL_COLOR_ATTACHMENT0.
const FramebufferAttachment* readColour(const FramebufferObject* read) {
    if (isWindow(read) || read->readBuffer < GL_COLOR_ATTACHMENT0 ||
        read->readBuffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return nullptr;
    return &read->attachments[read->readBuffer - GL_COLOR_ATTACHMENT0];
}

FormatIndex windowDepthFormat(const GLContext* context) {
    switch (context->visual.depthBits) {
    case 0: return kFormatNone;
    case 16: return kFormatDepth16;
    case 32: return kFormatDepth32f;
    default: return kFormatDepth24;
    }
}

FormatIndex depthFormatOf(const GLContext* context, const FramebufferObject* fb) {
    if (isWindow(fb)) return windowDepthFormat(context);
    return attachmentFormat(fb->attachments[kFramebufferDepthAttachment]);
}

FormatIndex stencilFormatOf(const GLContext* context, const FramebufferObject* fb) {
    if (isWindow(fb)) return context->visual.stencilBits ? kFormatStencil8 : kFormatNone;
    return attachmentFormat(fb->attachments[kFramebufferStencilAttachment]);
}

// A packed depth-stencil format as the plain format it is compared as
// against a window buffer; kFormatNone for any other format.
FormatIndex packedAsDepth(FormatIndex f) {
    if (f == kFormatS8D24 || f == kFormatD24S8) return kFormatDepth24;
    if (f == kFormatD32fS8) return kFormatDepth32f;
    return kFormatNone;
}

FormatIndex packedAsStencil(FormatIndex f) {
    return f == kFormatS8D24 || f == kFormatD24S8 || f == kFormatD32fS8 ? kFormatStencil8 : kFormatNone;
}

// The depth (or stencil) formats of the two sides agree: equal, or one
// side's packed format holding the other side's plain one (the window's, or
// another object's: a 24-bit depth buffer blits into the depth of a packed
// 24-bit depth-stencil buffer and back).
bool buffersMatch(FormatIndex read, bool readWindow, FormatIndex draw, bool drawWindow,
                  FormatIndex (*packed)(FormatIndex)) {
    if (read == kFormatNone || draw == kFormatNone || read == draw) return true;
    if (readWindow && drawWindow) return false;
    return packed(read) == draw || packed(draw) == read;
}

// The checks made while arguments are checked; false with the error
// recorded.
bool checkBlit(GLContext* context, FramebufferObject* read, FramebufferObject* draw, const int32_t rect[8],
               uint32_t mask, uint32_t filter) {
    constexpr uint32_t kBuffers = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (mask & ~kBuffers) return refuse(context, kGLInvalidValue), false;
    if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) && filter != GL_NEAREST)
        return refuse(context, kGLInvalidOperation), false;
    // The scaled resolves are filters of their own while their extension
    // is on: a multisampled source resolved, then scaled into the rectangle.
    const bool scaledResolve = (filter == GL_SCALED_RESOLVE_FASTEST_EXT || filter == GL_SCALED_RESOLVE_NICEST_EXT) &&
                               extIsEnabled(context, "GL_EXT_framebuffer_multisample_blit_scaled");
    if (filter != GL_NEAREST && filter != GL_LINEAR && !scaledResolve) return refuse(context, kGLInvalidEnum), false;
    if (!complete(context, draw, context->drawDrawable) || !complete(context, read, context->readDrawable))
        return refuse(context, kGLInvalidFramebufferOperation), false;

    if (mask & GL_COLOR_BUFFER_BIT) {
        const FramebufferAttachment* source = readColour(read);
        const IntegerClass readClass = source ? classOf(*source) : IntegerClass{};
        if (!isWindow(draw)) {
            for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i) {
                const FramebufferAttachment& a = draw->attachments[i];
                if (a.type && a.object && classOf(a) != readClass) return refuse(context, kGLInvalidOperation), false;
            }
        } else if (readClass != IntegerClass{}) {
            return refuse(context, kGLInvalidOperation), false;
        }
        if ((filter == GL_LINEAR || scaledResolve) && readClass.integer)
            return refuse(context, kGLInvalidOperation), false;
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) && !buffersMatch(depthFormatOf(context, read), isWindow(read),
                                                      depthFormatOf(context, draw), isWindow(draw), packedAsDepth))
        return refuse(context, kGLInvalidOperation), false;
    if ((mask & GL_STENCIL_BUFFER_BIT) &&
        !buffersMatch(stencilFormatOf(context, read), isWindow(read), stencilFormatOf(context, draw), isWindow(draw),
                      packedAsStencil))
        return refuse(context, kGLInvalidOperation), false;

    const bool readMs = multisampled(context, read), drawMs = multisampled(context, draw);
    const bool sameRects = rect[0] == rect[4] && rect[1] == rect[5] && rect[2] == rect[6] && rect[3] == rect[7];
    // A scaled resolve reads a multisampled framebuffer into a single-sampled one.
    if (scaledResolve && (!readMs || drawMs)) return refuse(context, kGLInvalidOperation), false;
    if (isEs(context)) {
        if (drawMs) return refuse(context, kGLInvalidOperation), false;
        if (readMs) {
            if (!sameRects) return refuse(context, kGLInvalidOperation), false;
            const FramebufferAttachment* source = readColour(read);
            const FormatIndex readFormat = source ? attachmentFormat(*source) : kFormatNone;
            if ((mask & GL_COLOR_BUFFER_BIT) && readFormat != kFormatNone && !isWindow(draw)) {
                for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i) {
                    const FramebufferAttachment& a = draw->attachments[i];
                    if (a.type && a.object && attachmentFormat(a) != readFormat)
                        return refuse(context, kGLInvalidOperation), false;
                }
            }
        }
    } else if ((readMs || drawMs) && !scaledResolve) {
        const int64_t srcW = std::llabs(int64_t(rect[2]) - rect[0]), srcH = std::llabs(int64_t(rect[3]) - rect[1]);
        const int64_t dstW = std::llabs(int64_t(rect[6]) - rect[4]), dstH = std::llabs(int64_t(rect[7]) - rect[5]);
        if (srcW != dstW || srcH != dstH) return refuse(context, kGLInvalidOperation), false;
        if (readMs && drawMs && sampleCount(context, read) != sampleCount(context, draw))
            return refuse(context, kGLInvalidOperation), false;
    }
    return true;
}

}  // namespace

void implBlitFramebuffer(GLContext* context, FramebufferObject* read, FramebufferObject* draw, int32_t srcX0,
                         int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0, int32_t dstX1,
                         int32_t dstY1, uint32_t mask, uint32_t filter) {
    const int32_t rect[8] = {srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1};
    flushPendingVertices(context);
    if (glChecksArguments(context) && !checkBlit(context, read, draw, rect, mask, filter)) return;
    const bool sameRects = srcX0 == dstX0 && srcY0 == dstY0 && srcX1 == dstX1 && srcY1 == dstY1;
    if (read == draw && sameRects) return;
    // The drawables, the bound framebuffers' state and the hardware layer's
    // view of them brought up to date (an undefined window records
    // GL_INVALID_FRAMEBUFFER_OPERATION there, and the blit still goes to the
    // hardware layer, which copies only between surfaces it has).
    gRoomHooks.validateDrawables(context);
    readPixelsResolve(context);
    if (context->hooks.BlitFramebuffer)
        context->hooks.BlitFramebuffer(context, draw, read, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1,
                                       mask, filter);
}
