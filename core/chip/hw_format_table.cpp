// Per-format tables of the chip, expanded from the one format list.
#include "core/chip/hw_format_table.h"

#include <array>

namespace {

// Kind flags as the format list writes them.
enum : uint32_t {
    Rt = 1u << 0,
    Bc = 1u << 1,
    Yuy2 = 1u << 2,
    B96 = 1u << 3,
    Unorm = 1u << 4,
    Snorm = 1u << 5,
    Srgb = 1u << 6,
    Typeless = 1u << 7,
    Fp32 = 1u << 8,
    Astc = 1u << 9,
    TwoPlane = 1u << 10,
};

constexpr uint8_t bit(uint32_t flags, uint32_t f) { return (flags & f) ? 1 : 0; }

constexpr HW_SURF_FORMAT_INFO makeRow(uint32_t mapped, uint32_t fmt2d, uint32_t suppressAlpha, uint32_t ds,
                                      uint32_t compress, uint32_t mask, uint32_t flags, uint32_t bw, uint32_t bh,
                                      uint32_t bd, uint32_t channelClass) {
    return HW_SURF_FORMAT_INFO{mapped,
                               fmt2d,
                               suppressAlpha,
                               ds,
                               compress,
                               uint8_t(mask),
                               bit(flags, Rt),
                               bit(flags, Bc),
                               bit(flags, Yuy2),
                               bit(flags, B96),
                               bit(flags, Unorm),
                               bit(flags, Snorm),
                               bit(flags, Srgb),
                               bit(flags, Typeless),
                               bit(flags, Fp32),
                               bit(flags, Astc),
                               uint8_t(bw),
                               uint8_t(bh),
                               uint8_t(bd),
                               uint8_t(channelClass),
                               0};
}

// Row order must equal the format value: every table is indexed by it.
constexpr uint32_t kListOrder[] = {
#define HSF_ORDER_ROW(value, ...) value,
#define HSF_ORDER_SKIP(value, bits) value,
    HSF_FORMAT_LIST(HSF_ORDER_ROW, HSF_ORDER_SKIP)
#undef HSF_ORDER_ROW
#undef HSF_ORDER_SKIP
};

constexpr bool listIsDense() {
    if (sizeof(kListOrder) / sizeof(kListOrder[0]) != HSF_FORMAT_COUNT) return false;
    for (uint32_t i = 0; i < HSF_FORMAT_COUNT; ++i)
        if (kListOrder[i] != i) return false;
    return true;
}
static_assert(listIsDense(), "the format list must hold every value 0-417 once, in order");

constexpr HW_SURF_FORMAT_INFO kZeroRow{};

// Kinds that the 36-byte record has no room for, by format value.
constexpr uint32_t kFlags[] = {
#define HSF_FLAGS_ROW(value, name, mapped, fmt2d, suppress, ds, compress, mask, flags, ...) flags,
#define HSF_FLAGS_SKIP(value, bits) 0,
    HSF_FORMAT_LIST(HSF_FLAGS_ROW, HSF_FLAGS_SKIP)
#undef HSF_FLAGS_ROW
#undef HSF_FLAGS_SKIP
};

inline const HW_SURF_FORMAT_INFO& row(Hw_Surf_Format format) {
    return format < HSF_FORMAT_COUNT ? g_HwFormatTable[format] : kZeroRow;
}

// Shader-side blend codes: the fixed blender cannot take these layouts.
struct EuBlendEntry {
    Hw_Surf_Format format;
    uint8_t code;
};
constexpr EuBlendEntry kEuBlendFormats[] = {
    {HSF_R8G8B8A8_SNORM, 1},
    {HSF_R8G8_SNORM, 1},
    {HSF_R8_SNORM, 1},
    {HSF_R8G8B8X8_SNORM, 1},
    {HSF_R8G8B8A8_UINT, 2},
    {HSF_R8G8_UINT, 2},
    {HSF_R8_UINT, 2},
    {HSF_R8G8B8X8_UINT, 2},
    {HSF_R8G8B8A8_SINT, 3},
    {HSF_R8G8_SINT, 3},
    {HSF_R8_SINT, 3},
    {HSF_R8G8B8X8_SINT, 3},
    {HSF_R16G16B16A16_UNORM, 6},
    {HSF_R10G10B10A2_UNORM, 6},
    {HSF_B10G10R10A2_UNORM, 6},
    {HSF_A2B10G10R10_UNORM, 6},
    {HSF_R16G16_UNORM, 6},
    {HSF_R16_UNORM, 6},
    {HSF_A16_UNORM, 6},
    {HSF_R16G16B16X16_UNORM, 6},
    {HSF_R16G16B16A16_SNORM, 7},
    {HSF_R10G10B10A2_SNORM, 7},
    {HSF_B10G10R10A2_SNORM, 7},
    {HSF_A2B10G10R10_SNORM, 7},
    {HSF_R16G16_SNORM, 7},
    {HSF_R16_SNORM, 7},
    {HSF_R16G16B16X16_SNORM, 7},
    {HSF_R16G16B16A16_FLOAT, 8},
    {HSF_R11G11B10_FLOAT, 8},
    {HSF_B10G11R11_FLOAT, 8},
    {HSF_R16G16_FLOAT, 8},
    {HSF_R16_FLOAT, 8},
    {HSF_R16G16B16X16_FLOAT, 8},
    {HSF_R16G16B16A16_UINT, 9},
    {HSF_R10G10B10A2_UINT, 9},
    {HSF_R10G10B10X2_UINT, 9},
    {HSF_R16G16_UINT, 9},
    {HSF_R16_UINT, 9},
    {HSF_R16G16B16A16_SINT, 10},
    {HSF_R10G10B10A2_SINT, 10},
    {HSF_R16G16_SINT, 10},
    {HSF_R16_SINT, 10},
    {HSF_R32G32B32A32_FLOAT, 13},
    {HSF_R32G32_FLOAT, 13},
    {HSF_R32_FLOAT, 13},
    {HSF_R32G32B32X32_FLOAT, 13},
    {HSF_R32G32B32A32_UINT, 24},
    {HSF_R32G32_UINT, 24},
    {HSF_R32_UINT, 24},
    {HSF_R32G32B32A32_SINT, 26},
    {HSF_R32G32_SINT, 26},
    {HSF_R32_SINT, 26},
};

// Only this window of formats is ever blended in the shader.
constexpr uint32_t kEuBlendFirst = 4;
constexpr uint32_t kEuBlendLast = 399;

constexpr std::array<uint8_t, HSF_FORMAT_COUNT> makeEuBlendTable() {
    std::array<uint8_t, HSF_FORMAT_COUNT> t{};
    for (const EuBlendEntry& e : kEuBlendFormats) t[e.format] = e.code;
    return t;
}
constexpr std::array<uint8_t, HSF_FORMAT_COUNT> kEuBlendTable = makeEuBlendTable();

}  // namespace

