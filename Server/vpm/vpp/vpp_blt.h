// The records a VPP blit travels in: the request every caller of the blit
// entry fills (VPP_BLT_REQUEST), the blit description one pass builds from it
// (VPP_BLT_INFO) and the working state its stages share (VPP_INTERNAL). All
// three belong to the call that allocates them and die with it.
//
// Rotations are the chip layer's transform codes: 0 and 1 none, 2 a quarter
// turn, 3 a half turn, 4 a three-quarter turn (2 and 4 exchange width and
// height). Colour-space codes: 1 RGB full range, 2 BT.709, 3 BT.601, 4 RGB
// studio range; a transfer code of 0 counts as 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"

struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct VPP_INTERNAL;

// Status words of the VPP paths, beside the core's.
constexpr uint32_t VPP_OK = CORE_OK;
constexpr uint32_t VPP_ERR_OUT_OF_MEMORY = CORE_ERR_OUT_OF_MEMORY;  // 0x80000002
constexpr uint32_t VPP_ERR_INVALID = CORE_ERR_REFUSED;              // 0x80000003: a request the device refuses
constexpr uint32_t VPP_ERR_FAILED = CORE_ERR_FAILED;                // 0x80000008: the blit cannot be done
// Blits the parameter check refuses for one pass that two passes through an
// intermediate surface can still do.
constexpr uint32_t VPP_ERR_SCALING_RATIO = 0xE1090001u;   // a ratio outside what one pass scales
constexpr uint32_t VPP_ERR_P010_ROTATION = 0xE1090002u;   // a P010 source rotated
constexpr uint32_t VPP_ERR_HQVPP_ROTATION = 0xE1090003u;  // rotation in HQVPP mode
static_assert(VPP_ERR_OUT_OF_MEMORY == 0x80000002u && VPP_ERR_INVALID == 0x80000003u && VPP_ERR_FAILED == 0x80000008u);

// Colour filling of the destination rectangle.
struct VPP_FILL {
    int32_t mode;       // 0 off; the low two bits are the register image's fill mode
    uint32_t word;      // carried unchanged
    uint32_t color;     // packed in the destination format's byte order
    uint32_t words[3];  // carried unchanged
    int32_t rect[4];    // left, top, right, bottom; must equal the destination rectangle
};

// Brightness, hue, saturation and contrast of a YUV source.
struct VPP_YUV_ADJUST {
    int32_t enable;
    float brightness;
    float hue;
    float saturation;
    float contrast;
};

struct VPP_BLEND {
    int32_t enable;
    int32_t perPixelAlpha;  // 1 the source's own alpha, 0 the planar alpha; the blend method bit
    int32_t type;           // 1 to 6, see the blend stage; other values blend nothing
    int32_t dstAlphaMode;   // low two bits: 1 keeps the source's alpha, 2 the destination's
    int32_t planarAlpha;    // 0 to 255
};

struct VPP_BLT_REQUEST {
    RM_RESOURCE_V7Q* srcResource;
    RM_RESOURCE_V7Q* dstResource;
    uint32_t srcSubResource;
    uint32_t dstSubResource;
    int32_t srcColorSpace;
    int32_t srcTransfer;
    int32_t dstColorSpace;
    int32_t dstTransfer;
    int32_t srcRect[4];  // left, top, right, bottom; right and bottom exclusive
    int32_t dstRect[4];
    VPP_FILL fill;
    VPP_YUV_ADJUST yuvAdjust;
    VPP_BLEND blend;
    int32_t bicubic;
    int32_t rotation;  // transform code
    int32_t srEnable;  // super-resolution
};
static_assert(offsetof(VPP_BLT_REQUEST, srcSubResource) == 16 && offsetof(VPP_BLT_REQUEST, srcColorSpace) == 24 &&
                  offsetof(VPP_BLT_REQUEST, srcRect) == 40 && offsetof(VPP_BLT_REQUEST, fill) == 72 &&
                  offsetof(VPP_BLT_REQUEST, yuvAdjust) == 112 && offsetof(VPP_BLT_REQUEST, blend) == 132 &&
                  offsetof(VPP_BLT_REQUEST, bicubic) == 152 && offsetof(VPP_BLT_REQUEST, srEnable) == 160 &&
                  sizeof(VPP_BLT_REQUEST) == 168,
              "the request's fields in order");

// VPP pass modes.
enum : int32_t {
    VPP_MODE_HQVPP = 0,
    VPP_MODE_NORMAL = 1,
    VPP_MODE_COPY = 2,  // plain copy: no scaling, colour or blend stage
};

