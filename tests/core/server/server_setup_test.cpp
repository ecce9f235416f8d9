// The set-up routines of server creation on a bare record: the preset
// command headers, the per-stage values and the register partitions of each
// client kind, and the compiler's thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>

#include "core/server/server_create.h"

namespace {

std::unique_ptr<CIL2Server_v7q> presetServer(uint32_t kind, uint32_t subKind, uint32_t version) {
    auto s = std::make_unique<CIL2Server_v7q>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
    s->apiKind = kind;
    s->subKind = subKind;
    s->apiVersion = version;
    s->partitionBase[0] = 48;
    s->partitionBase[1] = 112;
    return s;
}

TEST(ServerSetup, CommandHeadersInRecordOrder) {
    auto s = presetServer(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    InitHardwareCommands_v7q(s.get());
    const uint32_t expected[CIL2_HW_COMMAND_HEADERS] = {
        0x93001000, 0x9300D000, 0x93019000, 0x93005000, 0x93009000, 0x94011000, 0x99891000, 0x93000000,
        0x9300C000, 0x93018000, 0x93004000, 0x93008000, 0x94010000, 0x99890000, 0x96000004,
    };
    for (uint32_t i = 0; i < CIL2_HW_COMMAND_HEADERS; ++i) EXPECT_EQ(s->hwCommandHeader[i], expected[i]) << i;
}

// Register partitions: the first two (start, count) pairs of each stage block
// in record order compute, stage 2, stage 3, stage 4, vertex, pixel.
struct PartitionCase {
    const char* name;
    uint32_t kind, subKind, version;
    uint32_t pairs[CIL2_STAGE_COUNT][4];
};

constexpr uint32_t kGL[CIL2_STAGE_COUNT][4] = {{0, 17, 17, 16},   {66, 17, 83, 16}, {33, 17, 50, 16},
                                               {99, 17, 116, 16}, {0, 17, 17, 16},  {132, 17, 149, 16}};
constexpr uint32_t kD3D10[CIL2_STAGE_COUNT][4] = {{0, 0, 0, 0},     {0, 0, 0, 0},    {0, 0, 0, 0},
                                                  {57, 33, 90, 16}, {0, 41, 41, 16}, {106, 53, 159, 16}};
constexpr uint32_t kD3D12[CIL2_STAGE_COUNT][4] = {{0, 176, 176, 16}, {66, 17, 83, 16}, {33, 17, 50, 16},
                                                  {99, 17, 116, 16}, {0, 17, 17, 16},  {132, 27, 159, 16}};
constexpr uint32_t kVideo[CIL2_STAGE_COUNT][4] = {{0, 0, 0, 0}, {0, 0, 0, 0},    {0, 0, 0, 0},
                                                  {0, 0, 0, 0}, {0, 17, 17, 16}, {33, 17, 50, 16}};
constexpr uint32_t kOpenCL[CIL2_STAGE_COUNT][4] = {{0, 128, 128, 32}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                                   {0, 0, 0, 0},      {0, 0, 0, 0}, {160, 0, 160, 0}};

PartitionCase make(const char* name, uint32_t kind, uint32_t subKind, uint32_t version,
                   const uint32_t (&pairs)[CIL2_STAGE_COUNT][4]) {
    PartitionCase c{name, kind, subKind, version, {}};
    std::memcpy(c.pairs, pairs, sizeof c.pairs);
    return c;
}

void PrintTo(const PartitionCase& c, std::ostream* os) { *os << c.name; }

class Partitions : public testing::TestWithParam<PartitionCase> {};

TEST_P(Partitions, FollowTheClientKind) {
    const PartitionCase& c = GetParam();
    auto s = presetServer(c.kind, c.subKind, c.version);
    InitShaderStageValueAndFuncTable_v7q(s.get());
    for (uint32_t stage = 0; stage < CIL2_STAGE_COUNT; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(s->partition[stage][0].start, c.pairs[stage][0]);
        EXPECT_EQ(s->partition[stage][0].count, c.pairs[stage][1]);
        EXPECT_EQ(s->partition[stage][1].start, c.pairs[stage][2]);
        EXPECT_EQ(s->partition[stage][1].count, c.pairs[stage][3]);
    }
    // Third pairs, the same for every kind: from the first base for the
    // compute, stage 2, 3, 4 and vertex blocks, from the second for pixel.
    const uint32_t third[CIL2_STAGE_COUNT] = {48, 80, 64, 96, 48, 112};
    for (uint32_t stage = 0; stage < CIL2_STAGE_COUNT; ++stage) {
        EXPECT_EQ(s->partition[stage][2].start, third[stage]) << stage;
        EXPECT_EQ(s->partition[stage][2].count, 16u) << stage;
    }
    // Values are the same for every kind.
    const uint32_t values[CIL2_STAGE_COUNT][CIL2_STAGE_VALUES] = {{40, 42, 43, 3, 86}, {17, 19, 20, 3, 92},
                                                                  {12, 14, 15, 3, 89}, {22, 24, 25, 3, 95},
                                                                  {7, 9, 10, 3, 86},   {27, 29, 30, 9, 22}};
    EXPECT_EQ(std::memcmp(s->stageValue, values, sizeof values), 0);
}

INSTANTIATE_TEST_SUITE_P(ServerSetup, Partitions,
                         testing::Values(make("GL", CIL2_API_3D, CIL2_SUBKIND_GL, 12, kGL),
                                         make("OpenCL", CIL2_API_3D, CIL2_SUBKIND_OPENCL, 0, kOpenCL),
                                         // 0x40000 with any other sub-kind is not OpenCL
                                         make("Kind3DOtherSubKind", CIL2_API_3D, 0x40003, 0, kGL),
                                         make("D3DStyle9", CIL2_API_D3D_STYLE, CIL2_SUBKIND_GL, 9, kGL),
                                         make("D3DStyle10", CIL2_API_D3D_STYLE, CIL2_SUBKIND_GL, 10, kD3D10),
                                         make("D3DStyle11", CIL2_API_D3D_STYLE, CIL2_SUBKIND_GL, 11, kD3D10),
                                         make("D3DStyle12", CIL2_API_D3D_STYLE, CIL2_SUBKIND_GL, 12, kD3D12),
                                         // the OpenCL sub-kind on the D3D-style kind follows the version
                                         make("D3DStyle12OpenCL", CIL2_API_D3D_STYLE, CIL2_SUBKIND_OPENCL, 12, kD3D12),
                                         make("Video", CIL2_API_VIDEO, 0, 3, kVideo),
                                         make("VideoAlt", CIL2_API_VIDEO_ALT, 0, 3, kVideo)),
                         [](const testing::TestParamInfo<PartitionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ServerSetup, CompilerInfoTakesTheThreadCountOption) {
    auto s = presetServer(CIL2_API_3D, CIL2_SUBKIND_GL, 12);
    s->options.Bec_Thread_Num = 6;
    COMPILER_INFO info{99};
    InitCompilerInfo(&info, s.get());
    EXPECT_EQ(info.threadCount, 6u);
    InitCompilerInfo(nullptr, s.get());
    InitCompilerInfo(&info, nullptr);
    EXPECT_EQ(info.threadCount, 6u);
}

}  // namespace
