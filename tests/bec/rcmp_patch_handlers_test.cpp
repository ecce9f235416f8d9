// Patch handlers one at a time: a few unpacked words and a key, the one
// handler run over them, and the words it leaves written out with what each
// means; the fixups and code-patch entries it moves or adds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/ir_memory.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec_test_support.h"

namespace {

using namespace bectest;
using Words = std::vector<uint64_t>;

constexpr uint64_t kEndJump = 0x000200FC00000000ull;
constexpr uint64_t kExportColor = 0x074E00E900000000ull;   // EMITCLR of target 0 from r0
constexpr uint64_t kExportMask = 0x004200EA000000D7ull;    // EMITMSK P7
constexpr uint64_t kExportAlpha3 = 0x000000EC00000003ull;  // EMITALPHA from r3
constexpr uint64_t kMoveR3FromR0 = 0x0000033100000000ull;  // FMOV r3 = r0

// One handler's run over a data struct of its own, with the counting client.
struct Bench {
    ScmClientInfo client;
    ScmContext ctx{};
    ScmDataStruct ds{};
    ScmShaderInfo info{};
    ScmPixelState pixel{};
    RcmpVertexKey vertex{};
    ScmComputeState compute{};
    ScmRecompileArgs args{};
    std::vector<ScmFixupRecord> fixups;
    Words words;

