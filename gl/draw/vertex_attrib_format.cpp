// Attribute formats, vertex-buffer binding points, the generic attribute
// pointers and divisors, and the per-draw mirroring of binding state into
// the generic attributes.
#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/draw/vertex_array.h"

namespace {

enum : uint32_t {
    kGlByte = 0x1400,
    kGlUnsignedByte = 0x1401,
    kGlShort = 0x1402,
    kGlUnsignedShort = 0x1403,
    kGlInt = 0x1404,
    kGlUnsignedInt = 0x1405,
    kGlFloat = 0x1406,
    kGlDouble = 0x140A,
    kGlHalfFloat = 0x140B,
    kGlFixed = 0x140C,
    kGlHalfFloatOes = 0x8D61,
    kGlBgra = 0x80E1,
    kGlIntRev = 0x8D9F,          // GL_INT_2_10_10_10_REV
    kGlUnsignedIntRev = 0x8368,  // GL_UNSIGNED_INT_2_10_10_10_REV
    kGlUnsigned10F11F11F = 0x8C3B,
    kGlUnsigned1010102Oes = 0x8DF6,  // GL_UNSIGNED_INT_10_10_10_2_OES
    kGlInt1010102Oes = 0x8DF7,       // GL_INT_10_10_10_2_OES
};

uint32_t boundArrayBufferName(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers ? buffers->bindings[kBufferArray].name : 0;
}

// The object the array-buffer binding point holds when the name is its
// name, without the name-table lookup: in a context that shares no objects
// a delete empties this context's binding points, so the point names a
// live object (one deleted while still in use is left to the lookup).
BufferObject* boundArrayBufferNamed(const GLContext* context, uint32_t name) {
    if (context->sharedObjects || context->shareCount != 0) return nullptr;
    const BufferBindingState* buffers = context->modules.buffers;
    if (!buffers || buffers->bindings[kBufferArray].name != name) return nullptr;
    BufferObject* bound = buffers->bindings[kBufferArray].buffer;
    return bound && bound->head.name == name && !(bound->head.flags & 1) ? bound : nullptr;
}

// The vertex array object a state belongs to when it is the bound one's.
VertexArrayObject* ownerOf(const GLContext* context, const void* member) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayObject* bound = arrays ? arrays->boundVertexArray : nullptr;
    if (!bound) return nullptr;
    const auto* begin = reinterpret_cast<const uint8_t*>(&bound->state);
    const auto* at = static_cast<const uint8_t*>(member);
    return at >= begin && at < begin + sizeof(VertexArrayState) ? bound : nullptr;
}

VertexArrayState* stateOf(GLContext* context, VertexArrayObject* object) {
    if (object) return &object->state;
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? &arrays->defaultVertexArray : nullptr;
}

// The dirty word of a generic attribute's format change; array draws compiled
// into a display list take a fresh layout after it.
uint32_t* dirtyWord(GLContext* context) {
    static uint32_t none;
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (arrays && context->api == kApiCompat) arrays->arrayLayoutChanged = 1;
    return arrays ? &arrays->vertexArrayDirty : &none;
}

// The index lies within the generic attributes (checked or not: an index
// past them would reach outside the record).
bool genericIndex(uint32_t index) { return index < uint32_t(kAttribGenerics); }

}  // namespace

uint32_t vertexAttribElementSize(uint32_t size, uint32_t type) {
    switch (type) {
    case kGlByte:
    case kGlUnsignedByte:
    case ATTRIB_TYPE_UBYTE_BGRA: return size;
    case kGlShort:
    case kGlUnsignedShort:
    case kGlHalfFloat:
    case kGlHalfFloatOes: return 2 * size;
    case kGlInt:
    case kGlUnsignedInt:
    case kGlFloat:
    case kGlFixed: return 4 * size;
    case kGlDouble: return 8 * size;
    case ATTRIB_TYPE_UINT_10_10_10_2:
    case ATTRIB_TYPE_INT_10_10_10_2:
    case ATTRIB_TYPE_UINT_2_10_10_10_REV:
    case ATTRIB_TYPE_INT_2_10_10_10_REV:
    case ATTRIB_TYPE_UINT_10F_11F_11F_REV:
    case ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA:
    case ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA: return 4;
    default: return 0;
    }
}