extern "C" {

constexpr HW_SURF_FORMAT_INFO g_HwFormatTable[HSF_FORMAT_COUNT] = {
#define HSF_INFO_ROW(value, name, mapped, fmt2d, suppress, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, \
                     mode)                                                                                        \
    makeRow(mapped, fmt2d, suppress, ds, compress, mask, flags, bw, bh, bd, cls),
#define HSF_INFO_SKIP(value, bits) HW_SURF_FORMAT_INFO{},
    HSF_FORMAT_LIST(HSF_INFO_ROW, HSF_INFO_SKIP)
#undef HSF_INFO_ROW
#undef HSF_INFO_SKIP
};

constexpr uint32_t BitCountTable[HSF_FORMAT_COUNT] = {
#define HSF_BITS_ROW(value, name, mapped, fmt2d, suppress, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, \
                     mode)                                                                                        \
    bits,
#define HSF_BITS_SKIP(value, bits) bits,
    HSF_FORMAT_LIST(HSF_BITS_ROW, HSF_BITS_SKIP)
#undef HSF_BITS_ROW
#undef HSF_BITS_SKIP
};

constexpr uint32_t UavFmtTable[HSF_FORMAT_COUNT] = {
#define HSF_UAV_ROW(value, name, mapped, fmt2d, suppress, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, mode) \
    uav,
#define HSF_UAV_SKIP(value, bits) HSF_UAV_NONE,
    HSF_FORMAT_LIST(HSF_UAV_ROW, HSF_UAV_SKIP)
#undef HSF_UAV_ROW
#undef HSF_UAV_SKIP
};

constexpr uint32_t SurfFmtModeTable[HSF_FORMAT_COUNT] = {
#define HSF_MODE_ROW(value, name, mapped, fmt2d, suppress, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, \
                     mode)                                                                                        \
    mode,
#define HSF_MODE_SKIP(value, bits) 0,
    HSF_FORMAT_LIST(HSF_MODE_ROW, HSF_MODE_SKIP)
#undef HSF_MODE_ROW
#undef HSF_MODE_SKIP
};

