// The simulated GPU's EU interpreter on code the kernel assembler encodes:
// each instruction family against the registers it must leave, memory through
// UAV slots and local memory, a work-group with barriers, and the stops
// (unknown instruction, instruction limit) with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "platform/kinterface/sim_bits.h"
#include "platform/kinterface/sim_eu_decode.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "tests/platform/eu_assemble.h"
#include "tests/platform/sim_pass_colour.h"

namespace {

using simgpu::EuBuffer;
using simgpu::EuGroupSetup;
using simgpu::EuInvocation;
using simgpu::EuStatus;

using simgpu_test::assemble;
using simgpu_test::paired;

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

struct EuRun {
    std::vector<uint8_t> code;
    std::vector<uint32_t> constants = std::vector<uint32_t>(64);
    std::vector<EuBuffer> uavs;
    std::vector<simgpu::EuImage> images;
    std::vector<uint8_t> local;
    EuGroupSetup g;
    EuInvocation inv;
    uint64_t budget = 10000;
    std::string message;

    explicit EuRun(const std::string& text) : code(assemble(text)) {
        for (uint32_t i = 0; i < constants.size(); ++i) constants[i] = 100 + i;
    }
    EuGroupSetup& setup() {
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        g.constants = constants.data();
        g.constantCount = uint32_t(constants.size());
        g.uavs = uavs.data();
        g.images = images.empty() ? nullptr : images.data();
        g.uavCount = uint32_t(uavs.size());
        g.local = local.data();
        g.localBytes = uint32_t(local.size());
        return g;
    }
    EuStatus one() { return simgpu::euRunInvocation(setup(), inv, budget, message); }
};

// The invocations of a quad that parted run on to their ends as the raster
// runs them: each until it ends or waits at a lane exchange or a vote
// (IFANY, IFALL), the waits resolved together. Ended, or the status of the
// first one that did not end.
EuStatus finishQuad(const EuGroupSetup& g, EuInvocation quad[4], uint64_t& budget, std::string& message) {
    for (;;) {
        bool waiting = false;
        for (uint32_t k = 0; k < 4; ++k) {
            if (quad[k].done || quad[k].exchangePending) continue;
            const EuStatus s = simgpu::euRunInvocation(g, quad[k], budget, message);
            if (s != EuStatus::Ended && !quad[k].exchangePending) return s;
        }
        for (uint32_t k = 0; k < 4; ++k) waiting = waiting || quad[k].exchangePending;
        if (!waiting) return EuStatus::Ended;
        simgpu::euResolveLaneExchanges(quad);
    }
}

// A driver may submit, and the simulated GPU decode and run code, while
// the process's static objects are destroyed: this object, made before any
// test decodes a word, runs code as it goes, after the decoder's first use.
struct RunsAtExit {
    ~RunsAtExit() {
        const uint64_t words[2] = {0, 0x000000fc00000000ull};  // JUMP
        EuRun r("");
        r.code.assign(reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 16);
        if (r.one() != EuStatus::Ended) std::abort();
    }
} g_runsAtExit;

TEST(SimEuDecode, TheAssemblersWordsNameTheirInstructions) {
    const char* const lines[] = {"FADD R0, R1, R2",
                                 "FMAD R0, R3, R2, R1",
                                 "MOVIMM R5, 0x12345678",
                                 "LDU R0, R1, U3, fp32",
                                 "SYNC",
                                 "NOP",
                                 "ILD_SGV R0, CS, LocalID",
                                 "SM_RD R0, SM[70]",
                                 "SHLI R0, R1, 7"};
    for (const char* line : lines) {
        const std::vector<uint8_t> code = assemble(line);
        ASSERT_EQ(code.size(), 16u) << line;
        uint64_t lo, hi;
        std::memcpy(&lo, &code[0], 8);
        std::memcpy(&hi, &code[8], 8);
        simgpu::EuInstr in;
        simgpu::euDecodeWord(lo, hi, &in);
        std::string name = line;
        name = name.substr(0, name.find(' '));
        EXPECT_EQ(std::string(in.name()), name) << line;
    }
}

// One invocation's registers after straight code; the constant words are
// 100 + their index. Two-source instructions compute source 0 op source 1
// and the assembly text names source 1 first ("ICMP_LT R0, R2, R1" is
// R1 < R2); SEL and the multiply-adds name source 2, source 1, source 0.
struct AluCase {
    const char* code;
    uint32_t reg;
    uint32_t expected;
};

const AluCase kAluCases[] = {
    // moves and immediates
    {"MOVIMM R1, 0x12345678\nMOV R0, R1", 0, 0x12345678},
    {"MOV R0, CB[3]", 0, 103},
    {"MOV R0, FP_INT_M_ONE", 0, 0xFFFFFFFF},
    // integer arithmetic, logic, shifts
    {"MOVIMM R1, 7\nMOVIMM R2, 5\nIADD R0, R1, R2", 0, 12},
    {"MOVIMM R1, 7\nMOVIMM R2, 5\nIADD R0, -R2, R1", 0, 2},
    {"MOVIMM R1, 7\nIADDI R0, R1, -9", 0, uint32_t(-2)},
    {"MOVIMM R1, 7\nMOVIMM R2, 6\nIMUL R0, R1, R2", 0, 42},
    // the wide multiplies' high word goes to the register after the low
    {"MOVIMM R1, 0x80000003\nIMUL R2, R1, R1", 3, 0x40000003},
    {"MOVIMM R1, 0x80000003\nIMUL.s R2, R1, R1", 3, 0x3FFFFFFD},
    {"MOVIMM R1, 0xFFFFFFFF\nMOV R2, CB[1]\nIMUL.s R4, R1, R2", 5, 0xFFFFFFFF},
    {"MOVIMM R1, 0x80000000\nIMULI R2, R1, 6", 3, 3},
    {"MOVIMM R1, 0x80000000\nIMULI.s R2, R1, -2", 3, 1},
    {"MOVIMM R1, 7\nIMULI R0, R1, 3", 0, 21},
    {"MOVIMM R1, 0xF0\nMOVIMM R2, 0x3C\nAND R0, R1, R2", 0, 0x30},
    {"MOVIMM R1, 0xF0\nMOVIMM R2, 0x3C\nXOR R0, R1, R2", 0, 0xCC},
    {"MOVIMM R1, 0xF0\nORI R0, R1, 0xF", 0, 0xFF},
    {"MOVIMM R1, 3\nSHLI R0, R1, 4", 0, 48},
    {"MOVIMM R1, 0x80000000\nSHRI R0, R1, 4", 0, 0x08000000},
    {"MOVIMM R1, 0x80000000\nSHRI.s R0, R1, 4", 0, 0xF8000000},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 1\nIMAX R0, R1, R2", 0, 0xFFFFFFFF},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 1\nIMAX.s R0, R1, R2", 0, 1},
    // comparisons into registers (a mask of all ones where they hold) and
    // predicates, selects
    {"MOVIMM R1, 3\nMOVIMM R2, 5\nICMP_LT R0, R2, R1", 0, 0xFFFFFFFF},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 5\nICMP_LT R0, R2, R1", 0, 0},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 5\nICMP_LT.s R0, R2, R1", 0, 0xFFFFFFFF},
    {"MOVIMM R1, 4\nMOVIMM R3, 9\nICMPI_EQ P2, R1, 5\nSEL R0, P2, R3, R1", 0, 9},
    {"MOVIMM R1, 4\nMOVIMM R3, 9\nICMPI_EQ P2, R1, 4\nSEL R0, P2, R3, R1", 0, 4},
    // P0 always holds: a select by it chooses as a set predicate does
    {"MOVIMM R1, 4\nMOVIMM R3, 9\nSEL R0, P0, R3, R1", 0, 4},
    {"MOVIMM R1, 40\nMOVIMM R2, 3\nSHR R0, R2, R1", 0, 5},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R2, R1\nMOVIMM R0, 1\n(P1) MOVIMM R0, 2", 0, 2},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R2, R1\nMOVIMM R0, 1\n(!P1) MOVIMM R0, 2", 0, 1},
    // a predicate's complement: a negated move or a NOR with itself
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R2, R1\nMOV P2, !P1\nMOVIMM R0, 1\n(P2) MOVIMM R0, 2", 0, 1},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R1, R2\nMOV P2, !P1\nMOVIMM R0, 1\n(P2) MOVIMM R0, 2", 0, 2},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R2, R1\nNOR P2, P1, P1\nMOVIMM R0, 1\n(P2) MOVIMM R0, 2", 0, 1},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R1, R2\nNOR P2, P1, P1\nMOVIMM R0, 1\n(P2) MOVIMM R0, 2", 0, 2},
    // float arithmetic and the transcendental unit
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0x40200000\nFADD R0, R1, R2", 0, bits(4.0f)},
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0x40200000\nFMUL R0, R1, R2", 0, bits(3.75f)},
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0x40200000\nFADD R0, -R2, R1", 0, bits(-1.0f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R3, 0x3F800000\nFMAD R0, R3, R2, R1", 0, bits(7.0f)},
    {"MOVIMM R1, 0x40800000\nRCP R0, R1", 0, bits(0.25f)},
    {"MOVIMM R1, 0x41100000\nSQRT R0, R1", 0, bits(3.0f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nFCMP_LT R0, R2, R1", 0, 0xFFFFFFFF},
    // conversions between integers and floats, and fixed point
    {"MOVIMM R1, 0xFFFFFFFD\nFXTFP.s R0, R1, FX31.0", 0, bits(-3.0f)},
    {"MOVIMM R1, 0xFFFFFFFD\nFXTFP R0, R1, FX32.0", 0, bits(4294967293.0f)},
    {"MOVIMM R1, 0x00018000\nFXTFP.s R0, R1, FX15.16", 0, bits(1.5f)},
    {"MOVIMM R1, 0xC0700000\nFPTFX_Z.s R0, R1, FX31.0", 0, uint32_t(-3)},
    {"MOVIMM R1, 0xC0700000\nFPTFX_NI.s R0, R1, FX31.0", 0, uint32_t(-4)},
    {"MOVIMM R1, 0xC0700000\nFPTFX_Z R0, R1, FX32.0", 0, 0},
    // 32-bit signed forms (integer bits beside the sign) reach -2^31
    // and 2^31 - 1, and saturate past them
    {"MOVIMM R1, 0x80000000\nFXTFP.s R0, R1, FX31.0", 0, bits(-2147483648.0f)},
    {"MOVIMM R1, 0xCF000000\nFPTFX_Z.s R0, R1, FX31.0", 0, 0x80000000},
    {"MOVIMM R1, 0x4F000000\nFPTFX_Z.s R0, R1, FX31.0", 0, 0x7FFFFFFF},
    {"MOVIMM R1, 0x4E800000\nFPTFX_Z.s R0, R1, FX31.0", 0, 0x40000000},
    // SIN and COS read quarter turns with 26 fraction bits, the word the
    // range conversion in front of them writes
    {"MOVIMM R1, 0x04000000\nSIN R0, R1", 0, bits(1.0f)},
    {"MOVIMM R1, 0x08000000\nCOS R0, R1", 0, bits(-1.0f)},
    {"MOVIMM R1, 0xFA000000\nSIN R0, R1", 0, bits(float(std::sin(-1.5 * M_PI / 2)))},
    // doubles: two registers each, low word first (R2:R3 1.5, R4:R5 2.25);
    // the high word of the result is checked, the low words being 0
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDADD R0, R4, R2", 1, 0x400E0000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDADD R0, -R4, R2", 1, 0xBFE80000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDMUL R0, R4, R2", 1, 0x400B0000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDMAX R0, R4, R2", 1, 0x40020000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nMOVIMM R7, 0x3FF00000\nDFMA R0, R6, R4, R2", 1, 0x40118000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDCMP_LT R0, R4, R2", 0, 0xFFFFFFFF},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDCMP_GT R0, R4, R2", 0, 0},
    // 1 + 2^-40 keeps its low bit in double precision only
    {"MOVIMM R2, 0x00001000\nMOVIMM R3, 0x3FF00000\nMOVIMM R5, 0x3FF00000\nDADD R0, -R4, R2", 1, 0x3D700000},
    {"MOVIMM R1, 0xC0100000\nFPTDP R2, R1\nMOV R0, R3", 0, 0xC0020000},
    // a repeated double steps two registers (1.5 + 2.25, then 2.25 + 1);
    // constant words as a double's two halves; the minimum
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nMOVIMM R7, 0x3FF00000\nDADD.rp1 R8, R4, R2", 11, 0x400A0000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nMOVIMM R7, 0x3FF00000\nDADD.rp1 R8, R4, R2", 9, 0x400E0000},
    {"MOVIMM R3, 0x3FF80000\nDADD R0, CB[2], R2", 1, 0x3FF80000},
    {"MOVIMM R3, 0x3FF80000\nMOVIMM R5, 0x40020000\nDMIN R0, R4, R2", 1, 0x3FF80000},
    {"MOVIMM R1, 0xC0100000\nFPTDP R2, -R1\nMOV R0, R3", 0, 0x40020000},
    {"MOVIMM R3, 0xC0020000\nDPTFP R0, -R2", 0, bits(2.25f)},
    {"MOVIMM R3, 0xC0020000\nDPTFP R0, R2", 0, bits(-2.25f)},
    {"MOVIMM R3, 0xC0020000\nDROUND_NI R0, R2", 1, 0xC0080000},
    {"MOVIMM R1, 0xFFFFFFFD\nFXTDP.s R2, R1, FX31.0\nMOV R0, R3", 0, 0xC0080000},
    {"MOVIMM R3, 0xC0020000\nDPTFX_Z.s R0, R2, FX31.0", 0, uint32_t(-2)},
    // IADDC: a two-word sum, the low word's carry into the high word
    {"MOVIMM R2, 0xFFFFFFFF\nMOVIMM R3, 1\nMOVIMM R4, 1\nMOVIMM R5, 2\nIADDC.rp1 R0, R4, R2", 1, 4},
    // the conversions to fixed point and SEL take their sources' modifiers
    {"MOVIMM R1, 0xC0700000\nFPTFX_Z R0, -R1, FX32.0", 0, 3},
    {"MOVIMM R1, 4\nMOVIMM R3, 9\nICMPI_EQ P2, R1, 4\nSEL R0, !P2, R3, R1", 0, 9},
    // repeat: the instruction over consecutive registers
    {"MOVIMM R4, 1\nMOVIMM R5, 2\nMOVIMM R6, 10\nMOVIMM R7, 20\nIADD.rp1 R0, R4, R6", 1, 22},
    // combined words: the second instruction reads the first's result
    // through IFWD or SFWDD; a spread MOVC runs third
    {"MOVIMM R1, 7\nMOVIMM R2, 5\nMOVIMM R5, 3\nIADD R0, R1, R2\n+IADD R3, R5, IFWD", 3, 15},
    {"MOVIMM R1, 7\nMOVIMM R2, 5\nMOVIMM R5, 3\nIADD R0, R1, R2\n+IADD R3, R5, IFWD", 0, 12},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nFADD.sc SFWDD, R1, R2\n+RCP R3, SFWDD", 3, bits(0.2f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R4, 0x40800000\nMOVIMM R5, 9\n"
     "FADD.sc.m SFWDD, R1, R2\n+FPTFX_Z.s R3, SFWDD, FX31.0\n+MOVC R6, R5",
     3, 5},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R4, 0x40800000\nMOVIMM R5, 9\n"
     "FADD.sc.m SFWDD, R1, R2\n+FPTFX_Z.s R3, SFWDD, FX31.0\n+MOVC R6, R5",
     6, 9},
    // a spread MOVC after a transcendental, which keeps its high-half
    // layout: the RCP reads the sum through SFWDD, the MOVC runs third
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R5, 9\n"
     "FADD.sc.m SFWDD, R1, R2\n+RCP R3, SFWDD\n+MOVC R6, R5",
     3, bits(0.2f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R5, 9\n"
     "FADD.sc.m SFWDD, R1, R2\n+RCP R3, SFWDD\n+MOVC R6, R5",
     6, 9},
    // the common forms with their modifiers: saturation, negated
    // sources, NaN into FMAX, a predicate that holds or not, constant
    // words stepping with the repeat, a repeat reading what its earlier
    // step wrote
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0x40200000\nFADD.sat R0, R1, R2", 0, bits(1.0f)},
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0xC0200000\nFMUL.sat R0, R1, R2", 0, bits(0.0f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R3, 0x3F800000\nFMAD R0, -R3, R2, -R1", 0, bits(-7.0f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R3, 0x3F800000\nFMAD.sat R0, R3, R2, R1", 0, bits(1.0f)},
    {"MOVIMM R1, 0x7FC00000\nMOVIMM R2, 0x40000000\nFMAX R0, R2, R1", 0, bits(2.0f)},
    {"MOVIMM R1, 0x3FC00000\nMOVIMM R2, 0x40200000\nFMIN R0, R2, R1", 0, bits(1.5f)},
    {"MOVIMM R1, 0x40800000\nRCP R0, -R1", 0, bits(-0.25f)},
    {"MOVIMM R1, 0x40000000\nFMOV.sat R0, R1", 0, bits(1.0f)},
    {"MOVIMM R1, 0x40000000\nFMOV R0, -R1", 0, bits(-2.0f)},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nFCMP_LT P1, R2, R1\nMOVIMM R0, 1\n(P1) MOVIMM R0, 2", 0, 2},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nFCMP_GT P1, R2, -R1\nMOVIMM R0, 1\n(P1) MOVIMM R0, 2", 0, 1},
    {"MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nFCMP_GT P1, R1, -R2\nMOVIMM R0, 1\n(P1) MOVIMM R0, 2", 0, 1},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R1, R2\nMOVIMM R0, 7\n(P1) FADD R0, R1, R2", 0, 7},
    {"MOVIMM R1, 4\nMOVIMM R2, 2\nICMP_GT P1, R1, R2\nMOVIMM R0, 7\n(!P1) IADD R0, R1, R2", 0, 6},
    {"MOV.rp3 R4, CB[2]", 7, 105},
    // a repeated constant source with its DA bit is the same word at every step
    {"MOV.rp3 R4, CB[2].rp0", 7, 102},
    {"MOVIMM R1, 0x3F800000\nFADD.rp1 R4, CB[0].rp0, R1\nMOV R0, R5", 0, 100},
    // IMUL24: the low word of the product of the sources' low 24 bits, sign-extended
    {"MOVIMM R1, 0x00FFFFFF\nMOVIMM R2, 0x01000003\nIMUL24 R0, R1, R2", 0, 0xFFFFFFFD},
    {"MOVIMM R1, 0x00800000\nMOVIMM R2, 0x7F000002\nIMUL24 R0, R1, R2", 0, 0xFF000000},
    {"MOVIMM R1, 0x00400001\nMOVIMM R2, 0x00000401\nIMUL24 R0, R1, R2", 0, 0x00400401},
    {"MOVIMM R1, 0x3F800000\nFADD.rp1 R4, CB[0], R1\nMOV R0, R5", 0, 101},
    {"MOVIMM R0, 1\nMOVIMM R1, 2\nIADD.rp1 R1, R0, R0", 2, 4},
    {"MOVIMM R1, 0xF0\nMOVIMM R2, 0x3C\nOR R0, R1, R2", 0, 0xFC},
    {"MOVIMM R1, 0xF0\nANDI R0, R1, 0x1F", 0, 0x10},
    {"MOVIMM R1, 0xF0\nXORI R0, R1, 0xFF", 0, 0x0F},
    {"MOVIMM R1, 3\nMOVIMM R2, 33\nSHL R0, R2, R1", 0, 6},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 1\nIMIN R0, R1, R2", 0, 1},
    {"MOVIMM R1, 0xFFFFFFFF\nMOVIMM R2, 1\nIMIN.s R0, R1, R2", 0, 0xFFFFFFFF},
    {"MOVIMM R4, 0x0F\nMOVIMM R5, 0xF0\nAND.rp1 R0, R4, CB[0]", 1, 0xF0 & 101},
    // branches: a loop adding 3 four times
    {"MOVIMM R0, 0\nMOVIMM R1, 4\nLOOP:\nIADDI R0, R0, 3\nIADDI R1, R1, -1\nICMPI_NE R2, R1, 0\nB R2, LOOP", 0, 12},
    {"MOVIMM R0, 5\nB VOID, SKIP\nMOVIMM R0, 6\nSKIP:\nNOP", 0, 5},
};

TEST(SimEuInterp, InstructionFamilies) {
    for (const AluCase& c : kAluCases) {
        EuRun r(c.code);
        ASSERT_EQ(r.one(), EuStatus::Ended) << c.code << ": " << r.message;
        EXPECT_EQ(r.inv.r[c.reg], c.expected) << c.code;
    }
}

// A MOVC spread over a combined word whose second instruction owns the high
// half: an output write (whose class keeps no source modifier for the
// MOVC), a branch on a register (which keeps it in its own negation bit,
// 76) and a transcendental. The kernel assembler makes no such triple, so
// the test spreads it as the back end's packer does: the MOVC's destination
// in the first instruction's destination fields, its source 0 in the
// second's source-0 fields, its repeat and predicate in the second's, CM
// and PM set. The second reads the first's result through SFWDD, and the
// MOVC runs third.
std::vector<uint8_t> withSpreadTriple(const std::string& before, const char* first, const char* second,
                                      const char* movc, const std::string& after, bool branchSecond) {
    const auto word = [](const std::string& text) {
        const std::vector<uint8_t> code = assemble(text);
        uint64_t w[2] = {};
        if (code.size() >= 16) std::memcpy(w, code.data(), 16);
        return std::pair<uint64_t, uint64_t>(w[0], w[1]);
    };
    const auto [lo, loHi] = word(first);
    const auto [secondLo, hi0] = word(second);
    const auto [m, mHi] = word(movc);
    EXPECT_EQ(loHi, 0u);
    EXPECT_EQ(secondLo, 0u);
    EXPECT_EQ(mHi, 0u);
    const auto put = [](uint64_t& w, uint32_t at, uint32_t width, uint64_t v) {
        const uint64_t mask = ((1ull << width) - 1) << at;
        w = (w & ~mask) | ((v << at) & mask);
    };
    const auto take = [](uint64_t w, uint32_t at, uint32_t width) { return (w >> at) & ((1ull << width) - 1); };
    uint64_t l = lo, h = hi0;
    put(l, 40, 10, take(m, 40, 10));                  // the MOVC's destination, DHP, DS
    put(h, 0, 12, take(m, 0, 12));                    // its source 0 with DA0, S0HP, S0S
    put(h, 50, 2, take(m, 50, 2));                    // its repeat
    put(h, 56, 5, take(m, 56, 5));                    // its predicate
    if (branchSecond) put(h, 12, 1, take(m, 12, 1));  // its source modifier
    put(h, 63, 1, 1);                                 // CM
    put(h, 55, 1, 1);                                 // PM
    std::vector<uint8_t> code = assemble(before);
    code.resize(code.size() + 16);
    std::memcpy(&code[code.size() - 16], &l, 8);
    std::memcpy(&code[code.size() - 8], &h, 8);
    const std::vector<uint8_t> tail = assemble(after);
    code.insert(code.end(), tail.begin(), tail.end());
    return code;
}

