// End to end through the exports: programs → result, error, tokens and tables.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "arb_compile_fixture.h"
#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_register_assign.h"
#include "arbcompiler/sm2_tokens.h"
#include "sm2_stream_walker.h"

namespace {

using arbtest::Compiled;

const arbtest::ArbLibrary& lib() {
    static arbtest::ArbLibrary l(std::string(VANTA_LIB_DIR) + "/libtoviarb_compiler.so");
    return l;
}

Compiled vp(const std::string& text, uint32_t errorTextSize = 512) {
    Compiled c = arbtest::compileText(lib(), true, text, errorTextSize);
    if (c.result == 0) {
        EXPECT_EQ(arbtest::walkSm2Stream(c.code.data(), c.code.size(), true), "") << text;
    }
    return c;
}

Compiled fp(const std::string& text, uint32_t errorTextSize = 512) {
    Compiled c = arbtest::compileText(lib(), false, text, errorTextSize);
    if (c.result == 0) {
        EXPECT_EQ(arbtest::walkSm2Stream(c.code.data(), c.code.size(), false), "") << text;
    }
    return c;
}

TEST(ArbCompile, LibraryLoads) {
    ASSERT_NE(lib().handle, nullptr) << dlerror();
    ASSERT_NE(lib().vertex, nullptr);
    ASSERT_NE(lib().fragment, nullptr);
    ASSERT_NE(lib().destroy, nullptr);
}

TEST(ArbCompile, EmptyFragmentProgram) {
    Compiled c = fp("!!ARBfp1.0\nEND\n");
    ASSERT_EQ(c.result, 0u) << c.errorText;
    EXPECT_EQ(c.errorCode, -1);
    EXPECT_EQ(c.code, (std::vector<uint32_t>{
                          0xFFFF0200,                                      // fragment version
                          0x05000051, 0xA00F0000, 0x00000000, 0xBF800000,  // def c0 = (0, -1,
                          0x3F800000, 0x3F000000,                          //   1, 0.5)
                          0x05000051, 0xA00F0001, 0x40490FDB, 0x3F000000,  // def c1 = (pi, 0.5,
                          0x40C90FDB, 0x3E22F983,                          //   2 pi, 1 / 2 pi)
                          0x0000FFFF,                                      // END
                      }));
    EXPECT_EQ(c.samplers.size(), 16u);
}

TEST(ArbCompile, SimpleVertexProgram) {
    Compiled c = vp("!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    ASSERT_EQ(c.result, 0u) << c.errorText;
    EXPECT_EQ(c.code, (std::vector<uint32_t>{
                          0xFFFE0200,  // vertex version
                          0x05000051,
                          0xA00F0000,
                          0x00000000,
                          0xBF800000,  // def c0
                          0x3F800000,
                          0x3F000000,
                          0x0200001F,
                          0x00000000,
                          0x900F0000,  // dcl position v0
                          0x02000001,
                          0xC00F0000,
                          0x90E40000,  // mov oPos, v0
                          0x0000FFFF,
                      }));
    EXPECT_EQ(c.inputs, (std::vector<uint32_t>{0}));
    EXPECT_EQ(c.outMasks.size(), 8u);
}

}  // namespace

namespace {

struct ProgramCase {
    bool vertex;
    std::string text;
    uint32_t result;
    int32_t errorCode;
    const char* report = nullptr;  // expected error text when given
};

std::string many(const std::string& pattern, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string line = pattern;
        for (size_t at; (at = line.find('#')) != std::string::npos;) line.replace(at, 1, std::to_string(i));
        out += line;
    }
    return out;
}

const std::string kVpHead = "!!ARBvp1.0\n";
const std::string kFpHead = "!!ARBfp1.0\n";
const std::string kArray = "PARAM c[] = {program.env[0..4]};\nADDRESS A;\nARL A.x, vertex.position.x;\n";

TEST(ArbCompile, ProgramTable) {
    const ProgramCase cases[] = {
        // Vertex options and instructions.
        {true, kVpHead + "OPTION NV_vertex_program3;\nMOV result.position, vertex.position;\nEND", 0, -1},
        {true, kVpHead + "OPTION ARB_fog_exp;\nEND", 1, 20, "\nThis feature is not supported yet!\n"},
        {true, kVpHead + "ADDRESS A0;\nARL A0.x, vertex.position.x;\nEND", 0, -1},
        {true, kVpHead + "ADDRESS A0;\nARL A0.y, vertex.position.x;\nEND", 1, 11},
        {true, kVpHead + "TEMP t;\nARL t.x, vertex.position.x;\nEND", 1, 9},
        {true, kVpHead + "foo:\nMOV result.position, vertex.position;\nEND", 0, -1},
        {true, kVpHead + kArray + "MOV result.position, c[A.x + 63];\nEND", 0, -1},
        {true, kVpHead + kArray + "MOV result.position, c[A.x + 64];\nEND", 1, 4},
        {true, kVpHead + kArray + "MOV result.position, c[A.x - 64];\nEND", 0, -1},
        {true, kVpHead + kArray + "MOV result.position, c[A.x - 65];\nEND", 1, 4},
        {true, kVpHead + kArray + "MOV result.position, c[4];\nEND", 0, -1},
        {true, kVpHead + kArray + "MOV result.position, c[5];\nEND", 1, 6},
        {true, kVpHead + kArray + "MOV result.position, c[4294967295];\nEND", 1, 6},
        {true, kVpHead + "PARAM c[3] = {program.env[0..1]};\nEND", 1, 7},
        {true, kVpHead + "PARAM c[2] = {program.env[0..1]};\nEND", 0, -1},
        {true, kVpHead + "PARAM c[6] = {program.env[0..1], state.matrix.mvp};\nEND", 0, -1},
        // A parameter bound twice in relatively addressed arrays is refused
        // (the driver loads a parameter into one register); bound twice in an
        // array read with absolute indices, or as literals, it loads.
        {true,
         kVpHead + "PARAM a[2] = {program.env[0], program.env[0]};\nADDRESS A;\nARL A.x, vertex.position.x;\n" +
             "MOV result.position, a[A.x];\nEND",
         1, 20},
        {true,
         kVpHead + "PARAM a[2] = {program.env[0], program.env[1]};\nPARAM b[2] = {program.env[2], program.env[0]};\n" +
             "ADDRESS A;\nARL A.x, vertex.position.x;\nADD result.position, a[A.x], b[A.x];\nEND",
         1, 20},
        {true,
         kVpHead + "PARAM a[2] = {state.matrix.mvp.row[1], state.matrix.mvp.row[2]};\nADDRESS A;\n" +
             "ARL A.x, vertex.position.x;\nMOV result.position, a[A.x];\nEND",
         0, -1},
        {true, kVpHead + "PARAM a[2] = {program.env[0], program.env[0]};\nADD result.position, a[0], a[1];\nEND", 0,
         -1},
        {true,
         kVpHead + "PARAM a[2] = {{1, 2, 3, 4}, {1, 2, 3, 4}};\nADDRESS A;\nARL A.x, vertex.position.x;\n" +
             "MOV result.position, a[A.x];\nEND",
         0, -1},
        {true, kVpHead + "PARAM c[0] = {program.env[0]};\nEND", 1, 4},
        {true, kVpHead + "PARAM c[321] = {program.env[0]};\nEND", 1, 4},
        {true, kVpHead + "ATTRIB a = vertex.position;\nATTRIB b = vertex.attrib[0];\nEND", 1, 8},
        {true, kVpHead + "ATTRIB b = vertex.attrib[0];\nATTRIB a = vertex.position;\nEND", 1, 8},
        {true, kVpHead + "ATTRIB a = vertex.texcoord[0];\nATTRIB b = vertex.attrib[8];\nEND", 1, 8},
        {true, kVpHead + "ATTRIB a = vertex.position;\nATTRIB b = vertex.attrib[6];\nEND", 0, -1},
        {true, kVpHead + "ATTRIB a = vertex.weight[1];\nEND", 1, 18},
        {true, kVpHead + "ATTRIB a = vertex.weight[4];\nEND", 1, 20},
        {true, kVpHead + "ATTRIB a = vertex.attrib[16];\nEND", 1, 4},
        {true, kVpHead + "ATTRIB a = vertex.attrib[4294967295];\nEND", 1, 4},
        {true, kVpHead + "ATTRIB a = vertex.attrib[4294967296];\nEND", 1, 4},
        {true, kVpHead + "ATTRIB a = vertex.matrixindex[0];\nEND", 1, 20},
        {true, kVpHead + "PARAM m[] = {state.matrix.mvp.row[2..2]};\nEND", 0, -1},
        {true, kVpHead + "PARAM m[] = {state.matrix.mvp.row[3..1]};\nEND", 1, 5},
        {true, kVpHead + "PARAM m[] = {program.env[4..2]};\nEND", 1, 5},
        {true, kVpHead + "PARAM m = state.light[8].ambient;\nEND", 1, 4},
        {true, kVpHead + "PARAM m = state.clip[32].plane;\nEND", 1, 4},
        {true, kVpHead + "PARAM m = state.texgen[0].eye.x;\nEND", 1, 10},
        {true, kVpHead + "PARAM m = program.env[256];\nEND", 1, 4},
        {true, kVpHead + "TEMP " + many("t#, ", 30) + "t30;\nEND", 0, -1},
        {true, kVpHead + "TEMP " + many("t#, ", 31) + "t31;\nEND", 1, 15},
        {true, kVpHead + "ADDRESS a, b;\nEND", 1, 19},
        {true, kVpHead + "ADDRESS a;\nADDRESS b;\nEND", 1, 19},
        {true, kVpHead + "TEMP a;\nTEMP a;\nEND", 1, 1},
        {true, kVpHead + "MOV result.position, nothing;\nEND", 1, 3},
        {true, kVpHead + "MOV result.position, vertex.position.xy;\nEND", 1, 10},
        {true, kVpHead + "MOV result.position.yx, vertex.position;\nEND", 1, 11,
         "Error[1,22]:\nWrite mask for destination register not valid!\n"},
        {true, kVpHead + "POW result.position, vertex.position.xy, vertex.position.x;\nEND", 1, 12},
        {true, kVpHead + "MOV result.position, vertex.position;\n", 1, 0},
        {true, kVpHead + "FOO result.position;\nEND", 1, 0,
         "\nProgram syntax error,unrecognized identifier:  'result'"},
        {false, kFpHead + "FOO result.color;\nEND", 1, 0, "\nProgram syntax error,unrecognized identifier:  'FOO'"},
        {false, kFpHead + "MOV result.color.yx, fragment.color;\nEND", 1, 11,
         "Error[2,30]:\nWrite mask for destination register not valid!\n"},
        // Fragment programs.
        {false, kFpHead + "END", 0, -1},
        {false, kFpHead + "MOV result.color[1], fragment.color;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_draw_buffers;\nMOV result.color[1], fragment.color;\nEND", 0, -1},
        {false, kFpHead + "OPTION ATI_draw_buffers;\nMOV result.color[7], fragment.color;\nEND", 0, -1},
        {false, kFpHead + "OPTION ARB_draw_buffers;\nMOV result.color[8], fragment.color;\nEND", 1, 4},
        {false, kFpHead + "OPTION ATI_draw_buffers;\nTEMP ARB_draw_buffers;\nMOV result.color[1], fragment.color;\nEND",
         1, 20},
        {false, kFpHead + "MOV NE.x, fragment.color;\nMOV result.color, NE;\nEND", 0, -1},
        {false, kFpHead + "PARAM p[2] = {program.env[0..2]};\nEND", 1, 7},
        {false, kFpHead + "PARAM p[] = {program.env[5..3]};\nEND", 1, 5},
        {false, kFpHead + "PARAM p[] = {program.env[3..3]};\nMOV result.color, p[0];\nEND", 0, -1},
        {false, kFpHead + "PARAM p = state.matrix.program[32].row[0];\nMOV result.color, p;\nEND", 0, -1},
        {false, kFpHead + "PARAM p = state.matrix.program[33].row[0];\nEND", 1, 4},
        {false, kFpHead + "TEMP r;\nTEX r, fragment.texcoord[0], texture[16], 2D;\nEND", 1, 4},
        // Fragment options: a known option may repeat; fog modes and precision
        // hints exclude each other; an unknown option does not load.
        {false, kFpHead + "OPTION ARB_fog_exp;\nOPTION ARB_fog_exp;\nEND", 0, -1},
        {false, kFpHead + "OPTION ARB_fog_exp;\nOPTION ARB_fog_exp2;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_fog_linear;\nOPTION ARB_fog_exp;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_precision_hint_fastest;\nEND", 0, -1},
        {false, kFpHead + "OPTION ARB_precision_hint_nicest;\nOPTION ARB_precision_hint_nicest;\nEND", 0, -1},
        {false, kFpHead + "OPTION ARB_precision_hint_fastest;\nOPTION ARB_precision_hint_nicest;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_precision_hint_nicest;\nOPTION ARB_precision_hint_fastest;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_fog_exp;\nOPTION ARB_precision_hint_nicest;\nEND", 0, -1},
        {false, kFpHead + "OPTION NV_fragment_program;\nEND", 1, 20},
        {false, kFpHead + "OPTION ARB_fog_exp;\nTEMP ARB_fog_exp;\nEND", 1, 1},
        // Forms of other program languages do not load: SHORT, |x|, SSG,
        // extended swizzles mixing xyzw and rgba letters.
        {false, kFpHead + "SHORT TEMP r;\nEND", 1, 20},
        {false, kFpHead + "TEMP r;\nMOV r, fragment.color;\nMOV result.color, |r|;\nEND", 1, 0},
        {true, kVpHead + "TEMP r;\nMOV r, vertex.color;\nMOV result.color, |r|;\nEND", 1, 0},
        {true, kVpHead + "TEMP r;\nSSG r, vertex.color;\nEND", 1, 0},
        {false, kFpHead + "SWZ result.color, fragment.color, a, b, x, r;\nEND", 1, 10},
        {false, kFpHead + "SWZ result.color, fragment.color, a, -b, 0, r;\nEND", 0, -1},
        {false, kFpHead + "SWZ result.color, fragment.color, x, 1, -z, w;\nEND", 0, -1},
        // With ARB_position_invariant the program must not write result.position.
        {true, kVpHead + "OPTION ARB_position_invariant;\nMOV result.position, vertex.color;\nEND", 1, 9},
        {true, kVpHead + "OPTION ARB_position_invariant;\nOUTPUT p = result.position;\nMOV p, vertex.color;\nEND", 1,
         9},
        {true, kVpHead + "OPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND", 0, -1},
        {true, kVpHead + "MOV result.position, vertex.color;\nEND", 0, -1},
        {false, kFpHead + "TEMP t;\nMOV result.color, t[0];\nEND", 1, 17},
        {false, kFpHead + "PARAM p[] = {program.env[0..2]};\nMOV result.color, p[3];\nEND", 1, 4},
        {false, kFpHead + "PARAM p[] = {program.env[0..2]};\nMOV result.color, p[4294967295];\nEND", 1, 4},
        {false, kFpHead + "MOV result.color, undefined;\nEND", 1, 3},
        {false, kFpHead + "PARAM p = 1;\nMOV p, fragment.color;\nEND", 1, 17},
        {false, kFpHead + "MOV result.color.yx, fragment.color;\nEND", 1, 11},
        {false, kFpHead + "MOV result.color, fragment.color;\n", 1, 0},
        {false,
         kFpHead + "TEMP " + many("t#, ", 32) + "t32;\n" + many("MOV t#, fragment.color;\n", 33) +
             many("ADD result.color, t#, t#;\n", 33) + "END",
         1, 15},
        {false,
         kFpHead + "PARAM a[] = {program.env[0..254]};\nPARAM b[] = {program.local[0..63]};\n" +
             many("MOV result.color, a[#];\n", 255) + many("MOV result.color, b[#];\n", 64) + "END",
         1, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        Compiled got = c.vertex ? vp(c.text) : fp(c.text);
        EXPECT_EQ(got.result, c.result) << got.errorText;
        EXPECT_EQ(got.errorCode, c.errorCode) << got.errorText;
        if (c.report) {
            EXPECT_EQ(got.errorText, c.report);
        }
    }
}

}  // namespace

namespace {

// Instruction opcodes of a stream, declarations and constants left out.
std::vector<uint32_t> opcodes(const std::vector<uint32_t>& code) {
    std::vector<uint32_t> out;
    for (size_t i = 1; i < code.size();) {
        uint32_t op = code[i] & 0xFFFF;
        if (op != sm2::kDcl && op != sm2::kDef) out.push_back(op);
        i += 1 + sm2::instructionLength(code[i]);
    }
    return out;
}

TEST(ArbCompile, PositionInvariantAddsFourRowsOfTheMvpMatrix) {
    Compiled c = vp(kVpHead + "OPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND");
    ASSERT_EQ(c.result, 0u) << c.errorText;
    EXPECT_EQ(opcodes(c.code),
              (std::vector<uint32_t>{sm2::kDp4, sm2::kDp4, sm2::kDp4, sm2::kDp4, sm2::kMov, sm2::kEnd}));
    // The four rows merge into one binding entry with a row range, right after c0.
    ASSERT_EQ(c.bindings.size(), 1u);
    EXPECT_EQ(c.bindings[0].firstRegister, 1u);
    EXPECT_EQ(c.bindings[0].registerCount, 4u);
    EXPECT_EQ(c.bindings[0].selector, 0x10A130E2u);  // state, matrix, mvp, property 10, rows
    EXPECT_EQ(c.bindings[0].arguments[3], arbArgumentWord(2, 0, 0, 3));
}

TEST(ArbCompile, VertexBindingsAreSharedAndPlaced) {
    // One parameter read through two declarations: one entry.
    Compiled c = vp(kVpHead +
                    "PARAM a = program.env[3];\nPARAM b = program.env[3];\nTEMP t;\n"
                    "ADD t, a, b;\nMOV result.position, t;\nEND");
    ASSERT_EQ(c.result, 0u) << c.errorText;
    ASSERT_EQ(c.bindings.size(), 1u);
    EXPECT_EQ(c.bindings[0].selector, 0x51u);
    EXPECT_EQ(c.bindings[0].arguments[0], arbArgumentWord(1, 3));
    // A relatively addressed array takes fixed registers first; a later row shares c3.
    Compiled r = vp(kVpHead +
                    "PARAM m[4] = {state.matrix.mvp};\nPARAM row2 = state.matrix.mvp.row[2];\n"
                    "ADDRESS A;\nARL A.x, vertex.position.x;\nTEMP t;\n"
                    "MOV t, m[A.x];\nADD t, t, row2;\nMOV result.position, t;\nEND");
    ASSERT_EQ(r.result, 0u) << r.errorText;
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].firstRegister, 1u);
    EXPECT_EQ(r.bindings[0].registerCount, 4u);
    // The ADD reads the shared row from c3 (c0 literals, c1 .. c4 the matrix).
    bool addSeen = false;
    for (size_t i = 1; i < r.code.size(); i += 1 + sm2::instructionLength(r.code[i])) {
        if ((r.code[i] & 0xFFFF) != sm2::kAdd) continue;
        addSeen = true;
        EXPECT_EQ(r.code[i + 3], 0xA0E40003u);  // second source: c3.xyzw
    }
    EXPECT_TRUE(addSeen);
    // Texture-coordinate output masks are collected per output.
    Compiled m =
        vp(kVpHead + "MOV result.texcoord[2].xy, vertex.position;\nMOV result.texcoord[2].z, vertex.position;\nEND");
    ASSERT_EQ(m.result, 0u) << m.errorText;
    EXPECT_EQ(m.outMasks, (std::vector<uint32_t>{0, 0, 7, 0, 0, 0, 0, 0}));
}

