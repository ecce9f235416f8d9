// The program-interface queries by resource index: a resource's name and
// its properties, read from the link information as the last link left it.
// Nothing is cached; each query walks the table concerned. Indexes and
// counts the library wrote are checked against the tables they point into:
// a record that points outside them reads as absent.
#include "gl/shader/program_resources.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr const char* kNextBuffer = "gl_NextBuffer";
constexpr const char* kSkipComponents = "gl_SkipComponents";

// 1-4 for "gl_SkipComponents1" .. "4", 0 for "gl_NextBuffer", -1 otherwise.
int markerValue(const char* name) {
    if (!name) return -1;
    if (strcmp(name, kNextBuffer) == 0) return 0;
    const size_t n = strlen(kSkipComponents);
    if (strncmp(name, kSkipComponents, n) == 0 && name[n] >= '1' && name[n] <= '4' && name[n + 1] == 0)
        return name[n] - '0';
    return -1;
}

int32_t nameLength(const char* name) { return int32_t(name ? strlen(name) : 0); }

// ---- Transform-feedback varyings ---------------------------------------------------

struct XfbVarying {
    const char* name;
    const LinkedXfbOutput* output;  // null for a marker or a missing record
    const LinkedXfbEntry* entry;
};

uint32_t xfbVaryingCount(const ProgramLinkInfo* info) {
    return info->xfbFromShader ? info->xfbShaderVaryingCount : info->xfbVaryingCount;
}

const LinkedXfbOutput* xfbOutputAt(const ProgramLinkInfo* info, uint32_t i) {
    return info->xfbOutputs && i < info->xfbOutputCount ? &info->xfbOutputs[i] : nullptr;
}

XfbVarying xfbVarying(const ProgramLinkInfo* info, uint32_t r) {
    XfbVarying v{nullptr, nullptr, nullptr};
    if (info->xfbFromShader) {
        v.entry = info->xfbEntries ? &info->xfbEntries[r] : nullptr;
        if (v.entry) v.output = xfbOutputAt(info, v.entry->outputIndex);
        v.name = v.output ? v.output->name : nullptr;
        return v;
    }
    v.name = info->xfbVaryingNames ? info->xfbVaryingNames[r] : nullptr;
    if (markerValue(v.name) >= 0) return v;
    // The maps hold the names of the last link; names recorded since have
    // no records until the next.
    if (r >= info->xfbLinkedVaryingCount) return v;
    if (info->xfbVaryingOutputMap) v.output = xfbOutputAt(info, info->xfbVaryingOutputMap[r]);
    if (info->xfbVaryingEntryMap && info->xfbEntries) v.entry = &info->xfbEntries[info->xfbVaryingEntryMap[r]];
    return v;
}

// ---- Interfaces and stages ----------------------------------------------------------

// The stage of a subroutine interface (0 vertex, 1 fragment, 2 compute,
// 3 geometry, 4 tessellation control, 5 tessellation evaluation), or -1.
int subroutineStage(uint32_t interface, bool* uniformInterface) {
    static constexpr int kStages[6] = {0, 4, 5, 3, 1, 2};  // GL's order: vertex, tess control, tess eval, ...
    if (interface >= GL_VERTEX_SUBROUTINE && interface <= GL_COMPUTE_SUBROUTINE) {
        *uniformInterface = false;
        return kStages[interface - GL_VERTEX_SUBROUTINE];
    }
    if (interface >= GL_VERTEX_SUBROUTINE_UNIFORM && interface <= GL_COMPUTE_SUBROUTINE_UNIFORM) {
        *uniformInterface = true;
        return kStages[interface - GL_VERTEX_SUBROUTINE_UNIFORM];
    }
    return -1;
}

// The stage slot a GL_REFERENCED_BY_*_SHADER property reads, or -1.
int referencedStage(uint32_t prop) {
    switch (prop) {
    case GL_REFERENCED_BY_VERTEX_SHADER: return 0;
    case GL_REFERENCED_BY_FRAGMENT_SHADER: return 1;
    case GL_REFERENCED_BY_COMPUTE_SHADER: return 2;
    case GL_REFERENCED_BY_GEOMETRY_SHADER: return 3;
    case GL_REFERENCED_BY_TESS_CONTROL_SHADER: return 4;
    case GL_REFERENCED_BY_TESS_EVALUATION_SHADER: return 5;
    default: return -1;
    }
}

bool programStage(const ProgramObject* p, int stage) {
    switch (stage) {
    case 0: return p->hasVertex;
    case 1: return p->hasFragment;
    case 2: return p->hasCompute;
    case 3: return p->hasGeometry;
    case 4: return p->hasTessControl;
    case 5: return p->hasTessEval;
    default: return false;
    }
}

// The varying table of the program's inputs when it has no vertex stage:
// the first present of tessellation control, tessellation evaluation,
// geometry and fragment.
const LinkedVaryingTable* inputTable(const ProgramObject* p, const ProgramLinkInfo* info) {
    if (p->hasTessControl) return &info->tessControlInputs;
    if (p->hasTessEval) return &info->tessEvalInputs;
    if (p->hasGeometry) return &info->geometryInputs;
    if (p->hasFragment) return &info->fragmentInputs;
    return nullptr;
}

// The outputs of a program without a fragment stage: those of its last
// vertex-processing stage, the ones a following stage would read.
const LinkedVaryingTable* outputTable(const ProgramObject* p, const ProgramLinkInfo* info) {
    if (p->hasGeometry) return &info->geometryOutputs;
    if (p->hasTessEval) return &info->tessEvalOutputs;
    if (p->hasTessControl) return &info->tessControlOutputs;
    if (p->hasVertex) return &info->vertexOutputs;
    return nullptr;
}

// Arrayed varyings are listed element by element; the first element (the
// one that carries the base name) stands for the array.
bool varyingVisible(const LinkedVarying& v) { return !v.arrayElement || v.baseName; }

uint32_t visibleCount(const LinkedVaryingTable* t) {
    uint32_t n = 0;
    for (uint32_t i = 0; t && t->entries && i < t->count; ++i) n += varyingVisible(t->entries[i]) ? 1 : 0;
    return n;
}

const LinkedVarying* visibleEntry(const LinkedVaryingTable* t, uint32_t r) {
    if (!t || !t->entries) return nullptr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < t->count; ++i) {
        if (!varyingVisible(t->entries[i])) continue;
        if (n++ == r) return &t->entries[i];
    }
    return r < t->count ? &t->entries[r] : nullptr;
}

// The table a GL_UNIFORM resource index falls in.
enum class UniformTable { Uniform, Sampler, Image, Atomic, None };

