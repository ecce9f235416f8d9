// Where an allocated operand lives: the physical number, bank and half of an
// operand kind and register, and the wrappers the encoder reads sources and
// destinations through, which also rebase the immediates of index adds.
#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_graph.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kPredEntry = 0x2000;
constexpr uint32_t kPredAlways = 0x2004;
constexpr uint32_t kPredCcLast = DF_CC_FIRST + 16;
constexpr uint32_t kPhysPredBase = 208;

bool storesThroughDestination(uint32_t op) {
    return op == EU_PM_WR || op == EU_STU || op == EU_STT || op == EU_GM_ST || euInRange(op, EU_EMIT, EU_EMITSTL);
}

// The register a general operand was given, or false when no definition
// reaches it.
bool generalOf(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t asUse, EuPhysReg* out) {
    const uint32_t d = dfLookupRegClass0(ds, reg, instr, asUse);
    if (d == DF_NONE) return false;
    const DfDefinition* def = dfDef(ds, d);
    const DfWeb* web = dfWebAt(ds, def->web);
    out->number = web->assigned;
    out->half = web->precision;
    // A web the allocation left without a register (spilled, the operand
    // never staged) has no place to encode: the compile fails rather than
    // name a register past the file.
    if (web->assigned == RA_NO_COLOUR && !(def->kind & DF_KIND_ARRAY)) ds->program->encodeInconsistent = 1;
    if (def->kind & DF_KIND_ARRAY) {
        const IrProgram* prog = ds->program;
        for (uint32_t k = 0; k < prog->arrayCount; ++k) {
            if (prog->arrayTable[k].arrayFirstReg != def->reg) continue;
            out->number = prog->arrayTable[k].arrayBase - def->reg + reg;
            return true;
        }
        ds->program->encodeInconsistent = 1;
    }
    return true;
}

void mapGeneral(ScmDataStruct* ds, uint32_t n, const IrInstr* instr, uint32_t asUse, EuPhysReg* out) {
    if (generalOf(ds, n, instr, asUse, out)) return;
    out->number = 0;
    // A store reads whole groups of four: an undefined component sits beside
    // a defined one in the same register.
    if (!instr || !storesThroughDestination(instr->opcode)) return;
    for (uint32_t k = 1; k <= 3; ++k) {
        EuPhysReg g{};
        if (!generalOf(ds, (n & ~3u) + ((n + k) & 3u), instr, asUse, &g)) continue;
        out->number = (g.number & ~3u) + ((g.number - k) & 3u);
        return;
    }
}

void mapPredicate(ScmDataStruct* ds, uint32_t n, const IrInstr* instr, uint32_t asUse, EuPhysReg* out) {
    if (n == kPredEntry) {
        out->number = 215;
    } else if (n == kPredAlways) {
        out->number = kPhysPredBase;
    } else if (n >= DF_CC_FIRST && n <= kPredCcLast) {
        out->number = 223;
    } else {
        const uint32_t d = dfLookupRegClass1(ds, n, instr, asUse);
        out->number = kPhysPredBase + (d == DF_NONE ? 0 : dfWebAt(ds, dfDef(ds, d)->web)->assigned);
    }
}

uint32_t linkRegister(uint32_t n, uint32_t specialSel, uint32_t current) {
    if (n == 0) return specialSel ? 224 : 228;
    if (n == 1) return specialSel ? 226 : 228;
    return current;
}

void mapLink(const IrInstr* instr, uint32_t n, EuPhysReg* out) {
    const uint32_t sel = instr ? (instr->encodeFlags2 >> 1) & 3 : 0;
    if (!instr) {
        out->number = linkRegister(n, 0, out->number);
    } else if (instr->dstType == IR_REG_LINK) {
        out->number = linkRegister(instr->dstReg, sel, out->number);
    } else {
        for (const IrOperand& s : instr->src)
            if (s.opType == IR_REG_LINK) out->number = linkRegister(s.reg, sel, out->number);
    }
}

uint32_t declBase(ScmDataStruct* ds, uint32_t indexReg) {
    const IrDeclEntry* e = irFindDeclEntry(ds, indexReg);
    if (!e) {
        ds->program->encodeInconsistent = 1;
        return 0;
    }
    return e->translationWords[2];
}

void addToIndexImmediate(IrInstr* x, uint32_t base) {
    x->src[1].reg += base;
    euSetField(x->slotWord, 13, 13, euField(x->slotWord, 13, 13) + base);
}

// The register an input component n (slot n / 4) is delivered in: hull and
// domain shaders read their inputs by number, every other shader from the
// place the input layout gave the component (its position word counts
// components). A number past the table is an inconsistency of the IR.
uint32_t inputRegister(ScmDataStruct* ds, uint32_t n) {
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == SCM_TYPE_HULL || type == SCM_TYPE_DOMAIN) return n;
    if (n >= SCM_SLOTS * 4) {
        if (ds->program) ds->program->encodeInconsistent = 1;
        return n;
    }
    return ds->inputSlots.slots[n / 4][n % 4].reg / 4;
}

}  // namespace

