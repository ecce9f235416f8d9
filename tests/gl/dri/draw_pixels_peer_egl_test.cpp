// Pixels that draws leave in a framebuffer object, through libgbm and EGL on
// the simulated GPU, against Mesa's llvmpipe in the same run: each sequence
// of the table draws into a 32 x 32 RGBA8 target (with a depth buffer) in a
// compatibility context of both, reads every pixel back and must agree
// within one unit per channel, the edge pixels of each primitive included:
// colours interpolated by fixed-function and assembly programs, blending;
// GLSL programs reading uniform blocks in either stage (new contents between
// two draws), the colour of glColor and the window position, their varyings
// interpolated smooth, flat and without perspective; every logic op over
// exact destination bytes; a GLSL fragment stage fed by the fixed-function
// vertex stage; a program deleted after a flush while its last draw waits
// for submission; a texture of one level under GL's default level range,
// filtered linearly by fixed-function and GLSL sampling, or clamped to its
// border colour; a unit's incomplete texture (no texturing) made complete
// by its filter; the LOD biases of a texture and of its unit's environment;
// a rectangle texture sampled in texel coordinates, its size queried; a sampler uniform
// moved to another unit between draws; gl_Vertex beside an attribute the
// link places, from client arrays drawn by index; gl_VertexID and
// gl_InstanceID of instanced and base-vertex draws; flat quads, quad strips
// and polygons under both provoking-vertex conventions; fixed-function user
// clip planes; GLSL clip distances, written and read; an array written in a
// loop; a draw without vertex attributes (its corners from a constant
// array indexed by gl_VertexID) into a second colour target; point sprites;
// the face of each primitive (gl_FrontFacing, two-sided lighting); and,
// in a second table, the rasterisation setters between held-back
// immediate-mode primitives and between glBegin and glEnd.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glFogfv);
    GL_PROC1(glFogf);
    GL_PROC1(glLightfv);
    GL_PROC1(glLightf);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glRectf);
    GL_PROC1(glVertex2f);
    GL_PROC1(glVertex4f);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor4f);
    GL_PROC1(glColor4ub);
    GL_PROC1(glLogicOp);
    GL_PROC1(glMultiTexCoord4f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glTexEnvf);
    GL_PROC1(glTexParameterfv);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glBlendEquation);
    GL_PROC1(glBlendColor);
    GL_PROC1(glReadPixels);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glPixelZoom);
    GL_PROC(PFNGLWINDOWPOS2FPROC, glWindowPos2f);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glFlush);
    GL_PROC1(glShadeModel);
    GL_PROC1(glClipPlane);
    GL_PROC1(glVertex3f);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glPointSize);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glCullFace);
    GL_PROC1(glFrontFace);
    GL_PROC1(glLightModeli);
    GL_PROC1(glMaterialfv);
    GL_PROC1(glPolygonMode);
    GL_PROC(PFNGLPOINTPARAMETERIPROC, glPointParameteri);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC1(glDrawElements);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex);
    GL_PROC(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced);
    GL_PROC(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB);
    GL_PROC(PFNGLBINDPROGRAMARBPROC, glBindProgramARB);
    GL_PROC(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB);
    GL_PROC(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB);
    GL_PROC(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex);
    GL_PROC(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glLineWidth);
    GL_PROC1(glLineStipple);
    GL_PROC1(glPolygonOffset);
    GL_PROC1(glDepthRange);
    GL_PROC(PFNGLDEPTHRANGEFPROC, glDepthRangef);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
};

// A 5 x 3 texture of uneven texels with GL's default maximum level (1000),
// filtered linearly both ways: one level, however many the level range
// allows.
GLuint linearTexture(const Gl& g) {
    GLuint t = 0;
    g.glGenTextures(1, &t);
    g.glBindTexture(GL_TEXTURE_2D, t);
    uint8_t texels[5 * 3 * 4];
    for (int i = 0; i < 5 * 3 * 4; ++i) texels[i] = uint8_t((i * 53 + 17) % 256);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return t;
}

// The same texels as a rectangle texture, filtered linearly.
GLuint rectangleTexture(const Gl& g) {
    GLuint t = 0;
    g.glGenTextures(1, &t);
    g.glBindTexture(GL_TEXTURE_RECTANGLE, t);
    uint8_t texels[5 * 3 * 4];
    for (int i = 0; i < 5 * 3 * 4; ++i) texels[i] = uint8_t((i * 53 + 17) % 256);
    g.glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// A quad over most of the target, its coordinates past [0, 1] in t.
// An 8 x 8 rectangle of distinct bytes drawn at a window position under a
// pixel zoom: each source pixel covers the destination pixels whose centres
// its zoomed rectangle holds (GL's rule, no filtering), rows and columns
// that fall between centres dropped. (Zooms that are not multiples of a
// half are left out: llvmpipe places their rows otherwise than GL's rule
// does.)
void zoomedRectangle(const Gl& g, float x, float y, float zoomX, float zoomY) {
    uint8_t pixels[8 * 8 * 4];
    for (int i = 0; i < 8 * 8; ++i) {
        pixels[4 * i] = uint8_t(i * 4);
        pixels[4 * i + 1] = uint8_t(255 - i * 3);
        pixels[4 * i + 2] = uint8_t((i * 37) % 256);
        pixels[4 * i + 3] = 255;
    }
    g.glPixelZoom(zoomX, zoomY);
    g.glWindowPos2f(x, y);
    g.glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    g.glPixelZoom(1.0f, 1.0f);
}

void texturedQuad(const Gl& g) {
    g.glBegin(GL_QUADS);
    g.glTexCoord2f(-0.1f, -0.3f);
    g.glVertex2f(-0.9f, -0.85f);
    g.glTexCoord2f(1.1f, -0.3f);
    g.glVertex2f(0.95f, -0.85f);
    g.glTexCoord2f(1.1f, 1.2f);
    g.glVertex2f(0.95f, 0.9f);
    g.glTexCoord2f(-0.1f, 1.2f);
    g.glVertex2f(-0.9f, 0.9f);
    g.glEnd();
}

// A triangle whose corners sit off the pixel grid, so that its edges cut
// pixels at every angle, with a colour a corner.
void colouredTriangle(const Gl& g) {
    g.glBegin(GL_TRIANGLES);
    g.glColor3f(1, 0, 0);
    g.glVertex2f(-0.83f, -0.91f);
    g.glColor3f(0, 1, 0);
    g.glVertex2f(0.88f, -0.37f);
    g.glColor3f(0, 0, 1);
    g.glVertex2f(-0.21f, 0.93f);
    g.glEnd();
}

// The same triangle with w = 2 at one corner, so that a colour
// interpolated in the window would differ from the perspective one.
// A counter-clockwise triangle on the left and a clockwise one on the right,
// from height y up.
void windingPair(const Gl& g, float y) {
    g.glBegin(GL_TRIANGLES);
    g.glVertex2f(-0.9f, y);
    g.glVertex2f(-0.1f, y);
    g.glVertex2f(-0.5f, y + 0.8f);
    g.glVertex2f(0.1f, y);
    g.glVertex2f(0.5f, y + 0.8f);
    g.glVertex2f(0.9f, y);
    g.glEnd();
}

void perspectiveTriangle(const Gl& g) {
    g.glBegin(GL_TRIANGLES);
    g.glColor3f(1, 0, 0);
    g.glVertex4f(-0.83f, -0.91f, 0, 1);
    g.glColor3f(0, 1, 0);
    g.glVertex4f(1.76f, -0.74f, 0, 2);
    g.glColor3f(0, 0, 1);
    g.glVertex4f(-0.21f, 0.93f, 0, 1);
    g.glEnd();
}

bool loadArbProgram(const Gl& g, GLenum target, const char* text, GLuint* name) {
    g.glGenProgramsARB(1, name);
    g.glBindProgramARB(target, *name);
    g.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
    g.glEnable(target);
    return g.glGetError() == GL_NO_ERROR;
}

// A linked GLSL program of the stages given (a null vertex shader leaves
// that stage to fixed-function processing, a null geometry shader leaves the
// stage out), made current; 0 when a step
// failed. An attribute "position" is bound to generic attribute 0.
GLuint useGlsl(const Gl& g, const char* vertex, const char* fragment, const char* geometry = nullptr) {
    const GLuint p = g.glCreateProgram();
    const struct {
        GLenum type;
        const char* text;
    } stages[] = {{GL_VERTEX_SHADER, vertex}, {GL_GEOMETRY_SHADER, geometry}, {GL_FRAGMENT_SHADER, fragment}};
    for (const auto& stage : stages) {
        if (!stage.text) continue;
        const GLuint s = g.glCreateShader(stage.type);
        g.glShaderSource(s, 1, &stage.text, nullptr);
        g.glCompileShader(s);
        g.glAttachShader(p, s);
        g.glDeleteShader(s);
    }
    g.glBindAttribLocation(p, 0, "position");
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        g.glDeleteProgram(p);
        return 0;
    }
    g.glUseProgram(p);
    return p;
}

