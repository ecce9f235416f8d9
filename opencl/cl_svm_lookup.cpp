// Look-ups in a device's shared-virtual-memory window. Registering and
// finding allocations come with the SVM memory objects.
#include "opencl/cl_api.h"

extern "C" int cliSvmIsInRange(const ClDevice* device, const void* pointer) {
    if (!device || !device->svm) return 0;
    const uint64_t base = device->svm->base;
    const auto p = reinterpret_cast<uint64_t>(pointer);
    // Both ends belong to the window.
    return p >= base && p <= base + SVC_SVM_WINDOW_SIZE ? 1 : 0;
}
