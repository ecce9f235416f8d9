// ARB program compiles of this system's compiler library and of Mesa's
// llvmpipe (glProgramStringARB in a compatibility context, through EGL on
// the surfaceless platform), side by side in one run over one fixed set of
// twenty programs. The peer runs in a child process; the parent alternates
// the two sides round by round and prints the median time of one compile
// and the ratio (this compiler / llvmpipe).
//
//     arb_compile_bench [rounds]        (default 15)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arbcompiler/arb_program_record.h"

namespace {

struct Program {
    bool vertex;
    const char* text;
};

const Program kPrograms[] = {
    {true, "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n"},
    {true,
     "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nTEMP p;\n"
     "DP4 p.x, mvp[0], vertex.position;\nDP4 p.y, mvp[1], vertex.position;\n"
     "DP4 p.z, mvp[2], vertex.position;\nDP4 p.w, mvp[3], vertex.position;\n"
     "MOV result.position, p;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n"},
    {true,
     "!!ARBvp1.0\nATTRIB pos = vertex.position;\nATTRIB nrm = vertex.normal;\n"
     "PARAM mvp[4] = { state.matrix.mvp };\nPARAM mvit[4] = { state.matrix.modelview.invtrans };\n"
     "PARAM light = state.light[0].position;\nPARAM diffuse = state.lightprod[0].diffuse;\n"
     "TEMP n, d;\nDP4 result.position.x, mvp[0], pos;\nDP4 result.position.y, mvp[1], pos;\n"
     "DP4 result.position.z, mvp[2], pos;\nDP4 result.position.w, mvp[3], pos;\n"
     "DP3 n.x, mvit[0], nrm;\nDP3 n.y, mvit[1], nrm;\nDP3 n.z, mvit[2], nrm;\n"
     "DP3 d.x, n, light;\nMAX d.x, d.x, 0.0;\nMUL result.color, diffuse, d.x;\nEND\n"},
    {true,
     "!!ARBvp1.0\nPARAM c[8] = { program.env[0..7] };\nADDRESS a;\nTEMP t;\n"
     "ARL a.x, vertex.attrib[1].x;\nMOV t, c[a.x + 1];\nADD t, t, vertex.position;\n"
     "MOV result.position, t;\nEND\n"},
    {true,
     "!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP t;\n"
     "EX2 t.x, vertex.attrib[2].x;\nLG2 t.y, vertex.attrib[2].y;\nRCP t.z, vertex.attrib[2].z;\n"
     "RSQ t.w, vertex.attrib[2].w;\nMOV result.texcoord[1], t;\nEND\n"},
    {true,
     "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM k = { 0.5, 1.5, 2.5, 3.5 };\nTEMP a, b;\n"
     "MAD a, vertex.color, k, k.yzwx;\nSGE b, a, k;\nSLT a, a, k;\nMIN b, a, b;\nFRC a, b;\n"
     "FLR b, a;\nXPD a.xyz, a, b;\nMOV result.color, a;\nMOV result.color.secondary, b;\nEND\n"},
    {true,
     "!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP t;\nLIT t, vertex.attrib[3];\n"
     "POW t.w, t.y, t.z;\nEXP t.x, t.w;\nLOG t.y, t.x;\nDST result.texcoord[2], t, vertex.attrib[4];\n"
     "ABS result.fogcoord.x, t.y;\nEND\n"},
    {true,
     "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM tm[4] = { state.matrix.texture[0] };\n"
     "TEMP t;\nDP4 t.x, tm[0], vertex.texcoord[0];\nDP4 t.y, tm[1], vertex.texcoord[0];\n"
     "DP4 t.z, tm[2], vertex.texcoord[0];\nDP4 t.w, tm[3], vertex.texcoord[0];\n"
     "MOV result.texcoord[0], t;\nMOV result.pointsize.x, state.point.size.x;\nEND\n"},
    {true,
     "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM fog = state.fog.params;\n"
     "PARAM mv[4] = { state.matrix.modelview };\nTEMP e;\nDP4 e.z, mv[2], vertex.position;\n"
     "MUL e.x, e.z, fog.w;\nSUB e.y, fog.z, e.z;\nMUL result.fogcoord.x, e.y, fog.w;\n"
     "SWZ result.color, vertex.color, 1, 0, x, -y;\nEND\n"},
    {true,
     "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nPARAM p[2] = { program.local[0..1] };\n"
     "TEMP t, u;\nMUL t, vertex.position, p[0];\nADD t, t, p[1];\nDP4 result.position.x, mvp[0], t;\n"
     "DP4 result.position.y, mvp[1], t;\nDP4 result.position.z, mvp[2], t;\n"
     "DP4 result.position.w, mvp[3], t;\nDPH u.x, t, p[0];\nMOV result.texcoord[3], u;\nEND\n"},
    {false, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n"},
    {false, "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n"},
    {false,
     "!!ARBfp1.0\nTEMP a, b;\nTEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\nMUL result.color, a, b;\nEND\n"},
    {false,
     "!!ARBfp1.0\nPARAM k = program.local[0];\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], CUBE;\n"
     "LRP t, k.x, t, fragment.color;\nMOV result.color, t;\nEND\n"},
    {false,
     "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP t;\nTXP t, fragment.texcoord[0], texture[2], 2D;\n"
     "MAD result.color, t, fragment.color, fragment.color.secondary;\nEND\n"},
    {false,
     "!!ARBfp1.0\nTEMP n, l, d;\nTEX n, fragment.texcoord[0], texture[0], 2D;\n"
     "MAD n, n, 2.0, -1.0;\nDP3 d.x, n, fragment.texcoord[1];\nMAX d.x, d.x, 0.0;\n"
     "TEX l, fragment.texcoord[2], texture[1], 2D;\nMUL result.color, l, d.x;\nEND\n"},
    {false,
     "!!ARBfp1.0\nTEMP t;\nSUB t, fragment.texcoord[0], 0.5;\nKIL t;\nCMP t, t, 0.0, 1.0;\n"
     "MOV result.color, t;\nMOV result.depth.z, fragment.position.z;\nEND\n"},
    {false,
     "!!ARBfp1.0\nTEMP a, b;\nRCP a.x, fragment.texcoord[0].w;\nRSQ a.y, fragment.texcoord[0].z;\n"
     "EX2 a.z, fragment.texcoord[0].y;\nLG2 a.w, fragment.texcoord[0].x;\nPOW b.x, a.x, a.y;\n"
     "SCS b.yz, a.z;\nSIN b.w, a.w;\nCOS a.x, b.x;\nMUL_SAT result.color, a, b;\nEND\n"},
    {false,
     "!!ARBfp1.0\nPARAM c[4] = { program.env[0..3] };\nTEMP t, s;\n"
     "TXB t, fragment.texcoord[0], texture[3], 3D;\nDP4 s.x, c[0], t;\nDP4 s.y, c[1], t;\n"
     "DP4 s.z, c[2], t;\nDP4 s.w, c[3], t;\nSLT t, s, c[0];\nSGE s, s, c[1];\nADD result.color, s, t;\nEND\n"},
    {false,
     "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\nTEMP a, b, c;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\nTEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "TEX c, fragment.texcoord[2], texture[2], 2D;\nMAD a, a, b, c;\nFRC b, a;\nFLR c, a;\n"
     "XPD b.xyz, b, c;\nABS c, b;\nMIN a, a, c;\nMAX result.color, a, state.fog.color;\nEND\n"},
};
constexpr int kProgramCount = int(sizeof(kPrograms) / sizeof(kPrograms[0]));

using CreateFn = uint32_t (*)(ArbProgramRecord*);

// This system's compiler, loaded as the GL driver loads it.
struct OurCompiler {
    void* handle = nullptr;
    CreateFn vertex = nullptr, fragment = nullptr, destroy = nullptr;
    bool load() {
        handle = dlopen(VANTA_LIB_DIR "/libtoviarb_compiler.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        vertex = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerCreateVertexProgramARB"));
        fragment = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerCreateFragmentProgramARB"));
        destroy = reinterpret_cast<CreateFn>(dlsym(handle, "__glCompilerDeleteProgramARB"));
        return vertex && fragment && destroy;
    }
    // Compiles every program once; false when one fails.
    bool compileAll() {
        char error[512];
        ArbParamBinding bindings[256];
        uint32_t inputs[32], samplers[kArbSamplerWords], masks[kArbTexCoordOutMasks];
        bool ok = true;
        for (const Program& p : kPrograms) {
            ArbProgramRecord r{};
            r.programText = p.text;
            r.programLength = uint32_t(strlen(p.text));
            r.errorText = error;
            r.errorTextSize = sizeof error;
            r.paramBindings = bindings;
            r.inputDecls = inputs;
            r.samplerTable = samplers;
            r.texCoordOutMasks = masks;
            ok &= (p.vertex ? vertex : fragment)(&r) == 0;
            destroy(&r);
        }
        return ok;
    }
};

// llvmpipe in a compatibility context, in the child.
struct MesaCompiler {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    PFNGLGENPROGRAMSARBPROC gen = nullptr;
    PFNGLBINDPROGRAMARBPROC bind = nullptr;
    PFNGLPROGRAMSTRINGARBPROC string = nullptr;
    PFNGLDELETEPROGRAMSARBPROC del = nullptr;
    GLenum (*getError)(void) = nullptr;

