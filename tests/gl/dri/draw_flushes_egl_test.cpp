// No draw's road flushes the command buffer: through libgbm and EGL in a GL
// 4.5 core context drawing into a framebuffer object, a loop of 1,000 draws
// of each kind of state change piglit's drawoverhead measures (nothing,
// vertex buffers and attributes, new contents for the vertex buffer the
// draw before read, element buffer, programs, uniforms in
// registers and in memory, uniform buffers, textures, viewport and
// scissors, the sample and coverage enables, primitive restart, clip
// distances, blending, depth, depth clamp, stencil and culling state)
// sends only submissions that a full command buffer or a full list ended:
// none is cut short by a lock of a buffer the GPU may use, a CPU copy or a
// flush of the driver's own. The simulated GPU runs every draw without a
// stop. A state change that has a program rebuilt for it sends nothing
// either: the rebuilt program's code goes up among the draw's commands.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/services/svc_service.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/vertex_array.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;

// The 8x8 target's red channel read back in quarters ('0' to '4'), the top
// row first.
template <typename G>
std::string redQuarters(G& g) {
    uint8_t pixels[8 * 8 * 4] = {};
    g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    std::string got;
    for (int y = 7; y >= 0; --y)
        for (int x = 0; x < 8; ++x) got += char('0' + (pixels[(y * 8 + x) * 4] + 32) / 64);
    return got;
}

// What the three draws with new contents leave, the last one's pixels
// over the others'.
constexpr const char* kThreeShifts =
    "33332222"
    "33332222"
    "33332222"
    "33332222"
    "22221111"
    "22221111"
    "22221111"
    "22221111";

constexpr const char* kVertex =
    "#version 140\n"
    "in vec4 position;\n"
    "uniform vec4 offset;\n"
    "uniform Block { vec4 shift; };\n"
    "void main() {\n"
    "  gl_Position = position + offset * 0.0 + shift * 0.0;\n"
    "  gl_ClipDistance[0] = 1.0;\n"
    "}\n";
// Many uniforms, read at an index the code does not know: kept in memory.
constexpr const char* kManyVertex =
    "#version 140\n"
    "in vec4 position;\n"
    "uniform vec4 many[256];\n"
    "void main() { gl_Position = position + many[gl_VertexID & 255] * 0.0; }\n";
constexpr const char* kFragment =
    "#version 140\n"
    "uniform sampler2D image;\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(image, vec2(0.5)) + vec4(0.25); }\n";

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glFinish);
    GL_PROC1(glFlush);
    GL_PROC1(glViewport);
    GL_PROC1(glScissor);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glColorMask);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDrawElements);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glPolygonStipple);
    GL_PROC1(glClipPlane);
    GL_PROC1(glLightModelfv);
    GL_PROC1(glColor4f);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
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
    GL_PROC(PFNGLUNIFORM4FPROC, glUniform4f);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex);
    GL_PROC(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding);
    GL_PROC(PFNGLSAMPLEMASKIPROC, glSampleMaski);
    GL_PROC(PFNGLPRIMITIVERESTARTINDEXPROC, glPrimitiveRestartIndex);
    GL_PROC(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLBEGINQUERYPROC, glBeginQuery);
    GL_PROC(PFNGLENDQUERYPROC, glEndQuery);
    GL_PROC(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv);

    // A new framebuffer whose colour buffer is a new 8x8 RGBA8 texture, both
    // left bound; whether the framebuffer is complete.
    bool bindColourTarget() const {
        GLuint texture = 0, fbo = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    GLuint program(const char* vertex, std::string& log, const char* fragment = kFragment) const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                         std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glBindAttribLocation(p, 0, "position");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char text[1024] = {};
            glGetProgramInfoLog(p, sizeof text, nullptr, text);
            log = text;
            return 0;
        }
        return p;
    }
};

// What each draw of the loop changes before it draws (i counts the draws).
struct Kind {
    const char* name;
    bool elements;  // drawn with glDrawElements
    std::function<void(const Gl&, uint32_t i)> change;
};

// A submission that a full command buffer or a full list ended: past half of
// what the buffer or a list holds, since no single draw takes the other half.
bool endedFull(const SimGpuSubmission& s) {
    return s.length / 4 >= SVC_CMD_BUFFER_DWORDS / 2 || s.patchCount >= SVC_PATCH_LIST_ENTRIES / 2 ||
           s.allocationCount >= SVC_ALLOC_LIST_ENTRIES / 2;
}

using DrawFlushesEgl = dritest::EglSessionTest;

