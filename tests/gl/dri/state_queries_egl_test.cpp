// The typed state queries as an application calls them, through libgbm and
// EGL in a GL 4.5 core context: defaults right after make-current in every
// request kind, values set through the setters read back, the conversions
// the request kinds make, and the errors that leave the destination alone.
#include <GL/glcorearb.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/gl_limits.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"
#include "gl/dri/gl_limits.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr GLenum kGlRedBits = 0x0D52;
constexpr GLenum kGlClipPlane0 = 0x3000;
constexpr GLenum kGlCurrentRasterIndex = 0x0B05;
constexpr GLenum kGlActiveStencilFace = 0x8911;  // not a query: an unknown pname here

// One value read in every request kind; the integers start as 0x5A bytes, so
// that a test sees how many values were written.
struct AllKinds {
    GLint ints[8];
    GLint64 longs[8];
    GLfloat floats[8];
    GLdouble doubles[8];
    GLboolean bools[8];
};

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETBOOLEANVPROC, glGetBooleanv);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETINTEGER64VPROC, glGetInteger64v);
    GL_PROC(PFNGLGETFLOATVPROC, glGetFloatv);
    GL_PROC(PFNGLGETDOUBLEVPROC, glGetDoublev);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGETBOOLEANI_VPROC, glGetBooleani_v);
    GL_PROC(PFNGLGETINTEGER64I_VPROC, glGetInteger64i_v);
    GL_PROC(PFNGLGETFLOATI_VPROC, glGetFloati_v);
    GL_PROC(PFNGLGETDOUBLEI_VPROC, glGetDoublei_v);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate);
    GL_PROC(PFNGLBLENDFUNCIPROC, glBlendFunci);
    GL_PROC(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate);
    GL_PROC(PFNGLLINEWIDTHPROC, glLineWidth);
    GL_PROC(PFNGLCOLORMASKIPROC, glColorMaski);
    GL_PROC(PFNGLSAMPLEMASKIPROC, glSampleMaski);
    GL_PROC(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf);
    GL_PROC(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed);
    GL_PROC(PFNGLENABLEIPROC, glEnablei);
    // Commands the core header leaves out.
    using GetClipPlaneProc = void (*)(GLenum, GLdouble*);
    using GetnPolygonStippleProc = void (*)(GLsizei, GLubyte*);
    GL_PROC(GetClipPlaneProc, glGetClipPlane);
    GL_PROC(GetnPolygonStippleProc, glGetnPolygonStippleARB);
    GL_PROC(PFNGLPIXELSTOREIPROC, glPixelStorei);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLDRAWBUFFERPROC, glDrawBuffer);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXPARAMETERFVPROC, glTexParameterfv);
    GL_PROC(PFNGLGETTEXPARAMETERFVPROC, glGetTexParameterfv);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLGENTRANSFORMFEEDBACKSPROC, glGenTransformFeedbacks);
    GL_PROC(PFNGLBINDTRANSFORMFEEDBACKPROC, glBindTransformFeedback);

    AllKinds allKinds(GLenum pname) const {
        AllKinds all;
        memset(all.ints, 0x5A, sizeof all.ints);
        glGetIntegerv(pname, all.ints);
        glGetInteger64v(pname, all.longs);
        glGetFloatv(pname, all.floats);
        glGetDoublev(pname, all.doubles);
        glGetBooleanv(pname, all.bools);
        return all;
    }
};

class StateQueries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }

public:
    GLContext* context = nullptr;
    Gl gl;
};

// One pname read with every request kind the core set carries.
struct Default {
    GLenum pname;
    int count;
    std::vector<int64_t> ints;   // what glGetIntegerv / glGetInteger64v write
    std::vector<double> reals;   // what glGetFloatv / glGetDoublev write
    std::vector<uint8_t> bools;  // what glGetBooleanv writes
    std::vector<int64_t> longs;  // glGetInteger64v where it differs from glGetIntegerv
};

TEST_F(StateQueries, DefaultsInEveryRequestKind) {
    const std::vector<Default> defaults = {
        {GL_DEPTH_FUNC, 1, {GL_LESS}, {double(GL_LESS)}, {1}, {}},
        // An unsigned mask saturates in 32 bits, not in 64.
        {GL_STENCIL_VALUE_MASK, 1, {2147483647}, {4294967295.0}, {1}, {4294967295}},
        // The write mask as far as the 8 stencil bits reach.
        {GL_STENCIL_WRITEMASK, 1, {255}, {255.0}, {1}, {}},
        {GL_STENCIL_BACK_VALUE_MASK, 1, {2147483647}, {4294967295.0}, {1}, {4294967295}},
        {GL_CULL_FACE_MODE, 1, {GL_BACK}, {double(GL_BACK)}, {1}, {}},
        {GL_LINE_WIDTH, 1, {1}, {1.0}, {1}, {}},
        {GL_PATCH_VERTICES, 1, {3}, {3.0}, {1}, {}},
        {GL_CLIP_ORIGIN, 1, {GL_LOWER_LEFT}, {double(GL_LOWER_LEFT)}, {1}, {}},
        {GL_DEPTH_WRITEMASK, 1, {1}, {1.0}, {1}, {}},
        {GL_COLOR_WRITEMASK, 4, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {}},
        {GL_DEPTH_RANGE, 2, {0, 2147483647}, {0.0, 1.0}, {0, 1}, {}},
        {GL_COLOR_CLEAR_VALUE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {GL_BLEND_SRC_RGB, 1, {GL_ONE}, {1.0}, {1}, {}},
        {GL_BLEND_DST_ALPHA, 1, {GL_ZERO}, {0.0}, {0}, {}},
        {GL_DEPTH_TEST, 1, {0}, {0.0}, {0}, {}},
        {GL_DITHER, 1, {1}, {1.0}, {1}, {}},
        {GL_UNPACK_ALIGNMENT, 1, {4}, {4.0}, {1}, {}},
        {GL_MAX_DRAW_BUFFERS,
         1,
         {int64_t(context->limits.maxDrawBuffers)},
         {double(context->limits.maxDrawBuffers)},
         {1},
         {}},
        {GL_POINT_SIZE_RANGE,
         2,
         {int64_t(context->limits.pointSizeMin + 0.5f), int64_t(context->limits.pointSizeMax)},
         {context->limits.pointSizeMin, context->limits.pointSizeMax},
         {1, 1},
         {}},
        {GL_MAJOR_VERSION, 1, {4}, {4.0}, {1}, {}},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(::testing::Message() << "pname 0x" << std::hex << d.pname);
        const AllKinds all = gl.allKinds(d.pname);
        const auto& [ints, longs, floats, doubles, bools] = all;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        for (int i = 0; i < d.count; ++i) {
            EXPECT_EQ(ints[i], int32_t(d.ints[i])) << i;
            EXPECT_EQ(longs[i], d.longs.empty() ? d.ints[i] : d.longs[i]) << i;
            EXPECT_EQ(floats[i], float(d.reals[i])) << i;
            EXPECT_EQ(doubles[i], d.reals[i]) << i;
            EXPECT_EQ(bools[i], d.bools[i]) << i;
        }
        // Exactly count values are written.
        EXPECT_EQ(ints[d.count], 0x5A5A5A5A);
    }
}

TEST_F(StateQueries, ValuesSetAreReadBack) {
    // The window's fixed-point colour clamps the clear value read back (the
    // float framebuffers' unclamped answers: ReadBacksFollowTheDrawBuffersFormat).
    gl.glClearColor(2.0f, -1.0f, 0.5f, 1.0f);
    float clear[4];
    gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.5f);

    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ZERO);
    GLint value = 0;
    gl.glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    gl.glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);

    gl.glStencilFuncSeparate(GL_BACK, GL_GREATER, 9, 0xF0);
    gl.glGetIntegerv(GL_STENCIL_BACK_REF, &value);
    EXPECT_EQ(value, 9);
    gl.glGetIntegerv(GL_STENCIL_REF, &value);  // the front face
    EXPECT_EQ(value, 0);

    gl.glLineWidth(2.5f);
    GLint64 wide = 0;
    gl.glGetInteger64v(GL_LINE_WIDTH, &wide);
    EXPECT_EQ(wide, 3);  // rounded half away from zero
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateQueries, IndexedValuesAndTheirBounds) {
    const GLuint buffers = context->limits.maxDrawBuffers;
    gl.glBlendFunci(buffers - 1, GL_SRC_COLOR, GL_DST_COLOR);
    gl.glColorMaski(1, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    gl.glEnablei(GL_BLEND, 1);
    gl.glSampleMaski(0, 0xF0F0);
    gl.glViewportIndexedf(1, 1, 2, 30, 40);
    gl.glDepthRangeIndexed(1, 0.25, 0.75);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    GLint ints[4] = {};
    gl.glGetIntegeri_v(GL_BLEND_SRC_RGB, buffers - 1, ints);
    EXPECT_EQ(ints[0], GL_SRC_COLOR);
    gl.glGetIntegeri_v(GL_BLEND_SRC_RGB, 0, ints);
    EXPECT_EQ(ints[0], GL_ONE);
    GLboolean mask[4] = {9, 9, 9, 9};
    gl.glGetBooleani_v(GL_COLOR_WRITEMASK, 1, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    EXPECT_EQ(mask[1], GL_TRUE);
    gl.glGetBooleani_v(GL_BLEND, 1, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    GLint64 word = 0;
    gl.glGetInteger64i_v(GL_SAMPLE_MASK_VALUE, 0, &word);
    EXPECT_EQ(word, 0xF0F0);
    GLfloat box[4] = {};
    gl.glGetFloati_v(GL_VIEWPORT, 1, box);
    EXPECT_EQ(box[2], 30.0f);
    GLdouble range[2] = {};
    gl.glGetDoublei_v(GL_DEPTH_RANGE, 1, range);
    EXPECT_EQ(range[1], 0.75);
    // The integer forms read the viewport the index names.
    gl.glGetIntegeri_v(GL_VIEWPORT, 1, ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 4), (std::vector<GLint>{1, 2, 30, 40}));
    gl.glGetIntegeri_v(GL_VIEWPORT, 0, ints);
    EXPECT_NE(ints[2], 30);
    // The integer forms round a range to whole numbers (0.25 and 0.75 give 0
    // and 1), whatever the 64-bit width.
    gl.glGetIntegeri_v(GL_DEPTH_RANGE, 1, ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 2), (std::vector<GLint>{0, 1}));
    GLint64 ranges64[2] = {9, 9};
    gl.glGetInteger64i_v(GL_DEPTH_RANGE, 1, ranges64);
    EXPECT_EQ(ranges64[0], 0);
    EXPECT_EQ(ranges64[1], 1);
    GLfloat rangef[2] = {};
    gl.glGetFloati_v(GL_DEPTH_RANGE, 1, rangef);
    EXPECT_EQ(rangef[0], 0.25f);
    EXPECT_EQ(rangef[1], 0.75f);
    GLboolean near[2] = {9, 9};
    gl.glGetBooleani_v(GL_DEPTH_RANGE, 1, near);
    EXPECT_EQ(near[0], GL_TRUE);
    GLint64 size[3] = {};
    gl.glGetInteger64i_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 2, size);
    EXPECT_GT(size[0], 0);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    // At and past the bound: GL_INVALID_VALUE, nothing written.
    ints[0] = 77;
    gl.glGetIntegeri_v(GL_BLEND_SRC_RGB, buffers, ints);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(ints[0], 77);
    box[0] = 77;
    gl.glGetFloati_v(GL_VIEWPORT, context->limits.maxViewports, box);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(box[0], 77.0f);
    gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 3, ints);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    // Unchecked, past the bound still reads nothing.
    context->validateArguments = 0;
    gl.glGetIntegeri_v(GL_BLEND_SRC_RGB, 0xFFFFFFFFu, ints);
    gl.glGetFloati_v(GL_VIEWPORT, 1000, box);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(ints[0], 77);
    EXPECT_EQ(box[0], 77.0f);
}

