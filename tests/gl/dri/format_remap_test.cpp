// The device's format remap: stored and render formats of FormatIndex
// values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gl/context/format_remap.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/dri/format_remap.h"

namespace {

TEST(FormatRemap, StoredFormat) {
    struct Case {
        uint32_t index, stored;
        const char* why;
    };
    const Case cases[] = {
        {0, 217, "RGB8 is stored with an unused byte"},
        {64, 420, "intensity has no device format"},
        {413, 29, "client signed-short alpha stores as signed 16-bit red"},
        {418, 41, "client 32-bit intensity stores as 32-bit float red"},
        {83, 83, "stencil without depth stays, though its target is 24"},
        {91, 91, "depth-stencil stays itself"},
        {225, 225, "slot 201 comes back at once"},
        {229, 229, "slot 201 comes back at once"},
        {390, 54, "sRGB compressed luminance stores as luminance"},
        {146, 146, "RGBA8 is itself"},
        {419, 420, "the empty format has none"},
        {420, 420, "none stays none"},
        {500, 420, "past the numbering: none"},
    };
    for (const Case& c : cases) EXPECT_EQ(devMapFormatIndex(c.index), c.stored) << c.index << ": " << c.why;
}

TEST(FormatRemap, RenderFormatByApiWorkaroundAndChip) {
    std::unique_ptr<GLContext, decltype(&free)> ctx(static_cast<GLContext*>(calloc(1, sizeof(GLContext))), &free);
    HwChipCaps caps{nullptr, kChipFeatureDefault, 0};
    HwPart part{};
    part.chipCaps = &caps;
    struct Case {
        int32_t api, code;
        uint64_t feature;
        uint32_t index, render;
    };
    const Case cases[] = {
        {kApiCompat, 31, kChipFeatureDefault, 396, 63},  // signed luminance renders as 32-bit float luminance
        {kApiGles2, 8, kChipFeatureDefault, 399, 104},
        {kApiCore, 31, kChipFeatureDefault, 400, 104},
        {kApiGles2, 8, kChipFeatureDefault, 127, 217},  // only ES with code 8
        {kApiGles1, 8, kChipFeatureDefault, 136, 146},
        {kApiCompat, 8, kChipFeatureDefault, 127, 127},
        {kApiGles2, 31, kChipFeatureDefault, 136, 136},
        {kApiCompat, 31, kChipFeatureDefault, 54, 54},    // luminance stays itself
        {kApiCompat, 31, kChipFeatureDefault, 392, 315},  // sRGB luminance in the sRGB RGBX format
        {kApiCompat, 31, kChipFeatureDefault, 393, 170},  // sRGB luminance-alpha in sRGB RGBA
        {kApiCompat, 31, kChipFeatureDefault, 390, 315},  // the generic compressed forms likewise
        {kApiCompat, 31, kChipFeatureDefault, 64, 64},    // intensity stays itself
        {kApiCompat, 31, kChipFeatureDefault, 45, 45},    // alpha only stays itself
        {kApiCompat, 31, kChipFeatureDefault, 287, 287},  // RGTC slots keep their format
        {kApiCompat, 31, kChipFeatureDefault, 225, 225},
        {kApiCompat, 31, kChipFeatureDefault, 0, 217},
        {kApiCompat, 31, kChipFeatureDefault, 76, 78},
        {kApiCompat, 31, kChipFeatureDefault | kChipFeatureBit44, 76, 80},
        {kApiCompat, 31, kChipFeatureDefault, 84, 84},  // stencil without depth
    };
    for (const Case& c : cases) {
        ctx->api = c.api;
        ctx->workaroundCode = c.code;
        caps.featureWord = c.feature;
        EXPECT_EQ(devMapRenderFormat(ctx.get(), &part, c.index), c.render) << c.index << " api " << c.api;
    }
}

}  // namespace
