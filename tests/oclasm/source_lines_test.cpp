// The text layer: lines, comments, tokens, labels and error line numbers, on
// well-formed and on hostile text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oclasm_fixture.h"

using namespace oclasm;

namespace {

std::vector<std::string> readAll(CASMParser& p, const std::string& text, size_t length) {
    p.setSource(text.data(), length);
    std::vector<std::string> lines;
    const char* cur = text.data();
    size_t guard = 0;
    while (cur < p.sourceEnd() && guard++ < 1000) {
        std::string line;
        size_t n = p.read_line(cur, line);
        EXPECT_GT(n, 0u);
        if (!line.empty()) lines.push_back(line);
    }
    EXPECT_LE(cur, p.sourceEnd());
    return lines;
}

TEST(SourceLines, CommentsBlanksAndLineEnds) {
    oclasm_test::ParserFixture f;
    std::string text =
        "  // only a comment\n"
        "\n"
        "FADD R0, R1, R2 // trailing\r\n"
        "FADD R0, /* between */ R1, R2\r\n"
        "\t\f\v \n"
        "/*/ MOV R1, R2\n"
        "last";
    auto lines = readAll(f.parser, text, text.size() + 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "FADD R0, R1, R2 ");
    EXPECT_EQ(lines[1], "FADD R0,  R1, R2");
    EXPECT_EQ(lines[2], "MOV R1, R2");
    EXPECT_EQ(lines[3], "last");
}

TEST(SourceLines, HostileTextNeverReadsPastItsEnd) {
    oclasm_test::ParserFixture f;
    // An unterminated block comment ends the text.
    std::string a = "MOV R1, R2\n/* never closed\nMOV R3, R4";
    EXPECT_EQ(readAll(f.parser, a, a.size()).size(), 1u);
    // A NUL ends the text as well.
    std::string b("MOV R1, R2\0MOV R3, R4\n", 22);
    auto lb = readAll(f.parser, b, b.size());
    ASSERT_EQ(lb.size(), 1u);
    EXPECT_EQ(lb[0], "MOV R1, R2");
    // A last line without a newline, a lone slash, a very long line.
    std::string c = "/";
    EXPECT_EQ(readAll(f.parser, c, c.size()).size(), 1u);
    std::string d(100000, 'x');
    auto ld = readAll(f.parser, d, d.size());
    ASSERT_EQ(ld.size(), 1u);
    EXPECT_EQ(ld[0].size(), 100000u);
    std::string e = "/*";
    EXPECT_TRUE(readAll(f.parser, e, e.size()).empty());
}

TEST(SourceLines, TokensTakeOneFollowingColon) {
    std::string text = "  L1: FADD";
    std::string token;
    EXPECT_EQ(CASMParser::get_line_token(text, token), 3u);
    EXPECT_EQ(token, "L1:");
    EXPECT_EQ(text, " FADD");
    text = "(!P3)FADD.sat, R1";
    CASMParser::get_line_token(text, token);
    EXPECT_EQ(token, "(!P3)FADD.sat");
    EXPECT_EQ(text, ", R1");
    EXPECT_EQ(CASMParser::find_nameend("unsigned int* x,"), 15u);
    text = "";
    EXPECT_EQ(CASMParser::get_line_token(text, token), 0u);
}

TEST(SourceLines, ErrorsCarryTheirSourceLine) {
    oclasm_test::ParserFixture f;
    f.parseKernel("// first line is a comment\n\nBADOP R0\r\nFADD R0, R1, R2\nQQQ\n");
    EXPECT_EQ(f.errors(), 2u);
    EXPECT_EQ(f.errorText(),
              "[ Line 3 err]:Invalid Opcode token\n"
              "[ Line 5 err]:Invalid Opcode token\n");
    EXPECT_EQ(f.parser.words.size(), 3u);  // an abandoned line still yields its word
    EXPECT_NE(f.trace().find("\nLine 4: FADD R0, R1, R2\n"), std::string::npos);
}

TEST(SourceLines, WindowsLineEndsGiveTheSameWords) {
    oclasm_test::ParserFixture unix_, windows;
    unix_.parseKernel("FADD R0, R1, R2\nQQ R1\nFMUL R3, R4, R5\n");
    windows.parseKernel("FADD R0, R1, R2\r\nQQ R1\r\nFMUL R3, R4, R5\r\n");
    EXPECT_EQ(unix_.parser.words, windows.parser.words);
    EXPECT_EQ(unix_.parser.lineNumbers, windows.parser.lineNumbers);
    EXPECT_EQ(unix_.errorText(), windows.errorText());
}

TEST(SourceLines, LabelLinesProduceNoInstruction) {
    oclasm_test::ParserFixture f;
    f.parseKernel("L0:\nFADD R0, R1, R2\nL1: FADD R0, R1, R2\nMOV R1, R2\n");
    EXPECT_EQ(f.parser.words.size(), 2u);
    EXPECT_EQ(f.parser.labels().at("L0"), 0u);
    EXPECT_EQ(f.parser.labels().at("L1"), 1u);
}

TEST(SourceLines, ALabelDefinedTwiceIsReported) {
    oclasm_test::ParserFixture f;
    f.parser.setSource("", 1);
    EXPECT_EQ(f.parser.read_label("L1:", 2), 1);
    EXPECT_EQ(f.parser.read_label("L1:", 2), -1);
    EXPECT_EQ(f.errorText(), "[ Line 1 err]:Label have been defined\n");
    EXPECT_EQ(f.trace(), "##Err_Log: L1 has been defined.\n");
}

}  // namespace
