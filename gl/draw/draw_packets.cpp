// The draw-packet builders and their table. Members of a group differ only
// in the primitive code; the fan reads the provoking-vertex convention when
// it is built and the patch member writes the patch size.
#include "gl/draw/draw_packets.h"

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_dirty_translation.h"

namespace {

constexpr uint32_t kGlTriangleFan = 6;
constexpr uint32_t kGlPatches = 14;
constexpr uint32_t kGlFirstVertexConvention = 0x8E4D;
constexpr uint32_t kFanLastVertex = 10, kFanFirstVertex = 11;

enum Group : uint32_t { kDirect, kIndexed, kIndirect, kIndexedIndirect, kFromStreamOutput };

uint32_t primitiveBits(GLContext* context, uint32_t mode, const HwDrawParams& p) {
    uint32_t code = 0;
    if (mode == kGlTriangleFan)
        code = context->state.lighting.provokingVertex == kGlFirstVertexConvention ? kFanFirstVertex : kFanLastVertex;
    else
        hwPrimitiveCode(mode, &code);
    uint32_t bits = DRAW_HEADER_OPCODE | ((code & 0x1F) << DRAW_HEADER_PRIMITIVE_SHIFT) | (p.predicated & 1u);
    if (mode == kGlPatches) bits |= (p.patchVertices & 0x3F) << DRAW_HEADER_PATCH_SHIFT;
    return bits;
}

void put(HwContext* hw, uint32_t word) { *hw->cmdCur++ = word; }

// A buffer's address pair: the low word (plus the offset the packet adds)
// registered with the command manager under the slot kind, the high word
// with the address bits 32-39 and the resource's address attribute bit.
void putAddress(HwContext* hw, const HwBuffer* buffer, uint32_t slotKind, uint32_t offset) {
    const RM_RESOURCE_V7Q* resource = buffer && buffer->resource ? buffer->resource->resource : nullptr;
    MM_ALLOCATION_V7Q* allocation = resource ? resource->pAllocation : nullptr;
    const uint64_t address = allocation ? allocation->desc.gpuAddress : 0;
    uint32_t* low = hw->cmdCur;
    put(hw, uint32_t(address) + offset);
    const uint32_t attribute = resource && (resource->AttributeByte & RM_ATTRIBUTE_ADDRESS_BIT) ? 1u << 8 : 0;
    put(hw, (uint32_t(address >> 32) & 0xFF) | attribute);
    if (!allocation || !allocation->hAllocation || !hw->part.service) return;
    CMARG_ADDALLOCATION arg{allocation->hAllocation, 0, SlotBase[slotKind], slotKind, offset, low};
    cmAddAllocation(hw->part.service, &arg);
}

void writeCounts(HwContext* hw, const HwDrawParams& p) {
    put(hw, uint32_t(p.drawCount));
    if (p.baseInstance) put(hw, p.baseInstance);
    if (p.instanceCount >= 2) put(hw, p.instanceCount);
}

uint32_t instanceBits(const HwDrawParams& p) {
    return (p.baseInstance ? DRAW_HEADER_BASE_INSTANCE : 0) | (p.instanceCount >= 2 ? DRAW_HEADER_INSTANCES : 0);
}

template <Group G, uint32_t Mode>
void build(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hw->cmdCur) return;
    const HwDrawParams& p = hw->drawParams;
    const uint32_t head = primitiveBits(context, Mode, p);
    if (G == kDirect) {
        put(hw, head | instanceBits(p) | (p.drawStarts ? DRAW_HEADER_STARTS : 0));
        writeCounts(hw, p);
        for (int32_t i = 0; i < p.drawCount; ++i) {
            put(hw, p.drawCounts[i]);
            if (p.drawStarts) put(hw, p.drawStarts[i]);
        }
    } else if (G == kIndexed) {
        put(hw, head | instanceBits(p) | (p.drawStarts ? DRAW_HEADER_BASE_VERTICES : 0) |
                    (drawIndexSource(p.indexSize) << DRAW_HEADER_SOURCE_SHIFT));
        writeCounts(hw, p);
        for (int32_t i = 0; i < p.drawCount; ++i) {
            put(hw, p.drawCounts[i]);
            // The draw's index offset travels in its own word.
            putAddress(hw, p.indexBuffer, kDrawSlotIndexBuffer, 0);
            put(hw, p.indexOffsets[i]);
            put(hw, p.indexBufferSize);
            if (p.drawStarts) put(hw, p.drawStarts[i]);
        }
    } else if (G == kIndirect || G == kIndexedIndirect) {
        uint32_t header = head | DRAW_HEADER_INDIRECT | DRAW_HEADER_BASE_INSTANCE |
                          (p.drawCountBuffer ? DRAW_HEADER_COUNT_BUFFER : 0);
        header |=
            G == kIndirect ? uint32_t(DRAW_HEADER_STARTS) : drawIndexSource(p.indexSize) << DRAW_HEADER_SOURCE_SHIFT;
        put(hw, header);
        put(hw, uint32_t(p.drawCount));
        if (p.drawCountBuffer) putAddress(hw, p.drawCountBuffer, kDrawSlotCountBuffer, p.drawCountOffset);
        if (G == kIndexedIndirect) {
            putAddress(hw, p.indexBuffer, kDrawSlotIndexBuffer, 0);
            put(hw, p.indexOffsets ? p.indexOffsets[0] : 0);
            put(hw, p.indexBufferSize);
        }
        putAddress(hw, p.indirectBuffer, kDrawSlotIndirectBuffer, p.indirectOffset);
        put(hw, p.drawCount > 1 ? p.indirectStride : 0);
    } else {
        put(hw, head | (p.instanceCount >= 2 ? DRAW_HEADER_INSTANCES : 0) |
                    (DRAW_SOURCE_STREAM_OUTPUT << DRAW_HEADER_SOURCE_SHIFT));
        put(hw, uint32_t(p.drawCount));
        if (p.instanceCount >= 2) put(hw, p.instanceCount);
    }
}

}  // namespace

