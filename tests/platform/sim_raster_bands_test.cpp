// The simulated GPU's rasterizer spread over host threads in bands of rows
// gives what one thread gives: every bit of a float target that sixty
// overlapping triangles blend into (additive blending of floats rounds
// differently in another order, so a pixel that saw its primitives out of
// order shows), the samples passed and the instructions the draw counted.
// A draw that samples a texture in the memory it draws into stays on one
// thread, as does one with too few pixels to pay for the spread; such a
// texture left bound to code that never samples does not keep it there.
// Points spread as triangles do. Code that keeps private memory spreads
// where each band has a piece of the scratch space with a share for every
// lane. A draw whose pixels stop (a sample of a slot with no texture) stops
// with the message of the first pixel in the one thread's order.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "platform/kinterface/sim_threads.h"
#include "tests/platform/eu_assemble.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

constexpr uint32_t kWidth = 131, kHeight = 97;
constexpr uint32_t kFloatRgba = 4;  // R32G32B32A32_FLOAT

struct Drawn {
    std::vector<uint8_t> pixels;
    uint64_t passed = 0, used = 0;
    bool spread = false, ok = false;
    std::string message;
};

// Blended triangles, the same as lines and points of their polygon modes,
// triangles sampling a texture in the target's memory, or with it bound
// but their code not sampling, and triangles whose code keeps an array in
// private memory, in a scratch space with room for a share for every lane
// of each band, or of one band only; triangles sampling a slot that has no
// texture.
enum class Kind {
    Blended,
    BlendedLines,
    BlendedPoints,
    SamplesItsTarget,
    BoundToItsTarget,
    PrivateArray,
    PrivateArrayOneBandsRoom,
    SamplesNothing
};

constexpr uint32_t kPrivateBytes = 256;
constexpr uint32_t kLanes = 4 * simgpu::kEuQuadsTogether;

// The pass-colour code after a loop that fills a private array with the
// red input, word by word, and takes red back from the array's first word:
// a pixel whose share another pixel writes between the two (pixels of two
// bands at once in one share) shows it.
const std::vector<uint8_t>& privateArrayPassColour() {
    static const std::vector<uint8_t> code = [] {
        std::vector<uint8_t> c = simgpu_test::assemble(
            "MOVIMM R10, 0\nMOVIMM R12, 64\nL:\nPM_WR R0, R10\nIADDI R10, R10, 4\nIADDI R12, R12, -1\n"
            "ICMPI_NE P2, R12, 0\n(P2) B VOID, L\nPM_RD R0, PM[0]");
        const auto* pass = reinterpret_cast<const uint8_t*>(kPassColour);
        c.insert(c.end(), pass, pass + sizeof kPassColour);
        return c;
    }();
    return code;
}

// The pass-colour code after a sample of texel (0, 0) that it does not use.
const std::vector<uint8_t>& samplingPassColour() {
    static const std::vector<uint8_t> code = [] {
        std::vector<uint8_t> c = simgpu_test::assemble("MOVIMM R4, 0\nMOVIMM R5, 0\nSAMPLE R8, R4, T0, S0, COORD0");
        const auto* pass = reinterpret_cast<const uint8_t*>(kPassColour);
        c.insert(c.end(), pass, pass + sizeof kPassColour);
        return c;
    }();
    return code;
}

// The vertices drawn as triangles, or as points of six pixels.
Drawn draw(const std::vector<simgpu::SimVertexOut>& triangles, Kind kind, uint32_t threads,
           simgpu::SimTopology topology) {
    simgpu::simSetThreads(threads);
    Drawn run;
    run.pixels.assign(size_t(kWidth) * kHeight * 16, 0);
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = float(kWidth) / 2.0f;
    s.scale[1] = s.offset[1] = float(kHeight) / 2.0f;
    s.targets[0].enabled = true;
    s.targets[0].surface = {run.pixels.data(), run.pixels.size(), 128, kWidth, kHeight, false, kFloatRgba};
    s.targets[0].blend.enable = true;
    s.targets[0].blend.srcRgb = s.targets[0].blend.dstRgb = 1;
    s.targets[0].blend.srcAlpha = s.targets[0].blend.dstAlpha = 1;
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    if (kind == Kind::BlendedLines) s.frontMode = s.backMode = 1;
    if (kind == Kind::BlendedPoints) s.frontMode = s.backMode = 2;
    if (kind == Kind::BlendedLines || kind == Kind::BlendedPoints) s.lineWidth = s.pointSize = 3.0f;
    if (topology == simgpu::SimTopology::Points) s.pointSize = 6.0f;
    if (kind == Kind::SamplesItsTarget || kind == Kind::BoundToItsTarget) {
        simgpu::SimTexture t;
        simgpu::SimTextureLevel level;
        level.surface = s.targets[0].surface;
        level.width = kWidth;
        level.height = kHeight;
        t.levels.push_back(level);
        s.textures.push_back(t);
        s.samplers.resize(1);
    }
    if (kind == Kind::SamplesItsTarget || kind == Kind::SamplesNothing) {
        s.code = samplingPassColour().data();
        s.codeWords = uint32_t(samplingPassColour().size() / 16);
    }
    std::vector<uint8_t> scratch;
    if (kind == Kind::PrivateArray || kind == Kind::PrivateArrayOneBandsRoom) {
        s.code = privateArrayPassColour().data();
        s.codeWords = uint32_t(privateArrayPassColour().size() / 16);
        // Each lane's share a cache line apart, for the four bands of the
        // run on four threads (the same space in the run on one) or one.
        const uint32_t bands = kind == Kind::PrivateArray ? 4 : 1;
        scratch.assign(size_t(bands) * kLanes * (kPrivateBytes + 64), 0);
        s.scratch = {scratch.data(), scratch.size()};
        s.privateBytes = kPrivateBytes;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        simgpu::SimPixelInput in;
        in.reg = c;
        in.slot = 1;
        in.component = c;
        in.interpolation = simgpu::SimInterpolation::Perspective;
        s.inputs.push_back(in);
    }
    simgpu::SimPixelInput w;
    w.kind = simgpu::SimPixelInput::InverseW;
    w.reg = 7;
    s.inputs.push_back(w);
    const uint64_t budget = 1ull << 40, spreadBefore = simgpu::simSpreadRuns();
    uint64_t left = budget;
    run.ok =
        simgpu::simRasterize(s, topology, triangles.data(), uint32_t(triangles.size()), left, run.message, &run.passed);
    run.used = budget - left;
    run.spread = simgpu::simSpreadRuns() != spreadBefore;
    simgpu::simSetThreads(0);
    return run;
}

