// The settings file "/etc/X11/reg_option.conf" as the emulated registry reads
// it: the input is the file, opened through RegOpenKey and asked for every
// option of the core's table, for the key its first line names and for keys
// that match no line, each with a buffer of every awkward size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/services/options_registry.h"
#include "core/services/reg_registry.h"

namespace {

// The file lives in memory; RegOpenKey opens it by path like any other.
const std::string& settingsPath() {
    static const std::string path = [] {
        const int fd = memfd_create("reg_option.conf", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void writeSettings(const uint8_t* data, size_t size) {
    const int fd = std::atoi(settingsPath().c_str() + sizeof("/proc/self/fd/") - 1);
    if (ftruncate(fd, 0) != 0 || (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
}

// A value type and its size must agree, and a value is stored only when it
// fits: every byte past the reported size stays as it was.
void queryWithCapacities(REG_HKEY key, const char* name) {
    uint32_t type = 0;
    uint32_t needed = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &needed) != REG_OK) return;
    if (type != REG_TYPE_DWORD && type != REG_TYPE_SZ) std::abort();
    if (type == REG_TYPE_DWORD ? needed != 4 : (needed == 0 || needed > REG_VALUE_MAX)) std::abort();

    static constexpr uint32_t kCapacities[] = {0, 1, 3, 4, 5, REG_VALUE_MAX - 1, REG_VALUE_MAX};
    for (const uint32_t capacity : kCapacities) {
        // Exactly the capacity on the heap, so that the sanitizer sees a
        // write one byte too far; never null, even when empty.
        const std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
        std::memset(buffer.get(), 0xA5, capacity);
        uint32_t size = capacity;
        const uint32_t status = RegQueryValueEx(key, name, nullptr, &type, buffer.get(), &size);
        if (size != needed) std::abort();
        if (status == REG_ERR_MORE_DATA) {
            if (capacity >= needed) std::abort();
            for (uint32_t i = 0; i < capacity; ++i)
                if (buffer[i] != 0xA5) std::abort();
        } else if (status == REG_OK) {
            if (capacity < needed || (type == REG_TYPE_SZ && buffer[needed - 1] != '\0')) std::abort();
        } else {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeSettings(data, size);
    REG_HKEY key = nullptr;
    if (RegOpenKey(nullptr, settingsPath().c_str(), &key) != REG_OK) std::abort();

    uint32_t count = 0;
    const REG_OPTION_DESC* table = optRegistryOptionTable(&count);
    for (uint32_t i = 0; i < count; ++i) queryWithCapacities(key, table[i].key);

    // The key the first line names (up to its first comma), so that lines the
    // fuzzer invents are found too; and keys no line can name.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string first = text.substr(0, text.find_first_of(",\n"));
    if (!first.empty() && first.find('\0') == std::string::npos) queryWithCapacities(key, first.c_str());
    queryWithCapacities(key, "");
    queryWithCapacities(key, "QVDW_NoSuchOption");

    RegCloseKey(key);
    return 0;
}
