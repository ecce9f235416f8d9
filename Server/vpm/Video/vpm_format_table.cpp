// Video format codes (Direct3D 9 / DDI numbers and four-character codes) and
// the hardware surface formats behind them, as rows of data.
#include "Server/vpm/Video/vpm_resource.h"

namespace {

struct FormatRow {
    uint32_t code;
    Hw_Surf_Format format;
};

// Request code to hardware format; anything else is refused.
constexpr FormatRow kCodeToFormat[] = {
    {20, HSF_B8G8R8X8_UNORM},
    {21, HSF_B8G8R8A8_UNORM},
    {22, HSF_B8G8R8X8_UNORM},
    {23, HSF_B5G6R5_UNORM},
    {24, HSF_B5G5R5X1_UNORM},
    {25, HSF_B5G5R5A1_UNORM},
    {26, HSF_B4G4R4A4_UNORM},
    {28, HSF_A8_UNORM},
    {30, HSF_B4G4R4X4_UNORM},
    {31, HSF_R10G10B10A2_UNORM},
    {32, HSF_R8G8B8A8_UNORM},
    {33, HSF_R8G8B8X8_UNORM},
    {34, HSF_R16G16_UNORM},
    {35, HSF_B10G10R10A2_UNORM},
    {36, HSF_R16G16B16A16_UNORM},
    {41, HSF_R8_UNORM},
    {50, HSF_L8_UNORM},
    {60, HSF_R8G8_SNORM},
    {61, HSF_U5V5L6_XNORM},
    {62, HSF_B8G8R8A8_XNORM},
    {63, HSF_R8G8B8A8_SNORM},
    {64, HSF_R16G16_SNORM},
    {67, HSF_R10G10B10A2_SNORM},
    {70, HSF_D16_UNORM},
    {71, HSF_D32_FLOAT},
    {80, HSF_D16_UNORM},
    {81, HSF_L16_UNORM},
    {100, HSF_R8_UNORM},
    {101, HSF_R8_UNORM},
    {102, HSF_R8_UNORM},
    {110, HSF_R16G16B16A16_SNORM},
    {111, HSF_R16_FLOAT},
    {112, HSF_R16G16_FLOAT},
    {113, HSF_R16G16B16A16_FLOAT},
    {114, HSF_R32_FLOAT},
    {115, HSF_R32G32_FLOAT},
    {116, HSF_R32G32B32A32_FLOAT},
    {150, HSF_R8_UNORM},
    {151, HSF_R8_UNORM},
    {152, HSF_R8_UNORM},
    {153, HSF_R8_UNORM},
    {154, HSF_R8_UNORM},
    {155, HSF_R8_UNORM},
    {156, HSF_R8_UNORM},  // bitstream data
    {157, HSF_R8_UNORM},
    {158, HSF_R8_UNORM},
    {vpmFourCC("NV12"), HSF_NV12},
    {vpmFourCC("YV12"), HSF_NV12},
    {vpmFourCC("P010"), HSF_P010},
    {vpmFourCC("YUY2"), HSF_YUYV},
    {vpmFourCC("AYUV"), HSF_AYUV_VIDEO},
    {vpmFourCC("DXT1"), HSF_BC1_UNORM},
    {vpmFourCC("DXT2"), HSF_BC2_UNORM},
    {vpmFourCC("DXT3"), HSF_BC2_UNORM},
    {vpmFourCC("DXT4"), HSF_BC3_UNORM},
    {vpmFourCC("DXT5"), HSF_BC3_UNORM},
    {vpmFourCC("Y20L"), HSF_Y210_VIDEO},
    {vpmFourCC("Y20T"), HSF_Y210_VIDEO},
    {vpmFourCC("Y26L"), HSF_Y216_VIDEO},
    {vpmFourCC("Y26T"), HSF_Y216_VIDEO},
    {vpmFourCC("Y40L"), HSF_R10G10B10A2_UNORM},
    {vpmFourCC("Y40T"), HSF_R10G10B10A2_UNORM},
    {vpmFourCC("Y46L"), HSF_R16G16B16A16_UNORM},
    {vpmFourCC("Y46T"), HSF_R16G16B16A16_UNORM},
    {vpmFourCC("Y48L"), HSF_R8G8B8X8_UNORM},
    {vpmFourCC("Y48T"), HSF_R8G8B8X8_UNORM},
};

// Hardware format to the code an opened or wrapped resource reports; every
// format not listed reports 0 (NV12, YUYV and AYUV among them).
constexpr FormatRow kFormatToCode[] = {
    {116, HSF_R32G32B32A32_FLOAT},
    {113, HSF_R16G16B16A16_FLOAT},
    {36, HSF_R16G16B16A16_UNORM},
    {110, HSF_R16G16B16A16_SNORM},
    {115, HSF_R32G32_FLOAT},
    {31, HSF_R10G10B10A2_UNORM},
    {67, HSF_R10G10B10A2_SNORM},
    {35, HSF_B10G10R10A2_UNORM},
    {21, HSF_B8G8R8A8_UNORM},
    {22, HSF_B8G8R8X8_UNORM},
    {63, HSF_R8G8B8A8_SNORM},
    {62, HSF_B8G8R8A8_XNORM},
    {112, HSF_R16G16_FLOAT},
    {34, HSF_R16G16_UNORM},
    {64, HSF_R16G16_SNORM},
    {114, HSF_R32_FLOAT},
    {60, HSF_R8G8_SNORM},
    {111, HSF_R16_FLOAT},
    {70, HSF_D16_UNORM},
    {23, HSF_B5G6R5_UNORM},
    {24, HSF_B5G5R5X1_UNORM},
    {25, HSF_B5G5R5A1_UNORM},
    {26, HSF_B4G4R4A4_UNORM},
    {30, HSF_B4G4R4X4_UNORM},
    {61, HSF_U5V5L6_XNORM},
    {81, HSF_L16_UNORM},
    {41, HSF_R8_UNORM},
    {28, HSF_A8_UNORM},
    {50, HSF_L8_UNORM},
    {vpmFourCC("P010"), HSF_P010},
    {vpmFourCC("DXT1"), HSF_BC1_UNORM},
    {vpmFourCC("DXT2"), HSF_BC2_UNORM},
    {vpmFourCC("DXT4"), HSF_BC3_UNORM},
};

}  // namespace

Hw_Surf_Format vpmHwFormatOfCode(uint32_t code) {
    for (const FormatRow& row : kCodeToFormat)
        if (row.code == code) return row.format;
    return HSF_UNKNOWN;
}

uint32_t vpmCodeOfHwFormat(uint32_t hwFormat) {
    for (const FormatRow& row : kFormatToCode)
        if (uint32_t(row.format) == hwFormat) return row.code;
    return 0;
}
