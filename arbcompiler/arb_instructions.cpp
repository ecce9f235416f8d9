#include "arbcompiler/arb_instructions.h"

#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_symbols.h"

namespace {

void linkBefore(ArbInstructionList* list, ArbInstruction* fresh, ArbInstruction* at) {
    fresh->next = at;
    fresh->previous = at->previous;
    if (at->previous) {
        at->previous->next = fresh;
    } else {
        list->first = fresh;
    }
    at->previous = fresh;
}

void linkAfter(ArbInstructionList* list, ArbInstruction* fresh, ArbInstruction* at) {
    fresh->previous = at;
    fresh->next = at->next;
    if (at->next) {
        at->next->previous = fresh;
    } else {
        list->last = fresh;
    }
    at->next = fresh;
}

ArbInstruction* newRecord(ArbParseContext* ctx, uint32_t target, uint32_t opcode) {
    auto* instruction = arbPoolNew<ArbInstruction>(ctx, kPoolInstructions);
    if (!instruction) return nullptr;
    instruction->target = target;
    instruction->opcode = opcode;
    return instruction;
}

// Letter → component for masks and swizzles, -1 for other letters.
int componentOf(char c) {
    switch (c) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    default: return -1;
    }
}

}  // namespace

ArbInstruction* arbNewInstruction(ArbParseContext* ctx, uint32_t opcode) {
    ArbInstruction* instruction = newRecord(ctx, ctx->target, opcode);
    if (!instruction) return nullptr;
    ArbInstructionList* list = ctx->instructions;
    instruction->previous = list->last;
    if (list->last) {
        list->last->next = instruction;
    } else {
        list->first = instruction;
    }
    list->last = instruction;
    list->current = instruction;
    return instruction;
}

ArbInstruction* arbInsertInstructionBefore(ArbParseContext* ctx, uint32_t target, uint32_t opcode,
                                           ArbInstruction* instruction) {
    if (!instruction) return arbNewInstruction(ctx, opcode);
    ArbInstruction* fresh = newRecord(ctx, target, opcode);
    if (fresh) linkBefore(ctx->instructions, fresh, instruction);
    return fresh;
}

ArbInstruction* arbInsertInstructionAfter(ArbParseContext* ctx, uint32_t target, uint32_t opcode,
                                          ArbInstruction* instruction) {
    if (!instruction) return arbNewInstruction(ctx, opcode);
    ArbInstruction* fresh = newRecord(ctx, target, opcode);
    if (fresh) linkAfter(ctx->instructions, fresh, instruction);
    return fresh;
}

void arbSetInstructionField(ArbParseContext*, ArbInstruction* i, uint32_t field, uintptr_t value) {
    switch (field) {
    case kArbFieldOpcode: i->opcode = uint32_t(value); break;
    case kArbFieldDestModifier: i->destModifier = uint32_t(value); break;
    case kArbFieldControl: i->control = uint32_t(value); break;
    case kArbFieldTexUnit: i->textureUnit = uint8_t(value); break;
    case kArbFieldTexTarget: i->textureTarget = uint8_t(value); break;
    case kArbFieldSourceCount: i->sourceCount = uint32_t(value) <= 4 ? uint32_t(value) : 4; break;
    case kArbFieldSource0:
    case kArbFieldSource0 + 1:
    case kArbFieldSource0 + 2:
    case kArbFieldSource0 + 3: i->sources[field - kArbFieldSource0] = reinterpret_cast<ArbSourceOperand*>(value); break;
    case kArbFieldGrammarFlag: i->grammarFlag = uint32_t(value); break;
    case kArbFieldDest: i->dest = reinterpret_cast<ArbDestOperand*>(value); break;
    case kArbFieldPredicate: i->predicate = reinterpret_cast<ArbSourceOperand*>(value); break;
    case kArbFieldConditionUpdate: i->conditionUpdate = uint32_t(value); break;
    default: break;
    }
}

uintptr_t arbGetInstructionField(ArbParseContext*, const ArbInstruction* i, uint32_t field) {
    switch (field) {
    case kArbFieldOpcode: return i->opcode;
    case kArbFieldDestModifier: return i->destModifier;
    case kArbFieldControl: return i->control;
    case kArbFieldTexUnit: return i->textureUnit;
    case kArbFieldTexTarget: return i->textureTarget;
    case kArbFieldSourceCount: return i->sourceCount;
    case kArbFieldSource0:
    case kArbFieldSource0 + 1:
    case kArbFieldSource0 + 2:
    case kArbFieldSource0 + 3: return reinterpret_cast<uintptr_t>(i->sources[field - kArbFieldSource0]);
    case kArbFieldGrammarFlag: return i->grammarFlag;
    case kArbFieldDest: return reinterpret_cast<uintptr_t>(i->dest);
    case kArbFieldPredicate: return reinterpret_cast<uintptr_t>(i->predicate);
    case kArbFieldConditionUpdate: return i->conditionUpdate;
    default: return 0;
    }
}

