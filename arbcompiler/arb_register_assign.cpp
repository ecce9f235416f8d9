#include "arbcompiler/arb_register_assign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_legalize.h"
#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

namespace {

struct SlotWord {
    uint32_t usage;
    uint32_t index;
};

// Vertex attribute slots and their input declarations.
constexpr SlotWord kVertexSlots[32] = {
    {0, 0}, {1, 0}, {3, 0},  {10, 0}, {10, 1}, {11, 0}, {11, 1}, {11, 2},  // position .. fog
    {5, 0}, {5, 1}, {5, 2},  {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},   // texture coordinates
    {0, 0}, {2, 1}, {2, 2},  {2, 3},  {2, 4},  {2, 5},  {2, 6},  {2, 7},   // generic attributes
    {2, 8}, {2, 9}, {2, 10}, {2, 11}, {2, 12}, {2, 13}, {2, 14}, {2, 15},
};
constexpr uint32_t kVertexWeightSlot = 1;
constexpr SlotWord kGenericWeight = {2, 1};

// Fragment attribute slots.
constexpr SlotWord kFragmentSlots[12] = {
    {0, 0}, {10, 0}, {10, 1}, {11, 0}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7},
};

struct OutputSlot {
    uint32_t type;
    uint32_t reg;
};
// Vertex result slots: position, four colours, fog, point size, texture coordinates.
constexpr OutputSlot kVertexOutputs[15] = {
    {sm2::kRastOut, 0},     {sm2::kAttrOut, 0},     {sm2::kAttrOut, 1},     {sm2::kAttrOut, 2},
    {sm2::kAttrOut, 3},     {sm2::kFogOut, 0},      {sm2::kRastOut, 2},     {sm2::kTexCoordOut, 0},
    {sm2::kTexCoordOut, 1}, {sm2::kTexCoordOut, 2}, {sm2::kTexCoordOut, 3}, {sm2::kTexCoordOut, 4},
    {sm2::kTexCoordOut, 5}, {sm2::kTexCoordOut, 6}, {sm2::kTexCoordOut, 7},
};

// Fixed constants of every fragment program, and c0 of every vertex program.
constexpr float kConstZero[4] = {0.0f, -1.0f, 1.0f, 0.5f};
constexpr float kConstPi[4] = {3.14159274f, 0.5f, 6.28318548f, 0.159154937f};

bool appendLiteral(ArbParseContext* ctx, ArbBindingElement* constant) {
    auto** slot = arbPoolNew<ArbBindingElement*>(ctx, kPoolLiterals);
    if (!slot) return false;
    *slot = constant;
    ctx->info->literalCount += 1;
    return true;
}

ArbBindingElement** literals(ArbParseContext* ctx) {
    return reinterpret_cast<ArbBindingElement**>(arbPoolInfo(ctx, 1, kPoolLiterals));
}

ArbParamBinding* bindings(ArbParseContext* ctx) {
    return reinterpret_cast<ArbParamBinding*>(arbPoolInfo(ctx, 1, kPoolParamBindings));
}

uint32_t argumentValue(uint32_t argument) { return argument >> 8 & 0xFF; }

uint32_t selectorOf(ArbParseContext* ctx, const ArbSymbol* s, ArbParamBinding* entry) {
    if (!s->elements || !arbBuildSelector(ctx, s->elements->items, entry)) return 0;
    return entry->selector;
}

// ---- fragment programs ----

bool newFragmentLiteral(ArbParseContext* ctx, const float* values) {
    ArbBindingElement* c = arbNewConstantRecord(ctx);
    if (!c) return false;
    std::memcpy(c->values, values, sizeof(c->values));
    c->reg = ctx->info->constRegisters++;
    c->registerCount = 1;
    return appendLiteral(ctx, c);
}

void assignTemp(ArbParseContext* ctx, ArbSymbol* s) {
    if (!s->usage || s->usage[0].useCount == 0) return;
    s->count = 1;
    if (std::strcmp(s->name, "NE") == 0 || std::strcmp(s->name, "EQ") == 0) {
        s->registerType = int32_t(sm2::kPredicate);
        s->reg = s->name[0] == 'N' ? 0 : 1;
        return;
    }
    s->reg = ctx->info->temporaries++;
    s->registerType = int32_t(sm2::kTemp);
}

