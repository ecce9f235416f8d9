// Opening and closing the GL hardware device of a screen.
#include "gl/context/gl_device.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/services/os.h"
#include "core/services/reg_registry.h"
#include "core/services/svc_device.h"
#include "core/chip/blt3d.h"
#include "core/services/svc_stubs.h"
#include "gl/dri/gl_device_callbacks.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_device_sync.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_hooks.h"
#include "gl/hw/hw_init_stream.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/dri/dri_services.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/hw_part.h"
#include "gl/dri/hw_context.h"

namespace {

// Screens open and close on their own threads while others draw. The first
// screen of the process starts the core services, loads the compilers and
// binds the shader back end; the last one to close ends them, so no screen
// finds them rebound or gone under its contexts. The process block is written
// under the same lock.
std::mutex g_screensLock;
uint32_t g_screenUsers = 0;
// Bit of a binding's flags: set while it holds its share of those services.
constexpr uint8_t kHoldsProcessShare = 2;

// What presentation reads of the process: written at every open.
struct DeviceProcessBlock {
    uint32_t creatorPid;
};
DeviceProcessBlock g_processBlock;
std::atomic<uint32_t> g_capabilityWord{0};
// The adapter words every device creation copies process-wide: wait for the
// chip to idle after a flush, a word the presenter reads, and whether the
// page-swizzle answer is already known. Flushes of other screens read them.
std::atomic<uint32_t> g_waitIdleOnFlush{0};
std::atomic<uint32_t> g_adapterWord200{0};
std::atomic<uint32_t> g_pageSwizzleKnown{0};
// Taken around the one-time point-texture fill.
CountedMutex g_pointTextureMutex;
// Bit 30 of the chip-feature word of the last device opened.
std::atomic<bool> g_chipFeatureBit30{false};
// The format code every device starts with.
constexpr int32_t kDefaultFormatCode = 27;

struct VersionStrings {
    uint8_t esMinor;
    const char* renderer;
    const char* vendor;
};
constexpr VersionStrings kBoardM40Strings = {0, "TOVI M40", "Toviworks Technologies"};
constexpr VersionStrings kOtherBoardStrings = {2, "Wend", "Vanta Graphics"};

// Running screens read the mode: an open that finds it in place writes nothing.
void readVmiSetting() {
    int32_t value = 0;
    const int32_t mode = osiReadRegistry("QVDW_OGL_VMI", &value, sizeof value) ? value : 0;
    if (g_VmiMode != mode) g_VmiMode = mode;
}

// A zero-filled string of the given size holding the formatted text (cut to
// fit), or null without memory.
__attribute__((format(printf, 2, 3))) char* formatString(size_t size, const char* format, ...) {
    auto* s = static_cast<char*>(calloc(1, size));
    if (!s) return nullptr;
    va_list args;
    va_start(args, format);
    vsnprintf(s, size, format, args);
    va_end(args);
    return s;
}

void freeStrings(GLDevice* d) {
    for (char** s : {&d->glVersion, &d->glslVersion, &d->esVersion, &d->esslVersion, &d->es1Version}) {
        free(*s);
        *s = nullptr;
    }
}

void freeSubDevice(GLSubDevice** slot) {
    GLSubDevice* sub = *slot;
    if (!sub) return;
    osFreeMem(sub->pixelFormats);
    free(sub->extra);
    countedMutexRelease(&sub->mutex);
    osFreeMem(sub);
    *slot = nullptr;
}

// Creates the kernel device behind the GL device and copies what the rest of
// the front end reads of the adapter.
bool createCoreDevice(GLDevice* d, int32_t fd, const __SvcEnumSubDeviceInfoRec& sub) {
    __SvcCreateDeviceInfoRec info{};
    info.clientKind = SVC_CLIENT_GL;
    info.deviceIndex = uint32_t(sub.index);
    memcpy(info.name, sub.name, sizeof info.name);
    memcpy(info.pciName, sub.pciName, sizeof info.pciName);
    info.device = &d->core;
    info.adapterInfo = &d->hw->adapter;
    info.fd = fd;
    if (!svcCreateDevice(&info)) return false;
    g_waitIdleOnFlush.store(d->hw->adapter.waitIdleOnFlush, std::memory_order_relaxed);
    g_adapterWord200.store(d->hw->adapter.word200, std::memory_order_relaxed);
    g_pageSwizzleKnown.store(d->hw->adapter.pageSwizzleKnown, std::memory_order_relaxed);
    return true;
}

}  // namespace

