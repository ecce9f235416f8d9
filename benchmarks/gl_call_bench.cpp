// GL call costs of this driver and of Mesa's llvmpipe, side by side in one
// run. Each side is a child process that brings its driver up through EGL
// on the surfaceless platform (a 64x64 pbuffer, a GL 4.5 core context) and
// times what the parent asks for; the parent alternates the two sides round
// by round and prints the median time per call of each side and their ratio
// (this driver / llvmpipe: below 1.0 this driver is cheaper). The uniform
// and draw rows run only where both sides get that far: a GLSL program in
// use for the uniform; for the draw, that program or an ARB assembly pair
// and a vertex buffer, one triangle drawn into the pbuffer without error;
// the ARB local-parameter row draws with the ARB pair in a second,
// compatibility-profile context of the side.
// A row that a side cannot run says why instead of printing a figure.
//
//     gl_call_bench [rounds [row]]  (default 15 rounds; row: only the rows
//                                    whose name holds this text, as for a
//                                    profile of one of them)
//
// Run it from an optimised build: the figures of a sanitizer build say
// nothing. Machines are noisy, so only ratios from one run compare.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

// The GL functions the operations call, looked up through EGL.
struct Gl {
    PFNGLCLEARCOLORPROC clearColor;
    PFNGLGETERRORPROC getError;
    PFNGLVIEWPORTPROC viewport;
    PFNGLSCISSORPROC scissor;
    PFNGLENABLEPROC enable;
    PFNGLDISABLEPROC disable;
    PFNGLISENABLEDPROC isEnabled;
    PFNGLGETINTEGERVPROC getIntegerv;
    PFNGLCLEARPROC clear;
    PFNGLFLUSHPROC flush;
    PFNGLFINISHPROC finish;
    PFNGLREADPIXELSPROC readPixels;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLDRAWARRAYSPROC drawArrays;
    PFNGLDRAWELEMENTSPROC drawElements;
    PFNGLUNIFORM4FPROC uniform4f;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC localParameter;  // may be missing
    GLint colourUniform = -1;                            // of the program in use, when one is
    GLuint readFramebuffer = 0;                          // RGBA8, as piglit's -fbo window; 0 when none

    template <typename Fn>
    static Fn proc(const char* name) {
        return reinterpret_cast<Fn>(eglGetProcAddress(name));
    }
    bool load() {
        clearColor = proc<PFNGLCLEARCOLORPROC>("glClearColor");
        getError = proc<PFNGLGETERRORPROC>("glGetError");
        viewport = proc<PFNGLVIEWPORTPROC>("glViewport");
        scissor = proc<PFNGLSCISSORPROC>("glScissor");
        enable = proc<PFNGLENABLEPROC>("glEnable");
        disable = proc<PFNGLDISABLEPROC>("glDisable");
        isEnabled = proc<PFNGLISENABLEDPROC>("glIsEnabled");
        getIntegerv = proc<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        clear = proc<PFNGLCLEARPROC>("glClear");
        flush = proc<PFNGLFLUSHPROC>("glFlush");
        finish = proc<PFNGLFINISHPROC>("glFinish");
        readPixels = proc<PFNGLREADPIXELSPROC>("glReadPixels");
        bindFramebuffer = proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        drawArrays = proc<PFNGLDRAWARRAYSPROC>("glDrawArrays");
        drawElements = proc<PFNGLDRAWELEMENTSPROC>("glDrawElements");
        uniform4f = proc<PFNGLUNIFORM4FPROC>("glUniform4f");
        localParameter = proc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
        return clearColor && getError && viewport && scissor && enable && disable && isEnabled && getIntegerv &&
               clear && flush && finish && readPixels && bindFramebuffer && drawArrays && drawElements && uniform4f;
    }
};

// What a side can run of the rows that need a program: a GLSL program in use
// (then its colour uniform is updated), and a draw of one triangle from a
// vertex buffer with a GLSL or, failing that, an ARB assembly program pair.
struct Drawing {
    bool glsl = false;
    bool draws = false;
    GLint colour = -1;
    std::string why;  // why a row cannot run, when one cannot
};

constexpr char kVertexGlsl[] =
    "#version 330 core\n"
    "layout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr char kFragmentGlsl[] =
    "#version 330 core\n"
    "uniform vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";
constexpr char kVertexArb[] =
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.position;\n"
    "END\n";
constexpr char kFragmentArb[] =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

