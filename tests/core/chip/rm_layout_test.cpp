// Layout rules: the linear/tiled choice, level sizes and pitches, slice
// placement, the private block's size, and the small helpers.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::LayoutServer;
using rmtest::Record;

TEST(RmPitch, TiledTextureReachingATileIsPaddedToWholeTiles) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 300;
    d.height = 200;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_TRUE(rec.r->Flags & RM_FLAG_TILE_ALIGNED);
    const RM_SUBRESOURCEINFO_V7Q& s = rec.sub(0);
    EXPECT_EQ(s.PitchInPixels, 384u);  // three tiles of 128
    EXPECT_EQ(s.AlignedHeight, 256u);
    EXPECT_EQ(s.RowPitch, 1536u);
    EXPECT_EQ(s.SlicePitch, 393216u);
    EXPECT_EQ(s.TileWord, 3);
    EXPECT_EQ(rec.size(), 6u * 65536);
    EXPECT_EQ(rec.r->Pitch0InPixels, 384u);
    EXPECT_EQ(rec.r->AlignedHeight0, 256u);
}

TEST(RmPitch, MipChainsUsePowersOfTwoAndSmallLevelBlocks) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 300;
    d.height = 200;
    d.mips = 9;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_FALSE(rec.r->Flags & RM_FLAG_TILE_ALIGNED);
    EXPECT_EQ(rec.sub(0).PitchInPixels, 512u);
    EXPECT_EQ(rec.sub(0).AlignedHeight, 256u);
    EXPECT_EQ(rec.sub(0).TileWord, 4);
    const RM_SUBRESOURCEINFO_V7Q& last = rec.sub(8);  // 1x1
    EXPECT_EQ(last.Width, 1u);
    EXPECT_TRUE(last.SubFlags & RM_SUB_SMALL_MIP);
    EXPECT_EQ(last.PitchInPixels, 8u);
    EXPECT_EQ(last.AlignedHeight, 8u);
    EXPECT_EQ(last.RowPitch, 32u);
    EXPECT_EQ(last.SlicePitch, 256u);
    EXPECT_EQ(last.TileWord, 3 | RM_TILEWORD_TALL);  // 8x8 block, square counts as tall
    // Level 2 (128x64 of a 512x256 chain): one tile wide, half a tile high.
    EXPECT_TRUE(rec.sub(2).SubFlags & RM_SUB_SMALL_MIP);
    EXPECT_EQ(rec.sub(2).TileWord, 6);  // 64x64 blocks side by side
    // Levels follow each other; each whole slice of 64 KB multiples or 256 bytes.
    EXPECT_EQ(rec.sub(1).pSliceInfo[0].SliceOffset, 512u * 256 * 4);
}

TEST(RmPitch, MultisampledTilesShrinkWithTheSamples) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 64;
    d.height = 64;
    d.samples = 4;
    d.usage = RM_USAGE_RENDER_TARGET;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmiCalcTileWidth_v7q(ls.server, 32, rec.r->MsaaMode), 64u);
    EXPECT_EQ(rec.sub(0).RowPitch, 64u * 4 * 4);
    EXPECT_EQ(rec.size(), 65536u);
    EXPECT_TRUE(rec.r->Flags & RM_FLAG_TILE_ALIGNED);
}

TEST(RmPitch, LinearRowsArePaddedTo256Bytes) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 25;
    d.height = 3;
    d.flags = RM_FLAG_FORCE_LINEAR;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_FALSE(rmIsTiled(rec.r));
    EXPECT_EQ(rec.sub(0).RowBytes, 100u);
    EXPECT_EQ(rec.sub(0).RowPitch, 256u);
    EXPECT_EQ(rec.sub(0).PitchInPixels, 64u);
    EXPECT_EQ(rec.size(), 768u);
}

