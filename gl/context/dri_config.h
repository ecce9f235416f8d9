// Frame-buffer configurations: the visual record behind every __DRIconfig,
// the list a screen offers, and the loader's attribute queries on them.
#pragma once

#include "gl/context/dri_interface_types.h"

#include <cstdint>

// One configuration. Copied by value into the screen's default visual, each
// drawable and each context.
struct VisualConfig {
    int32_t rgbaMode;
    int32_t doubleBuffered;
    int32_t stereo;
    int32_t hasAccumBuffer;  // accumulation bits total more than 15
    int32_t hasDepthBuffer;
    int32_t hasStencilBuffer;
    int32_t samples;
    int32_t sampleBuffers;
    int32_t redBits, greenBits, blueBits, alphaBits;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    int32_t colorBits;
    int32_t accumBits;
    int32_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t auxBuffers;
    int32_t level;
    int32_t srgbCapable;
    int32_t caveat;  // GLX caveat values
    int32_t transparentType;
    int32_t transparentRed, transparentGreen, transparentBlue, transparentAlpha;
    int32_t transparentIndex;
    int32_t maxPbufferWidth, maxPbufferHeight, maxPbufferPixels;
    int32_t optimalPbufferWidth, optimalPbufferHeight;
    uint32_t swapMethod;
    int32_t bindToTextureRgb, bindToTextureRgba, bindToMipmapTexture;
    int32_t bindToTextureTargets;
    int32_t yInverted;
    // Drawable buffer choices this driver's visuals never make.
    int32_t secondBackBuffer;  // a second back buffer
    int32_t copyOnSwap;        // the back buffer is copied, not exchanged
};

// GLX values the visuals carry.
enum : int32_t {
    kGlxNone = 0x8000,  // no caveat, no transparency
    kGlxSlowConfig = 0x8001,
    kGlxNonConformantConfig = 0x800D,
    kSwapUndefined = 0x8063,  // double-buffered visuals
    kSwapNone = 0x8000,       // the single-buffered mode of the builder
};

// The screen's configuration list: 32 configurations, 20 for "glean"
// (no multisampled ones). NULL-terminated. The array and every visual are
// separate malloc blocks: the loader owns them once the screen is made and
// frees each with free(). Null when no memory is left.
const __DRIconfig** configBuildScreenList(const char* processName);
// Frees a list as the loader does.
void configFreeList(const __DRIconfig** list);

// Fills the screen's default visual: RGBA8888, double-buffered, nothing else.
void configFillDefaultVisual(VisualConfig* visual);

const VisualConfig* configVisual(const __DRIconfig* config);

// The loader's queries: 1 and *value, or 0 when the attribute (or index) is
// not one the table answers.
int configGetAttrib(const __DRIconfig* config, unsigned attribute, unsigned* value);
int configIndexAttrib(const __DRIconfig* config, int index, unsigned* attribute, unsigned* value);

// Entries of the attribute table.
constexpr int kConfigAttribCount = 42;
