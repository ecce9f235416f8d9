#version 330
// Attribute and output locations, several fragment outputs.
layout(location = 2) in vec3 position;
layout(location = 0) in vec2 uv;
uniform mat4 model;
uniform mat4 viewProjection;
out vec2 vUv;
out vec3 world;
void main() {
    vec4 w = model * vec4(position, 1.0);
    world = w.xyz;
    vUv = uv;
    gl_Position = viewProjection * w;
}
