// A per-application file as the driver reads it at server creation. The
// input is the deciphered file; the target stores its length in the header,
// brings its CRC to 0 and enciphers it with the driver's own key, so that
// the fuzzer's changes reach the checks and the walkers behind them rather
// than dying in the cipher. Then it runs the server's road: decipher and
// check, size and build the data, size and fill the patch record for this
// process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/services/apm_patch.h"
#include "tools/appcfg_tool/appcfg_writer.h"

namespace {

const appcfg::Key& driverKey() {
    static const appcfg::Key key = [] {
        appcfg::Key k;
        std::copy(APM_DEFAULT_KEY.begin(), APM_DEFAULT_KEY.end(), k.begin());
        return k;
    }();
    return key;
}

// The largest file the target builds: files are a few kilobytes.
constexpr size_t kMaxFile = 1 << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFile) return 0;
    std::vector<uint8_t> image(data, data + size);
    // Whole cipher blocks; the header's length is the input's, unless the
    // input is too short to hold one.
    image.resize((size + APM_FILE_BLOCK - 1) / APM_FILE_BLOCK * APM_FILE_BLOCK, 0);
    if (image.size() >= APM_FILE_OFF_ENTRIES) {
        const uint32_t length = uint32_t(size);
        std::memcpy(image.data() + APM_FILE_OFF_LENGTH, &length, sizeof length);
        appcfg::fixCrc(image);
    }
    if (!appcfg::encipher(image, driverKey())) return 0;

    if (apmProcessFileData(image.empty() ? nullptr : image.data(), uint32_t(image.size())) != CORE_OK) return 0;
    const uint32_t dataSize = apmCalcDataSize(image.data());
    if (dataSize == 0) std::abort();  // checked images always build
    std::vector<uint64_t> built((dataSize + 7) / 8);
    apmLoadData(built.data(), dataSize, image.data());
    const uint32_t patchSize = apmCalcPatchSize(built.data(), nullptr);
    if (patchSize == 0) std::abort();
    // Exactly the size asked for, so that the sanitizer sees a write past it.
    std::vector<uint8_t> patch(patchSize);
    apmLoadPatch(built.data(), reinterpret_cast<APM_PATCH_HEADER*>(patch.data()), nullptr);
    if (reinterpret_cast<APM_PATCH_HEADER*>(patch.data())->size != patchSize) std::abort();
    return 0;
}