TEST_F(DrawFlushesEgl, ALoopOfDrawsOfEachKindFlushesOnlyFullBuffers) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::string log;
    const GLuint programs[2] = {g.program(kVertex, log), g.program(kVertex, log)};
    ASSERT_NE(programs[0], 0u) << log;
    ASSERT_NE(programs[1], 0u) << log;
    const GLuint many = g.program(kManyVertex, log);
    ASSERT_NE(many, 0u) << log;

    // An 8 x 8 colour target, as drawoverhead draws into its own.
    GLuint textures[3];
    g.glGenTextures(3, textures);
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    for (GLuint t : textures) {
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t == textures[0] ? 8 : 2, t == textures[0] ? 8 : 2, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, t == textures[0] ? nullptr : texels);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    GLuint fbo = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glViewport(0, 0, 8, 8);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);

    // Two vertex buffers of a small triangle, two element buffers (the
    // second with a restart index in it), two uniform buffers.
    GLuint vao = 0, buffers[6];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(6, buffers);
    const float triangle[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    for (int b = 0; b < 2; ++b) {
        g.glBindBuffer(GL_ARRAY_BUFFER, buffers[b]);
        g.glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    }
    const uint16_t indices[2][4] = {{0, 1, 2, 0xFFFF}, {0, 0xFFFF, 1, 2}};
    for (int b = 0; b < 2; ++b) {
        g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 + b]);
        g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices[b], indices[b], GL_STATIC_DRAW);
    }
    const float shift[4] = {};
    for (int b = 0; b < 2; ++b) {
        g.glBindBuffer(GL_UNIFORM_BUFFER, buffers[4 + b]);
        g.glBufferData(GL_UNIFORM_BUFFER, sizeof shift, shift, GL_STATIC_DRAW);
    }
    g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[4]);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    g.glPrimitiveRestartIndex(0xFFFF);
    for (GLuint p : {programs[0], programs[1]}) {
        g.glUniformBlockBinding(p, g.glGetUniformBlockIndex(p, "Block"), 0);
        g.glUseProgram(p);
        g.glUniform1i(g.glGetUniformLocation(p, "image"), 0);
    }
    const GLint offset = g.glGetUniformLocation(programs[0], "offset");
    const GLint manyAt = g.glGetUniformLocation(many, "many[5]");
    g.glUseProgram(many);
    g.glUniform1i(g.glGetUniformLocation(many, "image"), 0);
    g.glUseProgram(programs[0]);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    auto toggle = [](GLenum cap) {
        return [cap](const Gl& gl, uint32_t i) { i & 1 ? gl.glEnable(cap) : gl.glDisable(cap); };
    };
    const Kind kinds[] = {
        {"DrawArrays, nothing changed", false, [](const Gl&, uint32_t) {}},
        {"DrawElements, nothing changed", true, [](const Gl&, uint32_t) {}},
        {"vertex buffer change", false,
         [&](const Gl& gl, uint32_t i) {
             gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[i & 1]);
             gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
         }},
        {"vertex attribute change", false,
         [](const Gl& gl, uint32_t i) { gl.glVertexAttribPointer(0, i & 1 ? 3 : 4, GL_FLOAT, GL_FALSE, 16, nullptr); }},
        {"buffer replacement", false,
         [&](const Gl& gl, uint32_t i) {
             gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
             // Made again as a buffer of streamed contents, as drawoverhead's.
             if (i == 0) gl.glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
             gl.glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STREAM_DRAW);
             if (i == 0) gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
         }},
        {"element buffer change", true,
         [&](const Gl& gl, uint32_t i) { gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 + (i & 1)]); }},
        {"program change", false, [&](const Gl& gl, uint32_t i) { gl.glUseProgram(programs[i & 1]); }},
        {"uniform change", false, [&](const Gl& gl, uint32_t i) { gl.glUniform4f(offset, 0, 0, 0, float(i & 1)); }},
        {"many uniforms, one change", false,
         [&](const Gl& gl, uint32_t i) {
             if (i == 0) gl.glUseProgram(many);
             gl.glUniform4f(manyAt, 0, 0, 0, float(i & 1));
         }},
        {"uniform buffer change", false,
         [&](const Gl& gl, uint32_t i) {
             if (i == 0) gl.glUseProgram(programs[0]);
             gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[4 + (i & 1)]);
         }},
        {"texture change", false,
         [&](const Gl& gl, uint32_t i) { gl.glBindTexture(GL_TEXTURE_2D, textures[1 + (i & 1)]); }},
        {"viewport change", false, [](const Gl& gl, uint32_t i) { gl.glViewport(0, 0, 8 - (i & 1), 8); }},
        {"multisample enable change", false, toggle(GL_MULTISAMPLE)},
        {"sample mask enable change", false,
         [](const Gl& gl, uint32_t i) {
             gl.glSampleMaski(0, 0xFFFFFFFFu);
             i & 1 ? gl.glEnable(GL_SAMPLE_MASK) : gl.glDisable(GL_SAMPLE_MASK);
         }},
        {"alpha to coverage enable change", false, toggle(GL_SAMPLE_ALPHA_TO_COVERAGE)},
        {"sample shading enable change", false, toggle(GL_SAMPLE_SHADING)},
        {"primitive restart enable change", true, toggle(GL_PRIMITIVE_RESTART)},
        // An enabled clip distance has the fragment program rebuilt to kill
        // by it: the loop's second draw is the rebuilt program's first.
        {"clip distance enable change", false, toggle(GL_CLIP_DISTANCE0)},
        {"blend enable change", false,
         [](const Gl& gl, uint32_t i) {
             gl.glBlendFunc(GL_ONE, GL_ONE);
             i & 1 ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
         }},
        {"depth state change", false,
         [](const Gl& gl, uint32_t i) {
             gl.glEnable(GL_DEPTH_TEST);
             gl.glDepthFunc(i & 1 ? GL_LESS : GL_ALWAYS);
         }},
        {"scissor change", false, [](const Gl& gl, uint32_t i) { gl.glScissor(0, 0, 8 - int(i & 1), 8); }},
        {"scissor enable change", false, toggle(GL_SCISSOR_TEST)},
        {"depth clamp enable change", false, toggle(GL_DEPTH_CLAMP)},
        {"stencil enable change", false, toggle(GL_STENCIL_TEST)},
        {"cull face enable change", false, toggle(GL_CULL_FACE)},
        {"colour mask change", false,
         [](const Gl& gl, uint32_t i) { gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, i & 1 ? GL_TRUE : GL_FALSE); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        g.glFinish();
        const uint32_t messages = simGpuExecutionMessageCount();
        const uint32_t mark = simGpuSubmissionCount();
        for (uint32_t i = 0; i < 1000; ++i) {
            kind.change(g, i);
            if (kind.elements)
                g.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
            else
                g.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        // What the loop sent before the finish's own flush.
        const dritest::Sent sent = dritest::sentSince(mark);
        uint32_t shortOnes = 0;
        for (const SimGpuSubmission& s : sent.subs) shortOnes += endedFull(s) ? 0 : 1;
        EXPECT_EQ(shortOnes, 0u) << sent.subs.size() << " submissions";
        g.glFinish();
        EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
        g.glDisable(GL_BLEND);
        g.glDisable(GL_DEPTH_TEST);
        g.glDisable(GL_SCISSOR_TEST);
        g.glDisable(GL_CULL_FACE);
        g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g.glViewport(0, 0, 8, 8);
        g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
}

// Draws from client memory (a compatibility context's arrays and indices
// outside any buffer) append their data to the upload ring: the ring's free
// part was never handed to the GPU, so an append waits for nothing and
// flushes nothing, whatever earlier draws from the ring are still queued.
// Each draw covers one pixel of the target in a shade of its own; the
// picture left shows that every draw read the data it was given, not an
// earlier draw's.
constexpr const char* kShadeVertex =
    "#version 140\n"
    "in vec4 position;\n"
    "out float shade;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); shade = position.z; }\n";
constexpr const char* kShadeFragment =
    "#version 140\n"
    "in float shade;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(shade, 0.0, 0.0, 1.0); }\n";

// The four corners (x, y, shade, 1) of pixel cell of the 8x8 target.
void cellCorners(uint32_t cell, float shade, float* out) {
    const float x0 = -1.0f + float(cell % 8) / 4.0f, y0 = -1.0f + float(cell / 8) / 4.0f;
    const float corners[4][2] = {{x0, y0}, {x0 + 0.25f, y0}, {x0, y0 + 0.25f}, {x0 + 0.25f, y0 + 0.25f}};
    for (uint32_t k = 0; k < 4; ++k) {
        const float v[4] = {corners[k][0], corners[k][1], shade, 1.0f};
        for (uint32_t j = 0; j < 4; ++j) out[k * 4 + j] = v[j];
    }
}

TEST_F(DrawFlushesEgl, DrawsFromClientMemoryFlushOnlyFullBuffersAndReadTheirOwnData) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    std::string log;
    const GLuint program = g.program(kShadeVertex, log, kShadeFragment);
    ASSERT_NE(program, 0u) << log;
    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glUseProgram(program);
    constexpr uint32_t kDraws = 1000, kCells = 64;
    // The shade of draw i: a new one each pass over the cells.
    const auto shadeOf = [](uint32_t i) { return float((i / kCells) % 4 + 1) / 4.0f; };
    // Arrays: each draw's four corners, written anew before it draws.
    // Elements: all cells in all four shades stay put; each draw's indices,
    // written anew before it draws, pick its cell in its shade.
    std::vector<float> all(4 * kCells * 4 * 4);
    for (uint32_t shade = 0; shade < 4; ++shade)
        for (uint32_t cell = 0; cell < kCells; ++cell)
            cellCorners(cell, float(shade + 1) / 4.0f, &all[(shade * kCells + cell) * 16]);
    for (const bool elements : {false, true}) {
        SCOPED_TRACE(elements ? "client indices" : "client arrays");
        float corners[16] = {};
        g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, elements ? all.data() : corners);
        g.glEnableVertexAttribArray(0);
        g.glClearColor(0, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glFinish();
        const uint32_t messages = simGpuExecutionMessageCount();
        const uint32_t mark = simGpuSubmissionCount();
        for (uint32_t i = 0; i < kDraws; ++i) {
            if (elements) {
                const auto base = uint16_t(4 * (((i / kCells) % 4) * kCells + i % kCells));
                const uint16_t indices[6] = {base,
                                             uint16_t(base + 1),
                                             uint16_t(base + 2),
                                             uint16_t(base + 2),
                                             uint16_t(base + 1),
                                             uint16_t(base + 3)};
                g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
            } else {
                cellCorners(i % kCells, shadeOf(i), corners);
                g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const dritest::Sent sent = dritest::sentSince(mark);
        uint32_t shortOnes = 0;
        for (const SimGpuSubmission& s : sent.subs) shortOnes += endedFull(s) ? 0 : 1;
        EXPECT_EQ(shortOnes, 0u) << sent.subs.size() << " submissions";
        // Each cell shows the shade of the last draw that covered it.
        std::string want(kCells, '0');
        for (uint32_t i = kDraws - kCells; i < kDraws; ++i) {
            const uint32_t cell = i % kCells, row = 7 - cell / 8;
            want[row * 8 + cell % 8] = char('0' + uint32_t(shadeOf(i) * 4.0f));
        }
        EXPECT_EQ(redQuarters(g), want);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
    }
}

// A draw after calls that set only fixed-function state (viewport, the
// multisample and coverage enables, primitive restart) keeps the checks and
// vertex layout of the draw before it; one after calls that set only array
// formats and sources keeps the checks and lays out again, and its stages
// take the instance the new formats ask for; a draw after any other call
// between them lays out and checks again. Draws add to the target, so each
// pixel counts the draws that covered it.
TEST_F(DrawFlushesEgl, FixedStateAndArrayLayoutCallsKeepTheDrawChecksAndNothingElseDoes) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    constexpr const char* kPlain =
        "#version 140\n"
        "in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    constexpr const char* kQuarter =
        "#version 140\n"
        "out vec4 result;\n"
        "void main() { result = vec4(0.25, 0.0, 0.0, 1.0); }\n";
    // A program of the plain vertex stage and `fragment`, linked.
    auto link = [&](const char* fragment) {
        const GLuint program = g.glCreateProgram();
        for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kPlain},
                                         std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint sh = g.glCreateShader(type);
            g.glShaderSource(sh, 1, &text, nullptr);
            g.glCompileShader(sh);
            g.glAttachShader(program, sh);
        }
        g.glBindAttribLocation(program, 0, "position");
        g.glLinkProgram(program);
        GLint linked = 0;
        g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << fragment;
        return program;
    };
    const GLuint p = link(kQuarter);
    // The same vertex stage and a fragment stage twice as bright.
    constexpr const char* kHalf =
        "#version 140\n"
        "out vec4 result;\n"
        "void main() { result = vec4(0.5, 0.0, 0.0, 1.0); }\n";
    const GLuint brighter = link(kHalf);
    ASSERT_FALSE(::testing::Test::HasFailure());

    ASSERT_TRUE(g.bindColourTarget());
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);

    // Buffer 0: the corners of the whole target (and the top left again as
    // vertex 4); buffer 1: those of its lower half. With restart on (index
    // 4) the elements are two triangles covering the target; with it off a
    // degenerate one and the lower right half.
    // Buffer 3: the whole target's corners, the lower half's at byte 80,
    // and the lower half's again as normalized 32-bit integers at byte 160
    // (which the vertex stage converts).
    GLuint vao = 0, buffers[4];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(4, buffers);
    const float whole[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1, -1, 1, 0, 1};
    const float lower[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 0, 0, 1, -1, 0, 0, 1, -1, 0, 0, 1};
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof lower, lower, GL_STATIC_DRAW);
    {
        std::vector<uint8_t> bytes(sizeof whole + sizeof lower + 20 * sizeof(int32_t));
        std::memcpy(bytes.data(), whole, sizeof whole);
        std::memcpy(bytes.data() + sizeof whole, lower, sizeof lower);
        for (int i = 0; i < 20; ++i) {
            const int32_t v = int32_t(lower[i]) * 2147483647;
            std::memcpy(bytes.data() + sizeof whole + sizeof lower + 4 * i, &v, 4);
        }
        g.glBindBuffer(GL_ARRAY_BUFFER, buffers[3]);
        g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    }
    const uint16_t indices[] = {0, 1, 2, 4, 3, 0, 2};
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    g.glPrimitiveRestartIndex(4);
    g.glEnableVertexAttribArray(0);
    auto useBuffer = [&](int b) {
        g.glBindBuffer(GL_ARRAY_BUFFER, buffers[b]);
        g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    };
    const auto at = [](uintptr_t offset) { return reinterpret_cast<const void*>(offset); };
    constexpr const char* kLowerTwice =
        "11111111"
        "11111111"
        "11111111"
        "11111111"
        "22222222"
        "22222222"
        "22222222"
        "22222222";

    struct Case {
        const char* name;
        bool elements;
        std::function<void()> between;  // after the first draw, before the second
        const char* picture;            // rows top to bottom: draws that covered each pixel
        int buffer = 0;                 // the buffer the first draw reads
    };
    const Case cases[] = {
        {"an array's offset", true, [&] { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(80)); }, kLowerTwice,
         3},
        {"an array of normalized integers", true, [&] { g.glVertexAttribPointer(0, 4, GL_INT, GL_TRUE, 0, at(160)); },
         kLowerTwice, 3},
        {"two offsets taken in turn", true,
         [&] {
             // The lower half, the whole target again, then the lower half
             // for the last draw: each draw marks the same words, with
             // other values.
             g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(80));
             g.glDrawElements(GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, nullptr);
             g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(0));
             g.glDrawElements(GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, nullptr);
             g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(80));
         },
         "22222222"
         "22222222"
         "22222222"
         "22222222"
         "44444444"
         "44444444"
         "44444444"
         "44444444",
         3},
        {"an array's offset, then patches", true,
         [&] {
             // The primitive is checked again: no stage takes patches.
             g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(80));
             g.glDrawArrays(GL_PATCHES, 0, 4);
             EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
         },
         kLowerTwice, 3},
        {"an array's offset, then a program", true,
         [&] {
             g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, at(80));
             g.glUseProgram(brighter);
         },
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "33333333"
         "33333333"
         "33333333"
         "33333333",
         3},
        {"viewport", false, [&] { g.glViewport(0, 0, 4, 8); },
         "22221111"
         "22221111"
         "22221111"
         "22221111"
         "22221111"
         "22221111"
         "22221111"
         "22221111"},
        {"viewport, then a vertex buffer", false,
         [&] {
             g.glViewport(0, 0, 4, 8);
             useBuffer(1);
         },
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "22221111"
         "22221111"
         "22221111"
         "22221111"},
        {"a vertex buffer, then sample enables", false,
         [&] {
             useBuffer(1);
             g.glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
             g.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
             g.glEnable(GL_MULTISAMPLE);
         },
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "22222222"
         "22222222"
         "22222222"
         "22222222"},
        {"primitive restart off", true, [&] { g.glDisable(GL_PRIMITIVE_RESTART); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.glUseProgram(p);
        g.glViewport(0, 0, 8, 8);
        g.glEnable(GL_PRIMITIVE_RESTART);
        useBuffer(c.buffer);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        for (int draw = 0; draw < 2; ++draw) {
            if (draw == 1) c.between();
            if (c.elements)
                g.glDrawElements(GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, nullptr);
            else
                g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const std::string got = redQuarters(g);
        if (c.picture) {
            EXPECT_EQ(got, c.picture);
        } else {
            // The lower right corner twice, the upper left once; the
            // diagonal goes to one side or the other.
            EXPECT_EQ(got[7 * 8 + 7], '2') << got;
            EXPECT_EQ(got[0], '1') << got;
            EXPECT_EQ(got.find_first_not_of("12"), std::string::npos) << got;
        }
        g.glDisable(GL_MULTISAMPLE);
    }
}

// The state words of a draw stand on the chip until something changes
// them: a draw with nothing called since the one before sends no state
// words, and a draw after fixed-function calls alone sends only the groups
// they marked. Counted by the pipeline-configuration words every full state
// emission opens with: the first draws of a loop emit in full (the first
// after the clear, the next to find the loop's state), the rest none; the
// pictures stay those of every draw emitted in full.
TEST_F(DrawFlushesEgl, DrawsAfterFixedStateCallsSendOnlyTheirGroups) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::string log;
    constexpr const char* kPlainVertex =
        "#version 140\n"
        "in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    const GLuint p = g.program(kPlainVertex, log);
    ASSERT_NE(p, 0u) << log;
    g.glUseProgram(p);
    GLuint textures[2], fbo = 0;
    g.glGenTextures(2, textures);
    const uint32_t grey = 0xFF808080u;
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &grey);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glUniform1i(g.glGetUniformLocation(p, "image"), 0);
    // A quad over the whole target, as two triangles of elements; the
    // restart index is not among them.
    GLuint vao = 0, buffers[2];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(2, buffers);
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glPrimitiveRestartIndex(7);

    const Kind kinds[] = {
        {"nothing", false, [](const Gl&, uint32_t) {}},
        {"nothing, elements", true, [](const Gl&, uint32_t) {}},
        {"viewport", false, [](const Gl& gl, uint32_t i) { gl.glViewport(0, 0, 8 - int(i & 1), 8); }},
        {"sample mask enable", true,
         [](const Gl& gl, uint32_t i) { (i & 1) ? gl.glEnable(GL_SAMPLE_MASK) : gl.glDisable(GL_SAMPLE_MASK); }},
        {"alpha to coverage enable", true,
         [](const Gl& gl, uint32_t i) {
             (i & 1) ? gl.glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE) : gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
         }},
        {"primitive restart enable", true,
         [](const Gl& gl, uint32_t i) {
             (i & 1) ? gl.glEnable(GL_PRIMITIVE_RESTART) : gl.glDisable(GL_PRIMITIVE_RESTART);
         }},
    };
    constexpr uint32_t kDraws = 16;
    constexpr uint32_t kPipelineConfigWord = 0x41802401;  // the write of Max_Threads_Cfg
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        g.glViewport(0, 0, 8, 8);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const uint32_t first = simGpuSubmissionCount();
        for (uint32_t i = 0; i < kDraws; ++i) {
            if (i) k.change(g, i);
            if (k.elements)
                g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            else
                g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        g.glFlush();
        const dritest::Words words = dritest::sentSince(first).words();
        EXPECT_LE(std::count(words.begin(), words.end(), kPipelineConfigWord), 3) << "of " << kDraws << " draws";
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        uint8_t pixels[8 * 8 * 4] = {};
        g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (uint32_t at = 0; at < 64; ++at) ASSERT_EQ(pixels[at * 4], 0xC0) << "pixel " << at % 8 << "," << at / 8;
        g.glDisable(GL_SAMPLE_MASK);
        g.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        g.glDisable(GL_PRIMITIVE_RESTART);
    }
}

