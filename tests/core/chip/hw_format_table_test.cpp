// The surface-format table: rows others rely on, and properties that hold for
// every row.
#include "core/chip/hw_format_table.h"

#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <string>
#include <vector>

namespace {

struct ListedFormat {
    uint32_t value;
    const char* name;  // null for values without a format
};

const std::vector<ListedFormat>& listedFormats() {
    static const std::vector<ListedFormat> list = {
#define LIST_ROW(value, name, ...) {value, "HSF_" #name},
#define LIST_SKIP(value, bits) {value, nullptr},
        HSF_FORMAT_LIST(LIST_ROW, LIST_SKIP)
#undef LIST_ROW
#undef LIST_SKIP
    };
    return list;
}

const HW_SURF_FORMAT_INFO& rowOf(uint32_t f) { return g_HwFormatTable[f]; }
bool isBlock(uint32_t f) { return rowOf(f).bBlockCompressed || rowOf(f).bASTC; }

TEST(HwFormatList, ValuesAreDenseAndNamesUnique) {
    std::vector<int> seen(HSF_FORMAT_COUNT, 0);
    std::set<std::string> names;
    size_t named = 0;
    for (const ListedFormat& f : listedFormats()) {
        ASSERT_LT(f.value, HSF_FORMAT_COUNT);
        ++seen[f.value];
        if (f.name) {
            ++named;
            EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
        }
    }
    for (uint32_t v = 0; v < HSF_FORMAT_COUNT; ++v) {
        EXPECT_EQ(seen[v], 1) << "value " << v;
    }
    // 131, 232, 251, 292-320 and 417 carry no format.
    EXPECT_EQ(named, HSF_FORMAT_COUNT - 3 - 29 - 1);
}

TEST(HwFormatList, EnumeratorsMatchTheirValues) {
    EXPECT_EQ(HSF_UNKNOWN, 0u);
    EXPECT_EQ(HSF_R32G32B32A32_FLOAT, 4u);
    EXPECT_EQ(HSF_D24_UNORM, 134u);
    EXPECT_EQ(HSF_NV12, 195u);
    EXPECT_EQ(HSF_RGBA_ASTC_4X4, 321u);
    EXPECT_EQ(HSF_RGBA_ASTC_6x6x6_SRGB, 378u);
    EXPECT_EQ(HSF_BC6H_TYPELESS, 416u);
}

// Rows that other modules depend on, column by column.
struct KnownRow {
    Hw_Surf_Format format;
    uint32_t mapped, fmt2d, suppressAlpha, ds, compress, mask;
    uint8_t rt, unorm, srgb, fp32, yuy2, bc, astc;
    uint8_t bw, bh, bd, channelClass;
    uint32_t bits, uav;
};

const KnownRow kKnownRows[] = {
    // format                       mapped 2D  noA  ds cmp mask rt un sr fp yu bc as bw bh bd cls bits uav
    {HSF_R32G32B32A32_FLOAT, 4, 4, 399, 0, 2, 15, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16, 128, 0},
    {HSF_R8G8B8A8_UNORM, 86, 86, 88, 0, 2, 15, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 32, 9},
    {HSF_B8G8R8A8_UNORM, 89, 89, 91, 0, 4, 15, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 32, 9},
    {HSF_B8G8R8X8_UNORM, 91, 89, 0, 0, 4, 23, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 32, 15},
    {HSF_D32_FLOAT, 121, 121, 0, 8, 15, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 32, 0},
    {HSF_D24_UNORM_S8_UINT, 121, 121, 0, 5, 18, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 32, 15},
    {HSF_NV12, 195, 195, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 15},
    {HSF_YUY2, 194, 194, 0, 0, 10, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16, 15},
    {HSF_BC1_UNORM, 24, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 4, 1, 0, 64, 15},
    {HSF_RGBA_ASTC_6x6x6_SRGB, 4, 4, 0, 0, 0, 15, 0, 0, 1, 0, 0, 0, 1, 6, 6, 6, 0, 128, 15},
};

class HwFormatKnownRow : public ::testing::TestWithParam<KnownRow> {};

TEST_P(HwFormatKnownRow, ColumnsAsTheHardwareExpects) {
    const KnownRow& k = GetParam();
    const HW_SURF_FORMAT_INFO& r = rowOf(k.format);
    EXPECT_EQ(r.MappedDstFormat, k.mapped);
    EXPECT_EQ(rmGetHwSurfFormatMappedDstFormat_v7q(k.format), k.mapped);
    EXPECT_EQ(r.Format2D, k.fmt2d);
    EXPECT_EQ(rmGetHwSurfFormatSuppressAlphaFormat_v7q(k.format), k.suppressAlpha);
    EXPECT_EQ(rmGetHwSurfFormatCompatibleDsFmt_v7q(k.format), k.ds);
    EXPECT_EQ(rmGetHwSurfFormatCompressFmt_v7q(k.format), k.compress);
    EXPECT_EQ(rmGetHwSurfFormatChannelMask_v7q(k.format), k.mask);
    EXPECT_EQ(rmGetHwSurfFormatbRtSupport_v7q(k.format), k.rt);
    EXPECT_EQ(rmGetHwSurfFormatbUnorm_v7q(k.format), k.unorm);
    EXPECT_EQ(rmGetHwSurfFormatbSnorm_v7q(k.format), 0u);
    EXPECT_EQ(rmGetHwSurfFormatbSrgb_v7q(k.format), k.srgb);
    EXPECT_EQ(rmGetHwSurfFormatbFP32Mode_v7q(k.format), k.fp32);
    EXPECT_EQ(rmGetHwSurfFormatbYUY2_v7q(k.format), k.yuy2);
    EXPECT_EQ(rmGetHwSurfFormatbBlockCompressed_v7q(k.format), k.bc);
    EXPECT_EQ(rmGetHwSurfFormatbASTC_v7q(k.format), k.astc);
    EXPECT_EQ(rmGetHwSurfFormatbTypeless_v7q(k.format), 0u);
    EXPECT_EQ(rmGetHwSurfFormatb96bpp_v7q(k.format), 0u);
    EXPECT_EQ(rmGetHwSurfFormatBlockWidth_v7q(k.format), k.bw);
    EXPECT_EQ(rmGetHwSurfFormatBlockHeight_v7q(k.format), k.bh);
    EXPECT_EQ(r.BlockDepth, k.bd);
    EXPECT_EQ(r.ChannelClass, k.channelClass);
    EXPECT_EQ(r.Reserved, 0);
    EXPECT_EQ(BitCountTable[k.format], k.bits);
    EXPECT_EQ(UavFmtTable[k.format], k.uav);
}

std::string formatName(const ::testing::TestParamInfo<KnownRow>& info) {
    for (const ListedFormat& f : listedFormats())
        if (f.value == info.param.format && f.name) return f.name;
    return "value" + std::to_string(info.param.format);
}

INSTANTIATE_TEST_SUITE_P(Rows, HwFormatKnownRow, ::testing::ValuesIn(kKnownRows), formatName);

TEST(HwFormatTable, BitCountsOfSpecialRows) {
    const struct {
        uint32_t format;
        uint32_t bits;
    } cases[] = {
        {HSF_UNKNOWN, 8},                                                      // lays out like an 8-bit format
        {HSF_NV12, 8},       {HSF_P010, 16},      {HSF_R32G32B32_FLOAT, 128},  // 96-bit formats are stored as 128
        {HSF_R1_UNORM, 1},   {HSF_S1_UINT, 1},    {HSF_A4_UNORM, 4},
        {HSF_S4_UINT, 4},    {131, 32},           {232, 16},
        {251, 32},           {417, 128},          {HSF_BC3_UNORM, 128},
        {HSF_BC4_UNORM, 64}, {HSF_RGB8_ETC2, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BitCountTable[c.format], c.bits) << "format " << c.format;
    }
}

TEST(HwFormatTable, FormatsWithoutALayoutHaveNoBits) {
    std::vector<uint32_t> zero = {HSF_ZL1,
                                  HSF_YCRCB_MB_8_422,
                                  HSF_YCRCB_MB_8_420,
                                  HSF_YCRCB_MB_16_422,
                                  HSF_I12_UNORM,
                                  HSF_I4_UNORM,
                                  HSF_L12_UNORM,
                                  HSF_L12_A12_UNORM,
                                  HSF_L12_A4_UNORM,
                                  HSF_L4_UNORM,
                                  HSF_L4_A4_UNORM,
                                  HSF_L6_A2_UNORM,
                                  HSF_R8G8B8_SRGB,
                                  265,
                                  266,
                                  267,
                                  268,
                                  270,
                                  272,
                                  275,
                                  279,
                                  280,
                                  281,
                                  282,
                                  335,
                                  336,
                                  352,
                                  365,
                                  366,
                                  367,
                                  368};
    for (uint32_t v = 292; v <= 320; ++v) zero.push_back(v);
    for (uint32_t f : zero) {
        EXPECT_EQ(BitCountTable[f], 0u) << "format " << f;
    }
}

TEST(HwFormatTable, UnnamedValuesHaveEmptyRows) {
    for (const ListedFormat& f : listedFormats()) {
        if (f.name) continue;
        const HW_SURF_FORMAT_INFO& r = rowOf(f.value);
        EXPECT_EQ(r.MappedDstFormat, 0u) << f.value;
        EXPECT_EQ(r.ChannelMask, 0) << f.value;
        EXPECT_EQ(r.bRtSupport, 0) << f.value;
        EXPECT_EQ(UavFmtTable[f.value], HSF_UAV_NONE) << f.value;
        EXPECT_EQ(SurfFmtModeTable[f.value], 0u) << f.value;
    }
}

TEST(HwFormatTable, BlockSizesAgreeWithBitCounts) {
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const HW_SURF_FORMAT_INFO& r = rowOf(f);
        EXPECT_LE(r.bBlockCompressed + r.bASTC + r.bYUY2, 1) << f;
        if (isBlock(f)) {
            EXPECT_TRUE(BitCountTable[f] == 64 || BitCountTable[f] == 128) << f;
            EXPECT_GE(r.BlockWidth, 3) << f;
            EXPECT_GE(r.BlockHeight, 3) << f;
            EXPECT_GE(r.BlockDepth, 1) << f;
            if (r.bBlockCompressed) {
                EXPECT_EQ(r.BlockDepth, 1) << f;
                // Raw block copies go through a colour format of the block's size.
                EXPECT_EQ(BitCountTable[r.MappedDstFormat], BitCountTable[f]) << f;
            }
        } else {
            EXPECT_EQ(r.BlockWidth + r.BlockHeight + r.BlockDepth, 0) << f;
        }
        if (r.b96bpp) {
            EXPECT_EQ(BitCountTable[f], 128u) << f;
        }
        if (r.bYUY2) {
            EXPECT_TRUE(BitCountTable[f] == 16 || BitCountTable[f] == 32) << f;
        }
    }
}

