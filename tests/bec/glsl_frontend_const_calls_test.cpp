// Calls of the bit, fused multiply-add, exponent, double packing, angle and
// three-operand minimum and maximum built-ins with constant arguments are
// constant expressions: an array sized by a comparison of one with its value
// compiles where the value is right and fails where it is wrong.
#include <string>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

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

}  // namespace
