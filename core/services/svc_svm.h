// Shared virtual memory of the OpenCL client: a 64 MB CPU window reserved up
// front, committed page range by page range, and a page table that maps any
// address inside the window back to the SVM object that covers it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"

constexpr uint64_t SVC_SVM_WINDOW_SIZE = 0x4000000;  // 64 MB
constexpr uint64_t SVC_SVM_PAGE_SIZE = 4096;
constexpr uint32_t SVC_SVM_PAGE_COUNT = uint32_t(SVC_SVM_WINDOW_SIZE / SVC_SVM_PAGE_SIZE);

// Owned by the caller; base is the address svcReserveCPUVirtualAddress gave.
struct __SvcSvmRec {
    uint64_t base;
    void* pages[SVC_SVM_PAGE_COUNT];  // object of each 4096-byte page, or null
};

extern "C" {

// Stores object at the page of address; 1, or 0 (nothing stored) when the
// address lies outside the window.
int svcAddSVMObject(__SvcSvmRec* svm, void* object, uint64_t address);
// The object of address's page; null outside [base, base + 64 MB).
void* svcGetSVMObject(const __SvcSvmRec* svm, uint64_t address);

// A 64 MB private anonymous range with no access; null when it cannot be had.
void* svcReserveCPUVirtualAddress(void);
// Makes [address, address + length) readable and writable; address, or null.
void* svcCommitCPUVirtualAddress(void* address, size_t length);
// Takes the access away again; mprotect's result.
int svcDecommitCPUVirtualAddress(void* address, size_t length);
// Gives back the whole 64 MB range; munmap's result.
int svcReleaseCPUVirtualAddress(void* address);

}  // extern "C"
