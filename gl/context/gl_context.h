// The GL context record: everything one GL rendering context holds, in the
// order its blocks are laid out. The front end owns the layout; each GL
// module fills the block it owns. Blocks whose modules are not built yet are
// marked where they go.
#pragma once

#include <atomic>
#include <cstdint>

#include "gl/dispatch/dispatch_table.h"
#include "gl/context/debug_output.h"
#include "gl/context/dri_config.h"
#include "gl/context/dri_services.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/gl_limits.h"
#include "gl/context/name_table.h"
#include "gl/context/compute_dispatch.h"
#include "gl/context/draw_call_record.h"
#include "gl/context/draw_description.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/image_units.h"
#include "gl/context/imaging_state.h"
#include "gl/context/pixel_store.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/state_dirty.h"
#include "gl/context/captured_vertex_stream.h"

struct GLContext;
struct DrawableRecord;
struct BitmapOverlay;

// Records of the GL modules a context holds, each made by the module's
// context initialiser and freed by its teardown.
struct AttribStacks;
struct MatrixStacks;
struct SelectStack;
struct EvaluatorMaps;
struct VertexArrayContext;
struct PixelMaps;
struct PixelScratch;
struct DisplayListState;
struct DlistRecord;
struct TextureContextState;
struct BufferBindingState;
struct TransformFeedbackState;
struct ProgramPipelineState;
struct ProgramState;
struct ArbProgramState;
struct QueryState;
struct FramebufferState;
struct VertexClipState;
struct FFVertexState;
struct FFFragmentState;
struct ProgramObject;

// The object name tables of a context; shared ones are reference-counted.
struct ContextNameTables {
    NameTable* buffers;
    NameTable* queries;
    NameTable* textures;
    NameTable* samplers;
    NameTable* vertexArrays;
    NameTable* framebuffers;
    NameTable* renderbuffers;
    NameTable* transformFeedbacks;
    NameTable* syncs;
    NameTable* vdpauSurfaces;
    NameTable* arbPrograms;
    NameTable* shaderPrograms;
    NameTable* pipelines;
    NameTable* displayLists;
};

struct ContextModules {
    AttribStacks* attribStacks;
    MatrixStacks* matrixStacks;
    SelectStack* selectStack;
    EvaluatorMaps* evaluators;
    VertexArrayContext* vertexArrays;
    PixelMaps* pixelMaps;
    PixelScratch* pixelScratch;
    DisplayListState* displayLists;
    TextureContextState* textures;
    BufferBindingState* buffers;
    TransformFeedbackState* transformFeedback;
    ProgramPipelineState* pipelines;
    ProgramState* programs;
    ArbProgramState* arbPrograms;
    FramebufferState* framebuffers;
    QueryState* queries;
    VertexClipState* vertexClip;
    FFVertexState* ffVertex;
    FFFragmentState* ffFragment;
    ProgramObject* fixedFunctionProgram;  // API codes 0 to 2
};

// The eleven per-context arrays state validation sizes from the limits.
struct ValidationArrays {
    uint16_t* words[2];   // 32 entries each
    uint8_t* bytes16;     // 16 entries
    void** unitPointers;  // one per texture image unit
    void* unitRecords;
    uint8_t* limitBytes[6];
};

// The immediate-mode layout table and the default vertex-array record's
// arrays.
struct ImmediateArrays {
    uint8_t* layout;  // 1024 bytes
    uint8_t* layoutUpper;
    uint8_t* side[2];            // 256 bytes each
    uint8_t* currentValues;      // the current-vertex record's value array (1024 bytes)
    uint8_t* currentSide;        // and its 32-byte side buffer
    void** vertexArrayPointers;  // 1792 bytes
    void** vertexArrayPointersUpper;
    uint8_t* vertexArrayBytes;  // 256 bytes
    uint8_t* vertexArrayBytesUpper;
    uint8_t* attribRecords;  // 40 bytes per vertex attribute
};

