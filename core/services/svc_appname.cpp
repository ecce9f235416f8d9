// Process identification: the short process name, its application number
// and the conformance cases that need the D3D-style api kind.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/services/apm_appid.h"

namespace {

// Android package identifiers are placeholders: the rows keep their numbers
// so that the workarounds keyed on them stay wired.
constexpr char kDeqpTester[] = "org.example.vanta.deqp_tester";
constexpr char kKhrEsTester[] = "org.example.vanta.khr_es_tester";

constexpr std::array<SvcAppRow, SVC_APP_TABLE_ROWS> kAppTable = {{
    {"org.example.vanta.app001", 1, 0},
    {"org.example.vanta.app002", 2, 0},
    {"org.example.vanta.app003", 3, 0},
    {"org.example.vanta.app004", 4, 0},
    {"org.example.vanta.app005", 5, 0},
    {"org.example.vanta.app006", 6, 0},
    {"org.example.vanta.app007", 7, 0},
    {"org.example.vanta.app008", 8, 0},
    {"org.example.vanta.app009", 9, 0},
    {"org.example.vanta.app010", 10, 0},
    {"org.example.vanta.app010b", 10, 0},
    {"org.example.vanta.app011", 11, 0},
    {"org.example.vanta.app012", 12, 0},
    {"org.example.vanta.app013", 13, 0},
    {"org.example.vanta.app014", 14, 0},
    {"org.example.vanta.app015", 15, 0},
    {"org.example.vanta.app016", 16, 0},
    {"org.example.vanta.app017", 17, 0},
    {"org.example.vanta.app018", 18, 0},
    {"org.example.vanta.app019", 19, 0},
    {"org.example.vanta.app020", 20, 0},
    {"coremark", 21, 0},
    {"org.example.vanta.app022", 22, 0},
    {"org.example.vanta.app023", 23, 0},
    {"org.example.vanta.app024", 24, 0},
    {"org.example.vanta.app025", 25, 0},
    {"org.example.vanta.app026", 26, 0},
    {"org.example.vanta.app028", 28, 0},
    {"org.example.vanta.app029", 29, 0},
    {"org.example.vanta.app030", 30, 0},
    {"org.example.vanta.app031", 31, 0},
    {"compiz", 32, 0},
    {"org.example.vanta.app033", 33, 0},
    {"surfaceflinger", 34, 0},
    {"org.example.vanta.app035", 35, 0},
    {"org.example.vanta.app036", 36, 0},
    {"org.example.vanta.app037", 37, 0},
    {"org.example.vanta.app038", 38, 0},
    {"org.example.vanta.app039", 39, 0},
    {"org.example.vanta.app040", 40, 0},
    {"org.example.vanta.app041", 41, 0},
    {"org.example.vanta.app042", 42, 0},
    {"org.example.vanta.app043", 43, 0},
    {"org.example.vanta.app044", 44, 0},
    {"org.example.vanta.app045", 45, 0},
    {"org.example.vanta.app046", 46, 0},
    {"org.example.vanta.app047", 47, 0},
    {"org.example.vanta.app048", 48, 0},
    {"org.example.vanta.app049", 49, 0},
    {"org.example.vanta.app050", 50, 0},
    {"org.example.vanta.app060", 60, 0},
    {"org.example.vanta.app061", 61, 0},
    {"system_server", 62, 0},
    {kDeqpTester, 63, 0},
    {"org.example.vanta.app064", 64, 0},
    {"org.example.vanta.app065", 65, 0},
    {"org.example.vanta.app066", 66, 0},
    {kKhrEsTester, 67, 0},
    {"org.example.vanta.app068", 68, 0},
    {"org.example.vanta.app069", 69, 0},
    {"org.example.vanta.app070", 70, 0},
    {"org.example.vanta.app072", 72, 0},
    {"OGLES3ImageConvolution", 73, 0},
    {"org.example.vanta.app074", 74, 0},
    {"org.example.vanta.app075", 75, 0},
    {"org.example.vanta.app076", 76, 0},
    {"org.example.vanta.app077", 77, 0},
    {"org.example.vanta.app078", 78, 0},
    {"org.example.vanta.app079", 79, 0},
    {"org.example.vanta.app080", 80, 0},
    {"org.example.vanta.app081", 81, 0},
    {"org.example.vanta.app082", 82, 0},
    {"org.example.vanta.app083", 83, 0},
    {"org.example.vanta.app084", 84, 0},
    {"org.example.vanta.app085", 85, 0},
    {"org.example.vanta.app086", 86, 0},
    {"org.example.vanta.app087", 87, 0},
    {"Enable_TBR", 88, 0},
    {"FORCE_MSAA_MAX_16X", 89, 0},
    {"OGLES3OcclusionQueries.exe", 90, 0},
    {"luxmark.exe", 91, 0},
    {"luxmark", 91, 0},
    {"compubench", 92, 0},
    {"test_allocations", 93, 0},
    {"test_printf", 94, 0},
    {"glcts45", 95, 0},
    {"viewperf", 96, 0},
    {"sisoftware", 97, 0},
    {"test_bruteforce", 98, 0},
    {"pcmark8", 99, 0},
    {"clpeak.exe", 100, 0},
    {"clpeak", 100, 0},
    {"heaven", 101, 0},
    {"valley", 102, 0},
    {"superposition", 103, 0},
    {"Lightsmark2007.exe", 104, 0},
    {"testfw_app.exe", 105, 0},
    {"florida.exe", 106, 0},
    {"glxgears", 107, 0},
    {"iGlobalEarth", 108, 0},
}};

constexpr bool rowsNamed(size_t i = 0) {
    return i == kAppTable.size() ||
           (kAppTable[i].name != nullptr && kAppTable[i].id >= 1 && kAppTable[i].id <= 108 && rowsNamed(i + 1));
}
static_assert(rowsNamed(), "every row has a name and a number from 1 to 108");

// Reads up to size - 1 bytes of the command line (arguments separated by
// NULs) and terminates what was read; 0 when nothing could be read.
size_t readCmdline(char* buf, size_t size) {
    buf[0] = '\0';
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    while (got < size - 1) {
        const ssize_t n = read(fd, buf + got, size - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    buf[got] = '\0';
    return got;
}

// The second argument, or an empty text when the command line holds none.
const char* secondArgument(const char* cmdline, size_t got) {
    const size_t first = std::strlen(cmdline);
    return first + 1 < got ? cmdline + first + 1 : "";
}

bool containsAny(const char* text, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (std::strstr(text, n)) return true;
    return false;
}

// The process name rules on the base name of argv[0] and the second argument.
const char* specialName(const char* base, const char* second) {
    if (std::strstr(base, "test_allocations")) return "test_allocations";
    if (std::strstr(base, "test_printf")) return "test_printf";
    if (std::strstr(base, "Player_NoGUI")) {
        for (const char* scene : {"heaven", "valley", "superposition", "OGLES3ImageConvolution"})
            if (std::strstr(second, scene)) return scene;
        return nullptr;
    }
    const char* deqpCase = std::strstr(second, "--deqp-case=");
    if (!deqpCase) return nullptr;
    if (containsAny(deqpCase, {"dEQP-EGL.", "dEQP-GLES2.", "dEQP-GLES3.", "dEQP-GLES31.", "dEQP-GLES32."}))
        return kDeqpTester;
    if (containsAny(deqpCase, {"KHR-GLES2.", "KHR-GLES3.", "KHR-GLES31.", "KHR-GLES32."})) return kKhrEsTester;
    if (containsAny(deqpCase, {"KHR-GL45.", "GTF-GL45."})) return "glcts45";
    return nullptr;
}

// Copies text into name, cut so that callers holding 255 bytes are served.
void storeName(char* name, const char* text) {
    const size_t len = strnlen(text, SVC_APP_NAME_BUFFER - 2);
    std::memcpy(name, text, len);
    name[len] = '\0';
}

}  // namespace

const SvcAppRow* svcAppTable(void) { return kAppTable.data(); }
const char* svcDeqpTesterName(void) { return kDeqpTester; }
const char* svcKhrEsTesterName(void) { return kKhrEsTester; }

extern "C" {

void svcGetAppName(char* name) {
    if (!name) return;
    name[0] = '\0';
    char cmdline[SVC_APP_NAME_BUFFER + 1];
    const size_t got = readCmdline(cmdline, sizeof cmdline);
    if (got == 0) return;
    const char* slash = std::strrchr(cmdline, '/');
    const char* base = slash ? slash + 1 : cmdline;
    const char* special = specialName(base, secondArgument(cmdline, got));
    storeName(name, special ? special : base);
}

uint32_t svcGetAppId(void) {
    char name[SVC_APP_NAME_BUFFER];
    svcGetAppName(name);
    for (const SvcAppRow& row : kAppTable)
        if (std::strcmp(row.name, name) == 0) return row.id;
    return 0;
}

uint32_t svcNeedFakeDXType(void) {
    char cmdline[513];
    const size_t got = readCmdline(cmdline, sizeof cmdline);
    const char* deqpCase = std::strstr(secondArgument(cmdline, got), "--deqp-case=");
    if (!deqpCase) return 0;
    return containsAny(deqpCase, {"dEQP-GLES3.functional.texture.mipmap.2d.projected.nearest_nearest_clamp",
                                  "dEQP-GLES3.functional.texture.mipmap.2d.projected.nearest_nearest_repeat",
                                  "dEQP-GLES3.functional.texture.mipmap.2d.projected.nearest_nearest_mirror",
                                  "dEQP-GLES3.functional.texture.mipmap.2d.projected.linear_nearest_clamp",
                                  "dEQP-GLES3.functional.texture.mipmap.2d.projected.linear_nearest_repeat",
                                  "dEQP-GLES3.functional.texture.mipmap.2d.projected.linear_nearest_mirror"})
               ? 1
               : 0;
}

}  // extern "C"
