// Texels stored into levels whose fields are narrower than the client's,
// drawn through the simulated GPU and read from the framebuffer, against
// Mesa's llvmpipe in the same run. Values that lie on the level's lattice
// store the same on both. Elsewhere this driver keeps its own rules, which
// GL allows (a conversion to fewer bits may take either neighbour) and
// llvmpipe does not share: a packed field is scaled and truncated, so a
// byte read back from a level and given again can land one step lower
// (piglit's texsubimage-unpack re-uploads what it read back and expects the
// step kept); a 1-bit alpha keeps only the integer part of the alpha; the
// 3_3_2 red and green fields carry a bias into the 4- and 5-bit RGBA
// classes; and unsized GL_RGB given a 3-3-2 type is kept in 5 bits a
// channel, the chip having no 3-3-2 format (piglit's teximage-colors wants
// llvmpipe's values for all of these).
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
};

struct Store {
    const char* what;
    GLint internalFormat;
    GLenum format, type;
    std::vector<uint8_t> texels;  // one row, tightly packed
    // Where the driver's rule and llvmpipe's rounding differ: the framebuffer
    // bytes drawn here (empty: the bytes are recorded and must agree).
    std::vector<uint8_t> ours = {};
};

const std::vector<Store>& stores() {
    static const std::vector<Store> table = {
        // The 4-bit lattice (k x 17) and the 1-bit and 2-bit alphas at 0 and
        // 255 store exactly on both.
        {"RGBA4 from bytes on the lattice",
         GL_RGBA4,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {"RGB5_A1 from bytes, alpha 0 and 255",
         GL_RGB5_A1,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {255, 0, 255, 0, 0, 255, 0, 255}},
        {"RGB10_A2 from bytes, alpha 0 and 255",
         GL_RGB10_A2,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {255, 0, 0, 255, 0, 255, 255, 0}},
        {"3_3_2 fields at 0 and 7 into RGBA4", GL_RGBA4, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {0x00, 0xFF, 0xE0, 0x1C}},

        // 254 / 255 x 15 = 14.94 keeps 14 (238); 16 / 255 x 15 = 0.94 keeps 0.
        {"RGBA4 from bytes between the steps",
         GL_RGBA4,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {254, 16, 136, 255},
         {238, 0, 136, 255}},
        // Alpha 254 and 128 keep their integer part, 0.
        {"RGB5_A1 from bytes, alpha below 1",
         GL_RGB5_A1,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {255, 0, 0, 254, 0, 255, 0, 128},
         {255, 0, 0, 0, 0, 255, 0, 0}},
        // 84 / 255 x 3 = 0.99 keeps 0; 254 / 255 x 3 = 2.99 keeps 2 (170).
        {"RGB10_A2 from bytes, alpha between the steps",
         GL_RGB10_A2,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         {0, 0, 0, 84, 255, 255, 255, 254},
         {0, 0, 0, 0, 255, 255, 255, 170}},
        // RGB5 is kept in 5-6-5. 16 and 8 are what 2/31 and 2/63 read back
        // as; given again they keep 1/31 (8) and 1/63 (4).
        {"RGB5 from bytes read back before", GL_RGB5, GL_RGB, GL_UNSIGNED_BYTE, {16, 8, 0}, {8, 4, 0, 255}},
        // 0x6D is red 3, green 3, blue 1: red and green (3 + 0.85) / 7 keep
        // 8/15 (136), blue 1/3 keeps 5/15 (85).
        {"3_3_2 into RGBA4: red and green carry the bias",
         GL_RGBA4,
         GL_RGB,
         GL_UNSIGNED_BYTE_3_3_2,
         {0x6D},
         {136, 136, 85, 255}},
        {"3_3_2 into RGBA2, kept as 4-4-4-4", GL_RGBA2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {0x6D}, {136, 136, 85, 255}},
        // Unsized RGB kept in 5-5-5-1: 3.85 / 7 x 31 keeps 17 (140), 1/3 x
        // 31 keeps 10 (82).
        {"3_3_2 into unsized RGB, kept in 5 bits with the bias",
         GL_RGB,
         GL_RGB,
         GL_UNSIGNED_BYTE_3_3_2,
         {0x6D},
         {140, 140, 82, 255}},
        // 0x63 is red 3, green 4, blue 1 of 2_3_3_REV, which has no bias:
        // 3/7 x 31 keeps 13 (107), 4/7 x 31 keeps 17 (140).
        {"2_3_3_REV into unsized RGB, kept in 5 bits",
         GL_RGB,
         GL_RGB,
         GL_UNSIGNED_BYTE_2_3_3_REV,
         {0x63},
         {107, 140, 82, 255}},
    };
    return table;
}

constexpr int kWidth = 16;

// Bytes per texel of the client rows of the table.
int texelBytes(const Store& s) {
    if (s.type == GL_UNSIGNED_BYTE_3_3_2 || s.type == GL_UNSIGNED_BYTE_2_3_3_REV) return 1;
    return s.format == GL_RGBA ? 4 : 3;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint fbo = 0, colour = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, 1);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kWidth, 1);
    g.glClearColor(0, 0, 0, 0);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Store& s : stores()) {
        const int texels = int(s.texels.size()) / texelBytes(s);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, s.internalFormat, texels, 1, 0, s.format, s.type, s.texels.data());
        rec.error();
        // One framebuffer pixel per texel.
        g.glClear(GL_COLOR_BUFFER_BIT);
        const float right = -1.0f + 2.0f * float(texels) / float(kWidth);
        g.glBegin(GL_QUADS);
        g.glTexCoord2f(0, 0);
        g.glVertex2f(-1, -1);
        g.glTexCoord2f(1, 0);
        g.glVertex2f(right, -1);
        g.glTexCoord2f(1, 1);
        g.glVertex2f(right, 1);
        g.glTexCoord2f(0, 1);
        g.glVertex2f(-1, 1);
        g.glEnd();
        std::vector<uint8_t> drawn(size_t(texels) * 4);
        g.glReadPixels(0, 0, texels, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        rec.error();
        SCOPED_TRACE(s.what);
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (s.ours.empty())
                rec.value(drawn[i]);
            else
                rec.ruleValue(drawn[i], i < s.ours.size() ? s.ours[i] : -1.0);
        }
        g.glDeleteTextures(1, &texture);
    }
    g.glDisable(GL_TEXTURE_2D);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &colour);
}

class PackedTexelStoresPeer : public dritest::PeerSequenceTest {};

TEST_F(PackedTexelStoresPeer, LatticeValuesAgreeAndTheStoreRulesHold) { compareWithLlvmpipe(sequence); }

}  // namespace
