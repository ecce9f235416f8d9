// The shader back end's scheduling over the corpus of real token streams
// (tests/bec/streams): the issue groups (128-bit code words) of the final
// code and the compile time without scheduling, with the main pass's
// pairing (SFWDD and IFWD forwarding) and with the memory-operation pass
// added, and the ratio of each to the unscheduled code.
//
//     bec_schedule_bench [rounds]        (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

// Option bits: forwarding through SFWDD (5) and IFWD (12) run the main
// scheduling pass; bit 44 adds the memory-operation pass.
constexpr uint64_t kPairing = 1ull << 5 | 1ull << 12;
constexpr uint64_t kMemoryOps = 1ull << 44;
constexpr uint64_t kSides[] = {0, kPairing, kPairing | kMemoryOps};
const char* const kSideNames[] = {"without scheduling", "with pairing", "with the memory-operation pass"};
constexpr uint32_t kVertexRequestFlags = 1u << 8 | 1024u << 14;

const char* const kCorpus[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform"};

uint32_t allocate(uint64_t size, uint32_t, void** out) {
    void* p = size ? std::calloc(size, 1) : nullptr;
    if (!p) return 3;
    *out = p;
    return 0;
}
void release(void* p) { std::free(p); }
uint32_t grow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    void** buffer = static_cast<void**>(record);
    void* p = std::realloc(*buffer, (*count + increment) * elementSize);
    if (!p) return 7;
    std::memset(static_cast<uint8_t*>(p) + *count * elementSize, 0, increment * elementSize);
    *buffer = p;
    *count += increment;
    return 0;
}

std::vector<uint32_t> streamWords(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// One compile as the GL driver asks for it, with the chip's own dependency
// checks (no issue-delay words added): the code words of its final code,
// one per issue group, or -1 when it failed.
int64_t compile(std::vector<uint32_t>& words, bool vertex, uint64_t options) {
    ScmClientInfo client{};
    client.clientKind = SCM_CLIENT_GL;
    client.allocate = allocate;
    client.release = release;
    client.grow = grow;
    client.optionWord = options;
    client.optionValues[5] = 1;
    const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
    std::memcpy(client.configWords, limits, sizeof limits);
    auto ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc{};
    ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
    ScmCreateRequest request{&client, vertex ? kVertexRequestFlags : 0, &io, 0, &desc};
    const uint32_t ok = scmCreateShaderObject(&request);
    const int64_t groups = ok ? int64_t(info.codeSize / 16) : -1;
    ScmReleaseRequest r{&client, ok ? &desc : nullptr, ds.get(), &info};
    scmDeleteShaderInfo(&r);
    scmDeleteInstanceInfo(&r);
    return groups;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<std::vector<uint32_t>> streams;
    for (const char* name : kCorpus) streams.push_back(streamWords(name));
    constexpr int kSideCount = 3;
    int64_t counts[kSideCount] = {};
    std::vector<double> times[kSideCount];
    for (int round = 0; round < rounds; ++round)
        for (int side = 0; side < kSideCount; ++side) {
            const auto start = std::chrono::steady_clock::now();
            int64_t total = 0;
            for (size_t k = 0; k < streams.size(); ++k) {
                const int64_t n = compile(streams[k], kCorpus[k][0] == 'v', kSides[side]);
                if (n < 0) {
                    std::fprintf(stderr, "%s does not compile %s\n", kCorpus[k], kSideNames[side]);
                    return 1;
                }
                total += n;
            }
            times[side].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            counts[side] = total;
        }
    std::printf("corpus of %zu streams, %d rounds\n", streams.size(), rounds);
    double t[kSideCount];
    for (int side = 0; side < kSideCount; ++side) {
        std::sort(times[side].begin(), times[side].end());
        t[side] = times[side][times[side].size() / 2];
    }
    for (int side = 0; side < kSideCount; ++side)
        std::printf("%-32s issue groups %6lld (ratio %.3f), compile (median) %8.0f us (ratio %.3f)\n", kSideNames[side],
                    (long long)counts[side], double(counts[side]) / double(counts[0]), t[side], t[side] / t[0]);
    return counts[1] < counts[0] && counts[2] < counts[0] ? 0 : 1;
}
