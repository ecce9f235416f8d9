// The uniform side of the post-link tables: each stage's storages sized by
// what its uniforms reach, the slots of the built-in state uniforms, the
// initialisers' values, the resource numbering, the location map and, per
// location, the value addresses in every stage's copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/shader/uniform_values.h"
#include "gl/context/state_dirty.h"

namespace {

// A stage's storage above this is refused as memory running out: the size
// comes from the library's component counts.
constexpr uint64_t kMaxStorageBytes = 16ull << 20;
// The location map is sized by the largest location the library gave.
constexpr int64_t kMaxLocations = 1 << 16;

uint32_t elementCount(uint32_t isArray, uint32_t arraySize) { return isArray && arraySize ? arraySize : 1; }

// The state kinds of the matrices, in slot order.
constexpr uint32_t kMatrixKinds[14] = {1, 10, 6, 14, 2, 11, 7, 15, 3, 12, 8, 16, 5, 18};
// Item of a per-unit state kind (texture environment, generation planes,
// texture matrices), -1 for other kinds.
int unitItem(uint32_t kind) {
    if (kind >= 187 && kind <= 195) return int(kind - 187);
    switch (kind) {
    case 4: return 9;
    case 13: return 10;
    case 9: return 11;
    case 17: return 12;
    case 201: return 13;
    default: return -1;
    }
}
// Per-unit items of four rows an element (the texture matrices).
bool fourRowItem(uint32_t kind) { return kind == 4 || kind == 9 || kind == 13 || kind == 17 || kind == 201; }

constexpr uint32_t kFirstUnitSlot = 158;
constexpr uint32_t kUnitSlots = 14;

struct Placement {
    StateUniformLayout& layout;
    const LinkedUniform& u;

    void copy(uint32_t slot, uint32_t advance) {
        if (slot >= uint32_t(kStateUniformSlotCount)) return;
        uint32_t* words = layout.slots[slot];
        for (int k = 0; k < kLinkStageCount; ++k) {
            words[k] = u.stageUsed[k];
            words[kLinkStageCount + k] = u.stageSlot[k];
            words[2 * kLinkStageCount + k] = u.stageStartComponent[k] + advance;
        }
    }
};

void place(StateUniformLayout& l, const LinkedUniform& u) {
    const uint32_t kind = u.stateKind;
    Placement p{l, u};
    for (uint32_t slot = 0; slot < 14; ++slot)
        if (kMatrixKinds[slot] == kind) {
            p.copy(slot, 0);
            l.stateMatrixMask |= 1u << slot;
            l.stateGroupMask |= 1u << 1;
            return;
        }
    auto light = [&](uint32_t light, uint32_t field) {
        p.copy(14 + 18 * light + field, 0);
        l.lightFieldMask[light] |= 1u << field;
        l.stateLightMask |= 1u << light;
        l.stateGroupMask |= 1u << 2;
    };
    if (kind >= 40 && kind < 40 + 12 * kStateUniformLightCount) return light((kind - 40) / 12, (kind - 40) % 12);
    if (kind >= 139 && kind < 139 + 3 * kStateUniformLightCount) return light((kind - 139) / 3, 12 + (kind - 139) % 3);
    if (kind >= 163 && kind < 163 + 3 * kStateUniformLightCount) return light((kind - 163) / 3, 15 + (kind - 163) % 3);
    const int item = unitItem(kind);
    if (item >= 0) {
        for (uint32_t e = u.firstElement, n = 0; e < u.endElement && e < uint32_t(kStateUniformUnitCount); ++e, ++n) {
            p.copy(kFirstUnitSlot + kUnitSlots * n + uint32_t(item), n * (fourRowItem(kind) ? 16 : 4));
            l.unitItemMask[e] |= 1u << item;
            l.stateUnitMask |= 1u << e;
        }
        l.stateGroupMask |= 1u << 3;
        return;
    }
    auto misc = [&](uint32_t slot, uint32_t& mask, uint32_t bit, uint32_t group) {
        p.copy(slot, 0);
        mask |= 1u << bit;
        l.stateGroupMask |= 1u << group;
    };
    if (kind >= 19 && kind <= 21) return misc(270 + kind - 19, l.stateMiscMaskA, kind - 19, 4);
    if (kind == 22) {
        for (uint32_t e = u.firstElement, n = 0; e < u.endElement && e < kBuiltinClipPlanes; ++e, ++n) {
            p.copy(builtinClipPlaneSlot(e), 4 * n);
            l.stateMiscMaskA |= 1u << builtinClipPlaneBit(e);
        }
        l.stateGroupMask |= 1u << 4;
        return;
    }
    if (kind >= 23 && kind <= 29) return misc(279 + kind - 23, l.stateMiscMaskA, 9 + kind - 23, 4);
    if (kind >= 196 && kind <= 200) return misc(286 + kind - 196, l.stateMiscMaskA, 16 + kind - 196, 4);
    if (kind >= 30 && kind <= 39) return misc(291 + kind - 30, l.stateMiscMaskB, kind - 30, 5);
    if (kind >= 136 && kind <= 138) return misc(301 + kind - 136, l.stateMiscMaskB, 10 + kind - 136, 5);
    if (kind == 204) return misc(304, l.stateMiscMaskB, 13, 5);
    if (kind == kUniformKindTwoSide) return misc(305, l.stateMiscMaskB, 14, 5);
}

void markUniformValues(GLContext* context) {
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceUniformValues);
}

