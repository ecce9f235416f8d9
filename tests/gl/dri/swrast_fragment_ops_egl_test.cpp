// The software rasterizer's fragment operations on buffers the test maps:
// the GL state is set through GL commands, validation chooses the
// functions, and fragments and spans run through them into colour, depth
// and stencil memory the test owns. Results are compared with the
// arithmetic the GL fixes (computed here) and with llvmpipe drawing the
// same cases into a framebuffer object in the same run.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/drawable.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_pixel_rect.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_span.h"
#include "gl/swrast/swrast_validate.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/egl_surface_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "tests/gl/dri/swrast_rig.h"
#include "gl/dri/ctx_process_init.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glDepthMask);
    GL_PROC1(glStencilFunc);
    GL_PROC1(glStencilOp);
    GL_PROC1(glStencilMask);
    GL_PROC1(glLogicOp);
    GL_PROC1(glColorMask);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClear);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor4f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glReadPixels);
    GL_PROC1(glViewport);
    GL_PROC1(glScissor);
    GL_PROC1(glFogf);
    GL_PROC1(glFogi);
    GL_PROC1(glFogfv);
    GL_PROC1(glPolygonStipple);
    GL_PROC1(glLightModeli);
    GL_PROC1(glDrawBuffer);
    GL_PROC1(glShadeModel);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glRasterPos2f);
    GL_PROC1(glDrawPixels);
    GL_PROC(PFNGLBLENDFUNCPROC, glBlendFunc);
    GL_PROC(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate);
    GL_PROC(PFNGLBLENDEQUATIONPROC, glBlendEquation);
    GL_PROC(PFNGLBLENDCOLORPROC, glBlendColor);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
};

using namespace swrasttest;

const uint32_t kFuncs[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const uint32_t kOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

bool cmp(uint32_t func, double a, double b) {
    switch (func) {
    case GL_NEVER: return false;
    case GL_LESS: return a < b;
    case GL_EQUAL: return a == b;
    case GL_LEQUAL: return a <= b;
    case GL_GREATER: return a > b;
    case GL_NOTEQUAL: return a != b;
    case GL_GEQUAL: return a >= b;
    default: return true;
    }
}

// ---- llvmpipe's side ------------------------------------------------------------

void peerFramebuffer(const Gl& g, GLenum colorFormat) {
    GLuint fbo = 0, rb[2] = {};
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, 4, 4);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 4, 4);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    g.glViewport(0, 0, 4, 4);
}

void peerQuad(const Gl& g, float z, const float* c) {
    g.glColor4f(c[0], c[1], c[2], c[3]);
    g.glBegin(GL_QUADS);
    g.glVertex3f(-1, -1, z);
    g.glVertex3f(1, -1, z);
    g.glVertex3f(1, 1, z);
    g.glVertex3f(-1, 1, z);
    g.glEnd();
}

// Window depth z in [0, 1] as the clip z of an identity transform.
float clipZ(double z) { return float(2 * z - 1); }

// ---- Depth and stencil -------------------------------------------------------------

struct DepthCase {
    uint32_t func;
    bool write;
    double z;
};

std::vector<DepthCase> depthCases() {
    std::vector<DepthCase> out;
    for (uint32_t f : kFuncs)
        for (bool w : {true, false})
            for (double z : {0.25, 0.5, 0.75}) out.push_back({f, w, z});
    return out;
}

struct StencilCase {
    uint32_t func;
    int ref;
    uint32_t valueMask, writeMask;
    uint32_t sfail, zfail, zpass;
    uint8_t stored;
    bool depthPasses;
};

std::vector<StencilCase> stencilCases() {
    std::vector<StencilCase> out;
    // Every function against stored values around a masked reference.
    for (uint32_t f : kFuncs)
        for (uint8_t stored : {uint8_t(0), uint8_t(3), uint8_t(4), uint8_t(5), uint8_t(7), uint8_t(12), uint8_t(255)})
            out.push_back({f, 5, 0x04, 0xFF, GL_INVERT, GL_INCR, GL_DECR, stored, true});
    // Every operation in each of its three places, with edge values and a
    // partial write mask.
    for (uint32_t op : kOps)
        for (uint8_t stored : {uint8_t(0), uint8_t(0x50), uint8_t(255)})
            for (uint32_t writeMask : {0xFFu, 0x0Fu}) {
                out.push_back({GL_NEVER, 0xAB, 0xFF, writeMask, op, GL_KEEP, GL_KEEP, stored, true});
                out.push_back({GL_ALWAYS, 0xAB, 0xFF, writeMask, GL_KEEP, op, GL_KEEP, stored, false});
                out.push_back({GL_ALWAYS, 0xAB, 0xFF, writeMask, GL_KEEP, GL_KEEP, op, stored, true});
            }
    return out;
}

const float kWhite[4] = {1, 1, 1, 1};
const float kWhite255[4] = {255, 255, 255, 255};

void peerDepthStencil(PeerValues& v) {
    Gl g;
    peerFramebuffer(g, GL_RGBA8);
    for (const DepthCase& c : depthCases()) {
        g.glDisable(GL_STENCIL_TEST);
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthMask(GL_TRUE);
        g.glClearColor(0, 0, 0, 0);
        g.glClearDepth(0.5);
        g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g.glDepthFunc(c.func);
        g.glDepthMask(c.write ? GL_TRUE : GL_FALSE);
        peerQuad(g, clipZ(c.z), kWhite);
        uint8_t rgba[4];
        float depth = 0;
        g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        g.glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        v.push_back(rgba[0] == 255);
        v.push_back(depth);
    }
    for (const StencilCase& c : stencilCases()) {
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthMask(GL_TRUE);
        g.glStencilMask(0xFF);
        g.glClearColor(0, 0, 0, 0);
        g.glClearDepth(0.5);
        g.glClearStencil(c.stored);
        g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        g.glEnable(GL_STENCIL_TEST);
        g.glDepthFunc(GL_LESS);
        g.glStencilFunc(c.func, c.ref, c.valueMask);
        g.glStencilOp(c.sfail, c.zfail, c.zpass);
        g.glStencilMask(c.writeMask);
        peerQuad(g, clipZ(c.depthPasses ? 0.25 : 0.75), kWhite);
        uint8_t rgba[4], st = 0;
        g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        g.glReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &st);
        v.push_back(rgba[0] == 255);
        v.push_back(st);
    }
}

uint8_t stencilOpRef(uint32_t op, uint8_t i, int ref) {
    switch (op) {
    case GL_KEEP: return i;
    case GL_ZERO: return 0;
    case GL_REPLACE: return uint8_t(ref);
    case GL_INCR: return i == 255 ? 255 : uint8_t(i + 1);
    case GL_DECR: return i == 0 ? 0 : uint8_t(i - 1);
    case GL_INVERT: return uint8_t(~i);
    case GL_INCR_WRAP: return uint8_t(i + 1);
    default: return uint8_t(i - 1);
    }
}

class SwrastFragmentOps : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(swrastOf(context), nullptr);
        // The conversion tables of this program's copy of the driver's code
        // (the tests call it directly).
        ctxProcessInitOnce();
    }
    GLContext* context = nullptr;
    Gl g;
};

