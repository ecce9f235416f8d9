// What the back end's compile benchmarks share: the corpus of real token
// streams (tests/bec/streams), the allocation callbacks, and a GL client
// record and create request for one compile.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace becbench {

constexpr uint32_t kVertexRequestFlags = 1u << 8 | 1024u << 14;

inline const char* const kCorpus[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform"};

inline uint32_t allocate(uint64_t size, uint32_t, void** out) {
    void* p = size ? std::calloc(size, 1) : nullptr;
    if (!p) return 3;
    *out = p;
    return 0;
}
inline void release(void* p) { std::free(p); }
inline uint32_t grow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    void** buffer = static_cast<void**>(record);
    void* p = std::realloc(*buffer, (*count + increment) * elementSize);
    if (!p) return 7;
    std::memset(static_cast<uint8_t*>(p) + *count * elementSize, 0, increment * elementSize);
    *buffer = p;
    *count += increment;
    return 0;
}

inline std::vector<uint32_t> streamWords(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The client record of a compile as the GL driver asks for it.
inline ScmClientInfo glClient(uint64_t options) {
    ScmClientInfo client{};
    client.clientKind = SCM_CLIENT_GL;
    client.allocate = allocate;
    client.release = release;
    client.grow = grow;
    client.optionWord = options;
    client.optionValues[5] = 1;
    const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
    std::memcpy(client.configWords, limits, sizeof limits);
    return client;
}

}  // namespace becbench
