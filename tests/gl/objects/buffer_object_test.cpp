// Buffer objects in contexts made through the driver's records on a
// simulated screen, with recording hooks in place of the hardware layer's
// buffer entries: when each hook runs, the binding rules and dirty bits,
// deletion while something still holds a buffer, storage, mapping with its
// flushed ranges, clears and the parameter queries.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/context/format_numbering.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

// What the hooks saw, in order.
struct HookCall {
    std::string hook;
    BufferObject* buffer;
    uint32_t kind;
    int64_t offset, size;
};

struct Recorder {
    std::vector<HookCall> calls;
    std::vector<BufferObject*> deleted;
    int dataResult = 1;
    int clearResult = 1;
    uint32_t clearElementSize = 0, clearFormatIndex = 0;
    uint8_t clearValue[16] = {};
    uint8_t mapped[64] = {};

    int count(const std::string& hook) const {
        int n = 0;
        for (const HookCall& c : calls) n += c.hook == hook;
        return n;
    }
};
Recorder* g_rec = nullptr;

int g_hardwareMarker;

void recEnsure(GLContext*, BufferObject* b, uint32_t kind) {
    b->hardware = &g_hardwareMarker;
    g_rec->calls.push_back({"Ensure", b, kind, 0, 0});
}
void recBound(GLContext*, BufferObject* b, uint32_t kind) { g_rec->calls.push_back({"VertexBound", b, kind, 0, 0}); }
void recUnbound(GLContext*, BufferObject* b, uint32_t kind) {
    g_rec->calls.push_back({"VertexUnbound", b, kind, 0, 0});
}
int recData(GLContext*, BufferObject* b, uint32_t kind, const void*) {
    g_rec->calls.push_back({"Data", b, kind, 0, b->size});
    return g_rec->dataResult;
}
int recSubData(GLContext*, BufferObject* b, uint32_t kind, int64_t offset, int64_t size, const void*) {
    g_rec->calls.push_back({"SubData", b, kind, offset, size});
    return 1;
}
void* recMap(GLContext*, BufferObject* b) {
    g_rec->calls.push_back({"Map", b, 0, b->mapOffset, b->mapLength});
    return g_rec->mapped;
}
int recUnmap(GLContext*, BufferObject* b) {
    g_rec->calls.push_back({"Unmap", b, 0, 0, b->flushedRangeCount});
    b->flushedRangeCount = 0;
    return 1;
}
void recDelete(GLContext*, BufferObject* b) {
    g_rec->deleted.push_back(b);
    b->hardware = nullptr;
}
int recCopy(GLContext*, BufferObject*, BufferObject* w, int64_t, int64_t writeOffset, int64_t size) {
    g_rec->calls.push_back({"Copy", w, 0, writeOffset, size});
    return 1;
}
int recClear(GLContext*, BufferObject* b, int64_t offset, int64_t size, uint32_t elementSize, uint32_t index,
             const void* value) {
    g_rec->calls.push_back({"Clear", b, 0, offset, size});
    g_rec->clearElementSize = elementSize;
    g_rec->clearFormatIndex = index;
    memcpy(g_rec->clearValue, value, 16);
    return g_rec->clearResult;
}
void recFlush(GLContext*, BufferObject* b) { g_rec->calls.push_back({"Flush", b, 0, 0, b->flushedRangeCount}); }

// Clears every mark of a dirty set; its per-element arrays stay the
// context's.
void clearMarks(StateDirtySet& set) {
    StateDirtySet cleared{};
    cleared.textureUnitBits = set.textureUnitBits;
    cleared.lightBits = set.lightBits;
    cleared.imageUnitBits = set.imageUnitBits;
    cleared.viewportBits = set.viewportBits;
    cleared.clipPlaneBits = set.clipPlaneBits;
    cleared.uniformBlockBits = set.uniformBlockBits;
    cleared.storageBlockBits = set.storageBlockBits;
    set = cleared;
}

