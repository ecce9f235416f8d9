// The register-script test path's ini files: the vector-cut settings and the
// kick-off delay replay.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Server/vpm/Video/vpm_debug.h"

namespace {

constexpr size_t kIniBytes = 1024;

// Up to kIniBytes of the file, terminated; the file is closed.
void readIni(FILE* f, char (&text)[kIniBytes + 1]) {
    const size_t n = fread(text, 1, kIniBytes, f);
    text[n] = '\0';
    fclose(f);
}

// One "%*s%d" step: a word, then a decimal number (kept within 32 bits).
bool scanWordThenNumber(const char*& p, int32_t* value) {
    while (*p && isspace(uint8_t(*p))) ++p;
    if (!*p) return false;
    while (*p && !isspace(uint8_t(*p))) ++p;
    char* end = nullptr;
    const long long n = strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
    *value = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
    return true;
}

void clearVectorCut(VPM_TEST_PATH_SETTINGS* device) {
    device->VectorCutMode = 0;
    device->VectorCutFrame = 0;
    memset(device->VectorCutFolder, 0, sizeof device->VectorCutFolder);
}

}  // namespace

int ReadVideoVectorCutIni(VPM_TEST_PATH_SETTINGS* device, const char* folder) {
    clearVectorCut(device);
    FILE* f = fopen(vpmi9_DumpPath("VideoVectorCut.ini"), "r");
    if (f) {
        snprintf(device->VectorCutFolder, sizeof device->VectorCutFolder, "%s", folder ? folder : "");
    } else {
        f = fopen("c:\\VideoVectorCut.ini", "r");
        if (!f) return 1;
        snprintf(device->VectorCutFolder, sizeof device->VectorCutFolder, "%s", "c:\\vydxvadump");
    }
    char text[kIniBytes + 1];
    readIni(f, text);
    if (vpmParseVectorCutIni(text, &device->VectorCutMode, &device->VectorCutFrame) == 0) return 0;
    clearVectorCut(device);
    return 1;
}

int ReadTimeModeDelayIni(VPM_TEST_PATH_SETTINGS* device, const char* folder) {
    uint32_t mode = 0;
    bool read = false;
    if (FILE* f = fopen("c:\\TimeModeDelay.ini", "r")) {
        char text[kIniBytes + 1];
        readIni(f, text);
        read = vpmParseTimeModeIni(text, &mode) == 0;
    }
    if (!read) {
        device->TimeMode = 0;
        return 1;
    }
    device->TimeMode = mode;
    // A stream from an earlier read is replaced, not leaked.
    if (device->KickOffDelayFile) {
        fclose(device->KickOffDelayFile);
        device->KickOffDelayFile = nullptr;
    }
    if (mode == 1 || mode == 2) {
        char name[VPM_DUMP_PATH_BYTES];
        snprintf(name, sizeof name, "%s\\KickOffDelayTime.txt", folder ? folder : "");
        device->KickOffDelayFile = fopen(name, mode == 1 ? "a+" : "r");
    }
    return 0;
}

int vpmParseVectorCutIni(const char* text, uint32_t* mode, uint32_t* frame) {
    const char* p = text;
    int32_t m = 0, f = 0;
    if (!scanWordThenNumber(p, &m) || !scanWordThenNumber(p, &f)) return 1;
    *mode = uint32_t(m);
    *frame = uint32_t(f);
    return 0;
}

int vpmParseTimeModeIni(const char* text, uint32_t* mode) {
    const char* p = text;
    int32_t m = 0;
    if (!scanWordThenNumber(p, &m)) return 1;
    *mode = uint32_t(m);
    return 0;
}
