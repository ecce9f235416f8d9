// User framebuffers on the chip, and the framebuffer hooks of the GL side.
//
// A user framebuffer's record collects the views of its attachments: the
// render-target views of colour attachments by draw-buffer slot, the depth
// and stencil views (one packed view when a depth-stencil image is attached
// to both), and the view the read buffer names. Renderbuffers carry one
// view; textures keep theirs in their hardware record.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/gl_limits.h"
#include "gl/hw/hw_context.h"
#include "gl/context/make_current.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/room_hooks.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

constexpr uint32_t kNoImage = kFormatNone;
constexpr uint32_t kGlHalfFloatOes = 0x8D61;
constexpr uint32_t kFormatRgb11f11f10f = 134;
constexpr uint32_t kFormatRgb9e5 = 135;
constexpr uint32_t kFormatSrgb8 = 129;
constexpr uint32_t kFormatAlpha8 = 44;
constexpr uint32_t kFormatAlpha16 = 47;

RenderbufferObject* renderbufferOf(const FramebufferAttachment& a) {
    return a.type == GL_RENDERBUFFER ? static_cast<RenderbufferObject*>(a.object) : nullptr;
}
TextureObject* textureOf(const FramebufferAttachment& a) {
    return a.type == GL_TEXTURE ? static_cast<TextureObject*>(a.object) : nullptr;
}

// The FormatIndex of a texture's image, kFormatNone when there is none.
uint32_t imageFormat(const TextureObject* t, uint32_t face, uint32_t level) {
    const TextureImage* image = textureViewImage(t, face, level);
    return image ? image->formatIndex : kNoImage;
}

RM_VIEW_V7Q* textureTarget(const FramebufferAttachment& a) {
    const TextureObject* t = textureOf(a);
    const HwTexture* hw = hwTextureOf(t);
    if (!hw || !hw->targetViews) return nullptr;
    // Volumes and arrays cache a view per layer, other targets per face,
    // each for every level.
    const bool byLayer = t->targetIndex == kTexture3D || textureIndexIsLayered(t->targetIndex);
    const uint32_t at = hwTextureTargetSlot(hw, byLayer ? a.layer : a.face, a.level);
    return at < hw->targetViewCount ? hw->targetViews[at] : nullptr;
}

RM_VIEW_V7Q* renderbufferView(const FramebufferAttachment& a) {
    const RenderbufferObject* rb = renderbufferOf(a);
    return rb && rb->hw ? rb->hw->view : nullptr;
}

// Whether a chip format is rendered as float: its base format row (the
// record its flags live in) differs from it and is a float format.
bool floatTarget(const RM_VIEW_V7Q* view) {
    const uint32_t format = view->Format;
    if (format >= HSF_FORMAT_COUNT) return false;
    const uint32_t base = g_HwFormatTable[format].MappedDstFormat;
    if (base == format || base == 0 || base >= HSF_FORMAT_COUNT) return false;
    for (FormatIndex f = 0; f < kFormatNone; ++f) {
        if (uint32_t(hwDrawableSurfaceFormat(f)) != base) continue;
        const FormatDesc& d = formatDesc(f);
        for (const FormatChannel* c : {&d.red, &d.alpha, &d.luminance, &d.depth})
            if (c->type == GL_FLOAT || c->type == GL_HALF_FLOAT || c->type == kGlHalfFloatOes) return true;
        return false;
    }
    return false;
}

// What a read takes of a framebuffer object: its read buffer's view and
// kind, and the depth and stencil views. A record of its own, small enough
// to be cleared in a few stores: clearing the colour targets' record on
// every read took a string store, which some cores start slowly.
struct ReadSources {
    RM_VIEW_V7Q* depth;
    RM_VIEW_V7Q* stencil;
    RM_VIEW_V7Q* read;
    uint8_t packed;
    uint8_t readInteger, readFloat;
    uint8_t yInverted;
};

// What a draw takes of a framebuffer object: the read sources' depth and
// stencil views and placement, and the colour targets with their kinds.
struct Collected : ReadSources {
    RM_VIEW_V7Q* targets[kHwColorTargets];
    uint32_t integerMask, floatMask;
};

