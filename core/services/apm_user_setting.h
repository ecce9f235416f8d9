// The 3D user settings a client may hand to the server: eight words, the
// first of which is the vertical-sync mode. The server keeps a copy and
// derives its two vertical-sync words from it and from one settings key.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

// Vertical-sync modes of word 0.
enum : uint32_t {
    UTIL_VSYNC_APP = 1,  // left to the application
    UTIL_VSYNC_ON = 2,
    UTIL_VSYNC_OFF = 3,
};

// What a vertical-sync word of the server says for UTIL_VSYNC_APP.
constexpr uint32_t UTIL_VSYNC_WORD_APP = 0x80000000u;

struct UTIL_CFG3D_SETTING {
    uint32_t words[8];  // words[0]: vertical-sync mode
};
static_assert(sizeof(UTIL_CFG3D_SETTING) == 32);

// Bytes 4-6 of a packed user-settings record carry the eight settings;
// bit 0 of byte 4 says whether the record is enabled.
typedef uint32_t (*CFG3D_CHECK_ENABLED)(const uint8_t* packed);
typedef uint32_t (*CFG3D_DECODE_SETTING)(const uint8_t* packed, UTIL_CFG3D_SETTING* out);

// What a loader of user-settings files needs to know about the 3D settings.
struct ACMARG_LOADDATA {
    uint32_t count;              // settings words: 8
    const uint32_t* settingIds;  // {0, 1, 2, 3, 7, 10, 11, 13}
    const UTIL_CFG3D_SETTING* defaults;
    void* reserved[2];  // not set
    uint32_t version;   // 0x00010100
    CFG3D_CHECK_ENABLED checkEnabled;
    CFG3D_DECODE_SETTING decodeSetting;
};

constexpr uint32_t CFG3D_LOADDATA_VERSION = 0x00010100u;

extern "C" {

// The built-in defaults {1, 1, 1, 1, 2, 2, 3, 3}.
const UTIL_CFG3D_SETTING* Cfg3DDefaultSetting(void);
// Stores a pointer to the wide name "VYUserApp.cfg" and fills the load
// data; either output may be null. Returns 0.
uint32_t Cfg3DGetConst(const wchar_t** fileName, ACMARG_LOADDATA* loadData);
// Bit 0 of the packed record's byte 4; 0 for null.
uint32_t Cfg3DCheckEnabled(const uint8_t* packed);
// Decodes bytes 4-6 into out (a code without a value leaves its word); a
// null record clears all eight words. Returns 0 (1 for a null out).
uint32_t Cfg3DDecodeSetting(const uint8_t* packed, UTIL_CFG3D_SETTING* out);
// Installs the defaults, then the client's settings (may be null), into a
// setting record and derives its two vertical-sync words; GL clients take
// their forced sync from the GL key.
void apmLoadUserAppSetting(UTIL_CFG3D_SETTING* setting, uint32_t* vsyncWords, bool glClient,
                           const UTIL_CFG3D_SETTING* settings);

}  // extern "C"