void dropGlsl(const Gl& g, GLuint program) {
    g.glUseProgram(0);
    g.glDeleteProgram(program);
}

// A uniform buffer of the floats bound at a binding point.
GLuint uniformBuffer(const Gl& g, GLuint point, std::initializer_list<float> values) {
    GLuint b = 0;
    g.glGenBuffers(1, &b);
    g.glBindBuffer(GL_UNIFORM_BUFFER, b);
    const std::vector<float> data(values);
    g.glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    g.glBindBufferBase(GL_UNIFORM_BUFFER, point, b);
    return b;
}

struct PixelCase {
    const char* what;
    std::function<void(const Gl&)> draw;
};

const char* const kFragmentColour = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

const std::vector<PixelCase>& cases() {
    static const std::vector<PixelCase> table = {
        {"fixed-function smooth colours", colouredTriangle},
        {"glDrawPixels zoomed by halves", [](const Gl& g) { zoomedRectangle(g, 2.0f, 3.0f, 0.5f, 0.5f); }},
        {"glDrawPixels mirrored by a negative x zoom",
         [](const Gl& g) { zoomedRectangle(g, 28.0f, 4.0f, -1.4f, 1.0f); }},
        {"glCopyPixels of a drawn rectangle, zoomed down and up",
         [](const Gl& g) {
             zoomedRectangle(g, 1.0f, 1.0f, 1.0f, 1.0f);
             g.glPixelZoom(0.5f, 2.0f);
             g.glWindowPos2f(12.0f, 4.0f);
             g.glCopyPixels(1, 1, 8, 8, GL_COLOR);
             g.glPixelZoom(1.0f, 1.0f);
         }},
        {"fixed-function colours under perspective", perspectiveTriangle},
        {"ARB fragment program after fixed-function vertices",
         [](const Gl& g) {
             GLuint fp = 0;
             if (!loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, kFragmentColour, &fp)) return;
             perspectiveTriangle(g);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &fp);
         }},
        {"ARB vertex and fragment programs",
         [](const Gl& g) {
             static const char* const vertex =
                 "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.color, vertex.color;\nEND\n";
             static const char* const fragment =
                 "!!ARBfp1.0\nPARAM k = program.local[0];\nTEMP t;\nMUL t, fragment.color, k;\n"
                 "ADD result.color, t, fragment.color.zxyw;\nEND\n";
             GLuint vp = 0, fp = 0;
             if (!loadArbProgram(g, GL_VERTEX_PROGRAM_ARB, vertex, &vp) ||
                 !loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, fragment, &fp))
                 return;
             g.glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.5f, 0.25f, 0.75f, 1);
             colouredTriangle(g);
             g.glDisable(GL_VERTEX_PROGRAM_ARB);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &vp);
             g.glDeleteProgramsARB(1, &fp);
         }},
        {"fixed function again after an ARB fragment program",
         [](const Gl& g) {
             GLuint fp = 0;
             if (!loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, kFragmentColour, &fp)) return;
             colouredTriangle(g);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &fp);
             g.glClear(GL_COLOR_BUFFER_BIT);
             colouredTriangle(g);
         }},
        {"alpha test of an ARB fragment program: reference and function changes",
         [](const Gl& g) {
             GLuint fp = 0;
             if (!loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, kFragmentColour, &fp)) return;
             // One quad a column: alpha 0.25, 0.75, 0.75 again after the
             // reference moved above it, then the function turned around.
             const struct {
                 GLenum func;
                 GLfloat ref, alpha;
             } quads[] = {{GL_GREATER, 0.5f, 0.25f},
                          {GL_GREATER, 0.5f, 0.75f},
                          {GL_GREATER, 0.8f, 0.75f},
                          {GL_LESS, 0.8f, 0.75f}};
             g.glEnable(GL_ALPHA_TEST);
             for (int i = 0; i < 4; ++i) {
                 g.glAlphaFunc(quads[i].func, quads[i].ref);
                 const float x = -1 + 0.5f * float(i);
                 g.glBegin(GL_QUADS);
                 g.glColor4f(0.9f, 0.5f, 0.1f, quads[i].alpha);
                 g.glVertex2f(x, -1);
                 g.glVertex2f(x + 0.5f, -1);
                 g.glVertex2f(x + 0.5f, 1);
                 g.glVertex2f(x, 1);
                 g.glEnd();
             }
             // Without the test the same program draws every pixel again.
             g.glDisable(GL_ALPHA_TEST);
             g.glBegin(GL_QUADS);
             g.glColor4f(0.2f, 0.7f, 0.4f, 0.1f);
             g.glVertex2f(-1, -1);
             g.glVertex2f(1, -1);
             g.glVertex2f(1, -0.5f);
             g.glVertex2f(-1, -0.5f);
             g.glEnd();
             g.glAlphaFunc(GL_ALWAYS, 0);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &fp);
         }},
        {"blend factor pairs",
         [](const Gl& g) {
             struct Pair {
                 GLenum src, dst, equation;
             };
             static const Pair pairs[] = {
                 {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
                 {GL_ONE, GL_ONE, GL_FUNC_ADD},
                 {GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD},
                 {GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR, GL_FUNC_ADD},
                 {GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_ALPHA, GL_FUNC_ADD},
                 {GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
                 {GL_SRC_ALPHA_SATURATE, GL_ONE, GL_FUNC_ADD},
                 {GL_ONE, GL_ONE, GL_MAX},
             };
             g.glBlendColor(0.2f, 0.4f, 0.6f, 0.8f);
             g.glBegin(GL_QUADS);
             g.glColor4f(0.3f, 0.6f, 0.9f, 0.5f);
             g.glVertex2f(-1, -1);
             g.glVertex2f(1, -1);
             g.glColor4f(0.8f, 0.2f, 0.4f, 0.7f);
             g.glVertex2f(1, 1);
             g.glVertex2f(-1, 1);
             g.glEnd();
             g.glEnable(GL_BLEND);
             for (int i = 0; i < 8; ++i) {
                 g.glBlendFunc(pairs[i].src, pairs[i].dst);
                 g.glBlendEquation(pairs[i].equation);
                 const float x = -1 + 0.25f * float(i);
                 g.glBegin(GL_QUADS);
                 g.glColor4f(0.7f, 0.35f, 0.1f, 0.4f);
                 g.glVertex2f(x, -1);
                 g.glVertex2f(x + 0.25f, -1);
                 g.glVertex2f(x + 0.25f, 1);
                 g.glVertex2f(x, 1);
                 g.glEnd();
             }
             g.glBlendEquation(GL_FUNC_ADD);
             g.glBlendFunc(GL_ONE, GL_ZERO);
             g.glDisable(GL_BLEND);
         }},
        {"every logic op over texels of uneven bytes",
         [](const Gl& g) {
             // One texel a pixel, sampled nearest: the destination's bytes
             // are exact, so are the results.
             GLuint t = 0;
             g.glGenTextures(1, &t);
             g.glBindTexture(GL_TEXTURE_2D, t);
             std::vector<uint8_t> texels(kSize * kSize * 4);
             for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t((i * 97 + 29) % 256);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
             g.glEnable(GL_TEXTURE_2D);
             dritest::texturedRect(g, -1, -1, 1, 1);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
             g.glEnable(GL_COLOR_LOGIC_OP);
             for (int i = 0; i < 16; ++i) {
                 g.glLogicOp(GLenum(GL_CLEAR + i));
                 const float x = -1 + 0.125f * float(i);
                 g.glColor4ub(GLubyte(0xA5 ^ (i * 17)), GLubyte(0x3C + i), GLubyte(0xF0 - 7 * i),
                              GLubyte(0x0F | i << 4));
                 g.glBegin(GL_QUADS);
                 g.glVertex2f(x, -1);
                 g.glVertex2f(x + 0.125f, -1);
                 g.glVertex2f(x + 0.125f, 0.75f);
                 g.glVertex2f(x, 0.75f);
                 g.glEnd();
             }
             g.glLogicOp(GL_COPY);
             g.glDisable(GL_COLOR_LOGIC_OP);
         }},

        {"GLSL uniform blocks of the vertex stage",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 140\n"
                 "layout(std140) uniform First { float a; vec2 b; };\n"
                 "layout(std140) uniform Second { vec4 c; };\n"
                 "out vec4 colour;\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  colour = vec4(a, b.x, c.z, b.y) * c.w + vec4(0.0, c.x, gl_Vertex.x * 0.25, c.y);\n"
                 "}\n";
             static const char* const fragment =
                 "#version 140\n"
                 "in vec4 colour;\n"
                 "out vec4 result;\n"
                 "void main() { result = colour.wzyx; }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             g.glUniformBlockBinding(p, g.glGetUniformBlockIndex(p, "First"), 2);
             g.glUniformBlockBinding(p, g.glGetUniformBlockIndex(p, "Second"), 0);
             const GLuint first = uniformBuffer(g, 2, {0.8f, 0.0f, 0.4f, 0.6f});
             const GLuint second = uniformBuffer(g, 0, {0.1f, 0.2f, 0.3f, 0.9f});
             colouredTriangle(g);
             g.glDeleteBuffers(1, &first);
             g.glDeleteBuffers(1, &second);
             dropGlsl(g, p);
         }},
        {"GLSL uniform block of the fragment stage, the window position",
         [](const Gl& g) {
             // The position is the only input of the vertex stage and
             // nothing is passed on.
             static const char* const vertex =
                 "#version 140\n"
                 "in vec4 position;\n"
                 "void main() { gl_Position = position; }\n";
             static const char* const fragment =
                 "#version 140\n"
                 "layout(std140) uniform Colours { vec4 a; vec4 b; };\n"
                 "out vec4 result;\n"
                 "void main() { result = a + b * (gl_FragCoord.x / 32.0) - gl_FragCoord.y / 64.0; }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             g.glUniformBlockBinding(p, g.glGetUniformBlockIndex(p, "Colours"), 1);
             const GLuint colours = uniformBuffer(g, 1, {0.1f, 0.6f, 0.2f, 0.3f, 0.5f, 0.1f, 0.4f, 0.6f});
             colouredTriangle(g);
             // A second triangle after new contents of the second member; the
             // flush keeps llvmpipe from drawing the first one with them.
             g.glFlush();
             static const float b[] = {0.7f, 0.1f, 0.5f, 0.9f};
             g.glBufferSubData(GL_UNIFORM_BUFFER, 16, sizeof b, b);
             g.glBegin(GL_TRIANGLES);
             g.glVertex2f(0.1f, 0.2f);
             g.glVertex2f(0.95f, 0.3f);
             g.glVertex2f(0.4f, 0.97f);
             g.glEnd();
             g.glDeleteBuffers(1, &colours);
             dropGlsl(g, p);
         }},
        {"GLSL vertex stage reading the colour of glColor",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 110\n"
                 "varying vec4 c;\n"
                 "void main() { gl_Position = gl_Vertex; c = gl_Color.gbra; }\n";
             static const char* const fragment =
                 "#version 110\n"
                 "varying vec4 c;\n"
                 "void main() { gl_FragColor = c; }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             colouredTriangle(g);
             dropGlsl(g, p);
         }},
        {"GLSL program drawn again after a flush and deleted before the next submission",
         [](const Gl& g) {
             // The second draw opens a fresh command buffer that must list
             // the code the chip still runs, or the deletion frees it at once.
             static const char* const vertex =
                 "#version 110\n"
                 "varying vec4 c;\n"
                 "void main() { gl_Position = gl_Vertex * vec4(-1.0, 1.0, 1.0, 1.0); c = gl_Color.brga; }\n";
             static const char* const fragment =
                 "#version 110\n"
                 "varying vec4 c;\n"
                 "void main() { gl_FragColor = c; }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             colouredTriangle(g);
             g.glFlush();
             perspectiveTriangle(g);
             dropGlsl(g, p);
         }},
        {"GLSL fragment stage alone, the vertex stage fixed-function",
         [](const Gl& g) {
             // The colour and the coordinates of unit 1 come from the
             // fixed-function vertex stage, where it writes them.
             static const char* const fragment =
                 "#version 110\n"
                 "void main() { gl_FragColor = gl_Color * 0.5 + gl_TexCoord[1].yzxw * 0.5; }\n";
             const GLuint p = useGlsl(g, nullptr, fragment);
             if (!p) return;
             g.glMultiTexCoord4f(GL_TEXTURE1, 0.2f, 0.9f, 0.6f, 1.0f);
             colouredTriangle(g);
             dropGlsl(g, p);
         }},
        {"fixed-function texture filtered linearly, default level range",
         [](const Gl& g) {
             GLuint t = linearTexture(g);
             g.glEnable(GL_TEXTURE_2D);
             texturedQuad(g);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
         }},
        {"LOD bias of the texture and of the unit's environment, each changed alone",
         [](const Gl& g) {
             // An 8 x 8 chain of one colour a level, drawn over 4 x 4
             // pixels (LOD 1) under a sequence of bias pairs; the pair
             // (0, 0) after (0, -1) changes only the environment's.
             GLuint t = 0;
             g.glGenTextures(1, &t);
             g.glBindTexture(GL_TEXTURE_2D, t);
             const uint32_t colours[4] = {0xFF000030u, 0xFF006000u, 0xFF900000u, 0xFFC0C0C0u};
             for (int level = 0; level < 4; ++level) {
                 const std::vector<uint32_t> texels(size_t(64 >> (2 * level)), colours[level]);
                 g.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, 8 >> level, 8 >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                texels.data());
             }
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
             g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
             g.glEnable(GL_TEXTURE_2D);
             const float pairs[][2] = {{-1, 0}, {0, -1}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 1}, {0, 0}};
             for (int i = 0; i < 8; ++i) {
                 g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, pairs[i][0]);
                 g.glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, pairs[i][1]);
                 const float x = -1.0f + 0.25f * float(i % 4) * 2.0f, y = i < 4 ? -1.0f : 0.0f;
                 const float e = 8.0f / kSize;  // 4 pixels in clip units
                 dritest::texturedRect(g, x, y, x + e, y + e);
             }
             g.glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
         }},
        {"GLSL texture2D filtered linearly, default level range",
         [](const Gl& g) {
             static const char* const fragment =
                 "#version 110\n"
                 "uniform sampler2D tex;\n"
                 "void main() { gl_FragColor = texture2D(tex, gl_TexCoord[0].xy).bgra; }\n";
             GLuint t = linearTexture(g);
             const GLuint p = useGlsl(g, nullptr, fragment);
             if (p) {
                 g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
                 texturedQuad(g);
                 dropGlsl(g, p);
             }
             g.glDeleteTextures(1, &t);
         }},
        {"fixed-function texture clamped to its border colour",
         [](const Gl& g) {
             GLuint t = linearTexture(g);
             static const float colour[4] = {0.9f, 0.3f, 1.5f, 0.6f};  // blue past 1: clamped
             g.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
             g.glEnable(GL_TEXTURE_2D);
             texturedQuad(g);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
         }},
        {"fixed-function unit with an incomplete texture, then made complete by its filter",
         [](const Gl& g) {
             // Under GL's default mipmapping filter the one level is an
             // incomplete texture: the unit applies nothing and the colour
             // passes. With GL_NEAREST (no new binding, no enable) the same
             // unit replaces it with the texels.
             GLuint t = 0;
             g.glGenTextures(1, &t);
             g.glBindTexture(GL_TEXTURE_2D, t);
             uint8_t texels[4 * 4 * 4];
             for (int i = 0; i < 4 * 4 * 4; ++i) texels[i] = uint8_t((i * 71 + 30) % 256);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
             g.glEnable(GL_TEXTURE_2D);
             g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
             g.glColor4f(0.2f, 0.6f, 0.9f, 1.0f);
             dritest::texturedRect(g, -1, -1, 0, 1);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             dritest::texturedRect(g, 0, -1, 1, 1);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
         }},
        {"ARB fragment program reading the fog coordinate a vertex program wrote to all four components",
         [](const Gl& g) {
             // fragment.fogcoord is (f, 0, 0, 1) whatever the vertex
             // program left in the other components.
             static const char* const vertex =
                 "!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                 "DP3 result.fogcoord, vertex.color, {0.25, 0.5, 0.125, 0};\nEND\n";
             static const char* const fragment =
                 "!!ARBfp1.0\nTEMP t;\nMAD t, fragment.fogcoord, {2, 1, 1, 1}, {0, 0.25, 0.5, 0};\n"
                 "MOV result.color, t.xyzw;\nEND\n";
             GLuint vp = 0, fp = 0;
             if (!loadArbProgram(g, GL_VERTEX_PROGRAM_ARB, vertex, &vp) ||
                 !loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, fragment, &fp))
                 return;
             colouredTriangle(g);
             g.glDisable(GL_VERTEX_PROGRAM_ARB);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &vp);
             g.glDeleteProgramsARB(1, &fp);
         }},
        {"ARB fragment program reading the fog colour and parameters, both changed between draws",
         [](const Gl& g) {
             static const char* const fragment =
                 "!!ARBfp1.0\nTEMP t;\nMUL t, state.fog.color, {1, 1, 1, 0};\n"
                 "MAD result.color, state.fog.params.yzxw, {0, 0, 0.125, 0}, t;\nEND\n";
             GLuint fp = 0;
             if (!loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, fragment, &fp)) return;
             const float first[4] = {0.75f, 0.25f, 0.5f, 1}, second[4] = {0.125f, 0.625f, 0.25f, 1};
             g.glFogfv(GL_FOG_COLOR, first);
             g.glFogf(GL_FOG_START, 2.0f);
             dritest::texturedRect(g, -1, -1, 0, 1);
             g.glFogfv(GL_FOG_COLOR, second);
             g.glFogf(GL_FOG_START, 6.0f);
             dritest::texturedRect(g, 0, -1, 1, 1);
             g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
             g.glDeleteProgramsARB(1, &fp);
         }},
        {"ARB vertex programs reading a spot direction of no unit length and user clip plane 7",
         [](const Gl& g) {
             const float direction[3] = {0.25f, 0.5f, 0.125f};
             const double plane[4] = {0.25, 0.5, 0.75, 0.375};
             g.glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
             g.glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 60.0f);
             g.glClipPlane(GL_CLIP_PLANE0 + 7, plane);
             static const char* const spot =
                 "!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                 "MOV result.color, state.light[0].spot.direction;\nEND\n";
             static const char* const clip =
                 "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.color, state.clip[7].plane;\nEND\n";
             for (const char* text : {spot, clip}) {
                 GLuint vp = 0;
                 if (!loadArbProgram(g, GL_VERTEX_PROGRAM_ARB, text, &vp)) return;
                 dritest::texturedRect(g, text == spot ? -1 : 0, -1, text == spot ? 0 : 1, 1);
                 g.glDisable(GL_VERTEX_PROGRAM_ARB);
                 g.glDeleteProgramsARB(1, &vp);
             }
         }},
        {"GLSL and ARB fragment program sampling an incomplete texture: (0, 0, 0, 1)",
         [](const Gl& g) {
             // One level under the default mipmapping filter: incomplete.
             GLuint t = linearTexture(g);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
             static const char* const fragment =
                 "#version 110\n"
                 "uniform sampler2D tex;\n"
                 "void main() {\n"
                 "    vec4 s = texture2D(tex, gl_TexCoord[0].xy);\n"
                 "    gl_FragColor = vec4(s.a * 0.75, s.r + 0.125, s.g + s.b + 0.25, 1.0);\n"
                 "}\n";
             const GLuint p = useGlsl(g, nullptr, fragment);
             if (p) {
                 g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
                 dritest::texturedRect(g, -1, -1, 0, 1);
                 dropGlsl(g, p);
             }
             static const char* const arb =
                 "!!ARBfp1.0\nTEMP s;\nTEX s, fragment.texcoord[0], texture[0], 2D;\n"
                 "MAD result.color, s.wxyz, {0.5, 1, 1, 0}, {0.25, 0.125, 0.25, 1};\nEND\n";
             GLuint fp = 0;
             if (loadArbProgram(g, GL_FRAGMENT_PROGRAM_ARB, arb, &fp)) {
                 dritest::texturedRect(g, 0, -1, 1, 1);
                 g.glDisable(GL_FRAGMENT_PROGRAM_ARB);
                 g.glDeleteProgramsARB(1, &fp);
             }
             g.glDeleteTextures(1, &t);
         }},
        {"fixed-function rectangle texture in texel coordinates",
         [](const Gl& g) {
             GLuint t = rectangleTexture(g);
             g.glEnable(GL_TEXTURE_RECTANGLE);
             g.glBegin(GL_QUADS);
             g.glTexCoord2f(-0.4f, -0.6f);
             g.glVertex2f(-0.9f, -0.85f);
             g.glTexCoord2f(5.3f, -0.6f);
             g.glVertex2f(0.95f, -0.85f);
             g.glTexCoord2f(5.3f, 3.7f);
             g.glVertex2f(0.95f, 0.9f);
             g.glTexCoord2f(-0.4f, 3.7f);
             g.glVertex2f(-0.9f, 0.9f);
             g.glEnd();
             g.glDisable(GL_TEXTURE_RECTANGLE);
             g.glDeleteTextures(1, &t);
         }},
        {"GLSL sampler2DRect and its textureSize",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 140\n"
                 "in vec4 position;\n"
                 "out vec2 texel;\n"
                 "void main() {\n"
                 "  gl_Position = position;\n"
                 "  texel = (position.xy * 0.6 + 0.5) * vec2(5.0, 3.0);\n"
                 "}\n";
             static const char* const fragment =
                 "#version 140\n"
                 "uniform sampler2DRect tex;\n"
                 "in vec2 texel;\n"
                 "out vec4 result;\n"
                 "void main() {\n"
                 "  vec2 size = vec2(textureSize(tex));\n"
                 "  result = texture(tex, texel) * vec4(size.x / 8.0, size.y / 4.0, 1.0, 1.0);\n"
                 "}\n";
             GLuint t = rectangleTexture(g);
             const GLuint p = useGlsl(g, vertex, fragment);
             if (p) {
                 g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
                 perspectiveTriangle(g);
                 dropGlsl(g, p);
             }
             g.glDeleteTextures(1, &t);
         }},
        {"GLSL gl_Vertex beside an attribute the link places, client arrays of generic attributes drawn by index",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 110\n"
                 "attribute vec2 shade;\n"
                 "varying vec2 s;\n"
                 "void main() { gl_Position = gl_Vertex; s = shade; }\n";
             static const char* const fragment =
                 "#version 110\n"
                 "varying vec2 s;\n"
                 "void main() { gl_FragColor = vec4(s, 0.5, 1.0); }\n";
             const GLuint p = g.glCreateProgram();
             const char* const texts[2] = {vertex, fragment};
             const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
             for (int k = 0; k < 2; ++k) {
                 const GLuint sh = g.glCreateShader(types[k]);
                 g.glShaderSource(sh, 1, &texts[k], nullptr);
                 g.glCompileShader(sh);
                 g.glAttachShader(p, sh);
                 g.glDeleteShader(sh);
             }
             // Bound after the link: the link chose the location, which
             // must leave generic attribute 0 to gl_Vertex.
             g.glLinkProgram(p);
             g.glBindAttribLocation(p, 1, "shade");
             g.glUseProgram(p);
             static const float corners[] = {-0.8f, -0.9f, 0.9f, -0.7f, 0.7f, 0.85f, -0.9f, 0.6f};
             static const float shades[] = {0.1f, 0.2f, 0.9f, 0.3f, 0.6f, 0.8f, 0.2f, 0.7f};
             static const GLushort indices[] = {0, 1, 3, 2};
             g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
             g.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, shades);
             g.glEnableVertexAttribArray(0);
             g.glEnableVertexAttribArray(1);
             g.glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, indices);
             g.glDisableVertexAttribArray(0);
             g.glDisableVertexAttribArray(1);
             dropGlsl(g, p);
         }},
        {"GLSL sampler uniform moved to another unit between draws",
         [](const Gl& g) {
             static const char* const fragment =
                 "#version 110\n"
                 "uniform sampler2D tex;\n"
                 "void main() { gl_FragColor = texture2D(tex, gl_TexCoord[0].xy); }\n";
             GLuint t[2] = {linearTexture(g), 0};
             // The second unit's texture: the same texels, mirrored and
             // filtered without mipmaps the nearest way.
             g.glActiveTexture(GL_TEXTURE1);
             t[1] = linearTexture(g);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
             g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
             g.glActiveTexture(GL_TEXTURE0);
             const GLuint p = useGlsl(g, nullptr, fragment);
             if (p) {
                 const GLint at = g.glGetUniformLocation(p, "tex");
                 for (int unit = 0; unit < 2; ++unit) {
                     g.glUniform1i(at, unit);
                     const float x = unit ? 0.0f : -1.0f;
                     g.glBegin(GL_QUADS);
                     g.glTexCoord2f(-0.6f, -0.2f);
                     g.glVertex2f(x, -0.9f);
                     g.glTexCoord2f(1.7f, -0.2f);
                     g.glVertex2f(x + 0.95f, -0.9f);
                     g.glTexCoord2f(1.7f, 1.3f);
                     g.glVertex2f(x + 0.95f, 0.9f);
                     g.glTexCoord2f(-0.6f, 1.3f);
                     g.glVertex2f(x, 0.9f);
                     g.glEnd();
                 }
                 dropGlsl(g, p);
             }
             g.glDeleteTextures(2, t);
         }},
        {"GLSL varyings smooth and flat",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 130\n"
                 "smooth out vec2 s;\n"
                 "flat out float f;\n"
                 "smooth out float n;\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  s = gl_Vertex.xy * 0.5 + 0.5;\n"
                 "  f = gl_Vertex.y * 0.4 + 0.5;\n"
                 "  n = gl_Vertex.x * 0.3 + 0.5;\n"
                 "}\n";
             static const char* const fragment =
                 "#version 130\n"
                 "smooth in vec2 s;\n"
                 "flat in float f;\n"
                 "smooth in float n;\n"
                 "void main() { gl_FragColor = vec4(s.x, s.y, f, n); }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             perspectiveTriangle(g);
             dropGlsl(g, p);
         }},
        {"GLSL varyings without perspective beside smooth ones",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 130\n"
                 "noperspective out vec2 a;\n"
                 "smooth out float b;\n"
                 "noperspective out float c;\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  a = gl_Color.rg;\n"
                 "  b = gl_Color.b;\n"
                 "  c = gl_Color.b;\n"
                 "}\n";
             static const char* const fragment =
                 "#version 130\n"
                 "noperspective in vec2 a;\n"
                 "smooth in float b;\n"
                 "noperspective in float c;\n"
                 "void main() { gl_FragColor = vec4(a, b, c); }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             perspectiveTriangle(g);
             dropGlsl(g, p);
         }},
        {"GLSL gl_VertexID and gl_InstanceID of instanced and base-vertex draws",
         [](const Gl& g) {
             // Three instances of a strip of six vertices from vertex 1, each a
             // band of its own: the colour tells the vertex and instance.
             static const char* const vertex =
                 "#version 140\n"
                 "in vec4 position;\n"
                 "out vec4 colour;\n"
                 "void main() {\n"
                 "  gl_Position = vec4(position.x, position.y * 0.25 - 0.75 + 0.5 * float(gl_InstanceID), 0.0, 1.0);\n"
                 "  colour = vec4(float(gl_VertexID) / 8.0, float(gl_InstanceID) / 4.0, 0.5, 1.0);\n"
                 "}\n";
             static const char* const fragment =
                 "#version 140\n"
                 "in vec4 colour;\n"
                 "out vec4 result;\n"
                 "void main() { result = colour; }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             static const float strip[] = {-0.9f, -0.9f, -0.9f, 0.8f,  -0.2f, -0.7f, 0.1f,
                                           0.9f,  0.4f,  -0.8f, 0.95f, 0.85f, 0.9f,  -0.95f};
             GLuint b = 0;
             g.glGenBuffers(1, &b);
             g.glBindBuffer(GL_ARRAY_BUFFER, b);
             g.glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
             g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
             g.glEnableVertexAttribArray(0);
             g.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 1, 6, 3);
             // An indexed draw over the same vertices, moved by a base
             // vertex: gl_VertexID is the index plus the base.
             static const GLushort indices[] = {2, 1, 0};
             g.glDrawElementsBaseVertex(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices, 3);
             g.glDisableVertexAttribArray(0);
             g.glBindBuffer(GL_ARRAY_BUFFER, 0);
             g.glDeleteBuffers(1, &b);
             dropGlsl(g, p);
         }},
        {"flat quads, quad strips and polygons under both provoking-vertex conventions",
         [](const Gl& g) {
             // Quads and quad strips take the last vertex's colour; under
             // the first-vertex convention llvmpipe, which answers false to
             // GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION, keeps the last
             // vertex where this driver takes the first, so they are drawn
             // under the last-vertex convention only. A polygon takes its
             // first vertex's colour under both.
             static const float colours[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},        {1, 1, 0},
                                                 {0, 1, 1}, {1, 0, 1}, {0.5f, 1, 0.25f}, {1, 0.5f, 0}};
             auto colour = [&g](int k) { g.glColor3f(colours[k][0], colours[k][1], colours[k][2]); };
             g.glShadeModel(GL_FLAT);
             g.glBegin(GL_QUADS);
             for (int k = 0; k < 8; ++k) {
                 static const float corner[4][2] = {{0, 0}, {0.3f, 0}, {0.3f, 0.4f}, {0, 0.4f}};
                 colour(k);
                 g.glVertex2f(-0.95f + 0.35f * float(k / 4) + corner[k % 4][0], -0.95f + corner[k % 4][1]);
             }
             g.glEnd();
             g.glBegin(GL_QUAD_STRIP);
             for (int k = 0; k < 6; ++k) {
                 colour(k + 1);
                 g.glVertex2f(-0.2f + 0.25f * float(k / 2), -0.95f + ((k & 1) ? 0.4f : 0.0f));
             }
             g.glEnd();
             for (int first = 0; first < 2; ++first) {
                 g.glProvokingVertex(first ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
                 g.glBegin(GL_POLYGON);
                 for (int k = 0; k < 5; ++k) {
                     static const float corner[5][2] = {
                         {0, 0}, {0.35f, 0.05f}, {0.4f, 0.3f}, {0.2f, 0.45f}, {-0.05f, 0.3f}};
                     colour(k + 2 * first);
                     g.glVertex2f(-0.5f + 0.8f * float(first) + corner[k][0], 0.2f + corner[k][1]);
                 }
                 g.glEnd();
             }
             g.glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
             g.glShadeModel(GL_SMOOTH);
         }},
        {"GLSL geometry stage: two invocations a triangle, strips cut, ids of primitive and invocation",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 400\n"
                 "in vec4 position;\n"
                 "void main() { gl_Position = position; }\n";
             // Eight vertices in two strips, from the invocation's and
             // the primitive's ids; the eighth is past the declared maximum.
             static const float corners[8][3] = {{0, 0, 0.1f},        {0.8f, 0.05f, 0.4f}, {0.1f, 0.5f, 0.7f},
                                                 {0.85f, 0.6f, 1},    {0.2f, 0.9f, 0.2f},  {0.6f, 0.7f, 0.5f},
                                                 {0.7f, 0.92f, 0.9f}, {0.9f, 0.9f, 0.3f}};
             static const std::string geometryText = [] {
                 std::string t =
                     "#version 400\n"
                     "layout(triangles, invocations = 2) in;\n"
                     "layout(triangle_strip, max_vertices = 7) out;\n"
                     "out vec4 colour;\n"
                     "void main() {\n"
                     "  float x = -0.95 + 0.95 * float(gl_InvocationID), y = -0.95 + 0.95 * float(gl_PrimitiveIDIn);\n";
                 for (int k = 0; k < 8; ++k) {
                     char line[256];
                     snprintf(line, sizeof line,
                              "  gl_Position = vec4(x + %.2f, y + %.2f, 0.0, 1.0);\n"
                              "  colour = vec4(0.5 * float(gl_PrimitiveIDIn), float(gl_InvocationID), %.2f, 1.0);\n"
                              "  EmitVertex();\n%s",
                              double(corners[k][0]), double(corners[k][1]), double(corners[k][2]),
                              k == 3 ? "  EndPrimitive();\n" : "");
                     t += line;
                 }
                 return t + "}\n";
             }();
             const char* const geometry = geometryText.c_str();
             static const char* const fragment =
                 "#version 400\n"
                 "in vec4 colour;\n"
                 "out vec4 result;\n"
                 "void main() { result = colour; }\n";
             const GLuint p = useGlsl(g, vertex, fragment, geometry);
             if (!p) return;
             // Two triangles: primitives 0 and 1. The eighth vertex of each
             // invocation is past the declared maximum and dropped.
             colouredTriangle(g);
             dropGlsl(g, p);
         }},
        {"GLSL geometry stage reading every component of its input vertices",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 150\n"
                 "in vec4 position;\n"
                 "out vec4 shade;\n"
                 "void main() {\n"
                 "  gl_Position = position;\n"
                 "  shade = vec4(position.x * 0.5 + 0.5, position.y * 0.5 + 0.5, 0.25, 0.75);\n"
                 "}\n";
             static const char* const geometry =
                 "#version 150\n"
                 "layout(triangles) in;\n"
                 "layout(triangle_strip, max_vertices = 6) out;\n"
                 "in vec4 shade[];\n"
                 "out vec4 colour;\n"
                 "void main() {\n"
                 "  for (int i = 0; i < gl_in.length(); ++i) {\n"
                 "    gl_Position = gl_in[i].gl_Position * vec4(0.5, 0.5, 1.0, 1.0) - vec4(0.45, 0.0, 0.0, 0.0);\n"
                 "    colour = shade[i].wzyx;\n"
                 "    EmitVertex();\n"
                 "  }\n"
                 "  EndPrimitive();\n"
                 "  for (int i = 0; i < 3; ++i) {\n"
                 "    gl_Position = gl_in[i].gl_Position.yxzw * vec4(0.5, 0.5, 1.0, 1.0) + vec4(0.45, 0.0, 0.0, 0.0);\n"
                 "    colour = shade[i];\n"
                 "    EmitVertex();\n"
                 "  }\n"
                 "}\n";
             static const char* const fragment =
                 "#version 150\n"
                 "in vec4 colour;\n"
                 "out vec4 result;\n"
                 "void main() { result = colour; }\n";
             const GLuint p = useGlsl(g, vertex, fragment, geometry);
             if (!p) return;
             perspectiveTriangle(g);
             dropGlsl(g, p);
         }},
        {"fixed-function user clip planes",
         [](const Gl& g) {
             static const double planes[2][4] = {{1, 0.5, 0, 0.3}, {-0.2, -1, 0, 0.6}};
             g.glClipPlane(GL_CLIP_PLANE0, planes[0]);
             g.glClipPlane(GL_CLIP_PLANE2, planes[1]);
             g.glEnable(GL_CLIP_PLANE0);
             g.glEnable(GL_CLIP_PLANE2);
             perspectiveTriangle(g);
             g.glDisable(GL_CLIP_PLANE0);
             g.glDisable(GL_CLIP_PLANE2);
         }},
        {"GLSL clip distances: a triangle cut by those enabled, the enables changed between draws; distances the "
         "fragment stage reads as well",
         [](const Gl& g) {
             // Three distances, each a line across the triangle; the
             // perspective corner makes the first non-linear in the window.
             static const char* const vertex =
                 "#version 130\n"
                 "out vec4 colour;\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  vec2 p = gl_Vertex.xy / gl_Vertex.w;\n"
                 "  gl_ClipDistance[0] = (p.x + 0.5 * p.y + 0.3) * gl_Vertex.w;\n"
                 "  gl_ClipDistance[1] = 0.6 - p.y - 0.2 * p.x;\n"
                 "  gl_ClipDistance[2] = p.y + 0.1;\n"
                 "  colour = gl_Color;\n"
                 "}\n";
             static const char* const fragment =
                 "#version 130\n"
                 "in vec4 colour;\n"
                 "void main() { gl_FragColor = colour; }\n";
             GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             g.glEnable(GL_CLIP_DISTANCE0);
             g.glEnable(GL_CLIP_DISTANCE1);
             perspectiveTriangle(g);
             g.glDisable(GL_CLIP_DISTANCE0);
             g.glDisable(GL_CLIP_DISTANCE1);
             g.glEnable(GL_CLIP_DISTANCE2);
             g.glColor3f(0.5f, 0.25f, 1.0f);
             g.glBegin(GL_TRIANGLES);
             g.glVertex2f(0.9f, 0.9f);
             g.glVertex2f(-0.4f, 0.85f);
             g.glVertex2f(0.7f, -0.95f);
             g.glEnd();
             g.glDisable(GL_CLIP_DISTANCE2);
             dropGlsl(g, p);
             // The fragment stage reads the interpolated distances, the
             // second of them enabled: green where it is what the vertex
             // stage's function gives, red where the first is positive.
             static const char* const writer =
                 "#version 130\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  gl_ClipDistance[0] = gl_Vertex.x + 0.2;\n"
                 "  gl_ClipDistance[1] = 0.6 - gl_Vertex.y - 0.2 * gl_Vertex.x;\n"
                 "}\n";
             static const char* const reader =
                 "#version 130\n"
                 "in float gl_ClipDistance[2];\n"
                 "void main() {\n"
                 "  vec2 p = gl_FragCoord.xy / 16.0 - 1.0;\n"
                 "  float e = abs(gl_ClipDistance[1] - (0.6 - p.y - 0.2 * p.x));\n"
                 "  gl_FragColor = vec4(gl_ClipDistance[0] > 0.0 ? 1.0 : 0.0, e < 0.01 ? 1.0 : 0.0, 0.5, 1.0);\n"
                 "}\n";
             p = useGlsl(g, writer, reader);
             if (!p) return;
             g.glEnable(GL_CLIP_DISTANCE1);
             colouredTriangle(g);
             g.glDisable(GL_CLIP_DISTANCE1);
             dropGlsl(g, p);
         }},
        {"GLSL array written in a loop, element by element, after statements of the loop that free registers",
         [](const Gl& g) {
             static const char* const vertex =
                 "#version 130\n"
                 "out float v[8];\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  vec2 p = gl_Vertex.xy * 0.5;\n"
                 "  for (int i = 0; i < 8; ++i) {\n"
                 "    float a = float(i) * 0.785;\n"
                 "    vec2 u = vec2(cos(a), sin(a));\n"
                 "    v[i] = 0.5 - dot(u, p);\n"
                 "  }\n"
                 "}\n";
             static const char* const fragment =
                 "#version 130\n"
                 "in float v[8];\n"
                 "void main() { gl_FragColor = vec4(v[0], v[2], v[4], v[6]); }\n";
             const GLuint p = useGlsl(g, vertex, fragment);
             if (!p) return;
             colouredTriangle(g);
             dropGlsl(g, p);
         }},
        {"point sprites: texture coordinates replaced and gl_PointCoord, under both origins; sizes of the vertex stage",
         [](const Gl& g) {
             // Points of nine pixels centred on pixel centres: the texture
             // of fixed-function texturing read at the point coordinate, then
             // the coordinate itself as the colour of a GLSL fragment stage.
             auto point = [&g](float x, float y) {
                 g.glBegin(GL_POINTS);
                 g.glVertex2f((x + 0.5f) / 16.0f - 1.0f, (y + 0.5f) / 16.0f - 1.0f);
                 g.glEnd();
             };
             g.glPointSize(9.0f);
             g.glEnable(GL_POINT_SPRITE);
             const GLuint t = linearTexture(g);
             g.glEnable(GL_TEXTURE_2D);
             g.glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
             g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
             point(8, 8);
             g.glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
             point(22, 9);
             g.glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(1, &t);
             static const char* const fragment =
                 "#version 120\n"
                 "void main() { gl_FragColor = vec4(gl_PointCoord, 0.5, 1.0); }\n";
             const GLuint p = useGlsl(g, nullptr, fragment);
             if (p) {
                 point(22, 22);
                 g.glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
                 point(8, 21);
             }
             dropGlsl(g, p);
             // Sizes of the vertex stage's own (its third coordinate).
             static const char* const sized =
                 "#version 120\n"
                 "attribute vec4 position;\n"
                 "void main() {\n"
                 "  gl_Position = vec4(position.xy, 0.0, 1.0);\n"
                 "  gl_PointSize = position.z;\n"
                 "}\n";
             static const char* const shade =
                 "#version 120\n"
                 "void main() { gl_FragColor = vec4(gl_PointCoord, 1.0, 1.0); }\n";
             const GLuint q = useGlsl(g, sized, shade);
             if (q) {
                 g.glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
                 g.glBegin(GL_POINTS);
                 g.glVertex3f(4.5f / 16.0f - 1.0f, 27.5f / 16.0f - 1.0f, 5.0f);
                 g.glVertex3f(28.5f / 16.0f - 1.0f, 3.5f / 16.0f - 1.0f, 3.0f);
                 g.glEnd();
                 g.glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
             }
             dropGlsl(g, q);
             g.glDisable(GL_POINT_SPRITE);
             g.glPointSize(1.0f);
         }},
        {"the face of each primitive: gl_FrontFacing of both windings, under both glFrontFace modes, in a "
         "strip, with polygon modes and culling",
         [](const Gl& g) {
             static const char* const fragment =
                 "#version 120\n"
                 "void main() {\n"
                 "  float f = float(gl_FrontFacing);\n"
                 "  gl_FragColor = vec4(f, 1.0 - f, gl_FrontFacing ? 0.25 : 0.75, 1.0);\n"
                 "}\n";
             GLuint p = useGlsl(g, nullptr, fragment);
             if (!p) return;
             windingPair(g, 0.1f);
             g.glFrontFace(GL_CW);
             windingPair(g, -0.95f);
             g.glFrontFace(GL_CCW);
             // A strip's triangles alternate in winding but keep the face of
             // the first; back faces as points, front faces culled after it.
             g.glBegin(GL_TRIANGLE_STRIP);
             g.glVertex2f(-1.0f, 0.92f);
             g.glVertex2f(-1.0f, 1.0f);
             g.glVertex2f(0.0f, 0.92f);
             g.glVertex2f(0.0f, 1.0f);
             g.glEnd();
             g.glPolygonMode(GL_BACK, GL_POINT);
             g.glEnable(GL_CULL_FACE);
             g.glCullFace(GL_FRONT);
             g.glBegin(GL_TRIANGLES);
             g.glVertex2f(0.1f, 0.95f);
             g.glVertex2f(0.9f, 0.95f);
             g.glVertex2f(0.53f, 0.03f);
             g.glVertex2f(0.1f, -0.1f);
             g.glVertex2f(0.5f, -0.9f);
             g.glVertex2f(0.9f, -0.1f);
             g.glEnd();
             g.glDisable(GL_CULL_FACE);
             g.glCullFace(GL_BACK);
             g.glPolygonMode(GL_BACK, GL_FILL);
             dropGlsl(g, p);
         }},
        {"two-sided fixed-function lighting: the back material on back faces",
         [](const Gl& g) {
             static const GLfloat front[] = {0.9f, 0.3f, 0.1f, 1.0f}, back[] = {0.1f, 0.4f, 0.8f, 1.0f};
             static const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
             g.glMaterialfv(GL_FRONT, GL_EMISSION, front);
             g.glMaterialfv(GL_BACK, GL_EMISSION, back);
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
             g.glEnable(GL_LIGHTING);
             g.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
             windingPair(g, 0.1f);
             g.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
             windingPair(g, -0.95f);
             g.glDisable(GL_LIGHTING);
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
         }},
        {"GLSL draw without vertex attributes into the second of two colour targets",
         [](const Gl& g) {
             // The corners come from gl_VertexID alone, picked from a
             // constant array at run time. The fragment stage writes both
             // targets, and the second one is read back: it takes the place
             // of the first attachment after the draw (it goes with the
             // context).
             static const char* const vertex =
                 "#version 130\n"
                 "out vec4 colour;\n"
                 "const vec2 corners[4] = vec2[4](vec2(-0.6, -0.9), vec2(0.8, -0.9), vec2(-0.6, 0.7), vec2(0.8, "
                 "0.7));\n"
                 "void main() {\n"
                 "  int id = gl_VertexID;\n"
                 "  gl_Position = vec4(corners[id], 0.0, 1.0);\n"
                 "  colour = vec4(float(id) / 4.0, 0.25 + float(id & 1) * 0.5, 0.75, 1.0);\n"
                 "}\n";
             static const char* const fragment =
                 "#version 130\n"
                 "in vec4 colour;\n"
                 "void main() {\n"
                 "  gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0);\n"
                 "  gl_FragData[1] = colour.bgra;\n"
                 "}\n";
             GLuint second = 0;
             g.glGenRenderbuffers(1, &second);
             g.glBindRenderbuffer(GL_RENDERBUFFER, second);
             g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, second);
             static const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
             g.glDrawBuffers(2, buffers);
             g.glClear(GL_COLOR_BUFFER_BIT);
             const GLuint p = useGlsl(g, vertex, fragment);
             if (p) g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
             dropGlsl(g, p);
             g.glDrawBuffers(1, buffers);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, 0);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, second);
         }},
        {"GLSL gl_FragColor written to each of three colour targets, the third read back",
         [](const Gl& g) {
             // One program draws with one target, then with three: its
             // colour goes to every draw buffer.
             static const char* const vertex =
                 "#version 110\n"
                 "varying vec4 colour;\n"
                 "void main() {\n"
                 "  gl_Position = gl_Vertex;\n"
                 "  colour = vec4(gl_Vertex.xy * 0.5 + 0.5, 0.75, 1.0);\n"
                 "}\n";
             static const char* const fragment =
                 "#version 110\n"
                 "varying vec4 colour;\n"
                 "void main() { gl_FragColor = colour; }\n";
             GLuint more[2] = {};
             g.glGenRenderbuffers(2, more);
             for (int i = 0; i < 2; ++i) {
                 g.glBindRenderbuffer(GL_RENDERBUFFER, more[i]);
                 g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
                 g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT1 + i), GL_RENDERBUFFER,
                                             more[i]);
             }
             static const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
             const GLuint p = useGlsl(g, vertex, fragment);
             g.glDrawBuffers(1, buffers);
             if (p) g.glRectf(-0.9f, -0.9f, 0.2f, 0.3f);
             g.glDrawBuffers(3, buffers);
             g.glClear(GL_COLOR_BUFFER_BIT);
             if (p) g.glRectf(-0.7f, -0.4f, 0.6f, 0.9f);
             dropGlsl(g, p);
             g.glDrawBuffers(1, buffers);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, 0);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_RENDERBUFFER, 0);
             g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, more[1]);
         }},
    };
    return table;
}

