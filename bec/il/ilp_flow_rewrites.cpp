// Branch shapes the GLSL compiler emits, rewritten into straight-line IL
// before functions and blocks are formed: nested compare-and-if chains that
// end in one early return, runs of identical early-return blocks, and
// if-else pairs that each compute one value (a conditional move).
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kAnd = 129, kCall = 132, kCallc = 133, kElse = 146, kEndif = 149, kEndloop = 150;
constexpr uint32_t kEndswitch = 151, kIf = 159, kLabel = 172, kLoop = 176, kMov = 182, kMovc = 183, kOr = 188;
constexpr uint32_t kRet = 190, kSwitch = 204;
constexpr uint32_t kMinChain = 3, kMaxChain = 32;
constexpr uint32_t kMinBlocks = 2, kMaxBlocks = 32;

uint32_t testMode(const IlInstr* i) { return (i->ilControl >> 7) & 7; }
void setTestNonzero(IlInstr* i) { i->ilControl = (i->ilControl & ~(7u << 7)) | (1u << 7); }

// Takes a record out of the list for good; its opcode no longer names
// anything, so a walk holding it sees that it is gone.
void removeIl(ScmDataStruct* ds, IlInstr* i) {
    ilpUnlinkIlInstr(ds, i);
    i->ilOpcode = IL_NOP;
}

IlInstr* newAfter(ScmDataStruct* ds, IlInstr* at) {
    IlInstr* pos = at;
    if (scmFailed(ilpInsertIlInstr(&pos, ds, nullptr, 0))) return nullptr;
    pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    return pos;
}

IlSource tempSource(uint32_t reg, uint32_t component, uint32_t mod) {
    IlSource s{};
    s.type = ILT_TEMP;
    s.reg = reg;
    s.srcMod = mod;
    for (uint32_t& c : s.swizzle) c = component;
    return s;
}

IlDest tempDest(uint32_t reg, uint32_t mask) {
    IlDest d{};
    d.type = ILT_TEMP;
    d.reg = reg;
    d.writeMask = mask;
    return d;
}

// A logical operation of two single components into component x of a
// temporary.
void makeLogic(IlInstr* i, uint32_t opcode, uint32_t dstReg, const IlSource& a, const IlSource& b) {
    i->ilOpcode = opcode;
    i->ilOperandMask = 1 | 8 | 16;
    i->ilDst[0] = tempDest(dstReg, 1);
    i->ilSrc[0] = a;
    i->ilSrc[1] = b;
}

// The modifier that turns a zero test into a nonzero test of a boolean.
uint32_t zeroTestMod(const IlInstr* ifInstr) { return testMode(ifInstr) == 0 ? ILT_MOD_NOT : ILT_MOD_NONE; }

bool opensFlow(uint32_t op) { return op == kIf || op == kLoop || op == kSwitch; }
bool closesFlow(uint32_t op) { return op == kEndif || op == kEndloop || op == kEndswitch; }

// What a register read covers: the source names the register in one of the
// components.
bool readsRegister(const IlInstr* i, uint32_t reg, uint32_t type) {
    for (uint32_t s = 0; s < IL_SOURCES; ++s)
        if (ilpSrcPresent(i, s) && i->ilSrc[s].reg == reg && i->ilSrc[s].type == type) return true;
    return false;
}

}  // namespace

bool ilpSrcPresent(const IlInstr* i, uint32_t s) { return (i->ilOperandMask >> (3 + s)) & 1; }

uint32_t ilpMaskToComponent(uint32_t mask) {
    switch (mask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 4;
    }
}

bool ilpIsTwoDestination(uint32_t op) {
    return op == 205 || op == 166 || op == 206 || op == 209 || op == 270 || op == 640 || op == 675;
}

bool ilpIsCompareOpcode(uint32_t op) {
    // eq, ge, lt, ne, ieq, ige, ilt, ult, uge, ine.
    return op == 152 || op == 157 || op == 177 || op == 185 || op == 160 || op == 161 || op == 162 || op == 207 ||
           op == 208 || op == 167;
}

