// The GLSL library's codes for types, primitives and tessellation modes, and
// the GL enums they stand for. Codes outside a table give 0.
#pragma once

#include <cstdint>

// Library type codes 0..114 (25-37 double types, 38-80 samplers, 82-114
// images); the rest have no GL type.
uint32_t glslTypeToEnum(uint32_t code);
// The texture target class of a sampler type (1 1D, 2 2D, 3 3D, 4 cube,
// 5 rectangle, 6 1D array, 7 2D array, 8 buffer, 9 2D multisample, 10 2D
// multisample array, 11 cube array, 12 external); 0 for other codes.
uint8_t samplerTargetClass(uint32_t code);
// Geometry primitives: library codes 1..10 and GL primitives 1..13.
uint32_t compilerPrimToGlEnum(uint32_t code);
uint32_t glPrimToCompilerPrim(uint32_t primitive);
// The fields of the tessellation byte.
uint32_t tessModeToEnum(uint32_t mode);
uint32_t tessSpacingToEnum(uint32_t spacing);
uint32_t tessVertexOrderToEnum(uint32_t order);
uint32_t tessPointModeToEnum(uint32_t pointMode);
