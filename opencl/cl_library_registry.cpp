// The registry of libraries opened at run time. Entries are inserted at the
// front of a doubly linked list whose head record has the entry's link
// layout, so unlinking never needs to know whether an entry is the first.
#include "opencl/cl_library_registry.h"

#include "opencl/cl_frontend.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

ClLibraryEntry g_registryHead;

const char* resolve(int isEgl, const char* path) { return path ? path : cliGLLibraryName(isEgl); }

// The GL library's GetProcAddress of each flavour (GLX, EGL), found on the
// first look-up that succeeds; forgotten when the library is closed, since
// a later load may place it elsewhere. Guarded by the API mutex.
using GetProcAddressFn = void* (*)(const char* name);
GetProcAddressFn g_getProcAddress[2];

}  // namespace

extern "C" {

DriMutexRef g_clLibraryRegistryMutex;
void* g_clFrontEndLibrary;

void driMutexInitRef(DriMutexRef* m) {
    if (m->users++ == 0) pthread_mutex_init(&m->mutex, nullptr);
}

void driMutexReleaseRef(DriMutexRef* m) {
    if (m->users == 0) return;
    if (--m->users == 0) pthread_mutex_destroy(&m->mutex);
}

const char* cliGLLibraryName(int isEgl) { return isEgl ? "libEGL.so" : "libGL.so"; }

void cliLibraryRegistryLock(void) { pthread_mutex_lock(&g_clLibraryRegistryMutex.mutex); }

void cliLibraryRegistryUnlock(void) { pthread_mutex_unlock(&g_clLibraryRegistryMutex.mutex); }

ClLibraryEntry* cliLibraryFind(const char* name) {
    if (!name) return nullptr;
    for (ClLibraryEntry* e = g_registryHead.next; e; e = e->next)
        if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

int cliLibraryLoad(int isEgl, const char* path) {
    path = resolve(isEgl, path);
    if (!path) return 0;
    cliLibraryRegistryLock();
    if (ClLibraryEntry* found = cliLibraryFind(path)) {
        found->refCount += 1;
        cliLibraryRegistryUnlock();
        return 1;
    }
    const size_t length = strlen(path);
    auto* entry = static_cast<ClLibraryEntry*>(calloc(1, sizeof(ClLibraryEntry) + length + 1));
    if (!entry) {
        cliLibraryRegistryUnlock();
        return 0;
    }
    entry->library = dlopen(path, RTLD_NOW);
    if (!entry->library) {
        free(entry);
        cliLibraryRegistryUnlock();
        return 0;
    }
    char* name = reinterpret_cast<char*>(entry + 1);
    memcpy(name, path, length + 1);
    entry->name = name;
    entry->refCount = 1;
    entry->prev = &g_registryHead;
    entry->next = g_registryHead.next;
    if (entry->next) entry->next->prev = entry;
    g_registryHead.next = entry;
    cliLibraryRegistryUnlock();
    return 1;
}

void cliLibraryUnload(int isEgl, const char* name) {
    name = resolve(isEgl, name);
    if (!name) return;
    cliLibraryRegistryLock();
    ClLibraryEntry* entry = cliLibraryFind(name);
    if (entry && --entry->refCount == 0) {
        for (int flavour = 0; flavour < 2; ++flavour)
            if (strcmp(name, cliGLLibraryName(flavour)) == 0) g_getProcAddress[flavour] = nullptr;
        entry->prev->next = entry->next;
        if (entry->next) entry->next->prev = entry->prev;
        dlclose(entry->library);
        free(entry);
    }
    cliLibraryRegistryUnlock();
}

void cliLibraryRegistryFree(void) {
    cliLibraryRegistryLock();
    ClLibraryEntry* entry = g_registryHead.next;
    while (entry) {
        ClLibraryEntry* next = entry->next;
        dlclose(entry->library);
        free(entry);
        entry = next;
    }
    g_registryHead.next = nullptr;
    g_getProcAddress[0] = g_getProcAddress[1] = nullptr;
    cliLibraryRegistryUnlock();
}

void* cliGLLookupProc(int isEgl, const char* name) {
    const int flavour = isEgl ? 1 : 0;
    if (!g_getProcAddress[flavour]) {
        const ClLibraryEntry* entry = cliLibraryFind(cliGLLibraryName(isEgl));
        if (!entry) return nullptr;
        g_getProcAddress[flavour] = reinterpret_cast<GetProcAddressFn>(
            dlsym(entry->library, isEgl ? "eglGetProcAddress" : "glXGetProcAddress"));
        if (!g_getProcAddress[flavour]) return nullptr;
    }
    return name ? g_getProcAddress[flavour](name) : nullptr;
}

void* cliGLGetProcAddress(int isEgl, const char* name) { return cliGLLookupProc(isEgl, name); }

int cliUnloadFrontEnd(void) {
    // Entry points cached from the library must not outlive it.
    cliForgetFrontEndEntries();
    if (!g_clFrontEndLibrary) return 0;
    const int result = dlclose(g_clFrontEndLibrary);
    g_clFrontEndLibrary = nullptr;
    return result;
}

}  // extern "C"
