// The simulated GPU's rasterizer loads the inputs of a triangle's quads
// straight into the lanes that run them side by side, and writes a colour
// whole into a four-byte target at once, blended or not. Each road is
// checked against the plain one on the same triangles: quads apart
// (simSetQuadsApart: each quad's invocations loaded one by one) and a colour
// written one write mask at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "tests/platform/eu_assemble.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

constexpr uint32_t kWidth = 67, kHeight = 45;
constexpr uint32_t kFloatRgba = 4, kRgba8 = 86, kBgra8 = 89;

struct Format {
    uint32_t format, bytes;
};

struct Drawn {
    std::vector<uint8_t> pixels;
    uint64_t passed = 0;
    uint64_t budget = 0;
};

// Triangles of every size (many of a few quads, so that a triangle's last
// quads run fewer than four side by side), unequal w at their corners,
// colours past 0 and 1, and a few whose colours are not numbers.
std::vector<simgpu::SimVertexOut> triangles() {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> position(-1.2f, 1.2f), w(0.3f, 4.0f), colour(-0.5f, 1.5f), size(0.01f, 0.6f);
    std::vector<simgpu::SimVertexOut> out;
    for (int i = 0; i < 90; ++i) {
        const float cx = position(random), cy = position(random), extent = size(random);
        for (int k = 0; k < 3; ++k) {
            simgpu::SimVertexOut v;
            const float cw = w(random);
            const float x = i % 3 == 0 ? position(random) : cx + extent * (position(random) / 1.2f);
            const float y = i % 3 == 0 ? position(random) : cy + extent * (position(random) / 1.2f);
            const float p[4] = {x * cw, y * cw, 0.25f * cw, cw};
            float c[4] = {colour(random), colour(random), colour(random), colour(random)};
            if (i % 17 == 5) c[k % 4] = std::numeric_limits<float>::quiet_NaN();
            if (i % 19 == 7) c[(k + 1) % 4] = std::numeric_limits<float>::infinity();
            std::memcpy(v.position, p, sizeof p);
            v.slots.resize(8);
            std::memcpy(&v.slots[0], p, sizeof p);
            std::memcpy(&v.slots[4], c, sizeof c);
            out.push_back(v);
        }
    }
    return out;
}

simgpu::SimDrawState drawState(std::vector<uint8_t>& pixels, const Format& f) {
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = float(kWidth) / 2.0f;
    s.scale[1] = s.offset[1] = float(kHeight) / 2.0f;
    s.targets[0].enabled = true;
    s.targets[0].surface = {pixels.data(), pixels.size(), 8 * f.bytes, kWidth, kHeight, false, f.format};
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    for (uint32_t c = 0; c < 4; ++c) {
        simgpu::SimPixelInput in;
        in.reg = c;
        in.slot = 1;
        in.component = c;
        in.interpolation = c == 2 ? simgpu::SimInterpolation::Linear : simgpu::SimInterpolation::Perspective;
        s.inputs.push_back(in);
    }
    simgpu::SimPixelInput w;
    w.kind = simgpu::SimPixelInput::InverseW;
    w.reg = 7;
    s.inputs.push_back(w);
    return s;
}

bool rasterize(const simgpu::SimDrawState& s, const std::vector<simgpu::SimVertexOut>& v, Drawn& run) {
    uint64_t budget = ~0ull;
    std::string message;
    const bool ok = simgpu::simRasterize(s, simgpu::SimTopology::Triangles, v.data(), uint32_t(v.size()), budget,
                                         message, &run.passed);
    EXPECT_TRUE(ok) << message;
    run.budget += ~0ull - budget;
    return ok;
}

Drawn draw(const std::vector<simgpu::SimVertexOut>& v, const Format& f, bool quadsApart, bool extraInput = false,
           bool perSample = false) {
    Drawn run;
    // Run once for each sample: four samples a pixel, the inputs at each.
    const uint32_t msaa = perSample ? 2 : 0;
    run.pixels.assign(size_t(kWidth) * kHeight * f.bytes << msaa, 0x5A);
    simgpu::SimDrawState s = drawState(run.pixels, f);
    s.msaa = s.targets[0].surface.msaa = msaa;
    s.multisampleRaster = s.perSample = perSample;
    if (extraInput) {
        // An input of the general kind (the face, into a register the code
        // never reads): the quads' inputs load one pixel at a time.
        simgpu::SimPixelInput face;
        face.kind = simgpu::SimPixelInput::FrontFacing;
        face.reg = 20;
        s.inputs.push_back(face);
    }
    simgpu::simSetQuadsApart(quadsApart);
    rasterize(s, v, run);
    simgpu::simSetQuadsApart(false);
    return run;
}

