// Image formats: the index of every channel order and data type, the index's
// hardware format and element size, the supported lists, the substitute
// formats, the float conversions against their edge values and the packing
// of fill colours.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "cl_fixture.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/gl/clear_view.h"

namespace {

uint32_t indexOf(cl_channel_order order, cl_channel_type type) {
    const cl_image_format format{order, type};
    return clrtImageFormatToIndex(&format);
}

std::set<uint32_t> indicesOfList(cl_mem_flags flags, cl_mem_object_type type) {
    cl_uint count = 0;
    EXPECT_EQ(clrtGetSupportedImageFormats(nullptr, 0, flags, type, 0, nullptr, &count), CL_SUCCESS);
    std::vector<cl_image_format> formats(count);
    EXPECT_EQ(clrtGetSupportedImageFormats(nullptr, 0, flags, type, count, formats.data(), nullptr), CL_SUCCESS);
    std::set<uint32_t> indices;
    for (const cl_image_format& f : formats) indices.insert(clrtImageFormatToIndex(&f));
    EXPECT_EQ(indices.size(), count) << "no format twice in a list";
    return indices;
}

TEST(ClrtImageFormat, IndexOfEveryOrderAndType) {
    struct Case {
        cl_channel_order order;
        cl_channel_type type;
        uint32_t index;
    };
    const Case cases[] = {
        {CL_R, CL_SNORM_INT8, 0},
        {CL_Rx, CL_FLOAT, 11},  // Rx shares R's row
        {CL_A, CL_UNORM_INT8, 13},
        {CL_A, CL_UNSIGNED_INT32, 22},
        {CL_INTENSITY, CL_SNORM_INT8, 24},
        {CL_INTENSITY, CL_SIGNED_INT8, 92},  // no integer intensity
        {CL_INTENSITY, CL_FLOAT, 29},
        {CL_LUMINANCE, CL_UNORM_INT16, 33},
        {CL_LUMINANCE, CL_UNSIGNED_INT32, 92},
        {CL_RG, CL_HALF_FLOAT, 44},
        {CL_RGx, CL_SIGNED_INT32, 45},
        {CL_RA, CL_SNORM_INT8, 48},
        {CL_RA, CL_FLOAT, 59},
        {CL_RGBA, CL_SNORM_INT8, 63},
        {CL_RGBA, CL_FLOAT, 74},
        {CL_ARGB, CL_UNSIGNED_INT8, 78},
        {CL_ARGB, CL_UNORM_INT16, 92},
        {CL_BGRA, CL_UNORM_INT8, 80},
        {CL_BGRA, CL_FLOAT, 92},  // four-byte orders stop at 8-bit types
        {CL_RGB, CL_UNORM_SHORT_565, 60},
        {CL_RGBx, CL_UNORM_SHORT_565, 60},
        {CL_RGB, CL_UNORM_SHORT_555, 61},
        {CL_RGBx, CL_UNORM_INT_101010, 62},
        {CL_RGB, CL_UNORM_INT8, 92},
        {CL_R, CL_UNORM_SHORT_565, 92},  // packed types only with RGB
        {CL_DEPTH, CL_UNORM_INT16, 89},
        {CL_DEPTH, CL_FLOAT, 90},
        {CL_DEPTH, CL_UNORM_INT8, 92},
        {0xFFF0, CL_FLOAT, 91},  // the video order takes any type
        {CL_DEPTH_STENCIL, CL_UNORM_INT8, 92},
        {CL_sRGBA, CL_UNORM_INT8, 92},
        {CL_R, 0x10DF, 92},
        {CL_R, 0x10CF, 92},  // types outside the range
    };
    for (const Case& c : cases) EXPECT_EQ(indexOf(c.order, c.type), c.index) << std::hex << c.order << " " << c.type;
    EXPECT_EQ(clrtImageFormatToIndex(nullptr), 92u);
}

using ClrtImageFormatOps = cltest::ClDriver;

TEST_F(ClrtImageFormatOps, EveryIndexWithItsHardwareFormatSizeAndLists) {
    load();
    ASSERT_EQ(clrtInitHardwareFormatMap(), 1) << "the pair list names every index at most once";
    const std::set<uint32_t> listK = indicesOfList(CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE2D);
    const std::set<uint32_t> listT = indicesOfList(0, CL_MEM_OBJECT_IMAGE2D);
    const std::set<uint32_t> listO = indicesOfList(0, CL_MEM_OBJECT_IMAGE3D);
    struct Row {
        uint32_t index;
        uint32_t hardware;
        uint32_t bytes;  // one element
        bool k, t, o;    // in the kernel read-write, 2D and other lists
    };
    const Row rows[] = {
        {0, HSF_R8_SNORM, 1, 0, 1, 1},
        {1, HSF_R8_UNORM, 1, 1, 1, 1},
        {2, HSF_R8_SINT, 1, 1, 1, 1},
        {3, HSF_R8_UINT, 1, 1, 1, 1},
        {4, HSF_R16_SNORM, 2, 0, 1, 1},
        {5, HSF_R16_UNORM, 2, 0, 1, 1},
        {6, HSF_R16_SINT, 2, 1, 1, 1},
        {7, HSF_R16_UINT, 2, 1, 1, 1},
        {8, HSF_R16_FLOAT, 2, 1, 1, 1},
        {9, HSF_R32_SINT, 4, 1, 1, 1},
        {10, HSF_R32_UINT, 4, 1, 1, 1},
        {11, HSF_R32_FLOAT, 4, 1, 1, 1},
        {13, HSF_A8_UNORM, 1, 0, 1, 1},
        {31, HSF_L8_UNORM, 1, 0, 1, 1},
        {33, HSF_L16_UNORM, 2, 0, 1, 1},
        {36, HSF_R8G8_SNORM, 2, 0, 1, 1},
        {37, HSF_R8G8_UNORM, 2, 0, 1, 1},
        {38, HSF_R8G8_SINT, 2, 0, 1, 1},
        {39, HSF_R8G8_UINT, 2, 0, 1, 1},
        {40, HSF_R16G16_SNORM, 4, 0, 1, 1},
        {41, HSF_R16G16_UNORM, 4, 0, 1, 1},
        {42, HSF_R16G16_SINT, 4, 0, 1, 1},
        {43, HSF_R16G16_UINT, 4, 0, 1, 1},
        {44, HSF_R16G16_FLOAT, 4, 0, 1, 1},
        {45, HSF_R32G32_SINT, 8, 0, 1, 1},
        {46, HSF_R32G32_UINT, 8, 0, 1, 1},
        {47, HSF_R32G32_FLOAT, 8, 0, 1, 1},
        {60, HSF_B5G6R5_UNORM, 2, 0, 0, 0},
        {61, HSF_B5G5R5X1_UNORM, 2, 0, 0, 0},
        {62, HSF_B10G10R10X2_UNORM, 4, 0, 0, 0},
        {63, HSF_R8G8B8A8_SNORM, 4, 0, 1, 1},
        {64, HSF_R8G8B8A8_UNORM, 4, 1, 1, 1},
        {65, HSF_R8G8B8A8_SINT, 4, 1, 1, 1},
        {66, HSF_R8G8B8A8_UINT, 4, 1, 1, 1},
        {67, HSF_R16G16B16A16_SNORM, 8, 0, 1, 1},
        {68, HSF_R16G16B16A16_UNORM, 8, 0, 1, 1},
        {69, HSF_R16G16B16A16_SINT, 8, 1, 1, 1},
        {70, HSF_R16G16B16A16_UINT, 8, 1, 1, 1},
        {71, HSF_R16G16B16A16_FLOAT, 8, 1, 1, 1},
        {72, HSF_R32G32B32A32_SINT, 16, 1, 1, 1},
        {73, HSF_R32G32B32A32_UINT, 16, 1, 1, 1},
        {74, HSF_R32G32B32A32_FLOAT, 16, 1, 1, 1},
        {80, HSF_B8G8R8A8_UNORM, 4, 0, 1, 1},
        {83, HSF_R24_UNORM, 4, 0, 0, 0},
        {84, HSF_R24G24_UNORM, 8, 0, 0, 0},
        {85, HSF_R24G24B24A24_UNORM, 16, 0, 0, 0},
        {86, HSF_R10_UNORM, 2, 0, 0, 0},
        {87, HSF_R10G10_UNORM, 4, 0, 0, 0},
        {88, HSF_R10G10B10A10_UNORM, 8, 0, 0, 0},
        {89, HSF_R16_UNORM, 2, 0, 1, 0},  // depth: 2D images only
        {90, HSF_R32_FLOAT, 4, 0, 1, 0},
        {91, HSF_NV12, 1, 0, 0, 0},
    };
    ASSERT_NE(g_clrtHardwareFormatMap, nullptr) << "published at platform start-up";
    size_t next = 0;
    for (uint32_t index = 0; index <= 92; ++index) {
        SCOPED_TRACE(index);
        const bool listed = next < sizeof rows / sizeof rows[0] && rows[next].index == index;
        const Row row = listed ? rows[next++] : Row{index, HSF_UNKNOWN, 0, 0, 0, 0};
        EXPECT_EQ(g_clrtHardwareFormatMap[index], row.hardware);
        if (listed) {
            EXPECT_EQ(BitCountTable[row.hardware] / 8, row.bytes);
        }
        EXPECT_EQ(listK.count(index) == 1, row.k);
        EXPECT_EQ(listT.count(index) == 1, row.t);
        EXPECT_EQ(listO.count(index) == 1, row.o);
    }
    EXPECT_EQ(listK.size(), 18u);
    EXPECT_EQ(listT.size(), 42u);
    EXPECT_EQ(listO.size(), 40u);
}

TEST(ClrtImageFormat, ListsByFlagsAndImageType) {
    // Five entries asked of the 2D list: the first five of CL_R, and its length.
    cl_image_format five[6] = {};
    cl_uint count = 0;
    EXPECT_EQ(clrtGetSupportedImageFormats(nullptr, 0, 0, CL_MEM_OBJECT_IMAGE2D_ARRAY, 5, five, &count), CL_SUCCESS);
    EXPECT_EQ(count, 42u);
    const cl_channel_type firstTypes[] = {CL_UNORM_INT8, CL_UNORM_INT16, CL_SNORM_INT8, CL_SNORM_INT16, CL_SIGNED_INT8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(five[i].image_channel_order, cl_channel_order(CL_R));
        EXPECT_EQ(five[i].image_channel_data_type, firstTypes[i]);
    }
    EXPECT_EQ(five[5].image_channel_order, 0u) << "nothing past the capacity";

    struct Case {
        cl_mem_flags flags;
        cl_mem_object_type type;
        cl_image_format format;
        cl_int supported;
    };
    const Case cases[] = {
        {0, CL_MEM_OBJECT_IMAGE2D, {CL_DEPTH, CL_FLOAT}, 1},
        {0, CL_MEM_OBJECT_IMAGE2D_ARRAY, {CL_DEPTH, CL_UNORM_INT16}, 1},
        {0, CL_MEM_OBJECT_IMAGE3D, {CL_DEPTH, CL_FLOAT}, 0},  // other types have no depth
        {0, CL_MEM_OBJECT_IMAGE1D, {CL_BGRA, CL_UNORM_INT8}, 1},
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE2D, {CL_RG, CL_FLOAT}, 0},
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE2D, {CL_BGRA, CL_UNORM_INT8}, 0},
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE3D, {CL_RGBA, CL_HALF_FLOAT}, 1},
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE2D, {CL_R, CL_SNORM_INT8}, 0},
        {0, CL_MEM_OBJECT_IMAGE2D, {CL_RGB, CL_UNORM_SHORT_565}, 0},  // indexed, in no list
        {0, CL_MEM_OBJECT_IMAGE2D, {0xFFF0, CL_FLOAT}, 0},
        // The video format is supported whatever the flags and type.
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE3D, {0xFFF0, CL_UNORM_INT8}, 1},
        {0, CL_MEM_OBJECT_IMAGE1D_BUFFER, {0xFFF0, CL_UNORM_INT8}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clrtIsImageFormatSupported(nullptr, 0, c.flags, c.type, &c.format), c.supported)
            << std::hex << c.flags << " " << c.type << " " << c.format.image_channel_order << " "
            << c.format.image_channel_data_type;
}