TEST(RmPitch, FormatsUnderAByteAndOversizedSurfacesFail) {
    LayoutServer ls;
    for (Hw_Surf_Format f : {HSF_A4_UNORM, HSF_R1_UNORM}) {
        ResourceDesc d;
        d.width = d.height = 16;
        d.format = f;
        Record rec(d);
        EXPECT_EQ(rec.layOut(ls.server), CORE_ERR_OUT_OF_MEMORY) << f;
    }
    ResourceDesc d;
    d.width = 40000;
    d.height = 40000;  // 6.4 GB of 32-bit pixels
    Record rec(d);
    EXPECT_EQ(rec.layOut(ls.server), CORE_ERR_OUT_OF_MEMORY);
}

TEST(RmPitch, HardwareLinearPitchRoundsLevelsToPowersOfTwo) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 300;
    d.height = 200;
    d.mips = 3;
    d.usage = RM_USAGE_SHADER_RESOURCE | RM_USAGE_HW_LINEAR;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_TRUE(rec.r->Flags & RM_FLAG_HW_LINEAR_PITCH);
    EXPECT_EQ(rec.sub(0).RowPitch, 512u * 4);
    EXPECT_EQ(rec.sub(0).SlicePitch, 512u * 4 * 256);
    EXPECT_EQ(rec.sub(2).RowPitch, 512u);  // 128 pixels
    EXPECT_EQ(rec.sub(2).SlicePitch, 512u * 64);
    EXPECT_EQ(rec.sub(2).PitchInPixels, 128u);
    // One level: the level's own size, rounded to 256 bytes (512 for YV12).
    ResourceDesc one = d;
    one.mips = 1;
    Record single(one);
    ASSERT_EQ(single.layOut(ls.server), CORE_OK);
    EXPECT_EQ(single.sub(0).RowPitch, 1280u);
    EXPECT_EQ(single.sub(0).SlicePitch, 1280u * 200);
}

TEST(RmPitch, BorderedChainsRoundTheirWidthUp) {
    LayoutServer ls;
    // x = w - 2 -> rounded width: 2 -> 4, 4 -> 8, 6 -> 16, 9 -> 16, 12 -> 32, 98 -> 256.
    const uint32_t cases[][2] = {{4, 4}, {6, 8}, {8, 16}, {11, 16}, {14, 32}, {100, 256}};
    for (const auto& c : cases) {
        ResourceDesc d;
        d.width = d.height = c[0];
        d.mips = 2;
        d.usage = RM_USAGE_SHADER_RESOURCE | RM_USAGE_HW_LINEAR;
        d.format = HSF_R8_UNORM;
        Record rec(d);
        rec.r->bBorder = 1;
        ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
        uint32_t row = 0, slice = 0;
        rmiCalcHwLinearPitch_v7q(ls.server, rec.r, 0, &row, &slice);
        EXPECT_EQ(slice / row, c[1]) << "width " << c[0];
    }
}

TEST(RmLayout, TiledStructuredBuffersAreStoredIn32ElementGroups) {
    LayoutServer ls;
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_BUFFER;
    d.width = 1000;
    d.format = HSF_R8_UNORM;
    d.flags = RM_FLAG_STRUCTURED | RM_FLAG_UAV;
    d.stride = 12;
    ls.server->apiKind = CIL2_API_VIDEO;  // structured buffers stay linear only for GL and OpenCL
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_TRUE(rmIsTiled(rec.r));
    EXPECT_EQ(rec.size(), 1280u);  // round256(96 elements x 12 bytes)
    d.stride = 0;
    Record noStride(d);
    EXPECT_EQ(noStride.layOut(ls.server), CORE_ERR_FAILED);
}

