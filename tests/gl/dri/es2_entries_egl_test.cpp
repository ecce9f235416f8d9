// The GL ES 2.0-3.2 set's own entries as a GL ES 2.0 application calls them
// through libgbm and EGL: a table of bad arguments with the errors GL ES
// gives (and the values it accepts where the core profile refuses them),
// what the accepted calls leave behind, the entries that check whatever
// the gate, and the calls an unchecked context must still survive.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// The GL commands the tests call, as an application gets them.
struct Gl {
    GL_PROC(decltype(&::glGetError), glGetError);
    GL_PROC(decltype(&::glBlendFunc), glBlendFunc);
    GL_PROC(decltype(&::glClear), glClear);
    GL_PROC(decltype(&::glHint), glHint);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLISBUFFERPROC, glIsBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLGETVERTEXATTRIBIIVPROC, glGetVertexAttribIiv);
    GL_PROC(PFNGLGETVERTEXATTRIBPOINTERVPROC, glGetVertexAttribPointerv);
    GL_PROC(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLGETSHADERSOURCEPROC, glGetShaderSource);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLGETATTACHEDSHADERSPROC, glGetAttachedShaders);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation);
    GL_PROC(PFNGLGETSHADERPRECISIONFORMATPROC, glGetShaderPrecisionFormat);
    GL_PROC(decltype(&::glGenTextures), glGenTextures);
    GL_PROC(decltype(&::glBindTexture), glBindTexture);
    GL_PROC(decltype(&::glDeleteTextures), glDeleteTextures);
    GL_PROC(decltype(&::glTexImage2D), glTexImage2D);
    GL_PROC(decltype(&::glTexSubImage2D), glTexSubImage2D);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(decltype(&::glTexParameteri), glTexParameteri);
    GL_PROC(decltype(&::glGetTexParameteriv), glGetTexParameteriv);
    GL_PROC(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE3DPROC, glFramebufferTexture3D);
    PFNGLTEXSTORAGE2DEXTPROC glTexStorage2DEXT = glProcOf<PFNGLTEXSTORAGE2DEXTPROC>("glTexStorage2DEXT");
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(decltype(&::glReadPixels), glReadPixels);
};

class Es2Entries : public dritest::EglSessionTest {
protected:
    GLContext* use(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        return EglSession::current();
    }
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        context = use(dritest::kEglEs20);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(context->major, 2);
    }
    GLContext* context = nullptr;
};

// One call and the error it leaves.
struct BadCall {
    const char* what;
    std::function<void(const Gl&)> call;
    GLenum error;
};

