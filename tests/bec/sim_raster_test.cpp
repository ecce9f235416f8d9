// The back half of a draw on the simulated GPU: ARB fragment programs
// compiled by the ARB compiler and the back end run per pixel over
// triangles made by hand, into render targets in host memory. Each expected
// pixel is computed here from the triangle's vertices (plane equations in
// double precision), apart from the rasterizer.
#include "platform/testsupport/build_paths.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "arbcompiler/arb_compile_fixture.h"
#include "bec_test_support.h"
#include "glsl_frontend_fixture.h"
#include "platform/kinterface/sim_raster.h"
#include "translate_fixture.h"
#include "bec/scm_data_struct.h"
#include "core/services/scm_state_records.h"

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
// A generic varying of index n comes from output slot n (the GLSL test puts
// its varying at index 1, the colour's slot).
constexpr uint32_t kGenericSlot = 0;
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
    std::vector<ArbParamBinding> bindings;
    uint32_t generic = ~0u;  // the semantic of inputs other than position, colour and texture coordinates

    explicit PixelProgram(const char* text) : PixelProgram(arbCompiled(text)) {}
    explicit PixelProgram(const arbtest::Compiled& c) : PixelProgram(c.code) { bindings = c.bindings; }
    static arbtest::Compiled arbCompiled(const char* text) {
        arbtest::Compiled c = arbtest::compileText(arbLibrary(), false, text);
        EXPECT_EQ(c.result, 0u) << c.errorText;
        return c;
    }
    // A fragment token stream (the ARB compiler's or the GLSL library's).
    explicit PixelProgram(const std::vector<uint32_t>& tokens) {
        words = tokens;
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
                    in.slot = kGenericSlot + e.semanticIndex, generic = e.semantic;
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

// Sixteen-bit targets with alpha in the low bits (A1B5G5R5, A4B4G4R4): a
// quad of one colour stores the channels from the top bits down, red first.
TEST(SimRaster, SixteenBitTargetsWithAlphaLow) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    const struct {
        uint32_t format;
        uint16_t word;  // (1, 0, 1/3 or so, 1) packed
    } kTargets[] = {{158, uint16_t(31u << 11 | 0u << 6 | 10u << 1 | 1u)},
                    {163, uint16_t(15u << 12 | 0u << 8 | 5u << 4 | 15u)}};
    for (const auto& t : kTargets) {
        SCOPED_TRACE(t.format);
        Surface rt(8, 8, t.format, 16);
        SimDrawState s = drawInto(rt);
        p.into(s);
        const std::array<float, 4> colour{1, 0, 1.0f / 3, 1};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip,
                        {vertex({-1, -1, 0, 1}, colour), vertex({1, -1, 0, 1}, colour), vertex({-1, 1, 0, 1}, colour),
                         vertex({1, 1, 0, 1}, colour)}));
        uint16_t word = 0;
        std::memcpy(&word, rt.at(3, 4), 2);
        EXPECT_EQ(word, t.word);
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
                const bool red = px + py<0, green = px> py;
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

// A full-target quad of one colour over a known destination.
std::vector<SimVertexOut> quadOf(std::array<float, 4> colour, std::array<float, 4> texScale = {1, 1, 0, 0}) {
    return {vertex({-1, -1, 0, 1}, colour, {0, 0, 0, 1}), vertex({1, -1, 0, 1}, colour, {texScale[0], 0, 0, 1}),
            vertex({-1, 1, 0, 1}, colour, {0, texScale[1], 0, 1}),
            vertex({1, 1, 0, 1}, colour, {texScale[0], texScale[1], 0, 1})};
}

// The factor pairs and equations of the output merger's codes, against the
// blend of the same colours in double precision.
TEST(SimRaster, BlendFactorsAndEquations) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    const double src[4] = {0.8, 0.4, 0.2, 0.6}, dst[4] = {0.2, 0.6, 1.0, 0.4}, k[4] = {0.1, 0.3, 0.5, 0.7};
    struct Row {
        uint8_t srcRgb, dstRgb, eqRgb, srcAlpha, dstAlpha, eqAlpha;
    };
    // Factor values, by code, of channel c.
    auto factor = [&](uint8_t code, int c) {
        switch (code) {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2: return src[c];
        case 3: return 1 - src[c];
        case 4: return src[3];
        case 5: return 1 - src[3];
        case 6: return dst[3];
        case 7: return 1 - dst[3];
        case 8: return dst[c];
        case 9: return 1 - dst[c];
        case 10: return c == 3 ? 1.0 : std::min(src[3], 1 - dst[3]);
        case 11: return k[c];
        case 12: return 1 - k[c];
        case 13: return k[3];
        default: return 1 - k[3];
        }
    };
    for (const Row r :
         {Row{4, 5, 0, 1, 5, 0}, Row{1, 1, 0, 1, 1, 0}, Row{8, 0, 0, 0, 6, 0}, Row{2, 9, 1, 7, 3, 2},
          Row{10, 1, 0, 1, 0, 0}, Row{11, 12, 0, 13, 14, 0}, Row{1, 1, 3, 1, 1, 4}, Row{0, 1, 2, 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << int(r.srcRgb) << " " << int(r.dstRgb) << " " << int(r.eqRgb) << " / "
                                        << int(r.srcAlpha) << " " << int(r.dstAlpha) << " " << int(r.eqAlpha));
        Surface rt(8, 8, kRgba8, 32);
        std::array<uint8_t, 4> d;
        for (int c = 0; c < 4; ++c) d[c] = uint8_t(unorm8(dst[c]));
        rt.fill(d);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.targets[0].blend = {true, r.srcRgb, r.dstRgb, r.eqRgb, r.srcAlpha, r.dstAlpha, r.eqAlpha};
        for (int c = 0; c < 4; ++c) s.blendConstant[c] = float(k[c]);
        ASSERT_TRUE(
            run(s, SimTopology::TriangleStrip, quadOf({float(src[0]), float(src[1]), float(src[2]), float(src[3])})));
        for (int c = 0; c < 4; ++c) {
            const bool alpha = c == 3;
            const uint8_t eq = alpha ? r.eqAlpha : r.eqRgb;
            const double sf = factor(alpha ? r.srcAlpha : r.srcRgb, c), df = factor(alpha ? r.dstAlpha : r.dstRgb, c);
            const double want = eq == 0   ? src[c] * sf + dst[c] * df
                                : eq == 1 ? src[c] * sf - dst[c] * df
                                : eq == 2 ? dst[c] * df - src[c] * sf
                                : eq == 3 ? std::max(src[c], dst[c])
                                          : std::min(src[c], dst[c]);
            EXPECT_NEAR(rt.rgba(3, 4)[c], unorm8(want), 1) << "channel " << c;
        }
    }
}

// KIL of a negative component discards the pixel: colour and depth stay.
TEST(SimRaster, KillDiscardsPixels) {
    PixelProgram p(
        "!!ARBfp1.0\nTEMP t;\nSUB t, fragment.color, 0.5;\nKIL t;\nMOV result.color, fragment.color;\nEND\n");
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    Surface depth(kSize, kSize, 145, 16);
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.depthTest = s.depthWrite = true;
    s.depthFunc = 7;
    s.depth = depth.s;
    // Red falls from 1 at the left to 0 at the right: kept where red > 0.5.
    ASSERT_TRUE(run(s, SimTopology::TriangleStrip,
                    {vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), vertex({1, -1, 0, 1}, {0, 1, 1, 1}),
                     vertex({-1, 1, 0, 1}, {1, 1, 1, 1}), vertex({1, 1, 0, 1}, {0, 1, 1, 1})}));
    for (uint32_t x = 0; x < kSize; ++x) {
        const double red = 1 - (x + 0.5) / kSize;
        if (std::fabs(red - 0.5) < 0.02) continue;
        const bool kept = red > 0.5;
        EXPECT_EQ(rt.rgba(x, 5)[1], kept ? 255 : 0) << x;
        uint16_t z;
        std::memcpy(&z, depth.at(x, 5), 2);
        EXPECT_EQ(z, kept ? 32768 : 0) << x;
    }
}

// Back faces (clockwise in the window) are culled when asked; the front
// face follows frontIsNegative.
TEST(SimRaster, FaceCulling) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    const std::vector<SimVertexOut> ccw = {vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), vertex({1, -1, 0, 1}, {1, 1, 1, 1}),
                                           vertex({-1, 1, 0, 1}, {1, 1, 1, 1})};
    const std::vector<SimVertexOut> cw = {ccw[0], ccw[2], ccw[1]};
    struct Row {
        bool cull, cullFront, frontIsNegative, clockwise, drawn;
    };
    for (const Row r : {Row{false, false, false, true, true}, Row{true, false, false, false, true},
                        Row{true, false, false, true, false}, Row{true, true, false, false, false},
                        Row{true, true, true, false, true}, Row{true, false, true, false, false}}) {
        Surface rt(8, 8, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.cull = r.cull;
        s.cullFront = r.cullFront;
        s.frontIsNegative = r.frontIsNegative;
        ASSERT_TRUE(run(s, SimTopology::Triangles, r.clockwise ? cw : ccw));
        EXPECT_EQ(rt.rgba(1, 1)[0], r.drawn ? 255 : 0) << r.cull << r.cullFront << r.frontIsNegative << r.clockwise;
    }
}

// A stencil pass writes the reference where the first triangle is; a second
// draw with GL_EQUAL lands only there, its failures incrementing.
TEST(SimRaster, StencilTestAndOperations) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    Surface stencil(kSize, kSize, 178, 8);
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.stencilTest = true;
    s.stencil = stencil.s;
    s.front = {7, 0, 0, 2, 5, 0xFF, 0xFF};  // always, replace with 5
    s.back = s.front;
    s.targets[0].writeMask = 0;
    ASSERT_TRUE(run(s, SimTopology::Triangles,
                    {vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), vertex({1, -1, 0, 1}, {1, 1, 1, 1}),
                     vertex({-1, 1, 0, 1}, {1, 1, 1, 1})}));
    s.targets[0].writeMask = 0xF;
    s.front = {2, 3, 0, 0, 5, 0xFF, 0xFF};  // equal 5, failures increment
    s.back = s.front;
    ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({0, 1, 0, 1})));
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            if (x + y == kSize - 1) continue;  // on the diagonal
            const bool first = x + y < kSize - 1;
            EXPECT_EQ(rt.rgba(x, y)[1], first ? 255 : 0) << x << ", " << y;
            EXPECT_EQ(*stencil.at(x, y), first ? 5 : 1) << x << ", " << y;
        }
}

// result.depth replaces the interpolated depth.
TEST(SimRaster, DepthOutputOfThePixelCode) {
    PixelProgram p("!!ARBfp1.0\nMOV result.color, fragment.color;\nMOV result.depth, fragment.color.z;\nEND\n");
    ASSERT_EQ(p.result, 1u);
    Surface rt(8, 8, kRgba8, 32);
    Surface depth(8, 8, 119, 32);
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.depthTest = s.depthWrite = true;
    s.depthFunc = 7;
    s.depth = depth.s;
    ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 0.375f, 1})));
    float z;
    std::memcpy(&z, depth.at(2, 6), 4);
    EXPECT_FLOAT_EQ(z, 0.375f);
}