// The colour view of an attachment.
RM_VIEW_V7Q* colourViewOf(const FramebufferAttachment& a, bool* attached) {
    *attached = false;
    if (a.type == GL_TEXTURE) {
        if (imageFormat(textureOf(a), a.face, a.level) == kNoImage) return nullptr;
        *attached = true;
        return textureTarget(a);
    }
    if (a.type == GL_RENDERBUFFER) {
        *attached = true;
        return renderbufferView(a);
    }
    return nullptr;
}

RM_VIEW_V7Q* depthStencilViewOf(const FramebufferAttachment& a, bool stencil) {
    if (a.type == GL_TEXTURE) {
        if (imageFormat(textureOf(a), a.face, a.level) == kNoImage) return nullptr;
        const HwTexture* hw = hwTextureOf(textureOf(a));
        if (!hw) return nullptr;
        // A packed depth-stencil texture has one view, made as its depth
        // view: attached for its stencil alone, that view serves.
        return stencil && !hw->stencilView ? hw->depthView : stencil ? hw->stencilView : hw->depthView;
    }
    return renderbufferView(a);
}

template <typename Sources>
void collectDepthStencil(const FramebufferObject* fb, Sources* c) {
    const FramebufferAttachment& depth = fb->attachments[kFramebufferDepthAttachment];
    const FramebufferAttachment& stencil = fb->attachments[kFramebufferStencilAttachment];
    c->depth = depthStencilViewOf(depth, false);
    if (depth.type && depth.name && depth.type == stencil.type && depth.name == stencil.name) {
        c->packed = hwfboAttachmentResource(&stencil);
        c->stencil = depthStencilViewOf(stencil, true);
        if (c->packed && c->stencil) return;
    }
    c->stencil = depthStencilViewOf(stencil, true);
}

Collected collectColourTargets(GLContext* context, FramebufferObject* fb, HwFramebuffer* record) {
    Collected c{};
    c.yInverted = fb->head.name == 0;
    for (uint32_t i = 0; i < kHwColorTargets; ++i) record->drawBufferIndex[i] = 0;
    record->alphaInRedTargets = record->alphaInGreenTargets = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < kHwColorTargets; ++i) {
        const uint32_t buffer = fb->drawBuffers[i];
        if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) continue;
        const FramebufferAttachment& a = fb->attachments[buffer - GL_COLOR_ATTACHMENT0];
        bool attached = false;
        RM_VIEW_V7Q* view = colourViewOf(a, &attached);
        if (!attached) continue;
        c.targets[i] = view;
        record->drawBufferIndex[i] = i;
        ++count;
        if (a.integer) c.integerMask |= 1u << i;
        if (view ? floatTarget(view) : a.floating != 0) c.floatMask |= 1u << i;
        const uint32_t alpha = view ? hwTargetAlphaChannel(a.formatIndex, view->Format) : 3;
        if (alpha == 0) record->alphaInRedTargets |= uint8_t(1u << i);
        if (alpha == 1) record->alphaInGreenTargets |= uint8_t(1u << i);
    }
    context->state.multipleRenderTargets = count >= 2 || (count == 1 && !c.targets[0]);
    collectDepthStencil(fb, &c);
    return c;
}

ReadSources collectReadSources(FramebufferObject* fb) {
    ReadSources c{};
    c.yInverted = fb->head.name == 0;
    const uint32_t buffer = fb->readBuffer;
    if (buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) {
        const FramebufferAttachment& a = fb->attachments[buffer - GL_COLOR_ATTACHMENT0];
        bool attached = false;
        c.read = colourViewOf(a, &attached);
        c.readInteger = a.integer;
        c.readFloat = a.floating;
    }
    collectDepthStencil(fb, &c);
    return c;
}

bool isBoundRead(const GLContext* context, const FramebufferObject* fb) {
    if (!hwfboIsUser(fb)) return !hwfboIsUser(static_cast<const FramebufferObject*>(context->readFramebuffer));
    return context->readFramebuffer == fb;
}
bool isBoundDraw(const GLContext* context, const FramebufferObject* fb) {
    if (!hwfboIsUser(fb)) return !hwfboIsUser(static_cast<const FramebufferObject*>(context->drawFramebuffer));
    return context->drawFramebuffer == fb;
}