// A GL ES 2.0 context answers each call with the error GL ES gives; the
// calls without an error are values GL ES takes that the desktop sets
// refuse (client arrays, GL_FIXED, GL_SRC_ALPHA_SATURATE as destination).
TEST_F(Es2Entries, BadArgumentsGetTheGlesErrors) {
    const Gl g;
    GLuint buffer = 0, texture = 0, shader = 0;
    g.glGenBuffers(1, &buffer);
    g.glGenTextures(1, &texture);
    shader = g.glCreateShader(GL_VERTEX_SHADER);
    ASSERT_NE(shader, 0u);
    static const GLubyte client[64] = {};
    const char* text = "void main() {}";
    GLint range[2] = {}, precision = 0;
    GLint value = 0;
    GLsizei length = 0;
    char source[8] = {};
    GLuint names[1] = {5};
    const BadCall cases[] = {
        // State and clears.
        {"blend destination saturate", [](const Gl& g) { g.glBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE); }, GL_NO_ERROR},
        {"blend destination dual source", [](const Gl& g) { g.glBlendFunc(GL_ONE, GL_SRC1_ALPHA); }, GL_NO_ERROR},
        {"blend destination of no factor", [](const Gl& g) { g.glBlendFunc(GL_ONE, 0x8005); }, GL_INVALID_ENUM},
        {"clear accumulation bit", [](const Gl& g) { g.glClear(GL_COLOR_BUFFER_BIT | 0x200); }, GL_INVALID_VALUE},
        {"hint mode tested first", [](const Gl& g) { g.glHint(GL_GENERATE_MIPMAP_HINT, 0); }, GL_INVALID_ENUM},
        {"hint of desktop", [](const Gl& g) { g.glHint(GL_LINE_SMOOTH_HINT, GL_NICEST); }, GL_INVALID_ENUM},
        // Buffers.
        {"query buffer target", [&](const Gl& g) { g.glBindBuffer(GL_QUERY_BUFFER, buffer); }, GL_INVALID_ENUM},
        {"bind", [&](const Gl& g) { g.glBindBuffer(GL_ARRAY_BUFFER, buffer); }, GL_NO_ERROR},
        {"usage between draws", [](const Gl& g) { g.glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STREAM_DRAW + 3); },
         GL_INVALID_ENUM},
        {"negative size", [](const Gl& g) { g.glBufferData(GL_ARRAY_BUFFER, -1, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_VALUE},
        {"data", [](const Gl& g) { g.glBufferData(GL_ARRAY_BUFFER, 16, client, GL_STATIC_DRAW); }, GL_NO_ERROR},
        {"update past the end", [](const Gl& g) { g.glBufferSubData(GL_ARRAY_BUFFER, 12, 8, client); },
         GL_INVALID_VALUE},
        {"unbind", [](const Gl& g) { g.glBindBuffer(GL_ARRAY_BUFFER, 0); }, GL_NO_ERROR},
        {"update without a buffer", [](const Gl& g) { g.glBufferSubData(GL_ARRAY_BUFFER, 0, 4, client); },
         GL_INVALID_OPERATION},
        // Attribute arrays: client arrays of the default vertex array.
        {"fixed-point client array", [](const Gl& g) { g.glVertexAttribPointer(0, 4, GL_FIXED, GL_FALSE, 0, client); },
         GL_NO_ERROR},
        {"BGRA not normalised",
         [](const Gl& g) { g.glVertexAttribPointer(0, GL_BGRA, GL_UNSIGNED_BYTE, GL_FALSE, 0, client); },
         GL_INVALID_OPERATION},
        {"11-11-10 of four",
         [](const Gl& g) { g.glVertexAttribPointer(0, 4, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0, client); },
         GL_INVALID_OPERATION},
        {"two-byte type", [](const Gl& g) { g.glVertexAttribPointer(0, 2, GL_2_BYTES, GL_FALSE, 0, client); },
         GL_INVALID_ENUM},
        {"stride past the limit", [](const Gl& g) { g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4096, client); },
         GL_INVALID_VALUE},
        {"pointer query name",
         [](const Gl& g) {
             void* p = nullptr;
             g.glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &p);
         },
         GL_INVALID_ENUM},
        // Shaders and programs: names without objects are GL_INVALID_VALUE.
        {"delete shader 0", [](const Gl& g) { g.glDeleteShader(0); }, GL_NO_ERROR},
        {"program of no object", [&](const Gl& g) { g.glGetProgramiv(12345, GL_LINK_STATUS, &value); },
         GL_INVALID_VALUE},
        {"program of a shader", [&](const Gl& g) { g.glGetProgramiv(shader, GL_LINK_STATUS, &value); },
         GL_INVALID_OPERATION},
        {"delete program of a shader", [&](const Gl& g) { g.glDeleteProgram(shader); }, GL_INVALID_OPERATION},
        {"source without text", [&](const Gl& g) { g.glShaderSource(shader, 1, nullptr, nullptr); }, GL_NO_ERROR},
        {"negative source count", [&](const Gl& g) { g.glShaderSource(shader, -1, &text, nullptr); }, GL_INVALID_VALUE},
        {"source of no object", [&](const Gl& g) { g.glShaderSource(777, 1, &text, nullptr); }, GL_INVALID_VALUE},
        {"negative source size", [&](const Gl& g) { g.glGetShaderSource(shader, -1, &length, source); },
         GL_INVALID_VALUE},
        {"uniform of no object", [](const Gl& g) { g.glGetUniformLocation(12345, "x"); }, GL_INVALID_VALUE},
        {"precision of compute",
         [&](const Gl& g) { g.glGetShaderPrecisionFormat(GL_COMPUTE_SHADER, GL_HIGH_INT, range, &precision); },
         GL_INVALID_ENUM},
        {"precision type",
         [&](const Gl& g) { g.glGetShaderPrecisionFormat(GL_VERTEX_SHADER, GL_FLOAT, range, &precision); },
         GL_INVALID_ENUM},
        // Textures.
        {"negative delete count", [&](const Gl& g) { g.glDeleteTextures(-1, names); }, GL_INVALID_VALUE},
        {"bind texture", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, texture); }, GL_NO_ERROR},
        {"multisample image",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, client);
         },
         GL_INVALID_ENUM},
        {"format unlike the internal format",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, client); },
         GL_INVALID_OPERATION},
        {"no GL ES combination",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_DOUBLE, client); },
         GL_INVALID_OPERATION},
        // The S3TC and RGTC extensions of GL ES let glTexImage2D compress.
        {"S3TC from RGBA bytes",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            client);
         },
         GL_NO_ERROR},
        {"S3TC from RGB floats",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, GL_RGB, GL_FLOAT, client);
         },
         GL_NO_ERROR},
        {"RGTC from red bytes",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 0, GL_RED, GL_UNSIGNED_BYTE, client);
         },
         GL_NO_ERROR},
        {"RGTC from RGBA bytes",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, client);
         },
         GL_INVALID_OPERATION},
        {"level past the 2D levels",
         [](const Gl& g) { g.glTexSubImage2D(GL_TEXTURE_2D, 15, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, client); },
         GL_INVALID_VALUE},
        {"rectangle level 1",
         [](const Gl& g) { g.glTexSubImage2D(GL_TEXTURE_RECTANGLE, 1, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, client); },
         GL_INVALID_VALUE},
        {"automatic mipmaps", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE); },
         GL_INVALID_ENUM},
        {"1D parameter", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
         GL_INVALID_ENUM},
        {"mipmaps of nothing", [](const Gl& g) { g.glGenerateMipmap(GL_TEXTURE_2D); }, GL_INVALID_OPERATION},
        {"unit past the units", [](const Gl& g) { g.glActiveTexture(GL_TEXTURE0 + 80); }, GL_INVALID_ENUM},
        // Framebuffers and renderbuffers.
        {"framebuffer target", [](const Gl& g) { g.glBindFramebuffer(GL_TEXTURE_2D, 0); }, GL_INVALID_ENUM},
        {"negative renderbuffer count", [&](const Gl& g) { g.glDeleteRenderbuffers(-1, names); }, GL_INVALID_VALUE},
        {"negative framebuffer count", [&](const Gl& g) { g.glDeleteFramebuffers(-1, names); }, GL_INVALID_VALUE},
        {"renderbuffer query unbound",
         [&](const Gl& g) { g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &value); },
         GL_INVALID_OPERATION},
        {"storage target", [](const Gl& g) { g.glRenderbufferStorage(GL_TEXTURE_2D, GL_RGBA4, 4, 4); },
         GL_INVALID_ENUM},
        {"3D slice on the window",
         [&](const Gl& g) {
             g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, texture, 0, 0);
         },
         GL_INVALID_OPERATION},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(g);
        EXPECT_EQ(g.glGetError(), c.error);
    }
}