// Vertex-program literals equal as floats share one constant register:
// -0.0 and 0.0 are one value. A program with both compiles to the same
// code as one that says 0.0 twice.
TEST(ArbCompile, VertexLiteralsEqualAsFloatsShareARegister) {
    const auto program = [](const char* second) {
        return kVpHead + "PARAM a = {0.0, 1, 2, 3};\nPARAM b = {" + second +
               ", 1, 2, 3};\nTEMP t;\nADD t, a, b;\nMOV result.position, t;\nEND";
    };
    Compiled signedZeros = vp(program("-0.0"));
    Compiled sameZeros = vp(program("0.0"));
    Compiled different = vp(program("4.0"));
    ASSERT_EQ(signedZeros.result, 0u) << signedZeros.errorText;
    ASSERT_EQ(different.result, 0u) << different.errorText;
    EXPECT_EQ(signedZeros.code, sameZeros.code);
    EXPECT_NE(signedZeros.code, different.code);
}

// The order the vertex literals are sorted in agrees with float equality:
// equal values order as equal, a NaN equals nothing (itself included) and
// sorts after every number.
TEST(ArbCompile, VertexLiteralOrderAndEquality) {
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        float a[4], b[4];
        int order;
        bool equal;
    } cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 3}, 0, true},
        {{-0.0f, 1, 2, 3}, {0, 1, 2, 3}, 0, true},
        {{1, 2, 3, -0.0f}, {1, 2, 3, 0}, 0, true},
        {{0, 1, 2, 3}, {0, 1, 2, 4}, -1, false},
        {{5, 1, 2, 3}, {0, 9, 9, 9}, 1, false},
        {{nan, 0, 0, 0}, {nan, 0, 0, 0}, 0, false},  // a repeated NaN stays apart
        {{nan, 0, 0, 0}, {inf, 0, 0, 0}, 1, false},  // NaN after every number
        {{0, 0, 0, -inf}, {0, 0, 0, nan}, -1, false},
        {{1, nan, 0, 0}, {1, nan, 0, 1}, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(arbOrderLiterals(c.a, c.b), c.order) << c.a[0] << " " << c.b[0];
        EXPECT_EQ(arbOrderLiterals(c.b, c.a), -c.order);
        EXPECT_EQ(arbLiteralsEqual(c.a, c.b), c.equal);
    }
}

