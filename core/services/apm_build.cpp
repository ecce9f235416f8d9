// Building the per-application data from a deciphered file. The file is
// walked twice, once to size the data and once to fill it; both walks check
// every offset and count against the file's data length, so a damaged or
// hostile file is refused instead of read past its end.
#include <algorithm>
#include <cstring>

#include "core/services/apm_data.h"
#include "core/services/os.h"
#include "core/services/utl_crc32.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint32_t kEntryWords = 5;      // record, two names, settings, group count
constexpr uint32_t kConditionWords = 3;  // type, data, text list

// Walks the entries of a file image of n bytes and reports them to a sink.
// The blocks the entries refer to (texts, data, settings) must lie behind
// the entry list: counts that make the list run into them are damage.
template <typename Sink>
class FileWalker {
public:
    FileWalker(const uint8_t* image, uint32_t n, uint32_t settingsSize, Sink& sink)
        : image_(image), n_(n), settingsSize_(settingsSize), sink_(sink) {}

    bool walk(uint32_t entryCount) {
        pos_ = APM_FILE_OFF_ENTRIES;
        for (uint32_t e = 0; e < entryCount; ++e)
            if (!entry()) return false;
        return lowestBlock_ >= pos_;
    }

private:
    bool read(uint32_t& w) {
        if (n_ - pos_ < 4) return false;
        std::memcpy(&w, image_ + pos_, 4);
        pos_ += 4;
        return true;
    }
    uint32_t wordAt(uint32_t offset) const {
        uint32_t w;
        std::memcpy(&w, image_ + offset, 4);
        return w;
    }
    // A block of bytes at offset; remembers how low the blocks start.
    bool block(uint32_t offset, uint32_t bytes) {
        if (offset > n_ || bytes > n_ - offset) return false;
        lowestBlock_ = std::min(lowestBlock_, offset);
        return true;
    }
    // Characters of the wide text at offset, its terminator included.
    bool text(uint32_t offset, uint32_t& chars) {
        if (offset > n_) return false;
        const uint32_t room = (n_ - offset) / 4;
        for (chars = 0; chars < room; ++chars) {
            if (wordAt(offset + 4 * chars) == 0) {
                ++chars;
                return block(offset, 4 * chars);
            }
        }
        return false;
    }
    bool optionalText(uint32_t offset, uint32_t& chars) {
        chars = 0;
        return offset == 0 || text(offset, chars);
    }

    bool entry() {
        uint32_t w[kEntryWords];
        for (uint32_t& x : w)
            if (!read(x)) return false;
        const uint32_t groupCount = w[4];
        uint32_t firstChars, secondChars;
        if (!optionalText(w[1], firstChars) || !optionalText(w[2], secondChars)) return false;
        if (w[3] != 0 && !block(w[3], settingsSize_)) return false;
        // Every group takes at least its count word.
        if (groupCount > (n_ - pos_) / 4) return false;
        if (!sink_.entry(w[0], w[1], firstChars, w[2], secondChars, w[3], groupCount)) return false;
        for (uint32_t g = 0; g < groupCount; ++g)
            if (!group()) return false;
        return true;
    }

    bool group() {
        uint32_t count;
        if (!read(count)) return false;
        if (count > (n_ - pos_) / (4 * kConditionWords)) return false;
        if (!sink_.group(count)) return false;
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t type, data, texts;
            if (!read(type) || !read(data) || !read(texts)) return false;
            if (type >= APM_COND_TYPE_COUNT) return false;  // only two kinds of condition exist
            const ApmConditionKind kind = kApmConditionKinds[type];
            if (kind.dataBytes != 0 && !block(data, kind.dataBytes)) return false;
            uint32_t chars = 0;
            for (uint32_t t = 0, at = texts; t < kind.texts; ++t) {
                uint32_t one;
                if (!text(at, one)) return false;
                at += 4 * one;
                chars += one;
            }
            if (!sink_.condition(type, data, kind.dataBytes, texts, chars)) return false;
        }
        return true;
    }

    const uint8_t* image_;
    const uint32_t n_;
    const uint32_t settingsSize_;
    Sink& sink_;
    uint32_t pos_ = 0;
    uint32_t lowestBlock_ = UINT32_MAX;
};

// First walk: how many records and how many bytes of blocks.
struct SizeSink {
    uint32_t settingsSize;
    uint64_t groups = 0, conditions = 0, blockBytes = 0;

    bool add(uint64_t bytes) {
        blockBytes += bytes;
        // Repeated references to one long text must not wrap the size.
        return blockBytes <= UINT32_MAX;
    }
    bool entry(uint32_t, uint32_t, uint32_t firstChars, uint32_t, uint32_t secondChars, uint32_t settings,
               uint32_t groupCount) {
        groups += groupCount;
        return add(4ull * firstChars + 4ull * secondChars + (settings ? utl::alignUp<uint32_t>(settingsSize, 4) : 0));
    }
    bool group(uint32_t count) {
        conditions += count;
        return true;
    }
    bool condition(uint32_t, uint32_t, uint32_t dataBytes, uint32_t, uint32_t chars) {
        return add(uint64_t(utl::alignUp<uint32_t>(dataBytes, 4)) + 4ull * chars);
    }
};

