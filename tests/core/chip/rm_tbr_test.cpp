// Render-path choice, tile-size codes and the TBR begin, end and kick-off
// commands.
#include "core/chip/rm_tbr.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

constexpr uint32_t F6a = 0x93000000, I6a = 0x93001000;

struct Surface {
    Hw_Surf_Format format;
    bool tiled;
    uint32_t width, height;
    HW_MSAA_MODE msaa = HW_MSAA_1X;
    uint32_t mipLevels = 1;
    uint32_t level = 0;
};

// Owns the resources and views a case binds.
class Bindings {
public:
    const RM_VIEW_V7Q* make(const Surface& s) {
        RM_RESOURCE_V7Q& r = resources_.emplace_back();
        r.Dimension = RESOURCE_DIMENSION_2D;
        r.Flags = s.tiled ? uint64_t(RM_FLAG_TILED) : 0;
        r.Width = s.width;
        r.Height = s.height;
        r.MipLevels = s.mipLevels;
        r.MsaaMode = s.msaa;
        r.Format = s.format;
        RM_VIEW_V7Q& v = views_.emplace_back();
        v.pResource = &r;
        v.Format = s.format;
        v.FirstSubresource = s.level;
        return &v;
    }

private:
    std::deque<RM_RESOURCE_V7Q> resources_;
    std::deque<RM_VIEW_V7Q> views_;
};

// ---- Tile-size codes.

TEST(RmTileSize, CodeFromBudgetAndSurfaceCost) {
    CIL2Server_v7q server{};
    const struct {
        uint32_t sliceMask, bits, msaa, surfaces, code;
        const char* what;
    } cases[] = {
        {0x1, 8, 0, 1, 0, "32768 pixels: the largest tile"},
        {0x1, 32, 0, 1, 2, "8192 pixels"},
        {0x1, 32, 0, 2, 3, "two surfaces halve the tile"},
        {0x1, 128, 1, 1, 5, "1024 pixels"},
        {0x3, 128, 1, 1, 4, "two slices double the budget"},
        {0x1, 128, 4, 2, 5, "64 pixels: never smaller than code 5"},
        {0xF, 24, 0, 1, 0, "43691 pixels rounds to the largest tile"},
        {0x1, 0, 0, 1, 0, "nothing to store"},
        {0x0, 32, 0, 1, 5, "no slice: no budget"},
    };
    for (const auto& c : cases) {
        server.sliceMask = c.sliceMask;
        EXPECT_EQ(rmiCalcTileSize_v7q(&server, c.bits, c.msaa, c.surfaces), c.code) << c.what;
    }
    EXPECT_EQ(rmiCalcLinearSize_v7q(16), 0u);
    EXPECT_EQ(rmiCalcLinearSize_v7q(17), 2u);
}

// ---- Render path.

struct PathCase {
    const char* name;
    uint32_t enableTbr, perDraw, sliceMask;
    std::vector<Surface> targets;  // bound slots in order
    bool depth;
    Surface depthSurface;
    bool stencilView;
    uint32_t path, tileCode;
    bool stored;  // the code goes to the server
};

class RmRenderPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RmRenderPathTest, Choice) {
    const PathCase& c = GetParam();
    std::unique_ptr<CIL2Server_v7q> server(new CIL2Server_v7q{});
    server->options.EnableTBR = c.enableTbr;
    server->options.EnableTBRPerDrawMode = c.perDraw;
    server->sliceMask = c.sliceMask;
    server->tbr.tileCode = 0xEE;
    Bindings bind;
    // Unbound slots may sit between bound ones.
    for (size_t i = 0; i < c.targets.size(); ++i) server->tbr.views.renderTarget[2 * i] = bind.make(c.targets[i]);
    if (c.depth) server->tbr.views.depth = bind.make(c.depthSurface);
    if (c.stencilView) server->tbr.views.stencil = bind.make({HSF_R8_UNORM, true, 64, 64});

    uint32_t code = 0xEE;
    EXPECT_EQ(rmiChooseRenderPath_v7q(server.get(), &code), c.path);
    EXPECT_EQ(code, c.tileCode);
    EXPECT_EQ(server->tbr.tileCode, c.stored ? c.tileCode : 0xEEu);
}

const Surface kRgba8_4096{HSF_R8G8B8A8_UNORM, true, 4096, 1024};
const Surface kR8_4096{HSF_R8_UNORM, true, 4096, 1024};
const Surface kRgba32f2x_4096{HSF_R32G32B32A32_FLOAT, true, 4096, 1024, HW_MSAA_2X};
const Surface kNone{};

