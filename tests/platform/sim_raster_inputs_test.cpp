// The simulated GPU's rasterizer gives a pixel's inputs the same bits
// whichever road it takes: a draw whose inputs are all attributes
// interpolated with the weights alone (perspective and linear), 1 / w and the
// window position takes the short one (a quad's four pixels at once, two to a
// register, or with quads apart each pixel alone); the same draw with one more
// input of another kind (the face, into a register the code never reads)
// takes the general one.
// Triangles with unequal w at their corners, into a float target, so that
// every bit of the interpolation shows. A point's square drawn as one gives
// the pixels, inputs and count of the two triangles it stands for (those
// quads apart draw). A polygon's triangles that name their corners by
// place give what the same corners copied give.
#include <gtest/gtest.h>

#include <cmath>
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

// order, when given, names the triangles' corners among `triangles`.
Drawn draw(const std::vector<simgpu::SimVertexOut>& triangles, const std::vector<simgpu::SimPixelInput>& inputs,
           Window window, bool quadsApart, const std::vector<uint32_t>* order = nullptr) {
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
    const uint32_t count = uint32_t(order ? order->size() : triangles.size());
    EXPECT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Triangles, triangles.data(), count, budget, message,
                                     &run.passed, nullptr, 1, nullptr, order ? order->data() : nullptr))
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
    const SimInterpolation P = SimInterpolation::Perspective, L = SimInterpolation::Linear, Fl = SimInterpolation::Flat;
    const Case cases[] = {
        {{A, A, A, A}, {0, 1, 2, 3}, {P, P, P, P}, {}},
        {{A, A, A, A}, {0, 1, 2, 3}, {L, P, L, P}, {}},
        {{F, F, F, F}, {0, 1, 2, 3}, {P, P, P, P}, {}},
        {{F, A, F, F}, {1, 1, 0, 2}, {L, P, L, L}, {true, false}},
        {{F, F, A, F}, {0, 1, 2, 3}, {L, L, L, L}, {false, true}},
        {{F, F, F, A}, {3, 0, 1, 3}, {L, L, L, P}, {true, true}},
        {{A, A, F, A}, {0, 1, 2, 3}, {Fl, P, L, Fl}, {}},
        {{F, A, A, F}, {0, 2, 1, 3}, {L, Fl, Fl, L}, {true, false}},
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

// The triangles of a polygon named by their corners' places among its
// vertices give the bits and count of the same triangles with each
// corner's vertex copied: a fan with the provoking vertex last or first
// (a flat input shows which vertex gives it), quads together and apart.
TEST(SimRasterInputs, CornersNamedByTheirPlacesGiveTheCopiedCornersBits) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-1.1f, 1.1f), w(0.5f, 3.0f), colour(-0.5f, 1.5f);
    std::vector<simgpu::SimVertexOut> polygon;
    for (int i = 0; i < 11; ++i) {
        simgpu::SimVertexOut v;
        const float cw = w(random);
        const float p[4] = {position(random) * cw, position(random) * cw, 0.5f * cw, cw};
        const float c[4] = {colour(random), colour(random), colour(random), colour(random)};
        std::memcpy(v.position, p, sizeof p);
        v.slots.resize(8);
        std::memcpy(&v.slots[0], p, sizeof p);
        std::memcpy(&v.slots[4], c, sizeof c);
        polygon.push_back(v);
    }
    using simgpu::SimInterpolation;
    using simgpu::SimPixelInput;
    std::vector<SimPixelInput> inputs;
    const SimInterpolation modes[4] = {SimInterpolation::Perspective, SimInterpolation::Flat, SimInterpolation::Linear,
                                       SimInterpolation::Flat};
    for (uint32_t k = 0; k < 4; ++k) {
        SimPixelInput in;
        in.reg = k;
        in.slot = 1;
        in.component = k;
        in.interpolation = modes[k];
        inputs.push_back(in);
    }
    for (const bool last : {true, false})
        for (const bool apart : {false, true}) {
            std::vector<uint32_t> order;
            for (uint32_t i = 1; i + 1 < polygon.size(); ++i)
                last ? order.insert(order.end(), {i, i + 1, 0}) : order.insert(order.end(), {0, i, i + 1});
            std::vector<simgpu::SimVertexOut> copied;
            for (const uint32_t i : order) copied.push_back(polygon[i]);
            const Drawn named = draw(polygon, inputs, {}, apart, &order);
            const Drawn copies = draw(copied, inputs, {}, apart);
            EXPECT_GT(copies.passed, 0u);
            EXPECT_EQ(named.passed, copies.passed) << "provoking last " << last << ", quads apart " << apart;
            EXPECT_TRUE(named.pixels == copies.pixels) << "provoking last " << last << ", quads apart " << apart;
        }
}

