// Debug command interpreter: register writes queued by name, the override
// list, switches, cache words and the pending-write queue.
#include "core/gl/dbg_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/gl/dbg_name_table.h"
#include "core/gl/dbg_register_table.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

class DbgCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.reset(new CIL2Server_v7q{});
        server = server_.get();
    }
    void TearDown() override { hwmFreeDebugState(server); }
    void run(const std::string& line) { hwmProcessDebugCommand_v7q(server, line.c_str(), &flags); }
    Words pending() {
        const DBG_STATE_V7Q* d = dbgState(server);
        return Words(d->pending, d->pending + d->pendingCount);
    }

    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    DBG_HWCTX_FLAGS_V7Q flags{};
};

TEST_F(DbgCommandTest, SetRegisterQueuesMaskedFieldWriteAndRecordsOverride) {
    run("SET_REGISTER Reg_Csp_Misc_Control Gs_On 1 0");
    // block 0, register 57, masked; value and mask at bit 1.
    EXPECT_EQ(pending(), (Words{0x4000E602, 2, 2}));
    ASSERT_EQ(dbgState(server)->overrideCount, 1u);
    EXPECT_STREQ(dbgState(server)->overrides[0].reg, "Reg_Csp_Misc_Control");
    EXPECT_EQ(dbgState(server)->overrides[0].value, 1u);
    run("SET_REGISTER Reg_Csp_Misc_Control Gs_On 0 0");
    EXPECT_EQ(dbgState(server)->overrideCount, 1u);
    EXPECT_EQ(dbgState(server)->overrides[0].value, 0u);
}

TEST_F(DbgCommandTest, ValuesAreHexWithPrefixElseDecimalAndPreShifted) {
    run("SET_REGISTER Reg_Rt_Fmt Format 0x10 1");  // target 1: register 48 + 3
    run("SET_REGISTER Reg_Rt_Fmt Format 10 0");
    run("SET_REGISTER Reg_Tas_Ctrl Line_Width 2 0");  // eight fraction bits
    EXPECT_EQ(pending(), (Words{0x4300CE02, 16, 0x1FF, 0x4300C202, 10, 0x1FF, 0x4202D202, 0x200, 0x7FFFFFF}));
    EXPECT_EQ(dbgState(server)->rtFormatOverrideSet, 1u);
    EXPECT_EQ(dbgState(server)->rtFormatOverride[1], 10u);
}

TEST_F(DbgCommandTest, EleventhOverrideIsNotRecordedButStillQueued) {
    const char* fields[] = {"Msaa_Mask", "Msaa_En",   "Eub_En",     "Check_Board",   "Rt_Enable",      "Rop",
                            "Dither_En", "D_Read_En", "Eub_Format", "Rt_Write_Mask", "Eu_Blend_Enable"};
    for (int i = 0; i < 4; ++i) run(std::string("SET_REGISTER Reg_Rast_Ctrl ") + fields[i] + " 1 0");
    for (int i = 4; i < 11; ++i) run(std::string("SET_REGISTER Reg_Rt_Misc ") + fields[i] + " 1 0");
    EXPECT_EQ(dbgState(server)->overrideCount, 10u);
    EXPECT_EQ(dbgState(server)->pendingCount, 33u);
}

TEST_F(DbgCommandTest, UnknownNamesShortLinesAndUnknownCommandsDoNothing) {
    run("SET_REGISTER Reg_Nope Field 1 0");
    run("SET_REGISTER Reg_Rt_Fmt Nope 1 0");
    run("ABC");
    run("NO_SUCH_COMMAND 1 2 3");
    EXPECT_EQ(dbgState(server)->pendingCount, 0u);
    EXPECT_EQ(dbgState(server)->overrideCount, 2u);  // overrides are recorded before the lookup
}

TEST_F(DbgCommandTest, QueueDropsWritesThatDoNotFitWhole) {
    for (int i = 0; i < 1400; ++i) run("VS_OUTPUT_PSIZE 1");
    EXPECT_EQ(dbgState(server)->pendingCount, 4095u);  // 1365 whole writes
    EXPECT_EQ(dbgState(server)->pending[4092], 0x42000202u);
    EXPECT_EQ(flags.pointSizeOutput, 1u);
}

