// The declaration pass between parsing and the forming of functions: the
// declarations the operand mapping needs before translation, the packing of
// tessellation factors, the implicit declarations of old models, the usage
// facts of inputs and constants, the control-flow rewrites; then the thread
// layout of compute programs and the register budgets.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

namespace {

// Opcodes the pass looks at.
constexpr uint32_t kSm3Ret = 28, kSm3Dcl = 31, kSm3If = 40, kSm3Else = 42, kSm3Endif = 43;
constexpr uint32_t kSm4Else = 146, kSm4Endif = 149, kSm4If = 159, kSm4Ret = 190;
constexpr uint32_t kUlt = 207, kDclResource = 216, kDclIndexRange = 219, kDclInput = 223, kDclInputPs = 226;
constexpr uint32_t kDclOutput = 229, kDclOutputSiv = 231, kDclInputSiv = 225, kDclTemps = 232, kDclGlobalFlags = 234;
constexpr uint32_t kHsDecls = 241, kHsJoinPhase = 244, kDclTessDomain = 277;
constexpr uint32_t kDclUavTyped = 284, kDclUavRaw = 285, kDclUavStructured = 286;
constexpr uint32_t kStoreUavTyped = 292, kStoreRaw = 294, kImmAtomicFirst = 306, kImmAtomicLast = 317;
constexpr uint32_t kTexkill = 65, kTexm3x2pad = 71, kTexm3x3pad = 73, kTexm3x2depth = 84;
constexpr uint32_t kInputPatchConstant = 74;

constexpr uint32_t kWaveHint = 0x40;
constexpr uint32_t kRelativeFlags = 0x0E;
constexpr uint8_t kRelInputs = 0x04, kRelConstants = 0x02;
constexpr uint32_t kSimdWide = 64;
constexpr uint32_t kFloatConstRegs = 288;

bool isSm4(const ScmDataStruct* ds) { return scmMajorVersion(ds->versionToken) >= 4; }
uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }
bool dstPresent(const IlInstr* i) { return i->ilOperandMask & 1; }
bool isLabelOf(const ScmDataStruct* ds, uint32_t op) { return op == (isSm4(ds) ? IL_SM4_LABEL : IL_SM3_LABEL); }

bool runsDeclarationAtOnce(uint32_t op) {
    return op == kSm3Dcl || op == kDclResource || op == kDclIndexRange || (op >= kDclInput && op <= kDclOutputSiv);
}

// The declaration handlers run on the record itself, before translation;
// a refusal ends the pass.
int32_t declareNow(ScmContext* ctx, ScmDataStruct* ds, IlInstr* in) {
    const IltHandlers h = iltHandlersOf(ilpLookupOpcodeDesc(in->ilOpcode));
    if (h.translate(ctx, in, nullptr)) return SCM_OK;
    return ds->program->walkOutOfMemory ? SCM_E_OUTOFMEMORY : SCM_E_INVALIDARG;
}

// Tessellation factors packed four to a register.
void packTessFactors(ScmDataStruct* ds, IlInstr* in, uint32_t factors) {
    const uint32_t type = shaderType(ds);
    const uint32_t phase = ds->program->hsPhase;
    if (type == SCM_TYPE_HULL && (phase == 3 || phase == 4) && dstPresent(in)) {
        IlDest& d = in->ilDst[0];
        if (d.type == ILT_OUTPUT && d.reg < factors) {
            d.writeMask = 1u << (d.reg % 4);
            d.reg /= 4;
        }
    }
    if (type == SCM_TYPE_DOMAIN) {
        for (uint32_t s = 0; s < IL_SOURCES; ++s) {
            IlSource& src = in->ilSrc[s];
            if (!ilpSrcPresent(in, s) || src.type != kInputPatchConstant || src.reg >= factors) continue;
            for (uint32_t& c : src.swizzle) c = src.reg % 4;
            src.reg /= 4;
        }
        if (in->ilOpcode == kDclInputSiv && in->ilDst[0].reg < factors) {
            IlDest& d = in->ilDst[0];
            d.writeMask = 1u << (d.reg % 4);
            d.reg /= 4;
        }
    }
}

