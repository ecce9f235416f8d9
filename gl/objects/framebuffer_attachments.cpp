// Renderbuffer attachments and the holds they keep: attaching and
// detaching renderbuffers at the ten points of a framebuffer object, the
// per-attachment format flags, and the deletion of a renderbuffer, whose
// name is free at once while framebuffers not bound here keep the record
// alive until they let it go.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/dlist/dlist_flush.h"
#include "gl/draw/vcache_flush.h"
#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"

namespace {

bool holdsObject(const FramebufferObject* framebuffer, const void* object) {
    for (const FramebufferAttachment& a : framebuffer->attachments)
        if (a.type && a.object == object) return true;
    return false;
}

void addUser(BufferUserNode** list, void* user) {
    for (BufferUserNode* node = *list; node; node = node->next)
        if (node->item == user) return;
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) return;  // the list only serves releases; the attachment itself stands
    node->item = user;
    node->next = *list;
    *list = node;
}

void removeUser(BufferUserNode** list, void* user) {
    for (BufferUserNode** link = list; *link; link = &(*link)->next) {
        if ((*link)->item != user) continue;
        BufferUserNode* node = *link;
        *link = node->next;
        free(node);
        return;
    }
}

bool isFloatType(uint32_t type) {
    switch (type) {
    case GL_FLOAT:
    case GL_HALF_FLOAT:
    case 0x8D61:  // GL_HALF_FLOAT_OES
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return true;
    default: return false;
    }
}

// The integer, sign and float flags of an attachment from its storage
// format: stencil counts only for formats without depth.
void setFormatFlags(FramebufferAttachment* a, uint32_t storageFormat) {
    a->integer = a->unsignedInteger = a->signedInteger = a->floating = 0;
    if (storageFormat > kFormatEmpty) return;
    const FormatDesc& d = formatDesc(storageFormat);
    const FormatChannel* channels[] = {
        &d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.depth, d.depth.bits ? nullptr : &d.stencil};
    for (const FormatChannel* c : channels) {
        if (!c) continue;
        if (c->type == GL_UNSIGNED_INT) a->unsignedInteger = a->integer = 1;
        if (c->type == GL_INT) a->signedInteger = a->integer = 1;
    }
    a->floating = isFloatType(d.elementType);
}

FramebufferObject* boundFor(GLContext* context, uint32_t target) {
    void* bound = nullptr;
    if (target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER) bound = context->drawFramebuffer;
    if (target == GL_READ_FRAMEBUFFER) bound = context->readFramebuffer;
    return static_cast<FramebufferObject*>(bound);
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
        setFormatFlags(&a, renderbuffer->formatIndex);
        if (renderbuffer->head.name) ++renderbuffer->referenceCount;
        addUser(&renderbuffer->users, framebuffer);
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

}  // namespace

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
    if (!type || !object || type != GL_RENDERBUFFER) return;
    auto* renderbuffer = static_cast<RenderbufferObject*>(object);
    if (holdsObject(framebuffer, renderbuffer)) {
        if (dropReference && renderbuffer->head.name) --renderbuffer->referenceCount;
        return;
    }
    const bool pending = renderbuffer->head.flags & kFramebufferDeletePending;
    if (renderbuffer->hw && pending && context->hooks.RenderbufferReleaseTargets)
        context->hooks.RenderbufferReleaseTargets(context, renderbuffer);
    removeUser(&renderbuffer->users, framebuffer);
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

void implFramebufferRenderbuffer(GLContext* context, uint32_t target, uint32_t attachment,
                                 RenderbufferObject* renderbuffer) {
    FramebufferObject* framebuffer = boundFor(context, target);
    // The window-system framebuffer takes no attachments.
    if (!framebuffer || framebuffer->head.name == 0) return;
    framebufferRenderbufferCommon(context, framebuffer, framebufferAttachmentIndex(attachment), renderbuffer);
}

void implNamedFramebufferRenderbuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment,
                                      RenderbufferObject* renderbuffer) {
    if (!framebuffer || framebuffer->head.name == 0) return;
    framebufferRenderbufferCommon(context, framebuffer, framebufferAttachmentIndex(attachment), renderbuffer);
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
        if (context->beginEnd == kBeginEndListVerticesPending)
            dlist_flush_vertices(context);
        else if (context->beginEnd == kBeginEndVcachePending)
            vcacheFlushVertices(context);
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