TEST(SimEuInterp, ASpreadMovcRunsAfterAnyHighHalfInstruction) {
    const struct {
        const char* what;
        const char* second;  // its mnemonic, its text
        const char* secondText;
        const char* movc;
        bool branch;
        uint32_t reg, expected;  // a register after the run
        int32_t output;          // the output word written, or -1
        uint32_t outputValue;
    } kCases[] = {
        // the sum 5.0 written to output 1's x; the MOVC takes R5 into R6
        {"emit", "EMIT", "(P7) EMIT.output1 VS, R9", "MOVC R6, R5", false, 6, bits(9.0f), 4, bits(5.0f)},
        // the branch tests the sum and is taken: R0 keeps 5.0, past the
        // word the branch skips; the MOVC runs though the branch is taken,
        // its source (P3, clear) read complemented through the branch's
        // modifier bit
        {"branch", "B", "B R9, L\nNOP\nL:\nNOP", "MOVC R6, !P3", true, 6, 1, -1, 0},
        {"branch", "B", "B R9, L\nNOP\nL:\nNOP", "MOVC R6, !P3", true, 0, bits(5.0f), -1, 0},
        {"transcendental", "RCP", "RCP R3, R9", "MOVC R6, R5", false, 3, bits(0.2f), -1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EuRun r("NOP");
        // The branch's offset counts code words from its own: 2 passes over
        // the word that would overwrite R0.
        r.code = withSpreadTriple(
            "MOVIMM R1, 0x40000000\nMOVIMM R2, 0x40400000\nMOVIMM R5, 0x41100000\n"
            "MOVIMM R0, 0x40A00000\nICMPI_EQ P3, R5, 0",
            "FADD R9, R1, R2", c.secondText, c.movc, "MOVIMM R0, 0\nNOP", c.branch);
        uint64_t lo, hi;
        std::memcpy(&lo, &r.code[16 * 5], 8);
        std::memcpy(&hi, &r.code[16 * 5 + 8], 8);
        simgpu::EuInstr in[3];
        const char* why = nullptr;
        ASSERT_EQ(simgpu::euSplitCombined(lo, hi, in, &why), 3u) << (why ? why : "");
        EXPECT_STREQ(in[0].name(), "FADD");
        EXPECT_EQ(in[0].field(oclasm::euField("L_DST")), 245u);  // the first writes SFWDD
        EXPECT_STREQ(in[1].name(), c.second);
        EXPECT_EQ(in[1].field(oclasm::euField("H_SRC0")), 245u);  // which the second reads
        EXPECT_STREQ(in[2].name(), "MOVC");
        EXPECT_EQ(in[2].field(oclasm::euField("L_DST")), 6u);
        std::vector<uint32_t> outputs(4 * 4, 0xDEAD);
        r.setup();
        r.g.outputs = outputs.data();
        r.g.outputSlots = 4;
        r.inv.p[simgpu::kEuEntryPredicate] = true;
        ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        EXPECT_EQ(r.inv.r[c.reg], c.expected);
        if (c.output >= 0) {
            EXPECT_EQ(outputs[size_t(c.output)], c.outputValue);
        }
    }
}

// The invocations of a group run side by side as lanes of one instruction
// stream while they stay together: every case above, run by each of the
// seven invocations of a group that then stores the register, leaves what
// one invocation alone leaves, with the same instructions counted.
TEST(SimEuInterp, GroupLanesGiveWhatOneInvocationGives) {
    for (const AluCase& c : kAluCases) {
        EuRun alone(c.code);
        ASSERT_EQ(alone.one(), EuStatus::Ended) << c.code << ": " << alone.message;
        const std::string code = std::string(c.code) + "\nILD_SGV R200, CS, LocalID\nSHLI R204, R200, 2\nSTU R" +
                                 std::to_string(c.reg) + ", R204, U0";
        EuRun r(code);
        std::vector<uint32_t> out(7, 99);
        r.uavs = {{reinterpret_cast<uint8_t*>(out.data()), 4 * out.size()}};
        r.setup();
        r.g.localSize[0] = 7;
        ASSERT_TRUE(simgpu::euRunGroup(r.g, r.budget, r.message)) << c.code << ": " << r.message;
        EXPECT_EQ(out, std::vector<uint32_t>(7, c.expected)) << c.code;
        EXPECT_EQ(10000 - r.budget, 7 * (10000 - alone.budget + 3)) << c.code;
    }
}

// Lanes that differ: each invocation's own predicates, selects and sums of
// its ids, a barrier all of them pass together, a loop all of them run the
// same number of times, and then branches that part them (each goes on
// alone from there): the group leaves the memory and counts the
// instructions that its invocations run one by one leave and count.
TEST(SimEuInterp, GroupLanesThatPartGoOnAlone) {
    const char* const programs[] = {
        "ILD_SGV R0, CS, LocalID\nILD_SGV R4, CS, GlobalID_Lane0\nSHLI R8, R0, 2\nICMPI_LT P1, R0, 5\n"
        "MOVIMM R6, 3\n(P1) IADDI R6, R0, 100\n(!P1) FADD R7, R0, CB[2]\nIMUL.s R10, R4, CB[1]\n"
        "SEL R12, P1, R6, R10\nAND.rp1 R14, R0, CB[0]\nIADD R17, R14, R15\nXOR R17, R17, R11\n"
        "IADD R17, R17, R12\nIADD R17, R17, R7\nICMP_GT P2, R0, R4\n(P2) IADDI R17, R17, 1\nSTU R17, R8, U0",
        "ILD_SGV R0, CS, LocalID\nSHLI R8, R0, 2\nMOVIMM R1, 5\nSYNC\nIADD R1, R1, R0\nMOVIMM R2, 3\n"
        "LOOP:\nIADD R1, R1, R1\nIADDI R2, R2, -1\nICMPI_NE R3, R2, 0\nB R3, LOOP\nICMPI_EQ R3, R0, 3\n"
        "B R3, SKIP\nIADDI R1, R1, 1000\nSKIP:\nSTU R1, R8, U0\nSYNC\nIADDI R9, R8, 4\nICMPI_EQ R3, R0, 0\n"
        "B R3, LAST\nLDU R5, R9, U0, uint32\nIADD R1, R1, R5\nLAST:\nSTU R1, R8, U1",
        // Predicated back branches: loops all of them leave together (under
        // a predicate, under its complement, on a predicate's condition),
        // then one each leaves after its own count.
        "ILD_SGV R0, CS, LocalID\nSHLI R8, R0, 2\nMOVIMM R1, 1\nMOVIMM R2, 4\nLOOP:\nIADD R1, R1, R1\n"
        "IADDI R2, R2, -1\nICMPI_NE P1, R2, 0\n(P1) B VOID, LOOP\nIADD R1, R1, R0\nMOVIMM R2, 3\nAGAIN:\n"
        "IADDI R1, R1, 5\nIADDI R2, R2, -1\nICMPI_EQ P2, R2, 0\n(!P2) B VOID, AGAIN\nMOVIMM R2, 2\nMORE:\n"
        "IADD R1, R1, R1\nIADDI R2, R2, -1\nICMPI_NE P3, R2, 0\nB P3, MORE\nSTU R1, R8, U0\nIADDI R5, R0, 1\n"
        "MOVIMM R3, 0\nBACK:\nIADD R3, R3, R1\nIADDI R5, R5, -1\nICMPI_NE P4, R5, 0\n(P4) B VOID, BACK\n"
        "IADD R3, R3, R0\nSTU R3, R8, U1",
        // Lanes that part with four or more on each side go on as two sets
        // side by side (a lane's place in its thread, a flush that changes
        // nothing, loops of their own on each side), the set that falls
        // through first; both wait at the barrier after they join, where
        // each reads its neighbour's store.
        "ILD_SGV R0, CS, LocalID\nSHLI R8, R0, 2\nENUM R1, 0\nIADD R1, R1, R0\nICMPI_LT R3, R0, 4\nB R3, LOW\n"
        "IADDI R1, R1, 50\nMOVIMM R2, 3\nHIGH:\nIADD R1, R1, R1\nIADDI R2, R2, -1\nICMPI_NE R3, R2, 0\nB R3, HIGH\n"
        "STU R1, R8, U0\nGM_FLUSH\nB VOID, JOIN\nLOW:\nIADDI R1, R1, 7\nMOVIMM R2, 2\nAGAIN:\nIADD R1, R1, R0\n"
        "IADDI R2, R2, -1\nICMPI_NE P1, R2, 0\n(P1) B VOID, AGAIN\nSTU R1, R8, U0\nJOIN:\nSYNC\nIADDI R9, R8, 4\n"
        "ICMPI_EQ R3, R0, 8\nB R3, LAST\nLDU R5, R9, U0, uint32\nIADD R1, R1, R5\nLAST:\nSTU R1, R8, U1",
        // A set that parts again, one side too few to go on side by side.
        "ILD_SGV R0, CS, LocalID\nSHLI R8, R0, 2\nMOVIMM R1, 1\nICMPI_GT R3, R0, 2\nB R3, UPPER\nIADDI R1, R1, 9\n"
        "B VOID, OUT\nUPPER:\nICMPI_LT P2, R0, 6\n(P2) B VOID, MID\nIADD R1, R1, R0\nB VOID, OUT\nMID:\n"
        "SHLI R1, R0, 3\nOUT:\nIADD R1, R1, R0\nSTU R1, R8, U0\nSTU R0, R8, U1",
        // Guarded runs of arithmetic: one no lane's guard holds (P1), the
        // arithmetic after it, its complement every lane holds, one that
        // some lanes hold (P2).
        "ILD_SGV R0, CS, LocalID\nSHLI R8, R0, 2\nMOVIMM R1, 7\nICMPI_GT P1, R0, 100\n(P1) IADDI R1, R1, 3\n"
        "(P1) IADD R1, R1, R0\nIADDI R1, R1, 1\n(!P1) IADDI R1, R1, 9\nICMPI_LT P2, R0, 3\n(P2) IADDI R1, R1, 20\n"
        "(P2) IADD R1, R1, R0\nIADD R1, R1, R0\nSTU R1, R8, U0\nSTU R0, R8, U1",
    };
    // Nine lanes, sixteen and twenty: the branches' lane tests a row of
    // sixteen at once, and the four after it one by one.
    for (const uint32_t size : {9u, 16u, 20u})
        for (const char* program : programs) {
            SCOPED_TRACE(size);
            std::vector<uint32_t> together[2] = {std::vector<uint32_t>(size, 99), std::vector<uint32_t>(size, 99)};
            std::vector<uint32_t> alone[2] = {together[0], together[1]};
            EuRun r(program), one(program);
            r.uavs = {{reinterpret_cast<uint8_t*>(together[0].data()), 4 * size},
                      {reinterpret_cast<uint8_t*>(together[1].data()), 4 * size}};
            r.setup();
            r.g.localSize[0] = size;
            r.g.groupId[0] = 2;
            ASSERT_TRUE(simgpu::euRunGroup(r.g, r.budget, r.message)) << program << ": " << r.message;
            // One by one, each to its first barrier, then the round after.
            one.uavs = {{reinterpret_cast<uint8_t*>(alone[0].data()), 4 * size},
                        {reinterpret_cast<uint8_t*>(alone[1].data()), 4 * size}};
            one.setup();
            one.g.localSize[0] = size;
            one.g.groupId[0] = 2;
            std::vector<EuInvocation> invocations(size);
            for (bool again = true; again;) {
                again = false;
                for (uint32_t i = 0; i < size; ++i) {
                    EuInvocation& v = invocations[i];
                    if (v.done) continue;
                    v.localId[0] = i;
                    ASSERT_NE(simgpu::euRunInvocation(one.g, v, one.budget, one.message), EuStatus::Stopped)
                        << program << ": " << one.message;
                    again = again || v.atBarrier;
                }
            }
            EXPECT_EQ(together[0], alone[0]) << program;
            EXPECT_EQ(together[1], alone[1]) << program;
            EXPECT_EQ(r.budget, one.budget) << program;
            EXPECT_NE(together[0], std::vector<uint32_t>(size, 99)) << program;
        }
}

// Code the decoded forms carry (combined words forwarding through IFWD and
// SFWDD, a forwarding register as a destination, held and absolute float
// sources, the immediate moves), each run as the general path runs it
// (generalPathOnly) and as the decoded forms and the lanes run it: one
// invocation leaves the same registers, predicates and forwarding
// registers and counts the same instructions; a group of six and a quad of
// pixels store and emit the same values. Inputs R16-R19 differ per
// invocation (negative, zero, NaN among them); R8 is predicate P1's source.
TEST(SimEuInterp, DecodedFormsGiveWhatTheGeneralPathGives) {
    // "&" pairs an instruction with the word before it, as the back end's
    // encoder packs a pair (the assembler's own pairing rules are stricter
    // than the interpreter's forms).
    const char* const programs[] = {
        // a sum into SFWDD, its reciprocal; a compare into SFWDD, the select
        "FADD R199, R16, R17\n&RCP R0, R199\nFCMP_LT R199, R16, R17\n&SEL R1, P15, R199, R19",
        // wide products by an immediate, positive and negative, signed and
        // not, and by a register: both words of each
        "IMULI R20, R16, -3\nIMULI.s R22, R17, -3\nIMULI.s R24, R18, 0x7FFFFFFF\nIMULI R26, R19, 5\n"
        "IMUL.s R28, R16, R17\nIMUL R30, R16, R18\nIMULI.s R32, R17, 0x10001\nIMULI R34, R19, -1",
        // an immediate through SFWDD into a conditional move, and the plain one
        "MOVIMM R199, 0xBF800000\n&MOVCIMM R2, 0\nMOVCIMM R3, 0x40400000\nFMUL R4, R16, R3",
        // repeated pairs: each step forwards to the same step
        "FMUL.rp3 R199, R16, R17\n&FADD.rp3 R0, R199, R18\nIADD.rp1 R4, R16, R18\n&IADD.rp1 R6, R17, R198",
        // IFWD across words, and SFWDD read by a later word's first instruction
        "FADD R0, R16, R17\nFMUL R1, R198, R18\nFADD R199, R17, R19\n&RCP R2, R199\nMOV R3, R199",
        // held and absolute sources of the float forms
        "^FMUL.rp3 R0, R16, R19\nFADD R4, |R16|, -R17\nFMAD R5, |R17|, R18, |R19|\n"
        "FCMP_GT R6, |R16|, R18\n^FMAX.rp1 R7, R16, R18\nFMIN R9, -|R17|, R19\n^FADD R10, R16, R17",
        // forwarding under a predicate, through VOID, and saturated
        "ICMPI_NE P1, R8, 0\n(P1) FADD R199, R16, R17\n&FMUL R0, R199, R18\n"
        "(!P1) FMUL.sat R197, R16, R19\n&FADD R1, R18, R198\nMOV R2, R198",
        // a multiply-add forwarded into a repeated product, integer forms on IFWD
        "FMAD.rp1 R199, R16, R17, R18\n&FMUL.rp1 R0, R199, R19\nIADDI R2, R8, 7\n&SHLI R3, R198, 2\n"
        "IADD R4, R8, R16\n&ICMP_GT R5, R198, R17",
        // the fixed-point conversions: widths, fractions, signs, rounding
        // modes, negated and absolute sources (NaN and the infinities among
        // the inputs)
        "FPTFX.s R0, R16, FX31.0\nFPTFX_NI.s R1, R17, FX31.0\nFPTFX_PI.s R2, -R18, FX31.0\nFPTFX_Z R3, |R19|, FX3.28\n"
        "FXTFP.s R4, R16, FX31.0\nFXTFP R5, R17, FX15.16\nFXTFP.s R6, -R8, FX7.8\nFXTFP.rp1 R200, R18, FX32.0\n"
        "FPTFX_Z.rp1 R7, R200, FX31.0",
        // integer subtractions, and moves of a predicate's complement
        "ICMPI_NE P1, R8, 0\nIADD R0, -R16, R17\nIADD R1, R16, -R8\nIADD.rp1 R2, -R16, -R18\nMOV P2, !P1\n"
        "(P2) MOVIMM R4, 5\nMOV R5, !P1\nMOV R6, !P0\nMOV R7, P1",
        // branches on predicates and under them, IFANY and IFALL
        "ICMPI_NE P1, R8, 0\nICMPI_GT P2, R8, 4\nIFANY P1, A\nMOVIMM R0, 1\nA:\nIFALL !P1, B\nMOVIMM R1, 2\nB:\n"
        "(P2) B VOID, C\nMOVIMM R2, 3\nC:\n(!P1) IFANY R16, D\nMOVIMM R3, 4\nD:\nIFALL R8, E\nMOVIMM R4, 5\nE:\n"
        "(P1) IFALL !P2, F\nMOVIMM R5, 6\nF:\nNOP",
        // logic and shifts, predicated both ways, into a predicate and
        // from constant words (the first word runs alone, as every
        // program's first word does, the others in runs)
        "MOVIMM R13, 1\nICMP_LT.s P1, R16, R17\n(P1) AND R0, R8, R16\n(!P1) OR R12, R8, R17\nXOR R1, R16, CB[2]\nANDI "
        "R2, R16, 0xFF00\n"
        "ORI R3, R8, 6\nXORI R4, R17, 0x7FFF\nSHL R5, R16, R8\nSHR.s R6, R17, R8\nSHRI R7, R17, 3\n(P1) SHRI.s R9, "
        "R17, 5",
        // logic of predicates and integer compares into predicates, in a
        // loop whose flow they steer: of two predicates, of one and an
        // immediate or a predefined constant, moves and sets, compares of
        // two registers or of one and a constant, signed and not, guarded
        // both ways (the guard among the predicates written), their
        // results read through IFWD
        "ICMPI_NE P1, R8, 0\nICMPI_GT P2, R8, 4\nMOVIMM R2, 0\nL:\nAND P3, P1, P2\nOR P4, P1, P3\nXOR P5, P4, P2\n"
        "MOV R9, R198\n(P1) XORI P6, P5, 1\n(!P2) ANDI P7, P4, 1\nORI P8, P3, 0\nAND P9, P1, FP_INT_ONE\n"
        "MOV P10, P4\nMOV P11, FP_INT_ONE\nICMP_GT P14, R16, R10\nIADD R12, R12, R198\n"
        "(P2) ICMP_LE.s P15, R11, FP_INT_ONE\n(!P1) ICMP_LT.s P14, R17, R16\nICMP_NE P15, R10, FP_INT_M_ONE\n"
        "ICMPI_GE.s P3, R12, -2\nMOVIMM P12, 0\n(P6) MOVIMM P12, 1\nIADD R10, R10, R198\n"
        "(P1) XOR P1, P1, P6\n(!P5) OR P2, P2, FP_INT_ONE\n(P5) IADDI R11, R11, 1\nIADDI R2, R2, 1\n"
        "ICMPI_LT P13, R2, 5\n(P13) B VOID, L\nMOV R0, P3\nMOV R1, P12\nMOV R3, P9\nMOV R4, P11\nMOV R5, P1\n"
        "MOV R6, P2\nMOV R7, P7",
        // integer compares into predicates read at once by predicate logic
        // (each logic form after each compare form), and by a branch on the
        // logic's result or the compare's, the compare guarded or not, the
        // logic under the compare's guard, none or its own, and one writing
        // the predicate the compare wrote; compares read at once by a
        // branch, guarded or not
        "ICMPI_NE P1, R8, 0\nICMPI_GT P2, R8, 4\nMOVIMM R2, 0\nMOVIMM R10, 0\nL:\nICMP_GT P3, R16, R10\n"
        "AND P4, P3, P1\nB P4, T1\nIADDI R11, R11, 1\nT1:\n(P1) ICMPI_GE.s P5, R2, 2\nXOR P6, P5, P2\nB P6, T2\n"
        "IADDI R12, R12, 2\nT2:\n(!P2) ICMP_LT.s P3, R17, R16\nOR P3, P3, P6\nICMPI_EQ P7, R2, 2\nMOV P8, P7\n"
        "ICMP_NE P9, R10, FP_INT_M_ONE\nORI P10, P9, 0\nICMPI_LT P11, R10, 3\nMOVIMM P12, 1\nB P11, T3\n"
        "IADDI R13, R13, 4\nT3:\n(P2) ICMP_LE.s P13, R16, FP_INT_ONE\n(P2) ANDI P14, P13, 1\nB P13, T4\n"
        "IADDI R13, R13, 8\nT4:\n(!P1) ICMPI_GE.s P15, R17, -3\n(P3) XORI P15, P15, 1\nICMP_EQ P4, R16, R16\n"
        "XORI P4, P4, 1\nB P4, T5\nIADDI R14, R14, 16\nT5:\nICMPI_NE.s P6, R2, 1\nAND P6, P6, FP_INT_ONE\n"
        "(P6) IADDI R15, R15, 1\nICMP_GT.s P9, R16, R2\nB P9, T6\nIADDI R15, R15, 2\nT6:\n(P2) ICMPI_EQ P10, R2, 3\n"
        "(!P1) B P10, T7\nIADDI R15, R15, 4\nT7:\n(P1) ICMPI_NE P11, R10, 2\n(P1) B P11, T8\nIADDI R14, R14, 32\nT8:\n"
        "ICMP_GE P7, R10, R2\nMOV P8, P7\nIADDI R10, R10, 1\nIADDI R2, R2, 1\n"
        "ICMPI_LT P13, R2, 5\nAND P13, P13, P1\nB P13, L\nMOV R0, R11\nMOV R1, R12\nMOV R3, R13\nMOV R4, P3\n"
        "MOV R5, P6\nMOV R6, P10\nMOV R7, P15",
        // integer extremes, wide products, selects and float moves, paired
        // through the forwarding registers
        "MOVIMM R13, 1\nIMAX.s R0, R16, R17\nIMIN R1, R16, R17\nIMUL.s R2, R16, R17\nIMULI R4, R8, 0x10001\n"
        "ICMP_GE P2, R16, R8\nFMOV.sat R6, R18\n(!P2) FMA R7, R16, R17, R18\nFADD R199, R16, R17\n"
        "&SEL R9, P2, R199, R18\nFMUL R199, R17, R18\n&FMAX R10, R199, R16\nFMIN R11, R18, CB[1]",
        // the bit logic, shifts by an immediate and integer extremes, signed
        // and not, source 0 shifted, guarded both ways, into predicates and
        // from constant words
        "ICMPI_NE P1, R8, 0\nIMAX R0, R16, R17\nIMIN.s R1, R16, R17\nIMAX.s R2, R17>>3, R8\nIMINI R3, R16, 5\n"
        "IMAXI.s R4, R17, -7\nAND R5, R16>>2, R17\n(P1) OR R6, R16, CB[1]\nXOR R7, R16, R17\nNOR R9, R16>>1, R8\n"
        "(!P1) ANDI R10, R17, 0xF0F0\nORI R11, R16>>4, 0x11\nXORI R12, R17, 0x7FFF\nSHLI R13, R16, 31\n"
        "SHLI R14, R17>>5, 3\nAND P2, P1, R16\n(!P1) XORI P3, P1, 1\nIMIN P4, R8, R16\nMOV R15, P2\nMOV R20, P3\n"
        "MOV R21, P4\n(!P1) MOV.rp2 R22, R21\nMOV.rp1 R25, R16\n(P1) MOV R27, R17\nMOV R28, R28\n(P1) MOV.rp1 R29, "
        "FP_ZERO\n"
        "MOV R31, FP_INT_M_ONE\n(!P1) AND P5, P2, FP_INT_M_ONE\nXORI P6, P2, 0x101\n(P1) ORI P7, P4, 0x80\n"
        "MOV P8, P7\nAND R32, P5, P6\nXOR R33, P7, P8",
        // float compares of every code (NaN, the infinities and zeros of
        // both signs among the inputs), into registers and a predicate,
        // negated, absolute and repeated, and multiply-adds of such sources
        "FCMP_GT R0, -R17, |R19|\nFCMP_EQ R1, R16, R17\nFCMP_GE R2, R16, R17\nFCMP_LT P1, R18, R16\n"
        "FCMP_NE R3, R16, R18\nFCMP_LE R4, R17, R16\nFCMP_EQ.rp1 R5, R16, R18\nFCMP_EQ R6, R16, FP_ZERO\n"
        "MOV R7, P1\nFMAD R9, |R16|, R17, |R18|\nFMAD.rp1 R10, R17, R18, R19\nFCMP_NE R12, R19, R19",
        // jumps over runs guarded by the jump's predicate the other way
        // (flattened code's idle runs), after lanes that differ: on a
        // predicate, and the votes of quads (P4 differs between quads side
        // by side); last quads that answer apart where a lane of one that
        // jumps has its guard on
        "ICMPI_NE P1, R8, 0\nICMPI_NE P4, R151, 0\nB !P1, A\n(P1) FADD R0, R16, R17\n(P1) ICMP_GT P2, R16, R17\n"
        "(P1) FMUL.rp1 R1, R16, R18\nNOP\nA:\nMOV R4, P2\nIFALL !P4, C\n(P4) IADDI R5, R8, 2\n(P4) MOV P3, !P2\nC:\n"
        "OR P5, P1, P4\nIFANY !P5, D\n(P5) IADDI R6, R8, 3\nD:\nMOV R7, P3",
        // a jump over words guarded its own way, no idle run
        "ICMPI_NE P1, R8, 0\nB P1, B\n(P1) IADDI R3, R8, 1\nB:\nMOV R4, P1",
        // IFWD read past a branch where quads side by side part
        "FADD R0, R16, R17\nB R151, ON\nON:\nFMUL R1, R198, R18\nIADD R2, R198, R8",
        // a held source of a repeated move (one register into four), and
        // of a move alone
        "%MOV.rp3 R0, R16\n%MOV.rp1 R4, R17\n%MOV R6, R18\nFADD R7, R2, R5",
        // selects on a held predicate, repeated and alone, before and after
        // the predicate is set
        "~SEL.rp1 R0, P1, R16, R18\nICMPI_NE P1, R8, 0\n~SEL R2, P1, R17, R19\n~SEL.rp1 R3, P1, R16, R18",
        // float moves of a held source (its absolute value when alone),
        // negated and saturated
        "%FMOV.rp3 R0, R17\n%FMOV R4, R16\n%FMOV.sat.rp1 R5, -R18\n%FMOV R7, -R19",
        // compares into predicates under one (the guard itself among them,
        // read once), a repeated compare into two predicates, and a carry,
        // a conversion and a wide product under predicates
        "ICMPI_NE P1, R8, 0\n(P1) ICMP_GT.s.rp1 P1, R16, R17\n(P2) MOVIMM R0, 3\n(!P1) IADDC.rp1 R2, R16, R18\n"
        "(P1) FXTFP.s R4, R8, FX31.0\n(!P1) IMUL R5, R16, R8\nFCMP_LT.rp1 P2, R16, R18\n(P3) MOVIMM R7, 9",
        // a later instruction of a word reading the first one's sources
        // (SFWD0-SFWD2): registers, a constant word and a predicate, one
        // the first instruction overwrites, and pairs under one guard
        "ICMPI_NE P1, R8, 0\nIADD R0, R16, -R17\n&SEL R1, P1, R194, R195\nIADD R2, R16, CB[1]\n&IADD R3, R195, R198\n"
        "IADD R16, R16, R17\n&IADD R4, R194, R195\nIADD R5, R17, R18\n&SEL R6, P1, R195, R194\n"
        "SEL R7, P1, R18, R19\n&IADD R9, R194, R196\n(P1) IADD R199, R16, R17\n&(P1) SEL R10, P1, R194, R195\n"
        "(!P1) IADD R11, R17, R18\n&(!P1) IADD R12, R194, R195",
        // the same after a guarded first instruction, read under its guard
        // (where the first did not run neither does the reader), and after
        // the first wrote its guard
        "ICMPI_NE P1, R8, 0\n(P1) IADD R0, R16, -R17\n&(P1) SEL R1, P1, R194, R195\n(!P1) IADD R2, R16, CB[1]\n"
        "&(!P1) IADD R3, R195, R16\n(!P1) IMUL R4, R16, R17\n&(!P1) IADD R6, R194, R195\n"
        "(P1) ICMP_GT P1, R16, R17\n&(P1) IADD R7, R194, R195",
        // constant words a register indexes: in range, past the constants,
        // under a predicate, after the word's first instruction moved the
        // index, and repeated (the index read once)
        "ICMPI_NE P1, R8, 0\nIADDI R9, R8, 60\nIADD R0, CB[R8], R17\nFADD R1, CB[R9], R16\nMOV R2, CB[R16]\n"
        "IADDI R8, R8, 3\n&IADD R3, CB[R8], R17\n(P1) MOV R4, CB[R9]\n(!P1) FMUL R5, CB[R8], R18\n"
        "MOV.rp1 R6, CB[R8]",
        // words of the general path amid decoded ones: immediate moves into
        // predicates that guard the words after them, under a predicate a
        // decoded compare set, and guarded loads in a loop (inputs U1 of the
        // group, nothing bound elsewhere)
        "MOVIMM R9, 1\nICMPI_NE P1, R8, 0\nMOVIMM P2, 1\n(P2) IADD R0, R16, R17\n(P1) MOVIMM P2, 0\n(P2) MOVIMM R1, 5\n"
        "(!P2) IADDI R1, R16, 3\nMOVIMM R2, 0\nL:\n(P1) LDU R3, R2, U1, uint32\nIADD R4, R4, R3\n"
        "(!P1) SM_WR R2, R2\nIADDI R2, R2, 4\nICMPI_LT P3, R2, 16\n(P3) B VOID, L\nMOV R5, P2\nIADD R6, R4, R2",
        // selects on predicates under a guard, repeated
        // and alone, a step's result read by the next
        "ICMPI_NE P1, R8, 0\nFCMP_LT P2, R16, R17\n(P1) SEL.rp2 R0, P2, R16, R17\n(!P1) SEL R3, P2, R18, R19\n"
        "(P2) SEL.rp1 R4, P1, R17, R18\n(P1) SEL R6, P2, R5, R16\nSEL R9, P1, R0, R6",
        // the four roundings and the fraction, negated, absolute, held,
        // saturated and guarded
        "ROUND R0, R16\nROUND_Z R1, -R17\nROUND_PI.rp1 R2, R18\nROUND_NI R4, |R19|\nFRC R5, R17\n"
        "FRC.sat R6, -R18\nICMPI_NE P1, R8, 0\n(P1) ROUND_NI R7, R16\n%FRC.rp1 R9, R19",
        // the one-source forms of the high half: negated, repeated,
        // saturated and guarded
        "RSQ R0, R16\nSQRT R1, -R17\nLOG.rp1 R2, R18\nEXP R4, -R19\nEXP.sat R5, R16\nICMPI_NE P1, R8, 0\n"
        "(P1) SQRT R6, R18\n(!P1) LOG R7, R17",
        // the back end's unsigned division of R16 by R8 (quotient R0,
        // remainder R1): the float estimate from the reciprocal lowered a
        // few units, corrected twice by multiplying back, and the last step
        // under the compare (a divisor of 0 among the inputs)
        "MOVIMM R9, 0xFFFFFF00\nAND R10, R16, R9\nFXTFP R11, R10, FX32.0\nFXTFP R12, R8, FX32.0\nRCP R12, R12\n"
        "MOVIMM R15, 0xFFFFFFFD\nIADD R13, R12, R15\nFMUL R14, R11, R13\nFPTFX_Z R0, R14, FX32.0\nIMUL R2, R0, R8\n"
        "IADD R1, R16, -R2\nFXTFP R11, R1, FX32.0\nFMUL R14, R11, R13\nFPTFX_Z R4, R14, FX32.0\nIADD R0, R0, R4\n"
        "IMUL R2, R4, R8\nIADD R1, R1, -R2\nICMP_GE P1, R8, R1\n(P1) IADDI R0, R0, 1\n(P1) IADD R1, R1, -R8\n"
        "ICMPI_NE P2, R8, 0\n(P2) IMUL.s R5, R16, R17",
        // predefined constants as absolute float sources: alone (the
        // absolute value) and repeated (held as they are)
        "%FMOV R0, FP_INT_M_ONE\n%FMOV.rp1 R1, FP_INT_M_ONE\n%FCMP_GT.rp2 R3, FP_ZERO, R16\n"
        "%FCMP_LT R6, FP_TWO, R17\n%FMAX R7, FP_INT_M_ONE, R18",
        // doubles (the inputs widened, the smallest denormal in R28, -0 in
        // R30): negated and absolute sources, repeats, saturation, results
        // into SFWDD and VOID read through IFWD by a NOR (its source 0
        // shifted), compares into registers and the narrowing
        "FPTDP.rp3 R20, R16\nMOVIMM R28, 1\nMOVIMM R31, 0x80000000\nDADD R0, R20, R22\nDMUL R2, -R24, R26\n"
        "%DMAX R4, R20, R28\nDMIN.rp1 R32, R20, R24\nDFMA R36, R22, R24, R30\nDMUL R199, R20, R26\n"
        "NOR R6, R198, R198\nDADD R197, R22, R28\nNOR R7, R198, R21>>1\nDCMP_LT R9, R28, R30\n"
        "%DCMP_GE.rp1 R10, R20, R30\nDPTFP R12, R28\nDPTFP.rp1 R13, -R20\nDADD.sat R38, R20, R26",
        // doubles rounded in the four modes and converted to and from fixed
        // point: widths, fractions, signs, saturation past the word (2^31
        // in R42), -0 and a denormal, negated, absolute and held sources
        "FPTDP.rp3 R20, R16\nMOVIMM R28, 1\nMOVIMM R31, 0x80000000\nMOVIMM R43, 0x41E00000\nDROUND R0, R20\n"
        "DROUND_Z R2, -R22\nDROUND_PI.rp1 R4, R24\n%DROUND_NI R32, R26\nDPTFX_Z.s R6, R20, FX31.0\n"
        "DPTFX.s R7, R22, FX31.0\nDPTFX_PI R9, R24, FX15.16\nDPTFX_NI.s.rp1 R10, R26, FX31.0\n"
        "DPTFX_Z.s R12, R30, FX31.0\nDPTFX_Z R13, R28, FX32.0\nDPTFX.s R14, R42, FX31.0\nFXTDP.s R34, R8, FX31.0\n"
        "FXTDP R36, R16, FX15.16\nFXTDP.s R38, -R8, FX7.8\n%FXTDP.s.rp1 R40, R17, FX31.0\nDROUND_NI R199, R20\n"
        "NOR R15, R198, R198",
        // doubles under predicates (one into SFWDD), repeated moves of
        // constant words a register indexes (the index among the registers
        // written, past the constants), and predefined constants as held
        // integer sources, and held registers of the integer forms
        "ICMPI_NE P1, R8, 0\nFPTDP.rp1 R20, R16\n(P1) DADD R0, R20, R22\n(!P1) DPTFX_Z.s R2, R20, FX31.0\n"
        "(P1) FXTDP.s R3, R8, FX31.0\nIADDI R9, R8, 58\n(P1) MOV.rp1 R8, CB[R8]\nMOV.rp3 R9, CB[R9]\n"
        "^AND.rp1 R5, FP_INT_ONE, R16\n^AND R13, R17, FP_INT_ONE\n%SEL.rp1 R14, P1, R17, FP_ZERO\n"
        "(!P1) DROUND_Z R24, R20\n(P1) DFMA R199, R20, R22, R20\nNOR R15, R198, R198\n^IADD.rp1 R26, R16, R17\n"
        "^ICMP_GT.s.rp1 R28, R16, R17\n^IADD R30, R16, R8",
        // an immediate less source 0 (the first-bit searches' place from
        // the other end): repeated, guarded both ways, source 0 shifted,
        // and read through IFWD
        "ICMPI_NE P1, R8, 0\nIADDI R0, -R16, 31\nIADDI.rp1 R1, -R8, -5\n(P1) IADDI R3, -R17, 4095\n"
        "(!P1) IADDI R4, -R16>>3, 0\nIADDI R5, -R8, 1\n&SHLI R6, R198, 2",
        // a result and a branch in one word, every invocation taking it the
        // same way: on the compare's result (SFWDD), taken and not, on VOID,
        // P0, a predicate and the result's complement; then on a register that differs, the word's
        // first instruction (an increment) run once whichever way they go
        "MOVIMM R0, 1\nICMP_EQ R199, R8, R8\n&B R199, B\nMOVIMM R1, 2\nB:\nICMP_NE R199, R8, R8\n&B R199, C\n"
        "MOVIMM R2, 3\nC:\nFADD R4, R16, R17\n&B VOID, E\nMOVIMM R4, 5\nE:\nIADD R6, R16, R17\n&B P0, G\n"
        "MOVIMM R6, 7\nG:\nICMPI_GE P1, R8, 0\nMOVIMM R3, 4\n&B P1, H\nMOVIMM R3, 8\nH:\nICMP_NE R199, R8, R8\n"
        "&B !R199, K\nMOVIMM R10, 9\nK:\nIADDI R9, R9, 1\n"
        "&B R8, D\nMOVIMM R5, 4\nD:\nMOV R7, R9",
        // jumps on predefined constants: PDC[-1] (the back end's
        // unconditional jump), PDC[0] (never taken), PDC[-1] complemented,
        // each alone and paired with the word before; then under a guard
        // that differs between the invocations
        "MOVIMM R0, 1\nB FP_INT_M_ONE, A\nMOVIMM R0, 2\nA:\nB FP_ZERO, B\nMOVIMM R1, 3\nB:\nB !FP_INT_M_ONE, C\n"
        "MOVIMM R2, 4\nC:\nIADDI R3, R8, 6\n&B FP_INT_M_ONE, D\nMOVIMM R3, 7\nD:\nIADDI R4, R8, 8\n&B FP_ZERO, E\n"
        "MOVIMM R5, 9\nE:\nICMPI_NE P1, R8, 0\n(P1) B FP_INT_M_ONE, F\nMOVIMM R6, 5\nF:\nMOV R7, R0",
        // the same where the invocations part at once: under a guard that
        // differs, and on a compare that differs, IFWD read after it
        "ICMPI_NE P1, R8, 0\nICMP_EQ R199, R16, R16\n&(P1) B R199, F\nMOVIMM R5, 6\nF:\nMOV R7, R5",
        "MOVIMM R13, 1\nICMP_GT R199, R16, R17\n&B R199, A\nMOVIMM R0, 1\nA:\nIADD R1, R198, R8",
        // constant words a register indexes held by their DA bit through a
        // repeat (the index read once), in range and past the constants, in
        // integer and float forms, and one whose steps write the index
        "IADDI R9, R8, 60\n^IADD.rp2 R20, CB[R8], R16\n~FMAD.rp1 R24, CB[R8], R16, R17\n%FMAD.rp2 R10, R16, R17, "
        "CB[R8]\n"
        "^AND.rp1 R26, CB[R9], R17\n^IADD.rp2 R7, CB[R8], R16\nMOV R0, R20\nMOV R1, R22\nMOV R2, R24\nMOV R3, R26\n"
        "MOV R4, R7\nMOV R5, R9\nMOV R6, R12",
        // a quad's exchange from its first lane (an invocation alone reads
        // itself), repeated, paired with a product of what it read (IFWD)
        "MOVIMM R13, 1\nDEALI.rp1 R0, R16, Lane_0, SS_228\n&FMUL R2, R198, R17\nFADD R3, R198, R1",
        // multiply-accumulates: repeats of one to four steps, negated,
        // absolute and held sources, saturated, guarded, into VOID (its
        // sum read through IFWD); denormals, -0 and a product underflowing
        // among the NaN and infinities of the inputs
        "MOVIMM R20, 1\nMOVIMM R21, 0x80000000\nMOVIMM R22, 0x80800001\nMOVIMM R23, 3\nFMAC.rp3 R0, R16, R17\n"
        "FMAC.rp1 R1, -R16, -R18\nFMAC R2, -|R17|, |R19|\nFMAC.rp3 R3, R20, R16\nICMPI_NE P1, R8, 0\n"
        "(P1) FMAC.rp1 R4, R21, R22\nFMAC.sat.rp2 R5, R17, -R16\n^FMAC.rp3 R6, R16, R20\n%FMAC.rp2 R9, R17, R18\n"
        "FMAC.rp2 R197, R18, R17\nMOV R7, R198",
        // the words a multiply-accumulate's later steps would write stay as
        // the word before left them (read through IFWD); one reading IFWD
        "FMUL.rp2 R24, R16, R17\nFMAC.rp2 R0, R17, R18\nFADD.rp2 R1, R198, R19\nFMUL.rp1 R24, R18, R16\n"
        "FMAC.rp1 R4, R198, R17\nFMAC.rp3 R5, R16, R16\nMOV.rp1 R6, R198",
    };
    const uint32_t inputs[6][5] = {
        {bits(1.5f), bits(-2.0f), bits(0.25f), bits(3.0f), 1}, {bits(-0.0f), bits(4.0f), bits(-7.5f), bits(-1.0f), 0},
        {bits(2.0f), bits(2.0f), 0x7FC00000, bits(-0.5f), 5},  {bits(-3.25f), bits(0.0f), bits(1e30f), bits(8.0f), 0},
        {0x7F800000, bits(-1.0f), bits(2.5f), 0xFF800000, 2},  {bits(0.75f), bits(-0.125f), bits(-6.0f), bits(0.0f), 9},
    };
    // Each invocation starts as a covered pixel does, in the execution mask.
    const auto give = [&](EuInvocation& v, uint32_t k) {
        for (uint32_t i = 0; i < 4; ++i) v.r[16 + i] = inputs[k][i];
        v.r[8] = inputs[k][4];
        v.p[simgpu::kEuEntryPredicate] = true;
    };
    for (const char* program : programs) {
        // One invocation.
        const std::vector<uint8_t> alone = paired(program);
        for (uint32_t k = 0; k < 6; ++k) {
            EuRun general(""), decoded("");
            general.code = decoded.code = alone;
            give(general.inv, k);
            give(decoded.inv, k);
            general.setup().generalPathOnly = true;
            ASSERT_EQ(general.one(), EuStatus::Ended) << program << ": " << general.message;
            ASSERT_EQ(decoded.one(), EuStatus::Ended) << program << ": " << decoded.message;
            for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                ASSERT_EQ(decoded.inv.r[i], general.inv.r[i]) << program << " input " << k << " R" << i;
            for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
                EXPECT_EQ(decoded.inv.p[i], general.inv.p[i]) << program << " input " << k << " P" << i;
            for (uint32_t i = 0; i < 8; ++i)
                EXPECT_EQ(decoded.inv.forward[i], general.inv.forward[i]) << program << " forwarding register " << i;
            EXPECT_EQ(decoded.budget, general.budget) << program;
        }
        // A group of six, each invocation loading its inputs and storing R0-R7.
        const std::string group = std::string(
                                      "ILD_SGV R200, CS, LocalID\nSHLI R201, R200, 4\nLDU R16, R201, U1, uint32\n"
                                      "IADDI R201, R201, 4\nLDU R17, R201, U1, uint32\nIADDI R201, R201, 4\n"
                                      "LDU R18, R201, U1, uint32\nIADDI R201, R201, 4\nLDU R19, R201, U1, uint32\n"
                                      "SHLI R201, R200, 2\nLDU R8, R201, U2, uint32\n") +
                                  program +
                                  "\nSHLI R202, R200, 5\nSTU R0, R202, U0\nIADDI R202, R202, 4\nSTU R1, R202, U0\n"
                                  "IADDI R202, R202, 4\nSTU R2, R202, U0\nIADDI R202, R202, 4\nSTU R3, R202, U0\n"
                                  "IADDI R202, R202, 4\nSTU R4, R202, U0\nIADDI R202, R202, 4\nSTU R5, R202, U0\n"
                                  "IADDI R202, R202, 4\nSTU R6, R202, U0\nIADDI R202, R202, 4\nSTU R7, R202, U0";
        std::vector<uint32_t> in(24), predicate(6);
        for (uint32_t k = 0; k < 6; ++k) {
            std::copy(inputs[k], inputs[k] + 4, in.begin() + 4 * k);
            predicate[k] = inputs[k][4];
        }
        std::vector<uint32_t> stored[2] = {std::vector<uint32_t>(48, 99), std::vector<uint32_t>(48, 99)};
        uint64_t used[2];
        const std::vector<uint8_t> groupCode = paired(group);
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            r.code = groupCode;
            r.uavs = {{reinterpret_cast<uint8_t*>(stored[way].data()), 4 * 48},
                      {reinterpret_cast<uint8_t*>(in.data()), 4 * 24},
                      {reinterpret_cast<uint8_t*>(predicate.data()), 4 * 6}};
            r.setup();
            r.g.localSize[0] = 6;
            r.g.generalPathOnly = way == 0;
            ASSERT_TRUE(simgpu::euRunGroup(r.g, r.budget, r.message)) << program << ": " << r.message;
            used[way] = r.budget;
        }
        EXPECT_EQ(stored[1], stored[0]) << program;
        EXPECT_EQ(used[1], used[0]) << program;
        // A quad of pixels, run side by side until a branch parts them
        // (R150 differs between the lanes), then each alone.
        const std::string pixels = std::string(program) + "\nB R150, LAST\nNOP\nLAST:\nNOP";
        const std::vector<uint8_t> pixelCode = paired(pixels);
        EuInvocation quads[2][4];
        simgpu::EuPixelOutputs out[2][4];
        uint64_t left[2];
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            r.code = pixelCode;
            r.setup();
            r.g.quadSampling = true;
            r.g.generalPathOnly = way == 0;
            // The quad runs the program decoded once, as the raster gives it.
            const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = program.get();
            EuInvocation* quad = quads[way];
            for (uint32_t k = 0; k < 4; ++k) {
                give(quad[k], k);
                quad[k].r[150] = k & 1;
                quad[k].pixel = &out[way][k];
                quad[k].quadLane = k;
            }
            simgpu::euRunQuadLanes(r.g, quad, r.budget);
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(quad[k].pc != 0, way == 1) << program << ": the lanes ran until they parted";
            ASSERT_EQ(finishQuad(r.g, quad, r.budget, r.message), EuStatus::Ended) << program << ": " << r.message;
            left[way] = r.budget;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                ASSERT_EQ(quads[1][k].r[i], quads[0][k].r[i]) << program << " pixel " << k << " R" << i;
            for (uint32_t i = 0; i < 8; ++i)
                EXPECT_EQ(quads[1][k].forward[i], quads[0][k].forward[i]) << program << " pixel " << k;
        }
        EXPECT_EQ(left[1], left[0]) << program;
        // Four quads side by side, each quad's lanes alike at a branch on
        // R151 and the quads not (R151 is the quad's first bit), so that the
        // quads part there and each goes on as its own lanes until the
        // branch on R150 parts its lanes; against each quad run on the
        // general path.
        constexpr uint32_t kQuads = simgpu::kEuQuadsTogether;
        EuInvocation many[2][4 * kQuads];
        simgpu::EuPixelOutputs manyOut[2][4 * kQuads];
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            r.code = pixelCode;
            r.setup();
            r.g.quadSampling = true;
            r.g.generalPathOnly = way == 0;
            const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = program.get();
            for (uint32_t k = 0; k < 4 * kQuads; ++k) {
                give(many[way][k], (k + k / 4) % 6);
                many[way][k].r[150] = k & 1;
                many[way][k].r[151] = k / 4 & 1;
                many[way][k].pixel = &manyOut[way][k];
                many[way][k].quadLane = k & 3;
            }
            simgpu::euRunQuadLanes(r.g, many[way], kQuads, r.budget);
            for (uint32_t q = 0; q < kQuads; ++q) {
                EuInvocation* quad = many[way] + 4 * q;
                simgpu::euRunQuadLanes(r.g, quad, r.budget);
                ASSERT_EQ(finishQuad(r.g, quad, r.budget, r.message), EuStatus::Ended) << program << ": " << r.message;
            }
            left[way] = r.budget;
        }
        for (uint32_t k = 0; k < 4 * kQuads; ++k) {
            for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                ASSERT_EQ(many[1][k].r[i], many[0][k].r[i]) << program << " quads' pixel " << k << " R" << i;
            for (uint32_t i = 0; i < 8; ++i)
                EXPECT_EQ(many[1][k].forward[i], many[0][k].forward[i]) << program << " quads' pixel " << k;
        }
        EXPECT_EQ(left[1], left[0]) << program;
        // The same quads with their inputs written straight into the lanes
        // (as the rasterizer loads them), one to four of them: each
        // lane handed to an invocation where they part goes on as the quads
        // above did, to the registers of the general path.
        for (const uint32_t quads : {1u, 2u, 3u, kQuads}) {
            EuRun r("");
            r.code = pixelCode;
            r.setup();
            r.g.quadSampling = true;
            const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = decoded.get();
            const auto lanes = std::make_unique<simgpu::EuPixelLanes>();
            simgpu::EuPixelOutputs laneOut[4 * kQuads];
            constexpr uint32_t kRegisters = 152;  // as far as R151
            for (uint32_t l = 0; l < 4 * quads; ++l) {
                for (uint32_t k = 0; k < kRegisters; ++k) lanes->row(k)[l] = 0;
                for (uint32_t i = 0; i < 4; ++i) lanes->row(16 + i)[l] = inputs[(l + l / 4) % 6][i];
                lanes->row(8)[l] = inputs[(l + l / 4) % 6][4];
                lanes->row(150)[l] = l & 1;
                lanes->row(151)[l] = l / 4 & 1;
                lanes->pixels[l] = &laneOut[l];
            }
            ASSERT_FALSE(simgpu::euRunPixelLanes(r.g, *lanes, quads, kRegisters, r.budget))
                << program << ": the lanes part at the branch on R150";
            EuInvocation taken[4 * kQuads];
            for (uint32_t l = 0; l < 4 * quads; ++l) {
                taken[l].pixel = &laneOut[l];
                taken[l].quadLane = l & 3;
                simgpu::euTakePixelLane(*lanes, l, taken[l]);
                EXPECT_NE(taken[l].pc, 0u) << program << ": the lanes ran until they parted";
            }
            for (uint32_t q = 0; q < quads; ++q) {
                EuInvocation* quad = taken + 4 * q;
                if (quads > 1) simgpu::euRunQuadLanes(r.g, quad, r.budget);
                ASSERT_EQ(finishQuad(r.g, quad, r.budget, r.message), EuStatus::Ended) << program << ": " << r.message;
            }
            for (uint32_t l = 0; l < 4 * quads; ++l) {
                for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                    ASSERT_EQ(taken[l].r[i], many[0][l].r[i])
                        << program << ", " << quads << " quads in lanes, pixel " << l << " R" << i;
                for (uint32_t i = 0; i < 8; ++i)
                    EXPECT_EQ(taken[l].forward[i], many[0][l].forward[i]) << program << " lanes' pixel " << l;
            }
            if (quads == kQuads) {
                EXPECT_EQ(r.budget, left[0]) << program;
            }
        }
    }
}

