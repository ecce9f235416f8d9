// Deciphering and checking a per-application file. The file is read before
// the option block exists, so its key is read straight from the settings
// file; without a line there the driver's own key is used.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "core/services/apm_patch.h"
#include "core/services/os.h"
#include "core/services/reg_registry.h"
#include "core/services/utl_crc32.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The key in force: the setting's 64 hexadecimal characters, else the
// driver's own key. A setting that is present but malformed is an error: a
// silently substituted key would only show up later as a "damaged" file.
bool fileKey(uint8_t (&key)[APM_KEY_BYTES]) {
    char text[REG_VALUE_BUFFER] = {};
    if (!osiReadRegistry(APM_KEY_SETTING, text, sizeof text)) {
        std::memcpy(key, APM_DEFAULT_KEY.data(), APM_KEY_BYTES);
        return true;
    }
    text[sizeof text - 1] = '\0';
    bool ok = std::strlen(text) == 2 * APM_KEY_BYTES;
    for (uint32_t i = 0; ok && i < APM_KEY_BYTES; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        key[i] = uint8_t(ok ? hi << 4 | lo : 0);
    }
    OPENSSL_cleanse(text, sizeof text);
    if (!ok) {
        OPENSSL_cleanse(key, APM_KEY_BYTES);
        OS_PRINT(1, "APM: %s is not %u hexadecimal characters\n", APM_KEY_SETTING, 2 * APM_KEY_BYTES);
    }
    return ok;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-256 in ECB mode, in place, whole blocks, no padding.
bool decipher(uint8_t* data, uint32_t length, const uint8_t* key) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) != 1) return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int out = 0;
    int tail = 0;
    return EVP_DecryptUpdate(ctx.get(), data, &out, data, int(length)) == 1 && uint32_t(out) == length &&
           EVP_DecryptFinal_ex(ctx.get(), data + out, &tail) == 1 && tail == 0;
}

uint32_t word(const uint8_t* image, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, image + offset, sizeof w);
    return w;
}

}  // namespace

extern "C" {

uint32_t apmProcessFileData(void* image, uint32_t length) {
    auto* bytes = static_cast<uint8_t*>(image);
    if (!bytes || length < APM_FILE_OFF_ENTRIES || length % APM_FILE_BLOCK != 0 || length > INT32_MAX)
        return CORE_ERR_FAILED;
    uint8_t key[APM_KEY_BYTES];
    if (!fileKey(key)) return CORE_ERR_FAILED;
    const bool deciphered = decipher(bytes, length, key);
    OPENSSL_cleanse(key, sizeof key);
    if (!deciphered) return CORE_ERR_FAILED;

    const uint32_t n = word(bytes, APM_FILE_OFF_LENGTH);
    const uint64_t stored = (uint64_t(n) + APM_FILE_BLOCK - 1) / APM_FILE_BLOCK * APM_FILE_BLOCK;
    if (stored != length || n < APM_FILE_OFF_ENTRIES) return CORE_ERR_FAILED;
    if (word(bytes, APM_FILE_OFF_MAGIC) != APM_FILE_MAGIC || word(bytes, APM_FILE_OFF_VERSION) != APM_FILE_VERSION)
        return CORE_ERR_FAILED;
    if (utlGetCRC32(bytes, n) != 0) return CORE_ERR_FAILED;
    // The walkers behind it trust the data length only after this walk has
    // found every offset and count inside it.
    return apmiBuildData(nullptr, bytes) != 0 ? CORE_OK : CORE_ERR_FAILED;
}

}  // extern "C"
