// GL context creation: the driver record's CreateContext, ctxCreate in the
// order the modules depend on each other, the version switch and joining a
// share group.
#include <GL/gl.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "gl/dispatch/dispatch_templates.h"
#include "gl/dri/buffer_region.h"
#include "gl/context/name_table.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/dispatch_setup.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/make_current.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/hook_calls.h"
#include "gl/objects/texture_object.h"
#include "gl/state/context_modules.h"
#include "gl/fixedfunc/context_modules.h"
#include "gl/draw/context_modules.h"
#include "gl/pixel/context_modules.h"
#include "gl/dlist/context_modules.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"
#include "gl/swrast/context_modules.h"
#include "gl/dri/ctx_process_init.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/dri/gl_context_life.h"
#include "gl/dri/gl_limits.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/state/gl_state_block.h"
#include "gl/dri/make_current.h"

namespace {

// Driver option bits read at creation.
constexpr uint64_t kOptionVertexCacheOff = 0x2;
constexpr uint64_t kOptionNoThirdCacheFlag = 0x2000000;
// Application-workaround code of applications that may not have their
// arguments checked and see one colour draw buffer.
constexpr int32_t kWorkaroundNoChecks = 18;
constexpr uint64_t kLargeVideoMemory = 0x7FFFFFF;
constexpr uint32_t kDriFlagDebug = 0x1;
constexpr uint32_t kDriFlagForwardCompatible = 0x2;

// The mutex every full context takes a user count on (released by
// destruction).
CountedMutex g_contextMutex = {PTHREAD_MUTEX_INITIALIZER, 0};

void ctxNothing(GLContext*) {}

// The 43 module initialisers, in the order their records depend on each
// other.
using ModuleInit = void (*)(GLContext*);
constexpr ModuleInit kModuleInitialisers[] = {
    initCurrentAttribState,
    attribStacksInit,
    initHintState,
    initRasterStateTables,
    initStencilState,
    initDepthState,
    matrixInitContext,
    selectInitContext,
    fogInitState,
    lightingInitState,
    initPointState,
    initLineState,
    initPolygonState,
    evalInitContext,
    vaoInitContext,
    initPixelState,
    initPixelTransferState,
    initAccumClearState,
    initMultisampleState,
    initDisplayListState,
    initTextureState,
    initBufferObjectState,
    initTransformFeedbackNameTable,
    initTransformFeedbackState,
    initTransformFeedbackDefaults,
    initProgramPipelineState,
    initProgramState,
    initQueryState,
    allocPixelScratch,
    initFramebufferState,
    initSamplerNameTable,
    initSyncState,
    initBlendAlphaState,
    initColorClampState,
    initClipControlState,
    initDepthRangeState,
    initScissorState,
    initDrawReadBufferState,
    initWriteMaskState,
    initPatchState,
    create_vertex_clip_state,
    debugOutputInitGroups,
    stateMarkAllDirty,
};
static_assert(sizeof(kModuleInitialisers) / sizeof(kModuleInitialisers[0]) == 43);

template <typename Fn>
void* op(Fn* fn) {
    return reinterpret_cast<void*>(fn);
}

void fillOps(GLContextOps& ops) {
    ops.destroy = op(&ctxDestroy);
    ops.shareObjects = op(&ctxShareObjects);
    ops.copyContext = op(&ctxCopyState);
    ops.setVersion = op(&ctxSetVersion);
    ops.getDriverFlags = op(&ctxGetDriverFlags);
    ops.nothing = op(&ctxNothing);
    ops.makeCurrent = op(&ctxMakeCurrent);
    ops.loseCurrent = op(&ctxLoseCurrent);
    ops.bindDrawables = op(&ctxBindDrawables);
    ops.unbindDrawables = op(&ctxUnbindDrawables);
    ops.postEvent = op(&ctxPostEvent);
    ops.setVertexCacheOff = op(&ctxSetVertexCacheOff);
    ops.drawableConfigChanged = op(&ctxDrawableConfigChanged);
    ops.flushVertices = op(&ctxFlushVertices);
    ops.newBufferRegion = op(&ctxNewBufferRegion);
    ops.deleteBufferRegion = op(&ctxDeleteBufferRegion);
    ops.readBufferRegion = op(&ctxReadBufferRegion);
    ops.drawBufferRegion = op(&ctxDrawBufferRegion);
    ops.setTexBuffer = op(&setTexBufferImpl);
    ops.releaseTexBuffer = op(&releaseTexBufferImpl);
    // Images fill their entries as they are built.
}

bool allocValidationArrays(GLContext* context) {
    ValidationArrays& v = context->validation;
    const GLLimits& l = context->limits;
    const uint32_t units = l.maxCombinedTextureImageUnits;
    const uint32_t byteLengths[6] = {units,
                                     l.maxVertexAttribs,
                                     l.maxDrawBuffers,
                                     l.maxUniformBufferBindings,
                                     l.maxShaderStorageBufferBindings,
                                     l.maxImageUnits};
    for (uint16_t*& words : v.words)
        if (!words) words = static_cast<uint16_t*>(calloc(32, sizeof(uint16_t)));
    if (!v.bytes16) v.bytes16 = static_cast<uint8_t*>(calloc(16, 1));
    if (!v.unitPointers) v.unitPointers = static_cast<void**>(calloc(units ? units : 1, sizeof(void*)));
    if (!v.unitRecords) v.unitRecords = calloc(units ? units : 1, 16);
    bool ok = v.words[0] && v.words[1] && v.bytes16 && v.unitPointers && v.unitRecords;
    for (int i = 0; i < 6; ++i) {
        if (!v.limitBytes[i]) v.limitBytes[i] = static_cast<uint8_t*>(calloc(byteLengths[i] ? byteLengths[i] : 1, 1));
        ok = ok && v.limitBytes[i];
    }
    return ok;
}

bool allocImmediateArrays(GLContext* context) {
    ImmediateArrays& a = context->immediate;
    a.layout = static_cast<uint8_t*>(calloc(1024, 1));
    a.side[0] = static_cast<uint8_t*>(calloc(256, 1));
    a.side[1] = static_cast<uint8_t*>(calloc(256, 1));
    a.currentValues = static_cast<uint8_t*>(calloc(1024, 1));
    a.currentSide = static_cast<uint8_t*>(calloc(32, 1));
    a.vertexArrayPointers = static_cast<void**>(calloc(1792, 1));
    a.vertexArrayBytes = static_cast<uint8_t*>(calloc(256, 1));
    const uint32_t attribs = context->limits.maxVertexAttribs ? context->limits.maxVertexAttribs : 1;
    a.attribRecords = static_cast<uint8_t*>(calloc(attribs, 40));
    if (!a.layout || !a.side[0] || !a.side[1] || !a.currentValues || !a.currentSide || !a.vertexArrayPointers ||
        !a.vertexArrayBytes || !a.attribRecords)
        return false;
    a.layoutUpper = a.layout + 512;
    a.vertexArrayPointersUpper = a.vertexArrayPointers + 1792 / sizeof(void*) / 2;
    a.vertexArrayBytesUpper = a.vertexArrayBytes + 128;
    return true;
}

bool allocStateArrays(GLContext* context) {
    GLStateBlock* blocks[3] = {&context->state, &context->hwStateCopy, &context->spareState};
    for (int i = 0; i < 3; ++i)
        if (!stateBlockAllocStorage(blocks[i], &context->stateStorage[i], context->limits.maxDrawBuffers)) return false;
    // The vertex cache starts on; the driver options may turn it off.
    memset(context->vertexCacheFlags, 1, sizeof context->vertexCacheFlags);
    context->vertexCacheEnable = 1;
    return allocImmediateArrays(context);
}

// The GL_EXTENSIONS text, when the extension table has not built one.
void ensureExtensionString(GLContext* context) {
    if (!context->limits.extensions) context->limits.extensions = static_cast<char*>(calloc(1, 1));
}

void copyTemplates(GLContext* context) {
    ContextDispatch& d = context->dispatch;
    switch (context->api) {
    case kApiCore:
    case kApiCompat:
        d.dispatchCompat = dispatchTemplateCompat;
        d.dispatchBegin = dispatchTemplateCompat;
        d.dispatchReplay = dispatchTemplateCompat;
        d.dispatchCompile = dispatchTemplateCompile;
        break;
    case kApiGles2:
        d.dispatchEs2 = dispatchTemplateEs2;
        context->es2Table = &d.dispatchEs2;
        break;
    case kApiGles1:
        d.dispatchEs1 = dispatchTemplateEs1;
        context->es1Table = &d.dispatchEs1;
        d.dispatchCompat = dispatchTemplateCompat;
        d.dispatchBegin = dispatchTemplateCompat;
        d.dispatchReplay = dispatchTemplateCompat;
        context->execDispatch = &d.dispatchBegin;
        break;
    default: break;
    }
}

// Every generic attribute and every vertex binding point the limits offer
// has a record of its own in a vertex array object and a current value; the
// entries test indices against the limits alone, so a device asking for
// more would let them write past those records.
void keepVertexInputLimits(GLLimits* limits) {
    assert(limits->maxVertexAttribs <= uint32_t(kGenericAttribs));
    assert(limits->maxVertexAttribBindings <= uint32_t(kGenericAttribs));
    if (limits->maxVertexAttribs > uint32_t(kGenericAttribs)) limits->maxVertexAttribs = kGenericAttribs;
    if (limits->maxVertexAttribBindings > uint32_t(kGenericAttribs)) limits->maxVertexAttribBindings = kGenericAttribs;
}

// Creation past the bare head; false when an allocation the initialisers
// write through fails.
bool buildFullContext(GLContext* context) {
    GLDevice* device = context->services.device;
    if (device && device->videoMemorySize > kLargeVideoMemory && context->visual.doubleBuffered)
        device->framebufferBudget = 2 * device->videoMemorySize;
    limitsFillDefaults(&context->limits, context->api);
    if (device) device->callbacks.fillLimits(device, context, &context->limits);
    keepVertexInputLimits(&context->limits);
    // A context whose marks would write through a missing array is not
    // usable: creation fails as out of memory.
    if (!allocValidationArrays(context) || !allocStateArrays(context) || !stateDirtyAllocArrays(context)) return false;
    initObjectTemplates(context);
    initPipelineBindingState(context);
    context->status = kCtxStatusFirstMakeCurrent;
    context->renderMode = GL_RENDER;
    for (ModuleInit init : kModuleInitialisers) init(context);
    createVdpauSurfaceTable(context);
    swrast_create_context(context);
    hookInitDefaults(context);
    if (device) {
        device->callbacks.createHwContext(device, context);
        if (const HwContext* hw = hwctxOf(context)) context->boardId = hwBoardId(hw);
        device->callbacks.sampleCaps(device, context, &context->limits);
    }
    ensureExtensionString(context);
    if (context->services.countedMutexInit) context->services.countedMutexInit(&g_contextMutex);
    context->modulesBuilt = 1;

    context->driverOptions = hookGetDriverFlags(context);
    if (context->driverOptions & kOptionVertexCacheOff)
        context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = context->vertexCacheEnable = 0;
    if (context->driverOptions & kOptionNoThirdCacheFlag) context->vertexCacheFlags[2] = 0;
    // A compatibility context records its glBegin/glEnd batches while the
    // cache is on: the first make-current makes the stream with the areas.
    context->imm.vcacheMode = context->api == kApiCompat && context->vertexCacheFlags[0] ? 1 : 0;
    if (context->workaroundCode == kWorkaroundNoChecks) {
        context->validateArguments = 0;
        context->limits.maxDrawBuffers = 1;
    }

    copyTemplates(context);
    if (context->api == kApiCore || context->api == kApiCompat)
        dispatchInstallContextSets(context, context->vertexCacheFlags[0] && context->imm.vcacheMode);

    context->pixelPathTable = &context->hooks;
    hookFreeRenderbufferPrivate(context, context->builtinRenderbuffer);

    if (context->api != kApiGles2) {
        createProgramObject(context, 1);
        initArbProgramState(context);
        ffVertexCreateContext(context);
        ffFragmentCreateContext(context);
        // No draw has chosen its paths yet: the first one works out the
        // attributes the fixed-function stages read (current values among
        // them) before it lays out its inputs.
        armLazyDrawValidation(context);
    }
    return true;
}

void installCore(GLContext* context, bool forwardCompatible) {
    context->api = kApiCore;
    memset(context->vertexCacheFlags, 0, sizeof context->vertexCacheFlags);
    context->vertexCacheEnable = 0;
    context->imm.vcacheMode = 0;
    context->stateForwardCompatible = forwardCompatible ? 1 : 0;
    context->stateForwardCompatibleNext = 0;
    ContextDispatch& d = context->dispatch;
    d.dispatchCore = dispatchTemplateCore;
    d.dispatchOffset = dispatchOffsetOf(context, &d.dispatchCore);
    context->execDispatch = &d.dispatchCore;
    textureSetDefaultDepthMode(context, GL_RED);
}

}  // namespace

