// The two rewrites of a list's recorded primitives that run at glEndList
// only for particular applications: normals and quad strips reordered into
// quads (workaround code 18), and evaluated Bezier meshes compiled into one
// block of quads (workaround code 27).
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/evaluator_maps.h"
#include "gl/fixedfunc/evaluators.h"

namespace {

uint32_t modeOf(const DlistNode* begin) {
    uint32_t mode;
    memcpy(&mode, dlistNodePayload(const_cast<DlistNode*>(begin)), 4);
    return mode;
}

void setMode(DlistNode* begin, uint32_t mode) { memcpy(dlistNodePayload(begin), &mode, 4); }

bool is(const DlistNode* node, uint16_t opcode) { return node && node->opcode == opcode; }

void insertAfter(DlistCompileState* state, DlistNode* at, DlistNode* node) {
    node->next = at->next;
    at->next = node;
    if (state->tail == at) state->tail = node;
}

// A copy of a 12-byte normal or vertex node inserted after `at`; null when
// no node could be allocated (the error is recorded).
DlistNode* copyAfter(GLContext* context, DlistCompileState* state, DlistNode* at, const DlistNode* from) {
    DlistNode* copy = dlist_alloc_node(context, 12);
    if (!copy) return nullptr;
    copy->opcode = from->opcode;
    memcpy(dlistNodePayload(copy), dlistNodePayload(const_cast<DlistNode*>(from)), 12);
    insertAfter(state, at, copy);
    return copy;
}

void swapPayloads(DlistNode* a, DlistNode* b) {
    uint8_t t[12];
    memcpy(t, dlistNodePayload(a), 12);
    memcpy(dlistNodePayload(a), dlistNodePayload(b), 12);
    memcpy(dlistNodePayload(b), t, 12);
}

// The quad strip of the fifth Begin becomes quads: each normal followed by
// two vertices va, vb and more of the strip gets copies of vb and va after
// it; the last pair changes places instead. False when the pass ends here.
bool rewriteFifthStrip(GLContext* context, DlistCompileState* state, DlistNode** at) {
    DlistNode* node = (*at)->next;
    for (;;) {
        while (is(node, kDlVertex3fv)) node = node->next;
        if (!is(node, kDlNormal3fv)) return false;
        DlistNode* va = node->next;
        DlistNode* vb = va ? va->next : nullptr;
        if (!is(va, kDlVertex3fv) || !is(vb, kDlVertex3fv)) return false;
        if (is(vb->next, kDlVertex3fv) || is(vb->next, kDlNormal3fv)) {
            DlistNode* first = copyAfter(context, state, node, vb);
            DlistNode* second = first ? copyAfter(context, state, first, va) : nullptr;
            if (!second) return false;
            node = second->next;
            continue;
        }
        swapPayloads(va, vb);
        return false;
    }
}

// Code 18: a normal given just before glBegin is repeated at the start of
// the next primitive, and quad strips the application draws at known places
// become quads.
void rewriteNormalsAndStrips(GLContext* context, DlistCompileState* state) {
    uint32_t begins = 0;
    DlistNode* node = state->head;
    while (node) {
        if (is(node, kDlNormal3fv) && is(node->next, kDlBegin)) {
            ++begins;
            DlistNode* begin = node->next->next;
            while (begin && begin->opcode != kDlBegin) begin = begin->next;
            if (!begin) {
                node = node->next->next;
                continue;
            }
            DlistNode* normal = copyAfter(context, state, begin, node);
            if (!normal) return;
            if (modeOf(begin) != GL_QUAD_STRIP) {
                node = begin;
                continue;
            }
            setMode(begin, GL_QUADS);
            DlistNode* v[5] = {};
            DlistNode* walk = normal->next;
            uint32_t n = 0;
            for (; n < 5 && is(walk, kDlVertex3fv); walk = walk->next) v[n++] = walk;
            if (n == 5) {
                DlistNode* fourth = copyAfter(context, state, v[1], v[3]);
                if (!fourth || !copyAfter(context, state, fourth, v[2])) return;
            } else if (n == 4) {
                swapPayloads(v[2], v[3]);
            }
            // The walk goes on after the vertices it looked at.
            node = n ? v[n - 1]->next : normal->next;
            continue;
        }
        if (is(node, kDlBegin)) {
            ++begins;
            if (begins == 5 && modeOf(node) == GL_QUAD_STRIP) {
                setMode(node, GL_QUADS);
                rewriteFifthStrip(context, state, &node);
                return;
            }
        }
        node = node->next;
    }
}

// ---- Code 27: evaluated meshes compiled at glEndList -------------------------

constexpr uint32_t kMeshSteps = 8;      // steps of i per mesh
constexpr uint32_t kQuadsPerStep = 7;   // quads of j per step of i
constexpr uint32_t kEvalStride = 8;     // position, normal, texture s and t
constexpr uint32_t kMaxOrderHeld = 64;  // the weights the evaluation holds

bool isMap2(const DlistNode* node) { return is(node, kDlMap2d) || is(node, kDlMap2f); }

// A 2D map as a recorded glMap2 node gives it.
struct RecordedMap {
    bool set = false;
    EvaluatorMapShape shape{};
};

void readMap(const DlistNode* node, RecordedMap* vertex, RecordedMap* texture) {
    const uint8_t* p = dlistNodePayload(const_cast<DlistNode*>(node));
    uint32_t target;
    int32_t uorder, vorder;
    memcpy(&target, p, 4);
    memcpy(&uorder, p + 12, 4);
    memcpy(&vorder, p + 24, 4);
    RecordedMap* to = target == GL_MAP2_VERTEX_3 ? vertex : target == GL_MAP2_TEXTURE_COORD_2 ? texture : nullptr;
    if (!to) return;
    EvaluatorMapShape& s = to->shape;
    s.dimensions = 2;
    s.components = target == GL_MAP2_VERTEX_3 ? 3 : 2;
    s.order[0] = uint32_t(uorder);
    s.order[1] = uint32_t(vorder);
    memcpy(&s.domain[0], p + 4, 8);
    memcpy(&s.domain[2], p + 16, 8);
    s.points = reinterpret_cast<const float*>(p + 28);
    to->set = uorder >= 1 && vorder >= 1 && uint32_t(uorder) <= kMaxOrderHeld && uint32_t(vorder) <= kMaxOrderHeld;
}

struct Grid {
    bool set = false;
    int32_t un = 0, vn = 0;
    float domain[4] = {};
};

void readGrid(const DlistNode* node, Grid* grid) {
    const uint8_t* p = dlistNodePayload(const_cast<DlistNode*>(node));
    if (node->opcode == kDlMapGrid2d) {
        double d[4];
        memcpy(d, p, 32);
        memcpy(&grid->un, p + 32, 4);
        memcpy(&grid->vn, p + 36, 4);
        for (int i = 0; i < 4; ++i) grid->domain[i] = float(d[i]);
    } else {
        memcpy(&grid->un, p, 4);
        memcpy(&grid->domain[0], p + 4, 8);
        memcpy(&grid->vn, p + 12, 4);
        memcpy(&grid->domain[2], p + 16, 8);
    }
    grid->set = grid->un >= 1 && grid->vn >= 1;
}

float gridPoint(int32_t i, int32_t n, float a, float b) {
    if (i == n) return b;
    return std::fma(float(i), (b - a) / float(n), a);
}

struct Mesh {
    int32_t i1, i2, j1, j2;
};

Mesh readMesh(const DlistNode* node) {
    const uint8_t* p = dlistNodePayload(const_cast<DlistNode*>(node));
    Mesh m;
    memcpy(&m.i1, p + 4, 4);
    memcpy(&m.i2, p + 8, 4);
    memcpy(&m.j1, p + 12, 4);
    memcpy(&m.j2, p + 16, 4);
    return m;
}

uint32_t meshMode(const DlistNode* node) { return modeOf(node); }

// One evaluated vertex: position, unit normal, texture s and t.
bool evaluateVertex(const RecordedMap& vertex, const RecordedMap& texture, float u, float v, float* out) {
    float du[3], dv[3];
    if (!evalMap2At(vertex.shape, u, v, out, du, dv) || !evalMap2At(texture.shape, u, v, out + 6, nullptr, nullptr))
        return false;
    float n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f)
        for (float& c : n) c /= length;
    memcpy(out + 3, n, sizeof n);
    return true;
}