int32_t ilpFoldNestedCompares(ScmDataStruct* ds, IlInstr* first) {
    struct Level {
        IlInstr* compare;
        IlInstr* ifInstr;
        uint32_t reg;
        uint32_t component;
        bool testsZero;
    };
    Level levels[kMaxChain + 1];
    uint32_t k = 0;
    IlInstr* at = first;
    while (at && ilpIsCompareOpcode(at->ilOpcode) && at->next && at->next->ilOpcode == kIf) {
        IlInstr* ifInstr = at->next;
        const IlDest& d = at->ilDst[0];
        const IlSource& c = ifInstr->ilSrc[0];
        const uint32_t comp = ilpMaskToComponent(d.writeMask);
        if (!(at->ilOperandMask & 1) || d.type != ILT_TEMP || d.relative || comp > 3) return SCM_OK;
        if (c.type != ILT_TEMP || c.reg != d.reg || c.srcMod != 0 || (c.flags & 0x0E) || c.swizzle[0] != comp ||
            testMode(ifInstr) > 1)
            return SCM_OK;
        if (k == kMaxChain) return SCM_OK;
        levels[k++] = Level{at, ifInstr, d.reg, comp, testMode(ifInstr) == 0};
        at = ifInstr->next;
    }
    if (k < kMinChain) return SCM_OK;
    // One body instruction, a return and k endifs; a chain that runs out of
    // list is left alone.
    IlInstr* body = at;
    IlInstr* ret = body ? body->next : nullptr;
    if (!body || !ret || ret->ilOpcode != kRet || ilpIsCompareOpcode(body->ilOpcode)) return SCM_OK;
    IlInstr* endif = ret->next;
    IlInstr* endifs[kMaxChain];
    for (uint32_t n = 0; n < k; ++n, endif = endif->next) {
        if (!endif || endif->ilOpcode != kEndif) return SCM_OK;
        endifs[n] = endif;
    }

    // All records first, so that a failed allocation leaves the list as it was.
    IlInstr* ands[kMaxChain];
    IlInstr* pos = levels[k - 1].compare;
    for (uint32_t n = 0; n + 1 < k; ++n) {
        ands[n] = newAfter(ds, pos);
        if (!ands[n]) {
            for (uint32_t m = 0; m < n; ++m) removeIl(ds, ands[m]);
            return SCM_E_OUTOFMEMORY;
        }
        pos = ands[n];
    }
    const uint32_t t = irNewTempReg(ds);
    auto condition = [&](uint32_t n) {
        return tempSource(levels[n].reg, levels[n].component, levels[n].testsZero ? ILT_MOD_NOT : ILT_MOD_NONE);
    };
    makeLogic(ands[0], kAnd, t, condition(0), condition(1));
    for (uint32_t n = 2; n < k; ++n) makeLogic(ands[n - 1], kAnd, t, tempSource(t, 0, 0), condition(n));
    for (uint32_t n = 0; n + 1 < k; ++n) removeIl(ds, levels[n].ifInstr);
    IlInstr* last = levels[k - 1].ifInstr;
    last->ilSrc[0] = tempSource(t, 0, 0);
    setTestNonzero(last);
    for (uint32_t n = 1; n < k; ++n) removeIl(ds, endifs[n]);
    return SCM_OK;
}

uint32_t ilpSameInstr(const IlInstr* a, const IlInstr* b) {
    if (a->ilOperandMask != b->ilOperandMask || a->ilOpcode != b->ilOpcode || a->ilControl != b->ilControl) return 0;
    const IlDest& da = a->ilDst[0];
    const IlDest& db = b->ilDst[0];
    if (da.reg != db.reg || da.type != db.type || da.writeMask != db.writeMask) return 0;
    const bool immMoves = a->ilOpcode == kMov && a->ilSrc[0].type == ILT_IMMEDIATE && b->ilSrc[0].type == ILT_IMMEDIATE;
    if (immMoves) {
        for (uint32_t c = 0; c < 4; ++c)
            if ((da.writeMask & (1u << c)) &&
                a->ilSrc[0].imm[a->ilSrc[0].swizzle[c] & 3] != b->ilSrc[0].imm[b->ilSrc[0].swizzle[c] & 3])
                return 0;
        return 1;
    }
    for (uint32_t s = 0; s < IL_SOURCES; ++s) {
        if (!ilpSrcPresent(a, s)) continue;
        const IlSource& x = a->ilSrc[s];
        const IlSource& y = b->ilSrc[s];
        if (std::memcmp(x.swizzle, y.swizzle, sizeof x.swizzle) != 0 || x.reg != y.reg || x.type != y.type ||
            x.index[0] != y.index[0] || x.index[1] != y.index[1])
            return 0;
        // The Part's test leaves out modifiers and immediates; two sources that
        // differ in them do not compute the same value.
        if (x.srcMod != y.srcMod || x.relOffset != y.relOffset || (x.flags & 0x0E) != (y.flags & 0x0E)) return 0;
        if (x.type == ILT_IMMEDIATE && std::memcmp(x.imm, y.imm, sizeof x.imm) != 0) return 0;
    }
    return 1;
}

