// GL buffer objects: the record of a buffer, the generic and indexed binding
// points of a context, and the operations behind the buffer commands. The
// entry functions check their arguments first; these operations keep the
// GL-visible state and decide when each hook of the hardware layer runs.
// The draw path and the hardware layer read the records declared here.
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"
#include "gl/objects/context_modules.h"

struct GLContext;
struct VertexArrayObject;
struct VertexArrayState;

// What a holder hands a change watch: run when the watch goes with its
// buffer (or a holder detaches).
using BufferUserRelease = void (*)(GLContext* context, void* item);

// One holder of a buffer: a uniform-block holder of a change watch (with its
// release callback) or a vertex array using the buffer (no callback). New
// nodes are pushed at the head.
struct BufferUserNode {
    void* item;
    BufferUserRelease release;
    BufferUserNode* next;
};

// Pushes a node for `item` unless the list holds one already; false when no
// node could be made.
bool bufferUserAdd(BufferUserNode** list, void* item);
// Drops the node of `item`, if any.
void bufferUserRemove(BufferUserNode** list, const void* item);

// Which 32-bit words of a buffer changed since its uniform-block holders
// last uploaded them (1 unchanged, 0 changed), and the holders. A holder
// record opens with two byte flags, attached and changed.
struct BufferChangeWatch {
    uint8_t* map;  // (size + 3) / 4 bytes
    uint32_t mapBytes;
    BufferUserNode* holders;
};

// A range recorded by glFlushMappedBufferRange, from the buffer's start.
// 64-bit for the same reason as the map offset and length.
struct FlushedRange {
    int64_t offset;
    int64_t length;
};

struct BufferObject {
    NamedObject head;       // name; flags bit 0: deleted while still bound or used; label
    uint32_t bindingCount;  // generic binding points (of every context sharing the name) holding it
    // Indexed binding points and transform-feedback bindings holding it:
    // such a binding keeps the object alive as a binding of an unbound
    // container does in GL, so a delete elsewhere cannot leave it dangling.
    uint32_t indexedHolders;
    uint32_t bindingMask;  // bit n: bound at generic point n; bit 5 tells the hardware it backs a texture
    uint8_t storageValid;  // the last storage operation of the hardware layer succeeded
    void* hardware;        // the hardware layer's record (EnsureBufferObject .. DeleteBuffer)
    int64_t size;
    uint32_t usage;
    uint32_t access;  // GL_READ_ONLY, GL_WRITE_ONLY or GL_READ_WRITE
    uint8_t mapped;
    void* mapPointer;         // what the application got for the mapped range
    uint32_t mapAccessFlags;  // GL_MAP_*_BIT of the mapping (1, 2 or 3 for glMapBuffer)
    // 64-bit so that a mapping of 2 GiB or more keeps its length; the
    // queries report the whole value.
    int64_t mapOffset;
    int64_t mapLength;
    FlushedRange* flushedRanges;  // grown by four entries
    int32_t flushedRangeCount;
    uint8_t* cpuCopy;       // pixel-unpack copy (application workaround 4) or internal uniform storage
    void* stagingResource;  // the hardware layer's alone
    void* stagingAddress;
    uint8_t stagingInUse;
    uint8_t immutable;
    uint32_t storageFlags;  // GL_BUFFER_STORAGE_FLAGS
    BufferChangeWatch* changeWatch;
    BufferUserNode* vertexArrayUsers;  // items are VertexArrayObject records
    uint32_t textureBufferName;        // the buffer texture backed by this buffer, 0 if none
};

// Generic binding points, from bufferTargetToBindingIndex.
enum BufferBindingIndex : uint32_t {
    kBufferArray = 0,
    kBufferElementArray = 1,
    kBufferPixelPack = 2,
    kBufferPixelUnpack = 3,
    kBufferNoTarget = 4,
    kBufferTexture = 5,
    kBufferTransformFeedback = 6,
    kBufferUniform = 7,
    kBufferAtomicCounter = 8,
    kBufferShaderStorage = 9,
    kBufferCopyRead = 10,
    kBufferCopyWrite = 11,
    kBufferDrawIndirect = 12,
    kBufferDispatchIndirect = 13,
    kBufferQuery = 14,
    kBufferParameter = 15,
    // An invalid target; the named operations pass it to mean no binding point.
    kBufferNoBinding = 16,
};
constexpr uint32_t kBufferBindingPoints = 16;

struct BufferBinding {
    uint32_t name;  // 0: nothing bound
    BufferObject* buffer;
};

struct IndexedBufferBinding {
    uint32_t name;
    BufferObject* buffer;
    int64_t offset;
    int64_t size;  // -1: the whole buffer (glBindBufferBase)
};
constexpr int64_t kWholeBuffer = -1;

