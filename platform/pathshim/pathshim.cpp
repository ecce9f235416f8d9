// Path redirection for the simulated platform (see pathshim.h). Each
// interposed call maps its path argument and hands over to the next
// definition of the same call (the C library, or a sanitizer's interceptor in
// front of it), found with dlsym(RTLD_NEXT, ...).
#undef _FORTIFY_SOURCE
#include "platform/pathshim/pathshim.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ImageDump: the ".bmp" files directly inside the folder.
enum class Match { Folder, File, NamePrefix, ImageDump };

struct MappedLocation {
    std::string_view path;
    Match match;
};

// Everything the drivers touch outside their own folders and the system
// libraries. A folder matches itself and everything below it.
constexpr std::array<MappedLocation, 20> kMapped = {{
    {"/etc/X11/", Match::Folder},  // reg_option.conf and the other X settings
    {"/etc/issue", Match::File},
    {"/proc/cpuinfo", Match::File},  // the processor the copy routines are chosen for
    {"/etc/Enable_PerfEvent", Match::File},
    {"/etc/Enable_clPerfEvent", Match::File},
    // Driver folders: per-application files and the video shader image.
    {"/usr/lib64/dri/", Match::Folder},
    {"/usr/lib/dri/", Match::Folder},
    {"/usr/lib/x86_64-linux-gnu/dri/", Match::Folder},
    {"/usr/lib/i386-linux-gnu/dri/", Match::Folder},
    {"/usr/lib/aarch64-linux-gnu/dri/", Match::Folder},
    {"/var/OGLDump/", Match::Folder},
    {"/dev/dri/", Match::Folder},
    {"/sys/bus/pci/devices/", Match::Folder},
    {"/sys/class/drm/", Match::Folder},
    {"/tmp/DRAW", Match::NamePrefix},  // hardware-context dumps under the default dump folder "/"
    // OpenCL printf output of the one application that reads it from a file:
    // the folder scanned for it and the file itself.
    {"/tmp/", Match::File},
    {"/tmp/tmpfile", Match::NamePrefix},
    // The GL driver's per-draw image dumps.
    {"/tmp/", Match::ImageDump},
    // Video: the dump root "/data/vydxvaDump/" (and the other "/data/" files),
    // and the resource dumps' default folder.
    {"/data/", Match::Folder},
    {"/root/vydxvaDump/", Match::Folder},
}};

bool matches(std::string_view p, const MappedLocation& m) {
    switch (m.match) {
    case Match::File: return p == m.path;
    case Match::NamePrefix: return p.substr(0, m.path.size()) == m.path;
    case Match::Folder: return p.substr(0, m.path.size()) == m.path || p == m.path.substr(0, m.path.size() - 1);
    case Match::ImageDump: {
        constexpr std::string_view kSuffix = ".bmp";
        if (p.size() <= m.path.size() + kSuffix.size() || p.substr(0, m.path.size()) != m.path) return false;
        const std::string_view name = p.substr(m.path.size());
        return name.find('/') == std::string_view::npos && name.substr(name.size() - kSuffix.size()) == kSuffix;
    }
    }
    return false;
}

// Holds the path a call really uses: the caller's, or the mapped one.
struct Target {
    char buffer[PATH_MAX];
    const char* path;
    bool tooLong = false;

    explicit Target(const char* p) : path(p) {
        const int r = vantaSimMapPath(p, buffer, sizeof buffer);
        if (r == 1) path = buffer;
        tooLong = r < 0;
    }
};

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

#define SHIM_FORWARDED(X) \
    X(open)               \
    X(open64)             \
    X(openat)             \
    X(openat64)           \
    X(fopen)              \
    X(fopen64)            \
    X(stat)               \
    X(stat64)             \
    X(lstat)              \
    X(lstat64)            \
    X(access)             \
    X(opendir)            \
    X(readlink)           \
    X(realpath)           \
    X(unlink)             \
    X(mkdir)              \
    X(chmod)

// The functions the shim forwards to, all looked up when the shim is loaded.
// A lookup at the first call could come from inside the dynamic loader's
// walk of the loaded objects with its lock held (a sanitizer's symbolizer
// stats files there while another thread is in dlopen), and would wait for
// that lock forever.
struct Forwarded {
#define SHIM_MEMBER(fn) decltype(&::fn) fn = next<decltype(&::fn)>(#fn);
    SHIM_FORWARDED(SHIM_MEMBER)
#undef SHIM_MEMBER
    int (*open_2)(const char*, int) = next<int (*)(const char*, int)>("__open_2");
    int (*open64_2)(const char*, int) = next<int (*)(const char*, int)>("__open64_2");
};

const Forwarded& forwarded() {
    static const Forwarded functions;
    return functions;
}

__attribute__((constructor)) void lookUpForwarded() { forwarded(); }

#define NEXT(fn) const auto real = forwarded().fn

}  // namespace

