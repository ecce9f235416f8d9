// The register words of a compiled shader: the stage state words of each
// shader type, the program words of an instance, the analysis they are built
// from and the pixel stage's input layout, on instances built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/server/server_v7q.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"

namespace {

using Words = std::vector<uint32_t>;

// An input, output or patch-constant entry: kind, first and second flag
// bytes, the 6-bit value, packed register byte, register, component.
struct Entry {
    uint32_t kind;
    uint8_t first = 0;
    uint8_t second = 0;
    uint32_t value = 0;
    uint8_t packed = 0;
    uint8_t reg = 0;
    uint8_t component = 0;
};

// An instance with its tables, kept alive with it.
struct Shader {
    std::unique_ptr<STM_SHADER_INSTANCE_V7Q> instance = std::make_unique<STM_SHADER_INSTANCE_V7Q>();
    std::vector<ScmComponentEntry> inputs, outputs, patches;
    HwShader hw{};

    explicit Shader(uint32_t versionToken) {
        memset(instance.get(), 0, sizeof *instance);
        instance->desc.versionToken = versionToken;
        hw.instance = instance.get();
    }
    static ScmComponentEntry entry(const Entry& e) {
        ScmComponentEntry o{};
        o.flags = uint32_t(e.first) | uint32_t(e.second) << 8 | (e.value & 0x3F) << 12;
        o.semantic = e.kind;
        o.reg = e.packed;
        o.slot = e.reg;
        o.component = e.component;
        return o;
    }
    static void fill(ScmComponentTable& t, std::vector<ScmComponentEntry>& v, const std::vector<Entry>& entries) {
        v.clear();
        for (const Entry& e : entries) v.push_back(entry(e));
        t.count = uint8_t(v.size());
        t.entries = v.data();
    }
    void in(const std::vector<Entry>& e) { fill(instance->desc.inputTable, inputs, e); }
    void out(const std::vector<Entry>& e) { fill(instance->desc.outputTable, outputs, e); }
    void patch(const std::vector<Entry>& e) { fill(instance->desc.patchTable, patches, e); }
    STM_SHADER_INSTANCE_V7Q* operator->() { return instance.get(); }
    Words program() const { return Words(instance->programWords, instance->programWords + instance->programWordCount); }
    Words state() const { return Words(hw.regBlockWords, hw.regBlockWords + hw.regBlockBytes / 4); }
};

CIL2Server_v7q* glServer() {
    static CIL2Server_v7q server{};
    server.apiKind = CIL2_API_3D;
    server.options.Ps_Max_Thread = 60;
    server.shader.domainRemap = 0;
    return &server;
}

TEST(StageWords, StateWordsOfEachStage) {
    CIL2Server_v7q* server = glServer();

    Shader ps(0xFFFF0400);
    ps->desc.constTotal = 10;
    stmBuildStageStateWords_v7q(server, &ps.hw);
    EXPECT_EQ(ps.state(), (Words{
                              0x44800602, 0, 0x600,  // 9/0x01 masked: model 4.0, bit 9 clear
                              0x44801801, 3,         // 9/0x06: constant size (10 + 3) / 4
                          }));

    Shader vs(0xFFFE0200);
    vs.in({{25}, {66}});
    vs->desc.inputTable.flags = 0x2;
    vs->desc.propBytes[0] = 0x80;
    stmBuildStageStateWords_v7q(server, &vs.hw);
    EXPECT_EQ(vs.state(), (Words{
                              0x41802E02, 0xC0000, 0x3C0000,  // 3/0x0B: input flags 0 bit 0, table flag bit 1
                              0x41802202, 0x8, 0x18,          // 3/0x08: model below 3.0
                              0x42000A02, 0, 0x100000,        // 4/0x02: flag byte 0 bit 7 set
                              0x45004602, 0x1180, 0x7180,     // 10/0x11: bits 7, 8 and 12 (input flags 1 bit 3)
                          }));
    EXPECT_EQ(vs.hw.stageWords[12], 48u) << "the block's length follows it";

    Shader vs3(0xFFFE0300);
    stmBuildStageStateWords_v7q(server, &vs3.hw);
    EXPECT_EQ(vs3.state()[4], 0u) << "model 3.0 clears 3/0x08 bit 3";

    Shader gs(0xFFFD0400);
    gs->desc.inputTable.flags = 0x4;
    gs->desc.typeWords[0] = 7;  // input primitive
    gs->desc.typeWords[1] = 4;  // triangle output
    stmBuildStageStateWords_v7q(server, &gs.hw);
    EXPECT_EQ(gs.state(), (Words{
                              0x41804602, 0x180, 0x3F80,           // 3/0x11: table bit 2, one instance
                              0x41804A02, 0x180, 0xFC0,            // 3/0x12: code 7 is chip primitive 6
                              0x41804E02, 0x08000040, 0x3C01FFC0,  // 3/0x13: one vertex (none given), triangles
                          }));
    EXPECT_EQ(gs->desc.typeWords[3], 1u) << "the instance count is set to 1";
    EXPECT_EQ(gs.hw.stageWords[9], 36u);

    Shader ds(0xFFFB0500);
    ds->desc.inputTable.flags = 0x1;
    stmBuildStageStateWords_v7q(server, &ds.hw);
    EXPECT_EQ(ds.state(), (Words{0x41803E02, 0x3000, 0x3000}));  // 3/0x0F: bit 12, table bit 0
    EXPECT_EQ(ds.hw.stageWords[3], 12u);
}

TEST(StageWords, HullTessellatorAndFactorWords) {
    CIL2Server_v7q* server = glServer();
    server->shader.domainRemap = 1;
    Shader hs(0xFFFC0500);
    hs->desc.inputTable.flags = 0x1;
    hs->desc.typeWords[0] = 1u << 12 | 2u << 15;  // partitioning 1, output code 2
    hs->desc.typeWords[1] = 1;                    // isoline, renumbered to quad
    hs.patch({{38, 0, 0, 0, 0, 0, 0},
              {39, 0, 0, 0, 0, 0, 1},
              {40, 0, 0, 0, 0, 0, 2},
              {41, 0, 0, 0, 0, 0, 3},
              {42, 0, 0, 0, 0, 1, 0},
              {43, 0, 0, 0, 0, 1, 1}});
    stmBuildStageStateWords_v7q(server, &hs.hw);
    server->shader.domainRemap = 0;
    EXPECT_EQ(hs.state(), (Words{
                              0x41803202, 0x40, 0x40,       // 3/0x0C: table flag bit 0
                              0x41803A02, 0x2000, 0x3F000,  // 3/0x0E: two patch-constant registers
                              0x41804202, 0x2000, 0x3F000,  // 3/0x10: the same
                              0x41805001, 0x6140,           // 3/0x14: quad, partitioning 1, code 2 -> 3 for GL
                              0x41805401, 0x06028100,       // 3/0x15: U0 r0.x, V0 r0.y, U1 r0.z, enables
                              0x41805801, 0x050603C0,       // 3/0x16: V1 r0.w, inside U r1.x, V r1.y
                          }));
    EXPECT_EQ(hs->desc.typeWords[1], 3u) << "the renumbered domain is kept";
    EXPECT_EQ(hs.hw.stageWords[15], 60u);

    const uint32_t api[][2] = {{2, 3}, {3, 2}, {1, 1}, {5, 5}};
    for (const auto& c : api) EXPECT_EQ(stmMapTessellatorCodeForApi_v7q(server, c[0]), c[1]);
    CIL2Server_v7q other{};
    EXPECT_EQ(stmMapTessellatorCodeForApi_v7q(&other, 2), 2u) << "other clients keep their codes";
}

TEST(StageWords, ProgramWordsOfTheGeometryStagesAndCompute) {
    CIL2Server_v7q* server = glServer();

    Shader vs(0xFFFE0400);
    vs->desc.gprCount = 64;
    vs->desc.codeSize = 32;
    stmAnalyseShader_v7q(server, vs.instance.get());
    EXPECT_EQ(vs.program(),
              (Words{
                  0x41815802, 0, 0,              // 3/0x56: code address, patched by the emitter
                  0x41816001, 2,                 // 3/0x58: two code words
                  0x41802E02, 0x40040, 0x40FFF,  // 3/0x0B: 64 temporaries cut to 0, no inputs: 1 and bit 18
                  0x45004602, 0x80, 0x80,        // 10/0x11: bit 7 for a shader without inputs
              }));
    EXPECT_EQ(vs->desc.propBytes[2], 0x02) << "flag byte 2 bit 1 set";

    Shader hs(0xFFFC0500);
    hs->desc.codeSize = 48;
    hs->desc.propBytes[3] = 0x10;
    hs->desc.propBytes[2] = 0x02;
    stmAnalyseShader_v7q(server, hs.instance.get());
    EXPECT_EQ(hs.program(), (Words{
                                0x41803202, 1, 0x3F,  // 3/0x0C: no temporaries gives 1
                                0x41816403, 0, 0, 3,  // 3/0x59: address, three code words
                            }));
    EXPECT_EQ(hs->desc.propBytes[2], 0) << "flag byte 3 bit 4 clears flag byte 2 bit 1";

    Shader cs(0xFFFA0500);
    cs->desc.typeWords[0] = 8;
    cs->desc.typeWords[1] = 8;
    cs->desc.typeWords[2] = 1;
    cs->desc.typeWords[3] = 1;  // one byte of shared memory
    cs->desc.groupMode = 2;
    cs->desc.codeSize = 16;
    stmAnalyseShader_v7q(server, cs.instance.get());
    EXPECT_EQ(cs.program(), (Words{
                                0x41807602, 0x20001, 0x3F103F,  // 3/0x1D: one temporary, two threads
                                0x41807801, 3,                  // 3/0x1E: used, one 64-byte unit
                                0x41815802, 0, 0,               // 3/0x56: code address
                                0x41816001, 1,                  // 3/0x58: one code word
                            }));
    cs->desc.typeWords[3] = 0;
    stmBuildCsProgramWords_v7q(server, cs.instance.get());
    EXPECT_EQ(cs.program()[4], 0u) << "no shared memory";

    // Threads of an 8x8x1 group by lane count and layout.
    const struct {
        uint8_t simd;
        uint32_t mode, threads;
    } groups[] = {{32, 2, 2}, {32, 0, 2}, {32, 1, 8}, {64, 2, 1}, {64, 1, 8}, {32, 3, 0}};
    for (const auto& g : groups) {
        cs->desc.descBytes[SCM_DESC_SIMD_WIDTH] = g.simd;
        cs->desc.groupMode = g.mode;
        EXPECT_EQ(stmCalcCsThreadCount_v7q(server, cs.instance.get()), g.threads) << int(g.simd) << " " << g.mode;
    }

    // The input primitives the chip knows.
    const uint32_t primitives[][2] = {{0, 0}, {1, 1}, {3, 3}, {4, 0},  {5, 0},
                                      {6, 4}, {7, 6}, {8, 1}, {10, 3}, {39, 32}};
    for (const auto& p : primitives) {
        Shader gs(0xFFFD0400);
        gs->desc.typeWords[0] = p[0];
        stmBuildStageStateWords_v7q(server, &gs.hw);
        EXPECT_EQ(gs.state()[4], p[1] << 6) << "code " << p[0];
    }

    // Constant sizes: whole vectors, plus the immediate vectors when asked.
    Shader k(0xFFFE0400);
    k->desc.constTotal = 5;
    k->desc.memoryWord = 3;
    EXPECT_EQ(stmGetShaderConstSize_v7q(k.instance.get()), 2u);
    k->desc.propBytes[3] = 0x20;
    EXPECT_EQ(stmGetShaderConstSize_v7q(k.instance.get()), 5u);
    EXPECT_EQ(stmGetShaderConstSize_v7q(nullptr), 0u);
}

// A pixel shader reading a position, a flat colour and a 4-byte texture
// coordinate.
Shader threeInputs() {
    Shader ps(0xFFFF0400);
    ps->desc.inputRegCount = 3;
    ps->desc.gprCount = 5;
    ps->desc.codeSize = 64;
    ps.in({
        {0, 0x00, 0, 0, 0, 0, 0},   // position x
        {10, 0x01, 0, 0, 4, 1, 0},  // colour, flat
        {5, 0xA0, 0, 0, 8, 2, 0},   // texture coordinate, 4 bytes, bits 5-6
    });
    return ps;
}

TEST(StageWords, PixelProgramBlockWordForWord) {
    Shader ps = threeInputs();
    stmAnalyseShader_v7q(glServer(), ps.instance.get());
    const Words expected = {
        0x42000202, 0x400,  0x400,                               // 4/0x00 masked: bit 10 for the flat input
        0x44800001, 0x679,                                       // 9/0x00: on, 60 threads, three inputs
        0x44805802, 0,      0,                                   // 9/0x16: code address
        0x44806001, 4,                                           // 9/0x18: four code words
        0x4380500A, 0x4040, 0,          0, 0, 0, 0, 0, 0, 0, 0,  // 7/0x14: input units 0, 1, 4
        0x4380780A, 0,      0,          0, 0, 0, 0, 0, 0, 0, 0,  // 7/0x1E: no system values
        0x4380A002, 0,      0,                                   // 7/0x28
        0x4380A802, 0x4,    0,                                   // 7/0x2A: input 2 is 4 bytes
        0x43803405, 0,      0,          0, 0, 0,                 // 7/0x0D: left zero
        0x43800C0A, 0x2040, 0,          0, 0, 0, 0, 0, 0, 0, 0,  // 7/0x03: position unmapped, bias 0 after it
        0x4202E003, 0x4,    0,          0,                       // 4/0xB8: input 1 flat
        0x43804801, 0,                                           // 7/0x12
        0x4380F001, 0,                                           // 7/0x3C: no special inputs
        0x44800602, 5,      0x1FB03F,                            // 9/0x01 masked: five temporaries
        0x43800202, 0x1082, 0x701BFFFF,                          // 7/0x00 masked: depth flag, counts A = B = 2
        0x44800A02, 0,      0x1A,                                // 9/0x02 masked
        0x43033202, 2,      0x3F,                                // 6/0xCC masked: count B
        0x43001602, 0,      0x4000,                              // 6/0x05 masked: SIMD-32
    };
    EXPECT_EQ(ps.program(), expected);
    EXPECT_EQ(ps->programWordCount, 78u);
    EXPECT_EQ(ps->attributeCountB, 2u);
    EXPECT_EQ(ps->psInputCount, 3u);
    const uint8_t modes[] = {3, 0, 4};
    EXPECT_EQ(memcmp(ps->psInputMode, modes, 3), 0);
}

TEST(StageWords, AnalysisFlagsAndCounts) {
    Shader ps = threeInputs();
    STM_SHADER_INSTANCE_V7Q* s = ps.instance.get();
    ps.out({{0, 0, 0, 0, 0, 3}, {22, 0, 0, 0, 0, 4}, {34, 0, 0, 0, 0, 5}, {4, 0, 0, 0, 0, 6}, {4, 0, 0, 0, 0, 7}});
    stmAnalyseShader_v7q(glServer(), s);
    EXPECT_EQ(s->inputFeature[0], 0xC0);  // position read: bits 6 and 7
    EXPECT_EQ(s->outputFeature[0], 0x17);
    EXPECT_EQ(s->highestInput, 2u);
    EXPECT_EQ(s->highestOutput, 7u);
    EXPECT_EQ(s->specialOutputPos[0], 3u);  // position's register
    EXPECT_EQ(s->specialOutputPos[1], 7u);  // a later point size overwrites
    EXPECT_EQ(s->specialOutputPos[3], 1u);  // clip distance's table position

    // A position read only as z with flag byte 1 bit 2 set does not set bit 7;
    // a rerun clears bit 7 but keeps the others and overwrites the counts.
    ps.in({{0, 0, 0, 0, 0, 9, 2}, {25}});
    s->desc.propBytes[1] = 0x04;
    stmAnalyseShader_v7q(glServer(), s);
    EXPECT_EQ(s->inputFeature[0], 0x41);
    EXPECT_EQ(s->highestInput, 9u);

    // Groups and interpolation changes.
    ps.in({
        {10, 0, 0x06, 0, 4, 1, 0},   // bit 2 group 1, bit 1 register 1
        {10, 0, 0x06, 0, 5, 1, 1},   // same group and register
        {10, 0, 0x05, 0, 8, 2, 0},   // group 2, bit 0 register 2
        {10, 0, 0x02, 0, 12, 1, 0},  // bit 1 back to register 1
    });
    stmAnalyseShader_v7q(glServer(), s);
    EXPECT_EQ(s->inputGroups, 2u);
    EXPECT_EQ(s->interpChanges, 2u);  // bit 1: 255 -> 1 once (the bit-0 entry between does not count); bit 0: once
}

// The constant buffers the code declares with a size become the instance's
// slots in use; a declaration without size or a size without declaration
// does not, and nothing of an earlier analysis stays.
TEST(StageWords, ConstantBuffersOfTheDescription) {
    Shader ps = threeInputs();
    STM_SHADER_INSTANCE_V7Q* s = ps.instance.get();
    s->cbSlots[5] = {1, 0, 4, 4, {}};
    s->desc.constBuffers[0] = {0x5, 0, 64, 0, 0, 0};
    s->desc.constBuffers[1] = {0x4, 64, 0, 0, 0, 0};
    s->desc.constBuffers[2] = {0x1, 128, 0, 0, 0, 0};
    s->desc.constBuffers[3] = {0x0, 192, 16, 0, 0, 0};
    s->desc.constBuffers[16] = {0x1, 1024, 12, 0, 0, 0};
    stmAnalyseShader_v7q(glServer(), s);
    for (uint32_t i = 0; i < STM_CB_SLOTS; ++i) {
        SCOPED_TRACE(i);
        const STM_CB_SLOT_V7Q& slot = s->cbSlots[i];
        const bool used = i == 0 || i == 16;
        EXPECT_EQ(slot.flags, used ? 1 : 0);
        EXPECT_EQ(slot.firstDword, i == 0 ? 0 : i == 16 ? 1024 : 0);
        EXPECT_EQ(slot.sizeDwords, i == 0 ? 64 : i == 16 ? 12 : 0);
    }
}

// Model 4 marks the declared constant buffers; older models mark the float
// constant registers they read, split by whether the shader defines them.
TEST(StageWords, ResourceUsageOfBothShaderModels) {
    Shader sm4(0xFFFF0400);
    sm4->desc.constBuffers[0].flags = 0x1;
    sm4->desc.constBuffers[3].flags = 0x5;
    sm4->desc.constBuffers[7].flags = 0x4;
    sm4->desc.floatConstGroups[2].header[0] = 0xF;  // ignored by model 4
    EXPECT_EQ(stmCollectShaderResourceUsage_v7q(glServer(), &sm4.hw), 0u);
    EXPECT_EQ(sm4.hw.resourceUsage, 0x9u);
    EXPECT_EQ(sm4.hw.constGroupSummary[0] | sm4.hw.constGroupSummary[1], 0u);

    Shader sm3(0xFFFE0300);
    auto mark = [&](uint32_t group, uint32_t reg, uint32_t bits, bool defined) {
        uint8_t* h = sm3->desc.floatConstGroups[group].header;
        uint64_t used, own;
        memcpy(&used, h, 8);
        memcpy(&own, h + 8, 8);
        used |= uint64_t(bits) << (4 * reg);
        if (defined) own |= uint64_t(bits) << (4 * reg);
        memcpy(h, &used, 8);
        memcpy(h + 8, &own, 8);
    };
    mark(0, 0, 0xF, false);                 // c0 from the application
    mark(0, 15, 0x1, true);                 // c15 defined in the shader, x only
    mark(3, 4, 0x8, false);                 // c52
    mark(16, 2, 0xF, false);                // sampler 2
    mark(17, 0, 0xF, true);                 // second sampler set
    sm3->desc.constBuffers[0].flags = 0x1;  // ignored by model 3
    EXPECT_EQ(stmCollectShaderResourceUsage_v7q(glServer(), &sm3.hw), 0u);
    EXPECT_EQ(sm3.hw.constRegsUsed[0], 0x8001);
    EXPECT_EQ(sm3.hw.constRegsUsed[3], 0x0010);
    EXPECT_EQ(sm3.hw.constRegsUsed[1], 0);
    EXPECT_EQ(sm3.hw.constRegsByKind[0][0], 0x8000);
    EXPECT_EQ(sm3.hw.constRegsByKind[1][0], 0x0001);
    EXPECT_EQ(sm3.hw.constRegsByKind[1][3], 0x0010);
    EXPECT_EQ(sm3.hw.constRegsByKind[1][16], 0x0004);
    EXPECT_EQ(sm3.hw.constRegsByKind[0][17], 0x0001);
    EXPECT_EQ(sm3.hw.constGroupSummary[0], 1u << 0 | 1u << 17);
    EXPECT_EQ(sm3.hw.constGroupSummary[1], 1u << 0 | 1u << 3 | 1u << 16);
    EXPECT_EQ(sm3.hw.resourceUsage, 1u << 0 | 1u << 3 | 1u << 16 | 1u << 17);
}

TEST(StageWords, DepthOutputModes) {
    const struct {
        uint8_t in0, in1, f1;
        uint32_t a, b, c;
    } rows[] = {
        {0xC0, 0, 0xA0, 1, 1, 0},                                  // position with w: flag word 0xA0
        {0xC0, 0, 0x40, 1, 0, 1},    {0x40, 0, 0x20, 0, 1, 0},     // position without the low components
        {0x40, 0, 0x40, 0, 0, 1},    {0x02, 0x01, 0x00, 0, 1, 1},  // both sample inputs, no flags
        {0x02, 0x01, 0x08, 1, 0, 0}, {0x02, 0x00, 0x00, 0, 1, 0}, {0x00, 0x01, 0x10, 0, 0, 0},
    };
    for (const auto& r : rows) {
        Shader ps(0xFFFF0400);
        ps->inputFeature[0] = r.in0;
        ps->inputFeature[1] = r.in1;
        ps->desc.propBytes[1] = r.f1;
        uint32_t a = 9, b = 9, c = 9;
        EXPECT_EQ(stmGetShaderDepthOutputMode_v7q(ps.instance.get(), &a, &b, &c), r.a);
        EXPECT_EQ(a, r.a);
        EXPECT_EQ(b, r.b) << int(r.in0) << " " << int(r.f1);
        EXPECT_EQ(c, r.c) << int(r.in0) << " " << int(r.f1);
    }
}

TEST(StageWords, PixelInputLayoutCases) {
    // Two entries of one register: the second combines its fields with the
    // first's; a gap in the slots takes no input number.
    Shader ps(0xFFFF0400);
    ps->desc.inputRegCount = 2;
    ps.in({
        {10, 0x00, 0x02, 5, 4, 1, 0},  // slot 1 sub-field 0, bit 1 -> bit 8, low field 5
        {10, 0x00, 0x02, 7, 6, 1, 2},  // slot 1 sub-field 2, high field 7, low field kept
        {5, 0x80, 0x00, 0, 12, 3, 0},  // slot 3, 4 bytes
    });
    stmAnalyseShader_v7q(glServer(), ps.instance.get());
    const Words w = ps.program();
    EXPECT_EQ(ps->psInputCount, 2u);
    EXPECT_EQ(ps->psInputMode[0], 5);  // second flag bit 1
    EXPECT_EQ(ps->psInputMode[1], 3);
    EXPECT_EQ(w[stmps::kInputSizes], 0u | 2u << 6);  // unit 0 (8 bytes), then byte 8 in 4-byte units
    EXPECT_EQ(w[stmps::kMapping], 8u | (1u + 1) << 6) << "mapped by the high field 7 + bias 1, then 1 + 1";
    EXPECT_EQ(w[stmps::kSpecial], 0u);

    // Special inputs: kind 29 as R1, kind 35 as R2, both with mode 4 and
    // mapped again; a system value packed in bits 9-14.
    Shader sp(0xFFFF0400);
    sp->desc.propBytes[3] = 0xC0;
    sp.in({
        {29, 0x80, 0, 0, 1, 0, 0},     // slot 0 sub-field 1, 4 bytes
        {35, 0x00, 0, 0, 6, 1, 0},     // slot 1 sub-field 2
        {20, 0x00, 0x04, 3, 8, 2, 0},  // slot 2: a system value at position 3
    });
    stmScanShaderIo_v7q(sp.instance.get());
    const Words s = Words(sp->programWords, sp->programWords + stmps::kWords);
    EXPECT_EQ(s[stmps::kSpecial], (0u << 2 | 1u << 8 | 1u) | ((0u << 8 | 2u | 1u << 2) << 9));
    EXPECT_EQ(sp->psInputMode[0], 4);
    EXPECT_EQ(sp->psInputMode[1], 4);
    EXPECT_EQ(s[stmps::kMapping], 1u | 2u << 6) << "both mapped: bit 22 cleared";
    EXPECT_EQ(s[stmps::kSysvalSizes], 2u << 18) << "unit 2 (8 bytes after 4 + round) at position 3";
    EXPECT_EQ(sp->psInputCount, 2u);
}

TEST(StageWords, PixelInputsPastTheLayoutsRoom) {
    // Sixty flat 4-byte inputs: entries past slot 52 are dropped, the two-bit
    // codes stop at 48 inputs and the mapping at 50, each within its words.
    Shader ps(0xFFFF0400);
    std::vector<Entry> many;
    for (uint8_t i = 0; i < 60; ++i) many.push_back({10, 0x81, 0, 0, uint8_t(4 * i), i, 0});
    ps.in(many);
    ps->desc.inputRegCount = 60;
    stmAnalyseShader_v7q(glServer(), ps.instance.get());
    const Words w = ps.program();
    EXPECT_EQ(ps->psInputCount, 53u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(w[stmps::kSetupCodes + i], 0x55555555u) << i;
    EXPECT_EQ(w[stmps::kSetupCodes + 3], 0x43804801u) << "the next register write is intact";
    EXPECT_EQ(w[stmps::kMapping + 9], 0u | 46u | 47u << 6 | 48u << 12 | 49u << 18 | 50u << 24);
    EXPECT_EQ(w[stmps::kMapping + 10], 0x4202E003u) << "the mapping ends with its ten words";
    EXPECT_EQ(w[stmps::kInputFlags + 1], 0x1FFFFFu) << "53 inputs of 4 bytes";
}

}  // namespace