// The buffer state of a context (GLContext::modules.buffers).
struct BufferBindingState {
    uint32_t indexedCounts[kBufferBindingPoints];  // non-zero for 6 to 9
    BufferBinding bindings[kBufferBindingPoints];
    // Kinds 7 to 9; kind 6 lives in the current transform-feedback object.
    IndexedBufferBinding* indexed[kBufferBindingPoints];
    BufferObject defaultBuffer;  // the template every new buffer starts from
};

// ---- Context life -----------------------------------------------------------
void initBufferObjectState(GLContext* context);
void initDefaultBufferObject(GLContext* context);
void initBufferObject(GLContext* context, BufferObject* object, uint32_t name);
void shareBufferNameTable(GLContext* context, GLContext* share);
void freeBufferObjectState(GLContext* context);

// ---- Names and objects ------------------------------------------------------
void implGenBuffers(GLContext* context, int32_t n, uint32_t* names);
void implCreateBuffers(GLContext* context, int32_t n, uint32_t* names);
void implDeleteBuffers(GLContext* context, int32_t n, const uint32_t* names);
bool implIsBuffer(GLContext* context, uint32_t name);
// The name table's delete callback, and what the last holder of a
// delete-requested object calls. Always true.
bool deleteBufferObject(GLContext* context, void* object);
// The object bound to a name of the context's table, or null.
BufferObject* bufferLookup(GLContext* context, uint32_t name);
// The name bound to GL_PIXEL_UNPACK_BUFFER that client images are read
// from: 0 while a display list executes, whose stored images are client
// memory inside the list whatever buffer is bound.
uint32_t unpackBufferNameInForce(const GLContext* context);
// The object of a name for a binding: looked up, or made and entered in the
// table for a name without one; null (GL_OUT_OF_MEMORY recorded) without
// memory.
BufferObject* bufferObjectForBind(GLContext* context, uint32_t name);
// The object at a generic binding point, or null.
BufferObject* boundBuffer(GLContext* context, uint32_t kind);

// ---- Holders ------------------------------------------------------------------
// Frees a delete-requested object that nothing holds any more.
void bufferReleaseIfUnused(GLContext* context, BufferObject* object);
// An indexed or transform-feedback binding starts or stops holding a buffer.
void bufferHoldIndexed(BufferObject* object);
void bufferDropIndexed(GLContext* context, BufferObject* object);
// Stores (name, object) in a held binding slot: the new object is held, the
// old one dropped (and freed when that was its last holder).
void bufferSetHeldBinding(GLContext* context, IndexedBufferBinding* slot, uint32_t name, BufferObject* object,
                          int64_t offset, int64_t size);
// The vertex-array user list.
bool bufferHasUser(const BufferObject* object, const void* item);
bool bufferAddUser(GLContext* context, BufferObject* object, void* item);
void bufferRemoveUser(BufferObject* object, const void* item);

// ---- Binding ----------------------------------------------------------------
uint32_t bufferTargetToBindingIndex(uint32_t target);
void implBindBuffer(GLContext* context, uint32_t target, uint32_t name, uint32_t kind);
void bindBufferToBindingIndex(GLContext* context, uint32_t kind, uint32_t name);
void bindVertexArrayElementBuffer(GLContext* context, uint32_t kind, uint32_t name, VertexArrayObject* vao,
                                  VertexArrayState* vaoState);
void implBindBufferBase(GLContext* context, uint32_t target, uint32_t index, uint32_t name, uint32_t kind);
void implBindBufferRange(GLContext* context, uint32_t target, uint32_t index, uint32_t name, int64_t offset,
                         int64_t size, uint32_t kind);
void bindBufferIndexed(GLContext* context, uint32_t kind, uint32_t index, uint32_t name, int64_t offset, int64_t size);
void transformFeedbackBufferBinding(GLContext* context, uint32_t kind, uint32_t xfbName, uint32_t index, uint32_t name,
                                    int64_t offset, int64_t size);
void implTransformFeedbackBufferBase(GLContext* context, uint32_t xfbName, uint32_t index, uint32_t name);
void implTransformFeedbackBufferRange(GLContext* context, uint32_t xfbName, uint32_t index, uint32_t name,
                                      int64_t offset, int64_t size);
// The binding dirty bit of kind 7, 8 or 9 (nothing for other kinds).
void markBufferBindingDirty(GLContext* context, uint32_t kind);
// Marks the whole change watch of the object and the kind's binding dirty
// (kinds 7 to 9 with a watch only).
void markBufferBindingsDirty(GLContext* context, BufferObject* object, uint32_t kind);

