// The GL ES 1.x set's fixed-function, texture, array, buffer and
// framebuffer entries as a GL ES 1.1 application calls them through libgbm
// and EGL: a table of refused arguments with the error each gets and the
// value left in place, values set (GLfixed forms included) read back as
// llvmpipe reports them, the integer texture-environment query, and the
// first GL ES 1.1 draw from client arrays, whose generated stages and
// matrix constants reach the simulated GPU.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

template <typename Fn>
Fn proc(const char* name) {
    return glProcOf<Fn>(name);
}

using Fixed4 = void (*)(GLint, GLint, GLint, GLint);
using Fixed3 = void (*)(GLint, GLint, GLint);
using Fixed6 = void (*)(GLint, GLint, GLint, GLint, GLint, GLint);
using EnumEnumFixed = void (*)(GLenum, GLenum, GLint);
using EnumEnumFixedv = void (*)(GLenum, GLenum, const GLint*);
using EnumEnumGetFixedv = void (*)(GLenum, GLenum, GLint*);
using EnumFixed4 = void (*)(GLenum, GLint, GLint, GLint, GLint);
using GetFixedv = void (*)(GLenum, GLint*);
using QueryMatrixx = GLbitfield (*)(GLint*, GLint*);
using EnumFloats = void (*)(GLenum, const GLfloat*);

class Es1Entries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglEs11));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(context->api, kApiGles1);
    }
    GLenum error() { return proc<PFNGLGETERRORPROC>("glGetError")(); }
    std::vector<float> floatsOf(GLenum pname, int count) {
        GLfloat v[16] = {};
        proc<PFNGLGETFLOATVPROC>("glGetFloatv")(pname, v);
        return std::vector<float>(v, v + count);
    }
    GLContext* context = nullptr;
};