int32_t ctxApiFromDri(int driApi) {
    switch (driApi) {
    case __DRI_API_OPENGL: return kApiCompat;
    case __DRI_API_GLES: return kApiGles1;
    case __DRI_API_OPENGL_CORE: return kApiCore;
    case __DRI_API_GLES2:
    case __DRI_API_GLES3: return kApiGles2;
    default: return -1;
    }
}

bool ctxVersionSupported(const GLDevice* device, int32_t api, int32_t major, int32_t minor) {
    if (!device) return true;
    int32_t maxMajor = device->glMajor, maxMinor = device->glMinor;
    if (api == kApiGles1) {
        maxMajor = device->es1Major;
        maxMinor = device->es1Minor;
    } else if (api == kApiGles2) {
        maxMajor = device->esMajor;
        maxMinor = device->esMinor;
    }
    return major < maxMajor || (major == maxMajor && minor <= maxMinor);
}

namespace {

// What GL_MAJOR_VERSION and GL_MINOR_VERSION answer: the device's version of
// the context's API set.
void fillReportedVersion(GLContext* context) {
    const GLDevice* device = context->services.device;
    int32_t major = 0, minor = 0;
    if (device) {
        switch (context->api) {
        case kApiCore:
        case kApiCompat:
            major = device->glMajor;
            minor = device->glMinor;
            break;
        case kApiGles1:
            major = device->es1Major;
            minor = device->es1Minor;
            break;
        case kApiGles2:
            major = device->esMajor;
            minor = device->esMinor;
            break;
        default: break;
        }
    }
    context->reportedMajor = major;
    context->reportedMinor = minor;
}

}  // namespace

