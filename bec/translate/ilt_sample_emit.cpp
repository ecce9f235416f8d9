// The one routine every texture read ends in: the coordinate rewrites, the
// parameter block (coordinates first, then the reference, LOD or bias,
// offsets), the sampler instruction with its control fields, and the move
// of a swizzled or partial result into the destination. The sampler reads
// its parameters from consecutive components, so a block of fresh registers
// is made whenever the operand cannot serve as it stands; a block is never
// the caller's own register, so no live value after the coordinates is
// overwritten.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kOpTexldd = 93, kOpLd = 173, kOpLdMs = 174, kOpSampleCD = 659;
constexpr uint32_t kFixedPointControl = 0x348;  // FPTFX control of a LOD or bias
constexpr uint32_t kTempCounterWrap = 12120;
constexpr uint32_t kMaxParams = 12;
constexpr uint32_t kLevelSignPredicate = 6400, kCmpNe = 5;
constexpr uint32_t kLevelUnclamped = 1096, kLevelClamped = 712;     // FXTFP controls of the two levels
constexpr uint8_t kResourceIndexed = 0x10, kSamplerIndexed = 0x20;  // ilExtFlags
constexpr uint8_t kSampleCompare = 0x01, kSampleOffsets = 0x02;     // ilSampleFlags

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
bool sm4(const ScmDataStruct* ds) { return scmMajorVersion(ds->versionToken) >= 4; }
bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }

bool compareFamily(uint32_t op) { return op >= EU_SAMPLE_C && op <= EU_SAMPLE_C_L; }
bool loadOp(uint32_t op) { return op == EU_SAMP_LD || op == EU_SAMP_LD_LZ || op == EU_SAMP_LD2DMS; }
bool resource128(const IlInstr* r) { return r->ilSrc[1].type == ILT_RESOURCE && r->ilSrc[1].reg == 128; }

uint32_t swizzleWord(const IlSource& s) {
    uint32_t w = 0;
    for (uint32_t c = 0; c < 4; ++c) w |= (s.swizzle[c] & 3) << (2 * c);
    return w;
}

bool identitySwizzle(const IlSource& s) { return swizzleWord(s) == ILT_SWIZZLE_IDENTITY; }

// x, xy, xyz or xyzw: a mask the sampler writes as it stands.
bool contiguousMask(uint32_t m) { return m == 1 || m == 3 || m == 7 || m == 15; }
uint32_t bitCount(uint32_t m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }

IlInstr scratchOf(const IlInstr* req, uint32_t operands) {
    IlInstr c = *req;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    return c;
}

// A run of n consecutive new temporaries (the counter restarts low at its
// end, so a run that would straddle it is taken again).
uint32_t newTempRun(ScmDataStruct* ds, uint32_t n) {
    for (;;) {
        const uint32_t first = irNewTempReg(ds);
        uint32_t k = 1;
        while (k < n && irNewTempReg(ds) == first + k) ++k;
        if (k == n && first + n <= kTempCounterWrap) return first;
    }
}

// Parameter i's place: block register i / 4, component i & 3.
IlDest paramDst(uint32_t block, uint32_t i) {
    IlDest d{};
    iltSetTempDst(d, block + i / 4, 1u << (i & 3));
    return d;
}

struct Emit {
    ScmContext* ctx;
    ScmDataStruct* ds;
    IlInstr* req;
    IrInstr** cursor;
    uint32_t block;  // first block register; IR_NONE: the coordinate register itself
};

uint32_t baseReg(const Emit& e) { return e.block != IR_NONE ? e.block : e.req->ilSrc[0].reg; }

// A remembered immediate: the block already holds the value in the last
// remembered component, so a move from there replaces the placement.
bool reuseImmediate(Emit& e, const IlSource& s, uint32_t comp, uint32_t i, uint32_t* from) {
    IrSampleCache& k = e.ds->program->sampleCache;
    if (s.type != ILT_IMMEDIATE || e.req->ilOpcode == EU_SAMP_GTH_SPO || !k.valid || e.block == IR_NONE) return false;
    const uint32_t v = s.imm[s.swizzle[comp] & 3];
    if (k.reuse && k.values[k.last & 3] == v) {
        *from = k.last & 3;
        return true;
    }
    k.values[i & 3] = v;
    k.last = i & 3;
    k.reuse = 1;
    return false;
}

int placeInt(Emit& e, const IlSource& s, uint32_t comp, uint32_t i) {
    IlInstr mov = scratchOf(e.req, 0x09);
    mov.ilDst[0] = paramDst(baseReg(e), i);
    uint32_t from = 0;
    if (reuseImmediate(e, s, comp, i, &from)) {
        iltSetTempSrc(mov.ilSrc[0], e.block, from * 0x55);
    } else {
        mov.ilSrc[0] = s;
        iltSetSwizzle(mov.ilSrc[0], (s.swizzle[comp] & 3) * 0x55);
    }
    mov.ilExtFlags |= 0x40;
    return iltTranslateMov(e.ctx, &mov, e.cursor);
}

