// The rules of GLSL and GLSL ES a compile keeps where glslang reads the
// text otherwise: forms the language takes that must compile, and errors it
// names that must fail. Each row is one shader; the rows of a rule show the
// form it refuses beside the nearest form it takes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

struct Compiled {
    uint32_t status = 0;
    std::string log;
};

Compiled compile(uint32_t stage, const std::string& text, bool es) {
    const GlslLibrary& g = library();
    const OglCompilerHandle h = g.OGL_Compiler_CreateShader(stage);
    g.OGL_Compiler_SetShaderSource(h, text.c_str(), 0, es);
    Compiled c;
    c.status = g.OGL_Compiler_CompileShader(h, 0, es);
    c.log = infoLog(h, 0);
    g.OGL_Compiler_DeleteShader(h);
    return c;
}

struct Case {
    const char* rule;
    uint32_t stage;
    bool es;
    std::string text;
    bool compiles;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Compiled r = compile(c.stage, c.text, c.es);
        EXPECT_EQ(r.status, c.compiles ? 1u : 0u) << c.rule << "\n" << c.text << "\n" << r.log;
        // A refusal names where it stands.
        if (!c.compiles) {
            EXPECT_NE(r.log.find("ERROR: "), std::string::npos) << c.rule << "\n" << r.log;
        }
    }
}

