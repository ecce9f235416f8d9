#include "gl/shader/uniform_storage.h"

#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"

namespace {

void releaseFromList(GLContext* context, void* item) {
    uniformStorageDetach(context, static_cast<UniformStorageHolder*>(item));
}

// Removes the holder's node from a list; the node's callback is not run.
void unlink(BufferUserNode** list, const UniformStorageHolder* holder) {
    for (BufferUserNode** link = list; *link; link = &(*link)->next) {
        if ((*link)->item == holder) {
            BufferUserNode* node = *link;
            *link = node->next;
            free(node);
            return;
        }
    }
}

bool onList(BufferUserNode* list, const UniformStorageHolder* holder) {
    for (; list; list = list->next)
        if (list->item == holder) return true;
    return false;
}

bool push(GLContext* context, BufferUserNode** list, UniformStorageHolder* holder) {
    if (onList(*list, holder)) return true;
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    *node = {holder, releaseFromList, *list};
    *list = node;
    return true;
}

// Takes the holder off whatever it shared before, unless that is `keep`.
void leavePrevious(UniformStorageHolder* holder, const void* keep = nullptr) {
    if (holder->storage && holder->storage != keep) unlink(&holder->storage->holders, holder);
    if (holder->buffer && holder->buffer != keep && holder->buffer->changeWatch)
        unlink(&holder->buffer->changeWatch->holders, holder);
    holder->storage = nullptr;
    holder->buffer = nullptr;
}

void runAndEmpty(GLContext* context, BufferUserNode** list) {
    BufferUserNode* node = *list;
    *list = nullptr;
    while (node) {
        BufferUserNode* next = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
        node = next;
    }
}

}  // namespace

UniformStorageHolder* uniformStorageCreate(GLContext* context, uint64_t bytes, bool shared, uint32_t stage) {
    auto* holder = static_cast<UniformStorageHolder*>(calloc(1, sizeof(UniformStorageHolder)));
    if (!holder) return nullptr;
    holder->stage = stage;
    holder->reserved = -1;
    if (shared) {
        holder->shared = 1;
        return holder;
    }
    const uint64_t words = (bytes + 3) / 4;
    auto* storage = static_cast<UniformStorage*>(calloc(1, sizeof(UniformStorage)));
    if (storage) {
        storage->byteSize = bytes;
        storage->words = static_cast<uint32_t*>(calloc(words ? words : 1, 4));
        storage->dirty = static_cast<uint8_t*>(malloc(words ? words : 1));
    }
    if (storage && storage->words && storage->dirty && context->hooks.AllocUniformStorage)
        storage->hwAllocation = context->hooks.AllocUniformStorage(context, bytes);
    if (!storage || !storage->words || !storage->dirty || !storage->hwAllocation) {
        if (storage) {
            free(storage->words);
            free(storage->dirty);
        }
        free(storage);
        free(holder);
        return nullptr;
    }
    for (uint64_t i = 0; i < words; ++i) storage->dirty[i] = 1;
    holder->storage = storage;
    holder->changed = HOLDER_CONTENTS_CHANGED;
    return holder;
}

void uniformStorageRelease(GLContext* context, UniformStorageHolder* holder) {
    if (!holder) return;
    if (!holder->shared && holder->storage) {
        UniformStorage* storage = holder->storage;
        // Sharing holders must not keep pointing at the freed storage.
        runAndEmpty(context, &storage->holders);
        if (storage->hwAllocation && context->hooks.FreeUniformStorage)
            context->hooks.FreeUniformStorage(context, storage->hwAllocation);
        free(storage->words);
        free(storage->dirty);
        free(storage);
    } else {
        leavePrevious(holder);
    }
    free(holder);
}

bool uniformStorageAttach(GLContext* context, UniformStorageHolder* holder, UniformStorage* storage) {
    if (!holder) {
        if (storage) runAndEmpty(context, &storage->holders);
        return true;
    }
    if (holder->storage == storage && !holder->buffer && holder->shared) return true;
    if (storage && !storage->dirty) {
        const uint64_t words = (storage->byteSize + 3) / 4;
        storage->dirty = static_cast<uint8_t*>(malloc(words ? words : 1));
        if (!storage->dirty) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        for (uint64_t i = 0; i < words; ++i) storage->dirty[i] = 1;
    }
    if (storage && !push(context, &storage->holders, holder)) return false;
    if (holder->buffer || (holder->storage && holder->storage != storage)) holder->changed |= HOLDER_CONTENTS_CHANGED;
    leavePrevious(holder, storage);
    holder->shared = 1;
    holder->storage = storage;
    return true;
}

bool uniformStorageAttachBuffer(GLContext* context, UniformStorageHolder* holder, BufferObject* buffer) {
    if (!holder || !buffer) return holder ? uniformStorageAttach(context, holder, nullptr) : true;
    if (holder->buffer == buffer) return true;
    if (!buffer->changeWatch) {
        auto* watch = static_cast<BufferChangeWatch*>(calloc(1, sizeof(BufferChangeWatch)));
        const uint32_t bytes = uint32_t((buffer->size + 3) / 4);
        if (watch) watch->map = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
        if (!watch || !watch->map) {
            free(watch);
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        watch->mapBytes = bytes;
        buffer->changeWatch = watch;
    }
    if (!push(context, &buffer->changeWatch->holders, holder)) return false;
    if (holder->storage || holder->buffer) holder->changed |= HOLDER_CONTENTS_CHANGED;
    leavePrevious(holder, buffer);
    holder->shared = 1;
    holder->buffer = buffer;
    return true;
}

void uniformStorageDetach(GLContext*, UniformStorageHolder* holder) {
    if (!holder) return;
    if (holder->storage || holder->buffer) holder->changed |= HOLDER_CONTENTS_CHANGED;
    holder->shared = 1;
    holder->storage = nullptr;
    holder->buffer = nullptr;
}

uint32_t uniformBlockBank(const ProgramLinkInfo* info, uint32_t block, uint32_t stage) {
    return info->uniformBlockBanks ? info->uniformBlockBanks[block][stage] : block + 1;
}
