// Immediates the encoder cannot take in place, put into slots of the
// shader's constant file instead of being loaded by an extra instruction
// (one client kind only): each value gets one slot, and the slots are laid
// out in ranges of four.
#include <cstdlib>

#include "bec/codegen/eu_isa_table.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kComputeShader = 0xFFFA;
constexpr uint8_t kRangeInUse = 0x01;
// Placed in the constant file: the constant buffers laid out before
// legalisation, and the ranges opened here for immediates.
constexpr uint8_t kRangePlaced = 0x08;
constexpr uint32_t kRangeLimit = 128;

bool isThreeSource(uint32_t op) {
    return op == EU_SEL || op == EU_BFE || op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA;
}
bool isTwoSourceAlu(uint32_t op) {
    const uint32_t m = op >> 24;
    return (m >= 0x02 && m <= 0x08) || (m >= 0x10 && m <= 0x1D) || (m >= 0x20 && m <= 0x28);
}
bool constantRegister(const IrOperand& o) { return o.opType == IR_REG_CONST || o.opType == IR_REG_CONST_RELATIVE; }

// An instruction reads at most one constant register.
bool secondConstantRead(const IrInstr* i, uint32_t slot) {
    if (isThreeSource(i->opcode)) return constantRegister(i->src[slot == 0 ? 2 : 0]);
    if (isTwoSourceAlu(i->opcode) && slot < 2) return constantRegister(i->src[slot ^ 1]);
    return false;
}

// The slots of the constant buffers placed before legalisation are in use
// as much as the immediates' own: an immediate must never share one.
void markPlacedBuffers(ScmDataStruct* ds) {
    for (uint32_t k = 0; k < SCM_CONST_BUFFERS; ++k) {
        const ScmConstBuffer& b = ds->constBuffers[k];
        if (k == ds->immRange || (b.flags & (kRangeInUse | kRangePlaced)) != (kRangeInUse | kRangePlaced)) continue;
        for (uint32_t s = b.start; s < uint32_t(b.start) + b.size && s < SCM_IMM_SLOTS; ++s)
            ds->immSlotMap[s >> 5] |= 1u << (s & 31);
    }
}

int32_t highestSlot(const ScmDataStruct* ds) {
    for (int32_t s = SCM_IMM_SLOTS - 1; s >= 0; --s)
        if ((ds->immSlotMap[s >> 5] >> (s & 31)) & 1) return s;
    return -1;
}

bool openRange(ScmDataStruct* ds, uint32_t s) {
    for (uint32_t k = 0; k < SCM_CONST_BUFFERS; ++k) {
        ScmConstBuffer& r = ds->constBuffers[k];
        if (r.flags & kRangeInUse) continue;
        if (s % 4 == 0) {
            r.flags |= kRangeInUse | kRangePlaced;
            r.start = uint16_t(s);
            r.size = uint16_t(r.size + 4);
            ds->immRange = uint8_t(k);
            ds->constTotal += 4;
        }
        return true;
    }
    return false;
}

// A new slot for a value, or -1 when none is left.
int32_t newSlot(ScmDataStruct* ds) {
    const uint32_t m = ds->constBudget < kRangeLimit ? ds->constBudget : kRangeLimit;
    const int32_t h = highestSlot(ds);
    uint32_t s = 0, a = 0;
    if (h >= 0) {
        s = uint32_t(h) + 1;
        if (s >= m) return -1;
        a = (uint32_t(h) + 4) & ~3u;
    }
    if (ds->immRange == SCM_NO_RANGE) {
        if (a >= m) return -1;
        ds->constTotal = (ds->constTotal + 3) & ~3u;
        s = a;
        if (s >= ds->constTotal && !openRange(ds, s)) return -1;
    } else if (a >= ds->constTotal) {
        ScmConstBuffer& r = ds->constBuffers[ds->immRange];
        if (r.size >= kRangeLimit) {
            if (!openRange(ds, s)) return -1;
        } else if (s % 4 == 0) {
            r.size = uint16_t(r.size + 4);
            ds->constTotal += 4;
        }
    }
    return int32_t(s);
}

}  // namespace

uint32_t lowerPlaceImmediateInConstant(ScmDataStruct* ds, IrInstr* i, uint32_t slot) {
    const ScmContext* ctx = ds->context;
    const uint32_t type = scmShaderType(ds->versionToken);
    if (!ctx || ctx->clientKind != SCM_CLIENT_GL || (ds->optionFlags & 0x02) || type == kComputeShader ||
        scmMajorVersion(ds->versionToken) <= 3 || slot > 2)
        return 0;
    if (i->src[1].opType == IR_REG_IMMEDIATE && (i->src[1].opFlags2 & 0x02)) return 0;
    if (secondConstantRead(i, slot)) return 0;
    IrOperand& o = i->src[slot];
    uint32_t s = IR_NONE;
    ScmImmConstant** tail = &ds->immConstants;
    for (ScmImmConstant* n = ds->immConstants; n; n = n->next) {
        if (n->value == o.reg && n->slot != IR_NONE) s = n->slot;
        tail = &n->next;
    }
    if (s == IR_NONE) {
        markPlacedBuffers(ds);
        // The node first: a failed allocation leaves the slots as they were.
        auto* node = static_cast<ScmImmConstant*>(std::malloc(sizeof(ScmImmConstant)));
        if (!node) return 0;
        const int32_t got = newSlot(ds);
        if (got < 0) {
            std::free(node);
            return 0;
        }
        s = uint32_t(got);
        ds->immSlotMap[s >> 5] |= 1u << (s & 31);
        *node = ScmImmConstant{o.reg, s, ds->immRange, nullptr};
        *tail = node;
        ++ds->immConstantCount;
    }
    o.opType = IR_REG_CONST;
    o.reg = s;
    o.mods = 0;
    o.elemFlags &= uint8_t(~0x3C);
    if (i->repeat) o.elemFlags |= IR_NO_REPEAT;
    i->opcode = lowerToRegisterForm(i->opcode);
    return 1;
}
