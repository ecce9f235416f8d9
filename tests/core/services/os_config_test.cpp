// Files shipped with the driver, read from the driver folders of a simulated
// root.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::SimRoot;

// The folders in the order the driver looks through them.
const std::array<std::string, 5> kFolders = {
    "/usr/lib64/dri",
    "/usr/lib/dri",
    "/usr/lib/x86_64-linux-gnu/dri",
    "/usr/lib/i386-linux-gnu/dri",
    "/usr/lib/aarch64-linux-gnu/dri",
};

std::string readConfig(const wchar_t* name, uint32_t* status) {
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t size = 99;
    *status = osReadConfigFile(name, &buffer, &size);
    if (*status != 0) {
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
        return {};
    }
    std::string text(static_cast<const char*>(buffer), size);
    osFreeMem(buffer);
    return text;
}

TEST(OsConfig, FindsTheFileInEachDriverFolder) {
    for (const auto& folder : kFolders) {
        SimRoot sim;
        sim.writeFile(folder + "/QVVNApp.cfg", "from " + folder);
        uint32_t status = 1;
        EXPECT_EQ(readConfig(L"QVVNApp.cfg", &status), "from " + folder);
        EXPECT_EQ(status, 0u);
    }
}

TEST(OsConfig, EarlierFolderWins) {
    SimRoot sim;
    sim.writeFile(kFolders[4] + "/TOVIM40App.cfg", "last");
    sim.writeFile(kFolders[2] + "/TOVIM40App.cfg", "middle");
    uint32_t status = 1;
    EXPECT_EQ(readConfig(L"TOVIM40App.cfg", &status), "middle");
}

TEST(OsConfig, FailuresGiveNothing) {
    SimRoot sim;
    sim.writeFile(kFolders[0] + "/empty.cfg", "");
    uint32_t status = 0;
    readConfig(L"missing.cfg", &status);
    EXPECT_EQ(status, CORE_ERR_FAILED);
    readConfig(L"empty.cfg", &status);
    EXPECT_EQ(status, CORE_ERR_FAILED);
    const std::wstring longName(300, L'a');  // does not fit the 256-byte name
    readConfig(longName.c_str(), &status);
    EXPECT_EQ(status, CORE_ERR_FAILED);
    readConfig(nullptr, &status);
    EXPECT_EQ(status, CORE_ERR_FAILED);
}

TEST(OsConfig, SimulationModelAndWritesAreNotAvailable) {
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t size = 5;
    EXPECT_EQ(osReadConfigFileCModel(L"QVVNApp.cfg", &buffer, &size), CORE_ERR_NOT_AVAILABLE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(osWriteConfigFile(L"QVVNApp.cfg", "x", 1), CORE_ERR_NOT_AVAILABLE);
}

TEST(OsConfig, VideoShaderImage) {
    SimRoot sim;
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t size = 3;
    EXPECT_EQ(osLoadVideoGPShaderFile(&buffer, &size), CORE_ERR_FAILED);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    char part[4] = {};
    EXPECT_EQ(osReadVideoGPShaderFile(part, 0, 4), CORE_ERR_FAILED);

    sim.writeFile("/usr/lib/dri/VYvGPsh.hgp", std::string("\x01\x00\x02\x00image", 9));
    ASSERT_EQ(osLoadVideoGPShaderFile(&buffer, &size), 0u);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer), size), std::string("\x01\x00\x02\x00image", 9));
    osFreeMem(buffer);

    EXPECT_EQ(osReadVideoGPShaderFile(part, 4, 4), 0u);
    EXPECT_EQ(std::string(part, 4), "imag");
    EXPECT_EQ(osReadVideoGPShaderFile(part, 6, 4), CORE_ERR_FAILED);   // only three bytes left
    EXPECT_EQ(osReadVideoGPShaderFile(part, 10, 1), CORE_ERR_FAILED);  // offset past the end
    EXPECT_EQ(osReadVideoGPShaderFile(part, 9, 0), 0u);
}

}  // namespace
