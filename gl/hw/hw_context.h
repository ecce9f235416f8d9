// The hardware GL context: the hardware layer's side of one GL context.
// Context creation calls the device's create-hardware-context callback,
// hwctxCreateAndFillHooks, which builds the HwContext over its own core
// server, writes the hardware functions into the context's hook table and
// chooses the context's capabilities. The first make-current binds a GPU
// context and emits the hardware initialisation; DestroyContext frees it.
#pragma once

#include <cstdint>

#include "core/gl/dbg_state.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/dri_services.h"
#include "gl/context/hw_part.h"
#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/hw/stm_stage_link.h"
#include "gl/hw/stm_stage_state.h"
#include "gl/hw/draw_path_state.h"
#include "gl/hw/draw_shader_stages.h"

struct GLContext;
struct GLDevice;

// A context's binding to the GPU: kept in the DRI context record, made by
// the first make-current and freed by context destruction (devFreeObject).
struct HwContextBinding {
    __ServiceRec* gpuContext;  // bound core GPU context
    void* uploadBuffers;
};

// Identifiers of the six default shaders of a hardware context, in the
// order they are created.
constexpr uint32_t kHwDefaultShaderIds[6] = {0xfffe, 0xfffc, 0xfffb, 0xfffd, 0xffff, 0xfffa};

struct HwDefaultShader {
    uint32_t id;
    void* shader;  // the core's default shader, when made
};

struct HwComputeState;
struct HwContextTextures;
struct HwForgottenViews;
struct HwVertexCapture;
struct HwReadStaging;
struct HwConstantWindows;

// What a context built of a program, by program name.
struct HwProgramBuild {
    uint8_t built;    // hardware code was made for the program here
    uint32_t serial;  // the program serial it was made from
};

struct HwContext {
    HwPart part;           // same layout as the device's own hardware part
    DriServices services;  // copy of the context's services head
    int32_t servicesWord;  // taken from that copy
    uint8_t initialised;   // the first make-current finished its one-time work
    uint32_t word95;       // 95
    HwDefaultShader defaultShaders[6];
    UTL_INSTANCE_CACHE* stateCache;       // 512-byte instances, 56-byte keys
    UTL_INSTANCE_CACHE* allocationCache;  // 288-byte instances that may hold a GPU allocation
    uint32_t shaderStateWords[4];
    uint8_t shaderFlags[7];
    uint64_t shaderDefaultWord;
    int32_t minusOne[6];
    // Binding records of the stages (by stage number, the compute stage's
    // included; their change marks are the stages' resource words of the
    // dirty record), and the register bases the state emission keeps for
    // storage views (those of textures and samplers are the stages'
    // descriptor windows, textureUnits.descriptors).
    HwStageBindings stageBindings[kHwBindStages];
    uint32_t storageBase[kHwBindStages];
    uint32_t storageBaseShared, storageBasePixel;
    // What the program binding of each stage left: constant buffers,
    // sampler-unit and link tables, subroutine tables; the vertex stage's
    // input area and mask; which stages write unordered-access views; the
    // texture units to validate again.
    HwStageProgramState programStages[kHwBindStages];
    const int32_t* vertexInputs;
    uint32_t vertexInputMask;
    uint8_t preRasterUav;  // bit 0 vertex, 1 tess control, 2 tess evaluation, 3 geometry
    uint8_t fragmentUav, computeUav;
    // Per stage (by HwDirtyStage) the constant ranges a tile-based run may
    // keep while they change; 0: the stage's constants never end a run.
    uint32_t tbrConstantMask[kHwDirtyStageCount];
    uint64_t unitsToValidate[2][2];
    HwComputeState* computeState;
    uint32_t cleared[3];
    uint8_t sampleSwitch;            // raises the sample-count limits to 16
    DBG_HWCTX_FLAGS_V7Q dbgFlags;    // written by debug command lines
    uint8_t resourceDump;            // drawable buffers bound as textures are dumped as BMPs
    HwFramebuffer* drawFramebuffer;  // the records of the bound framebuffers
    HwFramebuffer* readFramebuffer;
    HwFramebuffer windowFramebuffer;  // the window-system framebuffer's record
    HwWindowTarget windowTarget;
    uint32_t boundColorTargets;     // bit i: a view is bound to colour slot i
    uint8_t boundColorTargetsByte;  // the same, as the output merger reads it
    uint32_t stencilFormatCode;     // 8 packed depth-stencil, else the stencil view's bits; 0 none
    uint32_t currentSampleCode;
    // The driver's own textures of a context.
    HwContextTextures* textures;
    uint32_t writtenTargets;  // bit i: colour target i was written
    uint8_t depthWritten, stencilWritten;
    // Command space (gl/hw/hw_cmd_space.h): null begin when none is held.
    uint32_t* cmdBegin;
    uint32_t* cmdCur;
    uint32_t cmdReservedIndex;  // the placeholder dword the draw prologue overwrites
    uint32_t* cmdEnd;           // end of the space held
    uint8_t cmdDropped;         // a group did not fit: the draw is released unwritten
    HwDirtyState dirty;
    HwDrawState draw;
    HwDrawPathState drawPath;
    HwDrawParams drawParams;      // the draw the packet builders write
    HwDrawReplay drawReplay;      // the state words a draw with nothing changed replays
    HwTextureUnits textureUnits;  // unit views, sampler slots and the stages' texture slots
    // Inter-stage linkage: the bound stages with their cached link blocks,
    // and what the emitter keeps of the registers it wrote.
    StageSet stageSet;
    StageLinkContext stageLink;
    // The shaders' scratch memory, written with the program state.
    ScratchState scratch;
    // The shader back end's client record, the stages' shader state (by
    // stage number: vertex, fragment, compute, geometry, tessellation
    // control, tessellation evaluation) and the key table it reads.
    ScmClientInfo scmClient;
    StageKeyTable stageKeys;
    StageShaderState stageStates[kHwStageCount];
    uint8_t computeCompile;  // a compute stage is being compiled
    uint8_t stageRefused;    // the back end refused the last stage it was given
    HwProgramBuild* programBuilds;
    uint32_t programBuildCapacity;
    // What the windows of the stages' memory constants hold
    // (gl/hw/hw_stage_constants.h); made at the first copy.
    HwConstantWindows* constantWindows;
    HwShaderStages shaderStages;  // the graphics stages of the draws
    // Views other threads freed while the context was current elsewhere
    // (gl/hw/hw_view_forgetting.h).
    HwForgottenViews* forgotten;
    // The capture objects and buffers of selection, feedback and line
    // stipple (gl/draw/draw_vertex_capture.h); made at the first capture.
    HwVertexCapture* vertexCapture;
    // The read-back's staging resource and its shadow in GPU memory, kept
    // from one read of a shape to the next (gl/hw/hw_read_pixels.h); null
    // while none is kept.
    HwReadStaging* readStaging;
};

// Adds a hardware context to the live ones (at its creation) and removes
// it (at its destruction).
void hwctxAddLive(HwContext* hw);
void hwctxRemoveLive(HwContext* hw);
// Runs fn on every live hardware context, under the list's lock.
void hwctxForEachLive(void (*fn)(HwContext* hw, void* data), void* data);

// The HwContext of a context (hook entry HwContext), or null.
HwContext* hwctxOf(const GLContext* context);

// Chip-feature words.
constexpr uint64_t kChipFeatureDefault = 0x100000000ull;
constexpr uint64_t kChipFeatureChip49 = 0x100100000000ull;
constexpr uint64_t kChipFeatureBit30 = 1ull << 30;
constexpr uint64_t kChipFeatureBit44 = 1ull << 44;
