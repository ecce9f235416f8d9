// Buffer storage: glBufferData and glBufferStorage with their named forms,
// sub-data updates and reads, and copies between buffers. The hardware layer
// makes and fills the resource; this keeps size, usage, flags and the
// change watch of uniform-block holders.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_buffer_image.h"

namespace {

// GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT: what a
// mutable buffer allows.
constexpr uint32_t kMutableStorageFlags = 0x103;
constexpr uint32_t kStorageFlagBits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT |
                                      GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT;
// The application-workaround code under which pixel-unpack buffers keep a
// CPU copy of their data.
constexpr int32_t kWorkaroundUnpackCopy = 4;

void storeData(GLContext* context, BufferObject* object, uint32_t kind, const void* data) {
    const int ok = context->hooks.BufferData ? context->hooks.BufferData(context, object, kind, data) : 0;
    object->storageValid = ok ? 1 : 0;
    if (!ok) glRecordErrorIn(context, kGLOutOfMemory);
}

// The copy always has the buffer's size: without memory for a new one the
// old copy goes too (its size is no longer the buffer's), and the uploads
// that would read it map the buffer instead.
void keepUnpackCopy(GLContext* context, BufferObject* object, int64_t oldSize, const void* data) {
    const int64_t size = object->size;
    if (size != oldSize || !object->cpuCopy) {
        uint8_t* copy = size > 0 ? static_cast<uint8_t*>(calloc(size_t(size), 1)) : nullptr;
        if (size > 0 && !copy) {
            free(object->cpuCopy);
            object->cpuCopy = nullptr;
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        if (copy && data) memcpy(copy, data, size_t(size));
        free(object->cpuCopy);
        object->cpuCopy = copy;
    } else if (data) {
        memcpy(object->cpuCopy, data, size_t(size));
    }
}

void setHoldersChanged(BufferChangeWatch* watch, uint8_t changed) {
    for (BufferUserNode* node = watch->holders; node; node = node->next)
        if (node->item) static_cast<uint8_t*>(node->item)[1] = changed;
}

// The uniform-block holders see new data; the watch map follows the size.
void refreshChangeWatch(GLContext* context, BufferObject* object, int64_t oldSize, const void* data) {
    if (BufferChangeWatch* watch = object->changeWatch) {
        if (object->size != oldSize) {
            const uint32_t bytes = uint32_t((object->size + 3) / 4);
            auto* map = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
            if (!map) {
                glRecordErrorIn(context, kGLOutOfMemory);
                return;
            }
            free(watch->map);
            watch->map = map;
            watch->mapBytes = bytes;
        }
        memset(watch->map, 0, watch->mapBytes);
        setHoldersChanged(watch, data ? 1 : 0);
    }
    markBufferBindingDirty(context, kBufferUniform);
}

}  // namespace

void implBufferData(GLContext* context, uint32_t, int64_t size, const void* data, uint32_t usage, uint32_t kind,
                    BufferObject* object) {
    const int64_t oldSize = object->size;
    object->immutable = 0;
    object->usage = usage;
    object->storageFlags = kMutableStorageFlags;
    object->size = size;
    if (kind == kBufferPixelUnpack && context->workaroundCode == kWorkaroundUnpackCopy)
        keepUnpackCopy(context, object, oldSize, data);
    storeData(context, object, kind, data);
    if (kind == kBufferTexture && size != oldSize && object->textureBufferName && context->names.textures) {
        void* texture = nullptr;
        if (nameTableLookup(context, context->names.textures, object->textureBufferName, &texture))
            refreshTextureBufferImage(context, static_cast<TextureObject*>(texture), object);
    }
    if (kind == kBufferUniform) refreshChangeWatch(context, object, oldSize, data);
}

void implNamedBufferData(GLContext* context, uint32_t, int64_t size, const void* data, uint32_t usage,
                         BufferObject* object) {
    object->size = size;
    object->immutable = 0;
    object->usage = usage;
    object->storageFlags = kMutableStorageFlags;
    storeData(context, object, kBufferNoBinding, data);
}

bool validateBufferStorageFlags(uint32_t flags) {
    if (flags & ~kStorageFlagBits) return false;
    if ((flags & GL_MAP_PERSISTENT_BIT) && !(flags & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT))) return false;
    if ((flags & GL_MAP_COHERENT_BIT) && !(flags & GL_MAP_PERSISTENT_BIT)) return false;
    return true;
}

