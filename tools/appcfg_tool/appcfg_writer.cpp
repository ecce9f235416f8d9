#include "tools/appcfg_tool/appcfg_writer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/services/apm_patch.h"
#include "core/services/utl_crc32.h"

namespace appcfg {
namespace {

void putWord(std::vector<uint8_t>& out, uint32_t offset, uint32_t w) { std::memcpy(out.data() + offset, &w, 4); }

uint32_t getWord(const std::vector<uint8_t>& in, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, in.data() + offset, 4);
    return w;
}

uint32_t textBytes(const std::wstring& t) { return uint32_t(4 * (t.size() + 1)); }
uint32_t align4(size_t v) { return uint32_t((v + 3) & ~size_t(3)); }

// Appends blocks behind the entry list and hands back their offsets.
struct Blocks {
    std::vector<uint8_t>& out;
    uint32_t next;
    uint32_t text(const std::wstring& t) {
        const uint32_t at = next;
        for (size_t i = 0; i <= t.size(); ++i) putWord(out, at + uint32_t(4 * i), i < t.size() ? uint32_t(t[i]) : 0);
        next += textBytes(t);
        return at;
    }
    uint32_t bytes(const std::vector<uint8_t>& b, uint32_t size) {
        const uint32_t at = next;
        // An empty block has no bytes to copy, and its data() may be null.
        if (!b.empty()) std::memcpy(out.data() + at, b.data(), b.size());
        next += align4(size);
        return at;
    }
};

}  // namespace

std::vector<uint8_t> layout(const File& file) {
    uint32_t listEnd = APM_FILE_OFF_ENTRIES;
    uint32_t blockBytes = 0;
    for (const Entry& e : file.entries) {
        listEnd += 20;
        if (e.firstName) blockBytes += textBytes(*e.firstName);
        if (e.secondName) blockBytes += textBytes(*e.secondName);
        if (e.settings) {
            if (e.settings->size() > file.settingsSize)
                throw std::invalid_argument("settings longer than settings-size");
            blockBytes += align4(file.settingsSize);
        }
        for (const Group& g : e.groups) {
            listEnd += 4 + 12 * uint32_t(g.conditions.size());
            for (const Condition& c : g.conditions) {
                blockBytes += align4(c.data.size());
                for (const std::wstring& t : c.texts) blockBytes += textBytes(t);
            }
        }
    }
    const uint32_t n = listEnd + blockBytes;
    std::vector<uint8_t> out((n + APM_FILE_BLOCK - 1) / APM_FILE_BLOCK * APM_FILE_BLOCK, 0);
    putWord(out, APM_FILE_OFF_MAGIC, APM_FILE_MAGIC);
    putWord(out, APM_FILE_OFF_VERSION, APM_FILE_VERSION);
    putWord(out, APM_FILE_OFF_LENGTH, n);
    putWord(out, APM_FILE_OFF_FORMAT, file.format);
    putWord(out, APM_FILE_OFF_SETTINGS_SIZE, file.settingsSize);
    putWord(out, APM_FILE_OFF_ENTRY_COUNT, uint32_t(file.entries.size()));

    Blocks blocks{out, listEnd};
    uint32_t pos = APM_FILE_OFF_ENTRIES;
    auto put = [&](uint32_t w) {
        putWord(out, pos, w);
        pos += 4;
    };
    for (const Entry& e : file.entries) {
        put(e.record);
        put(e.firstName ? blocks.text(*e.firstName) : 0);
        put(e.secondName ? blocks.text(*e.secondName) : 0);
        put(e.settings ? blocks.bytes(*e.settings, file.settingsSize) : 0);
        put(uint32_t(e.groups.size()));
        for (const Group& g : e.groups) {
            put(uint32_t(g.conditions.size()));
            for (const Condition& c : g.conditions) {
                put(c.type);
                put(c.data.empty() ? 0 : blocks.bytes(c.data, uint32_t(c.data.size())));
                uint32_t first = 0;
                for (size_t i = 0; i < c.texts.size(); ++i) {
                    const uint32_t at = blocks.text(c.texts[i]);
                    if (i == 0) first = at;
                }
                put(first);
            }
        }
    }
    fixCrc(out);
    return out;
}

