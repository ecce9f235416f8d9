// Coordinates the EU sampler cannot take as they stand: cube maps are
// projected onto the unit cube, projective coordinates divided by w, and
// array layers made integers (six layers per cube of a cube array).
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kFloatToInt = 0x7C0;  // FPTFX control: float to integer
constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kNoCubeLayers = 27;  // the client word that keeps cube-array layers as given

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }

IlInstr scratchOf(const IlInstr* req, uint32_t operands) {
    IlInstr c = *req;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilExtFlags &= uint8_t(~0x04);
    return c;
}

void pointAt(IlSource& coords, uint32_t t) {
    iltSetTempSrc(coords, t);
    coords.flags = 0;
}

bool isCube(const ScmDataStruct* ds, const IlInstr* req) {
    const uint32_t v = ds->versionToken & 0xFFFF, type = scmShaderType(ds->versionToken);
    if (scmMajorVersion(ds->versionToken) >= 4) {
        const uint32_t d = iltSampleDimension(ds, req);
        return d == ILT_DIM_CUBE || d == ILT_DIM_CUBE_ARRAY;
    }
    const bool model = (type == SCM_TYPE_PIXEL && v >= 0x0200) || (type == SCM_TYPE_VERTEX && v >= 0x0300);
    const uint32_t s = req->ilSrc[2].reg;
    return model && s < IR_MAX_SAMPLERS && ds->program->samplerTypes[s] == ILT_SAMPLER_CUBE;
}

bool compareSample(uint32_t op) { return op >= EU_SAMPLE_C && op <= EU_SAMPLE_C_L; }

}  // namespace

int iltNormalizeCubeCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t* m) {
    *m = IR_NONE;
    ScmDataStruct* ds = owner(req);
    if (!isCube(ds, req)) return 1;
    if (req->ilSrc[1].type == ILT_RESOURCE && req->ilSrc[1].reg >= 128) return 1;
    const IlSource c = req->ilSrc[0];
    const uint32_t mt = irNewTempReg(ds), t = irNewTempReg(ds);
    // m.x = the largest magnitude, m.y its reciprocal.
    IlInstr mx = scratchOf(req, 0x19);
    iltSetTempDst(mx.ilDst[0], mt, 1);
    mx.ilSrc[0] = c;
    mx.ilSrc[1] = c;
    iltSetSwizzle(mx.ilSrc[0], (c.swizzle[0] & 3) * 0x55);
    iltSetSwizzle(mx.ilSrc[1], (c.swizzle[1] & 3) * 0x55);
    mx.ilSrc[0].srcMod = mx.ilSrc[1].srcMod = ILT_MOD_ABS;
    if (!iltPrepareSrcOperands(ctx, &mx, cursor) || !iltTranslateMax(ctx, &mx, cursor)) return 0;
    mx = scratchOf(req, 0x19);
    iltSetTempDst(mx.ilDst[0], mt, 1);
    mx.ilSrc[0] = c;
    iltSetSwizzle(mx.ilSrc[0], (c.swizzle[2] & 3) * 0x55);
    mx.ilSrc[0].srcMod = ILT_MOD_ABS;
    iltSetTempSrc(mx.ilSrc[1], mt, 0x00);
    if (!iltPrepareSrcOperands(ctx, &mx, cursor) || !iltTranslateMax(ctx, &mx, cursor)) return 0;
    IlInstr rcp = scratchOf(req, 0x09);
    iltSetTempDst(rcp.ilDst[0], mt, 2);
    iltSetTempSrc(rcp.ilSrc[0], mt, 0x00);
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr mul = scratchOf(req, 0x19);
    iltSetTempDst(mul.ilDst[0], t, 7);
    mul.ilSrc[0] = c;
    iltSetTempSrc(mul.ilSrc[1], mt, 0x55);
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    const uint32_t op = req->ilOpcode;
    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    const bool keepW = (sm4 && iltSampleDimension(ds, req) == ILT_DIM_CUBE_ARRAY) || req->ilControl == 1 ||
                       (!sm4 && op == EU_SAMP_L) || compareSample(op);
    if (keepW) {
        IlInstr w = scratchOf(req, 0x09);
        iltSetTempDst(w.ilDst[0], t, 8);
        w.ilSrc[0] = c;
        if (!iltEmitScalarFmov(ctx, &w, cursor)) return 0;
    }
    pointAt(req->ilSrc[0], t);
    *m = mt;
    return 1;
}

int iltEmitProjectiveDivide(ScmContext* ctx, IlInstr* req, IrInstr** cursor) {
    ScmDataStruct* ds = owner(req);
    const IlSource c = req->ilSrc[0];
    const uint32_t t = irNewTempReg(ds);
    (*cursor)->branchMark |= 1;
    IlInstr rcp = scratchOf(req, 0x09);
    iltSetTempDst(rcp.ilDst[0], t, 8);
    rcp.ilSrc[0] = c;
    iltSetSwizzle(rcp.ilSrc[0], (c.swizzle[3] & 3) * 0x55);
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr mul = scratchOf(req, 0x19);
    mul.ilExtFlags |= 0x04;
    iltSetTempDst(mul.ilDst[0], t, 7);
    mul.ilSrc[0] = c;
    iltSetTempSrc(mul.ilSrc[1], t, 0xFF);
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    pointAt(req->ilSrc[0], t);
    pointAt(req->ilSrc[3], t);
    return 1;
}

int iltEmitArrayIndex(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t coordCount) {
    ScmDataStruct* ds = owner(req);
    const uint32_t t = irNewTempReg(ds);
    const uint32_t layer = (coordCount ? coordCount - 1 : 0) & 3;
    IlInstr mov = scratchOf(req, 0x09);
    iltSetTempDst(mov.ilDst[0], t, 0xF);
    mov.ilSrc[0] = req->ilSrc[0];
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    if (req->ilSrc[1].reg < 128) {
        IlInstr cvt = scratchOf(req, 0x19);
        iltSetTempDst(cvt.ilDst[0], t, 1u << layer);
        iltSetTempSrc(cvt.ilSrc[0], t);
        iltSetImmSrc(cvt.ilSrc[1], kFloatToInt, kFloatToInt, kFloatToInt, kFloatToInt);
        if (!iltEmitOp2Cond(ctx, &cvt, EU_FPTFX, cursor, IltConversion{0, 31, 0, false})) return 0;
    }
    if (ctx->clientParamA != kNoCubeLayers && iltSampleDimension(ds, req) == ILT_DIM_CUBE_ARRAY) {
        IrInstr* open = *cursor;
        open->dstFlags &= uint8_t(~0x18);
        open->groupFlags2 &= uint8_t(~0x20);
        IlInstr mul = scratchOf(req, 0x19);
        iltSetTempDst(mul.ilDst[0], t, 1u << layer);
        iltSetTempSrc(mul.ilSrc[0], t);
        iltSetImmSrc(mul.ilSrc[1], kCubeFaces, kCubeFaces, kCubeFaces, kCubeFaces);
        if (!iltEmitOp2(ctx, &mul, EU_IMUL24, cursor)) return 0;
    }
    pointAt(req->ilSrc[0], t);
    return 1;
}
