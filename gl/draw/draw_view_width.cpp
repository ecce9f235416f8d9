#include "gl/draw/draw_view_width.h"

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"

namespace {

// The descriptor word whose bits 0-14 are the view's width; the bits above
// belong to the height and stay as they are.
constexpr uint32_t kSizeWord = 3;
constexpr uint32_t kWidthBits = 0x7FFF;
constexpr uint32_t kQuadWidthBits = 0x1FFF;

}  // namespace

uint32_t hwViewWidthChanged(RM_VIEW_V7Q* view, uint32_t flag) {
    if (!view || !view->pResource) return 0;
    const RM_RESOURCE_V7Q* r = view->pResource;
    const uint32_t width = (r->Flags & RM_FLAG_BLOCK_COMPRESSED) ? r->PixelWidth : r->Width;
    uint32_t& word = view->Descriptor[kSizeWord];
    uint32_t changed = 0;
    if ((word & kWidthBits) != (width & kWidthBits)) {
        word = (word & ~kWidthBits) | (width & kWidthBits);
        changed = 1;
    }
    if (flag != 1) return changed;
    word = (word & ~kWidthBits) | (width & kQuadWidthBits) << 2;
    return 1;
}
