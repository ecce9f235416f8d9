// Renderbuffers on the chip: the HwRenderbuffer of a renderbuffer object,
// its resource made at each storage call, and the framebuffers that use it
// kept consistent when the resource is replaced or dropped.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;
struct HwRenderbuffer;
struct RenderbufferObject;

// How a renderbuffer's format is used, and the resource bind bits of each.
enum HwRenderbufferKind : uint32_t {
    kHwRenderbufferNone = 0,
    kHwRenderbufferColor = 2,
    kHwRenderbufferDepth = 3,
    kHwRenderbufferDepthStencil = 4,
    kHwRenderbufferStencil = 8,
};
// The kind of a FormatIndex and its bind bits (render target 1, depth 2,
// stencil 4); kind 0 for a format without colour, depth or stencil bits.
HwRenderbufferKind hwRenderbufferClassify(uint32_t formatIndex, uint64_t* bindBits);

HwRenderbuffer* hwRenderbufferCreate(GLContext* context, RenderbufferObject* renderbuffer);
// 1 with the new resource made (the old one released first), 0 when the
// format has no usable channel or the resource cannot be made.
int hwRenderbufferStorage(GLContext* context, RenderbufferObject* renderbuffer);
void hwRenderbufferFree(GLContext* context, RenderbufferObject* renderbuffer);
// Drops the renderbuffer's views from the target sets of the framebuffers
// that use it.
void hwRenderbufferDetach(GLContext* context, RenderbufferObject* renderbuffer);

void hwFillRenderbufferHooks(DriverHookTable* table);
