// The token writer and the legalisation steps over hand-built instruction
// lists: each expected word is written out with what it means.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_legalize.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"
#include "sm2_stream_walker.h"

namespace {

using Words = std::vector<uint32_t>;

class Program {
public:
    explicit Program(uint32_t target) {
        ArbProgramRecord record{};
        record.programText = "";
        ctx = arbCreateParseContext(target, &record);
        arbResetGrammarState(ctx);
    }
    ~Program() { arbDestroyParseContext(ctx); }

    ArbSymbol* symbol(const char* name, uint32_t kind, uint32_t type, uint32_t reg, uint32_t count = 1) {
        ArbSymbol* s = arbDeclareSymbol(ctx, name);
        arbSetSymbolKind(ctx, s, kind);
        s->registerType = int32_t(type);
        s->reg = reg;
        s->count = count;
        if (kind == kArbParam && ctx->target == kArbFragmentTarget) {
            s->usage = arbPoolArray<ArbUsagePair>(ctx, kPoolUsage, count);
            for (uint32_t e = 0; e < count; ++e) s->usage[e].reg = reg + e;
        }
        if (ctx->target == kArbVertexTarget) {
            s->variable = arbNewVariable(ctx, kind, reg, count);
            arbAllocVariableRegisters(ctx, s->variable);
            s->variable->registers[0] = int32_t(reg);
        }
        return s;
    }
    ArbSourceOperand* src(ArbSymbol* s, uint32_t swizzle = kArbIdentitySwizzle, uint32_t modifier = 0,
                          uint32_t element = 0) {
        ArbSourceOperand* o = arbNewSourceOperand(ctx, s, element);
        o->swizzle = swizzle;
        o->modifier = modifier;
        return o;
    }
    ArbDestOperand* dst(ArbSymbol* s, uint32_t mask = 15) {
        ArbDestOperand* d = arbNewDestOperand(ctx, s, 0);
        d->mask = mask;
        return d;
    }
    ArbInstruction* op(uint32_t opcode, ArbDestOperand* d, std::initializer_list<ArbSourceOperand*> sources) {
        ArbInstruction* i = arbNewInstruction(ctx, opcode);
        i->dest = d;
        for (ArbSourceOperand* s : sources) i->sources[i->sourceCount++] = s;
        return i;
    }
    // The words after the version token; empty when the writer failed.
    Words generate() {
        arbNewInstruction(ctx, sm2::kEnd);
        uint32_t* code = nullptr;
        uint32_t size = 0;
        if (arbGenerateTokens(ctx, &code, &size) != 0) return {};
        Words all(code, code + size / 4);
        EXPECT_EQ(arbtest::walkSm2Stream(all.data(), all.size(), ctx->target == kArbVertexTarget), "");
        return Words(all.begin() + 1, all.end());
    }
    ArbParseContext* ctx;
};

constexpr uint32_t kX = 0x00000000, kZ = 0x02020202;

TEST(TokenWriter, CompareSwapsItsLastTwoSources) {
    Program p(kArbFragmentTarget);
    ArbSymbol* r[4];
    const char* names[] = {"R0", "R1", "R2", "R3"};
    for (uint32_t i = 0; i < 4; ++i) r[i] = p.symbol(names[i], kArbTemp, sm2::kTemp, i);
    p.op(sm2::kCmp, p.dst(r[0]), {p.src(r[1]), p.src(r[2]), p.src(r[3])});
    EXPECT_EQ(p.generate(), (Words{
                                0x04000058,  // CMP, 4 words follow
                                0x800F0000,  // r0.xyzw
                                0x80E40001,  // r1
                                0x80E40003,  // r3 (was source 2)
                                0x80E40002,  // r2
                                0x0000FFFF,  // END
                            }));
}

TEST(TokenWriter, DepthOutputReadsZInEveryComponent) {
    Program p(kArbFragmentTarget);
    ArbSymbol* depth = p.symbol("OUTPUT", kArbOutput, sm2::kDepthOut, 0);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    p.op(sm2::kMov, p.dst(depth, 4), {p.src(r0, 0x00020100)});
    EXPECT_EQ(p.generate(), (Words{
                                0x02000001,  // MOV
                                0x90040800,  // depth output (type 9 split over bits 28 and 11), mask z
                                0x80AA0000,  // r0.zzzz: the third swizzle component in all four
                                0x0000FFFF,
                            }));
}

TEST(TokenWriter, ExtendedSwizzleCarriesOneMoreWord) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* r1 = p.symbol("R1", kArbTemp, sm2::kTemp, 1);
    // -x, 0, 1, w: codes 0x10, 4, 5, 3.
    p.op(sm2::kExtSwizzle, p.dst(r0), {p.src(r1, 0x03050410)});
    EXPECT_EQ(p.generate(), (Words{
                                0x03000068,  // opcode 104, 3 words follow
                                0x800F0000,  // r0
                                0x80D00001,  // r1 with the low two bits of each code (x, x, y, w)
                                0x03050410,  // the codes as the grammar stored them
                                0x0000FFFF,
                            }));
}

