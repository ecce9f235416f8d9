// The link information the front end fills for real programs: each record
// written out as one line, compared with the expected table.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/shader/program_link_info.h"
#include "glsl_frontend_fixture.h"

namespace {

using namespace glsltest;

std::string source(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/glsl/" + name);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string stages(const uint32_t* used) {
    std::string s;
    if (used[0]) s += "V";
    if (used[1]) s += "F";
    return s;
}

// "name type [array] components start-end @location kind stages"
std::vector<std::string> uniforms(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.uniformRecordCount; ++k) {
        const LinkedUniform& u = info.uniforms[k];
        const uint32_t s = u.stageUsed[0] ? 0 : 1;
        out.push_back(std::string(u.name) + " " + std::to_string(u.typeCode) +
                      (u.isArray ? "[" + std::to_string(u.arraySize) + "]" : "") + " c" +
                      std::to_string(u.stageStartComponent[s]) + "-" + std::to_string(u.stageEndComponent[s]) + " @" +
                      std::to_string(u.baseLocation) + " kind " + std::to_string(u.stateKind) + " " +
                      stages(u.stageUsed));
    }
    return out;
}

// "name type [array] slot @location stages"
std::vector<std::string> samplers(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.samplerCount; ++k) {
        const LinkedSampler& s = info.samplers[k];
        out.push_back(std::string(s.name) + " " + std::to_string(s.typeCode) +
                      (s.isArray ? "[" + std::to_string(s.arraySize) + "]" : "") + " slot " +
                      std::to_string(s.stageSlots[6 + (s.stageSlots[0] ? 0 : 1)]) + " @" +
                      std::to_string(s.baseLocation) + " " + stages(s.stageSlots));
    }
    return out;
}

// "name type kind/index @location"
std::vector<std::string> attributes(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.attributeCount; ++k) {
        const LinkedAttribute& a = info.attributes[k];
        out.push_back(std::string(a.name) + " " + std::to_string(a.typeCode) + " " + std::to_string(a.kind) + "/" +
                      std::to_string(a.index) + " @" + std::to_string(a.location));
    }
    return out;
}

// "name type register"
std::vector<std::string> varyings(const LinkedVaryingTable& t) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < t.count; ++k)
        out.push_back(std::string(t.entries[k].name) + " " + std::to_string(t.entries[k].typeCode) + " r" +
                      std::to_string(t.entries[k].index));
    return out;
}

// "name type @location"
std::vector<std::string> outputs(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.fragmentOutputCount; ++k) {
        const LinkedFragmentOutput& o = info.fragmentOutputs[k];
        out.push_back(std::string(o.name) + " " + std::to_string(o.typeCode) + " @" + std::to_string(o.location));
    }
    return out;
}

struct Expected {
    const char* name;
    bool core;
    std::vector<std::string> uniforms, samplers, attributes, vertexOutputs, fragmentInputs, outputs;
};

TEST(GlslFrontEndLinkInfo, RealProgramsFillTheExpectedTables) {
    const Expected rows[] = {
        {"v110_texture",
         false,
         {
             "mvp 14 c0-16 @0 kind 0 V",     // mat4: rows 0-3 of constant buffer 0
             "cutoff 8 c16-20 @2 kind 0 F",  // after the sampler's location
         },
         {"tex 39 slot 0 @1 F"},
         {"position 11 1/0 @0", "colour 11 1/1 @1", "uv 9 1/2 @2"},
         {"vColour 11 r1", "vUv 9 r2"},  // position is output 0
         {"vColour 11 r1", "vUv 9 r2"},
         {"gl_FragColor 11 @0"}},
        {"v120_structs",
         false,
         {
             "lights[0].direction 10 c0-4 @0 kind 0 V",
             "lights[0].colour 10 c4-8 @1 kind 0 V",
             "lights[1].direction 10 c8-12 @2 kind 0 V",
             "lights[1].colour 10 c12-16 @3 kind 0 V",
             "mvp 14 c16-32 @4 kind 0 V",
             "squash 17 c32-44 @5 kind 0 V",  // mat3x2: three columns
             "weights 8[3] c44-56 @6 kind 0 V",
         },
         {},
         {"position 10 1/0 @0", "normal 10 1/1 @1"},
         {"shade 10 r1", "flat2 9 r2"},
         {"shade 10 r1", "flat2 9 r2"},
         {"gl_FragColor 11 @0"}},
        {"v110_fixed",
         false,
         {
             // Built-in state after the program's own uniforms (none here).
             "gl_ModelViewProjectionMatrix 14 c0-16 @-1 kind 3 V",
             "gl_TextureMatrix 14[8] c16-144 @-1 kind 4 V",
             "gl_NormalMatrix 13 c144-156 @-1 kind 5 V",
         },
         {"tex 39 slot 0 @0 F", "depth 45 slot 1 @1 F"},
         {
             "gl_Vertex 11 0/0 @0",  // kind, index in the kind, the legacy array
             "gl_Color 11 2/0 @2",
             "gl_MultiTexCoord0 11 4/0 @8",
             "gl_Normal 10 3/0 @1",
         },
         // The built-in varyings in the order the vertex shader first names
         // them; gl_FrontColor is the fragment shader's gl_Color.
         {"gl_TexCoord 11 r1", "gl_Color 11 r2"},
         {"gl_TexCoord 11 r1", "gl_Color 11 r2"},
         {"gl_FragColor 11 @0"}},
        {"v330_outputs",
         true,
         {
             "model 14 c0-16 @0 kind 0 V",
             "viewProjection 14 c16-32 @1 kind 0 V",
         },
         {"albedo 39 slot 0 @2 F"},
         {"position 10 1/2 @2", "uv 9 1/0 @0"},  // declared locations
         {"vUv 9 r1", "world 10 r2"},
         {"vUv 9 r1", "world 10 r2"},
         {"colour 11 @0", "position 11 @1", "normal 11 @2"}},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        ProgramLinkInfo info{};
        Program p(source(std::string(e.name) + ".vert"), source(std::string(e.name) + ".frag"), e.core, false, &info);
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_EQ(uniforms(info), e.uniforms);
        EXPECT_EQ(samplers(info), e.samplers);
        EXPECT_EQ(attributes(info), e.attributes);
        EXPECT_EQ(varyings(info.vertexOutputs), e.vertexOutputs);
        EXPECT_EQ(varyings(info.fragmentInputs), e.fragmentInputs);
        EXPECT_EQ(outputs(info), e.outputs);
        // The binding query fills the same tables again.
        ProgramLinkInfo again{};
        EXPECT_TRUE(library().OGL_Compiler_GetBindingInfo(p.program, &again));
        EXPECT_EQ(uniforms(again), e.uniforms);
    }
}

}  // namespace
