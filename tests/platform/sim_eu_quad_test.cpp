// The simulated GPU's interpreter on the moves between the lanes of a quad
// of pixel invocations (DEALI, MOVLN), run as the raster runs a quad: each
// invocation to its next wait, the exchange resolved when all four wait.
// The expected values come from the quad's layout written here (lanes 0 and
// 1 the upper row, 0 and 2 the left column), not from the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/kinterface/sim_bits.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "tests/platform/eu_assemble.h"

namespace {

using simgpu::EuStatus;

using simgpu::asBits;
using simgpu::asFloat;

struct Quad {
    std::vector<uint8_t> code;
    simgpu::EuGroupSetup g;
    simgpu::EuInvocation inv[4];
    uint64_t budget = 10000;
    std::string message;

    // pairs: lines marked "&" paired with the word before (simgpu_test::paired).
    explicit Quad(const std::string& text, bool pairs = false)
        : code(pairs ? simgpu_test::paired(text) : simgpu_test::assemble(text)) {
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        g.quadSampling = true;
        for (uint32_t k = 0; k < 4; ++k) inv[k].quadLane = k;
    }
    // Appends code words the assembler does not write (a tail of raw words)
    // and points the setup at the whole code again.
    void append(const void* words, size_t bytes) {
        const uint8_t* const from = static_cast<const uint8_t*>(words);
        code.insert(code.end(), from, from + bytes);
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
    }
    // Runs the quad to its end; false when an invocation stopped.
    bool run() {
        for (;;) {
            bool exchanging = false;
            for (simgpu::EuInvocation& v : inv) {
                if (v.done || v.exchangePending) continue;
                if (simgpu::euRunInvocation(g, v, budget, message) == EuStatus::Stopped) return false;
            }
            for (const simgpu::EuInvocation& v : inv) exchanging = exchanging || v.exchangePending;
            if (!exchanging) return true;
            simgpu::euResolveLaneExchanges(inv);
        }
    }
};

// The control words the back end writes for derivatives and for reading one
// component's gradient, with the lane each lane reads.
TEST(SimEuQuad, DealiMovesTheLaneItsControlNames) {
    struct Case {
        uint32_t control;
        uint32_t from[4];
    };
    const Case cases[] = {
        {0xE400, {0, 0, 0, 0}}, {0xE455, {1, 1, 1, 1}}, {0xE4AA, {2, 2, 2, 2}},
        {0xE4FF, {3, 3, 3, 3}}, {0xE4F5, {1, 1, 3, 3}}, {0xE4A0, {0, 0, 2, 2}},
        {0xE4EE, {2, 3, 2, 3}}, {0xE444, {0, 1, 0, 1}}, {0xE41B, {3, 2, 1, 0}},  // the quad reversed
        {0x0055, {1, 1, 1, 1}},  // every quad of the thread reading quad 0, which this one is
    };
    for (const Case& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "DEALI R0, R1, Lane_%u, SS_%u", c.control & 0xFF, c.control >> 8);
        Quad q(text);
        for (uint32_t k = 0; k < 4; ++k) q.inv[k].r[1] = 0x100 + k;
        ASSERT_TRUE(q.run()) << text << ": " << q.message;
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(q.inv[k].r[0], 0x100 + c.from[k]) << text << " lane " << k;
    }
}

// A fine derivative as the back end forms it: two exchanges and their
// difference, over two components (a repeat of the exchange).
TEST(SimEuQuad, FineDerivativesOfTwoComponents) {
    Quad x("DEALI.rp1 R4, R1, Lane_245, SS_228\nDEALI.rp1 R6, R1, Lane_160, SS_228\nFADD.rp1 R8, -R6, R4");
    Quad y("DEALI.rp1 R4, R1, Lane_238, SS_228\nDEALI.rp1 R6, R1, Lane_68, SS_228\nFADD.rp1 R8, -R6, R4");
    // f(px, py) = px * px + 3 py at the quad's pixels, g = 2 f.
    for (Quad* q : {&x, &y})
        for (uint32_t k = 0; k < 4; ++k) {
            const float px = float(k & 1) + 4.0f, py = float(k >> 1);
            q->inv[k].r[1] = asBits(px * px + 3.0f * py);
            q->inv[k].r[2] = asBits(2.0f * (px * px + 3.0f * py));
        }
    ASSERT_TRUE(x.run()) << x.message;
    ASSERT_TRUE(y.run()) << y.message;
    for (uint32_t k = 0; k < 4; ++k) {
        // Along x: 5^2 - 4^2 in both rows; along y: 3 in both columns.
        EXPECT_EQ(asFloat(x.inv[k].r[8]), 9.0f) << k;
        EXPECT_EQ(asFloat(x.inv[k].r[9]), 18.0f) << k;
        EXPECT_EQ(asFloat(y.inv[k].r[8]), 3.0f) << k;
        EXPECT_EQ(asFloat(y.inv[k].r[9]), 6.0f) << k;
    }
}

