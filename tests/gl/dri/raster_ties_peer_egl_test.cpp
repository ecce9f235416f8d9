// Ties of the simulated GPU's rasterizer against Mesa's llvmpipe in the same
// run: each case draws into a 32 x 32 RGBA8 framebuffer object in a
// compatibility context, in window coordinates, and must leave llvmpipe's
// pixels. Points of sizes 1 to 4, plain and as sprites, sit at every quarter
// of a pixel, so that some of their squares' sides run through pixel
// centres: a plain point takes the pixels above such a tie (GL centres an
// odd size on the pixel its position lies in, an even one on the nearest
// pixel corner) and is drawn whole pixels wide, a sprite takes the pixels
// below and keeps its size, as do a core context's points. Lines cross the
// minor axis's pixel edges at pixel centres, going up and down their major
// axis: the tie goes the same way both ways, and the colours interpolated
// from end to end are those of the line's place.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glColor4f);
    GL_PROC1(glPointSize);
    GL_PROC1(glShadeModel);
    GL_PROC1(glLineWidth);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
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

struct TieCase {
    const char* what;
    std::function<void(const Gl&)> draw;
};

// Sixteen points, four columns and four rows eight pixels apart, each a
// quarter of a pixel further right than the one before it in its row and
// higher than the one below it in its column: the quarters 0 and 2 put
// the sides of odd and even squares through pixel centres.
void pointGrid(const Gl& g, float size, bool sprite) {
    g.glPointSize(size);
    if (sprite) {
        g.glEnable(GL_POINT_SPRITE);
        g.glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    }
    g.glBegin(GL_POINTS);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            g.glVertex2f(4.0f + 8.0f * float(column) + 0.25f * float(column),
                         4.0f + 8.0f * float(row) + 0.25f * float(row));
    g.glEnd();
    g.glDisable(GL_POINT_SPRITE);
    g.glPointSize(1.0f);
}

// A line from (x0, y0) to (x1, y1), red rising and green falling from its
// first end to its last.
void colouredLine(const Gl& g, float x0, float y0, float x1, float y1) {
    g.glShadeModel(GL_SMOOTH);
    g.glBegin(GL_LINES);
    g.glColor4f(0, 1, 0.5f, 1);
    g.glVertex2f(x0, y0);
    g.glColor4f(1, 0, 0.5f, 1);
    g.glVertex2f(x1, y1);
    g.glEnd();
    g.glColor4f(1, 1, 1, 1);
}

// Lines through ties, `width` wide, each drawn one way or the other along
// its major axis (x, or y with the coordinates swapped): slopes of 1/4 and
// 1/2 cross a pixel edge of the minor axis at a pixel centre every fourth or
// second pixel, and one line runs along a pixel edge. Their ends lie off the pixel
// centres of the major axis, where the end rule alone decides.
void tieLines(const Gl& g, bool xMajor, bool down, float width = 1) {
    g.glLineWidth(width);
    const float ends[4][4] = {
        {2.25f, 1.9375f, 26.75f, 8.0625f},    // 1/4 up
        {3.2f, 12.0f, 28.8f, 12.0f},          // along a pixel edge
        {2.25f, 22.0625f, 26.75f, 15.9375f},  // 1/4 down
        {4.25f, 23.875f, 16.75f, 30.125f},    // 1/2 up
    };
    for (const auto& e : ends) {
        float x0 = e[0], y0 = e[1], x1 = e[2], y1 = e[3];
        if (down) std::swap(x0, x1), std::swap(y0, y1);
        if (xMajor)
            colouredLine(g, x0, y0, x1, y1);
        else
            colouredLine(g, y0, x0, y1, x1);
    }
    g.glLineWidth(1);
}

