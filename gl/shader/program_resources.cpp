// The transform-feedback varyings of a program come from the shaders' own
// declarations (xfbFromShader) or from glTransformFeedbackVaryings, whose
// list may hold the buffer and skip markers: those have no output and
// answer fixed values.
#include "gl/shader/program_resources.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr const char* kNextBuffer = "gl_NextBuffer";
constexpr const char* kSkipComponents = "gl_SkipComponents";

// 1-4 for "gl_SkipComponents1" .. "4", 0 for "gl_NextBuffer", -1 otherwise.
int markerValue(const char* name) {
    if (!name) return -1;
    if (strcmp(name, kNextBuffer) == 0) return 0;
    const size_t n = strlen(kSkipComponents);
    if (strncmp(name, kSkipComponents, n) == 0 && name[n] >= '1' && name[n] <= '4' && name[n + 1] == 0)
        return name[n] - '0';
    return -1;
}

struct XfbVarying {
    const char* name;
    const LinkedXfbOutput* output;  // null for a marker or a missing record
    const LinkedXfbEntry* entry;
};

uint32_t xfbVaryingCount(const ProgramLinkInfo* info) {
    return info->xfbFromShader ? info->xfbShaderVaryingCount : info->xfbVaryingCount;
}

XfbVarying xfbVarying(const ProgramLinkInfo* info, uint32_t r) {
    XfbVarying v{nullptr, nullptr, nullptr};
    if (info->xfbFromShader) {
        v.entry = info->xfbEntries ? &info->xfbEntries[r] : nullptr;
        if (v.entry && info->xfbOutputs) v.output = &info->xfbOutputs[v.entry->outputIndex];
        v.name = v.output ? v.output->name : nullptr;
        return v;
    }
    v.name = info->xfbVaryingNames ? info->xfbVaryingNames[r] : nullptr;
    if (markerValue(v.name) >= 0) return v;
    if (info->xfbVaryingOutputMap && info->xfbOutputs) v.output = &info->xfbOutputs[info->xfbVaryingOutputMap[r]];
    if (info->xfbVaryingEntryMap && info->xfbEntries) v.entry = &info->xfbEntries[info->xfbVaryingEntryMap[r]];
    return v;
}

ProgramObject* programOf(GLContext* context, uint32_t name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindProgram) return reinterpret_cast<ProgramObject*>(object);
    if (checks) glRecordErrorIn(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// The number of resources an interface has; false for an interface the
// property query does not know.
bool interfaceBound(GLContext* context, const ProgramLinkInfo* info, uint32_t interface, uint32_t* bound) {
    switch (interface) {
    case GL_TRANSFORM_FEEDBACK_VARYING: *bound = info ? xfbVaryingCount(info) : 0; return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER: *bound = context->limits.maxTransformFeedbackBuffers; return true;
    case GL_UNIFORM:
    case GL_UNIFORM_BLOCK:
    case GL_ATOMIC_COUNTER_BUFFER:
    case GL_PROGRAM_INPUT:
    case GL_PROGRAM_OUTPUT:
    case GL_BUFFER_VARIABLE:
    case GL_SHADER_STORAGE_BLOCK:
    case GL_VERTEX_SUBROUTINE:
    case GL_TESS_CONTROL_SUBROUTINE:
    case GL_TESS_EVALUATION_SUBROUTINE:
    case GL_GEOMETRY_SUBROUTINE:
    case GL_FRAGMENT_SUBROUTINE:
    case GL_COMPUTE_SUBROUTINE:
    case GL_VERTEX_SUBROUTINE_UNIFORM:
    case GL_TESS_CONTROL_SUBROUTINE_UNIFORM:
    case GL_TESS_EVALUATION_SUBROUTINE_UNIFORM:
    case GL_GEOMETRY_SUBROUTINE_UNIFORM:
    case GL_FRAGMENT_SUBROUTINE_UNIFORM:
    case GL_COMPUTE_SUBROUTINE_UNIFORM: *bound = 0; return true;
    default: return false;
    }
}

// One property of a transform-feedback varying; false for one it does not
// answer.
bool xfbVaryingProp(const ProgramLinkInfo* info, uint32_t r, uint32_t prop, int32_t* value) {
    const XfbVarying v = xfbVarying(info, r);
    const int marker = info->xfbFromShader ? -1 : markerValue(v.name);
    switch (prop) {
    case GL_NAME_LENGTH: *value = int32_t(v.name ? strlen(v.name) : 0) + 1; return true;
    case GL_TYPE: *value = marker >= 0 || !v.output ? 0 : int32_t(glslTypeToEnum(v.output->typeCode)); return true;
    case GL_ARRAY_SIZE: {
        if (marker >= 0) return *value = marker, true;
        uint32_t base = 0, element = 0;
        bool indexed = false;
        if (v.name && strncmp(v.name, "gl_", 3) != 0 && parseResourceArrayName(v.name, &base, &element, &indexed) &&
            indexed)
            return *value = 1, true;
        *value = v.output ? int32_t(v.output->arraySize) : 0;
        return true;
    }
    case GL_OFFSET: *value = v.entry ? int32_t(v.entry->offset) : 0; return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_INDEX:
        *value = marker >= 0 || !v.entry ? -1 : int32_t(v.entry->bufferIndex);
        return true;
    default: return false;
    }
}

}  // namespace

