// The shader-model-4 token form as the fixed-function generators write it:
// operands (register, mask or swizzle, modifier) and a stream that appends
// declarations and instructions, each with its length computed, into a
// caller's buffer. A stream that would run past its buffer stops writing and
// says so; the generators then make no program.
#pragma once

#include <cstdint>
#include <initializer_list>

// Published opcode numbers (the driver's own pow and nrm3 among them).
enum Sm4Opcode : uint32_t {
    kSm4Add = 0,
    kSm4And = 1,
    kSm4DerivRtx = 11,
    kSm4DerivRty = 12,
    kSm4Discard = 13,
    kSm4Div = 14,
    kSm4Dp3 = 16,
    kSm4Dp4 = 17,
    kSm4Else = 18,
    kSm4EndIf = 21,
    kSm4Eq = 24,
    kSm4Exp = 25,
    kSm4Ge = 29,
    kSm4If = 31,
    kSm4Lt = 49,
    kSm4Mad = 50,
    kSm4Min = 51,
    kSm4Max = 52,
    kSm4CustomData = 53,
    kSm4Mov = 54,
    kSm4Movc = 55,
    kSm4Mul = 56,
    kSm4Or = 60,
    kSm4Rsq = 68,
    kSm4Sample = 69,
    kSm4SampleC = 70,
    kSm4Sqrt = 75,
    kSm4DclResource = 88,
    kSm4DclConstantBuffer = 89,
    kSm4DclSampler = 90,
    kSm4DclInput = 95,
    kSm4DclInputPs = 98,
    kSm4DclInputPsSgv = 99,
    kSm4DclOutput = 101,
    kSm4DclOutputSiv = 103,
    kSm4DclTemps = 104,
    kSm4Pow = 514,
    kSm4Sign = 517,
    kSm4Step = 520,  // step edge, x: 1 where x >= edge, else 0
    kSm4Nrm3 = 524,
};

// Version tokens: the program type in the high half, model 4.0.
constexpr uint32_t kSm4PixelVersion = 0x00000040;
constexpr uint32_t kSm4VertexVersion = 0x00010040;

// Operand register types.
enum : uint32_t {
    kSm4Temp = 0,
    kSm4Input = 1,
    kSm4Output = 2,
    kSm4Immediate32 = 4,
    kSm4Sampler = 6,
    kSm4Resource = 7,
    kSm4ConstantBuffer = 8,
    kSm4ImmediateConstantBuffer = 9,
};

// Opcode-token controls.
constexpr uint32_t kSm4Saturate = 1u << 13;
constexpr uint32_t kSm4TestNonZero = 1u << 18;
// Interpolation modes of the pixel inputs (bits 11-14).
constexpr uint32_t kSm4InterpConstant = 1;
constexpr uint32_t kSm4InterpLinear = 2;
constexpr uint32_t kSm4InterpLinearNoPerspective = 4;

constexpr uint32_t kSm4MaskX = 1, kSm4MaskY = 2, kSm4MaskZ = 4, kSm4MaskW = 8, kSm4MaskXyz = 7, kSm4MaskAll = 15;
// Swizzles: two bits per component, x in the lowest.
constexpr uint32_t sm4Swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 2 | z << 4 | w << 6; }
constexpr uint32_t kSm4Xyzw = sm4Swizzle(0, 1, 2, 3);
constexpr uint32_t sm4Replicate(uint32_t c) { return sm4Swizzle(c, c, c, c); }

// One operand: the operand token, its index tokens and a modifier token
// (0 none).
struct Sm4OperandToken {
    uint32_t type = kSm4Temp;
    uint32_t indices[2] = {0, 0};
    uint32_t indexCount = 1;
    uint32_t components = 2;  // 0 none, 1 one, 2 four
    uint32_t mode = 1;        // 0 mask, 1 swizzle
    uint32_t select = kSm4Xyzw;
    uint32_t modifier = 0;  // extended token: 0x41 negate, 0x81 absolute value
    float values[4] = {};   // an immediate operand's four values

