// Small model 5 token streams of the memory families: declarations of views,
// resources and shared memory, and the operands of the loads, stores and
// atomics that reach them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "int_double_streams.h"

namespace bectest {

constexpr uint32_t kOperandResource = 7, kOperandUav = 30, kOperandTgsm = 31;

// u#, g#, t# as destinations (a write mask) and sources (a swizzle).
inline Words memD(uint32_t type, uint32_t reg, uint32_t mask) { return {tokens::sm4Operand(2, 0, mask, type, 1), reg}; }
inline Words memS(uint32_t type, uint32_t reg, uint32_t swizzle = tokens::kSwizzleXyzw) {
    return {tokens::sm4Operand(2, 1, swizzle, type, 1), reg};
}
inline Words uD(uint32_t reg, uint32_t mask) { return memD(kOperandUav, reg, mask); }
inline Words uS(uint32_t reg, uint32_t swizzle = tokens::kSwizzleXyzw) { return memS(kOperandUav, reg, swizzle); }
inline Words gD(uint32_t reg, uint32_t mask) { return memD(kOperandTgsm, reg, mask); }
inline Words gS(uint32_t reg, uint32_t swizzle = tokens::kSwizzleXyzw) { return memS(kOperandTgsm, reg, swizzle); }
inline Words resS(uint32_t reg, uint32_t swizzle = tokens::kSwizzleXyzw) {
    return memS(kOperandResource, reg, swizzle);
}
// u[r<index>.x + reg] as a destination.
inline Words uRelD(uint32_t reg, uint32_t mask, uint32_t index) {
    return {tokens::sm4Operand(2, 0, mask, kOperandUav, 1, 3), reg, tokens::sm4TempSrc(0x00), index};
}
// A declaration's register operand (no components).
inline Words declOf(uint32_t type, uint32_t reg) { return {tokens::sm4Operand(0, 0, 0, type, 1), reg}; }

// Declarations; `op` internal numbers, control bits where they carry the dimension.
inline Words dclUavRaw(uint32_t reg) { return op4(285, {declOf(kOperandUav, reg)}); }
inline Words dclUavStructured(uint32_t reg, uint32_t stride) { return op4(286, {declOf(kOperandUav, reg), {stride}}); }
inline Words dclUavTyped(uint32_t reg, uint32_t dimension, uint32_t returnType = 0x5555) {
    Words w = op4(284, {declOf(kOperandUav, reg), {returnType}});
    w[0] |= (dimension & 0x1F) << 11;
    return w;
}
inline Words dclResourceRaw(uint32_t reg) { return op4(289, {declOf(kOperandResource, reg)}); }
inline Words dclResourceStructured(uint32_t reg, uint32_t stride) {
    return op4(290, {declOf(kOperandResource, reg), {stride}});
}
inline Words dclTgsmRaw(uint32_t reg, uint32_t bytes) { return op4(287, {declOf(kOperandTgsm, reg), {bytes}}); }
inline Words dclTgsmStructured(uint32_t reg, uint32_t stride, uint32_t count) {
    return op4(288, {declOf(kOperandTgsm, reg), {stride}, {count}});
}
inline Words dclThreadGroup(uint32_t x, uint32_t y, uint32_t z) { return op4(283, {{x, y, z}}); }

// A compute program of `temps` temporaries with a thread group of 64.
inline Words computeStream(uint32_t temps, const Words& decls, const Words& body) {
    return tokens::sm4Program(kCs50,
                              cat({dclThreadGroup(64, 1, 1), {tokens::sm4Op(104, 2), temps}, decls, body, ret4()}));
}

}  // namespace bectest
