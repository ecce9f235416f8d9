// Calls an application can make today that once reached past an array or
// through an empty slot: the indexed queries with indices past their state,
// and every slot of every dispatch copy a context fills. Called by name
// through EGL on the simulated machine.
#include <GL/glcorearb.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/dispatch_setup.h"
#include "tests/gl/dri/egl_session.h"
#include "gl/immediate/dispatch_setup.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

using ReachableFaults = dritest::EglSessionTest;

// Every pname with an indexed form and the count its index is checked
// against, read from the context the way an application reads the limit.
struct IndexedRow {
    GLenum pname;
    const char* what;
    uint32_t (*bound)(const GLContext*);
};

uint32_t drawBuffers(const GLContext* c) { return c->limits.maxDrawBuffers; }
uint32_t viewports(const GLContext* c) { return c->limits.maxViewports; }
uint32_t sampleMaskWords(const GLContext* c) { return c->limits.maxSampleMaskWords; }
uint32_t textureUnits(const GLContext* c) { return c->limits.maxCombinedTextureImageUnits; }
uint32_t vertexBindings(const GLContext* c) { return c->limits.maxVertexAttribBindings; }
uint32_t uniformBindings(const GLContext* c) { return c->limits.maxUniformBufferBindings; }
uint32_t feedbackBindings(const GLContext* c) { return c->limits.maxTransformFeedbackBuffers; }
uint32_t atomicBindings(const GLContext* c) { return c->limits.maxAtomicCounterBufferBindings; }
uint32_t storageBindings(const GLContext* c) { return c->limits.maxShaderStorageBufferBindings; }
uint32_t imageUnits(const GLContext* c) { return c->limits.maxImageUnits; }
uint32_t dimensions(const GLContext*) { return 3; }