// Element draws with only the format of their attribute set between them
// (its components changed in place, as drawoverhead's attribute rows do)
// keep the vertex range and the index placement the draw before found, as
// long as the element storage's write stamp stands. A write of the indices
// no GL call of this context shows (the GPU's, which moves only the stamp;
// made here through a lock of the storage whose changed mark is then taken
// back) gives the range of the indices as they are, and the draw reads
// them: the left half of the target is drawn first, then the right.
TEST_F(DrawFlushesEgl, DrawsAfterFormatCallsAloneKeepTheirRangeWhileTheIndicesStand) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::string log;
    constexpr const char* kPlainVertex =
        "#version 140\n"
        "in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    const GLuint p = g.program(kPlainVertex, log);
    ASSERT_NE(p, 0u) << log;
    g.glUseProgram(p);
    ASSERT_TRUE(g.bindColourTarget());
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    const uint32_t grey = 0xFF808080u;
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &grey);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glUniform1i(g.glGetUniformLocation(p, "image"), 0);
    // Vertices 0-3 the left half of the target, 4-7 the right half.
    const float halves[] = {-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1,
                            0,  -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, 0,  1, 0, 1};
    const uint16_t left[] = {0, 1, 2, 0, 2, 3}, right[] = {4, 5, 6, 4, 6, 7};
    GLuint vao = 0, buffers[2];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(2, buffers);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof halves, halves, GL_STATIC_DRAW);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof left, left, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glViewport(0, 0, 8, 8);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLContext* gl = EglSession::current();
    HwContext* hw = hwctxOf(gl);
    ASSERT_TRUE(gl && hw);
    const VertexArrayState* arrays = currentVertexArray(gl);
    ASSERT_TRUE(arrays && arrays->elementBuffer);
    auto* elements = static_cast<HwBuffer*>(arrays->elementBuffer->hardware);
    ASSERT_NE(elements, nullptr);

    struct Step {
        const char* what;
        const uint16_t* write;  // written over the indices unseen before the format call, or none
        std::pair<int32_t, int32_t> range;
    };
    const Step steps[] = {
        {"the indices as they stand", nullptr, {0, 4}},
        {"written unseen", right, {4, 8}},
        {"kept after that write", nullptr, {4, 8}},
        {"kept again", nullptr, {4, 8}},
    };
    g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    GLint components = 4;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.write) {
            HwBufferLockRequest lock{elements, HW_LOCK_WRITE, nullptr};
            ASSERT_TRUE(hwBufferLock(hw, &lock));
            memcpy(lock.pointer, s.write, sizeof right);
            HwBufferLockRequest unlock{elements, 0, nullptr};
            hwBufferUnlock(hw, &unlock);
            elements->changed = 0;
        }
        // The same stride and place: only the components change (w reads 1
        // either way).
        components = components == 4 ? 3 : 4;
        g.glVertexAttribPointer(0, components, GL_FLOAT, GL_FALSE, 16, nullptr);
        g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(std::make_pair(gl->draw.first, gl->draw.last), s.range);
    }
    // Both halves drawn: 0.5 + 0.25 of the texture's grey and the constant.
    uint8_t pixels[8 * 8 * 4] = {};
    g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (uint32_t at = 0; at < 64; ++at) ASSERT_EQ(pixels[at * 4], 0xC0) << "pixel " << at % 8 << "," << at / 8;
}

