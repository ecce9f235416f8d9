// The device side of command queues. A device's internal queue carries work
// no application queue does; nothing needs it before command queues exist,
// so a device opens without one for now.
#include "opencl/runtime/clrt_platform.h"

extern "C" {

cl_int clrtCreateDeviceQueue(ClDevice*, ClCommandQueue*, ClDeviceQueue** out) {
    if (out) *out = nullptr;
    return CL_SUCCESS;
}

void clrtDestroyDeviceQueue(ClDevice*, ClCommandQueue*, ClDeviceQueue*) {}

}  // extern "C"