TEST(ArbCompile, VertexConstantLimitCountsStateBindingsOnly) {
    const std::string reads = many("ADD t, t, a[#];\n", 256) + many("ADD t, t, b[#];\n", 64);
    Compiled ok = vp(kVpHead + "PARAM a[] = {program.env[0..255]};\nPARAM b[] = {program.local[0..63]};\nTEMP t;\n" +
                     "MOV t, 1;\n" + reads + "MOV result.position, t;\nEND");
    EXPECT_EQ(ok.result, 0u) << ok.errorText;
    Compiled over = vp(kVpHead + "PARAM a[] = {program.env[0..255]};\nPARAM b[] = {program.local[0..64]};\nTEMP t;\n" +
                       reads + "ADD t, t, b[64];\nMOV result.position, t;\nEND");
    EXPECT_EQ(over.result, 1u);
    EXPECT_EQ(over.errorCode, 14);
}

TEST(ArbCompile, FragmentFogOptions) {
    const std::string body = "MOV result.color, fragment.color;\nEND";
    Compiled linear = fp(kFpHead + "OPTION ARB_fog_linear;\n" + body);
    ASSERT_EQ(linear.result, 0u) << linear.errorText;
    EXPECT_EQ(opcodes(linear.code),
              (std::vector<uint32_t>{sm2::kMov, sm2::kAdd, sm2::kMul, sm2::kLrp, sm2::kMov, sm2::kEnd}));
    // Fog parameters and fog colour bindings; the fog coordinate declared as type 21.
    ASSERT_EQ(linear.bindings.size(), 2u);
    EXPECT_EQ(linear.bindings[0].selector, 0xF0C2u);
    EXPECT_EQ(linear.bindings[1].selector, 0xE0C2u);
    bool fogDeclared = false;
    for (size_t i = 0; i + 2 < linear.code.size(); ++i)
        fogDeclared |= linear.code[i] == 0x0200001F && linear.code[i + 2] == 0xD00F1000;
    EXPECT_TRUE(fogDeclared);
    Compiled exp2 = fp(kFpHead + "OPTION ARB_fog_exp2;\n" + body);
    ASSERT_EQ(exp2.result, 0u) << exp2.errorText;
    EXPECT_EQ(opcodes(exp2.code), (std::vector<uint32_t>{sm2::kMov, sm2::kMul, sm2::kMul, sm2::kMul, sm2::kExp,
                                                         sm2::kLrp, sm2::kMov, sm2::kEnd}));
    bool log2e = false;
    for (size_t i = 0; i + 2 < exp2.code.size(); ++i)
        log2e |= exp2.code[i] == 0x05000051 && exp2.code[i + 2] == 0x3FB8AA3B;
    EXPECT_TRUE(log2e);
    Compiled exp = fp(kFpHead + "OPTION ARB_fog_exp;\n" + body);
    ASSERT_EQ(exp.result, 0u) << exp.errorText;
    EXPECT_EQ(opcodes(exp.code),
              (std::vector<uint32_t>{sm2::kMov, sm2::kMul, sm2::kMul, sm2::kExp, sm2::kLrp, sm2::kMov, sm2::kEnd}));
}