// Each case runs twice on this driver: as one fragment through the
// fragment-test pipeline, and as a span of 40 pixels through the span
// stages (every pixel must agree with the single fragment).
TEST_F(SwrastFragmentOps, DepthAndStencilEqualLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(peerDepthStencil, &peer, &why)) << why;
    Rig rig(context);
    size_t k = 0;
    const uint32_t half = stored24(0.5);
    for (const DepthCase& c : depthCases()) {
        SCOPED_TRACE("depth func " + std::to_string(c.func) + " write " + std::to_string(c.write) + " z " +
                     std::to_string(c.z));
        g.glDisable(GL_STENCIL_TEST);
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(c.func);
        g.glDepthMask(c.write ? GL_TRUE : GL_FALSE);
        rig.validate();
        const bool pass = cmp(c.func, stored24(c.z), half);
        const uint32_t after = pass && c.write ? stored24(c.z) : half;
        // One fragment.
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        // The high byte of each depth word is not depth: it survives.
        std::fill(rig.depthWords.begin(), rig.depthWords.end(), 0xA5000000u | half);
        rig.fragment(1, 1, fixedDepth(c.z), kWhite255);
        EXPECT_EQ(rig.colorAt(1, 1) != 0, pass);
        EXPECT_EQ(rig.depthWords[rig.w + 1], 0xA5000000u | after);
        // A span over a row.
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        SwrastSpan& span = rig.sw()->span;
        span.x = 0, span.y = 2, span.count = rig.w, span.z = fixedDepth(c.z), span.dzdx = span.dzdx32 = 0;
        for (float& v : span.color[0]) v = 255;
        span.depthAddress = reinterpret_cast<uint8_t*>(&rig.depthWords[2 * rig.w]);
        span.colorBuffer = rig.sw()->drawColor;
        rig.sw()->spanRunner(context);
        for (int x = 0; x < rig.w; ++x) {
            EXPECT_EQ(rig.colorAt(x, 2) != 0, pass) << x;
            EXPECT_EQ(rig.depthWords[2 * rig.w + x], 0xA5000000u | after) << x;
        }
        // llvmpipe.
        ASSERT_LT(k + 1, peer.size());
        EXPECT_EQ(peer[k] != 0, pass);
        EXPECT_NEAR(peer[k + 1], double(after) / 0xFFFFFF, 1e-6);
        k += 2;
    }
    g.glDepthMask(GL_TRUE);
    for (const StencilCase& c : stencilCases()) {
        SCOPED_TRACE("stencil func " + std::to_string(c.func) + " ops " + std::to_string(c.sfail) + "/" +
                     std::to_string(c.zfail) + "/" + std::to_string(c.zpass) + " stored " + std::to_string(c.stored) +
                     " writemask " + std::to_string(c.writeMask));
        g.glEnable(GL_DEPTH_TEST);
        g.glEnable(GL_STENCIL_TEST);
        g.glDepthFunc(GL_LESS);
        g.glStencilFunc(c.func, c.ref, c.valueMask);
        g.glStencilOp(c.sfail, c.zfail, c.zpass);
        g.glStencilMask(c.writeMask);
        rig.validate();
        const bool stencilPass = cmp(c.func, double(uint32_t(c.ref) & c.valueMask), double(c.stored & c.valueMask));
        const bool drawn = stencilPass && c.depthPasses;
        const uint32_t op = !stencilPass ? c.sfail : (c.depthPasses ? c.zpass : c.zfail);
        const uint8_t n = stencilOpRef(op, c.stored, c.ref);
        const uint8_t after = uint8_t(c.stored ^ (c.writeMask & (c.stored ^ n)));
        const double z = c.depthPasses ? 0.25 : 0.75;
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        std::fill(rig.depthWords.begin(), rig.depthWords.end(), half);
        std::fill(rig.stencilBytes.begin(), rig.stencilBytes.end(), c.stored);
        rig.fragment(1, 1, fixedDepth(z), kWhite255);
        EXPECT_EQ(rig.colorAt(1, 1) != 0, drawn);
        EXPECT_EQ(rig.stencilBytes[rig.w + 1], after);
        SwrastSpan& span = rig.sw()->span;
        span.x = 0, span.y = 2, span.count = rig.w, span.z = fixedDepth(z), span.dzdx = span.dzdx32 = 0;
        for (float& v : span.color[0]) v = 255;
        span.depthAddress = reinterpret_cast<uint8_t*>(&rig.depthWords[2 * rig.w]);
        span.stencilAddress = &rig.stencilBytes[2 * rig.w];
        span.colorBuffer = rig.sw()->drawColor;
        rig.sw()->spanRunner(context);
        for (int x = 0; x < rig.w; ++x) {
            EXPECT_EQ(rig.colorAt(x, 2) != 0, drawn) << x;
            EXPECT_EQ(rig.stencilBytes[2 * rig.w + x], after) << x;
        }
        ASSERT_LT(k + 1, peer.size());
        EXPECT_EQ(peer[k] != 0, drawn);
        EXPECT_EQ(peer[k + 1], after);
        k += 2;
    }
    EXPECT_EQ(k, peer.size());
    g.glDisable(GL_STENCIL_TEST);
    g.glDisable(GL_DEPTH_TEST);
}

// ---- Blending, logic op and colour masks -------------------------------------------

const uint32_t kFactors[15] = {GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR,
                               GL_CONSTANT_ALPHA,
                               GL_ONE_MINUS_CONSTANT_ALPHA,
                               GL_SRC_ALPHA_SATURATE};
const uint32_t kEquations[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const uint8_t kPairs[3][2][4] = {{{200, 100, 50, 128}, {60, 180, 240, 200}},
                                 {{255, 0, 128, 255}, {128, 64, 32, 0}},
                                 {{10, 250, 128, 64}, {250, 10, 100, 255}}};
const float kBlendColor[4] = {0.25f, 0.5f, 0.75f, 0.6f};

struct BlendCase {
    uint32_t eq, src, dst, srcA, dstA;
    int pair;
};

std::vector<BlendCase> blendCases() {
    std::vector<BlendCase> out;
    int n = 0;
    // GL_SRC_ALPHA_SATURATE is a source factor only for this driver's
    // blend-function entries.
    for (uint32_t eq : kEquations)
        for (uint32_t sf : kFactors)
            for (uint32_t df : kFactors)
                if (df != GL_SRC_ALPHA_SATURATE) out.push_back({eq, sf, df, sf, df, n++ % 3});
    // Separate factors.
    const uint32_t sep[][4] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO},
                               {GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE},
                               {GL_CONSTANT_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA_SATURATE, GL_DST_ALPHA},
                               {GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE},
                               {GL_ONE, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_ALPHA}};
    for (uint32_t eq : kEquations)
        for (const auto& f : sep) out.push_back({eq, f[0], f[1], f[2], f[3], n++ % 3});
    return out;
}

double factorRef(uint32_t f, const double* s, const double* d, int c) {
    const double* k = nullptr;
    static double kc[4];
    for (int i = 0; i < 4; ++i) kc[i] = kBlendColor[i];
    k = kc;
    switch (f) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return s[c];
    case GL_ONE_MINUS_SRC_COLOR: return 1 - s[c];
    case GL_DST_COLOR: return d[c];
    case GL_ONE_MINUS_DST_COLOR: return 1 - d[c];
    case GL_SRC_ALPHA: return s[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1 - s[3];
    case GL_DST_ALPHA: return d[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1 - d[3];
    case GL_CONSTANT_COLOR: return k[c];
    case GL_ONE_MINUS_CONSTANT_COLOR: return 1 - k[c];
    case GL_CONSTANT_ALPHA: return k[3];
    case GL_ONE_MINUS_CONSTANT_ALPHA: return 1 - k[3];
    default: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);  // saturate
    }
}

// The GL's arithmetic on normalised colours, stored as bytes.
void blendRef(const BlendCase& b, uint8_t* out) {
    double s[4], d[4];
    for (int c = 0; c < 4; ++c) s[c] = kPairs[b.pair][0][c] / 255.0, d[c] = kPairs[b.pair][1][c] / 255.0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t sf = c == 3 ? b.srcA : b.src, df = c == 3 ? b.dstA : b.dst;
        const double S = s[c] * factorRef(sf, s, d, c), D = d[c] * factorRef(df, s, d, c);
        double r;
        switch (b.eq) {
        case GL_FUNC_ADD: r = S + D; break;
        case GL_FUNC_SUBTRACT: r = S - D; break;
        case GL_FUNC_REVERSE_SUBTRACT: r = D - S; break;
        case GL_MIN: r = std::min(s[c], d[c]); break;
        default: r = std::max(s[c], d[c]); break;
        }
        r = std::min(std::max(r, 0.0), 1.0);
        out[c] = uint8_t(std::lround(r * 255));
    }
}

uint8_t logicRef(uint32_t op, uint8_t s, uint8_t d) {
    switch (op) {
    case GL_CLEAR: return 0;
    case GL_AND: return s & d;
    case GL_AND_REVERSE: return s & ~d;
    case GL_COPY: return s;
    case GL_AND_INVERTED: return ~s & d;
    case GL_NOOP: return d;
    case GL_XOR: return s ^ d;
    case GL_OR: return s | d;
    case GL_NOR: return ~(s | d);
    case GL_EQUIV: return ~(s ^ d);
    case GL_INVERT: return ~d;
    case GL_OR_REVERSE: return s | ~d;
    case GL_COPY_INVERTED: return ~s;
    case GL_OR_INVERTED: return ~s | d;
    case GL_NAND: return ~(s & d);
    default: return 0xFF;
    }
}

void toFloats(const uint8_t* b, float* f, float scale) {
    for (int c = 0; c < 4; ++c) f[c] = float(b[c]) * scale;
}

void peerColor(PeerValues& v) {
    Gl g;
    peerFramebuffer(g, GL_RGBA8);
    g.glBlendColor(kBlendColor[0], kBlendColor[1], kBlendColor[2], kBlendColor[3]);
    auto run = [&](const uint8_t* src, const uint8_t* dst) {
        float s[4], d[4];
        toFloats(src, s, 1 / 255.0f);
        toFloats(dst, d, 1 / 255.0f);
        g.glColorMask(1, 1, 1, 1);
        g.glDisable(GL_BLEND);
        g.glDisable(GL_COLOR_LOGIC_OP);
        g.glClearColor(d[0], d[1], d[2], d[3]);
        g.glClear(GL_COLOR_BUFFER_BIT);
    };
    auto draw = [&](const uint8_t* src) {
        float s[4];
        toFloats(src, s, 1 / 255.0f);
        peerQuad(g, 0, s);
        uint8_t rgba[4];
        g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (uint8_t c : rgba) v.push_back(c);
    };
    for (const BlendCase& b : blendCases()) {
        run(kPairs[b.pair][0], kPairs[b.pair][1]);
        g.glEnable(GL_BLEND);
        g.glBlendEquation(b.eq);
        g.glBlendFuncSeparate(b.src, b.dst, b.srcA, b.dstA);
        draw(kPairs[b.pair][0]);
    }
    for (uint32_t op = GL_CLEAR; op <= GL_SET; ++op)
        for (int p = 0; p < 3; ++p) {
            run(kPairs[p][0], kPairs[p][1]);
            g.glEnable(GL_COLOR_LOGIC_OP);
            g.glLogicOp(op);
            draw(kPairs[p][0]);
        }
    for (int m = 0; m < 16; ++m) {
        run(kPairs[0][0], kPairs[0][1]);
        g.glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
        draw(kPairs[0][0]);
    }
}