void vertexAttribSetFormat(uint32_t* dirty, VertexAttribArray* a, uint32_t size, uint32_t type, uint32_t stride,
                           uint32_t relativeOffset, const void* pointer, uint8_t normalized, uint8_t integer,
                           uint8_t isLong) {
    const uint32_t elementSize = vertexAttribElementSize(size, type);
    const uint32_t effective = stride ? stride : elementSize;
    // The 64-bit form reads the same arguments as doubles kept whole: a
    // switch between the forms changes the format too.
    if (a->size != size || a->type != type || a->normalized != normalized || a->integer != integer ||
        a->isLong != isLong || a->stride != stride || a->effectiveStride != effective) {
        // With the same stride the attribute keeps its place among the
        // layout's bindings.
        *dirty |= a->stride == stride && a->effectiveStride == effective ? VA_DIRTY_COMPONENTS : VA_DIRTY_FORMAT;
        a->size = size;
        a->type = type;
        a->elementSize = elementSize;
        a->normalized = normalized;
        a->integer = integer;
        a->stride = stride;
        a->effectiveStride = effective;
    }
    if (a->pointer != pointer) {
        a->pointer = pointer;
        *dirty |= VA_DIRTY_POINTER;
    }
    a->relativeOffset = relativeOffset;
    a->isLong = isLong;
}

