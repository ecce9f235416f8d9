// Every surface format of the chip, one row per Hw_Surf_Format value, in value
// order (the value is also the row index of every per-format table).
//
// HSF_ROW(value, name, mapped, 2D, suppress-alpha, ds, compress, channel mask,
//         flags, block w, block h, block d, channel class, bits, uav, mode)
//   mapped          format the hardware writes and samples (typeless, depth and
//                   block formats name the colour format of equal element size)
//   2D              format the 2D engine is programmed with
//   suppress-alpha  the same layout without alpha, 0 = none
//   ds              depth-stencil layout code (0-15)
//   compress        compression base code, before the sample-count variant
//   channel mask    bit 0 R, 1 G, 2 B, 3 A, 4 an X channel without data
//   flags           Rt render target, Bc block compressed, Yuy2, B96 96-bit,
//                   Unorm, Snorm, Srgb, Typeless, Fp32 32-bit float mode, Astc,
//                   TwoPlane a luma plane followed by a half-height chroma
//                   plane (NV12 and its 10-bit form)
//   channel class   16: render target with 32-bit channels; 8: 10- to 16-bit
//                   channels or YUV 4:2:0; 4: 8-bit channels; 0 otherwise
//   bits            bits per pixel (per block for block formats); 96-bit
//                   formats are stored as 128; 0 = no layout of its own
//   uav             unordered-access format code: 0 32-bit float, 1 16-bit
//                   float, 2/3 32-bit uint/sint, 4/5 16-bit unorm/snorm, 6/7
//                   16-bit uint/sint, 8 10-10-10-2 uint, 9/10 8-bit unorm/snorm,
//                   11/12 8-bit uint/sint, 13 10-10-10-2 unorm, 14 11-11-10
//                   float; 15 = none
//   mode            surface-format mode code: 0 none, 1 unorm, 2 snorm, 3 uint,
//                   4 sint, 5 float, 6 sRGB, 7 unsigned scaled, 8 signed
//                   scaled, 9 fixed point, 10 typeless, 11 depth-stencil,
//                   12 video, 13 BC/ETC block, 14 ASTC block, 15 other
// HSF_UNNAMED(value, bits) keeps the place of a value that has no format.
#pragma once