// The older names of the colour factors read draw buffer i's factors, in
// a core and a compatibility context alike (the compatibility set answers a
// pname without an indexed form as its plain query, draw buffer 0's).
TEST_F(StateQueries, OlderFactorNamesReadTheIndexedDrawBuffer) {
    for (const auto* which : {&dritest::kEglCore45, &dritest::kEglCompat}) {
        ASSERT_TRUE(session->makeCurrent(*which));
        gl.glBlendFunci(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.glBlendFunci(1, GL_ONE, GL_DST_COLOR);
        ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        struct Case {
            GLenum pname;
            GLuint index;
            GLint expected;
        } cases[] = {
            {GL_BLEND_SRC, 0, GL_SRC_ALPHA},
            {GL_BLEND_DST, 0, GL_ONE_MINUS_SRC_ALPHA},
            {GL_BLEND_SRC, 1, GL_ONE},
            {GL_BLEND_DST, 1, GL_DST_COLOR},
        };
        for (const Case& c : cases) {
            GLint value = -1;
            gl.glGetIntegeri_v(c.pname, c.index, &value);
            EXPECT_EQ(value, c.expected) << std::hex << c.pname << " of draw buffer " << c.index;
        }
        GLint value = 77;
        gl.glGetIntegeri_v(GL_BLEND_SRC, context->limits.maxDrawBuffers, &value);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(value, 77);
    }
}

// Shader-storage and atomic-counter binding points: a range binding answers
// its offset and size, a whole-buffer binding (glBindBufferBase) size 0 as
// the uniform and transform-feedback points do, an empty point zeros.
TEST_F(StateQueries, StorageAndCounterBindingPointsAnswerTheirRanges) {
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    for (const GLenum target : {GLenum(GL_SHADER_STORAGE_BUFFER), GLenum(GL_ATOMIC_COUNTER_BUFFER)}) {
        gl.glBindBufferBase(target, 1, buffer);
        gl.glBindBufferRange(target, 2, buffer, 256, 512);
    }
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    struct Case {
        GLenum pname;
        GLuint index;
        GLint value;
    } cases[] = {
        {GL_SHADER_STORAGE_BUFFER_START, 1, 0},   {GL_SHADER_STORAGE_BUFFER_SIZE, 1, 0},
        {GL_SHADER_STORAGE_BUFFER_START, 2, 256}, {GL_SHADER_STORAGE_BUFFER_SIZE, 2, 512},
        {GL_SHADER_STORAGE_BUFFER_SIZE, 3, 0},    {GL_ATOMIC_COUNTER_BUFFER_SIZE, 1, 0},
        {GL_ATOMIC_COUNTER_BUFFER_START, 2, 256}, {GL_ATOMIC_COUNTER_BUFFER_SIZE, 2, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pname << " " << c.index);
        GLint value = -1;
        gl.glGetIntegeri_v(c.pname, c.index, &value);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(value, c.value);
    }
}

// The binding points of the bound transform-feedback object: name, offset
// and size for the integer requests (a 32-bit request takes the low half),
// 0 for a point without a buffer or a size of a whole-buffer binding.
TEST_F(StateQueries, TransformFeedbackBindingPoints) {
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    gl.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    gl.glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 2, buffer, 256, 512);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    struct Case {
        GLenum pname;
        GLuint index;
        GLint64 value;
    };
    const Case cases[] = {
        {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 2, GLint64(buffer)},
        {GL_TRANSFORM_FEEDBACK_BUFFER_START, 2, 256},
        {GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 2, 512},
        {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1, 0},
        {GL_TRANSFORM_FEEDBACK_BUFFER_START, 1, 0},
        {GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pname << " " << c.index);
        GLint value = -1;
        GLint64 wide = -1;
        gl.glGetIntegeri_v(c.pname, c.index, &value);
        gl.glGetInteger64i_v(c.pname, c.index, &wide);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(value, GLint(c.value));
        EXPECT_EQ(wide, c.value);
    }
    GLint value = 77;
    gl.glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, context->limits.maxTransformFeedbackBuffers, &value);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(value, 77);
}

// A unit's buffer texture answers its buffer's name and its format.
TEST_F(StateQueries, TextureBufferRowsOfAUnit) {
    auto* textures = context->modules.textures;
    ASSERT_NE(textures, nullptr);
    void*& slot = textures->bindings[3].slots[kTextureBuffer];
    void* const own = slot;
    BufferObject store{};
    store.head.name = 41;
    TextureImage image{};
    image.internalFormat = GL_RGBA32F;
    TextureImage* faces[1] = {&image};
    TextureObject texture{};
    texture.buffer = &store;
    texture.faceImages = faces;
    texture.faceCount = texture.levelCount = 1;
    slot = &texture;
    GLint name = -1, format = -1, otherUnit = -1;
    gl.glGetIntegeri_v(GL_TEXTURE_BUFFER_DATA_STORE_BINDING, 3, &name);
    gl.glGetIntegeri_v(0x8C2E, 3, &format);  // GL_TEXTURE_BUFFER_FORMAT_ARB
    gl.glGetIntegeri_v(GL_TEXTURE_BUFFER_DATA_STORE_BINDING, 2, &otherUnit);
    slot = own;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(name, 41);
    EXPECT_EQ(format, GL_RGBA32F);
    EXPECT_EQ(otherUnit, 0);
}

