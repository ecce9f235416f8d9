#include "gl/shader/uniform_writes.h"

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_values.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint32_t kBindableAggregate = 81;
constexpr uint32_t kMaxImageUnit = 15;

bool fail(GLContext* context, uint32_t error = kGLInvalidOperation) {
    glRecordErrorIn(context, error);
    return false;
}

uint32_t elementsOf(uint32_t isArray, uint32_t arraySize) { return isArray && arraySize ? arraySize : 1; }

// A bindable uniform writes only while its buffer is bound and no other
// bindable uniform of another group shares that buffer.
bool bindableRuleHolds(const ProgramObject* program, const LinkedUniform* u, int32_t entryIndex) {
    if (!u->bindable) return true;
    if (u->typeCode == kBindableAggregate || !u->boundBuffer) return false;
    const ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; i < info->uniformCount; ++i) {
        const LinkedUniform& other = info->uniforms[i];
        if (int32_t(i) != entryIndex && other.bindable && other.boundBuffer == u->boundBuffer &&
            other.bindableGroup != u->bindableGroup)
            return false;
    }
    return true;
}

void markUniformValues(GLContext* context) {
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceUniformValues);
}

// The plain uniform at a location and the element it names; null when the
// location holds none (checks off: nothing is written).
const LinkedUniform* plainAt(const ProgramObject* program, int32_t location, uint32_t* element) {
    const ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    if (!info || !info->uniforms || !info->locationIndex || !info->uniformValueRecords || location < 0 ||
        location >= info->plainLocationCount)
        return nullptr;
    const int32_t index = info->locationIndex[location];
    if (index < 0 || uint32_t(index) >= info->uniformCount) return nullptr;
    const LinkedUniform* u = &info->uniforms[index];
    if (location < u->baseLocation) return nullptr;
    *element = uint32_t(location - u->baseLocation);
    return *element < u->arraySize ? u : nullptr;
}

uint32_t elementsWritten(const LinkedUniform* u, uint32_t element, int32_t count) {
    if (count <= 0) return 0;
    const uint64_t end = std::min<uint64_t>(u->arraySize, uint64_t(element) + uint32_t(count));
    return end > element ? uint32_t(end - element) : 0;
}

// The equal-value skip, the flush, the copies and the marks of one write:
// `rows` rows of `wordsPerRow` words from row 0 of the location's record.
void writeRows(GLContext* context, const ProgramObject* program, int32_t location, const uint32_t* words,
               uint32_t wordsPerRow, uint32_t rows, bool bools, bool flush) {
    const UniformValueRecord* record = &program->linkInfo->uniformValueRecords[location];
    if (uniformRowsEqual(record, 0, words, wordsPerRow, rows, bools)) return;
    if (flush) flushPendingVertices(context);
    uniformStoreRows(record, 0, words, wordsPerRow, rows, bools);
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
    markUniformValues(context);
}

void markUnit(GLContext* context, uint32_t unit) { stateMarkTextureUnit(context, unit, TEXTURE_UNIT_BINDING); }

void removeSlot(UnitStageSlots& list, int32_t slot) {
    const int32_t n = std::min<int32_t>(list.count, kLinkUnitSlotCount);
    for (int32_t i = 0; i < n; ++i) {
        if (list.slots[i] != slot) continue;
        for (int32_t j = i; j + 1 < n; ++j) list.slots[j] = list.slots[j + 1];
        list.count = n - 1;
        return;
    }
}