// Two exchanges in one code word (the back end pairs them): each lane
// waits at the first, then at the second, and each gives its own lanes.
TEST(SimEuQuad, TwoExchangesInOneWordEachGiveTheirLanes) {
    Quad q("DEALI R4, R1, Lane_245, SS_228\nDEALI R5, R2, Lane_160, SS_228\nIADDI R6, R6, 1");
    // The second exchange moves into the first one's word as its high half
    // (with CM, bit 127, set), as the back end's encoder packs the pair.
    uint64_t second;
    std::memcpy(&second, &q.code[16], 8);
    second |= 1ull << 63;
    std::memcpy(&q.code[8], &second, 8);
    q.code.erase(q.code.begin() + 16, q.code.begin() + 32);
    q.g.codeWords = uint32_t(q.code.size() / 16);
    for (uint32_t k = 0; k < 4; ++k) {
        q.inv[k].r[1] = 0x100 + k;
        q.inv[k].r[2] = 0x200 + k;
    }
    ASSERT_TRUE(q.run()) << q.message;
    // Lane_245 reads lanes 1, 1, 3, 3; Lane_160 lanes 0, 0, 2, 2.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(q.inv[k].r[4], 0x100u + (k | 1)) << k;
        EXPECT_EQ(q.inv[k].r[5], 0x200u + (k & 2)) << k;
        EXPECT_EQ(q.inv[k].r[6], 1u) << "lane " << k << ": the next word ran once";
    }
}

// The quad's exchanges run as lanes (euRunQuadLanes) leave what its
// pixels waiting at each exchange leave: a derivative's pair and its
// difference, repeated; a repeated exchange whose steps overlap its source
// (every step reads before any writes); MOVLN; two exchanges paired in one
// word ("&" joins a line to the word before it, as the back end packs the
// pair), the second reading what the first wrote; and IFWD read after them.
// An exchange into SFWDD (R199 in the text) or VOID (R197) paired with the
// arithmetic that reads it (the back end's derivatives of a clip distance),
// repeated or not; SFWDD read again by a later word's first instruction,
// where the lanes hand the quad back (the last program), reads what the
// exchange's last step left.
// The colours, the instructions counted (a word once and once again for
// each exchange) and the lanes' reach past the exchanges are checked.
TEST(SimEuQuad, ExchangesAsLanesGiveWhatThePixelsWaitingAtThemGive) {
    const char* const programs[] = {
        "DEALI.rp1 R4, R1, Lane_245, SS_228\nDEALI.rp1 R6, R1, Lane_160, SS_228\nFADD.rp1 R8, -R6, R4\n"
        "IADD R10, R198, R2\nMOV R0, R8\nMOV R1, R9\nMOV R2, R10\nMOV R3, R7",
        "DEALI.rp2 R2, R1, Lane_27, SS_228\nMOVLN R5, R3, lane2\nIADDI R6, R198, 1\nMOV R0, R2\nMOV R1, R3\n"
        "MOV R2, R4\nIADD R3, R5, R6",
        "DEALI R4, R1, Lane_245, SS_228\n&DEALI R5, R4, Lane_160, SS_228\nIADDI R6, R198, 1\n"
        "MOVLN.rp1 R7, R4, lane3\nMOV R0, R5\nMOV R1, R6\nMOV R2, R7\nMOV R3, R8",
        "DEALI R199, R1, Lane_245, SS_228\n&FADD R8, R199, -R1\nIADDI R6, R198, 1\nMOV R0, R8\nMOV R1, R6\n"
        "MOV R2, R1\nMOV R3, R6",
        "DEALI.rp1 R199, R1, Lane_160, SS_228\n&FADD.rp1 R8, R199, R1\nMOV R0, R8\nMOV R1, R9\nMOV R2, R1\n"
        "MOV R3, R8",
        "DEALI R197, R1, Lane_27, SS_228\n&FADD R8, R199, R1\nMOV R0, R8\nMOV R1, R8\nMOV R2, R8\nMOV R3, R8",
        "DEALI.rp1 R199, R1, Lane_27, SS_228\n&FADD.rp1 R8, R199, R1\nMOV R0, R8\nMOV R1, R9\nMOV R2, R8\n"
        "MOV R3, R199",
    };
    const char* const handedBack = programs[sizeof programs / sizeof programs[0] - 1];
    // The words the back end closes pixel code with: the colour from R0-R3
    // and alpha from R3 under the entry predicate, and the closing JUMP.
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    for (const char* program : programs) {
        std::string text;
        std::vector<bool> joins;
        for (const char* at = program; *at;) {
            const char* end = std::strchr(at, '\n');
            std::string line = end ? std::string(at, end) : std::string(at);
            joins.push_back(!line.empty() && line[0] == '&');
            text += (joins.back() ? line.substr(1) : line) + "\n";
            at = end ? end + 1 : at + line.size();
        }
        Quad quads[2] = {Quad(text), Quad(text)};
        simgpu::EuPixelOutputs out[2][4];
        for (int side = 0; side < 2; ++side) {
            Quad& q = quads[side];
            for (size_t i = 0; i < joins.size(); ++i)
                for (const uint32_t pos : {0u, 12u, 40u}) {  // source 0, source 1, destination
                    uint64_t lo;
                    std::memcpy(&lo, &q.code[16 * i], 8);
                    const uint64_t reg = lo >> pos & 0xFF;
                    const uint64_t to = reg == 199 ? 245 : reg == 197 ? 240 : reg;
                    lo = (lo & ~(0xFFull << pos)) | to << pos;
                    std::memcpy(&q.code[16 * i], &lo, 8);
                }
            for (size_t i = joins.size(); i-- > 1;) {
                if (!joins[i]) continue;
                uint64_t high;
                std::memcpy(&high, &q.code[16 * i], 8);
                high |= 1ull << 63;
                std::memcpy(&q.code[16 * (i - 1) + 8], &high, 8);
                q.code.erase(q.code.begin() + 16 * i, q.code.begin() + 16 * (i + 1));
            }
            q.append(tail, sizeof tail);
            const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
            q.g.program = decoded.get();
            for (uint32_t k = 0; k < 4; ++k) {
                q.inv[k].pixel = &out[side][k];
                q.inv[k].r[1] = asBits(float(k & 1) * 3.0f + float(k >> 1) * 5.0f + 0.25f);
                q.inv[k].r[2] = 0x200 + k;
                q.inv[k].r[3] = 0x300 + k;
                q.inv[k].p[simgpu::kEuEntryPredicate] = true;
            }
            if (side == 0) {
                simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                for (uint32_t k = 0; k < 4; ++k)
                    if (program != handedBack)
                        EXPECT_TRUE(q.inv[k].done) << program << ": the lanes ran to the end";
                    else
                        EXPECT_EQ(q.inv[k].pc, 4u) << program << ": the lanes ran to the read of SFWDD";
            }
            ASSERT_TRUE(q.run()) << program << ": " << q.message;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(out[0][k].colour[0][c], out[1][k].colour[0][c]) << program << " lane " << k << " " << c;
            EXPECT_EQ(out[0][k].alpha, out[1][k].alpha) << program << " lane " << k;
            EXPECT_EQ(out[0][k].written[0], 0xF) << program;
        }
        EXPECT_EQ(quads[0].budget, quads[1].budget) << program;
    }
}

