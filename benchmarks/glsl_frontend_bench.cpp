// The GLSL front end's own cost: every shader of the given piglit files
// compiled, and the stages of each shader test linked, through the names
// the GL driver binds, timed over rounds. With --digest it prints a line per
// file instead: each compile's and the link's status with a hash of their
// logs and of every stage's token words, so two builds that must translate
// alike are compared by diffing their output (--lib loads another build's
// library). The figures set beside llvmpipe's are in README.md.
//
//     glsl_frontend_bench [--lib path] [--digest] [--rounds n] files...
//
// A file is a piglit shader test (its shader sections, the version line
// of its GLSL requirement put ahead of one without) or one shader as
// glslparsertest reads it, its stage by its suffix.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/bec_bench_glsl.h"
#include "gl/shader/glsl_compiler_interface.h"

namespace {

using namespace becbench;

// The front end's stage codes.
enum : uint32_t { kVertex = 0, kGeometry = 1, kFragment = 2, kCompute = 3, kTessControl = 4, kTessEvaluation = 5 };

struct Source {
    uint32_t stage;
    std::string text;
};

struct Case {
    std::string name;
    std::vector<Source> sources;
    bool es = false;
    bool link = false;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The version line piglit's shader runner puts before a shader without one.
std::string withVersion(const std::string& source, const std::string& require) {
    if (source.find("#version") != std::string::npos) return source;
    const bool es = require.find("GLSL ES >=") != std::string::npos;
    const size_t at = require.find(es ? "GLSL ES >=" : "GLSL >=");
    if (at == std::string::npos) return source;
    const size_t digits = require.find_first_of("0123456789", at);
    if (digits == std::string::npos || digits + 4 > require.size()) return source;
    const std::string number = require.substr(digits, 4);
    return "#version " + std::string(1, number[0]) + number.substr(2, 2) + (es ? " es" : "") + "\n" + source;
}

bool esText(const std::string& text) {
    const size_t at = text.find("#version");
    if (at == std::string::npos) return false;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    return line.find(" es") != std::string::npos || line.find(" 100") != std::string::npos;
}

bool readCase(const std::string& path, Case* c) {
    c->name = path;
    const std::string text = fileText(path);
    if (text.empty()) return false;
    const auto ends = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    if (ends(".shader_test")) {
        static const std::pair<const char*, uint32_t> kSections[] = {
            {"vertex shader", kVertex},
            {"tessellation control shader", kTessControl},
            {"tessellation evaluation shader", kTessEvaluation},
            {"geometry shader", kGeometry},
            {"fragment shader", kFragment},
            {"compute shader", kCompute},
        };
        const std::string require = section("\n" + text, "require");
        for (const auto& [name, stage] : kSections) {
            const std::string s = section("\n" + text, name);
            if (!s.empty()) c->sources.push_back({stage, withVersion(s, require)});
        }
        c->link = true;
    } else {
        static const std::pair<const char*, uint32_t> kSuffixes[] = {
            {".vert", kVertex},  {".geom", kGeometry},    {".frag", kFragment},
            {".comp", kCompute}, {".tesc", kTessControl}, {".tese", kTessEvaluation},
        };
        for (const auto& [suffix, stage] : kSuffixes)
            if (ends(suffix)) c->sources.push_back({stage, text});
    }
    if (c->sources.empty()) return false;
    for (const Source& s : c->sources) c->es = c->es || esText(s.text);
    return true;
}

struct Hash {
    uint64_t h = 0xCBF29CE484222325ull;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001B3ull;
    }
    void add(const char* text) {
        if (text) add(text, std::strlen(text));
    }
};

// One case through the front end: its digest line.
std::string run(const Glsl& g, const Case& c) {
    std::string line = c.name;
    char buf[64];
    std::vector<OglCompilerHandle> shaders;
    bool compiled = true;
    for (const Source& s : c.sources) {
        const OglCompilerHandle h = g.OGL_Compiler_CreateShader(s.stage);
        g.OGL_Compiler_SetShaderSource(h, s.text.c_str(), 0, c.es);
        const uint32_t ok = g.OGL_Compiler_CompileShader(h, 0, c.es);
        compiled = compiled && ok;
        Hash log;
        log.add(g.OGL_Compiler_GetInfoLog(h, 0));
        std::snprintf(buf, sizeof buf, " c%u:%016llx", ok, static_cast<unsigned long long>(log.h));
        line += buf;
        shaders.push_back(h);
    }
    if (c.link && compiled) {
        const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_ProgramAttachShader(program, h);
        const uint32_t ok = g.OGL_Compiler_LinkProgram(program, 0, c.es, nullptr);
        Hash log;
        log.add(g.OGL_Compiler_GetInfoLog(program, 1));
        std::snprintf(buf, sizeof buf, " l%u:%016llx", ok, static_cast<unsigned long long>(log.h));
        line += buf;
        const OglStageExecutable* (*const stages[])(OglCompilerHandle) = {
            g.OGL_Compiler_GetBinVertexExecutable,
            g.OGL_Compiler_GetBinTessellationControlExecutable,
            g.OGL_Compiler_GetBinTessellationEvaluationExecutable,
            g.OGL_Compiler_GetBinGeometryExecutable,
            g.OGL_Compiler_GetBinFragmentExecutable,
            g.OGL_Compiler_GetBinComputerExecutable,
        };
        for (auto stage : stages) {
            const OglStageExecutable* e = ok ? stage(program) : nullptr;
            if (!e) continue;
            Hash words;
            words.add(e->words, e->length * sizeof(uint32_t));
            std::snprintf(buf, sizeof buf, " t%u:%016llx", e->length, static_cast<unsigned long long>(words.h));
            line += buf;
        }
        g.OGL_Compiler_DeleteProgram(program);
    }
    for (OglCompilerHandle h : shaders) g.OGL_Compiler_DeleteShader(h);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const char* lib = nullptr;
    bool digest = false;
    int rounds = 5;
    std::vector<Case> cases;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--lib") && k + 1 < argc) {
            lib = argv[++k];
        } else if (!std::strcmp(argv[k], "--digest")) {
            digest = true;
        } else if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else {
            Case c;
            if (readCase(argv[k], &c))
                cases.push_back(std::move(c));
            else
                std::fprintf(stderr, "glsl_frontend_bench: no shader in %s\n", argv[k]);
        }
    }
    const Glsl g = lib ? Glsl(lib) : Glsl();
    if (!g.handle || !g.OGL_Compiler_CreateShader) {
        std::fprintf(stderr, "glsl_frontend_bench: cannot load the GLSL front end: %s\n", dlerror());
        return 1;
    }
    if (cases.empty()) {
        std::fprintf(stderr, "usage: glsl_frontend_bench [--lib path] [--digest] [--rounds n] files...\n");
        return 1;
    }
    if (digest) {
        for (const Case& c : cases) std::printf("%s\n", run(g, c).c_str());
        return 0;
    }
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Case& c : cases) run(g, c);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    size_t shaders = 0;
    for (const Case& c : cases) shaders += c.sources.size();
    const double median = times[times.size() / 2];
    std::printf("%zu files, %zu shaders: median %.1f ms a round of %d (%.3f ms a shader)\n", cases.size(), shaders,
                median, rounds, median / double(shaders));
    return 0;
}