// The depth the pixel code gives (gl_FragDepth), varying over each
// triangle, through the depth test of overlapping triangles: quads side by
// side (their emits run as lanes) leave the colours and depths quads apart
// leave.
TEST(SimRaster, DepthOutputsOfQuadsSideBySideAreThoseOfQuadsApart) {
    glsltest::Program prog("varying vec4 c;\nvoid main() { gl_Position = gl_Vertex; c = gl_Color; }\n",
                           "varying vec4 c;\nvoid main() {\n  gl_FragColor = c;\n"
                           "  gl_FragDepth = c.z * 0.75 + c.x * 0.25;\n}\n");
    ASSERT_TRUE(prog.linkStatus) << prog.fsLog << prog.linkLog;
    PixelProgram p(prog.fragment);
    ASSERT_EQ(p.result, 1u);
    const std::vector<SimVertexOut> v = {
        vertex({-0.9f, -0.8f, 0.0f, 1.0f}, {1, 0, 0.2f, 1}),   vertex({2.4f, -2.1f, 0.5f, 3.0f}, {0, 1, 0.9f, 0.5f}),
        vertex({-0.5f, 1.7f, 0.2f, 2.0f}, {0.3f, 0.6f, 0, 0}), vertex({0.9f, 0.9f, 0.0f, 1.0f}, {0, 0.2f, 0.1f, 1}),
        vertex({-1.0f, 0.1f, 0.0f, 1.0f}, {1, 1, 0.8f, 1}),    vertex({0.2f, -1.0f, 0.0f, 1.0f}, {0.5f, 0.1f, 0.6f, 1}),
    };
    std::vector<uint8_t> colour[2], depths[2];
    for (int apart = 0; apart < 2; ++apart) {
        Surface rt(kSize, kSize, kRgba8, 32), depth(kSize, kSize, 119, 32);
        const float far = 1.0f;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) std::memcpy(depth.at(x, y), &far, 4);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.depthTest = s.depthWrite = true;
        s.depthFunc = 1;  // less
        s.depth = depth.s;
        simgpu::simSetQuadsApart(apart == 1);
        const bool ok = run(s, SimTopology::Triangles, v);
        simgpu::simSetQuadsApart(false);
        ASSERT_TRUE(ok);
        colour[apart] = rt.bytes;
        depths[apart] = depth.bytes;
    }
    size_t written = 0;
    for (size_t i = 0; i < depths[0].size(); i += 4) {
        float z;
        std::memcpy(&z, &depths[0][i], 4);
        written += z != 1.0f;
    }
    EXPECT_GT(written, 200u) << "the code's depths reach the depth surface";
    EXPECT_EQ(colour[0], colour[1]);
    EXPECT_EQ(depths[0], depths[1]);
}

// A triangle with a vertex behind the eye is clipped at the near plane: the
// pixels it covers are the visible part's, with perspective-correct colours.
TEST(SimRaster, ClippedAtTheNearPlane) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    SimDrawState s = drawInto(rt);
    p.into(s);
    // A floor running from in front of the eye (w 0.5) to behind it (w -1).
    // z = w - 0.2 puts the near plane (z = -w) at w = 0.1.
    const std::vector<SimVertexOut> v = {vertex({-0.25f, -0.05f, 0.3f, 0.5f}, {1, 0, 0, 1}),
                                         vertex({0.25f, -0.05f, 0.3f, 0.5f}, {1, 0, 0, 1}),
                                         vertex({0.0f, -0.05f, -1.2f, -1.0f}, {0, 0, 1, 1})};
    ASSERT_TRUE(run(s, SimTopology::Triangles, v));
    // The visible part runs from ndc y -0.1 (w 0.5) to -0.5 (w 0.1): below
    // the centre of the target; unclipped, the projection through w < 0
    // would cover the upper half.
    uint32_t drawn = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            if (rt.rgba(x, y)[3]) {
                ++drawn;
                EXPECT_TRUE(y >= 7 && y <= 15) << x << ", " << y;
                EXPECT_GT(rt.rgba(x, y)[0], rt.rgba(x, y)[2]) << "the red end is in front";
            }
    EXPECT_GT(drawn, 20u);
}

const char kTextured[] = "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n";

// A texture of RGBA8 levels; texel (x, y) of level l is made by `texel`.
struct Texture {
    std::vector<std::unique_ptr<Surface>> levels;
    simgpu::SimTexture t;
    Texture(uint32_t width, uint32_t height, uint32_t count,
            const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t, uint32_t)>& texel, bool tiled = false) {
        for (uint32_t l = 0; l < count; ++l) {
            const uint32_t w = std::max(width >> l, 1u), h = std::max(height >> l, 1u);
            levels.push_back(std::make_unique<Surface>(w, h, kRgba8, 32, tiled));
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) std::memcpy(levels.back()->at(x, y), texel(x, y, l).data(), 4);
            t.levels.push_back({levels.back()->s, w, h});
        }
    }
};

// Nearest filtering picks the texel under each pixel centre; linear filtering
// weighs the four nearest, as computed here; the tiled layout reads the same.
TEST(SimRaster, TexturedQuadNearestAndLinear) {
    PixelProgram p(kTextured);
    ASSERT_EQ(p.result, 1u);
    auto texel = [](uint32_t x, uint32_t y, uint32_t) {
        return std::array<uint8_t, 4>{uint8_t(40 * x + 10), uint8_t(60 * y), uint8_t(200 - 30 * x), 255};
    };
    for (const bool tiled : {false, true})
        for (const bool linear : {false, true}) {
            SCOPED_TRACE(testing::Message() << "tiled " << tiled << " linear " << linear);
            Texture tex(4, 4, 1, texel, tiled);
            Surface rt(16, 16, kRgba8, 32);
            SimDrawState s = drawInto(rt);
            p.into(s);
            s.textures = {tex.t};
            simgpu::SimSampler sm;
            sm.linearMag = sm.linearMin = linear;
            sm.wrap[0] = sm.wrap[1] = simgpu::SimWrap::ClampToEdge;
            s.samplers = {sm};
            ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    const double u = (x + 0.5) / 16 * 4, v = (y + 0.5) / 16 * 4;
                    std::array<double, 4> want;
                    if (!linear) {
                        const std::array<uint8_t, 4> t = texel(uint32_t(u), uint32_t(v), 0);
                        for (int c = 0; c < 4; ++c) want[c] = t[c];
                    } else {
                        const double fu = std::min(std::max(u - 0.5, 0.0), 3.0),
                                     fv = std::min(std::max(v - 0.5, 0.0), 3.0);
                        const uint32_t x0 = uint32_t(fu), y0 = uint32_t(fv);
                        const uint32_t x1 = std::min(x0 + 1, 3u), y1 = std::min(y0 + 1, 3u);
                        const double a = fu - x0, b = fv - y0;
                        for (int c = 0; c < 4; ++c)
                            want[c] = (texel(x0, y0, 0)[c] * (1 - a) + texel(x1, y0, 0)[c] * a) * (1 - b) +
                                      (texel(x0, y1, 0)[c] * (1 - a) + texel(x1, y1, 0)[c] * a) * b;
                    }
                    for (int c = 0; c < 4; ++c) EXPECT_NEAR(rt.rgba(x, y)[c], want[c], 1) << x << ", " << y << " " << c;
                }
        }
}

// Texels of the format table's layouts as the pixel stage reads them
// (luminance, intensity and alpha spread over their channels, packed
// formats from bit 0 up, signed, small-float and shared-exponent forms),
// and colours written into targets of those formats. Integer texels reach
// an integer target unchanged, a missing alpha reading as the integer 1.
TEST(SimRaster, FormatsOfTheFormatTable) {
    PixelProgram textured(kTextured), pass(kPassColour);
    ASSERT_EQ(textured.result, 1u);
    ASSERT_EQ(pass.result, 1u);
    struct Read {
        uint32_t format, bits;
        uint64_t texel;
        std::array<int, 4> rgba;
    };
    const Read reads[] = {
        {185, 8, 0xC0, {192, 192, 192, 255}},                        // L8
        {247, 8, 0x40, {64, 64, 64, 64}},                            // I8
        {184, 8, 0x80, {0, 0, 0, 128}},                              // A8
        {190, 8, 0x3C, {204, 204, 204, 51}},                         // L4A4: luminance in the low bits
        {226, 16, 0x9020, {32, 32, 32, 144}},                        // L8A8
        {363, 32, 0x8080FFFF, {255, 255, 255, 128}},                 // L16A16
        {245, 16, 0x8080, {128, 128, 128, 128}},                     // I16
        {168, 16, 0x4040, {64, 64, 64, 255}},                        // L16
        {163, 16, 0xF80F, {255, 136, 0, 255}},                       // A4B4G4R4: alpha in the low bits
        {158, 16, 0xF801, {255, 0, 0, 255}},                         // A1B5G5R5
        {98, 32, 0x7F00817F, {255, 0, 0, 255}},                      // R8G8B8A8 signed: -1 reads as 0 in the target
        {82, 32, 0x380u << 11 | 0x3C0, {255, 128, 0, 255}},          // R11G11B10 float: 1, 0.5, 0
        {198, 32, 16u << 27 | 128u << 9 | 256, {255, 128, 0, 255}},  // shared exponent: 1, 0.5, 0
        {24, 64, 0xFFFF000080800000ull, {0, 128, 0, 255}},           // R16G16B16A16
        {52, 64, 0x3FE0000000000000ull, {128, 0, 0, 255}},           // R64 float: the double 0.5
        {403, 32, 12582911u << 8 | 0x5A, {191, 0, 0, 255}},          // D24 over an S8 byte: depth 0.75
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << "read format " << r.format);
        Surface texture(1, 1, r.format, r.bits);
        std::memcpy(texture.at(0, 0), &r.texel, r.bits / 8);
        Surface rt(4, 4, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        textured.into(s);
        s.textures = {simgpu::SimTexture{}};
        s.textures[0].levels.push_back({texture.s, 1, 1});
        s.samplers = {simgpu::SimSampler{}};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        EXPECT_EQ(rt.rgba(1, 2), r.rgba);
    }
    // Alpha, intensity and luminance textures held in other formats: the
    // sampler's expansion spreads the first stored channel.
    const std::tuple<uint32_t, uint32_t, uint8_t, std::array<int, 4>> expanded[] = {
        {146, 16, 1, {0, 0, 0, 128}},        // R16 as alpha
        {146, 16, 2, {128, 128, 128, 128}},  // as intensity
        {146, 16, 3, {128, 128, 128, 255}},  // as luminance
        {184, 8, 1, {0, 0, 0, 128}},         // A8: its one channel is alpha
    };
    for (const auto& [format, bits, expansion, want] : expanded) {
        SCOPED_TRACE(testing::Message() << "format " << format << " expansion " << int(expansion));
        Surface texture(1, 1, format, bits);
        const uint16_t texel = bits == 16 ? 0x8080 : 0x80;
        std::memcpy(texture.at(0, 0), &texel, bits / 8);
        Surface rt(4, 4, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        textured.into(s);
        s.textures = {simgpu::SimTexture{}};
        s.textures[0].levels.push_back({texture.s, 1, 1});
        s.samplers = {simgpu::SimSampler{}};
        s.samplers[0].depthExpansion = expansion;
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        EXPECT_EQ(rt.rgba(1, 2), want);
    }
    // Integer texels into an R32G32B32A32 unsigned target.
    const std::pair<uint32_t, std::array<uint32_t, 4>> integers[] = {
        {97, {1, 2, 200, 7}},                  // R8G8B8A8 unsigned
        {99, {0xFFFFFFFF, 2, 0xFFFFFF80, 7}},  // R8G8B8A8 signed
        {390, {1, 2, 200, 1}},                 // R8G8B8X8 unsigned: alpha 1
    };
    for (const auto& [format, want] : integers) {
        SCOPED_TRACE(testing::Message() << "integer format " << format);
        Surface texture(1, 1, format, 32);
        const uint8_t texel[4] = {uint8_t(want[0]), uint8_t(want[1]), uint8_t(want[2]), 7};
        std::memcpy(texture.at(0, 0), texel, 4);
        Surface rt(4, 4, 5, 128);
        SimDrawState s = drawInto(rt);
        textured.into(s);
        s.textures = {simgpu::SimTexture{}};
        s.textures[0].levels.push_back({texture.s, 1, 1});
        s.samplers = {simgpu::SimSampler{}};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        std::array<uint32_t, 4> got;
        std::memcpy(got.data(), rt.at(2, 1), 16);
        EXPECT_EQ(got, want);
    }
    struct Write {
        uint32_t format, bits;
        std::array<float, 4> colour;
        uint64_t stored;
    };
    const Write writes[] = {
        {185, 8, {0.5f, 0, 0, 0}, 0x80},                  // L8 takes red
        {247, 8, {0.25f, 1, 1, 1}, 0x40},                 // I8 takes red
        {184, 8, {1, 1, 1, 0.5f}, 0x80},                  // A8 takes alpha
        {363, 32, {1, 0, 0, 0.5f}, 0x8000FFFF},           // L16A16
        {163, 16, {1, 8.0f / 15, 0, 1}, 0xF80F},          // A4B4G4R4
        {98, 32, {-1, 0.5f, 1, 0}, 0x007F4081},           // signed, to even at the half
        {82, 32, {1, 0.5f, 0, 1}, 0x380u << 11 | 0x3C0},  // R11G11B10 float
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(testing::Message() << "write format " << w.format);
        Surface rt(4, 4, w.format, w.bits);
        SimDrawState s = drawInto(rt);
        pass.into(s);
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf(w.colour)));
        uint64_t stored = 0;
        std::memcpy(&stored, rt.at(3, 0), w.bits / 8);
        EXPECT_EQ(stored, w.stored);
    }
}

