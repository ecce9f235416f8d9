// What the back end's passes save where it counts: the EU instructions the
// simulated GPU executes for one vertex or one pixel of each real token
// stream (tests/bec/streams), compiled with option word 0 and with every
// pass on (the settings' default), side by side with the compile time each
// costs. A stream whose code does not run to its end on the simulated GPU
// is listed with the interpreter's message in place of its count.
//
//     bec_executed_bench [rounds]        (default 10: compiles timed per stream)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bec_bench_corpus.h"
#include "platform/kinterface/sim_eu_interp.h"

namespace {

using namespace becbench;

constexpr uint64_t kAllPasses = ~0ull;

// Samples answer a value made from their parameters.
class HashTextures : public simgpu::EuTextureUnit {
public:
    bool sample(const simgpu::EuSampleRequest& r, uint32_t out[4], std::string&) override {
        uint32_t h = 0x811C9DC5u ^ r.texture;
        for (uint32_t k = 0; k < r.count && k < 12; ++k) h = (h ^ r.params[k]) * 0x01000193u;
        for (uint32_t c = 0; c < 4; ++c) out[c] = 0x3F000000u | ((h >> c) & 0x7FFFFF);
        return true;
    }
};

struct Compiled {
    bool ok = false;
    double microseconds = 0;  // one compile, the mean of the rounds
    int64_t executed = -1;    // EU instructions of one invocation, -1 when it did not end
    std::string message;
};

// Runs the code once as a vertex or a pixel invocation: the instructions it
// executed, or -1 with the interpreter's message.
int64_t execute(const ScmShaderInfo& info, bool vertex, std::string& message) {
    std::vector<uint32_t> constants(1024);
    for (uint32_t k = 0; k < constants.size(); ++k) constants[k] = 0x3F800000 + (k % 97) * 0x10000;
    std::vector<uint32_t> outputs(16 * 4, 0);
    HashTextures textures;
    simgpu::EuGroupSetup g;
    g.code = static_cast<const uint8_t*>(info.code);
    g.codeWords = info.codeSize / 16;
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = outputs.data();
    g.outputSlots = 16;
    g.textures = &textures;
    simgpu::EuInvocation inv;
    simgpu::EuPixelOutputs pixel;
    for (uint32_t k = 0; k < 64; ++k) inv.r[k] = 0x3F000000 + k * 0x80000;
    inv.p[simgpu::kEuEntryPredicate] = true;
    if (!vertex) inv.pixel = &pixel;
    const uint64_t start = 1000000;
    uint64_t budget = start;
    if (simgpu::euRunInvocation(g, inv, budget, message) != simgpu::EuStatus::Ended) return -1;
    return int64_t(start - budget);
}

Compiled compile(const std::vector<uint32_t>& stream, bool vertex, uint64_t options, int rounds) {
    Compiled out;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint32_t> words = stream;
        ScmClientInfo client = glClient(options);
        client.optionValues[SCM_OPTION_ISSUE_DELAYS] = 1;  // the settings' default
        auto ds = std::make_unique<ScmDataStruct>();
        ScmShaderInfo info{};
        ScmShaderDesc desc{};
        ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
        ScmCreateRequest request{&client, vertex ? kVertexRequestFlags : 0, &io, 0, &desc};
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t ok = scmCreateShaderObject(&request);
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        out.ok = ok != 0;
        if (ok && round == 0) out.executed = execute(info, vertex, out.message);
        ScmReleaseRequest r{&client, ok ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
        if (!ok) break;
    }
    out.microseconds = total / rounds;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("%-20s %10s %10s %7s %12s %12s %7s\n", "stream", "run off", "run on", "ratio", "compile off",
                "compile on", "ratio");
    int64_t sumOff = 0, sumOn = 0;
    double timeOff = 0, timeOn = 0;
    int failed = 0;
    for (const char* name : kCorpus) {
        const std::vector<uint32_t> words = streamWords(name);
        const bool vertex = name[0] == 'v';
        const Compiled off = compile(words, vertex, 0, rounds);
        const Compiled on = compile(words, vertex, kAllPasses, rounds);
        if (!off.ok || !on.ok) {
            std::printf("%-20s the compile %s failed\n", name, off.ok ? "with every pass" : "without passes");
            ++failed;
            continue;
        }
        timeOff += off.microseconds;
        timeOn += on.microseconds;
        if (off.executed < 0 || on.executed < 0) {
            const std::string& why = off.executed < 0 ? off.message : on.message;
            std::printf("%-20s %10s %10s %7s %10.1fus %10.1fus %7.2f  (%s: %s)\n", name, "-", "-", "-",
                        off.microseconds, on.microseconds, on.microseconds / off.microseconds,
                        off.executed < 0 ? "off" : "on", why.c_str());
            continue;
        }
        sumOff += off.executed;
        sumOn += on.executed;
        std::printf("%-20s %10lld %10lld %7.2f %10.1fus %10.1fus %7.2f\n", name, (long long)off.executed,
                    (long long)on.executed, double(on.executed) / double(off.executed), off.microseconds,
                    on.microseconds, on.microseconds / off.microseconds);
    }
    std::printf("%-20s %10lld %10lld %7.2f %10.1fus %10.1fus %7.2f\n", "all that ran", (long long)sumOff,
                (long long)sumOn, sumOff ? double(sumOn) / double(sumOff) : 0.0, timeOff, timeOn,
                timeOff > 0 ? timeOn / timeOff : 0.0);
    return failed ? 1 : 0;
}