GLContext* ctxCreate(const DriServices* services, const VisualConfig* visual, const CtxRequest& request) {
    if (!ctxVersionSupported(services->device, request.api, request.major, request.minor)) return nullptr;
    auto* context = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    if (!context) return nullptr;
    context->services = *services;
    if (visual) context->visual = *visual;
    context->destroyPending = 0;
    context->drawPath[0] = 0;
    context->sharedObjects = nullptr;
    context->shareCount = 0;
    context->major = request.major;
    context->minor = request.minor;
    if (request.api == kApiCore || request.api == kApiCompat)
        context->profileMask = request.api == kApiCore ? 1 : 2;
    else
        context->profileMask = 0;
    context->api = request.api;
    fillReportedVersion(context);
    context->slotIndex = 1;
    context->validateArguments = 1;
    fillOps(context->ops);
    ctxProcessInitOnce();
    context->created = 1;
    if (!services->creating) return context;
    if (!buildFullContext(context)) {
        ctxDestroy(context);
        return nullptr;
    }
    return context;
}

bool ctxIsForwardCompatible(const GLContext* context) {
    return (context->driFlags & kDriFlagForwardCompatible) && context->major >= 3;
}

void ctxInstallCoreDispatch(GLContext* context, bool install) {
    if (install) installCore(context, false);
}