void assignOutput(ArbParseContext* ctx, ArbSymbol* s) {
    ArbParamBinding entry;
    uint32_t selector = selectorOf(ctx, s, &entry);
    if (selector == 0x15) {
        s->registerType = int32_t(sm2::kColorOut);
        s->reg = argumentValue(entry.arguments[0]);
    } else if (selector == 0xD5) {
        s->registerType = int32_t(sm2::kDepthOut);
    }
}

void assignAttrib(ArbParseContext* ctx, ArbSymbol* s) {
    ArbParamBinding entry;
    switch (selectorOf(ctx, s, &entry)) {
    case 0x43:
        s->registerType = int32_t(sm2::kMiscIn);
        s->reg = 0;
        s->inputSlot = 0;
        break;
    case 0x23: {
        uint32_t set = argumentValue(entry.arguments[0]) & 7;
        s->registerType = int32_t(sm2::kTexCoordIn);
        s->reg = set;
        s->inputSlot = set + 4;
        ctx->info->texCoordSetMask |= 1u << set;
        break;
    }
    case 0x33:
        s->registerType = int32_t(sm2::kFogIn);
        s->reg = 0;
        s->inputSlot = 3;
        break;
    case 0x1013:
        s->registerType = int32_t(sm2::kInput);
        s->reg = 0;
        s->inputSlot = 1;
        break;
    case 0x2013:
        s->registerType = int32_t(sm2::kInput);
        s->reg = 1;
        s->inputSlot = 2;
        break;
    default: break;
    }
}

bool sameBinding(const ArbParamBinding& a, const ArbParamBinding& b) {
    return a.selector == b.selector && std::memcmp(a.arguments, b.arguments, sizeof(a.arguments)) == 0;
}

}  // namespace

bool arbAssignParamRegisters(ArbParseContext* ctx, ArbSymbol* symbol) {
    uint32_t p = 0;
    for (ArbBindingElement* e = symbol->elements; e; e = e->next) {
        if (!symbol->usage || p >= symbol->count || symbol->usage[p].useCount == 0) {
            p += 1;
            continue;
        }
        if (e->stateFlag) {
            ArbParamBinding wanted;
            if (!arbBuildSelector(ctx, e->items, &wanted)) return false;
            ArbParamBinding* all = bindings(ctx);
            ArbParamBinding* found = nullptr;
            for (uint32_t i = 0; i < ctx->info->bindingCount && !found; ++i)
                if (sameBinding(all[i], wanted)) found = &all[i];
            if (!found) {
                if (ctx->info->bindingCount >= kArbMaxBindingEntries) {
                    // The GL driver has room for no more entries.
                    ctx->parser->errorIndex = kArbErrTooManyConsts;
                    return false;
                }
                found = arbNewParamBinding(ctx);
                if (!found) return false;
                uint16_t first = found->firstRegister;
                arbBuildSelector(ctx, e->items, found);
                found->firstRegister = first;
                if (found->registerCount == 0) found->registerCount = 1;
            }
            e->reg = found->firstRegister;
            e->registerCount = found->registerCount;
        } else {
            ArbBindingElement** lit = literals(ctx);
            ArbBindingElement* same = nullptr;
            for (uint32_t i = 0; i < ctx->info->literalCount && !same; ++i)
                if (std::memcmp(lit[i]->values, e->values, sizeof(e->values)) == 0) same = lit[i];
            if (same) {
                e->reg = same->reg;
            } else {
                e->reg = ctx->info->constRegisters++;
                if (!appendLiteral(ctx, e)) return false;
            }
            e->registerCount = 1;
        }
        p += e->registerCount ? e->registerCount : 1;
        if (p - 1 < symbol->count) symbol->usage[p - 1].reg = e->reg;
    }
    symbol->reg = symbol->elements ? symbol->elements->reg : 0;
    return true;
}

