// Each library's dynamic symbol table holds exactly its entry points: the names
// its loader or caller looks up, plus the core's switches and hooks in the
// drivers that carry the core. Anything else leaking out would be a name other
// libraries in the process could bind to by accident.
#include "platform/testsupport/build_paths.h"
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Defined global and weak symbols of the dynamic symbol table of a 64-bit ELF file.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> out;
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return out;
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strs = sh[sh[i].sh_link];
        auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
        size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < n; ++k) {
            int bind = ELF64_ST_BIND(syms[k].st_info);
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            out.insert(file.data() + strs.sh_offset + syms[k].st_name);
        }
    }
    return out;
}

// The core's exports for an outside caller or a debugging host.
const char* const kCoreExports =
    "bPrintToFile|osm_filter|pfnGetCModelInfo|pfnCModelFlushEngine|QVGK3DBlt_v7q|QVGKNeed3DBltPath_v7q|"
    "PS_CRF_OFFSETS_3DBLT";

// The back end's entry points, exactly.
const std::vector<std::string> kBackEndExports = {
    "scmCreateShaderObject",        "scmNeedRecompile",         "scmRecompile",
    "scmDeleteShaderInfo",          "scmDeleteInstanceInfo",    "scmGetScmDataStructSize",
    "scmPrintInstanceEuCode",       "scmSetShaderInterfaceOut", "scmSetCompilerShaderInfo",
    "scmGetImmediateConstants",     "scmCreateShader_v7q",      "scmCreateShaderEuAsm_v7q",
    "scmCalcPrivateShaderSize_v7q", "scmDeleteShader_v7q",      "scmDeleteShaderInstance_v7q",
    "scmNeedRecompile_v7q",         "scmRecompile_v7q",         "scmDebugEuCodeDump_v7q",
    "scmFloatToS16E7_v7q",          "scmInt32ToInt16_v7q",      "ShaderDisasm",
    "ShaderDisasmAndDump"};

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
}

struct LibraryExports {
    const char* file;
    std::string allowed;                // a regular expression over whole names
    std::vector<std::string> required;  // names that must be there already
};

std::vector<LibraryExports> libraries() {
    const std::string core = kCoreExports;
    const std::vector<std::string> coreNames = {"bPrintToFile",         "osm_filter",    "pfnGetCModelInfo",
                                                "pfnCModelFlushEngine", "QVGK3DBlt_v7q", "QVGKNeed3DBltPath_v7q",
                                                "PS_CRF_OFFSETS_3DBLT"};
    return {
        {"tovi_dri.so", "__driDriverGetExtensions_tovi|" + core, coreNames},
        {"libtovibec.so", join(kBackEndExports), kBackEndExports},
        {"tovi_drv_video.so",
         "__vaDriverInit_[0-9]+_[0-9]+|vaQVExtCreate|vaQVExtDestroy|vaQVExtEscape|vaQVExtKMFunc|vaQVKMFunc|"
         "vaQVUMFunc|vaQVetAllocFromID|" +
             core,
         coreNames},
        {"libvdpau_tovi.so.1", "vdp_imp_device_create_x11|" + core, coreNames},
        {"libtovi_davevi.so", "cl[A-Z][A-Za-z0-9]+|" + core,
         [&] {
             // The ICD loader's way in, the first and last standard names,
             // and the vendor extension an application may also bind by name.
             std::vector<std::string> names = coreNames;
             for (const char* n :
                  {"clGetExtensionFunctionAddress", "clGetPlatformIDs", "clGetPlatformInfo", "clCreateProgramWithIL",
                   "clCloneKernel", "clSetProgramSpecializationConstant", "clPlayerCommandVY"})
                 names.push_back(n);
             return names;
         }()},
        {"libtovioclasm.so", "build_object_with_VYOCLASM|free_object_with_VYOCLASM", {}},
        {"libtoviarb_compiler.so",
         "__glCompilerCreateVertexProgramARB|__glCompilerCreateFragmentProgramARB|__glCompilerDeleteProgramARB",
         {}},
    };
}

TEST(Exports, EveryLibraryExportsOnlyItsEntryPoints) {
    for (const auto& lib : libraries()) {
        SCOPED_TRACE(lib.file);
        auto names = definedDynamicSymbols(std::string(VANTA_LIB_DIR) + "/" + lib.file);
        std::regex allowed("(" + lib.allowed + ")");
        for (const auto& name : names) EXPECT_TRUE(std::regex_match(name, allowed)) << "unexpected export " << name;
        for (const auto& name : lib.required) EXPECT_TRUE(names.count(name)) << "missing export " << name;
    }
}

TEST(Exports, ReaderSeesAKnownExport) {
    // Guards the reader itself: the C library certainly exports malloc.
    std::set<std::string> names;
    for (const char* p : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/aarch64-linux-gnu/libc.so.6"}) {
        names = definedDynamicSymbols(p);
        if (!names.empty()) break;
    }
    EXPECT_TRUE(names.count("malloc"));
}

}  // namespace
