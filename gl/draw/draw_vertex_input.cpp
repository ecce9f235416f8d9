// The vertex input of a draw pass: one element descriptor per vertex-shader
// input slot and the vertex buffer bindings they read. Attributes in buffer
// objects that the chip can fetch as laid out are read in place; client
// arrays, attributes the chip cannot fetch, current values, edge flags and
// point sizes are copied into the context's upload buffer with one request
// per pass. Every value is compared before it is stored, so an unchanged
// draw raises no dirty bit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "core/services/utl_instance_cache.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/draw/draw_vertex_setup.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_platform_copy.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/hw/hw_vertex_fetch.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/gl_state_block.h"

namespace {

constexpr uint32_t kGlInt = 0x1404, kGlUnsignedInt = 0x1405, kGlFloat = 0x1406, kGlDouble = 0x140A;
constexpr uint32_t kMaxFetchStride = 4095;
// Input slots of the edge flag and the point size.
constexpr uint32_t kEdgeFlagSlot = 17, kPointSizeSlot = 31;
constexpr uint32_t kLineDistanceSemantic = 68;
// The input semantic of gl_VertexID in a vertex instance's table.
constexpr uint32_t kSemanticVertexId = 25;
// The current values as the chip reads them: 32 bytes per attribute.
constexpr uint32_t kConstantSlotBytes = 32;
constexpr uint32_t kConstantBlockBytes = kConstantSlotBytes * kCurrentAttribSlots;
// Bits of the vertex-stage input flags.
constexpr uint8_t kInputConverted = 0x04, kReadsPointSize = 0x80;
// Bits of the key the fetch key is made of.
constexpr uint32_t kKeyNormalized = 0x4, kKeyInteger = 0x8;

// What one place in the pass's upload holds.
enum class EntryKind : uint8_t {
    Stream,
    Repacked,
    Constants,
    EdgeFlags,
    EdgeFlagsOff,
    PointSizes,
    LineDistances,
    CopiedVertexIds
};

struct UploadEntry {
    EntryKind kind;
    uint32_t binding;
    const VertexBinding* stream;
    const DrawStream* attribute;
    uint64_t size;
    uint32_t stride;
};

// The address of a client stream's first attribute in vertex 0, and the
// offset of each attribute from it. Client bindings of the compatibility
// and GL ES layouts hold offsets from their base; core ones keep the
// attributes' own pointers.
uint64_t streamOrigin(const VertexBinding& b) {
    if (b.elementCount == 0) return b.base;
    const uint64_t first = b.elements[0].offset;
    return first == b.base ? first : b.base + first;
}

uint32_t offsetInVertex(const VertexBinding& b, const DrawStream& s) {
    return uint32_t(s.offset - (b.elementCount ? b.elements[0].offset : 0));
}

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr uint32_t kBoardKeepsVertexInput = 18;
constexpr uint32_t kGenericAttrib0 = 16;

// Where the vertex shader reads an attribute: the bound vertex program's
// input map (-1: the program does not read it). Generic attribute 0 and the
// position alias: either without a slot of its own takes the other's.
// Without a bound vertex program each attribute is read at its own slot.
uint32_t inputSlot(const HwContext* hw, uint32_t attribIndex) {
    if (!hw->vertexInputs) return attribIndex;
    if (attribIndex >= kHwInputSlots) return kNoSlot;
    int32_t slot = hw->vertexInputs[attribIndex];
    if (slot < 0 && attribIndex == kGenericAttrib0) slot = hw->vertexInputs[0];
    if (slot < 0 && attribIndex == 0) slot = hw->vertexInputs[kGenericAttrib0];
    return slot >= 0 && uint32_t(slot) < kHwInputSlots ? uint32_t(slot) : kNoSlot;
}

// Bit 31 of an attribute's descriptor: its bit in the program's input mask.
uint32_t inputFlag(const HwContext* hw, uint32_t attribIndex) {
    return hw->vertexInputs && attribIndex < 32 ? (hw->vertexInputMask >> attribIndex & 1) : 0;
}

HwUploadBuffers* uploadSet(HwContext* hw) { return static_cast<HwUploadBuffers*>(hw->part.uploadBuffers); }

// Stores one binding, marking what changed: its buffer (also when the
// buffer's contents changed), its offset, its stride.
void storeBinding(HwVertexInputState& v, uint32_t b, HwBuffer* buffer, uint32_t offset, uint32_t stride) {
    const auto bit = uint16_t(1u << b);
    HwVertexInputBinding& binding = v.bindings[b];
    if (binding.buffer != buffer || (buffer && buffer->changed)) v.bindingBufferDirty |= bit;
    if (v.bindingOffsets[b] != offset) v.bindingOffsetDirty |= bit;
    if (binding.stride != stride) v.bindingStrideDirty |= bit;
    binding.buffer = buffer;
    v.bindingOffsets[b] = offset;
    binding.stride = stride;
}

// The bindings from first on let go of their buffers: what an earlier draw
// left there would be fetched with this one. Only those below the count of
// the last set-up can hold one: every set-up lets go of the rest, as this
// does, before it sets the count (a deleted buffer only empties bindings).
void dropBindingsFrom(HwVertexInputState& v, uint32_t first) {
    const uint32_t held = v.bindingCount < kHwInputBindings ? v.bindingCount : kHwInputBindings;
    for (uint32_t b = first; b < held; ++b) {
        if (!v.bindings[b].buffer) continue;
        v.bindings[b].buffer = nullptr;
        v.bindingBufferDirty |= uint16_t(1u << b);
    }
}

// The vertex program of the draw reads the current values through
// constants of its own.
bool currentValuesInProgram(GLContext* context) {
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, kStageVertex);
    return program && program->currentValuesInConstants;
}

