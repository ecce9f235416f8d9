// Viewport, scissor, depth-range, depth-bounds and point-rule words: GL's
// rectangles and depth values turned into the chip's registers at the
// hardware context's command write pointer. The draw framebuffer's record
// decides the y direction, the clamping and the depth encoding.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwDirtyState;
struct HwFramebuffer;

// How a depth value is stored: the depth surface's format, else the kind
// the depth view's prebuilt words carry.
enum HwDepthEncoding : uint32_t {
    kHwDepth16 = 0,
    kHwDepth24 = 1,
    kHwDepthFloat = 2,
    kHwDepthNone = 3,  // a format without depth: nothing is encoded
};

// The depth kind the draw framebuffer's depth view (else its stencil view)
// carries in its depth-buffer-info word; 24-bit without either view.
uint32_t hwFramebufferDepthKind(const HwFramebuffer* fb);
// The encoding of a chip surface format, or kHwDepthNone.
HwDepthEncoding hwDepthEncodingOfFormat(uint32_t format);
// v in the encoding's units; depth16In24 packs 16-bit values from the 24-bit
// value the way chips that keep 16-bit depth in the 24-bit layout want it.
uint32_t hwEncodeDepthValue(HwDepthEncoding encoding, double v, bool depth16In24);

// Scissor and guard-band rectangles (one per viewport when a vertex-pipeline
// stage writes the viewport index).
void hwEmitScissorState(GLContext* context, HwContext* hw);
// Depth ranges (rasterDirty[0] bit 6) and viewport transforms (bit 5).
void hwEmitViewportState(GLContext* context, HwContext* hw, const HwDirtyState* dirty);
// The point rasterisation rule.
void hwEmitPointRuleState(GLContext* context, HwContext* hw, const HwDirtyState* dirty);
// The depth-bounds range, in the depth surface's units.
void hwEmitDepthBoundsState(GLContext* context, HwContext* hw);

// The channels a chip surface format stores: 1 R, 3 RG, 7 RGB, 8 A, 15 RGBA.
uint32_t hwSurfaceFormatChannelMask(uint32_t format);