// A reference goes as a float; a LOD or bias as fixed point. An immediate
// is always converted from its own value (a block component that already
// holds the converted value is never converted a second time).
int placeFloat(Emit& e, const IlSource& s, uint32_t comp, uint32_t i, bool asFloat) {
    IlInstr c = scratchOf(e.req, 0x09);
    c.ilDst[0] = paramDst(baseReg(e), i);
    c.ilSrc[0] = s;
    iltSetSwizzle(c.ilSrc[0], (s.swizzle[comp] & 3) * 0x55);
    if (s.type == ILT_IMMEDIATE && e.block != IR_NONE) {
        uint32_t from = 0;
        reuseImmediate(e, s, comp, i, &from);
    }
    if (asFloat) {
        if (s.type == ILT_IMMEDIATE) return iltTranslateMov(e.ctx, &c, e.cursor);
        return iltEmitScalarFmov(e.ctx, &c, e.cursor);
    }
    c.ilOperandMask = 0x19;
    c.ilDst[0].resultMod = 1;
    iltSetImmSrc(c.ilSrc[1], kFixedPointControl, kFixedPointControl, kFixedPointControl, kFixedPointControl);
    (*e.cursor)->branchMark |= IR_SIGNED;
    IrInstr* first = *e.cursor;
    if (!iltEmitOp2Cond(e.ctx, &c, EU_FPTFX, e.cursor, IltConversion{8, 13, 0, false})) return 0;
    for (IrInstr* k = first; k && k != *e.cursor; k = k->next) k->branchMark |= IR_SIGNED;
    (*e.cursor)->branchMark &= uint8_t(~IR_SIGNED);
    return 1;
}

int placeParams(Emit& e, uint32_t coordCount, uint32_t paramCount) {
    IlInstr* r = e.req;
    const uint32_t op = r->ilOpcode;
    for (uint32_t i = coordCount; i < paramCount; ++i) {
        int ok = 1;
        switch (op) {
        case EU_SAMP_B:
        case EU_SAMP_L:
        case EU_SAMPLE_C:
        case EU_SAMPLE_C_LZ: ok = placeFloat(e, r->ilSrc[3], 0, i, op == EU_SAMPLE_C || op == EU_SAMPLE_C_LZ); break;
        case EU_SAMPLE_C_B:
        case EU_SAMPLE_C_L:
            if (i == coordCount) {
                ok = placeFloat(e, r->ilSrc[3], 0, i, false);
            } else {
                const uint32_t at = (r->ilSrc[0].swizzle[0] & 3) + (coordCount > 2 ? coordCount : 2);
                if (at > 3) return 0;
                IlSource ref = r->ilSrc[0];
                iltSetSwizzle(ref, at * 0x55);
                ok = placeFloat(e, ref, 0, i, true);
            }
            break;
        case EU_SAMP_LD: ok = placeInt(e, r->ilSrc[0], 3, i); break;
        case EU_SAMP_GTH:
        case EU_SAMP_GTH_SPO: {
            // Offsets first (texels 0-1 from source 4, 2-3 from source 5),
            // then a compare's reference as a float.
            const uint32_t k = i - coordCount, offsets = (r->ilSampleFlags >> 2) & 0xF;
            if (k < offsets) {
                const bool second = op == EU_SAMP_GTH_SPO && k >= 4;
                if (k >= 8) return 0;
                ok = placeInt(e, r->ilSrc[second ? 5 : 4], second ? k - 4 : k, i);
            } else {
                ok = placeFloat(e, r->ilSrc[3], 0, i, true);
            }
            break;
        }
        case EU_SAMP_LD2DMS: ok = placeInt(e, r->ilSrc[3], 0, i); break;
        default: break;
        }
        if (!ok) return 0;
    }
    return 1;
}

// Immediate texel offsets passed as parameters after the others; a
// compare's reference moves up behind them.
int placeOffsets(Emit& e, uint32_t coordCount, uint32_t* paramCount) {
    IlInstr* r = e.req;
    const uint32_t dim = iltSampleDimension(e.ds, r);
    const uint32_t n = (dim >= 6 && dim <= 9)      ? coordCount - 1
                       : dim == ILT_DIM_CUBE_ARRAY ? coordCount - 2
                                                   : coordCount;
    if (*paramCount + n > kMaxParams || n > 3) return 0;
    if (compareFamily(r->ilOpcode) || (r->ilSampleFlags & kSampleCompare)) {
        const uint32_t last = *paramCount - 1;
        IlInstr mov = scratchOf(r, 0x09);
        mov.ilDst[0] = paramDst(baseReg(e), last + n);
        iltSetTempSrc(mov.ilSrc[0], baseReg(e) + last / 4, (last & 3) * 0x55);
        if (!iltTranslateMov(e.ctx, &mov, e.cursor)) return 0;
        *paramCount -= 1;
    }
    const uint32_t packed = r->ilDst[0].texelOffset;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t v = int32_t(((packed >> (4 * k)) & 0xF) << 28) >> 28;
        IlInstr m = scratchOf(r, 0x09);
        m.ilDst[0] = paramDst(baseReg(e), *paramCount + k);
        iltSetImmSrc(m.ilSrc[0], uint32_t(v), uint32_t(v), uint32_t(v), uint32_t(v));
        if (!iltEmitImmediateMove(e.ctx, &m, e.cursor)) return 0;
    }
    *paramCount += n;
    if (compareFamily(r->ilOpcode) || (r->ilSampleFlags & kSampleCompare)) *paramCount += 1;
    r->ilSampleFlags |= kSampleOffsets;
    return 1;
}

