// The device's format remap: the FormatIndex the chip stores for a
// FormatIndex (devMapFormatIndex), and the one it renders to
// (devMapRenderFormat). Both read which channels a format has.
#pragma once

#include <cstdint>

struct GLContext;
struct HwPart;

constexpr uint32_t kFormatIndexCount = 414;
constexpr uint32_t kFormatNone = 413;        // no format
constexpr uint32_t kFormatLastMapped = 412;  // the empty format; the last one the remap covers

// Which channels a format has (any bits at all). The remap reads nothing
// else of a format's description.
struct FormatChannels {
    bool red, green, blue, alpha, depth, stencil, luminance, intensity;
    uint32_t wordAfterIntensity;  // 0 for every format
};

struct FormatChannelRow {
    uint16_t first, last;
    FormatChannels channels;
};

constexpr FormatChannels kRgb{true, true, true, false, false, false, false, false, 0};
constexpr FormatChannels kRgba{true, true, true, true, false, false, false, false, 0};
constexpr FormatChannels kRed{true, false, false, false, false, false, false, false, 0};
constexpr FormatChannels kGreen{false, true, false, false, false, false, false, false, 0};
constexpr FormatChannels kBlue{false, false, true, false, false, false, false, false, 0};
constexpr FormatChannels kRg{true, true, false, false, false, false, false, false, 0};
constexpr FormatChannels kAlpha{false, false, false, true, false, false, false, false, 0};
constexpr FormatChannels kLuminance{false, false, false, false, false, false, true, false, 0};
constexpr FormatChannels kLuminanceAlpha{false, false, false, true, false, false, true, false, 0};
constexpr FormatChannels kIntensity{false, false, false, false, false, false, false, true, 0};
constexpr FormatChannels kDepth{false, false, false, false, true, false, false, false, 0};
constexpr FormatChannels kStencil{false, false, false, false, false, true, false, false, 0};
constexpr FormatChannels kDepthStencil{false, false, false, false, true, true, false, false, 0};
constexpr FormatChannels kNoChannels{};

// The channels of every FormatIndex, by the groups of the format numbering.
constexpr FormatChannelRow kFormatChannelRows[] = {
    {0, 21, kRgb},
    {22, 43, kRed},
    {44, 53, kAlpha},
    {54, 63, kLuminance},
    {64, 75, kIntensity},
    {76, 82, kDepth},
    {83, 90, kStencil},
    {91, 93, kDepthStencil},
    {94, 104, kLuminanceAlpha},
    {105, 126, kRg},
    {127, 135, kRgb},
    {136, 216, kRgba},
    {217, 220, kRgb},  // RGB with an unused byte
    {221, 221, kRed},  // EAC R11
    {222, 222, kRed},
    {223, 224, kRg},   // EAC RG11
    {225, 226, kRgb},  // DXT1 without alpha
    {227, 228, kRgb},  // ETC2 RGB
    {229, 234, kRgba},
    {235, 238, kRgba},
    {239, 286, kRgba},            // ASTC
    {287, 288, kRed},             // RGTC1
    {289, 290, kRg},              // RGTC2
    {291, 291, kLuminance},       // LATC1
    {292, 293, kLuminanceAlpha},  // LATC2
    {294, 294, kLuminance},
    {295, 296, kRgba},  // BPTC
    {297, 298, kRgb},
    {299, 299, kRgb},
    {300, 301, kDepth},
    {302, 324, kRgba},
    {325, 329, kRgb},  // 3-3-2 and 12-bit RGB with an unused word
    {330, 331, kRgba},
    {332, 332, kRgb},
    {333, 337, kRgba},  // private 32-bit external-image formats
    {338, 351, kGreen},
    {352, 365, kBlue},
    {366, 379, kRgb},  // BGR
    {380, 380, kRed},
    {381, 381, kRg},
    {382, 382, kRgb},
    {383, 383, kRgba},
    {384, 384, kRgb},
    {385, 385, kRgba},
    {386, 386, kAlpha},
    {387, 387, kLuminance},
    {388, 388, kLuminanceAlpha},
    {389, 389, kIntensity},
    {390, 390, kLuminance},
    {391, 391, kLuminanceAlpha},
    {392, 392, kLuminance},
    {393, 393, kLuminanceAlpha},
    {394, 400, kLuminance},  // signed and 32-bit luminance (and luminance-alpha)
    {401, 411, kRgba},       // ABGR
    {412, 413, kNoChannels},
};

FormatChannels formatChannels(uint32_t index);
uint32_t devMapFormatIndex(uint32_t index);
uint32_t devMapRenderFormat(GLContext* context, HwPart* part, uint32_t index);
