// The sync-object entries and the later query and transform-feedback
// entries (created queries, counters, query buffers, conditional render,
// the named buffer bindings and object queries) as a GL 4.5 core
// application calls them through libgbm and EGL: errors and values in
// tables, and the checks an unchecked context still survives.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

GLenum error() { return glProcOf<PFNGLGETERRORPROC>("glGetError")(); }

struct Gl {
    PFNGLFENCESYNCPROC fence = glProcOf<PFNGLFENCESYNCPROC>("glFenceSync");
    PFNGLISSYNCPROC isSync = glProcOf<PFNGLISSYNCPROC>("glIsSync");
    PFNGLDELETESYNCPROC deleteSync = glProcOf<PFNGLDELETESYNCPROC>("glDeleteSync");
    PFNGLCLIENTWAITSYNCPROC clientWait = glProcOf<PFNGLCLIENTWAITSYNCPROC>("glClientWaitSync");
    PFNGLWAITSYNCPROC wait = glProcOf<PFNGLWAITSYNCPROC>("glWaitSync");
    PFNGLGETSYNCIVPROC getSynciv = glProcOf<PFNGLGETSYNCIVPROC>("glGetSynciv");
    PFNGLGENQUERIESPROC genQueries = glProcOf<PFNGLGENQUERIESPROC>("glGenQueries");
    PFNGLCREATEQUERIESPROC createQueries = glProcOf<PFNGLCREATEQUERIESPROC>("glCreateQueries");
    PFNGLBEGINQUERYPROC beginQuery = glProcOf<PFNGLBEGINQUERYPROC>("glBeginQuery");
    PFNGLENDQUERYPROC endQuery = glProcOf<PFNGLENDQUERYPROC>("glEndQuery");
    PFNGLQUERYCOUNTERPROC counter = glProcOf<PFNGLQUERYCOUNTERPROC>("glQueryCounter");
    PFNGLGETQUERYOBJECTUI64VPROC objectui64 = glProcOf<PFNGLGETQUERYOBJECTUI64VPROC>("glGetQueryObjectui64v");
    PFNGLGETQUERYBUFFEROBJECTUIVPROC bufferObjectuiv =
        glProcOf<PFNGLGETQUERYBUFFEROBJECTUIVPROC>("glGetQueryBufferObjectuiv");
    PFNGLBEGINCONDITIONALRENDERPROC beginConditional =
        glProcOf<PFNGLBEGINCONDITIONALRENDERPROC>("glBeginConditionalRender");
    PFNGLENDCONDITIONALRENDERPROC endConditional = glProcOf<PFNGLENDCONDITIONALRENDERPROC>("glEndConditionalRender");
    PFNGLCREATEBUFFERSPROC createBuffers = glProcOf<PFNGLCREATEBUFFERSPROC>("glCreateBuffers");
    PFNGLNAMEDBUFFERDATAPROC namedBufferData = glProcOf<PFNGLNAMEDBUFFERDATAPROC>("glNamedBufferData");
    PFNGLGENTRANSFORMFEEDBACKSPROC genXfb = glProcOf<PFNGLGENTRANSFORMFEEDBACKSPROC>("glGenTransformFeedbacks");
    PFNGLCREATETRANSFORMFEEDBACKSPROC createXfb =
        glProcOf<PFNGLCREATETRANSFORMFEEDBACKSPROC>("glCreateTransformFeedbacks");
    PFNGLTRANSFORMFEEDBACKBUFFERBASEPROC xfbBase =
        glProcOf<PFNGLTRANSFORMFEEDBACKBUFFERBASEPROC>("glTransformFeedbackBufferBase");
    PFNGLTRANSFORMFEEDBACKBUFFERRANGEPROC xfbRange =
        glProcOf<PFNGLTRANSFORMFEEDBACKBUFFERRANGEPROC>("glTransformFeedbackBufferRange");
    PFNGLGETTRANSFORMFEEDBACKIVPROC xfbiv = glProcOf<PFNGLGETTRANSFORMFEEDBACKIVPROC>("glGetTransformFeedbackiv");
    PFNGLGETTRANSFORMFEEDBACKI_VPROC xfbi = glProcOf<PFNGLGETTRANSFORMFEEDBACKI_VPROC>("glGetTransformFeedbacki_v");
    PFNGLGETTRANSFORMFEEDBACKI64_VPROC xfbi64 =
        glProcOf<PFNGLGETTRANSFORMFEEDBACKI64_VPROC>("glGetTransformFeedbacki64_v");
};

class SyncEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    GLContext* context = nullptr;
};

struct Call {
    const char* what;
    std::function<void()> call;
    GLenum error;
};

void run(const Call* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        cases[i].call();
        EXPECT_EQ(error(), cases[i].error) << cases[i].what;
    }
}

TEST_F(SyncEntries, FencesWaitsAndProperties) {
    const Gl g;
    GLsync sync = g.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(g.isSync(sync), GL_TRUE);
    // A handle glFenceSync never returned: the name in its low half, bits
    // above it set. It names nothing.
    GLsync forged = reinterpret_cast<GLsync>(uintptr_t(sync) | (uint64_t(1) << 32));
    EXPECT_EQ(g.isSync(forged), GL_FALSE);
    GLsizei length = -1;
    GLint value = -1;
    const Call cases[] = {
        {"condition", [&] { EXPECT_EQ(g.fence(GL_SYNC_STATUS, 0), nullptr); }, GL_INVALID_ENUM},
        {"flags", [&] { EXPECT_EQ(g.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 1), nullptr); }, GL_INVALID_VALUE},
        {"client wait flags", [&] { EXPECT_EQ(g.clientWait(sync, 2, 0), GLenum(GL_WAIT_FAILED)); }, GL_INVALID_VALUE},
        {"client wait null", [&] { EXPECT_EQ(g.clientWait(nullptr, 0, 0), GLenum(GL_WAIT_FAILED)); }, GL_INVALID_VALUE},
        {"client wait forged", [&] { g.clientWait(forged, 0, 0); }, GL_INVALID_VALUE},
        {"server wait timeout", [&] { g.wait(sync, 0, 0); }, GL_INVALID_VALUE},
        {"server wait", [&] { g.wait(sync, 0, GL_TIMEOUT_IGNORED); }, GL_NO_ERROR},
        {"delete null", [&] { g.deleteSync(nullptr); }, GL_NO_ERROR},
        {"delete forged", [&] { g.deleteSync(forged); }, GL_INVALID_VALUE},
        {"properties of null", [&] { g.getSynciv(nullptr, GL_OBJECT_TYPE, 1, &length, &value); }, GL_INVALID_VALUE},
        {"unknown property", [&] { g.getSynciv(sync, GL_TEXTURE_2D, 1, &length, &value); }, GL_INVALID_ENUM},
        {"bufSize 0 writes nothing", [&] { g.getSynciv(sync, GL_OBJECT_TYPE, 0, &length, &value); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(g.isSync(sync), GL_TRUE);  // the forged delete left it

    struct Property {
        GLenum pname;
        GLint expected;
    };
    const Property properties[] = {
        {GL_OBJECT_TYPE, GL_SYNC_FENCE}, {GL_SYNC_CONDITION, GL_SYNC_GPU_COMMANDS_COMPLETE}, {GL_SYNC_FLAGS, 0}};
    for (const Property& p : properties) {
        length = -1;
        g.getSynciv(sync, p.pname, 1, &length, &value);
        EXPECT_EQ(length, 1);
        EXPECT_EQ(value, p.expected) << std::hex << p.pname;
    }
    const GLenum waited = g.clientWait(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << std::hex << waited;
    g.getSynciv(sync, GL_SYNC_STATUS, 1, nullptr, &value);
    EXPECT_EQ(value, GL_SIGNALED);
    g.deleteSync(sync);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g.isSync(sync), GL_FALSE);

    // A fence complete before the first wait was already signalled, whatever
    // the timeout (applications poll with zero and test for this answer).
    for (const GLuint64 timeout : {GLuint64(0), GLuint64(1000000000ull)}) {
        GLsync done = g.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glProcOf<PFNGLFINISHPROC>("glFinish")();
        EXPECT_EQ(g.clientWait(done, 0, timeout), GLenum(GL_ALREADY_SIGNALED)) << timeout;
        g.deleteSync(done);
    }
}

TEST_F(SyncEntries, CreatedQueriesCountersAndConditionalRender) {
    const Gl g;
    GLuint ids[3] = {};
    g.genQueries(3, ids);
    GLuint created = 0;
    GLuint buffer = 0;
    g.createBuffers(1, &buffer);
    g.namedBufferData(buffer, 16, nullptr, GL_STATIC_DRAW);
    const Call cases[] = {
        {"create null ids", [&] { g.createQueries(GL_SAMPLES_PASSED, -1, nullptr); }, GL_NO_ERROR},
        {"create negative", [&] { g.createQueries(GL_SAMPLES_PASSED, -1, &created); }, GL_INVALID_VALUE},
        {"create vertices submitted", [&] { g.createQueries(GL_VERTICES_SUBMITTED, 1, &created); }, GL_INVALID_ENUM},
        {"create", [&] { g.createQueries(GL_TIME_ELAPSED, 1, &created); }, GL_NO_ERROR},
        {"counter target", [&] { g.counter(ids[0], GL_TIME_ELAPSED); }, GL_INVALID_ENUM},
        {"counter on name 0", [&] { g.counter(0, GL_TIMESTAMP); }, GL_INVALID_OPERATION},
        {"counter on a timer query", [&] { g.counter(created, GL_TIMESTAMP); }, GL_INVALID_OPERATION},
        {"counter", [&] { g.counter(ids[0], GL_TIMESTAMP); }, GL_NO_ERROR},
        {"conditional mode", [&] { g.beginConditional(ids[0], GL_QUERY_WAIT - 1); }, GL_INVALID_ENUM},
        {"conditional without object", [&] { g.beginConditional(ids[2], GL_QUERY_WAIT); }, GL_INVALID_VALUE},
        {"conditional on a timestamp", [&] { g.beginConditional(ids[0], GL_QUERY_WAIT); }, GL_INVALID_OPERATION},
        {"begin occlusion", [&] { g.beginQuery(GL_SAMPLES_PASSED, ids[1]); }, GL_NO_ERROR},
        {"conditional on a counting query", [&] { g.beginConditional(ids[1], GL_QUERY_WAIT); }, GL_INVALID_OPERATION},
        {"create while occlusion counts", [&] { g.createQueries(GL_SAMPLES_PASSED, 1, &created); }, GL_NO_ERROR},
        {"counter on a counting name", [&] { g.counter(ids[1], GL_TIMESTAMP); }, GL_INVALID_OPERATION},
        {"end occlusion", [&] { g.endQuery(GL_SAMPLES_PASSED); }, GL_NO_ERROR},
        {"conditional", [&] { g.beginConditional(ids[1], GL_QUERY_NO_WAIT); }, GL_NO_ERROR},
        {"second conditional", [&] { g.beginConditional(ids[1], GL_QUERY_NO_WAIT); }, GL_INVALID_OPERATION},
        {"end conditional", [&] { g.endConditional(); }, GL_NO_ERROR},
        {"query buffer without object", [&] { g.bufferObjectuiv(ids[1], 999, GL_QUERY_RESULT, 0); },
         GL_INVALID_OPERATION},
        {"query buffer negative offset", [&] { g.bufferObjectuiv(ids[1], buffer, GL_QUERY_RESULT, -4); },
         GL_INVALID_VALUE},
        {"query buffer past the end", [&] { g.bufferObjectuiv(ids[1], buffer, GL_QUERY_RESULT, 16); },
         GL_INVALID_OPERATION},
        {"query buffer", [&] { g.bufferObjectuiv(ids[1], buffer, GL_QUERY_RESULT, 12); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);
    GLuint64 stamp = 0;
    g.objectui64(ids[0], GL_QUERY_RESULT_AVAILABLE, &stamp);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

TEST_F(SyncEntries, NamedTransformFeedbackBindingsAndQueries) {
    const Gl g;
    GLuint xfb = 0, generated = 0, buffer = 0;
    g.createXfb(1, &xfb);
    g.genXfb(1, &generated);
    g.createBuffers(1, &buffer);
    g.namedBufferData(buffer, 256, nullptr, GL_STATIC_DRAW);
    GLint value = -1;
    GLint64 value64 = -1;
    const Call cases[] = {
        {"create negative", [&] { g.createXfb(-1, &generated); }, GL_INVALID_VALUE},
        {"base on a name never generated", [&] { g.xfbBase(777, 0, buffer); }, GL_INVALID_OPERATION},
        {"base with a buffer never generated", [&] { g.xfbBase(xfb, 0, 777); }, GL_INVALID_VALUE},
        {"base past the bindings", [&] { g.xfbBase(xfb, 4, buffer); }, GL_INVALID_VALUE},
        {"range offset not a multiple of 4", [&] { g.xfbRange(0, 0, buffer, 2, 16); }, GL_INVALID_VALUE},
        {"range size 0", [&] { g.xfbRange(0, 0, buffer, 0, 0); }, GL_INVALID_VALUE},
        {"range", [&] { g.xfbRange(xfb, 1, buffer, 16, 32); }, GL_NO_ERROR},
        {"range on the default object", [&] { g.xfbRange(0, 2, buffer, 8, 4); }, GL_NO_ERROR},
        {"query a name never generated", [&] { g.xfbiv(777, GL_TRANSFORM_FEEDBACK_ACTIVE, &value); },
         GL_INVALID_OPERATION},
        {"query a name without object", [&] { g.xfbiv(generated, GL_TRANSFORM_FEEDBACK_ACTIVE, &value); },
         GL_INVALID_OPERATION},
        {"query pname", [&] { g.xfbiv(xfb, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &value); }, GL_INVALID_ENUM},
        {"indexed pname", [&] { g.xfbi(xfb, GL_TRANSFORM_FEEDBACK_ACTIVE, 0, &value); }, GL_INVALID_ENUM},
        {"indexed past the bindings", [&] { g.xfbi(xfb, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 4, &value); },
         GL_INVALID_VALUE},
        {"64-bit pname", [&] { g.xfbi64(xfb, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, &value64); }, GL_INVALID_ENUM},
        {"null output", [&] { g.xfbiv(xfb, GL_TRANSFORM_FEEDBACK_ACTIVE, nullptr); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);
    struct Read {
        GLuint xfb;
        GLenum pname;
        GLuint index;
        GLint64 expected;
    };
    const Read reads[] = {
        {xfb, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1, GLint64(buffer)},
        {xfb, GL_TRANSFORM_FEEDBACK_BUFFER_START, 1, 16},
        {xfb, GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 1, 32},
        {xfb, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, 0},
        {0, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 2, GLint64(buffer)},
        {0, GL_TRANSFORM_FEEDBACK_BUFFER_START, 2, 8},
    };
    for (const Read& r : reads) {
        if (r.pname == GL_TRANSFORM_FEEDBACK_BUFFER_BINDING) {
            value = -1;
            g.xfbi(r.xfb, r.pname, r.index, &value);
            EXPECT_EQ(value, r.expected) << r.xfb << " " << r.index;
        } else {
            value64 = -1;
            g.xfbi64(r.xfb, r.pname, r.index, &value64);
            EXPECT_EQ(value64, r.expected) << r.xfb << " " << r.index;
        }
    }
    g.xfbiv(xfb, GL_TRANSFORM_FEEDBACK_ACTIVE, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));

    // Unchecked, a generated name without an object gets one to read.
    context->validateArguments = 0;
    value = -1;
    g.xfbiv(generated, GL_TRANSFORM_FEEDBACK_PAUSED, &value);
    EXPECT_EQ(value, 0);
    g.counter(0, GL_TIMESTAMP);
    g.deleteSync(reinterpret_cast<GLsync>(uintptr_t(0x7777)));
    context->validateArguments = 1;
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

}  // namespace