// The kept vertex input of the block being drawn, on the board that keeps
// one.
HwVertexInputCache* vertexInputCache(const GLContext* context, const HwContext* hw) {
    if (hwBoardId(hw) != kBoardKeepsVertexInput) return nullptr;
    return reinterpret_cast<HwVertexInputCache*>(context->cachedStreamRecord);
}

class InputBuilder {
public:
    InputBuilder(GLContext* context, HwContext* hw)
        : c_(context),
          hw_(hw),
          v_(hw->drawPath.vertexInput),
          d_(context->draw),
          loop_(hw->drawPath.stippledLoop),
          gather_(hwDrawGathersCopies(hw)) {}

    // The streams' elements and bindings go into the empty kept record too
    // (never a loop's copies, which only its own pass reads).
    void fillCache(HwVertexInputCache* cache) {
        if (!cache || cache->filled || loop_ || gather_) return;
        cache_ = cache;
        caching_ = true;
    }
    void sealCache() {
        if (!cache_) return;
        cache_->filled = 1;
        caching_ = false;
    }

    // Descriptors of the streams' attributes; client streams and attributes
    // that cannot be fetched become upload entries. inPlaceOnly: every
    // stream is a buffer the chip reads as it is.
    void streams(bool inPlaceOnly) {
        for (uint32_t s = 0; s < d_.bindingCount && s < uint32_t(kDrawBindings); ++s) {
            const VertexBinding& stream = d_.bindings[s];
            const uint32_t binding = next_;
            bool any = false;
            for (uint32_t a = 0; a < stream.elementCount && a < uint32_t(kDrawStreamsPerBinding); ++a) {
                const DrawStream& attribute = stream.elements[a];
                if (!inPlaceOnly && !fetchable(stream, attribute)) {
                    if (repackCount_ < kHwInputSlots) repacks_[repackCount_++] = {&stream, &attribute};
                    continue;
                }
                if (binding >= kHwInputBindings) continue;
                describe(attribute, binding, offsetInVertex(stream, attribute));
                any = true;
            }
            if (!any || binding >= kHwInputBindings) continue;
            ++next_;
            // A loop drawn as a strip copies every per-vertex stream, its
            // buffers' too, to repeat the first vertex after the last.
            const bool copied = (loop_ || gather_) && !inPlaceOnly && stream.divisor == 0;
            if (!copied && (stream.buffer || inPlaceOnly))
                bind(binding, static_cast<HwBuffer*>(stream.buffer), bufferOffset(stream), stream.stride);
            else if (!copied && stream.bufferObject)
                emptySlot(stream, binding);
            else
                add({EntryKind::Stream, binding,
                     stream.buffer || stream.base || !stream.bufferObject ? &stream : nullptr, nullptr,
                     streamUploadSize(stream), stream.stride});
        }
    }

    // Attributes the chip cannot fetch as laid out: each its own binding
    // over a packed copy (doubles as floats).
    void repacked() {
        for (uint32_t i = 0; i < repackCount_ && next_ < kHwInputBindings; ++i) {
            const DrawStream& a = *repacks_[i].attribute;
            const uint32_t binding = next_++;
            const uint32_t type = a.type == kGlDouble && !a.isLong ? kGlFloat : a.type;
            const uint32_t key = hwVertexFetchKey(uint32_t(a.components), type, a.normalized, a.integer);
            element(a.attribIndex, binding, hwVertexFetchFormat(key), 0, a.divisor);
            takeSecondSlot(a);
            const uint64_t bytes = uint64_t(a.components > 0 ? a.components : 0) * componentBytes(a.type);
            const uint32_t packed = a.size > 0 ? uint32_t(a.size) : 0;
            add({EntryKind::Repacked, binding, repacks_[i].stream, &a, bytes * elementCount(a.divisor), packed});
        }
    }

    // Current values: one binding over the whole block with stride 0.
    void constants(bool ownUpload) {
        caching_ = false;
        const uint32_t mask = c_->currentValueAttribMask;
        if (!mask || next_ >= kHwInputBindings || currentValuesInProgram(c_)) return;
        const uint32_t binding = next_++;
        const uint32_t fetched = usedSlots_;
        for (uint32_t i = 0; i < kCurrentAttribSlots; ++i) {
            // A current value never replaces an array fetched into the same
            // input (generic attribute 0 shares the position's).
            const uint32_t slot = inputSlot(hw_, i);
            if (!(mask & (1u << i)) || (slot < kHwInputSlots && (fetched >> slot & 1))) continue;
            element(i, binding, heldAsDoubles(i) ? HSF_R64G64B64A64_FLOAT : HSF_R32G32B32A32_FLOAT,
                    i * kConstantSlotBytes, 0);
        }
        add({EntryKind::Constants, binding, nullptr, nullptr, kConstantBlockBytes, 0});
        if (ownUpload) {
            upload();
            entryCount_ = 0;
            total_ = 0;
        }
    }

