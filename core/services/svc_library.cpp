#include "core/services/svc_library.h"

#include <dlfcn.h>

extern "C" {

void* svcLoadLibrary(const char* path) {
    if (!path) return nullptr;
    return dlopen(path, RTLD_NOW);
}

int svcFreeLibrary(void* handle) {
    if (!handle) return 0;
    return dlclose(handle);
}

void* svcGetProcAddress(void* handle, const char* name) {
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

}  // extern "C"
