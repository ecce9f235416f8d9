// The initial 3D state stream, word for word, per client kind and setting,
// and as a client sends it at start-up on the simulated GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_create.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using Words = std::vector<uint32_t>;
using Override = std::pair<uint32_t, uint32_t>;  // word index, value

// The stream of a GL server with the start-up partitions (bases 48 and 112),
// settings at zero and a hardware sub-device word whose low bits are set.
const Words kGLStream = {
    0x4000CC01, 0,                                            // 0/0x33: 0 for the 3D kind
    0x4000DC01, 64,                                           // 0/0x37: batch size 64 when unset
    0x40009401, 0xFFFFFFFF,                                   // 0/0x25
    0x41802401, 0x10401040,                                   // 3/0x09
    0x41802801, 0x0002EEEE,                                   // 3/0x0A: no bit 16 (sub-device bits set)
    0x41818801, 0x00020000,                                   // 3/0x62
    0x41818C01, 0x100, 0x41819001, 0x100, 0x41819401, 0x100,  // 3/0x63-0x65
    0x41802001, 1,                                            // 3/0x08
    0x41819801, 0x100,                                        // 3/0x66
    0x44806401, 0x100,                                        // 9/0x19
    0x44800401, 0x40,                                         // 9/0x01
    0x41800001, 0xCB8,                                        // 3/0x00: bits 3-5, 7, base 48 / 8
    0x44000001, 6,                                            // 8/0x00: base 48 / 8
    0x45000001, 0,                                            // 10/0x00: vertex window A base
    // 3D pipe drain: fence and wait on the drain channel for blocks 3, 4, 2
    0x83000401, 4, 0x220C0004, 0x22040004, 0x84400401, 8, 0x220C0008, 0x22040008, 0x82400401, 1, 0x220C0001, 0x22040001,
    0x41800401, 0x20E,                               // 3/0x01: 0x200 + base 112 / 8
    0x44000401, 14,                                  // 8/0x01
    0x45000401, 0x84,                                // 10/0x01: pixel window A base 132
    0x42000801, 0x4C100000,                          // 4/0x02
    0x42000202, 1, 0x07034003,                       // 4/0x00 masked
    0x43800401, 0,                                   // 7/0x01
    0x4202D001, 0x100,                               // 4/0xB4
    0x4202CC01, 0x100,                               // 4/0xB3
    0x45004001, 0x1E4,                               // 10/0x10: sector mode 0, API mode 3
    0x45004401, 0x600,                               // 10/0x11
    0x4A038001, 0x1C0,                               // 20/0xE0: sector mode 0, API mode 3
    0x43012E02, 0x10, 0x18,                          // 6/0x4B masked, 3D kind
    0x43012801, 0,                                   // 6/0x4A
    0, 0, 0,                                         // zero words 72-74
    0x43012602, 0x100, 0x100,                        // 6/0x49 masked
    0x41800E02, 2, 0x7FF,                            // 3/0x03 masked (MV configuration)
    0x95000000, 0x9A004000, 0x95008000, 0x9500C000,  // cache operations
    0x41814801, 0x1000,                              // 3/0x52: vertex window C (48 - 48, 16)
    0x41814C01, 0x1010,                              // 3/0x53: stage 3 window C (64 - 48, 16)
    0x41815001, 0x1020,                              // 3/0x54: stage 2 window C
    0x41815401, 0x1030,                              // 3/0x55: stage 4 window C
    0x44805401, 16,                                  // 9/0x15: pixel window C count
    0x45004801, 0x1100,                              // 10/0x12: vertex A (0, 17)
    0x45004C01, 0x1011,                              // 10/0x13: vertex B (17, 16)
    0x45005001, 0x1121,                              // 10/0x14: stage 3 A (33, 17)
    0x45005401, 0x1032,                              // 10/0x15: stage 3 B (50, 16)
    0x45005801, 0x1142,                              // 10/0x16: stage 2 A (66, 17)
    0x45005C01, 0x1053,                              // 10/0x17: stage 2 B (83, 16)
    0x45006001, 0x1163,                              // 10/0x18: stage 4 A (99, 17)
    0x45006401, 0x1074,                              // 10/0x19: stage 4 B (116, 16)
    0x4A038401, 0x1184,                              // 20/0xE1: pixel A (132, 17)
    0x4A038801, 0x1095,                              // 20/0xE2: pixel B (149, 16)
    0, 0,                                            // 11/0x04 only with an L2 setting
    0x41804602, 0x40, 0x40,                          // 3/0x11 masked
};

Words withOverrides(Words w, const std::vector<Override>& o) {
    for (const Override& x : o) w[x.first] = x.second;
    return w;
}