TEST(TokenWriter, RelativeSourceIsFollowedByItsAddressToken) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* c = p.symbol("c", kArbParam, sm2::kConst, 10, 8);
    c->variable->countWord |= kArbArrayFlag | kArbRelativeArray;
    ArbSymbol* a0 = p.symbol("A0", kArbAddress, sm2::kAddress, 0);
    ArbSourceOperand* address = p.src(a0, kX);
    ArbSourceOperand* s = p.src(c);
    s->index = arbNewIndexRecord(p.ctx);
    s->index->address = address;
    s->index->offset = 3;
    p.op(sm2::kMov, p.dst(r0), {s});
    EXPECT_EQ(p.generate(), (Words{
                                0x03000001,  // MOV, 3 words
                                0x800F0000,  // r0
                                0xA0E4200D,  // c13 (base 10 + 3), relative
                                0xB0000000,  // a0, type 3, swizzle x x x x
                                0x0000FFFF,
                            }));
}

TEST(TokenWriter, VertexSubtractIsAnAddWithNegatedSecondSource) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* r1 = p.symbol("R1", kArbTemp, sm2::kTemp, 1);
    ArbSymbol* r2 = p.symbol("R2", kArbTemp, sm2::kTemp, 2);
    p.op(sm2::kSub, p.dst(r0), {p.src(r1), p.src(r2, kArbIdentitySwizzle, 1)});
    EXPECT_EQ(p.generate(), (Words{
                                0x03000002,  // ADD
                                0x800F0000,  // r0
                                0x80E40001,  // r1
                                0x80E40002,  // r2: the negate of -r2 is toggled off
                                0x0000FFFF,
                            }));
}

