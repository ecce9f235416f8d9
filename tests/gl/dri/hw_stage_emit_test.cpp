// Stage constants and shader stage emission: constant ranges inline and
// from buffers, constant-register counts, sample positions, and what each
// stage's emitter writes for a program change, a constant-only change and
// an unbound stage.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_stream_out.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_uniform_storage.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "tests/gl/dri/hw_emit_rig.h"

namespace {

using dritest::bits;
using dritest::EmitRig;

// Dwords 0, 1, 2 ... for inline constants.
std::vector<uint32_t> counting(uint32_t n, uint32_t from = 0) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = from + i;
    return v;
}

// A write of block `block` register `reg` carrying `data`.
std::vector<uint32_t> write(uint32_t block, uint32_t reg, const std::vector<uint32_t>& data) {
    std::vector<uint32_t> out = {0x40000000u | block << 23 | reg << 10 | uint32_t(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A rig with a vertex and a fragment shader whose constant ranges the test
// fills; each stage's share starts at vec4 register 16 and holds 100.
struct StageRig : EmitRig {
    HwShaderDescriptor vsDesc{}, fsDesc{}, gsDesc{};
    HwShader vs{}, fs{}, gs{};
    std::vector<uint32_t> data = counting(1024, 0x1000);

    StageRig() {
        vs.desc = &vsDesc;
        fs.desc = &fsDesc;
        gs.desc = &gsDesc;
        vsDesc.shaderModelMajor = fsDesc.shaderModelMajor = 5;
        hw->draw.vertexShader = &vs;
        hw->draw.fragmentShader = &fs;
        for (uint32_t s = 0; s < kHwDirtyStageCount; ++s) {
            hw->draw.stageConstantBase[s] = 16;
            hw->draw.stageConstantSize[s] = 100;
        }
    }
    // Range `slot` of the stage: first register, count, inline data.
    void range(HwShaderDescriptor& desc, uint32_t stage, uint32_t slot, uint32_t first, uint32_t count) {
        desc.constantBufferMask |= 1u << slot;
        desc.constantSlots[slot] = {kHwConstantSlotUsed | kHwConstantSlotValid, first, count};
        hw->draw.constantBindings[stage][slot].data = data.data();
        hw->draw.constantBindings[stage][slot].dwords = uint32_t(data.size());
    }
};

// The vertex stage's first constant register: (16 + 64) x 4.
constexpr uint32_t kBase = 320;

TEST(HwStageConstants, RangesInlineAndFromBuffers) {
    struct Case {
        const char* what;
        std::function<void(StageRig&)> set;
        uint32_t all, code;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"a small range", [](StageRig& r) { r.range(r.vsDesc, kHwDirtyVertex, 0, 8, 10); }, 1, kHwStageCodeVertex,
         write(3, kBase + 8, counting(10, 0x1000))},
        {"300 dwords: 127 + 127 + 46", [](StageRig& r) { r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 300); }, 1,
         kHwStageCodeVertex,
         join({write(3, kBase, counting(127, 0x1000)), write(3, kBase + 127, counting(127, 0x1000 + 127)),
               write(3, kBase + 254, counting(46, 0x1000 + 254))})},
        {"254 dwords: two writes, no empty third", [](StageRig& r) { r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 254); }, 1,
         kHwStageCodeVertex,
         join({write(3, kBase, counting(127, 0x1000)), write(3, kBase + 127, counting(127, 0x1000 + 127))})},
        {"127 dwords: one write", [](StageRig& r) { r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 127); }, 1,
         kHwStageCodeVertex, write(3, kBase, counting(127, 0x1000))},
        {"a range past the stage's share is cut to it",
         [](StageRig& r) { r.range(r.vsDesc, kHwDirtyVertex, 2, 390, 20); }, 1, kHwStageCodeVertex,
         write(3, kBase + 390, counting(10, 0x1000))},
        {"only the dirty ranges without all",
         [](StageRig& r) {
             r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 4);
             r.range(r.vsDesc, kHwDirtyVertex, 3, 4, 4);
             r.hw->dirty.stageDirty[kHwDirtyVertex].constantMask = 1u << 3;
         },
         0, kHwStageCodeVertex, write(3, kBase + 4, counting(4, 0x1000))},
        {"a range not marked valid",
         [](StageRig& r) {
             r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 4);
             r.vsDesc.constantSlots[0].flags = kHwConstantSlotUsed;
         },
         1,
         kHwStageCodeVertex,
         {}},
        {"a CPU copy shorter than its range: zeros past it",
         [](StageRig& r) {
             r.range(r.vsDesc, kHwDirtyVertex, 0, 8, 6);
             r.hw->draw.constantBindings[kHwDirtyVertex][0].dwords = 4;
         },
         1, kHwStageCodeVertex, write(3, kBase + 8, {0x1000, 0x1001, 0x1002, 0x1003, 0, 0})},
        {"the pixel stage's block", [](StageRig& r) { r.range(r.fsDesc, kHwDirtyFragment, 1, 0, 2); }, 1,
         kHwStageCodeFragment, write(9, kBase, counting(2, 0x1000))},
        {"old-style shaders take their own path",
         [](StageRig& r) {
             r.range(r.vsDesc, kHwDirtyVertex, 0, 0, 4);
             r.vsDesc.shaderModelMajor = 2;
         },
         1,
         kHwStageCodeVertex,
         {}},
        {"a range read from a buffer",
         [](StageRig& r) {
             static MM_ALLOCATION_V7Q allocation{};
             static RM_RESOURCE_V7Q resource{};
             allocation.desc.gpuAddress = 0x12'3456'7800;
             resource.pAllocation = &allocation;
             r.range(r.vsDesc, kHwDirtyVertex, 0, 8, 16);
             r.hw->draw.constantBindings[kHwDirtyVertex][0] = {1, nullptr, &resource, 0x42, nullptr, 0};
         },
         1,
         kHwStageCodeVertex,
         {
             0x41800000 | (kBase + 8) << 10 | 0x102,  // block 3, loaded from memory
             0x34567840,                              // address + 0x42, the low two bits clear
             16u << 19 | 0x12,                        // 16 dwords, address bits 32-39
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig;
        c.set(rig);
        hwEmitStageConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, c.all, c.code);
        EXPECT_EQ(rig.words(), c.expect);
    }
}

