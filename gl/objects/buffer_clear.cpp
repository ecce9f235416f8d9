// glClearBuffer(Sub)Data and their named forms: the argument checks, the
// format the device stores the element in, and the fill through the
// hardware layer.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/format_remap.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/pixel_validate.h"
#include "gl/context/room_hooks.h"

namespace {

constexpr uint32_t kClearFormats[] = {
    GL_STENCIL_INDEX, GL_DEPTH_COMPONENT,
    GL_RED,           GL_GREEN,
    GL_BLUE,          GL_RGB,
    GL_RGBA,          GL_BGR,
    GL_BGRA,          GL_RG,
    GL_RG_INTEGER,    GL_DEPTH_STENCIL,
    GL_RED_INTEGER,   GL_GREEN_INTEGER,
    GL_BLUE_INTEGER,  GL_RGB_INTEGER,
    GL_RGBA_INTEGER,  GL_BGR_INTEGER,
    GL_BGRA_INTEGER,
};

bool clearTypeAccepted(uint32_t type) {
    return (type >= GL_BYTE && type <= GL_FLOAT) || type == GL_HALF_FLOAT ||
           (type >= GL_UNSIGNED_BYTE_3_3_2 && type <= GL_UNSIGNED_INT_10_10_10_2) ||
           (type >= GL_UNSIGNED_BYTE_2_3_3_REV && type <= GL_UNSIGNED_INT_2_10_10_10_REV) ||
           type == GL_UNSIGNED_INT_24_8 || type == GL_UNSIGNED_INT_10F_11F_11F_REV ||
           type == GL_UNSIGNED_INT_5_9_9_9_REV || type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
}

struct ElementRow {
    uint32_t internalFormat;
    uint32_t bytes;
};

// The buffer-texture formats and the bytes of one element of each.
constexpr ElementRow kElementSizes[] = {
    {GL_R8, 1},       {GL_R8I, 1},      {GL_R8UI, 1},      {GL_R16, 2},     {GL_R16F, 2},    {GL_R16I, 2},
    {GL_R16UI, 2},    {GL_RG8, 2},      {GL_RG8I, 2},      {GL_RG8UI, 2},   {GL_R32F, 4},    {GL_R32I, 4},
    {GL_R32UI, 4},    {GL_RG16, 4},     {GL_RG16F, 4},     {GL_RG16I, 4},   {GL_RG16UI, 4},  {GL_RGBA8, 4},
    {GL_RGBA8I, 4},   {GL_RGBA8UI, 4},  {GL_RG32F, 8},     {GL_RG32I, 8},   {GL_RG32UI, 8},  {GL_RGBA16, 8},
    {GL_RGBA16F, 8},  {GL_RGBA16I, 8},  {GL_RGBA16UI, 8},  {GL_RGB32F, 12}, {GL_RGB32I, 12}, {GL_RGB32UI, 12},
    {GL_RGBA32F, 16}, {GL_RGBA32I, 16}, {GL_RGBA32UI, 16},
};

uint32_t elementBytes(uint32_t internalFormat) {
    for (const ElementRow& row : kElementSizes)
        if (row.internalFormat == internalFormat) return row.bytes;
    return 0;
}

bool formatAccepted(uint32_t format) {
    for (uint32_t f : kClearFormats)
        if (f == format) return true;
    return false;
}

// Whether the device fills the element's format as it is: it stores the
// format itself, or an RGB format as a four-component one (whose fill
// writes three-component elements whole).
bool deviceTakes(uint32_t index) {
    const uint32_t stored = gRoomHooks.mapFormatIndex(index);
    if (stored == index) return true;
    return formatComponentCount(index) == 3 && stored < kFormatNone && formatComponentCount(stored) == 4;
}

// The unsigned integer format of each element size: its fill writes the
// element's bytes unchanged.
constexpr ElementRow kRawElementFormats[] = {
    {GL_R8UI, 1}, {GL_R16UI, 2}, {GL_R32UI, 4}, {GL_RG32UI, 8}, {GL_RGB32UI, 12}, {GL_RGBA32UI, 16},
};

bool integerFormat(uint32_t format) {
    switch (format) {
    case GL_RED_INTEGER:
    case GL_GREEN_INTEGER:
    case GL_BLUE_INTEGER:
    case GL_RG_INTEGER:
    case GL_RGB_INTEGER:
    case GL_BGR_INTEGER:
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER: return true;
    default: return false;
    }
}

// The client's value as the element's bytes, converted as an upload of one
// pixel into a texture of the internal format would convert it.
bool convertValue(GLContext* context, uint32_t index, uint32_t format, uint32_t type, const void* data,
                  uint32_t elementSize, uint8_t value[16]) {
    if (!data) return true;
    uint8_t sized = 0;
    const FormatIndex dataIndex = formatIndexFromFormatType(context, format, type, &sized);
    // Data already in the element's layout is the element.
    if (dataIndex == index) {
        memcpy(value, data, elementSize);
        return true;
    }
    return gRoomHooks.convertClearTexel &&
           gRoomHooks.convertClearTexel(context, dataIndex, data, FormatIndex(index), value);
}

}  // namespace

