// The configurations a screen offers and the attribute queries on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>

#include "gl/context/dri_config.h"
#include "gl/dri/dri_config.h"

namespace {

struct ConfigList {
    explicit ConfigList(const char* process) : list(configBuildScreenList(process)) {}
    ~ConfigList() { configFreeList(list); }
    int count() const {
        int n = 0;
        while (list[n]) ++n;
        return n;
    }
    unsigned get(int i, unsigned attribute) const {
        unsigned v = 0xdead;
        EXPECT_EQ(configGetAttrib(list[i], attribute, &v), 1) << "attribute " << attribute;
        return v;
    }
    const __DRIconfig** list;
};

TEST(Configs, ThirtySixConfigurationsTwentyForGlean) {
    EXPECT_EQ(ConfigList("gears").count(), 36);
    EXPECT_EQ(ConfigList("Unknown").count(), 36);
    EXPECT_EQ(ConfigList("glean").count(), 20);
}

// What each pass of the list adds, counted by (colour bits, depth, stencil,
// double-buffered, samples, accumulation bits).
TEST(Configs, ListHoldsEveryCombinationOnce) {
    ConfigList c("gears");
    using Key = std::tuple<unsigned, unsigned, unsigned, unsigned, unsigned, unsigned>;
    std::map<Key, int> seen;
    for (int i = 0; i < c.count(); ++i) {
        const unsigned accum = c.get(i, __DRI_ATTRIB_ACCUM_RED_SIZE) + c.get(i, __DRI_ATTRIB_ACCUM_GREEN_SIZE) +
                               c.get(i, __DRI_ATTRIB_ACCUM_BLUE_SIZE) + c.get(i, __DRI_ATTRIB_ACCUM_ALPHA_SIZE);
        ++seen[Key{c.get(i, __DRI_ATTRIB_BUFFER_SIZE), c.get(i, __DRI_ATTRIB_DEPTH_SIZE),
                   c.get(i, __DRI_ATTRIB_STENCIL_SIZE), c.get(i, __DRI_ATTRIB_DOUBLE_BUFFER),
                   c.get(i, __DRI_ATTRIB_SAMPLES), accum}];
    }
    const std::map<Key, int> expected = {
        // single-sampled, double and single buffered (the ones with depth
        // 24/8 and 16/0 come again without accumulation in the second pass)
        {{32, 0, 0, 1, 0, 0}, 1},
        {{32, 0, 0, 0, 0, 0}, 1},
        {{32, 24, 8, 1, 0, 0}, 2},
        {{32, 24, 8, 0, 0, 0}, 1},
        {{24, 0, 0, 1, 0, 0}, 1},
        {{24, 0, 0, 0, 0, 0}, 1},
        {{24, 24, 8, 1, 0, 0}, 2},
        {{24, 24, 8, 0, 0, 0}, 1},
        {{16, 0, 0, 1, 0, 0}, 1},
        {{16, 0, 0, 0, 0, 0}, 1},
        {{16, 16, 0, 1, 0, 0}, 2},
        {{16, 16, 0, 0, 0, 0}, 1},
        {{16, 24, 8, 1, 0, 0}, 1},
        {{16, 24, 8, 0, 0, 0}, 1},
        // accumulation: 64 bits with alpha, 48 without
        {{32, 24, 8, 1, 0, 64}, 1},
        {{24, 24, 8, 1, 0, 48}, 1},
        {{16, 16, 0, 1, 0, 48}, 1},
        // multisampled
        {{32, 0, 0, 1, 4, 0}, 1},
        {{32, 0, 0, 1, 8, 0}, 1},
        {{32, 24, 8, 1, 4, 0}, 1},
        {{32, 24, 8, 1, 8, 0}, 1},
        {{24, 0, 0, 1, 4, 0}, 1},
        {{24, 0, 0, 1, 8, 0}, 1},
        {{24, 24, 8, 1, 4, 0}, 1},
        {{24, 24, 8, 1, 8, 0}, 1},
        {{16, 0, 0, 1, 4, 0}, 1},
        {{16, 0, 0, 1, 8, 0}, 1},
        {{16, 16, 0, 1, 4, 0}, 1},
        {{16, 16, 0, 1, 8, 0}, 1},
        // depth without stencil for the 32-bit formats
        {{32, 24, 0, 1, 0, 0}, 1},
        {{32, 24, 0, 0, 0, 0}, 1},
        {{24, 24, 0, 1, 0, 0}, 1},
        {{24, 24, 0, 0, 0, 0}, 1},
    };
    EXPECT_EQ(seen, expected);
}

TEST(Configs, AttributesOfOneConfiguration) {
    ConfigList c("gears");
    // Entry 2: ARGB8888, depth 24, stencil 8, double-buffered.
    struct Case {
        unsigned attribute;
        unsigned value;
    };
    const Case cases[] = {
        {__DRI_ATTRIB_BUFFER_SIZE, 32},
        {__DRI_ATTRIB_LEVEL, 0},
        {__DRI_ATTRIB_RED_SIZE, 8},
        {__DRI_ATTRIB_ALPHA_SIZE, 8},
        {__DRI_ATTRIB_DEPTH_SIZE, 24},
        {__DRI_ATTRIB_STENCIL_SIZE, 8},
        {__DRI_ATTRIB_SAMPLE_BUFFERS, 0},
        {__DRI_ATTRIB_RENDER_TYPE, __DRI_ATTRIB_RGBA_BIT},
        {__DRI_ATTRIB_CONFIG_CAVEAT, 0},
        {__DRI_ATTRIB_DOUBLE_BUFFER, 1},
        {__DRI_ATTRIB_TRANSPARENT_TYPE, 0x8000},
        {__DRI_ATTRIB_TRANSPARENT_RED_VALUE, unsigned(-1)},
        {__DRI_ATTRIB_RED_MASK, 0xff0000},
        {__DRI_ATTRIB_ALPHA_MASK, 0xff000000},
        {__DRI_ATTRIB_SWAP_METHOD, __DRI_ATTRIB_SWAP_UNDEFINED},
        {__DRI_ATTRIB_BIND_TO_TEXTURE_RGB, 1},
        {__DRI_ATTRIB_BIND_TO_TEXTURE_RGBA, 1},
        {__DRI_ATTRIB_BIND_TO_MIPMAP_TEXTURE, 0},
        {__DRI_ATTRIB_BIND_TO_TEXTURE_TARGETS, 7},
        {__DRI_ATTRIB_YINVERTED, 1},
        {__DRI_ATTRIB_FRAMEBUFFER_SRGB_CAPABLE, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(c.get(2, k.attribute), k.value) << "attribute " << k.attribute;
    // The single-buffered twin has no swap method.
    EXPECT_EQ(c.get(3, __DRI_ATTRIB_DOUBLE_BUFFER), 0u);
    EXPECT_EQ(c.get(3, __DRI_ATTRIB_SWAP_METHOD), 0u);
    // Accumulation variants are slow.
    EXPECT_EQ(c.get(15, __DRI_ATTRIB_ACCUM_ALPHA_SIZE), 16u);
    EXPECT_EQ(c.get(15, __DRI_ATTRIB_CONFIG_CAVEAT), unsigned(__DRI_ATTRIB_SLOW_BIT));
    EXPECT_EQ(c.get(17, __DRI_ATTRIB_ACCUM_ALPHA_SIZE), 0u);  // XRGB: no alpha accumulation
    EXPECT_EQ(c.get(20, __DRI_ATTRIB_SAMPLE_BUFFERS), 1u);
    EXPECT_EQ(c.get(20, __DRI_ATTRIB_SAMPLES), 4u);
}

// Attributes outside the table are not answered: the loaders then use their
// own defaults, and EGL derives the shifts from the masks.
TEST(Configs, AttributesOutsideTheTableAreNotAnswered) {
    ConfigList c("gears");
    for (unsigned attribute : {0u, 6u, 8u, 19u, 29u, 39u, 41u, 42u, 49u, 50u, 51u, 52u, 53u, 54u}) {
        unsigned v = 0xdead;
        EXPECT_EQ(configGetAttrib(c.list[0], attribute, &v), 0) << attribute;
        EXPECT_EQ(v, 0xdeadu);
    }
}

TEST(Configs, IndexWalkCoversTheTableInOrder) {
    ConfigList c("gears");
    std::vector<unsigned> attributes;
    unsigned attribute = 0, value = 0;
    for (int i = 0; configIndexAttrib(c.list[2], i, &attribute, &value); ++i) {
        attributes.push_back(attribute);
        unsigned direct = 0;
        ASSERT_EQ(configGetAttrib(c.list[2], attribute, &direct), 1);
        EXPECT_EQ(value, direct) << "attribute " << attribute;
    }
    const std::vector<unsigned> expected = {1,  2,  3,  4,  5,  7,  9,  10, 11, 12, 13, 14, 15, 16,
                                            20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34,
                                            35, 36, 37, 38, 40, 43, 44, 45, 46, 47, 48, 17, 18, 40};
    EXPECT_EQ(attributes, expected);
    EXPECT_EQ(configIndexAttrib(c.list[2], 42, &attribute, &value), 0);
    EXPECT_EQ(configIndexAttrib(c.list[2], -1, &attribute, &value), 0);
}

TEST(Configs, DefaultVisualIsDoubleBufferedArgb8888) {
    VisualConfig v;
    configFillDefaultVisual(&v);
    EXPECT_EQ(v.rgbaMode, 1);
    EXPECT_EQ(v.doubleBuffered, 1);
    EXPECT_EQ(v.colorBits, 32);
    EXPECT_EQ(v.alphaMask, 0xff000000u);
    EXPECT_EQ(v.depthBits, 0);
    EXPECT_EQ(v.samples, 0);
    EXPECT_EQ(v.caveat, 0x8000);
    EXPECT_EQ(v.transparentRed, -1);
    EXPECT_EQ(v.bindToTextureTargets, 7);
    EXPECT_EQ(v.yInverted, 1);
}

}  // namespace
