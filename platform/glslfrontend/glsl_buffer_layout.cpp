#include "platform/glslfrontend/glsl_buffer_layout.h"

#include <glslang/Include/Types.h>

#include <algorithm>

namespace glslfe {

using namespace glslang;

namespace {

uint32_t roundUp(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

uint32_t scalarBytes(const TType& t) {
    const TBasicType b = t.getBasicType();
    return b == EbtDouble || b == EbtInt64 || b == EbtUint64 ? 8 : 4;
}

}  // namespace

Packing packingOf(const TQualifier& q) { return q.layoutPacking == ElpStd430 ? Packing::Std430 : Packing::Std140; }

bool rowMajorOf(const TType& member, bool parentRowMajor) {
    const TLayoutMatrix m = member.getQualifier().layoutMatrix;
    return m == ElmNone ? parentRowMajor : m == ElmRowMajor;
}

TypeLayout layoutOf(const TType& type, Packing packing, bool rowMajor) {
    const bool std140 = packing == Packing::Std140;
    TypeLayout l;
    if (type.isArray()) {
        TType element(type, 0);
        const TypeLayout e = layoutOf(element, packing, rowMajor);
        l.align = std140 ? std::max(16u, e.align) : e.align;
        l.stride = roundUp(e.size, l.align);
        // An unsized array (the last member of a storage block) counts one
        // element.
        const int n = type.isUnsizedArray() ? 1 : std::max(1, type.getOuterArraySize());
        l.size = l.stride * uint32_t(n);
        return l;
    }
    if (type.isStruct()) {
        const std::vector<uint32_t> offsets = memberOffsets(type, packing, rowMajor);
        const TTypeList& members = *type.getStruct();
        l.align = std140 ? 16 : 4;
        uint32_t end = 0;
        for (size_t m = 0; m < members.size(); ++m) {
            const TypeLayout ml = layoutOf(*members[m].type, packing, rowMajorOf(*members[m].type, rowMajor));
            l.align = std::max(l.align, ml.align);
            end = std::max(end, offsets[m] + ml.size);
        }
        l.size = roundUp(end, l.align);
        return l;
    }
    const uint32_t s = scalarBytes(type);
    if (type.isMatrix()) {
        // A matrix is an array of its columns (rows when row-major).
        const uint32_t vector = uint32_t(rowMajor ? type.getMatrixCols() : type.getMatrixRows());
        const uint32_t count = uint32_t(rowMajor ? type.getMatrixRows() : type.getMatrixCols());
        uint32_t align = s * (vector == 1 ? 1 : vector == 2 ? 2 : 4);
        if (std140) align = std::max(16u, align);
        l.align = align;
        l.stride = roundUp(s * vector, align);
        l.size = l.stride * count;
        return l;
    }
    const uint32_t n = uint32_t(type.getVectorSize());
    l.align = s * (n == 1 ? 1 : n == 2 ? 2 : 4);
    l.size = s * n;
    return l;
}

std::vector<uint32_t> memberOffsets(const TType& structType, Packing packing, bool rowMajor) {
    std::vector<uint32_t> offsets;
    uint32_t at = 0;
    for (const TTypeLoc& m : *structType.getStruct()) {
        const TQualifier& q = m.type->getQualifier();
        const TypeLayout l = layoutOf(*m.type, packing, rowMajorOf(*m.type, rowMajor));
        uint32_t align = l.align;
        if (q.hasAlign()) align = std::max(align, uint32_t(q.layoutAlign));
        at = q.hasOffset() ? uint32_t(q.layoutOffset) : roundUp(at, align);
        offsets.push_back(at);
        at += l.size;
    }
    return offsets;
}

void leafRows(const TType& type, Packing packing, bool rowMajor, uint32_t offset, std::vector<LeafRow>* out) {
    if (type.isArray()) {
        TType element(type, 0);
        const TypeLayout l = layoutOf(type, packing, rowMajor);
        const int n = type.isUnsizedArray() ? 1 : std::max(1, type.getOuterArraySize());
        for (int k = 0; k < n; ++k) leafRows(element, packing, rowMajor, offset + uint32_t(k) * l.stride, out);
        return;
    }
    if (type.isStruct()) {
        const std::vector<uint32_t> offsets = memberOffsets(type, packing, rowMajor);
        const TTypeList& members = *type.getStruct();
        for (size_t m = 0; m < members.size(); ++m)
            leafRows(*members[m].type, packing, rowMajorOf(*members[m].type, rowMajor), offset + offsets[m], out);
        return;
    }
    const uint32_t s = scalarBytes(type);
    const bool wide = s == 8;
    if (type.isMatrix()) {
        const TypeLayout l = layoutOf(type, packing, rowMajor);
        const uint32_t rows = uint32_t(type.getMatrixRows());
        for (int c = 0; c < type.getMatrixCols(); ++c) {
            if (rowMajor)
                out->push_back({offset + uint32_t(c) * s, rows, l.stride, false, wide});
            else
                out->push_back({offset + uint32_t(c) * l.stride, rows, s, false, wide});
        }
        return;
    }
    out->push_back({offset, uint32_t(type.getVectorSize()), s, type.getBasicType() == EbtBool, wide});
}

}  // namespace glslfe
