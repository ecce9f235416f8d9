// Evaluators through libgbm and EGL in a compatibility context: glMap1f and
// glMap2f with glEvalCoord, glEvalPoint and glEvalMesh issue the commands
// GL's evaluator definition gives. The issued commands are taken from the
// context's active dispatch copy, whose immediate-mode slots the test
// records for the length of a call; the current values the evaluation
// leaves are read back through the real context.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glMap1f);
    GL_PROC1(glMap2f);
    GL_PROC1(glMapGrid1f);
    GL_PROC1(glMapGrid2f);
    GL_PROC1(glEvalCoord1f);
    GL_PROC1(glEvalCoord2f);
    GL_PROC1(glEvalPoint1);
    GL_PROC1(glEvalMesh1);
    GL_PROC1(glEvalMesh2);
    GL_PROC1(glColor4f);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
};

// One issued command: its name and up to four values.
struct Issued {
    std::string what;
    std::vector<float> v;
};
std::vector<Issued> issued;

void recBegin(GLenum mode) { issued.push_back({"begin", {float(mode)}}); }
void recEnd() { issued.push_back({"end", {}}); }
void recVertex3(const GLfloat* p) { issued.push_back({"vertex3", {p[0], p[1], p[2]}}); }
void recVertex4(const GLfloat* p) { issued.push_back({"vertex4", {p[0], p[1], p[2], p[3]}}); }
void recNormal(const GLfloat* p) { issued.push_back({"normal", {p[0], p[1], p[2]}}); }
void recColor(const GLfloat* p) { issued.push_back({"color", {p[0], p[1], p[2], p[3]}}); }

// Records the immediate-mode slots of the active copy while it lives.
class Recording {
public:
    explicit Recording(GLContext* c)
        : slots_(reinterpret_cast<DispatchEntry*>(reinterpret_cast<uint8_t*>(c) + c->dispatch.dispatchOffset)) {
        issued.clear();
        swap(glslot::glBegin, reinterpret_cast<DispatchEntry>(recBegin));
        swap(glslot::glEnd, reinterpret_cast<DispatchEntry>(recEnd));
        swap(glslot::glVertex3fv, reinterpret_cast<DispatchEntry>(recVertex3));
        swap(glslot::glVertex4fv, reinterpret_cast<DispatchEntry>(recVertex4));
        swap(glslot::glNormal3fv, reinterpret_cast<DispatchEntry>(recNormal));
        swap(glslot::glColor4fv, reinterpret_cast<DispatchEntry>(recColor));
    }
    ~Recording() {
        for (const auto& [slot, entry] : saved_) slots_[slot] = entry;
    }

private:
    void swap(uint32_t slot, DispatchEntry entry) {
        saved_.push_back({slot, slots_[slot]});
        slots_[slot] = entry;
    }
    DispatchEntry* slots_;
    std::vector<std::pair<uint32_t, DispatchEntry>> saved_;
};

class Evaluators : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
    }
};

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Issued& i : issued) out.push_back(i.what);
    return out;
}