    bool open() {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return false;
        dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return false;
        const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                  EGL_NONE};
        context = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
        gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(eglGetProcAddress("glGenProgramsARB"));
        bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(eglGetProcAddress("glBindProgramARB"));
        string = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(eglGetProcAddress("glProgramStringARB"));
        del = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(eglGetProcAddress("glDeleteProgramsARB"));
        getError = reinterpret_cast<GLenum (*)(void)>(eglGetProcAddress("glGetError"));
        return gen && bind && string && del && getError;
    }
    bool compileAll() {
        bool ok = true;
        for (const Program& p : kPrograms) {
            const GLenum target = p.vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
            GLuint name = 0;
            gen(1, &name);
            bind(target, name);
            string(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(p.text)), p.text);
            ok &= getError() == GL_NO_ERROR;
            del(1, &name);
        }
        return ok;
    }
    void close() {
        if (dpy == EGL_NO_DISPLAY) return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
        eglTerminate(dpy);
    }
};

constexpr int kSetsPerRound = 10;

// Nanoseconds of one compile, averaged over kSetsPerRound passes over the
// set; negative when a program did not compile.
template <typename Compiler>
double timeRound(Compiler& c) {
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSetsPerRound; ++i) ok &= c.compileAll();
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count();
    return ok ? ns / (kSetsPerRound * kProgramCount) : -1;
}

