// Models 2 and 3: an if on a predicate register becomes predicated code.
// Each nesting level gets one of the predicate registers p4-p7, which holds
// the condition of its level and every enclosing one; the else of a level
// negates it, and the instructions inside run under the innermost level's
// register.
#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kAnd = 111;
constexpr uint32_t kFirstLevelReg = 0x1804;
constexpr uint32_t kLevels = 4;
constexpr uint8_t kPredOn = 0x01, kPredNegate = 0x02;

struct Level {
    IlInstr* instr;
    uint32_t reg;
    uint32_t swizzle;
    uint8_t flags;
    uint32_t plainIfs;
};

IlDest predicateDest(uint32_t reg) {
    IlDest d{};
    d.type = ILT_PREDICATE;
    d.reg = reg;
    d.writeMask = 1;
    return d;
}

// The swizzle byte of a predicate as four source components.
void setSwizzle(IlSource& s, uint32_t swizzle) {
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (swizzle >> (2 * c)) & 3;
}

bool rewrites(const ScmDataStruct* ds) {
    const uint32_t v = ds->versionToken;
    const uint32_t type = scmShaderType(v);
    return (type == SCM_TYPE_VERTEX && v > 0xFFFE01FFu) || (type == SCM_TYPE_PIXEL && v >= 0xFFFF0200u);
}

bool keepsUnpredicated(uint32_t op) {
    return op == IL_SM3_LOOP || op == IL_SM3_ENDLOOP || op == IL_SM3_LABEL || op == IL_SM3_REP || op == IL_SM3_ENDREP;
}

}  // namespace

int32_t ilpFixupSm3Flow(ScmContext*, ScmDataStruct* ds) {
    if (!rewrites(ds)) return SCM_OK;
    Level stack[kLevels];
    uint32_t k = 0;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        const uint32_t op = in->ilOpcode;
        if (op == IL_SM3_IF && in->ilSrc[0].type == ILT_PREDICATE) {
            // Four registers, four levels: a fifth would need a register
            // that does not exist.
            if (k == kLevels) return SCM_E_INVALIDARG;
            const uint32_t reg = kFirstLevelReg + k;
            in->ilControl = 0;
            if (k == 0) {
                in->ilOpcode = IL_MOV;
                in->ilOperandMask = 9;
            } else {
                const Level& outer = stack[k - 1];
                in->ilOpcode = kAnd;
                in->ilOperandMask = 25;
                IlSource s{};
                s.type = ILT_PREDICATE;
                s.reg = outer.reg;
                setSwizzle(s, outer.swizzle);
                s.srcMod = (outer.flags & kPredNegate) ? ILT_MOD_NOT : ILT_MOD_NONE;
                in->ilSrc[1] = s;
            }
            in->ilDst[0] = predicateDest(reg);
            stack[k++] = Level{in, reg, 0, kPredOn, 0};
            continue;
        }
        if (k == 0) continue;
        Level& top = stack[k - 1];
        if (op == IL_SM3_IF || op == IL_SM3_IFC) {
            ++top.plainIfs;
            continue;
        }
        if (op == IL_SM3_ELSE) {
            if (top.plainIfs != 0) continue;
            if (k == 1) {
                in->ilOpcode = IL_NOP;
                top.flags ^= kPredNegate;
            } else {
                const IlInstr* andInstr = top.instr;
                in->ilOpcode = andInstr->ilOpcode;
                in->ilOperandMask = andInstr->ilOperandMask;
                in->ilDst[0] = andInstr->ilDst[0];
                in->ilSrc[0] = andInstr->ilSrc[0];
                in->ilSrc[1] = andInstr->ilSrc[1];
                in->ilSrc[0].srcMod = (in->ilSrc[0].srcMod & ILT_MOD_NOT) == 0 ? ILT_MOD_NOT : ILT_MOD_NONE;
            }
            continue;
        }
        if (op == IL_SM3_ENDIF) {
            if (top.plainIfs == 0) {
                in->ilOpcode = IL_NOP;
                --k;
            } else {
                --top.plainIfs;
            }
            continue;
        }
        if (keepsUnpredicated(op)) continue;
        if (!(in->ilPredFlags & kPredOn)) {
            in->ilPredFlags = top.flags;
            in->ilPredReg = top.reg;
            in->ilPredSwizzle = top.swizzle;
            if (k > 1) in->ilPredFlags &= uint8_t(~kPredNegate);
        } else {
            in->ilPred2Flags = top.flags;
            in->ilPred2Reg = top.reg;
            in->ilPred2Swizzle = top.swizzle;
            if (k > 1) in->ilPred2Flags &= uint8_t(~kPredNegate);
        }
    }
    return SCM_OK;
}
