// What the replay tool's debug commands leave in a server for the rest of
// the driver to read: register overrides, the queue of register writes the
// clears carry, the buffer names and the switches the commands set. The
// interpreter allocates it on the server's first debug command; servers of
// drivers that never run a command (video, and GL without a replay tool)
// carry only the pointer.
#pragma once

#include <cstdint>

#include "core/gl/dbg_name_table.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;

constexpr uint32_t DBG_OVERRIDES = 10;
constexpr uint32_t DBG_OVERRIDE_NAME_BYTES = 60;
constexpr uint32_t DBG_PENDING_WORDS = 4096;
constexpr uint32_t DBG_TEXT_BYTES = 4096;
constexpr uint32_t DBG_EU_SHADOW_WORDS = 6;

struct DBG_REG_OVERRIDE {
    char reg[DBG_OVERRIDE_NAME_BYTES];
    char field[DBG_OVERRIDE_NAME_BYTES];
    uint32_t value;
};

// Bits of the DMA-append state.
enum : uint32_t {
    DBG_DMA_RING_MASK = 0xF,
    DBG_DMA_APPEND = 1u << 4,
    DBG_DMA_DROP = 1u << 5,
};

// What a name in the buffer name table stands for: a buffer the replay host
// created and named (utlNameTableAppend on the debug state's table), for the
// UAV-binding and constant-buffer commands.
struct DBG_NAMED_BUFFER_V7Q {
    RM_RESOURCE_V7Q* resource;
    uint32_t descriptorType;  // the UAV descriptor-type nibble
    uint32_t typed;           // bound as a typed buffer
    uint64_t descriptor[4];   // UAV descriptor words; word 0 above bit 39 and words 1-3 as written
    uint32_t elementStride;   // kept by the untyped binding
    RM_RESOURCE_V7Q* shadow;  // the untyped binding's copy in its layout, made and destroyed here
    uint32_t shadowLayout;    // DBG_LAYOUT_*
};
enum : uint32_t {
    DBG_LAYOUT_HORIZONTAL = 1,  // elements one after the other ("horz")
    DBG_LAYOUT_GROUPED = 2,     // tiled 32-element groups
};

// The submission words ISSUE_DRAIN_COMMAND keeps for its drain.
struct DBG_DRAIN_COPY {
    uint32_t engine;         // the current engine
    uint32_t dwordsWritten;  // dwords in its buffer
    uint32_t splitPoint;
    uint32_t contentWord[2];
};

struct DBG_STATE_V7Q {
    DBG_REG_OVERRIDE overrides[DBG_OVERRIDES];
    uint32_t overrideCount;
    uint32_t pending[DBG_PENDING_WORDS];
    uint32_t pendingCount;
    uint32_t rtFormatOverride[3];  // header, value, mask of the last "Reg_Rt_Fmt" write
    uint32_t rtFormatOverrideSet;
    uint32_t descriptorRegsWritten;
    UTL_NAME_TABLE names;
    char pendingName[DBG_TEXT_BYTES];
    char scriptPath[DBG_TEXT_BYTES];

    uint32_t forceZsFlushAfterClear;
    uint32_t allocZeroBase;
    uint32_t formatChangeMask[3];  // double, unsigned, signed integer formats
    uint32_t forceLinear;
    uint32_t forceNonLocal;
    uint32_t benchmarkScript;
    uint32_t drainRequest;
    uint32_t drainMode;
    DBG_DRAIN_COPY drainCopy;
    uint32_t psUavCount;
    uint32_t otherUavCount;
    uint32_t simdModePs;
    uint32_t simdModeCs;
    uint32_t allocInSecurityRange;
    uint32_t allocWithSecurity;
    uint32_t forceMemoryToLocal;
    uint32_t scriptLine;
    uint32_t texDescHeapBase;
    uint32_t samplerDescHeapBase;
    uint32_t gpDataWordType;
    uint32_t shaderDebugPm;
    uint32_t cspL2SetRegAddr;
    uint32_t cspL2IndexBuffer;
    uint32_t cspL2ParamBuffer;
    uint32_t cspL2GpParamBuffer;
    uint32_t l2IFlushOpt;
    uint32_t flushFfcZsWithDCache;
    uint32_t dmaAppend;  // DBG_DMA_*
    uint32_t switchHighRing;
    uint32_t switchHighRingWord;
    uint32_t switchHighRingNotOne;
    uint32_t drawDebug[2];                         // draw-debug bits, then the extra word
    uint32_t euBlock3Shadow[DBG_EU_SHADOW_WORDS];  // EU registers from Reg_Eu_Fe_Glb on, as the scripts left them
    uint32_t psCbBase, psCbSize, psCbRange;
    uint32_t stageCb[4][3];   // VCS, HS, DS, GS: start, base, range
    uint32_t uavDescBase;     // first UAV descriptor of the non-pixel stages
    uint32_t stageUav[4][2];  // VS and CS, HS, DS, GS: base, range
    uint32_t texBase[2];      // first texture descriptor: geometry stages, pixel stage
    uint32_t samplerBase[2];  // first sampler descriptor: geometry stages, pixel stage
    void* euCode;             // the last assembled shader (malloc'd), its size and success
    uint32_t euCodeSize;
    uint32_t euCodeOk;
};

// The server's debug state, allocated on first use; null when memory is
// exhausted. dbgStateOf only reads: null while no command has run.
DBG_STATE_V7Q* dbgState(CIL2Server_v7q* server);
const DBG_STATE_V7Q* dbgStateOf(const CIL2Server_v7q* server);

// The hardware context's debug switches the commands set.
struct DBG_HWCTX_FLAGS_V7Q {
    uint32_t pointSizeOutput;
    uint32_t pointSprite;
    uint32_t cbOverride;
};