TEST(HwFormatTable, MappedFormatsAreConcreteAndKeepTheElementSize) {
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const HW_SURF_FORMAT_INFO& r = rowOf(f);
        const uint32_t m = r.MappedDstFormat;
        ASSERT_LT(m, HSF_FORMAT_COUNT) << f;
        EXPECT_EQ(rowOf(m).MappedDstFormat, m) << f << " maps to a format that maps on";
        EXPECT_EQ(rowOf(m).bTypeless, 0) << f;
        // Typeless views and copies reinterpret bits, so the size must hold; a
        // depth layout maps to its depth plane only.
        if (r.bTypeless && r.CompatibleDsFmt == 0) {
            EXPECT_EQ(BitCountTable[m], BitCountTable[f]) << f;
        }
        const bool bgrx = f == HSF_B8G8R8X8_UNORM || f == HSF_B8G8R8X8_TYPELESS || f == HSF_B8G8R8X8_UNORM_SRGB;
        if (!bgrx) {
            EXPECT_EQ(r.Format2D, m) << f;
        }
    }
    EXPECT_EQ(rowOf(HSF_B8G8R8X8_TYPELESS).Format2D, uint32_t(HSF_B8G8R8A8_UNORM));
    EXPECT_EQ(rowOf(HSF_B8G8R8X8_UNORM_SRGB).Format2D, uint32_t(HSF_B8G8R8A8_UNORM_SRGB));
    EXPECT_EQ(rowOf(HSF_D24_UNORM).MappedDstFormat, uint32_t(HSF_R32_FLOAT));
}

