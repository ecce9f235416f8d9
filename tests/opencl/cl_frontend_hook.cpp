// The tests' hook on the dynamic loader: the driver opens its OpenCL C front
// end by name, and the hook decides what that name finds (see
// cl_program_fixture.h). Every other library opens as it would.
#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "cl_program_fixture.h"

namespace {

std::atomic<cltest::FrontEnd> g_frontEnd{cltest::FrontEnd::Real};
std::atomic<int> g_frontEndOpens{0};

using DlopenFn = void* (*)(const char*, int);

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static const auto next = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strcmp(file, "tovioclcompiler.so") == 0) {
        ++g_frontEndOpens;
        switch (g_frontEnd.load()) {
        case cltest::FrontEnd::Missing: return nullptr;
        case cltest::FrontEnd::Recording: return next(VANTA_RECORDING_FRONTEND, mode);
        case cltest::FrontEnd::Real: break;
        }
    }
    return next(file, mode);
}

namespace cltest {

void useFrontEnd(FrontEnd frontEnd) { g_frontEnd = frontEnd; }

int frontEndOpens() { return g_frontEndOpens.load(); }

RecordingFrontEnd* recordingFrontEnd() {
    static void* library = dlopen(VANTA_RECORDING_FRONTEND, RTLD_NOW);
    return library ? static_cast<RecordingFrontEnd*>(dlsym(library, "g_recordingFrontEnd")) : nullptr;
}

}  // namespace cltest