TEST_F(Evaluators, OneDimensionalMapsIssueTheirPoints) {
    Gl g;
    // A quadratic curve: (0,0,0), (1,2,0), (2,0,0) over [0, 2].
    const float points[3][3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    g.glMap1f(GL_MAP1_VERTEX_3, 0.0f, 2.0f, 3, 3, &points[0][0]);
    g.glEnable(GL_MAP1_VERTEX_3);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    {
        Recording r(EglSession::current());
        g.glEvalCoord1f(1.0f);  // t = 0.5: weights 1/4, 1/2, 1/4
    }
    ASSERT_EQ(names(), std::vector<std::string>({"vertex3"}));
    EXPECT_EQ(issued[0].v, std::vector<float>({1.0f, 1.0f, 0.0f}));
    // A mesh of three segments: a line strip whose last point is u2 exactly.
    g.glMapGrid1f(3, 0.0f, 2.0f);
    {
        Recording r(EglSession::current());
        g.glEvalMesh1(GL_LINE, 0, 3);
    }
    ASSERT_EQ(names(), std::vector<std::string>({"begin", "vertex3", "vertex3", "vertex3", "vertex3", "end"}));
    EXPECT_EQ(issued[0].v[0], float(GL_LINE_STRIP));
    EXPECT_EQ(issued[4].v, std::vector<float>({2.0f, 0.0f, 0.0f}));
    // The index map alone issues nothing.
    g.glDisable(GL_MAP1_VERTEX_3);
    g.glEnable(GL_MAP1_INDEX);
    {
        Recording r(EglSession::current());
        g.glEvalPoint1(1);
    }
    EXPECT_TRUE(issued.empty());
    g.glDisable(GL_MAP1_INDEX);
    // Refusals: an order past the limit, a degenerate domain, a short stride.
    g.glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 31, &points[0][0]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glMap1f(GL_MAP1_VERTEX_3, 1.0f, 1.0f, 3, 3, &points[0][0]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 2, 3, &points[0][0]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glEvalMesh1(GL_FILL, 0, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
}

// Grids only store their counts and domains: between glBegin and glEnd they
// are taken; a count below 1 is refused there too.
TEST_F(Evaluators, GridsAreTakenBetweenBeginAndEnd) {
    Gl g;
    g.glBegin(GL_POINTS);
    g.glVertex3f(0, 0, 0);
    g.glMapGrid1f(5, -1.0f, 3.0f);
    g.glMapGrid2f(2, 0.0f, 0.5f, 4, 1.0f, 2.0f);
    g.glMapGrid1f(0, 0.0f, 1.0f);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLint segments[2] = {};
    GLfloat domain[4] = {};
    g.glGetIntegerv(GL_MAP1_GRID_SEGMENTS, segments);
    g.glGetFloatv(GL_MAP1_GRID_DOMAIN, domain);
    EXPECT_EQ(segments[0], 5);
    EXPECT_EQ(domain[0], -1.0f);
    EXPECT_EQ(domain[1], 3.0f);
    g.glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments);
    g.glGetFloatv(GL_MAP2_GRID_DOMAIN, domain);
    EXPECT_EQ(segments[0], 2);
    EXPECT_EQ(segments[1], 4);
    EXPECT_EQ(std::vector<float>(domain, domain + 4), std::vector<float>({0.0f, 0.5f, 1.0f, 2.0f}));
}

TEST_F(Evaluators, SurfacesIssueStripsNormalsAndKeepTheCurrentColour) {
    Gl g;
    // A flat bilinear patch in z = 0 over [0, 1] x [0, 1] with corners at
    // (0,0), (2,0), (0,3), (2,3).
    const float patch[2][2][3] = {{{0, 0, 0}, {0, 3, 0}}, {{2, 0, 0}, {2, 3, 0}}};
    g.glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, &patch[0][0][0]);
    const float colours[2][2][4] = {{{1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 0, 1, 1}, {1, 1, 1, 1}}};
    g.glMap2f(GL_MAP2_COLOR_4, 0, 1, 8, 2, 0, 1, 4, 2, &colours[0][0][0]);
    g.glEnable(GL_MAP2_VERTEX_3);
    g.glEnable(GL_MAP2_COLOR_4);
    g.glEnable(GL_AUTO_NORMAL);
    g.glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    {
        Recording r(EglSession::current());
        g.glEvalCoord2f(0.5f, 0.5f);
    }
    ASSERT_EQ(names(), std::vector<std::string>({"normal", "color", "vertex3"}));
    // The patch's unit normal (the normalisation's square root is close,
    // not exact).
    ASSERT_EQ(issued[0].v.size(), 3u);
    EXPECT_EQ(issued[0].v[0], 0.0f);
    EXPECT_EQ(issued[0].v[1], 0.0f);
    EXPECT_NEAR(issued[0].v[2], 1.0f, 1e-5f);
    EXPECT_EQ(issued[1].v, std::vector<float>({0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(issued[2].v, std::vector<float>({1.0f, 1.5f, 0.0f}));
    // The evaluation left the current colour as it was set.
    float current[4] = {};
    g.glEvalCoord2f(0.0f, 1.0f);
    g.glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 0.25f);
    EXPECT_EQ(current[2], 0.75f);

    // A one-cell fill mesh: one quad strip (u0, v1), (u1, v1), (u0, v0), (u1, v0).
    g.glDisable(GL_AUTO_NORMAL);
    g.glDisable(GL_MAP2_COLOR_4);
    g.glMapGrid2f(1, 0, 1, 1, 0, 1);
    {
        Recording r(EglSession::current());
        g.glEvalMesh2(GL_FILL, 0, 1, 0, 1);
    }
    ASSERT_EQ(names(), std::vector<std::string>({"begin", "vertex3", "vertex3", "vertex3", "vertex3", "end"}));
    EXPECT_EQ(issued[0].v[0], float(GL_QUAD_STRIP));
    EXPECT_EQ(issued[1].v, std::vector<float>({0, 3, 0}));
    EXPECT_EQ(issued[2].v, std::vector<float>({2, 3, 0}));
    EXPECT_EQ(issued[3].v, std::vector<float>({0, 0, 0}));
    EXPECT_EQ(issued[4].v, std::vector<float>({2, 0, 0}));
    // Two rows: the second row's first vertices are replayed, not evaluated
    // again, and come out the same.
    g.glMapGrid2f(2, 0, 1, 1, 0, 1);
    {
        Recording r(EglSession::current());
        g.glEvalMesh2(GL_FILL, 0, 2, 0, 1);
    }
    ASSERT_EQ(issued.size(), 12u);
    EXPECT_EQ(issued[7].v, std::vector<float>({1, 3, 0}));
    EXPECT_EQ(issued[8].v, std::vector<float>({2, 3, 0}));
    // Lines: per cell column a strip, then the last row.
    {
        Recording r(EglSession::current());
        g.glEvalMesh2(GL_LINE, 0, 1, 0, 1);
    }
    const std::vector<std::string> lines = {"begin", "vertex3", "vertex3", "vertex3", "end",  // column 0
                                            "begin", "vertex3", "vertex3", "end",             // column 1
                                            "begin", "vertex3", "vertex3", "end"};            // along u1
    EXPECT_EQ(names(), lines);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
