// Buffers the DRI2 loader asks the driver for: the loader shares them by
// global name with the window server and hands them back at release.
#include <cstddef>
#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/context/dri_image.h"
#include "gl/dri/drawable.h"
#include "gl/dri/dri_image.h"

namespace {

// The loader sees the interface's five words; the object follows them.
struct Dri2Buffer {
    __DRIbuffer base;
    QV_BO* bo;
};
static_assert(offsetof(Dri2Buffer, base) == 0);

// Usage of the objects made for the loader, and their bits per pixel.
constexpr uint32_t kDri2BufferUsage = 3;

}  // namespace

__DRIbuffer* driAllocateBuffer(__DRIscreen* screen, unsigned attachment, unsigned format, int width, int height) {
    auto* b = static_cast<Dri2Buffer*>(calloc(1, sizeof(Dri2Buffer)));
    if (!b) return nullptr;
    const uint32_t index = imageFormatIndexOfDriFormat(format);
    if (index == 0 || width <= 0 || height <= 0) {
        free(b);
        return nullptr;
    }
    b->bo = imageCreateObject(screen, uint32_t(width), uint32_t(height), imageBytesPerPixelOfIndex(index), index,
                              kDri2BufferUsage);
    if (!b->bo) {
        free(b);
        return nullptr;
    }
    b->base.attachment = attachment;
    b->base.name = b->bo->globalName;
    b->base.pitch = b->bo->pitch;
    b->base.cpp = b->bo->bitsPerPixel / 8;
    b->base.flags = 0;
    return &b->base;
}

void driReleaseBuffer(__DRIscreen*, __DRIbuffer* buffer) {
    if (!buffer) return;
    auto* b = reinterpret_cast<Dri2Buffer*>(buffer);
    if (b->bo) bufmgr_interface_v2->qvBoPut(b->bo);
    free(b);
}