void serveMesa(int in, int out) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    MesaCompiler mesa;
    double status = mesa.open() ? 0 : -1;
    if (write(out, &status, sizeof status) != sizeof status || status != 0) return mesa.close();
    int go = 0;
    while (read(in, &go, sizeof go) == sizeof go && go > 0) {
        const double ns = timeRound(mesa);
        if (write(out, &ns, sizeof ns) != sizeof ns) break;
    }
    mesa.close();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return 1;
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serveMesa(down[0], up[1]);
        _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    double status = -1;
    const bool peer = read(up[0], &status, sizeof status) == sizeof status && status == 0;
    if (!peer) fprintf(stderr, "arb_compile_bench: llvmpipe did not come up; printing this compiler alone\n");

    OurCompiler ours;
    if (!ours.load()) {
        fprintf(stderr, "arb_compile_bench: cannot load %s/libtoviarb_compiler.so\n", VANTA_LIB_DIR);
        return 1;
    }
    auto mesaRound = [&] {
        const int go = 1;
        double ns = -1;
        if (write(down[1], &go, sizeof go) != sizeof go || read(up[0], &ns, sizeof ns) != sizeof ns) return -1.0;
        return ns;
    };
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            a.push_back(timeRound(ours));
            if (peer) b.push_back(mesaRound());
        } else {
            if (peer) b.push_back(mesaRound());
            a.push_back(timeRound(ours));
        }
    }
    const double ma = median(a), mb = median(b);
    printf("%d ARB programs (%d vertex, %d fragment), median time of one compile over %d rounds\n", kProgramCount,
           int(std::count_if(std::begin(kPrograms), std::end(kPrograms), [](const Program& p) { return p.vertex; })),
           int(std::count_if(std::begin(kPrograms), std::end(kPrograms), [](const Program& p) { return !p.vertex; })),
           rounds);
    printf("  this compiler        %10.1f us%s\n", ma / 1e3, ma < 0 ? "  (a program failed to compile)" : "");
    if (peer) {
        printf("  llvmpipe             %10.1f us%s\n", mb / 1e3, mb < 0 ? "  (a program failed to compile)" : "");
        if (ma > 0 && mb > 0) printf("  ratio                %10.2fx\n", ma / mb);
    }
    const int stop = 0;
    if (write(down[1], &stop, sizeof stop) != sizeof stop) {}
    ::close(down[1]);
    ::close(up[0]);
    waitpid(child, nullptr, 0);
    return 0;
}