// glQueryMatrixx (registered under the driver's own name) in a GL ES 1.1
// context: the current mode's matrix as 16.16 mantissas (truncated,
// saturated, NaN as 0) with exponents -16.
TEST_F(StateQueries, QueryMatrixxOfTheCurrentMode) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs11));
    context = EglSession::current();
    ASSERT_NE(context, nullptr);
    using QueryMatrixx = GLbitfield (*)(GLint*, GLint*);
    auto query = glProcOf<QueryMatrixx>("glQueryMatrixx");
    ASSERT_NE(query, nullptr);

    // The extension's own name, the one applications ask for, reaches the
    // same entry.
    for (const char* name : {"glQueryMatrixx", "glQueryMatrixxOES"}) {
        SCOPED_TRACE(name);
        auto named = glProcOf<QueryMatrixx>(name);
        ASSERT_NE(named, nullptr);
        GLint mantissa[16], exponent[16];
        std::fill(mantissa, mantissa + 16, 7);
        std::fill(exponent, exponent + 16, 0);
        EXPECT_EQ(named(mantissa, exponent), 0u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(mantissa[i], i % 5 == 0 ? 65536 : 0) << i;
            EXPECT_EQ(exponent[i], -16) << i;
        }
    }
    GLint mantissa[16], exponent[16];

    struct Case {
        GLenum mode;
        int stack;
        uint32_t unit;
    };
    const Case cases[] = {{0x1701, kMatrixProjection, 0}, {0x1702, kMatrixTexture0 + 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MatrixStackEntry* entry = matrixCurrentEntry(context, c.stack);
        ASSERT_NE(entry, nullptr);
        const float values[5] = {2.5f, -0.75f, 1.0e6f, -1.0e6f, std::numeric_limits<float>::quiet_NaN()};
        std::copy(values, values + 5, entry->matrix);
        context->state.transform.matrixMode = c.mode;
        context->state.texture.activeUnit = c.unit;
        query(mantissa, exponent);
        const GLint expected[5] = {163840, -49152, INT32_MAX, INT32_MIN, 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(mantissa[i], expected[i]) << i;
    }
    context->state.transform.matrixMode = 0x1700;
    context->state.texture.activeUnit = 0;
}

// The names bound to the context's binding points, read back as the
// application bound them, and 0 again once unbound.
TEST_F(StateQueries, BindingsAnswerTheBoundNames) {
    GLuint buffers[6] = {};
    gl.glGenBuffers(6, buffers);
    GLuint framebuffers[2] = {}, renderbuffer = 0, vertexArray = 0, feedback = 0;
    gl.glGenFramebuffers(2, framebuffers);
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glGenTransformFeedbacks(1, &feedback);

    struct Case {
        GLenum pname;
        std::function<void(GLuint)> bind;  // binds the name (0: unbinds)
        GLuint name;
    };
    const Case cases[] = {
        {GL_ARRAY_BUFFER_BINDING, [&](GLuint n) { gl.glBindBuffer(GL_ARRAY_BUFFER, n); }, buffers[0]},
        {GL_PIXEL_PACK_BUFFER_BINDING, [&](GLuint n) { gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, n); }, buffers[1]},
        {GL_PIXEL_UNPACK_BUFFER_BINDING, [&](GLuint n) { gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, n); }, buffers[2]},
        {GL_COPY_READ_BUFFER, [&](GLuint n) { gl.glBindBuffer(GL_COPY_READ_BUFFER, n); }, buffers[3]},
        {GL_UNIFORM_BUFFER_BINDING, [&](GLuint n) { gl.glBindBuffer(GL_UNIFORM_BUFFER, n); }, buffers[4]},
        {GL_VERTEX_ARRAY_BINDING, [&](GLuint n) { gl.glBindVertexArray(n); }, vertexArray},
        {GL_DRAW_FRAMEBUFFER_BINDING, [&](GLuint n) { gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, n); }, framebuffers[0]},
        {GL_READ_FRAMEBUFFER_BINDING, [&](GLuint n) { gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, n); }, framebuffers[1]},
        {GL_RENDERBUFFER_BINDING, [&](GLuint n) { gl.glBindRenderbuffer(GL_RENDERBUFFER, n); }, renderbuffer},
        {GL_TRANSFORM_FEEDBACK_BINDING, [&](GLuint n) { gl.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, n); },
         feedback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pname);
        c.bind(c.name);
        GLint value = -1;
        GLint64 wide = -1;
        GLfloat real = -1;
        gl.glGetIntegerv(c.pname, &value);
        gl.glGetInteger64v(c.pname, &wide);
        gl.glGetFloatv(c.pname, &real);
        EXPECT_EQ(GLuint(value), c.name);
        EXPECT_EQ(GLuint(wide), c.name);
        EXPECT_EQ(real, float(c.name));
        c.bind(0);
        gl.glGetIntegerv(c.pname, &value);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    // The element buffer belongs to the bound vertex array.
    gl.glBindVertexArray(vertexArray);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[5]);
    gl.glBindVertexArray(0);
    GLint element = -1;
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(element, 0);
    gl.glBindVertexArray(vertexArray);
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(GLuint(element), buffers[5]);
    gl.glBindVertexArray(0);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// The matrix stacks of a compatibility context: the top matrices as stored
// and transposed, the depths, and the texture stacks of units 0-7 only.
TEST_F(StateQueries, MatricesAndTheirStackDepths) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    context = EglSession::current();
    ASSERT_NE(context, nullptr);
    auto getFloatv = glProcOf<PFNGLGETFLOATVPROC>("glGetFloatv");
    auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    MatrixStackEntry* modelview = matrixCurrentEntry(context, kMatrixModelview);
    ASSERT_NE(modelview, nullptr);
    for (int i = 0; i < 16; ++i) modelview->matrix[i] = float(i);

    GLfloat m[16] = {};
    getFloatv(0x0BA6, m);  // GL_MODELVIEW_MATRIX
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], float(i)) << i;
    getFloatv(0x84E3, m);  // GL_TRANSPOSE_MODELVIEW_MATRIX
    EXPECT_EQ(m[1], 4.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[11], 14.0f);
    getFloatv(0x8641, m);  // GL_CURRENT_MATRIX_ARB: the modelview mode at first
    EXPECT_EQ(m[15], 15.0f);
    getFloatv(0x0BA7, m);  // GL_PROJECTION_MATRIX: the identity
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    GLint depth = -1;
    getIntegerv(0x0BA3, &depth);  // GL_MODELVIEW_STACK_DEPTH
    EXPECT_EQ(depth, 1);
    getIntegerv(0x0BA5, &depth);  // GL_TEXTURE_STACK_DEPTH
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

    // Past unit 7 there is no texture stack: refused, nothing written.
    context->state.texture.activeUnit = 9;
    depth = 77;
    getIntegerv(0x0BA5, &depth);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    m[0] = 77;
    getFloatv(0x0BA8, m);  // GL_TEXTURE_MATRIX
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    context->state.texture.activeUnit = 0;
    EXPECT_EQ(depth, 77);
    EXPECT_EQ(m[0], 77.0f);
}

// A framebuffer object answers the channel bits and samples of its
// attachments (none here), the window those of the visual.
TEST_F(StateQueries, ChannelBitsFollowTheDrawFramebuffer) {
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    const GLenum pnames[] = {0x0D52, 0x0D55, GL_SAMPLES, GL_SAMPLE_BUFFERS};  // red, alpha bits
    const GLint window[] = {context->visual.redBits, context->visual.alphaBits, context->visual.samples,
                            context->visual.sampleBuffers};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << pnames[i]);
        GLint value = -1;
        gl.glGetIntegerv(pnames[i], &value);
        EXPECT_EQ(value, window[i]);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        gl.glGetIntegerv(pnames[i], &value);
        EXPECT_EQ(value, 0);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// What the format of the draw framebuffer's colour buffer decides, read back
