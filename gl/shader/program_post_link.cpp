// Resetting a program's link information and location maps, and the
// sequence of builders after a successful link: the maps of attributes,
// fragment outputs, blocks, sampler units, subroutines, transform-feedback
// outputs and buffer slots here; the uniform storages, locations and value
// records in program_uniform_tables.cpp.
#include "gl/shader/program_post_link.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/subroutine_selection.h"
#include "gl/shader/uniform_values.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/state_dirty.h"

namespace {

template <class T, size_t N>
void fill(T (&array)[N], T value) {
    for (T& v : array) v = value;
}

template <class T, size_t N, size_t M>
void fill(T (&array)[N][M], T value) {
    for (auto& row : array) fill(row, value);
}

constexpr uint32_t kNoSlot = 0xFF;
constexpr uint32_t kAttributeSlots = 32;
// First attribute slot of each input kind 0-10; kinds without one take no
// slot.
constexpr uint8_t kInputKindBase[11] = {0, 16, 2, kNoSlot, 8, kNoSlot, 3, 5, kNoSlot, kNoSlot, kNoSlot};

uint32_t inputSlot(uint32_t kind, uint32_t index) {
    if (kind >= 11 || kInputKindBase[kind] == kNoSlot) return kNoSlot;
    const uint64_t slot = uint64_t(kInputKindBase[kind]) + index;
    return slot < kAttributeSlots ? uint32_t(slot) : kNoSlot;
}

// 64-bit components, two registers a location: doubles and 64-bit
// integers.
bool isWideType(uint32_t code) { return (code >= 25 && code <= 37) || (code >= 115 && code <= 122); }

uint32_t elements(uint32_t isArray, uint32_t arraySize) { return isArray && arraySize ? arraySize : 1; }

}  // namespace

void initProgramLinkInfo(ProgramLinkInfo* info) {
    info->locationCount = 0;
    info->plainLocationCount = 0;
    info->locationIndex = nullptr;
    info->xfbBufferMode = GL_INTERLEAVED_ATTRIBS;
    info->xfbLinkedBufferMode = GL_INTERLEAVED_ATTRIBS;
    fill(info->unitToSamplerLocation, -1);
    fill(info->imageUnitToLocation, -1);
    fill(info->locationToImageUnit, -1);
    fill(info->stageImageUnitSlot, -1);
    fill(info->storageBlockSlot, -1);
    fill(info->atomicBufferSlot, -1);
    fill(info->stageSubroutineCount, 0u);
    fill(info->stageSubroutineUniformCount, 0u);
    fill(info->stageSubroutineUniformLocations, 0u);
    for (SubroutineSelection& s : info->stageSubroutineSelection) s = SubroutineSelection{};
}

void freeProgramLinkInfo(ProgramLinkInfo* info) {
    for (uint32_t i = 0; info->xfbVaryingNames && i < info->xfbVaryingCount; ++i) free(info->xfbVaryingNames[i]);
    free(info->xfbVaryingNames);
    free(info->xfbVaryingOutputMap);
    free(info->xfbVaryingEntryMap);
    free(info->xfbOutputRegisters);
    free(info->xfbBufferStrides);
    free(info->xfbSkipSizes);
    free(info->locationIndex);
    freeUniformValueRecords(info);
    for (SubroutineSelection& s : info->stageSubroutineSelection) {
        free(s.selectedIndices);
        free(s.defaultIndices);
    }
}

void clearLibraryLinkInfo(ProgramLinkInfo* info) { memset(static_cast<void*>(info), 0, kProgramLinkInfoLibraryBytes); }

bool resetProgramLocations(GLContext* context, ProgramObject* program) {
    if (!program->internal) {
        if (!program->attribLocations)
            program->attribLocations = static_cast<int32_t*>(calloc(kAttributeSlots, sizeof(int32_t)));
        if (!program->attribLocations) return false;
        for (uint32_t i = 0; i < kAttributeSlots; ++i) program->attribLocations[i] = -1;
    }
    program->attribLocationMask = 0;
    for (uint32_t i = 0; program->fragDataLocations && i < program->fragDataLocationCount; ++i)
        program->fragDataLocations[i] = -1;
    fill(program->samplerUnits, context->limits.maxCombinedTextureImageUnits);
    program->samplerUnitSerial = 0;
    return true;
}