    // One byte a vertex, read at the vertex's own index from the block's
    // start: room for vertices 0 to the range's end, as a stream's upload
    // has (the draw's pointer is its vertex 0). A draw without per-vertex
    // flags whose current flag is false hides every edge alike.
    // The copies of a polygon-edge pass carry the flags the stipple walk
    // gave them, whatever the draw's own.
    void edgeFlags() {
        const bool off = hwDrawHidesEveryEdge(c_) && !polygonCopies();
        if ((!d_.edgeFlags && !off && !polygonCopies()) || next_ >= kHwInputBindings || d_.last <= 0) return;
        const uint32_t binding = next_++;
        element(kEdgeFlagSlot, binding, HSF_R8_UINT, 0, 0, true);
        add({off ? EntryKind::EdgeFlagsOff : EntryKind::EdgeFlags, binding, nullptr, nullptr, uint64_t(d_.last), 1});
    }

    void copyEdgeFlags(uint8_t* at, uint64_t count) const {
        const uint32_t stride = hwDrawEdgeFlagStride(c_);
        // The flags before the draw's first vertex are never read: their
        // place in the block stays, as a stream's does.
        const uint64_t first = d_.first > 0 ? std::min<uint64_t>(uint64_t(d_.first), count) : 0;
        for (uint64_t i = first; i < count; ++i) at[i] = d_.edgeFlags[i * stride] ? 1 : 0;
    }

    void pointSizes() {
        if (!d_.pointSizes || !(v_.vertexInputFlags & kReadsPointSize) || next_ >= kHwInputBindings) return;
        const uint32_t binding = next_++;
        element(kPointSizeSlot, binding, HSF_R32G32B32A32_FLOAT, 0, 0, true);
        add({EntryKind::PointSizes, binding, nullptr, nullptr, 4 * rangeLength(), 4});
    }

    // Stippled lines: each vertex's window distance along its line, which
    // the stipple capture measured, into the input the vertex stage passes
    // on as the line distance (semantic 68, the slot its instance gave it).
    void lineDistances() {
        const HwVertexCapture* capture = hw_->vertexCapture;
        const STM_SHADER_INSTANCE_V7Q* base = baseVertexInstance();
        if (!hw_->drawPath.stippledLines || hw_->drawPath.stippleInGeometry || !capture || !capture->lineDistances ||
            !base || next_ >= kHwInputBindings)
            return;
        // The inputs are set up before the stage's instance is chosen: the
        // slot is the one the back end gives the added input, the lowest
        // the shader leaves free.
        uint32_t slot = 0;
        while (slot < kHwInputSlots && (base->desc.inputTable.slotMask >> slot & 1)) ++slot;
        if (slot >= kHwInputSlots || (distanceStart() + rangeLength()) * 4 > capture->lineDistanceBytes) return;
        const uint32_t binding = next_++;
        element(slot, binding, HSF_R32_FLOAT, 0, 0, true);
        distanceSlot_ = slot;
        add({EntryKind::LineDistances, binding, nullptr, nullptr, 4 * (rangeFirst() + rangeLength()), 4});
    }

    // The gathered copies of a stippled draw: each copy's vertex id, the
    // index of the vertex it copies, into the input the back end reads
    // gl_VertexID from in their pass (the lowest slot the shader and the
    // line distance leave free), for a vertex shader that reads the id.
    void copiedVertexIds() {
        const STM_SHADER_INSTANCE_V7Q* base = baseVertexInstance();
        if (!gather_ || !base || next_ >= kHwInputBindings || !readsVertexId(base->desc.inputTable)) return;
        uint64_t taken = base->desc.inputTable.slotMask;
        if (distanceSlot_ < kHwInputSlots) taken |= uint64_t(1) << distanceSlot_;
        uint32_t slot = 0;
        while (slot < kHwInputSlots && (taken >> slot & 1)) ++slot;
        if (slot >= kHwInputSlots) return;
        const uint32_t binding = next_++;
        element(slot, binding, HSF_R32_UINT, 0, 0, true);
        add({EntryKind::CopiedVertexIds, binding, nullptr, nullptr, 4 * (rangeFirst() + rangeLength()), 4});
    }

    static bool readsVertexId(const ScmComponentTable& inputs) {
        for (uint32_t i = 0; inputs.entries && i < inputs.count; ++i)
            if (inputs.entries[i].semantic == kSemanticVertexId) return true;
        return false;
    }

    void copiedVertexIdsAt(uint8_t* at, uint64_t bytes) const {
        const HwVertexCapture& c = *hw_->vertexCapture;
        const uint64_t first = std::min(rangeFirst(), bytes / 4);
        memset(at, 0, size_t(first * 4));
        for (uint64_t i = first; i < bytes / 4; ++i) {
            const uint32_t id = i - first < c.gatherCount ? c.gatherOrder[i - first] : 0;
            memcpy(at + 4 * i, &id, 4);
        }
    }

