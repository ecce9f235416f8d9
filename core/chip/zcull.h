// Z-cull configuration: early depth test and the depth-compression fast path.
//
// Road of a draw's configuration: the server's current key (stm_records.h)
// gets the pixel-shader and output-merger bits, a copy is normalised, the
// copy is translated into a 14-bit index, the index picks a decision byte of
// the chip's decision table (zcull_table.cpp), the decision gives a status
// byte, and key and status give three masked register writes. The words are
// kept per normalised key in the server's instance cache, so each distinct
// configuration is worked out once and an unchanged one writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/stm_records.h"

struct CIL2Server_v7q;

using STM_ZLDT_STATEKEY_V7Q = uint16_t;  // decision-table index, 14 bits used
using STM_ZLDT_ENTRY_V7Q = uint8_t;      // decision byte; bit 7 unused
using STM_ZLX_STATUS_V7Q = uint8_t;

constexpr uint32_t STM_ZLX_WORDS = 9;

// An instance-cache entry: the words of one normalised key. The server's
// instance cache is created for entries of exactly this size.
#pragma pack(push, 1)
struct STM_ZLX_INSTANCE_V7Q {
    uint32_t count;  // words that follow, in the low 30 bits (9)
    uint32_t words[STM_ZLX_WORDS];
    STM_ZLX_STATUS_V7Q status;
    uint8_t spare;
    STM_ZLX_STATEKEY_V7Q key;  // the normalised key
};
#pragma pack(pop)
static_assert(sizeof(STM_ZLX_INSTANCE_V7Q) == 50 && offsetof(STM_ZLX_INSTANCE_V7Q, key) == 42,
              "instance-cache entries of the server are 50 bytes");

// Argument of stmUpdateZlx_v7q.
struct STM_ZLX_UPDATE_ARG_V7Q {
    const STM_PSHADER_V7Q* pPixelShader;  // the draw's pixel shader, or null
    const STM_OM_STATE_V7Q* pOmState;
    uint32_t** ppWritePos;  // the caller reserved STM_ZLX_WORDS words there
};

// Bits of the server's dirty words that the update sets.
enum : uint32_t {
    STM_DIRTY_ZLX_STATUS = 1u << 2,  // state dirty word: the Z-cull status changed
    STM_DIRTY_ZLX_KEY = 1u << 3,     // state dirty word: the normalised key changed
    STM_DIRTY2_ZLX = 0x30,           // second dirty byte: bits 4-5 follow a status change
};

// The three masked register writes (block 6, registers 0x4A, 0x05, 0x4B).
constexpr uint32_t STM_ZLX_MASK_4A = 0x23E3FFFF;
constexpr uint32_t STM_ZLX_MASK_05 = 0x2000;
constexpr uint32_t STM_ZLX_MASK_4B = 0xE00000;

// Decision-table search tree: 255 nodes in heap order; inner nodes hold
// (low, high, split), leaves (low, end, first byte); 0xFFFF marks an empty node.
struct STM_ZLDT_NODE_V7Q {
    uint16_t low;
    uint16_t high;
    uint16_t third;
};

extern "C" {

extern const uint8_t* const g_pZlxDecisionTable;
extern const STM_ZLDT_NODE_V7Q* const g_pZlxDtRanges;
extern const uint32_t g_ZlxDtBranchCnt;

STM_ZLX_STATEKEY_V7Q* stmGetCurZlxStateKey_v7q(CIL2Server_v7q* server);
void stmUpdateZlx_v7q(CIL2Server_v7q* server, const STM_ZLX_UPDATE_ARG_V7Q* arg);

void stmiUpdateZlxStateKey_v7q(const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps, STM_ZLX_STATEKEY_V7Q* key);
void stmiProcessZlxStateKey_v7q(STM_ZLX_STATEKEY_V7Q* key);
// Rewrites the key's word W as it goes.
void stmiZldtTranslateStateKey_v7q(STM_ZLX_STATEKEY_V7Q* key, STM_ZLDT_STATEKEY_V7Q* index);
// An index outside the table's ranges gives decision 0 (every feature off).
void stmiZldtGetDecision_v7q(const STM_ZLDT_STATEKEY_V7Q* index, STM_ZLDT_ENTRY_V7Q* decision);
void stmiZldtTranslateDecision_v7q(CIL2Server_v7q* server, STM_ZLDT_ENTRY_V7Q* decision, STM_ZLX_STATUS_V7Q* status);
// Computes the instance's words and status from its key.
void stmiUpdateZlxState_v7q(CIL2Server_v7q* server, STM_ZLX_INSTANCE_V7Q* instance);

}  // extern "C"
