#include "arbcompiler/arb_legalize.h"

#include <cstring>

#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

namespace {

constexpr uint32_t kTempRegisters = 32;

ArbSymbol* sourceSymbol(const ArbSourceOperand* src) { return src ? arbResolveAlias(src->symbol) : nullptr; }

bool isTempRegister(const ArbSymbol* s) { return s && s->registerType == int32_t(sm2::kTemp); }

// A fragment temporary of the compiler's own on a given register.
ArbSymbol* internalTemp(ArbParseContext* ctx, const char* prefix, uint32_t reg) {
    char name[32];
    size_t n = std::strlen(prefix);
    std::memcpy(name, prefix, n);
    name[n] = char('0' + reg);
    name[n + 1] = '\0';
    ArbSymbol* s = arbFindOrDeclareSymbol(ctx, name);
    if (!s || !arbSetSymbolKind(ctx, s, kArbTemp)) return nullptr;
    s->reg = reg;
    s->registerType = int32_t(sm2::kTemp);
    s->count = 1;
    return s;
}

ArbSourceOperand* sourceOn(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element, uint32_t swizzle,
                           uint32_t modifier = 0) {
    ArbSourceOperand* op = arbNewSourceOperand(ctx, symbol, element);
    if (op) {
        op->swizzle = swizzle;
        op->modifier = modifier;
    }
    return op;
}

ArbDestOperand* destOn(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t mask) {
    ArbDestOperand* op = arbNewDestOperand(ctx, symbol, 0);
    if (op) op->mask = mask;
    return op;
}

// MOV temporary (mask 15) from an existing source record, inserted before `at`.
ArbInstruction* insertMoveBefore(ArbParseContext* ctx, ArbInstruction* at, ArbSymbol* temp, ArbSourceOperand* from) {
    ArbInstruction* mov = arbInsertInstructionBefore(ctx, at->target, sm2::kMov, at);
    if (!mov) return nullptr;
    mov->dest = destOn(ctx, temp, 15);
    mov->sources[0] = from;
    mov->sourceCount = 1;
    return mov->dest ? mov : nullptr;
}

uint32_t lowestBits(uint32_t set, uint32_t n, uint32_t* out) {
    uint32_t k = 0;
    for (uint32_t r = 0; r < 32 && k < n; ++r)
        if (set & 1u << r) out[k++] = r;
    return k;
}

}  // namespace

uint32_t arbSourceRegisterMask(ArbParseContext* ctx, const ArbInstruction* instruction) {
    uint32_t mask = 0;
    for (uint32_t k = 0; k < instruction->sourceCount && k < 4; ++k) {
        const ArbSourceOperand* src = instruction->sources[k];
        if (!isTempRegister(sourceSymbol(src))) continue;
        int32_t r = arbOperandRegister(ctx, src);
        if (r >= 0 && r < int32_t(kTempRegisters)) mask |= 1u << r;
    }
    return mask;
}

bool arbFindFreeTemps(uint32_t* out, uint32_t n, ArbParseContext* ctx, const ArbInstruction* instruction) {
    uint32_t inUse = arbSourceRegisterMask(ctx, instruction);
    auto destRegister = [](const ArbInstruction* i) -> int32_t {
        ArbSymbol* s = i->dest ? arbResolveAlias(i->dest->symbol) : nullptr;
        if (!isTempRegister(s)) return -1;
        uint32_t r = s->reg + i->dest->element;
        return r < kTempRegisters ? int32_t(r) : -1;
    };
    int32_t own = destRegister(instruction);
    if (own >= 0) inUse |= 1u << own;
    uint32_t found = 0;
    for (const ArbInstruction* i = instruction->next; i && i->opcode != sm2::kEnd && found < n; i = i->next) {
        inUse |= arbSourceRegisterMask(ctx, i);
        if (i->dest && arbResolveAlias(i->dest->symbol) && arbResolveAlias(i->dest->symbol)->kind == kArbOutput) break;
        int32_t r = destRegister(i);
        // Overwritten whole before anything reads it: free until then.
        if (r >= 0 && !(inUse & 1u << r) && i->dest->mask == 15) {
            out[n - 1 - found++] = uint32_t(r);
            inUse |= 1u << r;
        }
    }
    for (uint32_t r = 0; r < kTempRegisters && found < n; ++r) {
        if (inUse & 1u << r) continue;
        out[n - 1 - found++] = r;
        inUse |= 1u << r;
    }
    if (found < n) {
        // Every temporary is live: no register can carry the rewrite.
        ctx->parser->errorIndex = kArbErrTooManyTemps;
        return false;
    }
    return true;
}