// With integer pixel centres every read of the fragment position reads a
// temporary holding the position less a half in x and y (the fixed
// constant's w, negated); the origin option stays refused.
TEST(ArbCompile, FragmentPixelCentresAtIntegers) {
    const std::string body = "FRC result.color.xy, fragment.position;\nMOV result.color.zw, fragment.position;\nEND";
    Compiled plain = fp(kFpHead + body);
    ASSERT_EQ(plain.result, 0u) << plain.errorText;
    EXPECT_EQ(opcodes(plain.code), (std::vector<uint32_t>{sm2::kFrc, sm2::kMov, sm2::kMov, sm2::kEnd}));
    Compiled centred = fp(kFpHead + "OPTION ARB_fragment_coord_pixel_center_integer;\n" + body);
    ASSERT_EQ(centred.result, 0u) << centred.errorText;
    EXPECT_EQ(opcodes(centred.code), (std::vector<uint32_t>{sm2::kMov, sm2::kAdd, sm2::kFrc, sm2::kMov, sm2::kAdd,
                                                            sm2::kMov, sm2::kMov, sm2::kEnd}));
    // add rN.xy, vPos, -c0.wwww
    bool centre = false;
    for (size_t i = 0; i + 3 < centred.code.size(); ++i)
        centre |= centred.code[i] == 0x03000002 && (centred.code[i + 1] & 0x000F0000) == 0x00030000 &&
                  sm2::registerTypeOf(centred.code[i + 2]) == sm2::kMiscIn &&
                  sm2::registerTypeOf(centred.code[i + 3]) == sm2::kConst &&
                  (centred.code[i + 3] & 0x0FFF07FF) == 0x01FF0000;
    EXPECT_TRUE(centre);
    Compiled upperLeft = fp(kFpHead + "OPTION ARB_fragment_coord_origin_upper_left;\n" + body);
    EXPECT_EQ(upperLeft.result, 1u);
    EXPECT_EQ(upperLeft.errorCode, 20);
}