uint32_t devCapabilityWord() { return g_capabilityWord.load(std::memory_order_relaxed); }

int devInitCallbacks(GLDevice* d) {
    d->callbacks = devDefaultCallbacks();
    hwFillDeviceSyncOps(d);
    const VersionStrings& v = d->hw->adapter.deviceId == kBoardM40 ? kBoardM40Strings : kOtherBoardStrings;
    d->glslMajor = 4;
    d->glslMinor = 5;
    d->glMajor = 4;
    d->glMinor = 5;
    d->esslMajor = 3;
    d->esslMinor = v.esMinor;
    d->esMajor = 3;
    d->esMinor = v.esMinor;
    d->es1Major = 1;
    d->es1Minor = 1;
    d->vendor = v.vendor;
    d->renderer = v.renderer;
    d->glVersion = formatString(18, "%d.%d %s", d->glMajor, d->glMinor, kDriverVersionText);
    d->glslVersion = formatString(5, "%d.%d%d", d->glslMajor, d->glslMinor, 0);
    d->esVersion = formatString(28, "OpenGL ES %d.%d %s", d->esMajor, d->esMinor, kDriverVersionText);
    d->esslVersion = formatString(40, "OpenGL ES GLSL ES %d.%d%d", d->esslMajor, d->esslMinor, 0);
    d->es1Version = formatString(20, "OpenGL ES-CM %d.%d", d->es1Major, d->es1Minor);
    d->contextFlagsAnswer = 1;
    d->secondAnswer = 2;
    d->releaseBehaviorAnswer = 0x82FC;  // GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH
    return d->glVersion && d->glslVersion && d->esVersion && d->esslVersion && d->es1Version;
}

namespace {

// Builds the device of a binding that has none. Any failure after the
// device is stored closes it again, releasing exactly what was built.
bool openDevice(GLDeviceBinding* binding, const __SvcEnumSubDeviceInfoRec& sub) {
    void* device = nullptr;
    void* hw = nullptr;
    osAllocMem(sizeof(GLDevice), OS_TAG_GENERAL, &device);
    osAllocMem(sizeof(GLDeviceHw), OS_TAG_GENERAL, &hw);
    if (!device || !hw) {
        osFreeMem(device);
        osFreeMem(hw);
        return false;
    }
    auto* d = static_cast<GLDevice*>(device);
    d->hw = static_cast<GLDeviceHw*>(hw);
    binding->device = d;
    auto fail = [binding] {
        devClose(&binding->device);
        return false;
    };
    if (!createCoreDevice(d, binding->fd, sub)) return fail();
    GLDeviceHw* h = d->hw;
    h->defaultFormat = kDefaultFormatCode;
    if (!devInitCallbacks(d)) return fail();
    h->defaults[0] = 1;
    h->defaults[1] = 4;
    h->defaults[2] = 1;
    if (!hwCreateGpuContext(d, &h->gpuContext, 0)) return fail();
    h->part.clearedWord = 0;
    h->part.device = d;
    if (!osAlloc(nullptr, &h->part)) return fail();
    hwctxInitDefaults(&h->part);
    rmInit3DBlt_v7q(&h->part.server);
    // The device's own GPU context serves presentation and flushes without
    // a current context: it starts from the chip's initial state too.
    hwInitCoreState(&h->part);
    if (!hwCreatePointTexture(h)) return fail();
    d->videoMemorySize = h->adapter.videoMemorySize;
    countedMutexInit(&h->deviceLock);
    countedMutexInit(&g_pointTextureMutex);
    svcNotifyClientCount(h->gpuContext, 1);
    d->defaultSwapInterval = int32_t(h->part.server.vsyncWord[0]);
    d->fallbackSwapInterval = 1;
    d->swapWord = -1;
    g_chipFeatureBit30.store(h->part.chipCaps && (h->part.chipCaps->featureWord & kChipFeatureBit30),
                             std::memory_order_relaxed);
    return true;
}

}  // namespace

