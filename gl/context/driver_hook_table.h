// The driver hook table: the 237 entries through which GL-level code reaches
// the hardware layer. Context creation fills every entry with its harmless
// default (hookTableInitDefaults); the hardware context then writes the
// functions the hardware implements and stores itself in entry HwContext.
//
// Each entry takes the GL context first. Entries whose arguments are fixed
// by their callers carry their own function type; every other entry has the
// generic DriverHook type until the hardware function behind it is written,
// which then gives the entry its real type.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;
struct GLLimits;
struct HwContext;
struct BufferRegion;
struct CIL2_RECT;
struct BufferObject;
struct ProgramObject;
struct FramebufferObject;
struct RenderbufferObject;
struct QueryObject;
struct TransformFeedbackObject;
struct TextureObject;
struct VertexAttribArray;
struct ArbProgram;

// Generic entry: the context, answered with a word (0 by every default).
using DriverHook = intptr_t (*)(GLContext* context);
// A vertex-cache record or batch record being dropped.
using HookVcacheFree = void (*)(GLContext* context, void* record);
// Binds the context's hardware state; the binding pointer lives in the
// context's DRI record. 1, or 0 when the binding cannot be made.
using HookMakeCurrent = int (*)(GLContext* context, void** binding);
// (context, buffer argument, whether a record address was given); 1 or 0.
using HookLoseCurrent = int (*)(GLContext* context, void* buffers, int hadRecord);
// 1 on success, 0 on failure.
using HookContextResult = int (*)(GLContext* context);
// Called on the share context with the context that joins it.
using HookShareContext = void (*)(GLContext* share, GLContext* context);
using HookVersionChanged = void (*)(GLContext* context, GLLimits* limits);
using HookNotify = void (*)(GLContext* context);
// Creates the hardware record of a texture object; 1 or 0.
using HookTextureObject = int (*)(GLContext* context, void* texture);
using HookObject = void (*)(GLContext* context, void* object);
// Texture objects: whether the texture's storage is resident; the active
// texture unit changed.
using HookTextureQuery = int (*)(GLContext* context, void* texture);
using HookTextureUnit = void (*)(GLContext* context, uint32_t unit);
// Texture levels: (re)create a level's hardware storage and take what the
// pending source or the CPU copy holds (1D and 3D: face 0); a level's
// residency and upload-swizzle answers; whether a source format uploads as
// it is; sub-image regions; mipmaps built by the hardware (true when built).
using HookTexImageAlloc = void (*)(GLContext* context, TextureObject* texture, uint32_t level);
using HookTexImageAlloc2D = void (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
using HookTextureLevelQuery = int (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
using HookUploadFormat = int (*)(GLContext* context, uint32_t sourceIndex, uint32_t sourceIndexAgain);
using HookTexSubImage1D = void (*)(GLContext* context, TextureObject* texture, uint32_t level, int32_t xoffset,
                                   int32_t width);
using HookTexSubImage2D = void (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                   int32_t xoffset, int32_t yoffset, int32_t width, int32_t height);
using HookTexSubImage3D = void (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                   int32_t xoffset, int32_t yoffset, int32_t zoffset, int32_t width, int32_t height,
                                   int32_t depth);
using HookGenerateMipmap = int (*)(GLContext* context, TextureObject* texture, uint32_t face, int32_t maxLevel);
// Writes the driver option word; callers do not preset it.
using HookDriverFlags = void (*)(GLContext* context, uint64_t* flags);
// One debug command line.
using HookPlayerCommand = void (*)(GLContext* context, const char* line);
// glClear with the buffers still to clear (GL_*_BUFFER_BIT).
using HookClear = void (*)(GLContext* context, uint32_t mask);
// glClearBuffer{iv,uiv,fv}: the framebuffer record (null: the window), the
// buffer (GL_COLOR, GL_DEPTH, GL_STENCIL), the draw buffer and the value's
// words (four for colour, one otherwise).
using HookClearBuffer = void (*)(GLContext* context, void* framebuffer, uint32_t buffer, int32_t drawBuffer,
                                 const void* value);
using HookClearBufferfi = void (*)(GLContext* context, void* framebuffer, uint32_t buffer, int32_t drawBuffer,
                                   int32_t stencil, float depth);
// A buffer region made (1) or refused (0), and its release.
using HookNewBufferRegion = int (*)(GLContext* context, BufferRegion* region);
using HookDeleteBufferRegion = void (*)(GLContext* context, BufferRegion* region);
// Copies between the window's rectangle and the region's.
using HookCopyBufferRegion = void (*)(GLContext* context, BufferRegion* region, const CIL2_RECT* window,
                                      const CIL2_RECT* inRegion);
// Before a draw: the passes of the validation that ran (bit 1 attributes,
// bit 2 output, bit 3 raster).
using HookValidate = void (*)(GLContext* context, uint32_t passMask);

// Buffer objects. kind is the BufferBindingIndex the buffer is used
// through (16: a named operation, no binding point). The storage entries
// answer 1 on success, 0 when the hardware could not make, map or fill the
// buffer's resource.
using HookBufferKind = void (*)(GLContext* context, BufferObject* buffer, uint32_t kind);
using HookBufferData = int (*)(GLContext* context, BufferObject* buffer, uint32_t kind, const void* data);
using HookBufferSubData = int (*)(GLContext* context, BufferObject* buffer, uint32_t kind, int64_t offset, int64_t size,
                                  const void* data);
using HookGetBufferSubData = void (*)(GLContext* context, BufferObject* buffer, int64_t offset, int64_t size,
                                      void* destination);
using HookCopyBufferSubData = int (*)(GLContext* context, BufferObject* read, BufferObject* write, int64_t readOffset,
                                      int64_t writeOffset, int64_t size);
// Fills size / elementSize elements from offset with the first elementSize
// bytes of the 16-byte value, in the layout of the FormatIndex.
using HookClearBufferSubData = int (*)(GLContext* context, BufferObject* buffer, int64_t offset, int64_t size,
                                       uint32_t elementSize, uint32_t formatIndex, const void* value);
// The CPU address of the buffer's start; null when it cannot be mapped.
using HookMapBuffer = void* (*)(GLContext* context, BufferObject* buffer);
using HookBufferResult = int (*)(GLContext* context, BufferObject* buffer);
using HookBuffer = void (*)(GLContext* context, BufferObject* buffer);

// GLSL programs: builds a program's hardware code (the third argument is
// not read; rebuilt, when given, gets 1 when the caller must refresh what
// depends on the program), answering 0; and whether the program has the
// hardware code of every stage it has (0 by default: no hardware layer has
// made any).
using HookPrepareProgram = intptr_t (*)(GLContext* context, ProgramObject* program, intptr_t unused, uint8_t* rebuilt);
using HookProgramQuery = intptr_t (*)(GLContext* context, ProgramObject* program);
// A program's hardware record: freeing it (with its stages) through the
// pointer that holds it, which is cleared; attaching a generated stage's
// hardware shader (GL shader type) to a program; making a generated stage's
// hardware shader from its executable (length as its maker counts it) into
// the slot, 1 or 0; freeing one hardware shader.
using HookFreeProgramHw = void (*)(GLContext* context, void** hwProgram);
using HookSetStageCode = intptr_t (*)(GLContext* context, ProgramObject* program, uint32_t type, void* shader);
using HookMakeStageCode = intptr_t (*)(GLContext* context, const void* executable, uint32_t length, uint32_t type,
                                       void** slot);
using HookFreeStageCode = void (*)(GLContext* context, void* shader);
// Program binaries: the hardware header a binary carries is written into,
// checked against (1: it matches this adapter) and freed from the program's
// binary information.
using HookBinaryHeader = void (*)(GLContext* context, ProgramObject* program);
using HookCheckHeader = intptr_t (*)(GLContext* context, ProgramObject* unused, const void* header);
using HookMarkChanged = void (*)(GLContext* context, void* object);

// ARB assembly programs: translating the program's text (1 compiled, 0
// failed with the program's error text and position filled), making the
// program's hardware record at bind (the third argument is not read; non-zero
// when the caller must treat the program as changed), and freeing the record
// the pointer names (cleared after). Empty until the hardware layer writes
// them: callers test first.
using HookArbProgramString = intptr_t (*)(GLContext* context, ArbProgram* program);
using HookArbProgramBind = intptr_t (*)(GLContext* context, ArbProgram* program, intptr_t unused);
using HookArbProgramDelete = void (*)(GLContext* context, void** hwRecord);

// Uniform storages: the hardware allocation behind a storage of the given
// byte size (0 when none could be made), and its release.
using HookAllocUniformStorage = uint64_t (*)(GLContext* context, uint64_t bytes);
using HookFreeUniformStorage = void (*)(GLContext* context, uint64_t allocation);

// The texture kinds (bit k for TextureTargetIndex k - 1) the compiled code
// of a program's stage (0-5) samples at a texture unit; 0 without code.
using HookUnitSamplerKinds = uint32_t (*)(GLContext* context, ProgramObject* program, uint32_t stage, uint32_t unit);

// Vertex attributes of an array draw: whether the hardware cannot fetch the
// attribute as it is (non-zero), and the per-attribute questions of the
// layout step (0 from the hardware layer).
using HookEncodeVertexFormat = uint8_t (*)(GLContext* context, const VertexAttribArray* attrib, uint32_t index);
using HookAttribQuery = uint8_t (*)(GLContext* context, uint32_t index);

// Framebuffers (null or name 0: the window-system framebuffer). The
// attachment is the position 0-9 (eight colours, depth, stencil); a null
// object detaches. The status check answers 1 when the hardware can render
// the framebuffer. ContextOp46Hook answers a pair, first word low.
using HookFramebuffer = void (*)(GLContext* context, FramebufferObject* framebuffer);
using HookBindFramebuffer = void (*)(GLContext* context, void* ignored, FramebufferObject* framebuffer);
using HookFramebufferStatus = int (*)(GLContext* context, FramebufferObject* framebuffer);
using HookFramebufferRenderbuffer = void (*)(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment,
                                             RenderbufferObject* renderbuffer);
using HookFramebufferTexture = void (*)(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment,
                                        TextureObject* texture, uint32_t level, uint32_t face);
using HookContextPair = uint64_t (*)(GLContext* context, uint32_t value, uint32_t flag);
// Queries: counting starts and ends on the query's hardware record (made
// at the first begin); a result is written in the type (3, 9: 32-bit, 8,
// 10: 64-bit) to out, or with a query buffer at the offset out holds.
using HookQuery = void (*)(GLContext* context, QueryObject* query, uint32_t index);
using HookQueryResult = void (*)(GLContext* context, uint32_t pname, QueryObject* query, BufferObject* buffer,
                                 uintptr_t out, uint32_t type);
using HookQueryObject = void (*)(GLContext* context, QueryObject* query);
// glReadPixels: stages the clipped rectangle of the read buffer in the
// context's pixel image (its read-back copy); 1 on success. *direct is set
// when the staged rows already have the client's format and layout.
// The pixel rectangles of the pixel-path table (slots 7, 9, 10; the
// software-raster table holds its own in the same slots): DrawPixels,
// CopyPixels and Bitmap with their arguments; nonzero when carried out.
using HookDrawPixels = intptr_t (*)(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                                    const void* pixels);
using HookCopyPixels = intptr_t (*)(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height,
                                    uint32_t format);
using HookBitmap = intptr_t (*)(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap,
                                BufferObject* unpackBuffer, float xorig, float yorig, float xmove, float ymove);
// Around a pixel operation: its mode (1 DrawPixels, 2 ReadPixels, 3
// CopyPixels, 4 Bitmap), format and size; the end with its mode.
using HookPixelOpBegin = void (*)(GLContext* context, int32_t mode, uint32_t format, int32_t width, int32_t height);
using HookPixelOpEnd = void (*)(GLContext* context, int32_t mode);
// Slot 11 of the pixel-path layout: the software table turns the vertex the
// chip captured for a raster position (the position given) into the raster
// position; the hardware table's does nothing. Around it the RasterPosBegin
// and RasterPosEnd entries (HookNotify, always called in pairs): the begin
// runs the one-point draw with its capture on the chip and makes the
// software table the pixel-path table, the end undoes both.
using HookRenderPrimitives = void (*)(GLContext* context, const float* position);
using HookReadPixels = int (*)(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                               uint32_t type, uint32_t destinationFormat, void* pixels, uint8_t* direct);
// glAccum's operation (GL_ACCUM .. GL_ADD) and value.
using HookAccum = void (*)(GLContext* context, uint32_t operation, float value);
// A transform-feedback object made current (its hardware record made on
// first bind) or deleted (the record freed).
using HookTransformFeedback = void (*)(GLContext* context, TransformFeedbackObject* object);
// A renderbuffer's storage made for its size, samples and storage format:
// 1, or 0 when it could not be made.
using HookRenderbufferStorage = int (*)(GLContext* context, RenderbufferObject* renderbuffer);
// What the chip supports of a format on a target: up to count 64-bit
// answers of pname (GL_SAMPLES, GL_NUM_SAMPLE_COUNTS); nothing written for
// the other accepted pnames.
using HookInternalformat = void (*)(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname,
                                    int32_t count, int64_t* results);
// The same answers in 32-bit words (no GL command reaches it).
using HookSampleCounts = void (*)(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname,
                                  int32_t count, int32_t* results);
// x then y of a sample of a samples-sample pattern, in pixel units.
using HookSamplePosition = void (*)(GLContext* context, uint32_t index, float* position, int32_t samples);

// Texture storage beyond the level entries above: the copy entries answer
// 1 when the work was done on the GPU, 0 when the GL side must do it on its
// CPU copies; a level's read-back into its CPU copy answers 1 on success.
// Regions are (x, y, z, width, height, depth) in texels.
struct SyncObject;
// The count of compressed formats; fills the list when one is given.
using HookCompressedFormats = int (*)(GLContext* context, uint32_t* list);
using HookTextureLevelOp = int (*)(GLContext* context, TextureObject* texture, uint32_t level);
// Copies from the read buffer at (readX, readY): a whole level, or a region
// placed at the offsets.
using HookCopyTexImage1D = int (*)(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX,
                                   int32_t readY);
using HookCopyTexImage2D = int (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                   int32_t readX, int32_t readY);
using HookCopyTexSubImage1D = int (*)(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX,
                                      int32_t readY, int32_t width, int32_t xOffset);
using HookCopyTexSubImage2D = int (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                      int32_t readX, int32_t readY, int32_t width, int32_t height, int32_t xOffset,
                                      int32_t yOffset);
using HookCopyTexSubImage3D = int (*)(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                      int32_t readX, int32_t readY, int32_t width, int32_t height, int32_t xOffset,
                                      int32_t yOffset, int32_t zOffset);
using HookTexture = void (*)(GLContext* context, TextureObject* texture);
using HookTextureResult = int (*)(GLContext* context, TextureObject* texture);
// A view made from origin (itself a view or not).
using HookTextureView = void (*)(GLContext* context, TextureObject* view, TextureObject* origin);
// The texture's buffer binding changed; releaseOnly when it went away.
using HookTexBuffer = void (*)(GLContext* context, TextureObject* texture, int releaseOnly);
// A drawable's colour buffer bound as the texture's storage (1), or none (0).
using HookBindDrawableTexture = int (*)(GLContext* context, void* ignored, void* drawableBuffer,
                                        TextureObject* texture);
// The kernel handle of the memory of a texture level (type GL_TEXTURE) or
// a renderbuffer (GL_RENDERBUFFER); 0 when there is none.
using HookExportImage = uint32_t (*)(GLContext* context, void* object, uint32_t type, uint32_t face, uint32_t level);
using HookBindImageTexture = int (*)(GLContext* context, void* imageUnit);
// glCopyImageSubData between resolved operands; kind 0 texture to texture,
// 1 texture to renderbuffer, 2 renderbuffer to texture, 3 renderbuffer to
// renderbuffer.
using HookCopyImageSubData = void (*)(GLContext* context, void* source, void* destination, uint32_t kind,
                                      int32_t sourceLevel, int32_t sourceX, int32_t sourceY, int32_t sourceZ,
                                      int32_t destinationLevel, int32_t destinationX, int32_t destinationY,
                                      int32_t destinationZ, int32_t width, int32_t height, int32_t depth);
using HookBlitFramebuffer = void (*)(GLContext* context, FramebufferObject* draw, FramebufferObject* read,
                                     int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                                     int32_t dstY0, int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter);

// Sync objects: the hardware record made (1) or not (0), its release, and
// a wait answering a GL wait status (a server wait only queues it).
using HookSync = int (*)(GLContext* context, SyncObject* sync);
using HookSyncWait = uint32_t (*)(GLContext* context, SyncObject* sync, uint32_t flags, uint64_t timeout,
                                  int serverWait);
// Barriers with their GL barrier bits.
using HookBarrier = void (*)(GLContext* context, uint32_t bits);
// Runs a compute dispatch of x by y by z groups (1, 1, 1 for the indirect
// form, whose counts the chip reads from the buffer).
using HookDispatchCompute = void (*)(GLContext* context, uint32_t x, uint32_t y, uint32_t z);

// CPU access to a drawable buffer for the software rasterizer: the buffer
// description, the lock kind (0x1900 colour, 0x1901 stencil, 0x1902
// depth), out the address of its first row in the software path's row
// order and the bytes between rows; 1, or 0 when it cannot be reached.
struct DrawableBuffer;
using HookLockResource = int (*)(GLContext* context, DrawableBuffer* buffer, uint32_t lockKind, void** address,
                                 int32_t* pitchBytes);
using HookUnlockResource = void (*)(GLContext* context, DrawableBuffer* buffer);

// DRI image blits between images shared by kernel handle: a resource made
// over an image's memory (null when it cannot be opened or made), its
// release, and one GPU blit between the corners (x, y) and (x + width,
// y + height) of subresource 0 of each.
struct HwResourceBlock;
using HookImportImage = HwResourceBlock* (*)(GLContext* context, uint32_t handle);
using HookDestroyImage = void (*)(GLContext* context, HwResourceBlock* image);
using HookBlitImage = void (*)(GLContext* context, HwResourceBlock* destination, HwResourceBlock* source, int32_t dstX,
                               int32_t dstY, int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                               int32_t srcWidth, int32_t srcHeight);

// Entry HwContext holds the hardware context itself.
using HwContextPtr = HwContext*;

// X(index, name, type), in table order.
#define DRIVER_HOOK_LIST(X)                                      \
    X(0, MakeCurrent, HookMakeCurrent)                           \
    X(1, LoseCurrent, HookLoseCurrent)                           \
    X(2, DestroyContext, HookContextResult)                      \
    X(3, ShareContext, HookShareContext)                         \
    X(4, VersionChanged, HookVersionChanged)                     \
    X(5, RenderFallback, DriverHook)                             \
    X(6, PrepareImmediateDraw, DriverHook)                       \
    X(7, DrawPixels, HookDrawPixels)                             \
    X(8, ReadPixels, HookReadPixels)                             \
    X(9, CopyPixels, HookCopyPixels)                             \
    X(10, Bitmap, HookBitmap)                                    \
    X(11, RenderPrimitives, HookRenderPrimitives)                \
    X(12, DrawableResized, HookNotify)                           \
    X(13, NotifyEvent, HookNotify)                               \
    X(14, NotifyFrameEnd, HookNotify)                            \
    X(15, NotifyDrawableUpdate, DriverHook)                      \
    X(16, Reserved16, DriverHook)                                \
    X(17, DisplayChanged, HookNotify)                            \
    X(18, HwContext, HwContextPtr)                               \
    X(19, EmitDraw, DriverHook)                                  \
    X(20, EmitDrawKind1, DriverHook)                             \
    X(21, EmitDrawKind2, DriverHook)                             \
    X(22, EmitDrawKind3, DriverHook)                             \
    X(23, EmitDrawKind4, DriverHook)                             \
    X(24, EmitDrawKind5, DriverHook)                             \
    X(25, EmitDrawKind6, DriverHook)                             \
    X(26, DrawDone, DriverHook)                                  \
    X(27, SubmitDrawKind1, DriverHook)                           \
    X(28, SubmitDrawKind2, DriverHook)                           \
    X(29, SubmitDrawKind3, DriverHook)                           \
    X(30, SubmitDrawKind4, DriverHook)                           \
    X(31, SubmitDrawKind5, DriverHook)                           \
    X(32, SubmitDrawKind6, DriverHook)                           \
    X(33, Reserved33, DriverHook)                                \
    X(34, PixelOpBegin, HookPixelOpBegin)                        \
    X(35, PixelOpEnd, HookPixelOpEnd)                            \
    X(36, RasterPosBegin, HookNotify)                            \
    X(37, RasterPosEnd, HookNotify)                              \
    X(38, ValidateResourceBindings, HookValidate)                \
    X(39, FreeVcacheRecord, HookVcacheFree)                      \
    X(40, FreeVcacheBatch, HookVcacheFree)                       \
    X(41, UpdateDrawFramebuffer, DriverHook)                     \
    X(42, DrawBufferChanged, HookFramebuffer)                    \
    X(43, ReadBufferChanged, HookFramebuffer)                    \
    X(44, PixelStoreChanged, DriverHook)                         \
    X(45, PixelTransferChanged, DriverHook)                      \
    X(46, PixelMapChanged, DriverHook)                           \
    X(47, PixelZoomChanged, DriverHook)                          \
    X(48, ColorMaterialChanged, DriverHook)                      \
    X(49, ColorTableEnableChanged, DriverHook)                   \
    X(50, PostConvolutionColorTableEnableChanged, DriverHook)    \
    X(51, PostColorMatrixColorTableEnableChanged, DriverHook)    \
    X(52, Convolution1DEnableChanged, DriverHook)                \
    X(53, Convolution2DEnableChanged, DriverHook)                \
    X(54, MinmaxEnableChanged, DriverHook)                       \
    X(55, HistogramEnableChanged, DriverHook)                    \
    X(56, Separable2DEnableChanged, DriverHook)                  \
    X(57, ColorTableChanged, DriverHook)                         \
    X(58, ColorTableChanged1, DriverHook)                        \
    X(59, ColorTableChanged2, DriverHook)                        \
    X(60, ColorTableChanged3, DriverHook)                        \
    X(61, ColorSubTableChanged, DriverHook)                      \
    X(62, ColorSubTableChanged1, DriverHook)                     \
    X(63, ColorSubTableChanged2, DriverHook)                     \
    X(64, ColorSubTableChanged3, DriverHook)                     \
    X(65, CopyColorTable, DriverHook)                            \
    X(66, CopyColorTable1, DriverHook)                           \
    X(67, CopyColorTable2, DriverHook)                           \
    X(68, CopyColorTable3, DriverHook)                           \
    X(69, CopyColorSubTable, DriverHook)                         \
    X(70, CopyColorSubTable1, DriverHook)                        \
    X(71, CopyColorSubTable2, DriverHook)                        \
    X(72, CopyColorSubTable3, DriverHook)                        \
    X(73, EnsureTextureObject, HookTextureObject)                \
    X(74, FreeTextureObject, HookObject)                         \
    X(75, IsTextureResident, HookTextureQuery)                   \
    X(76, IsTextureLevelResident, HookTextureLevelQuery)         \
    X(77, TextureReleaseTargets, HookObject)                     \
    X(78, RenderbufferReleaseTargets, HookObject)                \
    X(79, Reserved79, DriverHook)                                \
    X(80, GetCompressedTextureFormats, HookCompressedFormats)    \
    X(81, GenerateMipmap, HookGenerateMipmap)                    \
    X(82, CanUploadFormat, HookUploadFormat)                     \
    X(83, AllocTexImage1D, HookTexImageAlloc)                    \
    X(84, AllocTexImage2D, HookTexImageAlloc2D)                  \
    X(85, AllocTexImage3D, HookTexImageAlloc)                    \
    X(86, AllocCompressedTexImage1D, HookTexImageAlloc)          \
    X(87, AllocCompressedTexImage2D, HookTexImageAlloc2D)        \
    X(88, AllocCompressedTexImage3D, HookTexImageAlloc)          \
    X(89, CopyTexImage1D, HookCopyTexImage1D)                    \
    X(90, CopyTexImage2D, HookCopyTexImage2D)                    \
    X(91, TexSubImage1D, HookTexSubImage1D)                      \
    X(92, TexSubImage2D, HookTexSubImage2D)                      \
    X(93, TexSubImage3D, HookTexSubImage3D)                      \
    X(94, CompressedTexSubImage1D, HookTexSubImage1D)            \
    X(95, CompressedTexSubImage2D, HookTexSubImage2D)            \
    X(96, CompressedTexSubImage3D, HookTexSubImage3D)            \
    X(97, CopyTexSubImage1D, HookCopyTexSubImage1D)              \
    X(98, CopyTexSubImage2D, HookCopyTexSubImage2D)              \
    X(99, CopyTexSubImage3D, HookCopyTexSubImage3D)              \
    X(100, ClearTexImage, HookTexture)                           \
    X(101, TextureView, HookTextureView)                         \
    X(102, TextureUnitChanged, HookTextureUnit)                  \
    X(103, ClientTextureUnitChanged, DriverHook)                 \
    X(104, EnsureTextureStorage, HookTextureLevelOp)             \
    X(105, GetSampleCounts, HookSampleCounts)                    \
    X(106, BindImageTexture, HookBindImageTexture)               \
    X(107, SelectUploadFormat, HookTextureLevelQuery)            \
    X(108, Reserved108, DriverHook)                              \
    X(109, Reserved109, DriverHook)                              \
    X(110, Reserved110, DriverHook)                              \
    X(111, Reserved111, DriverHook)                              \
    X(112, HistogramChanged, DriverHook)                         \
    X(113, ResetHistogram, DriverHook)                           \
    X(114, MinmaxChanged, DriverHook)                            \
    X(115, ResetMinmax, DriverHook)                              \
    X(116, ConvolutionFilter1DChanged, DriverHook)               \
    X(117, ConvolutionFilter2DChanged, DriverHook)               \
    X(118, SeparableFilter2DChanged, DriverHook)                 \
    X(119, CopyConvolutionFilter1D, DriverHook)                  \
    X(120, CopyConvolutionFilter2D, DriverHook)                  \
    X(121, EnsureBufferObject, HookBufferKind)                   \
    X(122, VertexBufferBound, HookBufferKind)                    \
    X(123, VertexBufferUnbound, HookBufferKind)                  \
    X(124, BufferData, HookBufferData)                           \
    X(125, BufferSubData, HookBufferSubData)                     \
    X(126, MapBuffer, HookMapBuffer)                             \
    X(127, UnmapBuffer, HookBufferResult)                        \
    X(128, DeleteBuffer, HookBuffer)                             \
    X(129, GetBufferSubData, HookGetBufferSubData)               \
    X(130, CopyBufferSubData, HookCopyBufferSubData)             \
    X(131, Reserved131, DriverHook)                              \
    X(132, Reserved132, DriverHook)                              \
    X(133, ClearBufferSubData, HookClearBufferSubData)           \
    X(134, MapBufferRange, HookMapBuffer)                        \
    X(135, FlushMappedBufferRange, HookBuffer)                   \
    X(136, Reserved136, DriverHook)                              \
    X(137, Reserved137, DriverHook)                              \
    X(138, Reserved138, DriverHook)                              \
    X(139, Reserved139, DriverHook)                              \
    X(140, FlushBufferPendingRange, DriverHook)                  \
    X(141, BeginQuery, HookQuery)                                \
    X(142, EndQuery, HookQuery)                                  \
    X(143, GetQueryResult, HookQueryResult)                      \
    X(144, DeleteQuery, HookQueryObject)                         \
    X(145, BeginConditionalRender, HookQueryObject)              \
    X(146, EndConditionalRender, HookQueryObject)                \
    X(147, Flush, HookNotify)                                    \
    X(148, Finish, HookNotify)                                   \
    X(149, Clear, HookClear)                                     \
    X(150, ClearBuffer, HookClearBuffer)                         \
    X(151, ClearBufferfi, HookClearBufferfi)                     \
    X(152, Accum, HookAccum)                                     \
    X(153, ProgramStringARB, HookArbProgramString)               \
    X(154, BindProgramARB, HookArbProgramBind)                   \
    X(155, DeleteProgramARB, HookArbProgramDelete)               \
    X(156, Reserved156, DriverHook)                              \
    X(157, PrepareProgram, HookPrepareProgram)                   \
    X(158, ProgramHasHardwareCode, HookProgramQuery)             \
    X(159, Reserved159, HookFreeProgramHw)                       \
    X(160, CreateFixedFunctionProgram, HookSetStageCode)         \
    X(161, CompileFixedFunctionProgram, HookMakeStageCode)       \
    X(162, DestroyProgramHardware, HookFreeStageCode)            \
    X(163, ProgramUnbound, HookProgramQuery)                     \
    X(164, AllocUniformStorage, HookAllocUniformStorage)         \
    X(165, FreeUniformStorage, HookFreeUniformStorage)           \
    X(166, UniformStorageChanged, DriverHook)                    \
    X(167, BindDrawFramebuffer, HookBindFramebuffer)             \
    X(168, BindReadFramebuffer, HookBindFramebuffer)             \
    X(169, CreateRenderbufferPrivate, HookObject)                \
    X(170, FreeRenderbufferPrivate, HookObject)                  \
    X(171, RenderbufferStorage, HookRenderbufferStorage)         \
    X(172, BlitFramebuffer, HookBlitFramebuffer)                 \
    X(173, FramebufferTexture, HookFramebufferTexture)           \
    X(174, FramebufferRenderbuffer, HookFramebufferRenderbuffer) \
    X(175, FreeFramebufferPrivate, HookFramebuffer)              \
    X(176, CheckFramebufferStatus, HookFramebufferStatus)        \
    X(177, NewBufferRegion, HookNewBufferRegion)                 \
    X(178, DeleteBufferRegion, HookDeleteBufferRegion)           \
    X(179, ReadBufferRegion, HookCopyBufferRegion)               \
    X(180, DrawBufferRegion, HookCopyBufferRegion)               \
    X(181, ContextOp46Hook, HookContextPair)                     \
    X(182, BindDrawableTexture, HookBindDrawableTexture)         \
    X(183, ReleaseDrawableTexture, HookTextureResult)            \
    X(184, TexBuffer, HookTexBuffer)                             \
    X(185, LockResource, HookLockResource)                       \
    X(186, UnlockResource, HookUnlockResource)                   \
    X(187, CanCacheVertices, DriverHook)                         \
    X(188, BeforeRender, HookNotify)                             \
    X(189, GetDriverFlags, HookDriverFlags)                      \
    X(190, Reserved190, DriverHook)                              \
    X(191, Draw, DriverHook)                                     \
    X(192, BeginTransformFeedback, DriverHook)                   \
    X(193, EndTransformFeedback, DriverHook)                     \
    X(194, BindTransformFeedback, HookTransformFeedback)         \
    X(195, DeleteTransformFeedback, HookTransformFeedback)       \
    X(196, PauseTransformFeedback, DriverHook)                   \
    X(197, ResumeTransformFeedback, DriverHook)                  \
    X(198, Reserved198, DriverHook)                              \
    X(199, DrawTransformFeedback, DriverHook)                    \
    X(200, FenceSync, HookSync)                                  \
    X(201, DeleteSync, HookSync)                                 \
    X(202, ClientWaitSync, HookSyncWait)                         \
    X(203, ContextOpHook, DriverHook)                            \
    X(204, ContextOpHook1, DriverHook)                           \
    X(205, ContextOpHook2, DriverHook)                           \
    X(206, ContextOpHook3, DriverHook)                           \
    X(207, ContextOpHook4, DriverHook)                           \
    X(208, ContextOpHook5, DriverHook)                           \
    X(209, ContextOpHook6, DriverHook)                           \
    X(210, ContextOpHook7, DriverHook)                           \
    X(211, GetSamplePosition, HookSamplePosition)                \
    X(212, ShaderSourceChanged, DriverHook)                      \
    X(213, TextureBarrier, DriverHook)                           \
    X(214, MemoryBarrier, HookBarrier)                           \
    X(215, MemoryBarrierByRegion, HookBarrier)                   \
    X(216, PlayerCommand, HookPlayerCommand)                     \
    X(217, EncodeVertexFormat, HookEncodeVertexFormat)           \
    X(218, BeforeDrawValidate, DriverHook)                       \
    X(219, NeedsProgramRevalidation, HookAttribQuery)            \
    X(220, Reserved220, HookAttribQuery)                         \
    X(221, GetProgramBinaryHeaderSize, DriverHook)               \
    X(222, WriteProgramBinaryHeader, HookBinaryHeader)           \
    X(223, CheckProgramBinaryHeader, HookCheckHeader)            \
    X(224, FreeProgramBinaryHeader, HookBinaryHeader)            \
    X(225, GetInternalformat, HookInternalformat)                \
    X(226, DispatchCompute, HookDispatchCompute)                 \
    X(227, ValidateDrawPrograms, DriverHook)                     \
    X(228, Reserved228, DriverHook)                              \
    X(229, GetUnitSamplerKinds, HookUnitSamplerKinds)            \
    X(230, GetTexImage, HookTextureLevelOp)                      \
    X(231, GetTextureImageResource, HookExportImage)             \
    X(232, TexSubImageUpload, HookCopyImageSubData)              \
    X(233, ProgramChanged, HookMarkChanged)                      \
    X(234, CreateImageBlitResource, HookImportImage)             \
    X(235, DestroyImageBlitResource, HookDestroyImage)           \
    X(236, BlitImage, HookBlitImage)

constexpr int kDriverHookCount = 237;

struct DriverHookTable {
#define DRIVER_HOOK_MEMBER(index, name, type) type name;
    DRIVER_HOOK_LIST(DRIVER_HOOK_MEMBER)
#undef DRIVER_HOOK_MEMBER
};
static_assert(sizeof(DriverHookTable) == kDriverHookCount * sizeof(void*));
#define DRIVER_HOOK_OFFSET(index, name, type) \
    static_assert(offsetof(DriverHookTable, name) == (index) * sizeof(void*), #name " is entry " #index);
DRIVER_HOOK_LIST(DRIVER_HOOK_OFFSET)
#undef DRIVER_HOOK_OFFSET

// The indexed groups of the table: draw emit and submit by draw kind 0-6,
// colour-table changes by colour-table target 0-3.
constexpr int kDrawKinds = 7;
constexpr int kColorTableTargets = 4;
constexpr DriverHook DriverHookTable::*kEmitDrawHooks[kDrawKinds] = {
    &DriverHookTable::EmitDraw,      &DriverHookTable::EmitDrawKind1, &DriverHookTable::EmitDrawKind2,
    &DriverHookTable::EmitDrawKind3, &DriverHookTable::EmitDrawKind4, &DriverHookTable::EmitDrawKind5,
    &DriverHookTable::EmitDrawKind6};
constexpr DriverHook DriverHookTable::*kSubmitDrawHooks[kDrawKinds] = {
    &DriverHookTable::DrawDone,        &DriverHookTable::SubmitDrawKind1, &DriverHookTable::SubmitDrawKind2,
    &DriverHookTable::SubmitDrawKind3, &DriverHookTable::SubmitDrawKind4, &DriverHookTable::SubmitDrawKind5,
    &DriverHookTable::SubmitDrawKind6};
constexpr DriverHook DriverHookTable::*kColorTableChangedHooks[kColorTableTargets] = {
    &DriverHookTable::ColorTableChanged, &DriverHookTable::ColorTableChanged1, &DriverHookTable::ColorTableChanged2,
    &DriverHookTable::ColorTableChanged3};
constexpr DriverHook DriverHookTable::*kColorSubTableChangedHooks[kColorTableTargets] = {
    &DriverHookTable::ColorSubTableChanged, &DriverHookTable::ColorSubTableChanged1,
    &DriverHookTable::ColorSubTableChanged2, &DriverHookTable::ColorSubTableChanged3};
constexpr DriverHook DriverHookTable::*kCopyColorTableHooks[kColorTableTargets] = {
    &DriverHookTable::CopyColorTable, &DriverHookTable::CopyColorTable1, &DriverHookTable::CopyColorTable2,
    &DriverHookTable::CopyColorTable3};
constexpr DriverHook DriverHookTable::*kCopyColorSubTableHooks[kColorTableTargets] = {
    &DriverHookTable::CopyColorSubTable, &DriverHookTable::CopyColorSubTable1, &DriverHookTable::CopyColorSubTable2,
    &DriverHookTable::CopyColorSubTable3};
// GLContextOps entries 20-27 forward to these.
constexpr int kContextOpHooks = 8;
constexpr DriverHook DriverHookTable::*kContextOpHookEntries[kContextOpHooks] = {
    &DriverHookTable::ContextOpHook,  &DriverHookTable::ContextOpHook1, &DriverHookTable::ContextOpHook2,
    &DriverHookTable::ContextOpHook3, &DriverHookTable::ContextOpHook4, &DriverHookTable::ContextOpHook5,
    &DriverHookTable::ContextOpHook6, &DriverHookTable::ContextOpHook7};

// What an entry holds before the hardware context fills it.
enum class HookDefault : uint8_t {
    Empty,  // null: callers test before calling, or the device fills it
    ReturnsOne,
    ReturnsZero,
    DoesNothing,
};

// The default of entry `index` (0-236).
HookDefault hookDefaultOf(int index);
// Fills every entry of the table with its default.
void hookTableInitDefaults(DriverHookTable* table);
// Entry `index` as an untyped word (for diagnostics and tests).
const void* hookEntry(const DriverHookTable* table, int index);
// The name of entry `index`, or null outside 0-236.
const char* hookName(int index);
