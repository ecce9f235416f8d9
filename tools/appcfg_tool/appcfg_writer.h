// Writer of per-application configuration files ("TOVIM40App.cfg",
// "QVVNApp.cfg"): lays the entries out, brings the file's CRC-32 to 0 through
// the free word at byte 12 and enciphers the result with AES-256 (ECB).
// The driver reads what this writes; tests make their fixtures with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace appcfg {

using Key = std::array<uint8_t, 32>;

struct Condition {
    uint32_t type = 0;                // 0 executable path ends with, 1 relative file exists
    std::vector<uint8_t> data;        // the driver's two types carry none
    std::vector<std::wstring> texts;  // the driver's two types carry one
};

struct Group {
    std::vector<Condition> conditions;  // all must hold
};

struct Entry {
    uint32_t record = 0;
    std::optional<std::wstring> firstName;
    std::optional<std::wstring> secondName;
    std::optional<std::vector<uint8_t>> settings;  // up to settingsSize bytes, zero-filled to it
    std::vector<Group> groups;                     // any one must hold
};

struct File {
    uint32_t format = 0;
    uint32_t settingsSize = 0;
    std::vector<Entry> entries;
};

// The deciphered file: header, entries, then the texts and blocks they
// name, padded with zeros to whole cipher blocks, CRC brought to 0.
// Throws std::invalid_argument for settings longer than settingsSize.
std::vector<uint8_t> layout(const File& file);

// Sets the word at byte 12 so that the CRC-32 of the first n bytes (n as
// the image's header says, at most the image's size) is 0. For fixtures
// that change a laid-out image.
void fixCrc(std::vector<uint8_t>& image);

// Enciphers whole blocks in place; false when OpenSSL refuses.
bool encipher(std::vector<uint8_t>& image, const Key& key);

// layout + encipher.
std::vector<uint8_t> write(const File& file, const Key& key);

// 64 hexadecimal characters to a key.
bool parseKey(const std::string& hex, Key& key);

// The tool's description language, one item a line ('#' starts a comment):
//   format <number>          settings-size <number>
//   entry <record number>
//     first-name <text>      second-name <text>
//     settings <hex byte> ...
//     group
//       path <text>          (condition 0: the executable path ends with text)
//       file <text>          (condition 1: text, relative to the executable's folder, exists)
// Texts are UTF-8 and run to the end of the line. False with a message
// naming the line when the description is malformed.
bool parseDescription(const std::string& text, File& file, std::string& error);

}  // namespace appcfg
