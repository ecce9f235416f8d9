// Growable text behind the assembler's error, warning and trace logs.
#pragma once

#include <cstdint>
#include <string>

namespace oclasm {

class CInfoSink {
public:
    static constexpr uint32_t kAppendEnabled = 4;  // bit 2 of the flags

    CInfoSink() = default;
    explicit CInfoSink(uint32_t flags) : flags(flags) {}

    CInfoSink& append(const char* text);
    CInfoSink& append(size_t count, char c);
    CInfoSink& append(const std::string& text);

    CInfoSink& operator<<(const char* text) { return append(text); }
    CInfoSink& operator<<(const std::string& text) { return append(text); }
    CInfoSink& operator<<(uint32_t value);  // "0x%.8x"
    CInfoSink& operator<<(uint64_t value);  // "%.8x-%.8x", upper then lower 32 bits
    CInfoSink& operator<<(int32_t value);   // "%d"

    const std::string& str() const { return text; }
    void clear() { text.clear(); }

    uint32_t count = 0;  // kept for the owner: the error log counts reported errors
    std::string text;
    uint32_t flags = kAppendEnabled;

private:
    bool enabled() const { return (flags & kAppendEnabled) != 0; }
    void checkMem(size_t length);
};

}  // namespace oclasm
