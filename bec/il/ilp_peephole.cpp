// Peephole rewrites per IL block: integer multiply-add-shift and
// shift-add-shift triples on immediates fold into fewer instructions, and a
// division by a square root whose value is needed nowhere else becomes a
// multiplication by the reciprocal square root.
#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kDiv = 142, kIadd = 158, kIshl = 169, kIshr = 170, kMul = 184, kRsq = 196, kSqrt = 203;
constexpr uint32_t kUmul = 209;

bool names(const IlSource& s, uint32_t reg, uint32_t type) { return s.reg == reg && s.type == type; }
bool indexReads(const IlSource& s, uint32_t reg, uint32_t type, uint32_t mask) {
    return names(s, reg, type) && (mask & (1u << (s.swizzle[0] & 3)));
}

// The immediate a source gives component c.
uint32_t& immOf(IlSource& s, uint32_t c) { return s.imm[s.swizzle[c] & 3]; }

// A single-component source reading exactly component c of a register.
bool readsOnly(const IlInstr* i, uint32_t source, uint32_t reg, uint32_t type, uint32_t c) {
    const IlSource& s = i->ilSrc[source];
    return ilpSrcPresent(i, source) && names(s, reg, type) && !(s.flags & 0x0E) && s.srcMod == 0 &&
           irSrcReadMask(i, source) == (1u << c);
}

bool immediateSecond(const IlInstr* i) {
    return ilpSrcPresent(i, 1) && i->ilSrc[1].type == ILT_IMMEDIATE && i->ilSrc[1].srcMod == 0;
}

// Takes a record out of the list and out of its function's and block's
// bounds.
void dropFromBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, IlInstr* i) {
    IrFunction& f = ds->program->functions[func];
    IrBlock& b = f.blocks[block];
    if (f.firstIl == i) f.firstIl = i->next;
    if (f.lastIl == i) f.lastIl = i->prev;
    if (b.firstIl == i) b.firstIl = i == b.lastIl ? nullptr : i->next;
    if (b.lastIl == i) b.lastIl = i == b.firstIl ? nullptr : i->prev;
    ilpUnlinkIlInstr(ds, i);
    i->ilOpcode = IL_NOP;
}

// Multiply pattern: 1 rewritten, 0 not this pattern, -1 the block is done.
int32_t foldMultiply(ScmDataStruct* ds, uint32_t func, uint32_t block, IlInstr* x, IlInstr* y, IlInstr* z) {
    if (x->ilOpcode != kUmul || y->ilOpcode != kIadd || z->ilOpcode != kIshr) return 0;
    if (!immediateSecond(x) || !immediateSecond(y) || !immediateSecond(z)) return 0;
    const IlDest& low = x->ilDst[1];
    if (x->ilDst[0].type != ILT_NULL) return 0;
    const uint32_t c = ilpMaskToComponent(low.writeMask);
    if (c > 3 || y->ilDst[0].writeMask != low.writeMask || z->ilDst[0].writeMask != low.writeMask) return 0;
    if (low.relative || y->ilDst[0].relative || z->ilDst[0].relative) return 0;
    if (!readsOnly(y, 0, low.reg, low.type, c) || !readsOnly(z, 0, y->ilDst[0].reg, y->ilDst[0].type, c)) return 0;
    const uint32_t cv = immOf(x->ilSrc[1], c), bv = immOf(y->ilSrc[1], c), sv = immOf(z->ilSrc[1], c) & 31;
    const uint32_t lowBits = (1u << sv) - 1;
    if ((cv | bv) & lowBits) return 0;
    const uint32_t a = cv >> sv;
    if ((a & 0x80000000u) || ilpScanRegUse(ds, z->next, nullptr, low.reg, low.type, low.writeMask) != 0) return -1;
    immOf(x->ilSrc[1], c) = a;
    if (bv == 0) {
        x->ilDst[1] = z->ilDst[0];
        dropFromBlock(ds, func, block, y);
    } else {
        immOf(y->ilSrc[1], c) = bv >> sv;
        y->ilDst[0] = z->ilDst[0];
    }
    dropFromBlock(ds, func, block, z);
    return 1;
}

