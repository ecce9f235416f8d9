#include "platform/oclfrontend/oclc_assembler.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "oclasm/cl_binary_layout.h"

namespace oclfe {

namespace {

using BuildFn = int (*)(unsigned, const oclasm::__CLC_BinaryFlagRec*, const char*, void**, char**);
using FreeFn = void (*)(void**, char**);

// Trivially destructible, so that a late completion still running while the
// process ends finds it intact. Guarded by gLock; loaded once (a failed load
// is tried again by the next call), never unloaded.
struct Assembler {
    void* lib;
    BuildFn build;
    FreeFn release;
    char error[1024];  // why it could not be loaded, or empty
};
std::mutex gLock;
Assembler gAssembler;

void setError(const std::string& what) {
    std::snprintf(gAssembler.error, sizeof gAssembler.error, "%s\n", what.c_str());
}

}  // namespace

std::string ownFolder() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&releaseBinary), &self) || !self.dli_fname) return std::string();
    std::string path = self.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

namespace {

Assembler& loaded() {
    std::lock_guard<std::mutex> hold(gLock);
    if (gAssembler.build) return gAssembler;
    std::string path = ownFolder();
    if (path.empty()) {
        setError("cannot find the folder of the front end");
        return gAssembler;
    }
    path += "/libtovioclasm.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        setError("cannot load the kernel assembler " + path + ": " + (why ? why : ""));
        return gAssembler;
    }
    auto build = reinterpret_cast<BuildFn>(dlsym(lib, "build_object_with_VYOCLASM"));
    auto release = reinterpret_cast<FreeFn>(dlsym(lib, "free_object_with_VYOCLASM"));
    if (!build || !release) {
        dlclose(lib);
        setError("the kernel assembler " + path + " lacks its entry points");
        return gAssembler;
    }
    gAssembler.lib = lib;
    gAssembler.release = release;
    gAssembler.build = build;
    return gAssembler;
}

}  // namespace

bool assemble(const std::string& text, const BinaryFlags& flags, void*& binary, std::string& log) {
    binary = nullptr;
    Assembler& as = loaded();
    if (!as.build) {
        log += as.error;
        return false;
    }
    oclasm::__CLC_BinaryFlagRec rec{};
    rec.binaryType = flags.binaryType;
    rec.bUniformGroupSize = flags.uniformWorkGroupSize ? 1 : 0;
    rec.bDenorm = flags.denorm ? 1 : 0;
    char* asmLog = nullptr;
    int result = as.build(kAssemblerTarget, &rec, text.c_str(), &binary, &asmLog);
    bool ok = result == 0 && binary != nullptr;
    if (!ok && asmLog) log += asmLog;
    as.release(nullptr, &asmLog);
    if (!ok && binary) as.release(&binary, nullptr);
    return ok;
}

void releaseBinary(void* binary) {
    if (!binary) return;
    Assembler& as = loaded();
    if (as.release) as.release(&binary, nullptr);
}

}  // namespace oclfe
