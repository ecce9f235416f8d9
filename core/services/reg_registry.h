// The emulated registry: the driver keeps the shape of a registry interface
// (open key, query value, set value, close key) and answers it from one text
// file, "/etc/X11/reg_option.conf", plus the process environment.
//
// File format, one option a line: key, type, value separated by commas, e.g.
//     QVDW_EnableTBR, REG_DWORD, 1
//     QVSZ_Image_Name, REG_SZ, frame
// Settings files in the field rely on every quirk below, so they stay:
//   - blanks and tabs are dropped anywhere in the line, even inside a string;
//   - a line containing '#' anywhere is ignored as a whole;
//   - lines are read 255 characters at a time: the rest of a longer line is
//     read as a line of its own;
//   - a line belongs to a key when the key occurs anywhere in it, and the
//     first such line wins (a line for QVDW_EnableTBRPerDrawMode placed first
//     also answers QVDW_EnableTBR);
//   - REG_DWORD values are base-10 only ("0x10" reads 0) and kept as 32 bits;
//     REG_SZ values are at most 127 characters;
//   - nothing is ever written back: every write is refused.
//
// Buffers: every function that stores a value takes the capacity of its
// buffer. A number needs 4 bytes, a string up to 128; a value that does not
// fit is reported (REG_ERR_MORE_DATA) and nothing is stored, so a settings
// line of the wrong type can never run past a 32-bit option slot.
#pragma once

#include <cstdint>

// Result codes of the emulated registry (the registry's own numbering).
enum : uint32_t {
    REG_OK = 0,
    REG_ERR_NOT_FOUND = 2,           // no line matches the key
    REG_ERR_INVALID_PARAMETER = 87,  // null key, or a buffer without its size
    REG_ERR_MORE_DATA = 234,         // the value does not fit the caller's buffer
    REG_ERR_BAD_LINE = 1009,         // the matching line is invalid
    REG_ERR_CANT_OPEN = 1011,        // the settings file cannot be opened
    REG_ERR_NULL_KEY = 1012,         // query on a null key handle
    REG_ERR_WRITE_REFUSED = 1013,    // every write
};

// Value types reported by a query.
enum : uint32_t {
    REG_TYPE_SZ = 1,     // text; size = characters + 1
    REG_TYPE_DWORD = 4,  // 32-bit number; size 4
};

// Limits of one settings line.
constexpr uint32_t REG_LINE_BUFFER = 256;  // 255 characters and the terminator
constexpr uint32_t REG_TYPE_MAX = 32;      // a type of this many characters is invalid
constexpr uint32_t REG_VALUE_MAX = 128;    // a value of this many characters is invalid
// A buffer of this size holds any value of the file, string or number.
constexpr uint32_t REG_VALUE_BUFFER = REG_VALUE_MAX;

// The settings file every option is read from.
constexpr char REG_OPTION_FILE[] = "/etc/X11/reg_option.conf";
// Room osiFindDevnodeKey needs for it.
constexpr uint32_t REG_DEVNODE_PATH_MIN = sizeof(REG_OPTION_FILE);
static_assert(REG_DEVNODE_PATH_MIN == 25);

// Output room of property_get.
constexpr uint32_t PROPERTY_VALUE_MAX = 92;

// An open settings file (opaque).
struct REG_KEY;
typedef REG_KEY* REG_HKEY;

// Argument of osRegistrySet.
struct OS_REGISTRY_WRITE {
    uint32_t flags;  // bit 0: the caller allows the write
    const char* keyName;
    void* reserved;
    const void* value;
    uint32_t valueSize;  // bytes
};
constexpr uint32_t OS_REGISTRY_WRITE_ALLOWED = 1;

extern "C" {

// ---- Registry shape over one file.
// Opens path for reading: REG_OK and the handle, or REG_ERR_CANT_OPEN and null.
uint32_t RegOpenKey(void* root, const char* path, REG_HKEY* key);
uint32_t RegOpenKeyEx(void* root, const char* path, uint32_t options, uint32_t access,
                      REG_HKEY* key);  // always REG_ERR_CANT_OPEN
uint32_t RegCloseKey(REG_HKEY key);    // closes a non-null handle; REG_OK
// Looks the key name up in the open file. *size is the capacity of data on
// entry and the value's size on return (also when it did not fit). type and
// size may be null when data is null (only the lookup then).
uint32_t RegQueryValueEx(REG_HKEY key, const char* name, uint32_t* reserved, uint32_t* type, void* data,
                         uint32_t* size);
// The scan behind RegQueryValueEx: rewinds file and walks it from its first line.
uint32_t reg_query_value_ex_helper(REG_HKEY file, const char* name, uint32_t* type, void* data, uint32_t* size);
uint32_t RegSetValueEx(REG_HKEY key, const char* name, uint32_t reserved, uint32_t type, const void* data,
                       uint32_t size);  // always REG_ERR_WRITE_REFUSED

// ---- Reads and writes through the settings file.
// Writes the settings file's path into out (at least REG_DEVNODE_PATH_MIN bytes); 1.
int osiFindDevnodeKey(char* out, void* ignored);
// Reads one value straight from the settings file, without the environment.
// This is also the way to read a setting that must be known before the
// option block exists (the key of the per-application files, "QVSZ_AppCfgKey").
// 1 when found and stored in value (capacity size bytes), else 0. A string
// arrives with its terminator; a number as 4 raw bytes.
int osiReadRegistry(const char* name, void* value, uint32_t size);
// Offers a value to the settings file, which refuses it: nothing changes.
// Returns the registry code of the attempt.
uint32_t osiWriteRegistry(const char* name, const void* value, uint32_t size);
// 0 when found and stored; 1 when not found, or when name or value is null.
uint32_t osRegistryQuery(void* handle, uint32_t flags, const char* name, void* value, uint32_t size);
uint32_t osRegistryQueryEx(void);  // 1
// 1 when the request has no value or size 0; otherwise (bit 0 of its flags
// set) offers it to osiWriteRegistry; 0.
uint32_t osRegistrySet(void* handle, const OS_REGISTRY_WRITE* request, void* ignored);
uint32_t osRegSet(void* handle, uint32_t flags, const char* name, uint32_t size, const void* value);
// Resolves one option into slot (capacity slotSize bytes), where the caller
// has already stored the default: the settings file's value replaces it, and
// for a number an environment variable named exactly like the key replaces
// both (decimal digits up to 4294967295; any other text leaves the value as
// it was, with one "QV WARNING:" line on standard error per key and text). String options (keys
// "QVSZ_...") are taken from the file only. With writeBack set a default that
// the file lacks is offered back, and refused.
void osRegQueryAndSet(void* handle, uint32_t flags, int writeBack, const char* name, void* slot, uint32_t slotSize);

// ---- Property store: not present on this platform, so the settings file
// is always used.
// Copies def (empty when null) into out (PROPERTY_VALUE_MAX bytes); 0.
int property_get(const char* name, char* out, const char* def);
int property_set(const char* name, const char* value);  // 0, stores nothing

}  // extern "C"

// Keeps the settings file open on this thread while it lives, so that a run
// of queries (a server reading all its options) opens and closes the file
// once rather than once per key. Queries answer as without it.
class RegQueryRun {
public:
    RegQueryRun();
    ~RegQueryRun();
    RegQueryRun(const RegQueryRun&) = delete;
    RegQueryRun& operator=(const RegQueryRun&) = delete;

private:
    bool outer_;
};
