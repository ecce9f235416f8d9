// Calls of the bit, fused multiply-add, exponent, packing, angle and
// three-operand minimum and maximum built-ins with constant arguments are
// constant expressions: an array sized by a comparison of one with its value
// compiles where the value is right and fails where it is wrong. An if on a
// variable just given a constant is decided where the program is written,
// with the outcome the run gives, and a loop of a few iterations is written
// out with its counter a constant in each copy.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/il/il_opcode_table.h"
#include "gl_compile.h"
#include "glsl_frontend_fixture.h"
#include "parse_fixture.h"

namespace {

using namespace glsltest;

// gl_Position.x of a vertex program with the constants it places (its
// immediates among them) and zero inputs.
float positionX(bectest::GlCompile& compiled) {
    std::vector<uint32_t> constants = bectest::definedConstants(compiled);
    bectest::placeImmediates(compiled, constants);
    std::string message;
    const std::vector<uint32_t> out =
        bectest::runVertexProgram(compiled, constants, std::vector<uint32_t>(8), &message);
    EXPECT_FALSE(out.empty()) << message;
    float x = -1.0f;
    if (!out.empty()) std::memcpy(&x, &out[0], 4);
    return x;
}

TEST(GlslFrontEndConstCalls, BitAndPackingCallsOfConstantsFold) {
    struct Case {
        const char* what;
        const char* head;  // version and directives
        const char* test;  // true where the value is right
        bool compiles;
    };
    const char* five = "#version 150\n#extension GL_ARB_gpu_shader5 : enable\n";
    const char* fp64 = "#version 150\n#extension GL_ARB_gpu_shader_fp64 : enable\n";
    const char* minmax = "#version 150\n#extension GL_AMD_shader_trinary_minmax : require\n";
    const char* packing = "#version 150\n#extension GL_ARB_shading_language_packing : require\n";
    const Case cases[] = {
        {"lowest bits", five, "findLSB(ivec4(0, 2, -4, 1024)) == ivec4(-1, 1, 2, 10)", true},
        {"highest bits of signed values", five,
         "findMSB(ivec4(-1, -2147483648, 1, 2147483647)) == ivec4(-1, 30, 0, 30)", true},
        {"highest bits of unsigned values", five, "findMSB(uvec2(0x80000000u, 0u)) == ivec2(31, -1)", true},
        {"bit counts", five, "bitCount(uvec4(0xFFFFFFFFu, 0u, 7u, 0x80000001u)) == ivec4(32, 0, 3, 2)", true},
        {"a wrong bit count", five, "bitCount(7) == 2", false},
        {"a signed field", five, "bitfieldExtract(ivec2(0x70, 0x30), 4, 3) == ivec2(-1, 3)", true},
        {"an unsigned field", five, "bitfieldExtract(0xF0000000u, 28, 4) == 15u", true},
        {"an inserted field", five,
         "bitfieldInsert(uvec2(0x000F000Fu), uvec2(0x9u, 0x4u), 16, 4) == uvec2(0x0009000Fu, 0x0004000Fu)", true},
        {"reversed bits", five, "bitfieldReverse(ivec2(1, 6)) == ivec2(-2147483648, 1610612736)", true},
        {"a fused multiply-add", five, "fma(vec2(2.0, -1.5), vec2(3.0), vec2(0.5, 1.0)) == vec2(6.5, -3.5)", true},
        {"a wrong fused multiply-add", five, "fma(2.0, 3.0, 1.0) == 6.0", false},
        {"a scaled float", five,
         "floatBitsToInt(ldexp(vec2(0.75, -0.5), ivec2(3, -1))) == floatBitsToInt(vec2(6.0, -0.25))", true},
        // Results below the normal range are zeros of their sign.
        {"a scaled float past the normal range", five,
         "floatBitsToInt(ldexp(vec2(0.5, -0.5), ivec2(-127))) == ivec2(0, -2147483648)", true},
        {"a double fused multiply-add", fp64, "fma(dvec2(0.1lf), dvec2(10.0lf), dvec2(-1.0lf)) != dvec2(0.0lf)", true},
        {"a packed double", fp64, "packDouble2x32(uvec2(0u, 1073217536u)) == 1.5lf", true},
        {"an unpacked double", fp64, "unpackDouble2x32(-0.5lf) == uvec2(0u, 3219128320u)", true},
        {"a wrong unpacked double", fp64, "unpackDouble2x32(1.5lf) == uvec2(1u, 1073217536u)", false},
        // In single precision: pi as a float is a little more than pi.
        {"degrees of pi", "#version 150\n", "int(degrees(3.1415926535)) == 180", true},
        {"radians of 180", "#version 150\n", "radians(180.0) == 3.14159274", true},
        {"the least of three", minmax, "min3(vec2(2.0, -1.0), vec2(-3.5, 0.0), vec2(1.0)) == vec2(-3.5, -1.0)", true},
        {"the greatest of three", minmax, "max3(ivec2(-2, 7), ivec2(-5, 3), ivec2(-4, 9)) == ivec2(-2, 9)", true},
        // Unsigned: the largest value is above every signed one.
        {"the middle of three", minmax,
         "mid3(uvec3(0xFFFFFFFFu, 1u, 5u), uvec3(2u, 3u, 4u), uvec3(7u, 2u, 6u)) == "
         "uvec3(7u, 2u, 5u)",
         true},
        {"a wrong middle", minmax, "mid3(1.0, 3.0, 2.0) == 3.0", false},
        // Halves round to the nearest, ties to even; past the largest half
        // is infinity, below the smallest normal one a subnormal half.
        {"packed halves", packing,
         "packHalf2x16(vec2(1.0, -2.0)) == 0xC0003C00u && packHalf2x16(vec2(65520.0, -1e+39)) == 0xFC007C00u", true},
        {"packed halves rounded", packing,
         "packHalf2x16(vec2(1.00048828125, 1.00146484375)) == 0x3C023C00u && "
         "packHalf2x16(vec2(6.0e-8, -3.0e-5)) == 0x81F70001u",
         true},
        {"a wrong packed half", packing, "packHalf2x16(vec2(1.0, 0.0)) == 0x3C01u", false},
        // (Vectors of constants are compared in parentheses, as glslang
        // compares them wrongly otherwise.)
        {"unpacked halves", packing,
         "(unpackHalf2x16(0xC0003C00u) == vec2(1.0, -2.0)) && (unpackHalf2x16(0x83FF0001u) == "
         "vec2(5.9604644775390625e-8, -6.097555160522461e-5))",
         true},
        {"packed normalized values", packing,
         "packUnorm2x16(vec2(0.5, 2.0)) == 0xFFFF8000u && packSnorm2x16(vec2(-1.5, 0.25)) == 0x20008001u && "
         "packUnorm4x8(vec4(0.0, 1.0, 0.5, -1.0)) == 0x0080FF00u && packSnorm4x8(vec4(-1.0, 1.0, 0.5, 0.0)) == "
         "0x00407F81u",
         true},
        {"unpacked normalized values", packing,
         "(unpackUnorm2x16(0xFFFF0000u) == vec2(0.0, 1.0)) && (unpackSnorm2x16(0x80008001u) == vec2(-1.0)) && "
         "(unpackUnorm4x8(0xFF000033u) == vec4(0.2, 0.0, 0.0, 1.0)) && (unpackSnorm4x8(0x7F81u) == vec4(-1.0, 1.0, "
         "0.0, 0.0))",
         true},
        {"a wrong packed normalized value", packing, "packSnorm2x16(vec2(0.5, 0.0)) == 16383u", false},
        {"a wrong unpacked value", packing, "(unpackUnorm4x8(0xFF000033u) == vec4(0.2, 0.0, 0.0, 0.0))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A comment naming the function defines none.
        const std::string fragment = std::string(c.head) + "// the value of " + c.test +
                                     "\nout vec4 color;\nvoid main() {\n  float a[(" + c.test +
                                     ") ? 1 : -1];\n  color = vec4(a.length());\n}\n";
        Program p("#version 150\nin vec4 v;\nvoid main() { gl_Position = v; }\n", fragment);
        EXPECT_EQ(p.fsStatus, c.compiles ? 1u : 0u) << fragment << p.fsLog;
        if (c.compiles) {
            EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        }
    }
    // Without the extension a 1.50 shader has no findLSB.
    Program none("#version 150\nin vec4 v;\nvoid main() { gl_Position = v; }\n",
                 "#version 150\nout vec4 color;\nvoid main() {\n  float a[findLSB(4) == 2 ? 1 : -1];\n"
                 "  color = vec4(a.length());\n}\n");
    EXPECT_EQ(none.fsStatus, 0u);
}

// Each case's if runs after its variable is given a constant: decided
// where the program is written, the if is gone from the stream, and the
// outcome is the one the table gives and the one the run gives for the same
// if with a statement between (which it does not decide).
TEST(GlslFrontEndConstCalls, AnIfOnAVariableJustGivenAConstantIsDecided) {
    struct Case {
        const char* what;
        const char* type;
        const char* value;
        const char* test;
        bool taken;
    };
    const Case cases[] = {
        {"a packed value compared", "uint", "packHalf2x16(vec2(-1e+39, -65520.0))", "true && x != 4227922944u", false},
        {"an equal word", "uint", "5u", "x == 5u", true},
        {"signed order", "int", "-3", "x < -2 && -4 <= x", true},
        {"unsigned order", "uint", "0xFFFFFFFFu", "x > 1u && !(x <= 7u)", true},
        {"a vector of infinities", "vec2", "vec2(-65504.0, 1e+39)", "x != vec2(-65504.0, 1e+40)", false},
        {"zeros of either sign", "vec2", "vec2(0.0, -0.0)", "x == vec2(-0.0, 0.0)", true},
        // In single precision 16777217 is 16777216.
        {"a float rounded to single precision", "float", "16777217.0", "x == 16777216.0", true},
        {"either but not both", "float", "1.0", "x > 0.5 ^^ x < 2.0", false},
        {"a boolean", "bool", "true", "x || false", true},
        {"a boolean vector", "bvec2", "bvec2(true, false)", "x != bvec2(true, true)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float got[2] = {0, 0};
        size_t ifs[2] = {0, 0};
        for (int between = 0; between < 2; ++between) {
            const std::string vertex = std::string(
                                           "#version 150\n#extension GL_ARB_shading_language_packing : require\n"
                                           "in vec4 position;\nvoid main() {\n    ") +
                                       c.type + " x;\n    gl_Position = vec4(0.0);\n    x = " + c.value + ";\n" +
                                       (between ? "    gl_PointSize = position.w;\n" : "") + "    if (" + c.test +
                                       ") {\n        gl_Position = vec4(1.0);\n    }\n}\n";
            Program p(vertex, "#version 150\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
            ASSERT_EQ(p.linkStatus, 1u) << vertex << p.vsLog << p.linkLog;
            for (const uint32_t op : bectest::Parsed(p.vertex).opcodes()) ifs[between] += op == IL_SM4_IF;
            bectest::GlCompile compiled(p.vertex, true);
            ASSERT_EQ(compiled.result, 1u);
            got[between] = positionX(compiled);
        }
        EXPECT_EQ(got[0], c.taken ? 1.0f : 0.0f);
        EXPECT_EQ(got[1], got[0]);
        EXPECT_EQ(ifs[0], 0u);
        EXPECT_EQ(ifs[1], 1u);
    }
}

// Each case's loops leave s, which the vertex program writes to
// gl_Position.x; the loops the front end writes out are gone from the
// stream, and the others, which a constant counter would change or which it
// cannot copy, stay.
TEST(GlslFrontEndConstCalls, LoopsOfAFewCountedIterationsAreWrittenOut) {
    struct Case {
        const char* what;
        const char* body;
        float s;
        uint32_t loops;  // left in the stream
    };
    const Case cases[] = {
        {"an array set element by element",
         "float a[4]; for (int i = 0; i < 4; ++i) a[i] = float(i) * 2.0;"
         " s = a[0] + a[1] * 10.0 + a[2] * 100.0 + a[3] * 1000.0;",
         6420.0f, 0},
        {"nested loops over the elements of vectors",
         "ivec2 t[3];\n for (int i = 0; i < 3; ++i) {\n  for (int j = 0; j < 2; ++j)\n   t[i][j] = i * 10 + j;\n }"
         " s = float(t[2][1] + t[1][0] * 100 + t[0][1] * 10000);",
         11021.0f, 0},
        {"a counter from a negative value",
         "float a[3]; for (int i = -2; i < 1; i++) a[i + 2] = float(i) * 3.0; s = a[0] + a[2] * 10.0 + a[1] * 100.0;",
         -306.0f, 0},
        {"a counter stepped by one",
         "vec3 v; for (int i = 0; i < 3; i += 1) { v[i] = float(i * i) + 0.5; } s = v.x + v.y * 10.0 + v.z * 100.0;",
         465.5f, 0},
        {"a bound named by a macro of a literal",
         "\n#define N 3\n float a[N]; for (int i = 0; i < N; ++i) a[i] = float(i) * 2.0;"
         " s = a[0] + a[1] * 10.0 + a[2] * 100.0;",
         420.0f, 0},
        {"elements stepped after their reads",
         "int a[3] = int[3](1, 2, 3); for (int i = 0; i < 3; ++i) a[i]++; s = float(a[0] + a[1] * 10 + a[2] * 100);",
         432.0f, 0},
        {"elements stepped before their reads",
         "ivec2 a[3] = ivec2[3](ivec2(1), ivec2(2), ivec2(3)); for (int i = 0; i < 3; i++) --a[i].y;"
         " s = float(a[0].y + a[1].y * 10 + a[2].y * 100 + a[2].x * 1000);",
         3210.0f, 0},
        {"a macro of more than a literal",
         "\n#define N (2 + 1)\n float a[3]; for (int i = 0; i < 3; ++i) a[i] = float(N); s = a[0] + a[2];", 6.0f, 1},
        {"macros and a conditional",
         "\n#define N 3\n#if N > 2\n float a[N];\n#endif\n for (int i = 0; i < N; ++i) a[i] = 1.0; s = a[0] + a[2];",
         2.0f, 1},
        {"a uniform array read whole", "float b[3]; for (int i = 0; i < 3; ++i) b[i] = u[i] + 1.0; s = b[0] + b[2];",
         2.0f, 0},
        // Its elements past the last read stay active as at a run-time index.
        {"a uniform array read in part", "float b[3]; for (int i = 0; i < 2; ++i) b[i] = u[i] + 1.0; s = b[0] + b[1];",
         2.0f, 1},
        {"a uniform array of a size a constant names",
         "float b[3]; for (int i = 0; i < 2; ++i) b[i] = w[i] + 1.0; s = b[0] + b[1];", 2.0f, 1},
        {"elements only read",
         "float a[3] = float[3](1.0, 2.0, 3.0); for (int i = 0; i < 3; ++i) s += a[i] * float(i);", 8.0f, 1},
        {"the counter written in the body", "float a[4]; for (int i = 0; i < 4; ++i) { a[i] = 1.0; s += 1.0; i += 1; }",
         2.0f, 1},
        {"the counter an inout argument", "float a[4]; for (int i = 0; i < 4; ++i) { a[i] = 1.0; bump(i); s += 1.0; }",
         2.0f, 1},
        {"a break", "float a[4]; for (int i = 0; i < 4; ++i) { if (s > 1.5) break; a[i] = 1.0; s += 1.0; }", 2.0f, 1},
        {"nine iterations", "float a[9]; for (int i = 0; i < 9; ++i) { a[i] = 1.0; s += a[i]; }", 9.0f, 1},
        {"a comment inside", "float a[2]; for (int i = 0; i < 2; ++i) { // one more\n a[i] = 1.0; s += 1.0; }", 2.0f,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vertex = std::string(
                                       "#version 130\nin vec4 position;\nuniform float u[3];\nconst int three = 3;\n"
                                       "uniform float w[three];\n"
                                       "void bump(inout int k) { k += 1; }\n"
                                       "void main() {\n float s = 0.0;\n ") +
                                   c.body + "\n gl_Position = vec4(s, 0.0, 0.0, 1.0);\n}\n";
        Program p(vertex, "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
        EXPECT_EQ(p.linkStatus, 1u) << vertex << p.vsLog << p.linkLog;
        if (!p.linkStatus) continue;
        uint32_t loops = 0;
        for (const uint32_t op : bectest::Parsed(p.vertex).opcodes()) loops += op == IL_SM4_LOOP;
        EXPECT_EQ(loops, c.loops);
        bectest::GlCompile compiled(p.vertex, true);
        ASSERT_EQ(compiled.result, 1u);
        EXPECT_EQ(positionX(compiled), c.s);
    }
    // Where a constant counter would make an error valid, the loop stays
    // and so does the error.
    for (const char* body :
         {"float a[i]; a[0] = 1.0; c[i] = a[0];", "const int k = i; c[i] = float(k);",
          "c[i] = 0.0; c += textureOffset(t, vec2(0.5), ivec2(i, 0));", "c[i] = float(i); int i = 2;"}) {
        SCOPED_TRACE(body);
        const std::string fragment = std::string(
                                         "#version 130\nuniform sampler2D t;\nout vec4 c;\nvoid main() {\n"
                                         " c = vec4(0.0);\n for (int i = 0; i < 2; ++i) { ") +
                                     body + " }\n}\n";
        Program p("#version 130\nin vec4 v;\nvoid main() { gl_Position = v; }\n", fragment);
        EXPECT_EQ(p.fsStatus, 0u) << fragment;
    }
}

}  // namespace
