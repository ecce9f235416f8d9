// The EGL library's part of CL/GL sharing, as the simulated platform has
// it: eglGetProcAddress answers "eglInitializeInterfaceForCL" with the
// function of the GL driver loaded in the process (found through the
// driver's "QV_CLSharing" extension), and hands every other name to the
// system's EGL library.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "gl/dri/cl_sharing.h"

namespace {

using GetExtensionsFn = const __DRIextension** (*)();

// The path of the GL driver the loaders opened, or empty.
std::string loadedDriverPath() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            const size_t length = name ? std::strlen(name) : 0;
            constexpr char kSuffix[] = "/tovi_dri.so";
            constexpr size_t kSuffixLength = sizeof kSuffix - 1;
            if (length >= kSuffixLength && std::strcmp(name + length - kSuffixLength, kSuffix) == 0) {
                *static_cast<std::string*>(out) = name;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

int initializeInterfaceForCL(ClGLInterface* table) {
    const std::string path = loadedDriverPath();
    // No GL driver in the process: no GL context to share with.
    if (path.empty()) return CLGL_INVALID_SHARE_GROUP;
    void* driver = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!driver) return CLGL_INVALID_SHARE_GROUP;
    const auto extensions = reinterpret_cast<GetExtensionsFn>(dlsym(driver, "__driDriverGetExtensions_tovi"));
    int result = CLGL_INVALID_SHARE_GROUP;
    for (const __DRIextension** e = extensions ? extensions() : nullptr; e && *e; ++e) {
        if (std::strcmp((*e)->name, QV_CL_SHARING_EXTENSION) != 0) continue;
        result = reinterpret_cast<const QvClSharingExtension*>(*e)->initializeInterfaceForCL(table);
        break;
    }
    // The loaders keep the driver open; this look-up's own reference goes.
    dlclose(driver);
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* eglGetProcAddress(const char* name) {
    if (name && std::strcmp(name, "eglInitializeInterfaceForCL") == 0)
        return reinterpret_cast<void*>(&initializeInterfaceForCL);
    static void* system = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    static auto next = reinterpret_cast<void* (*)(const char*)>(system ? dlsym(system, "eglGetProcAddress") : nullptr);
    return next && name ? next(name) : nullptr;
}