uint32_t packRgba(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

TEST_F(SwrastFragmentOps, BlendingLogicOpsAndMasksEqualArithmeticAndLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(peerColor, &peer, &why)) << why;
    Rig rig(context);
    g.glBlendColor(kBlendColor[0], kBlendColor[1], kBlendColor[2], kBlendColor[3]);
    size_t k = 0;
    auto reset = [&]() {
        g.glColorMask(1, 1, 1, 1);
        g.glDisable(GL_BLEND);
        g.glDisable(GL_COLOR_LOGIC_OP);
    };
    auto draw = [&](const uint8_t* src, const uint8_t* dst, uint8_t* out) {
        rig.validate();
        rig.colorAt(1, 1) = packRgba(dst);
        float s[4];
        toFloats(src, s, 1.0f);
        rig.fragment(1, 1, 0, s);
        const uint32_t w = rig.colorAt(1, 1);
        for (int c = 0; c < 4; ++c) out[c] = uint8_t(w >> (8 * c));
    };
    for (const BlendCase& b : blendCases()) {
        SCOPED_TRACE("equation " + std::to_string(b.eq) + " factors " + std::to_string(b.src) + " " +
                     std::to_string(b.dst) + " " + std::to_string(b.srcA) + " " + std::to_string(b.dstA));
        reset();
        g.glEnable(GL_BLEND);
        g.glBlendEquation(b.eq);
        g.glBlendFuncSeparate(b.src, b.dst, b.srcA, b.dstA);
        uint8_t got[4], want[4];
        draw(kPairs[b.pair][0], kPairs[b.pair][1], got);
        blendRef(b, want);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
            ASSERT_LT(k, peer.size());
            EXPECT_NEAR(got[c], peer[k++], 1) << "channel " << c << " against llvmpipe";
        }
    }
    for (uint32_t op = GL_CLEAR; op <= GL_SET; ++op)
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE("logic op " + std::to_string(op));
            reset();
            g.glEnable(GL_COLOR_LOGIC_OP);
            g.glLogicOp(op);
            uint8_t got[4];
            draw(kPairs[p][0], kPairs[p][1], got);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(got[c], logicRef(op, kPairs[p][0][c], kPairs[p][1][c])) << c;
                EXPECT_EQ(got[c], peer[k++]) << c << " against llvmpipe";
            }
        }
    for (int m = 0; m < 16; ++m) {
        SCOPED_TRACE("colour mask " + std::to_string(m));
        reset();
        g.glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
        uint8_t got[4];
        draw(kPairs[0][0], kPairs[0][1], got);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(got[c], (m >> c) & 1 ? kPairs[0][0][c] : kPairs[0][1][c]) << c;
            EXPECT_EQ(got[c], peer[k++]) << c << " against llvmpipe";
        }
    }
    EXPECT_EQ(k, peer.size());
    reset();
}

// ---- Span stages ---------------------------------------------------------------------

struct SpanSetup {
    int32_t x, y, count;
    float color[4];
};

void startSpan(Rig& rig, const SpanSetup& p) {
    SwrastSpan& span = rig.sw()->span;
    span.x = p.x, span.y = p.y, span.count = p.count;
    span.z = 0, span.dzdx = span.dzdx32 = 0;
    std::memcpy(span.color[0], p.color, 16);
    for (float& v : span.colorStep[0].dx) v = 0;
    span.depthAddress = reinterpret_cast<uint8_t*>(&rig.depthWords[size_t(p.y) * size_t(rig.w) + size_t(p.x)]);
    span.stencilAddress = &rig.stencilBytes[size_t(p.y) * size_t(rig.w) + size_t(p.x)];
    span.colorBuffer = rig.sw()->drawColor;
}

TEST_F(SwrastFragmentOps, HorizontalClipOfSpans) {
    Rig rig(context);
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(5, 0, 15, 4);  // columns 5 to 19
    rig.validate();
    SwrastSpan& span = rig.sw()->span;
    struct Case {
        int32_t x, count;
        uint8_t result, killed;
        int32_t countAfter;
        uint32_t mask0;  // 0xDEADBEEF: untouched
    } cases[] = {
        {0, 5, 1, 1, 5, 0xDEADBEEF},     // wholly left
        {20, 6, 1, 1, 6, 0xDEADBEEF},    // wholly right
        {6, 10, 0, 0, 10, 0xDEADBEEF},   // inside
        {15, 10, 0, 0, 5, 0xDEADBEEF},   // crosses the right edge: shortened, mask untouched
        {2, 10, 1, 0, 10, 0xFFFFFFF8u},  // starts left: three dead pixels
        {2, 30, 1, 0, 18, 0xFFFFFFF8u},  // both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("span at " + std::to_string(c.x) + " of " + std::to_string(c.count));
        span.x = c.x, span.count = c.count, span.killed = 0;
        span.mask[0] = 0xDEADBEEF;
        EXPECT_EQ(swrastSpanClipX(context), c.result);
        EXPECT_EQ(span.killed, c.killed);
        EXPECT_EQ(span.count, c.countAfter);
        EXPECT_EQ(span.mask[0], c.mask0);
    }
    // Through the runner: the following stages take the masked variants.
    rig.sw()->features |= SWRAST_NEED_CLIP;
    swrast_build_span_stages(context);
    startSpan(rig, {2, 1, 30, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 1), ".....###############....................");
    g.glDisable(GL_SCISSOR_TEST);
}

TEST_F(SwrastFragmentOps, PolygonStippleRowsAndColumns) {
    Rig rig(context);
    uint8_t pattern[128] = {};
    // Row 1: columns 0, 1 and 31 (leftmost pixel in a byte's top bit);
    // row 2: none; row 3 (counted from the top of a 4-row drawable: row 0
    // of a flipped drawable): every column.
    pattern[4] = 0xC0, pattern[7] = 0x01;
    std::memset(pattern + 12, 0xFF, 4);
    g.glPolygonStipple(pattern);
    g.glEnable(GL_POLYGON_STIPPLE);
    rig.validate();
    ASSERT_TRUE(rig.sw()->features & SWRAST_POLYGON_STIPPLE);
    for (int y = 0; y < 4; ++y) {
        startSpan(rig, {0, y, 40, {255, 255, 255, 255}});
        rig.sw()->spanRunner(context);
    }
    EXPECT_EQ(rowOf(rig, 0), "........................................");
    EXPECT_EQ(rowOf(rig, 1), "##.............................###......");
    EXPECT_EQ(rowOf(rig, 2), "........................................");
    EXPECT_EQ(rowOf(rig, 3), "########################################");
    // Starting mid-pattern: the pattern stays tied to window columns.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    startSpan(rig, {30, 1, 10, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 1), "...............................###......");
    // Stored top-down, the rows count from the top.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    rig.drawable.flags |= kDrawableYFlipped;
    startSpan(rig, {0, 0, 40, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 0), "########################################");
    g.glDisable(GL_POLYGON_STIPPLE);
}

TEST_F(SwrastFragmentOps, AlphaTestTableEdges) {
    Rig rig(context);
    g.glEnable(GL_ALPHA_TEST);
    struct Case {
        uint32_t func;
        float ref;
        float alpha;
        bool drawn;
    } cases[] = {
        {GL_LESS, 1.0f, 255, false},   {GL_LESS, 1.0f, 254, true},     {GL_LESS, 1.0f, -5, true},
        {GL_EQUAL, 0.0f, 0, true},     {GL_EQUAL, 0.0f, 1, false},     {GL_EQUAL, 0.0f, -3, true},
        {GL_GREATER, 0.5f, 128, true}, {GL_GREATER, 0.5f, 127, false}, {GL_NEVER, 0.0f, 255, false},
        {GL_ALWAYS, 1.0f, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("alpha func " + std::to_string(c.func) + " alpha " + std::to_string(c.alpha));
        g.glAlphaFunc(c.func, c.ref);
        rig.validate();
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        const float colour[4] = {255, 255, 255, c.alpha};
        rig.fragment(0, 0, 0, colour);
        EXPECT_EQ(rig.colorAt(0, 0) != 0, c.drawn);
        startSpan(rig, {0, 1, 40, {255, 255, 255, c.alpha}});
        rig.sw()->spanRunner(context);
        EXPECT_EQ(rig.colorAt(39, 1) != 0, c.drawn);
    }
    g.glDisable(GL_ALPHA_TEST);
}

TEST_F(SwrastFragmentOps, DepthNeverWithAndWithoutStencil) {
    Rig rig(context);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_NEVER);
    rig.validate();
    EXPECT_EQ(rig.sw()->spanRunner, &swrastSpanNoOp);
    std::fill(rig.depthWords.begin(), rig.depthWords.end(), 0x123u);
    startSpan(rig, {0, 0, 40, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 0), std::string(40, '.'));
    EXPECT_EQ(rig.depthWords[5], 0x123u);
    // With the stencil test: every pixel that passes it takes the
    // depth-fail operation.
    g.glEnable(GL_STENCIL_TEST);
    g.glStencilFunc(GL_EQUAL, 0, 0xFF);
    g.glStencilOp(GL_KEEP, GL_REPLACE, GL_INCR);
    g.glStencilMask(0xFF);
    rig.validate();
    rig.stencilBytes[3] = 9;  // fails the stencil test: kept
    g.glStencilFunc(GL_EQUAL, 0, 0xFF);
    startSpan(rig, {0, 0, 40, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 0), std::string(40, '.'));
    EXPECT_EQ(rig.stencilBytes[0], 0);  // REPLACE with reference 0
    EXPECT_EQ(rig.stencilBytes[3], 9);
    g.glStencilFunc(GL_ALWAYS, 7, 0xFF);
    rig.validate();
    startSpan(rig, {0, 0, 40, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rig.stencilBytes[0], 7);
    EXPECT_EQ(rig.stencilBytes[3], 7);
    g.glDisable(GL_STENCIL_TEST);
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
}

TEST_F(SwrastFragmentOps, SmoothShadingAndTheSecondaryColourAdd) {
    Rig rig(context);
    g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    rig.validate();
    ASSERT_TRUE(rig.sw()->features & SWRAST_SEPARATE_SPECULAR);
    ASSERT_TRUE(rig.sw()->features & SWRAST_SMOOTH);
    startSpan(rig, {0, 0, 4, {100, 10, 250, 7}});
    SwrastSpan& span = rig.sw()->span;
    const float dx[4] = {50, 0, 1, 100};
    std::memcpy(span.colorStep[0].dx, dx, 16);
    const float second[4] = {100, 5, 10, 99};
    std::memcpy(span.color[1], second, 16);
    for (float& v : span.colorStep[1].dx) v = 0;
    rig.sw()->spanRunner(context);
    // Red 200, 250, 255 (limited), 255; green 15; blue 255 throughout;
    // alpha from the primary ramp only.
    const uint32_t want[4] = {0x07FF0FC8u, 0x6BFF0FFAu, 0xCFFF0FFFu, 0xFFFF0FFFu};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.colorAt(x, 0), want[x]) << x;
    g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

TEST_F(SwrastFragmentOps, FrontAndBackWritesBothWithOneDepthTest) {
    Rig rig(context, false, true);
    // The context's own visual is single-buffered: the rig's drawable
    // takes GL_FRONT_AND_BACK as its first draw buffer directly.
    uint32_t& first = context->state.colorBuffer.drawBuffers[0];
    const uint32_t saved = first;
    first = GL_FRONT_AND_BACK;
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    rig.validate();
    ASSERT_EQ(rig.sw()->spanRunner, &swrastRunSpanStagesFrontAndBack);
    std::fill(rig.depthWords.begin(), rig.depthWords.end(), stored24(0.5));
    startSpan(rig, {0, 0, 40, {1, 2, 3, 4}});
    rig.sw()->span.z = fixedDepth(0.25);
    rig.sw()->spanRunner(context);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(rig.frontWords[size_t(x)], 0x04030201u) << x;
        EXPECT_EQ(rig.backWords[size_t(x)], 0x04030201u) << x;
        EXPECT_EQ(rig.depthWords[size_t(x)], stored24(0.25)) << x;
    }
    // Single fragments too.
    rig.fragment(0, 1, fixedDepth(0.25), kWhite255);
    EXPECT_EQ(rig.frontWords[size_t(rig.w)], 0xFFFFFFFFu);
    EXPECT_EQ(rig.backWords[size_t(rig.w)], 0xFFFFFFFFu);
    g.glDisable(GL_DEPTH_TEST);
    first = saved;
}

