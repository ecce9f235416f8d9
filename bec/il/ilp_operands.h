// The operand parsers the opcode tables name: model 1-3 parameter tokens,
// model 4/5 operands and declarations, and the declaration parsers of the
// memory and resource families.
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"

struct IlDest;

uint32_t ilpParseAccept(IlpReader* r, IlInstr* i, uint32_t* a, uint32_t* b);
uint32_t ilpParseRefuse(IlpReader* r, IlInstr* i, uint32_t* a, uint32_t* b);

// Model 1-3.
uint32_t ilpParseSm3Dst(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
uint32_t ilpParseSm3Flow(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
uint32_t ilpParseSm3Def(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
uint32_t ilpParseSm3DefB(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
uint32_t ilpParseSm3Dcl(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
uint32_t ilpParseSm3Swz(IlpReader* r, IlInstr* i, uint32_t* srcRel, uint32_t* dstRel);
// One source token into slot i; false to refuse.
bool ilpReadSm3Source(IlpReader* r, IlInstr* instr, uint32_t slot, uint32_t token, uint32_t* srcRel);

// Model 4/5.
uint32_t ilpParseSm4Default(IlpReader* r, IlInstr* i, uint32_t* numDst, uint32_t* numSrc);
bool ilpParseOperandToken(IlpReader* r, IlInstr* instr, IlDest* d, uint32_t modifiers);
bool ilpParseSourceToken(IlpReader* r, IlInstr* instr, uint32_t slot);

#define ILP_DECL_PARSER(name) uint32_t name(IlpReader* r, IlInstr* i, uint32_t* a, uint32_t* b)
ILP_DECL_PARSER(ilpParseDclResource);
ILP_DECL_PARSER(ilpParseDclConstantBuffer);
ILP_DECL_PARSER(ilpParseDclSampler);
ILP_DECL_PARSER(ilpParseDclIndexRange);
ILP_DECL_PARSER(ilpParseDclPrimitive);
ILP_DECL_PARSER(ilpParseDclCount);
ILP_DECL_PARSER(ilpParseDclInOut);
ILP_DECL_PARSER(ilpParseDclSystemValue);
ILP_DECL_PARSER(ilpParseDclIndexableTemp);
ILP_DECL_PARSER(ilpParseDclGlobalFlags);
ILP_DECL_PARSER(ilpParseDclStream);
ILP_DECL_PARSER(ilpParseStreamOp);
ILP_DECL_PARSER(ilpParseDclFunctionBody);
ILP_DECL_PARSER(ilpParseDclFunctionTable);
ILP_DECL_PARSER(ilpParseDclInterface);
ILP_DECL_PARSER(ilpParseInterfaceCall);
ILP_DECL_PARSER(ilpParseDclControlPointCount);
ILP_DECL_PARSER(ilpParseHsDecls);
ILP_DECL_PARSER(ilpParseHsControlPointPhase);
ILP_DECL_PARSER(ilpParseHsForkPhase);
ILP_DECL_PARSER(ilpParseHsJoinPhase);
ILP_DECL_PARSER(ilpParseDclTessDomain);
ILP_DECL_PARSER(ilpParseDclTessPartitioning);
ILP_DECL_PARSER(ilpParseDclTessOutputPrimitive);
ILP_DECL_PARSER(ilpParseDclMaxTessFactor);
ILP_DECL_PARSER(ilpParseDclForkInstanceCount);
ILP_DECL_PARSER(ilpParseDclJoinInstanceCount);
// Memory and resource declarations.
ILP_DECL_PARSER(ilpParseDclThreadGroup);
ILP_DECL_PARSER(ilpParseDclUavTyped);
ILP_DECL_PARSER(ilpParseDclUavRaw);
ILP_DECL_PARSER(ilpParseDclUavStructured);
ILP_DECL_PARSER(ilpParseDclTgsmRaw);
ILP_DECL_PARSER(ilpParseDclTgsmStructured);
ILP_DECL_PARSER(ilpParseDclResourceRaw);
ILP_DECL_PARSER(ilpParseDclResourceStructured);
ILP_DECL_PARSER(ilpParseSync);
ILP_DECL_PARSER(ilpParseDclGsInstanceCount);
#undef ILP_DECL_PARSER
