#include "core/services/svc_svm.h"

#include <sys/mman.h>

namespace {

// Page index of address inside the window, or -1 outside it.
int64_t svmPage(const __SvcSvmRec* svm, uint64_t address) {
    if (!svm || address < svm->base || address - svm->base >= SVC_SVM_WINDOW_SIZE) return -1;
    return int64_t((address - svm->base) / SVC_SVM_PAGE_SIZE);
}

}  // namespace

extern "C" {

int svcAddSVMObject(__SvcSvmRec* svm, void* object, uint64_t address) {
    int64_t page = svmPage(svm, address);
    if (page < 0) return 0;
    svm->pages[page] = object;
    return 1;
}

void* svcGetSVMObject(const __SvcSvmRec* svm, uint64_t address) {
    int64_t page = svmPage(svm, address);
    return page < 0 ? nullptr : svm->pages[page];
}

void* svcReserveCPUVirtualAddress(void) {
    void* p = mmap(nullptr, SVC_SVM_WINDOW_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* svcCommitCPUVirtualAddress(void* address, size_t length) {
    if (!address || mprotect(address, length, PROT_READ | PROT_WRITE) != 0) return nullptr;
    return address;
}

int svcDecommitCPUVirtualAddress(void* address, size_t length) { return mprotect(address, length, PROT_NONE); }

int svcReleaseCPUVirtualAddress(void* address) {
    if (!address) return -1;
    return munmap(address, SVC_SVM_WINDOW_SIZE);
}

}  // extern "C"
