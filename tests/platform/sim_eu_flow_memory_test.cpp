// The simulated GPU's interpreter on the instructions of calls and
// structured flow, global and private memory and the multiply-accumulates,
// on code the kernel assembler encodes: what each leaves in registers and
// memory, and the stops (an address outside every allocation, private
// memory past an invocation's share, flow nested too deep) with messages
// that name the address and the instruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "oclasm/isa_fields.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "tests/platform/eu_assemble.h"

namespace {

using simgpu::EuBuffer;
using simgpu::EuStatus;

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// GPU memory of a few allocations at fixed addresses.
class Allocations final : public simgpu::EuGlobalMemory {
public:
    std::vector<uint8_t>& add(uint64_t address, size_t size) {
        std::vector<uint8_t>& a = blocks_[address];
        a.assign(size, 0);
        return a;
    }
    EuBuffer find(uint64_t address) const override {
        auto it = blocks_.upper_bound(address);
        if (it == blocks_.begin()) return {};
        --it;
        const uint64_t offset = address - it->first;
        if (offset >= it->second.size()) return {};
        return {const_cast<uint8_t*>(it->second.data()) + offset, it->second.size() - offset};
    }

private:
    std::map<uint64_t, std::vector<uint8_t>> blocks_;
};

struct EuCase {
    std::vector<uint8_t> code;
    std::vector<uint32_t> constants = std::vector<uint32_t>(16);
    std::vector<uint32_t> outputs = std::vector<uint32_t>(4 * 4);
    std::vector<uint8_t> scratch;
    Allocations memory;
    simgpu::EuGroupSetup g;
    simgpu::EuInvocation inv;
    uint64_t budget = 100000;
    std::string message;

    explicit EuCase(const std::string& text) : code(simgpu_test::assemble(text)) {
        g.constants = constants.data();
        g.constantCount = uint32_t(constants.size());
        g.global = &memory;
    }
    // One invocation, its private memory `bytes` of the scratch space.
    EuStatus one(uint32_t privateBytes = 0) {
        g.code = code.data();
        g.codeWords = uint32_t(code.size() / 16);
        if (privateBytes) {
            scratch.assign(privateBytes, 0);
            inv.privateMemory = scratch.data();
            inv.privateBytes = privateBytes;
        }
        return simgpu::euRunInvocation(g, inv, budget, message);
    }
};

constexpr uint64_t kBase = 0x12345678000ull;  // an address past 32 bits

// Loads the 64-bit address kBase + offset into R20:R21.
std::string address(uint64_t offset) {
    const uint64_t a = kBase + offset;
    char text[96];
    std::snprintf(text, sizeof text, "MOVIMM R20, 0x%x\nMOVIMM R21, 0x%x\n", unsigned(a), unsigned(a >> 32));
    return text;
}

TEST(SimEuAccumulate, FmacSumsTheProductsIntoOneRegister) {
    EuCase r(
        "MOVIMM R4, 0x3F800000\nMOVIMM R5, 0x40000000\nMOVIMM R6, 0x40400000\n"
        "MOVIMM R8, 0x40800000\nMOVIMM R9, 0x40A00000\nMOVIMM R10, 0x40C00000\n"
        "MOVIMM R1, 77\nFMAC.rp2 R0, R8, R4");
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[0], bits(1 * 4 + 2 * 5 + 3 * 6));
    EXPECT_EQ(r.inv.r[1], 77u) << "the destination does not advance";
}

TEST(SimEuAccumulate, RepeatedResultForwardedIntoARepeatedOutputWrite) {
    // Four multiply-adds whose results the output write of the same word
    // takes step by step through the forwarding register.
    EuCase r(
        "MOVIMM R4, 0x3F800000\nMOVIMM R5, 0x40000000\nMOVIMM R6, 0x40400000\nMOVIMM R7, 0x40800000\n"
        "MOVIMM R8, 0x40000000\nMOVIMM R9, 0x40000000\nMOVIMM R10, 0x40000000\nMOVIMM R11, 0x40000000\n"
        "MOVIMM R12, 0x3F800000\nMOVIMM R13, 0x3F800000\nMOVIMM R14, 0x3F800000\nMOVIMM R15, 0x3F800000\n"
        "FMAD.rp3.sc SFWDD, R12, R8, R4\n+EMIT.rp3.output1 VS, SFWDD");
    r.g.outputs = r.outputs.data();
    r.g.outputSlots = 4;
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(std::vector<uint32_t>(r.outputs.begin() + 4, r.outputs.begin() + 8),
              (std::vector<uint32_t>{bits(3), bits(5), bits(7), bits(9)}));
}

TEST(SimEuAccumulate, RepeatedOutputWritesFromRegistersAndConstants) {
    // Slot 1 from four registers, slot 2's first two channels from two
    // constant words; a write whose predicate does not hold leaves slot 3.
    EuCase r(
        "MOVIMM R4, 1\nMOVIMM R5, 2\nMOVIMM R6, 3\nMOVIMM R7, 4\nEMIT.rp3.output1 VS, R4\n"
        "EMIT.rp1.output2 VS, CB[5]\nICMP_GT P1, R5, R4\n(P1) EMIT.output3 VS, R4\n(!P1) EMIT.output0 VS, R7");
    for (uint32_t i = 0; i < r.constants.size(); ++i) r.constants[i] = 50 + i;
    r.g.outputs = r.outputs.data();
    r.g.outputSlots = 4;
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.outputs, (std::vector<uint32_t>{4, 0, 0, 0, 1, 2, 3, 4, 55, 56, 0, 0, 0, 0, 0, 0}));
}

