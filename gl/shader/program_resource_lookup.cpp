#include "gl/shader/program_resource_lookup.h"

#include <cstdlib>
#include <cstring>

#include "gl/shader/program_link_info.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr uint32_t kMaxIndexDigits = 31;

// The base-name rule: a record whose name is the text's first baseLength
// characters gives base + index while the index lies in the array; an
// index past it ends the search with nothing.
enum class Match { None, Found, Stop };

Match baseNameMatch(const char* recordName, const char* name, uint32_t baseLength, uint32_t index, uint32_t arraySize,
                    int32_t base, int32_t* out) {
    if (!recordName || strlen(recordName) != baseLength || strncmp(recordName, name, baseLength) != 0)
        return Match::None;
    if (index >= (arraySize ? arraySize : 1)) return Match::Stop;
    *out = base + int32_t(index);
    return Match::Found;
}

const ProgramLinkInfo* infoOf(const ProgramObject* program) { return program ? program->linkInfo : nullptr; }

}  // namespace

bool findUniformLocation(GLContext*, const ProgramObject* program, const char* name, uint32_t baseLength,
                         uint32_t index, int32_t* out) {
    *out = -1;
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->uniforms || !name) return false;
    const uint32_t end =
        info->hiddenUniformEnd < info->uniformRecordCount ? info->hiddenUniformEnd : info->uniformRecordCount;
    for (uint32_t i = 0; i < end; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        if (u.blockIndex != -1 || !u.name) continue;
        if (strcmp(u.name, name) == 0) {
            *out = u.baseLocation;
            return true;
        }
        switch (baseNameMatch(u.name, name, baseLength, index, u.arraySize, u.baseLocation, out)) {
        case Match::Found: return true;
        case Match::Stop: return false;
        case Match::None: break;
        }
    }
    return false;
}

bool findSamplerUniformLocation(GLContext*, const ProgramObject* program, const char* name, uint32_t baseLength,
                                uint32_t index, int32_t* out) {
    *out = -1;
    const ProgramLinkInfo* info = infoOf(program);
    for (uint32_t i = 0; info && info->samplers && name && i < info->samplerCount; ++i) {
        const LinkedSampler& s = info->samplers[i];
        switch (baseNameMatch(s.name, name, baseLength, index, s.arraySize, s.baseLocation, out)) {
        case Match::Found: return true;
        case Match::Stop: return false;
        case Match::None: break;
        }
    }
    return false;
}

bool findImageUniformLocation(GLContext*, const ProgramObject* program, const char* name, uint32_t baseLength,
                              uint32_t index, int32_t* out) {
    *out = -1;
    const ProgramLinkInfo* info = infoOf(program);
    for (uint32_t i = 0; info && info->images && name && i < info->imageCount; ++i) {
        const LinkedImage& m = info->images[i];
        switch (baseNameMatch(m.name, name, baseLength, index, m.arraySize, m.baseLocation, out)) {
        case Match::Found: return true;
        case Match::Stop: return false;
        case Match::None: break;
        }
    }
    return false;
}

bool parseArrayIndexSuffix(const char* name, char* baseOut, uint32_t baseBytes, int32_t* index) {
    *index = -1;
    const char* open = name ? strrchr(name, '[') : nullptr;
    const char* close = name ? strrchr(name, ']') : nullptr;
    if (!open || !close || close <= open + 1) return false;
    const size_t digits = size_t(close - open - 1);
    const size_t base = size_t(open - name);
    // Longer digit runs are refused rather than copied.
    if (digits > kMaxIndexDigits || base >= baseBytes) return false;
    int64_t value = 0;
    for (const char* c = open + 1; c < close && *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX) return false;
    }
    memcpy(baseOut, name, base);
    *index = int32_t(value);
    return true;
}

