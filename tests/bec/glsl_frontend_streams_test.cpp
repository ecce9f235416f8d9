// GLSL through the simulated platform's front end: real sources (in
// tests/bec/glsl/, written for these tests) compiled and linked by the
// library through the names the driver binds, each stage's tokens walked
// and handed to the back end.
#include "platform/testsupport/build_paths.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/scm_data_struct.h"
#include "core/services/options_block.h"
#include "bec_test_support.h"
#include "bec/recompile/dis_eu_listing.h"
#include "gl_compile.h"
#include "glsl_frontend_fixture.h"
#include "ir_text.h"
#include "parse_fixture.h"
#include "token_streams.h"
#include "translate_fixture.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace glsltest;

std::string source(const std::string& name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/glsl/" + name);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Pair {
    const char* name;  // tests/bec/glsl/<name>.vert and .frag
    bool core, es;
};

const Pair kPrograms[] = {
    {"v110_texture", false, false},
    {"v110_fixed", false, false},
    {"v120_structs", false, false},
    {"v130_integers", false, false},
    {"v140_cube", false, false},
    {"v150_arrays", false, false},
    {"v330_outputs", true, false},
    {"v400_functions", false, false},
    {"v400_bits", false, false},
    {"v410_fetch", true, false},
    {"v420_matrices", false, false},
    {"v430_local_arrays", true, false},
    {"v440_builtins", false, false},
    {"v450_core", true, false},
    {"v450_compatibility", false, false},
    {"es100", false, true},
    {"es300", false, true},
    {"es320", false, true},
    {"v120_arrays_of_arrays", false, false},
    {"es100_fetch", false, true},
    {"es300_fetch", false, true},
};

// The whole compile of the back end (1 on success) with the request of the
// GL driver's stage
// constructors (client kind GL), its passes those of `optionWord` (none, or
// the driver's default settings).
uint32_t backEndCompile(const std::vector<uint32_t>& stream, bool feedsRasterizer, uint32_t* inputRegisters = nullptr,
                        uint64_t optionWord = 0) {
    ScmClientInfo client = bectest::countingClient(SCM_CLIENT_GL);
    client.optionWord = optionWord;
    auto ds = std::make_unique<ScmDataStruct>();
    std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
    ScmShaderInfo info{};
    ScmShaderDesc desc{};
    std::vector<uint32_t> words = stream;
    ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
    ScmCreateRequest request{&client, feedsRasterizer ? (1u << 8 | 1024u << 14) : 0u, &io, 0, &desc};
    const uint32_t status = scmCreateShaderObject(&request);
    if (inputRegisters) *inputRegisters = desc.inputRegCount;
    ScmReleaseRequest r{&client, status == 1 ? &desc : nullptr, ds.get(), &info};
    scmDeleteShaderInfo(&r);
    scmDeleteInstanceInfo(&r);
    return status;
}

// What the program needs of the translation that the back end does not
// have yet: the mnemonics of opcodes without a handler, arrays indexed at
// run time and the output control points a GL hull program reads (both
// live in private memory, whose reads and writes are not translated yet).
std::vector<std::string> untranslated(const bectest::Parsed& parsed) {
    constexpr uint32_t kIlIndexableTemp = 42, kIlOutputControlPoint = 73;
    const bool hull = scmShaderType(parsed.ds->versionToken) == SCM_TYPE_HULL;
    std::vector<std::string> out;
    for (IlInstr* i : parsed.il()) {
        const IlOpcodeDesc* d = ilpLookupOpcodeDesc(i->ilOpcode);
        if (d && d->translation == IL_TRANSLATED && !d->translate) out.push_back(d->mnemonic);
        for (uint32_t k = 0; k < IL_SOURCES; ++k) {
            if (!(i->ilOperandMask >> (3 + k) & 1)) continue;
            const IlSource& s = i->ilSrc[k];
            if (s.type == kIlIndexableTemp && (s.flags & 0x08)) out.push_back("array indexed at run time");
            if (hull && s.type == kIlOutputControlPoint) out.push_back("output control point of a GL hull program");
        }
    }
    return out;
}

TEST(GlslFrontEnd, EveryVersionLinksIntoStreamsTheBackEndReads) {
    for (const Pair& pair : kPrograms) {
        SCOPED_TRACE(pair.name);
        Program p(source(std::string(pair.name) + ".vert"), source(std::string(pair.name) + ".frag"), pair.core,
                  pair.es);
        ASSERT_EQ(p.vsStatus, 1u) << p.vsLog;
        ASSERT_EQ(p.fsStatus, 1u) << p.fsLog;
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        const std::vector<uint32_t>* streams[2] = {&p.vertex, &p.fragment};
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s == 0 ? "vertex" : "fragment");
            const std::vector<uint32_t>& stream = *streams[s];
            ASSERT_GE(stream.size(), 3u);
            EXPECT_EQ(stream[0], s == 0 ? 0x10040u : 0x40u);  // model 4.0 vertex or pixel program
            EXPECT_EQ(stream[1], stream.size());              // the length token counts every dword
            const std::vector<tokens::Instruction> walked = tokens::walk(stream);
            ASSERT_FALSE(walked.empty());
            EXPECT_EQ(walked.back().opcode, 62u + 128u);  // ret ends the program
            bectest::Parsed parsed(stream);
            ASSERT_EQ(parsed.status, SCM_OK);
            // The front end translates the program unless it holds an
            // opcode whose translation the back end does not have yet.
            const std::vector<std::string> missing = untranslated(parsed);
            bectest::Translated translated(stream);
            if (missing.empty()) {
                EXPECT_EQ(translated.status, SCM_OK);
                EXPECT_EQ(backEndCompile(stream, s == 0), 1u);
            } else {
                EXPECT_TRUE(translated.status == SCM_OK || scmFailed(translated.status));
            }
        }
    }
}

// Programs of the other stages, and of blocks, counters and shared memory:
// each stream carries its stage's program type and the model the stage
// needs (5 for compute, instanced geometry and buffer views), and decodes
// through the back end's reader; what the back end translates compiles.
struct Staged {
    const char* name;
    std::vector<std::pair<uint32_t, const char*>> files;  // stage code, tests/bec/glsl/<file>
    std::vector<std::pair<int, uint32_t>> versions;       // driver stage, expected version token
};

const Staged kStaged[] = {
    {"blocks", {{kVertex, "v430_blocks.vert"}, {kFragment, "v430_blocks.frag"}}, {{0, 0x10040}, {1, 0x00050}}},
    {"compute", {{kCompute, "c430_histogram.comp"}}, {{2, 0x50050}}},
    {"images", {{kCompute, "c430_images.comp"}}, {{2, 0x50050}}},
    {"doubles in blocks", {{kCompute, "c430_doubles.comp"}}, {{2, 0x50050}}},
    {"geometry",
     {{kVertex, "g150_triangles.vert"}, {kGeometry, "g150_triangles.geom"}, {kFragment, "g150_triangles.frag"}},
     {{0, 0x10040}, {3, 0x20040}, {1, 0x00040}}},
    {"interface blocks",
     {{kVertex, "g330_blocks.vert"}, {kGeometry, "g330_blocks.geom"}, {kFragment, "g330_blocks.frag"}},
     {{0, 0x10040}, {3, 0x20040}, {1, 0x00040}}},
    {"arrays of interface blocks",
     {{kVertex, "v150_block_arrays.vert"}, {kFragment, "v150_block_arrays.frag"}},
     {{0, 0x10040}, {1, 0x00040}}},
    {"arrays of arrays of interface blocks",
     {{kVertex, "v150_block_arrays_of_arrays.vert"}, {kFragment, "v150_block_arrays_of_arrays.frag"}},
     {{0, 0x10040}, {1, 0x00040}}},
    {"instanced geometry",
     {{kVertex, "g400_instances.vert"}, {kGeometry, "g400_instances.geom"}, {kFragment, "g400_instances.frag"}},
     {{0, 0x10040}, {3, 0x20050}, {1, 0x00040}}},
    {"tessellation",
     {{kVertex, "t400_patches.vert"},
      {kTessControl, "t400_patches.tesc"},
      {kTessEvaluation, "t400_patches.tese"},
      {kFragment, "t400_patches.frag"}},
     {{0, 0x10040}, {4, 0x30050}, {5, 0x40050}, {1, 0x00040}}},
    // A control shader of one short phase (no barrier): the optimiser must
    // keep the phase, which no call enters.
    {"tessellation of one phase",
     {{kVertex, "t150_levels.vert"},
      {kTessControl, "t150_levels.tesc"},
      {kTessEvaluation, "t150_levels.tese"},
      {kFragment, "t150_levels.frag"}},
     {{0, 0x10040}, {4, 0x30050}, {5, 0x40050}, {1, 0x00040}}},
};

TEST(GlslFrontEnd, EveryStageLinksIntoStreamsTheBackEndReads) {
    for (const Staged& program : kStaged) {
        SCOPED_TRACE(program.name);
        std::vector<std::pair<uint32_t, std::string>> sources;
        for (auto& [stage, file] : program.files) sources.push_back({stage, source(file)});
        StagedProgram p(sources);
        ASSERT_TRUE(p.compiled) << p.compileLog;
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        for (auto& [stage, version] : program.versions) {
            SCOPED_TRACE("stage " + std::to_string(stage));
            const std::vector<uint32_t>& stream = p.streams[stage];
            ASSERT_GE(stream.size(), 3u);
            EXPECT_EQ(stream[0], version);
            EXPECT_EQ(stream[1], stream.size());
            const std::vector<tokens::Instruction> walked = tokens::walk(stream);
            ASSERT_FALSE(walked.empty());
            EXPECT_EQ(walked.back().opcode, 62u + 128u);
            bectest::Parsed parsed(stream);
            ASSERT_EQ(parsed.status, SCM_OK);
            const std::vector<std::string> missing = untranslated(parsed);
            bectest::Translated translated(stream);
            if (missing.empty()) {
                EXPECT_EQ(translated.status, SCM_OK);
                const bool feeds = stage == 0 || stage == 3 || stage == 5;
                EXPECT_EQ(backEndCompile(stream, feeds), 1u);
                // A control shader's phases through the driver's passes too.
                if (stage == 4) {
                    EXPECT_EQ(backEndCompile(stream, feeds, nullptr, kCompilerOptionDefault), 1u) << "driver's passes";
                }
            } else {
                EXPECT_TRUE(translated.status == SCM_OK || scmFailed(translated.status));
            }
        }
    }
}