bool arbAssignFragmentResources(ArbParseContext* ctx) {
    if (!newFragmentLiteral(ctx, kConstZero) || !newFragmentLiteral(ctx, kConstPi)) return false;
    for (ArbSymbol* s = ctx->symbols->first; s; s = s->next) {
        s->registerType = -1;
        switch (s->kind) {
        case kArbTemp: assignTemp(ctx, s); break;
        case kArbAddress: s->registerType = int32_t(sm2::kAddress); break;
        case kArbSamplerKind: s->registerType = int32_t(sm2::kSampler); break;
        case kArbOutput: assignOutput(ctx, s); break;
        case kArbAttrib: assignAttrib(ctx, s); break;
        case kArbParam:
            if (!arbAssignParamRegisters(ctx, s)) return false;
            s->registerType = int32_t(sm2::kConst);
            break;
        default: break;
        }
    }
    return true;
}

bool arbDeclareInput(ArbParseContext* ctx, uint32_t slot) {
    SlotWord w{};
    if (ctx->target == kArbVertexTarget) {
        if (slot >= 32) return false;
        w = slot == kVertexWeightSlot && (ctx->options & 1) ? kGenericWeight : kVertexSlots[slot];
    } else {
        if (slot >= 12) return false;
        w = kFragmentSlots[slot];
    }
    auto* word = arbPoolNew<uint32_t>(ctx, kPoolInputDecls);
    if (!word) return false;
    *word = sm2::usageWord(w.usage, w.index);
    ctx->info->lastInput = word;
    ctx->info->inputCount += 1;
    return true;
}

void arbCollectTexCoordOutMasks(ArbParseContext* ctx) {
    uint32_t* masks = ctx->info->texCoordOutMasks;
    for (ArbInstruction* i = ctx->instructions->first; i; i = i->next) {
        if (!i->dest) continue;
        ArbSymbol* s = arbResolveAlias(i->dest->symbol);
        if (s && s->registerType == int32_t(sm2::kTexCoordOut) && s->reg < 16) masks[s->reg] |= i->dest->mask;
    }
}

// ---- vertex programs ----

namespace {

struct VertexEntry {
    ArbStateRecord* record;
    uint32_t element;
    uint32_t reg;
    int32_t fixed;    // -1 when the entry floats
    uint32_t merged;  // index of the entry this one was merged into, or itself
};

struct VertexTables {
    VertexEntry* entries = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    int32_t slots[143] = {};  // attribute slots: 0 unused, -1 used, then the input register
    uint32_t nextFixed = 0;
    ~VertexTables() { arbFreeMem(entries); }
};

bool addEntry(VertexTables& t, ArbStateRecord* record, uint32_t element, bool fixed) {
    if (t.count == t.capacity) {
        void* p = t.entries;
        if (arbGrowArray(&p, &t.capacity, 32, sizeof(VertexEntry)) != 0) return false;
        t.entries = static_cast<VertexEntry*>(p);
    }
    VertexEntry& e = t.entries[t.count];
    e.record = record;
    e.element = element;
    e.fixed = fixed ? int32_t(t.nextFixed) : -1;
    e.reg = fixed ? t.nextFixed++ : 0;
    e.merged = t.count;
    t.count += 1;
    return true;
}

bool isLiteral(const ArbStateRecord* r) { return arbStateKind(r->first) == 0; }

}  // namespace