void ctxInstallCoreDispatchForwardCompatible(GLContext* context, bool install) {
    if (install) installCore(context, true);
}

void ctxSetVersion(GLContext* context, const CtxVersionRecord* version) {
    context->major = version->major;
    context->minor = version->minor;
    context->driFlags = version->driFlags;
    context->profileMask = version->profileMask;
    context->shared = version->shared;
    context->coreProfile = version->coreProfile;
    extDropCompatibilityName(context);
    context->forwardCompatible = ctxIsForwardCompatible(context) ? 1 : 0;
    if (context->major == 3 && context->minor == 0) {
        ctxInstallCoreDispatchForwardCompatible(context, context->forwardCompatible);
    } else if ((context->major == 3 && context->minor > 0) || context->major == 4) {
        ctxInstallCoreDispatch(context, context->coreProfile);
        ctxInstallCoreDispatchForwardCompatible(context, context->forwardCompatible);
    }
    if (uint32_t(context->driFlags) & kDriFlagDebug) context->contextFlags |= kCtxFlagDebug;
    // A no-error context runs without the entry checks, as the workaround
    // code that asks for none does; GL_CONTEXT_FLAGS says so.
    if (uint32_t(context->driFlags) & kDriCreateNoError) {
        context->contextFlags |= kCtxFlagNoError;
        context->validateArguments = 0;
    }
    context->state.enables.debugOutput = (context->contextFlags & kCtxFlagDebug) ? 1 : 0;
    hookVersionChanged(context);
}

