// Libraries opened at run time, counted per name, and the general handle
// table with its chunks, bitmaps and published handles.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>

#include <string>
#include <vector>

#include "cl_fixture.h"
#include "opencl/cl_handle_table.h"
#include "opencl/cl_library_registry.h"

namespace {

using cltest::ClDriver;

// Real libraries of the build stand for the GL libraries.
const std::string kFirst = std::string(VANTA_LIB_DIR) + "/libtovikinterface_v2.so";
const std::string kSecond = std::string(VANTA_LIB_DIR) + "/libtovioclasm.so";

using ClRegistry = ClDriver;

TEST_F(ClRegistry, LoadsAreCountedPerName) {
    load();
    EXPECT_EQ(g_clLibraryRegistryMutex.users, 1u);
    ASSERT_EQ(cliLibraryLoad(1, kFirst.c_str()), 1);
    ASSERT_EQ(cliLibraryLoad(1, kFirst.c_str()), 1);
    ClLibraryEntry* first = cliLibraryFind(kFirst.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refCount, 2u);
    ASSERT_EQ(cliLibraryLoad(0, kSecond.c_str()), 1);

    // Unloading the library registered first leaves the other one findable.
    cliLibraryUnload(1, kFirst.c_str());
    EXPECT_EQ(cliLibraryFind(kFirst.c_str()), first);
    cliLibraryUnload(1, kFirst.c_str());
    EXPECT_EQ(cliLibraryFind(kFirst.c_str()), nullptr);
    ASSERT_NE(cliLibraryFind(kSecond.c_str()), nullptr);
    EXPECT_EQ(cliLibraryFind(kSecond.c_str())->refCount, 1u);

    // A path that does not open changes nothing.
    EXPECT_EQ(cliLibraryLoad(1, "/nonexistent/libEGL.so"), 0);
    EXPECT_EQ(cliLibraryFind("/nonexistent/libEGL.so"), nullptr);
    EXPECT_NE(cliLibraryFind(kSecond.c_str()), nullptr);
    cliLibraryUnload(1, "/nonexistent/libEGL.so");  // not registered: nothing happens

    // The default names stand for a null path.
    EXPECT_STREQ(cliGLLibraryName(1), "libEGL.so");
    EXPECT_STREQ(cliGLLibraryName(0), "libGL.so");

    // The front end is forgotten once closed.
    g_clFrontEndLibrary = dlopen(kFirst.c_str(), RTLD_NOW);
    ASSERT_NE(g_clFrontEndLibrary, nullptr);
    EXPECT_EQ(cliUnloadFrontEnd(), 0);
    EXPECT_EQ(g_clFrontEndLibrary, nullptr);
    EXPECT_EQ(cliUnloadFrontEnd(), 0);

    // The unload closes what is still registered and gives up the mutex.
    unload();
    EXPECT_EQ(cliLibraryFind(kSecond.c_str()), nullptr);
    EXPECT_EQ(g_clLibraryRegistryMutex.users, 0u);
}

TEST(ClCountedMutex, CreatedByTheFirstUserDestroyedWithTheLast) {
    DriMutexRef m{};
    driMutexInitRef(&m);
    driMutexInitRef(&m);
    EXPECT_EQ(m.users, 2u);
    driMutexReleaseRef(&m);
    EXPECT_EQ(pthread_mutex_trylock(&m.mutex), 0);  // still a usable mutex
    pthread_mutex_unlock(&m.mutex);
    driMutexReleaseRef(&m);
    EXPECT_EQ(m.users, 0u);
    driMutexReleaseRef(&m);  // one release too many is ignored
    EXPECT_EQ(m.users, 0u);
}

int g_tableDestroyed;

TEST(ClHandleTableTest, HandlesGrowByChunksAndAreReused) {
    g_tableDestroyed = 0;
    ClHandleTable* t = cliHandleTableCreate();
    ASSERT_NE(t, nullptr);
    cliHandleTableLock(t);
    void* data = nullptr;
    uint32_t uses = 0;
    const uint32_t first = cliHandleTableAlloc(t, 16, &data, &uses, nullptr);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(uses, 1u);
    // Not published yet: not found.
    EXPECT_EQ(cliHandleTableLookup(t, first), nullptr);
    EXPECT_EQ(cliHandleTableLastError(t), uint32_t(CLI_TABLE_BAD_HANDLE));
    cliHandleTablePublish(t, first);
    EXPECT_EQ(cliHandleTableLookup(t, first), data);
    EXPECT_NE(cliHandleTableGetMutex(t, first), nullptr);
    EXPECT_EQ(cliHandleTableLookup(t, 0), nullptr);

    std::vector<uint32_t> handles = {first};
    for (uint32_t i = 1; i < CLI_TABLE_CHUNK_ENTRIES; ++i)
        handles.push_back(cliHandleTableAlloc(t, 8, nullptr, nullptr, [](void* d) {
            ++g_tableDestroyed;
            free(d);
        }));
    EXPECT_EQ(handles.back(), 1024u);
    EXPECT_EQ(t->chunkCount, 1u);
    EXPECT_EQ(cliHandleTableAlloc(t, 8, nullptr, nullptr, nullptr), 1025u);  // a second chunk
    EXPECT_EQ(t->chunkCount, 2u);

    // A released handle is the next one handed out; its use count goes on.
    cliHandleTableRelease(t, 40, 1);
    EXPECT_EQ(cliHandleTableLookup(t, 40), nullptr);
    EXPECT_EQ(cliHandleTableAlloc(t, 8, nullptr, &uses, nullptr), 40u);
    EXPECT_EQ(uses, 2u);
    cliHandleTableRelease(t, 5000, 1);
    EXPECT_EQ(cliHandleTableLastError(t), uint32_t(CLI_TABLE_BAD_HANDLE));
    cliHandleTablePublish(t, 3000);
    EXPECT_EQ(cliHandleTableLastError(t), uint32_t(CLI_TABLE_BAD_HANDLE));
    // Data without a destructor is its holder's to free.
    for (uint32_t h : {1u, 40u, 1025u}) cliHandleTableRelease(t, h, 1);
    cliHandleTableUnlock(t);

    // Destroying the table runs the destructors of the data still held.
    cliHandleTableDestroy(t);
    EXPECT_EQ(g_tableDestroyed, 1022);
}

}  // namespace
