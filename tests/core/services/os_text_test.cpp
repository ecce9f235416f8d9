// UTF-8 and wide text conversion with the six-byte ranges.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/os.h"

namespace {

struct Encoding {
    uint32_t ch;
    std::vector<uint8_t> bytes;  // empty: not encodable
};

// The last and first value of every encoded length, and the first value out
// of range.
const Encoding kEncodings[] = {
    {0x41, {0x41}},
    {0x7F, {0x7F}},
    {0x80, {0xC2, 0x80}},
    {0x7FF, {0xDF, 0xBF}},
    {0x800, {0xE0, 0xA0, 0x80}},
    {0x20AC, {0xE2, 0x82, 0xAC}},  // euro sign
    {0xFFFF, {0xEF, 0xBF, 0xBF}},
    {0x10000, {0xF0, 0x90, 0x80, 0x80}},
    {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
    {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
    {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
    {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
    {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    {0x80000000u, {}},
    {0xFFFFFFFFu, {}},
};

TEST(OsText, WideToUtf8UsesSixByteRanges) {
    for (const auto& e : kEncodings) {
        const wchar_t in[1] = {wchar_t(e.ch)};
        uint8_t out[8] = {};
        const int n = wchar_to_utf8(reinterpret_cast<char*>(out), in, 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), e.bytes) << std::hex << e.ch;
        EXPECT_EQ(out[n], 0u) << "no terminator is written";
    }
}

TEST(OsText, Utf8ToWideReadsWhatWasWritten) {
    for (const auto& e : kEncodings) {
        if (e.bytes.empty()) continue;
        // Exactly sized input: a reader that overruns it is caught.
        std::unique_ptr<char[]> in(new char[e.bytes.size()]);
        std::copy(e.bytes.begin(), e.bytes.end(), in.get());
        wchar_t out[2] = {};
        EXPECT_EQ(utf8_to_wchar(out, in.get(), int(e.bytes.size())), 1) << std::hex << e.ch;
        EXPECT_EQ(uint32_t(out[0]), e.ch);
    }
}

TEST(OsText, Utf8ToWideEdgeBytes) {
    wchar_t out[8] = {};
    // A continuation byte where a character should start spoils the whole text.
    EXPECT_EQ(utf8_to_wchar(out, "ab\x80", 3), 0);
    EXPECT_EQ(utf8_to_wchar(out, "\xBF", 1), 0);
    // 0xFE and 0xFF stand for themselves.
    EXPECT_EQ(utf8_to_wchar(out, "\xFE\xFFz", 3), 3);
    EXPECT_EQ(uint32_t(out[0]), 0xFEu);
    EXPECT_EQ(uint32_t(out[1]), 0xFFu);
    EXPECT_EQ(out[2], L'z');
    // Continuation bytes are taken as they come.
    EXPECT_EQ(utf8_to_wchar(out, "\xC3\x29", 2), 1);
    EXPECT_EQ(uint32_t(out[0]), 0xE9u);
    EXPECT_EQ(utf8_to_wchar(out, "abc", 0), 0);
    EXPECT_EQ(utf8_to_wchar(out, "abc", -4), 0);
}

TEST(OsText, Utf8ToWideStopsAtACutSequence) {
    // "a" then the first two bytes of a three-byte character, in a buffer of
    // exactly three bytes.
    std::unique_ptr<char[]> in(new char[3]{'a', '\xE2', '\x82'});
    wchar_t out[4] = {};
    EXPECT_EQ(utf8_to_wchar(out, in.get(), 3), 1);
    EXPECT_EQ(out[0], L'a');
}

TEST(OsText, MixedTextRoundTrip) {
    const wchar_t text[] = L"/opt/\u00e9t\u00e9/\u20ac/x";
    const int chars = int(std::wcslen(text));
    char utf8[64] = {};
    const int bytes = wchar_to_utf8(utf8, text, chars);
    EXPECT_EQ(std::string(utf8, bytes), "/opt/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/x");
    wchar_t back[64] = {};
    ASSERT_EQ(utf8_to_wchar(back, utf8, bytes), chars);
    EXPECT_EQ(std::wstring(back, chars), std::wstring(text));
}

}  // namespace