class BufferObjectTest : public dritest::HarnessContexts {
protected:
    void SetUp() override {
        HarnessContexts::SetUp();
        g_rec = &rec;
    }
    void TearDown() override {
        HarnessContexts::TearDown();
        g_rec = nullptr;
    }

    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5,
                    GLContext* share = nullptr) {
        GLContext* gl = makeContext(api, major, minor, share);
        if (!gl) return nullptr;
        DriverHookTable& h = gl->hooks;
        h.EnsureBufferObject = recEnsure;
        h.VertexBufferBound = recBound;
        h.VertexBufferUnbound = recUnbound;
        h.BufferData = recData;
        h.BufferSubData = recSubData;
        h.MapBuffer = recMap;
        h.MapBufferRange = recMap;
        h.UnmapBuffer = recUnmap;
        h.DeleteBuffer = recDelete;
        h.CopyBufferSubData = recCopy;
        h.ClearBufferSubData = recClear;
        h.FlushMappedBufferRange = recFlush;
        return gl;
    }
    static uint32_t gen(GLContext* gl) {
        uint32_t name = 0;
        implGenBuffers(gl, 1, &name);
        return name;
    }
    // A buffer bound at kind and given size bytes.
    static BufferObject* buffer(GLContext* gl, uint32_t kind, int64_t size, uint32_t usage = GL_STATIC_DRAW) {
        const uint32_t name = gen(gl);
        bindBufferToBindingIndex(gl, kind, name);
        BufferObject* b = boundBuffer(gl, kind);
        if (b) implBufferData(gl, 0, size, nullptr, usage, kind, b);
        return b;
    }

    Recorder rec;
};

TEST_F(BufferObjectTest, BindingRunsTheHooksAndMarksSharedUseDirty) {
    GLContext* gl = make(__DRI_API_OPENGL, 4, 5);  // compatibility: both dirty sets
    ASSERT_NE(gl, nullptr);
    const uint32_t name = gen(gl);
    EXPECT_FALSE(implIsBuffer(gl, name));  // generated, never bound

    bindBufferToBindingIndex(gl, kBufferUniform, name);
    BufferObject* b = boundBuffer(gl, kBufferUniform);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(implIsBuffer(gl, name));
    EXPECT_EQ(rec.count("Ensure"), 1);
    bindBufferToBindingIndex(gl, kBufferUniform, name);  // the name already bound: no lookup, no hook
    EXPECT_EQ(rec.count("Ensure"), 1);
    EXPECT_EQ(b->bindingCount, 1u);

    clearMarks(gl->hwDirty);
    clearMarks(gl->swDirty);
    bindBufferToBindingIndex(gl, kBufferArray, name);  // a second target still asks for the hardware record
    ASSERT_EQ(rec.count("Ensure"), 2);
    EXPECT_EQ(rec.calls.back().kind, kBufferArray);
    EXPECT_EQ(b->bindingCount, 2u);
    EXPECT_EQ(b->bindingMask, (1u << kBufferUniform) | (1u << kBufferArray));
    // A buffer a uniform binding uses changed binding points: the uniform
    // bindings are re-emitted, in the compatibility set as well.
    EXPECT_EQ(gl->hwDirty.resourceBits, kResourceUniformBuffers);
    EXPECT_EQ(gl->hwDirty.groups, DIRTY_SHADER_RESOURCES);
    EXPECT_EQ(gl->swDirty.resourceBits, kResourceUniformBuffers);

    struct Case {
        uint32_t kind;
        uint16_t bit;
    } indexed[] = {
        {kBufferUniform, kResourceUniformBuffers},
        {kBufferAtomicCounter, kResourceAtomicCounterBuffers},
        {kBufferShaderStorage, kResourceStorageBuffers},
    };
    for (const Case& c : indexed) {
        clearMarks(gl->hwDirty);
        implBindBufferRange(gl, 0, 1, name, 16, 32, c.kind);
        // (The generic bind of kinds 8 and 9 also marks the uniform bindings
        // that use the buffer.)
        EXPECT_TRUE(gl->hwDirty.resourceBits & c.bit) << c.kind;
        const IndexedBufferBinding& slot = gl->modules.buffers->indexed[c.kind][1];
        EXPECT_EQ(slot.buffer, b);
        EXPECT_EQ(slot.offset, 16);
        EXPECT_EQ(slot.size, 32);
        clearMarks(gl->hwDirty);
        bindBufferIndexed(gl, c.kind, 1, 0, 0, 0);  // unbinding marks too
        EXPECT_EQ(gl->hwDirty.resourceBits, c.bit) << c.kind;
    }
    EXPECT_EQ(b->indexedHolders, 0u);
}

