// What the back end's passes save where it counts: the EU instructions the
// simulated GPU executes for one vertex or one pixel of each real token
// stream (tests/bec/streams) and of the vertex and fragment programs of
// piglit's GLSL execution tests (through the GLSL front end of the
// simulated platform, as the GL driver compiles them), compiled with option
// word 0 and with the settings' default word, side by side with the compile
// time each costs. A program whose code does not run to its end on the
// simulated GPU is listed with the interpreter's message in place of its
// count.
//
//     bec_executed_bench [rounds [piglit tests]]   (default 10 rounds, 60 tests)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "benchmarks/bec_bench_corpus.h"
#include "benchmarks/bec_bench_glsl.h"
#include "core/services/options_block.h"
#include "gl/shader/glsl_compiler_interface.h"
#include "platform/kinterface/sim_eu_interp.h"

namespace {

using namespace becbench;

constexpr uint64_t kAllPasses = kCompilerOptionDefault;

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

// The shader tests of piglit's GLSL 1.10 and 1.20 execution folders with a
// vertex and a fragment program of their own (or the pass-through vertex
// program), the first `count` of them by name.
std::vector<std::filesystem::path> piglitShaderTests(size_t count) {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    for (const fs::path root : {"/usr/lib/x86_64-linux-gnu/piglit", "/usr/lib/aarch64-linux-gnu/piglit"})
        for (const char* dir : {"tests/spec/glsl-1.10/execution", "tests/spec/glsl-1.20/execution"}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(root / dir, ec))
                if (e.path().extension() == ".shader_test") out.push_back(e.path());
        }
    std::sort(out.begin(), out.end());
    if (out.size() > count) out.resize(count);
    return out;
}

struct Totals {
    int64_t off = 0, on = 0;
    double timeOff = 0, timeOn = 0;
    int failed = 0;
};

void row(const std::string& name, const std::vector<uint32_t>& words, bool vertex, int rounds, Totals& t) {
    const Compiled off = compile(words, vertex, 0, rounds);
    const Compiled on = compile(words, vertex, kAllPasses, rounds);
    if (!off.ok || !on.ok) {
        std::printf("%-52s the compile %s failed\n", name.c_str(), off.ok ? "with the passes" : "without passes");
        ++t.failed;
        return;
    }
    t.timeOff += off.microseconds;
    t.timeOn += on.microseconds;
    if (off.executed < 0 || on.executed < 0) {
        const std::string& why = off.executed < 0 ? off.message : on.message;
        std::printf("%-52s %10s %10s %7s %10.1fus %10.1fus %7.2f  (%s: %s)\n", name.c_str(), "-", "-", "-",
                    off.microseconds, on.microseconds, on.microseconds / off.microseconds,
                    off.executed < 0 ? "off" : "on", why.c_str());
        return;
    }
    t.off += off.executed;
    t.on += on.executed;
    std::printf("%-52s %10lld %10lld %7.2f %10.1fus %10.1fus %7.2f\n", name.c_str(), (long long)off.executed,
                (long long)on.executed, double(on.executed) / double(off.executed), off.microseconds, on.microseconds,
                on.microseconds / off.microseconds);
}

void total(const char* what, const Totals& t) {
    std::printf("%-52s %10lld %10lld %7.2f %10.1fus %10.1fus %7.2f\n", what, (long long)t.off, (long long)t.on,
                t.off ? double(t.on) / double(t.off) : 0.0, t.timeOff, t.timeOn,
                t.timeOff > 0 ? t.timeOn / t.timeOff : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const size_t piglitCount = argc > 2 ? size_t(std::max(0, std::atoi(argv[2]))) : 60;
    std::printf("%-52s %10s %10s %7s %12s %12s %7s\n", "program", "run off", "run on", "ratio", "compile off",
                "compile on", "ratio");
    Totals streams;
    for (const char* name : kCorpus) row(name, streamWords(name), name[0] == 'v', rounds, streams);
    total("streams that ran", streams);
    Totals piglit;
    const char* const passThrough = "#version 110\nvoid main() { gl_Position = gl_Vertex; }\n";
    const Glsl glsl;
    if (!glsl.handle && piglitCount) {
        std::fprintf(stderr, "bec_executed_bench: no GLSL front end in %s\n", VANTA_LIB_DIR);
        return 1;
    }
    for (const std::filesystem::path& test :
         piglitCount ? piglitShaderTests(piglitCount) : std::vector<std::filesystem::path>{}) {
        std::ifstream f(test);
        std::stringstream text;
        text << "\n" << f.rdbuf();
        std::string vs = section(text.str(), "vertex shader");
        const std::string fs = section(text.str(), "fragment shader");
        if (vs.empty() && text.str().find("\n[vertex shader passthrough]\n") != std::string::npos) vs = passThrough;
        if (vs.empty() || fs.empty()) continue;
        std::vector<uint32_t> vertex, pixel;
        std::string log;
        if (!glslStreams(glsl, vs, fs, false, vertex, pixel, log)) continue;  // a test of a failing compile or link
        const std::string name = test.stem().string();
        row(name + " (vertex)", vertex, true, rounds, piglit);
        row(name + " (pixel)", pixel, false, rounds, piglit);
    }
    total("piglit programs that ran", piglit);
    return streams.failed || piglit.failed ? 1 : 0;
}
