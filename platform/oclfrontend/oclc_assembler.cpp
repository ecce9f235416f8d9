#include "platform/oclfrontend/oclc_assembler.h"

#include <dlfcn.h>

#include <mutex>

#include "oclasm/cl_binary_layout.h"

namespace oclfe {

namespace {

using BuildFn = int (*)(unsigned, const oclasm::__CLC_BinaryFlagRec*, const char*, void**, char**);
using FreeFn = void (*)(void**, char**);

struct Assembler {
    void* lib = nullptr;
    BuildFn build = nullptr;
    FreeFn release = nullptr;
    std::string error;
};

// Guarded by gLock; the handle is dropped when this library is unloaded.
std::mutex gLock;
Assembler gAssembler;

Assembler& loaded() {
    std::lock_guard<std::mutex> hold(gLock);
    if (gAssembler.build || !gAssembler.error.empty()) return gAssembler;
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&releaseBinary), &self) || !self.dli_fname) {
        gAssembler.error = "cannot find the folder of the front end\n";
        return gAssembler;
    }
    std::string path = self.dli_fname;
    size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libtovioclasm.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        gAssembler.error = "cannot load the kernel assembler " + path + ": " + (why ? why : "") + "\n";
        return gAssembler;
    }
    gAssembler.build = reinterpret_cast<BuildFn>(dlsym(lib, "build_object_with_VYOCLASM"));
    gAssembler.release = reinterpret_cast<FreeFn>(dlsym(lib, "free_object_with_VYOCLASM"));
    if (!gAssembler.build || !gAssembler.release) {
        dlclose(lib);
        gAssembler = Assembler{};
        gAssembler.error = "the kernel assembler " + path + " lacks its entry points\n";
        return gAssembler;
    }
    gAssembler.lib = lib;
    return gAssembler;
}

__attribute__((destructor)) void unloadAssembler() {
    std::lock_guard<std::mutex> hold(gLock);
    if (gAssembler.lib) dlclose(gAssembler.lib);
    gAssembler = Assembler{};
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