bool vertexAttribFormatCommon(GLContext* context, uint32_t index, uint32_t* size, uint32_t* type, uint8_t normalized,
                              uint32_t relativeOffset) {
    const bool check = glChecksArguments(context);
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    const uint32_t bound = arrays ? arrays->boundVertexArrayName : 0;
    auto fail = [&](uint32_t error) {
        glRecordErrorIn(context, error);
        return false;
    };
    if (check) {
        if (context->api == kApiCore && !bound) return fail(kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return fail(kGLInvalidValue);
        if ((*size < 1 || *size > 4) && *size != kGlBgra) return fail(kGLInvalidValue);
        if (*size == kGlBgra &&
            ((*type != kGlUnsignedByte && *type != kGlIntRev && *type != kGlUnsignedIntRev) || !normalized))
            return fail(kGLInvalidOperation);
    }
    switch (*type) {
    case kGlByte:
    case kGlShort:
    case kGlUnsignedShort:
    case kGlInt:
    case kGlUnsignedInt:
    case kGlFloat:
    case kGlDouble:
    case kGlHalfFloat:
    case kGlFixed: break;
    case kGlUnsignedByte:
        if (*size == kGlBgra) *size = 4, *type = ATTRIB_TYPE_UBYTE_BGRA;
        break;
    case kGlIntRev:
    case kGlUnsignedIntRev: {
        if (*size != 4 && *size != kGlBgra) return check ? fail(kGLInvalidOperation) : false;
        const bool bgra = *size == kGlBgra;
        const bool isSigned = *type == kGlIntRev;
        *size = 4;
        *type = isSigned ? (bgra ? ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_INT_2_10_10_10_REV)
                         : (bgra ? ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_UINT_2_10_10_10_REV);
        break;
    }
    case kGlUnsigned1010102Oes:
    case kGlInt1010102Oes:
        // The GL ES pointer entry takes these; the separate formats do not.
        return check ? fail(kGLInvalidOperation) : false;
    case kGlUnsigned10F11F11F:
        if (*size != 3) return check ? fail(kGLInvalidOperation) : false;
        *type = ATTRIB_TYPE_UINT_10F_11F_11F_REV;
        break;
    default: return check ? fail(kGLInvalidEnum) : false;
    }
    if (check) {
        if (relativeOffset > context->limits.maxVertexAttribRelativeOffset) return fail(kGLInvalidValue);
        if (context->api == kApiGles2 && !bound) return fail(kGLInvalidOperation);
    }
    // Unchecked calls never reach past the generic attributes.
    return genericIndex(index);
}

bool vertexAttribIFormatCommon(GLContext* context, uint32_t index, uint32_t size, uint32_t type,
                               uint32_t relativeOffset) {
    if (glChecksArguments(context)) {
        const VertexArrayContext* arrays = context->modules.vertexArrays;
        const uint32_t bound = arrays ? arrays->boundVertexArrayName : 0;
        uint32_t error = 0;
        if (context->api == kApiCore && !bound)
            error = kGLInvalidOperation;
        else if (index >= context->limits.maxVertexAttribs || size < 1 || size > 4)
            error = kGLInvalidValue;
        else if (type < kGlByte || type > kGlUnsignedInt)
            error = kGLInvalidEnum;
        else if (relativeOffset > context->limits.maxVertexAttribRelativeOffset)
            error = kGLInvalidValue;
        else if (!bound)
            error = kGLInvalidOperation;
        if (error) {
            glRecordErrorIn(context, error);
            return false;
        }
    }
    return genericIndex(index);
}

namespace {

void setFloatFormat(GLContext* context, VertexArrayState* state, uint32_t index, uint32_t size, uint32_t type,
                    uint8_t normalized, uint32_t relativeOffset) {
    if (!state || !vertexAttribFormatCommon(context, index, &size, &type, normalized, relativeOffset)) return;
    vertexAttribSetFormat(dirtyWord(context), &state->genericAttribs()[index], size, type, 0, relativeOffset, nullptr,
                          normalized, 0, 0);
}

void setIntegerFormat(GLContext* context, VertexArrayState* state, uint32_t index, uint32_t size, uint32_t type,
                      uint32_t relativeOffset) {
    if (!state || !vertexAttribIFormatCommon(context, index, size, type, relativeOffset)) return;
    vertexAttribSetFormat(dirtyWord(context), &state->genericAttribs()[index], size, type, 0, relativeOffset, nullptr,
                          0, 1, 0);
}

// The 64-bit form takes GL_DOUBLE only.
void setLongFormat(GLContext* context, VertexArrayState* state, uint32_t index, uint32_t size, uint32_t type,
                   uint32_t relativeOffset) {
    if (!state) return;
    if (glChecksArguments(context)) {
        uint32_t error = 0;
        if (index >= context->limits.maxVertexAttribs || size < 1 || size > 4 ||
            relativeOffset > context->limits.maxVertexAttribRelativeOffset)
            error = kGLInvalidValue;
        else if (type != kGlDouble)
            error = kGLInvalidEnum;
        if (error) {
            glRecordErrorIn(context, error);
            return;
        }
    }
    if (!genericIndex(index)) return;
    vertexAttribSetFormat(dirtyWord(context), &state->genericAttribs()[index], size, type, 0, relativeOffset, nullptr,
                          0, 0, 1);
}

}  // namespace

void vertexAttribFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint8_t normalized,
                        uint32_t relativeOffset) {
    setFloatFormat(context, currentVertexArray(context), index, size, type, normalized, relativeOffset);
}

void vertexAttribIFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint32_t relativeOffset) {
    setIntegerFormat(context, currentVertexArray(context), index, size, type, relativeOffset);
}

void vertexAttribLFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint32_t relativeOffset) {
    setLongFormat(context, currentVertexArray(context), index, size, type, relativeOffset);
}

void vertexArrayAttribFormat(GLContext* context, uint32_t, uint32_t index, uint32_t size, uint32_t type,
                             uint8_t normalized, uint32_t relativeOffset, VertexArrayObject* object) {
    setFloatFormat(context, stateOf(context, object), index, size, type, normalized, relativeOffset);
}

