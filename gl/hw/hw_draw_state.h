// Per-draw state emission: before every draw packet, the chip state that
// changed since the last draw, as register writes at the hardware
// context's command write pointer. Which groups are written is decided by
// the hardware dirty-state record (hw_dirty_state.h), which the state
// translation (hw_dirty_translation.h) fills before the draw.
#pragma once

#include <cstdint>

#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_tbr.h"

struct GLContext;
struct HwContext;
struct HwShader;
struct HwShaderDescriptor;
struct HwTransformFeedback;
struct RM_RESOURCE_V7Q;

// Bits of the vertex shader key.
enum : uint8_t {
    kHwVertexKeyFlat = 0x01,
    kHwVertexKeyEdgeFlag = 0x08,
    kHwVertexKeyLineStipple = 0x80,
};
// Bits of the fragment shader key.
enum : uint8_t {
    kHwFragmentKeyFlat = 0x01,
    kHwFragmentKeyPolygonStipple = 0x02,
    kHwFragmentKeyLineStipple = 0x04,
};
// Bits of the shader-key changed byte.
enum : uint8_t {
    kHwVertexKeyChanged = 0x01,
    kHwFragmentKeyChanged = 0x02,
};
// Bits of the state-change word.
enum : uint32_t {
    kHwPrimitiveCodeChanged = 0x2,
    kHwCullChanged = 0x8,
};
// Bits of the driver-texture flags.
enum : uint8_t {
    kHwDriverTextureRoundPoint = 0x01,
    kHwDriverTexturePolygonStipple = 0x02,
    kHwDriverTextureFragment = 0x08,
};
// Bits of the draw-buffer flags the draw-emit slots set.
enum : uint8_t {
    kHwDrawReadsIndexBuffer = 0x01,
    kHwDrawReadsFurtherBuffers = 0x02,
};

// Bytes of the Z-cull key.
constexpr uint32_t kHwZcullKeyBytes = 8;

// The driver's second fragment texture (the fragment driver texture).
struct HwDriverTexture {
    RM_RESOURCE_V7Q* resource;
    uint32_t descriptor[6];
};

// Where a stage's constant range comes from: a buffer object's storage, or
// the CPU copy the program keeps.
struct HwConstantBinding {
    uint8_t bufferBacked;
    const uint32_t* data;  // the CPU copy, from the range's first dword
    RM_RESOURCE_V7Q* resource;
    uint32_t offset;  // bytes into the resource
    // One byte per dword of the CPU copy, set when it changed since the
    // chip got it: old-style shaders send only those.
    uint8_t* dirty;
    uint32_t dwords;
};

struct HwBuffer;

// The values of the stages' UAV constants: per stage and table entry the
// first of a chain of values (-1: none), each value naming the next.
constexpr uint32_t kHwUavMapEntries = 256;
struct HwUavValue {
    uint32_t value;
    int32_t next;  // -1 ends the chain
};
struct HwUavConstantMap {
    int32_t first[kHwDirtyStageCount * kHwUavMapEntries];
    HwUavValue* values;
    uint32_t valueCount;
};

// Vertex input records the vertex-array hooks fill.
constexpr uint32_t kHwVertexElements = 32;
constexpr uint32_t kHwVertexBuffers = 16;
struct HwVertexElement {
    uint16_t buffer;   // low five bits
    uint16_t format;   // chip fetch format in bits 0-8, a format flag in bit 15
    uint32_t offset;   // low eleven bits
    uint32_t divisor;  // instances per element value; 0 = per vertex
};
struct HwVertexBufferBinding {
    HwBuffer* buffer;
    uint32_t binding;  // the binding's word: stride and offset bits the fetch adds to the base
    uint8_t needsCacheMaintenance;
};

// Stages of the program addresses the hardware context keeps.
enum : uint32_t {
    kHwProgramVertex = 0,
    kHwProgramTessControl = 1,
    kHwProgramTessEval = 2,
    kHwProgramGeometry = 3,
    kHwProgramFragment = 4,
    kHwProgramStages = 5,
};

