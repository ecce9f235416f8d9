// The hardware dirty-state record of a hardware context: which chip state
// groups the next draw must write again. The state translation sets the
// bits before a draw, the per-draw emitters read them, and the draw
// prologue clears them (hwResetDirtyStateRecord).
#pragma once

#include <cstddef>
#include <cstdint>

// Shader stages of the per-stage entries, in record order.
enum HwDirtyStage : uint32_t {
    kHwDirtyVertex = 0,
    kHwDirtyFragment = 1,
    kHwDirtyCompute = 2,
    kHwDirtyGeometry = 3,
    kHwDirtyTessControl = 4,
    kHwDirtyTessEval = 5,
    kHwDirtyStageCount = 6,
};

// Flag bits of a stage entry.
enum : uint8_t {
    kHwStageProgramChanged = 0x01,  // everything of the stage is written
    kHwStageRegisters = 0x02,       // the stage's register block
    kHwStageCode = 0x04,            // the EU code is uploaded again
    kHwStageRoutines = 0x08,        // the stage's built-in routines (viewport, Z-cull key)
    kHwStageUavEnables = 0x10,
};

// Every constant range of a stage.
constexpr uint32_t kHwAllConstantRanges = 0x1FFFFFFF;

struct HwStageDirty {
    uint8_t flags;
    uint32_t constantMask;  // one bit per constant range to upload
};

// A stage's binding changes. The binding builders set them and nothing
// clears them: they outlive the draw, and the stage emission writes the
// stage's whole binding record again while they are set.
struct HwStageResourceDirty {
    // Bits 0-2 storage blocks of slots 0-2; bits 4-11 uniform entries,
    // whose image constants go again too; bit 12 (of 12-19) image
    // bindings.
    uint32_t imageMask;
    uint32_t bufferMask;  // storage slots: the storage views go again
    uint32_t uavWord;     // texture slots of image read views
};

struct HwDirtyState {
    uint32_t vertexElementsDirty;
    uint16_t vertexBuffersDirty;
    uint16_t vertexBufferWordsADirty;
    uint16_t vertexBufferWordsBDirty;
    uint8_t indexBufferDirty;
    uint8_t vertexCountDirty;
    uint8_t auxDirty;
    HwStageDirty stageDirty[kHwDirtyStageCount];
    uint8_t miscDirty;
    uint8_t streamOutDirty;
    uint8_t rasterDirty[5];
    uint8_t outputDirty[12];
    HwStageResourceDirty stageResourceDirty[kHwDirtyStageCount];
    uint64_t resourceMasks[4];
    uint64_t resourceMaskExtra;  // cleared with the four masks
    uint64_t esUnitMask[2];      // resource units a GL ES draw referenced
};
static_assert(sizeof(HwStageDirty) == 8 && sizeof(HwStageResourceDirty) == 12);
static_assert(offsetof(HwDirtyState, vertexBuffersDirty) == 4 && offsetof(HwDirtyState, indexBufferDirty) == 10 &&
              offsetof(HwDirtyState, auxDirty) == 12 && offsetof(HwDirtyState, stageDirty) == 16 &&
              offsetof(HwDirtyState, miscDirty) == 64 && offsetof(HwDirtyState, rasterDirty) == 66 &&
              offsetof(HwDirtyState, outputDirty) == 71 && offsetof(HwDirtyState, stageResourceDirty) == 84 &&
              offsetof(HwDirtyState, resourceMasks) == 160 && offsetof(HwDirtyState, esUnitMask) == 200 &&
              sizeof(HwDirtyState) == 216);

// Clears what one draw consumed. Kept: auxDirty, the compute stage entry,
// the per-stage resource words, bits 1-2 of miscDirty and the GL ES unit
// mask, which outlive a draw.
void hwResetDirtyStateRecord(HwDirtyState* dirty);