// as soon as the framebuffer is bound (no draw in between): the signed
// components of its first draw buffer, whether it holds an integer buffer,
// and whether the clear colour reads
// back clamped (GL_FIXED_ONLY: clamped for fixed point, not for float; an
// integer buffer never).
TEST_F(StateQueries, ReadBacksFollowTheDrawBuffersFormat) {
    constexpr GLenum kSignedComponents = 0x8C3C;  // GL_RGBA_SIGNED_COMPONENTS_EXT
    struct Case {
        GLenum format;  // 0: the window
        bool drawBufferNone;
        GLint signedComponents[4];
        bool clamped;
        GLboolean integerMode;  // GL_RGBA_INTEGER_MODE_EXT
    } cases[] = {
        {0, false, {0, 0, 0, 0}, true, GL_FALSE},
        {GL_RGBA8, false, {0, 0, 0, 0}, true, GL_FALSE},
        {GL_R8I, false, {1, 0, 0, 0}, false, GL_TRUE},
        {GL_RG8I, false, {1, 1, 0, 0}, false, GL_TRUE},
        {GL_RGBA8UI, false, {0, 0, 0, 0}, false, GL_TRUE},
        {GL_RGBA16F, false, {1, 1, 1, 1}, false, GL_FALSE},
        {GL_R11F_G11F_B10F, false, {0, 0, 0, 0}, false, GL_FALSE},
        {GL_RGBA16F, true, {0, 0, 0, 0}, false, GL_FALSE},
    };
    gl.glClearColor(2.0f, -1.0f, 0.5f, 1.0f);
    // The border colour follows a framebuffer object's clamping; the window
    // reads it back as stored under GL_FIXED_ONLY, as llvmpipe does.
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    const float border[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << (c.drawBufferNone ? " draw buffer none" : ""));
        GLuint framebuffer = 0, renderbuffer = 0;
        if (c.format) {
            gl.glGenFramebuffers(1, &framebuffer);
            gl.glGenRenderbuffers(1, &renderbuffer);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, c.format, 8, 8);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
            if (c.drawBufferNone) gl.glDrawBuffer(GL_NONE);
            EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        }
        GLint components[5] = {2, 2, 2, 2, 0x5A};
        gl.glGetIntegerv(kSignedComponents, components);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(components[i], c.signedComponents[i]) << i;
        EXPECT_EQ(components[4], 0x5A);
        GLboolean integerMode = 2;
        gl.glGetBooleanv(0x8D9E, &integerMode);  // GL_RGBA_INTEGER_MODE_EXT
        EXPECT_EQ(integerMode, c.integerMode);
        float clear[4];
        gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[0], c.clamped ? 1.0f : 2.0f);
        EXPECT_EQ(clear[1], c.clamped ? 0.0f : -1.0f);
        float borderOut[4] = {};
        gl.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderOut);
        const bool borderClamped = c.clamped && c.format != 0;
        EXPECT_EQ(borderOut[0], borderClamped ? 1.0f : 2.0f);
        EXPECT_EQ(borderOut[1], borderClamped ? 0.0f : -1.0f);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (c.format) {
            gl.glDeleteFramebuffers(1, &framebuffer);
            gl.glDeleteRenderbuffers(1, &renderbuffer);
        }
    }
}

// The legacy client arrays of a compatibility context's vertex array:
// sizes, types, strides and buffers by record, BGRA colours answered as
// such, texture coordinates of the client unit.
TEST_F(StateQueries, ClientArrayRows) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    context = EglSession::current();
    ASSERT_NE(context, nullptr);
    auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    VertexArrayState* arrays = currentVertexArray(context);
    ASSERT_NE(arrays, nullptr);
    const VertexArrayState saved = *arrays;
    arrays->attribs[0] = VertexAttribArray{};
    arrays->attribs[0].size = 3;
    arrays->attribs[0].type = GL_FLOAT;
    arrays->attribs[0].stride = 24;
    arrays->attribs[0].cachedBufferName = 5;
    arrays->attribs[3].size = 4;
    arrays->attribs[3].type = 0x1412;  // BGRA-ordered bytes
    arrays->attribs[8 + 2].size = 2;
    arrays->clientActiveTexture = 2;
    struct Case {
        GLenum pname;
        GLint value;
    };
    const Case cases[] = {
        {0x807A, 3},       {0x807B, GL_FLOAT},         {0x807C, 24}, {0x8896, 5},  // vertex array
        {0x8081, GL_BGRA}, {0x8082, GL_UNSIGNED_BYTE},                             // colour array
        {0x8088, 2},  // texture coordinates of client unit 2
    };
    for (const Case& c : cases) {
        GLint value = -1;
        getIntegerv(c.pname, &value);
        EXPECT_EQ(value, c.value) << std::hex << c.pname;
    }
    *arrays = saved;
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateQueries, ErrorsLeaveTheDestinationAlone) {
    struct Case {
        const char* what;
        std::function<void(Gl&, GLint*)> call;
        bool checks;
        GLenum error;
    };
    const std::vector<Case> cases = {
        {"unknown pname", [](Gl& g, GLint* d) { g.glGetIntegerv(kGlActiveStencilFace, d); }, true, GL_INVALID_ENUM},
        {"unknown pname, unchecked", [](Gl& g, GLint* d) { g.glGetIntegerv(kGlActiveStencilFace, d); }, false,
         GL_NO_ERROR},
        {"older-profile pname in a forward-compatible context", [](Gl& g, GLint* d) { g.glGetIntegerv(kGlRedBits, d); },
         true, GL_INVALID_VALUE},
        {"raster index through glGetIntegerv in a forward-compatible context",
         [](Gl& g, GLint* d) { g.glGetIntegerv(kGlCurrentRasterIndex, d); }, true, GL_INVALID_VALUE},
        {"current colour through the core glGetFloatv",
         [](Gl& g, GLint* d) { g.glGetFloatv(0x0B00, reinterpret_cast<GLfloat*>(d)); }, true, GL_INVALID_VALUE},
        {"a command's enum that is no state",
         [](Gl& g, GLint* d) { g.glGetFloatv(GL_CURRENT_VERTEX_ATTRIB, reinterpret_cast<GLfloat*>(d)); }, true,
         GL_INVALID_ENUM},
        {"edge flag through glGetBooleanv",
         [](Gl& g, GLint* d) { g.glGetBooleanv(0x0B43, reinterpret_cast<GLboolean*>(d)); }, true, GL_INVALID_VALUE},
    };
    context->forwardCompatible = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLint destination[4] = {77, 77, 77, 77};
        context->validateArguments = c.checks ? 1 : 0;
        c.call(gl, destination);
        context->validateArguments = 1;
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(destination[0], 77);
    }
    // The core profiles' name for the varying limit answers there too.
    GLint varyings = 0;
    gl.glGetIntegerv(0x8B4B, &varyings);  // GL_MAX_VARYING_COMPONENTS
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(varyings, 64);
    context->forwardCompatible = 0;
    // Between glBegin and glEnd, whatever the checks.
    context->beginEnd = kBeginEndInside;
    context->validateArguments = 0;
    GLint value = 77;
    gl.glGetIntegerv(GL_DEPTH_FUNC, &value);
    context->validateArguments = 1;
    context->beginEnd = kBeginEndOutside;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(value, 77);
    // glGetError itself between glBegin and glEnd answers 0 and leaves
    // GL_INVALID_OPERATION pending, or the error that was pending already.
    context->beginEnd = kBeginEndInside;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    context->beginEnd = kBeginEndOutside;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    gl.glGetIntegerv(kGlActiveStencilFace, &value);
    context->beginEnd = kBeginEndInside;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    context->beginEnd = kBeginEndOutside;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateQueries, ClipPlanesAndTheStippleReadBack) {
    const float plane[4] = {1.0f, -2.0f, 0.5f, 3.0f};
    memcpy(context->state.transform.clipPlanes[2], plane, sizeof plane);
    GLdouble equation[4] = {9, 9, 9, 9};
    gl.glGetClipPlane(kGlClipPlane0 + 2, equation);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(equation[1], -2.0);
    EXPECT_EQ(equation[3], 3.0);
    equation[0] = 9;
    gl.glGetClipPlane(kGlClipPlane0 + context->limits.limit5, equation);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    context->validateArguments = 0;
    gl.glGetClipPlane(kGlClipPlane0 + 100, equation);  // past the stored planes
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(equation[0], 9.0);

    // The stipple, 32 rows of four bytes.
    uint8_t* pattern = context->state.polygonStipple.pattern;
    for (int i = 0; i < 128; ++i) pattern[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> out(2048, 0xCD);
    // A buffer one byte short of the packed image is refused; one of its
    // size takes it.
    gl.glGetnPolygonStippleARB(127, out.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(out[0], 0xCD);
    gl.glGetnPolygonStippleARB(128, out.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 128), std::vector<uint8_t>(pattern, pattern + 128));
    std::fill(out.begin(), out.end(), 0xCD);
    // A larger buffer than the packed image: the image, and nothing past it.
    gl.glGetnPolygonStippleARB(2048, out.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 128), std::vector<uint8_t>(pattern, pattern + 128));
    EXPECT_EQ(out[128], 0xCD);
    EXPECT_EQ(out[2047], 0xCD);

    // Under the pack state: one skipped row, the first pixel in bit 0.
    gl.glPixelStorei(GL_PACK_SKIP_ROWS, 1);
    gl.glPixelStorei(GL_PACK_LSB_FIRST, 1);
    std::fill(out.begin(), out.end(), 0xCD);
    gl.glGetnPolygonStippleARB(131, out.data());  // the skipped row counts
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    gl.glGetnPolygonStippleARB(132, out.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(out[0], 0xCD);  // the skipped row is left alone
    EXPECT_EQ(out[4], 0x80);  // 0x01 with its bits reversed
    EXPECT_EQ(out[5], 0x10);  // 0x08
    EXPECT_EQ(out[4 + 128], 0xCD);
    gl.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    gl.glPixelStorei(GL_PACK_LSB_FIRST, 0);

    // Into a pixel-pack buffer at an offset: the image must fit from there.
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    gl.glBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glGetnPolygonStippleARB(2048, reinterpret_cast<GLubyte*>(uintptr_t(64)));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glGetnPolygonStippleARB(2048, reinterpret_cast<GLubyte*>(uintptr_t(129)));  // 129 + 128 > 256
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    const auto* mapped =
        static_cast<const uint8_t*>(gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, 256, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(mapped + 64, mapped + 192), std::vector<uint8_t>(pattern, pattern + 128));
    // While the buffer is mapped nothing is packed into it.
    gl.glGetnPolygonStippleARB(2048, nullptr);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// The same switch behind every API set: the GL ES and compatibility
// entries refuse no pname the core set refuses, so the window's channel
// bits answer there.
TEST_F(StateQueries, EveryContextKindAnswers) {
    struct Kind {
        const dritest::EglApi* api;
        GLint major;
    };
    const Kind kinds[] = {{&dritest::kEglCompat, 0}, {&dritest::kEglEs32, 3}, {&dritest::kEglEs11, 0}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.api->what);
        ASSERT_TRUE(session->makeCurrent(*kind.api));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto getFloatv = glProcOf<PFNGLGETFLOATVPROC>("glGetFloatv");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        GLint bits = -1;
        getIntegerv(kGlRedBits, &bits);
        EXPECT_EQ(bits, context->visual.redBits);
        GLfloat width = 0;
        getFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);
        if (kind.major) {
            GLint major = 0;
            getIntegerv(GL_MAJOR_VERSION, &major);
            EXPECT_EQ(major, kind.major);
        }
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    }
}