extern "C" int vantaSimMapPath(const char* path, char* out, size_t outSize) {
    if (!path || path[0] != '/') return 0;
    const char* root = getenv("VANTA_SIM_ROOT");
    if (!root || !*root) return 0;

    // Fold repeated '/' so that a dump folder of "/" followed by "/tmp/..." is
    // recognised; the folded form is also the one placed under the root.
    char folded[PATH_MAX];
    size_t n = 0;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' && n > 0 && folded[n - 1] == '/') continue;
        if (n + 1 >= sizeof folded) return 0;
        folded[n++] = *c;
    }
    folded[n] = '\0';

    const std::string_view p(folded, n);
    bool mapped = false;
    for (const auto& m : kMapped) mapped = mapped || matches(p, m);
    if (!mapped) return 0;

    size_t rootLen = strlen(root);
    while (rootLen > 1 && root[rootLen - 1] == '/') --rootLen;
    if (rootLen + n + 1 > outSize) return -1;
    memcpy(out, root, rootLen);
    memcpy(out + rootLen, folded, n + 1);
    return 1;
}

// A mapped path that does not fit fails the call rather than reaching the
// real file.
#define SHIM_PATH(var, arg, failure) \
    Target var(arg);                 \
    if (var.tooLong) {               \
        errno = ENAMETOOLONG;        \
        return failure;              \
    }

namespace {
mode_t modeArg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}
}  // namespace

SHIM_EXPORT int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    NEXT(open);
    SHIM_PATH(t, path, -1);
    return real(t.path, flags, mode);
}

SHIM_EXPORT int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    NEXT(open64);
    SHIM_PATH(t, path, -1);
    return real(t.path, flags, mode);
}

SHIM_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    NEXT(openat);
    SHIM_PATH(t, path, -1);
    return real(dirfd, t.path, flags, mode);
}

SHIM_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    NEXT(openat64);
    SHIM_PATH(t, path, -1);
    return real(dirfd, t.path, flags, mode);
}

// The checked forms that fortified callers reach.
SHIM_EXPORT int __open_2(const char* path, int flags) {
    const auto real = forwarded().open_2;
    SHIM_PATH(t, path, -1);
    return real(t.path, flags);
}

SHIM_EXPORT int __open64_2(const char* path, int flags) {
    const auto real = forwarded().open64_2;
    SHIM_PATH(t, path, -1);
    return real(t.path, flags);
}

SHIM_EXPORT FILE* fopen(const char* path, const char* mode) {
    NEXT(fopen);
    SHIM_PATH(t, path, nullptr);
    return real(t.path, mode);
}

SHIM_EXPORT FILE* fopen64(const char* path, const char* mode) {
    NEXT(fopen64);
    SHIM_PATH(t, path, nullptr);
    return real(t.path, mode);
}

SHIM_EXPORT int stat(const char* __restrict path, struct stat* __restrict buf) noexcept {
    NEXT(stat);
    SHIM_PATH(t, path, -1);
    return real(t.path, buf);
}

SHIM_EXPORT int stat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
    NEXT(stat64);
    SHIM_PATH(t, path, -1);
    return real(t.path, buf);
}

SHIM_EXPORT int lstat(const char* __restrict path, struct stat* __restrict buf) noexcept {
    NEXT(lstat);
    SHIM_PATH(t, path, -1);
    return real(t.path, buf);
}

SHIM_EXPORT int lstat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
    NEXT(lstat64);
    SHIM_PATH(t, path, -1);
    return real(t.path, buf);
}

SHIM_EXPORT int access(const char* path, int mode) noexcept {
    NEXT(access);
    SHIM_PATH(t, path, -1);
    return real(t.path, mode);
}

SHIM_EXPORT DIR* opendir(const char* path) {
    NEXT(opendir);
    SHIM_PATH(t, path, nullptr);
    return real(t.path);
}

SHIM_EXPORT ssize_t readlink(const char* __restrict path, char* __restrict buf, size_t size) noexcept {
    NEXT(readlink);
    SHIM_PATH(t, path, -1);
    return real(t.path, buf, size);
}

SHIM_EXPORT char* realpath(const char* __restrict path, char* __restrict resolved) noexcept {
    NEXT(realpath);
    SHIM_PATH(t, path, nullptr);
    return real(t.path, resolved);
}

SHIM_EXPORT int unlink(const char* path) noexcept {
    NEXT(unlink);
    SHIM_PATH(t, path, -1);
    return real(t.path);
}

SHIM_EXPORT int mkdir(const char* path, mode_t mode) noexcept {
    NEXT(mkdir);
    SHIM_PATH(t, path, -1);
    return real(t.path, mode);
}

SHIM_EXPORT int chmod(const char* path, mode_t mode) noexcept {
    NEXT(chmod);
    SHIM_PATH(t, path, -1);
    return real(t.path, mode);
}