TEST(HwFormatTable, SuppressAlphaNamesTheSameLayoutWithoutAlpha) {
    int pairs = 0;
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const uint32_t s = rowOf(f).SuppressAlphaFormat;
        if (s == 0) continue;
        ++pairs;
        ASSERT_LT(s, HSF_FORMAT_COUNT);
        EXPECT_TRUE(rmFormatHasAlphaChannel_v7q(Hw_Surf_Format(f))) << f;
        EXPECT_FALSE(rmFormatHasAlphaChannel_v7q(Hw_Surf_Format(s))) << f;
        EXPECT_EQ(rowOf(s).ChannelMask, (rowOf(f).ChannelMask & ~HSF_CHANNEL_A) | HSF_CHANNEL_X) << f;
        EXPECT_EQ(BitCountTable[s], BitCountTable[f]) << f;
        EXPECT_EQ(rowOf(s).SuppressAlphaFormat, 0u) << f;
    }
    EXPECT_GT(pairs, 0);
}

// A view whose sRGB decoding is skipped reads the stored values through the
// linear twin: every sRGB block format has one of the same block, size and
// kind; every linear format is its own.
TEST(HwFormatTable, SrgbBlockFormatsHaveLinearTwins) {
    int twins = 0;
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const HW_SURF_FORMAT_INFO& r = rowOf(f);
        const uint32_t linear = hwFormatWithoutSrgb(f);
        if (!r.bSrgb) {
            EXPECT_EQ(linear, f) << f;
            continue;
        }
        if (!isBlock(f)) continue;
        ++twins;
        ASSERT_NE(linear, f) << f;
        ASSERT_LT(linear, HSF_FORMAT_COUNT) << f;
        const HW_SURF_FORMAT_INFO& l = rowOf(linear);
        EXPECT_FALSE(l.bSrgb) << f;
        EXPECT_EQ(l.bBlockCompressed, r.bBlockCompressed) << f;
        EXPECT_EQ(l.bASTC, r.bASTC) << f;
        EXPECT_EQ(BitCountTable[linear], BitCountTable[f]) << f;
        EXPECT_EQ(l.BlockWidth, r.BlockWidth) << f;
        EXPECT_EQ(l.BlockHeight, r.BlockHeight) << f;
        EXPECT_EQ(l.BlockDepth, r.BlockDepth) << f;
    }
    EXPECT_EQ(twins, 5 + 3 + 14 + 10);  // BC1-3 and the two BC7 rows, ETC2, ASTC 2D and volume
}