void vertexArrayAttribIFormat(GLContext* context, uint32_t, uint32_t index, uint32_t size, uint32_t type,
                              uint32_t relativeOffset, VertexArrayObject* object) {
    setIntegerFormat(context, stateOf(context, object), index, size, type, relativeOffset);
}

void vertexArrayAttribLFormat(GLContext* context, uint32_t, uint32_t index, uint32_t size, uint32_t type,
                              uint32_t relativeOffset, VertexArrayObject* object) {
    setLongFormat(context, stateOf(context, object), index, size, type, relativeOffset);
}

void vertexAttribBinding(GLContext* context, uint32_t attribIndex, uint32_t bindingIndex) {
    VertexArrayState* state = currentVertexArray(context);
    if (state && genericIndex(attribIndex) && bindingIndex < uint32_t(kVertexBufferBindings))
        state->genericAttribs()[attribIndex].bindingIndex = bindingIndex;
}

void vertexArrayAttribBinding(GLContext* context, uint32_t, uint32_t attribIndex, uint32_t bindingIndex,
                              VertexArrayObject* object) {
    VertexArrayState* state = stateOf(context, object);
    if (state && genericIndex(attribIndex) && bindingIndex < uint32_t(kVertexBufferBindings))
        state->genericAttribs()[attribIndex].bindingIndex = bindingIndex;
}

void vertexBindingDivisor(GLContext* context, uint32_t bindingIndex, uint32_t divisor) {
    VertexArrayState* state = currentVertexArray(context);
    if (state && bindingIndex < uint32_t(kVertexBufferBindings)) state->bindings[bindingIndex].divisor = divisor;
}

void vertexArrayBindingDivisor(GLContext* context, uint32_t, uint32_t bindingIndex, uint32_t divisor,
                               VertexArrayObject* object) {
    VertexArrayState* state = stateOf(context, object);
    if (state && bindingIndex < uint32_t(kVertexBufferBindings)) state->bindings[bindingIndex].divisor = divisor;
}

void vertexAttribDivisor(GLContext* context, uint32_t index, uint32_t divisor) {
    VertexArrayState* state = currentVertexArray(context);
    if (!state || !genericIndex(index)) return;
    state->genericAttribs()[index].bindingIndex = index;
    state->bindings[index].divisor = divisor;
}

void bindVertexBufferCommon(GLContext* context, VertexBufferBinding* binding, uint32_t bufferName, int64_t offset,
                            uint32_t stride, uint8_t setByAttribPointer, uint8_t notify) {
    if (!binding) return;
    BufferObject* fresh = nullptr;
    if (bufferName) {
        fresh = boundArrayBufferNamed(context, bufferName);
        if (!fresh) fresh = bufferLookup(context, bufferName);
        if (!fresh) {
            NameTable* table = context->names.buffers;
            if (glChecksArguments(context) && table && !nameTableObject(context, table, bufferName)) {
                bool generated = false;
                for (const NameRange* r = table->ranges; r && r->first <= bufferName; r = r->next)
                    if (uint64_t(r->first) + r->count > bufferName) generated = true;
                if (!generated) {
                    glRecordErrorIn(context, kGLInvalidOperation);
                    return;
                }
            }
            fresh = bufferObjectForBind(context, bufferName);
            if (!fresh) return;
        }
    }
    if (bufferName == binding->bufferName && fresh == binding->buffer) {
        binding->offset = offset;
        binding->stride = stride;
        return;
    }
    const uint32_t oldName = binding->bufferName;
    BufferObject* old = binding->buffer;
    binding->setByAttribPointer = setByAttribPointer;
    binding->bufferName = bufferName;
    binding->buffer = fresh;
    binding->offset = offset;
    binding->stride = stride;
    if (notify) {
        if (oldName && old && context->hooks.VertexBufferUnbound)
            context->hooks.VertexBufferUnbound(context, old, kBufferArray);
        if (bufferName && context->hooks.VertexBufferBound)
            context->hooks.VertexBufferBound(context, fresh, kBufferArray);
    }
    if (VertexArrayObject* vao = ownerOf(context, binding)) {
        if (old && old != fresh) vaoReleaseBuffer(context, vao, old);
        if (fresh && !bufferHasUser(fresh, vao)) bufferAddUser(context, fresh, vao);
    }
    if (fresh && context->hooks.EnsureBufferObject) context->hooks.EnsureBufferObject(context, fresh, kBufferArray);
}