TEST_F(DbgCommandTest, PendingWritesEmitKeepAndFlushEmpty) {
    run("POINTSPRITE 1");
    Words out(8, 0);
    uint32_t* pos = out.data();
    hwmEmitPendingRegWrites(server, &pos);
    EXPECT_EQ(Words(out.data(), pos), (Words{0x42000602, 0x100, 0x100}));
    EXPECT_EQ(hwmGetPendingRegWriteCount(server), 3u);
    pos = out.data();
    hwmFlushPendingRegWrites(server, &pos);
    EXPECT_EQ(pos - out.data(), 3);
    EXPECT_EQ(hwmGetPendingRegWriteCount(server), 0u);
}

TEST_F(DbgCommandTest, SwitchesAndTexts) {
    run("FORCE_3D_BLT 5");
    run("ALLOC_WITH_SECURITY 2");
    run("SCRIPT_LINE_NUMBER 77");
    run("FORMAT_CHANGE_TO_UINT_MASK ff");
    run("ENABLE_TBR 2");
    run("SCRIPT_NAME " + std::string(5000, 'n'));
    EXPECT_EQ(server->options.Force3DBlt, 1u);
    EXPECT_EQ(dbgState(server)->allocWithSecurity, 0u);
    EXPECT_EQ(dbgState(server)->scriptLine, 77u);
    EXPECT_EQ(dbgState(server)->formatChangeMask[1], 0xFFu);
    EXPECT_EQ(server->options.EnableTBRPerDrawMode, 2u);
    EXPECT_EQ(std::string(server->scriptName), std::string(127, 'n'));  // argument words are cut to 127
}

TEST_F(DbgCommandTest, RegisterLookupAppliesStride) {
    uint32_t mask, shift, block, offset, pre;
    ASSERT_EQ(hwmFindRegisterField_v7q("Reg_Rt_Misc", "Rop", 2, &mask, &shift, &block, &offset, &pre), 1u);
    EXPECT_EQ(block, 6u);
    EXPECT_EQ(offset, 56u);
    EXPECT_EQ(mask, 0x1Fu);
    EXPECT_EQ(shift, 24u);
    EXPECT_EQ(hwmFindRegisterField_v7q("Reg_Rt_Misc", "Nope", 0, &mask, &shift, &block, &offset, &pre), 0u);
}

// The interpreter's table is the chip layer's register description: every
// named field is found where the description puts it, and fields whose
// place is not known are found with the mask that refuses a write.
TEST_F(DbgCommandTest, RegisterLookupReadsTheRegisterDescription) {
    uint32_t count = 0;
    const HwRegisterField* const* rows = hwRegisterFields(&count);
    EXPECT_EQ(count, 272u);  // every row the replay scripts may name
    uint32_t unplaced = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const HwRegisterField& f = *rows[i];
        uint32_t mask, shift, block, offset, pre;
        ASSERT_EQ(hwmFindRegisterField_v7q(f.reg->name, f.name, 1, &mask, &shift, &block, &offset, &pre), 1u)
            << f.reg->name << "/" << f.name;
        if (!f.placed()) {
            EXPECT_EQ(mask, HW_UNKNOWN) << f.reg->name << "/" << f.name;
            ++unplaced;
            continue;
        }
        const bool whole = f.mask == HW_WHOLE_REGISTER;
        EXPECT_EQ(mask, f.mask);
        EXPECT_EQ(shift, f.shift);
        EXPECT_EQ(block, f.reg->block);
        EXPECT_EQ(offset, f.reg->offset + (whole ? 1 : f.reg->stride)) << f.reg->name << "/" << f.name;
        EXPECT_EQ(pre, f.preShift);
    }
    EXPECT_GT(unplaced, 0u);
}