// The level follows the texels a pixel spans (the quad's differences):
// level 0 when magnified, level 1 at two texels a pixel, level 2 at four;
// wrap modes repeat or clamp outside [0, 1].
TEST(SimRaster, MipLevelsAndWrapModes) {
    PixelProgram p(kTextured);
    ASSERT_EQ(p.result, 1u);
    auto byLevel = [](uint32_t, uint32_t, uint32_t l) {
        return std::array<uint8_t, 4>{uint8_t(l == 0 ? 255 : 0), uint8_t(l == 1 ? 255 : 0), uint8_t(l == 2 ? 255 : 0),
                                      255};
    };
    Texture tex(32, 32, 3, byLevel);
    for (const auto& [scale, level] : {std::pair<float, int>{0.25f, 0}, {0.5f, 1}, {1.0f, 2}}) {
        Surface rt(8, 8, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.textures = {tex.t};
        simgpu::SimSampler sm;
        sm.mipFilter = 1;
        s.samplers = {sm};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1}, {scale, scale, 0, 0})));
        SCOPED_TRACE(scale);
        // 8 pixels over `scale` x 32 texels: 4 x scale texels a pixel.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rt.rgba(3, 3)[c], c == level ? 255 : 0) << c;
    }
    // A shader's bias (texture coordinate w, which the back end hands over in
    // fixed point) moves the level: up from the magnified level 0, down from
    // level 1.
    PixelProgram biased("!!ARBfp1.0\nTXB result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n");
    ASSERT_EQ(biased.result, 1u);
    for (const auto& [scale, bias, level] :
         {std::tuple<float, float, int>{0.25f, 1.0f, 1}, {0.25f, 2.0f, 2}, {0.5f, -1.0f, 0}, {0.25f, 1.75f, 2}}) {
        Surface rt(8, 8, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        biased.into(s);
        s.textures = {tex.t};
        simgpu::SimSampler sm;
        sm.mipFilter = 1;
        s.samplers = {sm};
        std::vector<SimVertexOut> quad = quadOf({1, 1, 1, 1}, {scale, scale, 0, 0});
        for (SimVertexOut& v : quad) {
            const float q = bias;
            std::memcpy(&v.slots[4 * kTexCoordSlot + 3], &q, 4);
        }
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quad));
        SCOPED_TRACE(testing::Message() << "scale " << scale << " bias " << bias);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rt.rgba(3, 3)[c], c == level ? 255 : 0) << c;
    }
    auto stripes = [](uint32_t x, uint32_t, uint32_t) { return std::array<uint8_t, 4>{uint8_t(x * 80), 0, 0, 255}; };
    Texture striped(4, 1, 1, stripes);
    for (const simgpu::SimWrap wrap :
         {simgpu::SimWrap::Repeat, simgpu::SimWrap::ClampToEdge, simgpu::SimWrap::MirroredRepeat}) {
        Surface rt(16, 2, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.textures = {striped.t};
        simgpu::SimSampler sm;
        sm.wrap[0] = wrap;
        s.samplers = {sm};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1}, {2, 1, 0, 0})));
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t i = x / 2;  // texel index along 0..2: eight texels over sixteen pixels
            const uint32_t want = wrap == simgpu::SimWrap::Repeat        ? i % 4
                                  : wrap == simgpu::SimWrap::ClampToEdge ? std::min(i, 3u)
                                                                         : (i < 4 ? i : 7 - i);
            EXPECT_EQ(rt.rgba(x, 0)[0], int(want * 80)) << "wrap " << int(wrap) << " pixel " << x;
        }
    }
}

// A compare sample of a depth texture: each texel is 1 where the reference
// (texture coordinate r) passes the sampler's function against it, else 0,
// spread over the channels as the sampler's expansion says.
TEST(SimRaster, DepthComparisonsOfShadowSamples) {
    PixelProgram p(
        "!!ARBfp1.0\nOPTION ARB_fragment_program_shadow;\n"
        "TEX result.color, fragment.texcoord[0], texture[0], SHADOW2D;\nEND\n");
    ASSERT_EQ(p.result, 1u);
    Surface depth(4, 1, 119, 32);  // 32-bit float depth: 0.125, 0.375, 0.625, 1
    for (uint32_t x = 0; x < 4; ++x) {
        const float d = x == 3 ? 1.0f : 0.125f + 0.25f * float(x);
        std::memcpy(depth.at(x, 0), &d, 4);
    }
    simgpu::SimTexture tex;
    tex.levels.push_back({depth.s, 4, 1});
    struct Row {
        uint8_t func, expansion;
        int want[4];  // pixel columns 0..3 (texels 0..3) of the red or alpha channel, then alpha's default
        float reference = 0.5f;
    };
    // Reference 0.5: LEQUAL passes where the texel is at least 0.5. A
    // reference above 1 is clamped to 1, float depths too.
    const Row rows[] = {{3, 3, {0, 0, 255, 255}},
                        {6, 3, {255, 255, 0, 0}},
                        {0, 3, {0, 0, 0, 0}},
                        {3, 1, {0, 0, 255, 255}},
                        {3, 3, {0, 0, 0, 255}, 1.25f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "func " << int(r.func) << " expansion " << int(r.expansion));
        Surface rt(4, 2, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.textures = {tex};
        simgpu::SimSampler sm;
        sm.compare = true;
        sm.compareFunc = r.func;
        sm.depthExpansion = r.expansion;
        s.samplers = {sm};
        const float z = r.reference;
        const std::vector<SimVertexOut> quad = {
            vertex({-1, -1, 0, 1}, {1, 1, 1, 1}, {0, 0, z, 1}), vertex({1, -1, 0, 1}, {1, 1, 1, 1}, {1, 0, z, 1}),
            vertex({-1, 1, 0, 1}, {1, 1, 1, 1}, {0, 1, z, 1}), vertex({1, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, z, 1})};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quad));
        for (uint32_t x = 0; x < 4; ++x) {
            const auto px = rt.rgba(x, 0);
            if (r.expansion == 1) {
                EXPECT_EQ(px[0], 0) << x;
                EXPECT_EQ(px[3], r.want[x]) << x;
            } else {
                for (int c = 0; c < 3; ++c) EXPECT_EQ(px[c], r.want[x]) << x << " " << c;
                EXPECT_EQ(px[3], 255) << x;
            }
        }
    }
}

// Texel offsets of the plain samples and the fetches (SMP_PO): one signed
// integer an axis after the coordinates and the level, moving the texel
// chosen by whole texels of the level read. Texel (x, y) of a 4 x 4 texture
// holds red 10 x + y; nearest filtering; coordinates (0.375, 0.375) fall in
// texel (1, 1).
TEST(SimRaster, PlainSamplesAndFetchesMoveByTheirTexelOffsets) {
    Texture tex(4, 4, 1, [](uint32_t x, uint32_t y, uint32_t) {
        return std::array<uint8_t, 4>{uint8_t(10 * x + y), 0, 0, 255};
    });
    const std::vector<simgpu::SimTexture> textures = {tex.t};
    const std::vector<simgpu::SimSampler> samplers = {simgpu::SimSampler{}};
    auto unit = simgpu::simMakeTextureUnit(textures, samplers);
    const auto bitsOf = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    using Kind = simgpu::EuSampleRequest::Kind;
    struct Row {
        Kind kind;
        std::vector<uint32_t> params;
        bool offsets;
        uint32_t x, y;  // the texel read
    };
    const uint32_t quarter = bitsOf(0.375f);
    const Row rows[] = {
        {Kind::LevelZero, {quarter, quarter}, false, 1, 1},
        {Kind::LevelZero, {quarter, quarter, 1, uint32_t(-1)}, true, 2, 0},
        {Kind::Implicit, {quarter, quarter, uint32_t(-1), 2}, true, 0, 3},
        {Kind::Level, {quarter, quarter, 0, 2, 2}, true, 3, 3},  // level 0 in 5.8 fixed point
        {Kind::Fetch, {1, 1, 0, 2, 1}, true, 3, 2},
        {Kind::FetchLevelZero, {2, 3, uint32_t(-2), uint32_t(-3)}, true, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << ", texel " << r.x << ", " << r.y);
        simgpu::EuSampleRequest q;
        q.kind = r.kind;
        q.offsets = r.offsets;
        for (uint32_t p : r.params) q.params[q.count++] = p;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(unit->sample(q, out, message)) << message;
        float red;
        std::memcpy(&red, &out[0], 4);
        EXPECT_NEAR(red, float(10 * r.x + r.y) / 255.0f, 1e-6f);
    }
    simgpu::EuSampleRequest few;
    few.kind = Kind::LevelZero;
    few.offsets = true;
    few.params[0] = quarter;
    few.count = 2;
    uint32_t out[4];
    std::string message;
    EXPECT_FALSE(unit->sample(few, out, message));
    EXPECT_NE(message.find("texel offsets without their parameters"), std::string::npos) << message;
}