// A server as creation leaves it for the kind, without the kernel: partitions
// and command presets, settings all zero.
class StmInitWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.reset(new CIL2Server_v7q{});
        server = server_.get();
        hwInfo_.gpcMask = 1;
        server->pHWMInfo = &hwInfo_;
    }
    void makeKind(uint32_t kind, uint32_t subKind, uint32_t version) {
        server->apiKind = kind;
        server->subKind = subKind;
        server->apiVersion = version;
        server->partitionBase[0] = 48;
        server->partitionBase[1] = 112;
        InitHardwareCommands_v7q(server);
        InitShaderStageValueAndFuncTable_v7q(server);
    }
    Words stream() {
        Words buffer(STM_INIT_HW_DWORDS + 8, 0xCDCDCDCD);
        uint32_t* pos = buffer.data();
        stmInitHardware_v7q(server, &pos);
        EXPECT_EQ(pos - buffer.data(), ptrdiff_t(STM_INIT_HW_DWORDS));
        EXPECT_EQ(buffer[STM_INIT_HW_DWORDS], 0xCDCDCDCDu) << "wrote past its 120 words";
        buffer.resize(STM_INIT_HW_DWORDS);
        return buffer;
    }

    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    CIL2_HWM_INFO_V7Q hwInfo_{};
};

TEST_F(StmInitWordsTest, SizeIsTheStreamLength) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    EXPECT_EQ(stmCalcInitHwCmdSize_v7q(server), STM_INIT_HW_DWORDS);
}

TEST_F(StmInitWordsTest, GLStream) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    EXPECT_EQ(stream(), kGLStream);
}