void implGetProgramResourceName(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                                int32_t bufSize, int32_t* length, char* name) {
    const bool checks = glChecksArguments(context);
    if (checks) {
        if (program == 0 || bufSize < 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (interface < GL_UNIFORM || interface > GL_TRANSFORM_FEEDBACK_VARYING || interface == GL_IS_PER_PATCH)
            return glRecordErrorIn(context, kGLInvalidEnum);
    }
    ProgramObject* object = programOf(context, program, checks);
    if (!object) return;
    if (!object->linkStatus) {
        if (checks && object->attachedCount == 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (length) *length = 0;
        if (name && bufSize > 0) name[0] = 0;
        return;
    }
    // Unchecked, a negative size has room for nothing either.
    if (bufSize <= 0) return;
    const ProgramLinkInfo* info = object->linkInfo;
    uint32_t bound = 0;
    if (!interfaceBound(context, info, interface, &bound)) bound = 0;
    if (index >= bound || interface != GL_TRANSFORM_FEEDBACK_VARYING) {
        if (checks) glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    const char* source = xfbVarying(info, index).name;
    if (!source) source = "";
    const size_t sourceLength = strlen(source);
    const size_t n = size_t(bufSize) < sourceLength + 1 ? size_t(bufSize) : sourceLength + 1;
    if (name) {
        memcpy(name, source, n - 1);
        name[n - 1] = 0;
    }
    if (length) *length = int32_t(n - 1);
}

void implGetProgramResourceiv(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                              int32_t propCount, const uint32_t* props, int32_t bufSize, int32_t* length,
                              int32_t* params) {
    const bool checks = glChecksArguments(context);
    if (checks && (bufSize < 0 || propCount <= 0 || program == 0)) return glRecordErrorIn(context, kGLInvalidValue);
    ProgramObject* object = programOf(context, program, checks);
    if (!object || bufSize <= 0 || propCount <= 0 || !props || !params) return;
    const ProgramLinkInfo* info = object->linkInfo;
    uint32_t bound = 0;
    if (!interfaceBound(context, info, interface, &bound)) return glRecordErrorIn(context, kGLInvalidEnum);
    if (index >= bound) return;
    int32_t written = 0;
    for (int32_t i = 0; i < propCount && written < bufSize; ++i) {
        int32_t value = 0;
        bool answered = false;
        if (interface == GL_TRANSFORM_FEEDBACK_VARYING) {
            answered = xfbVaryingProp(info, index, props[i], &value);
        } else if (interface == GL_TRANSFORM_FEEDBACK_BUFFER && props[i] == GL_TRANSFORM_FEEDBACK_BUFFER_STRIDE) {
            answered = true;
            value = info && info->xfbBufferStrides ? info->xfbBufferStrides[index] : 0;
        }
        if (!answered) {
            // Both transform-feedback readers skip what they do not answer
            // while checks are off.
            if (checks) {
                glRecordErrorIn(context, interface == GL_TRANSFORM_FEEDBACK_VARYING && props[i] >= GL_NAME_LENGTH &&
                                                 props[i] <= GL_LOCATION
                                             ? kGLInvalidOperation
                                             : kGLInvalidEnum);
                break;
            }
            continue;
        }
        params[written++] = value;
    }
    if (length) *length = written;
}