// The gathers and the level query of the texture unit. Texel (x, y) of a 4 x
// 4 texture holds red 10 x + y; a gather about the point between texels
// (1, 1) and (2, 2) reads (i0, j1), (i1, j1), (i1, j0), (i0, j0); its
// offsets move the footprint; the spread form reads texel (i0, j0) of four
// moved footprints, footprint k landing where (i0, j0), (i1, j0), (i0, j1),
// (i1, j1) of the plain gather go. The level query answers in fixed point.
TEST(SimRaster, GathersAndTheLevelQuery) {
    auto texel = [](uint32_t x, uint32_t y, uint32_t level) {
        return std::array<uint8_t, 4>{uint8_t(10 * x + y + 100 * level), 0, 0, 255};
    };
    Texture tex(4, 4, 3, texel);
    simgpu::SimSampler sm;
    sm.mipFilter = 1;
    const std::vector<simgpu::SimTexture> textures = {tex.t};
    const std::vector<simgpu::SimSampler> samplers = {sm};
    auto unit = simgpu::simMakeTextureUnit(textures, samplers);
    auto red = [](uint32_t x, uint32_t y) { return float(10 * x + y) / 255.0f; };
    auto bitsOf = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    struct Row {
        simgpu::EuSampleRequest::Kind kind;
        std::vector<uint32_t> offsetWords;  // the packed offsets after the coordinates
        uint32_t texels[4][2];              // (x, y) of each result component
    };
    // 6-bit fields of the plain gather's offset: (u, v) = (-1, 1).
    const uint32_t minusOnePlusOne = 0x3Fu | 1u << 6;
    // 4-bit fields of the spread form: u offsets 0, 1, 0, -1 and v offsets 0, 0, 1, -1.
    const uint32_t spreadU = 0x0u | 1u << 4 | 0u << 8 | 0xFu << 12, spreadV = 0x0u | 0u << 4 | 1u << 8 | 0xFu << 12;
    const Row rows[] = {
        {simgpu::EuSampleRequest::Gather, {}, {{1, 2}, {2, 2}, {2, 1}, {1, 1}}},
        {simgpu::EuSampleRequest::Gather, {minusOnePlusOne}, {{0, 3}, {1, 3}, {1, 2}, {0, 2}}},
        // footprint 0 at (1, 1), 1 at (2, 1), 2 at (1, 2), 3 at (0, 0)
        {simgpu::EuSampleRequest::GatherOffsets, {spreadU, spreadV}, {{1, 2}, {0, 0}, {2, 1}, {1, 1}}},
    };
    for (const Row& r : rows) {
        simgpu::EuSampleRequest q;
        q.kind = r.kind;
        q.params[0] = bitsOf(0.5f);  // between texels 1 and 2
        q.params[1] = bitsOf(0.5f);
        q.count = 2;
        q.offsets = !r.offsetWords.empty();
        for (uint32_t w : r.offsetWords) q.params[q.count++] = w;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(unit->sample(q, out, message)) << message;
        for (int k = 0; k < 4; ++k) {
            float got;
            std::memcpy(&got, &out[k], 4);
            EXPECT_NEAR(got, red(r.texels[k][0], r.texels[k][1]), 1e-6f) << "kind " << r.kind << " component " << k;
        }
    }
    // A four-texel fetch of a level reads the nearest level there is (the
    // 2 x 2 level 1, the 1 x 1 level 2); a sampler without mipmaps reads the
    // base level whatever the level.
    struct AtLevel {
        float level;
        uint32_t mipFilter;
        uint32_t values[4];  // red x 255 of each result component
    };
    const AtLevel atLevels[] = {{1.0f, 1, {101, 111, 110, 100}},
                                {1.4f, 2, {101, 111, 110, 100}},
                                {7.0f, 1, {200, 200, 200, 200}},
                                {1.0f, 0, {12, 22, 21, 11}}};
    for (const AtLevel& c : atLevels) {
        simgpu::SimSampler mips = sm;
        mips.mipFilter = c.mipFilter;
        const std::vector<simgpu::SimSampler> these = {mips};
        auto fetches = simgpu::simMakeTextureUnit(textures, these);
        simgpu::EuSampleRequest q;
        q.kind = simgpu::EuSampleRequest::Gather;
        q.params[0] = bitsOf(0.5f);
        q.params[1] = bitsOf(0.5f);
        q.count = 2;
        q.level = c.level;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(fetches->sample(q, out, message)) << message;
        for (int k = 0; k < 4; ++k) {
            float got;
            std::memcpy(&got, &out[k], 4);
            EXPECT_NEAR(got, float(c.values[k]) / 255.0f, 1e-6f) << "level " << c.level << " component " << k;
        }
    }
    // The level query: differences of 1/2 and 2 texels a pixel (levels -1 and
    // 1), and a sampler that clamps to level 0.5 and biases by 0.25. The
    // level read is the one a sample reads: between two levels with linear
    // mipmaps, the nearest one (rounded as a sample rounds it) with nearest
    // mipmaps.
    struct Query {
        float difference;  // of the coordinates a pixel, in x
        float minLod, bias;
        uint32_t mipFilter;
        uint32_t clamped;  // unsigned 4.8
        int32_t computed;  // signed 10.8
    };
    const Query queries[] = {
        {0.125f, -1000, 0, 1, 0, -256},      {0.5f, -1000, 0, 1, 256, 256},    {0.5f, 0.5f, 0.25f, 2, 320, 320},
        {0.125f, 0.5f, 0.25f, 2, 128, -192}, {0.5f, 0.5f, 0.25f, 1, 256, 320}, {0.125f, 0.5f, 0.25f, 1, 0, -192},
        {0.5f, 0.5f, 0.625f, 1, 512, 416},   {0.5f, 0.5f, 0.5f, 1, 256, 384},  {2.0f, -1000, 0, 1, 512, 768}};
    for (const Query& c : queries) {
        simgpu::SimSampler biased = sm;
        biased.minLod = c.minLod;
        biased.bias = c.bias;
        biased.mipFilter = c.mipFilter;
        const std::vector<simgpu::SimSampler> these = {biased};
        auto levels = simgpu::simMakeTextureUnit(textures, these);
        simgpu::EuSampleRequest q;
        q.kind = simgpu::EuSampleRequest::Lod;
        q.count = 4;
        q.ddx[0] = c.difference;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(levels->sample(q, out, message)) << message;
        SCOPED_TRACE(std::to_string(c.difference) + " filter " + std::to_string(c.mipFilter));
        EXPECT_EQ(out[0], c.clamped);
        // The back end's reassembly: the low 16 bits, the top two above.
        const int32_t computed = int32_t((out[1] | out[2] << 16) << 14) >> 14;
        EXPECT_EQ(computed, c.computed);
        EXPECT_EQ(out[3], 0u);
    }
}

// The unit holds a level it computes from the quad's differences in the
// fixed point a level handed to it comes in (8 fraction bits): the two read
// the same texels and weigh them alike, so code that computes the level
// from gradients reads what the unit's own level reads.
TEST(SimRaster, AComputedLevelReadsWhatTheSameLevelHandedInReads) {
    auto texel = [](uint32_t x, uint32_t y, uint32_t level) {
        return std::array<uint8_t, 4>{uint8_t(60 * level + 7 * x), uint8_t(200 - 40 * level + y), 0, 255};
    };
    Texture tex(16, 16, 5, texel);
    simgpu::SimSampler sm;
    sm.linearMin = sm.linearMag = true;
    sm.mipFilter = 2;
    const std::vector<simgpu::SimTexture> textures = {tex.t};
    const std::vector<simgpu::SimSampler> samplers = {sm};
    auto unit = simgpu::simMakeTextureUnit(textures, samplers);
    auto bitsOf = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    // Differences a pixel in x and y (normalised), levels between 0 and 3
    // whose fractions fall between steps of 1/256.
    const float differences[][2] = {{0.0741f, 0.01f}, {0.1f, 0.137f}, {0.21f, 0.05f}, {0.0f, 0.3719f}};
    for (const auto& d : differences) {
        SCOPED_TRACE(std::to_string(d[0]) + ", " + std::to_string(d[1]));
        simgpu::EuSampleRequest own;
        own.params[0] = bitsOf(0.3f);
        own.params[1] = bitsOf(0.6f);
        own.count = 2;
        own.ddx[0] = d[0];
        own.ddy[1] = d[1];
        const float level = std::log2(16.0f * std::max(d[0], d[1]));
        simgpu::EuSampleRequest handed = own;
        handed.kind = simgpu::EuSampleRequest::Level;
        handed.params[2] = uint32_t(int32_t(std::nearbyint(level * 256.0f))) & 0x1FFFu;  // signed 5.8
        handed.count = 3;
        uint32_t a[4], b[4];
        std::string message;
        ASSERT_TRUE(unit->sample(own, a, message)) << message;
        ASSERT_TRUE(unit->sample(handed, b, message)) << message;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]) << "component " << k;
    }
}

// What the draw cannot carry out stops it with a message: a sample of a slot
// without a texture, a render target of a format it does not write.
TEST(SimRaster, StopsWithAMessage) {
    PixelProgram p(kTextured);
    ASSERT_EQ(p.result, 1u);
    Surface rt(8, 8, kRgba8, 32);
    SimDrawState s = drawInto(rt);
    p.into(s);
    std::string why;
    EXPECT_FALSE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1}), &why));
    EXPECT_NE(why.find("texture slot 0"), std::string::npos) << why;
    s.targets[0].surface.format = 201;  // a block-compressed format
    EXPECT_FALSE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1}), &why));
    EXPECT_NE(why.find("format 201"), std::string::npos) << why;
}

// A target the pixel code blends: its colour is delivered into the register
// group Crf_Addr names before the code runs, and the code's export is
// written as it stands (no fixed blend). Here the group is the one the
// colour input arrives in, so the code exports the target's own colour.
// A draw that cannot deliver it stops with a message.
TEST(SimRaster, TargetsBlendedByThePixelCode) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    int32_t colourReg = -1;
    for (const SimPixelInput& in : p.inputs)
        if (in.kind == SimPixelInput::Attribute && in.slot == kColourSlot && in.component == 0)
            colourReg = int32_t(in.reg);
    ASSERT_GE(colourReg, 0);
    ASSERT_EQ(colourReg % 4, 0);
    Surface rt(8, 8, kRgba8, 32);
    rt.fill({10, 20, 30, 40});
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.targets[0].shaderBlend = true;
    s.targets[0].destinationQuad = uint8_t(colourReg / 4);
    // The fixed blend's bit beside it is not carried out: one, one would add.
    s.targets[0].blend = {true, 1, 1, 0, 1, 1, 0};
    s.shaderBlendEnabled = true;
    ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
    EXPECT_EQ(rt.rgba(3, 4), (std::array<int, 4>{10, 20, 30, 40}));
    struct Case {
        const char* what;
        bool enabled;
        uint8_t quad;
        bool builtin;
        const char* message;
    };
    const Case kCases[] = {
        {"the enables off", false, uint8_t(colourReg / 4), false, "not enabled"},
        {"a group past the registers", true, 63, false, "past the registers"},
        {"no code of the draw's own", true, uint8_t(colourReg / 4), true, "no pixel code"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SimDrawState d = s;
        d.shaderBlendEnabled = c.enabled;
        d.targets[0].destinationQuad = c.quad;
        if (c.builtin) d.builtin = simgpu::SimBuiltinStage::BlitCopy;
        rt.fill({1, 2, 3, 4});
        std::string why;
        EXPECT_FALSE(run(d, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1}), &why));
        EXPECT_NE(why.find("blended by the pixel code"), std::string::npos) << why;
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
        EXPECT_EQ(rt.rgba(3, 4), (std::array<int, 4>{1, 2, 3, 4}));
    }
}

// Window position (x, y) of a target of kSize pixels as clip coordinates.
SimVertexOut at(float x, float y, std::array<float, 4> colour = {1, 1, 1, 1}) {
    return vertex({x / (kSize / 2.0f) - 1, y / (kSize / 2.0f) - 1, 0, 1}, colour);
}

std::vector<std::pair<uint32_t, uint32_t>> drawnPixels(Surface& rt) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            if (rt.rgba(x, y)[3]) out.emplace_back(x, y);
    return out;
}

