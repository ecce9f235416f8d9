// The simulated GPU's surfaces walked by spans: every pixel of a rectangle
// lies where the one-pixel address says, linear and in tiles of each pixel
// size (whole tiles and the small layout), fills and copies by spans write
// exactly the rectangle's pixels, and a rectangle that leaves the surface or
// its allocation is refused as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/kinterface/sim_surface.h"

namespace {

using simgpu::SimSpans;
using simgpu::SimSurface;

struct Shape {
    uint32_t bits, width, height;
    bool tiled;
};

// Linear rows, tiles of every size class, the small layout both ways.
const Shape kShapes[] = {
    {32, 300, 37, false},  {8, 512, 512, true}, {16, 256, 256, true}, {32, 256, 384, true}, {64, 256, 128, true},
    {128, 128, 128, true}, {32, 16, 8, true},   {32, 8, 64, true},    {8, 32, 4, true},     {128, 4, 16, true},
};

SimSurface surfaceOf(const Shape& shape, std::vector<uint8_t>& memory) {
    SimSurface s;
    s.bits = shape.bits;
    s.width = shape.width;
    s.height = shape.height;
    s.tiled = shape.tiled;
    // Tiled extents as the chip pads them (to whole tiles, or to whole
    // 256-byte units in the small layout).
    if (s.tiled) simgpu::simSurfaceLevel0(&s, false);
    memory.assign(uint64_t(s.width) * s.height * (s.bits / 8), 0);
    s.bytes = memory.data();
    s.size = memory.size();
    return s;
}

// Where each pixel of the rectangle lies by its spans.
std::vector<uint64_t> offsetsBySpans(const SimSpans& spans) {
    std::vector<uint64_t> at(uint64_t(spans.width) * spans.rows.size());
    for (size_t r = 0; r < spans.rows.size(); ++r)
        for (const SimSpans::Run& run : spans.runs)
            for (uint32_t k = 0; k < run.count; ++k)
                at[r * spans.width + run.column + k] = spans.rows[r] + run.offset + uint64_t(k) * spans.bytes;
    return at;
}

TEST(SimSurfaceSpans, EveryPixelWhereThePixelAddressPutsIt) {
    std::mt19937 random(7);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(::testing::Message() << shape.bits << " bits " << shape.width << "x" << shape.height
                                          << (shape.tiled ? " tiled" : " linear"));
        std::vector<uint8_t> memory;
        const SimSurface s = surfaceOf(shape, memory);
        for (int trial = 0; trial < 12; ++trial) {
            // The whole surface first, then rectangles anywhere in it.
            const uint32_t x0 = trial ? random() % s.width : 0, y0 = trial ? random() % s.height : 0;
            const uint32_t w = trial ? 1 + random() % (s.width - x0) : s.width;
            const uint32_t h = trial ? 1 + random() % (s.height - y0) : s.height;
            SimSpans spans;
            ASSERT_TRUE(simgpu::simSurfaceSpans(s, x0, y0, w, h, &spans));
            const std::vector<uint64_t> at = offsetsBySpans(spans);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(s.bytes + at[uint64_t(y) * w + x], simgpu::simSurfacePixel(s, x0 + x, y0 + y))
                        << "pixel " << x0 + x << "," << y0 + y;
            // A linear row is a single run.
            if (!s.tiled) {
                EXPECT_EQ(spans.runs.size(), 1u);
            }
        }
    }
}

// A pixel's column offset plus its row offset is where the pixel address
// puts it, for every pixel of every shape.
TEST(SimSurfaceSpans, ColumnAndRowOffsetsAddUpToThePixelAddress) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(::testing::Message() << shape.bits << " bits " << shape.width << "x" << shape.height
                                          << (shape.tiled ? " tiled" : " linear"));
        std::vector<uint8_t> memory;
        const SimSurface s = surfaceOf(shape, memory);
        std::vector<uint64_t> columns, rows;
        ASSERT_TRUE(simgpu::simSurfaceAxes(s, columns, rows));
        ASSERT_EQ(columns.size(), s.width);
        ASSERT_EQ(rows.size(), s.height);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x)
                ASSERT_EQ(s.bytes + columns[x] + rows[y], simgpu::simSurfacePixel(s, x, y))
                    << "pixel " << x << "," << y;
    }
}