// Old-style shaders: the registers the code defines (float runs, one
// register per integer, four per boolean), then the registers of the
// program's copy that changed, each run as one write, registers four dwords
// apart; the copy's marks are consumed, the code's constants are sent again
// by a full upload only.
TEST(HwStageConstants, OldStyleShaders) {
    struct LegacyRig : StageRig {
        ScmDescFloatConstGroup groups[kHwLegacyConstantGroups]{};
        std::vector<uint8_t> dirty = std::vector<uint8_t>(4 * 120, 0);
        LegacyRig() {
            vsDesc.shaderModelMajor = fsDesc.shaderModelMajor = 2;
            for (uint32_t g = 0; g < kHwLegacyConstantGroups; ++g)
                for (uint32_t r = 0; r < 16; ++r)
                    for (uint32_t c = 0; c < 4; ++c) groups[g].regs[r][c] = 0xD000 + 0x100 * g + 4 * r + c;
            for (HwShaderDescriptor* d : {&vsDesc, &fsDesc}) d->definedConstants = groups;
        }
        void define(HwShaderDescriptor& d, uint32_t group, uint16_t mask) {
            d.definedGroupMask |= 1u << group;
            d.definedMask[group] = d.definedDirty[group] = mask;
        }
        // The program's copy in range 0: 120 registers, some changed.
        void copy(HwShaderDescriptor& d, uint32_t stage, std::initializer_list<uint32_t> changed) {
            range(d, stage, 0, 0, 4 * 120);
            HwConstantBinding& b = hw->draw.constantBindings[stage][0];
            b.dirty = dirty.data();
            b.dwords = 4 * 120;
            for (uint32_t r : changed) std::fill(dirty.begin() + 4 * r, dirty.begin() + 4 * r + 4, uint8_t(1));
        }
        std::vector<uint32_t> defined(uint32_t group, uint32_t reg, uint32_t n) const {
            const uint32_t* v = groups[group].regs[reg];
            return std::vector<uint32_t>(v, v + 4 * n);
        }
    };
    struct Case {
        const char* what;
        std::function<void(LegacyRig&)> set;
        uint32_t all, code;
        std::function<std::vector<uint32_t>(const LegacyRig&)> expect;
    };
    const Case cases[] = {
        {"defined float runs of two groups",
         [](LegacyRig& r) {
             r.define(r.vsDesc, 0, 0x000B);  // registers 0-1 and 3
             r.define(r.vsDesc, 2, 0x8000);  // register 47
         },
         1, kHwStageCodeVertex,
         [](const LegacyRig& r) {
             return join({write(3, kBase, r.defined(0, 0, 2)), write(3, kBase + 12, r.defined(0, 3, 1)),
                          write(3, kBase + 4 * 47, r.defined(2, 15, 1))});
         }},
        {"integer and boolean constants",
         [](LegacyRig& r) {
             r.define(r.vsDesc, kHwLegacyIntegerGroup, 0x0004);
             r.define(r.vsDesc, kHwLegacyBooleanGroup, 0x4002);
         },
         1, kHwStageCodeVertex,
         [](const LegacyRig& r) {
             // The last boolean has two registers left in its group.
             std::vector<uint32_t> last = r.defined(kHwLegacyBooleanGroup, 14, 2);
             last.resize(16, 0);
             return join({write(3, kBase + 1024 + 8, r.defined(kHwLegacyIntegerGroup, 2, 1)),
                          write(3, kBase + 1088 + 4, r.defined(kHwLegacyBooleanGroup, 1, 4)),
                          write(3, kBase + 1088 + 56, last)});
         }},
        {"changed registers of the copy, a defined one left to the code",
         [](LegacyRig& r) {
             r.define(r.vsDesc, 0, 0x0001);
             r.vsDesc.definedDirty[0] = 0;
             r.copy(r.vsDesc, kHwDirtyVertex, {0, 1, 2, 5, 16, 17});
         },
         0, kHwStageCodeVertex,
         [](const LegacyRig&) {
             // Groups of 16 registers: 16-17 is a run of the second group.
             return join({write(3, kBase + 4, counting(8, 0x1000 + 4)), write(3, kBase + 20, counting(4, 0x1000 + 20)),
                          write(3, kBase + 64, counting(8, 0x1000 + 64))});
         }},
        {"the pixel stage's block, cut at its window",
         [](LegacyRig& r) {
             r.copy(r.fsDesc, kHwDirtyFragment, {98, 99, 100, 101});
         },
         0, kHwStageCodeFragment,
         [](const LegacyRig&) { return write(9, kBase + 4 * 98, counting(8, 0x1000 + 4 * 98)); }},
        {"single dwords the shader lists: a changed one, an unchanged one, one past the copy",
         [](LegacyRig& r) {
             static const uint32_t singles[] = {6, 4 * 16 + 1, 4 * 120};
             r.define(r.vsDesc, 1, 0x0001);  // register 16 is the code's: its dword 1 comes on its own
             r.vsDesc.definedDirty[1] = 0;
             r.copy(r.vsDesc, kHwDirtyVertex, {});
             r.dirty[4 * 16 + 1] = 1;
             r.vsDesc.singleConstants = singles;
             r.vsDesc.singleConstantCount = 3;
         },
         0, kHwStageCodeVertex, [](const LegacyRig&) { return write(3, kBase + 4 * 16 + 1, {0x1000 + 4 * 16 + 1}); }},
        {"no old-style constants past the vertex and pixel stages",
         [](LegacyRig& r) {
             r.gsDesc.shaderModelMajor = 2;
             r.gsDesc.definedConstants = r.groups;
             r.define(r.gsDesc, 0, 0xFFFF);
             r.hw->draw.geometryShader = &r.gs;
         },
         1, kHwStageCodeGeometry, [](const LegacyRig&) { return std::vector<uint32_t>{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyRig rig;
        c.set(rig);
        hwEmitStageConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, c.all, c.code);
        EXPECT_EQ(rig.words(), c.expect(rig));
        // Sent once: a partial upload after it writes nothing.
        const size_t before = rig.words().size();
        hwEmitStageConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, 0, c.code);
        EXPECT_EQ(rig.words().size(), before);
    }
    // A full upload sends the code's constants again.
    LegacyRig rig;
    rig.define(rig.vsDesc, 0, 0x0001);
    for (int i = 0; i < 2; ++i) hwEmitStageConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, 1, kHwStageCodeVertex);
    EXPECT_EQ(rig.words(), join({write(3, kBase, rig.defined(0, 0, 1)), write(3, kBase, rig.defined(0, 0, 1))}));
}

// A program whose tessellation-control shader the link generated: its
// level uniforms (not the block member of the same name) take the state's
// default levels at their registers, cut to the uniform's size; the patch
// size goes to the evaluation stage's first constant only when that
// stage's shader was generated too.
TEST(HwStageConstants, GeneratedTessellationShaders) {
    for (const bool generatedEval : {false, true}) {
        for (const bool generated : {false, true}) {
            SCOPED_TRACE(generated);
            StageRig rig;
            ProgramState programs{};
            rig.gl->modules.programs = &programs;
            ShaderObject tcs{}, tes{};
            tcs.type = kGlTessControlShader;
            tcs.generated = generated;
            tes.type = kGlTessEvaluationShader;
            tes.generated = generatedEval;
            ShaderObject* attached[2] = {&tcs, &tes};
            LinkedUniform uniforms[3]{};
            const auto level = [](LinkedUniform& u, const char* name, int32_t block, uint32_t words, uint32_t at) {
                u.name = name;
                u.blockIndex = block;
                u.wordsPerElement = words;
                u.arraySize = 1;
                u.stageUsed[kStageTessControl] = 1;
                u.stageSlot[kStageTessControl] = 1;
                u.stageStartComponent[kStageTessControl] = at;
            };
            level(uniforms[0], "inner_tess_level", 0, 4, 40);  // a block member: not this one
            level(uniforms[1], "inner_tess_level", -1, 2, 4);
            level(uniforms[2], "outer_tess_level", -1, 3, 8);  // three words: the fourth level is cut
            ProgramLinkInfo link{};
            link.uniformCount = 3;
            link.uniforms = uniforms;
            ProgramObject program{};
            program.hasTessControl = program.hasTessEval = 1;
            program.shaderCapacity = 2;
            program.attachedShaders = attached;
            program.linkInfo = &link;
            rig.gl->modules.programs->current = &program;
            PatchState& patch = rig.gl->state.patch;
            patch.vertices = 3;
            const float inner[2] = {2, 3}, outer[4] = {4, 5, 6, 7};
            std::copy(inner, inner + 2, patch.defaultInnerLevel);
            std::copy(outer, outer + 4, patch.defaultOuterLevel);
            rig.gsDesc.constantSlots[1].firstRegister = 16;
            rig.hw->draw.tessControlShader = rig.hw->draw.tessEvalShader = &rig.gs;

            hwSetTessLevelConstants(rig.gl.get(), rig.hw.get());
            const std::vector<uint32_t> levels = join(
                {write(3, kBase + 16 + 4, {bits(2), bits(3)}), write(3, kBase + 16 + 8, {bits(4), bits(5), bits(6)})});
            EXPECT_EQ(rig.words(), generated ? levels : std::vector<uint32_t>{});
            const size_t before = rig.words().size();
            hwSetPatchSizeConstant(rig.gl.get(), rig.hw.get());
            const std::vector<uint32_t> all = rig.words();
            const std::vector<uint32_t> after(all.begin() + long(before), all.end());
            EXPECT_EQ(after, generated && generatedEval ? write(3, kBase, {3}) : std::vector<uint32_t>{});
            rig.gl->modules.programs = nullptr;
        }
    }
}

