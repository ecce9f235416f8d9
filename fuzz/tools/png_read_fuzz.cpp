// The PNG reader of the result programs (the llvmpipe comparison reads the
// files it is given): any bytes give a picture or a message, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/scene_png/png_io.h"

namespace {
// The one file each input is written to, removed when the process ends.
std::string g_path;
void removeFile() { unlink(g_path.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_path.empty()) {
        char name[] = "/tmp/png_read_fuzz.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        g_path = name;
        atexit(removeFile);
    }
    const std::string& path = g_path;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    scenepng::Picture picture;
    std::string why;
    if (scenepng::readPng(path, &picture, &why) &&
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        abort();
    return 0;
}
