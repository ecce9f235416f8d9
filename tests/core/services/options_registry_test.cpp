// Reading the core's options into a server, with the settings file in a
// simulated root, and the overrides of a simulation model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/services/apm_patch.h"
#include "core/services/options_registry.h"
#include "core/server/server_options.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"

using vanta::test::ScopedEnv;
using vanta::test::SimRoot;

namespace {

constexpr char kSettings[] = "/etc/X11/reg_option.conf";

// A server whose option block starts as junk, so that every word the
// reading leaves alone shows.
std::unique_ptr<CIL2Server_v7q> junkServer() {
    auto server = std::make_unique<CIL2Server_v7q>();
    std::memset(&server->options, 0xCD, sizeof server->options);
    return server;
}

uint32_t word(CIL2Server_v7q* server, const char* key) {
    uint32_t count = 0;
    const REG_OPTION_DESC* table = optRegistryOptionTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i].key, key) == 0) return *static_cast<uint32_t*>(optRegistryOptionSlot(server, i));
    }
    ADD_FAILURE() << "no option " << key;
    return 0;
}

TEST(Options, WithoutSettingsEveryOptionHoldsItsDefault) {
    SimRoot sim;  // no settings file
    auto server = junkServer();
    d3d10_filter = 0xCDCDCDCDu;
    InitRegistryOptions_v7q(server.get(), 0);
    const CIL2_REGOPTIONS_V7Q& o = server->options;

    // Defaults that modules depend on.
    EXPECT_EQ(o.Display_DefaultValue, 0u);
    EXPECT_EQ(o.EnableCombine, 1u);
    EXPECT_EQ(o.DISABLE_SMALL_RES_COMPRESSION, 1u);
    EXPECT_EQ(o.DefaultPoolSettings, 0u);
    EXPECT_EQ(o.Ps_Max_Thread, 60u);
    EXPECT_EQ(o.Bec_Thread_Num, 1u);
    EXPECT_EQ(compilerOptionWord(o), kCompilerOptionDefault);
    EXPECT_EQ(o.VideoCompression, 1u);
    EXPECT_EQ(o.VideoSigMode, 0u);
    EXPECT_EQ(o.Api_Event_Catch_FrameNum_Set, 10u);
    EXPECT_EQ(o.OCL_ENABLE_PPMODE_KICKOFF, 0u);
    EXPECT_EQ(o.OCL_FORCE_INIT_FOR_HW_MATCH, 1u);
    EXPECT_EQ(o.UavL2Cacheable, 1u);
    EXPECT_EQ(o.D_L2Cacheable, 0u);
    EXPECT_EQ(o.BackbufferCompression, 1u);
    EXPECT_EQ(o.PERF_LodBrilinearThresHold, 0u);
    EXPECT_EQ(d3d10_filter, 0u);
    // The default folder "/" with the separator the reading appends.
    EXPECT_STREQ(o.ChipImage_Command_Dump_Path, "//");
    EXPECT_STREQ(o.Image_Name, "");
    EXPECT_STREQ(o.CModelCounter_Dump_Path, "..\\dump\\");
    // Keyless words the reading sets on its way.
    EXPECT_EQ(o.SwPresentCompanion, 1u);
    EXPECT_EQ(o.OclPresetOn[0], 1u);
    EXPECT_EQ(o.OclPresetOn[1], 1u);
    EXPECT_EQ(o.cmodel.DWORD_PCModelCounterDumpAddr, 0u);

    // Every numeric slot of the table was written with its default.
    uint32_t count = 0;
    const REG_OPTION_DESC* table = optRegistryOptionTable(&count);
    ASSERT_EQ(count, 94u);
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].kind != REG_OPTION_NUMBER) continue;
        SCOPED_TRACE(table[i].key);
        EXPECT_EQ(*static_cast<uint32_t*>(optRegistryOptionSlot(server.get(), i)), table[i].defaultValue);
    }
    // The text buffers are cleared behind their values, not left as junk.
    EXPECT_EQ(o.Image_Name[REG_OPTION_TEXT_SIZE - 1], '\0');
    EXPECT_EQ(o.ChipImage_Command_Dump_Path[3], '\0');
}

