#include "arbcompiler/arb_symbols.h"

#include <cstdio>
#include <cstring>

#include "arbcompiler/arb_hash.h"
#include "arbcompiler/arb_pools.h"

// ---- symbols ----

char* arbCopyText(ArbParseContext* ctx, const char* text, size_t length) {
    char* copy = arbPoolArray<char>(ctx, kPoolChars, length);
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

ArbSymbol* arbNewSymbol(ArbParseContext* ctx, const char* name) {
    auto* symbol = arbPoolNew<ArbSymbol>(ctx, kPoolSymbols);
    if (!symbol) return nullptr;
    symbol->name = arbCopyText(ctx, name, std::strlen(name));
    return symbol->name ? symbol : nullptr;
}

ArbSymbol* arbDeclareSymbol(ArbParseContext* ctx, const char* name) {
    ArbSymbol* symbol = arbNewSymbol(ctx, name);
    if (!symbol) return nullptr;
    ArbSymbolTable* table = ctx->symbols;
    if (*arbHashSet(table->hash, symbol->name, symbol)) return nullptr;
    symbol->previous = table->last;
    if (table->last) {
        table->last->next = symbol;
    } else {
        table->first = symbol;
    }
    table->last = symbol;
    table->current = symbol;
    return symbol;
}

ArbSymbol* arbLookupSymbol(ArbParseContext* ctx, const char* name) {
    return static_cast<ArbSymbol*>(arbHashFind(ctx->symbols->hash, name));
}

ArbSymbol* arbFindOrDeclareSymbol(ArbParseContext* ctx, const char* name) {
    ArbSymbol* symbol = arbLookupSymbol(ctx, name);
    return symbol ? symbol : arbDeclareSymbol(ctx, name);
}

ArbSymbol* arbResolveAlias(ArbSymbol* symbol) {
    // Chains are short; the bound keeps a cyclic chain from looping.
    for (int n = 0; symbol && symbol->kind == kArbAlias && symbol->aliasTarget && n < 1 << 16; ++n)
        symbol = symbol->aliasTarget;
    return symbol;
}

bool arbSetSymbolKind(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t kind) {
    symbol->kind = kind;
    if (ctx->target == kArbFragmentTarget && (kind == kArbTemp || kind == kArbSamplerKind) && !symbol->usage) {
        symbol->usage = arbPoolArray<ArbUsagePair>(ctx, kPoolUsage, 1);
        if (!symbol->usage) return false;
    }
    return true;
}

bool arbSetSymbolField(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t field, uintptr_t value) {
    switch (field) {
    case 1: return arbSetSymbolKind(ctx, symbol, uint32_t(value));
    case 2: symbol->registerType = int32_t(value); break;
    case 3: symbol->reg = uint32_t(value); break;
    case 4: symbol->elements = reinterpret_cast<ArbBindingElement*>(value); break;
    case 5: symbol->count = uint32_t(value); break;
    case 6: symbol->aliasTarget = reinterpret_cast<ArbSymbol*>(value); break;
    case 7: symbol->variable = reinterpret_cast<ArbVariable*>(value); break;
    case 8:
        if (symbol->usage && value < (symbol->count ? symbol->count : 1)) symbol->usage[value].useCount += 1;
        break;
    default: break;
    }
    return true;
}

intptr_t arbGetSymbolField(ArbParseContext*, ArbSymbol* symbol, uint32_t field) {
    switch (field) {
    case 1: return symbol->kind;
    case 2: return symbol->registerType;
    case 3: return symbol->reg;
    case 4: return reinterpret_cast<intptr_t>(symbol->elements);
    case 5: return symbol->count;
    case 6: return reinterpret_cast<intptr_t>(symbol->aliasTarget);
    case 7: return reinterpret_cast<intptr_t>(symbol->variable);
    default: return -1;
    }
}

// ---- bindings ----

ArbBindingElement* arbNewBindingElement(ArbParseContext* ctx, ArbBindingElement* next) {
    auto* element = arbPoolNew<ArbBindingElement>(ctx, kPoolBindingElements);
    if (element) element->next = next;
    return element;
}

ArbBindingElement* arbNewConstantRecord(ArbParseContext* ctx) { return arbNewBindingElement(ctx, nullptr); }

void arbSetConstantField(ArbParseContext*, ArbBindingElement* element, uint32_t field, uintptr_t value) {
    if (field <= 3) {
        uint32_t bits = uint32_t(value);
        std::memcpy(&element->values[field], &bits, 4);
        return;
    }
    switch (field) {
    case 4: element->stateFlag = uint32_t(value); break;
    case 5: element->reg = uint32_t(value); break;
    case 6: element->registerCount = uint32_t(value); break;
    case 7: element->owner = reinterpret_cast<ArbSymbol*>(value); break;
    default: break;
    }
}

ArbSelectorItem* arbNewSelectorItem(ArbParseContext* ctx, uint32_t code, ArbSelectorItem* next) {
    auto* item = arbPoolNew<ArbSelectorItem>(ctx, kPoolSelectorItems);
    if (!item) return nullptr;
    item->code = code;
    item->next = next;
    return item;
}

void arbSetSelectorItem(ArbParseContext*, ArbSelectorItem* item, uint32_t field, const void* value) {
    if (field == 1) {
        std::memcpy(&item->code, value, 2 * sizeof(uint32_t));
    } else if (field == 2) {
        std::memcpy(&item->argument, value, sizeof(uint32_t));
    }
}

uint32_t arbSetArgumentByte(ArbParseContext*, uint32_t word, uint32_t byte, uint32_t value) {
    if (byte == 0) return value & 0xFF;
    if (byte > 3) return word;
    uint32_t shift = byte * 8;
    return (word & ~(0xFFu << shift)) | (value & 0xFF) << shift;
}

namespace {

uint32_t argKind(uint32_t a) { return a & 0xFF; }
uint32_t argLow(uint32_t a) { return a >> 16 & 0xFF; }
uint32_t argHigh(uint32_t a) { return a >> 24 & 0xFF; }

ArbSelectorItem* copyItems(ArbParseContext* ctx, const ArbSelectorItem* items, const ArbSelectorItem* ranged,
                           uint32_t argument) {
    ArbSelectorItem* head = nullptr;
    ArbSelectorItem** link = &head;
    for (const ArbSelectorItem* i = items; i; i = i->next) {
        ArbSelectorItem* copy = arbNewSelectorItem(ctx, i->code, nullptr);
        if (!copy) return nullptr;
        copy->argument = i == ranged ? argument : i->argument;
        *link = copy;
        link = &copy->next;
    }
    return head;
}

}  // namespace

ArbSelectorItem* arbExpandRange(ArbParseContext* ctx, ArbBindingElement* element, ArbSelectorItem* items) {
    element->items = items;
    element->stateFlag = 1;
    ArbSelectorItem* ranged = items;
    while (ranged && argKind(ranged->argument) != 2) ranged = ranged->next;
    if (!ranged) return items;
    uint32_t low = argLow(ranged->argument), high = argHigh(ranged->argument);
    if (high <= low) return items;
    ArbBindingElement* previous = element;
    ArbBindingElement* after = element->next;
    for (uint32_t index = low + 1; index <= high; ++index) {
        ArbBindingElement* e = arbNewBindingElement(ctx, after);
        if (!e) return nullptr;
        e->stateFlag = 1;
        e->items = copyItems(ctx, items, ranged, arbArgumentWord(1, index));
        if (!e->items) return nullptr;
        previous->next = e;
        previous = e;
    }
    ranged->argument = arbArgumentWord(1, low);
    return items;
}

bool arbAttachBindings(ArbParseContext* ctx, ArbSymbol* symbol, ArbBindingElement* elements) {
    symbol->elements = elements;
    uint32_t count = 0;
    for (ArbBindingElement* e = elements; e; e = e->next) {
        e->owner = symbol;
        ++count;
    }
    symbol->count = count;
    symbol->usage = arbPoolArray<ArbUsagePair>(ctx, kPoolUsage, count ? count : 1);
    return symbol->usage != nullptr;
}

void arbSetSelectorField(ArbParseContext* ctx, ArbParamBinding* entry, uint32_t fieldAndCode, uint32_t argument) {
    uint32_t field = fieldAndCode & 0xFFFF, code = fieldAndCode >> 16;
    switch (field) {
    case 1: entry->selector = (entry->selector & ~0xFu) | (code & 0xF); return;
    case 2:
    case 3:
    case 4: {
        uint32_t shift = 4 + (field - 2) * 8;
        entry->selector = (entry->selector & ~(0xFFu << shift)) | (code & 0xFF) << shift;
        break;
    }
    case 5: entry->selector = (entry->selector & 0x0FFFFFFFu) | (code & 0xF) << 28; break;
    case 6:
        if (code >= 1 && code <= 4) entry->arguments[code - 1] = argument;
        return;
    case 7: entry->firstRegister = uint16_t(argument); return;
    default: return;
    }
    entry->arguments[field - 2] = argument;
    if (argKind(argument) == 2 && argHigh(argument) >= argLow(argument)) {
        uint32_t count = argHigh(argument) - argLow(argument) + 1;
        entry->registerCount = uint16_t(count);
        ctx->info->constRegisters += count - 1;
    }
}

uint32_t arbBuildSelector(ArbParseContext* ctx, const ArbSelectorItem* items, ArbParamBinding* entry) {
    uint32_t n = 0;
    for (const ArbSelectorItem* i = items; i; i = i->next) ++n;
    if (n > 5) return 0;
    std::memset(entry, 0, sizeof(*entry));
    uint32_t field = 1;
    for (const ArbSelectorItem* i = items; i; i = i->next, ++field)
        arbSetSelectorField(ctx, entry, field | i->code << 16, field == 1 ? 0 : i->argument);
    return 1;
}

ArbParamBinding* arbNewParamBinding(ArbParseContext* ctx) {
    auto* entry = arbPoolNew<ArbParamBinding>(ctx, kPoolParamBindings);
    if (!entry) return nullptr;
    ArbProgramInfo* info = ctx->info;
    entry->firstRegister = uint16_t(info->constRegisters);
    entry->registerCount = 1;
    info->constRegisters += 1;
    info->lastBinding = entry;
    info->bindingCount += 1;
    return entry;
}

// ---- results of fragment programs ----

namespace {

int colorIndexOf(const ArbSelectorItem* items) {
    if (!items || !items->next) return -1;
    uint32_t index = items->next->argument >> 8 & 0xFF;
    return index < 8 ? int(index) : -1;
}

int registeredIndexOf(ArbParseContext* ctx, const ArbDestOperand* destination) {
    if (!destination || !destination->symbol) return -1;
    ArbSymbol* symbol = arbResolveAlias(destination->symbol);
    for (int i = 0; i < 8; ++i)
        if (ctx->info->registeredResults[i] && ctx->info->registeredResults[i] == symbol) return i;
    return -1;
}

}  // namespace

bool arbIsColorResult(ArbParseContext*, const ArbSelectorItem* items) {
    return items && items->code == 5 && items->next && items->next->code == 1;
}

ArbSymbol* arbDeclareResultSymbol(ArbParseContext* ctx, ArbSelectorItem* items) {
    int index = colorIndexOf(items);
    ArbSymbol* symbol = arbDeclareSymbol(ctx, "OUTPUT");
    if (!symbol || index < 0) return nullptr;
    symbol->kind = kArbOutput;
    ArbBindingElement* element = arbNewBindingElement(ctx, nullptr);
    if (!element || !arbExpandRange(ctx, element, items) || !arbAttachBindings(ctx, symbol, element)) return nullptr;
    symbol->count = 1;
    ctx->info->registeredResults[index] = symbol;
    return symbol;
}

ArbSymbol* arbFindResultSymbol(ArbParseContext* ctx, const ArbSelectorItem* items) {
    int index = colorIndexOf(items);
    return index < 0 ? nullptr : ctx->info->registeredResults[index];
}

uint32_t arbMarkResultFull(ArbParseContext* ctx, const ArbDestOperand* destination) {
    int i = registeredIndexOf(ctx, destination);
    if (i < 0) return 0;
    ctx->info->resultMasks[i] = 15;
    return 1;
}

uint32_t arbMergeResultMask(ArbParseContext* ctx, const ArbDestOperand* destination, uint32_t mask) {
    if (mask == 15) return 0;
    int i = registeredIndexOf(ctx, destination);
    if (i < 0) return 0;
    ctx->info->resultSymbols[i] = arbResolveAlias(destination->symbol);
    ctx->info->resultMasks[i] |= mask;
    return 1;
}

// ---- vertex variables and state records ----

ArbVariable* arbNewVariable(ArbParseContext* ctx, uint32_t kind, uint32_t index, uint32_t countWord) {
    auto* variable = arbPoolNew<ArbVariable>(ctx, kPoolVariables);
    if (!variable) return nullptr;
    variable->kind = kind;
    variable->index = index;
    variable->countWord = countWord;
    return variable;
}

uint32_t arbCountParamRegisters(ArbParseContext* ctx, const ArbVariable* variable) {
    uint32_t total = 0;
    uint32_t n = variable->countWord & kArbCountMask;
    ArbStateRecord* r = arbStateRecordAt(ctx, variable->index);
    for (uint32_t k = 0; k < n && r; ++k, r = r->next) {
        if (arbStateKind(r->first) != 0 && r->rowSlot && r->lastRow >= r->firstRow) {
            total += r->lastRow - r->firstRow + 1;
        } else {
            total += 1;
        }
    }
    return total;
}

bool arbAllocVariableRegisters(ArbParseContext* ctx, ArbVariable* variable) {
    uint32_t n = variable->kind == kArbParam ? arbCountParamRegisters(ctx, variable) : 1;
    variable->registers = arbPoolArray<int32_t>(ctx, kPoolVariableRegisters, n ? n : 1);
    return variable->registers != nullptr;
}

bool arbEnsureVariableRegisters(ArbParseContext* ctx, ArbVariable* variable) {
    return variable->registers || arbAllocVariableRegisters(ctx, variable);
}

ArbStateRecord* arbNewStateRecord(ArbParseContext* ctx) {
    auto* record = arbPoolNew<ArbStateRecord>(ctx, kPoolStateRecords);
    if (!record) return nullptr;
    ArbGrammarState* g = ctx->parser->grammar;
    record->ordinal = g->recordCount++;
    if (g->lastRecord) {
        g->lastRecord->next = record;
    } else {
        g->firstRecord = record;
    }
    g->lastRecord = record;
    g->currentRecord = record;
    return record;
}

uint32_t arbStateRecordIndex(ArbParseContext*, const ArbStateRecord* record) { return record->ordinal; }

ArbStateRecord* arbStateRecordAt(ArbParseContext* ctx, uint32_t index) {
    ArbStateRecord* r = ctx->parser->grammar->firstRecord;
    while (r && r->ordinal != index) r = r->next;
    return r;
}

char* arbVariableName(ArbParseContext*, const ArbVariable* variable, char* buffer) {
    char letter = 'n';
    switch (variable->kind) {
    case kArbAttrib: letter = 'v'; break;
    case kArbParam: letter = 'p'; break;
    case kArbTemp: letter = 't'; break;
    case kArbOutput: letter = 'r'; break;
    case kArbAddress: letter = 'a'; break;
    default: break;
    }
    std::snprintf(buffer, 10, "%08X%c", variable->index, letter);
    return buffer;
}

char* arbCopyTokenText(ArbParseContext* ctx, const char* text) {
    return arbCopyText(ctx, text, ctx->parser->grammar->tokenLength);
}

void arbResetGrammarState(ArbParseContext* ctx) {
    ArbGrammarState* g = ctx->parser->grammar;
    std::memset(g, 0, sizeof(*g));
    g->nextTemporary = 1;
    for (int32_t& t : g->reservedTemps) t = -1;
}