namespace {

// The slots a record that spreads over consecutive slots covers: its
// three-bit count, or, past seven slots (a dmat2[4], a vec2[8]), which the
// field cannot hold, the columns of its type times its elements.
uint32_t spreadSlots(const LinkedAttribute& a) {
    uint32_t rows = 1, columns = 1, columns2 = 1;
    uniformTypeShape(a.typeCode, &rows, &columns, &columns2);
    const uint32_t own = columns * std::max(1u, a.arraySize);
    return own > 7 ? own : uint32_t(a.flags >> 1 & 7);
}

}  // namespace

void programBuildAttributeMaps(ProgramObject* program) {
    const ProgramLinkInfo* info = program->linkInfo;
    int32_t* locations = program->attribLocations;
    if (locations)
        for (uint32_t i = 0; i < kAttributeSlots; ++i) locations[i] = -1;
    program->attribLocationMask = 0;
    for (uint32_t i = 0; info->attributes && i < info->attributeCount; ++i) {
        const LinkedAttribute& a = info->attributes[i];
        const uint32_t slot = inputSlot(a.kind, a.index);
        if (a.location == -1 || slot == kNoSlot) continue;
        if (!(a.flags & 1)) {
            if (locations) locations[slot] = a.locationValue;
            program->activeAttribMask |= 1u << slot;
            program->attribLocationMask |= 1u << slot;
            continue;
        }
        const uint32_t n = spreadSlots(a);
        int32_t value = a.locationValue;
        for (uint32_t k = 0; k < n && slot + k < kAttributeSlots; ++k) {
            program->activeAttribMask |= 1u << (slot + k);
            if (a.flags >> (4 + k) & 1) program->attribLocationMask |= 1u << (slot + k);
            if (locations) locations[slot + k] = value;
            value += isWideType(a.typeCode) ? 2 : 1;
        }
    }
    const LinkedVaryingTable& inputs = info->fragmentInputs;
    for (uint32_t i = 0; inputs.entries && i < inputs.count; ++i) {
        const uint32_t slot = inputSlot(inputs.entries[i].kind, inputs.entries[i].index);
        if (slot != kNoSlot) program->activeInputMask |= 1u << slot;
    }
}

void programBuildFragDataMap(ProgramObject* program) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->fragDataLocations) return;
    for (uint32_t i = 0; i < program->fragDataLocationCount; ++i) program->fragDataLocations[i] = -1;
    for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i) {
        const LinkedFragmentOutput& o = info->fragmentOutputs[i];
        if (o.location == -1 || (o.name && strcmp(o.name, "gl_FragDepth") == 0)) continue;
        if (o.index < program->fragDataLocationCount) program->fragDataLocations[o.index] = o.location;
    }
}

void programAssignBlockBindings(ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; info->uniformBlocks && i < info->uniformBlockCount; ++i)
        if (info->uniformBlocks[i].binding == -1) info->uniformBlocks[i].binding = 0;
    for (uint32_t i = 0; info->storageBlocks && i < info->storageBlockCount; ++i)
        if (info->storageBlocks[i].binding == -1) info->storageBlocks[i].binding = 0;
}

