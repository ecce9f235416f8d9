// The hardware view of a framebuffer: which render-target views receive
// colour, the depth and stencil views, the read view and the properties the
// clears and state emission need. The hardware context points at the record
// of the framebuffer bound for drawing.
#pragma once

#include <cstdint>

struct GLContext;
struct GLDevice;
struct HwContext;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;
struct FramebufferAttachment;

constexpr uint32_t kHwColorTargets = 8;

struct HwFramebuffer {
    RM_VIEW_V7Q* targets[kHwColorTargets];  // by position; window framebuffers packed from 0
    RM_VIEW_V7Q* depthView;                 // depth, or packed depth-stencil
    RM_VIEW_V7Q* stencilView;
    RM_VIEW_V7Q* readView;
    uint8_t packedDepthStencil;  // the stencil is cleared through the depth view
    uint32_t width, height;
    uint32_t sampleCode;
    uint8_t yInverted;  // origin at the top: a window of a y-inverted drawable
    // Bit i: colour target i holds integers / is rendered in a float format.
    uint8_t integerTargets;
    uint8_t floatTargets;
    // Bit i: colour target i holds a GL alpha the chip format has no alpha
    // channel for: in its red channel (an alpha-only image), or in its
    // green channel beside the luminance in red (a luminance-alpha one).
    uint8_t alphaInRedTargets;
    uint8_t alphaInGreenTargets;
    uint32_t drawBufferIndex[kHwColorTargets];  // GL draw-buffer slot of each target
    uint8_t readInteger, readFloat;
};

// The window's colour buffer the hardware renders into while the drawable's
// buffers carry no GPU resources of their own: one driver render target of
// the drawable's size and the loader buffer's pixel format, made on demand.
struct HwWindowTarget {
    RM_RESOURCE_V7Q* resource;
    RM_VIEW_V7Q* view;
    uint32_t width, height;
    uint32_t format;  // Hw_Surf_Format
};

// A renderbuffer's storage: its resource block and its one view (a render
// target, or a depth-stencil view for depth and stencil formats).
struct HwResourceBlock;
struct __SvcAllocation;

struct HwRenderbuffer {
    HwResourceBlock* block;
    RM_VIEW_V7Q* view;
    // The EGL image's memory the resource was made over (null: memory of
    // its own), held until the resource goes.
    __SvcAllocation* importedAllocation;
};

struct FramebufferObject;
struct RenderbufferObject;
struct TextureObject;

// ---- Hooks of the GL side (the framebuffer may be null: the window) ----

void hwfboUpdateDrawState(GLContext* context, FramebufferObject* framebuffer);
// A new read buffer: the read state built again; a window's front buffer
// also asks for the drawables to be looked at again.
void hwfboUpdateReadState(GLContext* context, FramebufferObject* framebuffer);
// Both updates on the bound framebuffers, then status 0x10000 from the
// draw drawable's buffer set.
void hwfboDrawableResized(GLContext* context);
void hwfboFrameEnd(GLContext* context);
void hwfboBindDraw(GLContext* context, void* ignored, FramebufferObject* framebuffer);
void hwfboBindRead(GLContext* context, void* ignored, FramebufferObject* framebuffer);
// Always 1: complete as far as the hardware is concerned.
int hwfboCheckStatus(GLContext* context, FramebufferObject* framebuffer);
void hwfboAttachRenderbuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment,
                             RenderbufferObject* renderbuffer);
void hwfboAttachTexture(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment, TextureObject* texture,
                        uint32_t level, uint32_t face);
void hwfboFreePrivate(GLContext* context, FramebufferObject* framebuffer);
// Does nothing: nothing is prepared before a render.
void hwfboBeforeRenderNoop(GLContext* context);
// (1, value) with a flag; else the device's swap-interval word's low byte.
uint64_t hwfboContextOp46(GLContext* context, uint32_t value, uint32_t flag);

// ---- Operations of the hardware layer ----