TEST(SimSurfaceSpans, FillsAndCopiesWriteTheRectangleOnly) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(::testing::Message() << shape.bits << " bits " << shape.width << "x" << shape.height);
        std::vector<uint8_t> memory, want;
        const SimSurface s = surfaceOf(shape, memory);
        const uint32_t bytes = s.bits / 8;
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 7 + 3);
        want = memory;
        const uint32_t x0 = s.width / 4, y0 = s.height / 3, w = s.width / 2 + 1, h = s.height / 2;
        uint8_t pixel[16];
        for (uint32_t k = 0; k < sizeof pixel; ++k) pixel[k] = uint8_t(0xA0 + k);
        SimSpans spans;
        ASSERT_TRUE(simgpu::simSurfaceSpans(s, x0, y0, w, h, &spans));
        simgpu::simFillSpans(s.bytes, spans, pixel);
        SimSurface reference = s;
        reference.bytes = want.data();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(simgpu::simSurfacePixel(reference, x0 + x, y0 + y), pixel, bytes);
        ASSERT_EQ(memory, want) << "fill";
        // Packed rows out and back into another place.
        std::vector<uint8_t> packed(uint64_t(w) * h * bytes);
        simgpu::simReadSpans(s.bytes, spans, packed.data());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(0, std::memcmp(&packed[(uint64_t(y) * w + x) * bytes],
                                         simgpu::simSurfacePixel(s, x0 + x, y0 + y), bytes));
        for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(i * 13 + 1);
        SimSpans to;
        ASSERT_TRUE(simgpu::simSurfaceSpans(s, 0, 0, w, h, &to));
        simgpu::simWriteSpans(s.bytes, to, packed.data());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(simgpu::simSurfacePixel(reference, x, y), &packed[(uint64_t(y) * w + x) * bytes], bytes);
        ASSERT_EQ(memory, want) << "write";
    }
}

// A copy between two surfaces of one pixel size straight from spans to spans
// writes what the packed rows in between write, in every pair of layouts,
// and reports the bytes it reaches.
TEST(SimSurfaceSpans, CopiesStraightAcrossWriteWhatPackedRowsWrite) {
    std::mt19937 random(11);
    for (const Shape& from : kShapes)
        for (const Shape& to : kShapes) {
            if (from.bits != to.bits) continue;
            SCOPED_TRACE(::testing::Message() << from.bits << " bits " << from.width << "x" << from.height
                                              << (from.tiled ? " tiled" : " linear") << " into " << to.width << "x"
                                              << to.height << (to.tiled ? " tiled" : " linear"));
            std::vector<uint8_t> source, straight, packedRoad;
            const SimSurface src = surfaceOf(from, source);
            SimSurface dst = surfaceOf(to, straight);
            packedRoad = straight;
            for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + (i >> 8) + 3);
            for (int trial = 0; trial < 6; ++trial) {
                const uint32_t w = 1 + random() % std::min(src.width, dst.width);
                const uint32_t h = 1 + random() % std::min(src.height, dst.height);
                const uint32_t sx = random() % (src.width - w + 1), sy = random() % (src.height - h + 1);
                const uint32_t dx = random() % (dst.width - w + 1), dy = random() % (dst.height - h + 1);
                SimSpans a, b;
                ASSERT_TRUE(simgpu::simSurfaceSpans(src, sx, sy, w, h, &a));
                ASSERT_TRUE(simgpu::simSurfaceSpans(dst, dx, dy, w, h, &b));
                simgpu::simCopySpans(straight.data(), b, source.data(), a);
                std::vector<uint8_t> packed(uint64_t(w) * h * (src.bits / 8));
                simgpu::simReadSpans(source.data(), a, packed.data());
                simgpu::simWriteSpans(packedRoad.data(), b, packed.data());
                ASSERT_EQ(straight, packedRoad) << "rectangle " << w << "x" << h;
                // The extent holds every byte written and starts and ends
                // at one.
                uint64_t first, end;
                simgpu::simSpansExtent(b, &first, &end);
                const std::vector<uint64_t> at = offsetsBySpans(b);
                const auto [low, high] = std::minmax_element(at.begin(), at.end());
                EXPECT_EQ(first, *low);
                EXPECT_EQ(end, *high + dst.bits / 8);
            }
        }
}

