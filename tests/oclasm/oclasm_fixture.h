// A parser over a freshly built instruction-set description, as one assembly
// request has it.
#pragma once

#include <cstdint>
#include <string>

#include "oclasm/asm_parser.h"
#include "oclasm/isa_desc.h"
#include "oclasm/isa_fields.h"

namespace oclasm_test {

struct ParserFixture {
    oclasm::CVantaISA_Desc desc;
    oclasm::CASMParser parser;
    std::string source;

    ParserFixture() { parser.SetAsmDesc(&desc); }

    // Field value of a word, by field name.
    static uint64_t field(const oclasm::UINT128& w, const char* name) {
        for (const auto& f : oclasm::kEuFields)
            if (std::string(f.name) == name) return oclasm::GET_VALUE_V7Q(w, f.pos, f.width);
        ADD_FAILURE() << "no field " << name;
        return 0;
    }

    // Parses the code of one kernel (no driver data) and runs the passes.
    void parseKernel(const std::string& code, bool euAsm = false, uint64_t simd = 32) {
        source = code;
        parser.setSource(source.c_str(), source.size() + 1);
        parser.clearKernel();
        parser.euAsm = euAsm ? 1 : 0;
        parser.simdWidth = simd;
        // Labels are registered by a first scan, as the build does.
        const char* cur = source.c_str();
        std::string line;
        while (cur < parser.sourceEnd()) {
            line.clear();
            parser.read_line(cur, line);
            size_t colon = line.find(':');
            if (line.empty()) continue;
            if (colon != std::string::npos)
                parser.read_label(line, colon);
            else if (line.find('+') != std::string::npos)
                ++parser.combinedLines;
            else
                ++parser.instrCounter;
        }
        parser.instrCounter = 0;
        parser.combinedLines = 0;
        parser.ParseInstruction(0, source.size() + 1);
    }

    uint32_t errors() const { return parser.errorLog.count; }
    const std::string& errorText() const { return parser.errorLog.str(); }
    const std::string& trace() const { return parser.traceLog.str(); }
};

}  // namespace oclasm_test