UniformTable uniformSpace(const ProgramLinkInfo* info, uint32_t r, uint32_t* record) {
    if (r < info->uniformIndexBase || r >= info->uniformResourceCount) return UniformTable::None;
    if (r < info->samplerIndexBase) {
        const uint32_t hidden =
            info->hiddenUniformEnd > info->uniformCount ? info->hiddenUniformEnd - info->uniformCount : 0;
        *record = r < info->uniformCount ? r : r + hidden;
        return info->uniforms && *record < info->uniformRecordCount ? UniformTable::Uniform : UniformTable::None;
    }
    if (r < info->imageIndexBase) {
        *record = r - info->samplerIndexBase;
        return info->samplers && *record < info->samplerCount ? UniformTable::Sampler : UniformTable::None;
    }
    if (r < info->atomicIndexBase) {
        *record = r - info->imageIndexBase;
        return info->images && *record < info->imageCount ? UniformTable::Image : UniformTable::None;
    }
    *record = r - info->atomicIndexBase;
    return info->atomicCounters && *record < info->atomicCounterCount ? UniformTable::Atomic : UniformTable::None;
}

// ---- Property readers --------------------------------------------------------------

// One property's answer: a value, or a list (GL_ACTIVE_VARIABLES,
// GL_COMPATIBLE_SUBROUTINES).
struct Answer {
    int32_t value = 0;
    const uint32_t* list = nullptr;
    uint32_t listCount = 0;
    bool isList = false;
    std::vector<uint32_t> made;  // a list made for the answer
};

bool setValue(Answer& a, int32_t v) {
    a.value = v;
    return true;
}

bool setList(Answer& a, const uint32_t* list, uint32_t n) {
    a.isList = true;
    a.list = list;
    a.listCount = list ? n : 0;
    return true;
}

bool stageFlag(const uint32_t* stageUsed, uint32_t prop, Answer& a) {
    const int s = referencedStage(prop);
    return s >= 0 && setValue(a, stageUsed[s] ? 1 : 0);
}

int32_t atomicBufferOfRecord(const ProgramLinkInfo* info, uint32_t record) {
    for (uint32_t b = 0; info->atomicBuffers && b < info->atomicBufferCount; ++b) {
        const LinkedAtomicCounterBuffer& buffer = info->atomicBuffers[b];
        for (uint32_t k = 0; buffer.activeVariables && k < buffer.activeVariableCount; ++k)
            if (buffer.activeVariables[k] == record) return int32_t(buffer.bufferIndex);
    }
    return -1;
}

bool uniformProp(const ProgramLinkInfo* info, uint32_t record, uint32_t prop, Answer& a) {
    const LinkedUniform& u = info->uniforms[record];
    const bool inBlock = u.blockIndex != -1;
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(u.name) + (u.isArray ? 4 : 1));
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(u.typeCode)));
    case GL_ARRAY_SIZE: return setValue(a, u.isArray ? int32_t(u.arraySize) : 1);
    case GL_BLOCK_INDEX: return setValue(a, u.blockIndex);
    case GL_OFFSET: return setValue(a, inBlock ? int32_t(u.offset) : -1);
    case GL_ARRAY_STRIDE: return setValue(a, inBlock ? (u.isArray ? int32_t(u.arrayStride) : 0) : -1);
    case GL_MATRIX_STRIDE: return setValue(a, inBlock ? int32_t(u.matrixStride) : -1);
    case GL_IS_ROW_MAJOR: return setValue(a, inBlock ? int32_t(u.rowMajor) : 0);
    case GL_LOCATION: return setValue(a, inBlock ? -1 : u.baseLocation);
    case GL_ATOMIC_COUNTER_BUFFER_INDEX: return setValue(a, atomicBufferOfRecord(info, record));
    default: return stageFlag(u.stageUsed, prop, a);
    }
}

// Samplers and images share the answers of an opaque uniform outside any
// block; they differ in the name length and the stage flags.
bool opaqueProp(int32_t nameLengthValue, uint32_t typeCode, uint32_t isArray, uint32_t arraySize, int32_t location,
                const uint32_t* stageUsed, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLengthValue);
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(typeCode)));
    case GL_ARRAY_SIZE: return setValue(a, isArray ? int32_t(arraySize) : 1);
    case GL_OFFSET:
    case GL_BLOCK_INDEX:
    case GL_ARRAY_STRIDE:
    case GL_MATRIX_STRIDE:
    case GL_ATOMIC_COUNTER_BUFFER_INDEX: return setValue(a, -1);
    case GL_IS_ROW_MAJOR: return setValue(a, 0);
    case GL_LOCATION: return setValue(a, location);
    default: return stageUsed && stageFlag(stageUsed, prop, a);
    }
}

bool samplerProp(const LinkedSampler& s, uint32_t prop, Answer& a) {
    return opaqueProp(nameLength(s.name) + (s.isArray ? 4 : 1), s.typeCode, s.isArray, s.arraySize, s.baseLocation,
                      s.stageSlots, prop, a);
}

bool imageProp(const LinkedImage& m, uint32_t prop, Answer& a) {
    return opaqueProp(int32_t(m.nameLength), m.typeCode, m.isArray, m.arraySize, m.baseLocation, m.stageUsed, prop, a);
}

bool atomicCounterProp(const LinkedAtomicCounter& c, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, int32_t(c.nameLength) + (c.isArray ? 3 : 0));
    case GL_TYPE: return setValue(a, int32_t(GL_UNSIGNED_INT_ATOMIC_COUNTER));
    case GL_ARRAY_SIZE: return setValue(a, int32_t(c.arraySize));
    case GL_ARRAY_STRIDE: return setValue(a, int32_t(c.arrayStride));
    case GL_OFFSET: return setValue(a, int32_t(c.offset));
    case GL_ATOMIC_COUNTER_BUFFER_INDEX: return setValue(a, int32_t(c.bufferIndex));
    case GL_BLOCK_INDEX:
    case GL_MATRIX_STRIDE:
    case GL_LOCATION: return setValue(a, -1);
    case GL_IS_ROW_MAJOR: return setValue(a, 0);
    default: return stageFlag(c.stageUsed, prop, a);
    }
}

bool uniformBlockProp(const LinkedUniformBlock& b, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(b.name) + 1);
    case GL_BUFFER_BINDING: return setValue(a, b.binding);
    case GL_BUFFER_DATA_SIZE: return setValue(a, int32_t(b.dataSize));
    case GL_NUM_ACTIVE_VARIABLES: return setValue(a, int32_t(b.activeVariableCount));
    case GL_ACTIVE_VARIABLES: return setList(a, b.activeVariables, b.activeVariableCount);
    default: return stageFlag(b.stageUsed, prop, a);
    }
}

