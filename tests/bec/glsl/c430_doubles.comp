#version 430 core
// A compute shader with doubles in a uniform block (std140) and a storage
// block (std430): scalars, vectors of three, a row-major matrix and an
// array, read and written whole, by component and through a swizzle.
layout(local_size_x = 4) in;

layout(std140, binding = 2) uniform Params {
    float scale;
    double offset;
    dvec3 axis;
    layout(row_major) dmat3x2 turn;
    double weights[3];
};
layout(std430, binding = 3) buffer Results {
    double total;
    dvec3 moved;
    dvec2 pairs[4];
    float count;
};

void main() {
    uint i = gl_LocalInvocationIndex;
    dvec3 v = axis * double(scale) + offset;
    pairs[i] = turn * v + dvec2(weights[min(i, 2u)]);
    pairs[i].y += axis.z;
    if (i == 0u) {
        moved = v;
        moved.zx = dvec2(total, turn[2].y);
        total = dot(v, axis) + weights[2];
        count = float(total);
    }
}
