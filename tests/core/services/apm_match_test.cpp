// The two match conditions of per-application entries, against an
// executable path the test chooses.
#include <string>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/services/apm_patch.h"
#include "platform/testsupport/test_support.h"

namespace {

// A host file with its folders.
void putFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    vanta::test::writeHostFile(path, bytes);
}

// A patch record whose executable is folder + base.
struct Exe {
    std::wstring folder, base;
    APM_PATCH_HEADER patch{};
    Exe(std::wstring f, std::wstring b) : folder(std::move(f)), base(std::move(b)) {
        patch.folder = folder.c_str();
        patch.baseName = base.c_str();
    }
};

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string narrow(const wchar_t* w) {
    std::string s;
    for (; *w; ++w) s.push_back(char(*w));
    return s;
}

TEST(ApmMatchExecutablePath, ComparesTheTrailingFoldersAndTheFileName) {
    const struct {
        const wchar_t* folder;
        const wchar_t* base;
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"/usr/bin/", L"app", L"app", 1},        // the file name alone
        {L"/usr/bin/", L"app", L"ap", 0},         // shorter than the name: must be equal
        {L"/usr/bin/", L"app", L"App", 0},        // exact comparison
        {L"/usr/bin/", L"app", L"bin/app", 1},    // one folder and the name
        {L"/opt/x/bin/", L"app", L"bin/app", 1},  // any folder named bin
        {L"/usr/sbin/", L"app", L"bin/app", 0},   // sbin is another folder
        {L"/usr/bin/", L"app", L"usr/bin/app", 1},
        {L"/usr/bin/", L"app", L"/usr/bin/app", 1},      // the whole path
        {L"/x/usr/bin/", L"app", L"/usr/bin/app", 1},    // a leading '/' starts a folder itself
        {L"/usr/bin/", L"app", L"/opt/usr/bin/app", 0},  // longer than the executable's path
        {L"/usr/bin/", L"app", L"bin\\app", 0},          // the separator is compared too
        {L"/usr/bin/", L"app", L"binXapp", 0},           // no separator in front of the name
        {L"/usr/bin/", L"app", L"lib/app", 0},
        {L"", L"app", L"bin/app", 0},  // started without a folder
        {L"/usr/bin/", L"app", L"", 0},
    };
    for (const auto& c : cases) {
        Exe exe(c.folder, c.base);
        EXPECT_EQ(apmiMatchExecutablePath(&exe.patch, c.text), c.expected)
            << "folder " << narrow(c.folder) << " text " << narrow(c.text);
    }
}

TEST(ApmMatchExecutablePath, NullsMatchNothing) {
    Exe exe(L"/usr/bin/", L"app");
    EXPECT_EQ(apmiMatchExecutablePath(nullptr, L"app"), 0);
    EXPECT_EQ(apmiMatchExecutablePath(&exe.patch, nullptr), 0);
    exe.patch.folder = nullptr;
    EXPECT_EQ(apmiMatchExecutablePath(&exe.patch, L"bin/app"), 0);
    EXPECT_EQ(apmiMatchExecutablePath(&exe.patch, L"app"), 1);
}

class ApmMatchRelativeFile : public ::testing::Test {
protected:
    // <tmp>/opt/p/bin/app with <tmp>/opt/p/lib/x.so and <tmp>/opt/p/bin/data.bin
    vanta::test::TempDir tmp;
    void SetUp() override {
        putFile(tmp.file("opt/p/lib/x.so"), "x");
        putFile(tmp.file("opt/p/bin/data.bin"), "d");
        putFile(tmp.file("opt/top.txt"), "t");
    }
    Exe exe() const { return Exe(wide(tmp.file("opt/p/bin/")), L"app"); }
};

TEST_F(ApmMatchRelativeFile, ClimbsOneFolderPerLeadingDotDot) {
    const struct {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"data.bin", 1},      // in the executable's folder
        {L"../lib/x.so", 1},   // lib/x.so inside /opt/p
        {L"..\\lib/x.so", 1},  // either separator after ".."
        {L"../../top.txt", 1},
        {L"../lib/missing.so", 0},
        {L"lib/x.so", 0},                                  // not climbed: looked for in bin
        {L"../../../../../../../../../../../../../x", 0},  // more levels than the path has
    };
    for (const auto& c : cases) {
        Exe e = exe();
        EXPECT_EQ(apmiMatchRelativeFile(&e.patch, c.text), c.expected) << narrow(c.text);
    }
}

TEST_F(ApmMatchRelativeFile, ExecutableWithoutFolderMatchesNothing) {
    Exe e(L"", L"app");
    EXPECT_EQ(apmiMatchRelativeFile(&e.patch, L"data.bin"), 0);
    e.patch.folder = nullptr;
    EXPECT_EQ(apmiMatchRelativeFile(&e.patch, L"data.bin"), 0);
}

TEST_F(ApmMatchRelativeFile, PathTooLongForTheExistenceCheckIsNotFound) {
    Exe e = exe();
    std::wstring text(600, L'a');
    EXPECT_EQ(apmiMatchRelativeFile(&e.patch, text.c_str()), 0);
}

}  // namespace
