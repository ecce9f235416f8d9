// Records that cannot be allocated: binding a framebuffer, renderbuffer,
// transform-feedback or texture name whose record cannot be made, a capture
// list whose copies cannot be made, a buffer's pixel-unpack copy and its
// flushed ranges record GL_OUT_OF_MEMORY and leave the bindings, the program
// and the buffer as they were; the same step with memory works.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>

#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/query_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/state/state_queries.h"
#include "platform/heapfault/calloc_fault.h"
#include "tests/gl/objects/framebuffer_fixture.h"
#include "gl/shader/transform_feedback_object.h"

namespace {

using fbtest::FramebufferObjectTest;

class RecordAllocationFailure : public FramebufferObjectTest {
protected:
    void TearDown() override {
        vantaCallocFailAt(0);
        vantaReallocFailAt(0);
        FramebufferObjectTest::TearDown();
    }
};

TEST_F(RecordAllocationFailure, BindingKeepsTheOldRecord) {
    struct Case {
        const char* what;
        std::function<uint32_t(GLContext*)> name;  // a name without a record
        std::function<void(GLContext*, uint32_t)> bind;
        std::function<uint32_t(GLContext*)> bound;  // the name bound now
    } cases[] = {
        {"framebuffer", genFramebuffer, [](GLContext* gl, uint32_t n) { implBindFramebuffer(gl, GL_FRAMEBUFFER, n); },
         [](GLContext* gl) { return draw(gl)->head.name + read(gl)->head.name; }},
        {"renderbuffer",
         [](GLContext* gl) {
             uint32_t n = 0;
             implGenRenderbuffers(gl, 1, &n);
             return n;
         },
         [](GLContext* gl, uint32_t n) { implBindRenderbuffer(gl, GL_RENDERBUFFER, n); },
         [](GLContext* gl) { return gl->modules.framebuffers->boundRenderbuffer->head.name; }},
        {"transform feedback",
         [](GLContext* gl) {
             uint32_t n = 0;
             implGenTransformFeedbacks(gl, 1, &n);
             return n;
         },
         [](GLContext* gl, uint32_t n) {
             TransformFeedbackObject* current = gl->modules.transformFeedback->bound;
             implBindTransformFeedback(gl, GL_TRANSFORM_FEEDBACK, n, current, nullptr);
         },
         [](GLContext* gl) { return gl->modules.transformFeedback->bound->head.name; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLContext* gl = make();
        ASSERT_NE(gl, nullptr);
        const uint32_t name = c.name(gl);
        calls.clear();
        vantaCallocFailAt(1);
        c.bind(gl, name);
        EXPECT_TRUE(vantaCallocFailed());
        EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
        EXPECT_EQ(c.bound(gl), 0u) << "the binding stays";
        EXPECT_TRUE(calls.empty()) << "no hook hears of a record that was not made";
        vantaCallocFailAt(0);
        c.bind(gl, name);
        EXPECT_EQ(glTakeError(gl), kGLNoError);
        EXPECT_NE(c.bound(gl), 0u) << "with memory the name binds";
    }
}

int acceptTexture(GLContext*, void*) { return 1; }
void ignoreTexture(GLContext*, void*) {}
void ignoreUnit(GLContext*, uint32_t) {}
int acceptData(GLContext*, BufferObject*, uint32_t, const void*) { return 1; }

// A texture name's record, its face arrays and its table entry (a name past
// the direct array goes into the hash) are made at the first bind, then the
// unit's node in its user list: each allocation of that step fails in turn,
// and each time the unit keeps its texture and nothing is left behind (the
// leak check sees the rest).
TEST_F(RecordAllocationFailure, ATextureRecordThatCannotBeMadeLeavesTheUnit) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    // The default textures give their hardware records back through the
    // real hook before the stand-ins take over.
    for (TextureTargetIndex index = 0; index < kTextureTargets; ++index)
        if (TextureObject* t = defaultTexture(gl, index); t && t->hwTexture) gl->hooks.FreeTextureObject(gl, t);
    gl->hooks.EnsureTextureObject = acceptTexture;
    gl->hooks.FreeTextureObject = ignoreTexture;
    gl->hooks.TextureReleaseTargets = ignoreTexture;
    gl->hooks.TextureUnitChanged = ignoreUnit;
    TextureObject* before = boundTexture(gl, 0, kTexture2D);
    for (const uint32_t name : {5u, 70000u}) {
        uint32_t failures = 0;
        for (uint32_t nth = 1;; ++nth) {
            vantaCallocFailAt(nth);
            bindTextureToUnit(gl, 0, kTexture2D, name);
            if (!vantaCallocFailed()) break;
            ++failures;
            EXPECT_EQ(glTakeError(gl), kGLOutOfMemory) << name << " " << nth;
            EXPECT_EQ(boundTexture(gl, 0, kTexture2D), before) << name << " " << nth;
        }
        vantaCallocFailAt(0);
        EXPECT_GE(failures, name > 8192 ? 3u : 2u) << "the record, its faces, and a hashed name's node";
        EXPECT_EQ(glTakeError(gl), kGLNoError);
        ASSERT_NE(implIsTexture(gl, name), nullptr) << "with memory the name binds";
        EXPECT_EQ(boundTexture(gl, 0, kTexture2D), implIsTexture(gl, name));
        bindTextureToUnit(gl, 0, kTexture2D, 0);
    }
}

// The pixel-unpack copy of a buffer (application workaround 4) always has
// the buffer's size: without memory for a new size the old copy goes too
// (the uploads map the buffer then), and the next glBufferData of the same
// size makes it again rather than writing past the old one. The
// flushed-range array grows by a block: without memory the ranges recorded
// so far stay.
TEST_F(RecordAllocationFailure, BufferCopiesAndRangesThatCannotGrowKeepTheOldOnes) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    gl->hooks.BufferData = acceptData;
    gl->workaroundCode = 4;
    uint32_t name = 0;
    implGenBuffers(gl, 1, &name);
    bindBufferToBindingIndex(gl, kBufferPixelUnpack, name);
    BufferObject* b = boundBuffer(gl, kBufferPixelUnpack);
    ASSERT_NE(b, nullptr);
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    implBufferData(gl, 0, 8, first, GL_STATIC_DRAW, kBufferPixelUnpack, b);
    ASSERT_NE(b->cpuCopy, nullptr);
    const uint8_t second[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    vantaCallocFailAt(1);
    implBufferData(gl, 0, 16, second, GL_STATIC_DRAW, kBufferPixelUnpack, b);
    EXPECT_TRUE(vantaCallocFailed());
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(b->cpuCopy, nullptr) << "no copy shorter than the buffer is kept";
    vantaCallocFailAt(0);
    implBufferData(gl, 0, 16, second, GL_STATIC_DRAW, kBufferPixelUnpack, b);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    ASSERT_NE(b->cpuCopy, nullptr);
    EXPECT_EQ(memcmp(b->cpuCopy, second, sizeof second), 0);

    // Four ranges fit the first block; the fifth needs the array to grow.
    b->mapped = 1;
    b->mapAccessFlags = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
    for (int64_t i = 0; i < 4; ++i) addFlushedBufferRange(gl, b, i, 1);
    ASSERT_EQ(b->flushedRangeCount, 4);
    vantaReallocFailAt(1);
    addFlushedBufferRange(gl, b, 4, 1);
    EXPECT_TRUE(vantaReallocFailed());
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(b->flushedRangeCount, 4);
    EXPECT_EQ(b->flushedRanges[3].offset, 3) << "the ranges so far stay";
    vantaReallocFailAt(0);
    addFlushedBufferRange(gl, b, 4, 1);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(b->flushedRangeCount, 5);
    b->mapped = 0;
    b->mapAccessFlags = 0;
    gl->workaroundCode = 0;
}

TEST_F(RecordAllocationFailure, ACaptureListThatCannotBeCopiedKeepsTheOldOne) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    ProgramObject* program = programLookup(gl, implCreateProgram(gl));
    ASSERT_NE(program, nullptr);
    const char* kept[] = {"kept"};
    implTransformFeedbackVaryings(gl, 0, 1, kept, GL_INTERLEAVED_ATTRIBS, program);
    const char* wanted[] = {"a", "b"};
    // The skip array, then the array of copies.
    for (uint32_t nth : {1u, 2u}) {
        vantaCallocFailAt(nth);
        implTransformFeedbackVaryings(gl, 0, 2, wanted, GL_SEPARATE_ATTRIBS, program);
        EXPECT_TRUE(vantaCallocFailed()) << nth;
        EXPECT_EQ(glTakeError(gl), kGLOutOfMemory) << nth;
        ASSERT_EQ(program->linkInfo->xfbVaryingCount, 1u);
        EXPECT_STREQ(program->linkInfo->xfbVaryingNames[0], "kept");
        EXPECT_EQ(program->linkInfo->xfbBufferMode, GLenum(GL_INTERLEAVED_ATTRIBS));
    }
}

// The timestamp query's own query object is made at the first GL_TIMESTAMP
// query: without memory for it nothing is read or written.
TEST_F(RecordAllocationFailure, TimestampWithoutItsQueryObject) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    int64_t time = -7;
    vantaCallocFailAt(1);
    implGetInteger64v(gl, GL_TIMESTAMP, &time);
    EXPECT_TRUE(vantaCallocFailed());
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(time, -7);
    EXPECT_EQ(gl->modules.queries->timestamp, nullptr);
    vantaCallocFailAt(0);
    implGetInteger64v(gl, GL_TIMESTAMP, &time);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_NE(gl->modules.queries->timestamp, nullptr);
    EXPECT_GE(time, 0);
}

}  // namespace
