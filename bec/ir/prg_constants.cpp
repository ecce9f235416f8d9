// Constant placement: every used constant buffer gets a place in the EU's
// constant file, and bank operands (a buffer and a register) become
// constant-file operands, register-indexed reads through an index add, or
// loads through the sampler where a buffer does not fit. Just before the
// final analyses, constant-file operands still beyond the budget are
// replaced by temporaries loaded in front of their instruction.
#include "bec/ir/prg_constants.h"
#include "bec/opt/df_framework.h"
#include "bec/ir/ir_opcode_classes.h"

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint16_t kDeclared = 0x01, kSlot17Used = 0x04, kPlaced = 0x08, kFloatRead = 0x10, kMarkComponents = 0x20;
constexpr uint32_t kFirstDriverSlot = 18, kLastSlot = 28, kSm4Slots = 18, kSm3SlotSize = 64;
constexpr uint32_t kReservedSlot = 22, kReservedComponents = 8, kComputeReserved = 7;
constexpr uint32_t kMapComponents = 32 * 32;
constexpr uint32_t kSpillTempBase = 37800;
// A relatively addressed register after allocation (the index register
// physical).
constexpr uint32_t kHwRelative = 35;
constexpr uint32_t kSpillListGrowth = 32;
constexpr uint32_t kPackRegisters = 5, kPackComponents = 11;

bool sm4(const ScmDataStruct* ds) { return scmMajorVersion(ds->versionToken) >= 4; }
bool anyDeclared(const ScmDataStruct* ds) {
    for (const ScmConstBuffer& b : ds->constBuffers)
        if (b.flags & kDeclared) return true;
    return false;
}
uint32_t popcount16(uint32_t v) { return uint32_t(__builtin_popcount(v & 0xFFFF)); }
uint32_t elementCount(const IrOperand& o) { return (o.elemFlags >> 2) & 0xF; }
uint32_t high(uint32_t opcode) { return opcode >> 24; }

// Components of the constant file past the map are never marked.
void markComponents(ScmDataStruct* ds, uint32_t first, uint32_t count) {
    for (uint64_t k = first; k < uint64_t(first) + count && k < kMapComponents; ++k)
        ds->constComponentMap[k / 32] |= 1u << (k % 32);
}

struct Placer {
    ScmDataStruct* ds;
    uint32_t p = 0;
    uint32_t budget;

    void place(uint32_t s, uint32_t n, bool mark = true) {
        ScmConstBuffer& b = ds->constBuffers[s];
        if (mark) markComponents(ds, p, n);
        b.flags |= kPlaced;
        b.start = uint16_t(p);
        p += n;
    }
    // Placed up to the budget when the whole does not fit, else left out.
    void placeLimited(uint32_t s, uint32_t n, bool mark, uint32_t followStart) {
        ScmConstBuffer& b = ds->constBuffers[s];
        if (p + n < budget) {
            place(s, n, mark);
        } else if (p < budget) {
            place(s, budget - p, mark);
            p = budget;
        } else {
            b.flags &= uint16_t(~kPlaced);
            b.start = uint16_t(followStart);
        }
    }
    uint32_t after(uint32_t s) const {
        const ScmConstBuffer& b = ds->constBuffers[s];
        return (b.flags & kDeclared) ? b.start + b.size : b.start;
    }
};

bool floatReader(uint32_t op) {
    switch (op) {
    case EU_FADD:
    case EU_FMUL:
    case EU_FMAC:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FNCVT:
    case EU_FREXP:
    case EU_FPTFX:
    case EU_FPTFXCC:
    case EU_FPTDP:
    case EU_RCP:
    case EU_RSQ:
    case EU_SQRT:
    case EU_LOG:
    case EU_EXP:
    case EU_SIN:
    case EU_COS:
    case EU_FMAD:
    case EU_FMADC:
    case EU_FMA: return true;
    case EU_SAMP_LD:
    case EU_SAMP_LD_LZ:
    case EU_SAMP_LD2DMS: return false;
    default:
        return (high(op) >= high(EU_SAMP) && high(op) <= high(EU_SAMP_LOD)) ||
               (high(op) >= high(EU_SAMPLE_C) && high(op) <= high(EU_SAMPLE_C_L));
    }
}