// The operations through which the DRI layer and the hardware layer drive a
// context, in their fixed order; each takes the context first.
struct GLContextOps {
    void* destroy;
    void* loseCurrent;
    void* makeCurrent;
    void* shareObjects;
    void* copyContext;
    void* bindDrawables;
    void* unbindDrawables;
    void* postEvent;
    void* setVertexCacheOff;
    void* drawableConfigChanged;
    void* setVersion;
    void* contextOp46;
    void* setTexBuffer;
    void* releaseTexBuffer;
    void* newBufferRegion;
    void* deleteBufferRegion;
    void* readBufferRegion;
    void* drawBufferRegion;
    void* getDriverFlags;
    void* contextOpHooks[8];
    void* flushVertices;
    void* nothing;
    void* createImageFromObject;
    void* freeImageInfo;
    void* externalObjects[5];
};
static_assert(sizeof(GLContextOps) == 36 * sizeof(void*));

// Status word bits.
enum : uint32_t {
    kCtxStatusFirstMakeCurrent = 0x1,
    kCtxStatusNoClientMemoryTracking = 0x2,
    kCtxStatusFrontBufferRendering = 0x10,
    kCtxStatusFrontBufferRead = 0x20,
    // Set by the hardware side to skip the next draw; cleared by a blocked draw.
    kCtxStatusSkipNextDraw = 0x200,
    // A GL ES 1.x draw found no enabled vertex array; cleared by the blocked draw.
    kCtxStatusNoVertexArrays = 0x400,
    // Set by the hardware side: draws are skipped, silently under driver
    // option bit 42.
    kCtxStatusDrawsSuppressed = 0x2000,
    kCtxStatusDeviceBlocked = 0x4000,
    kCtxStatusResourcesLost = 0x8000,
    // Cleared with the framebuffer status by the completeness check.
    kCtxStatusFramebufferUnusable = 0x10000,
    kCtxStatusTexturesInvalid = 0x20000,
    kCtxStatusIncompleteDefaultFramebuffer = 0x40000,  // the draw framebuffer is incomplete
    kCtxStatusUniformStorageFailed = 0x80000,
    kCtxStatusFrontFlushInProgress = 0x100000,
};
// Any of these skips a draw (with GL_INVALID_OPERATION while checks are on).
constexpr uint32_t kDrawBlockingStatus = kCtxStatusSkipNextDraw | kCtxStatusNoVertexArrays | kCtxStatusDrawsSuppressed |
                                         kCtxStatusDeviceBlocked | kCtxStatusResourcesLost |
                                         kCtxStatusFramebufferUnusable | kCtxStatusTexturesInvalid |
                                         kCtxStatusIncompleteDefaultFramebuffer | kCtxStatusUniformStorageFailed;
static_assert(kDrawBlockingStatus == 0xFE600);

// Context flags.
enum : uint32_t {
    kCtxFlagDebug = 0x2,
    kCtxFlagNoError = 0x8,
};

// The application's buffer of the GL_FEEDBACK render mode: where the
// values go, how far they have come and whether they ran past its end.
struct FeedbackBufferState {
    uint8_t overflow;
    float* start;
    uint32_t position;  // values written since the buffer was (re)started
    int32_t size;
    uint32_t type;  // GL_2D .. GL_4D_COLOR_TEXTURE, for the rasterizer
};

