// The simulated GPU's rasterizer covers every pixel of a target exactly once
// with a mesh of triangles that tiles the target: large triangles whose
// bounding boxes are mostly empty, and thin, jittered ones with long
// edges through many quad runs, and fans of slivers. Every pixel is written and the pixels
// passing the tests add up to the target's size, so none is lost and none
// drawn twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_raster.h"
#include "platform/kinterface/sim_threads.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

simgpu::SimVertexOut vertex(float x, float y) {
    simgpu::SimVertexOut v;
    const float position[4] = {x, y, 0.0f, 1.0f}, colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(v.position, position, sizeof position);
    v.slots.resize(8);
    std::memcpy(&v.slots[0], position, sizeof position);
    std::memcpy(&v.slots[4], colour, sizeof colour);
    return v;
}

// A draw of kPassColour over the whole of a 32-bit target of the pixels.
simgpu::SimDrawState passColourDraw(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    simgpu::SimDrawState s;
    s.scale[0] = s.offset[0] = float(width) / 2.0f;
    s.scale[1] = s.offset[1] = float(height) / 2.0f;
    s.targets[0].enabled = true;
    s.targets[0].surface = {pixels.data(), pixels.size(), 32, width, height, false, 86};
    s.code = reinterpret_cast<const uint8_t*>(kPassColour);
    s.codeWords = sizeof kPassColour / 16;
    addPassColourInputs(s.inputs);
    return s;
}

struct Mesh {
    uint32_t width, height;  // the target's pixels
    uint32_t columns, rows;  // cells, each two triangles
    float jitter;            // of an inner vertex, in cells
};

TEST(SimRasterCoverage, AMeshTilingTheTargetCoversEachPixelOnce) {
    const Mesh meshes[] = {
        {97, 61, 1, 1, 0.0f},  {97, 61, 2, 1, 0.0f},     {256, 128, 3, 2, 0.2f}, {97, 61, 40, 3, 0.2f},
        {97, 61, 3, 29, 0.2f}, {200, 150, 17, 13, 0.2f}, {33, 200, 1, 60, 0.2f}, {300, 20, 70, 2, 0.2f},
    };
    std::mt19937 random(7);
    for (const Mesh& m : meshes) {
        SCOPED_TRACE(testing::Message() << m.width << " x " << m.height << ", " << m.columns << " x " << m.rows);
        std::vector<uint8_t> pixels(size_t(m.width) * m.height * 4, 0);
        const simgpu::SimDrawState s = passColourDraw(pixels, m.width, m.height);

        // The grid's vertices, the inner ones moved by up to `jitter` of a
        // cell each way (little enough that every cell stays convex, so its
        // two triangles never overlap); the border stays on the target's
        // edges.
        std::uniform_real_distribution<float> shift(-m.jitter, m.jitter);
        std::vector<float> gx((m.columns + 1) * (m.rows + 1)), gy(gx.size());
        for (uint32_t j = 0; j <= m.rows; ++j)
            for (uint32_t i = 0; i <= m.columns; ++i) {
                const bool innerX = i > 0 && i<m.columns, innerY = j> 0 && j < m.rows;
                const float fx = (float(i) + (innerX ? shift(random) : 0.0f)) / float(m.columns);
                const float fy = (float(j) + (innerY ? shift(random) : 0.0f)) / float(m.rows);
                gx[j * (m.columns + 1) + i] = fx * 2.0f - 1.0f;
                gy[j * (m.columns + 1) + i] = fy * 2.0f - 1.0f;
            }
        std::vector<simgpu::SimVertexOut> triangles;
        auto at = [&](uint32_t i, uint32_t j) {
            const uint32_t k = j * (m.columns + 1) + i;
            return vertex(gx[k], gy[k]);
        };
        for (uint32_t j = 0; j < m.rows; ++j)
            for (uint32_t i = 0; i < m.columns; ++i) {
                // Each cell split along one diagonal or the other.
                const bool other = (i + j) & 1;
                triangles.push_back(at(i, j));
                triangles.push_back(at(i + 1, j));
                triangles.push_back(other ? at(i, j + 1) : at(i + 1, j + 1));
                triangles.push_back(other ? at(i + 1, j) : at(i, j));
                triangles.push_back(at(i + 1, j + 1));
                triangles.push_back(at(i, j + 1));
            }
        uint64_t budget = ~0ull, passed = 0;
        std::string message;
        ASSERT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::Triangles, triangles.data(),
                                         uint32_t(triangles.size()), budget, message, &passed))
            << message;
        EXPECT_EQ(passed, uint64_t(m.width) * m.height);
        uint64_t unwritten = 0;
        for (uint8_t byte : pixels) unwritten += byte != 0xFF;
        EXPECT_EQ(unwritten, 0u);
    }
}