int32_t findSubroutineUniformIndex(const ProgramObject* program, uint32_t stage, const char* name) {
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->subroutineUniforms || !name || stage >= uint32_t(kLinkStageCount)) return -1;
    for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
        const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
        const char* compared = name;
        char base[256] = {};
        int32_t index = -1;
        if (u.stageArraySize[stage] > 1 && parseArrayIndexSuffix(name, base, sizeof base, &index)) {
            if (uint32_t(index) >= u.stageArraySize[stage]) return -1;
            compared = base;
        }
        if (u.name && strcmp(u.name, compared) == 0) {
            if (!u.stageActive[stage]) return -1;
            // The stage's own number: the active ones before it.
            int32_t rank = 0;
            for (uint32_t k = 0; k < i; ++k) rank += info->subroutineUniforms[k].stageActive[stage] ? 1 : 0;
            return rank;
        }
    }
    return -1;
}

int32_t subroutineUniformRecord(const ProgramLinkInfo* info, uint32_t stage, uint32_t index) {
    if (!info || !info->subroutineUniforms || stage >= uint32_t(kLinkStageCount)) return -1;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
        if (!info->subroutineUniforms[i].stageActive[stage]) continue;
        if (seen++ == index) return int32_t(i);
    }
    return -1;
}

bool findSubroutineUniformLocation(const ProgramObject* program, uint32_t stage, const char* name, uint32_t baseLength,
                                   uint32_t index, int32_t* out) {
    *out = -1;
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->subroutineUniforms || !name || stage >= uint32_t(kLinkStageCount)) return false;
    for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
        const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
        switch (baseNameMatch(u.name, name, baseLength, index, u.stageArraySize[stage], int32_t(u.stageLocation[stage]),
                              out)) {
        case Match::Found: return true;
        case Match::Stop: return false;
        case Match::None: break;
        }
    }
    return false;
}

bool findSubroutineUniformByLocation(const ProgramObject* program, uint32_t stage, uint32_t location, uint32_t* out) {
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->subroutineUniforms || stage >= uint32_t(kLinkStageCount)) return false;
    for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
        const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
        const uint64_t first = u.stageLocation[stage];
        const uint64_t size = u.stageArraySize[stage] ? u.stageArraySize[stage] : 1;
        if (location < first || location >= first + size) continue;
        if (!u.stageActive[stage]) return false;
        *out = i;
        return true;
    }
    return false;
}

bool findSubroutineByIndex(const ProgramObject* program, uint32_t stage, uint32_t index, uint32_t* out) {
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->subroutines || stage >= uint32_t(kLinkStageCount)) return false;
    for (uint32_t i = 0; i < info->subroutineCount; ++i) {
        const LinkedSubroutine& s = info->subroutines[i];
        if (s.stagePresent[stage] && s.stageIndex[stage] == index) {
            *out = i;
            return true;
        }
    }
    return false;
}

uint32_t implGetSubroutineIndex(const ProgramObject* program, uint32_t stage, const char* name) {
    const ProgramLinkInfo* info = infoOf(program);
    if (!info || !info->subroutines || !name || stage >= uint32_t(kLinkStageCount)) return 0xFFFFFFFFu;
    for (uint32_t i = 0; i < info->subroutineCount; ++i) {
        const LinkedSubroutine& s = info->subroutines[i];
        if (s.name && strcmp(s.name, name) == 0) return s.stagePresent[stage] ? s.stageIndex[stage] : 0xFFFFFFFFu;
    }
    return 0xFFFFFFFFu;
}

int32_t implGetUniformLocation(GLContext* context, const ProgramObject* program, const char* name) {
    uint32_t baseLength = 0, index = 0;
    bool array = false;
    if (!name || !parseResourceArrayName(name, &baseLength, &index, &array)) return -1;
    int32_t location = -1;
    if (findUniformLocation(context, program, name, baseLength, index, &location)) return location;
    if (findSamplerUniformLocation(context, program, name, baseLength, index, &location)) return location;
    if (findImageUniformLocation(context, program, name, baseLength, index, &location)) return location;
    return -1;
}