// A lane that leaves before the exchange (its quad diverged) gives its
// readers their own value; the others still meet.
TEST(SimEuQuad, ALaneThatDoesNotComeGivesTheReaderItsOwnValue) {
    Quad q("B R2, END\nDEALI R0, R1, Lane_27, SS_228\nEND:\nNOP");
    for (uint32_t k = 0; k < 4; ++k) q.inv[k].r[1] = 0x100 + k;
    q.inv[3].r[2] = 1;  // lane 3 branches past the exchange
    ASSERT_TRUE(q.run()) << q.message;
    EXPECT_EQ(q.inv[0].r[0], 0x100u);  // lane 0 reads lane 3, which is not there
    EXPECT_EQ(q.inv[1].r[0], 0x102u);
    EXPECT_EQ(q.inv[2].r[0], 0x101u);
    EXPECT_EQ(q.inv[3].r[0], 0u);
}

TEST(SimEuQuad, MovlnAndTheStops) {
    Quad m("MOVLN R0, R1, lane2");
    for (uint32_t k = 0; k < 4; ++k) m.inv[k].r[1] = 0x100 + k;
    ASSERT_TRUE(m.run()) << m.message;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(m.inv[k].r[0], 0x102u) << k;

    struct Case {
        const char* code;
        bool quad;
        const char* message;
    };
    const Case stops[] = {
        {"MOVLN R0, R1, lane9", true, "a move from lane 9 of a quad"},
        {"DEALI R0, R1, Lane_0, SS_27", true, "a move between quads (SUB_SELECTION 27)"},
        {"DEALI R0, R1, Lane_85, SS_228", false, "a move from lane 1 outside a quad"},
    };
    for (const Case& c : stops) {
        Quad q(c.code);
        q.g.quadSampling = c.quad;
        EXPECT_FALSE(q.run()) << c.code;
        EXPECT_NE(q.message.find(c.message), std::string::npos) << c.code << ": " << q.message;
    }
    // Outside a quad, lane 0 reads itself.
    Quad own("DEALI R0, R1, Lane_0, SS_228");
    own.g.quadSampling = false;
    own.inv[0].r[1] = 7;
    simgpu::EuInvocation& v = own.inv[0];
    ASSERT_EQ(simgpu::euRunInvocation(own.g, v, own.budget, own.message), EuStatus::Ended) << own.message;
    EXPECT_EQ(v.r[0], 7u);
}

// A lane exchange may share its code word with a high-half instruction
// after it: the quad's invocations stop at the exchange, and the rerun of
// the word goes on from it, so the instruction after it reads the lane it
// named, once.
TEST(SimEuQuad, AnExchangeInsideACombinedWord) {
    Quad q("DEALI R0, R1, Lane_85, SS_228\nRCP R5, R0\nIADDI R6, R6, 1");
    // The assembler keeps the two apart: the reciprocal's high half joins
    // the exchange's word (with CM, bit 127, set).
    uint64_t hi;
    std::memcpy(&hi, &q.code[16 * 1 + 8], 8);
    hi |= 1ull << 63;
    std::memcpy(&q.code[8], &hi, 8);
    q.code.erase(q.code.begin() + 16, q.code.begin() + 32);
    q.g.codeWords = uint32_t(q.code.size() / 16);
    for (uint32_t k = 0; k < 4; ++k) q.inv[k].r[1] = asBits(float(1u << k));
    ASSERT_TRUE(q.run()) << q.message;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(asFloat(q.inv[k].r[0]), 2.0f) << "lane " << k << " reads lane 1";
        EXPECT_EQ(asFloat(q.inv[k].r[5]), 0.5f) << "lane " << k;
        EXPECT_EQ(q.inv[k].r[6], 1u) << "lane " << k << ": the next word ran once";
    }
}

}  // namespace

