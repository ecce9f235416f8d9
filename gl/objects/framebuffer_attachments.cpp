// Attachments and the holds they keep: attaching and detaching texture
// images and renderbuffers at the ten points of a framebuffer object, the
// per-attachment format flags, and the deletion of a renderbuffer, whose
// name is free at once while framebuffers not bound here keep the record
// alive until they let it go.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

#include "gl/context/pending_vertices.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

bool holdsObject(const FramebufferObject* framebuffer, const void* object) {
    for (const FramebufferAttachment& a : framebuffer->attachments)
        if (a.type && a.object == object) return true;
    return false;
}

void attachOne(GLContext* context, FramebufferObject* framebuffer, uint32_t index, RenderbufferObject* renderbuffer) {
    FramebufferAttachment& a = framebuffer->attachments[index];
    if (renderbuffer && a.type == GL_RENDERBUFFER && a.object == renderbuffer && a.width == renderbuffer->width &&
        a.height == renderbuffer->height && a.formatIndex == renderbuffer->requestedFormat)
        return;
    const uint32_t oldType = a.type;
    void* oldObject = a.object;
    clearAttachment(context, framebuffer, index);
    if (renderbuffer) {
        a.type = GL_RENDERBUFFER;
        a.object = renderbuffer;
        a.name = renderbuffer->head.name;
        a.width = renderbuffer->width;
        a.height = renderbuffer->height;
        a.formatIndex = renderbuffer->requestedFormat;
        a.storageFormatIndex = renderbuffer->formatIndex;
        setAttachmentFormatFlags(&a, renderbuffer->formatIndex);
        if (renderbuffer->head.name) ++renderbuffer->referenceCount;
        // The list only serves releases: without its node the attachment stands.
        bufferUserAdd(&renderbuffer->users, framebuffer);
    }
    if (oldType) detachAttachment(context, framebuffer, oldType, oldObject, true);
    invalidateFramebufferObject(framebuffer);
    if (context->hooks.FramebufferRenderbuffer)
        context->hooks.FramebufferRenderbuffer(context, framebuffer, index, renderbuffer);
}

void freeRenderbuffer(GLContext* context, RenderbufferObject* renderbuffer) {
    if (context->hooks.FreeRenderbufferPrivate) context->hooks.FreeRenderbufferPrivate(context, renderbuffer);
    free(renderbuffer->eglImageDescription);
    while (BufferUserNode* node = renderbuffer->users) {
        renderbuffer->users = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
    }
    namedObjectFree(&renderbuffer->head);
}

void detachFromBound(GLContext* context, FramebufferObject* framebuffer, RenderbufferObject* renderbuffer) {
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        const FramebufferAttachment& a = framebuffer->attachments[i];
        if (a.type == GL_RENDERBUFFER && a.object == renderbuffer) attachOne(context, framebuffer, i, nullptr);
    }
}

// The per-context reference count of a texture while its name table is
// shared; null otherwise.
int32_t* contextCount(GLContext* context, TextureObject* texture) {
    const NameTable* table = context->names.textures;
    if (!table || table->sharingContexts <= 1 || !texture->contextBindCounts) return nullptr;
    const uint32_t slot = uint32_t(context->slotIndex);
    return slot < texture->contextBindCountsCapacity ? &texture->contextBindCounts[slot] : nullptr;
}

void holdTexture(GLContext* context, TextureObject* texture) {
    ++texture->refCount;
    if (int32_t* count = contextCount(context, texture)) ++*count;
}

// Drops one reference; the last one of this context in a shared table
// lets the context's uses go, the last of all frees a deleted texture.
void dropTexture(GLContext* context, TextureObject* texture) {
    if (texture->refCount > 0) --texture->refCount;
    int32_t* count = contextCount(context, texture);
    if (count && *count > 0) --*count;
    const NameTable* table = context->names.textures;
    if (count && *count == 0 && table && table->refCount > 1) releaseTextureContextUses(context, texture);
    if (texture->refCount == 0 && (texture->head.flags & kTextureDeleteRequested))
        releaseTextureObject(context, texture);
}

bool isEs2To3(const GLContext* context) { return context->api == kApiGles2 && context->major >= 2; }

