// Screen creation and teardown.
#include "gl/dri/dri_screen.h"
#include "gl/context/make_current.h"

#include <unistd.h>
#include <xf86drm.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/dri_records.h"
#include "gl/context/dri_services.h"
#include "gl/dri/glapi_binding.h"
#include "gl/dri/dri_config.h"
#include "gl/dri/dri_services.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/make_current.h"

namespace {

template <typename T>
void keepLoaderExtension(const __DRIextension* e, const char* name, T** slot) {
    if (strcmp(e->name, name) == 0) *slot = reinterpret_cast<T*>(const_cast<__DRIextension*>(e));
}

void findLoaderExtensions(__DRIscreen* s, const __DRIextension** list) {
    for (; list && *list; ++list) {
        const __DRIextension* e = *list;
        if (!e->name) continue;
        keepLoaderExtension(e, __DRI_DRI2_LOADER, &s->dri2Loader);
        keepLoaderExtension(e, __DRI_IMAGE_LOOKUP, &s->imageLookup);
        keepLoaderExtension(e, __DRI_USE_INVALIDATE, &s->useInvalidate);
        keepLoaderExtension(e, __DRI_SWRAST_LOADER, &s->swrastLoader);
        keepLoaderExtension(e, __DRI_IMAGE_LOADER, &s->imageLoader);
        keepLoaderExtension(e, __DRI_BACKGROUND_CALLABLE, &s->backgroundCallable);
    }
}

const DriverApi* driverFromExtensions(const __DRIextension** list, const DriverApi* fallback) {
    for (; list && *list; ++list) {
        if ((*list)->name && strcmp((*list)->name, __DRI_DRIVER_VTABLE) == 0)
            return reinterpret_cast<const __DRIDriverVtableExtension*>(*list)->vtable;
    }
    return fallback;
}

uint32_t queryAdapterWord(int fd, uint32_t type) {
    QV_QUERY_INFO q{};
    q.type = type;
    return kinterface_v2tovi->qvQueryInfo(fd, &q) == 0 ? uint32_t(q.value) : 0;
}

const __DRIextension* g_emptyExtensions[] = {nullptr};

// Undoes what driInitScreen built when a later step fails.
void releaseScreen(DriScreen* s) {
    driFreeScreenDummyDrawable(s);
    if (s->binding.creatorPid == uint32_t(getpid()) && s->binding.mutex.users) {
        devCloseScreenDevice(&s->binding);
        countedMutexRelease(&s->binding.mutex);
    }
    if (s->bufmgr) bufmgr_interface_v2->qvBufmgrDestroy(s->bufmgr);
    free(s->processName);
    free(s->dispatchTable);
    free(s);
}

}  // namespace

const __DRIconfig** driInitScreen(__DRIscreen* screen) {
    auto* s = static_cast<DriScreen*>(calloc(1, sizeof(DriScreen)));
    if (!s) return nullptr;
    driNameOperatingSystem(s->osName, &s->notUbuntu);
    s->processName = driNameProcess();
    if (!s->processName) {
        releaseScreen(s);
        return nullptr;
    }
    s->fd = screen->fd;
    s->bufmgr = bufmgr_interface_v2->qvBufmgrCreate(screen->fd);
    if (!s->bufmgr) {
        releaseScreen(s);
        return nullptr;
    }
    glapiLoad();
    // Every entry point calls through these: a library that lacks one of
    // them would fault on the first GL call.
    if (!glapiComplete()) {
        releaseScreen(s);
        return nullptr;
    }
    servicesRebuild();

    s->binding.creatorPid = uint32_t(getpid());
    countedMutexInit(&s->binding.mutex);
    s->binding.fd = screen->fd;
    if (!devOpen(&s->binding) || !s->binding.device) {
        releaseScreen(s);
        return nullptr;
    }
    GLDevice* device = s->binding.device;
    s->videoMemorySize = device->videoMemorySize;
    s->deviceId = queryAdapterWord(screen->fd, QV_QUERY_DEVICE_ID);
    s->vendorId = queryAdapterWord(screen->fd, QV_QUERY_VENDOR_ID);

    screen->priv = s;
    screen->maxCoreVersion = device->glMajor * 10 + device->glMinor;
    screen->maxCompatVersion = device->glMajor * 10 + device->glMinor;
    screen->maxGles1Version = device->es1Major * 10 + device->es1Minor;
    screen->maxGles2Version = device->esMajor * 10 + device->esMinor;

    screen->extensions = g_screenExtensions;
    s->dispatchTable = glapiInstallDispatch(&s->dispatchEntries);
    configFillDefaultVisual(&s->defaultVisual);
    const __DRIconfig** configs = configBuildScreenList(s->processName);
    if (!s->dispatchTable || !configs) {
        configFreeList(configs);
        screen->priv = nullptr;
        screen->extensions = g_emptyExtensions;
        releaseScreen(s);
        return nullptr;
    }
    return configs;
}

void driDestroyScreen(__DRIscreen* screen) {
    DriScreen* s = screen->priv;
    if (!s) return;
    releaseScreen(s);
    screen->priv = nullptr;
}

__DRIscreen* driCreateNewScreen2(int screenNumber, int fd, const __DRIextension** loaderExtensions,
                                 const __DRIextension** driverExtensions, const __DRIconfig*** configs,
                                 void* loaderPrivate) {
    auto* screen = static_cast<__DRIscreen*>(calloc(1, sizeof(__DRIscreen)));
    if (!screen) return nullptr;
    screen->driver = driverFromExtensions(driverExtensions, g_driverApi);
    findLoaderExtensions(screen, loaderExtensions);
    if (fd != -1) {
        // A descriptor that is not a DRM device (libgbm accepts any
        // character device) has no version.
        if (drmVersionPtr v = drmGetVersion(fd)) {
            screen->drmMajor = v->version_major;
            screen->drmMinor = v->version_minor;
            screen->drmPatch = v->version_patchlevel;
            drmFreeVersion(v);
        }
    }
    screen->extensions = g_emptyExtensions;
    screen->loaderPrivate = loaderPrivate;
    screen->fd = fd;
    screen->screenNumber = screenNumber;

    const __DRIconfig** list = screen->driver->InitScreen(screen);
    if (configs) *configs = list;
    if (!list) {
        free(screen);
        return nullptr;
    }
    screen->apiMask = kDriApiMaskDesktop;
    if (screen->maxCoreVersion > 0) screen->apiMask |= kDriApiMaskCore;
    if (screen->maxGles1Version > 0) screen->apiMask |= kDriApiMaskGles1;
    if (screen->maxGles2Version >= 1) screen->apiMask |= kDriApiMaskGles2;
    if (screen->maxGles2Version >= 30) screen->apiMask |= kDriApiMaskGles3;
    return screen;
}

__DRIscreen* driCreateNewScreen(int screenNumber, int fd, const __DRIextension** loaderExtensions,
                                const __DRIconfig*** configs, void* loaderPrivate) {
    return driCreateNewScreen2(screenNumber, fd, loaderExtensions, nullptr, configs, loaderPrivate);
}

void driDestroyScreenRecord(__DRIscreen* screen) {
    if (!screen) return;
    screen->driver->DestroyScreen(screen);
    free(screen);
}