bool atomicBufferProp(const ProgramLinkInfo* info, const LinkedAtomicCounterBuffer& b, uint32_t prop, Answer& a) {
    // The counters that name this buffer; the buffer's list is read no
    // further than it reaches.
    uint32_t n = 0;
    for (uint32_t i = 0; info->atomicCounters && i < info->atomicCounterCount; ++i)
        n += info->atomicCounters[i].bufferIndex == b.bufferIndex ? 1 : 0;
    switch (prop) {
    case GL_BUFFER_BINDING: return setValue(a, int32_t(b.binding));
    case GL_BUFFER_DATA_SIZE: return setValue(a, int32_t(b.dataSize));
    case GL_NUM_ACTIVE_VARIABLES: return setValue(a, int32_t(n));
    case GL_ACTIVE_VARIABLES:
        return setList(a, b.activeVariables, n < b.activeVariableCount ? n : b.activeVariableCount);
    default: return stageFlag(b.stageUsed, prop, a);
    }
}

bool attributeProp(const LinkedAttribute& r, uint32_t prop, Answer& a) {
    const bool noLocation = r.kind == 12 || r.kind == 13 || r.kind == 16 || r.kind == 17 || r.kind == 18;
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(r.name) + (r.arraySize ? 4 : 1));
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(r.typeCode)));
    case GL_ARRAY_SIZE: return setValue(a, r.arraySize ? int32_t(r.arraySize) : 1);
    case GL_LOCATION: return setValue(a, noLocation ? -1 : r.location);
    case GL_LOCATION_COMPONENT: return setValue(a, noLocation ? -1 : int32_t(r.component));
    case GL_IS_PER_PATCH: return setValue(a, 0);
    default: {
        const int s = referencedStage(prop);
        return s >= 0 && setValue(a, s == 0 ? 1 : 0);
    }
    }
}

bool fragmentOutputProp(const LinkedFragmentOutput& o, uint32_t prop, Answer& a) {
    const bool builtIn = o.name && strncmp(o.name, "gl_", 3) == 0;
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(o.name) + 1);
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(o.typeCode)));
    case GL_ARRAY_SIZE: return setValue(a, o.arraySize ? int32_t(o.arraySize) : 1);
    case GL_LOCATION: return setValue(a, builtIn ? -1 : o.location);
    case GL_LOCATION_COMPONENT: return setValue(a, builtIn ? -1 : int32_t(o.component));
    case GL_LOCATION_INDEX: return setValue(a, builtIn ? -1 : int32_t(o.index));
    case GL_IS_PER_PATCH: return setValue(a, 0);
    default: {
        const int s = referencedStage(prop);
        return s >= 0 && setValue(a, s == 1 ? 1 : 0);
    }
    }
}

// A varying of an input (stages after the vertex stage) or output (stages
// before the fragment stage) table.
bool varyingProp(const ProgramObject* p, const LinkedVarying& v, bool input, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(v.name) + 1);
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(v.typeCode)));
    // GL answers 1 for a variable that is no array.
    case GL_ARRAY_SIZE: return setValue(a, v.arraySize ? int32_t(v.arraySize) : 1);
    case GL_LOCATION: return setValue(a, v.hasLocation ? v.location : -1);
    case GL_LOCATION_COMPONENT: return setValue(a, int32_t(v.component));
    case GL_LOCATION_INDEX: return !input && setValue(a, -1);
    case GL_IS_PER_PATCH: return setValue(a, v.kind == 15 ? 1 : 0);
    default: {
        const int s = referencedStage(prop);
        if (s < 0) return false;
        // Inputs are never the vertex stage's, outputs never the fragment
        // stage's; neither is the compute stage's.
        if (s == 2 || s == (input ? 0 : 1)) return setValue(a, 0);
        return setValue(a, programStage(p, s) ? 1 : 0);
    }
    }
}

bool bufferVariableProp(const LinkedBufferVariable& v, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, int32_t(v.nameLength));
    case GL_TYPE: return setValue(a, int32_t(glslTypeToEnum(v.typeCode)));
    case GL_ARRAY_SIZE: return setValue(a, int32_t(v.arraySize));
    case GL_ARRAY_STRIDE: return setValue(a, int32_t(v.arrayStride));
    case GL_BLOCK_INDEX: return setValue(a, v.blockIndex);
    case GL_IS_ROW_MAJOR: return setValue(a, int32_t(v.rowMajor));
    case GL_MATRIX_STRIDE: return setValue(a, int32_t(v.matrixStride));
    case GL_OFFSET: return setValue(a, int32_t(v.offset));
    case GL_TOP_LEVEL_ARRAY_SIZE: return setValue(a, int32_t(v.topLevelArraySize));
    case GL_TOP_LEVEL_ARRAY_STRIDE: return setValue(a, int32_t(v.topLevelArrayStride));
    default: return stageFlag(v.stageUsed, prop, a);
    }
}

bool storageBlockProp(const LinkedStorageBlock& b, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, int32_t(b.nameLength));
    case GL_BUFFER_BINDING: return setValue(a, b.binding);
    case GL_BUFFER_DATA_SIZE: return setValue(a, int32_t(b.dataSize));
    case GL_NUM_ACTIVE_VARIABLES: return setValue(a, int32_t(b.activeVariableCount));
    case GL_ACTIVE_VARIABLES: return setList(a, b.activeVariables, b.activeVariableCount);
    default: return stageFlag(b.stageUsed, prop, a);
    }
}

bool subroutineUniformProp(const LinkedSubroutineUniform& u, int s, uint32_t prop, Answer& a) {
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(u.name) + (u.stageArraySize[s] > 1 ? 4 : 1));
    case GL_ARRAY_SIZE: return setValue(a, u.stageArraySize[s] ? int32_t(u.stageArraySize[s]) : 1);
    case GL_NUM_COMPATIBLE_SUBROUTINES: return setValue(a, int32_t(u.stageCompatibleCount[s]));
    case GL_COMPATIBLE_SUBROUTINES: return setList(a, u.stageCompatible[s], u.stageCompatibleCount[s]);
    case GL_LOCATION: return setValue(a, int32_t(u.stageLocation[s]));
    default: return false;
    }
}

// The transform-feedback buffers the captured varyings write, as the
// buffer interface's resources: resource k is the k-th binding index in
// ascending order that some varying writes.
struct XfbBuffers {
    uint32_t count = 0;
    uint32_t binding[kLinkXfbBufferCount] = {};
};

XfbBuffers xfbBuffersOf(const ProgramLinkInfo* info) {
    bool used[kLinkXfbBufferCount] = {};
    const uint32_t n = xfbVaryingCount(info);
    for (uint32_t r = 0; r < n; ++r) {
        const XfbVarying v = xfbVarying(info, r);
        if (v.entry && v.output && v.entry->bufferIndex < uint32_t(kLinkXfbBufferCount))
            used[v.entry->bufferIndex] = true;
    }
    XfbBuffers b;
    for (uint32_t i = 0; i < uint32_t(kLinkXfbBufferCount); ++i)
        if (used[i]) b.binding[b.count++] = i;
    return b;
}