// A control stage that reads the patch's vertex count gets GL_PATCH_VERTICES
// at the register of its patch-size buffer (the back end's driver buffer,
// which no constant range of the table names), generated or not.
TEST(HwStageConstants, PatchVerticesOfAControlStage) {
    const struct {
        const char* what;
        uint8_t reads;
        uint32_t reg;
        std::vector<uint32_t> words;
    } rows[] = {
        {"reads it at register 40", 1, 40, {0x40000000u | 3u << 23 | (kBase + 40) << 10 | 1, 5}},
        {"reads it past the ranges", 1, 123, {0x40000000u | 3u << 23 | (kBase + 123) << 10 | 1, 5}},
        {"does not read it", 0, 40, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StageRig rig;
        ProgramState programs{};
        rig.gl->modules.programs = &programs;
        rig.gl->state.patch.vertices = 5;
        rig.gsDesc.constantSlots[2].firstRegister = 7;
        rig.gsDesc.patchVertices = row.reads;
        rig.gsDesc.patchSizeSlot = 24;
        rig.gsDesc.patchSizeRegister = row.reg;
        rig.hw->draw.tessControlShader = &rig.gs;
        hwSetTessLevelConstants(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), row.words);
        rig.gl->modules.programs = nullptr;
    }
}

TEST(HwStageConstants, ConstantCountsAndSamplePositions) {
    const struct {
        uint32_t code;
        uint32_t expect[3];
    } counts[] = {
        {kHwStageCodeFragment, {0x44806602, 4, 0x1FF}},       // 10 dwords: 3 vec4, even for the pixel stage
        {kHwStageCodeVertex, {0x41818A02, 3 << 9, 0x3FE00}},  // block 3 register 98
        {kHwStageCodeTessControl, {0x41818E02, 3 << 9, 0x3FE00}}, {kHwStageCodeTessEval, {0x41819202, 3 << 9, 0x3FE00}},
        {kHwStageCodeGeometry, {0x41819602, 3 << 9, 0x3FE00}},
    };
    for (const auto& c : counts) {
        StageRig rig;
        HwShaderDescriptor desc{};
        desc.constantCount = 10;
        HwShader shader{};
        shader.desc = &desc;
        rig.hw->draw.vertexShader = rig.hw->draw.fragmentShader = rig.hw->draw.tessControlShader =
            rig.hw->draw.tessEvalShader = rig.hw->draw.geometryShader = &shader;
        hwEmitStageConstantCount(rig.hw.get(), c.code);
        EXPECT_EQ(rig.words(), std::vector<uint32_t>(c.expect, c.expect + 3)) << std::hex << c.code;
    }

    // Positions by sample code, cut at the row's twenty words and at the
    // constant register limit; codes past the table write none.
    const float rows[5][20] = {
        {},
        {-0.25f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.25f, 0.5f},
        {-0.125f, 0.375f, -0.375f, 0.125f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.375f, 0.25f},
        {0.4375f, -0.1875f, 0.0625f, -0.4375f, 0.3125f, -0.0625f, -0.3125f, 0.1875f, 0, 0, 0, 0, 0, 0, 0, 0, -0.4375f,
         0.125f},
        {-0.4375f, 0.0f, -0.25f, 0.1875f, 0.4375f, -0.0625f, -0.3125f, 0.25f, -0.5f, 0.0625f, -0.1875f, 0.3125f,
         -0.375f, 0.125f, -0.125f, 0.375f, -0.5f, 0.0625f},
    };
    const struct {
        uint32_t code, count, limit, written;
    } positions[] = {
        {0, 16, 100, 16}, {1, 18, 100, 18}, {2, 8, 100, 8},  {3, 16, 100, 16},
        {4, 24, 100, 20}, {4, 16, 5, 8},    {5, 16, 100, 0}, {7, 16, 100, 0},
    };
    for (const auto& p : positions) {
        StageRig rig;
        rig.fs.flags = kHwShaderSamplePositions;
        rig.fsDesc.usesSamplePositions = 1;
        rig.fsDesc.samplePositionEnables = kHwSamplePositionsEnabled;
        rig.fsDesc.samplePositionFirst = 12;
        rig.fsDesc.samplePositionCount = p.count;
        rig.hw->draw.constantRegisterLimit = p.limit;
        rig.fb.sampleCode = p.code;
        hwWriteSamplePositions(rig.hw.get());
        std::vector<uint32_t> expect;
        if (p.written) {
            std::vector<uint32_t> values;
            for (uint32_t i = 0; i < p.written; ++i) values.push_back(bits(rows[p.code][i]));
            expect = write(9, 12 + 4 * 16 + 256, values);  // first + 4 x the pixel constant base + 256
        }
        EXPECT_EQ(rig.words(), expect) << p.code << " " << p.count << " " << p.limit;
    }
    // One enable bit alone, or a shader that reads none, writes nothing.
    StageRig rig;
    rig.fs.flags = kHwShaderSamplePositions;
    rig.fsDesc.usesSamplePositions = 1;
    rig.fsDesc.samplePositionEnables = 1;
    rig.fsDesc.samplePositionCount = 4;
    rig.hw->draw.constantRegisterLimit = 100;
    hwWriteSamplePositions(rig.hw.get());
    EXPECT_TRUE(rig.words().empty());
}

