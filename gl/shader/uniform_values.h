// Uniform values in the stages' storages: where an element of a uniform
// lives in each stage's CPU copy, the copies behind glUniform* and the
// comparisons that let a redundant call return early. Every array element
// of a scalar or vector, and every matrix column, takes one row of 16 bytes
// (32 for the dvec3 and dvec4 rows and the columns of three or four
// doubles); bools are stored as 0 or all bits set.
#pragma once

#include <cstdint>

struct ProgramObject;
struct LinkedUniform;
struct UniformStorageHolder;
struct UniformValueRecord;

constexpr uint32_t kUniformBoolTrue = 0xFFFFFFFFu;
// The library's codes of the 64-bit integer types: int64_t, i64vec2, i64vec3,
// i64vec4 from 115, uint64_t to u64vec4 from 119.
constexpr uint32_t kUniformTypeInt64 = 115;
constexpr uint32_t kUniformTypeUint64 = 119;

// (rows, columns, columns) of a matrix type code, (1, 1, 1) for any other.
void uniformTypeShape(uint32_t type, uint32_t* rows, uint32_t* columns, uint32_t* columns2);
// 3 int, 11 bool, 1 float, 9 unsigned, 2 double, 8 int64, 10 uint64; 1 for
// any other code.
uint32_t uniformTypeBaseKind(uint32_t type);
bool uniformTypeIsDouble(uint32_t type);
// Whether a type's components take 8 bytes: doubles and 64-bit integers.
bool uniformTypeIsWide(uint32_t type);
// Bytes one row of `components` takes: 4 or 8 bytes a component, rounded up
// to 16.
uint32_t uniformRowBytes(uint32_t type, uint32_t components);

// The per-stage address of element `element` of a uniform: per stage the
// holder of its storage slot, the value pointer into the CPU copy and the
// byte offset; stages that do not use it get null, null and -1. False when
// a stage's element lies outside the storage its slot names (a table the
// library wrote wrongly), or for a bindable uniform whose storage is too
// small.
bool uniformLocateStageStorage(const ProgramObject* program, UniformStorageHolder* holders[6],
                               const LinkedUniform* uniform, void* values[6], uint32_t componentsPerColumn,
                               uint32_t columns, uint32_t element, int32_t offsets[6]);

// Copies `rows` rows of `wordsPerRow` words from `src` into every stage copy
// of the record, from row `firstRow` on (rows spaced as uniformRowBytes
// says for 4-byte words), and marks the copied words for upload; as bools
// (0 or all bits set by the word being non-zero) when `asBools`. Marks
// nothing dirty at the holders: uniformMarkStagesDirty does.
void uniformStoreRows(const UniformValueRecord* record, uint32_t firstRow, const uint32_t* src, uint32_t wordsPerRow,
                      uint32_t rows, bool asBools);
// One row of `words` words (1 to 4) into row 0 of every stage copy, as
// uniformStoreRows without bools; and whether the first stage copy holds it.
void uniformStoreRow(const UniformValueRecord* record, const uint32_t* src, uint32_t words);
bool uniformRowEqual(const UniformValueRecord* record, const uint32_t* src, uint32_t words);
// The two copies of glUniform*: rows from row 0, then the holders marked.
void uniformStoreValues(const UniformValueRecord* record, const uint32_t* src, uint32_t wordsPerRow, uint32_t count);
void uniformStoreBools(const UniformValueRecord* record, const uint32_t* src, uint32_t wordsPerRow, uint32_t count);
// Whether the first stage copy already holds the rows; false without one.
bool uniformRowsEqual(const UniformValueRecord* record, uint32_t firstRow, const uint32_t* src, uint32_t wordsPerRow,
                      uint32_t rows, bool asBools);
bool uniformValuesEqual(void* const* stageValues, uint32_t stageCount, const uint32_t* src, uint32_t wordsPerRow,
                        uint32_t count);
bool uniformBoolsEqual(void* const* stageValues, uint32_t stageCount, const uint32_t* src, uint32_t wordsPerRow,
                       uint32_t count);
// A holder's stage copy must be uploaded again: a shared holder marks every
// holder of its storage.
void uniformMarkHolderDirty(UniformStorageHolder* holder);
void uniformMarkStagesDirty(UniformStorageHolder* const* stageHolders, uint32_t stageCount);
