// The pixel 1.x instructions that compute a stage's coordinates from other
// texture registers: bump mapping, channel remapping, the matrix groups with
// their reflections, the dot-product forms and the depth forms. Each works on
// stage n, the number of its destination t#n, reads coordinate set n, and is
// lowered into float arithmetic on scratch records followed by one sample
// request of the stage. The pads of a matrix group only record their source;
// the group's last instruction emits everything.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kBumpMatrix = 226;     // float constant 226 + n: M00, M01, M10, M11 of stage n
constexpr uint32_t kBumpLuminance = 234;  // float constant 234 + n: luminance scale and offset
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kCmpEq = 2;
constexpr uint32_t kDepthTemp = 5;  // texdepth divides r5.x by r5.y

uint32_t version(const IlInstr* in) { return iltOwner(in)->versionToken & 0xFFFF; }
IrProgram* prog(const IlInstr* in) { return iltOwner(in)->program; }

// A step of the handler's own: no predicate, no result modifier.
IlInstr stepOf(const IlInstr* in, uint32_t operands) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilRepeat = 0;
    c.ilDst[0].resultMod = 0;
    c.ilDst[0].shift = 0;
    return c;
}

IlSource coordSet(uint32_t n) {
    IlSource s{};
    s.type = ILT_TEXCRD_IN;
    s.reg = n;
    iltSetSwizzle(s, ILT_SWIZZLE_IDENTITY);
    return s;
}

IlSource constant(ScmDataStruct* ds, uint32_t reg, uint32_t swizzle) {
    iltMarkConstantUsed(ds, reg, 0xF);
    IlSource s{};
    s.type = ILT_CONST;
    s.reg = reg;
    iltSetSwizzle(s, swizzle);
    return s;
}

// A source read whole: its register, type and modifier, the identity swizzle.
IlSource whole(const IlSource& from) {
    IlSource s = from;
    iltSetSwizzle(s, ILT_SWIZZLE_IDENTITY);
    return s;
}

IlSource regSource(const IlDest& d, uint32_t swizzle) {
    IlSource s{};
    s.type = d.type;
    s.reg = d.reg;
    iltSetSwizzle(s, swizzle);
    return s;
}

IlDest regDest(const IlDest& like, uint32_t mask, uint32_t resultMod) {
    IlDest d = like;
    d.writeMask = mask;
    d.resultMod = resultMod;
    d.shift = 0;
    return d;
}

using Handler = int (*)(ScmContext*, IlInstr*, IrInstr**);

// dest = op(sources) on a scratch record; `prepare` runs the common source
// preparation first (constants and modifiers of the operands it reads).
int emit(ScmContext* ctx, const IlInstr* in, Handler h, const IlDest& dest, std::initializer_list<IlSource> sources,
         bool prepare, IrInstr** cursor) {
    IlInstr c = stepOf(in, 0x01);
    c.ilDst[0] = dest;
    uint32_t k = 0;
    for (const IlSource& s : sources) {
        c.ilSrc[k] = s;
        c.ilOperandMask |= 1u << (3 + k);
        ++k;
    }
    if (prepare && !iltPrepareSrcOperands(ctx, &c, cursor)) return 0;
    return h(ctx, &c, cursor);
}