// clang-format off
#define HSF_FORMAT_LIST(HSF_ROW, HSF_UNNAMED) \
HSF_ROW(  0, UNKNOWN,                              0,   0,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   8, 15,  0) \
HSF_ROW(  1, R64G64B64A64_FLOAT,                   1,   1,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 256, 15,  5) \
HSF_ROW(  2, R64G64B64_FLOAT,                      2,   2,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0, 192, 15,  5) \
HSF_ROW(  3, R32G32B32A32_TYPELESS,                4,   4,   0,  0,  2, 0x0F, Typeless | Fp32,              0,  0, 0,  0, 128, 15, 10) \
HSF_ROW(  4, R32G32B32A32_FLOAT,                   4,   4, 399,  0,  2, 0x0F, Rt | Fp32,                    0,  0, 0, 16, 128,  0,  5) \
HSF_ROW(  5, R32G32B32A32_UINT,                    5,   5, 400,  0,  2, 0x0F, Rt,                           0,  0, 0, 16, 128,  2,  3) \
HSF_ROW(  6, R32G32B32A32_SINT,                    6,   6, 401,  0,  2, 0x0F, Rt,                           0,  0, 0, 16, 128,  3,  4) \
HSF_ROW(  7, R32G32B32A32_SNORM,                   7,   7,   0,  0,  0, 0x0F, Snorm,                        0,  0, 0,  0, 128, 15,  2) \
HSF_ROW(  8, R32G32B32A32_SCALE,                   8,   8,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 128, 15,  8) \
HSF_ROW(  9, R32G32B32A32_UNORM,                   9,   9,   0,  0,  0, 0x0F, Unorm,                        0,  0, 0,  0, 128, 15,  1) \
HSF_ROW( 10, R32G32B32A32_USCALE,                 10,  10,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 128, 15,  7) \
HSF_ROW( 11, R32G32B32A32_FIX,                    11,  11,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 128, 15,  9) \
HSF_ROW( 12, R64G64_FLOAT,                        12,  12,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0, 128, 15,  5) \
HSF_ROW( 13, R32G32B32_TYPELESS,                  14,  14,   0,  0,  2, 0x07, B96 | Typeless | Fp32,        0,  0, 0,  0, 128, 15, 10) \
HSF_ROW( 14, R32G32B32_FLOAT,                     14,  14,   0,  0,  0, 0x07, B96 | Fp32,                   0,  0, 0,  0, 128, 15,  5) \
HSF_ROW( 15, R32G32B32_UINT,                      15,  15,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  3) \
HSF_ROW( 16, R32G32B32_SINT,                      16,  16,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  4) \
HSF_ROW( 17, R32G32B32_UNORM,                     17,  17,   0,  0,  0, 0x07, B96 | Unorm,                  0,  0, 0,  0, 128, 15,  1) \
HSF_ROW( 18, R32G32B32_USCALE,                    18,  18,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  7) \
HSF_ROW( 19, R32G32B32_SNORM,                     19,  19,   0,  0,  0, 0x07, B96 | Snorm,                  0,  0, 0,  0, 128, 15,  2) \
HSF_ROW( 20, R32G32B32_SCALE,                     20,  20,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  8) \
HSF_ROW( 21, R32G32B32_FIX,                       21,  21,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  9) \
HSF_ROW( 22, R16G16B16A16_TYPELESS,               23,  23,   0,  0, 16, 0x0F, Typeless,                     0,  0, 0,  0,  64, 15, 10) \
HSF_ROW( 23, R16G16B16A16_FLOAT,                  23,  23, 396,  0, 16, 0x0F, Rt,                           0,  0, 0,  8,  64,  1,  5) \
HSF_ROW( 24, R16G16B16A16_UNORM,                  24,  24, 394,  0, 16, 0x0F, Rt | Unorm,                   0,  0, 0,  8,  64,  4,  1) \
HSF_ROW( 25, R16G16B16A16_UINT,                   25,  25, 397,  0, 16, 0x0F, Rt,                           0,  0, 0,  8,  64,  6,  3) \
HSF_ROW( 26, R16G16B16A16_SNORM,                  26,  26, 395,  0, 16, 0x0F, Rt | Snorm,                   0,  0, 0,  8,  64,  5,  2) \
HSF_ROW( 27, R16G16B16A16_SINT,                   27,  27, 398,  0, 16, 0x0F, Rt,                           0,  0, 0,  8,  64,  7,  4) \
HSF_ROW( 28, R16G16B16A16_SCALE,                  28,  28,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  64, 15,  8) \
HSF_ROW( 29, R16G16B16A16_USCALE,                 29,  29,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  64, 15,  7) \
HSF_ROW( 30, R16G16B16A16_SSCALE,                 30,  30,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  64, 15,  8) \
HSF_ROW( 31, R12G12B12A12_UNORM,                  31,  31,   0,  0,  0, 0x0F, Unorm,                        0,  0, 0,  0,  48, 15,  1) \
HSF_ROW( 32, R16G16B16_FLOAT,                     32,  32,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  5) \
HSF_ROW( 33, R16G16B16_SINT,                      33,  33,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  4) \
HSF_ROW( 34, R16G16B16_SNORM,                     34,  34,   0,  0,  0, 0x07, Snorm,                        0,  0, 0,  0,  48, 15,  2) \
HSF_ROW( 35, R16G16B16_SCALE,                     35,  35,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  8) \
HSF_ROW( 36, R16G16B16_UINT,                      36,  36,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  3) \
HSF_ROW( 37, R16G16B16_UNORM,                     37,  37,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  48, 15,  1) \
HSF_ROW( 38, R16G16B16_USCALE,                    38,  38,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  7) \
HSF_ROW( 39, R32G32_TYPELESS,                     40,  40,   0,  0,  2, 0x03, Typeless | Fp32,              0,  0, 0,  0,  64, 15, 10) \
HSF_ROW( 40, R32G32_FLOAT,                        40,  40,   0,  0,  2, 0x03, Rt | Fp32,                    0,  0, 0, 16,  64,  0,  5) \
HSF_ROW( 41, R32G32_UINT,                         41,  41,   0,  0,  2, 0x03, Rt,                           0,  0, 0, 16,  64,  2,  3) \
HSF_ROW( 42, R32G32_SINT,                         42,  42,   0,  0,  2, 0x03, Rt,                           0,  0, 0, 16,  64,  3,  4) \
HSF_ROW( 43, R32G32_SNORM,                        43,  43,   0,  0,  0, 0x03, Snorm,                        0,  0, 0,  0,  64, 15,  2) \
HSF_ROW( 44, R32G32_SCALE,                        44,  44,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  64, 15,  8) \
HSF_ROW( 45, R32G32_UNORM,                        45,  45,   0,  0,  0, 0x03, Unorm,                        0,  0, 0,  0,  64, 15,  1) \
HSF_ROW( 46, R32G32_USCALE,                       46,  46,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  64, 15,  7) \
HSF_ROW( 47, R32G32_FIX,                          47,  47,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  64, 15,  9) \
HSF_ROW( 48, R32G8X24_TYPELESS,                  121, 121,   0,  9, 15, 0x13, Typeless | Fp32,              0,  0, 0,  0,  64, 15, 10) \
HSF_ROW( 49, D32_FLOAT_S8X24_UINT,               121, 121,   0,  9, 15, 0x01, Fp32,                         0,  0, 0,  0,  32, 15, 11) \
HSF_ROW( 50, R32_FLOAT_X8X24_TYPELESS,           121, 121,   0,  8, 15, 0x11, Fp32,                         0,  0, 0,  0,  32, 15,  5) \
HSF_ROW( 51, X32_TYPELESS_G8X24_UINT,            179, 179,   0,  1,  0, 0x12, 0,                            0,  0, 0,  0,  32, 15,  3) \
HSF_ROW( 52, R64_FLOAT,                           52,  52,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  64, 15,  5) \
HSF_ROW( 53, R12G12B12_UNORM,                     53,  53,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  64, 15,  1) \
HSF_ROW( 54, R10G10B10A2_TYPELESS,                55,  55,   0,  0,  5, 0x0F, Typeless,                     0,  0, 0,  0,  32, 15, 10) \
HSF_ROW( 55, R10G10B10A2_UNORM,                   55,  55, 393,  0,  5, 0x0F, Rt | Unorm,                   0,  0, 0,  8,  32, 13,  1) \
HSF_ROW( 56, R10G10B10A2_UINT,                    56,  56,  57,  0,  5, 0x0F, Rt,                           0,  0, 0,  8,  32,  8,  3) \
HSF_ROW( 57, R10G10B10X2_UINT,                    57,  57,   0,  0,  5, 0x17, Rt,                           0,  0, 0,  8,  32,  8,  3) \
HSF_ROW( 58, R10G10B10X2_USCALE,                  58,  58,   0,  0,  0, 0x17, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW( 59, R10G10B10A2_SNORM,                   59,  59,  61,  0,  5, 0x0F, Rt | Snorm,                   0,  0, 0,  8,  32, 15,  2) \
HSF_ROW( 60, R10G10B10A2_SINT,                    60,  60,   0,  0,  5, 0x0F, Rt,                           0,  0, 0,  8,  32, 15,  4) \
HSF_ROW( 61, R10G10B10X2_SNORM,                   61,  61,   0,  0,  5, 0x17, Rt | Snorm,                   0,  0, 0,  8,  32, 15,  2) \
HSF_ROW( 62, B10G10R10A2_SNORM,                   62,  62,   0,  0,  6, 0x0F, Rt | Snorm,                   0,  0, 0,  8,  32, 15,  2) \
HSF_ROW( 63, B10G10R10A2_UNORM,                   63,  63,  64,  0,  6, 0x0F, Rt | Unorm,                   0,  0, 0,  8,  32, 13,  1) \
HSF_ROW( 64, B10G10R10X2_UNORM,                   64,  64,   0,  0,  6, 0x17, Rt | Unorm,                   0,  0, 0,  8,  32, 15,  1) \
HSF_ROW( 65, A2B10G10R10_UNORM,                   65,  65,   0,  0,  6, 0x0F, Rt | Unorm,                   0,  0, 0,  8,  32, 13,  1) \
HSF_ROW( 66, A2B10G10R10_SNORM,                   66,  66,   0,  0,  6, 0x0F, Rt | Snorm,                   0,  0, 0,  8,  32, 15,  2) \
HSF_ROW( 67, A2B10G10R10_USCALE,                  67,  67,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW( 68, A2B10G10R10_SSCALE,                  68,  68,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW( 69, R10G10B10_SINT,                      69,  69,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  32, 15,  4) \
HSF_ROW( 70, R10G10B10_SNORM,                     70,  70,   0,  0,  0, 0x07, Snorm,                        0,  0, 0,  0,  32, 15,  2) \
HSF_ROW( 71, R10G10B10_SCALE,                     71,  71,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW( 72, R10G10B10_UNIT,                      72,  72,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  32, 15,  3) \
HSF_ROW( 73, R10G10B10_UNORM,                     73,  73,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  32, 15,  1) \
HSF_ROW( 74, R10G10B10_USCALE,                    74,  74,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW( 75, R10G10_SINT,                         75,  75,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  4) \
HSF_ROW( 76, R10G10_SNORM,                        76,  76,   0,  0,  0, 0x03, Snorm,                        0,  0, 0,  0,  32, 15,  2) \
HSF_ROW( 77, R10G10_SCALE,                        77,  77,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW( 78, R10G10_UINT,                         78,  78,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  3) \
HSF_ROW( 79, R10G10_UNORM,                        79,  79,   0,  0,  0, 0x03, Unorm,                        0,  0, 0,  0,  32, 15,  1) \
HSF_ROW( 80, R10G10_USCALE,                       80,  80,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW( 81, R10G10B10_FLOAT_A2_UNORM,            81,  81,   0,  0,  0, 0x0F, Rt | Unorm,                   0,  0, 0,  8,  32, 15,  1) \
HSF_ROW( 82, R11G11B10_FLOAT,                     82,  82,   0,  0,  7, 0x07, Rt,                           0,  0, 0,  8,  32, 14,  5) \
HSF_ROW( 83, B10G11R11_FLOAT,                     83,  83,   0,  0,  7, 0x07, Rt,                           0,  0, 0,  8,  32, 15,  5) \
HSF_ROW( 84, R11G11_FLOAT,                        84,  84,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  5) \
HSF_ROW( 85, R8G8B8A8_TYPELESS,                   86,  86,   0,  0,  2, 0x0F, Typeless,                     0,  0, 0,  0,  32, 15, 10) \
HSF_ROW( 86, R8G8B8A8_UNORM,                      86,  86,  88,  0,  2, 0x0F, Rt | Unorm,                   0,  0, 0,  4,  32,  9,  1) \
HSF_ROW( 87, R8G8B8A8_UNORM_SRGB,                 87,  87, 392,  0,  2, 0x0F, Rt | Unorm | Srgb,            0,  0, 0,  4,  32, 15,  6) \
HSF_ROW( 88, R8G8B8X8_UNORM,                      88,  88,   0,  0,  2, 0x17, Rt | Unorm,                   0,  0, 0,  4,  32,  9,  1) \
HSF_ROW( 89, B8G8R8A8_UNORM,                      89,  89,  91,  0,  4, 0x0F, Rt | Unorm,                   0,  0, 0,  4,  32,  9,  1) \
HSF_ROW( 90, B8G8R8A8_UNORM_SRGB,                 90,  90,  92,  0,  4, 0x0F, Rt | Unorm | Srgb,            0,  0, 0,  4,  32, 15,  6) \
HSF_ROW( 91, B8G8R8X8_UNORM,                      91,  89,   0,  0,  4, 0x17, Rt | Unorm,                   0,  0, 0,  4,  32, 15,  1) \
HSF_ROW( 92, B8G8R8X8_UNORM_SRGB,                 92,  90,   0,  0,  4, 0x17, Rt | Unorm | Srgb,            0,  0, 0,  4,  32, 15,  6) \
HSF_ROW( 93, X8R8G8B8_UNORM,                      93,  93,   0,  0,  2, 0x17, Rt | Unorm,                   0,  0, 0,  4,  32, 15,  1) \
HSF_ROW( 94, X8B8G8R8_UNORM,                      94,  94,   0,  0,  2, 0x17, Rt | Unorm,                   0,  0, 0,  4,  32, 15,  1) \
HSF_ROW( 95, A8R8G8B8_UNORM,                      95,  95,  93,  0,  2, 0x0F, Rt | Unorm,                   0,  0, 0,  4,  32, 15,  1) \
HSF_ROW( 96, A8B8G8R8_UNORM,                      96,  96,  94,  0,  2, 0x0F, Rt | Unorm,                   0,  0, 0,  4,  32, 15,  1) \
HSF_ROW( 97, R8G8B8A8_UINT,                       97,  97, 390,  0,  2, 0x0F, Rt,                           0,  0, 0,  4,  32, 11,  3) \
HSF_ROW( 98, R8G8B8A8_SNORM,                      98,  98, 389,  0,  2, 0x0F, Rt | Snorm,                   0,  0, 0,  4,  32, 10,  2) \
HSF_ROW( 99, R8G8B8A8_SINT,                       99,  99, 391,  0,  2, 0x0F, Rt,                           0,  0, 0,  4,  32, 12,  4) \
HSF_ROW(100, B8G8R8A8_XNORM,                     100, 100,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15, 15) \
HSF_ROW(101, R8G8B8A8_SSCALE,                    101, 101,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(102, R8G8B8A8_USCALE,                    102, 102,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW(103, R8G8B8_SINT,                        103, 103,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  24, 15,  4) \
HSF_ROW(104, R8G8B8_SNORM,                       104, 104,   0,  0,  0, 0x07, Snorm,                        0,  0, 0,  0,  24, 15,  2) \
HSF_ROW(105, R8G8B8_SCALE,                       105, 105,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  24, 15,  8) \
HSF_ROW(106, R8G8B8_UINT,                        106, 106,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  24, 15,  3) \
HSF_ROW(107, R8G8B8_UNORM,                       107, 107,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  24, 15,  1) \
HSF_ROW(108, R8G8B8_USCALE,                      108, 108,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  24, 15,  7) \
HSF_ROW(109, R16G16_TYPELESS,                    110, 110,   0,  0,  2, 0x03, Typeless,                     0,  0, 0,  0,  32, 15, 10) \
HSF_ROW(110, R16G16_FLOAT,                       110, 110,   0,  0,  2, 0x03, Rt,                           0,  0, 0,  8,  32,  1,  5) \
HSF_ROW(111, R16G16_UNORM,                       111, 111,   0,  0,  2, 0x03, Rt | Unorm,                   0,  0, 0,  8,  32,  4,  1) \
HSF_ROW(112, R16G16_UINT,                        112, 112,   0,  0,  2, 0x03, Rt,                           0,  0, 0,  8,  32,  6,  3) \
HSF_ROW(113, R16G16_SNORM,                       113, 113,   0,  0,  2, 0x03, Rt | Snorm,                   0,  0, 0,  8,  32,  5,  2) \
HSF_ROW(114, R16G16_SINT,                        114, 114,   0,  0,  2, 0x03, Rt,                           0,  0, 0,  8,  32,  7,  4) \
HSF_ROW(115, R16G16_SCALE,                       115, 115,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(116, R16G16_USCALE,                      116, 116,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW(117, R16G16_SSCALE,                      117, 117,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(118, R32_TYPELESS,                       121, 121,   0,  0, 15, 0x01, Typeless | Fp32,              0,  0, 0,  0,  32, 15, 10) \
HSF_ROW(119, D32_FLOAT,                          121, 121,   0,  8, 15, 0x01, Fp32,                         0,  0, 0,  0,  32,  0, 11) \
HSF_ROW(120, D32_UNORM,                          124, 124,   0,  6, 15, 0x01, Unorm,                        0,  0, 0,  0,  32, 15, 11) \
HSF_ROW(121, R32_FLOAT,                          121, 121,   0,  0, 15, 0x01, Rt | Fp32,                    0,  0, 0, 16,  32,  0,  5) \
HSF_ROW(122, R32_UINT,                           122, 122,   0,  0, 15, 0x01, Rt,                           0,  0, 0, 16,  32,  2,  3) \
HSF_ROW(123, R32_SINT,                           123, 123,   0,  0, 15, 0x01, Rt,                           0,  0, 0, 16,  32,  3,  4) \
HSF_ROW(124, R32_UNORM,                          124, 124,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,  32, 15,  1) \
HSF_ROW(125, R32_USCALE,                         125, 125,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW(126, R32_SNORM,                          126, 126,   0,  0,  0, 0x01, Snorm,                        0,  0, 0,  0,  32, 15,  2) \
HSF_ROW(127, R32_SCALE,                          127, 127,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(128, R32_FIX,                            128, 128,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  32, 15,  9) \
HSF_ROW(129, R24G8_TYPELESS,                     121, 121,   0,  5, 18, 0x03, Typeless | Fp32,              0,  0, 0,  0,  32, 15, 10) \
HSF_ROW(130, D32_FLOAT_S8_UINT,                  121, 121,   0,  9, 15, 0x01, Fp32,                         0,  0, 0,  0,  64, 15, 11) \
HSF_UNNAMED(131,  32) \
HSF_ROW(132, R24_UNORM_X8_TYPELESS,              121, 121,   0,  4, 18, 0x11, Unorm | Fp32,                 0,  0, 0,  0,  32, 15,  1) \
HSF_ROW(133, X24_TYPELESS_G8_UINT,               179, 179,   0,  1,  0, 0x12, 0,                            0,  0, 0,  0,  32, 15,  3) \
HSF_ROW(134, D24_UNORM,                          121, 121,   0,  4, 18, 0x01, Unorm | Fp32,                 0,  0, 0,  0,  32, 15, 11) \
HSF_ROW(135, R24_FLOAT,                          135, 135,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  32, 15,  5) \
HSF_ROW(136, R8G8_TYPELESS,                      137, 137,   0,  0, 17, 0x03, Typeless,                     0,  0, 0,  0,  16, 15, 10) \
HSF_ROW(137, R8G8_UNORM,                         137, 137,   0,  0, 17, 0x03, Rt | Unorm,                   0,  0, 0,  4,  16,  9,  1) \
HSF_ROW(138, R8G8_UINT,                          138, 138,   0,  0, 17, 0x03, Rt,                           0,  0, 0,  4,  16, 11,  3) \
HSF_ROW(139, R8G8_SNORM,                         139, 139,   0,  0, 17, 0x03, Rt | Snorm,                   0,  0, 0,  4,  16, 10,  2) \
HSF_ROW(140, R8G8_SINT,                          140, 140,   0,  0, 17, 0x03, Rt,                           0,  0, 0,  4,  16, 12,  4) \
HSF_ROW(141, R8G8_USCALE,                        141, 141,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  16, 15,  7) \
HSF_ROW(142, R8G8_SSCALE,                        142, 142,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  16, 15,  8) \
HSF_ROW(143, R16_TYPELESS,                       144, 144,   0,  0, 17, 0x01, Typeless,                     0,  0, 0,  0,  16, 15, 10) \
HSF_ROW(144, R16_FLOAT,                          144, 144,   0,  0, 17, 0x01, Rt,                           0,  0, 0,  8,  16,  1,  5) \
HSF_ROW(145, D16_UNORM,                          146, 146,   0,  2, 17, 0x01, Unorm,                        0,  0, 0,  0,  16,  4, 11) \
HSF_ROW(146, R16_UNORM,                          146, 146,   0,  0, 17, 0x01, Rt | Unorm,                   0,  0, 0,  8,  16,  4,  1) \
HSF_ROW(147, R16_UINT,                           147, 147,   0,  0, 17, 0x01, Rt,                           0,  0, 0,  8,  16,  6,  3) \
HSF_ROW(148, R16_SNORM,                          148, 148,   0,  0, 17, 0x01, Rt | Snorm,                   0,  0, 0,  8,  16,  5,  2) \
HSF_ROW(149, R16_SINT,                           149, 149,   0,  0, 17, 0x01, Rt,                           0,  0, 0,  8,  16,  7,  4) \
HSF_ROW(150, R16_USCALE,                         150, 150,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  7) \
HSF_ROW(151, R16_SSCALE,                         151, 151,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  8) \
HSF_ROW(152, A16_UNORM,                          152, 152,   0,  0, 17, 0x08, Rt | Unorm,                   0,  0, 0,  8,  16,  4,  1) \
HSF_ROW(153, B5G6R5_UNORM,                       153, 153,   0,  0,  8, 0x07, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(154, R5G6B5_UNORM,                       154, 154,   0,  0,  8, 0x07, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(155, B5G5R5X1_UNORM,                     155, 155,   0,  0,  8, 0x17, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(156, B5G5R5A1_UNORM,                     156, 156, 155,  0,  8, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(157, R5G5B5A1_UNORM,                     157, 157, 388,  0,  8, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(158, A1B5G5R5_UNORM,                     158, 158,   0,  0,  8, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(159, A1R5G5B5_UNORM,                     159, 159,   0,  0,  8, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(160, B4G4R4A4_UNORM,                     160, 160, 161,  0,  0, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(161, B4G4R4X4_UNORM,                     161, 161,   0,  0,  0, 0x17, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(162, R4G4B4A4_UNORM,                     162, 162, 387,  0,  0, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(163, A4B4G4R4_UNORM,                     163, 163,   0,  0,  0, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(164, A4R4G4B4_UNORM,                     164, 164,   0,  0,  0, 0x0F, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(165, R4G4B4_UNORM,                       165, 165,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(166, R5G5B5_UNORM,                       166, 166,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(167, U5V5L6_XNORM,                       167, 167,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  16, 15, 15) \
HSF_ROW(168, L16_UNORM,                          146, 146,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(169, L8_A8_UNORM,                        169, 169,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(170, R10_SINT,                           170, 170,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  4) \
HSF_ROW(171, R10_SNORM,                          171, 171,   0,  0,  0, 0x01, Snorm,                        0,  0, 0,  0,  16, 15,  2) \
HSF_ROW(172, R10_SCALE,                          172, 172,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  8) \
HSF_ROW(173, R10_UINT,                           173, 173,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  3) \
HSF_ROW(174, R10_UNORM,                          174, 174,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(175, R10_USCALE,                         175, 175,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15,  7) \
HSF_ROW(176, R2G2B2A2_UNORM,                     176, 176,   0,  0,  0, 0x0F, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(177, R8_TYPELESS,                        178, 178,   0,  0,  0, 0x01, Typeless,                     0,  0, 0,  0,   8, 15, 10) \
HSF_ROW(178, R8_UNORM,                           178, 178,   0,  0,  0, 0x01, Rt | Unorm,                   0,  0, 0,  4,   8,  9,  1) \
HSF_ROW(179, R8_UINT,                            179, 179,   0,  1,  0, 0x01, Rt,                           0,  0, 0,  4,   8, 11,  3) \
HSF_ROW(180, R8_SNORM,                           180, 180,   0,  0,  0, 0x01, Rt | Snorm,                   0,  0, 0,  4,   8, 10,  2) \
HSF_ROW(181, R8_SINT,                            181, 181,   0,  0,  0, 0x01, Rt,                           0,  0, 0,  4,   8, 12,  4) \
HSF_ROW(182, R8_USCALE,                          182, 182,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   8, 15,  7) \
HSF_ROW(183, R8_SSCALE,                          183, 183,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   8, 15,  8) \
HSF_ROW(184, A8_UNORM,                           184, 184,   0,  0,  0, 0x08, Rt | Unorm,                   0,  0, 0,  4,   8,  9,  1) \
HSF_ROW(185, L8_UNORM,                           178, 178,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(186, A12_UNORM,                          186, 186,   0,  0,  0, 0x08, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(187, A4_UNORM,                           187, 187,   0,  0,  0, 0x08, Unorm,                        0,  0, 0,  0,   4, 15,  1) \
HSF_ROW(188, R1_UNORM,                           188, 188,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   1, 15,  1) \
HSF_ROW(189, R3G3B2_UNORM,                       189, 189,   0,  0,  0, 0x07, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(190, L4A4_UNORM,                         190, 190,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(191, A4L4_UNORM,                         191, 191,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(192, L4A4_VIDEO,                         192, 192,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   8, 15, 12) \
HSF_ROW(193, AYUV_VIDEO,                         193, 193,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,  32, 15, 12) \
HSF_ROW(194, YUYV,                               194, 194,   0,  0, 10, 0x00, Rt | Yuy2,                    0,  0, 0,  4,  16, 15, 12) \
HSF_ROW(195, NV12,                               195, 195,   0,  0,  9, 0x00, TwoPlane,                     0,  0, 0,  8,   8, 15, 12) \
HSF_ROW(196, P010,                               196, 196,   0,  0, 14, 0x00, TwoPlane,                     0,  0, 0,  8,  16, 15, 12) \
HSF_ROW(197, P016,                               197, 197,   0,  0,  0, 0x00, 0,                            0,  0, 0,  8,  16, 15, 12) \
HSF_ROW(198, R9G9B9E5_SHAREDEXP,                 198, 198,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  32, 15, 15) \
HSF_ROW(199, R8G8_B8G8_UNORM,                    199, 199,   0,  0, 11, 0x00, Yuy2,                         0,  0, 0,  0,  16, 15, 12) \
HSF_ROW(200, G8R8_G8B8_UNORM,                    200, 200,   0,  0, 10, 0x00, Yuy2,                         0,  0, 0,  0,  16, 15, 12) \
HSF_ROW(201, BC1_UNORM,                           24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(202, BC1_UNORM_SRGB,                      24,  24,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(203, BC2_UNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(204, BC2_UNORM_SRGB,                       4,   4,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(205, BC3_UNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(206, BC3_UNORM_SRGB,                       4,   4,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(207, BC4_UNORM,                           24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(208, BC4_SNORM,                           24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(209, BC4_UNORM_L,                         24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(210, BC4_SNORM_L,                         24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(211, BC5_UNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(212, BC5_SNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(213, BC5_UNORM_LA,                         4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(214, BC5_SNORM_LA,                         4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(215, BC6H_UF16,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(216, BC6H_SF16,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(217, BC7_UNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(218, BC7_UNORM_SRGB,                       4,   4,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(219, G8_UINT,                            219, 219,   0,  0,  0, 0x02, 0,                            0,  0, 0,  0,   8, 15,  3) \
HSF_ROW(220, 3DC_UNORM,                            4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(221, YUY2,                               194, 194,   0,  0, 10, 0x00, Yuy2,                         0,  0, 0,  0,  16, 15, 12) \
HSF_ROW(222, Y216_VIDEO,                         222, 222,   0,  0,  0, 0x00, Yuy2,                         0,  0, 0,  0,  32, 15, 12) \
HSF_ROW(223, Y210_VIDEO,                         223, 223,   0,  0,  0, 0x00, Yuy2,                         0,  0, 0,  0,  32, 15, 12) \
HSF_ROW(224, A4I4_VIDEO,                         224, 224,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   8, 15, 12) \
HSF_ROW(225, A8L8_UNORM,                         225, 225,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(226, L8A8_UNORM,                         226, 226,   0,  0,  0, 0x09, Rt | Unorm,                   0,  0, 0,  4,  16, 15,  1) \
HSF_ROW(227, ZL1,                                227, 227,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(228, R16G16B16A16_UNORM_SRGB,            228, 228,   0,  0, 16, 0x0F, Rt | Unorm | Srgb,            0,  0, 0,  8,  64, 15,  6) \
HSF_ROW(229, YCRCB_MB_8_422,                     229, 229,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(230, YCRCB_MB_8_420,                     230, 230,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(231, YCRCB_MB_16_422,                    231, 231,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_UNNAMED(232,  16) \
HSF_ROW(233, UYVA1010102_VIDEO,                  233, 233,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,  32, 15, 12) \
HSF_ROW(234, UYVY,                               234, 234,   0,  0, 11, 0x00, Yuy2,                         0,  0, 0,  0,  16, 15, 12) \
HSF_ROW(235, BAYER_12,                           235, 235,   0,  0, 35, 0x00, 0,                            0,  0, 0,  0,  16, 15, 12) \
HSF_ROW(236, BAYER,                              236, 236,   0,  0, 35, 0x00, 0,                            0,  0, 0,  0,   8, 15, 12) \
HSF_ROW(237, L8_SNORM,                           237, 237,   0,  0,  0, 0x01, Snorm,                        0,  0, 0,  0,   8, 15,  2) \
HSF_ROW(238, YV12,                               238, 238,   0,  0, 10, 0x00, 0,                            0,  0, 0,  8,   8, 15, 12) \
HSF_ROW(239, L8A8_SNORM,                         239, 239,   0,  0,  0, 0x09, Snorm,                        0,  0, 0,  0,  16, 15,  2) \
HSF_ROW(240, S1_UINT,                            240, 240,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   1, 15, 11) \
HSF_ROW(241, S16_UINT,                           147, 147,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  16, 15, 11) \
HSF_ROW(242, S4_UINT,                            242, 242,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   4, 15, 11) \
HSF_ROW(243, S8_UINT,                            179, 179,   0,  1,  0, 0x01, 0,                            0,  0, 0,  0,   8, 15, 11) \
HSF_ROW(244, I12_UNORM,                          244, 244,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(245, I16_UNORM,                          146, 146,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(246, I4_UNORM,                           246, 246,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(247, I8_UNORM,                           178, 178,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   8, 15,  1) \
HSF_ROW(248, L12_UNORM,                          248, 248,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(249, L12_A12_UNORM,                      249, 249,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(250, L12_A4_UNORM,                       250, 250,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_UNNAMED(251,  32) \
HSF_ROW(252, L4_UNORM,                           252, 252,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(253, L4_A4_UNORM,                        253, 253,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(254, L6_A2_UNORM,                        254, 254,   0,  0,  0, 0x09, Unorm,                        0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(255, RGB8_ETC2,                           24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(256, SRGB8_ETC2,                          24,  24,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(257, RGBA8_ETC2_EAC,                       4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(258, SRGB8_ALPHA8_ETC2_EAC,                4,   4,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(259, R11_EAC,                             24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(260, RG11_EAC,                             4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(261, SIGNED_R11_EAC,                      24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(262, SIGNED_RG11_EAC,                      4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(263, RGB8_PUNCHTHROUGH_ALPHA1_ETC2,       24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(264, SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,      24,  24,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(265, COMPRESSED_ALPHA,                   265, 265,   0,  0,  0, 0x08, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(266, COMPRESSED_INTENSITY,               266, 266,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(267, COMPRESSED_LUMINANCE,               267, 267,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(268, COMPRESSED_RED,                     268, 268,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(269, COMPRESSED_RED_RGTC1,                24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(270, COMPRESSED_RG,                      270, 270,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(271, COMPRESSED_RG_RGTC2,                  4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(272, COMPRESSED_RGB,                     272, 272,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(273, COMPRESSED_RGB_BPTC_SIGNED_FLOAT,     4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(274, COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT,   4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(275, COMPRESSED_RGBA,                    275, 275,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(276, COMPRESSED_RGBA_BPTC_UNORM,           4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(277, COMPRESSED_SIGNED_RED_RGTC1,         24,  24,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(278, COMPRESSED_SIGNED_RG_RGTC2,           4,   4,   0,  0,  0, 0x00, Bc,                           4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(279, COMPRESSED_SLUMINANCE,              279, 279,   0,  0,  0, 0x01, Srgb,                         0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(280, COMPRESSED_SLUMINANCE_ALPHA,        280, 280,   0,  0,  0, 0x09, Srgb,                         0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(281, COMPRESSED_SRGB,                    281, 281,   0,  0,  0, 0x07, Srgb,                         0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(282, COMPRESSED_SRGB_ALPHA,              282, 282,   0,  0,  0, 0x0F, Srgb,                         0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(283, COMPRESSED_SRGB_ALPHA_BPTC_UNORM,     4,   4,   0,  0,  0, 0x00, Bc | Srgb,                    4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(284, R10G10B10A2_USCALE,                 284, 284,  58,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  7) \
HSF_ROW(285, R10G10B10A2_SSCALE,                 285, 285,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(286, R32G32B32A32_SSCALE,                286, 286,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 128, 15,  8) \
HSF_ROW(287, R32G32B32_SSCALE,                   287, 287,   0,  0,  0, 0x07, B96,                          0,  0, 0,  0, 128, 15,  8) \
HSF_ROW(288, R32G32_SSCALE,                      288, 288,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0,  64, 15,  8) \
HSF_ROW(289, R16G16B16_SSCALE,                   289, 289,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  48, 15,  8) \
HSF_ROW(290, R32_SSCALE,                         290, 290,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  32, 15,  8) \
HSF_ROW(291, R8G8B8_SSCALE,                      291, 291,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0,  24, 15,  8) \
HSF_UNNAMED(292,   0) \
HSF_UNNAMED(293,   0) \
HSF_UNNAMED(294,   0) \
HSF_UNNAMED(295,   0) \
HSF_UNNAMED(296,   0) \
HSF_UNNAMED(297,   0) \
HSF_UNNAMED(298,   0) \
HSF_UNNAMED(299,   0) \
HSF_UNNAMED(300,   0) \
HSF_UNNAMED(301,   0) \
HSF_UNNAMED(302,   0) \
HSF_UNNAMED(303,   0) \
HSF_UNNAMED(304,   0) \
HSF_UNNAMED(305,   0) \
HSF_UNNAMED(306,   0) \
HSF_UNNAMED(307,   0) \
HSF_UNNAMED(308,   0) \
HSF_UNNAMED(309,   0) \
HSF_UNNAMED(310,   0) \
HSF_UNNAMED(311,   0) \
HSF_UNNAMED(312,   0) \
HSF_UNNAMED(313,   0) \
HSF_UNNAMED(314,   0) \
HSF_UNNAMED(315,   0) \
HSF_UNNAMED(316,   0) \
HSF_UNNAMED(317,   0) \
HSF_UNNAMED(318,   0) \
HSF_UNNAMED(319,   0) \
HSF_UNNAMED(320,   0) \
HSF_ROW(321, RGBA_ASTC_4X4,                        4,   4,   0,  0,  0, 0x0F, Astc,                         4,  4, 1,  0, 128, 15, 14) \
HSF_ROW(322, RGBA_ASTC_5X4,                        4,   4,   0,  0,  0, 0x0F, Astc,                         5,  4, 1,  0, 128, 15, 14) \
HSF_ROW(323, RGBA_ASTC_5X5,                        4,   4,   0,  0,  0, 0x0F, Astc,                         5,  5, 1,  0, 128, 15, 14) \
HSF_ROW(324, RGBA_ASTC_6X5,                        4,   4,   0,  0,  0, 0x0F, Astc,                         6,  5, 1,  0, 128, 15, 14) \
HSF_ROW(325, RGBA_ASTC_6X6,                        4,   4,   0,  0,  0, 0x0F, Astc,                         6,  6, 1,  0, 128, 15, 14) \
HSF_ROW(326, RGBA_ASTC_8X5,                        4,   4,   0,  0,  0, 0x0F, Astc,                         8,  5, 1,  0, 128, 15, 14) \
HSF_ROW(327, RGBA_ASTC_8X6,                        4,   4,   0,  0,  0, 0x0F, Astc,                         8,  6, 1,  0, 128, 15, 14) \
HSF_ROW(328, RGBA_ASTC_8X8,                        4,   4,   0,  0,  0, 0x0F, Astc,                         8,  8, 1,  0, 128, 15, 14) \
HSF_ROW(329, RGBA_ASTC_10X5,                       4,   4,   0,  0,  0, 0x0F, Astc,                        10,  5, 1,  0, 128, 15, 14) \
HSF_ROW(330, RGBA_ASTC_10X6,                       4,   4,   0,  0,  0, 0x0F, Astc,                        10,  6, 1,  0, 128, 15, 14) \
HSF_ROW(331, RGBA_ASTC_10X8,                       4,   4,   0,  0,  0, 0x0F, Astc,                        10,  8, 1,  0, 128, 15, 14) \
HSF_ROW(332, RGBA_ASTC_10X10,                      4,   4,   0,  0,  0, 0x0F, Astc,                        10, 10, 1,  0, 128, 15, 14) \
HSF_ROW(333, RGBA_ASTC_12X10,                      4,   4,   0,  0,  0, 0x0F, Astc,                        12, 10, 1,  0, 128, 15, 14) \
HSF_ROW(334, RGBA_ASTC_12X12,                      4,   4,   0,  0,  0, 0x0F, Astc,                        12, 12, 1,  0, 128, 15, 14) \
HSF_ROW(335, ASTC_RESERVED0,                     335, 335,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(336, ASTC_RESERVED1,                     336, 336,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(337, RGBA_ASTC_4X4_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  4,  4, 1,  0, 128, 15, 14) \
HSF_ROW(338, RGBA_ASTC_5X4_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  5,  4, 1,  0, 128, 15, 14) \
HSF_ROW(339, RGBA_ASTC_5X5_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  5,  5, 1,  0, 128, 15, 14) \
HSF_ROW(340, RGBA_ASTC_6X5_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  6,  5, 1,  0, 128, 15, 14) \
HSF_ROW(341, RGBA_ASTC_6X6_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  6,  6, 1,  0, 128, 15, 14) \
HSF_ROW(342, RGBA_ASTC_8X5_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  8,  5, 1,  0, 128, 15, 14) \
HSF_ROW(343, RGBA_ASTC_8X6_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  8,  6, 1,  0, 128, 15, 14) \
HSF_ROW(344, RGBA_ASTC_8X8_SRGB,                   4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  8,  8, 1,  0, 128, 15, 14) \
HSF_ROW(345, RGBA_ASTC_10X5_SRGB,                  4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 10,  5, 1,  0, 128, 15, 14) \
HSF_ROW(346, RGBA_ASTC_10X6_SRGB,                  4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 10,  6, 1,  0, 128, 15, 14) \
HSF_ROW(347, RGBA_ASTC_10X8_SRGB,                  4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 10,  8, 1,  0, 128, 15, 14) \
HSF_ROW(348, RGBA_ASTC_10X10_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 10, 10, 1,  0, 128, 15, 14) \
HSF_ROW(349, RGBA_ASTC_12X10_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 12, 10, 1,  0, 128, 15, 14) \
HSF_ROW(350, RGBA_ASTC_12X12_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                 12, 12, 1,  0, 128, 15, 14) \
HSF_ROW(351, R8G8B8_SRGB,                        351, 351,   0,  0,  0, 0x07, Srgb,                         0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(352, ASTC_RESERVED3,                     352, 352,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(353, RGBA_ASTC_3x3x3,                      4,   4,   0,  0,  0, 0x0F, Astc,                         3,  3, 3,  0, 128, 15, 14) \
HSF_ROW(354, RGBA_ASTC_4x3x3,                      4,   4,   0,  0,  0, 0x0F, Astc,                         4,  3, 3,  0, 128, 15, 14) \
HSF_ROW(355, RGBA_ASTC_4x4x3,                      4,   4,   0,  0,  0, 0x0F, Astc,                         4,  4, 3,  0, 128, 15, 14) \
HSF_ROW(356, RGBA_ASTC_4x4x4,                      4,   4,   0,  0,  0, 0x0F, Astc,                         4,  4, 4,  0, 128, 15, 14) \
HSF_ROW(357, RGBA_ASTC_5x4x4,                      4,   4,   0,  0,  0, 0x0F, Astc,                         5,  4, 4,  0, 128, 15, 14) \
HSF_ROW(358, RGBA_ASTC_5x5x4,                      4,   4,   0,  0,  0, 0x0F, Astc,                         5,  5, 4,  0, 128, 15, 14) \
HSF_ROW(359, RGBA_ASTC_5x5x5,                      4,   4,   0,  0,  0, 0x0F, Astc,                         5,  5, 5,  0, 128, 15, 14) \
HSF_ROW(360, RGBA_ASTC_6x5x5,                      4,   4,   0,  0,  0, 0x0F, Astc,                         6,  5, 5,  0, 128, 15, 14) \
HSF_ROW(361, RGBA_ASTC_6x6x5,                      4,   4,   0,  0,  0, 0x0F, Astc,                         6,  6, 5,  0, 128, 15, 14) \
HSF_ROW(362, RGBA_ASTC_6x6x6,                      4,   4,   0,  0,  0, 0x0F, Astc,                         6,  6, 6,  0, 128, 15, 14) \
HSF_ROW(363, L16A16_UNORM,                       363, 363,   0,  0,  0, 0x09, Rt | Unorm,                   0,  0, 0,  8,  32, 15,  1) \
HSF_ROW(364, L16A16_SNORM,                       364, 364,   0,  0,  0, 0x09, Snorm,                        0,  0, 0,  0,  32, 15,  2) \
HSF_ROW(365, ASTC_RESERVED6,                     365, 365,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(366, ASTC_RESERVED7,                     366, 366,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(367, ASTC_RESERVED8,                     367, 367,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(368, ASTC_RESERVED9,                     368, 368,   0,  0,  0, 0x00, 0,                            0,  0, 0,  0,   0, 15,  0) \
HSF_ROW(369, RGBA_ASTC_3x3x3_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  3,  3, 3,  0, 128, 15, 14) \
HSF_ROW(370, RGBA_ASTC_4x3x3_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  4,  3, 3,  0, 128, 15, 14) \
HSF_ROW(371, RGBA_ASTC_4x4x3_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  4,  4, 3,  0, 128, 15, 14) \
HSF_ROW(372, RGBA_ASTC_4x4x4_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  4,  4, 4,  0, 128, 15, 14) \
HSF_ROW(373, RGBA_ASTC_5x4x4_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  5,  4, 4,  0, 128, 15, 14) \
HSF_ROW(374, RGBA_ASTC_5x5x4_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  5,  5, 4,  0, 128, 15, 14) \
HSF_ROW(375, RGBA_ASTC_5x5x5_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  5,  5, 5,  0, 128, 15, 14) \
HSF_ROW(376, RGBA_ASTC_6x5x5_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  6,  5, 5,  0, 128, 15, 14) \
HSF_ROW(377, RGBA_ASTC_6x6x5_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  6,  6, 5,  0, 128, 15, 14) \
HSF_ROW(378, RGBA_ASTC_6x6x6_SRGB,                 4,   4,   0,  0,  0, 0x0F, Srgb | Astc,                  6,  6, 6,  0, 128, 15, 14) \
HSF_ROW(379, R64_UINT,                           379, 379,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  64, 15,  3) \
HSF_ROW(380, R64G64_UINT,                        380, 380,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0, 128, 15,  3) \
HSF_ROW(381, R64G64B64_UINT,                     381, 381,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0, 192, 15,  3) \
HSF_ROW(382, R64G64B64A64_UINT,                  382, 382,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 256, 15,  3) \
HSF_ROW(383, R64_SINT,                           383, 383,   0,  0,  0, 0x01, 0,                            0,  0, 0,  0,  64, 15,  4) \
HSF_ROW(384, R64G64_SINT,                        384, 384,   0,  0,  0, 0x03, 0,                            0,  0, 0,  0, 128, 15,  4) \
HSF_ROW(385, R64G64B64_SINT,                     385, 385,   0,  0,  0, 0x07, 0,                            0,  0, 0,  0, 192, 15,  4) \
HSF_ROW(386, R64G64B64A64_SINT,                  386, 386,   0,  0,  0, 0x0F, 0,                            0,  0, 0,  0, 256, 15,  4) \
HSF_ROW(387, R4G4B4X4_UNORM,                     387, 387,   0,  0,  0, 0x17, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(388, R5G5B5X1_UNORM,                     388, 388,   0,  0,  8, 0x17, Rt | Unorm,                   0,  0, 0,  0,  16, 15,  1) \
HSF_ROW(389, R8G8B8X8_SNORM,                     389, 389,   0,  0,  2, 0x17, Rt | Snorm,                   0,  0, 0,  4,  32, 10,  2) \
HSF_ROW(390, R8G8B8X8_UINT,                      390, 390,   0,  0,  2, 0x17, Rt,                           0,  0, 0,  4,  32, 11,  3) \
HSF_ROW(391, R8G8B8X8_SINT,                      391, 391,   0,  0,  2, 0x17, Rt,                           0,  0, 0,  4,  32, 12,  4) \
HSF_ROW(392, R8G8B8X8_UNORM_SRGB,                392, 392,   0,  0,  2, 0x17, Rt | Unorm | Srgb,            0,  0, 0,  4,  32, 15,  6) \
HSF_ROW(393, R10G10B10X2_UNORM,                  393, 393,   0,  0,  5, 0x17, Rt | Unorm,                   0,  0, 0,  8,  32, 13,  1) \
HSF_ROW(394, R16G16B16X16_UNORM,                 394, 394,   0,  0, 16, 0x17, Rt | Unorm,                   0,  0, 0,  8,  64,  4,  1) \
HSF_ROW(395, R16G16B16X16_SNORM,                 395, 395,   0,  0, 16, 0x17, Rt | Snorm,                   0,  0, 0,  8,  64,  5,  2) \
HSF_ROW(396, R16G16B16X16_FLOAT,                 396, 396,   0,  0, 16, 0x17, Rt,                           0,  0, 0,  8,  64,  1,  5) \
HSF_ROW(397, R16G16B16X16_UINT,                  397, 397,   0,  0, 16, 0x17, Rt,                           0,  0, 0,  8,  64,  6,  3) \
HSF_ROW(398, R16G16B16X16_SINT,                  398, 398,   0,  0, 16, 0x17, Rt,                           0,  0, 0,  8,  64,  7,  4) \
HSF_ROW(399, R32G32B32X32_FLOAT,                 399, 399,   0,  0,  2, 0x17, Rt | Fp32,                    0,  0, 0, 16, 128,  0,  5) \
HSF_ROW(400, R32G32B32X32_UINT,                  400, 400,   0,  0,  2, 0x17, Rt,                           0,  0, 0, 16, 128,  2,  3) \
HSF_ROW(401, R32G32B32X32_SINT,                  401, 401,   0,  0,  2, 0x17, Rt,                           0,  0, 0, 16, 128,  3,  4) \
HSF_ROW(402, S8_UINT_D24_UNORM,                  121, 121,   0,  5, 18, 0x01, Unorm | Fp32,                 0,  0, 0,  0,  32, 15, 11) \
HSF_ROW(403, D24_UNORM_S8_UINT,                  121, 121,   0,  5, 18, 0x01, Unorm | Fp32,                 0,  0, 0,  0,  32, 15, 11) \
HSF_ROW(404, S8_UINT_D32_FLOAT,                  121, 121,   0,  9, 15, 0x01, Fp32,                         0,  0, 0,  0,  64, 15, 11) \
HSF_ROW(405, R24_UNORM,                          405, 405,   0,  0,  0, 0x01, Unorm,                        0,  0, 0,  0,  32, 15,  1) \
HSF_ROW(406, R24G24_UNORM,                       406, 406,   0,  0,  0, 0x03, Unorm,                        0,  0, 0,  0,  64, 15,  1) \
HSF_ROW(407, R24G24B24A24_UNORM,                 407, 407,   0,  0,  0, 0x0F, B96 | Unorm,                  0,  0, 0,  0, 128, 15,  1) \
HSF_ROW(408, R10G10B10A10_UNORM,                 408, 408,   0,  0,  0, 0x0F, Unorm,                        0,  0, 0,  0,  64, 15,  1) \
HSF_ROW(409, BC1_TYPELESS,                        24,  24,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(410, B8G8R8A8_TYPELESS,                   89,  89, 411,  0,  4, 0x0F, Typeless,                     0,  0, 0,  0,  32, 15, 10) \
HSF_ROW(411, B8G8R8X8_TYPELESS,                   91,  89,   0,  0,  4, 0x17, Typeless,                     0,  0, 0,  0,  32, 15, 10) \
HSF_ROW(412, BC2_TYPELESS,                         4,   4,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(413, BC3_TYPELESS,                         4,   4,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(414, BC4_TYPELESS,                        24,  24,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0,  64, 15, 13) \
HSF_ROW(415, BC5_TYPELESS,                         4,   4,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0, 128, 15, 13) \
HSF_ROW(416, BC6H_TYPELESS,                        4,   4,   0,  0,  0, 0x00, Bc | Typeless,                4,  4, 1,  0, 128, 15, 13) \
HSF_UNNAMED(417, 128)
// clang-format on
