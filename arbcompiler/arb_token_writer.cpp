// The token writer: instruction records become the shader-model-2 stream.
#include <cstring>

#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_legalize.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

namespace {

constexpr uint32_t kNoRegister = 0x7FF;

// Depth-compare samplers are declared with their plain texture type.
uint32_t plainSamplerWord(uint32_t word) {
    switch (word) {
    case 0xB0000000: return sm2::kSampler1D;
    case 0xB8000000: return sm2::kSampler2D;
    case 0xC0000000: return sm2::kSamplerRect;
    default: return word;
    }
}

uint32_t* tokenBase(ArbParseContext* ctx) { return reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolTokens)); }

uint32_t swizzleFields(uint32_t swizzle) {
    return sm2::swizzleBits(swizzle, swizzle >> 8, swizzle >> 16, swizzle >> 24);
}

ArbSymbol* registerSymbol(ArbSymbol* symbol, bool followAliases) {
    return followAliases ? arbResolveAlias(symbol) : symbol;
}

uint32_t typeOf(const ArbSymbol* symbol) { return symbol ? uint32_t(symbol->registerType) & 0x1F : 0; }

bool emitDcl(ArbParseContext* ctx, uint32_t word, uint32_t destination) {
    return arbEmitToken(ctx, sm2::instruction(sm2::kDcl, 0, 2)) && arbEmitToken(ctx, word) &&
           arbEmitToken(ctx, destination);
}

bool writeLiterals(ArbParseContext* ctx) {
    ArbProgramInfo* info = ctx->info;
    auto** literals = reinterpret_cast<ArbBindingElement**>(arbPoolInfo(ctx, 1, kPoolLiterals));
    for (uint32_t i = 0; i < info->literalCount; ++i) {
        const ArbBindingElement* c = literals[i];
        uint32_t bits[4];
        std::memcpy(bits, c->values, sizeof(bits));
        if (!arbEmitToken(ctx, sm2::instruction(sm2::kDef, 0, 5)) ||
            !arbEmitToken(ctx, sm2::destination(sm2::kConst, c->reg, 15)))
            return false;
        for (uint32_t b : bits)
            if (!arbEmitToken(ctx, b)) return false;
    }
    return true;
}

bool writeFragmentInputs(ArbParseContext* ctx) {
    const uint32_t* words = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolInputDecls));
    for (uint32_t i = 0; i < ctx->info->inputCount; ++i) {
        uint32_t usage = words[i] & 0xF, index = words[i] >> 16 & 0xF;
        bool ok = true;
        if (usage == sm2::kPosition) ok = emitDcl(ctx, sm2::kFragmentDclWord, sm2::destination(sm2::kMiscIn, 0, 3));
        if (usage == sm2::kColor) ok = emitDcl(ctx, sm2::kFragmentDclWord, sm2::destination(sm2::kInput, index, 15));
        if (usage == sm2::kFog) ok = emitDcl(ctx, sm2::kFragmentDclWord, sm2::destination(sm2::kFogIn, index, 15));
        if (!ok) return false;
    }
    return true;
}

// Texture-coordinate and sampler declarations, each register declared once.
// The tables cover every register number a token can carry: shadow samples
// look the coordinate table up by texture unit, not by coordinate set.
bool writeTextureDeclarations(ArbParseContext* ctx) {
    bool coordDeclared[kNoRegister + 1] = {};
    bool unitDeclared[kNoRegister + 1] = {};
    const uint32_t* samplers = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolSamplers));
    auto** list = reinterpret_cast<ArbInstruction**>(arbPoolInfo(ctx, 1, kPoolTextureInstructions));
    uint32_t count = ctx->instructions->textureCount;
    auto declareCoord = [&](uint32_t r, uint32_t mask) {
        r &= kNoRegister;
        if (coordDeclared[r]) return true;
        coordDeclared[r] = true;
        return emitDcl(ctx, sm2::kFragmentDclWord, sm2::destination(sm2::kTexCoordIn, r, mask));
    };
    for (uint32_t k = 0; k < count; ++k) {
        ArbInstruction* t = list[k];
        if (t->opcode == sm2::kTex || t->opcode == sm2::kTexCompare) {
            const ArbSourceOperand* coord = t->sourceCount ? t->sources[0] : nullptr;
            ArbSymbol* cs = coord ? arbResolveAlias(coord->symbol) : nullptr;
            if (cs && cs->registerType == int32_t(sm2::kTexCoordIn) &&
                !declareCoord(uint32_t(arbOperandRegister(ctx, coord)), t->coordMask))
                return false;
            uint32_t u = t->textureUnit & 0xF;
            if (!unitDeclared[u]) {
                unitDeclared[u] = true;
                uint32_t reg = samplers[u] >> 16 & 0xFF;
                if (!emitDcl(ctx, plainSamplerWord(t->samplerDecl), sm2::destination(sm2::kSampler, reg, t->coordMask)))
                    return false;
            }
            if (t->textureTarget >= kArbTexShadow1D && t->textureTarget <= kArbTexShadowRect &&
                !declareCoord(u, t->coordMask))
                return false;
            continue;
        }
        for (uint32_t s = 0; s < t->sourceCount; ++s) {
            const ArbSourceOperand* src = t->sources[s];
            ArbSymbol* sym = src ? arbResolveAlias(src->symbol) : nullptr;
            if (sym && sym->registerType == int32_t(sm2::kTexCoordIn) &&
                !declareCoord(uint32_t(arbOperandRegister(ctx, src)), 15))
                return false;
        }
    }
    return true;
}