int32_t ilpMergeReturnBlocks(ScmDataStruct* ds, IlInstr* ifInstr, IlInstr*) {
    // The end of the range: the instruction before the next call or label.
    IlInstr* end = ifInstr;
    while (end->next && end->next->ilOpcode != kLabel && end->next->ilOpcode != kCall && end->next->ilOpcode != kCallc)
        end = end->next;
    if (end == ifInstr || end->ilOpcode != kRet) return SCM_OK;

    struct Block {
        IlInstr* ifInstr;
        IlInstr* body;
        IlInstr* ret;
        IlInstr* endif;
    };
    Block blocks[kMaxBlocks];
    uint32_t n = 0;
    int32_t depth = 0;
    for (IlInstr* i = ifInstr; i && i != end; i = i->next) {
        const uint32_t op = i->ilOpcode;
        if (op == kElse) return SCM_OK;
        const IlSource& c = i->ilSrc[0];
        IlInstr* x = i->next;
        IlInstr* r = x ? x->next : nullptr;
        IlInstr* e = r ? r->next : nullptr;
        const bool earlyReturn = op == kIf && c.type == ILT_TEMP && c.srcMod == 0 && !(c.flags & 0x0E) &&
                                 testMode(i) <= 1 && x && r && e && r->ilOpcode == kRet && e->ilOpcode == kEndif &&
                                 !ilpIsSm4FlowOp(x->ilOpcode) && x->ilOpcode != kEndif && x->ilOpcode != kRet;
        if (earlyReturn) {
            if (depth != 0 && depth != -1) return SCM_OK;
            // Every condition is read in component x: a block whose if reads
            // another component is not merged.
            if (c.swizzle[0] != 0) return SCM_OK;
            if (n == kMaxBlocks) return SCM_OK;
            blocks[n++] = Block{i, x, r, e};
            i = e;
            continue;
        }
        if (op == kIf && c.type == ILT_TEMP) return SCM_OK;
        if (opensFlow(op)) ++depth;
        if (closesFlow(op)) --depth;
    }
    if (n < kMinBlocks) return SCM_OK;
    for (uint32_t b = 1; b < n; ++b) {
        if (!ilpSameInstr(blocks[0].body, blocks[b].body)) return SCM_OK;
        // Each later block's condition comes from the comparison right before
        // its if, which writes that condition's x.
        IlInstr* cmp = blocks[b].ifInstr->prev;
        if (!cmp || !ilpIsCompareOpcode(cmp->ilOpcode) || cmp->ilDst[0].type != ILT_TEMP ||
            cmp->ilDst[0].reg != blocks[b].ifInstr->ilSrc[0].reg || cmp->ilDst[0].writeMask != 1)
            return SCM_OK;
    }

    IlInstr* ors[kMaxBlocks];
    for (uint32_t b = 1; b < n; ++b) {
        IlInstr* pos = blocks[b].ifInstr;
        if (scmFailed(ilpInsertIlInstr(&pos, ds, nullptr, 1))) {
            for (uint32_t m = 1; m < b; ++m) removeIl(ds, ors[m]);
            return SCM_E_OUTOFMEMORY;
        }
        pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        ors[b] = pos;
    }
    const uint32_t merged = irNewTempReg(ds);
    for (uint32_t b = 1; b < n; ++b) {
        IlInstr* cmp = ors[b]->prev;
        cmp->ilDst[0] = tempDest(merged, 1);
        const uint32_t prevReg = blocks[b - 1].ifInstr->ilSrc[0].reg;
        // The first block's own condition still has its own sense.
        const uint32_t prevMod = b == 1 ? zeroTestMod(blocks[0].ifInstr) : ILT_MOD_NONE;
        makeLogic(ors[b], kOr, blocks[b].ifInstr->ilSrc[0].reg, tempSource(prevReg, 0, prevMod),
                  tempSource(merged, 0, zeroTestMod(blocks[b].ifInstr)));
    }
    Block& last = blocks[n - 1];
    last.ifInstr->ilSrc[0] = tempSource(last.ifInstr->ilSrc[0].reg, 0, 0);
    setTestNonzero(last.ifInstr);
    for (uint32_t b = 0; b + 1 < n; ++b) {
        removeIl(ds, blocks[b].ifInstr);
        removeIl(ds, blocks[b].body);
        removeIl(ds, blocks[b].ret);
        removeIl(ds, blocks[b].endif);
    }

    // if / X / ret / endif / Y / ret becomes if / X / else / Y / endif / ret.
    IlInstr* y = last.endif->next;
    IlInstr* finalRet = y ? y->next : nullptr;
    const IlDest& dx = last.body->ilDst[0];
    if (y && finalRet && finalRet->ilOpcode == kRet && finalRet == end && (y->ilOperandMask & 1) &&
        y->ilDst[0].reg == dx.reg && y->ilDst[0].type == dx.type && y->ilDst[0].writeMask == dx.writeMask &&
        !ilpIsSm4FlowOp(y->ilOpcode) && y->ilOpcode != kEndif) {
        IlInstr* pos = y;
        if (scmFailed(ilpInsertIlInstr(&pos, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        pos->ilOpcode = kEndif;
        pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        last.ret->ilOpcode = kElse;
        removeIl(ds, last.endif);
    }
    return SCM_OK;
}

IlInstr* ilpIfElseToMovc(ScmDataStruct* ds, IlInstr* ifInstr) {
    IlInstr* x = ifInstr->next;
    IlInstr* elseInstr = x ? x->next : nullptr;
    IlInstr* y = elseInstr ? elseInstr->next : nullptr;
    IlInstr* endif = y ? y->next : nullptr;
    if (!endif || elseInstr->ilOpcode != kElse || endif->ilOpcode != kEndif || testMode(ifInstr) > 1) return ifInstr;
    auto movable = [](const IlInstr* i) {
        const uint32_t op = i->ilOpcode;
        return (i->ilOperandMask & 1) && !(op >= 306 && op <= 317) && !ilpIsTwoDestination(op) &&
               !ilpIsResourceRead(i) && !ilpIsSm4FlowOp(op) && op != kEndif && op != kRet && op != kElse;
    };
    if (!movable(x) || !movable(y)) return ifInstr;
    const IlDest dx = x->ilDst[0];
    const IlDest& dy = y->ilDst[0];
    if (dx.type != ILT_TEMP || dy.type != ILT_TEMP || dx.reg != dy.reg || dx.writeMask != dy.writeMask ||
        dx.resultMod || dx.shift || dy.resultMod || dy.shift || dx.relative || dy.relative)
        return ifInstr;

    const bool testsZero = testMode(ifInstr) == 0;
    IlInstr* resume = ifInstr->prev;
    // A comparison right before the if moves in front of the move, unless a
    // branch reads what it writes (it would then read the new value).
    IlInstr* cmp = ifInstr->prev;
    if (cmp && !ilpIsCompareOpcode(cmp->ilOpcode)) cmp = nullptr;
    if (cmp && (cmp->ilOperandMask & 1) &&
        (readsRegister(x, cmp->ilDst[0].reg, cmp->ilDst[0].type) ||
         readsRegister(y, cmp->ilDst[0].reg, cmp->ilDst[0].type)))
        cmp = nullptr;
    if (cmp) resume = cmp->prev;

    const uint32_t f = irNewTempReg(ds), g = irNewTempReg(ds);
    x->ilDst[0].reg = f;
    y->ilDst[0].reg = g;
    IlInstr* movc = endif;
    movc->ilOpcode = kMovc;
    movc->ilControl = 0;
    movc->ilOperandMask = 1 | 8 | 16 | 32;
    movc->ilDst[0] = dx;
    movc->ilSrc[0] = ifInstr->ilSrc[0];
    for (uint32_t& c : movc->ilSrc[0].swizzle) c = ifInstr->ilSrc[0].swizzle[0];
    // Each written component reads the same component of the branch value.
    IlSource a = tempSource(f, 0, 0), b = tempSource(g, 0, 0);
    for (uint32_t c = 0; c < 4; ++c) a.swizzle[c] = b.swizzle[c] = c;
    movc->ilSrc[1] = testsZero ? b : a;
    movc->ilSrc[2] = testsZero ? a : b;
    if (cmp) {
        ilpUnlinkIlInstr(ds, cmp);
        IlInstr* pos = movc;
        ilpInsertIlInstr(&pos, ds, cmp, 1);
    }
    removeIl(ds, ifInstr);
    removeIl(ds, elseInstr);
    return resume;
}
