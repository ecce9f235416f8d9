// The DRI handle layer: the screen, context and drawable records the loader
// holds, and the table of driver operations every DRI-level call goes
// through. The loader sees only opaque pointers to these records; their
// shapes are ours, the extension records around them are the published
// interface of GL/internal/dri_interface.h.
#pragma once

#include "gl/context/dri_interface_types.h"

#include <atomic>
#include <cstdint>

struct DriScreen;
struct DriContext;
struct DriDrawable;
struct VisualConfig;

// A bit of CreateContext's flags the loader face sets from the no-error
// attribute: the loader's own flag bits stop below it, and the published
// no-error flag shares its bit with reset isolation.
constexpr uint32_t kDriCreateNoError = 0x80000000u;

// The driver's own operations, in the order the loader's vtable extension
// carries them. The loader never calls these directly; it may hand a
// replacement record back through "DRI_DriverVtable" at screen creation.
struct __DriverAPIRec {
    const __DRIconfig** (*InitScreen)(__DRIscreen* screen);
    void (*DestroyScreen)(__DRIscreen* screen);
    bool (*CreateContext)(int api, const VisualConfig* config, __DRIcontext* context, unsigned major, unsigned minor,
                          uint32_t flags, unsigned resetStrategy, unsigned* error, DriContext* shared);
    void (*DestroyContext)(__DRIcontext* context);
    bool (*CreateBuffer)(__DRIscreen* screen, __DRIdrawable* drawable, const VisualConfig* config, bool isPixmap);
    void (*DestroyBuffer)(__DRIdrawable* drawable);
    void (*SwapBuffers)(__DRIdrawable* drawable);
    bool (*MakeCurrent)(__DRIcontext* context, __DRIdrawable* draw, __DRIdrawable* read);
    bool (*UnbindContext)(__DRIcontext* context);
    __DRIbuffer* (*AllocateBuffer)(__DRIscreen* screen, unsigned attachment, unsigned format, int width, int height);
    void (*ReleaseBuffer)(__DRIscreen* screen, __DRIbuffer* buffer);
    void (*CopySubBuffer)(__DRIdrawable* drawable, int x, int y, int w, int h);
};
using DriverApi = __DriverAPIRec;

// DRI API numbers the screen's mask is made of (bit n = API n).
enum : uint32_t {
    kDriApiMaskDesktop = 1u << __DRI_API_OPENGL,
    kDriApiMaskGles1 = 1u << __DRI_API_GLES,
    kDriApiMaskGles2 = 1u << __DRI_API_GLES2,
    kDriApiMaskCore = 1u << __DRI_API_OPENGL_CORE,
    kDriApiMaskGles3 = 1u << __DRI_API_GLES3,
};

struct __DRIscreenRec {
    const DriverApi* driver;
    int32_t screenNumber;
    int32_t fd;  // -1 for a screen made without a device
    int32_t drmMajor, drmMinor, drmPatch;
    DriScreen* priv;
    void* loaderPrivate;
    // Highest versions the device offers, as major * 10 + minor.
    int32_t maxCoreVersion;
    int32_t maxCompatVersion;
    int32_t maxGles1Version;
    int32_t maxGles2Version;
    const __DRIextension** extensions;
    // The loader's extensions, found by name; null when it offers none.
    const __DRIswrastLoaderExtension* swrastLoader;
    const __DRIdri2LoaderExtension* dri2Loader;
    const __DRIimageLookupExtension* imageLookup;
    const __DRIuseInvalidateExtension* useInvalidate;
    const __DRIbackgroundCallableExtension* backgroundCallable;
    const __DRIimageLoaderExtension* imageLoader;
    uint32_t apiMask;
};

struct __DRIcontextRec {
    DriContext* priv;
    void* loaderPrivate;
    __DRIdrawable* draw;
    __DRIdrawable* read;
    __DRIscreen* screen;
    int32_t drawStamp;
    int32_t readStamp;
};

struct __DRIdrawableRec {
    DriDrawable* priv;
    void* loaderPrivate;
    __DRIcontext* context;
    __DRIscreen* screen;
    int32_t refCount;
    uint32_t lastStamp;
    int32_t width, height;
    uint32_t stamp;
    uint32_t bufferMask;  // image-loader mask of the last fetch
    uint32_t addedMask;   // buffers that fetch added
};

// The record in force for new screens (process-wide). It starts as a
// fallback whose InitScreen explains that the loader is too old. Loaders on
// other threads read it while the library's load stores it.
extern std::atomic<const DriverApi*> g_driverApi;
extern const DriverApi g_driverApiRecord;

// The two extension lists handed to the loader.
extern const __DRIextension* const g_driverExtensions[];
extern const __DRIextension* g_screenExtensions[];
