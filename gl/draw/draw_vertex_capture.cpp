// Vertex capture for selection, feedback and stippled lines: the stream
// output declarations of the vertex stage's outputs, the capture buffers,
// and the read-back of the captured vertices on the CPU.
#include "gl/draw/draw_vertex_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/chip/hwm_flush.h"
#include "core/services/os.h"
#include "gl/context/debug_output.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "gl/draw/draw_vertex_setup.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_stage_link.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/gl_state_block.h"

namespace {

constexpr uint32_t kPositionKind = 0, kPointSizeKind = 4, kTexCoordKind = 5, kColourKind = 10, kFogKind = 11;
// An assembly program's fog coordinate: kind 6, index 0.
constexpr uint32_t kAssemblyFogKind = 6;
// The colour and fog slots of the software rasterizer's layout.
constexpr uint32_t kCaptureSlotFirstColour = 2, kCaptureSlotFog = 6;
// The first register of the built-in varyings (the front colour).
constexpr uint32_t kFirstBuiltinVaryingRegister = 19;
// The capture buffer's placement: memory the CPU reads back.
constexpr uint32_t kCapturePlacement = 2;
// Stream-output dirty bits: the state block and buffer 0.
constexpr uint8_t kStreamOutBlockDirty = 0x01, kStreamOutBuffer0Dirty = 0x02;

HwVertexCapture* captureOf(HwContext* hw) {
    if (!hw->vertexCapture) hw->vertexCapture = static_cast<HwVertexCapture*>(calloc(1, sizeof(HwVertexCapture)));
    return hw->vertexCapture;
}

bool isCaptureRecord(const HwContext* hw, const HwTransformFeedback* x) {
    const HwVertexCapture* c = hw->vertexCapture;
    return c && x && (x == &c->objects[kCaptureSelection].record || x == &c->objects[kCaptureStipple].record);
}

// The vertex stage's output list, or none.
const HwShaderDescriptor* vertexOutputs(const HwContext* hw) {
    const HwShader* vs = hw->draw.vertexShader;
    const HwShaderDescriptor* d = vs ? vs->desc : nullptr;
    return d && d->outputs ? d : nullptr;
}

bool indexedDraw(const GLContext* context) { return context->draw.indexCountPtr != nullptr; }

// The vertices a capture covers: up to the range's end, or from its start
// for an array draw.
uint32_t vertexCount(const GLContext* context) {
    const DrawDescription& d = context->draw;
    const int64_t end = std::max<int32_t>(d.last, 0), start = std::max<int32_t>(d.first, 0);
    if (!indexedDraw(context) && d.layoutKind == kDrawLayoutArrays) return uint32_t(std::max<int64_t>(end - start, 0));
    return uint32_t(end);
}

// The first captured vertex the CPU reads.
uint32_t firstVertex(const GLContext* context) {
    return indexedDraw(context) ? uint32_t(std::max<int32_t>(context->draw.first, 0)) : 0;
}

uint32_t popcount4(uint32_t mask) { return uint32_t(__builtin_popcount(mask & 0xF)); }

int32_t slotOfRegister(uint32_t reg) {
    for (uint32_t s = 0; s < kCaptureSlots; ++s)
        if (kCaptureSlotRegisters[s] == reg) return int32_t(s);
    return -1;
}

// The slot of an assembly program's output, known by its kind and index
// (the back end packs these outputs into the registers from 1 on): -1 for
// the kinds it leaves at their registers.
int32_t assemblySlot(const HwOutputEntry& e) {
    // Front colour, front secondary, back colour, back secondary.
    if (e.kind == kColourKind && e.index < 4) return int32_t(kCaptureSlotFirstColour + e.index);
    if (e.kind == kTexCoordKind && e.index < uint32_t(kCaptureTexUnits))
        return int32_t(kCaptureSlotFirstTexUnit + e.index);
    if ((e.kind == kAssemblyFogKind && e.index == 0) || e.kind == kFogKind) return int32_t(kCaptureSlotFog);
    return -1;
}

// The slot an output fills. Position and point size are known by their
// kinds, and so are the colours, texture coordinates and fog of an
// assembly program. A generated vertex program writes every other slot at
// its register of the fixed-function layout. A GLSL stage writes there
// only the built-in varyings (colours, texture coordinates, fog); its own
// varyings take the registers below them.
int32_t captureSlot(const HwOutputEntry& e, bool fixedLayout, bool assemblyKinds) {
    if (e.kind == kPositionKind) return 0;
    if (e.kind == kPointSizeKind) return 1;
    if (assemblyKinds)
        if (const int32_t slot = assemblySlot(e); slot >= 0) return slot;
    if (fixedLayout || e.reg >= kFirstBuiltinVaryingRegister) return slotOfRegister(e.reg);
    return -1;
}

// One declaration per output register: the components of every entry of
// that register (of the position only for the stipple pass). The layout
// records, per slot, where its first component lies and its size.
uint32_t declareOutputs(HwCaptureObject& o, const HwShaderDescriptor* vs, bool positionOnly, bool fixedLayout,
                        bool assemblyKinds) {
    o.layout = HwCaptureLayout{};
    uint32_t count = 0, words = 0;
    if (!vs) return 0;
    int64_t positionRegister = -1;
    if (positionOnly) {
        for (uint32_t i = 0; i < vs->outputCount && positionRegister < 0; ++i)
            if (vs->outputs[i].kind == kPositionKind) positionRegister = vs->outputs[i].reg;
        if (positionRegister < 0) return 0;
    }
    bool taken[kStreamOutRegisters] = {};
    for (uint32_t i = 0; i < vs->outputCount && count < kStreamOutRegisters; ++i) {
        const uint32_t reg = vs->outputs[i].reg;
        if (reg >= kStreamOutRegisters || taken[reg]) continue;
        if (positionOnly && reg != uint32_t(positionRegister)) continue;
        taken[reg] = true;
        uint32_t mask = 0;
        for (uint32_t j = i; j < vs->outputCount && mask != 0xF; ++j)
            if (vs->outputs[j].reg == reg) mask |= vs->outputs[j].mask & 0xF;
        o.decls[count++] = {0, 0, reg, mask};
        const int32_t s = captureSlot(vs->outputs[i], fixedLayout, assemblyKinds);
        if (s >= 0 && !o.layout.present[s]) {
            o.layout.present[s] = 1;
            o.layout.offset[s] = 4 * words;
            o.layout.size[s] = 4 * popcount4(mask);
        }
        words += popcount4(mask);
    }
    o.layout.stride = 4 * words;
    return count;
}

// The capture buffer holds at least bytes; a smaller one is replaced.
bool ensureBuffer(HwContext* hw, HwCaptureObject& o, uint64_t bytes) {
    if (bytes > UINT32_MAX) return false;
    const uint32_t size = std::max<uint32_t>(uint32_t(bytes), 16);
    if (o.buffer && o.buffer->size >= size) return true;
    if (o.buffer) hwBufferDestroyResource(hw, &o.buffer);
    void* memory = nullptr;
    if (osAllocMem(sizeof(HwBuffer), coreTag("XFBC"), &memory) != OS_OK || !memory) return false;
    auto* record = static_cast<HwBuffer*>(memory);
    *record = HwBuffer{};
    record->size = size;
    record->usage = HW_BUFFER_USAGE_FEEDBACK;
    record->placement = kCapturePlacement;
    // The creation hands back a copy of the record; the one given is freed.
    HwBuffer* made = record;
    if (!hwBufferCreateResource(hw, &made)) {
        osFreeMem(record);
        return false;
    }
    o.buffer = made;
    return true;
}

// Steps shared by both captures: declarations, the stream-out block, the
// buffer and slot 0, the draw's counts, and the object bound in place of
// the application's.
void setUpCapture(GLContext* context, HwContext* hw, uint32_t which) {
    HwVertexCapture* c = captureOf(hw);
    if (!c) return;
    c->armed = 0;
    c->distancesReady = 0;
    HwCaptureObject& o = c->objects[which];
    HwTransformFeedback& x = o.record;
    DrawDescription& d = context->draw;
    if (d.first == 0 && d.last == 0) hwComputeVertexRange(context, hw);
    const uint32_t vertices = vertexCount(context);

    const HwShader* vs = hw->draw.vertexShader;
    const bool fixedLayout = vs && hwVaryingSideCode(context, vs->instance, false) != 0;
    // Shaders of version 2 and below come from assembly programs, whose
    // output kinds are the assembly's own.
    const bool assemblyKinds = vs && vs->instance && ((vs->instance->desc.versionToken >> 8) & 0xFF) <= 2;
    const uint32_t count = declareOutputs(o, vertexOutputs(hw), which == kCaptureStipple, fixedLayout, assemblyKinds);
    x.streamOut = StreamOutDecl{};
    x.streamOut.entries = o.decls;
    x.streamOut.count = count;
    x.streamOut.strides[0] = o.layout.stride;
    stmBuildStreamOutState_v7q(&hw->part.server, &x.streamOut);
    x.commandCount = x.streamOut.blockLength;
    memcpy(x.commands, x.streamOut.block, sizeof x.commands);
    x.commandsUsed = 0;

    // The application's object never captures a pass of this kind, even
    // when the buffer cannot be had.
    if (!isCaptureRecord(hw, hw->draw.boundFeedback)) context->savedTransformFeedback = hw->draw.boundFeedback;
    hw->draw.boundFeedback = &x;
    for (HwFeedbackBuffer& slot : x.buffers) slot = HwFeedbackBuffer{};
    for (HwFeedbackBufferWords& words : x.words) words = HwFeedbackBufferWords{};
    x.glFlags = kHwFeedbackActive;
    hw->dirty.streamOutDirty |= kStreamOutBlockDirty | kStreamOutBuffer0Dirty;
    // Selection and feedback run every instance of the draw, one run of
    // records after the other; the stipple capture measures the first.
    const uint32_t instances = which == kCaptureSelection ? uint32_t(std::max(d.instanceCount, 1)) : 1;
    c->capturedInstances = 0;
    if (!ensureBuffer(hw, o, uint64_t(vertices) * instances * o.layout.stride)) return;

    HwFeedbackBuffer& slot = x.buffers[0];
    slot.binding = o.buffer;
    slot.offset = 0;
    slot.size = slot.rangeSize = o.buffer->size;
    x.words[0] = {0, o.layout.stride};

    c->pointCount = vertices;
    c->pointStart = (!indexedDraw(context) && d.layoutKind == kDrawLayoutArrays) ? uint32_t(std::max(d.first, 0)) : 0;
    c->instanceCount = uint32_t(std::max(d.instanceCount, 0));
    c->capturedInstances = instances;
    d.instanceCount = 1;
    c->armed = 1;
}

bool userFramebufferBound(const GLContext* context) {
    const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    return draw && draw->head.name != 0;
}

// Software vertex layout of the captured slots: window position and 1/w,
// point size, the four colours, fog, texture units 0 to the highest one
// captured (a unit not captured takes two components).
void buildSoftwareLayout(HwVertexCapture* c, const HwCaptureLayout& l, CapturedVertexStream& s,
                         uint32_t (&slotAt)[kCaptureSlots]) {
    uint32_t at = 16, word = kLayoutPosition;
    for (uint32_t& a : slotAt) a = UINT32_MAX;
    auto place = [&](uint32_t slot, uint32_t bytes) {
        if (!l.present[slot]) return false;
        slotAt[slot] = at;
        at += bytes;
        return true;
    };
    if (place(1, 4)) s.hasPointSize = 1, s.pointSizeOffset = slotAt[1], word |= kLayoutPointSize;
    if (place(2, 16)) s.hasColor = 1, s.colorOffset = slotAt[2], word |= kLayoutColor;
    if (place(3, 16)) s.hasSecondaryColor = 1, s.secondaryColorOffset = slotAt[3], word |= kLayoutSecondaryColor;
    if (place(4, 16)) s.backColorOffset = slotAt[4];
    if (place(5, 16)) s.backSecondaryColorOffset = slotAt[5];
    if (place(6, 4)) s.hasFogCoord = 1, s.fogCoordOffset = slotAt[6], word |= kLayoutFogCoord;
    int highest = -1;
    for (int u = 0; u < kCaptureTexUnits; ++u)
        if (l.present[kCaptureSlotFirstTexUnit + u]) highest = u;
    for (int u = 0; u <= highest; ++u) {
        const uint32_t slot = kCaptureSlotFirstTexUnit + uint32_t(u);
        const uint32_t components = l.present[slot] ? std::clamp<uint32_t>(l.size[slot] / 4, 1, 4) : 2;
        if (l.present[slot]) slotAt[slot] = at;
        s.hasTexUnit[u] = 1;
        s.texOffset[u] = at;
        s.texComponents[u] = uint8_t(components);
        const uint32_t code = components == 3 ? 1 : components == 4 ? 2 : components == 1 ? 3 : 0;
        word |= code << (kLayoutTexCodeShift + 2 * u);
        at += 4 * components;
    }
    word |= uint32_t(highest + 1) << kLayoutTexSetShift;
    c->layoutWord = s.layout = word;
    c->vertexSize = s.stride = at;
}

// The view volume's bits and one bit per captured clip distance below 0.
// Under GL_DEPTH_CLAMP (depthClamp) the near and far planes do not clip; a
// vertex at or behind the eye (w not above 0) still counts as past the near
// plane.
uint32_t clipCode(const float* p, const uint8_t* vertex, const HwCaptureLayout& l, bool depthClamp) {
    const float x = p[0], y = p[1], z = p[2], w = p[3];
    uint32_t code = 0;
    if (x < -w) code |= kClipLeft;
    if (x > w) code |= kClipRight;
    if (y > w) code |= kClipTop;
    if (y < -w) code |= kClipBottom;
    if (depthClamp ? !(w > 0.0f) : z < -w) code |= kClipNear;
    if (!depthClamp && z > w) code |= kClipFar;
    uint32_t distance = 0;
    for (uint32_t s = kCaptureSlotFirstClipDistance; s < kCaptureSlots; ++s) {
        if (!l.present[s]) continue;
        for (uint32_t k = 0; k < l.size[s] / 4 && distance < 6; ++k, ++distance) {
            float value;
            memcpy(&value, vertex + l.offset[s] + 4 * k, 4);
            if (value < 0) code |= kClipUser0 << distance;
        }
    }
    return code;
}

// The enabled user planes for the read-back vertices: through the inverse
// of the biased projection, and of the window mapping after it.
void transformPlanes(GLContext* context, HwVertexCapture* c) {
    const uint32_t mask = context->state.enables.clipPlaneMask & 0x3F;
    const MatrixStackEntry* projection = mask ? matrixCurrentEntry(context, kMatrixProjection) : nullptr;
    if (!projection) return;
    const float bias[16] = {.5f, 0, 0, 0, 0, .5f, 0, 0, 0, 0, .5f, 0, .5f, .5f, .5f, 1};
    const float* v = context->state.viewport.viewports[0];
    const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
    const float window[16] = {v[2], 0, 0, 0, 0, -v[3], 0, 0, 0, 0, float(f - n), 0, v[0], v[1] + v[3], float(n), 1};
    float a[16], b[16], inverseA[16] = {}, inverseB[16] = {};
    matrixMultiply(a, projection->matrix, bias);
    matrixMultiply(b, a, window);
    matrixInvert(inverseA, a, MATRIX_GENERAL);
    matrixInvert(inverseB, b, MATRIX_GENERAL);
    for (int i = 0; i < 6; ++i) {
        if (!(mask & (1u << i))) continue;
        const float* e = context->state.transform.clipPlanes[i];
        for (int j = 0; j < 4; ++j) {
            const float* ra = inverseA + 4 * j;
            const float* rb = inverseB + 4 * j;
            float sa = e[1] * ra[1], sb = e[1] * rb[1];
            sa = std::fma(e[0], ra[0], sa), sb = std::fma(e[0], rb[0], sb);
            sa = std::fma(e[2], ra[2], sa), sb = std::fma(e[2], rb[2], sb);
            c->planesBiased[i][j] = std::fma(e[3], ra[3], sa);
            c->planesWindow[i][j] = std::fma(e[3], rb[3], sb);
        }
    }
}

template <class T>
int grow(T*& array, uint64_t& size, uint64_t bytes, bool zeroed) {
    if (bytes <= size) return 1;
    if (bytes > SIZE_MAX) return 0;
    void* fresh = zeroed ? calloc(1, size_t(bytes)) : realloc(array, size_t(bytes));
    if (!fresh) return 0;
    if (zeroed) free(array);
    array = static_cast<T*>(fresh);
    size = bytes;
    return 1;
}

// The chip keeps the parts of a line whose w passes this.
constexpr float kFrontOfEye = 1e-30f;

bool polygonPrimitive(uint32_t primitive) { return primitive >= GL_TRIANGLES && primitive <= GL_POLYGON; }

// The walk follows the lines of the draw as the vertex stage hands them to
// the rasterizer: the primitives a geometry or tessellation stage makes in
// their place are not known here.
bool lineWalkKnows(const HwContext* hw, uint32_t primitive) {
    if (hw->draw.geometryShader || hw->draw.tessEvalShader) return false;
    return primitive == GL_LINES || primitive == GL_LINE_STRIP || primitive == GL_LINE_LOOP ||
           primitive == GL_LINES_ADJACENCY || primitive == GL_LINE_STRIP_ADJACENCY || polygonPrimitive(primitive);
}

// The distances of a stipple capture. Each vertex takes the distance its
// place in the draw's lines gives it (0 at the start of each GL_LINES
// segment, of each strip and of each piece a restart index or a sub-draw
// begins; the running length along a strip or loop), and the main pass
// reads it by the vertex's index. A vertex that two places give different
// distances (a shared end of two GL_LINES segments, the first vertex of a
// loop that its closing line reaches again) cannot have both: the main
// pass then draws the segments as independent lines over copies of their
// vertices (gathered), each end with its own distance.
// The edges of polygons drawn as lines are always gathered, as triangles:
// GL starts the pattern again at each polygon and runs it on along the
// polygon's edges in their order, and a triangle copy that shows only one
// edge gives the chip that edge's two ends at their own distances, while
// the chip keeps deciding the face, the culling, the clipping and the
// polygon offset of the lines as for any polygon in line mode.
class LineDistanceWalk {
public:
    LineDistanceWalk(GLContext* context, HwVertexCapture* c, const uint8_t* captured, uint32_t held)
        : context_(context),
          d_(context->draw),
          c_(c),
          captured_(captured),
          held_(held),
          first_(std::min(firstVertex(context), c->pointCount)),
          count_(c->pointCount) {}

