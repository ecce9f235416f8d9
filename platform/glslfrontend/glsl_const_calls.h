// Calls of built-in functions glslang does not fold, taken as the constant
// expressions GLSL makes them where every argument is a constant.
#pragma once

#include <string>

namespace glslfe {

// Replaces each call of findLSB, findMSB, bitCount, bitfieldExtract,
// bitfieldInsert, bitfieldReverse, fma, ldexp, packDouble2x32,
// unpackDouble2x32, the bit casts of floats, degrees and radians (in single
// precision) whose arguments are number
// literals or constructors of them by its value, in the versions (or with
// the extensions) that declare the function, unless the shader defines a
// function of that name itself. The new lines of a call stay after its
// value, so later lines keep their numbers.
void foldConstantBitCalls(std::string* text, bool es, int version);

}  // namespace glslfe