// GL_MAJOR_VERSION and GL_MINOR_VERSION agree with glGetString(GL_VERSION):
// the device's version of the context's API set, whatever version the
// application asked for (none, a lower one).
TEST_F(StateQueries, VersionQueriesAgreeWithTheVersionString) {
    const dritest::EglApi kCore32{"GL 3.2 core",
                                  EGL_OPENGL_API,
                                  {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT}};
    const dritest::EglApi kEs30{"GL ES 3.0", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3}};
    const struct {
        const dritest::EglApi* api;
        GLint major, minor;
        const char* version;
    } kKinds[] = {
        {&dritest::kEglCompat, 4, 5, "4.5 23.00.20"},
        {&kCore32, 4, 5, "4.5 23.00.20"},
        {&kEs30, 3, 2, "OpenGL ES 3.2 23.00.20"},
        {&dritest::kEglEs11, 1, 1, "OpenGL ES-CM 1.1"},
    };
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.api->what);
        ASSERT_TRUE(session->makeCurrent(*kind.api));
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto getString = glProcOf<PFNGLGETSTRINGPROC>("glGetString");
        GLint major = -1, minor = -1;
        getIntegerv(GL_MAJOR_VERSION, &major);
        getIntegerv(GL_MINOR_VERSION, &minor);
        EXPECT_EQ(major, kind.major);
        EXPECT_EQ(minor, kind.minor);
        EXPECT_STREQ(reinterpret_cast<const char*>(getString(GL_VERSION)), kind.version);
    }
}

// A desktop context lists the shading-language versions its shaders may
// name, newest first, its own GL_SHADING_LANGUAGE_VERSION at the head; a GL
// ES context has no such list.
TEST_F(StateQueries, ShadingLanguageVersionList) {
    auto getStringi = glProcOf<PFNGLGETSTRINGIPROC>("glGetStringi");
    ASSERT_NE(getStringi, nullptr);
    auto name = [&](GLuint i) {
        const GLubyte* s = getStringi(GL_SHADING_LANGUAGE_VERSION, i);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("(null)");
    };
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_SHADING_LANGUAGE_VERSIONS, &count);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_GE(count, 12);
        std::vector<std::string> names;
        for (GLint i = 0; i < count; ++i) names.push_back(name(GLuint(i)));
        EXPECT_EQ(names.front(), "450");
        // GL ES shaders of each version the context's extensions bring.
        for (const char* wanted : {"330", "150", "110", "310 es", "300 es", "100"})
            EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(name(GLuint(count)), "(null)");
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_VALUE));
    }
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    GLint count = 77;
    gl.glGetIntegerv(GL_NUM_SHADING_LANGUAGE_VERSIONS, &count);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(count, 77);
}

// A hardware layer offering more compressed formats than the 100 a query's
// scratch area holds: every format reaches the destination and nothing past
// the count is written. The real hardware layer's list is answered too.
int offerManyFormats(GLContext*, uint32_t* list) {
    constexpr int kOffered = 150;
    if (list)
        for (int i = 0; i < kOffered; ++i) list[i] = 0x9000u + uint32_t(i);
    return kOffered;
}

// The formats of the GL ES 1.x and older extensions the core header leaves out.
constexpr GLint kPalette4Rgb8 = 0x8B90, kPalette4Rgba8 = 0x8B91, kPalette8Rgb8 = 0x8B95, kPalette8Rgba8 = 0x8B96,
                kPalette8Rgb5A1 = 0x8B99, kEtc1Rgb8 = 0x8D64, kDxt1Rgb = 0x83F0, kDxt1Rgba = 0x83F1, kLatc1 = 0x8C70,
                kSignedLatc1 = 0x8C71;

// Bytes of one 4x4 image in a listed compressed format: a block of 8 or 16
// bytes, or a paletted image's palette and indices.
GLsizei compressedImageBytes(GLint format) {
    if (format >= kPalette4Rgb8 && format <= kPalette8Rgb5A1) {
        const GLsizei entries = format < kPalette8Rgb8 ? 16 : 256;
        const GLsizei entryBytes = format == kPalette4Rgb8 || format == kPalette8Rgb8     ? 3
                                   : format == kPalette4Rgba8 || format == kPalette8Rgba8 ? 4
                                                                                          : 2;
        return entries * entryBytes + (format < kPalette8Rgb8 ? 8 : 16);
    }
    switch (format) {
    case kEtc1Rgb8:
    case kDxt1Rgb:
    case kDxt1Rgba:
    case kLatc1:
    case kSignedLatc1:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_SRGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2: return 8;
    default: return 16;
    }
}

// Every context lists only compressed formats its glCompressedTexImage2D
// takes: the paletted ones where their extension is listed (GL ES, which
// expands them), never in the desktop profiles, whose entry refuses them.
TEST_F(StateQueries, EveryListedCompressedFormatIsTaken) {
    const struct {
        const dritest::EglApi* api;
        bool paletted;
    } cases[] = {{&dritest::kEglCore45, false},
                 {&dritest::kEglCompat, false},
                 {&dritest::kEglEs11, true},
                 {&dritest::kEglEs20, true},
                 {&dritest::kEglEs32, true}};
    const std::vector<uint8_t> data(2048, 0x11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.api->what);
        ASSERT_TRUE(session->makeCurrent(*c.api));
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        auto genTextures = glProcOf<PFNGLGENTEXTURESPROC>("glGenTextures");
        auto bindTexture = glProcOf<PFNGLBINDTEXTUREPROC>("glBindTexture");
        auto deleteTextures = glProcOf<PFNGLDELETETEXTURESPROC>("glDeleteTextures");
        auto compressed = glProcOf<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D");
        EXPECT_EQ(extIsEnabled(EglSession::current(), "GL_OES_compressed_paletted_texture") != 0, c.paletted);
        GLint count = 0;
        getIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        ASSERT_GT(count, 0);
        std::vector<GLint> formats(size_t(count), 0);
        getIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        const bool listsPaletted = std::find(formats.begin(), formats.end(), kPalette8Rgba8) != formats.end();
        EXPECT_EQ(listsPaletted, c.paletted);
        for (GLint format : formats) {
            SCOPED_TRACE(format);
            GLuint texture = 0;
            genTextures(1, &texture);
            bindTexture(GL_TEXTURE_2D, texture);
            compressed(GL_TEXTURE_2D, 0, GLenum(format), 4, 4, 0, compressedImageBytes(format), data.data());
            EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
            deleteTextures(1, &texture);
        }
    }
}