// Declaration tokens the program gave its input and texture registers
// itself; an implicit declaration repeats them rather than overwrite the
// register's usage.
struct DeclaredTokens {
    static constexpr uint32_t kRegs = 16;
    uint32_t token[2][kRegs] = {};
    static int32_t row(uint32_t type) { return type == ILT_INPUT ? 0 : type == ILT_ADDRESS ? 1 : -1; }
    void note(const IlInstr* dcl) {
        const int32_t r = row(dcl->ilDst[0].type);
        if (r >= 0 && dcl->ilDst[0].reg < kRegs) token[r][dcl->ilDst[0].reg] = dcl->ilSrc[0].imm[0];
    }
    uint32_t of(uint32_t type, uint32_t reg) const {
        const int32_t r = row(type);
        const uint32_t t = r >= 0 && reg < kRegs ? token[r][reg] : 0;
        return t ? t : 0x80000000u;
    }
};

// A dcl of a register of the given type in front of `at`, declared at once.
int32_t insertImplicitDcl(ScmContext* ctx, ScmDataStruct* ds, IlInstr* at, uint32_t type, uint32_t reg,
                          const DeclaredTokens& declared) {
    IlInstr* pos = at;
    int32_t s = ilpInsertIlInstr(&pos, ds, nullptr, 1);
    if (scmFailed(s)) return s;
    pos->ilOpcode = kSm3Dcl;
    pos->ilOperandMask = 1;
    pos->ilDst[0].type = type;
    pos->ilDst[0].reg = reg;
    pos->ilDst[0].writeMask = 0xF;
    pos->ilSrc[0].imm[0] = declared.of(type, reg);
    pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    return declareNow(ctx, ds, pos);
}

bool isOldTextureInstr(const IlInstr* in) {
    const uint32_t op = in->ilOpcode;
    return ilpIsResourceRead(in) || op == kTexm3x2pad || op == kTexm3x2depth || op == kTexkill || op == kTexm3x3pad;
}

// Pixel programs of model 1.x and vertex programs below 2.0 declare their
// registers implicitly.
bool declaresImplicitly(const ScmDataStruct* ds) {
    const uint32_t v = ds->versionToken;
    return (shaderType(ds) == SCM_TYPE_PIXEL && scmMajorVersion(v) == 1) ||
           (shaderType(ds) == SCM_TYPE_VERTEX && scmMajorVersion(v) < 2);
}

int32_t addImplicitDcls(ScmContext* ctx, ScmDataStruct* ds, IlInstr* in, DeclaredTokens& declared) {
    int32_t s;
    if (in->ilOpcode == kSm3Dcl) {
        declared.note(in);
        return SCM_OK;
    }
    if (isOldTextureInstr(in) && dstPresent(in) && in->ilDst[0].type == ILT_ADDRESS &&
        scmFailed(s = insertImplicitDcl(ctx, ds, in, ILT_INPUT, in->ilDst[0].reg + 2, declared)))
        return s;
    for (uint32_t k = 0; k < IL_SOURCES; ++k) {
        const IlSource& src = in->ilSrc[k];
        if (!ilpSrcPresent(in, k) || (src.type != ILT_INPUT && src.type != ILT_ADDRESS)) continue;
        if (scmFailed(s = insertImplicitDcl(ctx, ds, in, src.type, src.reg, declared))) return s;
    }
    return SCM_OK;
}

void countSourceUse(ScmDataStruct* ds, IlInstr* in) {
    const bool pixel = shaderType(ds) == SCM_TYPE_PIXEL;
    for (uint32_t k = 0; k < IL_SOURCES; ++k) {
        if (!ilpSrcPresent(in, k)) continue;
        const IlSource& src = in->ilSrc[k];
        const bool relative = src.flags & kRelativeFlags;
        if (src.type == ILT_INPUT && relative) propByte(ds, 1) |= kRelInputs;
        if (src.type == ILT_CONST && relative) propByte(ds, 1) |= kRelConstants;
        if (pixel && src.type == ILT_INPUT && !relative && src.reg < SCM_SLOTS) {
            const uint32_t mask = irSrcReadMask(in, k);
            for (uint32_t c = 0; c < 4; ++c)
                if (mask & (1u << c)) ++ds->inputSlots.slots[src.reg][c].words[1];
        }
        if (src.type == ILT_CONST && !relative) ilpMarkConstantUse(ds, src.reg, in->ilOpcode, k);
    }
}

void clearUavReadOnly(ScmDataStruct* ds, uint32_t reg) {
    if (reg < 32) ds->uavReadOnlyMask &= ~(1u << reg);
}

