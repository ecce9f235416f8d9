// The texture image, storage, view, buffer, clear, framebuffer,
// renderbuffer and named-texture image commands of a compatibility context,
// called by name through libgbm and EGL. Per area one table of calls runs
// here and on llvmpipe (in the same test): each call's error, the state read
// after it and the texture bytes read back through glGetTexImage must agree.
// The rules where a compatibility context of ours answers otherwise than
// llvmpipe, and what works between glBegin and glEnd, are tables of their
// own.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tests/gl/dri/compat_entry_table.h"

namespace {

using dritest::PeerRecorder;
using dritest::PeerValues;
using dritest::recorder;

struct Gl : dritest::CompatTableGl {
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
    GL_PROC1(glCopyTexImage1D);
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
    GL_PROC1(glReadBuffer);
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

// A byte pattern of n bytes.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// DXT1 blocks: 8 bytes each, the colour pair and the index word of block i
// made from i.
std::vector<uint8_t> dxt1Blocks(size_t blocks) {
    std::vector<uint8_t> bytes(blocks * 8);
    for (size_t i = 0; i < blocks; ++i) {
        const uint8_t b = uint8_t(i * 13 + 1);
        const uint8_t block[8] = {b, uint8_t(b ^ 0x5A), uint8_t(b + 3), 0x10, 0x1B, 0xE4, uint8_t(b * 3), 0x55};
        std::copy(block, block + 8, bytes.begin() + long(i * 8));
    }
    return bytes;
}

// Each byte recorded under the line of the caller.
void recordBytes(PeerRecorder& r, const std::vector<uint8_t>& bytes, int line = __builtin_LINE()) {
    for (uint8_t b : bytes) r.value(b, line);
}

// ---- Sequences run on both drivers -------------------------------------------------------

void runTextureImages(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    const GLuint t2 = g.texture(GL_TEXTURE_2D);
    g.glTexImage2D(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, -1, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, 0x1234, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, 0x1234, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, 0, 0x1234, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    r.value(g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 1 << 20, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    r.value(g.levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    r.value(g.levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    r.value(g.levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT));
    g.glTexImage3D(GL_TEXTURE_3D, -1, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();

    // Bytes in and out: a 4 x 3 image with an unpack row length and
    // alignment, a sub-image over it, read back tight.
    const std::vector<uint8_t> source = pattern(6 * 3 * 4, 11);
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 6);
    g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    r.error();
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const std::vector<uint8_t> patch = pattern(2 * 2 * 4, 200);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 3, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTexSubImage2D(GL_TEXTURE_3D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    std::vector<uint8_t> back(4 * 3 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    r.error();
    recordBytes(r, back);
    std::vector<uint8_t> bgra(4 * 3 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    recordBytes(r, bgra);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, 0x1234, back.data());
    r.error();
    g.glGetTexImage(0x1234, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    r.error();
    g.glGetTexImage(GL_TEXTURE_2D, -1, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    r.error();

    // A 1D array: the layer in the second coordinate.
    const GLuint array1 = g.texture(GL_TEXTURE_1D_ARRAY);
    g.glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    g.glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    std::vector<uint8_t> layers(2 * 3 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers.data());
    recordBytes(r, layers);
    // 3D: a sub-box.
    const GLuint t3 = g.texture(GL_TEXTURE_3D);
    g.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTexSubImage3D(GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    std::vector<uint8_t> box(2 * 2 * 2 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, box.data());
    recordBytes(r, box);

    // Copies from a framebuffer object.
    GLuint colour = 0;
    const GLuint fbo = g.framebuffer(&colour);
    const std::vector<uint8_t> drawn = pattern(16 * 16 * 4, 3);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    const GLuint rect = g.texture(GL_TEXTURE_RECTANGLE);
    g.glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 1, 0, 0, 0, 0, 1, 1);
    r.error();
    g.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 1, 1, 2, 2);
    r.error();
    g.glCopyTexSubImage1D(GL_TEXTURE_2D, -1, 0, 0, 0, 1);
    r.rule(GL_INVALID_VALUE);  // the level before the target
    g.glCopyTexSubImage2D(GL_TEXTURE_3D, 0, 0, 0, 0, 0, 1, 1);
    r.error();
    g.glBindTexture(GL_TEXTURE_3D, t3);
    g.glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 2, 2, 2, 2);
    r.error();
    g.glCopyTexSubImage3D(GL_TEXTURE_3D, -1, 0, 0, 1, 2, 2, 2, 2);
    r.error();
    const GLuint copied = g.texture(GL_TEXTURE_2D);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 3, 4, 2, 0);
    r.error();
    r.value(g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
    std::vector<uint8_t> copyBytes(4 * 2 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copyBytes.data());
    recordBytes(r, copyBytes);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, -1, 2, 0);
    r.error();

    // Compressed images.
    const GLuint dxt = g.texture(GL_TEXTURE_2D);
    const std::vector<uint8_t> blocks = dxt1Blocks(16);
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 16, 0, 100, blocks.data());
    r.error();
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, 128, blocks.data());
    r.error();
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 16, 0, -1, blocks.data());
    r.error();
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 16, 0, 128, blocks.data());
    r.error();
    g.glCompressedTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 16, 0, 128, blocks.data());
    r.error();
    GLint compressedSize = 0;
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedSize);
    r.value(compressedSize);
    std::vector<uint8_t> blocksBack(128, 0xEE);
    g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocksBack.data());
    r.error();
    recordBytes(r, blocksBack);
    g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, blocks.data() + 120);
    r.error();
    g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, blocks.data());
    r.error();
    g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocksBack.data());
    recordBytes(r, blocksBack);
    g.glGetCompressedTexImage(GL_TEXTURE_2D, -1, blocksBack.data());
    r.error();
    g.glBindTexture(GL_TEXTURE_2D, t2);
    g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocksBack.data());
    r.error();
    const GLuint array2 = g.texture(GL_TEXTURE_2D_ARRAY);
    const std::vector<uint8_t> etc(16 * 2, 0x21);
    g.glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 2, 0, 16, etc.data());
    r.error();
    g.glBindTexture(GL_TEXTURE_3D, t3);
    g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 1, 0, 8, etc.data());
    r.rule(GL_INVALID_OPERATION);  // ETC2 only for 2D arrays and cube-map arrays

    // Buffer textures and multisampling.
    const GLuint bufferTexture = g.texture(GL_TEXTURE_BUFFER);
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    g.glBufferData(GL_TEXTURE_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_RGB8, buffer);
    r.error();
    g.glTexBuffer(GL_TEXTURE_2D, GL_R8, buffer);
    r.error();
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_R8, 9999);
    r.error();
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_R8, buffer);
    r.error();
    r.value(g.integer(GL_TEXTURE_BINDING_BUFFER) == GLint(bufferTexture));
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_R8, 0);
    r.error();
    GLfloat position[2] = {-1, -1};
    g.glGetMultisamplefv(GL_SAMPLE_POSITION, 1, position);
    r.error();
    g.glGetMultisamplefv(0x1234, 0, position);
    r.error();
    g.glGetMultisamplefv(GL_SAMPLE_POSITION, 0, position);
    r.error();
    r.value(position[0]);
    g.glSampleMaski(GLuint(g.integer(GL_MAX_SAMPLE_MASK_WORDS)), 1);
    r.error();
    g.glSampleMaski(0, 3);
    r.error();
    g.glTexImage2DMultisample(GL_TEXTURE_2D, 4, GL_RGBA8, 4, 4, GL_TRUE);
    r.error();

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    const GLuint textures[] = {t2, array1, t3, colour, rect, copied, dxt, array2, bufferTexture};
    g.glDeleteTextures(GLsizei(sizeof textures / sizeof textures[0]), textures);
    g.glDeleteBuffers(1, &buffer);
}