INSTANTIATE_TEST_SUITE_P(
    Cases, RmRenderPathTest,
    ::testing::Values(
        PathCase{"TbrOff", 0, 0, 1, {kR8_4096}, false, kNone, false, 0, 0, false},
        PathCase{"WideTargetLargeTiles", 1, 0, 1, {kR8_4096}, false, kNone, false, 1, 0, true},
        PathCase{"WideTargetSmallTilesExceed64", 1, 0, 1, {kRgba32f2x_4096}, false, kNone, false, 0, 5, true},
        PathCase{"MipLevelFits",
                 1,
                 0,
                 1,
                 {{HSF_R32G32B32A32_FLOAT, true, 4096, 1024, HW_MSAA_2X, 3, 2}},
                 false,
                 kNone,
                 false,
                 1,
                 5,
                 true},
        PathCase{"TallTargetExceeds64", 1, 0, 1, {{HSF_R8_UNORM, true, 64, 8200}}, false, kNone, false, 0, 0, true},
        PathCase{"TallTargetAt64", 1, 0, 1, {{HSF_R8_UNORM, true, 64, 8192}}, false, kNone, false, 1, 0, true},
        PathCase{"PerDrawMode", 1, 1, 1, {kR8_4096}, false, kNone, false, 2, 0, true},
        PathCase{"LinearWideFormat", 1, 0, 1, {{HSF_R8G8B8A8_UNORM, false, 4096, 64}}, false, kNone, false, 1, 2, true},
        PathCase{"LinearNarrowFormat", 1, 0, 1, {{HSF_B5G6R5_UNORM, false, 4096, 64}}, false, kNone, false, 1, 0, true},
        PathCase{"TwoTargetsShareTheBudget", 1, 0, 1, {kRgba8_4096, kRgba8_4096}, false, kNone, false, 1, 3, true},
        PathCase{"MoreSlicesLargerTilesThatFit", 1, 0, 0x3, {kRgba32f2x_4096}, false, kNone, false, 1, 4, true},
        PathCase{"PackedDepthCountsTwice",
                 1,
                 0,
                 1,
                 {kR8_4096},
                 true,
                 {HSF_D24_UNORM_S8_UINT, true, 4096, 1024},
                 false,
                 1,
                 3,
                 true},
        PathCase{"DepthOnly", 1, 0, 1, {kR8_4096}, true, {HSF_D32_FLOAT, true, 4096, 1024}, false, 1, 2, true},
        PathCase{"SeparateStencilCountsTwice",
                 1,
                 0,
                 1,
                 {kR8_4096},
                 true,
                 {HSF_D32_FLOAT, true, 4096, 1024},
                 true,
                 1,
                 3,
                 true},
        PathCase{
            "NoTargetKeepsTheServerCode", 1, 0, 1, {}, true, {HSF_D32_FLOAT, true, 4096, 1024}, false, 1, 2, false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// ---- TBR commands.

class RmTbrCommandTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        server->options.EnableTBR = 1;
        server->sliceMask = 1;
        server->tbr.views.renderTarget[0] = bind.make(kR8_4096);  // code 0
    }
    Words begin() {
        return written([&](uint32_t** p) { EXPECT_EQ(rmInsertTBRBeginCmd_v7q(server, p), 42u); });
    }
    Words end() {
        return written([&](uint32_t** p) { EXPECT_EQ(rmInsertTBREndCmd_v7q(server, p), 6u); });
    }
    Bindings bind;
};

TEST_F(RmTbrCommandTest, SizesWithoutAWritePointer) {
    EXPECT_EQ(rmInsertTBRBeginCmd_v7q(server, nullptr), 42u);
    EXPECT_EQ(rmInsertTBREndCmd_v7q(server, nullptr), 6u);
    EXPECT_EQ(rmInsertTBRForceKickoffCmd_v7q(server, nullptr), 1u);
    EXPECT_EQ(rmiFlushDSigCache_v7q(server, nullptr), 5u);
    EXPECT_EQ(server->renderPath, RM_RENDER_PATH_DIRECT) << "a size query changes nothing";
}

TEST_F(RmTbrCommandTest, BeginOfATilePass) {
    server->tbr.dsigFlushNeeded = 1;
    EXPECT_EQ(begin(), (Words{
                           0x43000202,
                           0x00000002,
                           0x3F,  // 6/0: tile size 0, path 1 mode bit
                           0x43003602,
                           0,
                           1,  // 6/0x0D
                           0x42000602,
                           0x00000000,
                           0x1E00,  // 4/1: tile size 0
                           RM_TBR_BEGIN_WORD,
                       }));
    EXPECT_EQ(server->renderPath, RM_RENDER_PATH_TBR);
    EXPECT_EQ(rmTbrStatus(server), RM_TBR_STATUS_BEGUN);
    EXPECT_EQ(server->tbr.dsigFlushNeeded, 0u);

    // Same path again: nothing unless the tile set-up is to be sent again.
    EXPECT_EQ(begin(), Words{});
    server->tbr.updateWord = 1;
    EXPECT_EQ(begin(), (Words{0x43000202, 0, 0x3C, 0x42000602, 0, 0x1E00}));
}

TEST_F(RmTbrCommandTest, NewTileSizeSynchronisesTheGpcs) {
    server->sliceMask = 0x11;
    server->options.EnableTBRPerDrawMode = 1;
    server->tileSizeForced = 1;
    server->options.TileSize = 3;
    EXPECT_EQ(begin(), (Words{
                           0x43000202,
                           3 << 2,
                           0x3F,  // tile size 3, per-draw passes
                           0x43003602,
                           0,
                           1,
                           0x42000602,
                           3 << 9,
                           0x1E00,
                           RM_TBR_BEGIN_WORD,
                           // Multi-GPC sync; path 2 kicks the pass off before
                           // waits on blocks that run ahead in it.
                           0x82400201,
                           1,
                           RM_TBR_KICKOFF_WORD,
                           0x21080001,
                           0x21000001,  // unit 8
                           0x81000101,
                           1,
                           RM_TBR_KICKOFF_WORD,
                           0x20880001,
                           0x20800001,  // unit 12
                           0x83000001,
                           1,
                           0x20080001,
                           0x20000001,  // unit 2
                           0x84400181,
                           1,
                           RM_TBR_KICKOFF_WORD,
                           0x20C80001,
                           0x20C00001,  // unit 6
                           F6a,
                           I6a,
                           0x82400201,
                           2,
                           RM_TBR_KICKOFF_WORD,
                           0x21080002,
                           0x21000002,
                           0x81000101,
                           2,
                           RM_TBR_KICKOFF_WORD,
                           0x20880002,
                           0x20800002,
                       }));
    EXPECT_EQ(server->tbr.lastTileCodeSent, 3u);

    // The same size again needs no sync.
    server->tbr.updateWord = 1;
    EXPECT_EQ(begin(), (Words{0x43000202, 3 << 2, 0x3C, 0x42000602, 3 << 9, 0x1E00}));
}

TEST_F(RmTbrCommandTest, ForcedTileSizesBeyondTheTableTakeTheSmallestTile) {
    server->tileSizeForced = 1;
    server->options.TileSize = 12;
    const Words w = begin();
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w[1], 9u << 2 | 2);
    EXPECT_EQ(w[7], 9u << 9);
}