// The sample of stage n at `coords` into the destination t#n (its result
// modifier, all four components).
int sampleStage(ScmContext* ctx, const IlInstr* in, const IlSource& coords, uint32_t count, IrInstr** cursor) {
    const uint32_t n = in->ilDst[0].reg;
    IlInstr r = *in;
    r.ilOpcode = EU_SAMP;
    r.ilOperandMask = 0x39;
    r.ilDst[0].writeMask = 0xF;
    r.ilSrc[0] = coords;
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = n;
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    r.ilSrc[2].reg = n;
    iltSetSwizzle(r.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    return iltEmitSample(ctx, &r, in, cursor, count);
}

// The pads a group's last instruction needs; a group without them, or with
// more than the table holds, is refused rather than read past its pads.
bool havePads(const IlInstr* in, uint32_t rows) { return prog(in)->texPadCount == rows - 1; }

// The rows of a matrix group into `dest` (components x, y and z for three
// rows): coordinate set n - rows + 1 + k against pad k, the last against the
// instruction's source.
int matrixRows(ScmContext* ctx, const IlInstr* in, const IlDest& dest, uint32_t resultMod, uint32_t rows,
               IrInstr** cursor) {
    const uint32_t n = in->ilDst[0].reg;
    if (n + 1 < rows) return 0;
    const IrProgram* p = prog(in);
    for (uint32_t k = 0; k < rows; ++k) {
        const bool last = k + 1 == rows;
        const IlSource other = whole(last ? in->ilSrc[0] : p->texPads[k]);
        const IlDest d = regDest(dest, 1u << k, resultMod);
        if (!emit(ctx, in, iltTranslateDp3, d, {coordSet(n - rows + 1 + k), other}, last, cursor)) return 0;
    }
    return 1;
}

// depth.x = register.x / register.y, or 1.0 where register.y is 0.
int depthDivide(ScmContext* ctx, const IlInstr* in, const IlSource& reg, uint32_t resultMod, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    if (prog(in)->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    reinterpret_cast<uint8_t*>(ds->shaderProps)[0] |= 1;
    IlInstr cond = stepOf(in, 0x18);
    cond.ilSrc[0] = reg;
    iltSplatComponent(cond.ilSrc[0], reg.swizzle[1]);
    cond.ilSrc[1] = iltImmediateSource(0);
    cond.ilControl = kCmpEq;
    if (!iltOpenIfCompare(ctx, &cond, cursor)) return 0;
    IlDest depth{};
    depth.type = ILT_DEPTH_OUT;
    depth.writeMask = 1;
    if (!emit(ctx, in, iltEmitImmediateMove, depth, {iltImmediateSource(kOne)}, false, cursor)) return 0;
    IlInstr other = stepOf(in, 0);
    if (!iltTranslateElse(ctx, &other, cursor)) return 0;
    const uint32_t a = irNewTempReg(ds);
    IlSource y = reg, x = reg;
    iltSplatComponent(y, reg.swizzle[1]);
    iltSplatComponent(x, reg.swizzle[0]);
    depth.resultMod = resultMod;
    if (!emit(ctx, in, iltTranslateRcp, iltTempDest(a, 4), {y}, false, cursor) ||
        !emit(ctx, in, iltTranslateMul, depth, {x, iltTempSource(a, 0xAA)}, false, cursor))
        return 0;
    return iltTranslateEndif(ctx, &other, cursor);
}

int checkOrder(const IlInstr* in, uint32_t lowMinor, uint32_t highMinor) {
    const uint32_t v = version(in);
    if (v < (0x0100 | lowMinor) || v > (0x0100 | highMinor)) return 0;
    const IlDest& d = in->ilDst[0];
    const IlSource& s = in->ilSrc[0];
    return d.type == ILT_ADDRESS && s.type == ILT_ADDRESS && s.reg < d.reg;
}

int emitTexbem(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool luminance) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t n = in->ilDst[0].reg;
    const uint32_t mod = in->ilDst[0].resultMod;
    const IlSource& s = in->ilSrc[0];
    IlSource sx = s, sy = s, sz = s;
    iltSplatComponent(sx, s.swizzle[0]);
    iltSplatComponent(sy, s.swizzle[1]);
    iltSplatComponent(sz, s.swizzle[2]);
    const uint32_t d = irNewTempReg(ds);
    const IlDest dxy = iltTempDest(d, 3);
    if (!emit(ctx, in, iltTranslateMul, dxy, {sx, constant(ds, kBumpMatrix + n, 0x04)}, true, cursor) ||
        !emit(ctx, in, iltTranslateMad, dxy, {sy, constant(ds, kBumpMatrix + n, 0x0E), iltTempSource(d)}, true, cursor))
        return 0;
    IlDest sum = dxy;
    sum.resultMod = mod;
    if (!emit(ctx, in, iltTranslateAdd, sum, {iltTempSource(d), coordSet(n)}, false, cursor)) return 0;
    if (!sampleStage(ctx, in, iltTempSource(d, 0x44), 2, cursor)) return 0;
    if (!luminance) return 1;
    const IlDest dz = iltTempDest(d, 4);
    if (!emit(ctx, in, iltTranslateMul, dz, {sz, constant(ds, kBumpLuminance + n, 0x00)}, true, cursor) ||
        !emit(ctx, in, iltTranslateAdd, dz, {iltTempSource(d, 0xAA), constant(ds, kBumpLuminance + n, 0x55)}, true,
              cursor))
        return 0;
    const IlDest t = regDest(in->ilDst[0], 0xF, mod);
    return emit(ctx, in, iltTranslateMul, t, {regSource(in->ilDst[0], ILT_SWIZZLE_IDENTITY), iltTempSource(d, 0xAA)},
                false, cursor);
}

int emitTexdp3(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool sample) {
    const uint32_t n = in->ilDst[0].reg;
    const IlDest& dst = in->ilDst[0];
    const IlDest d = regDest(dst, sample ? 1 : 0xF, dst.resultMod);
    if (!emit(ctx, in, iltTranslateDp3, d, {coordSet(n), whole(in->ilSrc[0])}, true, cursor)) return 0;
    if (!sample) return 1;
    if (!emit(ctx, in, iltEmitImmediateMove, regDest(dst, 6, 0), {iltImmediateSource(0)}, false, cursor)) return 0;
    return sampleStage(ctx, in, regSource(dst, 0xA4), 3, cursor);
}

// R = 2 N (N.E) / (N.N) - E, then the sample at R.
int emitTexReflect(ScmContext* ctx, IlInstr* in, const IlSource& eye, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t mod = in->ilDst[0].resultMod;
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds), q = irNewTempReg(ds), r = irNewTempReg(ds);
    if (!matrixRows(ctx, in, iltTempDest(a, 7), mod, 3, cursor)) return 0;
    const IlSource nrm = iltTempSource(a);
    const IlSource bw = iltTempSource(b, 0xFF), qw = iltTempSource(q, 0xFF);
    if (!emit(ctx, in, iltTranslateDp3, iltTempDest(b, 8), {nrm, eye}, false, cursor) ||
        !emit(ctx, in, iltTranslateDp3, iltTempDest(q, 8), {nrm, nrm}, false, cursor) ||
        !emit(ctx, in, iltTranslateRcp, iltTempDest(q, 8), {qw}, false, cursor) ||
        !emit(ctx, in, iltTranslateMul, iltTempDest(b, 8), {bw, qw}, false, cursor) ||
        !emit(ctx, in, iltTranslateAdd, iltTempDest(b, 8), {bw, bw}, false, cursor))
        return 0;
    IlSource negEye = eye;
    negEye.srcMod = iltToggleSrcNegate(eye.srcMod);
    if (!emit(ctx, in, iltTranslateMad, iltTempDest(r, 7), {bw, nrm, negEye}, false, cursor)) return 0;
    prog(in)->texPadCount = 0;
    return sampleStage(ctx, in, iltTempSource(r, 0xA4), 3, cursor);
}

}  // namespace