struct Layout {
    uint64_t entries, groups, conditions, blocks, size;
};

Layout layoutFor(uint32_t entryCount, const SizeSink& s) {
    Layout l;
    l.entries = sizeof(ApmDataHead);
    l.groups = l.entries + uint64_t(entryCount) * sizeof(ApmDataEntry);
    l.conditions = l.groups + s.groups * sizeof(ApmDataGroup);
    l.blocks = l.conditions + s.conditions * sizeof(ApmDataCondition);
    l.size = l.blocks + s.blockBytes;
    return l;
}

// Second walk: fills the records and copies the blocks behind them.
struct FillSink {
    uint8_t* dest;
    const uint8_t* image;
    uint32_t settingsSize;
    uint32_t nextEntry, nextGroup, nextCondition, nextBlock;
    ApmDataEntry* entry_ = nullptr;
    ApmDataGroup* group_ = nullptr;

    uint32_t copy(uint32_t from, uint32_t bytes) {
        if (from == 0) return 0;
        const uint32_t at = nextBlock;
        std::memcpy(dest + at, image + from, bytes);
        nextBlock += utl::alignUp<uint32_t>(bytes, 4);
        return at;
    }
    bool entry(uint32_t record, uint32_t first, uint32_t firstChars, uint32_t second, uint32_t secondChars,
               uint32_t settings, uint32_t groupCount) {
        entry_ = reinterpret_cast<ApmDataEntry*>(dest + nextEntry);
        nextEntry += sizeof(ApmDataEntry);
        entry_->recordNumber = record;
        entry_->firstName = copy(first, 4 * firstChars);
        entry_->secondName = copy(second, 4 * secondChars);
        entry_->settings = copy(settings, settingsSize);
        entry_->groupCount = groupCount;
        entry_->groups = groupCount ? nextGroup : 0;
        return true;
    }
    bool group(uint32_t count) {
        group_ = reinterpret_cast<ApmDataGroup*>(dest + nextGroup);
        nextGroup += sizeof(ApmDataGroup);
        group_->conditionCount = count;
        group_->conditions = count ? nextCondition : 0;
        return true;
    }
    bool condition(uint32_t type, uint32_t data, uint32_t dataBytes, uint32_t texts, uint32_t chars) {
        auto* c = reinterpret_cast<ApmDataCondition*>(dest + nextCondition);
        nextCondition += sizeof(ApmDataCondition);
        c->type = type;
        c->dataSize = dataBytes;
        c->data = dataBytes ? copy(data, dataBytes) : 0;
        c->texts = copy(texts, 4 * chars);
        return true;
    }
};

uint32_t fileWord(const uint8_t* image, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, image + offset, 4);
    return w;
}

// Frees an osAllocMem block at the end of the scope.
struct OsBlock {
    void* p = nullptr;
    explicit OsBlock(uint64_t bytes) {
        if (bytes == 0 || bytes > UINT32_MAX || osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &p) != OS_OK) p = nullptr;
    }
    ~OsBlock() { osFreeMem(p); }
    OsBlock(const OsBlock&) = delete;
    OsBlock& operator=(const OsBlock&) = delete;
};