TEST_F(RmTbrCommandTest, DirectPathEndsTileModeEvenWhenUnchanged) {
    server->options.EnableTBR = 0;
    server->tbr.dsigFlushNeeded = 1;
    EXPECT_EQ(begin(), (Words{0x43003602, 0, 1}));
    EXPECT_EQ(begin(), (Words{0x43003602, 0, 1}));
    EXPECT_EQ(server->tbr.dsigFlushNeeded, 0u);
    EXPECT_EQ(server->renderPath, RM_RENDER_PATH_DIRECT);
}

TEST_F(RmTbrCommandTest, EndClosesThePassAndFlushesTheDSigCache) {
    begin();
    server->tbr.dsigFlushNeeded = 1;
    EXPECT_EQ(end(), (Words{
                         RM_TBR_END_WORD, RM_DSIG_CACHE_FLUSH_WORD, 0x80000281, 1,  // DSig buffer fence, channel 5
                     }));
    EXPECT_EQ(server->renderPath, RM_RENDER_PATH_DIRECT);
    EXPECT_EQ(rmTbrStatus(server), RM_TBR_STATUS_ENDED);
    EXPECT_EQ(end(), Words{}) << "no pass open";

    server->tbr.statusSelector = 1;
    begin();
    server->tbr.dsigFlushNeeded = 0;
    EXPECT_EQ(end(), Words{RM_TBR_END_WORD});
    EXPECT_EQ(server->tbr.status[1], RM_TBR_STATUS_ENDED);
}

TEST_F(RmTbrCommandTest, KickoffOnlyInsideAPass) {
    auto kickoff = [&] {
        return written([&](uint32_t** p) { EXPECT_EQ(rmInsertTBRForceKickoffCmd_v7q(server, p), 1u); });
    };
    EXPECT_EQ(kickoff(), Words{});
    server->renderPath = RM_RENDER_PATH_TBR_PER_DRAW;
    EXPECT_EQ(kickoff(), Words{RM_TBR_KICKOFF_WORD});
}

}  // namespace