// The simulated GPU counts a draw that writes nothing (its triangle outside
// the view) and runs again unchanged as it counted the first: its
// instructions, its draw and its primitives; a draw that writes pixels is
// carried out every time (additive blending counts each), and one after a
// dispatch that writes its vertex buffer reads what the dispatch wrote.
TEST_F(DrawFlushesEgl, DrawsThatWriteNothingCountAsCarriedOut) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    constexpr const char* kPlain =
        "#version 140\n"
        "in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    constexpr const char* kQuarter =
        "#version 140\n"
        "out vec4 result;\n"
        "void main() { result = vec4(0.25, 0.0, 0.0, 1.0); }\n";
    const GLuint p = g.glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kPlain},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, kQuarter}}) {
        const GLuint sh = g.glCreateShader(type);
        g.glShaderSource(sh, 1, &text, nullptr);
        g.glCompileShader(sh);
        g.glAttachShader(p, sh);
    }
    g.glBindAttribLocation(p, 0, "position");
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.glUseProgram(p);
    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);
    // Buffer 0: a triangle right of the view; buffer 1: one over the whole
    // target.
    GLuint vao = 0, buffers[2];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(2, buffers);
    const float outside[] = {2, -1, 0, 1, 3, -1, 0, 1, 2, 1, 0, 1};
    const float whole[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof outside, outside, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    GLuint query = 0;
    g.glGenQueries(1, &query);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const uint32_t messages = simGpuExecutionMessageCount();

    // One draw alone, then twenty in one submission.
    uint32_t draws = simGpuExecutedDraws();
    uint64_t instructions = simGpuExecutedInstructions();
    g.glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glEndQuery(GL_PRIMITIVES_GENERATED);
    g.glFinish();
    const uint32_t oneDraw = simGpuExecutedDraws() - draws;
    const uint64_t oneDrawInstructions = simGpuExecutedInstructions() - instructions;
    ASSERT_GT(oneDraw, 0u);
    ASSERT_GT(oneDrawInstructions, 0u);
    draws = simGpuExecutedDraws();
    instructions = simGpuExecutedInstructions();
    g.glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    for (int i = 0; i < 20; ++i) g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    g.glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    EXPECT_EQ(primitives, 20u);
    EXPECT_EQ(simGpuExecutedDraws() - draws, 20 * oneDraw);
    EXPECT_EQ(simGpuExecutedInstructions() - instructions, 20 * oneDrawInstructions);

    // Nothing drawn so far; a draw after a dispatch that writes the whole
    // target's triangle into buffer 0 covers every pixel, three times drawn
    // three times blended.
    constexpr const char* kWrite =
        "#version 430\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Vertices { vec4 v[]; };\n"
        "void main() { v[0] = vec4(-1, -1, 0, 1); v[1] = vec4(3, -1, 0, 1); v[2] = vec4(-1, 3, 0, 1); }\n";
    const GLuint writer = g.glCreateProgram();
    const GLuint cs = g.glCreateShader(GL_COMPUTE_SHADER);
    g.glShaderSource(cs, 1, &kWrite, nullptr);
    g.glCompileShader(cs);
    g.glAttachShader(writer, cs);
    g.glLinkProgram(writer);
    g.glGetProgramiv(writer, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glUseProgram(writer);
    g.glDispatchCompute(1, 1, 1);
    g.glMemoryBarrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    g.glUseProgram(p);
    for (int i = 0; i < 3; ++i) g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint8_t pixels[8 * 8 * 4] = {};
    g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (uint32_t at = 0; at < 64; ++at) ASSERT_EQ(pixels[at * 4], 0xC0) << "pixel " << at % 8 << "," << at / 8;
    EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
}

// New contents for the whole of a buffer that draws not yet submitted read
// reach only the draws after them: each draw of three, with no wait
// between them, reads the contents given before it, whether the buffer
// holds the vertices, the elements or a uniform block. The three versions
// cover the left half, the top half and the whole target; with additive
// blending each pixel counts the draws that covered it. None of it cuts a
// submission short.
TEST_F(DrawFlushesEgl, NewContentsForABufferInUseReachOnlyTheLaterDraws) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    constexpr const char* kShifted =
        "#version 140\n"
        "in vec4 position;\n"
        "uniform Block { vec4 shift; };\n"
        "void main() { gl_Position = position + shift; }\n";
    constexpr const char* kQuarter =
        "#version 140\n"
        "out vec4 result;\n"
        "void main() { result = vec4(0.25, 0.0, 0.0, 1.0); }\n";
    const GLuint p = g.glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kShifted},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, kQuarter}}) {
        const GLuint sh = g.glCreateShader(type);
        g.glShaderSource(sh, 1, &text, nullptr);
        g.glCompileShader(sh);
        g.glAttachShader(p, sh);
    }
    g.glBindAttribLocation(p, 0, "position");
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.glUniformBlockBinding(p, g.glGetUniformBlockIndex(p, "Block"), 0);
    g.glUseProgram(p);
    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);

    // Fans of four corners: the left half, the top half, the whole target.
    using Quad = std::array<float, 16>;
    const Quad quads[3] = {{-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1},
                           {-1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1},
                           {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1}};
    GLuint vao = 0, buffers[3];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(3, buffers);
    g.glEnableVertexAttribArray(0);
    const GLuint vertices = buffers[0], elements = buffers[1], uniforms = buffers[2];
    g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);

    struct Case {
        const char* name;
        bool elements;
        std::function<void()> setUp;
        std::function<void(int version)> give;  // the buffer's contents for draw `version`
    };
    const float noShift[4] = {};
    const Case cases[] = {
        {"vertex buffer", false, [] {},
         [&](int v) { g.glBufferData(GL_ARRAY_BUFFER, sizeof(Quad), quads[v].data(), GL_STREAM_DRAW); }},
        {"element buffer", true, [&] { g.glBufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STATIC_DRAW); },
         [&](int v) {
             const uint16_t fan[4] = {uint16_t(4 * v), uint16_t(4 * v + 1), uint16_t(4 * v + 2), uint16_t(4 * v + 3)};
             g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof fan, fan, GL_STREAM_DRAW);
         }},
        {"uniform buffer", false,
         [&] { g.glBufferData(GL_ARRAY_BUFFER, sizeof(Quad), quads[2].data(), GL_STATIC_DRAW); },
         [&](int v) {
             // The whole target moved left by half, up by half, not at all.
             const float shifts[3][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
             g.glBufferData(GL_UNIFORM_BUFFER, sizeof shifts[v], shifts[v], GL_STREAM_DRAW);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.glBindBuffer(GL_ARRAY_BUFFER, vertices);
        g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
        g.glBindBuffer(GL_UNIFORM_BUFFER, uniforms);
        g.glBufferData(GL_UNIFORM_BUFFER, sizeof noShift, noShift, GL_STREAM_DRAW);
        c.setUp();
        g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const uint32_t messages = simGpuExecutionMessageCount();
        const uint32_t mark = simGpuSubmissionCount();
        for (int v = 0; v < 3; ++v) {
            c.give(v);
            if (c.elements)
                g.glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, nullptr);
            else
                g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(dritest::sentSince(mark).subs.size(), 0u) << "submissions before the read";
        const std::string got = redQuarters(g);
        EXPECT_EQ(got, kThreeShifts);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
    }
}

// The same for buffers the draws reach as a storage block and as atomic
// counters, which the draws also write: before each of three draws with no
// wait between, the storage block gets a new shift and the counters start
// again at zero. Each draw reads its own shift (pixels) and counts its
// fragments into its own counters, so the counters read back hold the last
// draw's fragments alone; no submission is cut short before the read.
TEST_F(DrawFlushesEgl, NewContentsForStorageAndCounterBuffersInUseReachOnlyTheLaterDraws) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    constexpr const char* kShifted =
        "#version 430\n"
        "layout(location = 0) in vec4 position;\n"
        "layout(std430, binding = 0) readonly buffer Block { vec4 shift; };\n"
        "void main() { gl_Position = position + shift; }\n";
    constexpr const char* kCounted =
        "#version 430\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint fragments;\n"
        "out vec4 result;\n"
        "void main() { atomicCounterIncrement(fragments); result = vec4(0.25, 0.0, 0.0, 1.0); }\n";
    const GLuint p = g.glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kShifted},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, kCounted}}) {
        const GLuint sh = g.glCreateShader(type);
        g.glShaderSource(sh, 1, &text, nullptr);
        g.glCompileShader(sh);
        g.glAttachShader(p, sh);
    }
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.glUseProgram(p);
    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);

    const float whole[16] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    GLuint vao = 0, buffers[3];
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(3, buffers);
    const GLuint vertices = buffers[0], storage = buffers[1], counters = buffers[2];
    g.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
    g.glEnableVertexAttribArray(0);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    const float noShift[4] = {};
    const uint32_t zero[4] = {};
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, storage);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof noShift, noShift, GL_STREAM_DRAW);
    g.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counters);
    g.glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, zero, GL_STREAM_DRAW);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glFinish();

    const uint32_t messages = simGpuExecutionMessageCount();
    const uint32_t mark = simGpuSubmissionCount();
    // The whole target moved left by half, up by half, not at all.
    const float shifts[3][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    for (int v = 0; v < 3; ++v) {
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof shifts[v], shifts[v], GL_STREAM_DRAW);
        g.glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, zero, GL_STREAM_DRAW);
        g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(dritest::sentSince(mark).subs.size(), 0u) << "submissions before the read";
    const std::string got = redQuarters(g);
    EXPECT_EQ(got, kThreeShifts);
    uint32_t counted[4] = {~0u, ~0u, ~0u, ~0u};
    g.glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof counted, counted);
    EXPECT_EQ(counted[0], 64u) << "the last draw's fragments, counted from the zero it was given";
    EXPECT_EQ(counted[1], 0u);
    EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
}