    // The vertex stage's first instance, whose input table the added
    // inputs' slots are chosen from.
    const STM_SHADER_INSTANCE_V7Q* baseVertexInstance() const {
        const HwShader* vs = hw_->draw.vertexShader;
        return vs && vs->instanceCache
                   ? static_cast<const STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(vs->instanceCache, 0))
                   : nullptr;
    }

    // Where the range's first vertex is among the captured distances: the
    // capture of an unindexed array draw starts at the draw's first vertex,
    // any other at vertex 0.
    uint64_t distanceStart() const {
        if (!d_.indexCountPtr && d_.layoutKind == kDrawLayoutArrays) return 0;
        return rangeFirst();
    }

    // The distances of the pass's vertices, each half a pixel on: the
    // stipple kill truncates the distance interpolated at a pixel centre,
    // which at the n-th pixel of a line between pixel centres is n give or
    // take the interpolation's rounding; half a pixel more keeps every pixel
    // inside its own count.
    // The chip reads a vertex's distance at the vertex's own index from the
    // block's start, as it reads a stream's upload; the places before the
    // range are never read.
    void lineDistancesAt(uint8_t* at, uint64_t bytes) const {
        const float* from = hw_->vertexCapture->lineDistances + distanceStart();
        const uint64_t first = std::min(rangeFirst(), bytes / 4);
        memset(at, 0, size_t(first * 4));
        for (uint64_t i = first; i < bytes / 4; ++i) {
            const float d = from[i - first] + 0.5f;
            memcpy(at + 4 * i, &d, 4);
        }
    }

    uint64_t rangeFirst() const { return d_.first > 0 ? uint64_t(d_.first) : 0; }

    // One request for every entry; a refused one leaves the bindings as
    // they stand.
    void upload() {
        if (total_ == 0) return;
        HwUploadBuffers* set = uploadSet(hw_);
        if (!set || total_ > UINT32_MAX) return;
        const GLDeviceHw* device = hw_->part.device ? hw_->part.device->hw : nullptr;
        HwUploadRequest request{&set->current, uint32_t(total_), 0, nullptr};
        if (!hwUploadClientData(c_, hw_, &request, device ? device->doubleBufferedUpload : 0) || !request.pointer)
            return;
        auto* block = static_cast<uint8_t*>(request.pointer);
        uint64_t position = 0;
        for (uint32_t i = 0; i < entryCount_; ++i) {
            const UploadEntry& e = entries_[i];
            uint8_t* at = block + position;
            if ((loop_ && loopEntry(e, at)) || (gather_ && gatherEntry(e, at))) {
                bind(e.binding, *request.slot, uint32_t(request.offset + position), e.stride);
                position += (e.size + 3) & ~uint64_t(3);
                continue;
            }
            switch (e.kind) {
            case EntryKind::Stream: hwUploadVertexArray(c_, e.stream, at, e.size); break;
            case EntryKind::Repacked: hwConvertDoubleAttribs(c_, e.stream, at, uint32_t(e.size), e.attribute); break;
            case EntryKind::Constants: copyCurrentValues(at); break;
            case EntryKind::EdgeFlags: copyEdgeFlags(at, e.size); break;
            case EntryKind::EdgeFlagsOff: memset(at, 0, size_t(e.size)); break;
            case EntryKind::PointSizes: memcpy(at, d_.pointSizes, size_t(e.size)); break;
            case EntryKind::LineDistances: lineDistancesAt(at, e.size); break;
            case EntryKind::CopiedVertexIds: copiedVertexIdsAt(at, e.size); break;
            }
            // Only the streams' own bindings are kept.
            caching_ = cache_ && (e.kind == EntryKind::Stream || e.kind == EntryKind::Repacked);
            bind(e.binding, *request.slot, uint32_t(request.offset + position), e.stride);
            position += (e.size + 3) & ~uint64_t(3);
        }
        caching_ = false;
        hwUploadFinish(hw_, *request.slot);
    }

    // Bindings past the used ones let go of their buffers; slots no
    // attribute of this draw reads are cleared; the element count and
    // flagged count follow.
    void finish() {
        dropBindingsFrom(v_, next_);
        v_.bindingCount = next_;
        for (uint32_t stale = v_.heldElements & ~usedSlots_; stale; stale &= stale - 1)
            hwStoreVertexElement(v_, uint32_t(__builtin_ctz(stale)), 0, 0);
        const auto flagged = uint32_t(__builtin_popcount(v_.flaggedElements));
        if (flagged != v_.flaggedElementCount) v_.flaggedCountDirty |= 1;
        v_.flaggedElementCount = flagged;
    }