// CHN of code word `word` (the components a memory access moves, less one).
void setChannels(std::vector<uint8_t>& code, size_t word, uint32_t chn) {
    uint64_t hi;
    std::memcpy(&hi, &code[16 * word + 8], 8);
    hi = (hi & ~(3ull << 52)) | uint64_t(chn) << 52;
    std::memcpy(&code[16 * word + 8], &hi, 8);
}

TEST(SimEuGlobalMemory, LoadsStoresAndAtomicsAt64BitAddresses) {
    EuCase r(address(8) +
             "GM_LD.rp1 R0, R20, uint32\n"
             "IADD R2, R0, R1\n"
             "GM_ST.rp1 R2, R20\n"
             "MOVIMM R3, 5\n"
             "GM_REDU.rp1 R4, R20, VOID, R3, ADD, uint32\n"
             "MOVIMM R3, 0xFFFFFFFF\n"
             "GM_REDU.rp1 R5, R20, VOID, R3, MAX, uint32\n"
             "GM_REDU.rp1 R6, R20, VOID, R3, UMAX, uint32\n");
    setChannels(r.code, 2, 1);  // the load takes two words
    std::vector<uint8_t>& a = r.memory.add(kBase, 16);
    const uint32_t words[4] = {0, 0, 30, 12};
    std::memcpy(a.data(), words, 16);
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    uint32_t after[4];
    std::memcpy(after, a.data(), 16);
    EXPECT_EQ(r.inv.r[0], 30u);
    EXPECT_EQ(r.inv.r[1], 12u);
    EXPECT_EQ(r.inv.r[4], 42u) << "the atomic gives the value stored before it";
    EXPECT_EQ(r.inv.r[5], 47u) << "a signed maximum keeps 47 over -1";
    EXPECT_EQ(r.inv.r[6], 47u);
    EXPECT_EQ(after[2], 0xFFFFFFFFu) << "an unsigned maximum takes 0xFFFFFFFF";
    EXPECT_EQ(after[3], 12u) << "a one-word store leaves the next word";
}

// The formats of a global load and store: narrow integers extended by their
// sign, fp16 widened and narrowed, uint64 two registers a component.
TEST(SimEuGlobalMemory, DataFormats) {
    struct Case {
        const char* format;
        std::vector<uint8_t> memory;
        std::vector<uint32_t> loaded;  // R0 on
    };
    const Case cases[] = {
        {"int8", {0x80, 0, 0, 0}, {0xFFFFFF80u}},
        {"uint8", {0x80, 0, 0, 0}, {0x80u}},
        {"int16", {0x00, 0x80, 0, 0}, {0xFFFF8000u}},
        {"uint16", {0x00, 0x80, 0, 0}, {0x8000u}},
        {"fp16", {0x00, 0x3C, 0, 0}, {bits(1.0f)}},
        {"fp16", {0x00, 0x7C, 0, 0}, {bits(INFINITY)}},
        {"fp16", {0x01, 0x00, 0, 0}, {bits(std::ldexp(1.0f, -24))}},
        {"uint64", {1, 2, 3, 4, 5, 6, 7, 8}, {0x04030201u, 0x08070605u}},
    };
    for (const Case& c : cases) {
        // Load at byte 0, store what was loaded at byte 8, in the same format.
        EuCase r(address(0) + "GM_LD.rp1 R0, R20, " + c.format + "\n" + address(8) + "GM_ST.rp1 R0, R20, " + c.format);
        std::vector<uint8_t>& a = r.memory.add(kBase, 16);
        std::copy(c.memory.begin(), c.memory.end(), a.begin());
        ASSERT_EQ(r.one(), EuStatus::Ended) << c.format << ": " << r.message;
        for (size_t k = 0; k < c.loaded.size(); ++k) EXPECT_EQ(r.inv.r[k], c.loaded[k]) << c.format << " " << k;
        EXPECT_EQ(std::vector<uint8_t>(a.begin() + 8, a.begin() + 8 + c.memory.size()), c.memory)
            << c.format << ": the store gives back what was loaded";
    }
}

TEST(SimEuGlobalMemory, AnAccessOutsideEveryAllocationStops) {
    struct Case {
        const char* code;
        uint64_t offset;
        const char* says;
    };
    const Case cases[] = {
        {"GM_LD.rp1 R0, R20, uint32", 0x100, "GM_LD: address 0x12345678100 is outside every allocation"},
        {"GM_ST.rp1 R0, R20", 0x100, "GM_ST: address 0x12345678100 is outside every allocation"},
        {"GM_REDU.rp1 R4, R20, VOID, R3, ADD, uint32", 0x100, "GM_REDU: address 0x12345678100"},
        // the last word of the allocation and one past it
        {"GM_LD.rp1 R0, R20, uint32", 12, "past the end of its allocation"},
    };
    for (const Case& c : cases) {
        EuCase r(address(c.offset) + "MOVIMM R30, 1\n" + c.code + "\nMOVIMM R31, 1");
        r.memory.add(kBase, 16);
        // CHN: two words from offset 12 reach one past the end.
        if (c.offset == 12) setChannels(r.code, 3, 1);
        EXPECT_EQ(r.one(), EuStatus::Stopped) << c.code;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("code word 3"), std::string::npos) << r.message;
        EXPECT_EQ(r.inv.r[30], 1u);
        EXPECT_EQ(r.inv.r[31], 0u) << "nothing after the stop runs";
    }
}

}  // namespace