void fixCrc(std::vector<uint8_t>& image) {
    if (image.size() < APM_FILE_OFF_FORMAT) throw std::invalid_argument("image shorter than its header");
    // A fixture may claim more data than it holds: the CRC covers what is there.
    const uint32_t n = uint32_t(std::min<size_t>(getWord(image, APM_FILE_OFF_LENGTH), image.size()));
    auto crcWith = [&](uint32_t free) {
        putWord(image, APM_FILE_OFF_FREE, free);
        return utlGetCRC32(image.data(), n);
    };
    // The CRC is affine in the free word: crc(x) = crc(0) ^ M x. Solve
    // M x = crc(0) over GF(2); 32 consecutive bits always have a solution.
    const uint32_t target = crcWith(0);
    std::array<uint32_t, 32> column{};
    for (uint32_t i = 0; i < 32; ++i) column[i] = crcWith(1u << i) ^ target;
    // Rows of the augmented system: bit j of every column, and bit j of the target.
    std::array<uint64_t, 32> row{};
    for (uint32_t j = 0; j < 32; ++j) {
        for (uint32_t i = 0; i < 32; ++i) row[j] |= uint64_t((column[i] >> j) & 1) << i;
        row[j] |= uint64_t((target >> j) & 1) << 32;
    }
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t pivot = i;
        while (pivot < 32 && !((row[pivot] >> i) & 1)) ++pivot;
        if (pivot == 32) throw std::logic_error("CRC system without solution");
        std::swap(row[i], row[pivot]);
        for (uint32_t j = 0; j < 32; ++j)
            if (j != i && ((row[j] >> i) & 1)) row[j] ^= row[i];
    }
    uint32_t x = 0;
    for (uint32_t i = 0; i < 32; ++i) x |= uint32_t((row[i] >> 32) & 1) << i;
    putWord(image, APM_FILE_OFF_FREE, x);
}

bool encipher(std::vector<uint8_t>& image, const Key& key) {
    if (image.size() % APM_FILE_BLOCK != 0) return false;
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1) return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int out = 0, tail = 0;
    return EVP_EncryptUpdate(ctx.get(), image.data(), &out, image.data(), int(image.size())) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), image.data() + out, &tail) == 1 && size_t(out + tail) == image.size();
}

std::vector<uint8_t> write(const File& file, const Key& key) {
    std::vector<uint8_t> image = layout(file);
    if (!encipher(image, key)) throw std::runtime_error("enciphering failed");
    return image;
}

bool parseKey(const std::string& hex, Key& key) {
    if (hex.size() != 2 * key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = hex[2 * i + k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            v = v << 4 | unsigned(d);
        }
        key[i] = uint8_t(v);
    }
    return true;
}

namespace {

bool utf8ToWide(const std::string& in, std::wstring& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const auto c = uint8_t(in[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > in.size()) return false;
        uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
        for (int k = 1; k < len; ++k) {
            const auto cc = uint8_t(in[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        out.push_back(wchar_t(cp));
        i += size_t(len);
    }
    return true;
}

bool parseNumber(const std::string& s, uint32_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    const unsigned long long x = std::strtoull(s.c_str(), &end, 0);
    if (*end != '\0' || x > UINT32_MAX) return false;
    v = uint32_t(x);
    return true;
}

}  // namespace

bool parseDescription(const std::string& text, File& file, std::string& error) {
    file = File{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        const size_t keyEnd = line.find_first_of(" \t\r", start);
        const std::string key = line.substr(start, keyEnd == std::string::npos ? std::string::npos : keyEnd - start);
        std::string arg;
        if (keyEnd != std::string::npos) {
            const size_t a = line.find_first_not_of(" \t", keyEnd);
            const size_t b = line.find_last_not_of(" \t\r");
            if (a != std::string::npos && b >= a) arg = line.substr(a, b - a + 1);
        }
        Entry* entry = file.entries.empty() ? nullptr : &file.entries.back();
        if (key == "format" || key == "settings-size") {
            uint32_t v;
            if (!parseNumber(arg, v)) return fail("expected a number");
            (key == "format" ? file.format : file.settingsSize) = v;
        } else if (key == "entry") {
            Entry e;
            if (!parseNumber(arg, e.record)) return fail("expected a record number");
            file.entries.push_back(std::move(e));
        } else if (!entry) {
            return fail("'" + key + "' outside an entry");
        } else if (key == "first-name" || key == "second-name") {
            std::wstring w;
            if (!utf8ToWide(arg, w)) return fail("text is not UTF-8");
            (key == "first-name" ? entry->firstName : entry->secondName) = w;
        } else if (key == "settings") {
            std::vector<uint8_t> bytes;
            std::istringstream hex(arg);
            std::string b;
            while (hex >> b) {
                uint32_t v;
                if (b.size() > 2 || !parseNumber("0x" + b, v)) return fail("expected hexadecimal bytes");
                bytes.push_back(uint8_t(v));
            }
            if (bytes.size() > file.settingsSize) return fail("settings longer than settings-size");
            entry->settings = bytes;
        } else if (key == "group") {
            entry->groups.emplace_back();
        } else if (key == "path" || key == "file") {
            if (entry->groups.empty()) return fail("condition outside a group");
            Condition c;
            c.type = key == "path" ? APM_COND_EXECUTABLE_PATH : APM_COND_RELATIVE_FILE;
            std::wstring w;
            if (arg.empty() || !utf8ToWide(arg, w)) return fail("expected a UTF-8 text");
            c.texts.push_back(w);
            entry->groups.back().conditions.push_back(std::move(c));
        } else {
            return fail("unknown item '" + key + "'");
        }
    }
    return true;
}

}  // namespace appcfg
