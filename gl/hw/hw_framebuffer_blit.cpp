// glBlitFramebuffer on the chip: the colour read buffer into every colour
// target of the draw framebuffer, and the depth and stencil buffers, each
// with one core blit that mirrors, filters and honours the scissor box.
// Rectangles are cut in GL coordinates (origin at the bottom) and only then
// turned into the rows of surfaces stored top-down.
#include "gl/hw/hw_framebuffer_blit.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_query.h"
#include "gl/objects/framebuffer_object.h"

namespace {

constexpr uint32_t kFilterNearest = 1, kFilterLinear = 2;

HwFramebuffer* recordOf(HwContext* hw, FramebufferObject* fb) {
    if (hwfboIsUser(fb)) return fb->hw;
    return &hw->windowFramebuffer;
}

uint32_t subresourceWidth(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    if (r->pSubResourceInfo && view->FirstSubresource < r->SubResourceCount)
        return r->pSubResourceInfo[view->FirstSubresource].Width;
    return r->Width;
}

uint32_t subresourceHeight(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    if (r->pSubResourceInfo && view->FirstSubresource < r->SubResourceCount)
        return r->pSubResourceInfo[view->FirstSubresource].Height;
    return r->Height;
}

// A half-open interval of one axis.
struct Span {
    double lo, hi;
};

// The blit's geometry in GL coordinates: the source and destination spans
// of each axis and whether an axis is mirrored.
struct Geometry {
    Span src[2], dst[2];
    bool mirror[2];
};

// The destination cut to [lo, hi) on an axis, the source cut in proportion;
// false when nothing is left.
bool cutAxis(Geometry* g, int axis, double lo, double hi) {
    Span& d = g->dst[axis];
    Span& s = g->src[axis];
    const double newLo = std::max(d.lo, lo), newHi = std::min(d.hi, hi);
    if (newHi <= newLo) return false;
    const double scale = (s.hi - s.lo) / (d.hi - d.lo);
    const double a = (newLo - d.lo) * scale, b = (d.hi - newHi) * scale;
    // A mirrored axis reads the source from the other end.
    if (g->mirror[axis])
        s = Span{s.lo + b, s.hi - a};
    else
        s = Span{s.lo + a, s.hi - b};
    d = Span{newLo, newHi};
    return true;
}

// The source cut to [lo, hi) on an axis, the destination cut in
// proportion to whole pixels; false when nothing is left.
bool cutSourceAxis(Geometry* g, int axis, double lo, double hi) {
    Span& s = g->src[axis];
    Span& d = g->dst[axis];
    const double newLo = std::max(s.lo, lo), newHi = std::min(s.hi, hi);
    if (newHi <= newLo) return false;
    if (newLo == s.lo && newHi == s.hi) return true;
    const double scale = (d.hi - d.lo) / (s.hi - s.lo);
    const double a = (newLo - s.lo) * scale, b = (s.hi - newHi) * scale;
    if (g->mirror[axis])
        d = Span{d.lo + b, d.hi - a};
    else
        d = Span{d.lo + a, d.hi - b};
    d = Span{std::floor(d.lo + 0.5), std::floor(d.hi + 0.5)};
    s = Span{newLo, newHi};
    return d.hi > d.lo;
}

bool integral(const Span& s) { return s.lo == std::floor(s.lo) && s.hi == std::floor(s.hi); }

// The rows of a span on a surface of the given height stored top-down.
Span rows(Span y, bool inverted, double height) { return inverted ? Span{height - y.hi, height - y.lo} : y; }

CIL2_BOX boxOf(Span x, Span y) {
    return CIL2_BOX{int32_t(std::lround(x.lo)),
                    int32_t(std::lround(y.lo)),
                    int32_t(std::lround(x.hi)),
                    int32_t(std::lround(y.hi)),
                    0,
                    1};
}

struct Blit {
    GLContext* context;
    HwContext* hw;
    const HwFramebuffer* read;
    const HwFramebuffer* draw;
    int32_t rects[8];  // srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1
    uint32_t filter;
    // Colour copies keep the stored bits of sRGB buffers: with
    // GL_FRAMEBUFFER_SRGB off a blit neither decodes what it reads nor
    // encodes what it writes.
    bool keepSrgbBits;
};

uint8_t flipCode(bool horizontal, bool vertical) {
    if (horizontal && vertical) return 3;
    if (horizontal) return 5;
    if (vertical) return 6;
    return 1;
}

// The scissor box of a colour slot (the first box for depth and stencil),
// or none while the scissor test is off.
const int32_t* scissorOf(const GLContext* context, uint32_t slot) {
    const ScissorState& s = context->state.scissor;
    if (!(context->state.enables.scissorMask & 1)) return nullptr;
    return s.boxesSpread && slot < kMaxViewports ? s.boxes[slot] : s.boxes[0];
}

// Clears the resolved mark of every subresource the view covers, for views
// whose first descriptor word asks for it.
void clearResolvedMarks(RM_VIEW_V7Q* view, bool allSlices) {
    RM_RESOURCE_V7Q* r = view->pResource;
    if (!(view->Descriptor[0] & 1) || !r->pSubResourceInfo) return;
    const uint32_t levels = r->MipLevels ? r->MipLevels : 1;
    const uint32_t level = view->FirstSubresource % levels;
    const uint32_t first = allSlices ? view->FirstSubresource / levels : 0;
    const uint32_t count = allSlices ? std::max(view->ArrayCount, 1u) : 1;
    for (uint32_t slice = first; slice < first + count && slice < r->ArraySize; ++slice) {
        const uint32_t sub = allSlices ? level + slice * levels : 0;
        if (sub < r->SubResourceCount) r->pSubResourceInfo[sub].SubFlags &= ~RM_SUB_RESOLVED;
    }
}

enum class Copied { Written, Nothing, Failed };

// One copy from a source view into a destination view (or resources, for
// the stencil planes): nothing when the scissor leaves nothing, failed when
// the chip layer could not run it.
// The slice of a volume a view names (the level is its first
// subresource), 0 for any other view.
int32_t volumeSlice(const RM_VIEW_V7Q* view) {
    return view && view->pResource && view->pResource->Dimension == RESOURCE_DIMENSION_3D
               ? int32_t(view->FirstDepthSlice)
               : 0;
}

// The resource a copy reads or writes through a view: the resource itself,
// or, for a view of another format over video memory, `alias` made a copy
// of its description under the view's format. Resources in system memory
// keep their own description (their copies go through shadows kept on it).
RM_RESOURCE_V7Q* reformatted(RM_RESOURCE_V7Q* resource, const RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* alias) {
    if (!resource || !view || view->pResource != resource || view->Format == resource->Format ||
        rmInSystemPool(resource) || resource->pShadow)
        return resource;
    *alias = *resource;
    alias->Format = view->Format;
    return alias;
}

Copied copy(const Blit& b, RM_RESOURCE_V7Q* srcResource, uint32_t srcSub, const RM_VIEW_V7Q* srcView,
            RM_RESOURCE_V7Q* dstResource, uint32_t dstSub, const RM_VIEW_V7Q* dstView, uint32_t dstHeight,
            const int32_t* scissor, bool depth, bool colour = false) {
    HwBlitBoxes boxes{};
    if (!hwfboBlitBoxes(b.rects, b.read->yInverted != 0, b.draw->yInverted != 0, subresourceWidth(srcView),
                        subresourceHeight(srcView), dstHeight, scissor, &boxes))
        return Copied::Nothing;
    RMARG_BLT_V7Q blt{};
    // A colour texture view of another format than its storage's is read
    // and written as the view's format: the copy runs on a description of the
    // storage that names it (the same memory, texel size and layout).
    RM_RESOURCE_V7Q srcAs{}, dstAs{};
    blt.pSrc = colour ? reformatted(srcResource, srcView, &srcAs) : srcResource;
    blt.srcSubresource = srcSub;
    blt.pDst = colour ? reformatted(dstResource, dstView, &dstAs) : dstResource;
    blt.dstSubresource = dstSub;
    blt.subresourceCount = 1;
    blt.srcBox = boxes.src;
    blt.dstBox = boxes.dst;
    // A layer of a 3D texture is one of its slices.
    blt.srcBox.front = volumeSlice(srcView);
    blt.srcBox.back = blt.srcBox.front + 1;
    blt.dstBox.front = volumeSlice(dstView);
    blt.dstBox.back = blt.dstBox.front + 1;
    blt.copyMode = uint8_t(boxes.flipCode << RM_BLT_TRANSFORM_SHIFT);
    if (depth) blt.passFlags |= RM_BLT_PASS_NO_STENCIL_COPY;
    if (colour && b.keepSrgbBits) blt.passFlags |= RM_BLT_PASS_KEEP_SRGB_BITS;
    if (boxes.clipped) {
        blt.passFlags |= RM_BLT_PASS_CLIP_DST;
        blt.dstClip = boxes.clip;
    }
    hwfboBlitSetup(&blt, b.filter);
    return rmBlt_v7q(&b.hw->part.server, &blt, nullptr) == CORE_OK ? Copied::Written : Copied::Failed;
}

bool packedSurface(const RM_VIEW_V7Q* view) {
    return view && view->pResource && isDepthStencilSurfaceFormat(view->Format);
}

RM_RESOURCE_V7Q* stencilPlane(RM_RESOURCE_V7Q* r) {
    return r->ppStencilResource && *r->ppStencilResource ? *r->ppStencilResource : r;
}

// The view the stencil of a framebuffer is read or written through: the
// depth view when one packed object is attached to both positions.
RM_VIEW_V7Q* stencilViewOf(const FramebufferObject* fb, const HwFramebuffer* record) {
    if (hwfboIsUser(fb)) {
        const FramebufferAttachment& d = fb->attachments[kFramebufferDepthAttachment];
        const FramebufferAttachment& s = fb->attachments[kFramebufferStencilAttachment];
        if (d.type && d.type == s.type && d.name && d.name == s.name && packedSurface(record->depthView))
            return record->depthView;
    } else if (record->packedDepthStencil && record->depthView) {
        return record->depthView;
    }
    return record->stencilView;
}

}  // namespace

