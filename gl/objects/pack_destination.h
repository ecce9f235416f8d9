// The destination of a pixel read (glReadPixels, glGetTexImage and their
// bounded forms): client memory, or the pixel-pack buffer mapped for the
// call with the pointer as the offset into it (unmapped when the
// destination goes).
#pragma once

#include <cstdint>

#include "gl/dri/gl_context.h"
#include "gl/objects/buffer_object.h"

class PackDestination {
public:
    PackDestination(GLContext* context, void* pixels) : context_(context) {
        const BufferBindingState* state = context->modules.buffers;
        const uint32_t name = state ? state->bindings[kBufferPixelPack].name : 0;
        offset_ = uint64_t(uintptr_t(pixels));
        if (name == 0) {
            base_ = static_cast<uint8_t*>(pixels);
            room_ = UINT64_MAX;
            return;
        }
        buffer_ = bufferLookup(context, name);
        if (!buffer_) return;
        room_ = buffer_->size > 0 && offset_ <= uint64_t(buffer_->size) ? uint64_t(buffer_->size) - offset_ : 0;
    }
    ~PackDestination() {
        if (mapped_ && context_->hooks.UnmapBuffer) context_->hooks.UnmapBuffer(context_, buffer_);
    }
    PackDestination(const PackDestination&) = delete;
    PackDestination& operator=(const PackDestination&) = delete;

    bool bufferBound() const { return buffer_ != nullptr; }
    // Bytes that may be written from the destination's start.
    uint64_t room() const { return room_; }
    // The first byte to write; null when there is nowhere to write.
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
    bool mapped_ = false;
};
