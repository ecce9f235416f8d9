// ARB programs on the GL driver's road: the ARB compiler library, loaded and
// called through its exports, writes the token stream and the input table;
// the stream goes to the back end with the request shape of the GL driver's
// stage constructors. The stream is read and translated into the expected IR,
// and the back end's input slots agree with the compiler's input table.
#include "platform/testsupport/build_paths.h"
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "arbcompiler/arb_compile_fixture.h"
#include "df_checks.h"
#include "df_text.h"
#include "eu_listing_check.h"
#include "eu_roundtrip.h"
#include "ir_text.h"
#include "parse_fixture.h"
#include "translate_fixture.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;

const arbtest::ArbLibrary& arbLibrary() {
    static arbtest::ArbLibrary l(std::string(VANTA_LIB_DIR) + "/libtoviarb_compiler.so");
    return l;
}

arbtest::Compiled compileArb(bool vertex, const char* text) {
    arbtest::Compiled c = arbtest::compileText(arbLibrary(), vertex, text);
    EXPECT_EQ(c.result, 0u) << c.errorText;
    return c;
}

// Request flags of the GL driver's vertex constructor: feeds the rasterizer
// (bit 8), allotment 1024 (bits 14-24); the fragment constructor passes 0.
constexpr uint32_t kVertexRequestFlags = 1u << 8 | 1024u << 14;

// A transform through the model-view-projection rows and the colour passed on.
const char kTransform[] =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "ATTRIB pos = vertex.position;\n"
    "DP4 result.position.x, mvp[0], pos;\n"
    "DP4 result.position.y, mvp[1], pos;\n"
    "DP4 result.position.z, mvp[2], pos;\n"
    "DP4 result.position.w, mvp[3], pos;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

// What the compiler rewrites on its way: the address-register load from an
// attribute (kept in a temporary), a relative parameter read, SUB as ADD of a
// negated source, DPH, and two parameters in one instruction (one moved
// through a temporary first).
const char kLegalised[] =
    "!!ARBvp1.0\n"
    "ADDRESS a;\n"
    "PARAM arr[4] = { program.env[0..3] };\n"
    "PARAM k = program.local[0];\n"
    "TEMP r;\n"
    "ARL a.x, vertex.normal.x;\n"
    "ADD r, arr[a.x + 1], vertex.position;\n"
    "SUB r, r, k;\n"
    "DPH result.position, r, arr[0];\n"
    "ADD r, k, arr[2];\n"
    "MOV result.color, r;\n"
    "END\n";

// Arithmetic on the interpolated colour and texture coordinate with two
// literal parameters (one moved through a temporary by the compiler).
const char kArithmetic[] =
    "!!ARBfp1.0\n"
    "PARAM scale = {0.5, 0.25, 2.0, 1.0};\n"
    "PARAM bias = {0.125, 0.0, 0.0, 0.0};\n"
    "TEMP t;\n"
    "MUL t, fragment.texcoord[0], fragment.color;\n"
    "MAD t, t, scale, bias;\n"
    "MOV result.color, t;\n"
    "END\n";

// Outputs beside position and colour: fog, point size, a texture coordinate.
const char kOutputs[] =
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.fogcoord.x, vertex.position.z;\n"
    "MOV result.texcoord[1], vertex.texcoord[0];\n"
    "MOV result.pointsize.x, vertex.position.w;\n"
    "END\n";

// The fragment position and fog beside a texture coordinate.
const char kPositionAndFog[] =
    "!!ARBfp1.0\n"
    "TEMP t;\n"
    "ADD t, fragment.position, fragment.fogcoord.x;\n"
    "MUL result.color, t, fragment.texcoord[1];\n"
    "END\n";

// The same arithmetic with a texture sample in front.
const char kSampled[] =
    "!!ARBfp1.0\n"
    "PARAM scale = {0.5, 0.25, 2.0, 1.0};\n"
    "PARAM bias = {0.125, 0.0, 0.0, 0.0};\n"
    "TEMP t;\n"
    "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL t, t, fragment.color;\n"
    "MAD t, t, scale, bias;\n"
    "MOV result.color, t;\n"
    "END\n";

// Every vertex instruction beside the arithmetic above: the exponentials and
// logarithms (EXP and LOG in their four-component forms), powers and
// lighting, reciprocals, DST, XPD and the set-on-compare pair.
const char kVertexFunctions[] =
    "!!ARBvp1.0\n"
    "PARAM k = program.local[0];\n"
    "TEMP a, b, c;\n"
    "ATTRIB n = vertex.normal;\n"
    "EXP a, vertex.position.x;\n"
    "LOG b, vertex.position.y;\n"
    "EX2 c.x, a.y;\n"
    "LG2 c.y, b.z;\n"
    "POW c.z, a.x, k.w;\n"
    "LIT a, n;\n"
    "RCP b.x, c.z;\n"
    "RSQ b.y, c.x;\n"
    "DST c, a, b;\n"
    "XPD b.xyz, n, k;\n"
    "SLT a, b, c;\n"
    "SGE b, c, a;\n"
    "ADD a, a, b;\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, a;\n"
    "END\n";