namespace {

// Calls and returns through the link registers, indirect branches by a
// register's offset, and structured flow: R0 as each program leaves it.
TEST(SimEuFlow, CallsReturnsAndBranches) {
    struct Case {
        const char* code;
        uint32_t r0;
    };
    const Case cases[] = {
        // a call and its return
        {"MOVIMM R0, 1\nBL VOID, F, LINK0\nIADDI R0, R0, 100\nB VOID, END\nF:\nIADDI R0, R0, 10\nBR VOID, LINK0\n"
         "END:\nNOP",
         111},
        // a call whose condition fails, and a return whose predicate fails
        {"MOVIMM R0, 1\nMOVIMM R1, 0\nBL R1, F, LINK0\nIADDI R0, R0, 100\nB VOID, END\nF:\nIADDI R0, R0, 10\n"
         "BR VOID, LINK0\nEND:\nNOP",
         101},
        {"MOVIMM R0, 1\nBL VOID, F, LINK2\nB VOID, END\nF:\nICMPI_EQ P1, R0, 5\n(P1) BR VOID, LINK2\n"
         "IADDI R0, R0, 10\nBR VOID, LINK2\nEND:\nNOP",
         11},
        // two levels of calls on two link registers
        {"MOVIMM R0, 0\nBL VOID, F, LINK0\nIADDI R0, R0, 1000\nB VOID, END\nF:\nIADDI R0, R0, 10\n"
         "BL VOID, G, LINK1\nIADDI R0, R0, 100\nBR VOID, LINK0\nG:\nIADDI R0, R0, 1\nBR VOID, LINK1\nEND:\nNOP",
         1111},
        // BRL returns and links: a coroutine hop back and forth
        {"MOVIMM R0, 0\nBL VOID, F, LINK0\nIADDI R0, R0, 10\nBRL VOID, LINK0\nB VOID, END\nF:\nIADDI R0, R0, 1\n"
         "BRL VOID, LINK0\nIADDI R0, R0, 100\nBR VOID, LINK0\nEND:\nNOP",
         111},
        // indirect forms: the offset in a register, the condition in source 1
        {"MOVIMM R0, 1\nMOVIMM R1, 3\nBI VOID, R1\nMOVIMM R0, 2\nMOVIMM R0, 3\nNOP", 1},
        {"MOVIMM R0, 1\nMOVIMM R1, 3\nMOVIMM R3, 0\nIFANYI R3, R1\nMOVIMM R0, 2\nNOP", 2},
        {"MOVIMM R0, 1\nMOVIMM R1, 3\nMOVIMM R3, 1\nIFALLI R3, R1\nMOVIMM R0, 2\nMOVIMM R0, 3\nNOP", 1},
        {"MOVIMM R0, 1\nMOVIMM R1, 0xFFFFFFFF\nB VOID, CALL\nIADDI R0, R0, 5\nB VOID, END\nCALL:\nMOVIMM R1, "
         "0xFFFFFFFE\n"
         "BLI VOID, R1, LINK3\nEND:\nNOP",
         1},
        // FORK and JOIN nest
        {"MOVIMM R0, 1\nFORK\nFORK\nIADDI R0, R0, 1\nJOIN 0\nJOIN 0\nIADDI R0, R0, 1", 3},
        // the link register as a register: saved, and put back
        {"MOVIMM R0, 0\nBL VOID, F, LINK0\nIADDI R0, R0, 100\nB VOID, END\nF:\nMOV R5, LINK0\nMOVIMM R6, 0\n"
         "MOV LINK0, R6\nMOV LINK0, R5\nIADDI R0, R0, 1\nBR VOID, LINK0\nEND:\nNOP",
         101},
    };
    for (const Case& c : cases) {
        EuCase r(c.code);
        ASSERT_EQ(r.one(), EuStatus::Ended) << c.code << ": " << r.message;
        EXPECT_EQ(r.inv.r[0], c.r0) << c.code;
    }
}

// A recursive sum of 5 + 4 + ... + 1 keeping its return addresses on a
// stack in private memory.
const char kRecursion[] =
    "MOVIMM R1, 5\nMOVIMM R2, 0\nMOVIMM R10, 0\nBL VOID, F, LINK0\nB VOID, END\n"
    "F:\nICMPI_EQ P1, R1, 0\n(P1) BR VOID, LINK0\nMOV R11, LINK0\nPM_WR R11, R10\nIADDI R10, R10, 4\n"
    "IADD R2, R2, R1\nIADDI R1, R1, -1\nBL VOID, F, LINK0\nIADDI R10, R10, -4\nPM_RD R11, R10\nMOV LINK0, R11\n"
    "BR VOID, LINK0\nEND:\nPM_WR R2, PM[7]\nPM_RD R3, PM[7]";

TEST(SimEuFlow, RecursionThroughAStackInPrivateMemory) {
    EuCase r(kRecursion);
    ASSERT_EQ(r.one(32), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[2], 15u);
    EXPECT_EQ(r.inv.r[3], 15u) << "an immediate address counts words";
    uint32_t word7;
    std::memcpy(&word7, &r.scratch[28], 4);
    EXPECT_EQ(word7, 15u);
}

TEST(SimEuFlow, Stops) {
    struct Case {
        const char* code;
        uint32_t privateBytes;
        const char* says;
    };
    const Case cases[] = {
        // the recursion needs 20 bytes of stack
        {kRecursion, 16, "PM_WR: byte 19 is past the 16 bytes of the invocation's private memory (stack overflow)"},
        {"PM_RD R0, PM[1]", 0, "PM_RD: the invocation has no private memory"},
        {"MOVIMM R1, 1000\nBI VOID, R1", 0, "BI: branch to code word 1001, outside the code"},
        {"LOOP:\nFORK\nB VOID, LOOP", 0, "FORK past the nesting depth of 16"},
        {"JOIN 0", 0, "JOIN without its FORK"},
    };
    for (const Case& c : cases) {
        EuCase r(c.code);
        EXPECT_EQ(r.one(c.privateBytes), EuStatus::Stopped) << c.code;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}

}  // namespace

namespace {

void setWordField(std::vector<uint8_t>& code, size_t word, const char* name, uint64_t value) {
    for (const oclasm::EuFieldRow& f : oclasm::kEuFields) {
        if (std::strcmp(f.name, name) != 0) continue;
        uint64_t w[2];
        std::memcpy(w, &code[16 * word], 16);
        for (uint32_t k = 0; k < f.width; ++k) {
            const uint32_t at = f.pos + k;
            w[at / 64] = (w[at / 64] & ~(1ull << (at % 64))) | ((value >> k) & 1) << (at % 64);
        }
        std::memcpy(&code[16 * word], w, 16);
    }
}

// Input component c of slot s of vertex v reads 100 v + 10 s + c.
class Primitive final : public simgpu::EuGeometryStage {
public:
    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string&) override {
        out = 100 * vertex + 10 * slot + component;
        return true;
    }
    void emitVertex(uint32_t, const uint32_t*) override {}
    void cut(uint32_t) override {}
};

// The indexed input loads and output writes take the slot from a register.
TEST(SimEuFlow, IndexedInputLoadsAndOutputWrites) {
    // Word 3 is made an ILD_IO of slot R2 from vertex 1, word 4 an ILD_IVO
    // of slot R2 from vertex R3, word 5 an EMIT_IO of R10 into slot R5.
    EuCase r("MOVIMM R2, 4\nMOVIMM R3, 2\nMOVIMM R5, 3\nNOP\nNOP\nMOVIMM R10, 77\nEMIT.output0 VS, R10");
    for (size_t w : {3, 4}) {
        std::memset(&r.code[16 * w], 0, 16);
        setWordField(r.code, w, "H_MAJORCODE_10B", w == 3 ? 897 : 899);
        setWordField(r.code, w, "H_DST", w == 3 ? 20 : 24);
        setWordField(r.code, w, "CHN", 1);
        setWordField(r.code, w, "OFFSET", 2);
        setWordField(r.code, w, "VERTEX", w == 3 ? 1 : 3);
    }
    setWordField(r.code, 6, "H_MAJORCODE", 230);
    setWordField(r.code, 6, "EMIT_INDIR", 5);
    Primitive primitive;
    r.g.geometry = &primitive;
    r.g.outputs = r.outputs.data();
    r.g.outputSlots = 4;
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[20], 140u);
    EXPECT_EQ(r.inv.r[21], 141u);
    EXPECT_EQ(r.inv.r[24], 240u);
    EXPECT_EQ(r.inv.r[25], 241u);
    EXPECT_EQ(r.outputs[3 * 4], 77u) << "slot 3, as R5 says";
}

