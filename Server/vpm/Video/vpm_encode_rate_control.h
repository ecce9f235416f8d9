// Rate control of the H.264 and HEVC encode devices: the 48-byte record the
// front end writes for every encoded picture once a stream has rate-control
// parameters (record IVQM of H.264 encode, RC of HEVC encode), and the
// device side: the constant tables of the encoders in video memory, the
// rate-control state, the engine's per-frame parameter block and the small
// rate-control submission (kind 134) around each encoded picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/mm_chip.h"

class CIL2DecodeDevice;

// The record the front end hands to the encode device (little-endian).
struct VPM_ENCODE_RC_RECORD {
    uint32_t bitRate;     // bits per second
    uint32_t bufferSize;  // bits: 10,000,000
    uint32_t frameRate;   // whole frames per second
    uint8_t initialQp;    // the picture's default QP
    uint8_t minQp;
    uint8_t maxQp;
    uint8_t reserved15;
    uint32_t intraPeriod;
    uint32_t intraPeriodMinus1;
    uint32_t reserved24;
    uint8_t measuringPeriod;  // 1 while the intra period is being measured
    uint8_t flags;            // bit 0 clear
    uint8_t reserved30[18];
};
static_assert(sizeof(VPM_ENCODE_RC_RECORD) == 48, "rate-control record");
static_assert(offsetof(VPM_ENCODE_RC_RECORD, initialQp) == 12, "rate-control record");
static_assert(offsetof(VPM_ENCODE_RC_RECORD, intraPeriod) == 16, "rate-control record");
static_assert(offsetof(VPM_ENCODE_RC_RECORD, measuringPeriod) == 28, "rate-control record");

constexpr uint32_t VPM_ENCODE_RC_BUFFER_BITS = 10000000;
// The rate-control submission of the encoders runs with the kind of HEVC
// encoding.
constexpr uint32_t VCP_KIND_RATE_CONTROL = 134;

// What the device's rate control is asked for (from the record above and
// the picture's rate-control bit).
struct VpmRateControlRequest {
    uint32_t bitRate;
    uint32_t bufferSize;
    uint32_t frameRate;
    uint8_t initialQp;  // 0: chosen from the bits per pixel
    uint8_t parameter13;
    uint8_t parameter14;
    uint32_t intraPeriod;
    uint8_t on;
};
VpmRateControlRequest vpmRateControlRequestOf(const VPM_ENCODE_RC_RECORD& record, bool on);

// The rate-control state of an encode device (30 words and three QP bytes).
struct VpmRateControlState {
    uint32_t rcFrameBits;
    uint32_t word1;
    uint32_t rcBitsPerFrame;
    uint32_t word3;
    uint32_t rcPixelScale;
    uint32_t rcShift;
    uint32_t rcEnabled;
    uint32_t rcIntraBits;
    uint32_t rcFirstFrame;
    uint32_t rcFrameKind;
    uint32_t rcFrameIndex;
    uint32_t rcIntraScale;
    uint32_t rcInitialQp;
    uint32_t zero13[4];
    uint32_t rcBuffer8;
    uint32_t zero18[6];
    uint32_t fixed[6];  // 256, 256, 256, 0, 0, 256
    uint32_t rcCounter;
    uint32_t rcRemaining;
    uint32_t rcPreviousBits;
    uint8_t qp[3];  // initial QP, parameters 14 and 13
};

// The encoder's allocations of the tables and of rate control.
struct VpmEncoderTables {
    MM_ALLOCATION_V7Q parameters[5];  // 256 bytes per frame slot
    MM_ALLOCATION_V7Q program;        // the engine program image
    MM_ALLOCATION_V7Q modelData;      // simulator runs only
    MM_ALLOCATION_V7Q tables;         // 1,280 bytes
};

constexpr uint32_t VPM_ENCODER_TABLE_BYTES = 1280;
constexpr uint32_t VPM_ENCODER_PROGRAM_BYTES = 8196;
constexpr uint32_t VPM_ENCODER_MODEL_BYTES = 268552;
constexpr uint32_t VPM_ENCODER_PARAMETER_BYTES = 256;

// The initial QP a request without one starts at.
uint32_t vpmRateControlInitialQp(uint32_t bitRate, uint32_t frameRate, uint32_t width, uint32_t height);
// The 1,280-byte table image (lambda table from the picture record's byte
// 2, byte 43 and the u16 at byte 84 when h264).
void vpmBuildEncoderTables(uint8_t out[VPM_ENCODER_TABLE_BYTES], const uint8_t* pictureParameters, bool h264);
// The lambda of H.264 QP qp (base table value times the weight and the
// scale), shifted as the engine reads it.
uint32_t vpmH264Lambda(uint32_t qp, bool wide, uint16_t scale, bool shift18);

uint32_t EncoderTablesSetup(CIL2DecodeDevice* device, VpmEncoderTables* tables, const uint8_t* pictureParameters,
                            bool h264);
void RateControlInit(VpmRateControlState* state, const VpmRateControlRequest& request, uint32_t width, uint32_t height);
void RateControlStart(VpmRateControlState* state, const VpmRateControlRequest& request, uint32_t width,
                      uint32_t height);
// The per-frame update; writes the engine's parameter block of the current
// frame slot (and on the device's first frame the state block of the table
// buffer). Returns the status of the writes.
// status is the device's main allocation (the status buffer is its buffer
// type 20).
uint32_t RateControlUpdate(CIL2DecodeDevice* device, VpmEncoderTables* tables, MM_ALLOCATION_V7Q* status,
                           VpmRateControlState* state, uint32_t width, uint32_t height, bool newSequence,
                           uint32_t frameKind, const VpmRateControlRequest& request);
uint32_t RateControlWriteParameters(CIL2DecodeDevice* device, VpmEncoderTables* tables, MM_ALLOCATION_V7Q* status,
                                    const VpmRateControlState& state);
// The kind-134 submission: flag 1 before the encoder's own submission, 0
// after it.
uint32_t RateControlKickoff(CIL2DecodeDevice* device, VpmEncoderTables* tables, MM_ALLOCATION_V7Q* status,
                            uint32_t flag);
