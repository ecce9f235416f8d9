// GLVideoApp: the drawing object's operations with shaders in a private GLX
// context, into the output surface bound through GL_NV_vdpau_interop
// (vdpau_gl_video.h).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Linux/video/vdpau/vdpau_gl_video.h"
#include "Server/vpm/common/qv_log.h"

// The GL entry points the drawing uses, looked up by name (all required).
// clang-format off
#define GL_VIDEO_FUNCTIONS(X) \
    X(glViewport) \
    X(glClear) \
    X(glGenTextures) \
    X(glDeleteTextures) \
    X(glClearColor) \
    X(glEnable) \
    X(glDisable) \
    X(glGetString) \
    X(glBlendFuncSeparate) \
    X(glFlush) \
    X(glFinish) \
    X(glPixelStorei) \
    X(glTexImage1D) \
    X(glTexImage2D) \
    X(glTexSubImage2D) \
    X(glTexParameteri) \
    X(glGetIntegerv) \
    X(glReadPixels) \
    X(glReadBuffer) \
    X(glDrawArrays) \
    X(glGetError) \
    X(glGetTexLevelParameteriv) \
    X(glScissor) \
    X(glGenBuffers) \
    X(glDeleteBuffers) \
    X(glBindBuffer) \
    X(glUnmapBuffer) \
    X(glBufferData) \
    X(glBufferSubData) \
    X(glActiveTexture) \
    X(glBindTexture) \
    X(glGenVertexArrays) \
    X(glBindVertexArray) \
    X(glGetAttribLocation) \
    X(glEnableVertexAttribArray) \
    X(glDisableVertexAttribArray) \
    X(glVertexAttribPointer) \
    X(glDeleteVertexArrays) \
    X(glUseProgram) \
    X(glGetUniformLocation) \
    X(glCompileShader) \
    X(glCreateProgram) \
    X(glCreateShader) \
    X(glShaderSource) \
    X(glLinkProgram) \
    X(glAttachShader) \
    X(glDeleteShader) \
    X(glDeleteProgram) \
    X(glGetShaderInfoLog) \
    X(glGetShaderiv) \
    X(glGetProgramInfoLog) \
    X(glGetProgramiv) \
    X(glBindAttribLocation) \
    X(glBindFramebuffer) \
    X(glGenFramebuffers) \
    X(glDeleteFramebuffers) \
    X(glCheckFramebufferStatus) \
    X(glFramebufferTexture2D) \
    X(glGetFramebufferAttachmentParameteriv) \
    X(glUniform1f) \
    X(glUniform2f) \
    X(glUniform3f) \
    X(glUniform1i) \
    X(glUniformMatrix2fv) \
    X(glUniformMatrix3fv) \
    X(glVDPAUInitNV) \
    X(glVDPAUFiniNV) \
    X(glVDPAURegisterOutputSurfaceNV) \
    X(glVDPAURegisterVideoSurfaceNV) \
    X(glVDPAUUnregisterSurfaceNV) \
    X(glVDPAUSurfaceAccessNV) \
    X(glVDPAUMapSurfacesNV) \
    X(glVDPAUUnmapSurfacesNV)
// clang-format on

struct gl_video_functions {
#define GL_VIDEO_MEMBER(name) decltype(&::name) name;
    GL_VIDEO_FUNCTIONS(GL_VIDEO_MEMBER)
#undef GL_VIDEO_MEMBER
};

namespace {

constexpr int kPbufferWidth = 640, kPbufferHeight = 480;

// The quad: position xyz, colour rgb, texture uv; two triangles.
constexpr float kQuad[4][8] = {
    {1, 1, 0, 1, 0, 0, 1, 1},
    {1, -1, 0, 0, 1, 0, 1, 0},
    {-1, -1, 0, 0, 0, 1, 0, 0},
    {-1, 1, 0, 1, 1, 0, 0, 1},
};
constexpr GLuint kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

const char* const kVertexShader = R"(#version 330 core
layout (location = 0) in vec3 position;
layout (location = 1) in vec3 colour;
layout (location = 2) in vec2 coordinate;
out vec3 vertexColour;
out vec2 textureCoordinate;
void main() {
    gl_Position = vec4(position, 1.0);
    vertexColour = colour;
    textureCoordinate = coordinate;
}
)";

