// EU code words made by the kernel assembler from text, laid out as the
// program binary holds them (each word's low half first), for the tests of
// the simulated GPU's interpreter.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/oclasm/oclasm_fixture.h"

namespace simgpu_test {

inline std::vector<uint8_t> assemble(const std::string& text) {
    oclasm_test::ParserFixture f;
    f.parseKernel(text);
    EXPECT_EQ(f.errors(), 0u) << text << "\n" << f.errorText();
    std::vector<uint8_t> code(16 * f.parser.words.size());
    for (size_t i = 0; i < f.parser.words.size(); ++i) {
        std::memcpy(&code[16 * i], &f.parser.words[i].low, 8);
        std::memcpy(&code[16 * i + 8], &f.parser.words[i].high, 8);
    }
    return code;
}

}  // namespace simgpu_test
