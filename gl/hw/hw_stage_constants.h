// Stage constants: the constant ranges of each shader stage written into
// its constant registers, either inline from the program's CPU copy or as
// an address the chip loads them from, the stage's constant-register count,
// and the built-in sample positions of the pixel stage.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwDirtyState;
struct HwPart;
struct HwResourceBlock;
struct RMARG_CALC_V7Q;
struct RM_RESOURCE_V7Q;

// Stage codes of the shader token stream.
enum : uint32_t {
    kHwStageCodeCompute = 0xFFFA,
    kHwStageCodeTessEval = 0xFFFB,
    kHwStageCodeTessControl = 0xFFFC,
    kHwStageCodeGeometry = 0xFFFD,
    kHwStageCodeVertex = 0xFFFE,
    kHwStageCodeFragment = 0xFFFF,
};

// The longest inline register write.
constexpr uint32_t kHwMaxRegWriteDwords = 127;

// The constant ranges of a stage: every used range with all set, else the
// ranges whose bit is set in the stage's constant mask. Old-style shaders
// take hwEmitLegacyStageConstants instead.
void hwEmitStageConstants(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode);
// Constants of shaders older than shader model 3 (vertex and fragment).
void hwEmitLegacyStageConstants(HwContext* hw, uint32_t stageCode);
// The constant-register count of a stage.
void hwEmitStageConstantCount(HwContext* hw, uint32_t stageCode);
// The constant ranges of a stage that reads its constants from memory,
// copied by the GPU into the buffer it reads them through; always 1.
uint32_t hwUploadStageConstantBuffers(GLContext* context, HwContext* hw, uint32_t stageCode);
// What a stage's copies left in the buffer it reads its constants through
// is kept, so that a program change copies only the ranges whose bytes
// differ: a range of CPU data by its bytes, a range kept in a buffer by the
// buffer, offset and size and the buffer's writes since (its allocation's
// write stamp and hwBufferContentsEpoch). Copies of the draw being built
// count once its commands land (hwSettleConstantWindows with landed), and
// are forgotten when they are dropped. Freed with the context.
void hwSettleConstantWindows(HwContext* hw, bool landed);
void hwFreeConstantWindows(HwContext* hw);
// Whether the draw being built may write memory: its stages write through
// unordered-access views, or transform feedback captures.
bool hwDrawMayWriteMemory(const HwContext* hw);
// A system-memory buffer of `size` bytes of the description's usage and
// format holding dataBytes of data, zeros after them; null when it cannot
// be made.
HwResourceBlock* hwCreateConstantStagingResource(HwPart* part, const RMARG_CALC_V7Q* description, const void* data,
                                                 uint32_t dataBytes, uint32_t size);
// Per-slot constants: texture sizes, image units and unordered-access
// views.
void hwWriteTextureSizeConstants(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t all,
                                 uint32_t stageCode);
void hwWriteImageConstants(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t stageCode);
// Width, height and depth of the image bound to an image unit of a stage
// (stage by HwDirtyStage); zeros when the stage binds none there.
void hwLookupImageInfo(GLContext* context, HwContext* hw, uint32_t stageIndex, uint32_t unit, uint32_t out[3]);
void hwWriteUavConstants(GLContext* context, HwContext* hw, uint32_t ignored, uint32_t stageIndex);
// The compute dispatch's names for two of them: the image units' constants
// (up to eight units, for a shader with image constants) and the values of
// the stage's unordered-access table, four words each.
inline void hwEmitStageBufferSlots(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t stageCode) {
    hwWriteImageConstants(context, hw, dirty, stageCode);
}
inline void hwEmitStageHandleTable(GLContext* context, HwContext* hw, uint32_t ignored, uint32_t stageIndex) {
    hwWriteUavConstants(context, hw, ignored, stageIndex);
}
// Resource synchronisation of a stage whose shader information asks for it
// (STM_SHADER_INFO_COMPUTE_MEMORY): the server's compute memory is waited
// for and fenced with the dispatch itself (hwComputeWaitResources), so the
// emission writes nothing of its own.
inline void hwEmitStageResourceSync(GLContext*, HwContext*, uint32_t) {}
// Tessellation levels and patch size of generated tessellation shaders.
void hwSetTessLevelConstants(GLContext* context, HwContext* hw);
void hwSetPatchSizeConstant(GLContext* context, HwContext* hw);
// The values the driver supplies to a stage's shader, stored into its CPU
// constant copy where they differ; whether any did.
uint32_t hwRefreshBuiltinUniforms(GLContext* context, HwContext* hw, uint32_t stageCode);
// The empty preparation step of a stage's constants.
void hwStageConstantPrepNoop(GLContext* context, HwContext* hw);

// The sample positions of the draw framebuffer's sample code, written into
// the pixel stage's constants when its shader reads them.
void hwWriteSamplePositions(HwContext* hw);
// One row of 20 position words per sample code 0-4; null past 4.
const float* hwSamplePositionRow(uint32_t sampleCode);
constexpr uint32_t kHwSamplePositionWords = 20;

// Each stage's share of the constant registers as the chip's initial state
// divides them, and the pixel stage's register limit.
void hwInitStageConstantBudget(HwContext* hw);

// The HwDirtyStage of a stage code; kHwDirtyStageCount for an unknown code.
uint32_t hwStageIndexOfCode(uint32_t stageCode);
// The stage code of a HwDirtyStage; 0 for an unknown stage.
uint32_t hwStageCodeOfIndex(uint32_t stageIndex);

// The buffer a stage reads its constants through when its code loads them
// by a run-time index: the chip's internal constant buffer of the stage in
// staging mode, else the stage's own; null when there is none.
RM_RESOURCE_V7Q* hwStageConstantResource(HwContext* hw, uint32_t stageCode);
