// Queries on the chip, through libgbm and EGL in a GL 4.5 core context: the
// simulated GPU copies its counter registers at a query's begin and end, and
// the results read back are computed from those copies as each target
// wants; conditional rendering turns the draws' predicate on and off, and the
// simulated GPU runs or skips the predicated draws by the query's count.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/chip/hw_register_list.h"
#include "core/chip/hwm_query.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/name_table.h"
#include "gl/hw/hw_query.h"
#include "gl/objects/conditional_render.h"
#include "gl/objects/query_object.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// Whether a span in nanoseconds is a whole number of the stepped clock's
// steps of 27 MHz ticks (each 37,037.04 ns), up to the nanosecond each
// converted end rounds off.
bool wholeClockSteps(uint64_t ns) {
    const double stepNs = double(kSimGpuClockStep) * 1000.0 / double(kSimGpuClockMHz);
    const double steps = double(ns) / stepNs;
    const double nearest = double(uint64_t(steps + 0.5));
    return nearest >= 1.0 && std::fabs(double(ns) - nearest * stepNs) <= 1.0;
}

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLBEGINQUERYPROC, glBeginQuery);
    GL_PROC(PFNGLENDQUERYPROC, glEndQuery);
    GL_PROC(PFNGLBEGINQUERYINDEXEDPROC, glBeginQueryIndexed);
    GL_PROC(PFNGLENDQUERYINDEXEDPROC, glEndQueryIndexed);
    GL_PROC(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv);
    GL_PROC(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v);
    GL_PROC(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv);
    GL_PROC(decltype(&::glFlush), glFlush);
    GL_PROC(PFNGLDELETEQUERIESPROC, glDeleteQueries);
    GL_PROC(PFNGLQUERYCOUNTERPROC, glQueryCounter);
    GL_PROC(PFNGLGETINTEGER64VPROC, glGetInteger64v);
    GL_PROC(PFNGLBEGINCONDITIONALRENDERPROC, glBeginConditionalRender);
    GL_PROC(PFNGLENDCONDITIONALRENDERPROC, glEndConditionalRender);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(decltype(&::glDrawArrays), glDrawArrays);
    GL_PROC(decltype(&::glFinish), glFinish);
    GL_PROC(decltype(&::glClearColor), glClearColor);
    GL_PROC(decltype(&::glClear), glClear);
    GL_PROC(decltype(&::glReadPixels), glReadPixels);
    GL_PROC(decltype(&::glGenTextures), glGenTextures);
    GL_PROC(decltype(&::glBindTexture), glBindTexture);
    GL_PROC(decltype(&::glTexImage2D), glTexImage2D);
    GL_PROC(decltype(&::glCopyTexSubImage2D), glCopyTexSubImage2D);
    GL_PROC(decltype(&::glGetTexImage), glGetTexImage);
    GL_PROC(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
};

class HwQueries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        simGpuClearCounterRegisters();
    }
    void TearDown() override {
        simGpuClearCounterRegisters();
        dritest::EglSessionTest::TearDown();
    }
    QueryObject* object(GLuint id) {
        void* found = nullptr;
        if (!nameTableLookup(context, context->names.queries, id, &found)) return nullptr;
        return static_cast<QueryObject*>(found);
    }
    HwQuery* record(GLuint id) {
        QueryObject* query = object(id);
        return query ? static_cast<HwQuery*>(query->hw) : nullptr;
    }
    // Begins a query with the samples-passed register at `before`, submits,
    // and ends it with the register at `after`.
    void count(const Gl& g, GLenum target, GLuint id, uint32_t before, uint32_t after) {
        const auto reg = hwreg::Csp_Samples_Passed;
        simGpuSetCounterRegister(reg.block, reg.offset, before);
        g.glBeginQuery(target, id);
        g.glFlush();
        simGpuSetCounterRegister(reg.block, reg.offset, after);
        g.glEndQuery(target);
    }
    // A program drawing one triangle over the whole target in green.
    static void useGreenTriangleProgram(const Gl& g) {
        GLuint vertexArray = 0;
        const char* texts[2] = {
            "#version 330 core\n"
            "void main() { gl_Position = vec4(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0,"
            " 0.0, 1.0); }\n",
            "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"};
        const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
        const GLuint program = g.glCreateProgram();
        for (int i = 0; i < 2; ++i) {
            const GLuint shader = g.glCreateShader(types[i]);
            g.glShaderSource(shader, 1, &texts[i], nullptr);
            g.glCompileShader(shader);
            g.glAttachShader(program, shader);
        }
        g.glLinkProgram(program);
        g.glUseProgram(program);
        g.glGenVertexArrays(1, &vertexArray);
        g.glBindVertexArray(vertexArray);
    }
    static uint32_t pixelAt(const Gl& g, int x, int y) {
        uint8_t p[4] = {};
        g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    GLContext* context = nullptr;
};