// A paletted image in GL ES 3.2 is expanded into its level: each texel is
// the palette entry its index names.
TEST_F(StateQueries, APalettedImageInGlEs3IsExpanded) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto genTextures = glProcOf<PFNGLGENTEXTURESPROC>("glGenTextures");
    auto bindTexture = glProcOf<PFNGLBINDTEXTUREPROC>("glBindTexture");
    auto compressed = glProcOf<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D");
    auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto framebufferTexture2D = glProcOf<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    auto checkStatus = glProcOf<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    auto readPixels = glProcOf<PFNGLREADPIXELSPROC>("glReadPixels");
    // Sixteen RGBA8 entries, entry i = (16 i, 255 - 16 i, i, 255); a 2x2
    // image of indices 1, 2 / 3, 15 (4 bits each, the high nibble first).
    std::vector<uint8_t> data;
    for (int i = 0; i < 16; ++i) data.insert(data.end(), {uint8_t(16 * i), uint8_t(255 - 16 * i), uint8_t(i), 255});
    data.insert(data.end(), {0x12, 0x3F});
    GLuint texture = 0;
    genTextures(1, &texture);
    bindTexture(GL_TEXTURE_2D, texture);
    compressed(GL_TEXTURE_2D, 0, GLenum(kPalette4Rgba8), 2, 2, 0, GLsizei(data.size()), data.data());
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    GLuint framebuffer = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(checkStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    uint8_t pixels[16] = {};
    readPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    const int indices[4] = {1, 2, 3, 15};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pixels[t * 4 + k], data[size_t(indices[t] * 4 + k)]) << "texel " << t << " component " << k;
}

TEST_F(StateQueries, CompressedFormatListsOfAnyLength) {
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    EXPECT_EQ(count, 14) << "the chip's list without the ten paletted formats, the formats not for general "
                            "use and the ASTC formats the context does not name";
    std::vector<GLint> real(size_t(count) + 1, -1);
    gl.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, real.data());
    EXPECT_EQ(real[0], 0x8D64) << "GL_ETC1_RGB8_OES first";
    EXPECT_EQ(real[size_t(count)], -1);
    constexpr GLint kLuminanceLatc1 = 0x8C70;
    for (GLint unlisted : {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RG_RGTC2,
                           kLuminanceLatc1, GL_COMPRESSED_RGBA_ASTC_4x4_KHR})
        EXPECT_EQ(std::count(real.begin(), real.end(), unlisted), 0) << std::hex << unlisted;
    EXPECT_EQ(std::count(real.begin(), real.end(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 1);

    auto own = context->hooks.GetCompressedTextureFormats;
    context->hooks.GetCompressedTextureFormats = offerManyFormats;
    gl.glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    EXPECT_EQ(count, 150);
    std::vector<GLint> ints(160, -1);
    gl.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, ints.data());
    std::vector<GLfloat> floats(160, -1.0f);
    gl.glGetFloatv(GL_COMPRESSED_TEXTURE_FORMATS, floats.data());
    context->hooks.GetCompressedTextureFormats = own;
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(ints[size_t(i)], 0x9000 + i) << i;
        EXPECT_EQ(floats[size_t(i)], float(0x9000 + i)) << i;
    }
    for (size_t i = 150; i < 160; ++i) {
        EXPECT_EQ(ints[i], -1) << i;
        EXPECT_EQ(floats[i], -1.0f) << i;
    }
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    // The binary format lists: the programs' one format, no shader format.
    GLint formats[2] = {-1, -1};
    gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats);
    EXPECT_EQ(formats[0], 0x13FF);
    EXPECT_EQ(formats[1], -1);
    formats[0] = -1;
    gl.glGetIntegerv(GL_SHADER_BINARY_FORMATS, formats);
    EXPECT_EQ(formats[0], -1);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// Every pname the query switch lists, in every API set: none is unknown to