// Writes an initialiser into every stage copy: bools as 0 or all bits,
// matrices a column a row, other values an element a row.
void initDefaultValue(GLContext* context, ProgramObject* program, const LinkedUniform& u) {
    uint32_t perColumn = 0, columns = 0;
    uniformElementShape(&u, &perColumn, &columns);
    const uint32_t elements = elementCount(u.isArray, u.arraySize);
    UniformStorageHolder* holders[kLinkStageCount];
    void* values[kLinkStageCount];
    int32_t offsets[kLinkStageCount];
    // The whole array must lie in the storages before anything is written.
    if (!uniformLocateStageStorage(program, holders, &u, values, perColumn, columns, elements - 1, offsets) ||
        !uniformLocateStageStorage(program, holders, &u, values, perColumn, columns, 0, offsets))
        return;
    UniformValueRecord record{values, offsets, holders, kLinkStageCount};
    const bool bools = u.typeCode >= 4 && u.typeCode <= 7;
    // A double or 64-bit integer column holds two words a component.
    const uint32_t words = uniformTypeIsWide(u.typeCode) ? 2 * perColumn : perColumn;
    uniformStoreRows(&record, 0, static_cast<const uint32_t*>(u.initialValues), words, elements * columns, bools);
    uniformMarkStagesDirty(holders, kLinkStageCount);
    markUniformValues(context);
}

}  // namespace

void uniformElementShape(const LinkedUniform* uniform, uint32_t* componentsPerColumn, uint32_t* columns) {
    uint32_t rows = 1, c = 1, c2 = 1;
    uniformTypeShape(uniform->typeCode, &rows, &c, &c2);
    if (c > 1) {
        *componentsPerColumn = rows;
        *columns = c;
        return;
    }
    const uint32_t words = uniform->wordsPerElement ? uniform->wordsPerElement : 1;
    *componentsPerColumn = uniformTypeIsWide(uniform->typeCode) ? (words + 1) / 2 : words;
    *columns = 1;
}

bool programAllocUniformStorage(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t k = 0; k < kLinkStageCount; ++k) {
        program->uniformSlotCount[k] = 0;
        for (uint32_t s = 0; s < kProgramStorageSlots; ++s) {
            uniformStorageRelease(context, program->uniformHolders[k][s]);
            program->uniformHolders[k][s] = nullptr;
            program->uniformHolderWords[k][s] = 0;
            program->uniformStorageBytes[k][s] = 0;
        }
    }
    const uint32_t records = info->uniforms ? info->uniformRecordCount : 0;
    const uint32_t subroutines = info->subroutineUniforms ? info->subroutineUniformCount : 0;
    if (!records && !subroutines) return true;
    uint64_t size[kLinkStageCount][kProgramStorageSlots] = {};
    for (uint32_t i = 0; i < records; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        if (u.blockIndex != -1 || u.bindable) continue;
        for (uint32_t k = 0; k < kLinkStageCount; ++k)
            if (u.stageUsed[k] && u.stageSlot[k] < kProgramStorageSlots)
                size[k][u.stageSlot[k]] = std::max<uint64_t>(size[k][u.stageSlot[k]], u.stageEndComponent[k]);
    }
    for (uint32_t i = 0; i < subroutines; ++i) {
        const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
        for (uint32_t k = 0; k < kLinkStageCount; ++k)
            if (u.stageActive[k] && u.stageSlot[k] < kProgramStorageSlots)
                size[k][u.stageSlot[k]] = std::max<uint64_t>(size[k][u.stageSlot[k]], u.stageEndComponent[k]);
    }
    for (uint32_t s = 0; s < kProgramStorageSlots; ++s)
        for (uint32_t k = 0; k < kLinkStageCount; ++k) {
            if (!size[k][s]) continue;
            const uint64_t bytes = ((size[k][s] + 3) & ~3ull) * 4;
            UniformStorageHolder* holder =
                bytes <= kMaxStorageBytes ? uniformStorageCreate(context, bytes, false, k) : nullptr;
            if (!holder) {
                glRecordErrorIn(context, kGLOutOfMemory);
                return false;
            }
            program->uniformHolders[k][s] = holder;
            program->uniformStorageBytes[k][s] = bytes;
            program->uniformSlotCount[k] = std::max(program->uniformSlotCount[k], s + 1);
        }
    programBuildStateUniformLayout(info);
    programInitUniformDefaults(context, program);
    return true;
}

