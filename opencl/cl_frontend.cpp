// The binding to the OpenCL C front end: loading it, resolving and caching
// its entry points, describing a device to it and reading its status.
// Everything here runs under the API mutex.
#include "opencl/cl_frontend.h"

#include <dlfcn.h>

#include <cstring>

#include "opencl/cl_api.h"
#include "opencl/cl_library_registry.h"

namespace {

ClcBuildWithSource g_build = nullptr;
ClcCompileWithSource g_compile = nullptr;
ClcLinkWithBitcode g_link = nullptr;

void* resolve(const char* name) {
    if (!g_clFrontEndLibrary) g_clFrontEndLibrary = dlopen(g_clFrontEndFileName, RTLD_NOW);
    return g_clFrontEndLibrary ? dlsym(g_clFrontEndLibrary, name) : nullptr;
}

template <typename Fn>
Fn cached(Fn& slot, const char* name) {
    if (!slot) slot = reinterpret_cast<Fn>(resolve(name));
    return slot;
}

struct VersionCode {
    const char* text;
    uint32_t code;
};
constexpr VersionCode kVersionCodes[] = {
    {"1.0", 0x1000},
    {"1.1", 0x1100},
    {"1.2", 0x1200},
    {"2.0", 0x2000},
};

}  // namespace

extern "C" {

const char* const g_clFrontEndFileName = "tovioclcompiler.so";

ClcBuildWithSource cliResolveClcBuildWithSource(void) {
    return cached(g_build, "__CLC_build_program_with_source_string");
}

void* cliResolveClcRebuildWithBinary(void) { return resolve("__CLC_rebuild_program_with_binary"); }

ClcCompileWithSource cliResolveClcCompileWithSource(void) {
    return cached(g_compile, "__CLC_compile_program_with_source_string");
}

ClcLinkWithBitcode cliResolveClcLinkWithBitcode(void) { return cached(g_link, "__CLC_link_program_with_bitcode"); }

void* cliResolveClcFreeWrapMemory(void) { return resolve("__CLC_free_wrap_memory"); }

void cliForgetFrontEndEntries(void) {
    g_build = nullptr;
    g_compile = nullptr;
    g_link = nullptr;
}

void cliGetCompilerVersionAndTarget(ClDevice* device, ClCompilerVersionTarget* record) {
    // The text is compared whole: three characters and the NUL.
    for (const VersionCode& v : kVersionCodes)
        if (std::memcmp(device->openclCVersionShort, v.text, 4) == 0) record->version = v.code;
    record->target = device->ops.GetCompilerTarget(device);
}

cl_int cliCompilerStatusToError(uint32_t status) {
    switch (status) {
    case 0:
    case 1:
    case 2: return CL_SUCCESS;
    case 3: return CL_BUILD_PROGRAM_FAILURE;
    case 4: return CL_COMPILE_PROGRAM_FAILURE;
    case 5: return CL_LINK_PROGRAM_FAILURE;
    case 6: return CL_OUT_OF_HOST_MEMORY;
    case 7: return CL_INVALID_BUILD_OPTIONS;
    case 8: return CL_INVALID_COMPILER_OPTIONS;
    case 9: return CL_INVALID_LINKER_OPTIONS;
    default: return 3;
    }
}

}  // extern "C"