void runTextureStorage(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    g.glBindTexture(GL_TEXTURE_2D, 0);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    r.error();
    const GLuint t = g.texture(GL_TEXTURE_2D);
    g.glTexStorage2D(GL_PROXY_TEXTURE_2D, 20, GL_RGBA8, 16, 16);
    r.error();  // more levels than 16 texels have: an error for a proxy too
    g.glTexStorage2D(GL_TEXTURE_2D, 6, GL_RGBA8, 16, 16);
    r.error();
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA, 4, 4);
    r.error();
    g.glTexStorage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4);
    r.error();
    g.glTexStorage2D(GL_TEXTURE_1D, 1, GL_RGBA8, 4, 4);
    r.error();
    g.glTexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16);
    r.error();
    g.glTexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16);
    r.error();
    GLint v = -7;
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &v);
    r.value(v);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    r.error();
    const GLuint t3 = g.texture(GL_TEXTURE_3D);
    g.glTexStorage3D(GL_TEXTURE_3D, 3, GL_RGBA8, 4, 4, 2);
    r.error();
    g.glTexStorage1D(GL_TEXTURE_1D, 1, GL_RGBA8, 0);
    r.rule(GL_INVALID_OPERATION);  // the default 1D texture, refused first

    // Clears: the whole level and a region, read back.
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 128};
    g.glClearTexImage(t, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
    r.error();
    g.glClearTexSubImage(t, 1, 2, 2, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    r.error();
    std::vector<uint8_t> level1(8 * 8 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    recordBytes(r, level1);
    g.glClearTexImage(t, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, red);
    r.error();
    g.glClearTexImage(9999, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    r.error();
    g.glClearTexImage(t3, 1, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    r.error();
    std::vector<uint8_t> level3(2 * 2 * 1 * 4, 0xEE);
    g.glGetTexImage(GL_TEXTURE_3D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level3.data());
    recordBytes(r, level3);

    // Invalidation only checks.
    g.glInvalidateTexImage(0, 0);
    r.error();
    g.glInvalidateTexImage(9999, 0);
    r.error();
    g.glInvalidateTexImage(t, 5);
    r.error();
    g.glInvalidateTexImage(t, 1);
    r.error();
    g.glInvalidateTexSubImage(t, 0, 0, 0, 0, 17, 1, 1);
    r.error();
    g.glInvalidateTexSubImage(t, 0, 0, 0, 0, 16, 16, 1);
    r.error();

    // Buffer textures.
    const GLuint bufferTexture = g.texture(GL_TEXTURE_BUFFER);
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    g.glBufferData(GL_TEXTURE_BUFFER, 512, nullptr, GL_STATIC_DRAW);
    const GLint alignment = g.integer(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT);
    g.glTexBufferRange(GL_TEXTURE_BUFFER, GL_R8, buffer, 1, 16);
    r.error();
    g.glTexBufferRange(GL_TEXTURE_BUFFER, GL_R8, buffer, 0, 0);
    r.error();
    g.glTexBufferRange(GL_TEXTURE_BUFFER, GL_R8, buffer, alignment, 512);
    r.error();
    g.glTexBufferRange(GL_TEXTURE_BUFFER, GL_R8, buffer, alignment, 64);
    r.error();
    g.glTexBufferRange(GL_TEXTURE_2D, GL_R8, buffer, 0, 64);
    r.error();
    g.glTextureBuffer(t, GL_R8, buffer);
    r.rule(GL_INVALID_ENUM);  // a texture of another kind
    g.glTextureBuffer(bufferTexture, GL_R8, 9999);
    r.error();
    g.glTextureBuffer(bufferTexture, GL_RGBA8, buffer);
    r.error();

    // Views.
    GLuint viewName = 0;
    g.glGenTextures(1, &viewName);
    g.glTextureView(0, GL_TEXTURE_2D, t, GL_RGBA8, 0, 1, 0, 1);
    r.error();
    g.glTextureView(t3, GL_TEXTURE_2D, t, GL_RGBA8, 0, 1, 0, 1);
    r.error();
    g.glTextureView(viewName, GL_TEXTURE_2D, 9999, GL_RGBA8, 0, 1, 0, 1);
    r.error();
    g.glTextureView(viewName, GL_TEXTURE_3D, t, GL_RGBA8, 0, 1, 0, 1);
    r.error();
    g.glTextureView(viewName, GL_TEXTURE_2D, t, GL_RGBA8, 1, 9, 0, 1);
    r.error();
    g.glBindTexture(GL_TEXTURE_2D, viewName);
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
    r.value(v);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    recordBytes(r, level1);

    // Image copies.
    g.glCopyImageSubData(t, 0x1234, 1, 0, 0, 0, t3, GL_TEXTURE_3D, 0, 0, 0, 0, 2, 2, 1);
    r.error();
    g.glCopyImageSubData(t, GL_TEXTURE_2D, 1, 0, 0, 0, t3, GL_TEXTURE_3D, 0, 0, 0, 0, -2, 2, 1);
    r.error();
    g.glCopyImageSubData(t, GL_TEXTURE_2D, 1, 1, 1, 0, t3, GL_TEXTURE_3D, 0, 0, 0, 1, 2, 2, 1);
    r.error();
    std::vector<uint8_t> box(4 * 4 * 2 * 4, 0xEE);
    g.glBindTexture(GL_TEXTURE_3D, t3);
    g.glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, box.data());
    recordBytes(r, std::vector<uint8_t>(box.begin() + 64, box.end()));

    // Image units.
    g.glBindImageTexture(GLuint(g.integer(GL_MAX_IMAGE_UNITS)), t, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    r.error();
    g.glBindImageTexture(0, t, -1, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    r.error();
    g.glBindImageTexture(0, t, 0, GL_FALSE, 0, 0x1234, GL_RGBA8);
    r.error();
    g.glBindImageTexture(0, t, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    r.error();

    const GLuint textures[] = {t, t3, bufferTexture, viewName};
    g.glDeleteTextures(4, textures);
    g.glDeleteBuffers(1, &buffer);
}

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
    // A level attached before it is defined: the framebuffer is judged
    // again once the level comes to be.
    {
        const GLuint later = g.texture(GL_TEXTURE_2D);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
        GLuint levelled = 0;
        g.glGenFramebuffers(1, &levelled);
        g.glBindFramebuffer(GL_FRAMEBUFFER, levelled);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, later, 2);
        r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        g.glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        g.glTexImage2D(GL_TEXTURE_2D, 2, GL_DEPTH_COMPONENT24, 8, 8, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        r.error();
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glDeleteFramebuffers(1, &levelled);
        g.glDeleteTextures(1, &later);
    }
    // Without attachments, a default size completes a framebuffer.
    GLuint bare = 0;
    g.glGenFramebuffers(1, &bare);
    g.glBindFramebuffer(GL_FRAMEBUFFER, bare);
    r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 16);
    r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 8);
    r.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    r.error();
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glDeleteFramebuffers(1, &bare);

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
    // The mask, then a depth or stencil bit with another filter than
    // GL_NEAREST, then the filter itself.
    for (const auto& [blitMask, filter] : {std::pair<GLbitfield, GLenum>{0x10, GL_NEAREST},
                                           {GL_DEPTH_BUFFER_BIT, GL_LINEAR},
                                           {GL_COLOR_BUFFER_BIT, 0x1234},
                                           {GL_COLOR_BUFFER_BIT, GL_LINEAR}}) {
        g.glBlitFramebuffer(0, 0, 4, 4, 8, 8, 12, 12, blitMask, filter);
        r.error();
    }
    g.glBlitFramebuffer(0, 0, 4, 4, 8, 8, 12, 12, GL_STENCIL_BUFFER_BIT, 0x1234);
    r.rule(GL_INVALID_OPERATION);  // the stencil bit's filter rule comes before the filter's value

    // Mipmaps.
    g.glGenerateMipmap(GL_TEXTURE_RECTANGLE);
    r.error();
    g.glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    g.glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    r.error();
    g.glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    r.error();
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
    // The counts of an RGBA8 renderbuffer here halve from the context's
    // largest down to 1 (llvmpipe lists its 4 alone).
    const GLint counts = samples[0];
    r.ruleValue(counts >= 1 && counts <= 5, true);
    std::vector<GLint> listed(size_t(counts > 0 && counts <= 5 ? counts : 1), -7);
    g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, GLsizei(listed.size()), listed.data());
    r.ruleValue(listed.front(), g.integer(GL_MAX_SAMPLES));
    r.ruleValue(listed.back(), 1);
    g.glGetInternalformativ(0x1234, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, samples);
    r.error();
    g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, -1, samples);
    r.error();

    g.glBindFramebuffer(0x1234, 0);
    r.error();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    r.error();

    // Names never generated: the bind makes their objects.
    const GLuint unnamedFbo = 901, unnamedRb = 902;
    r.value(g.glIsFramebuffer(unnamedFbo));
    g.glBindFramebuffer(GL_FRAMEBUFFER, unnamedFbo);
    r.error();
    r.value(g.glIsFramebuffer(unnamedFbo));
    r.value(g.integer(GL_FRAMEBUFFER_BINDING));
    g.glBindRenderbuffer(GL_RENDERBUFFER, unnamedRb);
    r.error();
    r.value(g.glIsRenderbuffer(unnamedRb));
    r.value(g.integer(GL_RENDERBUFFER_BINDING));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    g.glDeleteFramebuffers(1, &unnamedFbo);
    g.glDeleteRenderbuffers(1, &unnamedRb);
    r.error();
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteFramebuffers(1, &empty);
    g.glDeleteRenderbuffers(2, rbs);
    r.error();
    r.value(g.glIsRenderbuffer(rbs[0]));
    const GLuint textures[] = {colour, cube, t3};
    g.glDeleteTextures(3, textures);
}

// Blits between two framebuffer objects of 8 x 8 RGBA8 textures: copies
// of the same size, mirrored and offset, a 2 x enlargement without
// filtering; then the blits refused for the framebuffers' contents.
void runBlits(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    GLuint textures[2] = {}, fbos[2] = {};
    const std::vector<uint8_t> source = pattern(8 * 8 * 4, 41);
    for (int i = 0; i < 2; ++i) {
        textures[i] = g.texture(GL_TEXTURE_2D);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       i == 0 ? source.data() : nullptr);
        g.glGenFramebuffers(1, &fbos[i]);
        g.glBindFramebuffer(i == 0 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, fbos[i]);
        g.glFramebufferTexture2D(i == 0 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                 GL_TEXTURE_2D, textures[i], 0);
    }
    r.value(g.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER));
    r.value(g.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    const std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    // The simulated GPU runs the 2D engine's copies, not the 3D engine's
    // draws that mirrored and scaled blits take: their bytes are read only
    // where the copy is the 2D engine's.
    struct Blit {
        GLint src[4], dst[4];
        bool bytes;
    };
    for (const Blit& b : {Blit{{0, 0, 8, 8}, {0, 0, 8, 8}, true}, Blit{{0, 0, 8, 8}, {8, 8, 0, 0}, false},
                          Blit{{1, 2, 5, 6}, {3, 0, 7, 4}, true}, Blit{{2, 2, 6, 6}, {0, 0, 8, 8}, false},
                          Blit{{0, 0, 8, 8}, {0, 8, 8, 0}, false}}) {
        g.glBindTexture(GL_TEXTURE_2D, textures[1]);
        g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
        g.glBlitFramebuffer(b.src[0], b.src[1], b.src[2], b.src[3], b.dst[0], b.dst[1], b.dst[2], b.dst[3],
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        r.error();
        if (!b.bytes) continue;
        std::vector<uint8_t> back(zeros.size(), 0xEE);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        recordBytes(r, back);
    }

    // An integer draw attachment beside a normalised read buffer, even one
    // no draw buffer selects; depth between different formats.
    GLuint extra = 0;
    g.glGenTextures(1, &extra);
    g.glBindTexture(GL_TEXTURE_2D, extra);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 8, 8, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, extra, 0);
    g.glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    r.rule(GL_INVALID_OPERATION);  // every colour attachment counts, selected by a draw buffer or not
    g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    GLuint depths[2] = {};
    g.glGenRenderbuffers(2, depths);
    const GLenum depthFormats[2] = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32F};
    for (int i = 0; i < 2; ++i) {
        g.glBindRenderbuffer(GL_RENDERBUFFER, depths[i]);
        g.glRenderbufferStorage(GL_RENDERBUFFER, depthFormats[i], 8, 8);
        g.glFramebufferRenderbuffer(i == 0 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                    GL_RENDERBUFFER, depths[i]);
    }
    g.glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    r.error();
    g.glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    r.error();
    // The draw framebuffer incomplete.
    g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    g.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    g.glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    r.error();

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(2, fbos);
    g.glDeleteRenderbuffers(2, depths);
    g.glDeleteTextures(2, textures);
    g.glDeleteTextures(1, &extra);
}