private:
    // A loop's per-vertex entry: the loop's own vertices (the range ends one
    // vertex short of the pass's), then its first vertex again after them.
    // False for an entry copied as in any draw.
    bool loopEntry(const UploadEntry& e, uint8_t* at) {
        const bool perVertex = e.kind == EntryKind::Stream || e.kind == EntryKind::Repacked ||
                               e.kind == EntryKind::EdgeFlags || e.kind == EntryKind::PointSizes;
        if (!perVertex || (e.stream && e.stream->divisor != 0) || d_.last <= d_.first || d_.first < 0) return false;
        // Bytes of one vertex in the entry, and where the repeat goes: edge
        // flags and streams are placed by the vertex's index, point sizes
        // from the range's first vertex.
        uint64_t step = e.stride;
        if (e.kind == EntryKind::EdgeFlags) step = 1;
        if (e.kind == EntryKind::PointSizes) step = 4;
        if (e.kind == EntryKind::Repacked) step = e.size / uint64_t(d_.last);
        // A stride of 0 reads one element for every vertex.
        if (step == 0) return false;
        const uint64_t from = e.kind == EntryKind::PointSizes ? 0 : uint64_t(d_.first) * step;
        const uint64_t to =
            e.kind == EntryKind::PointSizes ? uint64_t(rangeLength() - 1) * step : uint64_t(d_.last - 1) * step;
        if (e.size < step || to >= e.size || from >= to) {
            memset(at, 0, size_t(e.size));
            return true;
        }
        const uint64_t own = e.size - step;
        --d_.last;
        switch (e.kind) {
        case EntryKind::Stream: hwUploadVertexArray(c_, e.stream, at, own); break;
        case EntryKind::Repacked: hwConvertDoubleAttribs(c_, e.stream, at, uint32_t(own), e.attribute); break;
        case EntryKind::EdgeFlags: copyEdgeFlags(at, own); break;
        default: memcpy(at, d_.pointSizes, size_t(own)); break;
        }
        ++d_.last;
        memcpy(at + to, at + from, size_t(std::min(step, e.size - to)));
        return true;
    }

    // A gathered pass's per-vertex entry: vertex k of the pass is a copy of
    // the k-th gathered vertex, taken from the entry as the draw's own range
    // lays it out. False for an entry copied as in any draw.
    bool gatherEntry(const UploadEntry& e, uint8_t* at) {
        const bool perVertex = e.kind == EntryKind::Stream || e.kind == EntryKind::Repacked ||
                               e.kind == EntryKind::EdgeFlags || e.kind == EntryKind::PointSizes;
        if (!perVertex || (e.stream && e.stream->divisor != 0)) return false;
        const HwVertexCapture& c = *hw_->vertexCapture;
        if (e.kind == EntryKind::EdgeFlags && polygonCopies()) {
            memset(at, 0, size_t(e.size));
            memcpy(at, c.gatherEdges, size_t(std::min<uint64_t>(c.gatherCount, e.size)));
            return true;
        }
        uint64_t step = e.stride;
        if (e.kind == EntryKind::EdgeFlags) step = 1;
        if (e.kind == EntryKind::PointSizes) step = 4;
        if (e.kind == EntryKind::Repacked) step = e.size / c.gatherCount;
        // A stride of 0 reads one element for every vertex.
        if (step == 0) return false;
        const int32_t passFirst = d_.first, passLast = d_.last;
        d_.first = int32_t(c.gatherFirst);
        d_.last = int32_t(c.gatherLast);
        uint64_t size = 0;
        switch (e.kind) {
        case EntryKind::Stream: size = e.stream ? streamUploadSize(*e.stream) : 0; break;
        case EntryKind::Repacked: size = step * elementCount(0); break;
        case EntryKind::EdgeFlags: size = elementCount(0); break;
        default: size = 4 * rangeLength(); break;
        }
        std::vector<uint8_t> source(size_t(size), 0);
        if (size) {
            switch (e.kind) {
            case EntryKind::Stream: hwUploadVertexArray(c_, e.stream, source.data(), size); break;
            case EntryKind::Repacked:
                hwConvertDoubleAttribs(c_, e.stream, source.data(), uint32_t(size), e.attribute);
                break;
            case EntryKind::EdgeFlags: copyEdgeFlags(source.data(), size); break;
            default: memcpy(source.data(), d_.pointSizes, size_t(size)); break;
            }
        }
        d_.first = passFirst;
        d_.last = passLast;
        memset(at, 0, size_t(e.size));
        // Point sizes count from the range's first vertex, the others from
        // vertex 0.
        const uint64_t origin = e.kind == EntryKind::PointSizes ? c.gatherFirst : 0;
        for (uint64_t k = 0; k < c.gatherCount && k * step < e.size; ++k) {
            const uint64_t vertex = c.gatherOrder[k];
            if (vertex < origin || (vertex - origin) * step >= size) continue;
            const uint64_t from = (vertex - origin) * step;
            memcpy(at + k * step, source.data() + from, size_t(std::min({step, size - from, e.size - k * step})));
        }
        return true;
    }

    bool polygonCopies() const { return gather_ && hw_->vertexCapture->gatherPolygons; }

    struct Repack {
        const VertexBinding* stream;
        const DrawStream* attribute;
    };

    // A buffer-object stream whose slot holds no hardware buffer yet: a
    // buffer made from the stream's client data goes into the slot and is
    // bound from its start; failing that the stream is uploaded as client
    // memory, and a stream with no client data copies nothing.
    void emptySlot(const VertexBinding& stream, uint32_t binding) {
        HwBuffer* made = nullptr;
        if (stream.bufferSlot && hwUploadWithPlatformCopy(c_, &stream, &made)) {
            *stream.bufferSlot = made;
            bind(binding, made, 0, stream.stride);
            return;
        }
        const VertexBinding* source = stream.base ? &stream : nullptr;
        add({EntryKind::Stream, binding, source, nullptr, streamUploadSize(stream), stream.stride});
    }

    static uint32_t componentBytes(uint32_t type) {
        return hwVertexFetchComponentSize(hwVertexFetchKey(1, type, 0, 0));
    }

    bool fetchable(const VertexBinding& stream, const DrawStream& a) const {
        const uint32_t key = hwVertexFetchKey(uint32_t(a.components), a.type, a.normalized, a.integer);
        const uint32_t e = hwVertexFetchComponentSize(key);
        if (!e || !hwVertexFetchFormat(key)) return false;
        // Alignment of the place the chip reads: the offset in the buffer,
        // or the client address.
        const uint64_t at = stream.buffer || stream.bufferObject ? uint64_t(stream.relativeOffsetBase) + a.offset
                                                                 : streamOrigin(stream) + offsetInVertex(stream, a);
        if (at % e || stream.stride % e || stream.stride > kMaxFetchStride) return false;
        return a.type != kGlDouble || a.isLong;
    }

    // Element of a fetched attribute: its format, with 32-bit normalized
    // and scaled integers fetched raw and converted by the shader.
    void describe(const DrawStream& a, uint32_t binding, uint32_t offset) {
        uint32_t key = hwVertexFetchKey(uint32_t(a.components), a.type, a.normalized, a.integer);
        const bool wide32 = (a.type == kGlInt || a.type == kGlUnsignedInt) && (a.normalized || !a.integer);
        const uint32_t slot = slotOf(a);
        if (slot == kNoSlot) return;
        if (wide32 && slot < 16) {
            const bool isSigned = a.type == kGlInt;
            uint16_t& mask = a.normalized ? (isSigned ? v_.snorm32Inputs : v_.unorm32Inputs)
                                          : (isSigned ? v_.sscaled32Inputs : v_.uscaled32Inputs);
            mask |= uint16_t(1u << slot);
            if (a.normalized && a.components < 4) v_.shortNormInputs |= uint16_t(1u << slot);
            v_.vertexInputFlags |= kInputConverted;
            key = (key & ~kKeyNormalized) | kKeyInteger;
        }
        element(a.attribIndex, binding, hwVertexFetchFormat(key), offset, a.divisor);
        takeSecondSlot(a);
    }

    // A 64-bit attribute of three or four components takes the next slot
    // too. The chip fills that slot's registers from the same fetch only
    // while the slot describes no element of its own, so it is left empty:
    // a descriptor an earlier draw (another program's layout) left there
    // would be fetched over the attribute's last two components.
    void takeSecondSlot(const DrawStream& a) {
        const uint32_t slot = slotOf(a);
        if (!a.isLong || a.components <= 2 || slot == kNoSlot || slot + 1 >= kHwInputSlots) return;
        hwStoreVertexElement(v_, slot + 1, 0, 0);
        usedSlots_ |= 1u << (slot + 1);
        if (caching_) cache_->elements[slot + 1] = {};
    }

    uint32_t slotOf(const DrawStream& a) const { return inputSlot(hw_, a.attribIndex); }

    // keepFlag: the slot keeps the input flag of the descriptor made just
    // before it (edge flags and point sizes).
    void element(uint32_t attribIndex, uint32_t binding, uint32_t format, uint32_t offset, uint32_t step,
                 bool keepFlag = false) {
        const uint32_t slot = keepFlag ? attribIndex : inputSlot(hw_, attribIndex);
        if (slot >= kHwInputSlots) return;
        const uint32_t flag = keepFlag ? uint32_t(lastDescriptor_ >> 31 & 1) : inputFlag(hw_, attribIndex);
        const uint64_t descriptor = hwElementDescriptor(binding, format, flag, offset);
        hwStoreVertexElement(v_, slot, descriptor, step);
        lastDescriptor_ = descriptor;
        usedSlots_ |= 1u << slot;
        if (caching_) {
            cache_->elements[slot] = {descriptor, step, 0};
            cache_->elementCount = std::max(cache_->elementCount, slot + 1);
        }
    }

    void bind(uint32_t b, HwBuffer* buffer, uint32_t offset, uint32_t stride) {
        if (b >= kHwInputBindings) return;
        storeBinding(v_, b, buffer, offset, stride);
        if (caching_) {
            cache_->bindings[b] = {buffer, stride, offset};
            cache_->bindingCount = std::max(cache_->bindingCount, b + 1);
        }
    }

    static uint32_t bufferOffset(const VertexBinding& stream) {
        const uint64_t first = stream.elementCount ? stream.elements[0].offset : 0;
        return uint32_t(stream.relativeOffsetBase + first);
    }

    uint64_t rangeLength() const {
        const int64_t n = int64_t(d_.last) - int64_t(d_.first);
        return n > 0 ? uint64_t(n) : 0;
    }

    // Elements a stream of the divisor holds for the draw: the vertex range
    // end per vertex; per instance every element the instances reach past
    // the base instance.
    uint64_t elementCount(uint32_t divisor) const {
        if (divisor == 0) return d_.last > 0 ? uint64_t(d_.last) : 0;
        const uint64_t instances = d_.instanceCount > 0 ? uint64_t(d_.instanceCount) : 1;
        return uint64_t(d_.baseInstance) + (instances - 1) / divisor + 1;
    }

    // Bytes of a client stream's upload: up to the end of its last
    // attribute in the last element (positions kept, so the binding's offset
    // needs no correction for the first vertex).
    uint64_t streamUploadSize(const VertexBinding& stream) const {
        const uint64_t elements = elementCount(stream.divisor);
        if (elements == 0 || stream.elementCount == 0) return 0;
        const DrawStream& last = stream.elements[stream.elementCount - 1];
        const uint64_t tail = uint64_t(offsetInVertex(stream, last)) + uint64_t(last.size > 0 ? last.size : 0);
        return uint64_t(stream.stride) * (elements - 1) + tail;
    }

    void add(const UploadEntry& e) {
        if (entryCount_ >= kMaxEntries) return;
        entries_[entryCount_++] = e;
        total_ += (e.size + 3) & ~uint64_t(3);
    }

    // A generic attribute last set by the double commands is read as four
    // 64-bit values, which fill its whole slot.
    bool heldAsDoubles(uint32_t slot) const {
        const CurrentState& current = c_->state.current;
        if (slot < uint32_t(kCurrentAttribGeneric0) || !current.genericAttribKinds || !current.genericDoubles)
            return false;
        return current.genericAttribKinds[slot - kCurrentAttribGeneric0] == kGenericValueDoubles;
    }

    void copyCurrentValues(uint8_t* to) const {
        memset(to, 0, kConstantBlockBytes);
        const CurrentAttribSlot* values = c_->state.current.attribs;
        if (!values) return;
        static_assert(sizeof(CurrentAttribDoubles) == kConstantSlotBytes, "a double value fills its slot");
        for (uint32_t i = 0; i < kCurrentAttribSlots; ++i) {
            if (heldAsDoubles(i))
                memcpy(to + i * kConstantSlotBytes, &c_->state.current.genericDoubles[i - kCurrentAttribGeneric0],
                       sizeof(CurrentAttribDoubles));
            else
                memcpy(to + i * kConstantSlotBytes, &values[i], sizeof(CurrentAttribSlot));
        }
    }

    // Every attribute of a draw has a slot of its own; constants, edge flags
    // and point sizes come on top.
    static constexpr uint32_t kMaxEntries = kHwInputSlots + 3;

    GLContext* c_;
    HwContext* hw_;
    HwVertexInputState& v_;
    DrawDescription& d_;
    const bool loop_;
    const bool gather_;
    uint32_t next_ = 0;
    uint32_t usedSlots_ = 0;
    uint32_t distanceSlot_ = kHwInputSlots;  // the line distance's input, if bound
    uint64_t lastDescriptor_ = 0;
    // Read only below their counts: left unset (clearing them cost a
    // quarter of a buffer-only set-up).
    Repack repacks_[kHwInputSlots];
    uint32_t repackCount_ = 0;
    UploadEntry entries_[kMaxEntries];
    uint32_t entryCount_ = 0;
    uint64_t total_ = 0;
    HwVertexInputCache* cache_ = nullptr;
    bool caching_ = false;
};

}  // namespace