TEST_F(BufferObjectTest, BindingANameNeverGeneratedMakesItsObject) {
    GLContext* gl = make(__DRI_API_OPENGL, 3, 0);  // compatibility contexts accept such names
    ASSERT_NE(gl, nullptr);
    // Below the direct array, past its first length, and past its maximum
    // (the table then hashes).
    for (uint32_t name : {7u, 3000u, 20000u}) {
        bindBufferToBindingIndex(gl, kBufferArray, name);
        BufferObject* b = boundBuffer(gl, kBufferArray);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->head.name, name);
        EXPECT_EQ(b->usage, uint32_t(GL_STATIC_DRAW));  // from the template
        EXPECT_EQ(b->access, uint32_t(GL_READ_WRITE));
        EXPECT_TRUE(implIsBuffer(gl, name));
    }
    EXPECT_EQ(gl->names.buffers->direct, nullptr);
    // Generation goes around the names in use.
    uint32_t names[8] = {};
    implGenBuffers(gl, 8, names);
    EXPECT_EQ(names[0], 8u);
    EXPECT_FALSE(implIsBuffer(gl, 8));
}

TEST_F(BufferObjectTest, AnIndexedBindToANameWithoutObjectFailsOnlyWhileArgumentsAreChecked) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const uint32_t name = gen(gl);  // no object yet
    for (uint8_t checking : {1, 0}) {
        gl->validateArguments = checking;
        glTakeError(gl);
        IndexedBufferBinding& slot = gl->modules.buffers->indexed[kBufferUniform][0];
        slot = IndexedBufferBinding{99, nullptr, 7, 7};
        bindBufferIndexed(gl, kBufferUniform, 0, name, 0, kWholeBuffer);
        if (checking) {
            EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
            EXPECT_EQ(slot.name, 99u);  // nothing stored
        } else {
            EXPECT_EQ(glTakeError(gl), kGLNoError);
            EXPECT_EQ(slot.name, name);
            EXPECT_EQ(slot.buffer, nullptr);
        }
    }
}

TEST_F(BufferObjectTest, ADeletedBufferLivesWhileAnotherContextHoldsIt) {
    GLContext* a = make();
    ASSERT_NE(a, nullptr);
    GLContext* b = make(__DRI_API_OPENGL_CORE, 4, 5, a);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->names.buffers, b->names.buffers);
    const uint32_t name = gen(a);
    bindBufferToBindingIndex(b, kBufferArray, name);
    BufferObject* old = boundBuffer(b, kBufferArray);
    ASSERT_NE(old, nullptr);

    implDeleteBuffers(a, 1, &name);
    EXPECT_FALSE(implIsBuffer(a, name));  // the name is free at once
    EXPECT_TRUE(rec.deleted.empty());     // the object is not
    EXPECT_EQ(old->head.flags & 1, 1u);
    EXPECT_EQ(gen(a), name);  // generated again meanwhile
    bindBufferToBindingIndex(a, kBufferArray, name);
    BufferObject* fresh = boundBuffer(a, kBufferArray);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(boundBuffer(b, kBufferArray), old);

    bindBufferToBindingIndex(b, kBufferArray, 0);  // the last holder lets go
    ASSERT_EQ(rec.deleted.size(), 1u);
    EXPECT_EQ(rec.deleted[0], old);
    EXPECT_TRUE(implIsBuffer(a, name));
}

// A deleted buffer lets go of the buffer texture it backs: the texture's
// reference, offset and size are cleared, so that the texture never points
// at a freed buffer. A texture that holds another buffer is left alone.
TEST_F(BufferObjectTest, DeletingABufferClearsTheBufferTextureItBacks) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject* backing = buffer(gl, kBufferTexture, 64);
    BufferObject* other = buffer(gl, kBufferCopyRead, 64);
    ASSERT_TRUE(backing && other);
    uint32_t name = 0;
    implCreateTextures(gl, GL_TEXTURE_BUFFER, 1, &name, kTextureBuffer);
    TextureObject* texture = implIsTexture(gl, name);
    ASSERT_NE(texture, nullptr);
    // What attaching the buffer leaves in the records; the other buffer
    // names the texture too, which holds the first.
    texture->buffer = backing;
    texture->bufferOffset = 16;
    texture->bufferSize = 32;
    backing->textureBufferName = name;
    other->textureBufferName = name;

    const uint32_t deleted[2] = {other->head.name, backing->head.name};
    implDeleteBuffers(gl, 1, &deleted[0]);
    EXPECT_EQ(texture->buffer, backing) << "only the buffer the texture holds is let go";
    EXPECT_EQ(texture->bufferSize, 32);
    implDeleteBuffers(gl, 1, &deleted[1]);
    EXPECT_EQ(texture->buffer, nullptr);
    EXPECT_EQ(texture->bufferOffset, 0);
    EXPECT_EQ(texture->bufferSize, 0);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