    bool run(HwContext* hw) {
        c_->gatherCount = 0;
        polygons_ = polygonPrimitive(d_.primitive);
        c_->gatherPolygons = polygons_ ? 1 : 0;
        c_->gatherStippled = 0;
        if (polygons_) preparePolygons();
        if (count_ <= first_) return true;
        given_.assign(count_, 0);
        const uint32_t primitive = d_.primitive;
        bool walked = true;
        if (d_.indexCountPtr) {
            walked = indexed(hw);
        } else if (!d_.firsts || !d_.counts) {
            piece_.clear();
            for (uint32_t i = first_; i < count_; ++i) piece_.push_back(i);
            walked = walkPiece(primitive);
        } else {
            for (int32_t s = 0; walked && s < d_.subDrawCount; ++s) {
                piece_.clear();
                const int64_t from = int64_t(d_.firsts[s]) - c_->pointStart;
                for (int64_t k = 0; k < d_.counts[s]; ++k) piece_.push_back(from + k);
                walked = walkPiece(primitive);
            }
        }
        if (!walked) return false;
        if (polygons_) return gather();
        // A single loop of an unindexed draw goes out as a strip whose last
        // vertex repeats the first: the closing line's end takes the place
        // past the captured vertices.
        const bool singleLoop = primitive == GL_LINE_LOOP && !d_.indexCountPtr && d_.subDrawCount == 1 &&
                                closing_.size() == 1 && closing_[0] == count_;
        if (conflict_ || (primitive == GL_LINE_LOOP && !singleLoop)) return gather();
        if (singleLoop) c_->lineDistances[count_] = closingDistance_;
        return true;
    }

private:
    bool indexed(HwContext* hw) {
        const uint32_t size = d_.indexType == GL_UNSIGNED_BYTE ? 1 : d_.indexType == GL_UNSIGNED_SHORT ? 2 : 4;
        if (d_.indexType != GL_UNSIGNED_BYTE && d_.indexType != GL_UNSIGNED_SHORT && d_.indexType != GL_UNSIGNED_INT)
            return false;
        uint32_t restartIndex = 0;
        const bool restart = hwPrimitiveRestartOf(context_, size, &restartIndex);
        HwBufferLockRequest lock{static_cast<HwBuffer*>(d_.indexBuffer), HW_LOCK_READ, nullptr};
        const uint8_t* base = static_cast<const uint8_t*>(d_.indices);
        if (!base && lock.buffer) {
            if (!hwBufferLock(hw, &lock)) return false;
            base = static_cast<const uint8_t*>(lock.pointer);
        }
        bool ok = base != nullptr;
        for (int32_t s = 0; ok && s < d_.subDrawCount; ++s) {
            const uint8_t* p = base + (d_.indexOffsets ? d_.indexOffsets[s] : 0);
            const int64_t bias = d_.baseVertexPtr ? d_.baseVertexPtr[s] : 0;
            piece_.clear();
            for (int32_t k = 0; ok && k < d_.indexCountPtr[s]; ++k) {
                const uint32_t index = hwReadIndex(p + uint64_t(k) * size, size);
                if (restart && index == restartIndex) {
                    ok = walkPiece(d_.primitive);
                    piece_.clear();
                    continue;
                }
                piece_.push_back(int64_t(index) + bias);
            }
            ok = ok && walkPiece(d_.primitive);
        }
        if (lock.pointer) {
            HwBufferLockRequest unlock{lock.buffer, 0, nullptr};
            hwBufferUnlock(hw, &unlock);
        }
        return ok;
    }