// A query whose end copy has not landed is not available: with the
// submission that carries the end refused by the kernel, the availability
// read (which flushes and waits) answers 0.
TEST_F(HwQueries, AQueryNotCompleteReadsUnavailable) {
    const Gl g;
    GLuint id = 0;
    g.glGenQueries(1, &id);
    count(g, GL_SAMPLES_PASSED, id, 100, 350);
    simGpuFailCall("qvRender", 1, -1);
    GLuint available = 7;
    g.glGetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(available, 0u);
}

TEST_F(HwQueries, ResultsComeFromTheCounterCopies) {
    const Gl g;
    GLuint ids[4] = {};
    g.glGenQueries(4, ids);
    GLuint value = 0;
    count(g, GL_SAMPLES_PASSED, ids[0], 100, 350);
    g.glGetQueryObjectuiv(ids[0], GL_QUERY_RESULT, &value);
    EXPECT_EQ(value, 250u);
    g.glGetQueryObjectuiv(ids[0], GL_QUERY_RESULT_AVAILABLE, &value);
    EXPECT_EQ(value, 1u);
    count(g, GL_ANY_SAMPLES_PASSED, ids[1], 7, 9);
    g.glGetQueryObjectuiv(ids[1], GL_QUERY_RESULT, &value);
    EXPECT_EQ(value, 1u);
    count(g, GL_ANY_SAMPLES_PASSED_CONSERVATIVE, ids[2], 7, 9);
    g.glGetQueryObjectuiv(ids[2], GL_QUERY_RESULT, &value);
    EXPECT_EQ(value, 1u);  // GL_TRUE, not the sample count
    GLint target = 0;
    g.glGetQueryObjectiv(ids[2], GL_QUERY_TARGET, &target);
    EXPECT_EQ(target, GL_ANY_SAMPLES_PASSED_CONSERVATIVE);

    g.glBeginQuery(GL_TIME_ELAPSED, ids[3]);
    g.glFlush();
    g.glEndQuery(GL_TIME_ELAPSED);
    GLuint64 elapsed = 0;
    g.glGetQueryObjectui64v(ids[3], GL_QUERY_RESULT, &elapsed);
    EXPECT_GT(elapsed, 0u);
    EXPECT_TRUE(wholeClockSteps(elapsed)) << elapsed << " ns: the stepped 27 MHz clock in nanoseconds";
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A time stamp (glQueryCounter, and glGetInteger64v(GL_TIMESTAMP) through
// the context's own query) is the GPU clock copied when the chip reaches
// it: each one later than the one before, never the empty item's 0.
TEST_F(HwQueries, TimeStampsCopyTheClockWhereTheyAreWritten) {
    const Gl g;
    GLuint ids[2] = {};
    g.glGenQueries(2, ids);
    GLuint64 stamps[3] = {};
    for (int k = 0; k < 2; ++k) {
        g.glQueryCounter(ids[k], GL_TIMESTAMP);
        g.glGetQueryObjectui64v(ids[k], GL_QUERY_RESULT, &stamps[k]);
    }
    GLint64 now = 0;
    g.glGetInteger64v(GL_TIMESTAMP, &now);
    stamps[2] = GLuint64(now);
    EXPECT_GT(stamps[0], 0u);
    EXPECT_GT(stamps[1], stamps[0]);
    EXPECT_GT(stamps[2], stamps[1]);
    EXPECT_TRUE(wholeClockSteps(stamps[1] - stamps[0])) << "the stepped 27 MHz clock in nanoseconds";
    // Written again, a counter takes the clock again.
    g.glQueryCounter(ids[0], GL_TIMESTAMP);
    GLuint64 again = 0;
    g.glGetQueryObjectui64v(ids[0], GL_QUERY_RESULT, &again);
    EXPECT_GT(again, stamps[2]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glDeleteQueries(2, ids);
}

// The stream queries answer from the stream counters the GPU copies: the
// primitives written of stream n from its written count, primitives
// generated from the GPC counter.
TEST_F(HwQueries, StreamQueriesAnswerFromTheGpusCounters) {
    const Gl g;
    struct Case {
        const char* what;
        GLenum target;
        GLuint stream;
        HwRegister counter;
        uint32_t before, after;
    } cases[] = {
        {"written, stream 0", GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 0, hwreg::Xfb_Stream_Counters.at(0), 3, 10},
        {"written, stream 2", GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 2, hwreg::Xfb_Stream_Counters.at(2), 40, 41},
        {"generated", GL_PRIMITIVES_GENERATED, 0, hwmGpcCounter(8), 5, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simGpuClearCounterRegisters();
        GLuint id = 0;
        g.glGenQueries(1, &id);
        simGpuSetCounterRegister(c.counter.block, c.counter.offset, c.before);
        g.glBeginQueryIndexed(c.target, c.stream, id);
        g.glFlush();
        simGpuSetCounterRegister(c.counter.block, c.counter.offset, c.after);
        g.glEndQueryIndexed(c.target, c.stream);
        GLuint value = 0;
        g.glGetQueryObjectuiv(id, GL_QUERY_RESULT, &value);
        EXPECT_EQ(value, c.after - c.before);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glDeleteQueries(1, &id);
    }
}

// A query begun again under another target gets a new core record of the
// new type; under the same target it keeps its record.
TEST_F(HwQueries, ATargetChangeRemakesTheCoreQuery) {
    const Gl g;
    GLuint id = 0;
    g.glGenQueries(1, &id);
    count(g, GL_SAMPLES_PASSED, id, 0, 5);
    HwQuery* first = record(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->core.type, HWM_QUERY_OCCLUSION);
    count(g, GL_SAMPLES_PASSED, id, 0, 6);
    EXPECT_EQ(record(id), first);
    g.glDeleteQueries(1, &id);
    g.glGenQueries(1, &id);
    g.glBeginQuery(GL_PRIMITIVES_GENERATED, id);
    g.glEndQuery(GL_PRIMITIVES_GENERATED);
    ASSERT_NE(record(id), nullptr);
    EXPECT_EQ(record(id)->core.type, HWM_QUERY_PRIMITIVES_GENERATED);
    EXPECT_EQ(record(id)->target, GLenum(GL_PRIMITIVES_GENERATED));
}

TEST_F(HwQueries, ConditionalRenderingSetsAndClearsThePredicate) {
    const Gl g;
    GLuint id = 0;
    g.glGenQueries(1, &id);
    count(g, GL_SAMPLES_PASSED, id, 0, 3);
    CIL2Server_v7q& server = hwctxOf(context)->part.server;
    // The conditional-render objects' begin, as its entry calls it.
    implBeginConditionalRender(context, id, GL_QUERY_NO_WAIT_INVERTED, object(id));
    EXPECT_EQ(server.predicationEnabled, 1u);
    ASSERT_NE(record(id), nullptr);
    EXPECT_EQ(record(id)->core.flags & 0x03, 0x03);  // in use, no wait
    implEndConditionalRender(context);
    EXPECT_EQ(server.predicationEnabled, 0u);
    EXPECT_EQ(record(id)->core.flags & 0x03, 0x00);
    implBeginConditionalRender(context, id, GL_QUERY_WAIT, object(id));
    EXPECT_EQ(record(id)->core.flags & 0x03, 0x01);
    implEndConditionalRender(context);
}

// A draw under conditional rendering runs on the chip or is left out by it
// as the query's count and the mode say: a count of zero skips the draw, any
// other runs it, and the inverted modes the other way round. The draw after
// conditional rendering ends always runs.
TEST_F(HwQueries, ConditionalRenderingRunsOrSkipsTheDrawByTheCount) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    useGreenTriangleProgram(g);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const struct {
        uint32_t samples;
        GLenum mode;
        bool runs;
    } cases[] = {
        {0, GL_QUERY_WAIT, false},          {7, GL_QUERY_WAIT, true},     {0, GL_QUERY_WAIT_INVERTED, true},
        {7, GL_QUERY_WAIT_INVERTED, false}, {0, GL_QUERY_NO_WAIT, false}, {7, GL_QUERY_BY_REGION_WAIT, true},
    };
    GLuint id = 0;
    g.glGenQueries(1, &id);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, mode 0x" << std::hex << c.mode);
        count(g, GL_SAMPLES_PASSED, id, 100, 100 + c.samples);
        g.glFinish();
        const uint32_t drawn = simGpuExecutedDraws(), skipped = simGpuSkippedDraws();
        g.glBeginConditionalRender(id, c.mode);
        g.glDrawArrays(GL_TRIANGLES, 0, 3);
        g.glEndConditionalRender();
        // Outside conditional rendering every draw runs.
        g.glDrawArrays(GL_TRIANGLES, 0, 3);
        g.glFinish();
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(simGpuExecutedDraws() - drawn, c.runs ? 2u : 1u);
        EXPECT_EQ(simGpuSkippedDraws() - skipped, c.runs ? 0u : 1u);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// A clear is a rendering command: conditional rendering keeps or discards it
// by the query's count and the mode, as it does a draw.
TEST_F(HwQueries, ConditionalRenderingKeepsOrDiscardsAClear) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    const struct {
        uint32_t samples;
        GLenum mode;
        bool runs;
    } cases[] = {
        {0, GL_QUERY_WAIT, false},
        {7, GL_QUERY_WAIT, true},
        {0, GL_QUERY_WAIT_INVERTED, true},
        {7, GL_QUERY_WAIT_INVERTED, false},
        {0, GL_QUERY_BY_REGION_NO_WAIT, false},
    };
    GLuint id = 0;
    g.glGenQueries(1, &id);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, mode 0x" << std::hex << c.mode);
        g.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        count(g, GL_SAMPLES_PASSED, id, 100, 100 + c.samples);
        g.glBeginConditionalRender(id, c.mode);
        g.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glEndConditionalRender();
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(pixelAt(g, 5, 5), c.runs ? 0xFF0000FFu : 0x0000FFFFu);
    }
}

// A blit is a rendering command too: between two RGBA8 framebuffers, which
// the copy engine serves unpredicated, a discarded blit left its copy made.
TEST_F(HwQueries, ConditionalRenderingKeepsOrDiscardsABlit) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    GLuint framebuffers[2] = {}, renderbuffers[2] = {};
    g.glGenFramebuffers(2, framebuffers);
    g.glGenRenderbuffers(2, renderbuffers);
    for (int k = 0; k < 2; ++k) {
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
        g.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[k]);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[k]);
    }
    const struct {
        uint32_t samples;
        GLenum mode;
        bool runs;
    } cases[] = {
        {0, GL_QUERY_WAIT, false},
        {7, GL_QUERY_WAIT, true},
        {0, GL_QUERY_WAIT_INVERTED, true},
        {0, GL_QUERY_BY_REGION_NO_WAIT, false},
    };
    GLuint id = 0;
    g.glGenQueries(1, &id);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, mode 0x" << std::hex << c.mode);
        // The source red, the destination blue.
        for (int k = 0; k < 2; ++k) {
            g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
            g.glClearColor(k ? 0.0f : 1.0f, 0.0f, k ? 1.0f : 0.0f, 1.0f);
            g.glClear(GL_COLOR_BUFFER_BIT);
        }
        count(g, GL_SAMPLES_PASSED, id, 100, 100 + c.samples);
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        g.glBeginConditionalRender(id, c.mode);
        g.glBlitFramebuffer(0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g.glEndConditionalRender();
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
        EXPECT_EQ(pixelAt(g, 5, 5), c.runs ? 0xFF0000FFu : 0x0000FFFFu);
    }
}