void programBuildStateUniformLayout(ProgramLinkInfo* info) {
    if (!info->uniformRecordCount) return;
    memset(&info->stateUniformLayout, 0, sizeof info->stateUniformLayout);
    if (!info->uniforms) return;
    for (uint32_t i = info->hiddenUniformEnd; i < info->uniformRecordCount; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        if ((u.stateKind >= 1 && u.stateKind <= 204 && u.stateKind != 202 && u.stateKind != 203) ||
            u.stateKind == kUniformKindTwoSide)
            place(info->stateUniformLayout, u);
    }
}

void programInitUniformDefaults(GLContext* context, ProgramObject* program) {
    const ProgramLinkInfo* info = program->linkInfo;
    const uint32_t end = info->uniforms ? std::min(info->hiddenUniformEnd, info->uniformRecordCount) : 0;
    for (uint32_t i = 0; i < end; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        if (u.stateKind == kUniformKindInitialised && (u.typeCode <= 24 || uniformTypeIsWide(u.typeCode)) &&
            u.initialValues)
            initDefaultValue(context, program, u);
    }
}

void programComputeResourceOffsets(ProgramLinkInfo* info) {
    info->uniformIndexBase = 0;
    // The records the resource list shows: the hidden ones between the
    // plain uniforms and hiddenUniformEnd are left out.
    const int64_t shown = int64_t(info->uniformRecordCount) - (int64_t(info->hiddenUniformEnd) - info->uniformCount);
    info->samplerIndexBase = uint32_t(std::max<int64_t>(shown, info->uniformCount));
    info->imageIndexBase = info->samplerIndexBase + info->samplerCount;
    info->atomicIndexBase = info->imageIndexBase + info->imageCount;
    info->uniformResourceCount = info->atomicIndexBase + info->atomicCounterCount;
}

