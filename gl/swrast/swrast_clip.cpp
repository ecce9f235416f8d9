// The clipper: one line segment, triangle or quadrilateral of a captured
// batch, given as vertex numbers, is clipped in biased clip coordinates
// against the view volume and the enabled user planes; what is left goes
// into the output buffers of the VertexClipState, in the batch's own
// captured-vertex format and already mapped to window coordinates, with
// indices forming line pairs or a triangle fan.
#include <cmath>
#include <cstring>

#include "gl/context/captured_vertex_stream.h"
#include "gl/swrast/vertex_clip_state.h"

namespace {

constexpr float kLargestFloat = 3.4028235e38f;

// The planes in the order every driver applies them.
enum PlaneKind { kNear, kFar, kLeft, kRight, kBottom, kTop, kUser };

struct Plane {
    PlaneKind kind;
    uint32_t bit;
    int user;  // user plane number
};

constexpr Plane kViewPlanes[6] = {
    {kNear, kClipNear, 0},   {kFar, kClipFar, 0},       {kLeft, kClipLeft, 0},
    {kRight, kClipRight, 0}, {kBottom, kClipBottom, 0}, {kTop, kClipTop, 0},
};

float distance(const VertexClipState* clip, const Plane& plane, const ClipVertex* v) {
    const float* p = v->position;
    switch (plane.kind) {
    case kNear: return p[2];
    case kFar: return p[3] - p[2];
    case kLeft: return p[0];
    case kRight: return p[3] - p[0];
    case kBottom: return p[1];
    case kTop: return p[3] - p[1];
    default: {
        const float* e = clip->clipPlanes[plane.user];
        float d = std::fma(p[1], e[1], p[0] * e[0]);
        d = std::fma(p[2], e[2], d);
        return std::fma(p[3], e[3], d);
    }
    }
}

bool negative(float value) { return std::signbit(value); }

uint32_t computeCode(const VertexClipState* clip, const ClipVertex* v) {
    const float* p = v->position;
    uint32_t code = 0;
    if (negative(p[0])) code |= kClipLeft;
    if (negative(p[3] - p[0])) code |= kClipRight;
    if (negative(p[3] - p[1])) code |= kClipTop;
    if (negative(p[1])) code |= kClipBottom;
    if (negative(p[3] - p[2])) code |= kClipFar;
    for (int k = 0; k < 6; ++k)
        if ((clip->enabledPlaneMask & (1u << k)) && distance(clip, Plane{kUser, kClipUser0 << k, k}, v) < 0)
            code |= kClipUser0 << k;
    return code;
}

uint32_t texFloats(uint32_t layout) {
    uint32_t sets = (layout & kLayoutTexSetMask) >> kLayoutTexSetShift;
    if (sets > 8) sets = 8;
    uint32_t n = 0;
    for (uint32_t j = 0; j < sets; ++j) n += layoutTexComponents(layout, int(j));
    return n;
}

// Colour blocks of a clip vertex, in captured order.
int colorBlocks(uint32_t layout, bool backColors, float* (&blocks)[4], ClipVertex* v) {
    int n = 0;
    if (layout & kLayoutColor) blocks[n++] = v->color;
    if (layout & kLayoutSecondaryColor) blocks[n++] = v->secondaryColor;
    if (backColors && (layout & kLayoutColor)) blocks[n++] = v->backColor;
    if (backColors && (layout & kLayoutSecondaryColor)) blocks[n++] = v->backSecondaryColor;
    return n;
}

// Step 1: the primitive's vertices converted for clipping.
void convertInput(VertexClipState* clip, const uint32_t* numbers, int count) {
    const uint32_t layout = clip->layoutFlags;
    const bool back = clip->backColorsPresent != 0;
    const float sx = 1.0f / clip->viewportScaleX, sy = 1.0f / clip->viewportScaleY;
    const float sz = clip->depthScale != 0.0f ? 1.0f / clip->depthScale : kLargestFloat;
    const float yBase = clip->drawableHeight - (clip->viewportScaleY + clip->viewportOffsetY);
    const uint32_t tex = texFloats(layout);
    for (int i = 0; i < count; ++i) {
        ClipVertex* v = &clip->inputVertices[i];
        const float* src = clip->vertexData + uint64_t(numbers[i]) * clip->vertexStride;
        if (clip->clipPositions) {
            const float* c = clip->clipPositions + uint64_t(numbers[i] & 0x3FFFFFFF) * 4;
            for (int k = 0; k < 3; ++k) v->position[k] = std::fma(c[k], 0.5f, c[3] * 0.5f);
            v->position[3] = c[3];
        } else {
            const float w = 1.0f / src[3];
            v->position[0] = (src[0] - clip->viewportOffsetX) * sx * w;
            v->position[1] = (src[1] - yBase) * sy * w;
            v->position[2] = (src[2] - clip->depthOffset) * sz * w;
            v->position[3] = w;
        }
        v->clipCode = clip->clipCodes[numbers[i]];
        const float* f = src + 4;
        if (layout & kLayoutPointSize) v->pointSize = *f++;
        float* blocks[4];
        const int n = colorBlocks(layout, back, blocks, v);
        for (int b = 0; b < n; ++b, f += 4) {
            blocks[b][0] = f[3];
            blocks[b][1] = f[0];
            blocks[b][2] = f[1];
            blocks[b][3] = f[2];
        }
        if (layout & kLayoutFogCoord) v->fogCoord = *f++;
        std::memcpy(v->texCoords, f, tex * sizeof(float));
    }
    if (clip->flatShading && clip->provokingVertex < uint32_t(count)) {
        ClipVertex* from = &clip->inputVertices[clip->provokingVertex];
        float* source[4];
        const int n = colorBlocks(layout, back, source, from);
        for (int i = 0; i < count; ++i) {
            float* blocks[4];
            colorBlocks(layout, back, blocks, &clip->inputVertices[i]);
            for (int b = 0; b < n; ++b) std::memcpy(blocks[b], source[b], 4 * sizeof(float));
        }
    }
}

// A vertex from the pool, or null once the pool is used up: a primitive
// that needs more (a skew quadrilateral cut by many planes) is dropped
// rather than written past the pool.
ClipVertex* newVertex(VertexClipState* clip) {
    if (clip->newVertexCount >= uint32_t(kClipListEntries)) return nullptr;
    return &clip->newVertexPool[clip->newVertexCount++];
}

// One plane of the polygon clipper (Sutherland-Hodgman); with edges, the
// flag of each list entry belongs to the edge to the next entry. Returns
// the new count, or 0 when the lists or the pool would overflow.
uint32_t clipPolygonPlane(VertexClipState* clip, ClipVertex** in, ClipVertex** out, uint32_t count, const Plane& plane,
                          bool edges) {
    uint8_t flags[kClipListEntries + 1];
    const bool viewVolume = plane.kind != kUser;
    uint32_t n = 0;
    auto put = [&](ClipVertex* v, uint8_t flag) {
        if (n >= uint32_t(kClipListEntries)) return false;
        flags[n] = flag;
        out[n++] = v;
        return true;
    };
    ClipVertex* prev = in[count - 1];
    uint8_t prevFlag = edges ? clip->edgeFlags[count - 1] : 1;
    float dp = distance(clip, plane, prev);
    for (uint32_t i = 0; i < count; ++i) {
        ClipVertex* cur = in[i];
        const uint8_t curFlag = edges ? clip->edgeFlags[i] : 1;
        const float dc = distance(clip, plane, cur);
        if (dp >= 0) {
            if (!put(prev, prevFlag)) return 0;
            if (dc < 0) {
                ClipVertex* made = prev;  // stands in when the outside vertex has w 0
                if (!(viewVolume && cur->position[3] == 0.0f)) {
                    if (!(made = newVertex(clip))) return 0;
                    clip_interpolate_vertex(made, prev, cur, clip->layoutFlags, clip->backColorsPresent,
                                            dp / (dp - dc));
                }
                // The edge along a view-volume plane is the window's border
                // and stays hidden; the edge a user plane cuts is part of
                // the outline, as other drivers draw it.
                if (!put(made, viewVolume ? 0 : 1)) return 0;
            }
        } else if (dc >= 0) {
            ClipVertex* made = cur;
            if (!(viewVolume && prev->position[3] == 0.0f)) {
                if (!(made = newVertex(clip))) return 0;
                clip_interpolate_vertex(made, cur, prev, clip->layoutFlags, clip->backColorsPresent, dc / (dc - dp));
            }
            if (!put(made, prevFlag)) return 0;
        }
        prev = cur;
        prevFlag = curFlag;
        dp = dc;
    }
    if (edges) std::memcpy(clip->edgeFlags, flags, n);
    return n;
}

// The planes whose bit is in the union, in order. After the near plane the
// vertices it made get their codes and the union is made again from the
// survivors, so a plane none of the first vertices crossed still clips
// what the near plane made. clipOne(plane) clips and returns the count
// left; list() names the survivors.
template <typename ClipOne, typename List>
bool runPlanes(VertexClipState* clip, uint32_t unionCode, uint32_t minimum, ClipOne clipOne, List list) {
    for (int i = 0; i < 12; ++i) {
        const Plane plane = i < 6 ? kViewPlanes[i] : Plane{kUser, kClipUser0 << (i - 6), i - 6};
        if (plane.kind == kUser && !(clip->enabledPlaneMask & (1u << plane.user))) continue;
        if (!(unionCode & plane.bit)) continue;
        const uint32_t count = clipOne(plane);
        if (count < minimum) return false;
        if (plane.kind == kNear) {
            ClipVertex* const* survivors = list();
            unionCode = 0;
            for (uint32_t k = 0; k < count; ++k) {
                if (survivors[k]->clipCode == kClipUncomputed) survivors[k]->clipCode = computeCode(clip, survivors[k]);
                unionCode |= survivors[k]->clipCode;
            }
        }
    }
    return true;
}

// Step 5: the surviving vertices in the batch's format, in window
// coordinates.
uint32_t writeVertices(VertexClipState* clip, ClipVertex* const* list, uint32_t n) {
    const uint32_t layout = clip->layoutFlags;
    const bool back = clip->backColorsPresent != 0;
    const uint32_t tex = texFloats(layout);
    const float yBase = clip->drawableHeight - (clip->viewportScaleY + clip->viewportOffsetY);
    const uint32_t first = clip->outVertexCount;
    for (uint32_t i = 0; i < n; ++i) {
        ClipVertex* v = list[i];
        float* dst = clip->outVertexBase + uint64_t(first + i) * clip->vertexStride;
        const float r = 1.0f / v->position[3];
        dst[0] = clip->viewportScaleX * (v->position[0] * r) + clip->viewportOffsetX;
        dst[1] = clip->viewportScaleY * (v->position[1] * r) + yBase;
        float z = clip->depthScale * (v->position[2] * r) + clip->depthOffset;
        if (z < 0.0f) z = 0.0f;
        if (z > 1.0f) z = 1.0f;
        dst[2] = z;
        dst[3] = r;
        float* f = dst + 4;
        if (layout & kLayoutPointSize) *f++ = v->pointSize;
        float* blocks[4];
        const int count = colorBlocks(layout, back, blocks, v);
        for (int b = 0; b < count; ++b, f += 4) {
            f[0] = blocks[b][1];
            f[1] = blocks[b][2];
            f[2] = blocks[b][3];
            f[3] = blocks[b][0];
        }
        if (layout & kLayoutFogCoord) *f++ = v->fogCoord;
        std::memcpy(f, v->texCoords, tex * sizeof(float));
    }
    clip->outVertexCount += n;
    return first;
}

uint32_t clipPolygonDriver(VertexClipState* clip, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int isQuad,
                           bool edges) {
    const uint32_t numbers[4] = {a, b, c, d};
    const uint32_t count = isQuad ? 4 : 3;
    clip->newVertexCount = 0;
    convertInput(clip, numbers, int(count));
    uint32_t unionCode = 0;
    ClipVertex* input[4];
    for (uint32_t i = 0; i < count; ++i) {
        input[i] = &clip->inputVertices[i];
        unionCode |= input[i]->clipCode;
    }
    ClipVertex** lists[2] = {clip->vertexListA, clip->vertexListB};
    ClipVertex** current = input;
    uint32_t n = count;
    int next = 0;
    auto clipOne = [&](const Plane& plane) {
        ClipVertex** written = lists[next];
        n = clipPolygonPlane(clip, current, written, n, plane, edges);
        current = written;
        next ^= 1;
        return n;
    };
    if (!runPlanes(clip, unionCode, 3, clipOne, [&] { return current; })) return 0;
    const uint32_t first = writeVertices(clip, current, n);
    uint32_t* indices = clip->outIndexBase + clip->outIndexCount;
    uint8_t* flags = clip->outEdgeFlagBase + clip->outIndexCount;
    for (uint32_t k = 0; k + 2 < n; ++k) {
        indices[3 * k] = first;
        indices[3 * k + 1] = first + k + 1;
        indices[3 * k + 2] = first + k + 2;
        flags[3 * k] = edges ? (k == 0 ? clip->edgeFlags[0] : 0) : 1;
        flags[3 * k + 1] = edges ? clip->edgeFlags[k + 1] : 1;
        flags[3 * k + 2] = edges ? (k + 3 == n ? clip->edgeFlags[n - 1] : 0) : 1;
    }
    clip->outIndexCount += 3 * (n - 2);
    return n;
}

// One plane of the line clipper: the outside endpoint is replaced by the
// point on the plane.
uint32_t clipLinePlane(VertexClipState* clip, ClipVertex** ends, const Plane& plane) {
    const float d0 = distance(clip, plane, ends[0]);
    const float d1 = distance(clip, plane, ends[1]);
    if (d0 < 0 && d1 < 0) return 0;
    if (d0 >= 0 && d1 >= 0) return 2;
    ClipVertex scratch = d0 < 0 ? *ends[0] : *ends[1];
    clip_interpolate_vertex(&scratch, ends[0], ends[1], clip->layoutFlags, clip->backColorsPresent, d0 / (d0 - d1));
    *(d0 < 0 ? ends[0] : ends[1]) = scratch;
    return 2;
}

}  // namespace