    // The lines of one run of vertices without a restart in it.
    bool walkPiece(uint32_t primitive) {
        if (polygons_) return walkPolygons(primitive);
        const size_t n = piece_.size();
        if (primitive == GL_LINES) {
            for (size_t i = 0; i + 1 < n; i += 2)
                if (!segment(piece_[i], piece_[i + 1], 0)) return false;
            return true;
        }
        if (primitive == GL_LINES_ADJACENCY) {
            // Only the middle two of each four are drawn.
            for (size_t i = 0; i + 3 < n; i += 4)
                if (!segment(piece_[i + 1], piece_[i + 2], 0)) return false;
            return true;
        }
        size_t from = 0, to = n;
        if (primitive == GL_LINE_STRIP_ADJACENCY) {
            if (n < 4) return true;
            from = 1;
            to = n - 1;
        }
        float run = 0;
        for (size_t i = from; i + 1 < to; ++i) {
            if (!segment(piece_[i], piece_[i + 1], run)) return false;
            run = counted_;
        }
        if (primitive == GL_LINE_LOOP && n >= 2) {
            // The closing line: gathered, or the place past the last vertex
            // of a single loop drawn as a strip (whose last vertex must then
            // hand the closing line the value its own line gave it).
            const Span closing = span(uint32_t(piece_[n - 1]), uint32_t(piece_[0]), run);
            closingDistance_ = closing.to;
            closing_.push_back(uint64_t(piece_[n - 1]) + 1);
            if (piece_[0] != int64_t(first_) || uint64_t(piece_[n - 1]) + 1 != count_) conflict_ = true;
            if (n > 2 && given_[size_t(piece_[n - 1])] && c_->lineDistances[piece_[n - 1]] != closing.from)
                conflict_ = true;
            order_.push_back(uint32_t(piece_[n - 1]));
            order_.push_back(uint32_t(piece_[0]));
            ends_.push_back(closing.from);
            ends_.push_back(closing.to);
        }
        return true;
    }

