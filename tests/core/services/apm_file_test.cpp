// Per-application files: deciphering and checks, building, matching against
// this test program's own executable, and damaged files refused cleanly.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/apm_patch.h"
#include "core/services/os.h"
#include "platform/testsupport/test_support.h"
#include "tools/appcfg_tool/appcfg_writer.h"

namespace {

using appcfg::Condition;
using appcfg::Entry;
using appcfg::Group;

appcfg::Key defaultKey() {
    appcfg::Key k;
    std::copy(APM_DEFAULT_KEY.begin(), APM_DEFAULT_KEY.end(), k.begin());
    return k;
}

appcfg::Key otherKey() {
    appcfg::Key k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(0xA0 + i);
    return k;
}

// The base name of this process's argv[0], as the patch record sees it.
std::wstring selfBaseName() {
    char buf[512] = {};
    const int fd = open("/proc/self/cmdline", O_RDONLY);
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    buf[n > 0 ? n : 0] = '\0';
    std::string s(buf);
    s = s.substr(0, s.find(' '));
    s = s.substr(s.rfind('/') + 1);
    return std::wstring(s.begin(), s.end());
}

Condition path(const std::wstring& t) { return Condition{APM_COND_EXECUTABLE_PATH, {}, {t}}; }
Condition relFile(const std::wstring& t) { return Condition{APM_COND_RELATIVE_FILE, {}, {t}}; }

Entry entry(uint32_t record, std::vector<Group> groups) {
    Entry e;
    e.record = record;
    e.groups = std::move(groups);
    return e;
}

uint32_t word(const std::vector<uint8_t>& v, size_t off) {
    uint32_t w;
    std::memcpy(&w, v.data() + off, 4);
    return w;
}
void setWord(std::vector<uint8_t>& v, size_t off, uint32_t w) { std::memcpy(v.data() + off, &w, 4); }

// What the server's creation ends up with for one file image.
struct Outcome {
    uint32_t process = ~0u;
    uint32_t load = ~0u;
    uint32_t patchStatus = ~0u;
    std::vector<uint64_t> patchMem;  // 8-byte aligned storage
    const APM_PATCH_HEADER* patch() const { return reinterpret_cast<const APM_PATCH_HEADER*>(patchMem.data()); }
    std::vector<uint8_t> settings() const {
        const auto* p = reinterpret_cast<const uint8_t*>(patch()) + APM_PATCH_SETTINGS_OFFSET;
        return std::vector<uint8_t>(p, p + patch()->settingsSize);
    }
};

// Deciphers, builds and matches as server creation does.
Outcome runServerRoad(std::vector<uint8_t> image) {
    Outcome o;
    o.process = apmProcessFileData(image.data(), uint32_t(image.size()));
    if (o.process != CORE_OK) return o;
    const uint32_t dataSize = apmCalcDataSize(image.data());
    EXPECT_NE(dataSize, 0u);
    std::vector<uint64_t> data((dataSize + 7) / 8);
    o.load = apmLoadData(data.data(), dataSize, image.data());
    const uint32_t patchSize = apmCalcPatchSize(data.data(), nullptr);
    EXPECT_NE(patchSize, 0u);
    o.patchMem.assign((patchSize + 7) / 8 + 1, 0xEEEEEEEEEEEEEEEEull);
    o.patchStatus = apmLoadPatch(data.data(), reinterpret_cast<APM_PATCH_HEADER*>(o.patchMem.data()), nullptr);
    EXPECT_EQ(o.patch()->size, patchSize);
    return o;
}

class ApmFile : public ::testing::Test {
protected:
    // No settings file: the driver's own key is in force.
    vanta::test::SimRoot sim;
};

TEST_F(ApmFile, FirstMatchingEntryGivesRecordAndSettings) {
    appcfg::File f;
    f.format = 0x00012345;
    f.settingsSize = 8;
    const std::wstring self = selfBaseName();
    f.entries.push_back(entry(5, {Group{{path(L"no_such_program")}}}));
    f.entries.push_back(entry(6, {}));  // without groups an entry never matches
    Entry third = entry(7, {Group{{path(L"no_such_program"), path(self)}}, Group{{path(self)}}});
    third.firstName = L"Third";
    third.secondName = L"Entry";
    third.settings = std::vector<uint8_t>{1, 2, 3, 4, 5, 6};
    f.entries.push_back(third);
    f.entries.push_back(entry(8, {Group{}}));  // would match too, but comes later

    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    ASSERT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.load, CORE_OK);
    EXPECT_EQ(o.patchStatus, CORE_OK);
    EXPECT_EQ(o.patch()->recordNumber, 7u);
    EXPECT_EQ(o.patch()->format, 0x00012345u);
    EXPECT_EQ(o.patch()->settingsSize, 8u);
    EXPECT_EQ(o.settings(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
    ASSERT_NE(o.patch()->baseName, nullptr);
    EXPECT_EQ(std::wstring(o.patch()->baseName), self);
}

TEST_F(ApmFile, GroupWithoutConditionsMatchesAtOnce) {
    appcfg::File f;
    f.settingsSize = 4;
    Entry e = entry(9, {Group{{path(L"no_such_program")}}, Group{}});
    f.entries.push_back(e);
    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    ASSERT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.patch()->recordNumber, 9u);
    // The entry has no settings block: the record's stay zero.
    EXPECT_EQ(o.settings(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ApmFile, NothingMatchingLeavesRecordZeroAndSettingsClear) {
    appcfg::File f;
    f.settingsSize = 4;
    Entry e = entry(3, {Group{{path(L"no_such_program")}}});
    e.settings = std::vector<uint8_t>{9, 9, 9, 9};
    f.entries.push_back(e);
    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    ASSERT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.patch()->recordNumber, 0u);
    EXPECT_EQ(o.settings(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ApmFile, FileWithoutEntriesIsAccepted) {
    appcfg::File f;
    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    EXPECT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.load, CORE_OK);
    EXPECT_EQ(o.patch()->recordNumber, 0u);
}

TEST_F(ApmFile, RepeatedConditionsFailTheLoadButKeepTheDataUsable) {
    const std::wstring self = selfBaseName();
    appcfg::File f;
    f.entries.push_back(entry(1, {Group{{path(self)}}}));
    f.entries.push_back(entry(2, {Group{{path(L"other")}}}));
    f.entries.push_back(entry(3, {Group{{path(self)}}}));  // same test as entry 1
    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    ASSERT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.load, CORE_ERR_FAILED);
    EXPECT_EQ(o.patchStatus, CORE_OK);
    EXPECT_EQ(o.patch()->recordNumber, 1u);
}

TEST_F(ApmFile, EntriesThatDifferOnlyInShapeAreDistinct) {
    // Same text, but another condition type, another grouping or another
    // order: each tests something else.
    appcfg::File f;
    f.entries.push_back(entry(1, {Group{{path(L"x")}}}));
    f.entries.push_back(entry(2, {Group{{relFile(L"x")}}}));
    f.entries.push_back(entry(3, {Group{{path(L"x")}}, Group{{path(L"y")}}}));
    f.entries.push_back(entry(4, {Group{{path(L"x"), path(L"y")}}}));
    f.entries.push_back(entry(5, {Group{{path(L"y"), path(L"x")}}}));
    const Outcome o = runServerRoad(appcfg::write(f, defaultKey()));
    ASSERT_EQ(o.process, CORE_OK);
    EXPECT_EQ(o.load, CORE_OK);
}

TEST_F(ApmFile, LoadDataWritesNothingIntoABufferOfAnotherSize) {
    appcfg::File f;
    f.entries.push_back(entry(1, {Group{{path(L"x")}}}));
    std::vector<uint8_t> image = appcfg::write(f, defaultKey());
    ASSERT_EQ(apmProcessFileData(image.data(), uint32_t(image.size())), CORE_OK);
    const uint32_t size = apmCalcDataSize(image.data());
    ASSERT_GT(size, 8u);
    std::vector<uint64_t> dest(size / 8 + 2, 0x5555555555555555ull);
    EXPECT_EQ(apmLoadData(dest.data(), size - 8, image.data()), CORE_ERR_FAILED);
    for (uint64_t w : dest) EXPECT_EQ(w, 0x5555555555555555ull);
    EXPECT_EQ(apmLoadData(nullptr, size, image.data()), CORE_ERR_FAILED);
}

TEST_F(ApmFile, BuiltDataThatIsNotOursIsRefused) {
    std::vector<uint64_t> junk(16, 0x4141414141414141ull);
    EXPECT_EQ(apmCalcPatchSize(junk.data(), nullptr), 0u);
    std::vector<uint64_t> patch(64);
    EXPECT_EQ(apmLoadPatch(junk.data(), reinterpret_cast<APM_PATCH_HEADER*>(patch.data()), nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(apmCalcPatchSize(nullptr, nullptr), 0u);

    // Our data, with its entry array pointed past its end.
    appcfg::File f;
    f.entries.push_back(entry(1, {Group{{path(L"x")}}}));
    std::vector<uint8_t> image = appcfg::write(f, defaultKey());
    ASSERT_EQ(apmProcessFileData(image.data(), uint32_t(image.size())), CORE_OK);
    const uint32_t size = apmCalcDataSize(image.data());
    std::vector<uint64_t> data((size + 7) / 8);
    ASSERT_EQ(apmLoadData(data.data(), size, image.data()), CORE_OK);
    auto* words = reinterpret_cast<uint32_t*>(data.data());
    words[5] = size;  // the entry array's offset
    EXPECT_EQ(apmCalcPatchSize(data.data(), nullptr), 0u);
    EXPECT_EQ(apmLoadPatch(data.data(), reinterpret_cast<APM_PATCH_HEADER*>(patch.data()), nullptr), CORE_ERR_FAILED);
}

// ---- Damaged files.

// The base file of the table: one entry, one group, one condition. Its
// deciphered layout (checked below) is
//   28 record  32 first name  36 second name  40 settings  44 G=1
//   48 K=1  52 type  56 data  60 text list  | 64 name "A"  72 settings (8)
//   80 text "app"  | n = 96
appcfg::File baseFile() {
    appcfg::File f;
    f.format = 1;
    f.settingsSize = 8;
    Entry e = entry(3, {Group{{path(L"app")}}});
    e.firstName = L"A";
    e.settings = std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
    f.entries.push_back(e);
    return f;
}

TEST(ApmFileLayout, BaseFileOfTheDamageTableIsLaidOutAsAssumed) {
    const std::vector<uint8_t> plain = appcfg::layout(baseFile());
    ASSERT_EQ(plain.size(), 96u);
    EXPECT_EQ(word(plain, 8), 96u);
    EXPECT_EQ(word(plain, 32), 64u);
    EXPECT_EQ(word(plain, 40), 72u);
    EXPECT_EQ(word(plain, 44), 1u);
    EXPECT_EQ(word(plain, 48), 1u);
    EXPECT_EQ(word(plain, 60), 80u);
    EXPECT_EQ(word(plain, 92), 0u);  // the text's terminator
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> plain;   // on the deciphered image
    bool refixCrc;                                      // keep the CRC right after the change
    std::function<void(std::vector<uint8_t>&)> stored;  // on the enciphered bytes
    bool wrongKey;
    const char* settingsFile;  // settings file content, or null for none
    // The deciphered image itself is malformed: the walkers refuse it too.
    bool structural;
};

std::function<void(std::vector<uint8_t>&)> put(size_t off, uint32_t w) {
    return [=](std::vector<uint8_t>& v) { setWord(v, off, w); };
}
std::function<void(std::vector<uint8_t>&)> resize(size_t n) {
    return [=](std::vector<uint8_t>& v) { v.resize(n); };
}
const std::function<void(std::vector<uint8_t>&)> none;

const Damage kDamage[] = {
    {"truncated_by_a_block", none, false, resize(80), false, nullptr, false},
    {"extra_block", none, false, resize(112), false, nullptr, false},
    {"not_whole_blocks", none, false, resize(91), false, nullptr, false},
    {"only_one_block", none, false, resize(16), false, nullptr, false},
    {"empty", none, false, resize(0), false, nullptr, false},
    {"wrong_crc", put(84, 0x78), false, none, false, nullptr, false},
    {"bad_magic", put(0, 0x44475956), true, none, false, nullptr, false},
    {"bad_version", put(4, 0x00010001), true, none, false, nullptr, false},
    {"length_past_file", put(8, 112), true, none, false, nullptr, false},
    {"length_wraps", put(8, 0xFFFFFFFF), true, none, false, nullptr, false},
    {"length_below_header",
     [](std::vector<uint8_t>& v) {
         v.resize(32);
         setWord(v, 8, 20);
     },
     true, none, false, nullptr, false},
    {"entry_count_huge", put(24, 0xFFFFFFFF), true, none, false, nullptr, true},
    {"entry_count_one_too_many", put(24, 2), true, none, false, nullptr, true},
    {"group_count_huge", put(44, 0x40000000), true, none, false, nullptr, true},
    {"group_count_runs_into_blocks", put(44, 2), true, none, false, nullptr, true},
    {"condition_count_huge", put(48, 0xFFFFFFFF), true, none, false, nullptr, true},
    {"condition_count_runs_into_blocks", put(48, 2), true, none, false, nullptr, true},
    {"name_past_end", put(32, 0x1000), true, none, false, nullptr, true},
    {"name_offset_wraps", put(32, 0xFFFFFFFC), true, none, false, nullptr, true},
    {"name_at_the_last_byte", put(32, 95), true, none, false, nullptr, true},
    {"text_without_terminator", put(92, 'x'), true, none, false, nullptr, true},
    {"text_list_past_end", put(60, 96), true, none, false, nullptr, true},
    {"text_inside_entry_list", put(60, 28), true, none, false, nullptr, true},
    {"text_inside_header", put(60, 0), true, none, false, nullptr, true},
    {"settings_past_end", put(40, 92), true, none, false, nullptr, true},
    {"settings_size_beyond_file", put(20, 0x10000000), true, none, false, nullptr, true},
    {"settings_size_not_whole_words", put(20, 6), true, none, false, nullptr, true},
    {"unknown_condition_type", put(52, 2), true, none, false, nullptr, true},
    {"wrong_key", none, false, none, true, nullptr, false},
    {"key_setting_too_short", none, false, none, false, "QVSZ_AppCfgKey, REG_SZ, 0123456789abcdef\n", false},
    {"key_setting_not_hex", none, false, none, false,
     "QVSZ_AppCfgKey, REG_SZ, zz4889867a56f78ba91b6a89c458d3a229fa949c0b3f6aa88a926b9bb158d379\n", false},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class ApmDamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(ApmDamagedFile, IsRefusedWithoutReadingOutside) {
    const Damage& d = GetParam();
    vanta::test::SimRoot sim;
    if (d.settingsFile) sim.writeFile("/etc/X11/reg_option.conf", d.settingsFile);

    std::vector<uint8_t> plain = appcfg::layout(baseFile());
    if (d.plain) d.plain(plain);
    if (d.refixCrc) appcfg::fixCrc(plain);
    if (d.structural) {
        // The walkers behind the check refuse the same image on their own.
        EXPECT_EQ(apmCalcDataSize(plain.data()), 0u);
        std::vector<uint64_t> dest(64);
        EXPECT_EQ(apmLoadData(dest.data(), sizeof(uint64_t) * 64, plain.data()), CORE_ERR_FAILED);
    }
    std::vector<uint8_t> stored = plain;
    stored.resize((stored.size() + 15) / 16 * 16);
    ASSERT_TRUE(appcfg::encipher(stored, d.wrongKey ? otherKey() : defaultKey()));
    if (d.stored) d.stored(stored);
    // Exactly as long as the file: the sanitizer build catches any read past it.
    std::vector<uint8_t> exact(stored);
    exact.shrink_to_fit();
    EXPECT_EQ(apmProcessFileData(exact.empty() ? nullptr : exact.data(), uint32_t(exact.size())), CORE_ERR_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Table, ApmDamagedFile, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST(ApmFileKey, KeySettingReplacesTheDriversOwnKey) {
    vanta::test::SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf",
                  "QVDW_Other, REG_DWORD, 1\n"
                  "QVSZ_AppCfgKey, REG_SZ, A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n");
    appcfg::File f = baseFile();
    std::vector<uint8_t> mine = appcfg::write(f, otherKey());
    EXPECT_EQ(apmProcessFileData(mine.data(), uint32_t(mine.size())), CORE_OK);
    std::vector<uint8_t> builtIn = appcfg::write(f, defaultKey());
    EXPECT_EQ(apmProcessFileData(builtIn.data(), uint32_t(builtIn.size())), CORE_ERR_FAILED);
}

TEST(ApmFileKey, CommentedKeyLineLeavesTheDriversOwnKey) {
    vanta::test::SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf",
                  "#QVSZ_AppCfgKey, REG_SZ, A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\n");
    std::vector<uint8_t> image = appcfg::write(baseFile(), defaultKey());
    EXPECT_EQ(apmProcessFileData(image.data(), uint32_t(image.size())), CORE_OK);
}

// ---- The writer's description language.

TEST(AppcfgDescription, ParsesEntriesGroupsAndConditions) {
    const char* text =
        "# sample\n"
        "format 0x10\n"
        "settings-size 4\n"
        "entry 12\n"
        "  first-name Demo App\n"
        "  settings 0a ff\n"
        "  group\n"
        "    path bin/app\n"
        "    file ../lib/x.so   # must exist\n"
        "  group\n"
        "entry 13\n";
    appcfg::File f;
    std::string error;
    ASSERT_TRUE(appcfg::parseDescription(text, f, error)) << error;
    EXPECT_EQ(f.format, 0x10u);
    EXPECT_EQ(f.settingsSize, 4u);
    ASSERT_EQ(f.entries.size(), 2u);
    const Entry& e = f.entries[0];
    EXPECT_EQ(e.record, 12u);
    EXPECT_EQ(e.firstName, std::optional<std::wstring>(L"Demo App"));
    EXPECT_FALSE(e.secondName.has_value());
    EXPECT_EQ(e.settings, std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{0x0a, 0xff}));
    ASSERT_EQ(e.groups.size(), 2u);
    ASSERT_EQ(e.groups[0].conditions.size(), 2u);
    EXPECT_EQ(e.groups[0].conditions[0].type, APM_COND_EXECUTABLE_PATH);
    EXPECT_EQ(e.groups[0].conditions[0].texts, std::vector<std::wstring>{L"bin/app"});
    EXPECT_EQ(e.groups[0].conditions[1].type, APM_COND_RELATIVE_FILE);
    EXPECT_EQ(e.groups[0].conditions[1].texts, std::vector<std::wstring>{L"../lib/x.so"});
    EXPECT_TRUE(e.groups[1].conditions.empty());
    EXPECT_TRUE(f.entries[1].groups.empty());
}

TEST(AppcfgDescription, NamesTheLineOfAMistake) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"group\n", "line 1: 'group' outside an entry"},
        {"entry 1\n  path x\n", "line 2: condition outside a group"},
        {"settings-size 1\nentry 1\nsettings 01 02\n", "line 3: settings longer than settings-size"},
        {"entry one\n", "line 1: expected a record number"},
        {"entry 1\nflavour sweet\n", "line 2: unknown item 'flavour'"},
    };
    for (const auto& c : cases) {
        appcfg::File f;
        std::string error;
        EXPECT_FALSE(appcfg::parseDescription(c.text, f, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
