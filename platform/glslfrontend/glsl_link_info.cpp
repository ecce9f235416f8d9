#include "platform/glslfrontend/glsl_link_info.h"

#include <algorithm>
#include <cstring>

namespace glslfe {

namespace {

constexpr int kVertex = 0, kFragment = 1;  // the driver's stage order starts vertex, fragment

// What the driver reports as a name's length: with the terminator, and
// with "[0]" for arrays.
uint32_t reportedLength(const std::string& name, bool array) { return uint32_t(name.size()) + (array ? 4 : 1); }

// Input kinds of the built-in varyings a fragment shader reads.
uint32_t varyingKind(const std::string& name) {
    if (name == "gl_Color") return 2;
    if (name == "gl_SecondaryColor") return 6;
    if (name == "gl_TexCoord") return 4;
    return 1;
}

LinkedVarying varyingRecord(const VaryingInfo& v) {
    LinkedVarying r{};
    r.name = v.name.c_str();
    r.baseName = v.type.arraySize ? v.name.c_str() : nullptr;
    r.kind = varyingKind(v.name);
    r.location = v.location;
    r.hasLocation = v.location >= 0;
    r.typeCode = v.type.code;
    r.arrayElement = v.type.arraySize ? 1 : 0;
    r.arraySize = v.type.arraySize;
    r.index = v.reg;
    return r;
}

// The record's table pointers are not const: the driver writes the units.
template <class T>
T* table(const std::vector<T>& v) {
    return v.empty() ? nullptr : const_cast<T*>(v.data());
}

}  // namespace

void LinkInfoStorage::build(const LinkedProgram& p) {
    clear();
    // Plain uniforms first, the built-in state after them; nothing hidden.
    for (int pass = 0; pass < 2; ++pass)
        for (const UniformInfo& u : p.uniforms) {
            const bool state = u.stateKind && u.stateKind != kUniformKindInitialised;
            if (state != (pass == 1)) continue;
            LinkedUniform r{};
            r.name = u.name.c_str();
            r.typeCode = u.type.code;
            // Two 32-bit words a double component.
            const bool doubles = u.type.code >= 25 && u.type.code <= 37;
            r.wordsPerElement = u.type.rows * u.type.components * (doubles ? 2 : 1);
            r.isArray = u.type.arraySize ? 1 : 0;
            r.arraySize = std::max(1u, u.type.arraySize);
            r.blockIndex = -1;
            r.stateKind = u.stateKind;
            r.firstElement = 0;
            r.endElement = r.arraySize;
            for (int s : {kVertex, kFragment}) {
                r.stageUsed[s] = u.stageUsed[s] ? 1 : 0;
                r.stageSlot[s] = 0;
                r.stageStartComponent[s] = u.row * 4;
                r.stageEndComponent[s] = (u.row + u.type.rows * r.arraySize) * 4;
            }
            r.baseLocation = u.location;
            r.initialValues = u.initialValues.empty() ? nullptr : u.initialValues.data();
            uniforms_.push_back(r);
            if (!state) ++plainUniforms_;
            maxNames_[0] = std::max(maxNames_[0], reportedLength(u.name, r.isArray));
        }
    for (const SamplerInfo& s : p.samplers) {
        const uint32_t elements = std::max(1u, s.type.arraySize);
        samplerUnits_.emplace_back(elements, 0);
        std::vector<uint32_t> slots(elements * 12, 0);
        for (uint32_t e = 0; e < elements; ++e)
            for (int st : {kVertex, kFragment}) {
                slots[e * 12 + st] = s.stageUsed[st] ? 1 : 0;
                slots[e * 12 + 6 + st] = s.slot + e;
            }
        samplerSlots_.push_back(std::move(slots));
        LinkedSampler r{};
        r.name = s.name.c_str();
        r.typeCode = s.type.code;
        r.isArray = s.type.arraySize ? 1 : 0;
        r.arraySize = elements;
        r.baseLocation = s.location;
        r.binding = s.binding;
        samplers_.push_back(r);
        maxNames_[1] = std::max(maxNames_[1], reportedLength(s.name, r.isArray));
    }
    for (size_t k = 0; k < samplers_.size(); ++k) {
        samplers_[k].units = samplerUnits_[k].data();
        samplers_[k].stageSlots = samplerSlots_[k].data();
    }
    for (const AttributeInfo& a : p.attributes) {
        LinkedAttribute r{};
        r.name = a.name.c_str();
        r.kind = a.kind;
        r.index = a.index;
        r.location = a.location;
        r.typeCode = a.type.code;
        r.arraySize = a.type.arraySize;
        r.locationValue = a.location;
        // Matrices and arrays spread over consecutive slots, all active.
        const uint32_t slots = a.type.rows * std::max(1u, a.type.arraySize);
        if (slots > 1) r.flags = uint8_t(1 | (slots & 7) << 1 | ((1u << slots) - 1) << 4);
        attributes_.push_back(r);
        maxNames_[2] = std::max(maxNames_[2], reportedLength(a.name, false));
    }
    for (const VaryingInfo& v : p.varyings) {
        vertexOutputs_.push_back(varyingRecord(v));
        if (v.fragmentReads) fragmentInputs_.push_back(varyingRecord(v));
        maxNames_[3] = std::max(maxNames_[3], reportedLength(v.name, false));
        vertexOutputWords_ = std::max(vertexOutputWords_, (v.reg + v.type.rows * std::max(1u, v.type.arraySize)) * 4);
    }
    for (const OutputInfo& o : p.outputs) {
        LinkedFragmentOutput r{};
        r.name = o.name.c_str();
        r.location = o.location;
        r.index = o.index;
        r.typeCode = o.type.code;
        r.arraySize = o.type.arraySize;
        outputs_.push_back(r);
        maxNames_[4] = std::max(maxNames_[4], reportedLength(o.name, o.type.arraySize != 0));
    }
}

void LinkInfoStorage::clear() {
    uniforms_.clear();
    plainUniforms_ = 0;
    samplers_.clear();
    samplerUnits_.clear();
    samplerSlots_.clear();
    attributes_.clear();
    vertexOutputs_.clear();
    fragmentInputs_.clear();
    outputs_.clear();
    std::fill(std::begin(maxNames_), std::end(maxNames_), 0u);
    vertexOutputWords_ = 0;
}

void LinkInfoStorage::fill(ProgramLinkInfo* info) const {
    clearLinkInfo(info);
    info->samplerMaxNameLength = maxNames_[1];
    info->samplerCount = uint32_t(samplers_.size());
    info->samplers = table(samplers_);
    info->uniformMaxNameLength = maxNames_[0];
    info->uniformCount = plainUniforms_;
    info->hiddenUniformEnd = plainUniforms_;
    info->uniformRecordCount = uint32_t(uniforms_.size());
    info->uniforms = table(uniforms_);
    info->attributeMaxNameLength = maxNames_[2];
    info->activeAttributeCount = uint32_t(attributes_.size());
    info->attributeCount = uint32_t(attributes_.size());
    info->attributes = table(attributes_);
    info->vertexOutputs = {maxNames_[3], uint32_t(vertexOutputs_.size()), table(vertexOutputs_)};
    info->fragmentInputs = {maxNames_[3], uint32_t(fragmentInputs_.size()), table(fragmentInputs_)};
    info->fragmentOutputMaxNameLength = maxNames_[4];
    info->fragmentOutputCount = uint32_t(outputs_.size());
    info->fragmentOutputs = table(outputs_);
    info->stageBufferDemand[0] = vertexOutputWords_;
}

void clearLinkInfo(ProgramLinkInfo* info) {
    if (info) std::memset(static_cast<void*>(info), 0, kProgramLinkInfoLibraryBytes);
}

}  // namespace glslfe