    // The values a line's two ends hand the chip for their distance, and the
    // count the line leaves for the next line of its strip.
    struct Span {
        float from, to, counted;
    };

    // A line from vertex a to b whose count starts at `at`: the count runs
    // along the line in the window from its first vertex, outside the target
    // too, and the chip, which clips the line in clip space, carries the
    // values of a line with both ends in front of the eye to the points it
    // clips at in the window's proportion. An end behind the eye has no
    // window place: the count then starts (or stops) where the line comes
    // in front of it, and the ends take the values that the chip's clipping
    // carries to the window's count at the two points it keeps.
    Span span(uint32_t a, uint32_t b, float at) const {
        float ca[4], cb[4], wa[4], wb[4];
        clipPosition(a, ca);
        clipPosition(b, cb);
        if (ca[3] > kFrontOfEye && cb[3] > kFrontOfEye) {
            window(a, wa);
            window(b, wb);
            const float end = at + hwXfbLineDistance(wa, wb);
            return {at, end, end};
        }
        // The chip's clipping of the line, carrying the weight of a's value
        // in each kept end's (b's weighs the rest).
        Clipped ends[2] = {{{ca[0], ca[1], ca[2], ca[3]}, 1}, {{cb[0], cb[1], cb[2], cb[3]}, 0}};
        if (!clipLikeTheChip(ends)) return {at, at, at};
        float w0[4], w1[4];
        hwXfbViewportTransform(context_, ends[0].clip, w0);
        hwXfbViewportTransform(context_, ends[1].clip, w1);
        const bool fromA = ca[3] > kFrontOfEye;
        float origin[4];
        if (fromA)
            window(a, origin);
        else
            memcpy(origin, w0, sizeof origin);
        const double c0 = at + double(hwXfbLineDistance(origin, w0)), c1 = at + double(hwXfbLineDistance(origin, w1));
        // c0 = k0 fa + (1 - k0) fb and c1 = k1 fa + (1 - k1) fb.
        const double k0 = ends[0].weight, k1 = ends[1].weight, det = k0 - k1;
        if (std::fabs(det) < 1e-12) return {float(c0), float(c1), float(c1)};
        const double fa = (c0 * (1 - k1) - c1 * (1 - k0)) / det, fb = (k0 * c1 - k1 * c0) / det;
        float counted = float(c1);
        if (cb[3] > kFrontOfEye) {
            window(b, wb);
            counted = at + hwXfbLineDistance(origin, wb);
        }
        return {float(fa), float(fb), counted};
    }