struct GLContext {
    DriServices services;  // copied at creation
    GLContextOps ops;
    DrawableRecord* readDrawable;
    DrawableRecord* drawDrawable;
    void* readBuffers;  // per-context framebuffer records of the drawables
    void* drawBuffers;
    VisualConfig visual;
    int32_t api;  // kApi*
    int32_t major, minor;
    // The device's version of the context's API set, the one glGetString
    // (GL_VERSION) names whatever version the application asked for: what
    // GL_MAJOR_VERSION and GL_MINOR_VERSION answer, kept here so that the
    // query reads them as it reads a limit (0 without a device).
    int32_t reportedMajor, reportedMinor;
    int32_t driFlags;
    int32_t profileMask;  // 1 core, 2 compatibility, 0 GL ES
    uint8_t shared, forwardCompatible, coreProfile;
    GLLimits limits;
    ExtensionSet extensions;   // fixed at creation; read by every extension check
    ContextDispatch dispatch;  // active offset, saved offset, the seven table copies
    // The copy through which the driver issues GL commands itself (display
    // lists, immediate mode, the vertex cache): make-current names the
    // selected desktop copy, the core switch the core copy; a GL ES 1.x
    // context names its immediate-mode copy from creation, a GL ES 2.0-3.2
    // context none.
    DispatchTable* execDispatch;
    DispatchTable* es1Table;
    DispatchTable* es2Table;
    uint32_t renderMode;  // GL_RENDER, GL_SELECT or GL_FEEDBACK
    FeedbackBufferState feedbackBuffer;
    GLStateBlock state;        // the live GL state
    GLStateBlock hwStateCopy;  // the values last handed to the hardware layer
    GLStateBlock spareState;   // the third instance, for other modules
    StateBlockStorage stateStorage[3];
    uint8_t stateForwardCompatible;  // set by the core switch of a forward-compatible context
    uint8_t stateForwardCompatibleNext;
    ValidationArrays validation;
    StateDirtySet hwDirty;  // what changed since the hardware layer last took the state
    StateDirtySet swDirty;  // the same for the software rasterizer (compatibility contexts)
    uint32_t beginEnd;      // kBeginEnd*
    // Display lists: the list being compiled (mode 0 and name 0 when none,
    // else GL_COMPILE or GL_COMPILE_AND_EXECUTE) and the innermost list
    // being executed with the number of lists executing.
    uint32_t listMode;
    uint32_t listName;
    int32_t listNestingDepth;
    DlistRecord* executingList;
    uint8_t vertexCacheFlags[3];
    // Whether the vertex cache may run at all (driver options, the
    // multithreading switch-off); the first two flags are re-armed from it.
    uint8_t vertexCacheEnable;
    ImmediateArrays immediate;
    ImmediateState imm;  // the glBegin/glEnd buffer's batch and layout
    ContextNameTables names;
    ContextModules modules;
    ImageUnitBinding imageUnits[kImageUnitCount];
    void* drawFramebuffer;  // bound framebuffer records
    void* readFramebuffer;
    void* builtinRenderbuffer;  // the hardware-context set-up area's renderbuffer record
    uint32_t vdpauDevice;
    void* vdpauGetProcAddress;
    DriverHookTable hooks;
    void* copyRoutine;                      // the C library's "mesa_memcpy" when it has one
    uint32_t drawKind;                      // HwDrawKind the display-list vertex flush sets around a draw (0 or 1)
    uint8_t firstDrawDispatched;            // the first draw of the context went through the dispatcher
    uint8_t deferredBitmap;                 // glBitmap gathers into bitmapOverlay until the next glFlush
    BitmapOverlay* bitmapOverlay;           // the deferred bitmaps of a board that defers them
    void* activeOpTable;                    // the hook table or the software raster table the draw runs through
    void* savedTransformFeedback;           // the application's binding while a pass borrows the slot
    DrawCallRecord drawCall;                // the draw being submitted
    ComputeDispatchRecord computeDispatch;  // the dispatch being submitted
    void* swrastTable[21];                  // the software-raster table, laid out like hooks' first 21 entries
    // The vertices the chip captured for the last selection, feedback or
    // full-pipeline raster-position draw.
    CapturedVertexStream capture;
    void* pixelPathTable;
    int32_t vertexCacheOff;
    uint32_t status;                     // kCtxStatus*
    uint32_t pendingError;               // the first GL error since the last glGetError
    std::atomic<uint32_t> pendingEvent;  // posted from any thread
    uint8_t created;
    uint8_t validateArguments;
    DebugState debug;
    uint32_t contextFlags;  // kCtxFlag*
    void* attachments;
    uint32_t attachmentCapacity;
    uint64_t driverOptions;
    int32_t workaroundCode;
    // The board id of the device (0 without one), set with the hardware
    // context.
    uint32_t boardId;
    int32_t slotIndex;
    void* sharedObjects;
    int32_t shareCount;
    uint8_t destroyPending;
    void* flushRecord;
    uint8_t drawPath[2];
    char* programErrorString;  // text of the last ARB program error
    uint8_t modulesBuilt;      // the module initialisers ran (full contexts)
    void* secondScratch;