// Lines are spans of the line width across their minor axis, from the first
// pixel centre up to the last; points squares of the point size; a line
// loop closes; triangles drawn as lines or points keep their interior.
TEST(SimRaster, LinesPointsAndPolygonModes) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    using Pixels = std::vector<std::pair<uint32_t, uint32_t>>;
    auto rowOf = [](uint32_t x0, uint32_t x1, uint32_t y) {
        Pixels out;
        for (uint32_t x = x0; x <= x1; ++x) out.emplace_back(x, y);
        return out;
    };
    {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        ASSERT_TRUE(run(s, SimTopology::Lines, {at(2.5f, 5.5f), at(20.5f, 5.5f)}));
        EXPECT_EQ(drawnPixels(rt), rowOf(2, 19, 5));
    }
    {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.lineWidth = 3;
        ASSERT_TRUE(run(s, SimTopology::Lines, {at(2.5f, 5.5f), at(6.5f, 5.5f)}));
        Pixels want;
        for (uint32_t y = 4; y <= 6; ++y)
            for (uint32_t x = 2; x <= 5; ++x) want.emplace_back(x, y);
        std::sort(want.begin(), want.end(),
                  [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(drawnPixels(rt), want);
    }
    {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.pointSize = 4;
        ASSERT_TRUE(run(s, SimTopology::Points, {at(10, 10), at(20.5f, 3.5f)}));
        Pixels want = {{20, 3}};
        for (uint32_t y = 8; y <= 11; ++y)
            for (uint32_t x = 8; x <= 11; ++x) want.emplace_back(x, y);
        // A size of 4 round a pixel centre covers the centres 2 away on one side only.
        Pixels got = drawnPixels(rt);
        uint32_t nearFirst = 0;
        for (auto [x, y] : got) nearFirst += x >= 8 && x <= 11 && y >= 8 && y <= 11;
        EXPECT_EQ(nearFirst, 16u);
        EXPECT_EQ(got.size(), 32u);  // the second: 4 x 4 as well
    }
    for (const uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.frontMode = mode;
        ASSERT_TRUE(run(s, mode == 1 ? SimTopology::Triangles : SimTopology::Triangles,
                        {at(4.5f, 4.5f), at(24.5f, 4.5f), at(4.5f, 24.5f)}));
        EXPECT_EQ(rt.rgba(10, 10)[3], 0) << "the interior";
        EXPECT_EQ(rt.rgba(4, 4)[3], 255) << "a corner";
        EXPECT_EQ(rt.rgba(12, 4)[3], mode == 1 ? 255 : 0) << "an edge";
    }
    {
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        ASSERT_TRUE(run(s, SimTopology::LineLoop, {at(4.5f, 4.5f), at(24.5f, 4.5f), at(4.5f, 24.5f)}));
        EXPECT_EQ(rt.rgba(4, 12)[3], 255) << "the closing edge";
        EXPECT_EQ(rt.rgba(10, 10)[3], 0);
    }
}

// Polygon offset moves the depth of filled triangles by units plus factor
// times their depth slope; lines of GL_LINES are not offset.
TEST(SimRaster, PolygonOffset) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    struct Row {
        float factor, units;
        bool sloped;
        double want;  // at pixel (16, 16)
    };
    for (const Row r : {Row{0, 0.125f, false, 0.625}, Row{2, 0, true, 0}, Row{1, 0.0625f, true, 0}}) {
        Surface rt(kSize, kSize, kRgba8, 32);
        Surface depth(kSize, kSize, 119, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.depthTest = s.depthWrite = true;
        s.depthFunc = 7;
        s.depth = depth.s;
        s.offsetFill = true;
        s.offsetFactor = r.factor;
        s.offsetUnits = r.units;
        // z in ndc from -0.5 at the left to 0.5 at the right when sloped: window
        // depth 0.25..0.75 over 32 pixels, 1/64 a pixel.
        const float zl = r.sloped ? -0.5f : 0.25f, zr = r.sloped ? 0.5f : 0.25f;
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip,
                        {vertex({-1, -1, zl, 1}, {1, 1, 1, 1}), vertex({1, -1, zr, 1}, {1, 1, 1, 1}),
                         vertex({-1, 1, zl, 1}, {1, 1, 1, 1}), vertex({1, 1, zr, 1}, {1, 1, 1, 1})}));
        float z;
        std::memcpy(&z, depth.at(16, 16), 4);
        const double plain = r.sloped ? 0.25 + 16.5 / 64 : 0.625;
        const double want = plain + r.factor * (r.sloped ? 1.0 / 64 : 0) + r.units;
        EXPECT_NEAR(z, want, 1e-5) << r.factor << " " << r.units;
    }
    // Fixed-point depth: an offset of one unit (2^-bits) lies one step of
    // the buffer behind the polygon's own depth, also where that depth
    // rounds at a half step (window depth 0.5): a quad drawn after it with
    // no offset and GL_LESS passes everywhere.
    struct Fixed {
        uint32_t format, bits;
    };
    for (const Fixed f : {Fixed{134, 24}, Fixed{145, 16}}) {
        SCOPED_TRACE(f.bits);
        Surface rt(kSize, kSize, kRgba8, 32);
        Surface depth(kSize, kSize, f.format, f.bits);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const uint32_t far = (1u << f.bits) - 1;
                std::memcpy(depth.at(x, y), &far, f.bits / 8);
            }
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.depthTest = s.depthWrite = true;
        s.depthFunc = 1;
        s.depth = depth.s;
        s.offsetFill = true;
        s.offsetUnits = std::ldexp(1.0f, -int(f.bits));
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({0, 0, 1, 1})));
        uint32_t stored = 0;
        std::memcpy(&stored, depth.at(16, 16), f.bits / 8);
        const uint32_t half = uint32_t(std::lrint(0.5 * double((1u << f.bits) - 1)));
        EXPECT_EQ(stored, half + 1);
        s.offsetFill = false;
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                EXPECT_EQ(rt.rgba(x, y), (std::array<int, 4>{255, 255, 255, 255})) << x << ", " << y;
    }
}

// The pipe's words as the GL hardware layer writes them, over memory in
// host buffers at made-up GPU addresses.
class WordsView : public simgpu::SimPipeView {
public:
    std::map<uint32_t, uint32_t> regs;
    std::map<uint32_t, uint64_t> addresses;
    std::map<uint64_t, std::pair<uint8_t*, uint64_t>> buffers;
    void set(uint32_t block, uint32_t r, uint32_t v) { regs[block << 13 | r] = v; }
    void setF(uint32_t block, uint32_t r, float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        set(block, r, b);
    }
    uint32_t reg(uint32_t block, uint32_t r) const override {
        auto it = regs.find(block << 13 | r);
        return it == regs.end() ? 0 : it->second;
    }
    uint64_t address(uint32_t block, uint32_t r) const override {
        auto it = addresses.find(block << 13 | r);
        return it == addresses.end() ? 0 : it->second;
    }
    simgpu::EuBuffer memory(uint64_t a) const override {
        for (const auto& [base, b] : buffers)
            if (a >= base && a < base + b.second) return {b.first + (a - base), b.second - (a - base)};
        return {};
    }
};

// The scratch space of the geometry stages and of the pixel stage as the GL
// hardware layer programs it: the configuration's bit 0 (block 3 register
// 0x36, block 9 register 4), the slot (0x37, 5) counted from the window base
// (block 8 registers 0 and 1, in eights), the descriptor of that slot in
// block 8 or block 19 (eight words a slot from register 24 on, its first
// word patched with the allocation's address) and each stage's size request
// in four-byte units: vertex and geometry in the two 14-bit fields of 0x38,
// hull and domain in those of 0x39, the pixel stage in 6.
TEST(SimRaster, ScratchOfTheStagesFromThePipeWords) {
    using simgpu::SimScratchStage;
    std::vector<uint8_t> stage(4096), pixel(8192);
    struct Row {
        SimScratchStage stage;
        uint32_t block, config, slot, size, shift, descriptorBlock, windowBase;
        uint8_t* memory;
        uint64_t address;
    };
    const Row rows[] = {{SimScratchStage::Vertex, 3, 0x36, 0x37, 0x38, 0, 8, 0, stage.data(), 0x100000},
                        {SimScratchStage::Geometry, 3, 0x36, 0x37, 0x38, 14, 8, 0, stage.data(), 0x100000},
                        {SimScratchStage::Hull, 3, 0x36, 0x37, 0x39, 0, 8, 0, stage.data(), 0x100000},
                        {SimScratchStage::Domain, 3, 0x36, 0x37, 0x39, 14, 8, 0, stage.data(), 0x100000},
                        {SimScratchStage::Pixel, 9, 0x4, 0x5, 0x6, 0, 19, 1, pixel.data(), 0x200000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << uint32_t(r.stage));
        const bool isPixel = r.stage == SimScratchStage::Pixel;
        WordsView w;
        w.buffers[0x100000] = {stage.data(), stage.size()};
        w.buffers[0x200000] = {pixel.data(), pixel.size()};
        w.set(8, r.windowBase, 48 / 8);  // the window starts at descriptor 48
        w.set(r.block, r.slot, 15);
        // 96 bytes an invocation; the register's other field asks for 40.
        w.set(r.block, r.size, 24u << r.shift | (isPixel ? 0 : 10u << (14 - r.shift)));
        w.addresses[r.descriptorBlock << 13 | (24 + 8 * (48 + 15))] = r.address;
        simgpu::EuBuffer scratch;
        uint32_t bytes = 7;
        simgpu::simDecodeStageScratch(w, r.stage, scratch, bytes);
        EXPECT_EQ(scratch.bytes, nullptr) << "absent while its configuration bit is clear";
        EXPECT_EQ(bytes, 0u);
        w.set(r.block, r.config, 1 | 3 << 1);
        simgpu::simDecodeStageScratch(w, r.stage, scratch, bytes);
        EXPECT_EQ(scratch.bytes, r.memory);
        EXPECT_EQ(bytes, 96u);
        // The other allocation's words name nothing.
        simgpu::simDecodeStageScratch(w, isPixel ? SimScratchStage::Vertex : SimScratchStage::Pixel, scratch, bytes);
        EXPECT_EQ(scratch.bytes, nullptr);
    }
}

// A draw whose state comes from the words: viewport and scissor (block 4),
// render target 0 with its write mask and blend words (block 6), the pixel
// code address and constants (block 9) and the stage link routing vertex
// output slot 1 to pixel input group 0; the 1 / w input fills the group the
// link leaves; then a depth surface whose test and writes the depth unit's
// words turn on.
TEST(SimRaster, StateFromThePipeWords) {
    PixelProgram p("!!ARBfp1.0\nPARAM k = program.local[0];\nMUL result.color, fragment.color, k;\nEND\n");
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
    rt.fill({0, 0, 0, 0});
    WordsView w;
    const uint64_t rtAddress = 0x100000, codeAddress = 0x200000;
    w.buffers[rtAddress] = {rt.bytes.data(), rt.bytes.size()};
    std::vector<uint8_t> code(static_cast<const uint8_t*>(p.info.code),
                              static_cast<const uint8_t*>(p.info.code) + p.info.codeSize);
    w.buffers[codeAddress] = {code.data(), code.size()};
    for (uint32_t k = 0; k < 16; ++k) w.setF(4, 43 + 16 * (k % 2 ? 1 : 0), 0);  // other viewports stay zero
    w.setF(4, 43, 16), w.setF(4, 59, 16), w.setF(4, 75, 16), w.setF(4, 91, 16), w.setF(4, 107, 0.5f),
        w.setF(4, 123, 0.5f);
    w.set(4, 11, 31u << 16), w.set(4, 27, 31u << 16);
    w.set(4, 0, 1u << 14 | 1u << 22);                        // last-vertex convention, depth -1..1
    w.set(6, 24, 0), w.addresses[6 << 13 | 24] = rtAddress;  // render target 0
    w.set(6, 48, kRgba8);
    w.set(6, 49, kSize | kSize << 15);
    w.set(6, 50, 1u | 0xFu << 2);  // enabled, all channels
    w.addresses[9 << 13 | 0x16] = codeAddress;
    w.set(9, 0, 2u << 9);  // two input groups
    // program.local[0] at the constant register the compiler bound it to,
    // past the pixel stage's constant base (register 256).
    ASSERT_EQ(p.bindings.size(), 1u);
    const uint32_t first = 4 * p.bindings[0].firstRegister;
    for (uint32_t r = 0; r < 4; ++r) {
        const float k[4] = {0.5f, 1.0f, 0.25f, 1.0f};
        uint32_t b;
        std::memcpy(&b, &k[r], 4);
        w.set(9, 256 + first + r, b);
    }
    w.set(3, 0x21, 1u << 6);  // slot 1 -> attribute 1
    w.set(3, 0x30, 0xFu << 4);
    w.set(22, 0x06, 1);  // group 0 reads attribute 1
    SimVertexOut a = vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), b = vertex({1, -1, 0, 1}, {1, 1, 1, 1}),
                 c = vertex({-1, 1, 0, 1}, {1, 1, 1, 1}), d = vertex({1, 1, 0, 1}, {1, 1, 1, 1});
    const std::vector<SimVertexOut> v = {a, b, c, d};
    uint64_t budget = 1ull << 32;
    std::string message;
    ASSERT_TRUE(simgpu::simRasterizeDraw(w, SimTopology::TriangleStrip, v.data(), 4, budget, message)) << message;
    EXPECT_EQ(rt.rgba(5, 9), (std::array<int, 4>{128, 255, 64, 255}));
    EXPECT_EQ(rt.rgba(31, 31), (std::array<int, 4>{128, 255, 64, 255}));
    // Blue and alpha masked off, the scissor on column 3 only.
    rt.fill({0, 0, 0, 0});
    w.set(6, 50, 1u | 0x3u << 2);
    w.set(4, 11, 3u << 16 | 3u);
    ASSERT_TRUE(simgpu::simRasterizeDraw(w, SimTopology::TriangleStrip, v.data(), 4, budget, message)) << message;
    EXPECT_EQ(rt.rgba(3, 9), (std::array<int, 4>{128, 255, 0, 0}));
    EXPECT_EQ(rt.rgba(4, 9), (std::array<int, 4>{0, 0, 0, 0}));

    // A 16-bit depth surface holding 0.25 under a draw at depth 0.5: the
    // depth unit's request word says whether it is tested (bit 0) and kept
    // (bit 2); the compare function is LESS.
    w.set(6, 50, 1u | 0xFu << 2);
    w.set(4, 11, 31u << 16);
    Surface depth(kSize, kSize, 145, 16);
    const uint64_t depthAddress = 0x300000;
    w.buffers[depthAddress] = {depth.bytes.data(), depth.bytes.size()};
    w.set(6, 10, 0), w.addresses[6 << 13 | 10] = depthAddress;
    w.set(6, 9, 0);                         // 16-bit depth
    w.set(6, 80, 0), w.set(6, 96, 0xFFFF);  // viewport 0's depth range: 0 to 1
    w.set(6, 8, kSize | kSize << 15);
    w.set(6, 75, 1);  // LESS
    const struct {
        const char* what;
        uint32_t request;
        bool drawn;
        uint16_t depthAfter;
    } rows[] = {
        {"no test", 0x10, true, 0x4000},
        {"tested and kept", 0x15, false, 0x4000},
        {"kept without a test", 0x14, true, 0x8000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        rt.fill({0, 0, 0, 0});
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) std::memcpy(depth.at(x, y), "\x00\x40", 2);
        w.set(6, 74, row.request);
        ASSERT_TRUE(simgpu::simRasterizeDraw(w, SimTopology::TriangleStrip, v.data(), 4, budget, message)) << message;
        EXPECT_EQ(rt.rgba(5, 9)[0], row.drawn ? 128 : 0);
        uint16_t stored = 0;
        std::memcpy(&stored, depth.at(5, 9), 2);
        EXPECT_NEAR(stored, row.depthAfter, 1);
    }
    // A depth range of one value (registers 80 and 96 alike) puts every
    // pixel at that depth, whatever the vertices say.
    w.set(6, 80, 0x3000), w.set(6, 96, 0x3000);
    w.set(6, 74, 0x14);
    ASSERT_TRUE(simgpu::simRasterizeDraw(w, SimTopology::TriangleStrip, v.data(), 4, budget, message)) << message;
    uint16_t stored = 0;
    std::memcpy(&stored, depth.at(5, 9), 2);
    EXPECT_NEAR(stored, 0x3000, 1);
}