    explicit Bench(uint32_t shaderType = SCM_TYPE_PIXEL, uint32_t clientKind = SCM_CLIENT_GL)
        : client(countingClient(clientKind)) {
        scmInitContext(&client, &ctx);
        ds.context = &ctx;
        ds.shaderInfo = &info;
        ds.versionToken = shaderType << 16 | 0x0300;
        args.context = &ctx;
        args.newInfo = &info;
        args.currentKeys[RCMP_STAGE_PIXEL] = args.resolvedKeys[RCMP_STAGE_PIXEL] = &pixel;
        args.currentKeys[RCMP_STAGE_VERTEX] = args.resolvedKeys[RCMP_STAGE_VERTEX] = &vertex;
        args.currentKeys[RCMP_STAGE_COMPUTE] = args.resolvedKeys[RCMP_STAGE_COMPUTE] = &compute;
    }
    ~Bench() {
        irFree(&ctx, ds.recompile.fixups);
        irFree(&ctx, ds.recompileCode);
        irFree(&ctx, info.extraTable);
        irFree(&ctx, info.inputTable.entries);
        irFree(&ctx, info.outputTable.entries);
    }
    // Runs the handler over `in` with room for `estimate` code words.
    int32_t run(RcmpPatchHandler handler, const Words& in, uint32_t estimate = 32) {
        ScmRecompileWork& w = ds.recompile;
        w.sizeEstimate = estimate;
        w.instrCount = uint32_t(in.size());
        if (!ds.recompileCode) {
            irAlloc(&ctx, uint64_t(estimate) * 2 * 16, &ds.recompileCode);
            ds.recompileCodeCapacity = estimate * 2;
        }
        words.assign(uint64_t(estimate) * 3 + 1, 0);
        std::copy(in.begin(), in.end(), words.begin());
        // The fixup list in the client's memory, as the recompiler keeps it.
        irFree(&ctx, w.fixups);
        w.fixupCapacity = uint32_t(fixups.size()) + 10;
        void* p = nullptr;
        irAlloc(&ctx, w.fixupCapacity * sizeof(ScmFixupRecord), &p);
        std::memset(p, 0, w.fixupCapacity * sizeof(ScmFixupRecord));
        if (!fixups.empty()) std::memcpy(p, fixups.data(), fixups.size() * sizeof(ScmFixupRecord));
        w.fixups = static_cast<ScmFixupRecord*>(p);
        w.fixupCount = uint32_t(fixups.size());
        return handler(&args, &ds, &w, words.data(), 0);
    }
    const ScmFixupRecord& fixup(uint32_t i) const { return ds.recompile.fixups[i]; }
    Words out() const { return Words(words.begin(), words.begin() + ds.recompile.instrCount); }
    // A component table of the instance, in the client's memory.
    void table(ScmComponentTable& t, const std::vector<ScmComponentEntry>& entries) {
        irFree(&ctx, t.entries);
        t = ScmComponentTable{};
        void* p = nullptr;
        irAlloc(&ctx, entries.size() * sizeof(ScmComponentEntry) + 1, &p);
        std::memcpy(p, entries.data(), entries.size() * sizeof(ScmComponentEntry));
        t.entries = static_cast<ScmComponentEntry*>(p);
        t.count = uint8_t(entries.size());
        for (const ScmComponentEntry& e : entries) t.slotMask |= 1ull << e.slot;
    }
    const ScmConstPatchRecord& patch(uint32_t i) const {
        return static_cast<const ScmConstPatchRecord*>(info.extraTable)[i];
    }
};

// The alpha key: test enabled, GL function (2 less ... 8 always).
uint8_t alphaKey(uint32_t func) { return uint8_t(1 | func << 1); }

TEST(RcmpPatchAlphaTest, TheTestGoesInFrontOfTheAlphaExport) {
    const Words program = {kMoveR3FromR0, kExportAlpha3, kExportColor, kEndJump};
    struct Row {
        const char* what;
        uint32_t client;
        uint32_t func;
        Words expected;
        uint32_t patchAt;
    };
    const Row rows[] = {
        {"GL, less: FMOV.sat, reference, compare, mask",
         SCM_CLIENT_GL,
         2,
         {
             kMoveR3FromR0,
             0x0040083100000003ull,  // FMOV.sat r8 = r3 (alpha)
             0x0000096000000000ull,  // MOVIMM r9 = reference (kind 4)
             0x0000080840009008ull,  // FCMP r8 = r8 < r9
             0x0000D71D000080D7ull,  // AND P7 = P7 & r8
             kExportMask,            // EMITMSK P7
             kExportAlpha3,
             kExportColor,
             kEndJump,
         },
         2},
        {"GL, greater-or-equal",
         SCM_CLIENT_GL,
         7,
         {
             kMoveR3FromR0,
             0x0040083100000003ull,
             0x0000096000000000ull,
             0x0000080830009008ull,  // FCMP r8 = r8 >= r9
             0x0000D71D000080D7ull,
             kExportMask,
             kExportAlpha3,
             kExportColor,
             kEndJump,
         },
         2},
        {"other clients compare alpha as a byte",
         SCM_CLIENT_DEFAULTS,
         3,
         {
             kMoveR3FromR0,
             0x0040083100000003ull,  // FMOV.sat r8 = r3
             0x00000960437F0000ull,  // MOVIMM r9 = 255.0
             0x0000080300009008ull,  // FMUL r8 = r8 x r9
             0x0000083202000008ull,  // ROUND r8
             0x0000096000000000ull,  // MOVIMM r9 = reference (kind 4)
             0x0000080820009008ull,  // FCMP r8 = r8 == r9
             0x0000D71D000080D7ull,
             kExportMask,
             kExportAlpha3,
             kExportColor,
             kEndJump,
         },
         5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b(SCM_TYPE_PIXEL, r.client);
        b.pixel.alphaFog = alphaKey(r.func);
        b.ds.recompile.tempRegs = 8;
        ASSERT_EQ(b.run(rcmpPatchAlphaTest, program), 0);
        EXPECT_EQ(b.out(), r.expected);
        ASSERT_EQ(b.info.extraCount, 1u);
        EXPECT_EQ(b.patch(0).kind, 4u);
        EXPECT_EQ(b.patch(0).instrIndex, r.patchAt);
        EXPECT_EQ(b.ds.recompileFlags & SCM_RECOMPILE_HAS_CODE_PATCHES, SCM_RECOMPILE_HAS_CODE_PATCHES);
        EXPECT_EQ(b.ds.recompile.tempRegs, 12u);
        EXPECT_EQ(b.info.props[0] & 0x04, 0x04);  // the shader now emits the mask
        EXPECT_EQ(b.info.props[1] & 0x01, 0x01);
    }
}

TEST(RcmpPatchAlphaTest, AlwaysAndNever) {
    const Words program = {kMoveR3FromR0, kExportAlpha3, kExportColor, kEndJump};
    {
        Bench b;
        b.pixel.alphaFog = alphaKey(8);
        ASSERT_EQ(b.run(rcmpPatchAlphaTest, program), 0);
        EXPECT_EQ(b.out(), program);
        EXPECT_EQ(b.info.extraCount, 0u);
    }
    Bench b;
    b.pixel.alphaFog = alphaKey(1);
    b.fixups.push_back(ScmFixupRecord{});
    ASSERT_EQ(b.run(rcmpPatchAlphaTest, program), 0);
    const Words never = {
        0x0000D752000004D0ull,  // MOV P7 = 0: every pixel dies
        kExportMask,
        kExportColor,
        kEndJump,
    };
    EXPECT_EQ(b.out(), never);
    EXPECT_EQ(b.ds.recompile.fixupCount, 0u);  // no branch of the old program is left
    EXPECT_EQ(b.ds.recompile.tempRegs, 4u);
}

TEST(RcmpPatchAlphaTest, BranchesMaskExportsAndSavedRegisters) {
    // A branch to the alpha export enters the test instead; a mask export
    // before the end goes (the test exports the mask), one after the end
    // stays behind an IFANY.
    const uint64_t branch = 0x000000F880000000ull;
    const Words program = {branch, kExportMask, kExportAlpha3, kEndJump, kExportMask};
    Bench b;
    b.pixel.alphaFog = alphaKey(4);
    b.ds.recompile.tempRegs = 4;
    ScmFixupRecord f{};
    f.instrIndex = 0;
    f.targetIndex = 2;
    b.fixups.push_back(f);
    ASSERT_EQ(b.run(rcmpPatchAlphaTest, program), 0);
    const Words expected = {
        branch,
        0x0040043100000003ull,  // FMOV.sat r4 = r3
        0x0000056000000000ull,  // MOVIMM r5
        0x0000040860005004ull,  // FCMP r4 = r4 <= r5
        0x0000D71D000040D7ull,  // AND P7 = P7 & r4
        kExportMask,
        kExportAlpha3,
        kEndJump,
        0x000800F8000040D7ull,  // IFANY P7
        kExportMask,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.fixup(0).instrIndex, 0u);
    EXPECT_EQ(b.fixup(0).targetIndex, 1u);
    EXPECT_EQ(b.fixup(0).targetIndexMoved, 0u);  // the marks are reset

    // Temporaries past the register file move down to 204; the registers of
    // the window the program wrote before are saved around the test.
    Bench s;
    s.pixel.alphaFog = alphaKey(5);
    s.ds.recompile.tempRegs = 208;
    const uint64_t writesR205 = 0x0000CD3100000000ull;  // FMOV r205 = r0
    const uint64_t writesR206 = 0x0000CE3100000000ull;  // FMOV r206 = r0
    ASSERT_EQ(s.run(rcmpPatchAlphaTest, {writesR205, writesR206, kExportAlpha3, kEndJump}), 0);
    const Words spilled = {
        writesR205,
        writesR206,
        0x0000CDD540800014ull,  // PM_WR slot 20 = r205
        0x0000CED540800015ull,  // PM_WR slot 21 = r206
        0x0040CC3100000003ull,  // FMOV.sat r204 = r3
        0x0000CD6000000000ull,  // MOVIMM r205
        0x0000CC08100CD0CCull,  // FCMP r204 = r204 > r205
        0x0000D71D000CC0D7ull,  // AND P7 = P7 & r204
        kExportMask,
        kExportAlpha3,
        0x0000CDD440800014ull,  // PM_RD r205 = slot 20
        0x0000CED440800015ull,  // PM_RD r206 = slot 21
        kEndJump,
    };
    EXPECT_EQ(s.out(), spilled);
    EXPECT_EQ(s.ds.nextPrivateSlot, 22u);
    EXPECT_EQ(s.ds.usesPrivateMemory, 1u);
    EXPECT_EQ(s.ds.recompile.tempRegs, 208u);

    // An alpha export paired with the word that computes it: the split makes
    // that word write r206, in the saved window, so the window is saved in
    // front of it (a branch to it enters the saves) and r206 gets back the
    // program's value after the export.
    Bench p;
    p.pixel.alphaFog = alphaKey(5);
    p.ds.recompile.tempRegs = 208;
    ScmFixupRecord toPair{};
    toPair.instrIndex = 3;
    toPair.targetIndex = 1;
    p.fixups.push_back(toPair);
    const uint64_t pairedAdd = 0x8000F50200001000ull;  // FADD r245 = r0 + r1, joined to the export
    ASSERT_EQ(p.run(rcmpPatchAlphaTest, {writesR206, pairedAdd, 0x000000EC000000F5ull, kEndJump}), 0);
    const Words saveFirst = {
        writesR206,
        0x0000CED540800014ull,  // PM_WR slot 20 = r206, before anything overwrites it
        0x0000CE0200001000ull,  // FADD r206 = r0 + r1: the pair split
        0x0040CC31000000CEull,  // FMOV.sat r204 = r206
        0x0000CD6000000000ull,  // MOVIMM r205
        0x0000CC08100CD0CCull,  // FCMP r204 = r204 > r205
        0x0000D71D000CC0D7ull,  // AND P7 = P7 & r204
        kExportMask,
        0x000000EC000000CEull,  // EMITALPHA from r206
        0x0000CED440800014ull,  // PM_RD r206 = slot 20: the program's value again
        kEndJump,
    };
    EXPECT_EQ(p.out(), saveFirst);
    EXPECT_EQ(p.fixup(0).targetIndex, 1u);
    EXPECT_EQ(p.fixup(0).instrIndex, 10u);
}

TEST(RcmpPatchResourceHeaps, EverySampleReadsTheKeysHeaps) {
    const uint64_t sample = 0x000004C000000000ull;     // SAMP r4 from r0
    const uint64_t extension = 0xC000000000000123ull;  // its extension word
    const Words program = {kMoveR3FromR0, extension, sample, sample, kEndJump};
    Bench b(SCM_TYPE_COMPUTE);
    b.compute.state = 0x01 | 5 << 1 | 3 << 4;  // texture heap 5, sampler heap 3
    b.ds.compileWord = 0xC0;
    ASSERT_EQ(b.run(rcmpPatchResourceHeaps, program), 0);
    const Words expected = {
        kMoveR3FromR0,
        0xC056000000000123ull,  // the extension word keeps its fields, heaps 5 and 3
        sample,
        0xC056000000000000ull,  // a new extension word for the sample without one
        sample,
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.ds.compileWord, 0xC0u | 3 | 5 << 3);
}

TEST(RcmpPatchReleaseFetchSamplers, FetchOnlySamplersAreGivenBack) {
    Bench b;
    b.ds.recompileFlags = SCM_RECOMPILE_FETCH_MARKS | SCM_RECOMPILE_HAS_CODE_PATCHES;
    b.ds.fetchSamplerMarks = 0x0005;
    b.ds.samplerMask = 0x0007;
    const Words program = {kMoveR3FromR0, kEndJump};
    ASSERT_EQ(b.run(rcmpPatchReleaseFetchSamplers, program), 0);
    EXPECT_EQ(b.out(), program);
    EXPECT_EQ(b.ds.samplerMask, 0x0002);
    EXPECT_EQ(b.ds.releasedSamplerMask, 0x0005u);
    EXPECT_EQ(b.ds.fetchSamplerMarks, 0u);
    EXPECT_EQ(b.ds.recompileFlags, SCM_RECOMPILE_HAS_CODE_PATCHES);
}

TEST(RcmpPatchHandlers, AHandlerThatOutgrowsItsRoomIsRefused) {
    // Room for three words a code word of the estimate: a copy that would
    // need more fails instead of writing past the array.
    Bench b;
    b.pixel.alphaFog = alphaKey(2);
    Words program;
    for (int i = 0; i < 5; ++i) program.push_back(kExportAlpha3);
    EXPECT_LT(b.run(rcmpPatchAlphaTest, program, 4), 0);
}

ScmComponentEntry component(uint32_t semantic, uint32_t reg, uint32_t slot, uint32_t comp = 0) {
    ScmComponentEntry e{};
    e.semantic = semantic;
    e.reg = uint8_t(reg);
    e.slot = uint8_t(slot);
    e.component = uint8_t(comp);
    return e;
}

TEST(RcmpPatchClampOutputs, SelectedOutputsAreSaturatedBeforeTheirExport) {
    Bench b(SCM_TYPE_VERTEX);
    b.vertex.clampOutputMask = 0x6;  // slots 1 and 2
    b.ds.recompile.tempRegs = 12;
    const Words program = {
        0x8000F50200001000ull,  // FADD r245 = r0 + r1, paired with the export
        0x000001E4000000F5ull,  // EMIT slot 1 from r245
        0x000402E400000408ull,  // EMIT slot 2 from r8 (swizzled, two components)
        0x000C00E400000004ull,  // EMIT slot 0 from r4: not clamped
        0x000C01E400000004ull,  // EMIT slot 1 from r4, four components
        kEndJump,
    };
    ASSERT_EQ(b.run(rcmpPatchClampOutputs, program), 0);
    const Words expected = {
        0x00000C0200001000ull,  // FADD r12 = r0 + r1: the pair split through a temporary
        0x00400C310000000Cull,  // FMOV.sat r12 = r12
        0x000001E40000000Cull,  // EMIT slot 1 from r12
        0x0044103100000408ull,  // FMOV.sat r16 = r8 (swizzle kept), two components
        0x000402E400000010ull,  // EMIT slot 2 from r16, swizzle gone
        0x000C00E400000004ull,
        0x004C043100000004ull,  // FMOV.sat r4 = r4 in place, four components
        0x000C01E400000004ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.ds.recompile.tempRegs, 20u);
}

TEST(RcmpPatchClipDistanceMask, TheClipDistanceOutputIsMaskedByTheEnables) {
    const Words program = {0x000403E400000004ull /* EMIT slot 3 from r4 */, 0x000400E400000004ull, kEndJump};
    Bench b(SCM_TYPE_VERTEX);
    b.vertex.state = 0x05u << 7;  // distances 0 and 2
    b.ds.recompile.tempRegs = 8;
    b.table(b.info.outputTable, {component(0, 0, 0), component(63, 4, 3)});
    ASSERT_EQ(b.run(rcmpPatchClipDistanceMask, program), 0);
    const Words expected = {
        0x0000086000000505ull,  // MOVIMM r8 = the enables in both low bytes
        0x0000081D00008004ull,  // AND r8 = r4 & r8
        0x000403E400000008ull,  // EMIT slot 3 from r8
        0x000400E400000004ull,  // another slot: as it was
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.ds.recompile.tempRegs, 12u);

    Bench none(SCM_TYPE_VERTEX);
    none.vertex.state = 0x05u << 7;
    none.table(none.info.outputTable, {component(0, 0, 0)});
    ASSERT_EQ(none.run(rcmpPatchClipDistanceMask, program), 0);
    EXPECT_EQ(none.out(), program);

    // Distance 1 of the packed word is a cull distance: the clip enables
    // leave it alone (GL enables clip distances only; a compatibility
    // program that also had its colours clamped culled everything).
    Bench cull(SCM_TYPE_VERTEX);
    cull.vertex.state = 0x05u << 7;
    cull.ds.recompile.tempRegs = 8;
    cull.table(cull.info.outputTable, {component(0, 0, 0), component(63, 4, 3)});
    const uint32_t kinds[3] = {20, 21, 20};  // clip, cull, clip distances of output slot 2
    for (uint32_t c = 0; c < 3; ++c) {
        cull.ds.outputSlots.slots[2][c].flags |= SCM_SLOT_USED;
        cull.ds.outputSlots.slots[2][c].semantic = kinds[c];
    }
    ASSERT_EQ(cull.run(rcmpPatchClipDistanceMask, program), 0);
    ASSERT_EQ(cull.out().size(), expected.size());
    EXPECT_EQ(cull.out()[0], 0x0000086000000507ull);  // clip 0 and 2, cull 1; not-a-number bits of clip 0 and 2
}

TEST(RcmpPatchAddedOutputs, ForwardedInputsAndPointSize) {
    const Words program = {kMoveR3FromR0, kEndJump};
    struct Row {
        const char* what;
        RcmpPatchHandler handler;
        uint32_t shaderType;
        std::vector<ScmComponentEntry> inputs, outputs;
        Words prologue;
        uint32_t semantic, inputSlot, outputSlot, reg;
        uint32_t inputCount, tempRegs;
    };
    const Row rows[] = {
        {"semantic 15: lowest free slots",
         rcmpPatchForwardSemantic15,
         SCM_TYPE_VERTEX,
         {component(0, 0, 0), component(5, 4, 1)},
         {component(0, 0, 0), component(5, 4, 2)},
         {0x070201E400000008ull},  // EMIT slot 1 from r8
         15,
         2,
         1,
         8,
         3,
         12},
        {"semantic 68",
         rcmpPatchForwardSemantic68,
         SCM_TYPE_VERTEX,
         {component(0, 0, 0), component(5, 4, 1)},
         {component(0, 0, 0)},
         {0x070201E400000008ull},
         68,
         2,
         1,
         8,
         3,
         12},
        {"point size: a new input after the highest slot",
         rcmpPatchDomainPointSize,
         SCM_TYPE_DOMAIN,
         {component(0, 0, 0), component(5, 4, 1)},
         {component(0, 0, 0)},
         {
             0x004208E100000002ull,  // ILD_SGV r8 = the point size
             0x000000FD00200000ull,  // CHECK of the load
             0x070201E400000008ull,  // EMIT slot 1 from r8
         },
         26,
         2,
         1,
         8,
         3,
         12},
        {"point size already read: no second input",
         rcmpPatchDomainPointSize,
         SCM_TYPE_DOMAIN,
         {component(0, 0, 0), component(26, 6, 3)},
         {component(0, 0, 0), component(5, 4, 4)},
         {0x004206E100000002ull, 0x000000FD00200000ull, 0x070205E400000006ull},
         26,
         3,
         5,
         6,
         2,
         8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b(r.shaderType);
        b.table(b.info.inputTable, r.inputs);
        b.table(b.info.outputTable, r.outputs);
        b.ds.recompile.inputCount = 2;
        b.ds.recompile.outputCount = 1;
        b.ds.recompile.tempRegs = 8;
        ASSERT_EQ(b.run(r.handler, program), 0);
        Words expected = r.prologue;
        expected.insert(expected.end(), program.begin(), program.end());
        EXPECT_EQ(b.out(), expected);
        EXPECT_EQ(b.ds.recompile.inputCount, r.inputCount);
        EXPECT_EQ(b.ds.recompile.outputCount, 2u);
        EXPECT_EQ(b.ds.recompile.tempRegs, r.tempRegs);
        const ScmComponentTable& in = b.info.inputTable;
        const ScmComponentTable& out = b.info.outputTable;
        ASSERT_EQ(out.count, r.outputs.size() + 1);
        EXPECT_EQ(out.entries[out.count - 1].semantic, r.semantic);
        EXPECT_EQ(out.entries[out.count - 1].slot, r.outputSlot);
        EXPECT_NE(out.slotMask & (1ull << r.outputSlot), 0u);
        bool inputFound = false;
        for (uint32_t i = 0; i < in.count; ++i) {
            if (in.entries[i].semantic != r.semantic) continue;
            inputFound = true;
            EXPECT_EQ(in.entries[i].slot, r.inputSlot);
            EXPECT_EQ(in.entries[i].reg, r.reg);
        }
        EXPECT_TRUE(inputFound);
    }
}

// The vertex id of a copied vertex: a move at the start puts the added
// input (the lowest free slot, the next register group) into the id's
// register; a shader that reads no id is refused, nothing written.
TEST(RcmpPatchVertexIdInput, TheAddedInputReplacesTheChipsId) {
    const Words program = {kMoveR3FromR0, kEndJump};
    {
        Bench b(SCM_TYPE_VERTEX);
        // The id in r0 (the system group, slot 29), an attribute in r4 and
        // the line distance in r8.
        b.table(b.info.inputTable, {component(25, 0, 29), component(27, 4, 0), component(68, 8, 1)});
        b.ds.recompile.inputCount = 3;
        b.ds.recompile.tempRegs = 12;
        ASSERT_EQ(b.run(rcmpPatchVertexIdInput, program), 0);
        const Words expected = {
            0x000000520000000Cull,  // MOV r0 = r12
            kMoveR3FromR0,
            kEndJump,
        };
        EXPECT_EQ(b.out(), expected);
        EXPECT_EQ(b.ds.recompile.inputCount, 4u);
        EXPECT_EQ(b.ds.recompile.tempRegs, 16u);
        const ScmComponentTable& in = b.info.inputTable;
        ASSERT_EQ(in.count, 4u);
        EXPECT_EQ(in.entries[3].semantic, 27u);
        EXPECT_EQ(in.entries[3].slot, 2u);
        EXPECT_EQ(in.entries[3].reg, 12u);
        EXPECT_NE(in.slotMask & (1ull << 2), 0u);
    }
    {
        Bench b(SCM_TYPE_VERTEX);
        b.table(b.info.inputTable, {component(27, 0, 0)});
        b.ds.recompile.inputCount = 1;
        EXPECT_LT(b.run(rcmpPatchVertexIdInput, program), 0);
        EXPECT_EQ(b.info.inputTable.count, 1u);
        EXPECT_EQ(b.ds.recompile.inputCount, 1u);
    }
}

TEST(RcmpPatchUserClipPlanes, DistancesToTheEnabledPlanesAreExported) {
    const uint64_t positionExport = 0x000C00E400000004ull;  // EMIT slot 0 from r4-r7
    const Words program = {kMoveR3FromR0, positionExport, kEndJump};
    Bench b(SCM_TYPE_VERTEX);
    b.vertex.state = 0x05;  // planes 0 and 2
    b.ds.recompile.tempRegs = 8;
    b.ds.recompile.outputCount = 2;
    b.table(b.info.outputTable, {component(0, 4, 0), component(5, 8, 1)});
    ASSERT_EQ(b.run(rcmpPatchUserClipPlanes, program), 0);
    const Words plane = {
        0x00000A600000000Aull,  // MOVIMM r10 = a (the driver's)
        0x00000A030000A004ull,  // FMUL r10 = P.x x r10
        0x00000B600000000Bull,  // MOVIMM r11 = b
        0x00000A7000A0B005ull,  // FMAD r10 = P.y x r11 + r10
        0x00000B600000000Cull,  // MOVIMM r11 = c
        0x00000A7000A0B006ull,  // FMAD r10 = P.z x r11 + r10
        0x00000B600000000Dull,  // MOVIMM r11 = d
    };
    Words expected = {kMoveR3FromR0};
    expected.insert(expected.end(), plane.begin(), plane.end());
    expected.push_back(0x0000087000A0B007ull);  // FMAD r8 = P.w x r11 + r10: distance 0
    expected.insert(expected.end(), plane.begin(), plane.end());
    expected.push_back(0x0000097000A0B007ull);  // distance 1 into r9
    expected.push_back(0x070602E400000008ull);  // EMIT slot 2 from r8, two components
    expected.push_back(positionExport);
    expected.push_back(kEndJump);
    EXPECT_EQ(b.out(), expected);
    // One entry per coefficient move: plane j's coefficient c in kind byte
    // 4j + c, at its move.
    ASSERT_EQ(b.info.extraCount, 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t j = i / 4, c = i % 4;
        EXPECT_EQ(b.patch(i).kind, 5u);
        EXPECT_EQ(b.patch(i).instrIndex, 1 + 8 * j + 2 * c);
        EXPECT_EQ(b.patch(i).kindByte, 4 * j + c);
        EXPECT_EQ(b.patch(i).countByte, 2u);
    }
    ASSERT_EQ(b.info.outputTable.count, 4u);
    for (uint32_t i = 0; i < 2; ++i) {
        const ScmComponentEntry& e = b.info.outputTable.entries[2 + i];
        EXPECT_EQ(e.semantic, 20u);
        EXPECT_EQ(e.semanticIndex, i);
        EXPECT_EQ(e.reg, 8 + i);
        EXPECT_EQ(e.slot, 2u);
        EXPECT_EQ(e.component, i);
    }
    EXPECT_EQ(b.ds.recompile.outputCount, 3u);
    EXPECT_EQ(b.ds.recompile.thirdCount, 2u);
    EXPECT_GE(b.ds.recompile.tempRegs, 12u);  // r8-r11
}

TEST(RcmpPatchUserClipPlanes, SlotsSplitsAndSavedRegisters) {
    struct Row {
        const char* what;
        uint32_t state;
        uint32_t tempRegs;
        std::vector<ScmComponentEntry> outputs;
        uint32_t first, second, base;
    };
    const Row rows[] = {
        {"five planes: four in the first free slot, one in the next",
         0x1F,
         8,
         {component(0, 4, 0), component(5, 8, 2)},
         1,
         3,
         8},
        {"slot 1 reserved by the driver", 0x1F | 1u << 16, 8, {component(0, 4, 0), component(5, 8, 2)}, 3, 4, 8},
        {"no room above: the distances move down, what they cover is saved",
         0x01,
         208,
         {component(0, 4, 0)},
         1,
         255,
         204},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b(SCM_TYPE_VERTEX);
        b.vertex.state = r.state;
        b.ds.recompile.tempRegs = r.tempRegs;
        b.table(b.info.outputTable, r.outputs);
        const uint64_t writesR205 = 0x0000CD3100000000ull;  // FMOV r205 = r0
        ASSERT_EQ(b.run(rcmpPatchUserClipPlanes, {writesR205, 0x000C00E400000004ull, kEndJump}, 64), 0);
        const Words out = b.out();
        uint32_t exports = 0, saves = 0, restores = 0;
        for (uint64_t w : out) {
            const uint32_t major = uint32_t(w >> 32) & 0xFF;
            if (major == 0xD5) ++saves;
            if (major == 0xD4) ++restores;
            if (major != 0xE4 || (w & 0xFF) == 4) continue;
            // A distance export: from r(base) or r(base + 4).
            const uint32_t slot = uint32_t(w >> 40) & 0x3F;
            EXPECT_EQ(slot, exports == 0 ? r.first : r.second);
            EXPECT_EQ(w & 0xFF, r.base + 4 * exports);
            ++exports;
        }
        EXPECT_EQ(exports, r.second == 255 ? 1u : 2u);
        const uint32_t saved = r.base < r.tempRegs ? 1u : 0u;  // only r205 is written before
        EXPECT_EQ(saves, saved);
        EXPECT_EQ(restores, saved);
        EXPECT_LE(b.ds.recompile.tempRegs, 208u);
    }
}

// The fog key: mode in bits 5-7.
uint8_t fogKey(uint32_t mode) { return uint8_t(mode << 5); }

TEST(RcmpPatchFog, LinearFogFromZAddsAPositionInput) {
    const uint64_t color = 0x074E00E900000004ull;  // EMITCLR target 0 from r4, four components
    const Words program = {0x0000043100000000ull /* FMOV r4 = r0 */, color, kEndJump};
    Bench b;
    b.pixel.alphaFog = fogKey(4);
    b.ds.recompile.inputCount = 1;
    b.ds.recompile.tempRegs = 8;
    b.table(b.info.inputTable, {component(5, 0, 0)});
    ASSERT_EQ(b.run(rcmpPatchFog, program), 0);
    const Words expected = {
        0x0000083100000006ull,  // FMOV r8 = z (the new position input, r4-r7)
        0x0000043100000000ull,
        0x000E143100000004ull,  // the export captured: FMOV r20-r23 = r4
        0x004C143100000014ull,  // FMOV.sat r20-r23 in place
        0x00000F6000000000ull,  // MOVIMM r15 = end (kind 2)
        0x0000106000000000ull,  // MOVIMM r16 = scale
        0x00000C6000000000ull,  // MOVIMM r12-r14 = fog colour
        0x00000D6000000000ull,
        0x00000E6000000000ull,
        0x000814020100C014ull,  // FADD r20-r22 = r20-r22 - r12-r14
        0x00000F020100800Full,  // FADD r15 = r15 - r8 (end - z)
        0x00400F030001000Full,  // FMUL.sat r15 = r15 x r16
        0x0008147000C1410Full,  // FMAD r20-r22 = r15 x r20-r22 + r12-r14
        0x074E00E900000014ull,  // EMITCLR target 0 from r20
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    ASSERT_EQ(b.info.extraCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b.patch(i).kind, 2u);
        EXPECT_EQ(b.patch(i).instrIndex, 4 + i);
        EXPECT_EQ(b.patch(i).countByte, 5u);
    }
    const ScmComponentTable& in = b.info.inputTable;
    ASSERT_EQ(in.count, 5u);
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(in.entries[1 + c].semantic, 0u);
        EXPECT_EQ(in.entries[1 + c].slot, 1u);
        EXPECT_EQ(in.entries[1 + c].reg, 4 + c);
        EXPECT_EQ(in.entries[1 + c].component, c);
    }
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);
    EXPECT_EQ(b.ds.recompile.tempRegs, 24u);
    EXPECT_EQ(b.info.props[1] & 0x40, 0x40);  // fog from z
}

TEST(RcmpPatchFog, TheCoordinateEachModeReads) {
    const Words program = {0x074E00E900000004ull, kEndJump};
    struct Row {
        const char* what;
        uint32_t mode;
        std::vector<ScmComponentEntry> inputs;
        Words front;
        uint32_t addedInputs;
        uint8_t props1;
    };
    const Row rows[] = {
        {"fog input with an existing w: only the fog input is added",
         1,
         {component(32, 3, 0, 3)},
         {
             0x0000083100000004ull,  // FMOV r8 = fog input (r4)
             0x004009F000000003ull,  // RCP r9 = 1 / w input: w
             0x000000FD00004000ull,  // CHECK
         },
         1,
         0x20},
        {"exponential of z from the position input",
         2,
         {component(0, 0, 0, 0), component(0, 2, 0, 2)},
         {0x0000083100000002ull /* FMOV r8 = z */},
         0,
         0x40},
        {"exponential of w: a w input of its own",
         5,
         {component(5, 0, 0)},
         {0x004008F000000007ull /* RCP r8 = 1 / (r7) */, 0x000000FD00004000ull},
         1,
         0x20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b;
        b.pixel.alphaFog = fogKey(r.mode);
        b.ds.recompile.inputCount = 1;
        b.ds.recompile.tempRegs = 8;
        b.table(b.info.inputTable, r.inputs);
        ASSERT_EQ(b.run(rcmpPatchFog, program), 0);
        const Words out = b.out();
        ASSERT_GE(out.size(), r.front.size());
        EXPECT_EQ(Words(out.begin(), out.begin() + long(r.front.size())), r.front);
        EXPECT_EQ(b.info.inputTable.count, r.inputs.size() + r.addedInputs);
        EXPECT_EQ(b.info.props[1] & 0x60, r.props1);
        EXPECT_EQ(out.back(), kEndJump);
        EXPECT_EQ(out[out.size() - 2] & 0xFFFF00FF00000000ull, 0x074E00E900000000ull);  // the blended export
    }
    // Fewer than four components of target 0: nothing to blend into.
    Bench b;
    b.pixel.alphaFog = fogKey(2);
    const Words partial = {0x070600E900000004ull /* EMITCLR, two components */, kEndJump};
    ASSERT_EQ(b.run(rcmpPatchFog, partial), 0);
    EXPECT_EQ(b.out(), partial);
}

void setBlendWord(ScmPixelState& key, uint32_t target, uint64_t word) {
    std::memcpy(key.blendTargets + 16 * target, &word, 8);
}

TEST(RcmpPatchShaderBlend, OneTargetIsBlendedAtTheEnd) {
    const uint64_t color = 0x074E00E900000004ull;  // EMITCLR target 0 from r4
    const Words program = {kExportAlpha3, color, kEndJump};
    Bench b;
    b.pixel.colorTargetMask = 0x01;
    b.pixel.stateBits = 1u << 9;
    setBlendWord(b.pixel, 0, 1 | 1 << 6);  // source one, destination zero, add
    b.ds.recompile.tempRegs = 8;
    ASSERT_EQ(b.run(rcmpPatchShaderBlend, program), 0);
    const Words expected = {
        0x000E0C5200000004ull,  // the export captured: MOV r12-r15 = r4
        0x000000FD00020000ull,  // CHECK: the delivered colour (no mask export waited)
        0x000C243100000024ull,  // FMOV r36-r39 = the destination colour
        0x00081431000004D3ull,  // source factor: one (red to blue)
        0x00001731000004D3ull,  // and alpha
        0x00081831000004D0ull,  // destination factor: zero
        0x00001B31000004D0ull,
        0x00081C030001400Cull,  // FMUL r28-r30 = C x Fs
        0x00080C7001C18024ull,  // FMAD r12-r14 = D x Fd + r28-r30
        0x00001F030001700Full,  // alpha: FMUL r31 = r15 x r23
        0x00000F7001F1B027ull,  // FMAD r15 = r39 x r27 + r31
        0x070200EC0000000Full,  // EMITALPHA from r15
        0x074E00E90000000Cull,  // EMITCLR target 0 from r12
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.info.dstColorQuad, 9u);
    EXPECT_EQ(b.info.outputMask, 1u);
    EXPECT_EQ(b.ds.recompile.tempRegs, 40u);
}

TEST(RcmpPatchShaderBlend, FactorsEquationsAndForms) {
    const Words program = {0x074E00E900000004ull, 0x074E01E900000008ull /* target 1 from r8 */,
                           0x074E02E900000008ull /* target 2 */, kEndJump};
    // Single form: a subtract of constant colours clamped to [0, 1] first.
    Bench s;
    s.pixel.colorTargetMask = 0x01;
    s.pixel.stateBits = 1u << 9;
    s.pixel.blendClampUnit = 0x01;
    setBlendWord(s.pixel, 0, 11 | 13 << 6 | 1ull << 24 | 1ull << 32);
    const float constant[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    std::memcpy(s.pixel.blendExtra, constant, sizeof constant);
    ASSERT_EQ(s.run(rcmpPatchShaderBlend, program), 0);
    Words immediates, fmads;
    for (uint64_t w : s.out()) {
        if (((w >> 32) & 0xFF) == 0x60) immediates.push_back(w & 0xFFFFFFFF);
        if (((w >> 32) & 0xFC) == 0x70) fmads.push_back(w);
    }
    // The constant colour as clamped: (1, 0, 0.5) and its alpha 1.
    EXPECT_EQ(immediates, (Words{0x3F800000, 0x00000000, 0x3F000000, 0x3F800000}));
    ASSERT_EQ(fmads.size(), 2u);
    for (uint64_t w : fmads) EXPECT_EQ((w >> 32) & 3, 2u);  // D x Fd negated: subtract
    // Exports to targets above 1 are gone in the single form.
    for (uint64_t w : s.out()) EXPECT_NE(w & 0xFFFFFF0000000000ull, 0x074E02E900000000ull & 0xFFFFFF0000000000ull);
    // The colour clamp of a floating-point target: the colours are saturated
    // (FMOV.sat of the captured colour and of the second one), the constant
    // kept as it is.
    for (const bool colourClamp : {false, true}) {
        SCOPED_TRACE(colourClamp);
        Bench f;
        f.pixel.colorTargetMask = 0x01;
        f.pixel.stateBits = 1u << 9;
        f.pixel.blendClampUnit = colourClamp ? 0x01 : 0;
        f.pixel.blendConstantKept = colourClamp ? 0x01 : 0;
        setBlendWord(f.pixel, 0, 11 | 13 << 6 | 1ull << 24 | 1ull << 32);
        std::memcpy(f.pixel.blendExtra, constant, sizeof constant);
        ASSERT_EQ(f.run(rcmpPatchShaderBlend, program), 0);
        Words constants;
        uint32_t saturated = 0;
        for (uint64_t w : f.out()) {
            if (((w >> 32) & 0xFF) == 0x60) constants.push_back(w & 0xFFFFFFFF);
            if (((w >> 32) & 0xFF) == 0x31 && ((w >> 48) & 0xFF) == 0x4C) ++saturated;
        }
        EXPECT_EQ(constants, (Words{0x40000000, 0xBF800000, 0x3F000000, 0x3F800000}));
        EXPECT_EQ(saturated, colourClamp ? 2u : 0u);
    }

    // Multi form: a target with an advanced equation keeps its colour.
    Bench m;
    m.pixel.colorTargetMask = 0x03;
    m.pixel.stateBits = 3u << 9;
    setBlendWord(m.pixel, 0, 1 | 1 << 6);
    setBlendWord(m.pixel, 1, 7ull << 24);  // multiply
    m.ds.recompile.tempRegs = 8;
    ASSERT_EQ(m.run(rcmpPatchShaderBlend, program), 0);
    uint32_t blends = 0;
    Words exports;
    for (uint64_t w : m.out()) {
        if (((w >> 32) & 0xFC) == 0x70) ++blends;
        if (((w >> 32) & 0xFF) == 0xE9) exports.push_back(w);
    }
    EXPECT_EQ(blends, 2u);  // target 0's colour and alpha only
    const Words expectedExports = {
        0x074E02E900000008ull,  // target 2 is not bound: exported as it was
        0x070E00E900000014ull,  // target 0 from C0 = r20
        0x070E01E900000018ull,  // target 1 from C1 = r24
    };
    EXPECT_EQ(exports, expectedExports);
    EXPECT_EQ(m.info.dstColorQuad, (8u + 12 + 8) / 4);
    EXPECT_EQ(m.info.outputMask, 3u);
    EXPECT_EQ(m.ds.recompile.tempRegs, 8u + 12 + 16);

    // An equation code past the advanced ones names nothing: refused.
    Bench a;
    a.pixel.colorTargetMask = 0x01;
    a.pixel.stateBits = 1u << 9;
    setBlendWord(a.pixel, 0, 20ull << 24);
    EXPECT_LT(a.run(rcmpPatchShaderBlend, program), 0);
}

// Runs the ALU words a blend is made of over a register file, as the chip
// reads their fields: repeat count, held and predefined-constant operands,
// negations, saturation, compares into predicates and selects on them.
struct BlendMachine {
    float r[256] = {};
    bool p[16] = {};
    bool unknown = false;

    static float constant(uint32_t reg) {
        static const float values[] = {0.0f, 1.0f, -1.0f, 1.0f, 2.0f, 4.0f, 8.0f, 0.5f, 0.25f, 0.125f};
        return reg >= 208 && reg <= 217 ? values[reg - 208] : 0.0f;
    }
    float operand(uint32_t reg, bool isConstant, bool hold, uint32_t k) const {
        return isConstant ? constant(reg) : r[(reg + (hold ? 0 : k)) & 0xFF];
    }
    static bool compare(float a, float b, uint32_t code) {
        switch (code) {
        case 1: return a > b;
        case 2: return a == b;
        case 3: return a >= b;
        case 4: return a < b;
        case 5: return a != b;
        case 6: return a <= b;
        case 7: return true;
        default: return false;
        }
    }
    void run(const Words& words) {
        for (uint64_t w : words) {
            const uint32_t major = uint32_t(w >> 32) & 0xFF, d = uint32_t(w >> 40) & 0xFF;
            const uint32_t n = uint32_t(w >> 50 & 3) + 1;
            const uint32_t a = uint32_t(w & 0xFF), b = uint32_t(w >> 12) & 0xFF, c = uint32_t(w >> 20) & 0xFF;
            const bool aConst = (w >> 10 & 3) == 1, aHold = (w >> 8) & 1;
            const bool sat = (w >> 54) & 1;
            auto store = [&](uint32_t at, float v) {
                if (sat) v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
                r[at & 0xFF] = v;
            };
            if (major == 0x60) {
                const uint32_t bits = uint32_t(w);
                std::memcpy(&r[d], &bits, 4);
            } else if (major == 0x52 || major == 0x31 || major == 0xF0 || major == 0xF2) {
                const bool negate = major != 0x52 && ((w >> 12) & 1);
                for (uint32_t k = 0; k < n; ++k) {
                    float v = operand(a, aConst, aHold, k);
                    if (negate) v = -v;
                    if (major == 0xF0) v = 1.0f / v;
                    if (major == 0xF2) v = std::sqrt(v);
                    store(d + k, v);
                }
            } else if (major == 0x02 || major == 0x03 || major == 0x06 || major == 0x07) {
                const bool bConst = (w >> 22 & 3) == 1, bHold = (w >> 20) & 1;
                for (uint32_t k = 0; k < n; ++k) {
                    float x = operand(a, aConst, aHold, k), y = operand(b, bConst, bHold, k);
                    if ((w >> 25) & 1) x = -x;
                    if ((w >> 24) & 1) y = -y;
                    store(d + k, major == 0x02   ? x + y
                                 : major == 0x03 ? x * y
                                 : major == 0x06 ? std::max(x, y)
                                                 : std::min(x, y));
                }
            } else if (major == 0x08) {
                const bool bConst = (w >> 22 & 3) == 1;
                p[(d - 208) & 15] =
                    compare(operand(a, aConst, false, 0), operand(b, bConst, false, 0), uint32_t(w >> 28) & 7);
            } else if ((major & 0xFC) == 0x70) {
                const bool cConst = (w >> 30 & 3) == 1, cHold = (w >> 28) & 1, bConst = (w >> 53) & 1;
                for (uint32_t k = 0; k < n; ++k) {
                    float product = operand(a, aConst, aHold, k) * operand(b, bConst, false, k);
                    float addend = operand(c, cConst, cHold, k);
                    if ((w >> 33) & 1) product = -product;
                    if ((w >> 32) & 1) addend = -addend;
                    store(d + k, product + addend);
                }
            } else if (major == 0x01) {
                const bool bConst = (w >> 53) & 1;
                r[d] = p[(c - 208) & 15] ? operand(a, aConst, false, 0) : operand(b, bConst, false, 0);
            } else if (major != 0xFD && major != 0xE9 && major != 0xEC && major != 0xFC) {
                unknown = true;
            }
        }
    }
};

// The advanced blend functions of the standard, on unpremultiplied colours.
double luminanceOf(const double c[3]) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
void setLum(const double in[3], double l, double out[3]) {
    const double d = l - luminanceOf(in);
    for (int k = 0; k < 3; ++k) out[k] = in[k] + d;
    const double lum = luminanceOf(out);
    const double mn = std::min({out[0], out[1], out[2]}), mx = std::max({out[0], out[1], out[2]});
    if (mn < 0)
        for (int k = 0; k < 3; ++k) out[k] = lum + (out[k] - lum) * lum / (lum - mn);
    if (mx > 1)
        for (int k = 0; k < 3; ++k) out[k] = lum + (out[k] - lum) * (1 - lum) / (mx - lum);
}
double satOf(const double c[3]) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
void setSat(const double in[3], double s, double out[3]) {
    const double mn = std::min({in[0], in[1], in[2]}), mx = std::max({in[0], in[1], in[2]});
    for (int k = 0; k < 3; ++k) out[k] = mx > mn ? (in[k] - mn) * s / (mx - mn) : 0.0;
}
double blendFunction(uint32_t eq, double s, double d) {
    switch (eq) {
    case 5: return std::min(s, d);
    case 6: return std::max(s, d);
    case 7: return s * d;
    case 8: return s + d - s * d;
    case 9: return d <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case 10: return d <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, d / (1 - s));
    case 11: return d >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - d) / s);
    case 12: return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case 13:
        if (s <= 0.5) return d - (1 - 2 * s) * d * (1 - d);
        if (d <= 0.25) return d + (2 * s - 1) * d * ((16 * d - 12) * d + 3);
        return d + (2 * s - 1) * (std::sqrt(d) - d);
    case 14: return std::fabs(s - d);
    default: return s + d - 2 * s * d;
    }
}

