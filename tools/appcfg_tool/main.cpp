// appcfg_tool: writes a per-application configuration file from a text
// description.
//
//   appcfg_tool [--key <64 hex characters>] <description> <output file>
//
// Without --key the file is enciphered with the driver's own key; a driver
// whose settings file names another key ("QVSZ_AppCfgKey") needs that one.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/services/apm_patch.h"
#include "tools/appcfg_tool/appcfg_writer.h"

namespace {

int usage() {
    std::fputs("usage: appcfg_tool [--key <64 hex characters>] <description> <output file>\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    appcfg::Key key;
    std::copy(APM_DEFAULT_KEY.begin(), APM_DEFAULT_KEY.end(), key.begin());
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--key") == 0) {
        if (!appcfg::parseKey(argv[arg + 1], key)) {
            std::fputs("appcfg_tool: the key must be 64 hexadecimal characters\n", stderr);
            return 2;
        }
        arg += 2;
    }
    if (argc - arg != 2) return usage();

    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "appcfg_tool: cannot read %s\n", argv[arg]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    appcfg::File file;
    std::string error;
    if (!appcfg::parseDescription(text.str(), file, error)) {
        std::fprintf(stderr, "appcfg_tool: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    try {
        const std::vector<uint8_t> image = appcfg::write(file, key);
        std::ofstream out(argv[arg + 1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out) {
            std::fprintf(stderr, "appcfg_tool: cannot write %s\n", argv[arg + 1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appcfg_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
