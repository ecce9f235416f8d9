// The client memory of a pixel command: the pointer itself, or, while a
// buffer is bound to the command's pixel binding (pack for reads such as
// glReadPixels, glGetTexImage and glGetPixelMap, unpack for glPixelMap),
// the pointer as an offset into that buffer, mapped on first use and
// unmapped when this goes.
#pragma once

#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"

class PixelBufferMemory {
public:
    PixelBufferMemory(GLContext* context, const void* pointer, uint32_t binding = kBufferPixelPack)
        : context_(context) {
        const BufferBindingState* state = context->modules.buffers;
        // Values stored in a display list are client memory inside the list,
        // whatever buffer is bound when it executes.
        const bool listValues = binding == kBufferPixelUnpack && context->executingList;
        const uint32_t name = state && !listValues ? state->bindings[binding].name : 0;
        offset_ = uint64_t(uintptr_t(pointer));
        if (name == 0) {
            base_ = static_cast<uint8_t*>(const_cast<void*>(pointer));
            room_ = UINT64_MAX;
            return;
        }
        named_ = true;
        buffer_ = bufferLookup(context, name);
        if (!buffer_) return;
        room_ = buffer_->size > 0 && offset_ <= uint64_t(buffer_->size) ? uint64_t(buffer_->size) - offset_ : 0;
    }
    ~PixelBufferMemory() {
        if (mapped_ && context_->hooks.UnmapBuffer) context_->hooks.UnmapBuffer(context_, buffer_);
    }
    PixelBufferMemory(const PixelBufferMemory&) = delete;
    PixelBufferMemory& operator=(const PixelBufferMemory&) = delete;

    // A buffer name is bound to the binding (its record may be missing).
    bool bufferNamed() const { return named_; }
    // The bound buffer has a record: the memory is inside it.
    bool bufferBound() const { return buffer_ != nullptr; }
    BufferObject* buffer() const { return buffer_; }
    // Bytes that may be used from the start: all for client memory, none
    // for a name without a record.
    uint64_t room() const { return room_; }
    bool holds(uint64_t bytes) const { return bytes <= room_; }
    // The pointer argument: an offset into the buffer when one is bound.
    uint64_t offset() const { return offset_; }
    // The first byte; null when there is no memory.
    uint8_t* start() {
        if (!buffer_) return base_;
        if (!mapped_ && context_->hooks.MapBuffer) {
            void* address = context_->hooks.MapBuffer(context_, buffer_);
            mapped_ = true;
            base_ = address ? static_cast<uint8_t*>(address) + offset_ : nullptr;
        }
        return base_;
    }

private:
    GLContext* context_;
    BufferObject* buffer_ = nullptr;
    uint8_t* base_ = nullptr;
    uint64_t offset_ = 0;
    uint64_t room_ = 0;
    bool named_ = false;
    bool mapped_ = false;
};
