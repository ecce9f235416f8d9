// glBlitFramebuffer (DriverHookTable::BlitFramebuffer).
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct FramebufferObject;
struct GLContext;
struct RMARG_BLT_V7Q;

// Copies the read framebuffer's colour read buffer into every colour target
// of the draw framebuffer, and depth and stencil, as the mask asks. With the
// scissor test on, each destination is the rectangle cut to the scissor box
// and the source is cut in proportion.
void hwfboBlitFramebuffer(GLContext* context, FramebufferObject* draw, FramebufferObject* read, int32_t srcX0,
                          int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0, int32_t dstX1,
                          int32_t dstY1, uint32_t mask, uint32_t filter);
// The boxes of one copy of a blit and its flip code (1 none, 3 both axes,
// 5 horizontal, 6 vertical). rects: srcX0, srcY0, srcX1, srcY1, dstX0,
// dstY0, dstX1, dstY1 in GL coordinates; an inverted side stores its rows
// top-down on a surface of the given height. False when nothing is copied
// (an empty rectangle, one wholly outside the scissor box or reading only
// outside the source of srcWidth x srcHeight pixels). The source is cut to
// the read buffer and the destination in proportion, to whole pixels. A scaled
// copy the scissor box cuts between source texels keeps its whole boxes and
// is clipped to `clip` (the destination rows the box leaves).
struct HwBlitBoxes {
    CIL2_BOX src, dst;
    uint8_t flipCode;
    bool clipped;
    CIL2_BOX clip;
};
bool hwfboBlitBoxes(const int32_t rects[8], bool readInverted, bool drawInverted, uint32_t srcWidth, uint32_t srcHeight,
                    uint32_t dstHeight, const int32_t* scissor, HwBlitBoxes* out);
// The filter word of a blit (GL_LINEAR 2, GL_NEAREST 1, else 0), none when
// a multisampled source goes into a single-sampled destination.
void hwfboBlitSetup(RMARG_BLT_V7Q* blt, uint32_t filter);