// Rows the scripts name but the driver cannot place: the name is known, the
// write refused with one line of debug output, the override still recorded.
TEST_F(DbgCommandTest, UnplacedRowsWriteNothingAndSaySo) {
    vanta::test::TempDir dir;
    vanta::test::ScopedCwd cwd(dir.path());
    bPrintToFile = 1;
    run("SET_REGISTER Reg_Antilock_Cfg Antilock_To_En 1 0");  // register not placed
    run("SET_REGISTER Reg_Tasfe_Ctrl Z_Setup_Mode 1 0");      // register placed, field bits not known
    run("SET_REGISTER Reg_Proc_Sec Anything 5 0");            // whole-register row of an unplaced register
    bPrintToFile = 0;
    EXPECT_EQ(dbgState(server)->pendingCount, 0u);
    EXPECT_EQ(dbgState(server)->overrideCount, 3u);
    const std::string log = vanta::test::readHostFile(dir.file("VYDriver.out"));
    EXPECT_NE(log.find("SET_REGISTER Reg_Antilock_Cfg Antilock_To_En: the register field is not placed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Reg_Tasfe_Ctrl Z_Setup_Mode"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

// Fields placed from what the driver's own writers put into the same
// registers.
TEST_F(DbgCommandTest, FieldsPlacedFromTheDriversWriters) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        // Tasfe_Ctrl_Misc point rule, bits 29-30 (as the point-rule writer puts it)
        {"SET_REGISTER Reg_Tasfe_Ctrl_Misc Rule_For_Point 3 0", {0x42000602, 0x60000000, 0x60000000}},
        // Sg_Ctrl line rule, bits 2-3 of block 6 register 73
        {"SET_REGISTER Reg_Sg_Ctrl Rule_For_A_Line 2 0", {0x43012602, 8, 0xC}},
        // Max_Threads_Cfg, hull-shader threads in the second byte of 3/9
        {"SET_REGISTER Reg_Max_Threads_Cfg Hs_Max_Threads 0x10 0", {0x41802602, 0x1000, 0xFF00}},
        // UAV control word 5 of descriptor 48 + 2, eight registers apart
        {"SET_REGISTER Reg_Uav_Ctl Uav_Layout 1 2", {0x4406B602, 0x20, 0x20}},
        // a whole-register row: plain write, the index added to the offset
        {"SET_REGISTER Reg_Depth_Bound_End anything 0x3F800000 0", {0x43013C01, 0x3F800000}},
        // the pixel stage's sampler: address mode V of sampler 2
        {"SET_REGISTER Reg_Tu_S_Sharp_Reg1_PS Addr_V 3 2", {0x9A004000, 0x4A052602, 3u << 19, 7u << 19}},
    };
    for (const Case& c : cases) {
        dbgState(server)->pendingCount = 0;
        run(c.line);
        EXPECT_EQ(pending(), c.words) << c.line;
    }
}

TEST(DbgNameTable, AppendGrowsAndLookupFindsFirstExactMatch) {
    UTL_NAME_TABLE t;
    utlNameTableInit(&t);
    int a = 0, b = 0;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(utlNameTableAppend(&t, ("buf" + std::to_string(i)).c_str(), &b), uint32_t(i + 1));
    EXPECT_EQ(utlNameTableAdd(&t, "buf7", &a), 301u);
    EXPECT_EQ(t.capacity, 512u);
    EXPECT_EQ(utlNameTableLookup(&t, "buf7"), &b);
    EXPECT_EQ(utlNameTableLookup(&t, "buf"), nullptr);
    EXPECT_EQ(utlNameTableAppend(&t, std::string(300, 'x').c_str(), &a), 302u);
    EXPECT_EQ(utlNameTableLookup(&t, std::string(191, 'x').c_str()), &a);
    utlNameTableFree(&t);
    EXPECT_EQ(t.count, 0u);
}

// Words written at once into the command buffer.
class DbgCommandStreamTest : public hwmtest::HwmServerTest {};

TEST_F(DbgCommandStreamTest, CacheWordsAndRegisterWords) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        {"FLUSH D_C", {0x9300C000}},
        {"FLUSH 2D_ONLY", {0x9300C000}},
        {"INVALIDATE 2D_ONLY", {0x9300D000}},
        {"FLUSH UAV_C", {0x99890000}},
        {"INVALIDATE USHARP_DESC", {}},
        {"FLUSH NOPE", {}},
        {"BRAEK_BL_BUFFER", {0x90100083, 0, 0x80000000, 0}},
        // reason DIP, a2 = 3, a3 = 0x1F
        {"FORCE_CSP_SWITCH_TO_HIGH DIP 3 31", {0x4007FC01, 0x1F19}},
        {"FORCE_SET_HS_CB_BASE_RANGE 600 5", {0x41818E02, 0xA58, 0x3FFFF}},
        // range 5 in the high byte, base 3 in the low byte; already in the 3D context
        {"SHADERUCFG HS 3 5", {0x41814C01, 0x503}},
        {"SHADERUCFG PS 0 263", {0x44805401, 7}},
        {"SHADERUCFG XS 0 7", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ownSpaceWords([&] { hwmProcessDebugCommand_v7q(server, c.line, nullptr); }), c.words) << c.line;
    }
    EXPECT_EQ(dbgState(server)->stageCb[1][0], (600u + 64) * 4);
    EXPECT_EQ(dbgState(server)->stageUav[1][1], 5u);
    EXPECT_EQ(dbgState(server)->psUavCount, 263u);
}