TEST(RcmpPatchShaderBlend, AdvancedEquationsComputeTheStandardsFunctions) {
    struct Colours {
        double s[3], as, d[3], ad;  // unpremultiplied
    };
    const Colours cases[] = {
        {{0.2, 0.6, 0.9}, 0.8, {0.7, 0.1, 0.4}, 0.5},
        {{0.5, 0.05, 1.0}, 1.0, {0.2, 0.9, 0.0}, 1.0},
        {{0.9, 0.3, 0.75}, 0.6, {1.0, 0.3, 0.2}, 0.9},
        {{0.3, 0.3, 0.3}, 0.0, {0.6, 0.1, 0.8}, 0.7},  // a transparent source
    };
    const Words program = {0x074E00E900000000ull /* EMITCLR target 0 from r0 */, kEndJump};
    for (uint32_t eq = 5; eq <= 19; ++eq) {
        for (const Colours& k : cases) {
            SCOPED_TRACE(::testing::Message() << "equation " << eq << ", source " << k.s[0] << " " << k.s[1] << " "
                                              << k.s[2] << " alpha " << k.as);
            Bench b;
            b.pixel.colorTargetMask = 0x01;
            b.pixel.stateBits = 1u << 9;
            b.pixel.blendClampUnit = 0x01;
            setBlendWord(b.pixel, 0, uint64_t(eq) << 24);
            b.ds.recompile.tempRegs = 4;
            ASSERT_EQ(b.run(rcmpPatchShaderBlend, program, 128), 0);
            EXPECT_EQ(b.ds.recompile.tempRegs, 36u);
            EXPECT_EQ(b.info.dstColorQuad, 8u);  // the destination colour in r32-r35
            BlendMachine m;
            for (int c = 0; c < 3; ++c) {
                m.r[c] = float(k.s[c] * k.as);
                m.r[32 + c] = float(k.d[c] * k.ad);
            }
            m.r[3] = float(k.as);
            m.r[35] = float(k.ad);
            const Words code = b.out();
            m.run(code);
            ASSERT_FALSE(m.unknown);
            double f[3];
            if (eq <= 15) {
                for (int c = 0; c < 3; ++c) f[c] = blendFunction(eq, k.s[c], k.d[c]);
            } else if (eq == 16 || eq == 17) {
                double t[3];
                setSat(eq == 16 ? k.s : k.d, satOf(eq == 16 ? k.d : k.s), t);
                setLum(t, luminanceOf(k.d), f);
            } else {
                setLum(eq == 18 ? k.s : k.d, luminanceOf(eq == 18 ? k.d : k.s), f);
            }
            const double as = k.as, ad = k.ad;
            for (int c = 0; c < 3; ++c) {
                const double want = f[c] * as * ad + k.s[c] * as * (1 - ad) + k.d[c] * ad * (1 - as);
                EXPECT_NEAR(m.r[8 + c], want, 1e-4) << "component " << c;
            }
            EXPECT_NEAR(m.r[11], as * ad + as * (1 - ad) + ad * (1 - as), 1e-5);
        }
    }
}

