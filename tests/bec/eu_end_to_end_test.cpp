// Whole compiles of real token streams through the exported entry, with the
// GL driver's client kind and request flags: EU code words out, every word
// unpacking into instruction words that pack back into it, and the shader
// information and description that go with the code.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec_test_support.h"
#include "eu_roundtrip.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;

std::vector<uint32_t> streamWords(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The GL driver's vertex constructor: feeds the rasterizer (bit 8),
// allotment 1024 (bits 14-24); the fragment constructor passes 0.
constexpr uint32_t kVertexRequestFlags = 1u << 8 | 1024u << 14;

// One compile as the GL driver asks for it, released when done.
struct GlCompile {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc;
    std::vector<uint32_t> words;
    ScmShaderIo io{};
    ScmCreateRequest request{};
    uint32_t result = 0;

    GlCompile(std::vector<uint32_t> stream, bool vertex) : words(std::move(stream)) {
        const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
        std::memcpy(client.configWords, limits, sizeof limits);
        // The post-pass is a stand-in: ask for explicit waits, without it.
        client.optionValues[5] = 1;
        client.optionValues[12] = 0;
        std::memset(&desc, 0xA5, sizeof desc);
        io = ScmShaderIo{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
        request = ScmCreateRequest{&client, vertex ? kVertexRequestFlags : 0, &io, 0, &desc};
        result = scmCreateShaderObject(&request);
    }
    ~GlCompile() {
        ScmReleaseRequest r{&client, result ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
    }
    uint32_t codeWords() const { return info.codeSize / 16; }
    const uint64_t* code() const { return static_cast<const uint64_t*>(info.code); }
    // Unpacks with a context of this client (the export's own is gone).
    bool roundTrips() {
        ScmContext ctx{};
        scmInitContext(&client, &ctx);
        ds->context = &ctx;
        const bool ok = euCodeRoundTrips(ds.get(), info.code, codeWords());
        ds->context = nullptr;
        return ok;
    }
};

TEST(EuEndToEnd, RealStreamsCompileAndTheirCodeRoundTrips) {
    for (const char* name :
         {"ps14_def", "ps20_arithmetic", "ps40_arithmetic", "vs11_arithmetic", "vs11_relative", "vs20_arithmetic",
          "vs20_matrix_cross", "vs20_transform", "vs40_arithmetic", "vs40_transform"}) {
        SCOPED_TRACE(name);
        resetAllocLog();
        {
            GlCompile c(streamWords(name), name[0] == 'v');
            ASSERT_EQ(c.result, 1u);
            ASSERT_GT(c.codeWords(), 0u);
            EXPECT_EQ(c.desc.code, c.info.code);
            EXPECT_EQ(c.desc.codeSize, c.info.codeSize);
            EXPECT_TRUE(c.roundTrips());
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

}  // namespace