// Every fragment instruction beside the arithmetic and TEX above: sines and
// cosines, projected and biased samples, kills, selects and interpolation,
// powers and lighting.
const char kFragmentFunctions[] =
    "!!ARBfp1.0\n"
    "PARAM k = program.local[0];\n"
    "TEMP a, b, c;\n"
    "SIN a.x, fragment.texcoord[0].x;\n"
    "COS a.y, fragment.texcoord[0].y;\n"
    "SCS b.xy, fragment.texcoord[0].z;\n"
    "TXP c, fragment.texcoord[0], texture[0], 2D;\n"
    "TXB a.zw, fragment.texcoord[1], texture[1], 2D;\n"
    "KIL c;\n"
    "CMP b, a, c, k;\n"
    "LRP a, k.x, b, c;\n"
    "POW c.x, a.x, k.y;\n"
    "LIT b, a;\n"
    "EX2 c.y, b.x;\n"
    "LG2 c.z, b.y;\n"
    "MAD result.color, a, b, c;\n"
    "END\n";

// A rectangle texture: texel coordinates, which the back end divides by the
// size the driver keeps in float constant 304 + unit.
const char kRectangle[] =
    "!!ARBfp1.0\n"
    "TEMP t;\n"
    "TEX t, fragment.texcoord[0], texture[1], RECT;\n"
    "MOV result.color, t;\n"
    "END\n";

// Input register i of a vertex program is the attribute of the compiler's
// input word i; the back end's input slot i carries its usage and index.
void expectInputsAgree(const arbtest::Compiled& c, const ScmDataStruct& ds) {
    for (size_t i = 0; i < c.inputs.size(); ++i)
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "input " << i << " component " << k);
            const ScmSlotEntry& e = ds.inputSlots.slots[i][k];
            EXPECT_EQ(e.flags & 0x08, 0x08);
            EXPECT_EQ(e.semantic, c.inputs[i] & 0xF);
            EXPECT_EQ(e.semanticIndex, (c.inputs[i] >> 16) & 0xF);
        }
}

// The constant registers the driver loads from the compiler's bindings:
// first register and count of each.
std::vector<std::pair<uint32_t, uint32_t>> boundRegisters(const arbtest::Compiled& c) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ArbParamBinding& b : c.bindings) out.emplace_back(b.firstRegister, b.registerCount);
    return out;
}

// The used components of a slot and their semantic code and index.
void expectSlot(const ScmSlotTable& table, uint32_t slot, uint32_t used, uint32_t semantic, uint32_t index) {
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "slot " << slot << " component " << k);
        const ScmSlotEntry& e = table.slots[slot][k];
        EXPECT_EQ(e.flags & SCM_SLOT_USED, (used >> k) & 1);
        if (!(used >> k & 1)) continue;
        EXPECT_EQ(e.semantic, semantic);
        EXPECT_EQ(e.semanticIndex, index);
    }
}

// The IR of a vertex program with two input registers: their loads, then `body`.
std::vector<std::string> afterLoads(std::vector<std::string> body) {
    std::vector<std::string> ir;
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            ir.push_back("ILD i" + std::to_string(r) + "." + "xyzw"[k] + " a" + std::to_string(4 * r + k));
    ir.insert(ir.end(), body.begin(), body.end());
    return ir;
}

// Compiles the program, translates its stream with the job flags of the
// driver's constructor for the stage, checks the IR and hands the
// translation to `more`.
template <class More>
void expectIr(bool vertex, const char* text, const std::vector<std::string>& ir, More more) {
    const arbtest::Compiled c = compileArb(vertex, text);
    Translated t(c.code, {}, 0, scmJobFlagsFromRequest(vertex ? kVertexRequestFlags : 0));
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(irTexts(t.ir(), t.ds.get()), ir);
    if (vertex) expectInputsAgree(c, *t.ds);
    more(c, t);
}

