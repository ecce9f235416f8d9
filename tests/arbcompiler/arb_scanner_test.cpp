// Both scanners over tables of texts: token codes, values, texts and
// locations, including the cases where the two scanners differ.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_scanner.h"

namespace {

struct Token {
    int code;
    std::string text;  // token text (identifiers, numbers, swizzles)
    int64_t integer = 0;
    float real = 0;
    ArbLocation location{};
};

std::vector<Token> scan(const std::string& text, bool vertex, size_t limit = 100000) {
    ArbProgramRecord record{};
    record.programText = text.data();
    record.programLength = uint32_t(text.size());
    ArbParseContext* ctx = arbCreateParseContext(vertex ? kArbVertexTarget : kArbFragmentTarget, &record);
    EXPECT_NE(ctx, nullptr);
    std::vector<Token> out;
    if (!ctx) return out;
    ctx->parser->resetScanner(nullptr);
    ArbLocation location = vertex ? ArbLocation{1, 1, 1, 1} : ArbLocation{1, 1, 1, 1};
    for (size_t n = 0; n < limit; ++n) {
        ArbTokenValue value{};
        int code = vertex ? vp_lex(&value, &location, ctx) : fp_lex(&value, &location, ctx);
        if (code <= 0) break;
        Token t{code, vertex ? std::string(vp_token_text(), size_t(vp_token_length()))
                             : std::string(fp_token_text(), size_t(fp_token_length()))};
        t.integer = int64_t(value.cell);
        t.real = value.real;
        t.location = location;
        out.push_back(t);
    }
    arbDestroyParseContext(ctx);
    return out;
}

std::vector<int> codes(const std::vector<Token>& tokens) {
    std::vector<int> out;
    for (const auto& t : tokens) out.push_back(t.code);
    return out;
}

struct Case {
    const char* text;
    std::vector<int> codes;
    std::vector<std::string> texts;  // texts of the tokens, "" where not compared
};

void expectCase(const Case& c, bool vertex) {
    SCOPED_TRACE(c.text);
    auto tokens = scan(c.text, vertex);
    EXPECT_EQ(codes(tokens), c.codes);
    for (size_t i = 0; i < c.texts.size() && i < tokens.size(); ++i)
        if (!c.texts[i].empty()) {
            EXPECT_EQ(tokens[i].text, c.texts[i]) << "token " << i;
        }
}

TEST(VertexScanner, TokenTable) {
    const Case cases[] = {
        {"END", {VP_END}, {}},
        {"ENDx END1", {VP_IDENTIFIER, VP_IDENTIFIER}, {"ENDx", "END1"}},
        {"ABS;", {VP_ABS, ';'}, {}},
        {"ABSx MOV_SAT", {VP_IDENTIFIER, VP_IDENTIFIER}, {"ABSx", "MOV_SAT"}},
        {"SSG r0, r1;", {VP_IDENTIFIER, VP_IDENTIFIER, ',', VP_IDENTIFIER, ';'}, {"SSG"}},
        {"|r0|", {'|', VP_IDENTIFIER, '|'}, {"", "r0"}},
        {"1.5", {VP_FLOAT}, {"1.5"}},
        {"1.;", {VP_FLOAT, ';'}, {"1."}},
        {".5 1e3 1E+3 2.5e-1", {VP_FLOAT, VP_FLOAT, VP_FLOAT, VP_FLOAT}, {".5", "1e3", "1E+3", "2.5e-1"}},
        {"[0..3]", {'[', VP_INTEGER, VP_DOTDOT, VP_INTEGER, ']'}, {}},
        {"[0.. 3]", {'[', VP_INTEGER, VP_DOTDOT, VP_INTEGER, ']'}, {}},
        {"[0 ..3]", {'[', VP_INTEGER, VP_DOTDOT, VP_INTEGER, ']'}, {}},
        {"12;", {VP_INTEGER, ';'}, {"12"}},
        // The last digit before a letter is skipped.
        {"12x", {VP_INTEGER, VP_IDENTIFIER}, {"1", "x"}},
        // An exponent letter without digits swallows the rest of the text.
        {"1e x\nMOV", {}, {}},
        {"1.x;", {VP_INTEGER, VP_SWIZZLE, ';'}, {"1", "x"}},
        {"c[1].xyzw;", {VP_IDENTIFIER, '[', VP_INTEGER, ']', VP_SWIZZLE, ';'}, {"c", "", "1", "", "xyzw"}},
        {"r. \n x;", {VP_IDENTIFIER, VP_SWIZZLE, ';'}, {"r", "x"}},
        {"r.xyzwx;", {VP_IDENTIFIER, VP_SWIZZLE, ';'}, {"r", "yzwx"}},
        {"state.texgen[0].eye.s;",
         {VP_STATE, '.', VP_TEXGEN, '[', VP_INTEGER, ']', '.', VP_EYE, VP_SWIZZLE, ';'},
         {"", "", "", "", "", "", "", "", "s"}},
        {"vertex.attrib[2]", {VP_VERTEX, '.', VP_ATTRIB, '[', VP_INTEGER, ']'}, {}},
        {"a.T", {VP_IDENTIFIER, VP_IDENTIFIER}, {"a", "T"}},
        // Member state skips everything up to the next member word.
        {"foo.bar; MOV x;", {VP_IDENTIFIER, '.'}, {"foo"}},
        {"foo.bar; color", {VP_IDENTIFIER, '.', VP_COLOR}, {}},
        {"# comment MOV\nEND", {VP_END}, {}},
        {"!!ARBvp1.0 END", {VP_END}, {}},
        {"!!ARBvp1.1", {VP_IDENTIFIER, VP_FLOAT}, {"ARBvp1", ".1"}},
        {"( ) + , - : ; = [ ] { }", {'(', ')', '+', ',', '-', ':', ';', '=', '[', ']', '{', '}'}, {}},
        {"a@b", {VP_IDENTIFIER, VP_IDENTIFIER}, {"a", "b"}},
        {"x.D", {VP_IDENTIFIER, VP_IDENTIFIER}, {"x", "D"}},
        {"attrib ATTRIB", {VP_ATTRIB, VP_ATTRIB}, {}},
    };
    for (const auto& c : cases) expectCase(c, true);
}

TEST(VertexScanner, Values) {
    auto t = scan("12; 1.5 4294967295 4294967296 1E+3", true);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].integer, 12);
    EXPECT_FLOAT_EQ(t[2].real, 1.5f);
    EXPECT_EQ(t[3].integer, 0xFFFFFFFFll);     // as read, not -1
    EXPECT_EQ(t[4].integer, (1ll << 32) | 0);  // does not fit 32 bits
    EXPECT_FLOAT_EQ(t[5].real, 1000.0f);
    auto k = scan("MOV result", true);
    EXPECT_EQ(k[0].integer, VP_MOV);  // keywords carry their own code
}