// A quad run side by side as lanes (euRunQuadLanes), each pixel then going
// on alone from where they part, leaves the outputs, registers, memory and
// instruction count that its pixels run alone leave: predicates of each
// pixel's own, a loop all four run alike, a branch that parts them, the
// colour and alpha emits, a helper's store (which writes nothing).
TEST(SimEuQuad, AQuadAsLanesGivesWhatItsPixelsGiveAlone) {
    // The code ends with the words the back end writes for a colour and
    // alpha under the entry predicate (R0-R3, alpha R3) and the closing
    // JUMP.
    const char* const programs[] = {
        "FADD R4, R0, R1\nFMUL.rp1 R5, R4, CB[1]\nICMPI_EQ P1, R2, 1\n(P1) MOVIMM R6, 7\n(!P1) IADDI R6, R2, 3\n"
        "MOVIMM R9, 2\nLOOP:\nIADDI R9, R9, -1\nICMPI_NE R10, R9, 0\nB R10, LOOP\nSHLI R11, R2, 2\n"
        "STU R6, R11, U0\nMOV R0, R4\nMOV R1, R5\nMOV R3, R6",
        "MOV R4, R0\nICMPI_EQ R3, R2, 2\nB R3, SKIP\nIADDI R4, R4, 5\nSKIP:\nSHLI R11, R2, 2\nSTU R4, R11, U0\n"
        "MOV R1, R4",
    };
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    for (const char* program : programs) {
        std::vector<uint32_t> constants(8, asBits(2.0f));
        uint32_t memory[2][4] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
        simgpu::EuPixelOutputs out[2][4];
        Quad quads[2] = {Quad(program), Quad(program)};
        for (int side = 0; side < 2; ++side) {
            Quad& q = quads[side];
            q.append(tail, sizeof tail);
            const simgpu::EuBuffer uav{reinterpret_cast<uint8_t*>(memory[side]), sizeof memory[side]};
            q.g.uavs = &uav;
            q.g.uavCount = 1;
            q.g.constants = constants.data();
            q.g.constantCount = uint32_t(constants.size());
            const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
            q.g.program = decoded.get();
            for (uint32_t k = 0; k < 4; ++k) {
                q.inv[k].pixel = &out[side][k];
                q.inv[k].helper = k == 3;
                q.inv[k].r[0] = asBits(float(k));
                q.inv[k].r[1] = asBits(0.5f);
                q.inv[k].r[2] = k;
                q.inv[k].p[simgpu::kEuEntryPredicate] = true;
            }
            if (side == 0) simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
            ASSERT_TRUE(q.run()) << program << ": " << q.message;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(std::memcmp(out[0][k].colour, out[1][k].colour, sizeof out[0][k].colour), 0) << program << k;
            EXPECT_EQ(std::memcmp(out[0][k].written, out[1][k].written, sizeof out[0][k].written), 0) << program;
            EXPECT_EQ(out[0][k].alpha, out[1][k].alpha) << program << k;
            EXPECT_EQ(out[0][k].alphaWritten, out[1][k].alphaWritten) << program << k;
            EXPECT_TRUE(quads[0].inv[k].done) << program << k;
        }
        EXPECT_EQ(std::memcmp(memory[0], memory[1], sizeof memory[0]), 0) << program;
        EXPECT_EQ(memory[0][3], 9u) << "a helper stores nothing";
        EXPECT_EQ(quads[0].budget, quads[1].budget) << program;
        EXPECT_NE(out[0][0].written[0] | out[0][0].written[1], 0) << program;
    }
}

