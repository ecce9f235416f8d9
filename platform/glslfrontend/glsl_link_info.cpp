#include "platform/glslfrontend/glsl_link_info.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace glslfe {

namespace {

// What the driver reports as a name's length: with the terminator, and
// with "[0]" for arrays.
uint32_t reportedLength(const std::string& name, bool array) { return uint32_t(name.size()) + (array ? 4 : 1); }

// 32-bit words of one element of a uniform: two a double or 64-bit integer
// component; a column of three or four of them takes two storage rows.
uint32_t wordsPerElement(const GlType& t) {
    const bool wide = (t.code >= 25 && t.code <= 37) || (t.code >= 115 && t.code <= 122);
    if (!wide) return t.rows * t.components;
    const uint32_t columns = t.components > 2 ? t.rows / 2 : t.rows;
    return columns * t.components * 2;
}

// Input kinds of the built-in varyings and their index within the kind:
// the primary and secondary colours are kind 6 (index 0 and 1), their back
// colours kind 8 (index 0 and 1), the texture coordinates kind 4 by unit,
// the fog coordinate kind 7. Every other varying is generic (kind 1), its
// index its register.
constexpr uint32_t kGenericKind = 1, kTexCoordKind = 4, kColorKind = 6, kFogKind = 7, kBackColorKind = 8;
// Patch varyings are kind 15. A built-in the queries list (a per-vertex
// block's member, a built-in value) takes a kind past every input kind: it
// names no register and no input slot.
constexpr uint32_t kPatchKind = 15, kQueriedBuiltinKind = 64;

// The longest name a table's resources report, with the terminator: an
// array's entry as its name and "[0]".
uint32_t longestName(const std::vector<LinkedVarying>& table) {
    uint32_t n = 0;
    for (const LinkedVarying& v : table) {
        if (v.arrayElement && !v.baseName) continue;
        n = std::max(n, v.baseName ? uint32_t(std::strlen(v.baseName)) + 4 : uint32_t(std::strlen(v.name)) + 1);
    }
    return n;
}

// The front colours share the fragment stage's names for the link; the
// producing stage's table names them as its shader does.
const char* producedName(const VaryingInfo& v) {
    if (v.name == "gl_Color") return "gl_FrontColor";
    if (v.name == "gl_SecondaryColor") return "gl_FrontSecondaryColor";
    return v.name.c_str();
}

LinkedVarying varyingRecord(const VaryingInfo& v, bool produced) {
    LinkedVarying r{};
    r.name = produced ? producedName(v) : v.name.c_str();
    r.baseName = v.type.arraySize ? v.name.c_str() : nullptr;
    r.kind = kGenericKind;
    r.index = v.reg;
    if (v.name == "gl_Color" || v.name == "gl_SecondaryColor") {
        r.kind = kColorKind;
        r.index = v.name == "gl_Color" ? 0 : 1;
    } else if (v.name == "gl_BackColor" || v.name == "gl_BackSecondaryColor") {
        r.kind = kBackColorKind;
        r.index = v.name == "gl_BackColor" ? 0 : 1;
    } else if (v.name == "gl_TexCoord") {
        r.kind = kTexCoordKind;
        r.index = 0;
    } else if (v.name == "gl_FogFragCoord") {
        r.kind = kFogKind;
        r.index = 0;
    }
    r.location = v.location;
    r.hasLocation = v.location >= 0;
    r.typeCode = v.type.code;
    r.arrayElement = v.type.arraySize ? 1 : 0;
    r.arraySize = v.type.arraySize;
    return r;
}

// A varying's records: one, and for the texture coordinates one more for
// each further unit, which only the first (the array's) stands for.
// A per-vertex varying (of `vertexArrays`, with its vertex count) is an
// array of its vertices.
void addVaryingRecords(std::vector<LinkedVarying>* table, const VaryingInfo& v, bool produced,
                       const std::map<std::string, uint32_t>& vertexArrays) {
    LinkedVarying first = varyingRecord(v, produced);
    auto vertices = vertexArrays.find(v.name);
    if (vertices != vertexArrays.end() && !v.type.arraySize) {
        first.baseName = v.name.c_str();
        first.arrayElement = 1;
        first.arraySize = vertices->second;
    }
    table->push_back(first);
    if (first.kind != kTexCoordKind) return;
    for (uint32_t unit = 1; unit < v.type.arraySize; ++unit) {
        LinkedVarying element = first;
        element.baseName = nullptr;
        element.index = unit;
        table->push_back(element);
    }
}

// The record's table pointers are not const: the driver writes the units.
template <class T>
T* table(const std::vector<T>& v) {
    return v.empty() ? nullptr : const_cast<T*>(v.data());
}

}  // namespace

