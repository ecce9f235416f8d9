// Line ends and clipped polygon edges on the simulated GPU against Mesa's
// llvmpipe in the same run: each case draws into a 32 x 32 RGBA8
// framebuffer object in a compatibility context and must leave llvmpipe's
// pixels. A line's end that lies off a pixel centre keeps or leaves the
// pixel round it by the diamond-exit rule: ends placed in the window, and
// ends the near plane makes (an end behind the eye, or between the eye and
// the near plane). Polygons drawn as lines or points show none of the
// edges that clipping makes along the view volume's faces: the near plane
// under a perspective, the right and top sides of the window.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glColor4f);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glFrustum);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

// The projection a case's vertices are given in: the window itself, or a
// frustum with its near plane at distance 1 (its clip x and y are the eye's,
// its w the distance in front of the eye).
enum class View { Window, Frustum };

struct Shape {
    GLenum primitive;  // GL_LINES, or GL_TRIANGLES drawn in `mode`
    GLenum mode;
    std::vector<float> vertices;  // x, y, z each
};

struct EndCase {
    const char* what;
    View view;
    Shape shape;
};

const std::vector<EndCase>& cases() {
    // Ends off the pixel centres: each of these left or took one pixel
    // more than llvmpipe at an end while ends were cut at the centres.
    static const std::vector<EndCase> table = {
        {"a line going down the x axis, its last end short of a centre",
         View::Window,
         {GL_LINES, GL_FILL, {17.03f, 17.55f, 0, 11.446f, 18.215f, 0}}},
        {"a short line down and right",
         View::Window,
         {GL_LINES, GL_FILL, {2.571275f, 2.463338f, 0, 4.211392f, 0.913185f, 0}}},
        {"a steep line, its ends near one column's centres",
         View::Window,
         {GL_LINES, GL_FILL, {21.588993f, 14.888235f, 0, 21.213493f, 16.699291f, 0}}},
        {"a long line up and left",
         View::Window,
         {GL_LINES, GL_FILL, {18.04356f, 28.943748f, 0, 2.433031f, 23.833145f, 0}}},
        {"a long line up and right",
         View::Window,
         {GL_LINES, GL_FILL, {10.462939f, 10.991788f, 0, 28.739662f, 17.311174f, 0}}},
        {"a steep line going down",
         View::Window,
         {GL_LINES, GL_FILL, {5.331421f, 13.313826f, 0, 5.47475f, 12.304701f, 0}}},
        // The near plane cuts these; the first two reach behind the eye.
        {"a line from in front of the eye to behind it",
         View::Frustum,
         {GL_LINES, GL_FILL, {-1.6f, -0.6f, -2, 1.0f, 1.5f, 2}}},
        {"a steep line reaching behind the eye",
         View::Frustum,
         {GL_LINES, GL_FILL, {-0.3f, -1.2f, -1.5f, 0.5f, 3.0f, 1.0f}}},
        {"a line ending between the eye and the near plane",
         View::Frustum,
         {GL_LINES, GL_FILL, {0.2f, 0.3f, -3.1f, -0.4f, 0.1f, -0.5f}}},
        // A vertex behind the eye: the near plane makes the edge that
        // closes the sliver left in front of it.
        {"a filled triangle reaching behind the eye",
         View::Frustum,
         {GL_TRIANGLES, GL_FILL, {-1.5f, -1.2f, -2, 1.7f, -0.9f, -3, 0.3f, 0.8f, 1.5f}}},
        {"the triangle drawn as lines",
         View::Frustum,
         {GL_TRIANGLES, GL_LINE, {-1.5f, -1.2f, -2, 1.7f, -0.9f, -3, 0.3f, 0.8f, 1.5f}}},
        {"a triangle drawn as lines past the right and top sides",
         View::Window,
         {GL_TRIANGLES, GL_LINE, {4.3f, 5.2f, 0, 45.1f, 9.7f, 0, 12.6f, 40.2f, 0}}},
        {"a triangle drawn as lines past the left and bottom sides",
         View::Window,
         {GL_TRIANGLES, GL_LINE, {-8.3f, 5.2f, 0, 25.1f, -9.7f, 0, 22.6f, 24.2f, 0}}},
    };
    return table;
}

void draw(const Gl& g, const EndCase& c) {
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    if (c.view == View::Window)
        g.glOrtho(0, kSize, 0, kSize, -1, 1);
    else
        g.glFrustum(-1, 1, -1, 1, 1, 10);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glColor4f(1, 1, 1, 1);
    g.glPolygonMode(GL_FRONT_AND_BACK, c.shape.mode);
    g.glBegin(c.shape.primitive);
    for (size_t k = 0; k + 2 < c.shape.vertices.size(); k += 3)
        g.glVertex3f(c.shape.vertices[k], c.shape.vertices[k + 1], c.shape.vertices[k + 2]);
    g.glEnd();
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const EndCase& c : cases())
        dritest::runPixelCase(
            g, kSize, [&] { draw(g, c); }, out);
}

class LineEndsPeer : public dritest::EglSessionTest {};

TEST_F(LineEndsPeer, LineEndsAndClippedEdgesLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

}  // namespace