// The offset of register r (component c) inside a slot whose registers are
// packed by its register mask.
uint32_t packedOffset(const ScmDataStruct* ds, uint32_t s, uint32_t r, uint32_t c) {
    const ScmConstBuffer& b = ds->constBuffers[s];
    const uint32_t mask = b.regMask;
    const bool x8 = ds->context && ds->context->clientKind == SCM_CLIENT_NO_FRONT_END;
    const uint32_t packing = (b.flags >> 6) & 0x3F;
    if (s == 18 || s == 19 || s == 26 || (x8 && packing == kPackRegisters))
        return 4 * popcount16(mask & ((1u << (r < 16 ? r : 16)) - 1)) + c;
    if (s == 27) {
        const uint32_t below = r / 16 < 16 ? mask & ((1u << (r / 16)) - 1) : mask;
        return 4 * (16 * popcount16(below) + r % 16) + c;
    }
    if (x8 && packing == kPackComponents) {
        const uint32_t pos = 4 * r + c;
        const uint32_t clear = ~mask & (pos < 16 ? (1u << pos) - 1 : 0xFFFF);
        return pos - popcount16(clear);
    }
    return 4 * r + c;
}

// Walks every instruction of every live block of every function.
template <typename Fn>
int32_t forEachInstr(ScmDataStruct* ds, Fn fn) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fun = p->functions[f];
        if (!fun.blocks) continue;
        for (uint32_t k = IR_FIRST_BLOCK; k < fun.blockCapacity && fun.blocks[k].inUse; ++k) {
            IrBlock& b = fun.blocks[k];
            if (b.dead || !b.firstIr) continue;
            for (IrInstr* i = b.firstIr; i;) {
                IrInstr* const next = i == b.lastIr ? nullptr : i->next;
                const int32_t s = fn(f, k, i);
                if (scmFailed(s)) return s;
                i = next;
            }
        }
    }
    return SCM_OK;
}

// The first recorded reader of what `writer` defines in `reg`, or null.
const IrInstr* firstReader(ScmDataStruct* ds, const IrInstr* writer, uint32_t reg) {
    const uint32_t d = dfFindDef(ds, reg, writer);
    if (d == DF_NONE || dfDef(ds, d)->firstUse == DF_NONE) return nullptr;
    const IrInstr* user = dfUseAt(ds, dfDef(ds, d)->firstUse)->instr;
    return user == DF_END_OF_PROGRAM || user == DF_NO_INSTR ? nullptr : user;
}

// The instruction that reads what a reload brought back: the chains of
// allocated registers do not record reads through an index, so the reload's
// successors are asked until one reads or rewrites its register.
const IrInstr* reloadReader(const IrInstr* reload) {
    const uint32_t reg = reload->dstReg;
    for (const IrInstr* i = reload->next; i; i = i->next) {
        for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s)
            if (i->src[s].reg == reg && (i->src[s].opType == IR_REG_HW_GENERAL || i->src[s].opType == kHwRelative))
                return i;
        if ((i->opcode & 4) && i->dstType == IR_REG_HW_GENERAL && i->dstReg == reg) return nullptr;
    }
    return nullptr;
}

}  // namespace

