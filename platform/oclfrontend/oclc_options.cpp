#include "platform/oclfrontend/oclc_options.h"

#include <cstring>

namespace oclfe {

namespace {

// The driver's own options, appended to every option text it hands over.
constexpr const char* kDriverOptions[] = {
    "-funsafe-enable-continue-mode",
    "-funsafe-enable-ppmode-kickoff",
    "-funsafe-enable-constant-memory-opt",
    "-funsafe-enable-buffer-sample-opt",
    "-force-initialization-for-HW-match",
    "-force-flat-pattern-kickoff-mode",
    "-DGLOBAL_16BITS",
    "-funsafe-disable-1dgid-address-pattern-opt",
    "-tiled-pattern-kickoff-mode",
    "-force-svm-pointer",
    "-force-generic-address",
    "-force-disable-l2",
};
constexpr char kCrfOption[] = "-max-crf-number=";
// The driver's "-D sin=native_sin -D cos=native_cos" pair.
constexpr const char* kDriverDefines[] = {"sin=native_sin", "cos=native_cos"};

// The standard OpenCL C options a compile passes on to clang.
constexpr const char* kCompileFlags[] = {
    "-cl-single-precision-constant",
    "-cl-denorms-are-zero",
    "-cl-fp32-correctly-rounded-divide-sqrt",
    "-cl-opt-disable",
    "-cl-mad-enable",
    "-cl-no-signed-zeros",
    "-cl-unsafe-math-optimizations",
    "-cl-finite-math-only",
    "-cl-fast-relaxed-math",
    "-cl-kernel-arg-info",
    "-cl-uniform-work-group-size",
    "-cl-strict-aliasing",
    "-w",
    "-Werror",
};
// The standard link options; they describe the linked program and reach no tool.
constexpr const char* kLinkFlags[] = {
    "-create-library",       "-enable-link-options",          "-cl-denorms-are-zero",
    "-cl-no-signed-zeros",   "-cl-unsafe-math-optimizations", "-cl-finite-math-only",
    "-cl-fast-relaxed-math", "-cl-no-subgroup-ifp",
};
constexpr const char* kStandards[] = {"CL1.0", "CL1.1", "CL1.2", "CL2.0", "CL3.0"};

template <size_t N>
bool listed(const char* const (&list)[N], const std::string& word) {
    for (const char* l : list)
        if (word == l) return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits at blanks; a double-quoted stretch keeps its blanks and loses its quotes.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string cur;
    bool inWord = false, quoted = false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && isBlank(c)) {
            if (inWord) out.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur.push_back(c);
            inWord = true;
        }
    }
    if (inWord) out.push_back(cur);
    return out;
}

}  // namespace

bool filterOptions(const char* text, Mode mode, FilteredOptions& out) {
    std::vector<std::string> w = words(text);
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string& o = w[i];
        if (listed(kDriverOptions, o) || o.compare(0, std::strlen(kCrfOption), kCrfOption) == 0) {
            out.dropped.push_back(o);
            continue;
        }
        if (o == "-D" && i + 1 < w.size() && listed(kDriverDefines, w[i + 1])) {
            out.dropped.push_back(o + " " + w[i + 1]);
            ++i;
            continue;
        }
        if (mode == Mode::Link) {
            if (!listed(kLinkFlags, o)) {
                out.refused = o;
                return false;
            }
            if (o == "-create-library") out.createLibrary = true;
            if (o == "-cl-denorms-are-zero") out.denormsAreZero = true;
            continue;
        }
        if (o == "-D" || o == "-U" || o == "-I") {
            if (i + 1 >= w.size() || w[i + 1].empty()) {
                out.refused = o;
                return false;
            }
            out.clangArgs.push_back(o + w[++i]);
            continue;
        }
        if ((o.compare(0, 2, "-D") == 0 || o.compare(0, 2, "-U") == 0 || o.compare(0, 2, "-I") == 0) && o.size() > 2) {
            out.clangArgs.push_back(o);
            continue;
        }
        if (o.compare(0, 8, "-cl-std=") == 0) {
            if (!listed(kStandards, o.substr(8))) {
                out.refused = o;
                return false;
            }
            out.clStd = o;
            continue;
        }
        if (!listed(kCompileFlags, o)) {
            out.refused = o;
            return false;
        }
        if (o == "-cl-uniform-work-group-size") out.uniformWorkGroupSize = true;
        if (o == "-cl-denorms-are-zero") out.denormsAreZero = true;
        if (o != "-cl-kernel-arg-info") out.clangArgs.push_back(o);
    }
    return true;
}

}  // namespace oclfe