TEST(ArbPrograms, VertexProgramsBecomeTheExpectedIr) {
    // mvp rows in c1..c4 (c0 is the compiler's own literal); "c4" is c1.x.
    expectIr(
        true, kTransform,
        afterLoads({
            "FMUL o0.x c4 i0.x",       "FMAD o0.x c5 i0.y o0.x",  "FMAD o0.x c6 i0.z o0.x",  "FMAD o0.x c7 i0.w o0.x",
            "FMUL t0.x c8 i0.x",       "FMAD t0.x c9 i0.y t0.x",  "FMAD t0.x c10 i0.z t0.x", "FMAD t0.x c11 i0.w t0.x",
            "MOV o0.y t0.x",           "FMUL t1.x c12 i0.x",      "FMAD t1.x c13 i0.y t1.x", "FMAD t1.x c14 i0.z t1.x",
            "FMAD t1.x c15 i0.w t1.x", "MOV o0.z t1.x",           "FMUL t2.x c16 i0.x",      "FMAD t2.x c17 i0.y t2.x",
            "FMAD t2.x c18 i0.z t2.x", "FMAD t2.x c19 i0.w t2.x", "MOV o0.w t2.x",           "MOV o3.x i1.x",
            "MOV o3.y i1.y",           "MOV o3.z i1.z",           "MOV o3.w i1.w",           "EMIT o0.x ?p2048.x",
            "EMIT_End o3.x ?p2048.x",
        }),
        [](const arbtest::Compiled& c, const Translated& t) {
            EXPECT_EQ(c.inputs, (std::vector<uint32_t>{0x00, 0x0A}));  // position, colour 0
            EXPECT_EQ(boundRegisters(c), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}}));
            expectSlot(t.ds->outputSlots, 0, 0xF, 0, 0);   // position
            expectSlot(t.ds->outputSlots, 3, 0xF, 10, 0);  // front primary colour
            for (IrInstr* i : t.ir()) {
                if (i->opcode == EU_EMIT) {
                    EXPECT_EQ(i->repeat, 3u);  // whole slots
                }
                EXPECT_EQ(i->dstResultMod & 1, 0u);  // colours keep their values
            }
        });
    // arr in c1..c4 (read relatively: placed in order), k in c5; r is r0,
    // the address source's copy r1, the compiler's temporary r2.
    expectIr(true, kLegalised,
             afterLoads({
                 // ARL a.x after the copy of its source, rounded down
                 "MOV r1.x i1.x",
                 "FPTFX r12136.x i1.x #0xc7c0",
                 // arr[a.x + 1] = c[a0.x + 2]
                 "IADDI t0.x r12136.x #0x2",
                 "IADDI t0.y r12136.x #0x2",
                 "IADDI t0.z r12136.x #0x2",
                 "IADDI t0.w r12136.x #0x2",
                 "FADD r0.x cr[t0.x] i0.x",
                 "FADD r0.y cr[t0.y] i0.y",
                 "FADD r0.z cr[t0.z] i0.z",
                 "FADD r0.w cr[t0.w] i0.w",
                 // SUB r, r, k
                 "FADD r0.x r0.x -c20",
                 "FADD r0.y r0.y -c21",
                 "FADD r0.z r0.z -c22",
                 "FADD r0.w r0.w -c23",
                 // DPH: dp3 with c1 into a temporary, then + c1.w
                 "FMUL t1.x r0.x c4",
                 "FMAD t1.x r0.y c5 t1.x",
                 "FMAD t1.x r0.z c6 t1.x",
                 "MOV t1.y t1.x",
                 "MOV t1.z t1.x",
                 "MOV t1.w t1.x",
                 "FADD o0.x t1.x c7",
                 "FADD o0.y t1.y c7",
                 "FADD o0.z t1.z c7",
                 "FADD o0.w t1.w c7",
                 // ADD r, k, arr[2] with arr[2] moved first
                 "MOV r2.x c12",
                 "MOV r2.y c13",
                 "MOV r2.z c14",
                 "MOV r2.w c15",
                 "FADD r0.x c20 r2.x",
                 "FADD r0.y c21 r2.y",
                 "FADD r0.z c22 r2.z",
                 "FADD r0.w c23 r2.w",
                 "MOV o3.x r0.x",
                 "MOV o3.y r0.y",
                 "MOV o3.z r0.z",
                 "MOV o3.w r0.w",
                 "EMIT o0.x ?p2048.x",
                 "EMIT_End o3.x ?p2048.x",
             }),
             [](const arbtest::Compiled& c, const Translated&) {
                 EXPECT_EQ(c.inputs, (std::vector<uint32_t>{0x00, 0x03}));  // position, normal
                 EXPECT_EQ(boundRegisters(c), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {5, 1}}));
             });
    // Fog (generic output 0), point size (o2), texture coordinate 1 (o6).
    expectIr(true, kOutputs,
             afterLoads({
                 "MOV o0.x i0.x",
                 "MOV o0.y i0.y",
                 "MOV o0.z i0.z",
                 "MOV o0.w i0.w",
                 "MOV o16.x i0.z",
                 "MOV o6.x i1.x",
                 "MOV o6.y i1.y",
                 "MOV o6.z i1.z",
                 "MOV o6.w i1.w",
                 "MOV o2.x i0.w",
                 "EMIT o0.x ?p2048.x",
                 // The point size clamped to the client's range in constant
                 // register 384 (printed as bank 24, register 0), which lies
                 // past the program's constant groups.
                 "MOV t0.x c393216",
                 "MOV t0.y c393217",
                 "FMAX o2.x o2.x t0.x",
                 "FMIN o2.x o2.x t0.y",
                 "EMIT o2.x ?p2048.x",
                 "EMIT o6.x ?p2048.x",
                 "EMIT_End o16.x ?p2048.x",
             }),
             [](const arbtest::Compiled& c, const Translated& t) {
                 EXPECT_EQ(c.inputs, (std::vector<uint32_t>{0x00, 0x05}));  // position, texture coordinate 0
                 EXPECT_EQ(c.outMasks, (std::vector<uint32_t>{0, 0xF, 0, 0, 0, 0, 0, 0}));
                 expectSlot(t.ds->outputSlots, 2, 0x1, 4, 0);   // point size
                 expectSlot(t.ds->outputSlots, 6, 0xF, 5, 1);   // texture coordinate 1
                 expectSlot(t.ds->outputSlots, 16, 0x1, 6, 0);  // fog: the fragment side's generic input 0
             });
}

