// The byte layout of values that live in buffers: the members of uniform
// blocks (std140; shared and packed blocks are laid out as std140), of
// storage blocks (std430), of atomic-counter buffers and of compute shared
// memory (std430). The link information and the token writer read the one
// layout.
#pragma once

#include <cstdint>
#include <vector>

namespace glslang {
class TType;
class TQualifier;
}  // namespace glslang

namespace glslfe {

enum class Packing { Std140, Std430 };

struct TypeLayout {
    uint32_t align = 4;
    uint32_t size = 0;
    uint32_t stride = 0;  // arrays: the element stride; matrices: the column (or row) stride
};

// The block's packing; layout(std430) is the only one with the tighter rules.
Packing packingOf(const glslang::TQualifier& q);
// A member's matrix order: its own qualifier, else its parent's.
bool rowMajorOf(const glslang::TType& member, bool parentRowMajor);

TypeLayout layoutOf(const glslang::TType& type, Packing packing, bool rowMajor);
// The offset of each member of a struct or block; explicit offsets hold.
std::vector<uint32_t> memberOffsets(const glslang::TType& structType, Packing packing, bool rowMajor);

// One vector of a value in memory: a scalar or vector, a matrix column (or
// a row of a row-major matrix), in the order the value's registers take
// them.
struct LeafRow {
    uint32_t offset;       // bytes from the value's start
    uint32_t components;   // consecutive 32-bit words, or words `step` apart
    uint32_t step;         // bytes between the row's components (4, or the matrix stride of a row-major matrix)
    bool boolean = false;  // booleans: stored as 0 and 1 (any other value reads as true)
    bool wide = false;     // doubles and 64-bit integers: two words a component
};
void leafRows(const glslang::TType& type, Packing packing, bool rowMajor, uint32_t offset, std::vector<LeafRow>* out);

}  // namespace glslfe
