// The simulated GPU's EU interpreter: instructions per second of a work-group
// of 64 invocations running a vector add (system values, address
// arithmetic, two loads, an add and a store), of one invocation running an
// integer loop and a loop of the resolved forms, on code the kernel
// assembler encodes, and of one vertex invocation of a piglit test's code
// as the back end made it. The instruction
// counter reports the rate ("instructions" per second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "oclasm/asm_parser.h"
#include "oclasm/isa_desc.h"
#include "platform/kinterface/sim_eu_interp.h"

namespace {

std::vector<uint8_t> assemble(const std::string& text) {
    oclasm::CVantaISA_Desc desc;
    oclasm::CASMParser parser;
    parser.SetAsmDesc(&desc);
    parser.setSource(text.c_str(), text.size() + 1);
    parser.clearKernel();
    parser.simdWidth = 32;
    const char* cur = text.c_str();
    std::string line;
    while (cur < parser.sourceEnd()) {
        line.clear();
        parser.read_line(cur, line);
        const size_t colon = line.find(':');
        if (line.empty()) continue;
        if (colon != std::string::npos)
            parser.read_label(line, colon);
        else
            ++parser.instrCounter;
    }
    parser.instrCounter = 0;
    parser.ParseInstruction(0, text.size() + 1);
    std::vector<uint8_t> code(16 * parser.words.size());
    for (size_t i = 0; i < parser.words.size(); ++i) {
        std::memcpy(&code[16 * i], &parser.words[i].low, 8);
        std::memcpy(&code[16 * i + 8], &parser.words[i].high, 8);
    }
    return code;
}

void run(benchmark::State& state, const std::string& text, uint32_t invocations) {
    const std::vector<uint8_t> code = assemble(text);
    std::vector<uint32_t> constants(64, 0), a(invocations, 1), b(invocations, 2), c(invocations, 0);
    constants[4] = invocations;
    simgpu::EuBuffer uavs[3] = {{reinterpret_cast<uint8_t*>(a.data()), 4ull * invocations},
                                {reinterpret_cast<uint8_t*>(b.data()), 4ull * invocations},
                                {reinterpret_cast<uint8_t*>(c.data()), 4ull * invocations}};
    const auto program = simgpu::euDecodeProgram(code.data(), uint32_t(code.size() / 16));
    simgpu::EuGroupSetup g;
    g.code = code.data();
    g.codeWords = uint32_t(code.size() / 16);
    g.program = program.get();
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.uavs = uavs;
    g.uavCount = 3;
    g.localSize[0] = invocations;
    uint64_t executed = 0;
    for (auto _ : state) {
        uint64_t budget = ~0ull;
        std::string message;
        if (!simgpu::euRunGroup(g, budget, message)) state.SkipWithError(message.c_str());
        executed += ~0ull - budget;
    }
    state.counters["instructions"] = benchmark::Counter(double(executed), benchmark::Counter::kIsRate);
}

void BM_VectorAddGroup(benchmark::State& state) {
    run(state,
        "ILD_SGV R0, CS, LocalID\nILD_SGV R3, CS, GroupID\nIMUL R8, R3, CB[4]\nIADD R8, R8, R0\n"
        "SHLI R9, R8, 2\nLDU R10, R9, U0, uint32\nLDU R11, R9, U1, uint32\nFADD R12, R10, R11\n"
        "STU R12, R9, U2\n",
        64);
}
BENCHMARK(BM_VectorAddGroup);

void BM_IntegerLoop(benchmark::State& state) {
    run(state,
        "MOVIMM R0, 0\nMOVIMM R1, 1000\nLOOP:\nIADDI R0, R0, 3\nIADDI R1, R1, -1\nICMPI_NE R2, R1, 0\n"
        "B R2, LOOP\n",
        1);
}
BENCHMARK(BM_IntegerLoop);

// One invocation looping over the forms vertex code is made of beyond the
// plainest ones: compares into predicates, predicated arithmetic, the
// fixed-point conversions of an integer division, logic and a negated add,
// and a branch on a predicate.
void BM_ResolvedLoop(benchmark::State& state) {
    run(state,
        "MOVIMM R0, 0\nMOVIMM R1, 1000\nMOVIMM R3, 7\nLOOP:\nICMPI_NE P1, R3, 0\n(P1) IADDI R3, R3, 5\n"
        "FXTFP R4, R3, FX32.0\nFMUL R5, R4, R4\nFPTFX_Z R6, R5, FX32.0\nAND R7, R6, R3\nIADD R0, R0, -R7\n"
        "IADDI R1, R1, -1\nICMPI_NE P2, R1, 0\n(P2) B VOID, LOOP\n",
        1);
}
BENCHMARK(BM_ResolvedLoop);

// The back end's code for the vertex shader of piglit's
// ext_transform_feedback-order (elements triangles), as the GL driver hands
// it to the chip (47 code words, low half first): a loop of compares into
// predicates, predicated integer and float arithmetic, conversions and
// IFALL/IFANY branches, then four EMITs. One invocation as a vertex: the
// entry predicate set, its inputs R0 (the vertex, here 2) and R3 (1), the
// loop count in CB[0] (64), as the test's draw gives them.
void BM_VertexLoop(benchmark::State& state) {
    static const uint64_t kWords[] = {
        0x2020d219204d0000ull, 0x8000085300000000ull, 0x2000d11d000d70d2ull, 0x0000000000000000ull,
        0x21000852000004d1ull, 0x0000000000000000ull, 0x2000076000000000ull, 0x80000653000004d1ull,
        0x2000d152000000d7ull, 0x0000000000000000ull, 0x2000d31d004d20d1ull, 0x8020d2010d0d04d0ull,
        0x2000000000000000ull, 0x000000fe00000000ull, 0x0320d219204d1008ull, 0x0000000000000000ull,
        0x2200d152000004d0ull, 0x0000d252000010d2ull, 0x2000d41d000d30d2ull, 0x0000000000000000ull,
        0x2000000000000000ull, 0x000c00f80003f0d1ull, 0x2400f61d004d1008ull, 0x0420d319204d00f6ull,
        0x24200715004d1007ull, 0x8000d252000004d0ull, 0x2400d252000000d3ull, 0x0000000000000000ull,
        0x2200081b004d1008ull, 0x8000d352000010d2ull, 0x2000d21d000d40d3ull, 0x0000000000000000ull,
        0x2220014000006008ull, 0x0000000000000000ull, 0x02200815004d1001ull, 0x0000000000000000ull,
        0x24000552000004d0ull, 0x0000d552000000d4ull, 0x2000d41d004d20d5ull, 0x8020d2010d0d04d0ull,
        0x2000000000000000ull, 0x000000fe00000000ull, 0x0400d21930800005ull, 0x0000000000000000ull,
        0x2200d552000004d0ull, 0x0000d252000010d2ull, 0x2000d31d000d40d2ull, 0x0000000000000000ull,
        0x2000000000000000ull, 0x000c00f8000210d5ull, 0x230009607fffffffull, 0x83000a617fffffffull,
        0x23200515004d1005ull, 0x0320014000004006ull, 0x2300f660ffffff00ull, 0x0300021d000f6001ull,
        0x2300f53600f80009ull, 0x834003f0000000f5ull, 0x2380f560fffffffdull, 0x83200b15000f5003ull,
        0x2300f63600f80002ull, 0x030002030000b0f6ull, 0x0340023502f80002ull, 0x0000000000000000ull,
        0x030002100000a002ull, 0x0000000000000000ull, 0x0320031501002001ull, 0x0300013600f800f6ull,
        0x0300f6030000b001ull, 0x0340013502f800f6ull, 0x030001100000a001ull, 0x0000000000000000ull,
        0x0320041501001003ull, 0x0300d219300090f6ull, 0x2000d21d000d30d2ull, 0x0000000000000000ull,
        0x2200f56080000001ull, 0x82200415000f5004ull, 0x0300065200000004ull, 0x0000000000000000ull,
        0x2000000000000000ull, 0x070800f83ffd60d5ull, 0x2000000000000000ull, 0x070800f83ffb80d1ull,
        0x200cf552000004d0ull, 0x870e00e4000000f5ull, 0x2000000000000000ull, 0x070202e400000007ull,
        0x2000000000000000ull, 0x070201e400000000ull, 0x2000000000000000ull, 0x074203e400000006ull,
        0x2000000000000000ull, 0x000000fc00000000ull};
    const uint8_t* code = reinterpret_cast<const uint8_t*>(kWords);
    const uint32_t codeWords = uint32_t(sizeof kWords / 16);
    const auto program = simgpu::euDecodeProgram(code, codeWords);
    std::vector<uint32_t> constants(1024, 0), outputs(64 * 4, 0);
    constants[0] = 64;
    simgpu::EuGroupSetup g;
    g.code = code;
    g.codeWords = codeWords;
    g.program = program.get();
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = outputs.data();
    g.outputSlots = 64;
    g.entryPredicate = true;
    uint64_t executed = 0;
    for (auto _ : state) {
        simgpu::EuInvocation v;
        v.r[0] = 2;
        v.r[3] = 1;
        v.p[simgpu::kEuEntryPredicate] = true;
        uint64_t budget = ~0ull;
        std::string message;
        if (simgpu::euRunInvocation(g, v, budget, message) != simgpu::EuStatus::Ended)
            state.SkipWithError(message.c_str());
        executed += ~0ull - budget;
    }
    state.counters["instructions"] = benchmark::Counter(double(executed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VertexLoop);

}  // namespace
