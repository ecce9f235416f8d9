// The software rasterizer's selection and feedback against Mesa's llvmpipe in
// the same run. Both contexts get the same state through GL commands
// (viewport, identity matrices, user clip planes, polygon and shade modes,
// culling) and the same vertices; llvmpipe draws them with glBegin/glEnd,
// this driver receives them as the vertex capture the chip makes of such a
// draw (window positions, colours, clip codes, written here the way the
// hardware layer writes them) and runs the software rasterizer's entries on
// it. The feedback buffers and hit records must agree.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/hw/hw_buffer.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/captured_vertex_stream.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/vertex_clip_state.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    using RenderModeFn = GLint (*)(GLenum);
    using SelectBufferFn = void (*)(GLsizei, GLuint*);
    using FeedbackBufferFn = void (*)(GLsizei, GLenum, GLfloat*);
    using NameFn = void (*)(GLuint);
    using NoArgFn = void (*)();
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glViewport);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glClipPlane);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glShadeModel);
    GL_PROC1(glCullFace);
    GL_PROC1(glFrontFace);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor4fv);
    GL_PROC1(glVertex4fv);
    GL_PROC(RenderModeFn, glRenderMode);
    GL_PROC(SelectBufferFn, glSelectBuffer);
    GL_PROC(FeedbackBufferFn, glFeedbackBuffer);
    GL_PROC(NoArgFn, glInitNames);
    GL_PROC(NameFn, glPushName);
    GL_PROC(NameFn, glLoadName);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glColor4f);
    GL_PROC1(glRasterPos4f);
    GL_PROC1(glOrtho);
    GL_PROC1(glFrustum);
    GL_PROC1(glDepthRange);
    GL_PROC1(glTranslatef);
    GL_PROC(PFNGLWINDOWPOS3FPROC, glWindowPos3f);
    GL_PROC1(glRasterPos4dv);
    GL_PROC(PFNGLWINDOWPOS3DVPROC, glWindowPos3dv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glDrawElements);
    GL_PROC1(glLineStipple);
    GL_PROC1(glNormal3f);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glLightfv);
    GL_PROC1(glMaterialfv);
    GL_PROC1(glFogf);
    GL_PROC1(glPushAttrib);
    GL_PROC1(glPopAttrib);
    GL_PROC1(glRasterPos2f);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLGENTRANSFORMFEEDBACKSPROC, glGenTransformFeedbacks);
    GL_PROC(PFNGLBINDTRANSFORMFEEDBACKPROC, glBindTransformFeedback);
    GL_PROC(PFNGLDELETETRANSFORMFEEDBACKSPROC, glDeleteTransformFeedbacks);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glClear);
    GL_PROC1(glDrawBuffer);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glReadPixels);
    GL_PROC1(glScissor);
    GL_PROC1(glTexCoordPointer);
    GL_PROC1(glTexCoord4fv);
};

// llvmpipe's surfaceless context has no default framebuffer and draws
// nothing into it, feedback included: the peer draws into a framebuffer
// object of the viewport's size, whose rows run up as this driver's do
// without a drawable.
void peerFramebuffer(const Gl& g) {
    GLuint fbo = 0, rb = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 32);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
}

struct Vertex {
    float clip[4];
    float color[4];
};

constexpr float kViewport[4] = {0, 0, 64, 32};

// The capture the hardware layer makes of a draw: per vertex the window
// position (rows from the top on a flipped drawable) with 1/w, the
// colour, and the clip code with the user planes of this driver's state.
struct Capture {
    std::vector<float> packed;
    std::vector<uint32_t> codes;
    std::vector<float> raw;

    void build(GLContext* context, const std::vector<Vertex>& vertices) {
        packed.clear(), codes.clear(), raw.clear();
        const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
        for (const Vertex& v : vertices) {
            const float x = v.clip[0], y = v.clip[1], z = v.clip[2], w = v.clip[3];
            packed.push_back(kViewport[0] + kViewport[2] / 2 * (x / w + 1));
            const float windowY = kViewport[1] + kViewport[3] / 2 * (y / w + 1);
            const DrawableRecord* drawable = context->drawDrawable;
            const bool flipped = drawable && (drawable->flags & kDrawableYFlipped);
            packed.push_back(flipped ? float(drawable->height) - windowY : windowY);
            packed.push_back(float((n + f) / 2 + (f - n) / 2 * double(z) / double(w)));
            packed.push_back(1.0f / w);
            for (float c : v.color) packed.push_back(c);
            uint32_t code = 0;
            if (x < -w) code |= kClipLeft;
            if (x > w) code |= kClipRight;
            if (y > w) code |= kClipTop;
            if (y < -w) code |= kClipBottom;
            if (z < -w) code |= kClipNear;
            if (z > w) code |= kClipFar;
            // Identity matrices: eye space is clip space.
            for (int k = 0; k < 6; ++k) {
                if (!(context->state.enables.clipPlaneMask & (1u << k))) continue;
                const float* e = context->state.transform.clipPlanes[k];
                if (e[0] * x + e[1] * y + e[2] * z + e[3] * w < 0) code |= kClipUser0 << k;
            }
            codes.push_back(code);
            for (float c : v.clip) raw.push_back(c);
        }
    }

    void install(GLContext* context, bool withRaw) {
        CapturedVertexStream& c = context->capture;
        c = CapturedVertexStream{};
        c.valid = 1;
        c.layout = kLayoutPosition | kLayoutColor;
        c.vertices = packed.data();
        c.stride = 32;
        c.vertexCount = uint32_t(codes.size());
        c.hasColor = 1;
        c.colorOffset = 16;
        c.clipAnd = ~0u;
        c.clipOr = 0;
        for (uint32_t code : codes) c.clipAnd &= code, c.clipOr |= code;
        c.clipCodes = codes.data();
        if (withRaw) {
            c.status = kCaptureRawCopy;
            c.rawPositions = raw.data();
        }
    }
};

// What the hardware layer does with a selection or feedback draw once the
// chip wrote the capture: the software table's emit entry, then its
// rendering fallback.
void runCapturedDraw(GLContext* context, uint32_t primitive) {
    context->draw.indexCountPtr = nullptr;
    context->draw.edgeFlags = nullptr;
    using Choose = intptr_t (*)(GLContext*, uint32_t);
    using Fallback = intptr_t (*)(GLContext*);
    reinterpret_cast<Choose>(context->swrastTable[kSwrastEmitDraw])(context, primitive);
    reinterpret_cast<Fallback>(context->swrastTable[kSwrastRenderFallback])(context);
    context->capture = CapturedVertexStream{};
}

// Draws the vertices: with glBegin/glEnd on llvmpipe, through a capture on
// this driver.
using Draw = std::function<void(const Gl&, uint32_t, const std::vector<Vertex>&)>;

Draw llvmpipeDraw() {
    return [](const Gl& g, uint32_t primitive, const std::vector<Vertex>& vertices) {
        g.glBegin(primitive);
        for (const Vertex& v : vertices) {
            g.glColor4fv(v.color);
            g.glVertex4fv(v.clip);
        }
        g.glEnd();
    };
}

// The same vertices from client arrays: glDrawArrays, or glDrawElements
// over indices that name them in order past two unused vertices.
Draw arrayDraw(bool indexed) {
    return [indexed](const Gl& g, uint32_t primitive, const std::vector<Vertex>& vertices) {
        std::vector<Vertex> data = vertices;
        std::vector<GLushort> indices;
        if (indexed) {
            data.insert(data.begin(), 2, Vertex{{9, 9, 9, 1}, {1, 1, 1, 1}});
            for (size_t i = 0; i < vertices.size(); ++i) indices.push_back(GLushort(i + 2));
        }
        g.glEnableClientState(GL_VERTEX_ARRAY);
        g.glEnableClientState(GL_COLOR_ARRAY);
        g.glVertexPointer(4, GL_FLOAT, sizeof(Vertex), data[0].clip);
        g.glColorPointer(4, GL_FLOAT, sizeof(Vertex), data[0].color);
        if (indexed)
            g.glDrawElements(primitive, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        else
            g.glDrawArrays(primitive, 0, GLsizei(vertices.size()));
        g.glDisableClientState(GL_VERTEX_ARRAY);
        g.glDisableClientState(GL_COLOR_ARRAY);
    };
}

Draw capturedDraw(bool withRaw) {
    return [withRaw](const Gl&, uint32_t primitive, const std::vector<Vertex>& vertices) {
        GLContext* context = EglSession::current();
        Capture capture;
        capture.build(context, vertices);
        capture.install(context, withRaw);
        runCapturedDraw(context, primitive);
    };
}

constexpr float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1},
                kGrey[4] = {.5f, .5f, .5f, .5f};