TEST(TokenWriter, PredicatedInstructionSetsBit28) {
    Program p(kArbFragmentTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* r1 = p.symbol("R1", kArbTemp, sm2::kTemp, 1);
    ArbSymbol* ne = p.symbol("NE", kArbTemp, sm2::kPredicate, 0);
    ArbInstruction* mov = p.op(sm2::kMov, p.dst(r0), {p.src(r1)});
    mov->predicate = p.src(ne, kX);
    EXPECT_EQ(p.generate(), (Words{
                                0x13000001,  // MOV, predicated, 3 words
                                0x800F0000,  // r0
                                0x80000000,  // predicate p0.x (type bits 0)
                                0x80E40001,  // r1
                                0x0000FFFF,
                            }));
}

TEST(TokenWriter, ShadowTextureBecomesDepthCompareWithItsDeclarations) {
    Program p(kArbFragmentTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* t0 = p.symbol("t0", kArbAttrib, sm2::kTexCoordIn, 0);
    ArbSymbol* sampler = p.symbol("SAMPLER", kArbSamplerKind, sm2::kSampler, 2);
    ArbInstruction* tex = p.op(sm2::kTex, p.dst(r0), {p.src(t0), p.src(sampler)});
    tex->textureUnit = 2;
    tex->textureTarget = kArbTexShadow2D;
    tex->samplerDecl = 0xB8000000;
    tex->coordMask = 3;
    ASSERT_TRUE(arbAddShadowOperands(p.ctx, tex));
    p.ctx->info->firstSampler[2] = arbSamplerWord(kArbTexShadow2D, 2);
    *arbPoolNew<ArbInstruction*>(p.ctx, kPoolTextureInstructions) = tex;
    p.ctx->instructions->textureCount = 1;
    EXPECT_EQ(p.generate(), (Words{
                                0x0200001F,
                                0x80000000,
                                0xB0030000,  // dcl t0.xy
                                0x0200001F,
                                0x90000000,
                                0xA0030802,  // dcl 2D sampler s2
                                0x0200001F,
                                0x80000000,
                                0xB0030002,  // dcl t2.xy: the unit's coordinate
                                0x0500006C,  // opcode 108, 5 words
                                0x800F0000,  // r0
                                0xB0E40000,  // t0
                                0xB0000002,  // t2.xxxx
                                0xA0E40802,  // s2
                                0xB0AA0000,  // t0.zzzz, the reference depth
                                0x0000FFFF,
                            }));
}

TEST(Legalize, VertexMadOfThreeParametersMovesTwoSources) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* c1 = p.symbol("c1", kArbParam, sm2::kConst, 1);
    ArbSymbol* c2 = p.symbol("c2", kArbParam, sm2::kConst, 2);
    ArbSymbol* c3 = p.symbol("c3", kArbParam, sm2::kConst, 3);
    p.ctx->info->temporaries = 1;
    p.op(sm2::kMad, p.dst(r0), {p.src(c1), p.src(c2), p.src(c3)});
    ASSERT_TRUE(arbSplitVertexSources(p.ctx));
    EXPECT_NE(arbLookupSymbol(p.ctx, "0internal_temp"), nullptr);
    EXPECT_NE(arbLookupSymbol(p.ctx, "1internal_temp"), nullptr);
    EXPECT_EQ(p.generate(), (Words{
                                0x02000001,
                                0x800F0001,
                                0xA0E40002,  // MOV t1, c2
                                0x02000001,
                                0x800F0002,
                                0xA0E40003,  // MOV t2, c3
                                0x04000004,
                                0x800F0000,
                                0xA0E40001,
                                0x80E40001,
                                0x80E40002,  // MAD r0, c1, t1, t2
                                0x0000FFFF,
                            }));
}

TEST(Legalize, VertexAddOfTwoAttributesMovesTheSecond) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* pos = p.symbol("pos", kArbAttrib, sm2::kInput, 0);
    ArbSymbol* nrm = p.symbol("nrm", kArbAttrib, sm2::kInput, 1);
    p.ctx->info->temporaries = 1;
    p.op(sm2::kAdd, p.dst(r0), {p.src(pos), p.src(nrm)});
    // The same parameter in all three sources of a MAD moves source 0.
    ArbSymbol* c = p.symbol("c", kArbParam, sm2::kConst, 4);
    p.op(sm2::kMad, p.dst(r0), {p.src(c), p.src(c), p.src(c)});
    ASSERT_TRUE(arbSplitVertexSources(p.ctx));
    EXPECT_EQ(p.generate(), (Words{
                                0x02000001,
                                0x800F0001,
                                0x90E40001,  // MOV t1, v1
                                0x03000002,
                                0x800F0000,
                                0x90E40000,
                                0x80E40001,  // ADD r0, v0, t1
                                0x02000001,
                                0x800F0001,
                                0xA0E40004,  // MOV t1, c4
                                0x04000004,
                                0x800F0000,
                                0x80E40001,
                                0xA0E40004,
                                0xA0E40004,  // MAD r0, t1, c4, c4
                                0x0000FFFF,
                            }));
}