// The image whose layer the hardware is told about must exist: a 3D slice
// below the depth, an array layer below the layer count of the base level.
bool layerInsideTexture(const TextureObject* texture, uint32_t face, uint32_t layer) {
    // A view's base level is numbered as its owner's, its first layer's
    // record being the first it has; it holds its own layers only.
    const uint32_t first = texture->isView && texture->params.viewMinLayer > 0 ? texture->params.viewMinLayer : 0;
    const TextureImage* base = textureImage(texture, first, uint32_t(texture->params.effectiveBaseLevel));
    const uint32_t layers = texture->isView ? uint32_t(std::max(texture->params.viewNumLayers, 0))
                            : base          ? uint32_t(std::max(base->layerCount, 0))
                                            : 0;
    switch (texture->targetIndex) {
    case kTexture3D: return base && layer < uint32_t(base->depth);
    case kTexture1DArray:
    case kTexture2DArray:
    case kTextureCubeMapArray: return base && face < layers;
    default: return true;
    }
}

// Internal formats that GL ES applications with workaround code 8 attach
// although the format table does not render them.
bool esWorkaroundAttachable(const GLContext* context, uint32_t internalFormat, FormatIndex format) {
    switch (internalFormat) {
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_R16F:
    case GL_RG16F:
    case GL_R32F:
    case GL_RG32F:
    case GL_R11F_G11F_B10F:
        if (extIsEnabled(context, "GL_EXT_color_buffer_float")) return true;
        break;
    case GL_ALPHA8:
    case GL_LUMINANCE8:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE8_ALPHA8:
    case GL_RGB10:
        if (extIsEnabled(context, "GL_OES_required_internalformat") ||
            extIsEnabled(context, "GL_EXT_required_internalformat"))
            return true;
        break;
    case GL_RGB32I:
    case GL_RGB32UI:
    case GL_RGB16I:
    case GL_RGB16UI:
    case GL_RGB8I:
    case GL_RGB8UI:
    case GL_ALPHA:
    case GL_RGB:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_R8_SNORM:
    case GL_RG8_SNORM:
    case GL_RGB8_SNORM:
    case GL_RGBA8_SNORM:
    case GL_RGB9_E5:
    case GL_SRGB8:
    case GL_RGB16F: return true;
    default: break;
    }
    if ((internalFormat == GL_R16F || internalFormat == GL_RG16F) &&
        extIsEnabled(context, "GL_EXT_color_buffer_half_float"))
        return true;
    if (format == kFormatR11fG11fB10f && extIsEnabled(context, "GL_NV_packed_float")) return true;
    return format == kFormatNone;
}

// The workaround-8 refusal of a level: GL_INVALID_OPERATION recorded.
bool esWorkaroundRefuses(GLContext* context, const TextureImage* image) {
    if (!image) return false;
    const FormatIndex format = image->formatIndex;
    const uint32_t internalFormat = image->internalFormat;
    const FormatDesc& d = formatDesc(format);
    const bool colour = d.red.bits || d.green.bits || d.blue.bits || d.alpha.bits || d.luminance.bits;
    const bool renderable = isFormatRenderable(context, format, colour);
    if (!renderable) return !esWorkaroundAttachable(context, internalFormat, format);
    if (format == kFormatRgba32f && internalFormat == GL_RGBA && context->major <= 2) return true;
    if (extIsEnabled(context, "GL_EXT_texture_type_2_10_10_10_REV")) {
        if (format == kFormatRgb10A2Ui && internalFormat == GL_RGB &&
            (context->major == 2 || (context->major == 3 && context->minor == 0)))
            return true;
        if (format == kFormatRgb10A2 && (internalFormat == GL_RGB || internalFormat == GL_RGBA) && context->major <= 2)
            return true;
    }
    return false;
}

