// Active uniforms, blocks, attributes and fragment outputs. The answers come
// from the link information; the GL_UNIFORM index space is that of the
// program-interface queries, whose readers several of these calls use.
#include "gl/shader/active_resource_queries.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_resources.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint32_t kTypeAtomicCounter = 21;

int32_t lengthOf(const char* name) { return int32_t(name ? strlen(name) : 0); }

// Copies name into a buffer of bufSize bytes, cut to fit and terminated;
// length gets the characters written.
void copyCut(const char* source, int32_t bufSize, int32_t* length, char* out) {
    const size_t n = source ? strlen(source) : 0;
    const size_t kept = bufSize <= 0 ? 0 : (size_t(bufSize) - 1 < n ? size_t(bufSize) - 1 : n);
    if (out && bufSize > 0) {
        if (kept) memcpy(out, source, kept);
        out[kept] = 0;
    }
    if (length) *length = int32_t(kept);
}

// One pname of glGetActiveUniformsiv for resource r; false when the
// uniform's kind does not answer it.
bool activeUniformValue(const ProgramLinkInfo* info, uint32_t r, uint32_t pname, int32_t* value) {
    const uint32_t hidden =
        info->hiddenUniformEnd > info->uniformCount ? info->hiddenUniformEnd - info->uniformCount : 0;
    if (r < info->samplerIndexBase) {
        const uint32_t p = r < info->uniformCount ? r : r + hidden;
        if (!info->uniforms || p >= info->uniformRecordCount) return false;
        const LinkedUniform& u = info->uniforms[p];
        switch (pname) {
        case GL_UNIFORM_TYPE: *value = int32_t(glslTypeToEnum(u.typeCode)); return true;
        case GL_UNIFORM_SIZE: *value = int32_t(u.arraySize); return true;
        case GL_UNIFORM_NAME_LENGTH: *value = lengthOf(u.name) + (u.isArray ? 4 : 1); return true;
        case GL_UNIFORM_BLOCK_INDEX: *value = u.blockIndex; return true;
        case GL_UNIFORM_OFFSET: *value = int32_t(u.offset); return true;
        // A uniform of the default block has no buffer layout: its strides
        // answer -1, the row-major flag 0.
        case GL_UNIFORM_ARRAY_STRIDE: *value = u.blockIndex < 0 ? -1 : int32_t(u.arrayStride); return true;
        case GL_UNIFORM_MATRIX_STRIDE: *value = u.blockIndex < 0 ? -1 : int32_t(u.matrixStride); return true;
        case GL_UNIFORM_IS_ROW_MAJOR: *value = u.blockIndex < 0 ? 0 : int32_t(u.rowMajor); return true;
        case GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX: {
            *value = -1;
            for (uint32_t b = 0; info->atomicBuffers && b < info->atomicBufferCount && *value < 0; ++b)
                for (uint32_t k = 0;
                     info->atomicBuffers[b].activeVariables && k < info->atomicBuffers[b].activeVariableCount; ++k)
                    if (info->atomicBuffers[b].activeVariables[k] == p)
                        *value = int32_t(info->atomicBuffers[b].bufferIndex);
            return true;
        }
        default: return false;
        }
    }
    if (r < info->atomicIndexBase) {
        const bool sampler = r < info->imageIndexBase;
        const uint32_t k = r - (sampler ? info->samplerIndexBase : info->imageIndexBase);
        if (sampler ? (!info->samplers || k >= info->samplerCount) : (!info->images || k >= info->imageCount))
            return false;
        const char* name = sampler ? info->samplers[k].name : info->images[k].name;
        const uint32_t type = sampler ? info->samplers[k].typeCode : info->images[k].typeCode;
        const uint32_t isArray = sampler ? info->samplers[k].isArray : info->images[k].isArray;
        const uint32_t arraySize = sampler ? info->samplers[k].arraySize : info->images[k].arraySize;
        switch (pname) {
        case GL_UNIFORM_TYPE: *value = int32_t(glslTypeToEnum(type)); return true;
        case GL_UNIFORM_SIZE: *value = int32_t(arraySize); return true;
        case GL_UNIFORM_NAME_LENGTH:
            *value =
                sampler ? lengthOf(name) + (isArray ? 4 : 1) : int32_t(info->images[k].nameLength) + (isArray ? 3 : 0);
            return true;
        case GL_UNIFORM_BLOCK_INDEX:
        case GL_UNIFORM_OFFSET:
        case GL_UNIFORM_ARRAY_STRIDE:
        case GL_UNIFORM_MATRIX_STRIDE: *value = -1; return true;
        case GL_UNIFORM_IS_ROW_MAJOR: *value = 0; return true;
        default: return false;
        }
    }
    const uint32_t k = r - info->atomicIndexBase;
    if (!info->atomicCounters || k >= info->atomicCounterCount) return false;
    const LinkedAtomicCounter& c = info->atomicCounters[k];
    switch (pname) {
    case GL_UNIFORM_TYPE:
        *value =
            int32_t(c.typeCode == kTypeAtomicCounter ? GL_UNSIGNED_INT_ATOMIC_COUNTER : glslTypeToEnum(c.typeCode));
        return true;
    case GL_UNIFORM_SIZE: *value = int32_t(c.arraySize); return true;
    case GL_UNIFORM_NAME_LENGTH: *value = lengthOf(c.name) + (c.isArray ? 4 : 1); return true;
    case GL_UNIFORM_BLOCK_INDEX: *value = -1; return true;
    case GL_UNIFORM_OFFSET: *value = int32_t(c.offset); return true;
    case GL_UNIFORM_ARRAY_STRIDE: *value = int32_t(c.arrayStride); return true;
    case GL_UNIFORM_MATRIX_STRIDE:
    case GL_UNIFORM_IS_ROW_MAJOR: *value = 0; return true;
    case GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX: *value = int32_t(c.bufferIndex); return true;
    default: return false;
    }
}

}  // namespace

