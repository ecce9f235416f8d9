// Query objects and conditional rendering with recording query hooks: the
// order in which begin, end, counter and result reach the hardware layer,
// answers given without it, the index and state rules, and deleting a query
// that still counts or that conditional rendering reads (sanitizers).
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "gl/context/gl_clear.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/conditional_render.h"
#include "gl/objects/format_index.h"
#include "gl/objects/query_object.h"
#include "tests/gl/objects/framebuffer_fixture.h"
#include "gl/state/gl_clear.h"

namespace {

using fbtest::FramebufferObjectTest;

std::vector<std::string>* g_queryCalls = nullptr;

void note(const std::string& what, const QueryObject* query, uint32_t index = 0) {
    if (g_queryCalls)
        g_queryCalls->push_back(what + " " + std::to_string(query ? query->head.name : 0) + "/" +
                                std::to_string(index));
}
void recBegin(GLContext*, QueryObject* q, uint32_t index) { note("Begin", q, index); }
void recEnd(GLContext*, QueryObject* q, uint32_t index) { note("End", q, index); }
void recDelete(GLContext*, QueryObject* q) { note("Delete", q); }
void recBeginCond(GLContext*, QueryObject* q) { note("BeginConditional", q); }
void recEndCond(GLContext*, QueryObject* q) { note("EndConditional", q); }
void recClear(GLContext*, uint32_t) {
    if (g_queryCalls) g_queryCalls->push_back("Clear");
}
// Results: 1000 + the query's name, in the requested width.
void recResult(GLContext*, uint32_t, QueryObject* q, BufferObject* buffer, uintptr_t out, uint32_t type) {
    note("Result", q);
    if (buffer) return;  // out is an offset into the buffer
    const uint64_t value = 1000 + q->head.name;
    if (type == 8 || type == 10)
        *reinterpret_cast<uint64_t*>(out) = value;
    else
        *reinterpret_cast<uint32_t*>(out) = uint32_t(value);
}

class QueryObjectTest : public FramebufferObjectTest {
protected:
    void SetUp() override {
        FramebufferObjectTest::SetUp();
        g_queryCalls = &log;
    }
    void TearDown() override {
        FramebufferObjectTest::TearDown();
        g_queryCalls = nullptr;
    }
    GLContext* makeRecording() {
        GLContext* gl = make();
        if (!gl) return nullptr;
        gl->hooks.BeginQuery = recBegin;
        gl->hooks.EndQuery = recEnd;
        gl->hooks.DeleteQuery = recDelete;
        gl->hooks.GetQueryResult = recResult;
        gl->hooks.BeginConditionalRender = recBeginCond;
        gl->hooks.EndConditionalRender = recEndCond;
        return gl;
    }
    static void begin(GLContext* gl, uint32_t target, uint32_t id, uint32_t index = 0) {
        uint32_t kind = 0;
        queryTargetToIndex(target, &kind);
        beginQuery(gl, target, index, id, nullptr, kind);
    }
    static QueryState* state(GLContext* gl) { return gl->modules.queries; }
    std::vector<std::string> log;
};

TEST_F(QueryObjectTest, BeginEndAndCountersReachTheHooksInOrder) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    uint32_t ids[3] = {};
    implGenQueries(gl, 3, ids);
    EXPECT_FALSE(implIsQuery(gl, ids[0]));  // names only
    begin(gl, GL_SAMPLES_PASSED, ids[0]);
    begin(gl, GL_TIME_ELAPSED, ids[1]);
    EXPECT_EQ(state(gl)->activeCount, 2u);
    // A clear into a complete framebuffer between the begins and the ends.
    gl->hooks.Clear = recClear;
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    uint8_t sized = 0;
    const FormatIndex rgba8 = formatIndexFromFormatType(GL_RGBA8, 0, &sized);
    framebufferTextureCommon(gl, draw(gl), 0, makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, rgba8, 16, 16), 0, 0,
                             0, false);
    implClear(gl, GL_COLOR_BUFFER_BIT);
    implQueryCounter(gl, ids[2], GL_TIMESTAMP);
    endQuery(gl, GL_SAMPLES_PASSED, 0);
    endQuery(gl, GL_TIME_ELAPSED, 0);
    EXPECT_EQ(state(gl)->activeCount, 0u);
    uint32_t result32 = 0;
    uint64_t result64 = 0;
    getQueryObject(gl, ids[0], GL_QUERY_RESULT, nullptr, uintptr_t(&result32), 9);
    getQueryObject(gl, ids[1], GL_QUERY_RESULT, nullptr, uintptr_t(&result64), 10);
    EXPECT_EQ(result32, 1000 + ids[0]);
    EXPECT_EQ(result64, 1000 + ids[1]);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    const auto n = [&](int i) { return std::to_string(ids[i]); };
    const std::vector<std::string> expected = {
        "Begin " + n(0) + "/0",  "Begin " + n(1) + "/0", "Clear",
        "Begin " + n(2) + "/0",  // a counter only begins
        "End " + n(0) + "/0",    "End " + n(1) + "/0",   "Result " + n(0) + "/0",
        "Result " + n(1) + "/0",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(implIsQuery(gl, ids[2]));
}

