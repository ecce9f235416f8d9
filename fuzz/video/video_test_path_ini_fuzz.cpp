// The register-script test path's two ini files ("VideoVectorCut.ini" and
// "c:\TimeModeDelay.ini") as the video devices read them: at most 1,024
// bytes of the file, terminated, scanned for a word and a number (twice for
// the vector cut). A failed scan stores nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[1025];
    const size_t n = size < 1024 ? size : 1024;
    std::memcpy(text, data, n);
    text[n] = '\0';

    constexpr uint32_t kUntouched = 0xA5A5A5A5;
    uint32_t mode = kUntouched, frame = kUntouched;
    if (vpmParseVectorCutIni(text, &mode, &frame) != 0 && (mode != kUntouched || frame != kUntouched)) std::abort();
    uint32_t timeMode = kUntouched;
    const int timeStatus = vpmParseTimeModeIni(text, &timeMode);
    if (timeStatus != 0 && timeMode != kUntouched) std::abort();
    // Both scans start alike: the vector cut's mode is the time mode.
    if (timeStatus == 0 && mode != kUntouched && mode != timeMode) std::abort();
    return 0;
}
