// The IL listing and the IR dump: small programs through the real readers
// listed against golden texts, single instructions and IR records formed
// into lines, and the long immediate constant buffers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/ir/prg_blocks.h"
#include "bec/recompile/dis_il_listing.h"
#include "bec/recompile/dis_ir_dump.h"
#include "il_fixture.h"
#include "parse_fixture.h"
#include "token_streams.h"

namespace {

using namespace bectest;
using namespace tokens;

std::vector<uint32_t> ins(uint32_t published, std::vector<uint32_t> rest, uint32_t control = 0) {
    std::vector<uint32_t> out{sm4Op(published, uint32_t(rest.size() + 1), control)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void collect(void* user, const char* text) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

std::string listing(ScmDataStruct* ds) {
    std::vector<std::string> lines;
    DisLineSink sink{collect, &lines};
    disDumpIlProgram(ds, &sink);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string line(const IlInstr* in, uint32_t version) {
    std::vector<char> text(0x30000);
    disFormatIlInstr(in, text.data(), version, text.size());
    return text.data();
}

constexpr uint32_t kDclTemps = 104, kMov = 54, kAdd = 0, kRet = 62, kCustomData = 53;

TEST(DisIlListing, ModelFourProgramMatchesItsGoldenText) {
    const uint32_t kNegate = 1u | 1u << 6;
    const uint32_t r1yzwx = sm4TempSrc(0x39);
    Parsed p(sm4Program(sm4Version(kSm4Vertex, 4, 0),
                        join({ins(kDclTemps, {3}),
                              {kCustomData | 3u << 11, 7, 1, 2, 3, 4, 5},
                              ins(kMov, {sm4TempDst(0x3), 1, sm4Imm1() | kExtended, kNegate, 0x40000000}, 1u << 2),
                              ins(kMov, {sm4TempDst(0xF), 2, sm4Imm4(), 1, 2, 3, 4}),
                              ins(kAdd, {sm4TempDst(0x5), 0, r1yzwx, 1, sm4TempSrc(), 2}),
                              ins(kRet, {})})));
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(listing(p.ds.get()),
              "0.    dcl_temps 3\n"
              "1.    dcl_immediateConstantBuffer {{0x00000001, 0x00000002, 0x00000003, 0x00000004}}\n"
              "2.    mov_sat r1.xy, -vec4(0x40000000, 0x40000000, 0x40000000, 0x40000000)\n"
              "3.    mov r2, vec4(0x00000001, 0x00000002, 0x00000003, 0x00000004)\n"
              "4.    add r0.xz, r1.yzwx, r2\n"
              "5.    ret\n");
}

TEST(DisIlListing, ModelThreeProgramMatchesItsGoldenText) {
    const uint32_t kDcl = 31, kDef = 81, kMov3 = 1, kAdd3 = 2;
    Parsed p({vs(2, 0), sm3Op(kDcl, 2), 0x80000000u, sm3Dst(1, 0), sm3Op(kDef, 5), sm3Dst(2, 0), 0x3F800000, 0x3F000000,
              0xC0200000, 0, sm3Op(kAdd3, 3), sm3Dst(0, 0), sm3Src(2, 0, kSwizzleXyzw, 1), sm3Src(1, 0, 0x00),
              sm3Op(kMov3, 2), sm3Dst(4, 0), sm3Src(0, 0), kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(listing(p.ds.get()),
              "0.    dcl_position0 v0\n"
              "1.    def c0, 1.00000, 0.50000, -2.50000, 0.00000\n"
              "2.    add r0, -c0, v0x\n"
              "3.    mov oPos, r0\n");
}

TEST(DisIlListing, SingleInstructionsFormTheirLines) {
    IlFixture fx(kPs40);
    auto* add = fx.op(128, rd(0), {r(1), r(2)});
    add->ilPredFlags = 3, add->ilPredReg = 6144 + 3, add->ilPredSwizzle = 1;
    EXPECT_EQ(line(add, kPs40), "(!p3.g)add r0, r1, r2");
    const char* tests[] = {"if_z r0x", "if_nz r0x", "if_na r0x"};
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(line(fx.flow(159, {r(0, kX)}, t << 7), kVs40), tests[t]);
    auto* topology = fx.add(220);
    topology->ilSrc[0].imm[0] = 4;
    EXPECT_EQ(line(topology, kPs40), "dcl_output_prim_topology, trianglelist");
    auto* primitive = fx.add(221);
    primitive->ilSrc[0].imm[0] = 10;
    EXPECT_EQ(line(primitive, kPs40), "dcl_input_prim_type, 3_control_point_patch");
    auto* abs = fx.op(182, rd(0, 0x3), {r(1, 0x39, 12)});
    EXPECT_EQ(line(abs, kVs40), "mov r0.xy, -abs(r1).yzwx");
    EXPECT_EQ(line(abs, kPs40), "mov r0.rg, -abs(r1).gbar");
    // Model 1-3: prefix and suffix modifiers, the texture forms.
    EXPECT_EQ(line(fx.op(1, rd(0), {r(1, 0xE4, 6)}), kPs20), "mov r0, 1-r1");
    EXPECT_EQ(line(fx.op(1, rd(0), {r(1, 0xE4, 9)}), kPs20), "mov r0, r1_dz");
    auto* tex = fx.add(66);
    tex->ilDst[0] = dst(3, 0);
    tex->ilOperandMask = 1;
    EXPECT_EQ(line(tex, kPs11), "tex t0");
    auto* texld = fx.op(66, rd(0), {src(3, 0)}, 0x20000);
    EXPECT_EQ(line(texld, kPs20), "texldb r0, t0");
}

// Codes past the vocabulary's groups, unknown opcodes and register types:
// unknown names, never the neighbouring group's entries or text past the table.
TEST(DisIlListing, CodesOutsideTheTablesPrintAsUnknown) {
    IlFixture fx(kPs40);
    IlInstr* resource = fx.add(216);
    resource->ilDst[0] = dst(3, 0);
    resource->ilSrc[0].imm[0] = 20;
    resource->ilSrc[0].imm[1] = 0x7777;
    EXPECT_EQ(line(resource, kPs40), "dcl_resource t0, ?, unorm_srgb, unorm_srgb, unorm_srgb, unorm_srgb");
    IlInstr* input = fx.add(225);  // dcl_input_siv
    input->ilDst[0] = dst(1, 2, 0x1);
    input->ilSrc[0].imm[1] = 300;
    EXPECT_EQ(line(input, kPs40), "dcl_input_siv v2.r, ?");
    input->ilSrc[0].imm[1] = 266;
    EXPECT_EQ(line(input, kPs40), "dcl_input_siv v2.r, patchverticesin");
    EXPECT_EQ(line(fx.op(400, dst(99, 1), {r(2)}), kPs40), "??? ???, r2");
    EXPECT_EQ(line(fx.op(335, rd(1), {r(2)}), kPs40), "??? r1, r2");
    EXPECT_EQ(line(fx.op(700, rd(1), {r(2)}), kPs40), "??? r1, r2");
}

TEST(DisIlListing, PrefixesKeepSixCharacters) {
    IlFixture fx(kPs40);
    const uint32_t numbers[] = {7, 1234, 12345};
    for (uint32_t n : numbers) fx.add(190)->ilSeq = n;  // ret
    EXPECT_EQ(listing(fx.ds()), "7.    ret\n1234. ret\n1234. ret\n");
}

TEST(DisIlListing, ImmediateConstantBuffersShowAtMostThirtyTwoGroups) {
    IlFixture fx(kPs40);
    std::vector<uint32_t> values(200);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = i;
    auto icb = [&](uint32_t count) {
        IlInstr* in = fx.add(181);
        in->ilCustomClass = 3;
        in->ilCustomCount = count;
        in->ilCustomData = values.data();
        return line(in, kPs40);
    };
    EXPECT_EQ(icb(3), "dcl_immediateConstantBuffer {}");
    EXPECT_EQ(icb(7), "dcl_immediateConstantBuffer {{0x00000000, 0x00000001, 0x00000002, 0x00000003}}");
    const std::string exact = icb(128), more = icb(132);
    EXPECT_EQ(exact.substr(exact.size() - 52), "{0x0000007C, 0x0000007D, 0x0000007E, 0x0000007F}...}");
    EXPECT_EQ(more, exact.substr(0, exact.size() - 4) + ", ...}");
    // The listing forms such a line in a larger buffer and cuts it.
    IlFixture one(kPs40);
    IlInstr* in = one.add(181);
    in->ilCustomClass = 3;
    in->ilCustomCount = 200;
    in->ilCustomData = values.data();
    const std::string listed = listing(one.ds());
    EXPECT_EQ(listed.size(), DIS_IL_LINE_BYTES);  // 1,023 characters and the newline
    EXPECT_EQ(listed.substr(0, 35), "0.    dcl_immediateConstantBuffer {");
}

}  // namespace

namespace {

using namespace bectest;

std::string irLine(const IrInstr& in, uint32_t version = kVs40) {
    ScmDataStruct ds{};
    ds.versionToken = version;
    char text[DIS_LINE_BYTES];
    disFormatIrInstr(&ds, &in, text, 0, 0);
    return text;
}

IrInstr irOp(uint32_t opcode) {
    IrInstr in{};
    in.opcode = opcode;
    in.targetSeq = IR_NONE;
    in.dstIndexReg = IR_NO_INDEX;
    for (IrOperand& o : in.src) o.indexReg = IR_NO_INDEX;
    return in;
}

IrOperand irReg(uint32_t cls, uint32_t reg, uint32_t mods = 0) {
    IrOperand o{};
    o.opType = cls;
    o.reg = reg;
    o.mods = mods;
    o.indexReg = IR_NO_INDEX;
    return o;
}

TEST(DisIrDump, InstructionLinesUseTheListingColumns) {
    IrInstr add = irOp(EU_FADD);
    add.dstType = IR_REG_GENERAL, add.dstReg = 3;
    add.src[0] = irReg(IR_REG_GENERAL, 1);
    add.src[1] = irReg(IR_REG_BANK_CONST, 2 << 14 | 5 << 2 | 1, 3);
    EXPECT_EQ(irLine(add), "             FADD                     R3,           R1,           -|c2[5].y|    ");
    IrInstr guarded = add;
    guarded.pred[0] = {2, 1, 0, 0};
    guarded.pred[1] = {3, 1, 1, 0};
    guarded.pred[2] = {4, 1, 0, 0};
    EXPECT_EQ(irLine(guarded).substr(0, 20), "   (!P3)(P2)(P4)FADD");
    IrInstr branch = irOp(EU_B);
    branch.targetSeq = 7, branch.delaySlot = 2;
    EXPECT_EQ(irLine(branch), "             B                        R0            Loc=7, Delayed Slot=2");
    IrInstr target = irOp(EU_NOP);
    target.finalIndex = 42;
    branch.target = &target;
    EXPECT_EQ(irLine(branch), "             B                        R0            Loc=42, Delayed Slot=2");
    IrInstr bli = irOp(EU_BLI);
    bli.delaySlot = 3;
    EXPECT_EQ(irLine(bli).substr(irLine(bli).size() - 15), "Delayed Slot=3 ");
}

TEST(DisIrDump, SuffixesOfTheInstructionFlags) {
    IrInstr add = irOp(EU_IADD);
    add.dstType = IR_REG_GENERAL, add.dstReg = 3;
    add.src[0] = irReg(IR_REG_GENERAL, 1);
    add.src[1] = irReg(IR_REG_GENERAL, 2);
    add.branchMark = IR_SIGNED | IR_CHECK;
    EXPECT_EQ(irLine(add).substr(0, 28), "             IADD_Sign_Chk  ");
    // An integer read of private memory, two components.
    IrInstr read = irOp(EU_PM_RD);
    read.suffixFlags[1] = 0x04;
    read.dstFlags = 1 << 3;
    EXPECT_EQ(irLine(read).substr(13, 12), "PM_RD_int.xy");
    // A pixel colour write from g, two components, ending the writes.
    IrInstr emit = irOp(EU_EMIT);
    emit.subOp = 1u << 16;
    emit.repeat = 1;
    emit.suffixFlags[0] = 0x20;
    EXPECT_EQ(irLine(emit, 0xFFFF0400).substr(13, 14), "EMIT.2_End.gb ");
    EXPECT_EQ(irLine(emit).substr(13, 11), "EMIT.2_End ");  // not in a vertex program
}

TEST(DisIrDump, MarksOfTheRecordsAndTheirAnnotations) {
    struct Case {
        const char* what;
        IrInstr in;
        size_t from;
        std::string text;
    };
    IrInstr cc = irOp(EU_FADD), rc = irOp(EU_PM_WR), qd = irOp(EU_MOVQLN), jump = irOp(EU_JUMP);
    cc.groupFlags2 = IR_SETS_CC;
    rc.listMarks = IR_RC_MARK;
    qd.listMarks = IR_QUAD_MARK;
    IrInstr target = irOp(EU_NOP);
    target.finalIndex = 17;
    jump.listMarks = IR_LOCATION_MARK;
    jump.target = &target;
    IrInstr plain = jump;
    plain.listMarks = 0;
    IrInstr load = irOp(EU_LDU), redu = irOp(EU_GM_REDU);
    load.unitGroup = 5, load.dstFlags = 2 << 3;
    redu.subOp = 1;
    auto paired = [](uint8_t a, uint8_t b) {
        IrInstr i = irOp(EU_FMUL);
        i.groupFlags = uint8_t(IR_GROUP_PAIRED | a), i.groupFlags2 = b;
        return i;
    };
    const std::vector<Case> cases = {
        {"condition codes", cc, 13, "FADD_Svcc "},
        {"RC form of private memory", rc, 13, "PM_WR_RC.x "},
        {"quad lane operation", qd, 13, "MOVQLN.qd "},
        {"JUMP to a location", jump, 13, "JUMPR                    Loc=17"},
        {"JUMP without one", plain, 13, "JUMP                     0x00000000"},
        {"combined pair", paired(IR_GROUP_COMBINE_NEXT, IR_GROUP2_SEPARATE_PAIR), 13, "FMUL +"},
        {"separate pair", paired(0, IR_GROUP2_SEPARATE_PAIR), 13, "FMUL #"},
        {"pair through a move", paired(0, IR_GROUP2_COMBINE_MOVE_NEXT), 13, "FMUL *"},
        {"other pair", paired(0, 0), 13, "FMUL &"},
        {"unit slot and mask", load, 13, "LDU.xyz"},
        {"reduction", redu, 13, "GM_REDU_"},
    };
    for (const Case& c : cases) EXPECT_EQ(irLine(c.in).substr(c.from, c.text.size()), c.text) << c.what;
    const std::string l = irLine(load), r = irLine(redu);
    EXPECT_EQ(l.substr(l.size() - 12), "u#=5, mask=7") << l;
    EXPECT_EQ(r.substr(r.size() - 9), " redu=min") << r;
}

TEST(DisIrDump, ExtraPairsRepeatedSourcesAndVersions) {
    // An indexed destination and source name their index register and
    // selector; a relatively addressed input destination its selector.
    IrInstr mov = irOp(EU_MOV);
    mov.dstType = IR_REG_GENERAL, mov.dstReg = 4, mov.dstIndexReg = 7, mov.dstIndexSel = 2;
    mov.src[0] = irReg(IR_REG_RELATIVE, 9);
    mov.src[0].indexReg = 3, mov.src[0].indexSel = 1;
    EXPECT_EQ(irLine(mov), "             MOV                      R4, X7 2,     R[R9] X3 1,   ");
    IrInstr input = irOp(EU_MOV);
    input.dstType = IR_REG_GENERAL_INDEXED, input.dstReg = 2, input.dstIndexReg = 1, input.dstIndexSel = 6;
    input.src[0] = irReg(IR_REG_GENERAL, 1);
    input.src[0].indexReg = 5;  // not an indexed operand: no pair
    EXPECT_EQ(irLine(input), "             MOV                      R-I2, X1 6,:6,R1            ");
    // The repeated form reads source B once more.
    IrInstr add = irOp(EU_FADD);
    add.dstType = IR_REG_GENERAL, add.dstReg = 1;
    add.src[0] = irReg(IR_REG_GENERAL, 2), add.src[1] = irReg(IR_REG_GENERAL, 3);
    add.repeatFlags = 0x04;
    EXPECT_EQ(irLine(add),
              "             FADD                     R1,           R2,           R3            R3            ");
    // With numbering, registers carry their versions.
    add.repeatFlags = 0;
    add.dstVersion = 2, add.src[0].version = 1, add.src[1].version = 4;
    ScmDataStruct ds{};
    ds.versionToken = kVs40;
    char text[DIS_LINE_BYTES];
    disFormatIrInstr(&ds, &add, text, 0, 1);
    EXPECT_STREQ(text, "             FADD                     R1(2),        R2(1),        R3(4)         ");
    EXPECT_EQ(irLine(add), "             FADD                     R1,           R2,           R3            ");
}

TEST(DisIrDump, PhiLinesNameAtMostNineOperands) {
    std::vector<IrPhiOperand> ops(11);
    for (uint32_t k = 0; k < ops.size(); ++k) {
        ops[k] = IrPhiOperand{IR_REG_GENERAL, 10 + k, uint8_t(k == 1 ? 0x1 : 0x6), {0, uint16_t(k), 0, 0}, nullptr};
        if (k) ops[k - 1].next = &ops[k];
    }
    IrPhiNode phi{IR_REG_GENERAL, 10, 0x2, {9, 5, 0, 0}, ops.data(), nullptr};
    char line[DIS_LINE_BYTES];
    disFormatPhi(&phi, line);
    // Operand 1 lacks component y; the ninth of the others ends the line.
    std::string want = "             phi-function             R10(5)        ";
    const uint32_t stops[] = {66, 80, 94, 107, 120, 133, 146, 159};
    uint32_t n = 0;
    for (uint32_t k = 0; k < ops.size() && n < 9; ++k) {
        if (k == 1) continue;
        want += "R" + std::to_string(10 + k) + "(" + std::to_string(k) + ")";
        if (n < 8) want.resize(stops[n], ' ');
        ++n;
    }
    EXPECT_EQ(line, want);
    // A node without a component names no version and no operand.
    phi.flags = 0;
    disFormatPhi(&phi, line);
    EXPECT_STREQ(line, "             phi-function             R10(0)        ");
}

TEST(DisIrDump, InputInstructionsAreFollowedByTheirIr) {
    IlFixture fx(kVs40);
    IlInstr* mov = fx.op(182, rd(0, 0x1), {r(1, kY)});
    IlInstr* ret = fx.add(190);
    IrInstr a = irOp(EU_FMOV), b = irOp(EU_NOP);
    a.dstType = IR_REG_GENERAL, a.dstReg = 0;
    a.src[0] = irReg(IR_REG_GENERAL, 5);
    a.next = &b;
    mov->irLink = &a;
    ret->irLink = &b;
    std::vector<std::string> lines;
    DisLineSink sink{collect, &lines};
    disDumpIlWithIr(fx.ds(), mov, &sink);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mov r0.x, r1y");
    EXPECT_EQ(lines[1], "             FMOV                     R0,           R5            ");
}

}  // namespace

namespace {

using namespace bectest;
using namespace tokens;

std::vector<std::string> lines(const std::function<void(const DisLineSink*)>& list) {
    std::vector<std::string> out;
    DisLineSink sink{collect, &out};
    list(&sink);
    return out;
}

TEST(DisIrDump, TranslatedProgramListsEveryInstruction) {
    Translated t(
        sm4Program(sm4Version(kSm4Vertex, 4, 0),
                   join({ins(kDclTemps, {3}), ins(kMov, {sm4TempDst(0xF), 2, sm4Imm4(), 1, 2, 3, 4}),
                         ins(kAdd, {sm4TempDst(0x5), 0, sm4TempSrc(0x39), 1, sm4TempSrc(), 2}), ins(kRet, {})})));
    ASSERT_EQ(t.status, SCM_OK);
    ScmDataStruct* ds = t.ds.get();
    ASSERT_EQ(prgFormBlocks(ds, 0, 0), SCM_OK);
    const std::vector<std::string> ir = {
        "             MOVIMM                   R8,           0x00000001",
        "             MOVIMM                   R9,           0x00000002",
        "             MOVIMM                   R10,          0x00000003",
        "             MOVIMM                   R11,          0x00000004",
        "             FADD                     R0,           R5,           R8            ",
        "             FADD                     R2,           R7,           R10           ",
        "             JUMP                     0x00000000"};
    EXPECT_EQ(lines([&](const DisLineSink* s) { disDumpIrFunctionBlocks(ds, 0, 1, s); }), ir);
    // The function dump numbers the registers (no versions outside constant
    // folding) and lists the phi nodes of every block first, block 1's last.
    IrPhiOperand op{IR_REG_GENERAL, 8, 0x1, {3, 0, 0, 0}, nullptr};
    IrPhiNode entry{IR_REG_GENERAL, 8, 0x1, {4, 0, 0, 0}, &op, nullptr};
    IrPhiNode exit{IR_REG_GENERAL, 0, 0x1, {2, 0, 0, 0}, nullptr, nullptr};
    ds->program->functions[0].blocks[2].phiList = &entry;
    ds->program->functions[0].blocks[1].phiList = &exit;
    const std::vector<std::string> numbered = lines([&](const DisLineSink* s) { disDumpIrFunction(ds, 0, 1, s); });
    ds->program->functions[0].blocks[2].phiList = ds->program->functions[0].blocks[1].phiList = nullptr;
    ASSERT_EQ(numbered.size(), ir.size() + 2);
    EXPECT_EQ(numbered[0], "             phi-function             R8(4)         R8(3)         ");
    EXPECT_EQ(numbered[1], "             MOVIMM                   R8(0),        0x00000001");
    EXPECT_EQ(numbered[5], "             FADD                     R0(0),        R5(0),        R8(0)         ");
    EXPECT_EQ(numbered.back(), "             phi-function             R0(2)         ");
    std::vector<std::string> both = {"dcl_temps 3", "mov r2, vec4(0x00000001, 0x00000002, 0x00000003, 0x00000004)"};
    both.insert(both.end(), ir.begin(), ir.begin() + 4);
    both.push_back("add r0.xz, r1.yzwx, r2");
    both.insert(both.end(), ir.begin() + 4, ir.begin() + 6);
    both.push_back("ret");
    both.push_back(ir.back());
    EXPECT_EQ(lines([&](const DisLineSink* s) { EXPECT_EQ(disDumpIlAndIr(ds, s), 1u); }), both);
    // A function or block that does not exist lists nothing.
    EXPECT_TRUE(lines([&](const DisLineSink* s) { disDumpIrFunction(ds, 5, 1, s); }).empty());
    EXPECT_TRUE(lines([&](const DisLineSink* s) { disDumpIrBlock(ds, 0, 1u << 20, 1, s); }).empty());
}

}  // namespace