TEST(Legalize, FragmentConstantsAreSplitKeepingTheHighest) {
    Program p(kArbFragmentTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* c3 = p.symbol("c3", kArbParam, sm2::kConst, 3);
    ArbSymbol* c7 = p.symbol("c7", kArbParam, sm2::kConst, 7);
    p.op(sm2::kAdd, p.dst(r0), {p.src(c3, kX), p.src(c7)});
    Words w = p.generate();
    EXPECT_EQ(w, (Words{
                     0x02000001,
                     0x800F0001,
                     0xA0E40003,  // MOV temp1, c3
                     0x03000002,
                     0x800F0000,
                     0x80000001,
                     0xA0E40007,  // ADD r0, temp1.xxxx, c7
                     0x0000FFFF,
                 }));
    EXPECT_NE(arbLookupSymbol(p.ctx, "@src_internal_temp1"), nullptr);
}

TEST(Legalize, FragmentTextureIntoTheColourGoesThroughATemporary) {
    Program p(kArbFragmentTarget);
    ArbSymbol* color = p.symbol("OUTPUT", kArbOutput, sm2::kColorOut, 0);
    ArbSymbol* t0 = p.symbol("t0", kArbAttrib, sm2::kTexCoordIn, 0);
    ArbSymbol* sampler = p.symbol("SAMPLER", kArbSamplerKind, sm2::kSampler, 0);
    ArbInstruction* tex = p.op(sm2::kTex, p.dst(color, 7), {p.src(t0), p.src(sampler)});
    tex->textureTarget = kArbTex2D;
    tex->samplerDecl = sm2::kSampler2D;
    tex->coordMask = 3;
    Words w = p.generate();
    EXPECT_EQ(w, (Words{
                     0x03000042,
                     0x800F0000,
                     0xB0E40000,
                     0xA0E40800,  // TEX temp0, t0, s0
                     0x02000001,
                     0x80070800,
                     0x80E40000,  // MOV oC0.xyz, temp0
                     0x0000FFFF,
                 }));
    EXPECT_NE(arbLookupSymbol(p.ctx, "@exc_internal_temp0"), nullptr);
}

TEST(Legalize, KillOfAnAttributeKillsThroughATemporary) {
    Program p(kArbFragmentTarget);
    ArbSymbol* col = p.symbol("col", kArbAttrib, sm2::kInput, 0);
    ArbInstruction* kil = p.op(sm2::kTexKill, nullptr, {p.src(col)});
    ASSERT_NE(arbMoveKillSourceToTemp(p.ctx, kil), nullptr);
    EXPECT_EQ(p.generate(), (Words{
                                0x02000001,
                                0x800F0000,
                                0x90E40000,  // MOV temp0, v0
                                0x01000041,
                                0x800F0000,  // TEXKILL temp0 as a destination token
                                0x0000FFFF,
                            }));
}

TEST(Legalize, NoFreeTemporaryFailsTheCompileWithError15) {
    Program p(kArbFragmentTarget);
    ArbSymbol* color = p.symbol("OUTPUT", kArbOutput, sm2::kColorOut, 0);
    ArbSymbol* t0 = p.symbol("t0", kArbAttrib, sm2::kTexCoordIn, 0);
    ArbSymbol* sampler = p.symbol("SAMPLER", kArbSamplerKind, sm2::kSampler, 0);
    ArbSymbol* r[32];
    for (uint32_t i = 0; i < 32; ++i) {
        std::string name = "R" + std::to_string(i);
        r[i] = p.symbol(name.c_str(), kArbTemp, sm2::kTemp, i);
    }
    ArbInstruction* tex = p.op(sm2::kTex, p.dst(color), {p.src(t0), p.src(sampler)});
    tex->textureTarget = kArbTex2D;
    tex->samplerDecl = sm2::kSampler2D;
    // Every temporary is read after the texture instruction.
    for (uint32_t i = 0; i < 32; i += 2) p.op(sm2::kAdd, p.dst(r[i]), {p.src(r[i]), p.src(r[i + 1])});
    p.op(sm2::kMov, p.dst(color), {p.src(r[0])});
    EXPECT_TRUE(p.generate().empty());
    EXPECT_EQ(p.ctx->parser->errorIndex, kArbErrTooManyTemps);
}

TEST(Legalize, NegativeRelativeOffsetIsRewritten) {
    Program p(kArbVertexTarget);
    ArbSymbol* r0 = p.symbol("R0", kArbTemp, sm2::kTemp, 0);
    ArbSymbol* a0 = p.symbol("A0", kArbAddress, sm2::kAddress, 0);
    ArbSymbol* c = p.symbol("c", kArbParam, sm2::kConst, 1, 4);
    ArbSourceOperand* s = p.src(c);
    s->index = arbNewIndexRecord(p.ctx);
    s->index->address = p.src(a0, kX);
    s->index->offset = -2;
    size_t before = 0;
    for (ArbInstruction* i = p.ctx->instructions->first; i; i = i->next) ++before;
    ArbSourceOperand* replaced = arbRewriteNegativeOffset(p.ctx, s);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, s);
    EXPECT_EQ(s->index->offset, 0);
    std::vector<uint32_t> opcodes;
    for (ArbInstruction* i = p.ctx->instructions->first; i; i = i->next) opcodes.push_back(i->opcode);
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{sm2::kAdd, sm2::kArl, sm2::kMov, sm2::kArl}));
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(replaced->swizzle, kArbIdentitySwizzle);
    EXPECT_EQ(p.ctx->parser->grammar->legalisedSources, 1u);
    (void)r0;
    // The reserved temporaries run out above 31.
    p.ctx->parser->grammar->nextTemporary = 32;
    ArbSourceOperand* t = p.src(c);
    t->index = arbNewIndexRecord(p.ctx);
    t->index->address = p.src(a0, kX);
    t->index->offset = -1;
    EXPECT_EQ(arbRewriteNegativeOffset(p.ctx, t), nullptr);
}

