// The descriptor a draw sends for a texture view, through libgbm and EGL in
// a GL 4.5 core context: a view of levels 1 and 2 of an immutable storage,
// sampled by a GLSL draw, is sent as the six descriptor words of the view
// (its first and last level) with the owner's memory listed. A buffer
// texture and a multisample texture read by texelFetch are sent with their
// descriptors and memory, and the draw stores the texels they hold. A
// three-channel texture (kept in a padded format) keeps what was drawn into
// it when a draw samples it. Clears, draws and image stores into a texture
// over an imported image plane start at the plane. A texture that only an
// image unit uses gets its storage there, and what the shader stores reads
// back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gbm.h>
#include <unistd.h>

#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;

constexpr const char* kVertexText =
    "#version 450 core\n"
    "void main() {\n"
    "  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 4.0 - 1.0;\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// A full-screen triangle from a vertex buffer.
constexpr const char* kPositionVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTextureView);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGenVertexArrays);
    GL_PROC1(glBindVertexArray);
    GL_PROC1(glDeleteVertexArrays);
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glGetShaderInfoLog);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glUseProgram);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glViewport);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glFinish);
    GL_PROC1(glGenBuffers);
    GL_PROC1(glBindBuffer);
    GL_PROC1(glBufferData);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glTexBuffer);
    GL_PROC1(glTexImage2DMultisample);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glClearBufferfv);
    GL_PROC1(glClearBufferuiv);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glScissor);
    GL_PROC1(glReadPixels);
    GL_PROC1(glClearColor);
    GL_PROC1(glVertexAttribPointer);
    GL_PROC1(glEnableVertexAttribArray);
    GL_PROC1(glClear);
    GL_PROC1(glMemoryBarrier);
    GL_PROC1(glBindImageTexture);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glTexStorage3D);
    GL_PROC1(glTexSubImage3D);
    GL_PROC1(glUniform4f);

    // A program of this pixel stage and vertex stage (kPositionVertex
    // unless given), in use.
    GLuint program(const char* fragment, const char* vertex = kPositionVertex) const {
        const GLuint vs = shader(GL_VERTEX_SHADER, vertex), fs = shader(GL_FRAGMENT_SHADER, fragment);
        const GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[1024] = {};
            glGetProgramInfoLog(p, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
        }
        glUseProgram(p);
        return p;
    }

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
        }
        return s;
    }
};

constexpr const char* kVertex = kVertexText;
constexpr const char* kFragment =
    "#version 450 core\n"
    "uniform sampler2D levels;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = textureLod(levels, vec2(0.5), 0.0); }\n";

const HwTexture* recordOf(GLContext* context, GLuint unit, TextureTargetIndex index) {
    const TextureObject* t = boundTexture(context, unit, index);
    return t ? static_cast<const HwTexture*>(t->hwTexture) : nullptr;
}
uint32_t memoryOf(const RM_RESOURCE_V7Q* r) {
    return r && r->pAllocation ? mmGetKMHandle(r->pAllocation[0].hAllocation) : 0;
}

class TextureDescriptors : public dritest::EglSessionTest {};