bool hwfboBlitBoxes(const int32_t rects[8], bool readInverted, bool drawInverted, uint32_t srcWidth, uint32_t srcHeight,
                    uint32_t dstHeight, const int32_t* scissor, HwBlitBoxes* out) {
    const int32_t srcX0 = rects[0], srcY0 = rects[1], srcX1 = rects[2], srcY1 = rects[3];
    const int32_t dstX0 = rects[4], dstY0 = rects[5], dstX1 = rects[6], dstY1 = rects[7];
    Geometry g{};
    g.src[0] = Span{double(std::min(srcX0, srcX1)), double(std::max(srcX0, srcX1))};
    g.src[1] = Span{double(std::min(srcY0, srcY1)), double(std::max(srcY0, srcY1))};
    g.dst[0] = Span{double(std::min(dstX0, dstX1)), double(std::max(dstX0, dstX1))};
    g.dst[1] = Span{double(std::min(dstY0, dstY1)), double(std::max(dstY0, dstY1))};
    g.mirror[0] = (srcX1 < srcX0) != (dstX1 < dstX0);
    g.mirror[1] = (srcY1 < srcY0) != (dstY1 < dstY0);
    if (g.dst[0].hi <= g.dst[0].lo || g.dst[1].hi <= g.dst[1].lo) return false;
    // Nothing is read from outside the read buffer: the source is cut to
    // it and the destination in proportion, so that the pixels whose source
    // lies outside stay as they were.
    if (!cutSourceAxis(&g, 0, 0, srcWidth) || !cutSourceAxis(&g, 1, 0, srcHeight)) return false;
    // The destination is the rectangle cut to the box, never the box
    // itself: pixels outside the rectangle stay as they were.
    const Geometry whole = g;
    if (scissor && (!cutAxis(&g, 0, scissor[0], double(scissor[0]) + scissor[2]) ||
                    !cutAxis(&g, 1, scissor[1], double(scissor[1]) + scissor[3])))
        return false;
    out->clipped = false;
    if (!integral(g.src[0]) || !integral(g.src[1])) {
        // A scaled copy cut where the source falls between texels: the
        // boxes stay whole, so that every pixel samples where the whole
        // rectangle puts it, and only the cut part is written.
        out->clipped = true;
        out->clip = boxOf(g.dst[0], rows(g.dst[1], drawInverted, dstHeight));
        g = whole;
    }
    out->src = boxOf(g.src[0], rows(g.src[1], readInverted, srcHeight));
    out->dst = boxOf(g.dst[0], rows(g.dst[1], drawInverted, dstHeight));
    // Storage rows run top-down on inverted surfaces: each inverted side
    // flips the copy once more.
    out->flipCode = flipCode(g.mirror[0], (g.mirror[1] != readInverted) != drawInverted);
    return true;
}

