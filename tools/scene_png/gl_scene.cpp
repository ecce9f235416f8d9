// A small GL scene drawn through libgbm and EGL and written as a PNG file: a
// lit, textured, depth-tested cube drawn by a GLSL program into a
// framebuffer object, a second pass that draws that picture through another
// GLSL program into a second framebuffer object, and a fixed-function
// overlay (a display list of glBegin/glEnd blocks spelling a word) on top.
//   gl_scene --out FILE [--node PATH]   on the GPU behind the render node
//   gl_scene --out FILE --surfaceless   on Mesa's surfaceless platform (the
//                                       software peer)
//   gl_scene --diff A.png B.png BOUND   the share of pixels differing by more
//                                       than 2 in any channel; fails above
//                                       BOUND (a fraction)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scene_png/png_io.h"

namespace {

constexpr int kSize = 256;

void usage() {
    fprintf(stderr,
            "usage: gl_scene --out FILE [--node PATH | --surfaceless]\n"
            "       gl_scene --diff A.png B.png BOUND\n");
}

// --diff: compares two pictures of one size.
int diff(const char* a, const char* b, const char* boundText) {
    char* end = nullptr;
    const double bound = strtod(boundText, &end);
    if (!end || *end || !(bound >= 0 && bound <= 1)) {
        fprintf(stderr, "gl_scene: the bound must be a fraction from 0 to 1, not \"%s\"\n", boundText);
        return 2;
    }
    scenepng::Picture pa, pb;
    std::string why;
    if (!scenepng::readPng(a, &pa, &why) || !scenepng::readPng(b, &pb, &why)) {
        fprintf(stderr, "gl_scene: %s\n", why.c_str());
        return 2;
    }
    if (pa.width != pb.width || pa.height != pb.height) {
        fprintf(stderr, "gl_scene: %dx%d and %dx%d pictures cannot be compared\n", pa.width, pa.height, pb.width,
                pb.height);
        return 2;
    }
    size_t differing = 0;
    const size_t pixels = size_t(pa.width) * size_t(pa.height);
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 4; ++c) {
            if (std::abs(int(pa.rgba[i * 4 + c]) - int(pb.rgba[i * 4 + c])) > 2) {
                ++differing;
                break;
            }
        }
    }
    const double share = double(differing) / double(pixels);
    printf("%zu of %zu pixels (%.3f%%) differ by more than 2 in a channel; the bound is %.3f%%: %s\n", differing,
           pixels, share * 100, bound * 100, share <= bound ? "within" : "ABOVE");
    return share <= bound ? 0 : 1;
}

GLuint compile(GLenum stage, const char* text) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "gl_scene: a shader did not compile: %s\n", log);
        return 0;
    }
    return shader;
}

// A program of two stages with the attributes at the locations given.
GLuint link(const char* vs, const char* fs, const std::vector<const char*>& attributes) {
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    for (size_t i = 0; i < attributes.size(); ++i) glBindAttribLocation(program, GLuint(i), attributes[i]);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        fprintf(stderr, "gl_scene: a program did not link: %s\n", log);
        return 0;
    }
    return program;
}

const char* kCubeVs = R"(#version 130
in vec3 position;
in vec3 normal;
in vec2 uv;
uniform mat4 mvp;
uniform mat3 normalMatrix;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vNormal = normalMatrix * normal;
    vUv = uv;
    gl_Position = mvp * vec4(position, 1.0);
}
)";
const char* kCubeFs = R"(#version 130
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D tex;
uniform vec3 lightDir;
out vec4 color;
void main() {
    float diffuse = max(dot(normalize(vNormal), lightDir), 0.0);
    vec3 base = texture(tex, vUv).rgb;
    color = vec4(base * (0.25 + 0.75 * diffuse), 1.0);
}
)";
const char* kPostVs = R"(#version 130
in vec2 position;
out vec2 vUv;
void main() {
    vUv = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
// A vignette and a warm tint over the first pass's picture.
const char* kPostFs = R"(#version 130
in vec2 vUv;
uniform sampler2D scene;
out vec4 color;
void main() {
    vec2 d = vUv - vec2(0.5);
    float fade = clamp(1.0 - 1.2 * dot(d, d), 0.0, 1.0);
    vec3 c = texture(scene, vUv).rgb * fade;
    color = vec4(c.r, c.g * 0.95, c.b * 0.85, 1.0);
}
)";