namespace {

// Component c of slot s of vertex v reads 1000 p + 100 v + 10 s + c for the
// primitive of id p, a vertex past the third is refused; the vertices and
// cuts handed are kept in order.
class RecordingStage final : public simgpu::EuGeometryStage {
public:
    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string& message) override {
        if (vertex > 2) {
            message = "vertex " + std::to_string(vertex) + " past the primitive's";
            return false;
        }
        out = 1000 * primitiveId + 100 * vertex + 10 * slot + component;
        return true;
    }
    void emitVertex(uint32_t stream, const uint32_t* outputs) override {
        handed.push_back(stream);
        handed.insert(handed.end(), outputs, outputs + 4 * 2);
    }
    void cut(uint32_t stream) override { handed.push_back(~stream); }
    std::vector<uint32_t> handed;
};

}  // namespace

// A geometry, hull or domain invocation's input loads and output writes
// (vertex ends among them) run in the run loop as the general path runs
// them: each program to its end and with every budget short of it, as a
// geometry invocation and as vertex code (where an input load stops), with
// the same registers, outputs, vertices handed and messages on both roads.
TEST(SimEuFlow, StageInputsAndOutputsGiveWhatTheGeneralPathGives) {
    using Recorder = RecordingStage;
    struct Case {
        const char* code;
        std::vector<size_t> vertexEnds;  // words made output writes that end a vertex
    };
    const Case cases[] = {
        // loads, arithmetic on them and a vertex a time round a loop
        {"MOVIMM R1, 2\nL:\nILD R4, V[1][2]\nILD_IV R5, V[R1][3]\nIADD R6, R4, R5\nIADDI R7, R6, 1\n"
         "EMIT.output0 VS, R6\nEMIT.output1 VS, R7\nIADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n(P2) B VOID, L\nMOV R8, R6",
         {6}},
        // a vertex end before any load, and a load of a vertex the
        // primitive lacks (a stop in the middle of a block)
        {"MOVIMM R6, 9\nEMIT.output0 VS, R6\nIADDI R7, R6, 3\nEMIT.output1 VS, R7\nMOVIMM R1, 5\n"
         "ILD_IV R5, V[R1][0]\nIADDI R8, R5, 1",
         {1, 3}},
        // output writes after a load that end no vertex, then one that does
        {"ILD R4, V[0][1]\nFADD R6, R4, R4\nEMIT.output0 VS, R6\nEMIT.output1 VS, R4\nIADDI R9, R4, 4\n"
         "EMIT.output1 VS, R9",
         {5}},
    };
    struct Result {
        EuStatus status;
        uint64_t budget;
        std::string message;
        simgpu::EuInvocation inv;
        std::vector<uint32_t> outputs, handed;
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = simgpu_test::assemble(c.code);
        for (size_t w : c.vertexEnds) setWordField(code, w, "EMIT_VE", 1);
        const auto decoded = simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
        const auto run = [&](uint64_t budget, bool general, bool geometry) {
            Result out{};
            Recorder stage;
            out.outputs.assign(4 * 4, 0xDEAD);
            simgpu::EuGroupSetup g;
            g.code = code.data();
            g.codeWords = uint32_t(code.size() / 16);
            g.program = decoded.get();
            g.outputs = out.outputs.data();
            g.outputSlots = 2;
            g.generalPathOnly = general;
            if (geometry) g.geometry = &stage;
            out.inv.p[simgpu::kEuEntryPredicate] = true;
            out.budget = budget;
            out.status = simgpu::euRunInvocation(g, out.inv, out.budget, out.message);
            out.handed = stage.handed;
            return out;
        };
        for (const bool geometry : {true, false}) {
            const uint64_t used = 10000 - run(10000, true, geometry).budget;
            ASSERT_GT(used, 0u) << c.code;
            for (uint64_t budget = used + 1; budget-- > 0;) {
                const Result general = run(budget, true, geometry), actions = run(budget, false, geometry);
                const std::string what = std::string(c.code) + (geometry ? " (geometry)" : " (vertex)") + " budget " +
                                         std::to_string(budget);
                ASSERT_EQ(actions.status, general.status) << what << ": " << actions.message;
                EXPECT_EQ(actions.message, general.message) << what;
                EXPECT_EQ(actions.budget, general.budget) << what;
                EXPECT_EQ(actions.inv.pc, general.inv.pc) << what;
                for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
                    ASSERT_EQ(actions.inv.r[i], general.inv.r[i]) << what << " R" << i;
                EXPECT_EQ(actions.outputs, general.outputs) << what;
                EXPECT_EQ(actions.handed, general.handed) << what;
            }
            if (!geometry) continue;
            // The loads and vertices the programs are about happened.
            const Result whole = run(10000, false, true);
            EXPECT_FALSE(whole.handed.empty()) << c.code << ": " << whole.message;
        }
    }
}