void storeReadState(GLContext* context, HwContext* hw, FramebufferObject* fb, const ReadSources& c) {
    HwFramebuffer* record = fb->hw;
    if (!hw->readFramebuffer && !record) return;
    if (!record) return;
    if (RM_VIEW_V7Q* reference = c.depth ? c.depth : c.stencil ? c.stencil : c.read) {
        const RM_RESOURCE_V7Q* r = reference->pResource;
        if (r) {
            record->sampleCode = uint32_t(r->MsaaMode);
            if (r->pSubResourceInfo && reference->FirstSubresource < r->SubResourceCount) {
                record->width = r->pSubResourceInfo[reference->FirstSubresource].Width;
                record->height = r->pSubResourceInfo[reference->FirstSubresource].Height;
            }
        }
    }
    if (isBoundRead(context, fb)) {
        hwDescribeColorAttachment(hw, fb, 0, c.read, false);
        hwDescribeDepthAttachment(hw, fb, c.depth);
        hwDescribeStencilAttachment(hw, fb, c.stencil);
        hw->readFramebuffer = record;
    }
    record->yInverted = c.yInverted;
    record->readInteger = c.readInteger;
    record->readFloat = c.readFloat;
    record->packedDepthStencil = c.packed;
    record->depthView = c.depth;
    record->stencilView = c.stencil;
    record->readView = c.read;
}

// Whether a format may be a colour attachment on this context. The GL
// counts luminance and intensity buffers as colour buffers (they store the
// fragment's red), and so are they here.
bool colourAttachable(const GLContext* context, uint32_t index, const FormatDesc& d) {
    if (!d.red.bits && !d.alpha.bits && !d.luminance.bits && !d.intensity.bits) return false;
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;
    if (es) {
        // Signed normalised colour only as GL_EXT_render_snorm gives it.
        for (const FormatChannel* ch : {&d.red, &d.alpha, &d.luminance, &d.intensity, &d.depth})
            if (ch->type == GL_SIGNED_NORMALIZED) return isFormatRenderable(context, FormatIndex(index), true);
        if (d.stencil.type == GL_SIGNED_NORMALIZED && !d.depth.bits) return false;
        if (index != kFormatRgb11f11f10f) {
            bool integerOrFloat = false;
            for (const FormatChannel* ch : {&d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.intensity, &d.depth})
                if (ch->type == GL_UNSIGNED_INT || ch->type == GL_INT) integerOrFloat = true;
            if ((d.stencil.type == GL_UNSIGNED_INT || d.stencil.type == GL_INT) && !d.depth.bits) integerOrFloat = true;
            switch (d.elementType) {
            case GL_FLOAT:
            case GL_HALF_FLOAT:
            case kGlHalfFloatOes:
            case GL_UNSIGNED_INT_10F_11F_11F_REV:
            case GL_UNSIGNED_INT_5_9_9_9_REV:
            case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: integerOrFloat = true; break;
            default: break;
            }
            if (integerOrFloat && d.red.bits && d.green.bits && d.blue.bits && !d.alpha.bits) return false;
        }
        if (index == kFormatSrgb8 || index == kFormatAlpha8 || index == kFormatAlpha16) return false;
    }
    return true;
}

// The attach rules: whether the object's format may be attached at that
// position (the image is then made renderable).
enum class Attach { Refused, Accepted };

Attach attachRule(const GLContext* context, uint32_t attachment, uint32_t index) {
    const FormatDesc& d = formatDesc(index);
    if (attachment == kFramebufferDepthAttachment) return d.depth.bits ? Attach::Accepted : Attach::Refused;
    if (attachment == kFramebufferStencilAttachment) return d.stencil.bits ? Attach::Accepted : Attach::Refused;
    if (!colourAttachable(context, index, d)) return Attach::Refused;
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;
    if (d.caps & kFormatCapRender) return Attach::Accepted;
    if (!es && index == kFormatRgb9e5 && extIsEnabled(context, "GL_EXT_texture_shared_exponent"))
        return Attach::Accepted;
    return Attach::Refused;
}

void rebuild(GLContext* context, FramebufferObject* fb) {
    hwfboBuildColorTargets(context, fb);
    hwfboBuildReadSources(context, fb);
}

