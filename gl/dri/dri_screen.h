// Screens: creation (operating system and process names, buffer manager,
// dispatch library, screen services, GL device, versions, configurations),
// the loader's renderer and option queries, and teardown.
#pragma once

#include "gl/context/dri_interface_types.h"

#include <cstddef>
#include <cstdint>

#include "core/services/kinterface.h"
#include "gl/context/dri_config.h"
#include "gl/context/gl_device.h"

struct DriDrawable;

// The driver private of a __DRIscreen.
struct DriScreen {
    QV_BUFMGR* bufmgr;
    int32_t fd;
    int32_t notUbuntu;  // 0 when /etc/issue starts "Ubuntu"; picks the DRI2 buffer-list layout
    GLDeviceBinding binding;
    void** dispatchTable;  // the dispatch library's table for this screen
    size_t dispatchEntries;
    uint32_t deviceId;
    uint32_t vendorId;
    uint64_t videoMemorySize;  // bytes
    VisualConfig defaultVisual;
    DriDrawable* dummyDrawable;  // make-current without drawables
    char* processName;
    char osName[10];
};

// The screen operations of the driver record.
const __DRIconfig** driInitScreen(__DRIscreen* screen);
void driDestroyScreen(__DRIscreen* screen);

// The loader's screen constructors.
__DRIscreen* driCreateNewScreen2(int screenNumber, int fd, const __DRIextension** loaderExtensions,
                                 const __DRIextension** driverExtensions, const __DRIconfig*** configs,
                                 void* loaderPrivate);
__DRIscreen* driCreateNewScreen(int screenNumber, int fd, const __DRIextension** loaderExtensions,
                                const __DRIconfig*** configs, void* loaderPrivate);
void driDestroyScreenRecord(__DRIscreen* screen);

// Naming the operating system from the first bytes of /etc/issue and the
// process from /proc/self/cmdline.
void driNameOperatingSystem(char out[10], int32_t* notUbuntu);
char* driNameProcess();  // heap string, free(); null without memory
// The process name from the bytes of a command line (arguments separated
// by zeros); heap string, or null without memory.
char* driProcessNameFromCmdline(const char* data, size_t size);

// "DRI_RENDERER_QUERY" and "DRI_CONFIG_QUERY".
int driQueryInteger(__DRIscreen* screen, int attribute, unsigned* values);
int driQueryString(__DRIscreen* screen, int attribute, const char** value);
int driConfigQueryb(__DRIscreen* screen, const char* name, unsigned char* value);
int driConfigQueryi(__DRIscreen* screen, const char* name, int* value);
int driConfigQueryf(__DRIscreen* screen, const char* name, float* value);
int driConfigQuerys(__DRIscreen* screen, const char* name, char** value);

// The three numbers of the driver's version text "23.00.20"; false when the
// text has no two dots.
bool driParseVersion(const char* text, unsigned out[3]);
