// The simulated GPU's rasterizer gives a pixel's inputs the same bits
// whichever road it takes: a draw whose inputs are all attributes
// interpolated with the weights alone (perspective and linear) and 1 / w
// takes the short one (a quad's four pixels at once, two to a register); the
// same draw with one more input of another kind
// (the face, into a register the code never reads) takes the general one.
// Triangles with unequal w at their corners, into a float target, so that
// every bit of the interpolation shows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_raster.h"

namespace {

// The pixel code of the ARB program that moves the colour input to the
// result (as the back end compiles it): colour in r0-r3, 1 / w in r7.
constexpr uint64_t kPassColour[][2] = {
    {0x0000000000000000ull, 0x004004f000000007ull}, {0x0000000300004000ull, 0x800000fd00004000ull},
    {0x0000010300004001ull, 0x0000000000000000ull}, {0x0000020300004002ull, 0x0000000000000000ull},
    {0x0000030300004003ull, 0x8000045300000000ull}, {0x0000055200000001ull, 0x0000000000000000ull},
    {0x0000065200000002ull, 0x0000000000000000ull}, {0x0000075200000003ull, 0x0000000000000000ull},
    {0x0000000000000000ull, 0x070200ec00000007ull}, {0x0000000000000000ull, 0x074e00e900000004ull},
    {0x0000000000000000ull, 0x000200fc00000000ull},
};

constexpr uint32_t kWidth = 61, kHeight = 47;
constexpr uint32_t kFloatRgba = 4;  // R32G32B32A32_FLOAT

struct Drawn {
    std::vector<uint8_t> pixels;
    uint64_t passed = 0;
};

Drawn draw(const std::vector<simgpu::SimVertexOut>& triangles, const std::vector<simgpu::SimPixelInput>& inputs) {
    Drawn run;
    run.pixels.assign(size_t(kWidth) * kHeight * 16, 0);
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = float(kWidth) / 2.0f;
    s.scale[1] = s.offset[1] = float(kHeight) / 2.0f;
    s.targets[0].enabled = true;
    s.targets[0].surface = {run.pixels.data(), run.pixels.size(), 128, kWidth, kHeight, false, kFloatRgba};
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    s.inputs = inputs;
    uint64_t budget = ~0ull;
    std::string message;
    EXPECT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Triangles, triangles.data(), uint32_t(triangles.size()),
                                     budget, message, &run.passed))
        << message;
    return run;
}

TEST(SimRasterInputs, TheShortRoadGivesTheGeneralRoadsBits) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-1.2f, 1.2f), w(0.3f, 4.0f), colour(-0.5f, 1.5f);
    std::vector<simgpu::SimVertexOut> triangles;
    for (int i = 0; i < 60; ++i) {
        simgpu::SimVertexOut v;
        const float cw = w(random);
        // Clip space: the window position times w, inside the view volume
        // or past it (clipped).
        const float p[4] = {position(random) * cw, position(random) * cw, 0.25f * cw, cw};
        const float c[4] = {colour(random), colour(random), colour(random), colour(random)};
        std::memcpy(v.position, p, sizeof p);
        v.slots.resize(8);
        std::memcpy(&v.slots[0], p, sizeof p);
        std::memcpy(&v.slots[4], c, sizeof c);
        triangles.push_back(v);
    }
    const simgpu::SimInterpolation kinds[][4] = {
        {simgpu::SimInterpolation::Perspective, simgpu::SimInterpolation::Perspective,
         simgpu::SimInterpolation::Perspective, simgpu::SimInterpolation::Perspective},
        {simgpu::SimInterpolation::Linear, simgpu::SimInterpolation::Perspective, simgpu::SimInterpolation::Linear,
         simgpu::SimInterpolation::Perspective},
    };
    for (const auto& kind : kinds) {
        std::vector<simgpu::SimPixelInput> inputs;
        for (uint32_t c = 0; c < 4; ++c) {
            simgpu::SimPixelInput in;
            in.reg = c;
            in.slot = 1;
            in.component = c;
            in.interpolation = kind[c];
            inputs.push_back(in);
        }
        simgpu::SimPixelInput w;
        w.kind = simgpu::SimPixelInput::InverseW;
        w.reg = 7;
        inputs.push_back(w);
        const Drawn plain = draw(triangles, inputs);
        simgpu::SimPixelInput face;
        face.kind = simgpu::SimPixelInput::FrontFacing;
        face.reg = 20;
        inputs.push_back(face);
        const Drawn general = draw(triangles, inputs);
        EXPECT_GT(plain.passed, uint64_t(kWidth) * kHeight / 4) << "the triangles cover a good part of the target";
        EXPECT_EQ(plain.passed, general.passed);
        size_t differing = 0;
        for (size_t i = 0; i < plain.pixels.size(); i += 4)
            differing += std::memcmp(&plain.pixels[i], &general.pixels[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << "channels that differ between the two roads";
    }
}

}  // namespace