struct VPP_BLT_INFO {
    RM_RESOURCE_V7Q* srcResource;
    uint32_t srcSubResource;
    RM_RESOURCE_V7Q* srcBotResource;  // the bottom field when the two fields lie in separate surfaces
    uint32_t srcBotSubResource;
    RM_RESOURCE_V7Q* dst2Resource;  // second output of two-frame deinterlacing
    uint32_t dst2SubResource;
    RM_RESOURCE_V7Q* sclDstResource;  // the scaled destination of every blit
    uint32_t sclDstSubResource;
    int32_t srcColorSpace;
    int32_t srcTransfer;
    int32_t dstColorSpace;
    int32_t dstTransfer;
    int32_t hqvppRequest;
    int32_t diEnable;
    int32_t twoFrameOutput;
    int32_t fieldOrder;  // 1 upper field first
    int32_t srEnable;
    int32_t srcRect[4];
    int32_t dstRect[4];
    int32_t ds24;     // two-level pre-downscaling in use
    int32_t vppMode;  // VPP_MODE_*, decided by the parameter check
    VPP_FILL fill;
    VPP_YUV_ADJUST yuvAdjust;
    VPP_BLEND blend;
    VPP_INTERNAL* internal;
    int32_t separateFields;  // the fields lie in separate surfaces
};
static_assert(offsetof(VPP_BLT_INFO, srcColorSpace) == 60 && offsetof(VPP_BLT_INFO, hqvppRequest) == 76 &&
                  offsetof(VPP_BLT_INFO, srcRect) == 96 && offsetof(VPP_BLT_INFO, ds24) == 128 &&
                  offsetof(VPP_BLT_INFO, fill) == 136 && offsetof(VPP_BLT_INFO, yuvAdjust) == 176 &&
                  offsetof(VPP_BLT_INFO, blend) == 196 && offsetof(VPP_BLT_INFO, internal) == 216 &&
                  sizeof(VPP_BLT_INFO) == 232,
              "the description's fields in order");

struct VPP_INTERNAL {
    // The slice plan of the line-buffer stage.
    uint32_t sliceWidth;  // 0: no plan
    uint32_t sliceAlignMask;
    uint32_t multiSlice;
    // Deinterlacing history: the other field (previous) and the reference
    // (current) pictures, with their bottom fields.
    RM_RESOURCE_V7Q* othResource;
    uint32_t othSubResource;
    RM_RESOURCE_V7Q* othBotResource;
    uint32_t othBotSubResource;
    RM_RESOURCE_V7Q* refResource;
    uint32_t refSubResource;
    RM_RESOURCE_V7Q* refBotResource;
    uint32_t refBotSubResource;
    MM_ALLOCATION_V7Q* diMotionBuffer;
    // Colour classes and transfer codes of both sides.
    uint32_t srcColorClass;
    uint32_t dstColorClass;
    uint32_t srcTransfer;
    uint32_t dstTransfer;
    int32_t colorManage;
    uint32_t cmInClass;
    uint32_t cmOutClass;
    uint32_t ds24LevelX;  // 0 none, 1 by 2, 2 by 4
    uint32_t ds24LevelY;
    int32_t firstFrame;  // the deinterlacing history starts anew
    int32_t bicubic;
    uint32_t diContextIndex;  // 0 to 3
    int32_t diWarmUp;
    int32_t ds4Word;  // nothing sets it: always 0
    int32_t rotation;
    int32_t compressionOverride;  // nothing sets it: always 0
    int32_t quiet;                // no messages for the refusals two passes can mend
};
static_assert(offsetof(VPP_INTERNAL, othResource) == 16 && offsetof(VPP_INTERNAL, refResource) == 48 &&
                  offsetof(VPP_INTERNAL, diMotionBuffer) == 80 && offsetof(VPP_INTERNAL, srcColorClass) == 88 &&
                  offsetof(VPP_INTERNAL, colorManage) == 104 && offsetof(VPP_INTERNAL, ds24LevelX) == 116 &&
                  offsetof(VPP_INTERNAL, firstFrame) == 124 && offsetof(VPP_INTERNAL, diContextIndex) == 132 &&
                  offsetof(VPP_INTERNAL, rotation) == 144 && offsetof(VPP_INTERNAL, quiet) == 152 &&
                  sizeof(VPP_INTERNAL) == 160,
              "the working state's fields in order");

// The description of a pass exactly as the request asks (the blit entry's;
// the deinterlacing blit starts from it).
void vppDescribeBlt(const VPP_BLT_REQUEST& q, VPP_BLT_INFO* b, VPP_INTERNAL* in);
