// The shader model 1-3 reader: instruction tokens and their parameter
// tokens into IL records, with the numbering rules later stages rely on
// (implicit a0.x indexing of vertex 1.x, co-issue of pixel 1.x). Every read
// stops at the stream's length.
#include <cstring>

#include "bec/il/il_list.h"
#include "bec/il/ilp_operands.h"
#include "bec/il/ilp_parse.h"
#include "bec/il/ilp_reader.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kParamBit = 0x80000000u;
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr uint32_t kPredicateBase = 0x1800;
constexpr uint32_t kTypePredicate = 19;
constexpr uint32_t kTypeAddress = 3;
constexpr uint32_t kTypeSampler = 10;
constexpr uint32_t kTypeTemp = 0;
constexpr uint32_t kEndToken = 0xFFFF;
constexpr uint32_t kCommentToken = 0xFFFE;
constexpr uint32_t kPhaseToken = 0xFFFD;
constexpr uint32_t kBareSwz = 104;  // the whole token: swz without sources

uint32_t registerType(uint32_t t) { return ((t >> 28) & 7) | ((t >> 11) & 3) << 3; }
uint32_t registerNumber(uint32_t t) {
    const uint32_t n = t & 0x7FF;
    return registerType(t) == kTypePredicate ? n + kPredicateBase : n;
}

uint32_t version(const IlpReader* r);
bool isVertex(uint32_t v) { return (v >> 16) == 0xFFFE; }
bool isPixel(uint32_t v) { return (v >> 16) == 0xFFFF; }
bool vertex30(uint32_t v) { return isVertex(v) && (v & 0xFFFF) >= 0x0300; }
bool vertex1x(uint32_t v) { return isVertex(v) && (v & 0xFFFF) <= 0x0101; }
bool pixel1x(uint32_t v) { return isPixel(v) && (v & 0xFFFF) < 0x0200; }
// Relative-address tokens follow sources from vertex 2.0 and pixel 3.0 on.
bool sourceTokensFollow(uint32_t v) {
    return (isVertex(v) && (v & 0xFFFF) >= 0x0200) || (isPixel(v) && (v & 0xFFFF) >= 0x0300);
}

uint32_t version(const IlpReader* r) { return r->ds->versionToken; }

// A relative-address token into one source slot: register, type and the
// component it selects in all four channels.
void readRelativeToken(IlSource& s, uint32_t t) {
    s.reg = t & 0x7FF;
    s.type = registerType(t);
    for (uint32_t& c : s.swizzle) c = (t >> 16) & 3;
}

bool readSm3Destination(IlpReader* r, IlInstr* instr, uint32_t* dstRel) {
    uint32_t t;
    if (!r->take(&t) || !(t & kParamBit)) return false;
    instr->ilOperandMask |= 1;
    IlDest& d = instr->ilDst[0];
    d.relative = (t & kRelativeBit) ? 1 : 0;
    d.type = registerType(t);
    d.writeMask = (t >> 16) & 0xF;
    d.resultMod = (t >> 20) & 0xF;
    d.shift = (t >> 24) & 0xF;
    d.reg = registerNumber(t);
    // Colour outputs keep their values: the driver has the instance
    // saturate them while vertex colours are clamped (its clamp-output key),
    // as GL_CLAMP_VERTEX_COLOR asks.
    *dstRel = (d.relative && vertex30(version(r))) ? 1 : 0;
    return true;
}

}  // namespace

bool ilpReadSm3Source(IlpReader* r, IlInstr* instr, uint32_t slot, uint32_t t, uint32_t* srcRel) {
    (void)r;
    if (!(t & kParamBit) || slot >= IL_SOURCES) return false;
    instr->ilOperandMask |= 1u << (3 + slot);
    IlSource& s = instr->ilSrc[slot];
    s.type = registerType(t);
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (t >> (16 + 2 * c)) & 3;
    s.srcMod = (t >> 24) & 0xF;
    if (t & kRelativeBit) s.flags |= 0x0A;
    s.reg = registerNumber(t);
    s.transWords[1] = 0;
    if ((t & kRelativeBit) && sourceTokensFollow(instr->ilVersion)) *srcRel = 1;
    return true;
}

