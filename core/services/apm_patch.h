// Per-application configuration: the enciphered file shipped with the driver
// ("TOVIM40App.cfg" for vendor V2 adapters, else "QVVNApp.cfg"), the data
// built from it and the patch record the server keeps for the running
// executable.
//
// Road at server creation:
//   osReadConfigFile -> apmProcessFileData (decipher in place, check)
//   -> apmCalcDataSize -> allocate -> apmLoadData (build) -> free the image
//   -> apmCalcPatchSize -> allocate -> apmLoadPatch (match) -> free the data.
//
// The file, deciphered (little-endian u32 at byte offsets):
//    0 "VYGC"   4 version 0x00010000   8 data length n   12 free for the writer
//   16 format  20 settings block size S   24 entry count E   28 entries
// Entry: record number, first name offset, second name offset, settings
// block offset (0 = none for each), group count G, then G groups of
// {condition count K, K x {type, data offset, text list offset}}. Offsets
// count from the start of the file; texts are 32-bit characters ending in 0.
// The CRC-32 of the first n bytes is 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"

// Wide texts of the file and of the patch record are 32-bit characters.
static_assert(sizeof(wchar_t) == 4, "wide texts are 32-bit");

// The patch record. The video decoders read the record number at byte 32,
// and the executable texts are laid out behind the settings block by
// osInitPatch, so the head is fixed.
struct APM_PATCH_HEADER {
    uint32_t size;            // whole record, texts included
    uint32_t format;          // the file's format word
    uint32_t settingsSize;    // S
    const wchar_t* baseName;  // executable's file name, inside this record
    const wchar_t* folder;    // executable's folder with its final '/', inside this record
    uint32_t recordNumber;    // matched entry; 0 when nothing matched
    // S bytes of settings follow at APM_PATCH_SETTINGS_OFFSET.
};
static_assert(offsetof(APM_PATCH_HEADER, size) == 0 && offsetof(APM_PATCH_HEADER, format) == 4 &&
              offsetof(APM_PATCH_HEADER, settingsSize) == 8);
static_assert(offsetof(APM_PATCH_HEADER, baseName) == 16 && offsetof(APM_PATCH_HEADER, folder) == 24);
static_assert(offsetof(APM_PATCH_HEADER, recordNumber) == 32);

constexpr uint32_t APM_PATCH_SETTINGS_OFFSET = 36;
// The empty record a server keeps when there is no per-application file.
constexpr uint32_t APM_PATCH_EMPTY_SIZE = 48;
static_assert(sizeof(APM_PATCH_HEADER) <= APM_PATCH_EMPTY_SIZE);

inline uint8_t* apmPatchSettings(APM_PATCH_HEADER* patch) {
    return reinterpret_cast<uint8_t*>(patch) + APM_PATCH_SETTINGS_OFFSET;
}

// Layout of the deciphered file.
constexpr uint32_t APM_FILE_MAGIC = 0x43475956u;  // "VYGC" in memory order
constexpr uint32_t APM_FILE_VERSION = 0x00010000u;
constexpr uint32_t APM_FILE_BLOCK = 16;  // cipher block
enum : uint32_t {
    APM_FILE_OFF_MAGIC = 0,
    APM_FILE_OFF_VERSION = 4,
    APM_FILE_OFF_LENGTH = 8,
    APM_FILE_OFF_FREE = 12,  // not read; the writer uses it to bring the CRC to 0
    APM_FILE_OFF_FORMAT = 16,
    APM_FILE_OFF_SETTINGS_SIZE = 20,
    APM_FILE_OFF_ENTRY_COUNT = 24,
    APM_FILE_OFF_ENTRIES = 28,
};

// Condition types.
enum : uint32_t {
    APM_COND_EXECUTABLE_PATH = 0,  // the executable path ends with the text
    APM_COND_RELATIVE_FILE = 1,    // the text names a file, relative to the executable's folder, that exists
    APM_COND_TYPE_COUNT = 2,
};

// The setting that holds the files' key (64 hexadecimal characters); its
// default is the driver's own key.
constexpr char APM_KEY_SETTING[] = "QVSZ_AppCfgKey";
constexpr uint32_t APM_KEY_BYTES = 32;
// The driver's own key (AES-256), in force unless the setting names another.
constexpr std::array<uint8_t, APM_KEY_BYTES> APM_DEFAULT_KEY = {
    0xfa, 0x48, 0x89, 0x86, 0x7a, 0x56, 0xf7, 0x8b, 0xa9, 0x1b, 0x6a, 0x89, 0xc4, 0x58, 0xd3, 0xa2,
    0x29, 0xfa, 0x94, 0x9c, 0x0b, 0x3f, 0x6a, 0xa8, 0x8a, 0x92, 0x6b, 0x9b, 0xb1, 0x58, 0xd3, 0x79,
};

extern "C" {

// Deciphers the file image in place and checks length, magic, version, CRC
// and that every offset and count stays inside the data: 0, or
// CORE_ERR_FAILED (also when the key setting is malformed).
uint32_t apmProcessFileData(void* image, uint32_t length);
// Bytes of built data for a checked image; 0 for a damaged one.
uint32_t apmCalcDataSize(const void* image);
// Builds the data into dest (size bytes): 0 when the built size is size and
// no entry repeats an earlier entry's conditions, else CORE_ERR_FAILED. With
// a repeated entry the data is still built and usable.
uint32_t apmLoadData(void* dest, uint32_t size, const void* image);
// Worker of the two above: builds into dest (null: only the size) and
// returns the built size; 0 for a damaged image or, when building, a
// repeated entry. dest must hold apmiBuildData(nullptr, image) bytes.
uint32_t apmiBuildData(void* dest, const void* image);
// Size of the patch record for this process: 36 + S + room for the
// executable's folder and base name; 0 for damaged data.
uint32_t apmCalcPatchSize(const void* data, void* ignored);
// Fills the patch record (apmCalcPatchSize bytes) with the first entry that
// matches the running executable; the status of osInitPatch, or
// CORE_ERR_FAILED for damaged data.
uint32_t apmLoadPatch(const void* data, APM_PATCH_HEADER* patch, void* ignored);

// The two match conditions, against the executable of the patch record.
int apmiMatchExecutablePath(const APM_PATCH_HEADER* patch, const wchar_t* text);
int apmiMatchRelativeFile(const APM_PATCH_HEADER* patch, const wchar_t* text);

}  // extern "C"