ArbInstruction* arbMoveSourcesToTemps(uint32_t n, uint32_t registerSet, ArbParseContext* ctx,
                                      ArbInstruction* instruction, int32_t registerType) {
    uint32_t regs[4], temps[4];
    n = lowestBits(registerSet, n < 4 ? n : 4, regs);
    if (!arbFindFreeTemps(temps, n, ctx, instruction)) return nullptr;
    ArbInstruction* first = nullptr;
    for (uint32_t k = 0; k < n; ++k) {
        ArbSymbol* temp = internalTemp(ctx, "@src_internal_temp", temps[k]);
        if (!temp) return nullptr;
        ArbSymbol* on = nullptr;
        uint32_t element = 0;
        for (uint32_t s = 0; s < instruction->sourceCount; ++s) {
            ArbSymbol* sym = sourceSymbol(instruction->sources[s]);
            if (sym && sym->registerType == registerType && sym->reg == regs[k]) {
                on = sym;
                element = instruction->sources[s]->element;
            }
        }
        if (!on) continue;
        ArbInstruction* mov = insertMoveBefore(ctx, instruction, temp, sourceOn(ctx, on, element, kArbIdentitySwizzle));
        if (!mov || !mov->sources[0]) return nullptr;
        if (!first) first = mov;
        for (uint32_t s = 0; s < instruction->sourceCount; ++s) {
            ArbSourceOperand* src = instruction->sources[s];
            ArbSymbol* sym = sourceSymbol(src);
            if (!sym || sym->registerType != registerType || sym->reg != regs[k]) continue;
            src->symbol = temp;
            src->element = 0;
        }
    }
    return first ? first : instruction;
}

ArbInstruction* arbSplitFragmentSources(ArbInstruction* instruction, ArbParseContext* ctx) {
    uint32_t constants = 0, coords = 0;  // register sets (registers above 31 are folded)
    uint32_t constCount = 0, coordCount = 0;
    for (uint32_t k = 0; k < instruction->sourceCount && k < 4; ++k) {
        ArbSymbol* s = sourceSymbol(instruction->sources[k]);
        if (!s || s->reg >= 32) continue;
        uint32_t bit = 1u << s->reg;
        if (s->registerType == int32_t(sm2::kConst) && !(constants & bit)) {
            constants |= bit;
            ++constCount;
        } else if (s->registerType == int32_t(sm2::kTexCoordIn) && !(coords & bit)) {
            coords |= bit;
            ++coordCount;
        }
    }
    ArbInstruction* first = instruction;
    if (constCount > 1 && instruction->opcode != sm2::kSinCos) {
        first = arbMoveSourcesToTemps(constCount - 1, constants, ctx, instruction, sm2::kConst);
        if (!first) return nullptr;
    }
    if (coordCount > 1 && instruction->textureTarget <= kArbTexRect) {
        ArbInstruction* moved = arbMoveSourcesToTemps(coordCount - 1, coords, ctx, instruction, sm2::kTexCoordIn);
        if (!moved) return nullptr;
        if (first == instruction) first = moved;
    }
    return first;
}

ArbInstruction* arbRedirectDestination(ArbParseContext* ctx, ArbInstruction* instruction) {
    uint32_t reg;
    if (!arbFindFreeTemps(&reg, 1, ctx, instruction)) return nullptr;
    ArbSymbol* temp = internalTemp(ctx, "@exc_internal_temp", reg);
    if (!temp) return nullptr;
    ArbDestOperand* former = instruction->dest;
    ArbInstruction* mov = arbInsertInstructionAfter(ctx, instruction->target, sm2::kMov, instruction);
    if (!mov) return nullptr;
    mov->dest = former;
    mov->sources[0] = sourceOn(ctx, temp, 0, kArbIdentitySwizzle);
    mov->sourceCount = 1;
    instruction->dest = destOn(ctx, temp, 15);
    return mov->sources[0] && instruction->dest ? mov : nullptr;
}