void hwUploadVertexArray(GLContext* context, const VertexBinding* stream, void* destination, uint64_t size) {
    if (!stream || !destination || size == 0) return;
    HwContext* hw = hwctxOf(context);
    auto* buffer = static_cast<HwBuffer*>(stream->buffer);
    HwBufferLockRequest lock{buffer, HW_LOCK_READ, nullptr};
    const uint8_t* source = nullptr;
    if (buffer) {
        if (!hw || !hwBufferLock(hw, &lock)) return;
        source = static_cast<const uint8_t*>(lock.pointer) + stream->relativeOffsetBase +
                 (stream->elementCount ? stream->elements[0].offset : 0);
    } else {
        source = reinterpret_cast<const uint8_t*>(uintptr_t(streamOrigin(*stream)));
    }
    if (source) {
        // Per-vertex data before the draw's first vertex is not copied: its
        // place in the block stays, so the binding needs no correction.
        const uint64_t skip =
            stream->divisor == 0 && context->draw.first > 0 ? uint64_t(context->draw.first) * stream->stride : 0;
        if (skip < size) memcpy(static_cast<uint8_t*>(destination) + skip, source + skip, size_t(size - skip));
    }
    if (buffer) {
        HwBufferLockRequest unlock{buffer, 0, nullptr};
        hwBufferUnlock(hw, &unlock);
    }
}

