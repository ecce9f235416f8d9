// Debug print of the core. A debugging host turns it on through the exported
// switches; every printed line also goes to the log file in the current
// directory, which the first line of a run starts afresh.
#include <cstdio>

#include "core/services/os.h"

namespace {
constexpr char kLogFile[] = "VYDriver.out";
constexpr size_t kLineBytes = 1024;
}  // namespace

extern "C" {

int bPrintToFile = 0;
int osm_filter = 1;
int bFirstLog = 1;

void osDebugPrintV(const char* format, va_list args) {
    if (!format) return;
    char line[kLineBytes];
    // Longer text is cut to the buffer; vsnprintf keeps the terminator.
    if (std::vsnprintf(line, sizeof line, format, args) < 0) return;
    std::fputs(line, stderr);
    if (bPrintToFile) {
        const int append = bFirstLog ? 0 : 1;
        bFirstLog = 0;
        osDumpDataFile(kLogFile, line, 0, append);
    }
}

void osDebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    osDebugPrintV(format, args);
    va_end(args);
}

void osAssert(int cond, const char* expression, const char* file, int line) {
    if (cond) return;
    OS_PRINT(1, "Assert Failed!\r\n");
    OS_PRINT(1, "%s(%d)\r\n", file ? file : "", line);
    OS_PRINT(1, "Expression: %s\r\n", expression ? expression : "");
}

}  // extern "C"
