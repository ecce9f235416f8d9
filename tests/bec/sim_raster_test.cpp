// The back half of a draw on the simulated GPU: ARB fragment programs
// compiled by the ARB compiler and the back end run per pixel over
// triangles made by hand, into render targets in host memory. Each expected
// pixel is computed here from the triangle's vertices (plane equations in
// double precision), apart from the rasterizer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arbcompiler/arb_compile_fixture.h"
#include "bec_test_support.h"
#include "platform/kinterface/sim_raster.h"
#include "translate_fixture.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;
using simgpu::SimDrawState;
using simgpu::SimInterpolation;
using simgpu::SimPixelInput;
using simgpu::SimTopology;
using simgpu::SimVertexOut;

const arbtest::ArbLibrary& arbLibrary() {
    static arbtest::ArbLibrary l(std::string(VANTA_LIB_DIR) + "/libtoviarb_compiler.so");
    return l;
}

// Vertex output slots of the hand-made vertices: position, colour, then the
// texture coordinates.
constexpr uint32_t kColourSlot = 1, kTexCoordSlot = 2;
constexpr uint32_t kSemanticPosition = 0, kSemanticTexCoord = 5, kSemanticColour = 10;
constexpr uint32_t kSemanticInverseW = 32, kSemanticCentroidInverseW = 37;

// A fragment program compiled as the GL driver asks for it, and the pixel
// inputs its input table places.
struct PixelProgram {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc{};
    ScmShaderIo io{};
    ScmCreateRequest request{};
    std::vector<uint32_t> words;
    uint32_t result = 0;
    std::vector<SimPixelInput> inputs;