// ---- Checks.

int iltCheckTexRegOrder(ScmContext*, IlInstr* in, uint32_t lowMinor, uint32_t highMinor) {
    return checkOrder(in, lowMinor, highMinor);
}
int iltCheckTexRegs13(ScmContext* ctx, IlInstr* in) { return iltCheckTexRegOrder(ctx, in, 1, 3); }
int iltCheckTexRegs03(ScmContext* ctx, IlInstr* in) { return iltCheckTexRegOrder(ctx, in, 0, 3); }
int iltCheckTexRegs23(ScmContext* ctx, IlInstr* in) { return iltCheckTexRegOrder(ctx, in, 2, 3); }
int iltCheckTexRegs33(ScmContext* ctx, IlInstr* in) { return iltCheckTexRegOrder(ctx, in, 3, 3); }
int iltCheckTexm3x3spec(ScmContext* ctx, IlInstr* in) {
    return in->ilSrc[1].type == ILT_CONST && iltCheckTexRegOrder(ctx, in, 1, 3);
}
int iltCheckTexdepth(ScmContext*, IlInstr* in) { return version(in) == 0x0104 && in->ilDst[0].type == ILT_TEMP; }

// ---- Translations.

int iltTranslateTexbem(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitTexbem(ctx, in, cursor, in->ilOpcode == 68);
}

int iltTranslateTexreg2ar(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlSource c = in->ilSrc[0];
    const uint32_t* sw = in->ilSrc[0].swizzle;
    c.swizzle[0] = sw[3], c.swizzle[1] = sw[0], c.swizzle[2] = sw[0], c.swizzle[3] = sw[0];
    return sampleStage(ctx, in, c, 2, cursor);
}