TEST(ClrtImageFormat, ConversionsAtTheirEdges) {
    const float twoToMinus24 = 1.0f / 16777216.0f;
    struct Half {
        float x;
        uint16_t bits;
    };
    const Half halves[] = {
        {70000.0f, 0x7BFF},  // saturates, no infinity from a finite value
        {65504.0f, 0x7BFF},  // the largest half
        {-70000.0f, 0xFBFF},
        {1.0f, 0x3C00},
        {-0.0f, 0x8000},
        {0.0f, 0x0000},
        {twoToMinus24, 0x0001},  // the smallest half denormal
        {twoToMinus24 / 2, 0x0000},
        {6.103515625e-05f, 0x0400},  // 2^-14, the smallest normal
        {1.0009765625f, 0x3C01},
        {1.00048828125f, 0x3C00},  // half an ulp: rounds toward zero
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const Half& h : halves) EXPECT_EQ(clrtFloatToHalf(h.x), h.bits) << h.x;
    const uint16_t nan = clrtFloatToHalf(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0) << "a NaN stays a NaN";

    struct Norm {
        bool isSigned;
        uint32_t bits;
        float x;
        uint32_t value;
    };
    const Norm norms[] = {
        {false, 8, 0.5f, 128},  // 127.5 ties to the even 128
        {false, 2, 0.5f, 2},    // 1.5 ties to 2
        {false, 8, 1.5f, 255},
        {false, 8, -0.25f, 0},
        {false, 16, 1.0f, 65535},
        {false, 10, 0.25f, 256},  // 255.75
        {true, 8, -1.5f, uint32_t(-127)},
        {true, 8, 1.0f, 127},
        {true, 8, 0.5f, 64},  // 63.5 ties to 64
        {true, 8, -0.5f, uint32_t(-64)},
        {true, 16, -1.0f, uint32_t(-32767)},
        {true, 16, 0.0f, 0},
        {true, 8, NAN, 0},  // a NaN colour fills with 0
        {false, 8, NAN, 0},
    };
    for (const Norm& n : norms) {
        const uint32_t got = n.isSigned ? clrtFloatToSnorm(n.bits, n.x) : clrtFloatToUnorm(n.bits, n.x);
        EXPECT_EQ(got, n.value) << (n.isSigned ? "snorm" : "unorm") << n.bits << " of " << n.x;
    }
}

