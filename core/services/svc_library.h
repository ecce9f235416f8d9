// Run-time loading of the libraries the drivers bind by name: the shader back
// end, the GLSL and ARB compilers. A null handle is answered without calling
// the loader, so callers may pass on whatever an earlier load gave them.
#pragma once

#include "core/services/core_types.h"

extern "C" {

// dlopen with every symbol bound at once; null when it cannot be opened.
void* svcLoadLibrary(const char* path);
// dlclose's result; 0 and no loader call for a null handle.
int svcFreeLibrary(void* handle);
// The symbol's address; null for a null handle or a missing symbol.
void* svcGetProcAddress(void* handle, const char* name);

}  // extern "C"
