#version 430 core
// A storage block (std430) that the fragment shader reads and writes, and
// a uniform block the vertex shader shares.
layout(std430, binding = 3) buffer Histogram {
    uint total;
    vec2 pairs[4];
    uint bins[];
};

layout(shared) uniform Colours {
    vec4 tint;
    ivec2 cell;
};

in vec3 shade;
out vec4 colour;

void main() {
    uint bin = uint(clamp(shade.r, 0.0, 1.0) * 15.0);
    atomicAdd(bins[bin], 1u);
    atomicAdd(total, 1u);
    pairs[bin & 3u].y = shade.g;
    colour = vec4(shade, 1.0) * tint;
}
