// The driver's one export and the extension records the loader reaches
// everything else through, with the thin DRI handle layer that turns the
// loader's calls into calls of the driver record in force.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/dri/cl_sharing.h"
#include "gl/dri/dri_driver_api.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/dri/dri_config.h"

namespace {

// In force until the driver record is installed at load: a loader that
// calls in without asking for our extensions first is too old.
const __DRIconfig** outdatedLoaderInitScreen(__DRIscreen*) {
    static const char kMessage[] =
        "An updated DRI driver loader (libGL.so or X Server) is required for this Mesa driver.\n";
    static_assert(sizeof kMessage - 1 == 86);
    fputs(kMessage, stderr);
    return nullptr;
}

const DriverApi kOutdatedLoaderApi = {outdatedLoaderInitScreen,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

__attribute__((constructor)) void installDriverApi() { g_driverApi = &g_driverApiRecord; }

// ---- Drawables ------------------------------------------------------------

__DRIdrawable* createNewDrawable(__DRIscreen* screen, const __DRIconfig* config, void* loaderPrivate) {
    if (!screen) return nullptr;
    auto* d = static_cast<__DRIdrawable*>(calloc(1, sizeof(__DRIdrawable)));
    if (!d) return nullptr;
    d->loaderPrivate = loaderPrivate;
    d->screen = screen;
    d->refCount = 1;
    if (!screen->driver->CreateBuffer(screen, d, configVisual(config), false)) {
        free(d);
        return nullptr;
    }
    d->stamp = d->lastStamp + 1;
    return d;
}

__DRIdrawable* coreCreateNewDrawable(__DRIscreen*, const __DRIconfig*, unsigned, unsigned, void*) { return nullptr; }

void destroyDrawable(__DRIdrawable* d) {
    if (!d) return;
    if (--d->refCount > 0) return;
    d->screen->driver->DestroyBuffer(d);
    free(d);
}

// The driver presents through the loader's buffers and the flush
// extension; a swap request from the loader has nothing left to do.
void swapBuffers(__DRIdrawable* d) {
    if (d && d->screen) d->screen->driver->SwapBuffers(d);
}

// ---- Contexts -------------------------------------------------------------

__DRIcontext* createContextAttribs(__DRIscreen* screen, int api, const __DRIconfig* config, __DRIcontext* shared,
                                   unsigned attribCount, const uint32_t* attribs, unsigned* error,
                                   void* loaderPrivate) {
    unsigned ignored;
    if (!error) error = &ignored;
    if (!screen) {
        *error = __DRI_CTX_ERROR_BAD_API;
        return nullptr;
    }
    if (api < 0 || api > 31 || !(screen->apiMask & (1u << api))) {
        *error = __DRI_CTX_ERROR_BAD_API;
        return nullptr;
    }
    if (!attribs) attribCount = 0;
    unsigned major = 1, minor = 0, resetStrategy = 0;
    uint32_t flags = 0;
    bool noError = false;
    for (unsigned i = 0; i < attribCount; ++i) {
        const uint32_t id = attribs[2 * i];
        const uint32_t value = attribs[2 * i + 1];
        switch (id) {
        case __DRI_CTX_ATTRIB_MAJOR_VERSION: major = value; break;
        case __DRI_CTX_ATTRIB_MINOR_VERSION: minor = value; break;
        case __DRI_CTX_ATTRIB_FLAGS: flags = value; break;
        case __DRI_CTX_ATTRIB_RESET_STRATEGY: resetStrategy = value != 0; break;
        case __DRI_CTX_ATTRIB_NO_ERROR: noError = value != 0; break;
        default: *error = __DRI_CTX_ERROR_UNKNOWN_ATTRIBUTE; return nullptr;
        }
    }
    if (flags & kDriCreateNoError) {
        *error = __DRI_CTX_ERROR_UNKNOWN_FLAG;
        return nullptr;
    }
    if (noError) flags |= kDriCreateNoError;
    auto* c = static_cast<__DRIcontext*>(calloc(1, sizeof(__DRIcontext)));
    if (!c) {
        *error = __DRI_CTX_ERROR_NO_MEMORY;
        return nullptr;
    }
    c->loaderPrivate = loaderPrivate;
    c->screen = screen;
    // The driver writes BAD_VERSION when it refuses the version; any other
    // failure is a lack of memory.
    unsigned failure = __DRI_CTX_ERROR_NO_MEMORY;
    if (!screen->driver->CreateContext(api, config ? configVisual(config) : nullptr, c, major, minor, flags,
                                       resetStrategy, &failure, shared ? shared->priv : nullptr)) {
        free(c);
        *error = failure;
        return nullptr;
    }
    *error = __DRI_CTX_ERROR_SUCCESS;
    return c;
}

__DRIcontext* createNewContextForAPI(__DRIscreen* screen, int api, const __DRIconfig* config, __DRIcontext* shared,
                                     void* loaderPrivate) {
    unsigned error;
    return createContextAttribs(screen, api, config, shared, 0, nullptr, &error, loaderPrivate);
}

__DRIcontext* createNewContext(__DRIscreen* screen, const __DRIconfig* config, __DRIcontext* shared,
                               void* loaderPrivate) {
    return createNewContextForAPI(screen, __DRI_API_OPENGL, config, shared, loaderPrivate);
}

int copyContext(__DRIcontext*, __DRIcontext*, unsigned long) { return 0; }

void destroyContext(__DRIcontext* c) {
    if (!c) return;
    c->screen->driver->DestroyContext(c);
    free(c);
}

int bindContext(__DRIcontext* c, __DRIdrawable* draw, __DRIdrawable* read) {
    if (!c) return 0;
    // Both drawables or neither; a refused call leaves the binding as it was.
    if ((draw == nullptr) != (read == nullptr)) return 0;
    __DRIdrawable* oldDraw = c->draw;
    __DRIdrawable* oldRead = c->read;
    __DRIcontext* oldDrawContext = draw ? draw->context : nullptr;
    c->draw = draw;
    c->read = read;
    if (draw) {
        draw->context = c;
        ++draw->refCount;
    }
    if (read && read != draw) ++read->refCount;
    if (c->screen->driver->MakeCurrent(c, draw, read)) return 1;
    if (draw) {
        draw->context = oldDrawContext;
        --draw->refCount;
    }
    if (read && read != draw) --read->refCount;
    c->draw = oldDraw;
    c->read = oldRead;
    return 0;
}

// Drops the reference a bound context holds; false when there was none.
bool releaseBoundDrawable(__DRIdrawable* d) {
    if (d->refCount == 0) return false;
    if (--d->refCount == 0) {
        d->screen->driver->DestroyBuffer(d);
        free(d);
    }
    return true;
}

int unbindContext(__DRIcontext* c) {
    if (!c) return 0;
    c->screen->driver->UnbindContext(c);
    __DRIdrawable* draw = c->draw;
    __DRIdrawable* read = c->read;
    if (!draw && !read) return 1;
    // The drawable no longer reaches this context (which may go away).
    if (draw && draw->context == c) draw->context = nullptr;
    if (draw && !releaseBoundDrawable(draw)) return 0;
    if (read && read != draw && !releaseBoundDrawable(read)) return 0;
    c->draw = nullptr;
    c->read = nullptr;
    return 1;
}

// ---- Screens --------------------------------------------------------------

__DRIscreen* coreCreateNewScreen(int, int, unsigned, const __DRIextension**, const __DRIconfig***, void*) {
    return nullptr;
}

const __DRIextension** getExtensions(__DRIscreen* screen) { return screen ? screen->extensions : nullptr; }

unsigned getAPIMask(__DRIscreen* screen) { return screen ? screen->apiMask : 0; }

__DRIbuffer* allocateBuffer(__DRIscreen* screen, unsigned attachment, unsigned format, int width, int height) {
    return screen ? screen->driver->AllocateBuffer(screen, attachment, format, width, height) : nullptr;
}

void releaseBuffer(__DRIscreen* screen, __DRIbuffer* buffer) {
    if (screen) screen->driver->ReleaseBuffer(screen, buffer);
}

// ---- Extension records ----------------------------------------------------

const __DRIcoreExtension kCoreExtension = {
    {__DRI_CORE, 1},       coreCreateNewScreen, driDestroyScreenRecord,
    getExtensions,         configGetAttrib,     configIndexAttrib,
    coreCreateNewDrawable, destroyDrawable,     swapBuffers,
    createNewContext,      copyContext,         destroyContext,
    bindContext,           unbindContext,
};

const __DRIimageDriverExtension kImageDriverExtension = {
    {__DRI_IMAGE_DRIVER, 1}, driCreateNewScreen2, createNewDrawable, createContextAttribs, getAPIMask,
};

const __DRIdri2Extension kDri2Extension = {
    {__DRI_DRI2, 4},        driCreateNewScreen, createNewDrawable, createNewContext,     getAPIMask,
    createNewContextForAPI, allocateBuffer,     releaseBuffer,     createContextAttribs, driCreateNewScreen2,
};

const __DRIDriverVtableExtension kDriverVtableExtension = {
    {__DRI_DRIVER_VTABLE, 1},
    &g_driverApiRecord,
};

const __DRI2rendererQueryExtension kRendererQueryExtension = {
    {__DRI2_RENDERER_QUERY, 1},
    driQueryInteger,
    driQueryString,
};

// Laid out as the header's version 2 (with the floating-point query), which
// is what loaders read.
const __DRI2configQueryExtension kConfigQueryExtension = {
    {__DRI2_CONFIG_QUERY, 2}, driConfigQueryb, driConfigQueryi, driConfigQueryf, driConfigQuerys,
};

}  // namespace

std::atomic<const DriverApi*> g_driverApi{&kOutdatedLoaderApi};

// The loaders take the extensions they know by name; the EGL library's
// interface for OpenCL finds the driver's CL-sharing side here.
const __DRIextension* const g_driverExtensions[] = {
    &kCoreExtension.base,         &kImageDriverExtension.base, &kDri2Extension.base,
    &kDriverVtableExtension.base, &g_clSharingExtension.base,  nullptr,
};

const __DRIextension* g_screenExtensions[] = {
    &g_texBufferExtension.base,    &g_flushExtension.base,      &g_imageExtension.base,
    &kRendererQueryExtension.base, &kConfigQueryExtension.base, nullptr,
};

extern "C" __attribute__((visibility("default"))) const __DRIextension** __driDriverGetExtensions_tovi(void) {
    g_driverApi = &g_driverApiRecord;
    return const_cast<const __DRIextension**>(g_driverExtensions);
}
