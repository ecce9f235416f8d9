// The query-object entries as the GL ES 3.2 and GL 4.5 core applications call
// them through libgbm and EGL: one query per kind, a name active in one
// place, GL_TIMESTAMP begins ignored, names that were never generated or
// began under another target refused, and the GL ES set's delete of a
// counting query.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

GLenum error() { return glProcOf<PFNGLGETERRORPROC>("glGetError")(); }

struct QueryCalls {
    PFNGLGENQUERIESPROC gen = glProcOf<PFNGLGENQUERIESPROC>("glGenQueries");
    PFNGLDELETEQUERIESPROC del = glProcOf<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
    PFNGLISQUERYPROC is = glProcOf<PFNGLISQUERYPROC>("glIsQuery");
    PFNGLBEGINQUERYPROC begin = glProcOf<PFNGLBEGINQUERYPROC>("glBeginQuery");
    PFNGLENDQUERYPROC end = glProcOf<PFNGLENDQUERYPROC>("glEndQuery");
    PFNGLGETQUERYIVPROC getiv = glProcOf<PFNGLGETQUERYIVPROC>("glGetQueryiv");
    PFNGLGETQUERYOBJECTUIVPROC objectuiv = glProcOf<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");
    GLint current(GLenum target) {
        GLint v = -1;
        getiv(target, GL_CURRENT_QUERY, &v);
        return v;
    }
};

class QueryEntries : public dritest::EglSessionTest {
protected:
    GLContext* use(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        return EglSession::current();
    }
};

// The begin checks, in both sets: each case starts from a fresh context with
// four generated names, runs its set-up, then one begin.
TEST_F(QueryEntries, BeginChecksInOrder) {
    struct Case {
        const char* what;
        std::function<void(QueryCalls&, const GLuint*)> setup;
        GLenum target;
        int id;  // index into the names, -1 for name 0, 9 for a name never generated
        GLenum error;
    };
    const Case cases[] = {
        {"first begin", {}, GL_SAMPLES_PASSED, 0, GL_NO_ERROR},
        {"name 0 before the target", {}, 0x1234, -1, GL_INVALID_OPERATION},
        {"unknown target", {}, 0x1234, 0, GL_INVALID_ENUM},
        {"timestamp ignored", {}, GL_TIMESTAMP, 0, GL_NO_ERROR},
        {"the occlusion targets share a kind",
         [](QueryCalls& q, const GLuint* ids) { q.begin(GL_SAMPLES_PASSED, ids[0]); }, GL_ANY_SAMPLES_PASSED, 1,
         GL_INVALID_OPERATION},
        {"a name counting under another kind",
         [](QueryCalls& q, const GLuint* ids) { q.begin(GL_SAMPLES_PASSED, ids[0]); }, GL_TIME_ELAPSED, 0,
         GL_INVALID_OPERATION},
        {"another kind, another name", [](QueryCalls& q, const GLuint* ids) { q.begin(GL_SAMPLES_PASSED, ids[0]); },
         GL_TIME_ELAPSED, 1, GL_NO_ERROR},
        {"never generated", {}, GL_SAMPLES_PASSED, 9, GL_INVALID_OPERATION},
        {"begun before under another target",
         [](QueryCalls& q, const GLuint* ids) {
             q.begin(GL_SAMPLES_PASSED, ids[2]);
             q.end(GL_SAMPLES_PASSED);
         },
         GL_TIME_ELAPSED, 2, GL_INVALID_OPERATION},
        {"begun before under the same kind",
         [](QueryCalls& q, const GLuint* ids) {
             q.begin(GL_SAMPLES_PASSED, ids[2]);
             q.end(GL_SAMPLES_PASSED);
         },
         GL_ANY_SAMPLES_PASSED, 2, GL_INVALID_OPERATION},
    };
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << api->what << ": " << c.what);
            ASSERT_NE(use(*api), nullptr);
            QueryCalls q;
            GLuint ids[4] = {};
            q.gen(4, ids);
            if (c.setup) c.setup(q, ids);
            ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
            const GLuint id = c.id < 0 ? 0 : c.id == 9 ? ids[3] + 100 : ids[c.id];
            const GLint before = c.target == 0x1234 ? 0 : q.current(c.target);
            q.begin(c.target, id);
            EXPECT_EQ(error(), c.error);
            if (c.target == 0x1234 || c.target == GL_TIMESTAMP) continue;
            EXPECT_EQ(q.current(c.target), c.error == GL_NO_ERROR ? GLint(id) : before);
        }
    }
}

