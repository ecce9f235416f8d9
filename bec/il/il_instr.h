// The IL: one record per parsed instruction or declaration, in stream
// order, with its operands unpacked into fixed fields.
#pragma once

#include <cstdint>

struct ScmDataStruct;
struct IrInstr;

struct IlDest {
    uint32_t index[3];
    uint32_t spare;
    uint32_t regSpace;
    uint32_t altIndex;
    uint32_t reg;
    uint32_t type;
    uint32_t writeMask;  // bit 0 = x
    uint32_t resultMod;  // 1 saturate, 2 partial precision, 4 centroid
    uint32_t shift;
    uint32_t texelOffset;
    uint32_t relative;  // its operand in source slot 16
    uint32_t waveHint;
};

struct IlSource {
    uint32_t swizzle[4];
    uint32_t srcMod;
    uint32_t imm[4];
    uint32_t index[3];
    uint32_t relOffset;
    uint32_t reg;
    uint32_t type;
    uint32_t transWords[3];
    uint8_t flags;  // bit 1 some index relative, bit 2 first index relative, bit 3 register index relative
};

// Source slots: 0-5 sources, 6-15 relative-index operands of sources (i + 6,
// i + 10), 16 the relative-index operand of destination 0.
constexpr uint32_t IL_SOURCES = 6;
constexpr uint32_t IL_SOURCE_SLOTS = 17;
constexpr uint32_t IL_DEST_INDEX_SLOT = 16;

struct IlInstr {
    uint32_t ilSeq;
    uint32_t ilVersion;
    uint32_t ilOperandMask;  // bit 0 destination, bit 3 + i source i
    uint32_t ilOpcode;
    uint32_t ilControl;
    uint32_t transWord;
    uint8_t ilPredFlags;
    uint32_t ilPredReg;
    uint32_t ilPredSwizzle;
    uint8_t ilPred2Flags;
    uint32_t ilPred2Reg;
    uint32_t ilPred2Swizzle;
    IlDest ilDst[2];
    IlSource ilSrc[IL_SOURCE_SLOTS];
    uint32_t ilCustomClass;
    uint32_t ilCustomCount;
    const uint32_t* ilCustomData;
    ScmDataStruct* ilOwner;
    uint8_t ilExtFlags;
    uint8_t ilBitfieldFlag;
    // Sample requests: bit 0 the gather compares, bit 1 texel offsets go as
    // parameters, bits 2-5 their count, bits 6-7 the gathered component.
    uint8_t ilSampleFlags;
    IlInstr* ilFirstCase;
    IlInstr* ilNextCase;
    uint32_t ilReturnType;
    uint8_t ilResourceDim;
    uint32_t ilFuncIndex;
    uint32_t ilBlockIndex;
    IlInstr* next;
    IlInstr* prev;
    IrInstr* irLink;
    uint32_t ilRepeat;
};