// The varyings (resource indices) that write binding index `binding`.
std::vector<uint32_t> xfbBufferVaryings(const ProgramLinkInfo* info, uint32_t binding) {
    std::vector<uint32_t> list;
    const uint32_t n = xfbVaryingCount(info);
    for (uint32_t r = 0; r < n; ++r) {
        const XfbVarying v = xfbVarying(info, r);
        if (v.entry && v.output && v.entry->bufferIndex == binding) list.push_back(r);
    }
    return list;
}

bool xfbBufferProp(const ProgramLinkInfo* info, uint32_t r, uint32_t prop, Answer& a) {
    const XfbBuffers buffers = xfbBuffersOf(info);
    if (r >= buffers.count) return false;
    const uint32_t binding = buffers.binding[r];
    switch (prop) {
    case GL_BUFFER_BINDING: return setValue(a, int32_t(binding));
    case GL_NUM_ACTIVE_VARIABLES: return setValue(a, int32_t(xfbBufferVaryings(info, binding).size()));
    case GL_ACTIVE_VARIABLES:
        a.made = xfbBufferVaryings(info, binding);
        return setList(a, a.made.data(), uint32_t(a.made.size()));
    case GL_TRANSFORM_FEEDBACK_BUFFER_STRIDE:
        return setValue(a, info->xfbBufferStrides ? info->xfbBufferStrides[binding] : 0);
    default: return false;
    }
}

bool xfbVaryingProp(const ProgramLinkInfo* info, uint32_t r, uint32_t prop, Answer& a) {
    const XfbVarying v = xfbVarying(info, r);
    const int marker = info->xfbFromShader ? -1 : markerValue(v.name);
    switch (prop) {
    case GL_NAME_LENGTH: return setValue(a, nameLength(v.name) + 1);
    case GL_TYPE: return setValue(a, marker >= 0 || !v.output ? 0 : int32_t(glslTypeToEnum(v.output->typeCode)));
    case GL_ARRAY_SIZE: {
        if (marker >= 0) return setValue(a, marker);
        uint32_t base = 0, element = 0;
        bool indexed = false;
        if (v.name && strncmp(v.name, "gl_", 3) != 0 && parseResourceArrayName(v.name, &base, &element, &indexed) &&
            indexed)
            return setValue(a, 1);
        return setValue(a, v.output ? int32_t(v.output->arraySize) : 0);
    }
    case GL_OFFSET: return setValue(a, v.entry ? int32_t(v.entry->offset) : 0);
    case GL_TRANSFORM_FEEDBACK_BUFFER_INDEX: {
        // The index of its buffer among the buffer interface's resources.
        if (marker >= 0 || !v.entry) return setValue(a, -1);
        const XfbBuffers buffers = xfbBuffersOf(info);
        for (uint32_t k = 0; k < buffers.count; ++k)
            if (buffers.binding[k] == v.entry->bufferIndex) return setValue(a, int32_t(k));
        return setValue(a, -1);
    }
    default: return false;
    }
}

// How a reader treats a property it does not answer.
enum class Unanswered {
    Stop,      // checking on: GL_INVALID_OPERATION for a resource property, else GL_INVALID_ENUM; checking off: stop
    Skip,      // checking on: as Stop; checking off: skip it and go on
    EnumSkip,  // checking on: GL_INVALID_ENUM whatever the property; checking off: skip it
};

// One resource of one interface, ready to answer properties.
struct Resource {
    const ProgramObject* program;
    const ProgramLinkInfo* info;
    uint32_t interface;
    uint32_t index;   // the resource index
    uint32_t record;  // the record in the table it reads
    int stage;        // subroutine interfaces
    UniformTable uniformTable;
    const LinkedVarying* varying;  // input and output varyings
    bool vertexAttributes;         // program inputs from the attribute table
    bool fragmentOutputs;          // program outputs from the fragment-output table
    Unanswered unanswered;
};

bool answer(GLContext* context, const Resource& r, uint32_t prop, Answer& a) {
    const ProgramLinkInfo* info = r.info;
    switch (r.interface) {
    case GL_UNIFORM:
        switch (r.uniformTable) {
        case UniformTable::Uniform: return uniformProp(info, r.record, prop, a);
        case UniformTable::Sampler: return samplerProp(info->samplers[r.record], prop, a);
        case UniformTable::Image: return imageProp(info->images[r.record], prop, a);
        case UniformTable::Atomic: return atomicCounterProp(info->atomicCounters[r.record], prop, a);
        case UniformTable::None: return false;
        }
        return false;
    case GL_UNIFORM_BLOCK: return uniformBlockProp(info->uniformBlocks[r.index], prop, a);
    case GL_ATOMIC_COUNTER_BUFFER: return atomicBufferProp(info, info->atomicBuffers[r.index], prop, a);
    case GL_PROGRAM_INPUT:
        if (r.vertexAttributes) return attributeProp(info->attributes[r.index], prop, a);
        return r.varying && varyingProp(r.program, *r.varying, true, prop, a);
    case GL_PROGRAM_OUTPUT:
        if (r.fragmentOutputs) return fragmentOutputProp(info->fragmentOutputs[r.index], prop, a);
        return r.varying && varyingProp(r.program, *r.varying, false, prop, a);
    case GL_BUFFER_VARIABLE: return bufferVariableProp(info->bufferVariables[r.index], prop, a);
    case GL_SHADER_STORAGE_BLOCK: return storageBlockProp(info->storageBlocks[r.index], prop, a);
    case GL_TRANSFORM_FEEDBACK_VARYING: return xfbVaryingProp(info, r.index, prop, a);
    case GL_TRANSFORM_FEEDBACK_BUFFER: return xfbBufferProp(info, r.index, prop, a);
    default: break;
    }
    bool uniformInterface = false;
    if (subroutineStage(r.interface, &uniformInterface) < 0) return false;
    if (uniformInterface)
        return r.record < info->subroutineUniformCount &&
               subroutineUniformProp(info->subroutineUniforms[r.record], r.stage, prop, a);
    uint32_t found = 0;
    if (prop != GL_NAME_LENGTH || !findSubroutineByIndex(r.program, uint32_t(r.stage), r.index, &found)) return false;
    (void)context;
    return setValue(a, nameLength(info->subroutines[found].name) + 1);
}