TEST_F(DbgCommandStreamTest, GlobalRegisterWriteFollowsADrain) {
    const Words w =
        ownSpaceWords([&] { hwmProcessDebugCommand_v7q(server, "SET_GLOBAL_REG 0x3 010 0x20 0x30", nullptr); });
    ASSERT_GE(w.size(), 3u);
    // The masked write of block 3, register 8 (octal 010) is last.
    EXPECT_EQ(Words(w.end() - 3, w.end()), (Words{0x41802202, 0x20, 0x30}));
}

// Raw words go to the queue while the current ring appends, and nowhere
// while it drops.
TEST_F(DbgCommandStreamTest, RingControlQueuesOrDropsRawWords) {
    auto lh = [&](const char* sub, const uint32_t* v) {
        const std::string line =
            std::string("LH_CONTROL_CMD ") + sub + " " + std::to_string(reinterpret_cast<uintptr_t>(v));
        hwmProcessDebugCommand_v7q(server, line.c_str(), nullptr);
    };
    const uint32_t ring2[] = {2};
    lh("CURRENT_RB_INDEX", ring2);
    hwmProcessDebugCommand_v7q(server, "PROC_ID 1234", nullptr);
    const uint32_t append[] = {2, 1, 0};
    lh("APPEND_IN_DMA", append);
    const uint32_t raw[] = {0xDEADBEEF};
    lh("RAW_DATA", raw);
    EXPECT_EQ(dbgState(server)->pendingCount, 1u);
    EXPECT_EQ(dbgState(server)->pending[0], 0xDEADBEEFu);
    const uint32_t otherRing[] = {3, 0, 0};
    lh("APPEND_IN_DMA", otherRing);  // not the current ring: no change
    EXPECT_EQ(dbgState(server)->dmaAppend, 2u | DBG_DMA_APPEND);
    const uint32_t drop[] = {2, 0, 1};
    lh("APPEND_IN_DMA", drop);
    lh("RAW_DATA", raw);
    EXPECT_EQ(dbgState(server)->pendingCount, 1u);
}

TEST_F(DbgCommandStreamTest, DrawDebugBits) {
    const uint32_t v[] = {1, 2, 1, 12, 5};
    const std::string line = "LH_CONTROL_CMD DIP " + std::to_string(reinterpret_cast<uintptr_t>(v));
    hwmProcessDebugCommand_v7q(server, line.c_str(), nullptr);
    // bit 0, bit 1, bits 2-3 = 2, bit 4, field 12 at bit 5
    EXPECT_EQ(dbgState(server)->drawDebug[0], 1u | 2u | 2u << 2 | 1u << 4 | 12u << 5);
    EXPECT_EQ(dbgState(server)->drawDebug[1], 5u << 2 | 1u);  // and bits 3-4 of the field
}

}  // namespace