    // A kept end of a clipped line: its clip position and the share of the
    // first vertex's value in its own.
    struct Clipped {
        float clip[4];
        double weight;
    };

    // The chip's clipping of a line to the view volume, plane by plane (the
    // four sides, the near and far planes, which GL_DEPTH_CLAMP keeps from
    // clipping, with the near plane at z = -w or, under GL_ZERO_TO_ONE, at
    // z = 0, then w above its least), each new end at step t of the line in
    // clip space, its value at t x w(other) / w(new) of the way in the
    // window; false when the line is dropped.
    bool clipLikeTheChip(Clipped (&ends)[2]) const {
        const bool clamp = context_->state.enables.depthClamp != 0;
        const bool minusOne = context_->state.clipControl.depthMode != GL_ZERO_TO_ONE;
        auto distance = [&](const float* p, int plane) {
            switch (plane) {
            case 0: return p[3] + p[0];
            case 1: return p[3] - p[0];
            case 2: return p[3] + p[1];
            case 3: return p[3] - p[1];
            case 4: return clamp ? 1.0f : minusOne ? p[3] + p[2] : p[2];
            case 5: return clamp ? 1.0f : p[3] - p[2];
            default: return p[3] - kFrontOfEye;
            }
        };
        auto lerp = [](const Clipped& from, const Clipped& to, float t) {
            Clipped v{};
            for (int k = 0; k < 4; ++k) v.clip[k] = from.clip[k] + (to.clip[k] - from.clip[k]) * t;
            const float windowT = v.clip[3] != 0.0f ? t * to.clip[3] / v.clip[3] : t;
            v.weight = from.weight + (to.weight - from.weight) * double(windowT);
            return v;
        };
        for (int plane = 0; plane < 7; ++plane) {
            const float d0 = distance(ends[0].clip, plane), d1 = distance(ends[1].clip, plane);
            if (d0 < 0 && d1 < 0) return false;
            if (d0 < 0) ends[0] = lerp(ends[0], ends[1], d0 / (d0 - d1));
            if (d1 < 0) ends[1] = lerp(ends[1], ends[0], d1 / (d1 - d0));
        }
        return true;
    }

    // A line from vertex a to b whose count starts at `at`; false for a
    // vertex outside the capture.
    bool segment(int64_t a, int64_t b, float at) {
        if (!inRange(a) || !inRange(b)) return false;
        const Span line = span(uint32_t(a), uint32_t(b), at);
        give(a, line.from);
        give(b, line.to);
        order_.push_back(uint32_t(a));
        order_.push_back(uint32_t(b));
        ends_.push_back(line.from);
        ends_.push_back(line.to);
        counted_ = line.counted;
        return true;
    }

    bool inRange(int64_t v) const { return v >= int64_t(first_) && v < int64_t(count_); }

    void give(int64_t v, float distance) {
        float& kept = c_->lineDistances[v];
        if (given_[size_t(v)]) {
            conflict_ = conflict_ || kept != distance;
            return;
        }
        given_[size_t(v)] = 1;
        kept = distance;
    }

