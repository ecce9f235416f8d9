// Probe of the application libraries an Android-style runtime maps from
// "/data/app": a library that defines one of two marker symbols identifies
// the application. The libraries are the application's own files, so they
// are read as ELF files and never loaded: loading would run their
// constructors inside the driver.
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "core/services/apm_appid.h"

namespace {

// The marker names are kept scrambled so that they do not show up as plain
// strings in the driver.
constexpr uint8_t kScramble = 0x5A;

template <size_t N>
struct Scrambled {
    std::array<char, N> bytes{};
    constexpr explicit Scrambled(const char (&plain)[N]) {
        for (size_t i = 0; i < N; ++i) bytes[i] = char(plain[i] ^ kScramble);
    }
    void reveal(char (&out)[N]) const {
        for (size_t i = 0; i < N; ++i) out[i] = char(bytes[i] ^ kScramble);
    }
};

constexpr Scrambled kFirstProbe("vanta_app_marker_first");
constexpr Scrambled kSecondProbe("vanta_app_marker_second");

bool inside(size_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

// Finds the defined symbol name in one symbol table section.
bool tableDefines(const uint8_t* image, size_t size, const Elf64_Shdr& symtab, const Elf64_Shdr& strtab,
                  const char* name) {
    if (symtab.sh_entsize != sizeof(Elf64_Sym)) return false;
    if (!inside(size, symtab.sh_offset, symtab.sh_size) || !inside(size, strtab.sh_offset, strtab.sh_size))
        return false;
    const size_t nameLen = std::strlen(name);
    const uint8_t* strings = image + strtab.sh_offset;
    const uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
    for (uint64_t i = 1; i < count; ++i) {
        Elf64_Sym sym;
        std::memcpy(&sym, image + symtab.sh_offset + i * sizeof(Elf64_Sym), sizeof sym);
        if (sym.st_shndx == SHN_UNDEF) continue;
        // The name and its terminator must lie inside the string table.
        if (sym.st_name >= strtab.sh_size || strtab.sh_size - sym.st_name <= nameLen) continue;
        if (std::memcmp(strings + sym.st_name, name, nameLen + 1) == 0) return true;
    }
    return false;
}

// Reads a whole file of at most SVC_PROBE_MAX_FILE bytes into a private
// mapping; unmapped on destruction.
struct FileImage {
    const uint8_t* data = nullptr;
    size_t size = 0;
    explicit FileImage(const char* path) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            uint64_t(st.st_size) <= SVC_PROBE_MAX_FILE) {
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data = static_cast<const uint8_t*>(p);
                size = size_t(st.st_size);
            }
        }
        close(fd);
    }
    ~FileImage() {
        if (data) munmap(const_cast<uint8_t*>(data), size);
    }
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
};

// The application-library path of a maps line, cut after ".so"; false when
// the line names none.
bool libraryPath(char* line, const char** path) {
    char* start = std::strchr(line, '/');
    if (!start) return false;
    char* so = std::strstr(start, ".so");
    if (!so || !std::strstr(start, "/data/app")) return false;
    so[3] = '\0';
    *path = start;
    return true;
}

}  // namespace

int svciElfDefinesSymbol(const uint8_t* image, size_t size, const char* name) {
    if (!image || !name || size < sizeof(Elf64_Ehdr)) return 0;
    Elf64_Ehdr eh;
    std::memcpy(&eh, image, sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return 0;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !inside(size, eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return 0;
    auto section = [&](uint32_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image + eh.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= eh.e_shnum) continue;
        const Elf64_Shdr strtab = section(sh.sh_link);
        if (strtab.sh_type == SHT_STRTAB && tableDefines(image, size, sh, strtab, name)) return 1;
    }
    return 0;
}

extern "C" {

uint32_t svcGetAppId2(void) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return 0;
    char first[sizeof kFirstProbe.bytes];
    char second[sizeof kSecondProbe.bytes];
    kFirstProbe.reveal(first);
    kSecondProbe.reveal(second);

    // A library is mapped several times in a row (code, data, ...): the last
    // three probed paths are not probed again.
    std::array<std::array<char, 256>, 3> recent{};
    size_t next = 0;
    uint32_t id = 0;
    char line[256];
    while (id == 0 && std::fgets(line, sizeof line, maps)) {
        const char* path = nullptr;
        if (!libraryPath(line, &path)) continue;
        bool seen = false;
        for (const auto& r : recent) seen = seen || std::strcmp(r.data(), path) == 0;
        if (seen) continue;
        FileImage file(path);
        if (!file.data) continue;
        std::snprintf(recent[next].data(), recent[next].size(), "%s", path);
        next = (next + 1) % recent.size();
        if (svciElfDefinesSymbol(file.data, file.size, first))
            id = SVC_APP_ID2_FIRST;
        else if (svciElfDefinesSymbol(file.data, file.size, second))
            id = SVC_APP_ID2_SECOND;
    }
    std::fclose(maps);
    return id;
}

}  // extern "C"
