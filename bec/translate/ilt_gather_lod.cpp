// Four-texel gathers and the level-of-detail query: sample requests that the
// sample core finishes (the gathered component and the offsets in the
// request's sample flags; the query's fixed-point levels converted there).
#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_context.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint8_t kSampleCompare = 0x01, kSampleOffsets = 0x02;  // ilSampleFlags

bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }

// The request: the gathered component from the sampler's first selector,
// then the resource's swizzle on the sampler operand (the return swizzle).
IlInstr gatherRequest(const IlInstr* in, uint32_t opcode, uint8_t flags) {
    IlInstr r = *in;
    r.ilOpcode = opcode;
    r.ilSampleFlags = uint8_t((in->ilSampleFlags & 0x3F) | flags | (in->ilSrc[2].swizzle[0] & 3) << 6);
    for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = in->ilSrc[1].swizzle[c];
    return r;
}

int gather(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t opcode, uint8_t flags) {
    IlInstr r = gatherRequest(in, opcode, flags);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

// The programmable-offset forms in the core's operand order: resource 1,
// sampler 2, reference 3, offsets 4.
void offsetsLast(ScmContext* ctx, IlInstr* in, bool compare) {
    if (isGl(ctx)) {
        if (!compare) in->ilSrc[4] = in->ilSrc[3];
    } else {
        const IlSource offset = in->ilSrc[1];
        in->ilSrc[1] = in->ilSrc[2];
        in->ilSrc[2] = in->ilSrc[3];
        if (compare) in->ilSrc[3] = in->ilSrc[4];
        in->ilSrc[4] = offset;
    }
    in->ilSampleFlags |= kSampleOffsets;
}

}  // namespace

int iltTranslateGather4(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return gather(ctx, in, cursor, EU_SAMP_GTH, 0);
}
int iltTranslateGather4C(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return gather(ctx, in, cursor, EU_SAMP_GTH, kSampleCompare);
}
int iltTranslateGather4Po(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    offsetsLast(ctx, in, false);
    return iltTranslateGather4(ctx, in, cursor);
}
int iltTranslateGather4PoC(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    offsetsLast(ctx, in, true);
    return iltTranslateGather4C(ctx, in, cursor);
}
// One offset per gathered texel: texels 0-1 in source 4, 2-3 in source 5.
int iltTranslateGather4Spo(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    in->ilSrc[5] = in->ilSrc[4];
    in->ilSrc[4] = in->ilSrc[3];
    return gather(ctx, in, cursor, EU_SAMP_GTH_SPO, kSampleOffsets);
}
// The compare form gathers component x.
int iltTranslateGather4SpoC(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = gatherRequest(in, EU_SAMP_GTH_SPO, kSampleCompare | kSampleOffsets);
    r.ilSampleFlags &= 0x3F;
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

int iltTranslateLod(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = *in;
    r.ilOpcode = EU_SAMP_LOD;
    for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = in->ilSrc[1].swizzle[c];
    return iltEmitSample(ctx, &r, in, cursor, 0);
}