// Facts of one instruction that need no rewrite.
void recordFacts(ScmContext* ctx, ScmDataStruct* ds, IlInstr* in) {
    const uint32_t op = in->ilOpcode;
    const uint32_t type = shaderType(ds);
    const bool sm4 = isSm4(ds);
    if (sm4 && type == SCM_TYPE_PIXEL && op == kUlt && ilpSrcPresent(in, 0) && in->ilSrc[0].type == ILT_IMMEDIATE &&
        in->ilSrc[0].imm[in->ilSrc[0].swizzle[0] & 3] == 0x80000000u)
        ds->stageFlags |= 0x10;
    countSourceUse(ds, in);
    if (!sm4) return;
    if (ctx->clientKind == SCM_CLIENT_GL && op == kStoreRaw)
        in->ilDst[0].writeMask = irComponentsToMask(in->ilSrc[1].swizzle);
    if (!ds->bindingTable) {
        if (op == kStoreUavTyped) clearUavReadOnly(ds, in->ilDst[0].reg);
        if (op >= kImmAtomicFirst && op <= kImmAtomicLast && in->ilDst[1].type == ILT_UAV)
            clearUavReadOnly(ds, in->ilDst[1].reg);
        if (ctx->clientKind == SCM_CLIENT_GL && op == kDclUavTyped && (in->ilSrc[0].imm[1] & (1u << 16)))
            clearUavReadOnly(ds, in->ilDst[0].reg);
    }
    if (op == kDclGlobalFlags) {
        const uint32_t flags = in->ilSrc[0].imm[0];
        if (flags & (1u << 15)) ds->optionFlags &= ~(1ull << 48);
        if (flags & (1u << 16)) ds->optionFlags &= ~((1ull << 48) | (1ull << 34));
        if (type == SCM_TYPE_PIXEL && (flags & (1u << 13))) propByte(ds, 3) |= 0x40;
        // gl_FragCoord's layout qualifiers (GL clients): pixel centres on
        // integers (bit 22) and rows counted from the top (bit 23), which
        // the driver sets in the interpolator's state; bit 21 asks for the
        // coverage input after the depth and stencil tests.
        if (type == SCM_TYPE_PIXEL) ds->fragCoordFlags = ((flags >> 22) & 3) | ((flags >> 21) & 1) << 2;
    }
    if (type == SCM_TYPE_COMPUTE && (op == kDclUavRaw || op == kDclUavStructured)) ds->program->rawStructuredViews = 1;
    for (uint32_t k = 0; k < IL_SOURCES; ++k)
        if (in->ilSrc[k].flags & kWaveHint) ds->descBytes[SCM_DESC_SIMD_WIDTH] = kSimdWide;
}

// The nesting end of an else part: the endif that closes it at depth 0, or
// null when the list ends first.
IlInstr* closingEndif(const ScmDataStruct* ds, IlInstr* elseInstr) {
    const bool sm4 = isSm4(ds);
    int32_t depth = 0;
    for (IlInstr* i = elseInstr->next; i; i = i->next) {
        const uint32_t op = i->ilOpcode;
        if (op == (sm4 ? kSm4Endif : kSm3Endif) && depth == 0) return i;
        if (sm4 ? (op == kSm4If || op == IL_SM4_LOOP || op == IL_SM4_SWITCH)
                : (op == kSm3If || op == IL_SM3_IFC || op == IL_SM3_LOOP || op == IL_SM3_REP))
            ++depth;
        if (sm4 ? (op == kSm4Endif || op == IL_SM4_ENDLOOP || op == IL_SM4_ENDSWITCH)
                : (op == kSm3Endif || op == IL_SM3_ENDLOOP || op == IL_SM3_ENDREP))
            --depth;
        if (depth < 0) return nullptr;
    }
    return nullptr;
}

// A return in front of the endif (or the else part) that a return follows
// does nothing the later one does not: 1 when removable, 0 when not, -1 for
// an else whose endif never comes.
int32_t redundantReturn(const ScmDataStruct* ds, IlInstr* ret) {
    const bool sm4 = isSm4(ds);
    const uint32_t retOp = sm4 ? kSm4Ret : kSm3Ret;
    IlInstr* n = ret->next;
    if (!n) return 0;
    if (n->ilOpcode == (sm4 ? kSm4Endif : kSm3Endif)) return n->next && n->next->ilOpcode == retOp;
    if (n->ilOpcode != (sm4 ? kSm4Else : kSm3Else)) return 0;
    IlInstr* endif = closingEndif(ds, n);
    if (!endif) return -1;
    return endif->next && endif->next->ilOpcode == retOp;
}