void releaseView(HwContext* hw, FramebufferObject* fb, bool bound, RM_VIEW_V7Q** view, int kind, uint32_t slot) {
    if (!*view) return;
    if (bound) {
        if (kind == 0) hwBindColorTarget(hw, fb, nullptr, *view, slot);
        if (kind == 1) hwBindDepthTarget(hw, fb, nullptr, *view);
        if (kind == 2) hwBindStencilTarget(hw, fb, nullptr, nullptr, 0, *view, nullptr, 0);
    }
    *view = nullptr;
}

// The drawn level of faces or layers [first, last) now lives in the
// resource the target was drawn into, newer than any CPU copy. Only a
// texture with GPU storage has such a level; its hardware record keeps the
// level mask.
void markDrawnLevel(TextureObject* t, uint32_t level, uint32_t first, uint32_t last) {
    HwTexture* record = hwTextureOf(t);
    if (!record || !t->levelDirtyMask || level >= 32) return;
    const uint32_t bit = 1u << level;
    for (uint32_t f = first; f < last && f < t->faceCount; ++f) {
        t->levelDirtyMask[f] &= ~bit;
        if (record->storage && f < record->allocatedFaces) record->levelMask[f] |= bit;
    }
}

}  // namespace

// ---- Records ----------------------------------------------------------------

bool hwfboIsUser(const FramebufferObject* framebuffer) { return framebuffer && framebuffer->head.name != 0; }

bool isDepthStencilSurfaceFormat(uint32_t format) { return format == 402 || format == 404; }

bool hwfboAttachmentResource(const FramebufferAttachment* attachment) {
    if (!attachment) return false;
    RM_VIEW_V7Q* view = nullptr;
    if (attachment->type == GL_TEXTURE) {
        const HwTexture* hw = hwTextureOf(textureOf(*attachment));
        view = hw ? (hw->depthView ? hw->depthView : hw->stencilView) : nullptr;
    } else {
        view = renderbufferView(*attachment);
    }
    return view && view->pResource && isDepthStencilSurfaceFormat(view->pResource->Format);
}

RM_VIEW_V7Q* hwfboAttachmentView(GLContext* context, HwContext* hw, const FramebufferAttachment& attachment,
                                 uint32_t index) {
    if (attachment.type == GL_TEXTURE && attachment.object)
        hwTextureEnsureTarget(context, hw, static_cast<TextureObject*>(attachment.object), index, attachment.level,
                              attachment.face, attachment.layer);
    if (index == kFramebufferDepthAttachment || index == kFramebufferStencilAttachment)
        return depthStencilViewOf(attachment, index == kFramebufferStencilAttachment);
    bool attached = false;
    return colourViewOf(attachment, &attached);
}

HwFramebuffer* hwfboRecordOf(HwContext* hw, FramebufferObject* framebuffer) {
    if (!hw) return nullptr;
    if (!hwfboIsUser(framebuffer)) return &hw->windowFramebuffer;
    if (!framebuffer->hw) framebuffer->hw = static_cast<HwFramebuffer*>(calloc(1, sizeof(HwFramebuffer)));
    return framebuffer->hw;
}

bool hwfboIsEmpty(const HwFramebuffer* record) {
    if (!record) return true;
    for (const RM_VIEW_V7Q* v : record->targets)
        if (v) return false;
    return !record->depthView && !record->stencilView && !record->readView;
}

// ---- Builds -----------------------------------------------------------------

void hwfboBuildUserDrawState(GLContext* context, FramebufferObject* fb) {
    HwContext* hw = hwctxOf(context);
    HwFramebuffer* record = hwfboRecordOf(hw, fb);
    if (!record) return;
    const Collected c = collectColourTargets(context, fb, record);
    hwSetDrawFramebuffer(context, hw, c.yInverted, c.integerMask, c.floatMask, c.packed, c.targets, c.depth, c.stencil,
                         record, 0, fb);
}

void hwfboBuildUserReadState(GLContext* context, FramebufferObject* fb) {
    HwContext* hw = hwctxOf(context);
    HwFramebuffer* record = hwfboRecordOf(hw, fb);
    if (!record) return;
    const ReadSources c = collectReadSources(fb);
    hwSetReadFramebuffer(context, hw, c.yInverted, c.readInteger, c.readFloat, c.packed, c.read, c.depth, c.stencil,
                         record, fb);
}

