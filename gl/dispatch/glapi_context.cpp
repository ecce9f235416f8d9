#include <dlfcn.h>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/gl_entry_point_table.h"

void* (*glapiGetContext)(void) = nullptr;

__thread void** glapiThreadContextSlot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// The installed dispatch library keeps the current context in this
// thread-local variable and exports it; _glapi_get_context only returns it.
constexpr const char* kContextVariable = "_glapi_tls_Context";

// Set once by glapiBindContext before any entry point can run; read only.
void* g_library;
bool g_variableExported;

}  // namespace

void glapiBindContext(void* library, void* (*getContext)(void)) {
    g_library = library;
    glapiGetContext = getContext;
    // dlsym of a thread-local symbol answers for the calling thread, so each
    // thread asks once for its own address (glapiCurrentContextSlow).
    g_variableExported = dlsym(library ? library : RTLD_DEFAULT, kContextVariable) != nullptr;
}

GLContext* glapiCurrentContextSlow() {
    if (g_variableExported) {
        glapiThreadContextSlot = static_cast<void**>(dlsym(g_library ? g_library : RTLD_DEFAULT, kContextVariable));
        if (glapiThreadContextSlot) return static_cast<GLContext*>(*glapiThreadContextSlot);
    }
    return glapiGetContext ? static_cast<GLContext*>(glapiGetContext()) : nullptr;
}
