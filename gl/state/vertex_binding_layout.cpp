// The vertex binding layout of array and element draws: attributes that
// share a buffer, a stride and a divisor and lie within one stride of each
// other are fetched through one binding with their streams in offset order,
// and the index data of element draws is described for the hardware draw.
#include <cstdint>

#include "core/services/os.h"

#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/state/state_validation.h"

namespace {

constexpr uint32_t kGlDouble = 0x140A;
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint64_t kRebaseOption = 1ull << 32;
constexpr uint32_t kEdgeFlagAttrib = 6;
constexpr uint32_t kGeneric0 = 16;

enum class Api { Core, Es, Compat };

VertexArrayState* currentArrays(GLContext* context) { return currentVertexArray(context); }

// A buffer that exists and holds data.
bool hasData(const BufferObject* buffer) { return buffer && buffer->size > 0; }

void* hardwareOf(const BufferObject* buffer) { return buffer ? buffer->hardware : nullptr; }

// Where the hardware layer keeps a buffer object's record: a draw that finds
// it empty may fill it.
void** slotOf(const BufferObject* buffer) { return buffer ? &const_cast<BufferObject*>(buffer)->hardware : nullptr; }

// Whether the attribute is fetched from a buffer (core contexts always
// are; the others from client memory when the buffer holds nothing).
bool inBuffer(Api api, const BufferObject* buffer) { return api == Api::Core ? buffer != nullptr : hasData(buffer); }

struct Layout {
    // A constructor of its own: as an aggregate its arrays would be cleared.
    Layout(GLContext* context, Api api_, uint64_t options_, DrawDescription& draw)
        : c(context), api(api_), options(options_), d(draw) {}

    GLContext* c;
    Api api;
    uint64_t options;
    DrawDescription& d;
    uint8_t rebase = 0;  // bindings 0-7 marked for rebasing
    bool direct = true;
    // The buffer of each binding made (null: client memory); read only below
    // the draw's binding count, so left unset (clearing it cost a third of
    // a layout).
    const BufferObject* owners[uint32_t(kDrawBindings)];

    void prologue(VertexArrayState* arrays) {
        d.edgeFlags = nullptr;
        d.vertexDataId = nullptr;
        const uint32_t enabled = arrays ? arrays->enabledMask : 0;
        d.layoutAttribMask = api == Api::Compat ? enabled & ~(1u << kEdgeFlagAttrib) : enabled;
        if (api == Api::Compat && arrays && (enabled & (1u << kEdgeFlagAttrib)) &&
            !hasData(arrays->attribBuffers[kEdgeFlagAttrib]))
            d.edgeFlags = static_cast<const uint8_t*>(arrays->attribs[kEdgeFlagAttrib].pointer);
    }

    // The layout of the previous draw with its buffers refreshed. False when
    // it cannot serve: a core or GL ES binding whose first attribute has no
    // buffer is set up afresh rather than read through a missing buffer.
    bool reuse(VertexArrayState* arrays) {
        for (uint32_t b = 0; b < d.bindingCount; ++b) {
            VertexBinding& binding = d.bindings[b];
            uint32_t first = binding.elements[0].attribIndex;
            // With generic attribute 0 enabled the position array is never
            // laid out, so an element of attribute 0 is generic 0 standing
            // for the position, whatever the program now consumes.
            if (api == Api::Compat && first == 0 && (arrays->enabledMask & (1u << kGeneric0))) first = kGeneric0;
            const VertexAttribArray& a = arrays->attribs[first];
            const BufferObject* buffer = arrays->attribBuffers[first];
            if (api != Api::Compat && !buffer) return false;
            binding.base = 0;
            binding.buffer = hardwareOf(buffer);
            binding.bufferSlot = binding.bufferObject ? slotOf(buffer) : nullptr;
            if (api == Api::Compat && !hasData(buffer)) binding.base = uint64_t(uintptr_t(a.pointer));
            // Each stream must still lie where the layout put it: a pointer
            // moved within the binding (glColorPointer to the next field of
            // the same interleaved array) or onto another buffer asks for a
            // new layout.
            const uint64_t base = binding.bufferObject ? binding.relativeOffsetBase : binding.base;
            for (uint32_t k = 0; k < binding.elementCount; ++k) {
                uint32_t index = binding.elements[k].attribIndex;
                if (api == Api::Compat && index == 0 && (arrays->enabledMask & (1u << kGeneric0))) index = kGeneric0;
                if (arrays->attribBuffers[index] != buffer ||
                    uint64_t(uintptr_t(arrays->attribs[index].pointer)) != base + binding.elements[k].offset)
                    return false;
            }
        }
        return true;
    }