    // The polygons of one run of vertices, each as its vertices in GL's
    // order (places 0 to n - 1 of the run's vertices), split into the
    // triangles the chip splits it into.
    bool walkPolygons(uint32_t primitive) {
        const size_t n = piece_.size();
        // Triangles of lists, strips and fans: the provoking vertex's place,
        // as the convention takes it.
        auto triangle = [&](size_t a, size_t b, size_t c, uint32_t provokingFirst, bool flagged) {
            poly_.assign({piece_[a], piece_[b], piece_[c]});
            tris_.assign({{0, 1, 2}});
            return polygon(2, provokingLast_ ? 2 : provokingFirst, flagged);
        };
        switch (primitive) {
        case GL_TRIANGLES:
            for (size_t i = 0; i + 2 < n; i += 3)
                if (!triangle(i, i + 1, i + 2, 0, true)) return false;
            return true;
        case GL_TRIANGLE_STRIP:
            // An odd triangle's first two vertices change places, which
            // keeps the strip's winding; its provoking vertex is still the
            // one of its place in the strip.
            for (size_t i = 0; i + 2 < n; ++i)
                if (!(i & 1 ? triangle(i + 1, i, i + 2, 1, false) : triangle(i, i + 1, i + 2, 0, false))) return false;
            return true;
        case GL_TRIANGLE_FAN:
            for (size_t i = 0; i + 2 < n; ++i)
                if (!triangle(0, i + 1, i + 2, 1, false)) return false;
            return true;
        case GL_QUADS:
            for (size_t i = 0; i + 3 < n; i += 4) {
                poly_.assign({piece_[i], piece_[i + 1], piece_[i + 2], piece_[i + 3]});
                if (provokingLast_)
                    tris_.assign({{0, 1, 3}, {1, 2, 3}});
                else
                    tris_.assign({{0, 1, 2}, {0, 2, 3}});
                if (!polygon(3, provokingLast_ ? 3 : 0, true)) return false;
            }
            return true;
        case GL_QUAD_STRIP:
            // Quad j winds 2j, 2j + 1, 2j + 3, 2j + 2, its pattern starting
            // at the edge from 2j + 3; quad strips take no edge flags.
            for (size_t i = 0; i + 3 < n; i += 2) {
                poly_.assign({piece_[i], piece_[i + 1], piece_[i + 3], piece_[i + 2]});
                if (provokingLast_)
                    tris_.assign({{0, 1, 2}, {3, 0, 2}});
                else
                    tris_.assign({{0, 1, 2}, {0, 2, 3}});
                if (!polygon(2, provokingLast_ ? 2 : 0, false)) return false;
            }
            return true;
        default:
            // One polygon, a fan round its first vertex, which is its
            // provoking vertex under either convention.
            if (n < 3) return true;
            poly_.assign(piece_.begin(), piece_.end());
            tris_.clear();
            for (uint32_t i = 1; i + 1 < n; ++i)
                tris_.push_back(provokingLast_ ? std::array<uint32_t, 3>{i, i + 1, 0}
                                               : std::array<uint32_t, 3>{0, i, i + 1});
            return polygon(0, 0, true);
        }
    }

    // One polygon of poly_, split into tris_. Its face picks the mode: in
    // line mode the pattern starts at 0 at the edge from place `start` and
    // counts on along each edge that shows (an edge whose first vertex's
    // flag is false neither shows nor counts), each edge a copy of the
    // triangle holding it that shows that edge alone; a face filled or
    // drawn as points goes out as its triangles with their own edges.
    bool polygon(uint32_t start, uint32_t provoking, bool flagged) {
        const uint32_t n = uint32_t(poly_.size());
        for (int64_t v : poly_)
            if (!inRange(v)) return false;
        shows_.assign(n, 1);
        for (uint32_t j = 0; flagged && j < n; ++j) shows_[j] = edgeFlag(poly_[j]);
        if (!lineFace()) {
            for (const auto& t : tris_) {
                uint8_t boundary[3];
                for (uint32_t k = 0; k < 3; ++k) {
                    const bool edge = t[(k + 1) % 3] == (t[k] + 1) % n;
                    boundary[k] = edge && shows_[t[k]];
                }
                const float at[3] = {onDistance_, onDistance_, onDistance_};
                copy(t, provoking, boundary, at);
            }
            return true;
        }
        // A pattern of no bits draws no edge of the polygon.
        if (pattern_ == 0) return true;
        // The triangle and corner each edge of the polygon starts at.
        holder_.assign(n, UINT32_MAX);
        for (uint32_t i = 0; i < tris_.size(); ++i)
            for (uint32_t k = 0; k < 3; ++k)
                if (tris_[i][(k + 1) % 3] == (tris_[i][k] + 1) % n) holder_[tris_[i][k]] = 3 * i + k;
        float counter = 0;
        for (uint32_t e = 0; e < n; ++e) {
            const uint32_t j = (start + e) % n;
            if (!shows_[j] || holder_[j] == UINT32_MAX) continue;
            // The chip clips the copy's edge as it clips a line: an end
            // behind the eye takes the value that its clipping carries to
            // the count at the point it keeps.
            const Span line = span(uint32_t(poly_[j]), uint32_t(poly_[(j + 1) % n]), counter);
            const uint32_t k = holder_[j] % 3;
            uint8_t boundary[3] = {};
            float at[3] = {line.from, line.from, line.from};
            boundary[k] = 1;
            at[(k + 1) % 3] = line.to;
            copy(tris_[holder_[j] / 3], provoking, boundary, at);
            c_->gatherStippled = 1;
            counter = line.counted;
        }
        return true;
    }

    // A triangle of places t, turned so that the provoking vertex's place
    // comes where the convention looks for it in a list of triangles (a
    // turn keeps the winding), each corner with its edge flag and distance.
    void copy(const std::array<uint32_t, 3>& t, uint32_t provoking, const uint8_t* boundary, const float* at) {
        uint32_t turn = 0;
        while (turn < 3 && t[(turn + (provokingLast_ ? 2 : 0)) % 3] != provoking) ++turn;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t from = (turn + k) % 3;
            order_.push_back(uint32_t(poly_[t[from]]));
            ends_.push_back(at[from]);
            edges_.push_back(boundary[from]);
        }
    }

    // Whether the polygon of poly_ is drawn as lines: the face its window
    // area gives (GL's lower-left window, counter-clockwise positive) picks
    // the mode where the two faces differ.
    bool lineFace() const {
        const PolygonState& state = context_->state.polygon;
        if (state.frontMode == state.backMode) return state.frontMode == GL_LINE;
        double area = 0;
        const size_t n = poly_.size();
        for (size_t k = 0; k < n; ++k) {
            float p[4], q[4];
            clipPosition(uint32_t(poly_[k]), p);
            clipPosition(uint32_t(poly_[(k + 1) % n]), q);
            area += double(p[0]) / p[3] * (double(q[1]) / q[3]) - double(q[0]) / q[3] * (double(p[1]) / p[3]);
        }
        if (context_->state.clipControl.origin == GL_UPPER_LEFT) area = -area;
        const bool front = (area > 0) == (state.frontFace == GL_CCW);
        return (front ? state.frontMode : state.backMode) == GL_LINE;
    }

    // The draw's own edge flag of a vertex (by its place in the capture).
    uint8_t edgeFlag(int64_t v) const {
        if (!d_.edgeFlags) return hwDrawHidesEveryEdge(context_) ? 0 : 1;
        return d_.edgeFlags[uint64_t(v + c_->pointStart) * hwDrawEdgeFlagStride(context_)] ? 1 : 0;
    }