TEST(ClrtImageFormat, SubstituteFormatsAndViewDimensions) {
    struct Pair {
        uint32_t from, to;
    };
    const Pair copies[] = {
        {HSF_R16G16B16A16_FLOAT, HSF_R16G16B16A16_SINT},
        {HSF_R8G8B8A8_SNORM, HSF_R8G8B8A8_SINT},
        {HSF_R16_SNORM, HSF_R16_SINT},
        {HSF_B5G5R5X1_UNORM, HSF_B5G5R5A1_UNORM},
        {HSF_R8G8B8A8_UNORM, HSF_R8G8B8A8_UNORM},
        {HSF_R32_FLOAT, HSF_R32_FLOAT},  // kept
    };
    for (const Pair& p : copies) EXPECT_EQ(clrtBitExactCopyFormat(p.from), p.to) << p.from;
    const Pair views[] = {
        {HSF_B8G8R8A8_UNORM, HSF_R8G8B8A8_UNORM},
        {HSF_B8G8R8X8_UNORM_SRGB, HSF_R8G8B8A8_UNORM_SRGB},
        {HSF_A2B10G10R10_USCALE, HSF_R10G10B10A2_USCALE},
        {HSF_B10G10R10X2_UNORM, HSF_R10G10B10A2_UNORM},
        {HSF_L8_UNORM, HSF_R8_UNORM},
        {HSF_R16G16B16X16_SINT, HSF_R16G16B16A16_SINT},
        {HSF_R32G32B32X32_UINT, HSF_R32G32B32A32_UINT},
        {HSF_B5G6R5_UNORM, HSF_R5G6B5_UNORM},
        {HSF_R8G8B8A8_UNORM, HSF_R8G8B8A8_UNORM},
        {HSF_R32_FLOAT, HSF_R32_FLOAT},  // kept
    };
    for (const Pair& p : views) EXPECT_EQ(clrtUavViewFormat(p.from), p.to) << p.from;
    const Pair dimensions[] = {{0x4, 1},    {0x4000, 1}, {0x200, 2}, {0x2000, 2}, {0x8, 3},
                               {0x1000, 3}, {0x10, 4},   {0x800, 8}, {0x1, 0},    {0x20, 0}};
    for (const Pair& p : dimensions) EXPECT_EQ(clrtViewDimension(p.from), p.to) << std::hex << p.from;
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(ClrtImageFormat, FillColoursPackIntoTheFormatsBits) {
    const uint32_t half = bitsOf(0.5f), one = bitsOf(1.0f), zero = 0, quarter = bitsOf(0.25f);
    struct Case {
        uint32_t format;
        uint32_t colour[4];
        uint32_t value[4];
    };
    const Case cases[] = {
        // Only the low byte of 300 reaches the red byte.
        {HSF_R8G8B8A8_UINT, {300, 1, 2, 3}, {0x0302012C, 0, 0, 0}},
        {HSF_R32G32B32A32_FLOAT, {half, one, zero, quarter}, {half, one, zero, quarter}},
        {HSF_R32G32B32_FLOAT, {1, 2, 3, 4}, {1, 2, 3, 0}},
        {HSF_R32G32_SINT, {0xFFFFFFFF, 7, 3, 4}, {0xFFFFFFFF, 7, 0, 0}},
        // 0.5 as half is 0x3800, 1.0 0x3C00.
        {HSF_R16G16B16A16_FLOAT, {half, one, zero, half}, {0x3C003800, 0x38000000, 0, 0}},
        {HSF_R16G16B16A16_UNORM, {one, half, zero, one}, {0x8000FFFF, 0xFFFF0000, 0, 0}},
        {HSF_R16G16B16A16_UINT, {0x12345, 2, 3, 4}, {0x00022345, 0x00040003, 0, 0}},
        {HSF_R8G8B8A8_UNORM, {one, half, zero, quarter}, {0x400080FF, 0, 0, 0}},  // 63.75 -> 64
        {HSF_B8G8R8A8_UNORM, {one, half, zero, quarter}, {0x40FF8000, 0, 0, 0}},
        {HSF_R10G10B10A2_UNORM, {one, zero, one, one}, {0xFFF003FF, 0, 0, 0}},
        {HSF_B10G10R10X2_UNORM, {one, zero, zero, zero}, {0x3FF00000, 0, 0, 0}},
        {HSF_B5G6R5_UNORM, {one, zero, zero, zero}, {0xF800, 0, 0, 0}},
        {HSF_A1B5G5R5_UNORM, {zero, zero, zero, one}, {0x1, 0, 0, 0}},
        {HSF_R16_SNORM, {bitsOf(-1.0f), 0, 0, 0}, {0x8001, 0, 0, 0}},
        {HSF_R8_SNORM, {bitsOf(-1.0f), 0, 0, 0}, {0x81, 0, 0, 0}},
        {HSF_A8_UNORM, {zero, zero, zero, one}, {0xFF, 0, 0, 0}},
        {HSF_R32_UINT, {0xDEADBEEF, 1, 1, 1}, {0xDEADBEEF, 0, 0, 0}},
        {HSF_R24_UNORM, {one, 0, 0, 0}, {0xFFF, 0, 0, 0}},    // the low 12 bits of a 24-bit value
        {HSF_BC1_UNORM, {one, one, one, one}, {0, 0, 0, 0}},  // nothing for other formats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        RM_RESOURCE_V7Q resource{};
        resource.Format = static_cast<Hw_Surf_Format>(c.format);
        RM_CLEAR_ARG_V7Q clear{};
        std::memset(clear.Value, 0xAB, sizeof clear.Value);
        clrtPackFillValue(&resource, 0x100000001ull, 0x100000001ull, c.colour, &clear);
        EXPECT_EQ(clear.ColorWriteMask, 15u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(clear.Value[i], c.value[i]) << "word " << i;
    }
    // The write mask: one bit for each half of the two enable words.
    RM_RESOURCE_V7Q resource{};
    resource.Format = HSF_R8_UNORM;
    RM_CLEAR_ARG_V7Q clear{};
    const uint32_t colour[4] = {one, 0, 0, 0};
    clrtPackFillValue(&resource, 0x100000000ull, 0x1ull, colour, &clear);
    EXPECT_EQ(clear.ColorWriteMask, 0x6u);
}

TEST_F(ClrtImageFormatOps, TheDeviceAnswersThroughItsOperations) {
    load();
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    const cl_image_format rgba{CL_RGBA, CL_UNORM_INT8};
    EXPECT_EQ(ops.ImageFormatToIndex(&rgba), 64u);
    EXPECT_EQ(ops.IsImageFormatSupported(nullptr, 0, 0, CL_MEM_OBJECT_IMAGE2D, &rgba), 1);
    cl_uint count = 0;
    EXPECT_EQ(ops.GetSupportedImageFormats(nullptr, 0, 0, CL_MEM_OBJECT_IMAGE3D, 0, nullptr, &count), CL_SUCCESS);
    EXPECT_EQ(count, 40u);
    ASSERT_NE(g_clrtHardwareFormatMap, nullptr);
    EXPECT_EQ(g_clrtHardwareFormatMap[64], uint32_t(HSF_R8G8B8A8_UNORM));
}

}  // namespace