namespace {

// The process's share of the services a screen takes when it opens: the first
// screen starts them; a failure holds no share of the core services.
bool takeProcessShare(GLDeviceBinding* binding) {
    const std::lock_guard<std::mutex> hold(g_screensLock);
    readVmiSetting();
    g_processBlock = DeviceProcessBlock{};
    g_processBlock.creatorPid = binding->creatorPid;
    if (g_screenUsers == 0) {
        if (!svcInitialization()) return false;
        g_capabilityWord.store(servicesCapability(0), std::memory_order_relaxed);
        // A compiler library left open by a failure is closed when the
        // screen is let go.
        if (!loadShaderCompilers() || !osInitScmInterface()) {
            svcDeInitialization();
            return false;
        }
    }
    ++g_screenUsers;
    binding->flags |= kHoldsProcessShare;
    return true;
}

}  // namespace

int devOpen(GLDeviceBinding* binding) {
    if (!binding) return 0;
    // A binding opened again keeps the share it holds.
    if (!(binding->flags & kHoldsProcessShare) && !takeProcessShare(binding)) return 0;

    __SvcEnumSubDeviceInfoRec sub{};
    if (!svcEnumSubDeviceWithFd(binding->fd, 0, &sub)) return 0;
    const uint32_t index = uint32_t(sub.index);
    if (index >= uint32_t(kGLSubDeviceCount)) return 0;
    if (!binding->device && !openDevice(binding, sub)) return 0;

    GLDevice* d = binding->device;
    if (!d->subDevices[index]) {
        void* record = nullptr;
        if (osAllocMem(sizeof(GLSubDevice), OS_TAG_GENERAL, &record) != 0 || !record) {
            devClose(&binding->device);
            return 0;
        }
        d->subDevices[index] = static_cast<GLSubDevice*>(record);
        countedMutexInit(&d->subDevices[index]->mutex);
    }
    binding->flags = uint8_t((binding->flags & ~1u) | (d->hw->part.server.adapterWord & 1u));
    return 1;
}

void devClose(GLDevice** device) {
    if (!device || !*device) return;
    GLDevice* d = *device;
    for (auto& sub : d->subDevices) freeSubDevice(&sub);
    if (GLDeviceHw* h = d->hw) {
        hwDestroyPointTexture(h);
        if (h->deviceLock.users) {
            countedMutexRelease(&h->deviceLock);
            countedMutexRelease(&g_pointTextureMutex);
            svcNotifyClientCount(h->gpuContext, 0);
        }
        osFree(nullptr, &h->part);
        hwDestroyGpuContext(&h->gpuContext);
    }
    freeStrings(d);
    if (d->core.created) svcDestroyDevice(&d->core);
    osFreeMem(d->hw);
    osFreeMem(d);
    *device = nullptr;
}

int devCloseScreenDevice(GLDeviceBinding* binding) {
    if (binding && binding->device) devClose(&binding->device);
    const std::lock_guard<std::mutex> hold(g_screensLock);
    if (binding && (binding->flags & kHoldsProcessShare)) {
        binding->flags &= uint8_t(~kHoldsProcessShare);
        if (--g_screenUsers > 0) return 1;
        svcDeInitialization();
        osHeapMemFini();
        unloadShaderCompilers();
        osDeinitScmInterface();
        return 1;
    }
    // A binding that holds no share started nothing of the core services or
    // the back end; with no screen open, whatever compiler library a failed
    // open left behind is closed.
    if (g_screenUsers == 0) {
        osHeapMemFini();
        unloadShaderCompilers();
    }
    return 1;
}

uint32_t devWaitIdleOnFlush() { return g_waitIdleOnFlush.load(std::memory_order_relaxed); }

bool devChipFeatureBit30() { return g_chipFeatureBit30.load(std::memory_order_relaxed); }

CountedMutex* devPointTextureMutex() { return &g_pointTextureMutex; }
