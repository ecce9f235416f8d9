// Program binaries and containers: the check every binary passes before the
// driver keeps it, and the walkers over checked binaries. All arithmetic on
// the binary's offsets is done in 64 bits so that no sum of its words wraps.
#include "opencl/cl_program_binary.h"

#include <cstring>

namespace {

using oclasm::KernelArgSection;
using oclasm::KernelAttribSection;
using oclasm::KernelBindingInfoSection;
using oclasm::KernelBodySection;
using oclasm::KernelSection;
using oclasm::ProgramSection;
using oclasm::StringTableSection;

uint32_t word(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

uint64_t word64(const uint8_t* p, size_t at) {
    uint64_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

#define FIELD(record, field) offsetof(record, field)

// The binary's string text: [text, end) of the first sectionSize bytes.
struct Strings {
    uint64_t text = 0;
    uint64_t end = 0;
    bool present = false;
};

// A string offset names a NUL-terminated text inside the table.
bool stringInside(const uint8_t* b, const Strings& s, uint32_t offset) {
    if (!s.present) return false;
    const uint64_t at = s.text + offset;
    if (at >= s.end) return false;
    return std::memchr(b + at, 0, s.end - at) != nullptr;
}

// [at, at + size) lies inside [0, limit).
bool inside(uint64_t at, uint64_t size, uint64_t limit) { return at <= limit && size <= limit - at; }

bool checkArguments(const uint8_t* b, uint64_t kernel, uint64_t kernelSize, uint32_t count, uint32_t offset) {
    uint64_t at = kernel + offset;
    for (uint32_t i = 0; i < count; ++i) {
        if (!inside(at, sizeof(KernelArgSection), kernel + kernelSize)) return false;
        const uint64_t size = word(b, at + FIELD(KernelArgSection, sectionSize));
        const uint64_t names = uint64_t(word(b, at + FIELD(KernelArgSection, argNameLen))) +
                               word(b, at + FIELD(KernelArgSection, type) + FIELD(oclasm::KernelArgType, typenameLen));
        if (size < sizeof(KernelArgSection) + names || !inside(at, size, kernel + kernelSize)) return false;
        at += size;
    }
    return true;
}

bool checkKernel(const uint8_t* b, const Strings& strings, uint64_t at, uint64_t limit, uint64_t* next) {
    if (!inside(at, sizeof(KernelSection), limit)) return false;
    const uint64_t size = word(b, at + FIELD(KernelSection, sectionSize));
    if (size < sizeof(KernelSection) || !inside(at, size, limit)) return false;
    if (!stringInside(b, strings, word(b, at + FIELD(KernelSection, name)))) return false;
    if (!checkArguments(b, at, size, word(b, at + FIELD(KernelSection, argNum)),
                        word(b, at + FIELD(KernelSection, argOffsetInSection))))
        return false;
    // The attribute and body fields are read up to their last u32; the
    // binding section is copied whole.
    const uint64_t attrib = at + word(b, at + FIELD(KernelSection, attribOffsetInSection));
    if (!inside(attrib, FIELD(KernelAttribSection, suggestedWorkGroupSize) + 12, at + size)) return false;
    const uint64_t body = at + word(b, at + FIELD(KernelSection, bodyOffsetInSection));
    if (!inside(body, sizeof(KernelBodySection), at + size)) return false;
    const uint64_t binding = at + word(b, at + FIELD(KernelSection, kernelBindingInfoSecOffsetInSection));
    if (!inside(binding, sizeof(KernelBindingInfoSection), at + size)) return false;
    const uint64_t bindingSize = word(b, binding);
    if (bindingSize < sizeof(KernelBindingInfoSection) || !inside(binding, bindingSize, at + size)) return false;
    *next = at + size;
    return true;
}

bool checkGlobals(const uint8_t* b, uint64_t area, uint64_t limit) {
    if (!inside(area, 4, limit)) return false;
    const uint64_t count = word(b, area);
    const uint64_t records = area + 4;
    if (count > (limit - records) / sizeof(oclasm::ProgGvInfo_VNT7Q)) return false;
    const uint64_t data = records + count * sizeof(oclasm::ProgGvInfo_VNT7Q);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t record = records + i * sizeof(oclasm::ProgGvInfo_VNT7Q);
        const uint32_t offset = word(b, record + FIELD(oclasm::ProgGvInfo_VNT7Q, gvDataOffset));
        if (offset == oclasm::kAbsent) continue;
        if (!inside(data + offset, word(b, record + FIELD(oclasm::ProgGvInfo_VNT7Q, gvSize)), limit)) return false;
    }
    return true;
}

Strings stringsOf(const uint8_t* b) {
    Strings s;
    const uint32_t size = word(b, FIELD(ProgramSection, sectionSize));
    if (size == CLI_PROGRAM_HEADER) return s;
    const uint64_t table = word(b, FIELD(ProgramSection, strTblSecOffsetFromStart));
    s.text = table + word(b, table + FIELD(StringTableSection, stringOffsetInSection));
    s.end = size;
    s.present = true;
    return s;
}

}  // namespace

extern "C" {

int cliIsProgramContainer(const void* data, size_t size) {
    return data && size >= 4 && std::memcmp(data, "TNVS", 4) == 0 ? 1 : 0;
}

int cliIsBitcodeBinary(const void* data, size_t size) {
    if (!data || size < 8) return 0;
    const auto* b = static_cast<const uint8_t*>(data);
    return word(b, 0) == CLI_BITCODE_MAGIC && word(b, 4) == CLI_BITCODE_VERSION ? 1 : 0;
}

cl_int cliSplitContainer(const void* data, size_t size, ClContainerParts* parts) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (!cliIsProgramContainer(data, size) || size < CLI_CONTAINER_OVERHEAD) return CL_INVALID_BINARY;
    const uint64_t trailerAt = word64(b, 4);
    const uint64_t innerSize = word64(b, 12);
    if (innerSize > size - CLI_CONTAINER_OVERHEAD || trailerAt != innerSize + CLI_CONTAINER_HEAD)
        return CL_INVALID_BINARY;
    const uint64_t trailerSize = word64(b, trailerAt);
    if (trailerSize > size - CLI_CONTAINER_OVERHEAD - innerSize) return CL_INVALID_BINARY;
    parts->inner = b + CLI_CONTAINER_HEAD;
    parts->innerSize = innerSize;
    parts->trailer = b + trailerAt + 8;
    parts->trailerSize = trailerSize;
    return CL_SUCCESS;
}

cl_int cliCheckProgramBinary(const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b || size < CLI_PROGRAM_HEADER) return CL_INVALID_BINARY;
    const uint64_t sectionSize = word(b, FIELD(ProgramSection, sectionSize));
    if (sectionSize < CLI_PROGRAM_HEADER || sectionSize > size) return CL_INVALID_BINARY;
    if (std::memcmp(b + FIELD(ProgramSection, magicNumber), "VYCL", 4) != 0 ||
        word(b, FIELD(ProgramSection, version)) != CLI_PROGRAM_VERSION)
        return CL_INVALID_BINARY;
    const uint32_t kernelNum = word(b, FIELD(ProgramSection, kernelNum));
    const uint32_t globals = word(b, FIELD(ProgramSection, gvOffsetInSection));
    if (sectionSize == CLI_PROGRAM_HEADER)
        // A header without contents: no kernels, no globals, no strings.
        return kernelNum == 0 && globals == oclasm::kAbsent ? CL_SUCCESS : CL_INVALID_BINARY;

