// Drawables: creation and teardown of the driver side of a __DRIdrawable,
// its lock, and the buffer sets contexts render into.
#include <cstdlib>
#include <cstring>

#include "gl/dri/buffer_region.h"
#include "gl/context/drawable.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/gl_device.h"
#include "gl/dri/glapi_binding.h"
#include "gl/context/dri_image.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/make_current.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/dri/drawable.h"
#include "gl/dri/make_current.h"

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

// ---- Drawable services -----------------------------------------------------

namespace {

void serviceLock(DrawableRecord* r) { drawableLock(r); }
void serviceUnlock(DrawableRecord* r) { drawableUnlock(r); }
void serviceNothing(DrawableRecord*) {}

void serviceScreenNumber(DrawableRecord* r, uint32_t words[2]) {
    words[0] = 0;
    words[1] = r && r->dri && r->dri->screen ? uint32_t(r->dri->screen->screenNumber) : 0;
}

void serviceRefreshBuffers(DrawableRecord* r) {
    if (r && r->dri) driGetDrawableBuffers(r->dri);
}

void fillServices(DrawableRecord* r) {
    r->services.lock = serviceLock;
    r->services.unlock = serviceUnlock;
    r->services.beforePresent = serviceNothing;
    r->services.afterPresent = serviceNothing;
    r->services.screenNumber = serviceScreenNumber;
    r->services.presentThroughLoader = nullptr;
    r->services.queryBuffers = drawableQueryBuffers;
    r->services.takeNewBufferFlags = drawableTakeNewBufferFlags;
    r->services.refreshBuffers = serviceRefreshBuffers;
}

bool isKwin(const __DRIscreen* screen) {
    const DriScreen* s = screen ? screen->priv : nullptr;
    return s && s->processName && strcmp(s->processName, "kwin_x11") == 0;
}

using ReleaseTexBufferOp = bool (*)(GLContext*, DrawableRecord*, int);

}  // namespace

void drawableQueryBuffers(DrawableRecord* r, uint32_t flags, uint32_t out[4]) {
    const DriDrawable* d = drawableOf(r);
    if (!d) return;
    if ((flags & 0x1) && d->front) out[0] = d->front->globalName;
    if ((flags & 0x4) && d->back) out[2] = d->back->globalName;
}

uint32_t drawableTakeNewBufferFlags(DrawableRecord* r) {
    __DRIdrawable* dri = r ? r->dri : nullptr;
    if (!dri) return 0;
    const uint32_t added = dri->addedMask;
    dri->addedMask = 0;
    return ((added & __DRI_IMAGE_BUFFER_FRONT) ? 0x1u : 0u) | ((added & __DRI_IMAGE_BUFFER_BACK) ? 0x4u : 0u);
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
    fillServices(r);
    r->refCount = 1;
    r->flags = kDrawableYFlipped;
    r->flipCapable = 1;
    r->loaderBuffers = 1;
    auto fail = [&] {
        drawableFreeOps(r);
        pthread_mutex_destroy(&d->lock);
        free(r);
        free(d);
        dri->priv = nullptr;
        return false;
    };
    if (r->device && r->device->callbacks.initDrawableOps && !r->device->callbacks.initDrawableOps(r->device, r))
        return fail();
    if (!drawableNewFramebufferRecord(r)) return fail();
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
    if (r && isKwin(dri->screen)) {
        // The compositor destroys pixmaps still bound as textures.
        auto* current = static_cast<GLContext*>(glapiFunctions().getContext ? glapiFunctions().getContext() : nullptr);
        if (current) {
            if (current->hooks.Flush) current->hooks.Flush(current);
            if (auto release = reinterpret_cast<ReleaseTexBufferOp>(current->ops.releaseTexBuffer))
                release(current, r, 0);
        }
    }
    if (r) {
        r->width = r->height = 0;
        while (r->bufferSets) {
            drawableCheckResize(nullptr, r, r->bufferSets);
            drawableFreeFramebufferRecord(r, r->bufferSets);
        }
        drawableFreeRegionList(r);
        free(r->texBinding);
        drawableFreeOps(r);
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

bool driIsDummyDrawable(const DrawableRecord* record) {
    const __DRIdrawable* dri = record ? record->dri : nullptr;
    const DriScreen* screen = dri && dri->screen ? dri->screen->priv : nullptr;
    return screen && dri->priv && screen->dummyDrawable == dri->priv;
}

void driGetDrawableBuffers(__DRIdrawable* dri) {
    DriDrawable* d = dri ? dri->priv : nullptr;
    if (!d || !d->record || !dri->screen) return;
    // The loader's callbacks take the surface it made the drawable for; the
    // dummy drawable has none, so the loader is never asked about it.
    if (driIsDummyDrawable(d->record)) return;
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