bool validateBufferStorage(GLContext* context, BufferObject* object, int64_t size, const void*, uint32_t flags) {
    uint32_t error = kGLNoError;
    if (!object)
        error = kGLInvalidOperation;
    else if (size <= 0)
        error = kGLInvalidValue;
    else if (object->immutable)
        error = kGLInvalidOperation;
    else if (!validateBufferStorageFlags(flags))
        error = kGLInvalidValue;
    if (error == kGLNoError) return true;
    glRecordErrorIn(context, error);
    return false;
}

void implBufferStorage(GLContext* context, uint32_t, int64_t size, const void* data, uint32_t flags,
                       BufferObject* object, uint32_t kind) {
    const int64_t oldSize = object->size;
    object->immutable = 1;
    object->size = size;
    object->usage = GL_DYNAMIC_DRAW;
    object->storageFlags = flags;
    storeData(context, object, kind, data);
    if (kind == kBufferUniform) refreshChangeWatch(context, object, oldSize, data);
}

void implNamedBufferStorage(GLContext* context, uint32_t, int64_t size, const void* data, uint32_t flags,
                            BufferObject* object) {
    object->size = size;
    object->immutable = 1;
    object->usage = GL_DYNAMIC_DRAW;
    object->storageFlags = flags;
    storeData(context, object, kBufferNoBinding, data);
}

void implBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, const void* data) {
    if (size == 0 || !data) return;
    const int ok = context->hooks.BufferSubData
                       ? context->hooks.BufferSubData(context, object, kBufferNoBinding, offset, size, data)
                       : 0;
    object->storageValid = ok ? 1 : 0;
}

void implNamedBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, const void* data) {
    implBufferSubData(context, object, offset, size, data);
}

void implGetBufferSubData(GLContext* context, uint32_t, int64_t offset, int64_t size, void* data,
                          BufferObject* object) {
    if (!data || size == 0 || !context->hooks.GetBufferSubData) return;
    context->hooks.GetBufferSubData(context, object, offset, size, data);
}

namespace {

void copyBuffer(GLContext* context, int64_t readOffset, int64_t writeOffset, int64_t size, BufferObject* readObject,
                BufferObject* writeObject) {
    const int ok = context->hooks.CopyBufferSubData ? context->hooks.CopyBufferSubData(context, readObject, writeObject,
                                                                                       readOffset, writeOffset, size)
                                                    : 0;
    writeObject->storageValid = ok ? 1 : 0;
}

}  // namespace

void implCopyBufferSubData(GLContext* context, uint32_t, uint32_t, int64_t readOffset, int64_t writeOffset,
                           int64_t size, uint32_t writeKind, BufferObject* readObject, BufferObject* writeObject) {
    if (size == 0) return;
    copyBuffer(context, readOffset, writeOffset, size, readObject, writeObject);
    BufferChangeWatch* watch = writeObject->changeWatch;
    if (writeKind != kBufferUniform || !watch) return;
    // The words the copy touched, from the word holding its first byte.
    const int64_t firstWord = writeOffset / 4;
    const int64_t words = (size + writeOffset % 4 + 3) / 4;
    for (int64_t w = firstWord; w < firstWord + words && w < int64_t(watch->mapBytes); ++w) watch->map[w] = 0;
    setHoldersChanged(watch, 1);
    markBufferBindingDirty(context, kBufferUniform);
}

void implCopyNamedBufferSubData(GLContext* context, uint32_t, uint32_t, int64_t readOffset, int64_t writeOffset,
                                int64_t size, BufferObject* readObject, BufferObject* writeObject) {
    if (size == 0) return;
    copyBuffer(context, readOffset, writeOffset, size, readObject, writeObject);
}
