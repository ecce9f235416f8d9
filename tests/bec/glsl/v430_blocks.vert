#version 430 core
// Uniform blocks of each layout, with bindings, row-major matrices, arrays
// of structs and an array of blocks.
struct Light {
    vec3 direction;
    float intensity;
    vec2 range;
};

layout(std140, binding = 2) uniform Transform {
    mat4 modelView;
    layout(row_major) mat3 normalMatrix;
    float scale[3];
    Light lights[2];
    vec2 offset;
} transform;

layout(shared) uniform Colours {
    vec4 tint;
    ivec2 cell;
};

layout(std140, binding = 5) uniform Palette {
    vec4 entry;
} palettes[2];

in vec4 position;
in vec3 normal;
out vec3 shade;
uniform int pick;

void main() {
    vec3 n = transform.normalMatrix * normal;
    float light = 0.0;
    for (int i = 0; i < 2; ++i)
        light += max(dot(n, transform.lights[i].direction), 0.0) * transform.lights[i].intensity;
    shade = vec3(light) * tint.rgb * transform.scale[pick] + palettes[1].entry.rgb + vec3(float(cell.x));
    gl_Position = transform.modelView * position + vec4(transform.offset, 0.0, 0.0);
}
