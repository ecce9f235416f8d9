// Look-ups in a device's shared-virtual-memory window: the range test, and
// the page table that finds the SVM allocation holding a pointer. An
// allocation is entered at the page of its first byte only, so a look-up
// walks down from the pointer's page.
#include "opencl/cl_api.h"

namespace {

// Pages below a pointer's own that a look-up also tries.
constexpr uint32_t kLookupPages = 128;

}  // namespace

extern "C" {

int cliSvmIsInRange(const ClDevice* device, const void* pointer) {
    if (!device || !device->svm) return 0;
    const uint64_t base = device->svm->base;
    const auto p = reinterpret_cast<uint64_t>(pointer);
    // Both ends belong to the window.
    return p >= base && p <= base + SVC_SVM_WINDOW_SIZE ? 1 : 0;
}

int cliSvmRegister(ClDevice* device, ClMemObject* allocation) {
    if (!device || !device->svm || !allocation->hostPtr) return 0;
    return svcAddSVMObject(device->svm, allocation, reinterpret_cast<uint64_t>(allocation->hostPtr));
}

void cliSvmUnregister(ClDevice* device, ClMemObject* allocation) {
    if (!device || !device->svm || !allocation->hostPtr) return;
    const auto address = reinterpret_cast<uint64_t>(allocation->hostPtr);
    if (svcGetSVMObject(device->svm, address) == allocation) svcAddSVMObject(device->svm, nullptr, address);
}

ClMemObject* cliSvmFindAllocation(ClDevice* device, const void* pointer) {
    if (!device || !device->svm || !pointer) return nullptr;
    const auto p = reinterpret_cast<uint64_t>(pointer);
    for (uint32_t step = 0; step < kLookupPages; ++step) {
        const uint64_t at = p - uint64_t(step) * SVC_SVM_PAGE_SIZE;
        if (at > p) break;  // below address 0
        auto* allocation = static_cast<ClMemObject*>(svcGetSVMObject(device->svm, at));
        if (!allocation) continue;
        const auto start = reinterpret_cast<uint64_t>(allocation->hostPtr);
        // The first allocation below the pointer is the only one that can
        // hold it; a pointer past its end lies in none.
        if (p - start >= allocation->bufferSize) return nullptr;
        allocation->origin = p - start;
        return allocation;
    }
    return nullptr;
}

}  // extern "C"