TEST_F(QueryObjectTest, StateAndIndexRules) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    uint32_t created = 0;
    implCreateQueries(gl, GL_SAMPLES_PASSED, 1, &created);
    // Never begun: answered here, the hardware untouched.
    uint32_t available = 7, result = 7, target = 0;
    getQueryObject(gl, created, GL_QUERY_RESULT_AVAILABLE, nullptr, uintptr_t(&available), 9);
    getQueryObject(gl, created, GL_QUERY_RESULT, nullptr, uintptr_t(&result), 9);
    getQueryObject(gl, created, GL_QUERY_TARGET, nullptr, uintptr_t(&target), 9);
    EXPECT_EQ(available, 1u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(target, uint32_t(GL_SAMPLES_PASSED));
    EXPECT_TRUE(log.empty());

    // Slot 1 of an indexed kind is independent of slot 0.
    begin(gl, GL_PRIMITIVES_GENERATED, 50, 1);
    begin(gl, GL_PRIMITIVES_GENERATED, 51, 0);
    int32_t current = -1;
    getQueryiv(gl, GL_PRIMITIVES_GENERATED, 1, GL_CURRENT_QUERY, &current);
    EXPECT_EQ(current, 50);
    endQuery(gl, GL_PRIMITIVES_GENERATED, 1);
    getQueryiv(gl, GL_PRIMITIVES_GENERATED, 1, GL_CURRENT_QUERY, &current);
    EXPECT_EQ(current, 0);
    getQueryiv(gl, GL_PRIMITIVES_GENERATED, 0, GL_CURRENT_QUERY, &current);
    EXPECT_EQ(current, 51);
    getQueryiv(gl, GL_PRIMITIVES_GENERATED, 0, GL_QUERY_COUNTER_BITS, &current);
    EXPECT_EQ(current, kQueryCounterBits);
    EXPECT_EQ(glTakeError(gl), kGLNoError);

    struct Case {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    } cases[] = {
        {"end GL_TIMESTAMP", [&] { endQuery(gl, GL_TIMESTAMP, 0); }, kGLNoError},
        {"end an unknown target", [&] { endQuery(gl, GL_TEXTURE_2D, 0); }, kGLInvalidEnum},
        {"end a stream past the limit", [&] { endQuery(gl, GL_PRIMITIVES_GENERATED, kQueryStreamSlots); },
         kGLInvalidValue},
        {"end a non-indexed kind at index 1", [&] { endQuery(gl, GL_SAMPLES_PASSED, 1); }, kGLInvalidValue},
        {"end with nothing active", [&] { endQuery(gl, GL_SAMPLES_PASSED, 0); }, kGLInvalidOperation},
        {"begin an active query", [&] { begin(gl, GL_PRIMITIVES_GENERATED, 51, 1); }, kGLInvalidOperation},
        {"result of an active query", [&] { getQueryObject(gl, 51, GL_QUERY_RESULT, nullptr, uintptr_t(&result), 9); },
         kGLInvalidOperation},
        {"result of an unknown id", [&] { getQueryObject(gl, 999, GL_QUERY_RESULT, nullptr, uintptr_t(&result), 9); },
         kGLInvalidOperation},
        {"a pname no query answers",
         [&] { getQueryObject(gl, created, GL_TEXTURE_2D, nullptr, uintptr_t(&result), 9); }, kGLInvalidEnum},
        {"CURRENT_QUERY of an unknown target", [&] { getQueryiv(gl, GL_RGBA, 0, GL_CURRENT_QUERY, &current); },
         kGLInvalidEnum},
        {"end conditional render without one", [&] { implEndConditionalRender(gl); }, kGLInvalidOperation},
        {"delete a negative count", [&] { implDeleteQueries(gl, -1, &created); }, kGLInvalidValue},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
}

TEST_F(QueryObjectTest, QueryBufferOffsetsMustLeaveRoomForTheValue) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    begin(gl, GL_SAMPLES_PASSED, 5);
    endQuery(gl, GL_SAMPLES_PASSED, 0);
    BufferObject buffer{};
    buffer.size = 16;
    struct Case {
        uintptr_t offset;
        uint32_t type;
        uint32_t error;
    } cases[] = {
        {12, 10, kGLInvalidOperation},  // 64 bits from 4 bytes before the end
        {8, 10, kGLNoError},
        {12, 9, kGLNoError},
        {13, 9, kGLInvalidOperation},
    };
    for (const Case& c : cases) {
        log.clear();
        getQueryObject(gl, 5, GL_QUERY_RESULT_NO_WAIT, &buffer, c.offset, c.type);
        EXPECT_EQ(glTakeError(gl), c.error) << c.offset << " " << c.type;
        EXPECT_EQ(log.size(), c.error == kGLNoError ? 1u : 0u);
    }
}

TEST_F(QueryObjectTest, DeletingAQueryInUseEndsThatUseFirst) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    begin(gl, GL_SAMPLES_PASSED, 7);
    const uint32_t counting = 7;
    implDeleteQueries(gl, 1, &counting);
    EXPECT_EQ(state(gl)->activeCount, 0u);
    EXPECT_EQ(state(gl)->active[0][0], nullptr);
    EXPECT_FALSE(implIsQuery(gl, 7));
    const std::vector<std::string> ended = {"Begin 7/0", "End 7/0", "Delete 7/0"};
    EXPECT_EQ(log, ended);

    // A query that conditional rendering reads: the render ends, then the
    // query goes; ending the render again is an error, not a freed read.
    begin(gl, GL_SAMPLES_PASSED, 8);
    endQuery(gl, GL_SAMPLES_PASSED, 0);

    QueryObject* query = static_cast<QueryObject*>(nameTableObject(gl, gl->names.queries, 8));
    implBeginConditionalRender(gl, 8, GL_QUERY_WAIT, query);
    log.clear();
    const uint32_t reading = 8;
    implDeleteQueries(gl, 1, &reading);
    const std::vector<std::string> condition = {"EndConditional 8/0", "Delete 8/0"};
    EXPECT_EQ(log, condition);
    EXPECT_FALSE(state(gl)->conditionalActive);
    implEndConditionalRender(gl);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
}

}  // namespace