// Private memory in the lanes: each pixel's own share (at addresses of its
// own registers, under its own predicates), run four quads side by side
// and as pixel lanes in the scratch space's shares, each quad then as its
// own lanes, against each quad on the general path: the same registers,
// shares and instructions counted; a pixel whose access falls outside its
// share stops on both roads with the same message, the shares as the
// general path leaves them.
TEST(SimEuInterp, LanesPrivateMemoryGivesWhatTheGeneralPathGives) {
    constexpr uint32_t kShare = 64, kQuads = simgpu::kEuQuadsTogether, kLanes = 4 * kQuads;
    struct Case {
        const char* program;
        uint32_t shortShare;  // a pixel whose share is 16 bytes (kLanes: none)
        // A word that takes the next one's instruction as its second, as
        // the back end's encoder pairs a store with the move before it (the
        // next word a NOP, so distances stay); -1: none.
        int pairAt;
    };
    const Case cases[] = {
        // stores at a register's address and an immediate, loads under a
        // predicate and its complement, of two words, then sums of them
        {"SHLI R9, R8, 2\nANDI R9, R9, 28\nPM_WR R16, R9\nPM_WR R17, PM[9]\nICMPI_NE P1, R8, 0\n"
         "(P1) PM_RD R0, R9\n(!P1) PM_RD R1, PM[9]\nPM_WR R16, PM[12]\nPM_RD R2, PM[12]\n"
         "IADD R4, R0, R2\nB R150, LAST\nNOP\nLAST:\nPM_RD R5, R9",
         kLanes, -1},
        // the same address past the short share of pixel 5
        {"SHLI R9, R8, 2\nANDI R9, R9, 28\nIADDI R9, R9, 16\nPM_WR R16, R9\nPM_RD R0, R9", 5, -1},
        // a store paired with the step of the value it stores, under a
        // predicate off in the pixels whose address lies past every share
        {"SHLI R9, R8, 3\nICMPI_LT P1, R8, 8\n(P1) IADDI R16, R16, 7\n(P1) PM_WR R16, R9\n(P1) PM_RD R0, R9\n"
         "(!P1) MOV R0, R8\nPM_RD R1, PM[2]\nB R150, LAST\nNOP\nLAST:\nNOP",
         kLanes, 2},
        // paired with the step of its address, which takes pixel 5's past
        // its short share (the address read before the step is inside it)
        {"SHLI R9, R8, 2\nANDI R9, R9, 12\nIADDI R9, R9, 16\nPM_WR R16, R9\nPM_RD R0, R9", 5, 2},
        // paired with a move of a register or of a value under a predicate
        // either way (the unguarded store takes the old word where it is off)
        {"SHLI R9, R8, 2\nANDI R9, R9, 28\nICMPI_NE P1, R8, 0\n(P1) MOV R16, R17\nPM_WR R16, R9\nPM_RD R0, R9\n"
         "B R150, LAST\nNOP\nLAST:\nNOP",
         kLanes, 3},
        {"ICMPI_NE P1, R8, 0\n(!P1) MOV R16, FP_INT_M_ONE\nPM_WR R16, PM[3]\nPM_RD R1, PM[3]\nB R150, LAST\nNOP\n"
         "LAST:\nNOP",
         kLanes, 1},
        // the same step inside every share
        {"SHLI R9, R8, 2\nANDI R9, R9, 12\nIADDI R9, R9, 4\nPM_WR R16, R9\nPM_RD R0, R9\nPM_RD R1, PM[1]\n"
         "B R150, LAST\nNOP\nLAST:\nNOP",
         kLanes, 2},
    };
    // The scratch space just the lanes' shares, and with room for each to
    // start a cache line further on (euPixelLaneShare).
    for (const uint32_t room : {0u, 64u})
        for (const Case& c : cases) {
            SCOPED_TRACE(room ? "shares a line apart" : "shares side by side");
            std::vector<uint8_t> code = assemble(c.program);
            if (c.pairAt >= 0) {
                const size_t first = 16 * size_t(c.pairAt), second = first + 16;
                uint64_t hi;
                std::memcpy(&hi, &code[second + 8], 8);
                hi |= 1ull << 63;
                std::memcpy(&code[first + 8], &hi, 8);
                const std::vector<uint8_t> nop = assemble("NOP");
                std::memcpy(&code[second], nop.data(), 16);
            }
            // [way][pixel]: the general path's, then the lanes' (quads, then
            // the pixel lanes').
            std::vector<std::vector<uint8_t>> shares(3, std::vector<uint8_t>(kLanes * (kShare + room)));
            EuInvocation pixels[3][kLanes];
            simgpu::EuPixelOutputs out[3][kLanes];
            uint64_t left[3];
            std::string messages[3];
            EuStatus ended[3] = {EuStatus::Ended, EuStatus::Ended, EuStatus::Ended};
            for (int way = 0; way < 3; ++way) {
                EuRun r("");
                r.code = code;
                r.setup();
                r.g.quadSampling = true;
                r.g.generalPathOnly = way == 0;
                r.g.scratch = {shares[way].data(), shares[way].size()};
                r.g.privateBytes = kShare;
                const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
                r.g.program = program.get();
                const auto lanes = std::make_unique<simgpu::EuPixelLanes>();
                for (uint32_t l = 0; l < kLanes; ++l) {
                    EuInvocation& v = pixels[way][l];
                    v.r[16] = 0x100 + l;
                    v.r[17] = 0x200 + l;
                    v.r[8] = l % 3 == 0 ? 0 : l;
                    v.r[150] = l & 1;
                    v.p[simgpu::kEuEntryPredicate] = true;
                    v.pixel = &out[way][l];
                    v.quadLane = l & 3;
                    v.privateMemory =
                        shares[way].data() + simgpu::euPixelLaneShare(shares[way].size(), kShare, kLanes, l);
                    v.privateBytes = l == c.shortShare ? 16 : kShare;
                    lanes->pixels[l] = &out[way][l];
                    for (uint32_t k = 0; k < 152; ++k) lanes->row(k)[l] = k < simgpu::kEuCommonRegisters ? v.r[k] : 0;
                }
                if (way == 1) simgpu::euRunQuadLanes(r.g, pixels[way], kQuads, r.budget);
                if (way == 2 && c.shortShare == kLanes) {
                    ASSERT_FALSE(simgpu::euRunPixelLanes(r.g, *lanes, kQuads, 152, r.budget)) << c.program;
                    for (uint32_t l = 0; l < kLanes; ++l) {
                        EuInvocation& v = *new (&pixels[way][l]) EuInvocation(simgpu::EuUnclearedRegisters{});
                        v.pixel = &out[way][l];
                        v.quadLane = l & 3;
                        v.privateMemory =
                            shares[way].data() + simgpu::euPixelLaneShare(shares[way].size(), kShare, kLanes, l);
                        v.privateBytes = kShare;
                        simgpu::euTakePixelLane(*lanes, l, v);
                        EXPECT_NE(v.pc, 0u) << c.program << ": the lanes ran to the branch that parts them";
                    }
                }
                for (uint32_t q = 0; q < kQuads && ended[way] == EuStatus::Ended; ++q) {
                    EuInvocation* quad = pixels[way] + 4 * q;
                    if (way) simgpu::euRunQuadLanes(r.g, quad, r.budget);
                    ended[way] = finishQuad(r.g, quad, r.budget, r.message);
                }
                left[way] = r.budget;
                messages[way] = r.message;
            }
            for (int way = 1; way < 3; ++way) {
                if (way == 2 && c.shortShare != kLanes) continue;
                EXPECT_EQ(ended[way], ended[0]) << c.program << " road " << way;
                EXPECT_EQ(messages[way], messages[0]) << c.program << " road " << way;
                EXPECT_EQ(shares[way], shares[0]) << c.program << " road " << way;
                // Past a stop the lanes may have run the words before it in the
                // quads after the stopped one, as they run any other word.
                if (c.shortShare != kLanes) continue;
                EXPECT_EQ(left[way], left[0]) << c.program << " road " << way;
                for (uint32_t l = 0; l < kLanes; ++l)
                    for (uint32_t i = 0; i < 16; ++i)
                        ASSERT_EQ(pixels[way][l].r[i], pixels[0][l].r[i])
                            << c.program << " road " << way << " pixel " << l << " R" << i;
            }
            if (c.shortShare == kLanes) {
                EXPECT_EQ(ended[0], EuStatus::Ended) << messages[0];
            } else {
                EXPECT_NE(messages[0].find("PM_WR: byte"), std::string::npos) << messages[0];
            }
        }
}