void hwfboBuildColorTargets(GLContext* context, FramebufferObject* fb) {
    HwContext* hw = hwctxOf(context);
    if (!hwfboIsUser(fb)) return;
    HwFramebuffer* record = hwfboRecordOf(hw, fb);
    if (!record) return;
    const Collected c = collectColourTargets(context, fb, record);
    hwfboEmitColorTargets(context, hw, c.yInverted, c.integerMask, c.floatMask, c.packed, c.targets, c.depth, c.stencil,
                          record, fb);
}

void hwfboBuildReadSources(GLContext* context, FramebufferObject* fb) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hwfboIsUser(fb)) return;
    storeReadState(context, hw, fb, collectReadSources(fb));
}

int hwfboUpdateAttachments(HwContext* hw, FramebufferObject* fb) {
    if (!hw || !hwfboIsUser(fb)) return 1;
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        FramebufferAttachment& a = fb->attachments[i];
        if (a.type == GL_TEXTURE) {
            // A texture's storage and views come with its hardware record;
            // a texture without one has nothing to make here.
            const uint32_t format = imageFormat(textureOf(a), a.face, a.level);
            if (format == kNoImage || !hwTextureOf(textureOf(a))) continue;
            continue;
        }
        RenderbufferObject* rb = renderbufferOf(a);
        if (!rb || rb->formatIndex == kNoImage || !rb->hw || rb->hw->view || !rb->hw->block) continue;
        const FormatDesc& d = formatDesc(rb->formatIndex);
        // An alpha-only image kept in a depth format (16-bit alpha) is drawn,
        // read and resolved through a view of the alpha format, as a texture
        // image of it is: sampled as the depth format its resolve would give
        // the depth in red and an alpha of one.
        const bool alphaOnly = d.alpha.bits && !d.red.bits && !d.green.bits && !d.blue.bits && !d.luminance.bits &&
                               !d.intensity.bits && !d.depth.bits && !d.stencil.bits;
        const Hw_Surf_Format format =
            alphaOnly ? hwTextureTargetFormat(rb->formatIndex) : hwDrawableSurfaceFormat(rb->formatIndex);
        rb->hw->view = (d.depth.bits || d.stencil.bits)
                           ? hwCreateDepthStencilView(&hw->part, rb->hw->block, format, 0, 0, 0, 1)
                           : hwCreateRenderTargetView(&hw->part, rb->hw->block, format, 0, 0, 0, 1);
    }
    return 1;
}

void hwfboUpdateBlitAttachments(GLContext* context, FramebufferObject* fb) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hwfboIsUser(fb)) return;
    hwfboUpdateAttachments(hw, fb);
    bool textures = false;
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        FramebufferAttachment& a = fb->attachments[i];
        if (a.type != GL_TEXTURE || !a.object || imageFormat(textureOf(a), a.face, a.level) == kNoImage) continue;
        hwTextureEnsureTarget(context, hw, static_cast<TextureObject*>(a.object), i, a.level, a.face, a.layer);
        textures = true;
    }
    if (textures) rebuild(context, fb);
}

// ---- Attaching ----------------------------------------------------------------

void hwfboAttachRenderbuffer(GLContext* context, FramebufferObject* fb, uint32_t attachment,
                             RenderbufferObject* renderbuffer) {
    HwContext* hw = hwctxOf(context);
    if (!hwfboRecordOf(hw, fb) || attachment >= kFramebufferAttachmentCount) return;
    if (!renderbuffer) return hwfboUnbindAttachment(context, fb, attachment);
    if (attachRule(context, attachment, renderbuffer->formatIndex) == Attach::Refused) return;
    hwfboUpdateAttachments(hw, fb);
    rebuild(context, fb);
}