// Members of uniform blocks follow the default block's uniforms; each
// names the first block (the first element of an array of blocks) that
// holds it.
void LinkInfoStorage::blockUniformRecords(const LinkedProgram& p) {
    std::vector<uint32_t> recordOf(p.blockUniforms.size(), 0);
    std::vector<int32_t> blockOf(p.blockUniforms.size(), -1);
    for (size_t b = 0; b < p.uniformBlocks.size(); ++b)
        for (uint32_t m : p.uniformBlocks[b].members)
            if (blockOf[m] < 0) blockOf[m] = int32_t(b);
    for (size_t m = 0; m < p.blockUniforms.size(); ++m) {
        const BlockMemberInfo& u = p.blockUniforms[m];
        const BlockInfo& block = p.uniformBlocks[size_t(blockOf[m])];
        LinkedUniform r{};
        r.name = u.name.c_str();
        r.typeCode = u.type.code;
        r.wordsPerElement = wordsPerElement(u.type);
        r.isArray = u.type.arraySize ? 1 : 0;
        r.arraySize = std::max(1u, u.type.arraySize);
        r.blockIndex = blockOf[m];
        r.arrayStride = u.arrayStride;
        r.matrixStride = u.matrixStride;
        r.rowMajor = u.rowMajor ? 1 : 0;
        r.offset = u.offset;
        r.endElement = r.arraySize;
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = block.stageUsed[s] ? 1 : 0;
        r.baseLocation = -1;
        recordOf[m] = uint32_t(uniforms_.size());
        uniforms_.push_back(r);
        ++plainUniforms_;
        maxNames_[0] = std::max(maxNames_[0], reportedLength(u.name, r.isArray));
    }
    for (const BlockInfo& b : p.uniformBlocks) {
        std::vector<uint32_t> active;
        for (uint32_t m : b.members) active.push_back(recordOf[m]);
        blockMembers_.push_back(std::move(active));
        LinkedUniformBlock r{};
        r.name = b.name.c_str();
        r.instanceName = b.instanceName.empty() ? nullptr : b.instanceName.c_str();
        r.dataSize = b.dataSize;
        r.activeVariableCount = uint32_t(b.members.size());
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = b.stageUsed[s] ? 1 : 0;
        r.isArray = b.isArray ? 1 : 0;
        r.binding = b.binding;
        uniformBlocks_.push_back(r);
        std::array<uint32_t, kLinkStageCount> banks{};
        for (int s = 0; s < kLinkStages && s < int(kLinkStageCount); ++s) banks[size_t(s)] = b.stageReg[s];
        uniformBlockBanks_.push_back(banks);
        maxNames_[5] = std::max(maxNames_[5], reportedLength(b.name, false));
        maxActive_[0] = std::max(maxActive_[0], r.activeVariableCount);
    }
    for (size_t k = 0; k < uniformBlocks_.size(); ++k) uniformBlocks_[k].activeVariables = blockMembers_[k].data();
}

