// The 3D user settings: built-in defaults, the packed form a user-settings
// file carries, and their installation into the server.
#include "core/services/apm_user_setting.h"

#include <array>

#include "core/services/reg_registry.h"

namespace {

constexpr UTIL_CFG3D_SETTING kDefaults = {{UTIL_VSYNC_APP, 1, 1, 1, 2, 2, 3, 3}};
constexpr std::array<uint32_t, 8> kSettingIds = {0, 1, 2, 3, 7, 10, 11, 13};
constexpr wchar_t kUserSettingsFile[] = L"VYUserApp.cfg";

// Where each word sits in bytes 4-6 of a packed record (read as one
// little-endian 24-bit field) and what its codes stand for; a code past
// the listed values has no meaning and leaves the word alone.
struct PackedField {
    uint32_t shift;
    uint32_t width;
    uint32_t valueCount;
    std::array<uint32_t, 8> values;
};
constexpr std::array<PackedField, 8> kPackedFields = {{
    {1, 2, 4, {0, 1, 3, 2}},  // vertical-sync mode
    {3, 2, 4, {0, 1, 3, 2}},
    {5, 3, 7, {0, 1, 3, 4, 5, 6, 7}},
    {8, 3, 7, {0, 1, 3, 4, 5, 6, 7}},
    {11, 2, 3, {0, 3, 2}},
    {13, 2, 3, {0, 3, 2}},
    {15, 2, 3, {0, 3, 2}},  // bit 7 of byte 5 and bit 0 of byte 6
    {17, 3, 6, {0, 3, 9, 10, 11, 12}},
}};

// The vertical-sync words for a mode; false for a mode that sets none.
bool vsyncWordFor(uint32_t mode, uint32_t& word) {
    switch (mode) {
    case UTIL_VSYNC_ON: word = 1; return true;
    case UTIL_VSYNC_OFF: word = 0; return true;
    case UTIL_VSYNC_APP: word = UTIL_VSYNC_WORD_APP; return true;
    default: return false;
    }
}

}  // namespace

extern "C" {

const UTIL_CFG3D_SETTING* Cfg3DDefaultSetting(void) { return &kDefaults; }

uint32_t Cfg3DGetConst(const wchar_t** fileName, ACMARG_LOADDATA* loadData) {
    if (fileName) *fileName = kUserSettingsFile;
    if (loadData) {
        loadData->count = uint32_t(kSettingIds.size());
        loadData->settingIds = kSettingIds.data();
        loadData->defaults = &kDefaults;
        loadData->version = CFG3D_LOADDATA_VERSION;
        loadData->checkEnabled = Cfg3DCheckEnabled;
        loadData->decodeSetting = Cfg3DDecodeSetting;
    }
    return 0;
}

uint32_t Cfg3DCheckEnabled(const uint8_t* packed) { return packed ? packed[4] & 1u : 0; }

uint32_t Cfg3DDecodeSetting(const uint8_t* packed, UTIL_CFG3D_SETTING* out) {
    if (!out) return 1;
    if (!packed) {
        *out = UTIL_CFG3D_SETTING{};
        return 0;
    }
    const uint32_t bits = uint32_t(packed[4]) | uint32_t(packed[5]) << 8 | uint32_t(packed[6]) << 16;
    for (size_t i = 0; i < kPackedFields.size(); ++i) {
        const PackedField& f = kPackedFields[i];
        const uint32_t code = (bits >> f.shift) & ((1u << f.width) - 1);
        if (code < f.valueCount) out->words[i] = f.values[code];
    }
    return 0;
}

void apmLoadUserAppSetting(UTIL_CFG3D_SETTING* setting, uint32_t* vsyncWords, bool glClient,
                           const UTIL_CFG3D_SETTING* settings) {
    *setting = kDefaults;
    if (!settings) return;
    *setting = *settings;

    // The settings file can force vertical sync either way for every
    // application; the environment has no say here.
    const char* key = glClient ? "QVDW_OGL_VSYNC" : "QVDW_ForceVSyncOn";
    uint32_t forced = 0;
    if (osRegistryQuery(nullptr, 0, key, &forced, sizeof forced) == 0)
        setting->words[0] = forced == 0 ? UTIL_VSYNC_OFF : UTIL_VSYNC_ON;

    uint32_t word;
    if (vsyncWordFor(setting->words[0], word)) vsyncWords[0] = vsyncWords[1] = word;
}

}  // extern "C"
