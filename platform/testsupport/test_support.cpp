#include "platform/testsupport/test_support.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/pathshim/pathshim.h"

namespace fs = std::filesystem;

namespace vanta::test {

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vanta-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const std::string& dir) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) throw std::runtime_error("cannot read the current directory");
    old_ = buf;
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
}

ScopedCwd::~ScopedCwd() {
    if (chdir(old_.c_str()) != 0) {
        // Nothing sensible is left to do in a destructor; the next test fails loudly.
    }
}

SimRoot::SimRoot() : env_("VANTA_SIM_ROOT", nullptr) { setenv("VANTA_SIM_ROOT", dir_.path().c_str(), 1); }

std::string SimRoot::hostPath(const std::string& absolutePath) const {
    char out[PATH_MAX];
    if (vantaSimMapPath(absolutePath.c_str(), out, sizeof out) != 1)
        throw std::invalid_argument(absolutePath + " is not a simulated location");
    return out;
}

void SimRoot::writeFile(const std::string& absolutePath, const std::string& bytes) const {
    const std::string host = hostPath(absolutePath);
    fs::create_directories(fs::path(host).parent_path());
    writeHostFile(host, bytes);
}

void SimRoot::makeDir(const std::string& absolutePath) const { fs::create_directories(hostPath(absolutePath)); }

bool SimRoot::exists(const std::string& absolutePath) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(hostPath(absolutePath), ec));
}

std::string SimRoot::readFile(const std::string& absolutePath) const { return readHostFile(hostPath(absolutePath)); }

void writeHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vanta::test
