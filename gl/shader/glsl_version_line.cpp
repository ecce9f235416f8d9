// The #version line of a GLSL source, read where the driver needs the
// language version before (or without) the library's compile.
#include "gl/shader/glsl_version_line.h"

#include <cstring>

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

uint16_t glslDeclaredVersion(const char* text) {
    const char* p = text;
    for (;;) {
        while (space(*p)) ++p;
        if (p[0] == '\\' && (p[1] == '\n' || (p[1] == '\r' && p[2] == '\n'))) {
            p += p[1] == '\n' ? 2 : 3;
        } else if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = strstr(p + 2, "*/");
            if (!end) return kGlslDefaultVersion;
            p = end + 2;
        } else {
            break;
        }
    }
    if (*p != '#') return kGlslDefaultVersion;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (strncmp(p, "version", 7) != 0 || (p[7] != ' ' && p[7] != '\t')) return kGlslDefaultVersion;
    p += 7;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t number = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && number < 10000) number = number * 10 + uint32_t(*p++ - '0');
    return p == digits || number >= 10000 ? kGlslDefaultVersion : uint16_t(number);
}