#define ROW(pname, bound) \
    { pname, #pname, bound }
const IndexedRow kIndexedRows[] = {
    ROW(GL_BLEND, drawBuffers),
    ROW(GL_COLOR_WRITEMASK, drawBuffers),
    ROW(GL_BLEND_EQUATION_RGB, drawBuffers),
    ROW(GL_BLEND_EQUATION_ALPHA, drawBuffers),
    ROW(GL_BLEND_SRC_RGB, drawBuffers),
    ROW(GL_BLEND_DST_RGB, drawBuffers),
    ROW(GL_BLEND_SRC_ALPHA, drawBuffers),
    ROW(GL_BLEND_DST_ALPHA, drawBuffers),
    ROW(GL_SCISSOR_BOX, viewports),
    ROW(GL_VIEWPORT, viewports),
    ROW(GL_DEPTH_RANGE, viewports),
    ROW(GL_SAMPLE_MASK_VALUE, sampleMaskWords),
    ROW(GL_TEXTURE_BINDING_1D, textureUnits),
    ROW(GL_TEXTURE_BINDING_2D, textureUnits),
    ROW(GL_TEXTURE_BINDING_3D, textureUnits),
    ROW(GL_TEXTURE_BINDING_RECTANGLE, textureUnits),
    ROW(GL_TEXTURE_BINDING_CUBE_MAP, textureUnits),
    ROW(GL_TEXTURE_BINDING_1D_ARRAY, textureUnits),
    ROW(GL_TEXTURE_BINDING_2D_ARRAY, textureUnits),
    ROW(GL_TEXTURE_BINDING_BUFFER, textureUnits),
    ROW(GL_TEXTURE_BINDING_2D_MULTISAMPLE, textureUnits),
    ROW(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, textureUnits),
    ROW(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, textureUnits),
    ROW(GL_TEXTURE_BUFFER_FORMAT_ARB, textureUnits),
    ROW(GL_TEXTURE_BUFFER_DATA_STORE_BINDING, textureUnits),
    ROW(GL_SAMPLER_BINDING, textureUnits),
    ROW(GL_VERTEX_BINDING_BUFFER, vertexBindings),
    ROW(GL_VERTEX_BINDING_STRIDE, vertexBindings),
    ROW(GL_VERTEX_BINDING_DIVISOR, vertexBindings),
    ROW(GL_VERTEX_BINDING_OFFSET, vertexBindings),
    ROW(GL_UNIFORM_BUFFER_BINDING, uniformBindings),
    ROW(GL_UNIFORM_BUFFER_START, uniformBindings),
    ROW(GL_UNIFORM_BUFFER_SIZE, uniformBindings),
    ROW(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, feedbackBindings),
    ROW(GL_TRANSFORM_FEEDBACK_BUFFER_START, feedbackBindings),
    ROW(GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, feedbackBindings),
    ROW(GL_ATOMIC_COUNTER_BUFFER_BINDING, atomicBindings),
    ROW(GL_ATOMIC_COUNTER_BUFFER_START, atomicBindings),
    ROW(GL_ATOMIC_COUNTER_BUFFER_SIZE, atomicBindings),
    ROW(GL_SHADER_STORAGE_BUFFER_BINDING, storageBindings),
    ROW(GL_SHADER_STORAGE_BUFFER_START, storageBindings),
    ROW(GL_SHADER_STORAGE_BUFFER_SIZE, storageBindings),
    ROW(GL_IMAGE_BINDING_NAME, imageUnits),
    ROW(GL_IMAGE_BINDING_LEVEL, imageUnits),
    ROW(GL_IMAGE_BINDING_LAYERED, imageUnits),
    ROW(GL_IMAGE_BINDING_LAYER, imageUnits),
    ROW(GL_IMAGE_BINDING_ACCESS, imageUnits),
    ROW(GL_IMAGE_BINDING_FORMAT, imageUnits),
    ROW(GL_MAX_COMPUTE_WORK_GROUP_COUNT, dimensions),
    ROW(GL_MAX_COMPUTE_WORK_GROUP_SIZE, dimensions),
};
#undef ROW

// The three indexed forms an application of either API has; each writes
// into a buffer of 64-bit words the test fills with a pattern first.
struct IndexedForm {
    const char* name;
    void (*call)(void* proc, GLenum pname, GLuint index, uint64_t* out);
};
const IndexedForm kForms[] = {
    {"glGetIntegeri_v",
     [](void* p, GLenum n, GLuint i, uint64_t* out) {
         reinterpret_cast<PFNGLGETINTEGERI_VPROC>(p)(n, i, reinterpret_cast<GLint*>(out));
     }},
    {"glGetBooleani_v",
     [](void* p, GLenum n, GLuint i, uint64_t* out) {
         reinterpret_cast<PFNGLGETBOOLEANI_VPROC>(p)(n, i, reinterpret_cast<GLboolean*>(out));
     }},
    {"glGetInteger64i_v",
     [](void* p, GLenum n, GLuint i, uint64_t* out) {
         reinterpret_cast<PFNGLGETINTEGER64I_VPROC>(p)(n, i, reinterpret_cast<GLint64*>(out));
     }},
};

constexpr uint64_t kPattern = 0xA5A5A5A5A5A5A5A5ull;

// An index one past a pname's count, and 1000, records GL_INVALID_VALUE and
// leaves the caller's buffer alone; the last index in range is accepted.
// With argument checking off the same indices record nothing and still
// write nothing.
TEST_F(ReachableFaults, IndexedQueriesRefuseIndicesPastTheirState) {
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    ASSERT_NE(getError, nullptr);
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        for (const IndexedForm& form : kForms) {
            SCOPED_TRACE(form.name);
            void* proc = reinterpret_cast<void*>(eglGetProcAddress(form.name));
            ASSERT_NE(proc, nullptr);
            for (const IndexedRow& row : kIndexedRows) {
                SCOPED_TRACE(row.what);
                const uint32_t bound = row.bound(context);
                for (uint8_t checks : {1, 0}) {
                    context->validateArguments = checks;
                    for (GLuint index : {bound, bound + 1, 1000u}) {
                        uint64_t out[4] = {kPattern, kPattern, kPattern, kPattern};
                        form.call(proc, row.pname, index, out);
                        EXPECT_EQ(getError(), checks ? GLenum(GL_INVALID_VALUE) : GLenum(GL_NO_ERROR)) << index;
                        for (uint64_t word : out) EXPECT_EQ(word, kPattern) << index;
                    }
                    if (bound > 0) {
                        uint64_t out[4] = {kPattern, kPattern, kPattern, kPattern};
                        form.call(proc, row.pname, bound - 1, out);
                        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
                    }
                }
                context->validateArguments = 1;
            }
            // A pname without an indexed form is answered as its plain
            // query, the index ignored; one that is no state is refused.
            uint64_t out[4] = {kPattern, kPattern, kPattern, kPattern};
            form.call(proc, GL_DEPTH_FUNC, 1000, out);
            EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
            EXPECT_NE(out[0], kPattern);
            EXPECT_EQ(out[1], kPattern);
            out[0] = kPattern;
            form.call(proc, GL_TEXTURE_2D_MULTISAMPLE, 0, out);
            EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
            EXPECT_EQ(out[0], kPattern);
        }
    }
}