TEST(HwStageEmit, ProgramChangesAndConstantChanges) {
    MM_ALLOCATION_V7Q allocation{};
    allocation.desc.gpuAddress = 0xAB'1234'5600;
    RM_RESOURCE_V7Q code{};
    code.pAllocation = &allocation;

    // A new vertex program: its block, its register words with the code
    // address in words 1 and 2, then every constant range and the count.
    {
        StageRig rig;
        uint32_t block[3] = {0xB0, 0xB1, 0xB2};
        rig.vs.regBlockWords = block;
        rig.vs.regBlockBytes = sizeof block;
        uint32_t registers[11];
        for (uint32_t i = 0; i < 11; ++i) registers[i] = 0x100 + i;
        registers[2] = 0xFFFFFF00;
        rig.vsDesc.stageRegisters = registers;
        rig.vsDesc.stageRegisterCount = 11;
        rig.vsDesc.codeResource = &code;
        rig.vsDesc.programAddress = 0x5000;
        rig.vsDesc.constantCount = 8;
        rig.range(rig.vsDesc, kHwDirtyVertex, 0, 0, 8);
        rig.vs.programChanged = 1;
        rig.hw->dirty.stageDirty[kHwDirtyVertex].flags = kHwStageProgramChanged | kHwStageRegisters;
        hwEmitVertexStage(rig.gl.get(), rig.hw.get());
        std::vector<uint32_t> regs(registers, registers + 11);
        regs[1] = 0x12345600;  // code address bits 0-31
        regs[2] = 0xFFFFFFAB;  // bits 32-39 in the low byte
        const std::vector<uint32_t> expect = join({
            {0xB0, 0xB1, 0xB2},                    // the prebuilt block
            regs,                                  // the descriptor's eleven register words
            {0x91800000},                          // code change: block 3
            write(3, kBase, counting(8, 0x1000)),  // the constants
            {0x41818A02, 2 << 9, 0x3FE00},         // two vec4 constant registers
            {0x95000000},                          // the stage's descriptors: no slot in its list
        });
        EXPECT_EQ(rig.words(), expect);
        EXPECT_EQ(rig.vs.programChanged, 0);
        EXPECT_EQ(rig.hw->draw.stageProgramAddress[kHwProgramVertex], 0x5000u);
        EXPECT_EQ(rig.hw->dirty.outputDirty[6] & 0x08, 0x08);
    }
    // A constant-only change writes only the dirty range.
    {
        StageRig rig;
        rig.range(rig.vsDesc, kHwDirtyVertex, 0, 0, 4);
        rig.range(rig.vsDesc, kHwDirtyVertex, 1, 4, 4);
        rig.hw->dirty.stageDirty[kHwDirtyVertex].constantMask = 0x2;
        hwEmitVertexStage(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), write(3, kBase + 4, counting(4, 0x1000)));
    }
    // A new fragment program: the first five block words, 78 register words
    // with the address at word 6, constants, count, then sample positions.
    {
        StageRig rig;
        uint32_t block[8] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
        rig.fs.regBlockWords = block;
        rig.fs.regBlockBytes = sizeof block;
        std::vector<uint32_t> registers = counting(78, 0x200);
        rig.fsDesc.stageRegisters = registers.data();
        rig.fsDesc.stageRegisterCount = 78;
        rig.fsDesc.codeResource = &code;
        rig.fsDesc.outputMask = 0x3;
        rig.fsDesc.constantCount = 4;
        rig.fs.flags = kHwShaderSamplePositions;
        rig.fsDesc.usesSamplePositions = 1;
        rig.fsDesc.samplePositionEnables = kHwSamplePositionsEnabled;
        rig.fsDesc.samplePositionCount = 2;
        rig.hw->draw.constantRegisterLimit = 100;
        rig.fb.sampleCode = 1;
        rig.fs.programChanged = 1;
        rig.hw->dirty.stageDirty[kHwDirtyFragment].flags = kHwStageProgramChanged | kHwStageRegisters;
        hwEmitFragmentStage(rig.gl.get(), rig.hw.get());
        registers[6] = 0x12345600;
        registers[7] = (registers[7] & ~0xFFu) | 0xAB;
        const std::vector<uint32_t> expect = join({
            {0xC0, 0xC1, 0xC2, 0xC3, 0xC4},
            registers,
            {0x94804000},                                         // code change: block 9, sub-unit 1
            {0x44806602, 2, 0x1FF},                               // one vec4, rounded up to two
            write(9, 4 * 16 + 256, {bits(-0.25f), bits(0.25f)}),  // two samples' positions
            {0x9A004000},                                         // the pixel stage's descriptors
        });
        EXPECT_EQ(rig.words(), expect);
        EXPECT_EQ(rig.hw->draw.fragmentOutputMask, 0x3u);
        EXPECT_EQ(rig.hw->dirty.outputDirty[1] & 0x02, 0x02);
    }
    // The geometry stage's switch goes out bound or not; the geometry shadow
    // takes the output vertex count (1 for none).
    {
        StageRig rig;
        hwEmitGeometryStage(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), (std::vector<uint32_t>{0x41800A02, 0, 0x8, 0x4000E602, 0, 0x2}));
        HwShaderDescriptor gsDesc{};
        HwShader gs{};
        gs.desc = &gsDesc;
        uint32_t block[1] = {0xD0};
        gs.regBlockWords = block;
        gs.regBlockBytes = sizeof block;
        rig.hw->draw.geometryShader = &gs;
        rig.hw->dirty.stageDirty[kHwDirtyGeometry].flags = kHwStageProgramChanged;
        hwEmitGeometryStage(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), (std::vector<uint32_t>{0x41800A02, 0x8, 0x8, 0x4000E602, 0x2, 0x2, 0xD0, 0x95000000}));
        EXPECT_EQ(rig.hw->part.server.pipelineConfigShadow[2] >> 6 & 0x7FF, 1u);
    }
    // An unbound tessellation stage writes nothing.
    StageRig rig;
    rig.hw->dirty.stageDirty[kHwDirtyTessControl].flags = kHwStageProgramChanged;
    hwEmitTessControlStage(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty());
}

}  // namespace

namespace {

// Texture and sampler descriptor headers of block `block` at slot s.
uint32_t descHeader(uint32_t block, uint32_t s, uint32_t n) {
    return 0x40000000u | block << 23 | (s * 6 + 256) << 10 | n;
}

// A stage whose slot list and views the test fills: textures from slot 2,
// samplers from slot 10 of the pixel stage's descriptor block 20.
struct DescriptorRig : StageRig {
    MM_ALLOCATION_V7Q allocation[3]{};
    RM_RESOURCE_V7Q resource[3]{};
    RM_VIEW_V7Q view[3]{};
    HwStageTextures& list = hw->textureUnits.stages[kHwDirtyFragment];
    HwStageDescriptors& budget = hw->textureUnits.descriptors[kHwDirtyFragment];