// Each fragment shader, by program; the colour texel holds blue, green,
// red, alpha in its r, g, b, a.
const char* const kFragmentShaders[GLVideoApp::PROGRAMS] = {
    // An index and alpha per pixel, the colour of the index from the palette.
    R"(#version 330 core
in vec2 textureCoordinate;
out vec4 fragmentColour;
uniform sampler2D S_Index;
uniform sampler1D S_Pale;
void main() {
    vec2 indexAlpha = texture(S_Index, textureCoordinate).rg;
    vec4 entry = texture(S_Pale, (indexAlpha.r * 255.0 + 0.5) / 256.0);
    fragmentColour = vec4(entry.rgb, indexAlpha.g);
}
)",
    // The colour where the surface already has coverage.
    R"(#version 330 core
in vec2 textureCoordinate;
out vec4 fragmentColour;
uniform sampler1D S_Pale;
uniform sampler2D S_VDPSurf;
void main() {
    vec4 colour = texture(S_Pale, 0.5);
    float alpha = texture(S_VDPSurf, textureCoordinate).a;
    float coverage = floor(alpha / (alpha + 0.01) + 0.5);
    fragmentColour = vec4(colour.b, colour.g, colour.r, coverage * colour.a) * 255.0;
}
)",
    // The colour where the A8 data is not zero.
    R"(#version 330 core
in vec2 textureCoordinate;
out vec4 fragmentColour;
uniform sampler1D S_Pale;
uniform sampler2D S_SrcData;
void main() {
    float coverage = texture(S_SrcData, textureCoordinate).r > 0.0 ? 1.0 : 0.0;
    vec4 colour = texture(S_Pale, 0.5);
    fragmentColour = coverage * 255.0 * vec4(colour.b, colour.g, colour.r, colour.a);
}
)",
    // RGBA data as it is, in the surface's blue-first order.
    R"(#version 330 core
in vec2 textureCoordinate;
out vec4 fragmentColour;
uniform sampler2D S_SrcData;
void main() {
    fragmentColour = texture(S_SrcData, textureCoordinate).bgra;
}
)",
};

const char* const kProgramFailures[GLVideoApp::PROGRAMS] = {
    "make RENDER_PALETTE_PICTURE program failed!",
    "make RENDER_BITMAP_FILL_COLOR program failed!",
    "make RENDER_BITMAP_DRAW_DATA_A8 program failed!",
    "make RENDER_BITMAP_DRAW_DATA_R8G8B8A8 program failed!",
};

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using MakeContextCurrent = Bool (*)(Display*, GLXDrawable, GLXDrawable, GLXContext);

MakeContextCurrent makeContextCurrent() {
    return reinterpret_cast<MakeContextCurrent>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXMakeContextCurrent")));
}

}  // namespace