void implGetActiveUniform(GLContext* context, uint32_t program, uint32_t index, int32_t bufSize, int32_t* length,
                          int32_t* size, uint32_t* type, char* name) {
    const bool checks = glChecksArguments(context);
    if (checks && (program == 0 || bufSize < 0)) return glRecordErrorIn(context, kGLInvalidValue);
    ShaderProgramHead* object = program ? shaderProgramLookup(context, program) : nullptr;
    if (!object || object->kind != kObjectKindProgram) {
        if (checks) glRecordErrorIn(context, object ? kGLInvalidOperation : kGLInvalidValue);
        return;
    }
    const ProgramObject* p = reinterpret_cast<ProgramObject*>(object);
    const ProgramLinkInfo* info = p->linkInfo;
    const bool inRange = info && index >= info->uniformIndexBase && index < info->uniformResourceCount;
    if (checks && p->linkStatus && !inRange) return glRecordErrorIn(context, kGLInvalidValue);
    if (!p->linkStatus) {
        if (!p->attachedCount) return glRecordErrorIn(context, kGLInvalidValue);
        if (length) *length = 0;
        if (name && bufSize > 0) name[0] = 0;
        return;
    }
    // Unchecked, an index past the uniforms reads nothing.
    if (!inRange) return;
    implGetProgramResourceName(context, program, GL_UNIFORM, index, bufSize, length, name);
    const uint32_t arraySize = GL_ARRAY_SIZE, typeProp = GL_TYPE;
    if (size) implGetProgramResourceiv(context, program, GL_UNIFORM, index, 1, &arraySize, 1, nullptr, size);
    if (type)
        implGetProgramResourceiv(context, program, GL_UNIFORM, index, 1, &typeProp, 1, nullptr,
                                 reinterpret_cast<int32_t*>(type));
}

void implGetActiveUniformsiv(GLContext* context, int32_t count, const uint32_t* indices, uint32_t pname,
                             int32_t* params, const ProgramObject* program) {
    const bool checks = glChecksArguments(context);
    const ProgramLinkInfo* info = program->linkInfo;
    const uint32_t bound = info ? info->uniformResourceCount : 0;
    // Every index is checked before anything is written, so a bad one
    // leaves params as the caller had them.
    for (int32_t i = 0; i < count; ++i)
        if (indices[i] >= bound) {
            if (checks) glRecordErrorIn(context, kGLInvalidValue);
            return;
        }
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!activeUniformValue(info, indices[i], pname, &value)) {
            if (checks) return glRecordErrorIn(context, kGLInvalidEnum);
            continue;
        }
        params[i] = value;
    }
}

