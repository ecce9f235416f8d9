// The factories of the devices the chip video device creates, and the decode
// modes: the GUID a front end asks for, to the device type the decode-device
// factory makes.
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_avs.h"
#include "Server/vpm/Video/vpm_decode_avs2.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_h263.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "Server/vpm/Video/vpm_decode_hevc.h"
#include "Server/vpm/Video/vpm_decode_jpeg.h"
#include "Server/vpm/Video/vpm_decode_mpeg2.h"
#include "Server/vpm/Video/vpm_decode_mpeg4.h"
#include "Server/vpm/Video/vpm_decode_vc1.h"
#include "Server/vpm/Video/vpm_decode_vp8.h"
#include "Server/vpm/Video/vpm_decode_vp9.h"
#include "Server/vpm/Video/vpm_encode_h264.h"
#include "Server/vpm/Video/vpm_encode_hevc.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "Server/vpm/vpp/vpp_device.h"

namespace {

struct ModeRow {
    VPM_GUID guid;
    uint32_t deviceType;
};

// In the order they are compared.
constexpr ModeRow kModes[] = {
    {{0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}}, 3},   // MPEG-2 VLD
    {{0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 8},   // VC-1 VLD
    {{0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 13},  // H.264 VLD, no film grain
    {{0x1b81be69, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 14},  // H.264 VLD, film grain
    {{0x78d4488a, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}}, 20},
    {{0x78d4488d, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}}, 29},
    {{0x1b81be05, 0x11d3, 0xa0c7, {0xc0, 0x00, 0x84, 0xb9, 0xc5, 0x73, 0x2e, 0x4f}}, 22},
    {{0x1b81be20, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}}, 23},
    {{0xd135c02e, 0xb5e9, 0x43db, {0x85, 0xa3, 0x98, 0xf3, 0x2e, 0x40, 0xf3, 0xd6}}, 33},
    {{0x2bd64792, 0x157c, 0x4294, {0xad, 0xd4, 0x7a, 0x19, 0x09, 0x2f, 0xad, 0x23}}, 39},
    {{0x1adfb9d1, 0x4aa5, 0x47c8, {0x91, 0x19, 0xab, 0x06, 0x09, 0xf1, 0xfc, 0x75}}, 34},
    {{0x45e9769f, 0x472d, 0x6e20, {0xbc, 0x09, 0x9e, 0xbf, 0x46, 0xf5, 0x61, 0x0b}}, 36},
    {{0x5b11d51b, 0x2f4c, 0x4452, {0xbc, 0xc3, 0x09, 0xf2, 0xa1, 0x16, 0x0c, 0xc0}}, 40},  // HEVC Main
    {{0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}}, 41},  // HEVC Main10
    {{0xa95777e5, 0x2d85, 0x4a1a, {0xbf, 0x9c, 0x1e, 0xc1, 0xa1, 0x76, 0x5c, 0x02}}, 42},
    {{0x50af6dff, 0xc08b, 0x4fe2, {0x9d, 0x41, 0x63, 0x6f, 0x2c, 0xeb, 0x83, 0x73}}, 38},
};

bool sameGuid(const VPM_GUID& a, const VPM_GUID& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && memcmp(a.data4, b.data4, 8) == 0;
}

}  // namespace

uint32_t vpmDeviceTypeOfMode(const VPM_GUID& mode) {
    for (const ModeRow& row : kModes)
        if (sameGuid(row.guid, mode)) return row.deviceType;
    return 0;
}

namespace {

// The device class of each device type a front end can ask for, and the
// type the device keeps. A class not part of this driver yet has no maker:
// its types get no device.
struct DeviceClassRow {
    uint32_t asked;
    uint32_t stored;
    VPM_DECODE_DEVICE_MAKER make;
};

// The register-script jobs run on the base device itself.
CIL2DecodeDevice* NewCIL2DecodeDevice_Plain(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice(storedType);
}

constexpr DeviceClassRow kDeviceClasses[] = {
    {1, 1, NewCIL2DecodeDevice_MPEG2},
    {2, 2, NewCIL2DecodeDevice_MPEG2},
    {3, 3, NewCIL2DecodeDevice_MPEG2},  // MPEG-2
    {4, 4, NewCIL2DecodeDevice_VC1},
    {5, 5, NewCIL2DecodeDevice_VC1},
    {6, 6, NewCIL2DecodeDevice_VC1},  // motion compensation and IDCT: the register-script path
    {7, 7, NewCIL2DecodeDevice_VC1},
    {8, 8, NewCIL2DecodeDevice_VC1},  // VC-1
    {13, 14, NewCIL2DecodeDevice_H264},
    {14, 14, NewCIL2DecodeDevice_H264},         // H.264
    {20, 20, NewCIL2DecodeDevice_AVS},          // AVS
    {22, 22, NewCIL2DecodeDevice_MPEG4},        // MPEG-4 part 2
    {23, 23, NewCIL2DecodeDevice_H264_Encode},  // H.264 encode
    {29, 29, NewCIL2DecodeDevice_VP8},          // VP8
    {33, 33, NewCIL2DecodeDevice_JPEG},
    {34, 33, NewCIL2DecodeDevice_JPEG},
    {39, 33, NewCIL2DecodeDevice_JPEG},         // JPEG
    {36, 36, NewCIL2DecodeDevice_H263},         // H.263
    {38, 38, NewCIL2DecodeDevice_JPEG_Encode},  // JPEG encode
    {40, 40, NewCIL2DecodeDevice_HEVC},
    {41, 40, NewCIL2DecodeDevice_HEVC},         // HEVC
    {42, 42, NewCIL2DecodeDevice_HEVC_Encode},  // HEVC encode
    {48, 48, NewCIL2DecodeDevice_AVS2},         // AVS2: no mode selects it
    // Made only by the register-script path: no mode selects them.
    {45, 45, NewCIL2DecodeDevice_VP9},    // VP9
    {24, 24, NewCIL2DecodeDevice_Plain},  // VP8 encoder job
    {25, 25, NewCIL2DecodeDevice_Plain},  // VLD compare job
    {30, 30, NewCIL2DecodeDevice_Plain},  // type-30 decode job
    {37, 37, NewCIL2DecodeDevice_Plain},  // H.263 encoder job
};

}  // namespace

CIL2DecodeDevice* NewCIL2DecodeDevice(uint32_t deviceType) {
    for (const DeviceClassRow& row : kDeviceClasses)
        if (row.asked == deviceType) return row.make ? row.make(row.stored) : nullptr;
    return nullptr;
}

CIL2VideoProcess9_v7q* NewCIL2VideoProcess9_v7q(void) { return new (std::nothrow) CIL2VideoProcess9_v7q; }
