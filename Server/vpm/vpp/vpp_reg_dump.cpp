// The register and command dump files of the register-script path: every
// pass it prepares appends its final command word, field by field, and every
// field of its register image to comma-separated text files, for comparing
// runs against the hardware model's vectors. Nothing reads them back; the
// caller writes them only while a setting asks for them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_regs.h"

namespace {

// The files the model's tools compare, in the "VPP" folder under the dump
// root (never the client's working folder).
constexpr const char* kCommandDumpNames[] = {"VPP/reg.csv", "VPP/cov.csv"};
constexpr const char* kRegisterDumpName = "VPP/reg.csv";
constexpr mode_t kDumpFileMode = 0644;

// Opens a dump file for appending. A link is not followed and only a plain
// file is written, so a name planted in the current directory cannot send
// the lines into another file or block the pass on a fifo; null when the
// file cannot be opened, which skips the dump.
FILE* openForAppend(const char* name) {
    const char* path = vpmi9_DumpPath("%s", name);
    vpmi9_CreateDirectoryTree(path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kDumpFileMode);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "a");
    if (!file) close(fd);
    return file;
}

struct CommandField {
    const char* label;
    uint32_t lo, width;
};

constexpr CommandField kCommandFields[] = {
    {"Dwc", 0, 3},         {"Reserved", 3, 7},        {"Clear_Mode", 10, 3},
    {"Color_Mode", 13, 1}, {"Counter", 14, 11},       {"Auto_Clear", 25, 1},
    {"Flush_Blc", 26, 1},  {"Invalidate_Blc", 27, 1}, {"Major_Opcode", 28, 4},
};

}  // namespace

void DumpVPPCmd(const uint32_t* command) {
    if (!command) return;
    const uint32_t word = *command;
    for (const char* name : kCommandDumpNames) {
        FILE* file = openForAppend(name);
        if (!file) continue;
        fputs("//Cmd_Vpp\n", file);
        fprintf(file, "value: 0x%x\n", word);
        for (const CommandField& f : kCommandFields) {
            fprintf(file, "%s,%u\n", f.label, (word >> f.lo) & ((1u << f.width) - 1));
        }
        fclose(file);
    }
}

void DumpVPPRegs(const Vpp_Global_regs* regs) {
    if (!regs) return;
    FILE* file = openForAppend(kRegisterDumpName);
    if (!file) return;
    fprintf(file, "%s, %d\n", "//Regs_Vpp", 0);
    for (uint32_t id = 0; id < VPP_REG_FIELD_COUNT; ++id)
        fprintf(file, "%s,0x%llx\n", g_VppRegFields[id].name,
                static_cast<unsigned long long>(regs->GetVPPRegField(id)));
    fclose(file);
}
