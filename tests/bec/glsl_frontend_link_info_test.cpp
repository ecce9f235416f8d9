// The link information the front end fills for real programs: each record
// written out as one line, compared with the expected table.
#include "platform/testsupport/build_paths.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

// "name type kind/index @location rN", N the location value: the input
// register the driver fetches the attribute into
std::vector<std::string> attributes(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.attributeCount; ++k) {
        const LinkedAttribute& a = info.attributes[k];
        out.push_back(std::string(a.name) + " " + std::to_string(a.typeCode) + " " + std::to_string(a.kind) + "/" +
                      std::to_string(a.index) + " @" + std::to_string(a.location) + " r" +
                      std::to_string(a.locationValue));
    }
    return out;
}

// "name type register" for generic varyings (kind 1, the register as the
// index), "name type kind/index" for the built-in ones
// The built-ins the tables list for the resource queries alone (kind 64,
// no register) are left out: the program-query tests look at those.
std::vector<std::string> varyings(const LinkedVaryingTable& t) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < t.count; ++k) {
        const LinkedVarying& v = t.entries[k];
        if (v.kind == 64) continue;
        const std::string where =
            v.kind == 1 ? "r" + std::to_string(v.index) : std::to_string(v.kind) + "/" + std::to_string(v.index);
        out.push_back(std::string(v.name) + " " + std::to_string(v.typeCode) + " " + where);
    }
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
    bool core, es;
    std::vector<std::string> uniforms, samplers, attributes, vertexOutputs, fragmentInputs, outputs;
};

TEST(GlslFrontEndLinkInfo, RealProgramsFillTheExpectedTables) {
    const Expected rows[] = {
        {"v110_texture",
         false,
         false,
         {
             "mvp 14 c0-16 @0 kind 0 V",   // mat4: rows 0-3 of constant buffer 0
             "cutoff 8 c0-4 @2 kind 0 F",  // after the sampler's location
         },
         {"tex 39 slot 0 @1 F"},
         {"position 11 1/0 @0 r0", "colour 11 1/1 @1 r1", "uv 9 1/2 @2 r2"},
         {"vColour 11 r1", "vUv 9 r2"},  // position is output 0
         {"vColour 11 r1", "vUv 9 r2"},
         {"gl_FragColor 11 @0"}},
        {"v120_structs",
         false,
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
         {"position 10 1/0 @0 r0", "normal 10 1/1 @1 r1"},
         {"shade 10 r1", "flat2 9 r2"},
         {"shade 10 r1", "flat2 9 r2"},
         {"gl_FragColor 11 @0"}},
        {"v110_fixed",
         false,
         false,
         {
             // Built-in state after the program's own uniforms (none here).
             "gl_ModelViewProjectionMatrix 14 c0-16 @-1 kind 3 V",
             "gl_TextureMatrix 14[8] c16-144 @-1 kind 4 V",
             "gl_NormalMatrix 13 c144-156 @-1 kind 5 V",
         },
         {"tex 39 slot 0 @0 F", "depth 45 slot 1 @1 F"},
         {
             "gl_Vertex 11 0/0 @0 r0",  // kind, index in the kind, the legacy array, the register
             "gl_Color 11 6/0 @2 r2",
             "gl_MultiTexCoord0 11 4/0 @8 r3",
             "gl_Normal 10 2/0 @1 r1",
         },
         // The built-in varyings in the order the vertex shader first names
         // them, by kind and index (the unit, the colour); the vertex
         // shader's gl_FrontColor is the fragment shader's gl_Color.
         {"gl_TexCoord 11 4/0", "gl_FrontColor 11 6/0"},
         {"gl_TexCoord 11 4/0", "gl_Color 11 6/0"},
         {"gl_FragColor 11 @0"}},
        {"v330_outputs",
         true,
         false,
         {
             "model 14 c0-16 @0 kind 0 V",
             "viewProjection 14 c16-32 @1 kind 0 V",
         },
         {"albedo 39 slot 0 @2 F"},
         {"position 10 1/2 @2 r1", "uv 9 1/0 @0 r0"},  // declared locations
         {"vUv 9 r1", "world 10 r2"},
         {"vUv 9 r1", "world 10 r2"},
         {"colour 11 @0", "position 11 @1", "normal 11 @2"}},
        {"v130_integers",
         false,
         false,
         {
             "mvp 14 c0-16 @0 kind 0 V",
             "base 0 c16-20 @1 kind 0 V",   // int
             "mask 21 c20-24 @2 kind 0 V",  // uint
         },
         {"tex 39 slot 0 @3 F"},
         {"position 11 1/0 @0 r0", "id 0 1/1 @1 r1"},
         {"vId 0 r1", "vBits 21 r2", "vScale 8 r3"},  // flat integers keep their types
         {"vId 0 r1", "vBits 21 r2", "vScale 8 r3"},
         {"colour 11 @0"}},
        {"v140_cube",
         false,
         false,
         {"mvp 14 c0-16 @0 kind 0 V"},
         {"env 41 slot 0 @1 F", "ramp 38 slot 1 @2 F"},  // cube, then 1D
         {"position 11 1/0 @0 r0", "normal 10 1/1 @1 r1"},
         {"dir 10 r1", "level 8 r2"},
         {"dir 10 r1", "level 8 r2"},
         {"colour 11 @0"}},
        {"v150_arrays",
         false,
         false,
         {
             "mvp 14 c0-16 @0 kind 0 V",
             "offsets 11[4] c16-32 @1 kind 0 V",  // four rows, locations 1-4
             "count 0 c32-36 @5 kind 0 V",
             "viewport 9 c0-4 @7 kind 0 F",  // after the sampler's location 6
         },
         {"layers 47 slot 0 @6 F"},
         {"position 11 1/0 @0 r0"},
         {"uvw 10 r1"},
         {"uvw 10 r1"},  // gl_FragCoord and gl_FrontFacing are system values
         {"colour 11 @0"}},
        {"v400_functions",
         false,
         false,
         {
             "mvp 14 c0-16 @0 kind 0 V",
             "lightMatrix 14 c16-32 @1 kind 0 V",
             "bias 8 c0-4 @3 kind 0 F",
         },
         {"shadowMap 45 slot 0 @2 F"},
         {"position 11 1/0 @0 r0"},
         {"shadowCoord 11 r1"},  // written through an out parameter
         {"shadowCoord 11 r1"},
         {"colour 11 @0"}},
        {"v410_fetch",
         true,
         false,
         {"mvp 14 c0-16 @0 kind 0 V"},
         {"heights 39 slot 0 @1 V", "volume 40 slot 0 @2 F"},  // each stage numbers its own from 0
         {"grid 9 1/0 @0 r0"},
         {"uvw 10 r1"},
         {"uvw 10 r1"},
         {"colour 11 @0"}},
        {"v420_matrices",
         false,
         false,
         {
             "bones 14[8] c0-128 @0 kind 0 V",  // 32 rows, locations 0-7
             "normalMatrix 13 c128-140 @8 kind 0 V",
         },
         {},
         {"position 11 1/0 @0 r0", "normal 10 1/1 @1 r1", "bone 0 1/2 @2 r2"},
         {"n 10 r1"},
         {"n 10 r1"},
         {"colour 11 @0"}},
        {"v430_local_arrays",
         true,
         false,
         {"mvp 14 c0-16 @0 kind 0 V", "pick 0 c16-20 @1 kind 0 V"},
         {},
         {"position 11 1/0 @0 r0"},
         {"weight 8 r1"},
         {"weight 8 r1"},
         {"colour 11 @0"}},
        {"v440_builtins",
         false,
         false,
         {"mvp 14 c0-16 @0 kind 0 V"},
         {},
         {"position 11 1/0 @0 r0"},
         {"v 11 r1"},
         {"v 11 r1"},
         {"colour 11 @0"}},
        {"v450_core",
         true,
         false,
         {
             "transform.model 14 c0-16 @0 kind 0 V",  // a struct: one record per member
             "transform.tint 11 c16-20 @1 kind 0 V",
             "viewProjection 14 c20-36 @2 kind 0 V",
         },
         {},
         {"position 10 1/0 @0 r0"},
         {"tint 11 r1"},
         {"tint 11 r1"},
         {"colour 11 @0"}},
        {"v450_compatibility",
         false,
         false,
         {
             "scale 11 c0-4 @0 kind 0 V", "lift 8[2] c4-12 @1 kind 0 V",
             "gl_ModelViewProjectionMatrix 14 c12-28 @-1 kind 3 V",  // built-in state last
         },
         {"tex 39 slot 0 @3 F"},
         // The built-in inputs in glslang's order, beside a generic input
         // at its declared location.
         {"gl_Color 11 6/0 @2 r2", "gl_Vertex 11 0/0 @0 r1", "extra 11 1/3 @3 r0"},
         // The built-in output block's colours and coordinates are varyings
         // only where the shader writes them.
         {"tint 11 r1"},
         {"tint 11 r1"},
         {"gl_FragColor 11 @0"}},
        {"es100",
         false,
         true,
         {"mvp 14 c0-16 @0 kind 0 V"},
         {"tex 39 slot 0 @1 F"},
         {"position 11 1/0 @0 r0", "uv 9 1/1 @1 r1"},
         {"vUv 9 r1"},
         {"vUv 9 r1"},
         {"gl_FragColor 11 @0"}},
        {"es300",
         false,
         true,
         {
             "material.colour 11 c0-4 @0 kind 0 V",
             "material.gloss 8 c4-8 @1 kind 0 V",
             "mvp 14 c8-24 @2 kind 0 V",
         },
         {"tex 39 slot 0 @3 F"},
         {"position 11 1/0 @0 r0"},
         {"tint 11 r1", "index 0 r2"},
         {"tint 11 r1", "index 0 r2"},
         {"colour 11 @0"}},
        {"es320",
         false,
         true,
         {"mvp 14 c0-16 @0 kind 0 V"},
         {"layers 47 slot 0 @1 F"},
         {"position 11 1/0 @0 r0"},
         {"uvw 10 r1"},
         {"uvw 10 r1"},
         {"colour 11 @0", "bright 11 @1"}},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        ProgramLinkInfo info{};
        Program p(source(std::string(e.name) + ".vert"), source(std::string(e.name) + ".frag"), e.core, e.es, &info);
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

namespace {

std::string stagesOf(const uint32_t* used) {
    static const char kLetters[] = "VFCGTE";  // the driver's stage order
    std::string s;
    for (int k = 0; k < kLinkStageCount; ++k)
        if (used[k]) s += kLetters[k];
    return s;
}

// The program stays linked while its link information is read.
std::unique_ptr<StagedProgram> program(const std::vector<std::pair<uint32_t, std::string>>& files,
                                       ProgramLinkInfo* info) {
    std::vector<std::pair<uint32_t, std::string>> sources;
    for (auto& [stage, file] : files) sources.push_back({stage, source(file)});
    return std::make_unique<StagedProgram>(sources, info);
}

// "block size binding=b [instance] stages: members"
std::vector<std::string> uniformBlocks(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.uniformBlockCount; ++k) {
        const LinkedUniformBlock& b = info.uniformBlocks[k];
        std::string line =
            std::string(b.name) + " " + std::to_string(b.dataSize) + " binding=" + std::to_string(b.binding) +
            (b.instanceName ? std::string(" ") + b.instanceName : "") + " " + stagesOf(b.stageUsed) + ":";
        for (uint32_t m = 0; m < b.activeVariableCount; ++m) line += " " + std::to_string(b.activeVariables[m]);
        out.push_back(line);
    }
    return out;
}

// "name type[size] +offset array/matrix strides [row] block"; default-block
// uniforms are left out.
std::vector<std::string> blockMembers(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.uniformRecordCount; ++k) {
        const LinkedUniform& u = info.uniforms[k];
        if (u.blockIndex < 0) continue;
        out.push_back(std::to_string(k) + " " + u.name + " " + std::to_string(u.typeCode) +
                      (u.isArray ? "[" + std::to_string(u.arraySize) + "]" : "") + " +" + std::to_string(u.offset) +
                      " " + std::to_string(u.arrayStride) + "/" + std::to_string(u.matrixStride) +
                      (u.rowMajor ? " row" : "") + " b" + std::to_string(u.blockIndex));
    }
    return out;
}

// "block size binding=b view v [array n] stages: members"
std::vector<std::string> storageBlocks(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.storageBlockCount; ++k) {
        const LinkedStorageBlock& b = info.storageBlocks[k];
        std::string line = std::string(b.name) + " " + std::to_string(b.dataSize) +
                           " binding=" + std::to_string(b.binding) + " view " + std::to_string(b.slotBase) +
                           (b.isArray ? " array " + std::to_string(b.arraySize) : "") + " " + stagesOf(b.stageUsed) +
                           ":";
        for (uint32_t m = 0; m < b.activeVariableCount; ++m) line += " " + std::to_string(b.activeVariables[m]);
        out.push_back(line);
    }
    return out;
}

