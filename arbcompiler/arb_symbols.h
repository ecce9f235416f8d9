// Symbols, binding elements, selector items, binding entries, the result
// table of fragment programs and the variables and state records of vertex
// programs.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

ArbSymbol* arbNewSymbol(ArbParseContext* ctx, const char* name);
ArbSymbol* arbDeclareSymbol(ArbParseContext* ctx, const char* name);
ArbSymbol* arbLookupSymbol(ArbParseContext* ctx, const char* name);
ArbSymbol* arbFindOrDeclareSymbol(ArbParseContext* ctx, const char* name);
bool arbSetSymbolKind(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t kind);
bool arbSetSymbolField(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t field, uintptr_t value);
intptr_t arbGetSymbolField(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t field);
// Follows ALIAS chains to the first symbol of another kind (or an ALIAS without target).
ArbSymbol* arbResolveAlias(ArbSymbol* symbol);

ArbBindingElement* arbNewBindingElement(ArbParseContext* ctx, ArbBindingElement* next);
ArbBindingElement* arbNewConstantRecord(ArbParseContext* ctx);
void arbSetConstantField(ArbParseContext* ctx, ArbBindingElement* element, uint32_t field, uintptr_t value);
ArbSelectorItem* arbNewSelectorItem(ArbParseContext* ctx, uint32_t code, ArbSelectorItem* next);
void arbSetSelectorItem(ArbParseContext* ctx, ArbSelectorItem* item, uint32_t field, const void* value);
uint32_t arbSetArgumentByte(ArbParseContext* ctx, uint32_t word, uint32_t byte, uint32_t value);
ArbSelectorItem* arbExpandRange(ArbParseContext* ctx, ArbBindingElement* element, ArbSelectorItem* items);
bool arbAttachBindings(ArbParseContext* ctx, ArbSymbol* symbol, ArbBindingElement* elements);
uint32_t arbBuildSelector(ArbParseContext* ctx, const ArbSelectorItem* items, ArbParamBinding* entry);
void arbSetSelectorField(ArbParseContext* ctx, ArbParamBinding* entry, uint32_t fieldAndCode, uint32_t argument);
ArbParamBinding* arbNewParamBinding(ArbParseContext* ctx);

bool arbIsColorResult(ArbParseContext* ctx, const ArbSelectorItem* items);
ArbSymbol* arbDeclareResultSymbol(ArbParseContext* ctx, ArbSelectorItem* items);
ArbSymbol* arbFindResultSymbol(ArbParseContext* ctx, const ArbSelectorItem* items);
uint32_t arbMarkResultFull(ArbParseContext* ctx, const ArbDestOperand* destination);
uint32_t arbMergeResultMask(ArbParseContext* ctx, const ArbDestOperand* destination, uint32_t mask);

ArbVariable* arbNewVariable(ArbParseContext* ctx, uint32_t kind, uint32_t index, uint32_t countWord);
bool arbAllocVariableRegisters(ArbParseContext* ctx, ArbVariable* variable);
bool arbEnsureVariableRegisters(ArbParseContext* ctx, ArbVariable* variable);
inline bool arbIsRelativeArray(ArbParseContext*, const ArbVariable* v) { return v->countWord & kArbRelativeArray; }
uint32_t arbCountParamRegisters(ArbParseContext* ctx, const ArbVariable* variable);
ArbStateRecord* arbNewStateRecord(ArbParseContext* ctx);
uint32_t arbStateRecordIndex(ArbParseContext* ctx, const ArbStateRecord* record);
ArbStateRecord* arbStateRecordAt(ArbParseContext* ctx, uint32_t index);
char* arbVariableName(ArbParseContext* ctx, const ArbVariable* variable, char* buffer);
char* arbCopyTokenText(ArbParseContext* ctx, const char* text);
char* arbCopyText(ArbParseContext* ctx, const char* text, size_t length);
void arbResetGrammarState(ArbParseContext* ctx);
