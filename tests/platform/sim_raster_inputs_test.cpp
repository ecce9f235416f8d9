// The simulated GPU's rasterizer gives a pixel's inputs the same bits
// whichever road it takes: a draw whose inputs are all attributes
// interpolated with the weights alone (perspective and linear), 1 / w and the
// window position takes the short one (a quad's four pixels at once, two to a
// register, or with quads apart each pixel alone); the same draw with one more
// input of another kind (the face, into a register the code never reads)
// takes the general one.
// Triangles with unequal w at their corners, into a float target, so that
// every bit of the interpolation shows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

constexpr uint32_t kWidth = 61, kHeight = 47;
constexpr uint32_t kFloatRgba = 4;  // R32G32B32A32_FLOAT

struct Drawn {
    std::vector<uint8_t> pixels;
    uint64_t passed = 0;
};

struct Window {
    bool invert = false, centreInteger = false;
};

Drawn draw(const std::vector<simgpu::SimVertexOut>& triangles, const std::vector<simgpu::SimPixelInput>& inputs,
           Window window, bool quadsApart) {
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
    s.fragCoordInvert = window.invert;
    s.fragCoordHeight = kHeight;
    s.pixelCenterInteger = window.centreInteger;
    uint64_t budget = ~0ull;
    std::string message;
    simgpu::simSetQuadsApart(quadsApart);
    EXPECT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Triangles, triangles.data(), uint32_t(triangles.size()),
                                     budget, message, &run.passed))
        << message;
    simgpu::simSetQuadsApart(false);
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
    using simgpu::SimInterpolation;
    using simgpu::SimPixelInput;
    // Each case: the kind of input into r0-r3 (an attribute's component of
    // the same place, the window position's), their interpolation, the
    // window's origin and centres.
    struct Case {
        SimPixelInput::Kind kind[4];
        uint32_t component[4];
        SimInterpolation interpolation[4];
        Window window;
    };
    const SimPixelInput::Kind A = SimPixelInput::Attribute, F = SimPixelInput::FragCoord;
    const SimInterpolation P = SimInterpolation::Perspective, L = SimInterpolation::Linear;
    const Case cases[] = {
        {{A, A, A, A}, {0, 1, 2, 3}, {P, P, P, P}, {}},
        {{A, A, A, A}, {0, 1, 2, 3}, {L, P, L, P}, {}},
        {{F, F, F, F}, {0, 1, 2, 3}, {P, P, P, P}, {}},
        {{F, A, F, F}, {1, 1, 0, 2}, {L, P, L, L}, {true, false}},
        {{F, F, A, F}, {0, 1, 2, 3}, {L, L, L, L}, {false, true}},
        {{F, F, F, A}, {3, 0, 1, 3}, {L, L, L, P}, {true, true}},
    };
    for (const Case& c : cases) {
        std::vector<SimPixelInput> inputs;
        for (uint32_t k = 0; k < 4; ++k) {
            SimPixelInput in;
            in.kind = c.kind[k];
            in.reg = k;
            in.slot = 1;
            in.component = c.component[k];
            in.interpolation = c.interpolation[k];
            inputs.push_back(in);
        }
        SimPixelInput w;
        w.kind = SimPixelInput::InverseW;
        w.reg = 7;
        inputs.push_back(w);
        const Drawn plain = draw(triangles, inputs, c.window, false);
        const Drawn apart = draw(triangles, inputs, c.window, true);
        SimPixelInput face;
        face.kind = SimPixelInput::FrontFacing;
        face.reg = 20;
        inputs.push_back(face);
        const Drawn general = draw(triangles, inputs, c.window, false);
        const size_t at = size_t(&c - cases);
        EXPECT_GT(plain.passed, uint64_t(kWidth) * kHeight / 4) << "case " << at << ": too little covered";
        EXPECT_EQ(plain.passed, general.passed) << "case " << at;
        EXPECT_EQ(apart.passed, general.passed) << "case " << at;
        size_t differing = 0, differingApart = 0;
        for (size_t i = 0; i < plain.pixels.size(); i += 4) {
            differing += std::memcmp(&plain.pixels[i], &general.pixels[i], 4) != 0;
            differingApart += std::memcmp(&apart.pixels[i], &general.pixels[i], 4) != 0;
        }
        EXPECT_EQ(differing, 0u) << "case " << at << ": channels that differ, four pixels at once";
        EXPECT_EQ(differingApart, 0u) << "case " << at << ": channels that differ, quads apart";
    }
}

}  // namespace