void vertexAttribPointerCommon(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint8_t normalized,
                               uint8_t integer, uint32_t stride, const void* pointer, uint8_t isLong) {
    VertexArrayState* state = currentVertexArray(context);
    if (!state || !genericIndex(index)) return;
    VertexAttribArray& a = state->genericAttribs()[index];
    vertexAttribSetFormat(dirtyWord(context), &a, size, type, stride, 0, pointer, normalized, integer, isLong);
    a.bindingIndex = index;
    const uint32_t arrayBuffer = boundArrayBufferName(context);
    const uint32_t bit = 1u << (kAttribGeneric0 + index);
    if (arrayBuffer)
        state->bufferBackedMask |= bit;
    else
        state->bufferBackedMask &= ~bit;
    bindVertexBufferCommon(context, &state->bindings[index], arrayBuffer, int64_t(reinterpret_cast<intptr_t>(pointer)),
                           a.effectiveStride, 1, 1);
    // A changed layout sends the draw entries back to choosing their paths.
    if (*dirtyWord(context) & (VA_DIRTY_FORMAT | VA_DIRTY_COMPONENTS)) resetDrawDispatchToInstallers(context);
}

void vertexArraySyncBindings(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* state = arrays ? arrays->currentVertexArray : nullptr;
    if (!state) return;
    uint32_t& dirty = arrays->vertexArrayDirty;
    VertexArrayObject* vao = arrays->boundVertexArray;
    const uint32_t last =
        state->maxEnabledGeneric < uint32_t(kAttribGenerics) ? state->maxEnabledGeneric : uint32_t(kAttribGenerics - 1);
    for (uint32_t j = 0; j <= last; ++j) {
        VertexAttribArray& a = state->genericAttribs()[j];
        if (a.bindingIndex >= uint32_t(kVertexBufferBindings)) continue;
        const VertexBufferBinding& b = state->bindings[a.bindingIndex];
        BufferObject*& held = state->genericAttribBuffers()[j];
        if (a.cachedBufferName != b.bufferName) {
            if (a.cachedBufferName || b.bufferName) dirty |= VA_DIRTY_FORMAT | VA_DIRTY_POINTER;
            a.cachedBufferName = b.bufferName;
            const uint32_t bit = 1u << (kAttribGeneric0 + j);
            if (b.bufferName)
                state->bufferBackedMask |= bit;
            else
                state->bufferBackedMask &= ~bit;
            BufferObject* old = held;
            held = b.buffer;
            if (vao) {
                if (old && old != b.buffer) vaoReleaseBuffer(context, vao, old);
                if (b.buffer && !bufferHasUser(b.buffer, vao)) bufferAddUser(context, b.buffer, vao);
            }
            dirty |= VA_DIRTY_BUFFER;
        } else if (held != b.buffer) {
            held = b.buffer;
            dirty |= VA_DIRTY_BUFFER;
        }
        if (a.effectiveStride != b.stride) {
            a.effectiveStride = b.stride;
            dirty |= VA_DIRTY_FORMAT;
        }
        const void* pointer = reinterpret_cast<const void*>(intptr_t(b.offset + int64_t(a.relativeOffset)));
        if (a.pointer != pointer) {
            a.pointer = pointer;
            dirty |= VA_DIRTY_POINTER;
        }
        if (a.cachedDivisor != b.divisor) {
            a.cachedDivisor = b.divisor;
            dirty |= VA_DIRTY_DIVISOR;
        }
    }
}