TEST(ArbPrograms, ArithmeticFragmentProgramsBecomeTheExpectedIr) {
    // v0 (colour) in input slot 0, t0 in slot 2; the literals read as
    // immediates, scale through the compiler's temporary r1.
    expectIr(false, kArithmetic,
             {
                 // 1 / w: slot 48 for the texture coordinate, slot 50 for the colour
                 "ILD i48.w a195",
                 "RCP t0.x i48.w",
                 "ILD i50.w a203",
                 "RCP t1.x i50.w",
                 "ILD i0.x a0",
                 "FMUL i0.x i0.x t1.x",
                 "ILD i0.y a1",
                 "FMUL i0.y i0.y t1.x",
                 "ILD i0.z a2",
                 "FMUL i0.z i0.z t1.x",
                 "ILD i0.w a3",
                 "FMUL i0.w i0.w t1.x",
                 "ILD i2.x a8",
                 "FMUL i2.x i2.x t0.x",
                 "ILD i2.y a9",
                 "FMUL i2.y i2.y t0.x",
                 "ILD i2.z a10",
                 "FMUL i2.z i2.z t0.x",
                 "ILD i2.w a11",
                 "FMUL i2.w i2.w t0.x",
                 "FMUL r0.x i2.x i0.x",
                 "FMUL r0.y i2.y i0.y",
                 "FMUL r0.z i2.z i0.z",
                 "FMUL r0.w i2.w i0.w",
                 "MOVIMM r1.x #0x3f000000",
                 "MOVIMM r1.y #0x3e800000",
                 "MOVIMM r1.z #0x40000000",
                 "MOVIMM r1.w #0x3f800000",
                 "FMAD r0.x r0.x r1.x #0x3e000000",
                 "FMAD r0.y r0.y r1.y #0x0",
                 "FMAD r0.z r0.z r1.z #0x0",
                 "FMAD r0.w r0.w r1.w #0x0",
                 "MOV o0.x r0.x",
                 "MOV o0.y r0.y",
                 "MOV o0.z r0.z",
                 "MOV o0.w r0.w",
                 "EMITALPHA o0.w ?p2048.x",
                 "EMITCLR_End o0.x ?p2048.x",
             },
             [](const arbtest::Compiled& c, const Translated& t) {
                 EXPECT_EQ(c.inputs, (std::vector<uint32_t>{0x05, 0x0A}));
                 EXPECT_EQ(c.texCoordSetMask, 1u);
                 expectSlot(t.ds->inputSlots, 0, 0xF, 10, 0);  // colour
                 expectSlot(t.ds->inputSlots, 2, 0xF, 5, 0);   // texture coordinate 0
                 expectSlot(t.ds->outputSlots, 0, 0xF, 10, 0);
             });
    // Position in slot 10, fog in generic input slot 14, t1 in slot 3. The
    // w of the position gives the 1 / w of the others: its load comes first,
    // ahead of the texture coordinate's lower slot.
    expectIr(false, kPositionAndFog,
             {
                 "ILD i10.w a43",
                 "RCP t0.x i10.w",
                 "ILD i3.x a12",
                 "FMUL i3.x i3.x t0.x",
                 "ILD i3.y a13",
                 "FMUL i3.y i3.y t0.x",
                 "ILD i3.z a14",
                 "FMUL i3.z i3.z t0.x",
                 "ILD i3.w a15",
                 "FMUL i3.w i3.w t0.x",
                 "ILD i10.x a40",
                 "ILD i10.y a41",
                 "ILD i10.z a42",
                 "ILD i14.x a56",
                 "FMUL i14.x i14.x t0.x",
                 "ILD i14.y a57",
                 "ILD i14.z a58",
                 "ILD i14.w a59",
                 "FADD r0.x i10.x i14.x",
                 "FADD r0.y i10.y i14.x",
                 "FADD r0.z i10.z i14.x",
                 "FADD r0.w i10.w i14.x",
                 "FMUL o0.x r0.x i3.x",
                 "FMUL o0.y r0.y i3.y",
                 "FMUL o0.z r0.z i3.z",
                 "FMUL o0.w r0.w i3.w",
                 "EMITALPHA o0.w ?p2048.x",
                 "EMITCLR_End o0.x ?p2048.x",
             },
             [](const arbtest::Compiled&, const Translated& t) {
                 expectSlot(t.ds->inputSlots, 3, 0xF, 5, 1);  // texture coordinate 1
                 // The position; its w became the source of 1 / w.
                 for (uint32_t k = 0; k < 4; ++k) {
                     EXPECT_EQ(t.ds->inputSlots.slots[10][k].flags & SCM_SLOT_USED, 1);
                     EXPECT_EQ(t.ds->inputSlots.slots[10][k].semantic, k < 3 ? 0u : 32u);
                 }
                 expectSlot(t.ds->inputSlots, 14, 0x1, 6, 0);  // fog: the vertex side's generic output 0
             });
}

