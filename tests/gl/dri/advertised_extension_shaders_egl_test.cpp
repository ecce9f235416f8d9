// Every extension a context lists that has a name in the shading language
// is taken by that context's compiler: a shader of each stage the context
// has may require it at each version the context lists from the first one
// the extension allows, and sees its name defined; where the extension
// adds a shader form (a stage, a sampler or image type, a built-in, a
// layout) the shader uses it.
// A listed extension without a name in the language is refused, as any
// unknown name is, so that an extension the table below misses shows up.
#include <GL/glcorearb.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::glProcOf;

struct Gl {
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETSTRINGIPROC, glGetStringi);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GL_PROC(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLGETERRORPROC, glGetError);
};

enum Stage : uint8_t { kV = 1, kF = 2, kG = 4, kTc = 8, kTe = 16, kC = 32, kAll = 63 };

// A use of the extension's shader form in the stages given, in the
// versions from..until: declarations after the directive, statements in
// main().
struct Use {
    uint8_t stages;
    int from, until;
    const char* declarations;
    const char* statements;
};

// An extension with a name in the language: the first version whose
// shaders may enable it, and its uses.
struct Form {
    const char* name;
    int since;
    std::vector<Use> uses;
};

constexpr int kLast = 999;

const std::vector<Form>& desktopForms() {
    static const std::vector<Form> forms = {
        {"GL_AMD_conservative_depth", 110, {{kF, 130, kLast, "layout(depth_greater) out float gl_FragDepth;\n", ""}}},
        {"GL_AMD_shader_trinary_minmax",
         110,
         {{kAll, 110, kLast, "", "float m = min3(1.0, 2.0, 3.0) + max3(1.0, 2.0, 3.0) + mid3(1.0, 2.0, 3.0);\n"},
          {kAll, 130, kLast, "", "uint u = mid3(1u, 5u, 3u) + uint(max3(-1, 4, 2));\n"}}},
        {"GL_ARB_conservative_depth", 110, {{kF, 130, kLast, "layout(depth_less) out float gl_FragDepth;\n", ""}}},
        {"GL_ARB_arrays_of_arrays", 110, {{kAll, 120, kLast, "", "float a[2][3];\na[1][2] = 1.0;\n"}}},
        {"GL_ARB_blend_func_extended",
         110,
         {{kF, 130, kLast,
           "#extension GL_ARB_explicit_attrib_location : require\n"
           "layout(location = 0, index = 0) out vec4 c0;\nlayout(location = 0, index = 1) out vec4 c1;\n",
           "c0 = vec4(1.0);\nc1 = vec4(0.5);\n"}}},
        {"GL_ARB_compatibility", 110, {{kV, 140, 140, "", "vec4 v = gl_Vertex;\n"}}},
        {"GL_ARB_compute_shader", 110, {{kC, 140, kLast, "", "uvec3 id = gl_GlobalInvocationID;\n"}}},
        {"GL_ARB_ES3_1_compatibility",
         110,
         {{kF, 130, kLast, "", "bool h = gl_HelperInvocation;\n"},
          {kAll, 130, kLast, "",
           "int m = mix(1, 2, true) + gl_MaxSamples;\nbvec2 b = mix(bvec2(false), bvec2(true), bvec2(true, "
           "false));\n"}}},
        {"GL_ARB_cull_distance", 110, {{kF, 130, kLast, "", "float d = gl_CullDistance[0];\n"}}},
        {"GL_ARB_derivative_control", 110, {{kF, 110, kLast, "", "float d = dFdxCoarse(1.0) + dFdyFine(2.0);\n"}}},
        {"GL_ARB_draw_buffers", 110, {{kF, 110, 130, "", "gl_FragData[1] = vec4(1.0);\n"}}},
        {"GL_ARB_draw_instanced", 110, {{kV, 110, kLast, "", "int i = gl_InstanceIDARB;\n"}}},
        {"GL_EXT_draw_instanced", 110, {{kV, 110, kLast, "", "int i = gl_InstanceIDEXT;\n"}}},
        {"GL_ARB_enhanced_layouts",
         110,
         {{kV, 140, kLast,
           "#extension GL_ARB_separate_shader_objects : require\nlayout(location = 0, component = 2) out vec2 o;\n",
           "o = vec2(1.0);\n"}}},
        {"GL_ARB_explicit_attrib_location", 110, {{kV, 130, kLast, "layout(location = 1) in vec4 p;\n", ""}}},
        {"GL_ARB_explicit_uniform_location",
         110,
         {{kAll, 130, kLast,
           "#extension GL_ARB_explicit_attrib_location : require\nlayout(location = 3) uniform vec4 u;\n", ""}}},
        {"GL_ARB_fragment_coord_conventions",
         110,
         {{kF, 110, kLast, "layout(origin_upper_left) in vec4 gl_FragCoord;\n", "vec4 f = gl_FragCoord;\n"}}},
        {"GL_ARB_fragment_layer_viewport", 110, {{kF, 130, kLast, "", "int l = gl_Layer + gl_ViewportIndex;\n"}}},
        {"GL_ARB_geometry_shader4",
         110,
         {{kG, 110, 140, "", "gl_Position = gl_PositionIn[0] * float(gl_VerticesIn);\nEmitVertex();\n"}}},
        {"GL_EXT_geometry_shader4",
         110,
         {{kG, 110, 140, "", "gl_Position = gl_PositionIn[0] * float(gl_VerticesIn);\nEmitVertex();\n"}}},
        {"GL_ARB_gpu_shader5", 110, {{kAll, 150, kLast, "", "int b = bitCount(5) + findMSB(8);\n"}}},
        {"GL_ARB_gpu_shader_fp64", 110, {{kAll, 150, kLast, "", "double d = 1.0lf;\ndvec2 e = dvec2(d);\n"}}},
        {"GL_ARB_gpu_shader_int64", 110, {{kAll, 150, kLast, "", "int64_t i = 1l;\nu64vec2 u = u64vec2(2ul);\n"}}},
        {"GL_ARB_post_depth_coverage", 110, {{kF, 130, kLast, "layout(post_depth_coverage) in;\n", ""}}},
        {"GL_ARB_sample_shading", 110, {{kF, 130, kLast, "", "int s = gl_SampleID;\nvec2 p = gl_SamplePosition;\n"}}},
        {"GL_ARB_separate_shader_objects", 110, {{kV, 130, kLast, "layout(location = 2) out vec4 o;\n", ""}}},
        {"GL_ARB_shader_atomic_counters",
         110,
         {{kAll, 140, kLast, "layout(binding = 0) uniform atomic_uint c;\n", "uint n = atomicCounter(c);\n"}}},
        {"GL_ARB_shader_atomic_counter_ops",
         140,
         {{kAll, 140, kLast,
           "#extension GL_ARB_shader_atomic_counters : require\nlayout(binding = 0) uniform atomic_uint c;\n",
           "uint n = atomicCounterAddARB(c, 1u);\n"}}},
        {"GL_ARB_shader_draw_parameters",
         110,
         {{kV, 110, kLast, "", "int d = gl_DrawIDARB + gl_BaseVertexARB + gl_BaseInstanceARB;\n"}}},
        {"GL_ARB_shader_group_vote", 110, {{kAll, 130, kLast, "", "bool b = anyInvocationARB(true);\n"}}},
        {"GL_ARB_shader_image_load_store",
         110,
         {{kAll, 140, kLast, "layout(rgba8) uniform image2D img;\n", "vec4 t = imageLoad(img, ivec2(0));\n"}}},
        {"GL_ARB_shader_image_size",
         110,
         {{kAll, 140, kLast,
           "#extension GL_ARB_shader_image_load_store : require\nlayout(rgba8) uniform image2D img;\n",
           "ivec2 s = imageSize(img);\n"}}},
        {"GL_ARB_shader_precision", 110, {}},
        {"GL_ARB_shader_storage_buffer_object",
         110,
         {{kAll, 130, kLast, "buffer Blk { vec4 x; };\n", "vec4 t = x;\n"}}},
        {"GL_ARB_shader_subroutine",
         110,
         {{kAll, 130, kLast,
           "subroutine vec4 F();\nsubroutine(F) vec4 one() { return vec4(1.0); }\nsubroutine uniform F f;\n",
           "vec4 t = f();\n"}}},
        {"GL_ARB_shader_texture_image_samples",
         110,
         {{kAll, 150, kLast, "uniform sampler2DMS ms;\n", "int n = textureSamples(ms);\n"}}},
        {"GL_ARB_shader_texture_lod",
         110,
         {{kF, 110, 130, "uniform sampler2D s;\n", "vec4 t = texture2DLod(s, vec2(0.0), 0.0);\n"}}},
        {"GL_ARB_shader_viewport_layer_array",
         110,
         {{kV | kTe, 150, kLast, "", "gl_ViewportIndex = 1;\ngl_Layer = 1;\n"}}},
        {"GL_ARB_shading_language_420pack",
         110,
         {{kAll, 130, kLast, "layout(binding = 1) uniform sampler2D bs;\n", "float a[2] = { 1.0, 2.0 };\n"}}},
        {"GL_ARB_shading_language_packing", 110, {{kAll, 130, kLast, "", "uint u = packSnorm2x16(vec2(0.5));\n"}}},
        {"GL_ARB_tessellation_shader",
         110,
         {{kTc, 150, kLast, "", "gl_TessLevelOuter[0] = 1.0;\n"},
          {kTe, 150, kLast, "", "gl_Position = gl_in[0].gl_Position * gl_TessCoord.x;\n"}}},
        {"GL_ARB_texture_cube_map_array",
         110,
         {{kAll, 130, kLast, "uniform samplerCubeArray ca;\n", "vec4 t = textureLod(ca, vec4(0.0), 0.0);\n"}}},
        {"GL_ARB_texture_gather",
         110,
         {{kAll, 130, kLast, "uniform sampler2D s;\n", "vec4 t = textureGather(s, vec2(0.0));\n"}}},
        {"GL_ARB_texture_multisample",
         110,
         {{kAll, 130, kLast, "uniform sampler2DMS ms;\n", "vec4 t = texelFetch(ms, ivec2(0), 0);\n"}}},
        {"GL_ARB_texture_query_levels",
         110,
         {{kAll, 130, kLast, "uniform sampler2D s;\n", "int l = textureQueryLevels(s);\n"}}},
        {"GL_ARB_texture_query_lod",
         110,
         {{kF, 130, kLast, "uniform sampler2D s;\n", "vec2 l = textureQueryLOD(s, vec2(0.5));\n"}}},
        {"GL_ARB_texture_rectangle",
         110,
         {{kV | kF, 110, 130, "uniform sampler2DRect r;\n", "vec4 t = texture2DRect(r, vec2(0.0));\n"},
          {kAll, 140, kLast, "uniform sampler2DRect r;\n", "vec4 t = texture(r, vec2(0.0));\n"}}},
        {"GL_ARB_uniform_buffer_object", 110, {{kAll, 110, kLast, "uniform Blk { vec4 x; };\n", "vec4 t = x;\n"}}},
        {"GL_ARB_vertex_attrib_64bit",
         110,
         {{kV, 150, kLast, "#extension GL_ARB_gpu_shader_fp64 : require\nin dvec4 dv;\n", "dvec4 d = dv;\n"}}},
        {"GL_ARB_viewport_array", 110, {{kG, 150, kLast, "", "gl_ViewportIndex = 1;\n"}}},
        {"GL_EXT_gpu_shader4", 110, {{kV | kF, 110, 120, "", "unsigned int u = 1u;\nint m = 7 % 3;\n"}}},
        {"GL_EXT_shader_image_load_store",
         110,
         {{kAll, 130, kLast,
           "layout(size4x32) coherent volatile restrict uniform image2D f;\n"
           "layout(size1x32) uniform uimage2D u;\nlayout(size1x8) uniform iimage1D b;\n",
           "vec4 t = imageLoad(f, ivec2(0));\nimageStore(f, ivec2(1), t);\n"
           "uint n = imageAtomicAdd(u, ivec2(0), 1u);\nivec4 c = imageLoad(b, 0);\nmemoryBarrier();\n"}}},
        {"GL_EXT_shader_framebuffer_fetch",
         110,
         {{kF, 110, 120, "", "gl_FragColor = gl_LastFragData[0];\n"},
          {kF, 130, kLast, "inout vec4 fetched;\n", "fetched += vec4(0.5);\n"}}},
        {"GL_EXT_shader_framebuffer_fetch_non_coherent",
         110,
         {{kF, 110, 120, "layout(noncoherent) vec4 gl_LastFragData[gl_MaxDrawBuffers];\n",
           "gl_FragColor = gl_LastFragData[0];\n"},
          {kF, 130, kLast, "layout(noncoherent) inout vec4 fetched;\n", "fetched += vec4(0.5);\n"}}},
        {"GL_EXT_shader_integer_mix", 130, {{kAll, 130, kLast, "", "int m = mix(1, 2, true);\n"}}},
        {"GL_EXT_texture_array",
         110,
         {{kV | kF, 110, 120, "uniform sampler2DArray a;\n", "vec4 t = texture2DArray(a, vec3(0.0));\n"},
          {kAll, 130, kLast, "uniform sampler2DArray a;\n", "vec4 t = texture(a, vec3(0.0));\n"}}},
        {"GL_KHR_blend_equation_advanced", 110, {{kF, 150, kLast, "layout(blend_support_multiply) out;\n", ""}}},
    };
    return forms;
}