ArbInstruction* arbRedirectTextureDestination(ArbInstruction* instruction, ArbParseContext* ctx) {
    if (instruction->opcode != sm2::kTex || !instruction->dest) return instruction;
    ArbSymbol* s = arbResolveAlias(instruction->dest->symbol);
    if (s && s->kind == kArbTemp) return instruction;
    return arbRedirectDestination(ctx, instruction) ? instruction : nullptr;
}

bool arbMoveCoordinateToTemp(ArbParseContext* ctx, ArbInstruction* instruction) {
    uint32_t reg;
    if (!instruction->sources[0] || !arbFindFreeTemps(&reg, 1, ctx, instruction)) return false;
    ArbSymbol* temp = internalTemp(ctx, "@exc_internal_temp", reg);
    if (!temp || !insertMoveBefore(ctx, instruction, temp, instruction->sources[0])) return false;
    instruction->sources[0] = sourceOn(ctx, temp, 0, kArbIdentitySwizzle);
    return instruction->sources[0] != nullptr;
}

ArbInstruction* arbMoveKillSourceToTemp(ArbParseContext* ctx, ArbInstruction* instruction) {
    uint32_t reg;
    if (!instruction->sources[0] || !arbFindFreeTemps(&reg, 1, ctx, instruction)) return nullptr;
    ArbSymbol* temp = internalTemp(ctx, "@exc_internal_temp", reg);
    if (!temp) return nullptr;
    ArbInstruction* mov = insertMoveBefore(ctx, instruction, temp, instruction->sources[0]);
    if (!mov) return nullptr;
    instruction->dest = destOn(ctx, temp, 15);
    instruction->sources[0] = nullptr;
    instruction->sourceCount = 0;
    return instruction->dest ? mov : nullptr;
}

bool arbExpandFogSources(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t zeroRegister,
                         ArbInstruction** moves) {
    moves[0] = moves[1] = nullptr;
    // Only a read of y, z or w needs the rewrite: x is the coordinate.
    ArbSourceOperand* fog = nullptr;
    for (uint32_t k = 0; k < instruction->sourceCount; ++k) {
        const ArbSymbol* s = sourceSymbol(instruction->sources[k]);
        if (s && s->registerType == int32_t(sm2::kFogIn) && instruction->sources[k]->swizzle != 0)
            fog = instruction->sources[k];
    }
    if (!fog) return true;
    uint32_t reg;
    if (!arbFindFreeTemps(&reg, 1, ctx, instruction)) return false;
    ArbSymbol* temp = internalTemp(ctx, "@fog_internal_temp", reg);
    ArbSymbol* zero = arbFindOrDeclareSymbol(ctx, "@fog_internal_const");
    if (!temp || !zero) return false;
    zero->registerType = int32_t(sm2::kConst);
    zero->reg = zeroRegister;
    zero->count = 1;
    // temp = (0, 0, 0, 1) from the fixed constant (0, -1, 1, 0.5), then
    // temp.x = the interpolated coordinate.
    ArbInstruction* fill = arbInsertInstructionBefore(ctx, instruction->target, sm2::kMov, instruction);
    if (!fill) return false;
    fill->dest = destOn(ctx, temp, 15);
    fill->sources[0] = sourceOn(ctx, zero, 0, 0x02000000);
    fill->sourceCount = 1;
    ArbInstruction* copy = arbInsertInstructionBefore(ctx, instruction->target, sm2::kMov, instruction);
    if (!copy) return false;
    copy->dest = destOn(ctx, temp, 1);
    copy->sources[0] = sourceOn(ctx, fog->symbol, fog->element, 0);
    copy->sourceCount = 1;
    if (!fill->dest || !fill->sources[0] || !copy->dest || !copy->sources[0]) return false;
    for (uint32_t k = 0; k < instruction->sourceCount; ++k) {
        ArbSourceOperand* src = instruction->sources[k];
        const ArbSymbol* s = sourceSymbol(src);
        if (!s || s->registerType != int32_t(sm2::kFogIn) || src->swizzle == 0) continue;
        instruction->sources[k] = sourceOn(ctx, temp, 0, src->swizzle, src->modifier);
        if (!instruction->sources[k]) return false;
    }
    moves[0] = fill;
    moves[1] = copy;
    return true;
}

