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

// Entries of the attribute table.
constexpr int kConfigAttribCount = 42;
