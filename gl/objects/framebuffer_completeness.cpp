// Framebuffer completeness. The walk visits colour 0-7, depth and stencil;
// the first failing rule gives the status. A complete verdict is still
// offered to the hardware layer, which may refuse (GL_FRAMEBUFFER_UNSUPPORTED).
// The verdict stays cached (flags bits 8 and 9) until an attachment or
// parameter change clears it.
#include "gl/objects/framebuffer_completeness.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/context/state_dirty.h"
#include "gl/context/room_hooks.h"

namespace {

bool isEs2To3(const GLContext* context) { return context->api == kApiGles2; }
bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

// What the walk carries from one attachment to the next.
struct Walk {
    int64_t samplesCell = 1;  // the GL_SAMPLES answer keeps its value when a query writes nothing
    bool seen = false;
    int32_t width = 0, height = 0;
    int32_t samples = 0, multisample = 0;
    TextureTargetIndex layeredTarget = kTextureInvalid;
    bool layeredSeen = false, flatSeen = false;
    int32_t fixedLocations = -1;
    bool fixedConsistent = true;
    bool renderbufferSeen = false;
    uint8_t hasInteger = 0, hasFloat = 0;
};

// The largest sample count the chip offers for the format on the target.
int64_t maxSamplesOf(GLContext* context, Walk& walk, uint32_t target, uint32_t internalFormat) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, 0, &sized);
    if (context->hooks.GetInternalformat)
        context->hooks.GetInternalformat(context, target, index, GL_SAMPLES, 1, &walk.samplesCell);
    return walk.samplesCell;
}

uint8_t isSrgb(FormatIndex index) {
    return index <= kFormatEmpty && formatDesc(index).colorSpace == kColorSpaceSrgb ? 1 : 0;
}

// A renderbuffer point: size within the limits, samples the chip offers.
uint32_t checkRenderbuffer(GLContext* context, Walk& walk, FramebufferAttachment& a, uint32_t index,
                           uint32_t* internalFormat) {
    auto* rb = static_cast<RenderbufferObject*>(a.object);
    if (!rb) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    if (rb->width <= 0 || rb->height <= 0 || uint32_t(rb->width) > context->limits.maxFramebufferWidth ||
        uint32_t(rb->height) > context->limits.maxFramebufferHeight)
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    if (rb->samples > maxSamplesOf(context, walk, GL_RENDERBUFFER, rb->internalFormat))
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    if (index < kFramebufferColorAttachments && rb->internalFormat == GL_RGB9_E5 &&
        !extIsEnabled(context, "GL_EXT_texture_shared_exponent"))
        return GL_FRAMEBUFFER_UNSUPPORTED;
    // A renderbuffer is never layered.
    if (walk.layeredSeen) return GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS;
    walk.flatSeen = true;
    a.formatIndex = rb->requestedFormat;
    a.storageFormatIndex = rb->formatIndex;
    a.width = rb->width;
    a.height = rb->height;
    setAttachmentFormatFlags(&a, rb->formatIndex);
    a.srgb = isSrgb(rb->formatIndex);
    walk.renderbufferSeen = true;
    *internalFormat = rb->internalFormat;
    return 0;
}

// The layer count a layered attachment spans or a single layer must stay
// below; -1 for targets without layers.
int32_t layerLimit(const TextureObject* texture) {
    const TextureTargetIndex index = texture->targetIndex;
    if (index != kTexture3D && index != kTexture1DArray && index != kTexture2DArray) return -1;
    // A view holds its own layers, from its first, of its owner's levels.
    const bool view = texture->isView != 0;
    const uint32_t first = view ? uint32_t(std::max(texture->params.viewMinLayer, 0)) : 0;
    const TextureImage* base = textureImage(texture, first, uint32_t(texture->params.effectiveBaseLevel));
    if (!base) return 0;
    if (index == kTexture3D) return base->depth;
    return view ? texture->params.viewNumLayers : base->layerCount;
}

