// Binding of the shader back end by name.
#include "core/services/scm_interface.h"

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
};

void clearBindings() {
    for (const Binding& b : kBindings) b.bind(nullptr);
}

}  // namespace

extern "C" {

uint32_t InitScmInterface_v7q(void) {
    // A second load would leak the first handle's reference.
    if (hScmModule) svcFreeLibrary(hScmModule);
    clearBindings();
    hScmModule = svcLoadLibrary(SCM_LIBRARY_NAME);
    if (!hScmModule) return 1;
    for (const Binding& b : kBindings) b.bind(svcGetProcAddress(hScmModule, b.name));
    return 0;
}

void DeInitScmInterface_v7q(void) {
    if (!hScmModule) return;
    // Pointers into an unloaded library must not be called.
    clearBindings();
    svcFreeLibrary(hScmModule);
    hScmModule = nullptr;
}

}  // extern "C"
