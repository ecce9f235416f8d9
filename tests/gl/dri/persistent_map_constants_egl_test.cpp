// Uniform blocks read from a buffer that stays mapped (GL_MAP_PERSISTENT_BIT):
// the client writes new values through the mapping between draws, with
// GL_MAP_COHERENT_BIT or with glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT),
// and each draw and each dispatch reads the values written before it.
#include <GL/glcorearb.h>

#include <cstring>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"

namespace {

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBUFFERSTORAGEPROC, glBufferStorage);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);
    GL_PROC(PFNGLDRAWARRAYSPROC, glDrawArrays);
    GL_PROC(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);

    GLuint program(std::initializer_list<std::pair<GLenum, const char*>> stages) const {
        const GLuint p = glCreateProgram();
        for (const auto& [kind, text] : stages) {
            const GLuint s = glCreateShader(kind);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

const char* const kVertex =
    "#version 450 core\n"
    "void main() {\n"
    "    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
    "    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 450 core\n"
    "layout(std140, binding = 0) uniform U { vec4 colour; };\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";
const char* const kCompute =
    "#version 450 core\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std140, binding = 0) uniform U { vec4 colour; };\n"
    "layout(std430, binding = 0) buffer Out { vec4 seen; };\n"
    "void main() { seen = colour; }\n";

class PersistentMapConstantsEgl : public dritest::EglSessionTest {};

TEST_F(PersistentMapConstantsEgl, DrawsAndDispatchesReadWhatWasWrittenThroughTheMapping) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const GLuint draw = g.program({{GL_VERTEX_SHADER, kVertex}, {GL_FRAGMENT_SHADER, kFragment}});
    const GLuint dispatch = g.program({{GL_COMPUTE_SHADER, kCompute}});
    ASSERT_NE(draw, 0u);
    ASSERT_NE(dispatch, 0u);
    GLuint texture = 0, fb = 0, va = 0, out = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    g.glViewport(0, 0, 8, 8);
    g.glGenVertexArrays(1, &va);
    g.glBindVertexArray(va);
    g.glGenBuffers(1, &out);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, 16, nullptr, GL_DYNAMIC_READ);
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, out);

    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const bool coherent : {true, false}) {
        SCOPED_TRACE(coherent ? "coherent" : "with a barrier");
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | (coherent ? GL_MAP_COHERENT_BIT : 0);
        GLuint ubo = 0;
        g.glGenBuffers(1, &ubo);
        g.glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        g.glBufferStorage(GL_UNIFORM_BUFFER, 256, nullptr, flags);
        auto* mapped = static_cast<float*>(g.glMapBufferRange(GL_UNIFORM_BUFFER, 0, 256, flags));
        ASSERT_NE(mapped, nullptr);
        g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
        // The draws one after another with one program, then the dispatches.
        g.glUseProgram(draw);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            std::memcpy(mapped, colours[k], sizeof colours[k]);
            if (!coherent) g.glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
            g.glDrawArrays(GL_TRIANGLES, 0, 3);
            uint8_t pixel[4] = {};
            g.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel[i], colours[k][i] * 255) << "draw, component " << i;
        }
        g.glUseProgram(dispatch);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            std::memcpy(mapped, colours[k], sizeof colours[k]);
            if (!coherent) g.glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
            g.glDispatchCompute(1, 1, 1);
            g.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
            g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
            const auto* seen =
                static_cast<const float*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 16, GL_MAP_READ_BIT));
            ASSERT_NE(seen, nullptr);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], colours[k][i]) << "dispatch, component " << i;
            g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        }
        g.glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        g.glUnmapBuffer(GL_UNIFORM_BUFFER);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

}  // namespace