// Spans longer than the span arrays run in pieces: every pixel is written
// once with its own colour and depth.
TEST_F(SwrastFragmentOps, SpansLongerThanTheArraysRunInPieces) {
    Rig rig(context, false, false, 5000);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    g.glShadeModel(GL_SMOOTH);
    rig.validate();
    startSpan(rig, {0, 0, 5000, {0, 0, 0, 255}});
    SwrastSpan& span = rig.sw()->span;
    span.colorStep[0].dx[0] = 0.05f;  // red grows by one every 20 pixels
    span.z = 0;
    span.dzdx = 1 << 16;
    span.dzdx32 = span.dzdx << 5;
    rig.sw()->spanRunner(context);
    for (int x : {0, 100, 2047, 2048, 2049, 4095, 4096, 4999}) {
        EXPECT_EQ(rig.colorAt(x, 0) & 0xFF, uint32_t(std::lround(x * 0.05 + 0.0))) << x;
        EXPECT_EQ(rig.depthWords[size_t(x)], uint32_t(x) << 8) << x;
    }
    EXPECT_EQ(rig.colorAt(0, 1), 0u);
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
}

struct TexelProbe {
    static inline std::vector<std::vector<float>> seen;
    static void record(GLContext*, float* colour, const float*, const float* proj, uint32_t, float lod) {
        seen.push_back({proj[0], proj[1], proj[2], lod});
        colour[0] = 77;
    }
};

