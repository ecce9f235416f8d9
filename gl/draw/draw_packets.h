// Draw packets: the words that name a draw's primitive, where its vertices
// or indices come from and how many draws and instances run. The emit step
// reserves the space and picks one builder from DrawPacketBuilderTable; the
// builder writes at the hardware context's write pointer, records the
// relocations of the buffer addresses it writes, and never fails.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

using DrawPacketBuilder = void (*)(GLContext* context);

// Five groups of one entry per GL primitive value 0-16: direct, indexed,
// indirect, indexed indirect, from stream output.
constexpr uint32_t kDrawPacketGroupSize = 17;
constexpr uint32_t kDrawPacketBuilders = 85;
extern const DrawPacketBuilder DrawPacketBuilderTable[kDrawPacketBuilders];
// Index of a builder: 68 x fromStreamOutput + 34 x indirect + 17 x indexed + mode.
constexpr uint32_t drawPacketIndex(uint32_t mode, bool indexed, bool indirect, bool fromStreamOutput) {
    return 68 * uint32_t(fromStreamOutput) + 34 * uint32_t(indirect) + 17 * uint32_t(indexed) + mode;
}

// Header bits.
constexpr uint32_t DRAW_HEADER_OPCODE = 0x70000000;
constexpr uint32_t DRAW_HEADER_PATCH_SHIFT = 16;
constexpr uint32_t DRAW_HEADER_COUNT_BUFFER = 1u << 14;
constexpr uint32_t DRAW_HEADER_PRIMITIVE_SHIFT = 9;
constexpr uint32_t DRAW_HEADER_BASE_INSTANCE = 1u << 8;
constexpr uint32_t DRAW_HEADER_BASE_VERTICES = 1u << 7;
constexpr uint32_t DRAW_HEADER_STARTS = 1u << 6;
constexpr uint32_t DRAW_HEADER_INSTANCES = 1u << 5;
constexpr uint32_t DRAW_HEADER_SOURCE_SHIFT = 2;
constexpr uint32_t DRAW_HEADER_INDIRECT = 1u << 1;
constexpr uint32_t DRAW_HEADER_PREDICATE = 1u << 0;
// Vertex sources of the header.
enum DrawVertexSource : uint32_t {
    DRAW_SOURCE_SEQUENTIAL = 0,
    DRAW_SOURCE_INDEX8 = 1,
    DRAW_SOURCE_INDEX16 = 2,
    DRAW_SOURCE_INDEX32 = 3,
    DRAW_SOURCE_STREAM_OUTPUT = 4,
};
// Relocation slot kinds of the buffers a packet names.
constexpr uint32_t kDrawSlotIndexBuffer = 4;
constexpr uint32_t kDrawSlotCountBuffer = 58;
constexpr uint32_t kDrawSlotIndirectBuffer = 59;

// Vertex source of an index size in bytes.
uint32_t drawIndexSource(uint32_t indexSize);

// The most words and patch entries a builder of a group writes for a draw
// count (what the caller reserves).
uint32_t drawPacketMaxWords(uint32_t group, int32_t drawCount);
uint32_t drawPacketMaxPatches(uint32_t group, int32_t drawCount);

// Installed when the pass draws nothing, and entries 15 and 16 of every group.
void drawPacketSkip(GLContext* context);
void drawPacketUnsupported(GLContext* context);

#define DRAW_PACKET_MODES(X)  \
    X(Points)                 \
    X(Lines)                  \
    X(LineLoop)               \
    X(LineStrip)              \
    X(Triangles)              \
    X(TriangleStrip)          \
    X(TriangleFan)            \
    X(Quads)                  \
    X(QuadStrip)              \
    X(Polygon)                \
    X(LinesAdjacency)         \
    X(LineStripAdjacency)     \
    X(TrianglesAdjacency)     \
    X(TriangleStripAdjacency) \
    X(Patches)

#define DRAW_PACKET_DECLARE(Mode)                             \
    void drawPacketDirect##Mode(GLContext* context);          \
    void drawPacketIndexed##Mode(GLContext* context);         \
    void drawPacketIndirect##Mode(GLContext* context);        \
    void drawPacketIndexedIndirect##Mode(GLContext* context); \
    void drawPacketFromXfb##Mode(GLContext* context);
DRAW_PACKET_MODES(DRAW_PACKET_DECLARE)
#undef DRAW_PACKET_DECLARE