// A compatibility-context setter between immediate-mode primitives: the
// primitives given before the change are still held back when it comes and
// must be drawn under the state they were given with; between glBegin and
// glEnd the setter is refused (GL_INVALID_OPERATION, kept as the case's
// error) and the rest of that primitive, and the band after it, keep the
// new state.
struct SetterCase {
    const char* what;
    std::function<void(const Gl&)> start;        // enables what the setter's state needs
    std::function<void(const Gl&, bool)> set;    // the old state (false), the new one (true)
    std::function<void(const Gl&, float)> band;  // primitives from height y up
    std::function<void(const Gl&)> finish;       // shows what the band left, restores the defaults
};

void colourBand(const Gl& g, GLenum mode, float y) {
    g.glBegin(mode);
    g.glColor3f(1, 0, 0);
    g.glVertex2f(-0.8f, y);
    g.glColor3f(0, 1, 0);
    g.glVertex2f(0.8f, y);
    g.glColor3f(0, 0, 1);
    g.glVertex2f(0.03f, y + 0.4f);
    g.glEnd();
}

// A band of two quads at depth z = 0: their depth shows through the probe.
void depthBand(const Gl& g, float y) {
    g.glColor3f(1, 0.5f, 0);
    g.glBegin(GL_QUADS);
    g.glVertex2f(-0.8f, y);
    g.glVertex2f(0.8f, y);
    g.glVertex2f(0.8f, y + 0.4f);
    g.glVertex2f(-0.8f, y + 0.4f);
    g.glEnd();
}