    DescriptorRig() {
        budget.textureBase = 2;
        budget.samplerBase = 10;
        for (uint32_t i = 0; i < 3; ++i) {
            allocation[i].desc.gpuAddress = 0x10'0000'0000ull + (i + 1) * 0x10000;
            resource[i].pAllocation = &allocation[i];
            resource[i].ClientWord = 0xC0 + i;
            view[i].pResource = &resource[i];
            view[i].ViewDimension = 3;
            for (uint32_t k = 0; k < 6; ++k) hwTextureViewWords(&view[i])[k] = 0x100 * (i + 1) + k;
        }
    }
    // Slot i of the list reads unit u, whose view is view[v].
    void slot(uint32_t i, uint32_t u, int v) {
        list.slotUnits[i] = u;
        list.slotCount = std::max(list.slotCount, i + 1);
        if (u < kHwTextureUnits) hw->textureUnits.views[u] = v < 0 ? nullptr : &view[v];
    }
    void sampler(uint32_t u, uint32_t w0, uint32_t w1, uint32_t w3) {
        hw->textureUnits.samplers[u].words[0] = w0;
        hw->textureUnits.samplers[u].words[1] = w1;
        hw->textureUnits.samplers[u].words[3] = w3;
    }
    // The six words of view v as written, the address in the first.
    std::vector<uint32_t> texture(uint32_t s, uint32_t v) {
        std::vector<uint32_t> out = {descHeader(20, s, 6), uint32_t(allocation[v].desc.gpuAddress >> 8)};
        for (uint32_t k = 1; k < 6; ++k) out.push_back(hwTextureViewWords(&view[v])[k]);
        return out;
    }
};

// The immediate-mode draw's stage steps: what the stage emitters write for
// a program change or a constant change, without code upload or resource
// descriptors; a program change alone with a clean entry records the
// program address and writes nothing.
TEST(HwStageEmit, ImmediateModeStages) {
    MM_ALLOCATION_V7Q allocation{};
    allocation.desc.gpuAddress = 0xAB'1234'5600;
    RM_RESOURCE_V7Q code{};
    code.pAllocation = &allocation;
    uint32_t block[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    std::vector<uint32_t> vsWords = counting(11, 0x100), fsWords = counting(78, 0x200);
    const auto prepare = [&](StageRig& rig) {
        for (HwShader* sh : {&rig.vs, &rig.fs}) {
            sh->regBlockWords = block;
            sh->regBlockBytes = sizeof block;
            sh->programChanged = 1;
        }
        rig.vsDesc.stageRegisters = vsWords.data();
        rig.vsDesc.stageRegisterCount = 11;
        rig.fsDesc.stageRegisters = fsWords.data();
        rig.fsDesc.stageRegisterCount = 78;
        for (HwShaderDescriptor* d : {&rig.vsDesc, &rig.fsDesc}) {
            d->codeResource = &code;
            d->programAddress = 0x5000;
            d->constantCount = 8;
        }
        rig.range(rig.vsDesc, kHwDirtyVertex, 0, 0, 8);
        rig.range(rig.fsDesc, kHwDirtyFragment, 0, 0, 4);
        rig.fs.flags = kHwShaderSamplePositions;
        rig.fsDesc.usesSamplePositions = 1;
        rig.fsDesc.samplePositionEnables = kHwSamplePositionsEnabled;
        rig.fsDesc.samplePositionCount = 2;
        rig.hw->draw.constantRegisterLimit = 100;
        rig.fb.sampleCode = 1;
    };
    std::vector<uint32_t> vsPatched = vsWords, fsPatched = fsWords;
    vsPatched[1] = fsPatched[6] = 0x12345600;  // the code address, bits 0-31
    vsPatched[2] = (vsPatched[2] & ~0xFFu) | 0xAB;
    fsPatched[7] = (fsPatched[7] & ~0xFFu) | 0xAB;
    const std::vector<uint32_t> positions = write(9, 4 * 16 + 256, {bits(-0.25f), bits(0.25f)});
    const struct {
        const char* what;
        bool fragment;
        uint8_t flags;
        uint32_t constantMask;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"a new vertex program", false, kHwStageProgramChanged | kHwStageRegisters, 0,
         join({{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5},
               vsPatched,
               {0x91800000},
               write(3, kBase, counting(8, 0x1000)),
               {0x41818A02, 2 << 9, 0x3FE00}})},
        {"a new pixel program: five block words", true, kHwStageProgramChanged | kHwStageRegisters, 0,
         join({{0xB0, 0xB1, 0xB2, 0xB3, 0xB4},
               fsPatched,
               {0x94804000},
               write(9, kBase, counting(4, 0x1000)),
               {0x44806602, 2, 0x1FF},
               positions})},
        {"vertex constants only", false, 0, 0x1, write(3, kBase, counting(8, 0x1000))},
        {"pixel constants with the positions' range", true, 0, 0x1 | 1u << 20,
         join({write(9, kBase, counting(4, 0x1000)), positions})},
        {"a clean vertex entry", false, 0, 0, {}},
        {"a clean pixel entry", true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig;
        prepare(rig);
        const uint32_t stage = c.fragment ? kHwDirtyFragment : kHwDirtyVertex;
        rig.hw->dirty.stageDirty[stage].flags = c.flags;
        rig.hw->dirty.stageDirty[stage].constantMask = c.constantMask;
        if (c.fragment)
            hwEmitImmediateFragmentStage(rig.gl.get(), rig.hw.get());
        else
            hwEmitImmediateVertexStage(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), c.expect);
        const HwShader& sh = c.fragment ? rig.fs : rig.vs;
        EXPECT_EQ(sh.programChanged, 0);
        EXPECT_EQ(rig.hw->draw.stageProgramAddress[c.fragment ? kHwProgramFragment : kHwProgramVertex], 0x5000u);
        EXPECT_EQ(rig.hw->dirty.outputDirty[6] & 0x08, 0x08);
        EXPECT_EQ(rig.hw->dirty.outputDirty[1] & 0x02, c.fragment ? 0x02 : 0);
    }
}

TEST(HwStageResources, DescriptorsOfTheSlots) {
    struct Case {
        const char* what;
        std::function<void(DescriptorRig&)> set;
        uint32_t all;
        std::function<std::vector<uint32_t>(DescriptorRig&)> expect;
    } cases[] = {
        {"every slot: a view, a slot naming no unit, a unit without a view",
         [](DescriptorRig& r) {
             r.slot(0, 5, 0);
             r.slot(1, kHwNoUnit, -1);
             r.slot(2, 7, -1);
             r.sampler(5, 0x11, 0x22, 0x08000000);  // no LOD range, magnification filter 2
         },
         1,
         [](DescriptorRig& r) {
             return join({{0x9A004000},  // the pixel stage's first word
                          r.texture(2, 0),
                          {descHeader(20, 10, 4), 0x11, 0x22, 0,
                           0x28000000},  // bits 28-29 take the magnification filter's 26-27
                          {descHeader(20, 4, 6), 0, 0, 0, 0, 0, 0xB24}});  // null descriptor reading (0, 0, 0, 1)
         }},
        {"a LOD range keeps sampler word 3 as it is",
         [](DescriptorRig& r) {
             r.slot(0, 1, 1);
             r.sampler(1, 0, 0, 0x08001000);
         },
         1,
         [](DescriptorRig& r) {
             return join({{0x9A004000}, r.texture(2, 1), {descHeader(20, 10, 4), 0, 0, 0, 0x08001000}});
         }},
        {"only units whose view or sampler changed",
         [](DescriptorRig& r) {
             r.slot(0, 5, 0);
             r.slot(1, 70, 1);
             r.hw->dirty.resourceMasks[3] = 1ull << (70 - 64);  // unit 70's sampler
         },
         0,
         [](DescriptorRig& r) {
             return join({{0x9A004000}, r.texture(3, 1), {descHeader(20, 11, 4), 0, 0, 0, 0}});
         }},
        {"slot constants are packed in the order written",
         [](DescriptorRig& r) {
             r.fsDesc.slotConstant = 1;
             r.fsDesc.slotConstantRegister = 8;
             r.slot(0, 0, 0);
             r.slot(1, 1, -1);
             r.slot(2, 2, 2);
         },
         1,
         [](DescriptorRig& r) {
             const uint32_t c = 0x44800000 | (kBase + 8) << 10 | 4;  // block 9
             return join({{0x9A004000},
                          {c, 0xC0, 0xC0, 0xC0, 0xC0},
                          r.texture(2, 0),
                          {descHeader(20, 10, 4), 0, 0, 0, 0},
                          {descHeader(20, 3, 6), 0, 0, 0, 0, 0, 0xB24},
                          {c + (4 << 10), 0xC2, 0xC2, 0xC2, 0xC2},  // + 4, not + 8
                          r.texture(4, 2),
                          {descHeader(20, 12, 4), 0, 0, 0, 0}});
         }},
        {"the constant buffer is the list's last slot, not a texture",
         [](DescriptorRig& r) {
             r.fsDesc.hasSamplerConstants = 1;
             r.fsDesc.samplerConstantSlot = 1;
             r.slot(0, 0, 0);
             r.slot(1, 1, 1);
             r.allocation[2].desc.size = 0x1000;
             r.budget.constantResource = &r.resource[2];
         },
         1,
         [](DescriptorRig& r) {
             return join({{0x9A004000},
                          r.texture(2, 0),
                          {descHeader(20, 10, 4), 0, 0, 0, 0},
                          {descHeader(20, 3, 6), 0x10000300, 0x1000, 0x4000, 0, 0, 0x688 | 8 << 16},
                          {descHeader(20, 11, 4), 0, 0, 0, 0}});
         }},
        {"sampler constants with an empty slot list walk no slot",
         [](DescriptorRig& r) {
             r.fsDesc.hasSamplerConstants = 1;
             r.fsDesc.samplerConstantSlot = 0;
         },
         1,
         [](DescriptorRig&) {
             return join({{0x9A004000},
                          {descHeader(20, 2, 6), 0, 0, 0x4000, 0, 0, 0x688 | 8 << 16},
                          {descHeader(20, 10, 4), 0, 0, 0, 0}});
         }},
        {"queued descriptors from N / 2 to the end, which never passes the units",
         [](DescriptorRig& r) {
             r.budget.pending = 1;
             r.budget.slotCountWord = 2 * 126;
             r.budget.pendingEnd = 500;
             r.hw->textureUnits.views[126] = &r.view[0];
             r.hw->textureUnits.views[127] = &r.view[1];
             r.sampler(127, 5, 6, 0);
         },
         0,
         [](DescriptorRig& r) {
             return join({{0x9A004000},
                          r.texture(128, 0),
                          {descHeader(20, 136, 4), 0, 0, 0, 0},
                          r.texture(129, 1),
                          {descHeader(20, 137, 4), 5, 6, 0, 0}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DescriptorRig rig;
        c.set(rig);
        hwEmitStageResources(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, c.all, kHwStageCodeFragment, 1);
        EXPECT_EQ(rig.words(), c.expect(rig));
        EXPECT_EQ(rig.budget.pending, 0u);
    }
    // Unknown stage codes write nothing.
    DescriptorRig rig;
    hwEmitStageResources(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, 1, 0x1234, 1);
    EXPECT_TRUE(rig.words().empty());
}

TEST(HwStreamOut, BuffersOffsetsAndTheOffWords) {
    MM_ALLOCATION_V7Q allocation[2]{};
    RM_RESOURCE_V7Q resource[2]{};
    HwResourceBlock block[2]{};
    HwBuffer buffer[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
        allocation[i].desc.gpuAddress = 0x21'0000'0000ull + i * 0x1000;
        resource[i].pAllocation = &allocation[i];
        block[i].resource = &resource[i];
        buffer[i].resource = &block[i];
    }
    MM_ALLOCATION_V7Q counterAllocation{};
    counterAllocation.desc.gpuAddress = 0x33'0000'0100ull;
    RM_RESOURCE_V7Q counter{};
    counter.pAllocation = &counterAllocation;

    EmitRig rig;
    HwTransformFeedback feedback{};
    feedback.buffers[0] = {&buffer[0], 16, 256, 0, 0};
    feedback.buffers[2] = {&buffer[1], kHwFeedbackOffsetFromCounter, 512, 0, 0};
    feedback.counterBuffer = &counter;
    rig.hw->draw.boundFeedback = &feedback;
    rig.hw->dirty.streamOutDirty = 0x1 | 0x2 | 0x4 | 0x8;
    hwEmitStreamOutState(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(rig.words(), (std::vector<uint32_t>{
                               0x4A800001, 0,                            // block 21 register 0: stream output off
                               0x4B000202, 0,          2,                // block 22 register 0 bit 1
                               0x42000602, 0,          0x80,             // block 4 register 1 bit 7
                               0x4A802002, 0,          0x21,             // buffer 0's address at register 8
                               0x4A803001, 16,                           // its write offset at 12
                               0x4A802801, 256,                          // its size at 10
                               0x4A808002, 0x1000,     0x21,             // buffer 2's address at 32
                               0x4A809102, 0x00000180, 1u << 19 | 0x33,  // offset loaded from the counter + 128
                               0x4A808801, 512,                          // its size at 34
                           }));

    // A capturing object's prebuilt words instead of the off words, marked
    // used; nothing when no bit of 0-4 is set.
    feedback.active = 1;
    feedback.commandCount = 2;
    feedback.commands[0] = 0xAAAA;
    feedback.commands[1] = 0xBBBB;
    rig.hw->dirty.streamOutDirty = 0x1;
    hwEmitStreamOutState(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(rig.words(), (std::vector<uint32_t>{0xAAAA, 0xBBBB}));
    EXPECT_EQ(feedback.commandsUsed, 1);
    rig.hw->dirty.streamOutDirty = 0x20;
    hwEmitStreamOutState(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty());

    // After a capture pass the four write counters go to the counter
    // buffer, 64 bytes apart; nothing while the object does not capture.
    hwXfbEmitFence(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty());
    feedback.capture = 1;
    hwXfbEmitFence(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(rig.words(), (std::vector<uint32_t>{
                               0x3A800082, 0x00000100, 12u << 19,  // buffer 0's counter at + 0
                               0x3A800082, 0x00000140, 24u << 19,  // buffer 1's at + 64
                               0x3A800082, 0x00000180, 36u << 19,  // buffer 2's at + 128
                               0x3A800082, 0x000001C0, 48u << 19,  // buffer 3's at + 192
                           }));
}

}  // namespace

namespace {

TEST(HwStageConstants, TextureSizesOfTheSlots) {
    RM_RESOURCE_V7Q tex2d{}, array{}, cubes{};
    tex2d.Width = 64;
    tex2d.Height = 32;
    tex2d.Depth = 1;
    tex2d.MipLevels = 4;
    array = tex2d;
    array.ArraySize = 5;
    cubes = tex2d;
    cubes.ArraySize = 12;
    RM_VIEW_V7Q level1{}, buffer{}, arrayView{}, cubeView{};
    level1.pResource = &tex2d;
    level1.ViewDimension = 3;
    level1.FirstSubresource = 1;
    level1.MipCount = 3;
    buffer.pResource = &tex2d;
    buffer.ViewDimension = 1;
    buffer.ElementCount = 100;
    arrayView.pResource = &array;
    arrayView.ViewDimension = 7;
    arrayView.MipCount = 4;
    cubeView.pResource = &cubes;
    cubeView.ViewDimension = 6;
    cubeView.MipCount = 4;

    struct Case {
        const char* what;
        uint32_t flags, all, constantMask;
        uint16_t slotMask;
        uint32_t slotCount;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"every kind of slot", kHwShaderTextureSizeConstants, 1, 0, 0x3B, 6,
         write(9, kBase + 8,
               {
                   32,  16, 0, 3,  // level 1 of 64 x 32: depth 1 >> 1, three levels
                   100, 1,  1, 1,  // a buffer: its elements
                   0,   0,  0, 0,  // slot 3: no view (slot 2 is not in the mask)
                   64,  32, 5, 4,  // a 2D array: its layers
                   64,  32, 2, 4,  // a cube array: layers / 6
               })},
        {"slots past the list are not written", kHwShaderTextureSizeConstants, 1, 0, 0x3B, 2,
         write(9, kBase + 8, {32, 16, 0, 3, 100, 1, 1, 1})},
        {"a partial upload with the range's bit", kHwShaderTextureSizeConstants, 0, 1u << 19, 0x1, 6,
         write(9, kBase + 8, {32, 16, 0, 3})},
        {"a partial upload without it", kHwShaderTextureSizeConstants, 0, 1u << 3, 0x1, 6, {}},
        {"a shader without texture-size constants", 0, 1, 0, 0x1, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig;
        rig.fs.flags = c.flags;
        rig.fsDesc.textureSizeRange = {kHwConstantSlotUsed | kHwConstantSlotValid, 8, c.slotMask};
        rig.hw->dirty.stageDirty[kHwDirtyFragment].constantMask = c.constantMask;
        HwTextureUnits& units = rig.hw->textureUnits;
        HwStageTextures& list = units.stages[kHwDirtyFragment];
        list.slotCount = c.slotCount;
        const uint32_t slotUnits[6] = {10, 11, 12, 13, 14, 15};
        std::copy(slotUnits, slotUnits + 6, list.slotUnits);
        units.views[10] = &level1;
        units.views[11] = &buffer;
        units.views[12] = &level1;
        units.views[14] = &arrayView;
        units.views[15] = &cubeView;
        hwWriteTextureSizeConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, c.all, kHwStageCodeFragment);
        EXPECT_EQ(rig.words(), c.expect);
    }
}

// A 1D array's layers are its second size at every level: the size of
// level 2 of a 64-texel array of 7 layers is (16, 7), not (16, 7 >> 2).
TEST(HwStageConstants, OneDimensionalArraysGiveTheirLayers) {
    RM_RESOURCE_V7Q lines{};
    lines.Width = 64;
    lines.Height = 1;
    lines.Depth = 1;
    lines.MipLevels = 7;
    lines.ArraySize = 7;
    RM_VIEW_V7Q view{};
    view.pResource = &lines;
    view.ViewDimension = RESOURCE_DIMENSION_1D_ARRAY;
    view.FirstSubresource = 2;
    view.MipCount = 5;
    StageRig rig;
    rig.fs.flags = kHwShaderTextureSizeConstants;
    rig.fsDesc.textureSizeRange = {kHwConstantSlotUsed | kHwConstantSlotValid, 8, 0x1};
    HwStageTextures& list = rig.hw->textureUnits.stages[kHwDirtyFragment];
    list.slotCount = 1;
    list.slotUnits[0] = 3;
    rig.hw->textureUnits.views[3] = &view;
    hwWriteTextureSizeConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, 1, kHwStageCodeFragment);
    EXPECT_EQ(rig.words(), write(9, kBase + 8, {16, 7, 0, 5}));
}

// Image sizes: the dirty image units the range covers (the unit's width,
// from the image the stage binds there), then the stage's image bindings by
// slot, each at the range's next register: the registers are packed over
// the range's mask.
TEST(HwStageConstants, ImageSizesPackedOverTheRange) {
    struct Case {
        const char* what;
        uint8_t flags;
        uint32_t imageMask;
        uint16_t rangeMask;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"units 0 and 2, binding slot 5", kHwConstantSlotUsed | kHwConstantSlotValid, 0x70, 0x25,
         join({write(9, kBase + 8, {64, 0, 0, 0}),       // unit 0 holds the 64 x 32 image
               write(9, kBase + 12, {0, 0, 0, 0}),       // unit 2 binds nothing
               write(9, kBase + 16, {64, 32, 3, 4})})},  // slot 5: two mask bits below it
        {"no dirty unit: the bindings only", kHwConstantSlotUsed | kHwConstantSlotValid, 0, 0x25,
         write(9, kBase + 16, {64, 32, 3, 4})},
        {"a range not marked valid", kHwConstantSlotUsed, 0x70, 0x25, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig;
        rig.fsDesc.imageRange = {c.flags, 8, c.rangeMask};
        rig.hw->dirty.stageResourceDirty[kHwDirtyFragment].imageMask = c.imageMask;
        HwStageBindings* b = hwStageBindingsOf(rig.hw.get(), kHwBindFragment);
        b->images[0].unit = 0;
        b->images[0].storageSlot = 5;
        b->images[0].width = 64;
        b->images[0].height = 32;
        b->images[0].depth = 3;
        b->images[0].samples = 4;
        b->images[1].unit = 3;
        b->images[1].storageSlot = 6;  // not in the range
        b->images[1].width = 8;
        b->imageCount = 2;
        hwWriteImageConstants(rig.gl.get(), rig.hw.get(), &rig.hw->dirty, kHwStageCodeFragment);
        EXPECT_EQ(rig.words(), c.expect);
    }
}

// UAV constants: each table entry's chain of values from the context's map,
// one register per value from the entry's register on.
TEST(HwStageConstants, UavConstantsFollowTheirChains) {
    const HwUavConstantEntry entries[] = {{3, 0}, {0, 5}, {3, 3}, {1, 6}};
    HwUavValue values[] = {{0xA, 1}, {0xB, 4}, {0xC, -1}, {0xD, 3}, {0xE, -1}};
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t valid;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"chains of the entries", kHwShaderUavConstants, 1,
         join({write(9, kBase + 8, {0xA, 0, 0, 0}),      // entry 0: its values from register 0 on
               write(9, kBase + 12, {0xB, 0, 0, 0}),     //
               write(9, kBase + 20, {0xC, 0, 0, 0}),     // entry 2: its chain ends after one
               write(9, kBase + 32, {0xD, 0, 0, 0})})},  // entry 3: one of a looping chain
        {"a shader without UAV constants", 0, 1, {}},
        {"a table not marked valid", kHwShaderUavConstants, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig;
        rig.fs.flags = c.flags;
        rig.fsDesc.uavConstants = {c.valid, 8, 4, entries};
        HwUavConstantMap& map = rig.hw->draw.uavConstantMap;
        std::fill(std::begin(map.first), std::end(map.first), -1);
        map.first[kHwDirtyFragment * kHwUavMapEntries + 0] = 0;
        map.first[kHwDirtyFragment * kHwUavMapEntries + 1] = 0;  // no values to write
        map.first[kHwDirtyFragment * kHwUavMapEntries + 2] = 2;
        map.first[kHwDirtyFragment * kHwUavMapEntries + 3] = 3;  // 0xD names itself
        map.first[kHwDirtyVertex * kHwUavMapEntries + 0] = 1;    // another stage's
        map.values = values;
        map.valueCount = 4;  // value 4 lies past the map: 0xB's chain ends there
        hwWriteUavConstants(rig.gl.get(), rig.hw.get(), 0, kHwDirtyFragment);
        EXPECT_EQ(rig.words(), c.expect);
    }
}

// Built-in values: each entry's kind fills its dwords of the CPU constant
// copy; only a value that differs counts as a change, and no entry writes
// past its count or past the copy.
TEST(HwStageConstants, BuiltinValuesOfEachKind) {
    StageRig rig;
    uint32_t values[18] = {};
    const HwBuiltinEntry entries[] = {
        {kHwBuiltinBufferWord, 2, 0, 1, 2, 0, 0},  // words 6 and 7 of range 0
        {kHwBuiltinDriverWord, 1, 2, 0, 0, 0, 0},
        {kHwBuiltinClipPlanes, 6, 3, 0, 0, 0, 0},  // six dwords: plane 0, half of plane 2
        {kHwBuiltinDriverPair, 2, 9, 1, 0, 0, 0},
        {kHwBuiltinImageSize, 3, 11, 3, 0, 0, 0},
        {kHwBuiltinDriverFloat, 2, 14, 3, 0, 0, 0},
        {kHwBuiltinDriverWord, 4, 17, 0, 0, 0, 0},  // one dword of the copy left
    };
    rig.fsDesc.builtins = {7, entries, values, 18};
    rig.range(rig.fsDesc, kHwDirtyFragment, 0, 0, 16);
    HwDrawState& d = rig.hw->draw;
    d.constantBindings[kHwDirtyFragment][0].dwords = 16;
    d.driverValues[0] = 0x44;
    d.driverValues[1] = 0x55;
    d.driverValues[2] = 0x66;
    d.driverValues[3] = 0x10005;
    auto& state = rig.gl->state;
    state.enables.clipPlaneMask = 0x45;  // planes 0 and 2; bit 6 is past the six planes
    for (uint32_t plane = 0; plane < 8; ++plane)
        for (uint32_t c = 0; c < 4; ++c) state.transform.clipPlanes[plane][c] = float(10 * plane + c);
    HwStageBindings* b = hwStageBindingsOf(rig.hw.get(), kHwBindFragment);
    b->images[0].unit = 3;
    b->images[0].width = 64;
    b->images[0].height = 32;
    b->images[0].depth = 2;
    b->imageCount = 1;

    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 1u);
    const std::vector<uint32_t> expect = {
        0x1006,
        0x1007,  // range 0, word 1 x 4 | 2 on
        0x44,    // driver value 0
        bits(0),
        bits(1),
        bits(2),
        bits(3),  // plane 0
        bits(20),
        bits(21),  // plane 2 as far as the entry reaches
        0x55,
        0x66,  // driver values 1 and 2
        64,
        32,
        2,  // image unit 3
        bits(65541.0f),
        0x5,   // driver value 3 as a float, and its low half
        0,     // not an entry's
        0x44,  // the last dword of the copy
    };
    EXPECT_EQ(std::vector<uint32_t>(values, values + 18), expect);
    EXPECT_TRUE(rig.words().empty()) << "nothing is written to the chip here";
    // Nothing moved: no change.
    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 0u);
    d.driverValues[1] = 0x77;
    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 1u);
    EXPECT_EQ(values[9], 0x77u);

    // Old-style shaders read a texture slot's size through buffer words
    // 304-319.
    RM_RESOURCE_V7Q texture{};
    texture.Width = 64;
    texture.Height = 16;
    texture.Depth = 1;
    texture.MipLevels = 3;
    RM_VIEW_V7Q view{};
    view.pResource = &texture;
    view.FirstSubresource = 1;
    view.MipCount = 2;
    rig.hw->textureUnits.stages[kHwDirtyVertex].slotUnits[1] = 7;
    rig.hw->textureUnits.views[7] = &view;
    uint32_t legacy[4] = {};
    const HwBuiltinEntry size = {kHwBuiltinBufferWord, 4, 0, 305, 0, 0, 0};
    rig.vsDesc.shaderModelMajor = 2;
    rig.vsDesc.builtins = {1, &size, legacy, 4};
    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeVertex), 1u);
    EXPECT_EQ(std::vector<uint32_t>(legacy, legacy + 4), (std::vector<uint32_t>{32, 8, 0, 2}));
}