// Forms the language takes that glslang refuses as written.
TEST(GlslFrontEndRules, FormsTheLanguageTakesCompile) {
    runCases({
        // GLSL 1.10 4.1.8: a structure may define another inside it (1.20
        // refuses embedded definitions); unnamed ones too, three deep.
        {"1.10 embedded structures", kVertex, false,
         "struct A { float f; struct B { int i; } b; struct { struct { vec2 v; } deep; } anon; };\n"
         "uniform A u;\nvoid main() { gl_Position = vec4(u.f, float(u.b.i), u.anon.deep.v); }\n",
         true},
        {"1.20 embedded structures", kVertex, false,
         "#version 120\nstruct A { struct { float f; } s; };\nvoid main() { gl_Position = vec4(0.0); }\n", false},
        // GLSL 1.10 4.3.3 and GLSL ES 1.00: an operator of constant operands,
        // the sequence operator among them, is a constant expression.
        {"ES 1.00 sequence in a constant", kVertex, true,
         "#version 100\nconst float f = 3.0 + (1.0, 2.0);\nuniform float a[(1, 2)];\n"
         "void main() { gl_Position = vec4(f + a[1]); }\n",
         true},
        {"1.10 sequence of structures in a constant", kFragment, false,
         "struct s { float f; };\nvoid main() { const s v = (s(1.0), s(2.0));\n"
         "  const vec4 w = (vec4(1.0), vec4(2.0)); gl_FragColor = w + vec4(v.f); }\n",
         true},
        // Its grammar gives an array's declared size no sequence.
        {"ES 1.00 sequence as a declared size", kVertex, true,
         "#version 100\nuniform float uf[1, 2];\nvoid main() { gl_Position = vec4(uf[0]); }\n", false},
        {"ES 1.00 sequence of a uniform is no constant", kVertex, true,
         "#version 100\nuniform float u;\nconst float f = (u, 2.0);\nvoid main() { gl_Position = vec4(f); }\n", false},
        // GLSL ES 1.00's grammar: the size of an array may follow the type.
        {"ES 1.00 array size after the type", kVertex, true,
         "#version 100\nvoid f(inout float x[2]) { x[1] = 1.0; }\n"
         "void main() { float[2] x; f(x); gl_Position = vec4(x[1]); }\n",
         true},
        // GLSL 1.10 4.2.7: functions and variables have name spaces of
        // their own (1.20 joins them).
        {"1.10 variable named after a function", kVertex, false,
         "float foo() { return 0.5; }\nconst float foo = 1.0;\nvoid main() { gl_Position = vec4(foo - foo()); }\n",
         true},
        {"1.20 variable named after a function", kVertex, false,
         "#version 120\nfloat foo() { return 0.5; }\nconst float foo = 1.0;\n"
         "void main() { gl_Position = vec4(foo - foo()); }\n",
         false},
        // GLSL 4.60 1.2.1, taken in every version: a lone semicolon at
        // global scope.
        {"1.10 extra semicolon", kFragment, false, "#version 110\nuniform int i;;\nvoid main() {}\n", true},
        // C's preprocessor: "M()" gives a one-parameter macro an empty
        // argument.
        {"empty macro argument", kVertex, false,
         "#version 130\n#define DECL(q, t) q t t##_v\n#define DECLS(q) DECL(q, float); DECL(q, int)\n"
         "DECLS();\nvoid main() { gl_Position = vec4(float_v + float(int_v)); }\n",
         true},
        // GLSL sets no limit on the length of a name.
        {"name of 2,000 characters", kVertex, false,
         std::string("uniform float ") + std::string(2000, 'n') + ";\nvoid main() { gl_Position = vec4(" +
             std::string(2000, 'n') + "); }\n",
         true},
        // GLSL ES 3.00 3.8: a name has 1,024 characters at most.
        {"ES 3.00 name of 2,000 characters", kVertex, true,
         std::string("#version 300 es\nuniform float ") + std::string(2000, 'n') +
             ";\nvoid main() { gl_Position = vec4(" + std::string(2000, 'n') + "); }\n",
         false},
        // GL_ARB_separate_shader_objects gives in and out their locations in
        // every version.
        {"1.10 location of an output", kVertex, false,
         "#version 110\n#extension GL_ARB_separate_shader_objects: require\nlayout(location = 0) out vec4 a;\n"
         "void main() { gl_Position = gl_Vertex; a = vec4(0); }\n",
         true},
        {"1.10 sequence as a constant index", kFragment, false,
         "void main() { const mat2 m = mat2(1.0, 2.0, 3.0, 4.0); const vec2 v = m[0, 1];\n"
         "  gl_FragColor = vec4(v, v); }\n",
         true},
        // A structure's definition that declares nothing qualifies nothing.
        {"varying structure type", kVertex, false,
         "varying struct S { float i; };\nuniform struct T { float j; };\nuniform T t;\n"
         "void main() { gl_Position = vec4(t.j); }\n",
         true},
        // GL_ARB_fragment_coord_conventions: gl_FragCoord may be redeclared
        // as it is, before any use (a comment quoting the form is no
        // redeclaration).
        {"1.10 gl_FragCoord redeclared", kFragment, false,
         "#extension GL_ARB_fragment_coord_conventions : require\n// in vec4 gl_FragCoord; changes nothing\n"
         "in vec4 gl_FragCoord;\nvoid main() { gl_FragColor = gl_FragCoord; }\n",
         true},
        {"1.10 gl_FragCoord redeclared after use", kFragment, false,
         "#extension GL_ARB_fragment_coord_conventions : require\nvec2 a = gl_FragCoord.xy;\n"
         "in vec4 gl_FragCoord;\nvoid main() { gl_FragColor = gl_FragCoord; }\n",
         false},
        // GL_ARB_compute_shader in 1.40 to 4.20, with its atomic operations
        // on shared variables and beside GL_ARB_texture_multisample.
        {"4.20 compute atomics on shared variables", kCompute, false,
         "#version 420\n#extension GL_ARB_compute_shader: enable\nlayout(local_size_x = 1) in;\nshared uint s;\n"
         "void main() { atomicAdd(s, 1u); }\n",
         true},
        {"1.40 compute beside multisample textures", kCompute, false,
         "#version 140\n#extension GL_ARB_texture_multisample : require\n  #extension GL_ARB_compute_shader : require\n"
         "layout(local_size_x = 1) in;\nvoid main() {}\n",
         true},
        // GL_EXT_gpu_shader4 gives the fragment stage gl_PrimitiveID.
        {"GL_EXT_gpu_shader4 gl_PrimitiveID", kFragment, false,
         "#extension GL_EXT_gpu_shader4 : require\nvoid main() { int v = gl_PrimitiveID; gl_FragColor = vec4(v); }\n",
         true},
        // GL_EXT_gpu_shader4's offset lookup of a 2D array shadow sampler.
        {"GL_EXT_gpu_shader4 shadow2DArrayOffset", kFragment, false,
         "#extension GL_EXT_gpu_shader4 : require\nuniform sampler2DArrayShadow s;\nflat varying vec4 coord;\n"
         "void main() { gl_FragColor = vec4(shadow2DArrayOffset(s, coord, ivec2(1))); }\n",
         true},
        // GLSL 1.50's compatibility profile: gl_ClipVertex is a member of a
        // geometry shader's gl_PerVertex blocks.
        {"1.50 compatibility gl_ClipVertex in gl_PerVertex", kGeometry, false,
         "#version 150\n#extension GL_ARB_compatibility : enable\nlayout(points) in;\n"
         "layout(points, max_vertices = 1) out;\nin gl_PerVertex { vec4 gl_ClipVertex; } gl_in[];\n"
         "out gl_PerVertex { vec4 gl_ClipVertex; };\nvoid main() {}\n",
         true},
        // The stage comes with the context: a geometry shader without a
        // version line.
        {"geometry shader without a version line", kGeometry, false,
         "layout(points) in;\nlayout(points, max_vertices = 1) out;\n"
         "void main() { gl_Position = vec4(gl_DepthRange.near); EmitVertex(); }\n",
         true},
        // GL_ARB_explicit_uniform_location: subroutine functions take an
        // index, subroutine uniforms a location; GL_ARB_enhanced_layouts
        // makes either a constant expression.
        {"index of a subroutine from an expression", kVertex, false,
         "#version 150\n#extension GL_ARB_shader_subroutine: require\n#extension GL_ARB_enhanced_layouts: require\n"
         "#extension GL_ARB_explicit_uniform_location: require\nconst int start = 3;\nsubroutine void t();\n"
         "layout(index = start + 2) subroutine (t) void f() {}\nsubroutine uniform t u;\n"
         "void main() { u(); gl_Position = vec4(0.0); }\n",
         true},
        {"index of a subroutine from an expression, no enhanced layouts", kVertex, false,
         "#version 150\n#extension GL_ARB_shader_subroutine: require\n"
         "#extension GL_ARB_explicit_uniform_location: require\nconst int start = 3;\nsubroutine void t();\n"
         "layout(index = start + 2) subroutine (t) void f() {}\nvoid main() { gl_Position = vec4(0.0); }\n",
         false},
        {"location of a subroutine function", kVertex, false,
         "#version 150\n#extension GL_ARB_shader_subroutine: require\n"
         "#extension GL_ARB_explicit_uniform_location: require\nsubroutine void t();\n"
         "layout(location = 2) subroutine (t) void f() {}\nvoid main() { gl_Position = vec4(0.0); }\n",
         false},
        {"index of a subroutine uniform", kVertex, false,
         "#version 150\n#extension GL_ARB_shader_subroutine: require\n"
         "#extension GL_ARB_explicit_uniform_location: require\nsubroutine void t();\n"
         "subroutine (t) void f() {}\nlayout(index = 2) subroutine uniform t u;\n"
         "void main() { u(); gl_Position = vec4(0.0); }\n",
         false},
        // GL_ARB_explicit_attrib_location's layouts give fragment outputs
        // an index in 1.10 too (outputs of one location and index fail at
        // the link).
        {"1.10 output index", kFragment, false,
         "#version 110\n#extension GL_ARB_explicit_attrib_location: require\n"
         "layout(location = 0, index = 1) out vec4 color;\nvoid main() { color = vec4(1.0); }\n",
         true},
        // GLSL 4.40 4.4: of one identifier in a declaration's layouts the
        // last holds, so the later declaration of another size mismatches.
        {"last local size holds", kCompute, false,
         "#version 150\n#extension GL_ARB_shading_language_420pack: enable\n"
         "#extension GL_ARB_compute_shader: enable\n"
         "layout(local_size_z = 2) layout(local_size_z = 1) in;\nlayout(local_size_z = 2) in;\nvoid main() {}\n",
         false},
        {"last local size holds, matched", kCompute, false,
         "#version 150\n#extension GL_ARB_shading_language_420pack: enable\n"
         "#extension GL_ARB_compute_shader: enable\n"
         "layout(local_size_z = 2) layout(local_size_z = 1) in;\nlayout(local_size_z = 1) in;\nvoid main() {}\n",
         true},
        // GLSL 1.10 5.7: structures are assigned and compared whole, those
        // with array members too.
        {"1.10 structures with arrays assigned", kVertex, false,
         "struct S { float f; int a[2]; };\nS u, v;\n"
         "void main() { u = v; gl_Position = vec4(u == v ? 1.0 : 0.0); }\n",
         true},
        // GLSL 1.10 5.8: arrays are not (1.20 takes them), nor constructed.
        {"1.10 arrays assigned", kVertex, false,
         "float a[2], b[2];\nvoid main() { a = b; gl_Position = vec4(a[0]); }\n", false},
        {"1.10 arrays beside structures assigned", kVertex, false,
         "struct S { int a[2]; };\nS u, v;\nfloat a[2], b[2];\n"
         "void main() { u = v; a = b; gl_Position = vec4(a[0]); }\n",
         false},
        {"1.10 arrays compared", kVertex, false,
         "struct S { int a[2]; };\nS u, v;\nfloat a[2], b[2];\n"
         "void main() { u = v; gl_Position = vec4(a == b ? 1.0 : 0.0); }\n",
         false},
        {"1.20 arrays assigned", kVertex, false,
         "#version 120\nfloat a[2], b[2];\nvoid main() { a = b; gl_Position = vec4(a[0]); }\n", true},
        // GLSL 1.20 6.3: a do-while's body is a scope that ends before the
        // condition, a single statement too: the condition's i is the int.
        {"do-while body scope", kFragment, false,
         "#version 120\nvoid main() { int i = 1; int j = 0;\n"
         "  do bool i = (j++, false); while (i < 2 && j < 3);\n"
         "  gl_FragColor = vec4(float(j)); }\n",
         true},
    });
}