    // The formats of the streams of a layout that kept its bindings, and
    // whether every array is fetched as laid out, as add() makes them.
    void refreshFormats(VertexArrayState* arrays) {
        for (uint32_t b = 0; b < d.bindingCount; ++b) {
            VertexBinding& binding = d.bindings[b];
            for (uint32_t k = 0; k < binding.elementCount; ++k) {
                DrawStream& s = binding.elements[k];
                uint32_t index = s.attribIndex;
                if (api == Api::Compat && index == 0 && (arrays->enabledMask & (1u << kGeneric0))) index = kGeneric0;
                describeFormat(arrays->attribs[index], index, s);
            }
        }
        for (uint32_t left = arrays->enabledMask; left; left &= left - 1) {
            const uint32_t index = uint32_t(__builtin_ctz(left));
            if (takes(arrays, index)) directFetch(arrays->attribs[index], arrays->attribBuffers[index], index);
        }
        d.formatsDirect = direct || (api == Api::Compat && d.bindingCount == 0) ? 1 : 0;
    }

    // A stream's format fields from its attribute.
    void describeFormat(const VertexAttribArray& a, uint32_t index, DrawStream& s) const {
        s.components = int32_t(a.size);
        s.type = a.type;
        s.isLong = a.isLong;
        s.normalized = a.normalized;
        s.integer = a.integer;
        s.size = int32_t(a.elementSize);
        if (a.isLong) {
            // 64-bit attributes are fetched as doubles unless the hardware
            // asks for float streams.
            const bool split = c->hooks.NeedsProgramRevalidation && c->hooks.NeedsProgramRevalidation(c, index);
            s.type = split ? kGlFloat : kGlDouble;
            s.size = int32_t(a.size * 8);
        }
    }

    bool takes(VertexArrayState* arrays, uint32_t index) const {
        const uint32_t enabled = arrays->enabledMask;
        if (!(enabled & (1u << index))) return false;
        if (api != Api::Compat) return index >= kGeneric0;
        if (index == kEdgeFlagAttrib) return false;
        if (index == 0 && (enabled & (1u << kGeneric0))) return false;
        return true;
    }

    void directFetch(const VertexAttribArray& a, const BufferObject* buffer, uint32_t index) {
        const bool asked = api == Api::Core || hasData(buffer);
        if (!asked) {
            direct = false;  // client memory is never fetched as it is
            return;
        }
        const bool refused = c->hooks.EncodeVertexFormat && c->hooks.EncodeVertexFormat(c, &a, index);
        if (!refused) return;
        if (api == Api::Compat && c->hooks.Reserved220 && c->hooks.Reserved220(c, index)) return;
        direct = false;
    }

    // The binding that takes the attribute: an existing one of the same
    // buffer, stride and divisor within one stride of its last stream, else
    // a new one.
    uint32_t place(const VertexAttribArray& a, const BufferObject* buffer, bool buffered, uint64_t offset) {
        const BufferObject* owner = buffered ? buffer : nullptr;
        for (uint32_t b = 0; b < d.bindingCount; ++b) {
            VertexBinding& binding = d.bindings[b];
            if (owners[b] != owner) continue;
            if (binding.stride != a.effectiveStride || binding.divisor != a.cachedDivisor ||
                binding.elementCount >= uint32_t(kDrawStreamsPerBinding))
                break;
            const uint64_t last = binding.elements[binding.elementCount - 1].offset;
            const uint64_t distance = offset > last ? offset - last : last - offset;
            if (distance >= a.effectiveStride) break;
            return b;
        }
        const uint32_t b = d.bindingCount++;
        VertexBinding& binding = d.bindings[b];
        binding.elementCount = 0;
        binding.stride = a.effectiveStride;
        binding.divisor = a.cachedDivisor;
        binding.base = offset;
        binding.buffer = hardwareOf(owner);
        binding.relativeOffsetBase = 0;
        binding.bufferObject = owner != nullptr;
        binding.bufferSlot = slotOf(owner);
        owners[b] = owner;
        return b;
    }

    void add(VertexArrayState* arrays, uint32_t index, const ProgramObject* vertexProgram) {
        const VertexAttribArray& a = arrays->attribs[index];
        const BufferObject* buffer = arrays->attribBuffers[index];
        directFetch(a, buffer, index);
        if (d.bindingCount >= uint32_t(kDrawBindings)) return;
        const bool buffered = inBuffer(api, buffer);
        const uint64_t offset = uint64_t(uintptr_t(a.pointer));
        const uint32_t b = place(a, buffer, buffered, offset);
        VertexBinding& binding = d.bindings[b];

        DrawStream s{};
        s.bindingIndex = uint8_t(b);
        s.attribIndex = uint8_t(index);
        if (api == Api::Compat && index == kGeneric0 && vertexProgram &&
            !(vertexProgram->activeAttribMask & (1u << kGeneric0)))
            s.attribIndex = 0;
        describeFormat(a, index, s);
        s.offset = offset;
        s.divisor = a.cachedDivisor;
        // Keep the streams in ascending offset order.
        uint32_t at = binding.elementCount++;
        while (at > 0 && binding.elements[at - 1].offset > s.offset) {
            binding.elements[at] = binding.elements[at - 1];
            --at;
        }
        binding.elements[at] = s;
        binding.base = binding.elements[0].offset;

        if ((options & kRebaseOption) && buffered && uint32_t(offset) > c->limits.maxVertexAttribRelativeOffset &&
            b < 8)
            rebase |= uint8_t(1u << b);
    }

