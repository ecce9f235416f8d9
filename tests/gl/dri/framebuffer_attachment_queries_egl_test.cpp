// glGetFramebufferAttachmentParameteriv of every pname, through libgbm and
// EGL: the window-system buffers of a double-buffered gbm window (present,
// absent and the depth buffer the visual lacks) and the points of a framebuffer object holding renderbuffers,
// texture levels, a cube face, array and 3D layers, a packed depth-stencil
// renderbuffer and an empty point. A pname a point does not answer keeps
// the caller's value.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

constexpr GLint kUntouched = -12345;
constexpr GLenum kFront = 0x0404, kFrontRight = 0x0401, kBackLeft = 0x0402, kBack = 0x0405, kDepth = 0x1801;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetFramebufferAttachmentParameteriv);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glFramebufferTextureLayer);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glGetRenderbufferParameteriv);
    GL_PROC1(glGetIntegerv);

    GLuint renderbuffer(GLenum format) const {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        glRenderbufferStorage(GL_RENDERBUFFER, format, 8, 8);
        return name;
    }
    GLuint texture(GLenum target) const {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(target, name);
        return name;
    }
};

struct Query {
    GLenum attachment, pname;
    GLint value;  // kUntouched: nothing written
    GLenum error;
    const char* what;
};

void expectAnswers(const Gl& g, GLenum target, const std::vector<Query>& queries) {
    for (const Query& q : queries) {
        GLint value = kUntouched;
        g.glGetFramebufferAttachmentParameteriv(target, q.attachment, q.pname, &value);
        EXPECT_EQ(g.glGetError(), q.error) << q.what;
        EXPECT_EQ(value, q.value) << q.what;
    }
}

class FramebufferAttachmentQueries : public dritest::EglSessionTest {};

TEST_F(FramebufferAttachmentQueries, WindowSystemBuffersAnswerFromTheVisual) {
    auto window = std::make_unique<dritest::EglWindow>(*session);
    ASSERT_TRUE(window->open(dritest::kEglCore45));
    const Gl g;
    expectAnswers(
        g, GL_FRAMEBUFFER,
        {
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_FRAMEBUFFER_DEFAULT, GL_NO_ERROR, "back"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, 0, GL_NO_ERROR, "back name"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8, GL_NO_ERROR, "back red"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, 8, GL_NO_ERROR, "back green"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, 8, GL_NO_ERROR, "back blue"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 0, GL_NO_ERROR, "back depth"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 0, GL_NO_ERROR, "back stencil"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_UNSIGNED_NORMALIZED, GL_NO_ERROR, "back type"},
            {kBack, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8, GL_NO_ERROR, "GL_BACK"},
            {kFront, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, kUntouched, GL_INVALID_ENUM, "GL_FRONT"},
            // Not stereo: an absent buffer.
            {kFrontRight, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_FRAMEBUFFER_DEFAULT, GL_NO_ERROR, "front right"},
            {kFrontRight, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 0, GL_NO_ERROR, "front right red"},
            {kFrontRight, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, kUntouched, GL_NO_ERROR, "front right type"},
            {kFrontRight, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_LINEAR, GL_NO_ERROR, "front right encoding"},
            // No depth bits in the visual.
            {kDepth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_NONE, GL_NO_ERROR, "depth"},
            {kDepth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 0, GL_NO_ERROR, "depth size"},
            {kDepth, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, kUntouched, GL_NO_ERROR, "depth type"},
            {kDepth, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_LINEAR, GL_NO_ERROR, "depth encoding"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, kUntouched, GL_INVALID_ENUM,
             "level of a window buffer"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, kUntouched, GL_INVALID_ENUM,
             "object point on the window"},
        });
    // A GL 3.0 context has no name to give for a window-system buffer.
    window.reset();
    window = std::make_unique<dritest::EglWindow>(*session);
    const dritest::EglApi gl30{"GL 3.0", EGL_OPENGL_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0}};
    ASSERT_TRUE(window->open(gl30));
    expectAnswers(g, GL_FRAMEBUFFER,
                  {{kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, kUntouched, GL_INVALID_ENUM, "3.0 back name"},
                   {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8, GL_NO_ERROR, "3.0 back red"}});
}

