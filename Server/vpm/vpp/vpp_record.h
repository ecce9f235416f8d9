// The working records of one VPP operation (register image, kick-off
// record, blit description, memory manager): zero-filled blocks with the
// VPP's tag, freed when the operation returns.
#pragma once

#include <new>
#include <utility>

#include "core/services/core_types.h"
#include "core/services/os.h"

constexpr uint32_t VPP_RECORD_TAG = coreTag("DVY9");

template <typename T>
class VppRecord {
public:
    VppRecord() {
        void* block = nullptr;
        if (osAllocMem(uint32_t(sizeof(T)), VPP_RECORD_TAG, &block) == OS_OK && block) p_ = new (block) T();
    }
    ~VppRecord() { reset(); }
    VppRecord(const VppRecord&) = delete;
    VppRecord& operator=(const VppRecord&) = delete;

    void reset() {
        if (!p_) return;
        p_->~T();
        osFreeMem(p_);
        p_ = nullptr;
    }
    // Hands the block to the caller, who frees it with vppFreeRecord.
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }

private:
    T* p_ = nullptr;
};

template <typename T>
void vppFreeRecord(T*& p) {
    if (!p) return;
    p->~T();
    osFreeMem(p);
    p = nullptr;
}
