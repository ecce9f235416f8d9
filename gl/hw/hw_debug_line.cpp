// Rewriting the player hook's "LH_CONTROL_CMD" lines.
#include "gl/hw/hw_debug_line.h"

#include <cstdio>
#include <cstring>

namespace {

// Words of a line: the command, its target and up to ten arguments.
constexpr int kWords = 2 + kDebugLineArguments;
constexpr size_t kLineBytes = 512;

}  // namespace

const char* hwDebugRewriteLine(const char* line, char* out, size_t outSize, int32_t (&arguments)[kDebugLineArguments]) {
    if (!line || !out || outSize == 0) return line;
    char copy[kLineBytes];
    snprintf(copy, sizeof copy, "%s", line);
    const char* words[kWords] = {};
    int count = 0;
    char* save = nullptr;
    for (char* w = strtok_r(copy, " \t\r\n", &save); w && count < kWords; w = strtok_r(nullptr, " \t\r\n", &save))
        words[count++] = w;
    if (count < 2 || strcmp(words[0], "LH_CONTROL_CMD") != 0) return line;
    for (int32_t& a : arguments) a = 0;
    for (int i = 2; i < count; ++i) arguments[i - 2] = words[i][0] - '0';
    snprintf(out, outSize, "%s %s %lu", words[0], words[1],
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(arguments)));
    return out;
}
