// Matching the built per-application data against the running executable and
// filling the patch record the server keeps.
#include <cstring>
#include <cwchar>

#include "core/services/apm_data.h"
#include "core/services/os.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Longest path a relative-file condition can test: the existence check
// converts it into 512 bytes of UTF-8.
constexpr size_t kPathChars = 512;

bool conditionHolds(const APM_PATCH_HEADER* patch, const ApmDataView& view, const ApmDataCondition& c) {
    const wchar_t* text = view.text(c.texts);
    if (!text) return false;
    switch (c.type) {
    case APM_COND_EXECUTABLE_PATH: return apmiMatchExecutablePath(patch, text) != 0;
    case APM_COND_RELATIVE_FILE: return apmiMatchRelativeFile(patch, text) != 0;
    default: return false;
    }
}

// One of the entry's groups has all its conditions true; a group without
// conditions holds at once.
bool entryMatches(const APM_PATCH_HEADER* patch, const ApmDataView& view, const ApmDataEntry& e, bool& damaged) {
    const ApmDataGroup* groups = view.at<ApmDataGroup>(e.groups, e.groupCount);
    if (!groups) return !(damaged = true);
    for (uint32_t g = 0; g < e.groupCount; ++g) {
        const ApmDataCondition* conds = view.at<ApmDataCondition>(groups[g].conditions, groups[g].conditionCount);
        if (groups[g].conditionCount && !conds) return !(damaged = true);
        bool all = true;
        for (uint32_t c = 0; all && c < groups[g].conditionCount; ++c) all = conditionHolds(patch, view, conds[c]);
        if (all) return true;
    }
    return false;
}

// Fixed part of the patch record in front of the executable texts; the
// texts osInitPatch adds behind it (at most 2,052 bytes) must not wrap the size.
bool fixedPatchSize(const ApmDataView& view, uint32_t& size) {
    if (!view.valid() || view.head().settingsSize % 4 != 0 ||
        view.head().settingsSize > UINT32_MAX - APM_PATCH_SETTINGS_OFFSET - 4096)
        return false;
    size = APM_PATCH_SETTINGS_OFFSET + view.head().settingsSize;
    return true;
}

}  // namespace

extern "C" {

int apmiMatchExecutablePath(const APM_PATCH_HEADER* patch, const wchar_t* text) {
    if (!patch || !text) return 0;
    const wchar_t* base = patch->baseName ? patch->baseName : L"";
    const size_t lt = std::wcslen(text);
    const size_t lb = std::wcslen(base);
    if (lt <= lb) return std::wcscmp(text, base) == 0;
    // The text names folders in front of the file name: they must be the
    // last folders of the executable's path, whole ones ("bin/app" does not
    // match an app in "sbin").
    const size_t folderPart = lt - lb;
    if (!isSeparator(text[folderPart - 1]) || !patch->folder) return 0;
    const wchar_t* folder = patch->folder;
    const size_t lf = std::wcslen(folder);
    if (lf < folderPart) return 0;
    const wchar_t* tail = folder + (lf - folderPart);
    const bool wholeFolders = tail == folder || isSeparator(text[0]) || isSeparator(tail[-1]);
    return wholeFolders && std::wmemcmp(text, tail, folderPart) == 0 && std::wcscmp(text + folderPart, base) == 0;
}

int apmiMatchRelativeFile(const APM_PATCH_HEADER* patch, const wchar_t* text) {
    if (!patch || !text || !patch->folder) return 0;
    size_t up = 0;
    while (text[0] == L'.' && text[1] == L'.' && isSeparator(text[2])) {
        text += 3;
        ++up;
    }
    // Keep the folder up to the separator that closes the folder 'up' levels
    // above the executable's.
    const wchar_t* folder = patch->folder;
    size_t keep = std::wcslen(folder);
    size_t seen = 0;
    while (keep > 0 && seen < up + 1) {
        if (isSeparator(folder[keep - 1])) ++seen;
        if (seen < up + 1) --keep;
    }
    if (seen < up + 1) return 0;
    const size_t rest = std::wcslen(text);
    if (keep + rest >= kPathChars) return 0;
    wchar_t path[kPathChars];
    std::wmemcpy(path, folder, keep);
    std::wmemcpy(path + keep, text, rest + 1);
    uint32_t exists = 0;
    osCheckFileExistence(path, &exists);
    return exists != 0;
}

uint32_t apmCalcPatchSize(const void* data, void*) {
    uint32_t size;
    if (!fixedPatchSize(ApmDataView(data), size)) return 0;
    return osInitPatch(nullptr, nullptr, &size) == OS_OK ? size : 0;
}

uint32_t apmLoadPatch(const void* data, APM_PATCH_HEADER* patch, void*) {
    const ApmDataView view(data);
    uint32_t size;
    if (!patch || !fixedPatchSize(view, size)) return CORE_ERR_FAILED;
    const uint32_t status = osInitPatch(patch, nullptr, &size);
    if (status != OS_OK) return status;
    const ApmDataHead& head = view.head();
    patch->size = size;
    patch->format = head.format;
    patch->settingsSize = head.settingsSize;

    const ApmDataEntry* entries = view.at<ApmDataEntry>(head.entries, head.entryCount);
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        const ApmDataEntry& e = entries[i];
        if (e.groupCount == 0) continue;
        bool damaged = false;
        const bool matched = entryMatches(patch, view, e, damaged);
        if (damaged) return CORE_ERR_FAILED;
        if (!matched) continue;
        if (e.settings) {
            const uint8_t* settings = view.at<uint8_t>(e.settings, head.settingsSize);
            if (!settings) return CORE_ERR_FAILED;
            std::memcpy(apmPatchSettings(patch), settings, head.settingsSize);
        }
        patch->recordNumber = e.recordNumber;
        break;
    }
    return CORE_OK;
}

}  // extern "C"