bool testsZeroOrNonzero(const IlInstr* in) { return ((in->ilControl >> 7) & 7) <= 1; }

}  // namespace

void ilpMarkConstantUse(ScmDataStruct* ds, uint32_t reg, uint32_t opcode, uint32_t source) {
    uint32_t extra = 0;
    if (source == 1) {
        if (opcode == 20 || opcode == 22) extra = 3;  // m4x4, m3x4
        if (opcode == 21 || opcode == 23) extra = 2;  // m4x3, m3x3
        if (opcode == 24) extra = 1;                  // m3x2
    }
    for (uint32_t r = reg; r <= reg + extra && r < kFloatConstRegs; ++r) {
        ScmFloatConstGroup& g = ds->floatConstGroups[r / 16];
        g.header[4 + ((r / 8) & 1)] |= 0xFu << (4 * (r & 7));
    }
}

void ilpChooseThreadLayout(ScmContext*, ScmDataStruct* ds) {
    const uint32_t w = ds->descBytes[SCM_DESC_SIMD_WIDTH] == kSimdWide ? 64 : 32;
    const uint32_t x = ds->groupSize[0], y = ds->groupSize[1], z = ds->groupSize[2];
    if (x % 8 == 0 && y % (w == 64 ? 8 : 4) == 0)
        ds->groupMode = 2;
    else if (x % w == 0 || (y == 1 && z == 1))
        ds->groupMode = 1;
    else
        ds->groupMode = 0;
}

void ilpComputeRegisterBudget(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    const bool wide = ds->descBytes[SCM_DESC_SIMD_WIDTH] == kSimdWide;
    constexpr uint32_t kNarrowLimit = 208, kWideLimit = 128;
    if (shaderType(ds) != SCM_TYPE_COMPUTE) {
        p->regBudget = wide ? kWideLimit : kNarrowLimit;
        return;
    }
    const uint64_t w = wide ? 64 : 32;
    const uint64_t x = ds->groupSize[0], y = ds->groupSize[1], z = ds->groupSize[2];
    auto ceilDiv = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    uint64_t waves;
    if (ds->groupMode == 0)
        waves = ceilDiv(x * y * z, w);
    else if (ds->groupMode == 1)
        waves = y * z * ceilDiv(x, w);
    else
        waves = ceilDiv(x, 8) * ceilDiv(y, wide ? 8 : 4) * z;
    // A group without threads (no thread-group declaration) still runs as one wave.
    if (waves == 0) waves = 1;
    const uint64_t threads = wide ? 512 : 1024;
    const uint64_t budget = (threads / ((waves + 3) & ~uint64_t(3))) & ~uint64_t(3);
    p->regBudget = uint32_t(budget < kNarrowLimit ? budget : kNarrowLimit);
}

void ilpCountInputWords(ScmContext* ctx, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    uint32_t words = 0, declarations = 0;
    uint32_t written = 0;  // components of temporaries 0-15, four bits each
    uint64_t writtenMask = 0;
    const bool sm4Counting = isSm4(ds) && ctx->clientKind != SCM_CLIENT_GL;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        const uint32_t op = in->ilOpcode;
        if (isSm4(ds) && op >= kDclInput && op <= kDclOutputSiv) declarations += 4;
        if (sm4Counting) {
            if (op >= kDclInput && op <= kDclInputPs + 2) words += 4;
            if (op == kDclTemps) words += 2 * in->ilSrc[0].imm[0];
            continue;
        }
        if (!isSm4(ds) && op == kSm3Dcl && (in->ilDst[0].type == ILT_INPUT || in->ilDst[0].type == ILT_ADDRESS))
            words += 4;
        if (dstPresent(in) && in->ilDst[0].type == ILT_TEMP && in->ilDst[0].reg < 16)
            writtenMask |= uint64_t(in->ilDst[0].writeMask & 0xF) << (4 * in->ilDst[0].reg);
    }
    for (uint64_t m = writtenMask; m; m &= m - 1) ++written;
    words += 2 * written;
    if (words > 63) p->structFlags |= 0x04;
    uint32_t groups = p->regBudget >= 4 ? p->regBudget - 4 : 0;
    if (ds->stageFlags & 0x04) {
        if (shaderType(ds) == SCM_TYPE_COMPUTE) groups = groups >= 8 ? groups - 8 : 0;
    } else {
        groups = groups >= declarations ? groups - declarations : 0;
    }
    p->regGroupBudget = groups / 4;
}