size_t differing(const Drawn& a, const Drawn& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

TEST(SimRasterLanes, QuadsLoadedIntoLanesDrawWhatQuadsApartDraw) {
    const std::vector<simgpu::SimVertexOut> v = triangles();
    for (const Format& f : {Format{kFloatRgba, 16}, Format{kRgba8, 4}}) {
        for (const bool extra : {false, true}) {
            for (const bool perSample : {false, true}) {
                const Drawn lanes = draw(v, f, false, extra, perSample), apart = draw(v, f, true, extra, perSample);
                const std::string what = "format " + std::to_string(f.format) + (extra ? ", general inputs" : "") +
                                         (perSample ? ", once a sample" : "");
                EXPECT_GT(lanes.passed, uint64_t(kWidth) * kHeight / 2) << "the triangles cover much of the target";
                EXPECT_EQ(lanes.passed, apart.passed) << what;
                EXPECT_EQ(lanes.budget, apart.budget) << what << ": the instructions run";
                EXPECT_EQ(differing(lanes, apart), 0u) << what;
            }
        }
    }
}

// Code that writes its input registers before reading them (the window
// position loaded for a constant colour's code) draws, with the tests made
// before it, what it draws with its inputs loaded quad by quad; so does code
// that reads one of them first.
TEST(SimRasterLanes, CodeThatNeverReadsItsInputsDrawsWhatQuadsApartDraw) {
    const std::vector<simgpu::SimVertexOut> v = triangles();
    const char* const programs[] = {
        "MOVIMM R0, 0x3F000000\nMOVIMM R1, 0x3E800000\nMOVIMM R2, 0x3F400000\nMOVIMM R3, 0x3F800000\n"
        "FMUL R1, R1, R0\nEMITALPHA R3\nEMITCLR.rp3 R0",
        "FMUL R1, R0, R1\nMOVIMM R0, 0x3F000000\nMOVIMM R2, 0x3F400000\nMOVIMM R3, 0x3F800000\n"
        "EMITALPHA R3\nEMITCLR.rp3 R0",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::vector<uint8_t> code = simgpu_test::assemble(program);
        Drawn way[2];
        for (int apart = 0; apart < 2; ++apart) {
            Drawn& run = way[apart];
            run.pixels.assign(size_t(kWidth) * kHeight * 4, 0x5A);
            simgpu::SimDrawState s = drawState(run.pixels, Format{kRgba8, 4});
            s.code = code.data();
            s.codeWords = uint32_t(code.size() / 16);
            s.earlyTests = true;
            s.inputs.clear();
            for (uint32_t c = 0; c < 4; ++c) {
                simgpu::SimPixelInput in;
                in.kind = simgpu::SimPixelInput::FragCoord;
                in.reg = c;
                in.component = c;
                s.inputs.push_back(in);
            }
            simgpu::simSetQuadsApart(apart != 0);
            rasterize(s, v, run);
            simgpu::simSetQuadsApart(false);
        }
        EXPECT_GT(way[0].passed, uint64_t(kWidth) * kHeight / 2) << "the triangles cover much of the target";
        EXPECT_EQ(way[0].passed, way[1].passed);
        EXPECT_EQ(way[0].budget, way[1].budget) << "the instructions run";
        EXPECT_EQ(differing(way[0], way[1]), 0u);
        // The first program's colour where a triangle was drawn.
        size_t constant = 0;
        for (size_t p = 0; p < way[0].pixels.size(); p += 4)
            constant += way[0].pixels[p] == 128 && way[0].pixels[p + 1] == 32 && way[0].pixels[p + 2] == 191 &&
                        way[0].pixels[p + 3] == 255;
        if (program == programs[0]) {
            EXPECT_GT(constant, size_t(kWidth) * kHeight / 2);
        }
    }
}

// A colour written whole into an RGBA8 or BGRA8 target (every channel in
// the write mask: one store of four bytes) against the same triangles drawn
// twice, red, green and blue, then alpha (each channel converted and stored
// alone).
TEST(SimRasterLanes, AColourWrittenWholeGivesTheBytesOfItsChannelsWrittenApart) {
    const std::vector<simgpu::SimVertexOut> v = triangles();
    for (const uint32_t format : {kRgba8, kBgra8}) {
        const Format f{format, 4};
        Drawn whole, apart;
        whole.pixels.assign(size_t(kWidth) * kHeight * 4, 0x5A);
        apart.pixels = whole.pixels;
        ASSERT_TRUE(rasterize(drawState(whole.pixels, f), v, whole));
        for (const uint8_t mask : {uint8_t(0x7), uint8_t(0x8)}) {
            simgpu::SimDrawState s = drawState(apart.pixels, f);
            s.targets[0].writeMask = mask;
            ASSERT_TRUE(rasterize(s, v, apart));
        }
        EXPECT_EQ(differing(whole, apart), 0u) << "format " << format;
        size_t saturated = 0, zero = 0;
        for (uint8_t b : whole.pixels) saturated += b == 255, zero += b == 0;
        EXPECT_GT(saturated, 100u) << "colours past 1 are clamped";
        EXPECT_GT(zero, 100u) << "colours below 0 and NaN write 0";
    }
}

// A colour blended whole into an RGBA8 or BGRA8 target (all four channels
// at once) against the same quad blended red, green and blue, then alpha
// (each channel alone), over a target holding every byte value: every
// factor of the source and the destination, every equation, the alpha
// channel's factors and equation apart from the colour's, colours past 0
// and 1 and not a number, a constant colour past them too.
TEST(SimRasterLanes, AColourBlendedWholeGivesTheBytesOfItsChannelsBlendedApart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One quad over the whole target, its corners' colours apart.
    const float corners[2][4][4] = {
        {{-0.3f, 0.2f, 1.4f, 0.7f}, {1.2f, 0.9f, -0.1f, 0.1f}, {0.5f, 1.6f, 0.3f, -0.4f}, {0.8f, 0.0f, 0.6f, 1.3f}},
        {{nan, 0.4f, 0.6f, 0.5f}, {0.25f, 0.75f, nan, 0.5f}, {0.5f, 0.5f, 0.5f, nan}, {0.1f, 0.9f, 0.3f, 0.6f}}};
    constexpr uint8_t kFactors = 15, kEquations = 5;
    size_t changed = 0, cases = 0;
    for (const uint32_t format : {kRgba8, kBgra8}) {
        const Format f{format, 4};
        for (const auto& colours : corners) {
            std::vector<simgpu::SimVertexOut> v;
            for (int k = 0; k < 4; ++k) {
                const float x = k & 1 ? 1.0f : -1.0f, y = k & 2 ? 1.0f : -1.0f;
                simgpu::SimVertexOut vertex;
                const float p[4] = {x, y, 0.0f, 1.0f};
                std::memcpy(vertex.position, p, sizeof p);
                vertex.slots.resize(8);
                std::memcpy(&vertex.slots[0], p, sizeof p);
                std::memcpy(&vertex.slots[4], colours[k], sizeof colours[k]);
                v.push_back(vertex);
            }
            const std::vector<simgpu::SimVertexOut> quad = {v[0], v[1], v[2], v[2], v[1], v[3]};
            const auto check = [&](uint8_t src, uint8_t dst, uint8_t equation, uint8_t srcAlpha, uint8_t dstAlpha,
                                   uint8_t equationAlpha) {
                Drawn whole, apart;
                whole.pixels.resize(size_t(kWidth) * kHeight * 4);
                for (size_t i = 0; i < whole.pixels.size(); ++i) whole.pixels[i] = uint8_t(i * 37 + i / 251);
                apart.pixels = whole.pixels;
                const std::vector<uint8_t> before = whole.pixels;
                const auto blended = [&](std::vector<uint8_t>& pixels, uint8_t mask) {
                    simgpu::SimDrawState s = drawState(pixels, f);
                    s.targets[0].writeMask = mask;
                    simgpu::SimBlend& b = s.targets[0].blend;
                    b.enable = true;
                    b.srcRgb = src;
                    b.dstRgb = dst;
                    b.equationRgb = equation;
                    b.srcAlpha = srcAlpha;
                    b.dstAlpha = dstAlpha;
                    b.equationAlpha = equationAlpha;
                    const float konst[4] = {0.3f, -0.2f, 1.7f, 0.6f};
                    std::memcpy(s.blendConstant, konst, sizeof konst);
                    return s;
                };
                SCOPED_TRACE(testing::Message()
                             << "format " << format << ", factors " << int(src) << " and " << int(dst) << ", equation "
                             << int(equation) << ", alpha's " << int(srcAlpha) << ", " << int(dstAlpha) << " and "
                             << int(equationAlpha));
                ASSERT_TRUE(rasterize(blended(whole.pixels, 0xF), quad, whole));
                for (const uint8_t mask : {uint8_t(0x7), uint8_t(0x8)})
                    ASSERT_TRUE(rasterize(blended(apart.pixels, mask), quad, apart));
                EXPECT_EQ(differing(whole, apart), 0u);
                changed += whole.pixels != before;
                ++cases;
            };
            for (uint8_t src = 0; src < kFactors; ++src) {
                for (uint8_t dst = 0; dst < kFactors; ++dst) {
                    // The alpha channel's own factors and equation.
                    const uint8_t equation = uint8_t((src + dst) % kEquations);
                    check(src, dst, equation, uint8_t((src + 4) % kFactors), uint8_t((dst + 9) % kFactors),
                          uint8_t((equation + src % 2) % kEquations));
                }
            }
            // Blends whose alpha channel takes the colour's factors and
            // equation: addition (GL_ONE, GL_ONE), its difference both
            // ways, the source's alpha over its complement.
            const uint8_t same[][3] = {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {4, 5, 0}, {2, 8, 0}};
            for (const auto& b : same) check(b[0], b[1], b[2], b[0], b[1], b[2]);
        }
    }
    EXPECT_GT(changed, cases * 3 / 4) << "most blends change the target";
}

// Flat-shaded triangles (every quad of a triangle the same inputs: the
// quads after the first take what it left) and a colour moved through
// private memory by points of one pixel (their quads side by side, each
// pixel's own share of the scratch space), against quads apart.
TEST(SimRasterLanes, FlatTrianglesAndPointsOfPrivateMemoryDrawWhatQuadsApartDraw) {
    // The colour through private memory (each component stored, cleared and
    // read back), then the pass-colour code.
    std::vector<uint8_t> privateCode = simgpu_test::assemble(
        "PM_WR R0, PM[0]\nPM_WR R1, PM[4]\nPM_WR R2, PM[8]\nPM_WR R3, PM[12]\nMOVIMM R0, 0\nMOVIMM R1, 0\n"
        "PM_RD R3, PM[0]\nPM_RD R2, PM[4]\nPM_RD R1, PM[8]\nPM_RD R0, PM[12]");
    const auto* pass = reinterpret_cast<const uint8_t*>(kPassColour);
    privateCode.insert(privateCode.end(), pass, pass + sizeof kPassColour);
    std::vector<simgpu::SimVertexOut> points;
    for (int i = 0; i < 400; ++i) {
        simgpu::SimVertexOut v;
        const float p[4] = {float(i % 23) / 12.0f - 0.95f, float(i / 23) / 9.0f - 0.95f, 0.5f, 1.0f};
        const float c[4] = {float(i) / 400.0f, 0.25f, float(i % 7) / 7.0f, 1.0f - float(i) / 400.0f};
        std::memcpy(v.position, p, sizeof p);
        v.slots.resize(8);
        std::memcpy(&v.slots[0], p, sizeof p);
        std::memcpy(&v.slots[4], c, sizeof c);
        points.push_back(v);
        // A point over another: its colour follows.
        if (i % 5 == 0) points.push_back(v), std::memcpy(&points.back().slots[4], p, sizeof p);
    }
    const Format f{kRgba8, 4};
    for (const bool pointDraw : {false, true}) {
        SCOPED_TRACE(pointDraw ? "points, private memory" : "flat triangles");
        Drawn run[2];
        std::vector<uint8_t> scratch(16 * 16 * 64);
        for (int apart = 0; apart < 2; ++apart) {
            run[apart].pixels.assign(size_t(kWidth) * kHeight * f.bytes, 0x5A);
            simgpu::SimDrawState s = drawState(run[apart].pixels, f);
            if (pointDraw) {
                s.code = privateCode.data();
                s.codeWords = uint32_t(privateCode.size() / 16);
                s.scratch = {scratch.data(), scratch.size()};
                s.privateBytes = 64;
            } else {
                // The colour flat, 1 / w (the one input that differs
                // across a triangle) left out: R7 holds 0.
                s.inputs.pop_back();
                for (simgpu::SimPixelInput& in : s.inputs) in.interpolation = simgpu::SimInterpolation::Flat;
            }
            simgpu::simSetQuadsApart(apart == 1);
            uint64_t budget = ~0ull;
            std::string message;
            const std::vector<simgpu::SimVertexOut> v = pointDraw ? points : triangles();
            EXPECT_TRUE(simgpu::simRasterize(s,
                                             pointDraw ? simgpu::SimTopology::Points : simgpu::SimTopology::Triangles,
                                             v.data(), uint32_t(v.size()), budget, message, &run[apart].passed))
                << message;
            simgpu::simSetQuadsApart(false);
            run[apart].budget = ~0ull - budget;
        }
        EXPECT_GT(run[0].passed, pointDraw ? 400u : uint64_t(kWidth) * kHeight / 2);
        EXPECT_EQ(run[0].passed, run[1].passed);
        // One-pixel points whose code reads no other lane run their pixels
        // four to a quad, without the helpers their own quads would run.
        if (pointDraw)
            EXPECT_LT(run[0].budget, run[1].budget) << "the instructions run";
        else
            EXPECT_EQ(run[0].budget, run[1].budget) << "the instructions run";
        EXPECT_EQ(differing(run[0], run[1]), 0u);
    }
}

// One-pixel points of many colours, each over a pixel of its own or over
// another's, drawn by code that moves a colour through private memory (so
// that the draw stays on one thread) and reads its right-hand neighbour in
// the quad (DEALI) or no other lane: each draws what its own quad gives it,
// quads apart or side by side. Code that reads another lane runs every
// point's quad whole, helpers too; code that reads none runs no helper
// where four points' pixels fill a quad. Points three pixels wide cover
// quads of one pixel among quads of two and four, which wait in turn.
TEST(SimRasterLanes, OnePixelPointsDrawWhatTheirOwnQuadsGiveThem) {
    const auto* pass = reinterpret_cast<const uint8_t*>(kPassColour);
    const auto withPass = [&](const char* text) {
        std::vector<uint8_t> code = simgpu_test::assemble(text);
        code.insert(code.end(), pass, pass + sizeof kPassColour);
        return code;
    };
    const std::vector<uint8_t> privateMemory = withPass("PM_WR R1, PM[0]\nMOVIMM R1, 0\nPM_RD R1, PM[0]");
    // The instructions counted beside those of quads apart.
    enum Count { Same, Fewer, UnderHalf };
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        float size;
        Count count;
    } cases[] = {
        // The red of the pixel to the right in the quad: a point's helper
        // there holds the point's own colour.
        {"neighbour's red", withPass("PM_WR R1, PM[0]\nMOVIMM R1, 0\nPM_RD R1, PM[0]\nDEALI R0, R0, Lane_245, SS_228"),
         1.0f, Same},
        {"private memory", privateMemory, 1.0f, UnderHalf},
        {"private memory, three pixels wide", privateMemory, 3.0f, Fewer},
    };
    std::vector<simgpu::SimVertexOut> points;
    for (int i = 0; i < 700; ++i) {
        simgpu::SimVertexOut v;
        const int at = i % 500;
        const float p[4] = {(float(at % kWidth) + 0.5f) * 2.0f / kWidth - 1.0f,
                            (float(at / kWidth) * 3.0f + 0.5f) * 2.0f / kHeight - 1.0f, 0.5f, 1.0f};
        const float c[4] = {float(i % 251) / 251.0f, float(i % 13) / 13.0f, float(i) / 700.0f, 0.5f};
        std::memcpy(v.position, p, sizeof p);
        v.slots.resize(8);
        std::memcpy(&v.slots[0], p, sizeof p);
        std::memcpy(&v.slots[4], c, sizeof c);
        points.push_back(v);
    }
    const Format f{kRgba8, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn run[2];
        std::vector<uint8_t> scratch(16 * 16 * 64);
        for (int apart = 0; apart < 2; ++apart) {
            run[apart].pixels.assign(size_t(kWidth) * kHeight * f.bytes, 0x5A);
            simgpu::SimDrawState s = drawState(run[apart].pixels, f);
            s.code = c.code.data();
            s.codeWords = uint32_t(c.code.size() / 16);
            s.scratch = {scratch.data(), scratch.size()};
            s.privateBytes = 64;
            s.pointSize = c.size;
            simgpu::simSetQuadsApart(apart == 1);
            uint64_t budget = ~0ull;
            std::string message;
            EXPECT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Points, points.data(), uint32_t(points.size()),
                                             budget, message, &run[apart].passed))
                << message;
            simgpu::simSetQuadsApart(false);
            run[apart].budget = ~0ull - budget;
        }
        EXPECT_GE(run[0].passed, uint64_t(points.size()));
        EXPECT_EQ(run[1].passed, run[0].passed);
        EXPECT_EQ(differing(run[0], run[1]), 0u);
        if (c.count == Same) {
            EXPECT_EQ(run[0].budget, run[1].budget) << "the instructions run";
        }
        if (c.count == Fewer) {
            EXPECT_LT(run[0].budget, run[1].budget) << "the instructions run";
        }
        if (c.count == UnderHalf) {
            EXPECT_LT(run[0].budget, run[1].budget / 2) << "the instructions run";
        }
    }
}

}  // namespace
