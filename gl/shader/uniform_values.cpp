#include "gl/shader/uniform_values.h"

#include <cstring>

#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// Rows, columns of the float (12-20) and double (29-37) matrix codes, in
// code order: mat2, mat3, mat4, mat2x3, mat2x4, mat3x2, mat3x4, mat4x2,
// mat4x3.
constexpr uint8_t kMatrixShapes[9][2] = {{2, 2}, {3, 3}, {4, 4}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}};

uint32_t rowStride(uint32_t wordsPerRow) { return (4 * wordsPerRow + 15) & ~15u; }

uint32_t asBool(uint32_t word) { return word ? kUniformBoolTrue : 0; }

// The first stage that holds a copy, or -1.
int firstCopy(void* const* values, uint32_t count) {
    for (uint32_t i = 0; values && i < count; ++i)
        if (values[i]) return int(i);
    return -1;
}

bool rowsEqual(const uint8_t* at, const uint32_t* src, uint32_t wordsPerRow, uint32_t rows, bool bools) {
    for (uint32_t e = 0; e < rows; ++e) {
        const auto* row = reinterpret_cast<const uint32_t*>(at + size_t(e) * rowStride(wordsPerRow));
        for (uint32_t k = 0; k < wordsPerRow; ++k) {
            const uint32_t v = src[size_t(e) * wordsPerRow + k];
            if (row[k] != (bools ? asBool(v) : v)) return false;
        }
    }
    return true;
}

// The upload marks of the words just written, when they lie in the storage.
void markWords(const UniformStorageHolder* holder, const uint32_t* first, uint32_t count) {
    const UniformStorage* s = holder ? holder->storage : nullptr;
    if (!s || !s->words || !s->dirty || first < s->words) return;
    const uint64_t words = (s->byteSize + 3) / 4;
    const uint64_t at = uint64_t(first - s->words);
    for (uint64_t i = at; i < at + count && i < words; ++i) s->dirty[i] = 1;
}

// One row of one to four words, copied by fixed sizes (a vector write is
// far too short for a general copy to pay).
void copyRow(uint32_t* row, const uint32_t* src, uint32_t words) {
    switch (words) {
    case 4: memcpy(row, src, 16); break;
    case 3: memcpy(row, src, 12); break;
    case 2: memcpy(row, src, 8); break;
    default: memcpy(row, src, size_t(words) * 4); break;
    }
}

}  // namespace

void uniformTypeShape(uint32_t type, uint32_t* rows, uint32_t* columns, uint32_t* columns2) {
    uint32_t r = 1, c = 1;
    const uint32_t index = type >= 12 && type <= 20 ? type - 12 : type >= 29 && type <= 37 ? type - 29 : 9;
    if (index < 9) {
        r = kMatrixShapes[index][0];
        c = kMatrixShapes[index][1];
    }
    *rows = r;
    *columns = c;
    *columns2 = c;
}

uint32_t uniformTypeBaseKind(uint32_t type) {
    if (type <= 3) return 3;
    if (type <= 7) return 11;
    if (type <= 20) return 1;
    if (type <= 24) return 9;
    if (type <= 37) return 2;
    if (type >= kUniformTypeInt64 && type < kUniformTypeUint64) return 8;
    if (type >= kUniformTypeUint64 && type < kUniformTypeUint64 + 4) return 10;
    return 1;
}

bool uniformTypeIsDouble(uint32_t type) { return type >= 25 && type <= 37; }

bool uniformTypeIsWide(uint32_t type) {
    return uniformTypeIsDouble(type) || (type >= kUniformTypeInt64 && type < kUniformTypeUint64 + 4);
}

uint32_t uniformRowBytes(uint32_t type, uint32_t components) {
    return ((uniformTypeIsWide(type) ? 8 : 4) * components + 15) & ~15u;
}

bool uniformLocateStageStorage(const ProgramObject* program, UniformStorageHolder* holders[6],
                               const LinkedUniform* uniform, void* values[6], uint32_t componentsPerColumn,
                               uint32_t columns, uint32_t element, int32_t offsets[6]) {
    for (int k = 0; k < kLinkStageCount; ++k) {
        holders[k] = nullptr;
        values[k] = nullptr;
        offsets[k] = -1;
    }
    const uint32_t componentBytes = uniformTypeIsWide(uniform->typeCode) ? 8 : 4;
    const uint64_t elementBytes = uint64_t(uniformRowBytes(uniform->typeCode, componentsPerColumn)) * columns;
    const uint64_t elementOffset = elementBytes * element;
    for (int k = 0; k < kLinkStageCount; ++k) {
        if (!uniform->stageUsed[k]) continue;
        const uint32_t slot = uniform->stageSlot[k];
        UniformStorageHolder* holder = slot < kProgramStorageSlots ? program->uniformHolders[k][slot] : nullptr;
        const UniformStorage* storage = holder ? holder->storage : nullptr;
        if (!storage || !storage->words) return false;
        const uint64_t offset = elementOffset + 4ull * uniform->stageStartComponent[k];
        // The element must lie inside the storage the link sized for the
        // slot: the start component comes from the library's table.
        // The last element needs only its own components: a scalar may
        // share the last row of the storage with others before it.
        const uint64_t lastBytes = columns == 1 ? uint64_t(componentBytes) * componentsPerColumn : elementBytes;
        const uint64_t need = uniform->bindable ? uint64_t(componentBytes) * uniform->arraySize : offset + lastBytes;
        if (need > storage->byteSize || offset > uint64_t(INT32_MAX)) return false;
        holders[k] = holder;
        values[k] = reinterpret_cast<uint8_t*>(storage->words) + offset;
        offsets[k] = int32_t(offset);
        // A bindable uniform lives in its first stage's storage alone.
        if (uniform->bindable) break;
    }
    return true;
}