// Shift pattern: 1 rewritten, 0 not this pattern, -1 the block is done.
int32_t foldShift(ScmDataStruct* ds, uint32_t func, uint32_t block, IlInstr* x, IlInstr* y, IlInstr* z) {
    if (x->ilOpcode != kIshl || y->ilOpcode != kIadd || z->ilOpcode != kIshr) return 0;
    if (!immediateSecond(x) || !immediateSecond(y) || !immediateSecond(z)) return 0;
    const IlDest& dx = x->ilDst[0];
    const uint32_t c = ilpMaskToComponent(dx.writeMask);
    if (c > 3 || dx.relative || y->ilDst[0].relative || z->ilDst[0].relative) return 0;
    if (y->ilDst[0].type != dx.type || z->ilDst[0].type != dx.type || y->ilDst[0].writeMask != dx.writeMask ||
        z->ilDst[0].writeMask != dx.writeMask)
        return 0;
    if (!readsOnly(y, 0, dx.reg, dx.type, c) || !readsOnly(z, 0, y->ilDst[0].reg, dx.type, c) ||
        z->ilDst[0].reg != y->ilDst[0].reg)
        return 0;
    const uint32_t k = immOf(x->ilSrc[1], c) & 31, bv = immOf(y->ilSrc[1], c), sv = immOf(z->ilSrc[1], c) & 31;
    if (k != sv || ilpScanRegUse(ds, z->next, nullptr, dx.reg, dx.type, dx.writeMask) != 0) return -1;
    y->ilSrc[0] = x->ilSrc[0];
    immOf(y->ilSrc[1], c) = bv >> k;
    dropFromBlock(ds, func, block, x);
    dropFromBlock(ds, func, block, z);
    return 1;
}

}  // namespace

uint32_t ilpScanRegUse(ScmDataStruct*, IlInstr* first, IlInstr* last, uint32_t reg, uint32_t type, uint32_t mask) {
    for (IlInstr* i = first; i; i = i == last ? nullptr : i->next) {
        for (uint32_t s = 0; s < IL_SOURCES; ++s) {
            if (!ilpSrcPresent(i, s)) continue;
            const IlSource& src = i->ilSrc[s];
            if (names(src, reg, type) && (irSrcReadMask(i, s) & mask)) return 1;
            if ((src.type == ILT_INDEXABLE || (src.flags & 0x08)) && indexReads(i->ilSrc[s + 6], reg, type, mask))
                return 1;
            if ((src.flags & 0x0C) == 0x04 && indexReads(i->ilSrc[s + 10], reg, type, mask)) return 1;
        }
        if ((i->ilOperandMask & 1) && i->ilDst[0].relative && indexReads(i->ilSrc[IL_DEST_INDEX_SLOT], reg, type, mask))
            return 1;
        if ((i->ilOperandMask & 1) && i->ilDst[0].reg == reg && i->ilDst[0].type == type && !i->ilDst[0].relative)
            mask &= ~i->ilDst[0].writeMask;
        if (ilpIsTwoDestination(i->ilOpcode) && i->ilDst[1].reg == reg && i->ilDst[1].type == type)
            mask &= ~i->ilDst[1].writeMask;
        if (!(mask & 0xF)) return 0;
    }
    return ILP_USE_UNKNOWN;
}

int32_t ilpRewriteSequencesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, IlInstr* first, IlInstr* last) {
    IlInstr* x = first;
    while (x && x != last) {
        IlInstr* y = x->next;
        IlInstr* z = y && y != last ? y->next : nullptr;
        if (!y || !z) break;
        IlInstr* after = z == last ? nullptr : z->next;
        const bool zLast = z == last;
        int32_t r = foldMultiply(ds, func, block, x, y, z);
        if (r == 0) r = foldShift(ds, func, block, x, y, z);
        if (r < 0) break;
        if (r == 0) {
            x = y;
            continue;
        }
        if (zLast) break;
        last = ds->program->functions[func].blocks[block].lastIl;
        x = after;
    }
    return SCM_OK;
}