// "name type[size] +offset stride top-level size/stride block"
std::vector<std::string> bufferVariables(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.bufferVariableCount; ++k) {
        const LinkedBufferVariable& v = info.bufferVariables[k];
        out.push_back(std::string(v.name) + " " + std::to_string(v.typeCode) + "[" + std::to_string(v.arraySize) +
                      "] +" + std::to_string(v.offset) + " " + std::to_string(v.arrayStride) + " top " +
                      std::to_string(v.topLevelArraySize) + "/" + std::to_string(v.topLevelArrayStride) + " b" +
                      std::to_string(v.blockIndex));
    }
    return out;
}

// Counters "name +offset buffer" and buffers "binding=b size view stages: counters"
std::vector<std::string> atomics(const ProgramLinkInfo& info) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < info.atomicCounterCount; ++k) {
        const LinkedAtomicCounter& c = info.atomicCounters[k];
        out.push_back(std::string(c.name) + " +" + std::to_string(c.offset) + " buffer " +
                      std::to_string(c.bufferIndex) + " " + stagesOf(c.stageUsed));
    }
    for (uint32_t k = 0; k < info.atomicBufferCount; ++k) {
        const LinkedAtomicCounterBuffer& b = info.atomicBuffers[k];
        std::string line = "binding=" + std::to_string(b.binding) + " " + std::to_string(b.dataSize) + " view " +
                           std::to_string(b.slotBase) + " " + stagesOf(b.stageUsed) + ":";
        for (uint32_t m = 0; m < b.activeVariableCount; ++m) line += " " + std::to_string(b.activeVariables[m]);
        out.push_back(line);
    }
    return out;
}

// The offsets, strides and block sizes below are glslang's reflection of
// the same sources ("glslangValidator -q -l v430_blocks.vert
// v430_blocks.frag" in tests/bec/glsl/), with two differences GL asks for:
// a block's size is rounded up to its alignment (glslang reports 232 for
// Transform and 24 for Colours), and element k of an array of blocks
// declared with binding b takes binding b + k (glslang reports 5 for both
// Palette elements).
TEST(GlslFrontEndLinkInfo, BlocksFillTheirTables) {
    ProgramLinkInfo info{};
    auto p = program({{kVertex, "v430_blocks.vert"}, {kFragment, "v430_blocks.frag"}}, &info);
    ASSERT_EQ(p->linkStatus, 1u) << p->compileLog << p->linkLog;
    EXPECT_EQ(uniformBlocks(info), (std::vector<std::string>{
                                       "Transform 240 binding=2 transform V: 1 2 3 4 5 6 7 8 9 10",
                                       "Colours 32 binding=-1 VF: 11 12",  // shared: std140 rules
                                       "Palette[0] 16 binding=5 palettes V: 13",
                                       "Palette[1] 16 binding=6 palettes V: 13",
                                   }));
    EXPECT_EQ(blockMembers(info), (std::vector<std::string>{
                                      "1 Transform.modelView 14 +0 0/16 b0",
                                      "2 Transform.normalMatrix 13 +64 0/16 row b0",  // three rows of 16 bytes
                                      "3 Transform.scale 8[3] +112 16/0 b0",
                                      "4 Transform.lights[0].direction 10 +160 0/0 b0",
                                      "5 Transform.lights[0].intensity 8 +172 0/0 b0",
                                      "6 Transform.lights[0].range 9 +176 0/0 b0",
                                      "7 Transform.lights[1].direction 10 +192 0/0 b0",  // a 32-byte stride
                                      "8 Transform.lights[1].intensity 8 +204 0/0 b0",
                                      "9 Transform.lights[1].range 9 +208 0/0 b0",
                                      "10 Transform.offset 9 +224 0/0 b0",
                                      "11 tint 11 +0 0/0 b1",  // no instance name: no prefix
                                      "12 cell 1 +16 0/0 b1",
                                      "13 Palette.entry 11 +0 0/0 b2",
                                  }));
    EXPECT_EQ(info.uniformCount, 14u);  // pick and the block members
    EXPECT_EQ(info.blockMaxActiveVariables, 10u);
    EXPECT_EQ(storageBlocks(info), (std::vector<std::string>{"Histogram 48 binding=3 view 0 F: 0 1 2"}));
    EXPECT_EQ(bufferVariables(info), (std::vector<std::string>{
                                         "total 21[1] +0 0 top 1/0 b0",
                                         "pairs 9[4] +8 8 top 4/8 b0",   // std430: vec2 elements 8 bytes apart
                                         "bins 21[0] +40 4 top 0/4 b0",  // unsized
                                     }));
}