// The pixel stage's texture and sampler descriptors at their windows'
// bases (block 20 registers 225 and 226): a tiled RGBA8 texture of two
// levels with a component selection, and a linear one; linear filters,
// clamping on s and t, mirrored repeat on r, a LOD range and bias.
TEST(SimRaster, TexturesAndSamplersFromTheDescriptorWords) {
    WordsView w;
    std::vector<uint8_t> memory(4096);
    const uint64_t address = 0x400000;
    w.buffers[address] = {memory.data(), memory.size()};
    w.set(20, 225, 132 | 17u << 8);
    w.set(20, 226, 149 | 16u << 8);
    const uint32_t t0 = 132 * 6 + 256, t1 = 133 * 6 + 256, s0 = 149 * 6 + 256;
    const uint32_t tiled[6] = {
        uint32_t(address >> 8),         8 | 8u << 15, 1 | kRgba8 << 12 | 2u << 24, 1 | 1u << 6, 0,
        2 | 1u << 3 | 0u << 6 | 5u << 9};
    const uint32_t linear[6] = {
        uint32_t((address + 1024) >> 8), 10 | 2u << 15, 1 | kRgba8 << 12 | 2u << 24, 2, 0, 0x688};
    for (uint32_t k = 0; k < 6; ++k) w.set(20, t0 + k, tiled[k]), w.set(20, t1 + k, linear[k]);
    w.set(20, s0 + 1, 0x40 | (2u | 2u << 3 | 1u << 6) << 16);  // bias 0.25
    w.set(20, s0 + 3, 0x080 | 0x300u << 12 | 1u << 26 | 1u << 28 | 2u << 30);
    SimDrawState s;
    std::vector<uint32_t> storage;
    std::string message;
    ASSERT_TRUE(simgpu::simDecodeDrawState(w, s, storage, message)) << message;
    ASSERT_GE(s.textures.size(), 2u);
    ASSERT_EQ(s.textures[0].levels.size(), 2u);
    const simgpu::SimTextureLevel& base = s.textures[0].levels[0];
    const simgpu::SimTextureLevel& second = s.textures[0].levels[1];
    EXPECT_EQ(base.surface.bytes, memory.data());
    EXPECT_TRUE(base.surface.tiled);
    EXPECT_EQ(base.surface.format, kRgba8);
    EXPECT_EQ(base.width, 8u);
    EXPECT_EQ(second.width, 4u);
    EXPECT_EQ(second.surface.bytes, memory.data() + 256);  // 8 x 8 texels of 4 bytes before it
    EXPECT_EQ(second.surface.width, 8u);                   // padded to a unit of 8 x 8
    EXPECT_EQ((std::vector<int>(s.textures[0].swizzle, s.textures[0].swizzle + 4)), (std::vector<int>{2, 1, 0, 5}));
    ASSERT_EQ(s.textures[1].levels.size(), 1u);
    EXPECT_FALSE(s.textures[1].levels[0].surface.tiled);
    EXPECT_EQ(s.textures[1].levels[0].surface.width, 64u);  // rows of 256 bytes
    EXPECT_EQ(s.textures[1].levels[0].height, 2u);
    ASSERT_GE(s.samplers.size(), 1u);
    const simgpu::SimSampler& sm = s.samplers[0];
    EXPECT_TRUE(sm.linearMag && sm.linearMin);
    EXPECT_EQ(sm.mipFilter, 2);
    EXPECT_EQ(sm.wrap[0], simgpu::SimWrap::ClampToEdge);
    EXPECT_EQ(sm.wrap[1], simgpu::SimWrap::ClampToEdge);
    EXPECT_EQ(sm.wrap[2], simgpu::SimWrap::MirroredRepeat);
    EXPECT_FLOAT_EQ(sm.minLod, 0.5f);
    EXPECT_FLOAT_EQ(sm.maxLod, 3.0f);
    EXPECT_FLOAT_EQ(sm.bias, 0.25f);
}