TEST(RmLayout, ArraySlicesOfALevelFollowEachOther) {
    LayoutServer ls;
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    d.width = d.height = 64;
    d.mips = 2;
    d.array = 3;
    d.flags = RM_FLAG_FORCE_LINEAR;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    const uint32_t level0 = 256 * 64, level1 = 256 * 32;
    // Records are slice x levels + level; placement runs levels outer.
    EXPECT_EQ(rec.sub(0).pSliceInfo[0].SliceOffset, 0u);
    EXPECT_EQ(rec.sub(2).pSliceInfo[0].SliceOffset, level0);
    EXPECT_EQ(rec.sub(4).pSliceInfo[0].SliceOffset, 2 * level0);
    EXPECT_EQ(rec.sub(1).pSliceInfo[0].SliceOffset, 3 * level0);
    EXPECT_EQ(rec.sub(5).pSliceInfo[0].SliceOffset, 3 * level0 + 2 * level1);
    EXPECT_EQ(rec.sub(5).pSliceInfo[0].SliceIndex, 2u);
    EXPECT_EQ(rec.size(), 3 * (level0 + level1));
    ASSERT_EQ(rmiCalcResourceLayout_SliceMajor_v7q(ls.server, rec.r), CORE_OK);
    EXPECT_EQ(rec.sub(1).pSliceInfo[0].SliceOffset, level0);
    EXPECT_EQ(rec.sub(2).pSliceInfo[0].SliceOffset, level0 + level1);
}

TEST(RmLayout, CompressibleSubresourcesAreLargeOrAlone) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = d.height = 1024;
    d.mips = 3;
    d.usage = RM_USAGE_RENDER_TARGET;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_NE(rec.r->HwCompressFormat, 0u);
    EXPECT_TRUE(rec.sub(0).SubFlags & RM_SUB_COMPRESSIBLE);   // 4 MB
    EXPECT_TRUE(rec.sub(1).SubFlags & RM_SUB_COMPRESSIBLE);   // 1 MB = 16 tiles
    EXPECT_FALSE(rec.sub(2).SubFlags & RM_SUB_COMPRESSIBLE);  // 256 KB
    d.mips = 1;
    d.width = d.height = 64;
    Record alone(d);
    ASSERT_EQ(alone.layOut(ls.server), CORE_OK);
    EXPECT_TRUE(alone.sub(0).SubFlags & RM_SUB_COMPRESSIBLE);
}

TEST(RmLayout, SharedLayoutSubresourcesCopyTheFirstAndCountAllocations) {
    LayoutServer ls;
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    d.width = d.height = 32;
    d.array = 4;
    d.usage = RM_USAGE_SHADER_RESOURCE | RM_USAGE_SHARED_LAYOUT;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(rec.sub(i).pSliceInfo, rec.sub(0).pSliceInfo);
        EXPECT_EQ((rec.sub(i).SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT, i);
        EXPECT_EQ(rec.sub(i).RowPitch, rec.sub(0).RowPitch);
    }
}

// ---------------------------------------------------------------------------
// Linear or tiled.

struct DecisionCase {
    const char* what;
    uint32_t dimension;
    uint32_t mips;
    Hw_Surf_Format format;
    uint64_t flags;
    uint64_t usage;
    uint32_t samples;
    bool hwLinear;
    bool tiled;
};