TEST_F(BufferObjectTest, TheElementBufferOfAVertexArrayThatIsNotCurrentKeepsItsBuffer) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    VertexArrayContext* arrays = gl->modules.vertexArrays;
    auto* vao = static_cast<VertexArrayObject*>(calloc(1, sizeof(VertexArrayObject)));
    vao->head.name = 1;
    ASSERT_TRUE(nameTableStore(gl, gl->names.vertexArrays, 1, vao));
    ASSERT_TRUE(nameTableMarkUsed(gl, gl->names.vertexArrays, 1));
    arrays->boundVertexArray = vao;
    arrays->boundVertexArrayName = 1;
    arrays->currentVertexArray = &vao->state;

    const uint32_t name = gen(gl);
    implBindBuffer(gl, GL_ELEMENT_ARRAY_BUFFER, name, kBufferElementArray);
    BufferObject* b = boundBuffer(gl, kBufferElementArray);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vao->state.elementBuffer, b);
    EXPECT_EQ(rec.count("VertexBound"), 1);
    EXPECT_TRUE(bufferHasUser(b, vao));

    bindBufferToBindingIndex(gl, kBufferElementArray, 0);  // the generic point lets go; the vertex array does not
    arrays->boundVertexArray = nullptr;
    arrays->boundVertexArrayName = 0;
    arrays->currentVertexArray = &arrays->defaultVertexArray;
    implDeleteBuffers(gl, 1, &name);
    EXPECT_TRUE(rec.deleted.empty());
    EXPECT_EQ(vao->state.elementBuffer, b);
    EXPECT_EQ(gen(gl), name);

    // Deleting the vertex array releases the buffer.
    void* found = nullptr;
    ASSERT_TRUE(nameTableLookup(gl, gl->names.vertexArrays, 1, &found));
    gl->names.vertexArrays->freeObject(gl, found);
    nameTableStore(gl, gl->names.vertexArrays, 1, nullptr);
    ASSERT_EQ(rec.deleted.size(), 1u);
    EXPECT_EQ(rec.deleted[0], b);
}

TEST_F(BufferObjectTest, ATransformFeedbackObjectThatIsNotCurrentKeepsItsBuffersAlive) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    auto* xfb = static_cast<TransformFeedbackObject*>(calloc(1, sizeof(TransformFeedbackObject)));
    xfb->head.name = 5;
    ASSERT_TRUE(nameTableStore(gl, gl->names.transformFeedbacks, 5, xfb));
    ASSERT_TRUE(nameTableMarkUsed(gl, gl->names.transformFeedbacks, 5));

    BufferObject* b = buffer(gl, kBufferArray, 64);
    ASSERT_NE(b, nullptr);
    const uint32_t name = b->head.name;
    implTransformFeedbackBufferRange(gl, 5, 2, name, 16, 32);
    EXPECT_EQ(xfb->bindings[2].buffer, b);
    EXPECT_EQ(b->indexedHolders, 1u);

    implDeleteBuffers(gl, 1, &name);
    EXPECT_TRUE(rec.deleted.empty());
    // Rebind the object: its binding still reaches a live buffer.
    TransformFeedbackState* state = gl->modules.transformFeedback;
    TransformFeedbackObject* previous = state->bound;
    state->bound = xfb;
    EXPECT_EQ(xfb->bindings[2].buffer->size, 64);
    EXPECT_EQ(xfb->bindings[2].buffer->head.name, name);
    bindBufferIndexed(gl, kBufferTransformFeedback, 2, 0, 0, 0);  // the last holder
    ASSERT_EQ(rec.deleted.size(), 1u);
    EXPECT_EQ(rec.deleted[0], b);
    state->bound = previous;
}

