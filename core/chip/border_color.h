// Border-colour descriptor: the texture units read a sampler's border colour
// pre-converted into every texel encoding a sampled format can have, so that
// nothing is converted at sampling time. The descriptor lives in GPU memory,
// hence the pinned layout. Multi-byte fields are little-endian; per-channel
// fields are in the order R, G, B, A.
#pragma once

#include <cstddef>
#include <cstdint>

struct STM_BORDERCOLOR_STATEKEY_V7Q {
    float Color[4];  // R, G, B, A
};

struct STM_BORDERCOLOR_DESC_V7Q {
    float Float32[4];  // the key's floats unchanged
    uint32_t Uint32[4];
    uint32_t Sint32[4];
    uint16_t Half[4];
    uint16_t Unorm16[4];
    uint16_t Snorm16[4];
    uint16_t Uint16[4];
    uint16_t Sint16[4];
    uint16_t Unorm16Again[4];  // a second copy the hardware reads for other formats
    uint32_t Unorm24R;
    uint32_t Unorm1010102;  // R, G, B at bits 0, 10, 20; A (2 bits) at 30
    uint32_t Snorm1010102;
    uint32_t Uint1010102;
    uint32_t Sint1010102;
    uint8_t Unorm8[4];
    uint8_t Snorm8[4];
    uint8_t Uint8[4];
    uint8_t Sint8[4];
    uint8_t SrgbRGBA[4];      // R, G, B sRGB; A UNORM
    uint32_t Float111110;     // R 11-bit at 0, G 11-bit at 11, B 10-bit at 22
    uint32_t Float101111;     // B 10-bit at 0, G 11-bit at 10, R 11-bit at 21
    uint32_t SharedExp999E5;  // R, G, B 9-bit at 0, 9, 18; exponent at 27
    uint8_t Yuv[8];           // U, Y, V, Y, Y, U, Y, V
    uint8_t SrgbBGRA[4];      // B, G, R sRGB; A UNORM
    uint16_t Unorm16RA_Snorm16RA[4];
    uint8_t Unorm8RA_Snorm8RA[4];
};
static_assert(sizeof(STM_BORDERCOLOR_DESC_V7Q) == 172);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Uint32) == 16);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Sint32) == 32);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Half) == 48);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm16) == 56);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Snorm16) == 64);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Uint16) == 72);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Sint16) == 80);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm16Again) == 88);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm24R) == 96);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm1010102) == 100);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Sint1010102) == 112);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm8) == 116);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Sint8) == 128);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, SrgbRGBA) == 132);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Float111110) == 136);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, SharedExp999E5) == 144);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Yuv) == 148);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, SrgbBGRA) == 156);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm16RA_Snorm16RA) == 160);
static_assert(offsetof(STM_BORDERCOLOR_DESC_V7Q, Unorm8RA_Snorm8RA) == 168);

extern "C" {

// Fills the whole descriptor from the key's colour.
void stmGenerateBCSharp_v7q(STM_BORDERCOLOR_DESC_V7Q* desc, const STM_BORDERCOLOR_STATEKEY_V7Q* key);

// The same from the four channels' float bit patterns (R, G, B, A).
void stmGenerateBCSharpForGivenFormat_v7q(STM_BORDERCOLOR_DESC_V7Q* desc, const uint32_t rgba[4]);

}  // extern "C"