uint32_t clipLayoutBytes(uint32_t layout, bool backColors) {
    uint32_t floats = 4 + texFloats(layout);
    if (layout & kLayoutPointSize) ++floats;
    if (layout & kLayoutFogCoord) ++floats;
    const uint32_t colors = ((layout & kLayoutColor) ? 1 : 0) + ((layout & kLayoutSecondaryColor) ? 1 : 0);
    floats += 4 * colors * (backColors ? 2 : 1);
    return 4 * floats;
}

void clip_interpolate_vertex(ClipVertex* out, const ClipVertex* from, const ClipVertex* to, uint32_t layoutFlags,
                             uint8_t backColorsPresent, float t) {
    out->clipCode = kClipUncomputed;
    for (int i = 0; i < 4; ++i) out->position[i] = std::fma(to->position[i] - from->position[i], t, from->position[i]);
    auto lerp = [t](float* o, const float* a, const float* b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) o[i] = a[i] + t * (b[i] - a[i]);
    };
    if (layoutFlags & kLayoutColor) lerp(out->color, from->color, to->color, 4);
    if (layoutFlags & kLayoutSecondaryColor) lerp(out->secondaryColor, from->secondaryColor, to->secondaryColor, 4);
    if (backColorsPresent && (layoutFlags & kLayoutColor)) lerp(out->backColor, from->backColor, to->backColor, 4);
    if (backColorsPresent && (layoutFlags & kLayoutSecondaryColor))
        lerp(out->backSecondaryColor, from->backSecondaryColor, to->backSecondaryColor, 4);
    if (layoutFlags & kLayoutFogCoord) lerp(&out->fogCoord, &from->fogCoord, &to->fogCoord, 1);
    lerp(out->texCoords, from->texCoords, to->texCoords, texFloats(layoutFlags));
}

uint32_t clip_polygon(VertexClipState* clip, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int isQuad) {
    return clipPolygonDriver(clip, a, b, c, d, isQuad, false);
}

uint32_t clip_polygon_edges(VertexClipState* clip, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int isQuad) {
    return clipPolygonDriver(clip, a, b, c, d, isQuad, true);
}

uint32_t clip_line(VertexClipState* clip, uint32_t a, uint32_t b) {
    const uint32_t numbers[2] = {a, b};
    clip->newVertexCount = 0;
    convertInput(clip, numbers, 2);
    ClipVertex* ends[2] = {&clip->inputVertices[0], &clip->inputVertices[1]};
    auto clipOne = [&](const Plane& plane) { return clipLinePlane(clip, ends, plane); };
    if (!runPlanes(clip, ends[0]->clipCode | ends[1]->clipCode, 2, clipOne, [&] { return ends; })) return 0;
    const uint32_t first = writeVertices(clip, ends, 2);
    clip->outIndexBase[clip->outIndexCount] = first;
    clip->outIndexBase[clip->outIndexCount + 1] = first + 1;
    clip->outIndexCount += 2;
    return 2;
}
