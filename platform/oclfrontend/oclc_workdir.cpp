#include "platform/oclfrontend/oclc_workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oclfe {

namespace {

// Diagnostics of a broken program can be long; the log keeps their start.
constexpr size_t kMaxToolOutput = 64 * 1024;

// The folder is made under TMPDIR when that is an absolute path, as every
// temporary file of the process is; mkdtemp gives it a fresh name and mode
// 0700, so nothing planted beside it is reached.
std::string tempBase() {
    const char* t = std::getenv("TMPDIR");
    if (t && t[0] == '/' && std::strlen(t) < 3000) return t;
    return "/tmp";
}

void removeTree(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    std::vector<std::string> entries;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.emplace_back(e->d_name);
    }
    for (const std::string& e : entries) {
        if (unlinkat(dirfd(d), e.c_str(), 0) != 0) removeTree(dirfd(d), e.c_str());
    }
    closedir(d);
    unlinkat(parent, name, AT_REMOVEDIR);
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '+';
}

std::vector<std::string> splitPath(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace

WorkDir::WorkDir() {
    std::string tmpl = tempBase() + "/vanta-oclc-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    path_ = buf.data();
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) rmdir(path_.c_str());
}

WorkDir::~WorkDir() {
    if (fd_ < 0) return;
    close(fd_);
    removeTree(AT_FDCWD, path_.c_str());
}

bool isSafeRelativeName(const std::string& name) {
    if (name.empty() || name.size() > 1024 || name[0] == '/') return false;
    for (const std::string& part : splitPath(name)) {
        if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
        for (char c : part)
            if (!isNameChar(c)) return false;
    }
    return true;
}

bool WorkDir::write(const std::string& name, const std::string& data) {
    if (fd_ < 0 || !isSafeRelativeName(name)) return false;
    std::vector<std::string> parts = splitPath(name);
    int dir = dup(fd_);
    if (dir < 0) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (mkdirat(dir, parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
            close(dir);
            return false;
        }
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        if (next < 0) return false;
        dir = next;
    }
    int f = openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(dir);
    if (f < 0) return false;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(f, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(f);
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return close(f) == 0;
}

bool WorkDir::read(const std::string& name, std::string& data) const {
    if (fd_ < 0 || !isSafeRelativeName(name)) return false;
    int f = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) return false;
    data.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(f);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    close(f);
    return true;
}

bool debugWanted() {
    const char* debug = std::getenv("VANTA_OCLC_DEBUG");
    return debug && std::strcmp(debug, "1") == 0;
}

int runTool(const WorkDir& dir, const char* tool, const std::vector<std::string>& args, std::string& output) {
    if (debugWanted()) {
        std::string line = std::string("tovioclcompiler: run: ") + tool;
        for (const std::string& a : args) line += " " + a;
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The tools see no variable of the application: their temporary files go
    // to the private folder and their messages are in the C locale.
    std::string tmpdir = "TMPDIR=" + dir.path();
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C";
    char* envp[] = {path, locale, const_cast<char*>(tmpdir.c_str()), nullptr};

    pid_t pid = -1;
    int err = posix_spawn(&pid, tool, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (err != 0) {
        close(pipeFds[0]);
        output += std::string("cannot start ") + tool + ": " + std::strerror(err) + "\n";
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() < kMaxToolOutput) output.append(buf, std::min(size_t(n), kMaxToolOutput - output.size()));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace oclfe