// Block-compressed textures read through their blocks: an 8 x 4 texture of
// two blocks, texel fetches at texels of both, against the values the
// blocks' fields give (worked out by hand). The first BC7 block is mode 6
// from 0 to 255 with texel i at index i; the second is the reserved mode
// (transparent black). The descriptor words of a BC7 texture place its
// levels in blocks.
TEST(SimRaster, BlockCompressedTexturesAreDecoded) {
    // Mode 6: endpoints 0 (P-bit 0) and 127 (P-bit 1) in every channel.
    uint8_t gradient[16] = {};
    {
        uint32_t at = 0;
        auto put = [&](uint32_t value, uint32_t bits) {
            for (uint32_t b = 0; b < bits; ++b, ++at)
                if (value >> b & 1) gradient[at / 8] = uint8_t(gradient[at / 8] | 1u << (at % 8));
        };
        put(1u << 6, 7);
        for (int c = 0; c < 4; ++c) put(0, 7), put(127, 7);
        put(0, 1), put(1, 1), put(0, 3);
        for (uint32_t i = 1; i < 16; ++i) put(i, 4);
    }
    const int ramp[16] = {0, 16, 36, 52, 68, 84, 104, 120, 135, 151, 171, 187, 203, 219, 239, 255};
    const uint8_t bc1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};  // red, blue, 2:1, 1:2 a row
    const uint8_t bc4[8] = {200, 100, 0, 0, 0, 0, 0, 0};                      // every index 0: 200
    auto srgb = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    struct Case {
        uint32_t format, blockBytes;
        std::vector<uint8_t> first;  // block 0; block 1 is all zeros
        std::function<std::array<double, 4>(uint32_t x, uint32_t y)> want;
    };
    const Case cases[] = {
        {217, 16, std::vector<uint8_t>(gradient, gradient + 16),
         [&](uint32_t x, uint32_t y) {
             const double v = x < 4 ? ramp[y * 4 + x] / 255.0 : 0.0;
             return std::array<double, 4>{v, v, v, v};
         }},
        {218, 16, std::vector<uint8_t>(gradient, gradient + 16),
         [&](uint32_t x, uint32_t y) {
             const double v = x < 4 ? ramp[y * 4 + x] / 255.0 : 0.0;
             return std::array<double, 4>{srgb(v), srgb(v), srgb(v), v};
         }},
        {201, 8, std::vector<uint8_t>(bc1, bc1 + 8),
         [&](uint32_t x, uint32_t) {
             // The all-zero block: colour 0 equals colour 1 (black), the
             // three-colour form, index 0.
             static const double red[4] = {1, 0, 170 / 255.0, 85 / 255.0}, blue[4] = {0, 1, 85 / 255.0, 170 / 255.0};
             return x < 4 ? std::array<double, 4>{red[x], 0, blue[x], 1} : std::array<double, 4>{0, 0, 0, 1};
         }},
        {209, 8, std::vector<uint8_t>(bc4, bc4 + 8),
         [&](uint32_t x, uint32_t) {
             const double l = x < 4 ? 200 / 255.0 : 0.0;
             return std::array<double, 4>{l, l, l, 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> memory(2 * c.blockBytes, 0);
        std::memcpy(memory.data(), c.first.data(), c.blockBytes);
        simgpu::SimTexture t;
        simgpu::SimTextureLevel level;
        level.surface.bytes = memory.data();
        level.surface.size = memory.size();
        level.surface.bits = 8 * c.blockBytes;
        level.surface.format = c.format;
        level.surface.width = 2;  // blocks
        level.surface.height = 1;
        level.width = 8;
        level.height = 4;
        level.sliceStride = memory.size();
        t.levels.push_back(level);
        const std::vector<simgpu::SimTexture> textures = {t};
        const std::vector<simgpu::SimSampler> samplers = {simgpu::SimSampler{}};
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                simgpu::EuSampleRequest q;
                q.kind = simgpu::EuSampleRequest::FetchLevelZero;
                q.params[0] = x;
                q.params[1] = y;
                q.count = 2;
                uint32_t out[4];
                std::string message;
                ASSERT_TRUE(unit->sample(q, out, message)) << message;
                const std::array<double, 4> want = c.want(x, y);
                for (int k = 0; k < 4; ++k) {
                    float got;
                    std::memcpy(&got, &out[k], 4);
                    EXPECT_NEAR(got, want[size_t(k)], 1e-5) << x << ", " << y << " channel " << k;
                }
            }
    }
    // A volume of ASTC 3 x 3 x 3 blocks, 5 x 3 x 5 texels: two blocks across
    // and two deep (the last ones partial), each block of one colour (the
    // constant-colour form), its memory slices slices of blocks.
    {
        auto colourOf = [](uint32_t bx, uint32_t bz, uint32_t c) { return uint8_t(40 + 60 * bx + 100 * bz + 20 * c); };
        std::vector<uint8_t> memory;
        for (uint32_t bz = 0; bz < 2; ++bz)
            for (uint32_t bx = 0; bx < 2; ++bx) {
                const uint8_t head[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                memory.insert(memory.end(), head, head + 8);
                for (uint32_t c = 0; c < 4; ++c) memory.insert(memory.end(), 2, colourOf(bx, bz, c));
            }
        simgpu::SimTexture t;
        t.kind = simgpu::SimTextureKind::Volume;
        simgpu::SimTextureLevel level;
        level.surface.bytes = memory.data();
        level.surface.size = memory.size();
        level.surface.bits = 128;
        level.surface.format = 353;  // RGBA_ASTC_3x3x3
        level.surface.width = 2;     // blocks
        level.surface.height = 1;
        level.width = 5;
        level.height = 3;
        level.depth = 5;
        level.sliceStride = 32;  // one slice of two blocks
        t.levels.push_back(level);
        const std::vector<simgpu::SimTexture> textures = {t};
        const std::vector<simgpu::SimSampler> samplers = {simgpu::SimSampler{}};
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        for (uint32_t z = 0; z < 5; ++z)
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 5; ++x) {
                    simgpu::EuSampleRequest q;
                    q.kind = simgpu::EuSampleRequest::FetchLevelZero;
                    q.params[0] = x;
                    q.params[1] = y;
                    q.params[2] = z;
                    q.count = 3;
                    uint32_t out[4];
                    std::string message;
                    ASSERT_TRUE(unit->sample(q, out, message)) << message;
                    for (uint32_t k = 0; k < 4; ++k) {
                        float got;
                        std::memcpy(&got, &out[k], 4);
                        // A linear ASTC format decodes as the HDR profile
                        // does: the 16-bit values as half floats.
                        EXPECT_NEAR(got, colourOf(x / 3, z / 3, k) / 255.0, 1e-3)
                            << x << ", " << y << ", " << z << " channel " << k;
                    }
                }
    }
    // The linear ASTC formats carry HDR blocks: constant-colour blocks of
    // half floats (one above 1) read as those floats, beside LDR ones, in
    // a 4 x 4 format and a volume one; the sRGB forms stay LDR.
    {
        struct Hdr {
            uint32_t format, depth;
            bool hdr;
            uint16_t half[4];
            float want[4];
        };
        const Hdr cases[] = {
            {321, 1, true, {0x4000, 0x3800, 0x3C00, 0x3C00}, {2.0f, 0.5f, 1.0f, 1.0f}},          // RGBA_ASTC_4X4
            {356, 4, true, {0x4500, 0x0000, 0x3400, 0x3C00}, {5.0f, 0.0f, 0.25f, 1.0f}},         // RGBA_ASTC_4x4x4
            {321, 1, false, {0xFFFF, 0x8080, 0x0000, 0xFFFF}, {1.0f, 0x8080 / 65535.0f, 0, 1}},  // LDR beside
        };
        for (const Hdr& c : cases) {
            SCOPED_TRACE(c.format);
            // The void-extent head: the dynamic-range bit (9) says HDR.
            std::vector<uint8_t> memory = {0xFC, uint8_t(c.hdr ? 0xFF : 0xFD), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            for (uint16_t h : c.half) memory.insert(memory.end(), {uint8_t(h & 0xFF), uint8_t(h >> 8)});
            simgpu::SimTexture t;
            if (c.depth > 1) t.kind = simgpu::SimTextureKind::Volume;
            simgpu::SimTextureLevel level;
            level.surface.bytes = memory.data();
            level.surface.size = memory.size();
            level.surface.bits = 128;
            level.surface.format = c.format;
            level.surface.width = 1;  // blocks
            level.surface.height = 1;
            level.width = 4;
            level.height = 4;
            level.depth = c.depth;
            level.sliceStride = 16;
            t.levels.push_back(level);
            const std::vector<simgpu::SimTexture> textures = {t};
            const std::vector<simgpu::SimSampler> samplers = {simgpu::SimSampler{}};
            auto unit = simgpu::simMakeTextureUnit(textures, samplers);
            for (uint32_t z = 0; z < c.depth; ++z)
                for (uint32_t y = 0; y < 4; y += 3)
                    for (uint32_t x = 0; x < 4; x += 3) {
                        simgpu::EuSampleRequest q;
                        q.kind = simgpu::EuSampleRequest::FetchLevelZero;
                        q.params[0] = x;
                        q.params[1] = y;
                        q.params[2] = z;
                        q.count = c.depth > 1 ? 3 : 2;
                        uint32_t out[4];
                        std::string message;
                        ASSERT_TRUE(unit->sample(q, out, message)) << message;
                        for (uint32_t k = 0; k < 4; ++k) {
                            float got;
                            std::memcpy(&got, &out[k], 4);
                            EXPECT_NEAR(got, c.want[k], 1e-3) << x << ", " << y << ", " << z << " channel " << k;
                        }
                    }
        }
    }
    // A tiled BC7 texture of 20 x 12 texels and two levels: level 0 is
    // 5 x 3 blocks in a chain of powers of two (8 x 4 blocks, padded to the
    // unit), level 1 10 x 6 texels.
    WordsView w;
    std::vector<uint8_t> memory(65536);
    const uint64_t address = 0x400000;
    w.buffers[address] = {memory.data(), memory.size()};
    w.set(20, 225, 0 | 1u << 8);
    const uint32_t words[6] = {
        uint32_t(address >> 8),         20 | 12u << 15, 1 | 217u << 12 | 2u << 24, 1 | 1u << 6, 0,
        0 | 1u << 3 | 2u << 6 | 3u << 9};
    for (uint32_t k = 0; k < 6; ++k) w.set(20, 256 + k, words[k]);
    SimDrawState s;
    std::vector<uint32_t> storage;
    std::string message;
    ASSERT_TRUE(simgpu::simDecodeDrawState(w, s, storage, message)) << message;
    ASSERT_EQ(s.textures.size(), 1u);
    ASSERT_EQ(s.textures[0].levels.size(), 2u);
    const simgpu::SimTextureLevel& base = s.textures[0].levels[0];
    const simgpu::SimTextureLevel& second = s.textures[0].levels[1];
    EXPECT_EQ(base.width, 20u);
    EXPECT_EQ(base.surface.bits, 128u);
    const simgpu::SimLevelPlace place0 = simgpu::simTextureLevel(5, 3, 128, true, 2, 0);
    const simgpu::SimLevelPlace place1 = simgpu::simTextureLevel(5, 3, 128, true, 2, 1);
    EXPECT_EQ(base.surface.width, place0.pitch);
    EXPECT_EQ(base.surface.height, place0.rows);
    EXPECT_EQ(second.width, 10u);
    EXPECT_EQ(second.height, 6u);
    EXPECT_EQ(second.surface.bytes, memory.data() + place1.offset);
    EXPECT_EQ(second.surface.width, place1.pitch);
}

// GL_CLAMP: the coordinate is clamped to [0, 1], so a linear sample at an
// edge weighs the texel there and the border colour half and half, where
// clamping to the edge reads the texel alone; nearest samples read the
// edge texel under both.
TEST(SimRaster, GlClampBlendsTheBorderAtTheEdge) {
    auto texel = [](uint32_t x, uint32_t, uint32_t) { return std::array<uint8_t, 4>{uint8_t(x ? 0 : 200), 0, 0, 255}; };
    Texture tex(2, 1, 1, texel);
    auto bitsOf = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    const struct {
        simgpu::SimWrap wrap;
        bool linear;
        float u, red;  // the coordinate and the red it reads
    } kCases[] = {
        {simgpu::SimWrap::Clamp, true, 0.0f, 100.0f / 255.0f},  // half texel 0, half the border (0)
        {simgpu::SimWrap::Clamp, true, -3.0f, 100.0f / 255.0f},
        {simgpu::SimWrap::ClampToEdge, true, 0.0f, 200.0f / 255.0f},
        {simgpu::SimWrap::Clamp, false, -3.0f, 200.0f / 255.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "wrap " << int(c.wrap) << " linear " << c.linear << " u " << c.u);
        simgpu::SimSampler sm;
        sm.linearMag = sm.linearMin = c.linear;
        sm.wrap[0] = sm.wrap[1] = c.wrap;
        const std::vector<simgpu::SimTexture> textures = {tex.t};
        const std::vector<simgpu::SimSampler> samplers = {sm};
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        simgpu::EuSampleRequest q;
        q.kind = simgpu::EuSampleRequest::LevelZero;
        q.params[0] = bitsOf(c.u);
        q.params[1] = bitsOf(0.5f);
        q.count = 2;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(unit->sample(q, out, message)) << message;
        float red;
        std::memcpy(&red, &out[0], 4);
        EXPECT_NEAR(red, c.red, 1e-5f);
    }
}

// The border colour takes the channels the texture's format holds: a
// colour channel it lacks reads 0, a missing alpha 1, luminance spreads red.
TEST(SimRaster, TheBorderTakesTheChannelsOfTheFormat) {
    const struct {
        uint32_t format, bits;
        std::array<float, 4> want;  // of the border (0.1, 0.9, 0.5, 0.8)
    } kCases[] = {
        {178, 8, {0.1f, 0, 0, 1}},             // R8
        {86, 32, {0.1f, 0.9f, 0.5f, 0.8f}},    // RGBA8
        {184, 8, {0, 0, 0, 0.8f}},             // A8
        {185, 8, {0.1f, 0.1f, 0.1f, 1}},       // L8
        {207, 64, {0.1f, 0, 0, 1}},            // BC4
        {213, 128, {0.1f, 0.1f, 0.1f, 0.8f}},  // BC5 luminance and alpha
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> memory(64, 0);
        simgpu::SimTexture t;
        simgpu::SimTextureLevel level;
        level.surface.bytes = memory.data();
        level.surface.size = memory.size();
        level.surface.bits = c.bits;
        level.surface.format = c.format;
        level.surface.width = level.surface.height = 1;
        level.width = level.height = c.bits >= 64 ? 4 : 1;
        level.sliceStride = memory.size();
        t.levels.push_back(level);
        simgpu::SimSampler sm;
        sm.wrap[0] = sm.wrap[1] = simgpu::SimWrap::ClampToBorder;
        const float border[4] = {0.1f, 0.9f, 0.5f, 0.8f};
        std::memcpy(sm.border, border, sizeof border);
        const std::vector<simgpu::SimTexture> textures = {t};
        const std::vector<simgpu::SimSampler> samplers = {sm};
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        simgpu::EuSampleRequest q;
        q.kind = simgpu::EuSampleRequest::LevelZero;
        const float u = -1.0f;
        std::memcpy(&q.params[0], &u, 4);
        std::memcpy(&q.params[1], &u, 4);
        q.count = 2;
        uint32_t out[4];
        std::string message;
        ASSERT_TRUE(unit->sample(q, out, message)) << message;
        for (int k = 0; k < 4; ++k) {
            float got;
            std::memcpy(&got, &out[k], 4);
            EXPECT_NEAR(got, c.want[size_t(k)], 1e-6f) << "channel " << k;
        }
    }
}

// One texture unit sampling the border of several textures through several
// samplers in turn (formats of other channels, other border colours, an
// expansion of the alpha) answers each sample as a unit that samples it
// first does: a border worked out for one pair never serves another.
TEST(SimRaster, ABorderServesOnlyTheTextureAndSamplerItWasWorkedOutFor) {
    const struct { uint32_t format, bits; } kFormats[] = {{178, 8}, {86, 32}, {184, 8}, {185, 8}, {207, 64}};
    std::vector<std::vector<uint8_t>> memory;
    std::vector<simgpu::SimTexture> textures;
    for (const auto& f : kFormats) {
        memory.emplace_back(64, 0);
        simgpu::SimTexture t;
        simgpu::SimTextureLevel level;
        level.surface.bytes = memory.back().data();
        level.surface.size = memory.back().size();
        level.surface.bits = f.bits;
        level.surface.format = f.format;
        level.surface.width = level.surface.height = 1;
        level.width = level.height = f.bits >= 64 ? 4 : 1;
        level.sliceStride = memory.back().size();
        t.levels.push_back(level);
        textures.push_back(t);
    }
    std::vector<simgpu::SimSampler> samplers(3);
    const float borders[3][4] = {{0.1f, 0.9f, 0.5f, 0.8f}, {0.7f, 0.2f, 0.3f, 0.4f}, {0.7f, 0.2f, 0.3f, 0.4f}};
    for (size_t k = 0; k < samplers.size(); ++k) {
        samplers[k].wrap[0] = samplers[k].wrap[1] = simgpu::SimWrap::ClampToBorder;
        std::memcpy(samplers[k].border, borders[k], sizeof borders[k]);
    }
    samplers[2].depthExpansion = 1;  // the same colour, spread as an alpha texture's
    auto request = [](uint32_t texture, uint32_t sampler) {
        simgpu::EuSampleRequest q;
        q.kind = simgpu::EuSampleRequest::LevelZero;
        q.texture = texture;
        q.sampler = sampler;
        const float u = -1.0f;
        std::memcpy(&q.params[0], &u, 4);
        std::memcpy(&q.params[1], &u, 4);
        q.count = 2;
        return q;
    };
    auto shared = simgpu::simMakeTextureUnit(textures, samplers);
    std::string message;
    int differing = 0;
    uint32_t last[4] = {};
    // The sampler changing under one texture, then the texture under one
    // sampler.
    const uint32_t pairs = uint32_t(textures.size() * samplers.size());
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t k = 0; k < pairs; ++k) {
            const uint32_t inner = round ? uint32_t(textures.size()) : uint32_t(samplers.size());
            const uint32_t texture = round ? k % inner : k / inner, sm = round ? k / inner : k % inner;
            SCOPED_TRACE(std::to_string(texture) + " " + std::to_string(sm));
            uint32_t got[4], want[4];
            ASSERT_TRUE(shared->sample(request(texture, sm), got, message)) << message;
            auto alone = simgpu::simMakeTextureUnit(textures, samplers);
            ASSERT_TRUE(alone->sample(request(texture, sm), want, message)) << message;
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
            differing += std::memcmp(got, last, sizeof got) != 0;
            std::memcpy(last, got, sizeof last);
        }
    EXPECT_GT(differing, 20) << "the cases give different borders one after another";
}

// Words out of any range a driver writes: a viewport of 1e30, a scissor of
// the whole 16-bit range, vertices at infinity and NaN. The draw ends
// without touching memory outside the target.
TEST(SimRaster, WordsOutOfRange) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    Surface rt(8, 8, kRgba8, 32);
    SimDrawState s = drawInto(rt);
    p.into(s);
    s.scissor[2] = s.scissor[3] = 65535;
    s.scale[0] = s.scale[1] = 1e30f;
    const float inf = INFINITY, nan = NAN;
    EXPECT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
    s.scale[0] = s.scale[1] = 4;
    EXPECT_TRUE(run(s, SimTopology::Triangles,
                    {vertex({-1, -1, 0, 1}, {1, 1, 1, 1}), vertex({inf, -1, 0, 1}, {1, 1, 1, 1}),
                     vertex({-1, nan, 0, 1}, {1, 1, 1, 1})}));
    EXPECT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
    EXPECT_EQ(rt.rgba(7, 7)[0], 255);
}

