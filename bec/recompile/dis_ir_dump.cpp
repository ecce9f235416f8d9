// The IR dump. One line per IR instruction in the EU listing's columns: the
// guards, the mnemonic with the IR's suffixes, the destination and sources
// named by the IR's register classes (not yet physical registers), then the
// branch annotations. The IL and final-code forms reuse the IL and EU lines.
#include "bec/recompile/dis_ir_dump.h"

#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/ir/ir_format_string.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/ir/prg_blocks.h"
#include "bec/recompile/dis_il_listing.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"

namespace {

template <class... T>
void put(char* line, const char* format, T... args) {
    const size_t n = std::strlen(line);
    if (n + 1 < DIS_LINE_BYTES) irFormatString(line + n, DIS_LINE_BYTES - n, format, args...);
}

constexpr const char* kClassNames[] = {"R",  "R-I", "P",   "??",  "??", "IFWD", "V",    "??",   "PC",  "VOID",
                                       "LR", "CC",  "OPB", "BFR", "??", "??",   "HW_R", "HW_P", "SFWD"};
constexpr uint32_t kPixelShader = 0xFFFF, kVertexShader = 0xFFFE;
constexpr uint32_t kConditionBase = 7184;
// Suffix flags of an instruction: the end of the output writes (first
// byte), an integer memory access (second byte).
constexpr uint8_t kEndFlag = 0x20, kIntegerFlag = 0x04;
// A phi list longer than this is taken as looping back on itself.
constexpr uint32_t kMaxPhis = 1u << 20;
constexpr uint32_t kPhiBufferBytes = 8192;

const EuOpcodeDesc* isaRecord(uint32_t opcodeWord) {
    for (uint32_t i = 0; i < EU_ISA_KINDS; ++i)
        if (euIsaTable[i].word == opcodeWord) return &euIsaTable[i];
    return nullptr;
}

bool isInputLoad(uint32_t op) { return euInRange(op, EU_ILD, EU_ILD_SGV); }
bool isEmit(uint32_t op) {
    return op == EU_EMIT || op == EU_EMITCUT || op == EU_EMIT_IO || op == EU_EMITCUT_IO || op == EU_EMIT_IDX ||
           op == EU_EMITCLR || op == EU_EMITMSK || op == EU_EMITZ || op == EU_EMITALPHA || op == EU_EMITSTL;
}
bool unitAccess(uint32_t op) {
    return op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_GM_LD || op == EU_GM_ST ||
           op == EU_PM_RD || op == EU_PM_WR || op == EU_SM_RD || op == EU_SM_WR;
}
bool isReduction(uint32_t op) { return op == EU_SM_REDU || op == EU_GM_REDU || op == EU_REDUU || op == EU_REDUT; }

// Pads to the next column stop after the one last reached.
struct Columns {
    char* line;
    uint32_t next;
    void pad() {
        const uint32_t stop = disColumnStop(next);
        if (stop) disPadColumn(line, stop);
        ++next;
    }
};

// The extra pair of an operand: its index register and selector, absent
// when the register is all ones.
void extraPair(char* line, uint16_t first, uint16_t second) {
    if (first != IR_NO_INDEX) put(line, " X%d %d,", int32_t(first), int32_t(second));
}

void sourceText(const IrInstr* in, uint32_t k, uint32_t versionToken, char* line, bool comma, uint32_t numbering) {
    const IrOperand& s = in->src[k];
    const uint32_t shift = (in->opcode & 0x8) && k == 0 ? in->subOp : 0;
    disFormatIrSource(k, in->opcode, &s, &s.version, shift, versionToken, line, comma, k == 0, 0, 1, numbering);
    if (s.elemFlags & 0x2) put(line, "_noRep");
    if (s.opType == IR_REG_RELATIVE) extraPair(line, s.indexReg, s.indexSel);
}

// Phi nodes of a block, one line each.
void dumpPhis(const IrBlock& b, char* buffer, const DisLineSink* sink) {
    uint32_t n = 0;
    for (const IrPhiNode* phi = b.phiList; phi && n < kMaxPhis; phi = phi->next, ++n) {
        buffer[0] = '\0';
        disFormatPhi(phi, buffer);
        if (sink && sink->line) sink->line(sink->user, buffer);
    }
}

void dump(ScmDataStruct* ds, const IrInstr* in, uint32_t numbering, const DisLineSink* sink) {
    char line[DIS_LINE_BYTES];
    disFormatIrInstr(ds, in, line, in->finalIndex, numbering);
    if (sink && sink->line) sink->line(sink->user, line);
}

// Blocks 0 and 1 are reserved; the listed ones run from 2 while in use,
// never past the array.
uint32_t blockEnd(const IrFunction& f) { return f.blockCapacity; }

// The instructions of one block; with targets, a branch's copy names the
// first instruction of its target block.
void dumpBlock(ScmDataStruct* ds, const IrFunction& f, const IrBlock& b, uint32_t withTargets, uint32_t numbering,
               const DisLineSink* sink) {
    for (const IrInstr* in = b.firstIr; in; in = in->next) {
        const IrInstr* shown = in;
        IrInstr copy;
        if (withTargets && in->targetSeq != IR_NONE && !irIsCallOrReturnKind(in->flowKind) &&
            in->targetSeq < blockEnd(f)) {
            std::memcpy(static_cast<void*>(&copy), in, sizeof copy);
            copy.target = f.blocks[in->targetSeq].firstIr;
            shown = &copy;
        }
        dump(ds, shown, numbering, sink);
        if (in == b.lastIr) break;
    }
}

const IrFunction* functionOf(ScmDataStruct* ds, uint32_t function) {
    if (!ds || !ds->program || function >= ds->program->funcCount) return nullptr;
    return &ds->program->functions[function];
}

}  // namespace