    // The draw in progress and what the next draw compares with.
    uint32_t drawPrimitive;  // GL_POINTS .. GL_PATCHES
    int32_t drawInstanceCount;
    uint32_t drawBaseInstance;
    uint32_t drawCount;         // draws that reached submission, skipped ones included
    uint64_t stateValidations;  // state validations run, by any command
    // GL commands entered through the dispatch library, this context
    // current (the entry point counts them) and display lists run: a draw
    // that finds one more than the draw before it left knows that nothing
    // but itself was called in between.
    uint64_t callSerial;
    // The call serial at the end of the last array or element draw whose
    // checks all passed; 0 after a draw of any other kind began.
    uint64_t checkedDrawSerial;
    // Calls that set only fixed-function state no draw check or vertex
    // layout reads (viewports, the multisample and coverage enables,
    // primitive restart), counted by their setters, and the count when the
    // last checked draw ended: a draw that finds every call since it one
    // of these keeps that draw's checks.
    uint64_t fixedStateCalls;
    uint64_t checkedFixedStateCalls;
    // Calls that set only the format and source of an array of the bound
    // vertex array (glVertexAttribPointer and its integer and double
    // forms), counted by their entries, and the count when the last checked
    // draw ended: a draw after such calls alone lays its arrays out again
    // but keeps that draw's program and state checks.
    uint64_t arrayLayoutCalls;
    uint64_t checkedArrayLayoutCalls;
    // The draw being sent kept the last draw's checks after such calls
    // alone; only its vertex layout was made again.
    uint8_t drawLayoutOnly;
    // The draw being sent kept the last draw's checks after such calls
    // alone, and validated only their fixed-function groups.
    uint8_t drawFixedOnly;
    // The draw being sent kept the last draw's vertex layout as it was (its
    // bindings were not laid out again).
    uint8_t drawLayoutKept;
    uint32_t programInputMask;  // attributes the vertex pipeline in use reads
    // 0: programInputMask follows the programs; 1: it is forcedInputMask;
    // any other value: it is left as it is.
    uint32_t forcedInputMaskMode;
    uint32_t forcedInputMask;
    uint32_t consumedAttribMask;      // attributes the draw feeds; bit 0 position, bit 6 edge flag
    uint32_t currentValueAttribMask;  // attributes the draw takes from current values
    // The entries the lazily validated draw commands go back to once
    // validated (DrawFastPath order, gl/draw/draw_fast_paths.h), chosen by
    // selectDrawFastPaths for the enabled array layout.
    DispatchEntry drawFastPaths[9];
    // The draw paths chosen for the vertex inputs are stale: the next draw
    // prologue re-selects them.
    int32_t drawPathsStale;
    // The stream set-up of a vertex-cache record or compiled block the
    // hardware draw may reuse (valid while its first word is non-zero).
    uint32_t* cachedStreamRecord;
    // Shared with the hardware draw: 1 after a block draw on board 18 set its
    // streams up from the block's GPU buffers; the hardware draw resets it.
    int32_t drawSetupReusable;
    uint32_t lastProgramName;  // the program the last validation saw, 0xFFFFFFFF for none
    uint32_t lastProgramSerial;
    // 0x1 and 0x10: the write-mask words wait for a commit; 0x4 and 0x8: a
    // normal or colour waits in pendingCurrentAttribs.
    uint16_t pendingStateFlags;
    CurrentAttribSlot pendingCurrentAttribs[kCurrentAttribSlots];
    DrawDescription draw;
    // Texture and sampler validation.
    uint32_t stageDirtySamplerMask[6];  // per ProgramStage: sampler slots whose unit changed
    uint8_t stageHasProgram[6];         // vertex, geometry, fragment, compute, tess control, tess evaluation
    uint64_t conflictingUnitMask[2];    // units whose programs sample two kinds
    uint64_t computeConflictUnitMask[2];
    uint32_t completeUnitMask;     // units 0-31 with a validated texture
    PixelStoreRecords pixelStore;  // written by glPixelStorei, read by the pixel path
    ImagingState imaging;          // colour tables, filters, histogram and minmax
    // The call serial of the last element draw whose checks found no
    // enabled array reading a buffer mapped without the persistent bit
    // (last: the fields the entry points and draws read stay where they
    // were).
    uint64_t unmappedArraysSerial;
};

// Begin/End states.
enum : uint32_t {
    kBeginEndOutside = 0,
    kBeginEndInside = 1,
    kBeginEndListVerticesPending = 2,
    kBeginEndVcachePending = 3,
};