void depthStart(const Gl& g) {
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
}

// A blue rectangle over the whole target at depth 0.7: it covers only the
// bands written deeper than that.
void depthProbe(const Gl& g) {
    g.glDepthRange(0, 1);
    g.glPolygonOffset(0, 0);
    g.glDisable(GL_POLYGON_OFFSET_FILL);
    g.glColor3f(0, 0, 1);
    g.glBegin(GL_QUADS);
    g.glVertex3f(-1, -1, 0.4f);
    g.glVertex3f(1, -1, 0.4f);
    g.glVertex3f(1, 1, 0.4f);
    g.glVertex3f(-1, 1, 0.4f);
    g.glEnd();
    g.glDisable(GL_DEPTH_TEST);
}

const std::vector<SetterCase>& setterCases() {
    static const std::vector<SetterCase> table = {
        {"glShadeModel", nullptr, [](const Gl& g, bool now) { g.glShadeModel(now ? GL_FLAT : GL_SMOOTH); },
         [](const Gl& g, float y) { colourBand(g, GL_TRIANGLES, y); }, [](const Gl& g) { g.glShadeModel(GL_SMOOTH); }},
        {"glPolygonMode", nullptr,
         [](const Gl& g, bool now) { g.glPolygonMode(GL_FRONT_AND_BACK, now ? GL_POINT : GL_FILL); },
         [](const Gl& g, float y) { colourBand(g, GL_TRIANGLES, y); },
         [](const Gl& g) { g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"glPointSize", nullptr, [](const Gl& g, bool now) { g.glPointSize(now ? 3.0f : 1.0f); },
         [](const Gl& g, float y) { colourBand(g, GL_POINTS, y); }, [](const Gl& g) { g.glPointSize(1.0f); }},
        {"glLineWidth", nullptr, [](const Gl& g, bool now) { g.glLineWidth(now ? 3.0f : 1.0f); },
         [](const Gl& g, float y) { colourBand(g, GL_LINE_LOOP, y); }, [](const Gl& g) { g.glLineWidth(1.0f); }},
        // Stippled lines are not compared: only the refusal between glBegin and glEnd.
        {"glLineStipple", nullptr, [](const Gl& g, bool now) { g.glLineStipple(now ? 2 : 1, now ? 0x0F0F : 0xFFFF); },
         [](const Gl& g, float y) { colourBand(g, GL_TRIANGLES, y); }, [](const Gl& g) { g.glLineStipple(1, 0xFFFF); }},
        {"glPolygonOffset",
         [](const Gl& g) {
             depthStart(g);
             g.glEnable(GL_POLYGON_OFFSET_FILL);
         },
         [](const Gl& g, bool now) { g.glPolygonOffset(0, now ? 5000000.0f : 0.0f); }, depthBand, depthProbe},
        {"glDepthRange", depthStart, [](const Gl& g, bool now) { g.glDepthRange(now ? 0.8 : 0.0, 1.0); }, depthBand,
         depthProbe},
        {"glDepthRangef", depthStart, [](const Gl& g, bool now) { g.glDepthRangef(now ? 0.8f : 0.0f, 1.0f); },
         depthBand, depthProbe},
    };
    return table;
}

void drawSetterCase(const Gl& g, const SetterCase& c) {
    if (c.start) c.start(g);
    c.set(g, false);
    c.band(g, -0.95f);
    c.set(g, true);
    c.band(g, -0.45f);
    g.glBegin(GL_TRIANGLES);
    g.glColor3f(1, 1, 0);
    g.glVertex2f(-0.8f, 0.05f);
    g.glVertex2f(0.8f, 0.05f);
    c.set(g, false);
    g.glVertex2f(0.03f, 0.45f);
    g.glEnd();
    c.band(g, 0.55f);
    if (c.finish) c.finish(g);
}

const std::vector<PixelCase>& setterPixelCases() {
    static const std::vector<PixelCase> table = [] {
        std::vector<PixelCase> cases;
        for (const SetterCase& c : setterCases())
            cases.push_back({c.what, [&c](const Gl& g) { drawSetterCase(g, c); }});
        return cases;
    }();
    return table;
}

void runCase(const Gl& g, const PixelCase& c, PeerValues& out) {
    dritest::runPixelCase(
        g, kSize, [&] { c.draw(g); }, out);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const PixelCase& c : cases()) runCase(g, c, out);
}

void runSetterTable(PeerValues& out) {
    const Gl g;
    for (const PixelCase& c : setterPixelCases()) runCase(g, c, out);
}

class DrawPixelsPeer : public dritest::EglSessionTest {};

TEST_F(DrawPixelsPeer, DrawsLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

// Each rasterisation setter of the table draws the primitives held back
// before it under the old state and is refused between glBegin and glEnd.
TEST_F(DrawPixelsPeer, SettersDrawHeldBackVerticesUnderTheOldState) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runSetterTable, setterPixelCases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

}  // namespace
