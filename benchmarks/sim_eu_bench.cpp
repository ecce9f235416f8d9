// The simulated GPU's EU interpreter: instructions per second of a work-group
// of 64 invocations running a vector add (system values, address
// arithmetic, two loads, an add and a store) and of one invocation running
// an integer loop, on code the kernel assembler encodes. The instruction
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

}  // namespace