TEST(HwFormatTable, KindFlagsFollowTheNames) {
    for (const ListedFormat& f : listedFormats()) {
        if (!f.name) continue;
        const std::string n = f.name;
        const HW_SURF_FORMAT_INFO& r = rowOf(f.value);
        const bool block = isBlock(f.value);
        if (n.find("SRGB") != std::string::npos) {
            EXPECT_EQ(r.bSrgb, 1) << n;
        }
        if (n.find("_SNORM") != std::string::npos && !block) {
            EXPECT_EQ(r.bSnorm, 1) << n;
        }
        if (n.find("_UNORM") != std::string::npos && !block && !r.bYUY2 && n.find("VIDEO") == std::string::npos) {
            EXPECT_EQ(r.bUnorm, 1) << n;
        }
        EXPECT_FALSE(r.bUnorm && r.bSnorm) << n;
        if (n.find("ASTC_RESERVED") == std::string::npos && n.rfind("HSF_RGBA_ASTC", 0) == 0) {
            EXPECT_EQ(r.bASTC, 1) << n;
        }
        if (n.size() > 9 && n.compare(n.size() - 9, 9, "_TYPELESS") == 0 && n.find("UNORM") == std::string::npos &&
            n.find("FLOAT") == std::string::npos) {
            EXPECT_EQ(r.bTypeless, 1) << n;
        }
        if (r.bFP32Mode) {
            EXPECT_EQ(rmGetHwSurfFormatbFP32Mode_v7q(Hw_Surf_Format(r.MappedDstFormat)), 1u) << n;
        }
    }
}

