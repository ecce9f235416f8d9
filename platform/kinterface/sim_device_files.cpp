// The files through which the core finds and opens the simulated GPU: the
// render node and the sysfs folder of its PCI function. The simulated kernel
// only needs an open descriptor, but libgbm accepts only a character device:
// the node is made as one (the null device's numbers) where the process may
// make device nodes, and as a plain file elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kinterface/sim_gpu.h"

namespace {

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool touch(const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool makeNode(const std::string& path) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 || errno == EEXIST) return true;
    return touch(path);
}

}  // namespace

extern "C" CORE_EXPORT int simGpuCreateDeviceFiles(const char* root, const char* pciName, uint32_t renderMinor) {
    if (!root || !*root || !pciName || !*pciName || strchr(pciName, '/') || renderMinor < 128) {
        errno = EINVAL;
        return -1;
    }
    try {
        const std::string base(root);
        const std::string node = "renderD" + std::to_string(renderMinor);
        const std::string card = "card" + std::to_string(renderMinor - 128);
        const std::string drm = base + "/sys/bus/pci/devices/" + pciName + "/drm/";
        if (!makeFolders(base + "/dev/dri") || !makeNode(base + "/dev/dri/" + node) || !makeFolders(drm + card) ||
            !makeFolders(drm + node))
            return -1;
        return 0;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}