bool writeVertexInputs(ArbParseContext* ctx) {
    const uint32_t* words = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolInputDecls));
    for (uint32_t i = 0; i < ctx->info->inputCount; ++i)
        if (!emitDcl(ctx, words[i], sm2::destination(sm2::kInput, i, 15))) return false;
    return true;
}

}  // namespace

bool arbEmitToken(ArbParseContext* ctx, uint32_t word) {
    auto* slot = arbPoolNew<uint32_t>(ctx, kPoolTokens);
    if (!slot) return false;
    *slot = word;
    ctx->instructions->tokenCount += 1;
    return true;
}

ArbInstruction* arbEncodeInstruction(ArbInstruction* instruction, uint32_t* tokenCount, ArbParseContext* ctx,
                                     bool followAliases) {
    ArbInstruction* in = instruction;
    bool vertex = in->target == kArbVertexTarget;
    if (in->opcode == sm2::kTex && in->samplerDecl != plainSamplerWord(in->samplerDecl)) {
        in->samplerDecl = plainSamplerWord(in->samplerDecl);
        in->opcode = sm2::kTexCompare;
    }
    uint32_t start = ctx->instructions->tokenCount;
    if (!arbEmitToken(ctx, sm2::instruction(in->opcode, in->control))) return nullptr;
    if (in->opcode == sm2::kEnd) {
        *tokenCount = ctx->instructions->tokenCount;
        return nullptr;
    }
    if (in->opcode == sm2::kCmp) {
        ArbSourceOperand* t = in->sources[1];
        in->sources[1] = in->sources[2];
        in->sources[2] = t;
    }
    bool ok = true;
    uint32_t destType = 0;
    if (in->dest) {
        ArbSymbol* s = registerSymbol(in->dest->symbol, followAliases);
        uint32_t reg = s ? (s->reg + in->dest->element) & kNoRegister : kNoRegister;
        destType = typeOf(s);
        ok = ok && arbEmitToken(ctx, sm2::destination(destType, reg, in->dest->mask, in->destModifier));
    }
    if (in->predicate) {
        tokenBase(ctx)[start] |= 1u << 28;
        uint32_t reg = uint32_t(arbOperandRegister(ctx, in->predicate)) & kNoRegister;
        ok = ok && arbEmitToken(ctx, 1u << 31 | reg | swizzleFields(in->predicate->swizzle) |
                                         (in->predicate->modifier & 0xF) << 24);
    }
    for (uint32_t k = 0; k < in->sourceCount && k < 4; ++k) {
        const ArbSourceOperand* src = in->sources[k];
        if (!src) continue;
        ArbSymbol* s = registerSymbol(src->symbol, followAliases);
        uint32_t reg = s ? uint32_t(arbOperandRegister(ctx, src)) & kNoRegister : kNoRegister;
        const ArbSourceOperand* address = src->index ? src->index->address : nullptr;
        if (vertex && address) {
            uint32_t component = address->swizzle & 3;
            uint32_t areg = uint32_t(arbOperandRegister(ctx, address)) & kNoRegister;
            ok = ok && arbEmitToken(ctx, sm2::source(typeOf(s), reg, swizzleFields(src->swizzle), src->modifier, true));
            ok = ok && arbEmitToken(ctx, sm2::source(sm2::kAddress, areg,
                                                     sm2::swizzleBits(component, component, component, component)));
            continue;
        }
        uint32_t swizzle = swizzleFields(src->swizzle);
        if (destType == sm2::kDepthOut) {
            uint32_t z = src->swizzle >> 16 & 3;
            swizzle = sm2::swizzleBits(z, z, z, z);
        }
        ok = ok && arbEmitToken(ctx, sm2::source(typeOf(s), reg, swizzle, src->modifier));
    }
    if (in->opcode == sm2::kExtSwizzle && in->sourceCount && in->sources[0])
        ok = ok && arbEmitToken(ctx, in->sources[0]->swizzle);
    if (!ok) return nullptr;
    // The pool may have moved while growing: patch through its newest block.
    uint32_t written = ctx->instructions->tokenCount - start - 1;
    tokenBase(ctx)[start] |= (written & 0xF) << 24;
    *tokenCount = ctx->instructions->tokenCount;
    return in->next;
}

uint32_t arbGenerateTokens(ArbParseContext* ctx, uint32_t** code, uint32_t* size) {
    bool vertex = ctx->target == kArbVertexTarget;
    ArbInstructionList* list = ctx->instructions;
    list->tokenCount = 0;
    bool ok = arbEmitToken(ctx, vertex ? sm2::kVertexVersion : sm2::kFragmentVersion) && writeLiterals(ctx);
    if (ok) ok = vertex ? writeVertexInputs(ctx) : writeFragmentInputs(ctx) && writeTextureDeclarations(ctx);
    uint32_t count = list->tokenCount;
    bool ended = false;
    for (ArbInstruction* i = list->first; ok && i && !ended;) {
        i = arbLegalizeAndEncode(i, &count, ctx, true);
        if (ctx->parser->errorIndex != kArbErrNone) ok = false;
        // Only the END instruction ends the stream with no next instruction.
        if (ok && !i) ended = list->tokenCount && tokenBase(ctx)[list->tokenCount - 1] == sm2::kEndToken;
    }
    if (!ok || !ended) return 1;
    list->tokens = tokenBase(ctx);
    *code = list->tokens;
    *size = list->tokenCount * 4;
    return 0;
}
