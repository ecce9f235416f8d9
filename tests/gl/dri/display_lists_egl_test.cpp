// Display lists as an application reaches them through libgbm and EGL in a
// compatibility context: the errors of the list commands, the list state
// queries, the commands that act at once while a list is compiled, and
// lists replayed through the context's own glBegin and glEnd (the
// attribute entries of the context's copies are replaced by entries of the
// test that note what they are given).
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dri/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct Noted {
    std::string command;
    std::vector<float> values;
    bool operator==(const Noted& o) const { return command == o.command && values == o.values; }
};
std::ostream& operator<<(std::ostream& os, const Noted& n) {
    os << n.command;
    for (float v : n.values) os << " " << v;
    return os;
}
std::vector<Noted> g_noted;

void noteColor3fv(const GLfloat* v) { g_noted.push_back({"glColor3fv", {v[0], v[1], v[2]}}); }
void noteVertex3fv(const GLfloat* v) { g_noted.push_back({"glVertex3fv", {v[0], v[1], v[2]}}); }
void noteColor3f(GLfloat r, GLfloat g, GLfloat b) { g_noted.push_back({"glColor3f", {r, g, b}}); }
void noteVertex3f(GLfloat x, GLfloat y, GLfloat z) { g_noted.push_back({"glVertex3f", {x, y, z}}); }

struct ListCommands {
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glCallLists);
    GL_PROC1(glGenLists);
    GL_PROC1(glDeleteLists);
    GL_PROC1(glIsList);
    GL_PROC1(glListBase);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor3f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GLint integer(GLenum pname) const {
        GLint v = -7;
        glGetIntegerv(pname, &v);
        return v;
    }
};

class DisplayListsEgl : public dritest::EglSessionTest {
protected:
    GLContext* compat() {
        if (!session->makeCurrent(dritest::kEglCompat)) return nullptr;
        return EglSession::current();
    }
    // The colour and vertex commands of the outside and inside copies note
    // their calls.
    static void noteAttributes(GLContext* context) {
        for (DispatchTable* t : {&context->dispatch.dispatchCompat, &context->dispatch.dispatchBegin}) {
            t->slots[glslot::glColor3fv] = reinterpret_cast<DispatchEntry>(noteColor3fv);
            t->slots[glslot::glVertex3fv] = reinterpret_cast<DispatchEntry>(noteVertex3fv);
            t->slots[glslot::glColor3f] = reinterpret_cast<DispatchEntry>(noteColor3f);
            t->slots[glslot::glVertex3f] = reinterpret_cast<DispatchEntry>(noteVertex3f);
        }
        g_noted.clear();
    }
};