Vertex vtx(float x, float y, float z, float w, const float* c) { return {{x, y, z, w}, {c[0], c[1], c[2], c[3]}}; }

struct FeedbackCase {
    const char* what;
    uint32_t primitive;
    std::vector<Vertex> vertices;
    std::function<void(const Gl&)> state;  // set before GL_FEEDBACK
    // Some primitive crosses a plane: its pieces may be cut into triangles
    // and listed from another vertex than llvmpipe's.
    bool clipped() const {
        for (const Vertex& v : vertices)
            for (int i = 0; i < 3; ++i)
                if (std::fabs(v.clip[i]) > v.clip[3]) return true;
        return std::string(what).find("user plane") != std::string::npos;
    }
    // Outlines are written edge by edge; the order of the edges is the
    // rasterizer's own.
    bool outline() const { return std::string(what).find("polygon mode") != std::string::npos; }
    // Flat shading: llvmpipe leaves the colours its clipper made by
    // interpolation on the vertices along the plane; here every vertex
    // carries the provoking vertex's colour, as flat shading asks.
    bool flat() const { return std::string(what).find("flat shading") != std::string::npos; }
};

void plane0(const Gl& g, double a, double b, double c, double d) {
    const double eq[4] = {a, b, c, d};
    g.glClipPlane(GL_CLIP_PLANE0, eq);
    g.glEnable(GL_CLIP_PLANE0);
}

const std::vector<FeedbackCase>& feedbackCases() {
    static const std::vector<FeedbackCase> cases = {
        {"points inside and outside",
         GL_POINTS,
         {vtx(0, 0, 0, 1, kRed), vtx(1.5f, 0, 0, 1, kGreen), vtx(-.5f, .5f, .25f, 2, kBlue)},
         nullptr},
        {"lines crossing the right plane",
         GL_LINES,
         {vtx(0, 0, 0, 1, kRed), vtx(2, .5f, 0, 1, kGreen), vtx(-.5f, -.5f, .5f, 1, kBlue), vtx(.5f, .5f, 0, 1, kGrey)},
         nullptr},
        {"line loop crossing the top",
         GL_LINE_LOOP,
         {vtx(-.5f, 0, 0, 1, kRed), vtx(0, 1.5f, 0, 1, kGreen), vtx(.5f, 0, 0, 1, kBlue)},
         nullptr},
        {"line strip wholly outside then inside",
         GL_LINE_STRIP,
         {vtx(-3, 0, 0, 1, kRed), vtx(-2, .5f, 0, 1, kGreen), vtx(.5f, 0, 0, 1, kBlue)},
         nullptr},
        {"triangles inside, across the left plane, outside",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue),
          vtx(-1.5f, 0, 0, 1, kRed), vtx(.5f, -.5f, .5f, 1, kGreen), vtx(.5f, .5f, -.5f, 1, kBlue),
          vtx(2, 2, 0, 1, kRed), vtx(3, 2, 0, 1, kGreen), vtx(2, 3, 0, 1, kBlue)},
         nullptr},
        {"quad across the near plane",
         GL_QUADS,
         {vtx(-.5f, -.5f, -2, 1, kRed), vtx(.5f, -.5f, -2, 1, kGreen), vtx(.5f, .5f, .5f, 1, kBlue),
          vtx(-.5f, .5f, .5f, 1, kGrey)},
         nullptr},
        {"polygon across a user plane",
         GL_POLYGON,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(.75f, .25f, 0, 1, kBlue),
          vtx(0, .75f, 0, 1, kGrey), vtx(-.75f, .25f, 0, 1, kRed)},
         [](const Gl& g) { plane0(g, -1, 0, 0, .25); }},
        {"triangle strip inside",
         GL_TRIANGLE_STRIP,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(-.5f, .5f, 0, 1, kGreen), vtx(0, -.5f, 0, 1, kBlue),
          vtx(0, .5f, 0, 1, kGrey), vtx(.5f, -.5f, 0, 1, kRed)},
         nullptr},
        {"triangle fan across the far plane",
         GL_TRIANGLE_FAN,
         {vtx(0, 0, 0, 1, kRed), vtx(.5f, 0, 0, 1, kGreen), vtx(.5f, .5f, 2, 1, kBlue), vtx(0, .5f, 0, 1, kGrey)},
         nullptr},
        {"quad strip across the bottom",
         GL_QUAD_STRIP,
         {vtx(-.5f, -1.5f, 0, 1, kRed), vtx(-.5f, .5f, 0, 1, kGreen), vtx(.5f, -1.5f, 0, 1, kBlue),
          vtx(.5f, .5f, 0, 1, kGrey)},
         nullptr},
        {"polygon mode GL_LINE, triangle across a user plane",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue)},
         [](const Gl& g) {
             plane0(g, 0, -1, 0, 0);
             g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         }},
        {"polygon mode GL_LINE, quads inside",
         GL_QUADS,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(.5f, .5f, 0, 1, kBlue),
          vtx(-.5f, .5f, 0, 1, kGrey)},
         [](const Gl& g) { g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"polygon mode GL_POINT, polygon across the right plane",
         GL_POLYGON,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(1.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue)},
         [](const Gl& g) { g.glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); }},
        {"flat shading, triangle across the right plane",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(1.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue)},
         [](const Gl& g) { g.glShadeModel(GL_FLAT); }},
        {"culling the back faces",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue),
          vtx(-.5f, -.5f, 0, 1, kRed), vtx(0, .5f, 0, 1, kBlue), vtx(.5f, -.5f, 0, 1, kGreen)},
         [](const Gl& g) {
             g.glCullFace(GL_BACK);
             g.glEnable(GL_CULL_FACE);
         }},
        {"clockwise front faces, culling the front",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, 0, 1, kBlue),
          vtx(-.5f, -.5f, 0, 1, kRed), vtx(0, .5f, 0, 1, kBlue), vtx(.5f, -.5f, 0, 1, kGreen)},
         [](const Gl& g) {
             g.glFrontFace(GL_CW);
             g.glCullFace(GL_FRONT);
             g.glEnable(GL_CULL_FACE);
         }},
    };
    return cases;
}

void commonState(const Gl& g) {
    g.glViewport(GLint(kViewport[0]), GLint(kViewport[1]), GLsizei(kViewport[2]), GLsizei(kViewport[3]));
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
}

// Per case: the count glRenderMode answers, then the values written.
void runFeedback(PeerValues& values, const Draw& draw) {
    for (const FeedbackCase& c : feedbackCases()) {
        const Gl g;
        commonState(g);
        if (c.state) c.state(g);
        std::vector<GLfloat> buffer(256, -99.0f);
        g.glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
        g.glRenderMode(GL_FEEDBACK);
        draw(g, c.primitive, c.vertices);
        const GLint count = g.glRenderMode(GL_RENDER);
        values.push_back(count);
        for (GLint i = 0; i < count && i < GLint(buffer.size()); ++i) values.push_back(buffer[size_t(i)]);
        values.push_back(-1000);  // end of the case
        // Back to the initial state for the next case.
        g.glDisable(GL_CLIP_PLANE0);
        g.glDisable(GL_CULL_FACE);
        g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        g.glShadeModel(GL_SMOOTH);
        g.glFrontFace(GL_CCW);
        g.glCullFace(GL_BACK);
    }
}

