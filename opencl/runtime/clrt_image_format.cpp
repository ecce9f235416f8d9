// Image formats: the driver's format index of an OpenCL channel order and
// data type, the index's hardware surface format, the lists of supported
// formats, the substitute formats of bit-exact copies and unordered-access
// views, the float conversions and the packing of a fill colour into a
// format's bits.
#include <cmath>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/gl/clear_view.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kNone = CLRT_NO_IMAGE_FORMAT;

// The data types that have a column in the index table, in its order.
constexpr cl_channel_type kColumns[] = {
    CL_SNORM_INT8,   CL_UNORM_INT8,     CL_SIGNED_INT8, CL_UNSIGNED_INT8, CL_SNORM_INT16,    CL_UNORM_INT16,
    CL_SIGNED_INT16, CL_UNSIGNED_INT16, CL_HALF_FLOAT,  CL_SIGNED_INT32,  CL_UNSIGNED_INT32, CL_FLOAT,
};
constexpr uint32_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

struct IndexRow {
    cl_channel_order order, alias;  // alias: the padded order that shares the row
    uint32_t index[kColumnCount];
};
constexpr uint32_t N = kNone;
constexpr IndexRow kIndexRows[] = {
    {CL_R, CL_Rx, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {CL_A, CL_A, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {CL_INTENSITY, CL_INTENSITY, {24, 25, N, N, 26, 27, N, N, 28, N, N, 29}},
    {CL_LUMINANCE, CL_LUMINANCE, {30, 31, N, N, 32, 33, N, N, 34, N, N, 35}},
    {CL_RG, CL_RGx, {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}},
    {CL_RA, CL_RA, {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}},
    {CL_RGBA, CL_RGBA, {63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74}},
    {CL_ARGB, CL_ARGB, {75, 76, 77, 78, N, N, N, N, N, N, N, N}},
    {CL_BGRA, CL_BGRA, {79, 80, 81, 82, N, N, N, N, N, N, N, N}},
};

// Two-plane 4:2:0 video surfaces, a channel order of the driver's own.
constexpr cl_channel_order kOrderNv12 = 0xFFF0;

struct HardwarePair {
    uint32_t index;
    uint32_t format;
};
constexpr HardwarePair kHardwarePairs[] = {
    {0, HSF_R8_SNORM},
    {1, HSF_R8_UNORM},
    {2, HSF_R8_SINT},
    {3, HSF_R8_UINT},
    {4, HSF_R16_SNORM},
    {5, HSF_R16_UNORM},
    {6, HSF_R16_SINT},
    {7, HSF_R16_UINT},
    {8, HSF_R16_FLOAT},
    {9, HSF_R32_SINT},
    {10, HSF_R32_UINT},
    {11, HSF_R32_FLOAT},
    {13, HSF_A8_UNORM},
    {31, HSF_L8_UNORM},
    {33, HSF_L16_UNORM},
    {36, HSF_R8G8_SNORM},
    {37, HSF_R8G8_UNORM},
    {38, HSF_R8G8_SINT},
    {39, HSF_R8G8_UINT},
    {40, HSF_R16G16_SNORM},
    {41, HSF_R16G16_UNORM},
    {42, HSF_R16G16_SINT},
    {43, HSF_R16G16_UINT},
    {44, HSF_R16G16_FLOAT},
    {45, HSF_R32G32_SINT},
    {46, HSF_R32G32_UINT},
    {47, HSF_R32G32_FLOAT},
    {60, HSF_B5G6R5_UNORM},
    {61, HSF_B5G5R5X1_UNORM},
    {62, HSF_B10G10R10X2_UNORM},
    {63, HSF_R8G8B8A8_SNORM},
    {64, HSF_R8G8B8A8_UNORM},
    {65, HSF_R8G8B8A8_SINT},
    {66, HSF_R8G8B8A8_UINT},
    {67, HSF_R16G16B16A16_SNORM},
    {68, HSF_R16G16B16A16_UNORM},
    {69, HSF_R16G16B16A16_SINT},
    {70, HSF_R16G16B16A16_UINT},
    {71, HSF_R16G16B16A16_FLOAT},
    {72, HSF_R32G32B32A32_SINT},
    {73, HSF_R32G32B32A32_UINT},
    {74, HSF_R32G32B32A32_FLOAT},
    {80, HSF_B8G8R8A8_UNORM},
    // No channel order reaches 83 to 88; they stand in the list all the same.
    {83, HSF_R24_UNORM},
    {84, HSF_R24G24_UNORM},
    {85, HSF_R24G24B24A24_UNORM},
    {86, HSF_R10_UNORM},
    {87, HSF_R10G10_UNORM},
    {88, HSF_R10G10B10A10_UNORM},
    {89, HSF_R16_UNORM},
    {90, HSF_R32_FLOAT},
    {91, HSF_NV12},
};
static_assert(sizeof kHardwarePairs / sizeof kHardwarePairs[0] == 52);

// The supported lists: K for images kernels read and write, T for 2D images
// and 2D arrays, O (T without depth) for every other image type.
constexpr cl_image_format kListK[] = {
    {CL_R, CL_UNORM_INT8},      {CL_R, CL_SIGNED_INT8},      {CL_R, CL_SIGNED_INT16},      {CL_R, CL_SIGNED_INT32},
    {CL_R, CL_UNSIGNED_INT8},   {CL_R, CL_UNSIGNED_INT16},   {CL_R, CL_UNSIGNED_INT32},    {CL_R, CL_HALF_FLOAT},
    {CL_R, CL_FLOAT},           {CL_RGBA, CL_UNORM_INT8},    {CL_RGBA, CL_SIGNED_INT8},    {CL_RGBA, CL_SIGNED_INT16},
    {CL_RGBA, CL_SIGNED_INT32}, {CL_RGBA, CL_UNSIGNED_INT8}, {CL_RGBA, CL_UNSIGNED_INT16}, {CL_RGBA, CL_UNSIGNED_INT32},
    {CL_RGBA, CL_HALF_FLOAT},   {CL_RGBA, CL_FLOAT},
};
static_assert(sizeof kListK / sizeof kListK[0] == 18);

#define CLRT_TWELVE_TYPES(order)                                                                                \
    {order, CL_UNORM_INT8}, {order, CL_UNORM_INT16}, {order, CL_SNORM_INT8}, {order, CL_SNORM_INT16},           \
        {order, CL_SIGNED_INT8}, {order, CL_SIGNED_INT16}, {order, CL_SIGNED_INT32}, {order, CL_UNSIGNED_INT8}, \
        {order, CL_UNSIGNED_INT16}, {order, CL_UNSIGNED_INT32}, {order, CL_HALF_FLOAT}, {                       \
        order, CL_FLOAT                                                                                         \
    }

constexpr cl_image_format kListT[] = {
    CLRT_TWELVE_TYPES(CL_R),        {CL_DEPTH, CL_UNORM_INT16}, {CL_DEPTH, CL_FLOAT},
    CLRT_TWELVE_TYPES(CL_RG),       {CL_A, CL_UNORM_INT8},      {CL_LUMINANCE, CL_UNORM_INT8},
    {CL_LUMINANCE, CL_UNORM_INT16}, CLRT_TWELVE_TYPES(CL_RGBA), {CL_BGRA, CL_UNORM_INT8},
};
static_assert(sizeof kListT / sizeof kListT[0] == 42);

constexpr cl_image_format kListO[] = {
    CLRT_TWELVE_TYPES(CL_R),        CLRT_TWELVE_TYPES(CL_RG),   {CL_A, CL_UNORM_INT8},    {CL_LUMINANCE, CL_UNORM_INT8},
    {CL_LUMINANCE, CL_UNORM_INT16}, CLRT_TWELVE_TYPES(CL_RGBA), {CL_BGRA, CL_UNORM_INT8},
};
static_assert(sizeof kListO / sizeof kListO[0] == 40);
#undef CLRT_TWELVE_TYPES

struct FormatList {
    const cl_image_format* formats;
    uint32_t count;
};

FormatList selectList(cl_mem_flags flags, cl_mem_object_type imageType) {
    if (flags & CL_MEM_KERNEL_READ_AND_WRITE) return {kListK, 18};
    if ((imageType & ~cl_mem_object_type(2)) == CL_MEM_OBJECT_IMAGE2D) return {kListT, 42};
    return {kListO, 40};
}

// Written once by platform start-up, before any image exists; read-only after.
uint32_t g_hardwareFormatMap[CLRT_IMAGE_FORMAT_INDICES];
bool g_hardwareFormatMapBuilt = false;

struct Substitute {
    uint32_t from, to;
};

// Blits through the 3D engine do not keep the bits of half floats and signed
// normalised values; the signed-integer format of the same layout does.
constexpr Substitute kBitExactCopy[] = {
    {HSF_R16G16B16A16_FLOAT, HSF_R16G16B16A16_SINT},
    {HSF_R16G16B16A16_SNORM, HSF_R16G16B16A16_SINT},
    {HSF_R8G8B8A8_SNORM, HSF_R8G8B8A8_SINT},
    {HSF_R16G16_FLOAT, HSF_R16G16_SINT},
    {HSF_R16G16_SNORM, HSF_R16G16_SINT},
    {HSF_R8G8_SNORM, HSF_R8G8_SINT},
    {HSF_R16_FLOAT, HSF_R16_SINT},
    {HSF_R16_SNORM, HSF_R16_SINT},
    {HSF_B5G5R5X1_UNORM, HSF_B5G5R5A1_UNORM},
    {HSF_R8_SNORM, HSF_R8_SINT},
};

// Unordered-access views see swapped, padded and luminance formats as the
// plain red-first format of the same size.
constexpr Substitute kUavView[] = {
    {HSF_R10G10B10X2_UINT, HSF_R10G10B10A2_UINT},
    {HSF_R10G10B10X2_USCALE, HSF_R10G10B10A2_USCALE},
    {HSF_A2B10G10R10_USCALE, HSF_R10G10B10A2_USCALE},
    {HSF_R10G10B10X2_SNORM, HSF_R10G10B10A2_SNORM},
    {HSF_B10G10R10A2_SNORM, HSF_R10G10B10A2_SNORM},
    {HSF_A2B10G10R10_SNORM, HSF_R10G10B10A2_SNORM},
    {HSF_B10G10R10A2_UNORM, HSF_R10G10B10A2_UNORM},
    {HSF_B10G10R10X2_UNORM, HSF_R10G10B10A2_UNORM},
    {HSF_A2B10G10R10_UNORM, HSF_R10G10B10A2_UNORM},
    {HSF_R10G10B10X2_UNORM, HSF_R10G10B10A2_UNORM},
    {HSF_A2B10G10R10_SSCALE, HSF_R10G10B10A2_SSCALE},
    {HSF_R8G8B8X8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_B8G8R8A8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_B8G8R8X8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_X8R8G8B8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_X8B8G8R8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_A8R8G8B8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_A8B8G8R8_UNORM, HSF_R8G8B8A8_UNORM},
    {HSF_B8G8R8A8_UNORM_SRGB, HSF_R8G8B8A8_UNORM_SRGB},
    {HSF_B8G8R8X8_UNORM_SRGB, HSF_R8G8B8A8_UNORM_SRGB},
    {HSF_R8G8B8X8_UNORM_SRGB, HSF_R8G8B8A8_UNORM_SRGB},
    {HSF_B5G6R5_UNORM, HSF_R5G6B5_UNORM},
    {HSF_B5G5R5X1_UNORM, HSF_R5G5B5A1_UNORM},
    {HSF_B5G5R5A1_UNORM, HSF_R5G5B5A1_UNORM},
    {HSF_A1B5G5R5_UNORM, HSF_R5G5B5A1_UNORM},
    {HSF_A1R5G5B5_UNORM, HSF_R5G5B5A1_UNORM},
    {HSF_R5G5B5X1_UNORM, HSF_R5G5B5A1_UNORM},
    {HSF_B4G4R4A4_UNORM, HSF_R4G4B4A4_UNORM},
    {HSF_B4G4R4X4_UNORM, HSF_R4G4B4A4_UNORM},
    {HSF_A4B4G4R4_UNORM, HSF_R4G4B4A4_UNORM},
    {HSF_A4R4G4B4_UNORM, HSF_R4G4B4A4_UNORM},
    {HSF_R4G4B4X4_UNORM, HSF_R4G4B4A4_UNORM},
    {HSF_L16_UNORM, HSF_R16_UNORM},
    {HSF_L8_UNORM, HSF_R8_UNORM},
    {HSF_R8G8B8X8_SNORM, HSF_R8G8B8A8_SNORM},
    {HSF_R8G8B8X8_UINT, HSF_R8G8B8A8_UINT},
    {HSF_R8G8B8X8_SINT, HSF_R8G8B8A8_SINT},
    {HSF_R16G16B16X16_UNORM, HSF_R16G16B16A16_UNORM},
    {HSF_R16G16B16X16_SNORM, HSF_R16G16B16A16_SNORM},
    {HSF_R16G16B16X16_FLOAT, HSF_R16G16B16A16_FLOAT},
    {HSF_R16G16B16X16_UINT, HSF_R16G16B16A16_UINT},
    {HSF_R16G16B16X16_SINT, HSF_R16G16B16A16_SINT},
    {HSF_R32G32B32X32_FLOAT, HSF_R32G32B32A32_FLOAT},
    {HSF_R32G32B32X32_UINT, HSF_R32G32B32A32_UINT},
    {HSF_R32G32B32X32_SINT, HSF_R32G32B32A32_SINT},
};

uint32_t substitute(const Substitute* table, size_t count, uint32_t format) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].from == format) return table[i].to;
    return format;
}