    // The stipple and convention the polygon walk reads.
    void preparePolygons() {
        provokingLast_ = context_->state.lighting.provokingVertex != GL_FIRST_VERTEX_CONVENTION;
        pattern_ = context_->state.line.stipplePattern;
        const uint32_t factor = std::clamp<uint32_t>(context_->state.line.stippleRepeat, 1, 255);
        // The filled faces of a pass with stippled edges take the distance
        // of the pattern's first set bit: the kill keeps all their pixels.
        onDistance_ = pattern_ ? float(uint32_t(__builtin_ctz(pattern_)) * factor) : 0.0f;
    }

    // Every segment's two ends in drawing order: the vertices the main pass
    // copies (by the index the chip would fetch) and their distances. The
    // triangles of polygon edges may be none (every edge hidden): the main
    // pass then draws nothing.
    bool gather() {
        const uint64_t n = order_.size();
        if ((n == 0 && !polygons_) || n > uint64_t(INT32_MAX) ||
            !grow(c_->gatherOrder, c_->gatherOrderBytes, n * sizeof(uint32_t), false) ||
            !grow(c_->lineDistances, c_->lineDistanceBytes, n * 4, false) ||
            (polygons_ && !grow(c_->gatherEdges, c_->gatherEdgeBytes, n, false)))
            return false;
        for (uint64_t k = 0; k < n; ++k) {
            c_->gatherOrder[k] = order_[k] + c_->pointStart;
            c_->lineDistances[k] = ends_[k];
        }
        if (polygons_ && n) memcpy(c_->gatherEdges, edges_.data(), size_t(n));
        c_->gatherCount = uint32_t(n);
        c_->gatherFirst = uint32_t(std::max(d_.first, 0));
        c_->gatherLast = uint32_t(std::max(d_.last, 0));
        return true;
    }

    void clipPosition(uint32_t i, float* position) const {
        const HwCaptureLayout& l = c_->objects[kCaptureStipple].layout;
        const float origin[4] = {0, 0, 0, 1};
        memcpy(position, origin, sizeof origin);
        if (i < held_)
            memcpy(position, captured_ + uint64_t(i) * l.stride + l.offset[0], std::min<uint32_t>(l.size[0], 16));
    }

    void window(uint32_t i, float* out) const {
        float position[4];
        clipPosition(i, position);
        hwXfbViewportTransform(context_, position, out);
    }

    GLContext* context_;
    const DrawDescription& d_;
    HwVertexCapture* c_;
    const uint8_t* captured_;
    uint32_t held_, first_, count_;
    std::vector<int64_t> piece_;
    std::vector<uint8_t> given_;
    std::vector<uint32_t> order_;
    std::vector<float> ends_;
    std::vector<uint64_t> closing_;
    float closingDistance_ = 0;
    float counted_ = 0;  // the count the last line left
    bool conflict_ = false;
    // Polygon edges: the polygon being walked, its triangles (places in
    // it), which of its edges show, every copy's edge flag.
    bool polygons_ = false, provokingLast_ = true;
    uint16_t pattern_ = 0;
    float onDistance_ = 0;
    std::vector<int64_t> poly_;
    std::vector<std::array<uint32_t, 3>> tris_;
    std::vector<uint8_t> shows_;
    std::vector<uint32_t> holder_;
    std::vector<uint8_t> edges_;
};

}  // namespace

void hwXfbViewportTransform(const GLContext* context, const float* p, float* out) {
    const float* v = context->state.viewport.viewports[0];
    const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
    const float r = 1.0f / p[3];
    const float halfW = v[2] / 2, halfH = v[3] / 2;
    out[0] = std::fma(r * halfW, p[0], halfW + v[0]);
    out[1] = std::fma(r * halfH, p[1], halfH + v[1]);
    const DrawableRecord* drawable = context->drawDrawable;
    if (!userFramebufferBound(context) && drawable && (drawable->flags & kDrawableYFlipped))
        out[1] = float(drawable->height) - out[1];
    out[2] = float((f - n) / 2 * double(p[2]) * double(r) + (f + n) / 2);
    out[3] = r;
}

float hwXfbLineDistance(const float* a, const float* b) {
    // The positions as the rasterizer takes them, on its grid of 1/256 of
    // a pixel: a line between pixel centres 18 pixels apart may come out of
    // the viewport transform as 17.999998 apart, whose truncation would
    // drop a pixel from every count after it.
    auto snapped = [](float v) { return double(std::llrint(double(v) * 256.0)) / 256.0; };
    return float(std::max(std::fabs(std::trunc(snapped(a[1]) - snapped(b[1]))),
                          std::fabs(std::trunc(snapped(a[0]) - snapped(b[0])))));
}

int hwXfbGrowVertexArray(HwVertexCapture* c, uint64_t bytes) { return grow(c->vertices, c->vertexBytes, bytes, false); }
int hwXfbGrowClipCodes(HwVertexCapture* c, uint64_t bytes) {
    return grow(c->clipCodes, c->clipCodeBytes, bytes, false);
}
int hwXfbGrowRawArray(HwVertexCapture* c, uint64_t bytes) { return grow(c->raw, c->rawBytes, bytes, false); }

void hwXfbCopyWords(uint32_t* to, const uint32_t* from, uint32_t words) { memcpy(to, from, 4ull * words); }

void hwXfbSetupOutputs(GLContext* context, HwContext* hw) { setUpCapture(context, hw, kCaptureSelection); }

void hwXfbSetupOutputsLinePass(GLContext* context, HwContext* hw) { setUpCapture(context, hw, kCaptureStipple); }

bool hwXfbCaptureArmed(const HwContext* hw) { return hw->vertexCapture && hw->vertexCapture->armed; }

void hwXfbPointCounts(HwContext* hw) {
    HwVertexCapture* c = hw->vertexCapture;
    if (!c || !c->armed) return;
    HwDrawParams& p = hw->drawParams;
    p.drawCount = 1;
    p.drawCounts = &c->pointCount;
    p.drawStarts = &c->pointStart;
    p.instanceCount = std::max(c->capturedInstances, 1u);
}

bool hwXfbBorrowsFeedback(const HwContext* hw) { return isCaptureRecord(hw, hw->draw.boundFeedback); }