TEST(ArbCompile, ColourRewriteForPowAndPartialWrites) {
    Compiled plain = fp(kFpHead + "MOV result.color, fragment.color;\nEND");
    ASSERT_EQ(plain.result, 0u);
    EXPECT_EQ(opcodes(plain.code), (std::vector<uint32_t>{sm2::kMov, sm2::kEnd}));
    Compiled pow = fp(kFpHead + "TEMP t;\nPOW t, fragment.color.x, fragment.color.y;\nMOV result.color, t;\nEND");
    ASSERT_EQ(pow.result, 0u) << pow.errorText;
    EXPECT_EQ(opcodes(pow.code), (std::vector<uint32_t>{sm2::kPow, sm2::kMov, sm2::kMov, sm2::kEnd}));
    Compiled powSat =
        fp(kFpHead + "TEMP t;\nPOW_SAT t, fragment.color.x, fragment.color.y;\nMOV result.color, t;\nEND");
    ASSERT_EQ(powSat.result, 0u);
    EXPECT_EQ(opcodes(powSat.code), (std::vector<uint32_t>{sm2::kPow, sm2::kMov, sm2::kEnd}));
    Compiled partial = fp(kFpHead + "MOV result.color.xy, fragment.color;\nMOV result.color.zw, fragment.color;\nEND");
    ASSERT_EQ(partial.result, 0u) << partial.errorText;
    EXPECT_EQ(opcodes(partial.code), (std::vector<uint32_t>{sm2::kMov, sm2::kMov, sm2::kMov, sm2::kEnd}));
    // The final copy writes the colour output with the merged mask.
    size_t last = partial.code.size() - 4;
    EXPECT_EQ(partial.code[last + 1] & 0x000F0000, 0x000F0000u);
    EXPECT_EQ(sm2::registerTypeOf(partial.code[last + 1]), uint32_t(sm2::kColorOut));
}

