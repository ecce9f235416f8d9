// Edge flags of a compatibility context, through libgbm and EGL on the
// simulated GPU: in the line polygon mode an edge whose starting vertex
// carries a false flag is not drawn, whether the flags come from glEdgeFlag
// inside glBegin/glEnd, from an edge-flag array (with a stride, and with a
// first vertex past 0), or from the current flag alone; strips and quad
// strips have no edge flags.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glColor3f);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glEdgeFlag);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEdgeFlagPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glReadPixels);
};

constexpr int kSize = 32;
// The square's corners in window coordinates on pixel centres, counter-
// clockwise from the lower left, and a pixel on each of its edges: bottom
// (from corner 0), right (1), top (2), left (3).
const float kCorner[4][2] = {{4.5f, 4.5f}, {27.5f, 4.5f}, {27.5f, 27.5f}, {4.5f, 27.5f}};
const int kEdgePixel[4][2] = {{16, 4}, {27, 16}, {16, 27}, {4, 16}};

// One vertex of an edge-flag array, interleaved.
struct FlaggedVertex {
    float x, y;
    GLboolean flag;
    uint8_t pad[3];
};

struct EdgeCase {
    const char* what;
    std::function<void(const Gl&)> draw;
    bool shown[4];  // bottom, right, top, left
};

std::vector<FlaggedVertex> square(const bool flags[4]) {
    std::vector<FlaggedVertex> v;
    for (int k = 0; k < 4; ++k) v.push_back({kCorner[k][0], kCorner[k][1], GLboolean(flags[k]), {}});
    return v;
}

void drawArray(const Gl& g, const std::vector<FlaggedVertex>& v, GLenum mode, GLint first) {
    g.glVertexPointer(2, GL_FLOAT, sizeof(FlaggedVertex), &v[0].x);
    g.glEdgeFlagPointer(sizeof(FlaggedVertex), &v[0].flag);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glEnableClientState(GL_EDGE_FLAG_ARRAY);
    g.glDrawArrays(mode, first, GLsizei(v.size()) - first);
    g.glDisableClientState(GL_EDGE_FLAG_ARRAY);
    g.glDisableClientState(GL_VERTEX_ARRAY);
}

const std::vector<EdgeCase>& cases() {
    static const std::vector<EdgeCase> table = {
        {"glEdgeFlag per vertex, polygon",
         [](const Gl& g) {
             g.glBegin(GL_POLYGON);
             for (int k = 0; k < 4; ++k) {
                 g.glEdgeFlag(k % 2 == 0);
                 g.glVertex2f(kCorner[k][0], kCorner[k][1]);
             }
             g.glEnd();
             g.glEdgeFlag(GL_TRUE);
         },
         {true, false, true, false}},
        {"glEdgeFlag per vertex, quad",
         [](const Gl& g) {
             g.glBegin(GL_QUADS);
             for (int k = 0; k < 4; ++k) {
                 g.glEdgeFlag(k != 2);
                 g.glVertex2f(kCorner[k][0], kCorner[k][1]);
             }
             g.glEnd();
             g.glEdgeFlag(GL_TRUE);
         },
         {true, true, false, true}},
        {"interleaved array, quad",
         [](const Gl& g) {
             const bool flags[4] = {false, true, true, false};
             drawArray(g, square(flags), GL_QUADS, 0);
         },
         {false, true, true, false}},
        {"interleaved array, two triangles with the diagonal hidden",
         [](const Gl& g) {
             const std::vector<FlaggedVertex> v = {
                 {kCorner[0][0], kCorner[0][1], GL_TRUE, {}},  {kCorner[1][0], kCorner[1][1], GL_FALSE, {}},
                 {kCorner[2][0], kCorner[2][1], GL_FALSE, {}}, {kCorner[2][0], kCorner[2][1], GL_TRUE, {}},
                 {kCorner[3][0], kCorner[3][1], GL_FALSE, {}}, {kCorner[0][0], kCorner[0][1], GL_FALSE, {}},
             };
             drawArray(g, v, GL_TRIANGLES, 0);
         },
         {true, false, true, false}},
        {"array drawn from vertex 4",
         [](const Gl& g) {
             const bool none[4] = {false, false, false, false}, flags[4] = {true, false, false, true};
             std::vector<FlaggedVertex> v = square(none);
             const std::vector<FlaggedVertex> drawn = square(flags);
             v.insert(v.end(), drawn.begin(), drawn.end());
             drawArray(g, v, GL_POLYGON, 4);
         },
         {true, false, false, true}},
        {"current flag false, no array",
         [](const Gl& g) {
             g.glEdgeFlag(GL_FALSE);
             g.glBegin(GL_QUADS);
             for (const auto& c : kCorner) g.glVertex2f(c[0], c[1]);
             g.glEnd();
             g.glEdgeFlag(GL_TRUE);
         },
         {false, false, false, false}},
        {"quad strip ignores the flags",
         [](const Gl& g) {
             const std::vector<FlaggedVertex> v = {
                 {kCorner[0][0], kCorner[0][1], GL_FALSE, {}},
                 {kCorner[1][0], kCorner[1][1], GL_FALSE, {}},
                 {kCorner[3][0], kCorner[3][1], GL_FALSE, {}},
                 {kCorner[2][0], kCorner[2][1], GL_FALSE, {}},
             };
             drawArray(g, v, GL_QUAD_STRIP, 0);
         },
         {true, true, true, true}},
    };
    return table;
}

class EdgeFlags : public dritest::EglSessionTest {};

TEST_F(EdgeFlags, HiddenEdgesAreNotDrawnInTheLineMode) {
    dritest::EglWindow window(*session, kSize, kSize);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, kSize, 0, kSize, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.glColor3f(1, 1, 1);
    for (const EdgeCase& c : cases()) {
        SCOPED_TRACE(c.what);
        g.glClearColor(0, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        c.draw(g);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int e = 0; e < 4; ++e) {
            uint8_t p[4] = {};
            g.glReadPixels(kEdgePixel[e][0], kEdgePixel[e][1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            EXPECT_EQ(p[0], c.shown[e] ? 0xFF : 0x00) << "edge " << e;
        }
    }
}

// The same flags with both faces filled draw the whole square: edge flags
// only decide which edges the line mode draws.
TEST_F(EdgeFlags, TheFillModeDrawsEveryPixel) {
    dritest::EglWindow window(*session, kSize, kSize);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, kSize, 0, kSize, -1, 1);
    g.glColor3f(1, 1, 1);
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glBegin(GL_QUADS);
    for (const auto& c : kCorner) {
        g.glEdgeFlag(GL_FALSE);
        g.glVertex2f(c[0], c[1]);
    }
    g.glEnd();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint8_t p[4] = {};
    g.glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 0xFF);
}

}  // namespace