// Geometry, hull and domain invocations side by side as lanes, each lane's
// loads through its own stage and its output writes into its own outputs, the
// lanes that part at a branch going on as sets of their own: every invocation
// then taken on alone from where its lanes left it leaves the registers,
// outputs, memory and vertices handed, and counts the instructions, that each
// run alone from its first word leaves and counts. Programs marked "*" end
// in the lanes (every invocation done there), the others leave some
// invocations to go on alone. Programs with private memory have it from a
// scratch of as many shares as the case says (euGiveStageShares), the same
// on both roads: a share each, or one share for all, which the lanes leave
// to the invocations (as they would two shares that overlap).
TEST(SimEuFlow, StageLanesGiveWhatEachInvocationAloneGives) {
    constexpr uint32_t kInvocationsPlanned = 40;
    // Invocation i reads 1000 i more than the primitive of id 0 (RecordingStage).
    using Stage = RecordingStage;
    struct Case {
        const char* code;
        std::vector<size_t> vertexEnds;  // words made output writes that end a vertex
        uint32_t privateBytes = 0;       // each invocation's private memory
        uint32_t scratchShares = 0;      // the shares of it the stage's scratch holds
    };
    const Case cases[] = {
        // loads round a loop, a vertex each time round, a store after it
        {"*ILD_SGV R8, GS, PID\nSHLI R9, R8, 2\nMOVIMM R1, 2\nL:\nILD R4, V[1][2]\nILD_IV R5, V[R1][3]\n"
         "IADD R6, R4, R5\nIADDI R7, R6, 1\nEMIT.output0 VS, R6\nEMIT.output1 VS, R7\nIADDI R1, R1, -1\n"
         "ICMPI_NE P2, R1, 0\n(P2) B VOID, L\nSTU R6, R9, U0",
         {8}},
        // lanes that part into two sets, each with its loads, its vertices
        // and a store; guarded loads and writes, a load two lanes' stages
        // refuse
        {"ILD_SGV R8, GS, PID\nSHLI R9, R8, 2\nICMPI_LT P1, R8, 5\n(P1) B VOID, LOW\nILD R4, V[2][1]\n"
         "MOVIMM R1, 3\nL:\nIADD R4, R4, R8\nEMIT.output0 VS, R4\nIADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n"
         "(P2) B VOID, L\nSTU R4, R9, U0\nB VOID, END\nLOW:\nICMPI_EQ P3, R8, 2\n(P3) ILD R5, V[0][3]\n"
         "(!P3) ILD_IV R5, V[R8][0]\n(P3) EMIT.output1 VS, R5\nEMIT.output0 VS, R8\nSTU R5, R9, U0\nEND:\n"
         "MOV R6, R4",
         {7, 17}},
        // a phase called twice (as a hull program calls its control-point
        // phase), a vertex before each return; a guarded return leaves the
        // lanes to the invocations
        {"ILD_SGV R8, GS, PID\nSHLI R9, R8, 2\nMOVIMM R1, 0\nMOVIMM R6, 5\nBL VOID, PHASE, LINK1\nMOVIMM R1, 2\n"
         "BL VOID, PHASE, LINK1\nSTU R6, R9, U0\nB VOID, END\nPHASE:\nILD_IV R5, V[R1][2]\nIADD R6, R6, R5\n"
         "ICMPI_LT P1, R8, 6\nEMIT.output0 VS, R6\n(P1) BR VOID, LINK1\nIADDI R6, R6, 1\nBR VOID, LINK1\nEND:\nNOP",
         {12}},
        // the same phase called by every lane, unguarded
        {"*ILD_SGV R8, GS, PID\nSHLI R9, R8, 2\nMOVIMM R1, 0\nMOVIMM R6, 5\nBL VOID, PHASE, LINK1\nMOVIMM R1, 2\n"
         "BL VOID, PHASE, LINK1\nSTU R6, R9, U0\nB VOID, END\nPHASE:\nILD_IV R5, V[R1][2]\nIADD R6, R6, R5\n"
         "EMIT.output0 VS, R6\nBR VOID, LINK1\nEND:\nNOP",
         {11}},
        // lanes that part by their id's parity into sets (those of several
        // batches of 16 go on together), each side with its own loop and
        // vertex, then meet again
        {"*ILD_SGV R8, GS, PID\nSHLI R9, R8, 2\nANDI R2, R8, 1\nICMPI_EQ P1, R2, 0\nILD R4, V[1][0]\n"
         "(P1) B VOID, EVEN\nMOVIMM R1, 4\nODD:\nIADD R4, R4, R8\nIADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n"
         "(P2) B VOID, ODD\nEMIT.output1 VS, R4\nB VOID, JOIN\nEVEN:\nILD_IV R5, V[R2][2]\nIADD R4, R4, R5\n"
         "EMIT.output0 VS, R4\nJOIN:\nSTU R4, R9, U0",
         {11, 15}},
        // an invocation's instance, a value of its stage where compute
        // programs read their local id
        {"*ILD_SGV R8, GS, PID\nILD_SGV R10, GS, IID\nIADD R11, R8, R10\nEMIT.output0 VS, R11\nSHLI R9, R8, 2\n"
         "STU R11, R9, U0",
         {3}},
        // a load some lanes' stages refuse (vertex 3 of every fourth
        // invocation), which those stop at; the others go on
        {"ILD_SGV R8, GS, PID\nANDI R1, R8, 3\nSHLI R9, R8, 2\nEMIT.output0 VS, R8\nILD_IV R5, V[R1][1]\n"
         "IADDI R6, R5, 7\nEMIT.output1 VS, R6\nSTU R6, R9, U0",
         {3, 6}},
        // an array in private memory filled round a loop at a register's
        // address from the instance, one element read back into a vertex
        // (a geometry shader's output array at a run-time index): a share
        // each, then one share for all
        {"*ILD_SGV R8, GS, PID\nILD_SGV R10, GS, IID\nMOVIMM R1, 0\nMOVIMM R2, 4\nIADDI R3, R10, 0\nL:\n"
         "PM_WR R3, R1\nIADDI R3, R3, 7\nIADDI R1, R1, 4\nIADDI R2, R2, -1\nICMPI_NE P2, R2, 0\n(P2) B VOID, L\n"
         "PM_RD R4, PM[2]\nIADD R5, R4, R8\nEMIT.output0 VS, R5\nSHLI R9, R8, 2\nSTU R5, R9, U0",
         {13},
         16,
         kInvocationsPlanned},
        {"ILD_SGV R8, GS, PID\nILD_SGV R10, GS, IID\nMOVIMM R1, 0\nMOVIMM R2, 4\nIADDI R3, R10, 0\nL:\n"
         "PM_WR R3, R1\nIADDI R3, R3, 7\nIADDI R1, R1, 4\nIADDI R2, R2, -1\nICMPI_NE P2, R2, 0\n(P2) B VOID, L\n"
         "PM_RD R4, PM[2]\nIADD R5, R4, R8\nEMIT.output0 VS, R5\nSHLI R9, R8, 2\nSTU R5, R9, U0",
         {13},
         16,
         1},
    };
    // More than 16: the lanes go 16 at a time.
    constexpr uint32_t kInvocations = kInvocationsPlanned;
    struct Road {
        std::vector<simgpu::EuInvocation> v;
        std::vector<Stage> stages = std::vector<Stage>(kInvocations);
        std::vector<std::vector<uint32_t>> outputs;
        std::vector<uint32_t> memory = std::vector<uint32_t>(kInvocations, 99);
        std::vector<EuBuffer> uavs;
        std::vector<uint8_t> scratch;
        uint64_t budget = 100000;
        std::vector<EuStatus> status;
        std::vector<std::string> messages;
    };
    for (const Case& c : cases) {
        const bool ends = c.code[0] == '*';
        const std::string program = c.code + (ends ? 1 : 0);
        std::vector<uint8_t> code = simgpu_test::assemble(program);
        for (size_t w : c.vertexEnds) setWordField(code, w, "EMIT_VE", 1);
        const auto decoded = simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
        for (const auto kind : {simgpu::EuGeometryStage::Kind::Geometry, simgpu::EuGeometryStage::Kind::Hull}) {
            Road roads[2];
            for (uint32_t way = 0; way < 2; ++way) {
                Road& road = roads[way];
                road.uavs = {{reinterpret_cast<uint8_t*>(road.memory.data()), 4 * kInvocations}};
                road.v.assign(kInvocations, simgpu::EuInvocation{simgpu::EuUnclearedRegisters{}});
                road.outputs.assign(kInvocations, std::vector<uint32_t>(4 * 2, 0xDEAD));
                std::vector<simgpu::EuGeometryStage*> stages;
                std::vector<uint32_t*> outputs;
                for (uint32_t i = 0; i < kInvocations; ++i) {
                    road.v[i].p[simgpu::kEuEntryPredicate] = true;
                    road.stages[i].kind = kind;
                    road.stages[i].primitiveId = i;
                    road.stages[i].instance = 3 * i + 1;
                    stages.push_back(&road.stages[i]);
                    outputs.push_back(road.outputs[i].data());
                }
                simgpu::EuGroupSetup g;
                g.code = code.data();
                g.codeWords = uint32_t(code.size() / 16);
                g.program = decoded.get();
                g.uavs = road.uavs.data();
                g.uavCount = 1;
                g.outputSlots = 2;
                road.scratch.assign(size_t(c.privateBytes) * c.scratchShares, 0x5A);
                const EuBuffer scratch{road.scratch.data(), road.scratch.size()};
                const bool apart = simgpu::euGiveStageShares(road.v.data(), kInvocations, scratch, c.privateBytes);
                EXPECT_EQ(apart, c.scratchShares != 1) << program;
                if (way == 1) {
                    simgpu::euRunStageLanes(g, road.v.data(), stages.data(), outputs.data(), kInvocations, road.budget);
                    uint32_t done = 0;
                    for (uint32_t i = 0; i < kInvocations; ++i) done += road.v[i].done ? 1 : 0;
                    EXPECT_EQ(done == kInvocations, ends) << program;
                }
                for (uint32_t i = 0; i < kInvocations; ++i) {
                    g.geometry = stages[i];
                    g.outputs = outputs[i];
                    std::string message;
                    road.status.push_back(road.v[i].done ? EuStatus::Ended
                                                         : simgpu::euRunInvocation(g, road.v[i], road.budget, message));
                    road.messages.push_back(message);
                }
            }
            const Road &alone = roads[0], &lanes = roads[1];
            const std::string what = program + (kind == simgpu::EuGeometryStage::Kind::Hull ? " (hull)" : "");
            EXPECT_EQ(lanes.status, alone.status) << what;
            EXPECT_EQ(lanes.messages, alone.messages) << what;
            EXPECT_EQ(lanes.budget, alone.budget) << what;
            EXPECT_EQ(lanes.memory, alone.memory) << what;
            EXPECT_EQ(lanes.scratch, alone.scratch) << what;
            EXPECT_EQ(lanes.outputs, alone.outputs) << what;
            size_t handed = 0;
            for (uint32_t i = 0; i < kInvocations; ++i) {
                EXPECT_EQ(lanes.stages[i].handed, alone.stages[i].handed) << what << " invocation " << i;
                handed += alone.stages[i].handed.size();
                const simgpu::EuInvocation &a = alone.v[i], &b = lanes.v[i];
                if (ends) continue;
                for (uint32_t k = 0; k < std::min(a.cleared, b.cleared); ++k)
                    ASSERT_EQ(b.r[k], a.r[k]) << what << " invocation " << i << " R" << k;
            }
            EXPECT_GT(handed, 0u) << what;
            EXPECT_NE(alone.memory, std::vector<uint32_t>(kInvocations, 99)) << what;
        }
    }
}