// ---- Storage ----------------------------------------------------------------
void implBufferData(GLContext* context, uint32_t target, int64_t size, const void* data, uint32_t usage, uint32_t kind,
                    BufferObject* object);
void implNamedBufferData(GLContext* context, uint32_t name, int64_t size, const void* data, uint32_t usage,
                         BufferObject* object);
bool validateBufferStorageFlags(uint32_t flags);
bool validateBufferStorage(GLContext* context, BufferObject* object, int64_t size, const void* data, uint32_t flags);
void implBufferStorage(GLContext* context, uint32_t target, int64_t size, const void* data, uint32_t flags,
                       BufferObject* object, uint32_t kind);
void implNamedBufferStorage(GLContext* context, uint32_t name, int64_t size, const void* data, uint32_t flags,
                            BufferObject* object);
void implBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, const void* data);
void implNamedBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, const void* data);
void implGetBufferSubData(GLContext* context, uint32_t target, int64_t offset, int64_t size, void* data,
                          BufferObject* object);
void implCopyBufferSubData(GLContext* context, uint32_t readTarget, uint32_t writeTarget, int64_t readOffset,
                           int64_t writeOffset, int64_t size, uint32_t writeKind, BufferObject* readObject,
                           BufferObject* writeObject);
void implCopyNamedBufferSubData(GLContext* context, uint32_t read, uint32_t write, int64_t readOffset,
                                int64_t writeOffset, int64_t size, BufferObject* readObject, BufferObject* writeObject);

// ---- Clearing -----------------------------------------------------------------
bool validateClearBufferData(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                             int64_t* size, uint32_t format, uint32_t type, uint32_t* elementSize);
// The FormatIndex whose fill writes elements of `index` (of elementSize
// bytes) into a buffer: the index itself when the device fills it as it is,
// else the unsigned integer format of the element's size; kFormatNone when
// the device has neither.
uint32_t bufferClearFormatIndex(uint32_t index, uint32_t elementSize);
void clearBufferSubDataCommon(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                              int64_t size, uint32_t format, uint32_t type, const void* data);
void implClearBufferSubData(GLContext* context, uint32_t kind, uint32_t internalFormat, int64_t offset, int64_t size,
                            uint32_t format, uint32_t type, const void* data);
void implClearNamedBufferSubData(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                                 int64_t size, uint32_t format, uint32_t type, const void* data);
void implClearBufferData(GLContext* context, uint32_t kind, uint32_t internalFormat, uint32_t format, uint32_t type,
                         const void* data);
void implClearNamedBufferData(GLContext* context, BufferObject* object, uint32_t internalFormat, uint32_t format,
                              uint32_t type, const void* data);

// ---- Mapping ------------------------------------------------------------------
void* implMapBuffer(GLContext* context, uint32_t target, uint32_t access, BufferObject* object, uint32_t bits);
void* implMapNamedBuffer(GLContext* context, uint32_t access, BufferObject* object, uint32_t bits);
void* implMapBufferRange(GLContext* context, uint32_t target, int64_t offset, int64_t length, uint32_t accessBits,
                         BufferObject* object);
void* implMapNamedBufferRange(GLContext* context, int64_t offset, int64_t length, uint32_t accessBits,
                              BufferObject* object);
void implFlushMappedBufferRange(GLContext* context, uint32_t target, int64_t offset, int64_t length,
                                BufferObject* object, uint32_t kind);
void implFlushMappedNamedBufferRange(GLContext* context, uint32_t name, int64_t offset, int64_t length,
                                     BufferObject* object);
void addFlushedBufferRange(GLContext* context, BufferObject* object, int64_t offset, int64_t length);
bool implUnmapBuffer(GLContext* context, uint32_t target, uint32_t kind, BufferObject* object);
bool implUnmapNamedBuffer(GLContext* context, BufferObject* object);

// ---- Queries ------------------------------------------------------------------
// The value of pname for the buffer bound to target of the current context;
// false (with the error recorded while arguments are checked) when there is
// none to give.
bool getBufferParameter(uint32_t target, uint32_t pname, int64_t* value);
bool getNamedBufferParameter(uint32_t name, uint32_t pname, int64_t* value);
void writeBufferParamInt(uint32_t target, uint32_t pname, int32_t* params);
void writeNamedBufferParamInt(uint32_t name, uint32_t pname, int32_t* params);
void writeBufferParamInt64(uint32_t target, uint32_t pname, int64_t* params);
void writeNamedBufferParamInt64(uint32_t name, uint32_t pname, int64_t* params);
void implGetBufferPointerv(GLContext* context, uint32_t target, uint32_t pname, void** out, uint32_t kind);
