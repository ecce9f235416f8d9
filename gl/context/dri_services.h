// Screen services: the process-wide record of helpers (allocation, printers,
// counted mutexes, clock, front-buffer flush, EGL image lookup, VDPAU
// import) that every screen creation rebuilds and every GL context copies
// into its head.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct DriServices;
struct GLContext;
struct GLDevice;
struct __DRIcontextRec;

// A mutex shared by several users: the first user initialises it, the last
// one destroys it.
struct CountedMutex {
    pthread_mutex_t mutex;
    int32_t users;
};

// What the EGL image lookup hands back.
struct EglImageDesc {
    int32_t width, height;
    int32_t formatIndex;  // FormatIndex of the image's format
    uint32_t kernelHandle;
    int32_t imageFormat;
    int32_t pitch;
    int32_t tiled;
    int32_t offset;
    int32_t bitsPerPixel;
};

// What the import of a VDPAU video or output surface learns from the VDPAU
// driver's export of it: the surface's memory, imported through the buffer
// manager (kernelHandle, 0 when nothing was imported), and its layout.
struct VdpauSurfaceImport {
    uint64_t surface;        // the VdpVideoSurface or VdpOutputSurface
    uint32_t kernelHandle;   // of the imported buffer object
    uint32_t formatCode;     // the surface's format code from the VDPAU driver
    uint32_t formatIndex;    // its FormatIndex (0: none)
    uint32_t surfaceFormat;  // video: chroma type; output: RGBA format
    int32_t width, height;
    int32_t importWords[2];
    int32_t planeOffset[4], planePitch[4], planeWidth[4], planeHeight[4];
};

struct DriServices {
    void* (*alloc)(DriServices* services, size_t size);
    void* (*allocZeroed)(DriServices* services, size_t count, size_t size);
    void* (*realloc)(DriServices* services, void* p, size_t size);
    void (*free)(DriServices* services, void* p);
    uint32_t (*capability)(uint32_t which);
    void (*warning)(const char* format, ...);
    void (*fatal)(const char* format, ...);  // prints, then aborts the process
    uint64_t reserved0;
    void (*countedMutexInit)(CountedMutex* mutex);
    void (*countedMutexRelease)(CountedMutex* mutex);
    void (*mutexLock)(CountedMutex* mutex);
    void (*mutexUnlock)(CountedMutex* mutex);
    int (*answerZero0)(void);
    void* empty0;
    void* empty1;
    void (*flushFrontBuffer)(GLContext* context);
    uint64_t reserved1[3];
    uint64_t (*clockNs)(void);
    uint64_t reserved2;
    GLDevice* device;           // of the screen whose context is being created
    int32_t creationWords[2];   // -1 at screen creation, 0 while a context is made
    int32_t hardwareWord;       // read by the hardware layer
    __DRIcontextRec* creating;  // the __DRIcontext being created (null: a bare context)
    int (*answerZero1)(void);
    int (*lookupEglImage)(GLContext* context, void* image, EglImageDesc* out);
    uint64_t reserved3;
    int (*importVdpauSurface)(GLContext* context, VdpauSurfaceImport* surface);
    void (*releaseImportedBuffer)(GLContext* context, VdpauSurfaceImport* surface);
    // The GPU-context priority the loader asked for (a
    // __SvcGPUContextPriorityEnum; 0 when none), and the loader's optional
    // hooks around a bound GPU context: acquire answers the value the
    // context carries while bound, release gives it back.
    uint32_t contextPriority;
    void* (*acquireGpu)(void* argument);
    void (*releaseGpu)(void* argument, void* value);
    void* loaderArgument;
    uint64_t reserved4;
};

// The process-wide record; contexts copy it under servicesLock().
extern DriServices g_driServices;

// One process-wide lock for the process-wide records of the front end:
// the services record and the user counts of counted mutexes. Loaders may
// create displays on several threads at once.
pthread_mutex_t* servicesLock();

// The counted-mutex operations, also reachable through the record.
void countedMutexInit(CountedMutex* mutex);
void countedMutexRelease(CountedMutex* mutex);