// Built-ins that live in a uniform block go into the stage's storage of
// that block: made when missing or shorter than the shader reads it (the
// old content kept), bound for the stage so its range is sent again.
TEST(HwStageConstants, BuiltinsInAUniformBlock) {
    StageRig rig;
    ProgramState programs{};
    rig.gl->modules.programs = &programs;
    // Storages with a chip record of no resource.
    rig.gl->hooks.AllocUniformStorage = [](GLContext*, uint64_t) {
        return uint64_t(reinterpret_cast<uintptr_t>(calloc(1, sizeof(UniformStorageHw))));
    };
    rig.gl->hooks.FreeUniformStorage = [](GLContext*, uint64_t handle) {
        free(reinterpret_cast<void*>(uintptr_t(handle)));
    };
    STM_SHADER_INSTANCE_V7Q instance{};
    rig.fs.instance = &instance;
    HwProgram hwProgram{};
    hwProgram.fragment = &rig.fs;
    ProgramObject program{};
    program.hasFragment = 1;
    program.hwProgram = &hwProgram;
    programs.current = &program;
    // Block 2 of eight dwords; the pair of driver values at its dword 4,
    // the driver word in the CPU copy as before.
    const auto blockSize = [&](uint16_t dwords) {
        instance.cbSlots[2].flags = 1;
        instance.cbSlots[2].sizeDwords = dwords;
        rig.fsDesc.constantSlots[2].count = dwords;
    };
    blockSize(8);
    uint32_t values[1] = {};
    const HwBuiltinEntry entries[] = {
        {kHwBuiltinDriverPair, 2, 4, 0, 0, 2, 1},
        {kHwBuiltinDriverWord, 1, 0, 0, 0, 0, 0},
    };
    rig.fsDesc.builtins = {2, entries, values, 1};
    HwDrawState& d = rig.hw->draw;
    d.driverValues[0] = 0x44;
    d.driverValues[1] = 0x55;
    const auto storage = [&]() -> UniformStorage* {
        UniformStorageHolder* q = program.uniformHolders[kStageFragment][2];
        return q ? q->storage : nullptr;
    };

    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 1u);
    UniformStorage* made = storage();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->byteSize, 32u);
    EXPECT_EQ(std::vector<uint32_t>(made->words, made->words + 8),
              (std::vector<uint32_t>{0, 0, 0, 0, 0x44, 0x55, 0, 0}));
    EXPECT_EQ(made->dirty[4] & made->dirty[5], 1);
    EXPECT_EQ(values[0], 0x44u);
    EXPECT_EQ(program.uniformSlotCount[kStageFragment], 3u);
    EXPECT_EQ(d.constantBindings[kHwDirtyFragment][2].data, made->words) << "bound for the stage";
    EXPECT_EQ(rig.hw->dirty.stageDirty[kHwDirtyFragment].constantMask, 1u << 2);

    // Nothing moved: the same storage, no change.
    rig.hw->dirty = HwDirtyState{};
    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 0u);
    EXPECT_EQ(storage(), made);

    // The shader reads sixteen dwords of the block now: a larger storage
    // with what the old one held.
    blockSize(16);
    d.driverValues[1] = 0x66;
    EXPECT_EQ(hwRefreshBuiltinUniforms(rig.gl.get(), rig.hw.get(), kHwStageCodeFragment), 1u);
    ASSERT_NE(storage(), nullptr);
    EXPECT_EQ(storage()->byteSize, 64u);
    EXPECT_EQ(storage()->words[4], 0x44u);
    EXPECT_EQ(storage()->words[5], 0x66u);
    EXPECT_EQ(d.constantBindings[kHwDirtyFragment][2].data, storage()->words);

    uniformStorageRelease(rig.gl.get(), program.uniformHolders[kStageFragment][2]);
    rig.fs.instance = nullptr;
    rig.gl->modules.programs = nullptr;
}

}  // namespace