// Arrays, matrices and vectors indexed at run time, read and written: the
// element is picked by tests of the index, so no private array is declared
// and the back end compiles both stages whole (an indexable temporary read
// at a run-time index it would not translate).
TEST(GlslFrontEnd, IndexingAtRunTimePicksElementsByTestsOfTheIndex) {
    const char* vertex =
        "#version 130\n"
        "uniform int i, j;\n"
        "in vec4 position;\n"
        "out vec4 colours[3];\n"
        "out mat2 turn;\n"
        "void main() {\n"
        "    float table[4] = float[4](0.1, 0.2, 0.3, 0.4);\n"
        "    table[i] += position.x;\n"
        "    mat3 m = mat3(1.0);\n"
        "    m[j][i] = table[j];\n"
        "    for (int k = 0; k < 3; ++k) colours[k] = vec4(0.0);\n"
        "    colours[i] = vec4(m[j], table[i + 1]);\n"
        "    colours[j].y++;\n"
        "    vec4 v = position;\n"
        "    v[j] = 2.0;\n"
        "    turn = mat2(v);\n"
        "    gl_Position = v;\n"
        "}\n";
    const char* fragment =
        "#version 130\n"
        "uniform int i;\n"
        "in vec4 colours[3];\n"
        "in mat2 turn;\n"
        "out vec4 c;\n"
        "void main() {\n"
        "    vec2 row = turn[i];\n"
        "    row[i] *= 2.0;\n"
        "    c = colours[i] + vec4(row, 0.0, 0.0);\n"
        "}\n";
    Program p(vertex, fragment, false, false);
    ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
    for (const std::vector<uint32_t>* stream : {&p.vertex, &p.fragment}) {
        SCOPED_TRACE(stream == &p.vertex ? "vertex" : "fragment");
        constexpr uint32_t kDclIndexableTemp = 105;  // model 4 opcode
        for (const tokens::Instruction& in : tokens::walk(*stream))
            EXPECT_NE((*stream)[in.offset] & 0x7FF, kDclIndexableTemp) << "a private array is declared";
        bectest::Parsed parsed(*stream);
        ASSERT_EQ(parsed.status, SCM_OK);
        EXPECT_EQ(untranslated(parsed), std::vector<std::string>{});
        EXPECT_EQ(backEndCompile(*stream, stream == &p.vertex), 1u);
    }
}