// Copies from a framebuffer object whose colour texture was uploaded by
// the CPU into levels that hold bytes of their own: per target the whole
// level is read back after the copy, so the copied region and the texels
// around it both count.
void runCopiesIntoLevels(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    GLuint colour = 0;
    const GLuint fbo = g.framebuffer(&colour);
    const std::vector<uint8_t> drawn = pattern(16 * 16 * 4, 5);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    const std::vector<uint8_t> before = pattern(4 * 4 * 3 * 4, 77);
    struct Copy {
        GLenum target;   // the texture's target
        GLenum image;    // the target the copy and the read-back name
        int dimensions;  // of the copy command
        GLint level, xoffset, yoffset, zoffset, x, y, width, height;
        bool named;  // through glCopyTextureSubImage*
    };
    const Copy copies[] = {
        {GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 0, 1, 2, 0, 3, 4, 2, 2, false},
        {GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 0, 0, 0, 0, 12, 12, 4, 4, false},  // the whole level
        {GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 1, 0, 1, 0, 5, 6, 2, 1, false},    // level 1 of a chain
        {GL_TEXTURE_RECTANGLE, GL_TEXTURE_RECTANGLE, 2, 0, 2, 0, 0, 7, 1, 2, 3, false},
        {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 2, 0, 1, 1, 0, 9, 2, 3, 3, false},
        {GL_TEXTURE_3D, GL_TEXTURE_3D, 3, 0, 0, 1, 1, 4, 4, 3, 2, false},               // slice 1
        {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, 3, 0, 1, 0, 2, 10, 3, 2, 4, false},  // layer 2
        {GL_TEXTURE_1D, GL_TEXTURE_1D, 1, 0, 1, 0, 0, 6, 8, 3, 1, false},
        {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_1D_ARRAY, 2, 0, 1, 1, 0, 2, 5, 2, 2, false},  // rows 1 and 2
        {GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 0, 2, 1, 0, 0, 9, 2, 3, true},
        {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 3, 0, 0, 2, 5, 11, 0, 4, 2, true},  // face 5
        {GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 0, 0, 0, 0, 14, -1, 4, 3, false},  // partly outside the buffer
    };
    for (const Copy& c : copies) {
        const GLuint t = g.texture(c.target);
        switch (c.target) {
        case GL_TEXTURE_1D:
            g.glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
            break;
        case GL_TEXTURE_1D_ARRAY:
            g.glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
            break;
        case GL_TEXTURE_3D:
        case GL_TEXTURE_2D_ARRAY:
            g.glTexImage3D(c.target, 0, GL_RGBA8, 4, 4, c.target == GL_TEXTURE_3D ? 2 : 3, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           before.data());
            break;
        case GL_TEXTURE_CUBE_MAP:
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                g.glTexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
            break;
        default:
            g.glTexImage2D(c.target, 0, GL_RGBA8, 4 << c.level, 4 << c.level, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           c.level ? nullptr : before.data());
            if (c.level) g.glTexImage2D(c.target, 1, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
            break;
        }
        r.error();
        if (c.named && c.dimensions == 3)
            g.glCopyTextureSubImage3D(t, c.level, c.xoffset, c.yoffset, c.zoffset, c.x, c.y, c.width, c.height);
        else if (c.named)
            g.glCopyTextureSubImage2D(t, c.level, c.xoffset, c.yoffset, c.x, c.y, c.width, c.height);
        else if (c.dimensions == 1)
            g.glCopyTexSubImage1D(c.image, c.level, c.xoffset, c.x, c.y, c.width);
        else if (c.dimensions == 2)
            g.glCopyTexSubImage2D(c.image, c.level, c.xoffset, c.yoffset, c.x, c.y, c.width, c.height);
        else
            g.glCopyTexSubImage3D(c.image, c.level, c.xoffset, c.yoffset, c.zoffset, c.x, c.y, c.width, c.height);
        r.error();
        std::vector<uint8_t> back(before.size(), 0xEE);
        g.glGetTexImage(c.image, c.level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        r.error();
        recordBytes(r, back);
        g.glDeleteTextures(1, &t);
    }

    // Levels the copy defines: the whole level comes from the rectangle.
    struct Define {
        GLenum target, image, internalFormat;
        GLint x, y, width, height;
    };
    for (const Define& d : {Define{GL_TEXTURE_2D, GL_TEXTURE_2D, GL_RGBA8, 3, 5, 6, 4},
                            Define{GL_TEXTURE_1D_ARRAY, GL_TEXTURE_1D_ARRAY, GL_RGBA8, 2, 7, 5, 3},
                            Define{GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_RGBA8, 8, 1, 4, 4},
                            Define{GL_TEXTURE_1D, GL_TEXTURE_1D, GL_RGBA8, 1, 9, 7, 1},
                            Define{GL_TEXTURE_2D, GL_TEXTURE_2D, GL_RGB9_E5, 4, 4, 4, 4}}) {
        const GLuint t = g.texture(d.target);
        if (d.target == GL_TEXTURE_1D)
            g.glCopyTexImage1D(d.image, 0, d.internalFormat, d.x, d.y, d.width, 0);
        else
            g.glCopyTexImage2D(d.image, 0, d.internalFormat, d.x, d.y, d.width, d.height, 0);
        r.error();
        std::vector<uint8_t> back(size_t(d.width * d.height * 4), 0xEE);
        g.glGetTexImage(d.image, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        r.error();
        recordBytes(r, back);
        g.glDeleteTextures(1, &t);
    }

    // The read side's rules. Legacy component counts, a cube face that is
    // not square, depth without a depth buffer.
    const GLuint t = g.texture(GL_TEXTURE_2D);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, 3, 0, 0, 4, 4, 0);
    r.error();
    const GLuint cube = g.texture(GL_TEXTURE_CUBE_MAP);
    g.glCopyTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 0, 0, 4, 2, 0);
    r.error();
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, 0, 0, 2, 2, 0);
    r.error();
    // An integer colour attachment feeds integer levels only.
    const GLuint integer = g.texture(GL_TEXTURE_2D);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, integer, 0);
    g.glReadBuffer(GL_COLOR_ATTACHMENT1);
    const GLuint copy = g.texture(GL_TEXTURE_2D);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
    r.error();
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 0, 0, 4, 4, 0);
    r.error();
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
    r.error();
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    g.glBindTexture(GL_TEXTURE_2D, copy);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
    r.error();
    // No read buffer for a colour level.
    g.glReadBuffer(GL_NONE);
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
    r.error();
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    // An incomplete and a multisampled read framebuffer.
    GLuint others[2] = {};
    g.glGenFramebuffers(2, others);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, others[0]);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
    r.error();
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
    r.error();
    GLuint samples = 0;
    g.glGenRenderbuffers(1, &samples);
    g.glBindRenderbuffer(GL_RENDERBUFFER, samples);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 4, 4);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, others[1]);
    g.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, samples);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
    r.error();
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
    r.error();  // a multisampled framebuffer gives no samples to copy
    // An sRGB level from a linear colour buffer.
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 0, 0, 4, 4, 0);
    r.rule(GL_INVALID_OPERATION);  // the encodings of the two sides agree

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteFramebuffers(2, others);
    g.glDeleteRenderbuffers(1, &samples);
    const GLuint textures[] = {colour, t, cube, integer, copy};
    g.glDeleteTextures(GLsizei(sizeof textures / sizeof textures[0]), textures);
}