void LinkInfoStorage::storageRecords(const LinkedProgram& p) {
    // The elements of an array of blocks share their members: each member
    // is one buffer variable, of the first element's block.
    std::map<uint32_t, uint32_t> recordOf;
    for (size_t b = 0; b < p.storageBlocks.size(); ++b) {
        const BlockInfo& block = p.storageBlocks[b];
        for (uint32_t m : block.members) {
            if (!recordOf.emplace(m, uint32_t(bufferVariables_.size())).second) continue;
            const BlockMemberInfo& v = p.bufferVariables[m];
            LinkedBufferVariable r{};
            r.name = v.name.c_str();
            // GL's array size: 1 for a member that is no array, 0 for an
            // array declared without a size.
            r.arraySize = v.type.arraySize || v.arrayStride ? v.type.arraySize : 1;
            r.arrayStride = v.arrayStride;
            r.blockIndex = int32_t(b);
            r.rowMajor = v.rowMajor ? 1 : 0;
            r.matrixStride = v.matrixStride;
            r.nameLength = reportedLength(v.name, v.type.arraySize != 0 || v.arrayStride != 0);
            r.offset = v.offset;
            for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = block.stageUsed[s] ? 1 : 0;
            r.topLevelArraySize = v.topLevelArraySize;
            r.topLevelArrayStride = v.topLevelArrayStride;
            r.typeCode = v.type.code;
            bufferVariables_.push_back(r);
            maxNames_[6] = std::max(maxNames_[6], r.nameLength);
        }
    }
    for (size_t b = 0; b < p.storageBlocks.size(); ++b) {
        const BlockInfo& block = p.storageBlocks[b];
        std::vector<uint32_t> active;
        for (uint32_t m : block.members) active.push_back(recordOf[m]);
        storageMembers_.push_back(std::move(active));
        LinkedStorageBlock r{};
        r.name = block.name.c_str();
        r.binding = block.binding;
        r.isArray = block.isArray ? 1 : 0;
        r.activeVariableCount = uint32_t(block.members.size());
        r.dataSize = block.dataSize;
        r.nameLength = reportedLength(block.name, block.isArray);
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = block.stageUsed[s] ? 1 : 0;
        r.arraySize = block.arraySize;
        r.slotBase = block.reg;
        storageBlocks_.push_back(r);
        maxNames_[7] = std::max(maxNames_[7], r.nameLength);
        maxActive_[1] = std::max(maxActive_[1], r.activeVariableCount);
    }
    for (size_t k = 0; k < storageBlocks_.size(); ++k) storageBlocks_[k].activeVariables = storageMembers_[k].data();
}

// The atomic counter's type code is the unsigned integer's: the driver's
// type numbering has no code of its own for it.
void LinkInfoStorage::atomicRecords(const LinkedProgram& p) {
    constexpr uint32_t kUintCode = 21;
    for (const AtomicCounterInfo& c : p.atomicCounters) {
        LinkedAtomicCounter r{};
        r.name = c.name.c_str();
        r.offset = c.offset;
        r.isArray = c.arraySize ? 1 : 0;
        r.arraySize = std::max(1u, c.arraySize);
        r.arrayStride = c.arraySize ? 4 : 0;
        r.bufferIndex = c.buffer;
        r.nameLength = reportedLength(c.name, c.arraySize != 0);
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = c.stageUsed[s] ? 1 : 0;
        r.typeCode = kUintCode;
        atomicCounters_.push_back(r);
        maxNames_[8] = std::max(maxNames_[8], r.nameLength);
    }
    for (size_t k = 0; k < p.atomicBuffers.size(); ++k) {
        const AtomicBufferInfo& b = p.atomicBuffers[k];
        bufferCounters_.push_back(b.counters);
        LinkedAtomicCounterBuffer r{};
        r.binding = b.binding;
        r.activeVariableCount = uint32_t(b.counters.size());
        r.bufferIndex = uint32_t(k);
        r.dataSize = b.dataSize;
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = b.stageUsed[s] ? 1 : 0;
        r.arraySize = 1;
        r.slotBase = b.reg;
        atomicBuffers_.push_back(r);
        maxActive_[2] = std::max(maxActive_[2], r.activeVariableCount);
    }
    for (size_t k = 0; k < atomicBuffers_.size(); ++k) atomicBuffers_[k].activeVariables = bufferCounters_[k].data();
}

