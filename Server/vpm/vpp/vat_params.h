// The caller's parameter block of a register-script VPP run: the stage
// parameters every register stage reads, the register overrides applied
// last, and the run words. Read in place, little-endian, as the caller
// laid it out.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vpp_Global_regs;

struct VATStageParams {
    uint32_t hsErrorInit;  // 0
    uint32_t vsErrorInit;  // 4
    uint32_t reserved8[3];
    uint32_t redundantEdge;  // 20
    uint32_t reserved24[4];
    uint32_t scalingMode;  // 40: 1 bicubic, else bilinear
    uint32_t ds24X;        // 44
    uint32_t ds24Y;        // 48
    uint32_t reserved52;
    uint32_t signatureSelect56;
    uint32_t signatureSelect60;
    uint32_t reserved64[2];
    uint32_t fixColorWord;   // 72: bits 0-1 fix-colour mode, bit 2 compressed output
    uint32_t fixColorValue;  // 76
    uint32_t reserved80;
    float brightness;        // 84
    float hue;               // 88, degrees
    float saturation;        // 92
    float contrast;          // 96
    uint32_t srcColorSpace;  // 100: 0 RGB, 1 YUV BT.709, 2 YUV BT.601
    uint32_t dstColorSpace;  // 104
    uint32_t cscRound;       // 108
    uint32_t reserved112[2];
    uint32_t manualCsc;  // 120
    uint32_t reserved124[2];
    uint32_t customTintOffset;  // 132
    uint32_t customHueGains;    // 136
    uint32_t reserved140[4];
    uint32_t signatureSelect156;
    uint32_t reserved160[4];
    uint32_t manualScaling[12];  // 176
    uint32_t manualScalingOn;    // 224
    uint32_t reserved228[10];
    uint32_t lineBufferWidth;  // 268: 0 automatic
    uint32_t dstSliceWidth;    // 272: 0 automatic; non-zero forces several slices
    uint32_t mtdEnable;        // 276
    uint32_t reserved280[3];
    uint32_t ccmPath;        // 292
    uint32_t yuv2rgbEnable;  // 296
    uint32_t yuv2rgbMode;    // 300
    uint32_t cscAux;         // 304
    uint32_t srcTransfer;    // 308: colour standard 1-5
    uint32_t dstTransfer;    // 312
    uint32_t metadataMode;   // 316
    uint32_t cmLutEnable;    // 320
    uint32_t tintEnable;     // 324
    float tintHue;           // 328, degrees
    uint32_t reserved332[9];
    float hueGains[6];        // 368
    uint32_t hadjEnable;      // 392
    uint32_t sadjEnable;      // 396
    uint32_t hdrEnable;       // 400
    uint32_t hdrCurveEnable;  // 404
    uint8_t ysumInit[8];      // 408
    uint32_t reserved416[3];
    uint32_t alphaOff;         // 428
    uint32_t blendEnable;      // 432
    uint32_t blendMethod;      // 436
    uint32_t blendMode;        // 440
    uint32_t dstAlphaMode;     // 444
    uint32_t blendRounding;    // 448
    uint32_t blendDiuMode;     // 452
    uint32_t blendStreamMode;  // 456
    uint32_t reserved460[13];
};
static_assert(offsetof(VATStageParams, redundantEdge) == 20 && offsetof(VATStageParams, scalingMode) == 40 &&
                  offsetof(VATStageParams, fixColorWord) == 72 && offsetof(VATStageParams, brightness) == 84 &&
                  offsetof(VATStageParams, manualCsc) == 120 && offsetof(VATStageParams, customTintOffset) == 132 &&
                  offsetof(VATStageParams, signatureSelect156) == 156 &&
                  offsetof(VATStageParams, manualScaling) == 176 && offsetof(VATStageParams, manualScalingOn) == 224 &&
                  offsetof(VATStageParams, lineBufferWidth) == 268 && offsetof(VATStageParams, ccmPath) == 292 &&
                  offsetof(VATStageParams, srcTransfer) == 308 && offsetof(VATStageParams, tintHue) == 328 &&
                  offsetof(VATStageParams, hueGains) == 368 && offsetof(VATStageParams, hadjEnable) == 392 &&
                  offsetof(VATStageParams, ysumInit) == 408 && offsetof(VATStageParams, alphaOff) == 428 &&
                  offsetof(VATStageParams, blendStreamMode) == 456 && sizeof(VATStageParams) == 512,
              "the stage parameters as the caller lays them out");

constexpr uint32_t VAT_REG_OVERRIDES = 256;
constexpr uint32_t VAT_REG_NAME_BYTES = 68;

struct VATRegOverride {
    char name[VAT_REG_NAME_BYTES];  // NUL-terminated field name
    int32_t value;
    uint32_t skip;  // non-zero: ignored
};
static_assert(sizeof(VATRegOverride) == 76, "an override entry is 76 bytes");

struct VATRegOverrideList {
    VATRegOverride entries[VAT_REG_OVERRIDES];
    int32_t count;  // valid entries; 0 or below: none
};
static_assert(offsetof(VATRegOverrideList, count) == 19456 && sizeof(VATRegOverrideList) == 19460,
              "the count follows the 256 entries");

struct VATVppParams {
    VATStageParams stage;
    VATRegOverrideList overrides;  // 512
    uint8_t reserved19972[132];
    uint32_t runWordP0;         // 20104
    uint32_t runWordP1;         // 20108
    uint32_t runWordP3;         // 20112
    uint32_t keepLsb;           // 20116
    uint32_t resetHistory;      // 20120
    uint32_t compressionFlags;  // 20124: bit 0 inputs, bit 1 destinations
    uint32_t reserved20128;
    uint32_t checkArgument;  // 20132
};
static_assert(offsetof(VATVppParams, overrides) == 512 && offsetof(VATVppParams, overrides.count) == 19968 &&
                  offsetof(VATVppParams, runWordP0) == 20104 && offsetof(VATVppParams, compressionFlags) == 20124 &&
                  offsetof(VATVppParams, checkArgument) == 20132 && sizeof(VATVppParams) == 20136,
              "the parameter block as the caller lays it out");

// The line-buffer and memory-arbiter defaults of a fresh image; bltFlag 1
// is a plain blit (no bank split). Returns 0.
uint32_t VAT_VPP_InitGlobal(Vpp_Global_regs* regs, uint32_t bltFlag);
// Writes each valid, not skipped entry's value into the field of its name
// (cut to the field's width); unknown names are reported on standard
// error and skipped. Nothing is applied without a list. Returns 0.
uint32_t VAT_VPP_ApplyRegOverrides(Vpp_Global_regs* regs, const VATRegOverrideList* list);