TEST_F(TextureDescriptors, AViewIsSentWithItsLevelsOverItsOwnersMemory) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;

    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    // Unit 1: a view of levels 1 and 2 of a four-level storage.
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glTexStorage2D(GL_TEXTURE_2D, 4, GL_RGBA8, 16, 16);
    g.glTextureView(textures[1], GL_TEXTURE_2D, textures[0], GL_RGBA8, 1, 2, 0, 1);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const GLuint vs = g.shader(GL_VERTEX_SHADER, kVertex), fs = g.shader(GL_FRAGMENT_SHADER, kFragment);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, vs);
    g.glAttachShader(program, fs);
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char log[1024] = {};
    g.glGetProgramInfoLog(program, sizeof log, nullptr, log);
    ASSERT_TRUE(linked) << log;
    g.glUseProgram(program);
    g.glUniform1i(g.glGetUniformLocation(program, "levels"), 1);

    GLuint framebuffer = 0, colour = 0, vao = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, 8, 8);
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    const uint32_t first = simGpuSubmissionCount();
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const dritest::Sent sent = dritest::sentSince(first);

    const HwTexture* levels = recordOf(context, 1, kTexture2D);
    const HwTexture* owner = nullptr;
    {
        // The view has no memory of its own: the owner's is sampled.
        const TextureObject* t = boundTexture(context, 1, kTexture2D);
        ASSERT_TRUE(t && t->isView);
    }
    owner = recordOf(context, 0, kTexture2D);
    ASSERT_TRUE(levels && owner);
    // The view's descriptor is sent with the owner's memory listed.
    const RM_VIEW_V7Q* view = levels->shaderView;
    ASSERT_TRUE(view && view->pResource && owner->storage);
    const RM_RESOURCE_V7Q* r = view->pResource;
    EXPECT_EQ(memoryOf(r), memoryOf(owner->storage->resource)) << "the view samples the owner's memory";
    EXPECT_TRUE(sent.allocations().count(memoryOf(r))) << "the owner's memory is listed";
    dritest::Words words(hwTextureViewWords(view), hwTextureViewWords(view) + kHwTextureViewWords);
    words[0] = uint32_t((r->pAllocation[0].desc.gpuAddress + hwResourceBaseOffset(r)) >> 8);
    EXPECT_NE(dritest::holding(sent, words), nullptr) << "the view's descriptor is sent";
    // Levels 1 to 2 of the owner.
    EXPECT_EQ(words[3] >> 2 & 0xF, 1u) << "first level";
    EXPECT_EQ(words[3] >> 6 & 0xF, 2u) << "last level";

    g.glDeleteVertexArrays(1, &vao);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteProgram(program);
    g.glDeleteShader(vs);
    g.glDeleteShader(fs);
    g.glDeleteTextures(2, textures);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// An 8x8 RGBA8 colour target drawn by a full-screen triangle; the pixels
// read back after the draw, and what the draw sent.
struct Target {
    explicit Target(const Gl& gl) : g(gl) {
        g.glGenRenderbuffers(1, &colour);
        g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        g.glGenFramebuffers(1, &framebuffer);
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        g.glViewport(0, 0, 8, 8);
        g.glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glGenVertexArrays(1, &vao);
        g.glBindVertexArray(vao);
        static const GLfloat corners[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g.glGenBuffers(1, &positions);
        g.glBindBuffer(GL_ARRAY_BUFFER, positions);
        g.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g.glEnableVertexAttribArray(0);
    }
    ~Target() {
        g.glDeleteBuffers(1, &positions);
        g.glDeleteVertexArrays(1, &vao);
        g.glDeleteFramebuffers(1, &framebuffer);
        g.glDeleteRenderbuffers(1, &colour);
    }
    dritest::Sent draw(std::vector<uint32_t>* pixels) const {
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        const uint32_t first = simGpuSubmissionCount();
        g.glDrawArrays(GL_TRIANGLES, 0, 3);
        g.glFinish();
        dritest::Sent sent = dritest::sentSince(first);
        pixels->assign(64, 0);
        g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        return sent;
    }
    const Gl& g;
    GLuint framebuffer = 0, colour = 0, vao = 0, positions = 0;
};

// The descriptor a texture's shader view makes, with its address word as sent.
dritest::Words sentWords(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    dritest::Words words(hwTextureViewWords(view), hwTextureViewWords(view) + kHwTextureViewWords);
    words[0] = uint32_t((r->pAllocation[0].desc.gpuAddress + hwResourceBaseOffset(r)) >> 8);
    return words;
}

TEST_F(TextureDescriptors, ABufferTextureIsSentOverItsBuffersMemoryAndDrawsItsTexels) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;

