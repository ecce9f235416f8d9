// The data built from a per-application file: one block, arrays first
// (entries, then all groups, then all conditions), then the texts, data and
// settings blocks they refer to. References are byte offsets from the start
// of the block (0 = none), so every one can be checked against the block's
// size before it is followed.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/services/apm_patch.h"

constexpr uint32_t APM_DATA_MAGIC = 0x44505041u;  // "APPD"

struct ApmDataHead {
    uint32_t magic;
    uint32_t size;          // the whole block
    uint32_t format;        // the file's format word
    uint32_t settingsSize;  // S
    uint32_t entryCount;
    uint32_t entries;  // ApmDataEntry[entryCount]
};

struct ApmDataEntry {
    uint32_t recordNumber;
    uint32_t crc;         // CRC-32 of the entry's conditions
    uint32_t firstName;   // wide text
    uint32_t secondName;  // wide text
    uint32_t settings;    // S bytes
    uint32_t groupCount;
    uint32_t groups;  // ApmDataGroup[groupCount]
};

struct ApmDataGroup {
    uint32_t conditionCount;
    uint32_t conditions;  // ApmDataCondition[conditionCount]
};

struct ApmDataCondition {
    uint32_t type;
    uint32_t data;  // dataSize bytes
    uint32_t dataSize;
    uint32_t texts;  // the type's texts, one after the other, each ending in 0
};

// What each condition type carries in the file.
struct ApmConditionKind {
    uint32_t dataBytes;
    uint32_t texts;
};
constexpr ApmConditionKind kApmConditionKinds[APM_COND_TYPE_COUNT] = {
    {0, 1},  // APM_COND_EXECUTABLE_PATH
    {0, 1},  // APM_COND_RELATIVE_FILE
};

// Bounds-checked access to a built block.
class ApmDataView {
public:
    explicit ApmDataView(const void* data) : base_(static_cast<const uint8_t*>(data)) {
        if (!base_) return;
        std::memcpy(&head_, base_, sizeof head_);
        valid_ = head_.magic == APM_DATA_MAGIC && head_.size >= sizeof head_ &&
                 at<ApmDataEntry>(head_.entries, head_.entryCount) != nullptr &&
                 (head_.entryCount == 0 || head_.entries != 0);
    }
    bool valid() const { return valid_; }
    const ApmDataHead& head() const { return head_; }

    // count records of T at offset, or null when they leave the block.
    template <typename T>
    const T* at(uint32_t offset, uint32_t count) const {
        if (offset % alignof(T) != 0 || offset > head_.size ||
            uint64_t(count) * sizeof(T) > uint64_t(head_.size - offset))
            return nullptr;
        return reinterpret_cast<const T*>(base_ + offset);
    }
    // A wide text that ends inside the block, or null.
    const wchar_t* text(uint32_t offset) const {
        if (offset == 0) return nullptr;
        const wchar_t* t = at<wchar_t>(offset, 1);
        if (!t) return nullptr;
        const uint32_t room = (head_.size - offset) / sizeof(wchar_t);
        for (uint32_t i = 0; i < room; ++i)
            if (t[i] == 0) return t;
        return nullptr;
    }

private:
    const uint8_t* base_;
    ApmDataHead head_{};
    bool valid_ = false;
};