// A store to private memory closing a word, after an instruction of its
// own word that gives the stored value, and an index clamped by IMINI: the
// quad run as lanes leaves what its pixels run alone leave (the stored
// words, the outputs, the instruction count). A lane whose store falls
// outside its share hands the word back to the invocations as it started:
// the word's first instruction, which adds to a register, runs once there.
// The same with the clamp of the address as the word's first instruction.
TEST(SimEuQuad, AStoreClosingAWordRunsInTheLanesAsAlone) {
    const char* const programs[] = {
        "IADDI R3, R2, 5\nMOVIMM R10, 0\nL:\nIMINI R12, R10, 12\nIADDI R3, R3, 1\nPM_WR R3, R12\n"
        "IADDI R10, R10, 4\nICMPI_LT P1, R10, 24\n(P1) B VOID, L\nPM_RD R0, PM[0]\nPM_RD R1, PM[1]\n"
        "PM_RD R4, PM[2]\nPM_RD R5, PM[3]\nIADD R0, R0, R4\nIADD R1, R1, R5",
        "IADDI R3, R2, 5\nMOVIMM R10, 0\nL:\nIADDI R3, R3, 1\nIMINI R12, R10, 12\nPM_WR R3, R12\n"
        "IADDI R10, R10, 4\nICMPI_LT P1, R10, 24\n(P1) B VOID, L\nPM_RD R0, PM[0]\nPM_RD R1, PM[1]\n"
        "PM_RD R4, PM[2]\nPM_RD R5, PM[3]\nIADD R0, R0, R4\nIADD R1, R1, R5",
    };
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    for (const char* const program : programs)
        for (const bool shortShare : {false, true}) {
            SCOPED_TRACE(std::string(program) + (shortShare ? ": a lane's share too short" : ": every share whole"));
            uint32_t memory[2][4][4] = {};
            simgpu::EuPixelOutputs out[2][4];
            Quad quads[2] = {Quad(program), Quad(program)};
            bool ran[2];
            for (int side = 0; side < 2; ++side) {
                Quad& q = quads[side];
                // The IADDI and the store in one word (CM, bit 127, set), as the
                // back end's encoder pairs them; a NOP takes the store's word,
                // so the branch keeps its distance.
                uint64_t hi;
                std::memcpy(&hi, &q.code[16 * 4 + 8], 8);
                hi |= 1ull << 63;
                std::memcpy(&q.code[16 * 3 + 8], &hi, 8);
                const std::vector<uint8_t> nop = simgpu_test::assemble("NOP");
                std::memcpy(&q.code[16 * 4], nop.data(), 16);
                q.append(tail, sizeof tail);
                const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
                q.g.program = decoded.get();
                for (uint32_t k = 0; k < 4; ++k) {
                    q.inv[k].pixel = &out[side][k];
                    q.inv[k].r[2] = 10 * k;
                    q.inv[k].p[simgpu::kEuEntryPredicate] = true;
                    q.inv[k].privateMemory = reinterpret_cast<uint8_t*>(memory[side][k]);
                    q.inv[k].privateBytes = k == 2 && shortShare ? 2 : sizeof memory[side][k];
                }
                if (side == 0) {
                    simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                    // The lanes carry the whole loop, the clamp and the paired
                    // store among it.
                    for (uint32_t k = 0; k < 4 && !shortShare; ++k) EXPECT_TRUE(q.inv[k].done) << k;
                }
                ran[side] = q.run();
            }
            EXPECT_EQ(ran[0], !shortShare) << quads[0].message;
            EXPECT_EQ(ran[1], !shortShare) << quads[1].message;
            EXPECT_EQ(quads[0].message, quads[1].message);
            if (shortShare) {
                // Lanes 0 and 1 ran to their ends alone, lane 2 stopped at its
                // store; lane 3, which the lanes took along, is not compared.
                EXPECT_EQ(std::memcmp(memory[0], memory[1], 2 * sizeof memory[0][0]), 0);
                for (uint32_t r : {3u, 10u, 12u}) EXPECT_EQ(quads[0].inv[2].r[r], quads[1].inv[2].r[r]) << "R" << r;
                EXPECT_EQ(quads[0].inv[2].r[3], 26u);
                continue;
            }
            EXPECT_EQ(std::memcmp(memory[0], memory[1], sizeof memory[0]), 0);
            EXPECT_EQ(quads[0].budget, quads[1].budget);
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(std::memcmp(out[0][k].colour, out[1][k].colour, sizeof out[0][k].colour), 0) << k;
                // Words 0-2 stored once, word 3 (the clamped index) three times.
                EXPECT_EQ(memory[0][k][0], 10 * k + 6) << k;
                EXPECT_EQ(memory[0][k][3], 10 * k + 11) << k;
                EXPECT_EQ(out[0][k].colour[0][0], 20 * k + 14) << k;
            }
        }
}

// FMAX, FMIN and saturation on the values where they take care (the two
// zeros, NaN, the infinities, denormals, the ends of [0, 1]) give the host
// library's answer however the quad runs: side by side as lanes, each pixel
// on the decoded path alone, and on the general path alone. The reference is
// the library's fmax and fmin (a NaN source answering the other one), with
// the zeros ordered: the maximum of two zeros is +0 and their minimum -0
// (the back end takes max(x, -x) for the absolute value).
TEST(SimEuQuad, MaximaMinimaAndSaturationOfEdgeValuesEveryWay) {
    const float kEdges[] = {0.0f, -0.0f, 1e-40f, -1e-40f,  0.5f,      -0.5f,         1.0f,   -1.0f,
                            1.5f, 2.0f,  0.999f, INFINITY, -INFINITY, std::nanf(""), 1e-30f, -1e30f};
    const auto ieeeMax = [](float a, float b) {
        if (a == 0.0f && b == 0.0f) return std::signbit(a) ? b : a;
        return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b);
    };
    const auto ieeeMin = [](float a, float b) {
        if (a == 0.0f && b == 0.0f) return std::signbit(a) ? a : b;
        return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b);
    };
    const auto saturate = [](float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); };
    // R4, R5 the two values, R6 one; the colour R0-R3 and the closing words
    // under the entry predicate.
    const std::string program = "FMAX R0, R4, R5\nFMIN R1, R4, R5\nFMUL.sat R2, R4, R6\nFMOV.sat R3, R5";
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    std::vector<std::pair<float, float>> pairs;
    for (float a : kEdges)
        for (float b : kEdges) pairs.emplace_back(a, b);
    ASSERT_EQ(pairs.size() % 4, 0u);
    const char* const ways[] = {"as lanes", "decoded alone", "general path"};
    for (size_t first = 0; first < pairs.size(); first += 4)
        for (int way = 0; way < 3; ++way) {
            Quad q(program, true);
            q.append(tail, sizeof tail);
            q.g.generalPathOnly = way == 2;
            const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
            q.g.program = decoded.get();
            simgpu::EuPixelOutputs out[4];
            for (uint32_t k = 0; k < 4; ++k) {
                q.inv[k].pixel = &out[k];
                q.inv[k].r[4] = asBits(pairs[first + k].first);
                q.inv[k].r[5] = asBits(pairs[first + k].second);
                q.inv[k].r[6] = asBits(1.0f);
                q.inv[k].p[simgpu::kEuEntryPredicate] = true;
            }
            if (way == 0) {
                simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                for (uint32_t k = 0; k < 4; ++k) ASSERT_TRUE(q.inv[k].done) << "the quad ran as lanes to its end";
            }
            ASSERT_TRUE(q.run()) << q.message;
            for (uint32_t k = 0; k < 4; ++k) {
                const float a = pairs[first + k].first, b = pairs[first + k].second;
                const uint32_t expect[4] = {asBits(ieeeMax(a, b)), asBits(ieeeMin(a, b)), asBits(saturate(a * 1.0f)),
                                            asBits(saturate(b))};
                for (int c = 0; c < 4; ++c) {
                    // The saturation of a zero keeps either zero (the
                    // library's choice).
                    const uint32_t got = out[k].colour[0][c];
                    if (c >= 2 && asFloat(expect[c]) == 0.0f && asFloat(got) == 0.0f) continue;
                    EXPECT_EQ(got, expect[c]) << ways[way] << ": component " << c << " of " << a << ", " << b
                                              << std::hex << " got " << got << " expected " << expect[c];
                }
            }
        }
}

