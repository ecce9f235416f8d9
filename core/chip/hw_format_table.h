// The chip's surface formats and what the hardware knows about each of them.
//
// The rows live once, in hw_format_list.h; the enumeration, the 36-byte format
// records and the three parallel per-format tables are all expanded from it.
// The tables are indexed directly by the format value and shared read-only by
// every thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/hw_format_list.h"

enum Hw_Surf_Format : uint32_t {
#define HSF_ENUM_ROW(value, name, ...) HSF_##name = value,
#define HSF_ENUM_SKIP(value, bits)
    HSF_FORMAT_LIST(HSF_ENUM_ROW, HSF_ENUM_SKIP)
#undef HSF_ENUM_ROW
#undef HSF_ENUM_SKIP
};

// Number of format values, named or not (0-417).
constexpr uint32_t HSF_FORMAT_COUNT = 418;

// One format record. Other modules (the GL hardware layer among them) read
// fields at fixed byte offsets, so the layout is pinned below.
struct HW_SURF_FORMAT_INFO {
    uint32_t MappedDstFormat;
    uint32_t Format2D;
    uint32_t SuppressAlphaFormat;
    uint32_t CompatibleDsFmt;
    uint32_t CompressFmt;
    uint8_t ChannelMask;
    uint8_t bRtSupport;
    uint8_t bBlockCompressed;
    uint8_t bYUY2;
    uint8_t b96bpp;
    uint8_t bUnorm;
    uint8_t bSnorm;
    uint8_t bSrgb;
    uint8_t bTypeless;
    uint8_t bFP32Mode;
    uint8_t bASTC;
    uint8_t BlockWidth;
    uint8_t BlockHeight;
    uint8_t BlockDepth;
    uint8_t ChannelClass;
    uint8_t Reserved;
};
static_assert(sizeof(HW_SURF_FORMAT_INFO) == 36);
static_assert(offsetof(HW_SURF_FORMAT_INFO, Format2D) == 4);
static_assert(offsetof(HW_SURF_FORMAT_INFO, CompressFmt) == 16);
static_assert(offsetof(HW_SURF_FORMAT_INFO, ChannelMask) == 20);
static_assert(offsetof(HW_SURF_FORMAT_INFO, bUnorm) == 25);
static_assert(offsetof(HW_SURF_FORMAT_INFO, bSnorm) == 26);
static_assert(offsetof(HW_SURF_FORMAT_INFO, BlockWidth) == 31);
static_assert(offsetof(HW_SURF_FORMAT_INFO, ChannelClass) == 34);

// Channel mask bits.
constexpr uint32_t HSF_CHANNEL_R = 0x01;
constexpr uint32_t HSF_CHANNEL_G = 0x02;
constexpr uint32_t HSF_CHANNEL_B = 0x04;
constexpr uint32_t HSF_CHANNEL_A = 0x08;
constexpr uint32_t HSF_CHANNEL_X = 0x10;

// Unordered-access format code of formats that have none.
constexpr uint32_t HSF_UAV_NONE = 15;

extern "C" {

extern const HW_SURF_FORMAT_INFO g_HwFormatTable[HSF_FORMAT_COUNT];
extern const uint32_t BitCountTable[HSF_FORMAT_COUNT];
extern const uint32_t UavFmtTable[HSF_FORMAT_COUNT];
extern const uint32_t SurfFmtModeTable[HSF_FORMAT_COUNT];

// Column getters. A value outside the table reads as an all-zero row.
uint32_t rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatSuppressAlphaFormat_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatCompatibleDsFmt_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatCompressFmt_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatChannelMask_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbRtSupport_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbBlockCompressed_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbYUY2_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatb96bpp_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbUnorm_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbSnorm_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbTypeless_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbFP32Mode_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatbASTC_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatBlockWidth_v7q(Hw_Surf_Format format);
uint32_t rmGetHwSurfFormatBlockHeight_v7q(Hw_Surf_Format format);

uint32_t rmGetChannelMask_v7q(Hw_Surf_Format format);
uint32_t rmFormatHasAlphaChannel_v7q(Hw_Surf_Format format);
uint32_t rmIs96BppFormat_v7q(Hw_Surf_Format format);

// Blend code for colour blending done in the shader; 0 = the fixed blender
// handles the format. The second format is accepted and not read.
uint32_t rmGetEuBlendFormat_v7q(Hw_Surf_Format format, Hw_Surf_Format secondFormat);

}  // extern "C"

// A luma plane followed by a half-height chroma plane (NV12, P010).
bool hwFormatIsTwoPlane(uint32_t format);

// The format of the same layout without sRGB encoding, for writes and reads
// that must keep the stored bits (GL with GL_FRAMEBUFFER_SRGB off); every
// other format is its own.
uint32_t hwFormatWithoutSrgb(uint32_t format);
