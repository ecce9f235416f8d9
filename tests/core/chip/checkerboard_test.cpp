// Checkerboard cell and tile-size choice.
#include "core/chip/checkerboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/chip/stm_gpc.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUntouched = 0xEEEEEEEE;

RM_RESOURCE_V7Q surface(bool tiled, uint32_t bits = 32, uint32_t compress = 0, HW_MSAA_MODE msaa = HW_MSAA_1X,
                        uint64_t usage = RM_USAGE_RENDER_TARGET) {
    RM_RESOURCE_V7Q r{};
    r.Flags = tiled ? uint64_t(RM_FLAG_TILED) : 0;
    r.Usage = usage;
    r.BitCount = bits;
    r.HwCompressFormat = compress;
    r.MsaaMode = msaa;
    return r;
}

class CheckBoardTest : public ::testing::Test {
protected:
    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
    STM_CHECKBOARD_V7Q arg{};
    uint32_t cb = kUntouched;
    uint32_t tile = kUntouched;

    void SetUp() override {
        arg.pCheckBoardCode = &cb;
        arg.pTileSizeCode = &tile;
    }
    void addTarget(RM_RESOURCE_V7Q* r, Hw_Surf_Format f) {
        arg.pRtResource[arg.RtCount] = r;
        arg.RtFormat[arg.RtCount] = f;
        ++arg.RtCount;
    }
    uint32_t choose() { return stmSetCheckBoardAndTileSize(server.get(), &arg); }
};

TEST(CheckBoardCells, CodesAndTheirCells) {
    const struct {
        uint32_t code;
        int32_t w, h;
    } cases[] = {
        {0, 32, 256}, {1, 32, 128}, {2, 32, 64},  {3, 32, 32},  {4, -1, -1},          {5, 64, 256},
        {6, 64, 128}, {7, 64, 64},  {8, 64, 32},  {9, -1, -1},  {10, 16, 256},        {11, 16, 128},
        {12, 16, 64}, {13, 16, 32}, {14, -1, -1}, {15, -1, -1}, {0xFFFFFFFF, -1, -1},
    };
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(GetForceCheckboardHandW(c.code, &w, &h), c.w) << c.code;
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
    EXPECT_EQ(GetForceCheckboardHandW(7, nullptr, nullptr), 64);
}

