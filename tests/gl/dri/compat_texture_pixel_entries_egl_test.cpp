// The compatibility set's texture environment, coordinate generation,
// residency and pixel transfer and map entries, called by name through
// libgbm and EGL: refused arguments with their errors, values read back as
// llvmpipe reports them, and maps read from and written to pixel buffers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(decltype(&::glGetError), glGetError);
    GL_PROC(decltype(&::glBegin), glBegin);
    GL_PROC(decltype(&::glEnd), glEnd);
    GL_PROC(decltype(&::glTexEnvf), glTexEnvf);
    GL_PROC(decltype(&::glTexEnvi), glTexEnvi);
    GL_PROC(decltype(&::glTexEnvfv), glTexEnvfv);
    GL_PROC(decltype(&::glGetTexEnviv), glGetTexEnviv);
    GL_PROC(decltype(&::glGetTexEnvfv), glGetTexEnvfv);
    GL_PROC(decltype(&::glTexGeni), glTexGeni);
    GL_PROC(decltype(&::glTexGenfv), glTexGenfv);
    GL_PROC(decltype(&::glTexGend), glTexGend);
    GL_PROC(decltype(&::glGetTexGeniv), glGetTexGeniv);
    GL_PROC(decltype(&::glGetTexGendv), glGetTexGendv);
    GL_PROC(decltype(&::glGetTexGenfv), glGetTexGenfv);
    GL_PROC(decltype(&::glMatrixMode), glMatrixMode);
    GL_PROC(decltype(&::glLoadIdentity), glLoadIdentity);
    GL_PROC(decltype(&::glScalef), glScalef);
    GL_PROC(decltype(&::glGenTextures), glGenTextures);
    GL_PROC(decltype(&::glBindTexture), glBindTexture);
    GL_PROC(decltype(&::glAreTexturesResident), glAreTexturesResident);
    GL_PROC(decltype(&::glPrioritizeTextures), glPrioritizeTextures);
    GL_PROC(decltype(&::glGetTexParameterfv), glGetTexParameterfv);
    GL_PROC(decltype(&::glPixelTransferf), glPixelTransferf);
    GL_PROC(decltype(&::glPixelTransferi), glPixelTransferi);
    GL_PROC(decltype(&::glPixelZoom), glPixelZoom);
    GL_PROC(decltype(&::glGetFloatv), glGetFloatv);
    GL_PROC(decltype(&::glGetIntegerv), glGetIntegerv);
    GL_PROC(decltype(&::glPixelMapfv), glPixelMapfv);
    GL_PROC(decltype(&::glPixelMapuiv), glPixelMapuiv);
    GL_PROC(decltype(&::glGetPixelMapfv), glGetPixelMapfv);
    GL_PROC(decltype(&::glGetPixelMapuiv), glGetPixelMapuiv);
    GL_PROC(decltype(&::glGetPixelMapusv), glGetPixelMapusv);
    GL_PROC(PFNGLGETNPIXELMAPUSVARBPROC, glGetnPixelMapusvARB);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
};

class CompatTexturePixelEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
        gl = std::make_unique<Gl>();
    }
    std::unique_ptr<Gl> gl;
};

struct BadCall {
    const char* what;
    std::function<void(const Gl&)> call;
    GLenum error;
};