GLVideoApp::Current GLVideoApp::remember() const {
    return {glXGetCurrentContext(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable()};
}

void GLVideoApp::restore(const Current& current) const {
    // A caller without a context gets none back: the private context is
    // never left current on the caller's thread.
    if (MakeContextCurrent make = makeContextCurrent()) make(display_, current.draw, current.read, current.context);
}

bool GLVideoApp::makeCurrent() const {
    MakeContextCurrent make = makeContextCurrent();
    return make != nullptr && make(display_, pbuffer_, pbuffer_, context_);
}

bool GLVideoApp::Init(VdpDevice device, VdpGetProcAddress* get_proc_address) {
    if (display_ == nullptr) return false;
    const Current caller = remember();
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), nullptr, &count);
    if (configs == nullptr || count < 1) {
        if (configs) XFree(configs);
        qv_log_error("Failed to get FBConfig!" QV_AT, QV_WHERE);
        return false;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    auto create = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create == nullptr || makeContextCurrent() == nullptr) {
        qv_log_error("Missing support for GLX_ARB_create_context!" QV_AT, QV_WHERE);
        return false;
    }
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 0, None};
    context_ = create(display_, config, nullptr, True, attributes);
    if (context_ == nullptr) {
        qv_log_error("Failed to create opengl context!" QV_AT, QV_WHERE);
        return false;
    }
    const int pbuffer[] = {GLX_PBUFFER_WIDTH, kPbufferWidth, GLX_PBUFFER_HEIGHT, kPbufferHeight, None};
    pbuffer_ = glXCreatePbuffer(display_, config, pbuffer);
    if (pbuffer_ == 0 || !makeCurrent()) {
        qv_log_error("Failed to make current!" QV_AT, QV_WHERE);
        restore(caller);
        return false;
    }

    gl_ = new (std::nothrow) gl_video_functions();
    bool loaded = gl_ != nullptr;
#define GL_VIDEO_LOAD(name)                                                                                       \
    if (loaded) {                                                                                                 \
        gl_->name =                                                                                               \
            reinterpret_cast<decltype(gl_->name)>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(#name))); \
        loaded = gl_->name != nullptr;                                                                            \
    }
    GL_VIDEO_FUNCTIONS(GL_VIDEO_LOAD)
#undef GL_VIDEO_LOAD
    if (!loaded) {
        qv_log_error("Load GL functions failed!" QV_AT, QV_WHERE);
        delete gl_;
        gl_ = nullptr;
        restore(caller);
        return false;
    }
    gl_->glVDPAUInitNV(reinterpret_cast<const void*>(uintptr_t(device)),
                       reinterpret_cast<const void*>(get_proc_address));

    const bool made = makePrograms();
    if (made) {
        gl_->glGenVertexArrays(1, &vertex_array_);
        gl_->glGenBuffers(1, &vertex_buffer_);
        gl_->glGenBuffers(1, &index_buffer_);
        gl_->glBindVertexArray(vertex_array_);
        gl_->glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
        gl_->glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
        gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kQuadIndices, kQuadIndices, GL_STATIC_DRAW);
        for (GLuint attribute = 0; attribute < 3; ++attribute) {
            static constexpr GLint kSizes[3] = {3, 3, 2};
            gl_->glVertexAttribPointer(attribute, kSizes[attribute], GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                       reinterpret_cast<const void*>(uintptr_t(attribute * 3 * sizeof(float))));
            gl_->glEnableVertexAttribArray(attribute);
        }
    }
    restore(caller);
    return made;
}

bool GLVideoApp::makePrograms() {
    auto compile = [this](GLenum kind, const char* text, GLuint* out) {
        const GLuint shader = gl_->glCreateShader(kind);
        gl_->glShaderSource(shader, 1, &text, nullptr);
        gl_->glCompileShader(shader);
        GLint compiled = GL_FALSE;
        gl_->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        *out = shader;
        if (compiled == GL_TRUE) return true;
        char log[512] = {};
        gl_->glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        qv_log_error("Compile shader info %s.\n" QV_AT, log, "MakeShader", __LINE__);
        return false;
    };
    if (!compile(GL_VERTEX_SHADER, kVertexShader, &shaders_[0])) {
        qv_log_error("%s" QV_AT, kProgramFailures[0], QV_WHERE);
        return false;
    }
    for (uint32_t p = 0; p < PROGRAMS; ++p) {
        if (!compile(GL_FRAGMENT_SHADER, kFragmentShaders[p], &shaders_[p + 1])) {
            qv_log_error("%s" QV_AT, kProgramFailures[p], QV_WHERE);
            return false;
        }
        const GLuint program = gl_->glCreateProgram();
        gl_->glAttachShader(program, shaders_[0]);
        gl_->glAttachShader(program, shaders_[p + 1]);
        gl_->glLinkProgram(program);
        programs_[p] = int32_t(program);
    }
    return true;
}