TEST(HwFormatTable, ChannelClassFollowsRenderTargetChannels) {
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const HW_SURF_FORMAT_INFO& r = rowOf(f);
        const bool yuv420 = f == HSF_NV12 || f == HSF_P010 || f == HSF_P016 || f == HSF_YV12;
        if (yuv420) {
            EXPECT_EQ(r.ChannelClass, 8) << f;
            continue;
        }
        if (!r.bRtSupport) {
            EXPECT_EQ(r.ChannelClass, 0) << f;
            continue;
        }
        EXPECT_TRUE(r.ChannelClass == 0 || r.ChannelClass == 4 || r.ChannelClass == 8 || r.ChannelClass == 16) << f;
        if (r.ChannelClass == 16) {
            EXPECT_EQ(BitCountTable[f] % 32, 0u) << f;
        }
    }
    EXPECT_EQ(rowOf(HSF_R16G16B16A16_FLOAT).ChannelClass, 8);
    EXPECT_EQ(rowOf(HSF_R10G10B10A2_UNORM).ChannelClass, 8);
    EXPECT_EQ(rowOf(HSF_R8_UNORM).ChannelClass, 4);
    EXPECT_EQ(rowOf(HSF_B5G6R5_UNORM).ChannelClass, 0);
}

TEST(HwFormatTable, CompressionBaseCodesByFamily) {
    const struct {
        uint32_t format;
        uint32_t code;
    } cases[] = {
        {HSF_R8G8B8A8_UNORM, 2},
        {HSF_R32G32_FLOAT, 2},
        {HSF_B8G8R8A8_UNORM_SRGB, 4},
        {HSF_R10G10B10A2_UNORM, 5},
        {HSF_B10G10R10A2_UNORM, 6},
        {HSF_R11G11B10_FLOAT, 7},
        {HSF_B5G6R5_UNORM, 8},
        {HSF_B5G5R5A1_UNORM, 8},
        {HSF_NV12, 9},
        {HSF_YUYV, 10},
        {HSF_YUY2, 10},
        {HSF_YV12, 10},
        {HSF_G8R8_G8B8_UNORM, 10},
        {HSF_UYVY, 11},
        {HSF_R8G8_B8G8_UNORM, 11},
        {HSF_P010, 14},
        {HSF_D32_FLOAT, 15},
        {HSF_R32_UINT, 15},
        {HSF_R16G16B16A16_UNORM, 16},
        {HSF_R16_FLOAT, 17},
        {HSF_D16_UNORM, 17},
        {HSF_D24_UNORM_S8_UINT, 18},
        {HSF_BAYER, 35},
        {HSF_BAYER_12, 35},
        {HSF_R8_UNORM, 0},
        {HSF_BC7_UNORM, 0},
        {HSF_RGBA_ASTC_4X4, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rmGetHwSurfFormatCompressFmt_v7q(Hw_Surf_Format(c.format)), c.code) << "format " << c.format;
    }
}

TEST(HwFormatTable, DepthStencilLayoutCodes) {
    EXPECT_EQ(rmGetHwSurfFormatCompatibleDsFmt_v7q(HSF_D32_FLOAT), 8u);
    EXPECT_EQ(rmGetHwSurfFormatCompatibleDsFmt_v7q(HSF_D24_UNORM), 4u);
    EXPECT_EQ(rmGetHwSurfFormatCompatibleDsFmt_v7q(HSF_D24_UNORM_S8_UINT), 5u);
    EXPECT_EQ(rmGetHwSurfFormatCompatibleDsFmt_v7q(HSF_R8_UINT), 1u);
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        EXPECT_LE(rowOf(f).CompatibleDsFmt, 15u) << f;
    }
}