uint32_t prgPlaceConstantBuffers(ScmDataStruct* ds) {
    Placer pl{ds, 0, ds->constBudget};
    ScmConstBuffer* cb = ds->constBuffers;
    bool reserved = false;
    if (ds->stageFlags & 0x08) {
        pl.place(kReservedSlot, kReservedComponents);
        cb[kReservedSlot].size = kReservedComponents;
        reserved = true;
    }
    if (scmShaderType(ds->versionToken) == SCM_TYPE_COMPUTE) {
        markComponents(ds, 0, kComputeReserved);
        pl.p += kComputeReserved;
    }
    for (uint32_t s = kFirstDriverSlot; s <= kLastSlot; ++s) {
        ScmConstBuffer& b = cb[s];
        const uint32_t follow = pl.after(s - 1);
        if (!(b.flags & kDeclared)) {
            b.start = uint16_t(s == kFirstDriverSlot ? pl.p : follow);
            continue;
        }
        if (s == 18 || s == 19 || s == 26 || s == 27) {
            const uint32_t per = s == 27 ? 64 : 4;
            pl.place(s, 0);
            b.size = 0;
            for (uint32_t r = 0; r < 16; ++r) {
                if (!(b.regMask & (1u << r))) continue;
                markComponents(ds, pl.p, per);
                b.size = uint16_t(b.size + per);
                pl.p += per;
            }
            continue;
        }
        if (s == kReservedSlot && reserved) continue;
        pl.placeLimited(s, b.size, true, follow);
    }
    uint32_t order[kSm4Slots];
    for (uint32_t k = 0; k < kSm4Slots; ++k) order[k] = k;
    if (sm4(ds) && !(ds->stageFlags & 0x80)) {
        uint32_t front = 0, sum = pl.p;
        for (uint32_t k = 0; k < kSm4Slots; ++k) {
            const ScmConstBuffer& b = cb[order[k]];
            if (!(b.flags & kDeclared) || sum + b.size >= pl.budget) continue;
            sum += b.size;
            const uint32_t t = order[front];
            order[front++] = order[k];
            order[k] = t;
        }
    }
    if (!sm4(ds)) {
        for (uint32_t k = 0; k < kSm4Slots; ++k) {
            const uint32_t s = order[k];
            pl.placeLimited(s, kSm3SlotSize, true, s == 0 ? 0 : cb[s - 1].start + kSm3SlotSize);
        }
        return pl.p;
    }
    for (uint32_t k = 0; k < kSm4Slots; ++k) {
        const uint32_t s = order[k];
        ScmConstBuffer& b = cb[s];
        if (s == 17 && !(b.flags & kSlot17Used)) continue;
        const uint32_t follow = k == 0 ? pl.p : pl.after(order[k - 1]);
        if (!(b.flags & kDeclared)) {
            b.start = uint16_t(s == 0 ? pl.p : follow);
            continue;
        }
        pl.placeLimited(s, b.size, (b.flags & kMarkComponents) != 0, follow);
    }
    return pl.p;
}