namespace {

// Makes the view a texture attachment is drawn through, when its format may
// be attached there; false when it may not.
bool ensureTextureTarget(GLContext* context, HwContext* hw, FramebufferObject* fb, uint32_t attachment,
                         TextureObject* texture, uint32_t level, uint32_t face) {
    const uint32_t format = imageFormat(texture, face, level);
    const FormatDesc& d = formatDesc(format);
    const uint32_t layer = fb->attachments[attachment].layer;
    if (attachment >= kFramebufferColorAttachments) {
        const bool bits = attachment == kFramebufferDepthAttachment ? d.depth.bits != 0 : d.stencil.bits != 0;
        if (!bits || !(d.caps & kFormatCapRender)) return false;
    } else if (format == kNoImage || attachRule(context, attachment, format) == Attach::Refused) {
        return false;
    }
    hwTextureEnsureTarget(context, hw, texture, attachment, level, face, layer);
    return true;
}

// A texture's views go with its storage, which a new definition, a mipmap
// chain or a copy may replace while the framebuffers attaching it are not
// bound: the views such a framebuffer is missing are made again when it is
// bound.
void ensureMissingTextureTargets(GLContext* context, HwContext* hw, FramebufferObject* fb) {
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        const FramebufferAttachment& a = fb->attachments[i];
        TextureObject* texture = textureOf(a);
        if (!texture || !a.object) continue;
        const bool present = i < kFramebufferColorAttachments
                                 ? textureTarget(a) != nullptr
                                 : depthStencilViewOf(a, i == kFramebufferStencilAttachment) != nullptr;
        if (!present) ensureTextureTarget(context, hw, fb, i, texture, a.level, a.face);
    }
}

}  // namespace

void hwfboAttachTexture(GLContext* context, FramebufferObject* fb, uint32_t attachment, TextureObject* texture,
                        uint32_t level, uint32_t face) {
    HwContext* hw = hwctxOf(context);
    if (!hwfboRecordOf(hw, fb) || attachment >= kFramebufferAttachmentCount) return;
    if (!texture) return hwfboUnbindAttachment(context, fb, attachment);
    if (ensureTextureTarget(context, hw, fb, attachment, texture, level, face)) hwfboUpdateAttachments(hw, fb);
    rebuild(context, fb);
}

void hwfboUnbindAttachment(GLContext* context, FramebufferObject* fb, uint32_t index) {
    HwContext* hw = hwctxOf(context);
    if (!hwfboIsUser(fb) || index >= kFramebufferAttachmentCount) return;
    fb->attachments[index].type = 0;
    HwFramebuffer* record = fb->hw;
    if (!hw || !record) return;
    const bool bound = isBoundDraw(context, fb) && hw->drawFramebuffer == record;
    if (index == kFramebufferDepthAttachment) {
        releaseView(hw, fb, bound, &record->depthView, 1, 0);
    } else if (index == kFramebufferStencilAttachment) {
        if (record->stencilView) {
            releaseView(hw, fb, bound, &record->stencilView, 2, 0);
        } else if (record->packedDepthStencil && record->depthView) {
            // The packed view served both: the stencil half goes, and with
            // it the view.
            if (bound) hwBindStencilTarget(hw, fb, nullptr, nullptr, 0, nullptr, record->depthView, 1);
            record->depthView = nullptr;
        }
    } else {
        const uint32_t count = std::min(fb->drawBufferCount, kHwColorTargets);
        for (uint32_t i = 0; i < count; ++i) {
            if (fb->drawBuffers[i] != GL_COLOR_ATTACHMENT0 + index) continue;
            if (record->targets[i] && record->targets[i] == record->readView) record->readView = nullptr;
            releaseView(hw, fb, bound, &record->targets[i], 0, i);
        }
    }
}

void hwfboMarkAttachmentUsage(HwContext*, FramebufferObject* fb) {
    if (!hwfboIsUser(fb)) return;
    for (FramebufferAttachment& a : fb->attachments) {
        TextureObject* t = textureOf(a);
        if (!t) continue;
        uint32_t level = a.level;
        uint32_t first = a.layered ? 0 : a.face;
        uint32_t last = a.layered ? std::max(t->faceCount, 1u) : a.face + 1;
        if (t->isView) {
            // What is drawn into a view lands in its storage owner's level
            // and layers, which the view's own records number the same way.
            const TextureParams& p = t->params;
            level += uint32_t(std::max(p.viewMinLevel, 0));
            first = (a.layered ? 0 : a.face) + uint32_t(std::max(p.viewMinLayer, 0));
            last = a.layered ? first + uint32_t(std::max(p.viewNumLayers, 1)) : first + 1;
            markDrawnLevel(t, level, first, last);
            for (uint32_t hops = 0; t->isView && t->viewParent && hops < 64; ++hops) t = t->viewParent;
            if (t->isView) continue;
        }
        markDrawnLevel(t, level, first, last);
    }
}

