// Path choice of the blit front end, and the boxes it derives per
// subresource.
#include <gtest/gtest.h>

#include <functional>

#include "core/chip/rm_blt.h"
#include "tests/core/chip/blt_test_fixture.h"

using namespace blttest;
using coretest::ResourceDesc;

namespace {

enum class Path { Cpu, TwoD, ThreeD, None };

const char* name(Path p) {
    switch (p) {
    case Path::Cpu: return "cpu";
    case Path::TwoD: return "2d";
    case Path::ThreeD: return "3d";
    default: return "none";
    }
}

// The order the front end asks the tests in.
Path choose(CIL2Server_v7q* s, const RMARG_BLT_V7Q* a) {
    const bool cpu = rmiCanCpuBlt_v7q(s, a);
    if (cpu && rmiNeedCpuBlt_v7q(s, a)) return Path::Cpu;
    if (rmiCan2dBlt_v7q(s, a)) return Path::TwoD;
    if (rmiCan3dBlt_v7q(s, a)) return Path::ThreeD;
    return cpu ? Path::Cpu : Path::None;
}

struct PathCase {
    const char* name;
    std::function<void(ResourceDesc&, ResourceDesc&)> specs;
    std::function<void(CIL2Server_v7q*, RMARG_BLT_V7Q&)> request;
    Path expected;
};

const PathCase kPathCases[] = {
    {"video_memory_same_format", nullptr, nullptr, Path::TwoD},
    {"both_in_system_memory", [](ResourceDesc& s, ResourceDesc& d) { s.pool = d.pool = RM_POOL_SYSTEM; }, nullptr,
     Path::Cpu},
    {"use_cpu_blt_option", nullptr, [](CIL2Server_v7q* sv, RMARG_BLT_V7Q&) { sv->options.UseCPUBlt = 1; }, Path::Cpu},
    {"veto_keeps_system_copies_off_the_cpu", [](ResourceDesc& s, ResourceDesc& d) { s.pool = d.pool = RM_POOL_SYSTEM; },
     [](CIL2Server_v7q* sv, RMARG_BLT_V7Q&) { sv->cpuBltVeto = 1; }, Path::TwoD},
    {"suppressed_alpha_destination",
     [](ResourceDesc& s, ResourceDesc& d) {
         s.format = HSF_B8G8R8A8_UNORM, d.format = HSF_B8G8R8X8_UNORM;
         s.pool = d.pool = RM_POOL_SYSTEM;
     },
     nullptr, Path::Cpu},
    {"other_channel_order_needs_the_3d_engine",
     [](ResourceDesc& s, ResourceDesc& d) { s.format = HSF_B8G8R8A8_UNORM, d.format = HSF_R8G8B8A8_UNORM; }, nullptr,
     Path::ThreeD},
    {"reinterpreted_formats_go_2d",
     [](ResourceDesc& s, ResourceDesc& d) { s.format = HSF_B8G8R8A8_UNORM, d.format = HSF_R8G8B8A8_UNORM; },
     [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { a.copyMode |= RM_BLT_COPY_ALLOW_REINTERPRET; }, Path::TwoD},
    {"packed_depth_stencil_only_on_the_cpu",
     [](ResourceDesc& s, ResourceDesc& d) {
         s.format = d.format = HSF_D24_UNORM_S8_UINT;
         s.usage = d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS;
     },
     nullptr, Path::Cpu},
    {"vertical_flip_is_drawn", nullptr,
     [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { std::swap(a.dstBox.top, a.dstBox.bottom); }, Path::ThreeD},
    {"flip_between_system_copies_on_the_cpu",
     [](ResourceDesc& s, ResourceDesc& d) { s.pool = d.pool = RM_POOL_SYSTEM; },
     [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { std::swap(a.dstBox.top, a.dstBox.bottom); }, Path::Cpu},
    {"multisampled_source_is_drawn",
     [](ResourceDesc& s, ResourceDesc&) { s.samples = 4, s.usage = RM_USAGE_RENDER_TARGET; }, nullptr, Path::ThreeD},
    {"no_cpu_flag", [](ResourceDesc& s, ResourceDesc& d) { s.pool = d.pool = RM_POOL_SYSTEM; },
     [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { a.sampleFlags |= RM_BLT_SAMPLE_NO_CPU; }, Path::TwoD},
    {"gpu_only_usage_keeps_off_the_cpu",
     [](ResourceDesc& s, ResourceDesc& d) {
         s.pool = d.pool = RM_POOL_SYSTEM;
         s.usage |= RM_USAGE_NO_CPU_VISIBLE;
     },
     nullptr, Path::TwoD},
    {"box_outside_the_source", nullptr,
     [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { a.pathFlags |= RM_BLT_PATH_SRC_OUTSIDE; }, Path::ThreeD},
    {"raw_copy", nullptr, [](CIL2Server_v7q*, RMARG_BLT_V7Q& a) { a.pathFlags |= RM_BLT_PATH_RAW_COPY; }, Path::ThreeD},
    {"no_render_target_format_and_packed",
     [](ResourceDesc& s, ResourceDesc& d) {
         s.format = d.format = HSF_R32G32B32_UINT;
         s.usage = d.usage = RM_USAGE_SHADER_RESOURCE | RM_USAGE_96BPP;
         s.linear(), d.linear();
     },
     nullptr, Path::Cpu},
};

class BltPathChoice : public ::testing::TestWithParam<PathCase> {};

TEST_P(BltPathChoice, PicksTheEngine) {
    const PathCase& c = GetParam();
    auto server = bareServer();
    ResourceDesc s, d;
    s.tiled(), d.tiled();
    s.width = d.width = 64;
    s.height = d.height = 32;
    if (c.specs) c.specs(s, d);
    HostResource src(server.get(), s), dst(server.get(), d);
    ASSERT_EQ(src.status, CORE_OK);
    ASSERT_EQ(dst.status, CORE_OK);
    if (s.pool == RM_POOL_SYSTEM) src.r->MiscFlags |= RM_MISC_CPU_VISIBLE;
    if (d.pool == RM_POOL_SYSTEM) dst.r->MiscFlags |= RM_MISC_CPU_VISIBLE;
    RMARG_BLT_V7Q a{};
    a.pSrc = src.r;
    a.pDst = dst.r;
    a.subresourceCount = 1;
    a.srcBox = a.dstBox = CIL2_BOX{0, 0, 16, 8, 0, 1};
    if (c.request) c.request(server.get(), a);
    EXPECT_STREQ(name(choose(server.get(), &a)), name(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, BltPathChoice, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BltBoxes, MipLevelsHalveTheBoxAndKeepItOnePixelWide) {
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.width = 64;
    spec.height = 64;
    spec.mips = 4;
    HostResource r(server.get(), spec);
    ASSERT_EQ(r.status, CORE_OK);
    const CIL2_BOX first{10, 20, 11, 30, 0, 1};
    CIL2_BOX box = first;
    const CIL2_BOX expected[] = {{5, 10, 6, 15, 0, 1}, {2, 5, 3, 8, 0, 1}, {1, 2, 2, 4, 0, 1}};
    for (uint32_t sub = 1; sub < 4; ++sub) {
        rmiGetBltBoxFromPreSubresource_v7q(r.r, sub, &box, &first);
        const CIL2_BOX& e = expected[sub - 1];
        EXPECT_EQ(box.left, e.left) << sub;
        EXPECT_EQ(box.top, e.top) << sub;
        EXPECT_EQ(box.right, e.right) << sub;
        EXPECT_EQ(box.bottom, e.bottom) << sub;
        EXPECT_EQ(box.right - box.left, 1) << "a one-pixel box stays one pixel wide";
    }
}

TEST(BltBoxes, NextArraySliceTakesTheCallersBox) {
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    spec.width = spec.height = 32;
    spec.mips = 2;
    spec.array = 2;
    HostResource r(server.get(), spec);
    ASSERT_EQ(r.status, CORE_OK);
    const CIL2_BOX fallback{1, 2, 3, 4, 0, 1};
    CIL2_BOX box{0, 0, 8, 8, 0, 1};
    rmiGetBltBoxFromPreSubresource_v7q(r.r, 2, &box, &fallback);  // level 0 of slice 1 follows level 1
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);
}

TEST(BltBoxes, BlockCompressedBoxBecomesBlocks) {
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.format = HSF_BC1_UNORM;
    spec.width = spec.height = 64;
    HostResource r(server.get(), spec);
    ASSERT_EQ(r.status, CORE_OK);
    CIL2_BOX box{1, 1, 9, 9, 0, 1};
    rmBltBoxToBlocks(r.r, 0, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 3);
    EXPECT_EQ(box.bottom, 3);
}

TEST(BltBoxes, ClampKeepsTheExtentWhereItFits) {
    struct Case {
        int32_t n, f;
        uint32_t size;
        int32_t wantN, wantF;
    } cases[] = {
        {2, 10, 8, 0, 8},  // past the end by 2: the near edge moves back by 2 to 0
        {5, 12, 10, 3, 10},
        {1, 20, 8, 0, 8},  // more than the near edge: it stops at 0
        {0, 4, 8, 0, 4},   // fits: unchanged
    };
    for (const Case& c : cases) {
        int32_t n = c.n, f = c.f;
        rmBltClampEdge(&n, &f, c.size);
        EXPECT_EQ(n, c.wantN);
        EXPECT_EQ(f, c.wantF);
    }
}

}  // namespace
