// Framebuffer and renderbuffer objects: the records, the context's
// framebuffer module (the window-system framebuffer and the default
// renderbuffer that name 0 stands for, the renderbuffer binding) and the
// operations behind the framebuffer and renderbuffer entry functions. The
// context's bound draw and read framebuffers point at one of these records;
// name 0 is the window-system framebuffer.
#pragma once

#include <cstdint>

#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/context/named_object.h"

struct GLContext;
struct HwFramebuffer;
struct HwRenderbuffer;
struct TextureObject;

// Attachment positions: eight colour attachments, then depth and stencil;
// kFramebufferDepthStencil stands for both of the last two.
constexpr uint32_t kFramebufferColorAttachments = 8;
constexpr uint32_t kFramebufferDepthAttachment = 8;
constexpr uint32_t kFramebufferStencilAttachment = 9;
constexpr uint32_t kFramebufferAttachmentCount = 10;
constexpr int32_t kFramebufferDepthStencil = 10;

// head.flags bits of both kinds.
constexpr uint32_t kFramebufferDeletePending = 1u << 0;
constexpr uint32_t kFramebufferCompletenessKnown = 1u << 8;
constexpr uint32_t kFramebufferComplete = 1u << 9;

struct FramebufferAttachment {
    uint32_t type;  // GL_TEXTURE, GL_RENDERBUFFER, or 0 when nothing is attached
    uint32_t name;  // of the attached object
    uint32_t level;
    int32_t width, height, depth;  // of the image or renderbuffer when attached
    int32_t border;
    uint32_t formatIndex;         // the level's FormatIndex or the renderbuffer's requested one
    uint32_t storageFormatIndex;  // the level's second FormatIndex
    uint32_t face;                // cube face, or the layer of an array texture
    void* object;                 // TextureObject or RenderbufferObject
    uint32_t layer;               // slice of a 3D texture
    uint8_t layered;
    uint8_t srgb;
    uint8_t integer;  // the attached image has an integer format
    uint8_t unsignedInteger, signedInteger;
    uint8_t floating;  // the attached image has a float format
};

struct FramebufferObject {
    NamedObject head;        // flags: kFramebuffer* bits
    int32_t referenceCount;  // draw and read bindings over the share group
    uint32_t status;         // GL_FRAMEBUFFER_COMPLETE when complete
    uint32_t changeCount;    // attachment, parameter and draw/read-buffer changes
    // Set by the completeness check (0 while incomplete): an attachment has
    // GL_INT or GL_UNSIGNED_INT components / float or half-float components.
    uint8_t integerAttachment;
    uint8_t floatAttachment;
    uint8_t fixedSampleLocations;
    int32_t width, height;  // the smallest attachment, from the last complete check
    int32_t samples;        // 1 while incomplete
    int32_t sampleBuffers;  // the multisample flag; 0 while incomplete
    HwFramebuffer* hw;      // made by the hardware layer when first bound or attached to
    FramebufferAttachment attachments[kFramebufferAttachmentCount];
    uint32_t drawBuffers[kFramebufferColorAttachments];  // GL_COLOR_ATTACHMENTi or 0
    uint32_t readBuffer;
    uint32_t drawBufferCount;
    uint32_t defaultWidth, defaultHeight;
    uint32_t defaultLayers, defaultSamples;
    uint8_t defaultFixedSampleLocations;
};

struct RenderbufferObject {
    NamedObject head;        // flags bit 0: delete pending
    int32_t referenceCount;  // attachments and the renderbuffer binding
    BufferUserNode* users;   // framebuffers attaching it
    int32_t width, height;
    uint32_t internalFormat;  // GL_RGBA (GL_RGBA4 in GL ES) until storage is given
    int32_t samples;
    int32_t multisample;       // storage made by a multisample command
    uint32_t requestedFormat;  // FormatIndex asked for; kFormatNone before storage is given
    uint32_t formatIndex;      // FormatIndex stored; kFormatNone before storage is given
    HwRenderbuffer* hw;
    uint8_t fromEglImage;
    void* eglImageDescription;  // owned, freed with the renderbuffer
};

// The framebuffer module of a context (GLContext::modules.framebuffers).
struct FramebufferState {
    FramebufferObject windowFramebuffer;     // name 0
    RenderbufferObject defaultRenderbuffer;  // name 0
    RenderbufferObject* boundRenderbuffer;
    uint32_t drawChangeSeen, readChangeSeen;  // change counts last passed to the hardware layer
};

void initFramebufferObject(GLContext* context, FramebufferObject* framebuffer, uint32_t name);
void initRenderbufferObject(GLContext* context, RenderbufferObject* renderbuffer, uint32_t name);
void releaseDefaultRenderbuffer(GLContext* context);