void hwfboMarkResourceTargetsDirty(GLContext* context, HwContext* hw, const RM_RESOURCE_V7Q* resource) {
    auto* fb = static_cast<FramebufferObject*>(context->drawFramebuffer);
    if (!hw || !resource || !hwfboIsUser(fb) || !resource->TargetBindingMask) return;
    const uint32_t mask = resource->TargetBindingMask;
    const uint32_t count = std::min(fb->drawBufferCount, kHwColorTargets);
    for (uint32_t i = 0; i < count; ++i)
        if (mask & (1u << i)) hw->dirty.outputDirty[8] |= uint8_t(1u << i);
    if (mask & RM_TARGET_BOUND_DEPTH) hw->dirty.outputDirty[2] |= 0x10;
    if (mask & RM_TARGET_BOUND_STENCIL) hw->dirty.outputDirty[3] |= 0x40;
}

void hwfboUnbindResourceViews(GLContext* context, HwContext* hw, RM_VIEW_V7Q* const* views,
                              FramebufferObject* framebuffer, uint32_t count) {
    if (!hw || !views) return;
    hwfboDropForgottenViews(hw);
    HwFramebuffer* record = hwfboIsUser(framebuffer) ? framebuffer->hw : &hw->windowFramebuffer;
    if (!record) return;
    auto gone = [&](const RM_VIEW_V7Q* view) {
        if (!view) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (views[i] && (views[i] == view || (view->pResource && views[i]->pResource == view->pResource)))
                return true;
        return false;
    };
    const bool bound = hw->drawFramebuffer == record;
    (void)context;
    for (uint32_t i = 0; i < kHwColorTargets; ++i)
        if (gone(record->targets[i])) releaseView(hw, framebuffer, bound, &record->targets[i], 0, i);
    if (gone(record->depthView)) releaseView(hw, framebuffer, bound, &record->depthView, 1, 0);
    if (gone(record->stencilView)) releaseView(hw, framebuffer, bound, &record->stencilView, 2, 0);
    if (gone(record->readView)) record->readView = nullptr;
    RM_BOUND_TARGETS_V7Q& b = hw->part.server.boundTargets;
    if (bound) {
        for (uint32_t i = 0; i < kHwColorTargets; ++i) b.color[i] = record->targets[i];
        b.depth = record->depthView;
        b.stencil = record->stencilView;
    }
}

namespace {

// One colour pair of the draw drawable's set, made with the format pair
// given where the buffer has none yet.
int ensureColourPair(GLContext* context, DrawableRecord* draw, DrawableBuffer& buffer,
                     const DrawableFormatPair& format) {
    if (buffer.resources) return 1;
    buffer.width = draw->width;
    buffer.height = draw->height;
    HwDrawableBufferRequest request{};
    request.buffer = &buffer;
    request.kind = kHwBufferColorPair;
    request.usageWord = draw->usageWord;
    request.subDevice = draw->subDevice;
    request.device = draw->device;
    request.samples = uint32_t(draw->visual.samples);
    request.sampleBuffers = uint32_t(draw->visual.sampleBuffers);
    if (buffer.formatIndex == 0 || buffer.formatIndex == kNoImage) buffer.formatIndex = format.index;
    buffer.deviceFormat = format.device;
    int32_t owner = 0;
    return hwCreateDrawableBuffers(context, &request, &owner);
}

}  // namespace

int hwfboEnsureDrawableAuxBuffer(GLContext* context) {
    DrawableRecord* draw = context ? context->drawDrawable : nullptr;
    auto* set = context ? static_cast<DrawableBufferSet*>(context->drawBuffers) : nullptr;
    if (!draw || !set) return 0;
    int ok = ensureColourPair(context, draw, set->buffers[kBufAux0], set->color);
    if (draw->visual.hasAccumBuffer && draw->width > 0 && draw->height > 0)
        ok &= ensureColourPair(context, draw, set->buffers[kBufAccum], set->accum);
    return ok;
}

void hwfboAfterMakeCurrent(GLContext*) {}

void hwfboBeforeRenderNoop(GLContext*) {}

// ---- Hooks --------------------------------------------------------------------

