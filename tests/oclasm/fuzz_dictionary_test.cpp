// The fuzzing dictionary of the assembly language is made from the opcode and
// value-name rows; it must name every one of them.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "oclasm/isa_fields.h"
#include "oclasm/isa_opcodes.h"

namespace {

TEST(FuzzDictionary, NamesEveryOpcodeAndValueName) {
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/fuzz/oclasm/kernel.dict");
    ASSERT_TRUE(in.good());
    std::set<std::string> words;
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line.front() == '"') words.insert(line.substr(1, line.size() - 2));
    for (const auto& op : oclasm::kEuOpcodes) EXPECT_TRUE(words.count(op.name)) << op.name;
    for (const auto& v : oclasm::kEuValueNames) {
        if (v.last == 0) {
            EXPECT_TRUE(words.count(v.name)) << v.name;
            continue;
        }
        for (unsigned c = v.code; c <= v.last; ++c) EXPECT_TRUE(words.count(v.name + std::to_string(c))) << v.name << c;
    }
}

}  // namespace