uint32_t ilpParseAccept(IlpReader*, IlInstr*, uint32_t*, uint32_t*) { return 1; }
uint32_t ilpParseRefuse(IlpReader*, IlInstr*, uint32_t*, uint32_t*) { return 0; }
uint32_t ilpParseSm3Flow(IlpReader*, IlInstr*, uint32_t*, uint32_t*) { return 1; }

uint32_t ilpParseSm3Dst(IlpReader* r, IlInstr* instr, uint32_t*, uint32_t* dstRel) {
    if (!readSm3Destination(r, instr, dstRel)) return 0;
    if (*dstRel) {
        uint32_t t;
        if (!r->take(&t)) return 0;
        readRelativeToken(instr->ilSrc[IL_DEST_INDEX_SLOT], t);
    }
    return 1;
}

uint32_t ilpParseSm3Def(IlpReader* r, IlInstr* instr, uint32_t*, uint32_t* dstRel) {
    if (!readSm3Destination(r, instr, dstRel) || *dstRel) return 0;
    for (uint32_t& v : instr->ilSrc[0].imm)
        if (!r->take(&v)) return 0;
    return 1;
}

uint32_t ilpParseSm3DefB(IlpReader* r, IlInstr* instr, uint32_t*, uint32_t* dstRel) {
    if (!readSm3Destination(r, instr, dstRel) || *dstRel) return 0;
    return r->take(&instr->ilSrc[0].imm[0]) ? 1 : 0;
}

uint32_t ilpParseSm3Dcl(IlpReader* r, IlInstr* instr, uint32_t*, uint32_t* dstRel) {
    uint32_t usage;
    if (!r->take(&usage)) return 0;
    instr->ilSrc[0].imm[0] = usage;
    if (!readSm3Destination(r, instr, dstRel) || *dstRel) return 0;
    const IlDest& d = instr->ilDst[0];
    if (d.type == kTypeSampler) {
        // The texture type is kept per sampler; a number past the table is refused.
        if (d.reg >= IR_MAX_SAMPLERS) return 0;
        r->ds->program->samplerTypes[d.reg] = (usage >> 27) & 0xF;
    }
    return 1;
}

uint32_t ilpParseSm3Swz(IlpReader* r, IlInstr* instr, uint32_t* srcRel, uint32_t* dstRel) {
    uint32_t t, selectors;
    if (!readSm3Destination(r, instr, dstRel) || *dstRel) return 0;
    if (!r->take(&t) || !ilpReadSm3Source(r, instr, 0, t, srcRel) || !r->take(&selectors)) return 0;
    for (uint32_t c = 0; c < 4; ++c) instr->ilSrc[0].swizzle[c] = (selectors >> (8 * c)) & 0xFF;
    return 1;
}

namespace {

// Sources the instruction's parameter tokens hold, or -1 to refuse.
int32_t sourceCount(const IlInstr* instr, const IlOpcodeDesc* desc, uint32_t token, uint32_t dstRel) {
    if (desc->numSrc == 0 || token == kBareSwz) return 0;
    const uint32_t v = instr->ilVersion;
    int32_t n;
    if ((v & 0xFFFF) >= 0x0200) {
        n = int32_t((token >> 24) & 0xF) - int32_t(desc->numDst) - int32_t(dstRel);
    } else {
        const uint32_t op = instr->ilOpcode;
        const bool ps14Only = op == IL_SM3_TEXCOORD || op == IL_SM3_TEX || op == IL_SM3_TEX_C;
        n = ps14Only && v != 0xFFFF0104 ? 0 : int32_t(desc->numSrc);
    }
    if (instr->ilPredFlags & 1) --n;
    // The record has six source slots.
    return n < 0 || n > int32_t(IL_SOURCES) ? -1 : n;
}

bool readSources(IlpReader* r, IlInstr* instr, int32_t n, uint32_t* srcRel) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t t;
        if (!r->take(&t) || !ilpReadSm3Source(r, instr, uint32_t(i), t, srcRel)) return false;
        IlSource& index = instr->ilSrc[6 + i];
        if (*srcRel) {
            uint32_t rel;
            if (!r->take(&rel)) return false;
            readRelativeToken(index, rel);
            *srcRel = 0;
            --n;
        } else if ((instr->ilSrc[i].flags & 0x08) && vertex1x(instr->ilVersion)) {
            // Vertex 1.x indexes through a0.x without a token of its own.
            index.type = kTypeAddress;
            index.reg = 0;
            std::memset(index.swizzle, 0, sizeof index.swizzle);
        }
    }
    return true;
}