void hwfboUpdateDrawState(GLContext* context, FramebufferObject* framebuffer) {
    if (hwfboIsUser(framebuffer))
        hwfboBuildUserDrawState(context, framebuffer);
    else
        hwfboBuildWindowDrawState(context, framebuffer);
}

void hwfboRefreshReadState(GLContext* context, FramebufferObject* framebuffer) {
    if (hwfboIsUser(framebuffer))
        hwfboBuildUserReadState(context, framebuffer);
    else
        hwfboBuildWindowReadState(context, framebuffer);
}

void hwfboUpdateReadState(GLContext* context, FramebufferObject* framebuffer) {
    hwfboRefreshReadState(context, framebuffer);
    // Choosing a window's front buffer to read from always has the
    // drawables looked at again: its contents are the window system's.
    if (!hwfboIsUser(framebuffer) && (context->status & kCtxStatusFrontBufferRead))
        gRoomHooks.postEvent(context, kEventBuffersChanged, 0);
}

void hwfboDrawableResized(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return;
    hwfboDropForgottenViews(hw);
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    hwfboRecordOf(hw, draw);
    hwfboRecordOf(hw, read);
    hwfboUpdateDrawState(context, draw);
    hwfboRefreshReadState(context, read);
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    if (set && set->state && set->state->valid)
        context->status &= ~kCtxStatusFramebufferUnusable;
    else
        context->status |= kCtxStatusFramebufferUnusable;
}

void hwfboFrameEnd(GLContext* context) {
    hwfboUpdateDrawState(context, static_cast<FramebufferObject*>(context->drawFramebuffer));
    hwfboRefreshReadState(context, static_cast<FramebufferObject*>(context->readFramebuffer));
}

void hwfboBindDraw(GLContext* context, void*, FramebufferObject* framebuffer) {
    HwContext* hw = hwctxOf(context);
    HwFramebuffer* record = hwfboRecordOf(hw, framebuffer);
    if (!record) return;
    if (hwfboIsUser(framebuffer)) {
        ensureMissingTextureTargets(context, hw, framebuffer);
        hwfboUpdateAttachments(hw, framebuffer);
    }
    if (!hwfboIsEmpty(record) || hwfboIsUser(framebuffer) || hw->drawFramebuffer != record)
        hwfboUpdateDrawState(context, framebuffer);
}

void hwfboBindRead(GLContext* context, void*, FramebufferObject* framebuffer) {
    HwContext* hw = hwctxOf(context);
    HwFramebuffer* record = hwfboRecordOf(hw, framebuffer);
    if (!record) return;
    if (hwfboIsUser(framebuffer)) {
        ensureMissingTextureTargets(context, hw, framebuffer);
        hwfboUpdateAttachments(hw, framebuffer);
    }
    if (!hwfboIsEmpty(record) || hwfboIsUser(framebuffer) || hw->readFramebuffer != record)
        hwfboUpdateReadState(context, framebuffer);
}

int hwfboCheckStatus(GLContext* context, FramebufferObject* framebuffer) {
    HwContext* hw = hwctxOf(context);
    if (hwfboIsUser(framebuffer) && hwfboUpdateAttachments(hw, framebuffer) == 1) rebuild(context, framebuffer);
    return 1;
}

void hwfboFreePrivate(GLContext* context, FramebufferObject* framebuffer) {
    if (!framebuffer || !framebuffer->hw) return;
    if (HwContext* hw = hwctxOf(context)) {
        // Targets of a record that goes while bound are released first, so
        // that their resources still get their write fences.
        if (hw->drawFramebuffer == framebuffer->hw)
            hwSetDrawFramebuffer(context, hw, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, framebuffer);
        if (hw->drawFramebuffer == framebuffer->hw) hw->drawFramebuffer = nullptr;
        if (hw->readFramebuffer == framebuffer->hw) hw->readFramebuffer = nullptr;
    }
    free(framebuffer->hw);
    framebuffer->hw = nullptr;
}

uint64_t hwfboContextOp46(GLContext* context, uint32_t value, uint32_t flag) {
    if (flag) return 1u | uint64_t(value) << 32;
    const GLDevice* device = context ? context->services.device : nullptr;
    if (!device) return 0;
    const uint32_t w = uint32_t(device->defaultSwapInterval);
    return w == 0x80000000u ? uint32_t(device->fallbackSwapInterval) & 0xFF : w & 0xFF;
}
