// The screen services record and its helpers.
#include "gl/context/dri_services.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/services/kinterface.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/dri_image.h"
#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/dri/dri_image.h"
#include "gl/dri/dri_services.h"

DriServices g_driServices;

namespace {

struct ServicesGuard {
    ServicesGuard() { pthread_mutex_lock(servicesLock()); }
    ~ServicesGuard() { pthread_mutex_unlock(servicesLock()); }
};

void* allocPlain(DriServices*, size_t size) { return malloc(size); }

void* allocZeroed(DriServices*, size_t count, size_t size) { return calloc(count, size); }

void* reallocate(DriServices*, void* p, size_t size) { return realloc(p, size); }

void freeBlock(DriServices*, void* p) { free(p); }

void printMessage(const char* prefix, const char* format, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    fprintf(stderr, "%s%s\n", prefix, text);
}

__attribute__((format(printf, 1, 2))) void warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printMessage("QV WARNING:", format, args);
    va_end(args);
}

__attribute__((format(printf, 1, 2), noreturn)) void fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printMessage("QV ERR:", format, args);
    va_end(args);
    abort();
}

void mutexLock(CountedMutex* m) { pthread_mutex_lock(&m->mutex); }

void mutexUnlock(CountedMutex* m) { pthread_mutex_unlock(&m->mutex); }

int answerZero() { return 0; }

uint64_t clockNs() { return uint64_t(double(clock()) / 1e6 * 1e9); }

// The loader's front-buffer flush for a context rendering to the front
// buffer of its window.
void flushFrontBuffer(GLContext* context) {
    __DRIcontext* dri = context->services.creating;
    if (!dri || !dri->draw) return;
    if (!(context->status & kCtxStatusFrontBufferRendering) || (context->status & kCtxStatusFrontFlushInProgress))
        return;
    context->status |= kCtxStatusFrontFlushInProgress;
    __DRIdrawable* draw = dri->draw;
    DrawableRecord* record = draw->priv ? draw->priv->record : nullptr;
    if (record && record->visual.sampleBuffers && record->visual.samples > 1 && record->ops && record->ops->prepareSwap)
        record->ops->prepareSwap(context, record, static_cast<DrawableBufferSet*>(context->drawBuffers), kPresentFront,
                                 1);
    const __DRIscreen* screen = draw->screen;
    if (screen && screen->imageLoader && screen->imageLoader->flushFrontBuffer)
        screen->imageLoader->flushFrontBuffer(draw, draw->loaderPrivate);
    else if (screen && screen->dri2Loader && screen->dri2Loader->flushFrontBuffer)
        screen->dri2Loader->flushFrontBuffer(draw, draw->loaderPrivate);
    context->status &= ~kCtxStatusFrontFlushInProgress;
}

// An EGL image is one of our DRI images, found through the loader; one
// without a buffer object has nothing to describe.
int lookupEglImage(GLContext* context, void* image, EglImageDesc* out) {
    __DRIcontext* dri = context->services.creating;
    __DRIscreen* screen = dri ? dri->screen : nullptr;
    if (!screen || !screen->imageLookup || !screen->imageLookup->lookupEGLImage) return 0;
    const __DRIimage* found = screen->imageLookup->lookupEGLImage(screen, image, screen->loaderPrivate);
    if (!found || !found->bo) return 0;
    if (out) {
        out->width = int32_t(found->width);
        out->height = int32_t(found->height);
        out->formatIndex = int32_t(imageFormatIndexToGl(found->formatIndex));
        out->kernelHandle = found->bo->handle;
        out->imageFormat = int32_t(found->formatIndex);
        out->pitch = int32_t(found->pitch);
        out->tiled = int32_t(found->tiled);
        out->offset = int32_t(found->offset);
        // Only dma-buf imports record the plane's bits per pixel; every
        // other image has its buffer object's.
        out->bitsPerPixel = int32_t(found->bitsPerPixel ? found->bitsPerPixel : found->bo->bitsPerPixel);
    }
    return 1;
}

// The VDPAU driver's vendor function that exports, maps and unmaps a
// surface for GL, and the record it fills (32-bit words; word 0 names the
// surface).
constexpr uint32_t kVdpauSurfaceExtFunction = 4094;
constexpr uint32_t kVdpauSurfaceExport = 0;
struct VdpauSurfaceExtRecord {
    uint32_t surface;
    uint32_t planeWidth[4];
    uint32_t planeHeight[4];
    uint32_t planeOffset[4];
    uint32_t planePitch[4];
    uint32_t formatCode;
    uint32_t width, height;
    uint32_t surfaceFormat;
    uint32_t importWords[2];
    int32_t dmabufFd;
    uint32_t field;
};
static_assert(sizeof(VdpauSurfaceExtRecord) == 100);
static_assert(offsetof(VdpauSurfaceExtRecord, formatCode) == 68 &&
              offsetof(VdpauSurfaceExtRecord, surfaceFormat) == 80 &&
              offsetof(VdpauSurfaceExtRecord, importWords) == 84 && offsetof(VdpauSurfaceExtRecord, dmabufFd) == 92);