// The fill colour's words as floats.
float asFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Nearest, ties to even, of a non-negative or negative value already scaled.
int64_t roundTiesToEven(double c) {
    const double down = std::floor(c);
    if (c - down == 0.5) return static_cast<int64_t>(std::fmod(down, 2.0) == 0.0 ? down : down + 1.0);
    return static_cast<int64_t>(std::floor(c + 0.5));
}

}  // namespace

extern "C" {

uint32_t clrtImageFormatToIndex(const cl_image_format* format) {
    if (!format) return kNone;
    const cl_channel_order order = format->image_channel_order;
    const cl_channel_type type = format->image_channel_data_type;
    if (order == kOrderNv12) return 91;
    if (order == CL_DEPTH) return type == CL_UNORM_INT16 ? 89 : type == CL_FLOAT ? 90 : kNone;
    if (order == CL_RGB || order == CL_RGBx) {
        if (type == CL_UNORM_SHORT_565) return 60;
        if (type == CL_UNORM_SHORT_555) return 61;
        if (type == CL_UNORM_INT_101010) return 62;
        return kNone;
    }
    for (const IndexRow& row : kIndexRows) {
        if (order != row.order && order != row.alias) continue;
        for (uint32_t column = 0; column < kColumnCount; ++column)
            if (kColumns[column] == type) return row.index[column];
        return kNone;
    }
    return kNone;
}

cl_int clrtGetSupportedImageFormats(ClContext*, uint32_t, cl_mem_flags flags, cl_mem_object_type imageType,
                                    cl_uint capacity, cl_image_format* formats, cl_uint* count) {
    const FormatList list = selectList(flags, imageType);
    if (formats)
        for (uint32_t i = 0; i < list.count && i < capacity; ++i) formats[i] = list.formats[i];
    if (count) *count = list.count;
    return CL_SUCCESS;
}

cl_int clrtIsImageFormatSupported(ClContext*, uint32_t, cl_mem_flags flags, cl_mem_object_type imageType,
                                  const cl_image_format* format) {
    if (format->image_channel_order == kOrderNv12 && format->image_channel_data_type == CL_UNORM_INT8) return 1;
    const FormatList list = selectList(flags, imageType);
    for (uint32_t i = 0; i < list.count; ++i)
        if (std::memcmp(&list.formats[i], format, sizeof *format) == 0) return 1;
    return 0;
}

int clrtInitHardwareFormatMap(void) {
    if (g_hardwareFormatMapBuilt) return 1;
    for (uint32_t i = 0; i < CLRT_IMAGE_FORMAT_INDICES; ++i) {
        bool found = false;
        g_hardwareFormatMap[i] = HSF_UNKNOWN;
        for (const HardwarePair& pair : kHardwarePairs) {
            if (pair.index != i) continue;
            if (found) return 0;
            found = true;
            g_hardwareFormatMap[i] = pair.format;
        }
    }
    g_hardwareFormatMapBuilt = true;
    return 1;
}

const uint32_t* g_clrtHardwareFormatMap = nullptr;

void clrtSelectImageFormatTable(const ClDeviceCore* core) {
    if (!core || core->chipVariant < 1 || core->chipVariant > 4) return;
    // Its result is not looked at: the pair list names every index once,
    // which a test holds.
    clrtInitHardwareFormatMap();
    g_clrtHardwareFormatMap = g_hardwareFormatMap;
}

uint16_t clrtFloatToHalf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    const uint32_t s = (b >> 16) & 0x8000;
    const uint32_t m = b & 0x7FFFFFFF;
    if ((b & 0x7F800000) == 0x7F800000) {
        if ((b & 0x7FFFFF) == 0) return static_cast<uint16_t>(s | 0x7C00);
        return static_cast<uint16_t>(s | 0x7C00 | (((b >> 13) | (b >> 3) | b) & 0x3FF));
    }
    // Finite values past the largest half saturate; nothing finite becomes
    // an infinity. Rounding is toward zero.
    if (m > 0x477FE000) return static_cast<uint16_t>(s | 0x7BFF);
    if (m > 0x387FFFFF) return static_cast<uint16_t>(s | ((m - 0x38000000) >> 13));
    const uint32_t k = 113 - (m >> 23);
    if (k > 23) return static_cast<uint16_t>(s);
    return static_cast<uint16_t>(s | ((((b & 0x7FFFFF) | 0x800000) >> k) >> 13));
}