// Moves every stage slot of sampler element e to texture unit v.
void assignSamplerUnit(GLContext* context, ProgramObject* program, LinkedSampler& s, uint32_t e, uint32_t v,
                       int32_t location, bool flush) {
    ProgramLinkInfo* info = program->linkInfo;
    if (s.units) s.units[e] = int32_t(v);
    info->unitToSamplerLocation[v] = location;
    const uint32_t t = samplerTargetClass(s.typeCode);
    const uint32_t mask = 1u << t;
    const uint32_t* slots = s.stageSlots ? s.stageSlots + size_t(e) * 12 : nullptr;
    ProgramState* state = context->modules.programs;
    for (uint32_t k = 0; slots && k < kLinkStageCount; ++k) {
        const uint32_t slot = slots[6 + k];
        if (!slots[k] || slot >= kProgramSamplerSlots) continue;
        const uint32_t old = program->samplerUnits[k][slot];
        if (old == v) continue;
        if (flush) flushPendingVertices(context);
        program->samplerUnits[k][slot] = v;
        UnitUsage& to = program->unitUsage[v][k];
        if (t < 16) ++to.classCount[t];
        to.classMask |= mask;
        program->unitStageMask[k][v / 64] |= 1ull << (v % 64);
        UnitStageSlots& toList = info->unitStageSlots[v][k];
        if (toList.count < kLinkUnitSlotCount) toList.slots[toList.count++] = int32_t(slot);
        markUnit(context, v);
        if (old < uint32_t(kLinkTextureUnitCount)) {
            UnitUsage& from = program->unitUsage[old][k];
            if (t < 16 && from.classCount[t] && --from.classCount[t] == 0) from.classMask &= ~mask;
            if (!from.classMask) program->unitStageMask[k][old / 64] &= ~(1ull << (old % 64));
            removeSlot(info->unitStageSlots[old][k], int32_t(slot));
            markUnit(context, old);
        }
        if (state) {
            state->stageSamplerSlotsDirty[k] |= 1u << slot;
            ++state->samplerUnitSerial;
        }
        stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceSamplerUnits);
        ++program->samplerUnitSerial;
    }
}

void assignImageUnit(GLContext* context, ProgramObject* program, LinkedImage& m, uint32_t e, uint32_t v,
                     int32_t location, bool markUnits) {
    ProgramLinkInfo* info = program->linkInfo;
    if (m.units) m.units[e] = int32_t(v);
    info->imageUnitToLocation[v] = location;
    if (location >= 0 && location < kLinkImageLocationCount) info->locationToImageUnit[location] = int32_t(v);
    for (uint32_t k = 0; k < kLinkStageCount; ++k) {
        if (!m.stageUsed[k]) continue;
        info->stageImageUnitSlot[k][v] = int32_t(m.stageImageBase + e);
        info->stageImageUnitMask[k] |= 1u << v;
        if (markUnits) stateMarkImageUnit(context, v);
    }
}

}  // namespace

uint32_t uniformMatrixTypeCode(uint32_t columns, uint32_t rows, bool isDouble) {
    for (uint32_t code = 12; code <= 20; ++code) {
        uint32_t r = 0, c = 0, c2 = 0;
        uniformTypeShape(code, &r, &c, &c2);
        if (r == rows && c == columns) return isDouble ? code + 17 : code;
    }
    return 0;
}

namespace {

// A declared location of a uniform no stage reads (a hidden record of the
// link keeps it): writes to it are ignored, as those to -1 are.
bool reservedLocation(const ProgramLinkInfo* info, int32_t location) {
    if (!info->uniforms) return false;
    const uint32_t end = std::min(info->hiddenUniformEnd, info->uniformRecordCount);
    for (uint32_t i = info->uniformCount; i < end; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        if (u.blockIndex == kLinkReservedLocationsBlock && location >= u.baseLocation &&
            int64_t(location) < int64_t(u.baseLocation) + u.arraySize)
            return true;
    }
    return false;
}

}  // namespace

