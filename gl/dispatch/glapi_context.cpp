#include <dlfcn.h>
#include <link.h>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/gl_entry_point_table.h"

void* (*glapiGetContext)(void) = nullptr;

intptr_t glapiContextOffset = 0;

__thread void** glapiThreadContextSlot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// The installed dispatch library keeps the current context in this
// thread-local variable and exports it; _glapi_get_context only returns it.
constexpr const char* kContextVariable = "_glapi_tls_Context";

// Set once by glapiBindContext before any entry point can run; read only.
void* g_library;
bool g_variableExported;

// The module whose thread-local block holds `address` (in the calling
// thread), and whether that block is static: allocated with the thread, at
// the same distance from the thread pointer in every thread.
struct TlsOwner {
    const char* address;
    bool found;
    bool staticBlock;
};

int findTlsOwner(dl_phdr_info* info, size_t, void* data) {
    auto* owner = static_cast<TlsOwner*>(data);
    const ElfW(Phdr)* tls = nullptr;
    const ElfW(Phdr)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_TLS) tls = &info->dlpi_phdr[i];
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) dynamic = &info->dlpi_phdr[i];
    }
    const char* block = static_cast<const char*>(info->dlpi_tls_data);
    if (!tls || !block || owner->address < block || owner->address >= block + tls->p_memsz) return 0;
    owner->found = true;
    if (dynamic) {
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_STATIC_TLS)) owner->staticBlock = true;
    }
    return 1;
}

// The variable's fixed distance from the thread pointer, or 0 when its
// module's block is allocated per thread on demand.
intptr_t fixedOffsetOf(void** variable) {
    TlsOwner owner{reinterpret_cast<const char*>(variable), false, false};
    dl_iterate_phdr(findTlsOwner, &owner);
    if (!owner.found || !owner.staticBlock) return 0;
    return reinterpret_cast<const char*>(variable) - static_cast<const char*>(__builtin_thread_pointer());
}

}  // namespace

void glapiBindContext(void* library, void* (*getContext)(void)) {
    g_library = library;
    glapiGetContext = getContext;
    // dlsym of a thread-local symbol answers for the calling thread.
    auto* variable = static_cast<void**>(dlsym(library ? library : RTLD_DEFAULT, kContextVariable));
    g_variableExported = variable != nullptr;
    glapiContextOffset = variable ? fixedOffsetOf(variable) : 0;
    if (variable) glapiThreadContextSlot = variable;
}

GLContext* glapiCurrentContextSlow() {
    if (g_variableExported) {
        glapiThreadContextSlot = static_cast<void**>(dlsym(g_library ? g_library : RTLD_DEFAULT, kContextVariable));
        if (glapiThreadContextSlot) return static_cast<GLContext*>(*glapiThreadContextSlot);
    }
    return glapiGetContext ? static_cast<GLContext*>(glapiGetContext()) : nullptr;
}
