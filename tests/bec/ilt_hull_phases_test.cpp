// Hull-shader phases on IL instructions built by hand: the lanes one patch
// takes, the instance loops and lane masks of the phases, the output writes
// at each phase's end and the pass-through copy of a program without a
// control-point phase; then small hull streams through the whole compile.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_raw_emit.h"
#include "ir_text.h"
#include "token_streams.h"
#include "gl_compile.h"
#include "translate_fixture.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;

constexpr uint32_t kHs50 = 0xFFFC0500;
constexpr uint32_t kHsDecls = 241, kControlPointPhase = 242, kForkPhase = 243, kJoinPhase = 244, kForkCount = 281,
                   kJoinCount = 282;

// A hull bench whose threads have 2^laneLog lanes and whose patches have
// `points` output control points.
std::unique_ptr<Bench> hullBench(uint32_t laneLog, uint32_t points) {
    auto b = std::make_unique<Bench>(kHs50, [&](ScmClientInfo& c) { c.configWords[7] = laneLog; });
    b->ds->controlPointWord = points << 6;
    return b;
}

IlInstr phase(const Bench& b, uint32_t opcode, uint32_t count = 0) {
    IlInstr i = b.il(opcode);
    i.ilSrc[0].imm[0] = count;
    return i;
}

uint8_t prop(const Bench& b, uint32_t byte) { return reinterpret_cast<const uint8_t*>(b.ds->shaderProps)[byte]; }
void setPacking(Bench& b, uint32_t mode, uint32_t lanes) {
    reinterpret_cast<uint8_t*>(b.ds->shaderProps)[10] = uint8_t(mode << 4);
    b.ds->program->phaseLanes = lanes;
}

std::vector<std::string> texts(const Bench& b) { return irTexts(b.ir(), b.ds.get()); }

void declareOutput(ScmSlotTable& t, uint32_t slot, uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) t.slots[slot][c].flags |= 0x08;
}