// A draw whose state has a stage's program rebuilt (a key the program's
// instances are told apart by) or a fixed-function program made anew
// uploads the new code without submitting the draws queued before it: in
// one command buffer, the first of three draws runs with a program that
// passes its fragments, the second with the program rebuilt to drop them
// all, the third with one that passes them again (the first's, or one
// more rebuilt). The draws cover the left half, the top half and the whole
// target with additive blending, so the picture counts the draws that
// passed at each pixel: each ran the code its own state asked for.
TEST_F(DrawFlushesEgl, DrawsWhoseStateRebuildsAProgramSubmitNothingAndRunTheirOwnCode) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    std::string log;
    constexpr const char* kClipped =
        "#version 130\n"
        "void main() { gl_Position = gl_Vertex; gl_ClipDistance[0] = -1.0; }\n";
    constexpr const char* kClipVertex =
        "#version 130\n"
        "void main() { gl_Position = gl_Vertex; gl_ClipVertex = gl_Vertex; }\n";
    constexpr const char* kHalfAlpha =
        "#version 130\n"
        "void main() { gl_FragColor = vec4(0.25, 0.0, 0.0, 0.5); }\n";
    const GLuint clipped = g.program(kClipped, log, kHalfAlpha);
    ASSERT_NE(clipped, 0u) << log;
    const GLuint plain = g.program(kClipVertex, log, kHalfAlpha);
    ASSERT_NE(plain, 0u) << log;

    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);
    // Fans of four corners: the left half, the top half, the whole target.
    const float quads[3][16] = {{-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1},
                                {-1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1},
                                {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1}};
    GLuint vertices = 0;
    g.glGenBuffers(1, &vertices);
    g.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STATIC_DRAW);
    g.glVertexPointer(4, GL_FLOAT, 0, nullptr);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    // No light and no ambient light: a lit colour is black, which adds
    // nothing.
    const float dark[4] = {};
    g.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dark);
    g.glColor4f(0.25f, 0, 0, 1);
    const GLubyte noPixel[128] = {};
    g.glPolygonStipple(noPixel);
    const double behindEveryVertex[4] = {0, 0, 0, -1};
    g.glClipPlane(GL_CLIP_PLANE0, behindEveryVertex);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const auto second = [](GLenum cap) {
        return [cap](const Gl& gl, int v) { v == 1 ? gl.glEnable(cap) : gl.glDisable(cap); };
    };
    struct Case {
        const char* name;
        GLuint program;
        std::function<void(const Gl&, int draw)> state;
    };
    const Case cases[] = {
        {"clip distance enable", clipped, second(GL_CLIP_DISTANCE0)},
        {"user clip plane enable", plain, second(GL_CLIP_PLANE0)},
        {"polygon stipple enable", plain, second(GL_POLYGON_STIPPLE)},
        // Each reference has an instance of its own: three built here.
        {"alpha test reference", plain,
         [](const Gl& gl, int v) {
             const float references[3] = {0.25f, 0.75f, 0.375f};
             gl.glEnable(GL_ALPHA_TEST);
             gl.glAlphaFunc(GL_GREATER, references[v]);
         }},
        {"fixed-function lighting enable", 0, second(GL_LIGHTING)},
    };
    // The second draw's fragments dropped, the others' kept.
    constexpr const char* kFirstAndThird =
        "22221111"
        "22221111"
        "22221111"
        "22221111"
        "22221111"
        "22221111"
        "22221111"
        "22221111";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.glUseProgram(c.program);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const uint32_t messages = simGpuExecutionMessageCount();
        const uint32_t mark = simGpuSubmissionCount();
        for (int v = 0; v < 3; ++v) {
            c.state(g, v);
            g.glDrawArrays(GL_TRIANGLE_FAN, 4 * v, 4);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(dritest::sentSince(mark).subs.size(), 0u) << "submissions before the read";
        EXPECT_EQ(redQuarters(g), kFirstAndThird);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages) << "the simulated GPU stopped";
        g.glDisable(GL_ALPHA_TEST);
    }
}

