// The back end's compile time on piglit's largest shader tests (long
// straight code with many ifs, from the generated constant-expression
// tests), each stage compiled as the GL driver asks for it, with the code's
// length and a hash of its words: two builds that must give the same code
// print the same hashes, so a change that only makes the compile faster is
// checked by comparing this program's output of the builds before and
// after. The times set beside llvmpipe's whole-test times are in README.md.
// A compute program is compiled by itself, as the driver compiles one.
//
//     bec_large_compile_bench [rounds [shader tests...]]   (default 1 round, the tests below)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "benchmarks/bec_bench_corpus.h"
#include "benchmarks/bec_bench_glsl.h"
#include "core/services/options_block.h"
#include "gl/shader/glsl_compiler_interface.h"

namespace {

using namespace becbench;

const char* const kDefaultTests[] = {
    "generated_tests/spec/arb_shading_language_packing/execution/built-in-functions/const-packHalf2x16.shader_test",
    "generated_tests/spec/glsl-es-3.00/execution/built-in-functions/const-packHalf2x16.shader_test",
    "generated_tests/spec/glsl-es-3.00/execution/built-in-functions/const-unpackHalf2x16.shader_test",
    "generated_tests/spec/arb_shading_language_packing/execution/built-in-functions/const-packSnorm2x16.shader_test",
    "tests/shaders/glsl-predication-on-large-array.shader_test",
    "tests/spec/arb_tessellation_shader/execution/variable-indexing/"
    "tcs-output-array-vec4-index-wr-before-barrier.shader_test",
    "tests/spec/arb_tessellation_shader/execution/variable-indexing/"
    "tcs-output-array-vec3-index-wr-before-barrier.shader_test",
};

std::string piglitRoot() {
    for (const char* root : {"/usr/lib/x86_64-linux-gnu/piglit", "/usr/lib/aarch64-linux-gnu/piglit"})
        if (std::filesystem::exists(root)) return root;
    return {};
}

// The version line piglit's shader runner puts before a program without
// one, from the test's GLSL requirement.
std::string withVersion(const std::string& source, const std::string& require) {
    if (source.empty() || source.find("#version") != std::string::npos) return source;
    const bool es = require.find("GLSL ES >=") != std::string::npos;
    const size_t at = require.find(es ? "GLSL ES >=" : "GLSL >=");
    if (at == std::string::npos) return source;
    const std::string number = require.substr(require.find_first_of("0123456789", at), 4);
    const std::string version = std::string(1, number[0]) + number.substr(2, 2);
    return "#version " + version + (es ? " es" : "") + "\n" + source;
}

// One compile with the driver's default passes and issue delays: false when
// it failed; otherwise the mean time, the code's bytes and their hash.
bool compile(const std::vector<uint32_t>& stream, uint32_t flags, int rounds, double* ms, uint32_t* bytes,
             uint64_t* hash) {
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint32_t> words = stream;
        ScmClientInfo client = glClient(kCompilerOptionDefault);
        client.optionValues[SCM_OPTION_ISSUE_DELAYS] = 1;
        auto ds = std::make_unique<ScmDataStruct>();
        ScmShaderInfo info{};
        ScmShaderDesc desc{};
        ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
        ScmCreateRequest request{&client, flags, &io, 0, &desc};
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t ok = scmCreateShaderObject(&request);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ok && round == 0) {
            *bytes = info.codeSize;
            uint64_t h = 0xCBF29CE484222325ull;
            const auto* p = static_cast<const uint8_t*>(info.code);
            for (uint32_t k = 0; p && k < info.codeSize; ++k) h = (h ^ p[k]) * 0x100000001B3ull;
            *hash = h;
        }
        ScmReleaseRequest r{&client, ok ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
        if (!ok) return false;
    }
    *ms = total / rounds;
    return true;
}

