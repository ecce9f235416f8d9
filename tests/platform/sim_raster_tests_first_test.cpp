// The simulated GPU's rasterizer makes the depth and stencil tests of pixel
// code that cannot change them before the code runs, and runs no quad whose
// samples all fail; tests asked for before the code take a quad's depths two
// samples at a time, and a pixel's samples left with no test take the first
// one's colour bytes where they do not depend on what the target held. Each
// case is drawn that way and with the quads apart (simSetQuadsApart: the
// tests at the end of the pipe, after the code, each sample written alone)
// on the same overlapping triangles: the colours, depths, stencil values and
// the occlusion count must agree byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

// A tiled surface smaller than a tile takes its rows in Z order up to the
// power of two of its shorter side: a height of 48 would put rows 32-47 on
// the bytes of rows 0-15, which the bands of a draw spread over three
// threads draw at once.
constexpr uint32_t kWidth = 64, kHeight = 64;
constexpr uint32_t kFloatRgba = 4, kRgba8 = 86, kDepth24 = 134, kDepth16 = 145, kDepthFloat = 119;

// Triangles that overlap many times over, at depths across the range;
// `flat`: each at one depth (its first corner's, the first few at the near
// and far ends and 0 in the window).
std::vector<simgpu::SimVertexOut> triangles(bool flat = false) {
    std::mt19937 random(31);
    std::uniform_real_distribution<float> position(-1.1f, 1.1f), depth(-0.9f, 0.9f), colour(0.0f, 1.0f);
    std::vector<simgpu::SimVertexOut> out;
    for (int i = 0; i < 60; ++i)
        for (int k = 0; k < 3; ++k) {
            simgpu::SimVertexOut v;
            float p[4] = {position(random), position(random), depth(random), 1.0f};
            if (flat && k > 0) p[2] = out[out.size() - k].position[2];
            if (flat && k == 0 && i < 3) p[2] = i == 0 ? -1.0f : i == 1 ? 1.0f : -0.5f;
            const float c[4] = {colour(random), colour(random), colour(random), colour(random)};
            std::memcpy(v.position, p, sizeof p);
            v.slots.resize(8);
            std::memcpy(&v.slots[0], p, sizeof p);
            std::memcpy(&v.slots[4], c, sizeof c);
            out.push_back(v);
        }
    return out;
}

struct Case {
    const char* name;
    uint32_t msaa;
    bool multisampleRaster;
    uint32_t sampleMask;
    uint32_t depthFormat;  // 0: no depth surface
    bool depthTiled;
    uint8_t depthFunc;
    bool depthWrite;
    bool stencil;
    uint8_t stencilFunc, fail, depthFail, depthPass;
    float offsetUnits;
    bool early;  // the tests asked for before the code (both roads make them there)
    // The colour target: RGBA8 or float RGBA, its write mask.
    uint32_t colourFormat = kRgba8;
    uint8_t writeMask = 0xF;
    // The back face's stencil test and operations differ from the front's
    // (the triangles face both ways).
    bool twoFaces = false;
    bool flatDepths = false;  // triangles(true)
    // The code is given no inputs (its registers start at 0): no weights.
    bool noInputs = false;
};

