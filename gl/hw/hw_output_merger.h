// Output-merger state of a draw: colour write masks, blending (fixed or in
// the fragment shader), the logic operation, depth and stencil tests, the
// colour, depth and stencil surfaces, multisampling, alpha to coverage and
// to one, destination reads and dithering, and the depth and stencil facts
// of the Z-cull key. Groups are guarded by the dirty record's output bytes;
// the hardware context keeps what they wrote so that the next draw can tell
// which dependent groups must follow.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwFramebuffer;

// Every dirty output-merger group, in the chip's order.
void hwEmitRenderTargetState(GLContext* context, HwContext* hw);

void hwEmitColorWriteMasks(GLContext* context, HwContext* hw);
void hwEmitBlendState(GLContext* context, HwContext* hw);
void hwEmitLogicOp(GLContext* context, HwContext* hw);
void hwEmitDepthFunc(GLContext* context, HwContext* hw);
void hwEmitStencilState(GLContext* context, HwContext* hw);
void hwEmitRenderTargets(GLContext* context, HwContext* hw);
void hwEmitMultisampleState(GLContext* context, HwContext* hw);
void hwEmitStencilSurface(GLContext* context, HwContext* hw);
void hwEmitDepthSurface(GLContext* context, HwContext* hw);
void hwEmitDestinationRead(GLContext* context, HwContext* hw);
void hwEmitDestinationAlloc(GLContext* context, HwContext* hw);
void hwEmitDither(GLContext* context, HwContext* hw);

// Whether draw buffer zero names an integer colour target: the alpha test
// then passes every fragment.
bool hwDrawBufferZeroInteger(const GLContext* context, const HwContext* hw);

// The colour slots whose colour the bound fragment instance reads back
// (framebuffer fetch), with the register group (divided by 4) each one's
// colour is delivered into in quads[slot].
uint8_t hwFetchedTargets(const HwContext* hw, uint8_t quads[8]);
// The register group (divided by 4) into which the chip delivers the colour
// of the first target the bound fragment instance blends.
uint32_t hwShaderBlendQuad(const HwContext* hw);
// Whether colour slot `slot` must be blended in the fragment shader: its
// blend equation is an advanced one, its format is wider than the fixed
// blender takes, or the bound fragment shader reads it back (framebuffer
// fetch: the fixed blender skips a target delivered to the shader).
// *channelCode receives the channel-mask code of the last format test (0
// when none ran); it may be null.
bool hwGetTargetFormatInfo(GLContext* context, HwContext* hw, uint32_t slot, uint32_t* channelCode);

// Encodings of GL values in the output-merger registers.
uint32_t hwBlendFactorCode(uint32_t factor);
uint32_t hwBlendEquationCode(uint32_t equation);
uint32_t hwCompareFuncCode(uint32_t func);
uint32_t hwStencilOpCode(uint32_t op);
uint32_t hwLogicOpCode(uint32_t op);
// The alpha-one variant of a colour format (itself when it has none).
uint32_t hwAlphaOneFormat(uint32_t format);
// The blend-colour component in a slot format's units: two 16-bit values
// per word (R << 16 | G, B << 16 | A); zero words for a format the blender
// has no colour units for.
void hwBlendColorWords(uint32_t format, const float rgba[4], uint32_t words[2]);
// An IEEE half with the mantissa rounded toward zero; finite values past
// the largest half give the largest half.
uint16_t hwHalfTowardZero(float v);

// The Z-cull key's stencil facts (bytes 1-3, and byte 0 bit 7) from the
// GL stencil and depth state.
void hwUpdateStencilZcullKey(GLContext* context, HwContext* hw);

// What the framebuffer's stencil target keeps per value: 8 for a packed
// depth-stencil target, else its format's bits per element (at most 8); 0
// without a stencil target.
uint32_t hwStencilFormatCode(const HwFramebuffer* fb);
// Colour slots the draw may write: up to the last slot with a view.
uint32_t hwColorDrawBufferCount(const HwContext* hw);
