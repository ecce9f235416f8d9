// Drawables: creation and teardown of the driver side of a __DRIdrawable,
// its lock, and the buffer sets contexts render into.
#include <cstdlib>

#include "gl/dri/buffer_region.h"
#include "gl/dri/drawable.h"
#include "gl/dri/dri_image.h"
#include "gl/dri/gl_context_life.h"
#include "gl/dri/make_current.h"
#include "gl/dri/dri_screen.h"
#include "gl/dri/gl_context.h"

namespace {

// Colour format index of a drawable by its visual.
uint32_t colorFormatIndexOf(const VisualConfig& v) {
    if (v.redBits == 5) return 2;
    return v.alphaBits ? 7 : 8;
}

// The DRI image format code of those three indices.
uint32_t imageFormatOf(uint32_t index) {
    switch (index) {
    case 2: return __DRI_IMAGE_FORMAT_RGB565;
    case 7: return __DRI_IMAGE_FORMAT_ARGB8888;
    default: return __DRI_IMAGE_FORMAT_XRGB8888;
    }
}

}  // namespace

VisualConfig drawableDefaultVisual() {
    VisualConfig v{};
    v.rgbaMode = 1;
    v.redBits = v.greenBits = v.blueBits = 8;
    v.redMask = 0xff0000;
    v.greenMask = 0xff00;
    v.blueMask = 0xff;
    v.colorBits = 24;
    return v;
}

DriDrawable* drawableOf(const DrawableRecord* record) { return record && record->dri ? record->dri->priv : nullptr; }

void drawableLock(DrawableRecord* record) {
    if (DriDrawable* d = drawableOf(record)) pthread_mutex_lock(&d->lock);
}

void drawableUnlock(DrawableRecord* record) {
    if (DriDrawable* d = drawableOf(record)) pthread_mutex_unlock(&d->lock);
}

DrawableBufferSet* drawableNewFramebufferRecord(DrawableRecord* record) {
    auto* set = static_cast<DrawableBufferSet*>(calloc(1, sizeof(DrawableBufferSet)));
    if (!set) return nullptr;
    set->next = record->bufferSets;
    if (set->next) set->next->prev = set;
    record->bufferSets = set;
    return set;
}

void drawableFreeFramebufferRecord(DrawableRecord* record, DrawableBufferSet* set) {
    if (!set) return;
    if (set->prev) set->prev->next = set->next;
    if (set->next) set->next->prev = set->prev;
    if (record && record->bufferSets == set) record->bufferSets = set->next;
    free(set);
}

bool drawableCheckResize(GLContext*, DrawableRecord* record, DrawableBufferSet* set) {
    if (!record || !set) return false;
    const bool changed = set->width != record->width || set->height != record->height;
    set->width = record->width;
    set->height = record->height;
    return changed;
}

bool driCreateBuffer(__DRIscreen* screen, __DRIdrawable* dri, const VisualConfig* visual, bool) {
    if (!screen || !dri) return false;
    auto* d = static_cast<DriDrawable*>(calloc(1, sizeof(DriDrawable)));
    if (!d) return false;
    auto* r = static_cast<DrawableRecord*>(calloc(1, sizeof(DrawableRecord)));
    if (!r) {
        free(d);
        return false;
    }
    pthread_mutex_init(&d->lock, nullptr);
    dri->priv = d;
    d->record = r;
    r->dri = dri;
    r->visual = visual ? *visual : drawableDefaultVisual();
    r->device = screen->priv ? screen->priv->binding.device : nullptr;
    r->refCount = 1;
    r->flags = kDrawableYFlipped;
    if (!drawableNewFramebufferRecord(r)) {
        pthread_mutex_destroy(&d->lock);
        free(r);
        free(d);
        dri->priv = nullptr;
        return false;
    }
    d->colorFormatIndex = colorFormatIndexOf(r->visual);
    d->imageFormat = imageFormatOf(d->colorFormatIndex);
    return true;
}

void driDestroyBuffer(__DRIdrawable* dri) {
    DriDrawable* d = dri ? dri->priv : nullptr;
    if (!d) return;
    if (d->front) bufmgr_interface_v2->qvBoPut(d->front);
    if (d->back) bufmgr_interface_v2->qvBoPut(d->back);
    d->front = d->back = nullptr;
    DrawableRecord* r = d->record;
    if (r) {
        r->width = r->height = 0;
        while (r->bufferSets) {
            drawableCheckResize(nullptr, r, r->bufferSets);
            drawableFreeFramebufferRecord(r, r->bufferSets);
        }
        drawableFreeRegionList(r);
        free(r->texBinding);
        free(r);
    }
    pthread_mutex_destroy(&d->lock);
    free(d);
    dri->priv = nullptr;
}

// ---- Loader buffers -------------------------------------------------------