const std::vector<Form>& esForms() {
    static const std::vector<Form> forms = {
        {"GL_EXT_blend_func_extended", 100, {{kF, 100, 100, "", "gl_SecondaryFragColorEXT = vec4(1.0);\n"}}},
        {"GL_EXT_draw_buffers", 100, {{kF, 100, 100, "", "gl_FragData[1] = vec4(1.0);\n"}}},
        {"GL_EXT_draw_instanced", 100, {{kV, 100, kLast, "", "int i = gl_InstanceIDEXT;\n"}}},
        {"GL_EXT_frag_depth", 100, {{kF, 100, 100, "", "gl_FragDepthEXT = 0.5;\n"}}},
        {"GL_EXT_geometry_shader", 310, {{kG, 310, kLast, "", "gl_Position = gl_in[0].gl_Position;\nEmitVertex();\n"}}},
        {"GL_OES_geometry_shader", 310, {{kG, 310, kLast, "", "gl_Position = gl_in[0].gl_Position;\nEmitVertex();\n"}}},
        {"GL_EXT_geometry_point_size", 310, {{kG, 310, kLast, "", "gl_PointSize = 2.0;\nEmitVertex();\n"}}},
        {"GL_EXT_tessellation_shader",
         310,
         {{kTc, 310, kLast, "", "gl_TessLevelOuter[0] = 1.0;\n"},
          {kTe, 310, kLast, "", "gl_Position = gl_in[0].gl_Position * gl_TessCoord.x;\n"}}},
        {"GL_OES_tessellation_shader",
         310,
         {{kTc, 310, kLast, "", "gl_TessLevelOuter[0] = 1.0;\n"},
          {kTe, 310, kLast, "", "gl_Position = gl_in[0].gl_Position * gl_TessCoord.x;\n"}}},
        {"GL_EXT_shader_framebuffer_fetch",
         100,
         {{kF, 100, 100, "", "gl_FragColor = gl_LastFragData[0];\n"},
          {kF, 300, kLast, "inout mediump vec4 fetched;\n", "fetched += vec4(0.5);\n"}}},
        {"GL_EXT_shader_framebuffer_fetch_non_coherent",
         100,
         {{kF, 100, 100, "layout(noncoherent) mediump vec4 gl_LastFragData[gl_MaxDrawBuffers];\n",
           "gl_FragColor = gl_LastFragData[0];\n"},
          {kF, 300, kLast, "layout(noncoherent) inout mediump vec4 fetched;\n", "fetched += vec4(0.5);\n"}}},
        {"GL_EXT_shader_integer_mix", 300, {{kAll, 300, kLast, "", "int m = mix(1, 2, true);\n"}}},
        {"GL_EXT_shadow_samplers",
         100,
         {{kF, 100, 100, "uniform lowp sampler2DShadow s;\n", "float d = shadow2DEXT(s, vec3(0.0));\n"}}},
        {"GL_EXT_texture_buffer",
         310,
         {{kAll, 310, kLast, "uniform highp samplerBuffer b;\n", "highp vec4 t = texelFetch(b, 0);\n"}}},
        {"GL_EXT_texture_cube_map_array",
         310,
         {{kAll, 310, kLast, "uniform highp samplerCubeArray ca;\n",
           "highp vec4 t = textureLod(ca, vec4(0.0), 0.0);\n"}}},
        {"GL_OES_texture_cube_map_array",
         310,
         {{kAll, 310, kLast, "uniform highp samplerCubeArray ca;\n",
           "highp vec4 t = textureLod(ca, vec4(0.0), 0.0);\n"}}},
        {"GL_OES_EGL_image_external",
         100,
         {{kF, 100, 100, "uniform samplerExternalOES e;\n", "vec4 t = texture2D(e, vec2(0.0));\n"}}},
        {"GL_OES_shader_image_atomic",
         310,
         {{kAll, 310, kLast, "layout(r32ui, binding = 0) uniform highp uimage2D img;\n",
           "uint n = imageAtomicAdd(img, ivec2(0), 1u);\n"}}},
        {"GL_OES_standard_derivatives", 100, {{kF, 100, 100, "", "float d = dFdx(1.0) + fwidth(2.0);\n"}}},
        {"GL_OES_texture_3D",
         100,
         {{kV, 100, 100, "uniform mediump sampler3D t3;\n", "vec4 t = texture3DLod(t3, vec3(0.0), 0.0);\n"},
          {kF, 100, 100, "uniform mediump sampler3D t3;\n", "vec4 t = texture3D(t3, vec3(0.0));\n"}}},
        {"GL_OES_texture_storage_multisample_2d_array",
         310,
         {{kAll, 310, kLast, "uniform highp sampler2DMSArray m;\n", "highp vec4 t = texelFetch(m, ivec3(0), 0);\n"}}},
        {"GL_OES_viewport_array", 310, {{kF, 310, kLast, "", "int v = gl_ViewportIndex;\n"}}},
    };
    return forms;
}

