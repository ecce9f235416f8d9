#include "core/services/txt_buffer.h"

#include <cstring>

#include "core/services/os.h"

extern "C" {

void BufferInit(BufferStr** buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return;
    void* rec = nullptr;
    void* block = nullptr;
    if (osAllocMem(sizeof(BufferStr), OS_TAG_GENERAL, &rec) != OS_OK) {
        *buffer = nullptr;
        return;
    }
    if (osAllocMem(capacity, OS_TAG_GENERAL, &block) != OS_OK) {
        osFreeMem(rec);
        *buffer = nullptr;
        return;
    }
    BufferStr* b = static_cast<BufferStr*>(rec);
    b->data = static_cast<uint8_t*>(block);
    b->capacity = capacity;
    *buffer = b;
}

void BufferDeinit(BufferStr** buffer) {
    if (!buffer || !*buffer) return;
    osFreeMem((*buffer)->data);
    osFreeMem(*buffer);
    *buffer = nullptr;
}

void BufferReset(BufferStr* buffer) {
    if (!buffer) return;
    if (buffer->data) std::memset(buffer->data, 0, buffer->capacity);
    buffer->used = 0;
    buffer->writeOffset = 0;
}

uint32_t BufferEnough(BufferStr* buffer, uint32_t n) {
    if (!buffer || !buffer->data) return 0;
    return buffer->capacity >= n && uint64_t(buffer->capacity) >= uint64_t(buffer->used) + n ? 1 : 0;
}

uint32_t BufferWrite(BufferStr* buffer, const void* source, uint32_t n) {
    if (!BufferEnough(buffer, n)) return 0;
    // The write offset moves with used; check it too so that a record changed
    // behind our back cannot send the copy past the block.
    if (uint64_t(buffer->writeOffset) + n > buffer->capacity) return 0;
    if (source && n) std::memcpy(buffer->data + buffer->writeOffset, source, n);
    buffer->used += n;
    buffer->writeOffset += n;
    return n;
}

uint32_t BufferWrites(BufferStr* buffer, const char* text) {
    if (!text) return 0;
    const size_t len = std::strlen(text);
    if (len > UINT32_MAX) return 0;
    return BufferWrite(buffer, text, uint32_t(len));
}

}  // extern "C"