bool arbCentrePositionSources(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t zeroRegister,
                              ArbInstruction** moves) {
    moves[0] = moves[1] = nullptr;
    const auto isPosition = [](const ArbSymbol* s) {
        return s && s->registerType == int32_t(sm2::kMiscIn) && s->reg == 0;
    };
    ArbSourceOperand* position = nullptr;
    for (uint32_t k = 0; k < instruction->sourceCount; ++k)
        if (isPosition(sourceSymbol(instruction->sources[k]))) position = instruction->sources[k];
    if (!position) return true;
    uint32_t reg;
    if (!arbFindFreeTemps(&reg, 1, ctx, instruction)) return false;
    ArbSymbol* temp = internalTemp(ctx, "@position_internal_temp", reg);
    ArbSymbol* half = arbFindOrDeclareSymbol(ctx, "@position_internal_const");
    if (!temp || !half) return false;
    half->registerType = int32_t(sm2::kConst);
    half->reg = zeroRegister;
    half->count = 1;
    // temp = the position, then temp.xy = the position's x and y less the
    // fixed constant's w (0.5).
    ArbInstruction* copy = arbInsertInstructionBefore(ctx, instruction->target, sm2::kMov, instruction);
    if (!copy) return false;
    copy->dest = destOn(ctx, temp, 15);
    copy->sources[0] = sourceOn(ctx, position->symbol, position->element, kArbIdentitySwizzle);
    copy->sourceCount = 1;
    ArbInstruction* centre = arbInsertInstructionBefore(ctx, instruction->target, sm2::kAdd, instruction);
    if (!centre) return false;
    centre->dest = destOn(ctx, temp, 3);
    centre->sources[0] = sourceOn(ctx, position->symbol, position->element, kArbIdentitySwizzle);
    centre->sources[1] = sourceOn(ctx, half, 0, 0x03030303, 1);
    centre->sourceCount = 2;
    if (!copy->dest || !copy->sources[0] || !centre->dest || !centre->sources[0] || !centre->sources[1]) return false;
    for (uint32_t k = 0; k < instruction->sourceCount; ++k) {
        ArbSourceOperand* src = instruction->sources[k];
        if (!isPosition(sourceSymbol(src))) continue;
        instruction->sources[k] = sourceOn(ctx, temp, 0, src->swizzle, src->modifier);
        if (!instruction->sources[k]) return false;
    }
    moves[0] = copy;
    moves[1] = centre;
    return true;
}

bool arbAddShadowOperands(ArbParseContext* ctx, ArbInstruction* instruction) {
    ArbSourceOperand* coord = instruction->sources[0];
    if (!coord) return false;
    ArbSymbol* input = arbNewSymbol(ctx, "INPUT");
    if (!input) return false;
    input->kind = kArbTemp;
    input->registerType = int32_t(sm2::kTexCoordIn);
    input->reg = instruction->textureUnit;
    input->count = 1;
    ArbSourceOperand* unitCoord = sourceOn(ctx, input, 0, 0x00000000);
    ArbSourceOperand* depth = sourceOn(ctx, coord->symbol, 0, 0x02020202);
    if (!unitCoord || !depth) return false;
    instruction->sources[2] = instruction->sources[1];
    instruction->sources[1] = unitCoord;
    instruction->sources[3] = depth;
    instruction->sourceCount = 4;
    return true;
}

ArbInstruction* arbLegalizeAndEncode(ArbInstruction* instruction, uint32_t* tokenCount, ArbParseContext* ctx,
                                     bool followAliases) {
    ArbInstruction* first = instruction;
    if (instruction->target == kArbFragmentTarget) {
        first = arbSplitFragmentSources(instruction, ctx);
        if (!first || !arbRedirectTextureDestination(instruction, ctx)) return nullptr;
    } else if (instruction->opcode == sm2::kSub && instruction->sourceCount > 1 && instruction->sources[1]) {
        instruction->opcode = sm2::kAdd;
        instruction->sources[1]->modifier ^= 1;
    }
    return arbEncodeInstruction(first, tokenCount, ctx, followAliases);
}