// 4x4 column-major matrices.
struct Mat4 {
    float m[16];
};
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}
Mat4 rotation(float angle, float x, float y, float z) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return Mat4{{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
                 t * y * z + s * x, 0, t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0, 0, 0, 0, 1}};
}

// A 5x7 block font for the overlay's word; each row five bits, the high bit
// on the left.
struct Glyph {
    char c;
    unsigned char rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
};

// The overlay as a display list: a dark band and the word in blocks of 4
// pixels, in window coordinates.
GLuint overlayList(const char* word) {
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glColor3f(0.1f, 0.1f, 0.2f);
    glBegin(GL_QUADS);
    glVertex2i(8, 8);
    glVertex2i(kSize - 8, 8);
    glVertex2i(kSize - 8, 48);
    glVertex2i(8, 48);
    glEnd();
    glColor3f(1.0f, 0.85f, 0.2f);
    glBegin(GL_QUADS);
    int x0 = 16;
    for (const char* p = word; *p; ++p, x0 += 24) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != *p) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (!(g.rows[row] & (0x10 >> col))) continue;
                    const int x = x0 + col * 4, y = 44 - (row + 1) * 4;
                    glVertex2i(x, y);
                    glVertex2i(x + 4, y);
                    glVertex2i(x + 4, y + 4);
                    glVertex2i(x, y + 4);
                }
        }
    }
    glEnd();
    glEndList();
    return list;
}

// A framebuffer object with a colour texture and (when asked) a depth
// buffer; false when it is not complete.
bool makeTarget(GLuint* fbo, GLuint* color, bool depth) {
    glGenTextures(1, color);
    glBindTexture(GL_TEXTURE_2D, *color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *color, 0);
    if (depth) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        fprintf(stderr, "gl_scene: framebuffer object incomplete (0x%x)\n", status);
        return false;
    }
    return true;
}