// The CRC of an entry's conditions: G, every group's K, every condition's
// type, then every condition's data bytes and texts. Two entries with the
// same CRC test the same thing, so the second could never match.
bool conditionsCrc(const ApmDataView& view, const ApmDataEntry& e, uint32_t& crc) {
    const ApmDataGroup* groups = view.at<ApmDataGroup>(e.groups, e.groupCount);
    if (e.groupCount && !groups) return false;
    uint64_t bytes = 4ull + 4ull * e.groupCount;
    for (uint32_t g = 0; g < e.groupCount; ++g) {
        const ApmDataCondition* conds = view.at<ApmDataCondition>(groups[g].conditions, groups[g].conditionCount);
        if (groups[g].conditionCount && !conds) return false;
        for (uint32_t c = 0; c < groups[g].conditionCount; ++c) {
            const ApmConditionKind kind = kApmConditionKinds[conds[c].type];
            bytes += 4 + conds[c].dataSize;
            uint32_t at = conds[c].texts;
            for (uint32_t t = 0; t < kind.texts; ++t) {
                const wchar_t* text = view.text(at);
                if (!text) return false;
                const uint32_t chars = uint32_t(std::wcslen(text)) + 1;
                bytes += 4ull * chars;
                at += 4 * chars;
            }
        }
    }
    OsBlock buf(bytes);
    if (!buf.p) return false;
    auto* out = static_cast<uint8_t*>(buf.p);
    uint32_t pos = 0;
    auto put = [&](const void* src, uint32_t n) {
        if (n) std::memcpy(out + pos, src, n);
        pos += n;
    };
    put(&e.groupCount, 4);
    for (uint32_t g = 0; g < e.groupCount; ++g) put(&groups[g].conditionCount, 4);
    for (uint32_t g = 0; g < e.groupCount; ++g) {
        const ApmDataCondition* conds = view.at<ApmDataCondition>(groups[g].conditions, groups[g].conditionCount);
        for (uint32_t c = 0; c < groups[g].conditionCount; ++c) put(&conds[c].type, 4);
    }
    for (uint32_t g = 0; g < e.groupCount; ++g) {
        const ApmDataCondition* conds = view.at<ApmDataCondition>(groups[g].conditions, groups[g].conditionCount);
        for (uint32_t c = 0; c < groups[g].conditionCount; ++c) {
            if (conds[c].dataSize) put(view.at<uint8_t>(conds[c].data, conds[c].dataSize), conds[c].dataSize);
            uint32_t at = conds[c].texts;
            for (uint32_t t = 0; t < kApmConditionKinds[conds[c].type].texts; ++t) {
                const wchar_t* text = view.text(at);
                const uint32_t chars = uint32_t(std::wcslen(text)) + 1;
                put(text, 4 * chars);
                at += 4 * chars;
            }
        }
    }
    crc = utlGetCRC32(out, pos);
    return true;
}

// Stores every entry's CRC; false when an entry repeats an earlier one.
bool entriesDistinct(uint8_t* dest) {
    const ApmDataView view(dest);
    const ApmDataHead& head = view.head();
    auto* entries = reinterpret_cast<ApmDataEntry*>(dest + head.entries);
    OsBlock crcs(uint64_t(head.entryCount) * 4);
    if (head.entryCount && !crcs.p) return false;
    auto* sorted = static_cast<uint32_t*>(crcs.p);
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        if (!conditionsCrc(view, entries[i], entries[i].crc)) return false;
        sorted[i] = entries[i].crc;
    }
    if (head.entryCount < 2) return true;
    std::sort(sorted, sorted + head.entryCount);
    return std::adjacent_find(sorted, sorted + head.entryCount) == sorted + head.entryCount;
}

}  // namespace

extern "C" {

uint32_t apmiBuildData(void* dest, const void* image) {
    const auto* file = static_cast<const uint8_t*>(image);
    if (!file) return 0;
    const uint32_t n = fileWord(file, APM_FILE_OFF_LENGTH);
    if (n < APM_FILE_OFF_ENTRIES) return 0;
    const uint32_t settingsSize = fileWord(file, APM_FILE_OFF_SETTINGS_SIZE);
    const uint32_t entryCount = fileWord(file, APM_FILE_OFF_ENTRY_COUNT);
    // A settings size the file could not hold once is nonsense; whole words
    // keep the executable texts behind the settings aligned.
    if (settingsSize > n || settingsSize % 4 != 0) return 0;
    if (entryCount > (n - APM_FILE_OFF_ENTRIES) / (4 * kEntryWords)) return 0;

    SizeSink sizes{settingsSize};
    FileWalker<SizeSink> sizing(file, n, settingsSize, sizes);
    if (!sizing.walk(entryCount)) return 0;
    const Layout layout = layoutFor(entryCount, sizes);
    if (layout.size > UINT32_MAX) return 0;
    if (!dest) return uint32_t(layout.size);

    auto* out = static_cast<uint8_t*>(dest);
    ApmDataHead head{APM_DATA_MAGIC, uint32_t(layout.size),   fileWord(file, APM_FILE_OFF_FORMAT), settingsSize,
                     entryCount,     uint32_t(layout.entries)};
    std::memcpy(out, &head, sizeof head);
    FillSink fill{out,
                  file,
                  settingsSize,
                  uint32_t(layout.entries),
                  uint32_t(layout.groups),
                  uint32_t(layout.conditions),
                  uint32_t(layout.blocks)};
    FileWalker<FillSink> filling(file, n, settingsSize, fill);
    if (!filling.walk(entryCount)) return 0;
    return entriesDistinct(out) ? uint32_t(layout.size) : 0;
}

uint32_t apmCalcDataSize(const void* image) { return apmiBuildData(nullptr, image); }

uint32_t apmLoadData(void* dest, uint32_t size, const void* image) {
    // Size first: the image decides how much is written, and dest holds size.
    if (!dest || apmiBuildData(nullptr, image) != size || size == 0) return CORE_ERR_FAILED;
    return apmiBuildData(dest, image) == size ? CORE_OK : CORE_ERR_FAILED;
}

}  // extern "C"