TEST(IltHullPhases, DeclarationsChooseTheLanesOfAPatch) {
    struct Case {
        const char* name;
        uint32_t laneLog, points, maxCp, maxPatch;
        uint32_t mode, lanes;
    } cases[] = {
        // 4 x 4 + 2 = 18 registers a patch: 16 patches fit, fewer than the
        // 32 lanes but at least 8.
        {"32 lanes, 16 points: four lanes a patch", 5, 16, 3, 7, 1, 4},
        {"32 lanes, 3 points and few outputs: a lane a patch", 5, 3, 0, 0, 0, 1},
        // 8 x 8 + 4 = 68 registers: 4 patches fit, fewer than 8.
        {"32 lanes, 32 points: sixteen lanes a patch", 5, 32, 7, 15, 2, 16},
        // 8 x 41 + 1 = 329 registers fit no patch; a thread of one lane
        // still takes one patch a lane.
        {"one lane and more registers than fit", 0, 32, 40, 0, 0, 1},
        {"eight lanes never take sixteen a patch", 3, 32, 40, 0, 0, 1},
        // The highest register comes from the program: all ones counts
        // as 2^32 registers, not as none.
        {"a highest control-point register of all ones", 5, 4, 0xFFFFFFFFu, 0, 2, 16},
        {"a highest patch register of all ones", 5, 4, 0, 0xFFFFFFFFu, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = hullBench(c.laneLog, c.points);
        b->ds->program->hsMaxOutputCp = c.maxCp;
        b->ds->program->hsMaxOutputPatch = c.maxPatch;
        b->ds->program->forkInstances = 5;
        ASSERT_EQ(b->run(phase(*b, kHsDecls)), 1);
        EXPECT_EQ(b->ds->program->hsPhase, 1u);
        EXPECT_EQ(b->ds->program->phaseLanes, c.lanes);
        EXPECT_EQ((prop(*b, 10) >> 4) & 3, c.mode);
        EXPECT_EQ((prop(*b, 1) & 0x10) != 0, c.mode != 0);  // packed patches
        EXPECT_EQ(b->ds->program->forkInstances, 0u);
        EXPECT_TRUE(b->ir().empty());
    }
}

TEST(IltHullPhases, ControlPointsLoopAndWriteTheirOutputs) {
    // Three control points, a lane a patch: a loop over the output control
    // point id; the fork phase writes the outputs and closes the loop.
    auto b = hullBench(0, 3);
    declareOutput(b->ds->outputSlots, 0, 0xF);
    declareOutput(b->ds->outputSlots, 1, 0x5);
    ASSERT_EQ(b->run(phase(*b, kHsDecls)), 1);
    ASSERT_EQ(b->run(phase(*b, kControlPointPhase)), 1);
    EXPECT_EQ(b->ds->program->hsPhase, 2u);
    ASSERT_EQ(b->run(phase(*b, kForkPhase)), 1);
    EXPECT_EQ(b->ds->program->hsPhase, 3u);
    const std::vector<std::string> ir = {
        "MOVIMM r12134.x #0x0",         // the output control point id from 0
        "MOVIMM t0.x #0x3",             // the count
        "B PDC[0]",                     // loop head
        "ICMP t1.x r12134.x t0.x",      // id >= count
        "ICMP p1792.x t1.x #0x0",       // breakc on it
        "B p1792.x #0x0",               //
        "B PDC[-1]",                    // the break
        "EMIT o0.x ?p2048.x",           // o0.xyzw in one write
        "EMIT o1.x ?p2048.x",           // o1.xz: x and z apart,
        "EMIT_End o1.z ?p2048.x",       // the last one ending the point
        "IADD r12134.x r12134.x #0x1",  // next control point
        "B PDC[-1]",                    // back to the head
    };
    EXPECT_EQ(texts(*b), ir);
    const std::vector<IrInstr*> l = b->ir();
    EXPECT_EQ(l[7]->repeat, 3u);
    EXPECT_EQ(l[7]->subOp, 0u);
    EXPECT_EQ(l[9]->subOp, 1u | 2u << 16);  // slot 1 from component z
    EXPECT_EQ(l[0]->branchMark & 1, 1);
    EXPECT_EQ(l[2]->flowKind, 6u);
    EXPECT_EQ(l[2]->target, b->cursor);  // the head leaves after the loop
    EXPECT_EQ(l[11]->flowKind, 7u);
    EXPECT_EQ(l[11]->target, l[2]);
    EXPECT_EQ(l[11]->branchMark & 1, 1);
    EXPECT_TRUE(l[10]->branchMark & IR_SIGNED);
    EXPECT_EQ(b->ds->program->loopDepth, 0u);
}

TEST(IltHullPhases, ForkInstancesInLanesOrInALoop) {
    // Three instances, four lanes a patch on 32 lanes: no loop, each lane
    // its instance id, the writes narrowed to the low three lanes of each
    // patch.
    auto b = hullBench(5, 4);
    b->ds->program->hsPhase = 3;
    setPacking(*b, 1, 4);
    ASSERT_EQ(b->run(phase(*b, kForkCount, 3)), 1);
    EXPECT_EQ(b->ds->program->forkInstances, 3u);
    EXPECT_EQ(texts(*b), std::vector<std::string>({
                             "ENUM r12135.x",                // each lane its instance id
                             "MOVIMM p2054.x #0x77777777",   // lanes 0-2 of every patch of four
                             "AND p2054.x p2054.x p2048.x",  // of the lanes that run
                         }));
    for (const IrInstr* i : b->ir()) {
        if (i->opcode != EU_ENUM) {
            EXPECT_EQ(i->suffixFlags[0] & 0x80, 0x80);  // lane-mask writes
        }
    }
    // Six instances: a loop over the fork instance id, stepping by the
    // four lanes of the patch; the join phase closes it.
    auto l = hullBench(5, 4);
    l->ds->program->hsPhase = 3;
    setPacking(*l, 1, 4);
    ASSERT_EQ(l->run(phase(*l, kForkCount, 6)), 1);
    ASSERT_EQ(l->run(phase(*l, kJoinPhase)), 1);
    EXPECT_EQ(texts(*l), std::vector<std::string>({
                             "ENUM r12135.x", "MOVIMM t0.x #0x6", "B PDC[0]", "ICMP t1.x r12135.x t0.x",
                             "ICMP p1792.x t1.x #0x0", "B p1792.x #0x0", "B PDC[-1]",
                             "IADD r12135.x r12135.x #0x4",  // four instances a pass
                             "B PDC[-1]",
                             "ENUM r12135.x",  // the patch constants, lane-wise (none declared)
                         }));
    ASSERT_EQ(l->run(phase(*l, kJoinCount, 1)), 1);
}

// Packed patch constants: each lane writes the register its instance id
// selects, group by group, narrowed to the lanes whose register the phase
// declares. The highest register comes from the program; the output sets
// hold 32 registers, so a highest register of all ones ends the groups
// there instead of counting on until the number wraps.
TEST(IltHullPhases, PackedPatchConstantsGoLaneWise) {
    auto b = hullBench(5, 4);
    IrProgram* p = b->ds->program;
    p->hsPhase = 4;
    setPacking(*b, 1, 4);
    p->joinOutputSet[0] = 1u << 0 | 1u << (4 + 1);  // o0.x and o1.y
    p->hsMaxOutputPatch = 0xFFFFFFFFu;
    ASSERT_EQ(iltEndPhase(&b->ctx, b->ds.get(), &b->cursor), 1);
    EXPECT_EQ(p->joinRegSet, 0x3u);
    std::vector<std::string> emits;
    for (const IrInstr* i : b->ir())
        if (i->opcode == EU_EMIT || i->opcode == EU_MOVIMM) emits.push_back(irText(i, b->ds.get()));
    EXPECT_EQ(emits, std::vector<std::string>({
                         "MOVIMM p2054.x #0x11111111",  // lane 0 of each patch: register 0 has x
                         "EMIT t0.x ?p2054.x",          // register 0 + id, x
                         "MOVIMM p2054.x #0x22222222",  // lane 1: register 1 has y
                         "EMIT_End t0.y ?p2054.x",      // the join phase ends the program's writes
                     }));
    for (const IrInstr* i : b->ir()) {
        if (i->opcode == EU_EMIT) {
            EXPECT_EQ(i->unitGroup >> 6, 1);
        }
    }
}

// A program without a control-point phase copies its input control points
// through: from 2 to 7 points one unrolled copy each, else one copy in a
// loop over the output control point id. Each copy walks the registers
// below the driver's bound.
TEST(IltHullPhases, PassThroughCopiesTheControlPoints) {
    struct Case {
        uint32_t points, copies, loops;
    } cases[] = {{3, 3, 3}, {8, 1, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        auto b = hullBench(5, c.points);
        b->ds->program->hsMaxOutputPatch = 40;  // packing chosen, then cleared
        ASSERT_EQ(b->run(phase(*b, kHsDecls)), 1);
        ASSERT_EQ(b->run(phase(*b, kForkPhase)), 1);
        uint32_t copies = 0, ends = 0, loops = 0;
        for (const IrInstr* i : b->ir()) {
            if (i->opcode == EU_EMIT_IO) {
                ++copies;
                EXPECT_EQ(i->repeat, 3u);
            }
            if (i->opcode == EU_EMIT && iltHasEndFlag(i) && (i->suffixFlags[2] & 0x08)) ++ends;
            loops += i->flowKind == 6;
        }
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(ends, c.copies);
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(prop(*b, 10) & 0x70, 0x40);  // no packing, the pass-through mark
        EXPECT_EQ(b->ds->program->phaseLanes, 1u);
        EXPECT_EQ(b->ds->passThroughCount, 1u);
        EXPECT_EQ(b->ds->program->loopDepth, 0u);
    }
}

TEST(IltHullPhases, PhasesOutOfOrderAreRefused) {
    auto b = hullBench(0, 3);
    ASSERT_EQ(b->run(phase(*b, kHsDecls)), 1);
    ASSERT_EQ(b->run(phase(*b, kControlPointPhase)), 1);
    EXPECT_EQ(b->run(phase(*b, kControlPointPhase)), 0);  // a second control-point phase
    ASSERT_EQ(b->run(phase(*b, kJoinPhase)), 1);
    EXPECT_EQ(b->run(phase(*b, kForkPhase)), 0);  // a fork phase after the joins
}

// ---- Whole hull programs through the front end and the export.

using namespace tokens;

constexpr uint32_t kOpHsDecls = 113, kOpControlPointPhase = 114, kOpForkPhase = 115, kOpJoinPhase = 116,
                   kOpInputPoints = 147, kOpOutputPoints = 148, kOpForkCount = 153, kOpDclOutput = 101, kOpMov = 54,
                   kOpRet = 62;
constexpr uint32_t kOutputOperand = 2;
constexpr uint32_t kOtherClient = 0x10000;

std::vector<uint32_t> declareO(uint32_t reg, uint32_t mask) {
    return {sm4Op(kOpDclOutput, 3), sm4Operand(2, 0, mask, kOutputOperand, 1), reg};
}
// o<reg>.<mask> = 1.0 in every component.
std::vector<uint32_t> writeO(uint32_t reg, uint32_t mask) {
    return {
        sm4Op(kOpMov, 8), sm4Operand(2, 0, mask, kOutputOperand, 1), reg, sm4Imm4(), 0x3F800000, 0x3F800000, 0x3F800000,
        0x3F800000};
}
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Declarations of three control points in and out.
std::vector<uint32_t> hullHead() {
    return {sm4Op(kOpHsDecls, 1), sm4Op(kOpInputPoints, 1, 3), sm4Op(kOpOutputPoints, 1, 3)};
}

// Hull programs come from clients other than GL here: the GL client keeps
// its output control points in private memory.
void asOtherClient(ScmClientInfo& c) { c.clientKind = kOtherClient; }

// The whole compile through the export; the decoder reads back every
// word the encoder wrote.
bool compilesToEuCode(const std::vector<uint32_t>& stream) {
    ScmClientInfo client = countingClient(kOtherClient);
    generousLimits(client);
    auto ds = std::make_unique<ScmDataStruct>();
    std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
    ScmShaderInfo info{};
    ScmShaderDesc desc{};
    std::vector<uint32_t> words = stream;
    ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
    ScmCreateRequest request{&client, 0, &io, 0, &desc};
    const uint32_t status = scmCreateShaderObject(&request);
    ScmContext ctx{};
    scmInitContext(&client, &ctx);
    ds->context = &ctx;
    const bool ok = status == 1 && euCodeRoundTrips(ds.get(), info.code, info.codeSize / 16);
    ds->context = nullptr;
    ScmReleaseRequest r{&client, status == 1 ? &desc : nullptr, ds.get(), &info};
    scmDeleteShaderInfo(&r);
    scmDeleteInstanceInfo(&r);
    return ok;
}

struct HullStream {
    const char* name;
    std::vector<uint32_t> body;
    uint32_t emits;  // EMIT instructions of the main function
};

uint32_t countOf(const std::vector<IrInstr*>& list, uint32_t opcode) {
    uint32_t n = 0;
    for (const IrInstr* i : list) n += i->opcode == opcode;
    return n;
}

TEST(IltHullPhases, HullProgramsReachEuCode) {
    const HullStream streams[] = {
        // o0 per control point (one EMIT in the control-point loop), then
        // the fork phase's o0.x.
        {"a control-point phase and a fork phase",
         cat({hullHead(),
              {sm4Op(kOpControlPointPhase, 1)},
              declareO(0, 0xF),
              writeO(0, 0xF),
              {sm4Op(kOpForkPhase, 1)},
              declareO(0, 0x1),
              writeO(0, 0x1),
              {sm4Op(kOpRet, 1)}}),
         2},
        // Two instances of the fork phase loop over the fork instance id;
        // the join phase writes o1.xy.
        {"fork instances and a join phase",
         cat({hullHead(),
              {sm4Op(kOpControlPointPhase, 1)},
              declareO(0, 0xF),
              writeO(0, 0xF),
              {sm4Op(kOpForkPhase, 1), sm4Op(kOpForkCount, 2), 2},
              declareO(0, 0x1),
              writeO(0, 0x1),
              {sm4Op(kOpJoinPhase, 1)},
              declareO(1, 0x3),
              writeO(1, 0x3),
              {sm4Op(kOpRet, 1)}}),
         3},
        // Without a control-point phase the input control points are
        // copied through: three unrolled copies, each ending its point.
        {"a pass-through phase",
         cat({hullHead(), {sm4Op(kOpForkPhase, 1)}, declareO(0, 0x1), writeO(0, 0x1), {sm4Op(kOpRet, 1)}}), 4},
        // The last phase is the control-point phase: its loop is closed
        // after its writes.
        {"a control-point phase alone",
         cat({hullHead(), {sm4Op(kOpControlPointPhase, 1)}, declareO(0, 0xF), writeO(0, 0xF), {sm4Op(kOpRet, 1)}}), 1},
    };
    for (const HullStream& h : streams) {
        SCOPED_TRACE(h.name);
        const std::vector<uint32_t> stream = sm4Program(sm4Version(kSm4Hull, 5, 0), h.body);
        Translated t(stream, asOtherClient);
        ASSERT_EQ(t.status, SCM_OK);
        const std::vector<std::string> ir = irTexts(t.ir(), t.ds.get());
        std::string all;
        for (const std::string& l : ir) all += l + "\n";
        EXPECT_EQ(countOf(t.ir(), EU_EMIT), h.emits) << all;
        // Every loop head found its end.
        for (const IrInstr* i : t.ir()) {
            if (i->flowKind == 6) {
                EXPECT_NE(i->target, nullptr) << all;
            }
        }
        EXPECT_EQ(t.ds->program->loopDepth, 0u) << all;
        // The phase bodies stay subroutines: the control-point body writes
        // output registers, the fork and join bodies patch constants.
        for (uint32_t f = 1; f < t.ds->program->funcCount; ++f) {
            const IrFunction& fn = t.ds->program->functions[f];
            const bool points = fn.flags2 & 0x08;
            for (const IrInstr* i = fn.firstIr; i && i != fn.lastIr; i = i->next) {
                if (!(i->opcode & 4) || i->dstType != IR_REG_GENERAL || i->dstReg < 0xC7000 || i->dstReg >= 0xC9000)
                    continue;
                EXPECT_EQ(i->dstReg < 0xC8000, points) << irText(i, t.ds.get());
            }
        }
        EXPECT_TRUE(compilesToEuCode(stream));
    }
}

// Each phase has arrays of its own: a second phase may declare an array
// number an earlier phase declared, with another size. Its elements are its
// own and follow its own declaration: x0 of four elements in the second
// fork phase (after an x0 of one in the first) holds x0[1] apart from the
// x1 declared after it.
TEST(IltHullPhases, EachPhaseDeclaresItsOwnArrays) {
    constexpr uint32_t kOpDclIndexableTemp = 105, kIndexableTempOperand = 3;
    auto declareX = [](uint32_t id, uint32_t size) {
        return std::vector<uint32_t>{sm4Op(kOpDclIndexableTemp, 4), id, size, 4};
    };
    // x<id>[element].x = value.
    auto writeX = [](uint32_t id, uint32_t element, uint32_t value) {
        return std::vector<uint32_t>{
            sm4Op(kOpMov, 6), sm4Operand(2, 0, 1, kIndexableTempOperand, 2), id, element, sm4Imm1(), value};
    };
    const std::vector<uint32_t> body = cat({hullHead(),
                                            {sm4Op(kOpForkPhase, 1)},
                                            declareO(0, 0x1),
                                            declareX(0, 1),
                                            writeX(0, 0, 0x40400000),  // 3.0
                                            {sm4Op(kOpMov, 6), sm4Operand(2, 0, 1, kOutputOperand, 1), 0,
                                             sm4Operand(2, 1, 0, kIndexableTempOperand, 2), 0, 0},
                                            {sm4Op(kOpForkPhase, 1)},
                                            declareO(1, 0x1),
                                            declareX(0, 4),
                                            declareX(1, 1),
                                            writeX(0, 1, 0x3F800000),  // 1.0
                                            writeX(1, 0, 0x40000000),  // 2.0
                                            {sm4Op(kOpMov, 6), sm4Operand(2, 0, 1, kOutputOperand, 1), 1,
                                             sm4Operand(2, 1, 0, kIndexableTempOperand, 2), 0, 1},
                                            {sm4Op(kOpRet, 1)}});
    const std::vector<uint32_t> stream = sm4Program(sm4Version(kSm4Hull, 5, 0), body);
    Translated t(stream, asOtherClient);
    ASSERT_EQ(t.status, SCM_OK);
    // The writes of the immediates, by value: each lands in its own register.
    std::vector<const IrInstr*> writes(4, nullptr);
    std::string all;
    for (uint32_t f = 0; f < t.ds->program->funcCount; ++f) {
        const IrFunction& fn = t.ds->program->functions[f];
        for (const IrInstr* i = fn.firstIr; i; i = i == fn.lastIr ? nullptr : i->next) {
            all += irText(i, t.ds.get()) + "\n";
            if (i->opcode != EU_MOVIMM) continue;
            const uint32_t v = i->src[0].reg;
            const uint32_t k = v == 0x40400000 ? 3 : v == 0x3F800000 ? 1 : v == 0x40000000 ? 2 : 0;
            if (k) writes[k] = i;
        }
    }
    for (uint32_t k = 1; k <= 3; ++k) ASSERT_NE(writes[k], nullptr) << k << "\n" << all;
    EXPECT_NE(writes[1]->dstReg, writes[2]->dstReg) << all;  // x0[1] and x1[0] of the second phase
    EXPECT_NE(writes[1]->dstReg, writes[3]->dstReg) << all;  // and x0[0] of the first
    EXPECT_NE(writes[2]->dstReg, writes[3]->dstReg) << all;
    // The second phase's output reads what it wrote into x0[1].
    bool readBack = false;
    for (uint32_t f = 0; f < t.ds->program->funcCount; ++f) {
        const IrFunction& fn = t.ds->program->functions[f];
        for (const IrInstr* i = fn.firstIr; i; i = i == fn.lastIr ? nullptr : i->next)
            if (i->opcode == EU_MOV && i->src[0].opType == writes[1]->dstType && i->src[0].reg == writes[1]->dstReg)
                readBack = true;
    }
    EXPECT_TRUE(readBack) << all;
    EXPECT_TRUE(compilesToEuCode(stream));
}

// The arrays a phase places in registers follow the temporaries of every
// phase, not only those the last phase declares: a control-point phase of
// three temporaries and a fork phase of one. Placed after the fork phase's
// one temporary, the control-point phase's x0[1] would be its r2, and the
// write of the array would overwrite the value r2 hands to the output.
TEST(IltHullPhases, ArraysFollowTheTemporariesOfEveryPhase) {
    constexpr uint32_t kOpDclTemps = 104, kOpDclIndexableTemp = 105, kIndexableTempOperand = 3;
    auto temps = [](uint32_t n) { return std::vector<uint32_t>{sm4Op(kOpDclTemps, 2), n}; };
    // r<reg>.x = value, o<reg>.x = r<reg>.x.
    auto writeR = [](uint32_t reg, uint32_t value) {
        return std::vector<uint32_t>{sm4Op(kOpMov, 5), sm4TempDst(1), reg, sm4Imm1(), value};
    };
    auto outputR = [](uint32_t out, uint32_t reg) {
        return std::vector<uint32_t>{sm4Op(kOpMov, 5), sm4Operand(2, 0, 1, kOutputOperand, 1), out, sm4TempSrc(0x00),
                                     reg};
    };
    const std::vector<uint32_t> body = cat({hullHead(),
                                            {sm4Op(kOpControlPointPhase, 1)},
                                            declareO(0, 0x1),
                                            temps(3),
                                            {sm4Op(kOpDclIndexableTemp, 4), 0, 2, 4},
                                            writeR(2, 0x40000000),  // r2.x = 2.0
                                            {sm4Op(kOpMov, 6), sm4Operand(2, 0, 1, kIndexableTempOperand, 2), 0, 1,
                                             sm4Imm1(), 0x40A00000},  // x0[1].x = 5.0
                                            outputR(0, 2),
                                            {sm4Op(kOpForkPhase, 1)},
                                            declareO(1, 0x1),
                                            temps(1),
                                            writeR(0, 0x3F800000),  // r0.x = 1.0
                                            outputR(1, 0),
                                            {sm4Op(kOpRet, 1)}});
    const std::vector<uint32_t> stream = sm4Program(sm4Version(kSm4Hull, 5, 0), body);
    for (const bool gl : {true, false}) {
        SCOPED_TRACE(gl ? "GL client" : "other client");
        Translated t(stream, gl ? std::function<void(ScmClientInfo&)>{} : asOtherClient);
        ASSERT_EQ(t.status, SCM_OK);
        const IrInstr *value = nullptr, *element = nullptr;
        std::string all;
        for (uint32_t f = 0; f < t.ds->program->funcCount; ++f) {
            const IrFunction& fn = t.ds->program->functions[f];
            for (const IrInstr* i = fn.firstIr; i; i = i == fn.lastIr ? nullptr : i->next) {
                all += irText(i, t.ds.get()) + "\n";
                if (i->opcode != EU_MOVIMM) continue;
                if (i->src[0].reg == 0x40000000) value = i;
                if (i->src[0].reg == 0x40A00000) element = i;
            }
        }
        ASSERT_NE(value, nullptr) << all;
        ASSERT_NE(element, nullptr) << all;
        EXPECT_NE(element->dstReg, value->dstReg) << all;
        // Past r0 to r2: the array's registers come after the temporaries.
        EXPECT_GT(element->dstReg, value->dstReg) << all;
    }
    EXPECT_TRUE(compilesToEuCode(stream));
}

}  // namespace