void disFormatIrSource(uint32_t position, uint32_t opcodeWord, const IrOperand* operand, const uint16_t* version,
                       uint32_t shift, uint32_t versionToken, char* line, uint32_t comma, uint32_t shiftAllowed,
                       uint32_t /*offsetAllowed*/, uint32_t predicateNot, uint32_t numbering) {
    const uint32_t cls = operand->opType, n = operand->reg;
    const bool negate = operand->mods & 1, absolute = operand->mods & 2;
    if (negate) put(line, cls == IR_REG_PREDICATE && predicateNot ? "!" : "-");
    if (absolute) put(line, "|");
    const bool inputLoad = isInputLoad(opcodeWord);
    const bool numbered = cls <= 2 || cls == 6 || cls == 16 || cls == 17;
    if (inputLoad && position == 0 && (opcodeWord == EU_ILD_IO || opcodeWord == EU_ILD_IVO)) {
        put(line, "v[R%d]", int32_t(n));
    } else if (inputLoad && position == 1 && (opcodeWord == EU_ILD_IV || opcodeWord == EU_ILD_IVO)) {
        put(line, "Vtx = [R%d]", int32_t(n));
    } else if (inputLoad) {
        put(line, cls == IR_REG_IMMEDIATE ? "Vtx = %d" : "V%d", int32_t(n));
    } else if (cls == IR_REG_PREDICATE && n >= kConditionBase && n <= kConditionBase + 16) {
        static constexpr const char* kFlags[] = {"SvccN_", "SvccZ_", "SvccV_", "SvccC_", "Svcc_NAN"};
        put(line, "(P%d)%s", int32_t(n), kFlags[(n - kConditionBase) / 4]);
    } else if (numbered && isEmit(opcodeWord) && opcodeWord != EU_EMITZ && opcodeWord != EU_EMITALPHA &&
               (versionToken >> 16) != kVertexShader) {
        put(line, "%s%d:%d-%d", kClassNames[cls], int32_t(n & ~3u), int32_t(4 * (n & 3)), int32_t(4 * (n & 3) + 3));
    } else if (cls < 19 && cls != 3 && cls != 10 && cls != 14 && cls != 15) {
        put(line, "%s", kClassNames[cls]);
        if (numbering && version)
            put(line, "%d(%d)", int32_t(n), int32_t(*version));
        else if (numbered)
            put(line, "%d", int32_t(n));
    } else {
        switch (cls) {
        case IR_REG_IMMEDIATE: put(line, "0x%x", n); break;
        case IR_REG_LINK: put(line, n == 0 ? "LR0" : n == 1 ? "LR1" : "LR"); break;
        case IR_REG_BANK_CONST: {
            static constexpr const char* kComponents[] = {".x", ".y", ".z", ".w"};
            put(line, "c%d[%d]%s", int32_t((n >> 14) & 0x3F), int32_t((n >> 2) & 0xFFF), kComponents[n & 3]);
            break;
        }
        case IR_REG_BANK_CONST_RELATIVE: {
            static constexpr const char* kLetters[] = {"x", "y", "z", "w"};
            put(line, "C%d[R%d].%s", int32_t(operand->indexSel), int32_t(n), kLetters[operand->chanSel & 3]);
            break;
        }
        case IR_REG_PREDEFINED: put(line, "%s", disPredefinedConstantText(n & 7)); break;
        case IR_REG_RELATIVE:
            put(line, operand->indexType == IR_REG_LOOP_COUNTER ? "R[ILPC%d]" : "R[R%d]", int32_t(n));
            break;
        case IR_REG_CONST: put(line, "C[%d]", int32_t(n)); break;
        case IR_REG_CONST_RELATIVE: put(line, "C[R%d]", int32_t(n)); break;
        case IR_REG_CONST_HW_INDEXED: put(line, "C[HW_R%d]", int32_t(n)); break;
        case IR_REG_SPECIAL_A: put(line, "LPC%d", int32_t(n & 3)); break;
        case IR_REG_LOOP_COUNTER: put(line, "CRF[ILPC%d]", int32_t(n & 1)); break;
        case IR_REG_FORWARD_SRC0:
        case IR_REG_FORWARD_SRC1:
        case IR_REG_FORWARD_SRC2: put(line, "SFWD%d", int32_t(cls - IR_REG_FORWARD_SRC0)); break;
        default: put(line, "??"); break;
        }
    }
    const uint32_t lane = (operand->elemFlags >> 2) & 0xF;
    if (lane) put(line, ".%d", int32_t(lane));
    if (shiftAllowed && shift) {
        if (shift & 0x20)
            put(line, ">>%d", int32_t((0x40 - shift) & 0x3F));
        else
            put(line, "<<%d", int32_t(shift));
    }
    if (absolute) put(line, "|");
    if (operand->opFlags2 & 0x4) put(line, ".pp");
    if (comma) put(line, ",");
}