uint32_t raPhysicalRegister(ScmDataStruct* ds, const IrOperand* ref, const IrInstr* instr, uint32_t asUse,
                            EuPhysReg* out) {
    out->aux = out->half = 0;
    const uint32_t n = ref->reg;
    uint32_t bank = 0;
    switch (ref->opType) {
    case IR_REG_GENERAL: mapGeneral(ds, n, instr, asUse, out); break;
    case IR_REG_PREDICATE: mapPredicate(ds, n, instr, asUse, out); break;
    case IR_REG_IMMEDIATE:
    case IR_REG_HW_GENERAL: out->number = n; break;
    case IR_REG_INPUT: out->number = inputRegister(ds, n); break;
    case IR_REG_INT_FORWARD: out->number = EU_REG_IFWD; break;
    case IR_REG_VOID: out->number = EU_REG_VOID; break;
    case IR_REG_LINK: mapLink(instr, n, out); break;
    case IR_REG_BFR: out->number = 228; break;
    case IR_REG_BANK_CONST: out->number = n, bank = 2; break;
    case IR_REG_HW_PREDICATE: out->number = n + kPhysPredBase; break;
    case IR_REG_FORWARD: out->number = EU_REG_SFWDD; break;
    case IR_REG_PREDEFINED: out->number = (n & 15) + kPhysPredBase, bank = 1; break;
    case IR_REG_CONST: out->number = n, bank = 2; break;
    case IR_REG_CONST_HW_INDEXED: out->number = n, bank = 3; break;
    case IR_REG_SPECIAL_A: out->number = (n & 3) + 224; break;
    case IR_REG_LOOP_COUNTER: out->number = (n & 1) + 224; break;
    case 35:
    case 39: out->number = n, bank = 1; break;
    case IR_REG_FORWARD_SRC0:
    case IR_REG_FORWARD_SRC1:
    case IR_REG_FORWARD_SRC2: out->number = EU_REG_SFWD0 + (ref->opType - IR_REG_FORWARD_SRC0); break;
    default: return 0;
    }
    out->bank = bank;
    return 1;
}

void euRebaseIndexImmediate(ScmDataStruct* ds, IrInstr* instr, uint32_t i) {
    IrInstr* x = instr->srcIndexInstr[i];
    if (!x) return;
    const IrOperand& s = instr->src[i];
    // Inputs addressed relatively have no declaration: their base is 0 here.
    const uint32_t base = s.opType == IR_REG_GENERAL_INDEXED ? 0 : declBase(ds, s.indexReg);
    addToIndexImmediate(x, base);
}

void euSourceRegister(ScmDataStruct* ds, IrInstr* instr, uint32_t i, uint32_t, EuPhysReg* out) {
    const IrOperand& s = instr->src[i];
    IrOperand ref{};
    ref.reg = s.reg;
    ref.opType = s.opType;
    const bool relative = s.opType == IR_REG_RELATIVE || s.opType == 35 || s.opType == IR_REG_GENERAL_INDEXED;
    const bool throughCounter = s.indexType == IR_REG_LOOP_COUNTER;
    if (relative && throughCounter) {
        ref.opType = IR_REG_LOOP_COUNTER;
    } else if (relative) {
        euRebaseIndexImmediate(ds, instr, i);
        ref.opType = s.opType == 35 ? 35u : uint32_t(IR_REG_GENERAL);
    } else if (s.opType == IR_REG_CONST_RELATIVE) {
        ref.opType = IR_REG_GENERAL;
    }
    raPhysicalRegister(ds, &ref, instr, 1, out);
    const uint32_t t = s.opType;
    if ((t == IR_REG_RELATIVE || t == IR_REG_GENERAL_INDEXED) && !throughCounter) out->bank = 1;
    if (t == IR_REG_CONST_RELATIVE) out->bank = 3;
    if (t == IR_REG_LINK) out->half = ((instr->encodeFlags2 >> 1) & 3) == 0;
    if (t == IR_REG_PREDICATE || t == IR_REG_INT_FORWARD || t == IR_REG_FORWARD || t == IR_REG_PREDEFINED ||
        t == IR_REG_CONST || irIsForwardType(t))
        out->half = (s.opFlags2 & IR_SRC_HALF) ? 1 : 0;
}

void euDestRegister(ScmDataStruct* ds, IrInstr* instr, uint32_t opcodeWord, EuPhysReg* out) {
    IrOperand ref{};
    ref.reg = instr->dstReg;
    ref.opType = instr->dstType;
    const bool counter = instr->dstIndexType == IR_REG_LOOP_COUNTER;
    if (instr->dstType == IR_REG_RELATIVE) {
        const uint32_t base = instr->dstIndexInstr ? declBase(ds, instr->dstIndexReg) : 0;
        IrInstr* x = instr->dstIndexInstr;
        if (x && counter) {
            x->src[0].reg = base;
            euSetField(x->slotWord, 0, 32, base);
            ref.opType = IR_REG_LOOP_COUNTER;
        } else {
            if (x) addToIndexImmediate(x, base);
            ref.opType = IR_REG_GENERAL;
        }
    } else if (instr->dstType == IR_REG_GENERAL_INDEXED) {
        // The input table's base is 0 until the input layout moves it.
        if (instr->dstIndexInstr) addToIndexImmediate(instr->dstIndexInstr, 0);
        ref.opType = IR_REG_GENERAL;
    }
    const bool readsDest = opcodeWord == EU_SM_WR || opcodeWord == EU_STU || opcodeWord == EU_STT ||
                           opcodeWord == EU_GM_ST || opcodeWord == EU_PM_WR ||
                           instr->dstType == IR_REG_GENERAL_INDEXED || instr->dstType == IR_REG_RELATIVE;
    raPhysicalRegister(ds, &ref, instr, readsDest ? 1 : 0, out);
    const uint32_t t = instr->dstType;
    if ((t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE) && !counter) out->bank = 1;
    if (t == IR_REG_LINK) out->half = ((instr->encodeFlags2 >> 1) & 3) == 0;
    if (t == IR_REG_PREDICATE || t == IR_REG_INT_FORWARD || t == IR_REG_HW_PREDICATE || t == IR_REG_FORWARD)
        out->half = (instr->dstFlags >> 7) & 1;
    if (euIsSampleOpcode(opcodeWord) && counter) out->bank = 1;
}