// it. (The core set's entries refuse the older profile's pnames with
// GL_INVALID_VALUE before the switch; the others pass every pname.)
constexpr GLenum kSwitchPnames[] = {
    0x0B00, 0x0B01, 0x0B02, 0x0B03, 0x0B04, 0x0B05, 0x0B06, 0x0B07, 0x0B08, 0x0B09, 0x0B10, 0x0B11, 0x0B12, 0x0B13,
    0x0B20, 0x0B21, 0x0B22, 0x0B23, 0x0B24, 0x0B25, 0x0B26, 0x0B30, 0x0B31, 0x0B32, 0x0B33, 0x0B40, 0x0B41, 0x0B42,
    0x0B43, 0x0B44, 0x0B45, 0x0B46, 0x0B50, 0x0B51, 0x0B52, 0x0B53, 0x0B54, 0x0B55, 0x0B56, 0x0B57, 0x0B60, 0x0B61,
    0x0B62, 0x0B63, 0x0B64, 0x0B65, 0x0B66, 0x0B70, 0x0B71, 0x0B72, 0x0B73, 0x0B74, 0x0B80, 0x0B90, 0x0B91, 0x0B92,
    0x0B98, 0x0BA0, 0x0BA1, 0x0BA2, 0x0BA3, 0x0BA4, 0x0BA5, 0x0BA6, 0x0BA7, 0x0BA8, 0x0BB0, 0x0BB1, 0x0BC0, 0x0BC1,
    0x0BC2, 0x0BD0, 0x0BE0, 0x0BE1, 0x0BE2, 0x0BF0, 0x0BF1, 0x0BF2, 0x0C00, 0x0C01, 0x0C02, 0x0C10, 0x0C11, 0x0C20,
    0x0C21, 0x0C22, 0x0C23, 0x0C30, 0x0C31, 0x0C32, 0x0C33, 0x0C40, 0x0C50, 0x0C51, 0x0C52, 0x0C53, 0x0C54, 0x0C60,
    0x0C61, 0x0C62, 0x0C63, 0x0CB0, 0x0CB1, 0x0CB2, 0x0CB3, 0x0CB4, 0x0CB5, 0x0CB6, 0x0CB7, 0x0CB8, 0x0CB9, 0x0CF0,
    0x0CF1, 0x0CF2, 0x0CF3, 0x0CF4, 0x0CF5, 0x0D00, 0x0D01, 0x0D02, 0x0D03, 0x0D04, 0x0D05, 0x0D10, 0x0D11, 0x0D12,
    0x0D13, 0x0D14, 0x0D15, 0x0D16, 0x0D17, 0x0D18, 0x0D19, 0x0D1A, 0x0D1B, 0x0D1C, 0x0D1D, 0x0D1E, 0x0D1F, 0x0D30,
    0x0D31, 0x0D32, 0x0D33, 0x0D34, 0x0D35, 0x0D36, 0x0D37, 0x0D38, 0x0D39, 0x0D3A, 0x0D3B, 0x0D50, 0x0D51, 0x0D52,
    0x0D57, 0x0D58, 0x0D59, 0x0D5A, 0x0D5B, 0x0D70, 0x0D80, 0x0D90, 0x0D91, 0x0D92, 0x0D93, 0x0D94, 0x0D95, 0x0D96,
    0x0D97, 0x0D98, 0x0DB0, 0x0DB1, 0x0DB2, 0x0DB3, 0x0DB4, 0x0DB5, 0x0DB6, 0x0DB7, 0x0DB8, 0x0DD0, 0x0DD1, 0x0DD2,
    0x0DD3, 0x0DE0, 0x0DE1, 0x0DF1, 0x0DF2, 0x0DF4, 0x2A00, 0x2A01, 0x2A02, 0x3000, 0x3005, 0x4000, 0x4007, 0x8005,
    0x8009, 0x8010, 0x8011, 0x8012, 0x801C, 0x801D, 0x801E, 0x801F, 0x8020, 0x8021, 0x8022, 0x8023, 0x8024, 0x802E,
    0x8037, 0x8038, 0x803A, 0x8068, 0x8069, 0x806A, 0x806B, 0x806C, 0x806D, 0x806E, 0x806F, 0x8073, 0x8074, 0x8075,
    0x8076, 0x8077, 0x8078, 0x8079, 0x807A, 0x807B, 0x807C, 0x807E, 0x807F, 0x8081, 0x8082, 0x8083, 0x8085, 0x8086,
    0x8088, 0x808A, 0x808C, 0x809D, 0x809E, 0x809F, 0x80A0, 0x80A8, 0x80A9, 0x80AA, 0x80AB, 0x80B1, 0x80B2, 0x80B3,
    0x80B4, 0x80B5, 0x80B6, 0x80B7, 0x80B8, 0x80B9, 0x80BA, 0x80BB, 0x80C8, 0x80C9, 0x80CA, 0x80CB, 0x80D0, 0x80D1,
    0x80D2, 0x80E8, 0x80E9, 0x80EF, 0x8126, 0x8127, 0x8128, 0x8129, 0x8192, 0x81A8, 0x81A9, 0x81F8, 0x821B, 0x821C,
    0x821D, 0x821E, 0x8221, 0x8242, 0x8243, 0x8256, 0x825A, 0x825B, 0x825C, 0x825D, 0x825E, 0x825F, 0x8262, 0x8263,
    0x8264, 0x8265, 0x8266, 0x826C, 0x826D, 0x826E, 0x82D9, 0x82DA, 0x82E5, 0x82E8, 0x82F9, 0x82FA, 0x82FB, 0x8450,
    0x8453, 0x8454, 0x8455, 0x8457, 0x8458, 0x8459, 0x845A, 0x845B, 0x845C, 0x845E, 0x845F, 0x846D, 0x846E, 0x84E0,
    0x84E1, 0x84E2, 0x84E3, 0x84E4, 0x84E5, 0x84E6, 0x84E8, 0x84EF, 0x84F5, 0x84F8, 0x84FD, 0x84FF, 0x8513, 0x8514,
    0x851C, 0x85B5, 0x862E, 0x862F, 0x8640, 0x8641, 0x864B, 0x864F, 0x86A2, 0x86A3, 0x87FE, 0x87FF, 0x8800, 0x8801,
    0x8802, 0x8803, 0x8820, 0x8824, 0x8825, 0x8826, 0x882C, 0x883D, 0x884F, 0x8861, 0x8869, 0x886C, 0x886D, 0x8871,
    0x8872, 0x8891, 0x8894, 0x8895, 0x8896, 0x8897, 0x8898, 0x8899, 0x889A, 0x889B, 0x889C, 0x889D, 0x88B7, 0x88ED,
    0x88EF, 0x88FC, 0x88FF, 0x8904, 0x8905, 0x8910, 0x8919, 0x891A, 0x891B, 0x891C, 0x898A, 0x898B, 0x8A28, 0x8A2B,
    0x8A2C, 0x8A2D, 0x8A2E, 0x8A2F, 0x8A30, 0x8A31, 0x8A32, 0x8A33, 0x8A34, 0x8B49, 0x8B4A, 0x8B4B, 0x8B4C, 0x8B4D,
    0x8B8B, 0x8B8D, 0x8B9A, 0x8B9B, 0x8B9F, 0x8C1C, 0x8C1D, 0x8C29, 0x8C2A, 0x8C2B, 0x8C2C, 0x8C2D, 0x8C2E, 0x8C36,
    0x8C37, 0x8C3C, 0x8C80, 0x8C89, 0x8C8A, 0x8C8B, 0x8C8F, 0x8CA0, 0x8CA3, 0x8CA4, 0x8CA5, 0x8CA6, 0x8CA7, 0x8CAA,
    0x8CDF, 0x8D57, 0x8D67, 0x8D69, 0x8D6B, 0x8DB9, 0x8DBA, 0x8DDF, 0x8DE0, 0x8DE1, 0x8DE7, 0x8DE8, 0x8DF8, 0x8DF9,
    0x8DFA, 0x8DFB, 0x8DFC, 0x8DFD, 0x8E1B, 0x8E1E, 0x8E1F, 0x8E23, 0x8E24, 0x8E25, 0x8E28, 0x8E4C, 0x8E4F, 0x8E51,
    0x8E59, 0x8E5A, 0x8E5B, 0x8E5C, 0x8E5D, 0x8E5E, 0x8E5F, 0x8E70, 0x8E71, 0x8E72, 0x8E73, 0x8E74, 0x8E7D, 0x8E7E,
    0x8E7F, 0x8E80, 0x8E81, 0x8E82, 0x8E83, 0x8E84, 0x8E85, 0x8E86, 0x8E89, 0x8E8A, 0x8F36, 0x8F37, 0x8F38, 0x8F39,
    0x8F43, 0x8F9E, 0x900A, 0x906D, 0x90BC, 0x90CA, 0x90CB, 0x90CC, 0x90CD, 0x90CE, 0x90CF, 0x90D3, 0x90D6, 0x90D7,
    0x90D8, 0x90D9, 0x90DA, 0x90DB, 0x90DC, 0x90DD, 0x90DE, 0x90DF, 0x90EB, 0x90EF, 0x90F3, 0x9104, 0x9105, 0x910E,
    0x910F, 0x9110, 0x9111, 0x9122, 0x9123, 0x9124, 0x9125, 0x9126, 0x9143, 0x9144, 0x9145, 0x9193, 0x919F, 0x91BB,
    0x91BC, 0x91BD, 0x9285, 0x92C1, 0x92CC, 0x92CD, 0x92CE, 0x92CF, 0x92D0, 0x92D1, 0x92D2, 0x92D3, 0x92D4, 0x92D5,
    0x92D6, 0x92D7, 0x92D8, 0x92DC, 0x92E0, 0x9315, 0x9316, 0x9317, 0x9318, 0x935C, 0x935D,
};

TEST_F(StateQueries, EveryListedPnameIsAnswered) {
    for (const dritest::EglApi* api :
         {&dritest::kEglCompat, &dritest::kEglCore45, &dritest::kEglEs32, &dritest::kEglEs11}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        auto getFloatv = glProcOf<PFNGLGETFLOATVPROC>("glGetFloatv");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        for (GLenum pname : kSwitchPnames) {
            // Left out of the core profile after GL 3.2 (CoreStateEntries).
            if (api == &dritest::kEglCore45 && pname == GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION) continue;
            GLfloat values[200];
            getFloatv(pname, values);
            EXPECT_NE(getError(), GLenum(GL_INVALID_ENUM)) << std::hex << pname;
        }
    }
}

// A no-error context (EGL_KHR_create_context_no_error) says so in
// GL_CONTEXT_FLAGS and runs without the entry checks: a bad pname records
// nothing. A context made without the attribute keeps them.
TEST_F(StateQueries, NoErrorContextsRunWithoutTheEntryChecks) {
    const dritest::EglApi core{
        "GL 4.5 core, no error",
        EGL_OPENGL_API,
        {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_OPENGL_NO_ERROR_KHR, EGL_TRUE}};
    const dritest::EglApi es{
        "GL ES 3.2, no error",
        EGL_OPENGL_ES_API,
        {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_NO_ERROR_KHR, EGL_TRUE}};
    const struct {
        const dritest::EglApi* api;
        bool noError;
    } cases[] = {{&core, true}, {&es, true}, {&dritest::kEglCore45, false}, {&dritest::kEglEs32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.api->what);
        ASSERT_TRUE(session->makeCurrent(*c.api)) << std::hex << eglGetError();
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        GLint flags = -1;
        getIntegerv(GL_CONTEXT_FLAGS, &flags);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ((flags & GL_CONTEXT_FLAG_NO_ERROR_BIT_KHR) != 0, c.noError);
        GLint value = 0;
        getIntegerv(0xFFFF, &value);
        EXPECT_EQ(getError(), c.noError ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_ENUM));
    }
}

