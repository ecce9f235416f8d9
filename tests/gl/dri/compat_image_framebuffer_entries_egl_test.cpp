// The texture image, storage, view, buffer, clear, framebuffer,
// renderbuffer and named-texture image commands of a compatibility context,
// called by name through libgbm and EGL. Per area one table of calls runs
// here and on llvmpipe (in the same test): each call's error, the state read
// after it and the texture bytes read back through glGetTexImage must agree.
// The rules where a compatibility context of ours answers otherwise than
// llvmpipe, and what works between glBegin and glEnd, are tables of their
// own.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gl/dri/gl_context.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerRecorder;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glPixelStorei);
    // Texture images.
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glTexSubImage1D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glTexSubImage3D);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glCopyTexSubImage1D);
    GL_PROC1(glCopyTexSubImage2D);
    GL_PROC1(glCopyTexSubImage3D);
    GL_PROC1(glCompressedTexImage2D);
    GL_PROC1(glCompressedTexImage3D);
    GL_PROC1(glCompressedTexSubImage2D);
    GL_PROC1(glGetCompressedTexImage);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glTexBuffer);
    GL_PROC1(glTexImage2DMultisample);
    GL_PROC1(glGetMultisamplefv);
    GL_PROC1(glSampleMaski);
    // Storage, views, buffers, clears.
    GL_PROC1(glTexStorage1D);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTexStorage3D);
    GL_PROC1(glTextureStorage2D);
    GL_PROC1(glTexBufferRange);
    GL_PROC1(glTextureBuffer);
    GL_PROC1(glTextureView);
    GL_PROC1(glInvalidateTexImage);
    GL_PROC1(glInvalidateTexSubImage);
    GL_PROC1(glClearTexImage);
    GL_PROC1(glClearTexSubImage);
    GL_PROC1(glCopyImageSubData);
    GL_PROC1(glBindImageTexture);
    GL_PROC1(glGenBuffers);
    GL_PROC1(glBindBuffer);
    GL_PROC1(glBufferData);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glCreateTextures);
    // Framebuffers and renderbuffers.
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glCreateFramebuffers);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glCheckNamedFramebufferStatus);
    GL_PROC1(glFramebufferTexture1D);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glFramebufferTexture3D);
    GL_PROC1(glFramebufferTexture);
    GL_PROC1(glFramebufferTextureLayer);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glNamedFramebufferRenderbuffer);
    GL_PROC1(glNamedFramebufferTexture);
    GL_PROC1(glGetFramebufferAttachmentParameteriv);
    GL_PROC1(glGetFramebufferParameteriv);
    GL_PROC1(glGetNamedFramebufferParameteriv);
    GL_PROC1(glFramebufferParameteri);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glIsRenderbuffer);
    GL_PROC1(glIsFramebuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glRenderbufferStorageMultisample);
    GL_PROC1(glGetRenderbufferParameteriv);
    GL_PROC1(glGetNamedRenderbufferParameteriv);
    GL_PROC1(glInvalidateFramebuffer);
    GL_PROC1(glInvalidateSubFramebuffer);
    GL_PROC1(glBlitFramebuffer);
    GL_PROC1(glGenerateMipmap);
    GL_PROC1(glGenerateTextureMipmap);
    GL_PROC1(glGetInternalformativ);
    // Named-texture images.
    GL_PROC1(glTextureSubImage2D);
    GL_PROC1(glTextureSubImage3D);
    GL_PROC1(glCompressedTextureSubImage2D);
    GL_PROC1(glCopyTextureSubImage1D);
    GL_PROC1(glCopyTextureSubImage2D);
    GL_PROC1(glCopyTextureSubImage3D);
    GL_PROC1(glTextureStorage2DMultisample);
    GL_PROC1(glGetTextureImage);
    GL_PROC1(glGetTextureSubImage);
    GL_PROC1(glGetCompressedTextureImage);
    GL_PROC1(glGetCompressedTextureSubImage);
    GL_PROC1(glGetnCompressedTexImageARB);
    GL_PROC1(glGetnTexImageARB);

    GLint integer(GLenum pname) const {
        GLint v = -12345;
        glGetIntegerv(pname, &v);
        return v;
    }
    GLuint texture(GLenum target) const {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(target, t);
        return t;
    }
    GLint levelValue(GLenum target, GLint level, GLenum pname) const {
        GLint v = -7;
        glGetTexLevelParameteriv(target, level, pname, &v);
        return v;
    }
    // A framebuffer object with a 16 x 16 RGBA8 colour texture, bound.
    GLuint framebuffer(GLuint* colour) const {
        *colour = texture(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *colour, 0);
        return fbo;
    }
};