TEST(RmDecision, LinearOrTiledByUsageDimensionAndFormat) {
    const uint64_t SR = RM_USAGE_SHADER_RESOURCE;
    const DecisionCase cases[] = {
        {"2D texture", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, 0, SR, 0, false, true},
        {"2D prefer linear", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_PREFER_LINEAR, 0, true,
         false},
        {"2D prefer linear with mips", RESOURCE_DIMENSION_2D, 3, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_PREFER_LINEAR, 0,
         false, true},
        {"2D always linear with mips", RESOURCE_DIMENSION_2D, 3, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_HW_LINEAR, 0,
         true, false},
        {"2D persistent map", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_PERSISTENT_MAP, 0, true,
         false},
        {"2D persistent map, depth", RESOURCE_DIMENSION_2D, 1, HSF_D32_FLOAT, 0,
         RM_USAGE_DEPTH | RM_USAGE_PERSISTENT_MAP, 0, false, true},
        {"2D block format, prefer linear", RESOURCE_DIMENSION_2D, 1, HSF_BC1_UNORM, 0, SR | RM_USAGE_PREFER_LINEAR, 0,
         false, true},
        {"2D keep linear", RESOURCE_DIMENSION_2D, 3, HSF_R8G8B8A8_UNORM, RM_FLAG_KEEP_LINEAR, SR, 0, true, false},
        {"2D packed depth-stencil", RESOURCE_DIMENSION_2D, 1, HSF_D24_UNORM_S8_UINT, 0,
         RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS, 0, true, false},
        {"3D prefer linear", RESOURCE_DIMENSION_3D, 1, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_PREFER_LINEAR, 0, false,
         true},
        {"1D texture", RESOURCE_DIMENSION_1D, 1, HSF_R8G8B8A8_UNORM, 0, SR, 0, true, false},
        {"1D multisampled", RESOURCE_DIMENSION_1D, 1, HSF_R8G8B8A8_UNORM, 0, RM_USAGE_RENDER_TARGET, 4, false, true},
        {"1D array depth", RESOURCE_DIMENSION_1D_ARRAY, 1, HSF_D32_FLOAT, 0, RM_USAGE_DEPTH, 0, false, true},
        {"cube", RESOURCE_DIMENSION_CUBE, 1, HSF_R8G8B8A8_UNORM, 0, SR | RM_USAGE_PERSISTENT_MAP, 0, false, true},
        {"buffer", RESOURCE_DIMENSION_BUFFER, 1, HSF_R8_UNORM, 0, 0, 0, true, false},
        {"structured buffer on GL", RESOURCE_DIMENSION_BUFFER, 1, HSF_R8_UNORM, RM_FLAG_STRUCTURED, 0, 0, true, false},
        {"force linear", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, RM_FLAG_FORCE_LINEAR | RM_FLAG_TILED, SR, 0,
         false, false},
        {"imported, prefer linear", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, RM_FLAG_IMPORTED,
         SR | RM_USAGE_PREFER_LINEAR, 0, true, false},
        {"imported as the caller says", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, RM_FLAG_IMPORTED | RM_FLAG_TILED,
         SR, 0, false, true},
        {"linear shadow", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, 1ull << RM_FLAG_SHADOW_KIND_SHIFT, SR, 0, true,
         false},
        {"linear shadow with copied rows", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM,
         1ull << RM_FLAG_SHADOW_KIND_SHIFT, SR | RM_USAGE_SHADOW_OPTION_42, 0, false, false},
        {"tiled shadow", RESOURCE_DIMENSION_2D, 1, HSF_R8G8B8A8_UNORM, 2ull << RM_FLAG_SHADOW_KIND_SHIFT, SR, 0, false,
         true},
        {"video NV12", RESOURCE_DIMENSION_2D, 1, HSF_NV12, RM_FLAG_VIDEO, SR, 0, true, false},
        {"video NV12 asked tiled", RESOURCE_DIMENSION_2D, 1, HSF_NV12, RM_FLAG_VIDEO | RM_FLAG_TILED, SR, 0, false,
         true},
        {"YV12", RESOURCE_DIMENSION_2D, 1, HSF_YV12, 0, SR, 0, true, false},
    };
    for (const DecisionCase& c : cases) {
        LayoutServer ls;
        ResourceDesc d;
        d.dimension = c.dimension;
        d.mips = c.mips;
        d.width = d.height = 64;
        d.array = c.dimension == RESOURCE_DIMENSION_CUBE ? 6 : 1;
        d.format = c.format;
        d.flags = c.flags;
        d.usage = c.usage;
        d.samples = c.samples;
        Record rec(d);
        ASSERT_EQ(rmiSetupResourceStructure_v7q(ls.server, rec.r), CORE_OK);
        ASSERT_EQ(rmiUpdateResourceInfo_v7q(ls.server, rec.r), CORE_OK);  // format flags, then the choice
        EXPECT_EQ((rec.r->Flags & RM_FLAG_HW_LINEAR_PITCH) != 0, c.hwLinear) << c.what;
        EXPECT_EQ(rmIsTiled(rec.r), c.tiled) << c.what;
    }
}

TEST(RmDecision, TheVideoDeviceCreationWordKeepsItsSurfacesLinear) {
    LayoutServer ls;
    ResourceDesc d;
    d.format = HSF_NV12;
    d.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
    d.width = d.height = 64;
    Record rec(d);
    ls.server->VideoCreateWord = 1;
    rmiDecideLinearOrTiled_v7q(ls.server, rec.r);
    EXPECT_FALSE(rmIsTiled(rec.r));
    EXPECT_TRUE(rec.r->Flags & RM_FLAG_HW_LINEAR_PITCH);
}