uint32_t bufferClearFormatIndex(uint32_t index, uint32_t elementSize) {
    if (deviceTakes(index)) return index;
    // The value is already the element's bytes: a device that stores the
    // format as another (with other components or another layout) still
    // fills them through the unsigned integer format of the same size.
    for (const ElementRow& row : kRawElementFormats) {
        if (row.bytes != elementSize) continue;
        uint8_t sized = 0;
        const uint32_t raw = formatIndexFromFormatType(row.internalFormat, GL_NONE, &sized);
        return deviceTakes(raw) ? raw : uint32_t(kFormatNone);
    }
    return kFormatNone;
}

bool validateClearBufferData(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                             int64_t* size, uint32_t format, uint32_t type, uint32_t* elementSize) {
    uint32_t error = kGLNoError;
    const uint32_t bytes = elementBytes(internalFormat);
    if (!object) {
        error = kGLInvalidOperation;
    } else {
        uint8_t sized = 0;
        if (!formatAccepted(format) || !clearTypeAccepted(type) || !bytes) error = kGLInvalidEnum;
        // Integer formats take integer data only, and the others none: no
        // conversion joins the two.
        else if (integerFormat(format) !=
                 (formatIsInteger(formatIndexFromFormatType(internalFormat, GL_NONE, &sized)) != 0))
            error = kGLInvalidOperation;
        // A buffer holds colours: depth and stencil data have no place.
        else if (format == GL_DEPTH_COMPONENT || format == GL_STENCIL_INDEX || format == GL_DEPTH_STENCIL)
            error = kGLInvalidValue;
        // A pair the pixel transfer refuses (a packed type of another
        // component count) is a value of no layout.
        else if (clientFormatTypeError(format, type) ||
                 formatIndexFromFormatType(context, format, type, &sized) >= kFormatEmpty)
            error = kGLInvalidValue;
        else if (offset % bytes || *size % bytes)
            error = kGLInvalidValue;
        else if (offset < 0 || *size < 0 || offset > object->size || *size > object->size - offset)
            error = kGLInvalidValue;
        else if (object->mapped && !(object->mapAccessFlags & GL_MAP_PERSISTENT_BIT) &&
                 offset < object->mapOffset + object->mapLength && object->mapOffset < offset + *size)
            // Only a range that meets the mapped range is refused.
            error = kGLInvalidOperation;
    }
    if (error != kGLNoError) {
        glRecordErrorIn(context, error);
        return false;
    }
    *elementSize = bytes;
    return true;
}

void clearBufferSubDataCommon(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                              int64_t size, uint32_t format, uint32_t type, const void* data) {
    uint32_t elementSize = 0;
    if (!validateClearBufferData(context, object, internalFormat, offset, &size, format, type, &elementSize)) return;
    // A size of 0 clears nothing; the whole-buffer forms pass the size.
    if (object->size == 0 || size == 0) return;
    uint8_t sized = 0;
    const uint32_t index = formatIndexFromFormatType(internalFormat, type, &sized);
    uint8_t value[16] = {};
    // A clear the device has no fill for answers as a refused fill does;
    // the bytes stay as they were.
    const uint32_t fillIndex = bufferClearFormatIndex(index, elementSize);
    if (fillIndex >= kFormatNone) return glRecordErrorIn(context, kGLOutOfMemory);
    if (!convertValue(context, index, format, type, data, elementSize, value))
        return glRecordErrorIn(context, kGLOutOfMemory);
    const int ok = context->hooks.ClearBufferSubData
                       ? context->hooks.ClearBufferSubData(context, object, offset, size, elementSize, fillIndex, value)
                       : 0;
    object->storageValid = ok ? 1 : 0;
    // The arguments were good: a fill the hardware could not make is the
    // implementation running out, not the application's error.
    if (!ok) glRecordErrorIn(context, kGLOutOfMemory);
}

void implClearBufferSubData(GLContext* context, uint32_t kind, uint32_t internalFormat, int64_t offset, int64_t size,
                            uint32_t format, uint32_t type, const void* data) {
    clearBufferSubDataCommon(context, boundBuffer(context, kind), internalFormat, offset, size, format, type, data);
}

void implClearNamedBufferSubData(GLContext* context, BufferObject* object, uint32_t internalFormat, int64_t offset,
                                 int64_t size, uint32_t format, uint32_t type, const void* data) {
    clearBufferSubDataCommon(context, object, internalFormat, offset, size, format, type, data);
}

void implClearBufferData(GLContext* context, uint32_t kind, uint32_t internalFormat, uint32_t format, uint32_t type,
                         const void* data) {
    BufferObject* object = boundBuffer(context, kind);
    clearBufferSubDataCommon(context, object, internalFormat, 0, object ? object->size : 0, format, type, data);
}

void implClearNamedBufferData(GLContext* context, BufferObject* object, uint32_t internalFormat, uint32_t format,
                              uint32_t type, const void* data) {
    clearBufferSubDataCommon(context, object, internalFormat, 0, object ? object->size : 0, format, type, data);
}