// ld and ld_ms add their integer offsets to the coordinates.
int offsetCoordinates(Emit& e, uint32_t coordCount) {
    const uint32_t packed = e.req->ilDst[0].texelOffset;
    IlInstr add = scratchOf(e.req, 0x19);
    iltSetTempDst(add.ilDst[0], baseReg(e), (1u << coordCount) - 1);
    iltSetTempSrc(add.ilSrc[0], baseReg(e));
    uint32_t v[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < 3; ++k) v[k] = uint32_t(int32_t(((packed >> (4 * k)) & 0xF) << 28) >> 28);
    iltSetImmSrc(add.ilSrc[1], v[0], v[1], v[2], v[3]);
    return iltEmitSignedIadd(e.ctx, &add, e.cursor);
}

// Compares without a LOD take float offsets on the coordinates: offset /
// size added to each non-array component.
int offsetFloatCoordinates(Emit& e, uint32_t coordCount) {
    IlInstr* r = e.req;
    const uint32_t dim = iltSampleDimension(e.ds, r);
    const uint32_t n = (dim >= 6 && dim <= 9)      ? coordCount - 1
                       : dim == ILT_DIM_CUBE_ARRAY ? coordCount - 2
                                                   : coordCount;
    if (n == 0) return 1;
    if (n > 3) return 0;
    const uint32_t mask = (1u << n) - 1;
    const uint32_t o = irNewTempReg(e.ds), size = irNewTempReg(e.ds);
    // The offsets are known here: their float values go in directly.
    const uint32_t packed = r->ilDst[0].texelOffset;
    float v[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < 3; ++k) v[k] = float(int32_t(((packed >> (4 * k)) & 0xF) << 28) >> 28);
    uint32_t bits[4];
    std::memcpy(bits, v, sizeof bits);
    IlInstr m = scratchOf(r, 0x09);
    iltSetTempDst(m.ilDst[0], o, mask);
    iltSetImmSrc(m.ilSrc[0], bits[0], bits[1], bits[2], bits[3]);
    if (!iltEmitImmediateMove(e.ctx, &m, e.cursor)) return 0;
    if (!iltEmitTextureSize(e.ctx, r, r->ilSrc[1].reg, size, mask, e.cursor)) return 0;
    IlInstr div = scratchOf(r, 0x19);
    iltSetTempDst(div.ilDst[0], o, mask);
    iltSetTempSrc(div.ilSrc[0], o);
    iltSetTempSrc(div.ilSrc[1], size);
    if (!iltTranslateDiv(e.ctx, &div, e.cursor)) return 0;
    IlInstr add = scratchOf(r, 0x19);
    iltSetTempDst(add.ilDst[0], baseReg(e), mask);
    iltSetTempSrc(add.ilSrc[0], baseReg(e));
    iltSetTempSrc(add.ilSrc[1], o);
    return iltTranslateAdd(e.ctx, &add, e.cursor);
}

// Run-time slots travel as two parameters: resource index, sampler index.
int placeSlotIndices(Emit& e, uint32_t* paramCount) {
    IlInstr* r = e.req;
    const bool gl = isGl(e.ctx);
    if (*paramCount + 2 > kMaxParams) return 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const IlSource& op = r->ilSrc[1 + k];
        const bool indexed = (r->ilExtFlags & (k == 0 ? kResourceIndexed : kSamplerIndexed)) != 0;
        IlInstr m = scratchOf(r, 0x09);
        m.ilDst[0] = paramDst(baseReg(e), *paramCount + k);
        if (gl || indexed) {
            iltSetTempSrc(m.ilSrc[0], op.reg, 0x00);
            m.ilExtFlags |= 0x40;
            if (!iltTranslateMov(e.ctx, &m, e.cursor)) return 0;
        } else {
            iltSetImmSrc(m.ilSrc[0], op.reg, op.reg, op.reg, op.reg);
            if (!iltEmitImmediateMove(e.ctx, &m, e.cursor)) return 0;
        }
    }
    *paramCount += 2;
    return 1;
}