void hwfboBlitSetup(RMARG_BLT_V7Q* blt, uint32_t filter) {
    blt->filter = filter == GL_LINEAR ? kFilterLinear : filter == GL_NEAREST ? kFilterNearest : 0;
    // A multisampled source resolved into a single-sampled destination
    // takes no filter.
    if ((blt->pSrc->Flags & RM_FLAG_MULTISAMPLE) && !(blt->pDst->Flags & RM_FLAG_MULTISAMPLE)) blt->filter = 0;
}

void hwfboBlitFramebuffer(GLContext* context, FramebufferObject* drawFb, FramebufferObject* readFb, int32_t srcX0,
                          int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0, int32_t dstX1,
                          int32_t dstY1, uint32_t mask, uint32_t filter) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return;
    // A blit is a rendering command under conditional rendering; the copy
    // engines it may take run unpredicated, so a discarded blit stops here.
    if (hwConditionalRenderDiscards(context)) return;
    hwfboUpdateBlitAttachments(context, readFb);
    hwfboUpdateBlitAttachments(context, drawFb);
    const HwFramebuffer* read = recordOf(hw, readFb);
    HwFramebuffer* draw = recordOf(hw, drawFb);
    if (!read || !draw) return;
    Blit b{context,
           hw,
           read,
           draw,
           {srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1},
           filter,
           context->state.enables.framebufferSrgb == 0};
    // A copy the chip layer could not run leaves its destination as it was
    // and is reported (once per blit).
    bool failed = false;
    if ((mask & GL_COLOR_BUFFER_BIT) && read->readView && read->readView->pResource) {
        RM_VIEW_V7Q* source = read->readView;
        const uint32_t count =
            hwfboIsUser(drawFb) ? std::min(drawFb->drawBufferCount, kHwColorTargets) : kHwColorTargets;
        for (uint32_t i = 0; i < count; ++i) {
            RM_VIEW_V7Q* target = draw->targets[i];
            if (!target || !target->pResource) continue;
            const Copied done =
                copy(b, source->pResource, source->FirstSubresource, source, target->pResource,
                     target->FirstSubresource, target, subresourceHeight(target), scissorOf(context, i), false, true);
            failed |= done == Copied::Failed;
            if (done != Copied::Written) continue;
            clearResolvedMarks(target, true);
            hw->dirty.outputDirty[8] |= uint8_t(1u << i);
        }
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) && read->depthView && draw->depthView && read->depthView->pResource &&
        draw->depthView->pResource) {
        RM_VIEW_V7Q* s = read->depthView;
        RM_VIEW_V7Q* d = draw->depthView;
        const Copied done = copy(b, s->pResource, s->FirstSubresource, s, d->pResource, d->FirstSubresource, d,
                                 subresourceHeight(d), scissorOf(context, 0), true);
        failed |= done == Copied::Failed;
        if (done == Copied::Written) {
            hw->dirty.outputDirty[2] |= 0x10;
            clearResolvedMarks(d, false);
        }
    }
    if (mask & GL_STENCIL_BUFFER_BIT) {
        RM_VIEW_V7Q* s = stencilViewOf(readFb, read);
        RM_VIEW_V7Q* d = stencilViewOf(drawFb, draw);
        if (s && d && s->pResource && d->pResource) {
            // A packed depth-stencil surface keeps its stencil in a plane of
            // its own: the copy runs between the planes.
            RM_RESOURCE_V7Q* from = packedSurface(s) ? stencilPlane(s->pResource) : s->pResource;
            RM_RESOURCE_V7Q* to = packedSurface(d) ? stencilPlane(d->pResource) : d->pResource;
            const Copied done = copy(b, from, s->FirstSubresource, s, to, d->FirstSubresource, d, subresourceHeight(d),
                                     scissorOf(context, 0), false);
            failed |= done == Copied::Failed;
            if (done == Copied::Written) {
                hw->dirty.outputDirty[3] |= 0x40;
                clearResolvedMarks(d, false);
            }
        }
    }
    if (failed) glRecordErrorIn(context, kGLOutOfMemory);
    hwfboMarkAttachmentUsage(hw, drawFb);
}