// The four roundings, the fraction and selects on a predicate (its second
// source where it is set) give, side by
// side as lanes, what each pixel's general path gives and the library's
// nearbyint, trunc, ceil, floor and x - floor(x) give: halves, values next to
// 2^23 (where every float becomes whole), zeros and small values of either
// sign (whose whole values keep it), the infinities and NaNs.
TEST(SimEuQuad, RoundingsFractionsAndSelectsOfEdgeValuesEveryWay) {
    const float kEdges[] = {
        0.0f,        -0.0f,        0.5f,          -0.5f,           1.5f,       -1.5f,       2.5f,       -2.5f,
        0.49999997f, -0.49999997f, 0.99999994f,   -0.99999994f,    1.0f,       -1.0f,       3.7f,       -3.7f,
        1e-40f,      -1e-40f,      8388607.5f,    -8388607.5f,     8388608.0f, -8388608.0f, 8388609.0f, -8388609.0f,
        4194303.5f,  -4194304.5f,  16777218.0f,   -16777218.0f,    3e9f,       -3e9f,       1e30f,      -1e30f,
        INFINITY,    -INFINITY,    std::nanf(""), -std::nanf("1"), 1e-7f,      -1e-7f,      123456.78f, -0.25f};
    static_assert(std::size(kEdges) % 4 == 0, "whole quads");
    struct Program {
        const char* text;
        float (*expect[4])(float, float, bool);
    };
    const Program programs[] = {
        {"ROUND R0, R4\nROUND_Z R1, R4\nROUND_PI R2, R4\nROUND_NI R3, R4",
         {[](float x, float, bool) { return std::nearbyint(x); }, [](float x, float, bool) { return std::trunc(x); },
          [](float x, float, bool) { return std::ceil(x); }, [](float x, float, bool) { return std::floor(x); }}},
        {"ICMPI_NE P1, R6, 0\nFRC R0, R4\nFRC R1, -R4\nSEL R2, P1, R4, R5\nSEL R3, !P1, R4, R5",
         {[](float x, float, bool) { return x - std::floor(x); },
          [](float x, float, bool) { return -x - std::floor(-x); }, [](float x, float y, bool p) { return p ? y : x; },
          [](float x, float y, bool p) { return p ? x : y; }}},
    };
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    const char* const ways[] = {"as lanes", "general path"};
    for (const Program& program : programs)
        for (size_t first = 0; first < std::size(kEdges); first += 4) {
            uint32_t got[2][4][4];
            for (int way = 0; way < 2; ++way) {
                Quad q(program.text);
                q.append(tail, sizeof tail);
                q.g.generalPathOnly = way == 1;
                const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
                q.g.program = decoded.get();
                simgpu::EuPixelOutputs out[4];
                for (uint32_t k = 0; k < 4; ++k) {
                    q.inv[k].pixel = &out[k];
                    q.inv[k].r[4] = asBits(kEdges[first + k]);
                    q.inv[k].r[5] = asBits(kEdges[(first + 4 * k + 1) % std::size(kEdges)]);
                    q.inv[k].r[6] = k % 3;
                    q.inv[k].p[simgpu::kEuEntryPredicate] = true;
                }
                if (way == 0) {
                    simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                    for (uint32_t k = 0; k < 4; ++k) ASSERT_TRUE(q.inv[k].done) << "the quad ran as lanes to its end";
                }
                ASSERT_TRUE(q.run()) << q.message;
                for (uint32_t k = 0; k < 4; ++k)
                    for (int c = 0; c < 4; ++c) got[way][k][c] = out[k].colour[0][c];
            }
            for (uint32_t k = 0; k < 4; ++k) {
                const float x = kEdges[first + k], y = kEdges[(first + 4 * k + 1) % std::size(kEdges)];
                for (int c = 0; c < 4; ++c) {
                    const uint32_t want = asBits(program.expect[c](x, y, k % 3 != 0));
                    const bool nan = std::isnan(asFloat(want));
                    for (int way = 0; way < 2; ++way) {
                        const uint32_t g = got[way][k][c];
                        if (nan ? std::isnan(asFloat(g)) : g == want) continue;
                        ADD_FAILURE() << ways[way] << ": " << program.text << " component " << c << " of " << x << ", "
                                      << y << std::hex << " got " << g << " expected " << want;
                    }
                    EXPECT_EQ(got[0][k][c], got[1][k][c])
                        << "the lanes and the general path apart: component " << c << " of " << x;
                }
            }
        }
}

