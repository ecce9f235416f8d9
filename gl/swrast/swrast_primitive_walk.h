// How the primitive functions walk a captured draw: position k of the draw
// names a vertex number (k itself, or the k-th index), which names a packed
// vertex and an edge flag. A vertex number at or past the captured count
// names nothing, and the primitives that use it are dropped.
#pragma once

#include <cstdint>

#include "gl/swrast/swrast_context.h"

struct GLContext;

struct PrimitiveWalk {
    GLContext* context;
    SwrastContext* s;
    const PrimitiveSource& src;
    uint32_t count;  // positions: vertices, or indices of an indexed draw
    bool indexed;

    PrimitiveWalk(GLContext* context, bool indexed)
        : context(context),
          s(swrastOf(context)),
          src(s->source),
          count(indexed ? s->source.indexCount : s->source.vertexCount),
          indexed(indexed) {}

    bool vertexNumber(uint32_t k, uint32_t* n) const {
        uint32_t number = k;
        if (indexed) {
            if (!src.indices || k >= src.indexCount) return false;
            switch (src.indexSize) {
            case 1: number = src.indices[k]; break;
            case 2: number = reinterpret_cast<const uint16_t*>(src.indices)[k]; break;
            default: number = reinterpret_cast<const uint32_t*>(src.indices)[k]; break;
            }
            // The chip adds the base vertex to every index; an index it
            // moves below vertex 0 names no vertex.
            const int64_t moved = int64_t(number) + src.baseVertex;
            if (moved < 0 || moved > int64_t(UINT32_MAX)) return false;
            number = uint32_t(moved);
        }
        if (number >= src.vertexCount) return false;
        *n = number;
        return true;
    }
    const float* packed(uint32_t n) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src.vertices) +
                                              uint64_t(n) * src.stride);
    }
    uint8_t edgeFlag(uint32_t n) const { return src.edgeFlags ? src.edgeFlags[n] : 1; }
    // Unpacks the vertex at position k with its own edge flag.
    bool fetch(SwrastVertex* v, uint32_t k) const {
        uint32_t n;
        if (!vertexNumber(k, &n)) return false;
        swrastSetupPrimitive(context, v, packed(n), edgeFlag(n));
        return true;
    }
};
