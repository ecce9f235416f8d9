#include "arbcompiler/arb_fog.h"

#include <cstring>
#include <initializer_list>

#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

namespace {

enum FogMode : uint32_t { kLinear = 1, kExp = 2, kExp2 = 4 };

constexpr uint32_t kX = 0x00000000, kZ = 0x02020202, kW = 0x03030303;
constexpr uint32_t kLog2e = 0x3FB8AA3B;  // 1.44269502

ArbSymbol* stateSymbol(ArbParseContext* ctx, const char* name, uint32_t kind, std::initializer_list<uint32_t> codes) {
    ArbSelectorItem* items = nullptr;
    for (auto it = codes.end(); it != codes.begin();) {
        --it;
        items = arbNewSelectorItem(ctx, *it, items);
        if (!items) return nullptr;
    }
    ArbBindingElement* e = arbNewBindingElement(ctx, nullptr);
    ArbSymbol* s = e && arbExpandRange(ctx, e, items) ? arbDeclareSymbol(ctx, name) : nullptr;
    if (!s || !arbAttachBindings(ctx, s, e)) return nullptr;
    s->kind = kind;
    s->count = 1;
    return s;
}

ArbSymbol* log2eSymbol(ArbParseContext* ctx) {
    ArbBindingElement* e = arbNewBindingElement(ctx, nullptr);
    ArbSymbol* s = e ? arbDeclareSymbol(ctx, "log2e") : nullptr;
    if (!s || !arbAttachBindings(ctx, s, e)) return nullptr;
    std::memcpy(&e->values[0], &kLog2e, 4);
    s->kind = kArbParam;
    s->count = 1;
    return s;
}

struct Emitter {
    ArbParseContext* ctx;
    bool ok = true;

    ArbSourceOperand* src(ArbSymbol* s, uint32_t swizzle, uint32_t modifier = 0) {
        ArbSourceOperand* o = ok && s ? arbNewSourceOperand(ctx, s, 0) : nullptr;
        if (!o) {
            ok = false;
            return nullptr;
        }
        o->swizzle = swizzle;
        o->modifier = modifier;
        return o;
    }
    void emit(uint32_t opcode, ArbSymbol* dest, uint32_t mask, uint32_t saturate,
              std::initializer_list<ArbSourceOperand*> sources) {
        if (!ok) return;
        ArbInstruction* in = arbNewInstruction(ctx, opcode);
        ArbDestOperand* d = in ? arbNewDestOperand(ctx, dest, 0) : nullptr;
        if (!d) {
            ok = false;
            return;
        }
        d->mask = mask;
        in->dest = d;
        in->destModifier = saturate;
        for (ArbSourceOperand* s : sources) {
            if (!s) ok = false;
            in->sources[in->sourceCount++] = s;
        }
    }
};

}  // namespace

bool arbEmulateFog(ArbParseContext* ctx, uint32_t colourIndex) {
    ArbSymbol* colour = colourIndex < 8 ? ctx->info->registeredResults[colourIndex] : nullptr;
    ArbSymbol* params = stateSymbol(ctx, "fogParams", kArbParam, {2, 12, 15});
    ArbSymbol* fogColor = stateSymbol(ctx, "fogColor", kArbParam, {2, 12, 14});
    ArbSymbol* factor = arbDeclareSymbol(ctx, "fogFactor");
    ArbSymbol* coord = stateSymbol(ctx, "fogCoord", kArbAttrib, {3, 3});
    if (!colour || !params || !fogColor || !factor || !coord || !arbSetSymbolKind(ctx, factor, kArbTemp)) return false;
    factor->count = 1;
    Emitter e{ctx};
    switch (ctx->info->fogOptions & 7) {
    case kLinear:
        e.emit(sm2::kAdd, factor, 1, 0, {e.src(params, kZ), e.src(coord, kX, 1)});
        e.emit(sm2::kMul, factor, 1, 1, {e.src(factor, kX), e.src(params, kW)});
        break;
    case kExp: {
        ArbSymbol* log2e = log2eSymbol(ctx);
        e.emit(sm2::kMul, factor, 1, 0, {e.src(params, kX), e.src(coord, kX)});
        e.emit(sm2::kMul, factor, 1, 0, {e.src(factor, kX), e.src(log2e, kX)});
        e.emit(sm2::kExp, factor, 1, 1, {e.src(factor, kX, 1)});
        break;
    }
    case kExp2: {
        ArbSymbol* log2e = log2eSymbol(ctx);
        e.emit(sm2::kMul, factor, 1, 0, {e.src(params, kX), e.src(coord, kX)});
        e.emit(sm2::kMul, factor, 1, 0, {e.src(factor, kX), e.src(factor, kX)});
        e.emit(sm2::kMul, factor, 1, 0, {e.src(factor, kX), e.src(log2e, kX)});
        e.emit(sm2::kExp, factor, 1, 1, {e.src(factor, kX, 1)});
        break;
    }
    default: break;
    }
    // colour.xyz = colour × factor + fogColor × (1 − factor); alpha untouched.
    e.emit(sm2::kLrp, colour, 7, 0,
           {e.src(factor, kX), e.src(colour, kArbIdentitySwizzle), e.src(fogColor, kArbIdentitySwizzle)});
    return e.ok;
}