TEST(SimRasterBands, BandsOverSeveralThreadsGiveTheOneThreadBits) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-1.3f, 1.3f), w(0.4f, 3.0f), colour(-3.0f, 7.0f);
    std::vector<simgpu::SimVertexOut> triangles;
    for (int i = 0; i < 180; ++i) {
        simgpu::SimVertexOut v;
        const float cw = w(random);
        const float p[4] = {position(random) * cw, position(random) * cw, 0.25f * cw, cw};
        const float c[4] = {colour(random) / 3.0f, colour(random) / 7.0f, colour(random) / 11.0f, colour(random)};
        std::memcpy(v.position, p, sizeof p);
        v.slots.resize(8);
        std::memcpy(&v.slots[0], p, sizeof p);
        std::memcpy(&v.slots[4], c, sizeof c);
        triangles.push_back(v);
    }
    // A triangle of a few pixels round the target's centre.
    std::vector<simgpu::SimVertexOut> one(triangles.begin(), triangles.begin() + 3);
    for (simgpu::SimVertexOut& v : one)
        for (int k = 0; k < 2; ++k) v.position[k] *= 0.1f;
    constexpr simgpu::SimTopology kTriangles = simgpu::SimTopology::Triangles, kPoints = simgpu::SimTopology::Points;
    struct Case {
        const char* name;
        Kind kind;
        const std::vector<simgpu::SimVertexOut>* triangles;
        simgpu::SimTopology topology;
        bool spreads, stops = false;
    } cases[] = {
        {"sixty blended triangles", Kind::Blended, &triangles, kTriangles, true},
        {"their lines (polygon mode)", Kind::BlendedLines, &triangles, kTriangles, true},
        {"their points (polygon mode)", Kind::BlendedPoints, &triangles, kTriangles, true},
        {"their vertices as blended points", Kind::Blended, &triangles, kPoints, true},
        {"a texture in the target's memory", Kind::SamplesItsTarget, &triangles, kTriangles, false},
        {"that texture bound, the code not sampling", Kind::BoundToItsTarget, &triangles, kTriangles, true},
        {"one small triangle", Kind::Blended, &one, kTriangles, false},
        {"its three vertices as points", Kind::Blended, &one, kPoints, false},
        {"an array in private memory", Kind::PrivateArray, &triangles, kTriangles, true},
        {"the same in points", Kind::PrivateArray, &triangles, kPoints, true},
        {"the same, the scratch space one band's", Kind::PrivateArrayOneBandsRoom, &triangles, kTriangles, false},
        {"a sample of a slot with no texture", Kind::SamplesNothing, &triangles, kTriangles, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn single = draw(*c.triangles, c.kind, 1, c.topology);
        const Drawn bands = draw(*c.triangles, c.kind, 4, c.topology);
        EXPECT_FALSE(single.spread);
        EXPECT_EQ(bands.spread, c.spreads);
        EXPECT_EQ(single.ok, !c.stops) << single.message;
        EXPECT_EQ(bands.ok, single.ok);
        EXPECT_EQ(bands.message, single.message);
        if (c.stops) continue;
        EXPECT_GT(single.passed, 0u);
        EXPECT_EQ(bands.passed, single.passed);
        EXPECT_EQ(bands.used, single.used);
        size_t differing = 0;
        for (size_t i = 0; i < single.pixels.size(); i += 4)
            differing += std::memcmp(&single.pixels[i], &bands.pixels[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << "channels that differ between one thread and four";
    }
}

// Without a count asked for, the threads are the cores the process may run
// on that the machine's load leaves idle: where several are idle, the very
// first draw of the process spreads over more than one. (The count read up
// to a second ago may have seen a load a core or so higher: four idle cores
// are asked for.)
TEST(SimRasterBands, TheDefaultCountIsTheIdleCores) {
    const char* setting = std::getenv("VANTA_SIM_THREADS");
    if (setting && *setting) GTEST_SKIP() << "VANTA_SIM_THREADS sets the count";
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    double load = 0;
    ASSERT_EQ(getloadavg(&load, 1), 1);
    const double idle = std::floor(double(sysconf(_SC_NPROCESSORS_ONLN)) - load);
    const int most = std::min({CPU_COUNT(&set), int(simgpu::kSimMostThreads), int(std::max(1.0, idle))});
    if (most < 4) GTEST_SKIP() << "fewer than four idle cores to spread over (load " << load << ")";
    simgpu::simSetThreads(0);
    EXPECT_GE(simgpu::simThreads(), 2u) << "with " << most << " idle cores";
}

}  // namespace