TEST(SimSurfaceSpans, RectanglesOutsideAreRefusedWhole) {
    std::vector<uint8_t> memory;
    SimSurface s = surfaceOf({32, 256, 256, true}, memory);
    SimSpans spans;
    EXPECT_FALSE(simgpu::simSurfaceSpans(s, -1, 0, 4, 4, &spans));
    EXPECT_FALSE(simgpu::simSurfaceSpans(s, 0, 250, 4, 7, &spans));
    EXPECT_FALSE(simgpu::simSurfaceSpans(s, 253, 0, 4, 1, &spans));
    EXPECT_TRUE(simgpu::simSurfaceSpans(s, 252, 252, 4, 4, &spans));
    // An allocation shorter than the surface: the pixels past its end are
    // refused, as the one-pixel address refuses them, and so is their
    // rectangle.
    s.size = memory.size() / 2;
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {255, 255}, {0, 200}, {200, 10}}) {
        const bool inside = simgpu::simSurfacePixel(s, x, y) != nullptr;
        EXPECT_EQ(simgpu::simSurfaceSpans(s, x, y, 1, 1, &spans), inside) << x << "," << y;
    }
    EXPECT_FALSE(simgpu::simSurfaceSpans(s, 0, 0, 256, 256, &spans));
}

}  // namespace

// The address tables give every sample the one-sample address gives it (as
// does the sample step from the pixel's sample 0 on), in
// each layout with 1-16 samples a pixel (tiles of every class the samples
// reach), null past the surface, its samples and a short allocation, and
// tables taken again for another layout forget the first. A quad's four
// pixels come at once where each has an address.
TEST(SimSurfaceOffsets, EverySampleWhereTheSampleAddressPutsIt) {
    simgpu::SimSurfaceOffsets offsets;
    uint32_t addressed = 0;
    for (const Shape& shape : kShapes)
        for (uint32_t msaa = 0; msaa <= 4; ++msaa) {
            std::vector<uint8_t> memory;
            SimSurface s = surfaceOf(shape, memory);
            s.msaa = msaa;
            if (s.tiled) {
                s.width = shape.width;
                s.height = shape.height;
                simgpu::simSurfaceLevel0(&s, false);
            }
            // An allocation a little short of the whole surface.
            s.size = (uint64_t(s.width) * s.height * (s.bits / 8) << msaa) - 64;
            memory.assign(s.size, 0);
            s.bytes = memory.data();
            offsets.take(s);
            uint64_t placed = 0;
            for (int64_t y = -1; y <= int64_t(s.height); ++y)
                for (int64_t x = -1; x <= int64_t(s.width); ++x)
                    for (uint32_t k = 0; k <= (1u << msaa); ++k) {
                        uint8_t* const want = simgpu::simSurfaceSample(s, x, y, k);
                        ASSERT_EQ(offsets.sample(s, x, y, k), want)
                            << shape.bits << " bits, " << s.width << "x" << s.height << (s.tiled ? " tiled" : "")
                            << ", " << (1u << msaa) << " samples, at " << x << "," << y << " sample " << k;
                        placed += want != nullptr;
                        // A sample lies its steps past the pixel's sample 0.
                        uint8_t* const first = simgpu::simSurfaceSample(s, x, y, 0);
                        if (want) {
                            ASSERT_EQ(want, first + k * simgpu::simSurfaceSampleStep(s))
                                << x << "," << y << " sample " << k << " of " << (1u << msaa);
                        }
                    }
            // A quad's four pixels at once (its second row above or below
            // the first), with sample 0 alone or all the samples: where any
            // sample asked for has no address, none is given.
            for (int64_t y = -1; y <= int64_t(s.height); ++y)
                for (int64_t x = -1; x <= int64_t(s.width); ++x)
                    for (const int64_t y1 : {y + 1, y - 1})
                        for (const uint32_t samples : {1u, 1u << msaa, 2u << msaa}) {
                            uint8_t* quad[4] = {};
                            uint8_t* want[4];
                            bool all = true;
                            for (int k = 0; k < 4; ++k) {
                                want[k] = simgpu::simSurfaceSample(s, x + (k & 1), k >> 1 ? y1 : y, 0);
                                for (uint32_t i = 0; i < samples; ++i)
                                    all = all && simgpu::simSurfaceSample(s, x + (k & 1), k >> 1 ? y1 : y, i);
                            }
                            ASSERT_EQ(offsets.quad(s, x, y, y1, quad, samples), all)
                                << x << "," << y << " and row " << y1 << ", " << samples << " samples";
                            if (all) {
                                for (int k = 0; k < 4; ++k)
                                    ASSERT_EQ(quad[k], want[k]) << x << "," << y << " lane " << k;
                            }
                        }
            // Pixels past 128 bits of samples have no tile shape and so no
            // address; every other layout places most of its samples.
            EXPECT_TRUE(placed == 0 || placed * 2 > (uint64_t(s.width) * s.height << msaa)) << placed;
            addressed += placed != 0;
        }
    EXPECT_GT(addressed, 40u);
}