TEST_F(CompatTexturePixelEntries, RefusedCallsGetTheirErrors) {
    const Gl& g = *gl;
    static const GLfloat colour[4] = {0.5f, 1, 0, 1};
    static const GLfloat plane[4] = {1, 0, 0, 0};
    static const GLfloat three[3] = {0, 0.5f, 1};
    GLushort shorts[4] = {};
    const BadCall cases[] = {
        {"scalar environment colour", [](const Gl& g) { g.glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1); },
         GL_INVALID_ENUM},
        {"integer environment colour", [](const Gl& g) { g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1); },
         GL_INVALID_ENUM},
        {"unknown environment target", [](const Gl& g) { g.glTexEnvi(0x1234, GL_TEXTURE_ENV_MODE, GL_ADD); },
         GL_INVALID_ENUM},
        {"environment mode value", [](const Gl& g) { g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_LINEAR); },
         GL_INVALID_ENUM},
        {"generation of a fifth coordinate",
         [](const Gl& g) { g.glTexGeni(GL_Q + 1, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, GL_INVALID_ENUM},
        {"environment query of an unknown pair",
         [](const Gl& g) {
             GLint v[4];
             g.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_GEN_MODE, v);
         },
         GL_INVALID_ENUM},
        {"residency of name 0",
         [](const Gl& g) {
             const GLuint names[2] = {0, 0};
             GLboolean r[2];
             EXPECT_EQ(g.glAreTexturesResident(2, names, r), GL_FALSE);
         },
         GL_INVALID_VALUE},
        {"transfer of an unknown name", [](const Gl& g) { g.glPixelTransferf(GL_TEXTURE_ENV_MODE, 1); },
         GL_INVALID_ENUM},
        {"index map of 3 entries", [&](const Gl& g) { g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 3, three); },
         GL_INVALID_VALUE},
        {"colour map of -1 entries", [&](const Gl& g) { g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, -1, three); },
         GL_INVALID_VALUE},
        {"unknown map", [&](const Gl& g) { g.glPixelMapfv(GL_PIXEL_MAP_A_TO_A + 1, 1, three); }, GL_INVALID_ENUM},
        {"bounded query too small",
         [&](const Gl& g) {
             static const GLfloat two[2] = {0, 1};
             g.glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 2, two);
             g.glGetnPixelMapusvARB(GL_PIXEL_MAP_G_TO_G, 3, shorts);
         },
         GL_INVALID_OPERATION},
        {"zoom inside glBegin/glEnd",
         [](const Gl& g) {
             g.glBegin(GL_POINTS);
             g.glPixelZoom(2, 2);
             g.glEnd();
         },
         GL_INVALID_OPERATION},
    };
    for (const BadCall& c : cases) {
        c.call(g);
        EXPECT_EQ(g.glGetError(), c.error) << c.what;
    }
    g.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    g.glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Values set read back as llvmpipe reports them.
TEST_F(CompatTexturePixelEntries, ValuesReadBack) {
    const Gl& g = *gl;
    static const GLfloat colour[4] = {0.5f, 1, 0, 1};
    g.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    g.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    GLint ints[4] = {-1, -1, -1, -1};
    g.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 4), (std::vector<GLint>{0, 1, 0, 1}));
    g.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, ints);
    EXPECT_EQ(ints[0], GL_COMBINE);
    GLfloat scale = 0;
    g.glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    EXPECT_EQ(scale, 2.0f);

    g.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    g.glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, ints);
    EXPECT_EQ(ints[0], GL_SPHERE_MAP);
    g.glTexGend(GL_R, GL_TEXTURE_GEN_MODE, double(GL_REFLECTION_MAP));
    GLdouble mode = 0;
    g.glGetTexGendv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, double(GL_REFLECTION_MAP));

    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    const GLfloat priorities[2] = {0.25f, 2.0f};
    g.glPrioritizeTextures(2, textures, priorities);
    GLfloat priority = 0;
    g.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
    EXPECT_EQ(priority, 1.0f);  // clamped to [0, 1]
    GLboolean resident[2] = {7, 7};
    g.glAreTexturesResident(2, textures, resident);
    EXPECT_NE(resident[0], 7);  // every entry written
    EXPECT_NE(resident[1], 7);
    EXPECT_EQ(g.glAreTexturesResident(0, textures, resident), GL_TRUE);

    g.glPixelTransferf(GL_INDEX_SHIFT, -1.5f);
    g.glPixelTransferi(GL_MAP_COLOR, 5);
    g.glBegin(GL_POINTS);
    g.glPixelTransferf(GL_RED_SCALE, 5.0f);  // refused between glBegin and glEnd
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glPixelTransferf(GL_RED_SCALE, 3.0f);
    g.glPixelZoom(2.0f, -1.0f);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLint shift = 0, mapColor = 0;
    g.glGetIntegerv(GL_INDEX_SHIFT, &shift);
    g.glGetIntegerv(GL_MAP_COLOR, &mapColor);
    GLfloat redScale = 0, zoom[2] = {};
    g.glGetFloatv(GL_RED_SCALE, &redScale);
    g.glGetFloatv(GL_ZOOM_X, zoom);
    g.glGetFloatv(GL_ZOOM_Y, zoom + 1);
    EXPECT_EQ(shift, -2);
    EXPECT_EQ(mapColor, 1);
    EXPECT_EQ(redScale, 3.0f);
    EXPECT_EQ(zoom[0], 2.0f);
    EXPECT_EQ(zoom[1], -1.0f);
}