// Splits the values at the case ends.
std::vector<PeerValues> byCase(const PeerValues& all) {
    std::vector<PeerValues> out(1);
    for (double v : all) {
        if (v == -1000) {
            out.emplace_back();
            continue;
        }
        out.back().push_back(v);
    }
    out.pop_back();
    return out;
}

// A case's records in a form that does not depend on how a clipped polygon
// is cut into triangles, where its vertex list starts or in which order its
// outline's edges come: the points as written, the lines as a sorted list
// of endpoint pairs (each pair sorted) with the number of reset tokens, and
// for the filled polygons the corners of their hull with the summed area.
struct Canonical {
    std::vector<std::vector<double>> points, lines, hull;
    size_t lineResets = 0;
    double polygonArea = 0;
    bool wellFormed = true;
};

constexpr size_t kVertexFloats = 7;  // GL_3D_COLOR: x, y, z, r, g, b, a

double cross(const std::vector<double>& o, const std::vector<double>& a, const std::vector<double>& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The corners of the convex hull (monotone chain), points on its edges
// left out.
std::vector<std::vector<double>> hullOf(std::vector<std::vector<double>> p) {
    std::sort(p.begin(), p.end());
    if (p.size() < 3) return p;
    std::vector<std::vector<double>> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 1e-6) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 1e-6) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    std::sort(h.begin(), h.end());
    return h;
}

Canonical canonical(const PeerValues& v) {
    Canonical c;
    auto vertexAt = [&](size_t at) {
        return std::vector<double>(v.begin() + long(at), v.begin() + long(at + kVertexFloats));
    };
    std::vector<std::vector<double>> polygonVertices;
    size_t at = 1;  // past the count
    while (at < v.size()) {
        const int token = int(v[at++]);
        if (token == GL_POINT_TOKEN && at + kVertexFloats <= v.size()) {
            c.points.push_back(vertexAt(at));
            at += kVertexFloats;
        } else if ((token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) && at + 2 * kVertexFloats <= v.size()) {
            std::vector<double> a = vertexAt(at), b = vertexAt(at + kVertexFloats);
            if (b < a) std::swap(a, b);
            a.insert(a.end(), b.begin(), b.end());
            c.lines.push_back(a);
            if (token == GL_LINE_RESET_TOKEN) ++c.lineResets;
            at += 2 * kVertexFloats;
        } else if (token == GL_POLYGON_TOKEN && at < v.size()) {
            const size_t n = size_t(v[at++]);
            if (at + n * kVertexFloats > v.size()) return c.wellFormed = false, c;
            double area = 0;
            for (size_t i = 0; i < n; ++i) {
                const size_t p = at + i * kVertexFloats, q = at + ((i + 1) % n) * kVertexFloats;
                area += v[p] * v[q + 1] - v[q] * v[p + 1];
                polygonVertices.push_back(vertexAt(p));
            }
            c.polygonArea += area / 2;
            at += n * kVertexFloats;
        } else {
            return c.wellFormed = false, c;
        }
    }
    std::sort(c.points.begin(), c.points.end());
    std::sort(c.lines.begin(), c.lines.end());
    c.hull = hullOf(polygonVertices);
    return c;
}

std::string dump(const PeerValues& values) {
    std::string out;
    for (double v : values) out += " " + std::to_string(v);
    return out;
}

void expectNear(const std::vector<std::vector<double>>& have, const std::vector<std::vector<double>>& want,
                const std::string& what) {
    ASSERT_EQ(have.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(have[i].size(), want[i].size()) << what;
        for (size_t k = 0; k < want[i].size(); ++k) EXPECT_NEAR(have[i][k], want[i][k], 1e-3) << what << " " << i;
    }
}

// The driver's feedback records against llvmpipe's, case by case.
void compareFeedback(const PeerValues& expected, const PeerValues& got, const std::string& label) {
    const auto want = byCase(expected), have = byCase(got);
    ASSERT_EQ(want.size(), feedbackCases().size());
    ASSERT_EQ(have.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c) {
        const std::string what =
            std::string(feedbackCases()[c].what) + label + "\n want:" + dump(want[c]) + "\n have:" + dump(have[c]);
        Canonical w = canonical(want[c]);
        const Canonical h = canonical(have[c]);
        ASSERT_TRUE(w.wellFormed && h.wellFormed) << what;
        expectNear(h.points, w.points, what + "\n points");
        expectNear(h.lines, w.lines, what + "\n lines");
        if (feedbackCases()[c].flat()) {
            for (auto& v : w.hull) v.resize(3);
            auto positions = h.hull;
            for (auto& v : positions) v.resize(3);
            expectNear(positions, w.hull, what + "\n polygon hull");
            for (const auto& v : h.hull)
                EXPECT_EQ(std::vector<double>(v.begin() + 3, v.end()), std::vector<double>({0, 0, 1, 1})) << what;
        } else {
            expectNear(h.hull, w.hull, what + "\n polygon hull");
        }
        EXPECT_EQ(h.lineResets, w.lineResets) << what;
        EXPECT_NEAR(h.polygonArea, w.polygonArea, 1e-2) << what;
        // An unclipped draw is written exactly as llvmpipe writes it.
        if (!feedbackCases()[c].clipped() && !feedbackCases()[c].outline()) {
            ASSERT_EQ(have[c].size(), want[c].size()) << what;
            for (size_t i = 0; i < want[c].size(); ++i) EXPECT_NEAR(have[c][i], want[c][i], 1e-3) << what;
        }
    }
}

class SwrastFeedback : public dritest::EglSessionTest {};

TEST_F(SwrastFeedback, FeedbackRecordsEqualLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runFeedback(v, llvmpipeDraw());
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    ASSERT_NE(context->drawDrawable, nullptr);
    const uint32_t flags = context->drawDrawable->flags;
    // Rows from the top as on the driver's window drawables, rows up as on a
    // drawable stored bottom-up; window positions taken back from the
    // captured window position or from the captured clip position.
    for (int run = 0; run < 4; ++run) {
        const bool withRaw = run & 1;
        if (run & 2)
            context->drawDrawable->flags = flags & ~uint32_t(kDrawableYFlipped);
        else
            context->drawDrawable->flags = flags | kDrawableYFlipped;
        PeerValues got;
        runFeedback(got, capturedDraw(withRaw));
        context->drawDrawable->flags = flags;
        compareFeedback(expected, got,
                        std::string(withRaw ? " (clip positions)" : "") + ((run & 2) ? " (rows up)" : ""));
    }
}

// ---- Selection ------------------------------------------------------------------

struct NamedDraw {
    const char* what;
    uint32_t primitive;
    std::vector<Vertex> vertices;
};

// Drawn in order with the names 1, 2, ... under a user plane that keeps
// z <= 0.5, back faces culled.
const std::vector<NamedDraw>& namedDraws() {
    static const std::vector<NamedDraw> draws = {
        {"triangle inside",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, -.25f, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, .25f, 1, kBlue)}},
        {"triangle across the near plane",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, -2, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(0, .5f, .25f, 1, kBlue)}},
        {"triangle outside", GL_TRIANGLES, {vtx(2, 2, 0, 1, kRed), vtx(3, 2, 0, 1, kGreen), vtx(2, 3, 0, 1, kBlue)}},
        {"points, one outside",
         GL_POINTS,
         {vtx(0, 0, -.5f, 1, kRed), vtx(0, 0, .9f, 1, kGreen), vtx(4, 0, 0, 1, kBlue)}},
        {"line across the user plane", GL_LINES, {vtx(0, 0, -.5f, 1, kRed), vtx(.5f, .5f, .9f, 1, kGreen)}},
        {"back face",
         GL_TRIANGLES,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(0, .5f, 0, 1, kBlue), vtx(.5f, -.5f, 0, 1, kGreen)}},
        {"quad strip across the user plane",
         GL_QUAD_STRIP,
         {vtx(-.5f, -.5f, 0, 1, kRed), vtx(-.5f, .5f, 0, 1, kGreen), vtx(.5f, -.5f, .8f, 1, kBlue),
          vtx(.5f, .5f, .8f, 1, kGrey)}},
    };
    return draws;
}

