// Calls every room makes whose work a room above it does. A lower room
// calls through these entries, never into the room that implements them;
// the loader face, which sees every room, fills them (gl/dri/room_hooks.cpp).
// The table is constant data, set before any context exists, so it is read
// without a lock.
#pragma once

#include <cstdint>

#include "gl/context/format_numbering.h"
#include "gl/dispatch/dispatch_table.h"

struct BufferObject;
struct __ServiceRec;
struct __SvcCmdBufferHookRec;
struct CountedMutex;
struct DrawableRecord;
struct DriDrawable;
struct GLContext;
struct HwContext;
struct HwPart;
struct PixelImage;
struct ProgramObject;
struct STM_SHADER_INSTANCE_V7Q;
struct TextureObject;
struct VcacheRecord;

struct RoomHooks {
    // The vertices an executed display list left pending (gl/dlist).
    void (*flushListVertices)(GLContext* context);
    // The vertex cache's pending glBegin/glEnd batch (gl/draw).
    void (*flushVcacheVertices)(GLContext* context);
    // The lazily validating draw entries into the compatibility copies
    // (gl/draw).
    void (*installLazyDrawEntries)(GLContext* context);
    // The draw entries back to their installers after the vertex inputs
    // changed (gl/draw).
    void (*resetDrawDispatchToInstallers)(GLContext* context);
    // glGetIntegerv's answer for a pname (gl/state).
    void (*getIntegerv)(GLContext* context, uint32_t pname, int32_t* destination);
    // A transform-feedback object starts (active) or stops capturing with
    // the program (gl/shader).
    void (*programCaptureUse)(ProgramObject* program, bool active);
    // The hardware part of the context's hardware context, or null (gl/hw).
    HwPart* (*hardwarePartOf)(const GLContext* context);
    // A texture coordinate generation or clip plane into eye space by the
    // current modelview's inverse (gl/fixedfunc).
    void (*planeToEyeSpace)(GLContext* context, float* eyePlane, const float* plane);
    // The attributes the vertex pipeline in use reads, again
    // (programInputMask, gl/immediate).
    void (*updateProgramInputMask)(GLContext* context);
    // The commands of one array element for the display list being
    // compiled (gl/dlist): 0, or the GL error that refuses the element.
    uint32_t (*captureArrayElements)(GLContext* context, int32_t index, void* reserved, uint8_t** data,
                                     uint8_t* edgeFlag, uint32_t* commands);
    // The state validation a draw runs, for the parts of mask (gl/state);
    // only while hwDirty has a group bit.
    void (*validateState)(GLContext* context, uint32_t mask);
    // The validation mask of a draw in the context's current mode (gl/state).
    uint32_t (*drawValidationMask)(GLContext* context);
    // The rows glReadPixels staged, converted into the application's
    // memory (gl/swrast); `client` is the (format, type) pair's FormatIndex.
    void (*convertStagedPixels)(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width,
                                uint32_t format, uint32_t type, uint32_t client, void* pixels);
    // The compatibility set's own entry of an attribute command the vertex
    // cache puts back (glVertex3fv, glEdgeFlag, glEdgeFlagv; gl/api), null
    // for any other slot.
    DispatchEntry (*compatAttribEntry)(int slot);
    // A whole level's client pixels (or an unpack buffer's; data is then
    // the offset) converted into the level's CPU copy (gl/pixel).
    void (*uploadTexImage)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                           int32_t height, int32_t depth, FormatIndex index, BufferObject* buffer, uint64_t data);
    // A region of a compressed or uncompressed level from client memory or
    // an unpack buffer (gl/pixel).
    void (*uploadCompressedTexSubImage)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                        int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth,
                                        FormatIndex index, int64_t byteCount, BufferObject* buffer, uint64_t data);
    // The bytes an upload of width x height x depth pixels of `index` reads
    // from its client address under the unpack state (gl/pixel); false
    // without memory for the context's conversion descriptor.
    bool (*unpackClientSpan)(GLContext* context, const TextureObject* texture, int32_t width, int32_t height,
                             int32_t depth, FormatIndex index, uint64_t* span);
    // One texel of client data converted into a format's bytes as a clear
    // value (gl/pixel); false without memory for the conversion.
    bool (*convertClearTexel)(GLContext* context, FormatIndex dataIndex, const void* data, FormatIndex destIndex,
                              uint8_t* destination);
    // The drawables of the context brought up to date before a render, a read
    // or a blit; false when the default framebuffer is incomplete (gl/dri).
    bool (*validateDrawables)(GLContext* context);
    // Whether a drawable is its screen's dummy, the one a context made current
    // without surfaces has (gl/dri).
    bool (*isDummyDrawable)(const DrawableRecord* record);
    // Posts event bits for the context's thread to run (gl/dri); any thread.
    void (*postEvent)(GLContext* context, uint32_t bits, uint32_t argument);
    // The loader face's drawable behind a drawable record, or null (gl/dri).
    DriDrawable* (*driDrawableOf)(const DrawableRecord* record);
    // Whether a flush waits for the chip to go idle, as the device was opened
    // (gl/dri).
    uint32_t (*waitIdleOnFlush)();
    // Bit 30 of the chip-feature word of the last device opened (gl/dri).
    bool (*chipFeatureBit30)();
    // The lock around the one-time fill of a device's point texture (gl/dri).
    CountedMutex* (*pointTextureMutex)();
    // The format the device stores a format index in (gl/dri).
    uint32_t (*mapFormatIndex)(uint32_t index);
    // The GL side's format index of an image format index (gl/dri).
    uint32_t (*imageFormatIndexToGl)(uint32_t index);
    // The allocation kind of the hardware part's command memory (gl/dri).
    uint32_t (*hwAllocationKind)();
    // Whether the context draws into a drawable other than the screen's dummy
    // (gl/dri).
    bool (*hasDrawDrawable)(const GLContext* context);
    // The glBegin/glEnd vertices pending before a material change mid-primitive
    // handed over to be drawn (gl/immediate).
    void (*immHandOverForMaterialChange)(GLContext* context);
    // A new immediate-mode batch (gl/immediate).
    void (*immResetBatch)(GLContext* context, uint32_t flags);
    // The attributes the programs in use read derived again and the immediate-
    // mode array paths selected again (gl/immediate).
    void (*immValidateDrawPaths)(GLContext* context);
    // A new record of the vertex cache (gl/immediate).
    VcacheRecord* (*vcacheNewRecord)(GLContext* context);
    // The vertex cache's fingerprints of batches not kept, forgotten at a
    // read of the whole framebuffer (gl/immediate).
    void (*vcacheForgetSeenBatches)(GLContext* context);
    // The words of the draw packet of the draw being emitted (gl/draw).
    uint64_t (*hwDrawPacketSize)(GLContext* context, HwContext* hw);
    // The words a draw's submission adds after its packet (gl/draw).
    uint32_t (*hwDrawSubmitWords)(const HwContext* hw);
    // The compute stage's binding marks cleared after a dispatch (gl/draw).
    void (*hwResetComputeBindingsDirty)(GLContext* context, HwContext* hw);
    // The compute stage's marks cleared after a dispatch (gl/draw).
    void (*hwResetComputeDirty)(GLContext* context, HwContext* hw);
    // The context buffer written out where the debug settings ask (gl/draw).
    void (*hwSaveContextBufferToFile)(HwContext* hw);
    // The compute program and its instance bound before a dispatch (gl/draw).
    int (*hwSetupComputeStage)(GLContext* context, HwContext* hw);
    // The resource slots a shader instance reads (gl/draw).
    uint32_t (*hwStageResourceCount)(const STM_SHADER_INSTANCE_V7Q* instance);
    // The hardware context's make-current and destruction, the hook-table
    // entries the hardware layer installs (gl/dri).
    int (*hwctxMakeCurrent)(GLContext* context, void** binding);
    int (*hwctxDestroy)(GLContext* context);
    // The command-buffer hook of a hardware part's service: the resources
    // of a command buffer made ready (gl/dri).
    uint32_t (*hwctxAllocResources)(__ServiceRec* service, __SvcCmdBufferHookRec* request);
};

extern const RoomHooks gRoomHooks;