TEST(RcmpPatchLineStipple, TheStippleTestAndItsEarlyOut) {
    // A shader that already emits the mask gets no mask export; the branch
    // over the program for dead groups lands on its first export.
    const Words program = {0x0000043100000000ull /* FMOV r4 = r0 */, 0x074E00E900000004ull, kEndJump};
    Bench b;
    b.ds.recompile.inputCount = 1;
    b.info.props[0] = 0x04;
    b.info.props[1] = 0x01;
    b.table(b.info.inputTable, {component(32, 3, 0, 3)});
    ASSERT_EQ(b.run(rcmpPatchLineStipple, program), 0);
    const Words expected = {
        0x0000096000000000ull,  // MOVIMM r9 = factor (kind 17)
        0x00000A6000000000ull,  // MOVIMM r10 = pattern (kind 17)
        0x004009F000000009ull,  // RCP r9 = 1 / factor
        0x0000080300009004ull,  // FMUL r8 = line distance (r4) / factor
        0x0000083202000008ull,  // ROUND r8
        0x000009603D800000ull,  // MOVIMM r9 = 1/16
        0x00000B0300009008ull,  // FMUL r11 = r8 / 16
        0x00000B320600000Bull,  // ROUND r11 (down)
        0x00000960C1800000ull,  // MOVIMM r9 = -16
        0x000008700080B009ull,  // FMAD r8 = -16 x r11 + r8: the index modulo 16
        0x000009600000FFFFull,  // MOVIMM r9 = 0xFFFF
        0x00000A1D0000900Aull,  // AND r10 = pattern & 0xFFFF
        0x0000096000000001ull,  // MOVIMM r9 = 1
        0x0000083502F80008ull,  // FPTFX r8
        0x0000091A00008009ull,  // SHL r9 = 1 << r8
        0x0000091D0000A009ull,  // AND r9 = r9 & pattern
        0x00000919504D0009ull,  // ICMP r9 = r9 != 0
        0x0000D71D000090D7ull,  // AND P7 = P7 & r9
        0x000C00F8000010D7ull,  // IFALL !P7: every pixel dead, to the export
        0x0000043100000000ull, 0x074E00E900000004ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    ASSERT_EQ(b.ds.recompile.fixupCount, 1u);
    EXPECT_EQ(b.fixup(0).instrIndex, 18u);
    EXPECT_EQ(b.fixup(0).targetIndex, 20u);
    ASSERT_EQ(b.info.extraCount, 2u);
    EXPECT_EQ(b.patch(0).kind, 17u);
    EXPECT_EQ(b.patch(1).kind, 17u);
    EXPECT_EQ(b.patch(1).instrIndex, 1u);
    const ScmComponentTable& in = b.info.inputTable;
    ASSERT_EQ(in.count, 2u);
    EXPECT_EQ(in.entries[1].semantic, 68u);
    EXPECT_EQ(in.entries[1].reg, 4u);
    EXPECT_EQ(in.entries[1].slot, 1u);
    EXPECT_EQ(in.entries[1].flags, 0x01u);  // interpolated in the window, without perspective
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);
    EXPECT_GE(b.ds.recompile.tempRegs, 16u);
}