namespace {

// Fragment operands sit on the end of the alias chain and count their uses.
ArbSymbol* fragmentOperandSymbol(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element) {
    if (ctx->target != kArbFragmentTarget || !symbol) return symbol;
    symbol = arbResolveAlias(symbol);
    arbSetSymbolField(ctx, symbol, 8, element);
    if (symbol->kind == kArbTemp && ctx->info->fullColorWrite) symbol->flags |= 1;
    return symbol;
}

}  // namespace

ArbSourceOperand* arbNewSourceOperand(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element) {
    auto* operand = arbPoolNew<ArbSourceOperand>(ctx, kPoolSources);
    if (!operand) return nullptr;
    operand->symbol = fragmentOperandSymbol(ctx, symbol, element);
    operand->element = element;
    return operand;
}

ArbDestOperand* arbNewDestOperand(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element) {
    auto* operand = arbPoolNew<ArbDestOperand>(ctx, kPoolDests);
    if (!operand) return nullptr;
    operand->symbol = fragmentOperandSymbol(ctx, symbol, element);
    operand->element = element;
    return operand;
}

void arbSetOperandField(ArbParseContext*, ArbSourceOperand* operand, uint32_t field, uintptr_t value) {
    switch (field) {
    case kArbOperandSwizzle: operand->swizzle = uint32_t(value); break;
    case kArbOperandModifier: operand->modifier = uint32_t(value); break;
    case kArbOperandIndex: operand->index = reinterpret_cast<ArbIndexRecord*>(value); break;
    default: break;
    }
}

uintptr_t arbGetOperandField(ArbParseContext*, const ArbSourceOperand* operand, uint32_t field) {
    switch (field) {
    case kArbOperandSwizzle: return operand->swizzle;
    case kArbOperandModifier: return operand->modifier;
    case kArbOperandIndex: return reinterpret_cast<uintptr_t>(operand->index);
    case kArbOperandSymbol: return reinterpret_cast<uintptr_t>(operand->symbol);
    default: return 0;
    }
}

void arbSetOperandMask(ArbParseContext*, ArbDestOperand* destination, uint32_t field, uint32_t mask) {
    if (field == kArbOperandMask) destination->mask = mask;
}

ArbIndexRecord* arbNewIndexRecord(ArbParseContext* ctx) { return arbPoolNew<ArbIndexRecord>(ctx, kPoolIndexRecords); }

void arbSetIndexField(ArbParseContext*, ArbIndexRecord* index, uint32_t field, uintptr_t value) {
    if (field == kArbIndexAddress) index->address = reinterpret_cast<ArbSourceOperand*>(value);
    if (field == kArbIndexOffset) index->offset = int32_t(value);
}

uintptr_t arbGetIndexField(ArbParseContext*, const ArbIndexRecord* index, uint32_t field) {
    if (field == kArbIndexAddress) return reinterpret_cast<uintptr_t>(index->address);
    if (field == kArbIndexOffset) return uintptr_t(intptr_t(index->offset));
    return 0;
}

uint32_t arbParseWriteMask(const char* text, uint32_t* out) {
    uint32_t mask = 0;
    for (const char* c = text; *c; ++c) {
        int component = componentOf(*c);
        if (component < 0) return 0;
        uint32_t bit = 1u << component;
        if (bit <= mask) return 0;  // letters must come in x, y, z, w order
        mask |= bit;
    }
    *out = mask;
    return 1;
}

uint32_t arbParseSwizzle(const char* text, uint32_t* out) {
    int c[4];
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if (n == 4) return 0;
        c[n] = componentOf(*p);
        if (c[n++] < 0) return 0;
    }
    if (n == 1) {
        *out = uint32_t(c[0]) * 0x01010101u;
        return 1;
    }
    if (n != 4) return 0;
    *out = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    return 1;
}

uint32_t arbParseScalarSuffix(const char* text, uint32_t* out) {
    *out = 0;
    if (!text[0] || text[1]) return 0;
    int component = componentOf(text[0]);
    if (component < 0) return 0;
    *out = uint32_t(component);
    return 1;
}

int32_t arbOperandRegister(ArbParseContext* ctx, const ArbSourceOperand* operand) {
    ArbSymbol* symbol = operand->symbol;
    if (!symbol) return -1;
    if (symbol->kind == kArbAlias) {
        if (!symbol->aliasTarget) return -1;
        symbol = arbResolveAlias(symbol);
    }
    uint32_t offset = operand->index ? uint32_t(operand->index->offset) : operand->element;
    if (symbol->kind == kArbParam) {
        if (ctx->target == kArbFragmentTarget) {
            if (!symbol->usage || operand->element >= (symbol->count ? symbol->count : 1)) return -1;
            return int32_t(symbol->usage[operand->element].reg);
        }
        const ArbVariable* v = symbol->variable;
        if (v && (v->countWord & kArbArrayFlag) && !(v->countWord & kArbRelativeArray)) {
            if (!v->registers || offset >= arbCountParamRegisters(ctx, v)) return -1;
            return v->registers[offset];
        }
    }
    return int32_t(symbol->reg + offset);
}
