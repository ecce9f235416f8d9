// Process start-up and shutdown of the service layer, GPU enumeration, and
// the device record of an opened GPU.
#pragma once

#include <cstdint>

#include "core/services/svc_service.h"

extern "C" {

// Command-buffer reserve in dwords below which a release flushes (4096 at
// load; svcInitialization settles it).
extern uint32_t g_dwExtraCmdBufferSizeInDW;
// 0 = draws use the temporary command space.
extern int32_t g_DontUseTmpCmdBuffer;
// Virtual-machine mode, set by the client from its settings before
// svcInitialization; the mode's "ioctl" comes from the optional module
// "vyg_vmi.so".
extern int32_t g_VmiMode;
extern void* hOSmodule;
extern void* pfn_ioctl;

// 1, or 0 when virtual-machine mode is on and its module or its "ioctl"
// entry is missing.
int svcInitialization(void);
int svcDeInitialization(void);
int svcInitializationForGL(void);
int svcDeInitializationForGL(void);

// Sub-device index (0-3) of the supported GPUs in enumeration order; 1 and
// info filled, or 0 when there is no such GPU.
int svcEnumSubDevice(uint32_t index, __SvcEnumSubDeviceInfoRec* info);
// A device the client opened itself: no names; always 1.
int svcEnumSubDeviceWithFd(int32_t fd, uint32_t index, __SvcEnumSubDeviceInfoRec* info);

// Sub-device index query: in[] is handed to the kernel, out[] comes back
// (-1 each when the kernel does not answer). 1 or 0.
int svcQuerySubDeviceIndexInfo(QV_QUERY_SUBDEVICE_INDEX* rec);

// Opens the render node (unless the client gave an fd), creates the kernel
// device, reads the adapter information and creates the buffer manager.
// 1, or 0 with nothing left open and the device record untouched.
int svcCreateDevice(__SvcCreateDeviceInfoRec* info);
// Undoes svcCreateDevice and clears the record; 1.
int svcDestroyDevice(__SvcDeviceInfoRec* device);

// Number of GPUs the kernel reports; at least 1.
uint32_t svcGetGPUNumber(__ServiceRec* service);

uint32_t svcGetCurrentPid(void);
uint32_t svcGetCurrentTid(void);
uint64_t svcGetCurrentSystemTime(void);  // CLOCK_MONOTONIC in nanoseconds

}  // extern "C"
