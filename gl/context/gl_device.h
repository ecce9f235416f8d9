// The GL hardware device: the per-screen object through which the front end
// reaches the GPU. devOpen starts the core services, opens the kernel device
// on the screen's descriptor, publishes the GL, GL ES and shading-language
// versions with the vendor and renderer strings, and installs the device
// callbacks that context creation, drawable creation and the GL queries use.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "core/services/kinterface.h"
#include "core/services/svc_service.h"
#include "gl/context/dri_services.h"
#include "gl/context/hw_part.h"

struct GLContext;
struct GLDevice;
struct GLLimits;
struct RM_VIEW_V7Q;

// The version text every string of the device carries.
constexpr char kDriverVersionText[] = "23.00.20";
// Board id of the TOVI M40, whose GL ES tops out at 3.0.
constexpr uint16_t kBoardM40 = 18;

// Callbacks of a device, in the order the hardware layer and the GL query
// code expect them.
struct GLDeviceCallbacks {
    int (*freeObject)(GLDevice* device, uint32_t ignored, void* binding);
    int (*createHwContext)(GLDevice* device, GLContext* context);
    int (*initDrawableOps)(GLDevice* device, void* drawable);
    void (*fillLimits)(GLDevice* device, GLContext* context, GLLimits* limits);
    void (*sampleCaps)(GLDevice* device, GLContext* context, GLLimits* limits);
    int (*buildPixelFormats)(GLDevice* device, uint32_t subDevice);
    int (*returnTrue)(void);
    int (*getPixelFormats)(GLDevice* device, uint32_t subDevice, int32_t number, uint32_t length, void* destination,
                           int32_t onlyFirstKind);
    int (*getDefaultPixelFormat)(uint32_t key, uint32_t key2, uint32_t length, void* destination);
    // Asks the core services to map the client page table; nonzero when
    // they did.
    int (*unmapPageTable)(GLDevice* device);
    uint32_t (*mapFormatIndex)(uint32_t index);
    uint32_t (*mapRenderFormat)(GLContext* context, void* hwPart, uint32_t index);
};

// Per-device hardware record.
struct GLDeviceHw {
    uint32_t contextCount;  // hardware contexts made on this device
    QV_ADAPTER_INFO adapter;
    HwPart part;                   // the device's own hardware part
    __ServiceRec* gpuContext;      // the core GPU context of the device, when built
    uint32_t pageTableRequest[3];  // the client page table's map request to the core services
    CountedMutex deviceLock;
    int32_t defaults[3];
    int32_t defaultFormat;
    void* pointTexture;  // the 64 x 64 point texture's core resource, when built
    RM_VIEW_V7Q* pointView;
    uint8_t pointTextureFilled;
    uint32_t pointDescriptor[6];  // its texture descriptor (word 0: address bits 8-39)
    uint32_t pointSampler[4];
    uint32_t drawCaps;  // kHwDrawCap* bits
    // Low two bits set once a draw wrote the unit-6 fence and wait pair the
    // first draw of the device needs; written only by the draw emission,
    // without a lock: contexts racing on other threads at worst write the
    // pair once more each.
    uint8_t pipeFenceFlags[2];
    // Vertex uploads alternate between two buffers. Nothing sets it yet.
    uint8_t doubleBufferedUpload;
};

struct GLSubDevice {
    CountedMutex mutex;
    void* pixelFormats;
    uint32_t firstKindCount, secondKindCount;
    uint32_t colorDepthKind;
    void* extra;
};

constexpr int kGLSubDeviceCount = 3;

struct GLDevice {
    __SvcDeviceInfoRec core;      // filled by svcCreateDevice (client kind GL)
    int32_t defaultSwapInterval;  // 1 on, 0 off, 0x80000000 = use the next word
    int32_t fallbackSwapInterval;
    int32_t swapWord;
    GLDeviceCallbacks callbacks;
    GLDeviceHw* hw;
    uint64_t videoMemorySize;    // bytes
    uint64_t framebufferBudget;  // set by context creation
    void* sharedObjectOps[5];    // EGL sync objects, from the hardware layer
    GLSubDevice* subDevices[kGLSubDeviceCount];
    uint8_t glslMajor, glslMinor, glMajor, glMinor;
    uint8_t esslMajor, esslMinor, esMajor, esMinor;
    uint8_t es1Major, es1Minor;
    const char* vendor;
    const char* renderer;
    char* glVersion;    // "4.5 23.00.20"
    char* glslVersion;  // "4.50"
    char* esVersion;    // "OpenGL ES 3.2 23.00.20"
    char* esslVersion;  // "OpenGL ES GLSL ES 3.20"
    char* es1Version;   // "OpenGL ES-CM 1.1"
    int32_t contextFlagsAnswer;
    int32_t secondAnswer;
    int32_t releaseBehaviorAnswer;  // GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH
};

// The device binding a screen embeds.
struct GLDeviceBinding {
    CountedMutex mutex;
    uint32_t creatorPid;
    GLDevice* device;
    int32_t fd;
    uint8_t flags;
};