// The output slots a vertex keeps: one past the highest its program's
// output writes name, all of them when one takes its slot from a register.
TEST(SimEuFlow, TheOutputSlotsAProgramWrites) {
    EuCase direct("MOVIMM R4, 1\nEMIT.rp3.output0 VS, R4\nEMIT.output5 VS, R4\nEMIT.output2 VS, R4");
    const auto program = simgpu::euDecodeProgram(direct.code.data(), uint32_t(direct.code.size() / 16));
    EXPECT_EQ(simgpu::euOutputSlotsWritten(*program, 64), 6u);
    EXPECT_EQ(simgpu::euOutputSlotsWritten(*program, 4), 4u);
    EuCase none("MOVIMM R4, 1\nIADD R5, R4, R4");
    EXPECT_EQ(simgpu::euOutputSlotsWritten(*simgpu::euDecodeProgram(none.code.data(), 2), 64), 0u);
    EuCase indexed("MOVIMM R5, 3\nEMIT.output0 VS, R5");
    setWordField(indexed.code, 1, "H_MAJORCODE", 230);
    setWordField(indexed.code, 1, "EMIT_INDIR", 5);
    EXPECT_EQ(simgpu::euOutputSlotsWritten(*simgpu::euDecodeProgram(indexed.code.data(), 2), 64), 64u);
}