TEST_F(BufferObjectTest, DestroyingAContextReleasesEveryBindingKind) {
    GLContext* a = make();
    ASSERT_NE(a, nullptr);
    GLContext* b = make(__DRI_API_OPENGL_CORE, 4, 5, a);
    ASSERT_NE(b, nullptr);
    BufferObject* generic = buffer(b, kBufferArray, 16);
    BufferObject* indexed = buffer(b, kBufferUniform, 16);
    ASSERT_TRUE(generic && indexed);
    implBindBufferBase(b, 0, 3, indexed->head.name, kBufferUniform);
    bindBufferToBindingIndex(b, kBufferUniform, 0);
    BufferObject* xfbHeld = buffer(b, kBufferTransformFeedback, 16);
    ASSERT_NE(xfbHeld, nullptr);
    implBindBufferBase(b, 0, 1, xfbHeld->head.name, kBufferTransformFeedback);
    // Deleted from the other context: each object now lives only through b.
    const uint32_t names[] = {generic->head.name, indexed->head.name, xfbHeld->head.name};
    implDeleteBuffers(a, 3, names);
    EXPECT_TRUE(rec.deleted.empty());
    destroy(b);
    EXPECT_EQ(rec.deleted.size(), 3u);
}

TEST_F(BufferObjectTest, StorageKeepsSizeUsageAndFlagsAndReportsAHardwareRefusal) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject* b = buffer(gl, kBufferArray, 256, GL_DYNAMIC_DRAW);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->storageValid, 1);
    EXPECT_EQ(b->storageFlags, 0x103u);
    EXPECT_EQ(b->immutable, 0);

    rec.dataResult = 0;
    glTakeError(gl);
    implBufferData(gl, 0, 4096, nullptr, GL_STREAM_DRAW, kBufferArray, b);
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(b->storageValid, 0);
    EXPECT_EQ(b->size, 4096);  // already updated
    EXPECT_EQ(b->usage, uint32_t(GL_STREAM_DRAW));

    rec.dataResult = 1;
    implBufferStorage(gl, 0, 128, nullptr, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT, b, kBufferArray);
    EXPECT_EQ(b->immutable, 1);
    EXPECT_EQ(b->usage, uint32_t(GL_DYNAMIC_DRAW));
    EXPECT_EQ(b->storageValid, 1);

    // The checks of glBufferStorage, in their order.
    BufferObject mutableOne{};
    BufferObject immutableOne{};
    immutableOne.immutable = 1;
    struct Case {
        BufferObject* object;
        int64_t size;
        uint32_t flags;
        uint32_t error;
    } cases[] = {
        {nullptr, 0, 0xFFFF, kGLInvalidOperation},                                  // no object comes first
        {&mutableOne, 0, 0xFFFF, kGLInvalidValue},                                  // then the size
        {&immutableOne, 16, 0xFFFF, kGLInvalidOperation},                           // then immutability
        {&mutableOne, 16, 0x400, kGLInvalidValue},                                  // a bit outside 0x3C3
        {&mutableOne, 16, GL_MAP_PERSISTENT_BIT, kGLInvalidValue},                  // persistent without read or write
        {&mutableOne, 16, GL_MAP_READ_BIT | GL_MAP_COHERENT_BIT, kGLInvalidValue},  // coherent without persistent
        {&mutableOne, 16, 0x3C3, kGLNoError},
    };
    for (const Case& c : cases) {
        glTakeError(gl);
        EXPECT_EQ(validateBufferStorage(gl, c.object, c.size, nullptr, c.flags), c.error == kGLNoError);
        EXPECT_EQ(glTakeError(gl), c.error) << c.size << " " << c.flags;
    }

    // Pixel-unpack buffers keep a CPU copy under application workaround 4.
    gl->workaroundCode = 4;
    BufferObject* unpack = buffer(gl, kBufferPixelUnpack, 4);
    ASSERT_NE(unpack, nullptr);
    ASSERT_NE(unpack->cpuCopy, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(unpack->cpuCopy, unpack->cpuCopy + 4), std::vector<uint8_t>(4, 0));
    implBufferData(gl, 0, 4, "wxyz", GL_STREAM_DRAW, kBufferPixelUnpack, unpack);  // same size: copied over
    EXPECT_EQ(memcmp(unpack->cpuCopy, "wxyz", 4), 0);
    implBufferData(gl, 0, 2, "ab", GL_STREAM_DRAW, kBufferPixelUnpack, unpack);  // new size: a new copy
    EXPECT_EQ(memcmp(unpack->cpuCopy, "ab", 2), 0);
    implBufferData(gl, 0, 8, nullptr, GL_STREAM_DRAW, kBufferArray, b);  // other kinds keep none
    EXPECT_EQ(b->cpuCopy, nullptr);
    gl->workaroundCode = 0;

    // Sub-data and reads go to the hooks; empty ones do not.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    implBufferSubData(gl, b, 8, 4, bytes);
    implBufferSubData(gl, b, 8, 0, bytes);
    implBufferSubData(gl, b, 8, 4, nullptr);
    EXPECT_EQ(rec.count("SubData"), 1);
}