// The hit count, then per hit record the name count, the depth range as
// fractions of [0, 1] and the names.
void runSelection(PeerValues& values, const Draw& draw, bool scissored = false) {
    const Gl g;
    commonState(g);
    // Selection comes before the fragment tests: an empty scissor box
    // changes no hit.
    if (scissored) {
        g.glScissor(0, 0, 0, 0);
        g.glEnable(GL_SCISSOR_TEST);
    }
    plane0(g, 0, 0, -1, .5);
    g.glCullFace(GL_BACK);
    g.glEnable(GL_CULL_FACE);
    std::vector<GLuint> buffer(256, 0xDEADBEEF);
    g.glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    g.glRenderMode(GL_SELECT);
    g.glInitNames();
    g.glPushName(0);
    for (size_t i = 0; i < namedDraws().size(); ++i) {
        g.glLoadName(GLuint(i + 1));
        draw(g, namedDraws()[i].primitive, namedDraws()[i].vertices);
    }
    const GLint hits = g.glRenderMode(GL_RENDER);
    values.push_back(hits);
    size_t at = 0;
    for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
        const GLuint names = buffer[at];
        values.push_back(names);
        values.push_back(buffer[at + 1] / 4294967295.0);
        values.push_back(buffer[at + 2] / 4294967295.0);
        for (GLuint n = 0; n < names && at + 3 + n < buffer.size(); ++n) values.push_back(buffer[at + 3 + n]);
        at += 3 + names;
    }
    g.glDisable(GL_CLIP_PLANE0);
    g.glDisable(GL_CULL_FACE);
    g.glDisable(GL_SCISSOR_TEST);
}

TEST_F(SwrastFeedback, SelectionHitsEqualLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runSelection(v, llvmpipeDraw());
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runSelection(got, capturedDraw(false));
    ASSERT_FALSE(expected.empty());
    EXPECT_GE(expected[0], 3);
    ASSERT_EQ(got.size(), expected.size()) << "want:" << dump(expected) << "\nhave:" << dump(got);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << "value " << i;
}

// ---- Capture on the chip ------------------------------------------------------------
//
// The same draws through this driver's whole road: the vertex stage runs on
// the simulated GPU with stream output into the capture buffer, the
// captured vertices are read back and handed to the software rasterizer.

TEST_F(SwrastFeedback, FeedbackThroughTheChipEqualsLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runFeedback(v, llvmpipeDraw());
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const struct {
        const char* label;
        Draw draw;
    } roads[] = {{" (glDrawArrays)", arrayDraw(false)}, {" (glDrawElements)", arrayDraw(true)}};
    for (const auto& road : roads) {
        PeerValues got;
        runFeedback(got, road.draw);
        compareFeedback(expected, got, road.label);
    }
    // The same with an application framebuffer bound, as the peer draws.
    peerFramebuffer(Gl());
    PeerValues got;
    runFeedback(got, arrayDraw(false));
    compareFeedback(expected, got, " (glDrawArrays into a framebuffer object)");
}

TEST_F(SwrastFeedback, SelectionThroughTheChipEqualsLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runSelection(v, llvmpipeDraw());
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    // The third run with an application framebuffer bound, as the peer
    // draws; the last two (arrays, then glBegin) under an empty scissor box.
    for (int run = 0; run < 5; ++run) {
        if (run == 2) peerFramebuffer(Gl());
        PeerValues got;
        runSelection(got, run == 4 ? llvmpipeDraw() : arrayDraw(run == 1), run >= 3);
        ASSERT_EQ(got.size(), expected.size()) << "want:" << dump(expected) << "\nhave:" << dump(got);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << "value " << i;
    }
}

// Every feedback type over one triangle and one point with colours and
// texture coordinates, under an orthographic projection of the window's
// size: the positions, colours and coordinates written (the texture
// coordinate as the texture matrix leaves it) equal llvmpipe's.
void runFeedbackTypes(PeerValues& values, bool arrays) {
    const Gl g;
    g.glViewport(0, 0, 64, 32);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, 64, 0, 32, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    static const GLfloat positions[] = {1, 2, -.4f, 1, 3, 4, -.6f, 1, 5, 6, -.8f, 1, 7.5f, 8.25f, 0, 1};
    static const GLfloat colours[] = {.01f, .02f, .03f, .04f, .05f, .06f, .07f, .08f,
                                      .09f, .10f, .11f, .12f, .13f, .14f, .15f, .16f};
    static const GLfloat coords[] = {.5f, .25f, .125f, 1, 11, 12, 13, 14, -21, -22, -23, 2, 1, 0, 0, .5f};
    for (GLenum type : {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE}) {
        std::vector<GLfloat> buffer(128, -99.0f);
        g.glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
        g.glRenderMode(GL_FEEDBACK);
        if (arrays) {
            g.glEnableClientState(GL_VERTEX_ARRAY);
            g.glEnableClientState(GL_COLOR_ARRAY);
            g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            g.glVertexPointer(4, GL_FLOAT, 0, positions);
            g.glColorPointer(4, GL_FLOAT, 0, colours);
            g.glTexCoordPointer(4, GL_FLOAT, 0, coords);
            g.glDrawArrays(GL_TRIANGLES, 0, 3);
            g.glDrawArrays(GL_POINTS, 3, 1);
            g.glDisableClientState(GL_VERTEX_ARRAY);
            g.glDisableClientState(GL_COLOR_ARRAY);
            g.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            for (GLenum primitive : {GL_TRIANGLES, GL_POINTS}) {
                g.glBegin(primitive);
                for (int v = primitive == GL_POINTS ? 3 : 0; v < (primitive == GL_POINTS ? 4 : 3); ++v) {
                    g.glColor4fv(colours + 4 * v);
                    g.glTexCoord4fv(coords + 4 * v);
                    g.glVertex4fv(positions + 4 * v);
                }
                g.glEnd();
            }
        }
        const GLint count = g.glRenderMode(GL_RENDER);
        values.push_back(count);
        for (GLint i = 0; i < count && i < GLint(buffer.size()); ++i) values.push_back(buffer[size_t(i)]);
    }
}

TEST_F(SwrastFeedback, FeedbackTypesThroughTheChipEqualLlvmpipe) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    for (bool arrays : {false, true}) {
        PeerValues expected;
        std::string why;
        auto peer = [arrays](PeerValues& v) {
            peerFramebuffer(Gl());
            runFeedbackTypes(v, arrays);
        };
        ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
        PeerValues got;
        runFeedbackTypes(got, arrays);
        ASSERT_EQ(got.size(), expected.size()) << "want:" << dump(expected) << "\nhave:" << dump(got);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5) << "value " << i << (arrays ? " (arrays)" : " (glBegin)");
    }
}

// Draws run on a window: a context without a drawable sends none.
class VertexCapture : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        commonState(Gl());
    }
    void TearDown() override {
        window.reset();
        dritest::EglSessionTest::TearDown();
    }
    std::unique_ptr<dritest::EglWindow> window;
    HwVertexCapture* capture() const { return hwctxOf(EglSession::current())->vertexCapture; }
    // Feeds the vertices back; the records are not looked at.
    static void feedback(const Gl& g, uint32_t primitive, const std::vector<Vertex>& vertices) {
        std::vector<GLfloat> buffer(512);
        g.glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
        g.glRenderMode(GL_FEEDBACK);
        arrayDraw(false)(g, primitive, vertices);
        g.glRenderMode(GL_RENDER);
    }
};