void runNamedTextureImages(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    GLuint colour = 0;
    const GLuint fbo = g.framebuffer(&colour);
    const std::vector<uint8_t> drawn = pattern(16 * 16 * 4, 9);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());

    const GLuint t = g.texture(GL_TEXTURE_2D);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const std::vector<uint8_t> patch = pattern(2 * 2 * 4, 100);
    g.glTextureSubImage2D(t, 0, 1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTextureSubImage2D(9999, 0, 1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTextureSubImage2D(t, 0, 3, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    const GLuint cube = g.texture(GL_TEXTURE_CUBE_MAP);
    const std::vector<uint8_t> faceBytes = pattern(4 * 4 * 4, 60);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        g.glTexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, faceBytes.data());
    g.glTextureSubImage2D(cube, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    // A cube map's faces are the layers of glTextureSubImage3D and
    // glCopyTextureSubImage3D: zoffset names the face.
    const std::vector<uint8_t> twoFaces = pattern(2 * 2 * 2 * 4, 150);
    g.glTextureSubImage3D(cube, 0, 1, 1, 4, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, twoFaces.data());
    r.error();
    g.glTextureSubImage3D(cube, 0, 1, 1, 2, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch.data());
    r.error();
    g.glTextureSubImage3D(cube, 0, 0, 0, 5, 1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, twoFaces.data());
    r.rule(GL_INVALID_VALUE);  // past the sixth face
    g.glCopyTextureSubImage3D(cube, 0, 0, 1, 3, 4, 4, 2, 2);
    r.error();
    g.glCopyTextureSubImage3D(cube, 0, 0, 0, 6, 4, 4, 1, 1);
    r.rule(GL_INVALID_VALUE);  // there is no seventh face
    std::vector<uint8_t> face(4 * 4 * 4, 0xEE);
    for (GLenum side : {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
                        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}) {
        g.glGetTexImage(side, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
        recordBytes(r, face);
    }

    g.glCopyTextureSubImage2D(t, 0, 0, 0, 4, 4, 1, 2);
    r.error();
    g.glCopyTextureSubImage2D(t, -1, 0, 0, 4, 4, 1, 2);
    r.error();
    g.glCopyTextureSubImage2D(cube, 0, 0, 0, 4, 4, 1, 2);
    r.error();
    g.glCopyTextureSubImage2D(9999, 0, 0, 0, 4, 4, 1, 2);
    r.error();
    std::vector<uint8_t> whole(4 * 4 * 4, 0xEE);
    g.glGetTextureImage(t, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(whole.size()), whole.data());
    r.error();
    g.glGetTextureImage(t, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(whole.size()) - 1, whole.data());
    r.error();
    g.glGetTextureImage(9999, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(whole.size()), whole.data());
    r.error();
    std::vector<uint8_t> region(2 * 2 * 4, 0xEE);
    g.glGetTextureSubImage(t, 0, 1, 1, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(region.size()), region.data());
    r.error();
    recordBytes(r, region);
    g.glGetTextureSubImage(t, 0, 3, 3, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(region.size()), region.data());
    r.error();
    // Negative sizes.
    const GLsizei sizes[][3] = {{-1, 2, 1}, {2, -1, 1}, {2, 2, -1}};
    for (const auto& size : sizes) {
        g.glGetTextureSubImage(t, 0, 0, 0, 0, size[0], size[1], size[2], GL_RGBA, GL_UNSIGNED_BYTE,
                               GLsizei(region.size()), region.data());
        r.error();
    }
    g.glGetnTexImageARB(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(whole.size()) - 1, whole.data());
    r.error();
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glGetnTexImageARB(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(whole.size()), whole.data());
    r.error();

    // A 1D array: the copy's layer is the second offset.
    const GLuint array1 = g.texture(GL_TEXTURE_1D_ARRAY);
    g.glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glCopyTextureSubImage2D(array1, 0, 1, 2, 5, 7, 2, 1);
    r.error();
    const GLuint t1 = g.texture(GL_TEXTURE_1D);
    g.glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glCopyTextureSubImage1D(t1, 0, 1, 3, 3, 2);
    r.error();
    g.glCopyTextureSubImage1D(t, 0, 1, 3, 3, 2);
    r.error();

    // Compressed reads.
    const GLuint dxt = g.texture(GL_TEXTURE_2D);
    const std::vector<uint8_t> blocks = dxt1Blocks(16);
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 16, 0, 128, blocks.data());
    std::vector<uint8_t> blocksBack(128, 0xEE);
    g.glGetCompressedTextureImage(dxt, 0, 127, blocksBack.data());
    r.error();
    g.glGetCompressedTextureImage(dxt, 0, 128, blocksBack.data());
    r.error();
    recordBytes(r, blocksBack);
    g.glGetCompressedTextureImage(t, 0, 128, blocksBack.data());
    r.error();
    g.glGetCompressedTextureImage(dxt, -1, 128, blocksBack.data());
    r.error();
    std::vector<uint8_t> sub(32, 0xEE);
    g.glGetCompressedTextureSubImage(dxt, 0, 4, 4, 0, 8, 8, 1, 32, sub.data());
    r.error();
    recordBytes(r, sub);
    g.glGetCompressedTextureSubImage(dxt, 0, 4, 4, 0, 8, 8, 1, 31, sub.data());
    r.error();
    // Regions off the block edges, or of part blocks short of the level's
    // edge; a part block reaching the edge is taken.
    const GLint offEdges[][4] = {{1, 0, 4, 4}, {0, 2, 4, 4}, {0, 0, 3, 4}, {0, 0, 4, 6}, {12, 12, 4, 4}};
    for (const auto& region : offEdges) {
        g.glGetCompressedTextureSubImage(dxt, 0, region[0], region[1], 0, region[2], region[3], 1, 32, sub.data());
        r.error();
    }
    g.glGetnCompressedTexImageARB(GL_TEXTURE_2D, 0, 64, blocksBack.data());
    r.rule(GL_INVALID_OPERATION);  // the level does not fit
    g.glCompressedTextureSubImage2D(dxt, 0, 4, 4, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, blocks.data());
    r.error();
    g.glCompressedTextureSubImage2D(cube, 0, 0, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, blocks.data());
    r.error();

    // Multisample storage of a named texture.
    g.glTextureStorage2DMultisample(t, 4, GL_RGBA8, 4, 4, GL_TRUE);
    r.error();
    GLuint ms = 0;
    g.glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &ms);
    g.glTextureStorage2DMultisample(ms, 1, GL_RGBA8, 4, 4, GL_TRUE);
    r.error();
    g.glTextureStorage2DMultisample(ms, 1, GL_RGBA8, 4, 4, GL_TRUE);
    r.error();

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    const GLuint textures[] = {colour, t, cube, array1, t1, dxt, ms};
    g.glDeleteTextures(GLsizei(sizeof textures / sizeof textures[0]), textures);
}

// Stencil-index textures of every layered kind keep each layer's values:
// the whole level uploaded at once, one layer replaced, the level read back.
void runStencilLayers(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    struct Kind {
        GLenum target;
        GLsizei width, height, layers;
    } kinds[] = {
        {GL_TEXTURE_1D_ARRAY, 4, 3, 1},
        {GL_TEXTURE_2D_ARRAY, 4, 2, 3},
        {GL_TEXTURE_CUBE_MAP_ARRAY, 2, 2, 6},
    };
    for (const Kind& k : kinds) {
        const GLuint t = g.texture(k.target);
        const size_t count = size_t(k.width) * size_t(k.height) * size_t(k.layers);
        std::vector<uint8_t> values(count);
        for (size_t i = 0; i < count; ++i) values[i] = uint8_t(i * 7 + 1);
        if (k.target == GL_TEXTURE_1D_ARRAY)
            g.glTexImage2D(k.target, 0, GL_STENCIL_INDEX8, k.width, k.height, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                           values.data());
        else
            g.glTexImage3D(k.target, 0, GL_STENCIL_INDEX8, k.width, k.height, k.layers, 0, GL_STENCIL_INDEX,
                           GL_UNSIGNED_BYTE, values.data());
        r.error();
        std::vector<uint8_t> back(count, 0xEE);
        g.glGetTexImage(k.target, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, back.data());
        r.error();
        recordBytes(r, back);
        const std::vector<uint8_t> layer(size_t(k.width) * (k.target == GL_TEXTURE_1D_ARRAY ? 1 : size_t(k.height)),
                                         0x42);
        if (k.target == GL_TEXTURE_1D_ARRAY)
            g.glTexSubImage2D(k.target, 0, 0, 1, k.width, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, layer.data());
        else
            g.glTexSubImage3D(k.target, 0, 0, 0, 1, k.width, k.height, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                              layer.data());
        r.error();
        std::fill(back.begin(), back.end(), 0xEE);
        g.glGetTexImage(k.target, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, back.data());
        r.error();
        recordBytes(r, back);
        g.glDeleteTextures(1, &t);
    }
}

// Faces of a cube map read together through glGetTextureSubImage land one
// pack image apart, the pack state's row length and image height making an
// image larger than the region read.
void runCubeFaceRanges(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    const GLuint cube = g.texture(GL_TEXTURE_CUBE_MAP);
    g.glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, 4, 4);
    for (GLint face = 0; face < 6; ++face) {
        const std::vector<uint8_t> texels = pattern(4 * 4 * 4, uint8_t(face * 40 + 3));
        g.glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels.data());
    }
    r.error();
    struct Pack {
        GLint rowLength, imageHeight;
    } packs[] = {{0, 0}, {5, 0}, {0, 6}, {6, 5}};
    for (const Pack& p : packs) {
        g.glPixelStorei(GL_PACK_ROW_LENGTH, p.rowLength);
        g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, p.imageHeight);
        std::vector<uint8_t> back(6 * 6 * 4 * 3, 0xEE);
        g.glGetTextureSubImage(cube, 0, 1, 1, 1, 3, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(back.size()), back.data());
        r.error();
        recordBytes(r, back);
    }
    g.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    g.glDeleteTextures(1, &cube);
}