void attachTextureOne(GLContext* context, FramebufferObject* framebuffer, uint32_t index, TextureObject* texture,
                      int32_t level, uint32_t face, uint32_t layer, bool layered) {
    FramebufferAttachment& a = framebuffer->attachments[index];
    const TextureImage* image = texture ? textureViewImage(texture, face, uint32_t(level)) : nullptr;
    const FormatIndex storage = image ? image->storageFormatIndex : kFormatNone;
    if (texture && a.type == GL_TEXTURE && a.object == texture && !texture->eglImageBacked &&
        a.storageFormatIndex == storage && a.border == (image ? image->border : 0) &&
        a.width == (image ? image->width : 0) && a.height == (image ? image->height : 0) &&
        a.depth == (image ? image->depth : 0) && a.face == face && a.level == uint32_t(level) && a.layer == layer &&
        a.layered == uint8_t(layered))
        return;
    const uint32_t oldType = a.type;
    const uint32_t oldName = a.name;
    void* oldObject = a.object;
    clearAttachment(context, framebuffer, index);
    if (texture) {
        a.type = GL_TEXTURE;
        a.object = texture;
        a.name = texture->head.name;
        a.level = uint32_t(level);
        a.face = face;
        a.layer = layer;
        a.layered = layered;
        a.width = image ? image->width : 0;
        a.height = image ? image->height : 0;
        a.depth = image ? image->depth : 0;
        a.border = image ? image->border : 0;
        a.formatIndex = image ? image->formatIndex : kFormatNone;
        a.storageFormatIndex = storage;
        setAttachmentFormatFlags(&a, storage);
        if (texture->head.name && oldObject != texture) holdTexture(context, texture);
        bufferUserAdd(&texture->framebufferUsers, framebuffer);
    }
    // The same texture moved to another image keeps the reference it had.
    const bool sameTexture = texture && oldType == GL_TEXTURE && oldName == texture->head.name && oldObject == texture;
    if (oldType && !sameTexture) detachAttachment(context, framebuffer, oldType, oldObject, true);
    invalidateFramebufferObject(framebuffer);
    if (texture && !layerInsideTexture(texture, face, layer)) return;
    if (context->hooks.FramebufferTexture)
        context->hooks.FramebufferTexture(context, framebuffer, index, texture, uint32_t(level), face);
}

}  // namespace

void setAttachmentFormatFlags(FramebufferAttachment* a, FormatIndex storageFormat) {
    a->integer = a->unsignedInteger = a->signedInteger = a->floating = 0;
    if (storageFormat > kFormatEmpty) return;
    const FormatDesc& d = formatDesc(storageFormat);
    // Stencil decides only for formats without depth.
    const FormatChannel* channels[] = {&d.red,       &d.green,     &d.blue,  &d.alpha,
                                       &d.luminance, &d.intensity, &d.depth, d.depth.bits ? nullptr : &d.stencil};
    for (const FormatChannel* c : channels) {
        if (!c) continue;
        if (c->type == GL_UNSIGNED_INT) a->unsignedInteger = a->integer = 1;
        if (c->type == GL_INT) a->signedInteger = a->integer = 1;
    }
    a->floating = formatElementIsFloat(d.elementType);
}

FramebufferObject* boundFramebufferFor(GLContext* context, uint32_t target) {
    void* bound = nullptr;
    if (target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER) bound = context->drawFramebuffer;
    if (target == GL_READ_FRAMEBUFFER) bound = context->readFramebuffer;
    return static_cast<FramebufferObject*>(bound);
}

int32_t framebufferAttachmentIndex(uint32_t attachment) {
    if (attachment >= GL_COLOR_ATTACHMENT0 && attachment < GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return int32_t(attachment - GL_COLOR_ATTACHMENT0);
    if (attachment == GL_DEPTH_ATTACHMENT) return int32_t(kFramebufferDepthAttachment);
    if (attachment == GL_STENCIL_ATTACHMENT) return int32_t(kFramebufferStencilAttachment);
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) return kFramebufferDepthStencil;
    return -1;
}

void invalidateFramebufferObject(FramebufferObject* framebuffer) {
    framebuffer->head.flags &= ~(kFramebufferCompletenessKnown | kFramebufferComplete);
    ++framebuffer->changeCount;
}

void clearAttachment(GLContext*, FramebufferObject* framebuffer, uint32_t index) {
    FramebufferAttachment& a = framebuffer->attachments[index];
    a.type = a.name = a.level = a.face = a.layer = 0;
    a.object = nullptr;
    a.layered = 0;
}

