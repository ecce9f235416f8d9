// One compile of a real token stream as the GL driver asks for it, through
// the exported entry with the GL client kind and request flags, released
// when done. Shared by the tests that look at final code.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec_test_support.h"
#include "eu_roundtrip.h"
#include "platform/kinterface/sim_eu_interp.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
uint32_t scmGetImmediateConstants(const ScmDataStruct*, ScmImmediateConstant*, uint32_t);
}

namespace bectest {

inline std::vector<uint32_t> streamWords(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The GL driver's vertex constructor: feeds the rasterizer (bit 8),
// allotment 1024 (bits 14-24); the fragment constructor passes 0.
constexpr uint32_t kVertexRequestFlags = 1u << 8 | 1024u << 14;

// The two client switches of the final-code pass: explicit waits without
// the pass (the encoder's code as it is), or the GL driver's defaults (issue
// delays on, software dependency checks).
struct PostPassSwitches {
    uint32_t hwDependencyCheck;
    uint32_t issueDelays;
};
constexpr PostPassSwitches kEncoderCode{1, 0};
constexpr PostPassSwitches kGlDefaults{0, 1};

struct GlCompile {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc;
    std::vector<uint32_t> words;
    ScmShaderIo io{};
    ScmCreateRequest request{};
    uint32_t result = 0;
    ScmContext ctx{};

    // `moreFlags` adds request flags to the constructor's own (wide execution
    // mode, for instance); `optionWord` is the client's option word (the
    // optimiser's passes).
    // `euAssembly`: the stream is pre-assembled EU code behind its directives.
    // `laneLog`: threads of 2^laneLog lanes.
    GlCompile(std::vector<uint32_t> stream, bool vertex, PostPassSwitches post = kEncoderCode, uint32_t moreFlags = 0,
              uint64_t optionWord = 0, uint8_t euAssembly = 0, uint32_t laneLog = 0)
        : words(std::move(stream)) {
        client.optionWord = optionWord;
        const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, laneLog};
        std::memcpy(client.configWords, limits, sizeof limits);
        client.optionValues[5] = post.hwDependencyCheck;
        client.optionValues[12] = post.issueDelays;
        std::memset(&desc, 0xA5, sizeof desc);
        io = ScmShaderIo{words.data(), uint32_t(words.size()), &info, ds.get(), euAssembly};
        request = ScmCreateRequest{&client, (vertex ? kVertexRequestFlags : 0) | moreFlags, &io, 0, &desc};
        result = scmCreateShaderObject(&request);
    }
    ~GlCompile() {
        ds->context = nullptr;
        ScmReleaseRequest r{&client, result ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
    }
    uint32_t codeWords() const { return info.codeSize / 16; }
    const uint64_t* code() const { return static_cast<const uint64_t*>(info.code); }
    // Gives the data struct a context of this client (the export's own is
    // gone) for code that works on the final code after the compile.
    ScmDataStruct* attach() {
        scmInitContext(&client, &ctx);
        ds->context = &ctx;
        return ds.get();
    }
    bool roundTrips() {
        const bool ok = euCodeRoundTrips(attach(), info.code, codeWords());
        ds->context = nullptr;
        return ok;
    }
};

// The constants the code defines itself, where the driver puts them (the
// rest zero).
inline std::vector<uint32_t> definedConstants(const GlCompile& c) {
    std::vector<uint32_t> constants(4 * 16 * SCM_FLOAT_CONST_GROUPS);
    for (uint32_t g = 0; g < SCM_FLOAT_CONST_GROUPS; ++g)
        for (uint32_t r = 0; r < 16; ++r)
            if (c.desc.floatConstGroups[g].header[8 + r / 2] >> (r % 2 * 4) & 0xF)
                std::memcpy(&constants[4 * (16 * g + r)], c.desc.floatConstGroups[g].regs[r], 16);
    return constants;
}

// Writes the immediates the back end placed in constant slots over
// constants, as the driver writes them after the ranges.
inline void placeImmediates(const GlCompile& c, std::vector<uint32_t>& constants) {
    ScmImmediateConstant immediates[SCM_IMMEDIATE_SLOTS];
    const uint32_t count = scmGetImmediateConstants(c.ds.get(), immediates, SCM_IMMEDIATE_SLOTS);
    for (uint32_t k = 0; k < count && k < SCM_IMMEDIATE_SLOTS; ++k)
        if (immediates[k].slot < constants.size()) constants[immediates[k].slot] = immediates[k].value;
}

// Runs a vertex program in the simulated GPU's interpreter with the
// constants and first input registers given: its 16 output slots, or nothing
// (with the interpreter's message) when it does not run to its end.
inline std::vector<uint32_t> runVertexProgram(GlCompile& c, std::vector<uint32_t> constants,
                                              const std::vector<uint32_t>& inputs, std::string* message = nullptr) {
    std::vector<uint32_t> outputs(16 * 4, 0xFFFFFFFF);
    simgpu::EuGroupSetup g;
    g.code = static_cast<const uint8_t*>(c.info.code);
    g.codeWords = c.codeWords();
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = outputs.data();
    g.outputSlots = 16;
    simgpu::EuInvocation inv;
    // Private memory as a draw gives an invocation (its arrays and spills).
    std::vector<uint8_t> privateMemory(65536);
    inv.privateMemory = privateMemory.data();
    inv.privateBytes = uint32_t(privateMemory.size());
    for (size_t k = 0; k < inputs.size() && k < sizeof inv.r / sizeof inv.r[0]; ++k) inv.r[k] = inputs[k];
    inv.p[simgpu::kEuEntryPredicate] = true;
    uint64_t budget = 100000;
    std::string text;
    if (simgpu::euRunInvocation(g, inv, budget, message ? *message : text) != simgpu::EuStatus::Ended) return {};
    return outputs;
}

// The same with constants and inputs of a fixed pattern.
inline std::vector<uint32_t> vertexOutputs(GlCompile& c) {
    std::vector<uint32_t> constants(1024);
    for (uint32_t k = 0; k < constants.size(); ++k) constants[k] = 0x3F800000 + (k % 97) * 0x10000;
    std::vector<uint32_t> inputs(32);
    for (uint32_t k = 0; k < 32; ++k) inputs[k] = 0x3F000000 + k * 0x80000;
    return runVertexProgram(c, std::move(constants), inputs);
}

// The input of a triangle's vertex as the geometry-stage tests give it: a
// float made from its place (vertex, slot, component), so each value says
// where it came from; slots past 31 and vertices past the third are refused.
inline bool placedTriangleInput(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out,
                                std::string& message) {
    if (vertex >= 3 || slot >= 32) {
        message = "an input outside the triangle";
        return false;
    }
    out = 0x3F000000 + ((vertex * 32 + slot) * 4 + component) * 0x8000;
    return true;
}

}  // namespace bectest
