// The device's format remap: which format the chip stores, and renders to,
// for each FormatIndex.
#include "gl/context/format_remap.h"

#include <array>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/gl_limits.h"
#include "gl/objects/format_desc.h"
#include "gl/dri/format_remap.h"

namespace {

struct RemapRow {
    uint16_t target;
    uint16_t sources[8];  // 0-terminated after the first
};

// Formats the chip stores as another; every index not named stores as
// itself.
constexpr RemapRow kRemapRows[] = {
    {kFormatNone, {64, 68, 98, 389, kFormatEmpty}},
    {22, {338, 352}},
    {23, {65, 339, 353, 394, 412}},
    {24, {46, 55, 66, 83, 346, 360}},
    {25, {45, 56, 67, 84, 347, 361}},
    {28, {341, 355}},
    {29, {69, 342, 356, 395, 413}},
    {30, {49, 59, 70, 85, 348, 362}},
    {31, {48, 58, 71, 86, 349, 363}},
    {34, {50, 60, 72, 89, 340, 354}},
    {35, {343, 357}},
    {36, {344, 358}},
    {37, {52, 62, 73, 87, 350, 364}},
    {38, {51, 61, 74, 88, 351, 365}},
    {41, {90, 345, 359, 380, 396, 414, 415}},
    {41, {416, 417, 418}},
    {44, {386}},
    {54, {390, 392}},
    {78, {47, 76, 77, 79}},
    {80, {300, 301}},
    {82, {53, 63, 75, 81}},
    {95, {391, 393}},
    {105, {397}},
    {107, {97}},
    {108, {96}},
    {112, {398}},
    {113, {100}},
    {114, {99}},
    {117, {101}},
    {120, {103}},
    {121, {102}},
    {124, {104, 381, 399, 400}},
    {127, {128, 130, 131}},
    {132, {133}},
    {136, {138, 207, 208, 327, 328, 330}},
    {137, {139, 408}},
    {140, {142, 191, 192, 410}},
    {141, {143}},
    {146, {205}},
    {147, {176, 401}},
    {148, {181, 198, 199}},
    {149, {182}},
    {150, {2}},
    {151, {3}},
    {152, {177, 331, 402}},
    {153, {178, 403}},
    {154, {183}},
    {155, {184}},
    {156, {8}},
    {157, {9}},
    {158, {187, 406}},
    {159, {179, 375}},
    {160, {180, 376}},
    {161, {185}},
    {162, {186}},
    {163, {15}},
    {164, {16}},
    {165, {159, 160, 188, 383, 404, 405, 407}},
    {166, {20}},
    {167, {21}},
    {170, {385}},
    {171, {172}},
    {173, {174}},
    {175, {194, 195}},
    {193, {189, 190}},
    {200, {202}},
    {201, {203}},
    {204, {168, 169, 206}},
    {209, {210, 409}},
    {211, {411}},
    {217, {0}},
    {218, {366}},
    {292, {388}},
    {294, {387}},
    {306, {308}},
    {307, {309, 325, 326}},
    {312, {1, 367}},
    {313, {4, 368}},
    {314, {5, 369}},
    {315, {129, 384}},
    {316, {299, 305}},
    {317, {6, 329, 332, 370}},
    {318, {7, 371}},
    {319, {12, 374}},
    {320, {10, 372}},
    {321, {11, 373}},
    {322, {13, 14, 19, 379, 382}},
    {323, {17, 377}},
    {324, {18, 378}},
    {335, {336}},
};

// Remap slots that keep their format whatever the channels say.
constexpr uint16_t kSelfSlotFormats[] = {225, 229};                      // slot 201: back at once
constexpr uint16_t kKeptSlotFormats[] = {225, 229, 287, 288, 289, 290};  // slots 201, 207, 208, 211, 212

constexpr std::array<uint16_t, kFormatIndexCount> buildTargets() {
    std::array<uint16_t, kFormatIndexCount> t{};
    for (uint16_t i = 0; i < kFormatIndexCount; ++i) t[i] = i;
    for (const RemapRow& row : kRemapRows) {
        t[row.sources[0]] = row.target;
        for (uint16_t s : row.sources)
            if (s) t[s] = row.target;
    }
    t[kFormatNone] = kFormatNone;
    return t;
}
constexpr std::array<uint16_t, kFormatIndexCount> kTargets = buildTargets();
static_assert(kTargets[0] == 217 && kTargets[64] == kFormatNone && kTargets[83] == 24 && kTargets[390] == 54);

template <size_t N>
constexpr bool contains(const uint16_t (&list)[N], uint32_t index) {
    for (uint16_t v : list)
        if (v == index) return true;
    return false;
}

// The 8-bit sRGB formats that hold the sRGB luminance images.
constexpr uint32_t kFormatSrgb8Alpha8 = 170;
constexpr uint32_t kFormatSrgb8Rgbx = 315;

uint32_t candidate(uint32_t index) { return index <= kFormatLastMapped ? kTargets[index] : kFormatNone; }

}  // namespace

FormatChannels formatChannels(uint32_t index) {
    const FormatDesc& d = formatDesc(index);
    return FormatChannels{d.red.bits != 0,       d.green.bits != 0,     d.blue.bits != 0,
                          d.alpha.bits != 0,     d.depth.bits != 0,     d.stencil.bits != 0,
                          d.luminance.bits != 0, d.intensity.bits != 0, d.reserved[0]};
}

uint32_t devMapFormatIndex(uint32_t index) {
    if (index <= kFormatLastMapped && contains(kSelfSlotFormats, index)) return index;
    const uint32_t target = candidate(index);
    const FormatChannels c = formatChannels(index);
    if (!c.stencil) return target;
    return c.depth ? target : index;
}

uint32_t devMapRenderFormat(GLContext* context, HwPart* part, uint32_t index) {
    const uint32_t target = candidate(index);
    const FormatChannels c = formatChannels(index);
    uint32_t result;
    if (c.luminance && formatDesc(index).colorSpace == kColorSpaceSrgb) {
        // The chip has no sRGB luminance format: an sRGB luminance image is
        // kept in the 8-bit sRGB RGBA formats, so that its texels are
        // decoded before they are filtered as every sRGB texel is; the
        // texture's view reads red where GL reads luminance.
        result = c.alpha ? kFormatSrgb8Alpha8 : kFormatSrgb8Rgbx;
    } else if (c.luminance || c.intensity) {
        result = index;
    } else if (c.alpha && !c.red && !c.green && !c.blue && !c.depth && !c.stencil && c.wordAfterIntensity == 0) {
        result = index;
    } else if (contains(kKeptSlotFormats, index) || (c.stencil && !c.depth)) {
        result = index;
    } else {
        result = target;
    }
    if (result == 396) result = 63;
    if (result == 399 || result == 400) result = 104;
    // The 32-bit client alpha, luminance and intensity layouts: as float.
    if (result == 414 || result == 415) result = 53;
    if (result == 416) result = 63;
    if (result == 417 || result == 418) result = 75;
    const bool es = context && (context->api == kApiGles1 || context->api == kApiGles2);
    if (es && context->workaroundCode == 8) {
        if (result == 127) result = 217;
        if (result == 136) result = 146;
    }
    if (part && part->chipCaps && (part->chipCaps->featureWord & kChipFeatureBit44) && index == 76) result = 80;
    return result;
}