// A GL ES context made beside a desktop one leaves what the desktop one
// answers as it was: its names, its count and its checks.
TEST_F(StateQueries, AnEsContextMadeLaterLeavesTheDesktopContextsExtensions) {
    GLContext* desktop = context;
    auto getStringi = glProcOf<PFNGLGETSTRINGIPROC>("glGetStringi");
    auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    GLint count = 0;
    getIntegerv(GL_NUM_EXTENSIONS, &count);
    int arbNames = 0;
    for (GLint i = 0; i < count; ++i)
        arbNames += strncmp(reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i))), "GL_ARB_", 7) == 0;
    ASSERT_GT(arbNames, 50);
    const std::string names = desktop->limits.extensions;

    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32, true));
    EXPECT_EQ(std::string(EglSession::current()->limits.extensions).find("GL_ARB_"), std::string::npos);
    EXPECT_EQ(desktop->limits.extensions, names);
    EXPECT_EQ(desktop->limits.extensionCount, count);
    int arbAfter = 0;
    for (GLint i = 0; i < count; ++i)
        arbAfter += strncmp(extensionTable()[extNthEnabled(desktop, uint32_t(i))].name, "GL_ARB_", 7) == 0;
    EXPECT_EQ(arbAfter, arbNames);
    EXPECT_EQ(extIsEnabled(desktop, "GL_ARB_vertex_array_object"), 1);
}

// Every clip plane below GL_MAX_CLIP_PLANES answers glGetBooleanv with its
// enable, the last two as the first six.
TEST_F(StateQueries, EveryClipPlaneBelowTheMaximumIsQueryable) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    auto getBooleanv = glProcOf<PFNGLGETBOOLEANVPROC>("glGetBooleanv");
    auto enable = glProcOf<PFNGLENABLEPROC>("glEnable");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    GLint planes = 0;
    getIntegerv(0x0D32 /* GL_MAX_CLIP_PLANES */, &planes);
    ASSERT_EQ(planes, 8);
    constexpr GLenum kClipPlane0 = 0x3000;
    for (GLint i = 0; i < planes; i += 2) enable(kClipPlane0 + GLenum(i));
    for (GLint i = 0; i < planes; ++i) {
        GLboolean on = 7;
        getBooleanv(kClipPlane0 + GLenum(i), &on);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "plane " << i;
        EXPECT_EQ(on, i % 2 == 0 ? GL_TRUE : GL_FALSE) << "plane " << i;
    }
}

// Every 32-bit limit gets a value of its own, so a pname that read a
// neighbouring field would answer the neighbour's: each pname must come back
// with exactly its field's value, in every request kind.
TEST_F(StateQueries, LimitsAnswerTheirOwnFieldsInEveryRequestKind) {
    size_t count = 0;
    const LimitRow* rows = limitsTable(&count);
    auto* limits = reinterpret_cast<uint8_t*>(&context->limits);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t planted = 1000 + uint32_t(i);
        if (rows[i].type == LimitType::F32) {
            const float f = float(planted) + 0.25f;
            memcpy(limits + rows[i].offset, &f, sizeof f);
        } else if (rows[i].type == LimitType::I32 || rows[i].type == LimitType::U32) {
            memcpy(limits + rows[i].offset, &planted, sizeof planted);
        }
    }
    auto plantedAt = [&](const void* field) {
        const size_t offset = size_t(static_cast<const uint8_t*>(field) - limits);
        for (size_t i = 0; i < count; ++i)
            if (rows[i].offset == offset) return 1000 + int64_t(i);
        ADD_FAILURE() << "no limit at " << offset;
        return int64_t(0);
    };
    context->limits.extensionCount = 77;
    context->limits.maxGeometryOutputVertices = 0x80000001u;  // past the signed range
    const struct {
        GLenum pname;
        int64_t integer;  // glGetInteger64v; glGetIntegerv saturates it
        double real;      // glGetFloatv / glGetDoublev
    } kCases[] = {
        {GL_MAX_TEXTURE_SIZE, plantedAt(&context->limits.maxTextureSize),
         double(plantedAt(&context->limits.maxTextureSize))},
        {GL_MIN_PROGRAM_TEXEL_OFFSET, plantedAt(&context->limits.minProgramTexelOffset),
         double(plantedAt(&context->limits.minProgramTexelOffset))},
        {GL_MAX_COMPUTE_ATOMIC_COUNTERS, plantedAt(&context->limits.limit116),
         double(plantedAt(&context->limits.limit116))},
        {GL_MAX_FRAGMENT_ATOMIC_COUNTERS, plantedAt(&context->limits.maxFragmentAtomicCounters),
         double(plantedAt(&context->limits.maxFragmentAtomicCounters))},
        {GL_MAX_GEOMETRY_OUTPUT_VERTICES, 0x80000001ll, 2147483649.0},
        // Floats round to the nearest integer.
        {GL_LINE_WIDTH_GRANULARITY, plantedAt(&context->limits.lineWidthGranularity),
         double(plantedAt(&context->limits.lineWidthGranularity)) + 0.25},
        {GL_MAX_FRAGMENT_INTERPOLATION_OFFSET, plantedAt(&context->limits.maxFragmentInterpolationOffset),
         double(plantedAt(&context->limits.maxFragmentInterpolationOffset)) + 0.25},
        {GL_NUM_EXTENSIONS, 77, 77.0},
        {GL_MAJOR_VERSION, 4, 4.0},
        {GL_MINOR_VERSION, 5, 5.0},
        {GL_CONTEXT_PROFILE_MASK, GL_CONTEXT_CORE_PROFILE_BIT, double(GL_CONTEXT_CORE_PROFILE_BIT)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "pname 0x" << std::hex << c.pname);
        const AllKinds all = gl.allKinds(c.pname);
        const auto& [ints, longs, floats, doubles, bools] = all;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(ints[0], int32_t(std::min<int64_t>(c.integer, std::numeric_limits<int32_t>::max())));
        EXPECT_EQ(ints[1], 0x5A5A5A5A);  // one value only
        EXPECT_EQ(longs[0], c.integer);
        EXPECT_EQ(floats[0], float(c.real));
        EXPECT_EQ(doubles[0], c.real);
        EXPECT_EQ(bools[0], GL_TRUE);
    }
}

// The pixel-transfer scales, biases and zooms each answer their own value,
// not a neighbour's.
TEST_F(StateQueries, EachPixelTransferValueReadsBackAlone) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* compat = EglSession::current();
    ASSERT_NE(compat, nullptr);
    PixelModeState& p = compat->state.pixelMode;
    const struct {
        GLenum pname;
        float* field;
    } kValues[] = {
        {0x0D14, &p.redScale},    // GL_RED_SCALE
        {0x0D15, &p.redBias},     // GL_RED_BIAS
        {0x0D16, &p.zoomX},       // GL_ZOOM_X
        {0x0D17, &p.zoomY},       // GL_ZOOM_Y
        {0x0D18, &p.greenScale},  // GL_GREEN_SCALE
        {0x0D19, &p.greenBias},   // GL_GREEN_BIAS
        {0x0D1A, &p.blueScale},   // GL_BLUE_SCALE
        {0x0D1B, &p.blueBias},    // GL_BLUE_BIAS
        {0x0D1C, &p.alphaScale},  // GL_ALPHA_SCALE
        {0x0D1D, &p.alphaBias},   // GL_ALPHA_BIAS
        {0x0D1E, &p.depthScale},  // GL_DEPTH_SCALE
        {0x0D1F, &p.depthBias},   // GL_DEPTH_BIAS
        {0x801C,                  // GL_POST_CONVOLUTION_RED_SCALE
         &p.postConvolutionScale[0]},
        {0x801F,  // GL_POST_CONVOLUTION_ALPHA_SCALE
         &p.postConvolutionScale[3]},
        {0x8021,  // GL_POST_CONVOLUTION_GREEN_BIAS
         &p.postConvolutionBias[1]},
        {0x80B6,  // GL_POST_COLOR_MATRIX_BLUE_SCALE
         &p.postColorMatrixScale[2]},
        {0x80B8,  // GL_POST_COLOR_MATRIX_RED_BIAS
         &p.postColorMatrixBias[0]},
        {0x80BB,  // GL_POST_COLOR_MATRIX_ALPHA_BIAS
         &p.postColorMatrixBias[3]},
    };
    for (size_t i = 0; i < std::size(kValues); ++i) *kValues[i].field = 2.5f + float(i);
    auto getFloatv = glProcOf<PFNGLGETFLOATVPROC>("glGetFloatv");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    for (size_t i = 0; i < std::size(kValues); ++i) {
        GLfloat value[2] = {0, -1};
        getFloatv(kValues[i].pname, value);
        EXPECT_EQ(value[0], 2.5f + float(i)) << std::hex << kValues[i].pname;
        EXPECT_EQ(value[1], -1.0f);
    }
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
}

}  // namespace