const std::vector<TieCase>& cases() {
    static const std::vector<TieCase> table = {
        {"points of size 1", [](const Gl& g) { pointGrid(g, 1, false); }},
        {"points of size 2", [](const Gl& g) { pointGrid(g, 2, false); }},
        {"points of size 3", [](const Gl& g) { pointGrid(g, 3, false); }},
        {"points of size 4", [](const Gl& g) { pointGrid(g, 4, false); }},
        {"points of size 1.5, drawn 1 wide", [](const Gl& g) { pointGrid(g, 1.5f, false); }},
        {"points of size 2.5, drawn 2 wide", [](const Gl& g) { pointGrid(g, 2.5f, false); }},
        {"points of size 2.6, drawn 3 wide", [](const Gl& g) { pointGrid(g, 2.6f, false); }},
        {"points of size 3.4, drawn 3 wide", [](const Gl& g) { pointGrid(g, 3.4f, false); }},
        {"sprites of size 1", [](const Gl& g) { pointGrid(g, 1, true); }},
        {"sprites of size 2", [](const Gl& g) { pointGrid(g, 2, true); }},
        {"sprites of size 3", [](const Gl& g) { pointGrid(g, 3, true); }},
        {"sprites of size 4", [](const Gl& g) { pointGrid(g, 4, true); }},
        {"sprites of size 2.5", [](const Gl& g) { pointGrid(g, 2.5f, true); }},
        {"lines up the x axis through ties", [](const Gl& g) { tieLines(g, true, false); }},
        {"lines down the x axis through ties", [](const Gl& g) { tieLines(g, true, true); }},
        {"lines up the y axis through ties", [](const Gl& g) { tieLines(g, false, false); }},
        {"lines down the y axis through ties", [](const Gl& g) { tieLines(g, false, true); }},
        {"lines 2 wide down the x axis", [](const Gl& g) { tieLines(g, true, true, 2); }},
        {"lines 3 wide down the y axis", [](const Gl& g) { tieLines(g, false, true, 3); }},
        {"lines 2 wide up the y axis", [](const Gl& g) { tieLines(g, false, false, 2); }},
    };
    return table;
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const TieCase& c : cases())
        dritest::runPixelCase(
            g, kSize,
            [&] {
                g.glMatrixMode(GL_PROJECTION);
                g.glLoadIdentity();
                g.glOrtho(0, kSize, 0, kSize, -1, 1);
                g.glMatrixMode(GL_MODELVIEW);
                g.glLoadIdentity();
                g.glColor4f(1, 1, 1, 1);
                c.draw(g);
            },
            out);
}

class RasterTiesPeer : public dritest::EglSessionTest {};

TEST_F(RasterTiesPeer, PointsAndLinesThroughTiesLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

// The core profile has no points but sprites: a core context's points take
// the pixels below a tie, as sprites do, their size set by glPointSize or
// written by the vertex code.
struct CoreGl : Gl {
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1FPROC, glUniform1f);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC1(glDrawArrays);
};

struct CorePointCase {
    const char* what;
    float size;
    bool written;  // by the vertex code (GL_PROGRAM_POINT_SIZE), else glPointSize
};

const std::vector<CorePointCase>& corePointCases() {
    static const std::vector<CorePointCase> table = {
        {"core points of size 1", 1, false},        {"core points of size 2", 2, false},
        {"core points of size 3", 3, false},        {"core points of size 2.5", 2.5f, false},
        {"core points written of size 1", 1, true}, {"core points written of size 4", 4, true},
    };
    return table;
}

void runCorePoints(PeerValues& out) {
    const CoreGl g;
    const char* vertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 place;\n"
        "uniform float size;\n"
        "void main() {\n"
        "    gl_Position = vec4(place / 16.0 - 1.0, 0.0, 1.0);\n"
        "    gl_PointSize = size;\n"
        "}\n";
    const char* fragment =
        "#version 330 core\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(1.0); }\n";
    const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(vs, 1, &vertex, nullptr);
    g.glShaderSource(fs, 1, &fragment, nullptr);
    g.glCompileShader(vs);
    g.glCompileShader(fs);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, vs);
    g.glAttachShader(program, fs);
    g.glLinkProgram(program);
    g.glDeleteShader(vs);
    g.glDeleteShader(fs);
    // The places of pointGrid's points.
    std::vector<float> places;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            places.push_back(4.0f + 8.25f * float(column));
            places.push_back(4.0f + 8.25f * float(row));
        }
    GLuint vao = 0, buffer = 0;
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(places.size() * sizeof(float)), places.data(), GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glUseProgram(program);
    for (const CorePointCase& c : corePointCases())
        dritest::runPixelCase(
            g, kSize,
            [&] {
                g.glUniform1f(g.glGetUniformLocation(program, "size"), c.size);
                g.glPointSize(c.size);
                if (c.written) g.glEnable(GL_PROGRAM_POINT_SIZE);
                g.glDrawArrays(GL_POINTS, 0, 16);
                g.glDisable(GL_PROGRAM_POINT_SIZE);
                g.glPointSize(1.0f);
            },
            out);
    g.glUseProgram(0);
    g.glDeleteProgram(program);
    g.glDeleteBuffers(1, &buffer);
    g.glDeleteVertexArrays(1, &vao);
}

