// Names of the values the counter, time-stamp and signature captures write,
// as the dump files put them into their header lines.
//
// A counter table is a run of rows {value mode, word index, name} ended by a
// row whose mode is 0. Mode 1: a 32-bit counter at the word index; mode 2: a
// 64-bit value starting there; the MIU table also uses mode 3 (low 16 bits
// of the word) and mode 4 (high 16 bits). The word index counts from the
// first word of the row's group in the capture item.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct HWM_COUNTER_INFO_V7Q {
    uint32_t mode;
    uint32_t index;
    const char* name;
};

enum : uint32_t {
    HWM_COUNTER_VALUE_END = 0,  // the row that ends a table
    HWM_COUNTER_VALUE_32 = 1,
    HWM_COUNTER_VALUE_64 = 2,
    HWM_COUNTER_VALUE_LOW16 = 3,
    HWM_COUNTER_VALUE_HIGH16 = 4,
};

constexpr uint32_t HWM_COUNTER_MODES = 10;        // QVDW_ILACounterMode 0-9
constexpr uint32_t HWM_DRAW_TYPE_COUNT = 50;      // rows of BridgeTimeStamp_type
constexpr uint32_t HWM_SIGNATURE_REGISTERS = 55;  // register pairs of a signature capture
constexpr uint32_t HWM_PER_DRAW_SIGNATURES = 12;  // two words each per draw
constexpr uint32_t HWM_MIU_COUNTER_WORDS = 32;    // per MIU channel and capture
constexpr uint32_t HWM_MIU_COUNTER_ROWS = 40;     // the latency counters share words

extern "C" {

// Indexed by the counter mode; the CMU tables of modes 3, 4 and 5 are empty.
CORE_EXPORT extern const HWM_COUNTER_INFO_V7Q* const CMU_COUNTER_INFO_V7Q[HWM_COUNTER_MODES];
CORE_EXPORT extern const HWM_COUNTER_INFO_V7Q* const GPC_COUNTER_INFO_V7Q[HWM_COUNTER_MODES];
// Draw-type names, indexed by the draw type of a draw record.
CORE_EXPORT extern const char* const BridgeTimeStamp_type[HWM_DRAW_TYPE_COUNT];

}  // extern "C"

// The five bridge values of a time-stamp item (all 64-bit).
const HWM_COUNTER_INFO_V7Q* hwmBridgeCounterInfo();
// The MIU counters of one channel (HWM_MIU_COUNTER_ROWS rows).
const HWM_COUNTER_INFO_V7Q* hwmMiuCounterInfo();
// Names of the signature register pairs, by register offset / 2.
const char* const* hwmSignatureNames();
// Names of the per-draw signatures, in buffer order.
const char* const* hwmPerDrawSignatureNames();
// The draw type's name; "Unknown" for a type past the table.
const char* hwmDrawTypeName(uint32_t drawType);
// Rows of a table before its end row.
uint32_t hwmCounterInfoRows(const HWM_COUNTER_INFO_V7Q* table);