uint32_t checkTexture(GLContext* context, Walk& walk, FramebufferAttachment& a, uint32_t index,
                      uint32_t* internalFormat, int32_t* samples, int32_t* multisample) {
    auto* texture = static_cast<TextureObject*>(a.object);
    TextureObject* owner = textureStorageOwner(context, texture);
    if (!owner) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    // A view's image: its own format and the size of its level.
    const TextureImage* image = textureViewImage(texture, a.face, a.level);
    if (index < kFramebufferColorAttachments && !isEs(context) && image && image->internalFormat == GL_RGB9_E5)
        return GL_FRAMEBUFFER_UNSUPPORTED;

    const int32_t limit = layerLimit(texture);
    if (limit >= 0) {
        // An array layer lives in the face field.
        const uint32_t layer = texture->targetIndex == kTexture3D ? a.layer : a.face;
        if (a.layered ? limit > int32_t(context->limits.maxFramebufferLayers) : layer >= uint32_t(limit))
            return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    const TextureParams& p = owner->params;
    if (!p.immutable && (int32_t(a.level) < p.effectiveBaseLevel || int32_t(a.level) > p.effectiveMaxLevel))
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;

    if (a.layered) {
        if (walk.flatSeen || (walk.layeredSeen && walk.layeredTarget != texture->targetIndex))
            return GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS;
        if (!walk.layeredSeen) walk.layeredTarget = texture->targetIndex;
        walk.layeredSeen = true;
    } else {
        // Once one attachment is layered every populated one must be.
        if (walk.layeredSeen) return GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS;
        walk.flatSeen = true;
    }

    if (!image || image->width == 0 || image->height == 0) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    if (p.samples > maxSamplesOf(context, walk, p.glTarget, image->internalFormat))
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;

    a.formatIndex = image->formatIndex;
    a.storageFormatIndex = image->storageFormatIndex;
    a.width = image->width;
    a.height = image->height;
    setAttachmentFormatFlags(&a, image->storageFormatIndex);
    a.srgb = isSrgb(image->storageFormatIndex);
    if (walk.fixedLocations < 0)
        walk.fixedLocations = p.fixedSampleLocations;
    else if (walk.fixedLocations != p.fixedSampleLocations)
        walk.fixedConsistent = false;
    *internalFormat = image->internalFormat;
    *samples = p.samples;
    *multisample = p.multisampleStorage;
    return 0;
}

// The renderability rules of a point, with the GL ES workaround codes.
uint32_t checkRenderable(const GLContext* context, const FramebufferAttachment& a, uint32_t index,
                         uint32_t internalFormat) {
    const FormatIndex format = a.formatIndex;
    const FormatDesc& d = formatDesc(format);
    const bool flag = format <= kFormatEmpty && (d.caps & kFormatCapRender);
    bool renderable = false;
    if (index < kFramebufferColorAttachments)
        renderable = isFormatRenderable(context, format, true);
    else if (index == kFramebufferDepthAttachment)
        renderable = d.depth.bits && flag;
    else
        renderable = d.stencil.bits && flag;

    if (renderable && internalFormat == GL_SR8_EXT && extIsEnabled(context, "GL_EXT_texture_sRGB_R8"))
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    const bool es = isEs2To3(context);
    const int32_t code = context->workaroundCode;
    if (!renderable) {
        const bool halfFloatAllowed =
            es && (code == 7 || code == 8) && format == kFormatRgb16f &&
            ((internalFormat == GL_RGB16F && index < kFramebufferColorAttachments) || internalFormat == GL_RGBA16F);
        if (!halfFloatAllowed) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    if (es && code == 7) {
        if ((format == kFormatR11fG11fB10f && internalFormat != GL_R11F_G11F_B10F) || format == kFormatRgb10 ||
            (format == kFormatRgb10A2 && (internalFormat == GL_RGB || internalFormat == GL_RGBA)))
            return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    if (es && code == 8) {
        if ((format == kFormatRgb10A2 && internalFormat == GL_RGB) ||
            ((format == kFormatRgb10A2 || format == kFormatRgba32f) && internalFormat == GL_RGBA))
            return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    return 0;
}

// A framebuffer without attachments: complete only where default sizes
// stand in for them.
uint32_t checkNoAttachments(const GLContext* context, const FramebufferObject* fb) {
    const bool defaults = fb->defaultWidth != 0 && fb->defaultHeight != 0;
    // A context that names the extension of framebuffers without
    // attachments keeps its promise whatever version it was asked for.
    if (!isEs(context) && extIsEnabled(context, "GL_ARB_framebuffer_no_attachments"))
        return defaults ? 0 : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    if (!isEs(context)) {
        if (context->minor == 0 && context->major <= 4) {
            if (fb->drawBuffers[0] != GL_NONE) return GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER;
            if (fb->readBuffer != GL_NONE) return GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER;
            return GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
        }
        if (context->major < 4) return GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
        return context->minor > 2 && defaults ? 0 : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    }
    if (context->major < 3 || (context->major == 3 && context->minor < 1)) {
        const bool workaround = context->major == 3 && context->minor == 0 && context->workaroundCode == 8;
        return workaround ? 0 : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    }
    return defaults ? 0 : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
}

bool sameImage(const FramebufferAttachment& depth, const FramebufferAttachment& stencil) {
    if (depth.type != stencil.type || depth.name != stencil.name || depth.object != stencil.object) return false;
    return depth.type != GL_TEXTURE ||
           (depth.face == stencil.face && depth.level == stencil.level && depth.layer == stencil.layer);
}

// GL ES 3.x: one image for depth and stencil, and the fixed-sample-location
// verdict of ES 3.1.
uint32_t checkEs3(const GLContext* context, const FramebufferObject* fb, const Walk& walk, uint8_t* fixed) {
    *fixed = 0;
    if (!isEs2To3(context) || context->major < 3) return 0;
    const FramebufferAttachment& depth = fb->attachments[kFramebufferDepthAttachment];
    const FramebufferAttachment& stencil = fb->attachments[kFramebufferStencilAttachment];
    if (depth.object && stencil.object && !sameImage(depth, stencil)) return GL_FRAMEBUFFER_UNSUPPORTED;
    if (context->minor != 1) return 0;
    const bool textures = walk.fixedLocations >= 0;
    if (!walk.renderbufferSeen) {
        if (!walk.fixedConsistent) return GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE;
        // 0xFF: the low byte of "no texture seen".
        *fixed = uint8_t(walk.fixedLocations);
    } else if (!textures) {
        *fixed = walk.multisample == 1 && walk.samples > 1 ? 1 : 0;
    } else {
        if (!walk.fixedConsistent || walk.fixedLocations != 1) return GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE;
        *fixed = 1;
    }
    return 0;
}

bool fail(FramebufferObject* fb, uint32_t status) {
    fb->fixedSampleLocations = 0;
    fb->integerAttachment = fb->floatAttachment = 0;
    fb->head.flags = (fb->head.flags | kFramebufferCompletenessKnown) & ~kFramebufferComplete;
    fb->status = status;
    fb->width = fb->height = 0;
    fb->samples = 1;
    fb->sampleBuffers = 0;
    return false;
}

// Walks the attachments; 0 when every rule passed.
uint32_t walkAttachments(GLContext* context, FramebufferObject* fb, Walk& walk) {
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        FramebufferAttachment& a = fb->attachments[i];
        if (!a.type) continue;
        uint32_t internalFormat = 0;
        int32_t samples = 0, multisample = 0;
        uint32_t status = 0;
        if (a.type == GL_RENDERBUFFER) {
            status = checkRenderbuffer(context, walk, a, i, &internalFormat);
            if (!status) {
                const auto* rb = static_cast<const RenderbufferObject*>(a.object);
                samples = rb->samples;
                multisample = rb->multisample;
            }
        } else {
            status = checkTexture(context, walk, a, i, &internalFormat, &samples, &multisample);
        }
        if (!status) status = checkRenderable(context, a, i, internalFormat);
        if (status) return status;
        if (walk.seen && (samples != walk.samples || multisample != walk.multisample))
            return GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE;
        walk.width = walk.seen ? std::min(walk.width, a.width) : a.width;
        walk.height = walk.seen ? std::min(walk.height, a.height) : a.height;
        walk.samples = samples;
        walk.multisample = multisample;
        walk.seen = true;
        walk.hasInteger |= a.integer;
        walk.hasFloat |= a.floating;
    }
    return 0;
}

bool windowDrawableExists(const GLContext* context, uint32_t target) {
    const DrawableRecord* drawable = target == GL_READ_FRAMEBUFFER ? context->readDrawable : context->drawDrawable;
    const void* buffers = target == GL_READ_FRAMEBUFFER ? context->readBuffers : context->drawBuffers;
    return drawable && buffers && !gRoomHooks.isDummyDrawable(drawable);
}

}  // namespace

bool checkFramebufferCompleteness(GLContext* context, FramebufferObject* fb) {
    if (!fb) return false;
    if (fb->head.flags & kFramebufferCompletenessKnown) return (fb->head.flags & kFramebufferComplete) != 0;
    Walk walk;
    uint32_t status = walkAttachments(context, fb, walk);
    if (!status && !walk.seen) {
        status = checkNoAttachments(context, fb);
        walk.width = int32_t(fb->defaultWidth);
        walk.height = int32_t(fb->defaultHeight);
        walk.samples = int32_t(fb->defaultSamples);
    }
    uint8_t fixed = 0;
    if (!status) status = checkEs3(context, fb, walk, &fixed);
    if (status) return fail(fb, status);

    fb->width = walk.width;
    fb->height = walk.height;
    fb->samples = walk.samples;
    fb->sampleBuffers = walk.multisample;
    fb->fixedSampleLocations = fixed;
    fb->integerAttachment = walk.hasInteger;
    fb->floatAttachment = walk.hasFloat;
    fb->head.flags |= kFramebufferCompletenessKnown | kFramebufferComplete;
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    if (context->hooks.CheckFramebufferStatus && !context->hooks.CheckFramebufferStatus(context, fb))
        return fail(fb, GL_FRAMEBUFFER_UNSUPPORTED);
    return true;
}

uint32_t implCheckFramebufferStatus(GLContext* context, uint32_t target, FramebufferObject* fb) {
    if (target != GL_READ_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER && target != GL_FRAMEBUFFER) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return 0;
    }
    if (!fb) return 0;
    if (fb->head.name) {
        checkFramebufferCompleteness(context, fb);
        return fb->status;
    }
    fb->status = windowDrawableExists(context, target) ? GL_FRAMEBUFFER_COMPLETE : GL_FRAMEBUFFER_UNDEFINED;
    return fb->status;
}

void validateFramebuffersComplete(GLContext* context) {
    FramebufferState* state = context->modules.framebuffers;
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (!state || !draw) return;
    if (checkFramebufferCompleteness(context, draw)) {
        context->status &= ~uint32_t(kCtxStatusFramebufferUnusable | kCtxStatusIncompleteDefaultFramebuffer);
    } else {
        glRecordErrorIn(context, kGLInvalidFramebufferOperation);
        context->status |= kCtxStatusIncompleteDefaultFramebuffer;
    }
    if (draw->changeCount != state->drawChangeSeen) {
        if (context->hooks.BindDrawFramebuffer) context->hooks.BindDrawFramebuffer(context, draw, draw);
        state->drawChangeSeen = draw->changeCount;
        stateMarkGroup(context, DIRTY_FRAMEBUFFER);
    }
    if (read && read->changeCount != state->readChangeSeen && checkFramebufferCompleteness(context, read)) {
        if (context->hooks.BindReadFramebuffer) context->hooks.BindReadFramebuffer(context, read, read);
        state->readChangeSeen = read->changeCount;
    }
}

void invalidateFramebuffer(GLContext* context, FramebufferObject* fb, int32_t count, const uint32_t* attachments) {
    if (count < 0) return glRecordErrorIn(context, kGLInvalidValue);
    if (!fb || !attachments) return;
    const bool window = fb->head.name == 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = attachments[i];
        bool valid = false;
        if (!window) {
            valid = framebufferAttachmentIndex(a) >= 0;
        } else {
            switch (a) {
            case GL_ACCUM:
            case GL_FRONT_LEFT:
            case GL_FRONT_RIGHT:
            case GL_BACK_LEFT:
            case GL_BACK_RIGHT:
            case GL_AUX0:
            case GL_AUX1:
            case GL_AUX2:
            case GL_AUX3:
            case GL_COLOR:
            case GL_DEPTH:
            case GL_STENCIL: valid = true; break;
            default: break;
            }
        }
        if (valid) continue;
        bool operation = a >= GL_COLOR_ATTACHMENT8;
        if (window && (a == GL_DEPTH_ATTACHMENT || a == GL_STENCIL_ATTACHMENT)) operation = false;
        return glRecordErrorIn(context, operation ? kGLInvalidOperation : kGLInvalidEnum);
    }
}