// Points of the sizes and at the places of the table (centres on pixel
// centres, on pixel edges, between them), each point's size its own or the
// state's, the point coordinate's origin either way: the square drawn as
// one (quads together) and as two triangles (quads apart) give the same
// bits at every pixel and the same count.
TEST(SimRasterInputs, APointsSquareGivesItsTwoTrianglesBits) {
    using simgpu::SimInterpolation;
    using simgpu::SimPixelInput;
    struct Case {
        float size;           // the state's point size
        bool ownSize;         // each point's size from its slot 2 (sizes of the table)
        float at;             // the centres' offset from a pixel's corner, in pixels (< 0: at random)
        bool flip;            // the point coordinate's y from the last row
        bool pointCoord;      // the point coordinate into r0 and r1, else the window position
        bool halves = false;  // colours and w whose products lie half way between floats
    };
    const Case cases[] = {
        {1.0f, false, 0.5f, false, true},       {1.0f, false, 0.0f, false, true},
        {1.0f, false, 0.25f, true, false},      {2.0f, false, 0.0f, true, true},
        {2.0f, false, 0.5f, false, false},      {3.0f, false, 0.5f, false, true},
        {4.25f, false, -1.0f, true, true},      {0.5f, false, 0.5f, false, true},
        {7.0f, false, 0.0f, false, false},      {1.0f, true, -1.0f, false, true},
        {1.0f, true, 0.5f, true, true},         {1.0f, true, 0.0f, false, false},
        {1.0f, false, 0.5f, false, true, true}, {3.0f, true, -1.0f, true, false, true},
    };
    const float ownSizes[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 5.0f, 0.25f, 6.5f};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), w(0.3f, 4.0f), colour(-0.5f, 1.5f);
    for (const Case& c : cases) {
        const size_t at = size_t(&c - cases);
        std::vector<simgpu::SimVertexOut> points;
        for (int i = 0; i < 90; ++i) {
            // A window position, then clip space: the position times w.
            const float offset = c.at >= 0.0f ? c.at : unit(random);
            const float x = std::floor(unit(random) * kWidth) + offset, y = std::floor(unit(random) * kHeight) + offset;
            // With halves, 1 / w is 1.25 and each colour 1 + 2^-22 times a
            // power of two: their product needs one bit past a float's.
            const float cw = c.halves ? 0.8f : w(random);
            const float p[4] = {(x / (kWidth / 2.0f) - 1.0f) * cw, (y / (kHeight / 2.0f) - 1.0f) * cw, 0.25f * cw, cw};
            float col[4] = {colour(random), colour(random), colour(random), colour(random)};
            if (c.halves)
                for (int k = 0; k < 4; ++k) col[k] = std::ldexp(1.0f + std::ldexp(1.0f, -22), -(i + k) % 3);
            simgpu::SimVertexOut v;
            std::memcpy(v.position, p, sizeof p);
            v.slots.resize(12);
            std::memcpy(&v.slots[0], p, sizeof p);
            std::memcpy(&v.slots[4], col, sizeof col);
            const float size = ownSizes[i % 8];
            std::memcpy(&v.slots[8], &size, sizeof size);
            points.push_back(v);
        }
        std::vector<SimPixelInput> inputs;
        for (uint32_t k = 0; k < 4; ++k) {
            SimPixelInput in;
            in.reg = k;
            in.slot = 1;
            in.component = k;
            in.interpolation = k == 3 ? SimInterpolation::Linear : SimInterpolation::Perspective;
            if (k < 2) {
                in.kind = c.pointCoord ? SimPixelInput::PointCoord : SimPixelInput::FragCoord;
                in.component = k;
            }
            inputs.push_back(in);
        }
        SimPixelInput inverseW;
        inverseW.kind = SimPixelInput::InverseW;
        inverseW.reg = 7;
        inputs.push_back(inverseW);
        Drawn drawn[2];
        for (int apart = 0; apart < 2; ++apart) {
            Drawn& run = drawn[apart];
            run.pixels.assign(size_t(kWidth) * kHeight * 16, 0);
            simgpu::SimDrawState s;
            s.scale[0] = s.offset[0] = float(kWidth) / 2.0f;
            s.scale[1] = s.offset[1] = float(kHeight) / 2.0f;
            s.targets[0].enabled = true;
            s.targets[0].surface = {run.pixels.data(), run.pixels.size(), 128, kWidth, kHeight, false, kFloatRgba};
            s.code = reinterpret_cast<const uint8_t*>(kPassColour);
            s.codeWords = sizeof kPassColour / 16;
            s.inputs = inputs;
            s.pointSize = c.size;
            s.pointSizeSlot = c.ownSize ? 2 : -1;
            s.pointCoordFlip = c.flip;
            s.fragCoordHeight = kHeight;
            uint64_t budget = ~0ull;
            std::string message;
            simgpu::simSetQuadsApart(apart != 0);
            EXPECT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Points, points.data(), uint32_t(points.size()),
                                             budget, message, &run.passed))
                << message;
            simgpu::simSetQuadsApart(false);
        }
        EXPECT_GT(drawn[0].passed, uint64_t(points.size()) / 2) << "case " << at << ": too little covered";
        EXPECT_EQ(drawn[0].passed, drawn[1].passed) << "case " << at;
        size_t differing = 0;
        for (size_t i = 0; i < drawn[0].pixels.size(); i += 4)
            differing += std::memcmp(&drawn[0].pixels[i], &drawn[1].pixels[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << "case " << at << ": channels that differ";
    }
}

}  // namespace