TEST(ArbPrograms, SampledFragmentProgramBecomesOneSample) {
    const arbtest::Compiled c = compileArb(false, kSampled);
    {
        // The stream reads: declarations of colour, t0 and sampler 0 (2D).
        Parsed p(c.code);
        ASSERT_EQ(p.status, SCM_OK);
        EXPECT_EQ(p.opcodes(), (std::vector<uint32_t>{81, 81, 81, 81, 31, 31, 31, 66, 5, 1, 4, 1}));
        EXPECT_EQ(p.ds->program->samplerTypes[0], 2u);
    }
    EXPECT_EQ(outstanding(), 0u);
    {
        Translated t(c.code);
        EXPECT_EQ(t.status, SCM_OK);
        // The program's own instructions after the input loads.
        std::vector<IrInstr*> body;
        for (IrInstr* i : t.ir())
            if (i->opcode != EU_ILD && !(i->opcode == EU_FMUL && i->dstReg >= ILT_INPUT_BASE) && i->opcode != EU_RCP)
                body.push_back(i);
        const std::vector<std::string> ir = {
            "SAMP r0.x i2.x void void",  // TEX t, texcoord[0] (in place: xyzw, a 2D sampler reads x, y), texture 0
            "FMUL r0.x r0.x i0.x",       // MUL t, t, fragment.color
            "FMUL r0.y r0.y i0.y",
            "FMUL r0.z r0.z i0.z",
            "FMUL r0.w r0.w i0.w",
            "MOVIMM r1.x #0x3f000000",  // scale
            "MOVIMM r1.y #0x3e800000",
            "MOVIMM r1.z #0x40000000",
            "MOVIMM r1.w #0x3f800000",
            "FMAD r0.x r0.x r1.x #0x3e000000",  // MAD t, t, scale, bias
            "FMAD r0.y r0.y r1.y #0x0",
            "FMAD r0.z r0.z r1.z #0x0",
            "FMAD r0.w r0.w r1.w #0x0",
            "MOV o0.x r0.x",  // result.color
            "MOV o0.y r0.y",
            "MOV o0.z r0.z",
            "MOV o0.w r0.w",
            "EMITALPHA o0.w ?p2048.x",
            "EMITCLR_End o0.x ?p2048.x",
        };
        EXPECT_EQ(irTexts(body, t.ds.get()), ir);
        const IrInstr* samp = body[0];
        EXPECT_EQ(samp->samplerSlotWord, 0x000Fu);  // channels xyzw, texture 0, sampler 0
        EXPECT_EQ(samp->sampleFlags >> 4, 1u);      // two parameters: s, t
        EXPECT_EQ(irOperandCount(samp->src[0]), 2u);
        EXPECT_EQ(samp->repeat, 3u);               // four result components
        EXPECT_EQ(t.ds->resourceMask[0] & 1, 1u);  // texture 0 read
    }
    EXPECT_EQ(outstanding(), 0u);
}

