// The texture unit's texel reads against the surface's own addressing and
// the plain texel decode: every colour format the unit reads, linear rows and
// tiles (whole tiles, the small layout, layers of an array), every sample
// count, each sample of a multisample texel and their mean, and nearest
// samples through the wrap modes, all bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/chip/hw_format_list.h"
#include "platform/kinterface/sim_raster.h"
#include "platform/kinterface/sim_surface.h"

namespace {

using simgpu::EuSampleRequest;
using simgpu::SimSampler;
using simgpu::SimSurface;
using simgpu::SimTexture;
using simgpu::SimTextureKind;
using simgpu::SimWrap;

struct Layout {
    uint32_t width, height, layers;
    bool tiled;
};

// Linear rows of an odd pitch, whole tiles, the small layout of tiles both
// ways, two layers of tiles.
const Layout kLayouts[] = {
    {37, 13, 1, false}, {64, 64, 1, true}, {16, 4, 1, true}, {4, 32, 1, true}, {32, 32, 2, true},
};

#define NAME_ROW(value, nameToken, mapped, twoD, noAlpha, ds, compress, mask, flags, bw, bh, bd, cls, bits, uav, mode) \
    {value, #nameToken},
#define SKIP_ROW(value, bits)
const struct {
    uint32_t value;
    const char* name;
} kNames[] = {HSF_FORMAT_LIST(NAME_ROW, SKIP_ROW)};
#undef NAME_ROW
#undef SKIP_ROW

uint32_t formatNamed(const std::string& name) {
    for (const auto& row : kNames)
        if (name == row.name) return row.value;
    ADD_FAILURE() << "no format " << name;
    return 0;
}

// Integer formats (their names' number type), whose multisample texels read
// whole take sample 0.
bool integerFormat(uint32_t format) {
    for (const auto& row : kNames)
        if (row.value == format) {
            const std::string name = row.name;
            return name.find("_UINT") != std::string::npos || name.find("_SINT") != std::string::npos;
        }
    return false;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// A texture of one level filled with random bytes.
struct Fixture {
    std::vector<uint8_t> memory;
    std::vector<SimTexture> textures{1};
    std::vector<SimSampler> samplers{1};
    SimSurface surface;  // one layer
    uint64_t layerBytes = 0;

    bool make(uint32_t format, uint32_t bits, const Layout& layout, uint32_t msaa, std::mt19937& random) {
        SimSurface& s = surface;
        s = SimSurface{};
        s.bits = bits;
        s.format = format;
        s.width = layout.width;
        s.height = layout.height;
        s.tiled = layout.tiled;
        s.msaa = msaa;
        if (s.tiled) {
            if (!simgpu::simTiledSizeKnown(bits)) return false;
            simgpu::simSurfaceLevel0(&s, false);
        }
        // Tiles hold pixels of six or twelve bytes as eight or sixteen.
        uint64_t stride = 1;
        while (stride < bits / 8) stride *= 2;
        layerBytes = uint64_t(s.width) * s.height * (s.tiled ? stride : bits / 8) << msaa;
        memory.resize(layerBytes * layout.layers);
        for (uint8_t& b : memory) b = uint8_t(random());
        s.bytes = memory.data();
        s.size = layerBytes;
        SimTexture& t = textures[0];
        t.kind = layout.layers > 1 ? SimTextureKind::Array2D : SimTextureKind::TwoD;
        t.levels.assign(1, {});
        t.levels[0].surface = s;
        t.levels[0].surface.size = memory.size();
        t.levels[0].width = layout.width;
        t.levels[0].height = layout.height;
        t.levels[0].depth = layout.layers;
        t.levels[0].sliceStride = layerBytes;
        return true;
    }

    // The texel as the surface's addressing places it and the plain decode
    // reads it; false where the surface gives it no place.
    bool expected(uint32_t layer, uint32_t x, uint32_t y, uint32_t sample, uint32_t out[4]) const {
        SimSurface s = surface;
        s.bytes += layerBytes * layer;
        s.size = memory.size() - layerBytes * layer;
        const uint8_t* p = simgpu::simSurfaceSample(s, x, y, sample);
        return p && simgpu::simReadTexel(s.format, p, out);
    }
};

EuSampleRequest fetch(EuSampleRequest::Kind kind, std::initializer_list<uint32_t> params) {
    EuSampleRequest q;
    q.kind = kind;
    for (uint32_t v : params) q.params[q.count++] = v;
    return q;
}

std::string where(uint32_t format, const Layout& layout, uint32_t msaa) {
    return "format " + std::to_string(format) + " " + std::to_string(layout.width) + "x" +
           std::to_string(layout.height) + "x" + std::to_string(layout.layers) + (layout.tiled ? " tiled" : " linear") +
           " samples " + std::to_string(1u << msaa);
}

// Bit for bit; a mean of samples (sample -1) of which some are NaNs is a
// NaN, whose payload is whichever operand's the compiler put first.
void expectSame(const uint32_t got[4], const uint32_t want[4], uint32_t x, uint32_t y, uint32_t layer, int64_t sample) {
    for (int c = 0; c < 4; ++c)
        if (!(sample < 0 && std::isnan(floatOf(got[c])) && std::isnan(floatOf(want[c])))) {
            ASSERT_EQ(got[c], want[c]) << "texel (" << x << ", " << y << ") layer " << layer << " sample " << sample
                                       << " component " << c;
        }
}

TEST(SimTexelRead, FetchesEveryFormatLayoutAndSampleAsTheSurfacePlacesThem) {
    std::mt19937 random(11);
    uint32_t formats = 0, reads = 0;
    for (uint32_t format = 0; format < 512; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t scratch[4];
        if (!bits || bits % 8 || bits > 128 || !simgpu::simReadTexel(format, probe, scratch)) continue;
        ++formats;
        const bool integer = integerFormat(format);
        for (const Layout& layout : kLayouts)
            for (uint32_t msaa = 0; msaa <= 4; ++msaa) {
                SCOPED_TRACE(where(format, layout, msaa));
                Fixture f;
                if (!f.make(format, bits, layout, msaa, random)) continue;
                auto unit = simgpu::simMakeTextureUnit(f.textures, f.samplers);
                const bool array = layout.layers > 1;
                for (uint32_t n = 0; n < 48; ++n) {
                    const uint32_t x = random() % layout.width, y = random() % layout.height;
                    const uint32_t layer = random() % layout.layers;
                    std::string message;
                    uint32_t got[4], want[4];
                    if (!msaa) {
                        const EuSampleRequest q = array ? fetch(EuSampleRequest::Fetch, {x, y, 0, layer})
                                                        : fetch(EuSampleRequest::Fetch, {x, y, 0});
                        const bool placed = f.expected(layer, x, y, 0, want);
                        ASSERT_EQ(unit->sample(q, got, message), placed) << message;
                        if (placed) expectSame(got, want, x, y, layer, 0);
                        ++reads;
                        continue;
                    }
                    for (uint32_t k = 0; k < (1u << msaa); ++k) {
                        const EuSampleRequest q = array ? fetch(EuSampleRequest::FetchSample, {x, y, k, layer})
                                                        : fetch(EuSampleRequest::FetchSample, {x, y, k});
                        const bool placed = f.expected(layer, x, y, k, want);
                        ASSERT_EQ(unit->sample(q, got, message), placed) << message;
                        if (placed) expectSame(got, want, x, y, layer, k);
                        ++reads;
                    }
                    // A read of the whole texel: the mean of its samples,
                    // summed in their order (sample 0 of integer formats).
                    float sum[4] = {};
                    uint32_t first[4] = {};
                    bool placed = true;
                    for (uint32_t k = 0; k < (1u << msaa) && placed; ++k) {
                        placed = f.expected(layer, x, y, k, want);
                        if (!k) std::memcpy(first, want, sizeof first);
                        for (int c = 0; c < 4; ++c) sum[c] += floatOf(want[c]);
                    }
                    const EuSampleRequest q = array ? fetch(EuSampleRequest::Fetch, {x, y, 0, layer})
                                                    : fetch(EuSampleRequest::Fetch, {x, y, 0});
                    ASSERT_EQ(unit->sample(q, got, message), placed) << message;
                    if (!placed) continue;
                    for (int c = 0; c < 4; ++c) want[c] = integer ? first[c] : bitsOf(sum[c] / float(1u << msaa));
                    expectSame(got, want, x, y, layer, -1);
                }
            }
    }
    // The formats the texture unit reads as colours, each in every layout.
    EXPECT_GT(formats, 60u);
    EXPECT_GT(reads, 100000u);
}

// The sRGB curve of an 8-bit and a 16-bit channel's value.
float srgbCurve(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float srgb(uint32_t v) { return srgbCurve(float(v) / 255.0f); }
float srgb16(uint32_t v) { return srgbCurve(float(v) / 65535.0f); }

// Texels of every width the decode loads whole or byte by byte, their
// channels written out: the bytes are little-endian words, red from bit 0.
TEST(SimTexelRead, TexelsOfEveryWidthDecodeTheirChannels) {
    const struct {
        const char* format;
        uint8_t bytes[8];
        float r, g, b, a;
    } kCases[] = {
        {"R8_UNORM", {0x80}, 128.0f / 255.0f, 0.0f, 0.0f, 1.0f},
        // 0xF81F: blue 0x1F from bit 0, green 0, red 0x1F.
        {"B5G6R5_UNORM", {0x1F, 0xF8}, 1.0f, 0.0f, 1.0f, 1.0f},
        {"R8G8B8_UNORM", {0x11, 0x22, 0x33}, 17.0f / 255.0f, 34.0f / 255.0f, 51.0f / 255.0f, 1.0f},
        // 0xC0300401: red 1, green 1, blue 3, alpha 3.
        {"R10G10B10A2_UNORM", {0x01, 0x04, 0x30, 0xC0}, 1.0f / 1023.0f, 1.0f / 1023.0f, 3.0f / 1023.0f, 1.0f},
        {"R16G16B16_UNORM", {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}, 4660.0f / 65535.0f, 1.0f, 32768.0f / 65535.0f, 1.0f},
        {"R16G16B16A16_UNORM",
         {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00},
         1.0f / 65535.0f,
         2.0f / 65535.0f,
         3.0f / 65535.0f,
         4.0f / 65535.0f},
        // sRGB channels to linear (alpha linear as stored).
        {"R8G8B8A8_UNORM_SRGB", {0x80, 0x00, 0x0A, 0x80}, srgb(128), 0.0f, srgb(10), 128.0f / 255.0f},
        {"R16G16B16A16_UNORM_SRGB",
         {0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80},
         srgb16(0x8000),
         0.0f,
         srgb16(0xFFFF),
         32768.0f / 65535.0f},
        // 24-bit channels divide in double.
        {"R24G24_UNORM", {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, float(double(0x123456) / 16777215.0), 1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        uint32_t got[4];
        ASSERT_TRUE(simgpu::simReadTexel(formatNamed(c.format), c.bytes, got));
        const float want[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(floatOf(got[k]), want[k]) << "component " << k;
    }
}

// The pairs of 16-bit pixels that share their red and blue (the 4:2:2
// formats R8G8_B8G8 and G8R8_G8B8) have no colour decode of one pixel: their
// names' four channels are 32 bits, and a texel read of them took the next
// pixel's bytes, past the surface's end at its last pixel; a write put four
// bytes in a pixel of two. The unit refuses them with its message, and the
// bytes after the surface are never read or written.
TEST(SimTexelRead, PixelPairsSharingRedAndBlueAreRefusedNotReadPastTheirPixel) {
    for (const char* name : {"R8G8_B8G8_UNORM", "G8R8_G8B8_UNORM"}) {
        SCOPED_TRACE(name);
        const uint32_t format = formatNamed(name);
        ASSERT_EQ(simgpu::simFormatBits(format), 16u);
        // A surface of two pixels, then four bytes that are not its own.
        uint8_t bytes[8] = {0x10, 0x20, 0x30, 0x40, 0xA1, 0xA2, 0xA3, 0xA4};
        SimSurface s;
        s.bits = 16;
        s.format = format;
        s.width = 2;
        s.height = 1;
        s.bytes = bytes;
        s.size = 4;
        std::vector<SimTexture> textures(1);
        std::vector<SimSampler> samplers(1);
        textures[0].kind = SimTextureKind::TwoD;
        textures[0].levels.assign(1, {});
        textures[0].levels[0].surface = s;
        textures[0].levels[0].width = 2;
        textures[0].levels[0].height = 1;
        textures[0].levels[0].depth = 1;
        textures[0].levels[0].sliceStride = 4;
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        uint32_t got[4] = {};
        std::string message;
        EXPECT_FALSE(unit->sample(fetch(EuSampleRequest::Fetch, {1, 0, 0}), got, message));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(simgpu::simReadTexel(format, bytes + 2, got));
        const uint32_t white[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
        EXPECT_FALSE(simgpu::simWriteTexel(format, white, 0xF, bytes + 2));
        const uint8_t after[4] = {0xA1, 0xA2, 0xA3, 0xA4};
        EXPECT_EQ(std::memcmp(bytes + 4, after, 4), 0);
    }
}

// Nearest samples of texel centres moved by whole repeats, mirrored, and
// past the edges of the clamps: each reads the texel the wrap names.
TEST(SimTexelRead, NearestSamplesThroughTheWrapsReadTheTexelTheyName) {
    struct Case {
        SimWrap wrap;
        float shift;  // added to the centre's coordinate of texel i
        bool mirror;  // the coordinate mirrored about 1 first (reads the same texel)
        bool last;    // past the far edge: the last texel
    };
    const Case kCases[] = {
        {SimWrap::Repeat, 1.0f, false, false},
        {SimWrap::Repeat, -2.0f, false, false},
        {SimWrap::MirroredRepeat, 0.0f, true, false},
        {SimWrap::MirroredRepeat, 2.0f, false, false},
        {SimWrap::ClampToEdge, 0.0f, false, false},
        {SimWrap::ClampToEdge, 3.0f, false, true},
        {SimWrap::MirrorClampToEdge, 0.0f, false, false},
    };
    // Four 8-bit channels, two 16-bit float channels, one 32-bit float,
    // in every layout.
    std::mt19937 random(5);
    for (uint32_t format = 0, picked = 0; format < 512 && picked < 24; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t scratch[4];
        if (!bits || bits % 8 || bits > 128 || !simgpu::simReadTexel(format, probe, scratch)) continue;
        ++picked;
        for (const Layout& layout : kLayouts)
            for (const Case& c : kCases) {
                SCOPED_TRACE(where(format, layout, 0) + " wrap " + std::to_string(int(c.wrap)));
                Fixture f;
                if (!f.make(format, bits, layout, 0, random)) continue;
                f.samplers[0].wrap[0] = f.samplers[0].wrap[1] = c.wrap;
                auto unit = simgpu::simMakeTextureUnit(f.textures, f.samplers);
                for (uint32_t n = 0; n < 32; ++n) {
                    const uint32_t x = random() % layout.width, y = random() % layout.height;
                    const uint32_t layer = random() % layout.layers;
                    auto coord = [&](uint32_t i, uint32_t size) {
                        const float centre = (float(i) + 0.5f) / float(size);
                        return (c.mirror ? -centre : centre) + c.shift;
                    };
                    EuSampleRequest q;
                    q.kind = EuSampleRequest::LevelZero;
                    q.params[q.count++] = bitsOf(coord(x, layout.width));
                    q.params[q.count++] = bitsOf(coord(y, layout.height));
                    if (layout.layers > 1) q.params[q.count++] = bitsOf(float(layer));
                    const uint32_t ex = c.last ? layout.width - 1 : x, ey = c.last ? layout.height - 1 : y;
                    uint32_t got[4], want[4];
                    std::string message;
                    ASSERT_TRUE(f.expected(layer, ex, ey, 0, want));
                    ASSERT_TRUE(unit->sample(q, got, message)) << message;
                    expectSame(got, want, ex, ey, layer, 0);
                }
            }
    }
}

// The plain nearest sample of a 2D colour texture (the unit's short road)
// against the same sample asked at level 0 (the general road): every
// readable format in each layout, each wrap, coordinates inside, past the
// edges, on them, and not numbers, in texels or normalised, through
// swizzles that select zeros and ones, bit for bit.
TEST(SimTexelRead, PlainNearestSamplesMatchTheLevelRoad) {
    const SimWrap kWraps[] = {SimWrap::Repeat, SimWrap::MirroredRepeat,    SimWrap::ClampToEdge,
                              SimWrap::Clamp,  SimWrap::MirrorClampToEdge, SimWrap::ClampToBorder};
    const float kEdges[] = {0.0f,   -0.0f,       1.0f,  -1.0f,  0.5f,          2.0f,     1e-9f,
                            -1e-9f, 0.99999994f, 1e30f, -1e30f, std::nanf(""), INFINITY, -INFINITY};
    std::mt19937 random(23);
    uint32_t compared = 0;
    for (uint32_t format = 0; format < 512; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t scratch[4];
        if (!bits || bits % 8 || bits > 128 || !simgpu::simReadTexel(format, probe, scratch)) continue;
        for (const Layout& layout : kLayouts)
            for (const SimWrap wrap : kWraps) {
                SCOPED_TRACE(where(format, layout, 0) + " wrap " + std::to_string(int(wrap)));
                Fixture f;
                if (layout.layers > 1 || !f.make(format, bits, layout, 0, random)) continue;
                f.samplers[0].wrap[0] = wrap;
                f.samplers[0].wrap[1] = kWraps[random() % 6];
                f.samplers[0].border[1] = 0.25f;
                f.textures[0].unnormalized = random() % 4 == 0;
                const uint8_t swizzle[4] = {uint8_t(random() % 6), 1, uint8_t(random() % 6), 3};
                std::memcpy(f.textures[0].swizzle, swizzle, 4);
                auto unit = simgpu::simMakeTextureUnit(f.textures, f.samplers);
                const float scale = f.textures[0].unnormalized ? float(layout.width) : 1.0f;
                for (uint32_t n = 0; n < 40; ++n) {
                    // The edge values on one axis and then the other, then
                    // both axes anywhere from -2 to 3.
                    const uint32_t edges = uint32_t(std::size(kEdges));
                    float c[2];
                    for (float& v : c) v = (float(random() % 20001) / 4000.0f - 2.0f) * scale;
                    if (n < 2 * edges) c[n / edges] = kEdges[n % edges] * scale;
                    EuSampleRequest plain;
                    plain.kind = n % 2 ? EuSampleRequest::LevelZero : EuSampleRequest::Implicit;
                    plain.params[plain.count++] = bitsOf(c[0]);
                    plain.params[plain.count++] = bitsOf(c[1]);
                    EuSampleRequest level = plain;
                    level.kind = EuSampleRequest::Level;
                    level.params[level.count++] = 0;
                    uint32_t got[4], want[4];
                    std::string message;
                    const bool read = unit->sample(level, want, message);
                    ASSERT_EQ(unit->sample(plain, got, message), read) << message;
                    if (read) expectSame(got, want, bitsOf(c[0]), bitsOf(c[1]), 0, 0);
                    ++compared;
                }
            }
    }
    EXPECT_GT(compared, 50000u);
}

// A 2D texture of one level of a block format over `memory`: width by
// height texels in blocks of blockWidth by blockHeight, blockBytes each.
void blockLevel(SimTexture& t, const char* format, uint32_t blockBytes, uint32_t width, uint32_t height,
                uint32_t blockWidth, uint32_t blockHeight, std::vector<uint8_t>& memory) {
    SimSurface& s = t.levels.emplace_back().surface;
    s.bits = 8 * blockBytes;
    s.format = formatNamed(format);
    s.width = width / blockWidth;
    s.height = height / blockHeight;
    s.bytes = memory.data();
    s.size = memory.size();
    t.kind = SimTextureKind::TwoD;
    t.levels[0].width = width;
    t.levels[0].height = height;
    t.levels[0].depth = 1;
    t.levels[0].sliceStride = memory.size();
}

}  // namespace

// Texels of block-compressed levels read in any order (across more blocks
// than the unit keeps decoded, back and forth) give what reading each block's
// texels together gives: the kept blocks never stand in for one another.
TEST(SimTexelRead, BlockTexelsInAnyOrderReadTheirOwnBlocks) {
    std::mt19937 random(5);
    const struct {
        const char* name;
        uint32_t bytes;
    } kFormats[] = {{"BC1_UNORM", 8}, {"BC7_UNORM", 16}, {"BC3_UNORM", 16}};
    constexpr uint32_t kWidth = 192, kHeight = 48;  // 48 x 12 blocks, more than the unit keeps
    for (const auto& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::vector<uint8_t> memory(size_t(kWidth / 4) * (kHeight / 4) * format.bytes);
        for (uint8_t& b : memory) b = uint8_t(random());
        std::vector<SimTexture> textures(1);
        std::vector<SimSampler> samplers(1);
        blockLevel(textures[0], format.name, format.bytes, kWidth, kHeight, 4, 4, memory);
        // Each block's sixteen texels one after another.
        std::vector<uint32_t> want(size_t(kWidth) * kHeight * 4);
        auto together = simgpu::simMakeTextureUnit(textures, samplers);
        std::string message;
        for (uint32_t by = 0; by < kHeight / 4; ++by)
            for (uint32_t bx = 0; bx < kWidth / 4; ++bx)
                for (uint32_t k = 0; k < 16; ++k) {
                    const uint32_t x = 4 * bx + k % 4, y = 4 * by + k / 4;
                    ASSERT_TRUE(together->sample(fetch(EuSampleRequest::Fetch, {x, y, 0}),
                                                 &want[(size_t(y) * kWidth + x) * 4], message))
                        << message;
                }
        auto unit = simgpu::simMakeTextureUnit(textures, samplers);
        for (uint32_t n = 0; n < 3000 + kWidth * kHeight; ++n) {
            // Random texels, then rows of texels left to right, as a raster's
            // quads cross block edges.
            const uint32_t x = n < 3000 ? random() % kWidth : (n - 3000) % kWidth;
            const uint32_t y = n < 3000 ? random() % kHeight : ((n - 3000) / kWidth) % kHeight;
            uint32_t got[4];
            ASSERT_TRUE(unit->sample(fetch(EuSampleRequest::Fetch, {x, y, 0}), got, message)) << message;
            expectSame(got, &want[(size_t(y) * kWidth + x) * 4], x, y, 0, 0);
        }
    }
}

// One unit reading blocks of two sizes in turn (a 4 x 4 format, then one of
// 12 x 12 texels, then the small one again) gives each texel its own
// block's value: the larger blocks make the kept ones anew without mixing
// them up.
TEST(SimTexelRead, KeptBlocksOfTwoSizesReadTheirOwnTexels) {
    std::mt19937 random(9);
    const struct {
        const char* name;
        uint32_t bytes, block;
    } kFormats[] = {{"BC7_UNORM", 16, 4}, {"RGBA_ASTC_12X12", 16, 12}};
    constexpr uint32_t kSize = 48;
    std::vector<SimTexture> textures(2);
    std::vector<SimSampler> samplers(1);
    std::vector<uint8_t> memory[2];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t blocks = kSize / kFormats[k].block;
        memory[k].resize(size_t(blocks) * blocks * kFormats[k].bytes);
        for (uint8_t& b : memory[k]) b = uint8_t(random());
        blockLevel(textures[k], kFormats[k].name, kFormats[k].bytes, kSize, kSize, kFormats[k].block, kFormats[k].block,
                   memory[k]);
    }
    auto fetchOf = [](uint32_t texture, uint32_t x, uint32_t y) {
        EuSampleRequest q = fetch(EuSampleRequest::Fetch, {x, y, 0});
        q.texture = texture;
        return q;
    };
    auto unit = simgpu::simMakeTextureUnit(textures, samplers);
    std::string message;
    for (uint32_t n = 0; n < 3 * kSize * kSize; ++n) {
        const uint32_t texture = n / (kSize * kSize) == 1 ? 1 : 0;
        const uint32_t x = n % kSize, y = n / kSize % kSize;
        uint32_t got[4], want[4];
        ASSERT_TRUE(unit->sample(fetchOf(texture, x, y), got, message)) << message;
        ASSERT_TRUE(simgpu::simMakeTextureUnit(textures, samplers)->sample(fetchOf(texture, x, y), want, message))
            << message;
        expectSame(got, want, x, y, texture, 0);
    }
}

// The same bytes read as blocks of four formats of one block size (the
// decodes kept by their bytes across units and draws): each format's texels
// are the ones its own decode gives, read in turn with the other formats'
// through units of their own.
TEST(SimTexelRead, BlocksOfTheSameBytesKeepEachFormatsDecode) {
    std::mt19937 random(13);
    const char* const kFormats[] = {"BC7_UNORM", "BC3_UNORM", "RGBA_ASTC_4X4", "RGBA_ASTC_4X4_SRGB"};
    constexpr uint32_t kWidth = 32, kHeight = 16;
    std::vector<uint8_t> memory(size_t(kWidth / 4) * (kHeight / 4) * 16);
    for (uint8_t& b : memory) b = uint8_t(random());
    std::vector<std::vector<SimTexture>> textures;
    for (const char* name : kFormats) {
        std::vector<SimTexture>& one = textures.emplace_back(1);
        blockLevel(one[0], name, 16, kWidth, kHeight, 4, 4, memory);
    }
    const std::vector<SimSampler> samplers(1);
    std::string message;
    // Each format's own decode: nothing kept from another's.
    std::vector<uint32_t> want[std::size(kFormats)];
    for (size_t k = 0; k < std::size(kFormats); ++k) {
        simgpu::simForgetBlockDecodes();
        auto unit = simgpu::simMakeTextureUnit(textures[k], samplers);
        want[k].resize(size_t(kWidth) * kHeight * 4);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_TRUE(unit->sample(fetch(EuSampleRequest::Fetch, {x, y, 0}),
                                         &want[k][(size_t(y) * kWidth + x) * 4], message))
                    << message;
    }
    simgpu::simForgetBlockDecodes();
    for (uint32_t round = 0; round < 3; ++round)
        for (size_t k = 0; k < std::size(kFormats); ++k) {
            SCOPED_TRACE(std::string(kFormats[k]) + " round " + std::to_string(round));
            auto unit = simgpu::simMakeTextureUnit(textures[k], samplers);
            for (uint32_t n = 0; n < 200; ++n) {
                const uint32_t x = random() % kWidth, y = random() % kHeight;
                uint32_t got[4];
                ASSERT_TRUE(unit->sample(fetch(EuSampleRequest::Fetch, {x, y, 0}), got, message)) << message;
                expectSame(got, &want[k][(size_t(y) * kWidth + x) * 4], x, y, 0, 0);
            }
        }
}

namespace {

constexpr uint32_t kGroupLanes = 16;

// Six groups of kGroupLanes lanes sampled together (the unit's lane road)
// against each lane asked alone at level 0 (the general road), bit for bit:
// the edge values among coordinates anywhere from -2 to 3 (a cube's or a
// volume's from -1 to 1), an array's layers from -2 past the last, as
// integers and as floats.
void expectLanesReadAlone(const std::vector<SimTexture>& textures, const std::vector<SimSampler>& samplers,
                          uint32_t axes, bool array, uint32_t layers, std::mt19937& random) {
    const float kEdges[] = {0.0f,  -0.0f,  1.0f,          -1.0f,    0.5f,      2.0f,        1e-9f,  -1e-9f,
                            1e30f, -1e30f, std::nanf(""), INFINITY, -INFINITY, 0.99999994f, -0.75f, 0.25f};
    const uint32_t count = axes + (array ? 1 : 0);
    auto lanes = simgpu::simMakeTextureUnit(textures, samplers);
    auto alone = simgpu::simMakeTextureUnit(textures, samplers);
    for (uint32_t group = 0; group < 6; ++group) {
        // Parameter k of lane l at k * kGroupLanes + l.
        uint32_t params[4 * kGroupLanes];
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            for (uint32_t a = 0; a < axes; ++a) {
                float v =
                    axes == 3 ? float(random() % 2001) / 1000.0f - 1.0f : float(random() % 20001) / 4000.0f - 2.0f;
                if (random() % 3 == 0) v = kEdges[random() % std::size(kEdges)];
                params[a * kGroupLanes + l] = bitsOf(v);
            }
            if (array) {
                const int32_t layer = int32_t(random() % (layers + 4)) - 2;
                params[axes * kGroupLanes + l] = random() % 2 ? uint32_t(layer) : bitsOf(float(layer) + 0.25f);
            }
        }
        EuSampleRequest shape;
        shape.kind = group % 2 ? EuSampleRequest::LevelZero : EuSampleRequest::Implicit;
        shape.count = count;
        uint32_t got[kGroupLanes][4];
        std::string message;
        ASSERT_TRUE(lanes->sampleLanes(shape, params, kGroupLanes, got, message)) << message;
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            // The same texel asked at level 0: the level after the
            // coordinates, an array's layer behind it.
            EuSampleRequest level;
            simgpu::EuTextureUnit::laneRequest(shape, params, kGroupLanes, l, level);
            level.kind = EuSampleRequest::Level;
            level.params[axes] = 0;
            if (array) level.params[axes + 1] = params[axes * kGroupLanes + l];
            level.count = count + 1;
            uint32_t want[4];
            ASSERT_TRUE(alone->sample(level, want, message)) << message;
            expectSame(got[l], want, params[l], params[kGroupLanes + l], group, l);
        }
    }
}

}  // namespace

// A quad group's nearest samples asked together (the unit's lane road, which
// looks the texture up once for all of them) against each lane's sample
// asked alone at level 0 (the general road): 2D textures, arrays, cubes,
// cube arrays and 3D textures of every readable colour format and of the
// depth formats (read without a compare, spread by each expansion), each
// wrap, swizzles that select zeros and ones, coordinates inside, on the
// edges, past them and not numbers, layers past either end and given as
// floats, bit for bit. A linear sampler leaves the lanes to the general road.
TEST(SimTexelRead, NearestLanesReadWhatEachLaneReadsAlone) {
    const SimWrap kWraps[] = {SimWrap::Repeat, SimWrap::MirroredRepeat,    SimWrap::ClampToEdge,
                              SimWrap::Clamp,  SimWrap::MirrorClampToEdge, SimWrap::ClampToBorder};
    const struct {
        SimTextureKind kind;
        Layout layout;
        uint32_t axes;
    } kTextures[] = {
        {SimTextureKind::TwoD, {37, 13, 1, false}, 2},    {SimTextureKind::Array2D, {16, 4, 3, true}, 2},
        {SimTextureKind::Cube, {8, 8, 6, false}, 3},      {SimTextureKind::CubeArray, {16, 16, 12, true}, 3},
        {SimTextureKind::CubeArray, {4, 4, 6, false}, 3}, {SimTextureKind::Volume, {9, 7, 5, false}, 3},
        {SimTextureKind::Volume, {16, 16, 3, true}, 3},
    };
    const std::vector<uint32_t> depths = {formatNamed("D16_UNORM"),         formatNamed("D24_UNORM"),
                                          formatNamed("D24_UNORM_S8_UINT"), formatNamed("S8_UINT_D24_UNORM"),
                                          formatNamed("D32_FLOAT"),         formatNamed("S8_UINT_D32_FLOAT")};
    std::mt19937 random(31);
    for (uint32_t format = 0; format < 512; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t scratch[4];
        const bool depth = std::find(depths.begin(), depths.end(), format) != depths.end();
        if (!bits || bits % 8 || bits > 128 || !(depth || simgpu::simReadTexel(format, probe, scratch))) continue;
        for (const auto& texture : kTextures)
            for (uint32_t w = 0; w < std::size(kWraps) + 1; ++w) {
                SCOPED_TRACE(where(format, texture.layout, 0) + " kind " + std::to_string(int(texture.kind)) +
                             " wrap " + std::to_string(w));
                Fixture f;
                if (!f.make(format, bits, texture.layout, 0, random)) continue;
                f.textures[0].kind = texture.kind;
                SimSampler& sm = f.samplers[0];
                sm.wrap[0] = kWraps[w % std::size(kWraps)];
                sm.wrap[1] = kWraps[random() % std::size(kWraps)];
                sm.wrap[2] = kWraps[random() % std::size(kWraps)];
                sm.border[1] = 0.25f;
                sm.linearMin = sm.linearMag = w == std::size(kWraps);
                // A depth texel spread over the channels (a colour texel
                // under an expansion takes the general road).
                sm.depthExpansion = uint8_t(random() % 4);
                const uint8_t swizzle[4] = {uint8_t(random() % 6), 1, uint8_t(random() % 6), 3};
                std::memcpy(f.textures[0].swizzle, swizzle, 4);
                const bool array = texture.layout.layers > 1 && texture.kind != SimTextureKind::Cube &&
                                   texture.kind != SimTextureKind::Volume;
                expectLanesReadAlone(f.textures, f.samplers, texture.axes, array, texture.layout.layers, random);
                if (HasFatalFailure()) return;
            }
    }
}

// One unit's lane road over several textures taken in turn (other formats,
// one format in several layouts, more layouts than the unit holds address
// tables for, other samplers and kinds of request), with single samples of other
// textures between them: each group reads what its lanes read alone, so
// nothing the unit kept from an earlier sample reads a later one.
TEST(SimTexelRead, LanesOfTexturesTakenInTurnReadTheirOwnTexels) {
    const struct {
        const char* format;
        uint32_t bits;
        Layout layout;
        SimTextureKind kind;
        uint32_t axes;
    } kTextures[] = {
        {"B4G4R4A4_UNORM", 16, {16, 16, 12, true}, SimTextureKind::CubeArray, 3},
        {"B5G6R5_UNORM", 16, {8, 8, 6, false}, SimTextureKind::Cube, 3},
        {"L8_UNORM", 8, {16, 4, 3, true}, SimTextureKind::Array2D, 2},
        {"A8L8_UNORM", 16, {37, 13, 1, false}, SimTextureKind::TwoD, 2},
        {"R8G8B8A8_UNORM", 32, {32, 32, 6, true}, SimTextureKind::CubeArray, 3},
        {"R16G16B16A16_UNORM", 64, {4, 4, 6, false}, SimTextureKind::Cube, 3},
        {"R32_FLOAT", 32, {64, 64, 1, true}, SimTextureKind::TwoD, 2},
        // The first one's format in layouts of their own.
        {"B4G4R4A4_UNORM", 16, {8, 8, 6, false}, SimTextureKind::Cube, 3},
        {"B4G4R4A4_UNORM", 16, {32, 8, 1, true}, SimTextureKind::TwoD, 2},
        {"B4G4R4A4_UNORM", 16, {4, 32, 12, true}, SimTextureKind::CubeArray, 3},
        {"B4G4R4A4_UNORM", 16, {16, 8, 2, false}, SimTextureKind::Array2D, 2},
    };
    const SimWrap kWraps[] = {SimWrap::Repeat, SimWrap::ClampToEdge, SimWrap::MirrorClampToEdge,
                              SimWrap::MirroredRepeat};
    std::mt19937 random(43);
    std::vector<Fixture> fixtures(std::size(kTextures));
    std::vector<SimTexture> textures;
    for (size_t k = 0; k < std::size(kTextures); ++k) {
        ASSERT_TRUE(
            fixtures[k].make(formatNamed(kTextures[k].format), kTextures[k].bits, kTextures[k].layout, 0, random))
            << kTextures[k].format;
        fixtures[k].textures[0].kind = kTextures[k].kind;
        textures.push_back(fixtures[k].textures[0]);
    }
    textures[0].swizzle[3] = 4;
    textures[4].swizzle[0] = 5;
    std::vector<SimSampler> samplers(std::size(kWraps));
    for (size_t k = 0; k < samplers.size(); ++k) {
        samplers[k].wrap[0] = kWraps[k];
        samplers[k].wrap[1] = kWraps[(k + 1) % std::size(kWraps)];
    }
    const auto layered = [&](size_t k) {
        return kTextures[k].kind == SimTextureKind::CubeArray || kTextures[k].kind == SimTextureKind::Array2D;
    };
    auto lanes = simgpu::simMakeTextureUnit(textures, samplers);
    auto alone = simgpu::simMakeTextureUnit(textures, samplers);
    std::string message;
    // A group of the shape's lanes against each lane alone.
    const auto group = [&](const EuSampleRequest& shape) {
        const auto& texture = kTextures[shape.texture];
        const bool array = layered(shape.texture);
        uint32_t params[4 * kGroupLanes];
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            for (uint32_t a = 0; a < texture.axes; ++a)
                params[a * kGroupLanes + l] = bitsOf(float(random() % 2001) / 1000.0f - 1.0f);
            if (array) params[texture.axes * kGroupLanes + l] = random() % (texture.layout.layers + 2);
        }
        uint32_t got[kGroupLanes][4];
        ASSERT_TRUE(lanes->sampleLanes(shape, params, kGroupLanes, got, message)) << message;
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            EuSampleRequest level;
            simgpu::EuTextureUnit::laneRequest(shape, params, kGroupLanes, l, level);
            level.kind = EuSampleRequest::Level;
            level.params[texture.axes] = 0;
            if (array) level.params[texture.axes + 1] = params[texture.axes * kGroupLanes + l];
            level.count = shape.count + 1;
            uint32_t want[4];
            ASSERT_TRUE(alone->sample(level, want, message)) << message;
            expectSame(got[l], want, params[l], params[kGroupLanes + l], shape.texture, l);
        }
    };
    for (uint32_t round = 0; round < 200; ++round) {
        EuSampleRequest shape;
        shape.kind = random() % 2 ? EuSampleRequest::LevelZero : EuSampleRequest::Implicit;
        shape.texture = random() % std::size(kTextures);
        shape.sampler = random() % samplers.size();
        shape.count = kTextures[shape.texture].axes + (layered(shape.texture) ? 1 : 0);
        SCOPED_TRACE(std::string(kTextures[shape.texture].format) + " texture " + std::to_string(shape.texture) +
                     " round " + std::to_string(round) + " sampler " + std::to_string(shape.sampler));
        group(shape);
        // Single samples through the lanes' unit between two groups of the
        // same shape: of textures of its format in other layouts (as many
        // as the unit holds address tables for) or of any texture.
        const bool sameFormat = round % 2 == 0;
        for (size_t j = 0; j < std::size(kTextures); ++j) {
            if (j == shape.texture ||
                (sameFormat && std::string(kTextures[j].format) != kTextures[shape.texture].format) ||
                (!sameFormat && random() % 3))
                continue;
            EuSampleRequest other;
            other.texture = uint32_t(j);
            other.sampler = random() % samplers.size();
            other.count = kTextures[j].axes + (layered(j) ? 1 : 0);
            for (uint32_t a = 0; a < other.count; ++a) other.params[a] = bitsOf(a < kTextures[j].axes ? 0.25f : 0.0f);
            if (layered(j)) other.params[kTextures[j].axes] = 0;
            uint32_t ignored[4];
            ASSERT_TRUE(lanes->sample(other, ignored, message)) << message;
        }
        group(shape);
        if (HasFatalFailure()) return;
    }
}

// Every value of 16-bit fields (wider than the unit's value tables) read
// through the lane road, each channel of each texel its own value, against
// the plain decode's quotient, bit for bit: the road multiplies where the
// decode divides.
TEST(SimTexelRead, NearestLanesOfSixteenBitFieldsGiveEveryValuesQuotient) {
    std::mt19937 random(47);
    Fixture f;
    ASSERT_TRUE(f.make(formatNamed("R16G16B16A16_UNORM"), 64, {256, 256, 1, false}, 0, random));
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint16_t v = uint16_t(y * 256 + x);
            // Red and green run through every value, blue and alpha in
            // other orders.
            const uint16_t texel[4] = {v, uint16_t(65535 - v), uint16_t(v * 7u), uint16_t(v ^ 0xA5A5u)};
            uint8_t* const p = simgpu::simSurfaceSample(f.surface, x, y, 0);
            ASSERT_NE(p, nullptr);
            std::memcpy(p, texel, sizeof texel);
        }
    auto lanes = simgpu::simMakeTextureUnit(f.textures, f.samplers);
    EuSampleRequest shape;
    shape.kind = EuSampleRequest::LevelZero;
    shape.count = 2;
    std::string message;
    for (uint32_t first = 0; first < 65536; first += kGroupLanes) {
        uint32_t params[2 * kGroupLanes];
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            const uint32_t i = first + l;
            params[l] = bitsOf((float(i % 256) + 0.5f) / 256.0f);
            params[kGroupLanes + l] = bitsOf((float(i / 256) + 0.5f) / 256.0f);
        }
        uint32_t got[kGroupLanes][4];
        ASSERT_TRUE(lanes->sampleLanes(shape, params, kGroupLanes, got, message)) << message;
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
            const uint32_t i = first + l;
            uint32_t want[4];
            ASSERT_TRUE(f.expected(0, i % 256, i / 256, 0, want));
            expectSame(got[l], want, i % 256, i / 256, 0, 0);
        }
    }
}

