// glGetBufferParameteriv/i64v, their named forms and glGetBufferPointerv.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"

namespace {

// The value of pname, false for a pname no buffer answers. The named form
// alone answers GL_BUFFER_MAP_POINTER.
bool parameterValue(const BufferObject* object, uint32_t pname, bool named, int64_t* value) {
    switch (pname) {
    case GL_BUFFER_SIZE: *value = object->size; return true;
    case GL_BUFFER_USAGE: *value = object->usage; return true;
    case GL_BUFFER_ACCESS: *value = object->access; return true;
    case GL_BUFFER_MAPPED: *value = object->mapped ? 1 : 0; return true;
    case GL_BUFFER_ACCESS_FLAGS: *value = object->mapAccessFlags; return true;
    case GL_BUFFER_MAP_OFFSET: *value = object->mapOffset; return true;
    case GL_BUFFER_MAP_LENGTH: *value = object->mapLength; return true;
    case GL_BUFFER_IMMUTABLE_STORAGE: *value = object->immutable ? 1 : 0; return true;
    case GL_BUFFER_STORAGE_FLAGS: *value = object->storageFlags; return true;
    case GL_BUFFER_MAP_POINTER:
        if (!named) return false;
        *value = int64_t(reinterpret_cast<intptr_t>(object->mapPointer));
        return true;
    default: return false;
    }
}

bool answer(GLContext* context, const BufferObject* object, uint32_t pname, bool named, int64_t* value) {
    const bool checks = glChecksArguments(context);
    if (!object) {
        if (checks) glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    if (parameterValue(object, pname, named, value)) return true;
    if (checks) glRecordErrorIn(context, kGLInvalidEnum);
    return false;
}

}  // namespace

bool getBufferParameter(uint32_t target, uint32_t pname, int64_t* value) {
    GLContext* context = glCurrentContext();
    if (!context) return false;
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (kind == kBufferNoBinding) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    return answer(context, boundBuffer(context, kind), pname, false, value);
}

bool getNamedBufferParameter(uint32_t name, uint32_t pname, int64_t* value) {
    GLContext* context = glCurrentContext();
    if (!context) return false;
    return answer(context, bufferLookup(context, name), pname, true, value);
}

void writeBufferParamInt(uint32_t target, uint32_t pname, int32_t* params) {
    int64_t value = 0;
    if (getBufferParameter(target, pname, &value)) *params = int32_t(value);
}

void writeNamedBufferParamInt(uint32_t name, uint32_t pname, int32_t* params) {
    int64_t value = 0;
    if (getNamedBufferParameter(name, pname, &value)) *params = int32_t(value);
}

void writeBufferParamInt64(uint32_t target, uint32_t pname, int64_t* params) {
    int64_t value = 0;
    if (getBufferParameter(target, pname, &value)) *params = value;
}

void writeNamedBufferParamInt64(uint32_t name, uint32_t pname, int64_t* params) {
    int64_t value = 0;
    if (getNamedBufferParameter(name, pname, &value)) *params = value;
}

void implGetBufferPointerv(GLContext* context, uint32_t, uint32_t, void** out, uint32_t kind) {
    if (const BufferObject* object = boundBuffer(context, kind)) *out = object->mapPointer;
}