    // The string table is the last section; its text ends the binary.
    const uint64_t table = word(b, FIELD(ProgramSection, strTblSecOffsetFromStart));
    if (table < CLI_PROGRAM_HEADER || !inside(table, sizeof(StringTableSection), sectionSize)) return CL_INVALID_BINARY;
    const uint64_t tableSize = word(b, table + FIELD(StringTableSection, sectionSize));
    const uint64_t textAt = word(b, table + FIELD(StringTableSection, stringOffsetInSection));
    if (table + tableSize != sectionSize || textAt < sizeof(StringTableSection) || textAt > tableSize)
        return CL_INVALID_BINARY;
    const Strings strings = stringsOf(b);
    if (!stringInside(b, strings, word(b, FIELD(ProgramSection, buildOptions))) ||
        !stringInside(b, strings, word(b, FIELD(ProgramSection, buildLog))))
        return CL_INVALID_BINARY;

    uint64_t at = word(b, FIELD(ProgramSection, kernelOffsetInSection));
    if (kernelNum && at < CLI_PROGRAM_HEADER) return CL_INVALID_BINARY;
    for (uint32_t k = 0; k < kernelNum; ++k)
        if (!checkKernel(b, strings, at, table, &at)) return CL_INVALID_BINARY;
    if (globals != oclasm::kAbsent && (globals < CLI_PROGRAM_HEADER || !checkGlobals(b, globals, table)))
        return CL_INVALID_BINARY;
    return CL_SUCCESS;
}

uint32_t cliBinaryWord(const uint8_t* binary, size_t at) { return word(binary, at); }

const char* cliBinaryString(const uint8_t* binary, uint32_t offset) {
    const Strings s = stringsOf(binary);
    if (!s.present) return "";
    return reinterpret_cast<const char*>(binary + s.text + offset);
}

ClKernelSectionView cliBinaryKernel(const uint8_t* binary, uint32_t index) {
    uint64_t at = word(binary, FIELD(ProgramSection, kernelOffsetInSection));
    for (uint32_t k = 0; k < index; ++k) at += word(binary, at);
    ClKernelSectionView view;
    view.section = binary + at;
    view.size = word(binary, at);
    view.name = cliBinaryString(binary, word(binary, at + FIELD(KernelSection, name)));
    return view;
}

void cliKernelNamesString(const uint8_t* binary, char* text, uint32_t* size) {
    const uint32_t count = word(binary, FIELD(ProgramSection, kernelNum));
    size_t written = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const char* name = cliBinaryKernel(binary, k).name;
        const size_t length = std::strlen(name);
        *size += uint32_t(length + 1);
        if (!text) continue;
        if (k) text[written++] = ';';
        std::memcpy(text + written, name, length);
        written += length;
    }
    if (text) text[written] = '\0';
}

}  // extern "C"