uint32_t clrtFloatToSnorm(uint32_t bits, float x) {
    const int64_t scale = static_cast<int64_t>(static_cast<uint64_t>(std::ldexp(1.0f, int(bits) - 1))) - 1;
    if (x >= 1.0f) return static_cast<uint32_t>(scale);
    if (x <= -1.0f) return static_cast<uint32_t>(-scale);
    if (std::isnan(x)) return 0;  // a NaN fill colour has no integer value
    return static_cast<uint32_t>(roundTiesToEven(static_cast<double>(scale) * x));
}

uint32_t clrtFloatToUnorm(uint32_t bits, float x) {
    const uint64_t scale = (uint64_t(1) << bits) - 1;
    if (x >= 1.0f) return static_cast<uint32_t>(scale);
    if (!(x > 0.0f)) return 0;
    return static_cast<uint32_t>(roundTiesToEven(static_cast<double>(scale) * x));
}

uint32_t clrtBitExactCopyFormat(uint32_t format) {
    return substitute(kBitExactCopy, sizeof kBitExactCopy / sizeof kBitExactCopy[0], format);
}

uint32_t clrtUavViewFormat(uint32_t format) {
    return substitute(kUavView, sizeof kUavView / sizeof kUavView[0], format);
}

uint32_t clrtViewDimension(uint32_t memObjectTypeBit) {
    switch (memObjectTypeBit) {
    case 0x4:
    case 0x4000: return 1;  // buffer, pipe
    case 0x200:
    case 0x2000: return 2;  // 1D image, 1D image buffer
    case 0x8:
    case 0x1000: return 3;  // 2D image, 2D image array
    case 0x10: return 4;    // 3D image
    case 0x800: return 8;   // 1D image array
    default: return 0;
    }
}