// A GLSL program's fragment shader (the GLSL library's stream through the
// back end): its varying, perspective-correct, as the ARB program's colour.
TEST(SimRaster, GlslFragmentShader) {
    glsltest::Program prog("varying vec4 c;\nvoid main() { gl_Position = gl_Vertex; c = gl_Color; }\n",
                           "varying vec4 c;\nvoid main() { gl_FragColor = c.bgra; }\n");
    ASSERT_TRUE(prog.linkStatus) << prog.linkLog;
    PixelProgram p(prog.fragment);
    ASSERT_EQ(p.result, 1u);
    Surface rt(kSize, kSize, kRgba8, 32);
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
            double l[3];
            if (!ref.weights(x, y, l)) continue;
            ++inside;
            for (int c = 0; c < 4; ++c) {
                double value[3];
                const int from = c == 3 ? 3 : 2 - c;  // .bgra
                for (int k = 0; k < 3; ++k) value[k] = asFloat(v[k].slots[4 * kColourSlot + from]);
                EXPECT_NEAR(rt.rgba(x, y)[c], unorm8(ref.at(l, value)), 1) << x << ", " << y << " channel " << c;
            }
        }
    EXPECT_GT(inside, 100u);
}

// The layer of an array (rounded from its float), the slice of a volume at
// each level (the depth halves), the face of a cube and a texel fetch from
// a layer, each read by a GLSL 1.30 shader at fixed coordinates from
// texels that name their slice and level.
TEST(SimRaster, ArraysVolumesAndCubes) {
    struct Case {
        simgpu::SimTextureKind kind;
        uint32_t slices;  // at level 0
        const char* sampler;
        const char* read;
        uint32_t slice, level, x, y;
    };
    const Case cases[] = {
        {simgpu::SimTextureKind::Array2D, 3, "sampler2DArray", "texture(t, vec3(0.2, 0.7, 1.7))", 2, 0, 0, 1},
        {simgpu::SimTextureKind::Array2D, 3, "sampler2DArray", "texture(t, vec3(0.7, 0.2, -4.0))", 0, 0, 1, 0},
        {simgpu::SimTextureKind::Array2D, 3, "sampler2DArray", "texelFetch(t, ivec3(1, 0, 1), 0)", 1, 0, 1, 0},
        {simgpu::SimTextureKind::Array2D, 3, "sampler2DArray", "texelFetch(t, ivec3(0, 0, 2), 1)", 2, 1, 0, 0},
        {simgpu::SimTextureKind::Volume, 4, "sampler3D", "texelFetch(t, ivec3(0, 1, 2), 0)", 2, 0, 0, 1},
        {simgpu::SimTextureKind::TwoD, 1, "sampler2D", "texelFetch(t, ivec2(0, 0), 1)", 0, 1, 0, 0},
        {simgpu::SimTextureKind::Volume, 4, "sampler3D", "texture(t, vec3(0.7, 0.7, 0.8))", 3, 0, 1, 1},
        {simgpu::SimTextureKind::Volume, 4, "sampler3D", "textureLod(t, vec3(0.2, 0.2, 0.8), 1.0)", 1, 1, 0, 0},
        {simgpu::SimTextureKind::Cube, 6, "samplerCube", "texture(t, vec3(-1.0, 0.2, 0.1))", 1, 0, 1, 0},
        {simgpu::SimTextureKind::Cube, 6, "samplerCube", "texture(t, vec3(0.1, 0.2, -3.0))", 5, 0, 0, 0},
        {simgpu::SimTextureKind::Cube, 6, "samplerCube", "texture(t, vec3(0.3, 2.0, -0.4))", 2, 0, 1, 0},
    };
    auto texel = [](uint32_t slice, uint32_t level, uint32_t x, uint32_t y) {
        return std::array<uint8_t, 4>{uint8_t(40 * slice + 10), uint8_t(60 * level), uint8_t(100 * x + 50 * y), 255};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        const std::string fragment =
            std::string("#version 130\nuniform ") + c.sampler + " t;\nvoid main() { gl_FragColor = " + c.read + "; }\n";
        glsltest::Program prog("#version 130\nvoid main() { gl_Position = gl_Vertex; }\n", fragment.c_str());
        ASSERT_TRUE(prog.linkStatus) << prog.linkLog;
        PixelProgram p(prog.fragment);
        ASSERT_EQ(p.result, 1u);
        // Two levels of 2 x 2 and 1 x 1 texels, their slices stacked.
        const bool volume = c.kind == simgpu::SimTextureKind::Volume;
        std::vector<std::unique_ptr<Surface>> levels;
        simgpu::SimTexture tex;
        tex.kind = c.kind;
        for (uint32_t l = 0; l < 2; ++l) {
            const uint32_t size = 2 >> l, slices = volume ? c.slices >> l : c.slices;
            levels.push_back(std::make_unique<Surface>(size, size * slices, kRgba8, 32));
            for (uint32_t k = 0; k < slices; ++k)
                for (uint32_t y = 0; y < size; ++y)
                    for (uint32_t x = 0; x < size; ++x)
                        std::memcpy(levels.back()->at(x, k * size + y), texel(k, l, x, y).data(), 4);
            simgpu::SimTextureLevel level{levels.back()->s, size, size};
            level.depth = slices;
            level.sliceStride = uint64_t(size) * size * 4;
            tex.levels.push_back(level);
        }
        Surface rt(4, 4, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.textures = {tex};
        s.samplers = {simgpu::SimSampler{}};
        s.samplers[0].mipFilter = 1;
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        const std::array<uint8_t, 4> want = texel(c.slice, c.level, c.x, c.y);
        EXPECT_EQ(rt.rgba(2, 2), (std::array<int, 4>{want[0], want[1], want[2], want[3]}));
    }
}

// A cube filtered linearly across its faces' edges: beside the edge of +x
// and +z half of each face's colour, at the corner of +x, +y and +z the
// mean of the three; clamped to the edge, the face's own colour alone.
TEST(SimRaster, SeamlessCubesFilterAcrossTheFacesEdges) {
    struct Case {
        const char* direction;
        simgpu::SimWrap wrap;
        double red;
    };
    // Face k is uniformly 40 k + 10 in red.
    const Case cases[] = {
        {"vec3(1.0, 0.0, 0.999)", simgpu::SimWrap::SeamlessCube, (10.0 + 170.0) / 2},
        {"vec3(1.0, 0.0, 0.999)", simgpu::SimWrap::ClampToEdge, 10.0},
        {"vec3(1.0, 0.999, 0.999)", simgpu::SimWrap::SeamlessCube, (10.0 + 90.0 + 170.0) / 3},
        {"vec3(0.0, 0.0, 1.0)", simgpu::SimWrap::SeamlessCube, 170.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " wrap " << int(c.wrap));
        const std::string fragment = std::string(
                                         "#version 130\nuniform samplerCube t;\nvoid main() { gl_FragColor = "
                                         "texture(t, ") +
                                     c.direction + "); }\n";
        glsltest::Program face("#version 130\nvoid main() { gl_Position = gl_Vertex; }\n", fragment.c_str());
        ASSERT_TRUE(face.linkStatus) << face.linkLog;
        PixelProgram p(face.fragment);
        ASSERT_EQ(p.result, 1u);
        Surface faces(2, 12, kRgba8, 32);
        for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 2; ++x) {
                    const std::array<uint8_t, 4> t{uint8_t(40 * k + 10), 0, 0, 255};
                    std::memcpy(faces.at(x, 2 * k + y), t.data(), 4);
                }
        simgpu::SimTexture tex;
        tex.kind = simgpu::SimTextureKind::Cube;
        simgpu::SimTextureLevel level{faces.s, 2, 2};
        level.depth = 6;
        level.sliceStride = 2 * 2 * 4;
        tex.levels.push_back(level);
        Surface rt(4, 4, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.textures = {tex};
        simgpu::SimSampler sm;
        sm.linearMag = sm.linearMin = true;
        sm.wrap[0] = sm.wrap[1] = sm.wrap[2] = c.wrap;
        s.samplers = {sm};
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip, quadOf({1, 1, 1, 1})));
        EXPECT_NEAR(rt.rgba(2, 2)[0], c.red, 1.5);
    }
}

}  // namespace
extern "C" uint32_t scmNeedRecompile(ScmInstanceRequest*, ScmCreateRequest*);
extern "C" uint32_t scmRecompile(ScmInstanceRequest*, ScmCreateRequest*);

namespace {

// The alpha test the back end patches into a compiled program, run on the
// simulated GPU with the reference the driver puts into its move: alpha
// rises from 0 at the left to 1 at the right, and only the pixels whose
// alpha passes the function stay.
TEST(SimRaster, APatchedAlphaTestKeepsThePixelsThatPass) {
    PixelProgram p(kPassColour);
    ASSERT_EQ(p.result, 1u);
    for (const bool greater : {true, false}) {
        SCOPED_TRACE(greater ? "greater" : "less");
        ScmPixelState ps{}, resolved{};
        ps.alphaFog = uint8_t(1 | (greater ? 5 : 2) << 1);
        ScmInstanceRequest req{};
        req.stateRecord = &ps;
        req.keyOut = &resolved;
        req.instanceInfo = &p.info;
        ASSERT_EQ(scmNeedRecompile(&req, &p.request), 1u);
        ScmShaderInfo patched{};
        ScmShaderDesc desc{}, target{};
        ScmCreateRequest request = p.request;
        request.shaderDesc = &desc;
        req.targetInfo = &p.info;
        req.instanceInfo = &patched;
        req.targetDesc = &target;
        ASSERT_EQ(scmRecompile(&req, &request), 1u);
        ASSERT_EQ(patched.extraCount, 1u);
        const auto& entry = static_cast<const ScmConstPatchRecord*>(patched.extraTable)[0];
        const auto* bytes = static_cast<const uint8_t*>(patched.code);
        std::vector<uint8_t> code(bytes, bytes + patched.codeSize);
        const float reference = 0.5f;
        const size_t at = size_t(entry.bundleIndex) * 16 + ((entry.patchFlags & SCM_PATCH_SECOND_IN_GROUP) ? 8 : 0);
        ASSERT_LE(at + 4, code.size());
        std::memcpy(code.data() + at, &reference, 4);
        Surface rt(kSize, kSize, kRgba8, 32);
        SimDrawState s = drawInto(rt);
        p.into(s);
        s.code = code.data();
        s.codeWords = uint32_t(code.size() / 16);
        ASSERT_TRUE(run(s, SimTopology::TriangleStrip,
                        {vertex({-1, -1, 0, 1}, {1, 1, 1, 0}), vertex({1, -1, 0, 1}, {1, 1, 1, 1}),
                         vertex({-1, 1, 0, 1}, {1, 1, 1, 0}), vertex({1, 1, 0, 1}, {1, 1, 1, 1})}));
        for (uint32_t x = 0; x < kSize; ++x) {
            const double alpha = (x + 0.5) / kSize;
            if (std::fabs(alpha - 0.5) < 0.02) continue;
            EXPECT_EQ(rt.rgba(x, 5)[0], (alpha > 0.5) == greater ? 255 : 0) << x;
        }
        ScmReleaseRequest rel{&p.client, &desc, nullptr, &patched};
        scmDeleteInstanceInfo(&rel);
        p.ds->shaderInfo = &p.info;
    }
}

}  // namespace
