// The emulated registry over "/etc/X11/reg_option.conf" and the environment.
#include "core/services/reg_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/services/os.h"

namespace {

FILE* fileOf(REG_HKEY key) { return reinterpret_cast<FILE*>(key); }

// The settings line as the scan sees it once blanks, tabs and line ends are
// gone: the text after the first comma is the type, after the second the value.
struct ParsedLine {
    char type[REG_TYPE_MAX];
    char value[REG_VALUE_MAX];
};

bool parseLine(const char* line, ParsedLine* out) {
    uint32_t field = 0;  // 0 key, 1 type, 2 value
    uint32_t typeLen = 0;
    uint32_t valueLen = 0;
    for (const char* p = line; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == ',') {
            if (++field > 2) return false;
            continue;
        }
        if (field == 1) {
            if (typeLen + 1 >= REG_TYPE_MAX) return false;
            out->type[typeLen++] = c;
        } else if (field == 2) {
            if (valueLen + 1 >= REG_VALUE_MAX) return false;
            out->value[valueLen++] = c;
        }
    }
    out->type[typeLen] = '\0';
    out->value[valueLen] = '\0';
    return true;
}

bool isStringKey(const char* name) { return std::strncmp(name, "QVSZ_", 5) == 0; }

// An environment override of a number: decimal digits, blanks around them
// allowed, at most 4294967295. Letters, a sign or a longer number are
// refused: read as numbers they would turn a typing slip into 0 or a huge
// value ("-7" a thread limit of 0xFFFFFFF9), so the option keeps what its
// default and the settings file gave it.
bool environmentNumber(const char* text, uint32_t* out) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return false;
    *out = uint32_t(value);
    return true;
}

// Each refused override is said once per process, though every server
// creation reads the options again: the "key=value" texts said so far,
// under a lock.
std::mutex g_reportedLock;
std::vector<std::string>& reportedSettings() {
    static std::vector<std::string> said;
    return said;
}

void reportEnvironmentValue(const char* name, const char* text, uint32_t kept) {
    try {
        const std::lock_guard<std::mutex> lock(g_reportedLock);
        std::vector<std::string>& said = reportedSettings();
        const std::string setting = std::string(name) + "=" + text;
        if (std::find(said.begin(), said.end(), setting) != said.end()) return;
        said.push_back(setting);
    } catch (...) {
        // Without memory to remember it, the message goes out again.
    }
    osDebugPrint("QV WARNING:%s=\"%.32s\" in the environment is not a number from 0 to 4294967295; %s keeps %u\n", name,
                 text, name, kept);
}

// The settings file a RegQueryRun holds open on this thread (null while none
// runs, or when the file cannot be opened).
thread_local bool t_runActive = false;
thread_local REG_HKEY t_runKey = nullptr;

}  // namespace

RegQueryRun::RegQueryRun() : outer_(!t_runActive) {
    if (!outer_) return;
    char path[REG_DEVNODE_PATH_MIN];
    osiFindDevnodeKey(path, nullptr);
    t_runKey = nullptr;
    RegOpenKey(nullptr, path, &t_runKey);
    t_runActive = true;
}

RegQueryRun::~RegQueryRun() {
    if (!outer_) return;
    RegCloseKey(t_runKey);
    t_runKey = nullptr;
    t_runActive = false;
}

extern "C" {

uint32_t RegOpenKey(void* /*root*/, const char* path, REG_HKEY* key) {
    if (key == nullptr) return REG_ERR_INVALID_PARAMETER;
    FILE* f = path != nullptr ? std::fopen(path, "r") : nullptr;
    *key = reinterpret_cast<REG_HKEY>(f);
    return f != nullptr ? REG_OK : REG_ERR_CANT_OPEN;
}

uint32_t RegOpenKeyEx(void* /*root*/, const char* /*path*/, uint32_t /*options*/, uint32_t /*access*/, REG_HKEY* key) {
    if (key != nullptr) *key = nullptr;
    return REG_ERR_CANT_OPEN;
}

uint32_t RegCloseKey(REG_HKEY key) {
    if (key != nullptr) std::fclose(fileOf(key));
    return REG_OK;
}

uint32_t RegQueryValueEx(REG_HKEY key, const char* name, uint32_t* /*reserved*/, uint32_t* type, void* data,
                         uint32_t* size) {
    if (key == nullptr) return REG_ERR_NULL_KEY;
    return reg_query_value_ex_helper(key, name, type, data, size);
}

uint32_t reg_query_value_ex_helper(REG_HKEY file, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (file == nullptr || name == nullptr || (data != nullptr && size == nullptr)) return REG_ERR_INVALID_PARAMETER;
    FILE* f = fileOf(file);
    std::rewind(f);

    char line[REG_LINE_BUFFER];
    for (;;) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, sizeof line, f) == nullptr) return REG_ERR_NOT_FOUND;
        if (std::strchr(line, '#') != nullptr || std::strstr(line, name) == nullptr) continue;

        // The first line naming the key decides, valid or not.
        ParsedLine parsed;
        if (!parseLine(line, &parsed)) return REG_ERR_BAD_LINE;

        uint32_t valueType;
        uint32_t valueSize;
        uint32_t number = 0;
        if (std::strcmp(parsed.type, "REG_DWORD") == 0) {
            // Base 10 only, kept as 32 bits: "0x10" reads 0, "-1" 0xFFFFFFFF.
            number = static_cast<uint32_t>(std::strtol(parsed.value, nullptr, 10));
            valueType = REG_TYPE_DWORD;
            valueSize = sizeof number;
        } else if (std::strcmp(parsed.type, "REG_SZ") == 0) {
            valueType = REG_TYPE_SZ;
            valueSize = static_cast<uint32_t>(std::strlen(parsed.value)) + 1;
        } else {
            return REG_ERR_BAD_LINE;
        }

        const uint32_t capacity = size != nullptr ? *size : 0;
        if (type != nullptr) *type = valueType;
        if (size != nullptr) *size = valueSize;
        if (data == nullptr) return REG_OK;
        if (capacity < valueSize) return REG_ERR_MORE_DATA;
        std::memcpy(data, valueType == REG_TYPE_DWORD ? static_cast<const void*>(&number) : parsed.value, valueSize);
        return REG_OK;
    }
}