void GLVideoApp::unbindSurface() {
    if (registration_ != 0) {
        const GLvdpauSurfaceNV registration = registration_;
        gl_->glVDPAUUnmapSurfacesNV(1, &registration);
        gl_->glVDPAUUnregisterSurfaceNV(registration);
        registration_ = 0;
    }
    if (texture_) gl_->glDeleteTextures(1, &texture_);
    if (framebuffer_) gl_->glDeleteFramebuffers(1, &framebuffer_);
    texture_ = framebuffer_ = 0;
    bound_ = 0xFFFFFFFF;
}

bool GLVideoApp::updateSurface(uint32_t surface) {
    if (surface == bound_ && memcmp(&state, &old_state, sizeof state) == 0) {
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return true;
    }
    unbindSurface();
    while (gl_->glGetError() != GL_NO_ERROR) {}
    gl_->glGenFramebuffers(1, &framebuffer_);
    gl_->glGenTextures(1, &texture_);
    gl_->glBindTexture(GL_TEXTURE_2D, texture_);
    registration_ = gl_->glVDPAURegisterOutputSurfaceNV(reinterpret_cast<const void*>(uintptr_t(surface)),
                                                        GL_TEXTURE_2D, 1, &texture_);
    ++registrations_;
    gl_->glVDPAUSurfaceAccessNV(registration_, GL_WRITE_DISCARD_NV);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const GLvdpauSurfaceNV registration = registration_;
    gl_->glVDPAUMapSurfacesNV(1, &registration);
    // A GL that could not import the surface would draw into a texture of
    // its own: the binding fails instead.
    if (registration_ == 0 || gl_->glGetError() != GL_NO_ERROR) {
        unbindSurface();
        return false;
    }
    bound_ = surface;
    return true;
}

bool GLVideoApp::begin(Program which, uint32_t surface, const char* failure, Current* current) {
    if (programs_[which] < 0 || context_ == nullptr) return false;
    *current = remember();
    if (!makeCurrent()) {
        qv_log_error("Failed to make current!" QV_AT, QV_WHERE);
        restore(*current);
        return false;
    }
    gl_->glUseProgram(GLuint(programs_[which]));
    if (!updateSurface(surface)) {
        qv_log_error("%s" QV_AT, failure, QV_WHERE);
        restore(*current);
        return false;
    }
    return true;
}

void GLVideoApp::draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    gl_->glViewport(x, y, width, height);
    gl_->glBindVertexArray(vertex_array_);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

uint32_t GLVideoApp::colourTexture(const float bgra[4]) {
    GLuint texture = 0;
    gl_->glGenTextures(1, &texture);
    gl_->glBindTexture(GL_TEXTURE_1D, texture);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA32F, 1, 0, GL_RGBA, GL_FLOAT, bgra);
    return texture;
}

bool GLVideoApp::RenderPalettePicture(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const void* index_data, const void* colour_table, const gl_draw_state&) {
    Current caller{};
    if (!begin(PALETTE, surface, "UpdateVdpSurface failed for RenderPalettePicture!", &caller)) return false;
    const GLuint program = GLuint(programs_[PALETTE]);
    GLuint textures[2] = {};
    gl_->glGenTextures(2, textures);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, textures[0]);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, width, height, 0, GL_RG, GL_UNSIGNED_BYTE, index_data);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_Index"), 0);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_1D, textures[1]);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, colour_table);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_Pale"), 1);
    draw(x, y, width, height);
    gl_->glDeleteTextures(2, textures);
    restore(caller);
    return true;
}

