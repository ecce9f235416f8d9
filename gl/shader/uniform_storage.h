// Uniform storages: the CPU copy of a stage's uniform words with one dirty
// byte per word, and the holders through which a program's stage banks
// reach a storage of their own or the buffer bound for a uniform block.
// The hardware layer uploads what a holder's change byte and the dirty
// bytes mark, then clears them.
#pragma once

#include <cstddef>
#include <cstdint>

struct BufferObject;
struct ProgramLinkInfo;
struct BufferUserNode;
struct GLContext;

struct UniformStorage {
    uint64_t byteSize;
    uint64_t hwAllocation;  // DriverHookTable::AllocUniformStorage
    uint32_t* words;        // CPU copy, zero-filled at creation
    uint8_t* dirty;         // one byte per word, 1 when it must be uploaded
    BufferUserNode* holders;
};

// Change byte of a holder: what the next upload must resend.
enum : uint8_t {
    HOLDER_CONTENTS_CHANGED = 0x1,
    HOLDER_OFFSET_CHANGED = 0x2,
    HOLDER_SIZE_CHANGED = 0x4,
};

// The buffer code writes the change byte of the holders on a buffer's
// change watch by position, so the two flags open the record.
struct UniformStorageHolder {
    uint8_t shared;   // the holder does not own its storage
    uint8_t changed;  // HOLDER_*
    UniformStorage* storage;
    BufferObject* buffer;  // the buffer a uniform-block bank reads, when attached to one
    uint32_t stage;
    int32_t reserved;  // -1 at creation
};
static_assert(offsetof(UniformStorageHolder, shared) == 0 && offsetof(UniformStorageHolder, changed) == 1);

// A holder with a storage of `bytes` (its hardware allocation included),
// or with `shared` set a holder without storage, to be attached; null when
// an allocation failed (nothing is left allocated).
UniformStorageHolder* uniformStorageCreate(GLContext* context, uint64_t bytes, bool shared, uint32_t stage);
// Frees the holder, and the storage it owns (sharing holders are detached
// first).
void uniformStorageRelease(GLContext* context, UniformStorageHolder* holder);
// Makes the holder share another holder's storage; a null holder runs and
// empties the storage's holder list. False (GL_OUT_OF_MEMORY recorded, the
// lists unchanged) without memory.
bool uniformStorageAttach(GLContext* context, UniformStorageHolder* holder, UniformStorage* storage);
// The same with a buffer object as the storage: the holder goes on the
// buffer's change watch, so new data marks it changed.
bool uniformStorageAttachBuffer(GLContext* context, UniformStorageHolder* holder, BufferObject* buffer);
// Leaves the holder without storage, marked changed when it had one.
void uniformStorageDetach(GLContext* context, UniformStorageHolder* holder);

// The bank through which a stage's code reads uniform block `block`.
uint32_t uniformBlockBank(const ProgramLinkInfo* info, uint32_t block, uint32_t stage);