int32_t prgRemapConstantOperands(ScmDataStruct* ds) {
    ds->constTotal = 0;
    if (!anyDeclared(ds)) return SCM_OK;
    ScmContext* ctx = ds->context;
    const bool x8 = ctx->clientKind == SCM_CLIENT_NO_FRONT_END;
    if (!x8) ds->constTotal = prgPlaceConstantBuffers(ds);
    const uint32_t budget = ds->constBudget;
    return forEachInstr(ds, [&](uint32_t, uint32_t, IrInstr* instr) -> int32_t {
        if (instr->opcode == EU_CLD) return SCM_OK;
        for (uint32_t j = 0; j < irSourceCount(instr->opcode); ++j) {
            IrOperand& o = instr->src[j];
            if (o.opType != IR_REG_BANK_CONST && o.opType != IR_REG_BANK_CONST_RELATIVE) continue;
            uint32_t s, c, r;
            if (sm4(ds) || o.opType == IR_REG_BANK_CONST_RELATIVE) {
                s = o.indexReg, c = o.indexSel, r = o.reg;
            } else {
                s = o.reg >> 14, c = o.reg & 3, r = (o.reg >> 2) & 0xFFF;
            }
            if (s >= SCM_CONST_BUFFERS) return SCM_E_INVALIDARG;  // a bank no slot holds
            ScmConstBuffer& b = ds->constBuffers[s];
            b.flags = uint16_t(floatReader(instr->opcode) ? b.flags | kFloatRead : b.flags & ~kFloatRead);
            const uint32_t n = elementCount(o);
            if (o.opType == IR_REG_BANK_CONST) {
                const uint32_t u = b.start + packedOffset(ds, s, r, c);
                const bool sampled =
                    sm4(ds) && ((u >= budget && !(ctx->optionBitsA & 0x10) && (b.flags & kMarkComponents)) ||
                                ((ctx->optionBitsB & 0x10) && s <= 17));
                if (sampled) {
                    if (!iltLoadIndexedConstant(ds, instr, j, nullptr)) return SCM_E_OUTOFMEMORY;
                } else {
                    o.opType = IR_REG_CONST;
                    o.reg = u;
                    if (u + n < budget) markComponents(ds, u, n + 1);
                }
            } else {
                const bool placed = (b.flags & kPlaced) != 0;
                if (!placed || uint32_t(b.start) + b.size > budget || ((ctx->optionBitsB & 0x10) && s <= 17)) {
                    if (!iltLoadIndexedConstant(ds, instr, j, nullptr)) return SCM_E_OUTOFMEMORY;
                } else {
                    IrInstr* add = instr;
                    if (scmFailed(irInsertInstrInBlock(&add, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
                    const uint32_t t = irNewTempReg(ds) * 4;
                    add->opcode = EU_IADDI;
                    add->dstType = IR_REG_GENERAL;
                    add->dstReg = t;
                    add->dstIndexReg = IR_NO_INDEX;
                    add->src[0].opType = IR_REG_GENERAL;
                    add->src[0].reg = o.reg;
                    add->src[0].chanSel = o.reg & 3;
                    add->src[1].opType = IR_REG_IMMEDIATE;
                    if (x8) {
                        add->src[1].reg = c + b.start;
                        add->subOp = uint32_t(-2);
                    } else {
                        add->src[1].reg = c + (sm4(ds) ? b.start : 0);
                        add->subOp = (s == 20 || s == 25 || s == 28) ? 0 : 2;
                    }
                    o.opType = IR_REG_CONST_RELATIVE;
                    o.reg = t;
                }
            }
            if (!((o.opType == IR_REG_CONST || o.opType == IR_REG_CONST_RELATIVE) && o.reg + n >= budget)) {
                o.indexReg = IR_NO_INDEX;
                o.indexSel = 0;
            }
        }
        return SCM_OK;
    });
}

int prgFindSpillRange(const PrgSpillList* list, uint32_t first, uint32_t extra, uint32_t* address, uint32_t function,
                      uint32_t block) {
    for (uint32_t k = 0; k < list->count; ++k) {
        const PrgSpillRange& r = list->entries[k];
        if (r.function != function || r.block != block) continue;
        if (r.first <= first && uint64_t(r.first) + r.extra >= uint64_t(first) + extra) {
            const uint32_t t = r.temp, d = first - r.first;
            *address = (d & ~3u) + ((d + t) & 3) + (t & ~3u);
            return 1;
        }
    }
    return 0;
}

int32_t prgAddSpillRange(ScmDataStruct* ds, uint32_t first, uint32_t temp, uint32_t extra, PrgSpillList* list,
                         uint32_t function, uint32_t block) {
    if (list->count >= list->capacity) {
        if (scmFailed(
                irGrowArray(ds->context, &list->entries, &list->capacity, kSpillListGrowth, sizeof(PrgSpillRange))))
            return SCM_E_OUTOFMEMORY;
    }
    list->entries[list->count++] = PrgSpillRange{temp, first, extra, function, block};
    return 1;
}

namespace {

bool integerOp(uint32_t op) {
    const uint32_t h = high(op);
    return (h >= high(EU_IMUL) && h <= high(EU_AND)) || (h >= high(EU_OR) && h <= high(EU_DLDEXP));
}
bool signedMarkOp(uint32_t op) {
    const uint32_t h = high(op);
    return (h >= high(EU_IMUL) && h <= high(EU_ICMP)) || op == EU_SHR || op == EU_LPCMP ||
           (h >= high(EU_FPTFX) && h <= high(EU_SGX)) || op == EU_DPTFX || op == EU_FXTDP ||
           (h >= high(EU_IMULI) && h <= high(EU_ICMPI)) || op == EU_SHRI || op == EU_LPCMPI || op == EU_BFE ||
           op == EU_FFB;
}

}  // namespace

int32_t prgSpillConstantOperands(ScmDataStruct* ds) {
    if (!anyDeclared(ds)) return SCM_OK;
    PrgSpillList list{nullptr, 0, 0};
    void* entries = nullptr;
    if (scmFailed(irAlloc(ds->context, sizeof(PrgSpillRange) * kSpillListGrowth, &entries))) return SCM_E_OUTOFMEMORY;
    list.entries = static_cast<PrgSpillRange*>(entries);
    list.capacity = kSpillListGrowth;
    IrProgram* p = ds->program;
    const uint32_t budget = ds->constBudget;
    const int32_t status = forEachInstr(ds, [&](uint32_t f, uint32_t b, IrInstr* instr) -> int32_t {
        for (uint32_t j = 0; j < irSourceCount(instr->opcode); ++j) {
            IrOperand& o = instr->src[j];
            if (o.opType != IR_REG_CONST) continue;
            const uint32_t e = o.reg, n = elementCount(o);
            if (uint64_t(e) + n < budget) continue;
            uint32_t address = 0;
            if (!prgFindSpillRange(&list, e, n, &address, f, b)) {
                // One temporary per four components loaded.
                const uint32_t g = (p->spillCounter - kSpillTempBase) * 4;
                p->spillCounter += (n + 4) / 4;
                const uint32_t slot = o.indexReg;
                for (uint32_t k = 0; k <= n; ++k) {
                    IrInstr* mov = instr;
                    if (scmFailed(irInsertInstrInBlock(&mov, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
                    mov->opcode = EU_MOVIMM;
                    mov->dstType = IR_REG_GENERAL;
                    mov->dstReg = g + k;
                    mov->dstIndexReg = IR_NO_INDEX;
                    mov->src[0].opType = IR_REG_IMMEDIATE;
                    mov->src[0].reg = 0;
                    IrOperand& from = mov->src[1];
                    if (!sm4(ds) || slot >= SCM_CONST_BUFFERS) {
                        from.opType = IR_REG_CONST;
                        from.reg = (k & ~3u) + ((k + e) & 3) + (e & ~3u);
                        from.indexReg = IR_NO_INDEX;
                    } else {
                        const uint32_t rel = e + k - ds->constBuffers[slot].start;
                        from.opType = IR_REG_BANK_CONST;
                        from.reg = rel >> 2;
                        from.indexReg = uint16_t(slot);
                        from.indexSel = uint16_t(rel & 3);
                    }
                    mov->flagsA[0] |= 0x02;
                    if (integerOp(instr->opcode)) mov->flagsA[0] |= 0x04;
                    if ((instr->branchMark & 0x08) && signedMarkOp(instr->opcode)) mov->flagsA[0] |= 0x08;
                    ++p->spillLoads;
                }
                const int32_t added = prgAddSpillRange(ds, e, g, n, &list, f, b);
                if (scmFailed(added)) return added;
                address = g;
            }
            o.opType = IR_REG_GENERAL;
            o.reg = address;
            o.chanSel = address & 3;
        }
        return SCM_OK;
    });
    irFree(ds->context, list.entries);
    return status;
}

void lowerResolveIndexAdds(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            const IrBlock& blk = f.blocks[b];
            if (blk.dead) continue;
            for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                if (i->opcode != EU_IADD_INDEX) continue;
                i->opcode = EU_IADDI;
                if (i->dstType == IR_REG_VOID || (i->flagsA[0] & IR_INDEX_ADD_FINAL)) continue;
                // The register range the sum indexes is known from its
                // first reader; a spilled sum is read where it is reloaded.
                uint32_t reg = i->dstReg;
                const IrInstr* user = firstReader(ds, i, reg);
                if (user && user->opcode == EU_PM_WR && user->spillLink) {
                    reg = user->spillLink->dstReg;
                    user = reloadReader(user->spillLink);
                }
                if (user) lowerAddIndexBase(ds, i, user, reg);
            }
        }
    }
}