// What the hardware context keeps between draws beside the dirty record:
// the shaders and descriptors the program binding noted, the derived keys
// the state translation keeps in step, and the shadows later groups read.
struct HwDrawState {
    // Stage shaders noted by the program binding.
    HwShader* vertexShader;
    HwShader* fragmentShader;
    HwShader* tessControlShader;
    HwShader* tessEvalShader;
    HwShader* geometryShader;
    // The bound fragment shader's descriptor; cleared while a draw runs
    // without rendering.
    const HwShaderDescriptor* fragmentDescriptor;
    const HwShaderDescriptor* secondDescriptor;  // null at creation
    // The hardware record of the bound transform-feedback object, and the
    // one a glDrawTransformFeedback draw counts its vertices from (with its
    // stream), for the length of that draw.
    HwTransformFeedback* boundFeedback;
    HwTransformFeedback* drawSourceFeedback;
    uint32_t drawSourceStream;
    // What the draw path and the query objects tell the hardware layer: the
    // draw's GL primitive mode, the count of active queries of kinds 0-14,
    // whether an occlusion query is active, the GL flat-quad byte and the
    // context's stipple-off byte.
    uint32_t primitiveMode;
    uint32_t activeQueryCount;
    uint8_t occlusionQueryActive;
    uint8_t glFlatQuad;
    uint8_t stippleOff;
    // Derived keys.
    uint8_t drawFlagsByte;  // bit 0: Reg_Csp_Misc_Control bit 6
    uint32_t stateChangeWord;
    uint8_t vertexShaderKey;
    uint8_t fragmentShaderKey;
    uint8_t shaderKeyChanged;
    uint8_t quadFlatSource;
    uint16_t primitiveCodeWord;  // bits 2-9: the chip's primitive code
    uint8_t polygonModeCodes;    // front code in bits 2-4, back in bits 5-7
    uint8_t stippleActive;
    uint8_t zcullKey[kHwZcullKeyBytes];
    uint8_t zcullKeyEmitted[kHwZcullKeyBytes];
    // What else the last Z-cull emission worked from: the fragment
    // instance, the written channels and the alpha-to-coverage flag.
    const void* zcullInstanceEmitted;
    uint32_t zcullChannelsEmitted;
    uint8_t zcullCoverageEmitted;
    // Rasteriser facts the groups keep between draws.
    uint8_t pointSizeMode;           // bit 3: the fixed point size applies to a program
    uint8_t pointSpriteFlags;        // bit 0: point sprites are on
    uint8_t frustumSkip;             // frustum rejection is skipped whatever the sizes
    uint32_t primitiveRestartIndex;  // the GL restart index, as the draw path notes it
    // Output-merger shadows: what the last groups wrote, compared by the
    // next draw to decide which dependent groups must follow.
    uint32_t targetFormats[8];  // chip format of each colour slot as bound
    uint8_t boundTargets;       // colour slots with a view
    uint8_t writtenChannels;    // slots whose write mask covers a channel of their format
    uint8_t destinationAlloc;   // slots with a view, a written channel and a fragment output
    uint32_t outputFlags;       // kHwOutput*
    uint16_t destinationRead;   // bits 4-11: slots that read the destination
    uint8_t replaceBlend;       // slots whose blending only replaces
    uint8_t alphaOneBlend;      // the blend factors read the fragment's alpha as 1 (alpha-to-one)
    uint8_t alphaOneTargets;    // slots written in their format's alpha-one variant
    uint32_t euBlendMask;       // slots blended in the fragment shader
    uint32_t shaderBlendQuad;   // the register group their colours were last sent to
    uint8_t fetchedTargets;     // slots whose colour the fragment shader reads back
    uint8_t fetchedQuads[8];    // the register group each one's colour was last sent to
    uint32_t dualSourceMask;    // slots blended with a second source colour
    uint32_t fragmentOutputMask;
    uint8_t iuCacheBit;  // the last Reg_Iu_Ctrl bit 21 written
    uint32_t lastTileSize, lastCheckerboard;
    // Stage programs: the address last written per stage, and each stage's
    // constant-range bindings (by HwDirtyStage).
    uint64_t stageProgramAddress[kHwProgramStages];
    HwConstantBinding constantBindings[kHwDirtyStageCount][kHwConstantSlots];
    // Per stage, the slots whose binding is buffer-backed: every write into
    // a buffer asks which ranges it feeds, and most stages have none.
    uint32_t bufferBackedSlots[kHwDirtyStageCount];
    HwUavConstantMap uavConstantMap;
    // What the driver tells shaders beside the GL state.
    uint32_t driverValues[4];
    // Each stage's share of the constant registers (vec4 registers, by
    // HwDirtyStage), as the division of the on-chip space set it, and the
    // pixel stage's constant register limit.
    uint32_t stageConstantBase[kHwDirtyStageCount];
    uint32_t stageConstantSize[kHwDirtyStageCount];
    uint32_t constantRegisterLimit;
    // Driver textures.
    uint8_t driverTextureFlags;
    uint32_t driverTextureSlot;  // slotT: descriptor slot past the first driver slot
    uint32_t driverSamplerSlot;  // slotS
    HwDriverTexture fragmentDriverTexture;
    uint32_t lastDepthFunc;
    // Vertex input.
    HwVertexElement vertexElements[kHwVertexElements];
    HwVertexBufferBinding vertexBufferBindings[kHwVertexBuffers];
    uint32_t vertexBufferBase[kHwVertexBuffers];
    uint32_t vertexBufferCount;
    uint32_t vertexElementCount;  // seven bits
    HwVertexBufferBinding indexBufferBinding;
    HwVertexBufferBinding furtherBindings[2];
    // The pipeline placeholder of this draw was written.
    uint8_t placeholderWritten;
    // Fence units this draw's resources recorded, written with the draw.
    uint32_t drawFenceRequest;
    // Set by the draw-emit slots and the submit step.
    uint8_t drawBufferFlags;
    uint8_t drawFlaggedAfterDraw;
    uint8_t queryActiveAfterDraw;
};

