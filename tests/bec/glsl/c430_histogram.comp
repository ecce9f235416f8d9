#version 430 core
// A compute shader: its work-group size, shared memory, barriers, the
// invocation ids and the work-group count, storage blocks (one sized by the
// bound range) and atomic counters.
layout(local_size_x = 8, local_size_y = 4, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Input {
    float values[];
};
layout(std430, binding = 1) buffer Output {
    uint bins[16];
    float sum;
};
layout(binding = 0, offset = 4) uniform atomic_uint processed;

shared uint localBins[16];
shared float partial[32];

void main() {
    uint i = gl_LocalInvocationIndex;
    if (i < 16u) localBins[i] = 0u;
    barrier();
    uint at = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * 8u * gl_NumWorkGroups.x;
    float v = values[min(at, uint(values.length()) - 1u)];
    atomicAdd(localBins[uint(clamp(v, 0.0, 1.0) * 15.0)], 1u);
    partial[i] = v;
    memoryBarrierShared();
    barrier();
    if (i < 16u) atomicAdd(bins[i], localBins[i]);
    if (gl_LocalInvocationID.x == 0u && gl_LocalInvocationID.y == 0u) {
        float s = 0.0;
        for (int k = 0; k < 32; ++k) s += partial[k];
        sum += s + float(gl_WorkGroupID.x);
        atomicCounterIncrement(processed);
    }
}
