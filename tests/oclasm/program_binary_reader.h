// A reader that walks an OpenCL program binary the way the OpenCL driver does
// and checks every offset and size against the section that holds it. Shared
// with the OpenCL driver's tests, which load the same binaries.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oclasm_test {

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0xDEADBEEF;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct WalkedKernel {
    size_t at;  // start of the KernelSection
    std::string name;
    uint32_t argNum;
    size_t bodyBinding;  // start of the body binding header
    size_t code;         // start of the EU code
    uint32_t codeBytes;
};

// Returns an empty string when the binary is consistent, else what is wrong.
inline std::string walkProgramBinary(const std::vector<uint8_t>& b, std::vector<WalkedKernel>* kernels = nullptr) {
    const uint32_t absent = 0xFFFFFFFFu;
    if (b.size() < 68) return "shorter than a header and a string table";
    if (u32(b, 0) != b.size()) return "sectionSize is not the binary's size";
    if (std::memcmp(b.data() + 4, "VYCL", 4) != 0) return "magic";
    uint32_t kernelNum = u32(b, 16);
    uint32_t gvOff = u32(b, 44), kernelOff = u32(b, 48), strOff = u32(b, 52);
    if (strOff > b.size() || kernelOff > strOff) return "kernel or string table offset";
    if (gvOff != absent) {
        if (gvOff != 60) return "gvOffsetInSection";
        uint64_t gvMax = u32(b, 60);
        if (64 + 12 * gvMax > kernelOff) return "GV table past the kernels";
    } else if (kernelOff != 60) {
        return "kernelOffsetInSection without GV area";
    }
    uint32_t strSize = u32(b, strOff);
    if (uint64_t(strOff) + strSize != b.size()) return "the string table is not the last section";
    if (u32(b, strOff + 4) != 8 || strSize < 9) return "string table header";
    size_t text = strOff + 8;
    size_t at = kernelOff;
    for (uint32_t k = 0; k < kernelNum; ++k) {
        uint32_t size = u32(b, at);
        if (size < 32 || at + size > strOff) return "kernel block size";
        WalkedKernel wk{at, "", u32(b, at + 12), 0, 0, 0};
        uint32_t name = u32(b, at + 4);
        if (name >= strSize - 8) return "kernel name outside the string table";
        const char* n = reinterpret_cast<const char*>(b.data() + text + name);
        size_t len = strnlen(n, strSize - 8 - name);
        if (len == strSize - 8 - name) return "kernel name not terminated";
        wk.name.assign(n, len);
        if (u32(b, at + 16) != 32) return "argOffsetInSection";
        size_t p = at + 32;
        for (uint32_t i = 0; i < wk.argNum; ++i) {
            uint32_t s = u32(b, p);
            if (s != 48 + u32(b, p + 44) + u32(b, p + 28)) return "argument section size";
            p += s;
            if (p > at + size) return "arguments past the kernel";
        }
        if (u32(b, at + 20) != p - at) return "attribOffsetInSection";
        uint32_t attr = u32(b, p);
        if (attr != 48 + u32(b, p + 40) || u32(b, p + 44) != 48) return "attribute section";
        if (u32(b, at + 24) != p - at + attr) return "bodyOffsetInSection";
        size_t body = p + attr;
        if (u32(b, body) != 20) return "body section";
        if (u32(b, at + 28) != body + 20 - at) return "kernelBindingInfoSecOffsetInSection";
        size_t bind = body + 20;
        uint32_t bindSize = u32(b, bind);
        if (bind + bindSize != at + size) return "binding section does not end the kernel";
        if (u32(b, bind + 4) != wk.argNum) return "binding argNum";
        if (u32(b, bind + 8) != (wk.argNum ? 16u : 0u)) return "argBindingInfoOffsetInSection";
        size_t q = bind + 16;
        for (uint32_t i = 0; i < wk.argNum; ++i) {
            uint32_t s = u32(b, q);
            uint32_t expect = 80;
            for (int r = 0; r < 4; ++r) {
                uint32_t off = u32(b, q + 64 + 4 * r);
                if (off == 0) continue;
                if (off != expect) return "argument binding record offset";
                expect += r == 0 ? 36 : r == 1 ? 20 : r == 2 ? 28 : 4;
            }
            if (s != expect) return "argument binding size";
            q += s;
        }
        if (u32(b, bind + 12) != q - bind) return "bodyBindingInfoOffsetInSection";
        size_t bb = q;
        uint32_t bbSize = u32(b, bb);
        if (bb + bbSize != at + size) return "body binding does not end the kernel";
        uint32_t binSize = u32(b, bb + 120), binOff = u32(b, bb + 124);
        if (bbSize != uint64_t(binOff) + binSize) return "body binding size";
        for (int f : {8, 20, 32, 40, 64}) {
            uint32_t off = u32(b, bb + f);
            if (off != absent && off > binOff) return "body binding offset past the code";
        }
        for (int f : {48, 56}) {
            uint32_t off = u32(b, bb + f);
            if (off != 0 && off > binOff) return "ICB offset past the code";
        }
        if (binSize % 16 != 0) return "code size";
        wk.bodyBinding = bb;
        wk.code = bb + binOff;
        wk.codeBytes = binSize;
        if (kernels) kernels->push_back(wk);
        at += size;
    }
    if (at != strOff) return "kernel blocks do not end at the string table";
    if (b[text] != 0) return "string text does not start with a NUL";
    return "";
}

}  // namespace oclasm_test