// A quad's votes under a guard its four pixels share, the guard either
// way: where the guard is off the quad does not jump, where it is on the
// live pixels vote. As lanes to the code's end, the quad gives what its
// invocations give one by one.
TEST(SimEuQuad, VotesUnderAGuardEitherWayAsLanesAndAlone) {
    const std::string program =
        "ICMPI_NE P1, R6, 0\nICMPI_NE P2, R7, 0\nMOVIMM R0, 0\nMOVIMM R1, 0\nMOVIMM R2, 0\nMOVIMM R3, 0\n"
        "(!P1) IFANY P2, A\nMOVIMM R0, 1\nA:\n(P1) IFALL P2, B\nMOVIMM R1, 2\nB:\n(!P1) IFALL !P2, C\n"
        "MOVIMM R2, 3\nC:\n(P1) IFANY !P2, D\nMOVIMM R3, 4\nD:\nNOP";
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    // The guard's source (alike in the quad) and each pixel's condition.
    const struct {
        uint32_t guard;
        uint32_t condition[4];
    } kCases[] = {{0, {0, 0, 0, 0}}, {0, {1, 0, 0, 0}}, {0, {1, 1, 1, 1}}, {1, {0, 0, 0, 0}},
                  {1, {0, 1, 1, 0}}, {1, {1, 1, 1, 1}}, {5, {0, 0, 1, 0}}};
    for (const auto& c : kCases) {
        uint32_t got[2][4][4];
        for (int way = 0; way < 2; ++way) {
            Quad q(program);
            q.append(tail, sizeof tail);
            q.g.generalPathOnly = way == 1;
            const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
            q.g.program = decoded.get();
            simgpu::EuPixelOutputs out[4];
            for (uint32_t k = 0; k < 4; ++k) {
                q.inv[k].pixel = &out[k];
                q.inv[k].r[6] = c.guard;
                q.inv[k].r[7] = c.condition[k];
                q.inv[k].p[simgpu::kEuEntryPredicate] = true;
            }
            if (way == 0) {
                simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                for (uint32_t k = 0; k < 4; ++k) ASSERT_TRUE(q.inv[k].done) << "the quad ran as lanes to its end";
            }
            ASSERT_TRUE(q.run()) << q.message;
            for (uint32_t k = 0; k < 4; ++k)
                for (int ch = 0; ch < 4; ++ch) got[way][k][ch] = out[k].colour[0][ch];
        }
        const bool on = c.guard != 0;
        bool any = false, all = true;
        for (uint32_t v : c.condition) any = any || v, all = all && v;
        // Each MOVIMM runs unless its vote jumps over it.
        const uint32_t want[4] = {!on && any ? 0u : 1u, on && all ? 0u : 2u, !on && !any ? 0u : 3u,
                                  on && !all ? 0u : 4u};
        for (uint32_t k = 0; k < 4; ++k)
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(got[0][k][ch], want[ch]) << "as lanes: guard " << c.guard << " pixel " << k << " vote " << ch;
                EXPECT_EQ(got[1][k][ch], want[ch]) << "alone: guard " << c.guard << " pixel " << k << " vote " << ch;
            }
    }
}