void programAssignSamplerUnits(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    ProgramState* state = context->modules.programs;
    const uint32_t units = std::min<uint32_t>(context->limits.maxCombinedTextureImageUnits, kLinkTextureUnitCount);
    fill(program->samplerUnits, context->limits.maxCombinedTextureImageUnits);
    fill(info->stageSamplerSlotCount, 0u);
    memset(program->unitStageMask, 0, sizeof program->unitStageMask);
    memset(program->unitUsage, 0, sizeof program->unitUsage);
    memset(info->unitStageSlots, 0, sizeof info->unitStageSlots);
    fill(info->unitToSamplerLocation, -1);
    bool marked = false;
    for (uint32_t i = 0; info->samplers && i < info->samplerCount; ++i) {
        LinkedSampler& sampler = info->samplers[i];
        const uint32_t n = elements(sampler.isArray, sampler.arraySize);
        for (uint32_t j = 0; j < n; ++j) {
            const int64_t wanted = sampler.binding != -1 ? int64_t(sampler.binding) + j : 0;
            // A binding past the units (the library's word) gives no unit.
            if (wanted < 0 || wanted >= int64_t(units)) continue;
            const uint32_t unit = uint32_t(wanted);
            if (sampler.units) sampler.units[j] = int32_t(unit);
            info->unitToSamplerLocation[unit] = sampler.baseLocation + int32_t(j);
            const uint32_t cls = samplerTargetClass(sampler.typeCode);
            const uint32_t* slots = sampler.stageSlots ? sampler.stageSlots + size_t(j) * 12 : nullptr;
            for (uint32_t k = 0; slots && k < kLinkStageCount; ++k) {
                const uint32_t s = slots[6 + k];
                if (!slots[k] || s >= kProgramSamplerSlots) continue;
                program->samplerUnits[k][s] = unit;
                info->stageSamplerSlotCount[k] = std::max(info->stageSamplerSlotCount[k], s + 1);
                UnitUsage& usage = program->unitUsage[unit][k];
                if (cls < 16) ++usage.classCount[cls];
                usage.classMask |= 1u << cls;
                program->unitStageMask[k][unit / 64] |= 1ull << (unit % 64);
                UnitStageSlots& list = info->unitStageSlots[unit][k];
                if (list.count < kLinkUnitSlotCount) list.slots[list.count++] = int32_t(s);
                stateMarkTextureUnit(context, unit, TEXTURE_UNIT_BINDING);
                if (state) state->stageSamplerSlotsDirty[k] |= 1u << s;
                marked = true;
            }
        }
    }
    if (marked) stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceSamplerUnits);
}

bool programSetupSubroutineUniforms(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t k = 0; k < kLinkStageCount; ++k) {
        uint32_t count = 0, locations = 0;
        for (uint32_t i = 0; info->subroutineUniforms && i < info->subroutineUniformCount; ++i) {
            const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
            if (!u.stageActive[k]) continue;
            ++count;
            const uint64_t end = uint64_t(u.stageLocation[k]) + std::max(1u, u.stageArraySize[k]);
            locations = uint32_t(std::min<uint64_t>(std::max<uint64_t>(locations, end), UINT32_MAX));
        }
        info->stageSubroutineUniformCount[k] = count;
        info->stageSubroutineUniformLocations[k] = locations;
        SubroutineSelection& sel = info->stageSubroutineSelection[k];
        free(sel.selectedIndices);
        free(sel.defaultIndices);
        sel = SubroutineSelection{};
        if (!locations) continue;
        sel.selectedIndices = static_cast<uint32_t*>(calloc(locations, sizeof(uint32_t)));
        sel.defaultIndices = static_cast<uint32_t*>(calloc(locations, sizeof(uint32_t)));
        if (!sel.selectedIndices || !sel.defaultIndices) {
            free(sel.selectedIndices);
            free(sel.defaultIndices);
            sel = SubroutineSelection{};
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        sel.length = locations;
        for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
            const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
            if (!u.stageActive[k] || !u.stageCompatibleCount[k] || !u.stageCompatible[k]) continue;
            const uint32_t first = u.stageCompatible[k][0];
            for (uint32_t e = 0; e < std::max(1u, u.stageArraySize[k]); ++e) {
                const uint64_t at = uint64_t(u.stageLocation[k]) + e;
                if (at >= locations) break;
                sel.selectedIndices[at] = first;
                sel.defaultIndices[at] = first;
            }
        }
    }
    return true;
}

void programSetupSubroutines(ProgramLinkInfo* info) {
    for (uint32_t k = 0; k < kLinkStageCount; ++k) {
        uint32_t count = 0, highest = 0;
        for (uint32_t i = 0; info->subroutines && i < info->subroutineCount; ++i) {
            if (!info->subroutines[i].stagePresent[k]) continue;
            ++count;
            highest = std::max(highest, info->subroutines[i].stageIndex[k]);
        }
        info->stageSubroutineCount[k] = count;
        info->stageMaxSubroutineIndex[k] = highest;
    }
}

