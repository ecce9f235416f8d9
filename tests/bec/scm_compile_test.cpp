// Compiles through the exports. Which callbacks a compile sees depends on the
// process-wide allocator pair, which the first compile of a process sets, so
// the cases that count allocations each run in a fresh process.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bec/scm_data_struct.h"
#include "bec_test_support.h"
#include "gl_compile.h"
#include "int_double_streams.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
uint64_t scmGetScmDataStructSize(uint32_t);
uint32_t scmCalcPrivateShaderSize_v7q(void);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
void ShaderDisasm(void);
uint32_t ShaderDisasmAndDump(void);
uint32_t scmGetImmediateConstants(const ScmDataStruct*, ScmImmediateConstant*, uint32_t);
void scmSetCompilerShaderInfo(ScmCreateRequest*, ScmDataStruct*, ScmShaderInfo*);
}

namespace {

using namespace bectest;

constexpr uint32_t kVs30[] = {0xFFFE0300, 0x0000FFFF};

// One compile request with its records, the description filled with a sentinel.
struct Compile {
    ScmClientInfo client;
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc;
    ScmShaderIo io{};
    ScmCreateRequest request{};

    Compile(uint32_t kind, const uint32_t* words, uint32_t length, uint32_t requestFlags = 0)
        : client(countingClient(kind)) {
        std::memset(&desc, 0xA5, sizeof desc);
        std::memset(static_cast<void*>(ds.get()), 0x5C, sizeof *ds);
        io = ScmShaderIo{words, length, &info, ds.get(), 0};
        request = ScmCreateRequest{&client, requestFlags, &io, 0, &desc};
    }
    uint32_t run() { return scmCreateShaderObject(&request); }
    bool descUntouched() const {
        ScmShaderDesc sentinel;
        std::memset(&sentinel, 0xA5, sizeof sentinel);
        return std::memcmp(&desc, &sentinel, sizeof desc) == 0;
    }
    // A failed compile never filled the description: only a described
    // shader hands it to the release.
    void release(bool described = false) {
        ScmReleaseRequest r{&client, described ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
    }
};

[[noreturn]] void exitWith(bool ok) { std::_Exit(ok ? 0 : 1); }

[[noreturn]] void glCompileGivesBackEverything() {
    // Budget 600 requested; option bits 40 and 42 are masked away.
    Compile c(SCM_CLIENT_GL, kVs30, 2, 600u << 14);
    c.client.optionWord = 1ull << 40 | 1ull << 42 | 1ull << 1;
    bool ok = c.run() == 0 && c.descUntouched() && outstanding() == 0 && allocLog().calls > 0;
    const ScmDataStruct& ds = *c.ds;
    ok = ok && ds.versionToken == 0xFFFE0300 && ds.optionFlags == 2 && ds.constBudget == 600 &&
         ds.resourceLimit == 17 && ds.inputSlots.firstSlot == 53 && ds.outputSlots.slots[0][0].semantic == 78 &&
         ds.program == nullptr && ds.tgsm == nullptr;
    exitWith(ok);
}

[[noreturn]] void defaultKindUsesNoClientCallback() {
    Compile c(7, kVs30, 2);
    const bool ok = c.run() == 0 && allocLog().calls == 0 && c.descUntouched();
    exitWith(ok);
}

[[noreturn]] void everyFailedAllocationGivesBackTheRest() {
    uint64_t total;
    {
        Compile probe(SCM_CLIENT_GL, kVs30, 2);
        probe.run();
        total = allocLog().calls;
    }
    bool ok = total > 3;
    for (uint64_t n = 1; n <= total; ++n) {
        resetAllocLog(n);
        Compile c(SCM_CLIENT_GL, kVs30, 2);
        ok = ok && c.run() == 0 && outstanding() == 0 && c.descUntouched();
    }
    exitWith(ok);
}

TEST(ScmCompileDeathTest, CallbacksSeenByACompile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(glCompileGivesBackEverything(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(defaultKindUsesNoClientCallback(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(everyFailedAllocationGivesBackTheRest(), testing::ExitedWithCode(0), "");
}

TEST(ScmCompile, VersionTokensAreNormalised) {
    struct Row {
        uint32_t token, normalised;
    };
    for (const Row& r : {Row{0x00010041, 0xFFFE0400}, Row{0x00050050, 0xFFFA0500}, Row{0x00000051, 0xFFFF0501},
                         Row{0x00020030, 0xFFFD0400}, Row{0xFFFF0104, 0xFFFF0104}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.token);
        const uint32_t words[] = {r.token, 2};
        Compile c(SCM_CLIENT_GL, words, 2);
        const uint32_t compiled = c.run();
        EXPECT_EQ(c.ds->versionToken, r.normalised);
        c.release(compiled != 0);
    }
}

TEST(ScmCompile, UnreadableRequestsAreRefusedBeforeTheStreamIsRead) {
    const uint32_t sm4[] = {0x00010040};
    struct Row {
        const uint32_t* words;
        uint32_t length;
        const char* what;
    };
    for (const Row& r : {Row{nullptr, 4, "no stream"}, Row{kVs30, 0, "empty"}, Row{sm4, 1, "model 4 without length"}}) {
        SCOPED_TRACE(r.what);
        Compile c(SCM_CLIENT_GL, r.words, r.length);
        EXPECT_EQ(c.run(), 0u);
        EXPECT_TRUE(c.descUntouched());
        EXPECT_EQ(c.ds->program, nullptr);
    }
}

TEST(ScmCompile, RequestsThatNeverReachTheFrontEnd) {
    Compile eu(SCM_CLIENT_GL, kVs30, 2);
    eu.io.euAssembly = 1;
    resetAllocLog();
    EXPECT_EQ(eu.run(), 0u);
    EXPECT_EQ(allocLog().calls, 0u);
    EXPECT_TRUE(eu.descUntouched());
    // Kind 0x40008 has no front end: its stream is refused, its data struct untouched.
    Compile noFrontEnd(SCM_CLIENT_NO_FRONT_END, kVs30, 2);
    EXPECT_EQ(noFrontEnd.run(), 0u);
    EXPECT_EQ(allocLog().calls, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(noFrontEnd.ds.get())[100], 0x5C);
    ScmCreateRequest empty{};
    EXPECT_EQ(scmCreateShaderObject(&empty), 0u);
    EXPECT_EQ(scmCreateShaderObject(nullptr), 0u);
}

TEST(ScmCompile, ReleasingTwiceIsHarmless) {
    Compile c(SCM_CLIENT_GL, kVs30, 2);
    c.run();
    std::memset(&c.desc, 0, sizeof c.desc);
    c.release(true);
    c.release(true);
    EXPECT_EQ(c.ds->versionToken, 0u);  // the data struct is zeroed by its release
}

TEST(ScmCompile, ReleaseFreesThroughTheCallbacksOfTheCompile) {
    // A shader compiled for the GL client (its own callbacks) and released
    // with a client record of another kind (for which the library would use
    // its default callbacks): every block goes back to the callbacks it came
    // from, none is left with the client.
    const size_t before = outstanding();
    {
        GlCompile c(streamWords("ps20_texld"), false, kGlDefaults);
        ASSERT_EQ(c.result, 1u);
        ASSERT_GT(outstanding(), before);
        c.client.clientKind = 0x10001;
    }
    EXPECT_EQ(outstanding(), before);
}

TEST(ScmCompile, SizesAndStandIns) {
    EXPECT_EQ(scmGetScmDataStructSize(1), sizeof(ScmShaderInfo));
    EXPECT_EQ(sizeof(ScmShaderInfo), 152u);
    for (uint32_t kind : {0u, 2u, 7u}) EXPECT_EQ(scmGetScmDataStructSize(kind), scmCalcPrivateShaderSize_v7q());
    EXPECT_EQ(scmCalcPrivateShaderSize_v7q(), 30304u);
    ShaderDisasm();
    EXPECT_EQ(ShaderDisasmAndDump(), 0u);
}

// Wide immediates of a model 4 vertex shader that its integer adds cannot
// encode go into constant slots: the driver learns value and slot from the
// export, and the description counts the registers they take. A copy of the
// compiled shader owns a list of its own.
TEST(ScmCompile, ImmediatesPlacedInConstantSlotsAreListedForTheDriver) {
    // r1 = cb0[0] + cb0[1]; r0 = r1 + l(0x12345, 0x12345, 0x23456, 0x54321).
    GlCompile c(vertexProgram(kVs40, 2,
                              cat({cbDecl(), op4(158, {tD(1, 0xF), cbS(0, 0), cbS(0, 1)}),
                                   op4(158, {tD(0, 0xF), tS(1), l4(0x12345, 0x12345, 0x23456, 0x54321)})})),
                true);
    ASSERT_EQ(c.result, 1u);
    ScmImmediateConstant list[SCM_IMMEDIATE_SLOTS];
    const uint32_t n = scmGetImmediateConstants(c.ds.get(), list, SCM_IMMEDIATE_SLOTS);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, SCM_IMMEDIATE_SLOTS);
    uint32_t registers = 0;
    const ScmImmConstant* node = c.ds->immConstants;
    for (uint32_t k = 0; k < n; ++k, node = node->next) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(list[k].value, node->value);
        EXPECT_EQ(list[k].slot, node->slot);
        EXPECT_TRUE(c.ds->immSlotMap[list[k].slot / 32] >> (list[k].slot % 32) & 1) << list[k].slot;
        bool seen = false;
        for (uint32_t j = 0; j < k; ++j) seen |= list[j].slot / 4 == list[k].slot / 4;
        registers += !seen;
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(c.desc.memoryWord, registers);
    // A short array takes what fits; the count is still the whole list's.
    EXPECT_EQ(scmGetImmediateConstants(c.ds.get(), nullptr, 0), n);
    EXPECT_EQ(scmGetImmediateConstants(nullptr, list, 1), 0u);

    auto copy = std::make_unique<ScmDataStruct>();
    ScmShaderInfo copyInfo{};
    scmSetCompilerShaderInfo(&c.request, copy.get(), &copyInfo);
    ASSERT_NE(copy->immConstants, c.ds->immConstants);
    ScmImmediateConstant copied[SCM_IMMEDIATE_SLOTS];
    ASSERT_EQ(scmGetImmediateConstants(copy.get(), copied, SCM_IMMEDIATE_SLOTS), n);
    for (uint32_t k = 0; k < n; ++k) {
        EXPECT_EQ(copied[k].value, list[k].value);
        EXPECT_EQ(copied[k].slot, list[k].slot);
    }
    // Each goes with its own shader (a shared list would be freed twice).
    ScmReleaseRequest r{&c.client, nullptr, copy.get(), &copyInfo};
    scmDeleteShaderInfo(&r);
    scmDeleteInstanceInfo(&r);
}

}  // namespace