void disFormatIrInstr(ScmDataStruct* ds, const IrInstr* in, char* line, uint32_t /*finalPosition*/,
                      uint32_t numbering) {
    line[0] = '\0';
    const uint32_t versionToken = ds ? ds->versionToken : 0;
    const bool pixel = (versionToken >> 16) == kPixelShader;
    disPadColumn(line, disColumnStop(0));
    auto guard = [&](uint32_t k) {
        if (in->pred[k].enabled) disFormatPredicate(in->pred[k].negated, in->pred[k].reg, line);
    };
    if (in->pred[3].enabled) {
        guard(3);
    } else {
        guard(1);
        guard(0);
        guard(2);
    }
    disPadColumn(line, disColumnStop(1));
    const uint32_t op = in->opcode;
    const EuOpcodeDesc* d = isaRecord(op);
    const uint32_t repeat = euIsSampleOpcode(op) ? in->repeatFlags & 3 : in->repeat;
    disFormatMnemonic(op, in->subOp, in->dstResultMod & 1, 0, repeat, line, in->listMarks & IR_LOCATION_MARK ? 1 : 0,
                      0);
    if (!d) return;
    if (op == EU_LPCMP || op == EU_LPCMPI) {
        if (in->counterOp == 1) put(line, "_Inc%d", int32_t(in->counterInc));
        if (in->counterOp == 2) put(line, "_Reset");
        if (in->counterOp == 3) put(line, "_ResetAll");
        if (in->lpcSel == 1) put(line, "_lpc0");
        if (in->lpcSel == 2) put(line, "_lpc2");
    }
    if (isReduction(op)) put(line, "_%s", disReductionName(in->subOp));
    if (in->branchMark & IR_SIGNED) put(line, "_Sign");
    if (in->branchMark & IR_CHECK) put(line, "_Chk");
    if (in->groupFlags2 & IR_SETS_CC) put(line, "_Svcc");
    if (in->listMarks & IR_RC_MARK) put(line, "_RC");
    if (in->suffixFlags[0] & kEndFlag) put(line, "_End");
    if (in->suffixFlags[1] & kIntegerFlag) put(line, "_int");
    if (in->listMarks & IR_QUAD_MARK) put(line, ".qd");
    if (euIsSampleOpcode(op) || unitAccess(op))
        put(line, "%s", disChannelMaskText((2u << ((in->dstFlags >> 3) & 3)) - 1, pixel));
    if (pixel && isEmit(op) && op != EU_EMITALPHA) {
        // The colour components the write carries, from its first one.
        static constexpr char kColours[] = "rgba";
        char letters[6] = ".";
        for (uint32_t k = in->subOp >> 16, n = 1; k < 4 && n <= in->repeat + 1; ++k, ++n) letters[n] = kColours[k];
        put(line, "%s", letters);
    }
    // Issue-group marks: combined with the next instruction, or paired
    // separately, through a move, or otherwise.
    if (in->groupFlags & IR_GROUP_PAIRED) {
        if (in->groupFlags & IR_GROUP_COMBINE_NEXT)
            put(line, " +");
        else if (in->groupFlags2 & IR_GROUP2_SEPARATE_PAIR)
            put(line, " #");
        else if (in->groupFlags2 & IR_GROUP2_COMBINE_MOVE_NEXT)
            put(line, " *");
        else
            put(line, " &");
    }
    Columns c{line, 2};
    c.pad();
    if (d->flags & EU_LIST_DST) {
        disFormatSpecialOperand(in->dstType, in->dstIndexType, in->dstReg, &in->dstVersion, 0, line, 1, numbering,
                                in->dstFlags2 & 1);
        extraPair(line, in->dstIndexReg, in->dstIndexSel);
        if (in->dstType == IR_REG_GENERAL_INDEXED && in->dstIndexReg != IR_NO_INDEX)
            put(line, ":%d,", int32_t(in->dstIndexSel));
        c.pad();
    }
    if (d->flags & EU_LIST_RAW_WORD) {
        if ((in->listMarks & IR_LOCATION_MARK) && in->target)
            put(line, "Loc=%d", int32_t(in->target->finalIndex));
        else
            put(line, "0x%x", in->src[0].reg);
    } else if (d->flags & EU_LIST_SRC_A) {
        sourceText(in, 0, versionToken, line, (d->flags & (EU_LIST_SRC_B | EU_LIST_IMMEDIATE)) != 0, numbering);
        c.pad();
    }
    if (d->flags & EU_LIST_IMMEDIATE) {
        if (euIsSampleOpcode(op))
            put(line, "0x%x", in->imm & 0x1FFFFFF);
        else if (op == EU_ILD)
            put(line, "Vtx = %d", int32_t(in->src[1].reg & 0xFF));
        else if (op == EU_EMIT_IO || op == EU_EMITCUT_IO)
            put(line, "Grp = %d,      ", int32_t(in->unitGroup >> 6));
        else if (isEmit(op))
            put(line, "Grp = %d, o%d", int32_t(in->unitGroup >> 6), int32_t(in->unitGroup & 0x3F));
        else
            put(line, "0x%x", in->src[1].reg);
    } else if (d->flags & EU_LIST_SRC_B) {
        sourceText(in, 1, versionToken, line, (d->flags & EU_LIST_SRC_C) != 0, numbering);
        c.pad();
    }
    if (in->repeatFlags & 0x0C) {
        // Source B read once more (the repeated form).
        sourceText(in, 1, versionToken, line, false, numbering);
        c.pad();
    }
    if (op == EU_EMIT_IO || op == EU_EMITCUT_IO) {
        if (in->src[1].opType == IR_REG_SPECIAL_A)
            put(line, "O[LPC0]");
        else
            put(line, "O[R%d]", int32_t(in->src[1].reg));
    } else if (d->flags & EU_LIST_SRC_C) {
        sourceText(in, 2, versionToken, line, false, numbering);
    }
    if ((d->flags & EU_LIST_TARGET) || op == EU_BL || op == EU_BLI) {
        uint32_t cursor = IR_NONE, routine = IR_NONE;
        const bool resolves = ds && ds->program && ds->program->interfaces;
        if (op == EU_BL) {
            // The first function the call's interface entry reaches.
            if (!resolves || !prgResolveInterfaceCall(ds, in->ifaceIndex, &cursor, in->callSite, &routine))
                routine = IR_NONE;
            put(line, "Routine=%d, Delayed Slot=%d", int32_t(routine), int32_t(in->delaySlot));
        } else if (op == EU_BLI) {
            put(line, "%Delayed Slot=%d ", int32_t(in->delaySlot));
            while (resolves && prgResolveInterfaceCall(ds, in->ifaceIndex, &cursor, in->callSite, &routine))
                put(line, "Routine=%d ", int32_t(routine));
        } else if (in->target)
            put(line, "Loc=%d, Delayed Slot=%d", int32_t(in->target->finalIndex), int32_t(in->delaySlot));
        else
            put(line, "Loc=%d, Delayed Slot=%d", int32_t(in->targetSeq), int32_t(in->delaySlot));
    }
    if (d->flags & EU_LIST_UNIT_SLOT)
        put(line, "u#=%d, mask=%d", int32_t(in->unitGroup & 0x3F), int32_t((2u << ((in->dstFlags >> 3) & 3)) - 1));
    if (d->flags & EU_LIST_REDUCTION) put(line, " redu=%s", disReductionName(in->subOp));
}

