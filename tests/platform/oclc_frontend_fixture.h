// Drives the OpenCL C front end of the simulated platform through dlopen, as
// the OpenCL driver does, with a completion that records what it is handed.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oclasm/program_binary_reader.h"
#include "platform/oclfrontend/oclc_abi.h"

namespace oclc_test {

using oclasm_test::u32;

using BuildFn = uint32_t (*)(const oclfe::VersionTarget*, uint32_t, void* const*, uint64_t, const char* const*,
                             const char*, uint32_t, oclfe::Completion, void*, void*);
using CompileFn = uint32_t (*)(const oclfe::VersionTarget*, uint32_t, void* const*, uint64_t, const char* const*,
                               const char*, uint32_t, uint32_t, const char* const*, const char* const*,
                               oclfe::Completion, void*, void*);
using LinkFn = uint32_t (*)(const oclfe::VersionTarget*, uint32_t, void* const*, uint32_t, const void* const*,
                            const uint32_t*, const char*, uint32_t, oclfe::Completion, void*, void*);
using NoOpFn = uint32_t (*)();

struct FrontEnd {
    void* lib = nullptr;
    BuildFn build = nullptr;
    CompileFn compile = nullptr;
    LinkFn link = nullptr;
    NoOpFn rebuild = nullptr;
    NoOpFn freeWrap = nullptr;
    FrontEnd() {
        lib = dlopen((std::string(VANTA_LIB_DIR) + "/tovioclcompiler.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        build = reinterpret_cast<BuildFn>(dlsym(lib, "__CLC_build_program_with_source_string"));
        compile = reinterpret_cast<CompileFn>(dlsym(lib, "__CLC_compile_program_with_source_string"));
        link = reinterpret_cast<LinkFn>(dlsym(lib, "__CLC_link_program_with_bitcode"));
        rebuild = reinterpret_cast<NoOpFn>(dlsym(lib, "__CLC_rebuild_program_with_binary"));
        freeWrap = reinterpret_cast<NoOpFn>(dlsym(lib, "__CLC_free_wrap_memory"));
    }
    ~FrontEnd() {
        if (lib) dlclose(lib);
    }
};

// What one completion was handed, copied while it ran.
struct Completed {
    void* program = nullptr;
    std::vector<void*> devices;
    std::vector<std::vector<uint8_t>> results;  // empty for a null result
    std::vector<std::string> objects;
    std::vector<std::string> logs;
    uint32_t mode = 0xFFFFFFFF;
    std::thread::id thread;
};

struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Completed> calls;

    static void complete(void* program, void* userData, uint32_t count, void* const* devices, void* const* results,
                         void* const* objects, const uint32_t* sizes, char* const* logs, uint32_t mode) {
        auto* self = static_cast<Recorder*>(userData);
        Completed c;
        c.program = program;
        c.mode = mode;
        c.thread = std::this_thread::get_id();
        for (uint32_t i = 0; i < count; ++i) {
            c.devices.push_back(devices[i]);
            std::vector<uint8_t> r;
            if (results[i]) {
                uint32_t size;
                std::memcpy(&size, results[i], 4);
                const uint8_t* p = static_cast<const uint8_t*>(results[i]);
                r.assign(p, p + size);
            }
            c.results.push_back(r);
            c.objects.emplace_back(objects[i] ? std::string(static_cast<const char*>(objects[i]), sizes[i]) : "");
            c.logs.emplace_back(logs[i] ? logs[i] : "");
        }
        std::lock_guard<std::mutex> hold(self->lock);
        self->calls.push_back(std::move(c));
        self->changed.notify_all();
    }

    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return calls.size() >= count; });
    }
};

// Every test gets a temporary area of its own, checked empty afterwards.
class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(fe().build, nullptr) << dlerror();
        char tmpl[] = "/tmp/oclc_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        const char* old = getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        if (old) oldTmp_ = old;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::string cmd = "rm -rf '" + tmp_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    static FrontEnd& fe() {
        static FrontEnd f;
        return f;
    }

    // The names in the temporary area.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        DIR* d = opendir(tmp_.c_str());
        if (!d) return names;
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        closedir(d);
        return names;
    }

    uint32_t build(const std::vector<const char*>& sources, const char* options, Recorder& rec,
                   oclfe::VersionTarget record = {0x2000, 0xA000}, uint32_t synchronous = 1) {
        return fe().build(&record, 2, devices_, sources.size(), sources.data(), options, synchronous,
                          &Recorder::complete, program(), &rec);
    }

    void* program() { return &programTag_; }

    void* devices_[2] = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000)};
    std::string tmp_;

private:
    int programTag_ = 0;
    bool hadTmp_ = false;
    std::string oldTmp_;
};

// The fields of one argument of a kernel in a program binary.
struct ArgRecord {
    uint32_t qualifier, alignSize, typeQualifier, pointer, basicType, basicTypeSize;
    std::string name, typeName;
};

inline std::vector<ArgRecord> argumentsOf(const std::vector<uint8_t>& b, const oclasm_test::WalkedKernel& k) {
    std::vector<ArgRecord> out;
    size_t p = k.at + 32;
    for (uint32_t i = 0; i < k.argNum; ++i) {
        ArgRecord a{
            u32(b, p + 8), u32(b, p + 12), u32(b, p + 16), u32(b, p + 20), u32(b, p + 24), u32(b, p + 32), "", ""};
        uint32_t nameLen = u32(b, p + 44), typeLen = u32(b, p + 28);
        a.name = std::string(reinterpret_cast<const char*>(b.data() + p + 48), nameLen).c_str();
        a.typeName = std::string(reinterpret_cast<const char*>(b.data() + p + 48 + nameLen), typeLen).c_str();
        out.push_back(a);
        p += u32(b, p);
    }
    return out;
}

// Every field of each argument against its row.
inline void expectArguments(const std::vector<ArgRecord>& got, const std::vector<ArgRecord>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].qualifier, want[i].qualifier);
        EXPECT_EQ(got[i].alignSize, want[i].alignSize);
        EXPECT_EQ(got[i].typeQualifier, want[i].typeQualifier);
        EXPECT_EQ(got[i].pointer, want[i].pointer);
        EXPECT_EQ(got[i].basicType, want[i].basicType);
        EXPECT_EQ(got[i].basicTypeSize, want[i].basicTypeSize);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].typeName, want[i].typeName);
    }
}

// The fields of one argument binding.
struct Binding {
    uint32_t cbNo, resourceType, tSlot, uSlot;
    size_t at;  // start of the record
};

inline std::vector<Binding> bindingsOf(const std::vector<uint8_t>& b, const oclasm_test::WalkedKernel& k) {
    std::vector<Binding> out;
    size_t bind = k.at + u32(b, k.at + 28);
    size_t q = bind + 16;
    for (uint32_t i = 0; i < k.argNum; ++i) {
        out.push_back({u32(b, q + 8), u32(b, q + 24), u32(b, q + 36), u32(b, q + 40), q});
        q += u32(b, q);
    }
    return out;
}

}  // namespace oclc_test