// Each refused call: the error, then a query whose value the call must not
// have changed.
TEST_F(Es1Entries, RefusedArgumentsGetTheirErrorAndChangeNothing) {
    GLuint buffer = 0;
    proc<PFNGLGENBUFFERSPROC>("glGenBuffers")(1, &buffer);
    proc<PFNGLBINDBUFFERPROC>("glBindBuffer")(GL_ARRAY_BUFFER, buffer);
    proc<PFNGLBUFFERDATAPROC>("glBufferData")(GL_ARRAY_BUFFER, 12, nullptr, GL_STATIC_DRAW);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    static const GLubyte bytes[16] = {};
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"a scalar light call with a vector name",
         [] { proc<decltype(&::glLightf)>("glLightf")(GL_LIGHT0, GL_AMBIENT, 1.0f); }, GL_INVALID_ENUM},
        {"a scalar light model call with the ambient colour",
         [] { proc<decltype(&::glLightModelf)>("glLightModelf")(GL_LIGHT_MODEL_AMBIENT, 1.0f); }, GL_INVALID_ENUM},
        {"a scalar fog call with the colour", [] { proc<decltype(&::glFogf)>("glFogf")(GL_FOG_COLOR, 0.5f); },
         GL_INVALID_ENUM},
        {"a ninth texture coordinate set",
         [] { proc<decltype(&::glMultiTexCoord4f)>("glMultiTexCoord4f")(GL_TEXTURE0 + 8, 1, 1, 1, 1); },
         GL_INVALID_ENUM},
        {"a ninth client unit",
         [] { proc<decltype(&::glClientActiveTexture)>("glClientActiveTexture")(GL_TEXTURE0 + 8); }, GL_INVALID_ENUM},
        {"a cube-map texture parameter",
         [] {
             proc<decltype(&::glTexParameteri)>("glTexParameteri")(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                                                                   GL_LINEAR);
         },
         GL_INVALID_ENUM},
        {"the crop rectangle through glTexParameteriv",
         [] {
             static const GLint rect[4] = {0, 0, 4, 4};
             proc<decltype(&::glTexParameteriv)>("glTexParameteriv")(GL_TEXTURE_2D, 0x8B9D, rect);
         },
         GL_INVALID_ENUM},
        {"a frustum whose near plane is 0",
         [] { proc<Fixed6>("glFrustumx")(-0x10000, 0x10000, -0x10000, 0x10000, 0, 0xA0000); }, GL_INVALID_VALUE},
        {"an ortho box with left equal to right", [] { proc<Fixed6>("glOrthox")(0, 0, 0, 0x10000, 0, 0x10000); },
         GL_INVALID_VALUE},
        {"a three-component colour array",
         [] { proc<decltype(&::glColorPointer)>("glColorPointer")(3, GL_UNSIGNED_BYTE, 0, bytes); }, GL_INVALID_VALUE},
        {"a signed-byte colour array",
         [] { proc<decltype(&::glColorPointer)>("glColorPointer")(4, GL_BYTE, 0, bytes); }, GL_INVALID_ENUM},
        {"a one-component vertex array",
         [] { proc<decltype(&::glVertexPointer)>("glVertexPointer")(1, GL_FLOAT, 0, bytes); }, GL_INVALID_VALUE},
        {"an unsigned-byte normal array",
         [] { proc<decltype(&::glNormalPointer)>("glNormalPointer")(GL_UNSIGNED_BYTE, 0, bytes); }, GL_INVALID_ENUM},
        {"the pixel-unpack buffer target",
         [] { proc<PFNGLBUFFERDATAPROC>("glBufferData")(GL_PIXEL_UNPACK_BUFFER, 4, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_ENUM},
        {"an update past the buffer's end",
         [] { proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData")(GL_ARRAY_BUFFER, 8, 8, bytes); }, GL_INVALID_VALUE},
        {"a buffer usage GL ES 1.x lacks",
         [] { proc<PFNGLBUFFERDATAPROC>("glBufferData")(GL_ARRAY_BUFFER, 4, nullptr, 0x88E3); }, GL_INVALID_ENUM},
        {"a renderbuffer bound to the framebuffer target",
         [] { proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer")(GL_FRAMEBUFFER, 1); }, GL_INVALID_ENUM},
        {"a multisample image",
         [] {
             proc<decltype(&::glTexImage2D)>("glTexImage2D")(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                                                             GL_UNSIGNED_BYTE, bytes);
         },
         GL_INVALID_ENUM},
        // GL ES 1 has no depth textures.
        {"a depth-stencil image",
         [] {
             proc<decltype(&::glTexImage2D)>("glTexImage2D")(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, 1, 1, 0,
                                                             GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
         },
         GL_INVALID_VALUE},
        {"a depth image",
         [] {
             proc<decltype(&::glTexImage2D)>("glTexImage2D")(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 1, 1, 0,
                                                             GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
         },
         GL_INVALID_VALUE},
        {"an environment pair the integer query lacks",
         [] {
             GLint v[4] = {7, 7, 7, 7};
             proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_TEXTURE_LOD_BIAS, v);
             EXPECT_EQ(v[0], 7);
         },
         GL_INVALID_ENUM},
        {"a light past the lights",
         [] {
             GLfloat v[4] = {7, 7, 7, 7};
             proc<decltype(&::glGetLightfv)>("glGetLightfv")(GL_LIGHT0 + 8, GL_DIFFUSE, v);
             EXPECT_EQ(v[0], 7.0f);
         },
         GL_INVALID_ENUM},
        {"both faces' material",
         [] {
             GLfloat v[4] = {7, 7, 7, 7};
             proc<decltype(&::glGetMaterialfv)>("glGetMaterialfv")(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
             EXPECT_EQ(v[0], 7.0f);
         },
         GL_INVALID_ENUM},
        {"an unknown texture environment mode",
         [] { proc<decltype(&::glTexEnvi)>("glTexEnvi")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_LINEAR); },
         GL_INVALID_ENUM},
        {"sphere mapping of R",
         [] { proc<decltype(&::glTexGeni)>("glTexGeniOES")(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); },
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(error(), c.error);
    }
    // What the refused calls would have changed is as it was.
    EXPECT_EQ(floatsOf(GL_LIGHT_MODEL_AMBIENT, 4), (std::vector<float>{0.2f, 0.2f, 0.2f, 1.0f}));
    EXPECT_EQ(floatsOf(GL_CURRENT_TEXTURE_COORDS, 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(floatsOf(GL_COLOR_ARRAY_SIZE, 1)[0], 4.0f);
    EXPECT_EQ(floatsOf(GL_PROJECTION_MATRIX, 1)[0], 1.0f);
    GLint mode = 0;
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

TEST_F(Es1Entries, ValuesSetReadBackAsLlvmpipeReportsThem) {
    // Lights and materials, float and fixed point.
    static const GLfloat direction[3] = {0, 0, -1};
    proc<decltype(&::glLightfv)>("glLightfv")(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    proc<EnumEnumFixed>("glLightx")(GL_LIGHT1, GL_SPOT_EXPONENT, 0x20000);
    GLfloat spot[4] = {9, 9, 9, 9};
    proc<decltype(&::glGetLightfv)>("glGetLightfv")(GL_LIGHT1, GL_SPOT_DIRECTION, spot);
    EXPECT_EQ(std::vector<float>(spot, spot + 4), (std::vector<float>{0, 0, -1, 9}));
    GLint exponent = 0;
    proc<EnumEnumGetFixedv>("glGetLightxv")(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent);
    EXPECT_EQ(exponent, 0x20000);
    proc<decltype(&::glMaterialf)>("glMaterialf")(GL_FRONT_AND_BACK, GL_SHININESS, 12.5f);
    GLfloat shininess[2] = {9, 9};
    proc<decltype(&::glGetMaterialfv)>("glGetMaterialfv")(GL_BACK, GL_SHININESS, shininess);
    EXPECT_EQ(shininess[0], 12.5f);
    EXPECT_EQ(shininess[1], 9.0f);
    static const GLint ambient[4] = {0x8000, 0x4000, 0, 0x10000};
    proc<EnumEnumFixedv>("glMaterialxv")(GL_FRONT, GL_AMBIENT, ambient);
    GLfloat front[4] = {};
    proc<decltype(&::glGetMaterialfv)>("glGetMaterialfv")(GL_FRONT, GL_AMBIENT, front);
    EXPECT_EQ(std::vector<float>(front, front + 4), (std::vector<float>{0.5f, 0.25f, 0, 1}));
    // Fog and the light model.
    proc<decltype(&::glFogf)>("glFogf")(GL_FOG_DENSITY, 0.75f);
    proc<void (*)(GLenum, GLint)>("glFogx")(GL_FOG_END, 0x30000);
    proc<decltype(&::glLightModelf)>("glLightModelf")(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
    EXPECT_EQ(floatsOf(GL_FOG_DENSITY, 1)[0], 0.75f);
    EXPECT_EQ(floatsOf(GL_FOG_END, 1)[0], 3.0f);
    EXPECT_EQ(floatsOf(GL_LIGHT_MODEL_TWO_SIDE, 1)[0], 1.0f);
    // Current values.
    proc<Fixed4>("glColor4x")(0x8000, 0x10000, 0, 0x4000);
    EXPECT_EQ(floatsOf(GL_CURRENT_COLOR, 4), (std::vector<float>{0.5f, 1, 0, 0.25f}));
    proc<decltype(&::glColor4ub)>("glColor4ub")(255, 0, 0, 255);
    EXPECT_EQ(floatsOf(GL_CURRENT_COLOR, 4), (std::vector<float>{1, 0, 0, 1}));
    proc<Fixed3>("glNormal3x")(0, 0x10000, 0);
    EXPECT_EQ(floatsOf(GL_CURRENT_NORMAL, 3), (std::vector<float>{0, 1, 0}));
    proc<EnumFixed4>("glMultiTexCoord4x")(GL_TEXTURE0, 0x10000, 0x20000, 0, 0x10000);
    EXPECT_EQ(floatsOf(GL_CURRENT_TEXTURE_COORDS, 4), (std::vector<float>{1, 2, 0, 1}));
    // Matrices: a fixed-point translation then a rotation, and the OES query.
    proc<void (*)(GLenum)>("glMatrixMode")(GL_MODELVIEW);
    proc<void (*)()>("glLoadIdentity")();
    proc<Fixed3>("glTranslatex")(0x10000, 0x20000, 0);
    proc<decltype(&::glRotatef)>("glRotatef")(90, 0, 0, 1);
    const std::vector<float> mv = floatsOf(GL_MODELVIEW_MATRIX, 16);
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mv[i], want[i], 1e-6) << i;
    GLint mantissa[16] = {}, exponents[16] = {};
    EXPECT_EQ(proc<QueryMatrixx>("glQueryMatrixx")(mantissa, exponents), 0u);
    EXPECT_EQ(mantissa[12], 0x10000);
    EXPECT_EQ(mantissa[13], 0x20000);
    EXPECT_EQ(exponents[0], -16);
    proc<void (*)()>("glPushMatrix")();
    proc<void (*)()>("glPopMatrix")();
    proc<void (*)()>("glPopMatrix")();
    EXPECT_EQ(error(), GLenum(GL_STACK_UNDERFLOW));
    // A clip plane past the planes is ignored; its query is refused.
    static const GLfloat plane[4] = {1, 0, 0, 0};
    GLint planes = 0;
    proc<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_MAX_CLIP_PLANES, &planes);
    proc<EnumFloats>("glClipPlanef")(GL_CLIP_PLANE0 + planes, plane);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    GLfloat eq[4] = {7, 7, 7, 7};
    proc<void (*)(GLenum, GLfloat*)>("glGetClipPlanef")(GL_CLIP_PLANE0 + planes, eq);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(eq[0], 7.0f);
    proc<void (*)(GLint, GLint)>("glDepthRangex")(0x4000, 0x20000);
    EXPECT_EQ(floatsOf(GL_DEPTH_RANGE, 2), (std::vector<float>{0.25f, 1.0f}));
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

TEST_F(Es1Entries, TextureEnvironmentAndGenerationReadBack) {
    static const GLfloat colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    proc<decltype(&::glTexEnvfv)>("glTexEnvfv")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    GLint ints[4] = {};
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 4), (std::vector<GLint>{1, 0, 0, 1}));
    proc<EnumEnumFixed>("glTexEnvx")(GL_TEXTURE_ENV, GL_RGB_SCALE, 0x20000);
    proc<EnumEnumFixed>("glTexEnvx")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    proc<decltype(&::glTexEnvi)>("glTexEnvi")(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
    GLfloat scale = 0;
    proc<decltype(&::glGetTexEnvfv)>("glGetTexEnvfv")(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    EXPECT_EQ(scale, 2.0f);
    GLint fixedScale = 0, mode = 0, combine = 0, source = 0;
    proc<EnumEnumGetFixedv>("glGetTexEnvxv")(GL_TEXTURE_ENV, GL_RGB_SCALE, &fixedScale);
    proc<EnumEnumGetFixedv>("glGetTexEnvxv")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_COMBINE_RGB, &combine);
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_ENV, GL_SRC1_RGB, &source);
    EXPECT_EQ(fixedScale, 0x20000);
    EXPECT_EQ(mode, GL_COMBINE);
    EXPECT_EQ(combine, GL_DOT3_RGB);
    EXPECT_EQ(source, GL_PREVIOUS);
    // Point sprites replace coordinates per unit; the LOD bias is a float.
    proc<decltype(&::glTexEnvi)>("glTexEnvi")(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    proc<decltype(&::glTexEnvf)>("glTexEnvf")(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -1.5f);
    GLint replace = 0, bias = 0;
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_POINT_SPRITE, GL_COORD_REPLACE, &replace);
    proc<decltype(&::glGetTexEnviv)>("glGetTexEnviv")(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(replace, 1);
    EXPECT_EQ(bias, -1);
    // The OES coordinate generation: the mode per coordinate, in integer
    // and fixed point; the unit that changed is marked for the next draw.
    proc<decltype(&::glTexGeni)>("glTexGeniOES")(GL_Q + 1, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    proc<decltype(&::glTexGeni)>("glTexGeniOES")(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    GLint gen = 0, genFixed = 0;
    proc<decltype(&::glGetTexGeniv)>("glGetTexGenivOES")(GL_S, GL_TEXTURE_GEN_MODE, &gen);
    proc<decltype(&::glTexGeni)>("glTexGeniOES")(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    proc<EnumEnumGetFixedv>("glGetTexGenxv")(GL_T, GL_TEXTURE_GEN_MODE, &genFixed);
    EXPECT_EQ(gen, GL_REFLECTION_MAP);
    EXPECT_EQ(genFixed, GL_OBJECT_LINEAR * 65536);
    EXPECT_EQ(context->state.texture.units[0].gen[0].mode, uint32_t(GL_REFLECTION_MAP));
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    // Every unit starts from the same defaults.
    const TextureEnvState& other = context->state.texture.units[3].env;
    EXPECT_EQ(other.mode, uint32_t(GL_MODULATE));
    EXPECT_EQ(other.srcRGB[2], uint32_t(GL_CONSTANT));
    EXPECT_EQ(other.operandRGB[2], uint32_t(GL_SRC_ALPHA));
    EXPECT_EQ(other.rgbScale, 1.0f);
    EXPECT_EQ(context->state.texture.units[3].gen[1].objectPlane[1], 1.0f);
}

TEST_F(Es1Entries, UncheckedCallsPassOnOrAreIgnoredAsTheSetSays) {
    context->validateArguments = 0;
    // A scalar setter ignores a name it does not serve; the vertex array
    // type is refused even unchecked.
    proc<decltype(&::glLightf)>("glLightf")(GL_LIGHT0, GL_AMBIENT, 0.0f);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    proc<decltype(&::glVertexPointer)>("glVertexPointer")(3, GL_UNSIGNED_BYTE, 0, nullptr);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    // Without a bound buffer an unchecked update does nothing.
    proc<PFNGLBINDBUFFERPROC>("glBindBuffer")(GL_ARRAY_BUFFER, 0);
    static const GLubyte bytes[4] = {};
    proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData")(GL_ARRAY_BUFFER, 0, 4, bytes);
    proc<PFNGLBUFFERDATAPROC>("glBufferData")(GL_ARRAY_BUFFER, -4, bytes, GL_STATIC_DRAW);
    // Renderbuffer storage checks nothing of its own; without a bound
    // renderbuffer there is nothing to size.
    proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer")(GL_RENDERBUFFER, 0);
    proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage")(GL_RENDERBUFFER, GL_RGB565, 4, 4);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    context->validateArguments = 1;
    GLuint rb = 0;
    proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers")(1, &rb);
    proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer")(GL_RENDERBUFFER, rb);
    proc<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>("glRenderbufferStorageMultisample")(GL_RENDERBUFFER, 0, GL_RGBA8, 8,
                                                                                      8);
    GLint width = -1;
    proc<PFNGLGETRENDERBUFFERPARAMETERIVPROC>("glGetRenderbufferParameteriv")(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH,
                                                                              &width);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// The first GL ES 1.1 draw: client arrays through the set's own pointer
// entries, a fixed-point translation, glDrawArrays. The generated stages'
// code and the translated matrix reach the simulated GPU.
TEST_F(Es1Entries, AFixedFunctionDrawFromClientArraysReachesTheGpu) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglEs11));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    static const GLfloat positions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    static const GLubyte colours[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    proc<decltype(&::glVertexPointer)>("glVertexPointer")(3, GL_FLOAT, 0, positions);
    proc<decltype(&::glColorPointer)>("glColorPointer")(4, GL_UNSIGNED_BYTE, 0, colours);
    proc<void (*)(GLenum)>("glEnableClientState")(GL_VERTEX_ARRAY);
    proc<void (*)(GLenum)>("glEnableClientState")(GL_COLOR_ARRAY);
    proc<void (*)(GLenum)>("glMatrixMode")(GL_MODELVIEW);
    proc<Fixed3>("glTranslatex")(0x8000, 0, 0);
    proc<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport")(0, 0, 64, 32);
    const uint32_t start = simGpuSubmissionCount();
    proc<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays")(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());
    const dritest::Sent sent = dritest::sentSince(start);
    const dritest::Words all = sent.words();
    EXPECT_GE(std::count(all.begin(), all.end(), 0x91800000u), 1);  // vertex stage code
    EXPECT_GE(std::count(all.begin(), all.end(), 0x94804000u), 1);  // pixel stage code
    const SimGpuSubmission* draw = dritest::holding(sent, {0x70000640, 1, 3, 0});
    ASSERT_NE(draw, nullptr);
    const int64_t packet = dritest::findWords(*draw, {0x70000640, 1, 3, 0});
    EXPECT_EQ(dritest::constantAt(*draw, 3, kVcMvp + 0, packet), dritest::floats({1, 0, 0, 0.5f}));
}

// Paletted images: each level expanded through the palette and defined as
// an uncompressed image, whatever unpack state the application set; the
// checks of the paletted path, including the data that must hold the
// palette and every level's indices.
TEST_F(Es1Entries, PalettedImagesExpandEveryLevelAndCheckTheirData) {
    using CompressedTexImage2D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    const auto compressed = proc<CompressedTexImage2D>("glCompressedTexImage2D");
    const auto getTexImage = proc<GetTexImage>("glGetTexImage");
    const auto pixelStorei = proc<void (*)(GLenum, GLint)>("glPixelStorei");
    GLuint texture = 0;
    proc<decltype(&::glGenTextures)>("glGenTextures")(1, &texture);
    proc<decltype(&::glBindTexture)>("glBindTexture")(GL_TEXTURE_2D, texture);

    // 4-bit indices into 16 RGBA8 entries; entry k is (k, 2k, 3k, 255).
    std::vector<uint8_t> data;
    for (int k = 0; k < 16; ++k) data.insert(data.end(), {uint8_t(k), uint8_t(2 * k), uint8_t(3 * k), 255});
    data.insert(data.end(), {0x12, 0x3F, 0x50});  // level 0: 1 2 3 15; level 1 (1 x 1): 5
    pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    compressed(GL_TEXTURE_2D, -1, GL_PALETTE4_RGBA8_OES, 2, 2, 0, GLsizei(data.size()), data.data());
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    uint8_t level0[16] = {}, level1[4] = {};
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
    getTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    const std::vector<uint8_t> want0 = {1, 2, 3, 255, 2, 4, 6, 255, 3, 6, 9, 255, 15, 30, 45, 255};
    EXPECT_EQ(std::vector<uint8_t>(level0, level0 + 16), want0);
    EXPECT_EQ(std::vector<uint8_t>(level1, level1 + 4), (std::vector<uint8_t>{5, 10, 15, 255}));

    // 8-bit indices into RGB8 entries, 3 x 2: rows of 9 bytes, which an
    // unpack alignment of 8 would have read 16 bytes apart.
    std::vector<uint8_t> rgb(256 * 3);
    for (int k = 0; k < 256; ++k) rgb[3 * k] = rgb[3 * k + 1] = rgb[3 * k + 2] = uint8_t(255 - k);
    rgb.insert(rgb.end(), {0, 1, 2, 3, 4, 5});
    compressed(GL_TEXTURE_2D, 0, GL_PALETTE8_RGB8_OES, 3, 2, 0, GLsizei(rgb.size()), rgb.data());
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    pixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t texels[18] = {};
    getTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(texels[3 * i + 1], 255 - i) << "pixel " << i;

    struct Case {
        const char* what;
        GLenum target;
        GLint level;
        GLsizei width, height;
        GLint border;
        GLsizei imageSize;
        GLenum error;
    };
    const GLsizei full = GLsizei(data.size());
    const Case cases[] = {
        {"a positive level", GL_TEXTURE_2D, 1, 2, 2, 0, full, GL_INVALID_VALUE},
        {"a border", GL_TEXTURE_2D, 0, 2, 2, 1, full, GL_INVALID_VALUE},
        {"a negative width", GL_TEXTURE_2D, 0, -2, 2, 0, full, GL_INVALID_VALUE},
        {"more levels than a 2 x 2 chain has", GL_TEXTURE_2D, -2, 2, 2, 0, full, GL_INVALID_VALUE},
        {"data short of the last level's indices", GL_TEXTURE_2D, -1, 2, 2, 0, full - 1, GL_INVALID_VALUE},
        {"data short of the palette", GL_TEXTURE_2D, 0, 2, 2, 0, 40, GL_INVALID_VALUE},
        {"a negative image size", GL_TEXTURE_2D, 0, 2, 2, 0, -1, GL_INVALID_VALUE},
        {"a target GL ES 1.x has not", GL_TEXTURE_3D, 0, 2, 2, 0, full, GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        compressed(c.target, c.level, GL_PALETTE4_RGBA8_OES, c.width, c.height, c.border, c.imageSize, data.data());
        EXPECT_EQ(error(), c.error) << c.what;
    }
    // The level read back is the one defined first: the refused calls
    // defined nothing.
    getTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(texels[4], 254);
}

TEST_F(Es1Entries, PointSizeArrayPointerIsCheckedWhateverTheChecks) {
    using PointSizePointer = void (*)(GLenum, GLsizei, const void*);
    const auto pointer = proc<PointSizePointer>("glPointSizePointerOES");
    static const GLfloat sizes[3] = {1, 2, 3};
    pointer(GL_FLOAT, -4, sizes);
    EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
    pointer(GL_SHORT, 0, sizes);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    pointer(GL_FIXED, 4, sizes);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    void* read = nullptr;
    proc<void (*)(GLenum, void**)>("glGetPointerv")(0x898C /* GL_POINT_SIZE_ARRAY_POINTER_OES */, &read);
    EXPECT_EQ(read, static_cast<const void*>(sizes));
}

// glDrawTex*: a fan drawn through the context's own entries, after which
// the arrays, matrices, enables and the pending error are as before.
TEST_F(Es1Entries, DrawTextureDrawsAndPutsEverythingBack) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglEs11));
    using DrawTexf = void (*)(GLfloat, GLfloat, GLfloat, GLfloat, GLfloat);
    using DrawTexiv = void (*)(const GLint*);
    const auto drawTexf = proc<DrawTexf>("glDrawTexf");
    GLuint texture = 0;
    proc<decltype(&::glGenTextures)>("glGenTextures")(1, &texture);
    proc<decltype(&::glBindTexture)>("glBindTexture")(GL_TEXTURE_2D, texture);
    static const GLubyte texels[4 * 4 * 4] = {};
    proc<decltype(&::glTexImage2D)>("glTexImage2D")(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                                    texels);
    proc<void (*)(GLenum)>("glEnable")(GL_TEXTURE_2D);
    proc<void (*)(GLenum)>("glEnable")(GL_LIGHTING);
    static const GLfloat positions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    proc<decltype(&::glVertexPointer)>("glVertexPointer")(3, GL_FLOAT, 0, positions);
    proc<void (*)(GLenum)>("glMatrixMode")(GL_MODELVIEW);
    proc<void (*)(GLfloat, GLfloat, GLfloat)>("glTranslatef")(1, 2, 3);
    proc<void (*)(GLenum)>("glMatrixMode")(GL_TEXTURE);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));

    drawTexf(0, 0, 0.5f, 0, 10);
    EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
    static const GLint bad[5] = {0, 0, 0, 10, -1};
    proc<DrawTexiv>("glDrawTexiv")(bad);
    EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));

    proc<void (*)(GLenum)>("glEnable")(0x1234);  // a pending GL_INVALID_ENUM survives the draw
    const uint32_t start = simGpuSubmissionCount();
    drawTexf(4, 4, 0.5f, 16, 8);
    EXPECT_GT(simGpuSubmissionCount(), start);  // the draw was flushed
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));

    void* read = nullptr;
    proc<void (*)(GLenum, void**)>("glGetPointerv")(GL_VERTEX_ARRAY_POINTER, &read);
    EXPECT_EQ(read, static_cast<const void*>(positions));
    GLint size = 0, mode = 0;
    proc<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_VERTEX_ARRAY_SIZE, &size);
    proc<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(mode, GL_TEXTURE);
    EXPECT_TRUE(proc<GLboolean (*)(GLenum)>("glIsEnabled")(GL_LIGHTING));
    EXPECT_FALSE(proc<GLboolean (*)(GLenum)>("glIsEnabled")(GL_TEXTURE_COORD_ARRAY));
    const std::vector<float> modelview = floatsOf(GL_MODELVIEW_MATRIX, 16);
    EXPECT_EQ(modelview[12], 1.0f);
    EXPECT_EQ(modelview[14], 3.0f);
}

}  // namespace
