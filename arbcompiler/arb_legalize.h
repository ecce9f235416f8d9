// Rewrites that make ARB instructions legal shader-model-2 instructions: one
// constant and one input register per instruction, texture coordinates and
// destinations the sampler accepts, kill through a register, depth-compare
// operands, and no negative relative offsets.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

ArbInstruction* arbLegalizeAndEncode(ArbInstruction* instruction, uint32_t* tokenCount, ArbParseContext* ctx,
                                     bool followAliases);
ArbInstruction* arbSplitFragmentSources(ArbInstruction* instruction, ArbParseContext* ctx);
ArbInstruction* arbRedirectTextureDestination(ArbInstruction* instruction, ArbParseContext* ctx);
ArbInstruction* arbMoveSourcesToTemps(uint32_t n, uint32_t registerSet, ArbParseContext* ctx,
                                      ArbInstruction* instruction, int32_t registerType);
ArbInstruction* arbRedirectDestination(ArbParseContext* ctx, ArbInstruction* instruction);
bool arbMoveCoordinateToTemp(ArbParseContext* ctx, ArbInstruction* instruction);
ArbInstruction* arbMoveKillSourceToTemp(ArbParseContext* ctx, ArbInstruction* instruction);
bool arbAddShadowOperands(ArbParseContext* ctx, ArbInstruction* instruction);
// A fragment program reads its fog coordinate as (f, 0, 0, 1), but the
// stage interpolates whatever four components the vertex stage wrote: an
// instruction reading it reads a free temporary instead, filled by the two
// moves put before it (returned in moves, none when nothing reads the
// coordinate). False when no temporary is free (error 15).
bool arbExpandFogSources(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t zeroRegister,
                         ArbInstruction** moves);
// With the option ARB_fragment_coord_pixel_center_integer a fragment
// program reads pixel centres at integers, where the stage interpolates them
// at half-integers: an instruction reading fragment.position reads a free
// temporary instead, filled by the two instructions put before it (returned
// in moves, none when nothing reads the position). False when no temporary
// is free (error 15).
bool arbCentrePositionSources(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t zeroRegister,
                              ArbInstruction** moves);
// False (error 15 raised) when fewer than n temporaries are free.
bool arbFindFreeTemps(uint32_t* out, uint32_t n, ArbParseContext* ctx, const ArbInstruction* instruction);
uint32_t arbSourceRegisterMask(ArbParseContext* ctx, const ArbInstruction* instruction);
bool arbSplitVertexSources(ArbParseContext* ctx);
bool arbMoveSourceToTemp(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t source, ArbSymbol** slot);
bool arbSameRegister(ArbParseContext* ctx, const ArbSourceOperand* a, const ArbVariable* va, const ArbSourceOperand* b,
                     const ArbVariable* vb);
ArbSourceOperand* arbRewriteNegativeOffset(ArbParseContext* ctx, ArbSourceOperand* operand);
bool arbUpdateConditionNE(ArbParseContext* ctx, ArbInstruction* instruction);
bool arbUpdateConditionGT(ArbParseContext* ctx, ArbInstruction* instruction);