// Position, point size and one colour (the fixed-function program writes
// the point size): 36 bytes captured and 36 per software vertex;
// a vertex on x = w is inside, one just past it is right of the volume; a
// later, smaller draw keeps the buffer.
TEST_F(VertexCapture, SelectionCaptureOfPositionAndColour) {
    const Gl g;
    const float past = std::nextafter(1.0f, 2.0f);
    feedback(g, GL_POINTS, {vtx(1, 0, 0, 1, kRed), vtx(past, 0, 0, 1, kGreen), vtx(0, -.5f, 0, 1, kBlue)});
    HwVertexCapture* c = capture();
    ASSERT_NE(c, nullptr);
    const HwCaptureObject& o = c->objects[kCaptureSelection];
    EXPECT_EQ(o.layout.stride, 36u);
    EXPECT_EQ(c->vertexSize, 36u);
    EXPECT_EQ(c->layoutWord, uint32_t(kLayoutPosition | kLayoutPointSize | kLayoutColor));
    ASSERT_NE(c->clipCodes, nullptr);
    EXPECT_EQ(c->clipCodes[0], 0u);
    EXPECT_EQ(c->clipCodes[1], uint32_t(kClipRight));
    EXPECT_EQ(c->clipCodes[2], 0u);
    // Window position (rows from the top of the window), point size and
    // colour of the third vertex (viewport 64 x 32).
    const float* v = c->vertices + 2 * 9;
    EXPECT_EQ(std::vector<float>(v, v + 5), std::vector<float>({32, 24, .5f, 1, 1}));
    EXPECT_EQ(std::vector<float>(v + 5, v + 9), std::vector<float>(kBlue, kBlue + 4));
    const HwBuffer* buffer = o.buffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(buffer->size, 3u * 36u);
    feedback(g, GL_POINTS, {vtx(0, 0, 0, 1, kRed)});
    EXPECT_EQ(o.buffer, buffer);
    // The application's binding is back after the draw.
    EXPECT_FALSE(hwXfbBorrowsFeedback(hwctxOf(EglSession::current())));
}

// A user plane adds a clip distance to the capture; its sign gives the
// plane's clip bit.
TEST_F(VertexCapture, ClipDistancesGiveTheUserPlaneBits) {
    const Gl g;
    plane0(g, -1, 0, 0, .25);
    feedback(g, GL_POINTS, {vtx(0, 0, 0, 1, kRed), vtx(.5f, 0, 0, 1, kGreen)});
    g.glDisable(GL_CLIP_PLANE0);
    HwVertexCapture* c = capture();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->objects[kCaptureSelection].layout.present[kCaptureSlotFirstClipDistance]);
    EXPECT_EQ(c->clipCodes[0], 0u);
    EXPECT_EQ(c->clipCodes[1], uint32_t(kClipUser0));
}

// Stippled lines: the capture pass ahead of the draw gives each vertex its
// window-space distance along the lines.
TEST_F(VertexCapture, StippleCaptureMeasuresTheLines) {
    const Gl g;
    g.glMatrixMode(GL_PROJECTION);
    g.glOrtho(0, 64, 0, 32, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLineStipple(1, 0xF0F0);
    g.glEnable(GL_LINE_STIPPLE);
    const std::vector<Vertex> strip = {vtx(0, 4, 0, 1, kRed), vtx(10.7f, 4, 0, 1, kGreen), vtx(20, 4, 0, 1, kBlue)};
    arrayDraw(false)(g, GL_LINE_STRIP, strip);
    HwVertexCapture* c = capture();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->lineDistances, nullptr);
    EXPECT_EQ(std::vector<float>(c->lineDistances, c->lineDistances + 3), std::vector<float>({0, 10, 19}));
    // Pairs: each second vertex holds its own line's length.
    arrayDraw(false)(
        g, GL_LINES,
        {vtx(0, 4, 0, 1, kRed), vtx(5.5f, 9, 0, 1, kGreen), vtx(30, 4, 0, 1, kRed), vtx(2, 1, 0, 1, kBlue)});
    EXPECT_EQ(std::vector<float>(c->lineDistances, c->lineDistances + 4), std::vector<float>({0, 5, 0, 28}));
    // A loop measures on through its closing line, whose end (the first
    // vertex repeated) takes the place past the last.
    arrayDraw(false)(g, GL_LINE_LOOP, strip);
    EXPECT_EQ(std::vector<float>(c->lineDistances, c->lineDistances + 4), std::vector<float>({0, 10, 19, 39}));
    // An end behind the eye (w -1, clip position (1.75, 1.25, 0, -1)) has
    // no window place: the chip keeps the line from (8, 4) to where it
    // leaves by the right side, (64, 18), 56 pixels on, reached at step
    // 0.6111 from that end in clip space, 2.75 of the way in the window
    // (0.6111 x 1 / w 0.2222). The end takes the value the step carries to
    // 56 there: 2.75 x 0 + (1 - 2.75) x -32.
    arrayDraw(false)(g, GL_LINES, {vtx(8, 4, 0, 1, kRed), vtx(24, 4, 0, -1, kGreen)});
    EXPECT_EQ(c->lineDistances[0], 0.0f);
    EXPECT_NEAR(c->lineDistances[1], -32.0f, 1e-3f);
    // The same end in a triangle drawn as lines, its edges counted from the
    // third vertex (8, 20) on: each edge is a copy of the triangle that
    // shows it alone, its ends' values as a line's. Down to (8, 4): 0 to
    // 16. On to the end behind the eye: the line above, from 16: 16 and
    // -16, the count 72 where it leaves. Back from it: the chip keeps the
    // edge from where it comes in by the top, (24, 32) at step 0.75 in clip
    // space (w 0.5), to (8, 20), 16 pixels on, 72 to 88; the end's share
    // of the value there is -0.5 (-1.75 where the right side cuts, then
    // 0.7143 of the way on in the window), so 72 = -0.5 x f + 1.5 x 88
    // gives it 120.
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    arrayDraw(false)(g, GL_TRIANGLES, {vtx(8, 4, 0, 1, kRed), vtx(24, 4, 0, -1, kGreen), vtx(8, 20, 0, 1, kBlue)});
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    ASSERT_EQ(c->gatherCount, 9u);
    std::map<uint32_t, std::pair<float, float>> edges;  // by the vertex each starts at
    for (uint32_t copy = 0; copy < 3; ++copy)
        for (uint32_t k = 0; k < 3; ++k)
            if (c->gatherEdges[3 * copy + k])
                edges[c->gatherOrder[3 * copy + k] - c->pointStart] = {c->lineDistances[3 * copy + k],
                                                                       c->lineDistances[3 * copy + (k + 1) % 3]};
    ASSERT_EQ(edges.size(), 3u);
    const float expected[3][2] = {{16, -16}, {120, 88}, {0, 16}};
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_NEAR(edges[v].first, expected[v][0], 1e-3f) << "edge from vertex " << v;
        EXPECT_NEAR(edges[v].second, expected[v][1], 1e-3f) << "edge from vertex " << v;
    }
    g.glDisable(GL_LINE_STIPPLE);
}

// ---- Raster position ----------------------------------------------------------------

struct RasterCase {
    const char* what;
    std::function<void(const Gl&)> matrices;
    float position[4];
    bool window;  // glWindowPos3f with the first three values
};

const std::vector<RasterCase>& rasterCases() {
    static const std::vector<RasterCase> cases = {
        {"origin, identity", nullptr, {0, 0, 0, 1}, false},
        {"on the right plane", nullptr, {1, .5f, 0, 1}, false},
        {"outside the top", nullptr, {0, 1.5f, 0, 1}, false},
        {"w of 2", nullptr, {.5f, -.5f, .5f, 2}, false},
        {"ortho window", [](const Gl& g) { g.glOrtho(0, 64, 0, 32, -1, 1); }, {10, 20, .5f, 1}, false},
        {"frustum", [](const Gl& g) { g.glFrustum(-1, 1, -1, 1, 1, 10); }, {.25f, .5f, -2, 1}, false},
        {"translated", [](const Gl& g) { g.glTranslatef(.25f, -.25f, 0); }, {0, 0, 0, 1}, false},
        {"depth range", [](const Gl& g) { g.glDepthRange(.25, .75); }, {0, 0, .5f, 1}, false},
        {"window position", nullptr, {5, 7, .25f, 1}, true},
        {"window position past far", nullptr, {5, 7, 2, 1}, true},
        {"window position before near", [](const Gl& g) { g.glDepthRange(.25, .75); }, {1, 2, -1, 1}, true},
    };
    return cases;
}

