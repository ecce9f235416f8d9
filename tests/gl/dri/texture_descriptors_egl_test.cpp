// The descriptor a draw sends for a texture view, through libgbm and EGL in
// a GL 4.5 core context: a view of levels 1 and 2 of an immutable storage,
// sampled by a GLSL draw, is sent as the six descriptor words of the view
// (its first and last level) with the owner's memory listed.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "core/services/mm.h"
#include "gl/dri/gl_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTextureView);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGenVertexArrays);
    GL_PROC1(glBindVertexArray);
    GL_PROC1(glDeleteVertexArrays);
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glGetShaderInfoLog);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glUseProgram);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glViewport);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glFinish);

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
        }
        return s;
    }
};

constexpr const char* kVertex =
    "#version 450 core\n"
    "void main() {\n"
    "  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 4.0 - 1.0;\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
constexpr const char* kFragment =
    "#version 450 core\n"
    "uniform sampler2D levels;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = textureLod(levels, vec2(0.5), 0.0); }\n";

const HwTexture* recordOf(GLContext* context, GLuint unit, TextureTargetIndex index) {
    const TextureObject* t = boundTexture(context, unit, index);
    return t ? static_cast<const HwTexture*>(t->hwTexture) : nullptr;
}
uint32_t memoryOf(const RM_RESOURCE_V7Q* r) {
    return r && r->pAllocation ? mmGetKMHandle(r->pAllocation[0].hAllocation) : 0;
}

class TextureDescriptors : public dritest::EglSessionTest {};

TEST_F(TextureDescriptors, AViewIsSentWithItsLevelsOverItsOwnersMemory) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;

    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    // Unit 1: a view of levels 1 and 2 of a four-level storage.
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glTexStorage2D(GL_TEXTURE_2D, 4, GL_RGBA8, 16, 16);
    g.glTextureView(textures[1], GL_TEXTURE_2D, textures[0], GL_RGBA8, 1, 2, 0, 1);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const GLuint vs = g.shader(GL_VERTEX_SHADER, kVertex), fs = g.shader(GL_FRAGMENT_SHADER, kFragment);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, vs);
    g.glAttachShader(program, fs);
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char log[1024] = {};
    g.glGetProgramInfoLog(program, sizeof log, nullptr, log);
    ASSERT_TRUE(linked) << log;
    g.glUseProgram(program);
    g.glUniform1i(g.glGetUniformLocation(program, "levels"), 1);

    GLuint framebuffer = 0, colour = 0, vao = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, 8, 8);
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    const uint32_t first = simGpuSubmissionCount();
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const dritest::Sent sent = dritest::sentSince(first);

    const HwTexture* levels = recordOf(context, 1, kTexture2D);
    const HwTexture* owner = nullptr;
    {
        // The view has no memory of its own: the owner's is sampled.
        const TextureObject* t = boundTexture(context, 1, kTexture2D);
        ASSERT_TRUE(t && t->isView);
    }
    owner = recordOf(context, 0, kTexture2D);
    ASSERT_TRUE(levels && owner);
    // The view's descriptor is sent with the owner's memory listed.
    const RM_VIEW_V7Q* view = levels->shaderView;
    ASSERT_TRUE(view && view->pResource && owner->storage);
    const RM_RESOURCE_V7Q* r = view->pResource;
    EXPECT_EQ(memoryOf(r), memoryOf(owner->storage->resource)) << "the view samples the owner's memory";
    EXPECT_TRUE(sent.allocations().count(memoryOf(r))) << "the owner's memory is listed";
    dritest::Words words(hwTextureViewWords(view), hwTextureViewWords(view) + kHwTextureViewWords);
    words[0] = uint32_t((r->pAllocation[0].desc.gpuAddress + hwResourceBaseOffset(r)) >> 8);
    EXPECT_NE(dritest::holding(sent, words), nullptr) << "the view's descriptor is sent";
    // Levels 1 to 2 of the owner.
    EXPECT_EQ(words[3] >> 2 & 0xF, 1u) << "first level";
    EXPECT_EQ(words[3] >> 6 & 0xF, 2u) << "last level";

    g.glDeleteVertexArrays(1, &vao);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteProgram(program);
    g.glDeleteShader(vs);
    g.glDeleteShader(fs);
    g.glDeleteTextures(2, textures);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