// The predicate is the count the query had when conditional rendering
// began: a new begin of the same query right after, before anything was
// submitted, does not take back a draw it let through.
TEST_F(HwQueries, ARebegunQueryDoesNotChangeTheEarlierConditionalDraw) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    useGreenTriangleProgram(g);
    GLuint id = 0;
    g.glGenQueries(1, &id);
    count(g, GL_SAMPLES_PASSED, id, 100, 107);
    g.glFinish();
    const uint32_t drawn = simGpuExecutedDraws(), skipped = simGpuSkippedDraws();
    g.glBeginConditionalRender(id, GL_QUERY_WAIT);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glEndConditionalRender();
    // Counted again over nothing (the counter moves only with the draw
    // before the begin): the next conditional draw is skipped.
    g.glBeginQuery(GL_SAMPLES_PASSED, id);
    g.glEndQuery(GL_SAMPLES_PASSED);
    g.glBeginConditionalRender(id, GL_QUERY_WAIT);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glEndConditionalRender();
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(simGpuExecutedDraws() - drawn, 1u);
    EXPECT_EQ(simGpuSkippedDraws() - skipped, 1u);
}

// Texture copies and mipmap chains are not rendering commands: a
// conditional render that discards its draws leaves them to run.
TEST_F(HwQueries, TextureCopiesAndMipmapsRunUnderADiscardingConditionalRender) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    g.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    for (GLuint t : textures) {
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    }
    GLuint id = 0;
    g.glGenQueries(1, &id);
    count(g, GL_SAMPLES_PASSED, id, 100, 100);
    g.glBeginConditionalRender(id, GL_QUERY_WAIT);
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 8, 8);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glGenerateMipmap(GL_TEXTURE_2D);
    g.glEndConditionalRender();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> texels(8 * 8 * 4, 0x11);
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels[0], 0x00);
    EXPECT_EQ(texels[1], 0xFF) << "the copy from the green window ran";
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    for (GLint level = 1; level <= 3; ++level) {
        std::fill(texels.begin(), texels.end(), 0x11);
        g.glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels[0], 0xFF) << "level " << level;
        EXPECT_EQ(texels[1], 0x00) << "level " << level;
    }
}

}  // namespace