TEST(VertexScanner, LocationsCountFromZero) {
    auto t = scan("MOV r0, r1;\nEND", true);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].location.first_line, 0);
    EXPECT_EQ(t[0].location.first_column, 0);
    EXPECT_EQ(t[0].location.last_column, 3);
    EXPECT_EQ(t[1].location.first_column, 4);
    EXPECT_EQ(t[5].location.first_line, 1);
    EXPECT_EQ(t[5].location.first_column, 0);
    EXPECT_EQ(t[5].location.last_column, 3);
}

TEST(FragmentScanner, TokenTable) {
    const Case cases[] = {
        {"MOV_SAT r0, r1;", {FP_MOV_SAT, FP_IDENTIFIER, ',', FP_IDENTIFIER, ';'}, {}},
        {"MOVR_SAT MOVR SUBR ADDR_SAT MOVX", {FP_MOV_SAT, FP_MOV, FP_IDENTIFIER, FP_IDENTIFIER, FP_IDENTIFIER}, {}},
        {"TEX r0, fragment.texcoord[0], texture[0], 2D;",
         {FP_TEX, FP_IDENTIFIER, ',', FP_FRAGMENT, '.', FP_TEXCOORD, '[', FP_INTEGER, ']', ',', FP_TEXTURE, '[',
          FP_INTEGER, ']', ',', FP_TEX_2D, ';'},
         {}},
        {"r0.rgba; r0.xyzw;",
         {FP_IDENTIFIER, FP_SWIZZLE, ';', FP_IDENTIFIER, FP_SWIZZLE, ';'},
         {"r0", "rgba", "", "r0", "xyzw"}},
        {"r0.xyzwx;", {FP_IDENTIFIER, '.'}, {}},
        {"r0.rgxy;", {FP_IDENTIFIER, '.'}, {}},
        // The integer rule needs no trailing context here.
        {"12x", {FP_INTEGER, FP_IDENTIFIER}, {"12", "x"}},
        {"12;", {FP_INTEGER, ';'}, {}},
        {"1.5 .5 1e3", {FP_FLOAT, FP_FLOAT, FP_FLOAT}, {"1.5", ".5", "1e3"}},
        {"[0..3]", {'[', FP_INTEGER, FP_DOTDOT, FP_INTEGER, ']'}, {}},
        {"1e x\nMOV", {}, {}},
        {"a(b)", {FP_IDENTIFIER, FP_IDENTIFIER}, {"a", "b"}},
        {"|a|", {'|', FP_IDENTIFIER, '|'}, {"", "a"}},
        {"MOV r0 (NE.x), r1;", {FP_MOV, FP_IDENTIFIER, FP_IDENTIFIER, FP_SWIZZLE, ',', FP_IDENTIFIER, ';'}, {}},
        {"2D 2Dx SHADOW2D CUBE", {FP_TEX_2D, FP_INTEGER, FP_IDENTIFIER, FP_TEX_SHADOW2D, FP_TEX_CUBE}, {"", "2", "Dx"}},
        {"!!ARBfp1.0 anything MOV\nEND", {FP_END}, {}},
        {"KIL KIL_SAT SGTR IF ELSE ENDIF MOVXC SNERC",
         {FP_KIL, FP_IDENTIFIER, FP_SGTR, FP_IF, FP_ELSE, FP_ENDIF, FP_MOVXC, FP_SNERC},
         {}},
        {"state.depth.range", {FP_STATE, '.', FP_DEPTH, '.', FP_RANGE}, {}},
        {"x. # note\n color", {FP_IDENTIFIER, '.', FP_COLOR}, {}},
    };
    for (const auto& c : cases) expectCase(c, false);
}