using RasterPos = std::function<void(const Gl&, const float*)>;

// Per case: GL_CURRENT_RASTER_POSITION, _VALID and _COLOR.
void runRaster(PeerValues& values, const RasterPos& rasterPos, const RasterPos& windowPos) {
    for (const RasterCase& c : rasterCases()) {
        const Gl g;
        commonState(g);
        g.glDepthRange(0, 1);
        if (c.matrices) {
            g.glMatrixMode(GL_PROJECTION);
            c.matrices(g);
            g.glMatrixMode(GL_MODELVIEW);
        }
        // A valid starting point, so an invalid answer is the case's own.
        g.glColor4f(1, 1, 1, 1);
        const float start[3] = {1, 1, 0};
        windowPos(g, start);
        g.glColor4f(.25f, .5f, .75f, 1);
        (c.window ? windowPos : rasterPos)(g, c.position);
        float position[4] = {}, color[4] = {}, valid = -1;
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        g.glGetFloatv(GL_CURRENT_RASTER_COLOR, color);
        values.push_back(valid);
        if (valid != 0)
            for (float v : position) values.push_back(v);
        for (float v : color) values.push_back(v);
    }
}

TEST_F(SwrastFeedback, RasterPositionEqualsLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runRaster(
            v, [](const Gl& g, const float* p) { g.glRasterPos4f(p[0], p[1], p[2], p[3]); },
            [](const Gl& g, const float* p) { g.glWindowPos3f(p[0], p[1], p[2]); });
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    // The driver through its vector forms of the double commands: the same
    // positions by another road through the entries.
    runRaster(
        got,
        [](const Gl& g, const float* p) {
            const double d[4] = {p[0], p[1], p[2], p[3]};
            g.glRasterPos4dv(d);
        },
        [](const Gl& g, const float* p) {
            const double d[3] = {p[0], p[1], p[2]};
            g.glWindowPos3dv(d);
        });
    ASSERT_EQ(got.size(), expected.size()) << "want:" << dump(expected) << "\nhave:" << dump(got);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << "value " << i;
}

// ---- Raster position through the chip ----------------------------------------------
//
// State that changes what the vertex pipeline makes of the position sends
// it through the chip: the point is drawn with its capture and the
// software rasterizer takes the raster position from the captured vertex.

// A GLSL vertex stage that moves the position and swaps the colour's red
// and blue.
const char* const kMovingVertexShader =
    "#version 110\n"
    "void main() {\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + vec4(0.25, -0.125, 0.0, 0.0);\n"
    "    gl_FrontColor = gl_Color.bgra;\n"
    "}\n";
// One that writes a varying of its own before the built-in ones, and a
// texture coordinate.
const char* const kVaryingVertexShader =
    "#version 110\n"
    "varying vec4 own;\n"
    "void main() {\n"
    "    own = vec4(8.0, 4.0, 2.0, 1.0);\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    gl_FrontColor = vec4(0.125, 0.25, 0.5, own.w);\n"
    "    gl_TexCoord[0] = vec4(0.5, 0.75, 0.0, 1.0);\n"
    "}\n";

// Links the shader into a program and uses it; the program's name, 0 when
// it did not link.
GLuint useMovingProgram(const Gl& g, const char* source = kMovingVertexShader) {
    const GLuint shader = g.glCreateShader(GL_VERTEX_SHADER);
    g.glShaderSource(shader, 1, &source, nullptr);
    g.glCompileShader(shader);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, shader);
    g.glLinkProgram(program);
    g.glDeleteShader(shader);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        g.glDeleteProgram(program);
        return 0;
    }
    g.glUseProgram(program);
    return program;
}

void lightZero(const Gl& g) {
    const float diffuse[4] = {.5f, .25f, 1, 1}, position[4] = {0, 0, 1, 0};
    g.glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    g.glLightfv(GL_LIGHT0, GL_POSITION, position);
    g.glEnable(GL_LIGHTING);
    g.glEnable(GL_LIGHT0);
}

struct ChipRasterCase {
    const char* what;
    std::function<void(const Gl&)> state;  // after the matrices are reset, in GL_MODELVIEW
    float position[4];
};

const std::vector<ChipRasterCase>& chipRasterCases() {
    static const std::vector<ChipRasterCase> cases = {
        {"lighting, light 0 along the normal",
         [](const Gl& g) {
             g.glNormal3f(0, 0, 1);
             lightZero(g);
         },
         {.25f, .5f, 0, 1}},
        {"lighting, normal away from the light",
         [](const Gl& g) {
             const float shininess[1] = {10};
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
             g.glNormal3f(0, 0, -1);
             lightZero(g);
         },
         {-.5f, -.25f, .5f, 1}},
        {"lighting with colour material and a frustum",
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glFrustum(-1, 1, -1, 1, 1, 10);
             g.glMatrixMode(GL_MODELVIEW);
             g.glNormal3f(0, 0, 1);
             g.glEnable(GL_COLOR_MATERIAL);
             lightZero(g);
         },
         {.25f, .5f, -2, 1}},
        {"lighting, shininess 0 where n.H is not positive (0 to the 0th)",
         [](const Gl& g) {
             const float shininess[1] = {0}, dir[4] = {1, 0, -1, 0};
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
             g.glNormal3f(.1f, 0, -1);
             lightZero(g);
             g.glLightfv(GL_LIGHT0, GL_POSITION, dir);
         },
         {.25f, .5f, 0, 1}},
        {"lighting, shininess 0 and a specular material where n.H is not positive",
         [](const Gl& g) {
             const float shininess[1] = {0}, specular[4] = {1, .5f, .25f, 1}, dir[4] = {1, 0, -1, 0};
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
             g.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
             g.glNormal3f(.1f, 0, -1);
             lightZero(g);
             g.glLightfv(GL_LIGHT0, GL_POSITION, dir);
         },
         {.25f, .5f, 0, 1}},
        {"lighting, position outside the volume",
         [](const Gl& g) {
             g.glNormal3f(0, 0, 1);
             lightZero(g);
         },
         {1.5f, 0, 0, 1}},
        {"fog, w of 2 through an ortho projection",
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glOrtho(0, 64, 0, 32, -1, 1);
             g.glMatrixMode(GL_MODELVIEW);
             g.glFogf(GL_FOG_MODE, GL_LINEAR);
             g.glEnable(GL_FOG);
         },
         {20, 30, .5f, 2}},
        {"fog, translated modelview and a depth range",
         [](const Gl& g) {
             g.glTranslatef(.25f, -.25f, 0);
             g.glDepthRange(.25, .75);
             g.glEnable(GL_FOG);
         },
         {0, 0, .5f, 1}},
        {"user plane keeps the point", [](const Gl& g) { plane0(g, 1, 0, 0, 0); }, {.5f, .25f, 0, 1}},
        {"user plane removes the point", [](const Gl& g) { plane0(g, -1, 0, 0, 0); }, {.5f, .25f, 0, 1}},
        {"point on the user plane", [](const Gl& g) { plane0(g, 0, 1, 0, -.25); }, {-.5f, .25f, 0, 1}},
        {"texturing enabled", [](const Gl& g) { g.glEnable(GL_TEXTURE_2D); }, {-.75f, .75f, -.5f, 1}},
        {"texturing enabled, below the volume", [](const Gl& g) { g.glEnable(GL_TEXTURE_2D); }, {0, -1.25f, 0, 1}},
        {"GLSL vertex stage", [](const Gl& g) { useMovingProgram(g); }, {.25f, .25f, .25f, 1}},
        {"GLSL vertex stage moves the point out", [](const Gl& g) { useMovingProgram(g); }, {.875f, 0, 0, 1}},
        {"GLSL vertex stage with a varying of its own",
         [](const Gl& g) { useMovingProgram(g, kVaryingVertexShader); },
         {.5f, .5f, 0, 1}},
    };
    return cases;
}