// The filled meshes of the span from the first map node to the first
// PopMatrix after it, evaluated into quads with the maps and grid the list
// set before each. Null when a mesh cannot be compiled: a map or grid not
// set by the list itself (the list would replay with the ones current then)
// or a mesh larger than a block's steps.
DlistNode* compileEvaluatorVertices(GLContext* context, DlistNode* head, DlistNode* first, DlistNode* stop) {
    RecordedMap vertex, texture;
    Grid grid;
    uint32_t quads = 0;
    bool inSpan = false;
    for (DlistNode* node = head; node != stop; node = node->next) {
        if (node == first) inSpan = true;
        if (is(node, kDlMapGrid2d) || is(node, kDlMapGrid2f)) readGrid(node, &grid);
        if (isMap2(node)) readMap(node, &vertex, &texture);
        if (!inSpan || !is(node, kDlEvalMesh2)) continue;
        const Mesh m = readMesh(node);
        if (m.i1 >= m.i2) continue;
        if (meshMode(node) != GL_FILL || !vertex.set || !texture.set || !grid.set || m.j1 >= m.j2 ||
            int64_t(m.i2) - m.i1 > int64_t(kMeshSteps) || int64_t(m.j2) - m.j1 > int64_t(kQuadsPerStep))
            return nullptr;
        quads += uint32_t(m.i2 - m.i1) * uint32_t(m.j2 - m.j1);
    }
    if (!quads) return nullptr;

    const int32_t offsets[32] = {0, 0, 3, 0, 0, 0, 0, 0, 6};
    const uint32_t sizes[32] = {3, 0, 3, 0, 0, 0, 0, 0, 2};
    const uint64_t positionBit = uint64_t(1) << 1, normalBit = uint64_t(1) << 6, texBit = uint64_t(1) << 7;
    const VertexBlockShape shape{(1 * 64 + 6) * 64 + 7,
                                 positionBit | normalBit | texBit,
                                 1u | 1u << 2 | 1u << 8,
                                 3,
                                 kEvalStride,
                                 offsets,
                                 sizes};
    const uint32_t vertices = 4 * quads;
    DlistNode* block = dlistNewVertexBlock(context, GL_QUADS, shape, uint64_t(vertices) * kEvalStride * 4, 0);
    if (!block) return nullptr;
    auto* header = reinterpret_cast<VertexBatch*>(dlistNodePayload(block));
    auto* out = reinterpret_cast<float*>(dlistNodePayload(block) + kVertexBatchHeaderBytes);

    // The same walk again, now writing: the maps and grid as each mesh saw
    // them.
    vertex = RecordedMap{};
    texture = RecordedMap{};
    grid = Grid{};
    inSpan = false;
    for (DlistNode* node = head; node != stop; node = node->next) {
        if (node == first) inSpan = true;
        if (is(node, kDlMapGrid2d) || is(node, kDlMapGrid2f)) readGrid(node, &grid);
        if (isMap2(node)) readMap(node, &vertex, &texture);
        if (!inSpan || !is(node, kDlEvalMesh2)) continue;
        const Mesh m = readMesh(node);
        const float* d = grid.domain;
        for (int32_t i = m.i1; i < m.i2; ++i) {
            const float u0 = gridPoint(i, grid.un, d[0], d[1]), u1 = gridPoint(i + 1, grid.un, d[0], d[1]);
            for (int32_t j = m.j2 - 1; j >= m.j1; --j) {
                const float v0 = gridPoint(j, grid.vn, d[2], d[3]), v1 = gridPoint(j + 1, grid.vn, d[2], d[3]);
                // The quad in the order the mesh's quad strip draws it.
                const float corner[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
                for (const auto& c : corner) {
                    if (!evaluateVertex(vertex, texture, c[0], c[1], out)) {
                        dlistReleaseVertexBlock(context, header);
                        return nullptr;
                    }
                    out += kEvalStride;
                }
            }
        }
    }
    header->vertexCount = vertices;
    header->subBlockCount = quads;
    return block;
}

}  // namespace

bool dlistCompileEvaluatorList(GLContext* context, DlistCompileState* state) {
    DlistNode* first = state->head ? state->head->next : nullptr;
    while (first && !isMap2(first)) first = first->next;
    if (!first) return false;
    DlistNode* stop = first->next;
    while (stop && stop->opcode != kDlPopMatrix) stop = stop->next;
    // The span holds only what the block replaces.
    for (DlistNode* node = first; node != stop; node = node->next)
        if (node->opcode != kDlNop && !isMap2(node) && !is(node, kDlMapGrid2d) && !is(node, kDlMapGrid2f) &&
            !is(node, kDlEvalMesh2))
            return true;
    DlistNode* block = compileEvaluatorVertices(context, state->head, first, stop);
    if (!block) return true;
    DlistNode* before = state->head;
    while (before->next != first) before = before->next;
    insertAfter(state, before, block);
    for (DlistNode* node = first; node != stop; node = node->next) node->opcode = kDlNop;
    return true;
}

void dlistRewriteNormalsAndStrips(GLContext* context, DlistCompileState* state) {
    rewriteNormalsAndStrips(context, state);
}