// ---- vertex programs ----

namespace {

uint32_t variableKind(const ArbSourceOperand* src) {
    return src && src->symbol && src->symbol->variable ? src->symbol->variable->kind : uint32_t(kArbTemp);
}

const ArbVariable* variableOf(const ArbSourceOperand* src) { return src->symbol ? src->symbol->variable : nullptr; }

bool isRelative(const ArbSourceOperand* src) { return src->index && src->index->address; }

uint32_t offsetOf(const ArbSourceOperand* src) { return src->index ? uint32_t(src->index->offset) : src->element; }

int32_t registerWord(const ArbVariable* v, uint32_t offset) {
    if (!v || !v->registers) return -1;
    return v->registers[offset];
}

}  // namespace

bool arbSameRegister(ArbParseContext*, const ArbSourceOperand* a, const ArbVariable* va, const ArbSourceOperand* b,
                     const ArbVariable* vb) {
    if (isRelative(a) && isRelative(b)) return offsetOf(a) == offsetOf(b);
    if (isRelative(a) != isRelative(b)) return false;
    return registerWord(va, offsetOf(a)) == registerWord(vb, offsetOf(b));
}

namespace {

bool conflict(ArbParseContext* ctx, const ArbSourceOperand* a, const ArbSourceOperand* b) {
    uint32_t ka = variableKind(a), kb = variableKind(b);
    return ka == kb && ka != kArbTemp && !arbSameRegister(ctx, a, variableOf(a), b, variableOf(b));
}

}  // namespace

bool arbMoveSourceToTemp(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t k, ArbSymbol** slot) {
    if (!*slot) {
        ArbGrammarState* g = ctx->parser->grammar;
        ArbVariable* v = arbNewVariable(ctx, kArbTemp, g->nextTemporary++, 1);
        if (!v || !arbEnsureVariableRegisters(ctx, v)) return false;
        v->registers[0] = 1;
        ArbSymbol* s =
            arbDeclareSymbol(ctx, arbLookupSymbol(ctx, "0internal_temp") ? "1internal_temp" : "0internal_temp");
        if (!s) return false;
        s->kind = kArbTemp;
        s->variable = v;
        s->count = 1;
        s->reg = ctx->info->temporaries++;
        s->registerType = int32_t(sm2::kTemp);
        *slot = s;
    }
    ArbInstruction* mov = arbInsertInstructionBefore(ctx, kArbVertexTarget, sm2::kMov, instruction);
    if (!mov) return false;
    mov->dest = destOn(ctx, *slot, 15);
    mov->sources[0] = instruction->sources[k];
    mov->sourceCount = 1;
    ArbSourceOperand* fresh = sourceOn(ctx, *slot, 0, kArbIdentitySwizzle);
    ArbIndexRecord* index = arbNewIndexRecord(ctx);
    if (!mov->dest || !fresh || !index) return false;
    fresh->index = index;
    instruction->sources[k] = fresh;
    return true;
}

