// The path shim: fixed driver paths land in the simulated root, everything
// else is left alone, and nothing is redirected without a root.
#include "platform/testsupport/build_paths.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/pathshim/pathshim.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::ScopedEnv;
using vanta::test::SimRoot;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

std::string mapped(const char* path) {
    char out[PATH_MAX];
    const int r = vantaSimMapPath(path, out, sizeof out);
    return r == 1 ? std::string(out) : r == 0 ? "=" : "too long";
}

TEST(PathShim, MappedLocations) {
    ScopedEnv root("VANTA_SIM_ROOT", "/sim/");
    struct Case {
        const char* path;
        const char* expected;  // "=" when the path stays as it is
    };
    const Case cases[] = {
        {"/etc/X11/reg_option.conf", "/sim/etc/X11/reg_option.conf"},
        {"/etc/X11/xorg.conf", "/sim/etc/X11/xorg.conf"},
        {"/etc/X11", "/sim/etc/X11"},
        {"/etc/X11other", "="},
        {"/etc/issue", "/sim/etc/issue"},
        {"/etc/issue.net", "="},
        {"/etc/Enable_PerfEvent", "/sim/etc/Enable_PerfEvent"},
        {"/etc/Enable_clPerfEvent", "/sim/etc/Enable_clPerfEvent"},
        {"/etc/passwd", "="},
        {"/usr/lib/dri/VYvGPsh.hgp", "/sim/usr/lib/dri/VYvGPsh.hgp"},
        {"/usr/lib64/dri/QVVNApp.cfg", "/sim/usr/lib64/dri/QVVNApp.cfg"},
        {"/usr/lib/x86_64-linux-gnu/dri/tovi_dri.so", "/sim/usr/lib/x86_64-linux-gnu/dri/tovi_dri.so"},
        {"/usr/lib/i386-linux-gnu/dri/TOVIM40App.cfg", "/sim/usr/lib/i386-linux-gnu/dri/TOVIM40App.cfg"},
        {"/usr/lib/aarch64-linux-gnu/dri/QVVNApp.cfg", "/sim/usr/lib/aarch64-linux-gnu/dri/QVVNApp.cfg"},
        {"/usr/lib/x86_64-linux-gnu/libdrm.so.2", "="},  // system libraries stay real
        {"/usr/lib/aarch64-linux-gnu/libc.so.6", "="},
        {"/var/OGLDump/frame1.bin", "/sim/var/OGLDump/frame1.bin"},
        {"/dev/dri/renderD128", "/sim/dev/dri/renderD128"},
        {"/dev/null", "="},
        {"/sys/bus/pci/devices/0000:01:00.0/drm", "/sim/sys/bus/pci/devices/0000:01:00.0/drm"},
        {"/sys/class/drm/renderD128", "/sim/sys/class/drm/renderD128"},
        {"/sys/kernel/mm", "="},
        {"//tmp/DRAW0000.IMG", "/sim/tmp/DRAW0000.IMG"},  // default dump folder "/" + "/tmp/..."
        {"/tmp/DRAW0042.IMG", "/sim/tmp/DRAW0042.IMG"},
        {"/tmp/other", "="},
        {"/tmp/", "/sim/tmp/"},  // scanned for the OpenCL printf file
        {"/tmp/tmpfileA1", "/sim/tmp/tmpfileA1"},
        {"/tmp/vanta-test-abc/x", "="},
        {"/tmp/app_rt_0_000001.bmp", "/sim/tmp/app_rt_0_000001.bmp"},  // per-draw image dumps
        {"/tmp/folder/picture.bmp", "="},
        {"/tmp/.bmp", "="},
        {"/data/vydxvaDump/Driver/Allocs.txt", "/sim/data/vydxvaDump/Driver/Allocs.txt"},
        {"/data/", "/sim/data/"},  // the video dump folders are created from here down
        {"/root/vydxvaDump", "/sim/root/vydxvaDump"},
        {"/root/vydxvaDump/dumpResource.bmp", "/sim/root/vydxvaDump/dumpResource.bmp"},
        {"/root/.profile", "="},
        {"etc/X11/reg_option.conf", "="},  // relative paths stay
        {"", "="},
    };
    for (const auto& c : cases) EXPECT_EQ(mapped(c.path), c.expected) << c.path;
}

TEST(PathShim, NoRootNoMapping) {
    ScopedEnv unset("VANTA_SIM_ROOT", nullptr);
    EXPECT_EQ(mapped("/etc/X11/reg_option.conf"), "=");
    ScopedEnv empty("VANTA_SIM_ROOT", "");
    EXPECT_EQ(mapped("/etc/issue"), "=");
}