// The indexed queries of the viewport state beside the other rows an
// application reaches in a core and a GL ES 3.2 context: the integer,
// boolean and 64-bit forms refuse an index at or past the limit with
// GL_INVALID_VALUE and write nothing, and take an index within it (the
// integer form answers every row). Draw buffers number 8 and viewports 16
// in both.
struct IndexCase {
    GLenum pname;
    GLuint index;
    GLenum error;
};
const IndexCase kIndexCases[] = {
    {GL_VIEWPORT, 0, GL_NO_ERROR},
    {GL_VIEWPORT, 15, GL_NO_ERROR},
    {GL_VIEWPORT, 16, GL_INVALID_VALUE},
    {GL_VIEWPORT, 1000, GL_INVALID_VALUE},
    {GL_DEPTH_RANGE, 15, GL_NO_ERROR},
    {GL_DEPTH_RANGE, 16, GL_INVALID_VALUE},
    {GL_DEPTH_RANGE, 1000, GL_INVALID_VALUE},
    {GL_SCISSOR_BOX, 15, GL_NO_ERROR},
    {GL_SCISSOR_BOX, 1000, GL_INVALID_VALUE},
    {GL_BLEND, 7, GL_NO_ERROR},
    {GL_BLEND, 8, GL_INVALID_VALUE},
    {GL_COLOR_WRITEMASK, 1000, GL_INVALID_VALUE},
    {GL_BLEND_EQUATION_RGB, 1000, GL_INVALID_VALUE},
    {GL_BLEND_DST_ALPHA, 8, GL_INVALID_VALUE},
    {GL_UNIFORM_BUFFER_BINDING, 1000, GL_INVALID_VALUE},
    {GL_TRANSFORM_FEEDBACK_BUFFER_START, 1000, GL_INVALID_VALUE},
    {GL_ATOMIC_COUNTER_BUFFER_SIZE, 1000, GL_INVALID_VALUE},
    {GL_SHADER_STORAGE_BUFFER_BINDING, 1000, GL_INVALID_VALUE},
    {GL_IMAGE_BINDING_NAME, 1000, GL_INVALID_VALUE},
    {GL_VERTEX_BINDING_OFFSET, 1000, GL_INVALID_VALUE},
    {GL_SAMPLER_BINDING, 1000, GL_INVALID_VALUE},
    {GL_SAMPLE_MASK_VALUE, 1000, GL_INVALID_VALUE},
    {GL_MAX_COMPUTE_WORK_GROUP_COUNT, 3, GL_INVALID_VALUE},
};