TEST(RcmpPatchPolygonStipple, TheStippleTexelDecides) {
    // No position input but a w input: x and y go into the w input's group.
    const Words program = {0x074E00E900000004ull, kEndJump};
    Bench b;
    b.ds.recompile.inputCount = 2;
    b.table(b.info.inputTable, {component(5, 0, 0), component(32, 7, 1, 3)});
    ASSERT_EQ(b.run(rcmpPatchPolygonStipple, program), 0);
    const Words expected = {
        0x00000E603D000000ull,  // MOVIMM r14 = 1/32
        0x000008030000E004ull,  // FMUL r8 = x x r14
        0x000009030000E005ull,  // FMUL r9 = y x r14
        0x07440AC0018FF008ull,  // SAMP r10 from (r8, r9), texture and sampler slot 15
        0x000000FD00002000ull,  // CHECK of the sample
        0x00000C60BF000000ull,  // MOVIMM r12 = -0.5
        0x00040A020010C00Aull,  // FADD r10 = r10 + r12
        0x0000086000000000ull,  // MOVIMM r8 = 0
        0x000008083000800Aull,  // FCMP r8 = r10 >= 0: a texel of exactly 0.5 lives
        0x0000D71D000080D7ull,  // AND P7 = P7 & r8
        kExportMask,            // the shader did not export the mask
        0x074E00E900000004ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    const ScmComponentTable& in = b.info.inputTable;
    ASSERT_EQ(in.count, 4u);
    EXPECT_EQ(in.entries[2].reg, 4u);  // x: w - 3
    EXPECT_EQ(in.entries[3].reg, 5u);  // y: w - 2
    EXPECT_EQ(in.entries[2].slot, 1u);
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);  // no group added
    EXPECT_EQ(b.info.props[0] & 0x04, 0x04);

    // The fetch form: two window offsets the driver fills.
    Bench f;
    f.ds.recompile.inputCount = 1;
    f.table(f.info.inputTable, {component(0, 0, 0, 0), component(0, 1, 0, 1)});
    ASSERT_EQ(f.run(rcmpPatchPolygonStippleFetch, program), 0);
    const Words out = f.out();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[2], 0x0004040201008000ull | 0x0000000000000000ull);  // FADD r4, r5 = x, y - offsets
    ASSERT_EQ(f.info.extraCount, 2u);
    EXPECT_EQ(f.patch(0).kind, 15u);
    EXPECT_EQ(f.patch(0).instrIndex, 0u);
    EXPECT_EQ(f.patch(1).instrIndex, 1u);
    EXPECT_EQ(f.ds.recompileFlags & SCM_RECOMPILE_HAS_CODE_PATCHES, SCM_RECOMPILE_HAS_CODE_PATCHES);
}

TEST(RcmpPatchPointCoordKill, ThePointCoordinateAndW) {
    const Words program = {0x074E00E900000004ull, kEndJump};
    Bench b;
    b.ds.recompile.inputCount = 2;
    b.table(b.info.inputTable, {component(0, 0, 0, 0), component(0, 1, 0, 1), component(0, 2, 0, 2),
                                component(0, 3, 0, 3), component(55, 4, 1, 0), component(55, 5, 1, 1)});
    ASSERT_EQ(b.run(rcmpPatchPointCoordKill, program), 0);
    const Words out = b.out();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], 0x00400AF000000003ull);  // RCP r10 = 1 / position w
    EXPECT_EQ(out[2], 0x000008030000A004ull);  // FMUL r8 = point x x w
    EXPECT_EQ(out[3], 0x000009030000A005ull);  // FMUL r9 = point y x w
    EXPECT_EQ(b.info.inputTable.count, 6u);    // nothing added
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);
}

// A position export paired with the word computing it, no room above the
// temporaries: the split makes that word write r207, in the saved window, so
// the window is saved in front of it and restored after the export.
TEST(RcmpPatchUserClipPlanes, APairedPositionExportIsSplitAfterTheSaves) {
    Bench b(SCM_TYPE_VERTEX);
    b.vertex.state = 0x01;
    b.ds.recompile.tempRegs = 208;
    b.table(b.info.outputTable, {component(0, 4, 0)});
    const uint64_t writesR207 = 0x0000CF3100000000ull;  // FMOV r207 = r0
    const uint64_t pairedAdd = 0x8000F50200001000ull;   // FADD r245 = r0 + r1, joined to the export
    ASSERT_EQ(b.run(rcmpPatchUserClipPlanes, {writesR207, pairedAdd, 0x000C00E4000000F5ull, kEndJump}, 64), 0);
    const Words out = b.out();
    const auto at = [&](uint64_t w) { return size_t(std::find(out.begin(), out.end(), w) - out.begin()); };
    const size_t save = at(0x0000CFD540800014ull);      // PM_WR slot 20 = r207
    const size_t split = at(0x0000CF0200001000ull);     // FADD r207 = r0 + r1
    const size_t exported = at(0x000C00E4000000CFull);  // EMIT position from r207
    const size_t restore = at(0x0000CFD440800014ull);   // PM_RD r207 = slot 20
    ASSERT_LT(restore, out.size());
    EXPECT_EQ(save, 1u);
    EXPECT_LT(save, split);
    EXPECT_LT(split, exported);
    EXPECT_EQ(restore, exported + 1);
}

// The outputs of the stage before a pass-through geometry program.
struct PreviousStage {
    ScmDataStruct ds{};
    ScmShaderInfo info{};
    Bench& b;
    PreviousStage(Bench& bench, const std::vector<ScmComponentEntry>& outputs) : b(bench) {
        ds.shaderInfo = &info;
        b.table(info.outputTable, outputs);
        b.args.previousStage = &ds;
    }
    ~PreviousStage() { irFree(&b.ctx, info.outputTable.entries); }
};

TEST(RcmpPatchBuildPassThroughGs, PointsAreLoadedAndEmittedAgain) {
    Bench b(SCM_TYPE_GEOMETRY);
    b.ds.shaderProps[2] = 1u << 20;  // input primitive: points
    PreviousStage prev(b, {component(0, 40, 0, 0), component(0, 41, 0, 1), component(0, 42, 0, 2),
                           component(0, 43, 0, 3), component(5, 50, 1, 0), component(5, 51, 1, 1)});
    ASSERT_EQ(b.run(rcmpPatchBuildPassThroughGs, {0x0000003100000000ull, kEndJump}), 0);
    const Words out = b.out();
    ASSERT_EQ(out.size(), 32u);
    const Words head = {
        0x073200E000000000ull,  // ILD r0 = slot 0 of vertex 0, four components
        0x071204E000000001ull,  // ILD r4 = slot 1 of vertex 0, two components
        0x07320CE000000000ull,  // ILD r12 = the position of vertex 0 (above the 4VN loaded registers)
        0x077210E000001000ull,  // ILD r16 = the position of vertex 1, last of the run
        0x000000FD00200000ull,  // CHECK
        0x0000086000000000ull,  // the order block from r8 on: MOVIMM r8 = 0
        0x00000960FFFFFFFFull,  // MOVIMM r9 = -1
        0x00000C310000000Cull,  // FMOV r12 = r12
        0x0020D1194001000Cull,  // ICMP P1 = r12 ... r16
    };
    EXPECT_EQ(Words(out.begin(), out.begin() + 9), head);
    const Words tail = {
        0x002008430000300Bull,  // IADDI r8 = r11 + 1 (no third vertex)
        0x070E00E400000000ull,  // EMIT slot 0 from r0, four components
        0x074601E400000004ull,  // EMIT slot 1 from r4, two components, last of the vertex
        0x000000FC00000000ull,  // JUMP: the end
    };
    EXPECT_EQ(Words(out.end() - 4, out.end()), tail);
    const ScmComponentTable& in = b.info.inputTable;
    ASSERT_EQ(in.count, 6u);
    ASSERT_EQ(b.info.outputTable.count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(in.entries[i].reg, i) << i;  // each slot in the registers of its group
        EXPECT_EQ(b.info.outputTable.entries[i].reg, i) << i;
    }
    EXPECT_EQ(in.slotMask, 0x3u);
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);
    EXPECT_EQ(b.ds.recompile.outputCount, 2u);
    EXPECT_EQ(b.ds.recompile.tempRegs, 48u);  // (V x last slot + 11) x 4
}