template <typename Fn>
Fn glProc(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

void drainErrors(const Gl& gl) {
    for (int i = 0; i < 16 && gl.getError() != GL_NO_ERROR; ++i) {}
}

// A GLSL program made current; false when the side does not get that far.
bool useGlsl(const Gl& gl, Drawing& d) {
    auto createShader = glProc<PFNGLCREATESHADERPROC>("glCreateShader");
    auto shaderSource = glProc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    auto compileShader = glProc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    auto createProgram = glProc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    auto attachShader = glProc<PFNGLATTACHSHADERPROC>("glAttachShader");
    auto linkProgram = glProc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    auto getProgramiv = glProc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto useProgram = glProc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    auto uniformLocation = glProc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    if (!createShader || !shaderSource || !compileShader || !createProgram || !attachShader || !linkProgram ||
        !getProgramiv || !useProgram || !uniformLocation)
        return false;
    const GLuint program = createProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kVertexGlsl},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, kFragmentGlsl}}) {
        const GLuint shader = createShader(type);
        shaderSource(shader, 1, &text, nullptr);
        compileShader(shader);
        attachShader(program, shader);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    useProgram(program);
    // An entry that does nothing leaves no program current.
    GLint current = 0;
    gl.getIntegerv(GL_CURRENT_PROGRAM, &current);
    drainErrors(gl);
    if (!linked || program == 0 || GLuint(current) != program) return false;
    d.colour = uniformLocation(program, "colour");
    return d.colour >= 0;
}

// The ARB program pair bound and enabled; false on any GL error.
bool useArb(const Gl& gl) {
    auto genPrograms = glProc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
    auto bindProgram = glProc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    auto programString = glProc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    auto local = glProc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
    if (!genPrograms || !bindProgram || !programString || !local) return false;
    drainErrors(gl);
    for (const auto& [target, text] : {std::pair<GLenum, const char*>{GL_VERTEX_PROGRAM_ARB, kVertexArb},
                                       std::pair<GLenum, const char*>{GL_FRAGMENT_PROGRAM_ARB, kFragmentArb}}) {
        GLuint name = 0;
        genPrograms(1, &name);
        bindProgram(target, name);
        programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
        gl.enable(target);
    }
    local(GL_FRAGMENT_PROGRAM_ARB, 0, 0.25f, 0.5f, 0.75f, 1.0f);
    return gl.getError() == GL_NO_ERROR;
}

// Draws the triangle once each way, from the bound vertex and element
// buffers, and says why not when either records an error.
bool drawsOnce(const Gl& gl, std::string& why) {
    gl.drawArrays(GL_TRIANGLES, 0, 3);
    gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    gl.finish();
    const GLenum error = gl.getError();
    if (error == GL_NO_ERROR) return true;
    char text[64];
    snprintf(text, sizeof text, "a draw records GL error 0x%04X", unsigned(error));
    why = text;
    return false;
}

// The triangle in a vertex buffer and its three indices in an element buffer,
// bound to a new vertex array with attribute 0 reading the vertices.
bool bindTriangle() {
    auto genVertexArrays = glProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    auto bindVertexArray = glProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    auto genBuffers = glProc<PFNGLGENBUFFERSPROC>("glGenBuffers");
    auto bindBuffer = glProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    auto bufferData = glProc<PFNGLBUFFERDATAPROC>("glBufferData");
    auto attribPointer = glProc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    auto enableAttrib = glProc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    if (!genVertexArrays || !bindVertexArray || !genBuffers || !bindBuffer || !bufferData || !attribPointer ||
        !enableAttrib)
        return false;
    static const float kTriangle[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    static const GLushort kIndices[] = {0, 1, 2};
    GLuint vao = 0, buffers[2] = {};
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(2, buffers);
    bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    bufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
    attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    enableAttrib(0);
    return true;
}

// A 64x64 framebuffer object over an RGBA8 renderbuffer, cleared: the
// read-back rows read it as piglit's probes read their -fbo window (the
// pbuffer's configuration may be a 16-bit one). 0 when it cannot be made.
GLuint prepareReadFramebuffer(const Gl& gl) {
    auto genFramebuffers = glProc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto genRenderbuffers = glProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
    auto bindRenderbuffer = glProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
    auto renderbufferStorage = glProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
    auto attach = glProc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
    auto status = glProc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage ||
        !attach || !status)
        return 0;
    GLuint framebuffer = 0, renderbuffer = 0;
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(1, &renderbuffer);
    bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        gl.clearColor(0.25f, 0.5f, 0.75f, 1.0f);
        gl.clear(GL_COLOR_BUFFER_BIT);
        gl.finish();
    }
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete ? framebuffer : 0;
}