void hwXfbAfterDraw(GLContext* context, HwContext* hw) {
    HwVertexCapture* c = hw->vertexCapture;
    if (!c || !c->armed) return;
    c->armed = 0;
    HwCaptureObject& o = c->objects[kCaptureSelection];
    const HwCaptureLayout& l = o.layout;
    hwmWaitChipIdle_v7q(&hw->part.server, 0);

    CapturedVertexStream s{};
    uint32_t slotAt[kCaptureSlots];
    buildSoftwareLayout(c, l, s, slotAt);
    const uint32_t count = c->pointCount, first = std::min(firstVertex(context), count);
    const uint32_t instances = std::max(c->capturedInstances, 1u);
    const uint64_t records = uint64_t(count) * instances;
    // Only whole vertices the buffer holds are read.
    const uint64_t held = l.stride ? o.buffer->size / l.stride : 0;
    if (!hwXfbGrowVertexArray(c, records * c->vertexSize) || !hwXfbGrowRawArray(c, records * 16) ||
        !hwXfbGrowClipCodes(c, records * 4) || !l.present[0])
        return;
    HwBufferLockRequest lock{o.buffer, HW_LOCK_READ, nullptr};
    if (!hwBufferLock(hw, &lock)) return;
    const auto* base = static_cast<const uint8_t*>(lock.pointer);
    uint32_t clipAnd = ~0u, clipOr = 0;
    for (uint64_t r = 0; r < records; ++r) {
        const uint32_t i = uint32_t(r % count);
        if (i < first) {
            c->clipCodes[r] = 0;
            continue;
        }
        const bool inside = r < held;
        float* out = c->vertices + r * (c->vertexSize / 4);
        float* raw = c->raw + r * 4;
        memset(out, 0, c->vertexSize);
        const uint8_t* vertex = base + r * l.stride;
        float position[4] = {0, 0, 0, 1};
        if (inside) memcpy(position, vertex + l.offset[0], std::min<uint32_t>(l.size[0], 16));
        hwXfbViewportTransform(context, position, out);
        memcpy(raw, position, 16);
        for (uint32_t slot = 1; slot < kCaptureSlotFirstClipDistance && inside; ++slot) {
            if (slotAt[slot] == UINT32_MAX) continue;
            const uint32_t room = (slot == 1 || slot == 6) ? 4 : (slot < 6 ? 16 : l.size[slot]);
            auto* to = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + slotAt[slot]);
            hwXfbCopyWords(to, reinterpret_cast<const uint32_t*>(vertex + l.offset[slot]),
                           std::min(room, l.size[slot]) / 4);
        }
        const uint32_t code = clipCode(position, inside ? vertex : nullptr, inside ? l : HwCaptureLayout{},
                                       context->state.enables.depthClamp != 0);
        c->clipCodes[r] = code;
        if (r < count) {
            clipAnd &= code;
            clipOr |= code;
        }
    }
    HwBufferLockRequest unlock{o.buffer, 0, nullptr};
    hwBufferUnlock(hw, &unlock);
    transformPlanes(context, c);

    s.valid = 1;
    s.vertices = c->vertices;
    s.vertexCount = count;
    s.clipCodes = c->clipCodes;
    s.clipAnd = first < count ? clipAnd : 0;
    s.clipOr = clipOr;
    s.status = kCaptureRawCopy;
    s.rawPositions = c->raw;
    s.instances = instances;
    context->capture = s;
}

void hwWaitIdleForPass(GLContext* context, HwContext* hw) {
    hwmWaitChipIdle_v7q(&hw->part.server, 0);
    HwVertexCapture* c = hw->vertexCapture;
    if (!c || !c->armed) return;
    c->armed = 0;
    c->distancesReady = 0;
    HwCaptureObject& o = c->objects[kCaptureStipple];
    const HwCaptureLayout& l = o.layout;
    const uint32_t count = c->pointCount;
    const uint32_t primitive = context->draw.primitive;
    // A loop's closing line ends at a repeat of its first vertex, one place
    // past the last.
    const bool loop = primitive == GL_LINE_LOOP;
    if (!grow(c->lineDistances, c->lineDistanceBytes, (uint64_t(count) + (loop ? 1 : 0)) * 4, true)) return;
    if (!lineWalkKnows(hw, primitive)) return;
    HwBufferLockRequest lock{o.buffer, HW_LOCK_READ, nullptr};
    if (!l.present[0] || !hwBufferLock(hw, &lock)) return;
    LineDistanceWalk walk(context, c, static_cast<const uint8_t*>(lock.pointer),
                          std::min(count, l.stride ? o.buffer->size / l.stride : 0));
    const bool measured = walk.run(hw);
    HwBufferLockRequest unlock{o.buffer, 0, nullptr};
    hwBufferUnlock(hw, &unlock);
    c->distancesReady = measured ? 1 : 0;
}

bool hwXfbLineDistancesReady(const HwContext* hw) { return hw->vertexCapture && hw->vertexCapture->distancesReady; }

// Lines no road could measure (the primitives of a tessellation stage
// without a geometry stage, vertices past the captured ones, copies that
// found no memory, a geometry program its rebuild could not measure) go
// out without the stipple, and say so.
void hwNoteUnstippledLines(GLContext* context) {
    constexpr uint32_t kApiSource = 0x8246, kErrorType = 0x824C, kHighSeverity = 0x9146;
    static const char kText[] =
        "line stipple: the lines of this draw could not be measured and are drawn without "
        "their stipple";
    debugInsertMessage(context, kApiSource, kErrorType, kHighSeverity, 4, int32_t(sizeof kText - 1), kText);
}

bool hwDrawGathersCopies(const HwContext* hw) {
    return hw->drawPath.stippleGathered && hw->vertexCapture && hw->vertexCapture->gatherCount;
}

void hwXfbDestroyCapture(HwContext* hw) {
    HwVertexCapture* c = hw ? hw->vertexCapture : nullptr;
    if (!c) return;
    if (isCaptureRecord(hw, hw->draw.boundFeedback)) hw->draw.boundFeedback = nullptr;
    for (HwCaptureObject& o : c->objects)
        if (o.buffer) hwBufferDestroyResource(hw, &o.buffer);
    free(c->vertices);
    free(c->clipCodes);
    free(c->raw);
    free(c->lineDistances);
    free(c->gatherOrder);
    free(c->gatherEdges);
    free(c);
    hw->vertexCapture = nullptr;
}