// The number of resources an interface has as the property query bounds
// them, and the resource of an index below it; false for an interface the
// property query does not know.
bool interfaceBound(GLContext*, const ProgramObject* p, uint32_t interface, uint32_t* bound) {
    const ProgramLinkInfo* info = p->linkInfo;
    *bound = 0;
    if (!info) return interface >= GL_UNIFORM && interface <= GL_TRANSFORM_FEEDBACK_BUFFER;
    const auto table = [bound](uint32_t count, const void* records) { *bound = records ? count : 0; };
    switch (interface) {
    case GL_UNIFORM: *bound = info->uniformResourceCount; return true;
    case GL_UNIFORM_BLOCK: table(info->uniformBlockCount, info->uniformBlocks); return true;
    case GL_ATOMIC_COUNTER_BUFFER: table(info->atomicBufferCount, info->atomicBuffers); return true;
    case GL_PROGRAM_INPUT:
        if (p->hasVertex)
            table(info->attributeCount, info->attributes);
        else if (const LinkedVaryingTable* t = inputTable(p, info))
            table(t->count, t->entries);
        return true;
    case GL_PROGRAM_OUTPUT:
        if (p->hasFragment)
            table(info->fragmentOutputCount, info->fragmentOutputs);
        else if (const LinkedVaryingTable* t = outputTable(p, info))
            table(t->count, t->entries);
        return true;
    case GL_BUFFER_VARIABLE: table(info->bufferVariableCount, info->bufferVariables); return true;
    case GL_SHADER_STORAGE_BLOCK: table(info->storageBlockCount, info->storageBlocks); return true;
    case GL_TRANSFORM_FEEDBACK_VARYING: *bound = xfbVaryingCount(info); return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER: *bound = xfbBuffersOf(info).count; return true;
    default: break;
    }
    bool uniformInterface = false;
    const int s = subroutineStage(interface, &uniformInterface);
    if (s < 0) return false;
    if (uniformInterface) {
        // One table for all stages: the stage's count must not reach past it.
        const uint32_t n = info->stageSubroutineUniformCount[s];
        table(n < info->subroutineUniformCount ? n : info->subroutineUniformCount, info->subroutineUniforms);
    } else {
        table(info->stageSubroutineCount[s], info->subroutines);
    }
    return true;
}

Resource resourceOf(const ProgramObject* p, uint32_t interface, uint32_t index) {
    Resource r{};
    r.program = p;
    r.info = p->linkInfo;
    r.interface = interface;
    r.index = index;
    r.record = index;
    r.stage = -1;
    r.uniformTable = UniformTable::None;
    r.unanswered = Unanswered::Stop;
    const ProgramLinkInfo* info = p->linkInfo;
    bool uniformInterface = false;
    switch (interface) {
    case GL_UNIFORM: r.uniformTable = uniformSpace(info, index, &r.record); break;
    case GL_PROGRAM_INPUT:
        r.vertexAttributes = p->hasVertex;
        if (!r.vertexAttributes) r.varying = visibleEntry(inputTable(p, info), index);
        break;
    case GL_PROGRAM_OUTPUT:
        r.fragmentOutputs = p->hasFragment;
        if (!r.fragmentOutputs) r.varying = visibleEntry(outputTable(p, info), index);
        break;
    case GL_BUFFER_VARIABLE:
    case GL_SHADER_STORAGE_BLOCK:
    case GL_TRANSFORM_FEEDBACK_VARYING: r.unanswered = Unanswered::Skip; break;
    case GL_TRANSFORM_FEEDBACK_BUFFER: r.unanswered = Unanswered::EnumSkip; break;
    default:
        r.stage = subroutineStage(interface, &uniformInterface);
        if (r.stage >= 0) r.unanswered = Unanswered::EnumSkip;
        // A stage's subroutine uniforms are numbered by the stage.
        if (r.stage >= 0 && uniformInterface) {
            const int32_t record = subroutineUniformRecord(info, uint32_t(r.stage), index);
            r.record = record < 0 ? info->subroutineUniformCount : uint32_t(record);
        }
        break;
    }
    return r;
}

