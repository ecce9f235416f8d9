// Outside libraries the driver opens at run time: a registry that counts
// loads per library name (the GL sharing path opens libEGL.so or libGL.so
// once per sharing context, the last unload closes it), and the handle of
// the OpenCL C front end. The registry has a mutex of its own, counted
// across the library's loads and unloads.
#pragma once

#include <pthread.h>

#include <cstdint>

// A mutex with a user count: created by the first user, destroyed with the
// last.
struct DriMutexRef {
    uint32_t users;
    pthread_mutex_t mutex;
};

// One opened library; the name is stored right after the head.
struct ClLibraryEntry {
    void* library;  // dlopen's handle
    const char* name;
    uint32_t refCount;
    ClLibraryEntry* prev;  // the previous entry, or the registry's head
    ClLibraryEntry* next;
};

extern "C" {

void driMutexInitRef(DriMutexRef* mutex);
void driMutexReleaseRef(DriMutexRef* mutex);

extern DriMutexRef g_clLibraryRegistryMutex;
// The OpenCL C front end once it is loaded, else null.
extern void* g_clFrontEndLibrary;

// The library CL/GL sharing opens: "libEGL.so" for EGL, else "libGL.so".
const char* cliGLLibraryName(int isEgl);
// 1 when the library is loaded (again, or for the first time), 0 on failure.
// A null path stands for cliGLLibraryName(isEgl).
int cliLibraryLoad(int isEgl, const char* path);
void cliLibraryUnload(int isEgl, const char* name);
// Callers hold the registry mutex (or the API mutex, for look-ups).
ClLibraryEntry* cliLibraryFind(const char* name);
// Closes and forgets every library (unload).
void cliLibraryRegistryFree(void);
void cliLibraryRegistryLock(void);
void cliLibraryRegistryUnlock(void);
// A function of the loaded GL library, or null.
void* cliGLLookupProc(int isEgl, const char* name);
void* cliGLGetProcAddress(int isEgl, const char* name);
// 0 when the front end was not loaded, else dlclose's result.
int cliUnloadFrontEnd(void);

}  // extern "C"
