// The simulated GPU's interpreter, instruction family by family, on edge
// values (zero, denormals, NaN, infinities, the integer limits) against
// references written here from host arithmetic and IEEE rules; and every
// opcode of the kernel assembler's table, each run once with no "unknown
// instruction".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "oclasm/isa_fields.h"
#include "oclasm/isa_opcodes.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "tests/platform/eu_assemble.h"

namespace {

using simgpu::EuStatus;

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
float fl(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
uint16_t halfBits(_Float16 h) {
    uint16_t v;
    std::memcpy(&v, &h, 2);
    return v;
}
_Float16 half(uint16_t v) {
    _Float16 h;
    std::memcpy(&h, &v, 2);
    return h;
}

const uint32_t kInts[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x12345678, 0x00F0F000, 0x80000001};
const float kFloats[] = {0.0f, -0.0f, 1.0f, -1.5f, 0.25f, 1e-40f, -1e-40f, 3e38f, INFINITY, -INFINITY, NAN};

void setField(std::vector<uint8_t>& code, size_t word, oclasm::EuField f, uint64_t value) {
    uint64_t w[2];
    std::memcpy(w, &code[16 * word], 16);
    for (uint32_t k = 0; k < f.width; ++k) {
        const uint32_t at = f.pos + k;
        const uint64_t bit = (value >> k) & 1;
        w[at / 64] = (w[at / 64] & ~(1ull << (at % 64))) | bit << (at % 64);
    }
    std::memcpy(&code[16 * word], w, 16);
}

// Runs `line` after R1..R3 are loaded; R0 (and more) as it leaves them.
struct Line {
    std::vector<uint8_t> code;
    simgpu::EuGroupSetup g;
    simgpu::EuInvocation inv;
    std::string message;
    std::vector<uint32_t> constants = std::vector<uint32_t>(4);

    // Each line is assembled once; the loads' immediates are set per run.
    Line(const std::string& line, uint32_t r1, uint32_t r2 = 0, uint32_t r3 = 0) {
        static std::map<std::string, std::vector<uint8_t>> assembled;
        auto it = assembled.find(line);
        if (it == assembled.end())
            it = assembled.emplace(line, simgpu_test::assemble("MOVIMM R1, 0\nMOVIMM R2, 0\nMOVIMM R3, 0\n" + line))
                     .first;
        code = it->second;
        const uint32_t loads[3] = {r1, r2, r3};
        for (size_t k = 0; k < 3; ++k) setField(code, k, oclasm::euField("L_IMM32"), loads[k]);
    }
    // A field of the instruction word (the fourth).
    Line& with(const char* field, uint64_t value) {
        for (const oclasm::EuFieldRow& f : oclasm::kEuFields)
            if (std::strcmp(f.name, field) == 0) setField(code, 3, {f.pos, f.width}, value);
        return *this;
    }
    uint32_t run(uint32_t reg = 0) {
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        g.constants = constants.data();
        g.constantCount = 4;
        uint64_t budget = 1000;
        EXPECT_EQ(simgpu::euRunInvocation(g, inv, budget, message), EuStatus::Ended) << message;
        return inv.r[reg];
    }
};

uint32_t reverse(uint32_t v) {
    uint32_t r = 0;
    for (int k = 0; k < 32; ++k)
        if (v & (1u << k)) r |= 1u << (31 - k);
    return r;
}
uint32_t ones(uint32_t v) {
    uint32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
// FFB counts zero bits up to the first set one: from bit 0 or from bit 31;
// 32 when none is set.
uint32_t zerosFromBottom(uint32_t v) {
    uint32_t n = 0;
    for (; n < 32 && !(v & (1u << n)); ++n) {}
    return n;
}
uint32_t zerosFromTop(uint32_t v) {
    uint32_t n = 0;
    for (; n < 32 && !(v & (0x80000000u >> n)); ++n) {}
    return n;
}

TEST(SimEuFamilies, BitCountsAndReversal) {
    for (uint32_t x : kInts) {
        EXPECT_EQ(Line("BFREV R0, R1", x).run(), reverse(x)) << std::hex << x;
        EXPECT_EQ(Line("CBS R0, R1", x).run(), ones(x)) << std::hex << x;
        const uint32_t inverted = int32_t(x) < 0 ? ~x : x;
        EXPECT_EQ(Line("FFB R0, R1", x).run(), zerosFromBottom(x)) << std::hex << x;
        EXPECT_EQ(Line("FFB.h R0, R1", x).run(), zerosFromTop(x)) << std::hex << x;
        EXPECT_EQ(Line("FFB.s.h R0, R1", x).run(), zerosFromTop(inverted)) << std::hex << x;
        EXPECT_EQ(Line("FFB.s R0, R1", x).run(), zerosFromBottom(inverted)) << std::hex << x;
    }
}

TEST(SimEuFamilies, BitFields) {
    const uint32_t offsets[] = {0, 4, 31}, widths[] = {0, 1, 8, 32};
    for (uint32_t x : kInts)
        for (uint32_t o : offsets)
            for (uint32_t w : widths) {
                // The field of w bits at o, as far as bit 31 reaches.
                uint32_t field = 0, n = 0;
                for (uint32_t k = o; k < 32 && n < w; ++k, ++n) field |= ((x >> k) & 1) << n;
                const uint32_t sign = n ? (field >> (n - 1)) & 1 : 0;
                uint32_t extended = field;
                for (uint32_t k = n; k < 32 && sign; ++k) extended |= 1u << k;
                // BFE names source 2 (width), source 1 (offset), source 0.
                EXPECT_EQ(Line("BFE R0, R3, R2, R1", x, o, w).run(), field) << std::hex << x << " " << o << " " << w;
                EXPECT_EQ(Line("BFE.s R0, R3, R2, R1", x, o, w).run(), extended) << std::hex << x << " " << o;
                uint32_t mask = 0;
                for (uint32_t k = o; k < 32 && k < o + w; ++k) mask |= 1u << k;
                // BFMSK: source 0 the width, source 1 the offset.
                EXPECT_EQ(Line("BFMSK R0, R1, R2", o, w).run(), mask) << o << " " << w;
            }
    for (uint32_t x : kInts)
        for (uint32_t y : kInts) {
            const uint32_t expect = uint32_t(uint64_t(y) << 4) | (x & 0xF);
            EXPECT_EQ(Line("BFI R0, R1, R2, offset4", x, y).run(), expect) << std::hex << x << " " << y;
        }
}

TEST(SimEuFamilies, Clamps) {
    for (float x : kFloats)
        for (float hi : {0.0f, 1.0f, 1e-40f, INFINITY}) {
            // IEEE maximum and minimum keep the number beside a NaN.
            float r = x != x ? 0.0f : x < 0.0f ? 0.0f : x;
            if (hi < r) r = hi;
            const uint32_t got = Line("FCLAMP R0, R2, R1", bits(x), bits(hi)).run();
            if (r == 0.0f)
                EXPECT_EQ(fl(got), 0.0f) << x << " " << hi;
            else
                EXPECT_EQ(got, bits(r)) << x << " " << hi;
        }
    for (uint32_t x : kInts)
        for (uint32_t hi : {0u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            EXPECT_EQ(Line("ICLAMP R0, R2, R1", x, hi).run(), x < hi ? x : hi) << std::hex << x << " " << hi;
            const int32_t s = int32_t(x) < 0 ? 0 : int32_t(x);
            EXPECT_EQ(Line("ICLAMP.s R0, R2, R1", x, hi).run(), uint32_t(s < int32_t(hi) ? s : int32_t(hi)))
                << std::hex << x << " " << hi;
        }
    for (uint32_t x : kInts) {
        const int32_t s = int32_t(x) < 0 ? 0 : int32_t(x);
        EXPECT_EQ(Line("ICLAMPI.s R0, R1, 7", x).run(), uint32_t(s < 7 ? s : 7)) << std::hex << x;
    }
}

// The conversion to fixed point (FPTFX) in each rounding mode, signed and
// unsigned, of several widths and fractions, on halves, the bounds of each
// width, values past them, the infinities and NaN: the value scaled by
// 2^fraction, rounded (nearest even, toward zero, up, down), NaN to 0,
// saturated to the width, as a 32-bit two's complement word; on the decoded
// forms and on the general path.
TEST(SimEuFamilies, FixedPointConversions) {
    struct Format {
        const char* text;
        uint32_t width, fraction;
        bool isSigned;
    };
    const Format formats[] = {
        {".s R0, R1, FX31.0", 32, 0, true},
        {" R0, R1, FX32.0", 32, 0, false},
        {".s R0, R1, FX7.8", 16, 8, true},
        {" R0, R1, FX3.5", 8, 5, false},
    };
    const char* const modes[] = {"FPTFX", "FPTFX_Z", "FPTFX_PI", "FPTFX_NI"};
    const float values[] = {0.0f,
                            -0.0f,
                            1e-40f,
                            -1e-40f,
                            0.5f,
                            1.5f,
                            2.5f,
                            -0.5f,
                            -1.5f,
                            -2.5f,
                            0.49999997f,
                            3.75f,
                            -3.75f,
                            7.96875f,
                            7.984375f,
                            127.5f,
                            -128.5f,
                            255.5f,
                            32767.5f,
                            65535.5f,
                            2147483520.0f,
                            2147483648.0f,
                            -2147483648.0f,
                            -2147483904.0f,
                            4294967040.0f,
                            4294967296.0f,
                            1e30f,
                            -1e30f,
                            INFINITY,
                            -INFINITY,
                            NAN};
    for (const Format& f : formats)
        for (uint32_t mode = 0; mode < 4; ++mode) {
            const std::string line = std::string(modes[mode]) + f.text;
            const long double top =
                f.isSigned ? std::ldexp(1.0L, int(f.width) - 1) - 1 : std::ldexp(1.0L, int(f.width)) - 1;
            const long double bottom = f.isSigned ? -std::ldexp(1.0L, int(f.width) - 1) : 0;
            for (float x : values) {
                uint32_t expect = 0;
                if (x == x) {
                    long double v = std::ldexp((long double)x, int(f.fraction));
                    v = mode == 0   ? std::nearbyint(v)
                        : mode == 1 ? std::trunc(v)
                        : mode == 2 ? std::ceil(v)
                                    : std::floor(v);
                    v = v < bottom ? bottom : v > top ? top : v;
                    expect = uint32_t(int64_t(v));
                }
                for (const bool general : {false, true}) {
                    Line l(line, bits(x));
                    l.g.generalPathOnly = general;
                    EXPECT_EQ(l.run(), expect) << line << " of " << x << (general ? ", general path" : "");
                }
            }
        }
}

TEST(SimEuFamilies, ExponentsAndTwoWordSums) {
    for (float x : kFloats)
        for (int32_t e : {0, 1, -1, 200, -200, 1000}) {
            const double exact = double(x) * std::pow(2.0, e);
            const float r = std::isnan(x) ? x : float(exact);
            const uint32_t got = Line("LDEXP R0, R2, R1", bits(x), uint32_t(e)).run();
            if (std::isnan(x))
                EXPECT_TRUE(std::isnan(fl(got)));
            else
                EXPECT_EQ(got, bits(r)) << x << " " << e;
        }
    for (float x : kFloats) {
        Line l("FREXP.rp1 R0, R1", bits(x));
        const uint32_t m = l.run();
        if (!std::isfinite(x) || x == 0.0f) {
            EXPECT_TRUE(std::isnan(x) ? std::isnan(fl(m)) : m == bits(x)) << x;
            continue;
        }
        // x = m * 2^e with |m| in [0.5, 1).
        const int32_t e = int32_t(l.inv.r[1]);
        EXPECT_GE(std::fabs(fl(m)), 0.5f) << x;
        EXPECT_LT(std::fabs(fl(m)), 1.0f) << x;
        EXPECT_EQ(double(fl(m)) * std::pow(2.0, e), double(x)) << x;
    }
    for (uint32_t lo : kInts)
        for (int32_t imm : {-1, 1, 4095}) {
            const uint64_t sum = (uint64_t(0x10) << 32 | lo) + uint64_t(int64_t(imm));
            char text[64];
            std::snprintf(text, sizeof text, "IADDCI.rp1 R4, R2, %d", imm);
            Line l(text, 0, lo, 0x10);
            l.run();
            EXPECT_EQ(l.inv.r[4], uint32_t(sum)) << std::hex << lo << " " << imm;
            EXPECT_EQ(l.inv.r[5], uint32_t(sum >> 32)) << std::hex << lo << " " << imm;
        }
}

TEST(SimEuFamilies, PackingAndExtension) {
    for (uint32_t x : kInts) {
        // UNPACK: two bytes from byte 1 on, sign-extended.
        Line l("UNPACK.s R4, R1, 8bits, spos8, num2", x);
        l.run();
        EXPECT_EQ(l.inv.r[4], uint32_t(int32_t(int8_t(x >> 8)))) << std::hex << x;
        EXPECT_EQ(l.inv.r[5], uint32_t(int32_t(int8_t(x >> 16)))) << std::hex << x;
        EXPECT_EQ(Line("SGX.s R0, R1, s8", x).run(), uint32_t(int32_t(int8_t(x)))) << std::hex << x;
        EXPECT_EQ(Line("SGX.s R0, R1, s16", x).run(), uint32_t(int32_t(int16_t(x)))) << std::hex << x;
        EXPECT_EQ(Line("SGX R0, R1, s16", x).run(), x & 0xFFFF) << std::hex << x;
        // PACK: source 0's low byte into source 1 at byte 2.
        const uint32_t packed = (0xA1B2C3D4u & ~0x00FF0000u) | (x & 0xFF) << 16;
        EXPECT_EQ(Line("PACK R0, R2, R1, 8bits, dpos0", x, 0xA1B2C3D4u).with("DPOS", 2).with("BT", 0).run(), packed)
            << std::hex << x;
    }
}

// MMA: the packed elements of source 0 (A_FMT) by those of source 1
// (B_FMT), element by element, summed into the destination; init starts the
// sum at 0, clamp saturates it to the 32-bit range of the signedness. The
// assembly text names source 1 before source 0.
TEST(SimEuFamilies, PackedMultiplyAccumulate) {
    struct Format {
        const char* name;
        uint32_t bits;
        bool isSigned;
    };
    const Format formats[] = {{"uint8", 8, false}, {"sint8", 8, true}, {"uint16", 16, false}, {"sint16", 16, true}};
    const auto element = [](uint32_t word, uint32_t at, const Format& f) {
        const uint32_t v = (word >> at) & ((1u << f.bits) - 1);
        if (!f.isSigned) return int64_t(v);
        return f.bits == 8 ? int64_t(int8_t(v)) : int64_t(int16_t(v));
    };
    const uint32_t accumulators[] = {7, 0x7FFFFFF0, 0x80000000};
    for (const Format& fa : formats)
        for (const Format& fb : formats) {
            if (fa.bits != fb.bits) continue;
            const bool anySigned = fa.isSigned || fb.isSigned;
            for (uint32_t a : kInts)
                for (uint32_t b : {0x7F80FF01u, 0xFFFFFFFFu, 0x80008000u}) {
                    int64_t products = 0;
                    for (uint32_t at = 0; at < 32; at += fa.bits) products += element(a, at, fa) * element(b, at, fb);
                    for (const bool init : {false, true})
                        for (const bool clamp : {false, true})
                            for (uint32_t acc : accumulators) {
                                std::string text = "MOVIMM R0, 0\nMMA";
                                if (init) text += ".init";
                                if (clamp) text += ".clamp";
                                text += std::string(" R0, R2, R1, a_") + fa.name + ", b_" + fb.name;
                                Line l(text, a, b);
                                setField(l.code, 3, oclasm::euField("L_IMM32"), acc);
                                int64_t sum = products;
                                if (!init) sum += anySigned ? int64_t(int32_t(acc)) : int64_t(acc);
                                if (clamp)
                                    sum = anySigned ? std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX)
                                                    : std::min<int64_t>(std::max<int64_t>(sum, 0), UINT32_MAX);
                                EXPECT_EQ(l.run(), uint32_t(sum))
                                    << text << std::hex << " a " << a << " b " << b << " acc " << acc;
                            }
                }
        }
    // Elements of two widths do not pair up.
    Line mixed("MMA R0, R2, R1, a_uint8, b_sint16", 1, 2);
    mixed.g.code = mixed.code.data();
    mixed.g.codeWords = uint32_t(mixed.code.size() / 16);
    mixed.g.constants = mixed.constants.data();
    mixed.g.constantCount = 4;
    uint64_t budget = 100;
    EXPECT_EQ(simgpu::euRunInvocation(mixed.g, mixed.inv, budget, mixed.message), EuStatus::Stopped);
    EXPECT_NE(mixed.message.find("two widths"), std::string::npos) << mixed.message;
}

// Half registers: half n is the low or high half of R n/2; float forms read
// and write IEEE halves.
TEST(SimEuFamilies, HalfPrecision) {
    const uint16_t halves[] = {0x0000, 0x8000, 0x3C00, 0xBE00, 0x0001, 0x03FF, 0x7BFF, 0x7C00, 0xFC00, 0x7E00};
    for (uint16_t a : halves)
        for (uint16_t b : halves) {
            // HR2 is the low half of R1, HR3 its high half.
            Line l("FADD.hp HR0, HR3, HR2", uint32_t(b) << 16 | a, 0, 0);
            l.run();
            const _Float16 sum = _Float16(float(half(a)) + float(half(b)));
            const uint16_t got = uint16_t(l.inv.r[0]);
            if (sum != sum)
                EXPECT_TRUE(half(got) != half(got)) << std::hex << a << " " << b;
            else
                EXPECT_EQ(got, halfBits(sum)) << std::hex << a << " " << b;
            // A full destination from half sources, and a half into the
            // high half of a register that keeps its low half.
            Line m("FMUL R0, HR3, HR2", uint32_t(b) << 16 | a, 0, 0);
            const float product = float(half(a)) * float(half(b));
            const uint32_t full = m.run();
            if (product != product)
                EXPECT_TRUE(std::isnan(fl(full)));
            else
                EXPECT_EQ(full, bits(product)) << std::hex << a << " " << b;
        }
    Line high("MOVIMM R0, 0x1234\nFMOV.hp HR1, R2", 0, bits(2.5f), 0);
    EXPECT_EQ(high.run(), uint32_t(halfBits(_Float16(2.5f))) << 16 | 0x1234);
    for (float f : kFloats) {
        const uint32_t got = Line("FNCVT R0, R1, fp32Tofp16", bits(f)).run();
        const _Float16 h = _Float16(f);
        if (f != f)
            EXPECT_TRUE(half(uint16_t(got)) != half(uint16_t(got)));
        else
            EXPECT_EQ(got, halfBits(h)) << f;
    }
}

// Every opcode of the table, its code fields set and every other field 0
// (R0 operands, slot 0), runs or stops for a reason of its own: no word the
// table names is an unknown instruction.
TEST(SimEuFamilies, EveryOpcodeOfTheTableRuns) {
    const auto field = [](const char* name) {
        for (const oclasm::EuFieldRow& f : oclasm::kEuFields)
            if (std::strcmp(f.name, name) == 0) return oclasm::EuField{f.pos, f.width};
        return oclasm::EuField{0, 0};
    };
    std::vector<uint32_t> constants(16), outputs(64);
    std::vector<uint8_t> scratch(256), local(256);
    for (const oclasm::EuOpcodeRow& row : oclasm::kEuOpcodes) {
        if (std::strcmp(row.name, "VOID") == 0) continue;
        std::vector<uint8_t> code(32, 0);
        std::memset(&code[16], 0xFF, 16);  // the closing word
        setField(code, 0, field(row.codeField), row.code);
        if (std::strcmp(row.codeField, "BR_OPCODE") == 0) setField(code, 0, field("H_MAJORCODE"), 248);
        simgpu::EuGroupSetup g;
        g.code = code.data();
        g.codeWords = 2;
        g.constants = constants.data();
        g.constantCount = 16;
        g.outputs = outputs.data();
        g.outputSlots = 16;
        g.local = local.data();
        g.localBytes = 256;
        simgpu::EuInvocation inv;
        inv.privateMemory = scratch.data();
        inv.privateBytes = 256;
        uint64_t budget = 100;
        std::string message;
        simgpu::euRunInvocation(g, inv, budget, message);
        EXPECT_EQ(message.find("unknown instruction"), std::string::npos) << row.name << ": " << message;
    }
}

}  // namespace