// Whether a program may write memory (a draw whose vertex code may not and
// that covers nothing writes nothing): any store or atomic does, loads and
// output writes do not; a word rewritten in place is looked at again.
TEST(SimEuFlow, WhetherAProgramMayWriteMemory) {
    const struct {
        const char* text;
        bool writes;
    } cases[] = {
        {"MOVIMM R4, 1\nLDU R5, R4, U0, uint32\nGM_LD.rp1 R6, R20\nEMIT.output0 VS, R5", false},
        {"MOVIMM R4, 1\nSTU R4, R4, U0", true},
        {"MOVIMM R1, 4\nMOVIMM R2, 5\nREDUU R0, R1, VOID, R2, U0, ADD, uint32", true},
        {"MOVIMM R2, 1\nGM_ST.rp1 R2, R20", true},
        {"MOVIMM R2, 1\nPM_WR R2, PM[7]", true},
        {"MOVIMM R1, 1\nSM_WR R1, R0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EuCase r(c.text);
        EXPECT_EQ(
            simgpu::euProgramMayWriteMemory(*simgpu::euDecodeProgram(r.code.data(), uint32_t(r.code.size() / 16))),
            c.writes);
    }
    EuCase r("MOVIMM R4, 1\nMOVIMM R5, 2");
    const uint32_t words = uint32_t(r.code.size() / 16);
    const auto program = simgpu::euCachedProgram(r.code.data(), words);
    EXPECT_FALSE(simgpu::euProgramMayWriteMemory(*program));
    const std::vector<uint8_t> store = simgpu_test::assemble("MOVIMM R4, 1\nSTU R4, R4, U0");
    std::memcpy(&r.code[16], &store[16], 16);
    EXPECT_TRUE(simgpu::euProgramMayWriteMemory(*simgpu::euCachedProgram(r.code.data(), words)));
}

// A program is decoded once for the code at one place; code rewritten there
// is decoded anew from the word that changed.
TEST(SimEuFlow, ProgramsAreKeptByCodeAndContents) {
    EuCase r("MOVIMM R0, 1\nMOVIMM R1, 2\nIADD R2, R0, R1");
    const uint32_t words = uint32_t(r.code.size() / 16);
    const auto first = simgpu::euCachedProgram(r.code.data(), words);
    EXPECT_EQ(simgpu::euCachedProgram(r.code.data(), words), first);
    r.g.program = first.get();
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[2], 3u);
    // The add becomes a multiply where the add was.
    const std::vector<uint8_t> other = simgpu_test::assemble("MOVIMM R0, 1\nMOVIMM R1, 2\nIMUL24 R2, R0, R1");
    std::memcpy(&r.code[32], &other[32], 16);
    const auto again = simgpu::euCachedProgram(r.code.data(), words);
    EXPECT_EQ(again, first);
    simgpu::EuInvocation fresh;
    r.inv = fresh;
    r.g.program = again.get();
    ASSERT_EQ(r.one(), EuStatus::Ended) << r.message;
    EXPECT_EQ(r.inv.r[2], 2u) << "the rewritten word runs";
}

