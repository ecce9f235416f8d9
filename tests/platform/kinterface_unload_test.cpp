// The simulated kernel's state lives as long as its library: a process that
// loads and unloads the library again and again (a loader probing drivers)
// keeps no state of an unloaded copy.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(KinterfaceUnload, AnUnloadedCopyLeavesNoState) {
    // A copy under another name is a library of its own: the one this test
    // links stays loaded whatever happens to the copy.
    char folder[] = "/tmp/vanta-unload-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/libkinterface_copy.so";
    {
        std::ifstream in((std::string(VANTA_LIB_DIR) + "/libtovikinterface_v2.so").c_str(), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        ASSERT_TRUE(in && out);
        out << in.rdbuf();
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto submissions = reinterpret_cast<uint32_t (*)()>(dlsym(library, "simGpuSubmissionCount"));
        ASSERT_NE(submissions, nullptr);
        EXPECT_EQ(submissions(), 0u);  // makes the copy's state
        EXPECT_EQ(dlclose(library), 0);
        EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the copy stays loaded";
    }
#ifdef __SANITIZE_ADDRESS__
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    unlink(copy.c_str());
    rmdir(folder);
}

}  // namespace
