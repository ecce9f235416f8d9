// Small model 4/5 token streams of the integer, conversion and double
// families for the translation and end-to-end tests: one instruction (or a
// few) between the declarations a whole compile needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "token_streams.h"

namespace bectest {

using Words = std::vector<uint32_t>;

inline Words cat(std::initializer_list<Words> parts) {
    Words w;
    for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
}
// Temporaries, immediates, the null register and outputs as operands.
inline Words tD(uint32_t reg, uint32_t mask) { return {tokens::sm4TempDst(mask), reg}; }
inline Words tS(uint32_t reg, uint32_t swizzle = tokens::kSwizzleXyzw) { return {tokens::sm4TempSrc(swizzle), reg}; }
inline Words l4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {tokens::sm4Imm4(), x, y, z, w}; }
inline Words l1(uint32_t v) { return {tokens::sm4Imm1(), v}; }
inline Words nullD() { return {tokens::sm4Operand(0, 0, 0, 13, 0)}; }
inline Words oD(uint32_t reg, uint32_t mask) { return {tokens::sm4Operand(2, 0, mask, 2, 1), reg}; }
// A source of constant buffer `slot`, row `row`.
inline Words cbS(uint32_t slot, uint32_t row, uint32_t swizzle = tokens::kSwizzleXyzw) {
    return {tokens::sm4Operand(2, 1, swizzle, 8, 2), slot, row};
}
// dcl_constantbuffer cb0[4].
inline Words cbDecl() { return {tokens::sm4Op(89, 4), 0x00208E46u, 0, 4}; }
// A negated (extended operand token) form of a source.
inline Words neg(Words s) {
    s[0] |= tokens::kExtended;
    s.insert(s.begin() + 1, 0x41u);
    return s;
}
// One instruction of internal opcode `op` (main table or driver opcode).
inline Words op4(uint32_t op, std::initializer_list<Words> operands) {
    Words body;
    for (const Words& o : operands) body.insert(body.end(), o.begin(), o.end());
    body.insert(body.begin(), tokens::sm4Op(op - 128, uint32_t(body.size() + 1)));
    return body;
}
inline Words ret4() { return {tokens::sm4Op(190 - 128, 1)}; }

constexpr uint32_t kVs40 = tokens::sm4Version(tokens::kSm4Vertex, 4, 0);
constexpr uint32_t kVs50 = tokens::sm4Version(tokens::kSm4Vertex, 5, 0);
constexpr uint32_t kPs50 = tokens::sm4Version(tokens::kSm4Pixel, 5, 0);
constexpr uint32_t kGs50 = tokens::sm4Version(tokens::kSm4Geometry, 5, 0);
constexpr uint32_t kCs50 = tokens::sm4Version(tokens::kSm4Compute, 5, 0);

// A vertex program of `temps` temporaries whose body ends by writing o0
// (the position) from r0 and o1 from r1.
inline Words vertexProgram(uint32_t version, uint32_t temps, const Words& body) {
    const Words decls = {
        tokens::sm4Op(103, 4) /* dcl_output_siv o0, position */,
        tokens::sm4Operand(2, 0, 0xF, 2, 1),
        0,
        1,
        tokens::sm4Op(101, 3) /* dcl_output o1 */,
        tokens::sm4Operand(2, 0, 0xF, 2, 1),
        1,
        tokens::sm4Op(104, 2) /* dcl_temps */,
        temps,
    };
    const Words tail = cat({op4(182, {oD(0, 0xF), tS(0)}), op4(182, {oD(1, 0xF), tS(1)}), ret4()});
    return tokens::sm4Program(version, cat({decls, body, tail}));
}

}  // namespace bectest
