// The shader back end's copy propagation, value numbering and dead-code
// elimination over the corpus of real token streams (tests/bec/streams),
// then with constant folding and merge-block duplication added, then with
// the peepholes, emit splitting and scalar merging too: the EU instructions
// of the final code and the compile time of each, and the ratios to the
// compile without passes.
//
//     bec_passes_bench [rounds]        (default 15)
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

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "benchmarks/bec_bench_corpus.h"

namespace {

using namespace becbench;

// Option bits of the passes: dead code (4), local (6) and global (7) copy
// propagation.
constexpr uint64_t kPassBits = 1ull << 4 | 1ull << 6 | 1ull << 7;
// Constant folding (30) with merge-block duplication (32).
constexpr uint64_t kFoldBits = 1ull << 30 | 1ull << 32;
// Self-move removal with its peepholes (19), the sample-load probe (54),
// emit splitting (25) and merging of adjacent scalars (11).
constexpr uint64_t kPeepholeBits = 1ull << 19 | 1ull << 54 | 1ull << 25 | 1ull << 11;
// Web renaming (2), divide-by-w removal (29), scalar factoring (48), input
// load hoisting (51), move coalescing (50) and local copy coalescing (43).
constexpr uint64_t kRewriteBits = 1ull << 2 | 1ull << 29 | 1ull << 48 | 1ull << 51 | 1ull << 50 | 1ull << 43;
constexpr int kSides = 5;
const uint64_t kSideOptions[kSides] = {0, kPassBits, kPassBits | kFoldBits, kPassBits | kFoldBits | kPeepholeBits,
                                       kPassBits | kFoldBits | kPeepholeBits | kRewriteBits};
const char* const kSideNames[kSides] = {"", " with the passes", " with folding", " with the peepholes",
                                        " with the renaming and coalescing passes"};

// One compile as the GL driver asks for it; the EU instructions of its final
// code (unpacked words other than extension words and issue-delay NOPs), or
// -1 when it failed.
int64_t compile(std::vector<uint32_t>& words, bool vertex, uint64_t options) {
    ScmClientInfo client = glClient(options);
    auto ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc{};
    ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
    ScmCreateRequest request{&client, vertex ? kVertexRequestFlags : 0, &io, 0, &desc};
    const uint32_t ok = scmCreateShaderObject(&request);
    int64_t count = -1;
    if (ok) {
        ScmContext ctx{};
        scmInitContext(&client, &ctx);
        ds->context = &ctx;
        const uint32_t codeWords = info.codeSize / 16;
        std::vector<uint64_t> unpacked(uint64_t(codeWords) * 3 + 1);
        uint32_t n = 0;
        if (euUnpackCode(ds.get(), info.code, codeWords, unpacked.data(), &n) == 0) {
            count = 0;
            for (uint32_t k = 0; k < n; ++k)
                if (euLinkOf(unpacked[k]) != EU_LINK_EXTENSION && euOpcodeOfWord(unpacked[k] & ~(7ull << 61)) != EU_NOP)
                    ++count;
        }
        ds->context = nullptr;
    }
    ScmReleaseRequest r{&client, ok ? &desc : nullptr, ds.get(), &info};
    scmDeleteShaderInfo(&r);
    scmDeleteInstanceInfo(&r);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<std::vector<uint32_t>> streams;
    for (const char* name : kCorpus) streams.push_back(streamWords(name));
    int64_t counts[kSides] = {};
    std::vector<double> times[kSides];
    for (int round = 0; round < rounds; ++round)
        for (int side = 0; side < kSides; ++side) {
            const auto start = std::chrono::steady_clock::now();
            int64_t total = 0;
            for (size_t k = 0; k < streams.size(); ++k) {
                const int64_t n = compile(streams[k], kCorpus[k][0] == 'v', kSideOptions[side]);
                if (n < 0) {
                    std::fprintf(stderr, "%s does not compile%s\n", kCorpus[k], kSideNames[side]);
                    return 1;
                }
                total += n;
            }
            times[side].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            counts[side] = total;
        }
    for (auto& t : times) std::sort(t.begin(), t.end());
    const double t0 = times[0][times[0].size() / 2], t1 = times[1][times[1].size() / 2],
                 t2 = times[2][times[2].size() / 2], t3 = times[3][times[3].size() / 2],
                 t4 = times[4][times[4].size() / 2];
    std::printf("corpus of %zu streams, %d rounds\n", streams.size(), rounds);
    std::printf(
        "EU instructions: %lld without the passes, %lld with (ratio %.3f), %lld with folding too (ratio %.3f)\n",
        (long long)counts[0], (long long)counts[1], double(counts[1]) / double(counts[0]), (long long)counts[2],
        double(counts[2]) / double(counts[0]));
    std::printf(
        "compile of the corpus (median): %.0f us without, %.0f us with (ratio %.3f), %.0f us with folding "
        "(ratio %.3f)\n",
        t0, t1, t1 / t0, t2, t2 / t0);
    std::printf("with the peepholes, emit splitting and scalar merging: %lld EU instructions (ratio %.3f), %.0f us\n",
                (long long)counts[3], double(counts[3]) / double(counts[0]), t3);
    std::printf(
        "with web renaming, divide-by-w removal, scalar factoring, load hoisting and move and copy coalescing too: "
        "%lld EU instructions (ratio %.3f), %.0f us\n",
        (long long)counts[4], double(counts[4]) / double(counts[0]), t4);
    return counts[1] < counts[0] && counts[2] < counts[1] && counts[3] <= counts[2] ? 0 : 1;
}