namespace {

enum : uint32_t {
    kMaskBack = __DRI_IMAGE_BUFFER_BACK,
    kMaskFront = __DRI_IMAGE_BUFFER_FRONT,
};

// The buffer kinds a fetch asks for.
uint32_t bufferMask(const DrawableRecord* r, const GLContext* context) {
    if (!r->visual.doubleBuffered) return kMaskFront;
    const bool front =
        (context && (context->status & (kCtxStatusFrontBufferRendering | 0x20))) || (r->flags & kDrawableTexture);
    return front ? kMaskBack | kMaskFront : kMaskBack;
}

uint32_t bytesPerPixelOf(uint32_t colorFormatIndex) { return colorFormatIndex == 2 ? 2 : 4; }

void replace(QV_BO** slot, QV_BO* bo) {
    QV_BO* old = *slot;
    *slot = bo;
    if (old) bufmgr_interface_v2->qvBoPut(old);
}

// One buffer of the DRI2 list as six words (the sixth unused here).
struct Dri2Buffer6 {
    uint32_t attachment, name, pitch, cpp, flags, extra;
};
static_assert(sizeof(Dri2Buffer6) == 24);
static_assert(sizeof(__DRIbuffer) == 20, "the DRI2 loader's buffer record");

void fetchFromImageLoader(__DRIdrawable* dri, DriDrawable* d, uint32_t mask, int32_t* width, int32_t* height) {
    const __DRIimageLoaderExtension* loader = dri->screen->imageLoader;
    dri->lastStamp = dri->stamp;
    __DRIimageList images{};
    if (!loader->getBuffers(dri, d->imageFormat, &dri->stamp, dri->loaderPrivate, mask, &images)) return;
    const struct {
        uint32_t bit;
        __DRIimage* image;
        QV_BO** slot;
    } kinds[] = {{kMaskFront, images.front, &d->front}, {kMaskBack, images.back, &d->back}};
    for (const auto& k : kinds) {
        if (!(mask & k.bit)) continue;
        QV_BO* bo = nullptr;
        if ((images.image_mask & k.bit) && k.image && k.image->bo) {
            *width = int32_t(k.image->width);
            *height = int32_t(k.image->height);
            // One more reference on the image's object, by its name.
            bo = bufmgr_interface_v2->qv_bo_create_from_name(dri->screen->priv->bufmgr, k.image->bo->globalName, 0, 0,
                                                             0, 0, 0);
        }
        replace(k.slot, bo);
    }
}

void fetchFromDri2Loader(__DRIdrawable* dri, DriDrawable* d, int32_t* width, int32_t* height) {
    const __DRIdri2LoaderExtension* loader = dri->screen->dri2Loader;
    if (!loader || !loader->getBuffersWithFormat) return;
    const DrawableRecord* r = d->record;
    const uint32_t cpp = bytesPerPixelOf(d->colorFormatIndex);
    unsigned attachments[4] = {__DRI_BUFFER_FRONT_LEFT, cpp, __DRI_BUFFER_BACK_LEFT, cpp};
    const int asked = r->visual.doubleBuffered ? 2 : 1;
    int count = 0;
    int w = 0, h = 0;
    __DRIbuffer* list = loader->getBuffersWithFormat(dri, &w, &h, attachments, asked, &count, dri->loaderPrivate);
    *width = w;
    *height = h;
    if (!list || count <= 0) return;
    const DriScreen* screen = dri->screen->priv;
    const Dri2Buffer6* records = reinterpret_cast<const Dri2Buffer6*>(list);
    Dri2Buffer6* copied = nullptr;
    if (screen->notUbuntu) {
        // The loader's records are the interface's five words.
        copied = static_cast<Dri2Buffer6*>(calloc(size_t(count), sizeof(Dri2Buffer6)));
        if (!copied) return;
        for (int i = 0; i < count; ++i) {
            copied[i] = {list[i].attachment, list[i].name, list[i].pitch, list[i].cpp, list[i].flags, ~0u};
        }
        records = copied;
    }
    for (int i = 0; i < count; ++i) {
        const Dri2Buffer6& b = records[i];
        QV_BO** slot = nullptr;
        if (b.attachment == __DRI_BUFFER_FRONT_LEFT || b.attachment == __DRI_BUFFER_FAKE_FRONT_LEFT)
            slot = &d->front;
        else if (b.attachment == __DRI_BUFFER_BACK_LEFT)
            slot = &d->back;
        if (!slot) continue;
        QV_BO* bo = bufmgr_interface_v2->qv_bo_create_from_name(screen->bufmgr, b.name, uint32_t(w), uint32_t(h),
                                                                b.pitch, b.cpp * 8, d->colorFormatIndex);
        replace(slot, bo);
    }
    free(copied);
}

}  // namespace

void driGetDrawableBuffers(__DRIdrawable* dri) {
    DriDrawable* d = dri ? dri->priv : nullptr;
    if (!d || !d->record || !dri->screen) return;
    DrawableRecord* r = d->record;
    GLContext* context = dri->context && dri->context->priv ? dri->context->priv->context : nullptr;
    uint32_t mask = 0;
    if (context) {
        mask = bufferMask(r, context);
        if (dri->stamp == dri->lastStamp && !(mask & ~dri->bufferMask)) return;
        ctxPostEvent(context, kEventBuffersChanged, 0);
    }
    int32_t width = r->width, height = r->height;
    if (dri->screen->imageLoader && context) {
        fetchFromImageLoader(dri, d, mask, &width, &height);
    } else {
        if (!context && dri->stamp == dri->lastStamp) return;
        dri->lastStamp = dri->stamp;
        fetchFromDri2Loader(dri, d, &width, &height);
    }
    if (width != r->width || height != r->height) {
        r->width = width;
        r->height = height;
        ++r->generation;
    }
    dri->addedMask = mask & ~dri->bufferMask;
    dri->bufferMask = mask;
}