// Loops of quads side by side closed by a quad vote, the lanes running
// them pass after pass as one list of steps, against each pixel on the
// general path: registers, predicates, private memory, budget, the stop
// and its message. Each lane counts R10 up to its own R8 storing words of
// its array under the loop's predicate; the lanes part at the end (R150
// differs), handing their registers back.
TEST(SimEuInterp, LaneLoopsGiveWhatTheGeneralPathGives) {
    constexpr uint32_t kShare = 256, kQuads = simgpu::kEuQuadsTogether, kLanes = 4 * kQuads;
    // The loop's test, its predicated body, a vote leaving it and the one
    // closing it; after it the array's first words read back.
    const std::string clear =
        "MOVIMM R9, 0\nMOVIMM R10, 0\nLOOP:\nICMP_LT P1, R8, R10\nIFALL !P1, DONE\n(P1) PM_WR R16, R9\n"
        "(P1) IADDI R9, R9, 4\n(P1) IADDI R10, R10, 1\n(P1) IADDI R16, R16, 3\nIFANY P1, LOOP\nDONE:\n"
        "PM_RD R0, PM[0]\nPM_RD R1, PM[4]\nPM_RD R2, PM[60]\n";
    // As the back end flattens a loop with a break: the vote that leaves
    // goes to the closing vote, and the loop's predicate logic runs
    // unguarded between them; a load of the word stored the pass before.
    const std::string flattened =
        "MOVIMM R9, 0\nMOVIMM R10, 0\nMOVIMM P2, 1\nLOOP:\nICMP_LT P1, R8, R10\nAND P1, P1, P2\nMOV P3, P1\n"
        "IFALL !P3, CLOSE\n(P3) IMINI R6, R10, 40\n(P3) SHLI R9, R6, 2\n(P3) PM_WR R16, R9\n(P3) PM_RD R17, R9\n"
        "(P3) IADD R18, R18, R17\n(P3) IADDI R10, R10, 1\nXORI P4, P3, 1\n(P4) MOVIMM P2, 0\nCHECK\nCLOSE:\n"
        "IFANY P3, LOOP\nPM_RD R0, PM[8]\nPM_RD R1, PM[39]\n";
    // The same with a compare into a predicate under the loop's guard,
    // which is off in the lanes done: P5 keeps, in each, whether its index
    // was its count at its last pass (it never was).
    const std::string guardedCompare =
        "MOVIMM R9, 0\nMOVIMM R10, 0\nMOVIMM P2, 1\nLOOP:\nICMP_LT P1, R8, R10\nAND P1, P1, P2\nMOV P3, P1\n"
        "IFALL !P3, CLOSE\n(P3) IMINI R6, R10, 40\n(P3) SHLI R9, R6, 2\n(P3) PM_WR R16, R9\n(P3) ICMP_EQ P5, R10, R8\n"
        "(P3) IADDI R10, R10, 1\nXORI P4, P3, 1\n(P4) MOVIMM P2, 0\nCHECK\nCLOSE:\nIFANY P3, LOOP\nPM_RD R0, PM[8]\n";
    const std::string end = "B R150, LAST\nNOP\nLAST:\nNOP";
    struct Case {
        const char* what;
        std::string program;
        uint32_t counts[4];  // R8 of each quad's four lanes (quads past the first add their number)
        bool countsAlike;    // every quad takes counts[] as it is
        // Lanes that are helpers, and covered lanes out of the execution
        // mask: a bit each of quad 0's lanes (bits 0-3) and quad 5's (4-7).
        uint32_t helpers, killed;
        uint32_t shortShare;  // a lane whose share is 64 bytes (kLanes: none)
        uint64_t budget;
        // Where the budget ends, the lanes' stop: quads side by side spend
        // it in another order than quads one after another, so the run
        // loop's own stop, word by word, is written here (null: the
        // general path's).
        const char* lanesStop;
    };
    const Case cases[] = {
        {"every lane the same count", clear + end, {12, 12, 12, 12}, true, 0, 0, kLanes, 100000, nullptr},
        {"counts apart in each quad, alike across quads",
         clear + end,
         {3, 12, 0, 7},
         true,
         0,
         0,
         kLanes,
         100000,
         nullptr},
        {"quads leave the loop at different passes", clear + end, {5, 5, 5, 5}, false, 0, 0, kLanes, 100000, nullptr},
        {"no pass at all", clear + end, {0, 0, 0, 0}, true, 0, 0, kLanes, 100000, nullptr},
        {"a flattened loop with a break", flattened + end, {10, 30, 50, 20}, true, 0, 0, kLanes, 100000, nullptr},
        {"a flattened loop, quads apart", flattened + end, {9, 9, 9, 9}, false, 0, 0, kLanes, 100000, nullptr},
        {"a compare under a guard off in the lanes done",
         guardedCompare + end,
         {10, 45, 0, 20},
         true,
         0,
         0,
         kLanes,
         100000,
         nullptr},
        {"a compare under a guard, helpers and killed pixels",
         guardedCompare + end,
         {7, 3, 40, 12},
         true,
         0x5A,
         0x81,
         kLanes,
         100000,
         nullptr},
        {"helpers follow the covered pixels", clear + end, {4, 9, 2, 9}, true, 0x66, 0, kLanes, 100000, nullptr},
        {"killed pixels follow the live ones", clear + end, {14, 2, 6, 2}, true, 0, 0x99, kLanes, 100000, nullptr},
        {"a quad of helpers and killed pixels",
         flattened + end,
         {6, 11, 3, 8},
         true,
         0x33,
         0xCC,
         kLanes,
         100000,
         nullptr},
        // a quad the code killed whole, beside one with a helper: the
        // killed quad has no say, and the lanes leave the vote to the
        // invocations
        {"a quad killed whole", clear + end, {5, 7, 5, 7}, true, 0x01, 0xF0, kLanes, 100000, nullptr},
        {"a store past a short share stops its pixel", clear + end, {20, 20, 20, 20}, true, 0, 0, 9, 100000, nullptr},
        {"a store past a short share, flattened", flattened + end, {30, 8, 8, 8}, true, 0, 0, 12, 100000, nullptr},
        {"the budget ends in the loop",
         clear + end,
         {40, 40, 40, 40},
         true,
         0,
         0,
         kLanes,
         3000,
         "the instruction limit was reached at code word 8"},
        {"the budget ends in the flattened loop",
         flattened + end,
         {40, 40, 40, 40},
         true,
         0,
         0,
         kLanes,
         5000,
         "the instruction limit was reached at code word 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> code = assemble(c.program);
        // [way][pixel]: the general path's, then the quads' side by side.
        std::vector<std::vector<uint8_t>> shares(2, std::vector<uint8_t>(kLanes * (kShare + 64)));
        EuInvocation pixels[2][kLanes];
        simgpu::EuPixelOutputs out[2][kLanes];
        uint64_t left[2];
        std::string messages[2];
        EuStatus ended[2] = {EuStatus::Ended, EuStatus::Ended};
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            r.code = code;
            r.setup();
            r.budget = c.budget;
            r.g.quadSampling = true;
            r.g.generalPathOnly = way == 0;
            r.g.scratch = {shares[way].data(), shares[way].size()};
            r.g.privateBytes = kShare;
            const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = program.get();
            for (uint32_t l = 0; l < kLanes; ++l) {
                EuInvocation& v = pixels[way][l];
                const uint32_t quad = l / 4;
                v.r[8] = c.counts[l & 3] + (c.countsAlike ? 0 : quad);
                v.r[16] = 0x100 + l;
                v.r[18] = l;
                v.r[150] = l & 1;
                const uint32_t marks = quad == 0 ? 1u << (l & 3) : quad == 5 ? 0x10u << (l & 3) : 0u;
                v.helper = (c.helpers & marks) != 0;
                v.p[simgpu::kEuEntryPredicate] = !v.helper && !(c.killed & marks);
                v.pixel = &out[way][l];
                v.quadLane = l & 3;
                v.privateMemory = shares[way].data() + simgpu::euPixelLaneShare(shares[way].size(), kShare, kLanes, l);
                v.privateBytes = l == c.shortShare ? 64 : kShare;
            }
            simgpu::euRunQuadLanes(r.g, pixels[way], kQuads, r.budget);
            for (uint32_t q = 0; q < kQuads && ended[way] == EuStatus::Ended; ++q) {
                EuInvocation* quad = pixels[way] + 4 * q;
                if (way) simgpu::euRunQuadLanes(r.g, quad, r.budget);
                ended[way] = finishQuad(r.g, quad, r.budget, r.message);
            }
            left[way] = r.budget;
            messages[way] = r.message;
        }
        EXPECT_EQ(ended[1], ended[0]);
        EXPECT_EQ(messages[1], c.lanesStop ? c.lanesStop : messages[0]);
        // Past a stop the lanes may have run the words before it in the
        // quads after the stopped one, as they run any other word.
        if (ended[0] != EuStatus::Ended) {
            EXPECT_FALSE(messages[0].empty());
            continue;
        }
        EXPECT_EQ(shares[1], shares[0]);
        EXPECT_EQ(left[1], left[0]);
        for (uint32_t l = 0; l < kLanes; ++l) {
            for (uint32_t i = 0; i < 32; ++i)
                ASSERT_EQ(pixels[1][l].r[i], pixels[0][l].r[i]) << "pixel " << l << " R" << i;
            for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
                ASSERT_EQ(pixels[1][l].p[i], pixels[0][l].p[i]) << "pixel " << l << " P" << i;
        }
    }
}

// Where each pixel lane's private memory lies in the scratch space: inside
// it and apart from every other lane's; where the space holds every share
// and a line more, shares of a multiple of 4 KiB start in different sets
// of a 4 KiB-way cache (the lanes store the same place of their arrays in
// turn); a space too small for one share a lane gives the quads the first
// four.
TEST(SimEuInterp, PixelLaneSharesLieApartInTheScratchSpace) {
    constexpr uint32_t kLanes = 4 * simgpu::kEuQuadsTogether;
    const struct {
        uint64_t scratch;
        uint32_t share;
        bool own;     // every lane its own share
        bool skewed;  // each a line further on than the one before
    } cases[] = {
        {uint64_t(kLanes) * 32768, 32768, true, false},        // just every share
        {uint64_t(kLanes) * (32768 + 64), 32768, true, true},  // and a line each
        {256u << 20, 32768, true, true},                       // a draw's whole scratch space
        {256u << 20, 4096, true, true},
        {uint64_t(kLanes) * 100 + 10, 100, true, false},
        {uint64_t(kLanes) * 4096 - 1, 4096, false, false},  // the quads' four shares
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scratch " + std::to_string(c.scratch) + ", share " + std::to_string(c.share));
        std::vector<uint64_t> at(kLanes);
        for (uint32_t l = 0; l < kLanes; ++l) {
            at[l] = simgpu::euPixelLaneShare(c.scratch, c.share, kLanes, l);
            EXPECT_LE(at[l] + c.share, c.scratch) << "lane " << l;
            for (uint32_t m = 0; m < l; ++m) {
                const bool same = c.own ? false : (l & 3) == (m & 3);
                EXPECT_EQ(at[l] == at[m], same) << "lanes " << m << " and " << l;
                if (!same) {
                    EXPECT_TRUE(at[l] >= at[m] + c.share || at[m] >= at[l] + c.share) << m << ", " << l;
                }
            }
            if (l) {
                EXPECT_EQ(at[l] - at[l - 1] == uint64_t(c.share) + 64, c.skewed && c.own) << "lane " << l;
            }
        }
        if (c.skewed && c.share % 4096 == 0) {
            for (uint32_t l = 1; l < kLanes; ++l) EXPECT_NE(at[l] % 4096, at[l - 1] % 4096) << "lane " << l;
        }
    }
}

// One invocation's run loop (the words as actions, a block at a time)
// against the general path on the same code: vertex code under the entry
// predicate, compares into predicates, guarded branches taken and not,
// constant words inside and past the dispatch's, outputs, the wide forms
// and what the loop leaves to runResolved (doubles, repeated carries); each
// program run to its end and again with every budget short of it, so that a
// stop at the instruction limit names the same word, with the same
// registers, predicates, outputs and forwarding registers on both roads.
TEST(SimEuInterp, OneInvocationsActionsGiveWhatTheGeneralPathGives) {
    const char* const programs[] = {
        // a loop of the predicated, converting and logic forms
        "MOVIMM R0, 0\nMOVIMM R1, 6\nMOVIMM R3, 7\nLOOP:\nICMPI_NE P1, R3, 0\n(P1) IADDI R3, R3, 5\n"
        "FXTFP R4, R3, FX32.0\nFMUL R5, R4, R4\nFPTFX_Z R6, R5, FX32.0\nAND R7, R6, R3\nIADD R0, R0, -R7\n"
        "IADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n(P2) B VOID, LOOP\nEMIT.rp1.output1 VS, R6",
        // vertex code under the entry predicate: constant words, outputs,
        // a guarded branch not taken and a guard that clears
        "(P7) FMUL R0, R16, CB[4]\n(P7) FMAD R1, R17, R18, R0\n(P7) FADD.rp3 R4, R16, CB[8]\n"
        "(P7) EMIT.rp3.output0 VS, R4\nICMP_GT.s P3, R8, R16\n(P3) B VOID, SKIP\n(P7) FADD R2, R1, CB[1]\n"
        "SKIP:\n(!P3) FMIN R3, R2, CB[63]\nICMPI_EQ P7, R8, 5\n(P7) MOVIMM R9, 9\n(!P7) EMIT.output2 VS, R3",
        // constant words past the dispatch's read 0
        "MOV R0, CB[70]\nFADD R1, R16, CB[66]\nMOV R2, CB[2]\nEMIT.output1 VS, R1",
        // immediates moved into predicates, guarded and repeated, then
        // guarding words and a loop's branch
        "ICMPI_NE P8, R8, 0\nMOVIMM P3, 1\n(P3) IADDI R0, R16, 1\n(P8) MOVIMM P3, 0\n(!P3) IADDI R1, R16, 2\n"
        "MOVIMM.rp1 P4, 0x100\n(P5) IADDI R2, R17, 3\n(P8) MOVIMM P6, 0\nMOVIMM R3, 2\nL:\nIADDI R3, R3, -1\n"
        "(P6) IADDI R4, R4, 7\nMOVIMM P6, 1\nICMPI_NE P2, R3, 0\n(P2) B VOID, L\nEMIT.output1 VS, R0",
        // wide products, guarded; selects on predicates; a repeated carry
        // and doubles, which the loop leaves to runResolved
        "ICMPI_NE P1, R8, 0\n(P1) IMUL.s R0, R16, R17\n(!P1) IMULI R2, R8, 0x10001\nSEL R4, P1, R16, R17\n"
        "IADDC.rp1 R10, R16, R18\nMOVIMM R13, 0x3FF80000\nDADD R20, R12, R16\nFCMP_LT P2, R16, R17\n"
        "(P2) MOV R6, !P1\nMOVIMM R7, 3\nLOOP:\nIADDI R7, R7, -1\nIFANY R7, LOOP\nSHR.s R5, R16, R7",
        // runs of one guard across words and within combined words, broken
        // where an instruction writes the guard's predicate and where the
        // guard turns; sums into forwarding registers, guarded
        "ICMPI_NE P1, R8, 0\n(P1) IADDI R0, R16, 3\n(P1) FADD.sc SFWDD, R16, R17\n(P1) +RCP R5, SFWDD\n"
        "(P1) ICMPI_EQ P1, R8, 1\n(P1) +IADDI R1, R16, 4\n(P1) MOVIMM R6, 2\n(!P1) IADDI R2, R17, 5\n"
        "(!P1) FADD.sc SFWDD, R17, R18\n(!P1) +RCP R3, SFWDD\n(P1) MOVIMM R4, 6\n(P1) EMIT.output1 VS, R4",
        // whole words to floats and back, signed and not, rounded, negated
        // and with fractions; negated float sources beside constant words
        "FXTFP R0, R16, FX32.0\nFXTFP.s R1, R17, FX31.0\nFXTFP R2, R17, FX32.0\nFXTFP.s R3, R18, FX31.0\n"
        "FXTFP.s R4, -R19, FX31.0\nFXTFP R5, R16, FX24.8\nFPTFX_Z.s R6, R1, FX31.0\nFPTFX_Z R7, R2, FX32.0\n"
        "FPTFX_Z.s R9, R16, FX15.4\nFADD R10, -R16, CB[3]\nFMUL R11, R17, -CB[5]\nEMIT.rp3.output1 VS, R0",
        // sources that read what the instruction before wrote: after a
        // guarded one that may not run, and at a branch's target, which
        // the word before it does not reach; wide products in a chain
        "ICMPI_NE P1, R8, 0\n(!P1) IADDI R2, R17, 5\nIADD R7, R2, R16\nMOVIMM R1, 4\nMOVIMM R2, 9\nB VOID, T\n"
        "MOVIMM R1, 5\nT:\nIADD R5, R1, R2\nIMULI R10, R16, 3\nIADD R12, R10, R10\nIMUL R13, R12, R17\nIADD R14, R13, "
        "R14\n"
        "EMIT.output1 VS, R5",
        // whole-word conversions at the ends of the word: floats at and
        // past 2^31, -2^31 and 2^32 and just inside them, negative
        // fractions, NaN, the infinities and a denormal to signed and
        // unsigned words; the words at the ends of both ranges to floats
        "MOVIMM R20, 0x4F000000\nMOVIMM R21, 0xCF000000\nMOVIMM R22, 0x4F800000\nMOVIMM R23, 0x4F7FFFFF\n"
        "MOVIMM R24, 0xBFC00000\nMOVIMM R25, 0xBF000000\nMOVIMM R26, 0x7FC00000\nMOVIMM R27, 0x7F800000\n"
        "MOVIMM R28, 0xFF800000\nMOVIMM R29, 0x4EFFFFFF\nMOVIMM R30, 0x00000001\nMOVIMM R31, 0xCF000001\n"
        "FPTFX_Z.s R40, R20, FX31.0\nFPTFX_Z.s R41, R21, FX31.0\nFPTFX_Z.s R42, R22, FX31.0\n"
        "FPTFX_Z.s R43, R23, FX31.0\nFPTFX_Z.s R44, R24, FX31.0\nFPTFX_Z.s R45, R25, FX31.0\n"
        "FPTFX_Z.s R46, R26, FX31.0\nFPTFX_Z.s R47, R27, FX31.0\nFPTFX_Z.s R48, R28, FX31.0\n"
        "FPTFX_Z.s R49, R29, FX31.0\nFPTFX_Z.s R50, R30, FX31.0\nFPTFX_Z.s R51, R31, FX31.0\n"
        "FPTFX_Z R52, R20, FX32.0\nFPTFX_Z R53, R21, FX32.0\nFPTFX_Z R54, R22, FX32.0\nFPTFX_Z R55, R23, FX32.0\n"
        "FPTFX_Z R56, R24, FX32.0\nFPTFX_Z R57, R25, FX32.0\nFPTFX_Z R58, R26, FX32.0\nFPTFX_Z R59, R27, FX32.0\n"
        "FPTFX_Z R60, R28, FX32.0\nFPTFX_Z R61, R29, FX32.0\nFPTFX_Z R62, R30, FX32.0\nFPTFX_Z R63, R16, FX32.0\n"
        "FPTFX_Z.s R64, R17, FX31.0\nFPTFX_Z.s R65, -R18, FX31.0\nMOVIMM R32, 0xFFFFFFFF\nMOVIMM R33, 0x80000000\n"
        "MOVIMM R34, 0x7FFFFFFF\nFXTFP R66, R32, FX32.0\nFXTFP.s R67, R32, FX31.0\nFXTFP R68, R33, FX32.0\n"
        "FXTFP.s R69, R33, FX31.0\nFXTFP R70, R34, FX32.0\nFXTFP.s R71, R34, FX31.0\nFXTFP.s R72, -R33, FX31.0\n"
        "EMIT.rp3.output1 VS, R40",
        // integer divisions' quotients (a whole word to a float, times a
        // source on either side, back to a whole word), signed and not, over
        // registers, constant words and forwarding registers, guarded, one
        // reading what the one before made, with and without the product of
        // the quotient that follows (signed, unsigned, the quotient as the
        // second source); branches into the middle of one, and more words
        // than are made into actions at once
        "MOVIMM R7, 0x3F000001\nMOVIMM R20, 0x4F800000\nFXTFP R4, R16, FX32.0\nFMUL R5, R4, R7\n"
        "FPTFX_Z R6, R5, FX32.0\nIMUL R43, R6, R17\nFXTFP.s R9, R17, FX31.0\nFMUL R10, R7, R9\n"
        "FPTFX_Z.s R11, R10, FX31.0\nIMUL.s R45, R16, R11\nFXTFP R47, R18, FX32.0\nFMUL R48, R47, R7\n"
        "FPTFX_Z R49, R48, FX32.0\nIMUL R50, R19, R49\nB VOID, N\nFXTFP R52, R16, FX32.0\nFMUL R53, R52, R7\n"
        "FPTFX_Z R54, R53, FX32.0\nN:\nIMUL R56, R54, R17\n"
        "FXTFP R12, R6, FX32.0\nFMUL R13, R12, CB[5]\nFPTFX_Z.s R14, R13, FX31.0\nFXTFP R21, R18, FX32.0\n"
        "FMUL R22, R20, R21\nFPTFX_Z R23, R22, FX32.0\nICMPI_NE P1, R8, 0\n(P1) FXTFP R24, R19, FX32.0\n"
        "(P1) FMUL R25, R24, R7\n(P1) FPTFX_Z R26, R25, FX32.0\n(!P1) FXTFP.s R27, R16, FX31.0\n"
        "(!P1) FMUL R28, R27, CB[2]\n(!P1) FPTFX_Z.s R29, R28, FX31.0\nB VOID, M\nFXTFP R30, R17, FX32.0\nM:\n"
        "FMUL R31, R30, R7\nFPTFX_Z R32, R31, FX32.0\nFXTFP R33, R19, FX32.0\nFMUL R33, R33, R7\n"
        "FPTFX_Z R33, R33, FX32.0\nFXTFP R34, R33, FX32.0\nFMUL R35, R34, R34\nFPTFX_Z R36, R35, FX32.0\n"
        "FXTFP.s R37, R18, FX31.0\nFMUL.sat R38, R37, R7\nFPTFX_Z R39, R38, FX32.0\nFXTFP R40, R16, FX32.0\n"
        "FMUL R41, R40, R7\nFPTFX_Z R42, R41, FX32.0\nEMIT.rp3.output1 VS, R4",
        // integer forms of predefined constants and immediates alone, into
        // registers and predicates, guarded, repeated and negated
        "SEL R0, P0, FP_INT_ONE, FP_TWO\nSEL R1, !P0, FP_INT_M_ONE, FP_FOUR\nMOV R2, FP_INT_M_ONE\nIADD R3, "
        "FP_INT_ONE, FP_TWO\n"
        "AND P1, FP_INT_ONE, FP_INT_M_ONE\nSEL P2, P0, FP_ZERO, FP_INT_ONE\nXORI P3, FP_INT_ONE, 1\nICMPI_NE P4, "
        "FP_INT_M_ONE, 0\n"
        "SHLI R5, FP_INT_M_ONE, 4\n(P1) MOV R6, FP_EIGHT\n(!P1) SEL R7, P0, FP_INT_ONE, FP_TWO\nMOV.rp2 R8, "
        "FP_INT_ONE\n"
        "IADD R11, FP_INT_ONE, -FP_TWO\nICMP_GT.s P5, FP_INT_M_ONE, FP_INT_ONE\nMOV R12, P5\nMOV R13, P3\nMOV R14, P4\n"
        "EMIT.rp3.output1 VS, R0",
        // blocks that start within a guard's run: a branch's target, and a
        // loop of one block that goes round from there
        "ICMPI_NE P1, R8, 0\nMOVIMM R7, 3\nB VOID, T\n(P1) IADDI R0, R16, 3\nT:\n(P1) IADDI R1, R16, 4\n"
        "(P1) MOVIMM R2, 5\nMOV R3, R1\n(P1) IADDI R4, R4, 1\nLOOP:\n(P1) IADDI R5, R5, 2\n(P1) IADD R6, R5, R4\n"
        "IADDI R7, R7, -1\nICMPI_NE P2, R7, 0\n(P2) B VOID, LOOP\nEMIT.rp1.output1 VS, R5",
        // a loop that emits a vertex each time round
        "MOVIMM R1, 3\nLOOP:\nFADD R4, R16, R17\nIADDI R5, R1, 10\nEMIT.rp1.output0 VS, R4\nIADDI R1, R1, -1\n"
        "ICMPI_NE P2, R1, 0\n(P2) B VOID, LOOP\nMOV R6, R5",
        // a branch out of the code stops the invocation on either road (the
        // code is cut after the branch)
        "MOVIMM R0, 1\nIADDI R1, R0, 2\nB VOID, FAR\nNOP\nNOP\nFAR:\nNOP",
    };
    const uint32_t inputs[3][5] = {
        {bits(1.5f), bits(-2.0f), bits(0.25f), bits(3.0f), 1},
        {bits(-0.0f), bits(4.0f), 0x7FC00000, bits(-1.0f), 0},
        {0x7F800000, bits(-1.0f), bits(2.5f), 0xFF800000, 5},
    };
    // A geometry invocation's primitive: input component c of slot s of
    // vertex v reads 100 v + 10 s + c; the vertices and cuts it is handed
    // are kept in order.
    class Stage final : public simgpu::EuGeometryStage {
    public:
        bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string&) override {
            out = 100 * vertex + 10 * slot + component;
            return true;
        }
        void emitVertex(uint32_t stream, const uint32_t* outputs) override {
            handed.push_back(stream);
            handed.insert(handed.end(), outputs, outputs + 4 * 3);
        }
        void cut(uint32_t stream) override { handed.push_back(~stream); }
        std::vector<uint32_t> handed;
    };
    struct Result {
        EuStatus status;
        EuInvocation inv;
        std::vector<uint32_t> outputs;
        uint64_t budget;
        std::string message;
        std::vector<uint32_t> handed;  // a geometry invocation's vertices and cuts
    };
    // Each program decoded once for both roads, as a draw decodes it.
    std::shared_ptr<const simgpu::EuProgram> decoded;
    std::vector<uint32_t> constants(64);
    for (uint32_t i = 0; i < constants.size(); ++i) constants[i] = bits(0.5f * float(i) - 3.0f);
    const auto runOn = [&](const std::vector<uint8_t>& code, uint32_t k, uint64_t budget, bool general, bool geometry) {
        Result out{};
        Stage stage;
        EuInvocation& v = out.inv;
        for (uint32_t i = 0; i < 4; ++i) v.r[16 + i] = inputs[k][i];
        v.r[8] = inputs[k][4];
        v.p[simgpu::kEuEntryPredicate] = true;
        out.outputs.assign(4 * 4, 0xDEAD);
        EuGroupSetup g;
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        g.program = decoded.get();
        g.constants = constants.data();
        g.constantCount = uint32_t(constants.size());
        g.outputs = out.outputs.data();
        g.outputSlots = 3;
        g.generalPathOnly = general;
        if (geometry) g.geometry = &stage;
        out.budget = budget;
        out.status = simgpu::euRunInvocation(g, v, out.budget, out.message);
        out.handed = stage.handed;
        return out;
    };
    for (const char* program : programs) {
        std::vector<uint8_t> code = assemble(program);
        if (std::string(program).find("FAR") != std::string::npos) code.resize(3 * 16);
        decoded = simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
        // Each as vertex code and as a geometry invocation's, whose output
        // writes the stage takes.
        for (uint32_t k = 0; k < 6; ++k) {
            const bool geometry = k >= 3;
            const Result whole = runOn(code, k % 3, 10000, true, geometry);
            const uint64_t used = 10000 - whole.budget;
            ASSERT_GT(used, 2u) << program << ": " << whole.message;
            for (uint64_t budget = used + 1; budget-- > 0;) {
                const Result general = runOn(code, k % 3, budget, true, geometry);
                const Result actions = runOn(code, k % 3, budget, false, geometry);
                const std::string what = std::string(program) + " input " + std::to_string(k % 3) +
                                         (geometry ? " (geometry)" : "") + " budget " + std::to_string(budget);
                ASSERT_EQ(actions.status, general.status) << what << ": " << actions.message;
                EXPECT_EQ(actions.message, general.message) << what;
                EXPECT_EQ(actions.budget, general.budget) << what;
                EXPECT_EQ(actions.inv.pc, general.inv.pc) << what;
                for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                    ASSERT_EQ(actions.inv.r[i], general.inv.r[i]) << what << " R" << i;
                for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
                    ASSERT_EQ(actions.inv.p[i], general.inv.p[i]) << what << " P" << i;
                for (uint32_t i = 0; i < 8; ++i)
                    EXPECT_EQ(actions.inv.forward[i], general.inv.forward[i]) << what << " forwarding register " << i;
                EXPECT_EQ(actions.outputs, general.outputs) << what;
                EXPECT_EQ(actions.handed, general.handed) << what;
            }
        }
    }
}