    // Four RGBA8 texels, each byte different.
    const uint32_t texels[4] = {0x40302010u, 0x80706050u, 0xC0B0A090u, 0x00F0E0D0u};
    GLuint buffer = 0, texture = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    g.glBufferData(GL_TEXTURE_BUFFER, sizeof texels, texels, GL_STATIC_DRAW);
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE2);
    g.glBindTexture(GL_TEXTURE_BUFFER, texture);
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const GLuint program = g.program(
        "#version 450 core\n"
        "uniform samplerBuffer texels;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texelFetch(texels, int(gl_FragCoord.x) & 3); }\n");
    g.glUniform1i(g.glGetUniformLocation(program, "texels"), 2);
    const Target target(g);
    std::vector<uint32_t> pixels;
    const dritest::Sent sent = target.draw(&pixels);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // Column x holds texel x mod 4 in every row.
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(pixels[i], texels[(i % 8) & 3]) << "pixel " << i % 8 << "," << i / 8;
    const HwTexture* record = recordOf(context, 2, kTextureBuffer);
    ASSERT_TRUE(record && record->shaderView && record->shaderView->pResource);
    const BufferObject* object = bufferLookup(context, buffer);
    ASSERT_TRUE(object && object->hardware);
    const HwBuffer* hwBuffer = static_cast<const HwBuffer*>(object->hardware);
    ASSERT_TRUE(hwBuffer->resource && hwBuffer->resource->resource);
    const uint32_t memory = memoryOf(hwBuffer->resource->resource);
    EXPECT_EQ(memoryOf(record->shaderView->pResource), memory) << "the texture reads the buffer's memory";
    EXPECT_TRUE(sent.allocations().count(memory)) << "the buffer's memory is listed";
    EXPECT_NE(dritest::holding(sent, sentWords(record->shaderView)), nullptr) << "the buffer texture's descriptor";

    g.glDeleteProgram(program);
    g.glDeleteTextures(1, &texture);
    g.glDeleteBuffers(1, &buffer);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureDescriptors, AMultisampleTextureIsSentWithItsMemoryAndDrawsItsFirstSample) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;

    // A 4-sample 8x8 texture: green, its left half red (scissored clears).
    GLuint texture = 0, source = 0;
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE3);
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 8, 8, GL_TRUE);
    g.glGenFramebuffers(1, &source);
    g.glBindFramebuffer(GL_FRAMEBUFFER, source);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    const GLfloat green[4] = {0.0f, 1.0f, 0.0f, 1.0f}, red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    g.glClearBufferfv(GL_COLOR, 0, green);
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(0, 0, 4, 8);
    g.glClearBufferfv(GL_COLOR, 0, red);
    g.glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const GLuint program = g.program(
        "#version 450 core\n"
        "uniform sampler2DMS samples;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texelFetch(samples, ivec2(gl_FragCoord.xy), 0); }\n");
    g.glUniform1i(g.glGetUniformLocation(program, "samples"), 3);
    const Target target(g);
    std::vector<uint32_t> pixels;
    const dritest::Sent sent = target.draw(&pixels);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(pixels[i], i % 8 < 4 ? 0xFF0000FFu : 0xFF00FF00u) << "pixel " << i % 8 << "," << i / 8;
    const HwTexture* record = recordOf(context, 3, kTexture2DMultisample);
    ASSERT_TRUE(record && record->storage && record->storage->resource && record->shaderView);
    const RM_RESOURCE_V7Q* r = record->storage->resource;
    EXPECT_EQ(r->SampleCount, 4u);
    EXPECT_TRUE(sent.allocations().count(memoryOf(r))) << "the texture's memory is listed";
    EXPECT_NE(dritest::holding(sent, sentWords(record->shaderView)), nullptr) << "the multisample descriptor";

    g.glDeleteProgram(program);
    g.glDeleteFramebuffers(1, &source);
    g.glDeleteTextures(1, &texture);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Three-channel formats are kept in a padded four-channel format; binding