// The captured outputs and one entry per name the application gave. The
// driver matches a name against the outputs in table order, taking "a" for
// "a[1]" too, so outputs that are array elements come first.
void LinkInfoStorage::captureRecords(const LinkedProgram& p) {
    xfbStage_ = p.xfbStage;
    xfbFromShader_ = p.xfbFromShader;
    std::vector<uint32_t> placeOf(p.xfbOutputs.size(), 0);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < p.xfbOutputs.size(); ++k) {
            const XfbOutputInfo& o = p.xfbOutputs[k];
            const bool element = o.name.find('[') != std::string::npos;
            if (element != (pass == 0)) continue;
            LinkedXfbOutput r{};
            r.name = o.name.c_str();
            r.typeCode = o.type.code;
            r.arraySize = std::max(1u, o.type.arraySize);  // what the queries report
            r.components = o.type.rows * o.type.components;
            r.registers = {o.firstRegister, o.registerCount, o.componentMask};
            r.stream = o.stream;
            placeOf[k] = uint32_t(xfbOutputs_.size());
            xfbOutputs_.push_back(r);
        }
    }
    for (const XfbEntryInfo& e : p.xfbEntries) {
        const uint32_t output = e.output == XfbEntryInfo::kMarker ? e.output : placeOf[e.output];
        xfbEntries_.push_back({output, e.buffer, e.offset, int32_t(e.stride)});
    }
}

// Each subroutine uniform element is one storage row of slot 0 whose first
// component holds the selected index: the rows end at the record's end
// component.
void LinkInfoStorage::subroutineRecords(const LinkedProgram& p) {
    for (const SubroutineInfo& f : p.subroutines) {
        LinkedSubroutine r{};
        r.name = f.name.c_str();
        for (int s = 0; s < kLinkStages; ++s) {
            r.stagePresent[s] = f.present[s] ? 1 : 0;
            r.stageIndex[s] = f.index[s];
            if (f.present[s]) subroutineNames_[s] = std::max(subroutineNames_[s], reportedLength(f.name, false));
        }
        subroutines_.push_back(r);
    }
    for (const SubroutineUniformInfo& u : p.subroutineUniforms) {
        LinkedSubroutineUniform r{};
        r.name = u.name.c_str();
        for (int s = 0; s < kLinkStages; ++s) {
            if (!u.active[s]) continue;
            r.stageArraySize[s] = u.arraySize[s];
            r.stageActive[s] = 1;
            r.stageLocation[s] = u.location[s];
            r.stageCompatibleCount[s] = uint32_t(u.compatible[s].size());
            r.stageCompatible[s] = u.compatible[s].empty() ? nullptr : u.compatible[s].data();
            r.stageSlot[s] = 0;
            r.stageEndComponent[s] = (u.row[s] + std::max(1u, u.arraySize[s])) * 4;
            subroutineUniformNames_[s] =
                std::max(subroutineUniformNames_[s], reportedLength(u.name, u.arraySize[s] != 0));
        }
        subroutineUniforms_.push_back(r);
    }
}