// A query is an object from its first begin on; ended, its result is
// available; a GL_TIMESTAMP begin makes no object.
TEST_F(QueryEntries, ObjectsFromTheFirstBegin) {
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(use(*api), nullptr);
        QueryCalls q;
        GLuint ids[2] = {};
        q.gen(2, ids);
        EXPECT_EQ(q.is(ids[0]), GLboolean(GL_FALSE));
        q.begin(GL_TIMESTAMP, ids[1]);
        EXPECT_EQ(q.is(ids[1]), GLboolean(GL_FALSE));
        q.begin(GL_ANY_SAMPLES_PASSED, ids[0]);
        EXPECT_EQ(q.is(ids[0]), GLboolean(GL_TRUE));
        GLuint available = 7;
        q.objectuiv(ids[0], GL_QUERY_RESULT_AVAILABLE, &available);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION)) << "a counting query has no result";
        EXPECT_EQ(available, 7u);
        q.end(GL_ANY_SAMPLES_PASSED);
        EXPECT_EQ(q.current(GL_ANY_SAMPLES_PASSED), 0);
        q.end(GL_ANY_SAMPLES_PASSED);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION)) << "nothing to end";
        GLint genIds[1] = {};
        q.gen(-1, reinterpret_cast<GLuint*>(genIds));
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        q.gen(-1, nullptr);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    }
}

// While an occlusion query counts, names are made and deleted as at any
// other time; deleting the counting query ends it.
TEST_F(QueryEntries, DeletingACountingQuery) {
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45, &dritest::kEglCompat}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(use(*api), nullptr);
        QueryCalls q;
        GLuint ids[2] = {};
        q.gen(2, ids);
        q.begin(GL_SAMPLES_PASSED, ids[0]);
        GLuint more[1] = {};
        q.gen(1, more);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        EXPECT_NE(more[0], 0u);
        EXPECT_NE(more[0], ids[0]);
        EXPECT_NE(more[0], ids[1]);
        // Deleting a name that does not count leaves the counting one be.
        q.del(1, more);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(q.current(GL_SAMPLES_PASSED), GLint(ids[0]));
        q.del(1, ids);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(q.current(GL_SAMPLES_PASSED), 0);
        EXPECT_EQ(q.is(ids[0]), GLboolean(GL_FALSE));
        // Nothing counts now: ending is an error, a new query starts.
        q.end(GL_SAMPLES_PASSED);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
        q.begin(GL_SAMPLES_PASSED, ids[1]);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        q.end(GL_SAMPLES_PASSED);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    }
}

// The EXT label form names a query by its EXT object type.
TEST_F(QueryEntries, GlesLabelsAQueryThroughTheExtForm) {
    ASSERT_NE(use(dritest::kEglEs32), nullptr);
    QueryCalls q;
    GLuint id = 0;
    q.gen(1, &id);
    q.begin(GL_SAMPLES_PASSED, id);
    q.end(GL_SAMPLES_PASSED);
    using LabelObject = void (*)(GLenum, GLuint, GLsizei, const GLchar*);
    glProcOf<LabelObject>("glLabelObject")(0x9153 /* GL_QUERY_OBJECT_EXT */, id, 0, "ab");
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    char label[8] = {};
    GLsizei length = 0;
    glProcOf<PFNGLGETOBJECTLABELPROC>("glGetObjectLabel")(GL_QUERY, id, sizeof label, &length, label);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(length, 2);
    EXPECT_STREQ(label, "ab");
}

}  // namespace