namespace {

// The location check; `pastSamplers` is the error of a one-int form's
// location past every sampler and image location.
bool checkLocation(GLContext* context, int32_t location, const ShaderProgramHead* object, bool oneIntForm,
                   uint32_t pastSamplers) {
    if (!object) return fail(context);
    if (object->kind > kObjectKindProgram) return fail(context, kGLInvalidValue);
    if (object->kind == kObjectKindShader) return fail(context);
    const auto* program = reinterpret_cast<const ProgramObject*>(object);
    if (!program->linkStatus || !program->linkInfo) return fail(context);
    if (location == -1) return false;
    if (location < 0) return fail(context);
    const ProgramLinkInfo* info = program->linkInfo;
    if (reservedLocation(info, location)) return false;
    if (oneIntForm && location >= info->locationCount) return fail(context, pastSamplers);
    if (!oneIntForm && location >= info->plainLocationCount) return fail(context);
    if (context->api == kApiGles2)
        for (int32_t bound : info->imageUnitToLocation)
            if (bound == location) return fail(context);
    return true;
}

}  // namespace

bool validateUniformLocation(GLContext* context, int32_t location, const ShaderProgramHead* object, bool oneIntForm) {
    return checkLocation(context, location, object, oneIntForm, kGLInvalidValue);
}

// A named program's location that names no uniform of it is
// GL_INVALID_OPERATION in every form, as the GL has it for glProgramUniform*.
bool validateProgramUniformLocation(GLContext* context, int32_t location, const ShaderProgramHead* object,
                                    bool oneIntForm) {
    if (!object) return fail(context, kGLInvalidValue);
    return checkLocation(context, location, object, oneIntForm, kGLInvalidOperation);
}

bool validateUniformFloat(GLContext* context, int32_t, const ProgramObject* program, const LinkedUniform* u,
                          int32_t entryIndex, uint32_t element, int32_t count, uint32_t components, bool isMatrix,
                          uint32_t columns, uint32_t rows) {
    if (count < 0) return fail(context, kGLInvalidValue);
    if (!u || uint32_t(entryIndex) >= program->linkInfo->uniformCount) return fail(context);
    if (count > 1 && !u->isArray) return fail(context);
    if (isMatrix) {
        if (u->typeCode != uniformMatrixTypeCode(columns, rows, false) || u->wordsPerElement != columns * rows)
            return fail(context);
    } else if (u->wordsPerElement != components || (u->typeCode != components + 7 && u->typeCode != components + 3)) {
        return fail(context);
    }
    if (element >= u->arraySize) return fail(context);
    return bindableRuleHolds(program, u, entryIndex) || fail(context);
}

bool validateUniformInt(GLContext* context, const ProgramObject* program, const LinkedUniform* u,
                        const LinkedSampler* sampler, const LinkedImage* image, int32_t entryIndex, uint32_t element,
                        int32_t, int32_t count, uint32_t components, const int32_t* values) {
    if (count < 0) return fail(context, kGLInvalidValue);
    const ProgramLinkInfo* info = program->linkInfo;
    if (components == 1 && entryIndex >= 0 && uint32_t(entryIndex) >= info->imageIndexBase) {
        if (!image) return fail(context);
        const uint32_t n = elementsOf(image->isArray, image->arraySize);
        if (element >= n) return fail(context);
        for (int32_t i = 0; i < count; ++i) {
            if (uint32_t(values[i]) > kMaxImageUnit) return fail(context, kGLInvalidValue);
            if (element + uint32_t(i) >= n) return fail(context);
        }
        return true;
    }
    if (components == 1 && entryIndex >= 0 && uint32_t(entryIndex) >= info->samplerIndexBase) {
        if (!sampler) return fail(context);
        const uint32_t n = elementsOf(sampler->isArray, sampler->arraySize);
        if (element >= n) return fail(context);
        for (int32_t i = 0; i < count; ++i) {
            if (values[i] < 0 || uint32_t(values[i]) >= context->limits.maxCombinedTextureImageUnits)
                return fail(context, kGLInvalidValue);
            if (element + uint32_t(i) >= n) return fail(context);
        }
        return true;
    }
    if (!u || entryIndex < 0 || uint32_t(entryIndex) >= info->uniformCount) return fail(context);
    if (element >= u->arraySize) return fail(context);
    if (u->wordsPerElement != components) return fail(context);
    const bool typeOk = components == 1 ? (u->typeCode == 0 || u->typeCode == 4)
                                        : (u->typeCode == components - 1 || u->typeCode == components + 3);
    if (!typeOk) return fail(context);
    if (count > 1 && !u->isArray) return fail(context);
    return bindableRuleHolds(program, u, entryIndex) || fail(context);
}