const Case kCases[] = {
    {"depth less, one sample", 0, false, 0xFFFF, kDepth24, true, 1, true, false, 7, 0, 0, 0, 0.0f, false},
    {"depth greater, 16 bits, linear", 0, false, 0xFFFF, kDepth16, false, 4, true, false, 7, 0, 0, 0, 0.0f, false},
    {"depth float, four samples", 2, true, 0xFFFF, kDepthFloat, true, 1, true, false, 7, 0, 0, 0, 0.0f, false},
    {"depth and stencil count, two samples", 1, true, 0xFFFF, kDepth24, true, 3, true, true, 7, 1, 3, 6, 0.0f, false},
    {"stencil equal, four samples, a sample mask", 2, true, 0x5, 0, true, 1, false, true, 2, 5, 0, 3, 0.0f, false},
    {"stencil equal alone, one sample", 0, false, 0xFFFF, 0, true, 1, false, true, 2, 5, 0, 3, 0.0f, false},
    {"depth float and stencil, one sample", 0, false, 0xFFFF, kDepthFloat, true, 6, true, true, 5, 3, 4, 6, 0.0f,
     false},
    {"stencil less, depth not written, offset", 0, false, 0xFFFF, kDepth24, true, 1, false, true, 1, 4, 6, 2, 4.0f,
     false},
    {"depth less, multisample surface rastered as one", 2, false, 0xFFFF, kDepth24, true, 1, true, true, 7, 0, 6, 3,
     0.0f, false},
    {"asked early, two samples", 1, true, 0xFFFF, kDepth24, true, 1, true, true, 7, 0, 6, 3, 0.0f, true},
    {"asked early, one sample, offset", 0, false, 0xFFFF, kDepth16, true, 3, true, false, 7, 0, 0, 0, 2.0f, true},
    {"float colours, four samples", 2, true, 0xFFFF, kDepth24, true, 1, true, false, 7, 0, 0, 0, 0.0f, false,
     kFloatRgba},
    {"float colours in part, two samples", 1, true, 0xFFFF, kDepth24, true, 1, true, false, 7, 0, 0, 0, 0.0f, false,
     kFloatRgba, 0x5},
    {"colours in part, four samples, asked early", 2, true, 0xFFFF, kDepth24, true, 1, true, true, 7, 0, 6, 3, 0.0f,
     true, kRgba8, 0x7},
    {"float colours, no test, four samples", 2, true, 0xFFFF, 0, true, 1, false, false, 7, 0, 0, 0, 0.0f, false,
     kFloatRgba},
    {"faces apart, depth and stencil, one sample", 0, false, 0xFFFF, kDepth24, true, 3, true, true, 6, 7, 2, 5, 0.0f,
     false, kRgba8, 0xF, true},
    {"faces apart, stencil alone, four samples", 2, true, 0xFFFF, 0, true, 1, false, true, 3, 6, 0, 4, 0.0f, false,
     kRgba8, 0xF, true},
    // Stencil bytes that fail and are kept, and triangles of one depth.
    {"failing stencil kept, flat depths, one sample", 0, false, 0xFFFF, kDepth24, true, 1, true, true, 2, 0, 3, 6, 0.0f,
     false, kRgba8, 0xF, false, true},
    {"failing stencil kept, flat 16-bit depths, linear", 0, false, 0xFFFF, kDepth16, false, 4, true, true, 2, 0, 4, 3,
     0.0f, false, kRgba8, 0xF, true, true},
    {"failing stencil kept alone, one sample", 0, false, 0xFFFF, 0, true, 1, false, true, 2, 0, 0, 3, 0.0f, false},
    {"flat float depths, four samples", 2, true, 0xFFFF, kDepthFloat, true, 1, true, true, 2, 0, 3, 6, 0.0f, false,
     kRgba8, 0xF, false, true},
    {"flat float depths, offset, one sample", 0, false, 0xFFFF, kDepthFloat, true, 1, true, false, 7, 0, 0, 0, 3.0f,
     false, kRgba8, 0xF, false, true},
    // Triangles of one depth whose failing depths keep the stencil byte,
    // leave it or have no stencil to keep.
    {"failing flat depths kept, stencil equal, one sample", 0, false, 0xFFFF, kDepth24, true, 1, true, true, 2, 0, 0, 3,
     0.0f, false, kRgba8, 0xF, false, true},
    {"failing flat depths changing the stencil, 16 bits, linear", 0, false, 0xFFFF, kDepth16, false, 4, true, true, 7,
     0, 4, 3, 0.0f, false, kRgba8, 0xF, true, true},
    {"failing flat float depths alone, one sample", 0, false, 0xFFFF, kDepthFloat, true, 3, true, false, 7, 0, 0, 0,
     0.0f, false, kRgba8, 0xF, false, true},
    {"failing flat depths alone, not written, linear", 0, false, 0xFFFF, kDepth24, false, 6, false, false, 7, 0, 0, 0,
     0.0f, false, kRgba8, 0xF, false, true},
    // Code without inputs, its depths worked out only for the tests.
    {"no inputs, depth less, one sample",
     0,
     false,
     0xFFFF,
     kDepth24,
     true,
     1,
     true,
     false,
     7,
     0,
     0,
     0,
     0.0f,
     false,
     kRgba8,
     0xF,
     false,
     false,
     true},
    {"no inputs, depth and stencil, four samples",
     2,
     true,
     0xFFFF,
     kDepth24,
     true,
     3,
     true,
     true,
     7,
     1,
     3,
     6,
     0.0f,
     false,
     kRgba8,
     0xF,
     false,
     false,
     true},
};

struct Drawn {
    std::vector<uint8_t> colours, depths, stencils;
    uint64_t passed = 0;
    uint64_t run = 0;  // the instructions the pixel code ran
};