bool row(const std::string& name, const std::vector<uint32_t>& words, uint32_t flags, int rounds) {
    double ms = 0;
    uint32_t bytes = 0;
    uint64_t hash = 0;
    if (!compile(words, flags, rounds, &ms, &bytes, &hash)) {
        std::printf("%-72s the compile failed\n", name.c_str());
        return false;
    }
    std::printf("%-72s %10.1fms %8u %016llx\n", name.c_str(), ms, bytes, (unsigned long long)hash);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::vector<std::string> tests;
    for (int k = 2; k < argc; ++k) tests.push_back(argv[k]);
    const std::string root = piglitRoot();
    if (tests.empty())
        for (const char* t : kDefaultTests) tests.push_back(root + "/" + t);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%-72s %12s %8s %16s\n", "program", "compile", "bytes", "hash of the code");
    bool ok = true;
    for (const char* name : kCorpus)
        ok = row(name, streamWords(name), name[0] == 'v' ? kVertexRequestFlags : 0, rounds) && ok;
    const Glsl glsl;
    if (!glsl.handle) {
        std::fprintf(stderr, "bec_large_compile_bench: no GLSL front end in %s\n", VANTA_LIB_DIR);
        return 1;
    }
    for (const std::string& path : tests) {
        std::ifstream f(path);
        if (!f) {
            std::fprintf(stderr, "bec_large_compile_bench: cannot read %s\n", path.c_str());
            ok = false;
            continue;
        }
        std::stringstream text;
        text << "\n" << f.rdbuf();
        const std::string require = section(text.str(), "require");
        const bool es = require.find("GL ES") != std::string::npos;
        std::string sources[kGlslStageCount];
        for (int k = 0; k < kGlslStageCount; ++k)
            sources[k] = withVersion(section(text.str(), kGlslStages[k].section), require);
        if (sources[0].empty() && text.str().find("\n[vertex shader passthrough]\n") != std::string::npos)
            sources[0] = "#version 110\nvoid main() { gl_Position = gl_Vertex; }\n";
        const std::string name = std::filesystem::path(path).parent_path().parent_path().filename().string() + "/" +
                                 std::filesystem::path(path).stem().string();
        // A compute program (a test's compute section, or a shader file of
        // the stage as glslparsertest reads it) is linked by itself.
        const bool computeFile = path.size() > 5 && path.compare(path.size() - 5, 5, ".comp") == 0;
        const std::string compute =
            computeFile ? text.str().substr(1) : withVersion(section(text.str(), "compute shader"), require);
        if (!compute.empty()) {
            std::vector<uint32_t> stream;
            std::string log;
            if (!glslComputeStream(glsl, compute, es, stream, log)) {
                std::printf("%-72s no compute program (%s)\n", name.c_str(), log.c_str());
                continue;
            }
            ok = row(name + (computeFile ? "" : " (compute)"), stream, 0, rounds) && ok;
            continue;
        }
        std::vector<uint32_t> streams[kGlslStageCount];
        std::string log;
        if (sources[0].empty() || sources[kGlslStageCount - 1].empty() ||
            !glslStageStreams(glsl, sources, es, streams, log)) {
            std::printf("%-72s no vertex and fragment program of its own (%s)\n", name.c_str(), log.c_str());
            continue;
        }
        // The last stage before the pixels feeds the rasterizer; every stage
        // but the pixels' gets the vertex stage's allotment.
        int last = 0;
        for (int k = 1; k < kGlslStageCount - 1; ++k)
            if (!sources[k].empty()) last = k;
        for (int k = 0; k < kGlslStageCount; ++k) {
            if (sources[k].empty()) continue;
            const uint32_t flags = k == kGlslStageCount - 1 ? 0
                                   : k == last              ? kVertexRequestFlags
                                                            : kVertexRequestFlags & ~(1u << 8);
            ok = row(name + " (" + kGlslStages[k].label + ")", streams[k], flags, rounds) && ok;
        }
    }
    return ok ? 0 : 1;
}
