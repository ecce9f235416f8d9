// What GLSL lets a program say that the front end must take as written:
// calls inlined inside the value a function returns, unsized block members
// sized across shaders, comments before an ES version line, the built-in
// limits of the context, the fixed-function transform, and determinant()
// and inverse() of constant matrices as constant expressions.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gl/context/gl_extension_forms.h"
#include "gl/context/gl_extensions.h"
#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

constexpr char kPassVertex[] = "void main() { gl_Position = vec4(0.0); }\n";

// The value a return hands back is computed after the calls in it are
// inlined, each with a frame of its own: three functions deep, the frames
// outgrow their first storage while the outer return is being written.
TEST(GlslFrontEndLanguage, ReturnsOfNestedCallsLink) {
    Program p(kPassVertex,
              "float h(float x) { return x * 4.0; }\n"
              "float g(float x) { return h(x) + 2.0; }\n"
              "float f(float x) { return g(x) - 1.0; }\n"
              "uniform float k;\n"
              "void main() { gl_FragColor = vec4(f(k)); }\n");
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    EXPECT_FALSE(p.fragment.empty());
    // A built-in redefined in one shader and declared in another: the
    // calls bind across the two shaders.
    StagedProgram two({{kVertex, kPassVertex},
                       {kFragment,
                        "float func(float);\nfloat abs(float x) { return x; }\n"
                        "void main() { gl_FragColor = func(-1.0) != abs(-1.0) ? vec4(1.0) : vec4(0.0); }\n"},
                       {kFragment, "float abs(float);\nfloat func(float x) { return abs(x); }\n"}});
    EXPECT_TRUE(two.compiled) << two.compileLog;
    EXPECT_EQ(two.linkStatus, 1u) << two.linkLog;
}

// A function declared and called only where a constant condition never
// runs needs no body; one called where the code can run does, and one the
// stage's other shader defines is that one.
TEST(GlslFrontEndLanguage, CallsAConstantConditionLeavesOutNeedNoBody) {
    const struct {
        const char* what;
        const char* fragment;
        uint32_t links;
    } kCases[] = {
        {"if (false)",
         "#version 120\nvoid never();\nfloat value(vec2 v);\nuniform float u;\n"
         "void main() {\n  gl_FragColor = vec4(1.0);\n  if (false) never();\n"
         "  else if (sqrt(4.0) != 2.0) gl_FragColor.x = value(vec2(u));\n}\n",
         1},
        {"the branch that runs",
         "#version 120\nvoid never();\nvoid main() { if (true) never(); gl_FragColor = vec4(1.0); }\n", 0},
        {"a run-time condition",
         "#version 120\nvoid never();\nuniform float u;\n"
         "void main() { if (u > 0.0) never(); gl_FragColor = vec4(1.0); }\n",
         0},
    };
    for (const auto& c : kCases) {
        Program p(kPassVertex, c.fragment);
        EXPECT_EQ(p.linkStatus, c.links) << c.what << "\n" << p.linkLog;
    }
    StagedProgram two({{kVertex, kPassVertex},
                       {kFragment,
                        "#version 120\nfloat f(float);\n"
                        "void main() { gl_FragColor = vec4(1.0); if (false) gl_FragColor.x = f(1.0); }\n"},
                       {kFragment, "#version 120\nfloat f(float x) { return x; }\n"}});
    EXPECT_EQ(two.linkStatus, 1u) << two.linkLog;
}

// Unsized members of an unnamed block take the size of the largest
// element any shader of the stage reads.
TEST(GlslFrontEndLanguage, UnsizedBlockMembersTakeTheSizeOfEveryShader) {
    const char* block = "out blk1 { float a[]; float b[]; };\n";
    StagedProgram p({{kVertex, std::string("#version 150\nin vec4 pos;\n") + block +
                                   "void foo();\nvoid main() { foo(); a[0] = 1.0; b[1] = 2.0; gl_Position = pos; }\n"},
                     {kVertex, std::string("#version 150\n") + block + "void foo() { a[1] = 5.0; b[0] = 6.0; }\n"},
                     {kFragment,
                      "#version 150\nin blk1 { float a[2]; float b[2]; };\nout vec4 c;\n"
                      "void main() { c = vec4(a[0], a[1], b[0], b[1]); }\n"}});
    EXPECT_TRUE(p.compiled) << p.compileLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    EXPECT_FALSE(p.streams[0].empty());
}

// GLSL ES lets comments and white space come before the version line;
// the lines after it keep their numbers.
TEST(GlslFrontEndLanguage, EsVersionLinesMayFollowComments) {
    const std::string fragment =
        "// a comment\n/* and a block\n   of two lines */  \n\n#version 300 es\nprecision mediump float;\n"
        "out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const std::string vertex = "\n\n#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    Program p(vertex, fragment, false, true);
    EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
    EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    Program bad(vertex, fragment + "float f() { return undeclared; }\n", false, true);
    EXPECT_EQ(bad.fsStatus, 0u);
    EXPECT_NE(bad.fsLog.find("ERROR: 0:9: 'undeclared'"), std::string::npos) << bad.fsLog;
    // Anything else before it still fails.
    Program late(vertex, "precision mediump float;\n#version 300 es\nvoid main() {}\n", false, true);
    EXPECT_EQ(late.fsStatus, 0u);
}