PeerRecorder recorder(const Gl& g, PeerValues& out) { return PeerRecorder{g.glGetError, out}; }

// A byte pattern of n bytes.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// ---- Sequences run on both drivers -------------------------------------------------------

void runFramebuffers(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    GLuint rbs[2] = {};
    g.glGenRenderbuffers(-1, rbs);
    r.error();
    g.glGenRenderbuffers(2, rbs);
    g.glBindRenderbuffer(0x1234, rbs[0]);
    r.error();
    g.glBindRenderbuffer(GL_RENDERBUFFER, rbs[0]);
    r.error();
    r.value(g.glIsRenderbuffer(rbs[0]));
    GLint v = -7;
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &v);
    r.value(v);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 64);
    r.error();
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &v);
    r.ruleValue(v, 0);  // a zero width keeps the earlier storage
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, g.integer(GL_MAX_RENDERBUFFER_SIZE) + 1, 4);
    r.error();
    g.glRenderbufferStorage(GL_RENDERBUFFER, 0x1234, 4, 4);
    r.error();
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, -1, 4);
    r.error();
    g.glRenderbufferStorage(0x1234, GL_RGBA8, 4, 4);
    r.error();
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 8);
    r.error();
    for (GLenum pname : {GL_RENDERBUFFER_WIDTH, GL_RENDERBUFFER_HEIGHT, GL_RENDERBUFFER_INTERNAL_FORMAT,
                         GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE}) {
        g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, pname, &v);
        r.value(v);
    }
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, 0x1234, &v);
    r.error();
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, g.integer(GL_MAX_SAMPLES) + 1, GL_RGBA8, 4, 4);
    r.rule(GL_INVALID_VALUE);  // more samples than the format has
    g.glBindRenderbuffer(GL_RENDERBUFFER, rbs[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 8);
    r.error();
    g.glGetNamedRenderbufferParameteriv(rbs[1], GL_RENDERBUFFER_STENCIL_SIZE, &v);
    r.value(v);
    g.glGetNamedRenderbufferParameteriv(9999, GL_RENDERBUFFER_WIDTH, &v);
    r.error();
    g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &v);
    r.error();

    // Attachments.
    GLuint colour = 0;
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    r.error();
    const GLuint fbo = g.framebuffer(&colour);
    r.value(g.glIsFramebuffer(fbo));
    g.glFramebufferTexture2D(0x1234, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    r.error();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT9, GL_TEXTURE_2D, colour, 0);
    r.error();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, 0x1234, GL_TEXTURE_2D, colour, 0);
    r.error();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 9999, 0);
    r.error();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_3D, colour, 0);
    r.rule(GL_INVALID_ENUM);  // a texture target the command does not take
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour, -1);
    r.error();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_CUBE_MAP_POSITIVE_X, colour, 0);
    r.error();
    const GLuint cube = g.texture(GL_TEXTURE_CUBE_MAP);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        g.glTexImage2D(face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, cube, 0);
    r.error();
    g.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2,
                                            GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &v);
    r.value(v);
    g.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                            &v);
    r.value(v == GLint(colour));
    g.glGetFramebufferAttachmentParameteriv(0x1234, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &v);
    r.error();
    g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, 9999, 0);
    r.error();
    g.glFramebufferTexture1D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_1D, 9999, 0);
    r.error();
    g.glFramebufferTexture1D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, colour, 0);
    r.rule(GL_INVALID_ENUM);
    const GLuint t3 = g.texture(GL_TEXTURE_3D);
    g.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_3D, t3, 0, 2);
    r.error();
    g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, t3, 0, 2);
    r.rule(GL_INVALID_ENUM);
    g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT4, t3, 0, -1);
    r.error();
    g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT4, t3, 0, 3);
    r.error();
    g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT4, colour, 0, 0);
    r.error();
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 9999);
    r.error();
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, 0x1234, rbs[1]);
    r.error();
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbs[1]);
    r.error();
    r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    r.value(g.glCheckFramebufferStatus(0x1234));
    r.error();
    r.value(g.glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER));
    r.value(g.glCheckNamedFramebufferStatus(9999, GL_FRAMEBUFFER));
    r.error();
    g.glNamedFramebufferRenderbuffer(fbo, 0x1234, GL_RENDERBUFFER, rbs[0]);
    r.error();
    g.glNamedFramebufferRenderbuffer(9999, GL_COLOR_ATTACHMENT5, GL_RENDERBUFFER, rbs[0]);
    r.error();
    g.glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT5, 9999, 0);
    r.error();

    // Framebuffer parameters.
    GLuint empty = 0;
    g.glCreateFramebuffers(1, &empty);
    g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, -1);
    r.error();
    g.glFramebufferParameteri(GL_FRAMEBUFFER, 0x1234, 1);
    r.error();
    g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 32);
    r.error();
    g.glGetFramebufferParameteriv(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, &v);
    r.value(v);
    g.glGetFramebufferParameteriv(GL_FRAMEBUFFER, 0x1234, &v);
    r.error();
    g.glGetNamedFramebufferParameteriv(empty, GL_FRAMEBUFFER_DEFAULT_WIDTH, &v);
    r.value(v);
    g.glGetNamedFramebufferParameteriv(9999, GL_FRAMEBUFFER_DEFAULT_WIDTH, &v);
    r.error();

    // Invalidation and blits.
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    g.glInvalidateFramebuffer(0x1234, 2, attachments);
    r.error();
    g.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, attachments);
    r.error();
    g.glInvalidateSubFramebuffer(GL_FRAMEBUFFER, 2, attachments, 0, 0, -1, 4);
    r.error();
    const GLenum badAttachment = 0x1234;
    g.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &badAttachment);
    r.error();

    // Mipmaps.
    g.glGenerateMipmap(GL_TEXTURE_RECTANGLE);
    r.error();
    g.glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    g.glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glBindTexture(GL_TEXTURE_2D, colour);
    g.glGenerateMipmap(GL_TEXTURE_2D);
    r.error();
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &v);
    r.value(v);
    g.glGenerateTextureMipmap(9999);
    r.error();

    // Internal formats.
    GLint samples[4] = {-7, -7, -7, -7};
    g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, samples);
    r.error();
    g.glGetInternalformativ(0x1234, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, samples);
    r.error();
    g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, -1, samples);
    r.error();

    g.glBindFramebuffer(0x1234, 0);
    r.error();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    r.error();
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteFramebuffers(1, &empty);
    g.glDeleteRenderbuffers(2, rbs);
    r.error();
    r.value(g.glIsRenderbuffer(rbs[0]));
    const GLuint textures[] = {colour, cube, t3};
    g.glDeleteTextures(3, textures);
}

