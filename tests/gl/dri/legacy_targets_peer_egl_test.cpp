// Textures of the GL's legacy colour formats (luminance, intensity, alpha,
// luminance-alpha) as colour buffers of a framebuffer object, through libgbm
// and EGL on the simulated GPU, against Mesa's llvmpipe in the same run: the
// first level of each chain is cleared and drawn into, read back with
// glReadPixels as RGBA and as alpha (bytes and floats), the chain's other
// levels generated from it, and it is sampled into an RGBA8 target; every
// number read must agree within one unit (floats scaled to 255), the
// framebuffer status and the errors exactly. A luminance or intensity buffer
// reads back as red, with alpha 1.
#include <GL/gl.h>
#include <GL/glext.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 16;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glColor4f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap);
};

struct FormatCase {
    const char* name;
    GLenum internalFormat;
};

// GL_LUMINANCE8 and the others by value: the core headers leave them out.
const std::vector<FormatCase>& formats() {
    static const std::vector<FormatCase> table = {
        {"LUMINANCE8", 0x8040},
        {"LUMINANCE16", 0x8042},
        {"INTENSITY8", 0x804B},
        {"INTENSITY16", 0x804D},
        {"ALPHA8", 0x803C},
        {"LUMINANCE8_ALPHA8", 0x8045},
        {"LUMINANCE4_ALPHA4", 0x8043},
        {"LUMINANCE of floats", GL_LUMINANCE},
        {"INTENSITY of floats", 0x8049},
        {"ALPHA12", 0x803D},
        {"ALPHA16", 0x803E},
    };
    return table;
}

// A triangle with its edges off the pixel grid and a colour (alpha
// included) a corner, over the left part of the target.
void colouredTriangle(const Gl& g) {
    g.glBegin(GL_TRIANGLES);
    g.glColor4f(1, 0.2f, 0, 0.9f);
    g.glVertex2f(-0.83f, -0.91f);
    g.glColor4f(0.1f, 1, 0, 0.3f);
    g.glVertex2f(0.48f, -0.37f);
    g.glColor4f(0.6f, 0, 1, 0.1f);
    g.glVertex2f(-0.21f, 0.93f);
    g.glEnd();
}

struct Read {
    const char* name;
    GLenum format, type;
    int channels;
};
const Read kTargetReads[] = {
    {"RGBA bytes of the target", GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {"alpha bytes of the target", GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    {"RGBA floats of the target", GL_RGBA, GL_FLOAT, 4},
    {"alpha floats of the target", GL_ALPHA, GL_FLOAT, 1},
};
const Read kSampledRead = {"sampled RGBA bytes", GL_RGBA, GL_UNSIGNED_BYTE, 4};

void readInto(const Gl& g, const Read& r, PeerValues& out) {
    const size_t count = size_t(kSize) * kSize * size_t(r.channels);
    if (r.type == GL_FLOAT) {
        std::vector<float> values(count);
        g.glReadPixels(0, 0, kSize, kSize, r.format, r.type, values.data());
        for (float v : values) out.push_back(double(v) * 255.0);
    } else {
        std::vector<uint8_t> values(count);
        g.glReadPixels(0, 0, kSize, kSize, r.format, r.type, values.data());
        for (uint8_t v : values) out.push_back(v);
    }
    out.push_back(g.glGetError());
}

// One format: its texture cleared and drawn into, read back as RGBA and as
// alpha, then drawn (replacing the fragment colour) into an RGBA8 target.
void runFormat(const Gl& g, const FormatCase& c, PeerValues& out) {
    GLuint texture = 0, fbo = 0, colour = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int level = 0; kSize >> level; ++level)
        g.glTexImage2D(GL_TEXTURE_2D, level, GLint(c.internalFormat), kSize >> level, kSize >> level, 0, GL_RGBA,
                       GL_FLOAT, nullptr);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0.25f, 0.5f, 0.75f, 0.6f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    colouredTriangle(g);
    for (const Read& r : kTargetReads) readInto(g, r, out);
    // The chain built from the drawn level keeps that level.
    g.glGenerateMipmap(GL_TEXTURE_2D);

    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    dritest::texturedRect(g, -1, -1, 1, 1);
    g.glDisable(GL_TEXTURE_2D);
    readInto(g, kSampledRead, out);

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteTextures(1, &texture);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const FormatCase& c : formats()) runFormat(g, c, out);
}

// Where two runs differ, per format: the status and errors exactly, read
// values by more than one. The values of a format, in order: the status,
// then each read of the target, then the sampled read, each read followed
// by its error.
std::vector<std::string> compare(const PeerValues& got, const PeerValues& expected) {
    std::vector<Read> reads(std::begin(kTargetReads), std::end(kTargetReads));
    reads.push_back(kSampledRead);
    const size_t pixels = size_t(kSize) * kSize;
    size_t perCase = 1;
    for (const Read& r : reads) perCase += pixels * size_t(r.channels) + 1;
    if (got.size() != expected.size() || got.size() != perCase * formats().size())
        return {"runs left " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) + " values"};
    std::vector<std::string> problems;
    for (size_t k = 0; k < formats().size(); ++k) {
        const std::string name = formats()[k].name;
        size_t at = k * perCase;
        if (got[at] != expected[at])
            problems.push_back(name + ": framebuffer status " + std::to_string(unsigned(got[at])) + ", llvmpipe's " +
                               std::to_string(unsigned(expected[at])));
        ++at;
        for (const Read& r : reads) {
            const size_t channels = size_t(r.channels);
            int wrong = 0;
            std::string first;
            for (size_t i = 0; i < pixels * channels; ++i, ++at) {
                if (got[at] - expected[at] <= 1 && expected[at] - got[at] <= 1) continue;
                if (!wrong++)
                    first = "pixel (" + std::to_string(i / channels % kSize) + ", " +
                            std::to_string(i / channels / kSize) + ") channel " + std::to_string(i % channels) +
                            " is " + std::to_string(got[at]) + " where llvmpipe has " + std::to_string(expected[at]);
            }
            if (wrong)
                problems.push_back(name + ", " + r.name + ": " + std::to_string(wrong) + " values differ; first " +
                                   first);
            if (got[at] != expected[at])
                problems.push_back(name + ", " + r.name + ": error " + std::to_string(unsigned(got[at])) +
                                   ", llvmpipe's " + std::to_string(unsigned(expected[at])));
            ++at;
        }
    }
    return problems;
}

class LegacyTargetsPeer : public dritest::EglSessionTest {};

TEST_F(LegacyTargetsPeer, LegacyColourBuffersHoldWhatLlvmpipeHolds) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTable(got);
    for (const std::string& problem : compare(got, expected)) ADD_FAILURE() << problem;
}

}  // namespace