TEST(InstructionRecords, MaskSwizzleAndSuffixParsers) {
    uint32_t v = 0;
    EXPECT_EQ(arbParseWriteMask("xw", &v), 1u);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(arbParseWriteMask("xg", &v), 1u);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(arbParseWriteMask("yx", &v), 0u);
    EXPECT_EQ(arbParseWriteMask("xx", &v), 0u);
    EXPECT_EQ(arbParseSwizzle("y", &v), 1u);
    EXPECT_EQ(v, 0x01010101u);
    EXPECT_EQ(arbParseSwizzle("wzyx", &v), 1u);
    EXPECT_EQ(v, 0x00010203u);
    EXPECT_EQ(arbParseSwizzle("xy", &v), 0u);
    EXPECT_EQ(arbParseSwizzle("xyzwx", &v), 0u);
    EXPECT_EQ(arbParseScalarSuffix("z", &v), 1u);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(arbParseScalarSuffix("zz", &v), 0u);
}

TEST(InstructionRecords, InsertingKeepsTheListWhole) {
    Program p(kArbVertexTarget);
    ArbInstruction* a = arbNewInstruction(p.ctx, sm2::kMov);
    ArbInstruction* b = arbNewInstruction(p.ctx, sm2::kAdd);
    ArbInstruction* after = arbInsertInstructionAfter(p.ctx, kArbVertexTarget, sm2::kMul, a);
    ArbInstruction* before = arbInsertInstructionBefore(p.ctx, kArbVertexTarget, sm2::kMin, a);
    EXPECT_EQ(p.ctx->instructions->first, before);
    EXPECT_EQ(before->next, a);
    EXPECT_EQ(a->next, after);
    EXPECT_EQ(after->next, b);
    EXPECT_EQ(b->previous, after);
}

}  // namespace