class CompatImageFramebufferEntries : public dritest::PeerSequenceTest {};

TEST_F(CompatImageFramebufferEntries, TextureImagesAnswerAsLlvmpipe) { compareWithLlvmpipe(runTextureImages); }

TEST_F(CompatImageFramebufferEntries, StorageViewsBuffersAndClearsAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runTextureStorage);
}

TEST_F(CompatImageFramebufferEntries, FramebuffersAndRenderbuffersAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runFramebuffers);
}

TEST_F(CompatImageFramebufferEntries, StencilIndexLayersReadBackAsLlvmpipe) { compareWithLlvmpipe(runStencilLayers); }

TEST_F(CompatImageFramebufferEntries, CubeFaceRangesReadBackAsLlvmpipe) { compareWithLlvmpipe(runCubeFaceRanges); }

TEST_F(CompatImageFramebufferEntries, BlitsAreCheckedAsLlvmpipe) { compareWithLlvmpipe(runBlits); }

TEST_F(CompatImageFramebufferEntries, CopiesIntoLevelsReadBackAsLlvmpipe) { compareWithLlvmpipe(runCopiesIntoLevels); }

// Copy hooks that decline, as the chip does for copies it cannot make.
int declineCopyTexImage1D(GLContext*, TextureObject*, uint32_t, int32_t, int32_t) { return 0; }
int declineCopyTexImage2D(GLContext*, TextureObject*, uint32_t, uint32_t, int32_t, int32_t) { return 0; }
int declineCopyTexSubImage1D(GLContext*, TextureObject*, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int declineCopyTexSubImage2D(GLContext*, TextureObject*, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t) {
    return 0;
}
int declineCopyTexSubImage3D(GLContext*, TextureObject*, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t) {
    return 0;
}
void declineCopies(GLContext* context) {
    context->hooks.CopyTexImage1D = declineCopyTexImage1D;
    context->hooks.CopyTexImage2D = declineCopyTexImage2D;
    context->hooks.CopyTexSubImage1D = declineCopyTexSubImage1D;
    context->hooks.CopyTexSubImage2D = declineCopyTexSubImage2D;
    context->hooks.CopyTexSubImage3D = declineCopyTexSubImage3D;
}

// Every copy the hardware declines is read from the framebuffer and
// converted into the level on the CPU: the same bytes come back.
TEST_F(CompatImageFramebufferEntries, CopiesTheHardwareDeclinesReadBackAsLlvmpipe) {
    compareWithLlvmpipe(runCopiesIntoLevels, declineCopies);
}

TEST_F(CompatImageFramebufferEntries, NamedTextureImagesAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runNamedTextureImages);
}

