// Scalar arithmetic that must give exactly what the EU computes: float to
// integer, roundings, transcendentals, denormal flushing and the EU's 16- and
// 24-bit number formats.
#pragma once

#include <cstdint>

uint32_t irIsNan(float x);
int32_t irFloatToInt(float x);
uint32_t irFloatToUint(float x);
float irRoundNearest(float x);
float irRoundZero(float x);
float irCeil(float x);
float irFloor(float x);
uint32_t irExp2(uint32_t bits);
uint32_t irSqrt(uint32_t bits);
uint32_t irLog2(uint32_t bits);
uint32_t irFlushDenorm(uint32_t bits);
uint32_t irFloatToHalf(uint32_t bits);
uint32_t irHalfToFloat(uint32_t half);