    explicit PixelProgram(const char* text) {
        const arbtest::Compiled c = arbtest::compileText(arbLibrary(), false, text);
        EXPECT_EQ(c.result, 0u) << c.errorText;
        words = c.code;
        generousLimits(client);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        io = ScmShaderIo{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
        request = ScmCreateRequest{&client, 0, &io, 0, &desc};
        result = scmCreateShaderObject(&request);
        for (uint32_t s = 0; s < SCM_SLOTS; ++s)
            for (uint32_t k = 0; k < 4; ++k) {
                const ScmSlotEntry& e = ds->inputSlots.slots[s][k];
                if (!(e.flags & SCM_SLOT_USED)) continue;
                SimPixelInput in;
                in.reg = e.reg;
                in.component = k;
                in.interpolation = !(e.flags & 0x10)  ? SimInterpolation::Flat
                                   : (e.flags & 0x80) ? SimInterpolation::Perspective
                                                      : SimInterpolation::Linear;
                if (e.semantic == kSemanticPosition)
                    in.kind = SimPixelInput::FragCoord;
                else if (e.semantic == kSemanticInverseW || e.semantic == kSemanticCentroidInverseW)
                    in.kind = SimPixelInput::InverseW;
                else if (e.semantic == kSemanticColour)
                    in.slot = kColourSlot + e.semanticIndex * 0;  // the primary colour
                else if (e.semantic == kSemanticTexCoord)
                    in.slot = kTexCoordSlot + e.semanticIndex;
                else
                    ADD_FAILURE() << "input of semantic " << e.semantic;
                inputs.push_back(in);
            }
    }
    ~PixelProgram() {
        ScmReleaseRequest r{&client, result ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
    }
    void into(SimDrawState& s) const {
        s.code = static_cast<const uint8_t*>(info.code);
        s.codeWords = info.codeSize / 16;
        s.inputs = inputs;
    }
};

// A render target (or any surface) in host memory.
struct Surface {
    std::vector<uint8_t> bytes;
    simgpu::SimSurface s;
    Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t bits, bool tiled = false) {
        s.bits = bits;
        s.format = format;
        s.width = width;
        s.height = height;
        s.tiled = tiled;
        if (tiled) simgpu::simSurfaceLevel0(&s, false);
        bytes.assign(uint64_t(s.width) * s.height * bits / 8, 0);
        s.bytes = bytes.data();
        s.size = bytes.size();
    }
    uint8_t* at(uint32_t x, uint32_t y) { return simgpu::simSurfacePixel(s, x, y); }
    std::array<int, 4> rgba(uint32_t x, uint32_t y) {
        const uint8_t* p = at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    void fill(std::array<uint8_t, 4> v) {
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) std::memcpy(at(x, y), v.data(), 4);
    }
};

constexpr uint32_t kSize = 32;
constexpr uint32_t kRgba8 = 86;

// A draw into one RGBA8 target of kSize x kSize with the viewport covering it.
SimDrawState drawInto(Surface& target) {
    SimDrawState s;
    s.scale[0] = s.offset[0] = float(target.s.width) / 2;
    s.scale[1] = s.offset[1] = float(target.s.height) / 2;
    s.scissor[2] = int32_t(target.s.width) - 1;
    s.scissor[3] = int32_t(target.s.height) - 1;
    s.targets[0].enabled = true;
    s.targets[0].surface = target.s;
    return s;
}

SimVertexOut vertex(std::array<float, 4> position, std::array<float, 4> colour, std::array<float, 4> tex = {}) {
    SimVertexOut v;
    std::memcpy(v.position, position.data(), sizeof v.position);
    v.slots.resize(12);
    std::memcpy(&v.slots[0], position.data(), 16);
    std::memcpy(&v.slots[4 * kColourSlot], colour.data(), 16);
    std::memcpy(&v.slots[4 * kTexCoordSlot], tex.data(), 16);
    return v;
}

bool run(const SimDrawState& s, SimTopology topology, const std::vector<SimVertexOut>& v, std::string* why = nullptr) {
    uint64_t budget = 1ull << 32;
    std::string message;
    const bool ok = simgpu::simRasterize(s, topology, v.data(), uint32_t(v.size()), budget, message);
    if (why) *why = message;
    EXPECT_TRUE(ok || why) << message;
    return ok;
}

// The expected value of a perspective-correct attribute at the centre of
// pixel (x, y), and whether the centre is inside the triangle (the centre
// exactly on an edge counts as outside: the tests keep clear of edges).
struct Reference {
    double wx[3], wy[3], w[3];
    explicit Reference(const SimDrawState& s, const std::vector<SimVertexOut>& v) {
        for (int k = 0; k < 3; ++k) {
            w[k] = v[k].position[3];
            wx[k] = v[k].position[0] / w[k] * s.scale[0] + s.offset[0];
            wy[k] = v[k].position[1] / w[k] * s.scale[1] + s.offset[1];
        }
    }
    bool weights(uint32_t x, uint32_t y, double l[3]) const {
        const double px = x + 0.5, py = y + 0.5;
        const double area = (wx[1] - wx[0]) * (wy[2] - wy[0]) - (wx[2] - wx[0]) * (wy[1] - wy[0]);
        for (int k = 0; k < 3; ++k) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            l[k] = ((wx[j] - wx[i]) * (py - wy[i]) - (wy[j] - wy[i]) * (px - wx[i])) / area;
        }
        return l[0] > 1e-6 && l[1] > 1e-6 && l[2] > 1e-6;
    }
    // Perspective-correct interpolation of per-vertex values.
    double at(const double l[3], const double value[3]) const {
        double num = 0, den = 0;
        for (int k = 0; k < 3; ++k) {
            num += l[k] * value[k] / w[k];
            den += l[k] / w[k];
        }
        return num / den;
    }
};

float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int unorm8(double v) { return int(std::lrint(std::min(std::max(v, 0.0), 1.0) * 255)); }