void implGenFramebuffers(GLContext* context, int32_t n, uint32_t* names);
void implGenRenderbuffers(GLContext* context, int32_t n, uint32_t* names);
void implCreateFramebuffers(GLContext* context, int32_t n, uint32_t* names);
void implCreateRenderbuffers(GLContext* context, int32_t n, uint32_t* names);
FramebufferObject* implIsFramebuffer(GLContext* context, uint32_t name);
RenderbufferObject* implIsRenderbuffer(GLContext* context, uint32_t name);
void implDeleteFramebuffers(GLContext* context, int32_t n, const uint32_t* names);
void implDeleteRenderbuffers(GLContext* context, int32_t n, const uint32_t* names);
// target: GL_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER or GL_READ_FRAMEBUFFER.
void implBindFramebuffer(GLContext* context, uint32_t target, uint32_t name);
void bindFramebufferForward(GLContext* context, uint32_t target, uint32_t name);
void implBindRenderbuffer(GLContext* context, uint32_t target, uint32_t name);
// Drops one binding reference; the last one frees a delete-pending object.
void releaseFramebufferObject(GLContext* context, FramebufferObject* framebuffer);
void implDiscardFramebuffer(GLContext* context, uint32_t target, int32_t count, const uint32_t* attachments);

// The attachment enum's position (kFramebufferDepthStencil for both depth
// and stencil), -1 for anything else.
int32_t framebufferAttachmentIndex(uint32_t attachment);
// Empties one attachment point (the format and size fields stay).
void clearAttachment(GLContext* context, FramebufferObject* framebuffer, uint32_t index);
// Lets the framebuffer's hold on an object go after its point was cleared.
void detachAttachment(GLContext* context, FramebufferObject* framebuffer, uint32_t type, void* object,
                      bool dropReference);
// Attaches a renderbuffer (or null: detaches) at index 0-9 or
// kFramebufferDepthStencil.
void framebufferRenderbufferCommon(GLContext* context, FramebufferObject* framebuffer, int32_t index,
                                   RenderbufferObject* renderbuffer);
// Attaches a texture image (or null: detaches) at index 0-9 or
// kFramebufferDepthStencil. face is the cube face or the array layer,
// layer the slice of a 3D texture. In a GL ES 2.0-3.x context with
// workaround code 8 a level whose format cannot be rendered records
// GL_INVALID_OPERATION and changes nothing.
void framebufferTextureCommon(GLContext* context, FramebufferObject* framebuffer, int32_t index, TextureObject* texture,
                              int32_t level, uint32_t face, uint32_t layer, bool layered);

// The operations behind the attachment commands. They take what the entry
// functions pass: the bound framebuffer of the target (GL_FRAMEBUFFER: the
// draw binding) or the named record, and the texture or renderbuffer record
// the entry looked up (null: detach). The window-system framebuffer and a
// missing record take no attachment.
void implFramebufferTexture1D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t textarget,
                              uint32_t texture, int32_t level, TextureObject* object);
void implFramebufferTexture2D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t textarget,
                              uint32_t texture, int32_t level, TextureObject* object, uint32_t face);
void implFramebufferTexture3D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t textarget,
                              uint32_t texture, int32_t level, int32_t zoffset, TextureObject* object);
void implFramebufferTextureLayer(GLContext* context, uint32_t target, uint32_t attachment, uint32_t texture,
                                 int32_t level, int32_t layer, TextureObject* object);
// attachmentIndex: already mapped by the entry function.
void implFramebufferTexture(GLContext* context, uint32_t target, uint32_t attachment, uint32_t texture, int32_t level,
                            TextureObject* object, int32_t attachmentIndex);
// GL_FRAMEBUFFER attaches to the draw binding and to a different read
// binding.
void implFramebufferTextureFace(GLContext* context, uint32_t target, uint32_t attachment, uint32_t texture,
                                int32_t level, uint32_t faceIndex, TextureObject* object);
void implFramebufferRenderbuffer(GLContext* context, uint32_t target, uint32_t attachment, uint32_t renderbuffertarget,
                                 uint32_t renderbuffer, RenderbufferObject* object);
void implNamedFramebufferRenderbuffer(GLContext* context, uint32_t framebuffer, uint32_t attachment,
                                      uint32_t renderbuffertarget, uint32_t renderbuffer, FramebufferObject* record,
                                      RenderbufferObject* object);
void implNamedFramebufferTexture(GLContext* context, uint32_t framebuffer, uint32_t attachment, uint32_t texture,
                                 int32_t level, bool layered, TextureObject* object, FramebufferObject* record);
// arrayLayer for 1D/2D/cube-map arrays and 2D multisample arrays, slice for
// 3D textures; the entry function splits the layer.
void implNamedFramebufferTextureLayer(GLContext* context, uint32_t framebuffer, uint32_t attachment, uint32_t texture,
                                      int32_t level, int32_t layer, TextureObject* object, FramebufferObject* record,
                                      int32_t arrayLayer, int32_t slice);
// glFramebufferTexture2DMultisampleEXT: makes its own checks.
void implFramebufferTexture2DMultisample(GLContext* context, uint32_t target, uint32_t attachment, uint32_t textarget,
                                         uint32_t texture, int32_t level, int32_t samples);

// Whether the format can be rendered to, for colour use or for depth and
// stencil use, by the rules of the context's API.
bool isFormatRenderable(const GLContext* context, FormatIndex format, bool colour);
// The integer, sign and float flags of an attachment from a storage format.
void setAttachmentFormatFlags(FramebufferAttachment* attachment, FormatIndex storageFormat);
// The draw (GL_DRAW_FRAMEBUFFER, GL_FRAMEBUFFER) or read binding; null for
// another target.
FramebufferObject* boundFramebufferFor(GLContext* context, uint32_t target);
// Clears the completeness verdict and advances the change count.
void invalidateFramebufferObject(FramebufferObject* framebuffer);