namespace {

// The outside assembler, stood in for by a script on the search path.
class DbgAssembleTest : public ::testing::Test {
protected:
    vanta::test::TempDir work_;
    vanta::test::TempDir tools_;
    vanta::test::ScopedCwd cwd_{work_.path()};
};

TEST_F(DbgAssembleTest, AssemblesThroughTheToolAndReadsItsOutput) {
    {
        FILE* f = std::fopen(tools_.file("V7Qasm.exe").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // -A -Vanta7000 -o <target> <source>: the "code" is the text upper-cased.
        std::fputs("#!/bin/sh\ntr a-z A-Z < \"$5\" > \"$4\"\n", f);
        std::fclose(f);
        chmod(tools_.file("V7Qasm.exe").c_str(), 0755);
    }
    const std::string path = tools_.path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    vanta::test::ScopedEnv env("PATH", path.c_str());
    void* code = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(hwmAssembleEuCode_v7q("mov r0, r1", 10, &code, &size), 1u);
    EXPECT_EQ(std::string(static_cast<char*>(code), size), "MOV R0, R1");
    std::free(code);
}

TEST_F(DbgAssembleTest, WithoutTheToolNothingIsReturnedNotEvenAnEarlierOutput) {
    {
        FILE* f = std::fopen(work_.file("PlayerTarget.bin").c_str(), "w");
        std::fputs("stale", f);
        std::fclose(f);
    }
    vanta::test::ScopedEnv env("PATH", tools_.path().c_str());
    void* code = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(hwmAssembleEuCode_v7q("mov r0, r1", 10, &code, &size), 0u);
    EXPECT_EQ(code, nullptr);
    // The source was still written for the tool.
    FILE* f = std::fopen(work_.file("PlayerSource.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // The command leaves the success flag clear and carries on.
    auto server = std::make_unique<CIL2Server_v7q>();
    const char* text = "add r2, r3";
    hwmProcessDebugCommand_v7q(
        server.get(), ("EU_SHADER_CODE_ADDR " + std::to_string(reinterpret_cast<uintptr_t>(text))).c_str(), nullptr);
    EXPECT_EQ(dbgState(server.get())->euCodeOk, 0u);
    hwmFreeDebugState(server.get());
}

}  // namespace

namespace {

// The core's teardown cannot name the interpreter (the video drivers do not
// carry it), so the interpreter leaves its release with the server: what the
// commands allocated must go with the server.
TEST_F(DbgCommandStreamTest, ServerTeardownGivesBackWhatTheCommandsAllocated) {
    hwmProcessDebugCommand_v7q(server, "FLUSH D_C", nullptr);
    ASSERT_NE(server->pfnDbgRelease, nullptr);
    dbgState(server)->euCode = std::malloc(16);  // as the assembler leaves its last shader
    dbgState(server)->euCodeSize = 16;
    DestroyServer_v7q(server);
    created_ = false;
    EXPECT_EQ(server->pDbg, nullptr);  // the state went back whole, the shader with it
    EXPECT_EQ(server->pfnDbgRelease, nullptr);
}

// Servers that never run a debug command carry no debug state, and the
// clears find no pending writes there.
TEST_F(DbgCommandStreamTest, NoDebugStateBeforeTheFirstCommand) {
    EXPECT_EQ(server->pDbg, nullptr);
    EXPECT_EQ(hwmGetPendingRegWriteCount(server), 0u);
    uint32_t word = 0xABCD, *p = &word;
    hwmEmitPendingRegWrites(server, &p);
    EXPECT_EQ(p, &word);
    hwmProcessDebugCommand_v7q(server, "abc", nullptr);  // too short to be a command
    EXPECT_EQ(server->pDbg, nullptr);
}

}  // namespace