// The lane road over block formats (each block decoded through the unit's
// kept blocks): 2D, volume and array blocks of BC and ASTC formats (random
// bytes: valid blocks, void extents and blocks the codec marks as errors) in
// 2D textures, arrays, cubes and 3D textures whose edges cut blocks, bit for
// bit with each lane asked alone.
TEST(SimTexelRead, NearestLanesOfBlockFormatsReadWhatEachLaneReadsAlone) {
    const SimWrap kWraps[] = {SimWrap::Repeat, SimWrap::MirroredRepeat, SimWrap::ClampToEdge,
                              SimWrap::MirrorClampToEdge};
    const struct {
        const char* name;
        uint32_t bytes, width, height, depth;
    } kFormats[] = {{"BC1_UNORM", 8, 4, 4, 1},
                    {"BC7_UNORM", 16, 4, 4, 1},
                    {"RGBA_ASTC_6X5", 16, 6, 5, 1},
                    {"RGBA_ASTC_12X12_SRGB", 16, 12, 12, 1},
                    {"RGBA_ASTC_4X4", 16, 4, 4, 1},
                    {"RGBA_ASTC_3x3x3", 16, 3, 3, 3},
                    {"RGBA_ASTC_4x4x3_SRGB", 16, 4, 4, 3}};
    const struct {
        SimTextureKind kind;
        uint32_t width, height, layers, axes;
    } kTextures[] = {{SimTextureKind::TwoD, 29, 13, 1, 2},
                     {SimTextureKind::Array2D, 16, 8, 3, 2},
                     {SimTextureKind::Cube, 8, 8, 6, 3},
                     {SimTextureKind::Volume, 13, 10, 7, 3}};
    std::mt19937 random(37);
    for (const auto& format : kFormats)
        for (const auto& texture : kTextures) {
            // Volume blocks only in 3D textures.
            if (format.depth > 1 && texture.kind != SimTextureKind::Volume) continue;
            SCOPED_TRACE(std::string(format.name) + " kind " + std::to_string(int(texture.kind)));
            const uint32_t across = (texture.width + format.width - 1) / format.width,
                           down = (texture.height + format.height - 1) / format.height,
                           deep = (texture.layers + format.depth - 1) / format.depth;
            const uint64_t sliceBytes = uint64_t(across) * down * format.bytes;
            std::vector<uint8_t> memory(sliceBytes * deep);
            for (uint8_t& b : memory) b = uint8_t(random());
            // Some blocks of one colour (void extents) among the random ones.
            if (format.bytes == 16 && std::string(format.name).find("ASTC") != std::string::npos)
                for (size_t at = 0; at < memory.size(); at += 16 * 3) {
                    const uint8_t voidExtent[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                    std::memcpy(&memory[at], voidExtent, 8);
                }
            std::vector<SimTexture> textures(1);
            std::vector<SimSampler> samplers(1);
            SimTexture& t = textures[0];
            t.kind = texture.kind;
            simgpu::SimTextureLevel& level = t.levels.emplace_back();
            level.surface.bits = 8 * format.bytes;
            level.surface.format = formatNamed(format.name);
            level.surface.width = across;
            level.surface.height = down;
            level.surface.bytes = memory.data();
            level.surface.size = memory.size();
            level.width = texture.width;
            level.height = texture.height;
            level.depth = texture.layers;
            level.sliceStride = sliceBytes;
            for (const SimWrap wrap : kWraps) {
                samplers[0].wrap[0] = wrap;
                samplers[0].wrap[1] = kWraps[random() % std::size(kWraps)];
                samplers[0].wrap[2] = kWraps[random() % std::size(kWraps)];
                const uint8_t swizzle[4] = {uint8_t(random() % 6), 1, uint8_t(random() % 6), 3};
                std::memcpy(t.swizzle, swizzle, 4);
                expectLanesReadAlone(textures, samplers, texture.axes, texture.kind == SimTextureKind::Array2D,
                                     texture.layers, random);
                if (HasFatalFailure()) return;
            }
        }
}

// Texel fetches of a quad group's lanes (each kind, every readable colour
// format, layout and sample count, swizzled) give what each lane asked alone
// gives: coordinates, layers, levels and samples past either end among them.
TEST(SimTexelRead, FetchLanesReadWhatEachLaneReadsAlone) {
    constexpr uint32_t kLanes = 16;
    const EuSampleRequest::Kind kKinds[] = {EuSampleRequest::Fetch, EuSampleRequest::FetchLevelZero,
                                            EuSampleRequest::FetchSample};
    std::mt19937 random(37);
    for (uint32_t format = 0; format < 512; ++format) {
        const uint32_t bits = simgpu::simFormatBits(format);
        uint8_t probe[16] = {};
        uint32_t scratch[4];
        if (!bits || bits % 8 || bits > 128 || !simgpu::simReadTexel(format, probe, scratch)) continue;
        for (const Layout& layout : kLayouts)
            for (uint32_t msaa = 0; msaa <= 3; ++msaa) {
                SCOPED_TRACE(where(format, layout, msaa));
                Fixture f;
                if (!f.make(format, bits, layout, msaa, random)) continue;
                const uint8_t swizzle[4] = {uint8_t(random() % 6), uint8_t(random() % 6), 2, uint8_t(random() % 6)};
                std::memcpy(f.textures[0].swizzle, swizzle, 4);
                // A colour texel under an expansion takes the general road.
                f.samplers[0].depthExpansion = random() % 8 == 0 ? 3 : 0;
                const bool array = layout.layers > 1;
                auto lanes = simgpu::simMakeTextureUnit(f.textures, f.samplers);
                auto alone = simgpu::simMakeTextureUnit(f.textures, f.samplers);
                for (EuSampleRequest::Kind kind : kKinds) {
                    SCOPED_TRACE("kind " + std::to_string(int(kind)));
                    EuSampleRequest shape;
                    shape.kind = kind;
                    shape.count = 2 + (kind == EuSampleRequest::FetchLevelZero ? 0 : 1) + (array ? 1 : 0);
                    uint32_t params[4 * kLanes];
                    auto edge = [&](uint32_t size) {
                        const uint32_t r = random() % 8;
                        return r == 0 ? uint32_t(-1) : r == 1 ? size : r == 2 ? 0x80000000u : random() % size;
                    };
                    for (uint32_t l = 0; l < kLanes; ++l) {
                        uint32_t k = 0;
                        params[k++ * kLanes + l] = edge(layout.width);
                        params[k++ * kLanes + l] = edge(layout.height);
                        if (kind == EuSampleRequest::Fetch) params[k++ * kLanes + l] = random() % 6 == 0 ? 1 : 0;
                        if (kind == EuSampleRequest::FetchSample) params[k++ * kLanes + l] = edge(1u << msaa);
                        if (array) params[k++ * kLanes + l] = edge(layout.layers);
                    }
                    // A lane the surface gives no place refuses the call
                    // with the message of its read alone.
                    uint32_t got[kLanes][4], want[kLanes][4];
                    std::string gotMessage, wantMessage;
                    uint32_t given = 0;
                    for (; given < kLanes; ++given) {
                        EuSampleRequest q;
                        simgpu::EuTextureUnit::laneRequest(shape, params, kLanes, given, q);
                        if (!alone->sample(q, want[given], wantMessage)) break;
                    }
                    ASSERT_EQ(lanes->sampleLanes(shape, params, kLanes, got, gotMessage), given == kLanes);
                    ASSERT_EQ(gotMessage, wantMessage);
                    for (uint32_t l = 0; l < given; ++l)
                        expectSame(got[l], want[l], params[l], params[kLanes + l], l, -1);
                }
            }
    }
}