void disDumpIrBlock(ScmDataStruct* ds, uint32_t function, uint32_t block, uint32_t withTargets,
                    const DisLineSink* sink) {
    const IrFunction* f = functionOf(ds, function);
    if (!f || !f->blocks || block >= blockEnd(*f) || !f->blocks[block].inUse) return;
    dumpBlock(ds, *f, f->blocks[block], withTargets, 0, sink);
}

void disDumpIrFunctionBlocks(ScmDataStruct* ds, uint32_t function, uint32_t withTargets, const DisLineSink* sink) {
    const IrFunction* f = functionOf(ds, function);
    if (!f || !f->blocks) return;
    for (uint32_t b = 2; b < blockEnd(*f) && f->blocks[b].inUse; ++b)
        disDumpIrBlock(ds, function, b, withTargets, sink);
}

void disDumpIrFunction(ScmDataStruct* ds, uint32_t function, uint32_t withTargets, const DisLineSink* sink) {
    const IrFunction* f = functionOf(ds, function);
    if (!f || !f->blocks || !ds->context) return;
    void* p = nullptr;
    if (irAlloc(ds->context, kPhiBufferBytes, &p) != 0) return;
    char* buffer = static_cast<char*>(p);
    for (uint32_t b = 2; b < blockEnd(*f) && f->blocks[b].inUse; ++b) {
        if (f->blocks[b].dead) continue;
        dumpPhis(f->blocks[b], buffer, sink);
        dumpBlock(ds, *f, f->blocks[b], withTargets, 1, sink);
    }
    if (blockEnd(*f) > IR_EXIT_BLOCK) dumpPhis(f->blocks[IR_EXIT_BLOCK], buffer, sink);
    irFree(ds->context, p);
}