// ---------------------------------------------------------------------------
// The private block and the small helpers.

TEST(RmPrivateSize, VolumesCountTheirHalvingSlices) {
    const uint32_t slice = sizeof(RM_SLICEINFO_V7Q);
    RMARG_CALC_V7Q volume{0, RM_USAGE_SHADER_RESOURCE, 0, 3, 5, RESOURCE_DIMENSION_3D, HSF_R8G8B8A8_UNORM, 1};
    RMARG_CALC_V7Q flat = volume;
    flat.Depth = 1;
    // 16x16x5 with 3 levels: 8 + 4 + 2 slice records against 3.
    EXPECT_EQ(rmCalcPrivateResourceSize_v7q(nullptr, &volume) - rmCalcPrivateResourceSize_v7q(nullptr, &flat),
              11 * slice);
    RMARG_CALC_V7Q ds = flat;
    ds.Usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL;
    RMARG_CALC_V7Q packed = ds;
    packed.Usage |= RM_USAGE_PACKED_DS;
    EXPECT_GT(rmCalcPrivateResourceSize_v7q(nullptr, &ds),
              rmCalcPrivateResourceSize_v7q(nullptr, &packed) + sizeof(RM_RESOURCE_V7Q));
    RMARG_CALC_V7Q pre = flat;
    pre.Flags = RM_FLAG_PREALLOCATED;
    EXPECT_LT(rmCalcPrivateResourceSize_v7q(nullptr, &pre), rmCalcPrivateResourceSize_v7q(nullptr, &flat));
    EXPECT_EQ(rmCalcPrivateResourceSize_v7q(nullptr, nullptr), 0u);
    EXPECT_EQ(rmCalcPrivateHeapSize_v7q(), 304u);
}

TEST(RmPrivateSize, SetUpPointsIntoTheBlockAndKeepsTheHead) {
    LayoutServer ls;
    ResourceDesc d;
    d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_RENDER_TARGET | RM_USAGE_COUNTER;
    d.format = HSF_D32_FLOAT;
    d.mips = 2;
    d.width = d.height = 8;
    Record rec(d);
    rec.r->pShadow = reinterpret_cast<RM_RESOURCE_V7Q*>(0x1234);  // stale, after the head
    ASSERT_EQ(rmiSetupResourceStructure_v7q(ls.server, rec.r), CORE_OK);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(rec.r);
    auto inside = [&](const void* p) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return q > base && q < base + rec.r->PrivateSize;
    };
    EXPECT_EQ(rec.r->pShadow, nullptr);
    EXPECT_EQ(rec.r->Width, 8u);
    EXPECT_TRUE(inside(rec.r->pSubResourceInfo));
    EXPECT_TRUE(inside(rec.sub(1).pSliceInfo));
    EXPECT_TRUE(inside(rec.r->pAllocation));
    EXPECT_TRUE(inside(rec.r->pSyncInfo));
    EXPECT_TRUE(inside(rec.r->pRtSlot));
    EXPECT_TRUE(inside(rec.r->pCounterEntry));
    ASSERT_TRUE(inside(rec.r->ppStencilResource));
    RM_RESOURCE_V7Q* stencil = *rec.r->ppStencilResource;
    ASSERT_TRUE(inside(stencil));
    EXPECT_TRUE(inside(stencil->pSubResourceInfo));
    EXPECT_TRUE(inside(stencil->pAllocation));
    EXPECT_TRUE(inside(stencil->pSyncInfo));
}