TEST_F(RasterTiesPeer, CorePointsTakeTheSpritesTiesAsLlvmpipe) {
    const EGLint core[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    PeerValues expected, got;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runCorePoints, &expected, &why, core)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    runCorePoints(got);
    std::vector<std::string> names;
    for (const CorePointCase& c : corePointCases()) names.push_back(c.what);
    for (const std::string& problem : dritest::comparePixelTables(got, expected, names, kSize))
        ADD_FAILURE() << problem;
}

// Smooth points are not the older points of whole pixels: drawn as sprites
// the fragment stage trims, they keep the size they were given, so a point
// half a pixel larger (or less) than a whole size leaves other pixels than
// one of that size.
TEST_F(RasterTiesPeer, SmoothPointsKeepTheSizeTheyWereGiven) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const auto smooth = [&](float size) {
        PeerValues pixels;
        dritest::runPixelCase(
            g, kSize,
            [&] {
                g.glMatrixMode(GL_PROJECTION);
                g.glLoadIdentity();
                g.glOrtho(0, kSize, 0, kSize, -1, 1);
                g.glMatrixMode(GL_MODELVIEW);
                g.glLoadIdentity();
                g.glColor4f(1, 1, 1, 1);
                g.glEnable(GL_POINT_SMOOTH);
                g.glPointSize(size);
                g.glBegin(GL_POINTS);
                g.glVertex2f(10.3f, 10.6f);
                g.glVertex2f(20.0f, 20.0f);
                g.glEnd();
                g.glDisable(GL_POINT_SMOOTH);
            },
            pixels);
        return pixels;
    };
    const float pairs[][2] = {{2.5f, 2.0f}, {3.4f, 3.0f}, {6.5f, 6.0f}};
    for (const auto& p : pairs)
        EXPECT_NE(smooth(p[0]), smooth(p[1])) << "smooth points of sizes " << p[0] << " and " << p[1];
}

// Lines going down their major axis whose ends lie on pixel centres of it
// and on pixel edges across it: the corners of their quads lie on pixel
// centres. A line one pixel wide covers one pixel of each column (x-major)
// or row (y-major) it reaches, never both pixels round the edge.
TEST_F(RasterTiesPeer, LinesWithQuadCornersOnPixelCentresCoverOnePixelAcross) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const float ends[][4] = {
        {28.5f, 20.0f, 3.5f, 20.0f},  // along a pixel edge
        {28.5f, 19.0f, 4.5f, 13.0f},  // slope 1/4
        {26.5f, 5.0f, 2.5f, 11.0f},   // slope -1/4
    };
    for (const auto& e : ends)
        for (bool xMajor : {true, false}) {
            PeerValues pixels;
            dritest::runPixelCase(
                g, kSize,
                [&] {
                    g.glMatrixMode(GL_PROJECTION);
                    g.glLoadIdentity();
                    g.glOrtho(0, kSize, 0, kSize, -1, 1);
                    g.glMatrixMode(GL_MODELVIEW);
                    g.glLoadIdentity();
                    g.glColor4f(1, 1, 1, 1);
                    g.glBegin(GL_LINES);
                    if (xMajor) {
                        g.glVertex2f(e[0], e[1]);
                        g.glVertex2f(e[2], e[3]);
                    } else {
                        g.glVertex2f(e[1], e[0]);
                        g.glVertex2f(e[3], e[2]);
                    }
                    g.glEnd();
                },
                pixels);
            ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4 + 2));
            for (int along = 0; along < kSize; ++along) {
                int covered = 0;
                for (int across = 0; across < kSize; ++across) {
                    const int x = xMajor ? along : across, y = xMajor ? across : along;
                    covered += pixels[1 + size_t(y * kSize + x) * 4] == 255;
                }
                EXPECT_LE(covered, 1) << (xMajor ? "column " : "row ") << along << " of the line from (" << e[0] << ", "
                                      << e[1] << ") to (" << e[2] << ", " << e[3] << ")"
                                      << (xMajor ? "" : ", x and y swapped");
            }
        }
}

}  // namespace