// The record of a framebuffer: the context's window record for the window
// (null or name 0); a user framebuffer's own, made zeroed when missing
// (null when it cannot be made).
HwFramebuffer* hwfboRecordOf(HwContext* hw, FramebufferObject* framebuffer);
// Whether a framebuffer is a user framebuffer (has a name).
bool hwfboIsUser(const FramebufferObject* framebuffer);
// The window's draw and read states from the draw and read drawables.
void hwfboBuildWindowDrawState(GLContext* context, FramebufferObject* framebuffer);
void hwfboBuildWindowReadState(GLContext* context, FramebufferObject* framebuffer);
// The read state built again for the drawables and attachments there are
// now (after a revalidation, a frame end or make-current), the read buffer
// unchanged.
void hwfboRefreshReadState(GLContext* context, FramebufferObject* framebuffer);
// A user framebuffer's draw and read states from its attachments.
void hwfboBuildUserDrawState(GLContext* context, FramebufferObject* framebuffer);
void hwfboBuildUserReadState(GLContext* context, FramebufferObject* framebuffer);
// The same, stored into the record and programmed only when bound.
void hwfboBuildColorTargets(GLContext* context, FramebufferObject* framebuffer);
void hwfboBuildReadSources(GLContext* context, FramebufferObject* framebuffer);
// Views of the attachments' resources; 0 when a level's storage cannot be
// made, else 1.
int hwfboUpdateAttachments(HwContext* hw, FramebufferObject* framebuffer);
// The same for a framebuffer a blit reads or writes, its texture
// attachments included: each attached level gets its view (an image given
// to the level after it was attached has none yet) and the framebuffer's
// records name the views of the levels attached now.
void hwfboUpdateBlitAttachments(GLContext* context, FramebufferObject* framebuffer);
void hwfboUnbindAttachment(GLContext* context, FramebufferObject* framebuffer, uint32_t index);
// After drawing into a framebuffer: its texture levels now live in the
// GPU resource and their CPU copies are stale.
void hwfboMarkAttachmentUsage(HwContext* hw, FramebufferObject* framebuffer);
// After an upload into a resource bound as a target of the bound user
// framebuffer: its target slots are written again.
void hwfboMarkResourceTargetsDirty(GLContext* context, HwContext* hw, const RM_RESOURCE_V7Q* resource);
// Whether the attached object has a packed depth-stencil surface format.
bool hwfboAttachmentResource(const FramebufferAttachment* attachment);
// The view an attachment's image is reached through: colour, or the depth
// or stencil view of a depth or stencil attachment (index 8 or 9). A
// texture's level gets its view first. Null when there is no image.
RM_VIEW_V7Q* hwfboAttachmentView(GLContext* context, HwContext* hw, const FramebufferAttachment& attachment,
                                 uint32_t index);
bool isDepthStencilSurfaceFormat(uint32_t format);
// Makes the draw drawable's auxiliary buffer, and its accumulation pair
// when the visual has one, where missing; 1 or 0.
int hwfboEnsureDrawableAuxBuffer(GLContext* context);
// The front (GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_FRONT) or back (GL_BACK_LEFT,
// GL_BACK_RIGHT, GL_BACK, GL_LEFT, GL_RIGHT) colour buffer a GL buffer enum
// names in a drawable's buffer set; null for any other enum or a buffer
// without resources.
struct HwDrawableResources;
HwDrawableResources* hwfboWindowColourBuffer(const void* buffers, uint32_t buffer);
// The last step of make-current.
void hwfboAfterMakeCurrent(GLContext* context);
// Whether a framebuffer record has nothing bound.
bool hwfboIsEmpty(const HwFramebuffer* record);
// Removes views (and every view of their resources) from the framebuffer's
// current target set; targets of the bound framebuffer are released.
void hwfboUnbindResourceViews(GLContext* context, HwContext* hw, RM_VIEW_V7Q* const* views,
                              FramebufferObject* framebuffer, uint32_t count);
// Drawable buffers are freed by whichever context changes the drawable:
// every live hardware context of the device the views were made on drops
// them from its window record and bound targets (by pointer; the views may
// be freed right after). A context current on another thread drops them
// itself, before it next binds, clears or draws (hw_view_forgetting.h).
// Contexts of other devices cannot hold them and are not touched.
void hwfboForgetViews(const GLDevice* device, RM_VIEW_V7Q* const* views, uint32_t count);
// Frees the window target of a hardware context.
void hwfboFreeWindowTarget(HwContext* hw);