void hwUploadVertexData(GLContext* context, HwContext* hw) {
    InputBuilder b(context, hw);
    b.fillCache(vertexInputCache(context, hw));
    b.streams(false);
    b.repacked();
    b.constants(false);
    b.edgeFlags();
    b.pointSizes();
    b.lineDistances();
    b.copiedVertexIds();
    b.upload();
    b.finish();
    b.sealCache();
    hw->drawPath.vertexInput.inputsValid = 0;
}

void hwSetupBufferOnlyInputs(GLContext* context, HwContext* hw) {
    InputBuilder b(context, hw);
    b.streams(true);
    b.constants(true);
    b.finish();
    // Current values the program reads itself may change under an
    // unchanged vertex array: the next draw sets up again.
    hw->drawPath.vertexInput.inputsValid = context->currentValueAttribMask && currentValuesInProgram(context) ? 0 : 1;
}

uint32_t hwDrawEdgeFlagStride(const GLContext* context) {
    if (context->draw.layoutKind != kDrawLayoutArrays) return 1;
    const VertexArrayState* arrays = currentVertexArray(context);
    return arrays ? std::max<uint32_t>(arrays->attribs[kAttribEdgeFlag].stride, 1) : 1;
}

bool hwDrawHidesEveryEdge(const GLContext* context) {
    if (context->draw.edgeFlags || !(context->consumedAttribMask & (1u << kAttribEdgeFlag))) return false;
    const CurrentAttribSlot* current = context->state.current.attribs;
    return current && current[kCurrentAttribEdgeFlag].x == 0.0f;
}