struct StageInfo {
    Stage stage;
    GLenum type;
    const char* what;
};
constexpr StageInfo kStages[] = {
    {kV, GL_VERTEX_SHADER, "vertex"},
    {kF, GL_FRAGMENT_SHADER, "fragment"},
    {kG, GL_GEOMETRY_SHADER, "geometry"},
    {kTc, GL_TESS_CONTROL_SHADER, "tessellation control"},
    {kTe, GL_TESS_EVALUATION_SHADER, "tessellation evaluation"},
    {kC, GL_COMPUTE_SHADER, "compute"},
};

class AdvertisedExtensionShaders : public dritest::EglSessionTest {
protected:
    std::set<std::string> listed() const {
        std::set<std::string> names;
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            names.insert(reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i)));
        return names;
    }
    // The desktop versions the context lists (GL_SHADING_LANGUAGE_VERSION).
    std::vector<int> desktopVersions() const {
        std::vector<int> versions;
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_SHADING_LANGUAGE_VERSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const std::string v = reinterpret_cast<const char*>(gl.glGetStringi(GL_SHADING_LANGUAGE_VERSION, i));
            if (!v.empty() && v.find("es") == std::string::npos && v != "100") versions.push_back(std::stoi(v));
        }
        return versions;
    }
    // "" when the text compiles, its log otherwise.
    std::string compile(GLenum type, const std::string& text) const {
        const GLuint s = gl.glCreateShader(type);
        const char* p = text.c_str();
        gl.glShaderSource(s, 1, &p, nullptr);
        gl.glCompileShader(s);
        GLint ok = 0;
        gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        std::string log;
        if (!ok) {
            char buffer[2048] = {};
            gl.glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
            log = std::string("refused: ") + buffer;
        }
        gl.glDeleteShader(s);
        return log;
    }

    // Each listed extension of the forms in each stage and version.
    void check(const std::vector<Form>& forms, const std::vector<int>& versions, bool es) {
        const std::set<std::string> names = listed();
        const auto has = [&](const char* n) { return names.count(n) != 0; };
        std::set<std::string> known;
        for (const Form& form : forms) {
            known.insert(form.name);
            if (!has(form.name)) continue;
            for (const int version : versions) {
                if (version < form.since) continue;
                for (const StageInfo& s : kStages) {
                    // The directive that brings the stage to a version
                    // whose core lacks it, where the context lists one.
                    std::string stageDirective;
                    const bool formStage = [&] {
                        for (const Use& u : form.uses)
                            if ((u.stages & s.stage) && version >= u.from && version <= u.until) return true;
                        return false;
                    }();
                    if (s.stage == kG) {
                        const bool core = es ? version >= 320 : version >= 150;
                        const bool geometry4 = !es && std::strstr(form.name, "geometry_shader4");
                        if (geometry4 && !core && !formStage) continue;
                        if (!core && !geometry4) {
                            if (!es || version < 310 || !has("GL_EXT_geometry_shader")) continue;
                            stageDirective = "GL_EXT_geometry_shader";
                        }
                    } else if (s.stage == kTc || s.stage == kTe) {
                        const bool core = es ? version >= 320 : version >= 400;
                        const char* ext = es ? "GL_EXT_tessellation_shader" : "GL_ARB_tessellation_shader";
                        if (!core) {
                            if (version < (es ? 310 : 150) || !has(ext)) continue;
                            stageDirective = ext;
                        }
                    } else if (s.stage == kC) {
                        const bool core = es ? version >= 310 : version >= 430;
                        if (!core) {
                            if (es || version < 140 || !has("GL_ARB_compute_shader")) continue;
                            stageDirective = "GL_ARB_compute_shader";
                        }
                    }
                    if (stageDirective == form.name) stageDirective.clear();
                    std::string text = "#version " + std::to_string(version) + (es && version > 100 ? " es\n" : "\n");
                    if (!stageDirective.empty()) text += "#extension " + stageDirective + " : require\n";
                    text += std::string("#extension ") + form.name + " : require\n#ifndef " + form.name +
                            "\n#error the name is not defined\n#endif\n";
                    std::string declarations, statements;
                    for (const Use& u : form.uses) {
                        if (!(u.stages & s.stage) || version < u.from || version > u.until) continue;
                        declarations += u.declarations;
                        statements += u.statements;
                    }
                    text += declarations;
                    if (es) text += "precision mediump float;\n";
                    const bool geometry4 = s.stage == kG && !es && version < 150;
                    if (s.stage == kG && !geometry4)
                        text += "layout(points) in;\nlayout(points, max_vertices = 1) out;\n";
                    if (s.stage == kTc) text += "layout(vertices = 1) out;\n";
                    if (s.stage == kTe) text += "layout(triangles) in;\n";
                    if (s.stage == kC) text += "layout(local_size_x = 1) in;\n";
                    text += "void main() {\n" + statements + "}\n";
                    EXPECT_EQ(compile(s.type, text), "")
                        << form.name << ", " << s.what << " shader, version " << version << ":\n"
                        << text;
                }
            }
        }
        // A listed name the language does not know is refused.
        const int version = es ? 320 : versions.front();
        for (const std::string& name : names) {
            if (known.count(name)) continue;
            const std::string text = "#version " + std::to_string(version) + (es ? " es\n" : "\n") + "#extension " +
                                     name + " : require\nvoid main() {}\n";
            EXPECT_NE(compile(GL_VERTEX_SHADER, text), "") << name << " is taken but not among the table's forms";
        }
    }

    Gl gl;
};