// Each element of an array of arrays of blocks is a block of its own, named
// with all its indices, the last running fastest; bindings follow the same
// order. An array of arrays of samplers is a uniform for each innermost array.
TEST(GlslFrontEndLinkInfo, ArraysOfArraysOfBlocksTakeOneBlockAnElement) {
    ProgramLinkInfo info{};
    StagedProgram p({{kVertex, "#version 430\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n"},
                     {kFragment,
                      "#version 430\nlayout(binding = 2) uniform Cells { vec4 c[2]; } cell[2][3];\n"
                      "uniform sampler2D tex[2][3];\n"
                      "uniform int n;\nout vec4 colour;\n"
                      "void main() { colour = cell[n][2].c[1] + cell[1][n].c[0] + texture(tex[1][2], vec2(0.5)); }\n"}},
                    &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    EXPECT_EQ(uniformBlocks(info), (std::vector<std::string>{
                                       "Cells[0][0] 32 binding=2 cell F: 1",
                                       "Cells[0][1] 32 binding=3 cell F: 1",
                                       "Cells[0][2] 32 binding=4 cell F: 1",
                                       "Cells[1][0] 32 binding=5 cell F: 1",
                                       "Cells[1][1] 32 binding=6 cell F: 1",
                                       "Cells[1][2] 32 binding=7 cell F: 1",
                                   }));
    // Samplers likewise: one uniform for each innermost array, their slots
    // one after another.
    const std::vector<std::string> tex = samplers(info);
    ASSERT_EQ(tex.size(), 2u);
    EXPECT_EQ(tex[0].substr(0, tex[0].find(" @")), "tex[0] 39[3] slot 0");
    EXPECT_EQ(tex[1].substr(0, tex[1].find(" @")), "tex[1] 39[3] slot 3");
    EXPECT_FALSE(p.streams[1].empty());
}

// An array of storage blocks is a block an element as well, each named
// with its indices and bound at the next binding, each of its own view; the
// elements share their members' buffer variables.
TEST(GlslFrontEndLinkInfo, ArraysOfStorageBlocksTakeOneBlockAnElement) {
    ProgramLinkInfo info{};
    StagedProgram p({{kVertex, "#version 430\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n"},
                     {kFragment,
                      "#version 430\nlayout(binding = 1) buffer Cells { vec4 a; float b[]; } cell[3];\n"
                      "buffer Plain { vec4 p; };\n"
                      "out vec4 colour;\n"
                      "void main() { colour = cell[2].a + p + vec4(cell[0].b[1]); }\n"}},
                    &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    EXPECT_EQ(storageBlocks(info), (std::vector<std::string>{
                                       "Cells[0] 32 binding=1 view 0 F: 0 1",
                                       "Cells[1] 32 binding=2 view 1 F: 0 1",
                                       "Cells[2] 32 binding=3 view 2 F: 0 1",
                                       "Plain 16 binding=-1 view 3 F: 2",
                                   }));
    EXPECT_EQ(bufferVariables(info), (std::vector<std::string>{
                                         "Cells.a 11[1] +0 0 top 1/0 b0",
                                         "Cells.b 8[0] +16 16 top 0/16 b0",  // std140: 16 bytes apart
                                         "p 11[1] +0 0 top 1/0 b3",
                                     }));
    EXPECT_FALSE(p.streams[1].empty());
}

// Vertex inputs may alias a location with any types; each reports the
// component it starts at, as fragment outputs do.
TEST(GlslFrontEndLinkInfo, AttributesReportTheirComponents) {
    ProgramLinkInfo info{};
    StagedProgram p({{kVertex,
                      "#version 150\n#extension GL_ARB_enhanced_layouts : require\n"
                      "#extension GL_ARB_explicit_attrib_location : require\n"
                      "layout(location = 0) in ivec3 a[2];\nlayout(location = 0, component = 3) in float b[2];\n"
                      "uniform int i;\n"
                      "void main() { gl_Position = i == 1 ? vec4(a[1], 1.0) : vec4(b[0]); }\n"},
                     {kFragment,
                      "#version 150\n#extension GL_ARB_enhanced_layouts : require\n"
                      "#extension GL_ARB_explicit_attrib_location : require\n"
                      "layout(location = 0) out vec2 d;\nlayout(location = 0, component = 2) out vec2 e;\n"
                      "void main() { d = vec2(0.0); e = vec2(1.0); }\n"}},
                    &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    std::vector<std::string> placed;
    for (uint32_t k = 0; k < info.attributeCount; ++k)
        placed.push_back(std::string(info.attributes[k].name) + " @" + std::to_string(info.attributes[k].location) +
                         "." + std::to_string(info.attributes[k].component));
    for (uint32_t k = 0; k < info.fragmentOutputCount; ++k)
        placed.push_back(std::string(info.fragmentOutputs[k].name) + " @" +
                         std::to_string(info.fragmentOutputs[k].location) + "." +
                         std::to_string(info.fragmentOutputs[k].component));
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::string>{"a @0.0", "b @0.3", "d @0.0", "e @0.2"}));
}

TEST(GlslFrontEndLinkInfo, ComputeAndGeometryFillTheirTables) {
    ProgramLinkInfo c{};
    auto compute = program({{kCompute, "c430_histogram.comp"}}, &c);
    ASSERT_EQ(compute->linkStatus, 1u) << compute->compileLog << compute->linkLog;
    EXPECT_EQ(c.computeLocalSize[0], 8u);
    EXPECT_EQ(c.computeLocalSize[1], 4u);
    EXPECT_EQ(c.computeLocalSize[2], 1u);
    EXPECT_EQ(storageBlocks(c), (std::vector<std::string>{
                                    "Input 4 binding=0 view 0 C: 0",  // one element of the unsized array
                                    "Output 68 binding=1 view 1 C: 1 2",
                                }));
    EXPECT_EQ(bufferVariables(c), (std::vector<std::string>{
                                      "values 8[0] +0 4 top 0/4 b0",
                                      "bins 21[16] +0 4 top 16/4 b1",
                                      "sum 8[1] +64 0 top 1/0 b1",
                                  }));
    // The counter buffers' views follow the storage blocks'.
    EXPECT_EQ(atomics(c), (std::vector<std::string>{"processed +4 buffer 0 C", "binding=0 8 view 2 C: 0"}));

    // Image uniforms: their views after the blocks' and the counters',
    // their locations among the uniforms'.
    ProgramLinkInfo i{};
    auto images = program({{kCompute, "c430_images.comp"}}, &i);
    ASSERT_EQ(images->linkStatus, 1u) << images->compileLog << images->linkLog;
    std::vector<std::string> imageLines;
    for (uint32_t k = 0; k < i.imageCount; ++k) {
        const LinkedImage& m = i.images[k];
        imageLines.push_back(std::string(m.name) + " " + std::to_string(m.typeCode) +
                             (m.isArray ? "[" + std::to_string(m.arraySize) + "]" : "") + " view " +
                             std::to_string(m.stageImageBase) + " @" + std::to_string(m.baseLocation) +
                             " binding=" + std::to_string(m.binding) + " " + stagesOf(m.stageUsed));
    }
    EXPECT_EQ(imageLines, (std::vector<std::string>{
                              "source 83 view 1 @0 binding=1 C",  // image2D
                              "target 83 view 2 @1 binding=2 C",
                              "counts 110 view 3 @2 binding=3 C",    // uimage2DArray
                              "signs 93[2] view 4 @3 binding=-1 C",  // iimage1D, views 4 and 5
                          }));
    EXPECT_EQ(storageBlocks(i), (std::vector<std::string>{"Totals 4 binding=0 view 0 C: 0"}));

    ProgramLinkInfo g{};
    auto geometry = program(
        {{kVertex, "g400_instances.vert"}, {kGeometry, "g400_instances.geom"}, {kFragment, "g400_instances.frag"}}, &g);
    ASSERT_EQ(geometry->linkStatus, 1u) << geometry->compileLog << geometry->linkLog;
    EXPECT_EQ(g.geometryPrimitive, 0x10);  // points in, a line strip out
    EXPECT_EQ(g.geometryMaxOutputVertices, 2u);
    EXPECT_EQ(g.geometryInvocations, 4u);
    EXPECT_EQ(varyings(g.vertexOutputs), std::vector<std::string>{});
    EXPECT_EQ(varyings(g.geometryOutputs), (std::vector<std::string>{"id 0 r1"}));
    EXPECT_EQ(varyings(g.fragmentInputs), (std::vector<std::string>{"id 0 r1"}));
    EXPECT_EQ(g.stageBufferDemand[1], 8u);  // the geometry outputs: two registers

    ProgramLinkInfo t{};
    auto triangles = program(
        {{kVertex, "g150_triangles.vert"}, {kGeometry, "g150_triangles.geom"}, {kFragment, "g150_triangles.frag"}}, &t);
    ASSERT_EQ(triangles->linkStatus, 1u) << triangles->compileLog << triangles->linkLog;
    EXPECT_EQ(t.geometryPrimitive, 0x27);  // triangles in, a triangle strip out
    EXPECT_EQ(t.geometryInvocations, 1u);
    EXPECT_EQ(varyings(t.vertexOutputs), (std::vector<std::string>{"normal 10 r1"}));
    EXPECT_EQ(varyings(t.geometryInputs), (std::vector<std::string>{"normal 10 r1"}));
    EXPECT_EQ(varyings(t.geometryOutputs), (std::vector<std::string>{"colour 11 r2"}));
    EXPECT_EQ(varyings(t.fragmentInputs), (std::vector<std::string>{"colour 11 r2"}));

    // Members of interface blocks are varyings by block and member name.
    ProgramLinkInfo b{};
    auto blocks =
        program({{kVertex, "g330_blocks.vert"}, {kGeometry, "g330_blocks.geom"}, {kFragment, "g330_blocks.frag"}}, &b);
    ASSERT_EQ(blocks->linkStatus, 1u) << blocks->compileLog << blocks->linkLog;
    EXPECT_EQ(varyings(b.vertexOutputs), (std::vector<std::string>{"Vertex.normal 10 r1", "Vertex.id 0 r2"}));
    EXPECT_EQ(varyings(b.geometryInputs), (std::vector<std::string>{"Vertex.normal 10 r1", "Vertex.id 0 r2"}));
    EXPECT_EQ(varyings(b.geometryOutputs), (std::vector<std::string>{"Fragment.colour 11 r3"}));
    EXPECT_EQ(varyings(b.fragmentInputs), (std::vector<std::string>{"Fragment.colour 11 r3"}));

    // An array of blocks: each element's members by element.
    ProgramLinkInfo a{};
    auto arrays = program({{kVertex, "v150_block_arrays.vert"}, {kFragment, "v150_block_arrays.frag"}}, &a);
    ASSERT_EQ(arrays->linkStatus, 1u) << arrays->compileLog << arrays->linkLog;
    const std::vector<std::string> elements{"Light[0].direction 10 r1", "Light[0].kind 0 r2",
                                            "Light[1].direction 10 r3", "Light[1].kind 0 r4"};
    EXPECT_EQ(varyings(a.vertexOutputs), elements);
    EXPECT_EQ(varyings(a.fragmentInputs), elements);

    // An array of arrays of blocks: the elements flattened, [1][0] the
    // fourth.
    ProgramLinkInfo n{};
    auto nested =
        program({{kVertex, "v150_block_arrays_of_arrays.vert"}, {kFragment, "v150_block_arrays_of_arrays.frag"}}, &n);
    ASSERT_EQ(nested->linkStatus, 1u) << nested->compileLog << nested->linkLog;
    std::vector<std::string> flattened;
    for (int k = 0; k < 6; ++k) {
        flattened.push_back("Ray[" + std::to_string(k) + "].direction 10 r" + std::to_string(2 * k + 1));
        flattened.push_back("Ray[" + std::to_string(k) + "].bounce 0 r" + std::to_string(2 * k + 2));
    }
    EXPECT_EQ(varyings(n.vertexOutputs), flattened);
    EXPECT_EQ(varyings(n.fragmentInputs), flattened);
}

// Tessellation: the control shader's output vertices, the evaluation
// shader's layout in the driver's codes, and the varying tables of both
// stages (per-vertex values one register set for each vertex; the patch
// outputs, the tessellation levels among them, are listed as kind 15 for
// the resource queries, with no register).
TEST(GlslFrontEndLinkInfo, TessellationFillsItsTables) {
    ProgramLinkInfo t{};
    auto patches = program({{kVertex, "t400_patches.vert"},
                            {kTessControl, "t400_patches.tesc"},
                            {kTessEvaluation, "t400_patches.tese"},
                            {kFragment, "t400_patches.frag"}},
                           &t);
    ASSERT_EQ(patches->linkStatus, 1u) << patches->compileLog << patches->linkLog;
    EXPECT_EQ(t.tessControlOutputVertices, 3u);
    EXPECT_EQ(t.tessellation, 2 | 2 << 2 | 1 << 4);  // triangles, fractional odd, clockwise
    EXPECT_EQ(varyings(t.vertexOutputs), (std::vector<std::string>{"normal 10 r1"}));
    EXPECT_EQ(varyings(t.tessControlInputs), (std::vector<std::string>{"normal 10 r1"}));
    EXPECT_EQ(varyings(t.tessControlOutputs),
              (std::vector<std::string>{"controlNormal 10 r2", "gl_TessLevelInner 8 15/0", "gl_TessLevelOuter 8 15/0",
                                        "centre 11 15/0"}));
    EXPECT_EQ(varyings(t.tessEvalInputs),
              (std::vector<std::string>{"controlNormal 10 r2", "gl_TessLevelOuter 8 15/0", "centre 11 15/0"}));
    EXPECT_EQ(varyings(t.tessEvalOutputs), (std::vector<std::string>{"colour 11 r3"}));
    EXPECT_EQ(varyings(t.fragmentInputs), (std::vector<std::string>{"colour 11 r3"}));
    EXPECT_EQ(t.stageBufferDemand[2], 12u);  // control points: registers 0-2
    EXPECT_EQ(t.stageBufferDemand[3], 16u);

    const struct {
        const char* layout;
        uint8_t code;
    } kLayouts[] = {
        {"quads, equal_spacing, point_mode", 1 | 1 << 2 | 2 << 4 | 1 << 6},
        {"isolines, fractional_even_spacing, ccw", 3 | 3 << 2 | 2 << 4},
        {"triangles", 2 | 1 << 2 | 2 << 4},  // equal spacing and counter-clockwise by default
    };
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.layout);
        const std::string tes = std::string("#version 400\nlayout(") + c.layout +
                                ") in;\nvoid main() { gl_Position = vec4(gl_TessCoord, 1.0); }\n";
        ProgramLinkInfo info{};
        StagedProgram p({{kTessEvaluation, tes}}, &info, true);  // an evaluation stage alone: separable
        ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
        EXPECT_EQ(info.tessellation, c.code);
        EXPECT_EQ(info.tessControlOutputVertices, 0u);
    }
}

