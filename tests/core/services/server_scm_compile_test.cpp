// A compile through the loader's bound pointers, as the GL driver makes it
// (client kind 0x40001, chip code 12): the empty stream, and a real vertex
// program down to its code words. The back end keeps the first allocator
// pair of the process, so each case runs in a fresh process.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/scm_interface.h"

namespace {

std::map<void*, uint32_t>& live() {
    static std::map<void*, uint32_t> m;
    return m;
}
uint64_t gCalls = 0;

uint32_t countAllocate(uint64_t size, uint32_t tag, void** out) {
    ++gCalls;
    void* p = size ? std::calloc(size, 1) : nullptr;
    if (!p) return 3;
    live()[p] = tag;
    *out = p;
    return 0;
}

void countRelease(void* p) {
    if (!live().erase(p)) std::abort();  // not ours, or freed twice
    std::free(p);
}

uint32_t countGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    void** buffer = static_cast<void**>(record);
    void* p = nullptr;
    if (countAllocate((*count + increment) * elementSize, 0, &p)) return 7;
    if (*buffer) {
        std::memcpy(p, *buffer, *count * elementSize);
        countRelease(*buffer);
    }
    *buffer = p;
    *count += increment;
    return 0;
}

const std::string kLibrary = std::string(VANTA_LIB_DIR) + "/" + SCM_LIBRARY_NAME;
const uint32_t kVs30[] = {0xFFFE0300, 0x0000FFFF};

[[noreturn]] void exitWith(bool ok) { std::_Exit(ok ? 0 : 1); }

// Binds the back end from this build; false when it cannot.
bool bind() { return dlopen(kLibrary.c_str(), RTLD_NOW) && InitScmInterface_v7q() == 0 && scmCreateShaderObject; }

struct Request {
    ScmClientInfo client{};
    std::vector<uint8_t> ds;
    ScmShaderInfo info{};
    ScmShaderDesc desc;
    ScmShaderIo io{};
    ScmCreateRequest create{};

    explicit Request(uint32_t kind) : ds(scmGetScmDataStructSize(2)) {
        client.chipCode = 12;
        client.clientKind = kind;
        client.allocate = countAllocate;
        client.release = countRelease;
        client.grow = countGrow;
        std::memset(&desc, 0xA5, sizeof desc);
        io = ScmShaderIo{kVs30, 2, &info, reinterpret_cast<ScmDataStruct*>(ds.data()), 0};
        create = ScmCreateRequest{&client, 0, &io, 0, &desc};
    }
    bool descUntouched() const {
        ScmShaderDesc sentinel;
        std::memset(&sentinel, 0xA5, sizeof sentinel);
        return std::memcmp(&desc, &sentinel, sizeof desc) == 0;
    }
};

[[noreturn]] void compileThroughTheLoader() {
    if (!bind()) exitWith(false);
    Request r(0x40001);
    const uint32_t result = scmCreateShaderObject(&r.create);
    uint32_t version;
    std::memcpy(&version, r.ds.data(), sizeof version);
    bool ok = result == 0 && r.descUntouched() && live().empty() && gCalls > 0 && version == 0xFFFE0300;
    // The releases run twice without harm.
    ScmReleaseRequest rel{&r.client, nullptr, r.io.dataStruct, &r.info};
    for (int i = 0; i < 2; ++i) {
        scmDeleteShaderInfo(&rel);
        scmDeleteInstanceInfo(&rel);
    }
    ok = ok && live().empty() && scmShaderDisasmAndDump == nullptr;
    exitWith(ok);
}

[[noreturn]] void requestsTheFrontEndNeverSees() {
    if (!bind()) exitWith(false);
    Request eu(0x40001);
    eu.io.euAssembly = 1;
    bool ok = scmCreateShaderObject(&eu.create) == 0 && gCalls == 0 && eu.descUntouched();
    Request noFrontEnd(0x40008);
    ok = ok && scmCreateShaderObject(&noFrontEnd.create) == 0 && gCalls == 0 && noFrontEnd.descUntouched();
    exitWith(ok);
}

std::vector<uint32_t> streamWords(const char* name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// vs_2_0: dp4 of the position with c0-c3 into the position output, the
// colour as it is for the rasterizer; the encoder's code with explicit waits.
const uint64_t kVs20TransformCode[][2] = {
    {0x0000080300800000ull, 0}, {0x0000087000801801ull, 0},
    {0x0000087000802802ull, 0}, {0x0000087000803803ull, 0},
    {0x0000090300804000ull, 0}, {0x00000a7000901805ull, 0},
    {0x0000097000a02806ull, 0}, {0x0000097000903807ull, 0},
    {0x00000a0300808000ull, 0}, {0x00000b7000a01809ull, 0},
    {0x00000a7000b0280aull, 0}, {0x00000a7000a0380bull, 0},
    {0x00000b030080c000ull, 0}, {0x0000007000b0180dull, 0},
    {0x000001700000280eull, 0}, {0x00000b700010380full, 0x8000005300000004ull},
    {0x0000015200000005ull, 0}, {0x0000025200000006ull, 0},
    {0x0000035200000007ull, 0}, {0, 0x070e00e400000008ull},
    {0, 0x074e03e400000000ull}, {0, 0x000000fc00000000ull},
};

[[noreturn]] void realStreamThroughTheLoader() {
    if (!bind()) exitWith(false);
    std::vector<uint32_t> words = streamWords("vs20_transform");
    Request r(0x40001);
    const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
    std::memcpy(r.client.configWords, limits, sizeof limits);
    r.client.optionValues[5] = 1;  // explicit waits: the encoder's code as it is
    r.io.inputWords = words.data();
    r.io.inputLength = uint32_t(words.size());
    // The GL driver's vertex constructor: feeds the rasterizer, allotment 1024.
    r.create.requestFlags = 1u << 8 | 1024u << 14;
    const uint32_t result = scmCreateShaderObject(&r.create);
    bool ok = result == 1 && r.info.code && r.info.codeSize == sizeof kVs20TransformCode &&
              std::memcmp(r.info.code, kVs20TransformCode, sizeof kVs20TransformCode) == 0 &&
              r.desc.code == r.info.code && r.desc.codeSize == r.info.codeSize;
    if (!ok) {
        std::fprintf(stderr, "result %u, %u code bytes\n", result, r.info.codeSize);
        for (uint32_t w = 0; r.info.code && w < r.info.codeSize / 8; ++w)
            std::fprintf(stderr, "%016llx\n",
                         static_cast<unsigned long long>(static_cast<const uint64_t*>(r.info.code)[w]));
    }
    ScmReleaseRequest rel{&r.client, &r.desc, r.io.dataStruct, &r.info};
    scmDeleteShaderInfo(&rel);
    scmDeleteInstanceInfo(&rel);
    exitWith(ok && live().empty());
}

TEST(ScmCompileDeathTest, CompilesThroughTheBoundBackEnd) {
    if (access(kLibrary.c_str(), R_OK) != 0) GTEST_SKIP() << "the back end is not built: " << kLibrary;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(compileThroughTheLoader(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(requestsTheFrontEndNeverSees(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(realStreamThroughTheLoader(), testing::ExitedWithCode(0), "");
}

}  // namespace