void clrtPackFillValue(const RM_RESOURCE_V7Q* resource, uint64_t enableRG, uint64_t enableBA, const uint32_t colour[4],
                       RM_CLEAR_ARG_V7Q* clear) {
    const uint32_t hwFormat = resource->Format;
    clear->ColorWriteMask = ((enableRG & 0xFFFFFFFF) ? 1u : 0u) | ((enableRG >> 32) ? 2u : 0u) |
                            ((enableBA & 0xFFFFFFFF) ? 4u : 0u) | ((enableBA >> 32) ? 8u : 0u);
    uint32_t* w = clear->Value;
    w[0] = w[1] = w[2] = w[3] = 0;
    const uint32_t R = colour[0], G = colour[1], B = colour[2], A = colour[3];
    const float r = asFloat(R), g = asFloat(G), b = asFloat(B), a = asFloat(A);
    auto un = [](uint32_t n, float v) { return clrtFloatToUnorm(n, v); };
    auto sn = [](uint32_t n, float v) { return clrtFloatToSnorm(n, v); };
    auto half = [](float v) { return uint32_t(clrtFloatToHalf(v)); };
    switch (hwFormat) {
    case HSF_R32G32B32A32_FLOAT:
    case HSF_R32G32B32A32_UINT:
    case HSF_R32G32B32A32_SINT: w[0] = R, w[1] = G, w[2] = B, w[3] = A; break;
    case HSF_R32G32B32_FLOAT: w[0] = R, w[1] = G, w[2] = B; break;
    case HSF_R32G32_FLOAT:
    case HSF_R32G32_UINT:
    case HSF_R32G32_SINT: w[0] = R, w[1] = G; break;
    case HSF_R16G16B16A16_FLOAT: w[0] = half(r) | half(g) << 16, w[1] = half(b) | half(a) << 16; break;
    case HSF_R16G16B16A16_UNORM: w[0] = un(16, r) | un(16, g) << 16, w[1] = un(16, b) | un(16, a) << 16; break;
    case HSF_R16G16B16A16_SNORM:
        w[0] = (sn(16, r) & 0xFFFF) | sn(16, g) << 16, w[1] = (sn(16, b) & 0xFFFF) | sn(16, a) << 16;
        break;
    case HSF_R16G16B16A16_UINT:
    case HSF_R16G16B16A16_SINT: w[0] = (R & 0xFFFF) | G << 16, w[1] = (B & 0xFFFF) | A << 16; break;
    case HSF_R10G10B10A2_UNORM: w[0] = un(10, r) | un(10, g) << 10 | un(10, b) << 20 | un(2, a) << 30; break;
    case HSF_B10G10R10A2_UNORM:
    case HSF_B10G10R10X2_UNORM: w[0] = un(10, b) | un(10, g) << 10 | un(10, r) << 20 | un(2, a) << 30; break;
    case HSF_R10G10_UNORM: w[0] = un(10, r) | un(10, g) << 16; break;
    case HSF_R10G10B10A10_UNORM: w[0] = un(10, r) | un(10, g) << 16, w[1] = un(10, b) | un(10, a) << 16; break;
    case HSF_R8G8B8A8_UNORM: w[0] = un(8, r) | un(8, g) << 8 | un(8, b) << 16 | un(8, a) << 24; break;
    case HSF_R8G8B8A8_SNORM:
        w[0] = (sn(8, r) & 0xFF) | (sn(8, g) & 0xFF) << 8 | (sn(8, b) & 0xFF) << 16 | sn(8, a) << 24;
        break;
    case HSF_B8G8R8A8_UNORM: w[0] = un(8, b) | un(8, g) << 8 | un(8, r) << 16 | un(8, a) << 24; break;
    case HSF_R8G8B8A8_UINT:
    case HSF_R8G8B8A8_SINT: w[0] = (R & 0xFF) | (G & 0xFF) << 8 | (B & 0xFF) << 16 | A << 24; break;
    case HSF_R16G16_FLOAT: w[0] = half(r) | half(g) << 16; break;
    case HSF_R16G16_UNORM: w[0] = (un(16, r) & 0xFFFF) | (un(16, g) & 0xFFFF) << 16; break;
    case HSF_R16G16_SNORM: w[0] = (sn(16, r) & 0xFFFF) | (sn(16, g) & 0xFFFF) << 16; break;
    case HSF_R16G16_UINT:
    case HSF_R16G16_SINT: w[0] = (R & 0xFFFF) | G << 16; break;
    case HSF_D32_FLOAT:
    case HSF_R32_FLOAT:
    case HSF_R32_UINT:
    case HSF_R32_SINT: w[0] = R; break;
    case HSF_R8G8_UNORM: w[0] = (un(8, r) & 0xFF) | (un(8, g) & 0xFF) << 8; break;
    case HSF_R8G8_SNORM: w[0] = (sn(8, r) & 0xFF) | (sn(8, g) & 0xFF) << 8; break;
    case HSF_R8G8_UINT:
    case HSF_R8G8_SINT: w[0] = (R & 0xFF) | (G & 0xFF) << 8; break;
    case HSF_R16_FLOAT: w[0] = half(r); break;
    case HSF_D16_UNORM:
    case HSF_R16_UNORM:
    case HSF_L16_UNORM: w[0] = un(16, r); break;
    case HSF_R16_SNORM: w[0] = sn(16, r) & 0xFFFF; break;
    case HSF_R16_UINT:
    case HSF_R16_SINT: w[0] = R & 0xFFFF; break;
    case HSF_B5G6R5_UNORM: w[0] = un(5, b) | un(6, g) << 5 | un(5, r) << 11; break;
    case HSF_B5G5R5A1_UNORM: w[0] = un(5, b) | un(5, g) << 5 | un(5, r) << 10 | un(1, a) << 15; break;
    case HSF_A1B5G5R5_UNORM: w[0] = un(1, a) | un(5, b) << 1 | un(5, g) << 6 | un(5, r) << 11; break;
    case HSF_B4G4R4A4_UNORM: w[0] = un(4, b) | un(4, g) << 4 | un(4, r) << 8 | un(4, a) << 12; break;
    case HSF_A4B4G4R4_UNORM: w[0] = un(4, a) | un(4, b) << 4 | un(4, g) << 8 | un(4, r) << 12; break;
    case HSF_R10_UNORM: w[0] = un(10, r); break;
    case HSF_R8_UNORM:
    case HSF_L8_UNORM: w[0] = un(8, r); break;
    case HSF_A8_UNORM: w[0] = un(8, a); break;
    case HSF_R8_SNORM: w[0] = sn(8, r) & 0xFF; break;
    case HSF_R8_UINT:
    case HSF_R8_SINT: w[0] = R & 0xFF; break;
    // No OpenCL format reaches the 24-bit formats; each channel keeps the
    // low 12 bits of its 24-bit value.
    case HSF_R24_UNORM: w[0] = un(24, r) & 0xFFF; break;
    case HSF_R24G24_UNORM: w[0] = un(24, r) & 0xFFF, w[1] = un(24, g) & 0xFFF; break;
    case HSF_R24G24B24A24_UNORM:
        w[0] = un(24, r) & 0xFFF, w[1] = un(24, g) & 0xFFF, w[2] = un(24, b) & 0xFFF, w[3] = un(24, a) & 0xFFF;
        break;
    default: break;
    }
}

}  // extern "C"