namespace {

// The output table of the last vertex-processing stage the link had.
const LinkedXfbOutputTable* xfbOutputTable(const ProgramObject* p) {
    const ProgramLinkInfo* info = p->linkInfo;
    if (p->linkedGeometry) return &info->xfbGeometryOutputs;
    if (p->linkedTessEval) return &info->xfbTessEvalOutputs;
    if (p->linkedVertex) return &info->xfbVertexOutputs;
    return nullptr;
}

uint32_t nameLength(const char* name) { return name ? uint32_t(strlen(name)) : 0; }

// Whether a recorded varying names an output, whole or by its base name.
bool namesOutput(const char* recorded, const LinkedXfbOutput& output) {
    if (!recorded) return false;
    for (const char* n : {output.name, output.altName}) {
        if (!n) continue;
        if (strcmp(recorded, n) == 0) return true;
        uint32_t base = 0, index = 0;
        bool array = false;
        if (parseResourceArrayName(recorded, &base, &index, &array) && array && strlen(n) == base &&
            strncmp(recorded, n, base) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool programSetupXfbOutputs(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    const bool declared = info->xfbFromShader != 0;
    free(info->xfbOutputRegisters);
    info->xfbOutputRegisters = nullptr;
    info->xfbLinkedVaryingCount = 0;
    if ((declared && !info->xfbShaderVaryingCount) || (!declared && !info->xfbVaryingCount)) return true;
    if (declared) info->xfbVaryingMaxNameLength = 0;
    const LinkedXfbOutputTable* table = xfbOutputTable(program);
    info->xfbOutputs = table ? table->entries : nullptr;
    info->xfbOutputCount = table && table->entries ? table->count : 0;
    // The hardware layer declares each captured output's registers from
    // this copy of what the library reports.
    bool reported = false;
    for (uint32_t o = 0; o < info->xfbOutputCount; ++o) reported |= info->xfbOutputs[o].registers.registerCount != 0;
    if (reported) {
        info->xfbOutputRegisters =
            static_cast<LinkedXfbRegisters*>(calloc(info->xfbOutputCount, sizeof(LinkedXfbRegisters)));
        if (!info->xfbOutputRegisters) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        for (uint32_t o = 0; o < info->xfbOutputCount; ++o) info->xfbOutputRegisters[o] = info->xfbOutputs[o].registers;
    }
    free(info->xfbVaryingOutputMap);
    free(info->xfbVaryingEntryMap);
    info->xfbVaryingOutputMap = nullptr;
    info->xfbVaryingEntryMap = nullptr;
    const uint32_t buffers = std::min<uint32_t>(context->limits.maxTransformFeedbackBuffers, kLinkXfbBufferCount);
    if (!info->xfbBufferStrides)
        info->xfbBufferStrides = static_cast<int32_t*>(calloc(buffers ? buffers : 1, sizeof(int32_t)));
    if (!info->xfbBufferStrides) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    memset(info->xfbBufferStrides, 0, size_t(buffers) * sizeof(int32_t));
    const uint32_t entryCount = declared ? info->xfbShaderVaryingCount : info->xfbVaryingCount;
    bool derived[kLinkXfbBufferCount] = {};
    for (uint32_t i = 0; info->xfbEntries && i < entryCount; ++i) {
        const LinkedXfbEntry& e = info->xfbEntries[i];
        // Records naming an output or a buffer that is not there are passed
        // over: both indexes come from the library.
        if (e.outputIndex >= info->xfbOutputCount || e.bufferIndex >= buffers) continue;
        const LinkedXfbOutput& o = info->xfbOutputs[e.outputIndex];
        if (declared)
            info->xfbVaryingMaxNameLength =
                std::max(info->xfbVaryingMaxNameLength, nameLength(o.altName ? o.altName : o.name) + 1);
        int64_t stride = e.stride;
        if (e.stride == -1) {
            stride = int64_t(e.offset) + 4ll * o.components * std::max(1u, o.arraySize);
            derived[e.bufferIndex] = true;
        }
        int32_t& s = info->xfbBufferStrides[e.bufferIndex];
        s = int32_t(std::min<int64_t>(std::max<int64_t>(s, stride), INT32_MAX));
    }
    for (uint32_t b = 0; b < buffers; ++b)
        if (derived[b]) info->xfbBufferStrides[b] += int32_t(info->xfbBufferExtra[b]);
    if (declared) return true;
    const uint32_t n = info->xfbVaryingCount;
    info->xfbVaryingOutputMap = static_cast<uint32_t*>(calloc(n, sizeof(uint32_t)));
    info->xfbVaryingEntryMap = static_cast<uint32_t*>(calloc(n, sizeof(uint32_t)));
    if (!info->xfbVaryingOutputMap || !info->xfbVaryingEntryMap) {
        free(info->xfbVaryingOutputMap);
        free(info->xfbVaryingEntryMap);
        info->xfbVaryingOutputMap = info->xfbVaryingEntryMap = nullptr;
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    info->xfbLinkedVaryingCount = n;
    info->xfbVaryingMaxNameLength = 0;
    for (uint32_t r = 0; r < n; ++r) {
        const char* name = info->xfbVaryingNames ? info->xfbVaryingNames[r] : nullptr;
        info->xfbVaryingMaxNameLength = std::max(info->xfbVaryingMaxNameLength, nameLength(name) + 1);
        // Unmatched names (the markers) keep entry 0, which the readers
        // never dereference for a marker.
        for (uint32_t o = 0; o < info->xfbOutputCount; ++o) {
            if (!namesOutput(name, info->xfbOutputs[o])) continue;
            info->xfbVaryingOutputMap[r] = o;
            for (uint32_t e = 0; info->xfbEntries && e < n; ++e)
                if (info->xfbEntries[e].outputIndex == o) {
                    info->xfbVaryingEntryMap[r] = e;
                    break;
                }
            break;
        }
    }
    return true;
}

void programSetupStorageBlockBindings(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    bool marked = false;
    for (uint32_t i = 0; info->storageBlocks && i < info->storageBlockCount; ++i) {
        const LinkedStorageBlock& b = info->storageBlocks[i];
        for (uint32_t j = 0; j < (b.isArray ? std::max(1u, b.arraySize) : 1u); ++j) {
            const int64_t binding = int64_t(b.binding) + j;
            if (binding < 0 || binding >= kLinkBufferBindingCount) continue;
            for (uint32_t k = 0; k < kLinkStageCount; ++k)
                if (b.stageUsed[k]) info->storageBlockSlot[k][binding] = int32_t(b.slotBase + j);
            stateMarkStorageBlock(context, uint32_t(binding));
            marked = true;
        }
    }
    if (marked) stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceStorageBuffers);
}

void programSetupAtomicCounterBindings(GLContext* context, ProgramObject* program) {
    ProgramLinkInfo* info = program->linkInfo;
    bool marked = false;
    for (uint32_t i = 0; info->atomicBuffers && i < info->atomicBufferCount; ++i) {
        const LinkedAtomicCounterBuffer& b = info->atomicBuffers[i];
        for (uint32_t j = 0; j < (b.isArray ? std::max(1u, b.arraySize) : 1u); ++j) {
            const uint64_t binding = uint64_t(b.binding) + j;
            if (binding >= kLinkBufferBindingCount) continue;
            for (uint32_t k = 0; k < kLinkStageCount; ++k)
                if (b.stageUsed[k]) info->atomicBufferSlot[k][binding] = int32_t(b.slotBase + j);
            marked = true;
        }
    }
    if (marked) stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceAtomicCounterBuffers);
}

bool programPostLink(GLContext* context, ProgramObject* program) {
    if (!program->linkInfo) return false;
    programBuildAttributeMaps(program);
    programBuildFragDataMap(program);
    // The first link of a context switches the legacy sets' draws to the
    // entries that validate lazily.
    installProgramDrawCallbacks(context);
    // The program's inputs may be those of the vertex stage in use.
    armLazyDrawValidation(context);
    programAssignBlockBindings(program);
    programAssignSamplerUnits(context, program);
    if (!programAllocUniformStorage(context, program)) return false;
    programComputeResourceOffsets(program->linkInfo);
    if (!programSetupUniformTables(context, program)) return false;
    if (!programSetupSubroutineUniforms(context, program)) return false;
    programSetupSubroutines(program->linkInfo);
    programStoreSubroutineSelection(context, program, false);
    if (!programSetupXfbOutputs(context, program)) return false;
    programSetupStorageBlockBindings(context, program);
    programSetupAtomicCounterBindings(context, program);
    return programBuildUniformRecords(context, program);
}