void implGetUniformIndices(GLContext* context, int32_t count, const char* const* names, uint32_t* indices,
                           const ProgramObject* program) {
    for (int32_t i = 0; i < count; ++i) {
        indices[i] = GL_INVALID_INDEX;
        uint32_t baseLength = 0, element = 0;
        bool hasIndex = false;
        if (!names[i] || !parseResourceArrayName(names[i], &baseLength, &element, &hasIndex) || element != 0) continue;
        // A linked program answers through the GL_UNIFORM index lookup; an
        // unlinked one has no uniforms.
        indices[i] = implGetProgramResourceIndex(context, program, GL_UNIFORM, names[i]);
    }
}

uint32_t implGetUniformBlockIndex(GLContext*, const ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; name && info && info->uniformBlocks && i < info->uniformBlockCount; ++i) {
        const LinkedUniformBlock& b = info->uniformBlocks[i];
        if ((b.name && strcmp(b.name, name) == 0) || (b.instanceName && strcmp(b.instanceName, name) == 0)) return i;
    }
    return GL_INVALID_INDEX;
}

void implGetActiveUniformBlockName(GLContext*, const ProgramObject* program, uint32_t index, int32_t bufSize,
                                   int32_t* length, char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->linkStatus || !info || !info->uniformBlocks || index >= info->uniformBlockCount || !name ||
        bufSize <= 0) {
        if (length) *length = 0;
        if (name && bufSize > 0) name[0] = 0;
        return;
    }
    copyCut(info->uniformBlocks[index].name, bufSize, length, name);
}

void implUniformBlockBinding(GLContext* context, ProgramObject* program, uint32_t index, uint32_t binding) {
    ProgramLinkInfo* info = program->linkInfo;
    if (!info || !info->uniformBlocks || index >= info->uniformBlockCount) return;
    info->uniformBlocks[index].binding = int32_t(binding);
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceUniformBuffers);
}

void implShaderStorageBlockBinding(GLContext* context, ProgramObject* program, uint32_t index, uint32_t binding) {
    ProgramLinkInfo* info = program->linkInfo;
    if (!info || !info->storageBlocks || index >= info->storageBlockCount) return;
    info->storageBlocks[index].binding = int32_t(binding);
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceStorageBuffers);
}

void implGetActiveAttrib(GLContext*, const ProgramObject* program, uint32_t index, int32_t bufSize, int32_t* length,
                         int32_t* size, uint32_t* type, char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->linkStatus || !info || !info->attributes || index >= info->attributeCount) {
        if (length) *length = 0;
        if (name && bufSize > 0) name[0] = 0;
        return;
    }
    const LinkedAttribute& a = info->attributes[index];
    if (type) *type = glslTypeToEnum(a.typeCode);
    if (size) *size = a.arraySize ? int32_t(a.arraySize) : 1;
    if (bufSize > 0)
        copyCut(a.name, bufSize, length, name);
    else if (length)
        *length = 0;
}

int32_t implGetFragDataLocation(GLContext*, const ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    uint32_t baseLength = 0, element = 0;
    bool hasIndex = false;
    if (!program->hasFragment || !info || !name || !parseResourceArrayName(name, &baseLength, &element, &hasIndex))
        return -1;
    for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i) {
        const LinkedFragmentOutput& o = info->fragmentOutputs[i];
        if (o.name && strlen(o.name) == baseLength && strncmp(o.name, name, baseLength) == 0)
            return o.location + int32_t(element);
    }
    return -1;
}

int32_t implGetFragDataIndex(GLContext*, const ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->hasFragment || !info || !name) return -1;
    for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i)
        if (info->fragmentOutputs[i].name && strcmp(info->fragmentOutputs[i].name, name) == 0)
            return int32_t(info->fragmentOutputs[i].index);
    return -1;
}