TEST(ArbCompile, FragmentTextureSamplesAndKill) {
    Compiled txp = fp(kFpHead + "TEMP r;\nTXP r, fragment.texcoord[0], texture[1], 2D;\nMOV result.color, r;\nEND");
    ASSERT_EQ(txp.result, 0u) << txp.errorText;
    bool t0Mask7 = false;
    for (size_t i = 0; i + 2 < txp.code.size(); ++i)
        t0Mask7 |= txp.code[i + 1] == 0x80000000 && txp.code[i + 2] == 0xB0070000;
    EXPECT_TRUE(t0Mask7);
    EXPECT_EQ(txp.samplers[1], arbSamplerWord(2, 1));
    EXPECT_EQ(txp.samplers[0], 0u);
    EXPECT_EQ(txp.texCoordSetMask, 1u);
    Compiled tex = fp(kFpHead + "TEMP r;\nTEX r, fragment.texcoord[5], texture[0], 2D;\nMOV result.color, r;\nEND");
    ASSERT_EQ(tex.result, 0u);
    EXPECT_EQ(tex.texCoordSetMask, 1u << 5);
    EXPECT_EQ(tex.inputs, (std::vector<uint32_t>{sm2::usageWord(sm2::kTexCoord, 5)}));
    Compiled kil = fp(kFpHead + "KIL fragment.color;\nMOV result.color, 1;\nEND");
    ASSERT_EQ(kil.result, 0u) << kil.errorText;
    EXPECT_EQ(opcodes(kil.code), (std::vector<uint32_t>{sm2::kMov, sm2::kTexKill, sm2::kMov, sm2::kEnd}));
    EXPECT_EQ(kil.inputs, (std::vector<uint32_t>{sm2::usageWord(sm2::kColor, 0)}));
    Compiled kilTc = fp(kFpHead + "KIL fragment.texcoord[2].xxyy;\nMOV result.color, 1;\nEND");
    ASSERT_EQ(kilTc.result, 0u) << kilTc.errorText;
    EXPECT_EQ(kilTc.inputs, (std::vector<uint32_t>{sm2::usageWord(sm2::kTexCoord, 2)}));
    EXPECT_EQ(kilTc.texCoordSetMask, 1u << 2);
    // The coordinate set is declared in the code too (dcl t2), or the kill
    // would test a register nothing fills.
    bool t2Declared = false;
    for (size_t i = 0; i + 2 < kilTc.code.size(); ++i)
        t2Declared |= (kilTc.code[i] & 0xFFFF) == sm2::kDcl && kilTc.code[i + 2] == 0xB00F0002;
    EXPECT_TRUE(t2Declared);
    // A coordinate read from an input other than a coordinate set moves into
    // a temporary first; the input the move reads is declared all the same.
    for (const auto& [attrib, usage] : {std::pair{"fragment.position", sm2::usageWord(sm2::kPosition, 0)},
                                        std::pair{"fragment.color.secondary", sm2::usageWord(sm2::kColor, 1)}}) {
        Compiled moved = fp(kFpHead + "TEX result.color, " + attrib + ", texture[1], RECT;\nEND");
        ASSERT_EQ(moved.result, 0u) << attrib << ": " << moved.errorText;
        EXPECT_EQ(opcodes(moved.code), (std::vector<uint32_t>{sm2::kMov, sm2::kTex, sm2::kMov, sm2::kEnd})) << attrib;
        EXPECT_EQ(moved.inputs, (std::vector<uint32_t>{usage})) << attrib;
    }
    Compiled shadow =
        fp(kFpHead + "TEMP r;\nTEX r, fragment.texcoord[0], texture[2], SHADOW2D;\nMOV result.color, r;\nEND");
    ASSERT_EQ(shadow.result, 0u) << shadow.errorText;
    EXPECT_EQ(opcodes(shadow.code), (std::vector<uint32_t>{sm2::kTexCompare, sm2::kMov, sm2::kEnd}));
    EXPECT_EQ(shadow.samplers[2], arbSamplerWord(7, 2));
}

