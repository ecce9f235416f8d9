// Render-target binding: the switch of the hardware context from the
// framebuffer record it programmed last to a new one. Each target's view is
// patched to its attachment, every bound resource keeps its binding mask and
// writer counts (the chip layer records the unit's fence as the resource's
// last write when its last binding of a kind goes), and exactly the dirty
// bits the change needs are set.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwFramebuffer;
struct FramebufferObject;
struct RM_VIEW_V7Q;

struct HwTargetExtents {
    uint32_t width, height;
    uint32_t sampleCode;
};

// Binds a draw framebuffer (window or user).
void hwSetDrawFramebuffer(GLContext* context, HwContext* hw, uint8_t yInverted, uint32_t integerMask,
                          uint32_t floatMask, uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth,
                          RM_VIEW_V7Q* stencil, HwFramebuffer* record, uint32_t ignored,
                          FramebufferObject* framebuffer);
// The same for a framebuffer that may not be bound: the record is always
// updated, the hardware only when the framebuffer is the bound draw one.
void hwfboEmitColorTargets(GLContext* context, HwContext* hw, uint8_t yInverted, uint32_t integerMask,
                           uint32_t floatMask, uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth,
                           RM_VIEW_V7Q* stencil, HwFramebuffer* record, FramebufferObject* framebuffer);
void hwSetReadFramebuffer(GLContext* context, HwContext* hw, uint8_t yInverted, uint8_t readInteger, uint8_t readFloat,
                          uint8_t packed, RM_VIEW_V7Q* readView, RM_VIEW_V7Q* depth, RM_VIEW_V7Q* stencil,
                          HwFramebuffer* record, FramebufferObject* framebuffer);

// Per-target steps (a null new view unbinds).
void hwBindColorTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newView, RM_VIEW_V7Q* oldView,
                       uint32_t slot);
void hwBindDepthTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newView, RM_VIEW_V7Q* oldView);
void hwBindStencilTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newStencil, RM_VIEW_V7Q* newDepth,
                         uint8_t newPacked, RM_VIEW_V7Q* oldStencil, RM_VIEW_V7Q* oldDepth, uint8_t oldPacked);

// Patch a view to its attachment's level, face or layer and layer count;
// true when the view changed.
bool hwDescribeColorAttachment(HwContext* hw, FramebufferObject* framebuffer, uint32_t slot, RM_VIEW_V7Q* view,
                               bool useDrawBuffer);
bool hwDescribeDepthAttachment(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* view);
bool hwDescribeStencilAttachment(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* view);

// Smallest size over the colour views below count and the reference view
// (depth, else stencil, else the last colour view), with its sample code.
HwTargetExtents hwComputeTargetExtents(RM_VIEW_V7Q* const* views, uint32_t count, RM_VIEW_V7Q* depth,
                                       RM_VIEW_V7Q* stencil, const FramebufferObject* framebuffer);
// Marks what depends on the origin and on which targets hold integers or
// floats, when the masks differ from the old record's.
void hwCompareTargetFlags(HwContext* hw, uint8_t yInverted, uint32_t integerMask, uint32_t floatMask,
                          const HwFramebuffer* next, const HwFramebuffer* old);
void hwCompareTargetSize(HwContext* hw, uint32_t width, uint32_t height, uint32_t sampleCode, const HwFramebuffer* old,
                         const HwFramebuffer* next);

// The colour slots a binding walks: the draw-buffer count of the
// framebuffer (the context's for the window), widened to the positions
// either record fills.
uint32_t hwColorSlotCount(const GLContext* context, const FramebufferObject* framebuffer, const HwFramebuffer* a,
                          const HwFramebuffer* b);

// The first make-current of a hardware context: every state group and
// cached word is written again by the next draw.
void hwMarkAllStateDirty(GLContext* context, HwContext* hw);