void LinkInfoStorage::build(const LinkedProgram& p) {
    clear();
    // Plain uniforms first, then the hidden records, the built-in state
    // after them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const UniformInfo& u : p.uniforms) {
            const bool state = u.stateKind && u.stateKind != kUniformKindInitialised;
            if (state != (pass == 1)) continue;
            LinkedUniform r{};
            r.name = u.name.c_str();
            r.typeCode = u.type.code;
            r.wordsPerElement = wordsPerElement(u.type);
            r.isArray = u.type.arraySize ? 1 : 0;
            r.arraySize = std::max(1u, u.type.arraySize);
            r.blockIndex = -1;
            r.stateKind = u.stateKind;
            r.firstElement = 0;
            r.endElement = r.arraySize;
            for (int s = 0; s < kLinkStages; ++s) {
                r.stageUsed[s] = u.stageUsed[s] ? 1 : 0;
                r.stageSlot[s] = p.layout.uniformBank[s];
                r.stageStartComponent[s] = u.row[s] * 4 + u.component[s];
                r.stageEndComponent[s] = u.stageUsed[s] ? (u.row[s] + u.type.rows * r.arraySize) * 4 : 0;
            }
            r.baseLocation = u.location;
            r.initialValues = u.initialValues.empty() ? nullptr : u.initialValues.data();
            uniforms_.push_back(r);
            if (!state) ++plainUniforms_;
            maxNames_[0] = std::max(maxNames_[0], reportedLength(u.name, r.isArray));
        }
        if (pass == 0) blockUniformRecords(p);
        // The hidden records, between the plain uniforms and the state.
        if (pass == 0)
            for (const auto& [first, count] : p.reservedLocations) {
                LinkedUniform r{};
                r.name = "";
                r.typeCode = kLinkNoResourceType;
                r.isArray = count > 1 ? 1 : 0;
                r.arraySize = std::max(1u, count);
                r.blockIndex = kLinkReservedLocationsBlock;
                r.endElement = r.arraySize;
                r.baseLocation = first;
                uniforms_.push_back(r);
                ++hiddenUniforms_;
            }
    }
    for (const SamplerInfo& s : p.samplers) {
        const uint32_t elements = std::max(1u, s.type.arraySize);
        samplerUnits_.emplace_back(elements, 0);
        std::vector<uint32_t> slots(elements * 12, 0);
        for (uint32_t e = 0; e < elements; ++e)
            for (int st = 0; st < kLinkStages; ++st) {
                slots[e * 12 + st] = s.stageUsed[st] ? 1 : 0;
                slots[e * 12 + 6 + st] = s.stageUsed[st] ? s.slot[st] + e : 0;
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
        r.component = a.component;
        r.kind = a.kind;
        r.index = a.index;
        r.location = a.location;
        r.typeCode = a.type.code;
        r.arraySize = a.type.arraySize;
        r.locationValue = a.location < 0 ? a.location : int32_t(a.reg);
        // Matrices and arrays spread over consecutive slots, all active:
        // a slot a column or element (a dvec3 or dvec4 takes one).
        const uint32_t slots = attributeSlots(a.type) * std::max(1u, a.type.arraySize);
        // The count field holds up to seven slots; the driver counts a
        // longer one from the type and array size.
        if (slots > 1) r.flags = uint8_t(1 | std::min(slots, 7u) << 1 | ((1u << std::min(slots, 4u)) - 1) << 4);
        attributes_.push_back(r);
        maxNames_[2] = std::max(maxNames_[2], reportedLength(a.name, false));
    }
    for (const VaryingInfo& v : p.varyings) {
        // The producer's table and output-buffer demand, in the order
        // vertex, geometry, tessellation control, tessellation evaluation.
        const int producer = v.producer == kLinkGeometry         ? 1
                             : v.producer == kLinkTessControl    ? 2
                             : v.producer == kLinkTessEvaluation ? 3
                                                                 : 0;
        std::vector<LinkedVarying>* outputs[4] = {&vertexOutputs_, &geometryOutputs_, &tessControlOutputs_,
                                                  &tessEvalOutputs_};
        // An input no stage of the program writes (of a separable program's
        // first stage) is no output of the stage that reads it.
        if (!v.consumerReads[v.producer])
            addVaryingRecords(outputs[producer], v, true, p.vertexArrayOutputs[v.producer]);
        // Later stages that write it too list it among their outputs.
        const int later[] = {kLinkGeometry, kLinkTessControl, kLinkTessEvaluation};
        for (int k = 0; k < 3; ++k)
            if (v.alsoProduced[later[k]]) addVaryingRecords(outputs[k + 1], v, true, p.vertexArrayOutputs[later[k]]);
        if (v.consumerReads[kLinkTessControl])
            addVaryingRecords(&tessControlInputs_, v, false, p.vertexArrayInputs[kLinkTessControl]);
        if (v.consumerReads[kLinkTessEvaluation])
            addVaryingRecords(&tessEvalInputs_, v, false, p.vertexArrayInputs[kLinkTessEvaluation]);
        if (v.consumerReads[kLinkGeometry])
            addVaryingRecords(&geometryInputs_, v, false, p.vertexArrayInputs[kLinkGeometry]);
        if (v.consumerReads[kLinkFragment]) addVaryingRecords(&fragmentInputs_, v, false, {});
        maxNames_[3] = std::max({maxNames_[3], reportedLength(v.name, false), reportedLength(producedName(v), false)});
        uint32_t& words = outputWords_[producer];
        // Rows that share registers end at the last one's.
        uint32_t end = v.packed.empty() ? v.reg + v.type.rows * std::max(1u, v.type.arraySize) : 0;
        for (uint32_t place : v.packed) end = std::max(end, place / 4 + 1);
        words = std::max(words, end * 4);
    }
    for (const InterfaceResourceInfo& r : p.interfaceResources) {
        std::vector<LinkedVarying>* t = nullptr;
        if (r.output)
            t = r.stage == kLinkVertex           ? &vertexOutputs_
                : r.stage == kLinkGeometry       ? &geometryOutputs_
                : r.stage == kLinkTessControl    ? &tessControlOutputs_
                : r.stage == kLinkTessEvaluation ? &tessEvalOutputs_
                                                 : nullptr;
        else
            t = r.stage == kLinkGeometry         ? &geometryInputs_
                : r.stage == kLinkTessControl    ? &tessControlInputs_
                : r.stage == kLinkTessEvaluation ? &tessEvalInputs_
                                                 : nullptr;
        if (!t) continue;
        LinkedVarying v{};
        v.name = r.name.c_str();
        v.baseName = r.type.arraySize ? r.name.c_str() : nullptr;
        v.kind = r.patch ? kPatchKind : kQueriedBuiltinKind;
        v.location = -1;
        v.typeCode = r.type.code;
        v.arrayElement = r.type.arraySize ? 1 : 0;
        v.arraySize = r.type.arraySize;
        t->push_back(v);
    }
    storageRecords(p);
    atomicRecords(p);
    captureRecords(p);
    subroutineRecords(p);
    for (const ImageInfo& i : p.images) {
        const uint32_t elements = std::max(1u, i.type.arraySize);
        imageUnits_.emplace_back(elements, 0);
        LinkedImage r{};
        r.name = i.name.c_str();
        r.stageImageBase = i.reg;
        r.baseLocation = i.location;
        r.binding = i.binding;
        r.isArray = i.type.arraySize ? 1 : 0;
        r.arraySize = elements;
        r.nameLength = reportedLength(i.name, r.isArray);
        for (int s = 0; s < kLinkStages; ++s) r.stageUsed[s] = i.stageUsed[s] ? 1 : 0;
        r.typeCode = i.type.code;
        images_.push_back(r);
        maxNames_[9] = std::max(maxNames_[9], r.nameLength);
    }
    for (size_t k = 0; k < images_.size(); ++k) images_[k].units = imageUnits_[k].data();
    stages_ = p.stages;
    for (const OutputInfo& o : p.outputs) {
        LinkedFragmentOutput r{};
        r.name = o.name.c_str();
        r.location = o.location;
        r.index = o.index;
        r.component = o.component;
        r.typeCode = o.type.code;
        r.arraySize = o.type.arraySize;
        outputs_.push_back(r);
        maxNames_[4] = std::max(maxNames_[4], reportedLength(o.name, o.type.arraySize != 0));
    }
}

