// Endpoint searches of the S3TC and RGTC encoders: a single channel fitted
// to eight levels or six levels plus the fixed 0 and 1 (RGTC channels, the
// DXT5 alpha), and RGB colours fitted to four colours or three colours plus
// transparent black (the S3TC colour block). Both work on fixed arrays on
// the caller's stack and keep no state between calls.
#pragma once

#include <cstdint>

struct ChannelFitJob {
    int32_t count;        // values present, 0 to 16
    float values[16];     // unsigned fit: [0, 1]; signed fit: [-1, 1], rewritten to [0, 1]
    int32_t levels;       // out: 8 or 6
    int32_t endpoint0;    // out: 0-255 (signed fit: -128 to 127)
    int32_t endpoint1;    // out
    int32_t indices[16];  // out: palette index of each value; 6 and 7 the exact 0 and 1 of six levels
};

// L levels (8 or 6, no fixed values) fitted to n values in [0, 1]; returns
// the sum of squared differences between the chosen entries and 255 x value.
double channelFitLevels(int levels, int n, const double* values, int32_t endpoints[2], int32_t* indices);
void channelFitUnsigned(ChannelFitJob* job);
void channelFitSigned(ChannelFitJob* job);
// An unsigned endpoint (0-255) of a signed fit as the signed byte written.
int32_t channelFitSignedEndpoint(int32_t e);

struct ColorFitJob {
    int32_t count;           // colours present, 0 to 16
    float colours[16][3];    // red, green, blue in [0, 1]
    float weights[3];        // per-channel error weights; negative counts as 0
    int32_t allowedColours;  // 4, or 3 when the fourth index must stay free
    int32_t usedColours;     // out: 3 or 4
    int32_t endpoint0[3];    // out: 5-bit red, 6-bit green, 5-bit blue codes
    int32_t endpoint1[3];    // out
    int32_t indices[16];     // out: palette slot of each colour
};

// The whole colour search; a job without colours is left unchanged.
void colorFitBlock(ColorFitJob* job);