TEST(RcmpPatchBuildPassThroughGs, TrianglesAndWrappedCoordinates) {
    struct Row {
        const char* what;
        uint32_t wrapWord;
        uint32_t adds, stores;
    };
    const Row rows[] = {
        {"x and y of texture coordinate 1 wrap", 0x3u << 4, 4, 4},
        {"a nibble of zero: no wrap block", 0x3u, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b(SCM_TYPE_GEOMETRY);
        ScmGeometryState key{};
        key.passThroughProgram = r.wrapWord;
        b.args.resolvedKeys[RCMP_STAGE_GEOMETRY] = &key;
        b.ds.shaderProps[2] = 3u << 20;  // triangles
        PreviousStage prev(b, {component(0, 40, 0, 0), component(0, 41, 0, 1), component(0, 42, 0, 2),
                               component(0, 43, 0, 3), component(5, 50, 1, 0), component(5, 51, 1, 1)});
        prev.info.outputTable.entries[4].semanticIndex = prev.info.outputTable.entries[5].semanticIndex = 1;
        ASSERT_EQ(b.run(rcmpPatchBuildPassThroughGs, {kEndJump}, 64), 0);
        const Words out = b.out();
        uint32_t loads = 0, emits = 0, adds = 0, stores = 0;
        for (uint64_t w : out) {
            const uint32_t major = uint32_t(w >> 32) & 0xFF;
            loads += major == 0xE0 && (w & 0xFF) == 1;  // slot 1 loads: three vertices, and the wrap block's
            emits += major == 0xE4;
            // The steps added to the later vertices' coordinates (t + 16 on),
            // one component each.
            adds += major == 0x02 && ((w >> 48) & 0xFF) == 0 && ((w >> 40) & 0xFF) >= 40;
            stores += major == 0x31 && ((w >> 49) & 1);
        }
        EXPECT_EQ(loads, r.adds ? 6u : 3u);
        EXPECT_EQ(emits, 6u);
        EXPECT_EQ(adds, r.adds);
        EXPECT_EQ(stores, r.stores);
        EXPECT_EQ(out.back(), 0x000000FC00000000ull);
        EXPECT_EQ(b.ds.recompile.tempRegs, 56u);
        // t = 4 x (V x 2 groups) = 24: the wrap block's first word reads vertex 0 from t + 12.
        const bool wrapRead = std::find(out.begin(), out.end(), 0x000C303100000024ull) != out.end();
        EXPECT_EQ(wrapRead, r.adds != 0);
    }
}

TEST(RcmpPatchBuildPassThroughGs, NoPreviousOutputs) {
    Bench b(SCM_TYPE_GEOMETRY);
    ASSERT_EQ(b.run(rcmpPatchBuildPassThroughGs, {kEndJump}), 0);
    EXPECT_EQ(b.out(), Words{0x000000FC00000000ull});
    EXPECT_EQ(b.ds.recompile.tempRegs, 44u);
    EXPECT_EQ(b.ds.recompile.inputCount, 1u);
}

ScmComponentEntry perspectiveInput(uint32_t semantic, uint32_t reg, uint32_t slot, uint32_t comp = 0) {
    ScmComponentEntry e = component(semantic, reg, slot, comp);
    e.flags = 0x05;  // interpolated, perspective
    return e;
}

TEST(RcmpPatchFlatColorInputs, ColoursLoseTheirMultiplyByW) {
    Bench b;
    b.ds.recompile.inputCount = 4;
    b.ds.recompile.tempRegs = 24;
    // Colour xyz in r4-r6, a texture coordinate in r7-r8 (right after the
    // colours, not at the start of a group), w in r12.
    b.table(b.info.inputTable,
            {perspectiveInput(10, 4, 1, 0), perspectiveInput(10, 5, 1, 1), perspectiveInput(10, 6, 1, 2),
             perspectiveInput(5, 7, 2, 0), perspectiveInput(5, 8, 2, 1), perspectiveInput(32, 12, 3, 0)});
    ScmFixupRecord f{};
    f.instrIndex = 5;  // the end, reached from the first colour multiply
    f.targetIndex = 1;
    b.fixups.push_back(f);
    const Words program = {
        0x000014F00000000Cull,  // RCP r20 = 1 / w: W is r20 from here on
        0x0000040300014004ull,  // FMUL r4 = r4 x r20
        0x0000050301005014ull,  // FMUL r5 = r20 x -r5
        0x0000067000106014ull,  // FMAD r6 = r20 x r6 + r1
        0x0000070300014007ull,  // FMUL r7 = r7 x r20: not a colour
        kEndJump,
    };
    ASSERT_EQ(b.run(rcmpPatchFlatColorInputs, program), 0);
    const Words expected = {
        0x0000073100000008ull,  // FMOV r7 = r8: the coordinate now arrives in the next group
        0x0000083100000009ull,  // FMOV r8 = r9
        0x000014F00000000Cull,
        0x0000045200000004ull,  // MOV r4 = r4
        0x0000053100001005ull,  // FMOV r5 = -r5 (a negated move stays a float move)
        0x0000060200006001ull,  // FADD r6 = r1 + r6: the addend where W was
        0x0000070300014007ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.fixup(0).instrIndex, 7u);
    EXPECT_EQ(b.fixup(0).targetIndex, 3u);  // every word keeps its place after the moves
    const ScmComponentEntry* e = b.info.inputTable.entries;
    EXPECT_EQ(e[3].reg, 8u);
    EXPECT_EQ(e[4].reg, 9u);
    EXPECT_EQ(e[5].reg, 12u);  // w stays: the moved inputs end below it
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(e[i].flags, i < 3 ? 0x01u : 0x05u) << i;
    EXPECT_EQ(b.info.props[3] & 0x0C, 0x0C);
    EXPECT_EQ(b.ds.recompile.inputCount, 4u);
}

TEST(RcmpPatchFlatColorInputs, TheWInputMovesWhenTheInputsReachIt) {
    Bench b;
    b.ds.recompile.inputCount = 1;
    b.ds.recompile.tempRegs = 4;
    b.table(b.info.inputTable,
            {perspectiveInput(10, 0, 0, 0), perspectiveInput(5, 1, 1, 0), perspectiveInput(0, 2, 2, 3)});
    const Words program = {
        0x0000083100000002ull,  // FMOV r8 = w
        0x0000000300008000ull,  // FMUL r0 = r0 x r8: W itself is still r2
        kEndJump,
    };
    ASSERT_EQ(b.run(rcmpPatchFlatColorInputs, program), 0);
    const Words expected = {
        0x0000013100000004ull,  // FMOV r1 = r4
        0x0000023100000006ull,  // FMOV r2 = r6: w moves a whole group
        0x00000852000004D3ull,  // MOV r8 = one
        0x0000000300008000ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.info.inputTable.entries[1].reg, 4u);
    EXPECT_EQ(b.info.inputTable.entries[2].reg, 6u);
    EXPECT_EQ(b.ds.recompile.inputCount, 2u);
    EXPECT_EQ(b.ds.recompile.tempRegs, 8u);
}

TEST(RcmpPatchClipDistances, DistancesKillBeforeTheProgram) {
    const Words program = {0x074E00E900000004ull, kEndJump};
    struct Row {
        const char* what;
        uint16_t clipState;
        uint32_t stateBits;
        uint32_t distances;
        uint32_t groups;
    };
    const Row rows[] = {
        {"three planes: one group", uint16_t(0x7 << 4 | 1 << 10), 0, 3, 1},
        {"five planes: two groups in two slots", uint16_t(0x1F << 4 | 1 << 10), 0, 5, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b;
        b.pixel.clipState = r.clipState;
        b.pixel.stateBits = r.stateBits;
        b.ds.recompile.inputCount = 1;
        b.table(b.info.inputTable, {component(0, 0, 0, 0), component(0, 3, 0, 3)});
        ASSERT_EQ(b.run(rcmpPatchClipDistances, program), 0);
        const Words out = b.out();
        const uint32_t t = 4 * (1 + r.groups);
        ASSERT_GE(out.size(), 3 + 3 * r.distances + 2);
        EXPECT_EQ(out[0], 0x004000F000000003ull | uint64_t(t) << 40);  // RCP W = 1 / w
        uint32_t tests = 0, slots = 0;
        uint64_t slotMask = 0;
        for (uint32_t i = 0; i < b.info.inputTable.count; ++i) {
            const ScmComponentEntry& e = b.info.inputTable.entries[i];
            if (e.semantic != 20) continue;
            ++tests;
            if (!(slotMask & (1ull << e.slot))) ++slots;
            slotMask |= 1ull << e.slot;
        }
        EXPECT_EQ(tests, r.distances);
        EXPECT_EQ(slots, r.groups);
        // Three words per distance, then the mask export and the early-out.
        EXPECT_EQ(out[3 + 3 * r.distances], kExportMask);
        EXPECT_EQ(out[4 + 3 * r.distances], 0x000C00F8000010D7ull);
        ASSERT_EQ(b.ds.recompile.fixupCount, 1u);
        EXPECT_EQ(b.fixup(0).targetIndex, 5 + 3 * r.distances);
        EXPECT_EQ(b.ds.recompile.inputCount, 1 + r.groups);
    }

    // Distances written by the stage in front: for GL only the enabled ones.
    Bench g;
    ScmShaderInfo prevInfo{};
    ScmDataStruct prev{};
    prev.shaderInfo = &prevInfo;
    std::vector<ScmComponentEntry> prevOut = {component(0, 0, 0), component(20, 4, 1, 0), component(20, 5, 1, 1)};
    prevOut[1].semanticIndex = 0;
    prevOut[2].semanticIndex = 1;
    prevInfo.outputTable.entries = prevOut.data();
    prevInfo.outputTable.count = uint8_t(prevOut.size());
    g.args.previousStage = &prev;
    g.pixel.stateBits = 1u << 8 | 0x01;  // distances from the previous stage; only distance 0 enabled
    g.ds.recompile.inputCount = 1;
    g.table(g.info.inputTable, {component(32, 3, 0, 3)});
    ASSERT_EQ(g.run(rcmpPatchClipDistances, program), 0);
    uint32_t distances = 0;
    for (uint32_t i = 0; i < g.info.inputTable.count; ++i) distances += g.info.inputTable.entries[i].semantic == 20;
    EXPECT_EQ(distances, 1u);

    // Distance k is the k-th clip-distance output: eight have enable bits,
    // the ninth none (the bits above the enables, the active bit among
    // them, do not take it in). Packed four to an output slot, they share
    // its index.
    Bench h;
    std::vector<ScmComponentEntry> nine;
    for (uint32_t k = 0; k < 9; ++k) {
        nine.push_back(component(20, 4 + k, 1 + k / 4, k % 4));
        nine.back().semanticIndex = uint8_t(1 + k / 4);
    }
    prevInfo.outputTable.entries = nine.data();
    prevInfo.outputTable.count = uint8_t(nine.size());
    h.args.previousStage = &prev;
    h.pixel.stateBits = 1u << 8 | 0xFF;
    h.ds.recompile.inputCount = 1;
    h.table(h.info.inputTable, {component(32, 3, 0, 3)});
    ASSERT_EQ(h.run(rcmpPatchClipDistances, program), 0);
    distances = 0;
    for (uint32_t i = 0; i < h.info.inputTable.count; ++i) distances += h.info.inputTable.entries[i].semantic == 20;
    EXPECT_EQ(distances, 8u);
    // Another client tests every distance whatever its enable: of nine,
    // eight are taken, as many as the patch has room for.
    Bench other(SCM_TYPE_PIXEL, SCM_CLIENT_NO_FRONT_END);
    other.args.previousStage = &prev;
    other.pixel.stateBits = 1u << 8;
    other.ds.recompile.inputCount = 1;
    other.table(other.info.inputTable, {component(32, 3, 0, 3)});
    ASSERT_EQ(other.run(rcmpPatchClipDistances, program), 0);
    distances = 0;
    for (uint32_t i = 0; i < other.info.inputTable.count; ++i)
        distances += other.info.inputTable.entries[i].semantic == 20;
    EXPECT_EQ(distances, 8u);

    // Two distances of one output, components 0 and 2: one group, each in
    // its component, as the link hands the output on.
    Bench gap;
    std::vector<ScmComponentEntry> spaced = {component(20, 4, 1, 0), component(20, 6, 1, 2)};
    for (ScmComponentEntry& e : spaced) e.semanticIndex = 1;
    prevInfo.outputTable.entries = spaced.data();
    prevInfo.outputTable.count = uint8_t(spaced.size());
    gap.args.previousStage = &prev;
    gap.pixel.stateBits = 1u << 8 | 0x3;
    gap.ds.recompile.inputCount = 1;
    gap.table(gap.info.inputTable, {component(32, 3, 0, 3)});
    ASSERT_EQ(gap.run(rcmpPatchClipDistances, program), 0);
    std::vector<uint32_t> regs;
    for (uint32_t i = 0; i < gap.info.inputTable.count; ++i)
        if (gap.info.inputTable.entries[i].semantic == 20) regs.push_back(gap.info.inputTable.entries[i].reg);
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[1], regs[0] + 2);
    EXPECT_EQ(regs[0] % 4, 0u);

    // A distance the shader reads itself is tested where it lies, in a
    // temporary (the program still reads it): nothing is added, the
    // geometry stage in front is the one that writes it.
    Bench r;
    ScmShaderInfo geometryInfo{};
    ScmDataStruct geometry{};
    geometry.shaderInfo = &geometryInfo;
    std::vector<ScmComponentEntry> written = {component(20, 4, 6, 0), component(20, 5, 6, 1)};
    for (ScmComponentEntry& e : written) e.semanticIndex = 6;
    geometryInfo.outputTable.entries = written.data();
    geometryInfo.outputTable.count = uint8_t(written.size());
    prevInfo.outputTable.count = 0;
    r.args.previousStage = &prev;
    r.args.geometryStage = &geometry;
    r.pixel.stateBits = 1u << 8 | 0x02;  // distance 1 alone
    r.ds.recompile.inputCount = 2;
    ScmComponentEntry read0 = component(20, 0, 6, 0), read1 = component(20, 1, 6, 1);
    read0.semanticIndex = read1.semanticIndex = 6;
    r.table(r.info.inputTable, {read0, read1, component(32, 7, 0, 3)});
    ASSERT_EQ(r.run(rcmpPatchClipDistances, program), 0);
    EXPECT_EQ(r.info.inputTable.count, 3u);
    EXPECT_EQ(r.ds.recompile.inputCount, 2u);
    const Words own = r.out();
    ASSERT_GE(own.size(), 6u);
    // FMUL r10 = r1 x r8, FCMP r10 = r10 >= r9, AND P7 = P7 & r10.
    EXPECT_EQ(own[3], 0x00000A0300008001ull);
    EXPECT_EQ(own[4], 0x00000A083000900Aull);
    EXPECT_EQ(own[5], 0x0000D71D0000A0D7ull);
}

TEST(RcmpPatchVertexIntegerInputs, AttributesAreConvertedInAPrologue) {
    const Words program = {kMoveR3FromR0, kEndJump};
    Bench b(SCM_TYPE_VERTEX);
    b.vertex.inputMasks[1] = 0x1;  // attribute 0: unsigned normalised
    b.vertex.inputMasks[4] = 0x1;  // whose w is stored unscaled
    b.vertex.inputMasks[2] = 0x2;  // attribute 1: signed integer
    b.vertex.inputMasks[3] = 0x4;  // attribute 2: unsigned integer, but not read
    b.ds.recompile.inputCount = 2;
    b.ds.recompile.tempRegs = 8;
    b.table(b.info.inputTable, {component(5, 0, 0, 0), component(5, 1, 0, 1), component(5, 2, 0, 2),
                                component(5, 3, 0, 3), component(5, 4, 1, 0), component(5, 5, 1, 1)});
    ASSERT_EQ(b.run(rcmpPatchVertexIntegerInputs, program), 0);
    const Words expected = {
        0x000008602F800000ull,  // MOVIMM r8 = 2^-32
        0x000C003600F80000ull,  // FXTFP r0-r3 unsigned
        0x0008000300108000ull,  // FMUL r0-r2 = r0-r2 x r8 (w keeps its value)
        0x0024043600F80004ull,  // FXTFP r4-r5 signed
        kMoveR3FromR0,         kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.ds.recompile.tempRegs, 12u);
}

TEST(RcmpPatchThreeComponentFetch, OneFetchPerComponent) {
    const uint64_t sample = 0x000004C001820000ull;  // SAMP r4 from r0, slot 2, four components
    const Words program = {sample, kEndJump};
    Bench b;
    b.pixel.threeComponentFetchMask = 1u << 2;
    b.ds.recompile.tempRegs = 8;
    ASSERT_EQ(b.run(rcmpPatchThreeComponentFetch, program), 0);
    const Words expected = {
        0x0000086000000003ull,  // MOVIMM r8 = 3
        0x0000081100008000ull,  // IMUL24 r8 = index x 3
        0x00000CC000020008ull,  // SAMP r12 from r8: one component
        0x00000F31000004D3ull,  // FMOV r15 = 1.0 (the fourth component)
        0x00200D4300002008ull,  // IADDI r13 = r8 + 1
        0x00000DC00002000Dull,  // SAMP r13 from r13
        0x00200E4300004008ull,  // IADDI r14 = r8 + 2
        0x00400EC00002000Eull,  // SAMP r14 from r14, the last of the run
        0x000000FD00200000ull,  // CHECK of the fetches
        0x000C04520000000Cull,  // MOV r4-r7 = r12-r15
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    EXPECT_EQ(b.ds.recompile.tempRegs, 16u);
}

TEST(RcmpPatchMultisampleFetch, AMultisampleFetchBecomesABufferLoad) {
    const uint64_t fetch = 0x000008C600030004ull;  // SAMP_LD2DMS r8 from r4 (x, y, sample), slot 3
    const Words program = {fetch, kEndJump};
    Bench b;
    b.pixel.multisampleFetchMask[0] = 1u << 3;
    b.ds.recompile.tempRegs = 12;
    ASSERT_EQ(b.run(rcmpPatchMultisampleFetch, program), 0);
    const Words expected = {
        0x00000C6000000003ull,  // MOVIMM r12 = the slot's base (kind 16)
        0x00000D6000000000ull,  // MOVIMM r13 = the sample stride (kind 16)
        0x00000E110000D006ull,  // IMUL24 r14 = sample index (r6) x r13
        0x00000D150000E004ull,  // IADD r13 = x (r4) + r14
        0x00000E5200000005ull,  // MOV r14 = y (r5)
        0xC0000C0000000000ull,  // extension word of the load
        0x007408D08000400Dull,  // LDU r8 from r13
        kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    ASSERT_EQ(b.info.extraCount, 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(b.patch(k).kind, 16u);
        EXPECT_EQ(b.patch(k).instrIndex, k);
        EXPECT_EQ(b.patch(k).countByte, 2u);
        EXPECT_EQ(b.patch(k).kindByte, 3u);
    }
    EXPECT_EQ(b.ds.recompile.tempRegs, 16u);
}

TEST(RcmpPatchSrgbDecode, ColourComponentsFollowTheSrgbCurve) {
    const uint64_t sample = 0x000004C001010000ull;  // SAMP r4 from r0, slot 1, three components
    const Words program = {sample, kEndJump};
    Bench b;
    b.pixel.srgbDecodeMask = 1u << 1;
    b.ds.recompile.tempRegs = 8;
    ASSERT_EQ(b.run(rcmpPatchSrgbDecode, program), 0);
    const Words head = {
        sample,
        0x000008603D25AEE6ull,  // MOVIMM r8 = 0.04045
        0x000009603D9E8391ull,  // MOVIMM r9 = 1 / 12.92
        0x00000A603D6147AEull,  // MOVIMM r10 = 0.055
        0x00000B603F72A76Eull,  // MOVIMM r11 = 1 / 1.055
        0x00000C604019999Aull,  // MOVIMM r12 = 2.4
        0x0000D10860008004ull,  // FCMP P1 = r4 <= 0.04045
        0x00000E0300009004ull,  // FMUL r14 = r4 / 12.92
        0x00000F020000A004ull,  // FADD r15 = r4 + 0.055
        0x00000F030000B00Full,  // FMUL r15 = r15 / 1.055
        0x00000FF30000000Full,  // LOG r15
        0x00000F030000C00Full,  // FMUL r15 = r15 x 2.4
        0x00000FF40000000Full,  // EXP r15
        0x000004010D10F00Eull,  // SEL r4 = P1 ? r14 : r15
    };
    const Words out = b.out();
    ASSERT_EQ(out.size(), 1 + 5 + 3 * 8 + 1u);  // red, green and blue; alpha stays linear
    EXPECT_EQ(Words(out.begin(), out.begin() + long(head.size())), head);
    EXPECT_EQ(out[head.size() + 7], 0x000005010D10F00Eull);  // green: SEL r5
    EXPECT_EQ(b.ds.recompile.tempRegs, 16u);

    // A program that uses P1 gets the block on the first free predicate; the
    // sample's own predicate stays on the select.
    Bench p;
    p.pixel.srgbDecodeMask = 1u << 1;
    p.ds.recompile.tempRegs = 8;
    const uint64_t predicated = sample | 1ull << 56;  // sample under P1
    ASSERT_EQ(p.run(rcmpPatchSrgbDecode, {0x0000D10860000000ull /* FCMP P1 */, predicated, kEndJump}), 0);
    const Words po = p.out();
    EXPECT_EQ(po[7], 0x0000D20860008004ull);   // FCMP P2 = r4 <= 0.04045
    EXPECT_EQ(po[14], 0x010004010D20F00Eull);  // SEL r4 = P2 ? ..., under P1
}

TEST(RcmpPatchSrgbDecode, ApproximationAndShortPredicates) {
    const uint64_t sample = 0x000004C001010000ull;  // SAMP r4 from r0, slot 1, three components
    // A client asking for the approximation raises each colour component to
    // 2.2 in three words, with four scratch registers.
    Bench a;
    a.ctx.optionBitsA = 0x02;
    a.pixel.srgbDecodeMask = 1u << 1;
    a.ds.recompile.tempRegs = 8;
    ASSERT_EQ(a.run(rcmpPatchSrgbDecode, {sample, kEndJump}), 0);
    const Words out = a.out();
    ASSERT_EQ(out.size(), 1 + 1 + 3 * 3 + 1u);
    EXPECT_EQ(out[1], 0x00000B60400CCCCDull);   // MOVIMM r11 = 2.2
    EXPECT_EQ(out[2], 0x000008F300000004ull);   // LOG r8 = log(r4)
    EXPECT_EQ(out[3], 0x000008030000B008ull);   // FMUL r8 = r8 x r11
    EXPECT_EQ(out[4], 0x000004F400000008ull);   // EXP r4 = exp(r8)
    EXPECT_EQ(out[7], 0x000005F400000008ull);   // green into r5
    EXPECT_EQ(out[10], 0x000006F400000008ull);  // blue into r6
    EXPECT_EQ(a.ds.recompile.tempRegs, 12u);

    // Every predicate of the program in use: P1 waits in the register the
    // blocks leave alone (r13) and comes back after them, for every sample.
    Bench p;
    p.pixel.srgbDecodeMask = 1u << 1;
    p.ds.recompile.tempRegs = 8;
    Words program;
    for (uint32_t i = 1; i <= 14; ++i) program.push_back(0x0000000860000000ull | uint64_t(208 + i) << 40);  // FCMP Pi
    program.push_back(sample);
    program.push_back(sample);
    program.push_back(kEndJump);
    ASSERT_EQ(p.run(rcmpPatchSrgbDecode, program, 64), 0);
    const Words po = p.out();
    const uint64_t save = 0x00000D52000000D1ull, restore = 0x0000D1520000000Dull;
    EXPECT_EQ(std::count(po.begin(), po.end(), save), 2);
    EXPECT_EQ(std::count(po.begin(), po.end(), restore), 2);
    const auto first = std::find(po.begin(), po.end(), save);
    ASSERT_NE(first, po.end());
    EXPECT_EQ(first[1], 0x0000D10860008004ull);  // FCMP P1 = r4 <= 0.04045, on the saved P1
    EXPECT_EQ(first[1 + 3 * 8], restore);
}

TEST(RcmpSupportRoutines, RegisterSavesAndPredicates) {
    Bench b;
    uint64_t words[64] = {};
    b.ds.recompile.sizeEstimate = 16;
    b.ds.recompile.instrCount = 0;
    irAlloc(&b.ctx, 64 * 16, &b.ds.recompileCode);
    b.ds.recompileCodeCapacity = 64;
    RcmpRewrite rw(&b.args, &b.ds, &b.ds.recompile, words);

    // A window nobody writes saves nothing and leaves the slots alone.
    const uint64_t program[] = {0x00000A3100000000ull, 0x00000C3100000000ull, 0x0000053100000000ull};  // r10, r12, r5
    RcmpRegisterSet none{};
    rcmpCollectClobberedRegs(&b.ds, program, 3, 100, 8, &none, 2);
    rcmpEmitRegisterSpill(rw, 1, none);
    rcmpEmitRegisterSpill(rw, 0, none);
    EXPECT_EQ(rw.pos(), 0u);
    EXPECT_EQ(b.ds.nextPrivateSlot, 0u);
    EXPECT_EQ(b.ds.usesPrivateMemory, 1u);  // a save is always counted

    // Two pairs: the second uses the slots after the first's.
    RcmpRegisterSet set{};
    rcmpCollectClobberedRegs(&b.ds, program, 3, 8, 8, &set, 2);
    EXPECT_EQ(set.bits[0], 1u << 10 | 1u << 12);
    rcmpEmitRegisterSpill(rw, 1, set);
    rcmpEmitRegisterSpill(rw, 0, set);
    rcmpEmitRegisterSpill(rw, 1, set);
    rcmpEmitRegisterSpill(rw, 0, set);
    ASSERT_EQ(rw.pos(), 8u);
    const uint32_t slots[8] = {20, 21, 20, 21, 22, 23, 22, 23};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(words[i] & 0xFFF, slots[i]) << i;
    EXPECT_EQ(b.ds.nextPrivateSlot, 24u);

    // Free predicates: the lowest free one bounds the block.
    struct Row {
        const char* what;
        uint32_t used;  // bit i: Pi in use
        uint32_t lacks11, lacks12;
    };
    const Row rows[] = {
        {"all free", 0, 0, 0},
        {"all in use", 0xFFFE, 1, 1},
        {"only P15 free", 0x7FFE, 1, 1},
        {"P14 and P15 free", 0x3FFE, 0, 1},
    };
    for (const Row& r : rows) {
        uint32_t table[RCMP_PREDICATES] = {};
        for (uint32_t i = 1; i < RCMP_PREDICATES; ++i) table[i] = (r.used >> i) & 1;
        EXPECT_EQ(rcmpLacksFreePredicates(1, 1, table), r.lacks11) << r.what;
        EXPECT_EQ(rcmpLacksFreePredicates(1, 2, table), r.lacks12) << r.what;
    }

    // A word that writes the condition flags takes P12-P15 although it
    // names none of them.
    uint32_t table[RCMP_PREDICATES] = {};
    const uint64_t flagsAdd = 0x0010000200001000ull;  // FADD r0 = r0 + r1, flags written
    EXPECT_TRUE(rcmpCollectUsedPredicates(&flagsAdd, 0, 1, table));
    for (uint32_t i = 1; i < RCMP_PREDICATES; ++i) EXPECT_EQ(table[i], i >= 12 ? 1u : 0u) << i;

    // Predicates kept in registers below the one named, and taken back.
    uint64_t pw[8] = {};
    b.ds.recompile.instrCount = 0;
    RcmpRewrite pr(&b.args, &b.ds, &b.ds.recompile, pw);
    uint32_t inUse[RCMP_PREDICATES] = {0, 1, 1, 1};
    rcmpSavePredicatesToRegs(pr, 1, 30, inUse, 0);
    rcmpRestorePredicatesFromRegs(pr, 1, 30, 0);
    rcmpSavePredicatesToRegs(pr, 3, 40, inUse, 1);
    const uint64_t expected[] = {0x00001D52000000D1ull, 0x00001C52000000D2ull, 0x0000D1520000001Dull,
                                 0x0000D2520000001Cull, 0x00002752000000D3ull};
    ASSERT_EQ(pr.pos(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(euField(pw[i], 0, 62), euField(expected[i], 0, 62)) << i;
    EXPECT_EQ(inUse[1] + inUse[2] + inUse[3], 0u);
}

TEST(RcmpSupportRoutines, PrivateSlotsPastTheLastAreRefused) {
    // Two registers to save from the last slot a save word can name: the
    // second would land on slot 0, so the handler is refused.
    Bench s;
    s.pixel.alphaFog = alphaKey(5);
    s.ds.recompile.tempRegs = 208;
    s.ds.nextPrivateSlot = 0xFFF;
    const uint64_t writesR205 = 0x0000CD3100000000ull, writesR206 = 0x0000CE3100000000ull;
    EXPECT_LT(s.run(rcmpPatchAlphaTest, {writesR205, writesR206, kExportAlpha3, kEndJump}), 0);

    Bench ok;
    ok.pixel.alphaFog = alphaKey(5);
    ok.ds.recompile.tempRegs = 208;
    ok.ds.nextPrivateSlot = 0xFFE;
    ASSERT_EQ(ok.run(rcmpPatchAlphaTest, {writesR205, writesR206, kExportAlpha3, kEndJump}), 0);
    EXPECT_EQ(ok.out()[3] & 0xFFFF, 0xFFFu);
    EXPECT_EQ(ok.ds.nextPrivateSlot, 0x1000u);
}

TEST(RcmpPatchYuvToRgb, SamplesOfMarkedSlotsAreConvertedToRgb) {
    const uint64_t sample = 0x000004C001800000ull;  // SAMP r4-r7 from r0, slot 0
    Bench b;
    b.pixel.yuvSamplerMask = 1;
    b.ds.recompile.tempRegs = 8;
    ASSERT_EQ(b.run(rcmpPatchYuvToRgb, {sample, kEndJump}, 64), 0);
    const Words out = b.out();
    const Words conversion = {
        0x004014C001000000ull,  // SAMP r20-r22 (Y, U, V), the last of its run
        0x0008180300008014ull,  // FMUL r24-r26 = YUV x red row
        0x0000180200019018ull,  // FADD r24 += r25
        0x000018020001A018ull,  // FADD r24 += r26
        0x004004020000B018ull,  // FADD.sat r4 = r24 + red constant
        0x000818030000C014ull,  // green row
        0x0000180200019018ull,
        0x000018020001A018ull,
        0x004005020000F018ull,  // FADD.sat r5
        0x0008180300010014ull,  // blue row
        0x0000180200019018ull,
        0x000018020001A018ull,
        0x0040060200013018ull,  // FADD.sat r6
        0x000007603F800000ull,  // MOVIMM r7 = 1.0: alpha
        kEndJump,
    };
    ASSERT_EQ(out.size(), 12 + conversion.size());
    EXPECT_EQ(out[1], 0x000009603F95A025ull);  // the matrix at r8-r19, loaded once in front
    EXPECT_EQ(out[11], 0x00001360BF8AF5EEull);
    EXPECT_EQ(Words(out.begin() + 12, out.end()), conversion);
    EXPECT_EQ(b.ds.recompile.tempRegs, 28u);
}

TEST(RcmpPatchPlaneSamples, MarkedSlotsShareOneSample) {
    const Words program = {
        0x000004C000021000ull,  // SAMP r4 from r0, slot 2, sampler 1
        0x000008C000051000ull,  // SAMP r8 from r0, slot 5: an alias of slot 2
        0x00000CC000021000ull,  // SAMP r12 from r0, slot 2 again
        0x000010C000031000ull,  // SAMP r16 from r0, slot 3: not marked
        kEndJump,
    };
    Bench b;
    b.pixel.planeSamplerMask = 1u << 2;
    b.pixel.planeAliasNibbles = 5ull << 8;  // field 2: slot 5
    b.ds.recompile.tempRegs = 20;
    ASSERT_EQ(b.run(rcmpPatchPlaneSamples, program), 0);
    const Words expected = {
        0x0000176000000000ull,  // MOVIMM r23 = coordinate factor of slot 2 (kind 18)
        0x0000143100000000ull,  // FMOV r20 = x
        0x0000150300017001ull,  // FMUL r21 = y x r23
        0x000414C001021014ull,  // SAMP r20-r22 from (r20, r21), slot 2, sampler 1
        0x0000045200000015ull,  // MOV r4 = r21
        0x0000085200000014ull,  // the alias: MOV r8 = r20
        0x0000095200000016ull,  //            MOV r9 = r22
        0x00000C5200000015ull,  // slot 2 again: no second sample
        0x000010C000031000ull, kEndJump,
    };
    EXPECT_EQ(b.out(), expected);
    ASSERT_EQ(b.info.extraCount, 1u);
    EXPECT_EQ(b.patch(0).kind, 18u);
    EXPECT_EQ(b.patch(0).kindByte, 2u);
    EXPECT_EQ(b.ds.recompile.tempRegs, 24u);
}

TEST(RcmpPatchCubeLodSample, TheFaceIsChosenBeforeTheSample) {
    const uint64_t sample = 0x000008C200010004ull;  // SAMP_L r8 from r4-r7, slot 1
    struct Row {
        const char* what;
        uint32_t code;
        Words before;  // words in front of the sample
        uint32_t p1;   // the block's first predicate
    };
    const Row rows[] = {
        {"cube", 2, {}, 209},
        {"cube with P1 in use: the block's predicates move up", 2, {0x0000D10860000000ull /* FCMP P1 */}, 210},
        {"cube array: the layer times six", 3, {}, 209},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b;
        b.pixel.cubeCodes[0] = r.code << 2;
        b.ds.recompile.tempRegs = 12;
        Words program = r.before;
        program.push_back(sample);
        program.push_back(kEndJump);
        ASSERT_EQ(b.run(rcmpPatchCubeLodSample, program, 64), 0);
        const Words out = b.out();
        const size_t at = r.before.size();
        const size_t extra = r.code & 1 ? 2 : 0;
        ASSERT_EQ(out.size(), r.before.size() + 36 + extra + 2);
        // FCMP P1 = x of the coordinate against zero.
        EXPECT_EQ(out[at], 0x2000D008104D0004ull | uint64_t(r.p1) << 40);
        EXPECT_EQ(out[at + 33] >> 40 & 0xFF, 4u);  // the face coordinates back into r4...
        EXPECT_EQ(out[at + 35] >> 40 & 0xFF, 7u);  // ...and the layer into r7
        if (r.code & 1) {
            EXPECT_EQ(out[at + 36], 0x00200C400000C008ull);       // IMULI r12 = array layer (r8) x 6
            EXPECT_EQ(out[at + 37], 0x0000071500007000ull | 12);  // IADD r7 = r12 + r7
        }
        uint64_t expectedSample = sample;
        if (r.code & 1) expectedSample |= 3ull << 50;
        EXPECT_EQ(out[at + 36 + extra], expectedSample);
        EXPECT_EQ(b.ds.recompile.tempRegs, 27u);
    }
}

}  // namespace