void LinkInfoStorage::clear() {
    uniforms_.clear();
    subroutines_.clear();
    subroutineUniforms_.clear();
    std::fill(std::begin(subroutineNames_), std::end(subroutineNames_), 0u);
    std::fill(std::begin(subroutineUniformNames_), std::end(subroutineUniformNames_), 0u);
    plainUniforms_ = 0;
    hiddenUniforms_ = 0;
    samplers_.clear();
    samplerUnits_.clear();
    samplerSlots_.clear();
    attributes_.clear();
    vertexOutputs_.clear();
    fragmentInputs_.clear();
    outputs_.clear();
    geometryInputs_.clear();
    geometryOutputs_.clear();
    tessControlInputs_.clear();
    tessControlOutputs_.clear();
    tessEvalInputs_.clear();
    tessEvalOutputs_.clear();
    uniformBlocks_.clear();
    uniformBlockBanks_.clear();
    storageBlocks_.clear();
    bufferVariables_.clear();
    blockMembers_.clear();
    storageMembers_.clear();
    bufferCounters_.clear();
    atomicCounters_.clear();
    atomicBuffers_.clear();
    images_.clear();
    imageUnits_.clear();
    xfbOutputs_.clear();
    xfbEntries_.clear();
    xfbStage_ = 0;
    xfbFromShader_ = false;
    stages_ = StageLayouts();
    std::fill(std::begin(maxNames_), std::end(maxNames_), 0u);
    std::fill(std::begin(maxActive_), std::end(maxActive_), 0u);
    std::fill(std::begin(outputWords_), std::end(outputWords_), 0u);
}