ProgramObject* programOf(GLContext* context, uint32_t name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindProgram) return reinterpret_cast<ProgramObject*>(object);
    if (checks) glRecordErrorIn(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// Walks the properties while room is left; false when a property stopped
// the walk with an error.
int32_t readProperties(GLContext* context, const Resource& r, int32_t propCount, const uint32_t* props, int32_t bufSize,
                       int32_t* params, bool checks) {
    int32_t written = 0;
    for (int32_t i = 0; i < propCount && written < bufSize; ++i) {
        Answer a;
        if (!answer(context, r, props[i], a)) {
            if (checks) {
                const bool resourceProp = props[i] >= GL_NAME_LENGTH && props[i] <= GL_LOCATION;
                glRecordErrorIn(context, r.unanswered != Unanswered::EnumSkip && resourceProp ? kGLInvalidOperation
                                                                                              : kGLInvalidEnum);
                break;
            }
            if (r.unanswered == Unanswered::Stop) break;
            continue;
        }
        if (!a.isList) {
            params[written++] = a.value;
            continue;
        }
        for (uint32_t k = 0; k < a.listCount && written < bufSize; ++k) params[written++] = int32_t(a.list[k]);
    }
    return written;
}

// The name a resource index stands for and whether "[0]" follows it; null
// for an index that names nothing.
const char* resourceName(const ProgramObject* p, uint32_t interface, uint32_t index, bool* suffix) {
    const ProgramLinkInfo* info = p->linkInfo;
    *suffix = false;
    const Resource r = resourceOf(p, interface, index);
    switch (interface) {
    case GL_UNIFORM:
        switch (r.uniformTable) {
        case UniformTable::Uniform: *suffix = info->uniforms[r.record].isArray; return info->uniforms[r.record].name;
        case UniformTable::Sampler: *suffix = info->samplers[r.record].isArray; return info->samplers[r.record].name;
        case UniformTable::Image: *suffix = info->images[r.record].isArray; return info->images[r.record].name;
        case UniformTable::Atomic:
            *suffix = info->atomicCounters[r.record].isArray;
            return info->atomicCounters[r.record].name;
        case UniformTable::None: return nullptr;
        }
        return nullptr;
    case GL_UNIFORM_BLOCK: *suffix = info->uniformBlocks[index].isArray; return info->uniformBlocks[index].name;
    case GL_SHADER_STORAGE_BLOCK: *suffix = info->storageBlocks[index].isArray; return info->storageBlocks[index].name;
    case GL_BUFFER_VARIABLE: {
        // An array is named by its first element, as GL names it; only an
        // array has a stride (a plain member's array size reads 1).
        const LinkedBufferVariable& v = info->bufferVariables[index];
        *suffix = v.arrayStride != 0;
        return v.name;
    }
    case GL_PROGRAM_INPUT:
        // An array input is named by its first element, as GL names it.
        if (r.vertexAttributes) {
            *suffix = info->attributes[index].arraySize != 0;
            return info->attributes[index].name;
        }
        break;
    case GL_PROGRAM_OUTPUT:
        if (r.fragmentOutputs) return info->fragmentOutputs[index].name;
        break;
    case GL_TRANSFORM_FEEDBACK_VARYING: return xfbVarying(info, index).name;
    default: {
        bool uniformInterface = false;
        const int s = subroutineStage(interface, &uniformInterface);
        if (s < 0) return nullptr;
        if (uniformInterface) {
            const int32_t record = subroutineUniformRecord(info, uint32_t(s), index);
            if (record < 0) return nullptr;
            const LinkedSubroutineUniform& u = info->subroutineUniforms[record];
            *suffix = u.stageArraySize[s] > 1;
            return u.name;
        }
        uint32_t found = 0;
        return findSubroutineByIndex(p, uint32_t(s), index, &found) ? info->subroutines[found].name : nullptr;
    }
    }
    if (!r.varying) return nullptr;
    if (r.varying->arrayElement && r.varying->baseName) {
        *suffix = true;
        return r.varying->baseName;
    }
    return r.varying->name;
}

// Copies `source` (and "[0]" after it when asked) into a buffer of bufSize
// bytes, cut to fit and terminated; length gets the characters written.
void copyName(const char* source, bool suffix, int32_t bufSize, int32_t* length, char* name) {
    const size_t sourceLength = strlen(source);
    const size_t full = sourceLength + (suffix ? 3 : 0);
    const size_t n = size_t(bufSize) < full + 1 ? size_t(bufSize) : full + 1;
    if (name) {
        static constexpr char kElementZero[] = "[0]";
        for (size_t i = 0; i + 1 < n; ++i) name[i] = i < sourceLength ? source[i] : kElementZero[i - sourceLength];
        name[n - 1] = 0;
    }
    if (length) *length = int32_t(n - 1);
}

bool nameIs(const char* recordName, const char* q, const char* q0) {
    return recordName && (strcmp(recordName, q) == 0 || (q0 && strcmp(recordName, q0) == 0));
}

// The record position of a name in a table of records with a `name` field.
template <class T>
uint32_t findByName(const T* records, uint32_t count, const char* q, const char* q0) {
    for (uint32_t i = 0; records && i < count; ++i)
        if (nameIs(records[i].name, q, q0)) return i;
    return GL_INVALID_INDEX;
}

template <class T>
uint32_t findByBase(const T* records, uint32_t count, const char* q, uint32_t baseLength) {
    for (uint32_t i = 0; records && i < count; ++i)
        if (records[i].name && strlen(records[i].name) == baseLength && strncmp(records[i].name, q, baseLength) == 0)
            return i;
    return GL_INVALID_INDEX;
}

// A buffer variable by its name, an array's also by its first element's
// ("a.b[0]" names the array a.b).
uint32_t bufferVariableIndexByName(const ProgramLinkInfo* info, const char* q, const char* q0, uint32_t baseLength,
                                   bool indexZero) {
    const uint32_t i = findByName(info->bufferVariables, info->bufferVariableCount, q, q0);
    if (i != GL_INVALID_INDEX || !indexZero) return i;
    for (uint32_t k = 0; info->bufferVariables && k < info->bufferVariableCount; ++k) {
        const LinkedBufferVariable& v = info->bufferVariables[k];
        if ((v.arrayStride != 0) && v.name && strlen(v.name) == baseLength && strncmp(v.name, q, baseLength) == 0)
            return k;
    }
    return GL_INVALID_INDEX;
}

uint32_t uniformIndexByName(const ProgramLinkInfo* info, const char* q, uint32_t baseLength, bool indexZero) {
    for (uint32_t p = 0; info->uniforms && p < info->uniformRecordCount; ++p) {
        const LinkedUniform& u = info->uniforms[p];
        // Type code 81 marks records that are no resource of their own.
        if (u.typeCode == 81 || !u.name) continue;
        const bool match = strcmp(u.name, q) == 0 ||
                           (indexZero && strlen(u.name) == baseLength && strncmp(u.name, q, baseLength) == 0);
        if (!match) continue;
        if (p < info->uniformCount) return p;
        const uint32_t hidden = info->hiddenUniformEnd - info->uniformCount;
        // A record among the hidden ones has no resource index.
        return p >= info->hiddenUniformEnd ? p - hidden : GL_INVALID_INDEX;
    }
    uint32_t i = findByBase(info->samplers, info->samplerCount, q, baseLength);
    if (i != GL_INVALID_INDEX) return info->samplerIndexBase + i;
    i = findByBase(info->images, info->imageCount, q, baseLength);
    if (i != GL_INVALID_INDEX) return info->imageIndexBase + i;
    i = findByBase(info->atomicCounters, info->atomicCounterCount, q, baseLength);
    if (i != GL_INVALID_INDEX) return info->atomicIndexBase + i;
    return GL_INVALID_INDEX;
}

// The visible number of the varying that a name (or its array element)
// names.
// `baseLength`: the length of the query's name without its subscript, by
// which an arrayed varying is found as "name" and as "name[0]".
uint32_t varyingIndexByName(const LinkedVaryingTable* t, const char* q, const char* q0, uint32_t baseLength,
                            uint32_t element) {
    uint32_t n = 0;
    for (uint32_t i = 0; t && t->entries && i < t->count; ++i) {
        const LinkedVarying& v = t->entries[i];
        if (!varyingVisible(v)) continue;
        if (v.arrayElement && v.arraySize > element && v.baseName && strlen(v.baseName) == baseLength &&
            strncmp(v.baseName, q, baseLength) == 0)
            return n;
        if (nameIs(v.name, q, q0)) return n;
        ++n;
    }
    return GL_INVALID_INDEX;
}

uint32_t xfbIndexByName(const ProgramLinkInfo* info, const char* q, const char* q0) {
    if (strcmp(q, kNextBuffer) == 0 || strncmp(q, kSkipComponents, strlen(kSkipComponents)) == 0)
        return GL_INVALID_INDEX;
    const uint32_t count = xfbVaryingCount(info);
    for (uint32_t i = 0; i < count; ++i) {
        const XfbVarying v = xfbVarying(info, i);
        if (v.output && nameIs(v.output->name, q0, q)) return i;
    }
    return GL_INVALID_INDEX;
}

// A name with "[0]" appended, in a buffer the caller frees.
struct ElementZeroName {
    explicit ElementZeroName(const char* q) {
        const size_t n = strlen(q);
        text = new (std::nothrow) char[n + 4];
        if (!text) return;
        memcpy(text, q, n);
        memcpy(text + n, "[0]", 4);
    }
    ~ElementZeroName() { delete[] text; }
    ElementZeroName(const ElementZeroName&) = delete;
    ElementZeroName& operator=(const ElementZeroName&) = delete;
    char* text = nullptr;
};

bool fragmentOutputStop(const LinkedFragmentOutput& o) { return o.name && strncmp(o.name, "gl_", 3) == 0; }

// The vertex input a name gives: the record of that name or of that name
// with "[0]" appended, or an array whose first element the name gives
// ("a[0]" for the array a).
uint32_t attributeIndexByName(const ProgramLinkInfo* info, const char* q, const char* q0, uint32_t baseLength,
                              bool indexZero) {
    const uint32_t i = findByName(info->attributes, info->attributeCount, q, q0);
    if (i != GL_INVALID_INDEX || !indexZero) return i;
    for (uint32_t k = 0; info->attributes && k < info->attributeCount; ++k) {
        const LinkedAttribute& a = info->attributes[k];
        if (a.arraySize && a.name && strlen(a.name) == baseLength && strncmp(a.name, q, baseLength) == 0) return k;
    }
    return GL_INVALID_INDEX;
}

}  // namespace