TEST_F(SwrastFragmentOps, TextureStageProjectsOnlyPositiveQ) {
    Rig rig(context);
    rig.validate();
    SwrastContext* s = rig.sw();
    const uint32_t units = context->state.texture.enabledTextureUnitMask;
    context->state.texture.enabledTextureUnitMask = 1;
    s->features |= SWRAST_TEXTURE;
    swrast_build_span_stages(context);
    s->sample[0][0] = TexelProbe::record;
    TexelProbe::seen.clear();
    startSpan(rig, {0, 0, 4, {0, 0, 0, 255}});
    const float start[5] = {2, 4, 6, 2, 8};
    const float dx[5] = {0, 0, 0, -1, 0};  // q: 2, 1, 0, -1
    std::memcpy(s->span.tex[0].start, start, sizeof start);
    std::memcpy(s->span.texStep[0].dx, dx, sizeof dx);
    s->spanRunner(context);
    ASSERT_EQ(TexelProbe::seen.size(), 4u);
    EXPECT_EQ(TexelProbe::seen[0], (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(TexelProbe::seen[1], (std::vector<float>{2, 4, 6, 8}));
    EXPECT_EQ(TexelProbe::seen[2], (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(TexelProbe::seen[3], (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(rig.colorAt(3, 0) & 0xFF, 77u);
    s->sample[0][0] = nullptr;
    context->state.texture.enabledTextureUnitMask = units;
}

// ---- Colour writers and fog -----------------------------------------------------------

TEST_F(SwrastFragmentOps, WritersRoundDitherAndClamp) {
    {
        Rig rig(context, true);
        g.glEnable(GL_DITHER);
        rig.validate();
        const float c[4] = {10.4f, 20.4f, 10.4f, 0};
        struct Case {
            int x, y;
            uint16_t want;
        } cases[] = {{0, 0, 10 << 11 | 20 << 5 | 10}, {1, 1, 10 << 11 | 20 << 5 | 10}, {2, 1, 11 << 11 | 21 << 5 | 11}};
        for (const Case& k : cases) {
            rig.fragment(k.x, k.y, 0, c);
            EXPECT_EQ(rig.color16At(k.x, k.y), k.want) << k.x << "," << k.y;
        }
        // The span writer of a fully written 16-bit buffer agrees.
        ASSERT_EQ(rig.front.writeSpan, &swrastWriteSpan16FastDither);
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        startSpan(rig, {0, 1, 4, {10.4f, 20.4f, 10.4f, 0}});
        rig.sw()->spanRunner(context);
        EXPECT_EQ(rig.color16At(1, 1), cases[1].want);
        EXPECT_EQ(rig.color16At(2, 1), cases[2].want);
        // Values past a channel's maximum stay in their field.
        g.glDisable(GL_DITHER);
        rig.validate();
        startSpan(rig, {0, 2, 4, {40, 70, 33, 0}});
        rig.sw()->spanRunner(context);
        EXPECT_EQ(rig.color16At(0, 2), 0xFFFFu);
        g.glEnable(GL_DITHER);
    }
    Rig rig(context);
    rig.validate();
    struct Case {
        float in;
        uint8_t want;
    } cases[] = {{200.5f, 201}, {200.49f, 200}, {300, 255}, {-4, 0}, {255.4f, 255}};
    for (const Case& k : cases) {
        const float c[4] = {k.in, k.in, k.in, k.in};
        rig.fragment(0, 0, 0, c);
        EXPECT_EQ(rig.colorAt(0, 0), 0x01010101u * k.want) << k.in;
    }
    // Half floats: truncated, saturated, signed zero below the denormals.
    EXPECT_EQ(swrastFloatToHalf(100000.0f), 0x7BFF);
    EXPECT_EQ(swrastFloatToHalf(-100000.0f), 0xFBFF);
    EXPECT_EQ(swrastFloatToHalf(1.0e-8f), 0);
    EXPECT_EQ(swrastFloatToHalf(-1.0e-8f), 0x8000);
    EXPECT_EQ(swrastFloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(swrastFloatToHalf(1.0009765625f * 1.0004f), 0x3C01);
    EXPECT_EQ(swrastFloatToHalf(INFINITY), 0x7C00);
    EXPECT_EQ(swrastHalfToFloat(0x3C01), 1.0009765625f);
    EXPECT_EQ(swrastHalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST_F(SwrastFragmentOps, WriteMaskOfNoDrawBufferKeepsTheBuffer) {
    Rig rig(context);
    g.glDrawBuffer(GL_NONE);
    rig.validate();
    rig.colorAt(0, 0) = 0x11223344u;
    rig.fragment(0, 0, 0, kWhite255);
    EXPECT_EQ(rig.colorAt(0, 0), 0x11223344u);
    EXPECT_EQ(rig.front.writeMask, 0u);
    g.glDrawBuffer(GL_BACK);
}

TEST_F(SwrastFragmentOps, FogFactors) {
    Rig rig(context);
    const float fogColour[4] = {1, 0.5f, 0, 1};
    g.glFogfv(GL_FOG_COLOR, fogColour);
    rig.validate();
    struct Case {
        uint32_t mode;
        float density, start, end, z;
        float want[3];
    } cases[] = {
        {GL_EXP, 0, 0, 1, 5, {100, 50, 200}},
        {GL_LINEAR, 1, 2, 10, 20, {255, 127.5f, 0}},
        {GL_LINEAR, 1, 2, 10, 1, {100, 50, 200}},
        {GL_LINEAR, 1, 2, 10, -6, {177.5f, 88.75f, 100}},
        {GL_EXP2,
         1,
         0,
         1,
         1,
         {float(100 * std::exp(-1.0) + 255 * (1 - std::exp(-1.0))),
          float(50 * std::exp(-1.0) + 127.5 * (1 - std::exp(-1.0))), float(200 * std::exp(-1.0))}},
    };
    for (const Case& c : cases) {
        g.glFogi(GL_FOG_MODE, int(c.mode));
        g.glFogf(GL_FOG_DENSITY, c.density);
        g.glFogf(GL_FOG_START, c.start);
        g.glFogf(GL_FOG_END, c.end);
        const float in[4] = {100, 50, 200, 9};
        float out[4];
        swrastFogColor(context, out, in, c.z);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-3) << c.mode << " " << k;
        EXPECT_EQ(out[3], 9.0f);
        SwrastFragment f{};
        std::memcpy(f.color.rgba, in, 16);
        swrastFogFragment(context, &f, c.z);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.color.rgba[k], c.want[k], 1e-3) << c.mode << " " << k;
    }
}

// ---- Faults of the fragment path -------------------------------------------------------

// A visual of fewer than 8 stencil bits has tables of fewer entries than a
// stored byte can index: the stored value is bounded to the table.
TEST_F(SwrastFragmentOps, StencilValuesBeyondSmallTablesStayInside) {
    Rig rig(context);
    VisualConfig four = rig.drawable.visual;
    four.stencilBits = 4;
    rig.drawable.visual.stencilBits = 4;
    swrastInitStencilRenderbuffer(&rig.stencil, &four);
    g.glEnable(GL_STENCIL_TEST);
    g.glStencilFunc(GL_EQUAL, 9, 0xFF);
    g.glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    g.glStencilMask(0xFF);
    rig.validate();
    std::fill(rig.stencilBytes.begin(), rig.stencilBytes.end(), uint8_t(200));  // 200 & 15 = 8
    rig.stencilBytes[1] = 0xF9;                                                 // 0xF9 & 15 = 9
    rig.fragment(0, 0, 0, kWhite255);
    rig.fragment(1, 0, 0, kWhite255);
    EXPECT_EQ(rig.colorAt(0, 0), 0u);
    EXPECT_NE(rig.colorAt(1, 0), 0u);
    EXPECT_EQ(rig.stencilBytes[1], 10);
    startSpan(rig, {0, 1, 40, {255, 255, 255, 255}});
    rig.sw()->spanRunner(context);
    EXPECT_EQ(rowOf(rig, 1), std::string(40, '.'));
    g.glDisable(GL_STENCIL_TEST);
}

// A depth function outside the eight comparisons (the GL entries never
// store one) keeps the installed functions instead of indexing past the
// tables.
TEST_F(SwrastFragmentOps, UnknownDepthFunctionKeepsTheInstalledTest) {
    Rig rig(context);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_GREATER);
    rig.validate();
    const SwrastDepthTest installed = rig.depth.depthTest;
    context->state.depth.func = 0x1234;
    EXPECT_EQ(swrastChooseDepthCompare(context), 0u);
    EXPECT_EQ(rig.depth.depthTest, installed);
    context->state.depth.func = GL_GREATER;
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
}

// The maxima the writers and fog scale by are red, green, blue, alpha: on
// a 5-6-5 buffer green reaches 63 and blue 31.
TEST_F(SwrastFragmentOps, ChannelMaximaKeepTheirOrder) {
    Rig rig(context, true);
    rig.validate();
    EXPECT_EQ(rig.sw()->channelMax[0], 31.0f);
    EXPECT_EQ(rig.sw()->channelMax[1], 63.0f);
    EXPECT_EQ(rig.sw()->channelMax[2], 31.0f);
    const float green[4] = {0, 1, 0, 1};
    g.glFogfv(GL_FOG_COLOR, green);
    g.glFogi(GL_FOG_MODE, GL_LINEAR);
    g.glFogf(GL_FOG_START, 0);
    g.glFogf(GL_FOG_END, 1);
    rig.validate();
    const float in[4] = {0, 0, 0, 0};
    float out[4];
    swrastFogColor(context, out, in, 5);
    EXPECT_EQ(out[1], 63.0f);
    EXPECT_EQ(out[2], 0.0f);
}

// ---- Pixel rectangles -------------------------------------------------------------------

TEST_F(SwrastFragmentOps, DrawRectanglesClipWithZoom) {
    Rig rig(context);
    rig.validate();
    PixelImage* image = contextPixelImage(context);
    ASSERT_NE(image, nullptr);
    struct Case {
        float x, y, zx, zy;
        int32_t width, height;
        int result;
        int32_t firstCol, endCol, firstRow, rows, skipPixels, widthAfter;
    } cases[] = {
        // Pixel centres at 10.5 lie inside the first enlarged pixel.
        {10.3f, 1.3f, 2, 2, 3, 2, 1, 10, 16, 1, 3, 0, 3},
        {10, 1, 0, 1, 3, 2, 0, 0, 0, 0, 0, 0, 0},
        {10, 1, 1, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0},
        // Mirrored columns run leftward from the raster position.
        {10, 1, -1, 1, 4, 2, 1, 9, 5, 1, 2, 0, 4},
        // Left of the window: the first source pixels are skipped.
        {-3, 0, 1, 1, 5, 2, 1, 0, 2, 0, 2, 3, 2},
        // Far outside the window: nothing, and no conversion past 32 bits.
        {3.0e9f, 0, 1, 1, 5, 2, 0, 0, 0, 0, 0, 0, 0},
        {-3.0e9f, 0, 1.0e-9f, 1, 5, 2, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("raster " + std::to_string(c.x) + "," + std::to_string(c.y) + " zoom " + std::to_string(c.zx) +
                     "," + std::to_string(c.zy));
        setRaster(context, c.x, c.y, 0);
        setZoom(context, c.zx, c.zy);
        pixelImageReset(image);
        const uint8_t pixels[64] = {};
        pixelRectSetupDraw(context, image, c.width, c.height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        ASSERT_EQ(pixelRectClip(context, image), c.result);
        if (!c.result) continue;
        EXPECT_EQ(image->dstX0, c.firstCol);
        EXPECT_EQ(image->dstXEnd, c.endCol);
        EXPECT_EQ(image->clipY, c.firstRow);
        EXPECT_EQ(image->clipRows, c.rows);
        EXPECT_EQ(image->srcStore.skipPixels, c.skipPixels);
        EXPECT_EQ(image->width, c.widthAfter);
    }
    // A rectangle wholly left of the scissor box.
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(20, 0, 10, 4);
    rig.validate();
    setRaster(context, 2, 0, 0);
    setZoom(context, 1, 1);
    pixelImageReset(image);
    pixelRectSetupDraw(context, image, 5, 2, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(pixelRectClip(context, image), 0);
    g.glDisable(GL_SCISSOR_TEST);
}

TEST_F(SwrastFragmentOps, CopyRowPlansNeverOverwriteUnreadRows) {
    Rig rig(context);
    rig.validate();
    PixelImage* image = contextPixelImage(context);
    setZoom(context, 1, 1);
    struct Case {
        float rasterX, rasterY;
        uint8_t overlap;
        int32_t rowsA, rowsB, sourceA, sourceB;
        float startA, startB;
    } cases[] = {
        {20, 0, 0, 3, 0, 0, 0, 0, 0},     // beside the source: rows in order
        {0, 1, 1, 0, 3, 0, 2, 0, 3.5f},   // one row up: from the top down
        {0, -1, 1, 2, 0, 1, 3, 0.5f, 0},  // one row down (the lowest row clipped): from the bottom up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("copy to " + std::to_string(c.rasterX) + "," + std::to_string(c.rasterY));
        setRaster(context, c.rasterX, c.rasterY, 0);
        pixelImageReset(image);
        pixelRectSetupCopy(context, image, 0, 0, 4, 3, GL_RGBA);
        image->dstStore.skipPixels = image->dstStore.skipRows = 0;
        ASSERT_EQ(pixelRectPlanCopy(context, image), 1);
        EXPECT_EQ(image->twoSidedCopy, c.overlap);
        EXPECT_EQ(image->copyFirstRows, c.rowsA);
        EXPECT_EQ(image->copySecondRows, c.rowsB);
        if (!c.overlap) continue;
        if (c.rowsA) {
            EXPECT_EQ(image->copyFirstSource, c.sourceA);
            EXPECT_EQ(image->copyFirstStart, c.startA);
        }
        if (c.rowsB) {
            EXPECT_EQ(image->copySecondSource, c.sourceB);
            EXPECT_EQ(image->copySecondStart, c.startB);
        }
    }
}

TEST_F(SwrastFragmentOps, SpanWritersRepeatRowsAndColumns) {
    Rig rig(context);
    rig.validate();
    PixelImage* image = contextPixelImage(context);
    const float row[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    auto start = [&](float drawY, float zoomY, int32_t firstRow, int32_t rows, int32_t firstCol, int32_t endCol) {
        pixelImageReset(image);
        image->drawY = drawY;
        image->zoomY = zoomY;
        image->yDir = zoomY > 0 ? 1 : -1;
        image->clipY = firstRow;
        image->clipRows = rows;
        image->dstX0 = firstCol;
        image->dstXEnd = endCol;
        image->xDir = endCol > firstCol ? 1 : -1;
        image->width = 4;
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    };
    // zoomY 0.5: every second source row lands on the row already written.
    start(0.5f, 0.5f, 0, 2, 0, 4);
    swrastRenderbufferWriter2(context, image, row, nullptr);
    EXPECT_EQ(image->clipY, 1);
    EXPECT_EQ(image->clipRows, 1);
    image->drawY += 0.5f;
    swrastRenderbufferWriter2(context, image, row, nullptr);
    EXPECT_EQ(image->clipRows, 1);
    EXPECT_EQ(rowOf(rig, 0).substr(0, 5), "####.");
    EXPECT_EQ(rowOf(rig, 1).substr(0, 5), ".....");
    EXPECT_EQ(rig.colorAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(rig.colorAt(1, 0), 0xFF00FF00u);
    // zoomY 3 and -3: three rows per source row, up or down; the row count
    // runs out mid-way and later rows write nothing.
    start(0.5f, 3, 0, 4, 0, 4);
    swrastRenderbufferWriter2(context, image, row, nullptr);
    EXPECT_EQ(image->clipRows, 1);
    image->drawY += 3;
    swrastRenderbufferWriter2(context, image, row, nullptr);
    EXPECT_EQ(image->clipRows, 0);
    EXPECT_EQ(image->clipY, 6);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rowOf(rig, y).substr(0, 5), "####.") << y;
    start(3.5f, -3, 3, 3, 0, 4);
    swrastRenderbufferWriter2(context, image, row, nullptr);
    EXPECT_EQ(rowOf(rig, 0).substr(0, 5), ".....");
    for (int y = 1; y < 4; ++y) EXPECT_EQ(rowOf(rig, y).substr(0, 5), "####.") << y;
    // zoomX 2: each element over its repeat count, mirrored leftward.
    start(0.5f, 1, 0, 1, 9, 1);
    for (int i = 0; i < 4; ++i) image->zoomRuns[i] = -2;
    swrastRenderbufferWriter1(context, image, row, nullptr);
    EXPECT_EQ(rowOf(rig, 0).substr(0, 11), "..########.");
    EXPECT_EQ(rig.colorAt(9, 0), 0xFF0000FFu);
    EXPECT_EQ(rig.colorAt(8, 0), 0xFF0000FFu);
    EXPECT_EQ(rig.colorAt(7, 0), 0xFF00FF00u);
    // Repeat counts that reach past the clipped columns stop there.
    start(0.5f, 1, 0, 1, 0, 3);
    for (int i = 0; i < 4; ++i) image->zoomRuns[i] = 1000;
    swrastRenderbufferWriter1(context, image, row, nullptr);
    EXPECT_EQ(rowOf(rig, 0).substr(0, 5), "###..");
}

TEST_F(SwrastFragmentOps, DepthRowsAreFragmentsWithTheRasterColour) {
    Rig rig(context);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    g.glColor4f(0, 1, 0, 1);
    rig.validate();
    context->state.current.rasterColor[0] = {0, 1, 0, 1};
    context->state.current.rasterColorSelected = &context->state.current.rasterColor[0];
    PixelImage* image = contextPixelImage(context);
    const float depths[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    pixelImageReset(image);
    image->drawY = 0.5f, image->zoomY = 1, image->yDir = 1, image->clipY = 0, image->clipRows = 1;
    image->dstX0 = 0, image->dstXEnd = 4, image->xDir = 1, image->width = 4;
    swrastRenderbufferWriter6(context, image, depths, nullptr);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.depthWords[size_t(x)], uint32_t(double(0xFFFFFF00u) * depths[x]) >> 8);
    // Unzoomed as zoomed: fragments with the raster colour through the
    // tests, so colour is written where they pass.
    EXPECT_EQ(rowOf(rig, 0).substr(0, 5), "####.");
    EXPECT_EQ(rig.colorAt(0, 0), 0xFF00FF00u);
    pixelImageReset(image);
    image->drawY = 1.5f, image->zoomY = 1, image->yDir = 1, image->clipY = 1, image->clipRows = 1;
    image->dstX0 = 0, image->dstXEnd = 8, image->xDir = 1, image->width = 4;
    for (int i = 0; i < 4; ++i) image->zoomRuns[i] = 2;
    swrastRenderbufferWriter5(context, image, depths, nullptr);
    EXPECT_EQ(rowOf(rig, 1).substr(0, 9), "########.");
    EXPECT_EQ(rig.colorAt(0, 1), 0xFF00FF00u);
    EXPECT_EQ(rig.depthWords[size_t(rig.w) + 7], 0xFFFFFFu);
    // Stencil rows: integer indices, masked to the buffer's bits.
    const uint32_t indices[4] = {3, 255, 300, 0xFFFFFFFEu};
    g.glStencilMask(0xFF);
    rig.validate();
    pixelImageReset(image);
    image->drawY = 2.5f, image->zoomY = 1, image->yDir = 1, image->clipY = 2, image->clipRows = 1;
    image->dstX0 = 0, image->dstXEnd = 4, image->xDir = 1, image->width = 4;
    swrastRenderbufferWriter14(context, image, indices, nullptr);
    const uint8_t* st = &rig.stencilBytes[2 * size_t(rig.w)];
    EXPECT_EQ(st[0], 3);
    EXPECT_EQ(st[1], 255);
    EXPECT_EQ(st[2], 300 & 255);
    EXPECT_EQ(st[3], 0xFE);
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
}

TEST_F(SwrastFragmentOps, DrawPixelsFastPathsInto565) {
    Rig rig(context, true);
    MappedRig mapped(rig);
    g.glDisable(GL_DITHER);
    rig.validate();
    setZoom(context, 1, 1);
    setRaster(context, 1, 1, 0);
    // Rows padded to the default unpack alignment of 4.
    const uint8_t rgb[2][12] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {8, 4, 8, 16, 16, 16, 255, 255, 255}};
    swrastDrawPixelsImpl(context, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    EXPECT_EQ(rig.color16At(1, 1), 0xF800);
    EXPECT_EQ(rig.color16At(2, 1), 0x07E0);
    EXPECT_EQ(rig.color16At(3, 1), 0x001F);
    EXPECT_EQ(rig.color16At(1, 2), (1 << 11) | (1 << 5) | 1);
    EXPECT_EQ(rig.color16At(3, 2), 0xFFFF);
    EXPECT_EQ(rig.color16At(0, 1), 0);
    EXPECT_EQ(rig.color16At(4, 1), 0);
    EXPECT_EQ(MappedRig::locks, MappedRig::unlocks);
    EXPECT_GT(MappedRig::locks, 0);
    // Dithered: ((c << bits) - c + d) >> 8 with d from the matrix times 17.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glEnable(GL_DITHER);
    rig.validate();
    const uint8_t grey[3] = {100, 100, 100};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            setRaster(context, float(x), float(y), 0);
            swrastDrawPixelsImpl(context, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, grey);
            static const uint32_t kMatrix[4][4] = {
                {0, 136, 34, 170}, {204, 68, 238, 102}, {51, 187, 17, 153}, {255, 119, 221, 85}};
            const uint32_t d = kMatrix[y][x];
            const uint32_t r = ((100u << 5) - 100 + d) >> 8, gr = ((100u << 6) - 100 + d) >> 8;
            EXPECT_EQ(rig.color16At(x, y), (r << 11) | (gr << 5) | r) << x << "," << y;
        }
    // Alpha-tested RGBA: failing pixels keep the destination.
    g.glDisable(GL_DITHER);
    g.glEnable(GL_ALPHA_TEST);
    g.glAlphaFunc(GL_GREATER, 0.5f);
    rig.validate();
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0x12341234u);
    setRaster(context, 0, 0, 0);
    const uint8_t rgba[2][4] = {{255, 255, 255, 200}, {255, 255, 255, 100}};
    swrastDrawPixelsImpl(context, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rig.color16At(0, 0), 0xFFFF);
    EXPECT_EQ(rig.color16At(1, 0), 0x1234);
    g.glDisable(GL_ALPHA_TEST);
    // A buffer that cannot be mapped is not written.
    MappedRig::refuse = true;
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    swrastDrawPixelsImpl(context, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rig.color16At(0, 0), 0);
    EXPECT_EQ(rig.front.data, nullptr);
}

// Rectangles the direct paths do not take run through the pixel-image
// pipeline into the span writers: fragments of colour rows meet the depth
// and stencil tests, zoom repeats and drops source pixels by the pixel
// centres, depth and stencil rows write their buffers.
TEST_F(SwrastFragmentOps, DrawPixelsRunThePipelineThroughTheTests) {
    Rig rig(context);
    MappedRig mapped(rig);
    setZoom(context, 1, 1);
    std::fill(rig.depthWords.begin(), rig.depthWords.end(), stored24(0.5));
    rig.stencilBytes[0] = 1, rig.stencilBytes[1] = 0, rig.stencilBytes[2] = 1;
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    g.glEnable(GL_STENCIL_TEST);
    g.glStencilFunc(GL_EQUAL, 1, 0xFF);
    g.glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    g.glStencilMask(0xFF);
    rig.validate();
    const float rgba[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    setRaster(context, 0, 0, 0.25f);
    swrastDrawPixelsImpl(context, 3, 1, GL_RGBA, GL_FLOAT, rgba);
    EXPECT_EQ(rig.colorAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(rig.colorAt(1, 0), 0u);  // stencil fails
    EXPECT_EQ(rig.colorAt(2, 0), 0xFFFF0000u);
    EXPECT_EQ(rig.depthWords[0], stored24(0.25));
    EXPECT_EQ(rig.depthWords[1], stored24(0.5));
    EXPECT_EQ(rig.stencilBytes[0], 2);
    EXPECT_EQ(rig.stencilBytes[1], 0);
    EXPECT_EQ(rig.stencilBytes[2], 2);
    EXPECT_EQ(MappedRig::locks, MappedRig::unlocks);
    // Behind the stored depth: colour kept, the depth-fail op runs.
    g.glStencilFunc(GL_ALWAYS, 0, 0xFF);
    g.glStencilOp(GL_KEEP, GL_ZERO, GL_KEEP);
    rig.validate();
    setRaster(context, 0, 0, 0.75f);
    const float white[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    swrastDrawPixelsImpl(context, 3, 1, GL_RGBA, GL_FLOAT, white);
    EXPECT_EQ(rig.colorAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(rig.colorAt(1, 0), 0u);
    EXPECT_EQ(rig.stencilBytes[0], 0);
    EXPECT_EQ(rig.stencilBytes[2], 0);
    g.glDisable(GL_STENCIL_TEST);

    // Depth rows (normalized shorts) under GL_ALWAYS.
    g.glDepthFunc(GL_ALWAYS);
    rig.validate();
    const uint16_t depths[3] = {0, 32768, 65535};
    setRaster(context, 0, 3, 0);
    swrastDrawPixelsImpl(context, 3, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths);
    for (int x = 0; x < 3; ++x) {
        const double want = double(0xFFFFFFu) * depths[x] / 65535.0;
        EXPECT_NEAR(double(rig.depthWords[size_t(3 * rig.w + x)]), want, 1.0) << x;
    }
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    // Stencil indices.
    rig.validate();
    const uint8_t indices[2] = {3, 200};
    setRaster(context, 5, 2, 0);
    swrastDrawPixelsImpl(context, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices);
    EXPECT_EQ(rig.stencilBytes[size_t(2 * rig.w + 5)], 3);
    EXPECT_EQ(rig.stencilBytes[size_t(2 * rig.w + 6)], 200);

    // Zoom 2: each byte pixel over 2 x 2 destination pixels (blending keeps
    // the direct paths out).
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ZERO);
    rig.validate();
    setZoom(context, 2, 2);
    setRaster(context, 10, 0, 0);
    const uint8_t rgb[6] = {255, 0, 0, 0, 255, 0};
    swrastDrawPixelsImpl(context, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(rowOf(rig, y).substr(9, 6), ".####.") << y;
        EXPECT_EQ(rig.colorAt(11, y), 0xFF0000FFu);
        EXPECT_EQ(rig.colorAt(12, y), 0xFF00FF00u);
    }
    EXPECT_EQ(rowOf(rig, 2).substr(9, 6), "......");
    // Zoom 0.5: the first destination column takes the source pixel whose
    // zoomed rectangle holds its centre (pixel 1); two columns in all.
    setZoom(context, 0.5f, 1);
    setRaster(context, 20, 3, 0);
    const uint8_t four[4][4] = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    swrastDrawPixelsImpl(context, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, four);
    EXPECT_EQ(rig.colorAt(20, 3), 0xFF000014u);
    EXPECT_NE(rig.colorAt(21, 3), 0u);
    EXPECT_EQ(rig.colorAt(22, 3), 0u);
    g.glDisable(GL_BLEND);
    setZoom(context, 1, 1);
}

// Colour-index bitmaps through the index maps (after the index shift and
// offset) and depth rows through the depth scale and bias: the same
// rectangles drawn by llvmpipe into a 4 x 4 framebuffer object.
const float kIndexToRed[4] = {0.0f, 1.0f, 0.5f, 0.25f};
const float kIndexToGreen[4] = {1.0f, 0.0f, 0.75f, 0.0f};
const float kIndexToBlue[4] = {0.2f, 0.4f, 0.6f, 0.8f};
const float kIndexToAlpha[2] = {1.0f, 0.5f};
const uint8_t kIndexBits = 0xB0;  // 1, 0, 1, 1 from the left
const float kDepths[4] = {0.0f, 0.5f, 1.0f, 2.0f};

// Row 0: no shift or offset; row 1: offset 2, row 3: shift 1 (llvmpipe
// applies neither to bitmap indices, so those rows are compared with the
// arithmetic only). Then depth row 2 with scale 0.5 and bias 0.25.
template <typename Draw>
void transferRectangles(const Gl& g, Draw draw) {
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, kIndexToRed);
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 4, kIndexToGreen);
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 4, kIndexToBlue);
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 2, kIndexToAlpha);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    draw(0, GL_COLOR_INDEX, GL_BITMAP, &kIndexBits);
    g.glPixelTransferi(GL_INDEX_OFFSET, 2);
    draw(1, GL_COLOR_INDEX, GL_BITMAP, &kIndexBits);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    g.glPixelTransferi(GL_INDEX_SHIFT, 1);
    draw(3, GL_COLOR_INDEX, GL_BITMAP, &kIndexBits);
    g.glPixelTransferi(GL_INDEX_SHIFT, 0);
    g.glPixelTransferf(GL_DEPTH_SCALE, 0.5f);
    g.glPixelTransferf(GL_DEPTH_BIAS, 0.25f);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    draw(2, GL_DEPTH_COMPONENT, GL_FLOAT, kDepths);
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    g.glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    g.glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void peerTransferRectangles(PeerValues& v) {
    Gl g;
    peerFramebuffer(g, GL_RGBA8);
    g.glClearColor(0, 0, 0, 0);
    g.glClearDepth(0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    transferRectangles(g, [&](int row, GLenum format, GLenum type, const void* data) {
        g.glRasterPos2f(-1.0f, 0.5f * float(row) - 1.0f);  // window row `row` of four
        g.glDrawPixels(4, 1, format, type, data);
    });
    uint8_t rgba[2][4][4];
    float depth[4];
    g.glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g.glReadPixels(0, 2, 4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    for (const auto& row : rgba)
        for (const auto& p : row) v.insert(v.end(), p, p + 4);
    v.insert(v.end(), depth, depth + 4);
}

TEST_F(SwrastFragmentOps, DrawPixelsTakeIndexMapsAndDepthTransferAsLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(peerTransferRectangles, &peer, &why)) << why;
    ASSERT_EQ(peer.size(), 36u);
    Rig rig(context);
    MappedRig mapped(rig);
    setZoom(context, 1, 1);
    transferRectangles(g, [&](int row, GLenum format, GLenum type, const void* data) {
        rig.validate();
        setRaster(context, 0, float(row), 0);
        swrastDrawPixelsImpl(context, 4, 1, format, type, data);
    });
    // Index i after the transfer reads entry i & 3 of the colour maps and
    // i & 1 of the alpha map.
    const int rows[3] = {0, 1, 3};
    const int indices[3][4] = {{1, 0, 1, 1}, {3, 2, 3, 3}, {2, 0, 2, 2}};
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 4; ++x) {
            const int row = rows[k], i = indices[k][x];
            const float want[4] = {kIndexToRed[i], kIndexToGreen[i], kIndexToBlue[i], kIndexToAlpha[i & 1]};
            const uint32_t word = rig.colorAt(x, row);
            for (int c = 0; c < 4; ++c) {
                const double got = double((word >> (8 * c)) & 0xFF);
                EXPECT_NEAR(got, want[c] * 255.0, 0.51) << row << " " << x << " " << c;
                if (row == 0) {
                    EXPECT_NEAR(got, peer[size_t(x * 4 + c)], 1.0) << x << " " << c;
                }
            }
        }
    // A one-component float row in its own format still reaches the colour
    // writer as RGBA (it read four floats a pixel past the row before).
    const std::vector<float> reds = {1.0f, 0.5f, 0.0f};
    rig.validate();
    setRaster(context, 10, 3, 0);
    swrastDrawPixelsImpl(context, 3, 1, GL_RED, GL_FLOAT, reds.data());
    EXPECT_EQ(rig.colorAt(10, 3), 0xFF0000FFu);
    EXPECT_NEAR(double(rig.colorAt(11, 3) & 0xFF), 127.5, 0.51);
    EXPECT_EQ(rig.colorAt(12, 3), 0xFF000000u);
    // Depth d stores 0.5 d + 0.25, clamped to [0, 1].
    for (int x = 0; x < 4; ++x) {
        const double want = std::min(1.0, 0.5 * kDepths[x] + 0.25);
        const double got = double(rig.depthWords[size_t(2 * rig.w + x)] & 0xFFFFFF) / 0xFFFFFF;
        EXPECT_NEAR(got, want, 1e-6) << x;
        EXPECT_NEAR(got, peer[size_t(32 + x)], 1e-6) << x;
    }
}

// RGB bytes drawn into an 8-bit visual take the byte fast path: no stage
// at unit or magnifying zoom (one that keeps every other pixel when
// shrinking), the byte writer reading the visual's channel tables, or the
// transfer's byte tables under a colour scale and bias. Row 0 plain, row 1
// with red scale 0.5 and blue bias 0.25, as llvmpipe draws them.
const uint8_t kBytesRgb[4][3] = {{10, 20, 30}, {200, 100, 0}, {255, 255, 255}, {0, 7, 128}};

template <typename Draw>
void byteRectangles(const Gl& g, Draw draw) {
    draw(0);
    g.glPixelTransferf(GL_RED_SCALE, 0.5f);
    g.glPixelTransferf(GL_BLUE_BIAS, 0.25f);
    draw(1);
    g.glPixelTransferf(GL_RED_SCALE, 1.0f);
    g.glPixelTransferf(GL_BLUE_BIAS, 0.0f);
}

void peerByteRectangles(PeerValues& v) {
    Gl g;
    peerFramebuffer(g, GL_RGBA8);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    byteRectangles(g, [&](int row) {
        g.glRasterPos2f(-1.0f, 0.5f * float(row) - 1.0f);
        g.glDrawPixels(4, 1, GL_RGB, GL_UNSIGNED_BYTE, kBytesRgb);
    });
    uint8_t rgba[2][4][4];
    g.glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    for (const auto& row : rgba)
        for (const auto& p : row) v.insert(v.end(), p, p + 4);
}

TEST_F(SwrastFragmentOps, DrawPixelsOfBytesLookUpTheirTablesAsLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(peerByteRectangles, &peer, &why)) << why;
    ASSERT_EQ(peer.size(), 32u);
    Rig rig(context);
    MappedRig mapped(rig);
    setZoom(context, 1, 1);
    PixelImage* image = contextPixelImage(context);
    ASSERT_NE(image, nullptr);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    PixelStage writers[2] = {};
    byteRectangles(g, [&](int row) {
        rig.validate();
        setRaster(context, 0, float(row), 0);
        swrastDrawPixelsImpl(context, 4, 1, GL_RGB, GL_UNSIGNED_BYTE, kBytesRgb);
        EXPECT_EQ(image->stageCount, 0) << row;
        writers[row] = image->stages[kPixelFinalStage];
    });
    // The writers the context installed (the driver's own copies).
    const PixelSpanWriters* installed = pixelSpanWritersOf(context);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(writers[0], installed->byteRgb[1]);
    EXPECT_EQ(writers[1], installed->byteRgbTransfer[1]);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = kBytesRgb[x];
            const double want[4] = {row ? 0.5 * p[0] : p[0], double(p[1]),
                                    row ? std::min(255.0, p[2] + 0.25 * 255.0) : p[2], 255.0};
            const uint32_t word = rig.colorAt(x, row);
            for (int c = 0; c < 4; ++c) {
                const double got = double((word >> (8 * c)) & 0xFF);
                EXPECT_NEAR(got, want[c], 0.51) << row << " " << x << " " << c;
                EXPECT_NEAR(got, peer[size_t((row * 4 + x) * 4 + c)], 1.0) << row << " " << x << " " << c;
            }
        }
    // Magnifying needs no stage; shrinking keeps the pixels the zoom steps
    // to with one stage.
    setZoom(context, 2, 2);
    rig.validate();
    setRaster(context, 10, 0, 0);
    swrastDrawPixelsImpl(context, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, kBytesRgb);  // 12 bytes
    EXPECT_EQ(image->stageCount, 0);
    EXPECT_EQ(image->stages[kPixelFinalStage], installed->byteRgba[0]);
    setZoom(context, 0.5f, 1);
    setRaster(context, 30, 0, 0);
    const uint8_t four[4][4] = {};
    swrastDrawPixelsImpl(context, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, four);
    EXPECT_EQ(image->stageCount, 1);
    EXPECT_NE(image->stages[0], nullptr);
    EXPECT_EQ(image->stages[kPixelFinalStage], installed->byteRgba[1]);
    setZoom(context, 1, 1);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(SwrastFragmentOps, CopyPixelsRunThePipeline) {
    Rig rig(context);
    MappedRig mapped(rig);
    setZoom(context, 1, 1);
    auto pattern = [&] {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < rig.w; ++x) rig.colorAt(x, y) = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    };
    auto original = [](int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); };
    rig.validate();
    ASSERT_EQ(rig.sw()->readColor, &rig.front);
    // Beside the source.
    pattern();
    setRaster(context, 10, 2, 0);
    swrastCopyPixelsImpl(context, 0, 0, 4, 2, GL_RGBA);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.colorAt(10 + x, 2 + y), original(x, y)) << x << "," << y;
    EXPECT_EQ(rig.colorAt(14, 2), original(14, 2));
    EXPECT_EQ(MappedRig::locks, MappedRig::unlocks);
    // Overlapping one row up and one row down: every row is read before it
    // is overwritten.
    pattern();
    setRaster(context, 0, 1, 0);
    swrastCopyPixelsImpl(context, 0, 0, 4, 3, GL_RGBA);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.colorAt(x, y), original(x, y - 1)) << x << "," << y;
    pattern();
    setRaster(context, 0, 0, 0);
    swrastCopyPixelsImpl(context, 0, 1, 4, 3, GL_RGBA);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.colorAt(x, y), original(x, y + 1)) << x << "," << y;
    // A source reaching past the buffer is clipped to it, and the
    // destination moves with what the clip removes.
    pattern();
    setRaster(context, 20, 0, 0);
    swrastCopyPixelsImpl(context, -2, 2, 4, 4, GL_RGBA);
    EXPECT_EQ(rig.colorAt(20, 0), original(20, 0));
    EXPECT_EQ(rig.colorAt(22, 0), original(0, 2));
    EXPECT_EQ(rig.colorAt(23, 1), original(1, 3));
    EXPECT_EQ(rig.colorAt(22, 2), original(22, 2));
    // Zoom 2.
    pattern();
    setZoom(context, 2, 2);
    setRaster(context, 30, 0, 0);
    swrastCopyPixelsImpl(context, 0, 0, 2, 1, GL_RGBA);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rig.colorAt(30 + x, y), original(x / 2, 0)) << x << "," << y;
    EXPECT_EQ(rig.colorAt(30, 2), original(30, 2));
    setZoom(context, 1, 1);
    // Depth and stencil copies.
    for (int x = 0; x < 4; ++x) {
        rig.depthWords[size_t(x)] = 0x123456u * uint32_t(x + 1);
        rig.stencilBytes[size_t(x)] = uint8_t(17 * (x + 1));
    }
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    rig.validate();
    setRaster(context, 30, 2, 0);
    swrastCopyPixelsImpl(context, 0, 0, 4, 1, GL_DEPTH_COMPONENT);
    swrastCopyPixelsImpl(context, 0, 0, 4, 1, GL_STENCIL_INDEX);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(rig.depthWords[size_t(2 * rig.w + 30 + x)], rig.depthWords[size_t(x)]) << x;
        EXPECT_EQ(rig.stencilBytes[size_t(2 * rig.w + 30 + x)], rig.stencilBytes[size_t(x)]) << x;
    }
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    EXPECT_EQ(MappedRig::locks, MappedRig::unlocks);
}