// Sets up what the program rows need and draws once to see that a draw is
// accepted.
Drawing prepareDrawing(const Gl& gl) {
    Drawing d;
    drainErrors(gl);
    d.glsl = useGlsl(gl, d);
    if (!d.glsl && !useArb(gl)) {
        d.why = "neither a GLSL nor an ARB program could be put in use";
        return d;
    }
    if (!bindTriangle()) {
        d.why = "vertex array functions missing";
        return d;
    }
    d.draws = drawsOnce(gl, d.why);
    return d;
}

// The same triangle drawn with the ARB program pair, in the compatibility
// context that is current (a core context has no ARB programs in Mesa).
bool prepareArbDrawing(const Gl& gl, std::string& why) {
    drainErrors(gl);
    if (!gl.localParameter || !useArb(gl)) {
        why = "the ARB program pair could not be put in use";
        return false;
    }
    if (!bindTriangle()) {
        why = "vertex array functions missing";
        return false;
    }
    return drawsOnce(gl, why);
}

// One side's EGL objects.
struct Egl {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    EGLContext compat = EGL_NO_CONTEXT;  // for the ARB program rows

    EGLContext createContext() const {
        const EGLint attribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        return eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    }

    // Empty on success, else what failed.
    std::string open() {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return "no eglGetPlatformDisplayEXT";
        dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return "eglInitialize failed";
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &count) || count != 1) return "no pbuffer configuration";
        const EGLint size[] = {EGL_WIDTH, 64, EGL_HEIGHT, 64, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, config, size);
        if (surface == EGL_NO_SURFACE) return "no pbuffer";
        if (!eglBindAPI(EGL_OPENGL_API)) return "no desktop GL";
        context = createContext();
        if (context == EGL_NO_CONTEXT) return "no GL 4.5 core context";
        if (!eglMakeCurrent(dpy, surface, surface, context)) return "make-current failed";
        const EGLint compatAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
        compat = eglCreateContext(dpy, config, EGL_NO_CONTEXT, compatAttribs);
        return "";
    }
    void close() {
        if (dpy == EGL_NO_DISPLAY) return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
        if (compat != EGL_NO_CONTEXT) eglDestroyContext(dpy, compat);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
        eglTerminate(dpy);
    }
};

// What one operation does `n` times.
using Body = void (*)(const Gl&, Egl&, long n);

// What an operation needs of a side beyond a context. The ARB draw runs in
// the side's compatibility context, everything else in its core context.
enum Needs { kNeedsNothing, kNeedsGlsl, kNeedsDraw, kNeedsGlslDraw, kNeedsArbDraw, kNeedsReadFramebuffer };

struct Operation {
    const char* name;
    long callsPerRound;
    Body body;
    Needs needs = kNeedsNothing;
};