void implGetProgramResourceName(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                                int32_t bufSize, int32_t* length, char* name) {
    const bool checks = glChecksArguments(context);
    if (checks) {
        if (program == 0 || bufSize < 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (interface < GL_UNIFORM || interface > GL_TRANSFORM_FEEDBACK_VARYING || interface == GL_IS_PER_PATCH)
            return glRecordErrorIn(context, kGLInvalidEnum);
    }
    ProgramObject* object = programOf(context, program, checks);
    if (!object) return;
    if (!object->linkStatus) {
        if (checks && object->attachedCount == 0) return glRecordErrorIn(context, kGLInvalidValue);
        if (length) *length = 0;
        if (name && bufSize > 0) name[0] = 0;
        return;
    }
    // Unchecked, a negative size has room for nothing either.
    if (bufSize <= 0) return;
    uint32_t bound = 0;
    const bool known = interfaceBound(context, object, interface, &bound) && interface != GL_TRANSFORM_FEEDBACK_BUFFER;
    bool suffix = false;
    const char* source = known && index < bound ? resourceName(object, interface, index, &suffix) : nullptr;
    if (!known || index >= bound || (interface == GL_UNIFORM && index < object->linkInfo->uniformIndexBase)) {
        if (checks) glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    // A subroutine uniform inactive in the stage, or a subroutine index the
    // stage does not carry, has no name: an empty one is written.
    copyName(source ? source : "", source && suffix, bufSize, length, name);
}

void implGetProgramResourceiv(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                              int32_t propCount, const uint32_t* props, int32_t bufSize, int32_t* length,
                              int32_t* params) {
    const bool checks = glChecksArguments(context);
    if (checks && (bufSize < 0 || propCount <= 0 || program == 0)) return glRecordErrorIn(context, kGLInvalidValue);
    ProgramObject* object = programOf(context, program, checks);
    if (!object || bufSize <= 0 || propCount <= 0 || !props || !params) return;
    uint32_t bound = 0;
    if (!interfaceBound(context, object, interface, &bound)) return glRecordErrorIn(context, kGLInvalidEnum);
    if (index >= bound) return;
    const int32_t written =
        readProperties(context, resourceOf(object, interface, index), propCount, props, bufSize, params, checks);
    if (length) *length = written;
}

bool getAtomicCounterBufferProps(GLContext* context, const ProgramObject* program, uint32_t index, int32_t propCount,
                                 const uint32_t* props, int32_t bufSize, int32_t* length, int32_t* params) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!info || !info->atomicBuffers || index >= info->atomicBufferCount) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidValue);
        return false;
    }
    const int32_t written = readProperties(context, resourceOf(program, GL_ATOMIC_COUNTER_BUFFER, index), propCount,
                                           props, bufSize, params, glChecksArguments(context));
    if (length) *length = written;
    return true;
}

uint32_t implGetProgramResourceIndex(GLContext*, const ProgramObject* program, uint32_t interface, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->linkStatus || !info || !name) return GL_INVALID_INDEX;
    uint32_t baseLength = 0, element = 0;
    bool hasIndex = false;
    if (!parseResourceArrayName(name, &baseLength, &element, &hasIndex)) return GL_INVALID_INDEX;
    const bool elementsAllowed = interface == GL_UNIFORM || interface == GL_UNIFORM_BLOCK ||
                                 interface == GL_SHADER_STORAGE_BLOCK || interface == GL_TRANSFORM_FEEDBACK_VARYING;
    if (!elementsAllowed && hasIndex && element != 0) return GL_INVALID_INDEX;
    const ElementZeroName q0(name);
    if (!q0.text) return GL_INVALID_INDEX;
    switch (interface) {
    case GL_UNIFORM: return uniformIndexByName(info, name, baseLength, hasIndex && element == 0);
    case GL_UNIFORM_BLOCK: return findByName(info->uniformBlocks, info->uniformBlockCount, name, q0.text);
    case GL_SHADER_STORAGE_BLOCK: return findByName(info->storageBlocks, info->storageBlockCount, name, q0.text);
    case GL_BUFFER_VARIABLE:
        return bufferVariableIndexByName(info, name, q0.text, baseLength, hasIndex && element == 0);
    case GL_PROGRAM_INPUT:
        if (program->hasVertex) return attributeIndexByName(info, name, q0.text, baseLength, hasIndex && element == 0);
        return varyingIndexByName(inputTable(program, info), name, q0.text, baseLength, element);
    case GL_PROGRAM_OUTPUT:
        if (program->hasFragment) return findByBase(info->fragmentOutputs, info->fragmentOutputCount, name, baseLength);
        return varyingIndexByName(outputTable(program, info), name, nullptr, baseLength, element);
    case GL_TRANSFORM_FEEDBACK_VARYING: return xfbIndexByName(info, name, q0.text);
    default: break;
    }
    bool uniformInterface = false;
    const int s = subroutineStage(interface, &uniformInterface);
    if (s < 0) return GL_INVALID_INDEX;
    if (!uniformInterface) return implGetSubroutineIndex(program, uint32_t(s), name);
    const int32_t i = findSubroutineUniformIndex(program, uint32_t(s), name);
    return i < 0 ? GL_INVALID_INDEX : uint32_t(i);
}

int32_t implGetProgramResourceLocation(GLContext* context, const ProgramObject* program, uint32_t interface,
                                       const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!info || !name) return -1;
    const ElementZeroName q0(name);
    if (!q0.text) return -1;
    switch (interface) {
    case GL_PROGRAM_INPUT: {
        uint32_t baseLength = 0, element = 0;
        bool hasIndex = false;
        if (!parseResourceArrayName(name, &baseLength, &element, &hasIndex)) return -1;
        const uint32_t i = attributeIndexByName(info, name, q0.text, baseLength, hasIndex && element == 0);
        if (i == GL_INVALID_INDEX) return -1;
        const LinkedAttribute& a = info->attributes[i];
        const bool noLocation = a.kind == 12 || a.kind == 13 || a.kind == 16 || a.kind == 17 || a.kind == 18;
        return noLocation ? -1 : a.location;
    }
    case GL_PROGRAM_OUTPUT:
        if (!program->hasFragment) return -1;
        for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i) {
            const LinkedFragmentOutput& o = info->fragmentOutputs[i];
            if (fragmentOutputStop(o)) break;
            if (nameIs(o.name, name, q0.text)) return o.location;
        }
        return -1;
    case GL_UNIFORM: return implGetUniformLocation(context, program, name);
    default: break;
    }
    bool uniformInterface = false;
    const int s = subroutineStage(interface, &uniformInterface);
    if (s < 0 || !uniformInterface) return -1;
    uint32_t baseLength = 0, element = 0;
    bool hasIndex = false;
    if (!parseResourceArrayName(name, &baseLength, &element, &hasIndex)) return -1;
    int32_t location = -1;
    return findSubroutineUniformLocation(program, uint32_t(s), name, baseLength, element, &location) ? location : -1;
}