uint32_t rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format format) { return row(format).MappedDstFormat; }
uint32_t rmGetHwSurfFormatSuppressAlphaFormat_v7q(Hw_Surf_Format format) { return row(format).SuppressAlphaFormat; }
uint32_t rmGetHwSurfFormatCompatibleDsFmt_v7q(Hw_Surf_Format format) { return row(format).CompatibleDsFmt; }
uint32_t rmGetHwSurfFormatCompressFmt_v7q(Hw_Surf_Format format) { return row(format).CompressFmt; }
uint32_t rmGetHwSurfFormatChannelMask_v7q(Hw_Surf_Format format) { return row(format).ChannelMask; }
uint32_t rmGetHwSurfFormatbRtSupport_v7q(Hw_Surf_Format format) { return row(format).bRtSupport; }
uint32_t rmGetHwSurfFormatbBlockCompressed_v7q(Hw_Surf_Format format) { return row(format).bBlockCompressed; }
uint32_t rmGetHwSurfFormatbYUY2_v7q(Hw_Surf_Format format) { return row(format).bYUY2; }
uint32_t rmGetHwSurfFormatb96bpp_v7q(Hw_Surf_Format format) { return row(format).b96bpp; }
uint32_t rmGetHwSurfFormatbUnorm_v7q(Hw_Surf_Format format) { return row(format).bUnorm; }
uint32_t rmGetHwSurfFormatbSnorm_v7q(Hw_Surf_Format format) { return row(format).bSnorm; }
uint32_t rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format format) { return row(format).bSrgb; }
uint32_t rmGetHwSurfFormatbTypeless_v7q(Hw_Surf_Format format) { return row(format).bTypeless; }
uint32_t rmGetHwSurfFormatbFP32Mode_v7q(Hw_Surf_Format format) { return row(format).bFP32Mode; }
uint32_t rmGetHwSurfFormatbASTC_v7q(Hw_Surf_Format format) { return row(format).bASTC; }
uint32_t rmGetHwSurfFormatBlockWidth_v7q(Hw_Surf_Format format) { return row(format).BlockWidth; }
uint32_t rmGetHwSurfFormatBlockHeight_v7q(Hw_Surf_Format format) { return row(format).BlockHeight; }

uint32_t rmGetChannelMask_v7q(Hw_Surf_Format format) { return row(format).ChannelMask; }
uint32_t rmFormatHasAlphaChannel_v7q(Hw_Surf_Format format) {
    return (row(format).ChannelMask & HSF_CHANNEL_A) ? 1 : 0;
}
uint32_t rmIs96BppFormat_v7q(Hw_Surf_Format format) { return row(format).b96bpp; }

uint32_t rmGetEuBlendFormat_v7q(Hw_Surf_Format format, Hw_Surf_Format /*secondFormat*/) {
    if (format < kEuBlendFirst || format > kEuBlendLast) return 0;
    return kEuBlendTable[format];
}

}  // extern "C"

bool hwFormatIsTwoPlane(uint32_t format) { return format < HSF_FORMAT_COUNT && (kFlags[format] & TwoPlane); }

uint32_t hwFormatWithoutSrgb(uint32_t format) {
    static constexpr struct {
        uint16_t srgb, linear;
    } kLinear[] = {{HSF_R8G8B8X8_UNORM_SRGB, HSF_R8G8B8X8_UNORM},
                   {HSF_R8G8B8A8_UNORM_SRGB, HSF_R8G8B8A8_UNORM},
                   {HSF_B8G8R8A8_UNORM_SRGB, HSF_B8G8R8A8_UNORM},
                   {HSF_B8G8R8X8_UNORM_SRGB, HSF_B8G8R8X8_UNORM},
                   {HSF_BC1_UNORM_SRGB, HSF_BC1_UNORM},
                   {HSF_BC2_UNORM_SRGB, HSF_BC2_UNORM},
                   {HSF_BC3_UNORM_SRGB, HSF_BC3_UNORM},
                   {HSF_BC7_UNORM_SRGB, HSF_BC7_UNORM},
                   {HSF_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, HSF_BC7_UNORM},
                   {HSF_SRGB8_ETC2, HSF_RGB8_ETC2},
                   {HSF_SRGB8_ALPHA8_ETC2_EAC, HSF_RGBA8_ETC2_EAC},
                   {HSF_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, HSF_RGB8_PUNCHTHROUGH_ALPHA1_ETC2}};
    for (const auto& l : kLinear)
        if (format == l.srgb) return l.linear;
    // The sRGB ASTC rows repeat the linear ones, the same extents in the
    // same order.
    if (format >= HSF_RGBA_ASTC_4X4_SRGB && format <= HSF_RGBA_ASTC_12X12_SRGB)
        return format - HSF_RGBA_ASTC_4X4_SRGB + HSF_RGBA_ASTC_4X4;
    if (format >= HSF_RGBA_ASTC_3x3x3_SRGB && format <= HSF_RGBA_ASTC_6x6x6_SRGB)
        return format - HSF_RGBA_ASTC_3x3x3_SRGB + HSF_RGBA_ASTC_3x3x3;
    return format;
}