TEST(ArbCompile, FragmentLiteralsAreShared) {
    Compiled c = fp(kFpHead +
                    "PARAM a = {1, 2, 3, 4};\nPARAM b = {1, 2, 3, 4};\nTEMP t;\n"
                    "ADD t, a, b;\nMOV result.color, t;\nEND");
    ASSERT_EQ(c.result, 0u) << c.errorText;
    uint32_t defs = 0;
    for (size_t i = 1; i < c.code.size(); i += 1 + sm2::instructionLength(c.code[i]))
        defs += (c.code[i] & 0xFFFF) == sm2::kDef;
    EXPECT_EQ(defs, 3u);  // c0, c1 and the one shared literal
}

TEST(ArbCompile, ErrorReportIsCutAndTerminated) {
    const std::string bad = kFpHead + "MOV result.color.yx, fragment.color;\nEND";
    Compiled small = fp(bad, 8);
    EXPECT_EQ(small.errorCode, 11);
    EXPECT_EQ(small.errorText, "Error[2");  // seven bytes and the terminator
    Compiled none = fp(bad, 0);
    EXPECT_EQ(none.errorCode, 11);
    // A long offending token keeps its 256-byte cut and a terminator.
    Compiled longToken = fp(kFpHead + std::string(300, 'x') + ";\nEND", 1024);
    EXPECT_EQ(longToken.errorCode, 0);
    EXPECT_EQ(longToken.errorText.size(),
              std::string("\nProgram syntax error,unrecognized identifier:  ''").size() + 256);
}