// A probe loop over a finished target: the first probe copies its pixel, the
// second (nothing written since) the whole target, and every probe after
// them submits nothing and copies nothing. Each way of writing the target
// between probe loops (a draw with no state changed since the last one, a
// clear of part of it, a texel upload into its texture) has the next probe
// copy again: every probe answers the target as the write left it.
TEST_F(DrawFlushesEgl, ProbesOfATargetNothingWroteSinceSubmitNothingAndSeeEveryWrite) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::string log;
    constexpr const char* kPlain =
        "#version 140\n"
        "in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    constexpr const char* kQuarter =
        "#version 140\n"
        "out vec4 result;\n"
        "void main() { result = vec4(0.25, 0.0, 0.0, 1.0); }\n";
    const GLuint program = g.program(kPlain, log, kQuarter);
    ASSERT_NE(program, 0u) << log;
    g.glUseProgram(program);
    ASSERT_TRUE(g.bindColourTarget());
    g.glViewport(0, 0, 8, 8);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);
    const float whole[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    GLuint vao = 0, buffer = 0;
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const auto scissoredClear = [](const Gl& gl) {
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, 4, 8);
        gl.glClearColor(0.75f, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_SCISSOR_TEST);
    };
    const auto texelUpload = [](const Gl& gl) {
        const uint8_t red[2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255};
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 6, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
        // The upload's own copy lands here, apart from the probes' copies.
        gl.glFinish();
    };
    const auto draw = [](const Gl& gl) { gl.glDrawArrays(GL_TRIANGLES, 0, 3); };
    // A clear the CPU makes through a lock of the target's memory, not a
    // command of the GPU's.
    HwContext* hw = hwctxOf(EglSession::current());
    ASSERT_NE(hw, nullptr);
    const auto cpuClear = [hw](const Gl& gl) {
        hw->part.server.options.UseCPUClearViews = 1;
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(4, 0, 4, 8);
        gl.glClearColor(0.5f, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_SCISSOR_TEST);
        hw->part.server.options.UseCPUClearViews = 0;
        // The lock's own copies land here, apart from the probes' copies.
        gl.glFinish();
    };
    struct Case {
        const char* name;
        std::function<void(const Gl&)> write;
        const char* expected;  // red in quarters, the top row first
    };
    const Case cases[] = {
        {"a draw", draw,
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "11111111"
         "11111111"},
        {"the same draw again, nothing changed", draw,
         "22222222"
         "22222222"
         "22222222"
         "22222222"
         "22222222"
         "22222222"
         "22222222"
         "22222222"},
        {"a clear of the left half", scissoredClear,
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"},
        {"a texel upload into the bottom row", texelUpload,
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332222"
         "33332244"},
        {"a draw after the upload", draw,
         "44443333"
         "44443333"
         "44443333"
         "44443333"
         "44443333"
         "44443333"
         "44443333"
         "44443344"},
        {"a clear of the right half the CPU makes", cpuClear,
         "44442222"
         "44442222"
         "44442222"
         "44442222"
         "44442222"
         "44442222"
         "44442222"
         "44442222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(g);
        std::string got;
        uint32_t copies = simGpuExecuted2DCopies(), submissions = 0;
        for (int y = 7; y >= 0; --y)
            for (int x = 0; x < 8; ++x) {
                // Two probes in, the target is copied whole.
                if (got.size() == 2) {
                    EXPECT_EQ(simGpuExecuted2DCopies() - copies, 2u);
                    copies = simGpuExecuted2DCopies();
                    submissions = simGpuSubmissionCount();
                }
                uint8_t pixel[4] = {};
                g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
                got += char('0' + (pixel[0] + 32) / 64);
            }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(simGpuExecuted2DCopies(), copies);
        EXPECT_EQ(simGpuSubmissionCount(), submissions);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
