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

#include "benchmarks/bec_bench_corpus.h"

namespace {

using namespace becbench;

// Option bits: forwarding through SFWDD (5) and IFWD (12) run the main
// scheduling pass; bit 44 adds the memory-operation pass.
constexpr uint64_t kPairing = 1ull << 5 | 1ull << 12;
constexpr uint64_t kMemoryOps = 1ull << 44;
constexpr uint64_t kSides[] = {0, kPairing, kPairing | kMemoryOps};
const char* const kSideNames[] = {"without scheduling", "with pairing", "with the memory-operation pass"};

// One compile as the GL driver asks for it, with the chip's own dependency
// checks (no issue-delay words added): the code words of its final code,
// one per issue group, or -1 when it failed.
int64_t compile(std::vector<uint32_t>& words, bool vertex, uint64_t options) {
    ScmClientInfo client = glClient(options);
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