// Vertices side by side as lanes, their output writes each into its own
// outputs, the lanes that part at a branch going on as sets of their own:
// every vertex then taken on alone from where its lanes left it leaves the
// registers, predicates, outputs and memory, and the draw counts the
// instructions, that each vertex run alone from its first word leaves and
// counts. Programs marked "*" end in the lanes (every vertex done there).
TEST(SimEuInterp, VertexLanesGiveWhatEachVertexAloneGives) {
    const char* const programs[] = {
        // an output first, then a loop the lanes run together; a guarded
        // output under the entry predicate
        "*EMIT.rp3.output0 VS, R16\nMOVIMM R1, 5\nL:\nIADD R2, R2, R8\nFADD R3, R3, R17\nIADDI R1, R1, -1\n"
        "ICMPI_NE P2, R1, 0\n(P2) B VOID, L\n(P7) EMIT.output1 VS, R2\nEMIT.output2 VS, R3",
        // lanes that part at a guarded branch into two sets of their own,
        // each with a loop and its own outputs and stores
        "*SHLI R9, R8, 2\nICMPI_LT P1, R8, 4\n(P1) B VOID, LOW\nFADD R4, R16, R17\nMOVIMM R1, 3\nL:\n"
        "FMUL R4, R4, R16\nIADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n(P2) B VOID, L\nEMIT.rp1.output1 VS, R4\n"
        "STU R4, R9, U0\nB VOID, END\nLOW:\nEMIT.rp3.output0 VS, R16\nIADDI R5, R8, 9\nSTU R5, R9, U0\n"
        "EMIT.output2 VS, R5\nEND:\nMOV R6, R4",
        // a loop each vertex leaves after its own count, its outputs after
        "ICMPI_EQ P1, R8, 0\nIADDI R1, R8, 1\nMOVIMM R2, 0\nL:\nIADD R2, R2, R1\nIADDI R1, R1, -1\n"
        "ICMPI_NE P2, R1, 0\n(P2) B VOID, L\n(!P1) EMIT.output1 VS, R2\nEMIT.rp1.output2 VS, R16",
        // outputs from forwarding registers, predicates and constant words,
        // guarded runs, and a word the lanes leave to the vertices (a
        // barrier, which a vertex stops at)
        "ICMPI_NE P1, R8, 0\n(P1) IADDI R0, R16, 3\n(P1) FADD.sc SFWDD, R16, R17\n(P1) +RCP R5, SFWDD\n"
        "(P1) ICMPI_EQ P1, R8, 1\n(P1) +IADDI R1, R16, 4\n(!P1) IADDI R2, R17, 5\n(P1) EMIT.output1 VS, R4\n"
        "EMIT.output0 VS, CB[3]\nEMIT.output2 VS, P1\nSYNC\nEMIT.output0 VS, R0",
        // a position transform's multiply-accumulates, done in the lanes:
        // of constant words, negated and absolute, saturated, guarded, over
        // a denormal, -0, an infinity and a NaN
        "*MOVIMM R20, 1\nMOVIMM R21, 0x80000000\nMOVIMM R22, 0x7F800000\nMOVIMM R23, 0x7FC00001\n"
        "FMAC.rp3 R0, R16, CB[4]\nFMAC.rp1 R1, -R16, R20\n(P7) FMAC.rp1 R2, R22, R16\nFMAC R3, -|R17|, R21\n"
        "FMAC.sat.rp2 R4, R17, -R18\nFMAC.rp1 R5, R20, R20\nFMAC.rp1 R6, R23, R18\nFMAC.rp3 R7, R16, R17\n"
        "EMIT.rp3.output0 VS, R0\nEMIT.rp3.output1 VS, R4\nEMIT.output2 VS, R2",
    };
    constexpr uint32_t kVertices = 12;
    std::vector<uint32_t> constants(64);
    for (uint32_t i = 0; i < constants.size(); ++i) constants[i] = bits(0.5f * float(i) - 3.0f);
    struct Road {
        std::vector<EuInvocation> v;
        std::vector<std::vector<uint32_t>> outputs;
        std::vector<uint32_t> memory = std::vector<uint32_t>(kVertices, 99);
        std::vector<EuBuffer> uavs;
        uint64_t budget = 100000;
        std::vector<EuStatus> status;
        std::vector<bool> ended;  // done in the lanes, which hand back no registers then
    };
    for (const char* text : programs) {
        const bool ends = text[0] == '*';
        const std::string program = text + (ends ? 1 : 0);
        const std::vector<uint8_t> code = assemble(program);
        const std::shared_ptr<const simgpu::EuProgram> decoded =
            simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
        Road roads[2];
        for (uint32_t way = 0; way < 2; ++way) {
            Road& road = roads[way];
            road.uavs = {{reinterpret_cast<uint8_t*>(road.memory.data()), 4 * kVertices}};
            road.v.assign(kVertices, EuInvocation{simgpu::EuUnclearedRegisters{}});
            road.outputs.assign(kVertices, std::vector<uint32_t>(4 * 3, 0xDEAD));
            for (uint32_t l = 0; l < kVertices; ++l) {
                EuInvocation& v = road.v[l];
                // The inputs in R16-R19 and the vertex's place in R8, 24
                // registers cleared as a draw clears them.
                v.cleared = 24;
                std::memset(v.r, 0, 4 * 24);
                for (uint32_t i = 0; i < 4; ++i) v.r[16 + i] = bits(float(l) * 0.75f - float(i));
                v.r[8] = l;
                v.p[simgpu::kEuEntryPredicate] = l != 3;
            }
            EuGroupSetup g;
            g.code = code.data();
            g.codeWords = uint32_t(code.size() / 16);
            g.program = decoded.get();
            g.constants = constants.data();
            g.constantCount = uint32_t(constants.size());
            g.uavs = road.uavs.data();
            g.uavCount = 1;
            g.outputSlots = 3;
            if (way == 1) {
                std::vector<uint32_t*> outputs;
                for (std::vector<uint32_t>& o : road.outputs) outputs.push_back(o.data());
                simgpu::euRunVertexLanes(g, road.v.data(), outputs.data(), kVertices, road.budget);
                uint32_t done = 0;
                for (uint32_t l = 0; l < kVertices; ++l) {
                    done += road.v[l].done ? 1 : 0;
                    road.ended.push_back(road.v[l].done);
                }
                EXPECT_EQ(done == kVertices, ends) << program;
            }
            for (uint32_t l = 0; l < kVertices; ++l) {
                g.outputs = road.outputs[l].data();
                std::string message;
                road.status.push_back(road.v[l].done ? EuStatus::Ended
                                                     : simgpu::euRunInvocation(g, road.v[l], road.budget, message));
            }
        }
        const Road &alone = roads[0], &lanes = roads[1];
        EXPECT_EQ(lanes.status, alone.status) << program;
        EXPECT_EQ(lanes.budget, alone.budget) << program;
        EXPECT_EQ(lanes.memory, alone.memory) << program;
        EXPECT_EQ(lanes.outputs, alone.outputs) << program;
        for (uint32_t l = 0; l < kVertices && !ends; ++l) {
            if (lanes.ended[l]) continue;
            const EuInvocation &a = alone.v[l], &b = lanes.v[l];
            const uint32_t cleared = std::min(a.cleared, b.cleared);
            for (uint32_t i = 0; i < cleared; ++i) ASSERT_EQ(b.r[i], a.r[i]) << program << " vertex " << l << " R" << i;
            for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
                ASSERT_EQ(b.p[i], a.p[i]) << program << " vertex " << l << " P" << i;
        }
        EXPECT_NE(alone.outputs[1], std::vector<uint32_t>(4 * 3, 0xDEAD)) << program;
    }
}

// Vertices whose loops run different counts, with a branch in the body
// they part at by the count's parity: the lanes that part meet again at the
// loop's words (sets that parted in other batches of 16 among them), so all
// but a few vertices end in the lanes, each with the outputs and count it
// gives run alone; the few left go on alone from where their lanes stood.
TEST(SimEuInterp, VerticesOfLoopsOfDifferentCountsMeetAgainAsLanes) {
    const std::string program =
        "ANDI R1, R8, 15\nIADDI R1, R1, 1\nMOVIMM R2, 0\nL:\nANDI R3, R1, 1\nICMPI_EQ P1, R3, 0\n(P1) B VOID, EVEN\n"
        "IADD R2, R2, R8\nB VOID, NEXT\nEVEN:\nIADDI R2, R2, 3\nNEXT:\nIADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n"
        "(P2) B VOID, L\nEMIT.output1 VS, R2\nEMIT.rp1.output2 VS, R16";
    const std::vector<uint8_t> code = assemble(program);
    const std::shared_ptr<const simgpu::EuProgram> decoded =
        simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
    for (const uint32_t vertices : {64u, 150u}) {
        std::vector<std::vector<uint32_t>> outputs[2];
        uint64_t budgets[2] = {1000000, 1000000};
        uint32_t alone = 0;
        for (uint32_t way = 0; way < 2; ++way) {
            std::vector<EuInvocation> v(vertices, EuInvocation{simgpu::EuUnclearedRegisters{}});
            outputs[way].assign(vertices, std::vector<uint32_t>(4 * 3, 0xDEAD));
            for (uint32_t l = 0; l < vertices; ++l) {
                v[l].cleared = 24;
                std::memset(v[l].r, 0, 4 * 24);
                // Counts out of order, so that neighbours leave the loop apart.
                v[l].r[8] = (l * 7) % 61;
                v[l].r[16] = bits(float(l) * 0.25f);
                v[l].p[simgpu::kEuEntryPredicate] = true;
            }
            EuGroupSetup g;
            g.code = code.data();
            g.codeWords = uint32_t(code.size() / 16);
            g.program = decoded.get();
            g.outputSlots = 3;
            if (way == 1) {
                std::vector<uint32_t*> out;
                for (std::vector<uint32_t>& o : outputs[way]) out.push_back(o.data());
                simgpu::euRunVertexLanes(g, v.data(), out.data(), vertices, budgets[way]);
            }
            for (uint32_t l = 0; l < vertices; ++l) {
                if (way == 1 && !v[l].done) ++alone;
                g.outputs = outputs[way][l].data();
                std::string message;
                const EuStatus s =
                    v[l].done ? EuStatus::Ended : simgpu::euRunInvocation(g, v[l], budgets[way], message);
                ASSERT_EQ(s, EuStatus::Ended) << message;
            }
        }
        EXPECT_EQ(outputs[1], outputs[0]) << vertices;
        EXPECT_EQ(budgets[1], budgets[0]) << vertices;
        // Sets of fewer than four lanes go on alone: at most three at the
        // loop's head and three in each side of its branch.
        EXPECT_LE(alone, 9u) << vertices;
    }
}

// Float moves of vertices side by side as lanes, four lanes at a time,
// give each vertex's own bits alone: saturated, negated, absolute and plain
// moves of the zeros, NaNs (quiet, signalling, negative), denormals, the
// infinities and the values about 0 and 1. The first three groups of four
// lanes hold no NaN in R16, the last all of them.
TEST(SimEuInterp, FloatMovesAsLanesGiveEachVertexsBitsAlone) {
    constexpr uint32_t kVertices = 16;
    const uint32_t kEdges[kVertices] = {0x00000000, 0x80000000, bits(0.5f), bits(-0.5f), bits(1.0f), bits(1.5f),
                                        0x7F800000, 0xFF800000, 0x00000001, 0x80000001,  0x3F7FFFFF, bits(-2.0f),
                                        0x7FC00000, 0x7F800001, 0xFFC00001, 0x3F800001};
    const std::string program =
        "FMOV.sat R4, R16\nFMOV.sat.rp1 R5, -R17\nFMOV R7, R18\nFMOV.sat R8, |R19|\nFMOV R9, -R16\n"
        "FMOV.sat R10, R18\nEMIT.rp3.output0 VS, R4\nEMIT.rp3.output1 VS, R8";
    const std::vector<uint8_t> code = assemble(program);
    const std::shared_ptr<const simgpu::EuProgram> decoded =
        simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
    std::vector<std::vector<uint32_t>> outputs[2];
    for (uint32_t way = 0; way < 2; ++way) {
        std::vector<EuInvocation> v(kVertices, EuInvocation{simgpu::EuUnclearedRegisters{}});
        outputs[way].assign(kVertices, std::vector<uint32_t>(4 * 2, 0xDEAD));
        for (uint32_t l = 0; l < kVertices; ++l) {
            v[l].cleared = 24;
            std::memset(v[l].r, 0, 4 * 24);
            v[l].r[16] = kEdges[l];
            v[l].r[17] = kEdges[(l + 4) % kVertices];
            v[l].r[18] = kEdges[kVertices - 1 - l];
            v[l].r[19] = kEdges[(l + 9) % kVertices];
            v[l].p[simgpu::kEuEntryPredicate] = true;
        }
        EuGroupSetup g;
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        g.program = decoded.get();
        g.outputSlots = 2;
        uint64_t budget = 10000;
        if (way == 1) {
            std::vector<uint32_t*> out;
            for (std::vector<uint32_t>& o : outputs[way]) out.push_back(o.data());
            simgpu::euRunVertexLanes(g, v.data(), out.data(), kVertices, budget);
            for (uint32_t l = 0; l < kVertices; ++l) ASSERT_TRUE(v[l].done) << "vertex " << l << " ran as lanes";
            continue;
        }
        for (uint32_t l = 0; l < kVertices; ++l) {
            g.outputs = outputs[way][l].data();
            std::string message;
            ASSERT_EQ(simgpu::euRunInvocation(g, v[l], budget, message), EuStatus::Ended) << message;
        }
    }
    for (uint32_t l = 0; l < kVertices; ++l)
        for (uint32_t c = 0; c < 8; ++c)
            EXPECT_EQ(outputs[1][l][c], outputs[0][l][c])
                << "vertex " << l << " component " << c << std::hex << " of " << kEdges[l];
    // The bounds themselves: 1.5 to 1, -0.5 to 0, a plain move of a
    // signalling NaN keeps its bits.
    EXPECT_EQ(outputs[0][5][0], bits(1.0f));
    EXPECT_EQ(outputs[0][3][0], bits(0.0f));
    EXPECT_EQ(outputs[0][2][3], 0x7F800001u);
}

// Quads whose lanes end together leave their colours in their outputs, and
// lanes that ran nothing (the general path only) hand back fresh
// invocations. The code is what the back end compiles for an ARB program
// that moves the colour input (R0-R3) to the result, over 1 / w (R7).
TEST(SimEuInterp, PixelLanesThatEndTogetherEmitTheirColours) {
    EuRun r("");
    const auto* bytes = reinterpret_cast<const uint8_t*>(kPassColour);
    r.code.assign(bytes, bytes + sizeof kPassColour);
    r.setup();
    r.g.quadSampling = true;
    const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
    r.g.program = decoded.get();
    const auto lanes = std::make_unique<simgpu::EuPixelLanes>();
    constexpr uint32_t kQuads = 2, kRegisters = 8;
    const auto colour = [](uint32_t l, uint32_t c) { return float(l) * 0.25f - float(c); };
    simgpu::EuPixelOutputs out[4 * kQuads];
    const auto fill = [&]() {
        for (uint32_t l = 0; l < 4 * kQuads; ++l) {
            for (uint32_t k = 0; k < kRegisters; ++k) lanes->row(k)[l] = 0;
            for (uint32_t c = 0; c < 4; ++c) lanes->row(c)[l] = bits(colour(l, c));
            lanes->row(7)[l] = bits(1.0f);
            lanes->pixels[l] = &out[l];
            out[l] = simgpu::EuPixelOutputs();
        }
    };
    fill();
    const uint64_t before = r.budget;
    ASSERT_TRUE(simgpu::euRunPixelLanes(r.g, *lanes, kQuads, kRegisters, r.budget)) << "straight code ends together";
    EXPECT_EQ(before - r.budget, 4 * kQuads * 11) << "each lane counts every word";
    for (uint32_t l = 0; l < 4 * kQuads; ++l) {
        EXPECT_EQ(out[l].written[0], 0xF) << "pixel " << l;
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(out[l].colour[0][c], bits(colour(l, c))) << "pixel " << l;
    }
    // The general path only: nothing runs as lanes.
    r.g.generalPathOnly = true;
    fill();
    ASSERT_FALSE(simgpu::euRunPixelLanes(r.g, *lanes, kQuads, kRegisters, r.budget));
    for (uint32_t l = 0; l < 4 * kQuads; ++l) {
        EuInvocation v{simgpu::EuUnclearedRegisters{}};
        v.pixel = &out[l];
        v.quadLane = l & 3;
        simgpu::euTakePixelLane(*lanes, l, v);
        EXPECT_EQ(v.pc, 0u);
        EXPECT_FALSE(v.lastWrittenKept) << "a fresh invocation";
        EXPECT_TRUE(v.p[simgpu::kEuEntryPredicate]);
        ASSERT_EQ(simgpu::euRunInvocation(r.g, v, r.budget, r.message), EuStatus::Ended) << r.message;
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(out[l].colour[0][c], bits(colour(l, c))) << "pixel " << l;
    }
}