TEST_F(DisplayListsEgl, ListCommandErrors) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    ListCommands gl;
    const GLint one = 1;
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"glNewList(0, GL_COMPILE)", [&] { gl.glNewList(0, GL_COMPILE); }, GL_INVALID_VALUE},
        {"glNewList(1, GL_RENDER)", [&] { gl.glNewList(1, GL_RENDER); }, GL_INVALID_ENUM},
        {"glNewList(0, 0): the mode first", [&] { gl.glNewList(0, 0); }, GL_INVALID_ENUM},
        {"glEndList with no list open", [&] { gl.glEndList(); }, GL_INVALID_OPERATION},
        {"glCallList(0)", [&] { gl.glCallList(0); }, GL_INVALID_VALUE},
        {"glCallLists(-1)", [&] { gl.glCallLists(-1, GL_INT, &one); }, GL_INVALID_VALUE},
        {"glCallLists(0)", [&] { gl.glCallLists(0, 0x1234, &one); }, GL_NO_ERROR},
        {"glCallLists(GL_DOUBLE)", [&] { gl.glCallLists(1, GL_DOUBLE, &one); }, GL_INVALID_ENUM},
        {"glGenLists(-1)", [&] { EXPECT_EQ(gl.glGenLists(-1), 0u); }, GL_INVALID_VALUE},
        {"glGenLists(0)", [&] { EXPECT_EQ(gl.glGenLists(0), 0u); }, GL_NO_ERROR},
        {"glDeleteLists(5, -1)", [&] { gl.glDeleteLists(5, -1); }, GL_INVALID_VALUE},
        {"glDeleteLists(5, 0)", [&] { gl.glDeleteLists(5, 0); }, GL_NO_ERROR},
        {"glCallList of no list", [&] { gl.glCallList(77); }, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(gl.integer(GL_LIST_MODE), 0);
        EXPECT_EQ(gl.integer(GL_LIST_INDEX), 0);
    }
    // Between glBegin and glEnd the name commands are refused, checks on or
    // off; glCallList passes.
    for (uint8_t checks : {1, 0}) {
        context->validateArguments = checks;
        context->beginEnd = kBeginEndInside;
        gl.glNewList(3, GL_COMPILE);
        const GLenum newList = gl.glGetError();
        EXPECT_EQ(gl.glGenLists(2), 0u);
        const GLenum genLists = gl.glGetError();
        gl.glListBase(4);
        const GLenum listBase = gl.glGetError();
        gl.glCallList(77);
        const GLenum callList = gl.glGetError();
        context->beginEnd = kBeginEndOutside;
        context->validateArguments = 1;
        EXPECT_EQ(newList, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(genLists, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(listBase, GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(callList, GLenum(GL_NO_ERROR));
        EXPECT_EQ(gl.integer(GL_LIST_BASE), 0);
    }
}

// While a list is open the state queries name it; a second glNewList is
// refused and the open list goes on recording; glGenLists, glIsList and
// glGetError act at once; glColor3f is only recorded.
TEST_F(DisplayListsEgl, CompileModeRecordsAndActsAtOnce) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    noteAttributes(context);
    ListCommands gl;
    EXPECT_EQ(gl.glGenLists(3), 1u);
    EXPECT_EQ(gl.integer(GL_MAX_LIST_NESTING), 64);
    gl.glNewList(2, GL_COMPILE);
    EXPECT_EQ(gl.integer(GL_LIST_MODE), GL_COMPILE);
    EXPECT_EQ(gl.integer(GL_LIST_INDEX), 2);
    gl.glNewList(3, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl.integer(GL_LIST_INDEX), 2);
    EXPECT_EQ(gl.glGenLists(1), 4u);
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_FALSE));
    // Indexed queries answer too, rather than leave the outputs unwritten.
    GLint box[4] = {-1, -1, -1, -1};
    glProcOf<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v")(GL_VIEWPORT, 0, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_GE(box[2], 0);
    gl.glColor3f(0.25f, 0.5f, 1);
    EXPECT_TRUE(g_noted.empty());
    gl.glEndList();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl.integer(GL_LIST_MODE), 0);
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_TRUE));
    gl.glCallList(2);
    EXPECT_EQ(g_noted, (std::vector<Noted>{{"glColor3fv", {0.25f, 0.5f, 1}}}));
    gl.glDeleteLists(1, 4);
    EXPECT_EQ(gl.glIsList(2), GLboolean(GL_FALSE));
    g_noted.clear();
    gl.glCallList(2);
    EXPECT_TRUE(g_noted.empty());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// A triangle compiled between glBegin and glEnd replays through the
// context's own glBegin and glEnd: its colours and vertices reach the
// inside copy in order, and the context is outside glBegin/glEnd after it.
// In GL_COMPILE_AND_EXECUTE mode the commands also run while recorded, and
// recording goes on after the list's glBegin.
TEST_F(DisplayListsEgl, TriangleListReplaysThroughBeginAndEnd) {
    GLContext* context = compat();
    ASSERT_NE(context, nullptr);
    noteAttributes(context);
    ListCommands gl;
    const std::vector<Noted> replayed = {
        {"glColor3fv", {1, 0, 0}},   {"glVertex3fv", {-1, -1, 0}}, {"glColor3fv", {0, 1, 0}},
        {"glVertex3fv", {1, -1, 0}}, {"glColor3fv", {0, 0, 1}},    {"glVertex3fv", {0, 1, 0}},
    };
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode);
        g_noted.clear();
        gl.glNewList(5, mode);
        gl.glBegin(GL_TRIANGLES);
        EXPECT_EQ(context->beginEnd, mode == GL_COMPILE ? kBeginEndOutside : kBeginEndInside);
        gl.glColor3f(1, 0, 0);
        gl.glVertex3f(-1, -1, 0);
        gl.glColor3f(0, 1, 0);
        gl.glVertex3f(1, -1, 0);
        gl.glColor3f(0, 0, 1);
        gl.glVertex3f(0, 1, 0);
        gl.glEnd();
        gl.glEndList();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(context->beginEnd, kBeginEndOutside);
        if (mode == GL_COMPILE) {
            EXPECT_TRUE(g_noted.empty());
        } else {
            ASSERT_EQ(g_noted.size(), 6u);
            EXPECT_EQ(g_noted[1], (Noted{"glVertex3f", {-1, -1, 0}}));
        }
        g_noted.clear();
        gl.glCallList(5);
        EXPECT_EQ(g_noted, replayed);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(context->beginEnd, kBeginEndOutside);
    }
}

}  // namespace