TEST(Options, FileAndEnvironmentReplaceDefaults) {
    SimRoot sim;
    sim.writeFile(kSettings,
                  "# dump settings\n"
                  "QVSZ_ChipImage_Command_Dump_Path, REG_SZ, /var/OGLDump\n"
                  "QVSZ_Image_Name, REG_SZ, frame\n"
                  "QVSZ_CModelCounter_Dump_Path, REG_SZ, cm\n"
                  "QVDW_Ps_Max_Thread, REG_DWORD, 32\n"
                  "QVDW_D3D10PrintFilter, REG_DWORD, 6\n"
                  "QVDW_TileSize, REG_DWORD, 16\n"
                  "VYGDW_VideoSigMode, REG_DWORD, 3\n");
    ScopedEnv tile("QVDW_TileSize", "64");
    ScopedEnv check("QVDW_CheckBoard", "abc");
    auto server = junkServer();
    InitRegistryOptions_v7q(server.get(), 0);
    const CIL2_REGOPTIONS_V7Q& o = server->options;

    EXPECT_STREQ(o.ChipImage_Command_Dump_Path, "/var/OGLDump/");
    EXPECT_STREQ(o.Image_Name, "frame");
    EXPECT_STREQ(o.CModelCounter_Dump_Path, "cm");
    EXPECT_EQ(o.Ps_Max_Thread, 32u);
    EXPECT_EQ(d3d10_filter, 6u);
    EXPECT_EQ(o.TileSize, 64u);   // environment over file
    EXPECT_EQ(o.CheckBoard, 0u);  // letters in the environment: the default stays
    EXPECT_EQ(o.VideoSigMode, 3u);
    EXPECT_EQ(word(server.get(), "VYGDW_VideoSigMode"), 3u);
    d3d10_filter = 0;
}

TEST(Options, HangModeKeepsPoolBlocksUnmapped) {
    struct Case {
        const char* hangMode;
        uint32_t pool;
    };
    for (const Case c : {Case{"0", 0}, Case{"1", 1}, Case{"2", 1}, Case{"3", 0}}) {
        SCOPED_TRACE(c.hangMode);
        SimRoot sim;
        sim.writeFile(kSettings, "QVDW_DefaultPoolSettings, REG_DWORD, 0\n");
        ScopedEnv env("QVDW_DEBUG_HANG_MODE", c.hangMode);
        auto server = junkServer();
        InitRegistryOptions_v7q(server.get(), 0);
        EXPECT_EQ(server->options.DefaultPoolSettings, c.pool);
    }
}

TEST(Options, CompilerOptionHalvesAreSeparateKeys) {
    SimRoot sim;
    sim.writeFile(kSettings, "QVDW_Compiler_Opt_L, REG_DWORD, 5\n");
    auto server = junkServer();
    InitRegistryOptions_v7q(server.get(), 0);
    EXPECT_EQ(compilerOptionWord(server->options), 5 | (kCompilerOptionDefault & ~0xFFFFFFFFull));

    ScopedEnv high("QVDW_Compiler_Opt_H", "18");
    InitRegistryOptions_v7q(server.get(), 0);
    EXPECT_EQ(compilerOptionWord(server->options), 0x0000001200000005ull);
}

TEST(Options, BufferLocksFollowThePerApplicationRecord) {
    struct Case {
        uint32_t record;
        uint32_t dataByLock;
        uint32_t subDataByLock;
    };
    SimRoot sim;
    ScopedEnv env("QVDW_OGLBufferDataByLock", "0");
    for (const Case c : {Case{0, 0, 0}, Case{34, 1, 0}, Case{40, 1, 1}, Case{41, 0, 0}}) {
        SCOPED_TRACE(c.record);
        alignas(APM_PATCH_HEADER) unsigned char patchBytes[APM_PATCH_EMPTY_SIZE] = {};
        auto* patch = reinterpret_cast<APM_PATCH_HEADER*>(patchBytes);
        patch->recordNumber = c.record;
        auto server = junkServer();
        server->pAppPatch = patch;
        InitRegistryOptions_v7q(server.get(), 0);
        EXPECT_EQ(server->options.OGLBufferDataByLock, c.dataByLock);
        EXPECT_EQ(server->options.OGLBufferSubDataByLock, c.subDataByLock);
    }
}