// Quads of a draw that a memory of the quads run before answers leave what
// they leave run: sets of quads (some alike, some not, helpers among them)
// through code that loops on a vote, parts at a branch, reads its quad's
// neighbours, discards or emits colours, each set run as the raster runs it
// (lanes, then the invocations of quads that parted), with the memory and
// without: the same outputs and the same instructions counted set by set.
TEST(SimEuInterp, RememberedQuadsGiveWhatTheirRunGives) {
    const struct {
        const char* program;  // null: the pass-colour code
        bool remembers;       // some quad takes remembered outputs
    } cases[] = {
        {"MOVIMM R1, 0\nLOOP:\nICMPI_NE P1, R0, 0\n(P1) IADD R1, R1, R0\n(P1) IADDI R0, R0, -1\n"
         "ICMPI_NE R2, R0, 0\nIFANY R2, LOOP\nEMITALPHA R1\nEMITZ R4",
         true},
        // lanes of one quad loop apart: the quads part at the branch
        {"MOVIMM R1, 0\nLOOP:\nIADD R1, R1, R4\nIADDI R0, R0, -1\nICMPI_NE R2, R0, 0\nB R2, LOOP\n"
         "EMITALPHA R1",
         true},
        {"ICMPI_NE P1, R0, 2\nIFALL !P1, SKIP\nIADDI R4, R4, 5\nSKIP:\nEMITALPHA R4", true},
        {"DEALI R5, R4, Lane_245, SS_228\nFADD R6, R5, R4\nEMITALPHA R6\nEMITSTL R5", true},
        {"ICMPI_EQ P1, R0, 3\n(P1) EMITMSK R7\nEMITALPHA R4", true},
        {nullptr, true},
    };
    constexpr uint32_t kRegisters = 8, kLanes = simgpu::EuPixelLanes::kLanes;
    // Each quad one of five: its lanes' R0 (loop count), R4, helpers.
    const auto fillQuad = [](simgpu::EuPixelLanes& pl, uint32_t q, uint32_t kind) {
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t l = 4 * q + j;
            for (uint32_t k = 0; k < kRegisters; ++k) pl.row(k)[l] = 0;
            pl.row(0)[l] = kind < 3 ? kind + 1 : kind == 3 ? 1 + (j & 1) : 2;
            pl.row(4)[l] = bits(0.5f * float(kind + 1) + 0.25f * float(j));
            for (uint32_t c = 0; c < 4; ++c) pl.row(c)[l] = c == 0 ? pl.row(0)[l] : bits(float(kind) - float(c + j));
            pl.row(7)[l] = kind == 2 ? 0 : bits(1.0f);
            pl.helper[l] = kind == 4 && (j == 1 || j == 2);
        }
    };
    const std::vector<std::vector<uint32_t>> sets = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 2}, {1, 1, 1, 1},
                                                     {3, 0, 4, 1}, {4, 4},       {0, 3, 3, 0}, {2},
                                                     {2, 2, 2, 0}, {1, 4, 1, 4}, {3, 3, 3, 3}, {0, 1, 2, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program ? c.program : "pass colour");
        EuRun r(c.program ? c.program : "");
        if (!c.program) {
            const auto* words = reinterpret_cast<const uint8_t*>(kPassColour);
            r.code.assign(words, words + sizeof kPassColour);
        }
        r.setup();
        r.g.quadSampling = true;
        const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
        r.g.program = decoded.get();
        std::vector<std::vector<simgpu::EuPixelOutputs>> out(2);
        uint64_t budget[2] = {1000000, 1000000};
        std::vector<uint64_t> left[2];
        const auto lanes = std::make_unique<simgpu::EuPixelLanes[]>(2);
        simgpu::euPixelLanesRemember(lanes[1]);
        for (int way = 0; way < 2; ++way) {
            simgpu::EuPixelLanes& pl = lanes[way];
            out[way].resize(kLanes * sets.size());
            for (size_t s = 0; s < sets.size(); ++s) {
                const uint32_t quads = uint32_t(sets[s].size());
                simgpu::EuPixelOutputs* const o = out[way].data() + kLanes * s;
                for (uint32_t q = 0; q < quads; ++q) fillQuad(pl, q, sets[s][q]);
                for (uint32_t l = 0; l < 4 * quads; ++l) pl.pixels[l] = &o[l];
                uint8_t helper[kLanes];
                std::memcpy(helper, pl.helper, sizeof helper);
                if (!simgpu::euRunPixelLanes(r.g, pl, quads, kRegisters, budget[way])) {
                    std::vector<EuInvocation> quad(4 * quads, EuInvocation(simgpu::EuUnclearedRegisters{}));
                    for (uint32_t l = 0; l < 4 * quads; ++l) {
                        quad[l].pixel = &o[l];
                        quad[l].helper = helper[l] != 0;
                        quad[l].quadLane = l & 3;
                        simgpu::euTakePixelLane(pl, l, quad[l]);
                    }
                    for (uint32_t q = 0; q < quads; ++q) {
                        if (quads > 1) simgpu::euRunQuadLanes(r.g, quad.data() + 4 * q, budget[way]);
                        ASSERT_EQ(finishQuad(r.g, quad.data() + 4 * q, budget[way], r.message), EuStatus::Ended)
                            << r.message;
                    }
                }
                left[way].push_back(budget[way]);
            }
        }
        EXPECT_EQ(simgpu::euPixelLanesRemembered(lanes[1]) > 0, c.remembers);
        EXPECT_EQ(simgpu::euPixelLanesRemembered(lanes[0]), 0u);
        for (size_t s = 0; s < sets.size(); ++s) {
            EXPECT_EQ(left[1][s], left[0][s]) << "instructions counted to set " << s;
            for (uint32_t l = 0; l < 4 * sets[s].size(); ++l) {
                const simgpu::EuPixelOutputs &a = out[0][kLanes * s + l], &b = out[1][kLanes * s + l];
                const std::string at = "set " + std::to_string(s) + " pixel " + std::to_string(l);
                for (uint32_t t = 0; t < 8; ++t) {
                    EXPECT_EQ(b.written[t], a.written[t]) << at;
                    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(b.colour[t][k], a.colour[t][k]) << at;
                }
                EXPECT_EQ(b.alphaWritten, a.alphaWritten) << at;
                EXPECT_EQ(b.alpha, a.alpha) << at;
                EXPECT_EQ(b.depthWritten, a.depthWritten) << at;
                EXPECT_EQ(b.depth, a.depth) << at;
                EXPECT_EQ(b.stencilWritten, a.stencilWritten) << at;
                EXPECT_EQ(b.stencil, a.stencil) << at;
                EXPECT_EQ(b.coverageWritten, a.coverageWritten) << at;
                EXPECT_EQ(b.coverage, a.coverage) << at;
                EXPECT_EQ(b.discarded, a.discarded) << at;
            }
        }
    }
}

// Code that reads more than its registers (a system value, memory) is run
// every time: the memory finds nothing.
TEST(SimEuInterp, QuadsOfCodeThatReadsMoreThanRegistersAreNotRemembered) {
    for (const char* program : {"ILD_SGV R0, CS, LocalID\nEMITALPHA R0", "ENUM R0, 0\nEMITALPHA R0"}) {
        SCOPED_TRACE(program);
        EuRun r(program);
        r.setup();
        r.g.quadSampling = true;
        const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
        r.g.program = decoded.get();
        const auto pl = std::make_unique<simgpu::EuPixelLanes>();
        simgpu::euPixelLanesRemember(*pl);
        simgpu::EuPixelOutputs out[4];
        for (int run = 0; run < 3; ++run) {
            for (uint32_t l = 0; l < 4; ++l) {
                for (uint32_t k = 0; k < 4; ++k) pl->row(k)[l] = 0;
                pl->pixels[l] = &out[l];
            }
            simgpu::euRunPixelLanes(r.g, *pl, 1, 4, r.budget);
        }
        EXPECT_EQ(simgpu::euPixelLanesRemembered(*pl), 0u);
    }
}

// The registers code may read before writing them, found along its
// straight words to their end: a register written first is not among them
// (nor one read only after an unguarded JUMP), a guarded write leaves it
// read, and code that may branch or holds a word of the general path may
// read every one.
TEST(SimEuInterp, RegistersReadBeforeTheyAreWrittenAreFoundAlongStraightCode) {
    struct Case {
        const char* program;
        std::vector<uint32_t> read;  // of R0-R15; every register where empty and `every`
        bool every;
    };
    const Case cases[] = {
        {"MOVIMM R0, 5\nFADD R1, R0, R2\nEMITALPHA R1", {2}, false},
        {"FADD R1, R0, R2\nMOVIMM R0, 5\nEMITALPHA R0", {0, 2}, false},
        // the repeat writes R4-R7, reads R8-R9 and CB[2]-CB[3]
        {"MOV.rp3 R4, CB[2]\nFADD.rp1 R12, R8, R5\nEMITALPHA R13", {8, 9}, false},
        {"ICMPI_EQ P1, R2, 3\n(P1) MOVIMM R0, 1\nEMITALPHA R0", {0, 2}, false},
        {"MOVIMM R0, 1\nEMITALPHA R0\nJUMP\nEMITALPHA R5", {}, false},
        {"ICMPI_EQ P1, R2, 3\n(P1) JUMP\nEMITALPHA R5", {}, true},
        {"MOVIMM R1, 0\nLOOP:\nIADD R1, R1, R4\nIADDI R0, R0, -1\nICMPI_NE R2, R0, 0\nB R2, LOOP\nEMITALPHA R1",
         {},
         true},
        {"MOVIMM R4, 2\nDEALI R5, R4, Lane_245, SS_228\nEMITALPHA R5", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EuRun r(c.program);
        r.setup();
        const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
        for (uint32_t k = 0; k < simgpu::kEuCommonRegisters; ++k) {
            const bool expected = c.every || std::count(c.read.begin(), c.read.end(), k) != 0;
            EXPECT_EQ(simgpu::euProgramMayReadAtEntry(*decoded, k), expected) << "R" << k;
        }
    }
}

// Quads apart only in registers their code writes before reading (the
// window position loaded for code that never reads it) leave the same
// outputs and count: after the first the memory gives them. Code reading
// those registers runs every one.
TEST(SimEuInterp, QuadsApartOnlyInRegistersTheirCodeNeverReadsAreRemembered) {
    struct Case {
        const char* program;
        uint64_t remembered;
    };
    constexpr uint32_t kRuns = 6;
    for (const Case& c : {Case{"MOVIMM R0, 0x3F800000\nMOVIMM R1, 0\nMOVIMM R2, 0\nMOVIMM R3, 0x3F800000\n"
                               "FADD R5, R0, R4\nFMUL R6, R5, R3\nEMITALPHA R6",
                               kRuns - 1},
                          Case{"FADD R5, R1, R4\nEMITALPHA R5", 0}}) {
        SCOPED_TRACE(c.program);
        EuRun r(c.program);
        r.setup();
        r.g.quadSampling = true;
        const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
        r.g.program = decoded.get();
        const auto lanes = std::make_unique<simgpu::EuPixelLanes[]>(2);
        simgpu::euPixelLanesRemember(lanes[1]);
        simgpu::EuPixelOutputs out[2][kRuns][4];
        uint64_t budget[2] = {100000, 100000};
        for (int way = 0; way < 2; ++way) {
            simgpu::EuPixelLanes& pl = lanes[way];
            for (uint32_t run = 0; run < kRuns; ++run) {
                for (uint32_t l = 0; l < 4; ++l) {
                    // R0-R3 differ at every run, R4 the same.
                    for (uint32_t k = 0; k < 4; ++k) pl.row(k)[l] = bits(float(run * 16 + l * 4 + k) + 0.5f);
                    pl.row(4)[l] = bits(0.25f * float(l));
                    pl.helper[l] = l == 3;
                    pl.pixels[l] = &out[way][run][l];
                }
                ASSERT_TRUE(simgpu::euRunPixelLanes(r.g, pl, 1, 8, budget[way]));
            }
        }
        EXPECT_EQ(simgpu::euPixelLanesRemembered(lanes[1]), c.remembered);
        EXPECT_EQ(budget[1], budget[0]) << "the instructions counted";
        for (uint32_t run = 0; run < kRuns; ++run)
            for (uint32_t l = 0; l < 4; ++l) {
                EXPECT_TRUE(out[1][run][l].alphaWritten);
                EXPECT_EQ(out[1][run][l].alpha, out[0][run][l].alpha) << "run " << run << " pixel " << l;
            }
        // What the first program gives: (1 + R4) * 1.
        if (c.remembered) {
            for (uint32_t l = 0; l < 4; ++l) EXPECT_EQ(out[1][kRuns - 1][l].alpha, bits(1.0f + 0.25f * float(l)));
        }
    }
}

// A pixel's depth, stencil reference, alpha and sample mask emits
// (predicated too, and in words combined with the arithmetic before them,
// reading what it forwards or the predicate it sets) leave the same outputs on the general path, in
// the decoded forms of one invocation and as the lanes of two quads.
TEST(SimEuInterp, DepthStencilAlphaAndMaskEmitsOfEveryRoadAgree) {
    const std::vector<uint8_t> code = paired(
        "FADD R0, R16, R17\nEMITZ R0\nICMPI_NE P1, R8, 0\n(P1) EMITSTL R8\n(!P1) EMITZ R17\nEMITALPHA R16\n"
        "FMUL R199, R16, R17\n&EMITALPHA R199\nIADD R2, R8, R8\n&EMITSTL R2\n(P1) EMITMSK R9\n"
        "IADD R3, R9, R8\n&EMITMSK R3\nICMPI_EQ P2, R8, 1\n&(P2) EMITSTL R17");
    constexpr uint32_t kPixels = 8;
    const auto give = [](uint32_t l, uint32_t* r, size_t stride) {
        r[16 * stride] = bits(float(l) * 0.125f);
        r[17 * stride] = bits(0.5f - float(l));
        r[8 * stride] = l % 3;
        r[9 * stride] = l % 4 ? 0x5u << (l % 4) : 0;
    };
    simgpu::EuPixelOutputs out[3][kPixels];
    for (int way = 0; way < 2; ++way)
        for (uint32_t l = 0; l < kPixels; ++l) {
            EuRun r("");
            r.code = code;
            r.setup();
            r.g.quadSampling = true;
            r.g.generalPathOnly = way == 0;
            give(l, r.inv.r, 1);
            r.inv.pixel = &out[way][l];
            ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        }
    EuRun r("");
    r.code = code;
    r.setup();
    r.g.quadSampling = true;
    const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
    r.g.program = decoded.get();
    const auto lanes = std::make_unique<simgpu::EuPixelLanes>();
    for (uint32_t l = 0; l < kPixels; ++l) {
        for (uint32_t k = 0; k < 18; ++k) lanes->row(k)[l] = 0;
        give(l, lanes->row(0) + l, simgpu::EuPixelLanes::kLanes);
        lanes->pixels[l] = &out[2][l];
    }
    ASSERT_TRUE(simgpu::euRunPixelLanes(r.g, *lanes, kPixels / 4, 18, r.budget)) << "the lanes run every emit";
    for (int way = 1; way < 3; ++way)
        for (uint32_t l = 0; l < kPixels; ++l) {
            const simgpu::EuPixelOutputs &a = out[0][l], &b = out[way][l];
            EXPECT_TRUE(a.depthWritten && a.alphaWritten);
            EXPECT_EQ(b.depthWritten, a.depthWritten) << way << " pixel " << l;
            EXPECT_EQ(b.depth, a.depth) << way << " pixel " << l;
            EXPECT_EQ(b.stencilWritten, a.stencilWritten) << way << " pixel " << l;
            EXPECT_EQ(b.stencil, a.stencil) << way << " pixel " << l;
            EXPECT_EQ(b.alphaWritten, a.alphaWritten) << way << " pixel " << l;
            EXPECT_EQ(b.alpha, a.alpha) << way << " pixel " << l;
            EXPECT_EQ(b.coverageWritten, a.coverageWritten) << way << " pixel " << l;
            EXPECT_EQ(b.coverage, a.coverage) << way << " pixel " << l;
            EXPECT_EQ(b.discarded, a.discarded) << way << " pixel " << l;
        }
    // The general path's own outputs: the sum, or R17 where P1 is clear;
    // the product forwarded, and the last reference.
    for (uint32_t l = 0; l < kPixels; ++l) {
        EXPECT_EQ(out[0][l].depth, l % 3 ? bits(float(l) * 0.125f + (0.5f - float(l))) : bits(0.5f - float(l)));
        EXPECT_EQ(out[0][l].alpha, bits(float(l) * 0.125f * (0.5f - float(l))));
        EXPECT_TRUE(out[0][l].stencilWritten);
        EXPECT_EQ(out[0][l].stencil, l % 3 == 1 ? bits(0.5f - float(l)) : 2 * (l % 3));
        // The last mask is kept; a pixel is discarded once a mask it took
        // (under P1 or the sum's) kept no sample.
        const uint32_t mask = l % 4 ? 0x5u << (l % 4) : 0;
        EXPECT_TRUE(out[0][l].coverageWritten);
        EXPECT_EQ(out[0][l].coverage, mask + l % 3);
        EXPECT_EQ(out[0][l].discarded, (l % 3 && !mask) || !(mask + l % 3));
    }
}

// Quads side by side run a word that loads or stores as the lanes of one
// quad do, each lane's access in lane order: a count every pixel reads and
// writes back one higher (the lanes read it together) ends once higher for
// all the quads, where quad after quad leaves it once a quad higher.
TEST(SimEuInterp, QuadsSideBySideRunMemoryWordsTogether) {
    constexpr uint32_t kQuads = simgpu::kEuQuadsTogether;
    uint32_t counts[2] = {};
    for (int way = 0; way < 2; ++way) {
        uint32_t count = 0;
        EuRun r("MOVIMM R9, 0\nMOVIMM R4, 3\nLDU R3, R9, U0, uint32\nIADDI R3, R3, 1\nSTU R3, R9, U0\nIADD R5, R4, R3");
        r.uavs = {{reinterpret_cast<uint8_t*>(&count), 4}};
        r.setup();
        r.g.quadSampling = true;
        const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
        r.g.program = program.get();
        EuInvocation many[4 * kQuads];
        simgpu::EuPixelOutputs out[4 * kQuads];
        for (uint32_t k = 0; k < 4 * kQuads; ++k) {
            many[k].pixel = &out[k];
            many[k].quadLane = k & 3;
        }
        if (way == 1) simgpu::euRunQuadLanes(r.g, many, kQuads, r.budget);
        for (uint32_t q = 0; q < kQuads; ++q) {
            EuInvocation* quad = many + 4 * q;
            simgpu::euRunQuadLanes(r.g, quad, r.budget);
            ASSERT_EQ(finishQuad(r.g, quad, r.budget, r.message), EuStatus::Ended) << r.message;
        }
        counts[way] = count;
    }
    EXPECT_EQ(counts[0], kQuads) << "each quad's lanes read the count together";
    EXPECT_EQ(counts[1], 1u) << "the quads' lanes read the count together";
}

// Samples of a quad's pixels in their decoded form against the general
// path: alone and in a word after an ALU instruction that writes their
// coordinates, with several parameters and results, under a predicate,
// then used. The quad runs as the raster runs it (side by side while the
// lanes stay together, each to its next sample, the results given, then
// side by side again from the sample); the requests, the registers and the
// instructions counted are the same.
TEST(SimEuInterp, DecodedSamplesGiveWhatTheGeneralPathGives) {
    const char* const programs[] = {
        "FMUL R0, R16, R17\n&SAMPLE R4.xyzw, R0, T0, S0, COORD0\nFADD R8, R4, R7",
        "FADD.rp1 R0, R16, R18\nSAMPLE_L R4.xyz, R0, T3, S1, COORD2\nFMUL R9, R5, R6\nSAMPLE R10.xy, R4, T1, S2, "
        "COORD1",
        "ICMPI_GT P1, R150, 0\n(P1) SAMPLE R4.xyzw, R16, T2, S0, COORD1\nIADD R9, R4, R5\nB R150, "
        "LAST\nNOP\nLAST:\nNOP",
        "SAMPLE_LD R4.xyzw, R16, T0, S0, COORD1\nSAMPLE_LZ R8.xyzw, R4, T0, S0, COORD1",
    };
    struct Texels : simgpu::EuTextureUnit {
        std::vector<std::string> asked;
        bool sample(const simgpu::EuSampleRequest& q, uint32_t out[4], std::string&) override {
            std::string line = std::to_string(q.kind) + " " + std::to_string(q.texture) + " " +
                               std::to_string(q.sampler) + " " + std::to_string(q.count) + ":";
            uint32_t h = 17;
            for (uint32_t k = 0; k < q.count; ++k) {
                line += " " + std::to_string(q.params[k]);
                h = h * 31 + q.params[k];
            }
            asked.push_back(line);
            for (uint32_t c = 0; c < 4; ++c) out[c] = h + c * 0x9E3779B9u + q.texture;
            return true;
        }
    };
    for (const char* program : programs) {
        EuInvocation quads[2][4];
        simgpu::EuPixelOutputs out[2][4];
        Texels texels[2];
        uint64_t left[2];
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            // A branch at the end parts the lanes, which then hand their
            // registers back.
            r.code = paired(std::string(program) + "\nB R150, PARTED\nNOP\nPARTED:\nNOP");
            r.setup();
            r.g.quadSampling = true;
            r.g.textures = &texels[way];
            r.g.generalPathOnly = way == 0;
            const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = decoded.get();
            EuInvocation* quad = quads[way];
            for (uint32_t k = 0; k < 4; ++k) {
                for (uint32_t i = 0; i < 4; ++i) quad[k].r[16 + i] = 0x40 * (k + 1) + i;
                quad[k].r[150] = k & 1;
                quad[k].pixel = &out[way][k];
                quad[k].quadLane = k;
            }
            simgpu::euRunQuadLanes(r.g, quad, r.budget);
            for (bool waiting = true; waiting;) {
                for (uint32_t k = 0; k < 4; ++k) {
                    if (quad[k].done) continue;
                    ASSERT_NE(simgpu::euRunInvocation(r.g, quad[k], r.budget, r.message), EuStatus::Stopped)
                        << program << ": " << r.message;
                }
                waiting = false;
                for (uint32_t k = 0; k < 4; ++k) {
                    if (!quad[k].samplePending) continue;
                    std::string why;
                    ASSERT_TRUE(texels[way].sample(quad[k].sample, quad[k].sampleResult, why));
                    quad[k].samplePending = false;
                    quad[k].sampleReady = true;
                    waiting = true;
                }
                if (waiting) simgpu::euRunQuadLanes(r.g, quad, r.budget);
            }
            left[way] = r.budget;
        }
        EXPECT_EQ(texels[1].asked, texels[0].asked) << program;
        EXPECT_FALSE(texels[0].asked.empty()) << program;
        EXPECT_EQ(left[1], left[0]) << program;
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                ASSERT_EQ(quads[1][k].r[i], quads[0][k].r[i]) << program << " pixel " << k << " R" << i;
    }
}

// A quad whose four pixels reach a sample together takes it as lanes, the
// texture unit asked from the lanes; against the general path, where each
// pixel waits at it alone and is given its result with the differences to
// its neighbours as the raster gives them (lanes 0 and 1 the upper row, 0
// and 2 the left column). The requests, differences included, their order,
// the registers and the instructions counted are the same. A sample the unit
// refuses stops the quad with the unit's message either way, the word's
// first instruction (which writes its own source) run once. A sample no
// pixel's guard lets through asks nothing. A sample whose guard its own word
// sets first (the compare of an unrolled loop's count) reads the guard so
// set; where the pixels' guards then differ, or the unit refuses, the word
// goes back to the invocations with its predicates as they were (the XORI
// would flip them twice). The quad's lanes ask the unit as many times as
// the row says (each time for the four lanes together).
TEST(SimEuInterp, SamplesTakenAsLanesGiveWhatEachPixelAskedAloneGives) {
    const struct {
        const char* program;
        uint32_t lanesAsked;
    } rows[] = {
        {"FMUL R0, R16, R17\n&SAMPLE R4.xyzw, R0, T0, S0, COORD1\nFADD R8, R4, R7", 1},
        {"FADD.rp1 R0, R16, R18\nSAMPLE_L R4.xyz, R0, T1, S1, COORD2\nFMUL R9, R5, R6\nSAMPLE R10.xy, R4, T1, S2, "
         "COORD1",
         2},
        {"ICMPI_GT P1, R16, 0\n(P1) SAMPLE R4.xyzw, R16, T2, S0, COORD1\nIADD R9, R4, R5", 1},
        {"MOV R20, R16\nFMUL R16, R16, R17\n&SAMPLE R4.xyzw, R16, T3, S0, COORD1\nFADD R8, R4, R7", 1},
        // a guarded sample closing a word that no pixel's guard lets
        // through: the word's first instruction alone, counted once
        {"ICMPI_LT P1, R16, 0\nFADD R0, R16, R17\n&(P1) SAMPLE R4.xyzw, R0, T0, S0, COORD1\nFMUL R8, R0, R5\n"
         "SAMPLE R10.xy, R0, T1, S0, COORD1",
         1},
        // the guard set in the sample's word, every pixel through
        {"ICMPI_GT P1, R16, 0\n&(P1) SAMPLE R4.xyzw, R16, T2, S0, COORD1\nIADD R9, R4, R5", 1},
        // ... no pixel through: the compare alone, then the next sample
        {"ICMPI_LT P1, R16, 0\n&(P1) SAMPLE R4.xyzw, R16, T0, S0, COORD1\nFMUL R8, R4, R5\n"
         "SAMPLE R10.xy, R16, T1, S0, COORD1",
         1},
        // ... the odd pixels through: the invocations from the word's start
        {"ICMPI_EQ P1, R150, 0\nXORI P1, P1, 1\n&(P1) SAMPLE R4.xyzw, R16, T0, S0, COORD1\nIADD R9, R4, R5", 0},
        // ... every pixel through, the unit refusing: the same
        {"ICMPI_EQ P1, R150, 7\nXORI P1, P1, 1\n&(P1) SAMPLE R4.xyzw, R16, T3, S0, COORD1\nIADD R9, R4, R5", 1},
    };
    struct Texels : simgpu::EuTextureUnit {
        std::vector<std::string> asked;
        uint32_t lanesAsked = 0;
        bool sampleLanes(const simgpu::EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t (*out)[4],
                         std::string& why) override {
            ++lanesAsked;
            return EuTextureUnit::sampleLanes(shape, params, n, out, why);
        }
        bool sample(const simgpu::EuSampleRequest& q, uint32_t out[4], std::string& message) override {
            std::string line = std::to_string(q.kind) + " " + std::to_string(q.texture) + " " +
                               std::to_string(q.sampler) + " " + std::to_string(q.count) + ":";
            uint32_t h = 17;
            for (uint32_t k = 0; k < q.count; ++k) {
                line += " " + std::to_string(q.params[k]);
                h = h * 31 + q.params[k];
            }
            for (uint32_t c = 0; c < 4; ++c) line += " " + std::to_string(q.ddx[c]) + "/" + std::to_string(q.ddy[c]);
            asked.push_back(line);
            if (q.texture == 3) {
                message = "texture 3 refused";
                return false;
            }
            for (uint32_t c = 0; c < 4; ++c) out[c] = h + c * 0x9E3779B9u + q.texture;
            return true;
        }
    };
    using simgpu::asBits;
    using simgpu::asFloat;
    const auto differences = [](const EuInvocation* inv, uint32_t k) {
        // From the pixel to the other of its row and of its column.
        simgpu::EuSampleRequest q = inv[k].sample;
        for (uint32_t c = 0; c < 4; ++c) {
            const float own = asFloat(inv[k].sample.params[c]);
            q.ddx[c] = asFloat(inv[k ^ 1].sample.params[c]) - own;
            q.ddy[c] = asFloat(inv[k ^ 2].sample.params[c]) - own;
        }
        return q;
    };
    for (const auto& row : rows) {
        const char* const program = row.program;
        EuInvocation quads[2][4];
        simgpu::EuPixelOutputs out[2][4];
        Texels texels[2];
        uint64_t left[2];
        std::string stopped[2];
        for (int way = 0; way < 2; ++way) {
            EuRun r("");
            r.code = paired(std::string(program) + "\nB R150, PARTED\nNOP\nPARTED:\nNOP");
            r.setup();
            r.g.quadSampling = true;
            r.g.textures = &texels[way];
            r.g.generalPathOnly = way == 0;
            const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = decoded.get();
            EuInvocation* quad = quads[way];
            for (uint32_t k = 0; k < 4; ++k) {
                // Coordinates that differ along x and y by other steps.
                for (uint32_t i = 0; i < 4; ++i)
                    quad[k].r[16 + i] = asBits(1.0f + float(k & 1) * 0.25f + float(k >> 1) * 4.0f + float(i));
                quad[k].r[150] = k & 1;
                quad[k].pixel = &out[way][k];
                quad[k].quadLane = k;
            }
            simgpu::euRunQuadLanes(r.g, quad, r.budget);
            for (bool waiting = true; waiting && stopped[way].empty();) {
                for (uint32_t k = 0; k < 4; ++k) {
                    if (quad[k].done || quad[k].samplePending) continue;
                    ASSERT_NE(simgpu::euRunInvocation(r.g, quad[k], r.budget, r.message), EuStatus::Stopped)
                        << program << ": " << r.message;
                }
                waiting = false;
                simgpu::EuSampleRequest requests[4];
                for (uint32_t k = 0; k < 4; ++k)
                    if (quad[k].samplePending) requests[k] = differences(quad, k);
                for (uint32_t k = 0; k < 4 && stopped[way].empty(); ++k) {
                    if (!quad[k].samplePending) continue;
                    if (!texels[way].sample(requests[k], quad[k].sampleResult, stopped[way])) break;
                    quad[k].samplePending = false;
                    quad[k].sampleReady = true;
                    waiting = true;
                }
                if (waiting && stopped[way].empty()) simgpu::euRunQuadLanes(r.g, quad, r.budget);
            }
            left[way] = r.budget;
        }
        EXPECT_FALSE(texels[0].asked.empty()) << program;
        EXPECT_EQ(texels[0].lanesAsked, 0u) << program;
        EXPECT_EQ(texels[1].lanesAsked, row.lanesAsked) << program;
        EXPECT_EQ(stopped[1], stopped[0]) << program;
        if (stopped[0].empty()) {
            EXPECT_EQ(texels[1].asked, texels[0].asked) << program;
            EXPECT_EQ(left[1], left[0]) << program;
        } else {
            // The lanes asked first and were refused; the pixels then asked
            // as on the general path.
            ASSERT_GE(texels[1].asked.size(), texels[0].asked.size()) << program;
            EXPECT_EQ(std::vector<std::string>(texels[1].asked.end() - texels[0].asked.size(), texels[1].asked.end()),
                      texels[0].asked)
                << program;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                ASSERT_EQ(quads[1][k].r[i], quads[0][k].r[i]) << program << " pixel " << k << " R" << i;
            for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
                ASSERT_EQ(quads[1][k].p[i], quads[0][k].p[i]) << program << " pixel " << k << " P" << i;
        }
    }
}