int32_t ilpProcessDeclarations(ScmContext* ctx, ScmDataStruct* ds, uint32_t* functionCount) {
    IrProgram* p = ds->program;
    const uint32_t type = shaderType(ds);
    const bool sm4 = isSm4(ds);
    *functionCount = 1;
    if (type == SCM_TYPE_PIXEL && !ctx->optionValues[17])
        for (IlInstr* in = ds->ilList; in; in = in->next) {
            for (uint32_t k = 0; k < IL_SOURCES; ++k) in->ilSrc[k].flags &= uint8_t(~kWaveHint);
            in->ilDst[0].waveHint = in->ilDst[1].waveHint = 0;
        }

    uint32_t tessFactors = 0;
    DeclaredTokens declared;
    int32_t s;
    for (IlInstr* in = ds->ilList; in;) {
        const uint32_t op = in->ilOpcode;
        if (isLabelOf(ds, op)) ++*functionCount;
        // The phases of a hull program each declare their temporaries, and
        // they all run as one program: the arrays placed after the
        // temporaries follow the largest count, not the last phase's.
        if (sm4 && op == kDclTemps && in->ilSrc[0].imm[0] > p->tempCount) p->tempCount = in->ilSrc[0].imm[0];
        if (sm4 && type == SCM_TYPE_HULL && op >= kHsDecls && op <= kHsJoinPhase) p->hsPhase = op - kHsDecls + 1;
        if (sm4 && ctx->optionValues[13]) {
            if (op == kDclTessDomain) tessFactors = 2 * in->ilSrc[0].imm[0];
            packTessFactors(ds, in, tessFactors);
        }
        if (declaresImplicitly(ds) && scmFailed(s = addImplicitDcls(ctx, ds, in, declared))) return s;
        if (runsDeclarationAtOnce(op) && scmFailed(s = declareNow(ctx, ds, in))) return s;
        recordFacts(ctx, ds, in);

        // The rewrites that start here.
        if (sm4 && ilpIsCompareOpcode(op) && in->next && in->next->ilOpcode == kSm4If &&
            scmFailed(s = ilpFoldNestedCompares(ds, in)))
            return s;
        if (op == (sm4 ? kSm4Ret : kSm3Ret)) {
            const int32_t redundant = redundantReturn(ds, in);
            if (redundant < 0) return SCM_E_INVALIDARG;
            if (redundant) {
                IlInstr* next = in->next;
                ilpUnlinkIlInstr(ds, in);
                in->ilOpcode = IL_NOP;
                in = next;
                continue;
            }
        }
        if (sm4 && op == kSm4If && testsZeroOrNonzero(in)) {
            IlInstr* after = ilpIfElseToMovc(ds, in);
            if (after != in) {
                in = after ? after->next : ds->ilList;
                continue;
            }
        }
        in = in->next;
    }

    if (type == SCM_TYPE_COMPUTE) ilpChooseThreadLayout(ctx, ds);
    ilpComputeRegisterBudget(ds);
    ilpCountInputWords(ctx, ds);

    // Second walk: early returns after the first label merge; if-else pairs
    // become conditional moves.
    if (sm4) {
        IlInstr* firstLabel = nullptr;
        for (IlInstr* in = ds->ilList; in;) {
            if (in->ilOpcode == IL_SM4_LABEL && !firstLabel) firstLabel = in;
            if (in->ilOpcode != kSm4If) {
                in = in->next;
                continue;
            }
            IlInstr* before = in->prev;
            if (firstLabel && scmFailed(s = ilpMergeReturnBlocks(ds, in, firstLabel))) return s;
            if (in->ilOpcode != kSm4If) {  // merged away
                in = before ? before->next : ds->ilList;
                continue;
            }
            if (testsZeroOrNonzero(in)) {
                IlInstr* after = ilpIfElseToMovc(ds, in);
                if (after != in) {
                    in = after ? after->next : ds->ilList;
                    continue;
                }
            }
            in = in->next;
        }
    }

    if (propByte(ds, 1) & kRelConstants)
        for (uint32_t g = 0; g < 16; ++g) ds->floatConstGroups[g].header[4] = ds->floatConstGroups[g].header[5] = ~0u;
    return SCM_OK;
}
