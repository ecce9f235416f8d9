// Blits between images other processes share by kernel handle, and CPU
// access to the colour, depth or stencil buffer the context draws into.
#pragma once

#include <cstdint>

#include "gl/context/driver_hook_table.h"

struct GLContext;
struct HwResourceBlock;

// A 2D resource over the memory a kernel handle names, in the width, height
// and format the memory describes; null when the handle opens nothing or
// the resource cannot be made.
HwResourceBlock* hwImportImageResource(GLContext* context, uint32_t handle);
// Destroys the resource and closes the memory it was made over.
void hwDestroyImageResource(GLContext* context, HwResourceBlock* image);
// One GPU copy of a rectangle of the source's first subresource into a
// rectangle of the destination's first subresource.
void hwBlitImage(GLContext* context, HwResourceBlock* destination, HwResourceBlock* source, int32_t dstX, int32_t dstY,
                 int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight);

// Maps the resource for the CPU at the subresource the current draw
// framebuffer's view of the kind (GL_COLOR, GL_DEPTH or GL_STENCIL) names;
// other kinds do nothing. A failed lock leaves the outputs as they were.
void hwMapRenderbufferForCpu(GLContext* context, HwResourceBlock* renderbuffer, uint32_t kind, void** address,
                             uint32_t* rowPitch);
// Unmaps the resource's first subresource.
void hwUnmapRenderbufferForCpu(GLContext* context, HwResourceBlock* renderbuffer);

// The three image entries of the hook table.
using HwImportImageHook = HookImportImage;
using HwDestroyImageHook = HookDestroyImage;
using HwBlitImageHook = HookBlitImage;

// An entry of the table as the function type it holds.
template <class To, class From>
To hwHookAs(From entry) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(entry));
}

void hwFillImageBlitHooks(DriverHookTable* table);