TEST(FragmentScanner, LocationsCountFromOneAndLineEndsDiffer) {
    auto t = scan("MOV r0, r1;", false);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].location.first_column, 1);
    EXPECT_EQ(t[0].location.last_column, 4);
    // CR LF: each new line starts at column 0.
    auto crlf = scan("MOV\r\nEND", false);
    ASSERT_EQ(crlf.size(), 2u);
    EXPECT_EQ(crlf[1].location.first_line, 2);
    EXPECT_EQ(crlf[1].location.first_column, 0);
    // LF only: the column keeps counting from the previous line's end.
    auto lf = scan("MOV\nEND", false);
    ASSERT_EQ(lf.size(), 2u);
    EXPECT_EQ(lf[1].location.first_line, 2);
    EXPECT_EQ(lf[1].location.first_column, 4);
    auto header = scan("!!ARBfp1.0 anything\nEND", false);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].location.first_line, 2);
}

TEST(Scanners, TokenStraddlingTheBufferRefill) {
    for (bool vertex : {true, false}) {
        for (size_t pad : {8186u, 8188u, 8190u, 8191u, 8192u}) {
            std::string text(pad, ' ');
            text += "ATTRIB 1.25 name END";
            auto t = scan(text, vertex);
            ASSERT_EQ(t.size(), 4u) << pad;
            EXPECT_EQ(t[0].code, vertex ? int(VP_ATTRIB) : int(FP_ATTRIB));
            EXPECT_FLOAT_EQ(t[1].real, 1.25f);
            EXPECT_EQ(t[2].text, "name");
            EXPECT_EQ(t[3].code, vertex ? int(VP_END) : int(FP_END));
        }
    }
}

TEST(Scanners, OverlongTokenFailsAndTheNextCompileIsClean) {
    for (bool vertex : {true, false}) {
        for (char c : {'a', '#'}) {
            std::string text(20000, 'a');
            text[0] = c;
            testing::internal::CaptureStderr();
            auto t = scan("MOV " + text + " END", vertex);
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("input buffer overflow, can't enlarge buffer because scanner uses REJECT"),
                      std::string::npos);
            // The scanner reports the end of input, never the lost tail.
            EXPECT_LE(t.size(), 1u);
            auto next = scan("END", vertex);
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].code, vertex ? int(VP_END) : int(FP_END));
        }
    }
}

TEST(Scanners, EveryCompileStartsFresh) {
    // A compile that stops inside MEMBER, inside a continued number, or deep in a
    // line leaves nothing for the next one.
    for (bool vertex : {true, false}) {
        const char* reference = "MOV r0, c[1].xyzw;\nEND";
        auto expected = scan(reference, vertex);
        for (const char* before : {"foo.", "1", "1e", ".", "a\n\n\nb.c", "r0."}) {
            scan(before, vertex, 1);
            auto again = scan(reference, vertex);
            ASSERT_EQ(codes(again), codes(expected)) << before;
            for (size_t i = 0; i < again.size(); ++i) {
                EXPECT_EQ(again[i].text, expected[i].text);
                EXPECT_EQ(again[i].location.first_line, expected[i].location.first_line);
                EXPECT_EQ(again[i].location.first_column, expected[i].location.first_column);
            }
        }
    }
}

TEST(Scanners, TextWithoutTerminatorIsReadUpToItsLength) {
    const char text[] = {'E', 'N', 'D', 'x'};
    ArbProgramRecord record{};
    record.programText = text;
    record.programLength = 3;
    ArbParseContext* ctx = arbCreateParseContext(kArbVertexTarget, &record);
    ASSERT_NE(ctx, nullptr);
    ctx->parser->resetScanner(nullptr);
    ArbTokenValue value{};
    ArbLocation location{};
    EXPECT_EQ(vp_lex(&value, &location, ctx), VP_END);
    EXPECT_EQ(vp_lex(&value, &location, ctx), 0);
    EXPECT_EQ(vp_lex(&value, &location, ctx), 0);
    arbDestroyParseContext(ctx);
}

}  // namespace