void LinkInfoStorage::fill(ProgramLinkInfo* info) const {
    clearLinkInfo(info);
    info->samplerMaxNameLength = maxNames_[1];
    info->samplerCount = uint32_t(samplers_.size());
    info->samplers = table(samplers_);
    info->uniformMaxNameLength = maxNames_[0];
    info->uniformCount = plainUniforms_;
    info->hiddenUniformEnd = plainUniforms_ + hiddenUniforms_;
    info->uniformRecordCount = uint32_t(uniforms_.size());
    info->uniforms = table(uniforms_);
    info->attributeMaxNameLength = maxNames_[2];
    info->activeAttributeCount = uint32_t(attributes_.size());
    info->attributeCount = uint32_t(attributes_.size());
    info->attributes = table(attributes_);
    info->vertexOutputs = {longestName(vertexOutputs_), uint32_t(vertexOutputs_.size()), table(vertexOutputs_)};
    info->fragmentInputs = {longestName(fragmentInputs_), uint32_t(fragmentInputs_.size()), table(fragmentInputs_)};
    info->fragmentOutputMaxNameLength = maxNames_[4];
    info->fragmentOutputCount = uint32_t(outputs_.size());
    info->fragmentOutputs = table(outputs_);
    info->geometryInputs = {longestName(geometryInputs_), uint32_t(geometryInputs_.size()), table(geometryInputs_)};
    info->geometryOutputs = {longestName(geometryOutputs_), uint32_t(geometryOutputs_.size()), table(geometryOutputs_)};
    info->tessControlInputs = {longestName(tessControlInputs_), uint32_t(tessControlInputs_.size()),
                               table(tessControlInputs_)};
    info->tessControlOutputs = {longestName(tessControlOutputs_), uint32_t(tessControlOutputs_.size()),
                                table(tessControlOutputs_)};
    info->tessEvalInputs = {longestName(tessEvalInputs_), uint32_t(tessEvalInputs_.size()), table(tessEvalInputs_)};
    info->tessEvalOutputs = {longestName(tessEvalOutputs_), uint32_t(tessEvalOutputs_.size()), table(tessEvalOutputs_)};
    info->blockMaxNameLength = maxNames_[5];
    info->uniformBlockCount = uint32_t(uniformBlocks_.size());
    info->blockMaxActiveVariables = maxActive_[0];
    info->uniformBlocks = table(uniformBlocks_);
    info->uniformBlockBanks =
        uniformBlockBanks_.empty()
            ? nullptr
            : reinterpret_cast<uint32_t(*)[kLinkStageCount]>(const_cast<uint32_t*>(uniformBlockBanks_.front().data()));
    info->bufferVariableMaxNameLength = maxNames_[6];
    info->bufferVariableCount = uint32_t(bufferVariables_.size());
    info->bufferVariables = table(bufferVariables_);
    info->storageBlockMaxNameLength = maxNames_[7];
    info->storageBlockCount = uint32_t(storageBlocks_.size());
    info->storageBlockMaxActiveVariables = maxActive_[1];
    info->storageBlocks = table(storageBlocks_);
    info->atomicMaxNameLength = maxNames_[8];
    info->atomicCounterCount = uint32_t(atomicCounters_.size());
    info->atomicCounters = table(atomicCounters_);
    info->atomicBufferCount = uint32_t(atomicBuffers_.size());
    info->atomicBufferMaxActiveVariables = maxActive_[2];
    info->atomicBuffers = table(atomicBuffers_);
    info->imageMaxNameLength = maxNames_[9];
    info->imageCount = uint32_t(images_.size());
    info->images = table(images_);
    info->stageBufferDemand[0] = outputWords_[0];
    info->stageBufferDemand[1] = outputWords_[1];
    info->stageBufferDemand[2] = outputWords_[2];
    info->stageBufferDemand[3] = outputWords_[3];
    info->geometryPrimitive = uint8_t(stages_.geometryInput | stages_.geometryOutput << 4);
    info->geometryMaxOutputVertices = uint16_t(stages_.geometryMaxVertices);
    info->geometryInvocations = uint16_t(stages_.geometryInvocations);
    info->tessControlOutputVertices = uint8_t(stages_.tessOutputVertices);
    info->tessellation = uint8_t(stages_.tessMode | stages_.tessSpacing << 2 | stages_.tessOrder << 4 |
                                 (stages_.tessPointMode ? 1u : 0u) << 6);
    for (int k = 0; k < 3; ++k) info->computeLocalSize[k] = stages_.localSize[k];
    info->fragmentBlendSupportMask = stages_.fragmentBlendSupport;
    // Outputs captured through the names the application gave or the
    // stage's own qualifiers: the table of the stage they come from.
    const LinkedXfbOutputTable captured{uint32_t(xfbOutputs_.size()), table(xfbOutputs_)};
    if (xfbStage_ == kLinkGeometry)
        info->xfbGeometryOutputs = captured;
    else if (xfbStage_ == kLinkTessEvaluation)
        info->xfbTessEvalOutputs = captured;
    else
        info->xfbVertexOutputs = captured;
    info->xfbEntries = table(xfbEntries_);
    // A stage that declares its capture: one entry per captured output,
    // whatever names the application gave.
    info->xfbFromShader = xfbFromShader_ ? 1u : 0u;
    info->xfbShaderVaryingCount = xfbFromShader_ ? uint32_t(xfbEntries_.size()) : 0u;
    for (int s = 0; s < kLinkStages; ++s) {
        info->subroutineMaxNameLength[s] = subroutineNames_[s];
        info->subroutineUniformMaxNameLength[s] = subroutineUniformNames_[s];
    }
    info->subroutineCount = uint32_t(subroutines_.size());
    info->subroutines = table(subroutines_);
    info->subroutineUniformCount = uint32_t(subroutineUniforms_.size());
    info->subroutineUniforms = table(subroutineUniforms_);
}

void clearLinkInfo(ProgramLinkInfo* info) {
    if (info) std::memset(static_cast<void*>(info), 0, kProgramLinkInfoLibraryBytes);
}

}  // namespace glslfe
