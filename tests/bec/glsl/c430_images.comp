#version 430 core
// Image load, store and atomics in a compute shader, beside a storage
// block: the images' typed views follow the block's.
layout(local_size_x = 16, local_size_y = 16) in;
layout(rgba8, binding = 1) readonly uniform image2D source;
layout(rgba8, binding = 2) writeonly uniform image2D target;
layout(r32ui, binding = 3) coherent uniform uimage2DArray counts;
layout(r32i) uniform iimage1D signs[2];
layout(std430, binding = 0) buffer Totals { uint written; };

void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    vec4 texel = imageLoad(source, at);
    imageStore(target, at, texel.bgra);
    uint before = imageAtomicAdd(counts, ivec3(at, 0), 1u);
    imageAtomicMax(signs[1], at.x, int(before));
    imageAtomicCompSwap(counts, ivec3(at, 1), 0u, before);
    atomicAdd(written, 1u);
}