// Sets a stage's constant-range binding; the one writer of both the binding
// and its stage's buffer-backed mask, so that the two agree.
inline void hwSetConstantBinding(HwDrawState& draw, uint32_t stage, uint32_t slot, const HwConstantBinding& b) {
    draw.constantBindings[stage][slot] = b;
    if (b.bufferBacked)
        draw.bufferBackedSlots[stage] |= 1u << slot;
    else
        draw.bufferBackedSlots[stage] &= ~(1u << slot);
}

// What decides the state words of a draw besides the emitters' own
// records: the dirty record as the draw finds it, the stages bound and
// their instances, the draw's kind and target, the validations run so far.
// Two draws with equal keys, one after the other, write the same state.
struct HwDrawReplayKey {
    HwDirtyState dirty;
    const void* shaders[5];
    const void* instances[5];
    const void* fragmentDescriptor;
    const void* boundFeedback;
    const void* drawSourceFeedback;
    const void* streamOutRecord;
    const void* drawFramebuffer;
    uint64_t stateValidations;
    uint32_t primitiveMode;
    uint32_t activeQueryCount;
    uint32_t drawKindBits;
    uint32_t builderIndex;
    uint32_t renderMode;
    uint32_t depthFunc;
    uint32_t instanceCount;
    uint32_t baseInstance;
    uint32_t stmStateDirty;
    uint32_t tbrDecision;
    uint32_t renderPath;
    uint8_t programChanged[5];
    uint8_t feedbackActive;
    uint8_t feedbackCapture;
    uint8_t drawDirty;
    uint8_t rasterControl;
    uint8_t drawBufferChanges;
    uint8_t indexedDraw;
    uint8_t occlusionQueryActive;
    uint8_t depthTest;
    uint8_t stmSecondDirty;
    uint8_t linkStateDirty;
    // Always zero: the key is filled field by field and compared whole, so
    // it keeps no padding of its own.
    uint8_t unused[5];
};
static_assert(sizeof(HwDrawReplayKey) == offsetof(HwDrawReplayKey, unused) + 5, "no padding after the fields");

// Most state words a draw with nothing changed may replay.
constexpr uint32_t kHwDrawReplayWords = 128;

// What a single array or element draw from buffer objects asks for, as its
// set-up left it: the one thing that may differ between two draws with no
// other command between them.
struct HwDrawArgs {
    const void* indexBuffer;
    uint64_t indexOffset;
    uint32_t primitive;
    int32_t instanceCount;
    uint32_t baseInstance;
    int32_t first;
    int32_t count;
    int32_t baseVertex;
    uint32_t indexType;
    uint32_t bindingCount;
    uint8_t indexed;
    uint8_t baseVertexGiven;
};

