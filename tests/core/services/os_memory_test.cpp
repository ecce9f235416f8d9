// Heap, critical-section handles and mutexes of the OS layer.
#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::ScopedCwd;
using vanta::test::TempDir;

// Debug print on, with its log file in a folder of the test.
class PrintingOn {
public:
    PrintingOn() : cwd_(dir_.path()) {
        bPrintToFile = 1;
        osm_filter = 1;
        bFirstLog = 1;
    }
    ~PrintingOn() {
        bPrintToFile = 0;
        osm_filter = 1;
        bFirstLog = 1;
    }
    std::string log() const { return readHostFile(dir_.file("VYDriver.out")); }

private:
    TempDir dir_;
    ScopedCwd cwd_;
};

bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(OsMemory, BlocksAreZeroFilled) {
    for (uint32_t size : {1u, 48u, 4096u, 1u << 20}) {
        void* p = nullptr;
        ASSERT_EQ(osAllocMem(size, coreTag("DVY "), &p), 0u);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(allZero(p, size)) << size;
        std::memset(p, 0xAB, size);  // the whole block is ours to write
        EXPECT_EQ(osFreeMem(p), 0u);

        ASSERT_EQ(osAllocUserMem(size, coreTag("DVYI"), &p), 0u);
        EXPECT_TRUE(allZero(p, size));
        osFreeUserMem(p);

        ASSERT_EQ(osGlobalAlloc(7, size, coreTag("DVY0"), &p), 0u);
        EXPECT_TRUE(allZero(p, size));
        EXPECT_EQ(osGlobalFree(7, p), 0u);
    }
    EXPECT_EQ(osFreeMem(nullptr), 0u);
    EXPECT_EQ(osFreeUserMem(nullptr), 0u);
}

TEST(OsMemory, SizeZeroIsRefusedSilentlyWhenPrintingIsOff) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    void* p = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(osAllocMem(0, coreTag("DVY "), &p), 1u);
    EXPECT_EQ(p, reinterpret_cast<void*>(0x1234));  // output untouched
    EXPECT_EQ(osAllocUserMem(0, coreTag("DVY "), &p), 1u);
    EXPECT_EQ(readHostFile(dir.file("VYDriver.out")), "");
}

TEST(OsMemory, SizeZeroIsReportedWhenPrintingIsOn) {
    PrintingOn printing;
    void* p = nullptr;
    EXPECT_EQ(osAllocMem(0, coreTag("DVY "), &p), 1u);
    EXPECT_EQ(osAllocUserMem(0, coreTag("DVY "), &p), 1u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(printing.log(),
              "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\n"
              "CIL_OS: Invalid SizeInBytes passed to osAllocUserMem\r\n");
}

TEST(OsMemory, ReallocSmartGrowsAndKeepsContent) {
    uint32_t* array = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(osMemReallocSmart(&array, &count, 4), 0u);  // from nothing
    ASSERT_EQ(count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(array[i], 0u);
        array[i] = 10 + i;
    }
    ASSERT_EQ(osMemReallocSmart(&array, &count, 3), 0u);
    ASSERT_EQ(count, 7u);
    const uint32_t expected[7] = {10, 11, 12, 13, 0, 0, 0};  // old content, new elements zero
    EXPECT_EQ(std::memcmp(array, expected, sizeof expected), 0);
    osFreeMem(array);
}

TEST(OsMemory, ReallocSmartFailureLeavesArrayAndCount) {
    uint8_t* array = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(osMemReallocSmart(&array, &count, 16), 0u);
    uint8_t* const before = array;

    // Adding nothing to an empty array asks for 0 bytes: refused with 1.
    uint8_t* empty = nullptr;
    uint32_t none = 0;
    EXPECT_EQ(osMemReallocSmart(&empty, &none, 0), 1u);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(none, 0u);

    // A size that does not fit 32 bits cannot be had.
    EXPECT_EQ(osMemReallocSmart(reinterpret_cast<void**>(&array), &count, 0x10000000u, 16), 3u);
    EXPECT_EQ(array, before);
    EXPECT_EQ(count, 16u);
    osFreeMem(array);
}

TEST(OsMemory, HeapInitSetsTheCallersFlag) {
    uint32_t flag = 0;
    OsHeapMemRecord record{1, 0x40000, 0, &flag};
    EXPECT_EQ(osHeapMemInit(&record), 0u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(hMemHeap, 1u);
    EXPECT_EQ(osHeapMemFini(), 0u);
    EXPECT_EQ(hMemHeap, 0u);

    OsHeapMemRecord noFlag{1, 0x40000, 0, nullptr};
    EXPECT_EQ(osHeapMemInit(&noFlag), 0u);
    EXPECT_EQ(osHeapMemInit(nullptr), 0u);
    EXPECT_EQ(hMemHeap, 1u);
    osHeapMemFini();
}

TEST(OsLocks, CriticalSectionHandleIsCreatedOnce) {
    OS_CRITICAL_SECTION cs = nullptr;
    ASSERT_EQ(osInitCriticalSection(&cs), 0u);
    ASSERT_NE(cs, nullptr);
    OS_CRITICAL_SECTION const first = cs;
    EXPECT_EQ(osInitCriticalSection(&cs), 1u);  // already set: nothing allocated
    EXPECT_EQ(cs, first);
    osEnterCriticalSection(cs);
    osEnterCriticalSection(cs);  // excludes nothing, so re-entry cannot block
    osLeaveCriticalSection(cs);
    osLeaveCriticalSection(cs);
    EXPECT_EQ(osDeleteCriticalSection(cs), 0u);
    EXPECT_EQ(osInitCriticalSection(nullptr), 1u);
}

TEST(OsLocks, MutexReallyExcludes) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(osAcquireMutex(&m), 0);
    int other = -1;
    std::thread([&] { other = pthread_mutex_trylock(&m); }).join();
    EXPECT_EQ(other, EBUSY);
    EXPECT_EQ(osReleaseMutex(&m), 0);
    std::thread([&] {
        other = pthread_mutex_trylock(&m);
        if (other == 0) pthread_mutex_unlock(&m);
    }).join();
    EXPECT_EQ(other, 0);
    pthread_mutex_destroy(&m);
}

}  // namespace
