#include "gl/shader/uniform_reads.h"

#include <GL/glcorearb.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_values.h"
#include "gl/context/query_convert.h"

namespace {

uint32_t valueBytes(uint32_t kind) {
    return kind == QUERY_TYPE_DOUBLE || kind == QUERY_TYPE_INT64 || kind == QUERY_TYPE_UINT64 ? 8 : 4;
}

const void* firstStage(void* const stageAddrs[6]) {
    for (int k = 0; k < kLinkStageCount; ++k)
        if (stageAddrs[k]) return stageAddrs[k];
    return nullptr;
}

// The unit of a sampler or image element (glGetUniformiv); false when the
// entry is neither.
bool readUnit(const ProgramLinkInfo* info, uint32_t entry, int32_t location, int32_t* unit, bool* found) {
    *found = false;
    if (entry >= info->imageIndexBase && entry < info->atomicIndexBase) {
        const uint32_t k = entry - info->imageIndexBase;
        if (!info->images || k >= info->imageCount) return false;
        const LinkedImage& m = info->images[k];
        const int64_t element = int64_t(location) - m.baseLocation;
        if (element < 0 || element >= int64_t(m.arraySize ? m.arraySize : 1) || !m.units) return false;
        *unit = m.units[element];
        return *found = true;
    }
    if (entry >= info->samplerIndexBase && entry < info->imageIndexBase) {
        const uint32_t k = entry - info->samplerIndexBase;
        if (!info->samplers || k >= info->samplerCount) return false;
        const LinkedSampler& s = info->samplers[k];
        const int64_t element = int64_t(location) - s.baseLocation;
        if (element < 0 || element >= int64_t(s.arraySize ? s.arraySize : 1) || !s.units) return false;
        *unit = s.units[element];
        return *found = true;
    }
    return true;
}

}  // namespace

void getUniformValueScalar(GLContext* context, void* const stageAddrs[6], void* dst, uint32_t count, uint32_t fromKind,
                           uint32_t toKind) {
    if (const void* src = firstStage(stageAddrs))
        queryConvertValues(context, fromKind, src, toKind, dst, int32_t(count));
}

void getUniformValueArray(GLContext* context, void* const stageAddrs[6], void* dst, uint32_t rows, uint32_t columns,
                          uint32_t componentBytes, uint32_t fromKind, uint32_t toKind) {
    const uint8_t* src = static_cast<const uint8_t*>(firstStage(stageAddrs));
    if (!src) return;
    const uint32_t rowBytes = (rows * componentBytes + 15) & ~15u;
    for (uint32_t c = 0; c < columns; ++c)
        queryConvertValues(context, fromKind, src + size_t(c) * rowBytes, toKind,
                           static_cast<uint8_t*>(dst) + size_t(c) * rows * valueBytes(toKind), int32_t(rows));
}

void getUniformValues(GLContext* context, uint32_t name, int32_t location, const UniformReadKind& kind, void* params) {
    const bool checks = glChecksArguments(context);
    const bool doubles = valueBytes(kind.valueKind) == 8;
    const auto refuse = [context, checks](uint32_t code) {
        if (checks) glRecordErrorIn(context, code);
    };
    if (checks && (name == 0 || (!doubles && !params))) return refuse(kGLInvalidValue);
    if (location < 0) return refuse(kGLInvalidOperation);
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (!object) return refuse(kGLInvalidValue);
    if (object->kind != kObjectKindProgram) return refuse(kGLInvalidOperation);
    const ProgramObject* program = reinterpret_cast<const ProgramObject*>(object);
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->linkStatus || !info) return refuse(kGLInvalidOperation);
    if (location >= info->locationCount || !info->locationIndex) return refuse(kGLInvalidOperation);
    const int32_t entryValue = info->locationIndex[location];
    if (entryValue < 0) return refuse(kGLInvalidOperation);
    const uint32_t entry = uint32_t(entryValue);
    if (kind.unitsAnswer && entry >= info->samplerIndexBase) {
        int32_t unit = 0;
        bool found = false;
        if (entry >= info->atomicIndexBase || !readUnit(info, entry, location, &unit, &found) || !found)
            return refuse(kGLInvalidOperation);
        if (kind.bufSize >= 0 && kind.bufSize < 4) return refuse(kGLInvalidOperation);
        if (params) *static_cast<int32_t*>(params) = unit;
        return;
    }
    // Plain uniforms only: the library's records before the hidden ones.
    if (entry >= info->uniformCount || !info->uniforms || entry >= info->uniformRecordCount)
        return refuse(kGLInvalidOperation);
    const LinkedUniform& u = info->uniforms[entry];
    const int64_t element = int64_t(location) - u.baseLocation;
    if (element < 0 || element >= int64_t(u.arraySize ? u.arraySize : 1)) return refuse(kGLInvalidOperation);
    uint32_t rows = 1, columns = 1, unused = 1;
    uniformTypeShape(u.typeCode, &rows, &columns, &unused);
    const bool matrix = rows > 1 || columns > 1;
    const bool storedDoubles = uniformTypeIsWide(u.typeCode);
    const uint32_t count = storedDoubles ? u.wordsPerElement / 2 : u.wordsPerElement;
    const uint32_t values = matrix ? rows * columns : count;
    if (kind.bufSize >= 0 && int64_t(kind.bufSize) < int64_t(values) * valueBytes(kind.valueKind))
        return refuse(kGLInvalidOperation);
    UniformStorageHolder* holders[6];
    void* addrs[6];
    int32_t offsets[6];
    if (!uniformLocateStageStorage(program, holders, &u, addrs, matrix ? rows : count, matrix ? columns : 1,
                                   uint32_t(element), offsets))
        return refuse(kGLInvalidOperation);
    if (!params) return;
    uint32_t fromKind = uniformTypeBaseKind(u.typeCode);
    // A 64-bit integer read as the other signedness keeps its bits.
    const auto isInt64Kind = [](uint32_t k) { return k == QUERY_TYPE_INT64 || k == QUERY_TYPE_UINT64; };
    if (isInt64Kind(fromKind) && isInt64Kind(kind.valueKind)) fromKind = kind.valueKind;
    if (matrix)
        getUniformValueArray(context, addrs, params, rows, columns, storedDoubles ? 8 : 4, fromKind, kind.valueKind);
    else
        getUniformValueScalar(context, addrs, params, count, fromKind, kind.valueKind);
}