int arbOrderLiterals(const float* a, const float* b) {
    for (int i = 0; i < 4; ++i) {
        const bool nanA = std::isnan(a[i]), nanB = std::isnan(b[i]);
        if (nanA != nanB) return nanA ? 1 : -1;
        if (nanA) {
            uint32_t x, y;
            std::memcpy(&x, &a[i], 4);
            std::memcpy(&y, &b[i], 4);
            if (x != y) return x < y ? -1 : 1;
            continue;
        }
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}

bool arbLiteralsEqual(const float* a, const float* b) {
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

namespace {

int arbCompareBindings(const VertexEntry& a, const VertexEntry& b) {
    bool la = isLiteral(a.record), lb = isLiteral(b.record);
    if (la != lb) return la ? -1 : 1;
    if (la) {
        if (const int order = arbOrderLiterals(a.record->values, b.record->values)) return order;
        // Equal in order but not equal values: a NaN, which equals nothing,
        // not even another NaN of the same bits. Two such entries stay apart
        // in a fixed order.
        if (&a == &b || arbLiteralsEqual(a.record->values, b.record->values)) return 0;
        return &a < &b ? -1 : 1;
    }
    if (a.record->first != b.record->first) return a.record->first < b.record->first ? -1 : 1;
    if (a.record->stateIndex != b.record->stateIndex) return a.record->stateIndex < b.record->stateIndex ? -1 : 1;
    if (a.element != b.element) return a.element < b.element ? -1 : 1;
    return 0;
}

// Whether a relatively addressed array already binds this parameter.
bool boundRelatively(const VertexTables& t, ArbStateRecord* record, uint32_t element) {
    VertexEntry candidate{};
    candidate.record = record;
    candidate.element = element;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.entries[i].fixed >= 0 && !isLiteral(t.entries[i].record) &&
            arbCompareBindings(t.entries[i], candidate) == 0)
            return true;
    return false;
}

bool collectParam(ArbParseContext* ctx, VertexTables& t, ArbVariable* v) {
    uint32_t n = v->countWord & kArbCountMask;
    bool relative = v->countWord & kArbRelativeArray;
    if (!arbEnsureVariableRegisters(ctx, v)) return false;
    uint32_t registers = arbCountParamRegisters(ctx, v);
    ArbStateRecord* r = arbStateRecordAt(ctx, v->index);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n && r; ++i, r = r->next) {
        bool rows = !isLiteral(r) && r->rowSlot && r->firstRow < r->lastRow;
        uint32_t first = rows ? r->firstRow : (!isLiteral(r) && r->rowSlot ? r->firstRow : 0);
        uint32_t last = rows ? r->lastRow : first;
        for (uint32_t element = first; element <= last && k < registers; ++element, ++k) {
            if (!relative && v->registers[k] == 0) {
                v->registers[k] = -1;
                continue;
            }
            // The driver loads each parameter into one register: a
            // parameter bound twice in relatively addressed arrays would
            // leave one of its registers never loaded, so such a program
            // is refused.
            if (relative && !isLiteral(r) && boundRelatively(t, r, element)) {
                ctx->parser->errorIndex = kArbErrUnsupported;
                return false;
            }
            v->registers[k] = int32_t(t.count);
            if (!addEntry(t, r, element, relative)) return false;
        }
    }
    return true;
}

bool collectVertexBindings(ArbParseContext* ctx, VertexTables& t) {
    ArbStateRecord* zero = arbNewStateRecord(ctx);
    if (!zero) return false;
    std::memcpy(zero->values, kConstZero, sizeof(kConstZero));
    if (!addEntry(t, zero, 0, true)) return false;
    for (ArbSymbol* s = ctx->symbols->first; s; s = s->next) {
        ArbVariable* v = s->variable;
        if (s->kind == kArbAlias || !v) continue;
        if (v->kind == kArbParam) {
            if (!collectParam(ctx, t, v)) return false;
        } else if (v->kind == kArbAttrib && v->index < 143) {
            if ((v->countWord & kArbRelativeArray) || (v->registers && v->registers[0] != 0)) t.slots[v->index] = -1;
        }
    }
    return true;
}

bool newVertexLiteral(ArbParseContext* ctx, const VertexEntry& e) {
    ArbBindingElement* c = arbNewConstantRecord(ctx);
    if (!c) return false;
    std::memcpy(c->values, e.record->values, sizeof(c->values));
    c->reg = e.reg;
    c->registerCount = 1;
    return appendLiteral(ctx, c);
}

bool newVertexBinding(ArbParseContext* ctx, const VertexEntry& first, uint32_t lastElement) {
    if (ctx->info->bindingCount >= kArbMaxBindingEntries) {
        ctx->parser->errorIndex = kArbErrTooManyConsts;
        return false;
    }
    ArbParamBinding* b = arbNewParamBinding(ctx);
    if (!b) return false;
    const ArbStateRecord* r = first.record;
    b->firstRegister = uint16_t(first.reg);
    b->registerCount = 1;
    b->selector = r->first;
    if (r->indexSlot >= 1 && r->indexSlot <= 4) b->arguments[r->indexSlot - 1] = arbArgumentWord(1, r->stateIndex);
    if (r->rowSlot >= 1 && r->rowSlot <= 4) {
        if (lastElement > first.element) {
            b->arguments[r->rowSlot - 1] = arbArgumentWord(2, 0, first.element, lastElement);
            b->registerCount = uint16_t(lastElement - first.element + 1);
        } else {
            b->arguments[r->rowSlot - 1] = arbArgumentWord(1, first.element);
        }
    }
    return true;
}

bool emitVertexBindings(ArbParseContext* ctx, VertexTables& t) {
    uint32_t fixedCount = t.nextFixed;
    // Floating entries equal to a fixed one share its register.
    uint32_t* floating = nullptr;
    void* mem = nullptr;
    if (t.count && arbAllocMem(t.count * sizeof(uint32_t), kArbMemTag, &mem) != 0) return false;
    floating = static_cast<uint32_t*>(mem);
    uint32_t nFloating = 0;
    for (uint32_t i = 0; i < t.count; ++i) {
        VertexEntry& e = t.entries[i];
        if (e.fixed >= 0) continue;
        for (uint32_t j = 0; j < t.count; ++j) {
            if (t.entries[j].fixed >= 0 && arbCompareBindings(e, t.entries[j]) == 0) {
                e.reg = t.entries[j].reg;
                e.merged = j;
                break;
            }
        }
        if (e.merged == i) floating[nFloating++] = i;
    }
    std::stable_sort(floating, floating + nFloating,
                     [&](uint32_t a, uint32_t b) { return arbCompareBindings(t.entries[a], t.entries[b]) < 0; });
    uint32_t next = fixedCount;
    for (uint32_t k = 0; k < nFloating; ++k) {
        VertexEntry& e = t.entries[floating[k]];
        if (k > 0 && arbCompareBindings(e, t.entries[floating[k - 1]]) == 0) {
            e.reg = t.entries[floating[k - 1]].reg;
            e.merged = t.entries[floating[k - 1]].merged;
        } else {
            e.reg = next++;
        }
    }
    // Tables in register order: every register's representative entry.
    uint32_t registers = next;
    void* byRegMem = nullptr;
    bool ok = registers == 0 || arbAllocMem(registers * sizeof(int32_t), kArbMemTag, &byRegMem) == 0;
    auto* byReg = static_cast<int32_t*>(byRegMem);
    if (ok) {
        for (uint32_t r = 0; r < registers; ++r) byReg[r] = -1;
        for (uint32_t i = 0; i < t.count; ++i)
            if (t.entries[i].merged == i && t.entries[i].reg < registers && byReg[t.entries[i].reg] < 0)
                byReg[t.entries[i].reg] = int32_t(i);
        for (uint32_t r = 0; r < registers && ok;) {
            if (byReg[r] < 0) {
                ++r;
                continue;
            }
            const VertexEntry& e = t.entries[byReg[r]];
            if (isLiteral(e.record)) {
                ok = newVertexLiteral(ctx, e);
                ++r;
                continue;
            }
            // A run of rows or parameters of one state becomes one entry.
            uint32_t last = e.element, end = r + 1;
            while (end < registers && byReg[end] >= 0) {
                const VertexEntry& n = t.entries[byReg[end]];
                if (isLiteral(n.record) || n.record->first != e.record->first ||
                    n.record->stateIndex != e.record->stateIndex || n.element != last + 1)
                    break;
                last = n.element;
                ++end;
            }
            ok = newVertexBinding(ctx, e, last);
            r = end;
        }
    }
    ctx->info->constRegisters = registers;
    arbFreeMem(byRegMem);
    arbFreeMem(floating);
    return ok;
}

bool isUsed(const ArbVariable* v) {
    return (v->countWord & kArbRelativeArray) || (v->registers && v->registers[0] != 0);
}

int32_t assignVariableRegister(ArbParseContext* ctx, VertexTables& t, ArbVariable* v) {
    if (v->kind == kArbParam) {
        if (!v->registers) return -1;
        uint32_t n = arbCountParamRegisters(ctx, v);
        for (uint32_t k = 0; k < n; ++k)
            if (v->registers[k] >= 0 && uint32_t(v->registers[k]) < t.count)
                v->registers[k] = int32_t(t.entries[v->registers[k]].reg);
        return v->registers[0];
    }
    if (!isUsed(v)) return -1;
    int32_t reg = -1;
    switch (v->kind) {
    case kArbAttrib: reg = v->index < 143 ? t.slots[v->index] : -1; break;
    case kArbTemp: reg = int32_t(ctx->info->temporaries++); break;
    case kArbOutput: reg = v->index < 15 ? int32_t(kVertexOutputs[v->index].reg) : -1; break;
    case kArbAddress: reg = int32_t(ctx->info->addressRegisters++); break;
    default: break;
    }
    if (v->registers) v->registers[0] = reg;
    return reg;
}

int32_t variableRegisterType(const ArbVariable* v) {
    switch (v->kind) {
    case kArbTemp: return int32_t(sm2::kTemp);
    case kArbAttrib: return int32_t(sm2::kInput);
    case kArbParam: return int32_t(sm2::kConst);
    case kArbAddress: return int32_t(sm2::kAddress);
    case kArbOutput: return v->index < 15 ? int32_t(kVertexOutputs[v->index].type) : 0x7FFFFFFF;
    default: return 0x7FFFFFFF;
    }
}

}  // namespace

