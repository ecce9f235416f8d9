// The shader back end's copy propagation, value numbering and dead-code
// elimination over the corpus of real token streams (tests/bec/streams):
// the EU instructions of the final code and the compile time, without the
// passes and with them, and the ratio of each (with / without).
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
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

// Option bits of the passes: dead code (4), local (6) and global (7) copy
// propagation.
constexpr uint64_t kPassBits = 1ull << 4 | 1ull << 6 | 1ull << 7;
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

// One compile as the GL driver asks for it; the EU instructions of its final
// code (unpacked words other than extension words and issue-delay NOPs), or
// -1 when it failed.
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
    int64_t counts[2] = {0, 0};
    std::vector<double> times[2];
    for (int round = 0; round < rounds; ++round)
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            int64_t total = 0;
            for (size_t k = 0; k < streams.size(); ++k) {
                const int64_t n = compile(streams[k], kCorpus[k][0] == 'v', side ? kPassBits : 0);
                if (n < 0) {
                    std::fprintf(stderr, "%s does not compile%s\n", kCorpus[k], side ? " with the passes" : "");
                    return 1;
                }
                total += n;
            }
            times[side].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            counts[side] = total;
        }
    for (auto& t : times) std::sort(t.begin(), t.end());
    const double t0 = times[0][times[0].size() / 2], t1 = times[1][times[1].size() / 2];
    std::printf("corpus of %zu streams, %d rounds\n", streams.size(), rounds);
    std::printf("EU instructions: %lld without the passes, %lld with (ratio %.3f)\n", (long long)counts[0],
                (long long)counts[1], double(counts[1]) / double(counts[0]));
    std::printf("compile of the corpus (median): %.0f us without, %.0f us with (ratio %.3f)\n", t0, t1, t1 / t0);
    return counts[1] < counts[0] ? 0 : 1;
}