TEST_F(BufferObjectTest, UniformDataChangesReachTheChangeWatch) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject* b = buffer(gl, kBufferUniform, 32);
    ASSERT_NE(b, nullptr);
    // A holder attached as a uniform block does: a map byte per word, set.
    uint8_t holder[2] = {1, 0};
    auto* watch = static_cast<BufferChangeWatch*>(calloc(1, sizeof(BufferChangeWatch)));
    watch->mapBytes = 8;
    watch->map = static_cast<uint8_t*>(malloc(8));
    memset(watch->map, 1, 8);
    watch->holders = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    watch->holders->item = holder;
    b->changeWatch = watch;

    clearMarks(gl->hwDirty);
    implBufferData(gl, 0, 32, "abc", GL_DYNAMIC_DRAW, kBufferUniform, b);
    EXPECT_EQ(holder[1], 1);  // data given: changed
    EXPECT_EQ(std::vector<uint8_t>(watch->map, watch->map + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(gl->hwDirty.resourceBits, kResourceUniformBuffers);
    implBufferData(gl, 0, 64, nullptr, GL_DYNAMIC_DRAW, kBufferUniform, b);
    EXPECT_EQ(holder[1], 0);          // no data: nothing for the holders to upload
    EXPECT_EQ(watch->mapBytes, 16u);  // the map follows the size

    // A copy into words 1 to 3 (bytes 6 to 13) marks those words alone.
    memset(watch->map, 1, watch->mapBytes);
    BufferObject* source = buffer(gl, kBufferCopyRead, 64);
    implCopyBufferSubData(gl, 0, 0, 0, 6, 8, kBufferUniform, source, b);
    const std::vector<uint8_t> expect = {1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<uint8_t>(watch->map, watch->map + 16), expect);
    EXPECT_EQ(holder[1], 1);

    // A flush through a uniform binding marks the whole watch.
    memset(watch->map, 1, watch->mapBytes);
    implMapBufferRange(gl, 0, 0, 16, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, b);
    implFlushMappedBufferRange(gl, 0, 0, 4, b, kBufferUniform);
    EXPECT_EQ(std::vector<uint8_t>(watch->map, watch->map + 16), std::vector<uint8_t>(16, 0));
    implUnmapBuffer(gl, 0, kBufferUniform, b);
}

TEST_F(BufferObjectTest, FlushedRangesGrowByFourAndPersistentOnesFlushAtOnce) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject* b = buffer(gl, kBufferArray, 1024);
    ASSERT_NE(b, nullptr);
    void* p = implMapBufferRange(gl, 0, 100, 600, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, b);
    EXPECT_EQ(p, rec.mapped + 100);  // the start of the buffer plus the offset
    EXPECT_EQ(b->access, uint32_t(GL_WRITE_ONLY));
    for (int i = 0; i < 6; ++i) implFlushMappedBufferRange(gl, 0, i * 10, 5, b, kBufferArray);
    ASSERT_EQ(b->flushedRangeCount, 6);
    EXPECT_EQ(b->flushedRanges[5].offset, 150);  // from the buffer's start
    EXPECT_EQ(b->flushedRanges[5].length, 5);
    EXPECT_EQ(rec.count("Flush"), 0);  // recorded for the unmap
    EXPECT_TRUE(implUnmapBuffer(gl, 0, kBufferArray, b));
    EXPECT_EQ(rec.calls.back().size, 6);  // the unmap hook saw all six

    implMapBufferRange(gl, 0, 0, 64, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, b);
    implFlushMappedBufferRange(gl, 0, 0, 8, b, kBufferArray);
    EXPECT_EQ(rec.count("Flush"), 1);
}