int32_t ilpRewriteIlSequences(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (!blk.firstIl) continue;
            const int32_t s = ilpRewriteSequencesInBlock(ds, f, b, blk.firstIl, blk.lastIl);
            if (scmFailed(s)) return s;
        }
    }
    return SCM_OK;
}

uint32_t ilpRegUsedAfter(ScmDataStruct* ds, IlInstr* instr, IlInstr* blockLast, uint32_t reg, uint32_t type,
                         uint32_t mask) {
    if ((instr->ilOperandMask & 1) && instr->ilDst[0].reg == reg && instr->ilDst[0].type == type &&
        !instr->ilDst[0].relative)
        mask &= ~instr->ilDst[0].writeMask;
    if (!mask) return 0;
    if (instr != blockLast) {
        const uint32_t r = ilpScanRegUse(ds, instr->next, blockLast, reg, type, mask);
        if (r != ILP_USE_UNKNOWN) return r;
    }
    IrProgram* p = ds->program;
    if (p->funcCount > 1 || p->loopDepth != 0) return ILP_USE_UNKNOWN;
    IrFunction& f = p->functions[0];
    if (f.blockCount <= 1) return 0;
    for (uint32_t b = instr->ilBlockIndex + 1; b < f.blockCount + IR_FIRST_BLOCK; ++b) {
        const IrBlock& blk = f.blocks[b];
        if (blk.dead || !blk.firstIl) continue;
        if (ilpScanRegUse(ds, blk.firstIl, blk.lastIl, reg, type, mask) == 1) return 1;
    }
    return 0;
}

void ilpRewriteSqrtDivInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    IrBlock& blk = ds->program->functions[func].blocks[block];
    IlInstr* last = blk.lastIl;
    for (IlInstr* q = blk.firstIl; q; q = q == last ? nullptr : q->next) {
        if (q->ilOpcode != kSqrt || !(q->ilOperandMask & 1) || q->ilDst[0].relative) continue;
        const uint32_t r = q->ilDst[0].reg, type = q->ilDst[0].type, m = q->ilDst[0].writeMask;
        for (IlInstr* p = q == last ? nullptr : q->next;; p = p == last ? nullptr : p->next) {
            if (!p) return;  // the block ended: nothing more is rewritten in it
            const IlSource& divisor = p->ilSrc[1];
            if (p->ilOpcode == kDiv && ilpSrcPresent(p, 1) && names(divisor, r, type) && !(divisor.flags & 0x0E) &&
                irSrcReadMask(p, 1) == m && ilpRegUsedAfter(ds, p, last, r, type, m) == 0) {
                q->ilOpcode = kRsq;
                p->ilOpcode = kMul;
                break;
            }
            bool touches = (p->ilOperandMask & 1) && p->ilDst[0].reg == r && p->ilDst[0].type == type &&
                           (p->ilDst[0].writeMask & m);
            for (uint32_t s = 0; s < IL_SOURCES && !touches; ++s)
                touches = ilpSrcPresent(p, s) && names(p->ilSrc[s], r, type);
            if (touches) break;
        }
    }
}

int32_t ilpRewriteSqrtDiv(ScmDataStruct* ds) {
    if (scmMajorVersion(ds->versionToken) < 4) return SCM_OK;
    IrProgram* p = ds->program;
    const uint32_t saved = p->loopDepth;
    p->loopDepth = 0;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (blk.dead) continue;
            if (blk.flowKind == 6 || blk.flowKind == 8) ++p->loopDepth;
            if (blk.flowKind == 7 || blk.flowKind == 9) --p->loopDepth;
            if (blk.firstIl) ilpRewriteSqrtDivInBlock(ds, f, b);
        }
    }
    p->loopDepth = saved;
    return SCM_OK;
}