bool ctxShareObjects(GLContext* context, GLContext* share) {
    if (context->api == kApiCore || context->api == kApiCompat) {
        shareDisplayListNameTable(context, share);
        shareArbProgramNameTable(context, share);
    }
    shareTextureNameTable(context, share);
    shareBufferNameTable(context, share);
    shareProgramNameTable(context, share);
    shareFramebufferNameTables(context, share);
    shareSyncNameTable(context, share);
    {
        const std::lock_guard<std::mutex> hold(ctxShareGroupLock());
        if (share->sharedObjects) {
            context->sharedObjects = share->sharedObjects;
            ++static_cast<GLContext*>(share->sharedObjects)->shareCount;
        } else {
            ++share->shareCount;
            context->sharedObjects = share;
        }
    }
    hookShareContext(share, context);
    return true;
}

CountedMutex* ctxProcessMutex() { return &g_contextMutex; }

std::mutex& ctxShareGroupLock() {
    static std::mutex lock;
    return lock;
}

bool driCreateContext(int driApi, const VisualConfig* visual, __DRIcontext* dri, unsigned major, unsigned minor,
                      uint32_t flags, unsigned, unsigned* error, DriContext* shared) {
    unsigned ignored;
    if (!error) error = &ignored;
    const int32_t api = ctxApiFromDri(driApi);
    if (api < 0) {
        *error = __DRI_CTX_ERROR_BAD_API;
        return false;
    }
    auto* record = static_cast<DriContext*>(calloc(1, sizeof(DriContext)));
    if (!record) {
        *error = __DRI_CTX_ERROR_NO_MEMORY;
        return false;
    }
    dri->priv = record;
    DriScreen* screen = dri->screen ? dri->screen->priv : nullptr;
    GLDevice* device = screen ? screen->binding.device : nullptr;

    // The process-wide record is written and copied under its lock: two
    // loaders may create contexts on two threads at once.
    DriServices services;
    pthread_mutex_lock(servicesLock());
    g_driServices.creationWords[0] = g_driServices.creationWords[1] = 0;
    g_driServices.creating = dri;
    g_driServices.device = device;
    services = g_driServices;
    pthread_mutex_unlock(servicesLock());

    GLContext* context = nullptr;
    if (!ctxVersionSupported(device, api, int32_t(major), int32_t(minor))) {
        *error = __DRI_CTX_ERROR_BAD_VERSION;
    } else {
        const VisualConfig* chosen = visual ? visual : (screen ? &screen->defaultVisual : nullptr);
        context = ctxCreate(&services, chosen, CtxRequest{api, int32_t(major), int32_t(minor)});
        if (!context) *error = __DRI_CTX_ERROR_NO_MEMORY;
    }
    if (!context) {
        free(record);
        dri->priv = nullptr;
        return false;
    }
    hookSetBeforeRenderNoop(context);
    record->version.shared = shared ? 1 : 0;
    record->driApi = driApi;
    record->version.major = int32_t(major);
    record->version.minor = int32_t(minor);
    record->version.driFlags = int32_t(flags);
    if (driApi == __DRI_API_OPENGL_CORE && major * 10 + minor > 30) {
        record->version.coreProfile = 1;
        record->version.profileMask = 1;
    } else {
        record->version.coreProfile = 0;
        record->version.profileMask = 2;
    }
    ctxSetVersion(context, &record->version);
    record->context = context;
    if (shared && shared->context) ctxShareObjects(context, shared->context);
    *error = __DRI_CTX_ERROR_SUCCESS;
    return true;
}