// Blocks of each compression family come back from glGetCompressedTexImage
// as they went in: a whole 8 x 8 level, then one block replaced by a
// sub-image at (4, 4).
TEST_F(CompatImageFramebufferEntries, CompressedBlocksReadBackUnchanged) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    struct Family {
        GLenum format;
        size_t blockBytes;
    };
    for (const Family& f : {Family{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8}, Family{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
                            Family{GL_COMPRESSED_RED_RGTC1, 8}, Family{GL_COMPRESSED_SIGNED_RG_RGTC2, 16},
                            Family{GL_COMPRESSED_RGBA_BPTC_UNORM, 16},
                            Family{GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 16}, Family{GL_COMPRESSED_RGB8_ETC2, 8},
                            Family{GL_COMPRESSED_RGBA8_ETC2_EAC, 16}, Family{GL_COMPRESSED_R11_EAC, 8}}) {
        SCOPED_TRACE(f.format);
        const GLuint t = g.texture(GL_TEXTURE_2D);
        const std::vector<uint8_t> blocks = pattern(4 * f.blockBytes, uint8_t(f.format));
        g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, f.format, 8, 8, 0, GLsizei(blocks.size()), blocks.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> back(blocks.size(), 0xEE);
        g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
        EXPECT_EQ(back, blocks);
        const std::vector<uint8_t> block = pattern(f.blockBytes, 0xA5);
        g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 4, f.format, GLsizei(block.size()), block.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> expected(blocks);
        std::copy(block.begin(), block.end(), expected.begin() + long(3 * f.blockBytes));
        g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
        EXPECT_EQ(back, expected);
        g.glDeleteTextures(1, &t);
    }
}