// The drawable's own buffers mapped through the hardware layer's lock
// hooks: what the chip cleared is what the software path reads, and what
// it writes is there, beside what the chip drew since, when the buffer is
// mapped again.
class SwrastMappedDrawable : public dritest::EglMachine {};

TEST_F(SwrastMappedDrawable, SoftwareWritesReachTheDrawable) {
    for (dritest::SurfaceKind kind : {dritest::SurfaceKind::Window, dritest::SurfaceKind::Pbuffer}) {
        SCOPED_TRACE(dritest::surfaceKindName(kind));
        dritest::EglSurfaceSession session(fd, kind, dritest::kEglCompat);
        ASSERT_TRUE(session.ok());
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->drawDrawable, nullptr);
        Gl g;
        g.glClearColor(0, 0, 1, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        context->swDirty.groups = 0;
        swrast_validate_state(context);
        SwrastContext* s = swrastOf(context);
        ASSERT_NE(s->drawColor, nullptr);
        ASSERT_TRUE(swrastMapRenderbuffer(context, GL_RGBA, 0));
        const DrawableRecord* d = context->drawDrawable;
        const bool flipped = (d->flags & kDrawableYFlipped) != 0;
        // GL row 2 in the software path's row order.
        const int32_t row = flipped ? d->height - 1 - 2 : 2;
        float before[4];
        s->drawColor->readPixel(context, s->drawColor, 3, row, before);
        EXPECT_EQ(before[0], 0.0f);
        EXPECT_EQ(before[2], s->drawColor->blueMaxF);
        SwrastFragment f{};
        f.x = 3, f.y = row;
        f.color.rgba[0] = s->drawColor->redMaxF, f.color.rgba[3] = s->drawColor->alphaMaxF;
        s->fragmentTests(context, s->drawColor, &f);
        float after[4], beside[4];
        s->drawColor->readPixel(context, s->drawColor, 3, row, after);
        s->drawColor->readPixel(context, s->drawColor, 4, row, beside);
        EXPECT_EQ(after[0], s->drawColor->redMaxF);
        EXPECT_EQ(after[2], 0.0f);
        EXPECT_EQ(beside[2], s->drawColor->blueMaxF);
        swrastUnmapRenderbuffer(context, GL_RGBA, 0);
        EXPECT_EQ(s->drawColor->data, nullptr);
        // The chip draws again in between: the next mapping holds both.
        g.glClearColor(0, 1, 0, 1);
        g.glEnable(GL_SCISSOR_TEST);
        g.glScissor(5, 0, 1, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(swrastMapRenderbuffer(context, GL_RGBA, 0));
        float written[4], cleared[4];
        s->drawColor->readPixel(context, s->drawColor, 3, row, written);
        s->drawColor->readPixel(context, s->drawColor, 5, flipped ? d->height - 1 : 0, cleared);
        swrastUnmapRenderbuffer(context, GL_RGBA, 0);
        EXPECT_EQ(written[0], s->drawColor->redMaxF);
        EXPECT_EQ(written[2], 0.0f);
        EXPECT_EQ(cleared[1], s->drawColor->greenMaxF);
        EXPECT_EQ(cleared[2], 0.0f);
    }
}

}  // namespace