const char kPassColour[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

// A triangle leaning into the screen (w from 1 to 3) with three colours: every
// pixel whose centre is inside holds the perspective-correct colour within
// one unit, every pixel outside keeps the clear colour.
TEST(SimRaster, PerspectiveColoursOfATriangle) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    rt.fill({1, 2, 3, 4});
    SimDrawState s = drawInto(rt);
    p.into(s);
    const std::vector<SimVertexOut> v = {vertex({-0.9f, -0.8f, 0.0f, 1.0f}, {1, 0, 0, 1}),
                                         vertex({2.4f, -2.1f, 0.5f, 3.0f}, {0, 1, 0, 0.5f}),
                                         vertex({-0.5f, 1.7f, 0.2f, 2.0f}, {0, 0, 1, 0})};
    ASSERT_TRUE(run(s, SimTopology::Triangles, v));
    const Reference ref(s, v);
    uint32_t inside = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            double l[3];
            const std::array<int, 4> got = rt.rgba(x, y);
            if (!ref.weights(x, y, l)) {
                const bool onEdge = std::min({l[0], l[1], l[2]}) > -1e-3;
                if (!onEdge) {
                    EXPECT_EQ(got, (std::array<int, 4>{1, 2, 3, 4}));
                }
                continue;
            }
            ++inside;
            for (int c = 0; c < 4; ++c) {
                double value[3];
                for (int k = 0; k < 3; ++k) value[k] = asFloat(v[k].slots[4 * kColourSlot + c]);
                EXPECT_NEAR(got[c], unorm8(ref.at(l, value)), 1) << "channel " << c;
            }
        }
    EXPECT_GT(inside, 100u);
}


// A fan of eight triangles round a point off the pixel grid, drawn with
// additive blending: the shared edges give every pixel at most one
// fragment (the top-left rule), and no pixel inside the octagon is missed.
TEST(SimRaster, SharedEdgesCoverEachPixelOnce) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    for (const SimTopology topology : {SimTopology::TriangleFan, SimTopology::Triangles}) {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.targets[0].blend.enable = true;
        s.targets[0].blend.srcRgb = s.targets[0].blend.dstRgb = 1;  // ONE, ONE
        s.targets[0].blend.srcAlpha = s.targets[0].blend.dstAlpha = 1;
        const float cx = 0.03125f * 3, cy = -0.0625f * 5;  // on pixel corners and edges
        std::vector<SimVertexOut> ring;
        for (int k = 0; k <= 8; ++k) {
            const double a = k * M_PI / 4;
            ring.push_back(vertex({cx + float(0.75 * std::cos(a)), cy + float(0.5 * std::sin(a)), 0, 1},
                                  {0.2f, 0.2f, 0.2f, 0.2f}));
        }
        std::vector<SimVertexOut> v;
        if (topology == SimTopology::TriangleFan) {
            v.push_back(vertex({cx, cy, 0, 1}, {0.2f, 0.2f, 0.2f, 0.2f}));
            v.insert(v.end(), ring.begin(), ring.end());
        } else {
            for (int k = 0; k < 8; ++k) {
                v.push_back(vertex({cx, cy, 0, 1}, {0.2f, 0.2f, 0.2f, 0.2f}));
                v.push_back(ring[k]);
                v.push_back(ring[k + 1]);
            }
        }
        ASSERT_TRUE(run(s, topology, v));
        uint32_t once = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const int r = rt.rgba(x, y)[0];
                EXPECT_TRUE(r == 0 || r == 51) << x << ", " << y << ": " << r;
                once += r == 51;
            }
        // Pixels whose centre lies strictly inside the octagon.
        uint32_t inside = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const double px = (x + 0.5) / 16 - 1, py = (y + 0.5) / 16 - 1;
                bool in = true;
                for (int k = 0; k < 8; ++k) {
                    const double ax = (ring[k].position[0]), ay = ring[k].position[1];
                    const double bx = ring[k + 1].position[0], by = ring[k + 1].position[1];
                    if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) <= 0) in = false;
                }
                inside += in;
            }
        EXPECT_GE(once, inside);
        EXPECT_LE(once, inside + 16);  // centres exactly on the outline
    }
}