TEST_F(ReachableFaults, IndexedViewportStatePastTheLimit) {
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto viewport = glProcOf<PFNGLVIEWPORTPROC>("glViewport");
    auto depthRange = glProcOf<PFNGLDEPTHRANGEFPROC>("glDepthRangef");
    ASSERT_TRUE(getError && viewport && depthRange);
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        viewport(1, 2, 30, 40);
        depthRange(0.25f, 0.75f);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
        for (const IndexedForm& form : kForms) {
            SCOPED_TRACE(form.name);
            void* proc = reinterpret_cast<void*>(eglGetProcAddress(form.name));
            ASSERT_NE(proc, nullptr);
            for (const IndexCase& c : kIndexCases) {
                SCOPED_TRACE(testing::Message() << std::hex << c.pname << std::dec << " index " << c.index);
                uint64_t out[4] = {kPattern, kPattern, kPattern, kPattern};
                form.call(proc, c.pname, c.index, out);
                EXPECT_EQ(getError(), c.error);
                if (c.error != GL_NO_ERROR) {
                    for (uint64_t word : out) EXPECT_EQ(word, kPattern);
                } else if (form.call == kForms[0].call) {
                    EXPECT_NE(out[0], kPattern);  // every row answers an integer request
                }
            }
        }
        GLint box[4] = {};
        glProcOf<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v")(GL_VIEWPORT, 15, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 30, 40}));
    }
}

// The copies each API fills at creation; the others stay empty and are
// never selected.
std::vector<const DispatchTable*> filledCopies(const GLContext* context) {
    const ContextDispatch& d = context->dispatch;
    switch (context->api) {
    case kApiCore: return {&d.dispatchCompat, &d.dispatchBegin, &d.dispatchReplay, &d.dispatchCompile, &d.dispatchCore};
    case kApiCompat: return {&d.dispatchCompat, &d.dispatchBegin, &d.dispatchReplay, &d.dispatchCompile};
    case kApiGles1: return {&d.dispatchEs1, &d.dispatchCompat, &d.dispatchBegin, &d.dispatchReplay};
    default: return {&d.dispatchEs2};
    }
}

// No slot of a copy a context fills is empty, for the four APIs: an entry
// not written yet is a stand-in of its slot's signature.
TEST_F(ReachableFaults, NoSlotOfAFilledCopyIsEmpty) {
    const int expectedCopies[] = {5, 4, 1, 4};
    int i = 0;
    for (const dritest::EglApi* api :
         {&dritest::kEglCore45, &dritest::kEglCompat, &dritest::kEglEs32, &dritest::kEglEs11}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        const GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        const std::vector<const DispatchTable*> copies = filledCopies(context);
        EXPECT_EQ(int(copies.size()), expectedCopies[i++]);
        // The active copy is one of them.
        bool activeFilled = false;
        for (const DispatchTable* copy : copies) {
            activeFilled |= dispatchOffsetOf(context, copy) == context->dispatch.dispatchOffset;
            std::vector<int> empty;
            for (int slot = 0; slot < kDispatchSlotCount; ++slot)
                if (!copy->slots[slot]) empty.push_back(slot);
            EXPECT_TRUE(empty.empty()) << ::testing::PrintToString(empty);
        }
        EXPECT_TRUE(activeFilled);
    }
}

// glGetFixedv of a GL ES 1.1 context, asked for by name through EGL, is
// quiet: no error, no message, nothing written. The set's entry is written,
// but the name the dispatch library hands out does not reach it yet.
TEST_F(ReachableFaults, FixedQueryOfGlEs11) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs11));
    auto getFixedv = glProcOf<void (*)(GLenum, GLint*)>("glGetFixedv");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    ASSERT_TRUE(getFixedv && getError);
    GLint out[4] = {7, 7, 7, 7};
    ::testing::internal::CaptureStderr();
    getFixedv(GL_VIEWPORT, out);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    for (GLint v : out) EXPECT_EQ(v, 7);
}

}  // namespace
