// Runs application detection in a process of its own, so that a test can
// choose the command line it is judged by (argv[0] and the arguments are
// whatever the test passed to exec). Prints one "key=value" line per finding.
//
// Environment:
//   APPHELPER_LOAD=<library>  dlopen the library first (a mapped application library)
//   APPHELPER_MAP=<file>      map the file read-only first (a mapping that is no library)
//   APPHELPER_PATCH=1         also read "QVVNApp.cfg" from the driver folders (through
//                             the path shim, VANTA_SIM_ROOT) and match it like server creation
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/services/apm_appid.h"
#include "core/services/apm_patch.h"
#include "core/services/os.h"

namespace {

std::string utf8(const wchar_t* w) {
    std::string s;
    char buf[8];
    for (; w && *w; ++w) s.append(buf, size_t(wchar_to_utf8(buf, w, 1)));
    return s;
}

void printPatch() {
    void* image = nullptr;
    uint32_t length = 0;
    uint32_t status = osReadConfigFile(L"QVVNApp.cfg", &image, &length);
    if (status != 0) {
        std::printf("read=%#x\n", status);
        return;
    }
    status = apmProcessFileData(image, length);
    std::printf("process=%#x\n", status);
    if (status != 0) {
        osFreeMem(image);
        return;
    }
    const uint32_t dataSize = apmCalcDataSize(image);
    void* data = nullptr;
    osAllocMem(dataSize, OS_TAG_GENERAL, &data);
    std::printf("load=%#x\n", apmLoadData(data, dataSize, image));
    osFreeMem(image);
    const uint32_t patchSize = apmCalcPatchSize(data, nullptr);
    void* patchMem = nullptr;
    osAllocMem(patchSize, OS_TAG_GENERAL, &patchMem);
    auto* patch = static_cast<APM_PATCH_HEADER*>(patchMem);
    std::printf("patch=%#x\n", apmLoadPatch(data, patch, nullptr));
    osFreeMem(data);
    std::printf("sizeok=%u\nrecord=%u\nfolder=%s\nbase=%s\nsettings=", patch->size == patchSize ? 1u : 0u,
                patch->recordNumber, utf8(patch->folder).c_str(), utf8(patch->baseName).c_str());
    for (uint32_t i = 0; i < patch->settingsSize; ++i) std::printf("%02x", apmPatchSettings(patch)[i]);
    std::printf("\n");
    osFreeMem(patch);
}

}  // namespace

int main() {
    if (const char* lib = std::getenv("APPHELPER_LOAD")) {
        if (!dlopen(lib, RTLD_NOW | RTLD_LOCAL)) {
            std::printf("error=%s\n", dlerror());
            return 1;
        }
    }
    if (const char* file = std::getenv("APPHELPER_MAP")) {
        const int fd = open(file, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 ||
            mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED) {
            std::printf("error=cannot map %s\n", file);
            return 1;
        }
    }
    char name[SVC_APP_NAME_BUFFER];
    svcGetAppName(name);
    std::printf("name=%s\nid=%u\nfakedx=%u\nid2=%u\n", name, svcGetAppId(), svcNeedFakeDXType(), svcGetAppId2());
    if (std::getenv("APPHELPER_PATCH")) printPatch();
    return 0;
}