// such a texture for sampling kept comparing its storage with the image's
// own format, made the storage anew and sampled zeros.
TEST_F(TextureDescriptors, AThreeChannelTextureKeepsWhatWasDrawnIntoItWhenSampled) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;
    struct Case {
        GLenum format;
        const char* sampler;
        const char* scale;
    };
    const Case cases[] = {{GL_RGB8UI, "usampler2D", " / 255.0"}, {GL_RGB8, "sampler2D", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampler);
        GLuint texture = 0, source = 0;
        g.glGenTextures(1, &texture);
        g.glActiveTexture(GL_TEXTURE2);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexStorage2D(GL_TEXTURE_2D, 1, c.format, 8, 8);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glGenFramebuffers(1, &source);
        g.glBindFramebuffer(GL_FRAMEBUFFER, source);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLuint integer[4] = {10, 20, 30, 0};
        const GLfloat normalized[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0.0f};
        if (c.format == GL_RGB8UI)
            g.glClearBufferuiv(GL_COLOR, 0, integer);
        else
            g.glClearBufferfv(GL_COLOR, 0, normalized);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const HwTexture* record = recordOf(context, 2, kTexture2D);
        ASSERT_TRUE(record && record->storage);
        const void* storage = record->storage;
        const std::string fragment = std::string("#version 450 core\nuniform ") + c.sampler +
                                     " t;\nlayout(location = 0) out vec4 colour;\n"
                                     "void main() { colour = vec4(vec3(texelFetch(t, ivec2(gl_FragCoord.xy), 0).rgb)" +
                                     c.scale + ", 1.0); }\n";
        const GLuint program = g.program(fragment.c_str());
        g.glUniform1i(g.glGetUniformLocation(program, "t"), 2);
        const Target target(g);
        std::vector<uint32_t> pixels;
        target.draw(&pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(pixels[9], 0xFF1E140Au) << "the cleared texel, sampled";
        EXPECT_EQ(pixels[63], 0xFF1E140Au);
        EXPECT_EQ(recordOf(context, 2, kTexture2D)->storage, storage) << "the storage drawn into is the one sampled";
        g.glDeleteProgram(program);
        g.glDeleteFramebuffers(1, &source);
        g.glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// texture() of integer samplers reads the nearest texel's integers as they
// are stored, through the sampler's wrap: a 4 x 4 texture over the 8 x 8
// target, the coordinates running from -0.5 to 1.5, so that GL_REPEAT
// brings texel (x + 2) % 4 to pixel x and GL_CLAMP_TO_EDGE the edge texels.
TEST_F(TextureDescriptors, IntegerSamplersReadTheNearestTexelThroughTheWrap) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    struct Case {
        GLenum internalFormat, format, type, wrap;
        const char* sampler;
        const char* toColour;  // the sampled value to 0..255
    };
    const Case cases[] = {
        {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_REPEAT, "usampler2D", "vec4(v) / 255.0"},
        {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, GL_REPEAT, "isampler2D", "vec4(v + 100) / 255.0"},
        {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_CLAMP_TO_EDGE, "usampler2D", "vec4(v) / 255.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sampler) + (c.wrap == GL_REPEAT ? ", repeat" : ", clamp to edge"));
        std::vector<int8_t> texels(4 * 4 * 4);
        for (int i = 0; i < 16; ++i) {
            const int8_t v = int8_t(i * 7 - (c.type == GL_BYTE ? 100 : 0));
            texels[size_t(4 * i)] = v;
            texels[size_t(4 * i + 1)] = int8_t(v + 1);
            texels[size_t(4 * i + 2)] = int8_t(v + 2);
            texels[size_t(4 * i + 3)] = int8_t(v + 3);
        }
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glActiveTexture(GL_TEXTURE1);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 4, 4, 0, c.format, c.type, texels.data());
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(c.wrap));
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(c.wrap));
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const std::string fragment = std::string("#version 450 core\nuniform ") + c.sampler +
                                     " t;\nlayout(location = 0) out vec4 colour;\n"
                                     "void main() {\n"
                                     "    vec2 at = (gl_FragCoord.xy - 2.0) / 4.0;\n"
                                     "    " +
                                     (c.sampler[0] == 'u' ? "uvec4" : "ivec4") +
                                     " v = texture(t, at);\n"
                                     "    colour = " +
                                     c.toColour +
                                     ";\n"
                                     "}\n";
        const GLuint program = g.program(fragment.c_str());
        g.glUniform1i(g.glGetUniformLocation(program, "t"), 1);
        const Target target(g);
        std::vector<uint32_t> pixels;
        target.draw(&pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        // Pixel p reads texel p - 2 of the unwrapped row or column.
        auto wrapped = [&](int p) { return c.wrap == GL_REPEAT ? (p + 2) % 4 : std::min(std::max(p - 2, 0), 3); };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t v = uint32_t((wrapped(y) * 4 + wrapped(x)) * 7);
                const uint32_t expected = v | (v + 1) << 8 | (v + 2) << 16 | (v + 3) << 24;
                EXPECT_EQ(pixels[size_t(y * 8 + x)], expected) << "pixel " << x << ", " << y;
            }
        g.glDeleteProgram(program);
        g.glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Two images over one linear buffer, the second a plane 16 rows into it (as
// a video surface's chroma follows its luma). A draw into a framebuffer of
// the second plane's texture, and image stores into that texture, land in
// the second plane; the first keeps its texels.
TEST_F(TextureDescriptors, DrawsAndImageStoresIntoAnImportedPlaneLandInThatPlane) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    const Gl g;
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto imageTarget = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetTexture2DOES");
    ASSERT_TRUE(createImage && destroyImage && imageTarget);
    constexpr int kWidth = 64, kRows = 16;
    gbm_bo* bo =
        gbm_bo_create(session->gbm(), kWidth, 2 * kRows, GBM_FORMAT_ABGR8888, GBM_BO_USE_RENDERING | GBM_BO_USE_LINEAR);
    ASSERT_NE(bo, nullptr);
    const int fd = gbm_bo_get_fd(bo);
    ASSERT_GE(fd, 0);
    const EGLint stride = EGLint(gbm_bo_get_stride(bo));
    GLuint planes[2] = {};
    EGLImageKHR images[2] = {};
    g.glGenTextures(2, planes);
    for (int k = 0; k < 2; ++k) {
        const EGLint attribs[] = {EGL_WIDTH,
                                  kWidth,
                                  EGL_HEIGHT,
                                  kRows,
                                  EGL_LINUX_DRM_FOURCC_EXT,
                                  EGLint(GBM_FORMAT_ABGR8888),
                                  EGL_DMA_BUF_PLANE0_FD_EXT,
                                  fd,
                                  EGL_DMA_BUF_PLANE0_OFFSET_EXT,
                                  k * kRows * stride,
                                  EGL_DMA_BUF_PLANE0_PITCH_EXT,
                                  stride,
                                  EGL_NONE};
        images[k] = createImage(session->display(), EGL_NO_CONTEXT, EGL_LINUX_DMA_BUF_EXT, nullptr, attribs);
        ASSERT_NE(images[k], EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
        g.glBindTexture(GL_TEXTURE_2D, planes[k]);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        imageTarget(GL_TEXTURE_2D, images[k]);
    }
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLuint framebuffers[2] = {};
    g.glGenFramebuffers(2, framebuffers);
    for (int k = 0; k < 2; ++k) {
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, planes[k], 0);
    }
    // Each plane's pixels as read through its own framebuffer.
    auto planePixels = [&](int k) {
        std::vector<uint32_t> pixels(kWidth * kRows, 0);
        g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
        g.glReadPixels(0, 0, kWidth, kRows, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const std::vector<uint32_t> first(kWidth * kRows, 0xFF336699u), blank(kWidth * kRows, 0xFF000000u);
    for (int k = 0; k < 2; ++k) {
        g.glBindTexture(GL_TEXTURE_2D, planes[k]);
        g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kRows, GL_RGBA, GL_UNSIGNED_BYTE,
                          (k == 0 ? first : blank).data());
    }
    static const GLfloat corners[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint vao = 0, positions = 0;
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(1, &positions);
    g.glBindBuffer(GL_ARRAY_BUFFER, positions);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glViewport(0, 0, kWidth, kRows);

    // A clear, then a draw of one colour, into the second plane's
    // framebuffer.
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    g.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glFinish();
    EXPECT_EQ(planePixels(1), std::vector<uint32_t>(kWidth * kRows, 0xFFFF0000u)) << "cleared in the second plane";
    EXPECT_EQ(planePixels(0), first) << "the first plane keeps its texels";
    GLuint program = g.program(
        "#version 450 core\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(planePixels(1), std::vector<uint32_t>(kWidth * kRows, 0xFF0000FFu)) << "drawn into the second plane";
    EXPECT_EQ(planePixels(0), first) << "the first plane keeps its texels";
    g.glDeleteProgram(program);

    // Image stores into the second plane's texture, from a draw into a
    // framebuffer of its own: the storage descriptor sent starts at the
    // plane, its address patched there, and the stores land in the plane.
    GLuint colour = 0, target = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kRows);
    g.glGenFramebuffers(1, &target);
    g.glBindFramebuffer(GL_FRAMEBUFFER, target);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    program = g.program(
        "#version 450 core\n"
        "layout(rgba8, binding = 0) writeonly uniform image2D plane;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() {\n"
        "  imageStore(plane, ivec2(gl_FragCoord.xy), vec4(0.0, 1.0, 0.0, 1.0));\n"
        "  colour = vec4(0.0);\n"
        "}\n");
    g.glBindImageTexture(0, planes[1], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    const uint32_t before = simGpuSubmissionCount();
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    g.glFinish();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const dritest::Sent sent = dritest::sentSince(before);
    const TextureObject* second = implIsTexture(context, planes[1]);
    ASSERT_TRUE(second && second->hwTexture);
    const auto* record = static_cast<const HwTexture*>(second->hwTexture);
    ASSERT_TRUE(record->storage && record->storage->resource);
    const RM_RESOURCE_V7Q* r = record->storage->resource;
    ASSERT_EQ(hwResourceBaseOffset(r), uint64_t(kRows * stride));
    const RM_VIEW_V7Q* storage = nullptr;
    for (const RM_VIEW_V7Q* v : hwStageBindingsOf(hwctxOf(context), kHwBindFragment)->storageViews)
        if (v && v->pResource == r) storage = v;
    ASSERT_NE(storage, nullptr);
    dritest::Words words(storage->Descriptor, storage->Descriptor + 8);
    words[0] = uint32_t((r->pAllocation[0].desc.gpuAddress + kRows * stride) >> 8);
    EXPECT_NE(dritest::holding(sent, words), nullptr) << "the storage descriptor starts at the plane";
    EXPECT_TRUE(sent.allocations().count(memoryOf(r)));
    EXPECT_EQ(planePixels(1), std::vector<uint32_t>(kWidth * kRows, 0xFF00FF00u)) << "stored into the second plane";
    EXPECT_EQ(planePixels(0), first) << "the first plane keeps its texels";

    g.glDeleteProgram(program);
    g.glDeleteFramebuffers(1, &target);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteBuffers(1, &positions);
    g.glDeleteVertexArrays(1, &vao);
    g.glDeleteFramebuffers(2, framebuffers);
    g.glDeleteTextures(2, planes);
    for (EGLImageKHR image : images) destroyImage(session->display(), image);
    close(fd);
    gbm_bo_destroy(bo);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A texture given by glTexImage2D and used only through an image unit: the
// binding made no storage (nothing else had), so the shader's atomics and
// stores went nowhere, and the read-back returned the CPU copy.
TEST_F(TextureDescriptors, AnImageOnlyTextureTakesTheShadersStoresAndAtomics) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    std::vector<GLuint> texels(64, 5);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 8, 8, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    g.glBindImageTexture(0, texture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    const GLuint program = g.program(
        "#version 450 core\n"
        "layout(r32ui, binding = 0) uniform uimage2D counts;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() {\n"
        "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "  imageAtomicAdd(counts, ivec2(0), 1u);\n"
        "  if (p.y > 0) imageStore(counts, p, uvec4(uint(p.x + 10 * p.y)));\n"
        "  colour = vec4(1.0);\n"
        "}\n");
    const Target target(g);
    std::vector<uint32_t> pixels;
    target.draw(&pixels);
    g.glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::fill(texels.begin(), texels.end(), 0);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(texels[0], 5u + 64u) << "one atomic add a covered pixel";
    EXPECT_EQ(texels[1], 5u) << "a texel no one wrote keeps its data";
    EXPECT_EQ(texels[8 + 3], 13u);
    EXPECT_EQ(texels[63], 77u);
    g.glDeleteProgram(program);
    g.glDeleteTextures(1, &texture);
}

// A read-only image is read through a texture slot: the slot takes a view of
// the image unit's texture, or an empty descriptor (zeros) when the unit
// holds none. Before, the slot had no descriptor and the GPU stopped.
TEST_F(TextureDescriptors, AReadOnlyImageIsReadThroughItsTextureSlot) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    std::vector<GLuint> texels(64);
    for (GLuint i = 0; i < 64; ++i) texels[i] = 3 * i + 1;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 8, 8, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    const GLuint program = g.program(
        "#version 450 core\n"
        "layout(r32ui, binding = 2) readonly uniform uimage2D source;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() {\n"
        "  uint v = imageLoad(source, ivec2(gl_FragCoord.xy)).x;\n"
        "  colour = vec4(float(v) / 255.0, 0.0, 0.0, 1.0);\n"
        "}\n");
    ASSERT_NE(program, 0u);
    const Target target(g);
    const struct {
        const char* what;
        GLuint texture;
    } cases[] = {{"bound", texture}, {"unit without a texture", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.glBindImageTexture(2, c.texture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
        std::vector<uint32_t> pixels;
        target.draw(&pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint32_t> expected(64);
        for (uint32_t i = 0; i < 64; ++i) expected[i] = 0xFF000000u | (c.texture ? texels[i] : 0u);
        EXPECT_EQ(pixels, expected);
    }
    g.glDeleteProgram(program);
    g.glDeleteTextures(1, &texture);
}

// The vertex stage samples textures through its own texture windows: each
// vertex of the full-screen triangle reads one texel of a 4 x 4 RGBA8
// texture at unit 3 (texelFetch, textureLod at the texel's centre, texture)
// and hands it on flat to the pixels. Before, the GPU had no texture unit
// for the vertex stage and stopped at the first sample.
TEST_F(TextureDescriptors, TheVertexStageSamplesTextures) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x10u + 1) << 8 | (0xF0u - i * 0x10u);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE3);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glActiveTexture(GL_TEXTURE0);
    const Target target(g);
    const struct {
        const char* what;
        const char* read;
        uint32_t texel;
    } cases[] = {
        {"texelFetch", "texelFetch(source, ivec2(1, 2), 0)", 9},
        {"textureLod", "textureLod(source, vec2(3.5, 0.5) / 4.0, 0.0)", 3},
        {"texture", "texture(source, vec2(0.5, 3.5) / 4.0)", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vertex = std::string(
                                       "#version 450 core\n"
                                       "layout(location = 0) in vec2 position;\n"
                                       "layout(binding = 3) uniform sampler2D source;\n"
                                       "flat out vec4 texel;\n"
                                       "void main() {\n"
                                       "  texel = ") +
                                   c.read + ";\n  gl_Position = vec4(position, 0.0, 1.0);\n}\n";
        const GLuint program = g.program(
            "#version 450 core\n"
            "flat in vec4 texel;\n"
            "layout(location = 0) out vec4 colour;\n"
            "void main() { colour = texel; }\n",
            vertex.c_str());
        ASSERT_NE(program, 0u);
        std::vector<uint32_t> pixels;
        target.draw(&pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(pixels, std::vector<uint32_t>(64, texels[c.texel]));
        EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
        g.glDeleteProgram(program);
    }
    g.glDeleteTextures(1, &texture);
}

// The levels of a 1D texture of 16-byte texels and a width that is no power
// of two lie as the chip lays a linear chain out (rows of the power of two
// above the width, halved per level): texelFetch of levels 1 and 2 reads
// what was given for them. The simulated GPU read them at the offsets of
// 256-byte rows of the width alone, so level 2 read level 1's texels.
TEST_F(TextureDescriptors, TheLevelsOfA1DTextureAreReadWhereTheChipLaysThem) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_1D, texture);
    // Level k is (k / 5, 1 - k / 5, 1, 1) everywhere.
    for (int level = 0, width = 65; level < 3; ++level, width /= 2) {
        const float c[4] = {level / 5.0f, 1.0f - level / 5.0f, 1.0f, 1.0f};
        std::vector<float> texels;
        for (int x = 0; x < width; ++x) texels.insert(texels.end(), c, c + 4);
        g.glTexImage1D(GL_TEXTURE_1D, level, GL_RGBA32F, width, 0, GL_RGBA, GL_FLOAT, texels.data());
    }
    g.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 2);
    g.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    g.glActiveTexture(GL_TEXTURE0);
    const GLuint program = g.program(
        "#version 450 core\n"
        "layout(binding = 1) uniform sampler1D levels;\n"
        "uniform int level;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texelFetch(levels, int(gl_FragCoord.x) + 3 * level, level); }\n");
    ASSERT_NE(program, 0u);
    const Target target(g);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        g.glUniform1i(g.glGetUniformLocation(program, "level"), level);
        std::vector<uint32_t> pixels;
        target.draw(&pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const uint32_t expected = 0xFFFF0000u | uint32_t(255 - 51 * level) << 8 | uint32_t(51 * level);
        EXPECT_EQ(pixels, std::vector<uint32_t>(64, expected));
    }
    g.glDeleteProgram(program);
    g.glDeleteTextures(1, &texture);
}

// A cube or cube-array view of some layers of an array samples its faces
// from its first layer on: +x is the view's first layer, -z its sixth, and
// a cube array's cube 1 the six after, also when the view starts within a
// cube of the array and at a level past the first (whose layers follow all
// 14 of the level before). The view was sent as a 2D array, which the
// texture unit read with the direction's third coordinate as the layer; a
// cube array's first layer was then taken in whole cubes (layer 1 read from
// layer 0), and its levels past the first as holding 18 layers.
TEST_F(TextureDescriptors, ACubeViewOfArrayLayersSamplesItsFacesFromItsFirstLayer) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    constexpr int kLayers = 14;
    auto colourOf = [](int layer, int level) {
        return 0xFF000000u | uint32_t(layer + 1) * 0x10u | (level ? 0x800000u : 0u);
    };
    GLuint textures[4] = {};
    g.glGenTextures(4, textures);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, textures[0]);
    g.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 2, GL_RGBA8, 2, 2, kLayers);
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < kLayers; ++k) {
            const int size = 2 >> level;
            const std::vector<uint32_t> layer(size_t(size * size), colourOf(k, level));
            g.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, k, size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                              layer.data());
        }
    g.glTextureView(textures[1], GL_TEXTURE_CUBE_MAP, textures[0], GL_RGBA8, 0, 1, 3, 6);
    g.glTextureView(textures[2], GL_TEXTURE_CUBE_MAP_ARRAY, textures[0], GL_RGBA8, 0, 1, 0, 12);
    g.glTextureView(textures[3], GL_TEXTURE_CUBE_MAP_ARRAY, textures[0], GL_RGBA8, 0, 2, 1, 12);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const Target target(g);
    static const float kDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const char* const kCube =
        "#version 450 core\n"
        "uniform samplerCube faces;\n"
        "uniform vec4 direction;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texture(faces, direction.xyz); }\n";
    static const char* const kCubeArray =
        "#version 450 core\n"
        "uniform samplerCubeArray faces;\n"
        "uniform vec4 direction;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texture(faces, vec4(direction.xyz, 1.0)); }\n";
    struct Case {
        const char* what;
        GLenum target;
        GLuint texture;
        const char* fragment;
        int level;       // sampled (the view's base level), of the array
        int firstLayer;  // of the array, for face 0
    } const cases[] = {
        {"cube at layer 3", GL_TEXTURE_CUBE_MAP, textures[1], kCube, 0, 3},
        {"cube array at layer 0, cube 1", GL_TEXTURE_CUBE_MAP_ARRAY, textures[2], kCubeArray, 0, 6},
        {"cube array at layer 1, cube 1", GL_TEXTURE_CUBE_MAP_ARRAY, textures[3], kCubeArray, 0, 7},
        {"cube array at layer 1, cube 1, level 1", GL_TEXTURE_CUBE_MAP_ARRAY, textures[3], kCubeArray, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.glActiveTexture(GL_TEXTURE1);
        g.glBindTexture(c.target, c.texture);
        g.glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(c.target, GL_TEXTURE_BASE_LEVEL, c.level);
        g.glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const GLuint program = g.program(c.fragment);
        g.glUniform1i(g.glGetUniformLocation(program, "faces"), 1);
        for (int face = 0; face < 6; ++face) {
            const float* d = kDirections[face];
            g.glUniform4f(g.glGetUniformLocation(program, "direction"), d[0], d[1], d[2], 0.0f);
            std::vector<uint32_t> pixels;
            target.draw(&pixels);
            EXPECT_EQ(pixels[27], colourOf(c.firstLayer + face, c.level)) << "face " << face;
        }
        g.glDeleteProgram(program);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    g.glDeleteTextures(4, textures);
}

}  // namespace