int32_t getFramebufferChannelBits(GLContext* context, uint32_t pname) {
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!fb || fb->head.name == 0) return 0;
    uint32_t first = 0, last = kFramebufferColorAttachments;
    if (pname == GL_DEPTH_BITS) first = kFramebufferDepthAttachment, last = first + 1;
    if (pname == GL_STENCIL_BITS) first = kFramebufferStencilAttachment, last = first + 1;
    for (uint32_t i = first; i < last; ++i) {
        const FramebufferAttachment& a = fb->attachments[i];
        NameTable* table = a.type == GL_TEXTURE        ? context->names.textures
                           : a.type == GL_RENDERBUFFER ? context->names.renderbuffers
                                                       : nullptr;
        // A deleted object's name is gone: its point counts as absent.
        if (!table || !a.name || !nameTableObject(context, table, a.name) || a.formatIndex > kFormatEmpty) continue;
        const FormatDesc& d = formatDesc(a.formatIndex);
        switch (pname) {
        case GL_RED_BITS: return int32_t(d.red.bits);
        case GL_GREEN_BITS: return int32_t(d.green.bits);
        case GL_BLUE_BITS: return int32_t(d.blue.bits);
        case GL_ALPHA_BITS: return int32_t(d.alpha.bits);
        case GL_DEPTH_BITS: {
            // The depth the buffer keeps: a format the chip stores with fewer
            // bits (32-bit fixed point kept as 24) answers with those, as
            // read-backs and depth tests see them.
            if (a.storageFormatIndex > kFormatEmpty) return int32_t(d.depth.bits);
            const uint32_t stored = formatDesc(a.storageFormatIndex).depth.bits;
            return int32_t(stored ? std::min(stored, d.depth.bits) : d.depth.bits);
        }
        case GL_STENCIL_BITS: return int32_t(d.stencil.bits);
        default: return 0;
        }
    }
    return 0;
}

