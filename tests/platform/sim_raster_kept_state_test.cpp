// A draw's state kept between the draws of a submission: a draw whose words
// differ from the last one's only in the viewports, the scissor or the
// rasteriser's control word (a viewport change, a multisample or sample
// mask change) takes the kept state with those parts decoded again, any
// other change decodes it all. The same steps through a view that keeps no
// stamps (every draw decoded in full) give the same samples at every step.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

constexpr uint32_t kEu = 3, kSetup = 4, kBackEnd = 6, kPixel = 9, kPixelFront = 22;
constexpr uint32_t kTasfe = 0, kScissorX = 11, kScissorY = 27, kScaleX = 43, kOffsetX = 59, kScaleY = 75, kOffsetY = 91,
                   kScaleZ = 107, kOffsetZ = 123;
constexpr uint32_t kRtAddress = 24, kRtFormat = 48, kRtSize = 49, kRtMisc = 50, kRastCtrl = 0x48, kBlendCtl = 176;
constexpr uint32_t kPsCfg = 0, kPsCode = 0x16, kLinkTargets = 0x21, kLinkMasks = 0x30, kLinkRemap = 0x06;
constexpr uint32_t kSize = 32, kFloatRgba = 4, kFourSamples = 2;
constexpr uint64_t kTargetAddress = 0x100000, kCodeAddress = 0x200000;

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Registers and addresses as a submission's walk keeps them: each block's
// stamp moves when one of its words takes a new value.
class View final : public simgpu::SimPipeView {
public:
    View(bool stamps, std::vector<uint8_t>& target) : stamps_(stamps), target_(target) {}
    void set(uint32_t block, uint32_t reg, uint32_t value) {
        uint32_t& at = regs_[block << 13 | reg];
        if (at != value) ++versions_[block];
        at = value;
    }
    void setAddress(uint32_t block, uint32_t reg, uint64_t address) {
        addresses_[block << 13 | reg] = address;
        ++addressVersions_[block];
    }
    uint32_t reg(uint32_t block, uint32_t reg) const override {
        auto it = regs_.find(block << 13 | reg);
        return it == regs_.end() ? 0 : it->second;
    }
    uint64_t address(uint32_t block, uint32_t reg) const override {
        auto it = addresses_.find(block << 13 | reg);
        return it == addresses_.end() ? 0 : it->second;
    }
    simgpu::EuBuffer memory(uint64_t gpuAddress) const override {
        if (gpuAddress == kTargetAddress) return {target_.data(), target_.size()};
        if (gpuAddress == kCodeAddress)
            return {reinterpret_cast<uint8_t*>(const_cast<uint64_t(*)[2]>(kPassColour)), sizeof kPassColour};
        return {};
    }
    uint64_t stamp(uint32_t block) const override {
        return stamps_ ? 1ull << 40 | (versions_[block & 31] * 2 + addressVersions_[block & 31]) : 0;
    }
    uint64_t addressStamp(uint32_t block) const override {
        return stamps_ ? 1ull << 40 | addressVersions_[block & 31] : 0;
    }

private:
    bool stamps_;
    std::vector<uint8_t>& target_;
    std::map<uint32_t, uint32_t> regs_;
    std::map<uint32_t, uint64_t> addresses_;
    uint64_t versions_[32] = {}, addressVersions_[32] = {};
};

void viewport(View& v, float x, float y, float w, float h) {
    v.set(kSetup, kScaleX, bits(w / 2));
    v.set(kSetup, kOffsetX, bits(x + w / 2));
    v.set(kSetup, kScaleY, bits(h / 2));
    v.set(kSetup, kOffsetY, bits(y + h / 2));
    v.set(kSetup, kScaleZ, bits(0.5f));
    v.set(kSetup, kOffsetZ, bits(0.5f));
}

void scissor(View& v, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    v.set(kSetup, kScissorX, x0 | x1 << 16);
    v.set(kSetup, kScissorY, y0 | y1 << 16);
}

// A four-sample float target, blended (at first the source as it is), with
// one colour input linked from output slot 1.
void base(View& v) {
    v.set(kSetup, kTasfe, kFourSamples << 27);
    viewport(v, 0, 0, kSize, kSize);
    scissor(v, 0, 0, kSize - 1, kSize - 1);
    v.set(kBackEnd, kRtMisc, 1 | 0xF << 2 | 1 << 9);
    v.set(kBackEnd, kBlendCtl, 1 | 1 << 16);  // the source as it is
    v.set(kBackEnd, kRtFormat, kFloatRgba);
    v.set(kBackEnd, kRtSize, kSize | kSize << 15);
    v.setAddress(kBackEnd, kRtAddress, kTargetAddress);
    v.set(kBackEnd, kRastCtrl, 1u << 10 | 0xFFFFu << 13);
    v.set(kPixel, kPsCfg, 2 << 9);
    v.setAddress(kPixel, kPsCode, kCodeAddress);
    v.set(kEu, kLinkTargets, 1 << 6);
    v.set(kEu, kLinkMasks, 0xF << 4);
    v.set(kPixelFront, kLinkRemap, 1);
}