void disFormatPhi(const IrPhiNode* phi, char* line) {
    line[0] = '\0';
    disPadColumn(line, disColumnStop(0));
    disPadColumn(line, disColumnStop(1));
    put(line, "phi-function");
    disPadColumn(line, disColumnStop(2));
    if (!phi) return;
    uint32_t component = 0;
    while (component < 4 && !((phi->flags >> component) & 1)) ++component;
    auto name = [](uint32_t type) { return type < 19 ? kClassNames[type] : "??"; };
    // A node without a component has no version to name and no operand to
    // list.
    const uint32_t version = component < 4 ? phi->versions[component] : 0;
    put(line, "%s%d(%d)", name(phi->type), int32_t(phi->reg), int32_t(version));
    disPadColumn(line, disColumnStop(3));
    if (component == 4) return;
    uint32_t listed = 0;
    for (const IrPhiOperand* o = phi->operands; o && listed < 9; o = o->next) {
        if (!((o->present >> component) & 1)) continue;
        put(line, "%s%d(%d)", name(o->type), int32_t(o->reg), int32_t(o->versions[component]));
        if (++listed < 9) disPadColumn(line, disColumnStop(3 + listed));
    }
}

void disDumpIlWithIr(ScmDataStruct* ds, const IlInstr* in, const DisLineSink* sink) {
    if (!ds || !in || !ds->context) return;
    const uint64_t size = uint64_t(in->ilCustomCount) * 11 + DIS_IL_LINE_BYTES;
    void* p = nullptr;
    if (irAlloc(ds->context, size, &p) != 0) return;
    char* text = static_cast<char*>(p);
    text[0] = '\0';
    disFormatIlInstr(in, text, ds->versionToken, size_t(size));
    if (sink && sink->line) sink->line(sink->user, text);
    const IrInstr* end = nullptr;
    for (const IlInstr* n = in->next; n && !end; n = n->next) end = n->irLink;
    for (const IrInstr* ir = in->irLink; ir && ir != end; ir = ir->next) dump(ds, ir, 0, sink);
    irFree(ds->context, p);
}