// A fan of thin slivers from one point to a rim that walks the target's
// border (its corners among the rim's vertices) tiles the target: each
// pixel once, whatever the slivers' slopes (the centre near the middle, near
// a corner, on an edge).
TEST(SimRasterCoverage, AFanOfSliversTilingTheTargetCoversEachPixelOnce) {
    struct Fan {
        uint32_t width, height;
        float cx, cy;      // the centre, in clip space
        uint32_t perSide;  // rim vertices a side
    };
    const Fan fans[] = {{97, 61, 0.03f, -0.02f, 400}, {256, 128, -0.93f, 0.88f, 700}, {61, 97, 0.31f, -1.0f, 150}};
    for (const Fan& f : fans) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height << " from " << f.cx << ", " << f.cy);
        std::vector<uint8_t> pixels(size_t(f.width) * f.height * 4, 0);
        const simgpu::SimDrawState s = passColourDraw(pixels, f.width, f.height);
        std::vector<simgpu::SimVertexOut> fan = {vertex(f.cx, f.cy)};
        // The rim counter-clockwise from the lower left corner, back to it.
        const float corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (int side = 0; side < 4; ++side)
            for (uint32_t i = 0; i < f.perSide; ++i) {
                const float t = float(i) / float(f.perSide);
                fan.push_back(vertex(corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t,
                                     corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t));
            }
        fan.push_back(vertex(-1, -1));
        uint64_t budget = ~0ull, passed = 0;
        std::string message;
        ASSERT_TRUE(simgpu::simRasterize(s, simgpu::SimTopology::TriangleFan, fan.data(), uint32_t(fan.size()), budget,
                                         message, &passed))
            << message;
        EXPECT_EQ(passed, uint64_t(f.width) * f.height);
        uint64_t unwritten = 0;
        for (uint8_t byte : pixels) unwritten += byte != 0xFF;
        EXPECT_EQ(unwritten, 0u);
    }
}