TEST(PathShim, TooLongIsAnErrorNotTheRealFile) {
    const std::string longRoot = "/" + std::string(PATH_MAX - 8, 'r');
    ScopedEnv root("VANTA_SIM_ROOT", longRoot.c_str());
    EXPECT_EQ(mapped("/etc/X11/reg_option.conf"), "too long");
    errno = 0;
    EXPECT_EQ(open("/etc/X11/reg_option.conf", O_RDONLY), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PathShim, CallsReachTheSimulatedFile) {
    SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf", "QVDW_Test=1\n");
    const char* path = "/etc/X11/reg_option.conf";

    const int fd = open(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[32] = {};
    EXPECT_EQ(read(fd, buf, sizeof buf), 12);
    close(fd);
    EXPECT_STREQ(buf, "QVDW_Test=1\n");

    const int fd2 = openat(AT_FDCWD, path, O_RDONLY);
    EXPECT_GE(fd2, 0);
    close(fd2);

    FILE* f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    fclose(f);

    struct stat st;
    EXPECT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_EQ(lstat(path, &st), 0);
    EXPECT_EQ(access(path, R_OK), 0);

    DIR* d = opendir("/etc/X11");
    ASSERT_NE(d, nullptr);
    bool seen = false;
    while (dirent* e = readdir(d)) seen = seen || std::string(e->d_name) == "reg_option.conf";
    closedir(d);
    EXPECT_TRUE(seen);

    char resolved[PATH_MAX];
    ASSERT_NE(realpath(path, resolved), nullptr);
    char expected[PATH_MAX];
    ASSERT_NE(realpath(sim.hostPath(path).c_str(), expected), nullptr);
    EXPECT_STREQ(resolved, expected);

    // A call made inside a shared library (the C++ library here) is
    // redirected as well.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "QVDW_Test=1");
}

TEST(PathShim, LinksAndRemovalsInTheSimulatedRoot) {
    SimRoot sim;
    sim.makeDir("/sys/bus/pci/devices/0000:01:00.0/drm");
    ASSERT_EQ(symlink("../../../devices/pci0000:00", sim.hostPath("/sys/bus/pci/devices/0000:01:00.0/link").c_str()),
              0);
    char target[256] = {};
    EXPECT_GT(readlink("/sys/bus/pci/devices/0000:01:00.0/link", target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../../../devices/pci0000:00");

    ASSERT_EQ(mkdir((sim.root() + "/var").c_str(), 0755), 0);  // the parent, on the host
    EXPECT_EQ(mkdir("/var/OGLDump", 0755), 0);
    EXPECT_TRUE(sim.exists("/var/OGLDump"));
    sim.writeFile("/var/OGLDump/old.bin", "x");
    EXPECT_EQ(unlink("/var/OGLDump/old.bin"), 0);
    EXPECT_FALSE(sim.exists("/var/OGLDump/old.bin"));
}

TEST(PathShim, UnmappedPathDoesNotLandInTheRoot) {
    SimRoot sim;
    // Under the root, but at a location the shim does not map.
    writeHostFile(sim.root() + "/vanta-unmapped-probe", "sim");
    EXPECT_EQ(access("/vanta-unmapped-probe", F_OK), -1);
    // An ordinary file elsewhere is opened where it is.
    TempDir dir;
    writeHostFile(dir.file("plain"), "real");
    FILE* f = fopen(dir.file("plain").c_str(), "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_THROW(sim.hostPath("/etc/passwd"), std::invalid_argument);
}

TEST(PathShim, CoreDumpsLandInTheRoot) {
    SimRoot sim;
    sim.makeDir("/tmp/DRAW");  // creates <root>/tmp
    EXPECT_EQ(osDumpDataFile("//tmp/DRAW0000.IMG", "image", 0, 0), 1u);
    EXPECT_EQ(sim.readFile("/tmp/DRAW0000.IMG"), "image");
    EXPECT_EQ(osDumpDataFile("/tmp/DRAW0000.IMG", "+more", 0, 1), 1u);
    EXPECT_EQ(sim.readFile("/tmp/DRAW0000.IMG"), "image+more");
}

TEST(PathShim, PlantedLinkInTheDumpFolderIsNotFollowed) {
    SimRoot sim;
    sim.makeDir("/tmp/DRAW");
    TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeHostFile(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), sim.hostPath("/tmp/DRAW0001.IMG").c_str()), 0);
    EXPECT_EQ(osDumpDataFile("//tmp/DRAW0001.IMG", "evil", 0, 0), 0u);
    EXPECT_EQ(readHostFile(victim), "keep");
}

TEST(PathShim, PreloadLibraryRedirectsAnotherProgram) {
    const std::string lib = std::string(VANTA_LIB_DIR) + "/libvanta_pathshim.so";
    ASSERT_EQ(access(lib.c_str(), R_OK), 0) << lib;
    SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf", "from the simulated root\n");
    TempDir out;
    const std::string command = "LD_PRELOAD=" + lib + " cat /etc/X11/reg_option.conf > " + out.file("cat.txt");
    const int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
    EXPECT_EQ(readHostFile(out.file("cat.txt")), "from the simulated root\n");
}

}  // namespace
