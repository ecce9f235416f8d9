// The operating-system and process names a screen records.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/dri/dri_screen.h"

namespace {

struct OsPrefix {
    const char* prefix;
    const char* name;
};
// In order: the first prefix that matches names the system.
constexpr OsPrefix kOsPrefixes[] = {
    {"NeoKylin", "NeoKylin"}, {"Ubuntu", "Ubuntu"}, {"iSoft", "iSoft"},    {"Deepin", "Deepin"},
    {"Kylin", "Kylin"},       {"uos", "uos"},       {"Poky", "Toviworks"},
};

}  // namespace

void driNameOperatingSystem(char out[10], int32_t* notUbuntu) {
    char head[8] = {};
    const int fd = open("/etc/issue", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        size_t got = 0;
        while (got < sizeof head) {
            const ssize_t n = read(fd, head + got, sizeof head - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
    }
    const char* name = "Unknown";
    for (const auto& p : kOsPrefixes) {
        if (strncmp(head, p.prefix, strlen(p.prefix)) == 0) {
            name = p.name;
            break;
        }
    }
    memset(out, 0, 10);
    strncpy(out, name, 9);
    if (notUbuntu) *notUbuntu = strncmp(head, "Ubuntu", 6) != 0;
}

char* driProcessNameFromCmdline(const char* data, size_t size) try {
    // Up to the first newline; nothing read keeps "Unknown".
    const std::string line(data, size);
    const std::string text = line.substr(0, line.find('\n'));
    if (text.empty()) return strdup("Unknown");
    // The first argument, cut at its first blank, without its folders.
    std::string arg = text.substr(0, text.find('\0'));
    arg = arg.substr(0, arg.find(' '));
    const size_t slash = arg.rfind('/');
    if (slash != std::string::npos) arg = arg.substr(slash + 1);
    return strdup(arg.c_str());
} catch (...) {
    return nullptr;
}

char* driNameProcess() {
    std::string line;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[256];
        ssize_t n;
        bool failed = false;
        while (!failed && (n = read(fd, buffer, sizeof buffer)) > 0) {
            try {
                line.append(buffer, size_t(n));
            } catch (...) {
                failed = true;
            }
        }
        close(fd);
        if (failed) return nullptr;
    }
    return driProcessNameFromCmdline(line.data(), line.size());
}
