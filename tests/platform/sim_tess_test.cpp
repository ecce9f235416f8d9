// The simulated GPU's tessellator against GL's rules of primitive
// generation: the points and primitives of a patch per domain, spacing and
// level (clamped, rounded, the inner rings), worked out by hand; every
// patch covers its domain once and keeps the winding it asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/kinterface/sim_tess.h"

namespace {

using simgpu::SimTessDomain;
using simgpu::SimTessOutput;
using simgpu::SimTessPatch;
using simgpu::SimTessSpacing;

constexpr SimTessDomain kTri = SimTessDomain::Triangles, kQuad = SimTessDomain::Quads, kIso = SimTessDomain::Isolines;
constexpr SimTessSpacing kEqual = SimTessSpacing::Equal, kOdd = SimTessSpacing::FractionalOdd,
                         kEven = SimTessSpacing::FractionalEven, kPow2 = SimTessSpacing::PowerOfTwo;

struct Case {
    const char* name;
    SimTessDomain domain;
    SimTessSpacing spacing;
    float outer[4];
    float inner[2];
    size_t points, primitives;
};

double area(const SimTessOutput& t, size_t p) {
    const float* c = t.coords.data();
    const uint32_t a = t.indices[3 * p], b = t.indices[3 * p + 1], d = t.indices[3 * p + 2];
    return ((double(c[2 * b]) - c[2 * a]) * (double(c[2 * d + 1]) - c[2 * a + 1]) -
            (double(c[2 * d]) - c[2 * a]) * (double(c[2 * b + 1]) - c[2 * a + 1])) /
           2;
}

bool hasPoint(const SimTessOutput& t, double u, double v) {
    for (size_t i = 0; i < t.coords.size() / 2; ++i)
        if (std::fabs(t.coords[2 * i] - u) < 1e-6 && std::fabs(t.coords[2 * i + 1] - v) < 1e-6) return true;
    return false;
}

TEST(SimTessellator, PatchesGiveThePointsAndPrimitivesOfGlsRules) {
    const Case cases[] = {
        // Triangles: one triangle; a centre point inside a ring of two
        // segments an edge; a ring of three around a triangle of one.
        {"triangle of ones", kTri, kEqual, {1, 1, 1}, {1}, 3, 1},
        {"triangle inner 2", kTri, kEqual, {2, 2, 2}, {2}, 7, 6},
        {"triangle inner 3", kTri, kEqual, {3, 3, 3}, {3}, 12, 13},
        // An inner level of one with a greater outer level counts as 1 + e:
        // two segments, a centre point; the outer edges 1, 2 and 3.
        {"triangle inner 1 outer 1 2 3", kTri, kEqual, {1, 2, 3}, {1}, 7, 6},
        // Levels below the spacing's least are clamped: an inner level of
        // 0.5 is 1, and with outer levels of 1 the patch is one triangle.
        {"triangle clamped inner", kTri, kEqual, {1, 1, 1}, {0.5f}, 3, 1},
        // Fractional odd 2.5 rounds to 3 segments.
        {"triangle odd 2.5", kTri, kOdd, {2.5f, 2.5f, 2.5f}, {2.5f}, 12, 13},
        // Fractional even clamps to at least 2: a ring of 2 and its centre.
        {"triangle even 1", kTri, kEven, {1, 1, 1}, {1}, 7, 6},
        // Quads: two triangles; a ring of two around the centre; a
        // degenerate inner ring (a line of one segment along u) inside an
        // outer ring of one segment an edge; a 3 by 3 ring around one quad.
        {"quad of ones", kQuad, kEqual, {1, 1, 1, 1}, {1, 1}, 4, 2},
        {"quad inner 2", kQuad, kEqual, {2, 2, 2, 2}, {2, 2}, 9, 8},
        {"quad inner 3 by 2", kQuad, kEqual, {1, 1, 1, 1}, {3, 2}, 6, 6},
        {"quad inner 3", kQuad, kEqual, {3, 3, 3, 3}, {3, 3}, 16, 18},
        // Inner levels of one beside a greater outer level: each 1 + e.
        {"quad inner 1 outer 2", kQuad, kEqual, {2, 1, 1, 1}, {1, 1}, 6, 5},
        {"quad even 3", kQuad, kEven, {3, 3, 3, 3}, {3, 3}, 25, 32},
        // Isolines: lines at v = 0 and 1/2 of three segments each; levels
        // past the greatest, 64.
        {"isolines 2 by 3", kIso, kEqual, {2, 3}, {}, 8, 6},
        {"isolines clamped", kIso, kEqual, {1, 100}, {}, 65, 64},
        {"isolines odd 2", kIso, kOdd, {1, 2}, {}, 4, 3},
        // Power-of-two spacing: the power of two at or above the level, in
        // equal segments (3 is 4 a side; 5 is 8 along a line).
        {"quad power of two 3", kQuad, kPow2, {3, 3, 3, 3}, {3, 3}, 25, 32},
        {"triangle power of two 2", kTri, kPow2, {2, 2, 2}, {2}, 7, 6},
        {"isolines power of two 5", kIso, kPow2, {1, 5}, {}, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimTessPatch p;
        p.domain = c.domain;
        p.spacing = c.spacing;
        std::copy(std::begin(c.outer), std::end(c.outer), p.outer);
        std::copy(std::begin(c.inner), std::end(c.inner), p.inner);
        SimTessOutput out;
        ASSERT_TRUE(simgpu::simTessellate(p, out));
        EXPECT_EQ(out.coords.size() / 2, c.points);
        EXPECT_EQ(out.indices.size() / out.perPrimitive, c.primitives);
        if (c.domain == kIso) {
            EXPECT_EQ(out.perPrimitive, 2u);
            continue;
        }
        // Every triangle counter-clockwise (or of no area), together the
        // whole domain once.
        ASSERT_EQ(out.perPrimitive, 3u);
        double total = 0;
        for (size_t t = 0; t < c.primitives; ++t) {
            EXPECT_GE(area(out, t), 0.0) << "triangle " << t;
            total += area(out, t);
        }
        EXPECT_NEAR(total, c.domain == kQuad ? 1.0 : 0.5, 1e-6);
    }
}

TEST(SimTessellator, PointsLieWhereTheRulesPutThem) {
    SimTessPatch p;
    SimTessOutput out;
    // The inner triangle of level 3 lies at a third of the way from the
    // centre to each corner: (5/9, 2/9) for the corner u = 1.
    p.outer[0] = p.outer[1] = p.outer[2] = p.inner[0] = 3;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    EXPECT_TRUE(hasPoint(out, 5.0 / 9, 2.0 / 9));
    EXPECT_TRUE(hasPoint(out, 2.0 / 9, 2.0 / 9));  // corner w = 1
    EXPECT_TRUE(hasPoint(out, 1.0 / 3, 2.0 / 3));  // on the edge w = 0
    // Fractional odd 2: three segments, the outer two of length 1/4; even
    // 3: four, the middle two of 1/6.
    p = SimTessPatch{};
    p.domain = kIso;
    p.spacing = kOdd;
    p.outer[0] = 1;
    p.outer[1] = 2;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    for (double u : {0.0, 0.25, 0.75, 1.0}) EXPECT_TRUE(hasPoint(out, u, 0)) << u;
    p.spacing = kEven;
    p.outer[1] = 3;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    for (double u : {0.0, 1.0 / 3, 0.5, 2.0 / 3, 1.0}) EXPECT_TRUE(hasPoint(out, u, 0)) << u;
    // Power of two 3: four equal segments.
    p.spacing = kPow2;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    for (double u : {0.0, 0.25, 0.5, 0.75, 1.0}) EXPECT_TRUE(hasPoint(out, u, 0)) << u;
    EXPECT_EQ(out.coords.size() / 2, 5u);
    // Lines at v = 0, 1/3, 2/3, never at 1.
    p.spacing = kEqual;
    p.outer[0] = 3;
    p.outer[1] = 1;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    EXPECT_TRUE(hasPoint(out, 1, 2.0 / 3));
    EXPECT_FALSE(hasPoint(out, 0, 1));
}

TEST(SimTessellator, WindingPointModeAndDiscardedPatches) {
    SimTessPatch p;
    p.outer[0] = p.outer[1] = p.outer[2] = p.inner[0] = 2;
    p.clockwise = true;
    SimTessOutput out;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    ASSERT_EQ(out.indices.size(), 18u);
    for (size_t t = 0; t < 6; ++t) EXPECT_LT(area(out, t), 0.0) << "triangle " << t;
    // Point mode: each distinct point once.
    p.points = true;
    ASSERT_TRUE(simgpu::simTessellate(p, out));
    EXPECT_EQ(out.perPrimitive, 1u);
    EXPECT_EQ(out.indices.size(), 7u);
    // An outer level of 0 or less, or NaN, of the domain's edges discards
    // the patch; the fourth outer level of a triangle is no edge's.
    p.points = false;
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        p.outer[1] = bad;
        EXPECT_FALSE(simgpu::simTessellate(p, out)) << bad;
        EXPECT_TRUE(out.indices.empty());
    }
    p.outer[1] = 2;
    p.outer[3] = 0;
    EXPECT_TRUE(simgpu::simTessellate(p, out));
    p.domain = kIso;
    p.outer[0] = 0;
    EXPECT_FALSE(simgpu::simTessellate(p, out));
}

}  // namespace
