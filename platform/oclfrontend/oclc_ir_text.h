// The textual LLVM IR of a kernel's function as the translation reads it:
// its blocks of instructions, and the small readers of instruction text
// (top-level lists, words, flags) the translation and its passes share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oclfe {

struct Instr {
    std::string result;  // "%5", empty for none
    std::string text;    // after "=", or the whole line
    uint32_t line = 0;   // its source line from clang's debug location, 0 unknown
};

struct Block {
    std::string name;
    std::vector<Instr> instrs;
};

std::string trim(const std::string& s);
// A list split at its top-level commas (those outside (), [], <> and {}).
std::vector<std::string> splitTop(const std::string& s);
// The words of a text split at blanks outside parentheses.
std::vector<std::string> words(const std::string& s);
// The first and the last word of an operand text, empty when it has none.
std::string firstWord(const std::string& s);
std::string lastWord(const std::string& s);
// What follows the first `n` characters of an instruction, empty when it is shorter.
std::string after(const std::string& s, size_t n);
// A flag or attribute word written between an opcode and its type.
bool isFlag(const std::string& w);

}  // namespace oclfe
