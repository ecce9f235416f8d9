// Performance counter capture, per-draw time stamps and signatures.
//
// For profiling and bring-up the hardware manager brackets a draw (or blit,
// clear, present, dispatch) with command sequences that copy the GPU time
// stamp and performance counters into pool items, and captures signature
// (CRC) registers after draws. The captures pile up as records in the
// server's lists until the dump writers turn them into files. The registry
// options decide what is captured: QVDW_ILACounterMode picks the bridge
// counters (0-9), the SILA capture (255) or the MIU capture (254).
#pragma once

#include <cstdint>

#include "core/chip/cmd_words.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;

// Counter-mode register write: the first seven dwords of every capture.
constexpr uint32_t HWM_COUNTER_MODE_WRITE = cmdRegWriteMasked(hwreg::Csp_Misc_Control);
static_assert(HWM_COUNTER_MODE_WRITE == 0x4000E602);
constexpr uint32_t HWM_COUNTER_MODE_DWORDS = 7;
// Capture completion: a fence and wait on the capture channel.
constexpr uint32_t HWM_CAPTURE_DONE_FENCE = 0x80000381;
constexpr uint32_t HWM_CAPTURE_DONE_WAIT0 = 0x21CC0001;
constexpr uint32_t HWM_CAPTURE_DONE_WAIT1 = 0x21C40001;

// Layout of a time-stamp item in 32-bit words (the end repeats it at 170).
enum : uint32_t {
    HWM_TS_BRIDGE_WORD = 0,  // five u64: GPU time stamp, busy time, occlusion, IA vertices, IA primitives
    HWM_TS_CMU_WORD = 10,
    HWM_TS_GPC0_WORD = 50,
    HWM_TS_GPC1_WORD = 90,
    HWM_TS_GPC2_WORD = 130,
    HWM_TS_END_WORD = 170,
    HWM_TS_ITEM_BYTES = 1360,
    HWM_TS_BRIDGE_COUNT = 10,
};

// A counter record of the caller (HWM_COUNTER_V7Q).
struct HWM_COUNTER_V7Q {
    uint32_t blockIndex;  // in the time-stamp pool
    uint32_t itemIndex;
    uint32_t ready;     // the values were copied out
    uint32_t* pValues;  // at least HWM_COUNTER_VALUE_WORDS words
    uint32_t select;    // counter mode, low 4 bits
};
constexpr uint32_t HWM_COUNTER_VALUE_WORDS = 44;

// The server's capture words.
struct HWM_COUNTER_STATE_V7Q {
    // The client fills these before a begin.
    uint32_t vsSegmentExponent;
    uint32_t psSegmentExponent;
    uint32_t psMode;
    uint32_t drawInfo;
    uint32_t vsId, psId, gsId;  // current shader ids
    uint32_t drawLine;          // draw-line word
    // Capture in progress: slot and pending draw header.
    uint32_t captureValid;  // a begin took the slot's item
    uint32_t captureBlock, captureItem;
    uint32_t pendingFrame, pendingDraw, pendingType, pendingLine;
    uint32_t pendingVsId, pendingPsId, pendingGsId;
    uint32_t frameNumber;
    uint32_t nextDrawNumber;
    // MIU snapshot in progress.
    uint32_t miuValid;
    uint32_t miuBlock, miuItem;
    uint32_t miuFrame, miuDraw, miuType;
    // Signatures.
    uint32_t signatureMode;     // the video driver's signature mode
    uint32_t signatureTrigger;  // set by the video driver and the clears
    uint32_t perDrawSignatureSetUp;
    uint32_t scriptNumber;
};

extern "C" {

void hwmBeginTimeStamp_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos);
void hwmEndTimeStamp_v7q(CIL2Server_v7q* server, uint32_t** pos);
// The video engine's form: a smaller item (CMU and GPC 0 groups). With a
// fence allocation the counter mode is 2, the begin ends with an external
// fence of fenceValue into fenceSlot and the end first waits on the CPU for
// it; reserving their own space, both then submit.
void hwmBeginTimeStamp_v7q_video(CIL2Server_v7q* server, uint32_t drawType, uint32_t unused, uint32_t** pos,
                                 uint64_t fenceValue, MM_ALLOCATION_V7Q* fenceAllocation, uint32_t fenceSlot);
void hwmEndTimeStamp_v7q_video(CIL2Server_v7q* server, uint32_t** pos, uint64_t fenceValue,
                               MM_ALLOCATION_V7Q* fenceAllocation, uint32_t fenceSlot);
void hwmDumpSILA_v7q(CIL2Server_v7q* server, uint32_t drawType, int begin, uint32_t** pos);
void hwmDumpMIUCounter_v7q(CIL2Server_v7q* server, uint32_t drawType, int begin, uint32_t** pos);
void hwmBeginDumpMiuCounter_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos);
void hwmEndDumpMiuCounter_v7q(CIL2Server_v7q* server, uint32_t** pos);
CORE_STATUS hwmCreateCounter_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter);
CORE_STATUS hwmDestoryCounter_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter);
CORE_STATUS hwmCounterDump_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter, uint32_t** pos);
CORE_STATUS hwmCounterGetData_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter);
void hwmEnableHWSaveMiuCounter_v7q(CIL2Server_v7q* server);
void hwmDisableHWSaveMiuCounter_v7q(CIL2Server_v7q* server);
void hwmIssueSignature_v7q(CIL2Server_v7q* server, uint32_t** pos);
// The new next draw number.
uint32_t hwmIssuePerDrawSignature_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos);
void hwmSendFrameEndCommand_v7q(CIL2Server_v7q* server, uint32_t** pos);

}  // extern "C"