// gl_ClipPlane has as many entries as the context has clip planes (one
// limit with the clip distances).
TEST(GlslFrontEndLanguage, BuiltInLimitsAreTheContexts) {
    const GlslLibrary& g = library();
    OglCompilerLimits limits{};
    limits.version = 8;
    limits.maxClipDistances = 8;
    ASSERT_EQ(g.OGL_Compiler_Initialize(&limits), 1u);
    Program p(
        "#version 120\nvoid main() {\n  float n[gl_MaxClipPlanes == 8 ? 1 : -1];\n"
        "  gl_Position = gl_ClipPlane[7] + vec4(n[0]);\n}\n",
        "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    ASSERT_EQ(g.OGL_Compiler_Initialize(nullptr), 1u);
}

// ftransform() reads the model-view-projection matrix like any uniform of
// the program; a shader may still define a function of that name.
TEST(GlslFrontEndLanguage, FtransformIsTheFixedTransform) {
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
    ProgramLinkInfo info{};
    Program p("void main() { gl_Position = ftransform(); }\n", fragment, false, false, &info);
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    EXPECT_FALSE(p.vertex.empty());
    Program own("vec4 ftransform() { return gl_Vertex; }\nvoid main() { gl_Position = ftransform(); }\n", fragment);
    EXPECT_EQ(own.vsStatus, 1u) << own.vsLog;
    EXPECT_EQ(own.linkStatus, 1u) << own.linkLog;
}

// determinant(), inverse(), transpose(), matrixCompMult(), the inverse
// hyperbolic functions and comparisons of constant vectors and matrices
// are constant expressions (an array size here, which fails where the
// value is wrong); GLSL 1.40 has inverse() without determinant().
TEST(GlslFrontEndLanguage, MatrixFunctionsOfConstantsFold) {
    const char* fragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    struct Case {
        const char* what;
        std::string vertex;
        bool compiles;
    };
    auto sized = [](const std::string& version, const std::string& test) {
        return "#version " + version + "\nvoid main() {\n  float a[" + test +
               " ? 1 : -1];\n  gl_Position = vec4(a.length());\n}\n";
    };
    const Case cases[] = {
        {"a 2 x 2 determinant", sized("150", "determinant(mat2(2.0, 1.0, 4.0, 3.0)) == 2.0"), true},
        {"a wrong determinant", sized("150", "determinant(mat2(2.0, 1.0, 4.0, 3.0)) == 3.0"), false},
        {"a diagonal determinant", sized("150", "determinant(mat4(2.0)) == 16.0"), true},
        {"a 3 x 3 inverse",
         sized("150",
               "distance(inverse(mat3(2.0, 0.0, 0.0, 0.0, 4.0, 0.0, 1.0, 0.0, 1.0))[2], vec3(-0.5, 0.0, 1.0)) "
               "< 1e-6"),
         true},
        {"a double determinant",
         sized("400",
               "abs(determinant(dmat3(-1.11lf, 0.13lf, 0.56lf, 1.67lf, 1.09lf, 0.95lf, -0.41lf, -0.02lf, "
               "0.24lf)) + 0.182645lf) < 1e-12lf"),
         true},
        {"a transpose", sized("150", "transpose(mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0))[2] == vec2(3.0, 6.0)"), true},
        {"a component-wise product",
         sized("120", "matrixCompMult(mat2(1.0, 2.0, 3.0, 4.0), mat2(2.0))[1] == vec2(0.0, 8.0)"), true},
        {"an inverse hyperbolic cosine", sized("130", "abs(acosh(vec2(1.0, 2.0)).y - 1.316958) < 1e-5"), true},
        // Constants initialized by these calls of other constants.
        {"calls of constant variables",
         "#version 120\nvoid main() {\n  const mat2 m = mat2(1.0, 2.0, 4.0, 8.0);\n  const mat2 t = transpose(m);\n"
         "  const mat2 p = matrixCompMult(t, m);\n  float a[p[0][1] == 8.0 && p[1][1] == 64.0 ? 1 : -1];\n"
         "  gl_Position = vec4(a.length());\n}\n",
         true},
        {"a wrong call of constant variables",
         "#version 120\nvoid main() {\n  const mat2 m = mat2(1.0, 2.0, 4.0, 8.0);\n  const mat2 t = transpose(m);\n"
         "  float a[t == m ? 1 : -1];\n  gl_Position = vec4(a.length());\n}\n",
         false},
        {"vectors unequal", sized("150", "(ivec4(-64, 72, 88, -76) != ivec4(-64, 72, 88, -76)) == false"), true},
        {"matrices equal", sized("150", "(mat2(2.0) == mat2(2.0, 0.0, 0.0, 2.0)) == true"), true},
        {"a wrong comparison", sized("150", "(uvec2(1u, 2u) == uvec2(1u, 3u)) == true"), false},
        {"a run-time inverse of GLSL 1.40",
         "#version 140\nuniform mat4 m;\nin vec4 v;\nvoid main() { gl_Position = inverse(m) * v + "
         "inverse(mat3(m))[0].xyzz + inverse(mat2(m))[1].xyxy; }\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool v140 = c.vertex.compare(0, 12, "#version 140") == 0;
        Program p(c.vertex, v140 ? "#version 140\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n" : fragment);
        EXPECT_EQ(p.vsStatus, c.compiles ? 1u : 0u) << p.vsLog;
        EXPECT_EQ(p.linkStatus, c.compiles ? 1u : 0u) << p.linkLog;
    }
}

// A compatibility geometry shader of GLSL 1.50 reads and writes the
// vertex colours, texture coordinates and fog coordinate.
TEST(GlslFrontEndLanguage, CompatibilityGeometryShadersHaveTheVertexColours) {
    for (const char* profile : {"150 compatibility", "150\n#extension GL_ARB_compatibility : enable"}) {
        SCOPED_TRACE(profile);
        StagedProgram p({{kGeometry, std::string("#version ") + profile +
                                         "\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                                         "void f() {\n  gl_FrontColor = gl_in[0].gl_FrontColor;\n"
                                         "  gl_BackSecondaryColor = gl_in[0].gl_BackSecondaryColor;\n"
                                         "  gl_TexCoord[1] = gl_in[0].gl_TexCoord[1];\n  gl_FogFragCoord = 1.0;\n}\n"
                                         "void main() {}\n"}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
    }
    // Not in the core profile.
    StagedProgram core({{kGeometry,
                         "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                         "void main() { gl_FrontColor = vec4(1.0); }\n"}});
    EXPECT_FALSE(core.compiled);
}

// Extensions the driver offers to GLSL 1.40 whose names glslang defines
// not, or whose stages it takes from 1.50 on: each shader enables one and
// fails unless its name is defined to 1.
TEST(GlslFrontEndLanguage, OfferedExtensionsAreDefinedWhereTheyAreTaken) {
    auto enabling = [](const char* name, const char* more, const char* body) {
        return std::string("#version 140\n#extension ") + name + " : enable\n" + more + "#if " + name +
               " != 1\n#error not defined\n#endif\n" + body;
    };
    const struct {
        const char* what;
        uint32_t stage;
        std::string text;
    } rows[] = {
        {"draw buffers", kFragment,
         enabling("GL_ARB_draw_buffers", "", "void main() { gl_FragData[1] = vec4(1.0); }\n")},
        {"texture arrays", kFragment,
         enabling("GL_EXT_texture_array", "",
                  "uniform sampler2DArray s;\nvoid main() { gl_FragColor = texture(s, vec3(0.5)); }\n")},
        {"counter operations", kVertex,
         enabling("GL_ARB_shader_atomic_counter_ops", "#extension GL_ARB_shader_atomic_counters : require\n",
                  "layout(binding = 0) uniform atomic_uint a;\n"
                  "void main() { gl_Position = vec4(float(atomicCounterAddARB(a, 2u))); }\n")},
        {"arrays of arrays", kVertex,
         enabling("GL_ARB_arrays_of_arrays", "",
                  "void main() { vec4 a[2][2]; a[1][1] = vec4(0.0); gl_Position = a[1][1]; }\n")},
        {"a control shader", kTessControl,
         enabling("GL_ARB_tessellation_shader", "",
                  "layout(vertices = 3) out;\nvoid main() { gl_TessLevelOuter[0] = 1.0; }\n")},
        {"a compute shader", kCompute,
         enabling("GL_ARB_compute_shader", "", "layout(local_size_x = 4) in;\nvoid main() { barrier(); }\n")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StagedProgram p({{r.stage, r.text}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
    }
}

// The layout forms of GL_ARB_enhanced_layouts and the storage blocks of
// GL_ARB_shader_storage_buffer_object compile in GLSL 1.30 and 1.40 under
// their extensions, whose version lines name no profile; without the
// directive they stay refused.
TEST(GlslFrontEndLanguage, LayoutExtensionsCompileInVersionsWithoutAProfile) {
    const std::string layouts = "#extension GL_ARB_enhanced_layouts : require\n";
    const std::string storage = "#extension GL_ARB_shader_storage_buffer_object : require\n";
    const struct {
        const char* what;
        uint32_t stage;
        std::string directives, body;
    } rows[] = {
        {"components", kVertex, layouts + "#extension GL_ARB_separate_shader_objects : require\n",
         "layout(location = 0) flat out ivec3 a;\nlayout(location = 0, component = 3) flat out uint b;\n"
         "void main() { a = ivec3(1); b = 2u; gl_Position = vec4(0.0); }\n"},
        {"block member offsets", kVertex, layouts + "#extension GL_ARB_uniform_buffer_object : require\n",
         "layout(std140) uniform b { layout(offset = 32) vec4 v; };\nvoid main() { gl_Position = v; }\n"},
        {"a storage block", kFragment, storage,
         "layout(std430) buffer s { int n[]; };\nvoid main() { n[1] = n.length(); }\n"},
    };
    for (const char* version : {"#version 130\n", "#version 140\n"}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(version) + r.what);
            StagedProgram p({{r.stage, version + r.directives + r.body}});
            EXPECT_TRUE(p.compiled) << p.compileLog;
            StagedProgram refused({{r.stage, version + r.body}});
            EXPECT_FALSE(refused.compiled);
        }
    }
}

// The rectangle samplers are taken in every desktop version without the
// extension's directive, as GL drivers take them; ES keeps them reserved.
TEST(GlslFrontEndLanguage, RectangleSamplersNeedNoDirective) {
    const char* sampling =
        "uniform sampler2DRect s;\nuniform sampler2DRectShadow t;\n"
        "void main() { gl_FragColor = texture2DRect(s, vec2(1.0)) + shadow2DRect(t, vec3(1.0)); }\n";
    for (const char* version : {"", "#version 110\n", "#version 120\n", "#version 130\n"}) {
        Program p(kPassVertex, std::string(version) + sampling);
        EXPECT_EQ(p.fsStatus, 1u) << version << p.fsLog;
        EXPECT_EQ(p.linkStatus, 1u) << version << p.linkLog;
    }
    Program es("#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n",
               "#version 300 es\nprecision mediump float;\nuniform sampler2DRect s;\nout vec4 c;\n"
               "void main() { c = vec4(1.0); }\n",
               false, true);
    EXPECT_EQ(es.fsStatus, 0u);
}

// gl_NumSamples is the driver's sample-count value, in GLSL 4.00 and with
// GL_ARB_sample_shading, in core and compatibility programs.
TEST(GlslFrontEndLanguage, NumSamplesIsTheSampleCountState) {
    const struct {
        const char* fragment;
        bool core;
    } cases[] = {
        {"#version 130\n#extension GL_ARB_sample_shading : require\nout vec4 c;\n"
         "void main() { c = vec4(float(gl_NumSamples)); }\n",
         false},
        {"#version 140\n#extension GL_ARB_sample_shading : require\nout vec4 c;\n"
         "void main() { c = vec4(float(gl_NumSamples)); }\n",
         true},
        {"#version 400 core\nout vec4 c;\nvoid main() { c = vec4(float(gl_NumSamples)); }\n", true},
    };
    for (const auto& c : cases) {
        ProgramLinkInfo info{};
        const std::string vertex = c.core ? "#version 140\nin vec4 p;\nvoid main() { gl_Position = p; }\n"
                                          : "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n";
        Program p(vertex, c.fragment, c.core, false, &info);
        EXPECT_EQ(p.fsStatus, 1u) << c.fragment << p.fsLog;
        ASSERT_EQ(p.linkStatus, 1u) << c.fragment << p.linkLog;
        uint32_t kind = 0;
        for (uint32_t k = 0; k < info.uniformRecordCount; ++k)
            if (std::string(info.uniforms[k].name) == "gl_NumSamples") kind = info.uniforms[k].stateKind;
        EXPECT_EQ(kind, 204u) << c.fragment;
    }
}

// A geometry shader's input arrays have the size of its input primitive
// and one size among them, also where read or declared before the layout
// that names the primitive.
TEST(GlslFrontEndLanguage, GeometryInputArraysAgreeWithThePrimitive) {
    const std::string head = "#version 150\n";
    const std::string tail = "layout(lines) in;\nlayout(points, max_vertices = 1) out;\nvoid main() {}\n";
    const struct {
        const char* what;
        std::string text;
        bool compiles;
    } rows[] = {
        {"a block element of the primitive",
         head + "in blk { vec4 c; } inst[];\nvec4 f() { return inst[1].c; }\n" + tail, true},
        {"a block element past the primitive",
         head + "in blk { vec4 c; } inst[];\nvec4 f() { return inst[2].c; }\n" + tail, false},
        {"an element past the primitive", head + "in vec4 c[];\nvec4 f() { return c[2]; }\n" + tail, false},
        {"inputs of two sizes", head + "in vec4 a[2];\nin vec4 b[3];\nvoid main() {}\n", false},
        {"inputs of one size", head + "in vec4 a[3];\nin vec4 b[3];\nvoid main() {}\n", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StagedProgram p({{kGeometry, r.text}});
        EXPECT_EQ(p.compiled, r.compiles) << p.compileLog;
    }
}

}  // namespace

namespace {

// The first version of each stage's shaders, by the library's stage codes.
int firstVersionOf(uint32_t stage, bool es) {
    if (es) return stage == kVertex || stage == kFragment ? 100 : stage == kCompute ? 310 : 320;
    return stage == kGeometry                                  ? 150
           : stage == kTessControl || stage == kTessEvaluation ? 400
           : stage == kCompute                                 ? 430
                                                               : 110;
}

// A statement that uses the extension's built-ins, where it has some.
std::string builtInUse(const std::string& name, uint32_t stage) {
    if (name == "GL_ARB_shading_language_packing")
        return "uint u = packSnorm2x16(vec2(0.5)) + packHalf2x16(vec2(1.0));\n";
    if (name == "GL_ARB_texture_query_levels") return "int l = textureQueryLevels(levels);\n";
    if (name == "GL_ARB_cull_distance" && stage == kFragment) return "float d = gl_CullDistance[0];\n";
    if (name == "GL_ARB_fragment_layer_viewport") return "int l = gl_Layer + gl_ViewportIndex;\n";
    if (name == "GL_ARB_shader_draw_parameters")
        return "int d = gl_DrawIDARB + gl_BaseVertexARB + gl_BaseInstanceARB;\n";
    if (name == "GL_ARB_texture_query_lod") return "vec2 l = textureQueryLOD(levels, vec2(0.5));\n";
    if (name == "GL_ARB_shader_viewport_layer_array") return "gl_ViewportIndex = 1;\ngl_Layer = 2;\n";
    if (name == "GL_ARB_derivative_control") return "float d = dFdxCoarse(1.0) + dFdyFine(2.0) + fwidthCoarse(3.0);\n";
    if (name == "GL_AMD_shader_trinary_minmax")
        return "float x = 1.0;\nfloat t = min3(x, 2.0, 3.0) + max3(x, 2.0, 3.0) + mid3(x, 2.0, 3.0);\n";
    if (name == "GL_ARB_ES3_1_compatibility")
        return std::string(stage == kFragment ? "bool h = gl_HelperInvocation;\n" : "") +
               "int n = gl_MaxSamples;\nivec2 m = mix(ivec2(1), ivec2(2), bvec2(true, false));\n";
    if (name == "GL_EXT_shader_integer_mix")
        return "ivec2 m = mix(ivec2(1), ivec2(2), bvec2(true, false));\nbool b = mix(false, true, m.x == 1);\n";
    return std::string();
}

// Texture functions as GL drivers take them where glslang declares them
// later or not at all: the cube array forms of 1.30 in older shaders that
// enable the extension, the array shadow forms with a bias, and GL ES 1.00's
// names in GL ES 3.00 and later (where a sampler may also take the name of
// a built-in function). Each is refused without what makes it valid.
TEST(GlslFrontEndLanguage, OlderTextureFunctionFormsCompile) {
    const std::string esVertex =
        "#version 300 es\nin vec4 p;\nout vec3 t;\nvoid main() { t = p.xyz; gl_Position = p; }\n";
    const std::string vertex = "varying vec4 t;\nvoid main() { t = gl_Vertex; gl_Position = gl_Vertex; }\n";
    const std::string cubeArray =
        "uniform samplerCubeArray s;\n"
        "void main() { gl_FragColor = texture(s, gl_TexCoord[0]) + texture(s, gl_TexCoord[0], 3.0); }\n";
    const struct {
        const char* what;
        std::string fragment;
        bool es, compiles;
    } cases[] = {
        {"cube arrays without a version", "#extension GL_ARB_texture_cube_map_array : enable\n" + cubeArray, false,
         true},
        {"cube arrays in 1.20", "#version 120\n#extension GL_ARB_texture_cube_map_array : enable\n" + cubeArray, false,
         true},
        {"cube arrays without the extension", "#version 120\n" + cubeArray, false, false},
        {"an array shadow with a bias",
         "#version 110\n#extension GL_EXT_texture_array : enable\nvarying vec4 t;\n"
         "uniform sampler1DArrayShadow s;\nuniform sampler2DArrayShadow u;\n"
         "void main() { gl_FragColor = shadow1DArray(s, t.xyz, 1.0) + shadow2DArray(u, t) +\n"
         "  shadow1DArray(s, vec3(t.x, (t.y), 0.0)); }\n",
         false, true},
        {"ES 1.00 names in ES 3.00",
         "#version 300 es\nprecision mediump float;\nuniform sampler2D a;\nuniform mediump sampler3D b;\n"
         "uniform samplerCube c;\nin vec3 t;\nout vec4 o;\n"
         "void main() { o = texture2D(a, t.xy) + texture3D(b, t) + textureCube(c, t) + texture2DProj(a, t); }\n",
         true, true},
        {"a level of detail outside the vertex stage",
         "#version 300 es\nprecision mediump float;\nuniform sampler2D a;\nin vec2 t;\nout vec4 o;\n"
         "void main() { o = texture2DLod(a, t, 1.0); }\n",
         true, false},
        {"a function of the shader's own",
         "#version 300 es\nprecision mediump float;\nuniform sampler2D a;\nin vec3 t;\nout vec4 o;\n"
         "vec4 texture2D(sampler2D s, vec2 c) { return vec4(1.0); }\nvoid main() { o = texture2D(a, t.xy); }\n",
         true, true},
        {"a sampler named after a function",
         "#version 310 es\nprecision mediump float;\nlayout(location = 0) uniform sampler2D texture;\n"
         "in highp vec3 t;\nout highp vec4 o;\nvoid main() { o = texture2D(texture, t.xy); }\n",
         true, true},
        {"a member of that name beside it",
         "#version 300 es\nprecision mediump float;\nstruct S { sampler2D texture; };\nuniform S s;\n"
         "uniform sampler2D texture;\nin vec3 t;\nout vec4 o;\n"
         "void main() {\n  if (t.x > 0.5) { o = texture2D(texture, t.xy); } else { o = texture2D(s.texture, t.xy); "
         "}\n}\n",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramLinkInfo info{};
        Program p(c.es ? esVertex : vertex, c.fragment, false, c.es, &info);
        EXPECT_EQ(p.fsStatus, c.compiles ? 1u : 0u) << p.fsLog;
        if (!c.compiles) continue;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_FALSE(p.fragment.empty());
        // The sampler keeps the name the shader gives it.
        if (c.fragment.find("uniform sampler2D texture;") != std::string::npos) {
            std::vector<std::string> names;
            for (uint32_t k = 0; k < info.samplerCount; ++k) names.push_back(info.samplers[k].name);
            EXPECT_NE(std::find(names.begin(), names.end(), "texture"), names.end());
        }
    }
}

// A GL ES fragment shader may leave several outputs without a location to
// the link, as desktop GL does.
TEST(GlslFrontEndLanguage, EsOutputsWithoutLocationsLink) {
    Program p("#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
              "#version 300 es\nprecision highp float;\nout vec4 color;\nout vec4 color2;\n"
              "void main() { color2 = color = vec4(0, 1, 0, 1); }\n",
              false, true);
    EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
}

}  // namespace

// The extensions of the driver's table with shader forms: where the driver
// lists one, each stage's shaders may enable it from the first version that
// takes it, see its name defined, and use its built-ins from the first
// version that has their types; where it does not, the name stays
// undefined (a shader sees what GL_EXTENSIONS lists).
TEST(GlslFrontEndLanguage, TheDriversExtensionsAreDefinedAndTaken) {
    const GlslLibrary& g = library();
    for (const GlslExtensionForm& e : kGlslExtensionForms) {
        const bool listed = extFindByName(e.name) != nullptr;
        // glslang defines these whatever the driver lists.
        if (!listed && (std::string(e.name) == "GL_ARB_shading_language_packing" ||
                        std::string(e.name) == "GL_ARB_texture_query_lod"))
            continue;
        for (uint32_t stage = 0; stage < 6; ++stage) {
            if (!(e.stages & (1u << stage))) continue;
            const int first = std::max<int>(e.since, firstVersionOf(stage, e.es));
            std::vector<std::pair<int, std::string>> texts;
            const std::string head = "#version " + std::to_string(first) + (e.es && first > 100 ? " es\n" : "\n");
            if (listed)
                texts.push_back({first, head + "#extension " + e.name + " : require\n#ifndef " + e.name +
                                            "\n#error undefined\n#endif\nvoid main() {}\n"});
            else
                texts.push_back({first, head + "#ifdef " + e.name + "\n#error defined\n#endif\nvoid main() {}\n"});
            const std::string use = builtInUse(e.name, stage);
            if (listed && e.builtIn && !use.empty()) {
                const int at = std::max<int>(e.builtIn, firstVersionOf(stage, e.es));
                const std::string layout = stage == kCompute ? "layout(local_size_x = 1) in;\n"
                                           : stage == kGeometry
                                               ? "layout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                                           : stage == kTessControl    ? "layout(vertices = 1) out;\n"
                                           : stage == kTessEvaluation ? "layout(triangles) in;\n"
                                                                      : "";
                texts.push_back({at, "#version " + std::to_string(at) + "\n#extension " + e.name + " : require\n" +
                                         layout + "uniform sampler2D levels;\nvoid main() {\n" + use + "}\n"});
            }
            for (const auto& [version, text] : texts) {
                SCOPED_TRACE(std::string(e.name) + ", stage " + std::to_string(stage) + ", version " +
                             std::to_string(version) + ":\n" + text);
                const OglCompilerHandle h = g.OGL_Compiler_CreateShader(stage);
                g.OGL_Compiler_SetShaderSource(h, text.c_str(), 0, e.es);
                EXPECT_EQ(g.OGL_Compiler_CompileShader(h, 0, e.es), 1u) << infoLog(h, 0);
                g.OGL_Compiler_DeleteShader(h);
            }
        }
    }
}

// glslang knows extensions the driver does not: driven by itself (no GL
// context current), the library offers the records of the driver's table
// and hides glslang's others. A hidden one is not defined, a directive that
// requires it fails, one that enables, warns or disables it warns, and the
// messages name it as the shader does.
TEST(GlslFrontEndLanguage, ExtensionsOutsideTheDriversTableAreHidden) {
    const GlslLibrary& g = library();
    ASSERT_EQ(extFindByName("GL_ARB_shader_clock"), nullptr);
    ASSERT_EQ(extFindByName("GL_OES_sample_variables"), nullptr);
    ASSERT_NE(extFindByName("GL_ARB_gpu_shader5"), nullptr);
    ASSERT_NE(extFindByName("GL_EXT_geometry_shader"), nullptr);
    const struct {
        const char* name;
        bool es;
        const char* behaviour;  // "" for no directive
        bool compiles;
        const char* logHolds;  // "" for a log without messages
    } kCases[] = {
        // In the table: defined and taken.
        {"GL_ARB_gpu_shader5", false, "require", true, ""},
        {"GL_ARB_gpu_shader5", false, "", true, ""},
        {"GL_EXT_geometry_shader", true, "enable", true, ""},
        // glslang's own, not in the table.
        {"GL_ARB_shader_clock", false, "require", false, "extension not supported: GL_ARB_shader_clock\n"},
        {"GL_ARB_shader_clock", false, "enable", true,
         "WARNING: 0:2: '#extension' : extension not supported: "
         "GL_ARB_shader_clock\n"},
        {"GL_ARB_shader_clock", false, "warn", true, "extension not supported: GL_ARB_shader_clock\n"},
        {"GL_ARB_shader_clock", false, "disable", true, "extension not supported: GL_ARB_shader_clock\n"},
        {"GL_ARB_shader_clock", false, "", true, ""},
        {"GL_OES_sample_variables", true, "require", false, "extension not supported: GL_OES_sample_variables\n"},
        {"GL_OES_sample_variables", true, "", true, ""},
    };
    for (const auto& c : kCases) {
        const bool listed = extFindByName(c.name) != nullptr;
        // The macro is tested where a directive names it too: the test
        // follows the directive.
        std::string text = std::string(c.es ? "#version 310 es\n" : "#version 150\n") +
                           (*c.behaviour ? std::string("#extension ") + c.name + " : " + c.behaviour + "\n" : "") +
                           (listed ? "#ifndef " : "#ifdef ") + c.name + "\n#error " + c.name + "\n#endif\n" +
                           "void main() {}\n";
        SCOPED_TRACE(text);
        const OglCompilerHandle h = g.OGL_Compiler_CreateShader(kVertex);
        g.OGL_Compiler_SetShaderSource(h, text.c_str(), 0, c.es);
        EXPECT_EQ(g.OGL_Compiler_CompileShader(h, 0, c.es), c.compiles ? 1u : 0u) << infoLog(h, 0);
        const std::string log = infoLog(h, 0);
        if (*c.logHolds)
            EXPECT_NE(log.find(c.logHolds), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_EQ(log.find("_unlisted"), std::string::npos) << log;
        g.OGL_Compiler_DeleteShader(h);
    }
}

// GL drivers take the f suffix of floating-point literals in GLSL 1.10 (GLSL
// 1.20 brought it); hexadecimal digits and names that hold an f are no
// suffixes.
TEST(GlslFrontEndLanguage, FloatSuffixesAreTakenInGlsl110) {
    Program p(kPassVertex,
              "#define HALF 0.5F\n"
              "void main() {\n"
              "    int mask = 0xff; float f1f = 1e1f; /* 2.0f */\n"
              "    gl_FragColor = vec4(255.0f / 2.5F, .25f, HALF, f1f + float(mask));\n"
              "}\n");
    EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    // A suffix stays wrong on what is no floating-point literal.
    Program bad(kPassVertex, "void main() { gl_FragColor = vec4(2f); }\n");
    EXPECT_EQ(bad.fsStatus, 0u);
}

// A storage block member before the last declared without a size takes the
// size of the largest element read at a constant index.
TEST(GlslFrontEndLanguage, InnerStorageMembersAreSizedByTheirReads) {
    ProgramLinkInfo info{};
    Program p("#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
              "#version 150\n#extension GL_ARB_shader_storage_buffer_object : require\n"
              "buffer a {\n    vec4 s[];\n    vec4 t[];\n} b;\nout vec4 c;\n"
              "void main() { c = b.s[0] + b.s[1] + b.t[2]; }\n",
              false, false, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    ASSERT_EQ(info.storageBlockCount, 1u);
    // Two vec4 of s and the unsized t counted as one element.
    EXPECT_EQ(info.storageBlocks[0].dataSize, 48u);
}

// Sizes GL gives at the link: the length of an array sized by its uses in
// another shader of the stage, and the vertex count of a control shader's
// outputs that another control shader declares (without it each shader
// compiles and the link fails).
TEST(GlslFrontEndLanguage, SizesTheLinkGivesComeFromTheStage) {
    const std::string vertex = "#version 330\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const std::string uses = "#version 330\nfloat u[];\nvoid foo() { u[4] = 3.0; }\n";
    const std::string length =
        "#version 330\n#extension GL_ARB_shader_storage_buffer_object : require\nout vec4 c;\nfloat u[];\n"
        "void foo();\nvoid main() { foo(); c = vec4(float(u.length()) * 0.1); }\n";
    StagedProgram sized({{kVertex, vertex}, {kFragment, length}, {kFragment, uses}});
    EXPECT_TRUE(sized.compiled) << sized.compileLog;
    EXPECT_EQ(sized.linkStatus, 1u) << sized.linkLog;
    // A local array sized by its uses in the same shader.
    StagedProgram local({{kVertex, vertex},
                         {kFragment,
                          "#version 330\n#extension GL_ARB_shader_storage_buffer_object : require\nout vec4 c;\n"
                          "void main() { float u[]; u[4] = 3.0; c = vec4(float(u.length()) * 0.1); }\n"}});
    EXPECT_TRUE(local.compiled) << local.compileLog;
    EXPECT_EQ(local.linkStatus, 1u) << local.linkLog;
    const std::string control =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\n%LAYOUT%void f();\n"
        "void main() {\n    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 0.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 0.0);\n    f();\n}\n";
    const std::string writes =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\n"
        "void f() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position; }\n";
    const std::string evaluation =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\nlayout(triangles) in;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; }\n";
    const std::string fragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "the count declared" : "no count");
        std::string first = control;
        first.replace(first.find("%LAYOUT%"), 8, declared ? "layout(vertices = 3) out;\n" : "");
        StagedProgram p({{kVertex, "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n"},
                         {kTessControl, first},
                         {kTessControl, writes},
                         {kTessEvaluation, evaluation},
                         {kFragment, fragment}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, declared ? 1u : 0u) << p.linkLog;
    }
}

// The capture limits of GL_ARB_enhanced_layouts are constants before GLSL
// 4.40 too: the last buffer is taken, the one past it refused.
TEST(GlslFrontEndLanguage, EnhancedLayoutsDeclareTheCaptureLimits) {
    for (const char* buffer : {"gl_MaxTransformFeedbackBuffers - 1", "gl_MaxTransformFeedbackBuffers"}) {
        SCOPED_TRACE(buffer);
        Program p(std::string("#version 150\n#extension GL_ARB_enhanced_layouts : require\nlayout(xfb_buffer = ") +
                      buffer +
                      ", xfb_stride = gl_MaxTransformFeedbackInterleavedComponents * 4) out vec4 v;\n"
                      "void main() { v = vec4(0.0); gl_Position = v; }\n",
                  "#version 150\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n");
        EXPECT_EQ(p.vsStatus, std::string(buffer).find('-') != std::string::npos ? 1u : 0u) << p.vsLog;
    }
}

// GL_ARB_texture_query_lod's query compiles in GLSL 1.30 for every sampler
// type where the shader enables it (glslang declares it from 1.50 on), and
// not without the directive.
TEST(GlslFrontEndLanguage, LevelOfDetailQueriesCompileInGlsl130) {
    for (const char* sampler : {"sampler2D", "usamplerCube", "isampler2DArray"}) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(sampler) + (enabled ? " enabled" : " not enabled"));
            const std::string coordinate = std::string(sampler) == "usamplerCube" ? "t" : "t.xy";
            Program p(kPassVertex, std::string("#version 130\n") +
                                       (enabled ? "#extension GL_ARB_texture_query_lod : require\n" : "") + "uniform " +
                                       sampler + " s;\nin vec3 t;\nout vec4 c;\n" +
                                       "void main() { c = vec4(textureQueryLOD(s, " + coordinate + "), 0.0, 1.0); }\n");
            EXPECT_EQ(p.fsStatus, enabled ? 1u : 0u) << p.fsLog;
        }
    }
}

// A structure defined inside a uniform block (GL drivers take it; glslang
// does not) is a structure type of its own: its members are the block's.
TEST(GlslFrontEndLanguage, StructuresDefinedInBlocksAreTaken) {
    ProgramLinkInfo info{};
    Program p(
        "#extension GL_ARB_uniform_buffer_object : require\n"
        "layout(std140) uniform;\nuniform ub_info {\n   struct {\n      vec2 pos;\n      float size;\n"
        "   } info[2];\n   struct Named { vec4 colour; } named;\n};\nuniform int j;\n"
        "void main() {\n   gl_Position = vec4(info[j].pos, info[j].size, 1.0) + named.colour;\n"
        "   undeclared;\n}\n",
        "void main() { gl_FragColor = vec4(1.0); }\n", false, false, &info);
    // The lines keep their numbers: the error is on line 13.
    EXPECT_EQ(p.vsStatus, 0u);
    EXPECT_NE(p.vsLog.find("0:13: 'undeclared' : undeclared identifier"), std::string::npos) << p.vsLog;
    Program good(
        "#extension GL_ARB_uniform_buffer_object : require\n"
        "layout(std140) uniform;\nuniform ub_info {\n   struct {\n      vec2 pos;\n      float size;\n"
        "   } info[2];\n   struct Named { vec4 colour; } named;\n};\nuniform int j;\n"
        "void main() {\n   gl_Position = vec4(info[j].pos, info[j].size, 1.0) + named.colour;\n}\n",
        "void main() { gl_FragColor = vec4(1.0); }\n", false, false, &info);
    ASSERT_EQ(good.linkStatus, 1u) << good.vsLog << good.linkLog;
    std::vector<std::string> names;
    for (uint32_t k = 0; k < info.uniformCount; ++k)
        if (info.uniforms[k].blockIndex >= 0) names.push_back(info.uniforms[k].name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"info[0].pos", "info[0].size", "info[1].pos", "info[1].size", "named.colour"}));
}

// glslang folds abs(), sign() and mix() of 64-bit integers wrongly; array
// sizes made of them are their values.
TEST(GlslFrontEndLanguage, SixtyFourBitIntegerCallsFold) {
    const char* head = "#version 400\n#extension GL_ARB_gpu_shader_int64 : require\nvoid main() {\n";
    const struct {
        const char* expression;
        bool holds;
    } kCases[] = {
        {"abs(-15l) == 15l", true},
        {"abs(int64_t(-2)) == 2l", true},
        {"all(equal(abs(i64vec2(-3l, 4l)), i64vec2(3l, 4l)))", true},
        {"all(equal(sign(i64vec3(-15l, 0l, 7l)), i64vec3(-1l, 0l, 1l)))", true},
        {"sign(0l) == 0l", true},
        {"mix(-20l, 30l, true) == 30l", true},
        {"all(equal(mix(i64vec2(1l, 2l), i64vec2(3l, 4l), bvec2(false, true)), i64vec2(1l, 4l)))", true},
        {"all(equal(mix(u64vec2(1ul, 2ul), u64vec2(3ul, 4ul), bvec2(true, false)), u64vec2(3ul, 2ul)))", true},
        {"abs(-9223372036854775807l) == 9223372036854775807l", true},
        // Remainders by powers of two past 32 bits, and past the signed range.
        {"(1333333333333333259ul % 4398046511104ul) == 3960841000203ul", true},
        {"(5000000000ul % 4294967296ul) == 705032704ul", true},
        {"(1333333333333333259l % 4398046511104l) == 3960841000203l", true},
        {"(-1333333333333333259l % 4398046511104l) == -3960841000203l", true},
        {"all(equal((u64vec3(1333333333333333259ul, 85ul, 94ul) % 4398046511104ul), "
         "u64vec3(3960841000203ul, 85ul, 94ul)))",
         true},
        {"(1333333333333333259ul % 11654173250180970009ul) == 1333333333333333259ul", true},
        {"all(equal((i64vec2(167l, -66l) % i64vec2(3l, 4l)), i64vec2(2l, -2l)))", true},
        // Values, not a pass whatever the call: a wrong claim stays one.
        {"abs(-3l) == 4l", false},
        {"sign(-3l) == 1l", false},
        {"(1333333333333333259ul % 4398046511104ul) == 0ul", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expression);
        const std::string text = std::string(head) + "    float[(" + c.expression +
                                 ") ? 1 : -1] a;\n    gl_Position = vec4(a.length());\n}\n";
        Program p(text, "");
        EXPECT_EQ(p.vsStatus, c.holds ? 1u : 0u) << p.vsLog;
    }
}

// Forms GLSL takes that glslang refuses by itself: a word past its length
// in a group the preprocessor skips, the level-of-detail lookups of a GLSL
// 1.10 vertex shader, the derivatives and mix() of extensions the driver
// lists in versions before their core's, storage blocks of GLSL 1.10 and
// 1.20 with memory qualifiers and atomic operations on their members.
TEST(GlslFrontEndLanguage, FormsGlslangRefusesAreTaken) {
    const std::string word(2000, 'a');
    const std::string storage = "#version 120\n#extension GL_ARB_shader_storage_buffer_object : require\n";
    const struct {
        const char* what;
        uint32_t stage;
        std::string text;
        bool compiles;
    } rows[] = {
        {"a long word in a skipped group", kFragment,
         "#if 0\n" + word + "\n#if 1\n" + word + "\n#endif\n#endif\nvoid main() { gl_FragColor = vec4(0.0); }\n", true},
        // Desktop GLSL sets no limit on the length of a name.
        {"a long word in the group that is read", kFragment,
         "#if 0\n#else\nfloat " + word + ";\n#endif\nvoid main() { gl_FragColor = vec4(0.0); }\n", true},
        {"a long word in the group that is read, misspelt", kFragment,
         "#if 0\n#else\nfloat " + word + " " + word + ";\n#endif\nvoid main() { gl_FragColor = vec4(0.0); }\n", false},
        {"a level-of-detail lookup in a GLSL 1.10 vertex shader", kVertex,
         "#version 110\nuniform sampler2D s;\nvarying vec4 c;\n"
         "void main() { c = texture2DLod(s, vec2(0.5), 0.0) + texture2DProjLod(s, vec3(0.5), 1.0);\n"
         "gl_Position = vec4(0.0); }\n",
         true},
        {"a gradient lookup without its extension", kVertex,
         "#version 110\nuniform sampler2D s;\nvarying vec4 c;\n"
         "void main() { c = texture2DLod(s, vec2(0.5), 0.0) + texture2DGradARB(s, vec2(0.5), vec2(0.0), vec2(0.0));\n"
         "gl_Position = vec4(0.0); }\n",
         false},
        {"a level-of-detail lookup in a GLSL 1.10 fragment shader without its extension", kFragment,
         "#version 110\nuniform sampler2D s;\nvoid main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0); }\n",
         false},
        {"memory qualifiers of storage block members", kFragment,
         storage + "buffer b {\n    readonly int r;\n    writeonly int w;\n    coherent volatile restrict int c;\n};\n"
                   "void main() { w = r + c; }\n",
         true},
        {"a write to a readonly member", kFragment, storage + "buffer b { readonly int r; };\nvoid main() { r = 1; }\n",
         false},
        {"a coarse derivative in GLSL 1.50", kFragment,
         "#version 150\n#extension GL_ARB_derivative_control : require\nout vec4 c;\n"
         "void main() { c = vec4(dFdxCoarse(gl_FragCoord.x), dFdyFine(gl_FragCoord.y), 0.0, 1.0); }\n",
         true},
        {"mix() of integers and booleans in GLSL 1.30", kFragment,
         "#version 130\n#extension GL_EXT_shader_integer_mix : require\nuniform ivec2 a;\nuniform bvec2 s;\nout vec4 "
         "c;\n"
         "void main() { c = vec4(mix(a.x, a.y, s.x), mix(uint(a.x), 2u, s.y), mix(s, s.yx, s)); }\n",
         true},
        {"mix() of booleans without the extension", kFragment,
         "#version 130\nuniform bvec2 s;\nout vec4 c;\nvoid main() { c = vec4(mix(s, s.yx, s), 0.0, 1.0); }\n", false},
        {"an atomic operation on a storage block member", kVertex,
         storage + "buffer b { ivec4 v; };\nvoid main() { atomicMin(v.x, 2); gl_Position = vec4(0.0); }\n", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StagedProgram p({{r.stage, r.text}});
        EXPECT_EQ(p.compiled, r.compiles) << p.compileLog;
    }
}

// A shader that enables an extension whose built-ins are a few names is
// read at the version that declares them where it may name one (a macro
// may stand for it, pasted tokens may make it), and otherwise at its own
// version and profile: a "#version 430" shader is a core shader whatever it
// enables, and the compatibility profile's names stay out of it.
TEST(GlslFrontEndLanguage, ExtensionsOfAFewBuiltInsReadTheShaderAtItsOwnVersionUnlessItNamesThem) {
    const std::string es31 = "#extension GL_ARB_ES3_1_compatibility : require\n";
    const std::string fixedTransform = "void main() { gl_Position = gl_ModelViewMatrix * gl_Vertex; }\n";
    const struct {
        const char* what;
        uint32_t stage;
        std::string text;
        bool compiles;
    } rows[] = {
        {"the helper invocation named", kFragment,
         "#version 430\n" + es31 + "out vec4 c;\nvoid main() { c = vec4(gl_HelperInvocation ? 1.0 : 0.0); }\n", true},
        {"the helper invocation through a macro", kFragment,
         "#version 430\n" + es31 + "#define HELPER gl_HelperInvocation\nout vec4 c;\n" +
             "void main() { c = vec4(HELPER ? 1.0 : 0.0); }\n",
         true},
        {"the helper invocation pasted together", kFragment,
         "#version 430\n" + es31 + "#define JOIN(a, b) a##b\nout vec4 c;\n" +
             "void main() { c = vec4(JOIN(gl_Helper, Invocation) ? 1.0 : 0.0); }\n",
         true},
        {"the sample limit named", kVertex,
         "#version 150\n" + es31 + "void main() { gl_Position = vec4(float(gl_MaxSamples)); }\n", true},
        {"none named, the fixed transform in a core shader", kVertex, "#version 430\n" + es31 + fixedTransform, false},
        {"none named, the fixed transform in a compatibility shader", kVertex,
         "#version 430 compatibility\n" + es31 + fixedTransform, true},
        {"none named, in a version without profiles", kVertex, "#version 130\n" + es31 + fixedTransform, true},
        {"integer mix() not named, the fixed transform in a core shader", kVertex,
         "#version 150\n#extension GL_EXT_shader_integer_mix : require\n" + fixedTransform, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + ":\n" + r.text);
        StagedProgram p({{r.stage, r.text}});
        EXPECT_EQ(p.compiled, r.compiles) << p.compileLog;
    }
}

// A shader that enables an extension whose built-ins glslang declares only
// at a later version is read there with the built-ins of its own version
// and profile: a line of 1.50 or later that names no profile is a core one,
// which lacks the fixed-function names (plain or as members of the built-in
// blocks) but keeps, before 4.20, the deprecated ones; the compatibility
// profile, named or asked for by GL_ARB_compatibility, keeps them all.
TEST(GlslFrontEndLanguage, ExtensionsReadAtALaterVersionKeepTheShadersOwnProfile) {
    const std::string cull = "#extension GL_ARB_cull_distance : require\n";
    const std::string fixedTransform = "void main() { gl_Position = gl_ModelViewMatrix * gl_Vertex; }\n";
    const std::string frontColour = "in vec4 p;\nvoid main() { gl_Position = p; gl_FrontColor = p; }\n";
    const std::string fragColour =
        "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, vec2(0.0)) + gl_CullDistance[0]; }\n";
    const struct {
        const char* what;
        uint32_t stage;
        std::string text;
        bool core;  // a core-only context
        bool compiles;
    } rows[] = {
        {"unnamed 1.50: the fixed transform", kVertex, "#version 150\n" + cull + fixedTransform, false, false},
        {"unnamed 1.50 in a core context", kVertex, "#version 150\n" + cull + fixedTransform, true, false},
        {"unnamed 1.50: a member of the output block", kVertex, "#version 150\n" + cull + frontColour, false, false},
        {"unnamed 1.50: a member of the geometry input block", kGeometry,
         "#version 150\n" + cull +
             "layout(points) in;\nlayout(points, max_vertices = 1) out;\n"
             "void main() { gl_Position = gl_in[0].gl_FrontColor; EmitVertex(); }\n",
         false, false},
        {"unnamed 1.50: the fixed transform's input in a fragment shader", kFragment,
         "#version 150\n" + cull + "out vec4 c;\nvoid main() { c = gl_TexCoord[0] + gl_CullDistance[0]; }\n", false,
         false},
        {"unnamed 1.50: the deprecated colour and lookup", kFragment, "#version 150\n" + cull + fragColour, false,
         true},
        {"core 1.50: the deprecated colour and lookup", kFragment, "#version 150 core\n" + cull + fragColour, false,
         true},
        {"unnamed 4.30: the deprecated colour, gone from its core", kFragment, "#version 430\n" + cull + fragColour,
         false, false},
        {"named compatibility: the fixed transform", kVertex, "#version 150 compatibility\n" + cull + fixedTransform,
         false, true},
        {"unnamed, GL_ARB_compatibility required: the fixed transform", kVertex,
         "#version 150\n#extension GL_ARB_compatibility : require\n" + cull + fixedTransform, false, true},
        {"1.30, before profiles: the fixed transform", kVertex, "#version 130\n" + cull + fixedTransform, false, true},
        {"1.30, GL_ARB_compatibility required: the fixed transform", kVertex,
         "#version 130\n#extension GL_ARB_compatibility : require\n" + cull + fixedTransform, false, true},
        {"unnamed 4.00 with 64-bit integers: the fixed transform", kVertex,
         "#version 400\n#extension GL_ARB_gpu_shader_int64 : require\n"
         "void main() { gl_Position = ftransform() * float(packInt2x32(ivec2(1))); }\n",
         false, false},
        {"a 1.40 compute shader: the state of its compatibility context", kCompute,
         "#version 140\n#extension GL_ARB_compute_shader : require\nlayout(local_size_x = 1) in;\n"
         "void main() { vec4 x = gl_ModelViewMatrix[0]; }\n",
         false, true},
        {"unnamed 1.50 with arrays of arrays: a member of the output block", kVertex,
         "#version 150\n#extension GL_ARB_arrays_of_arrays : require\nin vec4 p[2][2];\n"
         "void main() { gl_Position = p[0][1]; gl_TexCoord[0] = p[1][0]; }\n",
         false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + ":\n" + r.text);
        const GlslLibrary& g = library();
        const OglCompilerHandle h = g.OGL_Compiler_CreateShader(r.stage);
        g.OGL_Compiler_SetShaderSource(h, r.text.c_str(), r.core, 0);
        EXPECT_EQ(g.OGL_Compiler_CompileShader(h, r.core, 0) != 0, r.compiles) << infoLog(h, 0);
        g.OGL_Compiler_DeleteShader(h);
    }
}

// The fixed-function limits are the compatibility profile's: glslang
// declares them in its core profile too, where a shader must not find them.
TEST(GlslFrontEndLanguage, FixedFunctionLimitsAreOutOfCoreShaders) {
    const struct {
        const char* version;
        bool compiles;
    } rows[] = {
        {"150", false}, {"430", false}, {"150 core", false}, {"150 compatibility", true}, {"130", true},
    };
    for (const char* limit : {"gl_MaxLights", "gl_MaxClipPlanes", "gl_MaxTextureUnits", "gl_MaxTextureCoords"})
        for (const auto& r : rows) {
            const std::string text = std::string("#version ") + r.version +
                                     "\nin vec4 p;\nvoid main() { gl_Position = p * float(" + limit + "); }\n";
            SCOPED_TRACE(text);
            StagedProgram p({{kVertex, text}});
            EXPECT_EQ(p.compiled, r.compiles) << p.compileLog;
        }
}

// A long comment (piglit's generated tests open with one of 140 KB) is read
// without a walk that grows the stack with its length.
TEST(GlslFrontEndLanguage, LongCommentsCompileAndLink) {
    std::string comment = "/* ";
    for (int k = 0; k < 4000; ++k) comment += "(a == b) => c\n";
    comment += "*/\n";
    Program p("#version 120\n" + comment + "void main() { gl_Position = vec4(0.0); }\n",
              "#version 130\n" + comment + "out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
    EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
}

// A geometry shader runs at most GL_MAX_GEOMETRY_SHADER_INVOCATIONS (32)
// invocations.
TEST(GlslFrontEndLanguage, GeometryInvocationsAreBounded) {
    for (const int invocations : {32, 33}) {
        SCOPED_TRACE(invocations);
        StagedProgram p(
            {{kGeometry, "#version 150\n#extension GL_ARB_gpu_shader5 : require\nlayout(points, invocations = " +
                             std::to_string(invocations) +
                             ") in;\nlayout(points, max_vertices = 1) out;\nvoid main() {}\n"}});
        EXPECT_EQ(p.compiled, invocations <= 32) << p.compileLog;
    }
}

// GL_ARB_shader_draw_parameters, which the driver lists: a vertex shader of
// GLSL 1.40 reads the three values, which take no location.
TEST(GlslFrontEndLanguage, DrawParametersAreVertexInputsOfTheirOwn) {
    ProgramLinkInfo info{};
    Program p(
        "#version 140\n#extension GL_ARB_shader_draw_parameters : require\nin vec4 p;\nflat out ivec3 v;\n"
        "void main() { v = ivec3(gl_DrawIDARB, gl_BaseVertexARB, gl_BaseInstanceARB); gl_Position = p; }\n",
        "#version 140\nflat in ivec3 v;\nout vec4 c;\nvoid main() { c = vec4(v, 1.0); }\n", false, false, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
    std::vector<std::pair<std::string, int32_t>> attributes;
    for (uint32_t k = 0; k < info.attributeCount; ++k)
        attributes.emplace_back(info.attributes[k].name, info.attributes[k].location);
    std::sort(attributes.begin(), attributes.end());
    EXPECT_EQ(attributes, (std::vector<std::pair<std::string, int32_t>>{
                              {"gl_BaseInstanceARB", -1}, {"gl_BaseVertexARB", -1}, {"gl_DrawIDARB", -1}, {"p", 0}}));
}

// In the 4.x compatibility profile gl_TexCoord and gl_FogFragCoord are
// members of the vertex stage's output block and of the fragment stage's
// input block, which glslang's interface check takes for one name used
// twice: the stages link, each value a varying on both sides.
TEST(GlslFrontEndLanguage, CompatibilityBlocksHandOnTheTextureCoordinates) {
    ProgramLinkInfo info{};
    Program p(
        "#version 430 compatibility\n"
        "void main() { gl_Position = gl_Vertex; gl_TexCoord[1] = vec4(0.5); gl_FogFragCoord = 0.25; }\n",
        "#version 430 compatibility\nvoid main() { gl_FragColor = gl_TexCoord[1] * gl_FogFragCoord; }\n", false, false,
        &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    for (const LinkedVaryingTable* t : {&info.vertexOutputs, &info.fragmentInputs}) {
        EXPECT_TRUE(linkedVaryingNamed(t, "gl_TexCoord"));
        EXPECT_TRUE(linkedVaryingNamed(t, "gl_FogFragCoord"));
    }
}

// Inputs with a location meet the output of that location whatever their
// names, in every program (a struct of another name but the same members
// too); where the names meet, the types still must.
TEST(GlslFrontEndLanguage, InputsMeetTheOutputsOfTheirLocation) {
    const char* vertex =
        "#version 150\n#extension GL_ARB_separate_shader_objects : require\nin vec4 p;\n"
        "layout(location = 0) out struct S { vec4 a; } s;\nlayout(location = 2) out struct S2 { vec4 a; } s2;\n"
        "void main() { s.a = vec4(1.0); s2.a = vec4(0.5); gl_Position = p; }\n";
    Program p(vertex,
              "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
              "layout(location = 2) in struct S { vec4 a; } s;\nlayout(location = 0) in struct S1 { vec4 a; } s2;\n"
              "out vec4 c;\nvoid main() { c = s2.a + s.a; }\n");
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    Program other(vertex,
                  "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
                  "layout(location = 2) in struct S { vec3 a; } s;\nout vec4 c;\nvoid main() { c = s.a.xyzz; }\n");
    EXPECT_EQ(other.linkStatus, 0u);
}

// __VERSION__, __LINE__ and __FILE__ are defined macros for the defined
// operator, #ifdef and #ifndef.
TEST(GlslFrontEndLanguage, ThePreprocessorsOwnNamesAreDefined) {
    for (const char* test : {"#if !defined __VERSION__\n#error\n#endif\n",
                             "#if !defined( __LINE__ ) || !defined __FILE__\n#error\n#endif\n",
                             "#ifndef __VERSION__\n#error\n#endif\n", "#ifdef __FILE__\n#else\n#error\n#endif\n",
                             "#if defined(__VERSION__) && __VERSION__ == 130\n#else\n#error\n#endif\n"}) {
        SCOPED_TRACE(test);
        Program p(kPassVertex, std::string("#version 130\n") + test + "out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    }
    // Other names keep their answer; an error's line keeps its number.
    Program undefined(kPassVertex,
                      "#version 130\n#if defined __NOT_A_NAME__\n#error\n#endif\nout vec4 c;\n"
                      "void main() { c = undeclared; }\n");
    EXPECT_EQ(undefined.fsStatus, 0u);
    EXPECT_NE(undefined.fsLog.find("ERROR: 0:6: 'undeclared'"), std::string::npos) << undefined.fsLog;
}