TEST_F(BufferObjectTest, MapStateReadsBackThroughTheQueries) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    __DRIcontext* c = handle(gl);
    ASSERT_TRUE(driver.core->bindContext(c, nullptr, nullptr));
    // Past 2 GiB: the mapped length keeps all its bits.
    const int64_t big = (int64_t(3) << 30) + 8;
    BufferObject* b = buffer(gl, kBufferArray, big + 64);
    ASSERT_NE(b, nullptr);
    implMapBufferRange(gl, 0, 64, big, GL_MAP_READ_BIT, b);
    struct Case {
        uint32_t pname;
        int64_t value;
    } mapped[] = {
        {GL_BUFFER_SIZE, big + 64},  {GL_BUFFER_USAGE, GL_STATIC_DRAW},         {GL_BUFFER_ACCESS, GL_READ_ONLY},
        {GL_BUFFER_MAPPED, 1},       {GL_BUFFER_ACCESS_FLAGS, GL_MAP_READ_BIT}, {GL_BUFFER_MAP_OFFSET, 64},
        {GL_BUFFER_MAP_LENGTH, big}, {GL_BUFFER_IMMUTABLE_STORAGE, 0},          {GL_BUFFER_STORAGE_FLAGS, 0x103},
    };
    for (const Case& q : mapped) {
        int64_t value = -1;
        writeBufferParamInt64(GL_ARRAY_BUFFER, q.pname, &value);
        EXPECT_EQ(value, q.value) << std::hex << q.pname;
    }
    int32_t narrow = 0;
    writeBufferParamInt(GL_ARRAY_BUFFER, GL_BUFFER_MAP_LENGTH, &narrow);
    EXPECT_EQ(narrow, int32_t(big));

    implUnmapBuffer(gl, 0, kBufferArray, b);
    int64_t value = -1;
    writeBufferParamInt64(GL_ARRAY_BUFFER, GL_BUFFER_MAP_LENGTH, &value);
    EXPECT_EQ(value, 0);
    writeBufferParamInt64(GL_ARRAY_BUFFER, GL_BUFFER_ACCESS, &value);
    EXPECT_EQ(value, GL_READ_WRITE);  // the template's

    implMapNamedBufferRange(gl, 0, 16, GL_MAP_WRITE_BIT, b);
    writeBufferParamInt64(GL_ARRAY_BUFFER, GL_BUFFER_ACCESS, &value);
    EXPECT_EQ(value, GL_READ_WRITE);  // the named map leaves it
    implMapNamedBuffer(gl, GL_READ_ONLY, b, 1);
    implUnmapNamedBuffer(gl, b);
    writeNamedBufferParamInt64(b->head.name, GL_BUFFER_ACCESS, &value);
    EXPECT_EQ(value, GL_READ_ONLY);  // and so does the named unmap

    // Errors, with arguments checked and without.
    struct ErrorCase {
        uint32_t target, pname;
        uint32_t error;
    } errors[] = {
        {GL_RGBA, GL_BUFFER_SIZE, kGLInvalidEnum},                 // not a target
        {GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, kGLInvalidOperation},  // nothing bound
        {GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, kGLInvalidEnum},  // the named form's alone
        {GL_ARRAY_BUFFER, GL_TEXTURE_2D, kGLInvalidEnum},
    };
    for (uint8_t checking : {1, 0}) {
        gl->validateArguments = checking;
        for (const ErrorCase& e : errors) {
            glTakeError(gl);
            int64_t out = 1234;
            writeBufferParamInt64(e.target, e.pname, &out);
            EXPECT_EQ(out, 1234);
            EXPECT_EQ(glTakeError(gl), checking ? e.error : kGLNoError) << std::hex << e.target << " " << e.pname;
        }
    }
    gl->validateArguments = 1;
    ASSERT_TRUE(driver.core->unbindContext(c));
}

