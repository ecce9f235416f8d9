// Shader token streams for tests: small builders of model 1-3 and model 4/5
// tokens in the published encodings, and a walker that splits a stream into
// its instructions the way the back end's readers do. Other writers of the
// token format (the ARB compiler, the fixed-function programs, the GLSL
// stand-in) can check their output with the walker.
#pragma once

#include <cstdint>
#include <vector>

namespace tokens {

// ---- Model 1-3.
constexpr uint32_t kSm3End = 0x0000FFFF;
constexpr uint32_t vs(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t ps(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }
// Instruction token: opcode, parameter tokens that follow (models 2.0 on).
constexpr uint32_t sm3Op(uint32_t opcode, uint32_t length = 0, uint32_t control = 0) {
    return opcode | control << 16 | length << 24;
}
constexpr uint32_t kPredicated = 1u << 28;
constexpr uint32_t kCoIssue = 1u << 30;
constexpr uint32_t sm3Type(uint32_t type) { return (type & 7) << 28 | ((type >> 3) & 3) << 11; }
// Destination: register type and number, write mask (x = 1), result modifier.
constexpr uint32_t sm3Dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF, uint32_t mod = 0) {
    return 0x80000000u | sm3Type(type) | (reg & 0x7FF) | mask << 16 | mod << 20;
}
constexpr uint32_t kSwizzleXyzw = 0xE4;
constexpr uint32_t sm3Src(uint32_t type, uint32_t reg, uint32_t swizzle = kSwizzleXyzw, uint32_t mod = 0) {
    return 0x80000000u | sm3Type(type) | (reg & 0x7FF) | swizzle << 16 | mod << 24;
}
constexpr uint32_t kRelative = 1u << 13;
constexpr uint32_t sm3Comment(uint32_t dwords) { return 0xFFFEu | dwords << 16; }

// ---- Model 4/5.
constexpr uint32_t sm4Version(uint32_t type, uint32_t major, uint32_t minor) { return type << 16 | major << 4 | minor; }
constexpr uint32_t kSm4Pixel = 0, kSm4Vertex = 1, kSm4Geometry = 2, kSm4Hull = 3, kSm4Domain = 4, kSm4Compute = 5;
// Opcode token: published opcode (internal number - 128), length with the token.
constexpr uint32_t sm4Op(uint32_t opcode, uint32_t length, uint32_t control = 0) {
    return (opcode & 0x7FF) | (control & 0x1FFF) << 11 | (length & 0x7F) << 24;
}
constexpr uint32_t kExtended = 0x80000000u;
// Operand token: components (0 none, 1 one, 2 four), mode, mask/swizzle bits,
// operand type, index dimension and representations.
constexpr uint32_t sm4Operand(uint32_t comps, uint32_t mode, uint32_t sel, uint32_t type, uint32_t dim,
                              uint32_t rep0 = 0, uint32_t rep1 = 0, uint32_t rep2 = 0) {
    return comps | mode << 2 | sel << 4 | type << 12 | dim << 20 | rep0 << 22 | rep1 << 25 | rep2 << 28;
}
// Common operands: rN with a mask (destination) or a swizzle (source).
constexpr uint32_t sm4TempDst(uint32_t mask) { return sm4Operand(2, 0, mask, 0, 1); }
constexpr uint32_t sm4TempSrc(uint32_t swizzle = kSwizzleXyzw) { return sm4Operand(2, 1, swizzle, 0, 1); }
constexpr uint32_t sm4Imm1() { return sm4Operand(1, 0, 0, 4, 0); }
constexpr uint32_t sm4Imm4() { return sm4Operand(2, 0, 0, 4, 0); }

// A model 4/5 program: the version and length tokens around its body.
std::vector<uint32_t> sm4Program(uint32_t version, const std::vector<uint32_t>& body);

// ---- Walker.
struct Instruction {
    uint32_t opcode;  // internal number
    uint32_t offset;  // first dword
    uint32_t length;  // dwords, the opcode token included
};
// The instructions of a stream in order (model 1-3 streams of model 2.0 and
// later, or model 4/5 streams); empty when the stream is malformed.
std::vector<Instruction> walk(const std::vector<uint32_t>& stream);

}  // namespace tokens