// Jumps on a condition every pixel of the quad shares: VOID, predefined
// constants (PDC[-1] is the back end's unconditional jump, its else jumps
// and loop back branches; PDC[0] is never taken), a constant complemented,
// under a guard the four pixels share, after a word's one instruction, and
// the back branch of a loop of three turns. The quad stays in the lanes to
// its end (each invocation done once euRunQuadLanes returns) and gives what
// its pixels give alone, decoded and on the general path, instruction count
// and all. A guard that differs between the pixels parts them: they go on
// alone from the jump with the same results.
TEST(SimEuQuad, JumpsOnAConditionThePixelsShareStayInTheLanes) {
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    const struct {
        const char* jump;
        bool taken;
        bool together;  // the four lanes take it alike
    } kCases[] = {
        {"B VOID, A", true, true},
        {"B FP_INT_M_ONE, A", true, true},
        {"B FP_ZERO, A", false, true},
        {"B FP_ONE, A", true, true},
        {"B !FP_INT_M_ONE, A", false, true},
        {"B !FP_ZERO, A", true, true},
        {"(P1) B FP_INT_M_ONE, A", true, true},
        {"(!P1) B FP_INT_M_ONE, A", false, true},
        // paired with the instruction before it, as the back end's encoder
        // pairs them
        {"IADDI R2, R2, 7\n&B FP_INT_M_ONE, A", true, true},
        {"IADDI R2, R2, 7\n&B FP_ZERO, A", false, true},
        // P3 holds in pixels 0 and 1 only
        {"(P3) B FP_INT_M_ONE, A", true, false},
    };
    const char* const ways[] = {"as lanes", "decoded alone", "general path"};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.jump);
        // R0 1 + the pixel's own R4, R1 5 where the jump falls through, R2 7
        // where the word pairs an IADDI, R3 10 for each of the loop's turns.
        const std::string program = std::string(
                                        "ICMP_EQ P1, R4, R4\nICMPI_LT P3, R4, 2\nMOVIMM R0, 1\nMOVIMM R1, 0\n"
                                        "MOVIMM R2, 0\nMOVIMM R3, 0\n") +
                                    c.jump +
                                    "\nMOVIMM R1, 5\nA:\nMOVIMM R9, 3\nL:\nIADDI R9, R9, -1\nIADDI R3, R3, 10\n"
                                    "ICMPI_EQ P2, R9, 0\n(P2) B VOID, OUT\nB FP_INT_M_ONE, L\nOUT:\nIADD R0, R0, R4";
        const bool pairs = std::strchr(c.jump, '&') != nullptr;
        uint64_t budgets[3];
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(ways[way]);
            Quad q(program, pairs);
            q.append(tail, sizeof tail);
            q.g.generalPathOnly = way == 2;
            const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
            q.g.program = decoded.get();
            simgpu::EuPixelOutputs out[4];
            for (uint32_t k = 0; k < 4; ++k) {
                q.inv[k].pixel = &out[k];
                q.inv[k].r[4] = k;
                q.inv[k].p[simgpu::kEuEntryPredicate] = true;
            }
            if (way == 0) {
                simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
                for (uint32_t k = 0; k < 4; ++k)
                    EXPECT_EQ(q.inv[k].done, c.together) << "pixel " << k << " stayed in the lanes to the end";
            }
            ASSERT_TRUE(q.run()) << q.message;
            budgets[way] = q.budget;
            for (uint32_t k = 0; k < 4; ++k) {
                const bool taken = c.together ? c.taken : k < 2;
                const uint32_t want[4] = {1 + k, taken ? 0u : 5u, pairs ? 7u : 0u, 30};
                for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(out[k].colour[0][ch], want[ch]) << "pixel " << k << " R" << ch;
            }
        }
        EXPECT_EQ(budgets[0], budgets[1]);
        EXPECT_EQ(budgets[0], budgets[2]);
    }
}

// The forms pixel code takes for a uniform scaling a vector (a repeated
// constant source with its DA bit, read alike at every step) and for an
// array layer's face count (IMUL24) run side by side as lanes to the code's
// end and give what each pixel's general path gives.
TEST(SimEuQuad, HeldConstantsAndShortProductsRunAsLanes) {
    // CB[1] scales R4-R7 into the colour; R3 then takes the product of the
    // low 24 bits of R8 and R9, sign-extended.
    const std::string program = "FMUL.rp3 R0, CB[1].rp0, R4\nIMUL24 R3, R9, R8";
    const uint64_t tail[3][2] = {{0, 0x074e00e900000000ull}, {0, 0x070200ec00000003ull}, {0, 0x000000fc00000000ull}};
    const std::vector<uint32_t> constants = {asBits(3.0f), asBits(-0.5f), asBits(7.0f)};
    const uint32_t sides[4][2] = {{0x00FFFFFF, 6}, {0x7F000005, 0x00FFFFFE}, {0x00800000, 2}, {12, 0xAB000003}};
    const char* const ways[] = {"as lanes", "general path"};
    for (int way = 0; way < 2; ++way) {
        Quad q(program);
        q.append(tail, sizeof tail);
        q.g.constants = constants.data();
        q.g.constantCount = uint32_t(constants.size());
        q.g.generalPathOnly = way == 1;
        const auto decoded = simgpu::euDecodeProgram(q.g.code, q.g.codeWords);
        q.g.program = decoded.get();
        simgpu::EuPixelOutputs out[4];
        for (uint32_t k = 0; k < 4; ++k) {
            q.inv[k].pixel = &out[k];
            for (uint32_t c = 0; c < 4; ++c) q.inv[k].r[4 + c] = asBits(float(k) + 0.25f * float(c + 1));
            q.inv[k].r[8] = sides[k][0];
            q.inv[k].r[9] = sides[k][1];
            q.inv[k].p[simgpu::kEuEntryPredicate] = true;
        }
        if (way == 0) {
            simgpu::euRunQuadLanes(q.g, q.inv, q.budget);
            for (uint32_t k = 0; k < 4; ++k) ASSERT_TRUE(q.inv[k].done) << "the quad ran as lanes to its end";
        }
        ASSERT_TRUE(q.run()) << q.message;
        for (uint32_t k = 0; k < 4; ++k) {
            const auto low24 = [](uint32_t v) { return int64_t(int32_t(v << 8) >> 8); };
            const uint32_t product = uint32_t(uint64_t(low24(sides[k][0]) * low24(sides[k][1])));
            const uint32_t expect[4] = {asBits((float(k) + 0.25f) * -0.5f), asBits((float(k) + 0.5f) * -0.5f),
                                        asBits((float(k) + 0.75f) * -0.5f), product};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[k].colour[0][c], expect[c]) << ways[way] << ": pixel " << k << " component " << c;
        }
    }
}
