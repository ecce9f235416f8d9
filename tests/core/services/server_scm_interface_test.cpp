// Binding of the shader back end by name: with the library every pointer is
// what the library exports under that name (and the one name it does not
// export stays null); without it nothing is bound; unloading clears it all.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/services/scm_interface.h"

namespace {

struct Bound {
    const char* name;
    void* (*get)();
};

template <auto& pointer>
void* address() {
    return reinterpret_cast<void*>(pointer);
}

const Bound kBound[] = {
    {"scmCreateShaderObject", address<scmCreateShaderObject>},
    {"scmNeedRecompile", address<scmNeedRecompile>},
    {"scmRecompile", address<scmRecompile>},
    {"scmDeleteShaderInfo", address<scmDeleteShaderInfo>},
    {"scmDeleteInstanceInfo", address<scmDeleteInstanceInfo>},
    {"scmGetScmDataStructSize", address<scmGetScmDataStructSize>},
    {"scmPrintInstanceEuCode", address<scmPrintInstanceEuCode>},
    {"scmShaderDisasmAndDump", address<scmShaderDisasmAndDump>},
    {"scmSetShaderInterfaceOut", address<scmSetShaderInterfaceOut>},
    {"scmSetCompilerShaderInfo", address<scmSetCompilerShaderInfo>},
    {"scmGetImmediateConstants", address<scmGetImmediateConstants>},
};

bool nothingBound() {
    for (const Bound& b : kBound)
        if (b.get()) return false;
    return hScmModule == nullptr;
}

const std::string kLibrary = std::string(VANTA_LIB_DIR) + "/" + SCM_LIBRARY_NAME;

TEST(ScmInterface, BindsWhatTheBackEndExportsByName) {
    if (access(kLibrary.c_str(), R_OK) != 0) GTEST_SKIP() << "the back end is not built: " << kLibrary;
    // The build's back end, loaded first by its path: the loader then answers
    // the load by name with it, wherever the name alone would lead (an
    // instrumented loader searches its own paths, not this program's).
    void* own = dlopen(kLibrary.c_str(), RTLD_NOW);
    ASSERT_NE(own, nullptr) << dlerror();
    ASSERT_EQ(InitScmInterface_v7q(), 0u);
    ASSERT_NE(hScmModule, nullptr);
    EXPECT_EQ(hScmModule, own) << "the back end was loaded from elsewhere";
    for (const Bound& b : kBound) EXPECT_EQ(b.get(), dlsym(own, b.name)) << b.name;
    // Every name but one is the back end's; that one it does not export.
    for (const Bound& b : kBound) {
        if (b.get != address<scmShaderDisasmAndDump>) {
            EXPECT_NE(b.get(), nullptr) << b.name;
        }
    }
    EXPECT_EQ(reinterpret_cast<void*>(scmShaderDisasmAndDump), nullptr);

    // A second user (another screen or device) shares the loaded library;
    // its going leaves the first user's bindings in place.
    ASSERT_EQ(InitScmInterface_v7q(), 0u);
    EXPECT_EQ(hScmModule, own);
    DeInitScmInterface_v7q();
    EXPECT_EQ(hScmModule, own);
    for (const Bound& b : kBound) EXPECT_EQ(b.get(), dlsym(own, b.name)) << b.name;

    DeInitScmInterface_v7q();
    EXPECT_TRUE(nothingBound());
    DeInitScmInterface_v7q();  // nothing loaded: nothing happens
    EXPECT_TRUE(nothingBound());
    dlclose(own);
}

// Runs in a child that can open no further file, so it cannot load the back
// end; exits 0 when nothing was bound.
[[noreturn]] void bindWithoutFiles() {
    const int lowestFree = dup(0);
    close(lowestFree);
    const rlimit limit{rlim_t(lowestFree), rlim_t(lowestFree)};
    setrlimit(RLIMIT_NOFILE, &limit);
    const uint32_t result = InitScmInterface_v7q();
    std::_Exit(result == 1 && nothingBound() ? 0 : 1);
}

TEST(ScmInterface, WithoutTheLibraryNothingIsBound) { EXPECT_EXIT(bindWithoutFiles(), testing::ExitedWithCode(0), ""); }

}  // namespace