// The coordinate inputs the sampler reads in one go are all in use.
void markCoordinateInputs(ScmDataStruct* ds, const IlSource& c, uint32_t coordCount) {
    if (c.type != ILT_RESOURCE && c.type != ILT_INPUT) return;
    const uint32_t v = ds->versionToken & 0xFFFF;
    const bool pixel = scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL;
    uint32_t slot = c.reg;
    if (pixel && c.type == ILT_RESOURCE && v >= 0x0104 && v < 0x0300) slot += 2;
    if (pixel && c.type == ILT_INPUT && v == 0x0200 && c.reg > 1) slot += 12;
    if (slot >= SCM_SLOTS || coordCount < 2) return;
    ScmSlotEntry* e = ds->inputSlots.slots[slot];
    if (!(e[0].flags & SCM_SLOT_USED)) return;
    for (uint32_t k = 1; k < coordCount && k < 4; ++k) {
        e[k].flags |= SCM_SLOT_USED | (e[0].flags & 0xB0);
        e[k].flags2 = e[0].flags2;
    }
}

struct BuildShape {
    uint32_t coordCount, paramCount;
    bool needBlock, needSwizzle, needTemp;
};

// The sampler instruction; *result the temporary the result went to (or IR_NONE).
int buildInstr(Emit& e, const BuildShape& s, uint32_t* result) {
    IlInstr* r = e.req;
    IlInstr w = *r;
    w.ilOperandMask = 9;
    *result = IR_NONE;
    if (s.needSwizzle || s.needTemp || r->ilOpcode == EU_SAMP_LOD) {
        *result = irNewTempReg(e.ds);
        iltSetTempDst(w.ilDst[0], *result, 0xF);
    }
    if (s.needBlock) iltSetTempSrc(w.ilSrc[0], e.block);
    const uint32_t op = r->ilOpcode;
    IrInstr** cursor = e.cursor;
    if (!iltStartInstr(&w, op, cursor)) return 0;
    IrInstr* open = *cursor;
    const uint32_t v = e.ds->versionToken & 0xFFFF;
    const bool pixel = scmShaderType(e.ds->versionToken) == SCM_TYPE_PIXEL;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(w.ilDst[0].writeMask & (1u << c))) continue;
        if (!iltMapDstOperand(&w, c, cursor, e.ds)) return 0;
        if (pixel && v < 0x0200 && !iltMapSrcOperand(&w, 0, c, cursor, e.ds)) return 0;
    }
    // The channel mask: the write mask, or what a moved result reads.
    uint32_t channels = r->ilDst[0].writeMask & 0xF;
    if (*result != IR_NONE && s.needSwizzle) {
        uint32_t comps[4];
        for (uint32_t c = 0; c < 4; ++c)
            comps[c] = (r->ilDst[0].writeMask & (1u << c)) ? r->ilSrc[2].swizzle[c] & 3 : 4;
        channels = irComponentsToMask(comps);
    }
    if (*result != IR_NONE && !s.needSwizzle) channels = 0xF;
    // A GL compare result is moved by its write mask.
    if (*result != IR_NONE && op == EU_SAMPLE_C && isGl(e.ctx)) channels = r->ilDst[0].writeMask & 0xF;
    const uint32_t highest = irHighestMaskComponent(channels) & 3;
    open->repeat = (highest + 1 > s.paramCount ? highest + 1 : s.paramCount) - 1;
    if (open->repeat > 3 || (*result != IR_NONE && s.needSwizzle)) open->repeat = 3;
    if (!pixel && !open->pred[0].enabled) open->pred[0] = IrPredSlot{ILT_LANE_MASK_PRED, 1, 0, 0};
    w.ilDst[0].writeMask = channels;
    if (!iltMapDstOperand(&w, 0, cursor, e.ds) || !iltMapSrcOperand(&w, 0, 0, cursor, e.ds)) return 0;
    // Parameters past the first register continue in sources 1 and 2.
    const uint32_t base = open->src[0].reg;
    for (uint32_t k = 0; k < 3; ++k) {
        IrOperand& o = open->src[k];
        if (k * 4 >= s.paramCount) {
            o.opType = IR_REG_VOID;
            o.reg = 0;
            continue;
        }
        if (k > 0) {
            o = open->src[0];
            o.reg = base + 4 * k;
        }
        const uint32_t inReg = s.paramCount - 4 * k > 4 ? 4 : s.paramCount - 4 * k;
        o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | ((inReg - 1) & 0xF) << 2);
    }
    markCoordinateInputs(e.ds, r->ilSrc[0], s.coordCount);
    // The control fields.
    const bool resIndexed = r->ilExtFlags & kResourceIndexed, smpIndexed = r->ilExtFlags & kSamplerIndexed;
    const uint32_t resSlot = resIndexed ? 0 : r->ilSrc[1].reg & 0xFF;
    // A sampler chosen at run time names its index temporary, not a slot.
    const uint32_t smpSlot = (resIndexed || smpIndexed || op == EU_SAMP_LD2DMS) ? 0 : r->ilSrc[2].reg & 0x3F;
    open->imm = (channels & 0xF) | resSlot << 4 | smpSlot << 12 | uint32_t(resIndexed) << 18 |
                uint32_t(smpIndexed) << 19 | ((s.paramCount - 1) & 0xF) << 20;
    open->sampExt = (resIndexed ? r->ilResourceDim & 0xF : 0) | ((r->ilSampleFlags >> 6) & 3) << 4;
    open->samplerSlotWord = (channels & 0xF) | resSlot << 4 | smpSlot << 12;
    open->sampleFlags = uint8_t((resIndexed ? IR_SAMPLE_DYNAMIC_TEXTURE : 0) |
                                (smpIndexed ? IR_SAMPLE_DYNAMIC_SAMPLER : 0) | ((s.paramCount - 1) & 0xF) << 4);
    open->samplerOperandCount = uint8_t(((s.paramCount - 1) & 0xF) << 4 | (resIndexed ? 0x04 : 0));
    open->samplerDimension = resIndexed ? r->ilResourceDim : 0;
    open->opModeFlags = uint8_t((open->opModeFlags & ~0x30) | (r->ilSampleFlags & kSampleCompare ? 0x10 : 0) |
                                (r->ilSampleFlags & kSampleOffsets ? 0x20 : 0));
    open->gatherComp = (r->ilSampleFlags >> 6) & 3;
    open->dstFlags = uint8_t((open->dstFlags & ~0x18) | highest << 3);
    return 1;
}