// The scissor rectangle and the colour write mask bound what a draw writes.
TEST(SimRaster, ScissorAndColourMask) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    rt.fill({9, 9, 9, 9});
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.scissor[0] = 5, s.scissor[1] = 7, s.scissor[2] = 20, s.scissor[3] = 9;
    s.targets[0].writeMask = 0x5;  // red and blue
    ASSERT_TRUE(run(s, SimTopology::TriangleStrip,
                    {vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), vertex({1, -1, 0, 1}, {1, 1, 1, 1}),
                     vertex({-1, 1, 0, 1}, {1, 1, 1, 1}), vertex({1, 1, 0, 1}, {1, 1, 1, 1})}));
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const bool in = x >= 5 && x <= 20 && y >= 7 && y <= 9;
            EXPECT_EQ(rt.rgba(x, y), (in ? std::array<int, 4>{255, 9, 255, 9} : std::array<int, 4>{9, 9, 9, 9}))
                << x << ", " << y;
        }
}

// Two overlapping triangles: with GL_LESS the nearer one wins in either
// order; depth writes off leave the depth surface as it was; GL_GREATER
// keeps the farther one.
TEST(SimRaster, DepthTestOfOverlappingTriangles) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    const std::vector<SimVertexOut> nearRed = {vertex({-1, -1, -0.5f, 1}, {1, 0, 0, 1}),
                                               vertex({1, -1, -0.5f, 1}, {1, 0, 0, 1}),
                                               vertex({-1, 1, -0.5f, 1}, {1, 0, 0, 1})};
    // Sloped in depth: near at its left, far at its right.
    const std::vector<SimVertexOut> slopedGreen = {vertex({-1, -1, -1.0f, 1}, {0, 1, 0, 1}),
                                                   vertex({1, -1, 1.0f, 1}, {0, 1, 0, 1}),
                                                   vertex({1, 1, 1.0f, 1}, {0, 1, 0, 1})};
    struct Row {
        uint8_t func;
        bool write;
        bool greenFirst;
    };
    for (const Row r : {Row{1, true, false}, Row{1, true, true}, Row{4, true, false}, Row{1, false, false}}) {
        SCOPED_TRACE(testing::Message() << "func " << int(r.func) << " write " << r.write << " green first "
                                        << r.greenFirst);
        Surface rt(kSize, kSize, kRgba8, 32);
        Surface depth(kSize, kSize, 134, 32);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const uint32_t far = r.func == 4 ? 0 : 0xFFFFFF;
                std::memcpy(depth.at(x, y), &far, 4);
            }
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.depthTest = true;
        s.depthWrite = r.write;
        s.depthFunc = r.func;
        s.depth = depth.s;
        ASSERT_TRUE(run(s, SimTopology::Triangles, r.greenFirst ? slopedGreen : nearRed));
        ASSERT_TRUE(run(s, SimTopology::Triangles, r.greenFirst ? nearRed : slopedGreen));
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const double px = (x + 0.5) / 16 - 1, py = (y + 0.5) / 16 - 1;
                if (std::fabs(px + py) < 0.1 || std::fabs(px - py) < 0.1) continue;  // near the edges
                const bool red = px + py < 0, green = px > py;
                const double greenZ = (px + 1) / 2, redZ = 0.25;  // window depth
                std::array<int, 4> want = {0, 0, 0, 0};
                if (red && green) {
                    if (!r.write)
                        want = {0, 255, 0, 255};  // the later one passes against the cleared depth
                    else if (r.func == 1)
                        want = greenZ < redZ ? std::array<int, 4>{0, 255, 0, 255} : std::array<int, 4>{255, 0, 0, 255};
                    else
                        want = greenZ > redZ ? std::array<int, 4>{0, 255, 0, 255} : std::array<int, 4>{255, 0, 0, 255};
                    if (std::fabs(greenZ - redZ) < 0.05) continue;
                    if (!r.write && r.greenFirst) want = {255, 0, 0, 255};
                } else if (red) {
                    want = {255, 0, 0, 255};
                } else if (green) {
                    want = {0, 255, 0, 255};
                }
                EXPECT_EQ(rt.rgba(x, y), want) << x << ", " << y;
                uint32_t stored;
                std::memcpy(&stored, depth.at(x, y), 4);
                if (!r.write) {
                    EXPECT_EQ(stored, r.func == 4 ? 0u : 0xFFFFFFu);
                }
            }
    }
}

}  // namespace
