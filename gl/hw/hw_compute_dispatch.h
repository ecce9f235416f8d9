// Compute dispatch on the chip: the DispatchCompute hook binds the compute
// program, records the mode, work-group size and group counts, and writes
// into temporary space the switch to the compute context, the dispatch
// registers that changed, the compute stage's constants and storage
// bindings, its scratch memory, its code and program words, the waits its
// buffers and images need, and the dispatch command; the space is then
// copied into the command buffer and the dispatch closed with a split
// point. The next draw switches back to the 3D context.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;
struct HwContext;

// The compute state of a hardware context: what the dispatches last wrote.
struct HwComputeState {
    uint32_t mode;  // kHwComputeMode once a dispatch was recorded
    uint32_t localSize[3];
    uint32_t groupCount[3];
    uint8_t changed;       // kHwCompute*Changed, cleared at every dispatch
    uint32_t scratchSize;  // per-thread scratch bytes of the compute shader bound last
    uint32_t registerBase;
    uint32_t constantLimit;
    uint32_t stageIndex;
    // The shader the dispatch registers were last written for (its serial
    // + 1; 0 none), and whether the context's scratch state must go again.
    uint32_t boundShader;
    uint8_t scratchChanged;
    // Non-zero: dispatches off the high-priority command stream carry the
    // option bit.
    uint32_t dispatchOption;
    // Set by every dispatch written, the second while a query is active.
    uint8_t workEmitted;
    uint8_t queryWorkEmitted;
};

constexpr uint32_t kHwComputeMode = 3;
constexpr uint32_t kHwComputeRegisterBase = 256;
constexpr uint32_t kHwComputeConstantLimit = 1024;
constexpr uint32_t kHwComputeStageIndex = 2;
enum : uint8_t {
    kHwComputeModeChanged = 0x1,
    kHwComputeLocalSizeChanged = 0x2,
    kHwComputeGroupCountChanged = 0x4,
};

// Dispatch command words.
constexpr uint32_t kHwDispatchHeader = 0xB7000000;
constexpr uint32_t kHwDispatchTypeBit = 1u << 21;
constexpr uint32_t kHwDispatchIndirectBit = 1u << 20;
constexpr uint32_t kHwDispatchPredicatedBit = 1u << 5;
constexpr uint32_t kHwDispatchOptionBit = 1u << 4;
constexpr uint32_t kHwDispatchDirectWords = 13;
constexpr uint32_t kHwDispatchIndirectWords = 12;
constexpr uint32_t kHwComputeContextMarker = 0x91801000;

HwComputeState* hwComputeStateCreate();
void hwComputeStateRelease(GLContext* context, HwContext* hw);
void hwComputeStateDestroy(GLContext* context, HwContext* hw);

// The hook: 0, or the GL error that dropped the dispatch.
uint32_t hwDispatchCompute(GLContext* context, uint32_t x, uint32_t y, uint32_t z);
// Records mode, sizes and counts with their change bits; GL_INVALID_VALUE
// for a program with an empty work-group dimension, else 0.
uint32_t hwComputeUpdateDispatch(GLContext* context, HwContext* hw, uint32_t x, uint32_t y, uint32_t z);

// Draws run in the 3D context: a draw after a dispatch switches back.
void hwSwitchComputeContext(GLContext* context, HwContext* hw, uint32_t** pos, uint32_t mode);

void hwFillComputeHooks(DriverHookTable* t);
