// The configurations a screen offers and the loader's attribute queries.
#include "gl/context/dri_config.h"
#include "gl/dri/dri_config.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

struct ColorFormat {
    uint32_t format;
    uint8_t red, green, blue, alpha;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

constexpr ColorFormat kColorFormats[] = {
    {2, 5, 6, 5, 0, 0xf800, 0x7e0, 0x1f, 0},
    {7, 8, 8, 8, 8, 0xff0000, 0xff00, 0xff, 0xff000000},
    {8, 8, 8, 8, 0, 0xff0000, 0xff00, 0xff, 0},
    {24, 10, 10, 10, 2, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
};

struct ConfigRow {
    uint32_t format;
    uint8_t depth, stencil;
    uint32_t swapMode;  // kSwapUndefined double-buffered, kSwapNone single
    uint8_t samples;
    bool accum;
};

constexpr uint32_t D = kSwapUndefined;
constexpr uint32_t S = kSwapNone;

// The list in the order the loader sees it. The first twenty rows are what
// every process gets; the multisampled rows after them are left out for
// "glean", whose conformance runs walk every configuration.
constexpr ConfigRow kConfigRows[] = {
    // single-sampled, with and without depth/stencil, double and single buffered
    {7, 0, 0, D, 0, false},
    {7, 0, 0, S, 0, false},
    {7, 24, 8, D, 0, false},
    {7, 24, 8, S, 0, false},
    {8, 0, 0, D, 0, false},
    {8, 0, 0, S, 0, false},
    {8, 24, 8, D, 0, false},
    {8, 24, 8, S, 0, false},
    {2, 0, 0, D, 0, false},
    {2, 0, 0, S, 0, false},
    {2, 16, 0, D, 0, false},
    {2, 16, 0, S, 0, false},
    {2, 24, 8, D, 0, false},
    {2, 24, 8, S, 0, false},
    // accumulation buffers
    {7, 24, 8, D, 0, false},
    {7, 24, 8, D, 0, true},
    {8, 24, 8, D, 0, false},
    {8, 24, 8, D, 0, true},
    {2, 16, 0, D, 0, false},
    {2, 16, 0, D, 0, true},
    // multisampled
    {7, 0, 0, D, 4, false},
    {7, 0, 0, D, 8, false},
    {7, 24, 8, D, 4, false},
    {7, 24, 8, D, 8, false},
    {8, 0, 0, D, 4, false},
    {8, 0, 0, D, 8, false},
    {8, 24, 8, D, 4, false},
    {8, 24, 8, D, 8, false},
    {2, 0, 0, D, 4, false},
    {2, 0, 0, D, 8, false},
    {2, 16, 0, D, 4, false},
    {2, 16, 0, D, 8, false},
    // 24-bit depth without stencil for the 32-bit formats, which clients
    // that ask for depth alone and take only an exact match look for
    {7, 24, 0, D, 0, false},
    {7, 24, 0, S, 0, false},
    {8, 24, 0, D, 0, false},
    {8, 24, 0, S, 0, false},
};
constexpr size_t kConfigCount = sizeof kConfigRows / sizeof kConfigRows[0];
constexpr size_t kGleanConfigCount = 20;
static_assert(kConfigCount == 36);

const ColorFormat* findFormat(uint32_t format) {
    for (const auto& f : kColorFormats)
        if (f.format == format) return &f;
    return nullptr;
}

void fillCommon(VisualConfig* v) {
    v->rgbaMode = 1;
    v->transparentType = kGlxNone;
    v->transparentRed = v->transparentGreen = v->transparentBlue = v->transparentAlpha = -1;
    v->transparentIndex = -1;
    v->bindToTextureRgb = v->bindToTextureRgba = 1;
    v->bindToTextureTargets = 7;  // 1D, 2D and rectangle
    v->yInverted = 1;
}

void fillColor(VisualConfig* v, const ColorFormat& f) {
    v->redBits = f.red;
    v->greenBits = f.green;
    v->blueBits = f.blue;
    v->alphaBits = f.alpha;
    v->redMask = f.redMask;
    v->greenMask = f.greenMask;
    v->blueMask = f.blueMask;
    v->alphaMask = f.alphaMask;
    v->colorBits = f.red + f.green + f.blue + f.alpha;
}

VisualConfig visualFromRow(const ConfigRow& row) {
    VisualConfig v{};
    fillCommon(&v);
    fillColor(&v, *findFormat(row.format));
    if (row.swapMode != kSwapNone) {
        v.doubleBuffered = 1;
        v.swapMethod = row.swapMode;
    }
    v.depthBits = row.depth;
    v.stencilBits = row.stencil;
    v.hasDepthBuffer = row.depth != 0;
    v.hasStencilBuffer = row.stencil != 0;
    v.samples = row.samples;
    v.sampleBuffers = row.samples != 0;
    if (row.accum) {
        v.accumRedBits = v.accumGreenBits = v.accumBlueBits = 16;
        v.accumAlphaBits = v.alphaMask ? 16 : 0;
        v.accumBits = v.accumRedBits + v.accumGreenBits + v.accumBlueBits + v.accumAlphaBits;
        v.caveat = kGlxSlowConfig;
    } else {
        v.caveat = kGlxNone;
    }
    v.hasAccumBuffer = v.accumBits > 15;
    return v;
}

// Attribute numbers of the loader and how each is read.
enum class AttribRead { Field, RenderType, Caveat };
struct ConfigAttrib {
    unsigned attribute;
    AttribRead read;
    size_t field;  // offset into VisualConfig for AttribRead::Field
};

#define FIELD(attr, member) \
    { attr, AttribRead::Field, offsetof(VisualConfig, member) }
constexpr ConfigAttrib kConfigAttribs[kConfigAttribCount] = {
    FIELD(__DRI_ATTRIB_BUFFER_SIZE, colorBits),
    FIELD(__DRI_ATTRIB_LEVEL, level),
    FIELD(__DRI_ATTRIB_RED_SIZE, redBits),
    FIELD(__DRI_ATTRIB_GREEN_SIZE, greenBits),
    FIELD(__DRI_ATTRIB_BLUE_SIZE, blueBits),
    FIELD(__DRI_ATTRIB_ALPHA_SIZE, alphaBits),
    FIELD(__DRI_ATTRIB_DEPTH_SIZE, depthBits),
    FIELD(__DRI_ATTRIB_STENCIL_SIZE, stencilBits),
    FIELD(__DRI_ATTRIB_ACCUM_RED_SIZE, accumRedBits),
    FIELD(__DRI_ATTRIB_ACCUM_GREEN_SIZE, accumGreenBits),
    FIELD(__DRI_ATTRIB_ACCUM_BLUE_SIZE, accumBlueBits),
    FIELD(__DRI_ATTRIB_ACCUM_ALPHA_SIZE, accumAlphaBits),
    FIELD(__DRI_ATTRIB_SAMPLE_BUFFERS, sampleBuffers),
    FIELD(__DRI_ATTRIB_SAMPLES, samples),
    FIELD(__DRI_ATTRIB_DOUBLE_BUFFER, doubleBuffered),
    FIELD(__DRI_ATTRIB_STEREO, stereo),
    FIELD(__DRI_ATTRIB_AUX_BUFFERS, auxBuffers),
    FIELD(__DRI_ATTRIB_TRANSPARENT_TYPE, transparentType),
    // The index value reads the transparency type too, as GLX clients of
    // this driver have always seen it.
    FIELD(__DRI_ATTRIB_TRANSPARENT_INDEX_VALUE, transparentType),
    FIELD(__DRI_ATTRIB_TRANSPARENT_RED_VALUE, transparentRed),
    FIELD(__DRI_ATTRIB_TRANSPARENT_GREEN_VALUE, transparentGreen),
    FIELD(__DRI_ATTRIB_TRANSPARENT_BLUE_VALUE, transparentBlue),
    FIELD(__DRI_ATTRIB_TRANSPARENT_ALPHA_VALUE, transparentAlpha),
    FIELD(__DRI_ATTRIB_RED_MASK, redMask),
    FIELD(__DRI_ATTRIB_GREEN_MASK, greenMask),
    FIELD(__DRI_ATTRIB_BLUE_MASK, blueMask),
    FIELD(__DRI_ATTRIB_ALPHA_MASK, alphaMask),
    FIELD(__DRI_ATTRIB_MAX_PBUFFER_WIDTH, maxPbufferWidth),
    FIELD(__DRI_ATTRIB_MAX_PBUFFER_HEIGHT, maxPbufferHeight),
    FIELD(__DRI_ATTRIB_MAX_PBUFFER_PIXELS, maxPbufferPixels),
    FIELD(__DRI_ATTRIB_OPTIMAL_PBUFFER_WIDTH, optimalPbufferWidth),
    FIELD(__DRI_ATTRIB_OPTIMAL_PBUFFER_HEIGHT, optimalPbufferHeight),
    FIELD(__DRI_ATTRIB_SWAP_METHOD, swapMethod),
    FIELD(__DRI_ATTRIB_BIND_TO_TEXTURE_RGB, bindToTextureRgb),
    FIELD(__DRI_ATTRIB_BIND_TO_TEXTURE_RGBA, bindToTextureRgba),
    FIELD(__DRI_ATTRIB_BIND_TO_MIPMAP_TEXTURE, bindToMipmapTexture),
    FIELD(__DRI_ATTRIB_BIND_TO_TEXTURE_TARGETS, bindToTextureTargets),
    FIELD(__DRI_ATTRIB_YINVERTED, yInverted),
    FIELD(__DRI_ATTRIB_FRAMEBUFFER_SRGB_CAPABLE, srgbCapable),
    {__DRI_ATTRIB_RENDER_TYPE, AttribRead::RenderType, 0},
    {__DRI_ATTRIB_CONFIG_CAVEAT, AttribRead::Caveat, 0},
    FIELD(__DRI_ATTRIB_SWAP_METHOD, swapMethod),
};
#undef FIELD

unsigned readAttrib(const VisualConfig* v, const ConfigAttrib& a) {
    switch (a.read) {
    case AttribRead::RenderType: return __DRI_ATTRIB_RGBA_BIT;
    case AttribRead::Caveat:
        if (v->caveat == kGlxNonConformantConfig) return __DRI_ATTRIB_NON_CONFORMANT_CONFIG;
        if (v->caveat == kGlxSlowConfig) return __DRI_ATTRIB_SLOW_BIT;
        return 0;
    case AttribRead::Field: break;
    }
    uint32_t value;
    memcpy(&value, reinterpret_cast<const char*>(v) + a.field, sizeof value);
    return value;
}

}  // namespace

const VisualConfig* configVisual(const __DRIconfig* config) { return reinterpret_cast<const VisualConfig*>(config); }

const __DRIconfig** configBuildScreenList(const char* processName) {
    const size_t count = processName && strcmp(processName, "glean") == 0 ? kGleanConfigCount : kConfigCount;
    auto** list = static_cast<const __DRIconfig**>(calloc(count + 1, sizeof(__DRIconfig*)));
    if (!list) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        auto* visual = static_cast<VisualConfig*>(malloc(sizeof(VisualConfig)));
        if (!visual) {
            configFreeList(list);
            return nullptr;
        }
        *visual = visualFromRow(kConfigRows[i]);
        list[i] = reinterpret_cast<const __DRIconfig*>(visual);
    }
    return list;
}

void configFreeList(const __DRIconfig** list) {
    for (size_t i = 0; list && list[i]; ++i) free(const_cast<__DRIconfig*>(list[i]));
    free(list);
}

void configFillDefaultVisual(VisualConfig* visual) {
    *visual = VisualConfig{};
    fillCommon(visual);
    fillColor(visual, *findFormat(7));
    visual->doubleBuffered = 1;
    visual->caveat = kGlxNone;
}

int configGetAttrib(const __DRIconfig* config, unsigned attribute, unsigned* value) {
    if (!config || !value) return 0;
    for (const auto& a : kConfigAttribs) {
        if (a.attribute != attribute) continue;
        *value = readAttrib(configVisual(config), a);
        return 1;
    }
    return 0;
}

int configIndexAttrib(const __DRIconfig* config, int index, unsigned* attribute, unsigned* value) {
    if (!config || !attribute || !value || index < 0 || index >= kConfigAttribCount) return 0;
    *attribute = kConfigAttribs[index].attribute;
    *value = readAttrib(configVisual(config), kConfigAttribs[index]);
    return 1;
}
