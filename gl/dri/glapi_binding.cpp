// Loading the GL dispatch library and registering the driver's entry points.
#include "gl/dri/glapi_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/gl_entry_point_table.h"

namespace {

GlapiFunctions g_glapi;
void* g_glapiHandle;

// Offsets the library gave each record of an entry-point table.
struct Registration {
    std::once_flag once;
    const GLEntryPoint* records = nullptr;
    size_t count = 0;
    int* offsets = nullptr;
};
Registration g_plain;
Registration g_perf;

template <typename T>
void bind(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(dlsym(g_glapiHandle, name));
}

void loadOnce() {
    g_glapiHandle = dlopen("libglapi_qv.so.0", RTLD_NOW);
    if (!g_glapiHandle) g_glapiHandle = dlopen("libglapi.so.0", RTLD_NOW);
    // Without either library the GL loader that loaded us provides the
    // names in the global scope (a null handle searches it).
    bind(&g_glapi.getDispatchTableSize, "_glapi_get_dispatch_table_size");
    bind(&g_glapi.addDispatch, "_glapi_add_dispatch");
    bind(&g_glapi.getContext, "_glapi_get_context");
    bind(&g_glapi.setContext, "_glapi_set_context");
    bind(&g_glapi.setDispatch, "_glapi_set_dispatch");
    bind(&g_glapi.getDispatch, "_glapi_get_dispatch");
    bind(&g_glapi.newNopTable, "_glapi_new_nop_table");
    bind(&g_glapi.setNopHandler, "_glapi_set_nop_handler");
    bind(&g_glapi.getProcName, "_glapi_get_proc_name");
    glapiBindContext(g_glapiHandle, g_glapi.getContext);
}

// The offsets live as long as the driver is mapped: a loader that unloads
// the driver (EGL does at eglTerminate) must not leave them behind.
__attribute__((destructor)) void freeOffsets() {
    free(g_plain.offsets);
    free(g_perf.offsets);
    g_plain.offsets = g_perf.offsets = nullptr;
}

void registerEntries(Registration& r, const GLEntryPoint* records, size_t count) {
    r.records = records;
    r.count = count;
    r.offsets = static_cast<int*>(calloc(count, sizeof(int)));
    if (!r.offsets) return;
    for (size_t i = 0; i < count; ++i) r.offsets[i] = g_glapi.addDispatch(records[i].names, nullptr);
}

}  // namespace

const GlapiFunctions& glapiFunctions() { return g_glapi; }

void glapiLoad() {
    static std::once_flag once;
    std::call_once(once, loadOnce);
}

bool glapiComplete() {
    const GlapiFunctions& f = g_glapi;
    return f.getDispatchTableSize && f.addDispatch && f.getContext && f.setContext && f.setDispatch && f.getDispatch &&
           f.newNopTable && f.setNopHandler && f.getProcName;
}

bool glapiPerfModeOn() { return getenv("OGL_PERF_EVENT") || access("/etc/Enable_PerfEvent", F_OK) == 0; }

void** glapiInstallDispatch(size_t* entries) {
    if (!glapiComplete()) return nullptr;
    const unsigned size = g_glapi.getDispatchTableSize();
    auto** table = reinterpret_cast<void**>(g_glapi.newNopTable(size));
    if (!table) return nullptr;
    g_glapi.setNopHandler(glapiNopHandler);
    const bool perf = glapiPerfModeOn();
    Registration& r = perf ? g_perf : g_plain;
    std::call_once(r.once, [&] {
        if (perf)
            registerEntries(r, perfGLEntryPointTable().records, perfGLEntryPointTable().count);
        else
            registerEntries(r, glEntryPointTable().records, size_t(glEntryPointTable().count));
    });
    if (r.offsets) {
        for (size_t i = 0; i < r.count; ++i) {
            const int offset = r.offsets[i];
            if (offset >= 0 && unsigned(offset) < size) table[offset] = reinterpret_cast<void*>(r.records[i].entry);
        }
    }
    if (entries) *entries = size;
    return table;
}

void glapiNopHandler(const char* name) {
    if (g_glapi.getContext && g_glapi.getContext()) fprintf(stderr, "%s is no-op\n", name ? name : "");
}