int32_t implGetProgramResourceLocationIndex(GLContext*, const ProgramObject* program, uint32_t, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!info || !name) return -1;
    const ElementZeroName q0(name);
    if (!q0.text) return -1;
    for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i) {
        const LinkedFragmentOutput& o = info->fragmentOutputs[i];
        if (fragmentOutputStop(o)) break;
        if (nameIs(o.name, name, q0.text)) return int32_t(o.index);
    }
    return -1;
}

void implGetProgramInterfaceiv(GLContext*, const ProgramObject* p, uint32_t interface, uint32_t pname,
                               int32_t* params) {
    const ProgramLinkInfo* info = p->linkInfo;
    if (!params || !info) return;
    const auto put = [params](uint32_t v) { *params = int32_t(v); };
    const auto max4 = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t ab = a > b ? a : b, cd = c > d ? c : d;
        return ab > cd ? ab : cd;
    };
    switch (interface) {
    case GL_UNIFORM:
        if (pname == GL_ACTIVE_RESOURCES) put(info->uniformResourceCount);
        if (pname == GL_MAX_NAME_LENGTH)
            put(max4(info->samplerMaxNameLength, info->uniformMaxNameLength, info->atomicMaxNameLength,
                     info->imageMaxNameLength));
        return;
    case GL_UNIFORM_BLOCK:
        if (pname == GL_ACTIVE_RESOURCES) put(info->uniformBlockCount);
        if (pname == GL_MAX_NAME_LENGTH) put(info->blockMaxNameLength);
        if (pname == GL_MAX_NUM_ACTIVE_VARIABLES) put(info->blockMaxActiveVariables);
        return;
    case GL_ATOMIC_COUNTER_BUFFER:
        if (pname == GL_ACTIVE_RESOURCES) put(info->atomicBufferCount);
        if (pname == GL_MAX_NUM_ACTIVE_VARIABLES) put(info->atomicBufferMaxActiveVariables);
        return;
    case GL_PROGRAM_INPUT: {
        const LinkedVaryingTable* t = p->hasVertex ? nullptr : inputTable(p, info);
        if (pname == GL_ACTIVE_RESOURCES) put(p->hasVertex ? info->activeAttributeCount : visibleCount(t));
        if (pname == GL_MAX_NAME_LENGTH) put(p->hasVertex ? info->attributeMaxNameLength : t ? t->maxNameLength : 0);
        return;
    }
    case GL_PROGRAM_OUTPUT: {
        const LinkedVaryingTable* t = p->hasFragment ? nullptr : outputTable(p, info);
        if (pname == GL_ACTIVE_RESOURCES) {
            if (!p->hasFragment) return put(visibleCount(t));
            // Elements past the first of an output array are not resources
            // of their own.
            uint32_t n = 0;
            for (uint32_t i = 0; info->fragmentOutputs && i < info->fragmentOutputCount; ++i) {
                const LinkedFragmentOutput& o = info->fragmentOutputs[i];
                uint32_t baseLength = 0, element = 0;
                bool hasIndex = false;
                const bool laterElement = o.arraySize > 1 && o.name &&
                                          parseResourceArrayName(o.name, &baseLength, &element, &hasIndex) &&
                                          hasIndex && element != 0;
                n += laterElement ? 0 : 1;
            }
            return put(n);
        }
        if (pname == GL_MAX_NAME_LENGTH)
            put(p->hasFragment ? info->fragmentOutputMaxNameLength : t ? t->maxNameLength : 0);
        return;
    }
    case GL_BUFFER_VARIABLE:
        if (pname == GL_ACTIVE_RESOURCES) put(info->bufferVariableCount);
        if (pname == GL_MAX_NAME_LENGTH) put(info->bufferVariableMaxNameLength);
        return;
    case GL_SHADER_STORAGE_BLOCK:
        if (pname == GL_ACTIVE_RESOURCES) put(info->storageBlockCount);
        if (pname == GL_MAX_NAME_LENGTH) put(info->storageBlockMaxNameLength);
        if (pname == GL_MAX_NUM_ACTIVE_VARIABLES) put(info->storageBlockMaxActiveVariables);
        return;
    case GL_TRANSFORM_FEEDBACK_VARYING:
        if (pname == GL_ACTIVE_RESOURCES) put(xfbVaryingCount(info));
        if (pname == GL_MAX_NAME_LENGTH) put(info->xfbVaryingMaxNameLength);
        return;
    case GL_TRANSFORM_FEEDBACK_BUFFER: {
        const XfbBuffers buffers = xfbBuffersOf(info);
        if (pname == GL_ACTIVE_RESOURCES) put(buffers.count);
        if (pname == GL_MAX_NUM_ACTIVE_VARIABLES) {
            size_t most = 0;
            for (uint32_t k = 0; k < buffers.count; ++k)
                most = std::max(most, xfbBufferVaryings(info, buffers.binding[k]).size());
            put(uint32_t(most));
        }
        return;
    }
    default: break;
    }
    bool uniformInterface = false;
    const int s = subroutineStage(interface, &uniformInterface);
    if (s < 0) return;
    if (pname == GL_MAX_NUM_ACTIVE_VARIABLES) return put(0);
    if (!uniformInterface) {
        if (pname == GL_ACTIVE_RESOURCES) put(info->stageSubroutineCount[s]);
        if (pname == GL_MAX_NAME_LENGTH) put(info->subroutineMaxNameLength[s]);
        if (pname == GL_MAX_NUM_COMPATIBLE_SUBROUTINES) put(0);
        return;
    }
    if (pname == GL_ACTIVE_RESOURCES) put(info->stageSubroutineUniformCount[s]);
    if (pname == GL_MAX_NAME_LENGTH) put(info->subroutineUniformMaxNameLength[s]);
    if (pname == GL_MAX_NUM_COMPATIBLE_SUBROUTINES) {
        uint32_t most = 0;
        for (uint32_t i = 0; info->subroutineUniforms && i < info->subroutineUniformCount; ++i)
            if (info->subroutineUniforms[i].stageActive[s] &&
                info->subroutineUniforms[i].stageCompatibleCount[s] > most)
                most = info->subroutineUniforms[i].stageCompatibleCount[s];
        put(most);
    }
}