// The LOD query's two levels come back in fixed point: the clamped level
// (x) unsigned, the unclamped one (y, 18 bits with its sign in bit 1 of z)
// signed; z and w of the result are 0.
int convertLevels(ScmContext* ctx, const IlInstr* r, uint32_t t, IrInstr** cursor) {
    struct Step {
        uint32_t opcode, dst, a, b, imm;
        bool predicated;
    };
    const Step steps[] = {
        {EU_SHLI, 3, 2, 0, 16, false},       // t.w = t.z << 16
        {EU_OR, 1, 1, 3, 0, false},          // t.y |= t.w
        {EU_ANDI, 2, 2, 0, 2, false},        // t.z &= 2: the sign
        {EU_OR, 1, 1, 0, 0xFFFC0000, true},  // where negative: sign-extended
    };
    for (const Step& st : steps) {
        if (st.predicated) {
            IlInstr cmp = scratchOf(r, 0x19);
            cmp.ilDst[0] = IlDest{};
            cmp.ilDst[0].type = ILT_PREDICATE;
            cmp.ilDst[0].reg = kLevelSignPredicate;
            cmp.ilDst[0].writeMask = 1;
            iltSetTempSrc(cmp.ilSrc[0], t, 0xAA);
            iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
            cmp.ilControl = kCmpNe;
            if (!iltEmitOp2(ctx, &cmp, EU_ICMP, cursor)) return 0;
        }
        IlInstr c = scratchOf(r, 0x19);
        iltSetTempDst(c.ilDst[0], t, 1u << st.dst);
        iltSetTempSrc(c.ilSrc[0], t, st.a * 0x55);
        if (st.opcode == EU_OR && !st.predicated)
            iltSetTempSrc(c.ilSrc[1], t, st.b * 0x55);
        else
            iltSetImmSrc(c.ilSrc[1], st.imm, st.imm, st.imm, st.imm);
        if (st.predicated) {
            c.ilPredFlags = 1;
            c.ilPredReg = kLevelSignPredicate;
            c.ilPredSwizzle = 0;
        }
        if (!iltEmitOp2(ctx, &c, st.opcode, cursor)) return 0;
    }
    const uint32_t mask = r->ilDst[0].writeMask;
    IlInstr y = *r;
    y.ilOperandMask = 0x19;
    y.ilDst[0].writeMask = mask & 2;
    iltSetTempSrc(y.ilSrc[0], t, 0x55);
    iltSetImmSrc(y.ilSrc[1], kLevelUnclamped, kLevelUnclamped, kLevelUnclamped, kLevelUnclamped);
    if (!iltEmitOp2SignedCond(ctx, &y, EU_FXTFP, cursor, IltConversion{8, 17, 0, false})) return 0;
    IlInstr x = y;
    x.ilDst[0].writeMask = mask & 1;
    iltSetTempSrc(x.ilSrc[0], t, 0x00);
    iltSetImmSrc(x.ilSrc[1], kLevelClamped, kLevelClamped, kLevelClamped, kLevelClamped);
    if (!iltEmitOp2Cond(ctx, &x, EU_FXTFP, cursor, IltConversion{8, 11, 0, false})) return 0;
    IlInstr zw = *r;
    zw.ilOperandMask = 0x09;
    zw.ilDst[0].writeMask = mask & 0xC;
    iltSetImmSrc(zw.ilSrc[0], 0, 0, 0, 0);
    return iltEmitImmediateMove(ctx, &zw, cursor);
}