// Built-in gl_PerVertex blocks that neither stage redeclares meet whatever
// members glslang's compatibility forms give them (the input block of a
// geometry shader that enables the tessellation extension holds
// gl_ClipVertex, an evaluation shader's output block does not); blocks of
// the program's own must still match.
TEST(GlslFrontEndLinkInfo, BuiltinBlocksOfTwoStagesNeedNotHaveTheSameMembers) {
    const std::string vs = "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const std::string tcs =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\nlayout(vertices = 3) out;\n"
        "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0); gl_TessLevelInner = float[2](1.0, 1.0); }\n";
    const std::string tes =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\nlayout(triangles) in;\n"
        "flat out ivec4 f[2];\n"
        "void main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x; f[0] = ivec4(1); f[1] = ivec4(2); }\n";
    const auto gs = [](const char* in) {
        return std::string(
                   "#version 150\n#extension GL_ARB_tessellation_shader : require\n"
                   "#extension GL_ARB_arrays_of_arrays : require\nlayout(triangles) in;\n"
                   "layout(triangle_strip, max_vertices = 3) out;\n") +
               in +
               "\nout vec4 c;\n"
               "void main() { for (int k = 0; k < 3; ++k) { gl_Position = gl_in[k].gl_Position;\n"
               "    c = vec4(f[k][1]); EmitVertex(); } }\n";
    };
    const std::string fs = "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    const struct {
        const char* in;
        uint32_t linked;
    } kCases[] = {
        {"flat in ivec4 f[3][2];", 1},
        {"flat in ivec4 f[3][3];", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        StagedProgram p(
            {{kVertex, vs}, {kTessControl, tcs}, {kTessEvaluation, tes}, {kGeometry, gs(c.in)}, {kFragment, fs}});
        ASSERT_TRUE(p.compiled) << p.compileLog;
        EXPECT_EQ(p.linkStatus, c.linked) << p.linkLog;
    }
}

}  // namespace

