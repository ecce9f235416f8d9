// The hardware side of the clears: one core clear per render target
// (rmClearRenderTargetView_v7q for colour, rmClearDepthStencilView_v7q for
// depth and for stencil), each with its rectangle, whole-surface flag,
// channel mask and the clear value packed into the target's surface format.
// The core chooses between its CPU, fast and 3D ways.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/services/core_types.h"

struct BufferObject;
struct GLContext;
struct HwFramebuffer;
struct RM_VIEW_V7Q;

// Hook functions.
void hwClear(GLContext* context, uint32_t mask);
void hwClearBuffer(GLContext* context, void* framebuffer, uint32_t buffer, int32_t drawBuffer, const void* value);
void hwClearBufferfi(GLContext* context, void* framebuffer, uint32_t buffer, int32_t drawBuffer, int32_t stencil,
                     float depth);

// What a colour clear packs: the four words (float bits, or integers for the
// integer clears), the four write-mask bytes, whether the colour is clamped
// to [0, 1] and whether the board forces white under opaque alpha.
struct HwClearColorInput {
    uint32_t words[4];
    uint8_t writeMask[4];
    bool clamp;
    bool opaqueIsWhite;
};

// The 128-bit value (two words, low first) and the channel mask of a
// colour clear of a target of the format; 0 for formats without a packing.
struct HwPackedClear {
    uint64_t value[2];
    uint32_t channelMask;
};
HwPackedClear hwPackClearColor(Hw_Surf_Format format, const HwClearColorInput& input);

// The rectangle of a clear of a surface of width x height: the whole surface
// without a scissor box, else the box clipped to it (y counted from the top
// for y-inverted window targets). `whole` tells whether it covers the surface.
struct HwClearRect {
    CIL2_RECT rect;
    bool whole;
};
HwClearRect hwClearRect(uint32_t width, uint32_t height, const int32_t* scissorBox, bool yInverted);

// The surface format a buffer range of the FormatIndex is filled as: the
// buffer-texture formats, three-component ones in the chip's own
// three-component formats; HSF_UNKNOWN past the table.
Hw_Surf_Format hwBufferClearFormat(uint32_t formatIndex);

// Most elements one fill reaches: the view's width field has 15 bits.
constexpr uint32_t kHwBufferClearMaxElements = 0x7FFF;

// Hook of glClearBuffer(Sub)Data: fills size bytes from offset with the
// element (elementSize bytes of value, at most 16) in the format; 1, or 0
// when the buffer has no storage, its view cannot be made or the chip
// refuses a fill (the pieces before it stay written).
int hwClearBufferData(GLContext* context, BufferObject* buffer, int64_t offset, int64_t size, uint32_t elementSize,
                      uint32_t formatIndex, const void* value);
