// The phases of one build: scan the whole text once (kernels, their regions,
// labels, SIMD widths, the EU-assembly flag, global data), then parse each
// kernel's driver data and code, then hand out the binary and the trace log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "oclasm/asm_cl.h"

namespace oclasm {

namespace {

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }
bool contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// atoi that saturates instead of overflowing.
int64_t leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v > 100000000 ? v : v * 10 + (s[i] - '0');
    return neg ? -v : v;
}

}  // namespace

int CASMCL::TranslateFile(const char* text) { return ParserASM_CL(text, std::strlen(text) + 1); }

int CASMCL::ParserASM_CL(const char* text, size_t length) {
    traceLog.clear();
    euAsm = 0;
    setSource(text, length);
    const size_t size = size_t(sourceEnd() - sourceBegin());
    enum class Open { None, Code, Driver } open = Open::None;
    size_t regionStart = 0;
    bool inCode = false;
    std::vector<int32_t> labelsRunning;
    auto closeRegion = [&](size_t at) {
        if (regions_.empty() || open == Open::None) return;
        KernelRegion& r = regions_.back();
        if (open == Open::Code)
            r.codeLength = at - regionStart;
        else
            r.ddLength = at - regionStart;
        open = Open::None;
    };
    const char* cur = sourceBegin();
    while (cur < sourceEnd()) {
        std::string line;
        read_line(cur, line);
        size_t lineStart = parsePosition();
        size_t after = size_t(cur - sourceBegin());
        if (line.empty()) continue;
        if (startsWith(line, ".globl")) {
            closeRegion(lineStart);
            continue;
        }
        if (line[0] == '_') {
            size_t colon = line.find(':');
            if (colon == std::string::npos) {
                traceLog << "Error kernel name...\n";
                return -1;
            }
            closeRegion(lineStart);
            if (!kernelNames_.empty()) {
                kernelLabels_.push_back(labelsRunning.empty() ? std::vector<int32_t>{-1} : labelsRunning);
                labelsRunning.clear();
            }
            kernelNames_.push_back(line.substr(1, colon - 1));
            regions_.push_back(KernelRegion{after, 0, 0, 0});
            regionStart = after;
            open = Open::Code;
            instrCounter = 0;
            combinedLines = 0;
            inCode = true;
            continue;
        }
        if (startsWith(line, ".section")) {
            instrCounter = 0;
            combinedLines = 0;
            inCode = false;
            if (contains(line, ".opencl_driver_data")) {
                if (!regions_.empty()) {
                    if (open == Open::Code) regions_.back().codeLength = lineStart - regionStart;
                    regions_.back().ddStart = after;
                    regionStart = after;
                    open = Open::Driver;
                }
            } else if (contains(line, ".rodata") || contains(line, ".data") || contains(line, ".bss") ||
                       contains(line, ".comm")) {
                closeRegion(lineStart);
                ParserGlobalData(after, size - std::min(after, size));
                cur = sourceEnd();
                break;
            }
        } else if (inCode) {
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                labelPositions().clear();
                if (read_label(line, colon) < 0) {
                    traceLog << "Read Label Failed...\n";
                    return -1;
                }
                labelsRunning.push_back(labelPositions().back());
            } else if (contains(line, "+")) {
                ++combinedLines;
            } else {
                ++instrCounter;
            }
        }
        if (contains(line, "thread_mode:")) {
            std::string v = line.size() > 12 ? line.substr(12) : std::string();
            size_t simd = v.find("SIMD");
            if (simd != std::string::npos) v = v.substr(simd + 4);
            simdList_.push_back(leadingInteger(v));
        }
        if (contains(line, "eu_asm:") && contains(line, "ON")) euAsm = 1;
    }
    closeRegion(size);

    result.set_kernel_number(uint32_t(kernelNames_.size()));
    if (!kernelNames_.empty())
        kernelLabels_.push_back(labelsRunning.empty() ? std::vector<int32_t>{-1} : labelsRunning);
    traceLog.clear();
    int translation = 1;
    for (size_t j = 0; j < kernelNames_.size(); ++j) {
        clearKernel();
        separateMode = false;
        simdWidth = j < simdList_.size() ? uint64_t(simdList_[j]) : 32;
        labelPositions() = kernelLabels_[j];
        CCLkernelresult_VNT& kr = result.kernels[j];
        kr.name = kernelNames_[j];
        traceLog << "\n\nkernel " << uint32_t(j) << ": " << kr.name;
        const KernelRegion& r = regions_[j];
        ParseOclDriver(r.ddStart, r.ddLength, uint32_t(j));
        translation = ParseInstruction(r.codeStart, r.codeLength);
        if (kr.get_queueNum() != 0) {
            kr.movimm.clear();
            for (int32_t p : queuePatchPositions) {
                // A MOVIMM combined before the kernel's first word has no word
                // of its own to patch; the binary must not patch word 0 for it.
                if (p < 0) {
                    traceLog << "##Err_Log: MOVIMM patch position " << p << " lies before the kernel's first word.\n";
                    print_err(4);
                    continue;
                }
                kr.movimm.push_back(uint32_t(p));
            }
            queuePatchPositions.clear();
        }
        words.push_back(UINT128{~uint64_t(0), ~uint64_t(0)});
        texts.push_back("====asm end====");
        combinedCount = 0;
        traceLog << "\n\nThe binary code of kernel " << uint32_t(j) << " are:\n";
        size_t count = 0;
        for (const UINT128& w : words) count += w.empty() ? 0 : 1;
        kr.SetBinaryCodeSize(count);
        size_t m = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const UINT128& w = words[i];
            if (w.empty()) {
                traceLog << texts[i];
                continue;
            }
            kr.code[2 * m] = w.low;
            kr.code[2 * m + 1] = w.high;
            traceLog << "\n" << std::to_string(m) << ":\t\t" << w.high << ", " << w.low << "\t\t" << texts[i];
            ++m;
        }
    }
    return translation;
}

int CASMCL::WriteBin(void** binary, const __CLC_BinaryFlagRec& flags) {
    if (result.generate_ABI(traceLog, binary, flags) != 1) {
        *binary = nullptr;
        traceLog << "Fail Error\n";
        print_err(4);
        return -1;
    }
    return 1;
}

int CASMCL::WriteLog(char** log) {
    if (!log) return -1;
    const std::string& t = traceLog.str();
    char* block = static_cast<char*>(std::malloc(t.size() + 1));
    if (!block) return -1;
    std::memcpy(block, t.data(), t.size());
    block[t.size()] = '\0';
    *log = block;
    return 0;
}

// "trans.log" is rewritten only when it already exists as a regular file in the
// working directory: it is never created, and a link there is not followed.
void CASMCL::PrintLogInfo(const char* path) {
    int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0) {
        const std::string& t = traceLog.str();
        size_t done = 0;
        while (done < t.size()) {
            ssize_t n = ::write(fd, t.data() + done, t.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    ::close(fd);
}

}  // namespace oclasm