namespace {

// Declared uniform locations hold; the others take the lowest free ones,
// an array or a struct one location per element and member.
TEST(GlslFrontEndLinkInfo, DeclaredUniformLocationsHold) {
    ProgramLinkInfo info{};
    const char* vs =
        "#version 430\nlayout(location = 3) uniform vec4 a[2];\nuniform vec4 b;\nuniform vec4 c[2];\n"
        "layout(location = 0) uniform float d;\nstruct S { float x; vec2 y; };\nlayout(location = 7) uniform S s;\n"
        "void main() { gl_Position = a[1] + b + c[1] + vec4(d + s.x, s.y, 0.0); }\n";
    StagedProgram p({{kVertex, vs}, {kFragment, "#version 430\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    EXPECT_EQ(uniforms(info), (std::vector<std::string>{
                                  "a 11[2] c0-8 @3 kind 0 V",
                                  "b 11 c8-12 @1 kind 0 V",      // the lowest free location
                                  "c 11[2] c12-20 @5 kind 0 V",  // 1-2 would overlap a
                                  "d 8 c20-24 @0 kind 0 V",
                                  "s.x 8 c24-28 @7 kind 0 V",
                                  "s.y 9 c28-32 @8 kind 0 V",
                              }));
    // Two stages' uniforms on one location: glslang checks each shader
    // alone.
    StagedProgram clash(
        {{kVertex, "#version 430\nlayout(location = 1) uniform vec4 a[2];\nvoid main() { gl_Position = a[0]; }\n"},
         {kFragment, "#version 430\nlayout(location = 2) uniform vec4 b;\nout vec4 o;\nvoid main() { o = b; }\n"}});
    EXPECT_EQ(clash.linkStatus, 0u);
    EXPECT_NE(clash.linkLog.find("uniform \"b\" takes location 2, which another uniform has"), std::string::npos)
        << clash.linkLog;
}

// An array reports the elements up to the highest one any stage reads at
// a constant index; one read at a run-time index or whole reports all.
TEST(GlslFrontEndLinkInfo, ActiveArraysEndAtTheHighestElementRead) {
    ProgramLinkInfo info{};
    StagedProgram p({{kVertex,
                      "#version 130\nuniform vec4 a[10];\nuniform vec4 b[4];\nuniform float c[5];\nuniform int k;\n"
                      "void main() { gl_Position = a[2] + b[k] + vec4(c[1]); }\n"},
                     {kFragment,
                      "#version 130\nuniform vec4 a[10];\nuniform float c[5];\nfloat f(float x[5]) { return x[0]; }\n"
                      "void main() { gl_FragColor = a[6] + vec4(f(c)); }\n"}},
                    &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    std::vector<std::string> names;
    for (uint32_t u = 0; u < info.uniformRecordCount; ++u)
        names.push_back(std::string(info.uniforms[u].name) + "[" + std::to_string(info.uniforms[u].arraySize) + "]");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "a[7]",  // a[6] in the fragment stage
                         "b[4]",  // read at a run-time index
                         "c[5]",  // passed whole to a function
                         "k[1]",
                     }));

    // Arrays of structs, the built-in state's among them, list their
    // elements up to the highest one read; one read at a run-time index
    // lists them all.
    ProgramLinkInfo structs{};
    StagedProgram q({{kVertex,
                      "#version 120\nstruct S { vec4 x; float y; };\nuniform S s[4];\nuniform S t[3];\n"
                      "uniform int k;\n"
                      "void main() { gl_Position = s[1].x + t[k].x + gl_LightSource[0].diffuse\n"
                      "    + gl_FrontLightProduct[2].ambient; }\n"},
                     {kFragment, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"}},
                    &structs);
    ASSERT_EQ(q.linkStatus, 1u) << q.compileLog << q.linkLog;
    std::vector<std::string> listed;
    for (uint32_t u = 0; u < structs.uniformRecordCount; ++u) listed.push_back(structs.uniforms[u].name);
    std::sort(listed.begin(), listed.end());
    const std::vector<std::string> want = {
        "gl_FrontLightProduct[0].ambient",
        "gl_FrontLightProduct[0].diffuse",
        "gl_FrontLightProduct[0].specular",
        "gl_FrontLightProduct[1].ambient",
        "gl_FrontLightProduct[1].diffuse",
        "gl_FrontLightProduct[1].specular",
        "gl_FrontLightProduct[2].ambient",
        "gl_FrontLightProduct[2].diffuse",
        "gl_FrontLightProduct[2].specular",
        "k",
        "s[0].x",
        "s[0].y",
        "s[1].x",
        "s[1].y",
        "t[0].x",
        "t[0].y",
        "t[1].x",
        "t[1].y",
        "t[2].x",
        "t[2].y",
    };
    std::vector<std::string> lights, others;
    for (const std::string& n : listed) (n.rfind("gl_LightSource", 0) == 0 ? lights : others).push_back(n);
    EXPECT_EQ(others, want);
    // gl_LightSource[0] alone, each of its members.
    ASSERT_FALSE(lights.empty());
    for (const std::string& n : lights) EXPECT_EQ(n.rfind("gl_LightSource[0].", 0), 0u) << n;
}

// Double uniforms: two words a component (a column of three or four doubles
// takes two storage rows, but only its six or eight words count), and their
// initialisers as doubles, two words each, a column at a time.
TEST(GlslFrontEndLinkInfo, DoubleUniformsTakeTwoWordsAComponent) {
    ProgramLinkInfo info{};
    const char* vs =
        "#version 400\nuniform double d = 1.5lf;\nuniform dvec3 v[2] = dvec3[2](dvec3(1.0lf, 2.0lf, 3.0lf), "
        "dvec3(4.0lf));\nuniform dmat3x2 m = dmat3x2(1.0lf, 2.0lf, 3.0lf, 4.0lf, 5.0lf, 6.0lf);\nuniform dmat2x3 n;\n"
        "void main() { gl_Position = vec4(float(d + v[1].z + m[2].y + n[1].z)); }\n";
    StagedProgram p({{kVertex, vs}, {kFragment, "#version 400\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    const struct {
        const char* name;
        uint32_t words;
        std::vector<double> initial;
    } expected[] = {
        {"d", 2, {1.5}},
        {"v", 6, {1, 2, 3, 4, 4, 4}},
        {"m", 12, {1, 2, 3, 4, 5, 6}},
        {"n", 12, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const LinkedUniform* u = nullptr;
        for (uint32_t k = 0; k < info.uniformRecordCount; ++k)
            if (std::string(info.uniforms[k].name) == e.name) u = &info.uniforms[k];
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->wordsPerElement, e.words);
        if (e.initial.empty()) {
            EXPECT_EQ(u->initialValues, nullptr);
            continue;
        }
        ASSERT_NE(u->initialValues, nullptr);
        std::vector<double> got(e.initial.size());
        std::memcpy(got.data(), u->initialValues, 8 * got.size());
        EXPECT_EQ(got, e.initial);
    }
}

// A uniform declared with an initializer is active in the stages that
// declare it, read or not, with its initial values; one without an
// initializer that no code reads is not.
TEST(GlslFrontEndLinkInfo, UnreadUniformsWithInitializersStayActive) {
    ProgramLinkInfo info{};
    const char* fs =
        "#version 120\nuniform float unread = 5.5;\nuniform vec2 read = vec2(1.0, 2.0);\nuniform vec3 plain;\n"
        "uniform mat2 m = mat2(3.0);\nvoid main() { gl_FragColor = vec4(read, 0.0, 1.0); }\n";
    StagedProgram p({{kVertex, "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n"}, {kFragment, fs}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    const struct {
        const char* name;
        std::vector<float> initial;  // empty: not listed
    } expected[] = {{"unread", {5.5f}}, {"read", {1.0f, 2.0f}}, {"plain", {}}, {"m", {3.0f, 0.0f, 0.0f, 3.0f}}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const LinkedUniform* u = nullptr;
        for (uint32_t k = 0; k < info.uniformRecordCount; ++k)
            if (std::string(info.uniforms[k].name) == e.name) u = &info.uniforms[k];
        if (e.initial.empty()) {
            EXPECT_EQ(u, nullptr);
            continue;
        }
        ASSERT_NE(u, nullptr);
        ASSERT_NE(u->initialValues, nullptr);
        std::vector<float> got(e.initial.size());
        std::memcpy(got.data(), u->initialValues, 4 * got.size());
        EXPECT_EQ(got, e.initial);
    }
}

// A std140 or shared block no stage reads is active with all its members (a
// packed one is not); each stage numbers the constant buffers of the blocks
// it reads from 1, whatever the other stages read.
TEST(GlslFrontEndLinkInfo, UnreadStd140BlocksStayActiveAndStagesNumberTheirOwnBuffers) {
    ProgramLinkInfo info{};
    const char* vs =
        "#version 140\nin vec4 p;\nlayout(std140) uniform A { vec4 a; };\nlayout(std140) uniform B { vec4 b; };\n"
        "uniform Unread { float x; vec2 y; } unread;\nlayout(packed) uniform P { vec4 packedMember; };\n"
        "void main() { gl_Position = p + a + b; }\n";
    const char* fs =
        "#version 140\nout vec4 o;\nlayout(std140) uniform C { vec4 c; };\nlayout(std140) uniform B { vec4 b; };\n"
        "void main() { o = c + b; }\n";
    StagedProgram p({{kVertex, vs}, {kFragment, fs}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    std::vector<std::string> blocks;
    for (uint32_t k = 0; k < info.uniformBlockCount; ++k) {
        const LinkedUniformBlock& b = info.uniformBlocks[k];
        std::string line = std::string(b.name) + " " + stagesOf(b.stageUsed) + ":";
        for (uint32_t m = 0; m < b.activeVariableCount; ++m)
            line += std::string(" ") + info.uniforms[b.activeVariables[m]].name;
        ASSERT_NE(info.uniformBlockBanks, nullptr);
        for (int s = 0; s < 2; ++s)
            if (b.stageUsed[s]) line += " " + std::string(1, "VF"[s]) + std::to_string(info.uniformBlockBanks[k][s]);
        blocks.push_back(line);
    }
    EXPECT_EQ(blocks,
              (std::vector<std::string>{"A V: a V1", "B VF: b V2 F1", "Unread : Unread.x Unread.y", "C F: c F2"}));
}

// Double attributes: a dvec3 or dvec4 takes one location (a column of a
// double matrix one a column) but two input registers; double varyings of a
// geometry program link.
TEST(GlslFrontEndLinkInfo, DoubleAttributesTakeALocationAColumn) {
    ProgramLinkInfo info{};
    const char* vs =
        "#version 410\nlayout(location = 0) in dvec3 a;\nlayout(location = 1) in dvec4 b;\nin dmat2x3 m;\n"
        "in double d;\nvoid main() { gl_Position = vec4(vec3(a + b.xyz + m[1]), float(d)); }\n";
    StagedProgram p({{kVertex, vs}, {kFragment, "#version 410\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    EXPECT_EQ(attributes(info),
              (std::vector<std::string>{"a 27 1/0 @0 r0", "b 28 1/1 @1 r2", "m 32 1/2 @2 r4", "d 25 1/4 @4 r8"}));
    // The driver steps two registers a location through a double matrix or
    // array: a dmat2's second column and a double array's second element
    // start two registers on; a dvec4 spreads over no second location.
    ProgramLinkInfo narrow{};
    StagedProgram n({{kVertex,
                      "#version 410\nin dmat2 m;\nin dvec4 v;\nin double e[2];\n"
                      "void main() { gl_Position = vec4(vec2(m[1] + v.zw), float(e[1]), float(m[0].x + v.x)); }\n"},
                     {kFragment, "#version 410\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}},
                    &narrow);
    ASSERT_EQ(n.linkStatus, 1u) << n.compileLog << n.linkLog;
    EXPECT_EQ(attributes(narrow), (std::vector<std::string>{"m 29 1/0 @0 r0", "v 28 1/2 @2 r4", "e 25 1/3 @3 r6"}));
    std::vector<uint32_t> flags;
    for (uint32_t k = 0; k < narrow.attributeCount; ++k) flags.push_back(narrow.attributes[k].flags);
    // Bit 0 spread, bits 1-3 the locations, bits 4-7 the active ones.
    EXPECT_EQ(flags, (std::vector<uint32_t>{1 | 2 << 1 | 3 << 4, 0, 1 | 2 << 1 | 3 << 4}));
    // A double varying of a geometry program: the vertex program's output
    // registers hold it for the geometry program's input.
    ProgramLinkInfo g{};
    StagedProgram geometry(
        {{kVertex, "#version 410\nin vec4 p;\nout double v;\nvoid main() { v = double(p.x); gl_Position = p; }\n"},
         {kGeometry,
          "#version 410\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nin double v[];\n"
          "void main() { gl_Position = vec4(float(v[0])); EmitVertex(); }\n"},
         {kFragment, "#version 410\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}},
        &g);
    ASSERT_EQ(geometry.linkStatus, 1u) << geometry.linkLog;
    EXPECT_EQ(varyings(g.vertexOutputs), varyings(g.geometryInputs));
}

// Desktop GL lets vertex attributes share a location as long as no path
// reads two of them; each reads the register of its location, a location
// inside a matrix that matrix's column. GLSL ES refuses the sharing.
TEST(GlslFrontEndLinkInfo, AliasedAttributesReadTheirLocationsRegister) {
    const char* vs =
        "#version 150\n#extension GL_ARB_explicit_attrib_location : require\n"
        "layout(location = 0) in vec4 p;\nlayout(location = 1) in vec3 c0;\nlayout(location = 1) in vec3 c1;\n"
        "layout(location = 2) in mat2 m;\nlayout(location = 3) in vec2 d;\nin vec4 free;\nuniform int k;\n"
        "out vec4 v;\nvoid main() { gl_Position = p;\n"
        "  v = k == 0 ? vec4(c0, 1.0) : k == 1 ? vec4(c1, 1.0) : k == 2 ? vec4(m[1] + d, 0.0, 1.0) : free; }\n";
    const char* fs = "#version 150\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n";
    ProgramLinkInfo info{};
    StagedProgram p({{kVertex, vs}, {kFragment, fs}}, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    std::vector<std::string> placed;
    for (uint32_t k = 0; k < info.attributeCount; ++k)
        placed.push_back(std::string(info.attributes[k].name) + " @" + std::to_string(info.attributes[k].location) +
                         " r" + std::to_string(info.attributes[k].locationValue));
    EXPECT_EQ(placed,
              (std::vector<std::string>{"p @0 r0", "c0 @1 r1", "c1 @1 r1", "m @2 r2", "d @3 r3", "free @4 r4"}));

    Program es(
        "#version 300 es\nlayout(location = 0) in vec4 p;\nlayout(location = 1) in vec4 a;\n"
        "layout(location = 1) in vec4 b;\nout vec4 v;\nvoid main() { gl_Position = p; v = a + b; }\n",
        "#version 300 es\nprecision mediump float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n", false, true);
    ASSERT_EQ(es.vsStatus, 1u) << es.vsLog;
    EXPECT_EQ(es.linkStatus, 0u);
    EXPECT_NE(es.linkLog.find("overlap"), std::string::npos) << es.linkLog;
}

// The built-in state of the compatibility profile takes none of a stage's
// uniform components: a shader may read it beside the limit's worth of its
// own, and one component more of its own still fails.
TEST(GlslFrontEndLinkInfo, BuiltInStateTakesNoneOfTheUniformLimit) {
    const char* fs = "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n";
    const auto vertex = [](int vectors, const char* extra) {
        return "#version 120\nuniform vec4 v[" + std::to_string(vectors) + "];\nuniform int k;\n" +
               "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + v[k]" + extra +
               ";\n  gl_FrontColor = gl_LightSource[k].diffuse * gl_FrontMaterial.diffuse; }\n";
    };
    // glslang's default, which the library keeps while no context sets one.
    const uint32_t limit = 4096;
    // The vectors and k: three components below the limit.
    Program full(vertex(int(limit / 4) - 1, " + gl_TextureMatrix[k][0] + gl_NormalMatrix[0].xyzz"), fs);
    EXPECT_EQ(full.linkStatus, 1u) << full.vsLog << full.linkLog;
    Program over(vertex(int(limit / 4), ""), fs);
    ASSERT_EQ(over.vsStatus, 1u) << over.vsLog;
    EXPECT_EQ(over.linkStatus, 0u);
    EXPECT_NE(over.linkLog.find("the vertex shader's uniforms take " + std::to_string(limit + 1) + " components"),
              std::string::npos)
        << over.linkLog;
}

// A stage's samplers take no more texture units than the stage has: an
// array of the limit's size links, one element more fails the link.
TEST(GlslFrontEndLinkInfo, SamplersTakeNoMoreUnitsThanTheStageHas) {
    const char* vs = "#version 400\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const auto fragment = [](int samplers) {
        return "#version 400\nuniform sampler2D s[" + std::to_string(samplers) +
               "];\nuniform int i;\nout vec4 c;\nvoid main() { c = texture(s[i], vec2(0.0)); }\n";
    };
    // glslang's default, which the library keeps while no context sets one.
    const int limit = 32;
    Program full(vs, fragment(limit));
    EXPECT_EQ(full.linkStatus, 1u) << full.fsLog << full.linkLog;
    Program over(vs, fragment(limit + 1));
    ASSERT_EQ(over.fsStatus, 1u) << over.fsLog;
    EXPECT_EQ(over.linkStatus, 0u);
    EXPECT_NE(over.linkLog.find("the fragment shader's samplers take " + std::to_string(limit + 1) + " texture units"),
              std::string::npos)
        << over.linkLog;
}

// Sampler members of uniform structs (in arrays of structs too) are
// samplers of their own, named as GL names them, with texture slots and
// locations; the structs' other members stay uniforms.
TEST(GlslFrontEndLinkInfo, SamplerMembersOfStructsAreSamplers) {
    const char* vs = "#version 400\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const char* fs =
        "#version 400\nstruct S { float f; sampler2D t[2]; };\nstruct T { S s; sampler3D v; };\n"
        "uniform T u[2];\nuniform sampler2D plain;\nuniform int i;\nout vec4 c;\n"
        "void main() { c = texture(u[i].s.t[1], vec2(0.0)) * u[i].s.f + texture(u[1].v, vec3(0.0)) +\n"
        "    texture(plain, vec2(0.0)); }\n";
    ProgramLinkInfo info{};
    Program p(vs, fs, false, false, &info);
    ASSERT_EQ(p.linkStatus, 1u) << p.fsLog << p.linkLog;
    const std::vector<std::string> expected = {"u[0].s.t 39[2] slot 0 @1 F", "u[0].v 40 slot 2 @3 F",
                                               "u[1].s.t 39[2] slot 3 @5 F", "u[1].v 40 slot 5 @7 F",
                                               "plain 39 slot 6 @8 F"};
    EXPECT_EQ(samplers(info), expected);
    std::vector<std::string> names;
    for (uint32_t k = 0; k < info.uniformCount; ++k) names.push_back(info.uniforms[k].name);
    EXPECT_EQ(names, (std::vector<std::string>{"u[0].s.f", "u[1].s.f", "i"}));
}

// A vertex shader linked alone with the outputs named for capture: the link
// status and log; the link information stays valid while it lives.
struct CaptureLink {
    OglCompilerHandle program = 0, vs = 0;
    uint32_t status = 0;
    std::string log;
    CaptureLink(const std::vector<const char*>& names, bool separate, ProgramLinkInfo* info,
                const char* shader = nullptr) {
        static const char* kShader =
            "#version 330\nlayout(location = 0) in vec4 p;\nout vec3 a;\nout float b[3];\nout mat2 m;\n"
            "out Block { vec2 c; } block;\n"
            "void main() { gl_Position = p; gl_PointSize = 2.0; a = p.xyz; b[0] = p.x; b[1] = p.y; b[2] = p.z;\n"
            "    m = mat2(p); block.c = p.zw; }\n";
        if (!shader) shader = kShader;
        const GlslLibrary& g = library();
        program = g.OGL_Compiler_CreateProgram();
        vs = g.OGL_Compiler_CreateShader(kVertex);
        g.OGL_Compiler_SetShaderSource(vs, shader, 0, 0);
        if (!g.OGL_Compiler_CompileShader(vs, 0, 0)) log = infoLog(vs, 0);
        g.OGL_Compiler_ProgramAttachShader(program, vs);
        g.OGL_Compiler_SetXfbVaryings(program, uint32_t(names.size()), names.data(), separate ? 1 : 0);
        status = g.OGL_Compiler_LinkProgram(program, 0, 0, info);
        log += infoLog(program, 1);
    }
    ~CaptureLink() {
        library().OGL_Compiler_DeleteProgram(program);
        library().OGL_Compiler_DeleteShader(vs);
    }
    CaptureLink(const CaptureLink&) = delete;
    CaptureLink& operator=(const CaptureLink&) = delete;
};

// "name type[size] rFIRST xCOUNT mMASK", the size as the queries report it
std::vector<std::string> capturedOutputs(const LinkedXfbOutputTable& t) {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < t.count; ++k) {
        const LinkedXfbOutput& o = t.entries[k];
        out.push_back(std::string(o.name) + " " + std::to_string(o.typeCode) +
                      (o.arraySize ? "[" + std::to_string(o.arraySize) + "]" : "") + " r" +
                      std::to_string(o.registers.firstRegister) + " x" + std::to_string(o.registers.registerCount) +
                      " m" + std::to_string(o.registers.componentMasks));
    }
    return out;
}

// "output bBUFFER +OFFSET /STRIDE", "-" for a marker's output
std::vector<std::string> captureEntries(const ProgramLinkInfo& info, size_t n) {
    std::vector<std::string> out;
    for (size_t k = 0; k < n; ++k) {
        const LinkedXfbEntry& e = info.xfbEntries[k];
        out.push_back((e.outputIndex == ~0u ? std::string("-") : std::to_string(e.outputIndex)) + " b" +
                      std::to_string(e.bufferIndex) + " +" + std::to_string(e.offset) + " /" +
                      std::to_string(e.stride));
    }
    return out;
}

// The names given for capture become the vertex stage's captured outputs,
// with the registers its code writes them to, and one entry per name with
// its buffer, offset and the buffer's stride.
TEST(GlslFrontEndLinkInfo, CapturedOutputsFillTheirTables) {
    ProgramLinkInfo info{};
    const std::vector<const char*> interleaved = {"a", "gl_SkipComponents2", "b[1]",         "gl_NextBuffer",
                                                  "m", "gl_Position",        "gl_PointSize", "Block.c"};
    const CaptureLink l(interleaved, false, &info);
    ASSERT_EQ(l.status, 1u) << l.log;
    EXPECT_EQ(info.xfbFromShader, 0u);
    EXPECT_EQ(capturedOutputs(info.xfbVertexOutputs), (std::vector<std::string>{
                                                          "b[1] 8[1] r3 x1 m1",  // elements first
                                                          "a 10[1] r1 x1 m7",
                                                          "m 12[1] r5 x2 m3",  // two columns of two
                                                          "gl_Position 11[1] r0 x1 m15",
                                                          "gl_PointSize 8[1] r8 x1 m1",  // after the varyings
                                                          "Block.c 9[1] r7 x1 m3",
                                                      }));
    EXPECT_EQ(captureEntries(info, interleaved.size()), (std::vector<std::string>{
                                                            "1 b0 +0 /24",
                                                            "- b0 +12 /24",
                                                            "0 b0 +20 /24",
                                                            "- b1 +0 /44",
                                                            "2 b1 +0 /44",
                                                            "3 b1 +16 /44",
                                                            "4 b1 +32 /44",
                                                            "5 b1 +36 /44",
                                                        }));
    EXPECT_EQ(info.xfbGeometryOutputs.count, 0u);

    ProgramLinkInfo separate{};
    const CaptureLink two({"b", "a"}, true, &separate);
    ASSERT_EQ(two.status, 1u) << two.log;
    EXPECT_EQ(capturedOutputs(separate.xfbVertexOutputs),
              (std::vector<std::string>{"b 8[3] r2 x3 m1", "a 10[1] r1 x1 m7"}));
    EXPECT_EQ(captureEntries(separate, 2), (std::vector<std::string>{"0 b0 +0 /12", "1 b1 +0 /12"}));

    // Doubles take two words each: a dvec3 all four words of its first
    // register and two of its second, an array of doubles two words of
    // each element's register.
    ProgramLinkInfo doubles{};
    const CaptureLink d({"d", "t", "u", "e"}, false, &doubles,
                        "#version 400\nlayout(location = 0) in vec4 p;\nout double d;\nout dvec3 t;\nout dvec2 u;\n"
                        "out double e[2];\n"
                        "void main() { gl_Position = p; d = double(p.x); t = dvec3(p.xyz); u = dvec2(p.zw);\n"
                        "    e[0] = d; e[1] = t.z; }\n");
    ASSERT_EQ(d.status, 1u) << d.log;
    EXPECT_EQ(
        capturedOutputs(doubles.xfbVertexOutputs),
        (std::vector<std::string>{"d 25[1] r1 x1 m3", "t 27[1] r2 x2 m63", "u 26[1] r4 x1 m15", "e 25[2] r5 x2 m3"}));
    EXPECT_EQ(captureEntries(doubles, 4),
              (std::vector<std::string>{"0 b0 +0 /64", "1 b0 +8 /64", "2 b0 +32 /64", "3 b0 +48 /64"}));

    // Six clip distances captured whole: all four of the first clip
    // register (after the point size, layer, viewport, primitive id and
    // point coordinate registers) and two of the second, their mask in the
    // second nibble.
    ProgramLinkInfo clipped{};
    const CaptureLink six({"gl_ClipDistance"}, false, &clipped,
                          "#version 150\nin vec4 p;\nout float gl_ClipDistance[6];\n"
                          "void main() { gl_Position = p; for (int k = 0; k < 6; ++k) gl_ClipDistance[k] = p.x; }\n");
    ASSERT_EQ(six.status, 1u) << six.log;
    EXPECT_EQ(capturedOutputs(clipped.xfbVertexOutputs), (std::vector<std::string>{"gl_ClipDistance 8[6] r6 x2 m63"}));
    EXPECT_EQ(captureEntries(clipped, 1), (std::vector<std::string>{"0 b0 +0 /24"}));

    // An array of arrays is captured an element of its innermost arrays
    // at a time, the elements' registers one after another with the last
    // index running fastest.
    const char* const arraysOfArrays =
        "#version 430\nlayout(location = 0) in vec4 p;\nout vec3 y[2][2];\nout float z;\n"
        "void main() { gl_Position = p; for (int i = 0; i < 2; ++i) for (int j = 0; j < 2; ++j) y[i][j] = p.xyz;\n"
        "    z = p.w; }\n";
    ProgramLinkInfo nested{};
    const CaptureLink elements({"y[1][0]", "z", "y[0][1]"}, false, &nested, arraysOfArrays);
    ASSERT_EQ(elements.status, 1u) << elements.log;
    EXPECT_EQ(capturedOutputs(nested.xfbVertexOutputs),
              (std::vector<std::string>{"y[1][0] 10[1] r3 x1 m7", "y[0][1] 10[1] r2 x1 m7", "z 8[1] r5 x1 m1"}));
    EXPECT_EQ(captureEntries(nested, 3), (std::vector<std::string>{"0 b0 +0 /28", "2 b0 +12 /28", "1 b0 +16 /28"}));
    for (const char* whole : {"y", "y[1]"}) {
        ProgramLinkInfo failed{};
        const CaptureLink refusal({whole}, false, &failed, arraysOfArrays);
        EXPECT_EQ(refusal.status, 0u) << whole;
        EXPECT_NE(refusal.log.find("names an array of arrays"), std::string::npos) << refusal.log;
    }
    ProgramLinkInfo past{};
    const CaptureLink pastEnd({"y[2][0]"}, false, &past, arraysOfArrays);
    EXPECT_EQ(pastEnd.status, 0u);
    EXPECT_NE(pastEnd.log.find("\"y[2][0]\" is past the end of its array"), std::string::npos) << pastEnd.log;

    // The back colours and gl_ClipVertex of a stage no fragment shader
    // follows: each is written where the capture reads it, beside the
    // clip distances gl_ClipVertex gives.
    ProgramLinkInfo builtins{};
    const CaptureLink old({"gl_BackColor", "gl_BackSecondaryColor", "gl_ClipVertex"}, false, &builtins,
                          "#version 110\nattribute vec4 p;\n"
                          "void main() { gl_Position = p; gl_BackColor = p; gl_BackSecondaryColor = p.wzyx;\n"
                          "    gl_ClipVertex = p.yxzw; }\n");
    ASSERT_EQ(old.status, 1u) << old.log;
    std::vector<std::string> names;
    for (uint32_t k = 0; k < builtins.xfbVertexOutputs.count; ++k) {
        const LinkedXfbOutput& o = builtins.xfbVertexOutputs.entries[k];
        names.push_back(std::string(o.name) + " " + std::to_string(o.typeCode) + " x" +
                        std::to_string(o.registers.registerCount) + " m" + std::to_string(o.registers.componentMasks));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"gl_BackColor 11 x1 m15", "gl_BackSecondaryColor 11 x1 m15",
                                               "gl_ClipVertex 11 x1 m15"}));

    // Names that cannot be captured fail the link with a message naming
    // them.
    const struct {
        std::vector<const char*> names;
        bool separate;
        const char* message;
    } refused[] = {
        {{"nothere"}, false, "\"nothere\" is not an output of the vertex shader"},
        {{"a", "m", "a"}, false, "\"a\" is named more than once"},
        {{"b[3]"}, false, "\"b[3]\" is past the end of its array"},
        {{"a[0]"}, false, "\"a\" is not an array"},
        {{"b[x]"}, false, "\"b[x]\" is not an output name"},
        {{"a", "gl_NextBuffer"}, true, "\"gl_NextBuffer\" is only allowed with interleaved outputs"},
        {{"a", "b", "m", "a", "b"}, true, "5 separate outputs, more than the 4 buffers"},
        {{"a", "gl_NextBuffer", "b", "gl_NextBuffer", "m", "gl_NextBuffer", "gl_Position", "gl_NextBuffer"},
         false,
         "gl_NextBuffer names more than the 4 buffers"},
        {{"gl_ClipDistance[9]"}, false, "\"gl_ClipDistance[9]\" is past the end of its array"},
    };
    for (const auto& c : refused) {
        ProgramLinkInfo failed{};
        const CaptureLink refusal(c.names, c.separate, &failed);
        EXPECT_EQ(refusal.status, 0u) << c.message;
        EXPECT_NE(refusal.log.find(c.message), std::string::npos) << refusal.log;
    }
}

}  // namespace

// What glslang's own reflection says of the same sources
// ("glslangValidator -q -l"): for each name, its offset, size and binding,
// and the strides it prints.
struct Reflected {
    long offset = -1, size = 0, binding = -1, arrayStride = 0, topLevelArrayStride = 0;
};

std::map<std::string, Reflected> glslangReflection(const std::vector<std::string>& files) {
    std::string command = "glslangValidator -q -l";
    for (const std::string& f : files) command += " '" + std::string(VANTA_SOURCE_DIR) + "/tests/bec/glsl/" + f + "'";
    std::map<std::string, Reflected> out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        const size_t colon = text.find(": offset ");
        if (colon == std::string::npos) continue;
        Reflected r;
        auto number = [&](const char* key, long* value, int base) {
            const size_t at = text.find(key, colon);
            if (at != std::string::npos) *value = std::stol(text.substr(at + std::strlen(key)), nullptr, base);
        };
        number(": offset ", &r.offset, 10);
        number(", size ", &r.size, 10);
        number(", binding ", &r.binding, 10);
        number(", arrayStride ", &r.arrayStride, 10);
        number(", topLevelArrayStride ", &r.topLevelArrayStride, 10);
        out[text.substr(0, colon)] = r;
    }
    pclose(pipe);
    return out;
}

// A name as glslang's reflection gives it: an element of an array of
// structs in a block is named by its first element without the index.
// Answers the element's index in *element.
std::string reflectedName(std::string name, int* element) {
    *element = 0;
    const size_t open = name.find('[');
    const size_t close = name.find("].");
    if (open != std::string::npos && close != std::string::npos && open < close) {
        *element = std::stoi(name.substr(open + 1, close - open - 1));
        name.erase(open, close + 1 - open);
    }
    return name;
}

// Block sizes, bindings, member offsets and strides of the link information
// against glslang's reflection, read from glslangValidator at test time. GL
// asks two things glslang's reflection does not do: a block's size is
// rounded up to its alignment, and element k of an array of blocks takes
// the declared binding plus k.
TEST(GlslFrontEndLinkInfo, BlockLayoutsAgreeWithGlslangReflection) {
    // The largest member alignment of each program's blocks: a block's
    // size is rounded up to it (32 with a dvec3 or dvec4 member).
    const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, std::string>>>> programs = {
        {16, {{kVertex, "v430_blocks.vert"}, {kFragment, "v430_blocks.frag"}}},
        {16, {{kCompute, "c430_histogram.comp"}}},
        {16, {{kCompute, "c430_images.comp"}}},
        {32, {{kCompute, "c430_doubles.comp"}}},
    };
    for (const auto& [alignment, files] : programs) {
        SCOPED_TRACE(files.front().second);
        std::vector<std::string> names;
        for (auto& f : files) names.push_back(f.second);
        const std::map<std::string, Reflected> reflected = glslangReflection(names);
        ASSERT_FALSE(reflected.empty()) << "glslangValidator (glslang-tools) gave no reflection";
        ProgramLinkInfo info{};
        auto p = program(files, &info);
        ASSERT_EQ(p->linkStatus, 1u) << p->compileLog << p->linkLog;

        size_t members = 0;  // those glslang reports
        auto checkBlock = [&](const char* name, uint32_t dataSize, int32_t binding, bool std140) {
            SCOPED_TRACE(name);
            // An element of an array of blocks: against the first one.
            std::string key = name;
            int element = 0;
            if (key.find('[') != std::string::npos) {
                element = std::stoi(key.substr(key.find('[') + 1));
                key = key.substr(0, key.find('[')) + "[0]";
            }
            auto it = reflected.find(key);
            ASSERT_NE(it, reflected.end());
            EXPECT_GE(long(dataSize), it->second.size);
            EXPECT_LT(long(dataSize), it->second.size + long(alignment));
            if (std140) {
                EXPECT_EQ(dataSize % 16, 0u);
            }
            EXPECT_EQ(binding, it->second.binding < 0 ? -1 : int32_t(it->second.binding + element));
        };
        for (uint32_t k = 0; k < info.uniformBlockCount; ++k)
            checkBlock(info.uniformBlocks[k].name, info.uniformBlocks[k].dataSize, info.uniformBlocks[k].binding, true);
        for (uint32_t k = 0; k < info.storageBlockCount; ++k)
            checkBlock(info.storageBlocks[k].name, info.storageBlocks[k].dataSize, info.storageBlocks[k].binding,
                       false);

        // glslang leaves out members the program never reads; GL lists
        // every member of a block.
        auto checkMember = [&](const std::string& name, uint32_t offset, uint32_t arrayStride, bool isArray) {
            SCOPED_TRACE(name);
            int element = 0;
            auto it = reflected.find(reflectedName(name, &element));
            if (it == reflected.end()) return;
            ++members;
            EXPECT_EQ(long(offset), it->second.offset + element * it->second.topLevelArrayStride);
            if (isArray) {
                EXPECT_EQ(long(arrayStride), it->second.arrayStride);
            }
        };
        for (uint32_t k = 0; k < info.uniformRecordCount; ++k) {
            const LinkedUniform& u = info.uniforms[k];
            if (u.blockIndex < 0) continue;
            checkMember(u.name, u.offset, u.arrayStride, u.isArray);
        }
        for (uint32_t k = 0; k < info.bufferVariableCount; ++k) {
            const LinkedBufferVariable& v = info.bufferVariables[k];
            checkMember(v.name, v.offset, v.arrayStride, v.arraySize != 1);
        }
        EXPECT_GT(members, 0u);
    }
}

// A vertex shader that declares its capture with xfb_buffer, xfb_offset
// and xfb_stride is captured as it declares, whatever names the
// application gave: one entry per captured output, a buffer without a
// declared stride as long as its outputs reach.
TEST(GlslFrontEndLinkInfo, DeclaredCaptureFillsItsTables) {
    static const char kDeclared[] =
        "#version 440\nlayout(location = 0) in vec4 p;\n"
        "layout(xfb_offset = 4) out vec3 a;\n"
        "out float notCaptured;\n"
        "layout(xfb_buffer = 2, xfb_stride = 32) out;\n"
        "layout(xfb_offset = 8) out float b[2];\n"
        "layout(xfb_buffer = 1) out Block { layout(xfb_offset = 0) vec2 c; vec2 skipped;\n"
        "    layout(xfb_offset = 12) float d; } block;\n"
        "void main() { gl_Position = p; a = p.xyz; notCaptured = p.w; b[0] = p.x; b[1] = p.y;\n"
        "    block.c = p.zw; block.skipped = p.xy; block.d = p.w; }\n";
    ProgramLinkInfo info{};
    const CaptureLink l({"notCaptured"}, false, &info, kDeclared);
    ASSERT_EQ(l.status, 1u) << l.log;
    EXPECT_EQ(info.xfbFromShader, 1u);
    ASSERT_EQ(info.xfbShaderVaryingCount, 4u);
    EXPECT_EQ(capturedOutputs(info.xfbVertexOutputs), (std::vector<std::string>{
                                                          "a 10[1] r1 x1 m7",
                                                          "b 8[2] r3 x2 m1",
                                                          "Block.c 9[1] r5 x1 m3",
                                                          "Block.d 8[1] r7 x1 m1",
                                                      }));
    EXPECT_EQ(captureEntries(info, 4), (std::vector<std::string>{
                                           "0 b0 +4 /16",  // vec3 at 4: a record of 16 bytes
                                           "1 b2 +8 /32",  // the declared stride
                                           "2 b1 +0 /16",
                                           "3 b1 +12 /16",
                                       }));

    // A struct output (of arrays of structs) is captured leaf by leaf, the
    // first at the declared offset, each next one where the one before ends.
    static const char kStruct[] =
        "#version 440\nstruct Inner { float x; vec2 y; };\nstruct S { float a; Inner inner[2]; vec3 b; };\n"
        "layout(xfb_offset = 8) out S s;\nlayout(xfb_buffer = 1, xfb_offset = 4) out struct T { vec4 c; } t;\n"
        "void main() { gl_Position = vec4(0.0); s.a = 1.0; s.inner[0].x = 2.0; s.inner[0].y = vec2(3.0);\n"
        "    s.inner[1].x = 4.0; s.inner[1].y = vec2(5.0); s.b = vec3(6.0); t.c = vec4(7.0); }\n";
    ProgramLinkInfo structs{};
    const CaptureLink sl({}, false, &structs, kStruct);
    ASSERT_EQ(sl.status, 1u) << sl.log;
    ASSERT_EQ(structs.xfbShaderVaryingCount, 7u);
    // Each entry by the name of the output it captures.
    std::vector<std::string> placed;
    const std::vector<std::string> entries = captureEntries(structs, 7);
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t o = structs.xfbEntries[k].outputIndex;
        ASSERT_LT(o, structs.xfbVertexOutputs.count);
        placed.push_back(std::string(structs.xfbVertexOutputs.entries[o].name) +
                         entries[k].substr(entries[k].find(' ')));
    }
    EXPECT_EQ(placed, (std::vector<std::string>{
                          "s.a b0 +8 /48",
                          "s.inner[0].x b0 +12 /48",
                          "s.inner[0].y b0 +16 /48",
                          "s.inner[1].x b0 +24 /48",
                          "s.inner[1].y b0 +28 /48",
                          "s.b b0 +36 /48",
                          "t.c b1 +4 /20",
                      }));

    // What the capture cannot take fails the link with a message naming it.
    const struct {
        const char* shader;
        const char* message;
    } refused[] = {
        {"#version 440\nout gl_PerVertex { layout(xfb_offset = 0) vec4 gl_Position; };\n"
         "void main() { gl_Position = vec4(1.0); }\n",
         "capturing members of gl_PerVertex is not translated"},
        {"#version 440\nlayout(xfb_offset = 0) out Block { vec4 c; } blocks[2];\n"
         "void main() { blocks[0].c = vec4(0.0); blocks[1].c = vec4(1.0); gl_Position = vec4(1.0); }\n",
         "capturing an array of blocks is not translated"},
    };
    for (const auto& c : refused) {
        ProgramLinkInfo failed{};
        const CaptureLink refusal({}, false, &failed, c.shader);
        EXPECT_EQ(refusal.status, 0u) << c.message;
        EXPECT_NE(refusal.log.find(c.message), std::string::npos) << refusal.log;
    }
}

}  // namespace
