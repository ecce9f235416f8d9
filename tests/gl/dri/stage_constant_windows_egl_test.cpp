// Constants a fragment stage reads at an index its code does not know go
// through the stage's constant buffer in memory, and a program change copies
// only the ranges whose bytes the buffer does not hold already. Through
// libgbm and EGL in a GL 4.5 core context: two programs that read a
// uniform block at a run-time index take turns, a draw each into its own
// column of an 8x8 target with no read between, while the block's buffer
// gets new contents by every road a client has (a sub-data write, a copy
// from another buffer, a write through a map, a compute shader's storage
// write with a barrier, another buffer or another range bound), and their
// default blocks new values. Every column
// must show what its draw's buffer held when it was drawn.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"

namespace {

constexpr const char* kColumnVertex =
    "#version 140\n"
    "in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
// Two programs of different code over the same block, each picking an entry
// by a uniform of its own default block and adding the entry of an array
// there (zeros unless a case sets them). The block is larger than the
// stage's constant registers, so that its entries are read from memory.
constexpr const char* kFirstFragment =
    "#version 140\n"
    "uniform Colours { vec4 colour[4]; vec4 spare[508]; };\n"
    "uniform int pick;\n"
    "uniform vec4 tint[4];\n"
    "out vec4 result;\n"
    "void main() { result = colour[pick] + tint[pick]; }\n";
constexpr const char* kSecondFragment =
    "#version 140\n"
    "uniform Colours { vec4 colour[4]; vec4 spare[508]; };\n"
    "uniform int pick;\n"
    "uniform vec4 tint[4];\n"
    "out vec4 result;\n"
    "void main() { result = vec4(colour[pick].x + tint[pick].x, 0.0, 0.0, 1.0); }\n";
// The block's bytes.
constexpr GLsizeiptr kBlockBytes = 512 * 16;
// Writes `value` into entry `entry` of the block's buffer as a storage block.
constexpr const char* kWriter =
    "#version 430\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Colours { vec4 colour[4]; };\n"
    "uniform int entry;\n"
    "uniform vec4 value;\n"
    "void main() { colour[entry] = value; }\n";

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glFinish);
    GL_PROC1(glViewport);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLUNIFORM4FPROC, glUniform4f);
    GL_PROC(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex);
    GL_PROC(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding);
    GL_PROC(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);

    // A program of the given stages; 0 with the log when it does not link.
    GLuint program(const std::vector<std::pair<GLenum, const char*>>& stages, std::string& log) const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] : stages) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glBindAttribLocation(p, 0, "position");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (ok) return p;
        char text[1024] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        log = text;
        return 0;
    }
};