// A level made with a generic compressed format answers the specific
// compressed format it is stored in, or the base format where it is stored
// uncompressed; never the generic format itself.
TEST_F(CompatImageFramebufferEntries, GenericCompressedLevelsAnswerWhatTheyHold) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const struct {
        GLenum generic, format, base;
    } cases[] = {
        {GL_COMPRESSED_ALPHA, GL_ALPHA, GL_ALPHA},
        {GL_COMPRESSED_LUMINANCE, GL_LUMINANCE, GL_LUMINANCE},
        {GL_COMPRESSED_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA},
        {GL_COMPRESSED_INTENSITY, GL_LUMINANCE, GL_INTENSITY},
        {GL_COMPRESSED_RED, GL_RED, GL_RED},
        {GL_COMPRESSED_RG, GL_RG, GL_RG},
        {GL_COMPRESSED_RGB, GL_RGB, GL_RGB},
        {GL_COMPRESSED_RGBA, GL_RGBA, GL_RGBA},
        {GL_COMPRESSED_SRGB, GL_RGB, GL_RGB},
        {GL_COMPRESSED_SRGB_ALPHA, GL_RGBA, GL_RGBA},
        {GL_COMPRESSED_SLUMINANCE, GL_LUMINANCE, GL_LUMINANCE},
        {GL_COMPRESSED_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generic);
        g.texture(GL_TEXTURE_2D);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.generic), 8, 8, 0, c.format, GL_UNSIGNED_BYTE, nullptr);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const GLint reported = g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT);
        const GLint compressed = g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED);
        EXPECT_NE(reported, GLint(c.generic));
        if (compressed) {
            // A specific compressed format (not every one of which the list
            // of formats for general use names): its image is taken as it is.
            const GLint bytes = g.levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
            ASSERT_GT(bytes, 0) << std::hex << reported;
            const std::vector<uint8_t> image(size_t(bytes), 0);
            g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GLenum(reported), 8, 8, 0, bytes, image.data());
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << reported;
        } else {
            EXPECT_EQ(reported, GLint(c.base));
        }
    }
}