bool validateUniformUint(GLContext* context, const ProgramObject* program, const LinkedUniform* u, int32_t entryIndex,
                         uint32_t element, int32_t, int32_t count, uint32_t components) {
    if (count < 0) return fail(context, kGLInvalidValue);
    if (!u || uint32_t(entryIndex) >= program->linkInfo->uniformCount) return fail(context);
    if (u->wordsPerElement != components || (u->typeCode != components + 20 && u->typeCode != components + 3))
        return fail(context);
    if (count > 1 && !u->isArray) return fail(context);
    if (element >= u->arraySize) return fail(context);
    return bindableRuleHolds(program, u, entryIndex) || fail(context);
}

bool validateUniformDouble(GLContext* context, const ProgramObject* program, const LinkedUniform* u, int32_t entryIndex,
                           uint32_t element, int32_t, int32_t count, bool isMatrix, uint32_t components,
                           uint32_t columns, uint32_t rows) {
    if (!u || uint32_t(entryIndex) >= program->linkInfo->uniformCount) return fail(context);
    if (count < 0) return fail(context, kGLInvalidValue);
    if (isMatrix) {
        if (u->typeCode != uniformMatrixTypeCode(columns, rows, true) || u->wordsPerElement != 2 * columns * rows)
            return fail(context);
    } else if (u->wordsPerElement != 2 * components || u->typeCode != components + 24) {
        return fail(context);
    }
    if (count > 1 && !u->isArray) return fail(context);
    if (element >= u->arraySize) return fail(context);
    return bindableRuleHolds(program, u, entryIndex) || fail(context);
}

bool validateUniformInt64(GLContext* context, const ProgramObject* program, const LinkedUniform* u, int32_t entryIndex,
                          uint32_t element, int32_t count, uint32_t components, bool isUnsigned) {
    if (!u || uint32_t(entryIndex) >= program->linkInfo->uniformCount) return fail(context);
    if (count < 0) return fail(context, kGLInvalidValue);
    const uint32_t first = isUnsigned ? kUniformTypeUint64 : kUniformTypeInt64;
    if (u->wordsPerElement != 2 * components || u->typeCode != first + components - 1) return fail(context);
    if (count > 1 && !u->isArray) return fail(context);
    if (element >= u->arraySize) return fail(context);
    return bindableRuleHolds(program, u, entryIndex) || fail(context);
}

bool uniformWriteFloatsDirect(GLContext* context, const ShaderProgramHead* object, int32_t location,
                              uint32_t components, const uint32_t* words) {
    // The location checks of validateUniformLocation and resolve.
    if (!object || object->kind != kObjectKindProgram || location < 0 || context->api == kApiGles2) return false;
    const auto* program = reinterpret_cast<const ProgramObject*>(object);
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->linkStatus || !info || !info->locationIndex || !info->uniforms || !info->uniformValueRecords ||
        location >= info->plainLocationCount || location >= info->locationCount)
        return false;
    // The type checks of validateUniformFloat: a float target (no bools to
    // convert to), not bindable, the element inside the uniform.
    const int32_t index = info->locationIndex[location];
    if (index < 0 || uint32_t(index) >= info->uniformCount) return false;
    const LinkedUniform& u = info->uniforms[index];
    if (u.bindable || u.wordsPerElement != components || u.typeCode != components + 7 || location < u.baseLocation ||
        uint32_t(location - u.baseLocation) >= u.arraySize)
        return false;
    const UniformValueRecord* record = &info->uniformValueRecords[location];
    if (uniformRowEqual(record, words, components)) return true;
    flushPendingVertices(context);
    uniformStoreRow(record, words, components);
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
    markUniformValues(context);
    return true;
}