// Each client kind against the GL stream: the words that differ.
struct KindCase {
    const char* name;
    uint32_t kind, subKind, version;
    std::vector<Override> diff;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class StmInitKindTest : public StmInitWordsTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(StmInitKindTest, WordsDifferFromGLOnlyWhereTheKindSays) {
    const KindCase& c = GetParam();
    makeKind(c.kind, c.subKind, c.version);
    EXPECT_EQ(stream(), withOverrides(kGLStream, c.diff));
}

// Words of the other kinds: 1 (0/0x33), 27 (3/0x00), 31 (vertex A base),
// 49 (pixel A base), 53/56 (setup mode), 62/64/66 (texture API mode),
// 68/69 (6/0x4B), 96-114 (stage windows).
const std::vector<Override> kCLWindows = {{96, 0},  {98, 0},  {100, 0}, {102, 0},    {104, 0},
                                          {106, 0}, {108, 0}, {110, 0}, {112, 0xA0}, {114, 0xA0}};

// Video servers: only the vertex and pixel stages have windows.
const std::vector<Override> kVideoWindows = {{100, 0}, {102, 0}, {104, 0},      {106, 0},
                                             {108, 0}, {110, 0}, {112, 0x1121}, {114, 0x1032}};

std::vector<Override> join(std::vector<Override> a, const std::vector<Override>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StmInitKindTest,
    ::testing::Values(
        KindCase{"OpenCL", CIL2_API_3D, CIL2_SUBKIND_OPENCL, 0,
                 join({{27, 0xCF8}, {49, 0xA0}, {62, 0x2E4}, {64, 0xA00}, {66, 0x2C0}}, kCLWindows)},
        KindCase{"D3DStyleVersion12",
                 CIL2_API_D3D_STYLE,
                 0,
                 12,
                 {{1, 0xFFFFFFFF},
                  {53, 0x03030003},
                  {56, 0x600},
                  {62, 0x64},
                  {64, 0},
                  {66, 0x40},
                  {68, 0x01000010},
                  {69, 0x01000018},
                  {112, 0x1B84},
                  {114, 0x109F}}},
        KindCase{"D3DStyleVersion9",
                 CIL2_API_D3D_STYLE,
                 0,
                 9,
                 {{1, 0xFFFFFFFF},
                  {53, 0x02030003},
                  {56, 0x400},
                  {62, 0x64},
                  {64, 0},
                  {66, 0x40},
                  {68, 0x01000010},
                  {69, 0x01000018}}},
        KindCase{
            "Video", CIL2_API_VIDEO, 0, 0,
            join({{1, 0xFFFFFFFF}, {49, 0x21}, {62, 0x64}, {64, 0}, {66, 0x40}, {68, 0x01000010}, {69, 0x01000018}},
                 kVideoWindows)},
        KindCase{"VideoAlt", CIL2_API_VIDEO_ALT, 0, 0,
                 join({{1, 0xFFFFFFFF},
                       {49, 0x21},
                       {53, 0x01030001},
                       {56, 0x200},
                       {62, 0xE4},
                       {64, 0x200},
                       {66, 0xC0},
                       {68, 0x01000010},
                       {69, 0x01000018}},
                      kVideoWindows)}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// Settings that change words, on a GL server (D3D-style where the kind matters).
struct OptionCase {
    const char* name;
    uint32_t kind;
    void (*set)(CIL2_REGOPTIONS_V7Q&);
    std::vector<Override> diff;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class StmInitOptionTest : public StmInitWordsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(StmInitOptionTest, SettingChangesItsWords) {
    const OptionCase& c = GetParam();
    makeKind(c.kind, c.kind == CIL2_API_3D ? uint32_t(CIL2_SUBKIND_GL) : 0u, 12);
    c.set(server->options);
    Words base = kGLStream;
    if (c.kind == CIL2_API_D3D_STYLE)
        base = withOverrides(kGLStream, {{1, 0xFFFFFFFF},
                                         {53, 0x03030003},
                                         {56, 0x600},
                                         {62, 0x64},
                                         {64, 0},
                                         {66, 0x40},
                                         {68, 0x01000010},
                                         {69, 0x01000018},
                                         {112, 0x1B84},
                                         {114, 0x109F}});
    EXPECT_EQ(stream(), withOverrides(base, c.diff));
}

INSTANTIATE_TEST_SUITE_P(
    Options, StmInitOptionTest,
    ::testing::Values(
        OptionCase{"BatchSizeKept", CIL2_API_3D, [](CIL2_REGOPTIONS_V7Q& o) { o.CspIaBatchSize = 32; }, {{3, 32}}},
        OptionCase{"IcL2Cacheable",
                   CIL2_API_3D,
                   [](CIL2_REGOPTIONS_V7Q& o) { o.IcL2Cacheable = 3; },
                   {{27, 0xCB8 | 1u << 20}}},
        OptionCase{"SectorModes",
                   CIL2_API_3D,
                   [](CIL2_REGOPTIONS_V7Q& o) {
                       o.Tu_Control_Fe_Sector_Mode = 1;
                       o.Tu_Control_Be_Sector_Mode = 6;  // two bits only
                   },
                   {{62, 0x1E5}, {66, 0x1C2}}},
        OptionCase{"ForceCacheModeIgnoredForGL", CIL2_API_3D, [](CIL2_REGOPTIONS_V7Q& o) { o.ForceCacheMode = 1; }, {}},
        OptionCase{"ForceCacheModeForD3DStyle",
                   CIL2_API_D3D_STYLE,
                   [](CIL2_REGOPTIONS_V7Q& o) { o.ForceCacheMode = 1; },
                   {{49, 0x184}}},
        OptionCase{"L2DistributionOnly",
                   CIL2_API_3D,
                   [](CIL2_REGOPTIONS_V7Q& o) { o.Force_L2_Dist_Ctrl = 1; },
                   {{115, 0x45801001}, {116, 1}}},
        OptionCase{"L2PerformanceWins",
                   CIL2_API_3D,
                   [](CIL2_REGOPTIONS_V7Q& o) {
                       o.Force_L2_Dist_Ctrl = 1;
                       o.Reg_L2_Performance_FD = 0x55;
                   },
                   {{115, 0x45801001}, {116, 0x55}}},
        OptionCase{"L2PerformanceAlone",
                   CIL2_API_3D,
                   [](CIL2_REGOPTIONS_V7Q& o) { o.Reg_L2_Performance_FD = 7; },
                   {{115, 0x45801001}, {116, 7}}}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST_F(StmInitWordsTest, SubDeviceWithLowBitsClearSetsBit16) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    for (uint32_t mask : {0u, 4u, 0x10u}) {
        hwInfo_.gpcMask = mask;
        EXPECT_EQ(stream()[9], 0x0002EEEEu | 1u << 16) << mask;
    }
    hwInfo_.gpcMask = 2;
    EXPECT_EQ(stream()[9], 0x0002EEEEu);
}

TEST_F(StmInitWordsTest, KeepsTheRegisterValuesItSet) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    const Words w = stream();
    const uint32_t order[STM_INIT_REG_VALUES] = {27, 21, 45, 23, 31, 49, 29, 47};
    for (uint32_t i = 0; i < STM_INIT_REG_VALUES; ++i) EXPECT_EQ(server->initRegValue[i], w[order[i]]) << i;
    EXPECT_EQ(server->cacheModeState, 0x84u);
}

TEST_F(StmInitWordsTest, MvConfigurationFillsItsThreeWords) {
    Words w(STM_INIT_HW_DWORDS, 7);
    stmInitMvCfg_v7q(server, w.data());
    EXPECT_EQ(Words(w.begin() + 78, w.begin() + 81), (Words{0x41800E02, 2, 0x7FF}));
    EXPECT_EQ(std::count(w.begin(), w.end(), 7u), ptrdiff_t(STM_INIT_HW_DWORDS - 3));
}

TEST(StmSizeToCode, SmallestPowerOfTwoThatHoldsTheSize) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {16, 4}, {32, 5}, {64, 6},  {128, 7}, {256, 8},          {1, 0},
        {2, 1},  {3, 2},  {100, 7}, {257, 9}, {0x80000001u, 32}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases) EXPECT_EQ(stmSizeToCode(c.first), c.second) << c.first;
}

TEST_F(StmInitWordsTest, ForcedSizesBecomeCodesOnce) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    server->options.TileSize = 64;
    server->options.CheckBoard = 100;
    stream();
    EXPECT_EQ(server->options.TileSize, 6u);
    EXPECT_EQ(server->options.CheckBoard, 7u);
    EXPECT_EQ(server->tileSizeForced, 1u);
    EXPECT_EQ(server->checkBoardForced, 1u);
    // A second stream (another context on the same server) keeps the codes.
    stream();
    EXPECT_EQ(server->options.TileSize, 6u);
    EXPECT_EQ(server->options.CheckBoard, 7u);
}

TEST_F(StmInitWordsTest, UnsetSizesStayUnforced) {
    makeKind(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    stream();
    EXPECT_EQ(server->options.TileSize, 0u);
    EXPECT_EQ(server->tileSizeForced, 0u);
    EXPECT_EQ(server->checkBoardForced, 0u);
}

TEST_F(StmInitWordsTest, NullArgumentsWriteNothing) {
    uint32_t* none = nullptr;
    stmInitHardware_v7q(nullptr, &none);
    stmInitHardware_v7q(server, nullptr);
    stmInitHardware_v7q(server, &none);
    stmInitMvCfg_v7q(server, nullptr);
    EXPECT_EQ(none, nullptr);
}

// ---- Start-up on the simulated GPU.

class StmInitStartupTest : public hwmtest::HwmServerTest {
protected:
    // The client start-up order: size, reserve, write, release, flush.
    void sendInitialState() {
        const uint32_t n = stmCalcInitHwCmdSize_v7q(server);
        uint32_t* pos = nullptr;
        CMARG_GETSPACE get{int64_t(n), 0, 0, &pos, 0};
        ASSERT_EQ(cmGetSpace(service, &get), CORE_OK);
        uint32_t* start = pos;
        stmInitHardware_v7q(server, &pos);
        CMARG_RELEASESPACE rel{0, int64_t(pos - start)};
        ASSERT_EQ(cmReleaseSpace(service, &rel), CORE_OK);
        ASSERT_EQ(cmFlush(service, 0), CORE_OK);
    }
    // The GL stream with what creation's defaults change: both sector modes
    // default to 1, and the sub-device word comes from the adapter.
    Words expectedGL() const {
        Words w = withOverrides(kGLStream, {{62, 0x1E5}, {66, 0x1C1}});
        if ((server->pHWMInfo->gpcMask & 3) == 0) w[9] |= 1u << 16;
        return w;
    }
    static bool submitted(const Words& stream) {
        for (const SimGpuSubmission& s : simgpu::submissions()) {
            const Words all(s.words, s.words + s.wordCount);
            if (std::search(all.begin(), all.end(), stream.begin(), stream.end()) != all.end()) return true;
        }
        return false;
    }
};

TEST_F(StmInitStartupTest, GLClientSubmitsTheStream) {
    sendInitialState();
    ASSERT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_TRUE(submitted(expectedGL()));
    SimGpuSubmission s{};
    ASSERT_EQ(simGpuSubmissionAt(0, &s), 0);
    EXPECT_EQ(s.patchCount, 0u) << "the initial state names no memory";
}

class StmInitBatchSettingTest : public StmInitStartupTest {
protected:
    void SetUp() override {
        env_.emplace("QVDW_CspIaBatchSize", "48");
        StmInitStartupTest::SetUp();
    }
    std::optional<vanta::test::ScopedEnv> env_;
};

TEST_F(StmInitBatchSettingTest, BatchSizeComesFromTheSettings) {
    sendInitialState();
    EXPECT_TRUE(submitted(withOverrides(expectedGL(), {{3, 48}})));
}

class StmInitOpenCLStartupTest : public StmInitStartupTest {
protected:
    uint32_t subKind() const override { return CIL2_SUBKIND_OPENCL; }
};

TEST_F(StmInitOpenCLStartupTest, OpenCLClientSubmitsItsStream) {
    sendInitialState();
    Words w =
        withOverrides(expectedGL(), join({{27, 0xCF8}, {49, 0xA0}, {62, 0x2E5}, {64, 0xA00}, {66, 0x2C1}}, kCLWindows));
    EXPECT_TRUE(submitted(w));
}

}  // namespace