uint32_t RegSetValueEx(REG_HKEY /*key*/, const char* /*name*/, uint32_t /*reserved*/, uint32_t /*type*/,
                       const void* /*data*/, uint32_t /*size*/) {
    return REG_ERR_WRITE_REFUSED;
}

int osiFindDevnodeKey(char* out, void* /*ignored*/) {
    std::memcpy(out, REG_OPTION_FILE, sizeof REG_OPTION_FILE);
    return 1;
}

int osiReadRegistry(const char* name, void* value, uint32_t size) {
    // A property store would take precedence when enabled; this platform has none.
    char enabled[PROPERTY_VALUE_MAX];
    property_get("vy.enabled", enabled, "0");
    (void)enabled;

    REG_HKEY key = t_runKey;
    if (!t_runActive) {
        char path[REG_DEVNODE_PATH_MIN];
        osiFindDevnodeKey(path, nullptr);
        if (RegOpenKey(nullptr, path, &key) != REG_OK) return 0;
    } else if (!key) {
        return 0;  // the file was missing when the run began
    }
    uint32_t type = 0;
    uint32_t got = size;
    const uint32_t status = RegQueryValueEx(key, name, nullptr, &type, value, &got);
    if (!t_runActive) RegCloseKey(key);
    return status == REG_OK && got != 0 ? 1 : 0;
}

uint32_t osiWriteRegistry(const char* name, const void* value, uint32_t size) {
    char path[REG_DEVNODE_PATH_MIN];
    osiFindDevnodeKey(path, nullptr);
    REG_HKEY key = nullptr;
    const uint32_t opened = RegOpenKey(nullptr, path, &key);
    if (opened != REG_OK) return opened;
    const uint32_t status = RegSetValueEx(key, name, 0, REG_TYPE_DWORD, value, size);
    RegCloseKey(key);
    return status;
}

uint32_t osRegistryQuery(void* /*handle*/, uint32_t /*flags*/, const char* name, void* value, uint32_t size) {
    if (name == nullptr || value == nullptr) return 1;
    return osiReadRegistry(name, value, size) ? 0 : 1;
}

uint32_t osRegistryQueryEx(void) { return 1; }

uint32_t osRegistrySet(void* /*handle*/, const OS_REGISTRY_WRITE* request, void* /*ignored*/) {
    if (request == nullptr || request->value == nullptr || request->valueSize == 0) return 1;
    if (request->flags & OS_REGISTRY_WRITE_ALLOWED)
        osiWriteRegistry(request->keyName, request->value, request->valueSize);
    return 0;
}

uint32_t osRegSet(void* handle, uint32_t flags, const char* name, uint32_t size, const void* value) {
    const OS_REGISTRY_WRITE request{flags, name, nullptr, value, size};
    return osRegistrySet(handle, &request, nullptr);
}

void osRegQueryAndSet(void* handle, uint32_t flags, int writeBack, const char* name, void* slot, uint32_t slotSize) {
    if (name == nullptr || slot == nullptr) return;
    const bool found = osRegistryQuery(handle, flags, name, slot, slotSize) == 0;
    if (!found && writeBack) osRegSet(handle, flags, name, slotSize, slot);

    // The environment wins over file and default, but only for numbers: a
    // number stored into a path buffer would leave it without a terminator.
    if (isStringKey(name) || slotSize < sizeof(uint32_t)) return;
    if (const char* env = std::getenv(name)) {
        uint32_t number = 0;
        if (environmentNumber(env, &number)) {
            std::memcpy(slot, &number, sizeof number);
        } else {
            uint32_t kept = 0;
            std::memcpy(&kept, slot, sizeof kept);
            reportEnvironmentValue(name, env, kept);
        }
    }
}

int property_get(const char* /*name*/, char* out, const char* def) {
    if (out == nullptr) return 0;
    const char* text = def != nullptr ? def : "";
    std::strncpy(out, text, PROPERTY_VALUE_MAX - 1);
    out[PROPERTY_VALUE_MAX - 1] = '\0';
    return 0;
}

int property_set(const char* /*name*/, const char* /*value*/) { return 0; }

}  // extern "C"
