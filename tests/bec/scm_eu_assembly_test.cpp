// Pre-assembled EU code through the exported create interface: the
// directives build the interface, the code is scanned and copied, and input
// that cannot be read is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "gl_compile.h"

extern "C" int32_t scmCreateShaderEuAsm_v7q(ScmCompileJob*, ScmDataStruct*);

namespace {

using namespace bectest;

// One 64-bit word of the input: low value, high directive number.
void put(std::vector<uint32_t>& w, uint32_t directive, uint32_t value) {
    w.push_back(value);
    w.push_back(directive);
}
void putCode(std::vector<uint32_t>& w, const void* code, uint32_t bytes) {
    const size_t at = w.size();
    w.resize(at + bytes / 4);
    std::memcpy(w.data() + at, code, bytes);
}
uint32_t version(uint32_t type, uint32_t major, uint32_t minor) { return type << 16 | major << 8 | minor; }

struct Assembled : GlCompile {
    explicit Assembled(std::vector<uint32_t> words, bool vertex = true)
        : GlCompile(std::move(words), vertex, kEncoderCode, 0, 0, 1) {}
};

TEST(ScmEuAssembly, CompiledCodeRunsTheSameFromItsDirectives) {
    GlCompile compiled(streamWords("vs40_transform"), true);
    ASSERT_EQ(compiled.result, 1u);
    std::vector<uint32_t> w;
    put(w, 0xFFFFFF00, version(1, 4, 0));
    put(w, 0xFFFFFF05, 0x0 | 0xF << 8 | 1 << 12);  // input 0, xyzw, position
    put(w, 0xFFFFFFFE, 0x1234);                    // skipped inside the header
    put(w, 0xFFFFFF06, 0x0 | 0xF << 8 | 1 << 12);  // output 0, xyzw, position
    put(w, 0xFFFFFF09, 4 * compiled.info.gprCount);
    putCode(w, compiled.info.code, compiled.info.codeSize);
    Assembled a(w);
    ASSERT_EQ(a.result, 1u);
    ASSERT_EQ(a.info.codeSize, compiled.info.codeSize);
    EXPECT_EQ(std::memcmp(a.info.code, compiled.info.code, a.info.codeSize), 0);
    EXPECT_EQ(a.ds->versionToken, 0xFFFE0400u);
    EXPECT_EQ(a.info.gprCount, compiled.info.gprCount);
    EXPECT_EQ(a.info.inputRegCount, 1u);
    EXPECT_EQ(a.ds->inputSlots.slots[0][2].semantic, 0u);
    EXPECT_EQ(a.ds->inputSlots.slots[0][2].reg, 2u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(a.ds->shaderProps)[4] & 0x10, 0x10);
    const std::vector<uint32_t> x = vertexOutputs(compiled), y = vertexOutputs(a);
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(y, x);
}

TEST(ScmEuAssembly, HeaderDirectives) {
    GlCompile compiled(streamWords("vs40_transform"), true);
    ASSERT_EQ(compiled.result, 1u);
    const uint32_t codeBytes = compiled.info.codeSize;

    // No header: an empty interface and the whole input as code.
    {
        std::vector<uint32_t> w;
        putCode(w, compiled.info.code, codeBytes);
        Assembled a(w);
        ASSERT_EQ(a.result, 1u);
        EXPECT_EQ(a.info.codeSize, codeBytes);
        EXPECT_EQ(a.ds->inputSlots.slotMask, 0u);
    }
    // A word of an unknown directive number ends the header and is code.
    {
        std::vector<uint32_t> w;
        put(w, 0xFFFFFF00, version(1, 4, 0));
        put(w, 0xFFFFFF45, 0);
        put(w, 0, 0);
        putCode(w, compiled.info.code, codeBytes);
        Assembled a(w);
        ASSERT_EQ(a.result, 1u);
        EXPECT_EQ(a.info.codeSize, codeBytes + 16);
    }
    // Constant buffers follow each other; an input of mode 3 is linear
    // centroid with perspective.
    {
        std::vector<uint32_t> w;
        put(w, 0xFFFFFF00, version(0, 4, 0));
        put(w, 0xFFFFFF01, 3 | 4 << 8);
        put(w, 0xFFFFFF01, 5 | 2 << 8 | 1u << 31);
        put(w, 0xFFFFFF05, 2 | 0x3 << 8 | 9 << 12 | 3 << 20);
        putCode(w, compiled.info.code, codeBytes);
        Assembled a(w, false);
        ASSERT_EQ(a.result, 1u);
        EXPECT_EQ(a.ds->constBuffers[3].start, 0u);
        EXPECT_EQ(a.ds->constBuffers[3].size, 16u);
        EXPECT_EQ(a.ds->constBuffers[5].start, 16u);
        EXPECT_EQ(a.ds->constBuffers[5].flags, 0x05u);
        EXPECT_EQ(a.ds->constTotal, 24u);
        EXPECT_EQ(a.ds->inputSlots.slots[2][0].flags, 0xB9u);
        EXPECT_EQ(a.ds->inputSlots.slots[2][1].flags, 0xB9u);
        EXPECT_EQ(a.ds->inputSlots.slots[2][2].semantic, uint32_t(SCM_SEMANTIC_NONE));
        // Without a position input the pixel shader gets one at slot 48.
        EXPECT_EQ(a.ds->inputSemanticMap[32].present, 1u);
        EXPECT_EQ(a.ds->inputSemanticMap[32].slot, 48u);
        EXPECT_EQ(a.ds->inputSemanticMap[32].component, 3u);
        EXPECT_EQ(a.ds->inputSlots.slots[48][3].flags, 0x91u);
        EXPECT_EQ(a.ds->inputSlots.slots[2][0].reg, 4u);  // 8, lowered by 4
    }
}

TEST(ScmEuAssembly, InputThatCannotBeReadIsRefused) {
    GlCompile compiled(streamWords("vs40_transform"), true);
    ASSERT_EQ(compiled.result, 1u);
    const uint32_t codeBytes = compiled.info.codeSize;
    struct Row {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Row> rows;
    {
        std::vector<uint32_t> w;
        putCode(w, compiled.info.code, codeBytes);
        w.push_back(0);
        rows.push_back({"half a 64-bit word", w});
        w.push_back(0);
        rows.push_back({"half a code word", w});
    }
    for (const auto& [name, directive, value] :
         {std::tuple<const char*, uint32_t, uint32_t>{"an input slot past the table", 0xFFFFFF05, 60 | 0xF << 8},
          {"a selector past the semantic table", 0xFFFFFF06, 1 | 0xF << 8 | 40 << 12},
          {"a constant buffer past the table", 0xFFFFFF01, 40 | 1 << 8},
          {"a record past the sixteen", 0xFFFFFF08, 16},
          {"output locations of a slot past the table", 0xFFFFFF0B, 200}}) {
        std::vector<uint32_t> w;
        put(w, 0xFFFFFF00, version(1, 4, 0));
        put(w, directive, value);
        putCode(w, compiled.info.code, codeBytes);
        rows.push_back({name, w});
    }
    // The compiled shader above holds its own memory.
    const size_t held = outstanding();
    for (const Row& row : rows) {
        {
            Assembled a(row.words);
            EXPECT_EQ(a.result, 0u) << row.name;
            EXPECT_EQ(a.info.code, nullptr) << row.name;
        }
        EXPECT_EQ(outstanding(), held) << row.name;
    }
    ScmCompileJob job{};
    ScmDataStruct ds{};
    EXPECT_EQ(scmCreateShaderEuAsm_v7q(&job, &ds), SCM_E_INVALIDARG);
}

TEST(ScmEuAssembly, EveryFailedAllocationGivesBackWhatItTook) {
    GlCompile compiled(streamWords("vs40_transform"), true);
    ASSERT_EQ(compiled.result, 1u);
    std::vector<uint32_t> w;
    put(w, 0xFFFFFF00, version(1, 4, 0));
    put(w, 0xFFFFFF05, 0x0 | 0xF << 8 | 1 << 12);
    put(w, 0xFFFFFF06, 0x0 | 0xF << 8 | 1 << 12);
    putCode(w, compiled.info.code, compiled.info.codeSize);
    const size_t held = outstanding();
    uint32_t failed = 0;
    for (uint64_t n = 1; n < 12; ++n) {
        resetAllocLog(n);
        {
            Assembled a(w);
            failed += a.result == 0;
        }
        resetAllocLog();
        EXPECT_EQ(outstanding(), held) << n;
    }
    EXPECT_GT(failed, 0u);
}

}  // namespace