TEST_F(FramebufferAttachmentQueries, ObjectPointsAnswerFromWhatTheyHold) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint fbo = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLuint rgba8 = g.renderbuffer(GL_RGBA8);
    const GLuint float32 = g.renderbuffer(GL_RGBA32F);
    const GLuint integer = g.renderbuffer(GL_RGBA8I);
    const GLuint packed = g.renderbuffer(GL_DEPTH24_STENCIL8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rgba8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT5, GL_RENDERBUFFER, float32);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT6, GL_RENDERBUFFER, integer);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packed);

    const GLuint srgb = g.texture(GL_TEXTURE_2D);
    g.glTexImage2D(GL_TEXTURE_2D, 1, GL_SRGB8_ALPHA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, srgb, 1);
    const GLuint cube = g.texture(GL_TEXTURE_CUBE_MAP);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        g.glTexImage2D(face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, cube, 0);
    const GLuint array = g.texture(GL_TEXTURE_2D_ARRAY);
    g.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, array, 0, 2);
    const GLuint volume = g.texture(GL_TEXTURE_3D);
    g.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT4, volume, 0, 3);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const GLint rb = GL_RENDERBUFFER, tex = GL_TEXTURE;
    expectAnswers(
        g, GL_FRAMEBUFFER,
        {
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, rb, GL_NO_ERROR, "rgba8 type"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GLint(rgba8), GL_NO_ERROR, "rgba8 name"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8, GL_NO_ERROR, "rgba8 red"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, 8, GL_NO_ERROR, "rgba8 green"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, 8, GL_NO_ERROR, "rgba8 blue"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, 8, GL_NO_ERROR, "rgba8 alpha"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 0, GL_NO_ERROR, "rgba8 depth"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 0, GL_NO_ERROR, "rgba8 stencil"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_UNSIGNED_NORMALIZED, GL_NO_ERROR,
             "rgba8 component type"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_LINEAR, GL_NO_ERROR, "rgba8 encoding"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, kUntouched, GL_INVALID_ENUM,
             "level of a renderbuffer"},
            {GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_LAYERED, kUntouched, GL_INVALID_ENUM,
             "layered of a renderbuffer"},
            {GL_COLOR_ATTACHMENT5, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_FLOAT, GL_NO_ERROR, "float type"},
            {GL_COLOR_ATTACHMENT5, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 32, GL_NO_ERROR, "float red"},
            {GL_COLOR_ATTACHMENT6, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_INT, GL_NO_ERROR, "integer type"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, tex, GL_NO_ERROR, "srgb type"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GLint(srgb), GL_NO_ERROR, "srgb name"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, 1, GL_NO_ERROR, "srgb level"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_SRGB, GL_NO_ERROR, "srgb encoding"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, 0, GL_NO_ERROR, "2D face"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, kUntouched, GL_NO_ERROR, "2D layer"},
            {GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_LAYERED, GL_FALSE, GL_NO_ERROR, "2D layered"},
            {GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
             GL_NO_ERROR, "cube face"},
            {GL_COLOR_ATTACHMENT3, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, 2, GL_NO_ERROR, "array layer"},
            {GL_COLOR_ATTACHMENT3, GL_FRAMEBUFFER_ATTACHMENT_LAYERED, GL_FALSE, GL_NO_ERROR, "array layered"},
            {GL_COLOR_ATTACHMENT4, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, 3, GL_NO_ERROR, "3D layer"},
            {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GLint(packed), GL_NO_ERROR, "depth name"},
            {GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GLint(packed), GL_NO_ERROR, "stencil name"},
            {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 24, GL_NO_ERROR, "depth bits"},
            {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 0, GL_NO_ERROR, "depth red"},
            {GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 8, GL_NO_ERROR, "stencil bits"},
            {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_UNSIGNED_NORMALIZED, GL_NO_ERROR,
             "depth type"},
            {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_LINEAR, GL_NO_ERROR, "depth encoding"},
            {GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 24, GL_NO_ERROR,
             "depth-stencil, depth bits"},
            {GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, kUntouched, GL_INVALID_OPERATION,
             "depth-stencil component type"},
            // An empty point names nothing and answers nothing else.
            {GL_COLOR_ATTACHMENT7, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_NONE, GL_NO_ERROR, "empty type"},
            {GL_COLOR_ATTACHMENT7, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, 0, GL_NO_ERROR, "empty name"},
            {GL_COLOR_ATTACHMENT7, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, kUntouched, GL_INVALID_OPERATION, "empty red"},
            {GL_COLOR_ATTACHMENT7, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, kUntouched, GL_INVALID_OPERATION,
             "empty encoding"},
            // Points the object does not have.
            {GL_COLOR_ATTACHMENT0 + 8, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, kUntouched, GL_INVALID_OPERATION,
             "colour point 8"},
            {kBackLeft, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, kUntouched, GL_INVALID_ENUM, "window buffer name"},
            {GL_COLOR_ATTACHMENT0, GL_TEXTURE_WIDTH, kUntouched, GL_INVALID_ENUM, "not a pname"},
        });

    // Depth and stencil points that hold different objects have no
    // depth-stencil answer.
    const GLuint depthOnly = g.renderbuffer(GL_DEPTH_COMPONENT24);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthOnly);
    expectAnswers(
        g, GL_FRAMEBUFFER,
        {{GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, kUntouched, GL_INVALID_OPERATION,
          "depth-stencil, two objects"},
         {GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 0, GL_NO_ERROR, "depth-only stencil"}});

    // A 16-bit stencil renderbuffer is stored in the 8 bits stencil tests
    // and writes keep: every size query answers 8.
    const GLuint stencil16 = g.renderbuffer(GL_STENCIL_INDEX16);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil16);
    expectAnswers(g, GL_FRAMEBUFFER,
                  {{GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 8, GL_NO_ERROR, "stencil16 bits"}});
    GLint renderbufferBits = kUntouched, stencilBits = kUntouched;
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &renderbufferBits);
    g.glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(renderbufferBits, 8);
    EXPECT_EQ(stencilBits, 8);

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    const GLuint renderbuffers[] = {rgba8, float32, integer, packed, depthOnly, stencil16};
    g.glDeleteRenderbuffers(6, renderbuffers);
    const GLuint textures[] = {srgb, cube, array, volume};
    g.glDeleteTextures(4, textures);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
