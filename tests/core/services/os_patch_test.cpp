// The executable's folder and base name come from this process's command
// line, so each case runs this test program again under a chosen argv[0]; the
// child only lays out a patch record and prints what it found.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/os.h"

extern char** environ;

namespace {

constexpr char kProbe[] = "VANTA_OS_PATCH_PROBE";
constexpr uint32_t kHeadBytes = 40;  // what the caller laid out in front

std::string utf8(const wchar_t* w) {
    char out[4096] = {};
    return std::string(out, size_t(wchar_to_utf8(out, w, int(std::wcslen(w)))));
}

// In the child: print "<size only>|<size>|<folder>|<base>|<checks>".
struct Probe {
    Probe() {
        if (!getenv(kProbe)) return;
        uint32_t sizeOnly = kHeadBytes;
        osInitPatch(nullptr, nullptr, &sizeOnly);
        uint32_t size = kHeadBytes;
        osInitPatch(nullptr, nullptr, &size);
        std::vector<uint64_t> storage(size / 8 + 2, ~0ull);  // dirty, to see the clear
        auto* rec = reinterpret_cast<uint8_t*>(storage.data());
        uint32_t laid = kHeadBytes;
        osInitPatch(reinterpret_cast<APM_PATCH_HEADER*>(rec), nullptr, &laid);
        const wchar_t* base;
        const wchar_t* folder;
        std::memcpy(&base, rec + 16, sizeof base);
        std::memcpy(&folder, rec + 24, sizeof folder);
        bool headCleared = true;
        for (uint32_t i = 0; i < kHeadBytes; ++i)
            if (i < 16 || i >= 32) headCleared = headCleared && rec[i] == 0;
        const bool folderFirst = reinterpret_cast<const uint8_t*>(folder) == rec + kHeadBytes;
        const bool inside = reinterpret_cast<const uint8_t*>(base) + 4 * (std::wcslen(base) + 1) == rec + laid;
        std::printf("%u|%u|%s|%s|%d%d%d", sizeOnly - kHeadBytes, laid - kHeadBytes, utf8(folder).c_str(),
                    utf8(base).c_str(), headCleared, folderFirst, inside);
        std::fflush(stdout);
        _exit(0);
    }
} probe;

std::string runAs(const std::string& argv0) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "no self";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kProbe) + "=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = argv0;
    char* argv[] = {a0.data(), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(got));
    close(fds[0]);
    if (rc != 0) return "no spawn";
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(OsPatch, ExecutableFolderAndBaseName) {
    struct Case {
        const char* argv0;
        const char* expected;  // room | room | folder | base | cleared, folder at old size, base ends the record
    };
    const Case cases[] = {
        // 16 characters: 4 x 16 + 8 bytes.
        {"/usr/bin/glxgears", "76|76|/usr/bin/|glxgears|111"},
        {"glxgears", "40|40||glxgears|111"},  // no '/': empty folder
        {"./bin/app", "44|44|./bin/|app|111"},
        {"/opt/my app/game", "36|36|/opt/|my|111"},  // cut at the first blank
        {"/opt/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC",
         "48|48|/opt/\xC3\xA9t\xC3\xA9/|\xE2\x82\xAC|111"},  // counted in characters
        {"/usr/bin/", "44|44|/usr/bin/||111"},
    };
    for (const auto& c : cases) EXPECT_EQ(runAs(c.argv0), c.expected) << c.argv0;
}

TEST(OsPatch, SizeIsRequired) { EXPECT_EQ(osInitPatch(nullptr, nullptr, nullptr), 1u); }

}  // namespace