TEST(ArbCompile, RepeatedAndInterleavedCompilesAgree) {
    const std::string vtext = kVpHead +
                              "OPTION ARB_position_invariant;\nPARAM c[] = {state.matrix.modelview};\n"
                              "TEMP t;\nDP4 t.x, c[0], vertex.normal;\nMOV result.color, t;\nEND";
    const std::string ftext = kFpHead +
                              "OPTION ARB_fog_exp;\nTEMP r;\nTEX r, fragment.texcoord[1], texture[3], 3D;\n"
                              "MUL result.color, r, fragment.color;\nEND";
    Compiled v1 = vp(vtext), f1 = fp(ftext);
    ASSERT_EQ(v1.result, 0u) << v1.errorText;
    ASSERT_EQ(f1.result, 0u) << f1.errorText;
    fp(kFpHead + "MOV result.color. garbage");
    vp(kVpHead + "MOV foo.");
    EXPECT_TRUE(vp(vtext) == v1);
    EXPECT_TRUE(fp(ftext) == f1);
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            same[size_t(i)] = (i % 2 ? arbtest::compileText(lib(), true, vtext) == v1
                                     : arbtest::compileText(lib(), false, ftext) == f1);
        });
    for (auto& t : threads) t.join();
    for (int s : same) EXPECT_EQ(s, 1);
}

// A stated length the pools cannot hold (a negative GLsizei passed on) is
// refused as a missing record is, and nothing is written back; a stated
// length past a terminated text reads up to the terminator.
TEST(ArbCompile, StatedLengthsThePoolsCannotHoldAreRefused) {
    const char text[] = "!!ARBvp1.0\nEND\n";
    for (uint32_t length :
         {kArbMaxProgramLength + 1, 0x7FFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        for (bool vertex : {true, false}) {
            ArbProgramRecord r{};
            r.programText = text;
            r.programLength = length;
            r.errorCode = 12345;
            EXPECT_EQ((vertex ? lib().vertex : lib().fragment)(&r), vertex ? 1u : 0x80070057u) << std::hex << length;
            EXPECT_EQ(r.errorCode, 12345);
            EXPECT_EQ(r.code, nullptr);
        }
    }
    Compiled longer = arbtest::compileWith(lib(), true, text, sizeof(text));  // the terminator included
    ArbProgramRecord r{};
    r.programText = text;
    r.programLength = 4096;
    char errorText[64];
    r.errorText = errorText;
    r.errorTextSize = sizeof(errorText);
    ArbParamBinding bindings[arbtest::kBindingCapacity];
    uint32_t inputs[arbtest::kInputCapacity], samplers[kArbSamplerWords], masks[kArbTexCoordOutMasks];
    r.paramBindings = bindings;
    r.inputDecls = inputs;
    r.samplerTable = samplers;
    r.texCoordOutMasks = masks;
    EXPECT_EQ(longer.result, 0u) << longer.errorText;
    EXPECT_EQ(lib().vertex(&r), 0u);
    EXPECT_EQ(lib().destroy(&r), 0u);
}

TEST(ArbCompile, TextWithoutTerminatorAndNullCode) {
    const char text[] = "!!ARBvp1.0\nEND\nGARBAGE";
    Compiled c = arbtest::compileWith(lib(), true, text, std::strlen("!!ARBvp1.0\nEND"));
    EXPECT_EQ(c.result, 0u) << c.errorText;
    ArbProgramRecord r{};
    EXPECT_EQ(lib().destroy(&r), 0u);
}

}  // namespace

namespace {

TEST(ArbCompile, BindingEntriesBeyondTheDriversTableFailWithError14) {
    // 257 distinct entries in 259 registers: within 320 registers, but the GL
    // driver's table has 256 entries.
    Compiled c = fp(kFpHead + "PARAM a[] = {program.env[0..255]};\nPARAM b = program.local[0];\nTEMP t;\n" +
                    many("ADD t, t, a[#];\n", 256) + "ADD t, t, b;\nMOV result.color, t;\nEND");
    EXPECT_EQ(c.result, 1u);
    EXPECT_EQ(c.errorCode, 14);
    Compiled fits = fp(kFpHead + "PARAM a[] = {program.env[0..255]};\nTEMP t;\n" + many("ADD t, t, a[#];\n", 256) +
                       "MOV result.color, t;\nEND");
    EXPECT_EQ(fits.result, 0u) << fits.errorText;
    EXPECT_EQ(fits.bindings.size(), 256u);
}

TEST(ArbCompile, VeryLongRightRecursiveListExhaustsTheParserStack) {
    Compiled c = fp(kFpHead + "TEMP " + many("t#, ", 12000) + "last;\nEND");
    EXPECT_EQ(c.result, 1u);
    EXPECT_EQ(c.errorCode, 0);
    Compiled shorter = fp(kFpHead + "TEMP " + many("t#, ", 3000) + "last;\nEND");
    EXPECT_EQ(shorter.result, 0u) << shorter.errorText;
}

}  // namespace
