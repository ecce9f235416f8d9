// The simulated GPU's rasterizer covers every pixel of a target exactly once
// with a mesh of triangles that tiles the target: large triangles whose
// bounding boxes are mostly empty, and thin, jittered ones with long
// edges through many quad runs, and fans of slivers. Every pixel is written and the pixels
// passing the tests add up to the target's size, so none is lost and none
// drawn twice.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_raster.h"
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

}  // namespace