// A three-component 32-bit buffer texture is a level of one-component
// texels, three per texel, and follows its buffer's size. A multisample
// image has the next sample count the chip makes (up to the four it takes
// for GL_RGBA8), and a framebuffer that
// holds it is multisampled.
TEST_F(CompatImageFramebufferEntries, BufferAndMultisampleLevels) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    g.glBufferData(GL_TEXTURE_BUFFER, 120, nullptr, GL_STATIC_DRAW);
    const GLuint texture = g.texture(GL_TEXTURE_BUFFER);
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, buffer);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g.levelValue(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_WIDTH), 30);  // 10 texels of three floats
    EXPECT_EQ(g.levelValue(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB32F);
    g.glBufferData(GL_TEXTURE_BUFFER, 240, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(g.levelValue(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_WIDTH), 60);
    g.glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);  // the same buffer in another format
    EXPECT_EQ(g.levelValue(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_WIDTH), 60);
    EXPECT_EQ(g.levelValue(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

    const GLuint multisample = g.texture(GL_TEXTURE_2D_MULTISAMPLE);
    GLuint fbo = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (const auto& [asked, made] : {std::pair<GLsizei, GLint>{3, 4}, {2, 2}, {1, 1}}) {
        g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, asked, GL_RGBA8, 8, 8, GL_TRUE);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(g.levelValue(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES), made) << asked;
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, multisample, 0);
        GLint samples = -1;
        g.glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(samples, made) << asked;
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    const GLuint textures[] = {texture, multisample};
    g.glDeleteTextures(2, textures);
    g.glDeleteBuffers(1, &buffer);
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