// An element written whole at a run-time index is not picked first: the
// write is a move into a temporary and a movc into each element, where a
// write of part of the element first picks the element by a movc for each
// element past the first.
TEST(GlslFrontEnd, AnElementWrittenWholeAtARunTimeIndexIsNotReadFirst) {
    struct Case {
        const char* name;
        const char* write;
        size_t movcs;
    };
    const Case cases[] = {
        {"a whole element", "a[i] = vec4(1.0);", 4},
        {"one component of it", "a[i].x = 1.0;", 3 + 4},
        {"a column of a matrix", "m[i] = vec3(1.0);", 3},
        {"an element read too", "a[i] += vec4(1.0);", 3 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vertex =
            std::string(
                "#version 130\n"
                "uniform int i;\n"
                "in vec4 position;\n"
                "void main() {\n"
                "    vec4 a[4] = vec4[4](position, position.yxzw, position.zyxw, position.wzyx);\n"
                "    mat3 m = mat3(position.xyz, position.yzx, position.zxy);\n    ") +
            c.write +
            "\n"
            "    gl_Position = a[0] + a[1] + a[2] + a[3] + vec4(m[0] + m[1] + m[2], 0.0);\n"
            "}\n";
        Program p(vertex, "#version 130\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
        constexpr uint32_t kMovc = 55;  // model 4 opcode
        size_t movcs = 0;
        for (const tokens::Instruction& in : tokens::walk(p.vertex)) movcs += (p.vertex[in.offset] & 0x7FF) == kMovc;
        EXPECT_EQ(movcs, c.movcs);
        EXPECT_EQ(backEndCompile(p.vertex, true), 1u);
    }
}

// A control shader of the shape of piglit's variable-indexing tests: loops
// that write its per-vertex outputs at run-time indices before barrier()
// and loops after it that only decide its own control point's colour from
// the next control point's outputs. The patch phase (the fork phase) keeps
// none of those loops, nor the copies of the code before the barrier for
// each control point: only the levels are left.
TEST(GlslFrontEnd, ThePatchPhaseLeavesOutLoopsThatOnlyMakePerVertexOutputs) {
    const char* vertex = "#version 150\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
    const char* control =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\n"
        "layout(vertices = 4) out;\n"
        "uniform int index;\n"
        "out block { vec4 m1[16]; vec4 m2[14]; } var[];\n"
        "out vec4 color[];\n"
        "void main() {\n"
        "    for (int i = 0; i < 16; i++) var[gl_InvocationID].m1[i] = vec4(i);\n"
        "    for (int i = 0; i < 14; i++) var[gl_InvocationID].m2[i] = vec4(16 + i);\n"
        "    if (index >= 16) var[gl_InvocationID].m2[index - 16] = vec4(-1.0);\n"
        "    else var[gl_InvocationID].m1[index] = vec4(-1.0);\n"
        "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "    barrier();\n"
        "    bool pass = true;\n"
        "    for (int i = 0; i < 16; i++)\n"
        "        pass = pass && var[(gl_InvocationID + 1) % 4].m1[i] == (index == i ? vec4(-1.0) : vec4(i));\n"
        "    for (int i = 0; i < 14; i++)\n"
        "        pass = pass && var[(gl_InvocationID + 1) % 4].m2[i] == (index == 16 + i ? vec4(-1.0) : vec4(16 + "
        "i));\n"
        "    color[gl_InvocationID] = pass ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const char* evaluation =
        "#version 150\n#extension GL_ARB_tessellation_shader : require\n"
        "layout(quads) in;\n"
        "in vec4 color[];\n"
        "out vec4 c;\n"
        "void main() { c = color[0]; gl_Position = gl_in[0].gl_Position; }\n";
    const char* fragment = "#version 150\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    StagedProgram p({{kVertex, vertex}, {kTessControl, control}, {kTessEvaluation, evaluation}, {kFragment, fragment}});
    ASSERT_TRUE(p.compiled) << p.compileLog;
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    const std::vector<uint32_t>& stream = p.streams[4];
    constexpr uint32_t kModel4 = 128, kLoop = 48 + kModel4, kForkPhase = 115 + kModel4;
    const std::vector<tokens::Instruction> walked = tokens::walk(stream);
    ASSERT_FALSE(walked.empty());
    size_t fork = walked.size();
    for (size_t k = 0; k < walked.size(); ++k)
        if (walked[k].opcode == kForkPhase) fork = k;
    ASSERT_LT(fork, walked.size());
    size_t loops = 0;
    for (size_t k = fork; k < walked.size(); ++k) loops += walked[k].opcode == kLoop;
    EXPECT_EQ(loops, 0u);
    // The six levels written in each of the four passes and their
    // declarations; the patch phase of every statement above took some
    // thousands.
    EXPECT_LT(walked.size() - fork, 100u);
    EXPECT_EQ(backEndCompile(stream, false), 1u);
}

// The invocation ids of a compute program are loaded where they are read:
// one ILD_SGV per id, three components each, the global id with the id in
// the group added by the lane number that ENUM gives (the group size 8 x 4
// lays lanes out by mode), and the flat index in the group computed from
// the three components and the declared sizes.
TEST(GlslFrontEnd, ComputeInvocationIdsLoadAsSystemValues) {
    StagedProgram p({{kCompute, source("c430_histogram.comp")}});
    ASSERT_TRUE(p.compiled) << p.compileLog;
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    const std::vector<uint32_t>& stream = p.streams[2];
    bectest::Translated translated(stream);
    ASSERT_EQ(translated.status, SCM_OK);
    const std::vector<std::string> ir = bectest::irTexts(translated.ir(), translated.ds.get());
    std::string all;
    for (const std::string& line : ir) all += line + "\n";
    uint32_t sgv = 0, enums = 0, imul24 = 0;
    for (const IrInstr* i : translated.ir()) {
        sgv += i->opcode == EU_ILD_SGV;
        enums += i->opcode == EU_ENUM;
        imul24 += i->opcode == EU_IMUL24;
        if (i->opcode == EU_ILD_SGV) {
            EXPECT_EQ(i->repeat, 2u) << all;           // x, y and z
            EXPECT_EQ(i->branchMark & 1, 1) << all;    // the load mark
            EXPECT_EQ(i->src[1].reg, 0x1000u) << all;  // the load immediate
        }
    }
    // gl_LocalInvocationIndex, gl_GlobalInvocationID (twice: x and y are
    // read by one instruction each), gl_LocalInvocationID (twice), and
    // gl_WorkGroupID.
    EXPECT_GE(sgv, 4u) << all;
    EXPECT_GE(enums, 2u) << all;
    EXPECT_GE(imul24, 2u) << all;
    EXPECT_EQ(backEndCompile(stream, false), 1u);
}

// A geometry program reads its vertices' inputs by vertex index and hands
// each vertex on with EMIT runs over its outputs, the last one ending it.
TEST(GlslFrontEnd, GeometryProgramsEmitTheirVertices) {
    StagedProgram p({{kVertex, source("g150_triangles.vert")},
                     {kGeometry, source("g150_triangles.geom")},
                     {kFragment, source("g150_triangles.frag")}});
    ASSERT_TRUE(p.compiled) << p.compileLog;
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    const std::vector<uint32_t>& stream = p.streams[3];
    bectest::Translated translated(stream);
    ASSERT_EQ(translated.status, SCM_OK);
    uint32_t loads = 0, emits = 0, ends = 0;
    for (const IrInstr* i : translated.ir()) {
        loads += i->opcode == EU_ILD || i->opcode == EU_ILD_IV;
        emits += i->opcode == EU_EMIT;
        ends += i->opcode == EU_EMIT && (i->suffixFlags[0] & 0x20);
    }
    EXPECT_GT(loads, 0u);
    EXPECT_GT(emits, 0u);
    EXPECT_GT(ends, 0u);
    EXPECT_EQ(backEndCompile(stream, true), 1u);
}

}  // namespace

namespace {

// Doubles: each case a fragment shader of GLSL 4.00 over one uniform block
// of doubles; the stream must hold the double opcodes named (internal
// numbers), decode through the back end's reader and compile to EU code.
struct DoubleCase {
    const char* name;
    const char* body;               // main's body; writes float f
    std::vector<uint32_t> opcodes;  // double opcodes the stream must hold
};

const char* kDoubleVertex =
    "#version 400\n"
    "in vec4 position;\n"
    "void main() { gl_Position = position; }\n";

const DoubleCase kDoubleCases[] = {
    {"arithmetic", "double x = a * b + a / b - 2.5lf; f = float(x);", {319, 322, 338}},
    {"vectors", "dvec2 v = dvec2(a, b) * 3.0lf + v2; v.x += v.y; f = float(v.x + v.yx.x);", {319, 322}},
    {"compares", "f = (a < b || a >= v2.y || dvec2(a) == v2 || a != b) ? 1.0 : 0.0;", {323, 325, 324, 326}},
    {"conversions",
     "double x = double(i) + double(u) + double(g) + double(i > 0);"
     " f = float(x) + float(int(x)) + float(uint(abs(x))) + (bool(x) ? 1.0 : 0.0);",
     {344, 345, 330, 329, 342, 343}},
    {"vector conversions",
     "dvec2 v = dvec2(vec2(g, 1.0)) + dvec2(ivec2(i, 2)); vec2 w = vec2(v); f = w.x + w.y;",
     {330, 344, 329}},
    {"built-ins",
     "double x = min(a, b) + max(a, b) + clamp(a, 0.0lf, 1.0lf) + sqrt(abs(b)) + fma(a, b, a) + mix(a, b, 0.5lf);"
     " f = float(x);",
     {321, 320, 680, 339}},
    {"statements",
     "double s = 0.0lf; for (int k = 0; k < 4; ++k) { s += a; if (s > b) break; } s++; s = -s;"
     " f = float(s);",
     {319, 322, 325}},
    {"three and four components",
     "dvec4 w = dvec4(v2, a, 1.0lf) * a - dvec4(vec4(g)); dvec3 t = w.wzx + dvec3(ivec3(i)) / w.y;"
     " bvec3 lt = lessThan(t, dvec3(b)); vec4 r = vec4(w) + vec4(vec3(t), 1.0);"
     " f = r.x + r.w + (lt.z || w == dvec4(a) ? 1.0 : 0.0) + float(max(t, w.xyz).z + w[3]);",
     {319, 322, 338, 325, 323, 320, 330, 344, 329}},
    {"matrices",
     "dmat3 m = dmat3(a) + dmat3(dmat2(v2, v2)) * 2.0lf; dmat2x3 r = dmat2x3(dvec3(a), dvec3(b));"
     " dvec3 p = m * dvec3(v2, b) + r * v2; dvec2 q = dvec3(a) * r; dmat3 t = transpose(m) * m;"
     " dmat3 c = matrixCompMult(t, dmat3(mat3(g))); f = float(p.z + q.y + c[2][1] + m[i][1]);",
     {319, 322, 330}},
    {"bits", "uvec2 h = unpackDouble2x32(a); f = float(packDouble2x32(h + uvec2(1u, 0u)));", {329}},
};

TEST(GlslFrontEnd, DoublesBecomePairsOfWordsThatTheBackEndCompiles) {
    for (const DoubleCase& c : kDoubleCases) {
        SCOPED_TRACE(c.name);
        const std::string fragment = std::string(
                                         "#version 400\n"
                                         "uniform double a, b;\n"
                                         "uniform dvec2 v2;\n"
                                         "uniform int i;\n"
                                         "uniform uint u;\n"
                                         "uniform float g;\n"
                                         "out vec4 colour;\n"
                                         "void main() {\n"
                                         "    float f;\n    ") +
                                     c.body + "\n    colour = vec4(f);\n}\n";
        Program p(kDoubleVertex, fragment, false, false);
        ASSERT_EQ(p.linkStatus, 1u) << p.fsLog << p.linkLog;
        const std::vector<uint32_t>& stream = p.fragment;
        ASSERT_GE(stream.size(), 3u);
        EXPECT_EQ(stream[0], 0x50u);  // a model 5.0 pixel program
        std::set<uint32_t> held;
        for (const tokens::Instruction& in : tokens::walk(stream)) held.insert(in.opcode);
        for (uint32_t op : c.opcodes) EXPECT_TRUE(held.count(op)) << "opcode " << op;
        bectest::Parsed parsed(stream);
        ASSERT_EQ(parsed.status, SCM_OK);
        EXPECT_EQ(untranslated(parsed), std::vector<std::string>{});
        bectest::Translated translated(stream);
        EXPECT_EQ(translated.status, SCM_OK);
        EXPECT_EQ(backEndCompile(stream, false), 1u);
    }
}

// What the stand-in does not translate of doubles fails the link with a
// message naming it.
// Double varyings between a vertex and a fragment program: the words go
// through output and input registers as they are.
TEST(GlslFrontEnd, DoubleVaryingsPassWordByWord) {
    const char* vertex =
        "#version 400\n"
        "in vec4 position;\n"
        "flat out double d;\n"
        "flat out dvec3 t;\n"
        "void main() { d = double(position.w) * 2.0lf; t = dvec3(position.xyz); gl_Position = position; }\n";
    const char* fragment =
        "#version 400\n"
        "flat in double d;\n"
        "flat in dvec3 t;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(vec3(t * d), 1.0); }\n";
    Program p(vertex, fragment, false, false);
    ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
    for (const std::vector<uint32_t>* stream : {&p.vertex, &p.fragment}) {
        SCOPED_TRACE(stream == &p.vertex ? "vertex" : "fragment");
        bectest::Parsed parsed(*stream);
        ASSERT_EQ(parsed.status, SCM_OK);
        EXPECT_EQ(untranslated(parsed), std::vector<std::string>{});
        EXPECT_EQ(backEndCompile(*stream, stream == &p.vertex), 1u);
    }
}

// An array of arrays between the stages takes a register an element (the
// elements of its inner arrays, not of the whole array, make each outer
// element's rows): thirty doubles read at constant indices compile.
TEST(GlslFrontEnd, ArraysOfArraysOfVaryingsTakeARegisterAnElement) {
    const std::string head =
        "#version 150\n#extension GL_ARB_arrays_of_arrays : enable\n"
        "#extension GL_ARB_gpu_shader_fp64 : enable\n";
    std::string writes, reads;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 15; ++j) {
            const std::string at = "v[" + std::to_string(i) + "][" + std::to_string(j) + "]";
            writes += "    " + at + " = double(k + " + std::to_string(i * 15 + j) + ");\n";
            reads += "    bad = bad || " + at + " != double(k + " + std::to_string(i * 15 + j) + ");\n";
        }
    Program p(head + "in vec4 p;\nuniform int k;\nflat out double v[2][15];\nvoid main() {\n" + writes +
                  "    gl_Position = p;\n}\n",
              head + "flat in double v[2][15];\nuniform int k;\nvoid main() {\n    bool bad = false;\n" + reads +
                  "    gl_FragColor = bad ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
    uint32_t inputs = 0;
    EXPECT_EQ(backEndCompile(p.fragment, false, &inputs), 1u);
    EXPECT_EQ(inputs, 30u);
    EXPECT_EQ(backEndCompile(p.vertex, true), 1u);
}

// More scalar varyings than the stages have registers share registers, a
// row at the next components of a register of its interpolation: sixty
// floats (smooth, noperspective, or beside flat ones) and flat integers,
// separate and in arrays, compile in both stages in a quarter of the
// registers; vectors that fit keep a register each.
TEST(GlslFrontEnd, ScalarVaryingsShareRegistersPastTheStageRegisters) {
    struct Case {
        const char* name;
        const char* interpolation;  // of `v`, on both sides
        const char* type;
        bool array;
        int count;
        uint32_t registers;  // the fragment stage's inputs at most
    };
    const Case cases[] = {
        // the position's register, fifteen of the values, one of the flat
        // integer beside them
        {"float separate", "", "float", false, 60, 17},
        {"float array", "", "float", true, 60, 17},
        {"noperspective float array", "noperspective", "float", true, 60, 17},
        {"flat int separate", "flat", "int", false, 60, 17},
        {"flat uint array", "flat", "uint", true, 60, 17},
        // twenty vec3 fit a register each: nothing shares
        {"vec3 separate", "", "vec3", false, 20, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto declarations = [&](const char* io) {
            const std::string q = std::string(c.interpolation) + (*c.interpolation ? " " : "") + io + " " + c.type;
            if (c.array) return q + " v[" + std::to_string(c.count) + "];\n";
            std::string out;
            for (int k = 0; k < c.count; ++k) out += q + " v" + std::to_string(k) + ";\n";
            return out;
        };
        std::string writes, reads;
        for (int k = 0; k < c.count; ++k) {
            const std::string at = c.array ? "v[" + std::to_string(k) + "]" : "v" + std::to_string(k);
            writes += "    " + at + " = " + c.type + "(k + " + std::to_string(k) + ");\n";
            reads += "    bad = bad || " + at + " != " + c.type + "(k + " + std::to_string(k) + ");\n";
        }
        // A flat integer beside smooth floats takes registers of its own.
        const std::string head = "#version 130\nuniform int k;\n";
        Program p(head + "in vec4 p;\nflat out int beside;\n" + declarations("out") + "void main() {\n" + writes +
                      "    beside = k;\n    gl_Position = p;\n}\n",
                  head + "flat in int beside;\n" + declarations("in") + "void main() {\n    bool bad = beside != k;\n" +
                      reads + "    gl_FragColor = bad ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.fsLog << p.linkLog;
        uint32_t inputs = 0;
        EXPECT_EQ(backEndCompile(p.vertex, true), 1u);
        EXPECT_EQ(backEndCompile(p.fragment, false, &inputs), 1u);
        EXPECT_LE(inputs, c.registers);
    }
}

// Doubles pass through geometry programs (per-vertex arrays in, emitted
// out) and through both tessellation stages (control points and a patch
// value): every stage's stream compiles where the back end translates it.
TEST(GlslFrontEnd, DoubleVaryingsOfGeometryAndTessellationStages) {
    const std::string vertex =
        "#version 400\n"
        "in vec4 position;\n"
        "out double d;\n"
        "out dvec3 t;\n"
        "void main() { d = double(position.w) * 2.0lf; t = dvec3(position.xyz); gl_Position = position; }\n";
    const std::string fragment =
        "#version 400\n"
        "flat in double e;\n"
        "flat in dvec3 u;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(vec3(u * e), 1.0); }\n";
    const std::string geometry =
        "#version 400\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "in double d[];\n"
        "in dvec3 t[];\n"
        "flat out double e;\n"
        "flat out dvec3 u;\n"
        "void main() {\n"
        "    for (int k = 0; k < 3; ++k) {\n"
        "        e = d[k] + d[0]; u = t[k] * 0.5lf; gl_Position = gl_in[k].gl_Position; EmitVertex();\n"
        "    }\n"
        "}\n";
    const std::string control =
        "#version 400\n"
        "layout(vertices = 3) out;\n"
        "in double d[];\n"
        "in dvec3 t[];\n"
        "out double cd[];\n"
        "out dvec3 ct[];\n"
        "patch out dvec2 scale;\n"
        "void main() {\n"
        "    cd[gl_InvocationID] = d[gl_InvocationID] * 3.0lf; ct[gl_InvocationID] = t[gl_InvocationID];\n"
        "    scale = dvec2(d[0], d[1]);\n"
        "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n"
        "    gl_TessLevelInner[0] = 1.0;\n"
        "}\n";
    const std::string evaluation =
        "#version 400\n"
        "layout(triangles) in;\n"
        "in double cd[];\n"
        "in dvec3 ct[];\n"
        "patch in dvec2 scale;\n"
        "flat out double e;\n"
        "flat out dvec3 u;\n"
        "void main() {\n"
        "    e = cd[0] * double(gl_TessCoord.x) + cd[1] * scale.y;\n"
        "    u = ct[2] * scale.x;\n"
        "    gl_Position = gl_in[0].gl_Position * gl_TessCoord.x + gl_in[1].gl_Position * gl_TessCoord.y +\n"
        "                  gl_in[2].gl_Position * gl_TessCoord.z;\n"
        "}\n";
    const std::vector<std::vector<std::pair<uint32_t, std::string>>> programs = {
        {{kVertex, vertex}, {kGeometry, geometry}, {kFragment, fragment}},
        {{kVertex, vertex}, {kTessControl, control}, {kTessEvaluation, evaluation}, {kFragment, fragment}},
    };
    for (const auto& sources : programs) {
        SCOPED_TRACE(sources.size() == 3 ? "geometry" : "tessellation");
        StagedProgram p(sources);
        ASSERT_TRUE(p.compiled) << p.compileLog;
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        for (uint32_t stage : {0u, 1u, 3u, 4u, 5u}) {
            const std::vector<uint32_t>& stream = p.streams[stage];
            if (stream.empty()) continue;
            SCOPED_TRACE("stage " + std::to_string(stage));
            bectest::Parsed parsed(stream);
            ASSERT_EQ(parsed.status, SCM_OK);
            const std::vector<std::string> missing = untranslated(parsed);
            for (const std::string& m : missing) EXPECT_EQ(m, "output control point of a GL hull program");
            if (missing.empty()) {
                EXPECT_EQ(backEndCompile(stream, stage == 0 || stage == 3 || stage == 5), 1u);
            }
        }
    }
}

// A struct between stages (nested, in an array, a member of a block) is a
// varying for each member that is no struct, named as GL names it, in
// consecutive registers, and located after the struct's own location; every
// stage's stream reads and writes the members there and compiles, through
// a geometry program and through both tessellation stages.
TEST(GlslFrontEnd, StructVaryingsAreAVaryingAMember) {
    const std::string types =
        "#version 410\n"
        "struct Inner { float f; dvec3 d; };\n"
        "struct Outer { Inner inner[2]; vec2 v; };\n";
    const std::string vertex = types +
                               "in vec4 position;\n"
                               "layout(location = 3) flat out Outer s;\n"
                               "out VertexBlock { flat Inner m; } blk;\n"
                               "void main() {\n"
                               "    s.inner[0].f = position.x; s.inner[0].d = dvec3(position.xyz);\n"
                               "    s.inner[1] = Inner(position.y, dvec3(1.0lf)); s.v = position.zw;\n"
                               "    blk.m.f = 2.0; blk.m.d.y = double(position.w);\n"
                               "    gl_Position = position;\n"
                               "}\n";
    auto fragment = [&](const std::string& name, const std::string& block) {
        return types + "layout(location = 3) flat in Outer " + name + ";\nin " + block +
               " { flat Inner m; } blk;\n"
               "out vec4 colour;\n"
               "void main() {\n"
               "    colour = vec4(" +
               name + ".inner[1].f + float(" + name + ".inner[0].d.z + blk.m.d.y), " + name +
               ".v, blk.m.f);\n"
               "}\n";
    };
    const std::string geometry = types +
                                 "layout(triangles) in;\n"
                                 "layout(triangle_strip, max_vertices = 3) out;\n"
                                 "layout(location = 3) flat in Outer s[];\n"
                                 "in VertexBlock { flat Inner m; } blkIn[];\n"
                                 "layout(location = 3) flat out Outer g;\n"
                                 "out Block { flat Inner m; } blk;\n"
                                 "void main() {\n"
                                 "    for (int k = 0; k < 3; ++k) {\n"
                                 "        g = s[k]; g.inner[1].d.x += s[0].inner[0].d.y; blk.m = blkIn[k].m;\n"
                                 "        gl_Position = gl_in[k].gl_Position; EmitVertex();\n"
                                 "    }\n"
                                 "}\n";
    const std::string control =
        types +
        "layout(vertices = 3) out;\n"
        "layout(location = 3) flat in Outer s[];\n"
        "in VertexBlock { flat Inner m; } blkIn[];\n"
        "out Outer c[];\n"
        "out ControlBlock { flat Inner m; } blk[];\n"
        "void main() {\n"
        "    c[gl_InvocationID] = s[gl_InvocationID]; blk[gl_InvocationID].m = blkIn[0].m;\n"
        "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n"
        "    gl_TessLevelInner[0] = 1.0;\n"
        "}\n";
    const std::string evaluation = types +
                                   "layout(triangles) in;\n"
                                   "in Outer c[];\n"
                                   "in ControlBlock { flat Inner m; } blkIn[];\n"
                                   "layout(location = 3) flat out Outer e;\n"
                                   "out Block { flat Inner m; } blk;\n"
                                   "void main() {\n"
                                   "    e = c[1]; e.v *= gl_TessCoord.xy; blk.m = blkIn[2].m;\n"
                                   "    gl_Position = gl_in[0].gl_Position;\n"
                                   "}\n";
    // "name rN @location", without the built-ins listed for the resource
    // queries alone (kind 64).
    auto listed = [](const LinkedVaryingTable& t) {
        std::vector<std::string> out;
        for (uint32_t k = 0; k < t.count; ++k)
            if (t.entries[k].kind != 64)
                out.push_back(std::string(t.entries[k].name) + " r" + std::to_string(t.entries[k].index) + " @" +
                              std::to_string(t.entries[k].location));
        return out;
    };
    auto members = [](const std::string& name, uint32_t first) {
        // A dvec3 takes two registers and two locations.
        return std::vector<std::string>{
            name + ".inner[0].f r" + std::to_string(first) + " @3",
            name + ".inner[0].d r" + std::to_string(first + 1) + " @4",
            name + ".inner[1].f r" + std::to_string(first + 3) + " @6",
            name + ".inner[1].d r" + std::to_string(first + 4) + " @7",
            name + ".v r" + std::to_string(first + 6) + " @9",
        };
    };
    auto block = [](const std::string& name, uint32_t first) {
        return std::vector<std::string>{name + ".m.f r" + std::to_string(first) + " @-1",
                                        name + ".m.d r" + std::to_string(first + 1) + " @-1"};
    };
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> vertexOutputs = plus(members("s", 1), block("VertexBlock", 8));
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> sources;
    } kPrograms[] = {
        {"vertex and fragment", {{kVertex, vertex}, {kFragment, fragment("s", "VertexBlock")}}},
        {"geometry", {{kVertex, vertex}, {kGeometry, geometry}, {kFragment, fragment("g", "Block")}}},
        {"tessellation",
         {{kVertex, vertex},
          {kTessControl, control},
          {kTessEvaluation, evaluation},
          {kFragment, fragment("e", "Block")}}},
    };
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.name);
        ProgramLinkInfo info{};
        StagedProgram p(program.sources, &info);
        ASSERT_TRUE(p.compiled) << p.compileLog;
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        EXPECT_EQ(listed(info.vertexOutputs), vertexOutputs);
        if (program.sources.size() == 2) {
            EXPECT_EQ(listed(info.fragmentInputs), vertexOutputs);
        } else if (program.sources.size() == 3) {
            EXPECT_EQ(listed(info.geometryInputs), vertexOutputs);
            EXPECT_EQ(listed(info.fragmentInputs), plus(members("g", 11), block("Block", 18)));
        } else {
            EXPECT_EQ(listed(info.tessControlInputs), vertexOutputs);
            // The control shader's outputs have no declared location.
            std::vector<std::string> control;
            for (std::string m : plus(members("c", 11), block("ControlBlock", 18)))
                control.push_back(m.substr(0, m.find(" @")));
            std::vector<std::string> evaluationInputs;
            for (std::string m : listed(info.tessEvalInputs)) evaluationInputs.push_back(m.substr(0, m.find(" @")));
            EXPECT_EQ(evaluationInputs, control);
            EXPECT_EQ(listed(info.fragmentInputs), plus(members("e", 21), block("Block", 28)));
        }
        for (uint32_t stage : {0u, 1u, 3u, 4u, 5u}) {
            const std::vector<uint32_t>& stream = p.streams[stage];
            if (stream.empty()) continue;
            SCOPED_TRACE("stage " + std::to_string(stage));
            bectest::Parsed parsed(stream);
            ASSERT_EQ(parsed.status, SCM_OK);
            const std::vector<std::string> missing = untranslated(parsed);
            for (const std::string& m : missing) EXPECT_EQ(m, "output control point of a GL hull program");
            if (missing.empty()) {
                EXPECT_EQ(backEndCompile(stream, stage == 0 || stage == 3 || stage == 5), 1u);
            }
        }
    }
}

// Patch structs (nested, with doubles) and patch blocks of the tessellation
// stages are a patch varying for each leaf: both stages link,
// their streams read and write the leaves and compile; an evaluation shader
// reading a struct the control shader does not write fails the link naming
// its leaf.
TEST(GlslFrontEnd, PatchStructsAndBlocksAreAPatchVaryingALeaf) {
    const std::string types =
        "#version 400\n"
        "struct Inner { float f; dvec3 d; };\n"
        "struct Outer { Inner inner[2]; ivec2 i; };\n";
    const std::string vertex = "#version 400\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
    const std::string fragment = "#version 400\nin vec4 colour;\nout vec4 result;\nvoid main() { result = colour; }\n";
    const std::string control =
        types +
        "layout(vertices = 3) out;\n"
        "patch out Outer s;\n"
        "patch out Inner a;\n"
        "patch out PatchBlock { vec4 c; Inner m; } blk;\n"
        "void main() {\n"
        "    s.inner[0] = Inner(gl_in[0].gl_Position.x, dvec3(1.0lf)); s.inner[1].f = 2.0;\n"
        "    s.inner[1].d = dvec3(gl_in[1].gl_Position.xyz); s.i = ivec2(gl_PrimitiveID, 3);\n"
        "    a = s.inner[1]; a.d.y += 4.0lf;\n"
        "    blk.c = gl_in[2].gl_Position; blk.m = s.inner[0];\n"
        "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n"
        "    gl_TessLevelInner[0] = 1.0;\n"
        "}\n";
    const std::string evaluation = types +
                                   "layout(triangles) in;\n"
                                   "patch in Outer s;\n"
                                   "patch in Inner a;\n"
                                   "patch in PatchBlock { vec4 c; Inner m; } blk;\n"
                                   "out vec4 colour;\n"
                                   "void main() {\n"
                                   "    colour = vec4(s.inner[1].f, float(s.inner[0].d.z + a.d.y), float(s.i.y), a.f) "
                                   "+ blk.c * float(blk.m.d.x);\n"
                                   "    gl_Position = gl_in[0].gl_Position * gl_TessCoord.x;\n"
                                   "}\n";
    std::string unwritten = evaluation;
    for (const char* a : {"Inner a;", "a.d.y", "a.f"}) unwritten[unwritten.find(a) + (a[0] == 'I' ? 6 : 0)] = 'b';
    const struct {
        const char* name;
        std::string evaluation;
        const char* failure;  // nullptr: links
    } kCases[] = {
        {"same types", evaluation, nullptr},
        {"a struct the control shader does not write", unwritten, "patch input \"b.f\" is not written"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StagedProgram p(
            {{kVertex, vertex}, {kTessControl, control}, {kTessEvaluation, c.evaluation}, {kFragment, fragment}});
        ASSERT_TRUE(p.compiled) << p.compileLog;
        if (c.failure) {
            EXPECT_EQ(p.linkStatus, 0u);
            EXPECT_NE(p.linkLog.find(c.failure), std::string::npos) << p.linkLog;
            continue;
        }
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        for (uint32_t stage : {4u, 5u}) {
            const std::vector<uint32_t>& stream = p.streams[stage];
            SCOPED_TRACE("stage " + std::to_string(stage));
            ASSERT_FALSE(stream.empty());
            bectest::Parsed parsed(stream);
            ASSERT_EQ(parsed.status, SCM_OK);
            const std::vector<std::string> missing = untranslated(parsed);
            for (const std::string& m : missing) EXPECT_EQ(m, "output control point of a GL hull program");
            if (missing.empty()) {
                EXPECT_EQ(backEndCompile(stream, stage == 5), 1u);
            }
        }
    }
}

// Vertex programs with doubles run in the simulated GPU's interpreter: the
// position's x and y (1.5 and -2.25, in r0 and r1) become doubles (z, in r2,
// is 125.5), and the two doubles a case leaves in a and b come back as the
// words of the position, compared with what the host computes in double
// precision. Uniforms u, w and z (0) come from the constants, the attribute t
// from the input registers.
struct DoubleRunCase {
    const char* name;
    const char* body;
    std::function<void(double x, double y, double& a, double& b)> host;
    double tolerance;  // relative; 0: the same bits
};

const DoubleRunCase kDoubleRuns[] = {
    {"sum and product", "a = x * y + 0.1lf; b = (x - y) * 1.0e-9lf - y;",
     [](double x, double y, double& a, double& b) { a = x * y + 0.1, b = (x - y) * 1.0e-9 - y; }, 0},
    {"precision past float", "a = (x + 1.0e-12lf) - x; b = -(x * 3.0lf);",
     [](double x, double, double& a, double& b) { a = (x + 1.0e-12) - x, b = -(x * 3.0); }, 0},
    {"compares and selects", "a = x < y ? 1.0lf : 2.0lf; b = (x >= 1.5lf && y != 0.0lf) ? x : y;",
     [](double x, double y, double& a, double& b) { a = x < y ? 1 : 2, b = (x >= 1.5 && y != 0) ? x : y; }, 0},
    {"vector compares",
     "dvec2 rg = dvec2(x > 0.0lf ? vec2(1.0, 0.0) : vec2(0.0, 1.0));"
     " a = rg == dvec2(0.0lf, 1.0lf) ? 1.0lf : 2.0lf; b = rg != dvec2(1.0lf, 0.0lf) ? 3.0lf : rg.x;",
     [](double, double, double& a, double& b) { a = 2, b = 1; }, 0},
    // integer division and conversions of negated values, which the
    // double conversions share with the integer code
    {"integer division",
     "int i = int(position.z); uint k = uint(-position.y) * 50u;"
     " a = double(i / 125) + double((-i) / 7) * 1000.0lf; b = double((uint(i) + 100u) / k) + double(uint(i) % k) * "
     "1000.0lf;",
     [](double, double, double& a, double& b) { a = 1 - 17 * 1000, b = 2 + 25 * 1000; }, 0},
    // uniforms (u 0.75, w (-3.5, 1e-9)) read from the constants as whole
    // pairs by conversions, compares and arithmetic
    {"uniforms", "a = double(float(u)) + (u < x ? w.x : w.y) + double(int(w.x)); b = u * x + w.y * y;",
     [](double x, double y, double& a, double& b) { a = 0.75 + -3.5 - 3, b = 0.75 * x + 1e-9 * y; }, 0},
    // integer uniform components (iv (7, -9, 11), uv (3, 5, 8)) converted
    // out of register order and from the x and z of one row, which the
    // conversion reads in the swizzle's order, each a word of its own
    {"integer uniform swizzles",
     "dvec2 zx = dvec2(iv.zx), xz = dvec2(iv.xz); dvec2 wy = dvec2(uv.zx);"
     " a = zx.x * 1000.0lf + zx.y + xz.y * 0.001lf; b = wy.x * 10.0lf + wy.y + double(dvec3(iv.zyx).z) * 100.0lf;",
     [](double, double, double& a, double& b) { a = 11 * 1000 + 7 + 11 * 0.001, b = 8 * 10 + 3 + 7 * 100; }, 0},
    // the bits of floats read negated or as absolute values (position.w is
    // +0, whose absolute value keeps its sign bit clear)
    {"bits of negated and absolute floats",
     "a = double(floatBitsToUint(-position.x)) + double(floatBitsToUint(abs(position.w)));"
     " b = double(floatBitsToUint(abs(position.y))) - double(floatBitsToInt(-abs(position.y))) * 2.0lf;",
     [](double, double, double& a, double& b) { a = 3217031168.0, b = 1074790400.0 + 2.0 * 1072693248.0; }, 0},
    // an attribute of three doubles (0.5, -8, 1e-7) in the input registers
    // after the position's: its z in the second one
    {"double attributes", "a = t.x * t.y + t.z; b = t.z - t.y;",
     [](double, double, double& a, double& b) { a = 0.5 * -8 + 1e-7, b = 1e-7 + 8; }, 0},
    // roundings, fract and mod in double precision; the length of (x, y)
    {"roundings",
     "a = floor(y) + ceil(x) * 10.0lf + trunc(y) * 100.0lf + round(x + 1.0lf) * 1000.0lf;"
     " b = fract(y) + mod(x * 7.0lf, 4.0lf) * 10.0lf;",
     [](double x, double y, double& a, double& b) {
         a = std::floor(y) + std::ceil(x) * 10 + std::trunc(y) * 100 + std::nearbyint(x + 1) * 1000;
         b = (y - std::floor(y)) + std::fmod(x * 7, 4) * 10;
     },
     1e-6},
    {"geometry and tests",
     "a = dot(dvec2(x, y), dvec2(y, 2.0lf)) + distance(dvec3(x), dvec3(y)) * 10.0lf;"
     " b = length(dvec2(x, y)) + (isnan(x - y) ? 100.0lf : 0.0lf);",
     [](double x, double y, double& a, double& b) {
         a = x * y + y * 2 + std::sqrt(3 * (x - y) * (x - y)) * 10, b = std::sqrt(x * x + y * y);
     },
     1e-10},
    // single precision inside
    {"sign and inversesqrt", "a = sign(y) + sign(x) * 10.0lf; b = inversesqrt(x);",
     [](double x, double y, double& a, double& b) { a = (y < 0 ? -1 : 1) + (x < 0 ? -10 : 10), b = 1 / std::sqrt(x); },
     1e-6},
    {"min max abs clamp", "a = min(x, y) + max(x, y) * 4.0lf; b = abs(y) + clamp(y, -1.0lf, 1.0lf);",
     [](double x, double y, double& a, double& b) {
         a = std::fmin(x, y) + std::fmax(x, y) * 4, b = std::fabs(y) + std::fmin(std::fmax(y, -1.0), 1.0);
     },
     0},
    {"conversions", "a = double(int(y * 3.0lf)) + double(uint(x * 5.0lf)); b = double(float(x / 3.0lf));",
     [](double x, double y, double& a, double& b) {
         a = double(int(y * 3)) + double(unsigned(x * 5)), b = double(float(x / 3));
     },
     1e-6},
    {"fma", "a = fma(x, y, 1.0e-10lf); b = fma(-x, x, y);",
     [](double x, double y, double& a, double& b) { a = std::fma(x, y, 1e-10), b = std::fma(-x, x, y); }, 0},
    // sqrt: an integer estimate and three Newton steps in double precision
    {"sqrt", "a = sqrt(x * 2.0lf); b = sqrt(-y);",
     [](double x, double y, double& a, double& b) { a = std::sqrt(x * 2), b = std::sqrt(-y); }, 1e-10},
    // zero, and a distance of zero, give zero (the estimate of 0 is the
    // largest double's square root)
    {"sqrt of zero", "a = sqrt(x - x) + 1.0lf; b = distance(dvec2(x, y), dvec2(x, y)) + sqrt(1.0e-300lf) * 1.0e150lf;",
     [](double, double, double& a, double& b) { a = 1, b = 1; }, 1e-12},
    // the root of +inf is +inf, that of a negative number NaN
    {"sqrt of infinity and of negatives", "a = sqrt(x * 1.0e308lf * 10.0lf); b = isnan(sqrt(y)) ? 1.0lf : 2.0lf;",
     [](double, double, double& a, double& b) { a = std::numeric_limits<double>::infinity(), b = 1; }, 0},
    // a double converted from the position's x while the attribute's pair
    // is live in the input registers after the position's w: both words in
    // one register, never wrapped round to its first component
    {"conversion beside a live attribute", "a = t.x * x; b = double(position.z);",
     [](double x, double, double& a, double& b) { a = 0.5 * x, b = 125.5; }, 0},
    // abs clears the sign: +0 and -0 (z, a uniform left 0) give +0
    {"abs", "a = double(unpackDouble2x32(abs(z)).y) + abs(w.x); b = double(unpackDouble2x32(abs(-z)).y) + abs(y);",
     [](double, double y, double& a, double& b) { a = 3.5, b = -y; }, 0},
    // ldexp in two halves (2^2000 overflows to inf), frexp of a normal and
    // of a subnormal value, isinf
    {"ldexp frexp isinf",
     "a = ldexp(y, -3) + (isinf(ldexp(x, 2000)) ? 100.0lf : 0.0lf) + (isinf(x) ? 1000.0lf : 0.0lf);"
     " int e, f; double m = frexp(y * 1.0e-310lf, e), n = frexp(x, f); b = m + double(e) * 1000.0lf + n * 10.0lf"
     " + double(f) * 1.0e5lf;",
     [](double x, double y, double& a, double& b) {
         int e, f;
         const double m = std::frexp(y * 1.0e-310, &e), n = std::frexp(x, &f);
         a = std::ldexp(y, -3) + 100, b = m + double(e) * 1000.0 + n * 10.0 + double(f) * 1.0e5;
     },
     0},
    // normalize of a float scalar is its sign
    {"float normalize of a scalar", "a = double(normalize(position.y)); b = double(normalize(position.x));",
     [](double, double, double& a, double& b) { a = -1, b = 1; }, 0},
    // float compares give all-bits masks, which sign ANDs with 1.0
    {"float compare masks",
     "a = double(sign(position.y)) + double(sign(position.x)) * 10.0lf; b = double(position.x < 2.0 ? 1.0 : 0.0);",
     [](double, double, double& a, double& b) { a = 9, b = 1; }, 0},
    {"geometric functions",
     "dvec3 c = cross(dvec3(x, y, 1.0lf), dvec3(y, 2.0lf, x)); dvec2 r = refract(dvec2(0.6lf, -0.8lf), dvec2(0.0lf, "
     "1.0lf), 0.5lf);"
     " a = c.x + c.y * 10.0lf + c.z * 100.0lf + normalize(dvec2(x, y)).y * 1000.0lf;"
     " b = reflect(dvec2(x, y), dvec2(0.0lf, 1.0lf)).y + faceforward(dvec2(x), dvec2(y), dvec2(1.0lf)).x * 10.0lf"
     " + r.x * 100.0lf + r.y * 1000.0lf + outerProduct(dvec2(x, y), dvec3(1.0lf, 2.0lf, 3.0lf))[2][1] * 1.0e4lf;",
     [](double x, double y, double& a, double& b) {
         const double c[3] = {y * x - 1 * 2, 1 * y - x * x, x * 2 - y * y};
         const double k = 1 - 0.25 * (1 - 0.64);
         a = c[0] + c[1] * 10 + c[2] * 100 + y / std::sqrt(x * x + y * y) * 1000;
         b = -y + (y < 0 ? x : -x) * 10 + 0.5 * 0.6 * 100 + (0.5 * -0.8 - (0.5 * -0.8 + std::sqrt(k))) * 1000 +
             y * 3 * 1e4;
     },
     1e-10},
    // cofactor expansion and the adjugate over the determinant
    {"determinant and inverse",
     "dmat3 m = dmat3(x, y, 1.0lf, 2.0lf, x, 0.5lf, y, 3.0lf, 4.0lf); dmat2 n = dmat2(x, 1.0lf, y, 2.0lf);"
     " a = determinant(m) + determinant(n) * 100.0lf; dmat3 i = inverse(m);"
     " b = i[1][2] + (i * m)[2][2] * 10.0lf + (i * m)[0][1] * 100.0lf + inverse(n)[0][1] * 1000.0lf;",
     [](double x, double y, double& a, double& b) {
         // columns of m
         const double m[3][3] = {{x, y, 1}, {2, x, 0.5}, {y, 3, 4}};
         auto at = [&](int r, int c) { return m[c][r]; };
         const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                            at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                            at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
         // inverse element in column 1, row 2: cofactor of row 1, column 2
         const double i12 = -(at(0, 0) * at(2, 1) - at(0, 1) * at(2, 0)) / det;
         const double dn = x * 2 - y * 1;
         a = det + dn * 100;
         b = i12 + 1 * 10 + 0 * 100 + (-1 / dn) * 1000;
     },
     1e-12},
    // a double picked out of a vector at run time (i is 2), read and
    // written back
    {"vector index at run time",
     "dvec4 v = dvec4(x, y, 3.0lf, 4.0lf); int i = int(position.z) / 50; a = v[i]; v[i + 1] = y; b = v[3] + v[i];",
     [](double, double y, double& a, double& b) { a = 3, b = y + 3; }, 0},
    // elements of a uniform double array (r: 0.5, 1.25, -3) at run-time
    // indices, read as whole pairs by the arithmetic
    {"uniform array index at run time", "a = r[int(x)] + u; b = u * y + r[int(-y)];",
     [](double, double y, double& a, double& b) { a = 1.25 + 0.75, b = 0.75 * y - 3; }, 0},
    // past the range two powers of two reach: underflow to zero, overflow
    // to infinity
    {"ldexp far out", "a = ldexp(x * 1.0e308lf, -2100) + ldexp(1.0lf, -1074); b = ldexp(y * 1.0e-308lf, 2100);",
     [](double x, double y, double& a, double& b) {
         a = std::ldexp(x * 1e308, -2100) + std::ldexp(1.0, -1074), b = std::ldexp(y * 1e-308, 2100);
     },
     0},
    // the 32-bit extremes convert exactly both ways
    {"int extremes",
     "a = double(int(-2147483648.0lf * x / 1.5lf)) + double(int(2147483647.0lf + y * 0.0lf)) * 4.0lf;"
     " b = double(-2147483647 - int(x));",
     [](double, double, double& a, double& b) { a = -2147483648.0 + 2147483647.0 * 4, b = -2147483648.0; }, 0},
    // double matrices converted column by column
    {"matrix conversions",
     "mat3x2 m = mat3x2(dmat3x2(x, y, 3.0lf, 4.0lf, 5.0lf, 6.0lf)); dmat2 d = dmat2(x, 1.0lf, y, 2.0lf);"
     " a = double(m[0][1]) + double(m[2][0]) * 10.0lf + double(mat3(d)[1][0]) * 100.0lf;"
     " b = double(mat2(dmat3(x))[1][1]) + double(vec2(mat2x3(dmat2x3(dvec3(y), dvec3(x)))[1].yz).x) * 10.0lf;",
     [](double x, double y, double& a, double& b) { a = y + 5 * 10 + y * 100, b = x + x * 10; }, 0},
    // swizzles of a dvec4 written through; a dmat4 from a dmat2 (the rest
    // from identity)
    {"swizzle writes and matrix from matrix",
     "dvec4 v = dvec4(x, y, 3.0lf, 4.0lf); v.zw++; ++v.xyz; dmat4 m = dmat4(dmat2(x, y, 1.0lf, 2.0lf));"
     " a = v.x + v.z * 10.0lf + v.w * 100.0lf; b = m[1][1] + m[2][2] * 10.0lf + m[3][0] * 100.0lf + m[0][1] * "
     "1000.0lf;",
     [](double x, double y, double& a, double& b) { a = x + 1 + 50 + 500, b = 2 + 10 + 0 + y * 1000; }, 0},
    {"modf step smoothstep",
     "double w; a = modf(y * 1.5lf, w) + w * 10.0lf;"
     " b = step(x, y) + step(y, dvec2(x)).y * 10.0lf + smoothstep(0.0lf, 4.0lf, x) * 100.0lf;",
     [](double x, double y, double& a, double& b) {
         double w;
         a = std::modf(y * 1.5, &w) + w * 10;
         const double t = x / 4;
         b = 0 + 10 + t * t * (3 - 2 * t) * 100;
     },
     1e-15},
    {"dvec4 and matrices",
     "dvec4 v = dvec4(x, y, x * y, 1.0lf) * 2.0lf; dmat2 m = dmat2(x, y, 1.0lf, 2.0lf);"
     " dvec2 w = m * v.zw; a = v.z + w.x; b = v.y - w.y;",
     [](double x, double y, double& a, double& b) {
         const double v[4] = {2 * x, 2 * y, 2 * x * y, 2};
         a = v[2] + (x * v[2] + 1 * v[3]), b = v[1] - (y * v[2] + 2 * v[3]);
     },
     0},
};

// The chip fills as many input registers as a vertex program reads, from
// the first, and the driver fetches each location into the register its
// location value names (two a location through a double matrix or array):
// a program reads every register of its inputs, those it leaves unread and
// the spare one of a dvec2 column too, or the inputs after them move.
// An input array read at a run-time index gives the element a constant
// index reads, and element 0 for an index past the array (negative too):
// few elements picked by a test of each index, many by the index's bits.
TEST(GlslFrontEnd, InputsReadAtARunTimeIndexGiveTheElementItNames) {
    const auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    for (const uint32_t count : {5u, 9u, 12u, 15u}) {
        const auto outputFor = [&](const std::string& index, float x) {
            const std::string vertex = "#version 150\nin vec4 position;\nin float e[" + std::to_string(count) +
                                       "];\nvoid main() {\n    int k = int(position.x);\n"
                                       "    gl_Position = vec4(e[" +
                                       index + "], 0.0, 0.0, 1.0);\n}\n";
            Program p(vertex, "#version 150\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
            EXPECT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
            bectest::GlCompile compiled(p.vertex, true);
            EXPECT_EQ(compiled.result, 1u);
            std::vector<uint32_t> inputs(4 + 4 * count);
            for (uint32_t k = 0; k < inputs.size(); ++k) inputs[k] = bits(100.0f + float(k));
            inputs[0] = bits(x);
            const std::vector<uint32_t> out = bectest::runVertexProgram(compiled, std::vector<uint32_t>(1024), inputs);
            return out.empty() ? 0xDEADu : out[0];
        };
        SCOPED_TRACE(count);
        std::vector<uint32_t> element;
        for (uint32_t m = 0; m < count; ++m) element.push_back(outputFor(std::to_string(m), 0.0f));
        for (uint32_t m = 0; m < count; ++m) EXPECT_EQ(outputFor("k", float(m)), element[m]) << "index " << m;
        for (const float past : {-1.0f, float(count), 1000.0f}) EXPECT_EQ(outputFor("k", past), element[0]) << past;
    }
}

TEST(GlslFrontEnd, VertexProgramsReadEveryRegisterOfTheirInputs) {
    const struct {
        const char* inputs;
        const char* use;
        uint32_t registers;
    } kCases[] = {
        {"in mat4 m;\nin vec4 p;\n", "vec4(m[0].x) + p", 5},
        {"in dmat2 m;\nin dvec4 v;\nin vec4 p;\n", "vec4(float(m[0].x + v.x)) + p", 7},
        {"in double e[2];\nin vec4 p;\n", "vec4(float(e[1])) + p", 5},
        {"in dmat4x3 m;\nin vec2 p;\n", "vec4(float(m[3].z), p, 1.0)", 9},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.inputs);
        const std::string vertex =
            std::string("#version 410\n") + c.inputs + "void main() { gl_Position = " + c.use + "; }\n";
        Program p(vertex, "#version 410\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
        uint32_t registers = 0;
        EXPECT_EQ(backEndCompile(p.vertex, true, &registers), 1u);
        EXPECT_EQ(registers, c.registers);
    }
}

TEST(GlslFrontEnd, DoubleVertexProgramsComputeInDoublePrecision) {
    const float x = 1.5f, y = -2.25f;
    for (const DoubleRunCase& c : kDoubleRuns) {
        SCOPED_TRACE(c.name);
        const std::string vertex = std::string(
                                       "#version 410\n"
                                       "in vec4 position;\n"
                                       "layout(location = 1) in dvec3 t;\n"
                                       "uniform double u;\n"
                                       "uniform dvec2 w;\n"
                                       "uniform double z;\n"
                                       "uniform double r[3];\n"
                                       "uniform ivec3 iv;\n"
                                       "uniform uvec3 uv;\n"
                                       "void main() {\n"
                                       "    double x = double(position.x), y = double(position.y), a, b;\n    ") +
                                   c.body +
                                   "\n    gl_Position = uintBitsToFloat(uvec4(unpackDouble2x32(a), "
                                   "unpackDouble2x32(b)));\n}\n";
        ProgramLinkInfo info{};
        Program p(vertex, "#version 400\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n", false, false, &info);
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
        bectest::GlCompile compiled(p.vertex, true);
        ASSERT_EQ(compiled.result, 1u);
        std::vector<uint32_t> inputs(12);
        std::memcpy(&inputs[0], &x, 4);
        std::memcpy(&inputs[1], &y, 4);
        const float z = 125.5f;
        std::memcpy(&inputs[2], &z, 4);
        const double t[3] = {0.5, -8, 1e-7};
        std::memcpy(&inputs[4], t, sizeof t);
        // The constants the code defines itself, where the driver puts them.
        std::vector<uint32_t> constants = bectest::definedConstants(compiled);
        // The uniforms where the link put them.
        const double u = 0.75, w[2] = {-3.5, 1e-9}, r[3] = {0.5, 1.25, -3};
        for (uint32_t k = 0; k < info.uniformCount; ++k) {
            const LinkedUniform& lu = info.uniforms[k];
            if (!lu.stageUsed[0]) continue;
            const uint32_t at = lu.stageStartComponent[0];
            if (std::strcmp(lu.name, "u") == 0) std::memcpy(&constants[at], &u, 8);
            if (std::strcmp(lu.name, "w") == 0) std::memcpy(&constants[at], w, 16);
            const int32_t iv[3] = {7, -9, 11};
            const uint32_t uv[3] = {3, 5, 8};
            if (std::strcmp(lu.name, "iv") == 0) std::memcpy(&constants[at], iv, 12);
            if (std::strcmp(lu.name, "uv") == 0) std::memcpy(&constants[at], uv, 12);
            // one row an element
            if (std::strncmp(lu.name, "r", 1) == 0 && (lu.name[1] == 0 || lu.name[1] == '['))
                for (uint32_t e = 0; e < 3; ++e) std::memcpy(&constants[at + 4 * e], &r[e], 8);
        }
        // The immediates the back end placed in constant slots, after the
        // ranges (as the driver writes them).
        bectest::placeImmediates(compiled, constants);
        std::string message;
        const std::vector<uint32_t> out = bectest::runVertexProgram(compiled, constants, inputs, &message);
        if (out.empty()) {
            DisLineSink sink{[](void*, const char* t) { std::printf("%s\n", t); }, nullptr};
            disListEuCode(compiled.attach(), compiled.info.code, compiled.codeWords(), &sink);
        }
        ASSERT_FALSE(out.empty()) << message;
        double got[2], want[2];
        for (int k = 0; k < 2; ++k) {
            const uint64_t bits = uint64_t(out[2 * k + 1]) << 32 | out[2 * k];
            std::memcpy(&got[k], &bits, 8);
        }
        c.host(x, y, want[0], want[1]);
        for (int k = 0; k < 2; ++k) {
            if (c.tolerance == 0)
                EXPECT_EQ(got[k], want[k]) << (k ? "b" : "a");
            else
                EXPECT_NEAR(got[k], want[k], std::fabs(want[k]) * c.tolerance) << (k ? "b" : "a");
        }
    }
}

// Vertex programs with 64-bit integers run in the simulated GPU's
// interpreter: i and j come from the position (x 1.5, y -2.25, z 125.5) at
// run time, so nothing folds; the two 64-bit integers a case leaves in a
// and b come back as the words of the position, compared with what the host
// computes.
struct Int64RunCase {
    const char* name;
    const char* body;
    uint64_t a, b;
};

constexpr int64_t kI = 125, kJ = -2;  // int(z), int(y)

const Int64RunCase kInt64Runs[] = {
    {"carry and borrow", "a = uint64_t(0xFFFFFFFFul) + uint64_t(i); b = uint64_t(int64_t(j) - 0x100000000l);",
     0xFFFFFFFFull + kI, uint64_t(kJ - 0x100000000ll)},
    {"products past 32 bits", "a = uint64_t(int64_t(i) * 0x123456789l); b = uint64_t(int64_t(j) * int64_t(-i) * 17l);",
     uint64_t(kI * 0x123456789ll), uint64_t(kJ * -kI * 17)},
    {"signed and unsigned compares",
     "int64_t n = int64_t(j); uint64_t u = uint64_t(n);"
     " a = (n < 1l ? 1ul : 0ul) | (u > 1ul ? 2ul : 0ul) | (n >= int64_t(i) ? 4ul : 0ul) |"
     " (u <= uint64_t(i) ? 8ul : 0ul) | (n == -2l ? 16ul : 0ul) | (n != int64_t(j) ? 32ul : 0ul);"
     " b = uint64_t(min(n, -1l - 0x100000000l)) + uint64_t(max(u, 7ul)) * 0ul + uint64_t(abs(n));",
     1 | 2 | 16, uint64_t(-1ll - 0x100000000ll) + 2},
    {"shifts by run-time amounts",
     "uint64_t v = 0x8123456789ABCDEFul + uint64_t(i - 125); int s = i - 121;"
     " a = (v << s) ^ (v >> (s + 32)); b = uint64_t(int64_t(v) >> (s + 28)) + (v << 36) + (v >> uint64_t(s - 4));",
     (0x8123456789ABCDEFull << 4) ^ (0x8123456789ABCDEFull >> 36),
     uint64_t(int64_t(0x8123456789ABCDEFull) >> 32) + (0x8123456789ABCDEFull << 36) + 0x8123456789ABCDEFull},
    {"division and remainder",
     "int64_t n = -0x123456789ABl * int64_t(i); uint64_t u = 0xF000000000000001ul + uint64_t(i);"
     " a = uint64_t(n / int64_t(j * 3)) + uint64_t(n % 1000l) * 0x100000000ul; b = u / uint64_t(i) + u % 97ul;",
     uint64_t(-0x123456789ABll * kI / (kJ * 3)) + uint64_t(-0x123456789ABll * kI % 1000) * 0x100000000ull,
     (0xF000000000000001ull + kI) / kI + (0xF000000000000001ull + kI) % 97},
    {"conversions",
     "a = uint64_t(int64_t(double(position.y) * 1.0e12lf)) + uint64_t(double(uint64_t(i) << 40));"
     " b = uint64_t(float(int64_t(j) << 40) == -2199023255552.0 ? 1 : 0) + uint64_t(int(int64_t(-7l))) +"
     " uint64_t(uint(0x500000003ul)) + uint64_t(true);",
     uint64_t(int64_t(-2.25e12)) + (uint64_t(kI) << 40), 1 + uint64_t(-7ll) + 3 + 1},
    {"vectors and built-ins",
     "i64vec3 v = i64vec3(j, i, 1l) * 3l; u64vec4 w = u64vec4(v.zyx, 5ul) + u64vec4(1ul);"
     " a = uint64_t(v.x + v.y * 1000l) + w.w * 0x10000000000ul + packUint2x32(uvec2(1u, 0u)) * w.z;"
     " b = uint64_t(unpackInt2x32(int64_t(i) - 0x200000000l).y) + uint64_t(doubleBitsToInt64(1.0lf));",
     uint64_t(kJ * 3 + kI * 3 * 1000) + 6 * 0x10000000000ull + uint64_t(kJ * 3 + 1),
     uint64_t(int64_t(-2)) + 0x3FF0000000000000ull},
};

TEST(GlslFrontEnd, Int64VertexProgramsCompute) {
    const float x = 1.5f, y = -2.25f;
    for (const Int64RunCase& c : kInt64Runs) {
        SCOPED_TRACE(c.name);
        const std::string vertex = std::string(
                                       "#version 410\n"
                                       "#extension GL_ARB_gpu_shader_int64 : require\n"
                                       "in vec4 position;\n"
                                       "void main() {\n"
                                       "    int i = int(position.z), j = int(position.y);\n"
                                       "    uint64_t a, b;\n    ") +
                                   c.body +
                                   "\n    gl_Position = uintBitsToFloat(uvec4(unpackUint2x32(a), "
                                   "unpackUint2x32(b)));\n}\n";
        Program p(vertex, "#version 400\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
        bectest::GlCompile compiled(p.vertex, true);
        ASSERT_EQ(compiled.result, 1u);
        std::vector<uint32_t> inputs(12);
        std::memcpy(&inputs[0], &x, 4);
        std::memcpy(&inputs[1], &y, 4);
        const float z = 125.5f;
        std::memcpy(&inputs[2], &z, 4);
        std::vector<uint32_t> constants = bectest::definedConstants(compiled);
        bectest::placeImmediates(compiled, constants);
        std::string message;
        const std::vector<uint32_t> out = bectest::runVertexProgram(compiled, constants, inputs, &message);
        ASSERT_FALSE(out.empty()) << message;
        EXPECT_EQ(uint64_t(out[1]) << 32 | out[0], c.a) << std::hex << "a";
        EXPECT_EQ(uint64_t(out[3]) << 32 | out[2], c.b) << std::hex << "b";
    }
}

}  // namespace

namespace {

// Geometry inputs read at constant vertices load where they are read: the
// loads stay in the compiled code (the last lowering drops only the loads
// of inputs the hardware places in registers at entry), one for each read.
TEST(GlslFrontEnd, GeometryInputsAtConstantVerticesStayLoaded) {
    StagedProgram p(
        {{kVertex, "#version 150\nin vec4 pos;\nout vec4 c;\nvoid main() { gl_Position = pos; c = pos; }\n"},
         {kGeometry,
          "#version 150\nlayout(triangles) in;\nlayout(points, max_vertices = 1) out;\n"
          "in vec4 c[];\nout vec4 d;\n"
          "void main() { gl_Position = vec4(gl_in[1].gl_Position.x * 2.0, c[0].y + c[2].z, 0, 1);"
          " d = c[2] * c[1].x; EmitVertex(); }\n"},
         {kFragment, "#version 150\nin vec4 d;\nout vec4 o;\nvoid main() { o = d; }\n"}});
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    bectest::GlCompile compiled(p.streams[3], false);
    ASSERT_EQ(compiled.result, 1u);
    std::string listing;
    DisLineSink sink{[](void* to, const char* t) { *static_cast<std::string*>(to) += std::string(t) + "\n"; },
                     &listing};
    disListEuCode(compiled.attach(), compiled.info.code, compiled.codeWords(), &sink);
    std::multiset<std::string> vertices;
    for (size_t at = listing.find("ILD."); at != std::string::npos; at = listing.find("ILD.", at + 1)) {
        const size_t v = listing.find("Vtx = ", at);
        vertices.insert(listing.substr(v + 6, 1));
    }
    EXPECT_EQ(vertices, (std::multiset<std::string>{"0", "1", "1", "2", "2"})) << listing;
}

}  // namespace

// The clip and cull distances of a vertex program, run in the simulated
// GPU's interpreter: the packed word of results has bit k set where the
// k-th distance (in the order of the output registers and components) is
// not below zero. The cull distances share the clip distances' registers
// from the other end, so both arrays at their largest fit.
TEST(GlslFrontEnd, ClipAndCullDistancesPackTheirSigns) {
    const struct {
        const char* declarations;
        const char* body;
        uint32_t packed;  // the bits of the packed word
        uint32_t cull;    // how many of the output entries are cull distances
    } kCases[] = {
        {"out float gl_CullDistance[1];\n", "gl_CullDistance[0] = -position.x;", 0x0, 1},
        {"out float gl_CullDistance[2];\n", "gl_CullDistance[0] = position.x; gl_CullDistance[1] = position.y;", 0x2,
         2},
        {"out float gl_ClipDistance[2];\nout float gl_CullDistance[2];\n",
         "gl_ClipDistance[0] = position.y; gl_ClipDistance[1] = position.x;"
         " gl_CullDistance[0] = position.x; gl_CullDistance[1] = position.y;",
         0x2 | 0x8, 2},
        {"out float gl_ClipDistance[4];\nout float gl_CullDistance[4];\n",
         "for (int i = 0; i < 4; ++i) { gl_ClipDistance[i] = position.x - float(i); gl_CullDistance[i] = "
         "float(i) - position.x; }",
         0x3 | 0x30, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        const std::string vertex = std::string("#version 130\n#extension GL_ARB_cull_distance : enable\n") +
                                   "in vec4 position;\n" + c.declarations + "void main() { gl_Position = position; " +
                                   c.body + " }\n";
        Program p(vertex, "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.vsLog << p.linkLog;
        bectest::GlCompile compiled(p.vertex, true);
        ASSERT_EQ(compiled.result, 1u);
        const ScmComponentTable& t = compiled.desc.outputTable;
        int32_t packedSlot = -1;
        uint32_t cull = 0;
        for (uint32_t i = 0; t.entries && i < t.count; ++i) {
            if (t.entries[i].semantic == 63) packedSlot = t.entries[i].slot;
            if (t.entries[i].semantic == 21) ++cull;
        }
        EXPECT_EQ(cull, c.cull);
        ASSERT_GE(packedSlot, 0) << "no packed distance slot";
        // x 1.5, y -2.25
        const float x = 1.5f, y = -2.25f;
        std::vector<uint32_t> inputs(4);
        std::memcpy(&inputs[0], &x, 4);
        std::memcpy(&inputs[1], &y, 4);
        // The constants the code defines itself and the immediates the
        // back end placed in constant slots, where the driver puts them.
        std::vector<uint32_t> constants = bectest::definedConstants(compiled);
        bectest::placeImmediates(compiled, constants);
        std::string message;
        const std::vector<uint32_t> out = bectest::runVertexProgram(compiled, constants, inputs, &message);
        ASSERT_FALSE(out.empty()) << message;
        EXPECT_EQ(out[uint32_t(packedSlot) * 4] & 0xFF, c.packed);
    }
}

namespace {

// A fragment program that reads back its draw buffers' colours: each is an
// input of the draw buffer's kind in a register group of its own after the
// other inputs (draw buffer k's the k-th after the first), and the code
// waits for the delivered colours (the CHECK of the blend unit's loads)
// before its first word.
TEST(GlslFrontEnd, ReadBackColoursTakeRegisterGroupsBehindTheDeliveryWait) {
    StagedProgram p(
        {{kVertex, "#version 330 core\nin vec4 pos;\nout vec4 c;\nvoid main() { gl_Position = pos; c = pos; }\n"},
         {kFragment,
          "#version 330 core\n#extension GL_EXT_shader_framebuffer_fetch : require\nin vec4 c;\n"
          "layout(location = 0) inout vec4 first;\nlayout(location = 2) inout vec4 third;\n"
          "void main() { first += c; third *= c; }\n"}});
    ASSERT_EQ(p.linkStatus, 1u) << p.compileLog << p.linkLog;
    bectest::GlCompile compiled(p.streams[1], false, bectest::kGlDefaults);
    ASSERT_EQ(compiled.result, 1u);
    const ScmComponentTable& t = compiled.info.inputTable;
    uint32_t group[8] = {}, seen = 0, lastOther = 0;
    for (uint32_t i = 0; i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.semantic != SCM_SEMANTIC_TARGET_COLOUR) {
            lastOther = std::max<uint32_t>(lastOther, e.reg);
            continue;
        }
        ASSERT_LT(e.semanticIndex, 8u);
        EXPECT_EQ(e.reg % 4, e.component) << "draw buffer " << int(e.semanticIndex);
        group[e.semanticIndex] = e.reg / 4;
        seen |= 1u << e.semanticIndex;
    }
    ASSERT_EQ(seen, 0x5u);
    EXPECT_GT(group[0] * 4, lastOther);
    EXPECT_EQ(group[2], group[0] + 2);
    std::string listing;
    DisLineSink sink{[](void* to, const char* t) { *static_cast<std::string*>(to) += std::string(t) + "\n"; },
                     &listing};
    disListEuCode(compiled.attach(), compiled.info.code, compiled.codeWords(), &sink);
    const std::string firstLine = listing.substr(0, listing.find('\n'));
    EXPECT_NE(firstLine.find("CHECK"), std::string::npos) << listing;
    EXPECT_NE(firstLine.find(".bld"), std::string::npos) << listing;
}

}  // namespace