TEST(HwFormatTable, UnorderedAccessCodes) {
    size_t without = 0;
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        EXPECT_LE(UavFmtTable[f], HSF_UAV_NONE) << f;
        EXPECT_LE(SurfFmtModeTable[f], 15u) << f;
        without += UavFmtTable[f] == HSF_UAV_NONE;
        // Views replace typeless formats before they look the code up.
        if (rowOf(f).bTypeless) {
            EXPECT_EQ(UavFmtTable[f], HSF_UAV_NONE) << f;
        }
    }
    EXPECT_EQ(without, 358u);
    EXPECT_EQ(UavFmtTable[HSF_R8_UNORM], 9u);
    EXPECT_EQ(UavFmtTable[HSF_R8_UINT], 11u);
    EXPECT_EQ(UavFmtTable[HSF_R16G16B16A16_FLOAT], 1u);
}

TEST(HwFormatTable, AlphaAndWidthQuestions) {
    EXPECT_EQ(rmFormatHasAlphaChannel_v7q(HSF_B8G8R8X8_UNORM), 0u);
    EXPECT_EQ(rmGetChannelMask_v7q(HSF_B8G8R8X8_UNORM), 23u);
    EXPECT_EQ(rmFormatHasAlphaChannel_v7q(HSF_R8G8B8A8_UNORM), 1u);
    EXPECT_EQ(rmFormatHasAlphaChannel_v7q(HSF_A8_UNORM), 1u);
    EXPECT_EQ(rmIs96BppFormat_v7q(HSF_R32G32B32_FLOAT), 1u);
    EXPECT_EQ(rmIs96BppFormat_v7q(HSF_R32G32B32X32_FLOAT), 0u);
}

TEST(HwFormatTable, ValuesOutsideTheTableReadAsEmpty) {
    for (uint32_t f : {HSF_FORMAT_COUNT, 1000u, 0xFFFFFFFFu}) {
        const Hw_Surf_Format bad = Hw_Surf_Format(f);
        EXPECT_EQ(rmGetHwSurfFormatMappedDstFormat_v7q(bad), 0u);
        EXPECT_EQ(rmGetHwSurfFormatbRtSupport_v7q(bad), 0u);
        EXPECT_EQ(rmGetChannelMask_v7q(bad), 0u);
        EXPECT_EQ(rmFormatHasAlphaChannel_v7q(bad), 0u);
        EXPECT_EQ(rmIs96BppFormat_v7q(bad), 0u);
        EXPECT_EQ(rmGetEuBlendFormat_v7q(bad, HSF_UNKNOWN), 0u);
    }
}

TEST(EuBlendFormat, CodesByLayout) {
    const struct {
        uint32_t format;
        uint32_t code;
    } cases[] = {
        {HSF_R8G8B8A8_UNORM, 0},     // the fixed blender handles it
        {400, 0},                    // outside the shader-blended window
        {HSF_R32G32B32X32_UINT, 0},  // unlisted even though its family is
        {HSF_R8G8B8X8_SNORM, 1},
        {HSF_R8_UINT, 2},
        {HSF_R8G8_SINT, 3},
        {HSF_A16_UNORM, 6},
        {HSF_A2B10G10R10_SNORM, 7},
        {HSF_B10G11R11_FLOAT, 8},
        {HSF_R10G10B10X2_UINT, 9},
        {HSF_R16_SINT, 10},
        {HSF_R32G32B32X32_FLOAT, 13},
        {HSF_R32G32B32A32_FLOAT, 13},
        {HSF_R32_UINT, 24},
        {HSF_R32G32_SINT, 26},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rmGetEuBlendFormat_v7q(Hw_Surf_Format(c.format), HSF_UNKNOWN), c.code) << "format " << c.format;
        // The second format never changes the answer.
        EXPECT_EQ(rmGetEuBlendFormat_v7q(Hw_Surf_Format(c.format), HSF_R32_FLOAT), c.code);
    }
}

}  // namespace