bool GLVideoApp::RenderBitmapFillColor(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                       const VdpColor& colour, const gl_draw_state&) {
    Current caller{};
    if (!begin(FILL_COLOUR, surface, "UpdateVdpSurface() failed for RenderBitmapFillColor!", &caller)) return false;
    const GLuint program = GLuint(programs_[FILL_COLOUR]);
    const float bgra[4] = {colour.blue, colour.green, colour.red, colour.alpha};
    gl_->glActiveTexture(GL_TEXTURE0);
    GLuint textures[2] = {colourTexture(bgra), 0};
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_Pale"), 0);
    // What the surface holds in the region, from its framebuffer.
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glGenTextures(1, &textures[1]);
    gl_->glBindTexture(GL_TEXTURE_2D, textures[1]);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, width, height, 0);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_VDPSurf"), 1);
    draw(x, y, width, height);
    gl_->glDeleteTextures(2, textures);
    restore(caller);
    return true;
}

bool GLVideoApp::RenderBitmapDrawData(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t pitch, const void* data, const gl_draw_state&, const float colour[4],
                                      uint32_t data_type) {
    if (width < 1 || height < 1) return true;  // nothing to draw
    uint32_t bytes_per_pixel;
    Program which;
    if (data_type == 0 || data_type == GL_VIDEO_DATA_RGBA) {
        bytes_per_pixel = 4;
        which = DRAW_DATA_RGBA;
    } else if (data_type == GL_VIDEO_DATA_A8) {
        bytes_per_pixel = 1;
        which = DRAW_DATA_A8;
    } else {
        qv_log_error("unknown data_type: %d in RenderBitmapDrawData!\n" QV_AT, int32_t(data_type), QV_WHERE);
        return false;
    }
    Current caller{};
    if (!begin(which, surface, "UpdateVdpSurface failed for RenderBitmapDrawData!", &caller)) return false;
    const GLuint program = GLuint(programs_[which]);
    const float none[4] = {};
    gl_->glActiveTexture(GL_TEXTURE0);
    GLuint textures[2] = {colourTexture(colour ? colour : none), 0};
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_Pale"), 0);
    // The rows packed without the caller's pitch.
    const size_t row = size_t(width) * bytes_per_pixel;
    auto* packed = static_cast<uint8_t*>(malloc(row * size_t(height)));
    if (packed == nullptr) {
        qv_log_error("malloc data of %d bytes failed!\n" QV_AT, int32_t(row * size_t(height)), QV_WHERE);
        gl_->glDeleteTextures(1, textures);
        restore(caller);
        return false;
    }
    for (int32_t r = 0; r < height; ++r)
        memcpy(packed + size_t(r) * row, static_cast<const uint8_t*>(data) + size_t(r) * pitch, row);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glGenTextures(1, &textures[1]);
    gl_->glBindTexture(GL_TEXTURE_2D, textures[1]);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (bytes_per_pixel == 4)
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, packed);
    else
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, packed);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "S_SrcData"), 1);
    draw(x, y, width, height);
    gl_->glDeleteTextures(2, textures);
    free(packed);
    restore(caller);
    return true;
}

GLVideoApp::~GLVideoApp() {
    if (context_ != nullptr && gl_ != nullptr) {
        const Current caller = remember();
        if (makeCurrent()) {
            unbindSurface();
            for (int32_t& program : programs_)
                if (program >= 0) gl_->glDeleteProgram(GLuint(program));
            for (GLuint shader : shaders_)
                if (shader) gl_->glDeleteShader(shader);
            if (vertex_buffer_) gl_->glDeleteBuffers(1, &vertex_buffer_);
            if (index_buffer_) gl_->glDeleteBuffers(1, &index_buffer_);
            if (vertex_array_) gl_->glDeleteVertexArrays(1, &vertex_array_);
            gl_->glVDPAUFiniNV();
        }
        restore(caller.context == context_ ? Current{} : caller);
    }
    if (context_ != nullptr) glXDestroyContext(display_, context_);
    if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
    delete gl_;
}