uint32_t drawIndexSource(uint32_t indexSize) {
    switch (indexSize) {
    case 1: return DRAW_SOURCE_INDEX8;
    case 2: return DRAW_SOURCE_INDEX16;
    default: return DRAW_SOURCE_INDEX32;
    }
}

uint32_t drawPacketMaxWords(uint32_t group, int32_t drawCount) {
    const uint32_t draws = drawCount > 0 ? uint32_t(drawCount) : 0;
    switch (group) {
    case kDirect: return 4 + 2 * draws;
    case kIndexed: return 4 + 6 * draws;
    case kIndirect: return 7;
    case kIndexedIndirect: return 11;
    default: return 3;
    }
}

uint32_t drawPacketMaxPatches(uint32_t group, int32_t drawCount) {
    switch (group) {
    case kIndexed: return drawCount > 0 ? uint32_t(drawCount) : 0;
    case kIndirect: return 2;
    case kIndexedIndirect: return 3;
    default: return 0;
    }
}

void drawPacketSkip(GLContext*) {}

void drawPacketUnsupported(GLContext*) {}

#define DRAW_PACKET_DEFINE(Mode, value)                                                                   \
    void drawPacketDirect##Mode(GLContext* context) { build<kDirect, value>(context); }                   \
    void drawPacketIndexed##Mode(GLContext* context) { build<kIndexed, value>(context); }                 \
    void drawPacketIndirect##Mode(GLContext* context) { build<kIndirect, value>(context); }               \
    void drawPacketIndexedIndirect##Mode(GLContext* context) { build<kIndexedIndirect, value>(context); } \
    void drawPacketFromXfb##Mode(GLContext* context) { build<kFromStreamOutput, value>(context); }
DRAW_PACKET_DEFINE(Points, 0)
DRAW_PACKET_DEFINE(Lines, 1)
DRAW_PACKET_DEFINE(LineLoop, 2)
DRAW_PACKET_DEFINE(LineStrip, 3)
DRAW_PACKET_DEFINE(Triangles, 4)
DRAW_PACKET_DEFINE(TriangleStrip, 5)
DRAW_PACKET_DEFINE(TriangleFan, 6)
DRAW_PACKET_DEFINE(Quads, 7)
DRAW_PACKET_DEFINE(QuadStrip, 8)
DRAW_PACKET_DEFINE(Polygon, 9)
DRAW_PACKET_DEFINE(LinesAdjacency, 10)
DRAW_PACKET_DEFINE(LineStripAdjacency, 11)
DRAW_PACKET_DEFINE(TrianglesAdjacency, 12)
DRAW_PACKET_DEFINE(TriangleStripAdjacency, 13)
DRAW_PACKET_DEFINE(Patches, 14)
#undef DRAW_PACKET_DEFINE

#define DRAW_PACKET_GROUP(Group)                                                                                      \
    drawPacket##Group##Points, drawPacket##Group##Lines, drawPacket##Group##LineLoop, drawPacket##Group##LineStrip,   \
        drawPacket##Group##Triangles, drawPacket##Group##TriangleStrip, drawPacket##Group##TriangleFan,               \
        drawPacket##Group##Quads, drawPacket##Group##QuadStrip, drawPacket##Group##Polygon,                           \
        drawPacket##Group##LinesAdjacency, drawPacket##Group##LineStripAdjacency,                                     \
        drawPacket##Group##TrianglesAdjacency, drawPacket##Group##TriangleStripAdjacency, drawPacket##Group##Patches, \
        drawPacketUnsupported, drawPacketUnsupported

const DrawPacketBuilder DrawPacketBuilderTable[kDrawPacketBuilders] = {
    DRAW_PACKET_GROUP(Direct),          DRAW_PACKET_GROUP(Indexed), DRAW_PACKET_GROUP(Indirect),
    DRAW_PACKET_GROUP(IndexedIndirect), DRAW_PACKET_GROUP(FromXfb),
};
#undef DRAW_PACKET_GROUP
