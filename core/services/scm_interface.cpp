// Binding of the shader back end by name.
#include "core/services/scm_interface.h"

#include <cstdint>
#include <mutex>
#include <type_traits>

#include "core/services/svc_library.h"

namespace {

// Stores a looked-up address into one of the bound pointers.
template <auto& pointer>
void store(void* address) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(address);
}

struct Binding {
    const char* name;
    void (*bind)(void* address);
};

// Every screen or device of the process binds the back end when it opens and
// lets it go when it closes, on its own thread: the library is loaded by the
// first and unloaded by the last, under this lock, never under another user.
std::mutex g_scmLock;
uint32_t g_scmUsers = 0;

}  // namespace

extern "C" {

void* hScmModule = nullptr;

PFN_scmCreateShaderObject scmCreateShaderObject = nullptr;
PFN_scmNeedRecompile scmNeedRecompile = nullptr;
PFN_scmRecompile scmRecompile = nullptr;
PFN_scmDeleteShaderInfo scmDeleteShaderInfo = nullptr;
PFN_scmDeleteInstanceInfo scmDeleteInstanceInfo = nullptr;
PFN_scmGetScmDataStructSize scmGetScmDataStructSize = nullptr;
PFN_scmPrintInstanceEuCode scmPrintInstanceEuCode = nullptr;
PFN_scmShaderDisasmAndDump scmShaderDisasmAndDump = nullptr;
PFN_scmSetShaderInterfaceOut scmSetShaderInterfaceOut = nullptr;
PFN_scmSetCompilerShaderInfo scmSetCompilerShaderInfo = nullptr;
PFN_scmGetImmediateConstants scmGetImmediateConstants = nullptr;

}  // extern "C"

namespace {

// In lookup order.
const Binding kBindings[] = {
    {"scmCreateShaderObject", store<scmCreateShaderObject>},
    {"scmNeedRecompile", store<scmNeedRecompile>},
    {"scmRecompile", store<scmRecompile>},
    {"scmDeleteShaderInfo", store<scmDeleteShaderInfo>},
    {"scmDeleteInstanceInfo", store<scmDeleteInstanceInfo>},
    {"scmGetScmDataStructSize", store<scmGetScmDataStructSize>},
    {"scmPrintInstanceEuCode", store<scmPrintInstanceEuCode>},
    {"scmShaderDisasmAndDump", store<scmShaderDisasmAndDump>},
    {"scmSetShaderInterfaceOut", store<scmSetShaderInterfaceOut>},
    {"scmSetCompilerShaderInfo", store<scmSetCompilerShaderInfo>},
    {"scmGetImmediateConstants", store<scmGetImmediateConstants>},
};

void clearBindings() {
    for (const Binding& b : kBindings) b.bind(nullptr);
}

}  // namespace

extern "C" {

uint32_t InitScmInterface_v7q(void) {
    const std::lock_guard<std::mutex> hold(g_scmLock);
    if (hScmModule) {
        ++g_scmUsers;
        return 0;
    }
    clearBindings();
    hScmModule = svcLoadLibrary(SCM_LIBRARY_NAME);
    if (!hScmModule) return 1;
    for (const Binding& b : kBindings) b.bind(svcGetProcAddress(hScmModule, b.name));
    g_scmUsers = 1;
    return 0;
}

void DeInitScmInterface_v7q(void) {
    const std::lock_guard<std::mutex> hold(g_scmLock);
    if (!hScmModule || --g_scmUsers > 0) return;
    // Pointers into an unloaded library must not be called.
    clearBindings();
    svcFreeLibrary(hScmModule);
    hScmModule = nullptr;
}

}  // extern "C"