    void finish() {
        for (uint32_t b = 0; b < d.bindingCount; ++b) {
            VertexBinding& binding = d.bindings[b];
            if (owners[b]) {
                binding.base = 0;
                if (b < 8 && (rebase & (1u << b)) && (options & kRebaseOption)) {
                    const uint64_t first = binding.elements[0].offset;
                    binding.relativeOffsetBase = uint32_t(first);
                    for (uint32_t i = 0; i < binding.elementCount; ++i) binding.elements[i].offset -= first;
                }
            } else if (api != Api::Core) {
                const uint64_t first = binding.elements[0].offset;
                binding.base = first;
                for (uint32_t i = 0; i < binding.elementCount; ++i) binding.elements[i].offset -= first;
            }
        }
    }
};

bool validateLayout(GLContext* context, Api api) {
    DrawDescription& d = context->draw;
    ProgramObject* vertexProgram = nullptr;
    getActiveStageProgram(context, &vertexProgram, kStageVertex);
    Layout layout{context, api, ctxGetDriverFlags(context), d};
    VertexArrayContext* state = vertexArraysOf(context);
    VertexArrayState* arrays = currentArrays(context);
    layout.prologue(arrays);
    if (!collectDrawVertexInputs(context, &d)) return false;
    d.first = 0;
    d.last = 0;

    const bool es1 = context->api == kApiGles1;
    if (arrays && state && (state->arraysStable || state->formatsStale) && d.layoutKind == kDrawLayoutArrays &&
        layout.reuse(arrays)) {
        if (state->formatsStale) layout.refreshFormats(arrays);
        state->formatsStale = 0;
        if (es1 && d.bindingCount == 0) context->status |= kCtxStatusNoVertexArrays;
        return true;
    }
    if (state) {
        state->arraysStable = 0;
        state->formatsStale = 0;
    }
    d.bindingCount = 0;
    // The enabled arrays in index order (only an enabled one is taken).
    static_assert(kVertexAttribArrays == 32, "one bit of the enabled mask per array");
    if (arrays)
        for (uint32_t left = arrays->enabledMask; left; left &= left - 1) {
            const uint32_t index = uint32_t(__builtin_ctz(left));
            if (layout.takes(arrays, index)) layout.add(arrays, index, vertexProgram);
        }
    layout.finish();
    d.formatsDirect = layout.direct ? 1 : 0;
    d.layoutKind = kDrawLayoutArrays;
    if (api == Api::Compat && d.bindingCount == 0) {
        d.formatsDirect = 1;
        if (es1) context->status |= kCtxStatusNoVertexArrays;
    }
    return true;
}

}  // namespace

bool drawReserveIndexOffsets(GLContext* context, uint32_t count) {
    DrawDescription& d = context->draw;
    if (d.indexOffsets && count <= d.indexOffsetCapacity) return true;
    osFreeMem(d.indexOffsets);
    d.indexOffsets = nullptr;
    d.indexOffsetCapacity = 0;
    void* grown = nullptr;
    const uint64_t bytes = sizeof(uint64_t) * uint64_t(count ? count : 1);
    if (bytes > UINT32_MAX || osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &grown) != 0 || !grown) {
        // The indexed draw would read offsets that are not there: it is
        // refused (the caller ends the draw).
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    d.indexOffsets = static_cast<uint64_t*>(grown);
    d.indexOffsetCapacity = count ? count : 1;
    return true;
}

bool collectDrawVertexInputs(GLContext* context, DrawDescription* d) {
    // An element draw names its per-sub-draw offsets; an array draw none.
    d->indexCountPtr = d->elementOffsets ? d->counts : nullptr;
    if (!d->indexCountPtr) return true;
    d->indexType = d->elementType;
    const uint32_t subDraws = d->subDrawCount > 0 ? uint32_t(d->subDrawCount) : 0;
    if (!drawReserveIndexOffsets(context, subDraws)) return false;
    VertexArrayState* arrays = currentArrays(context);
    BufferObject* elements = arrays ? arrays->elementBuffer : nullptr;
    d->indexBufferSlot = slotOf(elements);
    if (elements) {
        d->indices = nullptr;
        d->indexBuffer = elements->hardware;
        for (uint32_t i = 0; i < subDraws; ++i) d->indexOffsets[i] = d->elementOffsets[i];
    } else {
        // Client indices: the first sub-draw's pointer, the others relative
        // to it.
        d->indexBuffer = nullptr;
        const uint64_t first = subDraws ? d->elementOffsets[0] : 0;
        d->indices = reinterpret_cast<const void*>(uintptr_t(first));
        for (uint32_t i = 0; i < subDraws; ++i) d->indexOffsets[i] = d->elementOffsets[i] - first;
    }
    return true;
}

bool validateDrawProgramsCore(GLContext* context) { return validateLayout(context, Api::Core); }
bool validateDrawProgramsEs(GLContext* context) { return validateLayout(context, Api::Es); }
bool validateDrawProgramsCompat(GLContext* context) { return validateLayout(context, Api::Compat); }

void drawDescriptionFree(GLContext* context) {
    DrawDescription& d = context->draw;
    osFreeMem(d.indexOffsets);
    d.indexOffsets = nullptr;
    d.indexOffsetCapacity = 0;
}