const Operation kOperations[] = {
    {"glClearColor", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.clearColor(float(i & 1), 0.25f, 0.5f, 1.0f);
     }},
    {"glGetError", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.getError();
     }},
    {"glViewport", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.viewport(0, 0, 64 - int(i & 1), 64);
     }},
    {"glScissor", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.scissor(0, 0, 32 - int(i & 1), 32);
     }},
    {"glEnable+glDisable (pair)", 100000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.enable(GL_BLEND);
             gl.disable(GL_BLEND);
         }
     }},
    {"glGetIntegerv(GL_MAJOR_VERSION)", 200000,
     [](const Gl& gl, Egl&, long n) {
         GLint v = 0;
         for (long i = 0; i < n; ++i) gl.getIntegerv(GL_MAJOR_VERSION, &v);
     }},
    {"glUniform4f", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.uniform4f(gl.colourUniform, float(i & 1), 0.25f, 0.5f, 1.0f);
     },
     kNeedsGlsl},
    // The flush at the end hands the round's draws on; its cost is shared
    // out over them.
    {"glDrawArrays (one triangle)", 2000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.drawArrays(GL_TRIANGLES, 0, 3);
         gl.flush();
     },
     kNeedsDraw},
    {"glDrawElements (element buffer)", 2000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
         gl.flush();
     },
     kNeedsDraw},
    // A frame's worth of draws, one constant of the program changed before
    // each: the figure is one constant change and one draw.
    {"10,000 x (glUniform4f + glDrawArrays)", 10000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.uniform4f(gl.colourUniform, float(i & 1), 0.25f, 0.5f, 1.0f);
             gl.drawArrays(GL_TRIANGLES, 0, 3);
         }
         gl.flush();
     },
     kNeedsGlslDraw},
    {"10,000 x (ARB local param + draw)", 10000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.localParameter(GL_FRAGMENT_PROGRAM_ARB, 0, float(i & 1), 0.25f, 0.5f, 1.0f);
             gl.drawArrays(GL_TRIANGLES, 0, 3);
         }
         gl.flush();
     },
     kNeedsArbDraw},
    {"glClear+glFlush", 200,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.clear(GL_COLOR_BUFFER_BIT);
             gl.flush();
         }
     }},
    // Read-backs as piglit's probes make them: the whole window, and one
    // pixel (a probe loop reads thousands).
    {"glReadPixels 64x64 RGBA bytes", 2000,
     [](const Gl& gl, Egl&, long n) {
         static uint8_t pixels[64 * 64 * 4];
         gl.bindFramebuffer(GL_FRAMEBUFFER, gl.readFramebuffer);
         for (long i = 0; i < n; ++i) gl.readPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
         gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
     },
     kNeedsReadFramebuffer},
    {"glReadPixels 1x1 RGBA floats", 2000,
     [](const Gl& gl, Egl&, long n) {
         float pixel[4];
         gl.bindFramebuffer(GL_FRAMEBUFFER, gl.readFramebuffer);
         for (long i = 0; i < n; ++i) gl.readPixels(int(i & 31), 7, 1, 1, GL_RGBA, GL_FLOAT, pixel);
         gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
     },
     kNeedsReadFramebuffer},
    // A 64 KB upload into a buffer object from client memory off a cache
    // line's start, as a malloc'd vertex array is.
    {"glBufferSubData 64 KB", 2000,
     [](const Gl&, Egl&, long n) {
         static GLuint buffer = 0;
         static std::vector<uint8_t> data(65536 + 16, 7);
         auto genBuffers = glProc<PFNGLGENBUFFERSPROC>("glGenBuffers");
         auto bindBuffer = glProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
         auto bufferData = glProc<PFNGLBUFFERDATAPROC>("glBufferData");
         auto bufferSubData = glProc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
         if (!buffer) {
             genBuffers(1, &buffer);
             bindBuffer(GL_COPY_WRITE_BUFFER, buffer);
             bufferData(GL_COPY_WRITE_BUFFER, 65536, nullptr, GL_STREAM_DRAW);
         }
         bindBuffer(GL_COPY_WRITE_BUFFER, buffer);
         const uint8_t* from = data.data() + (16 - uintptr_t(data.data()) % 64 + 64) % 64;
         for (long i = 0; i < n; ++i) bufferSubData(GL_COPY_WRITE_BUFFER, 0, 65536, from);
     },
     kNeedsDraw},
    // A texture level's upload from client memory.
    {"glTexSubImage2D 64x64 RGBA bytes", 2000,
     [](const Gl&, Egl&, long n) {
         static GLuint texture = 0;
         static std::vector<uint8_t> texels(64 * 64 * 4 + 64, 9);
         auto genTextures = glProc<PFNGLGENTEXTURESPROC>("glGenTextures");
         auto bindTexture = glProc<PFNGLBINDTEXTUREPROC>("glBindTexture");
         auto texImage = glProc<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
         auto texSubImage = glProc<PFNGLTEXSUBIMAGE2DPROC>("glTexSubImage2D");
         if (!texture) {
             genTextures(1, &texture);
             bindTexture(GL_TEXTURE_2D, texture);
             texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }
         bindTexture(GL_TEXTURE_2D, texture);
         const uint8_t* from = texels.data() + (16 - uintptr_t(texels.data()) % 64 + 64) % 64;
         for (long i = 0; i < n; ++i) texSubImage(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, from);
     },
     kNeedsDraw},
    {"context create+make-current+destroy", 20,
     [](const Gl&, Egl& egl, long n) {
         for (long i = 0; i < n; ++i) {
             EGLContext c = egl.createContext();
             eglMakeCurrent(egl.dpy, egl.surface, egl.surface, c);
             eglMakeCurrent(egl.dpy, egl.surface, egl.surface, egl.context);
             eglDestroyContext(egl.dpy, c);
         }
     }},
};
constexpr int kOperationCount = int(sizeof(kOperations) / sizeof(kOperations[0]));