using VdpauGetProcAddress = int (*)(uint32_t device, uint32_t functionId, void** function);
using VdpauSurfaceExt = int (*)(uint32_t device, uint32_t operation, void* record);

// Exports the surface through the VDPAU driver of the context's device and
// imports its memory; the dma-buf descriptor stays the VDPAU driver's.
int importVdpauSurface(GLContext* context, VdpauSurfaceImport* surface) {
    if (!context || !surface) return 0;
    surface->kernelHandle = 0;
    auto getProc = reinterpret_cast<VdpauGetProcAddress>(context->vdpauGetProcAddress);
    GLDevice* device = context->services.device;
    QV_BUFMGR* bufmgr = device ? device->core.hBufmgr : nullptr;
    if (!getProc || !bufmgr || surface->surface > UINT32_MAX) return 0;
    void* function = nullptr;
    if (getProc(context->vdpauDevice, kVdpauSurfaceExtFunction, &function) != 0 || !function) return 0;
    VdpauSurfaceExtRecord record{};
    record.surface = uint32_t(surface->surface);
    if (reinterpret_cast<VdpauSurfaceExt>(function)(context->vdpauDevice, kVdpauSurfaceExport, &record) != 0 ||
        record.dmabufFd < 0)
        return 0;
    surface->formatCode = record.formatCode;
    surface->formatIndex = imageFormatIndexToGl(record.formatCode);
    surface->surfaceFormat = record.surfaceFormat;
    surface->width = int32_t(record.width);
    surface->height = int32_t(record.height);
    for (int i = 0; i < 2; ++i) surface->importWords[i] = int32_t(record.importWords[i]);
    for (int i = 0; i < 4; ++i) {
        surface->planeOffset[i] = int32_t(record.planeOffset[i]);
        surface->planePitch[i] = int32_t(record.planePitch[i]);
        surface->planeWidth[i] = int32_t(record.planeWidth[i]);
        surface->planeHeight[i] = int32_t(record.planeHeight[i]);
    }
    QV_BO* bo = bufmgr_interface_v2->qv_bo_create_from_fd(bufmgr, record.dmabufFd, record.width, record.height,
                                                          record.planePitch[0], 0, record.formatCode);
    if (!bo) return 0;
    surface->kernelHandle = bo->handle;
    return 1;
}

void releaseImportedBuffer(GLContext* context, VdpauSurfaceImport* surface) {
    if (!surface || !surface->kernelHandle) return;
    GLDevice* device = context->services.device;
    QV_BUFMGR* bufmgr = device ? device->core.hBufmgr : nullptr;
    if (bufmgr) {
        if (QV_BO* bo = bufmgr_interface_v2->qvBoLookup(bufmgr, surface->kernelHandle))
            bufmgr_interface_v2->qvBoPut(bo);
    }
    surface->kernelHandle = 0;
}

}  // namespace

uint32_t servicesCapability(uint32_t which) { return which <= 3 ? 0x200000 : 0; }

void servicesRebuild() {
    DriServices s{};
    s.alloc = allocPlain;
    s.allocZeroed = allocZeroed;
    s.realloc = reallocate;
    s.free = freeBlock;
    s.capability = servicesCapability;
    s.warning = warning;
    s.fatal = fatal;
    s.countedMutexInit = countedMutexInit;
    s.countedMutexRelease = countedMutexRelease;
    s.mutexLock = mutexLock;
    s.mutexUnlock = mutexUnlock;
    s.answerZero0 = answerZero;
    s.flushFrontBuffer = flushFrontBuffer;
    s.clockNs = clockNs;
    s.creationWords[0] = s.creationWords[1] = -1;
    s.answerZero1 = answerZero;
    s.lookupEglImage = lookupEglImage;
    s.importVdpauSurface = importVdpauSurface;
    s.releaseImportedBuffer = releaseImportedBuffer;
    ServicesGuard guard;
    g_driServices = s;
}

DriServices servicesSnapshot() {
    ServicesGuard guard;
    return g_driServices;
}