// Coordinate generation: an eye plane is kept in eye space (times the
// inverse modelview at the call); the normal map is refused for Q, the
// sphere map for R and Q. The environment colour query writes four values.
TEST_F(CompatTexturePixelEntries, GenerationPlanesAndModesPerCoordinate) {
    const Gl& g = *gl;
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glScalef(2, 4, 1);
    static const GLfloat plane[4] = {1, 1, 1, 1};
    g.glTexGenfv(GL_S, GL_EYE_PLANE, plane);
    g.glLoadIdentity();
    GLfloat stored[4] = {};
    g.glGetTexGenfv(GL_S, GL_EYE_PLANE, stored);
    EXPECT_EQ(std::vector<GLfloat>(stored, stored + 4), (std::vector<GLfloat>{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    struct Mode {
        GLenum coord, mode, error;
    };
    const Mode modes[] = {
        {GL_Q, GL_NORMAL_MAP, GL_INVALID_ENUM}, {GL_Q, GL_SPHERE_MAP, GL_INVALID_ENUM},
        {GL_R, GL_SPHERE_MAP, GL_INVALID_ENUM}, {GL_R, GL_NORMAL_MAP, GL_NO_ERROR},
        {GL_S, GL_NORMAL_MAP, GL_NO_ERROR},
    };
    for (const Mode& m : modes) {
        GLint before = 0, after = 0;
        g.glGetTexGeniv(m.coord, GL_TEXTURE_GEN_MODE, &before);
        g.glTexGeni(m.coord, GL_TEXTURE_GEN_MODE, GLint(m.mode));
        EXPECT_EQ(g.glGetError(), m.error) << m.coord << " " << m.mode;
        g.glGetTexGeniv(m.coord, GL_TEXTURE_GEN_MODE, &after);
        EXPECT_EQ(after, m.error ? before : GLint(m.mode)) << m.coord << " " << m.mode;
    }

    GLfloat colour[6] = {-1, -1, -1, -1, -1, -1};
    g.glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    EXPECT_EQ(colour[4], -1.0f);
    EXPECT_EQ(colour[5], -1.0f);
    EXPECT_EQ(colour[0], 0.0f);
}

TEST_F(CompatTexturePixelEntries, PixelMapsConvertAndGoThroughPixelBuffers) {
    const Gl& g = *gl;
    static const GLfloat clamped[2] = {-0.5f, 1.5f};
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, clamped);
    GLuint words[2] = {};
    g.glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_G, words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 4294967295u);
    static const GLuint seven = 7;
    g.glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 1, &seven);
    GLfloat f = 0;
    g.glGetPixelMapfv(GL_PIXEL_MAP_I_TO_I, &f);
    EXPECT_EQ(f, 7.0f);
    g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 0, nullptr);
    GLint size = 0;
    g.glGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // From a pixel-unpack buffer (the pointer an offset), and into a
    // pixel-pack buffer.
    GLuint buffers[2] = {};
    g.glGenBuffers(2, buffers);
    const GLfloat values[4] = {0, 0.25f, 0.5f, 1};
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[0]);
    g.glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof values + 4, nullptr, GL_STATIC_DRAW);
    PFNGLBUFFERSUBDATAPROC subData = dritest::glProcOf<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
    subData(GL_PIXEL_UNPACK_BUFFER, 4, sizeof values, values);
    g.glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 4, reinterpret_cast<const GLfloat*>(uintptr_t(4)));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // Values past the buffer's end are refused, not read.
    g.glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 4, reinterpret_cast<const GLfloat*>(uintptr_t(8)));
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[1]);
    g.glBufferData(GL_PIXEL_PACK_BUFFER, 8, nullptr, GL_STATIC_READ);
    g.glGetPixelMapusv(GL_PIXEL_MAP_B_TO_B, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLushort read[4] = {};
    g.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, 8, read);
    EXPECT_EQ(std::vector<GLushort>(read, read + 4), (std::vector<GLushort>{0, 16384, 32768, 65535}));
    g.glGetPixelMapfv(GL_PIXEL_MAP_B_TO_B, nullptr);  // 16 bytes into 8
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

}  // namespace