void detachAttachment(GLContext* context, FramebufferObject* framebuffer, uint32_t type, void* object,
                      bool dropReference) {
    if (!type || !object) return;
    if (type == GL_TEXTURE) {
        auto* texture = static_cast<TextureObject*>(object);
        if (holdsObject(framebuffer, texture)) {
            if (dropReference && texture->head.name) dropTexture(context, texture);
            return;
        }
        if (texture->hwTexture && (texture->head.flags & kTextureDeleteRequested) &&
            context->hooks.TextureReleaseTargets)
            context->hooks.TextureReleaseTargets(context, texture);
        bufferUserRemove(&texture->framebufferUsers, framebuffer);
        if (texture->head.name) dropTexture(context, texture);
        return;
    }
    if (type != GL_RENDERBUFFER) return;
    auto* renderbuffer = static_cast<RenderbufferObject*>(object);
    if (holdsObject(framebuffer, renderbuffer)) {
        if (dropReference && renderbuffer->head.name) --renderbuffer->referenceCount;
        return;
    }
    const bool pending = renderbuffer->head.flags & kFramebufferDeletePending;
    if (renderbuffer->hw && pending && context->hooks.RenderbufferReleaseTargets)
        context->hooks.RenderbufferReleaseTargets(context, renderbuffer);
    bufferUserRemove(&renderbuffer->users, framebuffer);
    if (!renderbuffer->head.name) return;
    if (--renderbuffer->referenceCount == 0 && pending) releaseRenderbufferObject(context, renderbuffer);
}

void framebufferRenderbufferCommon(GLContext* context, FramebufferObject* framebuffer, int32_t index,
                                   RenderbufferObject* renderbuffer) {
    if (!framebuffer || index < 0 || index > kFramebufferDepthStencil) return;
    if (index == kFramebufferDepthStencil) {
        attachOne(context, framebuffer, kFramebufferDepthAttachment, renderbuffer);
        attachOne(context, framebuffer, kFramebufferStencilAttachment, renderbuffer);
    } else {
        attachOne(context, framebuffer, uint32_t(index), renderbuffer);
    }
}

void framebufferTextureCommon(GLContext* context, FramebufferObject* framebuffer, int32_t index, TextureObject* texture,
                              int32_t level, uint32_t face, uint32_t layer, bool layered) {
    if (!framebuffer || index < 0 || index > kFramebufferDepthStencil) return;
    if (texture && isEs2To3(context) && context->workaroundCode == 8 &&
        esWorkaroundRefuses(context, textureViewImage(texture, face, uint32_t(level))))
        return glRecordErrorIn(context, kGLInvalidOperation);
    if (index == kFramebufferDepthStencil) {
        attachTextureOne(context, framebuffer, kFramebufferDepthAttachment, texture, level, face, layer, layered);
        attachTextureOne(context, framebuffer, kFramebufferStencilAttachment, texture, level, face, layer, layered);
    } else {
        attachTextureOne(context, framebuffer, uint32_t(index), texture, level, face, layer, layered);
    }
}

bool releaseRenderbufferObject(GLContext* context, void* object) {
    auto* renderbuffer = static_cast<RenderbufferObject*>(object);
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    // Only the framebuffers bound here let go of it; others keep their hold.
    bool onDraw = false, onRead = false;
    for (BufferUserNode* node = renderbuffer->users; node; node = node->next) {
        onDraw |= draw && draw->head.name && node->item == draw;
        onRead |= read && read->head.name && read != draw && node->item == read;
    }
    // The record may go while the last of these detaches: hold it.
    ++renderbuffer->referenceCount;
    if (onDraw) detachFromBound(context, draw, renderbuffer);
    if (onRead) detachFromBound(context, read, renderbuffer);
    FramebufferState* state = context->modules.framebuffers;
    if (state && state->boundRenderbuffer == renderbuffer) {
        flushPendingVertices(context);
        // Our own hold keeps the record through the rebind.
        implBindRenderbuffer(context, GL_RENDERBUFFER, 0);
    }
    --renderbuffer->referenceCount;
    const bool namePending = !(renderbuffer->head.flags & kFramebufferDeletePending);
    renderbuffer->head.flags |= kFramebufferDeletePending;
    if (namePending && renderbuffer->head.name && context->names.renderbuffers)
        nameTableDeleteRange(context, context->names.renderbuffers, renderbuffer->head.name, 1);
    if (renderbuffer->referenceCount != 0) return true;
    freeRenderbuffer(context, renderbuffer);
    return true;
}
