// printf records of a launch formatted on the host: each conversion with
// the value of its kind, strings from the kernel's table, and records that
// do not fit the buffer or name what the kernel does not have, which end
// the output rather than read past it; and the dump of a kernel's code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t k32 = 4, k64 = 8, kString = 0xFFFFFFFF;

// A printf buffer: the used-bytes word, then the records.
struct Buffer {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4, 0);
    void word(uint32_t w) { put(&w, 4); }
    void dword(uint64_t d) { put(&d, 8); }
    void put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        const uint32_t used = uint32_t(bytes.size() - 4);
        std::memcpy(bytes.data(), &used, 4);
    }
    // A record: format index, the kinds, then the values.
    void record(uint32_t format, std::vector<std::pair<uint32_t, uint64_t>> args) {
        word(format);
        word(uint32_t(args.size()));
        for (const auto& a : args) word(a.first);
        for (const auto& a : args) a.first == k32 ? word(uint32_t(a.second)) : dword(a.second);
    }
};

uint64_t bitsOf(double d) {
    uint64_t b = 0;
    std::memcpy(&b, &d, 8);
    return b;
}
uint32_t bitsOf(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

// The kernel's string table.
struct Strings {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    std::vector<uint32_t> sizes;
    ClPrintfInfo info{};
    explicit Strings(std::vector<std::string> t) : texts(std::move(t)) {
        for (std::string& s : texts) {
            pointers.push_back(s.data());
            sizes.push_back(uint32_t(s.size()));
        }
        info.prfFmtNum = uint32_t(texts.size());
        info.formats = pointers.data();
        info.sizes = sizes.data();
    }
};

TEST(ClrtPrintf, ConversionsTakeTheValuesOfTheirKinds) {
    Strings table({"x=%d\n", "%s and %s\n", "hello", "%5.2f|%e|%g\n", "%08x %llX %lu %c %%\n", "%ld %i\n", "%p\n",
                   "%-4d|%+d|% d\n"});
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<std::pair<uint32_t, uint64_t>> args;
        const char* expected;
    };
    const Case cases[] = {
        {"one 32-bit integer", 0, {{k32, 7}}, "x=7\n"},
        {"a negative one", 0, {{k32, uint32_t(-12)}}, "x=-12\n"},
        {"strings from the table", 1, {{kString, 2}, {kString, 0}}, "hello and x=%d\n\n"},
        {"floats: 32-bit values are floats, 64-bit doubles",
         3,
         {{k32, bitsOf(1.5f)}, {k64, bitsOf(2.0)}, {k64, bitsOf(0.25)}},
         " 1.50|2.000000e+00|0.25\n"},
        {"unsigned forms",
         4,
         {{k32, 0xBEEF}, {k64, 0x123456789ABull}, {k64, 42}, {k32, 'A'}},
         "0000beef 123456789AB 42 A %\n"},
        {"64-bit integers", 5, {{k64, uint64_t(-5)}, {k32, 9}}, "-5 9\n"},
        {"a pointer", 6, {{k64, 0x1000}}, "0x1000\n"},
        {"flags and widths", 7, {{k32, 3}, {k32, 4}, {k32, 5}}, "3   |+4| 5\n"},
        {"a missing argument stays as text", 0, {}, "x=%d\n"},
        {"a string index past the table stays as text", 1, {{kString, 8}, {kString, 2}}, "%s and %s\n"},
        {"a kind that does not fit stays as text", 1, {{k32, 2}}, "%s and %s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b;
        b.record(c.format, c.args);
        EXPECT_EQ(clrtFormatPrintfRecords(b.bytes.data(), b.bytes.size(), &table.info), c.expected);
    }
    // Several records, one after the other.
    Buffer two;
    two.record(0, {{k32, 1}});
    two.record(0, {{k32, 2}});
    EXPECT_EQ(clrtFormatPrintfRecords(two.bytes.data(), two.bytes.size(), &table.info), "x=1\nx=2\n");
}

TEST(ClrtPrintf, RecordsThatDoNotFitEndTheOutput) {
    Strings table({"a%d\n", "%n%*d%v4d%1000d\n"});
    Buffer good;
    good.record(0, {{k32, 1}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::vector<uint8_t> bytes, const char* expected) {
        cases.push_back({what, std::move(bytes), expected});
    };
    add("an empty buffer", {0, 0, 0, 0}, "");
    add("too short for its count word", {1, 0}, "");
    {
        Buffer b = good;
        b.record(5, {{k32, 1}});
        add("a format index past the table", b.bytes, "a1\n");
    }
    {
        Buffer b = good;
        b.word(0);
        b.word(100000);
        add("a huge argument count", b.bytes, "a1\n");
    }
    {
        Buffer b = good;
        b.word(0);
        b.word(1);
        b.word(3);  // no such kind
        b.word(1);
        add("an unknown kind", b.bytes, "a1\n");
    }
    {
        Buffer b = good;
        b.record(0, {{k64, 2}});
        b.bytes.resize(b.bytes.size() - 4);  // the value is cut short
        add("a value past the buffer", b.bytes, "a1\n");
    }
    {
        Buffer b = good;
        b.record(0, {{k32, 2}});
        const uint32_t used = 1u << 30;  // counts far more than the buffer holds
        std::memcpy(b.bytes.data(), &used, 4);
        add("a used-bytes word past the buffer", b.bytes, "a1\na2\n");
    }
    {
        Buffer b;
        b.record(1, {{k32, 1}, {k32, 2}, {k32, 3}, {k32, 4}});
        add("conversions this printer does not take are text", b.bytes, "%n%*d%v4d%1000d\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clrtFormatPrintfRecords(c.bytes.data(), c.bytes.size(), &table.info), c.expected);
    }
    EXPECT_EQ(clrtFormatPrintfRecords(good.bytes.data(), good.bytes.size(), nullptr), "");
}

}  // namespace

namespace {

// A kernel's code dumped for debugging: written with its closing words only
// while the switch is on, each dump counted; a path that would not fit is
// refused rather than cut.
TEST(ClrtCodeDump, TheCodeIsWrittenWithItsClosingWords) {
    char folder[] = "/tmp/clrt_dumpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ClKernelCodeDump settings{};
    std::snprintf(settings.directory, sizeof settings.directory, "%s", folder);
    std::snprintf(settings.stem, sizeof settings.stem, "%s", "vadd");
    const std::vector<uint8_t> code = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::string path = std::string(folder) + "/vadd_CS.bin";
    auto read = [&path]() {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        return bytes;
    };
    EXPECT_EQ(clrtDumpKernelCode(&settings, code.data(), code.size()), 0) << "the switch is off";
    EXPECT_TRUE(read().empty());
    settings.enabled = 1;
    EXPECT_EQ(clrtDumpKernelCode(&settings, code.data(), code.size()), 1);
    std::vector<uint8_t> expected = code;
    expected.insert(expected.end(), 16, 0xFF);
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(settings.count, 1u);
    // A folder name that fills its field leaves no room for the file's.
    ClKernelCodeDump longer = settings;
    std::memset(longer.directory, 'a', sizeof longer.directory - 1);
    longer.directory[sizeof longer.directory - 1] = '\0';
    EXPECT_EQ(clrtDumpKernelCode(&longer, code.data(), code.size()), 0);
    EXPECT_EQ(longer.count, 1u);
    std::memset(longer.stem, 'b', sizeof longer.stem);  // no terminator
    EXPECT_EQ(clrtDumpKernelCode(&longer, code.data(), code.size()), 0);
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