// The slot read is marked used; a run-time slot marks every slot up to the
// declared count.
void recordResource(ScmDataStruct* ds, const IlInstr* r) {
    const uint32_t slot = r->ilSrc[1].reg;
    if (r->ilExtFlags & kResourceIndexed) {
        const uint32_t v = ds->resourceWords[0];
        const uint32_t last = v ? v : 127;
        for (uint32_t b = 0; b <= last && b < 128; ++b) ds->resourceMask[b / 32] |= 1u << (b % 32);
        ds->resourceCount = last;
        return;
    }
    if (slot >= 128) return;
    ds->resourceMask[slot / 32] |= 1u << (slot % 32);
    if (slot > ds->resourceCount) ds->resourceCount = slot;
}

}  // namespace

uint32_t iltSampleDimension(const ScmDataStruct* ds, const IlInstr* req) {
    if (req->ilExtFlags & kResourceIndexed) return req->ilResourceDim;
    const uint32_t slot = req->ilSrc[1].reg;
    return slot < SCM_RESOURCE_RECORDS ? ds->resources[slot].dimension : 0;
}

uint32_t iltSampleCoordCount(const ScmDataStruct* ds, const IlInstr* req) {
    if (req->ilOpcode == EU_SAMP_LD && resource128(req)) return sm4(ds) ? 2 : 1;
    if (!sm4(ds)) {
        const uint32_t s = req->ilSrc[2].reg;
        const uint32_t t = s < IR_MAX_SAMPLERS ? ds->program->samplerTypes[s] : 0;
        if (t == ILT_SAMPLER_2D || t == ILT_SAMPLER_RECT) return 2;
        if (t == ILT_SAMPLER_CUBE || t == ILT_SAMPLER_VOLUME) return 3;
        return 4;
    }
    switch (iltSampleDimension(ds, req)) {
    case 1:
    case 2:
    case 12: return 1;
    case 5:
    case 6:
    case 8:
    case 9: return 3;
    case 10: return 4;
    case 3:
    case 4:
    case 7:
    case 11:
    case 13: return 2;
    default: return 4;
    }
}

uint32_t iltSampleParamCount(const ScmDataStruct* ds, IlInstr* w, bool isSm4, uint32_t n) {
    const uint32_t op = w->ilOpcode;
    const uint8_t props = reinterpret_cast<const uint8_t*>(ds->shaderProps)[4];
    uint32_t count = n;
    const auto byDimension = [&]() {
        const uint32_t d = iltSampleDimension(ds, w);
        return (d == 1 || d == 12 || d == 13 || (isSm4 && d == 0)) ? n : n + 1;
    };
    switch (op) {
    case EU_SAMP: count = n; break;
    case EU_SAMPLE_C:
    case EU_SAMPLE_C_LZ:
    case EU_SAMP_B:
    case EU_SAMP_LD2DMS: count = n + 1; break;
    case EU_SAMPLE_C_B:
    case EU_SAMPLE_C_L: count = n + 2; break;
    case EU_SAMP_L:
    case EU_SAMP_LD: {
        const bool res = w->ilSrc[1].type == ILT_RESOURCE;
        if ((props & 0x04) && resource128(w)) {
            w->ilOpcode = EU_SAMP_LD_LZ;
            count = n;
        } else if (!(props & 0x08)) {
            count = res ? byDimension() : (isSm4 ? n : n + 1);
        } else if (!res) {
            count = isSm4 ? n : n + 1;
        } else if (w->ilSrc[1].reg <= 128) {
            count = byDimension();
        } else {
            w->ilOpcode = EU_SAMP_LD_LZ;
            count = n;
        }
        break;
    }
    case EU_SAMP_GTH:
    case EU_SAMP_GTH_SPO: count = (w->ilSampleFlags & kSampleCompare) ? n + 1 : n; break;
    default: break;
    }
    if (w->ilSampleFlags & kSampleOffsets) {
        const uint32_t d = iltSampleDimension(ds, w);
        const uint32_t k = (d == 7 || d == 8 || d == 10) ? n - 1 : n;
        if (op == EU_SAMP_GTH_SPO) {
            w->ilSampleFlags = uint8_t((w->ilSampleFlags & ~0x3C) | (4 * (k & 3)) << 2);
            count += 4 * (k & 3);
        } else {
            w->ilSampleFlags = uint8_t((w->ilSampleFlags & ~0x3C) | (k & 0xF) << 2);
            count += k;
        }
    }
    return count;
}