bool programSetupUniformTables(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    free(info->locationIndex);
    info->locationIndex = nullptr;
    info->locationCount = info->plainLocationCount = 0;
    const uint32_t plain = info->uniforms ? std::min(info->uniformCount, info->uniformRecordCount) : 0;
    const uint32_t samplers = info->samplers ? info->samplerCount : 0;
    const uint32_t images = info->images ? info->imageCount : 0;
    // A record whose locations pass the map's bound gets none.
    auto fits = [](int32_t base, uint32_t count) { return base >= 0 && int64_t(base) + count <= kMaxLocations; };
    int64_t plainEnd = 0, end = 0;
    for (uint32_t i = 0; i < plain; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        const uint32_t n = u.isArray && u.endElement > u.firstElement ? u.endElement - u.firstElement : 1;
        if (u.blockIndex == -1 && fits(u.baseLocation, n)) plainEnd = std::max<int64_t>(plainEnd, u.baseLocation + n);
    }
    end = plainEnd;
    for (uint32_t i = 0; i < samplers; ++i) {
        const LinkedSampler& s = info->samplers[i];
        const uint32_t n = elementCount(s.isArray, s.arraySize);
        if (fits(s.baseLocation, n)) end = std::max<int64_t>(end, s.baseLocation + n);
    }
    for (uint32_t i = 0; i < images; ++i) {
        const LinkedImage& m = info->images[i];
        const uint32_t n = elementCount(m.isArray, m.arraySize);
        if (fits(m.baseLocation, n)) end = std::max<int64_t>(end, m.baseLocation + n);
    }
    info->plainLocationCount = int32_t(plainEnd);
    info->locationCount = int32_t(end);
    if (!end) return true;
    info->locationIndex = static_cast<int32_t*>(malloc(size_t(end) * sizeof(int32_t)));
    if (!info->locationIndex) {
        info->locationCount = info->plainLocationCount = 0;
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    std::fill(info->locationIndex, info->locationIndex + end, -1);
    for (uint32_t i = 0; i < plain; ++i) {
        const LinkedUniform& u = info->uniforms[i];
        const uint32_t n = u.isArray && u.endElement > u.firstElement ? u.endElement - u.firstElement : 1;
        if (u.blockIndex != -1 || !fits(u.baseLocation, n)) continue;
        for (uint32_t j = 0; j < n; ++j) info->locationIndex[u.baseLocation + j] = int32_t(i);
    }
    for (uint32_t i = 0; i < samplers; ++i) {
        const LinkedSampler& s = info->samplers[i];
        const uint32_t n = elementCount(s.isArray, s.arraySize);
        if (!fits(s.baseLocation, n)) continue;
        for (uint32_t j = 0; j < n; ++j) info->locationIndex[s.baseLocation + j] = int32_t(info->samplerIndexBase + i);
    }
    for (uint32_t i = 0; i < images; ++i) {
        LinkedImage& m = info->images[i];
        const uint32_t n = elementCount(m.isArray, m.arraySize);
        if (!fits(m.baseLocation, n)) continue;
        for (uint32_t j = 0; j < n; ++j) {
            const int32_t location = m.baseLocation + int32_t(j);
            info->locationIndex[location] = int32_t(info->imageIndexBase + i);
            const int64_t unit = m.binding == -1 ? 0 : int64_t(m.binding) + j;
            if (m.units) m.units[j] = int32_t(unit);
            // Units and locations the image tables cannot hold stay unmapped.
            if (unit < 0 || unit >= kLinkImageUnitCount) continue;
            info->imageUnitToLocation[unit] = location;
            if (location < kLinkImageLocationCount) info->locationToImageUnit[location] = int32_t(unit);
            for (uint32_t k = 0; k < kLinkStageCount; ++k) {
                if (!m.stageUsed[k]) continue;
                info->stageImageUnitSlot[k][unit] = int32_t(m.stageImageBase + j);
                info->stageImageUnitMask[k] |= 1u << unit;
            }
        }
    }
    return true;
}

void freeUniformValueRecords(ProgramLinkInfo* info) {
    // The records and their per-stage arrays are one allocation.
    free(info->uniformValueRecords);
    info->uniformValueRecords = nullptr;
}

bool programBuildUniformRecords(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    freeUniformValueRecords(info);
    const uint32_t n = info->plainLocationCount > 0 && info->locationIndex ? uint32_t(info->plainLocationCount) : 0;
    if (!n) return true;
    const size_t bytes = n * (sizeof(UniformValueRecord) +
                              kLinkStageCount * (sizeof(void*) + sizeof(int32_t*) + sizeof(UniformStorageHolder*)));
    auto* block = static_cast<uint8_t*>(calloc(1, bytes));
    if (!block) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    auto* records = reinterpret_cast<UniformValueRecord*>(block);
    auto* values = reinterpret_cast<void**>(records + n);
    auto* holders = reinterpret_cast<UniformStorageHolder**>(values + size_t(n) * kLinkStageCount);
    auto* offsets = reinterpret_cast<int32_t*>(holders + size_t(n) * kLinkStageCount);
    info->uniformValueRecords = records;
    for (uint32_t location = 0; location < n; ++location) {
        UniformValueRecord& r = records[location];
        r.stageValues = values + size_t(location) * kLinkStageCount;
        r.stageHolders = holders + size_t(location) * kLinkStageCount;
        r.stageOffsets = offsets + size_t(location) * kLinkStageCount;
        const int32_t index = info->locationIndex[location];
        if (index < 0 || uint32_t(index) >= info->uniformCount) continue;
        const LinkedUniform& u = info->uniforms[index];
        uint32_t perColumn = 0, columns = 0;
        uniformElementShape(&u, &perColumn, &columns);
        UniformStorageHolder* h[kLinkStageCount];
        void* v[kLinkStageCount];
        int32_t o[kLinkStageCount];
        if (!uniformLocateStageStorage(program, h, &u, v, perColumn, columns, uint32_t(location - u.baseLocation), o)) {
            if (!u.bindable) continue;  // an element outside its storage takes no writes
            glRecordErrorIn(context, kGLInvalidOperation);
            return false;
        }
        for (uint32_t k = 0; k < kLinkStageCount; ++k) {
            if (!v[k]) continue;
            r.stageValues[r.stageCount] = v[k];
            r.stageHolders[r.stageCount] = h[k];
            r.stageOffsets[r.stageCount] = o[k];
            ++r.stageCount;
        }
    }
    return true;
}