void implUniformValues(GLContext* context, ProgramObject* program, int32_t location, uint32_t components, int32_t count,
                       const void* values, UniformSource source, UniformPath path) {
    uint32_t element = 0;
    const LinkedUniform* u = plainAt(program, location, &element);
    if (!u || !values || components < 1 || components > 4) return;
    const uint32_t n = elementsWritten(u, element, count);
    const bool bools = u->typeCode == components + 3;
    const auto* src = static_cast<const uint32_t*>(values);
    const bool floatTarget = u->typeCode == components + 7;
    const bool flush = path != UniformPath::ProgramUniform;
    const bool convert = source == UniformSource::ScalarFloats ? bools
                         : source == UniformSource::Ints       ? floatTarget && flush
                                                               : false;
    if (!convert) return writeRows(context, program, location, src, components, n, bools, flush);
    // Scalar floats reach bools as floats tested against 0.0 (-0.0 false,
    // NaN true); ints reach float vectors converted. The converted values
    // go through a bounded local copy, a run of rows at a time.
    constexpr uint32_t kRun = 64;
    uint32_t words[kRun * 4];
    auto converted = [&](uint32_t first, uint32_t rows) {
        for (uint32_t i = 0; i < rows * components; ++i) {
            const uint32_t w = src[size_t(first) * components + i];
            float f;
            memcpy(&f, &w, 4);
            if (source == UniformSource::ScalarFloats) {
                words[i] = f != 0.0f ? 1u : 0u;
            } else {
                const float g = float(int32_t(w));
                memcpy(&words[i], &g, 4);
            }
        }
        return words;
    };
    const UniformValueRecord* record = &program->linkInfo->uniformValueRecords[location];
    bool same = true;
    for (uint32_t first = 0; first < n && same; first += kRun) {
        const uint32_t rows = std::min(kRun, n - first);
        same = uniformRowsEqual(record, first, converted(first, rows), components, rows, bools);
    }
    if (same) return;
    if (flush) flushPendingVertices(context);
    for (uint32_t first = 0; first < n; first += kRun) {
        const uint32_t rows = std::min(kRun, n - first);
        uniformStoreRows(record, first, converted(first, rows), components, rows, bools);
    }
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
    markUniformValues(context);
}

void implUniform1iv(GLContext* context, ProgramObject* program, int32_t location, int32_t count, const int32_t* values,
                    int32_t entryIndex, uint32_t element, UniformPath path) {
    ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    if (!info || !values || count <= 0 || entryIndex < 0) return;
    const bool flush = path != UniformPath::ProgramUniform;
    const uint32_t index = uint32_t(entryIndex);
    if (index >= info->imageIndexBase) {
        if (!info->images || index - info->imageIndexBase >= info->imageCount) return;
        LinkedImage& m = info->images[index - info->imageIndexBase];
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t e = element + uint32_t(i);
            const uint32_t v = uint32_t(values[i]);
            if (e >= elementsOf(m.isArray, m.arraySize) || v > kMaxImageUnit) return;
            assignImageUnit(context, program, m, e, v, location + i, path == UniformPath::Uniform1i);
        }
        return;
    }
    if (index >= info->samplerIndexBase) {
        if (!info->samplers || index - info->samplerIndexBase >= info->samplerCount) return;
        LinkedSampler& s = info->samplers[index - info->samplerIndexBase];
        const uint32_t units = std::min<uint32_t>(context->limits.maxCombinedTextureImageUnits, kLinkTextureUnitCount);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t e = element + uint32_t(i);
            if (e >= elementsOf(s.isArray, s.arraySize) || values[i] < 0 || uint32_t(values[i]) >= units) return;
            assignSamplerUnit(context, program, s, e, uint32_t(values[i]), location + i, flush);
        }
        return;
    }
    implUniformValues(context, program, location, 1, count, values, UniformSource::Words, path);
}

