// Constant placement, constant-operand spilling and index adds.
#pragma once

#include <cstdint>

struct ScmDataStruct;

// One run of constant-file components loaded into a temporary in a block.
struct PrgSpillRange {
    uint32_t temp;   // component address of the temporary
    uint32_t first;  // first constant component
    uint32_t extra;  // components after the first
    uint32_t function;
    uint32_t block;
};
struct PrgSpillList {
    PrgSpillRange* entries;
    uint32_t count;
    uint32_t capacity;
};

// 0, or 0x8007000E when an instruction, a load or a table cannot be had
// (0x80070057 for a bank operand no slot holds).
int32_t prgRemapConstantOperands(ScmDataStruct* ds);
uint32_t prgPlaceConstantBuffers(ScmDataStruct* ds);
int32_t prgSpillConstantOperands(ScmDataStruct* ds);
int prgFindSpillRange(const PrgSpillList* list, uint32_t first, uint32_t extra, uint32_t* address, uint32_t function,
                      uint32_t block);
// 1, or 0x8007000E when the list cannot grow.
int32_t prgAddSpillRange(ScmDataStruct* ds, uint32_t first, uint32_t temp, uint32_t extra, PrgSpillList* list,
                         uint32_t function, uint32_t block);
void lowerResolveIndexAdds(ScmDataStruct* ds);
