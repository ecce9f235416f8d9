// Keyed tables of the instruction-set description: every entry is reachable by
// its name and by a small index (0-255) handed out by the table itself.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace oclasm {

constexpr uint64_t kNoIndex = ~uint64_t(0);

// One instruction field: its least significant word bit and width.
struct _asm_field_desc {
    uint64_t pos = 0;
    uint64_t width = 0;
    bool high = false;  // pos >= 64
};

// One modifier value name: the field it sets and the code written there.
struct _asm_mod_value {
    uint64_t field = 0;
    uint64_t code = 0;
};

// One opcode: the set of fields it owns (bit i of word k is field 64k + i) and
// the value of each; a non-zero value is preset when the opcode is assembled.
struct _opcode_index {
    uint64_t mask[3] = {0, 0, 0};
    std::map<uint64_t, uint64_t> values;

    bool hasField(uint64_t field) const { return field < 192 && ((mask[field / 64] >> (field % 64)) & 1) != 0; }
};

template <typename K, typename V>
class CMainTable {
public:
    bool Exist(const K& key) const { return map_.count(key) != 0; }
    V* Fetch(const K& key) {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    const V* Fetch(const K& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    bool Insert(const K& key, const V& value) { return map_.emplace(key, value).second; }
    bool Delete(const K& key) { return map_.erase(key) != 0; }
    const std::map<K, V>& entries() const { return map_; }

private:
    std::map<K, V> map_;
};

template <typename T>
class CMulKeyTable {
public:
    virtual ~CMulKeyTable() = default;

    uint64_t GetIndex(const std::string& name) const {
        auto* e = byName_.Fetch(name);
        return e ? e->first : kNoIndex;
    }
    T* GetData(const std::string& name) {
        auto* e = byName_.Fetch(name);
        return e ? &e->second : nullptr;
    }
    T* GetData(uint64_t index) {
        auto* e = byIndex_.Fetch(index);
        return e ? e->second : nullptr;
    }
    const T* GetData(uint64_t index) const {
        auto* e = byIndex_.Fetch(index);
        return e ? e->second : nullptr;
    }
    const std::string* GetName(uint64_t index) const {
        auto* e = byIndex_.Fetch(index);
        return e ? &e->first : nullptr;
    }

    // Enters a new name with the next free index; refuses a name already present
    // or a full table, changing nothing.
    bool Insert(const std::string& name, const T& record) {
        if (byName_.Exist(name)) return false;
        query_valid_index();
        if (current_ == kNoIndex) return false;
        uint64_t index = current_;
        if (!byName_.Insert(name, {index, record})) return false;
        T* stored = &byName_.Fetch(name)->second;
        byIndex_.Insert(index, {name, stored});
        return true;
    }

    bool Delete(const std::string& name) {
        auto* e = byName_.Fetch(name);
        if (!e) return false;
        uint64_t index = e->first;
        byIndex_.Delete(index);
        byName_.Delete(name);
        current_ = index;
        set_invalid_index();
        return true;
    }
    bool Delete(uint64_t index) {
        auto* e = byIndex_.Fetch(index);
        if (!e) return false;
        std::string name = e->first;
        return Delete(name);
    }

protected:
    virtual void query_valid_index() {}
    virtual void set_invalid_index() {}

    CMainTable<std::string, std::pair<uint64_t, T>> byName_;
    CMainTable<uint64_t, std::pair<std::string, T*>> byIndex_;
    uint64_t current_ = 0;
};

// At most 256 entries, indices 0-255; a freed index is the first reused.
template <typename T>
class CStrIndexTable : public CMulKeyTable<T> {
public:
    static constexpr size_t kCapacity = 256;

protected:
    void query_valid_index() override {
        for (size_t i = 0; i < kCapacity; ++i) {
            if (!inUse_[i]) {
                inUse_[i] = true;
                this->current_ = i;
                return;
            }
        }
        this->current_ = kNoIndex;
    }
    void set_invalid_index() override {
        if (this->current_ < kCapacity) inUse_[this->current_] = false;
    }

private:
    std::bitset<kCapacity> inUse_;
};

}  // namespace oclasm