// The red channel of the 8x8 target's bottom row in quarters ('0' to '4'),
// one character a column.
std::string columns(const Gl& g) {
    uint8_t pixels[8 * 4] = {};
    g.glReadPixels(0, 0, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    std::string got;
    for (int x = 0; x < 8; ++x) got += char('0' + (pixels[x * 4] + 32) / 64);
    return got;
}

using StageConstantWindowsEgl = dritest::EglSessionTest;

TEST_F(StageConstantWindowsEgl, AlternatingProgramsReadWhatTheBlocksBufferHoldsAtEachDraw) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::string log;
    const GLuint programs[2] = {
        g.program({{GL_VERTEX_SHADER, kColumnVertex}, {GL_FRAGMENT_SHADER, kFirstFragment}}, log),
        g.program({{GL_VERTEX_SHADER, kColumnVertex}, {GL_FRAGMENT_SHADER, kSecondFragment}}, log)};
    ASSERT_TRUE(programs[0] && programs[1]) << log;
    const GLuint writer = g.program({{GL_COMPUTE_SHADER, kWriter}}, log);
    ASSERT_TRUE(writer) << log;
    // The first program reads entry 1, the second entry 2.
    for (int k = 0; k < 2; ++k) {
        g.glUseProgram(programs[k]);
        g.glUniformBlockBinding(programs[k], g.glGetUniformBlockIndex(programs[k], "Colours"), 0);
        g.glUniform1i(g.glGetUniformLocation(programs[k], "pick"), k + 1);
    }

    GLuint target = 0, fbo = 0;
    g.glGenTextures(1, &target);
    g.glBindTexture(GL_TEXTURE_2D, target);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glViewport(0, 0, 8, 8);

    // A fan of four corners over each column.
    std::vector<float> fans;
    for (int c = 0; c < 8; ++c) {
        const float l = -1 + c * 0.25f, r = l + 0.25f;
        const float corners[16] = {l, -1, 0, 1, r, -1, 0, 1, r, 1, 0, 1, l, 1, 0, 1};
        fans.insert(fans.end(), corners, corners + 16);
    }
    GLuint vao = 0, buffers[4];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(4, buffers);
    const GLuint vertices = buffers[0], block = buffers[1], other = buffers[2], source = buffers[3];
    g.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(fans.size() * 4), fans.data(), GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);

    // Four entries of a red in quarters; a range bound at 256 bytes holds a
    // second set past the first; zeros up to a block past that.
    const auto entries = [](int first) {
        std::vector<float> v;
        for (int i = 0; i < 4; ++i) v.insert(v.end(), {float((first + i) % 4 + 1) / 4, 0, 0, 1});
        return v;
    };
    const auto give = [&](GLuint buffer, int first, int secondFirst) {
        std::vector<float> v = entries(first);
        v.resize(64, 0);
        const std::vector<float> second = entries(secondFirst);
        v.insert(v.end(), second.begin(), second.end());
        v.resize(size_t(64 + kBlockBytes / 4), 0);
        g.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        g.glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
    };
    // Draw c's red, '1' to '4', never that of the draw before.
    const auto red = [](int c) { return float((c * 3) % 4 + 1) / 4; };
    const auto entryOf = [](int c) { return c % 2 + 1; };  // the entry draw c's program reads

    struct Case {
        const char* name;
        std::function<void(int c)> change;  // before draw c
        std::string expect;
    };
    const std::string turns = "23232323";  // entries 1 and 2 of the first set: reds 2/4 and 3/4
    std::string news;
    for (int c = 0; c < 8; ++c) news += char('0' + (c * 3) % 4 + 1);
    // The tint entry draw c's program adds.
    const auto tint = [&](int c) {
        const GLuint p = programs[c % 2];
        return g.glGetUniformLocation(p, c % 2 ? "tint[2]" : "tint[1]");
    };
    const Case cases[] = {
        {"nothing changes", [](int) {}, turns},
        {"a uniform of the default block",
         [&](int c) {
             g.glUseProgram(programs[c % 2]);
             g.glUniform4f(tint(c), red(c) - float(entryOf(c) + 1) / 4, 0, 0, 0);
         },
         news},
        {"sub-data write",
         [&](int c) {
             const float v[4] = {red(c), 0, 0, 1};
             g.glBindBuffer(GL_UNIFORM_BUFFER, block);
             g.glBufferSubData(GL_UNIFORM_BUFFER, entryOf(c) * 16, 16, v);
         },
         news},
        {"copy from another buffer",
         [&](int c) {
             g.glBindBuffer(GL_COPY_READ_BUFFER, source);
             g.glBindBuffer(GL_COPY_WRITE_BUFFER, block);
             g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, c * 16, entryOf(c) * 16, 16);
         },
         news},
        {"write through a map",
         [&](int c) {
             g.glBindBuffer(GL_UNIFORM_BUFFER, block);
             auto* p =
                 static_cast<float*>(g.glMapBufferRange(GL_UNIFORM_BUFFER, entryOf(c) * 16, 16, GL_MAP_WRITE_BIT));
             ASSERT_NE(p, nullptr);
             p[0] = red(c);
             p[1] = p[2] = 0;
             p[3] = 1;
             g.glUnmapBuffer(GL_UNIFORM_BUFFER);
         },
         news},
        {"storage write of a compute shader",
         [&](int c) {
             g.glUseProgram(writer);
             g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, block);
             g.glUniform1i(g.glGetUniformLocation(writer, "entry"), entryOf(c));
             g.glUniform4f(g.glGetUniformLocation(writer, "value"), red(c), 0, 0, 1);
             g.glDispatchCompute(1, 1, 1);
             g.glMemoryBarrier(GL_UNIFORM_BARRIER_BIT);
         },
         news},
        {"another buffer bound", [&](int c) { g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, c % 4 < 2 ? block : other); },
         "23412341"},
        {"another range bound",
         [&](int c) { g.glBindBufferRange(GL_UNIFORM_BUFFER, 0, block, c % 4 < 2 ? 0 : 256, kBlockBytes); },
         "23412341"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int c = 0; c < 2; ++c) {
            g.glUseProgram(programs[c]);
            g.glUniform4f(tint(c), 0, 0, 0, 0);
        }
        give(block, 0, 2);
        give(other, 2, 2);
        std::vector<float> reds;
        for (int c = 0; c < 8; ++c) reds.insert(reds.end(), {red(c), 0, 0, 1});
        g.glBindBuffer(GL_UNIFORM_BUFFER, source);
        g.glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(reds.size() * 4), reds.data(), GL_STATIC_DRAW);
        g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const uint32_t messages = simGpuExecutionMessageCount();
        for (int c = 0; c < 8; ++c) {
            k.change(c);
            g.glUseProgram(programs[c % 2]);
            g.glDrawArrays(GL_TRIANGLE_FAN, 4 * c, 4);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(columns(g), k.expect);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
    }
}

}  // namespace