TEST(CheckBoardCells, ForcedWidthSuitsTheFormat) {
    const struct {
        uint32_t bits, width, ok;
    } cases[] = {
        {8, 256, 1}, {8, 128, 0}, {16, 128, 1}, {16, 64, 0},  {32, 64, 1},  {32, 32, 0},
        {64, 32, 1}, {64, 16, 0}, {128, 32, 1}, {24, 256, 0}, {96, 256, 0}, {0, 256, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCheckboardWidth(c.bits, c.width), c.ok) << c.bits << " bpp, width " << c.width;
}

TEST_F(CheckBoardTest, OneTiled32BitTarget) {
    RM_RESOURCE_V7Q rt = surface(true);
    addTarget(&rt, HSF_R8G8B8A8_UNORM);
    EXPECT_EQ(choose(), 1u);
    EXPECT_EQ(cb, 2u);  // 32 x 64
    EXPECT_EQ(tile, 2u);
}

TEST_F(CheckBoardTest, OneTiled16BitTarget) {
    RM_RESOURCE_V7Q rt = surface(true, 16);
    addTarget(&rt, HSF_B5G6R5_UNORM);
    EXPECT_EQ(choose(), 1u);
    EXPECT_EQ(cb, 0u);  // 32 x 256
    EXPECT_EQ(tile, 2u);
}

TEST_F(CheckBoardTest, LinearTargetsTakeLowCellsAndSmallTiles) {
    RM_RESOURCE_V7Q rt = surface(false, 16);
    addTarget(&rt, HSF_B5G6R5_UNORM);
    choose();
    EXPECT_EQ(cb, 3u);    // 32 x 32
    EXPECT_EQ(tile, 0u);  // untiled, 16 bits

    arg.RtFormat[0] = HSF_R8G8B8A8_UNORM;
    choose();
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(tile, 2u);  // untiled but 32 bits
}

TEST_F(CheckBoardTest, TallestTargetDecides) {
    RM_RESOURCE_V7Q wide = surface(true, 64);
    RM_RESOURCE_V7Q narrow = surface(true, 8);
    addTarget(&wide, HSF_R16G16B16A16_FLOAT);
    addTarget(&narrow, HSF_R8_UNORM);
    choose();
    EXPECT_EQ(cb, 0u);  // 32 x 256 from the 8-bit target
}

TEST_F(CheckBoardTest, CompressedDense8BitTargetNeedsWideCells) {
    RM_RESOURCE_V7Q rt = surface(true, 8, 1, HW_MSAA_16X);
    addTarget(&rt, HSF_R8_UNORM);
    choose();
    EXPECT_EQ(cb, 5u);  // 64 x 256
    // Fewer samples keep the narrow cell.
    rt.MsaaMode = HW_MSAA_8X;
    choose();
    EXPECT_EQ(cb, 0u);
}

TEST_F(CheckBoardTest, DepthAndStencilWithoutTargets) {
    RM_RESOURCE_V7Q ds = surface(true, 32, 0, HW_MSAA_1X, RM_USAGE_DEPTH | RM_USAGE_STENCIL);
    RM_VIEW_V7Q view{};
    view.pResource = &ds;
    arg.pDepthStencilView = &view;
    EXPECT_EQ(choose(), 1u);
    EXPECT_EQ(cb, 3u);  // 32 x 32
    EXPECT_EQ(tile, 2u);

    // Compressed, 8 bits per sample at 16 samples: depth wants 32 x 64 and,
    // as the same resource also holds stencil, stencil 64 x 32.
    ds = surface(true, 8, 18, HW_MSAA_16X, RM_USAGE_DEPTH | RM_USAGE_STENCIL);
    choose();
    EXPECT_EQ(cb, 7u);          // 64 x 64
    ds.Usage = RM_USAGE_DEPTH;  // depth alone, no stencil anywhere
    choose();
    EXPECT_EQ(cb, 2u);  // 32 x 64
}

TEST_F(CheckBoardTest, StencilComesFromTheCompanionOrTheSeparateView) {
    RM_RESOURCE_V7Q depth = surface(true, 32, 0, HW_MSAA_1X, RM_USAGE_DEPTH);
    RM_RESOURCE_V7Q companion = surface(true, 8, 1, HW_MSAA_16X, RM_USAGE_STENCIL);
    RM_RESOURCE_V7Q separate = surface(true, 8, 0, HW_MSAA_1X, RM_USAGE_STENCIL);
    RM_RESOURCE_V7Q* slot = &companion;
    depth.ppStencilResource = &slot;
    RM_VIEW_V7Q dsView{}, stencilView{};
    dsView.pResource = &depth;
    stencilView.pResource = &separate;
    arg.pDepthStencilView = &dsView;
    arg.pStencilView = &stencilView;
    choose();
    EXPECT_EQ(cb, 8u);  // the companion: 64 x 32

    slot = nullptr;  // no companion: the separate view's resource
    choose();
    EXPECT_EQ(cb, 3u);

    separate = companion;
    choose();
    EXPECT_EQ(cb, 8u);

    arg.pDepthStencilView = nullptr;  // a stencil view alone
    choose();
    EXPECT_EQ(cb, 8u);
}

TEST_F(CheckBoardTest, NothingBoundStillNamesACell) {
    EXPECT_EQ(choose(), 1u);
    EXPECT_EQ(cb, 14u);  // the smallest cell
    EXPECT_EQ(tile, 2u);
}

TEST_F(CheckBoardTest, ForcedCodeReplacesTheChoiceWhereItFits) {
    RM_RESOURCE_V7Q rt = surface(true);
    addTarget(&rt, HSF_R8G8B8A8_UNORM);
    server->checkBoardForced = 1;
    server->options.CheckBoard = 7;
    choose();
    EXPECT_EQ(cb, 7u);

    // A dense 8-bit target needs a forced cell 64 wide.
    RM_RESOURCE_V7Q dense = surface(true, 8, 1, HW_MSAA_16X);
    addTarget(&dense, HSF_R8_UNORM);
    server->options.CheckBoard = 2;  // 32 x 64: too narrow
    choose();
    EXPECT_EQ(cb, 5u);
    server->options.CheckBoard = 6;  // 64 x 128
    choose();
    EXPECT_EQ(cb, 6u);

    // The dense target ahead of a plain one still asks for the wide cell.
    arg.pRtResource[0] = &dense;
    arg.RtFormat[0] = HSF_R8_UNORM;
    arg.pRtResource[1] = &rt;
    arg.RtFormat[1] = HSF_R8G8B8A8_UNORM;
    server->options.CheckBoard = 2;
    choose();
    EXPECT_EQ(cb, 5u);
}

TEST_F(CheckBoardTest, ForcedCodesWithoutACellAreNeverUsed) {
    RM_RESOURCE_V7Q rt = surface(true);
    addTarget(&rt, HSF_R8G8B8A8_UNORM);
    server->checkBoardForced = 1;
    for (uint32_t code : {9u, 14u}) {
        server->options.CheckBoard = code;
        choose();
        EXPECT_EQ(cb, 2u) << code;
    }
    server->checkBoardForced = 0;  // a code without its flag is not forced
    server->options.CheckBoard = 7;
    choose();
    EXPECT_EQ(cb, 2u);
}

TEST_F(CheckBoardTest, ForcedTileSize) {
    RM_RESOURCE_V7Q rt = surface(false, 16);
    addTarget(&rt, HSF_B5G6R5_UNORM);
    server->tileSizeForced = 1;
    server->options.TileSize = 7;
    EXPECT_EQ(choose(), 1u);
    EXPECT_EQ(tile, 7u);
}

TEST_F(CheckBoardTest, TileBasedRenderingLeavesTheTileSize) {
    RM_RESOURCE_V7Q rt = surface(true);
    addTarget(&rt, HSF_R8G8B8A8_UNORM);
    for (uint32_t path : {1u, 2u}) {
        server->renderPath = path;
        cb = kUntouched;
        EXPECT_EQ(choose(), 0u);
        EXPECT_EQ(cb, 2u);
        EXPECT_EQ(tile, kUntouched);
    }
}

TEST_F(CheckBoardTest, MissingArgumentsWriteNothing) {
    EXPECT_EQ(stmSetCheckBoardAndTileSize(nullptr, &arg), 0u);
    EXPECT_EQ(stmSetCheckBoardAndTileSize(server.get(), nullptr), 0u);
    EXPECT_EQ(stm2DSetCheckBoardAndTileSize(server.get(), 64, 64, nullptr), 0u);
    EXPECT_EQ(cb, kUntouched);
    arg.pCheckBoardCode = nullptr;
    arg.pTileSizeCode = nullptr;
    EXPECT_EQ(choose(), 1u);  // no outputs: nothing to write, still a tile choice
}

TEST_F(CheckBoardTest, CopiesSpreadOverTheSlicesOfAGpc) {
    RM_RESOURCE_V7Q src = surface(true), dst = surface(true);
    addTarget(&src, HSF_R8G8B8A8_UNORM);
    addTarget(&dst, HSF_R8G8B8A8_UNORM);
    const struct {
        uint32_t sliceMask, width, height, code;
    } cases[] = {
        {0x1, 4096, 4096, 0},  // one slice
        {0x0, 300, 40, 0},     // unknown mask counts as one slice
        {0xF0, 300, 40, 0},    // only GPC 0's slices count
        {0x7, 600, 40, 0},     // three slices: beyond 512 wide
        {0x7, 512, 40, 1},    {0x7, 300, 40, 1}, {0x7, 200, 64, 2}, {0x7, 128, 40, 3}, {0x7, 300, 65, 0},  // too tall
        {0x3, 100, 20, 2},                        // two slices, flat: half of 100 -> 64 wide
        {0x3, 40, 100, 2},    {0x3, 16, 100, 3},  // at least 32
        {0x3, 1000, 100, 0},                      // at most 256
        {0xB, 512, 32, 1},                        // three slices, whichever bits hold them
        {0xF, 512, 20, 1},                        // four slices, flat: a quarter
        {0xF, 512, 100, 0},   {0xF, 64, 10, 3},
    };
    for (const auto& c : cases) {
        server->sliceMask = c.sliceMask;
        cb = kUntouched;
        EXPECT_EQ(stm2DSetCheckBoardAndTileSize(server.get(), c.width, c.height, &arg), 1u);
        EXPECT_EQ(cb, c.code) << "mask " << c.sliceMask << " " << c.width << "x" << c.height;
        EXPECT_EQ(tile, 2u);
    }
}

TEST_F(CheckBoardTest, CopiesWithALinearSurface) {
    RM_RESOURCE_V7Q src = surface(true), dst = surface(false);
    addTarget(&src, HSF_B5G6R5_UNORM);
    addTarget(&dst, HSF_B5G6R5_UNORM);
    server->sliceMask = 0xF;
    stm2DSetCheckBoardAndTileSize(server.get(), 512, 20, &arg);
    EXPECT_EQ(cb, 0u);    // under 32 bits per pixel
    EXPECT_EQ(tile, 2u);  // the first surface is tiled

    src.Flags = 0;
    arg.RtFormat[0] = HSF_R8G8B8A8_UNORM;
    stm2DSetCheckBoardAndTileSize(server.get(), 512, 20, &arg);
    EXPECT_EQ(cb, 2u);
    EXPECT_EQ(tile, 2u);

    arg.RtFormat[0] = HSF_R8_UNORM;
    server->renderPath = 2;
    tile = kUntouched;
    EXPECT_EQ(stm2DSetCheckBoardAndTileSize(server.get(), 512, 20, &arg), 0u);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(tile, kUntouched);
}

TEST(SliceCount, LowFourBitsOfTheMask) {
    const struct {
        uint32_t mask, count;
    } cases[] = {{0x0, 1}, {0x1, 1}, {0x5, 2}, {0x7, 3}, {0xF, 4}, {0xF0, 1}, {0xFF, 4}};
    std::unique_ptr<CIL2Server_v7q> server(new CIL2Server_v7q{});
    for (const auto& c : cases) {
        server->sliceMask = c.mask;
        uint32_t n = 0;
        stmGetSliceNumInGpc(server.get(), &n);
        EXPECT_EQ(n, c.count) << c.mask;
    }
}

}  // namespace