// Private memory reads and writes in loops, each program run on the general
// path and as the run loop runs it: the same registers, predicates, private
// memory, instructions counted and stop. Word `wide` (when set) moves
// `channels` words at once.
TEST(SimEuFlow, PrivateMemoryGivesWhatTheGeneralPathGives) {
    struct Case {
        const char* code;
        uint32_t privateBytes;
        int wide;
        uint32_t channels;
    };
    // Eight words written in a loop through the address register, read
    // back by immediate and by register.
    const char kLoop[] =
        "MOVIMM R10, 0\nMOVIMM R2, 7\nL:\nPM_WR R2, R10\nIADDI R2, R2, 3\nIADDI R10, R10, 4\nICMPI_LT P1, R10, 32\n"
        "(P1) B VOID, L\nPM_RD R3, PM[2]\nMOVIMM R10, 28\nPM_RD R4, R10\nPM_RD R5, PM[0]";
    const Case cases[] = {
        {kLoop, 32, -1, 1},
        // the same loop overflowing: it stops at the word past the memory
        {kLoop, 24, -1, 1},
        {kLoop, 0, -1, 1},
        // guarded both ways on a predicate the loop changes
        {"MOVIMM R10, 0\nMOVIMM R2, 5\nL:\nICMPI_GT P2, R10, 8\n(P2) PM_WR R2, R10\n(!P2) PM_RD R3, R10\n"
         "IADDI R2, R2, 1\nIADDI R10, R10, 4\nICMPI_LT P1, R10, 16\n(P1) B VOID, L\nPM_RD R6, PM[3]",
         16, -1, 1},
        // four words at once each way, by register and by immediate
        {"MOVIMM R2, 11\nMOVIMM R3, 12\nMOVIMM R4, 13\nMOVIMM R5, 14\nMOVIMM R10, 4\nPM_WR R2, R10\n"
         "PM_RD R6, PM[1]\nIADDI R6, R6, 1",
         20, 5, 4},
        {"MOVIMM R2, 11\nMOVIMM R3, 12\nMOVIMM R4, 13\nMOVIMM R5, 14\nMOVIMM R10, 4\nPM_WR R2, R10\n"
         "PM_RD R6, PM[1]\nIADDI R6, R6, 1",
         20, 6, 3},
        // the four words one past the memory's end
        {"MOVIMM R2, 11\nMOVIMM R10, 8\nPM_WR R2, R10\nMOVIMM R7, 1", 20, 2, 4},
    };
    for (const Case& c : cases) {
        EuCase runs[2] = {EuCase(c.code), EuCase(c.code)};
        EuStatus status[2];
        for (int way = 0; way < 2; ++way) {
            EuCase& r = runs[way];
            if (c.wide >= 0) setWordField(r.code, size_t(c.wide), "CHN", c.channels - 1);
            r.inv.p[simgpu::kEuEntryPredicate] = true;
            r.g.generalPathOnly = way == 0;
            status[way] = r.one(c.privateBytes);
        }
        const EuCase& general = runs[0];
        const EuCase& decoded = runs[1];
        EXPECT_EQ(status[1], status[0]) << c.code << ": " << decoded.message;
        EXPECT_EQ(decoded.message, general.message) << c.code;
        EXPECT_EQ(decoded.budget, general.budget) << c.code;
        EXPECT_EQ(decoded.inv.pc, general.inv.pc) << c.code;
        EXPECT_EQ(decoded.scratch, general.scratch) << c.code;
        for (uint32_t i = 0; i < simgpu::kEuCommonRegisters; ++i)
            ASSERT_EQ(decoded.inv.r[i], general.inv.r[i]) << c.code << " R" << i;
        for (uint32_t i = 0; i < simgpu::kEuPredicates; ++i)
            EXPECT_EQ(decoded.inv.p[i], general.inv.p[i]) << c.code << " P" << i;
    }
}

}  // namespace