void uniformStoreRows(const UniformValueRecord* record, uint32_t firstRow, const uint32_t* src, uint32_t wordsPerRow,
                      uint32_t rows, bool asBools) {
    const uint32_t stride = rowStride(wordsPerRow);
    for (uint32_t i = 0; i < record->stageCount; ++i) {
        auto* base = static_cast<uint8_t*>(record->stageValues[i]);
        if (!base) continue;
        for (uint32_t e = 0; e < rows; ++e) {
            auto* row = reinterpret_cast<uint32_t*>(base + size_t(firstRow + e) * stride);
            for (uint32_t k = 0; k < wordsPerRow; ++k) {
                const uint32_t v = src[size_t(e) * wordsPerRow + k];
                row[k] = asBools ? asBool(v) : v;
            }
            markWords(record->stageHolders ? record->stageHolders[i] : nullptr, row, wordsPerRow);
        }
    }
}

void uniformStoreRow(const UniformValueRecord* record, const uint32_t* src, uint32_t words) {
    for (uint32_t i = 0; i < record->stageCount; ++i) {
        auto* row = static_cast<uint32_t*>(record->stageValues[i]);
        if (!row) continue;
        copyRow(row, src, words);
        markWords(record->stageHolders ? record->stageHolders[i] : nullptr, row, words);
    }
}

bool uniformRowEqual(const UniformValueRecord* record, const uint32_t* src, uint32_t words) {
    const int i = firstCopy(record->stageValues, record->stageCount);
    if (i < 0) return false;
    const auto* row = static_cast<const uint32_t*>(record->stageValues[i]);
    for (uint32_t k = 0; k < words; ++k)
        if (row[k] != src[k]) return false;
    return true;
}

void uniformStoreValues(const UniformValueRecord* record, const uint32_t* src, uint32_t wordsPerRow, uint32_t count) {
    uniformStoreRows(record, 0, src, wordsPerRow, count, false);
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
}

void uniformStoreBools(const UniformValueRecord* record, const uint32_t* src, uint32_t wordsPerRow, uint32_t count) {
    uniformStoreRows(record, 0, src, wordsPerRow, count, true);
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
}

bool uniformRowsEqual(const UniformValueRecord* record, uint32_t firstRow, const uint32_t* src, uint32_t wordsPerRow,
                      uint32_t rows, bool asBools) {
    const int i = firstCopy(record->stageValues, record->stageCount);
    if (i < 0) return false;
    const auto* base = static_cast<const uint8_t*>(record->stageValues[i]);
    return rowsEqual(base + size_t(firstRow) * rowStride(wordsPerRow), src, wordsPerRow, rows, asBools);
}

bool uniformValuesEqual(void* const* stageValues, uint32_t stageCount, const uint32_t* src, uint32_t wordsPerRow,
                        uint32_t count) {
    const int i = firstCopy(stageValues, stageCount);
    return i >= 0 && rowsEqual(static_cast<const uint8_t*>(stageValues[i]), src, wordsPerRow, count, false);
}

bool uniformBoolsEqual(void* const* stageValues, uint32_t stageCount, const uint32_t* src, uint32_t wordsPerRow,
                       uint32_t count) {
    const int i = firstCopy(stageValues, stageCount);
    return i >= 0 && rowsEqual(static_cast<const uint8_t*>(stageValues[i]), src, wordsPerRow, count, true);
}

void uniformMarkHolderDirty(UniformStorageHolder* holder) {
    if (!holder) return;
    if (holder->shared && holder->storage) {
        for (BufferUserNode* n = holder->storage->holders; n; n = n->next)
            static_cast<UniformStorageHolder*>(n->item)->changed |= HOLDER_CONTENTS_CHANGED;
    }
    holder->changed |= HOLDER_CONTENTS_CHANGED;
}

void uniformMarkStagesDirty(UniformStorageHolder* const* stageHolders, uint32_t stageCount) {
    for (uint32_t i = 0; stageHolders && i < stageCount; ++i) uniformMarkHolderDirty(stageHolders[i]);
}