TEST_F(AdvertisedExtensionShaders, EveryStageAndVersionTakesTheListedExtensions) {
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        const std::vector<int> versions = desktopVersions();
        ASSERT_FALSE(versions.empty());
        check(desktopForms(), versions, false);
    }
    SCOPED_TRACE(dritest::kEglEs32.what);
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    check(esForms(), {100, 300, 310, 320}, true);
}

// An extension the context does not list is hidden from its shaders, though
// glslang knows it and the driver's table may hold it (the device's rules
// switch records off per context): its name is not defined, a directive that
// requires it fails the compile, one that enables, warns or disables it
// compiles with a warning. A listed one is defined and taken by every
// behaviour. `all` takes warn and disable, and neither require nor enable.
TEST_F(AdvertisedExtensionShaders, ExtensionsTheContextDoesNotListAreHidden) {
    struct Case {
        const dritest::EglApi* api;
        const char* name;
        bool listed;  // what the context is expected to list
        const char* behaviour;
        bool compiles;
        bool warns;
    };
    const Case kCases[] = {
        // A record of the driver's table that every context leaves off.
        {&dritest::kEglCore45, "GL_ARB_shader_bit_encoding", false, "require", false, false},
        {&dritest::kEglCore45, "GL_ARB_shader_bit_encoding", false, "enable", true, true},
        {&dritest::kEglCore45, "GL_ARB_shader_bit_encoding", false, "warn", true, true},
        {&dritest::kEglCore45, "GL_ARB_shader_bit_encoding", false, "disable", true, true},
        {&dritest::kEglCore45, "GL_ARB_shader_bit_encoding", false, nullptr, true, false},
        // One glslang knows and the table lacks.
        {&dritest::kEglCompat, "GL_ARB_shader_clock", false, "require", false, false},
        {&dritest::kEglCompat, "GL_ARB_shader_clock", false, "enable", true, true},
        {&dritest::kEglCompat, "GL_ARB_shader_clock", false, nullptr, true, false},
        // Listed ones.
        {&dritest::kEglCore45, "GL_ARB_shader_image_size", true, "require", true, false},
        {&dritest::kEglCore45, "GL_ARB_shader_image_size", true, "enable", true, false},
        {&dritest::kEglCore45, "GL_ARB_shader_image_size", true, "disable", true, false},
        {&dritest::kEglCore45, "GL_ARB_shader_image_size", true, nullptr, true, false},
        {&dritest::kEglCore45, "all", true, "warn", true, false},
        {&dritest::kEglCore45, "all", true, "require", false, false},
        {&dritest::kEglCore45, "all", true, "enable", false, false},
        // GL ES 3.2: the table's GL_OES_geometry_shader, which the device's
        // rules leave off beside the listed GL_EXT_geometry_shader.
        {&dritest::kEglEs32, "GL_OES_geometry_shader", false, "require", false, false},
        {&dritest::kEglEs32, "GL_OES_geometry_shader", false, "warn", true, true},
        {&dritest::kEglEs32, "GL_OES_geometry_shader", false, nullptr, true, false},
        {&dritest::kEglEs32, "GL_EXT_geometry_shader", true, "require", true, false},
        {&dritest::kEglEs32, "GL_EXT_geometry_shader", true, nullptr, true, false},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(session->makeCurrent(*c.api));
        const bool es = c.api == &dritest::kEglEs32;
        const std::string name = c.name;
        if (name != "all") {
            ASSERT_EQ(listed().count(name) != 0, c.listed) << name << " in " << c.api->what;
        }
        std::string text = es ? "#version 320 es\n" : "#version 450\n";
        if (c.behaviour) text += "#extension " + name + " : " + c.behaviour + "\n";
        if (name != "all")
            text += (c.listed ? "#ifndef " : "#ifdef ") + name + "\n#error " + name +
                    " defined: " + (c.listed ? "no" : "yes") + "\n#endif\n";
        text += "void main() {}\n";
        SCOPED_TRACE(std::string(c.api->what) + ":\n" + text);
        const GLuint s = gl.glCreateShader(GL_VERTEX_SHADER);
        const char* p = text.c_str();
        gl.glShaderSource(s, 1, &p, nullptr);
        gl.glCompileShader(s);
        GLint ok = 0;
        gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        char buffer[2048] = {};
        gl.glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
        gl.glDeleteShader(s);
        const std::string log = buffer;
        EXPECT_EQ(ok != 0, c.compiles) << log;
        // The compiler's reading of the context's list leaves the client's
        // error state as it was.
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        // The messages name the extension as the shader does.
        if (name != "all" && !c.listed && c.behaviour) {
            EXPECT_NE(log.find("extension not supported: " + name + "\n"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("WARNING") != std::string::npos, c.warns) << log;
    }
}

}  // namespace