// What a side reports once it is up.
struct Abilities {
    double enableWorks = 0;
    double glsl = 0;
    double draws = 0;
    double arbDraws = 0;
    double readFramebuffer = 0;
    char noGlsl[96] = "";  // why the uniform row cannot run, when it cannot
    char noDraw[96] = "";  // the same of the draw row
    char noArb[96] = "";   // the same of the ARB draw row
};

// Parent -> child: the operation index (-1: stop). Child -> parent: first
// a status (negative when the side could not come up, then nothing
// follows) and its Abilities, then per operation the nanoseconds one call
// took.
struct Side {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    bool up = false;
    Abilities can;

    bool runs(Needs needs) const {
        switch (needs) {
        case kNeedsNothing: return true;
        case kNeedsGlsl: return can.glsl != 0;
        case kNeedsDraw: return can.draws != 0;
        case kNeedsGlslDraw: return can.glsl != 0 && can.draws != 0;
        case kNeedsArbDraw: return can.arbDraws != 0;
        case kNeedsReadFramebuffer: return can.readFramebuffer != 0;
        }
        return false;
    }
    const char* whyNot(Needs needs) const {
        if (needs == kNeedsGlsl || (needs == kNeedsGlslDraw && can.glsl == 0)) return can.noGlsl;
        if (needs == kNeedsReadFramebuffer) return "no complete RGBA8 framebuffer object";
        return needs == kNeedsArbDraw ? can.noArb : can.noDraw;
    }

    double run(int op) {
        if (write(toChild, &op, sizeof op) != sizeof op) return -1;
        double ns = -1;
        if (read(fromChild, &ns, sizeof ns) != sizeof ns) return -1;
        return ns;
    }
};

