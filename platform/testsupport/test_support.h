// Small helpers for tests on the simulated platform. Every test program is
// linked with this library, and through it with the path shim
// (platform/pathshim/pathshim.h), so the drivers' fixed paths can be pointed
// at a folder the test owns.
//
//   vanta::test::SimRoot sim;                        // temp folder + VANTA_SIM_ROOT
//   sim.writeFile("/etc/X11/reg_option.conf", "…");  // lands in <root>/etc/X11/…
//   // code under test now opens "/etc/X11/reg_option.conf" and reads it
//
// Tests never touch the real fixed files; anything a driver writes in the
// current directory (such as its log) goes to a ScopedCwd folder.
#pragma once

#include <string>

namespace vanta::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at
// the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string path_;
};

// Sets (value non-null) or unsets (value null) an environment variable for the
// scope and restores what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

// Makes a folder the current directory for the scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string old_;
};

// A simulated root: a TempDir that VANTA_SIM_ROOT points at for the scope.
// Paths given to its members are the absolute paths the drivers use; they
// must be in a location the path shim maps (the members fail the test
// otherwise).
class SimRoot {
public:
    SimRoot();
    ~SimRoot() = default;

    const std::string& root() const { return dir_.path(); }
    // Where an absolute driver path really lives.
    std::string hostPath(const std::string& absolutePath) const;
    // Creates the file (and its folders) with the given bytes.
    void writeFile(const std::string& absolutePath, const std::string& bytes) const;
    // Creates the folder and its parents.
    void makeDir(const std::string& absolutePath) const;
    bool exists(const std::string& absolutePath) const;
    // The whole file; empty when it cannot be read.
    std::string readFile(const std::string& absolutePath) const;

private:
    TempDir dir_;
    ScopedEnv env_;
};

// Whole-file helpers on host paths.
void writeHostFile(const std::string& path, const std::string& bytes);
std::string readHostFile(const std::string& path);

}  // namespace vanta::test