struct Step {
    const char* name;
    void (*change)(View&);
    bool decodesAll;  // on the view that keeps stamps
};

const Step kSteps[] = {
    {"the first draw", [](View&) {}, true},
    {"a viewport", [](View& v) { viewport(v, 5, 3, 20, 27); }, false},
    {"a scissor", [](View& v) { scissor(v, 2, 4, 27, 22); }, false},
    {"a sample mask", [](View& v) { v.set(kBackEnd, kRastCtrl, 1u << 10 | 0x5u << 13); }, false},
    {"multisample rasterisation off", [](View& v) { v.set(kBackEnd, kRastCtrl, 0x5u << 13); }, false},
    {"the same words again", [](View& v) { viewport(v, 5, 3, 20, 27); }, false},
    {"blending", [](View& v) { v.set(kBackEnd, kBlendCtl, 1 | 1 << 5 | 1 << 16 | 1 << 21); }, true},
    {"the viewport back", [](View& v) { viewport(v, 0, 0, kSize, kSize); }, false},
    {"face culling", [](View& v) { v.set(kSetup, kTasfe, kFourSamples << 27 | 1 << 2 | 1 << 3); }, true},
};

simgpu::SimVertexOut vertex(float x, float y, float r, float g) {
    simgpu::SimVertexOut v;
    const float p[4] = {x, y, 0.5f, 1.0f}, c[4] = {r, g, 0.25f, 1.0f};
    std::memcpy(v.position, p, sizeof p);
    v.slots.resize(8);
    std::memcpy(&v.slots[0], p, sizeof p);
    std::memcpy(&v.slots[4], c, sizeof c);
    return v;
}

// Every step's samples and the full decodes it took, on one view.
struct Road {
    std::vector<std::vector<uint8_t>> samples;
    std::vector<uint64_t> decodes;
};

Road drive(bool stamps, const std::vector<simgpu::SimVertexOut>& triangles) {
    std::vector<uint8_t> target(size_t(kSize) * kSize * 16 * 4);
    View v(stamps, target);
    base(v);
    Road road;
    for (const Step& step : kSteps) {
        step.change(v);
        // Each step's colours are its own.
        std::vector<simgpu::SimVertexOut> drawn = triangles;
        for (simgpu::SimVertexOut& t : drawn)
            for (int c = 4; c < 7; ++c) t.slots[c] = bits(float(road.decodes.size() + 1) * 0.37f + c);
        const uint64_t decodes = simgpu::simDecodedDrawStates();
        uint64_t budget = 1ull << 30, passed = 0;
        std::string message;
        EXPECT_TRUE(simgpu::simRasterizeDraw(v, simgpu::SimTopology::Triangles, drawn.data(), uint32_t(drawn.size()),
                                             budget, message, &passed))
            << step.name << ": " << message;
        EXPECT_GT(passed, 0u) << step.name;
        road.decodes.push_back(simgpu::simDecodedDrawStates() - decodes);
        road.samples.push_back(target);
    }
    return road;
}

TEST(SimRasterKeptState, AChangedViewportOrRasterWordGivesWhatAWholeDecodeGives) {
    // Two overlapping triangles of opposite faces.
    const std::vector<simgpu::SimVertexOut> triangles = {
        vertex(-0.9f, -0.8f, 0.1f, 0.7f), vertex(0.85f, -0.6f, 0.9f, 0.2f), vertex(0.1f, 0.95f, 0.4f, 0.4f),
        vertex(-0.7f, 0.9f, 0.3f, 0.9f),  vertex(0.7f, 0.4f, 0.2f, 0.5f),   vertex(-0.95f, -0.2f, 0.6f, 0.1f),
    };
    // The view without stamps first: what an earlier draw kept is gone.
    const Road whole = drive(false, triangles);
    const Road kept = drive(true, triangles);
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        SCOPED_TRACE(kSteps[k].name);
        EXPECT_EQ(whole.decodes[k], 1u);
        EXPECT_EQ(kept.decodes[k], kSteps[k].decodesAll ? 1u : 0u);
        EXPECT_TRUE(kept.samples[k] == whole.samples[k]) << "the samples differ from those of a whole decode";
        if (k) {
            EXPECT_TRUE(whole.samples[k] != whole.samples[k - 1]) << "the step draws";
        }
    }
}

}  // namespace