int iltEmitSample(ScmContext* ctx, IlInstr* req, const IlInstr* orig, IrInstr** cursor, uint32_t coordCount) {
    ScmDataStruct* ds = owner(req);
    const bool isSm4 = sm4(ds);
    const uint32_t origOp = orig->ilOpcode;
    // An immediate coordinate operand goes into a temporary.
    iltAllowances(req->ilSrc[0]) &= ~ILT_ALLOW_IMM;
    if (!iltMaterializeImmediateSrc(ctx, req, 0, cursor)) return 0;
    // Slots chosen at run time: the slot computed into a temporary, passed
    // as a parameter (the GL client indexes its sampler with its texture).
    const bool gl = isGl(ctx);
    req->ilExtFlags &= uint8_t(~(kResourceIndexed | kSamplerIndexed));
    if (req->ilSrc[1].flags & 0x0E) {
        if (!iltEmitBindingIndex(ctx, req, cursor, 1)) return 0;
        req->ilExtFlags |= kResourceIndexed;
        ds->resourcesIndexed = 1;
        if (gl) {
            req->ilSrc[2].type = req->ilSrc[1].type;
            req->ilSrc[2].reg = req->ilSrc[1].reg;
            req->ilSrc[2].flags &= uint8_t(~0x0E);
        }
    }
    if (!gl && (req->ilSrc[2].flags & 0x0E)) {
        if (!iltEmitBindingIndex(ctx, req, cursor, 2)) return 0;
        req->ilExtFlags |= kSamplerIndexed;
    }
    // Rectangle textures of the GL client take texel coordinates.
    if (gl && !(req->ilExtFlags & kResourceIndexed)) {
        const uint32_t slot = req->ilSrc[1].reg;
        const bool flagged =
            req->ilSrc[1].type == ILT_RESOURCE && slot < SCM_RESOURCE_RECORDS && (ds->resources[slot].word & 1);
        bool rect = flagged;
        if (!flagged && !isSm4) {
            const uint32_t s2 = req->ilSrc[2].reg, s1 = req->ilSrc[1].reg;
            rect = (req->ilSrc[2].type == ILT_SAMPLER && s2 < IR_MAX_SAMPLERS &&
                    ds->program->samplerTypes[s2] == ILT_SAMPLER_RECT) ||
                   (req->ilSrc[1].type == ILT_SAMPLER && s1 < IR_MAX_SAMPLERS &&
                    ds->program->samplerTypes[s1] == ILT_SAMPLER_RECT);
        }
        if (rect && origOp != kOpLd && !iltNormalizeRectCoords(ctx, req, cursor)) return 0;
        if (rect && slot < SCM_RESOURCE_RECORDS && (ds->resources[slot].word & 1))
            ds->resources[slot].dimension = ILT_DIM_2D;
    }
    // Cube maps. A compare with gradients of other clients also has its
    // gradients projected with the coordinates; the request's source 3
    // already holds the level its face gradients gave, so the projection
    // works on the instruction's own gradients and leaves the level alone.
    uint32_t m = IR_NONE;
    const IlSource coords = req->ilSrc[0];
    if (!iltNormalizeCubeCoords(ctx, req, cursor, &m)) return 0;
    if (scmMajorVersion(ds->versionToken) > 2 && !gl && origOp == kOpSampleCD && m != IR_NONE) {
        IlInstr g = *req;
        g.ilSrc[3] = orig->ilSrc[3];
        for (uint32_t n = 3; n <= 4; ++n) {
            iltAllowances(g.ilSrc[n]) &= ~ILT_ALLOW_IMM;
            if (!iltMaterializeImmediateSrc(ctx, &g, n, cursor)) return 0;
        }
        if (!iltProjectCubeGradients(ctx, &g, coords, m, cursor)) return 0;
    }
    IlInstr* w = req;
    if (coordCount == 0) coordCount = iltSampleCoordCount(ds, w);
    uint32_t paramCount = iltSampleParamCount(ds, w, isSm4, coordCount);
    const uint32_t op = w->ilOpcode;
    const bool pixel = scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL;
    if (!isSm4 && pixel && w->ilControl == 1 && !iltEmitProjectiveDivide(ctx, w, cursor)) return 0;
    if (isSm4 && !loadOp(op)) {
        const uint32_t d = iltSampleDimension(ds, w);
        if (d >= 7 && d <= 10 && !iltEmitArrayIndex(ctx, w, cursor, coordCount)) return 0;
    }
    // The block. Requests that add offsets or parameters behind the
    // coordinates always get one (the operand's own register would be
    // overwritten there).
    const IlSource& c = w->ilSrc[0];
    bool needBlock = false;
    if (origOp != kOpTexldd) {
        if (!identitySwizzle(c) || c.type == ILT_INPUT || c.type == ILT_CONST) {
            needBlock = true;
        } else if (((op == EU_SAMPLE_C || op == EU_SAMP_B) && (isSm4 || gl)) || op == EU_SAMP_L) {
            needBlock = true;
        } else if (op == EU_SAMP_LD && !(w->ilSrc[1].type == ILT_RESOURCE && w->ilSrc[1].reg == 128)) {
            needBlock = true;
        } else if (w->ilSrc[1].type == ILT_RESOURCE && w->ilSrc[1].reg > 128) {
            needBlock = true;
        } else {
            needBlock = paramCount != coordCount;
        }
        if (w->ilDst[0].texelOffset || (w->ilExtFlags & (kResourceIndexed | kSamplerIndexed))) needBlock = true;
    } else if (w->ilDst[0].texelOffset) {
        return 0;
    }
    if (paramCount > kMaxParams || coordCount == 0 || coordCount > 4) return 0;
    const uint32_t mask = w->ilDst[0].writeMask & 0xF;
    bool needTemp = !contiguousMask(mask) || bitCount(mask) < paramCount;
    bool needSwizzle = op == EU_SAMP_LD && resource128(w);
    for (uint32_t i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && (w->ilSrc[2].swizzle[i] & 3) != i) needSwizzle = true;
    Emit e{ctx, ds, w, cursor, IR_NONE};
    if (needBlock) {
        IrSampleCache& k = ds->program->sampleCache;
        const bool same = k.valid && k.type == c.type && k.reg == c.reg && k.swizzle[0] == c.swizzle[0] &&
                          k.swizzle[1] == c.swizzle[1] && k.swizzle[2] == c.swizzle[2] && k.swizzle[3] == c.swizzle[3];
        if (same) {
            e.block = k.block;
            k.reuse = 1;
        } else {
            e.block = newTempRun(ds, (kMaxParams + 3) / 4);
            k = IrSampleCache{
                c.type, c.reg, {c.swizzle[0], c.swizzle[1], c.swizzle[2], c.swizzle[3]}, e.block, {0, 0, 0, 0}, 0,
                1,      0};
        }
        IlInstr mov = scratchOf(w, 0x09);
        iltSetTempDst(mov.ilDst[0], e.block, (1u << coordCount) - 1);
        mov.ilSrc[0] = c;
        if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    }
    // Vertex compares on 2D textures, by option: coordinates snapped off
    // texel boundaries (bit 5), the LOD nudged off half levels (bit 6).
    const bool vsCompare = !pixel && op == EU_SAMPLE_C_L && iltSampleDimension(ds, w) == ILT_DIM_2D;
    if (vsCompare && (ctx->optionBitsA & 0x20)) {
        if (!needBlock) return 0;  // the snapped values must not land in the caller's register
        if (!iltSnapVsCompareCoords(ctx, w, cursor, e.block, coordCount)) return 0;
    }
    if (vsCompare && (ctx->optionBitsA & 0x40)) {
        IlSource nudged{};
        if (!iltNudgeVsCompareLod(ctx, w, cursor, w->ilSrc[3], &nudged)) return 0;
        w->ilSrc[3] = nudged;
    }
    if (origOp != kOpTexldd && !placeParams(e, coordCount, paramCount)) return 0;
    if (w->ilDst[0].texelOffset) {
        const bool onCoords =
            op == EU_SAMPLE_C_LZ || op == EU_SAMP_LD2DMS || (op == EU_SAMP_LZ && (w->ilSampleFlags & kSampleCompare));
        if (onCoords) {
            const bool integer = origOp == kOpLd || origOp == kOpLdMs;
            if (!(integer ? offsetCoordinates(e, coordCount) : offsetFloatCoordinates(e, coordCount))) return 0;
        } else if (!placeOffsets(e, coordCount, &paramCount)) {
            return 0;
        }
    }
    if ((w->ilExtFlags & (kResourceIndexed | kSamplerIndexed)) && !placeSlotIndices(e, &paramCount)) return 0;
    if (paramCount > kMaxParams) return 0;
    uint32_t result = IR_NONE;
    if (!buildInstr(e, BuildShape{coordCount, paramCount, needBlock, needSwizzle, needTemp}, &result)) return 0;
    if (origOp == kOpTexldd) {
        IrInstr* open = *cursor;
        const uint32_t s = (w->ilExtFlags & kResourceIndexed) ? 0 : w->ilSrc[1].reg & 0x3F;
        open->imm = (open->imm & ~0x3F000u) | s << 12;
        open->samplerSlotWord = (open->samplerSlotWord & ~0x3F000u) | s << 12;
    }
    if (!iltCompleteInstr(cursor, ds)) return 0;
    if (op == EU_SAMP_LOD) {
        if (!convertLevels(ctx, w, result, cursor)) return 0;
        recordResource(ds, w);
        return 1;
    }
    // The result moved into the destination.
    if (result != IR_NONE && (needTemp || needSwizzle)) {
        IlInstr mov = *w;
        mov.ilOperandMask = 9;
        iltSetTempSrc(mov.ilSrc[0], result, swizzleWord(w->ilSrc[2]));
        if (op == EU_SAMPLE_C && isGl(ctx)) {
            uint32_t n = 0;
            iltSetSwizzle(mov.ilSrc[0], irMaskToSwizzle(mask, &n));
        } else if (op == EU_SAMP_GTH_SPO) {
            const IlSource& q = w->ilSrc[2];
            iltSetSwizzle(mov.ilSrc[0], (q.swizzle[3] & 3) | (q.swizzle[2] & 3) << 2 | (q.swizzle[0] & 3) << 4 |
                                            (q.swizzle[1] & 3) << 6);
        }
        if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    }
    recordResource(ds, w);
    return 1;
}