TEST(RmHelpers, PowersOfTwoPackedFormatsAndLevels) {
    ResourceDesc d;
    d.width = 64;
    d.height = 48;
    Record rec(d);
    EXPECT_EQ(rmIsNP2Resource_v7q(rec.r, RESOURCE_DIMENSION_2D), 1u);
    EXPECT_EQ(rmIsNP2Resource_v7q(rec.r, RESOURCE_DIMENSION_1D), 0u);  // width only
    EXPECT_EQ(rmIsNP2Resource_v7q(rec.r, RESOURCE_DIMENSION_BUFFER), 0u);
    rec.r->Height = 64;
    rec.r->Depth = 3;
    EXPECT_EQ(rmIsNP2Resource_v7q(rec.r, RESOURCE_DIMENSION_2D_ARRAY), 0u);
    EXPECT_EQ(rmIsNP2Resource_v7q(rec.r, RESOURCE_DIMENSION_3D), 1u);
    for (uint32_t f : {48u, 49u, 129u, 130u, 402u, 403u, 404u}) EXPECT_EQ(rmIsPackedFormat_v7q(f), 1u) << f;
    EXPECT_EQ(rmIsPackedFormat_v7q(HSF_D32_FLOAT), 0u);
    EXPECT_EQ(rmGetMaxMipLevels_v7q(RESOURCE_DIMENSION_2D, 300, 200, 1000), 9u);
    EXPECT_EQ(rmGetMaxMipLevels_v7q(RESOURCE_DIMENSION_3D, 300, 200, 1000), 10u);
    EXPECT_EQ(rmGetMaxMipLevels_v7q(RESOURCE_DIMENSION_2D, 1, 1, 1), 1u);
}

TEST(RmHelpers, VideoFormatsOnChipsThatLackVideoUse) {
    LayoutServer ls;
    ResourceDesc d;
    d.format = HSF_NV12;
    Record rec(d);
    EXPECT_EQ(rmiIsFormatForVideoUse(ls.server, rec.r), 1u);
    ls.setChip(9);
    EXPECT_EQ(rmiIsFormatForVideoUse(ls.server, rec.r), 0u);
    rec.r->Format = HSF_R8G8B8A8_UNORM;
    EXPECT_EQ(rmiIsFormatForVideoUse(ls.server, rec.r), 1u);
}

TEST(RmHelpers, L2InvalidationMaskCoversTheRange) {
    EXPECT_EQ(rmiCalcInvL2CacheMask_v7q(0x1000, 0x10), 0xFFFFFF00u);  // inside one 256-byte line
    EXPECT_EQ(rmiCalcInvL2CacheMask_v7q(0x1000, 0x100), 0xFFFFFE00u);
    EXPECT_EQ(rmiCalcInvL2CacheMask_v7q(0x10F0, 0x20), 0xFFFFFE00u);
    EXPECT_EQ(rmiCalcInvL2CacheMask_v7q(0x1F00, 0x200), 0xFFFFC000u);
}

TEST(RmHelpers, AutoClearRangesBecomeRowRectangles) {
    CIL2_RECT r[3];
    auto same = [](const CIL2_RECT& a, CIL2_RECT b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    ASSERT_EQ(rmiCalcRectsForAutoClear(r, 10, 0, 12, 17), 1u);  // inside row 1
    EXPECT_TRUE(same(r[0], {2, 1, 7, 2}));
    ASSERT_EQ(rmiCalcRectsForAutoClear(r, 10, 0, 12, 45), 3u);
    EXPECT_TRUE(same(r[0], {0, 4, 5, 5}));                      // the tail row
    EXPECT_TRUE(same(r[1], {2, 1, 10, 2}));                     // the head row
    EXPECT_TRUE(same(r[2], {0, 2, 10, 4}));                     // whole rows between
    ASSERT_EQ(rmiCalcRectsForAutoClear(r, 10, 0, 12, 25), 2u);  // head row meets the tail row
    EXPECT_TRUE(same(r[0], {0, 2, 5, 3}));
    EXPECT_TRUE(same(r[1], {2, 1, 10, 2}));
    ASSERT_EQ(rmiCalcRectsForAutoClear(r, 10, 0, 20, 40), 1u);  // whole rows only
    EXPECT_TRUE(same(r[0], {0, 2, 10, 4}));
    ASSERT_EQ(rmiCalcRectsForAutoClear(r, 0, 0, 3, 9), 1u);
    EXPECT_TRUE(same(r[0], {3, 0, 9, 1}));
}

}  // namespace