TEST_F(BufferObjectTest, ClearsCheckInOrderAndFillThroughTheHook) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject* b = buffer(gl, kBufferCopyWrite, 96);
    ASSERT_NE(b, nullptr);
    const int64_t huge = INT64_MAX - 3;
    struct Case {
        BufferObject* object;
        uint32_t internalFormat;
        int64_t offset, size;
        uint32_t format, type;
        uint32_t error;
    } cases[] = {
        {nullptr, GL_R8, 0, 0, 0xFFFF, 0xFFFF, kGLInvalidOperation},       // no object first
        {b, GL_R8, 0, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kGLInvalidEnum},  // format
        {b, GL_R8, 0, 0, GL_RED, GL_DOUBLE, kGLInvalidEnum},               // type
        {b, GL_RGB8, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, kGLInvalidEnum},      // not a buffer-texture format
        {b, GL_RGBA32F, 8, 16, GL_RGBA, GL_FLOAT, kGLInvalidValue},        // offset not a multiple of 16
        {b, GL_RGBA32F, 0, 8, GL_RGBA, GL_FLOAT, kGLInvalidValue},         // size not a multiple
        {b, GL_RGBA8, -4, 4, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidValue},
        {b, GL_RGBA8, 4, 96, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidValue},    // past the end
        {b, GL_RGBA8, 4, huge, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidValue},  // past the end however it adds up
    };
    for (const Case& c : cases) {
        glTakeError(gl);
        clearBufferSubDataCommon(gl, c.object, c.internalFormat, c.offset, c.size, c.format, c.type, nullptr);
        EXPECT_EQ(glTakeError(gl), c.error) << std::hex << c.internalFormat << " " << std::dec << c.offset;
    }
    EXPECT_EQ(rec.count("Clear"), 0);

    implMapBufferRange(gl, 0, 0, 16, GL_MAP_WRITE_BIT, b);
    clearBufferSubDataCommon(gl, b, GL_R8, 0, 4, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);  // mapped, not persistent
    implUnmapBuffer(gl, 0, kBufferCopyWrite, b);

    // RGB32F: the device stores it with four components; the clear proceeds
    // with 12-byte elements over the whole buffer.
    const float value[3] = {1.0f, 2.0f, 3.0f};
    implClearBufferData(gl, kBufferCopyWrite, GL_RGB32F, GL_RGB, GL_FLOAT, value);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    ASSERT_EQ(rec.count("Clear"), 1);
    EXPECT_EQ(rec.calls.back().offset, 0);
    EXPECT_EQ(rec.calls.back().size, 96);
    EXPECT_EQ(rec.clearElementSize, 12u);
    EXPECT_EQ(rec.clearFormatIndex, 19u);
    EXPECT_EQ(memcmp(rec.clearValue, value, 12), 0);
    EXPECT_EQ(b->storageValid, 1);

    // A size of 0 clears nothing, wherever it starts, and is no error.
    for (int64_t offset : {0, 16, 96}) {
        implClearBufferSubData(gl, kBufferCopyWrite, GL_RGBA8, offset, 0, GL_RGBA, GL_UNSIGNED_BYTE, value);
        EXPECT_EQ(glTakeError(gl), kGLNoError) << offset;
    }
    EXPECT_EQ(rec.count("Clear"), 1);
}

// The format a buffer fill writes an element through: the element's own
// when the device fills it as it is, else the unsigned integer format of
// the element's size, which writes the same bytes. The device stores the
// legacy alpha and luminance-alpha formats as others, which is what the
// second rows rely on.
TEST_F(BufferObjectTest, AClearFillsThroughAFormatTheDeviceTakes) {
    auto indexOf = [](uint32_t internalFormat) {
        uint8_t sized = 0;
        return uint32_t(formatIndexFromFormatType(internalFormat, GL_NONE, &sized));
    };
    const struct {
        uint32_t internalFormat, bytes, fill;
    } cases[] = {
        {GL_RGBA8, 4, GL_RGBA8},        {GL_RG16F, 4, GL_RG16F},
        {GL_RGB32F, 12, GL_RGB32F},  // stored with four components, filled whole
        {GL_ALPHA16, 2, GL_R16UI},   // stored as another format
        {GL_ALPHA32F_ARB, 4, GL_R32UI}, {GL_LUMINANCE_ALPHA32F_ARB, 8, GL_RG32UI},
    };
    for (const auto& c : cases) {
        const uint32_t index = indexOf(c.internalFormat);
        ASSERT_LT(index, uint32_t(kFormatNone)) << std::hex << c.internalFormat;
        if (c.fill != c.internalFormat) {
            ASSERT_NE(gRoomHooks.mapFormatIndex(index), index) << std::hex << c.internalFormat;
        }
        EXPECT_EQ(bufferClearFormatIndex(index, c.bytes), indexOf(c.fill)) << std::hex << c.internalFormat;
    }
    // No unsigned integer format has three bytes.
    EXPECT_EQ(bufferClearFormatIndex(indexOf(GL_ALPHA16), 3), uint32_t(kFormatNone));
}

}  // namespace