bool arbAssignVertexResources(ArbParseContext* ctx) {
    VertexTables t;
    if (!collectVertexBindings(ctx, t) || !emitVertexBindings(ctx, t)) return false;
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < 143; ++slot) {
        if (t.slots[slot] != -1) continue;
        t.slots[slot] = int32_t(next++);
        if (!arbDeclareInput(ctx, slot)) return false;
    }
    for (ArbSymbol* s = ctx->symbols->first; s; s = s->next) {
        if (s->kind == kArbAlias || !s->variable) continue;
        // A variable shared by several symbols keeps the register it got first.
        s->reg = uint32_t(assignVariableRegister(ctx, t, s->variable));
        s->registerType = variableRegisterType(s->variable);
        if (std::strcmp(s->name, "GT") == 0 || std::strcmp(s->name, "LE") == 0) {
            s->registerType = int32_t(sm2::kPredicate);
            s->count = 1;
            s->reg = s->name[0] == 'G' ? 0 : 1;
        }
    }
    return arbSplitVertexSources(ctx);
}

bool arbAssignResources(ArbParseContext* ctx) {
    return ctx->target == kArbVertexTarget ? arbAssignVertexResources(ctx) : arbAssignFragmentResources(ctx);
}

namespace {

struct TextureForm {
    uint32_t samplerDecl;
    uint32_t coordMask;
};
// Sampler declaration and coordinate mask by texture target 1..8.
constexpr TextureForm kTextureForms[9] = {
    {0, 0},          {0x88000000, 3}, {0x90000000, 3}, {0xA0000000, 7}, {0x98000000, 7},
    {0xA8000000, 3}, {0xB0000000, 3}, {0xB8000000, 3}, {0xC0000000, 3},
};

bool appendTextureInstruction(ArbParseContext* ctx, ArbInstruction* in) {
    auto** slot = arbPoolNew<ArbInstruction*>(ctx, kPoolTextureInstructions);
    if (!slot) return false;
    *slot = in;
    ctx->instructions->textureCount += 1;
    return true;
}

uint32_t texturePass(ArbParseContext* ctx) {
    uint32_t declaredSlots = 0;
    // Declares the fragment inputs an instruction reads, each once.
    const auto declareInputs = [&](const ArbInstruction* in) {
        for (uint32_t k = 0; k < in->sourceCount; ++k) {
            ArbSymbol* s = in->sources[k] ? arbResolveAlias(in->sources[k]->symbol) : nullptr;
            if (!s || s->kind != kArbAttrib || s->registerType < 0 || s->inputSlot >= 12) continue;
            if (declaredSlots & 1u << s->inputSlot) continue;
            declaredSlots |= 1u << s->inputSlot;
            if (!arbDeclareInput(ctx, s->inputSlot)) return false;
        }
        return true;
    };
    // The fixed constant (0, -1, 1, 0.5) is the program's first literal.
    const uint32_t zeroRegister = ctx->info->literalCount ? literals(ctx)[0]->reg : 0;
    const ArbSymbol* option = arbLookupSymbol(ctx, "ARB_fragment_coord_pixel_center_integer");
    const bool integerCentres = option && option->kind == kArbOption;
    for (ArbInstruction* in = ctx->instructions->first; in; in = in->next) {
        ArbInstruction* fogMoves[2];
        if (!arbExpandFogSources(ctx, in, zeroRegister, fogMoves)) return 1;
        for (const ArbInstruction* m : fogMoves)
            if (m && !declareInputs(m)) return 1;
        ArbInstruction* positionMoves[2] = {nullptr, nullptr};
        if (integerCentres && !arbCentrePositionSources(ctx, in, zeroRegister, positionMoves)) return 1;
        for (const ArbInstruction* m : positionMoves)
            if (m && !declareInputs(m)) return 1;
        if (in->opcode == sm2::kTexKill) {
            // The kill's source moves into a temporary just before it, past
            // this walk: the move is listed and the inputs it reads are
            // declared here (the move leaves the kill without sources).
            if (!in->sourceCount) continue;
            ArbInstruction* mov = arbMoveKillSourceToTemp(ctx, in);
            if (!mov || !appendTextureInstruction(ctx, mov) || !declareInputs(mov)) return 1;
            continue;
        }
        if (in->opcode == sm2::kTex) {
            uint32_t t = in->textureTarget;
            if (t < 1 || t > 8) return 4;
            in->samplerDecl = kTextureForms[t].samplerDecl;
            in->coordMask = (in->control & 1) ? 7 : kTextureForms[t].coordMask;
            if (t >= kArbTexShadow1D && !arbAddShadowOperands(ctx, in)) return 1;
            if (!appendTextureInstruction(ctx, in)) return 1;
            // A coordinate the sampler cannot read where it is moves into a
            // temporary before the sample, past this walk: the input it
            // reads (the fragment position, a colour) is declared here.
            ArbSymbol* coord = in->sources[0] ? arbResolveAlias(in->sources[0]->symbol) : nullptr;
            if (coord && coord->registerType != int32_t(sm2::kTexCoordIn) &&
                coord->registerType != int32_t(sm2::kTemp) && (!declareInputs(in) || !arbMoveCoordinateToTemp(ctx, in)))
                return 1;
            uint32_t u = in->textureUnit & 0xF;
            ctx->info->firstSampler[u] = arbSamplerWord(t, u);
        } else {
            for (uint32_t k = 0; k < in->sourceCount; ++k) {
                ArbSymbol* s = in->sources[k] ? arbResolveAlias(in->sources[k]->symbol) : nullptr;
                if (s && s->registerType == int32_t(sm2::kTexCoordIn)) {
                    if (!appendTextureInstruction(ctx, in)) return 1;
                    break;
                }
            }
        }
        if (!declareInputs(in)) return 1;
    }
    if (ctx->instructions->textureCount)
        ctx->instructions->textureList =
            reinterpret_cast<ArbInstruction**>(arbPoolInfo(ctx, 1, kPoolTextureInstructions));
    return 0;
}

uint32_t bindingRegisters(ArbParseContext* ctx) {
    uint32_t n = 0;
    const ArbParamBinding* all = bindings(ctx);
    for (uint32_t i = 0; i < ctx->info->bindingCount; ++i) n += all[i].registerCount;
    return n;
}

}  // namespace

uint32_t arbFinishProgram(ArbParseContext* ctx) {
    if (!arbAssignResources(ctx)) return 1;
    ArbProgramInfo* info = ctx->info;
    bool vertex = ctx->target == kArbVertexTarget;
    uint32_t constants = vertex ? bindingRegisters(ctx) : bindingRegisters(ctx) + info->literalCount;
    if (constants > kArbMaxConstRegisters) {
        ctx->parser->errorIndex = kArbErrTooManyConsts;
        return 1;
    }
    if (info->temporaries > kArbMaxTemporaries) {
        ctx->parser->errorIndex = kArbErrTooManyTemps;
        return 1;
    }
    if (info->addressRegisters > kArbMaxAddressRegisters) {
        ctx->parser->errorIndex = kArbErrTooManyAddress;
        return 1;
    }
    if (vertex) {
        arbCollectTexCoordOutMasks(ctx);
        return 0;
    }
    return texturePass(ctx);
}