void implUniformMatrix(GLContext* context, ProgramObject* program, int32_t location, int32_t count, bool transpose,
                       uint32_t columns, uint32_t rows, const float* values, UniformPath path) {
    uint32_t element = 0;
    const LinkedUniform* u = plainAt(program, location, &element);
    if (!u || !values || columns < 2 || columns > 4 || rows < 2 || rows > 4) return;
    const uint32_t n = elementsWritten(u, element, count);
    const UniformValueRecord* record = &program->linkInfo->uniformValueRecords[location];
    const uint32_t size = columns * rows;
    // Column c of matrix k goes to row k * C + c, its R floats at the start.
    auto columnMajor = [&](uint32_t k, uint32_t* out) {
        for (uint32_t c = 0; c < columns; ++c)
            for (uint32_t r = 0; r < rows; ++r) {
                const float v = transpose ? values[k * size + r * columns + c] : values[k * size + c * rows + r];
                memcpy(&out[c * rows + r], &v, 4);
            }
    };
    uint32_t m[16];
    bool same = true;
    for (uint32_t k = 0; k < n && same; ++k) {
        columnMajor(k, m);
        same = uniformRowsEqual(record, k * columns, m, rows, columns, false);
    }
    if (same) return;
    if (path != UniformPath::ProgramUniform) flushPendingVertices(context);
    for (uint32_t k = 0; k < n; ++k) {
        columnMajor(k, m);
        uniformStoreRows(record, k * columns, m, rows, columns, false);
    }
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
    markUniformValues(context);
}

namespace {

// The 8-byte writes (doubles and 64-bit integers): `cols` columns of
// `perColumn` values an element, each value copied bit for bit, low word
// first; a transposed matrix is read row by row.
void writeWideValues(GLContext* context, ProgramObject* program, int32_t location, int32_t count, bool transpose,
                     bool matrix, uint32_t cols, uint32_t perColumn, const void* values) {
    uint32_t element = 0;
    const LinkedUniform* u = plainAt(program, location, &element);
    if (!u || !values || perColumn < 1 || perColumn > 4 || cols < 1 || cols > 4) return;
    const uint32_t n = elementsWritten(u, element, count);
    const UniformValueRecord* record = &program->linkInfo->uniformValueRecords[location];
    const auto* bytes = static_cast<const uint8_t*>(values);
    const uint32_t size = cols * perColumn;
    auto columnMajor = [&](uint32_t k, uint32_t* out) {
        for (uint32_t c = 0; c < cols; ++c)
            for (uint32_t r = 0; r < perColumn; ++r) {
                const size_t from = matrix && transpose ? (k * perColumn + r) * cols + c : k * size + c * perColumn + r;
                memcpy(&out[2 * (c * perColumn + r)], bytes + from * 8, 8);
            }
    };
    uint32_t m[32];
    bool same = true;
    for (uint32_t k = 0; k < n && same; ++k) {
        columnMajor(k, m);
        same = uniformRowsEqual(record, k * cols, m, 2 * perColumn, cols, false);
    }
    if (same) return;
    flushPendingVertices(context);
    for (uint32_t k = 0; k < n; ++k) {
        columnMajor(k, m);
        uniformStoreRows(record, k * cols, m, 2 * perColumn, cols, false);
    }
    uniformMarkStagesDirty(record->stageHolders, record->stageCount);
    markUniformValues(context);
}

}  // namespace

void uniformDoubleImpl(GLContext* context, ProgramObject* program, int32_t location, int32_t count, bool transpose,
                       uint32_t columns, uint32_t rows, uint32_t callType, const double* values) {
    const bool matrix = callType >= 29;
    // A vector is one column of N doubles.
    writeWideValues(context, program, location, count, transpose, matrix, matrix ? columns : 1,
                    matrix ? rows : callType - 24, values);
}

void uniformInt64Impl(GLContext* context, ProgramObject* program, int32_t location, int32_t count, uint32_t components,
                      const void* values) {
    writeWideValues(context, program, location, count, false, false, 1, components, values);
}
