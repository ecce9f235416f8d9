// The SVM window and its page table, CPU address-space reservation, and the
// library-loading wrappers.
#include <gtest/gtest.h>

#include <memory>

#include "core/services/svc_library.h"
#include "core/services/svc_svm.h"

namespace {

TEST(SvcSvm, PageTableCoversExactlyTheWindow) {
    auto svm = std::make_unique<__SvcSvmRec>();
    svm->base = 0x10000000;
    int first = 1, last = 2;
    EXPECT_EQ(svcAddSVMObject(svm.get(), &first, svm->base + 10), 1);
    EXPECT_EQ(svcAddSVMObject(svm.get(), &last, svm->base + SVC_SVM_WINDOW_SIZE - 1), 1);
    EXPECT_EQ(svcAddSVMObject(svm.get(), &last, svm->base + SVC_SVM_WINDOW_SIZE), 0);
    EXPECT_EQ(svcAddSVMObject(svm.get(), &last, svm->base - 1), 0);

    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base), &first);
    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base + 4095), &first);
    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base + 4096), nullptr);
    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base + SVC_SVM_WINDOW_SIZE - 1), &last);
    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base + SVC_SVM_WINDOW_SIZE), nullptr);
    EXPECT_EQ(svcGetSVMObject(svm.get(), svm->base - 1), nullptr);
    EXPECT_EQ(svcGetSVMObject(nullptr, svm->base), nullptr);
}

TEST(SvcSvm, ReservedRangeIsUsableOnlyWhileCommitted) {
    auto* base = static_cast<uint8_t*>(svcReserveCPUVirtualAddress());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(svcCommitCPUVirtualAddress(base + 8192, 4096), base + 8192);
    base[8192] = 1;  // writable now
    base[8192 + 4095] = 2;
    EXPECT_EQ(svcDecommitCPUVirtualAddress(base + 8192, 4096), 0);
    EXPECT_EQ(svcCommitCPUVirtualAddress(base + 1, 4096), nullptr) << "not page aligned";
    EXPECT_EQ(svcReleaseCPUVirtualAddress(base), 0);
}

TEST(SvcLibrary, NullHandlesNeverReachTheLoader) {
    EXPECT_EQ(svcFreeLibrary(nullptr), 0);
    EXPECT_EQ(svcGetProcAddress(nullptr, "dlopen"), nullptr);
    EXPECT_EQ(svcLoadLibrary("libdoes-not-exist-here.so"), nullptr);

    void* c = svcLoadLibrary("libc.so.6");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(svcGetProcAddress(c, "getpid"), nullptr);
    EXPECT_EQ(svcGetProcAddress(c, "no_such_symbol_anywhere"), nullptr);
    EXPECT_EQ(svcFreeLibrary(c), 0);
}

}  // namespace