// What accepted calls leave: names never generated are bound and made,
// size-0 data keeps the store, the precisions, the attribute type and
// divisor, the renderbuffer's size before storage.
TEST_F(Es2Entries, AcceptedCallsAndTheirValues) {
    const Gl g;
    // A buffer, framebuffer and renderbuffer of names never generated.
    g.glBindBuffer(GL_ARRAY_BUFFER, 12345);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g.glIsBuffer(12345), GL_TRUE);
    const GLubyte data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    g.glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    g.glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_DYNAMIC_DRAW);
    GLint value = 0;
    g.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &value);
    EXPECT_EQ(value, 8);
    g.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &value);
    EXPECT_EQ(value, GL_STATIC_DRAW);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 77);
    EXPECT_EQ(g.glIsFramebuffer(77), GL_TRUE);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glBindRenderbuffer(GL_RENDERBUFFER, 78);
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &value);
    EXPECT_EQ(value, 0);
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_RGBA4);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 8, 4);
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_GREEN_SIZE, &value);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // The precisions are those of every stage.
    struct Precision {
        GLenum type;
        GLint low, high, bits;
    };
    for (const Precision& p : {Precision{GL_HIGH_INT, 31, 30, 0}, Precision{GL_MEDIUM_FLOAT, 127, 127, 23}}) {
        GLint range[2] = {-1, -1}, precision = -1;
        g.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, p.type, range, &precision);
        EXPECT_EQ(range[0], p.low);
        EXPECT_EQ(range[1], p.high);
        EXPECT_EQ(precision, p.bits);
    }

    // A packed array reports its GL type; BGRA of bytes is stored as four.
    g.glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_FALSE, 0, data);
    g.glGetVertexAttribIiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_INT_2_10_10_10_REV);
    g.glGetVertexAttribIiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 12345);
    g.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 0, data);
    g.glGetVertexAttribIiv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
    EXPECT_EQ(value, GL_BGRA);
    // GL ES reads attribute 0's current value through the integer query.
    GLint current[4] = {-1, -1, -1, -1};
    g.glGetVertexAttribIiv(0, GL_CURRENT_VERTEX_ATTRIB, current);
    EXPECT_EQ(current[3], 0x3F800000);  // 1.0f, the words unconverted
    // GL ES 2.0 takes a divisor on the default vertex array.
    g.glVertexAttribDivisor(1, 3);
    g.glGetVertexAttribIiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &value);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // The attached shaders in the order they were attached, as many as
    // asked for; a negative count is refused.
    const GLuint program = g.glCreateProgram();
    const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glAttachShader(program, vs);
    g.glAttachShader(program, fs);
    GLuint attached[4] = {};
    GLsizei count = -1;
    g.glGetAttachedShaders(program, 1, &count, attached);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(attached[0], vs);
    g.glGetAttachedShaders(program, 4, &count, attached);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(attached[1], fs);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glGetAttachedShaders(program, -1, &count, attached);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glGetAttachedShaders(vs, 4, &count, attached);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));

    // Names beginning "gl_" find nothing, quietly.
    EXPECT_EQ(g.glGetUniformLocation(1, "gl_Position"), -1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // A 2D image and its parameters.
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const GLubyte texels[16] = {};
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glGenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// The checks GL ES makes whatever the gate: renderbuffer storage formats,
// the tessellation mode of a program without the stage, a program name
// without an object, and the 3D image rules.
TEST_F(Es2Entries, ChecksThatHoldWithoutArgumentChecking) {
    const Gl g;
    GLuint program = g.glCreateProgram();
    ASSERT_NE(program, 0u);
    context->validateArguments = 0;
    GLint value = -7;
    g.glRenderbufferStorage(GL_TEXTURE_2D, GL_RGBA8, 4, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    g.glGetProgramiv(program, GL_TESS_GEN_MODE, &value);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(value, -7);
    g.glGetProgramiv(54321, GL_LINK_STATUS, &value);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_3D, texture);
    g.glTexImage3D(GL_TEXTURE_3D, 0, 0x1234, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_NE(g.glGetError(), GLenum(GL_NO_ERROR));
    // Unchecked, a refused blend factor reaches the setter.
    g.glBlendFunc(GL_ONE, 0x8005);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    context->validateArguments = 1;
}

// Calls an unchecked context hands on as they are must still find what they
// need: an update or read-back with no buffer bound, a texture unit past the
// units and an image call on a target with no texture do nothing.
TEST_F(Es2Entries, UncheckedCallsWithoutTheirObjectsDoNothing) {
    const Gl g;
    context->validateArguments = 0;
    const GLubyte data[4] = {};
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.glBufferSubData(GL_ARRAY_BUFFER, 0, 4, data);
    g.glBufferData(GL_ARRAY_BUFFER, 4, data, GL_STATIC_DRAW);
    const uint32_t unit = context->state.texture.activeUnit;
    g.glActiveTexture(GL_TEXTURE0 + 100000);
    EXPECT_EQ(context->state.texture.activeUnit, unit);
    g.glTexImage2D(GL_TEXTURE_1D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glTexImage2D(GL_TEXTURE_2D, 99, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    context->validateArguments = 1;
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A negative 3D slice names no layer of any texture: refused like one past
// the largest 3D texture.
TEST_F(Es2Entries, ThreeDimensionalAttachmentSlices) {
    const Gl g;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_3D, texture);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 5);
    for (GLint slice : {-1, 2049}) {
        SCOPED_TRACE(slice);
        g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, texture, 0, slice);
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    }
    g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0, 0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, texture, 0, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Storage made by the extension's name in a GL ES 2.0 context is immutable:
// a depth-stencil texture among them.
TEST_F(Es2Entries, ExtensionTexStorageMakesImmutableStorage) {
    const Gl g;
    ASSERT_NE(g.glTexStorage2DEXT, nullptr);
    for (const GLenum internal : {GLenum(GL_RGBA8), GLenum(GL_DEPTH24_STENCIL8)}) {
        SCOPED_TRACE(internal);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexStorage2DEXT(GL_TEXTURE_2D, 1, internal, 8, 8);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        GLint immutable = 0;
        g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        EXPECT_EQ(immutable, 1);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
        g.glDeleteTextures(1, &texture);
    }
}

// GL ES's draw-buffer lists: the window takes one entry, GL_BACK or
// GL_NONE; a framebuffer object's entry i is GL_COLOR_ATTACHMENTi or
// GL_NONE (the desktop sets take any order).
TEST_F(Es2Entries, DrawBufferListsKeepTheGlesOrder) {
    for (const dritest::EglApi* api : {&dritest::kEglEs20, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(use(*api), nullptr);
        const Gl g;
        GLuint framebuffer = 0;
        g.glGenFramebuffers(1, &framebuffer);
        struct Case {
            bool user;
            std::vector<GLenum> list;
            GLenum error;
        };
        const Case cases[] = {
            {false, {}, GL_INVALID_OPERATION},
            {false, {GL_BACK, GL_NONE}, GL_INVALID_OPERATION},
            {false, {GL_COLOR_ATTACHMENT0}, GL_INVALID_OPERATION},
            {false, {GL_BACK}, GL_NO_ERROR},
            {false, {GL_NONE}, GL_NO_ERROR},
            {true, {GL_COLOR_ATTACHMENT1}, GL_INVALID_OPERATION},
            {true, {GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0}, GL_INVALID_OPERATION},
            {true, {GL_NONE, GL_COLOR_ATTACHMENT1}, GL_NO_ERROR},
            {true, {GL_COLOR_ATTACHMENT0}, GL_NO_ERROR},
            {true, {}, GL_NO_ERROR},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (c.user ? "framebuffer object" : "window") << ", " << c.list.size() << " entries");
            g.glBindFramebuffer(GL_FRAMEBUFFER, c.user ? framebuffer : 0);
            g.glDrawBuffers(GLsizei(c.list.size()), c.list.data());
            EXPECT_EQ(g.glGetError(), c.error);
        }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &framebuffer);
    }
}

// A GL ES context reads the depth of a framebuffer object, but not on the
// board whose GL ES reads no depth: there GL_DEPTH_COMPONENT is
// GL_INVALID_OPERATION.
TEST_F(Es2Entries, DepthReadsFollowTheBoard) {
    GLContext* c = use(dritest::kEglEs32);
    ASSERT_NE(c, nullptr);
    const Gl g;
    GLuint depth = 0, framebuffer = 0;
    g.glGenRenderbuffers(1, &depth);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 4, 4);
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    g.glGetError();
    const uint32_t board = c->boardId;
    ASSERT_NE(board, 8u);
    float value = -1.0f;
    g.glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    c->boardId = 8;
    g.glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    c->boardId = board;
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteRenderbuffers(1, &depth);
}

}  // namespace