TEST(SimEuInterp, SystemValuesAndMemory) {
    // Local id (2, 0, 0) of group (3, 1, 0) of 4 x 1 x 1: reads word 2 of
    // slot 1, adds word 3 of slot 0 and writes slot 1's word 2. The global
    // id of the group's first invocation leaves the local id out, that of
    // the thread's first lane (the invocation's own) keeps it.
    EuRun r(
        "ILD_SGV R0, CS, LocalID\nILD_SGV R4, CS, GroupID\nSHLI R8, R0, 2\nLDU R9, R8, U1, uint32\n"
        "IADDI R10, R8, 4\nLDU R11, R10, U0, uint32\nIADD R12, R9, R11\nSTU R12, R8, U1\n"
        "MOVIMM R13, 0x10000\nLDU R14, R13, U1, uint32\nSTU R4, R13, U1\n"
        "ILD_SGV R16, CS, GlobalID_Thread0\nILD_SGV R20, CS, GlobalID_Lane0");
    std::vector<uint32_t> a = {1, 2, 3, 4}, b = {10, 20, 30, 40};
    r.uavs = {{reinterpret_cast<uint8_t*>(a.data()), 16}, {reinterpret_cast<uint8_t*>(b.data()), 16}};
    r.inv.localId[0] = 2;
    r.g.groupId[0] = 3;
    r.g.groupId[1] = 1;
    r.g.localSize[0] = 4;
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[0], 2u);
    EXPECT_EQ(r.inv.r[4], 3u);
    EXPECT_EQ(r.inv.r[5], 1u);
    EXPECT_EQ(std::vector<uint32_t>(r.inv.r + 16, r.inv.r + 19), (std::vector<uint32_t>{12, 1, 0}));
    EXPECT_EQ(std::vector<uint32_t>(r.inv.r + 20, r.inv.r + 23), (std::vector<uint32_t>{14, 1, 0}));
    EXPECT_EQ(b[2], 30u + 4u) << "loaded, added and stored through the UAV slots";
    EXPECT_EQ(r.inv.r[14], 0u) << "a load past the buffer reads 0";
    EXPECT_EQ(b, (std::vector<uint32_t>{10, 20, 34, 40})) << "a store past the buffer writes nothing";
}

TEST(SimEuInterp, AtomicsGiveTheOldValue) {
    EuRun r(
        "MOVIMM R1, 4\nMOVIMM R2, 5\nREDUU R0, R1, VOID, R2, U0, ADD, uint32\n"
        "MOVIMM R3, 9\nREDUU R4, R1, VOID, R3, U0, UMAX, uint32");
    std::vector<uint32_t> a = {0, 7};
    r.uavs = {{reinterpret_cast<uint8_t*>(a.data()), 8}};
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[0], 7u);
    EXPECT_EQ(r.inv.r[4], 12u);
    EXPECT_EQ(a[1], 12u);
}

// Pixel code whose one access to memory others see is an atomic (the
// counter of the invocations a draw runs) leaves, run as the lanes of one
// quad up to as many as the lanes take together, what its invocations leave
// run alone one after another in their order: the words of the buffer,
// each pixel's old value, the instructions counted. Guarded, with helpers,
// with addresses past the buffer, with constant and VOID operands and no
// result kept; code with two atomics, with one in a loop or with a store besides gives the same as
// each invocation alone too (the lanes leave its atomics to them).
TEST(SimEuInterp, AtomicsOfPixelLanesGiveWhatTheInvocationsGiveAlone) {
    const struct {
        const char* program;
        bool lanesEnd;  // the lanes carry the code to its end
    } cases[] = {
        {"MOVIMM R1, 4\nMOVIMM R2, 1\nREDUU R3, R1, VOID, R2, U0, ADD, uint32\nEMITALPHA R3\nEMITZ R4", true},
        {"ICMPI_NE P1, R0, 2\nMOVIMM R1, 0\n(P1) REDUU R3, R1, VOID, R4, U0, UMAX, uint32\nEMITALPHA R3", true},
        {"SHLI R1, R0, 2\nREDUU R3, R1, VOID, R4, U0, XOR, uint32\nIADD R5, R3, R0\nEMITALPHA R5", true},
        {"MOVIMM R1, 8\nREDUU R3, R1, R4, CB[2], U0, CMP_EXCH, uint32\nEMITALPHA R3", true},
        {"ICMPI_EQ P2, R0, 1\nMOVIMM R1, 12\nMOVIMM R2, 3\n(!P2) REDUU VOID, R1, VOID, R2, U0, ADD, uint32\n"
         "EMITALPHA R4",
         true},
        {"MOVIMM R1, 4\nMOVIMM R2, 1\nREDUU R3, R1, VOID, R2, U0, ADD, uint32\n"
         "REDUU R5, R1, VOID, R2, U0, ADD, uint32\nSHLI R5, R5, 8\nIADD R6, R3, R5\nEMITALPHA R6",
         false},
        {"MOVIMM R1, 4\nMOVIMM R2, 1\nMOVIMM R9, 2\nMOVIMM R6, 0\nL:\nREDUU R3, R1, VOID, R2, U0, ADD, uint32\n"
         "SHLI R6, R6, 8\nIADD R6, R6, R3\nIADDI R9, R9, -1\nICMPI_NE R10, R9, 0\nB R10, L\nEMITALPHA R6",
         false},
        {"MOVIMM R1, 4\nMOVIMM R2, 1\nREDUU R3, R1, VOID, R2, U0, ADD, uint32\nSTU R3, R1, U0\nEMITALPHA R3", false},
    };
    constexpr uint32_t kRegisters = 8, kLanes = simgpu::EuPixelLanes::kLanes;
    // Quad q of a set: its lanes' R0 (a small count), R4, helpers.
    const auto lane = [](uint32_t q, uint32_t j, uint32_t k) -> uint32_t {
        return k == 0 ? (q + j) % 4 : k == 4 ? 0x100u * (q + 1) + 3 * j : 0;
    };
    const auto helperAt = [](uint32_t q, uint32_t j) { return (q % 4 == 1 && j == 2) || (q == 3 && j != 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        for (uint32_t quads = 1; quads <= simgpu::kEuQuadsTogether; ++quads) {
            SCOPED_TRACE(std::to_string(quads) + " quads");
            EuRun r(c.program);
            std::vector<uint32_t> memory[2];
            for (std::vector<uint32_t>& m : memory) m = {0x100, 5, 0x300, 0x200};
            simgpu::EuPixelOutputs out[2][kLanes];
            uint64_t budget[2] = {100000, 100000};
            bool ended = false;
            for (int way = 0; way < 2; ++way) {
                // The buffer ends a word short of the words kept: an atomic
                // past its end changes none of them.
                r.uavs = {{reinterpret_cast<uint8_t*>(memory[way].data()), 4 * memory[way].size() - 4}};
                r.setup();
                r.g.quadSampling = true;
                const auto decoded = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
                r.g.program = decoded.get();
                EuInvocation inv[kLanes];
                if (way == 0) {
                    const auto pl = std::make_unique<simgpu::EuPixelLanes>();
                    for (uint32_t l = 0; l < 4 * quads; ++l) {
                        for (uint32_t k = 0; k < kRegisters; ++k) pl->row(k)[l] = lane(l / 4, l & 3, k);
                        pl->helper[l] = helperAt(l / 4, l & 3);
                        pl->pixels[l] = &out[way][l];
                    }
                    ended = simgpu::euRunPixelLanes(r.g, *pl, quads, kRegisters, budget[way]);
                    if (ended) continue;
                    for (uint32_t l = 0; l < 4 * quads; ++l) {
                        inv[l] = EuInvocation(simgpu::EuUnclearedRegisters{});
                        inv[l].pixel = &out[way][l];
                        inv[l].helper = helperAt(l / 4, l & 3);
                        inv[l].quadLane = l & 3;
                        simgpu::euTakePixelLane(*pl, l, inv[l]);
                    }
                } else {
                    // Each invocation alone, from its first word.
                    for (uint32_t l = 0; l < 4 * quads; ++l) {
                        for (uint32_t k = 0; k < kRegisters; ++k) inv[l].r[k] = lane(l / 4, l & 3, k);
                        inv[l].helper = helperAt(l / 4, l & 3);
                        inv[l].p[simgpu::kEuEntryPredicate] = !inv[l].helper;
                        inv[l].pixel = &out[way][l];
                        inv[l].quadLane = l & 3;
                    }
                }
                for (uint32_t q = 0; q < quads; ++q)
                    ASSERT_EQ(finishQuad(r.g, inv + 4 * q, budget[way], r.message), EuStatus::Ended) << r.message;
            }
            EXPECT_EQ(ended, c.lanesEnd);
            EXPECT_EQ(memory[0], memory[1]);
            EXPECT_EQ(memory[0][3], 0x200u) << "past the buffer";
            EXPECT_EQ(budget[0], budget[1]) << "instructions counted";
            for (uint32_t l = 0; l < 4 * quads; ++l) {
                EXPECT_EQ(out[0][l].alphaWritten, out[1][l].alphaWritten) << "pixel " << l;
                EXPECT_EQ(out[0][l].alpha, out[1][l].alpha) << "pixel " << l;
                EXPECT_EQ(out[0][l].depth, out[1][l].depth) << "pixel " << l;
            }
        }
    }
}

// The typed form of a unit load, store or atomic word the assembler made
// for the untyped one (the T bit), with ADDRN + 1 coordinates and, for a
// load or store, CHN + 1 components.
void makeTyped(std::vector<uint8_t>& code, size_t word, uint32_t addrn, uint32_t chn, bool atomic) {
    uint64_t hi;
    std::memcpy(&hi, &code[16 * word + 8], 8);
    hi |= 1ull << 31;
    hi = (hi & ~(3ull << 50)) | uint64_t(addrn) << 50;
    if (!atomic) hi = (hi & ~(3ull << 52)) | uint64_t(chn) << 52;
    // A typed atomic's data format is the view's: the word names none.
    if (atomic) hi &= ~(0xFull << 21);
    std::memcpy(&code[16 * word + 8], &hi, 8);
}

// The descriptor words the driver writes for a linear 2-D view (level 0, one
// layer) of a width x height image of `format`.
std::vector<uint32_t> view2D(uint32_t width, uint32_t height, uint32_t format, uint32_t dimension = 2,
                             uint32_t layers = 1, uint32_t first = 0) {
    return {0, 0, 0, width | height << 15, layers, first, layers, dimension << 1 | format << 8};
}

// Images through typed views: texels converted to and from the view's format
// at coordinates in the view, the layer of an array view, atomics on 32-bit
// texels, and coordinates outside the view (no write, reads 0).
TEST(SimEuInterp, TypedViewsConvertTexels) {
    EuRun r(
        "MOVIMM R0, 2\nMOVIMM R1, 1\nMOVIMM R4, 0x3f800000\nMOVIMM R5, 0x3f000000\nMOVIMM R6, 0\n"
        "MOVIMM R7, 0x40000000\nSTU R4, R0, U0\nLDU R8, R0, U0, uint32\n"
        "MOVIMM R12, 5\nMOVIMM R13, 0\nSTU R4, R12, U0\nLDU R16, R12, U0, uint32\n"
        "MOVIMM R20, 1\nMOVIMM R21, 0\nMOVIMM R22, 1\nMOVIMM R24, 7\nREDUU R25, R20, VOID, R24, U1, ADD, uint32\n"
        "MOVIMM R26, 3\nREDUU R27, R20, VOID, R26, U1, ADD, uint32");
    // Words 6-7 and 10-11: store and load at (2, 1) and at (5, 0), outside
    // the 4-texel rows; words 16 and 18: atomics on layer 1, texel (1, 0).
    makeTyped(r.code, 6, 1, 3, false);
    makeTyped(r.code, 7, 1, 3, false);
    makeTyped(r.code, 10, 1, 3, false);
    makeTyped(r.code, 11, 1, 3, false);
    makeTyped(r.code, 16, 2, 0, true);
    makeTyped(r.code, 18, 2, 0, true);
    // RGBA8 4 x 2 (linear rows of 64 texels) and R32UI 2 x 1, two layers.
    std::vector<uint8_t> rgba(2 * 256, 0xEE), counters(2 * 256, 0);
    r.uavs = {{rgba.data(), rgba.size()}, {counters.data(), counters.size()}};
    const std::vector<uint32_t> a = view2D(4, 2, HSF_R8G8B8A8_UNORM), b = view2D(2, 1, HSF_R32_UINT, 6, 2);
    r.images = {simgpu::euDecodeTypedView(a.data(), r.uavs[0]), simgpu::euDecodeTypedView(b.data(), r.uavs[1])};
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    const uint8_t* texel = &rgba[256 + 2 * 4];
    EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{255, 128, 0, 255}))
        << "stored as RGBA8, clamped";
    EXPECT_EQ(std::vector<uint32_t>(r.inv.r + 8, r.inv.r + 12),
              (std::vector<uint32_t>{bits(1.0f), bits(128 / 255.0f), bits(0.0f), bits(1.0f)}));
    EXPECT_EQ(std::count(rgba.begin(), rgba.end(), 0xEE), std::ptrdiff_t(rgba.size() - 4)) << "one texel written";
    EXPECT_EQ(std::vector<uint32_t>(r.inv.r + 16, r.inv.r + 20), (std::vector<uint32_t>{0, 0, 0, 0}))
        << "outside the view";
    uint32_t counter;
    std::memcpy(&counter, &counters[256 + 4], 4);
    EXPECT_EQ(counter, 10u) << "layer 1's texel 1";
    EXPECT_EQ(r.inv.r[25], 0u);
    EXPECT_EQ(r.inv.r[27], 7u);
    EXPECT_EQ(std::count(counters.begin(), counters.end(), 0), std::ptrdiff_t(counters.size() - 1));
}

// Typed loads and stores in a loop, guarded and not, through views of
// texels converted (RGBA8, 32-bit unorm channels) and of 32-bit channels the
// texels hold as they are (integers and floats, one to four of them), a
// view that is not typed and a format the texel conversions refuse: the
// decoded road leaves the registers, predicates, texels, instructions
// counted and any stop the general path gives.
TEST(SimEuInterp, TypedAccessesOfEveryRoadAgree) {
    EuRun text("");
    // Words 7, 8 and 10: the store and the loads of four components at
    // (R0, 1), the last texel step outside the 4 x 2 view.
    // R198 reads what the instruction before wrote (paired() makes it IFWD).
    text.code = paired(
        "MOVIMM R0, 0\nMOVIMM R1, 1\nMOVIMM R5, 0x3f000000\nMOVIMM R7, 0x3f800000\nL:\nICMPI_EQ P1, R0, 2\n"
        "FXTFP R4, R0, FX32.0\nFMUL R6, R4, R5\n(!P1) STU R4, R0, U0\nLDU R12, R0, U0, uint32\nIADD R16, R198, R16\n"
        "(P1) LDU R20, R0, U0, uint32\nIADDI R0, R0, 1\nICMPI_LT P2, R0, 5\n(P2) B VOID, L\nIADD R17, R16, R22");
    for (size_t word : {7u, 8u, 10u}) makeTyped(text.code, word, 1, 3, false);
    const struct {
        const char* name;
        uint32_t format;
        bool typed;
        uint32_t formatAfter;  // the view's format changed after its decode (0: kept)
        bool tiled = false;
    } views[] = {
        {"RGBA8", HSF_R8G8B8A8_UNORM, true, 0},
        {"not typed", HSF_R8G8B8A8_UNORM, false, 0},
        {"a format no texel conversion knows", HSF_R8G8B8A8_UNORM, true, 0x1FF},
        {"R32 uint", HSF_R32_UINT, true, 0},
        {"R32 float", HSF_R32_FLOAT, true, 0},
        {"RG32 sint", HSF_R32G32_SINT, true, 0},
        {"RGB32 uint", HSF_R32G32B32_UINT, true, 0},
        {"RGBA32 float", HSF_R32G32B32A32_FLOAT, true, 0},
        {"RGBA32 sint", HSF_R32G32B32A32_SINT, true, 0},
        {"RGBA32 unorm", HSF_R32G32B32A32_UNORM, true, 0},
        {"R32 uint decoded, RGBA8 read", HSF_R32_UINT, true, HSF_R8G8B8A8_UNORM},
        {"R32 uint in tiles", HSF_R32_UINT, true, 0, true},
        {"RGBA8 in tiles", HSF_R8G8B8A8_UNORM, true, 0, true},
        {"RGBA32 uint in tiles", HSF_R32G32B32A32_UINT, true, 0, true},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        std::vector<uint32_t> words = view2D(4, 2, view.format);
        if (view.tiled) words[7] |= 1u << 5;
        std::vector<uint8_t> texels[2] = {std::vector<uint8_t>(1024, 0xEE), std::vector<uint8_t>(1024, 0xEE)};
        EuRun runs[2] = {EuRun(""), EuRun("")};
        EuStatus status[2];
        for (int way = 0; way < 2; ++way) {
            EuRun& r = runs[way];
            r.code = text.code;
            r.uavs = {{texels[way].data(), texels[way].size()}};
            r.images = {view.typed ? simgpu::euDecodeTypedView(words.data(), r.uavs[0]) : simgpu::EuImage{}};
            if (view.formatAfter) r.images[0].format = view.formatAfter;
            r.g.generalPathOnly = way == 0;
            status[way] = r.one();
        }
        ASSERT_EQ(status[1], status[0]) << runs[1].message;
        EXPECT_EQ(status[0], view.formatAfter == 0x1FF ? EuStatus::Stopped : EuStatus::Ended) << runs[0].message;
        EXPECT_EQ(runs[1].message, runs[0].message);
        EXPECT_EQ(runs[1].budget, runs[0].budget);
        EXPECT_EQ(runs[1].inv.pc, runs[0].inv.pc);
        EXPECT_EQ(texels[1], texels[0]);
        for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i) ASSERT_EQ(runs[1].inv.r[i], runs[0].inv.r[i]) << i;
        for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i) EXPECT_EQ(runs[1].inv.p[i], runs[0].inv.p[i]) << i;
        if (view.format == HSF_R8G8B8A8_UNORM && view.typed && !view.formatAfter && !view.tiled) {
            // Texels 0, 1 and 3 of row 1 stored (2 skipped), as RGBA8.
            EXPECT_EQ(std::vector<uint8_t>(&texels[1][256 + 4], &texels[1][256 + 8]),
                      (std::vector<uint8_t>{255, 128, 128, 255}));
            EXPECT_EQ(std::vector<uint8_t>(&texels[1][256 + 8], &texels[1][256 + 12]), (std::vector<uint8_t>(4, 0xEE)));
            EXPECT_NE(runs[1].inv.r[16], 0u);
        }
        if (view.format == HSF_R32_UINT && !view.formatAfter && !view.tiled) {
            // Row 1's texel 3 holds the float 3.0's bits, as stored; texel 2 was skipped.
            uint32_t stored[2];
            std::memcpy(stored, &texels[1][256 + 8], 8);
            EXPECT_EQ(stored[0], 0xEEEEEEEEu);
            EXPECT_EQ(stored[1], bits(3.0f));
        }
    }
}

// Typed loads and stores run over the lanes of a quad (its pixels' votes
// taken together around them) and of a group, each lane's own texel in lane
// order, a combined word's arithmetic first and a helper's store dropped:
// the quad and the group leave the registers, texels, instructions counted
// and any stop that their invocations alone on the general path leave, for
// views whose texels are converted, views of 32-bit channels in tiles, a
// view that is not typed and a format the conversions refuse.
TEST(SimEuInterp, TypedAccessesAsLanesGiveWhatEachInvocationAloneGives) {
    // Words 6, 7 and 15 (IADDI with the load in its high half) are typed:
    // the store and the loads of (R0, 1), R0 the lane (a group's
    // invocations load their local id into it first, one word before).
    // IFALL R22 parts the lanes' own answers; the quad's vote goes the same
    // way on both roads, and a group's lanes go on alone from there.
    const std::string text =
        "MOVIMM R1, 1\nMOVIMM R5, 0x3f000000\nMOVIMM R7, 0x3f800000\nMOVIMM R20, 3\nLOOP:\n"
        "FXTFP R4, R20, FX32.0\nICMPI_EQ P1, R0, 2\n(!P1) STU R4, R0, U0\n(P1) LDU R24, R0, U0, uint32\n"
        "IADD R26, R26, R24\nICMPI_EQ R22, R0, 1\nIFALL R22, SKIP\nIADDI R25, R25, 1\nSKIP:\nIADDI R20, R20, -1\n"
        "ICMPI_NE R21, R20, 0\nIFANY R21, LOOP\nIADDI R8, R20, 0\n&LDU R12, R0, U0, uint32\n"
        "IADD R16, R198, R16\nIADD R17, R16, R26\nIADD R17, R17, R25\nSHLI R30, R0, 2\nSTU R17, R30, U1\n"
        "B R150, LAST\nNOP\nLAST:\nNOP";
    std::vector<uint8_t> codes[2] = {paired(text), paired("ILD_SGV R0, CS, LocalID\n" + text)};
    for (size_t word : {6u, 7u, 15u}) {
        makeTyped(codes[0], word, 1, 3, false);
        makeTyped(codes[1], word + 1, 1, 3, false);
    }
    const struct {
        const char* name;
        uint32_t format;
        bool typed, tiled;
        uint32_t formatAfter;  // the format changed after the view's decode (0: kept)
        // The view's dimension, layers and first layer: the second
        // coordinate (1) is a 1-D array's layer, a 2-D array's row.
        uint32_t dimension = 2, layers = 1, first = 0;
        bool reached = true;  // a lane's access reaches a texel
    } views[] = {
        {"RGBA8", HSF_R8G8B8A8_UNORM, true, false, 0},
        {"R32 uint in tiles", HSF_R32_UINT, true, true, 0},
        {"RGBA32 float", HSF_R32G32B32A32_FLOAT, true, false, 0},
        {"not typed", HSF_R8G8B8A8_UNORM, false, false, 0},
        {"a format no texel conversion knows", HSF_R8G8B8A8_UNORM, true, false, 0x1FF},
        {"R32 uint, a 1-D array of two layers", HSF_R32_UINT, true, false, 0, 5, 2},
        {"R32 uint, a 1-D array whose layer 1 is outside", HSF_R32_UINT, true, false, 0, 5, 1, 0, false},
        {"RGBA8, a 2-D array from layer 1", HSF_R8G8B8A8_UNORM, true, false, 0, 6, 2, 1},
        {"RG32 sint, a 2-D array past the memory", HSF_R32G32_SINT, true, false, 0, 6, 1, 3, false},
        {"RGBA32 uint, a volume", HSF_R32G32B32A32_UINT, true, false, 0, 3, 2},
    };
    for (const auto& view : views)
        for (const bool quadRun : {true, false}) {
            SCOPED_TRACE(std::string(view.name) + (quadRun ? ", a quad" : ", a group"));
            std::vector<uint32_t> words = view2D(4, 2, view.format, view.dimension, view.layers, view.first);
            if (view.tiled) words[7] |= 1u << 5;
            std::vector<uint8_t> texels[2] = {std::vector<uint8_t>(1024, 0xEE), std::vector<uint8_t>(1024, 0xEE)};
            std::vector<uint32_t> sums[2] = {std::vector<uint32_t>(4, 9), std::vector<uint32_t>(4, 9)};
            EuInvocation invocations[2][4];
            EuStatus status[2] = {EuStatus::Ended, EuStatus::Ended};
            std::string messages[2];
            uint64_t budgets[2];
            for (int way = 0; way < 2; ++way) {
                EuRun r("");
                r.code = codes[quadRun ? 0 : 1];
                r.uavs = {{texels[way].data(), texels[way].size()},
                          {reinterpret_cast<uint8_t*>(sums[way].data()), 4 * sums[way].size()}};
                r.images = {view.typed ? simgpu::euDecodeTypedView(words.data(), r.uavs[0]) : simgpu::EuImage{},
                            simgpu::EuImage{}};
                if (view.formatAfter) r.images[0].format = view.formatAfter;
                r.setup();
                r.g.generalPathOnly = way == 0;
                r.g.quadSampling = quadRun;
                const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
                r.g.program = program.get();
                EuInvocation* const inv = invocations[way];
                simgpu::EuPixelOutputs out[4];
                for (uint32_t k = 0; k < 4; ++k) {
                    inv[k].r[0] = k;
                    inv[k].r[150] = k & 1;
                    if (quadRun) {
                        inv[k].helper = k == 3;
                        inv[k].p[simgpu::kEuEntryPredicate] = k != 3;
                        inv[k].pixel = &out[k];
                        inv[k].quadLane = k;
                    }
                }
                if (quadRun) {
                    if (way == 1) {
                        simgpu::euRunQuadLanes(r.g, inv, r.budget);
                    }
                    status[way] = finishQuad(r.g, inv, r.budget, r.message);
                } else {
                    r.g.localSize[0] = 4;
                    status[way] = simgpu::euRunGroup(r.g, r.budget, r.message) ? EuStatus::Ended : EuStatus::Stopped;
                }
                messages[way] = r.message;
                budgets[way] = r.budget;
            }
            ASSERT_EQ(status[1], status[0]) << messages[1];
            EXPECT_EQ(status[0], view.formatAfter ? EuStatus::Stopped : EuStatus::Ended) << messages[0];
            EXPECT_EQ(messages[1], messages[0]);
            // Where one stops, how far the others of its quad went is not
            // the same on the two roads: the draw stops there.
            if (status[0] != EuStatus::Ended) continue;
            EXPECT_EQ(budgets[1], budgets[0]);
            EXPECT_EQ(texels[1], texels[0]);
            EXPECT_EQ(sums[1], sums[0]);
            if (view.typed && view.reached) {
                EXPECT_NE(texels[0], std::vector<uint8_t>(1024, 0xEE));
            }
            // A group's registers stay in its lanes; a quad's come back.
            for (uint32_t k = 0; k < 4 && quadRun; ++k)
                for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                    ASSERT_EQ(invocations[1][k].r[i], invocations[0][k].r[i]) << "lane " << k << " R" << i;
        }
}