TEST(Options, WriteBackSwitchLeavesTheFileAlone) {
    SimRoot sim;
    const std::string bytes = "QVDW_Display_DefaultValue, REG_DWORD, 1\nQVDW_EnableTBR, REG_DWORD, 1\n";
    sim.writeFile(kSettings, bytes);
    auto server = junkServer();
    InitRegistryOptions_v7q(server.get(), 0);
    EXPECT_EQ(server->options.Display_DefaultValue, 1u);
    EXPECT_EQ(server->options.EnableTBR, 1u);
    EXPECT_EQ(server->options.Ps_Max_Thread, 60u);
    EXPECT_STREQ(server->options.ChipImage_Command_Dump_Path, "//");
    EXPECT_EQ(sim.readFile(kSettings), bytes);
}

TEST(Options, OverlongFolderLineKeepsTheDefault) {
    SimRoot sim;
    sim.writeFile(kSettings, "QVSZ_ChipImage_Command_Dump_Path, REG_SZ, /" + std::string(200, 'd') + "\n");
    auto server = junkServer();
    InitRegistryOptions_v7q(server.get(), 0);
    EXPECT_STREQ(server->options.ChipImage_Command_Dump_Path, "//");
}

// ---- Simulation model.

struct ModelAnswer {
    std::vector<unsigned char> bytes;
};
std::map<std::string, ModelAnswer>* gAnswers = nullptr;
std::vector<std::string>* gAsked = nullptr;

int fakeModel(CMODEL_INFO_QUERY* query) {
    gAsked->push_back(query->name);
    auto it = gAnswers->find(query->name);
    if (it == gAnswers->end()) return 0;
    query->result = it->second.bytes.data();
    return 1;
}

ModelAnswer qword(uint64_t v) {
    ModelAnswer a;
    a.bytes.resize(8);
    std::memcpy(a.bytes.data(), &v, 8);
    return a;
}
ModelAnswer byteAnswer(unsigned char b) { return ModelAnswer{{b}}; }
ModelAnswer text(const std::string& s) {
    ModelAnswer a;
    a.bytes.assign(s.begin(), s.end());
    a.bytes.push_back(0);
    return a;
}

class CModelOptions : public ::testing::Test {
protected:
    void SetUp() override {
        gAnswers = &answers;
        gAsked = &asked;
        pfnGetCModelInfo = fakeModel;
    }
    void TearDown() override {
        pfnGetCModelInfo = nullptr;
        gAnswers = nullptr;
        gAsked = nullptr;
    }
    std::map<std::string, ModelAnswer> answers;
    std::vector<std::string> asked;
};

TEST_F(CModelOptions, AnswersLandInTheirWordsOnly) {
    answers["@BOOL_ENABLE_TBR"] = byteAnswer(1);
    answers["@BOOL_ENABLE_COMBINE"] = byteAnswer(0);
    // A 64-bit answer for a 32-bit option word keeps its low half and leaves
    // the next word alone.
    answers["DWORD_VIDEO_SIG_MODE"] = qword(0x1234567800000005ull);
    answers["@DWORD_CSP_IA_BATCH_SIZE"] = qword(0xFFFFFFFF00000020ull);
    answers["@MEMORY_TEST"] = qword(0x0000000900000001ull);
    answers["@BOOL_ALLOC_LOC_FROM_HIGH"] = byteAnswer(1);
    answers["@SCRIPTNAME"] = text("scene01");
    answers["@STR_DUMPPATH"] = text(std::string(400, 'p'));  // longer than its buffer
    answers["@BOOL_GRDPDUMP"] = byteAnswer(1);

    auto server = std::make_unique<CIL2Server_v7q>();
    server->options.EnableCombine = 1;
    server->options.DumpChipImagePerDraw = 0xAAAAAAAAu;  // after VideoSigMode
    server->options.D3D_HWTnLEnable = 0xBBBBBBBBu;       // after CspIaBatchSize
    GetRegistryFromCModelIni_v7q(server.get());

    const CIL2_REGOPTIONS_V7Q& o = server->options;
    EXPECT_EQ(o.EnableTBR, 1u);
    EXPECT_EQ(o.EnableCombine, 0u);
    EXPECT_EQ(o.VideoSigMode, 5u);
    EXPECT_EQ(o.DumpChipImagePerDraw, 0xAAAAAAAAu);
    EXPECT_EQ(o.CspIaBatchSize, 0x20u);
    EXPECT_EQ(o.D3D_HWTnLEnable, 0xBBBBBBBBu);
    EXPECT_EQ(o.cmodel.MEMORY_TEST, 0x0000000900000001ull);
    EXPECT_EQ(o.cmodel.BOOL_ALLOC_LOC_FROM_HIGH, 1u);
    EXPECT_STREQ(server->cmodelDump.SCRIPTNAME, "scene01");
    EXPECT_EQ(std::strlen(server->cmodelDump.STR_DUMPPATH), CMODEL_TEXT_SIZE - 1);
    EXPECT_EQ(server->cmodelDump.BOOL_GRDPDUMP, 1u);
}