// Per case: GL_CURRENT_RASTER_POSITION_VALID, _POSITION when valid,
// _COLOR, the error, and whether the case's program linked.
void runChipRaster(PeerValues& values) {
    for (const ChipRasterCase& c : chipRasterCases()) {
        const Gl g;
        g.glPushAttrib(GL_ALL_ATTRIB_BITS);
        commonState(g);
        g.glDepthRange(0, 1);
        g.glColor4f(1, 1, 1, 1);
        g.glWindowPos3f(1, 1, 0);
        g.glColor4f(.25f, .5f, .75f, 1);
        c.state(g);
        GLint program = 0;
        g.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        g.glRasterPos4f(c.position[0], c.position[1], c.position[2], c.position[3]);
        float position[4] = {}, color[4] = {}, coords[4] = {}, valid = -1;
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        g.glGetFloatv(GL_CURRENT_RASTER_COLOR, color);
        g.glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, coords);
        values.push_back(valid);
        if (valid != 0) {
            for (float v : position) values.push_back(v);
            for (float v : color) values.push_back(v);
            for (float v : coords) values.push_back(v);
        }
        values.push_back(g.glGetError());
        if (program) {
            g.glUseProgram(0);
            g.glDeleteProgram(GLuint(program));
        }
        values.push_back(program != 0);
        g.glPopAttrib();
    }
}

TEST_F(SwrastFeedback, RasterPositionThroughTheChipEqualsLlvmpipe) {
    PeerValues expected;
    std::string why;
    auto peer = [](PeerValues& v) {
        peerFramebuffer(Gl());
        runChipRaster(v);
    };
    ASSERT_TRUE(dritest::runOnLlvmpipe(peer, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    // On the window, then with an application framebuffer bound as the
    // peer draws.
    for (int run = 0; run < 2; ++run) {
        if (run == 1) peerFramebuffer(Gl());
        PeerValues got;
        runChipRaster(got);
        ASSERT_EQ(got.size(), expected.size()) << "want:" << dump(expected) << "\nhave:" << dump(got);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << "value " << i;
    }
}

// The point pass leaves the hook table the pixel-path table, the
// application's transform-feedback object bound, and the raster position
// it computed; pixel operations leave the hardware read entry in the table
// and mark what they wrote.
TEST_F(SwrastFeedback, RasterPositionPassPutsTheTablesBack) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    commonState(g);
    GLContext* context = EglSession::current();
    HwContext* hw = hwctxOf(context);
    ASSERT_NE(hw, nullptr);
    GLuint feedback = 0;
    g.glGenTransformFeedbacks(1, &feedback);
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
    HwTransformFeedback* bound = hw->draw.boundFeedback;
    ASSERT_NE(bound, nullptr);
    g.glEnable(GL_FOG);
    g.glRasterPos2f(.5f, .5f);
    g.glDisable(GL_FOG);
    EXPECT_EQ(context->pixelPathTable, static_cast<void*>(&context->hooks));
    EXPECT_EQ(hw->draw.boundFeedback, bound);
    EXPECT_EQ(context->savedTransformFeedback, nullptr);
    EXPECT_FALSE(hwXfbBorrowsFeedback(hw));
    EXPECT_EQ(hw->drawPath.drawSlotsInstalled, 1);
    float position[4] = {};
    g.glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 48);
    EXPECT_FLOAT_EQ(position[1], 24);
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    g.glDeleteTransformFeedbacks(1, &feedback);

    // A read after a copy the software path makes (the textured-quad path
    // held back) finds the hardware read entry.
    const HookReadPixels fast = context->hooks.ReadPixels;
    ASSERT_NE(fast, nullptr);
    context->hooks.ReadPixels = nullptr;
    g.glWindowPos3f(8, 8, 0);
    const uint8_t meta = context->limits.metaCopyPixels;
    context->limits.metaCopyPixels = 0;
    g.glCopyPixels(0, 0, 4, 4, GL_COLOR);
    context->limits.metaCopyPixels = meta;
    EXPECT_EQ(context->hooks.ReadPixels, fast);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // A read marks nothing; a draw, copy or bitmap marks the window's draw
    // buffer; with front-buffer rendering every operation marks the front
    // buffer for the next flush.
    DrawableRecord* drawable = context->drawDrawable;
    ASSERT_NE(drawable, nullptr);
    ASSERT_EQ(drawable->mode, kDrawableWindow);
    uint8_t pixels[4 * 4 * 4] = {};
    drawable->drawBufferDirty = drawable->frontBufferDirty = 0;
    g.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(drawable->drawBufferDirty, 0);
    EXPECT_EQ(drawable->frontBufferDirty, 0);
    g.glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(drawable->drawBufferDirty, 1);
    const uint32_t status = context->status;
    context->status |= kCtxStatusFrontBufferRendering;
    const struct {
        int32_t mode;
        uint8_t drawBuffer;
    } ends[] = {{kPixelOpRead, 0}, {kPixelOpDraw, 1}, {kPixelOpCopy, 1}, {kPixelOpBitmap, 1}};
    for (const auto& e : ends) {
        drawable->drawBufferDirty = drawable->frontBufferDirty = 0;
        context->hooks.PixelOpEnd(context, e.mode);
        EXPECT_EQ(drawable->frontBufferDirty, 1) << e.mode;
        EXPECT_EQ(drawable->drawBufferDirty, e.drawBuffer) << e.mode;
    }
    context->status = status;
    // A window clear of colour marks the same two (the front buffer when it
    // is drawn); one of depth alone marks neither.
    const struct {
        GLbitfield mask;
        GLenum buffer;
        uint8_t drawBuffer, frontBuffer;
    } clears[] = {{GL_COLOR_BUFFER_BIT, GL_FRONT, 1, 1},
                  {GL_COLOR_BUFFER_BIT, GL_BACK, 1, 0},
                  {GL_DEPTH_BUFFER_BIT, GL_FRONT, 0, 0}};
    for (const auto& c : clears) {
        g.glDrawBuffer(c.buffer);
        drawable->drawBufferDirty = drawable->frontBufferDirty = 0;
        g.glClear(c.mask);
        EXPECT_EQ(drawable->drawBufferDirty, c.drawBuffer) << c.mask << " " << c.buffer;
        EXPECT_EQ(drawable->frontBufferDirty, c.frontBuffer) << c.mask << " " << c.buffer;
    }
    g.glDrawBuffer(GL_BACK);
}

// Between glBegin and glEnd every form is refused and the position stays;
// a vector form given no vector sets nothing.
TEST_F(SwrastFeedback, RasterPositionsAreRefusedInsideBeginEnd) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    commonState(g);
    g.glDepthRange(0, 1);
    const float start[3] = {3, 4, .5f};
    g.glWindowPos3f(start[0], start[1], start[2]);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    using namespace dritest;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"glRasterPos2i", [] { glProcOf<decltype(&::glRasterPos2i)>("glRasterPos2i")(1, 1); }},
        {"glRasterPos3sv",
         [] {
             const GLshort v[3] = {1, 1, 0};
             glProcOf<decltype(&::glRasterPos3sv)>("glRasterPos3sv")(v);
         }},
        {"glRasterPos4f", [] { glProcOf<decltype(&::glRasterPos4f)>("glRasterPos4f")(0, 0, 0, 1); }},
        {"glWindowPos2d", [] { glProcOf<PFNGLWINDOWPOS2DPROC>("glWindowPos2d")(9, 9); }},
        {"glWindowPos3iv",
         [] {
             const GLint v[3] = {9, 9, 0};
             glProcOf<PFNGLWINDOWPOS3IVPROC>("glWindowPos3iv")(v);
         }},
        {"glWindowPos2fARB", [] { glProcOf<PFNGLWINDOWPOS2FPROC>("glWindowPos2fARB")(9, 9); }},
    };
    for (const auto& [what, call] : calls) {
        g.glBegin(GL_POINTS);
        call();
        g.glEnd();
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION)) << what;
    }
    glProcOf<decltype(&::glRasterPos4fv)>("glRasterPos4fv")(nullptr);
    glProcOf<PFNGLWINDOWPOS2SVPROC>("glWindowPos2sv")(nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    float position[4] = {};
    g.glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], start[0]);
    EXPECT_FLOAT_EQ(position[1], start[1]);
    EXPECT_FLOAT_EQ(position[2], start[2]);
}