bool arbSplitVertexSources(ArbParseContext* ctx) {
    ArbSymbol* slotA = nullptr;
    ArbSymbol* slotB = nullptr;
    for (ArbInstruction* in = ctx->instructions->first; in; in = in->next) {
        ArbSourceOperand** s = in->sources;
        bool ok = true;
        if (in->sourceCount == 2 && s[0] && s[1]) {
            uint32_t k0 = variableKind(s[0]);
            if ((k0 == kArbAttrib || k0 == kArbParam) && conflict(ctx, s[0], s[1]))
                ok = arbMoveSourceToTemp(ctx, in, 1, &slotA);
        } else if (in->sourceCount == 3 && s[0] && s[1] && s[2]) {
            bool t0 = variableKind(s[0]) == kArbTemp, t1 = variableKind(s[1]) == kArbTemp,
                 t2 = variableKind(s[2]) == kArbTemp;
            int temps = t0 + t1 + t2;
            if (temps == 1) {
                ArbSourceOperand* a = t0 ? s[1] : s[0];
                ArbSourceOperand* b = t2 ? s[1] : s[2];
                if (conflict(ctx, a, b)) ok = arbMoveSourceToTemp(ctx, in, t0 ? 1 : 0, &slotA);
            } else if (temps == 0) {
                uint32_t flags = (conflict(ctx, s[1], s[2]) ? 0 : 1) | (conflict(ctx, s[0], s[2]) ? 0 : 2) |
                                 (conflict(ctx, s[0], s[1]) ? 0 : 4);
                switch (flags) {
                case 0: ok = arbMoveSourceToTemp(ctx, in, 1, &slotA) && arbMoveSourceToTemp(ctx, in, 2, &slotB); break;
                case 1:
                case 3:
                case 5: ok = arbMoveSourceToTemp(ctx, in, 0, &slotA); break;
                case 2:
                case 6: ok = arbMoveSourceToTemp(ctx, in, 1, &slotA); break;
                case 4: ok = arbMoveSourceToTemp(ctx, in, 2, &slotA); break;
                default:
                    if (variableKind(s[0]) == kArbParam && variableKind(s[1]) == kArbParam &&
                        variableKind(s[2]) == kArbParam)
                        ok = arbMoveSourceToTemp(ctx, in, 0, &slotA);
                    break;
                }
            }
        }
        if (!ok) return false;
    }
    return true;
}

namespace {

ArbSymbol* variableSymbol(ArbParseContext* ctx, ArbVariable* v, uint32_t kind) {
    char name[16];
    ArbSymbol* s = arbFindOrDeclareSymbol(ctx, arbVariableName(ctx, v, name));
    if (!s) return nullptr;
    s->kind = kind;
    s->variable = v;
    s->count = 1;
    return s;
}

ArbSymbol* usedTemporary(ArbParseContext* ctx, uint32_t index) {
    ArbVariable* v = arbNewVariable(ctx, kArbTemp, index, 1);
    if (!v || !arbEnsureVariableRegisters(ctx, v)) return nullptr;
    v->registers[0] = 1;
    return variableSymbol(ctx, v, kArbTemp);
}

// A parameter on a new literal state record; marked used.
ArbSymbol* literalParameter(ArbParseContext* ctx, float x) {
    ArbStateRecord* r = arbNewStateRecord(ctx);
    if (!r) return nullptr;
    r->values[0] = x;
    ArbVariable* v = arbNewVariable(ctx, kArbParam, arbStateRecordIndex(ctx, r), 1);
    if (!v || !arbEnsureVariableRegisters(ctx, v)) return nullptr;
    v->registers[0] = 1;
    ArbSymbol* s = variableSymbol(ctx, v, kArbParam);
    return s;
}

ArbSourceOperand* vertexSource(ArbParseContext* ctx, ArbSymbol* s, uint32_t swizzle, ArbIndexRecord* index,
                               uint32_t modifier = 0) {
    ArbSourceOperand* op = s ? sourceOn(ctx, s, 0, swizzle, modifier) : nullptr;
    if (op) op->index = index;
    return op;
}

ArbInstruction* append(ArbParseContext* ctx, uint32_t opcode, ArbDestOperand* dest, ArbSourceOperand* a,
                       ArbSourceOperand* b = nullptr) {
    if (!dest || !a) return nullptr;
    ArbInstruction* in = arbNewInstruction(ctx, opcode);
    if (!in) return nullptr;
    in->dest = dest;
    in->sources[0] = a;
    in->sources[1] = b;
    in->sourceCount = b ? 2 : 1;
    return in;
}

}  // namespace