// Pixel 1.x co-issue: when a co-issued instruction reads what the previous
// one writes, the previous one writes a temporary instead and a mov after
// the pair gives the register its value, so both read the old value.
int32_t keepCoIssueReads(ScmDataStruct* ds, IlInstr* prev, IlInstr** cur, int32_t n) {
    IlInstr* instr = *cur;
    for (int32_t i = 0; i < n; ++i) {
        const IlSource& s = instr->ilSrc[i];
        if (s.reg != prev->ilDst[0].reg || s.type != prev->ilDst[0].type) continue;
        const IlDest original = prev->ilDst[0];
        const uint32_t temp = irNewTempReg(ds);
        prev->ilDst[0].reg = temp;
        prev->ilDst[0].type = kTypeTemp;
        IlInstr* mov = instr;
        const int32_t st = ilpInsertIlInstr(&mov, ds, nullptr, 0);
        if (scmFailed(st)) return st;
        mov->ilOpcode = IL_MOV;
        mov->ilOperandMask = 9;
        mov->ilDst[0] = original;
        mov->ilDst[0].resultMod = 0;
        mov->ilDst[0].shift = 0;
        IlSource& src = mov->ilSrc[0];
        src.type = kTypeTemp;
        src.reg = temp;
        for (uint32_t c = 0; c < 4; ++c) src.swizzle[c] = c;
        *cur = mov;
        break;
    }
    return SCM_OK;
}

}  // namespace

int32_t ilpParseSm3Program(ScmContext* ctx, ScmDataStruct* ds, const uint32_t* tokens) {
    IlpReader r{ctx, ds, tokens, ds->inputLength, 1, ds->inputLength, 0};
    uint32_t srcRel = 0, dstRel = 0;
    IlInstr* last = nullptr;
    for (;;) {
        uint32_t t;
        // A stream must end in its end token within its length.
        if (!r.take(&t)) return SCM_E_INVALIDARG;
        const uint32_t low = t & 0xFFFF;
        if (low == kEndToken) return SCM_OK;
        if (low == kCommentToken) {
            const uint32_t n = (t >> 16) & 0x7FFF;
            if (uint64_t(r.pos) + n > r.length) return SCM_E_INVALIDARG;
            r.pos += n;
            continue;
        }
        if (low == kPhaseToken) continue;
        IlInstr* instr = last;
        int32_t s = ilpInsertIlInstr(&instr, ds, nullptr, 0);
        if (scmFailed(s)) return s;
        instr->ilOpcode = low;
        instr->ilControl = (t >> 16) & 0xFF;
        instr->ilPredFlags = (t >> 28) & 1;
        instr->ilExtFlags = (t >> 30) & 1;
        r.opcodeToken = t;
        const IlOpcodeDesc* desc = nullptr;
        if (scmFailed(ilpLookupSm3Opcode(&desc, low))) return SCM_E_INVALIDARG;
        if (!desc->parseOperands(&r, instr, &srcRel, &dstRel)) return SCM_E_INVALIDARG;
        if (instr->ilPredFlags & 1) {
            uint32_t p;
            if (!r.take(&p) || !(p & kParamBit)) return SCM_E_INVALIDARG;
            instr->ilPredFlags |= (p & 0x0D000000) ? 2 : 0;
            instr->ilPredReg = (p & 0x7FF) + kPredicateBase;
            instr->ilPredSwizzle = (p >> 16) & 0xFF;
        }
        const int32_t n = sourceCount(instr, desc, t, dstRel);
        if (n < 0 || !readSources(&r, instr, n, &srcRel)) return SCM_E_INVALIDARG;
        if (pixel1x(ds->versionToken) && (instr->ilExtFlags & 1) && n > 0 && last &&
            scmFailed(s = keepCoIssueReads(ds, last, &instr, n)))
            return s;
        last = instr;
        dstRel = 0;
    }
}