int iltTranslateTexreg2gb(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlSource c = in->ilSrc[0];
    const uint32_t* sw = in->ilSrc[0].swizzle;
    c.swizzle[0] = sw[1], c.swizzle[1] = sw[2], c.swizzle[2] = sw[2], c.swizzle[3] = sw[2];
    return sampleStage(ctx, in, c, 2, cursor);
}

int iltTranslateTexreg2rgb(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlSource c = in->ilSrc[0];
    const uint32_t* sw = in->ilSrc[0].swizzle;
    c.swizzle[3] = sw[2];
    return sampleStage(ctx, in, c, 3, cursor);
}

int iltRecordTexPad(ScmContext*, IlInstr* in, IrInstr**) {
    IrProgram* p = prog(in);
    // A group has at most two pads before its last instruction.
    if (p->texPadCount >= IR_TEX_PADS) return 0;
    p->texPads[p->texPadCount++] = in->ilSrc[0];
    return 1;
}

int iltTranslateTexm3x2tex(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 2)) return 0;
    const uint32_t t = irNewTempReg(iltOwner(in));
    if (!matrixRows(ctx, in, iltTempDest(t, 3), in->ilDst[0].resultMod, 2, cursor)) return 0;
    prog(in)->texPadCount = 0;
    return sampleStage(ctx, in, iltTempSource(t, 0x54), 2, cursor);
}

int iltTranslateTexm3x2depth(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 2)) return 0;
    const uint32_t t = irNewTempReg(iltOwner(in));
    if (!matrixRows(ctx, in, iltTempDest(t, 3), in->ilDst[0].resultMod, 2, cursor)) return 0;
    prog(in)->texPadCount = 0;
    return depthDivide(ctx, in, iltTempSource(t), 0, cursor);
}

int iltTranslateTexm3x3tex(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 3)) return 0;
    const uint32_t t = irNewTempReg(iltOwner(in));
    if (!matrixRows(ctx, in, iltTempDest(t, 7), in->ilDst[0].resultMod, 3, cursor)) return 0;
    prog(in)->texPadCount = 0;
    return sampleStage(ctx, in, iltTempSource(t, 0xA4), 3, cursor);
}

int iltTranslateTexm3x3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 3)) return 0;
    const IlDest& dst = in->ilDst[0];
    if (!matrixRows(ctx, in, dst, dst.resultMod, 3, cursor)) return 0;
    prog(in)->texPadCount = 0;
    return emit(ctx, in, iltEmitImmediateMove, regDest(dst, 8, 0), {iltImmediateSource(kOne)}, false, cursor);
}

int iltTranslateTexm3x3spec(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 3)) return 0;
    IlSource eye = whole(in->ilSrc[1]);
    // The constant's own preparation (its slot in the constant file).
    IlInstr c = stepOf(in, 0x08);
    c.ilSrc[0] = eye;
    if (!iltPrepareSrcOperands(ctx, &c, cursor)) return 0;
    return emitTexReflect(ctx, in, c.ilSrc[0], cursor);
}

int iltTranslateTexm3x3vspec(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!havePads(in, 3) || in->ilDst[0].reg < 2) return 0;
    const uint32_t n = in->ilDst[0].reg;
    const uint32_t e = irNewTempReg(iltOwner(in));
    for (uint32_t k = 0; k < 3; ++k) {
        IlSource w = coordSet(n - 2 + k);
        iltSplatComponent(w, 3);
        if (!emit(ctx, in, iltTranslateMov, iltTempDest(e, 1u << k), {w}, false, cursor)) return 0;
    }
    return emitTexReflect(ctx, in, iltTempSource(e), cursor);
}

int iltTranslateTexdp3tex(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return emitTexdp3(ctx, in, cursor, true); }
int iltTranslateTexdp3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return emitTexdp3(ctx, in, cursor, false); }

int iltTranslateTexdepth(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlSource r5{};
    r5.type = ILT_TEMP;
    r5.reg = kDepthTemp;
    iltSetSwizzle(r5, ILT_SWIZZLE_IDENTITY);
    return depthDivide(ctx, in, r5, in->ilDst[0].resultMod, cursor);
}