uint32_t disDumpIlAndIr(ScmDataStruct* ds, const DisLineSink* sink) {
    if (!ds || !ds->program) return 0;
    const IrProgram* program = ds->program;
    for (uint32_t k = 0; k < program->funcCount; ++k) {
        const IrFunction& f = program->functions[k];
        for (const IlInstr* in = f.firstIl; in; in = in->next) {
            disDumpIlWithIr(ds, in, sink);
            if (in == f.lastIl) break;
        }
    }
    return program->funcCount;
}

void disDumpFinalIr(ScmDataStruct* ds, const DisLineSink* sink) {
    const IrFunction* f = functionOf(ds, 0);
    if (!f) return;
    char line[DIS_LINE_BYTES];
    for (const IrInstr* in = f->firstIr; in; in = in->next) {
        disFormatInstruction(ds, &in->code[0], -1, 0, line, in->finalIndex, ds->versionToken, nullptr);
        if (sink && sink->line) sink->line(sink->user, line);
    }
}

void disDumpCallTables(ScmDataStruct* ds) {
    if (!ds || !ds->program || !ds->program->functions) return;
    const IrProgram* p = ds->program;
    // The lists come from the program's link table: a walk stops at an
    // index past the records in use, and after as many steps as there are
    // records, so a list that loops back ends too.
    auto walk = [p](uint32_t head) {
        uint32_t steps = 0;
        for (uint32_t k = head; k < p->callLinkCount && k < p->callLinkCapacity && steps <= p->callLinkCount;
             k = p->callLinks[k].next)
            ++steps;
        return steps;
    };
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        walk(p->functions[f].callerHead);
        walk(p->functions[f].calleeHead);
    }
}