ArbSourceOperand* arbRewriteNegativeOffset(ArbParseContext* ctx, ArbSourceOperand* operand) {
    if (!operand || !operand->index || operand->index->offset >= 0) return operand;
    ArbGrammarState* g = ctx->parser->grammar;
    uint32_t position = g->legalisedSources < 3 ? g->legalisedSources : 2;
    int32_t d = operand->index->offset;
    ArbSymbol* literal = literalParameter(ctx, float(d));
    ArbSymbol* temp0 = usedTemporary(ctx, 0);
    if (g->reservedTemps[position] < 0) g->reservedTemps[position] = int32_t(g->nextTemporary++);
    if (g->reservedTemps[position] > 31) return nullptr;
    ArbSymbol* reserved = usedTemporary(ctx, uint32_t(g->reservedTemps[position]));
    ArbSourceOperand* address = operand->index->address;
    ArbSymbol* addressSymbol = address ? address->symbol : nullptr;
    ArbIndexRecord* index = arbNewIndexRecord(ctx);
    if (!literal || !temp0 || !reserved || !addressSymbol || !index) return nullptr;
    const uint32_t xxxx = 0;
    if (!append(ctx, sm2::kAdd, destOn(ctx, reserved, 1), vertexSource(ctx, temp0, kArbIdentitySwizzle, index),
                vertexSource(ctx, literal, kArbIdentitySwizzle, index)) ||
        !append(ctx, sm2::kArl, destOn(ctx, addressSymbol, 1), vertexSource(ctx, reserved, xxxx, index)))
        return nullptr;
    operand->index->offset = 0;
    if (!append(ctx, sm2::kMov, destOn(ctx, reserved, 15), operand) ||
        !append(ctx, sm2::kArl, destOn(ctx, addressSymbol, 1), vertexSource(ctx, temp0, xxxx, index)))
        return nullptr;
    g->legalisedSources += 1;
    return vertexSource(ctx, reserved, kArbIdentitySwizzle, index);
}

namespace {

ArbSymbol* conditionRegister(ArbParseContext* ctx, const char* name, bool vertex) {
    ArbSymbol* s = arbLookupSymbol(ctx, name);
    if (s) return s;
    s = arbDeclareSymbol(ctx, name);
    if (!s || !arbSetSymbolKind(ctx, s, kArbTemp)) return nullptr;
    s->count = 1;
    if (vertex) {
        // Never marked used: predicates take no temporary number.
        s->variable = arbNewVariable(ctx, kArbTemp, 0, 1);
        if (!s->variable) return nullptr;
    }
    return s;
}

}  // namespace

bool arbUpdateConditionNE(ArbParseContext* ctx, ArbInstruction* instruction) {
    instruction->conditionUpdate = 0;
    if (!instruction->dest) return false;
    ArbSymbol* zero = arbDeclareSymbol(ctx, "CONST");
    ArbBindingElement* element = arbNewBindingElement(ctx, nullptr);
    if (!zero || !element || !arbAttachBindings(ctx, zero, element)) return false;
    zero->kind = kArbParam;
    ArbSymbol* ne = conditionRegister(ctx, "NE", false);
    ArbSymbol* eq = conditionRegister(ctx, "EQ", false);
    if (!ne || !eq) return false;
    return append(ctx, sm2::kSetNotEqual, destOn(ctx, ne, 1), sourceOn(ctx, instruction->dest->symbol, 0, 0),
                  sourceOn(ctx, zero, 0, 0)) &&
           append(ctx, sm2::kMov, destOn(ctx, eq, 1), sourceOn(ctx, ne, 0, 0, 1));
}

bool arbUpdateConditionGT(ArbParseContext* ctx, ArbInstruction* instruction) {
    instruction->conditionUpdate = 0;
    if (!instruction->dest) return false;
    ArbSymbol* gt = conditionRegister(ctx, "GT", true);
    ArbSymbol* le = conditionRegister(ctx, "LE", true);
    ArbStateRecord* r = arbNewStateRecord(ctx);
    ArbIndexRecord* index = arbNewIndexRecord(ctx);
    if (!gt || !le || !r || !index) return false;
    ArbVariable* v = arbNewVariable(ctx, kArbParam, arbStateRecordIndex(ctx, r), 1);
    if (!v || !arbEnsureVariableRegisters(ctx, v)) return false;
    v->registers[0] = 1;
    ArbSymbol* zero = arbDeclareSymbol(ctx, "CONST");
    if (!zero) return false;
    zero->kind = kArbParam;
    zero->variable = v;
    zero->count = 1;
    return append(ctx, sm2::kSetGreater, destOn(ctx, gt, 1), vertexSource(ctx, instruction->dest->symbol, 0, index),
                  vertexSource(ctx, zero, 0, index)) &&
           append(ctx, sm2::kMov, destOn(ctx, le, 1), vertexSource(ctx, gt, 0, index, 1));
}