Drawn draw(const Case& c, const std::vector<simgpu::SimVertexOut>& v, bool quadsApart) {
    Drawn d;
    const uint32_t samples = 1u << c.msaa;
    const uint32_t colourBytes = c.colourFormat == kFloatRgba ? 16 : 4;
    d.colours.resize(size_t(kWidth) * kHeight * colourBytes * samples);
    // Bytes that differ from sample to sample, kept where a write mask
    // leaves them.
    for (size_t i = 0; i < d.colours.size(); ++i) d.colours[i] = uint8_t(i % 251);
    d.depths.assign(size_t(kWidth) * kHeight * 4 * samples, 0);
    d.stencils.assign(size_t(kWidth) * kHeight * samples, 0);
    // Starting depths and stencil values that vary from sample to sample.
    for (size_t i = 0; i < d.stencils.size(); ++i) d.stencils[i] = uint8_t(i * 7 % 5);
    for (size_t i = 0; i < d.depths.size() / 4; ++i) {
        const float f = 0.35f + float(i % 13) / 20.0f;
        const uint32_t word = c.depthFormat == kDepthFloat ? 0 : uint32_t(f * 16777215.0f);
        if (c.depthFormat == kDepthFloat)
            std::memcpy(&d.depths[4 * i], &f, 4);
        else if (c.depthFormat == kDepth16)
            std::memset(&d.depths[4 * i], 0x9A + int(i % 11), 4);
        else
            std::memcpy(&d.depths[4 * i], &word, 4);
    }
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = float(kWidth) / 2.0f;
    s.scale[1] = s.offset[1] = float(kHeight) / 2.0f;
    s.scale[2] = s.offset[2] = 0.5f;
    s.scissor[2] = kWidth - 1;
    s.scissor[3] = kHeight - 1;
    s.msaa = c.msaa;
    s.multisampleRaster = c.multisampleRaster;
    s.sampleMask = c.sampleMask;
    s.targets[0].enabled = true;
    s.targets[0].surface = {
        d.colours.data(), d.colours.size(), 8 * colourBytes, kWidth, kHeight, true, c.colourFormat, c.msaa};
    s.targets[0].writeMask = c.writeMask;
    if (c.depthFormat) {
        const uint32_t bits = c.depthFormat == kDepth16 ? 16 : 32;
        s.depth = {d.depths.data(), d.depths.size(), bits, kWidth, kHeight, c.depthTiled, c.depthFormat, c.msaa};
        s.depthTest = true;
        s.depthWrite = c.depthWrite;
        s.depthFunc = c.depthFunc;
    }
    if (c.stencil) {
        s.stencil = {d.stencils.data(), d.stencils.size(), 8, kWidth, kHeight, true, 0, c.msaa};
        s.stencilTest = true;
        for (simgpu::SimStencilFace* face : {&s.front, &s.back}) {
            face->func = c.stencilFunc;
            face->fail = c.fail;
            face->depthFail = c.depthFail;
            face->depthPass = c.depthPass;
            face->reference = 2;
            face->valueMask = 0x7;
            face->writeMask = 0xFD;
        }
        if (c.twoFaces) {
            s.back.func = uint8_t(c.stencilFunc ^ 4);
            s.back.fail = uint8_t((c.fail + 3) & 7);
            s.back.depthFail = uint8_t((c.depthFail + 5) & 7);
            s.back.depthPass = uint8_t((c.depthPass + 2) & 7);
            s.back.reference = 3;
            s.back.valueMask = 0x6;
            s.back.writeMask = 0x7B;
        }
    }
    s.earlyTests = c.early;
    s.offsetFill = c.offsetUnits != 0.0f;
    s.offsetUnits = c.offsetUnits / 16777216.0f;
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    if (!c.noInputs) addPassColourInputs(s.inputs);
    uint64_t budget = ~0ull;
    std::string message;
    simgpu::simSetQuadsApart(quadsApart);
    const bool ok = simgpu::simRasterize(s, simgpu::SimTopology::Triangles, v.data(), uint32_t(v.size()), budget,
                                         message, &d.passed);
    simgpu::simSetQuadsApart(false);
    EXPECT_TRUE(ok) << c.name << ": " << message;
    d.run = ~0ull - budget;
    return d;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(SimRasterTestsFirst, TestsBeforeTheCodeGiveWhatTestsAfterItGive) {
    const std::vector<simgpu::SimVertexOut> sloped = triangles(), flat = triangles(true);
    for (const Case& c : kCases) {
        const std::vector<simgpu::SimVertexOut>& v = c.flatDepths ? flat : sloped;
        const Drawn first = draw(c, v, false), after = draw(c, v, true);
        const uint64_t samples = uint64_t(kWidth) * kHeight << c.msaa;
        // Many samples pass and many fail, so that both kinds of quad come.
        EXPECT_GT(first.passed, samples / 16) << c.name;
        EXPECT_LT(first.passed, samples * 8) << c.name;
        EXPECT_EQ(first.passed, after.passed) << c.name;
        if (!c.early && (c.depthFormat || c.stencil)) {
            EXPECT_LT(first.run, after.run) << c.name << ": quads that fail every test are not run";
        }
        EXPECT_EQ(differing(first.colours, after.colours), 0u) << c.name;
        EXPECT_EQ(differing(first.depths, after.depths), 0u) << c.name;
        EXPECT_EQ(differing(first.stencils, after.stencils), 0u) << c.name;
    }
}

// What a draw in the process's exit handlers must give: the same draw's
// bytes before the exit.
const Drawn* g_beforeExit = nullptr;

void drawAgainAtExit() {
    const Drawn again = draw(kCases[3], triangles(), false);
    const bool same = again.passed == g_beforeExit->passed && again.colours == g_beforeExit->colours &&
                      again.depths == g_beforeExit->depths && again.stencils == g_beforeExit->stencils;
    std::_Exit(same ? 0 : 3);
}

// The tables the rasterizer keeps from draw to draw outlive the thread's own
// objects, which go before the exit handlers run.
TEST(SimRasterTestsFirstDeathTest, ADrawInAnExitHandlerGivesWhatItGaveBefore) {
    EXPECT_EXIT(
        {
            static const Drawn before = draw(kCases[3], triangles(), false);
            g_beforeExit = &before;
            std::atexit(drawAgainAtExit);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
