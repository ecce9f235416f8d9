// A replay script that uses every command of the debug interpreter, run on
// a server over the simulated GPU and submitted; and the frame and drain
// commands whose effects other parts of the driver read.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/chip/hwm_dump.h"
#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command.h"
#include "core/services/cm.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/gl/dbg_named_buffer.h"

namespace {

// Every command the interpreter knows, as the replay tool writes them.
const char* const kAllCommands[] = {
    "SCRIPT_NAME",
    "SCRIPT_PATH",
    "SET_REGISTER",
    "EU_SHADER_CODE_ADDR",
    "SW_PRESENT",
    "VS_OUTPUT_PSIZE",
    "POINTSPRITE",
    "FORCE_FI_ZS_CACHE_AFTER_CLEAR",
    "ALLOC_ZEROBASE_RESOURCE",
    "FORMAT_CHANGE_TO_DOUBLE_MASK",
    "FORMAT_CHANGE_TO_UINT_MASK",
    "FORMAT_CHANGE_TO_Sint_MASK",
    "FORCE_TEXTURE_LINEAR",
    "CREATE_SURFACE_FORCELINEAR",
    "FORCE_3D_BLT",
    "FORCE_CPU_BLT",
    "LH_CONTROL_CMD",
    "SPARASE_TEX_TEST",
    "FORCE_NONLOCAL",
    "3DMARK_SCRIPT",
    "FORCE_USE_MCE",
    "ISSUE_DRAIN_COMMAND",
    "PROC_ID",
    "FORCE_D_WAIT",
    "SET_GLOBAL_REG",
    "SETPMUSHARP",
    "SHADERUCFG",
    "FLUSH",
    "INVALIDATE",
    "BINDUSHARP",
    "BINDUSHARP_UNTYPED",
    "SET_BUFFERADDRTOCB",
    "SET_BUFFERRANGETOCB",
    "BUFFERNAME",
    "UNORDEREDACCESSVIEW",
    "ENABLE_DCOMPRESSION",
    "ENABLE_ZCOMPRESSION",
    "ENABLE_SCOMPRESSION",
    "ENABLE_TEXCOMPRESSION",
    "ENABLE_UAVCOMPRESSION",
    "ENABLE_DAUTOCLEAR",
    "ENABLE_ZAUTOCLEAR",
    "ENABLE_SAUTOCLEAR",
    "FORCE_SET_3D_PS_USHARP_BASE",
    "FORCE_SET_3D_PS_TSSHARP_BASE",
    "FORCE_SET_3D_PS_CB_BASE",
    "FORCE_SET_FS_PS_CB_RANGE",
    "FORCE_SET_VCS_CB_BASE_RANGE",
    "FORCE_SET_HS_CB_BASE_RANGE",
    "FORCE_SET_DS_CB_BASE_RANGE",
    "FORCE_SET_GS_CB_BASE_RANGE",
    "SET_SIMD_MODE",
    "ALLOC_IN_SECURITY_RANGE",
    "ALLOC_WITH_SECURITY",
    "ENABLE_FORCE_MEMORY_TO_LOCAL",
    "ENABLE_TBR",
    "SCRIPT_LINE_NUMBER",
    "TU_TSHART_HEAP_BASE",
    "TU_SSHART_HEAP_BASE",
    "FORCE_CSP_SWITCH_TO_HIGH",
    "GP_DW_TYPE",
    "SHDBG_BEGIN_PM",
    "SHDBG_END_PM",
    "CSP_L2_CACHEABLE",
    "D_L2_CACHEABLE",
    "CSP_L2_SETREGADDR",
    "CSP_L2_INDEXBUFFER",
    "CSP_L2_PARAMBUFFER",
    "CSP_L2_GPPARAMBUFFER",
    "DISABLE_SMALLRESCOMPRESSION",
    "PER_DRAW_KICKOFF",
    "L2_IFLUSH_OPT",
    "FLUSHFFC_ZS_WITH_D_CACHE",
    "BRAEK_BL_BUFFER",
    "GET_GPU_USAGE",
};

std::string replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

template <class T>
std::string addressOf(T* p) {
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

class DbgReplayTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (dbgtest::NamedBuffer& b : buffers_) rmDestroyResource_v7q(server, b.resource());
        HwmServerTest::TearDown();
    }

    void nameBuffer(const char* name, uint32_t bytes) {
        buffers_.emplace_back();
        ASSERT_TRUE(dbgtest::makeNamedBuffer(server, name, bytes, buffers_.back()));
        buffers_.back().named.descriptorType = 2;
    }

    std::deque<dbgtest::NamedBuffer> buffers_;
};