// Cull distances: a primitive whose vertices all leave one of the culling
// bits of the packed distance word clear is dropped; one vertex with the
// bit set keeps it, and bits that do not cull (the clip distances') are
// not looked at.
TEST(SimRasterCoverage, CullDistancesDropPrimitivesOutsideAtEveryVertex) {
    const struct {
        const char* name;
        simgpu::SimTopology topology;
        uint32_t words[3];  // the packed word of each vertex
        uint32_t cullBits;
        bool drawn;
    } kCases[] = {
        {"triangle, all outside", simgpu::SimTopology::Triangles, {0x2, 0x2, 0x2}, 0x1, false},
        {"triangle, one vertex inside", simgpu::SimTopology::Triangles, {0x2, 0x3, 0x2}, 0x1, true},
        {"triangle, each outside of another", simgpu::SimTopology::Triangles, {0x1, 0x2, 0x1}, 0x3, true},
        {"triangle, outside of a clip distance only", simgpu::SimTopology::Triangles, {0x1, 0x1, 0x1}, 0x1, true},
        {"triangle, no culling bits", simgpu::SimTopology::Triangles, {0x0, 0x0, 0x0}, 0x0, true},
        {"line, both outside", simgpu::SimTopology::Lines, {0x4, 0x0}, 0x8, false},
        {"line, one inside", simgpu::SimTopology::Lines, {0x8, 0x0}, 0x8, true},
        {"point, outside", simgpu::SimTopology::Points, {0x0}, 0x1, false},
        {"point, inside", simgpu::SimTopology::Points, {0x1}, 0x1, true},
    };
    const float corners[3][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {0.0f, 1.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        constexpr uint32_t kSize = 16;
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        simgpu::SimDrawState s;
        s.scale[0] = s.offset[0] = s.scale[1] = s.offset[1] = float(kSize) / 2.0f;
        s.targets[0].enabled = true;
        s.targets[0].surface = {pixels.data(), pixels.size(), 32, kSize, kSize, false, 86};
        s.code = reinterpret_cast<const uint8_t*>(kPassColour);
        s.codeWords = sizeof kPassColour / 16;
        addPassColourInputs(s.inputs);
        s.pointSize = 4.0f;
        s.lineWidth = 2.0f;
        s.distanceWord = 8;
        s.cullBits = c.cullBits;
        const uint32_t n = c.topology == simgpu::SimTopology::Triangles ? 3
                           : c.topology == simgpu::SimTopology::Lines   ? 2
                                                                        : 1;
        std::vector<simgpu::SimVertexOut> vertices;
        for (uint32_t k = 0; k < n; ++k) {
            vertices.push_back(n == 1 ? vertex(0.0f, 0.0f) : vertex(corners[k][0], corners[k][1]));
            vertices.back().slots.resize(12, 0);
            vertices.back().slots[8] = c.words[k];
        }
        uint64_t budget = ~0ull, passed = 0;
        std::string message;
        ASSERT_TRUE(simgpu::simRasterize(s, c.topology, vertices.data(), n, budget, message, &passed)) << message;
        EXPECT_EQ(passed > 0, c.drawn) << passed;
    }
}

// Each pixel of a single-sample target takes the colour of the last triangle
// whose snapped corners hold its centre, an edge through the centre holding
// it only as a top or left edge: triangles of every shape (large, slivers
// steep and flat, a pixel or two across, level and upright edges, corners on
// centres and on pixel corners) drawn in one draw, each its own colour,
// with a scissor, the rows' lanes turned over, the depth test made before
// the code, and the rows spread over threads. The reference is the rule
// itself, pixel by pixel.
TEST(SimRasterCoverage, EachPixelTakesTheLastTriangleHoldingItsCentre) {
    constexpr uint32_t kW = 64, kH = 32;
    // Window positions on a grid of 1/64 pixel within the viewport (no
    // clipping moves them); the clip positions (w = 1) give them back
    // exactly.
    std::mt19937 random(19);
    std::uniform_int_distribution<int> across(0, kW * 64), up(0, kH * 64), near(-3 * 64, 3 * 64), cell(0, kH);
    std::vector<float> wx, wy;  // three a triangle
    auto corner = [&](int x64, int y64) {
        wx.push_back(float(std::clamp<int>(x64, 0, kW * 64)) / 64.0f);
        wy.push_back(float(std::clamp<int>(y64, 0, kH * 64)) / 64.0f);
    };
    for (int i = 0; i < 240; ++i) {
        const int kind = i % 6;
        const int ax = across(random), ay = up(random);
        if (kind == 0) {  // anywhere
            corner(ax, ay);
            corner(across(random), up(random));
            corner(across(random), up(random));
        } else if (kind == 1) {  // a sliver: two corners close, one far
            corner(ax, ay);
            corner(ax + near(random) / 8, ay + near(random) / 8);
            corner(across(random), up(random));
        } else if (kind == 2) {  // a pixel or two across
            corner(ax, ay);
            corner(ax + near(random) / 2, ay + near(random) / 4);
            corner(ax + near(random) / 2, ay + near(random) / 4);
        } else if (kind == 3) {  // corners on pixel centres
            const int x = cell(random) * 2 * 64 + 32, y = cell(random) * 64 + 32;
            corner(x, y);
            corner(x + near(random) / 64 * 64, y);
            corner(x, y + near(random) / 64 * 64 + 64);
        } else if (kind == 4) {  // corners on pixel corners, long and flat
            const int x = cell(random) * 64, y = cell(random) * 64;
            corner(x, y);
            corner(x + (cell(random) - 16) * 128, y + 64 * (i % 3));
            corner(x + (cell(random) - 16) * 64, y + 64 * (i % 5 + 1));
        } else {  // steep: a column or two wide, the target high
            corner(ax, 0);
            corner(ax + near(random) / 4, kH * 64);
            corner(ax + near(random) / 2, ay);
        }
    }
    const uint32_t n = uint32_t(wx.size() / 3);
    // The colour of triangle i (never that of the cleared target).
    auto colour = [](uint32_t i) { return uint32_t(0xFF000000u | (i + 1) | ((i * 37 + 11) & 0xFF) << 8); };
    std::vector<simgpu::SimVertexOut> v;
    for (uint32_t k = 0; k < 3 * n; ++k) {
        simgpu::SimVertexOut out = vertex(wx[k] / (kW / 2.0f) - 1.0f, wy[k] / (kH / 2.0f) - 1.0f);
        const uint32_t c = colour(k / 3);
        for (int j = 0; j < 4; ++j) {
            const float f = float(c >> (8 * j) & 0xFF) / 255.0f;
            std::memcpy(&out.slots[4 + j], &f, 4);
        }
        v.push_back(out);
    }
    // The rule: corners snapped to 1/256 pixel, the centre inside or on a
    // top or left edge of the triangle turned counter-clockwise.
    auto holds = [&](uint32_t i, int64_t px, int64_t py) {
        int64_t X[3], Y[3];
        for (int k = 0; k < 3; ++k) {
            X[k] = std::llrint(double(wx[3 * i + k]) * 256.0);
            Y[k] = std::llrint(double(wy[3 * i + k]) * 256.0);
        }
        const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0) return false;
        if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
        for (int k = 0; k < 3; ++k) {
            const int64_t ax = X[(k + 1) % 3], ay = Y[(k + 1) % 3], bx = X[(k + 2) % 3], by = Y[(k + 2) % 3];
            const int64_t e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            const bool topLeft = by < ay || (by == ay && bx > ax);
            if (e < 0 || (e == 0 && !topLeft)) return false;
        }
        return true;
    };
    const struct {
        const char* name;
        int32_t scissor[4];
        bool yInvert, depth;
        uint32_t threads;
    } kCases[] = {
        {"whole target", {0, 0, 16383, 16383}, false, false, 1},
        {"scissor", {5, 3, 50, 26}, false, false, 1},
        {"rows' lanes turned over", {0, 0, 16383, 16383}, true, false, 1},
        {"depth test before the code", {0, 0, 16383, 16383}, false, true, 1},
        {"depth test, scissor, four threads", {3, 1, 60, 29}, false, true, 4},
        {"four threads", {0, 0, 16383, 16383}, true, false, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels(size_t(kW) * kH * 4, 0), depths(size_t(kW) * kH * 4, 0);
        simgpu::SimDrawState s = passColourDraw(pixels, kW, kH);
        std::copy(c.scissor, c.scissor + 4, s.scissor);
        s.yInvert = c.yInvert;
        if (c.depth) {
            s.depth = {depths.data(), depths.size(), 32, kW, kH, true, 134};
            s.depthTest = true;
            s.depthWrite = true;
            s.depthFunc = 7;
        }
        simgpu::simSetThreads(c.threads);
        uint64_t budget = ~0ull, passed = 0;
        std::string message;
        const bool ok = simgpu::simRasterize(s, simgpu::SimTopology::Triangles, v.data(), uint32_t(v.size()), budget,
                                             message, &passed);
        simgpu::simSetThreads(0);
        ASSERT_TRUE(ok) << message;
        uint64_t held = 0, wrong = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const bool in = int32_t(x) >= c.scissor[0] && int32_t(x) <= c.scissor[2] &&
                                int32_t(y) >= c.scissor[1] && int32_t(y) <= c.scissor[3];
                uint32_t want = 0;
                for (uint32_t i = 0; i < n && in; ++i)
                    if (holds(i, x * 256 + 128, y * 256 + 128)) want = colour(i), ++held;
                uint32_t got;
                std::memcpy(&got, &pixels[(size_t(y) * kW + x) * 4], 4);
                if (got != want && wrong++ < 8)
                    ADD_FAILURE() << "pixel " << x << ", " << y << std::hex << ": " << got << " where " << want;
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(passed, held);
    }
}

}  // namespace