// Draws the scene in the current context; false (with a message) on a GL
// error or a missing piece.
bool drawScene(scenepng::Picture* out) {
    const GLuint cube = link(kCubeVs, kCubeFs, {"position", "normal", "uv"});
    const GLuint post = link(kPostVs, kPostFs, {"position"});
    if (!cube || !post) return false;

    // The cube: 6 faces of 4 vertices (position, normal, texture coordinate).
    std::vector<float> vertices;
    std::vector<GLushort> indices;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float sign = face % 2 ? -1.f : 1.f;
        for (int corner = 0; corner < 4; ++corner) {
            const float u = (corner == 1 || corner == 2) ? 1.f : 0.f, v = corner >= 2 ? 1.f : 0.f;
            float p[3];
            p[axis] = sign;
            p[(axis + 1) % 3] = (u * 2 - 1) * sign;
            p[(axis + 2) % 3] = v * 2 - 1;
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            vertices.insert(vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2], u, v});
        }
        const GLushort b = GLushort(face * 4);
        indices.insert(indices.end(), {b, GLushort(b + 1), GLushort(b + 2), b, GLushort(b + 2), GLushort(b + 3)});
    }
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);

    // A checkerboard texture of 8 x 8 squares in two colours.
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t* t = &texels[size_t(y * 64 + x) * 4];
            t[0] = light ? 240 : 40;
            t[1] = light ? 200 : 90;
            t[2] = light ? 120 : 200;
            t[3] = 255;
        }
    GLuint checker = 0;
    glGenTextures(1, &checker);
    glBindTexture(GL_TEXTURE_2D, checker);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    GLuint sceneFbo = 0, sceneColor = 0, finalFbo = 0, finalColor = 0;
    if (!makeTarget(&sceneFbo, &sceneColor, true) || !makeTarget(&finalFbo, &finalColor, false)) return false;

    // First pass: the cube, turned and seen in perspective.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.15f, 0.3f, 0.45f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const Mat4 turn = multiply(rotation(0.6f, 1, 0, 0), rotation(0.8f, 0, 1, 0));
    const float nearZ = 1.f, farZ = 10.f, f = 1.f / std::tan(0.45f);
    const Mat4 projection{{f, 0, 0, 0, 0, f, 0, 0, 0, 0, (farZ + nearZ) / (nearZ - farZ), -1, 0, 0,
                           2 * farZ * nearZ / (nearZ - farZ), 0}};
    const Mat4 view{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4.5f, 1}};
    const Mat4 mvp = multiply(projection, multiply(view, turn));
    const float normalMatrix[9] = {turn.m[0], turn.m[1], turn.m[2], turn.m[4], turn.m[5],
                                   turn.m[6], turn.m[8], turn.m[9], turn.m[10]};
    glUseProgram(cube);
    glUniformMatrix4fv(glGetUniformLocation(cube, "mvp"), 1, GL_FALSE, mvp.m);
    glUniformMatrix3fv(glGetUniformLocation(cube, "normalMatrix"), 1, GL_FALSE, normalMatrix);
    const float light[3] = {0.36f, 0.48f, 0.8f};
    glUniform3fv(glGetUniformLocation(cube, "lightDir"), 1, light);
    glUniform1i(glGetUniformLocation(cube, "tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, checker);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    for (GLuint i = 0; i < 3; ++i) glDisableVertexAttribArray(i);
    glDisable(GL_DEPTH_TEST);

    // Second pass: the first pass's picture through the post program.
    glBindFramebuffer(GL_FRAMEBUFFER, finalFbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glUseProgram(post);
    glUniform1i(glGetUniformLocation(post, "scene"), 0);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    // The fixed-function overlay in window coordinates.
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLuint list = overlayList("VANTA7Q");
    glCallList(list);

    out->width = out->height = kSize;
    out->rgba.assign(size_t(kSize) * kSize * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows(out->rgba.size());
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows go bottom to top, the file's top to bottom.
    for (int y = 0; y < kSize; ++y)
        memcpy(&out->rgba[size_t(y) * kSize * 4], &rows[size_t(kSize - 1 - y) * kSize * 4], size_t(kSize) * 4);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        fprintf(stderr, "gl_scene: GL error 0x%x while drawing\n", error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && !strcmp(argv[1], "--diff")) return diff(argv[2], argv[3], argv[4]);
    const char* outPath = nullptr;
    const char* node = "/dev/dri/renderD128";
    bool surfaceless = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc) {
            outPath = argv[++i];
        } else if (!strcmp(argv[i], "--node") && i + 1 < argc) {
            node = argv[++i];
        } else if (!strcmp(argv[i], "--surfaceless")) {
            surfaceless = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!outPath) {
        usage();
        return 2;
    }
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) {
        fprintf(stderr, "gl_scene: EGL has no eglGetPlatformDisplayEXT\n");
        return 1;
    }
    int fd = -1;
    gbm_device* gbm = nullptr;
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (surfaceless) {
        dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    } else {
        fd = open(node, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "gl_scene: cannot open %s\n", node);
            return 1;
        }
        gbm = gbm_create_device(fd);
        if (!gbm) {
            fprintf(stderr, "gl_scene: gbm_create_device failed on %s\n", node);
            close(fd);
            return 1;
        }
        dpy = getDisplay(EGL_PLATFORM_GBM_KHR, gbm, nullptr);
    }
    int status = 1;
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        fprintf(stderr, "gl_scene: no EGL display (0x%x)\n", eglGetError());
    } else {
        // A compatibility context without a surface: the scene draws into
        // framebuffer objects of its own.
        const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                  EGL_NONE};
        EGLContext context = EGL_NO_CONTEXT;
        if (eglBindAPI(EGL_OPENGL_API)) context = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            fprintf(stderr, "gl_scene: no current GL context (0x%x)\n", eglGetError());
        } else {
            scenepng::Picture picture;
            std::string why;
            if (drawScene(&picture)) {
                if (scenepng::writePng(outPath, picture, &why)) {
                    printf("%s: %dx%d scene drawn by %s\n", outPath, picture.width, picture.height,
                           reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
                    status = 0;
                } else {
                    fprintf(stderr, "gl_scene: %s\n", why.c_str());
                }
            }
            eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
        eglTerminate(dpy);
    }
    if (gbm) gbm_device_destroy(gbm);
    if (fd >= 0) close(fd);
    return status;
}
