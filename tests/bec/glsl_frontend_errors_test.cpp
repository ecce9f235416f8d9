// Bad GLSL: the front end refuses it with glslang's message and its line,
// and a link fails with a message that names what is wrong.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

constexpr char kPassVertex[] = "void main() { gl_Position = vec4(0.0); }\n";
constexpr char kWhiteFragment[] = "void main() { gl_FragColor = vec4(1.0); }\n";

struct Bad {
    const char* what;
    const char* vertex;
    const char* fragment;
    bool es;
    bool compiles;         // both shaders compile; the link refuses
    const char* expected;  // text the failing log holds
};

// Functions that each call the next twice, 24 levels deep: inlined, the
// code doubles at each level.
std::string doublingCalls() {
    std::string text = "void f24() { gl_FragColor = exp(gl_FragColor); }\n";
    for (int level = 23; level >= 0; --level) {
        const std::string next = "f" + std::to_string(level + 1) + "();";
        text += "void f" + std::to_string(level) + "() { " + next + " " + next + " }\n";
    }
    return text + "void main() { gl_FragColor = vec4(0.5); if (gl_FragCoord.x > 2.0) f0(); }\n";
}

TEST(GlslFrontEndErrors, BadGlslIsRefusedWithTheMessage) {
    const std::string doubling = doublingCalls();
    const Bad rows[] = {
        {"calls that double the code at each of 24 levels", kPassVertex, doubling.c_str(), false, true,
         "does not translate: calls inlined past 4194304 code words"},
        {"syntax error", kPassVertex, "void main() {\n    gl_FragColor = vec4(1.0)\n}\n", false, false,
         "ERROR: 0:3: '' :  syntax error, unexpected RIGHT_BRACE"},
        {"undeclared name", kPassVertex, "void main() {\n    gl_FragColor = colour;\n}\n", false, false,
         "ERROR: 0:2: 'colour' : undeclared identifier"},
        {"type mismatch", "void main() {\n    float x = vec3(1.0);\n    gl_Position = vec4(x);\n}\n", kWhiteFragment,
         false, false, "ERROR: 0:2: '=' :  cannot convert from"},
        {"above the declared version",
         "#version 110\nvoid main() {\n    uint u = 1u;\n    gl_Position = vec4(0.0);\n}\n", kWhiteFragment, false,
         false, "ERROR: 0:3:"},
        {"ES without a float precision", "void main() { gl_Position = vec4(0.0); }\n",
         "void main() {\n    float x = 0.5;\n    gl_FragColor = vec4(x);\n}\n", true, false,
         "ERROR: 0:2: 'float' : type requires declaration of default precision qualifier"},
        {"varying of another type", "varying vec3 v;\nvoid main() { v = vec3(1.0); gl_Position = vec4(0.0); }\n",
         "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false, true,
         "ERROR: Linking vertex and fragment stages: Types must match:"},
        {"varying the vertex shader lacks", kPassVertex, "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false,
         true, "ERROR: Linking: fragment shader input \"v\" is not written by the vertex shader"},
        {"no main", "void helper() { gl_Position = vec4(0.0); }\n", kWhiteFragment, false, true, "Missing entry point"},
        {"uniform of two types", "uniform vec4 u;\nvoid main() { gl_Position = u; }\n",
         "uniform vec3 u;\nvoid main() { gl_FragColor = vec4(u, 1.0); }\n", false, true, "Types must match:"},
        {"a varying invariant on one side before GLSL 4.20",
         "#version 150\nin vec4 p;\ninvariant out vec4 v;\nvoid main() { v = p; gl_Position = p; }\n",
         "#version 150\nin vec4 v;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "ERROR: Linking: \"v\" is invariant in only one of the vertex and fragment shaders"},
        {"a struct holding a sampler as an inout parameter", kPassVertex,
         "struct S { float x; sampler2D t; };\nvoid f(inout S p) {}\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         false, false, "ERROR: 0:2: 'p' : samplers cannot be out or inout parameters"},
        {"a struct holding a sampler as an out parameter", kPassVertex,
         "struct S { float x; sampler2D t[2]; };\nvoid f(out S p) {}\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         false, false, "ERROR: 0:2: 'p' : samplers cannot be out or inout parameters"},
        {"a function returning a struct holding a sampler", kPassVertex,
         "struct S { float x; sampler2D t; };\nuniform S u;\nS f() { return u; }\n"
         "void main() { gl_FragColor = vec4(1.0); }\n",
         false, false, "ERROR: 0:3: 'f' : a function cannot return a sampler"},
        {"an optimize pragma inside a function", kPassVertex,
         "#pragma optimize(on)\nvoid main()\n{\n#pragma optimize(off)\n    gl_FragColor = vec4(1.0);\n}\n", false,
         false, "ERROR: 0:4: '#pragma optimize' : can only be used outside function definitions"},
        {"a debug pragma inside a nested block", kPassVertex,
         "void main()\n{\n    if (true) {\n  #  pragma debug (on)\n    }\n    gl_FragColor = vec4(1.0);\n}\n", false,
         false, "ERROR: 0:4: '#pragma debug' : can only be used outside function definitions"},
        {"a function named after a structure", kPassVertex,
         "struct foo { float f; };\nvec4 foo(vec4 a) { return a; }\nvoid main() { gl_FragColor = vec4(1.0); }\n", false,
         false, "ERROR: 0:2: 'foo' : redefinition: a structure and a function of the same name"},
        {"a structure named after a function", kPassVertex,
         "float bar(float x);\nstruct bar { float f; };\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, false,
         "ERROR: 0:2: 'bar' : redefinition"},
        // GLSL 1.10: the shader's own exp() hides the built-in from its
        // declaration on.
        {"a GLSL 1.10 call of a built-in its own overload hides", kPassVertex,
         "float exp(float x, float y) { return x + y; }\nvoid main() { gl_FragColor = vec4(exp(2.0)); }\n", false,
         false, "'exp' : no matching overloaded function found"},
        {"local arrays past what the invocation's private memory holds", kPassVertex,
         "#version 120\nuniform int k;\nvoid main() {\n    float a[3000], b[1100];\n"
         "    a[k] = 1.0;\n    b[k] = 2.0;\n    gl_FragColor = vec4(a[k] + b[k]);\n}\n",
         false, true, "local arrays of 4100 registers in private memory (at most 3840)"},
        // glslang itself fails on this one; the front end refuses it first.
        {"a block named after a function",
         "#version 150\nvec4 block() { return vec4(0); }\n/* { */ out block {\n    vec4 a;\n} inst;\n"
         "void main() { gl_Position = block(); }\n",
         kWhiteFragment, false, false, "ERROR: 0:3: 'block' : a block name is already the name of a function"},
        {"atomic counters of two stages sharing a word",
         "#version 420\nlayout(binding = 0, offset = 0) uniform atomic_uint a[2];\n"
         "void main() { gl_Position = vec4(float(atomicCounter(a[1]))); }\n",
         "#version 420\nlayout(binding = 0, offset = 4) uniform atomic_uint b;\nout vec4 c;\n"
         "void main() { c = vec4(float(atomicCounter(b))); }\n",
         false, true, "ERROR: Linking: the atomic counters \"a\" and \"b\" overlap in binding 0"},
        // glslang's default limit, the fixture giving none: 8 fragment counters.
        {"more atomic counters than a stage has", kPassVertex,
         "#version 420\nlayout(binding = 0) uniform atomic_uint a[9];\nuniform int k;\nout vec4 c;\n"
         "void main() { c = vec4(float(atomicCounter(a[k]))); }\n",
         false, true, "ERROR: Linking: the fragment shader uses 9 atomic counters, 8 allowed"},
        // glslang refuses overlapping locations when it compiles; the
        // shader compiles here and the link fails, as GL drivers do it.
        {"outputs at overlapping locations",
         "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
         "layout(location = 0) out vec4 a;\nlayout(location = 0) out vec4 b;\n"
         "void main() { a = b = vec4(0.0); gl_Position = a; }\n",
         "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "ERROR: Linking: the vertex shader declares locations that overlap"},
        {"a dvec4 taking the next one's location", "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
         "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
         "#extension GL_ARB_gpu_shader_fp64 : require\n"
         "layout(location = 0) flat in dvec4 a;\nlayout(location = 1) flat in dvec4 b;\nout vec4 c;\n"
         "void main() { c = vec4(a + b); }\n",
         false, true, "ERROR: Linking: the fragment shader declares locations that overlap"},
        {"an array out parameter in GLSL 1.10", kPassVertex,
         "#version 110\nvoid f(out float x[2]) {}\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, false,
         "ERROR: 0:2: 'x' : an array cannot be an out or inout parameter in GLSL 1.10"},
        {"an array inout parameter in GLSL 1.10", kPassVertex,
         "#version 110\nvoid f(inout float x[2]) {}\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, false,
         "ERROR: 0:2: 'x' : an array cannot be an out or inout parameter in GLSL 1.10"},
        // glslang takes these as names.
        {"row_major as a name in GLSL 1.30", kPassVertex,
         "#version 130\nint f() {\n    int row_major;\n    return 0;\n}\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         false, false, "ERROR: 0:3: 'row_major' : Reserved word."},
        {"a shadow image type as a name in GLSL 1.50", kPassVertex,
         "#version 150\n// image2DShadow in a comment\nint image2DArrayShadow;\nout vec4 c;\nvoid main() { c = "
         "vec4(1.0); }\n",
         false, false, "ERROR: 0:3: 'image2DArrayShadow' : Reserved word."},
        {"a shadow image type as a name in GLSL ES 3.00", "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n",
         "#version 300 es\nprecision mediump float;\nint image1DShadow;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
         true, false, "ERROR: 0:3: 'image1DShadow' : Reserved word."},
        // glslang checks every read but a return.
        {"a writeonly storage block member returned", kPassVertex,
         "#version 120\n#extension GL_ARB_shader_storage_buffer_object : require\nbuffer b {\n    writeonly float "
         "a;\n};\n"
         "float f() { return a; }\nvoid main() { gl_FragColor = vec4(f()); }\n",
         false, false, "ERROR: 0:6: 'return' : can't read from writeonly object"},
        // glslang stops at it when it compiles; GL leaves it to the link.
        {"a location past the largest", kPassVertex,
         "#version 110\n#extension GL_ARB_explicit_attrib_location : require\n"
         "layout(location = 0x7fffffff) out vec4 color;\nvoid main() { color = vec4(1.0); }\n",
         false, true, "'location' : location is too large"},
        // glslang checks this in ES only.
        {"a precision on a Boolean type in GLSL 1.30", kPassVertex,
         "#version 130\n/* lowp bool in a comment */\nvoid f() {\n    lowp bvec2 v;\n}\n"
         "void main() { gl_FragColor = vec4(1.0); }\n",
         false, false, "ERROR: 0:4: 'bvec2' : takes no precision qualifier"},
        // glslang sizes the first one 1.
        {"a storage block member without a size before the last",
         "#version 150\n#extension GL_ARB_shader_storage_buffer_object : require\n"
         "buffer a {\n    vec4 s[];\n    vec4 t[];\n} b;\nin vec4 p;\nout vec4 c;\n"
         "void main() { c = b.t[0]; gl_Position = p; }\n",
         "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n", false, true,
         "ERROR: Linking: the member s of the storage block a is an array without a size"},
        // glslang stops at the first use of the member; GL fails the link.
        {"a storage block member without a size before the last, indexed at run time",
         "#version 150\n#extension GL_ARB_shader_storage_buffer_object : require\n"
         "buffer a {\n    vec4 s[];\n    vec4 t[];\n} b;\nuniform int f;\nin vec4 p;\nout vec4 c;\n"
         "void main() { c = b.s[f]; gl_Position = p; }\n",
         "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n", false, true,
         "array must be redeclared with a size before being indexed with a variable"},
        {"two storage block members without a size before the last, one indexed at run time",
         "#version 150\n#extension GL_ARB_shader_storage_buffer_object : require\n"
         "buffer a {\n    vec4 s[];\n    vec4 r[];\n    vec4 t[];\n} b;\nuniform int f;\nin vec4 p;\nout vec4 c;\n"
         "void main() { c = b.r[f] + b.s[0]; gl_Position = p; }\n",
         "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n", false, true,
         "array must be redeclared with a size before being indexed with a variable"},
        // The size the link would give does not hide the shader's own errors.
        {"an error after a size the link gives",
         "#version 150\n#extension GL_ARB_shader_storage_buffer_object : require\n"
         "buffer a {\n    vec4 s[];\n    vec4 t[];\n} b;\nuniform int f;\nin vec4 p;\nout vec4 c;\n"
         "void main() { c = b.s[f] + colour; gl_Position = p; }\n",
         "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n", false, false,
         "'colour' : undeclared identifier"},
        // Without storage blocks the length of an array sized by its uses is
        // a compile error.
        {"the length of an array sized by its uses in GLSL 1.20", kPassVertex,
         "#version 120\nvoid main() {\n    float b[];\n    b[2] = 1.0;\n    gl_FragColor = vec4(b.length());\n}\n",
         false, false, "array must be declared with a size before using this method"},
        // glslang takes both.
        {"a varying member of an interface block",
         "#version 150\nout block {\n    varying vec4 a;\n} inst;\n"
         "void main() { inst.a = vec4(0.0); gl_Position = vec4(0.0); }\n",
         "#version 150\nin block { vec4 a; } inst;\nout vec4 c;\nvoid main() { c = inst.a; }\n", false, false,
         "ERROR: 0:3: 'varying' : not allowed on a member of an interface block"},
        {"an array of uniform blocks without a size",
         "#version 150\nuniform Block {\n    float a;\n} blocks[];\nvoid main() { gl_Position = vec4(blocks[0].a); }\n",
         "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, false,
         "'Block' : an array of uniform blocks must be declared with a size"},
        // GLSL 1.10 has no centroid: the extension's inputs and outputs are
        // read as 1.30's only without it.
        {"centroid with GL_ARB_explicit_attrib_location in GLSL 1.10",
         "#version 110\n#extension GL_ARB_explicit_attrib_location : require\nin vec4 p;\ncentroid out vec4 v;\n"
         "void main() { v = p; gl_Position = p; }\n",
         kWhiteFragment, false, false, "ERROR: 0:"},
        // A static use counts, whether or not it can run.
        {"gl_FragData beside an output of the shader's own", kPassVertex,
         "#version 130\nout vec4 c;\nvoid main() {\n    if (false)\n        gl_FragData[0] = vec4(1.0);\n"
         "    c = vec4(1.0);\n}\n",
         false, false, "ERROR: gl_FragColor and gl_FragData cannot be used in a fragment shader that uses outputs"},
        // glslang takes it.
        {"gl_FrontFacing invariant in GLSL ES 1.00", kPassVertex,
         "invariant gl_FrontFacing;\nvoid main() { gl_FragColor = vec4(0); }\n", true, false,
         "ERROR: gl_FrontFacing cannot be declared invariant"},
        {"gl_FrontFacing invariant in GLSL 1.20", kPassVertex,
         "#version 120\n/* invariant gl_Position; */\ninvariant gl_FrontFacing;\n"
         "void main() { gl_FragColor = vec4(gl_FrontFacing); }\n",
         false, false, "ERROR: gl_FrontFacing cannot be declared invariant"},
        {"arrays of arrays before 4.30 without the extension",
         "#version 120\nvoid main() {\n    vec4 a[2][3];\n    gl_Position = a[1][2];\n}\n", kWhiteFragment, false,
         false, "'arrays of arrays' : not supported"},
    };
    for (const Bad& b : rows) {
        SCOPED_TRACE(b.what);
        Program p(b.vertex, b.fragment, false, b.es);
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_TRUE(p.vertex.empty() && p.fragment.empty());
        if (b.compiles) {
            EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
            EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
            EXPECT_NE(p.linkLog.find(b.expected), std::string::npos) << p.linkLog;
        } else {
            EXPECT_EQ(p.vsStatus && p.fsStatus, 0u);
            EXPECT_NE((p.vsLog + p.fsLog).find(b.expected), std::string::npos) << p.vsLog << p.fsLog;
            // A program with a shader that did not compile does not link.
            EXPECT_NE(p.linkLog.find("ERROR: Linking:"), std::string::npos);
        }
    }
}

// Extensions the driver offers to older versions than glslang takes them
// in: the shaders that enable them compile and link, the same shaders
// without the directive do not.
TEST(GlslFrontEndErrors, ExtensionsOfLaterVersionsAreTakenWhereEnabled) {
    const struct {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* refusal;  // without the directives
        bool es = false;
    } rows[] = {
        {"arrays of arrays in GLSL 1.20",
         "#version 120\n#extension GL_ARB_arrays_of_arrays : require\nuniform vec4 g[2][2];\n"
         "void main() { vec4 l[2][2] = g; gl_Position = l[1][0]; }\n",
         "#version 120\n#extension GL_ARB_arrays_of_arrays : enable\n"
         "void main() { float w[2][1]; w[1][0] = 0.5; gl_FragColor = vec4(w[1][0]); }\n",
         "'arrays of arrays' : not supported"},
        {"precise and sample qualifiers in GLSL 1.50",
         "#version 150\n#extension GL_ARB_gpu_shader5 : require\nin vec4 p;\nsample out vec4 q;\n"
         "void main() { precise vec4 t = fma(p, p, p); q = t; gl_Position = p; }\n",
         "#version 150\n#extension GL_ARB_gpu_shader5 : enable\nsample in vec4 q;\nout vec4 c;\n"
         "void main() { c = q; }\n",
         "ERROR: 0:"},
        {"atomic counters with their binding in GLSL 1.50",
         "#version 150\n#extension GL_ARB_shader_atomic_counters : require\n"
         "layout(binding = 0, offset = 0) uniform atomic_uint counter;\n"
         "void main() { atomicCounterIncrement(counter); gl_Position = vec4(0.0); }\n",
         "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", "ERROR: 0:"},
        {"a multisample sampler in GLSL 1.30", "#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
         "#version 130\n#extension GL_ARB_texture_multisample : require\nuniform sampler2DMS s;\nout vec4 c;\n"
         "void main() { c = texelFetch(s, ivec2(gl_FragCoord.xy), 1); }\n",
         "ERROR: 0:"},
        {"doubles in GLSL 1.40 and without a version line",
         "#version 140\n#extension GL_ARB_gpu_shader_fp64 : require\nin vec4 p;\nuniform double d;\n"
         "void main() { gl_Position = p * float(d); }\n",
         "#extension GL_ARB_gpu_shader_fp64 : enable\nuniform dvec2 e;\n"
         "void main() { gl_FragColor = vec4(vec2(e), 0.0, 1.0); }\n",
         "ERROR: 0:"},
        {"inputs and outputs with explicit locations in GLSL 1.10 and 1.20",
         "#version 120\n#extension GL_ARB_explicit_attrib_location : require\n"
         "layout(location = 2) in vec4 p;\nvarying vec4 v;\nvoid main() { v = p; gl_Position = p; }\n",
         "#extension GL_ARB_explicit_attrib_location : enable\nvarying vec4 v;\n"
         "layout(location = 0) out vec4 c0;\nlayout(location = 1) out vec4 c1;\n"
         "void main() { if (gl_FragCoord.x > 25.0) discard; c0 = v; c1 = v.wzyx; }\n",
         "ERROR: 0:"},
        {"centroid outputs and inputs with GL_ARB_explicit_attrib_location in GLSL 1.20",
         "#version 120\n#extension GL_ARB_explicit_attrib_location : require\n"
         "in vec4 p;\ncentroid out vec4 v;\nvoid main() { v = p; gl_Position = p; }\n",
         "#version 120\n#extension GL_ARB_explicit_attrib_location : require\ncentroid in vec4 v;\n"
         "void main() { gl_FragColor = v; }\n",
         "ERROR: 0:"},
        {"a storage block's binding in GLSL 3.30", "#version 330\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
         "#version 330\n#extension GL_ARB_shader_storage_buffer_object : require\n"
         "layout(binding = 2) buffer B { vec4 c; };\nout vec4 o;\nvoid main() { o = c; }\n",
         "ERROR: 0:"},
        {"an image array indexed by a uniform in GLSL 1.50",
         "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
         "#version 150\n#extension GL_ARB_shader_image_load_store : enable\n"
         "layout(r32ui) uniform uimage2D images[2];\nuniform int u;\nout uvec4 c;\n"
         "void main() { c = imageLoad(images[u], ivec2(gl_FragCoord.xy)); }\n",
         "ERROR: 0:"},
        {"uniform blocks of GL_ARB_uniform_buffer_object without a version line",
         "#extension GL_ARB_uniform_buffer_object : enable\nlayout(std140) uniform ubo { vec4 v[4]; };\n"
         "uniform int i;\nvoid main() { gl_Position = gl_Vertex + v[i]; }\n",
         "void main() { gl_FragColor = vec4(1.0); }\n", "ERROR: 0:"},
        {"the instance of GL_ARB_draw_instanced in GLSL 1.10",
         "#extension GL_ARB_draw_instanced : require\nuniform vec4 offsets[4];\n"
         "void main() { gl_Position = gl_Vertex + offsets[gl_InstanceIDARB]; }\n",
         "void main() { gl_FragColor = vec4(1.0); }\n", "'gl_InstanceIDARB' : undeclared identifier"},
        {"the votes of GL_ARB_shader_group_vote in GLSL 1.50 and without a version line",
         "#version 150\n#extension GL_ARB_shader_group_vote : require\nin vec4 p;\nout vec4 c;\n"
         "void main() { c = vec4(anyInvocationARB(p.x > 0.0), allInvocationsARB(p.y > 0.0),\n"
         "  allInvocationsEqualARB(p.z > 0.0), 1.0); gl_Position = p; }\n",
         "#extension GL_ARB_shader_group_vote : enable\nin vec4 c;\nout vec4 o;\n"
         "void main() { o = allInvocationsEqualARB(c.x > 0.5) ? c : vec4(0.0); }\n",
         "no matching overloaded function found"},
        {"the instance of GL_EXT_draw_instanced in GLSL ES 1.00",
         "#version 100\n#extension GL_EXT_draw_instanced : require\nuniform vec4 offsets[4];\nattribute vec4 p;\n"
         "void main() { gl_Position = p + offsets[gl_InstanceIDEXT]; }\n",
         "#version 100\nvoid main() { gl_FragColor = vec4(1.0); }\n", "'gl_InstanceIDEXT' : undeclared identifier",
         true},
        {"the instance of GL_EXT_draw_instanced in GLSL ES 3.00",
         "#version 300 es\n#extension GL_EXT_draw_instanced : enable\nuniform vec4 offsets[4];\nin vec4 p;\n"
         "void main() { gl_Position = p + offsets[gl_InstanceIDEXT]; }\n",
         "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
         "'gl_InstanceIDEXT' : undeclared identifier", true},
        {"the integers, interpolation qualifiers and texture functions of GL_EXT_gpu_shader4 in GLSL 1.10",
         "#extension GL_EXT_gpu_shader4 : require\nattribute vec4 pos;\nattribute unsigned int x;\n"
         "uniform usampler2D s;\nflat varying unsigned int v;\ncentroid noperspective varying vec2 t;\n"
         "void main() { v = unsigned int(pos.x) + x + texelFetch2D(s, ivec2(pos.xy), 0).x; t = pos.zw;\n"
         "  gl_Position = pos; }\n",
         "#version 110\n#extension GL_EXT_gpu_shader4 : enable\nflat varying unsigned int v;\n"
         "noperspective centroid varying vec2 t;\nuniform isampler2D r;\nvarying out uvec4 c;\n"
         "void main() { c = uvec4(v << 2u, uvec2(texelFetch2D(r, ivec2(t), 0).xy), 1u); }\n",
         "ERROR: 0:"},
        {"the integer rectangle samplers, instance, truncate and shadow forms of GL_EXT_gpu_shader4 in GLSL 1.10",
         "#extension GL_EXT_gpu_shader4 : require\nuniform isampler2DRect s;\nattribute vec4 pos;\n"
         "flat varying ivec2 size;\nvarying vec3 v;\n"
         "void main() { size = textureSize2DRect(s) + gl_InstanceID; v = truncate(pos.xyz); gl_Position = pos; }\n",
         "#extension GL_EXT_gpu_shader4 : enable\nuniform usampler2DRect r;\nuniform sampler2DShadow d;\n"
         "uniform sampler1DShadow e;\nflat varying ivec2 size;\nvarying vec3 v;\n"
         "void main() { gl_FragColor = vec4(texelFetch2DRect(r, size)) + vec4(v, 1.0)\n"
         "  + shadow2DProjGrad(d, vec4(v, 1.0), vec2(0.0),\n    vec2(0.0))\n"
         "  + shadow1DGrad(e, v, 0.0, 0.0) + shadow2D(d, v); }\n",
         "ERROR: 0:"},
        {"the depth layouts of gl_FragDepth in GLSL 1.10", kPassVertex,
         "#extension GL_AMD_conservative_depth : require\nlayout(depth_greater) out float gl_FragDepth;\n"
         "void main() { gl_FragDepth = gl_FragCoord.z + 0.25; gl_FragColor = vec4(1.0); }\n",
         "ERROR: 0:"},
        {"the depth layouts of gl_FragDepth in GLSL 1.30", kPassVertex,
         "#version 130\n#extension GL_ARB_conservative_depth : enable\nlayout(depth_unchanged) out float "
         "gl_FragDepth;\n"
         "void main() { gl_FragDepth = gl_FragCoord.z; gl_FragColor = vec4(1.0); }\n",
         "ERROR: 0:"},
        {"the level of detail query in GLSL 1.10", kPassVertex,
         "#extension GL_ARB_texture_query_lod : require\nuniform sampler2D t;\n"
         "void main() { gl_FragColor = vec4(textureQueryLOD(t, vec2(0.5)), 0.0, 1.0); }\n",
         "ERROR: 0:"},
        {"level and gradient samples of GLSL 1.10 fragment shaders",
         "attribute vec4 p;\nvarying vec2 t;\nvoid main() { t = p.xy; gl_Position = p; }\n",
         "#extension GL_ARB_shader_texture_lod : require\nuniform sampler2D s;\nuniform samplerCube c;\n"
         "uniform sampler2DShadow d;\nvarying vec2 t;\n"
         "void main() { gl_FragColor = texture2DLod(s, t, 1.5) + texture2DGradARB(s, t, dFdx(t), dFdy(t))\n"
         "  + textureCubeGradARB(c, t.xyx, vec3(0.1), vec3(0.0)) + shadow2DGradARB(d, t.xyy, vec2(0.0), vec2(0.0)); "
         "}\n",
         "ERROR: 0:"},
    };
    auto without = [](std::string text) {
        for (size_t at = text.find("#extension"); at != std::string::npos; at = text.find("#extension"))
            text.replace(at, text.find('\n', at) - at, "");
        return text;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Program p(r.vertex, r.fragment, false, r.es);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_FALSE(p.vertex.empty() || p.fragment.empty());
        Program bare(without(r.vertex), without(r.fragment), false, r.es);
        EXPECT_EQ(bare.linkStatus, 0u);
        EXPECT_NE((bare.vsLog + bare.fsLog).find(r.refusal), std::string::npos) << bare.vsLog << bare.fsLog;
    }
}

// GLSL 1.50 lets a shader redeclare the built-in output block with the
// members it writes; a redeclaration in the wrong place still fails.
TEST(GlslFrontEndErrors, BuiltinBlocksRedeclaredInGlsl150Link) {
    static const char kFragment[] = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    Program ok(
        "#version 150\nout gl_PerVertex { vec4 gl_Position; };\nin vec4 p;\n"
        "void main() { gl_Position = p; }\n",
        kFragment, false, false);
    EXPECT_EQ(ok.linkStatus, 1u) << ok.vsLog << ok.linkLog;
    EXPECT_FALSE(ok.vertex.empty());
    Program late(
        "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n"
        "out gl_PerVertex { vec4 gl_Position; };\n",
        kFragment, false, false);
    EXPECT_EQ(late.vsStatus, 0u);
    EXPECT_NE(late.vsLog.find("ERROR: 0:4:"), std::string::npos) << late.vsLog;
}

// A backslash before a new line continues the line in every version, in a
// macro and in a statement (a CR LF ending too); a later line keeps its
// number in messages, and a // comment continued swallows the next line,
// as the C preprocessor reads it.
TEST(GlslFrontEndErrors, LineContinuationsAreTakenInEveryVersion) {
    for (const char* version : {"#version 110\n", "#version 150\n", "#version 330 core\n", "#version 100\n"}) {
        SCOPED_TRACE(version);
        const bool es = std::string(version) == "#version 100\n";
        const std::string precision = es ? "precision mediump float;\n" : "";
        const std::string fragment = std::string(version) + precision +
                                     "#define SHADE(c) \\\n    vec4(c, \\\r\n         1.0)\n"
                                     "void main() {\n    gl_FragColor = \\\n        SHADE(vec3(0.5));\n}\n";
        Program p(kPassVertex, fragment, false, es);
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        // Line 11 (12 in ES) is the undeclared name's, five continued lines
        // before it.
        Program bad(kPassVertex, fragment + "float f() { return \\\n 1.0; }\nfloat g() { return undeclared; }\n", false,
                    es);
        EXPECT_EQ(bad.fsStatus, 0u);
        const std::string line = "ERROR: 0:" + std::to_string(es ? 12 : 11) + ": 'undeclared'";
        EXPECT_NE(bad.fsLog.find(line), std::string::npos) << bad.fsLog;
    }
    // The continued comment takes the closing brace with it.
    Program comment(kPassVertex, "void main() {\n    gl_FragColor = vec4(1.0); // \\\n}\n", false, false);
    EXPECT_EQ(comment.fsStatus, 0u);
}

// From GLSL 4.20 on the invariance of a varying need not match.
TEST(GlslFrontEndErrors, InvarianceNeedNotMatchFromGlsl420) {
    Program p("#version 420\nin vec4 p;\ninvariant out vec4 v;\nvoid main() { v = p; gl_Position = p; }\n",
              "#version 420\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n", false, false);
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
}

TEST(GlslFrontEndErrors, WhatTheWriterDoesNotTranslateFailsTheLink) {
    const Bad rows[] = {
        {"a swizzled write to an array of blocks indexed at run time",
         "#version 430\nbuffer Block { vec4 u; } b[2];\nuniform int k;\n"
         "void main() { b[k].u.xy = vec2(1.0); gl_Position = vec4(0.0); }\n",
         "#version 430\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, true,
         "does not translate: a swizzled write to an array of blocks indexed at run time"},
        {"more uniform components than the stage has", "#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
         "#version 130\nuniform vec4 v[1100];\nuniform int k;\nout vec4 c;\nvoid main() { c = v[k]; }\n", false, false,
         "the fragment shader's uniforms take 4401 components, more than the"},
    };
    for (const Bad& b : rows) {
        SCOPED_TRACE(b.what);
        Program p(b.vertex, b.fragment, false, b.es);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_NE(p.linkLog.find(b.expected), std::string::npos) << p.linkLog;
    }
}

// Tessellation shaders link; what their two phases cannot express fails
// the link by name: a control point's output computed from another's, and
// the patch size an evaluation shader reads where no control shader of its
// program gives it.
TEST(GlslFrontEndErrors, TessellationRefusalsNameTheConstruct) {
    const char* evaluation =
        "#version 400\nlayout(triangles) in;\n"
        "void main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x; }\n";
    const struct {
        const char* what;
        const char* control;  // none: the program has no control shader
        const char* evaluation;
        const char* expected;
    } rows[] = {
        {"another control point's output with no barrier before",
         "#version 400\nlayout(vertices = 3) out;\n"
         "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
         "  gl_out[gl_InvocationID].gl_PointSize = gl_out[0].gl_Position.x;\n"
         "  gl_TessLevelOuter[0] = 1.0; }\n",
         evaluation, "does not translate: a tessellation control shader reading the outputs of another invocation"},
        {"another control point's output after atomic operations",
         "#version 400\n#extension GL_ARB_shader_atomic_counters : require\nlayout(vertices = 3) out;\n"
         "layout(binding = 0) uniform atomic_uint calls;\n"
         "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
         "  atomicCounterIncrement(calls);\n"
         "  barrier();\n  gl_out[gl_InvocationID].gl_PointSize = gl_out[0].gl_Position.x;\n"
         "  gl_TessLevelOuter[0] = 1.0; }\n",
         evaluation,
         "does not translate: a tessellation control shader reading the outputs of another invocation after atomic "
         "operations"},
        {"the patch size without a control shader", nullptr,
         "#version 400\nlayout(triangles) in;\n"
         "void main() { gl_Position = gl_in[0].gl_Position * float(gl_PatchVerticesIn); }\n",
         "does not translate: gl_PatchVerticesIn in an evaluation shader linked without a control shader"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::pair<uint32_t, std::string>> sources = {{kVertex, kPassVertex},
                                                                 {kTessEvaluation, row.evaluation}};
        if (row.control) sources.push_back({kTessControl, row.control});
        StagedProgram tess(sources);
        EXPECT_TRUE(tess.compiled) << tess.compileLog;
        EXPECT_EQ(tess.linkStatus, 0u);
        EXPECT_NE(tess.linkLog.find(row.expected), std::string::npos) << tess.linkLog;
        EXPECT_EQ(library().OGL_Compiler_GetBinTessellationControlExecutable(tess.program), nullptr);
    }
}

// Geometry and tessellation shaders without a vertex shader link only into
// a separable program.
TEST(GlslFrontEndErrors, LaterStagesWithoutAVertexShaderNeedASeparableProgram) {
    const std::string geometry =
        "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    const std::string evaluation =
        "#version 400\nlayout(triangles) in;\n"
        "void main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x; }\n";
    const std::string fragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> sources;
    } rows[] = {
        {"geometry", {{kGeometry, geometry}, {kFragment, fragment}}},
        {"evaluation", {{kTessEvaluation, evaluation}, {kFragment, fragment}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StagedProgram whole(row.sources);
        EXPECT_TRUE(whole.compiled) << whole.compileLog;
        EXPECT_EQ(whole.linkStatus, 0u);
        EXPECT_NE(whole.linkLog.find("needs a vertex shader unless it is separable"), std::string::npos)
            << whole.linkLog;
        StagedProgram separable(row.sources, nullptr, true);
        EXPECT_EQ(separable.linkStatus, 1u) << separable.linkLog;
    }
}

// A geometry shader's outputs name one of the driver's four vertex streams:
// stream 3 compiles, stream 4 is a compile error naming the limit.
TEST(GlslFrontEndErrors, GeometryStreamsPastTheLimitDoNotCompile) {
    for (const int stream : {3, 4}) {
        SCOPED_TRACE(stream);
        const std::string geometry =
            "#version 150\n#extension GL_ARB_gpu_shader5 : enable\nlayout(points) in;\n"
            "layout(points, stream = " +
            std::to_string(stream) +
            ", max_vertices = 1) out;\nout vec4 s;\n"
            "void main() { s = vec4(1.0); gl_Position = vec4(1.0); EmitStreamVertex(0); }\n";
        const std::string vertex = "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n";
        const std::string fragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        StagedProgram p({{kVertex, vertex}, {kGeometry, geometry}, {kFragment, fragment}});
        if (stream < 4) {
            EXPECT_TRUE(p.compiled) << p.compileLog;
            EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        } else {
            EXPECT_FALSE(p.compiled);
            EXPECT_NE(p.compileLog.find("stream 4 is not less than GL_MAX_VERTEX_STREAMS (4)"), std::string::npos)
                << p.compileLog;
        }
    }
}

// Counts glslang does not check against the driver's limits: a geometry
// shader's invocations (32) and the bindings of uniform blocks (84), an
// array's last element included. At the limit each compiles and links; one
// past it is a compile error naming the limit. An array of storage blocks
// past their eight binding points compiles (programs use its first ones).
TEST(GlslFrontEndErrors, InvocationsAndBlockBindingsPastTheLimitsDoNotCompile) {
    const std::string vertex = "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    auto geometry = [](int invocations) {
        return "#version 150\n#extension GL_ARB_gpu_shader5 : enable\nlayout(points, invocations = " +
               std::to_string(invocations) +
               ") in;\nlayout(points, max_vertices = 1) out;\n"
               "void main() { gl_Position = vec4(1.0); EmitVertex(); }\n";
    };
    auto uniformBlocks = [](int binding) {
        return "#version 150\n#extension GL_ARB_arrays_of_arrays : enable\n"
               "#extension GL_ARB_shading_language_420pack : enable\nlayout(binding = " +
               std::to_string(binding) +
               ") uniform B { float a; } b[2][2];\n"
               "void main() { gl_Position = vec4(b[0][0].a, b[0][1].a, b[1][0].a, b[1][1].a); }\n";
    };
    auto storageBlocks = [](int binding) {
        return "#version 430\nlayout(binding = " + std::to_string(binding) +
               ") buffer B { float a; } b[3];\nvoid main() { gl_Position = vec4(b[0].a, b[1].a, b[2].a, 1.0); }\n";
    };
    const std::string fragment430 = "#version 430\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> stages;
        const char* refusal;  // null: compiles and links
    } kCases[] = {
        {"32 invocations", {{kVertex, vertex}, {kGeometry, geometry(32)}, {kFragment, fragment}}, nullptr},
        {"33 invocations",
         {{kVertex, vertex}, {kGeometry, geometry(33)}, {kFragment, fragment}},
         "33 invocations, more than 32 (GL_MAX_GEOMETRY_SHADER_INVOCATIONS)"},
        {"uniform blocks up to binding 83", {{kVertex, uniformBlocks(80)}, {kFragment, fragment}}, nullptr},
        {"uniform blocks up to binding 84",
         {{kVertex, uniformBlocks(81)}, {kFragment, fragment}},
         "uniform block binding 84 is not less than GL_MAX_UNIFORM_BUFFER_BINDINGS (84)"},
        {"storage blocks up to binding 8", {{kVertex, storageBlocks(6)}, {kFragment, fragment430}}, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        StagedProgram p(c.stages);
        if (!c.refusal) {
            EXPECT_TRUE(p.compiled) << p.compileLog;
            EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        } else {
            EXPECT_FALSE(p.compiled);
            EXPECT_NE(p.compileLog.find(c.refusal), std::string::npos) << p.compileLog;
        }
    }
}

// The clip and cull distances of one stage share the eight places of
// gl_MaxCombinedClipAndCullDistances: arrays declared, or sized by their
// uses, past them together do not compile; an array the shader leaves
// unused takes none of them.
TEST(GlslFrontEndErrors, ClipAndCullDistancesShareTheirCombinedLimit) {
    const struct {
        uint32_t stage;
        const char* declarations;
        const char* body;
        bool compiles, links;
    } kCases[] = {
        {kVertex, "out float gl_ClipDistance[4];\nout float gl_CullDistance[4];\n", "gl_CullDistance[3] = 1.0;", true,
         true},
        {kVertex, "out float gl_ClipDistance[4];\nout float gl_CullDistance[5];\n", "gl_CullDistance[0] = 1.0;", false,
         false},
        {kVertex, "out float gl_ClipDistance[];\nout float gl_CullDistance[];\n",
         "gl_ClipDistance[5] = 1.0; gl_CullDistance[2] = 1.0;", false, false},
        {kVertex, "out float gl_CullDistance[8];\n", "gl_CullDistance[7] = 1.0;", true, true},
        {kFragment, "in float gl_ClipDistance[6];\nin float gl_CullDistance[3];\n", "c = vec4(gl_CullDistance[0]);",
         false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.declarations);
        const std::string head = "#version 130\n#extension GL_ARB_cull_distance : enable\n";
        std::string vertex = head + "void main() { gl_Position = vec4(0.0); }\n";
        std::string fragment = head + "out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        if (c.stage == kVertex)
            vertex = head + c.declarations + "void main() { gl_Position = vec4(0.0); " + c.body + " }\n";
        else
            fragment = head + c.declarations + "out vec4 c;\nvoid main() { " + c.body + " }\n";
        StagedProgram p({{kVertex, vertex}, {kFragment, fragment}});
        EXPECT_EQ(p.compiled, c.compiles) << p.compileLog;
        if (!c.compiles) {
            EXPECT_NE(p.compileLog.find("more than gl_MaxCombinedClipAndCullDistances (8)"), std::string::npos)
                << p.compileLog;
            continue;
        }
        EXPECT_EQ(p.linkStatus, c.links ? 1u : 0u) << p.linkLog;
        if (!c.links) {
            EXPECT_NE(p.linkLog.find("more than gl_MaxCombinedClipAndCullDistances (8)"), std::string::npos)
                << p.linkLog;
        }
    }
}

// A separable program's shader that reads gl_ClipDistance or
// gl_CullDistance through the gl_PerVertex input block must redeclare that
// block; one that only writes them need not. A stage that an earlier stage
// of the same separable program feeds must redeclare the block to read any
// member of it; a stage alone in its program (fed by another one) reads
// the position without. The stages that glslang links into a program that
// is not separable link into that one whatever they redeclare.
TEST(GlslFrontEndErrors, SeparableDistanceReadsNeedTheInputBlockRedeclared) {
    const std::string writer = "#version 150\nvoid main() { gl_Position = vec4(0.0); gl_ClipDistance[0] = 1.0; }\n";
    const std::string redeclaredWriter =
        "#version 150\nout gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[1]; };\n"
        "void main() { gl_Position = vec4(0.0); gl_ClipDistance[0] = 1.0; }\n";
    const std::string positionOnly = "#version 150\nvoid main() { gl_Position = vec4(1.0); }\n";
    const std::string geometry =
        "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nout vec4 g;\n";
    // Each reads a distance through gl_in and writes only the position.
    const std::string readDistance =
        "void main() { g = vec4(gl_in[0].gl_ClipDistance[0]); gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    const std::string reader = geometry + readDistance;
    const std::string redeclaredReader =
        geometry + "in gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[1]; } gl_in[];\n" + readDistance;
    // Redeclarations in comments, and of the output block, are none.
    const std::string commentedReader = geometry +
                                        "// in gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[1]; } gl_in[];\n"
                                        "/* in gl_PerVertex */ out gl_PerVertex { vec4 gl_Position; };\n" +
                                        readDistance;
    const std::string cullReader =
        "#version 450\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nout vec4 g;\n"
        "void main() { g = vec4(gl_in[0].gl_CullDistance[0]); gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    const std::string plainGeometry =
        geometry + "void main() { g = gl_in[0].gl_Position; gl_Position = g; EmitVertex(); }\n";
    const std::string fragment = "#version 150\nin vec4 g;\nout vec4 c;\nvoid main() { c = g; }\n";
    const std::string vertexFragment = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const char* const geometryIn =
        "the geometry shader of a separable program reads gl_ClipDistance without redeclaring the gl_PerVertex input "
        "block";
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> sources;
        bool linksWhole;    // the program links when it is not separable
        const char* error;  // the separable link's message, or null when it links
    } rows[] = {
        {"vertex writes, geometry reads",
         {{kVertex, writer}, {kGeometry, reader}, {kFragment, fragment}},
         true,
         geometryIn},
        {"only the writer redeclares",
         {{kVertex, redeclaredWriter}, {kGeometry, reader}, {kFragment, fragment}},
         false,
         geometryIn},
        {"redeclarations in comments",
         {{kVertex, writer}, {kGeometry, commentedReader}, {kFragment, fragment}},
         false,
         geometryIn},
        // (Cull distances are not translated: only the separable link's
        // message is compared.)
        {"a cull distance",
         {{kVertex, positionOnly}, {kGeometry, cullReader}, {kFragment, fragment}},
         false,
         "the geometry shader of a separable program reads gl_CullDistance without redeclaring the gl_PerVertex "
         "input block"},
        {"both redeclare",
         {{kVertex, redeclaredWriter}, {kGeometry, redeclaredReader}, {kFragment, fragment}},
         true,
         nullptr},
        {"written only",
         {{kVertex, writer}, {kGeometry, plainGeometry}, {kFragment, fragment}},
         true,
         "the geometry shader of a separable program reads gl_Position without redeclaring the gl_PerVertex input "
         "block"},
        {"the vertex stage alone", {{kVertex, writer}, {kFragment, vertexFragment}}, true, nullptr},
        {"no distances",
         {{kVertex, positionOnly}, {kGeometry, plainGeometry}, {kFragment, fragment}},
         true,
         "the geometry shader of a separable program reads gl_Position without redeclaring the gl_PerVertex input "
         "block"},
        {"the position, fed by the vertex stage of a program of its own",
         {{kGeometry, plainGeometry}, {kFragment, fragment}},
         false,
         nullptr},
        {"a distance, fed by the vertex stage of a program of its own",
         {{kGeometry, reader}, {kFragment, fragment}},
         false,
         geometryIn},
        {"both redeclare, the position only",
         {{kVertex,
           "#version 150\nout gl_PerVertex { vec4 gl_Position; };\nvoid main() { gl_Position = vec4(1.0); }\n"},
          {kGeometry, geometry + "in gl_PerVertex { vec4 gl_Position; } gl_in[];\n" +
                          "void main() { g = gl_in[0].gl_Position; gl_Position = g; EmitVertex(); }\n"},
          {kFragment, fragment}},
         false,
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.linksWhole) {
            StagedProgram whole(row.sources);
            EXPECT_TRUE(whole.compiled) << whole.compileLog;
            EXPECT_EQ(whole.linkStatus, 1u) << whole.linkLog;
        }
        StagedProgram separable(row.sources, nullptr, true);
        EXPECT_TRUE(separable.compiled) << separable.compileLog;
        // The stages of a program pipeline, merged by the driver, each come
        // from a program of their own: only the distances need the block.
        StagedProgram pipeline(row.sources, nullptr, true, true);
        const bool distance = row.error && std::string(row.error).find("Distance") != std::string::npos;
        EXPECT_EQ(pipeline.linkStatus, distance ? 0u : 1u) << pipeline.linkLog;
        if (!row.error) {
            EXPECT_EQ(separable.linkStatus, 1u) << separable.linkLog;
            continue;
        }
        EXPECT_EQ(separable.linkStatus, 0u);
        EXPECT_NE(separable.linkLog.find(row.error), std::string::npos) << separable.linkLog;
    }
}

// GLSL 1.50 names no profile; a shader that enables GL_ARB_compatibility
// has the compatibility profile's names, one that does not is refused them
// A program links its stages in one profile: a 1.50 stage enabling an
// extension it is read in a later version for (in the compatibility
// profile) beside a plain 1.50 stage (core), and beside a 1.40 one.
TEST(GlslFrontEndErrors, StagesOfOneProgramShareAProfile) {
    const std::string counters =
        "#version 150\n#extension GL_ARB_shader_atomic_counters : require\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint c;\n";
    const std::string plainVertex = "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const std::string oldVertex = "#version 140\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const std::string countingFragment =
        counters + "out vec4 o;\nvoid main() { o = vec4(float(atomicCounterIncrement(c))); }\n";
    const std::string plainFragment = "#version 150\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    const std::string countingGeometry = counters +
                                         "layout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                                         "void main() {\n    atomicCounterIncrement(c);\n"
                                         "    gl_Position = gl_in[0].gl_Position;\n    EmitVertex();\n}\n";
    const std::string plainGeometry =
        "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
        "void main() {\n    gl_Position = gl_in[0].gl_Position;\n    EmitVertex();\n}\n";
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> sources;
    } rows[] = {
        {"1.50 core, 1.50 read as 4.20", {{kVertex, plainVertex}, {kFragment, countingFragment}}},
        {"1.40, 1.50 read as 4.20, 1.50 core",
         {{kVertex, oldVertex}, {kGeometry, countingGeometry}, {kFragment, plainFragment}}},
        {"1.50 core, 1.50 read as 4.20, 1.50 core",
         {{kVertex, plainVertex}, {kGeometry, countingGeometry}, {kFragment, plainFragment}}},
        {"1.40, 1.50 core", {{kVertex, oldVertex}, {kGeometry, plainGeometry}, {kFragment, plainFragment}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StagedProgram p(r.sources);
        ASSERT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    }
}

// (and a core-only context never has them).
TEST(GlslFrontEndErrors, OnlyTheCompatibilityExtensionOpensTheCompatibilityNames) {
    const std::string vertex = "void main() {\n    gl_FrontColor = gl_Color;\n    gl_Position = ftransform();\n}\n";
    const std::string fragment = "void main() { gl_FragColor = gl_Color; }\n";
    const std::string on = "#version 150\n#extension GL_ARB_compatibility : require\n";
    // Both compile (glslang's own link of 1.50 compatibility stages then
    // refuses the built-in block, which is glslang's).
    Program enabled(on + vertex, on + fragment);
    EXPECT_EQ(enabled.vsStatus, 1u) << enabled.vsLog;
    EXPECT_EQ(enabled.fsStatus, 1u) << enabled.fsLog;
    EXPECT_EQ(enabled.vsLog.find("extension not supported"), std::string::npos) << enabled.vsLog;

    Program without("#version 150\n" + vertex, "#version 150\n" + fragment);
    EXPECT_EQ(without.vsStatus, 0u);
    EXPECT_NE(without.vsLog.find("ERROR: 0:3: 'gl_FrontColor' : undeclared identifier"), std::string::npos)
        << without.vsLog;

    Program core(on + vertex, on + fragment, true);
    EXPECT_EQ(core.vsStatus, 0u);
}

}  // namespace

namespace {

// A global variable initialized by two shaders of one stage: the link
// takes one constant value, and fails with the name otherwise.
TEST(GlslFrontEndErrors, GlobalInitializersOfOneStageAgree) {
    const struct {
        const char* first;
        const char* second;
        bool links;
    } rows[] = {
        {"float g = 1.0;\nvoid f() {}\n", "float g = 1.0;\nvoid main() { gl_Position = vec4(g); }\n", true},
        {"float g = 1.0;\nvoid f() {}\n", "float g = 2.0;\nvoid main() { gl_Position = vec4(g); }\n", false},
        {"uniform float a;\nfloat g = sin(a);\nvoid f() {}\n",
         "uniform float a;\nfloat g = sin(a);\nvoid main() { gl_Position = vec4(g); }\n", false},
        {"float g;\nvoid f() {}\n", "float g = 2.0;\nvoid main() { gl_Position = vec4(g); }\n", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.first) + r.second);
        StagedProgram p({{kVertex, r.first}, {kVertex, r.second}, {kFragment, kWhiteFragment}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, r.links ? 1u : 0u) << p.linkLog;
        if (!r.links) {
            EXPECT_NE(p.linkLog.find("the global variable \"g\" of the vertex stage is initialized in more than one"),
                      std::string::npos)
                << p.linkLog;
        }
    }
}

// gl_FragDepth's depth layout binds the fragment shaders that assign it:
// one that never names gl_FragDepth links beside a redeclaration, one that
// assigns it with another layout or none does not.
TEST(GlslFrontEndErrors, DepthLayoutsAgreeAmongShadersThatWriteTheDepth) {
    const char* less =
        "#extension GL_AMD_conservative_depth : require\nlayout(depth_less) out float gl_FragDepth;\nvoid foo();\n"
        "void main() { gl_FragDepth = gl_FragCoord.z; foo(); }\n";
    const struct {
        const char* second;
        bool links;
    } rows[] = {
        {"void foo() { gl_FragColor = vec4(1.0); }\n", true},
        {"#extension GL_AMD_conservative_depth : require\nlayout(depth_less) out float gl_FragDepth;\n"
         "void foo() { gl_FragDepth = 0.25; }\n",
         true},
        {"#extension GL_AMD_conservative_depth : require\nlayout(depth_greater) out float gl_FragDepth;\n"
         "void foo() { if (gl_FragCoord.z > 0.5) gl_FragDepth = 0.5; }\n",
         false},
        {"void foo() { gl_FragDepth = 0.5; }\n", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second);
        StagedProgram p({{kVertex, kPassVertex}, {kFragment, less}, {kFragment, r.second}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, r.links ? 1u : 0u) << p.linkLog;
    }
}

// What the checks of the global scope leave alone: pragmas outside
// function bodies and unknown pragmas inside, structures and functions of
// different names, and in GLSL 1.10 the built-in that calls before the
// shader's own declaration of its name reach. The integer forms of abs,
// sign, min, max and clamp are taken before GLSL 1.30 too.
TEST(GlslFrontEndErrors, GlobalScopeChecksPassWhatGlslAllows) {
    const char* rows[] = {
        "#pragma optimize(on)\n#pragma debug(off)\nvoid main()\n{\n#pragma unlikely_to_be_recognized\n"
        "    gl_FragColor = vec4(1.0);\n}\n#pragma optimize(off)\n",
        "struct foo { float f; };\nfoo make(float x) { return foo(x); }\n"
        "void main() { foo s = make(0.5); gl_FragColor = vec4(s.f); }\n",
        "void main() { gl_FragColor = abs(vec4(0.0, -1.0, 0.0, 1.0)); }\nvec4 abs(vec4 unused) { return vec4(1.0); }\n",
        "float max(float a, float b, float c) { return a + b + c; }\n"
        "void main() { gl_FragColor = vec4(max(0.25, 0.25, 0.5)); }\n",
        "#version 120\nuniform int k;\nvoid main() {\n"
        "    int i = min(k, 4) + max(ivec2(k), 1).y + clamp(k, 0, 3) + abs(k) + sign(-k) + min(ivec3(k), ivec3(2)).z;\n"
        "    gl_FragColor = vec4(float(i) * 0.1, min(0.5, 0.25), 0.0, 1.0);\n}\n",
        "uniform int k;\nvoid main() { gl_FragColor = vec4(float(clamp(ivec4(k), ivec4(0), ivec4(3)).w)); }\n",
    };
    for (const char* fragment : rows) {
        SCOPED_TRACE(fragment);
        Program p(kPassVertex, fragment);
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    }
}

// Each shader sizes gl_TexCoord by what it uses; the stages link with the
// largest.
TEST(GlslFrontEndErrors, TexCoordSizesMayDifferBetweenStages) {
    Program p("varying vec4 gl_TexCoord[2];\nvoid main() { gl_TexCoord[1] = gl_Vertex; gl_Position = gl_Vertex; }\n",
              "varying vec4 gl_TexCoord[3];\nvoid main() { gl_FragColor = gl_TexCoord[1] + gl_TexCoord[2]; }\n");
    EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
    EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
    EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
    EXPECT_FALSE(p.vertex.empty() || p.fragment.empty());
}

// A built-in varying the vertex shader does not write (texture coordinates
// a point sprite may replace, the fog coordinate, a colour) links, in every
// version: its value is only undefined.
TEST(GlslFrontEndErrors, BuiltinVaryingsTheVertexShaderLeavesUnwrittenLink) {
    for (const char* version : {"", "#version 120\n", "#version 130\n"}) {
        SCOPED_TRACE(*version ? version : "1.10");
        Program p(std::string(version) + "void main() { gl_Position = gl_Vertex; }\n",
                  std::string(version) +
                      "void main() { gl_FragColor = gl_TexCoord[0] + vec4(gl_FogFragCoord) + gl_SecondaryColor; }\n");
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_FALSE(p.vertex.empty() || p.fragment.empty());
    }
}

// GLSL 1.10 and 1.20: a varying the fragment shader reads is written by
// the vertex shader, not only declared there; from 1.30 on its value is
// only undefined.
TEST(GlslFrontEndErrors, VaryingsReadAreWrittenBeforeGlsl130) {
    Program old("varying vec4 foo;\nvoid main() { gl_Position = gl_Vertex; }\n",
                "varying vec4 foo;\nvoid main() { gl_FragColor = foo; }\n");
    EXPECT_EQ(old.linkStatus, 0u);
    EXPECT_NE(old.linkLog.find("fragment shader input \"foo\" is declared but never written by the vertex shader"),
              std::string::npos)
        << old.linkLog;
    Program later("#version 130\nout vec4 foo;\nvoid main() { gl_Position = gl_Vertex; }\n",
                  "#version 130\nin vec4 foo;\nvoid main() { gl_FragColor = foo; }\n");
    EXPECT_EQ(later.linkStatus, 1u) << later.linkLog;
}

// GLSL 1.40 removed the fixed-function names: a core-only context refuses
// them, unless the shader enables GL_ARB_compatibility; a context with the
// extension keeps them.
TEST(GlslFrontEndErrors, Glsl140HasNoFixedFunctionNames) {
    const std::string fragment = "#version 140\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    for (const char* use : {"gl_FrontColor = vec4(1.0);", "gl_Position = gl_Vertex;",
                            "gl_Position = gl_ModelViewMatrix[0];", "gl_Position = ftransform();"}) {
        SCOPED_TRACE(use);
        const std::string body = std::string("void main() {\n  gl_Position = vec4(0.0);\n  ") + use + "\n}\n";
        Program removed("#version 140\n" + body, fragment, true);
        EXPECT_EQ(removed.vsStatus, 0u);
        EXPECT_NE(removed.vsLog.find("removed in GLSL 1.40"), std::string::npos) << removed.vsLog;
        EXPECT_NE(removed.vsLog.find("ERROR: 0:4: '"), std::string::npos) << removed.vsLog;
        Program enabled("#version 140\n#extension GL_ARB_compatibility : enable\n" + body, fragment, true);
        EXPECT_EQ(enabled.vsStatus, 1u) << enabled.vsLog;
        Program compatible("#version 140\n" + body, fragment, false);
        EXPECT_EQ(compatible.vsStatus, 1u) << compatible.vsLog;
    }
    // The state's structure types, named by a declaration only, and the
    // removed constants, which glslang folds away.
    for (const char* declaration :
         {"uniform gl_LightModelProducts products;\n",
          "float f() { gl_MaterialParameters m; m.shininess = 1.0; return m.shininess; }\n",
          "int f() { return gl_MaxClipPlanes; }\n", "const int n = gl_MaxTextureCoords + gl_MaxLights;\n",
          "int f() { return gl_MaxTextureUnits; }\n"}) {
        SCOPED_TRACE(declaration);
        const std::string text =
            std::string("#version 140\n") + declaration + "void main() { gl_Position = vec4(0.0); }\n";
        Program removed(text, fragment, true);
        EXPECT_EQ(removed.vsStatus, 0u);
        EXPECT_NE(removed.vsLog.find("removed in GLSL 1.40"), std::string::npos) << removed.vsLog;
        Program compatible(text, fragment, false);
        EXPECT_EQ(compatible.vsStatus, 1u) << compatible.vsLog;
    }
    // The depth range and its structure type stay in every version.
    Program depthRange(
        "#version 140\nvoid main() {\n  gl_DepthRangeParameters d = gl_DepthRange;\n"
        "  gl_Position = vec4(d.near, d.far, d.diff, gl_DepthRange.near);\n}\n",
        fragment, true);
    EXPECT_EQ(depthRange.vsStatus, 1u) << depthRange.vsLog;
}

// Uniform blocks in GLSL 1.30, with GL_ARB_uniform_buffer_object enabled or
// not, as GL drivers take them.
TEST(GlslFrontEndErrors, UniformBlocksAreTakenInGlsl130) {
    for (const char* directive : {"", "#extension GL_ARB_uniform_buffer_object : require\n"}) {
        SCOPED_TRACE(directive);
        Program p(std::string("#version 130\n") + directive +
                      "layout(std140) uniform Colours { vec4 a; uvec2 b; };\nin vec4 p;\n"
                      "void main() { gl_Position = p + a * float(b.y); }\n",
                  "#version 130\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_FALSE(p.vertex.empty());
    }
}

}  // namespace

namespace {

// GLSL 1.30: the fragment shader's gl_Color and gl_SecondaryColor take the
// interpolation of the colours the vertex shader writes; a back colour no
// fragment shader reads links and goes nowhere.
TEST(GlslFrontEndErrors, ColourInterpolationAgreesBetweenStages) {
    const struct {
        const char* vertex;
        const char* fragment;
        const char* refusal;  // null: links
    } rows[] = {
        {"#version 130\nvoid main() { gl_Position = vec4(0); gl_FrontColor = vec4(0); }\n",
         "#version 130\nflat in vec4 gl_Color;\nout vec4 c;\nvoid main() { c = gl_Color; }\n",
         "gl_Color is declared with another interpolation than the vertex shader's gl_FrontColor"},
        {"#version 130\nnoperspective out vec4 gl_FrontSecondaryColor;\n"
         "void main() { gl_Position = vec4(0); gl_FrontSecondaryColor = vec4(0); }\n",
         "#version 130\nflat in vec4 gl_SecondaryColor;\nout vec4 c;\nvoid main() { c = gl_SecondaryColor; }\n",
         "gl_SecondaryColor is declared with another interpolation than the vertex shader's gl_FrontSecondaryColor"},
        {"#version 130\nflat out vec4 gl_FrontColor;\nvoid main() { gl_Position = vec4(0); gl_FrontColor = vec4(0); "
         "}\n",
         "#version 130\nflat in vec4 gl_Color;\nout vec4 c;\nvoid main() { c = gl_Color; }\n", nullptr},
        {"#version 130\nflat out vec4 gl_BackColor;\nvoid main() { gl_Position = vec4(0); gl_BackColor = vec4(0); }\n",
         "#version 130\nout vec4 c;\nvoid main() { c = vec4(0); }\n", nullptr},
        // No qualifier and a written smooth differ, on either side.
        {"#version 130\nvoid main() { gl_Position = vec4(0); gl_FrontColor = vec4(0); }\n",
         "#version 130\nsmooth in vec4 gl_Color;\nout vec4 c;\nvoid main() { c = gl_Color; }\n",
         "gl_Color is declared with another interpolation than the vertex shader's gl_FrontColor"},
        {"#version 130\n/* flat out vec4 gl_BackColor; */ smooth out vec4 gl_BackColor;\n"
         "void main() { gl_Position = vec4(0); gl_BackColor = vec4(0); }\n",
         "#version 130\nout vec4 c;\nvoid main() { c = gl_Color; }\n",
         "gl_Color is declared with another interpolation than the vertex shader's gl_BackColor"},
        {"#version 130\nsmooth out vec4 gl_FrontColor;\nvoid main() { gl_Position = vec4(0); gl_FrontColor = vec4(0); "
         "}\n",
         "#version 130\nsmooth in vec4 gl_Color;\nout vec4 c;\nvoid main() { c = gl_Color; }\n", nullptr},
        // A colour the vertex shader leaves unwritten is undefined, not refused.
        {"#version 130\nvoid main() { gl_Position = vec4(0); }\n",
         "#version 130\nflat in vec4 gl_Color;\nout vec4 c;\nvoid main() { c = gl_Color; }\n", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fragment);
        Program p(r.vertex, r.fragment);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, r.refusal ? 0u : 1u) << p.linkLog;
        if (r.refusal) {
            EXPECT_NE(p.linkLog.find(r.refusal), std::string::npos) << p.linkLog;
        } else {
            EXPECT_FALSE(p.vertex.empty() || p.fragment.empty());
        }
    }
}

}  // namespace

namespace {

// Before GLSL 4.30 a varying is sample-qualified on both sides or neither.
TEST(GlslFrontEndErrors, SampleQualifiersAgreeBeforeGlsl430) {
    const struct {
        int version;
        const char* vertexQualifier;
        bool links;
    } rows[] = {{150, "", false}, {150, "sample ", true}, {430, "", true}};
    for (const auto& r : rows) {
        const std::string head = "#version " + std::to_string(r.version) +
                                 (r.version < 400 ? "\n#extension GL_ARB_gpu_shader5 : require\n" : "\n");
        SCOPED_TRACE(head + r.vertexQualifier);
        Program p(head + r.vertexQualifier + "out vec4 v;\nvoid main() { v = vec4(1); gl_Position = vec4(0); }\n",
                  head + "sample in vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n");
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, r.links ? 1u : 0u) << p.linkLog;
        if (!r.links) {
            EXPECT_NE(p.linkLog.find("\"v\" is sample-qualified in only one of the vertex and fragment shaders"),
                      std::string::npos)
                << p.linkLog;
        }
    }
}

}  // namespace

namespace {

// A fragment shader reads integers and doubles flat, also as members of
// blocks and structs: the variable, its block or the member says so.
TEST(GlslFrontEndErrors, IntegerFragmentInputsAreFlat) {
    const struct {
        const char* inputs;
        const char* named;  // null: compiles
    } rows[] = {
        {"in IB { int u[4]; };\n", "\"IB\" is or holds integers or doubles and must be flat"},
        {"struct S { float f; uvec2 u; };\nin IB { S s; } b;\n",
         "\"IB\" is or holds integers or doubles and must be flat"},
        {"in IB { flat int u[4]; float f; };\n", nullptr},
        {"struct S { float f; uvec2 u; };\nin IB { flat S s; } b;\n", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.inputs);
        Program p("", std::string("#version 150\n") + r.inputs + "out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        EXPECT_EQ(p.fsStatus, r.named ? 0u : 1u) << p.fsLog;
        if (r.named) {
            EXPECT_NE(p.fsLog.find(r.named), std::string::npos) << p.fsLog;
        }
    }
}

}  // namespace

namespace {

// GLSL ES 1.00 between its two stages: gl_FragCoord and gl_PointCoord may
// be invariant only where the vertex stage makes gl_Position and
// gl_PointSize invariant; a uniform whose precisions differ between the
// stages fails only where both stages use it.
TEST(GlslFrontEndErrors, EsOneInvarianceAndUniformPrecisionAcrossStages) {
    const char* const position = "void main() { gl_Position = vec4(0.0); gl_PointSize = 1.0; }\n";
    const struct {
        const char* what;
        std::string vertex, fragment;
        const char* error;  // in the link log, or null where it links
    } rows[] = {
        {"gl_FragCoord alone invariant", position,
         "invariant gl_FragCoord;\nvoid main() { gl_FragColor = vec4(gl_FragCoord.x); }\n",
         "gl_FragCoord is declared invariant while the vertex stage's gl_Position is not"},
        {"gl_FragCoord and gl_Position invariant", std::string("invariant gl_Position;\n") + position,
         "invariant gl_FragCoord;\nvoid main() { gl_FragColor = vec4(gl_FragCoord.x); }\n", nullptr},
        {"gl_PointCoord alone invariant", position,
         "precision mediump float;\ninvariant gl_PointCoord;\n"
         "void main() { gl_FragColor = vec4(gl_PointCoord.x); }\n",
         "gl_PointCoord is declared invariant while the vertex stage's gl_PointSize is not"},
        {"gl_PointCoord and gl_PointSize invariant", std::string("invariant gl_PointSize;\n") + position,
         "precision mediump float;\ninvariant gl_PointCoord;\n"
         "void main() { gl_FragColor = vec4(gl_PointCoord.x); }\n",
         nullptr},
        {"a uniform of two precisions the vertex stage leaves unused",
         std::string("precision highp float;\nuniform float f;\n") + position,
         "precision mediump float;\nuniform float f;\nvoid main() { gl_FragColor = vec4(f); }\n", nullptr},
        {"a uniform of two precisions both use",
         "precision highp float;\nuniform float f;\nvoid main() { gl_Position = vec4(f); }\n",
         "precision mediump float;\nuniform float f;\nvoid main() { gl_FragColor = vec4(f); }\n", "Precision"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Program p(r.vertex, r.fragment, false, true);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        if (!r.error) {
            EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
            continue;
        }
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_NE(p.linkLog.find(r.error), std::string::npos) << p.linkLog;
    }
}

}  // namespace

namespace {

// Variables of one interface that alias a location must share a
// numerical type (float, integer or double): the link fails naming them,
// signed and unsigned integers alias. Fragment outputs of two base types at
// one location compile and fail the link, as glslang's overlaps do.
TEST(GlslFrontEndErrors, AliasedLocationsShareANumericalType) {
    const std::string header =
        "#version 140\n#extension GL_ARB_enhanced_layouts : require\n"
        "#extension GL_ARB_separate_shader_objects : require\n";
    auto vertex = [&](const char* second) {
        return header + "layout(location = 0) flat out ivec3 a;\nlayout(location = 0, component = 3) flat out " +
               second + " b;\nvoid main() { a = ivec3(0); b = " + second + "(1); gl_Position = vec4(0.0); }\n";
    };
    auto fragment = [&](const char* second) {
        return header +
               "out vec4 c;\nlayout(location = 0) flat in ivec3 a;\n"
               "layout(location = 0, component = 3) flat in " +
               second + " b;\nvoid main() { c = vec4(a, float(b)); }\n";
    };
    const struct {
        const char* second;
        bool links;
    } rows[] = {{"uint", true}, {"int", true}, {"float", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second);
        StagedProgram p({{kVertex, vertex(r.second)}, {kFragment, fragment(r.second)}});
        EXPECT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, r.links ? 1u : 0u) << p.linkLog;
        if (!r.links) {
            EXPECT_NE(p.linkLog.find("the vertex shader's \"a\" and \"b\" share a location with different numerical "
                                     "types"),
                      std::string::npos)
                << p.linkLog;
        }
    }
    const std::string outputs = header +
                                "layout(location = 0) out vec3 c;\nlayout(location = 0, component = 3) out int d;\n"
                                "void main() { c = vec3(1.0); d = 1; }\n";
    StagedProgram mixed({{kVertex, "#version 140\nvoid main() { gl_Position = vec4(0.0); }\n"}, {kFragment, outputs}});
    EXPECT_TRUE(mixed.compiled) << mixed.compileLog;
    EXPECT_EQ(mixed.linkStatus, 0u);
    EXPECT_NE(mixed.linkLog.find("fragment outputs sharing the same location"), std::string::npos) << mixed.linkLog;
    // A geometry stage's inputs are arrays of vertices: each takes the
    // locations of one vertex's value, so neighbours of two types do not
    // alias.
    StagedProgram geometry(
        {{kVertex,
          "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
          "layout(location = 0) out vec4 a;\nlayout(location = 1) flat out ivec4 b;\n"
          "void main() { a = vec4(0.0); b = ivec4(1); gl_Position = a; }\n"},
         {kGeometry,
          "#version 150\n#extension GL_ARB_separate_shader_objects : require\n"
          "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
          "layout(location = 0) in vec4 a[3];\nlayout(location = 1) flat in ivec4 b[3];\nout vec4 c;\n"
          "void main() { for (int i = 0; i < 3; ++i) { gl_Position = a[i]; c = vec4(b[i]); "
          "EmitVertex(); } }\n"},
         {kFragment, "#version 150\nin vec4 c;\nout vec4 d;\nvoid main() { d = c; }\n"}});
    EXPECT_TRUE(geometry.compiled) << geometry.compileLog;
    EXPECT_EQ(geometry.linkStatus, 1u) << geometry.linkLog;
}

}  // namespace

namespace {

// GLSL 1.10 to 1.30 vertex shaders must write gl_Position; from 1.40 on, and
// in GLSL ES, a program whose vertex stage leaves it unwritten links.
TEST(GlslFrontEndErrors, OldVertexStagesWriteThePosition) {
    const std::string old = "varying vec4 v;\nvoid main() { v = vec4(0.3); }\n";
    const std::string oldFragment = "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
    const struct {
        const char* what;
        std::string vertex, fragment;
        bool es, links;
    } rows[] = {
        {"1.10", old, oldFragment, false, false},
        {"1.20", "#version 120\n" + old, "#version 120\n" + oldFragment, false, false},
        {"1.30", "#version 130\nout vec4 v;\nvoid main() { v = vec4(0.3); }\n",
         "#version 130\nin vec4 v;\nvoid main() { gl_FragColor = v; }\n", false, false},
        {"1.40", "#version 140\nout vec4 v;\nvoid main() { v = vec4(0.3); }\n",
         "#version 140\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n", false, true},
        {"1.20, written", "#version 120\nvoid main() { gl_Position = vec4(0.3); }\n",
         "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, true},
        {"ES 1.00", "varying mediump vec4 v;\nvoid main() { v = vec4(0.3); }\n",
         "varying mediump vec4 v;\nvoid main() { gl_FragColor = v; }\n", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Program p(r.vertex, r.fragment, false, r.es);
        EXPECT_EQ(p.vsStatus, 1u) << p.vsLog;
        EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
        EXPECT_EQ(p.linkStatus, r.links ? 1u : 0u) << p.linkLog;
        if (!r.links) {
            EXPECT_NE(p.linkLog.find("the vertex shader does not write gl_Position"), std::string::npos) << p.linkLog;
        }
    }
}

}  // namespace

namespace {

// Before GLSL 4.20 a varying is invariant in both stages or in neither;
// "#pragma STDGL invariant(all)" makes every output of its shader
// invariant.
TEST(GlslFrontEndErrors, InvariantAllPragmaMakesTheOutputsInvariant) {
    const std::string fragment = "#version 120\ninvariant varying float v;\nvoid main() { gl_FragColor = vec4(v); }\n";
    const std::string body = "varying float v;\nvoid main() { v = 1.0; gl_Position = gl_Vertex; }\n";
    Program pragma("#version 120\n#pragma STDGL invariant(all)\n" + body, fragment);
    EXPECT_EQ(pragma.linkStatus, 1u) << pragma.linkLog;
    Program plain("#version 120\n" + body, fragment);
    EXPECT_EQ(plain.linkStatus, 0u);
    EXPECT_NE(plain.linkLog.find("\"v\" is invariant in only one of the vertex and fragment shaders"),
              std::string::npos)
        << plain.linkLog;
}

}  // namespace

// An image with a format is handed to a function whose parameter names
// none (GLSL gives parameters no format): the call compiles and links,
// and the checks of the declarations and calls around it still hold.
TEST(GlslFrontEndErrors, ImagesWithFormatsAreHandedToFunctions) {
    const std::string head =
        "#version 150\n#extension GL_ARB_shader_image_load_store : require\nout vec4 c;\n"
        "layout(rgba32f) coherent uniform image2D a;\nlayout(r32f) uniform image2D b;\n";
    const struct {
        const char* what;
        std::string fragment;
        const char* refusal;  // empty: compiles and links
    } rows[] = {
        {"two formats through one parameter, on two lines",
         head + "vec4 get(coherent image2D i) { return imageLoad(i, ivec2(0)); }\n"
                "void put(image2D i, vec4 v) { imageStore(i, ivec2(1), v); }\n"
                "void main() {\n  c = get(a);\n  put(b, c);\n  put(b, get(a));\n}\n",
         ""},
        {"a layout that keeps its binding",
         "#version 420\nout vec4 c;\nlayout(binding = 2, rgba8) uniform image2D a;\n"
         "vec4 get(image2D i) { return imageLoad(i, ivec2(0)); }\nvoid main() { c = get(a); }\n",
         ""},
        {"a write-only image declared after the calls",
         head + "void put(image2D i) { imageStore(i, ivec2(1), vec4(1.0)); }\n"
                "void main() { put(b); c = vec4(0.0); }\nwriteonly uniform image2D late;\n",
         ""},
        {"two formats on one image", head + "layout(rgba32f) layout(rgba32f) uniform image2D d;\nvoid main() {}\n",
         "ERROR: 0:6: 'format' : only one format qualifier may be given to an image variable"},
        {"two formats in one layout", head + "layout(rgba8,\n  r32f) uniform image2D d;\nvoid main() {}\n",
         "ERROR: 0:6: 'format' : only one format qualifier may be given to an image variable"},
        {"two formats in layouts parted from their lists by blanks",
         head + "layout \n (rgba32f) layout\t(r32f)\n uniform image2D d;\nvoid main() {}\n",
         "ERROR: 0:6: 'format' : only one format qualifier may be given to an image variable"},
        {"format names in the list of a word that ends in layout",
         head + "float nolayout(float rgba8, float r32f) { return rgba8 + r32f; }\n"
                "void main() { c = vec4(nolayout(1.0, 2.0)); }\n",
         ""},
        {"a memory qualifier dropped by the parameter", head + "void f(image2D i) {}\nvoid main() { f(b);\n  f(a); }\n",
         "ERROR: 0:8:"},
        {"restrict dropped by the parameter before GLSL 4.50",
         "#version 150\n#extension GL_ARB_shader_image_load_store : require\n"
         "layout(rgba32f) restrict uniform image2D r;\nvoid f(image2D i) {}\nvoid main() {\n  f(r);\n}\n",
         "ERROR: 0:6: 'restrict' : argument cannot drop memory qualifier"},
        {"restrict dropped by the parameter in GLSL 4.50",
         "#version 450\nlayout(rgba32f) restrict uniform image2D r;\nout vec4 c;\n"
         "vec4 f(image2D i) { return imageLoad(i, ivec2(0)); }\nvoid main() { c = f(r); }\n",
         ""},
        {"an image without a format declared after the calls",
         head + "void f(image2D i) {}\nvoid main() { f(b); }\nuniform image2D late;\n",
         "ERROR: 0:8: 'image variables not declared 'writeonly' and without a format layout qualifier'"},
        {"a format of another kind declared after the calls",
         head + "void f(image2D i) {}\nvoid main() { f(b); }\nlayout(rgba8) uniform uimage2D late;\n",
         "ERROR: 0:8: 'rgba8' : does not apply to unsigned integer images"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Program p("#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n", r.fragment);
        if (!*r.refusal) {
            EXPECT_EQ(p.fsStatus, 1u) << p.fsLog;
            EXPECT_EQ(p.linkStatus, 1u) << p.linkLog;
            EXPECT_FALSE(p.fragment.empty());
            continue;
        }
        EXPECT_EQ(p.fsStatus, 0u);
        EXPECT_EQ(p.linkStatus, 0u);
        EXPECT_NE(p.fsLog.find(r.refusal), std::string::npos) << p.fsLog;
    }
}