// Brings the driver up in this (child) process and serves the parent.
void serve(bool ours, int in, int out) {
    std::unique_ptr<vanta::test::SimRoot> sim;
    int node = -1;
    if (ours) {
        sim = std::make_unique<vanta::test::SimRoot>();
        if (simGpuCreateDeviceFiles(sim->root().c_str(), "0000:01:00.0", 128) == 0)
            node = ::open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
        // The simulated GPU would shade and rasterise every draw at the flush,
        // in this process; the figures are to be the driver's. Submissions
        // are still checked, copied and their fences written.
        simGpuSetExecution(0);
        setenv("MESA_LOADER_DRIVER_OVERRIDE", "tovi", 1);
        setenv("LIBGL_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        setenv("GBM_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    } else {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        unsetenv("MESA_LOADER_DRIVER_OVERRIDE");
        unsetenv("LIBGL_DRIVERS_PATH");
    }
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    Egl egl;
    Gl gl{};
    std::string failure = egl.open();
    if (failure.empty() && !gl.load()) failure = "GL functions missing";
    double status = failure.empty() ? 0 : -1;
    if (write(out, &status, sizeof status) != sizeof status) failure = "pipe";
    if (failure.empty()) {
        // Blending on and off says whether glEnable has an effect yet.
        Abilities can;
        gl.enable(GL_BLEND);
        can.enableWorks = gl.isEnabled(GL_BLEND) ? 1 : 0;
        gl.disable(GL_BLEND);
        const Drawing drawing = prepareDrawing(gl);
        can.glsl = drawing.glsl ? 1 : 0;
        can.draws = drawing.draws ? 1 : 0;
        gl.colourUniform = drawing.colour;
        gl.readFramebuffer = prepareReadFramebuffer(gl);
        can.readFramebuffer = gl.readFramebuffer ? 1 : 0;
        if (!drawing.glsl) snprintf(can.noGlsl, sizeof can.noGlsl, "%s", "glUseProgram leaves no GLSL program current");
        if (!drawing.draws) snprintf(can.noDraw, sizeof can.noDraw, "%s", drawing.why.c_str());
        std::string noArb = "no compatibility context";
        if (egl.compat != EGL_NO_CONTEXT && eglMakeCurrent(egl.dpy, egl.surface, egl.surface, egl.compat))
            can.arbDraws = prepareArbDrawing(gl, noArb) ? 1 : 0;
        if (can.arbDraws == 0) snprintf(can.noArb, sizeof can.noArb, "%s", noArb.c_str());
        eglMakeCurrent(egl.dpy, egl.surface, egl.surface, egl.context);
        bool inCompat = false;
        if (write(out, &can, sizeof can) != sizeof can) return;
        int op = -1;
        while (read(in, &op, sizeof op) == sizeof op && op >= 0 && op < kOperationCount) {
            const Operation& o = kOperations[op];
            // Switching contexts is not part of the figure.
            if ((o.needs == kNeedsArbDraw) != inCompat) {
                inCompat = !inCompat;
                eglMakeCurrent(egl.dpy, egl.surface, egl.surface, inCompat ? egl.compat : egl.context);
            }
            const auto start = std::chrono::steady_clock::now();
            o.body(gl, egl, o.callsPerRound);
            const auto end = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(end - start).count() / double(o.callsPerRound);
            if (write(out, &ns, sizeof ns) != sizeof ns) break;
        }
    } else {
        fprintf(stderr, "gl_call_bench: %s side: %s\n", ours ? "this driver" : "llvmpipe", failure.c_str());
    }
    egl.close();
    if (node >= 0) ::close(node);
}

bool start(Side& side, bool ours) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return false;
    fflush(stdout);
    side.pid = fork();
    if (side.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serve(ours, down[0], up[1]);
        _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    side.toChild = down[1];
    side.fromChild = up[0];
    double status = -1;
    side.up = read(side.fromChild, &status, sizeof status) == sizeof status && status == 0 &&
              read(side.fromChild, &side.can, sizeof side.can) == sizeof side.can;
    return side.up;
}

void stop(Side& side) {
    if (side.toChild >= 0) {
        const int op = -1;
        if (write(side.toChild, &op, sizeof op) != sizeof op) {}
        ::close(side.toChild);
    }
    if (side.fromChild >= 0) ::close(side.fromChild);
    if (side.pid > 0) waitpid(side.pid, nullptr, 0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string figure(double ns) {
    char text[32];
    if (ns >= 1e6)
        snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e4)
        snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    else
        snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The driver opens its companion libraries by bare name, as on a system
    // where they are installed: run again with the build's folder searched.
    if (!getenv("VANTA_GL_CALL_BENCH_REEXEC")) {
        const char* old = getenv("LD_LIBRARY_PATH");
        const std::string path = std::string(VANTA_LIB_DIR) + (old && *old ? std::string(":") + old : "");
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        setenv("VANTA_GL_CALL_BENCH_REEXEC", "1", 1);
        execv("/proc/self/exe", argv);
        perror("gl_call_bench: re-running with the library path");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const char* only = argc > 2 ? argv[2] : nullptr;
    Side ours, mesa;
    if (!start(ours, true)) {
        fprintf(stderr, "gl_call_bench: this driver did not come up\n");
        stop(ours);
        return 1;
    }
    const bool peer = start(mesa, false);
    if (!peer) fprintf(stderr, "gl_call_bench: llvmpipe did not come up; printing this driver alone\n");

    printf("%-38s %12s %12s %8s\n", "operation (median per call)", "this driver", "llvmpipe", "ratio");
    for (int op = 0; op < kOperationCount; ++op) {
        if (only && !strstr(kOperations[op].name, only)) continue;
        const Needs needs = kOperations[op].needs;
        if (!ours.runs(needs) || (peer && !mesa.runs(needs))) {
            const Side& missing = ours.runs(needs) ? mesa : ours;
            printf("%-38s not measured: %s: %s\n", kOperations[op].name, &missing == &ours ? "this driver" : "llvmpipe",
                   missing.whyNot(needs));
            continue;
        }
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            // Alternate which side goes first so that drift hits both.
            if (r % 2 == 0) {
                a.push_back(ours.run(op));
                if (peer) b.push_back(mesa.run(op));
            } else {
                if (peer) b.push_back(mesa.run(op));
                a.push_back(ours.run(op));
            }
        }
        const double ma = median(a), mb = median(b);
        char ratio[16] = "-";
        if (peer && mb > 0) snprintf(ratio, sizeof ratio, "%.2fx", ma / mb);
        printf("%-38s %12s %12s %8s\n", kOperations[op].name, figure(ma).c_str(), peer ? figure(mb).c_str() : "-",
               ratio);
    }
    if (ours.can.enableWorks == 0) printf("note: glEnable has no effect in this driver yet (its entry is a no-op)\n");
    if (peer && ours.can.draws != 0 && ours.can.glsl == 0 && mesa.can.glsl != 0)
        printf("note: this driver draws with an ARB program pair, llvmpipe with GLSL\n");
    stop(ours);
    if (peer) stop(mesa);
    return 0;
}