uint8_t fragmentClampInEffect(const GLContext* context) {
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    const bool object = fb && fb->head.name != 0;
    if (object && fb->integerAttachment) return 0;
    const uint32_t setting = context->state.colorBuffer.clampFragmentColor;
    if (setting == GL_FIXED_ONLY) return object && fb->floatAttachment ? 0 : 1;
    return setting ? 1 : 0;
}

void getFramebufferSignedComponents(GLContext* context, int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!fb || fb->head.name == 0) return;
    const uint32_t buffer = fb->drawBuffers[0];
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return;
    const FramebufferAttachment& a = fb->attachments[buffer - GL_COLOR_ATTACHMENT0];
    NameTable* table = a.type == GL_TEXTURE        ? context->names.textures
                       : a.type == GL_RENDERBUFFER ? context->names.renderbuffers
                                                   : nullptr;
    if (!table || !a.name || !nameTableObject(context, table, a.name) || a.formatIndex > kFormatEmpty) return;
    // These two keep only values of zero and above.
    if (a.formatIndex == kFormatR11fG11fB10f || a.formatIndex == kFormatRgb9E5) return;
    const FormatDesc& d = formatDesc(a.formatIndex);
    const auto isSigned = [](const FormatChannel& c) {
        return c.bits > 0 && (c.type == GL_SIGNED_NORMALIZED || c.type == GL_INT || c.type == GL_FLOAT ||
                              c.type == kComponentSignedScaled);
    };
    // Luminance reads into red, green and blue; intensity into all four.
    const bool luminance = isSigned(d.luminance), intensity = isSigned(d.intensity);
    out[0] = isSigned(d.red) || luminance || intensity;
    out[1] = isSigned(d.green) || luminance || intensity;
    out[2] = isSigned(d.blue) || luminance || intensity;
    out[3] = isSigned(d.alpha) || intensity;
}

void readPixelsResolve(GLContext* context) {
    // The window-system buffers of this driver are resolved by the
    // hardware layer when they are read (its staging copy takes the
    // resolved surface); nothing is left to do for a single-sampled
    // drawable.
    (void)context;
}