    Sm4OperandToken mask(uint32_t m) const {
        Sm4OperandToken o = *this;
        o.mode = 0;
        o.select = m;
        return o;
    }
    Sm4OperandToken swz(uint32_t s) const {
        Sm4OperandToken o = *this;
        o.mode = 1;
        o.select = s;
        return o;
    }
    // One component in all four; an immediate gets its value four times.
    Sm4OperandToken rep(uint32_t c) const {
        if (type != kSm4Immediate32) return swz(sm4Replicate(c));
        Sm4OperandToken o = *this;
        const float v = values[c & 3];
        for (float& x : o.values) x = v;
        return o;
    }
    Sm4OperandToken neg() const {
        Sm4OperandToken o = *this;
        o.modifier = 0x41;
        return o;
    }
    Sm4OperandToken abs() const {
        Sm4OperandToken o = *this;
        o.modifier = 0x81;
        return o;
    }
    uint32_t token() const {
        if (type == kSm4Immediate32) return 2 | type << 12 | (modifier ? 0x80000000u : 0u);
        return components | mode << 2 | (components == 2 ? select : 0) << 4 | type << 12 | indexCount << 20 |
               (modifier ? 0x80000000u : 0u);
    }
    uint32_t length() const { return 1 + (type == kSm4Immediate32 ? 4 : indexCount) + (modifier ? 1 : 0); }
};

inline Sm4OperandToken sm4Register(uint32_t type, uint32_t index) {
    Sm4OperandToken o;
    o.type = type;
    o.indices[0] = index;
    return o;
}
inline Sm4OperandToken sm4R(uint32_t n) { return sm4Register(kSm4Temp, n); }
inline Sm4OperandToken sm4V(uint32_t n) { return sm4Register(kSm4Input, n); }
inline Sm4OperandToken sm4O(uint32_t n) { return sm4Register(kSm4Output, n); }
inline Sm4OperandToken sm4T(uint32_t n) { return sm4Register(kSm4Resource, n); }
inline Sm4OperandToken sm4S(uint32_t n) {
    Sm4OperandToken o = sm4Register(kSm4Sampler, n);
    o.components = 0;
    o.mode = 0;
    return o;
}
// Register n of constant buffer 0.
inline Sm4OperandToken sm4C(uint32_t n) {
    Sm4OperandToken o = sm4Register(kSm4ConstantBuffer, 0);
    o.indices[1] = n;
    o.indexCount = 2;
    return o;
}
// An immediate vector, written in each instruction that reads it.
inline Sm4OperandToken sm4Literal(float x, float y, float z, float w) {
    Sm4OperandToken o;
    o.type = kSm4Immediate32;
    o.indexCount = 0;
    o.mode = 0;
    o.values[0] = x;
    o.values[1] = y;
    o.values[2] = z;
    o.values[3] = w;
    return o;
}
// The literal (0, 0, 0, 1) the generated programs read.
inline Sm4OperandToken sm4ZeroOne() { return sm4Literal(0, 0, 0, 1); }

class Sm4TokenStream {
public:
    Sm4TokenStream(uint32_t* words, uint32_t capacity) : words_(words), capacity_(capacity) {}

    void put(uint32_t word) {
        if (count_ >= capacity_) {
            overflow_ = true;
            return;
        }
        words_[count_++] = word;
    }
    void operand(const Sm4OperandToken& o) {
        put(o.token());
        if (o.modifier) put(o.modifier);
        if (o.type == kSm4Immediate32) {
            for (float f : o.values) {
                uint32_t bits;
                __builtin_memcpy(&bits, &f, 4);
                put(bits);
            }
            return;
        }
        for (uint32_t i = 0; i < o.indexCount; ++i) put(o.indices[i]);
    }
    // An instruction or declaration of operands only.
    void op(uint32_t opcode, uint32_t controls, std::initializer_list<Sm4OperandToken> operands) {
        uint32_t length = 1;
        for (const Sm4OperandToken& o : operands) length += o.length();
        put(opcode | controls | length << 24);
        for (const Sm4OperandToken& o : operands) operand(o);
    }
    // A declaration with one operand and trailing value tokens.
    void decl(uint32_t opcode, uint32_t controls, const Sm4OperandToken& o, std::initializer_list<uint32_t> values) {
        put(opcode | controls | (o.length() + 1 + uint32_t(values.size())) << 24);
        operand(o);
        for (uint32_t v : values) put(v);
    }
    void temps(uint32_t n) {
        put(kSm4DclTemps | 2u << 24);
        put(n);
    }

    uint32_t count() const { return count_; }
    bool overflow() const { return overflow_; }
    uint32_t* words() const { return words_; }
    void patch(uint32_t at, uint32_t word) {
        if (at < count_) words_[at] = word;
    }

private:
    uint32_t* words_;
    uint32_t capacity_;
    uint32_t count_ = 0;
    bool overflow_ = false;
};