// Errors the language names that glslang lets pass.
TEST(GlslFrontEndRules, ErrorsTheLanguageNamesFail) {
    runCases({
        // GLSL 1.10 4.3.3: attributes are float, vectors and matrices of it.
        {"1.10 integer attribute", kVertex, false, "attribute ivec4 i;\nvoid main() { gl_Position = vec4(1.0); }\n",
         false},
        {"1.10 float attribute", kVertex, false, "attribute vec4 i;\nvoid main() { gl_Position = i; }\n", true},
        {"1.10 integer attribute with GL_EXT_gpu_shader4", kVertex, false,
         "#extension GL_EXT_gpu_shader4 : enable\nattribute int i;\nvoid main() { gl_Position = vec4(i); }\n", true},
        // GLSL 1.30 4.3: interpolation qualifiers do not apply to varying.
        {"1.30 smooth varying", kFragment, false,
         "#version 130\nsmooth varying float x;\nvoid main() { gl_FragColor = vec4(x); }\n", false},
        {"1.30 centroid varying", kFragment, false,
         "#version 130\ncentroid varying float x;\nvoid main() { gl_FragColor = vec4(x); }\n", true},
        // GLSL 1.30 4.6 (before 4.20): a parameter's qualifiers come as
        // const, then in, out or inout, then the precision; each a whole
        // word, blanks and new lines between them.
        {"1.30 in before const", kFragment, false,
         "#version 130\nfloat f(in const float a) { return a; }\nvoid main() { gl_FragColor = vec4(f(1.0)); }\n",
         false},
        {"1.30 a precision before inout, on the next line", kFragment, false,
         "#version 130\nvoid f(float a,\n  highp\n  inout float b) { b = a; }\n"
         "void main() { float b; f(1.0, b); gl_FragColor = vec4(b); }\n",
         false},
        {"1.30 const, in, a precision; in before a type named after const", kFragment, false,
         "#version 130\nstruct constants { float f; };\n"
         "float f(const in highp float a, in constants c) { return a + c.f; }\n"
         "void main() { gl_FragColor = vec4(f(1.0, constants(2.0))); }\n",
         true},
        // GLSL 1.30 4.5.2: no precision on Boolean types or structures.
        {"1.30 a precision on a structure, on the next line", kFragment, false,
         "#version 130\nhighp\n  struct S { float f; } s;\nvoid main() { gl_FragColor = vec4(s.f); }\n", false},
        {"1.30 a precision on a type named after bool", kFragment, false,
         "#version 130\nstruct boolean { float f; };\nuniform boolean u;\nhighp float boolx = 1.0;\n"
         "void main() { gl_FragColor = vec4(u.f + boolx); }\n",
         true},
        // GL_ARB_separate_shader_objects gives blocks their locations too.
        {"4.10 location of a block, its layout on a line of its own", kVertex, false,
         "#version 410\nlayout(location = 1)\n  out B\n  { vec4 c; } b;\n"
         "void main() { b.c = vec4(1.0); gl_Position = vec4(0.0); }\n",
         true},
        // GLSL 1.10 4.3.3: no function call in a constant expression.
        {"1.10 built-in call in a constant", kFragment, false,
         "#version 110\nvoid main() { const float one = abs(-1.0); gl_FragColor = vec4(one); }\n", false},
        {"1.10 constructor in a constant", kFragment, false,
         "#version 110\nvoid main() { const vec2 one = vec2(1.0); gl_FragColor = vec4(one, one); }\n", true},
        {"1.20 built-in call in a constant", kFragment, false,
         "#version 120\nvoid main() { const float one = abs(-1.0); gl_FragColor = vec4(one); }\n", true},
        // GLSL 1.20 6.1: functions are declared at global scope.
        {"1.20 local prototype", kFragment, false,
         "#version 120\nvoid main() { float foo(float x); gl_FragColor = vec4(foo(0.5)); }\n"
         "float foo(float x) { return x; }\n",
         false},
        // GLSL 1.30 4.7: parameters qualify in the order const, in, precision.
        {"1.30 precision before in", kVertex, false,
         "#version 130\nfloat f(highp in float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n", false},
        {"1.30 in before const", kVertex, false,
         "#version 130\nfloat f(in const float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n", false},
        {"1.30 const in precision", kVertex, false,
         "#version 130\nfloat f(const in highp float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         true},
        // GL_ARB_shading_language_420pack takes any order; its directive
        // counts with blanks and tabs around its words, and names no other
        // extension that starts with its name.
        {"1.30 in before const with 420pack, spaced", kVertex, false,
         "#version 130\n#  extension\tGL_ARB_shading_language_420pack\t:require\n"
         "float f(in const float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         true},
        {"1.30 in before const with 420pack, warned", kVertex, false,
         "#version 130\n#extension GL_ARB_shading_language_420pack:warn\n"
         "float f(in const float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         true},
        {"1.30 in before const with 420pack disabled", kVertex, false,
         "#version 130\n#extension GL_ARB_shading_language_420pack : disable\n"
         "float f(in const float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         false},
        {"1.30 in before const, the name run into the directive", kVertex, false,
         "#version 130\n#extension GL_ARB_texture_rectangle : enable\n"
         "// #extensionGL_ARB_shading_language_420pack : enable\n"
         "float f(in const float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         false},
        // GLSL 1.20 4.1.9: an array size is a scalar integral constant.
        {"vector array size", kVertex, false,
         "#version 120\nuniform float a[ivec2(2, 2)];\nvoid main() { gl_Position = vec4(a[0]); }\n", false},
        {"component of a vector as the size", kVertex, false,
         "#version 120\nuniform float a[ivec2(2, 3).y];\nvoid main() { gl_Position = vec4(a[2]); }\n", true},
        // GLSL 1.50 4.3.8: layouts are declared at global scope.
        {"layout on a parameter", kFragment, false,
         "#version 150\nvec4 t(layout(pixel_center_integer) in float a) { return vec4(a); }\n"
         "out vec4 c;\nvoid main() { c = t(1.0); }\n",
         false},
        // GLSL 1.10 3.7: names starting with gl_ are reserved.
        {"structure named gl_", kVertex, false, "struct gl_S { vec4 a; };\nvoid main() { gl_Position = vec4(0.0); }\n",
         false},
        // GLSL 4.20 4.4 and 4.40 4.4: several layouts in one declaration, and
        // one identifier twice in one layout, come with those versions.
        {"two layouts in 1.40", kVertex, false,
         "#version 140\n#extension GL_ARB_separate_shader_objects : enable\n"
         "layout(location=2) layout(location=1) out vec3 v;\nvoid main() { v = vec3(0.0); gl_Position = vec4(0.0); }\n",
         false},
        {"two layouts with GL_ARB_shading_language_420pack", kVertex, false,
         "#version 140\n#extension GL_ARB_separate_shader_objects : enable\n"
         "#extension GL_ARB_shading_language_420pack : enable\n"
         "layout(location=2) layout(location=1) out vec3 v;\nvoid main() { v = vec3(0.0); gl_Position = vec4(0.0); }\n",
         true},
        {"identifier twice in one layout", kVertex, false,
         "#version 140\n#extension GL_ARB_separate_shader_objects : enable\n"
         "layout(location=2, location=1) out vec3 v;\nvoid main() { v = vec3(0.0); gl_Position = vec4(0.0); }\n",
         false},
        // GLSL 1.50 4.3.8.1: a geometry input layout names one primitive.
        {"two input primitives", kGeometry, false,
         "#version 150\nlayout(points, triangles) in;\nlayout(points, max_vertices = 1) out;\nvoid main() {}\n", false},
        // GLSL 4.10 7.1: a redeclared built-in block keeps its instance name,
        // and its members are not redeclared outside it.
        {"gl_PerVertex input without gl_in", kGeometry, false,
         "#version 150\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
         "in gl_PerVertex { vec4 gl_Position; };\nvoid main() {}\n",
         false},
        {"member redeclared after gl_PerVertex", kVertex, false,
         "#version 150\nout gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[]; };\n"
         "out float gl_ClipDistance[4];\nvoid main() { gl_Position = vec4(0.0); }\n",
         false},
        // A form the preprocessor leaves out is no redeclaration, nor one
        // under a condition the text alone does not settle.
        {"member redeclared in a group left out", kVertex, false,
         "#version 150\n#if 1\nout gl_PerVertex { vec4 gl_Position; };\n#else\nout vec4 gl_Position;\n#endif\n"
         "void main() { gl_Position = vec4(0.0); }\n",
         true},
        {"member redeclared under an unsettled condition", kVertex, false,
         "#version 150\nout gl_PerVertex { vec4 gl_Position; };\n#if __VERSION__ > 400\nout vec4 gl_Position;\n"
         "#endif\nvoid main() { gl_Position = vec4(0.0); }\n",
         true},
        // GLSL 1.10 3.3: the preprocessor has no # operator.
        {"stringizing", kFragment, false, "#define S(a) vec4(#a)\nvoid main() {}\n", false},
        {"stringizing in a group left out", kFragment, false,
         "#ifdef undefined_name\n#define S(a) vec4(#a)\n#endif\nvoid main() {}\n", true},
        {"pasting", kFragment, false, "#version 130\n#define P(a) a##_v\nfloat P(x);\nvoid main() { x_v = 1.0; }\n",
         true},
        // ARB_explicit_attrib_location: the layout is for in, not attribute.
        {"layout on an attribute", kVertex, false,
         "#version 110\n#extension GL_ARB_explicit_attrib_location: require\n"
         "layout(location = 0) attribute vec4 v;\nvoid main() { gl_Position = v; }\n",
         false},
        // GLSL 4.30 4.10: memory qualifiers are for images and buffer blocks.
        {"memory qualifier in a uniform block", kFragment, false,
         "#version 120\n#extension GL_ARB_uniform_buffer_object: require\n"
         "uniform Block { coherent int c; };\nvoid main() {}\n",
         false},
        // GL_ARB_gpu_shader5: sample qualifies inputs and outputs only.
        {"sample uniform", kFragment, false,
         "#version 150\n#extension GL_ARB_gpu_shader5: require\nsample uniform vec4 x;\nout vec4 c;\n"
         "void main() { c = x; }\n",
         false},
        {"a uniform named sample before GL_ARB_gpu_shader5", kFragment, false,
         "#version 150\nuniform float sample ;\nout vec4 c;\nvoid main() { c = vec4(sample); }\n", true},
        // GLSL 4.40 4.4.2.1: capture offsets are multiples of 4, of 8 with
        // doubles.
        {"block capture offset of 2", kVertex, false,
         "#version 150\n#extension GL_ARB_enhanced_layouts: require\n"
         "layout(xfb_offset = 2) out block { vec4 var; };\nvoid main() { var = vec4(0.0); }\n",
         false},
        {"block capture offset of 8", kVertex, false,
         "#version 150\n#extension GL_ARB_enhanced_layouts: require\n"
         "layout(xfb_offset = 8) out block { vec4 var; };\nvoid main() { var = vec4(0.0); }\n",
         true},
        // GL_ARB_shading_language_420pack: an initializer list gives a
        // matrix columns of its column type.
        {"column of another size in a matrix's list", kFragment, false,
         "#version 130\n#extension GL_ARB_shading_language_420pack: enable\n"
         "void main() { mat2x3 c = { vec3(0.0), vec2(1.0) }; gl_FragColor = vec4(c[0], 1.0); }\n",
         false},
        {"columns of a matrix's list", kFragment, false,
         "#version 130\n#extension GL_ARB_shading_language_420pack: enable\n"
         "void main() { mat2x3 c = { vec3(0.0), vec3(1.0) }; gl_FragColor = vec4(c[0], 1.0); }\n",
         true},
        // GLSL ES 1.00 6.1: declaration and definition agree on the
        // returned precision (mediump by the default here).
        {"ES 1.00 return precisions apart", kFragment, true,
         "#version 100\nprecision mediump float;\nfloat three();\nhighp float three() { return 3.0; }\n"
         "void main() { gl_FragColor = vec4(three()); }\n",
         false},
        {"ES 1.00 return precisions by the default", kFragment, true,
         "#version 100\nprecision mediump float;\nfloat three();\nmediump float three() { return 3.0; }\n"
         "void main() { gl_FragColor = vec4(three()); }\n",
         true},
        // GLSL 1.20 5.7 and 5.9: no arithmetic operator takes an array
        // whole, nor a void value.
        {"unary + of an array", kVertex, false,
         "#version 120\nuniform vec4 a[2];\nuniform vec4 b[2];\nvoid main() { gl_Position = vec4(+a == b); }\n", false},
        {"unary + of an element", kVertex, false,
         "#version 120\nuniform vec4 a[2];\nvoid main() { gl_Position = +a[1] + a[0]; }\n", true},
        {"unary + of a void call", kVertex, false, "void f(void) {}\nvoid main() { +f(); gl_Position = vec4(0.0); }\n",
         false},
        // GLSL ES 3.00 4.6.1: invariant(all) is for vertex shaders.
        {"ES 3.00 fragment invariant(all)", kFragment, true,
         "#version 300 es\n#pragma STDGL invariant(all)\nvoid main() {}\n", false},
        {"ES 3.00 vertex invariant(all)", kVertex, true,
         "#version 300 es\n#pragma STDGL invariant(all)\nvoid main() { gl_Position = vec4(0.0); }\n", true},
        // GL_ARB_gpu_shader5: precise redeclares a variable of its own
        // scope only (a parameter in the function's outermost block).
        {"precise global in a function", kVertex, false,
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\nfloat x;\n"
         "void main() { precise x; x = 1.0; gl_Position = vec4(x); }\n",
         false},
        {"precise local of an enclosing block", kVertex, false,
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\n"
         "void main() { vec2 a, x = vec2(1.0); if (x.x > 0.0) { precise x; } gl_Position = vec4(x, a); }\n",
         false},
        {"precise local of the same block", kVertex, false,
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\n"
         "void main() { vec2 a = vec2(1.0), x[2]; { float y; } precise x; gl_Position = vec4(x[0], a); }\n",
         true},
        {"precise parameter", kVertex, false,
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\nvoid f(out float x) { precise x; x = 1.0; }\n"
         "void main() { float y; f(y); gl_Position = vec4(y); }\n",
         true},
        {"precise global at global scope", kVertex, false,
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\nvec4 x;\nprecise x;\n"
         "void main() { x = vec4(1.0); gl_Position = x; }\n",
         true},
    });
}

// Long texts are walked without running out of stack: a constant's
// initializer, a local prototype's parameters and a macro of 60,000
// characters each.
TEST(GlslFrontEndRules, LongTextsAreRead) {
    std::string sum = "1.0";
    while (sum.size() < 60000) sum += " + 1.0";
    std::string parameters = "float p0";
    for (int k = 1; parameters.size() < 60000; ++k) parameters += ", float p" + std::to_string(k);
    runCases({
        {"long constant", kFragment, false,
         "#version 110\nvoid main() { const float c = " + sum + ";\n  gl_FragColor = vec4(c); }\n", true},
        {"long constant with a call", kFragment, false,
         "#version 110\nvoid main() { const float c = " + sum + " + abs(1.0);\n  gl_FragColor = vec4(c); }\n", false},
        {"long local prototype", kFragment, false,
         "#version 120\nvoid main() { float f(" + parameters + ");\n  gl_FragColor = vec4(0.0); }\n", false},
        {"long macro", kFragment, false,
         "#version 130\n#define M(a) (" + sum +
             " a)\n#define E(a) v##a\n"
             "void main() { float E() = M(); gl_FragColor = vec4(v); }\n",
         true},
    });
}

// GLSL 1.40 removes the fixed-function state from a core context, its
// structure types too, but keeps the depth range and its type.
TEST(GlslFrontEndRules, DepthRangeStaysInCore140) {
    const std::string vertex = "#version 140\nin vec4 v;\nvoid main() { gl_Position = v; }\n";
    Program kept(vertex,
                 "#version 140\nout vec4 c;\nvoid main() { gl_DepthRangeParameters r = gl_DepthRange;\n"
                 "  c = vec4(r.near, r.far, r.diff, 1.0); }\n",
                 true);
    EXPECT_EQ(kept.fsStatus, 1u) << kept.fsLog;
    EXPECT_EQ(kept.linkStatus, 1u) << kept.linkLog;
    Program removed(vertex,
                    "#version 140\nout vec4 c;\nvoid main() { gl_LightSourceParameters l = gl_LightSource[0];\n"
                    "  c = l.ambient; }\n",
                    true);
    EXPECT_EQ(removed.fsStatus, 0u);
}

// Errors only the parsed tree shows.
TEST(GlslFrontEndRules, ErrorsOfTheTreeFail) {
    runCases({
        // GLSL 1.10 5.7: the operands of ?: are of any type but an array.
        {"1.10 arrays in ?:", kVertex, false,
         "uniform bool s;\nuniform vec4 a[2];\nuniform vec4 b[2];\nuniform int i;\n"
         "void main() { gl_Position = (s ? a : b)[i]; }\n",
         false},
        {"1.20 arrays in ?:", kVertex, false,
         "#version 120\nuniform bool s;\nuniform vec4 a[2];\nuniform vec4 b[2];\nuniform int i;\n"
         "void main() { gl_Position = (s ? a : b)[i]; }\n",
         true},
        // GLSL 1.20 4.1.9: an array redeclared with a size holds the elements
        // used before.
        {"sized after a larger element", kFragment, false,
         "#version 120\nvoid main() { float f[]; float g = f[5]; float f[3]; gl_FragColor = vec4(g); }\n", false},
        {"sized after a smaller element", kFragment, false,
         "#version 120\nvoid main() { float f[]; float g = f[2]; float f[3]; gl_FragColor = vec4(g); }\n", true},
        // GLSL 1.10 7.6: an implicitly sized gl_TexCoord grows to
        // gl_MaxTextureCoords at most.
        {"gl_TexCoord past its limit", kFragment, false,
         "void main() { gl_FragColor = gl_TexCoord[gl_MaxTextureCoords]; }\n", false},
        {"gl_TexCoord at its limit", kFragment, false,
         "void main() { gl_FragColor = gl_TexCoord[gl_MaxTextureCoords - 1]; }\n", true},
        // GLSL 1.50 4.3.7: arrays of uniform blocks take constant indices.
        {"uniform block at a run-time index", kVertex, false,
         "#version 150\nuniform U { mat4 m; } u[2];\nuniform int i;\nin vec4 p;\n"
         "void main() { gl_Position = u[i].m * p; }\n",
         false},
        {"uniform block at a run-time index in 4.00", kVertex, false,
         "#version 400\nuniform U { mat4 m; } u[2];\nuniform int i;\nin vec4 p;\n"
         "void main() { gl_Position = u[i].m * p; }\n",
         true},
        // GLSL 1.20 4.1.10: implicit conversions apply where a section says
        // so, never to a returned value (GL_ARB_shading_language_420pack
        // adds it).
        {"1.20 int returned as float", kVertex, false,
         "#version 120\nfloat f(int i) { return i; }\nvoid main() { gl_Position = vec4(f(1)); }\n", false},
        {"1.20 int constructed as float", kVertex, false,
         "#version 120\nfloat f(int i) { return float(i); }\nvoid main() { gl_Position = vec4(f(1)); }\n", true},
        {"1.50 uint vector constructed as float through a macro naming the type", kVertex, false,
         "#version 150\n#define T vec4\n#define U T\nT f(uvec4 i) { return U(i); }\n"
         "void main() { gl_Position = f(uvec4(1u)); }\n",
         true},
        {"1.50 uint vector returned through a macro naming no type", kVertex, false,
         "#version 150\n#define G g\nuvec4 g(uvec4 i) { return i; }\nvec4 f(uvec4 i) { return G(i); }\n"
         "void main() { gl_Position = f(uvec4(1u)); }\n",
         false},
        {"1.30 int returned as float with GL_ARB_shading_language_420pack", kVertex, false,
         "#version 130\n#extension GL_ARB_shading_language_420pack : enable\nfloat f(int i) { return i; }\n"
         "void main() { gl_Position = vec4(f(1)); }\n",
         true},
        // GLSL 1.30 4.1.10: no implicit conversion between int and uint.
        {"1.30 int labels of a uint switch", kVertex, false,
         "#version 130\nvoid main() { uint x = 1u; switch (x) { case 1: break; default: break; }\n"
         "  gl_Position = vec4(0.0); }\n",
         false},
        {"1.30 uint labels of a uint switch", kVertex, false,
         "#version 130\nvoid main() { uint x = 1u; switch (x) { case 1u: break; default: break; }\n"
         "  gl_Position = vec4(0.0); }\n",
         true},
        // A definition names its parameters; a prototype may leave them out.
        {"unnamed parameter of a definition", kVertex, false,
         "float a(float x, float) { return x; }\nvoid main() { gl_Position = vec4(a(1.0, 2.0)); }\n", false},
        {"unnamed parameter of an ES 3.00 definition", kFragment, true,
         "#version 300 es\nprecision mediump float;\nout vec4 c;\nfloat a(float, float y) { return y; }\n"
         "void main() { c = vec4(a(1.0, 2.0)); }\n",
         false},
        {"unnamed parameters of a prototype", kVertex, false,
         "float a(float, float);\nvoid main() { gl_Position = vec4(a(1.0, 2.0)); }\n"
         "float a(float x, float y) { return x + y; }\n",
         true},
        {"void parameter list of a definition", kVertex, false,
         "float a(void) { return 1.0; }\nvoid main() { gl_Position = vec4(a()); }\n", true},
    });
}

}  // namespace