TEST_F(DbgReplayTest, ScriptWithEveryCommandRunsAndSubmits) {
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/tests/core/gl/data/replay_all_commands.txt");
    ASSERT_TRUE(in) << "replay script missing";
    std::stringstream text;
    text << in.rdbuf();

    // What the replay tool hands over by address: the words of its
    // LH_CONTROL_CMD lines, a shader text and the GPU-usage buffer.
    uint32_t words[5] = {0, 1, 0, 0, 0};  // ring 0, append on, drop off
    const char shader[] = "mov r0, r1";
    uint32_t usage[4] = {};
    std::string script = replace(text.str(), "@WORDS@", addressOf(words));
    script = replace(script, "@TEXT@", addressOf(shader));
    script = replace(script, "@USAGE@", addressOf(usage));

    vanta::test::TempDir work;  // the assembler's files go here
    vanta::test::ScopedCwd cwd(work.path());
    nameBuffer("buf", 4096);
    nameBuffer("cb", 256);

    std::set<std::string> used;
    DBG_HWCTX_FLAGS_V7Q flags{};
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        used.insert(line.substr(0, line.find(' ')));
        hwmProcessDebugCommand_v7q(server, line.c_str(), &flags);
    }
    for (const char* name : kAllCommands) EXPECT_TRUE(used.count(name)) << name << " is not in the script";
    EXPECT_EQ(used.size(), std::size(kAllCommands)) << "the script uses a command the list does not know";

    EXPECT_EQ(flush(), CORE_OK);  // what the commands wrote goes to the simulated GPU

    const DBG_STATE_V7Q* d = dbgState(server);
    EXPECT_EQ(d->scriptLine, 99u);
    EXPECT_EQ(d->drainRequest, 1u);
    EXPECT_EQ(d->psUavCount, 16u);  // the last SHADERUCFG PS
    EXPECT_NE(d->pendingCount, 0u);
    EXPECT_EQ(d->rtFormatOverrideSet, 1u);
    EXPECT_EQ(d->descriptorRegsWritten, 1u);
    EXPECT_NE(buffers_.front().named.shadow, nullptr);
    EXPECT_EQ(flags.pointSizeOutput, 1u);
    EXPECT_EQ(flags.pointSprite, 1u);
    EXPECT_EQ(flags.cbOverride, 1u);
    EXPECT_STREQ(server->scriptName, "replay_all");
    EXPECT_EQ(server->options.ZAutoClear, 1u);
}

// The start of a frame while the time-stamp flag's bit 0 is set: the
// present is time-stamped, the frame's captures are written out (unless the
// dump mode keeps them) and the next frame counts afresh. The bridge
// time-stamp switch alone counts no frame.
TEST_F(DbgReplayTest, FrameStartClosesTheFramesCounters) {
    std::filesystem::create_directories(root_.root() + "/DUMP");  // where the counter files go
    hwmProcessDebugCommand_v7q(server, "SCRIPT_NAME run", nullptr);
    const struct {
        uint32_t bridgeTimeStamp, bridgeTimeStampFlag, dumpMode;
        bool counted, dumped;
    } rows[] = {
        {1, 0, 0, false, false},                          // the switch alone
        {0, 1, 0, true, true},                            // the flag alone
        {1, 1, 0, true, true},   {0, 1, 1, true, false},  // dump modes 1 and 2 keep the list
        {1, 1, 2, true, false},  {0, 0, 0, false, false},
    };
    uint32_t frame = 3;
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.bridgeTimeStamp << " " << r.bridgeTimeStampFlag << " " << r.dumpMode);
        std::filesystem::remove_all(root_.root() + "/DUMP");
        std::filesystem::create_directories(root_.root() + "/DUMP");
        server->options.BridgeTimeStamp = r.bridgeTimeStamp;
        server->options.BridgeTimeStampFlag = r.bridgeTimeStampFlag;
        server->counters.signatureMode = r.dumpMode;
        server->counters.frameNumber = frame;
        server->counters.nextDrawNumber = 0;  // the present is the frame's first capture (its file gets the header)
        hwmProcessDebugCommand_v7q(server, "SW_PRESENT BEGIN", nullptr);
        EXPECT_EQ(server->counters.frameNumber, r.counted ? frame + 1 : frame);
        // The present's capture goes to the closing frame's file.
        bool dumped = false;
        for (const auto& f : std::filesystem::directory_iterator(root_.root() + "/DUMP"))
            dumped |= f.path().filename().string().rfind("run_ILAMode0_BRIDGE", 0) == 0;
        EXPECT_EQ(dumped, r.dumped);
        if (r.dumped) {
            EXPECT_TRUE(server->pDrawList == nullptr || utlArrayListGetCount(server->pDrawList) == 0);
        }
        // The end of a frame leaves the counters.
        hwmProcessDebugCommand_v7q(server, "SW_PRESENT END", nullptr);
        EXPECT_EQ(server->counters.frameNumber, r.counted ? frame + 1 : frame);
        server->counters.signatureMode = 0;
        hwmDumpTimeStampList_v7q(server);  // empties the list for the next row
        ++frame;
    }
}

// The drain keeps the submission words as they were when it was asked for.
TEST_F(DbgReplayTest, DrainRequestKeepsTheSubmissionWords) {
    hwmProcessDebugCommand_v7q(server, "FLUSH D_C", nullptr);
    const __SvcEngineRec& e = service->engine[service->currentEngine];
    const uint32_t written = uint32_t(e.writePos - e.cmdBuffer);
    hwmProcessDebugCommand_v7q(server, "ISSUE_DRAIN_COMMAND 0", nullptr);
    const DBG_STATE_V7Q* d = dbgState(server);
    EXPECT_EQ(d->drainRequest, 1u);
    EXPECT_EQ(d->drainMode, 0u);
    EXPECT_EQ(d->drainCopy.engine, service->currentEngine);
    EXPECT_EQ(d->drainCopy.dwordsWritten, written);
    EXPECT_EQ(d->drainCopy.splitPoint, e.splitPoint);
    EXPECT_EQ(d->drainCopy.contentWord[0], e.contentWord[0]);
}

}  // namespace
