// Framebuffer and renderbuffer objects: what the state validation and the
// hardware layer read of a user framebuffer (its completeness results, ten
// attachments, draw buffers and read buffer) and of a renderbuffer (its
// format and hardware record). The context's bound draw and read
// framebuffers point at one of these; null (or name 0) stands for the
// window-system framebuffer.
#pragma once

#include <cstdint>

#include "gl/objects/named_object.h"

struct HwFramebuffer;
struct HwRenderbuffer;

// Attachment positions: eight colour attachments, then depth and stencil.
constexpr uint32_t kFramebufferColorAttachments = 8;
constexpr uint32_t kFramebufferDepthAttachment = 8;
constexpr uint32_t kFramebufferStencilAttachment = 9;
constexpr uint32_t kFramebufferAttachmentCount = 10;

struct FramebufferAttachment {
    uint32_t type;  // GL_TEXTURE, GL_RENDERBUFFER, or 0 when nothing is attached
    uint32_t name;  // of the attached object
    uint32_t level;
    uint32_t face;
    void* object;  // TextureObject or RenderbufferObject
    uint32_t layer;
    uint8_t layered;
    uint8_t integer;  // the attached image has an integer format
    uint8_t unsignedInteger, signedInteger;
    uint8_t floating;  // the attached image has a float format
};

struct FramebufferObject {
    NamedObject head;
    uint32_t status;       // GL_FRAMEBUFFER_COMPLETE when complete
    uint32_t changeCount;  // draw- and read-buffer changes
    // Set by the completeness check (0 while incomplete): an attachment has
    // GL_INT or GL_UNSIGNED_INT components / float or half-float components.
    uint8_t integerAttachment;
    uint8_t floatAttachment;
    int32_t samples;        // 1 while incomplete
    int32_t sampleBuffers;  // 0 while incomplete
    HwFramebuffer* hw;      // made by the hardware layer when first bound or attached to
    FramebufferAttachment attachments[kFramebufferAttachmentCount];
    uint32_t drawBuffers[kFramebufferColorAttachments];  // GL_COLOR_ATTACHMENTi or 0
    uint32_t readBuffer;
    uint32_t drawBufferCount;
    uint32_t defaultWidth, defaultHeight;
};

struct RenderbufferObject {
    NamedObject head;
    uint32_t requestedFormat;  // FormatIndex asked for
    uint32_t formatIndex;      // FormatIndex stored; 413 before storage is given
    HwRenderbuffer* hw;
};