class CompatImageFramebufferEntries : public dritest::PeerSequenceTest {};

TEST_F(CompatImageFramebufferEntries, FramebuffersAndRenderbuffersAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runFramebuffers);
}

// A texture with immutable storage keeps its levels: glTexImage2D on it is
// refused (it used to redefine level 0 apart from the storage). A sub-image
// of a 1D array lands in the layer its second offset names, and only there
// (it used to write that many layers past it, outside the level's block).
TEST_F(CompatImageFramebufferEntries, ImmutableLevelsAndArrayLayers) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const GLuint t = g.texture(GL_TEXTURE_2D);
    g.glTexStorage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 8, 8);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << "a proxy has no storage to keep";

    const GLuint array = g.texture(GL_TEXTURE_1D_ARRAY);
    const std::vector<uint8_t> zeros(2 * 3 * 4, 0);
    g.glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    const std::vector<uint8_t> patch = pattern(2 * 4, 100);
    for (GLint layer : {2, 1}) {
        g.glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, layer, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    std::vector<uint8_t> layers(2 * 3 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers.data());
    std::vector<uint8_t> expected(zeros);
    std::copy(patch.begin(), patch.end(), expected.begin() + 8);
    std::copy(patch.begin(), patch.end(), expected.begin() + 16);
    EXPECT_EQ(layers, expected);
    g.glDeleteTextures(1, &t);
    g.glDeleteTextures(1, &array);
}

}  // namespace
