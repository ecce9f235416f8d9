// What the register-script path keeps between its VPP commands (the output
// surfaces, the input slots with their records, colours, run words and the
// deinterlace history), and the per-surface record a frame run hands its
// register stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/mm_chip.h"

struct RM_RESOURCE_V7Q;
struct VATStageParams;
struct VATVppParams;

constexpr uint32_t VAT_INPUT_SLOTS = 21;
constexpr uint32_t VAT_SLOT_WORDS = 13;
constexpr uint32_t VAT_DI_INDEXES = 4;
// Clear mode of the targets before the first start: copies of zeroes.
constexpr uint32_t VAT_CLEAR_MODE_INITIAL = 15;

// Words of an input slot's record.
enum : uint32_t {
    VAT_SLOT_WIDTH = 0,
    VAT_SLOT_HEIGHT = 1,
    VAT_SLOT_FORMAT = 3,
    VAT_SLOT_SRC_ORIGIN = 4,  // x in bits 0-15, y in 16-31
    VAT_SLOT_DST_START = 5,   // left, top
    VAT_SLOT_DST_END = 6,     // right, bottom (exclusive)
    VAT_SLOT_COLOUR = 7,
    VAT_SLOT_HSCALE = 8,  // float: source pixels per destination pixel
    VAT_SLOT_VSCALE = 9,  // float: source lines per destination line
    VAT_SLOT_SURFACE_FLAGS = 10,
    VAT_SLOT_EXTRA = 11,
    VAT_SLOT_FLAG_BYTES = 12,
};

struct VATInputSlot {
    RM_RESOURCE_V7Q* primary;
    RM_RESOURCE_V7Q* second;  // bottom field of a three-field input
    void* primaryCpu;
    void* secondCpu;
    uint32_t created;
    uint32_t record[VAT_SLOT_WORDS];
};

struct VATVppState {
    uint32_t frameCounter;  // runs since the last start
    RM_RESOURCE_V7Q* dst;
    RM_RESOURCE_V7Q* sclDst;
    uint32_t outputWidth, outputHeight, outputFormat, outputTiled;
    uint32_t surfaceCount;
    VATInputSlot slots[VAT_INPUT_SLOTS];
    void* targetCpu;  // the destination the caller is filling
    uint32_t targetsFilled;
    uint64_t colours[2];
    uint32_t runWordP0, runWordP1, runWordP3;
    VATVppParams* params;
    VATStageParams* stage;  // what the stages of the run read: the caller's block or the run's own
    struct VATRegOverrideList* overrides;
    uint32_t keepLsb, resetHistory, checkArgument;
    // Per deinterlace index: frames since the history started, and what the
    // last frame had on (deinterlace, HDR, the HDR curve).
    uint32_t diHistory[VAT_DI_INDEXES];
    uint32_t diPrevOn[VAT_DI_INDEXES];
    uint32_t hdrPrev[VAT_DI_INDEXES];
    uint32_t hdrCurvePrev[VAT_DI_INDEXES];
    uint32_t outputIsScaled;  // the last run's output is the scaled destination
    uint32_t clearMode;
    MM_ALLOCATION_V7Q staging;  // through which the output is read
    uint32_t stagingMapped;
    void* parameterBuffer;  // handed to the caller at start
    uint32_t parameterBytes;
    void* scratch;
};

// The record of one surface of a run: 32 slots of 64 bits, zeroed for each
// surface.
struct VATFrameParams {
    uint64_t slot[32];
};
static_assert(sizeof(VATFrameParams) == 256, "32 slots of 64 bits");

// Slots the register stages read and write.
enum : uint32_t {
    VAT_FP_OTH_RANGE = 0,
    VAT_FP_SRC_RANGE = 1,
    VAT_FP_REF_RANGE = 2,
    VAT_FP_FILM_DETECT = 3,
    VAT_FP_DEINTERLACE = 4,
    VAT_FP_THREE_FIELD = 7,
    VAT_FP_FRAME_MODE = 10,
    VAT_FP_BLT = 17,  // skip scaling
    VAT_FP_SR = 21,
    VAT_FP_WINDOW_START = 22,  // left in bits 0-15, top in 16-31
    VAT_FP_WINDOW_END = 23,
    VAT_FP_COMPRESSION_PATH = 24,
    VAT_FP_ROTATION = 25,
    // The final rectangles, two 32-bit values a slot: source left and top,
    // right and bottom, destination left and top, right and bottom.
    VAT_FP_SRC_START = 28,
    VAT_FP_SRC_END = 29,
    VAT_FP_DST_START = 30,
    VAT_FP_DST_END = 31,
};