// The compatibility set's map queries: the map as loaded, integers rounded
// half away from zero, and refused between glBegin and glEnd.
TEST_F(SwrastFeedback, MapQueriesAnswerTheLoadedMap) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    using dritest::glProcOf;
    const GLfloat points[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    glProcOf<decltype(&::glMap1f)>("glMap1f")(GL_MAP1_COLOR_4, 0, 1, 4, 3, points);
    glProcOf<decltype(&::glMap1f)>("glMap1f")(GL_MAP1_VERTEX_3, .5f, -.5f, 3, 2, points);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLfloat coeff[13] = {};
    coeff[12] = -7;
    glProcOf<decltype(&::glGetMapfv)>("glGetMapfv")(GL_MAP1_COLOR_4, GL_COEFF, coeff);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(coeff[k], points[k]) << k;
    EXPECT_EQ(coeff[12], -7.0f);
    GLint domain[2] = {};
    glProcOf<decltype(&::glGetMapiv)>("glGetMapiv")(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    EXPECT_EQ(domain[0], 1);
    EXPECT_EQ(domain[1], -1);
    GLdouble order = 0;
    glProcOf<decltype(&::glGetMapdv)>("glGetMapdv")(GL_MAP1_VERTEX_3, GL_ORDER, &order);
    EXPECT_EQ(order, 2.0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    glProcOf<decltype(&::glGetMapdv)>("glGetMapdv")(GL_TEXTURE_2D, GL_ORDER, &order);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    g.glBegin(GL_POINTS);
    glProcOf<decltype(&::glGetMapdv)>("glGetMapdv")(GL_MAP1_VERTEX_3, GL_ORDER, &order);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

// ---- Captures the rasterizer refuses ------------------------------------------------------

class SwrastCaptureChecks : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        commonState(g);
        g.glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
        g.glRenderMode(GL_FEEDBACK);
    }
    GLint finish() { return g.glRenderMode(GL_RENDER); }
    GLContext* context = nullptr;
    Gl g;
    std::vector<GLfloat> buffer = std::vector<GLfloat>(64, -1.0f);
};

// A stride the clipper's output cannot hold for a whole clipped polygon:
// the capture is not read, and nothing is written past the output buffers.
TEST_F(SwrastCaptureChecks, StrideBeyondTheClipperOutputDrawsNothing) {
    Capture capture;
    capture.build(context, {vtx(-1.5f, 0, 0, 1, kRed), vtx(.5f, -.5f, 0, 1, kGreen), vtx(.5f, .5f, 0, 1, kBlue)});
    constexpr uint32_t kStride = 100000;
    std::vector<float> wide(3 * kStride / 4);
    for (int v = 0; v < 3; ++v)
        std::copy(capture.packed.begin() + 8 * v, capture.packed.begin() + 8 * v + 8, wide.begin() + v * kStride / 4);
    capture.install(context, false);
    context->capture.vertices = wide.data();
    context->capture.stride = kStride;
    runCapturedDraw(context, GL_TRIANGLES);
    EXPECT_EQ(finish(), 0);
}

// A capture whose stride is smaller than its layout is not read either.
TEST_F(SwrastCaptureChecks, StrideShorterThanTheLayoutDrawsNothing) {
    Capture capture;
    capture.build(context, {vtx(0, 0, 0, 1, kRed)});
    capture.install(context, false);
    context->capture.stride = 16;  // no room for the colour
    runCapturedDraw(context, GL_POINTS);
    EXPECT_EQ(finish(), 0);
}

// Indices name captured vertices; one at or past the captured count drops
// its primitive, the others are drawn. One-byte indices are unsigned.
TEST_F(SwrastCaptureChecks, IndicesPastTheCaptureDropTheirPrimitive) {
    std::vector<Vertex> vertices(200, vtx(0, 0, 0, 1, kRed));
    vertices[130] = vtx(.5f, .5f, 0, 1, kGreen);
    Capture capture;
    capture.build(context, vertices);
    capture.install(context, false);
    const uint8_t indices[] = {0, 130, 250, 130};
    const int32_t count = 4;
    context->draw.indexCountPtr = &count;
    context->draw.indices = indices;
    context->draw.indexType = GL_UNSIGNED_BYTE;
    context->draw.indexBuffer = nullptr;
    context->draw.edgeFlags = nullptr;
    using Choose = intptr_t (*)(GLContext*, uint32_t);
    using Fallback = intptr_t (*)(GLContext*);
    reinterpret_cast<Choose>(context->swrastTable[kSwrastEmitDraw])(context, GL_POINTS);
    reinterpret_cast<Fallback>(context->swrastTable[kSwrastRenderFallback])(context);
    context->capture = CapturedVertexStream{};
    context->draw.indexCountPtr = nullptr;
    // Three points of three values (token, x, y); index 250 names nothing.
    ASSERT_EQ(finish(), 9);
    EXPECT_EQ(buffer[4], 48.0f);  // vertex 130 at x = 0.5
}

// A skew quadrilateral that the planes cut into more pieces than the
// clipper holds new vertices for (28 on the way, found by a search over
// random quadrilaterals and planes): it is dropped, nothing is written past
// the pool.
TEST_F(SwrastCaptureChecks, ClipperPoolNeverOverflows) {
    VertexClipState* clip = context->modules.vertexClip;
    ASSERT_NE(clip, nullptr);
    const float planes[6][4] = {{0.448589848f, -0.902755556f, -0.143414157f, 0.15182625f},
                                {-0.623825319f, -0.779228051f, 0.614431807f, 0.082925728f},
                                {0.537093441f, 0.188869094f, -0.675363739f, 0.123059442f},
                                {-0.0164203409f, 0.470304702f, -0.694808797f, 0.108366101f},
                                {-0.327875479f, -0.0110554831f, -0.530712523f, -0.377941237f},
                                {-0.393027183f, 0.0668699889f, 0.437030029f, -0.798505323f}};
    std::memcpy(clip->clipPlanes, planes, sizeof planes);
    const float clipPositions[4][4] = {{-2.36630299f, 1.41622708f, 1.30179608f, 0.450512764f},
                                       {0.809376198f, 0.0562884358f, -2.58395423f, 1.50660058f},
                                       {-2.60393987f, -2.17382022f, 2.63138107f, 1.96243711f},
                                       {1.59039915f, -2.47312913f, -2.05226948f, 0.924730396f}};
    const uint32_t codes[4] = {0xFFF, 0xFFF, 0xFFF, 0xFFF};  // every plane is tried
    std::vector<float> packed(4 * 8, 0.5f);
    clip->outVertexCount = clip->outIndexCount = 0;
    clip->layoutFlags = kLayoutPosition | kLayoutColor;
    clip->vertexStride = 8;
    clip->vertexData = packed.data();
    clip->clipCodes = codes;
    clip->clipPositions = &clipPositions[0][0];
    clip->flatShading = 0;
    clip->enabledPlaneMask = 0x3F;
    clip->backColorsPresent = 0;
    EXPECT_EQ(clip_polygon(clip, 0, 1, 2, 3, 1), 0u);
    EXPECT_LE(clip->newVertexCount, uint32_t(kClipListEntries));
    EXPECT_EQ(clip->outVertexCount, 0u);
    clip->clipPositions = nullptr;
    finish();
}

}  // namespace