// The two programs of every other instruction reach the back end as the
// opcodes of their forms, and translate.
TEST(ArbPrograms, EveryInstructionReachesTheBackEnd) {
    struct Row {
        const char* name;
        bool vertex;
        const char* text;
        std::vector<uint32_t> opcodes;
    };
    const Row rows[] = {
        // def, dcl x2, expp (EXP), logp (LOG), exp (EX2), log (LG2), pow, lit
        // (driver form), rcp, rsq, dst, crs (XPD), slt (driver form), sge, add,
        // the two output moves
        {"vertex", true, kVertexFunctions, {81, 31, 31, 78, 79, 14, 15, 32, 109, 6, 7, 17, 33, 107, 13, 2, 1, 1}},
        // def x4, dcl x4, sin and cos (each after a move of its scalar), sincos
        // (SCS, with the series constants), tex (TXP and TXB: projective and
        // biased forms), a move and texkill, cmp, lrp, pow, lit, exp,
        // log, mad into a temporary and the colour's move
        {"fragment", false, kFragmentFunctions, {81, 81, 81, 81, 31, 31, 31, 31,  1,  105, 1, 106, 37,
                                                 66, 66, 1,  65, 88, 18, 32, 109, 14, 15,  4, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const arbtest::Compiled c = compileArb(r.vertex, r.text);
        {
            Parsed p(c.code);
            ASSERT_EQ(p.status, SCM_OK);
            EXPECT_EQ(p.opcodes(), r.opcodes);
        }
        {
            Translated t(c.code, {}, 0, scmJobFlagsFromRequest(r.vertex ? kVertexRequestFlags : 0));
            EXPECT_EQ(t.status, SCM_OK);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// The rectangle sample divides the coordinates by the size of its unit.
TEST(ArbPrograms, RectangleTextureCoordinatesAreDividedByTheSize) {
    const arbtest::Compiled c = compileArb(false, kRectangle);
    {
        Translated t(c.code);
        ASSERT_EQ(t.status, SCM_OK);
        EXPECT_EQ(t.ds->program->samplerTypes[1], 5u);  // rectangle
        // Constant 304 + 1 (buffer 19, register 1), x and y, read through
        // their addresses in the constant file (past the direct range).
        std::vector<std::string> loads;
        for (IrInstr* i : t.ir())
            if (i->opcode == EU_MOVIMM || (i->opcode == EU_MOV && i->src[0].opType == IR_REG_CONST_RELATIVE))
                loads.push_back(irTexts({i}, t.ds.get())[0]);
        ASSERT_GE(loads.size(), 4u);
        loads.resize(4);
        EXPECT_EQ(loads, (std::vector<std::string>{"MOVIMM t2.x #0x4c4", "MOV t0.x C[t2.x]", "MOVIMM t2.y #0x4c5",
                                                   "MOV t0.y C[t2.y]"}));
    }
    EXPECT_EQ(outstanding(), 0u);
}

// One compile request as the GL driver's stage constructors fill it: the
// token stream with its length in words (the compiler's byte size / 4).
struct DriverCompile {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmShaderInfo info{};
    ScmShaderDesc desc;
    ScmShaderIo io{};
    ScmCreateRequest request{};
    std::vector<uint32_t> words;

    DriverCompile(const std::vector<uint32_t>& code, uint32_t flags) : words(code) {
        generousLimits(client);
        std::memset(&desc, 0xA5, sizeof desc);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        const uint32_t codeSize = uint32_t(words.size() * sizeof(uint32_t));  // as the compiler reports it
        io = ScmShaderIo{words.data(), codeSize / 4, &info, ds.get(), 0};
        request = ScmCreateRequest{&client, flags, &io, 0, &desc};
    }
    bool descUntouched() const {
        ScmShaderDesc sentinel;
        std::memset(&sentinel, 0xA5, sizeof sentinel);
        return std::memcmp(&desc, &sentinel, sizeof desc) == 0;
    }
};

TEST(ArbPrograms, DriverRequestsGiveBackEverything) {
    struct Row {
        const char* name;
        bool vertex;
        const char* text;
    };
    for (const Row& r :
         {Row{"transform", true, kTransform}, Row{"legalised", true, kLegalised}, Row{"outputs", true, kOutputs},
          Row{"arithmetic", false, kArithmetic}, Row{"position and fog", false, kPositionAndFog},
          Row{"sampled", false, kSampled}, Row{"vertex functions", true, kVertexFunctions},
          Row{"fragment functions", false, kFragmentFunctions}, Row{"rectangle", false, kRectangle}}) {
        SCOPED_TRACE(r.name);
        const arbtest::Compiled c = compileArb(r.vertex, r.text);
        resetAllocLog();
        {
            DriverCompile d(c.code, r.vertex ? kVertexRequestFlags : 0);
            const uint32_t result = scmCreateShaderObject(&d.request);
            // The compile's context lived on the entry's stack: the data
            // struct keeps no pointer to it.
            EXPECT_EQ(d.ds->context, nullptr);
            // Whatever the later stages make of it, a refusal leaves the
            // description as it was; the release gives back the rest.
            if (!result) {
                EXPECT_TRUE(d.descUntouched());
            }
            ScmReleaseRequest release{&d.client, result ? &d.desc : nullptr, d.ds.get(), &d.info};
            scmDeleteShaderInfo(&release);
            scmDeleteInstanceInfo(&release);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// The data-flow tables of ARB programs after the steps before scheduling
// keep the invariants allocation relies on, and allocation places them.
TEST(ArbPrograms, DataFlowTablesBeforeScheduling) {
    struct Row {
        bool vertex;
        const char* text;
        const char* golden;  // the golden file of its class-0 tables
    };
    const Row rows[] = {
        {true, kTransform, "df_arb_transform"}, {true, kLegalised, nullptr}, {false, kArithmetic, "df_arb_arithmetic"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const arbtest::Compiled c = compileArb(row.vertex, row.text);
        Translated t(c.code, {}, 0, scmJobFlagsFromRequest(row.vertex ? kVertexRequestFlags : 0));
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(stepsBeforeScheduling(t.ds.get()), SCM_OK);
        if (row.golden) expectGoldenFile(row.golden, dfGoldenText(t.ds.get()));
        expectTableInvariants(t.ds.get());
        expectAllocated(t.ds.get());
    }
}

// Every ARB program but the sampled one compiles to EU code, as the GL
// driver asks for it (explicit waits, no post-pass): its code words unpack
// and pack back unchanged.
struct ArbEncoded {
    DriverCompile d;
    uint32_t result;
    // By default the encoder's code: explicit waits, no final-code pass.
    ArbEncoded(const arbtest::Compiled& c, bool vertex, uint32_t hwDependencyCheck = 1, uint32_t issueDelays = 0)
        : d(c.code, vertex ? kVertexRequestFlags : 0) {
        d.client.optionValues[5] = hwDependencyCheck;
        d.client.optionValues[12] = issueDelays;
        result = scmCreateShaderObject(&d.request);
    }
    ~ArbEncoded() {
        ScmReleaseRequest release{&d.client, result ? &d.desc : nullptr, d.ds.get(), &d.info};
        scmDeleteShaderInfo(&release);
        scmDeleteInstanceInfo(&release);
    }
    uint32_t codeWords() const { return d.info.codeSize / 16; }
    const uint64_t* code() const { return static_cast<const uint64_t*>(d.info.code); }
    bool roundTrips() {
        ScmContext ctx{};
        scmInitContext(&d.client, &ctx);
        d.ds->context = &ctx;
        const bool ok = euCodeRoundTrips(d.ds.get(), d.info.code, codeWords());
        d.ds->context = nullptr;
        return ok;
    }
};

TEST(ArbPrograms, CompileToCodeThatRoundTrips) {
    struct Row {
        const char* name;
        bool vertex;
        const char* text;
    };
    for (const Row& r :
         {Row{"transform", true, kTransform}, Row{"legalised", true, kLegalised}, Row{"outputs", true, kOutputs},
          Row{"arithmetic", false, kArithmetic}, Row{"position and fog", false, kPositionAndFog},
          Row{"sampled", false, kSampled}, Row{"vertex functions", true, kVertexFunctions},
          Row{"fragment functions", false, kFragmentFunctions}, Row{"rectangle", false, kRectangle}}) {
        SCOPED_TRACE(r.name);
        const arbtest::Compiled c = compileArb(r.vertex, r.text);
        resetAllocLog();
        {
            ArbEncoded e(c, r.vertex);
            ASSERT_EQ(e.result, 1u);
            EXPECT_GT(e.codeWords(), 0u);
            EXPECT_TRUE(e.roundTrips());
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// Every word of the programs' code, as the encoder makes it and after the
// final-code pass with the GL driver's defaults, lists as a line that gives
// back the word's mnemonic and registers.
TEST(ArbPrograms, EveryWordLists) {
    struct Row {
        const char* name;
        bool vertex;
        const char* text;
    };
    for (const Row& r :
         {Row{"transform", true, kTransform}, Row{"legalised", true, kLegalised}, Row{"outputs", true, kOutputs},
          Row{"arithmetic", false, kArithmetic}, Row{"position and fog", false, kPositionAndFog},
          Row{"sampled", false, kSampled}, Row{"vertex functions", true, kVertexFunctions},
          Row{"fragment functions", false, kFragmentFunctions}, Row{"rectangle", false, kRectangle}}) {
        SCOPED_TRACE(r.name);
        const arbtest::Compiled c = compileArb(r.vertex, r.text);
        for (const uint32_t defaults : {0u, 1u}) {
            ArbEncoded e(c, r.vertex, defaults ? 0 : 1, defaults);
            ASSERT_EQ(e.result, 1u);
            ScmContext ctx{};
            scmInitContext(&e.d.client, &ctx);
            e.d.ds->context = &ctx;
            expectListingMatchesCode(e.d.ds.get(), e.d.info.code, e.codeWords());
            e.d.ds->context = nullptr;
        }
    }
}

// The code words of one vertex and one fragment program, read field by field
// as the comments of the stream goldens in eu_end_to_end_test.cpp.
TEST(ArbPrograms, GoldenCodeWords) {
    struct Row {
        const char* name;
        bool vertex;
        const char* text;
        std::vector<std::array<uint64_t, 2>> words;
    };
    const Row rows[] = {
        // four DP4 of the position with the matrix rows (c4-c19) into r8-r11,
        // the colour as it is into r0-r3
        {"transform",
         true,
         kTransform,
         {
             {0x0000080300000804ull, 0x0000000000000000ull},  // FMUL r8 <- c4, r0
             {0x0000087000801805ull, 0x0000000000000000ull},  // FMAD r8 <- c5, r1, r8
             {0x0000087000802806ull, 0x0000000000000000ull},  // FMAD r8 <- c6, r2, r8
             {0x0000087000803807ull, 0x0000000000000000ull},  // FMAD r8 <- c7, r3, r8
             {0x0000090300000808ull, 0x0000000000000000ull},  // FMUL r9 <- c8, r0
             {0x00000a7000901809ull, 0x0000000000000000ull},  // FMAD r10 <- c9, r1, r9
             {0x0000097000a0280aull, 0x0000000000000000ull},  // FMAD r9 <- c10, r2, r10
             {0x000009700090380bull, 0x0000000000000000ull},  // FMAD r9 <- c11, r3, r9
             {0x00000a030000080cull, 0x0000000000000000ull},  // FMUL r10 <- c12, r0
             {0x00000b7000a0180dull, 0x0000000000000000ull},  // FMAD r11 <- c13, r1, r10
             {0x00000a7000b0280eull, 0x0000000000000000ull},  // FMAD r10 <- c14, r2, r11
             {0x00000a7000a0380full, 0x0000000000000000ull},  // FMAD r10 <- c15, r3, r10
             {0x00000b0300000810ull, 0x0000000000000000ull},  // FMUL r11 <- c16, r0
             {0x0000007000b01811ull, 0x0000000000000000ull},  // FMAD r0 <- c17, r1, r11
             {0x0000017000002812ull, 0x0000000000000000ull},  // FMAD r1 <- c18, r2, r0
             {0x00000b7000103813ull, 0x8000005300000004ull},  // FMAD r11 <- c19, r3, r1 + MOVC r0 <- r4 (CM)
             {0x0000015200000005ull, 0x0000000000000000ull},  // MOV r1 <- r5
             {0x0000025200000006ull, 0x0000000000000000ull},  // MOV r2 <- r6
             {0x0000035200000007ull, 0x0000000000000000ull},  // MOV r3 <- r7
             {0x0000000000000000ull, 0x070e00e400000008ull},  // EMIT slot 0 <- r8 rpt 3 ?p215
             {0x0000000000000000ull, 0x074e03e400000000ull},  // EMIT slot 3 <- r0 end rpt 3 ?p215
             {0x0000000000000000ull, 0x000000fc00000000ull},  // JUMP 0
         }},
        // 1/w of the two interpolated inputs (with their waits), the products,
        // the literal scale built by paired immediate moves, MAD with the bias
        // (0.125 and 0 as predefined constants), the colour into r0-r3
        {"arithmetic",
         false,
         kArithmetic,
         {
             {0x0000000000000000ull, 0x004008f00000000full},  // RCP r8 <- r15 long-latency
             {0x0000000000000000ull, 0x000000fd00004000ull},  // CHECK waits 0x2
             {0x0000000000000000ull, 0x004009f00000000bull},  // RCP r9 <- r11 long-latency
             {0x0000000000000000ull, 0x000000fd00004000ull},  // CHECK waits 0x2
             {0x0000000300009000ull, 0x0000000000000000ull},  // FMUL r0 <- r0, r9
             {0x0000010300009001ull, 0x0000000000000000ull},  // FMUL r1 <- r1, r9
             {0x0000020300009002ull, 0x0000000000000000ull},  // FMUL r2 <- r2, r9
             {0x0000030300009003ull, 0x0000000000000000ull},  // FMUL r3 <- r3, r9
             {0x0000040300008004ull, 0x0000000000000000ull},  // FMUL r4 <- r4, r8
             {0x0000050300008005ull, 0x0000000000000000ull},  // FMUL r5 <- r5, r8
             {0x0000060300008006ull, 0x0000000000000000ull},  // FMUL r6 <- r6, r8
             {0x0000070300008007ull, 0x0000000000000000ull},  // FMUL r7 <- r7, r8
             {0x0000000300000004ull, 0x0000000000000000ull},  // FMUL r0 <- r4, r0
             {0x0000010300001005ull, 0x0000000000000000ull},  // FMUL r1 <- r5, r1
             {0x0000020300002006ull, 0x0000000000000000ull},  // FMUL r2 <- r6, r2
             {0x0000080300003007ull, 0x80000553000004d7ull},  // FMUL r8 <- r7, r3 + MOVC r5 <- pdc215 (CM)
             {0x000004603e800000ull, 0x80000353000004d4ull},  // MOVIMM r4 <- 0x3e800000 + MOVC r3 <- pdc212 (CM)
             {0x00000752000004d3ull, 0x0000000000000000ull},  // MOV r7 <- pdc211
             {0x000006704d905000ull, 0x0000000000000000ull},  // FMAD r6 <- r0, r5, pdc217
             {0x000005704d004001ull, 0x0000000000000000ull},  // FMAD r5 <- r1, r4, pdc208
             {0x000004704d003002ull, 0x0000000000000000ull},  // FMAD r4 <- r2, r3, pdc208
             {0x000003704d007008ull, 0x8000005300000006ull},  // FMAD r3 <- r8, r7, pdc208 + MOVC r0 <- r6 (CM)
             {0x0000015200000005ull, 0x0000000000000000ull},  // MOV r1 <- r5
             {0x0000025200000004ull, 0x0000000000000000ull},  // MOV r2 <- r4
             {0x0000000000000000ull, 0x070200ec00000003ull},  // EMITALPHA slot 0 <- r3 ?p215
             {0x0000000000000000ull, 0x074e00e900000000ull},  // EMITCLR slot 0 <- r0 end rpt 3 ?p215
             {0x0000000000000000ull, 0x000200fc00000000ull},  // JUMP 0
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const arbtest::Compiled c = compileArb(r.vertex, r.text);
        ArbEncoded e(c, r.vertex);
        ASSERT_EQ(e.result, 1u);
        ASSERT_EQ(e.codeWords(), r.words.size());
        for (uint32_t k = 0; k < e.codeWords(); ++k) {
            EXPECT_EQ(e.code()[2 * k], r.words[k][0]) << "word " << k;
            EXPECT_EQ(e.code()[2 * k + 1], r.words[k][1]) << "word " << k;
        }
    }
}

}  // namespace