// The state words of the last draw whose key equalled the draw's before
// it: while the key stays the same the draw copies them instead of running
// the state emission.
struct HwDrawReplay {
    HwDrawReplayKey key;
    uint8_t keyValid;
    uint8_t recording;  // this draw's words are to be kept
    uint32_t patchCount;
    // Where the command buffer stood when the last draw ended: a draw that
    // finds it moved (another command wrote, a flush) emits its state.
    const uint32_t* endPosition;
    uint32_t wordCount;  // 0: nothing kept for the key
    uint32_t words[kHwDrawReplayWords];
    // The last draw that reached the comparison with its set-up done: the
    // context's call serial then (0: none, or the draw is not to serve the
    // next), its arguments and the vertex range its set-up found.
    uint64_t drawSerial;
    // The context's count of fixed-function calls then, and whether the
    // draw now being sent follows it after such calls alone.
    uint64_t fixedCalls;
    uint8_t fixedDraw;
    // The context's count of array-layout calls then.
    uint64_t layoutCalls;
    HwDrawArgs args;
    int32_t rangeFirst;
    int32_t rangeLast;
    // The element storage that range was found in and its write stamp then
    // (null: the range came from the draw's counts or its caller): while the
    // stamp stands, the same indices give the same range.
    const void* rangeStorage;
    uint64_t rangeStamp;
    // The buffers' changed marks (hwBufferChangeMarks) when the draw's
    // buffers were last found unmarked.
    uint64_t bufferMarks;
    // The draw now ending stands on the words of the one before it, with
    // no command between them but calls that leave the framebuffer and its
    // textures alone (fixed-function state, array layouts): what that draw
    // marked on its targets stands.
    uint8_t replayedDraw;
};

// Bits of the output flags word.
enum : uint32_t {
    kHwOutputAlphaToCoverage = 1u << 1,
    kHwOutputDualSource = 1u << 2,
    kHwOutputDepth16 = 1u << 4,
    kHwOutputDepth24 = 1u << 5,
    kHwOutputOneSampleBuffer = 1u << 7,
    kHwOutputEuBlending = 1u << 10,
    kHwOutputSampleShading = 1u << 11,
    kHwOutputCacheFlagShift = 12,  // bits 12-19: the cache flags of the bound targets
};

// Z-cull key facts the translation and the emission set.
enum : uint8_t {
    kHwZcullDepthBounds = 0x40,      // byte 0
    kHwZcullAlphaToCoverage = 0x04,  // byte 4
    kHwZcullFrontCulled = 0x08,      // byte 5
    kHwZcullBackCulled = 0x10,       // byte 5
    kHwZcullOcclusionAlways = 0x20,  // byte 5
};

// Every chip state that changed, for draw kinds 0 and 5 and the raster
// position; ends with the draw prologue, which copies the state into real
// command space. False when nothing was written (no space, or the state
// did not fit and the draw is dropped).
bool hwEmitDrawState(GLContext* context, HwContext* hw);
// The shorter step of an immediate-mode batch.
bool hwEmitImmediateDrawState(GLContext* context, HwContext* hw);

// Steps of the emission, in the order it runs them.
void hwEmitPipelineConfig(GLContext* context, HwContext* hw);
void hwPartitionStageResources(GLContext* context, HwContext* hw);
void hwCheckZcullKeyChanged(GLContext* context, HwContext* hw);
void hwEmitZcullState(GLContext* context, HwContext* hw);
// hwEmitZcullState for a draw that follows the last one with nothing
// written between them: nothing when the key and what the emission works
// from are those of the last emission, whose words the chip holds.
void hwEmitZcullStateIfMoved(GLContext* context, HwContext* hw);
void hwEmitFeedbackVertexCount(GLContext* context, HwContext* hw);
void hwEmitDrawFlags(GLContext* context, HwContext* hw);
void hwEmitDriverTextureState(GLContext* context, HwContext* hw);

// The board id of the hardware context's device (0 without one).
uint32_t hwBoardId(const HwContext* hw);

// Predicates of the submit slots.
bool hwGeometryStagesFlagged(const HwContext* hw);
bool hwFragmentStageFlagged(const HwContext* hw);
bool hwDrawStagesFlagged(const HwContext* hw);
bool hwQueryActive(const HwContext* hw);
// A vertex-pipeline stage's current instance carries the flag the
// dispatcher keeps a draw for even when nothing is rasterised.
bool hwHasMultisampleTarget(const HwContext* hw);
// The stage's current instance lists an output of this kind; false
// without a stage or an instance.
bool hwOutputListContains(const HwShader* shader, uint32_t kind);
// The fences after a draw's packet, written at the command pointer: the
// pipe units the draw used (its stage and fragment images) and, for the
// last pass of a draw (1), the second channel's.
void hwEmitPostDrawFence(HwContext* hw, uint32_t lastPass);
// Flushes the pipeline when a texture a stage samples is also attached to
// the draw framebuffer (board 8, after the draw).
void hwFlushPipeForQuery(GLContext* context, HwContext* hw);
