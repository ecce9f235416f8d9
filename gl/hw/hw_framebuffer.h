// The hardware view of a framebuffer: which render-target views receive
// colour, the depth and stencil views, the read view and the properties the
// clears and state emission need. The hardware context points at the record
// of the framebuffer bound for drawing.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;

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
    uint8_t integerTargets;
    uint8_t floatTargets;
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

// The draw state of the window-system framebuffer, built from the context's
// draw drawable: the colour target (the back buffer of a double-buffered
// drawable, else the front one), its size and orientation. Null when the
// context has no hardware context or no draw drawable.
HwFramebuffer* hwfboBuildWindowDrawState(GLContext* context);
// After a clear or draw into a user framebuffer: its attachments now hold
// rendered contents.
void hwfboMarkAttachmentUsage(HwContext* hw, void* framebuffer);
// Removes the views of the given resources from the context's window
// framebuffer record (their buffers are about to be replaced or freed).
void hwfboUnbindResourceViews(HwContext* hw, RM_RESOURCE_V7Q* const* resources, uint32_t count);
// Frees the window target of a hardware context.
void hwfboFreeWindowTarget(HwContext* hw);
