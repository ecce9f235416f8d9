// Compiles ARB programs through the exports of the real library, with a
// program record laid out as the GL driver's: every buffer an exact-size heap
// block so that the sanitizers see any overrun.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arbcompiler/arb_program_record.h"

namespace arbtest {

using CreateFn = uint32_t (*)(ArbProgramRecord*);

struct ArbLibrary {
    void* handle = nullptr;
    CreateFn vertex = nullptr;
    CreateFn fragment = nullptr;
    CreateFn destroy = nullptr;
    explicit ArbLibrary(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        vertex = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerCreateVertexProgramARB"));
        fragment = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerCreateFragmentProgramARB"));
        destroy = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerDeleteProgramARB"));
    }
    ~ArbLibrary() {
        if (handle) dlclose(handle);
    }
};

// What one compile produced.
struct Compiled {
    uint32_t result = 0;
    int32_t errorCode = -2;
    std::string errorText;
    std::vector<uint32_t> code;
    std::vector<ArbParamBinding> bindings;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> samplers;
    std::vector<uint32_t> outMasks;
    uint32_t texCoordSetMask = 0;
    bool operator==(const Compiled& o) const {
        return result == o.result && errorCode == o.errorCode && errorText == o.errorText && code == o.code &&
               bindings.size() == o.bindings.size() &&
               std::memcmp(bindings.data(), o.bindings.data(), bindings.size() * sizeof(ArbParamBinding)) == 0 &&
               inputs == o.inputs && samplers == o.samplers && outMasks == o.outMasks &&
               texCoordSetMask == o.texCoordSetMask;
    }
};

// The GL driver's buffer sizes.
constexpr uint32_t kBindingCapacity = 256;
constexpr uint32_t kInputCapacity = 32;

inline Compiled compileWith(const ArbLibrary& lib, bool vertex, const char* text, size_t length,
                            uint32_t errorTextSize = 512) {
    std::unique_ptr<char[]> program(new char[length ? length : 1]);
    std::memcpy(program.get(), text, length);
    std::unique_ptr<char[]> errorText(new char[errorTextSize ? errorTextSize : 1]);
    std::memset(errorText.get(), 0x5A, errorTextSize ? errorTextSize : 1);
    std::unique_ptr<ArbParamBinding[]> bindings(new ArbParamBinding[kBindingCapacity]);
    std::unique_ptr<uint32_t[]> inputs(new uint32_t[kInputCapacity]);
    std::unique_ptr<uint32_t[]> samplers(new uint32_t[kArbSamplerWords]);
    std::unique_ptr<uint32_t[]> masks(new uint32_t[kArbTexCoordOutMasks]);
    ArbProgramRecord r{};
    r.programText = program.get();
    r.programLength = uint32_t(length);
    r.errorText = errorText.get();
    r.errorCode = 12345;
    r.errorTextSize = errorTextSize;
    r.paramBindings = bindings.get();
    r.inputDecls = inputs.get();
    r.samplerTable = samplers.get();
    r.texCoordOutMasks = masks.get();
    Compiled c;
    c.result = (vertex ? lib.vertex : lib.fragment)(&r);
    c.errorCode = r.errorCode;
    if (r.errorCode >= 0 && errorTextSize) c.errorText.assign(errorText.get(), strnlen(errorText.get(), errorTextSize));
    if (c.result == 0) {
        c.code.assign(r.code, r.code + r.codeSize / 4);
        c.bindings.assign(bindings.get(), bindings.get() + r.paramBindingCount);
        c.inputs.assign(inputs.get(), inputs.get() + r.inputDeclCount);
        if (vertex) {
            c.outMasks.assign(masks.get(), masks.get() + r.texCoordOutCount);
        } else {
            c.samplers.assign(samplers.get(), samplers.get() + r.samplerCount);
            c.texCoordSetMask = r.texCoordSetMask;
        }
    }
    lib.destroy(&r);
    return c;
}

inline Compiled compileText(const ArbLibrary& lib, bool vertex, const std::string& text, uint32_t errorTextSize = 512) {
    return compileWith(lib, vertex, text.data(), text.size(), errorTextSize);
}

}  // namespace arbtest