// Without the stage's Denorm_En (keepDenormals) the float arithmetic reads
// denormal sources as zeros of their sign, and keeps them with it; a move
// keeps every bit and a result below the normal range stays. The same on
// the general path, the decoded forms of one invocation and the lanes of a
// group.
TEST(SimEuInterp, DenormalSourcesFollowTheStagesSetting) {
    const struct {
        const char* program;  // into R0, from R1 (a denormal unless said), R2 = 1.0, R3 = 0.0
        uint32_t flushed, kept;
    } cases[] = {
        {"MOVIMM R1, 0x00000001\nFMUL R0, R1, R2", 0x00000000, 0x00000001},
        {"MOVIMM R1, 0x80000001\nFMUL R0, R1, R2", 0x80000000, 0x80000001},
        {"MOVIMM R1, 0x00400000\nFADD R0, R1, R1", 0x00000000, 0x00800000},
        {"MOVIMM R1, 0x00000003\nFMAD R0, R1, R2, R3", 0x00000000, 0x00000003},
        {"MOVIMM R1, 0x00000001\nFCMP_LT R0, R1, R3", 0x00000000, 0xFFFFFFFF},  // 0 < R1
        {"MOVIMM R1, 0x00000001\nFMAX R0, R1, R3", 0x00000000, 0x00000001},
        {"MOVIMM R1, 0x00400000\nRCP R0, R1", 0x7F800000, 0x7F000000},
        {"MOVIMM R1, 0x00000005\nFMOV R0, R1", 0x00000005, 0x00000005},
        // 2^-70 squared: a result below the normal range is not flushed
        {"MOVIMM R1, 0x1C800000\nFMUL R0, R1, R1", 0x00000200, 0x00000200},
    };
    const std::string head = "MOVIMM R2, 0x3F800000\nMOVIMM R3, 0\n";
    for (const auto& c : cases)
        for (const bool keep : {false, true})
            for (const bool general : {true, false}) {
                SCOPED_TRACE(std::string(c.program) + (keep ? ", denormals kept" : ", flushed") +
                             (general ? ", general path" : ", decoded"));
                const uint32_t expected = keep ? c.kept : c.flushed;
                EuRun one(head + c.program);
                one.setup().keepDenormals = keep;
                one.g.generalPathOnly = general;
                ASSERT_EQ(one.one(), EuStatus::Ended) << one.message;
                EXPECT_EQ(one.inv.r[0], expected);
                std::vector<uint32_t> out(4, 99);
                EuRun group("ILD_SGV R200, CS, LocalID\nSHLI R201, R200, 2\n" + head + c.program +
                            "\nSTU R0, R201, U0");
                group.uavs = {{reinterpret_cast<uint8_t*>(out.data()), 4 * 4}};
                group.setup().keepDenormals = keep;
                group.g.generalPathOnly = general;
                group.g.localSize[0] = 4;
                ASSERT_TRUE(simgpu::euRunGroup(group.g, group.budget, group.message)) << group.message;
                EXPECT_EQ(out, std::vector<uint32_t>(4, expected));
            }
}

// IFALL and IFANY are the quad's vote: its invocations branch together,
// IFALL where every one holds the condition, IFANY where one does, also
// once they part (as a quad whose helpers lost the entry predicate does at
// the test of whether any pixel is left). The vote is the execution mask's:
// a pixel its code killed (the entry predicate cleared) follows the live
// ones, and killed pixels alone leave a loop their own conditions would keep
// them in. The general path and the decoded forms alike.
TEST(SimEuInterp, AQuadBranchesOnItsVote) {
    const struct {
        const char* program;
        uint32_t r0[4];    // each lane's condition
        uint32_t helpers;  // the lanes that are helpers, a bit each
        uint32_t killed;   // the covered lanes out of the execution mask
        uint32_t skipped;  // 1: every lane branched past the move
    } cases[] = {
        {"IFALL R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 0, 1, 1}, 0, 0, 0},
        {"IFALL R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 1, 1, 1}, 0, 0, 1},
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 0, 1, 0}, 0, 0, 1},
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 0, 0, 0}, 0, 0, 0},
        // helpers follow the covered pixels, and vote among themselves
        // only where none of those waits there
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 1, 1, 1}, 0xE, 0, 0},
        {"IFALL R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 0, 1, 0}, 0xA, 0, 1},
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 1, 0, 0}, 0xF, 0, 1},
        // killed pixels follow the live ones, then the helpers; alone they
        // have no say: IFALL holds and IFANY does not
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 0, 0, 0}, 0, 0x1, 0},
        {"IFALL R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 1, 1, 1}, 0, 0x1, 1},
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 0, 0, 0}, 0xE, 0x1, 0},
        {"IFALL R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 0, 0, 0}, 0, 0xF, 1},
        {"IFANY R0, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 1, 1, 1}, 0, 0xF, 0},
        // a loop that a killed pixel's condition alone would never leave
        {"LOOP:\nIFANY R0, LOOP\nMOVIMM R1, 7\nNOP", {0, 1, 0, 0}, 0, 0x2, 0},
        {"LOOP:\nIFANY R0, LOOP\nMOVIMM R1, 7\nNOP", {1, 1, 0, 1}, 0x4, 0xB, 0},
        // a negated condition, the lanes parted at the vote by the helper's
        {"ICMPI_NE P1, R0, 0\nIFALL !P1, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {0, 0, 0, 1}, 0x8, 0, 1},
        {"ICMPI_NE P1, R0, 0\nIFANY !P1, SKIP\nMOVIMM R1, 7\nSKIP:\nNOP", {1, 1, 0, 1}, 0x4, 0, 0},
    };
    for (const auto& c : cases)
        for (const bool general : {true, false}) {
            SCOPED_TRACE(std::string(c.program) + (general ? ", general path" : ", decoded"));
            // The lanes part at the end (R150 differs), handing their
            // registers back.
            EuRun r(std::string(c.program) + "\nB R150, LAST\nNOP\nLAST:\nNOP");
            r.setup();
            r.g.quadSampling = true;
            r.g.generalPathOnly = general;
            const auto program = simgpu::euDecodeProgram(r.g.code, r.g.codeWords);
            r.g.program = program.get();
            EuInvocation quad[4];
            simgpu::EuPixelOutputs out[4];
            for (uint32_t k = 0; k < 4; ++k) {
                quad[k].r[0] = c.r0[k];
                quad[k].r[150] = k & 1;
                quad[k].helper = (c.helpers >> k & 1) != 0;
                quad[k].p[simgpu::kEuEntryPredicate] = !quad[k].helper && !(c.killed >> k & 1);
                quad[k].pixel = &out[k];
                quad[k].quadLane = k;
            }
            simgpu::euRunQuadLanes(r.g, quad, r.budget);
            ASSERT_EQ(finishQuad(r.g, quad, r.budget, r.message), EuStatus::Ended) << r.message;
            for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(quad[k].r[1], c.skipped ? 0u : 7u) << "lane " << k;
        }
}

// A quad's helper invocation runs its code but leaves memory as it was:
// its stores, typed stores and atomics write nothing.
TEST(SimEuInterp, HelperInvocationsWriteNothing) {
    EuRun r(
        "MOVIMM R0, 4\nMOVIMM R1, 9\nSTU R1, R0, U0\nREDUU R2, R0, VOID, R1, U0, ADD, uint32\n"
        "MOVIMM R4, 0\nMOVIMM R5, 0\nSTU R1, R4, U1\nREDUU R6, R4, VOID, R1, U1, ADD, uint32");
    makeTyped(r.code, 6, 1, 0, false);
    makeTyped(r.code, 7, 1, 0, true);
    std::vector<uint32_t> words = {1, 2}, texels(64, 3);
    r.uavs = {{reinterpret_cast<uint8_t*>(words.data()), 8}, {reinterpret_cast<uint8_t*>(texels.data()), 256}};
    const std::vector<uint32_t> view = view2D(2, 1, HSF_R32_UINT);
    r.images = {simgpu::EuImage{}, simgpu::euDecodeTypedView(view.data(), r.uavs[1])};
    r.inv.helper = true;
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(words, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(texels, std::vector<uint32_t>(64, 3));
    EXPECT_EQ(r.inv.r[2], 2u) << "an atomic still reads";
    EXPECT_EQ(r.inv.r[6], 3u);
}

// A work-group sum through local memory with a barrier after each step:
// every invocation writes its value, then halves the range, as a reduction
// kernel does. Without the barrier order the sum comes out wrong.
TEST(SimEuInterp, WorkGroupReductionWithBarriers) {
    EuRun r(
        "ILD_SGV R0, CS, LocalID\nIADDI R1, R0, 1\nSM_WR R1, R0\nSYNC\nMOVIMM R2, 4\n"
        "STEP:\nICMP_LT R3, R2, R0\nB R3, ADD\nB VOID, WAIT\nADD:\nIADD R4, R0, R2\nSM_RD R5, R4\nSM_RD R6, R0\n"
        "IADD R6, R6, R5\nSM_WR R6, R0\nWAIT:\nSYNC\nSHRI R2, R2, 1\nICMPI_NE R3, R2, 0\nB R3, STEP\n"
        "ICMPI_EQ R3, R0, 0\nB R3, OUT\nB VOID, END\nOUT:\nSM_RD R7, SM[0]\nMOVIMM R8, 0\nSTU R7, R8, U0\nEND:\nNOP");
    std::vector<uint32_t> out = {0};
    r.uavs = {{reinterpret_cast<uint8_t*>(out.data()), 4}};
    r.local.assign(8 * 4, 0);
    r.setup();
    r.g.localSize[0] = 8;
    ASSERT_TRUE(simgpu::euRunGroup(r.g, r.budget, r.message)) << r.message;
    EXPECT_EQ(out[0], 36u) << "1 + 2 + ... + 8";
}

// Each invocation of a group starts with its registers and predicates
// clear, whatever the invocation before it left: invocation 0 alone sets R5
// and P1 before every invocation stores them, and the budget counts every
// invocation's instructions (a loop of fast words included).
TEST(SimEuInterp, GroupInvocationsStartClear) {
    EuRun r(
        "ILD_SGV R0, CS, LocalID\nICMPI_EQ R1, R0, 0\nB R1, SET\nB VOID, STORE\nSET:\nMOVIMM R5, 7\n"
        "ICMPI_EQ P1, R0, 0\nSTORE:\nMOVIMM R6, 0\n(P1) MOVIMM R6, 1\nSHLI R2, R0, 3\nSTU R5, R2, U0\n"
        "IADDI R2, R2, 4\nSTU R6, R2, U0\nMOVIMM R3, 3\nLOOP:\nIADDI R3, R3, -1\nICMPI_NE R4, R3, 0\nB R4, LOOP\n");
    std::vector<uint32_t> out(8, 99);
    r.uavs = {{reinterpret_cast<uint8_t*>(out.data()), 4 * out.size()}};
    r.setup();
    r.g.localSize[0] = 4;
    r.budget = 1000;
    ASSERT_TRUE(simgpu::euRunGroup(r.g, r.budget, r.message)) << r.message;
    EXPECT_EQ(out, (std::vector<uint32_t>{7, 1, 0, 0, 0, 0, 0, 0}));
    // Invocation 0 runs 3 words to its branch, 9 from SET on and 9 in the
    // loop; the others 4, 7 from STORE on and 9.
    EXPECT_EQ(1000 - r.budget, 21u + 3 * 20u);
}

// SM_REDU of 64 bits works on the dword pair at its index: the old pair
// comes back in two registers, a signed maximum compares all 64 bits, a
// compare-and-exchange compares the pair with source 0 and writes source 1.
TEST(SimEuInterp, LocalAtomicsOf64Bits) {
    EuRun r(
        "MOVIMM R0, 1\nMOVIMM R2, 0xFFFFFFFF\nMOVIMM R3, 0\n"  // index 1; data 0x00000000FFFFFFFF
        "SM_REDU R4, R0, VOID, R2, ADD, 64bits\n"              // pair 1-2 += data: the carry reaches word 2
        "MOVIMM R2, 5\nMOVIMM R3, 0x80000000\n"                // a negative 64-bit value
        "SM_REDU R6, R0, VOID, R2, MAX, 64bits\n"              // stays: the pair is positive
        "MOVIMM R8, 1\nMOVIMM R9, 8\nMOVIMM R10, 7\nMOVIMM R11, 0\n"
        "SM_REDU R12, R0, R10, R8, CMP_EXCH, 64bits\n");  // equal to 0x0000000800000001: becomes 7
    r.local = std::vector<uint8_t>(16, 0);
    const uint32_t words[4] = {0x11u, 0x2u, 0x7u, 0x33u};
    std::memcpy(r.local.data(), words, 16);
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    uint32_t after[4];
    std::memcpy(after, r.local.data(), 16);
    EXPECT_EQ(r.inv.r[4], 0x2u);
    EXPECT_EQ(r.inv.r[5], 0x7u) << "the old pair, low word first";
    EXPECT_EQ(r.inv.r[6], 0x1u);
    EXPECT_EQ(r.inv.r[7], 0x8u) << "the sum carried into the high word";
    EXPECT_EQ(r.inv.r[12], 0x1u);
    EXPECT_EQ(r.inv.r[13], 0x8u);
    EXPECT_EQ(after[0], 0x11u);
    EXPECT_EQ(after[1], 7u);
    EXPECT_EQ(after[2], 0u) << "the exchange wrote the whole pair";
    EXPECT_EQ(after[3], 0x33u) << "the words around the pair stay";
}

TEST(SimEuInterp, StopsWithAMessage) {
    {
        // A low-half major code no row of the table names.
        EuRun r("MOVIMM R0, 1\nBFREV R1, R2");
        uint64_t lo;
        std::memcpy(&lo, &r.code[16], 8);
        lo = (lo & ~(0xFFull << 32)) | 42ull << 32;
        std::memcpy(&r.code[16], &lo, 8);
        EXPECT_EQ(r.one(), EuStatus::Stopped);
        EXPECT_NE(r.message.find("unknown instruction unknown"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("code word 1"), std::string::npos) << r.message;
        EXPECT_EQ(r.inv.r[0], 1u) << "what ran before the stop stays";
    }
    {
        EuRun r("LOOP:\nB VOID, LOOP");
        r.budget = 100;
        EXPECT_EQ(r.one(), EuStatus::Stopped);
        EXPECT_NE(r.message.find("instruction limit"), std::string::npos) << r.message;
        EXPECT_EQ(r.budget, 0u);
    }
    {
        // A half source is a general register's half, never a constant.
        EuRun r("FADD R0, HR1, CB[2]");
        uint64_t lo;
        std::memcpy(&lo, &r.code[0], 8);
        lo |= 1ull << 9;  // source 0 half
        std::memcpy(&r.code[0], &lo, 8);
        EXPECT_EQ(r.one(), EuStatus::Stopped);
        EXPECT_NE(r.message.find("half-precision source outside the general registers"), std::string::npos)
            << r.message;
    }
    {
        // A kernel's typed store to a slot that holds no image (nothing
        // bound, or a raw buffer's view) stops; a GL program's unbound
        // image unit drops it.
        std::vector<uint8_t> bytes(256, 0xEE);
        for (int kernel = 0; kernel < 2; ++kernel)
            for (int bound = 0; bound < 2; ++bound) {
                SCOPED_TRACE(std::to_string(kernel) + " " + std::to_string(bound));
                EuRun r("MOVIMM R0, 0\nMOVIMM R4, 7\nSTT R4.xyzw, R0, U0");
                r.uavs = {bound ? EuBuffer{bytes.data(), bytes.size()} : EuBuffer{}};
                r.images = {simgpu::EuImage{}};
                r.g.typedSlotsBound = kernel != 0;
                if (!kernel) {
                    EXPECT_EQ(r.one(), EuStatus::Ended) << r.message;
                    continue;
                }
                EXPECT_EQ(r.one(), EuStatus::Stopped);
                EXPECT_NE(r.message.find(bound ? "UAV slot 0 holds a view that is not a typed image"
                                               : "UAV slot 0 has nothing bound"),
                          std::string::npos)
                    << r.message;
                EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xEE), 256) << "nothing written";
            }
    }
    {
        // A word of the general path that stops within a run of decoded
        // words: the same message, the same instructions counted and the
        // same registers as the general path alone gives.
        const char* const code = "MOVIMM R0, 0\nMOVIMM R4, 7\nIADDI R5, R4, 1\nSTT R4.xyzw, R0, U0\nMOVIMM R6, 9";
        EuRun general(code), decoded(code);
        for (EuRun* r : {&general, &decoded}) {
            r->uavs = {EuBuffer{}};
            r->images = {simgpu::EuImage{}};
            r->g.typedSlotsBound = true;
        }
        general.g.generalPathOnly = true;
        ASSERT_EQ(general.one(), EuStatus::Stopped);
        ASSERT_EQ(decoded.one(), EuStatus::Stopped);
        EXPECT_EQ(decoded.message, general.message);
        EXPECT_EQ(decoded.budget, general.budget);
        EXPECT_EQ(decoded.inv.pc, general.inv.pc);
        EXPECT_EQ(decoded.inv.r[5], 8u);
        EXPECT_EQ(decoded.inv.r[6], general.inv.r[6]);
    }
}

}  // namespace

namespace {

// A texture unit that answers the first parameter plus one in every
// component and counts the samples it is asked for.
class CountingTextures : public simgpu::EuTextureUnit {
public:
    uint32_t asked = 0;
    bool sample(const simgpu::EuSampleRequest& r, uint32_t out[4], std::string&) override {
        ++asked;
        for (uint32_t c = 0; c < 4; ++c) out[c] = r.params[0] + 1;
        return true;
    }
};

// SMP_PO (bit 91) marks a sample whose parameters carry texel offsets, for
// the plain forms and the fetches as for the gathers; the level query takes
// none.
TEST(SimEuInterp, TheOffsetBitReachesTheTextureUnit) {
    struct Seen : simgpu::EuTextureUnit {
        bool offsets = false;
        uint32_t count = 0;
        bool sample(const simgpu::EuSampleRequest& r, uint32_t out[4], std::string&) override {
            offsets = r.offsets;
            count = r.count;
            std::fill(out, out + 4, 0u);
            return true;
        }
    };
    struct Case {
        const char* code;
        bool marked, offsets;
        uint32_t params;
    };
    const Case cases[] = {
        {"SAMPLE R8, R4, T0, S0, COORD3", true, true, 4},      {"SAMPLE R8, R4, T0, S0, COORD3", false, false, 4},
        {"SAMPLE_L R8, R4, T0, S0, COORD3", true, true, 4},    {"SAMPLE_LD R8, R4, T0, S0, COORD3", true, true, 4},
        {"SAMPLE_LOD R8, R4, T0, S0, COORD1", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.marked ? " with SMP_PO" : ""));
        EuRun r(c.code);
        if (c.marked) r.code[91 / 8] |= uint8_t(1u << (91 % 8));
        Seen t;
        r.g.textures = &t;
        ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        EXPECT_EQ(t.offsets, c.offsets);
        EXPECT_EQ(t.count, c.params);
    }
}

// The four-texel fetches ask the texture unit for a gather of the first
// component with no offsets and no reference; the level form takes its last
// parameter as the level (signed 5.8 fixed point, as SAMPLE_L's) and leaves
// the coordinates before it. The four texels land in the destination's four
// registers.
TEST(SimEuInterp, FourTexelFetchesGatherTheFirstComponent) {
    struct Seen : simgpu::EuTextureUnit {
        simgpu::EuSampleRequest r;
        bool sample(const simgpu::EuSampleRequest& q, uint32_t out[4], std::string&) override {
            r = q;
            for (uint32_t c = 0; c < 4; ++c) out[c] = 50 + c;
            return true;
        }
    };
    struct Case {
        const char* code;
        uint32_t count;
        float level;
    };
    // R4, R5 the coordinates; R6 the level: 0x180 is 1.5, 0x1FF00 is -1.
    const Case cases[] = {
        {"MOVIMM R6, 0x180\nSAMPLE_FTH R8.xyzw, R4, T2, S1, COORD1", 2, 0.0f},
        {"MOVIMM R6, 0x180\nSAMPLE_FTH_L R8.xyzw, R4, T2, S1, COORD2", 2, 1.5f},
        {"MOVIMM R6, 0x1FF00\nSAMPLE_FTH_L R8.xyzw, R4, T2, S1, COORD2", 2, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EuRun r(std::string("MOVIMM R4, 0x3F000000\nMOVIMM R5, 0x3E800000\n") + c.code);
        Seen t;
        r.g.textures = &t;
        ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        EXPECT_EQ(t.r.kind, simgpu::EuSampleRequest::Gather);
        EXPECT_EQ(t.r.component, 0u);
        EXPECT_FALSE(t.r.offsets);
        EXPECT_FALSE(t.r.compare);
        EXPECT_EQ(t.r.texture, 2u);
        EXPECT_EQ(t.r.sampler, 1u);
        EXPECT_EQ(t.r.count, c.count);
        EXPECT_EQ(t.r.params[0], 0x3F000000u);
        EXPECT_EQ(t.r.params[1], 0x3E800000u);
        EXPECT_EQ(t.r.level, c.level);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(r.inv.r[8 + k], 50 + k);
    }
    // A level form with nothing but its level stops, naming it.
    EuRun bare("SAMPLE_FTH_L R8, R4, T0, S0, COORD0");
    Seen t;
    bare.g.textures = &t;
    EXPECT_EQ(bare.one(), EuStatus::Stopped);
    EXPECT_NE(bare.message.find("SAMPLE_FTH_L"), std::string::npos) << bare.message;
}

// A sample may share its code word with an ALU instruction before it (the
// scheduler pairs a sample's producer with it): the ALU instruction's result
// is what the sample reads, and in a quad, which stops at the sample and
// reruns the word with the result, the ALU instruction runs once.
TEST(SimEuInterp, SampleInsideACombinedWord) {
    // The assembler keeps the two apart: the sample's high half joins the
    // word of the IADDI (with CM, bit 127, set).
    const auto combined = [](EuRun& r) {
        uint64_t hi;
        std::memcpy(&hi, &r.code[16 * 3 + 8], 8);
        hi |= 1ull << 63;
        std::memcpy(&r.code[16 * 2 + 8], &hi, 8);
        r.code.erase(r.code.begin() + 16 * 3, r.code.begin() + 16 * 4);
    };
    const char* code = "MOVIMM R1, 5\nMOVIMM R4, 40\nIADDI R4, R4, 2\nSAMPLE R8, R4, T0, S0, COORD0\nIADDI R1, R1, 1";
    {
        EuRun r(code);
        combined(r);
        CountingTextures t;
        r.g.textures = &t;
        ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        EXPECT_EQ(t.asked, 1u);
        EXPECT_EQ(r.inv.r[8], 43u) << "the sample reads what the instruction before it in the word wrote";
        EXPECT_EQ(r.inv.r[4], 42u);
    }
    {
        EuRun r(code);
        combined(r);
        CountingTextures t;
        r.g.textures = &t;
        r.g.quadSampling = true;
        ASSERT_EQ(r.one(), EuStatus::Sample) << r.message;
        EXPECT_EQ(r.inv.r[1], 5u) << "nothing after the sample ran";
        EXPECT_EQ(r.inv.sample.params[0], 42u);
        for (uint32_t c = 0; c < 4; ++c) r.inv.sampleResult[c] = 7 + c;
        r.inv.sampleReady = true;
        ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
        EXPECT_EQ(r.inv.r[4], 42u) << "the word's first instruction ran once";
        EXPECT_EQ(r.inv.r[8], 7u);
        EXPECT_EQ(r.inv.r[1], 6u);
        EXPECT_EQ(t.asked, 0u) << "the quad gave the result";
    }
}

}  // namespace