void hwSetupVertexInputs(GLContext* context, HwContext* hw) {
    HwVertexInputState& v = hw->drawPath.vertexInput;
    const DrawDescription& d = context->draw;
    const VertexArrayContext* arrays = vertexArraysOf(context);
    // The raster reads each vertex's edge flag from its input slot while
    // the key's edge-flag bit is on: only for a draw that has them.
    const HwVertexCapture* capture = hw->vertexCapture;
    const bool polygonCopies = hw->drawPath.stippleGathered && capture && capture->gatherPolygons;
    const bool edgeFlags = d.edgeFlags != nullptr || hwDrawHidesEveryEdge(context) || polygonCopies;
    if (((hw->draw.vertexShaderKey & kHwVertexKeyEdgeFlag) != 0) != edgeFlags) {
        hw->draw.vertexShaderKey ^= kHwVertexKeyEdgeFlag;
        hw->dirty.rasterDirty[4] |= 0x01;
    }
    // Stippled lines take their distances with every draw.
    if (const HwVertexInputCache* cache = vertexInputCache(context, hw);
        cache && cache->filled && !hw->drawPath.stippledLines && !edgeFlags) {
        hwReplayVertexInputCache(context, hw);
        return;
    }
    if (arrays && arrays->arraysStable && d.layoutKind == kDrawLayoutArrays && v.inputsValid &&
        context->currentValueAttribMask == 0 && !hw->drawPath.stippledLines && !edgeFlags) {
        hwTrackVertexBufferBindings(context, hw);
        return;
    }
    const uint16_t saved[5] = {v.snorm32Inputs, v.unorm32Inputs, v.sscaled32Inputs, v.uscaled32Inputs,
                               v.shortNormInputs};
    v.snorm32Inputs = v.unorm32Inputs = v.sscaled32Inputs = v.uscaled32Inputs = v.shortNormInputs = 0;
    v.vertexInputFlags &= uint8_t(~kInputConverted);
    if (d.formatsDirect && d.layoutKind == kDrawLayoutArrays && !hw->drawPath.stippledLines && !edgeFlags)
        hwSetupBufferOnlyInputs(context, hw);
    else
        hwUploadVertexData(context, hw);
    const uint16_t now[5] = {v.snorm32Inputs, v.unorm32Inputs, v.sscaled32Inputs, v.uscaled32Inputs, v.shortNormInputs};
    // The vertex shader converts these inputs: a change asks for the
    // instance of the new key.
    if (memcmp(saved, now, sizeof saved) != 0) hw->draw.shaderKeyChanged |= kHwVertexKeyChanged;
}

void hwTrackVertexBufferBindings(GLContext* context, HwContext* hw) {
    const DrawDescription& d = context->draw;
    HwVertexInputState& v = hw->drawPath.vertexInput;
    uint32_t bound = 0;
    for (uint32_t s = 0; s < d.bindingCount && bound < kHwInputBindings; ++s, ++bound) {
        const VertexBinding& stream = d.bindings[s];
        const uint64_t first = stream.elementCount ? stream.elements[0].offset : 0;
        storeBinding(v, bound, static_cast<HwBuffer*>(stream.buffer), uint32_t(stream.relativeOffsetBase + first),
                     stream.stride);
    }
    dropBindingsFrom(v, bound);
    v.bindingCount = bound;
    v.inputsValid = 1;
}

void hwReplayVertexInputCache(GLContext* context, HwContext* hw) {
    const HwVertexInputCache* cache = vertexInputCache(context, hw);
    if (!cache) return;
    HwVertexInputState& v = hw->drawPath.vertexInput;
    const uint32_t elements = std::min(cache->elementCount, kHwInputSlots);
    for (uint32_t i = 0; i < elements; ++i)
        hwStoreVertexElement(v, i, cache->elements[i].descriptor, cache->elements[i].stepWord);
    const uint32_t bindings = std::min(cache->bindingCount, kHwInputBindings);
    // The offsets come back too: a binding may hold another draw's.
    for (uint32_t b = 0; b < bindings; ++b) {
        const HwVertexInputCacheBinding& from = cache->bindings[b];
        storeBinding(v, b, from.buffer, from.offset, from.stride);
    }
    // What another draw left above the kept record would be fetched with it.
    const uint32_t kept = elements >= kHwInputSlots ? ~0u : (1u << elements) - 1;
    for (uint32_t stale = v.heldElements & ~kept; stale; stale &= stale - 1)
        hwStoreVertexElement(v, uint32_t(__builtin_ctz(stale)), 0, 0);
    dropBindingsFrom(v, bindings);
    v.bindingCount = bindings;
}
