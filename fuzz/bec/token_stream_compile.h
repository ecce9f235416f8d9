// One compile of a fuzzed token stream through the back end's entry, as the
// GL driver makes it, with callbacks that count what is allocated: after the
// compile and the releases nothing may be left, and the code of a successful
// compile must unpack and pack back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "core/services/scm_records.h"
#include "tests/bec/eu_roundtrip.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace fuzzbec {

inline uint64_t& liveBlocks() {
    static uint64_t n = 0;
    return n;
}

inline uint32_t allocate(uint64_t size, uint32_t, void** out) {
    void* p = size ? std::calloc(size, 1) : nullptr;
    if (!p) return 3;
    ++liveBlocks();
    *out = p;
    return 0;
}

inline void release(void* p) {
    if (!p) return;
    --liveBlocks();
    std::free(p);
}

inline uint32_t grow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    void** buffer = static_cast<void**>(record);
    void* p = nullptr;
    if (allocate((*count + increment) * elementSize, 0, &p)) return 7;
    if (*buffer) {
        std::memcpy(p, *buffer, *count * elementSize);
        release(*buffer);
    }
    *buffer = p;
    *count += increment;
    return 0;
}

// Streams longer than this say nothing more about the readers.
constexpr size_t kMaxWords = 1 << 14;

// What a create request carries besides the stream.
struct RequestShape {
    uint32_t clientKind = SCM_CLIENT_GL;
    uint32_t requestFlags = 0;
    uint32_t gsParam = 0;
    uint64_t optionWord = 0;
    uint8_t optionBits[3] = {};
    uint8_t optionValues[SCM_OPTION_VALUES] = {};
    uint8_t euAssembly = 0;
};

// Compiles the words through a create request of the given shape and aborts
// when anything stays allocated after the releases.
inline void compileWords(const void* data, size_t n, const RequestShape& shape) {
    if (n == 0) return;
    if (n > kMaxWords) n = kMaxWords;
    // Exactly the stream's size, so a read past it is caught.
    std::unique_ptr<uint32_t[]> words(new uint32_t[n]);
    std::memcpy(words.get(), data, n * 4);
    ScmClientInfo client{};
    client.chipCode = 12;
    client.clientKind = shape.clientKind;
    client.allocate = allocate;
    client.release = release;
    client.grow = grow;
    client.optionWord = shape.optionWord;
    client.optionBitsA = shape.optionBits[0];
    client.optionBitsB = shape.optionBits[1];
    client.optionBitsC = shape.optionBits[2];
    std::memcpy(client.optionValues, shape.optionValues, sizeof client.optionValues);
    // Constant limits that let every definition through.
    const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
    std::memcpy(client.configWords, limits, sizeof limits);
    auto ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    auto desc = std::make_unique<ScmShaderDesc>();
    ScmShaderIo io{words.get(), uint32_t(n), &info, ds.get(), shape.euAssembly};
    ScmCreateRequest request{&client, shape.requestFlags, &io, shape.gsParam, desc.get()};
    const uint32_t described = scmCreateShaderObject(&request);
    if (described && !shape.euAssembly) {
        // Every code word of a compile unpacks and packs back unchanged
        // (pre-assembled code is the caller's and is copied as it came).
        ScmContext ctx{};
        scmInitContext(&client, &ctx);
        ds->context = &ctx;
        if (!bectest::euCodeRoundTrips(ds.get(), info.code, info.codeSize / 16)) std::abort();
        ds->context = nullptr;
    }
    ScmReleaseRequest rel{&client, described ? desc.get() : nullptr, ds.get(), &info};
    scmDeleteShaderInfo(&rel);
    scmDeleteInstanceInfo(&rel);
    if (liveBlocks() != 0) std::abort();
}

// The version token the model 1-3 target puts in place of an input's
// first word: a vertex or pixel model 1.0-3.0 chosen by its low bits.
inline uint32_t sm3Version(uint8_t first) {
    constexpr uint32_t kVersions[] = {0xFFFE0100, 0xFFFE0101, 0xFFFE0200, 0xFFFE0300, 0xFFFF0101,
                                      0xFFFF0103, 0xFFFF0104, 0xFFFF0200, 0xFFFF0300};
    return kVersions[first % (sizeof kVersions / sizeof kVersions[0])];
}

// The same for model 4/5 inputs: one of the six program types and models
// 4.0-5.1.
inline uint32_t sm4Version(uint8_t first) {
    constexpr uint32_t kMinors[] = {0x40, 0x41, 0x50, 0x51};
    return uint32_t(first % 6) << 16 | kMinors[(first / 6) % 4];
}

// Compiles the words (the first replaced by `version` when it is not 0) and
// aborts when anything stays allocated.
inline void compile(const uint8_t* data, size_t size, uint32_t version) {
    size_t n = size / 4;
    if (n == 0) return;
    if (n > kMaxWords) n = kMaxWords;
    std::unique_ptr<uint32_t[]> words(new uint32_t[n]);
    std::memcpy(words.get(), data, n * 4);
    if (version) words[0] = version;
    compileWords(words.get(), n, RequestShape{});
}

}  // namespace fuzzbec