TEST_F(CModelOptions, ModelIsAskedEveryNameOfItsTable) {
    auto server = std::make_unique<CIL2Server_v7q>();
    GetRegistryFromCModelIni_v7q(server.get());
    ASSERT_EQ(asked.size(), 84u);
    // Four video settings are known to the model without the '@'.
    for (const char* bare : {"DWORD_VIDEO_SIG_MODE", "DWORD_VIDEO_MID_SIG_MODE", "DWORD_DRIVER_VIDEO_DUMP_TOGGLE_1",
                             "DWORD_VIDEO_SIG_QUERIED"}) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(bare)), 1) << bare;
    }
    size_t withAt = 0;
    for (const std::string& name : asked) withAt += name[0] == '@';
    EXPECT_EQ(withAt, 80u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "@MEMORY_TEST"), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "@VA_HIGH_8_BITS"), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "@DWORD_PCModelCounterDumpAddr"), 1);
}

TEST_F(CModelOptions, AnswerWithoutValueIsSkipped) {
    pfnGetCModelInfo = [](CMODEL_INFO_QUERY*) { return 1; };
    auto server = std::make_unique<CIL2Server_v7q>();
    server->options.EnableTBR = 7;
    GetRegistryFromCModelIni_v7q(server.get());
    EXPECT_EQ(server->options.EnableTBR, 7u);
}

TEST(CModelTable, RowsMatchTheModelsNamingRules) {
    int rows = 0;
    for (const CMODEL_OPTION_ROW* row = optCModelOptionTable(); row->offset != -1; ++row, ++rows) {
        SCOPED_TRACE(row->name);
        const std::string name = row->name[0] == '@' ? row->name + 1 : row->name;
        EXPECT_LT(std::strlen(row->name), sizeof(CMODEL_INFO_QUERY::name));
        if (name.rfind("BOOL", 0) == 0 || name == "MXU_LOCAL_TEST")
            EXPECT_EQ(row->type, CMODEL_VALUE_BOOL);
        else if (name == "STR_DUMPPATH" || name == "SCRIPTNAME")
            EXPECT_EQ(row->type, CMODEL_VALUE_TEXT);
        else
            EXPECT_EQ(row->type, CMODEL_VALUE_QWORD);
        const size_t blockSize =
            row->block == CMODEL_BLOCK_DUMP ? sizeof(CIL2_CMODELDUMP_V7Q) : sizeof(CIL2_REGOPTIONS_V7Q);
        EXPECT_LE(size_t(row->offset) + row->width, blockSize);
    }
    EXPECT_EQ(rows, 84);
}

TEST(CModelTable, WithoutAModelNothingChanges) {
    ASSERT_EQ(pfnGetCModelInfo, nullptr);
    auto server = std::make_unique<CIL2Server_v7q>();
    std::memset(&server->options, 0x11, sizeof server->options);
    GetRegistryFromCModelIni_v7q(server.get());
    EXPECT_EQ(server->options.EnableTBR, 0x11111111u);
}

}  // namespace
